// Camcorder footage and films with several tracks, from the transcoder
// adapter to the authored disc: generated interlaced and progressive sources
// with a bar that moves with every field, a source with two sound tracks and
// two subtitle streams, and a disc of a stereo title, a 5.1 title and that
// source, its IFO files read back with libdvdread and walked as a player does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include "authoring/DiscWalker.h"
#include "authoring/DvdXmlWriter.h"
#include "platform/WholeFile.h"
#include "project/TitleStreams.h"
#include "support/ChildProgram.h"
#include "support/TempFolder.h"

using tl::test::Finished;
using tl::test::RunChild;
using tl::test::TempFolder;
namespace fs = std::filesystem;

namespace {

const std::string kAdapter = std::string(TESSALINE_DIST_DIR) + "/transcoder.dll";
const std::string kCli = std::string(TESSALINE_DIST_DIR) + "/tessaline-cli";

Finished Ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    return RunChild(args);
}

Finished Convert(const std::string& in, const std::string& out, const std::vector<std::string>& settings,
                 const std::vector<std::string>& env = {})
{
    std::vector<std::string> args{kAdapter, "-p", "4061775", "-i", in};
    args.insert(args.end(), settings.begin(), settings.end());
    args.push_back(out);
    return RunChild(args, {.env = env});
}

// ---- fields ----------------------------------------------------------------

// A white bar on black that moves 8 pixels (at 720 wide) with every field of
// an interlaced source, or with every frame of a progressive one.
struct FieldSource {
    const char* name;
    const char* file;
    std::string size;
    std::string pictureRate;  // pictures a second before interlacing
    const char* sampleAspect; // the pixel shape of a 4:3 (or square-pixel HD) picture
    const char* interlace;    // "tff", "bff" or "" (progressive)
    std::vector<std::string> codec;
    std::vector<std::string> settings; // the batch file's options
    // What the disc's pictures must be.
    bool interlaced;
    bool topFirst;
    bool moveEveryField;
};

std::string MakeFieldSource(const FieldSource& s, const std::string& dir)
{
    const int width = std::stoi(s.size.substr(0, s.size.find('x')));
    const int height = std::stoi(s.size.substr(s.size.find('x') + 1));
    const int step = 8 * width / 720;
    const std::string bar = std::to_string(2 * step) + "x" + std::to_string(height);
    std::string graph = "color=black:s=" + s.size + ":r=" + s.pictureRate + ":d=3[bg];color=white:s=" + bar +
                        ":r=" + s.pictureRate + ":d=3[bar];[bg][bar]overlay=x='mod(n*" + std::to_string(step) + "\\," +
                        std::to_string(width - 4 * step) + ")':y=0,setsar=" + s.sampleAspect;
    if (*s.interlace)
        graph += std::string(",interlace=scan=") + s.interlace + ":lowpass=0,setfield=" + s.interlace;
    std::string path = dir + s.file;
    std::vector<std::string> args{"-f", "lavfi", "-i", graph, "-f", "lavfi", "-i", "sine=d=3"};
    args.insert(args.end(), s.codec.begin(), s.codec.end());
    args.push_back(path);
    const Finished made = Ffmpeg(args);
    EXPECT_EQ(made.exitCode, 0) << s.name << ": " << made.err;
    return path;
}

struct FieldReport {
    int frames = 0;
    int interlacedFrames = 0;
    int topFirstFrames = 0;
    int idetTop = 0, idetBottom = 0, idetProgressive = 0;
    std::vector<int> barPositions; // per field, in the order they are shown
    int combedRows = 0;            // rows of a whole frame whose bar is not where the next row's is
};

// The bar's left edge in a row of gray pixels, or -1.
int BarIn(const std::string& row)
{
    for (std::size_t x = 0; x < row.size(); ++x)
        if (static_cast<unsigned char>(row[x]) > 160)
            return static_cast<int>(x);
    return -1;
}

