#include "cli/CliOptions.h"

#include <charconv>
#include <optional>
#include <utility>

#include "app/Globals.h"

namespace tl::cli {

namespace {

// "--name=value" splits into name and value; other arguments stay whole.
struct Argument {
    std::string name;
    std::optional<std::string> inlineValue;
};

Argument Split(const std::string& arg)
{
    if (arg.rfind("--", 0) == 0) {
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos)
            return {arg.substr(0, eq), arg.substr(eq + 1)};
    }
    return {arg, std::nullopt};
}

std::optional<std::int32_t> WholeNumber(const std::string& text)
{
    std::int32_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, ec] = std::from_chars(first, last, value);
    if (text.empty() || ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
ParseResult ParseCommandLine(const std::vector<std::string>& args)
{
    ParseResult result;
    CliOptions& o = result.options;
    const auto fail = [&result](std::string error, bool usage) {
        result.error = std::move(error);
        result.showUsage = usage;
        return result;
    };

    bool filesOnly = false;
    std::optional<std::string> pendingName; // --name waits for the file it names
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            o.titleNames.push_back(std::exchange(pendingName, std::nullopt));
            continue;
        }
        if (arg == "--") {
            filesOnly = true;
            continue;
        }
        const Argument a = Split(arg);
        const bool takesValue = a.name == "--aspect" || a.name == "--bitrate" || a.name == "--workdir" ||
                                a.name == "--jobs" || a.name == "--template" || a.name == "--writer" ||
                                a.name == "--check" || a.name == "--speed" || a.name == "--burn-folder" ||
                                a.name == "--name" || a.name == "--menu-title" || a.name == "--preview-menu";
        if (!takesValue && a.inlineValue)
            return fail("option " + a.name + " takes no value", true);
        std::string value;
        if (takesValue) {
            if (a.inlineValue) {
                value = *a.inlineValue;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return fail("option " + a.name + " needs a value", true);
            }
        }

        if (a.name == "--pal") {
            o.videoFormat = 0;
        } else if (a.name == "--ntsc") {
            o.videoFormat = 1;
        } else if (a.name == "--aspect") {
            if (value == "4:3")
                o.videoAspect = 0;
            else if (value == "16:9")
                o.videoAspect = 1;
            else
                return fail("--aspect takes 4:3 or 16:9, not '" + value + "'", false);
        } else if (a.name == "--bitrate") {
            const auto kbit = WholeNumber(value);
            if (!kbit || *kbit < kMinBitrate || *kbit > kMaxBitrate)
                return fail("--bitrate takes a whole number of kbit/s from " + std::to_string(kMinBitrate) + " to " +
                                std::to_string(kMaxBitrate) + ", not '" + value + "'",
                            false);
            o.bitrate = *kbit;
        } else if (a.name == "--jobs") {
            const auto count = value == "auto" ? std::optional<std::int32_t>(0) : WholeNumber(value);
            if (!count || *count < 0 || *count > kMaxTitlesAtOnce)
                return fail("--jobs takes the number of titles to convert at once, 1 to " +
                                std::to_string(kMaxTitlesAtOnce) + " (or auto), not '" + value + "'",
                            false);
            o.jobs = *count;
        } else if (a.name == "--workdir") {
            if (value.empty())
                return fail("--workdir needs a folder", false);
            o.workDir = value;
        } else if (a.name == "--no-menus") {
            o.noMenus = true;
        } else if (a.name == "--template") {
            const auto number = WholeNumber(value);
            if (!number || *number < 1)
                return fail("--template takes the number of an installed template (1, 2, ...), not '" + value + "'",
                            false);
            o.templateIndex = *number;
        } else if (a.name == "--erase") {
            o.erase = true;
        } else if (a.name == "--full") {
            o.fullErase = true;
        } else if (a.name == "--writer") {
            if (value.empty())
                return fail("--writer needs a writer's name or number", false);
            o.writer = value;
        } else if (a.name == "--burn-anyway") {
            o.burnAnyway = true;
        } else if (a.name == "--check") {
            if (value.empty())
                return fail("--check needs a DVD-Video folder or image", false);
            o.check = value;
        } else if (a.name == "--check-tools") {
            o.checkTools = true;
        } else if (a.name == "--list-writers") {
            o.listWriters = true;
        } else if (a.name == "--speed") {
            if (value.empty())
                return fail("--speed needs a speed such as 4x (see --list-writers)", false);
            o.speed = value;
        } else if (a.name == "--test-mode") {
            o.testMode = true;
        } else if (a.name == "--erase-if-needed") {
            o.eraseIfNeeded = true;
        } else if (a.name == "--burn-folder") {
            if (value.empty())
                return fail("--burn-folder needs a VIDEO_TS folder", false);
            o.burnFolder = value;
        } else if (a.name == "--name") {
            if (pendingName)
                return fail("--name is given twice for one file: each --name names the file that follows it", false);
            pendingName = value;
        } else if (a.name == "--menu-title") {
            o.menuTitle = value;
        } else if (a.name == "--preview-menu") {
            if (value.empty())
                return fail("--preview-menu needs the PNG file to write", false);
            o.previewMenu = value;
        } else if (a.name == "--keep-going") {
            o.keepGoing = true;
        } else if (a.name == "--fit") {
            o.fit = true;
        } else if (a.name == "--first-audio-only") {
            o.firstAudioOnly = true;
        } else if (a.name == "--estimate") {
            o.estimate = true;
        } else if (a.name == "--help" || a.name == "-h") {
            o.help = true;
        } else if (a.name == "--version" || a.name == "-V") {
            o.version = true;
        } else {
            return fail("unknown option " + a.name, true);
        }
    }

