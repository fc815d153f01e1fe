/*
 * Parses a transcoder command line into a Request for either a conversion or a thumbnail job, or
 * into one error line. ParseCommandLine first collects each option's value as text, noting which
 * options only one job kind accepts, then checks the access code, input and output, and only then
 * picks the kind from the format option and validates the values that kind uses. The small parsers
 * accept the whole text or nothing.
 */
#include "CommandLine.h"

#include "Console.h"

#include <charconv>
#include <set>

namespace tl::transcoder {

namespace {

// A leading sign is rejected so negative times fail, and from_chars must consume all the text:
// "2.5" gives 2.5, while "" or "3s" fail.
std::optional<double> ParseNumber(const std::string& text)
{
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// One trailing k or K is dropped, then a positive whole number is needed: "6000k" gives 6000,
// while "0", "k" and "6.5k" fail.
std::optional<long> ParseKbps(std::string text)
{
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K'))
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value <= 0)
        return std::nullopt;
    return value;
}

// "720x576" gives 720 and 576; "720x" or "x576" fail because from_chars needs a digit, and each
// side must lie in 1 to 4096.
bool ParseSize(const std::string& text, int& width, int& height)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    const char* begin = text.data();
    auto [p1, e1] = std::from_chars(begin, begin + x, width);
    auto [p2, e2] = std::from_chars(begin + x + 1, begin + text.size(), height);
    return e1 == std::errc() && e2 == std::errc() && p1 == begin + x && p2 == begin + text.size() && width > 0 &&
           height > 0 && width <= 4096 && height <= 4096;
}

ParsedCommandLine Fail(const std::string& message)
{
    // The message may quote an argument: it must stay one report line.
    return ParsedCommandLine{std::nullopt, "Error: " + Printable(message)};
}

// Options that take the next argument as their value; any other dash argument is unknown unless it
// is the last one.
const std::set<std::string>& ValueOptions()
{
    static const std::set<std::string> options{kOptAccessCode, kOptInput, kOptTarget,   kOptBitRate, kOptAspect,
                                               kOptFormat,     kOptSeek,  kOptDuration, kOptSize};
    return options;
}

} // namespace

// Each colon-separated part must pass ParseNumber and shifts the total by 60: "1:02:03.5" gives
// (1*60+2)*60+3.5 = 3723.5, "90" gives 90 and "1.5:00" gives 90; a fourth part or an empty one as
// in "1::2" fails.
std::optional<double> ParseTime(const std::string& text)
{
    // [[hh:]mm:]ss[.frac]
    double total = 0.0;
    std::size_t start = 0;
    int parts = 0;
    while (true) {
        const auto colon = text.find(':', start);
        const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const auto value = ParseNumber(part);
        if (!value || ++parts > 3)
            return std::nullopt;
        total = total * 60.0 + *value;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return total;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    // A repeated option keeps its last value; a repeated kind-specific one also adds another entry
    // to its list.
    std::optional<std::string> code, input, output, target, bitRate, aspect, format, seek, limit, size;
    // The first entry names the offending option in the error message.
    std::vector<std::string> conversionOnly, thumbnailOnly;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == kOptOverwrite)
            continue; // we always replace the output, and only with a finished file
        if (ValueOptions().count(arg) != 0) {
            // A value option in last place fails here, so it is never taken as the output file.
            if (i + 1 >= args.size())
                return Fail("option " + arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == kOptAccessCode)
                code = value;
            else if (arg == kOptInput)
                input = value;
            else if (arg == kOptTarget) {
                target = value;
                conversionOnly.push_back(arg);
            } else if (arg == kOptBitRate) {
                bitRate = value;
                conversionOnly.push_back(arg);
            } else if (arg == kOptAspect) {
                aspect = value;
                conversionOnly.push_back(arg);
            } else if (arg == kOptFormat)
                format = value;
            else if (arg == kOptSeek) {
                seek = value;
                thumbnailOnly.push_back(arg);
            } else if (arg == kOptDuration) {
                limit = value;
                thumbnailOnly.push_back(arg);
            } else if (arg == kOptSize) {
                size = value;
                thumbnailOnly.push_back(arg);
            }
            continue;
        }
        // The output file is the last argument; it may itself begin with a dash.
        if (i + 1 == args.size()) {
            output = arg;
            continue;
        }
        if (!arg.empty() && arg.front() == '-')
            return Fail("unknown option " + arg);
        return Fail("unexpected argument '" + arg + "'");
    }

    // The access code is checked before input and output, so a wrong code hides every other error.
    if (!code || *code != kAccessCode)
        return Fail("invalid access code");
    if (!input || input->empty())
        return Fail("no input file given (-i)");
    if (!output || output->empty())
        return Fail("no output file given");

    Request request;
    request.input = *input;
    request.output = *output;
    // The format option alone selects the thumbnail kind, and its only accepted value is
    // kThumbnailFormat.
    if (format) {
        if (*format != kThumbnailFormat)
            return Fail("unsupported output format " + *format);
        request.kind = JobKind::Thumbnail;
        if (!conversionOnly.empty())
            return Fail("option " + conversionOnly.front() + " cannot be used with -f image2");
        // Without a seek, seekSeconds keeps whatever Request starts with.
        if (seek) {
            const auto seconds = ParseTime(*seek);
            if (!seconds)
                return Fail("invalid time '" + *seek + "' for -ss");
            request.seekSeconds = *seconds;
        }
        // One picture is written whatever the duration asks for; it only has to be valid.
        if (limit && !ParseTime(*limit))
            return Fail("invalid time '" + *limit + "' for -t");
        // ParseSize writes width and height straight into the request.
        if (size && !ParseSize(*size, request.width, request.height))
            return Fail("invalid picture size '" + *size + "' for -s");
        return ParsedCommandLine{request, {}};
    }

    request.kind = JobKind::Convert;
    if (!thumbnailOnly.empty())
        return Fail("option " + thumbnailOnly.front() + " needs -f image2");
    // Target, bit rate and aspect are each optional; an absent one keeps the Request's starting
    // value.
    if (target) {
        if (*target == kTargetPal)
            request.tv = TvSystem::Pal;
        else if (*target == kTargetNtsc)
            request.tv = TvSystem::Ntsc;
        else
            return Fail("unsupported target " + *target);
    }
    if (bitRate) {
        // The optional is assigned even when parsing fails, then tested.
        request.videoKbps = ParseKbps(*bitRate);
        if (!request.videoKbps)
            return Fail("invalid bit rate '" + *bitRate + "' for -b");
    }
    if (aspect) {
        if (*aspect == kAspect43)
            request.aspect = FrameAspect::FourThree;
        else if (*aspect == kAspect169)
            request.aspect = FrameAspect::SixteenNine;
        else
            return Fail("unsupported aspect " + *aspect);
    }
    return ParsedCommandLine{request, {}};
}

} // namespace tl::transcoder
