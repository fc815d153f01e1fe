// The transcoder adapter (dist/transcoder.dll) run as the conversion batch file
// runs it: real ffmpeg/ffprobe on tiny generated clips, results checked with
// ffprobe and pixel samples, and its console report read with the program's
// own report parser.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/TempFolder.h"
#include "transcode/SourceRecord.h"
#include "transcode/TranscodeParser.h"

namespace fs = std::filesystem;

namespace {

const std::string kAdapter = std::string(TESSALINE_DIST_DIR) + "/transcoder.dll";
const std::string kCode = "4061775";

// ---- running programs -------------------------------------------------------

struct ChildOptions {
    std::string workDir;
    std::string pathPrefix;  // folder put in front of PATH (fake tools)
    bool mergeStderr = true; // stderr into the same pipe as stdout
};

// A started program whose output we read; reaped on destruction.
class Program {
public:
    Program(const std::vector<std::string>& argv, const ChildOptions& options = {})
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0)
                _exit(126);
            if (!options.pathPrefix.empty()) {
                const char* path = std::getenv("PATH");
                const std::string value = options.pathPrefix + ":" + (path ? path : "/usr/bin:/bin");
                setenv("PATH", value.c_str(), 1);
            }
            const int input = open("/dev/null", O_RDONLY);
            dup2(input, STDIN_FILENO);
            dup2(fds[1], STDOUT_FILENO);
            if (options.mergeStderr) {
                dup2(fds[1], STDERR_FILENO);
            } else {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDERR_FILENO);
            }
            std::vector<char*> args;
            args.reserve(argv.size() + 1);
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Program()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (fd_ >= 0)
            close(fd_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }

    // Reads until `text` has appeared in the output (true) or the output ends;
    // an empty text reads to the end.
    bool ReadUntil(const std::string& text)
    {
        char buffer[4096];
        while (text.empty() || output_.find(text) == std::string::npos) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void ReadAll() { ReadUntil({}); }

    // Waits for the end; the exit code, or 128 + signal.
    int Wait()
    {
        ReadAll();
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    std::string output_;
};

struct Result {
    int exitCode = -1;
    std::string output;
    std::vector<std::string> lines;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

Result RunProgram(const std::vector<std::string>& argv, const ChildOptions& options = {})
{
    Program program(argv, options);
    Result r;
    r.exitCode = program.Wait();
    r.output = program.Output();
    r.lines = Lines(r.output);
    return r;
}

void MustRun(const std::vector<std::string>& argv)
{
    const Result r = RunProgram(argv);
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

Result Convert(const std::string& in, const std::string& out, const std::vector<std::string>& settings,
               const ChildOptions& options = {})
{
    std::vector<std::string> argv{kAdapter, "-p", kCode, "-i", in};
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.push_back(out);
    return RunProgram(argv, options);
}

const std::vector<std::string> kPal43{"-target", "pal-dvd", "-b", "6400k", "-aspect", "4:3"};

Result Thumbnail(const std::string& in, const std::string& out, const ChildOptions& options = {})
{
    return RunProgram(
        {kAdapter, "-p", kCode, "-i", in, "-y", "-f", "image2", "-ss", "01.000", "-t", "0.001", "-s", "150x114", out},
        options);
}

// ---- reading the report as the program does ---------------------------------

// The lines the program's parser takes for failures (each line's predecessor
// as P, as if the whole report came in one chunk).
std::vector<std::string> ErrorLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> errors;
    std::string previous;
    for (const std::string& line : lines) {
        if (line.find_first_not_of(' ') != std::string::npos && tl::IsErrorLine(line, previous))
            errors.push_back(line);
        previous = line;
    }
    return errors;
}

struct ReportValues {
    std::optional<std::string> inputName;
    std::optional<std::int32_t> durationMs;
    std::optional<std::int32_t> lastPositionMs;
    int progressLines = 0;
};

ReportValues ReadReport(const std::vector<std::string>& lines)
{
    ReportValues v;
    for (const std::string& line : lines) {
        if (auto name = tl::InputNameFromLine(line))
            v.inputName = name;
        if (auto ms = tl::DurationMsFromLine(line))
            v.durationMs = ms;
        if (line.find(" time=") != std::string::npos && line.find("size=") != std::string::npos) {
            ++v.progressLines;
            if (auto ms = tl::PositionMsFromLine(line))
                v.lastPositionMs = ms;
        }
    }
    return v;
}

// A successful run: exit 0, a report the parser reads fully, no failure in it.
void ExpectCleanReport(const Result& r, const std::string& inputShown, std::int32_t durationMs)
{
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(ErrorLines(r.lines).empty()) << r.output;
    const ReportValues v = ReadReport(r.lines);
    EXPECT_EQ(v.inputName.value_or("<none>"), inputShown) << r.output;
    ASSERT_TRUE(v.durationMs) << r.output;
    EXPECT_NEAR(*v.durationMs, durationMs, 100);
    EXPECT_GT(v.progressLines, 0) << r.output;
}

// ---- checking results -------------------------------------------------------

using Fields = std::map<std::string, std::string>;

std::vector<Fields> Streams(const std::string& file)
{
    const Result r =
        RunProgram({"ffprobe", "-v", "error", "-show_entries",
                    "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,display_aspect_ratio", "-of",
                    "default", "file:" + file},
                   {{}, {}, false});
    std::vector<Fields> streams;
    for (const std::string& line : r.lines) {
        if (line == "[STREAM]")
            streams.emplace_back();
        else if (const auto eq = line.find('='); eq != std::string::npos && !streams.empty())
            streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return streams;
}

std::optional<Fields> StreamOf(const std::vector<Fields>& streams, const std::string& type)
{
    for (const Fields& s : streams)
        if (s.count("codec_type") && s.at("codec_type") == type)
            return s;
    return std::nullopt;
}

// One picture of a video file (at `at` seconds; a still image: nullptr) as
// 8-bit luma, width x height.
struct Luma {
    int width = 0;
    int height = 0;
    std::string pixels;
    // The whole picture was read.
    bool Complete() const
    {
        return width > 0 && pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    // Mean luma of the rectangle [x0, x1) x [y0, y1).
    double Mean(int x0, int y0, int x1, int y1) const
    {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                sum += static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                         static_cast<std::size_t>(x)]);
        return sum / ((x1 - x0) * (y1 - y0));
    }
    // Standard deviation of the luma in the same rectangle: 0 for one even tone.
    double Spread(int x0, int y0, int x1, int y1) const
    {
        const double mean = Mean(x0, y0, x1, y1);
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double d =
                    static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                      static_cast<std::size_t>(x)]) -
                    mean;
                sum += d * d;
            }
        return std::sqrt(sum / ((x1 - x0) * (y1 - y0)));
    }
};

