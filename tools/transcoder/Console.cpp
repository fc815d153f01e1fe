/*
 * Builds every line the adapter writes to stderr: the input header and stream lines from probe
 * results, classic progress lines rebuilt from ffmpeg's -progress key=value blocks, and error
 * lines sorted out of ffmpeg's and ffprobe's own messages. Each path shown passes through
 * Printable first, so a file name can neither split a line nor carry a phrase the progress parser
 * acts on. FfmpegMessages must be fed ffmpeg's whole stderr before FailureLines or NoteLines is
 * asked for, since its held lines and last passed-on note decide what those return.
 */
#include "Console.h"
#include "platform/Text.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace tl::transcoder {

namespace {

// snprintf returns the length the full text would need, so output longer than 511 characters is
// cut to what fits; a negative result (an encoding error) gives an empty string.
template <typename... Args>
std::string Format(const char* pattern, Args... args)
{
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    if (n < 0)
        return {};
    return std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
}

// Accepts only text that from_chars consumes to its end: "", "12x" or " 12" give nullopt, so
// callers can fall back to an earlier value.
template <typename T>
std::optional<T> Number(std::string_view text)
{
    T value{};
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again and the loop ends; an empty `from` would match at every position and is refused.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string Capitalised(std::string word)
{
    if (!word.empty() && word.front() >= 'a' && word.front() <= 'z')
        word.front() = static_cast<char>(word.front() - 'a' + 'A');
    return word;
}

// "30000/1001" gives 29.97 and prints "29.97"; "25/1" is within 0.005 of 25 and prints "25"; a
// zero or unreadable part gives an empty string, which StreamLines takes as no rate; text without
// a slash is returned unchanged.
std::string FrameRateText(const std::string& rate)
{
    const auto slash = rate.find('/');
    if (slash == std::string::npos)
        return rate;
    const auto num = Number<double>(std::string_view(rate).substr(0, slash));
    const auto den = Number<double>(std::string_view(rate).substr(slash + 1));
    if (!num || !den || *den == 0.0 || *num == 0.0)
        return {};
    const double fps = *num / *den;
    return std::abs(fps - std::round(fps)) < 0.005 ? Format("%.0f", fps) : Format("%.2f", fps);
}

} // namespace

// The newline is appended so line and end go to write in the same call; the loop resends what a
// partial write left, retries on EINTR and drops the rest on any other error.
void Say(std::string_view line)
{
    std::string whole(line);
    whole += '\n';
    const char* data = whole.data();
    std::size_t left = whole.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // nobody is listening any more
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string OneLine(std::string_view text)
{
    std::string line(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = '?';
    return line;
}

std::string Printable(std::string_view path)
{
    // Each phrase the progress parser looks for anywhere in a line, with the
    // look-alike that keeps it readable but no longer matches. A name may
    // then never mark a good title as failed, move the progress position or
    // make the line after it look like the first one after the stream mapping.
    static const std::pair<const char*, const char*> kPhrases[] = {
        {"Could not open", "Could not\xC2\xA0"
                           "open"}, // no-break space
        {"I/O error occured", "I/O\xC2\xA0"
                              "error occured"},
        {"No audio or video streams available", "No\xC2\xA0"
                                                "audio or video streams available"},
        {"time=", "time\xEF\xBC\x9D"}, // fullwidth equals sign
        {"size=", "size\xEF\xBC\x9D"},
        {"->", "-\xE2\x80\x8B"
               ">"}, // zero-width space between
        {"Stream", "Str\xE2\x80\x8B"
                   "eam"},
        {"':", "'\xE2\x80\x8B"
               ":"}, // would end the input's name early
        {"Input #0, ", "Input #0,\xC2\xA0"},
    };
    // Line breaks go first, so every phrase below is matched within a single report line.
    std::string text = OneLine(path);
    for (const auto& [phrase, lookAlike] : kPhrases)
        text = ReplaceAll(std::move(text), phrase, lookAlike);
    return text;
}

// Example: 3725.5 s gives 372550 centiseconds, shown as 01:02:05.50 (372550/360000 = 1 hour,
// 372550/6000 % 60 = 2 minutes, 3725 % 60 = 5 seconds, 50 left); a missing or negative duration
// stays N/A, and the bit rate is divided by 1000 with the remainder dropped.
std::string DurationLine(const MediaInfo& info)
{
    std::string duration = "N/A";
    if (info.durationSeconds && *info.durationSeconds >= 0.0) {
        const long long centis = std::llround(*info.durationSeconds * 100.0);
        duration =
            Format("%02lld:%02lld:%02lld.%02lld", centis / 360000, centis / 6000 % 60, centis / 100 % 60, centis % 100);
    }
    const std::string start = Format("%.6f", info.startSeconds.value_or(0.0));
    const std::string bitrate = info.bitRate ? Format("%lld kb/s", *info.bitRate / 1000) : std::string("N/A");
    return "  Duration: " + duration + ", start: " + start + ", bitrate: " + bitrate;
}

// One line per probed stream, e.g. "    Stream #0.1: Audio: ac3, 48000 Hz, 6 channels"; the type's
// first letter is capitalised, and SAR/DAR are added only when the sample aspect is known.
std::vector<std::string> StreamLines(const MediaInfo& info)
{
    std::vector<std::string> lines;
    for (const StreamInfo& s : info.streams) {
        std::string line = "    Stream #0." + std::to_string(s.index) + ": " +
                           Capitalised(s.type.empty() ? "unknown" : s.type) + ": " +
                           (s.codec.empty() ? "none" : s.codec);
        if (s.type == "video") {
            line += ", " + std::to_string(s.width) + "x" + std::to_string(s.height);
            if (!s.sampleAspect.empty() && s.sampleAspect != "N/A")
                line += " [SAR " + s.sampleAspect + " DAR " + s.displayAspect + "]";
            if (const std::string fps = FrameRateText(s.frameRate); !fps.empty())
                line += ", " + fps + " fps";
            if (s.attachedPicture)
                line += " (attached pic)";
        } else if (s.type == "audio") {
            line += ", " + std::to_string(s.sampleRate) + " Hz, " + std::to_string(s.channels) + " channels";
        }
        lines.push_back(line);
    }
    return lines;
}

// Each field keeps its last good value across blocks, so a key that is missing or unreadable in a
// block repeats the previous figure; only the "progress" key that ends a block produces a line,
// e.g. total_size=2048000 shows as size=    2000kB.
std::optional<std::string> ProgressLines::Feed(std::string_view line)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = line.substr(0, eq);
    const std::string value = Trim(line.substr(eq + 1));
    if (key == "frame") {
        frame_ = Number<long long>(value).value_or(frame_);
    } else if (key == "fps") {
        fps_ = Number<double>(value).value_or(fps_);
    } else if (StartsWith(key, "stream_") && key.size() > 2 && key.substr(key.size() - 2) == "_q") {
        q_ = Number<double>(value).value_or(q_);
    } else if (key == "total_size") {
        totalBytes_ = Number<long long>(value).value_or(totalBytes_);
    } else if (key == "out_time_us") {
        // Before the first packet ffmpeg reports N/A or a huge negative value.
        if (const auto us = Number<long long>(value); us && *us >= 0)
            seconds_ = static_cast<double>(*us) / 1e6;
    } else if (key == "bitrate") {
        bitrate_ = value.empty() ? std::string("N/A") : value;
    } else if (key == "progress") {
        // LastSeconds reports the time of the last printed line, not of a block still being read.
        lastSeconds_ = seconds_;
        return Format("frame=%5lld fps=%3.0f q=%.1f size=%8lldkB time=%.2f bitrate=%s", frame_, fps_, q_,
                      totalBytes_ / 1024, seconds_, bitrate_.c_str());
    }
    return std::nullopt;
}

FfmpegMessages::FfmpegMessages(std::string inputPath, std::string outputPath, std::string tempPath)
    : input_(std::move(inputPath)), output_(std::move(outputPath)), temp_(std::move(tempPath))
{}

// The temporary path becomes the printable output name first; the raw input and output names are
// then swapped for their printable forms only when those differ, and OneLine keeps a message from
// ffmpeg to a single line.
std::string FfmpegMessages::Readable(std::string line) const
{
    // Our temporary file is an implementation detail: name the real output.
    // The names in ffmpeg's messages are printed as every name is.
    const std::string input = Printable(input_);
    const std::string output = Printable(output_);
    line = ReplaceAll(std::move(line), temp_, output);
    if (input != input_)
        line = ReplaceAll(std::move(line), input_, input);
    if (output != output_)
        line = ReplaceAll(std::move(line), output_, output);
    return OneLine(line);
}

// Blank lines are dropped. Lines starting "[... @" go out at once and are kept as lastNote_,
// decoding errors get a bracketed prefix so they never start with "Error", and everything else is
// held.
void FfmpegMessages::Feed(std::string_view line)
{
    if (Trim(line).empty())
        return;
    if (line.front() == '[' && line.find('@') != std::string_view::npos) {
        lastNote_ = Readable(std::string(line));
        Say(lastNote_);
    } else if (StartsWith(line, "Error while decoding stream")) {
        lastNote_ = "[decoder @ 0x0] " + Readable(std::string(line));
        Say(lastNote_);
    } else {
        held_.push_back(std::string(line));
    }
}

// Only the first held line can start with "Error"; a "file:<temp>: " prefix marks ffmpeg's message
// about writing and is reworded to name the real output. With nothing held the fallback is used,
// followed by the last passed-on note when there is one.
std::vector<std::string> FfmpegMessages::FailureLines(const std::string& fallback) const
{
    // Exactly one "Error" line: the program shows each one in its own box.
    // ffmpeg's first held message names the cause; the rest follow as notes.
    std::vector<std::string> lines;
    const std::string inputPrefix = "file:" + input_ + ": ";
    const std::string outputPrefix = "file:" + temp_ + ": ";
    for (const std::string& raw : held_) {
        if (!lines.empty())
            lines.push_back("[ffmpeg @ 0x0] " + Readable(raw));
        else if (StartsWith(raw, outputPrefix))
            lines.push_back("Error while writing output file '" + Printable(output_) +
                            "': " + Readable(raw.substr(outputPrefix.size())));
        else if (StartsWith(raw, inputPrefix))
            lines.push_back("Error while reading input file '" + Printable(input_) +
                            "': " + Readable(raw.substr(inputPrefix.size())));
        else if (StartsWith(raw, "Error"))
            lines.push_back(Readable(raw));
        else
            lines.push_back("Error: " + Readable(raw));
    }
    if (lines.empty())
        lines.push_back(lastNote_.empty() ? fallback : fallback + ": " + lastNote_);
    return lines;
}

// Each held line is bracketed, so after a success no report line starts with "Error".
std::vector<std::string> FfmpegMessages::NoteLines() const
{
    std::vector<std::string> lines;
    for (const std::string& raw : held_)
        lines.push_back("[ffmpeg @ 0x0] " + Readable(raw));
    return lines;
}

// Walks the messages from the end, skipping blank ones, and strips a "file:<path>: " prefix; with
// no usable message the reason stays "not a readable media file". The reason goes through
// Printable as well, since it may repeat the path.
std::string OpenFailureLine(const std::string& path, const std::vector<std::string>& probeErrors)
{
    std::string reason = "not a readable media file";
    const std::string prefix = "file:" + path + ": ";
    // ffprobe's last line is the one about the file itself; earlier ones are demuxer notes.
    for (auto it = probeErrors.rbegin(); it != probeErrors.rend(); ++it) {
        if (Trim(*it).empty())
            continue;
        reason = StartsWith(*it, prefix) ? it->substr(prefix.size()) : *it;
        break;
    }
    return "Error while opening input file '" + Printable(path) + "': " + Printable(reason);
}

} // namespace tl::transcoder