FieldReport ReadFields(const std::string& mpg, bool interlacedOrder, bool topFirst, const std::string& dir)
{
    FieldReport r;
    const Finished flags = RunChild({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "frame=interlaced_frame,top_field_first", "-of", "csv=p=0", mpg});
    for (std::size_t pos = 0; pos < flags.out.size();) {
        const std::size_t end = flags.out.find('\n', pos);
        const std::string line = flags.out.substr(pos, end - pos);
        pos = end == std::string::npos ? flags.out.size() : end + 1;
        if (line.size() < 3)
            continue;
        ++r.frames;
        r.interlacedFrames += line[0] == '1';
        r.topFirstFrames += line[2] == '1';
    }
    const Finished idet =
        RunChild({"ffmpeg", "-nostdin", "-hide_banner", "-i", mpg, "-vf", "idet", "-an", "-sn", "-f", "null", "-"},
                 {.errorsWithOutput = true});
    const std::size_t multi = idet.out.find("Multi frame detection:");
    if (multi != std::string::npos)
        std::sscanf(idet.out.c_str() + multi, "Multi frame detection: TFF: %d BFF: %d Progressive: %d", &r.idetTop,
                    &r.idetBottom, &r.idetProgressive);

    // Each field on its own, in the order shown: two rows of the middle of each.
    const fs::path raw = fs::path(dir) / (fs::path(mpg).stem().string() + ".fields");
    std::string order = interlacedOrder ? (topFirst ? "setfield=tff," : "setfield=bff,") : "setfield=tff,";
    RunChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", mpg, "-vf",
              order + "separatefields,crop=720:2:0:120,format=gray", "-f", "rawvideo", "-"},
             {.outputFile = raw});
    const std::string fields = TempFolder::Read(raw);
    for (std::size_t at = 0; at + 1440 <= fields.size(); at += 1440)
        r.barPositions.push_back(BarIn(fields.substr(at, 720)));

    // A whole frame from the middle: where its rows show the bar.
    const fs::path frame = fs::path(dir) / (fs::path(mpg).stem().string() + ".frame");
    RunChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", mpg, "-vf", "select='eq(n\\,30)',format=gray",
              "-frames:v", "1", "-f", "rawvideo", "-"},
             {.outputFile = frame});
    const std::string picture = TempFolder::Read(frame);
    for (std::size_t y = 100; y + 1 < 400 && (y + 2) * 720 <= picture.size(); ++y)
        r.combedRows += BarIn(picture.substr(y * 720, 720)) != BarIn(picture.substr((y + 1) * 720, 720));
    return r;
}

// How many steps from one field to the next move the bar forward.
int ForwardSteps(const std::vector<int>& positions, int& steps)
{
    int forward = 0;
    steps = 0;
    // The first and last fields may repeat where the pictures start and end.
    for (std::size_t i = 6; i + 6 < positions.size(); ++i) {
        if (positions[i] < 0 || positions[i + 1] < 0 || positions[i + 1] < positions[i] - 200)
            continue; // the bar wrapped round
        ++steps;
        forward += positions[i + 1] > positions[i];
    }
    return forward;
}

} // namespace

