// tessaline-cli: the production run without a window. It reads the stored
// options as the window does, adds the files given as titles, and runs the
// same steps on an event loop of its own until the run ends.
#include <unistd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/Globals.h"
#include "authoring/MenuTemplate.h"
#include "authoring/TitleLimit.h"
#include "authoring/DiscWalker.h"
#include "cli/CliOptions.h"
#include "cli/CliPrompts.h"
#include "cli/EraseCommand.h"
#include "cli/Interrupt.h"
#include "cli/ProgressPrinter.h"
#include "cli/WorkFolder.h"
#include "lang/LanguageFile.h"
#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "production/ProductionRun.h"
#include "project/MediaProbe.h"
#include "project/SizeBudget.h"
#include "project/TitleList.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kProgram = "tessaline-cli";

enum ExitCode : int {
    kExitDone = 0,
    kExitRunFailed = 1,
    kExitBadInput = 2,
    kExitDoneWithFaults = 3,
    kExitDoesNotFit = 4,
    kExitCheckFoundProblems = 5,
    kExitInterrupted = 130,
};

std::size_t TerminalWidth()
{
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

// Why a file given on the command line cannot be a title, or empty.
std::string FileProblem(const std::string& path, const tl::TitleList& titles)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status))
        return "no such file";
    if (fs::is_directory(status))
        return "is a folder, not a video file";
    if (!fs::is_regular_file(status))
        return "is not a regular file";
    if (::access(path.c_str(), R_OK) != 0)
        return "cannot be read (permission denied)";
    if (!tl::IsAcceptedExtension(tl::FileExtension(path)))
        return "is not of a video file type the program accepts";
    if (titles.ContainsExact(path))
        return "is given twice";
    return {};
}

// Why the disc cannot have menus from template k, or empty.
std::string TemplateProblem(int k, bool given)
{
    const std::vector<int> installed = tl::InstalledTemplates(tl::InstallDir);
    if (std::find(installed.begin(), installed.end(), k) != installed.end())
        return {};
    std::string list;
    for (const int number : installed)
        list += (list.empty() ? "" : ", ") + std::to_string(number);
    std::string text = "template " + std::to_string(k) + (given ? "" : " (the stored choice)") +
                       " does not exist in " + tl::InstallDir;
    text += installed.empty() ? "; no template is installed: make the disc with --no-menus"
                              : "; installed templates: " + list + " (--template N), or --no-menus for a disc without menus";
    return text;
}

// --check: walk a disc as a player does and print what it does.
int CheckDisc(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        std::cerr << kProgram << ": " << path << ": no such folder or image\n";
        return kExitBadInput;
    }
    const tl::DiscWalk walk = tl::WalkDisc(path);
    for (const std::string& line : tl::DescribeWalk(walk))
        std::cout << line << '\n';
    std::cout << std::flush;
    return walk.opened && walk.problems.empty() ? kExitDone : kExitCheckFoundProblems;
}

