// The disc check over a small authored disc (a video manager menu, a
// title-set menu with two buttons, two titles) whose IFO files and
// navigation packets the input changes.
//
// The walk itself runs where it runs for the user: in the disc reader
// program, whose player libraries may crash or go round in a circle on such
// data. Whatever the reader does, the walk comes back within its limits (one
// that does not is a time-out of the fuzzer's, whose -timeout lies well above
// the reader's six seconds of wall clock) with a report that reads back as
// itself, and the rules of any disc hold up on it; a memory error or
// undefined behaviour the reader's sanitizers find in our own code (not in
// the libraries) is a finding. Our own pieces that read disc data run here as
// well, where their coverage guides the fuzzer: the command decoder and its
// checks on the disc's commands changed by the input, the buttons of the
// changed navigation packets, the audio scan of the changed title packs, and
// the report reader on a report changed by the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "authoring/DiscCheck.h"
#include "authoring/DiscWalker.h"
#include "authoring/WalkReport.h"
#include "platform/WholeFile.h"
#include "authoring/ProgramStreamScan.h"
#include "tlwalk/NavCommands.h"
#include "tlwalk/Walker.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 2048;
// The walk's limits: a few seconds, well below the fuzzer's time-out.
constexpr std::chrono::milliseconds kWalkTime{3000};
constexpr std::chrono::milliseconds kGrace{3000};

struct Base {
    fs::path work;                            // this process's folder
    fs::path disc;                            // the disc the reader walks (holds VIDEO_TS)
    std::map<std::string, std::string> files; // the authored files, by name
    std::vector<std::size_t> menuNavPackets;  // offsets in VTS_01_0.VOB
    std::vector<std::size_t> titleNavPackets; // offsets in VTS_01_1.VOB
    tl::walker::DiscShape shape;
};

Base* g_base = nullptr;