Luma Picture(const std::string& file, int width, int height, const char* at = "0.5")
{
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error"};
    if (at)
        argv.insert(argv.end(), {"-ss", at});
    argv.insert(argv.end(), {"-i", "file:" + file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    const Result r = RunProgram(argv, {{}, {}, false});
    Luma l{width, height, r.output};
    if (l.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        ADD_FAILURE() << file << ": expected a " << width << "x" << height << " picture, got " << r.output.size()
                      << " bytes";
    return l;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool ProcessAlive(pid_t pid)
{
    // A zombie still answers kill(); it has ended all the same.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    return !text.empty() && close != std::string::npos && text.substr(close + 2, 1) != "Z";
}

// Children of pid (from /proc).
std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid && state != "Z")
            children.push_back(std::stoi(name));
    }
    return children;
}

// Waits (generously) for a process to end; not a timing check.
bool EndsSoon(pid_t pid)
{
    for (int i = 0; i < 200; ++i) {
        if (!ProcessAlive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// ---- the clips ----------------------------------------------------------------

class TranscoderAdapter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<tl::test::TempFolder>("tl-transcoder-clips");
        const std::string d = clips_->Dir();
        const std::vector<std::string> head{"ffmpeg", "-nostdin", "-v", "error", "-y"};
        auto make = [&](std::vector<std::string> args) {
            args.insert(args.begin(), head.begin(), head.end());
            MustRun(args);
        };
        // 4:3 picture with sound, 2 s.
        make({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=2", "-f", "lavfi", "-i", "sine=f=440:d=2", "-c:v", "mpeg4",
              "-c:a", "aac", "-shortest", d + "full.mp4"});
        // 16:9 picture with sound, 1 s.
        make({"-f", "lavfi", "-i", "testsrc=s=640x360:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1", "-c:v", "mpeg4",
              "-c:a", "aac", "-shortest", d + "wide.mp4"});
        make({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=1", "-c:v", "mpeg4", d + "video-only.mp4"});
        make({"-f", "lavfi", "-i", "sine=f=1000:d=1", "-c:a", "pcm_s16le", d + "audio-only.wav"});
        // Full of detail, so that every bit rate is spent: 4 s of noise.
        make({"-f", "lavfi", "-i", "testsrc=s=720x576:r=25:d=4,noise=alls=60:allf=t+u", "-c:v", "mpeg4", "-q:v", "2",
              d + "detailed.mp4"});
        // Shorter than the thumbnail's seek point.
        make({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=0.4", "-c:v", "mpeg4", d + "short.mp4"});
        // Two seconds of black before the picture (a fade-in's start), and
        // nothing but black.
        make({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=2", "-f", "lavfi", "-i",
              "testsrc=s=320x240:r=25:d=2", "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]", "-map", "[v]", "-c:v",
              "mpeg4", d + "black-start.mp4"});
        make({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=2", "-c:v", "mpeg4", d + "black.mp4"});
        clips_->Write("text.avi", "this is not a video\n");
        clips_->Write("empty.avi", "");
        // Cut before its index (which mp4 keeps at the end): unreadable.
        const std::string whole = tl::test::TempFolder::Read(d + "full.mp4");
        clips_->Write("truncated.mp4", whole.substr(0, whole.size() / 2));
    }
    static void TearDownTestSuite() { clips_.reset(); }

    static std::string Clip(const std::string& name) { return clips_->Dir() + name; }

    tl::test::TempFolder out_{"tl-transcoder-out"};
    std::string Out(const std::string& name) const { return out_.Dir() + name; }

    static std::unique_ptr<tl::test::TempFolder> clips_;
};

std::unique_ptr<tl::test::TempFolder> TranscoderAdapter::clips_;

// ---- conversion ----------------------------------------------------------------

// The picture types of a file's video in the order shown ("IBBPBBP...").
std::string PictureTypes(const std::string& file)
{
    const Result r = RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pict_type",
                                 "-of", "csv=p=0", "file:" + file},
                                {{}, {}, false});
    std::string types;
    for (const std::string& line : r.lines)
        if (!line.empty() && std::string("IPB").find(line[0]) != std::string::npos)
            types += line[0];
    return types;
}

// The longest run of pictures from one I-picture to the next.
std::size_t LongestGroup(const std::string& types)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= types.size(); ++i) {
        if (i == types.size() || types[i] == 'I') {
            longest = std::max(longest, i - start);
            start = i;
        }
    }
    return longest;
}

struct DvdCase {
    std::vector<std::string> settings;
    int height;
    const char* rate;
    const char* aspect;
    std::size_t longestGroup; // pictures from one I-picture to the next on a disc of this TV system
};

TEST_F(TranscoderAdapter, ConvertsToDvdVideoForEachTvSystemAndAspect)
{
    const std::vector<DvdCase> cases{
        {kPal43, 576, "25/1", "4:3", 15},
        {{"-target", "ntsc-dvd", "-b", "6400k", "-aspect", "16:9"}, 480, "30000/1001", "16:9", 18},
        // Settings out of range render no -target/-aspect: PAL, and the aspect nearer the source's.
        {{"-b", "6400k"}, 576, "25/1", "4:3", 15},
    };
    for (const DvdCase& c : cases) {
        SCOPED_TRACE(c.settings.front() + " " + c.settings[1]);
        const std::string out = Out("0.mpg");
        const Result r = Convert(Clip("full.mp4"), out, c.settings);
        ExpectCleanReport(r, Clip("full.mp4"), 2000);
        const ReportValues v = ReadReport(r.lines);
        EXPECT_NEAR(v.lastPositionMs.value_or(0), 2000, 200) << "progress must reach the end";

        const auto streams = Streams(out);
        const auto video = StreamOf(streams, "video");
        const auto audio = StreamOf(streams, "audio");
        ASSERT_TRUE(video && audio) << r.output;
        EXPECT_EQ(video->at("codec_name"), "mpeg2video");
        EXPECT_EQ(video->at("width"), "720");
        EXPECT_EQ(video->at("height"), std::to_string(c.height));
        EXPECT_EQ(video->at("r_frame_rate"), c.rate);
        EXPECT_EQ(video->at("display_aspect_ratio"), c.aspect);
        EXPECT_EQ(audio->at("sample_rate"), "48000");
        // B-pictures between the references, and groups no longer than the disc allows.
        const std::string types = PictureTypes(out);
        EXPECT_NE(types.find('B'), std::string::npos) << types;
        EXPECT_LE(LongestGroup(types), c.longestGroup) << types;
        // No temporary file left; the thumbnail waits for the batch file's second line.
        EXPECT_EQ(FolderEntries(out_.Path()),
                  (std::vector<std::string>{".tl-thumb-0.jpg", ".tl-thumb-0.txt", "0.mpg", "0.tracks"}));
        fs::remove(out_.Path() / ".tl-thumb-0.jpg");
        fs::remove(out_.Path() / ".tl-thumb-0.txt");
    }
}

TEST_F(TranscoderAdapter, KeepsThePictureShapeWithBlackBars)
{
    // 16:9 into a 4:3 frame: bars above and below.
    const std::string letterbox = Out("letterbox.mpg");
    ASSERT_EQ(Convert(Clip("wide.mp4"), letterbox, kPal43).exitCode, 0);
    const Luma l = Picture(letterbox, 720, 576);
    ASSERT_TRUE(l.Complete()) << "no picture to check";
    EXPECT_LT(l.Mean(0, 0, 720, 60), 24.0) << "top bar";
    EXPECT_LT(l.Mean(0, 516, 720, 576), 24.0) << "bottom bar";
    EXPECT_GT(l.Mean(0, 100, 720, 476), 50.0) << "picture";
    // 4:3 into a 16:9 frame: bars left and right.
    const std::string pillarbox = Out("pillarbox.mpg");
    ASSERT_EQ(Convert(Clip("full.mp4"), pillarbox, {"-target", "pal-dvd", "-b", "6400k", "-aspect", "16:9"}).exitCode,
              0);
    const Luma p = Picture(pillarbox, 720, 576);
    ASSERT_TRUE(p.Complete()) << "no picture to check";
    EXPECT_LT(p.Mean(0, 0, 70, 576), 24.0) << "left bar";
    EXPECT_LT(p.Mean(650, 0, 720, 576), 24.0) << "right bar";
    EXPECT_GT(p.Mean(110, 0, 610, 576), 50.0) << "picture";
    // Without -aspect a 16:9 source gets the 16:9 frame, so no bars at all.
    const std::string chosen = Out("chosen.mpg");
    ASSERT_EQ(Convert(Clip("wide.mp4"), chosen, {"-target", "pal-dvd", "-b", "6400k"}).exitCode, 0);
    const auto video = StreamOf(Streams(chosen), "video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->at("display_aspect_ratio"), "16:9");
}

TEST_F(TranscoderAdapter, MakesUpTheMissingPictureOrSound)
{
    const std::string fromAudio = Out("from-audio.mpg");
    const Result a = Convert(Clip("audio-only.wav"), fromAudio, kPal43);
    ExpectCleanReport(a, Clip("audio-only.wav"), 1000);
    const auto streamsA = Streams(fromAudio);
    ASSERT_TRUE(StreamOf(streamsA, "video")) << "audio-only source gets a picture";
    EXPECT_EQ(StreamOf(streamsA, "video")->at("width"), "720");
    ASSERT_TRUE(StreamOf(streamsA, "audio"));
    EXPECT_EQ(StreamOf(streamsA, "audio")->at("sample_rate"), "48000");
    const Luma black = Picture(fromAudio, 720, 576, "0.2");
    ASSERT_TRUE(black.Complete()) << "no picture to check";
    EXPECT_LT(black.Mean(0, 0, 720, 576), 24.0);

    const std::string fromVideo = Out("from-video.mpg");
    const Result v = Convert(Clip("video-only.mp4"), fromVideo, kPal43);
    ExpectCleanReport(v, Clip("video-only.mp4"), 1000);
    const auto streamsV = Streams(fromVideo);
    ASSERT_TRUE(StreamOf(streamsV, "audio")) << "video-only source gets a sound track";
    EXPECT_EQ(StreamOf(streamsV, "audio")->at("sample_rate"), "48000");
    EXPECT_EQ(StreamOf(streamsV, "video")->at("codec_name"), "mpeg2video");
}

TEST_F(TranscoderAdapter, AcceptsEveryBitRateTheSettingsOffer)
{
    // The settings slider goes from 64 to 9600 kbit/s; the encoder would refuse
    // a rate above the DVD peak rate, so the adapter lowers it.
    for (const char* rate : {"64k", "9600k"}) {
        SCOPED_TRACE(rate);
        const Result r = Convert(Clip("video-only.mp4"), Out("rate.mpg"), {"-target", "pal-dvd", "-b", rate});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(ErrorLines(r.lines).empty()) << r.output;
    }
}

// The bytes of one stream of a file, from its packets.
long long StreamBytes(const std::string& file, const char* stream)
{
    const Result r = RunProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", "packet=size",
                                 "-of", "csv=p=0", "file:" + file},
                                {{}, {}, false});
    long long total = 0;
    for (const std::string& line : r.lines)
        if (!line.empty())
            total += std::stoll(line);
    return total;
}

TEST_F(TranscoderAdapter, TheBitRateSetsTheVideoSize)
{
    // Three times the rate gives about three times the picture bytes.
    const std::string low = Out("low.mpg");
    const std::string high = Out("high.mpg");
    ASSERT_EQ(Convert(Clip("detailed.mp4"), low, {"-target", "pal-dvd", "-b", "1500k"}).exitCode, 0);
    ASSERT_EQ(Convert(Clip("detailed.mp4"), high, {"-target", "pal-dvd", "-b", "4500k"}).exitCode, 0);
    const long long lowBytes = StreamBytes(low, "v:0");
    const long long highBytes = StreamBytes(high, "v:0");
    ASSERT_GT(lowBytes, 0);
    const double ratio = static_cast<double>(highBytes) / static_cast<double>(lowBytes);
    EXPECT_GT(ratio, 2.0) << lowBytes << " -> " << highBytes;
    EXPECT_LT(ratio, 4.0) << lowBytes << " -> " << highBytes;
    // Four seconds near the asked rates, as far as a short clip lets the
    // encoder's rate control meet them.
    EXPECT_NEAR(static_cast<double>(lowBytes) * 8 / 4, 1'500'000.0, 750'000.0);
    EXPECT_NEAR(static_cast<double>(highBytes) * 8 / 4, 4'500'000.0, 2'250'000.0);
}

TEST_F(TranscoderAdapter, FollowsTheAviSynthScriptToItsSource)
{
    const std::string script =
        out_.Write("DirectShow.avs", "DirectShowSource(\"" + Clip("full.mp4") + "\", audio=true)\r\n");
    const Result r = Convert(script, Out("0.mpg"), kPal43);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Input #0, avs, from '" + script + "':"), std::string::npos) << r.output;
    ExpectCleanReport(r, script, 2000);
    EXPECT_TRUE(StreamOf(Streams(Out("0.mpg")), "video"));
}

// ---- thumbnail -------------------------------------------------------------------

TEST_F(TranscoderAdapter, WritesOneThumbnailOfTheAskedSize)
{
    struct Case {
        const char* clip;
        std::int32_t durationMs;
        bool black;
    };
    // A source shorter than 1 s gives its first picture; one without a picture a black one.
    for (const Case& c :
         {Case{"full.mp4", 2000, false}, Case{"short.mp4", 400, false}, Case{"audio-only.wav", 1000, true}}) {
        SCOPED_TRACE(c.clip);
        const std::string out = Out("0.jpg");
        const Result r = Thumbnail(Clip(c.clip), out);
        ExpectCleanReport(r, Clip(c.clip), c.durationMs);
        const auto video = StreamOf(Streams(out), "video");
        ASSERT_TRUE(video) << r.output;
        EXPECT_EQ(video->at("codec_name"), "mjpeg");
        EXPECT_EQ(video->at("width"), "150");
        EXPECT_EQ(video->at("height"), "114");
        const Luma l = Picture(out, 150, 114, nullptr);
        ASSERT_TRUE(l.Complete()) << "no picture to check";
        if (c.black) {
            EXPECT_LT(l.Mean(0, 0, 150, 114), 24.0);
        } else {
            EXPECT_GT(l.Mean(0, 0, 150, 114), 50.0);
        }
        EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"0.jpg"});
        fs::remove(out);
    }
}

// The thumbnail shows the picture in its shape on screen, fitted into
// 150 x 114 square pixels between black bars; never stretched. The shape
// comes from the shown picture: pixel aspect and a phone's rotation count.
TEST_F(TranscoderAdapter, ThumbnailsKeepTheShapeOfThePictureBetweenBlackBars)
{
    struct Case {
        const char* name;
        std::string filter; // after a bright, grainy picture of the size
        const char* size;
        int width, height; // of the picture inside the thumbnail
    };
    const Case cases[] = {
        {"16:9", "", "320x180", 150, 84},
        {"4:3", "", "320x240", 150, 112},
        {"9:16", "", "180x320", 64, 114},
        {"16:9 in wide pixels", ",setsar=64/45", "720x576", 150, 84},
        {"phone, turned upright", "", "320x180", 64, 114},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = Out("clip.mp4");
        MustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 std::string("color=c=white:r=25:d=2:s=") + c.size + ",noise=alls=30:allf=t" + c.filter, "-c:v",
                 "mpeg4", clip});
        if (std::string(c.name).rfind("phone", 0) == 0) {
            // A phone stores its upright picture lying down, with the turn to show it by.
            const std::string lying = Out("lying.mp4");
            fs::rename(clip, lying);
            MustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", lying, "-c", "copy", "-metadata:s:v:0",
                     "rotate=90", clip});
            fs::remove(lying);
        }
        const std::string out = Out("0.jpg");
        ASSERT_EQ(Thumbnail(clip, out).exitCode, 0);
        const Luma l = Picture(out, 150, 114, nullptr);
        ASSERT_TRUE(l.Complete());
        // The picture is the bright middle; the bars are black.
        int columns = 0;
        int rows = 0;
        for (int x = 0; x < 150; ++x)
            columns += l.Mean(x, 0, x + 1, 114) > 100 ? 1 : 0;
        for (int y = 0; y < 114; ++y)
            rows += l.Mean(0, y, 150, y + 1) > 100 ? 1 : 0;
        EXPECT_NEAR(columns, c.width, 2);
        EXPECT_NEAR(rows, c.height, 2);
        if (c.width < 140) {
            EXPECT_LT(l.Mean(0, 0, 4, 114), 30.0) << "left bar";
            EXPECT_LT(l.Mean(146, 0, 150, 114), 30.0) << "right bar";
        }
        if (c.height < 104) {
            EXPECT_LT(l.Mean(0, 0, 150, 4), 30.0) << "top bar";
            EXPECT_LT(l.Mean(0, 110, 150, 114), 30.0) << "bottom bar";
        }
        fs::remove(out);
        fs::remove(clip);
    }
}