TEST(FieldsOnTheDisc, EverySourceKeepsItsMotionAndFieldOrder)
{
    const TempFolder dir("tl-fields");
    const std::vector<FieldSource> cases = {
        {"576i top field first, MPEG-2",
         "i576.mpg",
         "720x576",
         "50",
         "16/15",
         "tff",
         {"-c:v", "mpeg2video", "-b:v", "8000k", "-flags", "+ilme+ildct", "-top", "1", "-c:a", "mp2"},
         {"-target", "pal-dvd", "-b", "6000k", "-aspect", "4:3"},
         true,
         true,
         true},
        {"480i bottom field first, MPEG-2",
         "i480.mpg",
         "720x480",
         "60000/1001",
         "8/9",
         "bff",
         {"-c:v", "mpeg2video", "-b:v", "8000k", "-flags", "+ilme+ildct", "-top", "0", "-c:a", "mp2"},
         {"-target", "ntsc-dvd", "-b", "6000k", "-aspect", "4:3"},
         true,
         false,
         true},
        {"1080i50 H.264",
         "i1080.ts",
         "1920x1080",
         "50",
         "1",
         "tff",
         {"-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ilme+ildct", "-x264-params", "interlaced=1:tff=1",
          "-c:a", "aac"},
         {"-target", "pal-dvd", "-b", "6000k", "-aspect", "16:9"},
         true,
         true,
         true},
        {"50p progressive H.264",
         "p50.mp4",
         "1280x720",
         "50",
         "1",
         "",
         {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
         {"-target", "pal-dvd", "-b", "6000k", "-aspect", "16:9"},
         true,
         true,
         true},
        {"59.94p progressive H.264 into NTSC",
         "p60.mp4",
         "1280x720",
         "60000/1001",
         "1",
         "",
         {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
         {"-target", "ntsc-dvd", "-b", "6000k", "-aspect", "16:9"},
         true,
         true,
         true},
        {"25p progressive",
         "p25.mp4",
         "720x576",
         "25",
         "16/15",
         "",
         {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"},
         {"-target", "pal-dvd", "-b", "6000k", "-aspect", "4:3"},
         false,
         false,
         false},
    };
    std::cout << "source | frames | interlaced flag | top field first flag | idet TFF/BFF/progressive | "
                 "fields moving forward | combed rows\n";
    for (const FieldSource& c : cases) {
        const std::string source = MakeFieldSource(c, dir.Dir());
        const std::string out = dir.Dir() + c.file + ".dvd.mpg";
        const Finished converted = Convert(source, out, c.settings);
        ASSERT_EQ(converted.exitCode, 0) << c.name << ": " << converted.out << converted.err;
        const FieldReport r = ReadFields(out, c.interlaced, c.topFirst, dir.Dir());
        int steps = 0;
        const int forward = ForwardSteps(r.barPositions, steps);
        std::cout << c.name << " | " << r.frames << " | " << r.interlacedFrames << " | " << r.topFirstFrames << " | "
                  << r.idetTop << "/" << r.idetBottom << "/" << r.idetProgressive << " | " << forward << " of " << steps
                  << " | " << r.combedRows << "\n";
        ASSERT_GT(r.frames, 50) << c.name;
        ASSERT_GT(steps, 60) << c.name;
        if (c.interlaced) {
            // Flagged interlaced, in the right order, and so they are.
            EXPECT_EQ(r.interlacedFrames, r.frames) << c.name;
            EXPECT_EQ(r.topFirstFrames, c.topFirst ? r.frames : 0) << c.name;
            const int right = c.topFirst ? r.idetTop : r.idetBottom;
            EXPECT_GT(right, r.frames * 8 / 10) << c.name;
            EXPECT_GT(right, 10 * (r.idetProgressive + (c.topFirst ? r.idetBottom : r.idetTop))) << c.name;
            // 50 (59.94) pictures a second: the bar moves on with every field.
            EXPECT_GE(forward, steps * 9 / 10) << c.name;
            // A frame of moving fields is combed: both fields are in it.
            EXPECT_GT(r.combedRows, 100) << c.name;
        } else {
            EXPECT_EQ(r.interlacedFrames, 0) << c.name;
            EXPECT_GT(r.idetProgressive, r.frames * 8 / 10) << c.name;
            // 25 pictures a second: the two fields of a frame show the same moment.
            EXPECT_LE(forward, steps * 6 / 10) << c.name;
            EXPECT_GE(forward, steps * 4 / 10) << c.name;
            EXPECT_EQ(r.combedRows, 0) << c.name;
        }
        // Each field on its own is clean: one bar, found in (almost) every field.
        const auto missing = std::count(r.barPositions.begin(), r.barPositions.end(), -1);
        EXPECT_LT(missing, 3) << c.name;
    }
}

// ---- tracks ----------------------------------------------------------------

namespace {

// A film: two sound tracks (English stereo, German 5.1), a SubRip subtitle
// stream (English) and a bitmap one (German), made with spumux.
std::string MakeFilm(const std::string& dir)
{
    const std::string base = dir + "base.mpg";
    EXPECT_EQ(Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=720x576:r=25:d=6", "-f", "lavfi", "-i", "sine=d=6", "-target",
                      "pal-dvd", "-b:v", "2000k", "-ac", "2", base})
                  .exitCode,
              0);
    const std::string srt = dir + "film.srt";
    tl::WriteWholeFile(srt, "1\r\n00:00:01,000 --> 00:00:03,000\r\n<i>Hello</i> there\r\n\r\n2\r\n"
                            "00:00:04,000 --> 00:00:05,000\r\nSecond line\r\n");
    const std::string xml = dir + "bitmap.xml";
    tl::WriteWholeFile(xml, "<subpictures format=\"PAL\"><stream><textsub filename=\"" + srt +
                                "\" characterset=\"UTF-8\" fontsize=\"28.0\" font=\"DejaVuSans.ttf\" "
                                "movie-width=\"720\" movie-height=\"574\"/></stream></subpictures>");
    const std::string withBitmap = dir + "bitmap.mpg";
    EXPECT_EQ(RunChild({"spumux", "-s", "0", xml}, {.input = base, .outputFile = withBitmap}).exitCode, 0);
    std::string film = dir + "film.mkv";
    const Finished made = Ffmpeg({"-i",
                                  withBitmap,
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=f=880:d=6",
                                  "-i",
                                  srt,
                                  "-map",
                                  "0:v",
                                  "-map",
                                  "0:a",
                                  "-map",
                                  "1:a",
                                  "-map",
                                  "2:s",
                                  "-map",
                                  "0:s",
                                  "-c:v",
                                  "copy",
                                  "-c:a:0",
                                  "ac3",
                                  "-c:a:1",
                                  "aac",
                                  "-ac:a:1",
                                  "6",
                                  "-c:s:0",
                                  "srt",
                                  "-c:s:1",
                                  "copy",
                                  "-metadata:s:a:0",
                                  "language=eng",
                                  "-metadata:s:a:1",
                                  "language=ger",
                                  "-metadata:s:s:0",
                                  "language=eng",
                                  "-metadata:s:s:1",
                                  "language=deu",
                                  film});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return film;
}

struct StreamIds {
    std::vector<std::string> audio;
    std::vector<std::string> subtitles;
};

StreamIds IdsOf(const std::string& mpg)
{
    const Finished probe =
        RunChild({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,id", "-of", "csv=p=0", mpg});
    StreamIds ids;
    for (std::size_t pos = 0; pos < probe.out.size();) {
        const std::size_t end = probe.out.find('\n', pos);
        const std::string line = probe.out.substr(pos, end - pos);
        pos = end == std::string::npos ? probe.out.size() : end + 1;
        if (line.rfind("audio,", 0) == 0)
            ids.audio.push_back(line.substr(6));
        else if (line.rfind("subtitle,", 0) == 0)
            ids.subtitles.push_back(line.substr(9));
    }
    std::sort(ids.audio.begin(), ids.audio.end());
    std::sort(ids.subtitles.begin(), ids.subtitles.end());
    return ids;
}

// Where subpicture stream `stream` (its stream id less 0x20) of a title draws while the first cue of
// the film is on (at 2 s): its lowest row and its width, in pixels of the
// stored frame; -1 when it draws nothing.
struct Drawn {
    int bottom = -1;
    int width = -1;
};

Drawn DrawnSubtitle(const std::string& mpg, int stream, const std::string& dir)
{
    const fs::path raw = fs::path(dir) / (fs::path(mpg).stem().string() + ".s" + std::to_string(stream));
    RunChild({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", mpg, "-filter_complex",
              "[0:v]drawbox=c=black:t=fill[bg];[bg][0:i:" + std::to_string(0x20 + stream) +
                  "]overlay,select='eq(n\\,50)',format=gray",
              "-frames:v", "1", "-f", "rawvideo", "-"},
             {.outputFile = raw});
    const std::string picture = TempFolder::Read(raw);
    Drawn d;
    int left = 720;
    int right = -1;
    for (std::size_t y = 0; (y + 1) * 720 <= picture.size(); ++y)
        for (int x = 0; x < 720; ++x)
            if (static_cast<unsigned char>(picture[y * 720 + static_cast<std::size_t>(x)]) > 160) {
                d.bottom = static_cast<int>(y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (right >= left)
        d.width = right - left + 1;
    return d;
}

} // namespace

TEST(TracksOnTheTitle, EverySoundTrackAndSubtitleStreamWithItsLanguage)
{
    const TempFolder dir("tl-tracks");
    const std::string film = MakeFilm(dir.Dir());
    const std::vector<std::string> pal{"-target", "pal-dvd", "-b", "4000k", "-aspect", "4:3"};

    const std::string out = dir.Dir() + "0.mpg";
    const Finished converted = Convert(film, out, pal);
    ASSERT_EQ(converted.exitCode, 0) << converted.out << converted.err;
    const StreamIds ids = IdsOf(out);
    EXPECT_EQ(ids.audio, (std::vector<std::string>{"0x80", "0x81"}));
    EXPECT_EQ(ids.subtitles, (std::vector<std::string>{"0x20", "0x21"}));
    const tl::TitleStreams tracks = tl::ReadTrackList(tl::TrackListPath(dir.Dir(), 0));
    ASSERT_TRUE(tracks.known);
    ASSERT_EQ(tracks.audio.size(), 2u);
    EXPECT_EQ(tracks.audio[0], (tl::AudioTrack{"ac3", 2, "eng"}));
    EXPECT_EQ(tracks.audio[1], (tl::AudioTrack{"ac3", 6, "ger"}));
    // The bitmap stream as it is, then the drawn one.
    ASSERT_EQ(tracks.subpictures.size(), 2u);
    EXPECT_EQ(tracks.subpictures[0].language, "deu");
    EXPECT_EQ(tracks.subpictures[1].language, "eng");
    EXPECT_EQ(tracks.scan, "progressive");
    // The drawn stream shows its cues: a subpicture while the first one is on.
    const Finished packets = RunChild({"ffprobe", "-v", "error", "-select_streams", "s:1", "-show_entries",
                                       "packet=pts_time", "-of", "csv=p=0", out});
    EXPECT_GE(std::count(packets.out.begin(), packets.out.end(), '\n'), 2) << packets.out;

    // Asked for the first track only: today's title.
    const std::string first = dir.Dir() + "1.mpg";
    ASSERT_EQ(Convert(film, first, pal, {std::string(tl::kFirstAudioOnlyVariable) + "=1"}).exitCode, 0);
    const StreamIds one = IdsOf(first);
    EXPECT_EQ(one.audio, (std::vector<std::string>{"0x80"}));
    EXPECT_TRUE(one.subtitles.empty());
    const tl::TitleStreams oneList = tl::ReadTrackList(tl::TrackListPath(dir.Dir(), 1));
    EXPECT_EQ(oneList.audio.size(), 1u);

    // A 16:9 title: the drawn stream is drawn narrowed for a 16:9 screen, and
    // once more (as stream 2) for a 4:3 screen that letterboxes the title:
    // at full width, above the bar below the picture (rows 504 to 575).
    const std::string wide = dir.Dir() + "2.mpg";
    ASSERT_EQ(Convert(film, wide, {"-target", "pal-dvd", "-b", "4000k", "-aspect", "16:9"}).exitCode, 0);
    EXPECT_EQ(IdsOf(wide).subtitles, (std::vector<std::string>{"0x20", "0x21", "0x22"}));
    const tl::TitleStreams wideList = tl::ReadTrackList(tl::TrackListPath(dir.Dir(), 2));
    ASSERT_EQ(wideList.subpictures.size(), 2u);
    EXPECT_EQ(wideList.subpictures[0], (tl::SubpictureTrack{"deu", -1})); // the bitmap one as it is
    EXPECT_EQ(wideList.subpictures[1], (tl::SubpictureTrack{"eng", 2}));
    const Drawn fourThree = DrawnSubtitle(out, 1, dir.Dir());
    const Drawn widescreen = DrawnSubtitle(wide, 1, dir.Dir());
    const Drawn letterbox = DrawnSubtitle(wide, 2, dir.Dir());
    std::cout << "drawn subtitle (lowest row, width): 4:3 " << fourThree.bottom << ", " << fourThree.width << "; 16:9 "
              << widescreen.bottom << ", " << widescreen.width << "; letterbox " << letterbox.bottom << ", "
              << letterbox.width << "\n";
    ASSERT_GT(fourThree.width, 0);
    EXPECT_EQ(widescreen.bottom, fourThree.bottom);
    const double width = fourThree.width;
    EXPECT_NEAR(widescreen.width, width * 0.75, width * 0.1);
    EXPECT_NEAR(letterbox.width, width, width * 0.05);
    EXPECT_GT(fourThree.bottom, 504);
    EXPECT_LT(letterbox.bottom, 504);
    EXPECT_GT(letterbox.bottom, 420);

    // On a disc: a player on a 16:9 screen (and pan and scan) shows stream 1,
    // one that letterboxes shows stream 2.
    const fs::path disc = dir.Path() / "wide";
    fs::create_directories(disc);
    fs::copy_file(wide, disc / "0.mpg");
    tl::SaveToolTextFile(
        (disc / "dvd.xml").string(),
        tl::NoMenuDvdXmlLines(disc.string() + "/", std::string(TESSALINE_DIST_DIR) + "/resources/", {wideList}, 0));
    ASSERT_EQ(RunChild({"dvdauthor", "-o", (disc / "DVD").string(), "-x", (disc / "dvd.xml").string()}).exitCode, 0);
    dvd_logger_cb quiet{};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, (disc / "DVD").c_str());
    ASSERT_NE(dvd, nullptr);
    ifo_handle_t* set = ifoOpen(dvd, 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->vtsi_mat->nr_of_vts_subp_streams, 2);
    const pgc_t* pgc = set->vts_pgcit->pgci_srp[0].pgc;
    // Available; the stream for a 16:9 screen, for letterbox, for pan and scan.
    EXPECT_EQ(pgc->subp_control[0], 0x80000000u);
    EXPECT_EQ(pgc->subp_control[1], 0x80010201u);
    ifoClose(set);
    DVDClose(dvd);
}

TEST(TracksOnTheDisc, EveryTitleSetDeclaresWhatItsTitlesCarry)
{
    const TempFolder dir("tl-tracks-disc");
    const std::string film = MakeFilm(dir.Dir());
    const std::string stereo = dir.Dir() + "stereo.mp4";
    const std::string stereo2 = dir.Dir() + "stereo2.mp4";
    const std::string surround = dir.Dir() + "surround.mkv";
    for (const std::string& file : {stereo, stereo2})
        ASSERT_EQ(Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=3", "-f", "lavfi", "-i", "sine=d=3", "-ac",
                          "2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", file})
                      .exitCode,
                  0);
    ASSERT_EQ(Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=3", "-f", "lavfi", "-i", "sine=d=3", "-ac", "6",
                      "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", surround})
                  .exitCode,
              0);
    for (const bool menus : {false, true}) {
        const fs::path work = dir.Path() / (menus ? "menus" : "plain");
        std::vector<std::string> args{kCli, "--workdir", work.string(), stereo, stereo2, surround, film};
        if (menus)
            args.insert(args.begin() + 1, {"--template", "1"});
        else
            args.insert(args.begin() + 1, "--no-menus");
        const Finished r = RunChild(args);
        // A finding of the run's own disc check (the menu key's pages among
        // them) would have stopped it.
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        const fs::path disc = work / "DVD_DISC1";

        dvd_logger_cb quiet{};
        dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, disc.c_str());
        ASSERT_NE(dvd, nullptr);
        ifo_handle_t* vmg = ifoOpen(dvd, 0);
        ASSERT_NE(vmg, nullptr);
        EXPECT_EQ(vmg->tt_srpt->nr_of_srpts, 4);
        EXPECT_EQ(vmg->vmgi_mat->vmg_nr_of_title_sets, 3);
        struct Expected {
            int audioStreams;
            std::vector<int> channels;
            std::vector<std::string> languages;
            std::vector<std::string> subpictureLanguages;
        };
        const std::vector<Expected> sets = {
            {1, {2}, {""}, {}}, {1, {6}, {""}, {}}, {2, {2, 6}, {"en", "de"}, {"de", "en"}}};
        for (int vts = 1; vts <= 3; ++vts) {
            const Expected& e = sets[static_cast<std::size_t>(vts - 1)];
            ifo_handle_t* set = ifoOpen(dvd, vts);
            ASSERT_NE(set, nullptr) << vts;
            const vtsi_mat_t& mat = *set->vtsi_mat;
            EXPECT_EQ(mat.nr_of_vts_audio_streams, e.audioStreams) << "title set " << vts;
            for (int a = 0; a < std::min<int>(mat.nr_of_vts_audio_streams, e.audioStreams); ++a) {
                const audio_attr_t& attr = mat.vts_audio_attr[a];
                EXPECT_EQ(attr.audio_format, 0) << "AC-3, title set " << vts; // 0 = AC-3
                EXPECT_EQ(attr.channels + 1, e.channels[static_cast<std::size_t>(a)]) << "title set " << vts;
                std::string lang;
                if (attr.lang_type == 1)
                    lang = {static_cast<char>(attr.lang_code >> 8), static_cast<char>(attr.lang_code & 0xff)};
                EXPECT_EQ(lang, e.languages[static_cast<std::size_t>(a)]) << "title set " << vts;
            }
            EXPECT_EQ(mat.nr_of_vts_subp_streams, e.subpictureLanguages.size()) << "title set " << vts;
            for (int s = 0; s < std::min<int>(mat.nr_of_vts_subp_streams, 32); ++s) {
                const subp_attr_t& attr = mat.vts_subp_attr[s];
                const std::string lang{static_cast<char>(attr.lang_code >> 8),
                                       static_cast<char>(attr.lang_code & 0xff)};
                if (static_cast<std::size_t>(s) < e.subpictureLanguages.size()) {
                    EXPECT_EQ(lang, e.subpictureLanguages[static_cast<std::size_t>(s)]) << "title set " << vts;
                }
            }
            ifoClose(set);
        }
        ifoClose(vmg);
        DVDClose(dvd);

        // The player's walk: the same play order and menus as a disc of one title set.
        tl::WalkerProcess reader;
        reader.program = std::string(TESSALINE_DIST_DIR) + "/tlwalk";
        const tl::DiscWalk walk = tl::WalkDisc(disc.string(), {}, reader);
        EXPECT_TRUE(walk.problems.empty()) << walk.problems.front();
        ASSERT_EQ(walk.titles.size(), 4u);
        EXPECT_EQ(walk.titles[0].titleSet, 1);
        EXPECT_EQ(walk.titles[1].titleSet, 1);
        EXPECT_EQ(walk.titles[2].titleSet, 2);
        EXPECT_EQ(walk.titles[3].titleSet, 3);
        if (!menus) {
            EXPECT_EQ(walk.playOrder, (std::vector<int>{1, 2, 3, 4}));
            // No menus: no title set has a menu for the remote control's menu key.
            for (const tl::WalkedTitle& title : walk.titles)
                EXPECT_EQ(title.menuKeyLeadsTo.kind, tl::WalkTarget::Kind::None) << "title " << title.number;
        } else {
            const tl::WalkedPage* page = walk.FindPage({1, 2});
            ASSERT_NE(page, nullptr);
            ASSERT_GE(page->buttons.size(), 2u);
            EXPECT_EQ(page->buttons[0].leadsTo.kind, tl::WalkTarget::Kind::Title);
            EXPECT_EQ(page->buttons[0].leadsTo.number, 3);
            EXPECT_EQ(page->buttons[1].leadsTo.number, 4);
            for (const tl::WalkedTitle& title : walk.titles)
                EXPECT_TRUE(title.returnsTo.kind == tl::WalkTarget::Kind::Page && title.returnsTo.page.pgc == 1)
                    << "title " << title.number;
            // The menu key during a title: the first title set's root menu is
            // page 1; titles 3 and 4 (title sets 2 and 3) are shown on page 2.
            const std::vector<int> keyPages = {1, 1, 2, 2};
            for (const tl::WalkedTitle& title : walk.titles)
                EXPECT_EQ(title.menuKeyLeadsTo,
                          (tl::WalkTarget{tl::WalkTarget::Kind::Page,
                                          0,
                                          tl::MenuPageRef{1, keyPages[static_cast<std::size_t>(title.number - 1)]},
                                          {}}))
                    << "title " << title.number << ": " << tl::DescribeTarget(title.menuKeyLeadsTo);
        }
    }
}
