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

constexpr const char* kWalkerName = "tlwalk";

// The report of a walk that goes round and round can be long, but never this long.
constexpr std::size_t kMaxReportBytes = 8U << 20;

std::int64_t WholeSeconds(std::chrono::milliseconds time)
{
    return static_cast<std::int64_t>((time.count() + 999) / 1000);
}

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
    if (!step.empty())
        reason = Format(Text("TLAPP_DiscReaderWhile"), {reason, step});
    walk.problems.push_back(Format(Text("TLAPP_DiscReaderStopped"), {reason}));
    return walk;
}

} // namespace

const WalkedPage* DiscWalk::FindPage(const MenuPageRef& page) const
{
    for (const WalkedPage& walked : pages)
        if (walked.page == page)
            return &walked;
    return nullptr;
}

std::string WalkerProgram(const WalkerProcess& process)
{
    if (!process.program.empty())
        return process.program;
    return (InstallDir.empty() ? ProgramFolder() : AddTrailingBackslash(InstallDir)) + kWalkerName;
}

DiscWalk WalkDisc(const std::string& path, const WalkLimits& limits, const WalkerProcess& process)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        DiscWalk walk;
        walk.problems.push_back(path + ": no such folder or image");
        return walk;
    }
    const std::string program = WalkerProgram(process);
    const std::vector<std::string> args{program,
                                        "--max-blocks",
                                        std::to_string(limits.maxBlocks),
                                        "--max-leg-blocks",
                                        std::to_string(limits.maxBlocksPerLeg),
                                        "--max-domain-steps",
                                        std::to_string(limits.maxStepsPerDomain),
                                        "--max-ms",
                                        std::to_string(limits.maxTime.count()),
                                        "--max-pages",
                                        std::to_string(limits.maxPages),
                                        "--",
                                        path};
    ChildLimits childLimits;
    childLimits.wallClock = limits.maxTime + process.grace;
    childLimits.cpuSeconds = static_cast<int>(WholeSeconds(limits.maxTime)) + process.cpuSeconds;
    childLimits.addressSpaceBytes = process.memoryBytes;
    childLimits.maxOutputBytes = kMaxReportBytes;
    const ChildRun run = RunLimitedChild(args, childLimits, process.keepWaiting);
    if (process.readerErrors)
        *process.readerErrors = run.errorTail;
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
        if (report.complete && !run.outputCut)
            return report.walk;
        return StoppedWalk(Text("TLAPP_DiscReaderGarbled"), report.lastStep);
    case kWalkerOutOfMemory:
        return StoppedWalk(
            Format(Text("TLAPP_DiscReaderMemory"), {static_cast<std::int64_t>(childLimits.addressSpaceBytes >> 20)}),
            report.lastStep);
    case kWalkerStuck: {
        DiscWalk walk;
        walk.problems.push_back(Format(Text("TLAPP_DiscReaderLoop"), {report.lastStep}));
        return walk;
    }
    default: return StoppedWalk(Format(Text("TLAPP_DiscReaderExit"), {std::int64_t{run.exitCode}}), report.lastStep);
    }
}

std::string DescribePage(const MenuPageRef& page)
{
    if (page.pgc == 0) // the player could not say which
        return page.titleSet == 0 ? std::string("a menu of the video manager")
                                  : "a menu of title set " + std::to_string(page.titleSet);
    if (page.titleSet == 0)
        return "menu " + std::to_string(page.pgc) + " of the video manager";
    return "menu " + std::to_string(page.pgc) + " of title set " + std::to_string(page.titleSet);
}

std::string DescribeTarget(const WalkTarget& target)
{
    switch (target.kind) {
    case WalkTarget::Kind::None: return "(not walked)";
    case WalkTarget::Kind::Title: return "title " + std::to_string(target.number);
    case WalkTarget::Kind::Page: return DescribePage(target.page);
    case WalkTarget::Kind::Stop: return "stop";
    case WalkTarget::Kind::Loop: return "title " + std::to_string(target.number) + " again";
    case WalkTarget::Kind::Failed: return "failure: " + target.text;
    }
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
    return "another coding";
}

std::string FormatLength(std::int64_t ms)
{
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
    const auto video = [](const WalkVideo& v) {
        return std::string(v.tvSystem == 0 ? "PAL" : "NTSC") + " " + (v.aspect == 0 ? "4:3" : "16:9");
    };
    if (walk.managerMenu.present)
        lines.push_back("video manager menu: " + video(walk.managerMenu));
    for (const WalkedTitleSet& set : walk.titleSets) {
        std::string line = "title set " + std::to_string(set.number) + ": titles " + video(set.titles) +
                           (set.menus.present ? ", menus " + video(set.menus) : std::string(", no menus"));
        for (std::size_t i = 0; i < set.audio.size(); ++i) {
            const WalkAudio& audio = set.audio[i];
            line += (i == 0 ? ", audio " : " + ") + DescribeCoding(audio.coding) +
                    (audio.channels > 0 ? " " + std::to_string(audio.channels) + " ch" : std::string());
        }
        lines.push_back(line);
    }
    lines.push_back(std::to_string(walk.titles.size()) + (walk.titles.size() == 1 ? " title" : " titles"));
    for (const WalkedTitle& title : walk.titles)
        lines.push_back("  title " + std::to_string(title.number) + " (title set " + std::to_string(title.titleSet) +
                        "): " + FormatLength(title.lengthMs) + ", " +
                        (title.played ? "returns to " + DescribeTarget(title.returnsTo) : std::string("never played")) +
                        (title.menuKeyLeadsTo.kind != WalkTarget::Kind::None
                             ? ", the menu key leads to " + DescribeTarget(title.menuKeyLeadsTo)
                             : std::string()));
    lines.push_back("first play: " + DescribeTarget(walk.firstPlay));
    if (!walk.playOrder.empty()) {
        std::string order = "play order:";
        for (int title : walk.playOrder)
            order += " " + std::to_string(title);
        lines.push_back(order);
    }
    for (const WalkedPage& page : walk.pages) {
        lines.push_back(DescribePage(page.page) + ": " + std::to_string(page.buttons.size()) +
                        (page.buttons.size() == 1 ? " button" : " buttons"));
        for (const WalkedButton& button : page.buttons)
            lines.push_back("  button " + std::to_string(button.number) + " -> " + DescribeTarget(button.leadsTo));
    }
    for (const std::string& problem : walk.problems)
        lines.push_back("problem: " + problem);
    return lines;
}

} // namespace tl