// A clip that starts black gets the first picture that shows something; one
// that is black throughout still gets its (black) thumbnail.
TEST_F(TranscoderAdapter, ThumbnailPassesOverABlackStart)
{
    const std::string out = Out("0.jpg");
    const Result started = Thumbnail(Clip("black-start.mp4"), out);
    ExpectCleanReport(started, Clip("black-start.mp4"), 4000);
    const Luma picture = Picture(out, 150, 114, nullptr);
    ASSERT_TRUE(picture.Complete());
    EXPECT_GT(picture.Mean(0, 10, 150, 104), 50.0);
    fs::remove(out);

    const Result black = Thumbnail(Clip("black.mp4"), out);
    ExpectCleanReport(black, Clip("black.mp4"), 2000);
    const Luma dark = Picture(out, 150, 114, nullptr);
    ASSERT_TRUE(dark.Complete());
    EXPECT_LT(dark.Mean(0, 0, 150, 114), 24.0);
    EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"0.jpg"});
}

// Which picture becomes the thumbnail. Each clip (640x480, 25 pictures a
// second) shows black, an even grey card or a dim picture before a grainy one
// whose mean brightness tells its number (2.5 luma steps a picture), so the
// thumbnail says which picture it is. The first picture that shows something
// (not dark, not one even tone) is known by construction: looking at every
// picture in full, that one is taken. The thumbnail must be a picture that
// shows something, at most one quick look's step (5 pictures) after that
// first one, or that one itself where only every picture looked at finds it;
// and the conversion's picture is the thumbnail line's own.
TEST_F(TranscoderAdapter, ThumbnailIsAPictureThatShowsSomethingSoonAfterTheFirst)
{
    struct Case {
        const char* name;
        std::string luma;     // geq expression of picture N, pixel X, Y
        double base;          // a grainy picture's mean luma is base + 2.5 N
        int first, last;      // the pictures the thumbnail may be
        bool tenBits = false; // luma in ten bits (four times the value)
    };
    const std::string grain = "+40*sin(X/5)*sin(Y/5)";
    const Case cases[] = {
        {"a picture from the start: the first one looked at", "50+2.5*N" + grain, 50, 25, 25},
        {"black until between two looks", "if(lt(N,38),16,50+2.5*N" + grain + ")", 50, 38, 43},
        {"an even grey card with a little noise", "if(lt(N,38),127+2*random(1),50+2.5*N" + grain + ")", 50, 38, 43},
        // Bright enough (mean 32) from picture 33 on; judged darker than it
        // is (in the JPEG's full range), it would come 2 looks later.
        {"a fade from black", "clip(2.5*N-50,16,200)+15*sin(X/5)*sin(Y/5)", -50, 33, 38},
        {"a flash between two looks", "if(between(N,41,43),50+2.5*N" + grain + ",16)", 50, 41, 43},
        // A phone's ten bits: the dim picture is as dark as in eight.
        {"a dim picture in ten bits", "4*if(lt(N,38),22+15*sin(X/5)*sin(Y/5),50+2.5*N" + grain + ")", 50, 38, 43, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = Out("clip.mkv");
        const std::string drawing = c.tenBits ? "format=yuv420p10le,geq=lum='" + c.luma + "':cb=512:cr=512"
                                              : "format=yuv420p,geq=lum='" + c.luma + "':cb=128:cr=128";
        MustRun({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "color=c=black:s=640x480:r=25:d=2.4," + drawing, "-c:v", c.tenBits ? "ffv1" : "mpeg4", "-q:v", "2",
                 clip});
        const tl::test::TempFolder alone("tl-thumb-alone");
        ASSERT_EQ(Thumbnail(clip, alone.Dir() + "0.jpg").exitCode, 0);
        ASSERT_EQ(Convert(clip, Out("0.mpg"), kPal43).exitCode, 0);
        ASSERT_EQ(Thumbnail(clip, Out("0.jpg")).exitCode, 0);
        EXPECT_EQ(tl::test::TempFolder::Read(Out("0.jpg")), tl::test::TempFolder::Read(alone.Dir() + "0.jpg"));

        // The picture inside its bars (150x112), away from its edges; the
        // JPEG holds full-range luma, the clip video range.
        const Luma l = Picture(alone.Dir() + "0.jpg", 150, 114, nullptr);
        ASSERT_TRUE(l.Complete());
        const double videoLuma = 16.0 + l.Mean(4, 4, 146, 110) * 219.0 / 255.0;
        EXPECT_GT(videoLuma, 32.0) << "dark";
        EXPECT_GT(l.Spread(4, 4, 146, 110), 4.0) << "one even tone";
        const double picture = (videoLuma - c.base) / 2.5;
        EXPECT_GE(picture, c.first - 0.5);
        EXPECT_LE(picture, c.last + 0.5);
        fs::remove(Out("0.jpg"));
        fs::remove(Out("0.mpg"));
        fs::remove(Out("0.tracks"));
        fs::remove(clip);
    }
}

// The report with the output folder named alike and without progress figures.
std::vector<std::string> ReportWithoutProgress(const Result& r, const std::string& folder)
{
    std::vector<std::string> kept;
    for (std::string line : r.lines) {
        if (line.rfind("frame=", 0) == 0)
            continue;
        for (std::size_t at; (at = line.find(folder)) != std::string::npos;)
            line.replace(at, folder.size(), "<out>/");
        kept.push_back(line);
    }
    return kept;
}

// The batch file's two lines: the conversion takes the thumbnail from the
// pictures it decodes and the thumbnail line hands it over. What comes out is
// what the thumbnail line makes on its own: the same picture, the same report
// (but for the progress figures), and nothing else left in the folder.
TEST_F(TranscoderAdapter, BatchLinesGiveTheThumbnailTheLineMakesOnItsOwn)
{
    const auto lines = ReportWithoutProgress;
    for (const char* clip :
         {"full.mp4", "short.mp4", "video-only.mp4", "wide.mp4", "audio-only.wav", "black-start.mp4", "black.mp4"}) {
        SCOPED_TRACE(clip);
        const tl::test::TempFolder alone("tl-thumb-alone");
        const tl::test::TempFolder batch("tl-thumb-batch");
        const Result single = Thumbnail(Clip(clip), alone.Dir() + "0.jpg");
        ASSERT_EQ(single.exitCode, 0) << single.output;
        ASSERT_EQ(Convert(Clip(clip), batch.Dir() + "0.mpg", kPal43).exitCode, 0);
        const Result second = Thumbnail(Clip(clip), batch.Dir() + "0.jpg");
        ExpectCleanReport(second, Clip(clip), ReadReport(single.lines).durationMs.value_or(-1));
        EXPECT_EQ(ReadReport(second.lines).lastPositionMs, ReadReport(single.lines).lastPositionMs);
        EXPECT_EQ(lines(second, batch.Dir()), lines(single, alone.Dir()));
        EXPECT_EQ(tl::test::TempFolder::Read(batch.Dir() + "0.jpg"), tl::test::TempFolder::Read(alone.Dir() + "0.jpg"));
        EXPECT_EQ(FolderEntries(batch.Path()), (std::vector<std::string>{"0.jpg", "0.mpg", "0.tracks"}));
    }
}

// The run's prober leaves each source's probe report beside the title: the
// conversion takes it instead of starting a probe of its own and converts
// exactly as after its own probe. A record that does not name the source as
// it is now, or that shows nothing to convert, is left aside and the adapter
// probes. The record goes either way.
TEST_F(TranscoderAdapter, TakesTheProbersReportOfItsSourceInsteadOfProbingAgain)
{
    std::string realProbe;
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (realProbe.empty() && access((std::string(dir) + "ffprobe").c_str(), X_OK) == 0)
            realProbe = std::string(dir) + "ffprobe";
    ASSERT_FALSE(realProbe.empty());
    // an ffprobe in front of PATH that leaves a mark, then probes
    const std::string mark = Out("probed");
    const std::string fake =
        out_.Write("bin/ffprobe", "#!/bin/sh\ntouch '" + mark + "'\nexec '" + realProbe + "' \"$@\"\n");
    fs::permissions(fake, fs::perms::owner_all);
    const ChildOptions withMark{{}, out_.Dir() + "bin", true};
    // The report and the track list.
    const auto outcome = [](const Result& r, const std::string& folder) {
        std::vector<std::string> kept = ReportWithoutProgress(r, folder);
        kept.push_back(tl::test::TempFolder::Read(folder + "0.tracks"));
        return kept;
    };
    // the record the prober program writes for source beside folder's 0.mpg
    const auto probe = [](const std::string& source, const std::string& folder) {
        const std::string list = folder + "list";
        std::ofstream(list, std::ios::binary)
            << source << '\0' << tl::transcoder::SourceRecordFor(folder + "0.mpg") << '\0';
        MustRun({std::string(TESSALINE_DIST_DIR) + "/tlprobe", list});
        fs::remove(list);
    };
    enum class Record { Own, SourceChangedSince, AnotherSources, NothingToConvert };
    const struct {
        const char* name;
        Record record;
        bool probes;
    } cases[] = {
        {"its own record", Record::Own, false},
        {"the source changed since", Record::SourceChangedSince, true},
        {"another source's record", Record::AnotherSources, true},
        {"a record with nothing to convert", Record::NothingToConvert, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tl::test::TempFolder own("tl-own-probe");
        const tl::test::TempFolder taken("tl-taken-probe");
        const tl::test::TempFolder sources("tl-probed-source");
        const std::string source = sources.Dir() + "clip.mp4";
        fs::copy_file(Clip("full.mp4"), source);
        const std::string record = tl::transcoder::SourceRecordFor(taken.Dir() + "0.mpg");
        switch (c.record) {
        case Record::Own: probe(source, taken.Dir()); break;
        case Record::SourceChangedSince:
            probe(source, taken.Dir());
            fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
            break;
        case Record::AnotherSources: probe(Clip("wide.mp4"), taken.Dir()); break;
        case Record::NothingToConvert:
            std::ofstream(record, std::ios::binary)
                << tl::transcoder::SourceRecordText(source, "[FORMAT]\nformat_name=mov\n[/FORMAT]\n");
            break;
        }
        ASSERT_TRUE(fs::exists(record));
        const Result alone = Convert(source, own.Dir() + "0.mpg", kPal43);
        ASSERT_EQ(alone.exitCode, 0) << alone.output;
        fs::remove(mark);
        const Result r = Convert(source, taken.Dir() + "0.mpg", kPal43, withMark);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(fs::exists(mark), c.probes);
        EXPECT_FALSE(fs::exists(record));
        EXPECT_EQ(outcome(r, taken.Dir()), outcome(alone, own.Dir()));
    }
}

// A thumbnail line that does not follow its conversion as the batch file has
// it makes its own picture: another source, a source changed in between,
// another size.
TEST_F(TranscoderAdapter, ThumbnailLineIgnoresAPictureThatIsNotItsOwn)
{
    const std::string source = Out("source.mp4");
    fs::copy_file(Clip("full.mp4"), source);
    const struct {
        const char* name;
        std::function<Result()> thumbnail;
        const char* expectedFrom; // the clip whose own thumbnail must come out
    } cases[] = {
        {"another source", [&] { return Thumbnail(Clip("wide.mp4"), Out("0.jpg")); }, "wide.mp4"},
        {"source changed",
         [&] {
             fs::copy_file(Clip("wide.mp4"), source, fs::copy_options::overwrite_existing);
             return Thumbnail(source, Out("0.jpg"));
         },
         "wide.mp4"},
        {"another size",
         [&] {
             return RunProgram({kAdapter, "-p", kCode, "-i", source, "-y", "-f", "image2", "-ss", "01.000", "-t",
                                "0.001", "-s", "160x120", Out("0.jpg")});
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(Clip("full.mp4"), source, fs::copy_options::overwrite_existing);
        ASSERT_EQ(Convert(source, Out("0.mpg"), kPal43).exitCode, 0);
        const Result r = c.thumbnail();
        ASSERT_EQ(r.exitCode, 0) << r.output;
        if (c.expectedFrom) {
            const tl::test::TempFolder alone("tl-thumb-alone");
            ASSERT_EQ(Thumbnail(Clip(c.expectedFrom), alone.Dir() + "0.jpg").exitCode, 0);
            EXPECT_EQ(tl::test::TempFolder::Read(Out("0.jpg")), tl::test::TempFolder::Read(alone.Dir() + "0.jpg"));
        } else {
            const auto video = StreamOf(Streams(Out("0.jpg")), "video");
            ASSERT_TRUE(video);
            EXPECT_EQ(video->at("width"), "160");
        }
        EXPECT_EQ(FolderEntries(out_.Path()), (std::vector<std::string>{"0.jpg", "0.mpg", "0.tracks", "source.mp4"}));
        fs::remove(Out("0.jpg"));
        fs::remove(Out("0.mpg"));
    }
}

// ---- failures --------------------------------------------------------------------

// Every failure: non-zero exit, exactly one line the program takes for an
// error (it shows each in its own box), and no output file, not even one from
// an earlier run.
void ExpectOneFailure(const Result& r, const std::string& out, const std::string& expectedStart)
{
    EXPECT_NE(r.exitCode, 0) << r.output;
    const auto errors = ErrorLines(r.lines);
    ASSERT_EQ(errors.size(), 1u) << r.output;
    EXPECT_EQ(errors.front().rfind(expectedStart, 0), 0u) << errors.front();
    EXPECT_FALSE(fs::exists(out)) << r.output;
}

TEST_F(TranscoderAdapter, ReportsBrokenInputsAsOneErrorLine)
{
    const std::string noQuotes = out_.Write("noquotes.avs", "Version()\r\n");
    const std::string missingSource = out_.Write("missing.avs", "DirectShowSource(\"" + Clip("gone.avi") + "\")\r\n");
    struct Case {
        std::string input;
        std::string expectedStart;
    };
    const std::vector<Case> cases{
        {Clip("text.avi"), "Error while opening input file '" + Clip("text.avi") + "': Invalid data"},
        {Clip("empty.avi"), "Error while opening input file '" + Clip("empty.avi") + "'"},
        {Clip("truncated.mp4"), "Error while opening input file '" + Clip("truncated.mp4") + "'"},
        {Clip("no-such-file.avi"),
         "Error while opening input file '" + Clip("no-such-file.avi") + "': No such file or directory"},
        {clips_->Dir(), "Error while opening input file"},
        {noQuotes, "Error while opening input file '" + noQuotes + "': the AviSynth script names no source file"},
        {missingSource, "Error while opening input file '" + Clip("gone.avi") + "': No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string mpg = out_.Write("0.mpg", "left from an earlier run");
        ExpectOneFailure(Convert(c.input, mpg, kPal43), mpg, c.expectedStart);
        const std::string jpg = out_.Write("0.jpg", "left from an earlier run");
        ExpectOneFailure(Thumbnail(c.input, jpg), jpg, c.expectedStart);
    }
}

TEST_F(TranscoderAdapter, ReportsAnUnwritableOutput)
{
    const std::string out = Out("no-such-folder/0.mpg");
    const Result r = Convert(Clip("full.mp4"), out, kPal43);
    ExpectOneFailure(r, out, "Error while writing output file '" + out + "': No such file or directory");
    EXPECT_EQ(r.output.find(".tl-"), std::string::npos) << "the temporary name is not shown";
}

// A stand-in for ffmpeg in front of PATH (the real ffprobe still probes).
void WriteFakeFfmpeg(const tl::test::TempFolder& folder, const std::string& body)
{
    // The field-order detection run (idet) is answered at once with no
    // summary, so the source counts as progressive: a stand-in written to
    // hang or fail the conversion would otherwise hang or fail that run first.
    const std::string path =
        folder.Write("bin/ffmpeg", "#!/bin/sh\ncase \" $* \" in *\" idet \"*) exit 0;; esac\n" + body);
    fs::permissions(path, fs::perms::owner_all);
}

TEST_F(TranscoderAdapter, PassesSurvivedDecodingTroubleOnAsNotes)
{
    // ffmpeg at -loglevel error reports glitches it survives; right after the
    // stream mapping they must not look like a failure to the program.
    WriteFakeFfmpeg(out_, "echo 'Error while decoding stream #0:0: Invalid data found when processing input' >&2\n"
                          "echo '[mpeg4 @ 0x5588] ac-tex damaged at 3 7' >&2\n"
                          // every output (the adapter's temporary names)
                          "for a; do case \"$a\" in file:*/.tl-*) printf 'data' > \"${a#file:}\";; esac; done\n"
                          "printf 'frame=5\\ntotal_size=4\\nout_time_us=200000\\nprogress=end\\n'\n");
    const std::string out = Out("0.mpg");
    const Result r = Convert(Clip("full.mp4"), out, kPal43, {{}, out_.Dir() + "bin", true});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(ErrorLines(r.lines).empty()) << r.output;
    EXPECT_TRUE(fs::exists(out));
}

TEST_F(TranscoderAdapter, TurnsAFailedOrSilentFfmpegIntoOneErrorLine)
{
    struct Case {
        const char* name;
        std::string script;
        std::string expectedStart;
    };
    const std::vector<Case> cases{
        {"fails after the mapping", "echo '[ac3 @ 0x1] something broke' >&2\necho 'Conversion failed!' >&2\nexit 1\n",
         "Error: Conversion failed!"},
        {"fails without a word", "exit 3\n", "Error: ffmpeg failed with exit code 3"},
        {"succeeds but writes nothing", "exit 0\n", "Error: nothing was written to"},
        {"dies of a signal", "kill -SEGV $$\n", "Error: ffmpeg was ended by signal 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFakeFfmpeg(out_, c.script);
        const std::string out = Out("0.mpg");
        ExpectOneFailure(Convert(Clip("full.mp4"), out, kPal43, {{}, out_.Dir() + "bin", true}), out, c.expectedStart);
        EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"bin"}) << "no temporary file left";
    }
}

// ---- command line ------------------------------------------------------------------

TEST_F(TranscoderAdapter, RefusesBadCommandLinesWithoutRunningAnything)
{
    // Fake tools that leave a mark if anything is run at all.
    const std::string mark = Out("ran");
    for (const char* tool : {"bin/ffmpeg", "bin/ffprobe"}) {
        const std::string path = out_.Write(tool, "#!/bin/sh\ntouch '" + mark + "'\nexit 1\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    const std::string in = Clip("full.mp4");
    const std::string out = Out("0.mpg");
    const std::vector<std::vector<std::string>> cases{
        {"-i", in, "-target", "pal-dvd", "-b", "6400k", out},                                 // no access code
        {"-p", "4061776", "-i", in, "-target", "pal-dvd", "-b", "6400k", out},                // wrong access code
        {"-p", "", "-i", in, out},                                                            // empty access code
        {"-p", kCode, "-i", in, "-target", "pal-dvd", "-vcodec", "copy", "-b", "6400k", out}, // unknown option
        {"-p", kCode, "-i", in, "-target", "secam-dvd", out},                                 // unknown target
        {"-p", kCode, "-i", in, "-aspect", "2.35", out},                                      // unknown aspect
        {"-p", kCode, "-i", in, "-b", "lots", out},                                           // bad bit rate
        {"-p", kCode, "-i", in, "-f", "mp4", out},                                            // other output format
        {"-p", kCode, "-i", in, "-f", "image2", "-s", "150by114", out},                       // bad size
        {"-p", kCode, "-i", in, "-target", "pal-dvd", "-f", "image2", out},                   // mixed forms
        {"-p", kCode, "-i", in, "-target", "pal-dvd", "-b", "6400k"},                         // no output
        {"-p", kCode, "-target", "pal-dvd", out},                                             // no input
        {"-p", kCode, "-i", in, "extra", out},                                                // stray argument
        {"-p", kCode, "-i", in, "-b"},                                                        // option without value
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> argv{kAdapter};
        argv.insert(argv.end(), args.begin(), args.end());
        const Result r = RunProgram(argv, {{}, out_.Dir() + "bin", true});
        EXPECT_NE(r.exitCode, 0);
        ASSERT_EQ(r.lines.size(), 1u) << r.output;
        EXPECT_EQ(r.lines.front().rfind("Error", 0), 0u) << r.output;
        EXPECT_EQ(ErrorLines(r.lines).size(), 1u);
        EXPECT_FALSE(fs::exists(mark)) << "nothing may run";
        EXPECT_FALSE(fs::exists(out));
    }
    const Result noCode = RunProgram({kAdapter, "-p", "1234", "-i", in, out}, {{}, out_.Dir() + "bin", true});
    EXPECT_EQ(noCode.output, "Error: invalid access code\n");
}

TEST_F(TranscoderAdapter, TakesHostilePathsLiterally)
{
    // Shell syntax, quotes, non-ASCII letters and leading dashes in both paths;
    // any shell involved would run the `touch` commands.
    const std::vector<std::string> names{
        "my clip (1).mp4",    "it's \"quoted\".mp4", "$(touch pwned1) & `touch pwned2`; touch pwned3 | x.mp4",
        "Ärger été 東京.mp4", "-rf --help.mp4",      "%d file:x.mp4",
    };
    const fs::path folder = out_.Path() / "work $HOME;&";
    fs::create_directories(folder);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::copy_file(Clip("full.mp4"), folder / name, fs::copy_options::overwrite_existing);
        const std::string base = name.substr(0, name.size() - 4);
        // Relative paths from inside the folder: the leading dash reaches the adapter as is.
        const ChildOptions inFolder{folder.string(), {}, true};
        const Result conversion = Convert(name, base + ".mpg", kPal43, inFolder);
        ExpectCleanReport(conversion, name, 2000);
        EXPECT_EQ(StreamOf(Streams((folder / (base + ".mpg")).string()), "video").value_or(Fields{})["codec_name"],
                  "mpeg2video");
        const Result thumbnail = Thumbnail(name, base + ".jpg", inFolder);
        ExpectCleanReport(thumbnail, name, 2000);
        // Read back under a plain name: ffprobe itself would take "%d" in an image name for a pattern.
        fs::copy_file(folder / (base + ".jpg"), out_.Path() / "check.jpg", fs::copy_options::overwrite_existing);
        EXPECT_EQ(StreamOf(Streams(Out("check.jpg")), "video").value_or(Fields{})["width"], "150");
        // And by full path.
        const Result full = Convert((folder / name).string(), (folder / (base + "-full.mpg")).string(), kPal43);
        ExpectCleanReport(full, (folder / name).string(), 2000);
    }
    fs::remove(Out("check.jpg"));
    for (const fs::path& place : {out_.Path(), folder, fs::current_path()})
        for (const char* mark : {"pwned1", "pwned2", "pwned3"})
            EXPECT_FALSE(fs::exists(place / mark)) << place / mark;
    // The -full conversions had no thumbnail line after them: their thumbnails still wait.
    for (const std::string& name : names) {
        const std::string waiting = ".tl-thumb-" + name.substr(0, name.size() - 4) + "-full";
        EXPECT_TRUE(fs::remove(folder / (waiting + ".jpg"))) << waiting;
        EXPECT_TRUE(fs::remove(folder / (waiting + ".txt"))) << waiting;
    }
    EXPECT_EQ(FolderEntries(folder).size(), names.size() * 6)
        << "source, .mpg, .jpg and -full.mpg each, and the two conversions' track lists; nothing else";
}

TEST_F(TranscoderAdapter, NamesCannotChangeHowTheReportIsRead)
{
    // Each name carries a phrase the parser acts on wherever it stands in a line.
    const std::vector<std::string> names{
        "Could not open.mp4",
        "I/O error occured.mp4", // in the path: a folder "I" and a file "O error occured.mp4"
        "No audio or video streams available.mp4",
        "a time=-2147483.0 b.mp4",
        "x size= 1kB time=99999.0 y.mp4",
        "Stream #0.0 -> #0.0.mp4",
        "quote':colon.mp4",
    };
    const fs::path folder = out_.Path() / "Could not open time=-2147483.0 Stream ->";
    fs::create_directories(folder);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        fs::create_directories((folder / name).parent_path());
        fs::copy_file(Clip("full.mp4"), folder / name, fs::copy_options::overwrite_existing);
        const std::string out = (folder / (name + ".mpg")).string();
        const Result r = Convert((folder / name).string(), out, kPal43);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(ErrorLines(r.lines).empty()) << r.output;
        const ReportValues v = ReadReport(r.lines);
        ASSERT_TRUE(v.durationMs) << r.output;
        EXPECT_NEAR(*v.durationMs, 2000, 100);
        // Every position the parser takes is a real one.
        for (const std::string& line : r.lines) {
            if (const auto ms = tl::PositionMsFromLine(line)) {
                EXPECT_TRUE(*ms >= 0 && *ms <= 2100) << line;
            }
        }
        EXPECT_GT(v.progressLines, 0) << r.output;
        // The input line still names the whole file (the dialog shows its name part).
        ASSERT_TRUE(v.inputName) << r.output;
        EXPECT_NE(v.inputName->find(".mp4"), std::string::npos) << *v.inputName;
        EXPECT_TRUE(fs::exists(out));
    }
}

TEST_F(TranscoderAdapter, RefusesToOverwriteItsInput)
{
    const std::string copy = out_.Dir() + "source.mp4";
    fs::copy_file(Clip("full.mp4"), copy);
    const Result r = Convert(copy, copy, kPal43);
    EXPECT_NE(r.exitCode, 0);
    ASSERT_EQ(ErrorLines(r.lines).size(), 1u) << r.output;
    EXPECT_EQ(fs::file_size(copy), fs::file_size(Clip("full.mp4"))) << "the source is untouched";
}

// ---- ending the adapter ------------------------------------------------------------

TEST_F(TranscoderAdapter, TakesItsEncoderAlongWhenEnded)
{
    // A stand-in encoder that starts writing and then hangs.
    WriteFakeFfmpeg(out_, "for last; do :; done\n"
                          "printf 'partial' > \"${last#file:}\"\n"
                          "printf 'frame=1\\ntotal_size=7\\nout_time_us=40000\\nprogress=continue\\n'\n"
                          "exec sleep 120\n");
    for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string out = Out("0.mpg");
        Program adapter({kAdapter, "-p", kCode, "-i", Clip("full.mp4"), "-target", "pal-dvd", "-b", "6400k", out},
                        {{}, out_.Dir() + "bin", true});
        ASSERT_TRUE(adapter.ReadUntil(" time=")) << adapter.Output();
        const std::vector<pid_t> encoder = ChildrenOf(adapter.Pid());
        ASSERT_EQ(encoder.size(), 1u);
        kill(adapter.Pid(), sig);
        const int exitCode = adapter.Wait();
        EXPECT_NE(exitCode, 0);
        EXPECT_TRUE(EndsSoon(encoder.front())) << "the encoder outlived the adapter";
        if (ProcessAlive(encoder.front()))
            kill(encoder.front(), SIGKILL);
        EXPECT_FALSE(fs::exists(out)) << "no output under the real name";
        if (sig != SIGKILL) {
            EXPECT_EQ(ErrorLines(Lines(adapter.Output())).size(), 1u) << adapter.Output();
            EXPECT_EQ(FolderEntries(out_.Path()), std::vector<std::string>{"bin"}) << "partial file removed";
        }
        for (const auto& e : fs::directory_iterator(out_.Path()))
            if (e.path().filename() != "bin")
                fs::remove(e.path());
    }
}

} // namespace

namespace {

TEST_F(TranscoderAdapter, RemovesTemporariesOfKilledAdaptersOnly)
{
    // A pid that has surely ended: a child that exited and was reaped.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string orphan = out_.Write(".tl-" + std::to_string(gone) + "-0.mpg", "partial");
    const std::string alive = out_.Write(".tl-" + std::to_string(getpid()) + "-1.mpg", "still being written");
    const std::string unrelated = out_.Write(".tl-notes.txt", "not ours");

    const Result r = Thumbnail(Clip("full.mp4"), Out("0.jpg"));
    EXPECT_EQ(r.exitCode, 0) << r.output;

    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(unrelated));
}

} // namespace