// A command line of the harness's own (fixed names in a folder of its own).
bool Run(const fs::path& folder, const std::string& commands)
{
    return std::system(("cd '" + folder.string() + "' && { " + commands + "; } >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::size_t> NavPackets(const std::string& vob)
{
    std::vector<std::size_t> packets;
    for (std::size_t at = 0; at + kBlock <= vob.size(); at += kBlock)
        if (vob.compare(at, 4, std::string("\0\0\x01\xba", 4)) == 0 &&
            vob.compare(at + 38, 4, std::string("\0\0\x01\xbf", 4)) == 0 && vob[at + 44] == 0)
            packets.push_back(at);
    return packets;
}

// The disc, authored once per process with the tools a build machine has
// (the fuzz build does not make the installation's resources).
Base* MakeBase()
{
    auto base = std::make_unique<Base>();
    base->work = fs::temp_directory_path() / ("tl-fuzz-walk-" + std::to_string(::getpid()));
    fs::remove_all(base->work);
    fs::create_directories(base->work);
    const fs::path& w = base->work;
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    const bool made = Run(w, ffmpeg +
                                 "-f lavfi -i color=c=blue:s=720x576:r=25:d=0.4 -f lavfi -i anullsrc=r=48000:cl=stereo "
                                 "-t 0.4 -target pal-dvd -aspect 4:3 back.mpg && " +
                                 ffmpeg +
                                 "-f lavfi -i testsrc=s=720x576:r=25:d=0.4 -f lavfi -i sine=r=48000:d=0.4 "
                                 "-target pal-dvd -aspect 4:3 -pix_fmt yuv420p -ac 6 title.mpg && " +
                                 ffmpeg +
                                 "-f lavfi -i 'color=c=black@0.0:s=720x576,format=rgba,"
                                 "drawbox=x=100:y=100:w=200:h=60:color=red@1.0:t=fill,"
                                 "drawbox=x=100:y=300:w=200:h=60:color=red@1.0:t=fill' -frames:v 1 buttons.png");
    std::ofstream(w / "spu.xml") << "<subpictures><stream><spu force=\"yes\" start=\"00:00:00.00\" "
                                    "highlight=\"buttons.png\" select=\"buttons.png\"><button name=\"b1\" x0=\"100\" "
                                    "y0=\"100\" x1=\"300\" y1=\"160\" down=\"b2\"/><button name=\"b2\" x0=\"100\" "
                                    "y0=\"300\" x1=\"300\" y1=\"360\" up=\"b1\"/></spu></stream></subpictures>\n";
    std::ofstream(w / "dvd.xml")
        << "<dvdauthor jumppad=\"1\"><vmgm><menus><pgc><vob file=\"back.mpg\"/><pre>jump titleset 1 menu;</pre>"
           "</pgc></menus></vmgm><titleset><menus><pgc><vob file=\"menu.mpg\" pause=\"inf\"/>"
           "<button name=\"b1\">jump title 1;</button><button name=\"b2\">jump title 2;</button></pgc></menus>"
           "<titles><pgc><vob file=\"title.mpg\"/><post>call menu 1;</post></pgc>"
           "<pgc><vob file=\"title.mpg\"/><post>call menu 1;</post></pgc></titles></titleset></dvdauthor>\n";
    if (!made || !Run(w, "spumux -m dvd spu.xml < back.mpg > menu.mpg && dvdauthor -o authored -x dvd.xml")) {
        std::fprintf(stderr, "fuzz_disc_walk: the disc could not be authored in %s\n", w.c_str());
        std::abort();
    }
    for (const auto& entry : fs::directory_iterator(w / "authored" / "VIDEO_TS"))
        base->files[entry.path().filename().string()] = tl::ReadWholeFile(entry.path().string());
    base->menuNavPackets = NavPackets(base->files.at("VTS_01_0.VOB"));
    base->titleNavPackets = NavPackets(base->files.at("VTS_01_1.VOB"));
    base->shape = tl::walker::ReadDiscShape((w / "authored").string());
    FUZZ_CHECK(!base->menuNavPackets.empty() && !base->titleNavPackets.empty() && !base->shape.sets.empty());
    base->disc = w / "disc";
    fs::create_directories(base->disc / "VIDEO_TS");
    return base.release();
}

// A sanitizer's report in the reader's errors whose first frame past the
// sanitizer's own runtime lies in our sources: a fault of ours, not one of
// the player libraries'.
bool OurFault(const std::string& errors)
{
    const std::string source = TESSALINE_SOURCE_DIR;
    const auto ours = [&](const std::string& text) {
        return text.find(source + "/src/") != std::string::npos || text.find(source + "/tools/") != std::string::npos;
    };
    const auto ubsan = errors.find(": runtime error:");
    if (ubsan != std::string::npos) {
        const auto start = errors.rfind('\n', ubsan);
        return ours(errors.substr(start == std::string::npos ? 0 : start + 1, ubsan - start));
    }
    const auto asan = errors.find("ERROR: AddressSanitizer");
    if (asan == std::string::npos)
        return false;
    std::size_t at = asan;
    while ((at = errors.find("\n    #", at)) != std::string::npos) {
        const auto end = errors.find('\n', at + 1);
        const std::string frame = errors.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at += 1;
        // the runtime's own frames: its interceptors (malloc, free, memcpy) in the reader itself
        const bool runtime =
            frame.find("asan") != std::string::npos || frame.find("interceptor") != std::string::npos ||
            frame.find("libclang_rt") != std::string::npos ||
            (frame.find(TESSALINE_DIST_DIR) != std::string::npos && frame.find("+0x") != std::string::npos);
        if (!runtime)
            return ours(frame);
    }
    return false;
}

void Overwrite(std::string& bytes, std::size_t at, const std::string& with)
{
    if (at < bytes.size())
        bytes.replace(at, std::min(with.size(), bytes.size() - at), with.substr(0, bytes.size() - at));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The reader is built with the address checker, which reserves far more
    // address space than any limit would allow, and its leak check would
    // turn the player libraries' leaks into an exit code.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    ::setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1);
    g_base = MakeBase();
    std::atexit([] { fs::remove_all(g_base->work); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Base& base = *g_base;
    FuzzedDataProvider in(data, size);

    // The changes: a few bytes at a time in the IFO files (in both copies,
    // or in one only) and in the navigation packets of the menu and titles.
    std::map<std::string, std::string> files = base.files;
    const int changes = in.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < changes && in.remaining_bytes() > 0; ++i) {
        const int where = in.ConsumeIntegralInRange(0, 4);
        const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(1, 8));
        if (where <= 1) {
            const std::string stem = where == 0 ? "VIDEO_TS" : "VTS_01_0";
            const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, files.at(stem + ".IFO").size() - 1);
            const int copies = in.ConsumeIntegralInRange(0, 3); // 0, 1: both; 2: the IFO; 3: the backup
            if (copies != 3)
                Overwrite(files.at(stem + ".IFO"), at, bytes);
            if (copies != 2)
                Overwrite(files.at(stem + ".BUP"), at, bytes);
        } else {
            const bool menu = where != 4;
            const auto& packets = menu ? base.menuNavPackets : base.titleNavPackets;
            const std::size_t packet = packets[in.ConsumeIntegralInRange<std::size_t>(0, packets.size() - 1)];
            // mostly the highlight and button part of the packet
            const std::size_t at = packet + (where == 2 ? in.ConsumeIntegralInRange<std::size_t>(141, 811)
                                                        : in.ConsumeIntegralInRange<std::size_t>(0, kBlock - 1));
            Overwrite(files.at(menu ? "VTS_01_0.VOB" : "VTS_01_1.VOB"), at, bytes);
        }
    }

    // Our own readers, here.
    const std::string& menuVob = files.at("VTS_01_0.VOB");
    tl::walker::DiscShape shape = base.shape;
    for (const std::size_t packet : base.menuNavPackets) {
        const std::size_t hli = packet + 45 + 60 + 36;
        const int declared = static_cast<unsigned char>(menuVob[hli + 17]);
        for (int b = 0; b < std::min(declared, 36); ++b) {
            const std::size_t command = hli + 22 + static_cast<std::size_t>(b) * 18 + 10;
            FUZZ_CHECK(command + 8 <= packet + kBlock);
            const auto action = tl::walker::DecodeCommand(
                tl::walker::CommandBits(reinterpret_cast<const std::uint8_t*>(menuVob.data() + command)));
            (void)tl::walker::BadLink(action, shape, tl::walker::PgcRef{tl::walker::Domain::SetMenus, 1, 1});
        }
    }
    // The disc's commands and chains, changed by the input.
    std::vector<tl::walker::PgcShape*> chains;
    if (shape.firstPlayPresent)
        chains.push_back(&shape.firstPlay);
    for (auto& pgc : shape.managerMenus)
        chains.push_back(&pgc);
    for (auto& set : shape.sets) {
        for (auto& pgc : set.menus)
            chains.push_back(&pgc);
        for (auto& pgc : set.titles)
            chains.push_back(&pgc);
    }
    const int edits = chains.empty() ? 0 : in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < edits; ++i) {
        tl::walker::PgcShape& pgc = *chains[in.ConsumeIntegralInRange<std::size_t>(0, chains.size() - 1)];
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: pgc.pre.push_back(in.ConsumeIntegral<std::uint64_t>()); break;
        case 1: pgc.post.push_back(in.ConsumeIntegral<std::uint64_t>()); break;
        case 2: pgc.cells = in.ConsumeIntegralInRange(0, 3); break;
        default: pgc.next = in.ConsumeIntegralInRange(0, 4); break;
        }
    }
    (void)tl::walker::BadLinkProblems(shape);
    (void)tl::walker::CircleProblems(shape);
    tl::ProgramStreamScan scan;
    const std::string& titleVob = files.at("VTS_01_1.VOB");
    for (std::size_t at = 0; at + kBlock <= titleVob.size() && at < 64 * kBlock; at += kBlock)
        scan.Pack(reinterpret_cast<const std::uint8_t*>(titleVob.data() + at), kBlock);
    for (const tl::WalkAudio& audio : scan.Audio())
        FUZZ_CHECK(audio.number >= 0 && audio.number <= 7 && audio.channels >= 0 && audio.channels <= 8);

    // The walk, in the disc reader.
    static std::map<std::string, std::string> written; // what the disc folder holds now
    for (const auto& [name, bytes] : files) {
        std::string& there = written[name];
        if (there != bytes || there.empty()) {
            tl::WriteWholeFile((base.disc / "VIDEO_TS" / name).string(), bytes);
            there = bytes;
        }
    }
    tl::WalkLimits limits;
    limits.maxTime = kWalkTime;
    tl::WalkerProcess reader;
    reader.program = TESSALINE_DIST_DIR "/tlwalk";
    reader.grace = kGrace;
    reader.memoryBytes = 0;
    std::string errors;
    reader.readerErrors = &errors;
    const tl::DiscWalk walk = tl::WalkDisc(base.disc.string(), limits, reader);
    if (OurFault(errors)) {
        std::fprintf(stderr, "%s\n", errors.c_str());
        FUZZ_CHECK(!"the disc reader's sanitizers found a fault in our code");
    }
    for (const std::string& problem : walk.problems)
        FUZZ_CHECK(problem.find("cannot be started") == std::string::npos);

    // What came back reads back as itself, and the rules hold up on it.
    std::string report;
    for (const std::string& line : tl::WalkReportLines(walk))
        report += line + "\n";
    const tl::ParsedWalkReport again = tl::ParseWalkReport(report);
    FUZZ_CHECK(again.complete);
    FUZZ_CHECK(again.walk == walk);
    (void)tl::DiscRuleFindings(walk);
    (void)tl::DescribeWalk(walk);
    // And a report changed by the rest of the input is read without harm.
    while (in.remaining_bytes() > 0 && !report.empty()) {
        const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, report.size() - 1);
        Overwrite(report, at, in.ConsumeBytesAsString(in.ConsumeIntegralInRange(1, 4)));
    }
    const tl::ParsedWalkReport changed = tl::ParseWalkReport(report);
    FUZZ_CHECK(changed.complete || changed.walk == tl::DiscWalk{});
    FUZZ_CHECK(changed.walk.titles.size() <= static_cast<std::size_t>(tl::kMaxReportTitles));
    return 0;
}