int Run(const tl::cli::CliOptions& options)
{
    tl::cli::ProgressPrinter printer(std::cout, ::isatty(STDOUT_FILENO) == 1, TerminalWidth());
    tl::cli::CliPrompts prompts(std::cerr, kProgram, options.keepGoing, [&printer] { printer.BreakLine(); },
                                options.burnAnyway);

    try {
        tl::InitPaths();
        tl::LoadOptions();
    } catch (const tl::Error& error) {
        prompts.ShowError(error.what());
    }
    try {
        tl::LoadLanguage(tl::LanguageFilePath);
    } catch (const tl::Error& error) {
        // the built-in texts stay in use
        prompts.ShowError(error.what());
    }

    if (options.erase)
        return tl::cli::RunErase(options, prompts, std::cout, ::isatty(STDOUT_FILENO) == 1);

    // The command line overrides the stored options for this run; nothing
    // here is ever saved.
    if (options.videoFormat)
        tl::Options.VideoFormat = static_cast<std::uint8_t>(*options.videoFormat);
    if (options.videoAspect)
        tl::Options.VideoAspect = static_cast<std::uint8_t>(*options.videoAspect);
    if (options.bitrate)
        tl::Options.Quality = *options.bitrate;
    if (options.workDir) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(fs::path(*options.workDir), ec);
        tl::Options.TempDir = tl::AddTrailingBackslash(ec ? *options.workDir : absolute.lexically_normal().string());
    }
    // Menus as in the window: the stored template unless one is given, none
    // with --no-menus.
    if (options.templateIndex)
        tl::Options.TemplateIndex = *options.templateIndex;
    tl::Options.TemplateDir = tl::TemplateFolder(tl::InstallDir, tl::Options.TemplateIndex);
    tl::NoMenuDvd = options.noMenus;
    if (options.fit)
        tl::Options.FitBitRateToDisc = true;
    if (!tl::NoMenuDvd) {
        if (const std::string problem = TemplateProblem(tl::Options.TemplateIndex, options.templateIndex.has_value());
            !problem.empty()) {
            prompts.Say(problem);
            return kExitBadInput;
        }
    }

    // Refused before a single file is probed or converted.
    if (const std::string tooMany = tl::TitleLimitProblem(options.files.size(), !options.noMenus); !tooMany.empty()) {
        prompts.Say(tooMany);
        return kExitBadInput;
    }

    tl::EventLoop loop;
    tl::TitleList titles;
    for (const std::string& file : options.files) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(fs::path(file), ec);
        const std::string path = ec ? file : absolute.lexically_normal().string();
        if (const std::string problem = FileProblem(path, titles); !problem.empty()) {
            prompts.Say(file + ": " + problem);
            return kExitBadInput;
        }
        const std::size_t before = titles.Count();
        const int textsBefore = prompts.TextsShown();
        tl::AddSourceFile(titles, path, prompts, loop);
        if (titles.Count() == before) {
            if (prompts.TextsShown() == textsBefore)
                prompts.Say(file + ": cannot be used as a title");
            return kExitBadInput;
        }
        if (tl::cli::InterruptSignal() != 0)
            return kExitInterrupted;
    }

    if (options.estimate) {
        // the estimate only: nothing is converted and no folder is made
        const tl::SizeBarState state = tl::ComputeSizeBar(titles, tl::CurrentBudgetSettings());
        std::cout << state.tooltip << std::endl;
        return state.warn || state.unknownTitles > 0 ? kExitDoesNotFit : kExitDone;
    }

    const std::string workDir = tl::Trim(tl::Options.TempDir);
    if (workDir.empty()) {
        prompts.Say("no working folder: give one with --workdir DIR");
        return kExitBadInput;
    }
    if (const std::string problem = tl::cli::MakeWorkFolder(workDir); !problem.empty()) {
        prompts.Say("cannot create the working folder " + workDir + ": " + problem);
        return kExitBadInput;
    }

    tl::ProductionRun run(loop, prompts, printer);
    if (!run.Burn(titles))
        return kExitRunFailed;  // the reason has been shown
    printer.SetStepCount(run.Steps().size());
    if (tl::Options.FitBitRateToDisc)
        prompts.Say("video bit rate chosen to fit the disc: " + std::to_string(run.Context().settings.quality) +
                    " kbit/s");

    bool cancelled = false;
    while (!printer.Ended()) {
        loop.RunUntil([&] { return printer.Ended() || (!cancelled && tl::cli::InterruptSignal() != 0); },
                      std::chrono::hours(1));
        if (!printer.Ended() && !cancelled && tl::cli::InterruptSignal() != 0) {
            cancelled = true;
            printer.BreakLine();
            run.Cancel();
        }
    }
    loop.ProcessMessages();

    const tl::RunSummary& summary = *printer.Summary();
    if (cancelled || summary.outcome == tl::JobOutcome::Cancelled) {
        prompts.Say("interrupted: the run was cancelled");
        return kExitInterrupted;
    }
    if (summary.outcome != tl::JobOutcome::Succeeded || summary.discFolder.empty()) {
        prompts.Say("no disc was made (the run ended in step " + std::to_string(summary.lastStep) + ")");
        return kExitRunFailed;
    }
    std::cout << summary.discFolder << "/VIDEO_TS" << std::endl;
    return summary.hadConversionErrors || prompts.WentOnDespiteFault() ? kExitDoneWithFaults : kExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tl::cli::ParseResult parsed = tl::cli::ParseCommandLine(args);
    if (!parsed.Ok()) {
        std::cerr << kProgram << ": " << parsed.error << '\n';
        if (parsed.showUsage)
            std::cerr << tl::cli::UsageText(kProgram);
        return kExitBadInput;
    }
    if (parsed.options.help) {
        std::cout << tl::cli::UsageText(kProgram);
        return kExitDone;
    }
    if (parsed.options.version) {
        std::cout << kProgram << " " << TESSALINE_VERSION << '\n';
        return kExitDone;
    }

    tl::EnsureUtf8Locale();
    if (parsed.options.check)
        return CheckDisc(*parsed.options.check);
    tl::cli::InstallInterruptHandlers();
    try {
        return Run(parsed.options);
    } catch (const std::exception& error) {
        std::cerr << kProgram << ": error: " << error.what() << '\n';
        return kExitRunFailed;
    }
}