    if (o.help || o.version)
        return result;
    if (pendingName)
        return fail("--name '" + *pendingName + "' names no file: give it before the file it names", true);
    if (o.previewMenu && o.noMenus)
        return fail("--preview-menu shows a menu page; a disc made with --no-menus has none", false);
    if (o.checkTools) {
        if (!o.files.empty())
            return fail("--check-tools takes no video files", true);
        return result;
    }
    if (o.check) {
        if (!o.files.empty())
            return fail("--check walks one disc and takes no video files", true);
        return result;
    }
    if (o.noMenus && o.templateIndex)
        return fail("--template and --no-menus exclude each other: a disc has menus from a template or none", false);
    if (o.fullErase && !o.erase)
        return fail("--full goes with --erase", true);
    if (o.erase) {
        if (!o.files.empty())
            return fail("--erase takes no video files", true);
        return result;
    }
    if (o.listWriters || o.burnFolder) {
        if (!o.files.empty())
            return fail(std::string(o.listWriters ? "--list-writers" : "--burn-folder") + " takes no video files",
                        true);
        return result;
    }
    if (o.files.empty())
        return fail("no video files given", true);
    return result;
}

std::string UsageText(const std::string& programName)
{
    return "Usage: " + programName +
           " [--pal|--ntsc] [--aspect 4:3|16:9] [--bitrate KBIT] [--jobs N] [--workdir DIR] [--template N|--no-menus] "
           "[--keep-going] [--burn-anyway] [--fit] [--estimate] [--first-audio-only]\n"
           "       [--menu-title TEXT] [--preview-menu FILE.png]\n"
           "       [--writer W [--speed X] [--test-mode] [--erase-if-needed]] [--name TEXT] FILE...\n"
           "       " +
           programName +
           " --burn-folder DIR/VIDEO_TS [--writer W] [--speed X] [--test-mode] [--burn-anyway]\n"
           "       " +
           programName +
           " --list-writers\n"
           "       " +
           programName +
           " --erase [--full] [--writer NAME|NUMBER]\n"
           "       " +
           programName +
           " --check DIR|IMAGE\n"
           "       " +
           programName +
           " --check-tools\n"
           "Makes a DVD-Video folder (VIDEO_TS) from the video files, one title per file, in the order given,\n"
           "and burns it when a writer is given.\n"
           "\n"
           "  --pal, --ntsc      TV system of the disc\n"
           "  --aspect 4:3|16:9  display aspect of the titles\n"
           "  --bitrate KBIT     video bit rate in kbit/s (" +
           std::to_string(kMinBitrate) + " to " + std::to_string(kMaxBitrate) +
           ")\n"
           "  --jobs N           titles converted at once, side by side (default: the\n"
           "                     setting of the window; automatic: half the processors)\n"
           "  --workdir DIR      working folder; the disc is made in DIR/DVD_DISC<n>\n"
           "  --template N       menus from template N (default: the template chosen last in\n"
           "                     the window, TemplateIndex in options.ini)\n"
           "  --no-menus         a disc without menus that plays its titles one after another\n"
           "  --name TEXT        the name of the title made from the file that follows, shown\n"
           "                     with its picture on the menu (default: the file's name)\n"
           "  --menu-title TEXT  the disc title on every menu page (default: MenuTitle in\n"
           "                     options.ini, else the disc label)\n"
           "  --preview-menu FILE.png  write menu page 1 as the disc will show it, with the\n"
           "                     titles' pictures and names; converts nothing\n"
           "  --keep-going       go on when a title cannot be converted, and keep a VIDEO_TS\n"
           "                     folder whose check fails\n"
           "  --fit              choose the highest video bit rate that fills the disc (instead\n"
           "                     of --bitrate); asks before going below 2000 kbit/s\n"
           "  --estimate         print the disc size estimate and whether it fits; converts nothing\n"
           "  --first-audio-only each title keeps only its source's first sound track and no\n"
           "                     subtitles (else every track and subtitle stream is kept)\n"
           "  --erase            erase the rewritable disc in the writer (quick erase)\n"
           "  --full             with --erase: a full erase, which takes much longer\n"
           "  --writer NAME|NUMBER  the writer: its number in the list (1 = first), its\n"
           "                     name, product, device name (CDROM0) or drive letter;\n"
           "                     without it the last writer found, as the window chooses\n"
           "  --burn-anyway      make or burn the disc although the disc check found a problem\n"
           "  --check DIR|IMAGE  play a DVD-Video folder or image as a player does and print\n"
           "                     its titles, their lengths and its menus; exit status 5 when\n"
           "                     the walk found a problem or the disc breaks a rule of any disc\n"
           "  --check-tools      the programs a run needs (ffmpeg, mjpegtools, spumux,\n"
           "                     dvdauthor, genisoimage): where each is and its version, or\n"
           "                     the package that brings it; exit status 1 when one is missing\n"
           "  --list-writers     the writers with their disc, free space and speeds\n"
           "  --speed X          write speed, such as 4x (default: the slowest the disc takes)\n"
           "  --test-mode        do everything but write\n"
           "  --erase-if-needed  erase a used rewritable disc before burning\n"
           "  --burn-folder DIR  burn an existing VIDEO_TS folder (to the writer chosen last\n"
           "                     in the window unless --writer is given); it is checked as\n"
           "                     --check does first, and a finding stops the burn unless\n"
           "                     --burn-anyway is given\n"
           "  --help, --version  this text; the program's version\n"
           "\n"
           "Settings not given here come from options.ini in the installation folder, as the\n"
           "window uses them; options given here are used for this run only and never saved.\n"
           "The last line on standard output is the finished VIDEO_TS folder, or after a write\n"
           "to a virtual writer the disc image it wrote.\n"
           "\n"
           "Exit status: 0 disc made; 1 the run failed or stopped; 2 bad command line or input;\n"
           "3 disc made, but some titles were left out (--keep-going); 4 (--estimate) the titles\n"
           "do not fit or some have no known length; 5 --check found a problem; 130 interrupted.\n"
           "With --erase: 0 disc erased; 1 the erase failed; 2 bad command line, no such writer,\n"
           "no disc, or a disc that cannot be erased.\n";
}

} // namespace tl::cli
