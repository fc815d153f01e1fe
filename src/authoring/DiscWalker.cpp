/*
 * Runs a separate disc reader program under limits, turns its report and the way it ended into a
 * DiscWalk, and renders any DiscWalk as lines a user can read. WalkDisc builds the reader's
 * command line from the walk limits, runs it with wall-clock, CPU, memory and output caps, parses
 * whatever it printed, and then maps each way the child can end either to the parsed walk or to a
 * walk whose one problem says what stopped the reader. The Describe functions all draw on the
 * translated texts, and DescribeWalk combines them into one listing.
 */
#include "authoring/DiscWalker.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/Format.h"
#include "app/Globals.h"
#include "authoring/WalkReport.h"
#include "lang/Catalogue.h"
#include "platform/LimitedChild.h"
#include "platform/Paths.h"

namespace tl {

namespace {

// The reader's file name, used only when process.program is empty.
constexpr const char* kWalkerName = "tlwalk";

// The report of a walk that goes round and round can be long, but never this long.
constexpr std::size_t kMaxReportBytes = 8U << 20;

// Rounds up to whole seconds: 1000 ms gives 1 and 1001 ms gives 2.
std::int64_t WholeSeconds(std::chrono::milliseconds time)
{
    return static_cast<std::int64_t>((time.count() + 999) / 1000);
}

// Builds "SIG" plus the signal's abbreviation, or its number when there is none, followed by the
// description when one exists, for example "SIGSEGV, Segmentation fault".
std::string SignalName(int signal)
{
    const char* name = ::sigabbrev_np(signal);
    const char* text = ::sigdescr_np(signal);
    std::string said = "SIG" + std::string(name ? name : std::to_string(signal).c_str());
    if (text)
        said += ", " + std::string(text);
    return said;
}

// The walk of a reader that did not finish as it should: its one problem
// says what stopped it, and where.
DiscWalk StoppedWalk(std::string reason, const std::string& step)
{
    DiscWalk walk;
    // When the report named the step the reader was on, that step is wrapped into the reason.
    if (!step.empty())
        reason = Format(Text("TLAPP_DiscReaderWhile"), {reason, step});
    walk.problems.push_back(Format(Text("TLAPP_DiscReaderStopped"), {reason}));
    return walk;
}

} // namespace

// Linear search over the pages; returns the first page that matches, or null when none does.
const WalkedPage* DiscWalk::FindPage(const MenuPageRef& page) const
{
    for (const WalkedPage& walked : pages)
        if (walked.page == page)
            return &walked;
    return nullptr;
}

// An explicit program path takes precedence; otherwise the name is joined to InstallDir (with a
// trailing separator) or, when that is empty, to the program's own folder.
std::string WalkerProgram(const WalkerProcess& process)
{
    if (!process.program.empty())
        return process.program;
    return (InstallDir.empty() ? ProgramFolder() : AddTrailingBackslash(InstallDir)) + kWalkerName;
}

DiscWalk WalkDisc(const std::string& path, const WalkLimits& limits, const WalkerProcess& process)
{
    std::error_code ec;
    // A path that does not exist, or whose existence cannot be checked (ec keeps exists from
    // throwing), gives a walk with that one problem and no reader is started.
    if (!std::filesystem::exists(path, ec)) {
        DiscWalk walk;
        walk.problems.push_back(Format(Text("TLAPP_WalkNoDisc"), {path}));
        return walk;
    }
    const std::string program = WalkerProgram(process);
    // The first argument is the program itself; every limit is passed to the reader as a decimal
    // number.
    std::vector<std::string> args{program,
                                  "--max-blocks",
                                  std::to_string(limits.maxBlocks),
                                  "--max-leg-blocks",
                                  std::to_string(limits.maxBlocksPerLeg),
                                  "--max-domain-steps",
                                  std::to_string(limits.maxStepsPerDomain),
                                  "--max-ms",
                                  std::to_string(limits.maxTime.count()),
                                  "--max-pages",
                                  std::to_string(limits.maxPages)};
    // The reader says what it found in the language the user reads.
    if (!LanguageFilePath.empty() && std::filesystem::is_regular_file(LanguageFilePath, ec)) {
        // Added only when the language file exists as a regular file.
        args.emplace_back("--language");
        args.push_back(LanguageFilePath);
    }
    // "--" ends the options, so a path that starts with a dash is still read as the path.
    args.emplace_back("--");
    args.push_back(path);
    ChildLimits childLimits;
    // The outside wall-clock limit is the reader's own --max-ms plus process.grace. The CPU limit
    // is maxTime rounded up to whole seconds plus process.cpuSeconds, so 90500 ms with cpuSeconds
    // 10 gives 101.
    childLimits.wallClock = limits.maxTime + process.grace;
    childLimits.cpuSeconds = static_cast<int>(WholeSeconds(limits.maxTime)) + process.cpuSeconds;
    childLimits.addressSpaceBytes = process.memoryBytes;
    childLimits.maxOutputBytes = kMaxReportBytes;
    const ChildRun run = RunLimitedChild(args, childLimits, process.keepWaiting);
    // Filled before the end is examined, so the reader's error output is kept whatever way it
    // ended.
    if (process.readerErrors)
        *process.readerErrors = run.errorTail;
    // Parsed for every ending, because lastStep is also needed for time-outs, signals and bad
    // exits.
    const ParsedWalkReport report = ParseWalkReport(run.out);

    switch (run.end) {
    case ChildRun::End::NotStarted: {
        DiscWalk walk;
        walk.problems.push_back(Format(Text("TLAPP_DiscReaderMissing"), {program, std::strerror(run.startError)}));
        return walk;
    }
    case ChildRun::End::Abandoned: {
        DiscWalk walk;
        walk.problems.push_back(Text("TLAPP_DiscReaderAbandoned"));
        return walk;
    }
    case ChildRun::End::TimedOut:
        return StoppedWalk(Format(Text("TLAPP_DiscReaderTime"), {WholeSeconds(childLimits.wallClock)}),
                           report.lastStep);
    case ChildRun::End::Signalled: {
        // A SIGKILL counts as hitting the CPU limit only once the child's CPU time has reached the
        // limit; any other signal is reported as a crash.
        const bool cpu = run.signal == SIGXCPU ||
                         (run.signal == SIGKILL && run.cpuTime >= std::chrono::seconds(childLimits.cpuSeconds));
        if (cpu)
            return StoppedWalk(Format(Text("TLAPP_DiscReaderCpu"), {std::int64_t{childLimits.cpuSeconds}}),
                               report.lastStep);
        return StoppedWalk(Format(Text("TLAPP_DiscReaderCrash"), {SignalName(run.signal)}), report.lastStep);
    }
    case ChildRun::End::Exited: break;
    }
    switch (run.exitCode) {
    case kWalkerDone:
        // A normal exit still counts as garbled when the report is incomplete or the output passed
        // kMaxReportBytes.
        if (report.complete && !run.outputCut)
            return report.walk;
        return StoppedWalk(Text("TLAPP_DiscReaderGarbled"), report.lastStep);
    case kWalkerOutOfMemory:
        return StoppedWalk(
            Format(Text("TLAPP_DiscReaderMemory"), {static_cast<std::int64_t>(childLimits.addressSpaceBytes >> 20)}),
            report.lastStep);
    case kWalkerStuck: {
        DiscWalk walk;
        // A stuck reader's last step goes straight into the loop text rather than through
        // StoppedWalk.
        walk.problems.push_back(Format(Text("TLAPP_DiscReaderLoop"), {report.lastStep}));
        return walk;
    }
    default: return StoppedWalk(Format(Text("TLAPP_DiscReaderExit"), {std::int64_t{run.exitCode}}), report.lastStep);
    }
}

std::string DescribePage(const MenuPageRef& page)
{
    // Title set 0 stands for the video manager.
    const std::int64_t set = page.titleSet;
    const std::int64_t pgc = page.pgc;
    if (pgc == 0) // the player could not say which
        return set == 0 ? Text("TLAPP_WalkSomeManagerMenu") : Format(Text("TLAPP_WalkSomeSetMenu"), {set});
    if (set == 0)
        return Format(Text("TLAPP_WalkManagerMenu"), {pgc});
    return Format(Text("TLAPP_WalkSetMenu"), {pgc, set});
}

std::string DescribeTarget(const WalkTarget& target)
{
    switch (target.kind) {
    case WalkTarget::Kind::None: return Text("TLAPP_WalkNotWalked");
    case WalkTarget::Kind::Title: return Format(Text("TLAPP_WalkTitle"), {std::int64_t{target.number}});
    case WalkTarget::Kind::Page: return DescribePage(target.page);
    case WalkTarget::Kind::Stop: return Text("TLAPP_WalkStop");
    case WalkTarget::Kind::Loop: return Format(Text("TLAPP_WalkTitleAgain"), {std::int64_t{target.number}});
    case WalkTarget::Kind::Failed: return Format(Text("TLAPP_WalkFailure"), {target.text});
    }
    // Reached only when a kind falls outside the listed cases.
    return {};
}

std::string DescribeCoding(AudioCoding coding)
{
    switch (coding) {
    case AudioCoding::Ac3: return "AC-3";
    case AudioCoding::Mpeg: return "MPEG";
    case AudioCoding::Lpcm: return "LPCM";
    case AudioCoding::Dts: return "DTS";
    case AudioCoding::Other: break;
    }
    // Every coding without a fixed name, including Other, gets the translated text.
    return Text("TLAPP_WalkOtherCoding");
}

std::string FormatLength(std::int64_t ms)
{
    // Hours are not wrapped: 3723456 ms gives "1:02:03.456".
    const std::int64_t seconds = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::vector<std::string> DescribeWalk(const DiscWalk& walk)
{
    std::vector<std::string> lines;
    // Any tvSystem other than 0 reads as NTSC, and any aspect other than 0 reads as 16:9.
    const auto video = [](const WalkVideo& v) {
        return std::string(v.tvSystem == 0 ? "PAL" : "NTSC") + " " + (v.aspect == 0 ? "4:3" : "16:9");
    };
    const auto number = [](auto n) { return static_cast<std::int64_t>(n); };
    if (walk.managerMenu.present)
        lines.push_back(Format(Text("TLAPP_WalkManagerVideo"), {video(walk.managerMenu)}));
    for (const WalkedTitleSet& set : walk.titleSets) {
        std::string line =
            Format(Text("TLAPP_WalkSetVideo"), {number(set.number), video(set.titles)}) +
            (set.menus.present ? Format(Text("TLAPP_WalkSetMenus"), {video(set.menus)}) : Text("TLAPP_WalkSetNoMenus"));
        std::string audio;
        // Streams are joined with " + "; the channel count appears only when it is positive.
        for (const WalkAudio& stream : set.audio)
            audio += (audio.empty() ? "" : " + ") +
                     (stream.channels > 0
                          ? Format(Text("TLAPP_WalkChannels"), {DescribeCoding(stream.coding), number(stream.channels)})
                          : DescribeCoding(stream.coding));
        if (!audio.empty())
            line += Format(Text("TLAPP_WalkSetAudio"), {audio});
        lines.push_back(line);
    }
    // The singular text is used only for exactly one title.
    lines.push_back(Format(Text(walk.titles.size() == 1 ? "TLAPP_WalkTitlesOne" : "TLAPP_WalkTitles"),
                           {number(walk.titles.size())}));
    for (const WalkedTitle& title : walk.titles)
        lines.push_back("  " +
                        Format(Text("TLAPP_WalkTitleLine"),
                               {number(title.number), number(title.titleSet), FormatLength(title.lengthMs),
                                title.played ? Format(Text("TLAPP_WalkReturnsTo"), {DescribeTarget(title.returnsTo)})
                                             : Text("TLAPP_WalkNeverPlayed")}) +
                        (title.menuKeyLeadsTo.kind != WalkTarget::Kind::None
                             ? Format(Text("TLAPP_WalkMenuKeyLeads"), {DescribeTarget(title.menuKeyLeadsTo)})
                             : std::string()));
    lines.push_back(Format(Text("TLAPP_WalkFirstPlayLine"), {DescribeTarget(walk.firstPlay)}));
    // Space-separated title numbers, printed only when the walk recorded a play order.
    if (!walk.playOrder.empty()) {
        std::string order;
        for (int title : walk.playOrder)
            order += (order.empty() ? "" : " ") + std::to_string(title);
        lines.push_back(Format(Text("TLAPP_WalkPlayOrder"), {order}));
    }
    for (const WalkedPage& page : walk.pages) {
        lines.push_back(Format(Text(page.buttons.size() == 1 ? "TLAPP_WalkPageButtonsOne" : "TLAPP_WalkPageButtons"),
                               {DescribePage(page.page), number(page.buttons.size())}));
        for (const WalkedButton& button : page.buttons)
            lines.push_back(
                "  " + Format(Text("TLAPP_WalkButtonLine"), {number(button.number), DescribeTarget(button.leadsTo)}));
    }
    // Problems are listed last, after everything the walk found.
    for (const std::string& problem : walk.problems)
        lines.push_back(Format(Text("TLAPP_WalkProblem"), {problem}));
    return lines;
}

} // namespace tl
