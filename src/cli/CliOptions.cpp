/*
 * Turns the tessaline-cli argument list into CliOptions and builds its usage text.
 * ParseCommandLine walks the arguments once: plain arguments become files, each paired with the
 * --name given before it. Options are split at "=", take a value inline or from the next argument,
 * and are checked as they come. After the loop, mode checks decide which options combine and
 * whether files are allowed. The first error ends the parse with its message and a flag for
 * showing the usage.
 */
#include "cli/CliOptions.h"

#include <charconv>
#include <optional>
#include <utility>

#include "app/Globals.h"
#include "cli/CliText.h"
#include "platform/Text.h"
#include "project/SizeBudget.h"

namespace tl::cli {

namespace {

// "--name=value" splits into name and value; other arguments stay whole.
struct Argument {
    std::string name;
    // Present, possibly empty, only when "=" followed the name: "--writer=" gives an empty value,
    // "--writer" none.
    std::optional<std::string> inlineValue;
};

Argument Split(const std::string& arg)
{
    // Only double-dash arguments are split, so "-h=1" stays whole and is later an unknown option.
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
    // The whole text must be a number: "12a", "" and "+3" give nullopt, as does a value beyond the
    // 32-bit range. "-3" passes and is left to the caller's range check.
    if (text.empty() || ec != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// The option list of the usage text: the option as it is typed, and its
// description, whose line breaks start lines of their own under it.
struct OptionHelp {
    std::string option;
    std::string description;
};

// Columns the options take before their descriptions; a longer option keeps
// two blanks before its description.
constexpr std::size_t kOptionWidth = 19;

// Each line of a catalogue text, the lines after the first behind indent.
void AppendLines(std::string& out, const std::string& text, const std::string& indent)
{
    const std::vector<std::string> lines = SplitLines(text);
    // When SplitLines yields no lines, one newline still ends the entry.
    if (lines.empty())
        out += '\n';
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i > 0 ? indent : std::string()) + VisibleControls(lines[i]) + '\n';
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
ParseResult ParseCommandLine(const std::vector<std::string>& args)
{
    ParseResult result;
    CliOptions& o = result.options;
    // Returns a copy of result with the error set; the options parsed so far come along.
    const auto fail = [&result](std::string error, bool usage) {
        result.error = std::move(error);
        result.showUsage = usage;
        return result;
    };

    bool filesOnly = false;
    std::optional<std::string> pendingName; // --name waits for the file it names
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Files are anything after "--", an empty argument, a lone "-", or an argument not
        // starting with '-'.
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.push_back(arg);
            // Each file takes the pending --name and clears it: "--name Intro a.mpg b.mpg" gives
            // titleNames {"Intro", none}.
            o.titleNames.push_back(std::exchange(pendingName, std::nullopt));
            continue;
        }
        if (arg == "--") {
            filesOnly = true;
            continue;
        }
        const Argument a = Split(arg);
        // Options in this list always need a value; every other option is a flag.
        const bool takesValue = a.name == "--aspect" || a.name == "--bitrate" || a.name == "--workdir" ||
                                a.name == "--jobs" || a.name == "--template" || a.name == "--writer" ||
                                a.name == "--check" || a.name == "--speed" || a.name == "--burn-folder" ||
                                a.name == "--name" || a.name == "--menu-title" || a.name == "--preview-menu" ||
                                a.name == "--burn-image" || a.name == "--target" || a.name == "--copies";
        // A flag given as "--fit=1" is refused with the usage.
        if (!takesValue && a.inlineValue)
            return fail(CliText("TLAPP_CliTakesNoValue", {a.name}), true);
        std::string value;
        if (takesValue) {
            if (a.inlineValue) {
                value = *a.inlineValue;
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value even when it starts with '-': "--writer
                // --fit" names the writer "--fit".
                value = args[++i];
            } else {
                return fail(CliText("TLAPP_CliNeedsValue", {a.name}), true);
            }
        }

        if (a.name == "--pal") {
            // When both --pal and --ntsc are given, the later one wins.
            o.videoFormat = 0;
        } else if (a.name == "--ntsc") {
            o.videoFormat = 1;
        } else if (a.name == "--aspect") {
            if (value == "4:3")
                o.videoAspect = 0;
            else if (value == "16:9")
                o.videoAspect = 1;
            else
                return fail(CliText("TLAPP_CliAspectValue", {value}), false);
        } else if (a.name == "--bitrate") {
            const auto kbit = WholeNumber(value);
            // Text that is not a whole number fails the same way as a number outside the bounds.
            if (!kbit || *kbit < kMinBitrate || *kbit > kMaxBitrate)
                return fail(
                    CliText("TLAPP_CliBitrateValue", {std::int64_t{kMinBitrate}, std::int64_t{kMaxBitrate}, value}),
                    false);
            o.bitrate = *kbit;
        } else if (a.name == "--jobs") {
            // "auto" stands for 0; otherwise 0 up to kMaxTitlesAtOnce is accepted.
            const auto count = value == "auto" ? std::optional<std::int32_t>(0) : WholeNumber(value);
            if (!count || *count < 0 || *count > kMaxTitlesAtOnce)
                return fail(CliText("TLAPP_CliJobsValue", {std::int64_t{kMaxTitlesAtOnce}, value}), false);
            o.jobs = *count;
        } else if (a.name == "--workdir") {
            // An empty "--workdir=" is refused here; a missing value was already refused above.
            if (value.empty())
                return fail(CliText("TLAPP_CliWorkdirValue"), false);
            o.workDir = value;
        } else if (a.name == "--no-menus") {
            o.noMenus = true;
        } else if (a.name == "--template") {
            const auto number = WholeNumber(value);
            // Template numbers start at 1.
            if (!number || *number < 1)
                return fail(CliText("TLAPP_CliTemplateValue", {value}), false);
            o.templateIndex = *number;
        } else if (a.name == "--erase") {
            o.erase = true;
        } else if (a.name == "--full") {
            o.fullErase = true;
        } else if (a.name == "--writer") {
            if (value.empty())
                return fail(CliText("TLAPP_CliWriterValue"), false);
            o.writer = value;
        } else if (a.name == "--burn-anyway") {
            o.burnAnyway = true;
        } else if (a.name == "--check") {
            if (value.empty())
                return fail(CliText("TLAPP_CliCheckValue"), false);
            o.check = value;
        } else if (a.name == "--check-tools") {
            o.checkTools = true;
        } else if (a.name == "--list-writers") {
            o.listWriters = true;
        } else if (a.name == "--speed") {
            if (value.empty())
                return fail(CliText("TLAPP_CliSpeedValue"), false);
            o.speed = value;
        } else if (a.name == "--test-mode") {
            o.testMode = true;
        } else if (a.name == "--erase-if-needed") {
            o.eraseIfNeeded = true;
        } else if (a.name == "--burn-folder") {
            if (value.empty())
                return fail(CliText("TLAPP_CliBurnFolderValue"), false);
            o.burnFolder = value;
        } else if (a.name == "--burn-image") {
            if (value.empty())
                return fail(CliText("TLAPP_CliBurnImageValue"), false);
            o.burnImage = value;
        } else if (a.name == "--verify" || a.name == "--no-verify") {
            // Repeating the same option is accepted; --verify after --no-verify, or the reverse,
            // is an error.
            if (o.verify && *o.verify != (a.name == "--verify"))
                return fail(CliText("TLAPP_CliVerifyTwice"), false);
            o.verify = a.name == "--verify";
        } else if (a.name == "--target") {
            // Three spellings for each of the two targets; anything else fails.
            if (value == "dvd5" || value == "DVD5" || value == "DVD-5")
                o.targetBytes = kDvd5Bytes;
            else if (value == "dvd9" || value == "DVD9" || value == "DVD-9")
                o.targetBytes = kDvd9Bytes;
            else
                return fail(CliText("TLAPP_CliTargetValue", {value}), false);
        } else if (a.name == "--copies") {
            const auto count = WholeNumber(value);
            // Copies range from 1 to kMaxCopies.
            if (!count || *count < 1 || *count > kMaxCopies)
                return fail(CliText("TLAPP_CliCopiesValue", {std::int64_t{kMaxCopies}, value}), false);
            o.copies = *count;
        } else if (a.name == "--name") {
            // A second --name before any file has taken the first is refused.
            if (pendingName)
                return fail(CliText("TLAPP_CliNameTwice"), false);
            pendingName = value;
        } else if (a.name == "--menu-title") {
            // Like --name, this accepts an empty value.
            o.menuTitle = value;
        } else if (a.name == "--preview-menu") {
            if (value.empty())
                return fail(CliText("TLAPP_CliPreviewMenuValue"), false);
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
            return fail(CliText("TLAPP_CliUnknownOption", {a.name}), true);
        }
    }

    // Help and version skip every later check, including a --name left without a file.
    if (o.help || o.version)
        return result;
    if (pendingName)
        return fail(CliText("TLAPP_CliNameNoFile", {*pendingName}), true);
    // A menu preview needs menus.
    if (o.previewMenu && o.noMenus)
        return fail(CliText("TLAPP_CliPreviewNoMenus"), false);
    // --check-tools and --check are settled before the erase and burn checks, so those checks do
    // not run for them.
    if (o.checkTools) {
        if (!o.files.empty())
            return fail(CliText("TLAPP_CliTakesNoFiles", {"--check-tools"}), true);
        return result;
    }
    if (o.check) {
        if (!o.files.empty())
            return fail(CliText("TLAPP_CliCheckTakesNoFiles"), true);
        return result;
    }
    if (o.noMenus && o.templateIndex)
        return fail(CliText("TLAPP_CliTemplateOrNoMenus"), false);
    // --full only modifies --erase.
    if (o.fullErase && !o.erase)
        return fail(CliText("TLAPP_CliFullNeedsErase"), true);
    // Erase mode returns before the burn-mode checks and takes no files.
    if (o.erase) {
        if (!o.files.empty())
            return fail(CliText("TLAPP_CliTakesNoFiles", {"--erase"}), true);
        return result;
    }
    // Checked before the file check below, so naming both is reported first.
    if (o.burnFolder && o.burnImage)
        return fail(CliText("TLAPP_CliFolderOrImage"), false);
    if (o.listWriters || o.burnFolder || o.burnImage) {
        if (!o.files.empty())
            return fail(CliText("TLAPP_CliTakesNoFiles", {o.listWriters  ? "--list-writers"
                                                          : o.burnFolder ? "--burn-folder"
                                                                         : "--burn-image"}),
                        true);
        return result;
    }
    // Only the build-and-burn form needs files.
    if (o.files.empty())
        return fail(CliText("TLAPP_CliNoFiles"), true);
    return result;
}

std::string UsageText(const std::string& programName)
{
    const std::string& p = programName;
    // The forms of the command, one per line: options and their placeholders
    // are typed the same in every language.
    const std::vector<std::string> forms{
        p + " [--pal|--ntsc] [--aspect 4:3|16:9] [--bitrate KBIT] [--jobs N] [--workdir DIR] "
            "[--template N|--no-menus] [--keep-going] [--burn-anyway] [--fit] [--estimate] [--first-audio-only]",
        "[--menu-title TEXT] [--preview-menu FILE.png] [--target dvd5|dvd9] [--writer W [--speed X]",
        "[--test-mode] [--verify|--no-verify] [--copies N] [--erase-if-needed]] [--name TEXT] FILE...",
        p + " --burn-folder DIR/VIDEO_TS|--burn-image FILE [--writer W] [--speed X] [--test-mode] "
            "[--verify|--no-verify] [--copies N] [--burn-anyway]",
        p + " --list-writers",
        p + " --erase [--full] [--writer NAME|NUMBER]",
        p + " --check DIR|IMAGE",
        p + " --check-tools",
    };
    // One line per option as it is typed, with its description: one
    // catalogue text each.
    const std::vector<OptionHelp> options{
        {"--pal, --ntsc", Text("TLAPP_CliHelpPal")},
        {"--aspect 4:3|16:9", Text("TLAPP_CliHelpAspect")},
        {"--bitrate KBIT", CliText("TLAPP_CliHelpBitrate", {std::int64_t{kMinBitrate}, std::int64_t{kMaxBitrate}})},
        {"--jobs N", Text("TLAPP_CliHelpJobs")},
        {"--workdir DIR", Text("TLAPP_CliHelpWorkdir")},
        {"--template N", Text("TLAPP_CliHelpTemplate")},
        {"--no-menus", Text("TLAPP_CliHelpNoMenus")},
        {"--name TEXT", Text("TLAPP_CliHelpName")},
        {"--menu-title TEXT", Text("TLAPP_CliHelpMenuTitle")},
        {"--preview-menu FILE.png", Text("TLAPP_CliHelpPreviewMenu")},
        {"--keep-going", Text("TLAPP_CliHelpKeepGoing")},
        {"--fit", Text("TLAPP_CliHelpFit")},
        {"--estimate", Text("TLAPP_CliHelpEstimate")},
        {"--first-audio-only", Text("TLAPP_CliHelpFirstAudioOnly")},
        {"--erase", Text("TLAPP_CliHelpErase")},
        {"--full", Text("TLAPP_CliHelpFull")},
        {"--writer NAME|NUMBER", Text("TLAPP_CliHelpWriter")},
        {"--burn-anyway", Text("TLAPP_CliHelpBurnAnyway")},
        {"--check DIR|IMAGE", Text("TLAPP_CliHelpCheck")},
        {"--check-tools", Text("TLAPP_CliHelpCheckTools")},
        {"--list-writers", Text("TLAPP_CliHelpListWriters")},
        {"--speed X", Text("TLAPP_CliHelpSpeed")},
        {"--test-mode", Text("TLAPP_CliHelpTestMode")},
        {"--erase-if-needed", Text("TLAPP_CliHelpEraseIfNeeded")},
        {"--burn-folder DIR", Text("TLAPP_CliHelpBurnFolder")},
        {"--burn-image FILE", Text("TLAPP_CliHelpBurnImage")},
        {"--verify, --no-verify", Text("TLAPP_CliHelpVerify")},
        {"--copies N", Text("TLAPP_CliHelpCopies")},
        {"--target dvd5|dvd9", Text("TLAPP_CliHelpTarget")},
        {"--help, --version", Text("TLAPP_CliHelpHelpVersion")},
    };

    // The catalogue's usage label is made one line before its columns are measured.
    const std::string usage = VisibleControls(OneLine(Text("TLAPP_CliUsage")));
    std::string text = usage + " " + forms.front() + "\n";
    // Later forms are indented by the label's columns plus the blank, so they line up under the
    // first form.
    const std::string formIndent(Columns(usage) + 1, ' ');
    for (std::size_t i = 1; i < forms.size(); ++i)
        text += formIndent + forms[i] + "\n";
    // An empty indent keeps every line of the intro at the left margin.
    AppendLines(text, Text("TLAPP_CliHelpIntro"), "");
    text += "\n";
    for (const OptionHelp& option : options) {
        const std::size_t width = Columns(option.option);
        // An option shorter than kOptionWidth is padded to it: "--pal, --ntsc" has 13 columns and
        // gets 6 blanks, so its description starts after 21 columns. "--preview-menu FILE.png" has
        // 23 and gets 2, starting after 27.
        text += "  " + option.option + std::string(width < kOptionWidth ? kOptionWidth - width : 2, ' ');
        // Continuation lines start after 21 columns whatever the option's width.
        AppendLines(text, option.description, std::string(2 + kOptionWidth, ' '));
    }
    text += "\n";
    AppendLines(text, Text("TLAPP_CliHelpSettings"), "");
    text += "\n";
    AppendLines(text, Text("TLAPP_CliHelpExitStatus"), "");
    return text;
}

} // namespace tl::cli
