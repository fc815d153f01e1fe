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
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/ChosenVideoTs.h"
#include "app/Format.h"
#include "app/Globals.h"
#include "app/RunSettings.h"
#include "app/StartUp.h"
#include "app/ToolCheck.h"
#include "authoring/MenuTemplate.h"
#include "authoring/TitleLimit.h"
#include "authoring/DiscCheck.h"
#include "authoring/DiscWalker.h"
#include "burn/Burner.h"
#include "burn/ChooseWriter.h"
#include "cli/BurnCli.h"
#include "cli/CliOptions.h"
#include "cli/CliPrompts.h"
#include "cli/CliText.h"
#include "burn/EraseJob.h"
#include "cli/EraseCommand.h"
#include "cli/Interrupt.h"
#include "cli/ProgressPrinter.h"
#include "cli/WorkFolder.h"
#include "lang/LanguageFile.h"
#include "platform/Error.h"
#include "platform/EventLoop.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "engine/VirtualWriters.h"
#include "lang/Catalogue.h"
#include "production/BurnSession.h"
#include "production/MenuPreview.h"
#include "production/ProductionRun.h"
#include "project/MediaProbe.h"
#include "project/RunContext.h"
#include "project/SizeBudget.h"
#include "project/TitleList.h"

namespace fs = std::filesystem;
using tl::cli::CliText;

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

// Why a file given on the command line (as given) cannot be a title, or empty.
std::string FileProblem(const std::string& given, const std::string& path, const tl::TitleList& titles)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const char* key = nullptr;
    if (!fs::exists(status))
        key = "TLAPP_CliNoSuchFile";
    else if (fs::is_directory(status))
        key = "TLAPP_CliFileIsFolder";
    else if (!fs::is_regular_file(status))
        key = "TLAPP_CliFileNotRegular";
    else if (::access(path.c_str(), R_OK) != 0)
        key = "TLAPP_CliFileUnreadable";
    else if (!tl::IsAcceptedExtension(tl::FileExtension(path)))
        key = "TLAPP_CliFileTypeRefused";
    else if (titles.ContainsExact(path))
        key = "TLAPP_CliFileTwice";
    return key ? CliText(key, {given}) : std::string();
}

// Why the disc cannot have menus from template k, or empty.
std::string TemplateProblem(int k, bool given, int videoFormat)
{
    const std::vector<int> installed = tl::InstalledTemplates(tl::InstallDir);
    if (std::find(installed.begin(), installed.end(), k) != installed.end())
        return tl::MenuTemplateProblem(tl::TemplateFolder(tl::InstallDir, k), videoFormat);
    std::string list;
    for (const int number : installed)
        list += (list.empty() ? "" : ", ") + std::to_string(number);
    const std::string missing = CliText(given ? "TLAPP_CliTemplateMissing" : "TLAPP_CliStoredTemplateMissing",
                                        {std::int64_t{k}, tl::InstallDir});
    return installed.empty() ? CliText("TLAPP_CliNoTemplateInstalled", {missing})
                             : CliText("TLAPP_CliInstalledTemplates", {missing, list});
}

// --check-tools: every program a run needs, where it is and its version; the
// missing ones named with their packages on standard error.
int CheckTools()
{
    const std::vector<tl::ToolStatus> checked = tl::CheckTools(true);
    std::cout << tl::ToolTable(checked);
    std::string missing = tl::MissingToolsText(tl::MissingTools(checked, true));
    if (missing.empty())
        return kExitDone;
    std::erase(missing, '\r');
    std::cerr << missing << '\n';
    return kExitRunFailed;
}

// --check: walk a disc as a player does (in the disc reader program), print
// what it does, and hold it to the rules of any disc.
int CheckDisc(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        std::cerr << kProgram << ": " << tl::VisibleControls(CliText("TLAPP_CliNoFolderOrImage", {path})) << '\n';
        return kExitBadInput;
    }
    const tl::DiscWalk walk = tl::WalkDisc(path);
    for (const std::string& line : tl::DescribeWalk(walk))
        std::cout << line << '\n';
    const std::vector<std::string> broken = tl::DiscRuleFindings(walk);
    for (const std::string& finding : broken)
        std::cout << CliText("TLAPP_CliProblem", {finding}) << '\n';
    std::cout << std::flush;
    return walk.opened && walk.problems.empty() && broken.empty() ? kExitDone : kExitCheckFoundProblems;
}

// The burner, its writer list and what the burn session borrows of them.
struct BurnDesk {
    BurnDesk(tl::EventLoop& l, tl::UserPrompts& prompts)
        : loop(l), burner(l, prompts), writers(burner, view, prompts, false, tl::TransportOf(tl::Options.IsWin9x)),
          station(burner, writers)
    {}

    // Starts the engine, finds the writers and chooses one and its speed;
    // -1 to go on, else the exit code.
    int Prepare(const tl::cli::CliOptions& options, const tl::RunSettings& settings, tl::cli::CliPrompts& say)
    {
        // Status texts on standard error, as the window's status bar shows them.
        burner.Events().SetOnStatus(
            [&say](const std::string& text, std::int32_t) {
                if (text != tl::Text("IDS_Main_Info_RefreshDevice"))
                    say.Say(text);
            },
            this);
        burner.StartEngine();
        burner.TransportType = tl::TransportOf(tl::Options.IsWin9x);
        burner.DiscLabel = settings.dvdLabel;
        RefreshWriters();
        if (view.entries.empty())
            return kExitRunFailed; // "Find no writable device!" has been said
        if (options.listWriters)
            return -1;
        std::string spec = options.writer.value_or(std::string());
        int index = -1;
        if (!spec.empty()) {
            const tl::WriterChoice choice = tl::ChooseWriter(writers, spec);
            if (!choice.Ok()) {
                say.Say(CliText("TLAPP_CliNoSuchWriter", {spec, choice.error}));
                return kExitBadInput;
            }
            index = choice.index;
        } else if (const std::string stored = tl::StoredWriterChoice(); !stored.empty()) {
            // the writer chosen last in the window, else the one it starts with
            index = tl::ChooseWriter(writers, stored).index;
        }
        if (index >= 0)
            writers.WriterChosen(index);
        if (options.speed && !tl::cli::FindSpeed(*options.speed, burner)) {
            std::string offered;
            for (const auto& item : burner.WriteSpeeds.Items)
                offered += (offered.empty() ? "" : ", ") + item.StrSpeed;
            say.Say(CliText("TLAPP_CliNoSuchSpeed",
                            {*options.speed, offered.empty() ? CliText("TLAPP_CliNoSpeeds") : offered}));
            return kExitBadInput;
        }
        station.readBurnSettings = [this, options] {
            burner.BurnOptions.TestMode = options.testMode;
            // Read back by default what the machine's drives wrote; a
            // virtual writer's image is read back when asked for.
            burner.BurnOptions.Verify = options.verify.value_or(tl::IsLibraryDrive(burner.DeviceName));
            burner.BurnOptions.Copies = options.copies;
            if (options.speed) {
                if (const auto i = tl::cli::FindSpeed(*options.speed, burner)) {
                    burner.BurnOptions.WriteSpeedX = burner.WriteSpeeds.Items[*i].SpeedInPoint;
                    burner.BurnOptions.WriteSpeedKBps = burner.WriteSpeeds.Items[*i].SpeedInSize;
                }
            }
        };
        // The session's offer to erase a used rewritable disc, taken with
        // --erase-if-needed: a quick erase on the chosen writer, then the
        // session looks at the disc again.
        station.offerErase = [this, &say](std::function<void()> done) {
            erase = std::make_unique<tl::EraseJob>(burner, tl::EraseSettings{});
            erase->SetFinishedHandler([this, &say, done = std::move(done)](const tl::JobResult& result) {
                if (result.outcome != tl::JobOutcome::Succeeded)
                    say.Say(CliText("TLAPP_CliNotErased", {result.reason.empty() ? erase->Detail() : result.reason}));
                done();
            });
            erase->Start();
        };
        return -1;
    }

    // Nothing the session started is still under way: no search, write or
    // erase (a cancelled session has given the drive back).
    bool Idle() const
    {
        return !writers.Refreshing() && !burner.VideoThreadRunning() && !burner.EraseThreadRunning() &&
               !(erase && erase->Running());
    }

    // The writers searched and listed; a writer that cannot be opened raises its error here.
    void RefreshWriters()
    {
        std::optional<std::exception_ptr> ended;
        writers.RefreshWriters(false, [&ended](const std::exception_ptr& error) { ended = error; });
        loop.RunUntil([&ended] { return ended.has_value(); }, std::chrono::hours(1));
        if (ended && *ended)
            std::rethrow_exception(*ended);
    }

    tl::EventLoop& loop;
    tl::TsbBurner burner;
    tl::cli::TextWriterView view;
    tl::TsbWriterList writers;
    tl::BurnStation station;
    // The erase the session asked for last.
    std::unique_ptr<tl::EraseJob> erase;
};

// --burn-folder: the "Burn VIDEO_TS" command; --burn-image: the same with an image file.
int BurnFolder(const std::string& chosen, bool image, const std::string& discLabel, BurnDesk& desk, tl::EventLoop& loop,
               tl::UserPrompts& burnPrompts, tl::cli::CliPrompts& prompts)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(chosen), ec);
    const std::string path = ec ? chosen : absolute.lexically_normal().string();
    std::optional<std::string> discFolder;
    if (image) {
        if (!fs::is_regular_file(path, ec)) {
            prompts.Say(CliText("TLAPP_CliNoSuchFile", {chosen}));
            return kExitBadInput;
        }
        if (!tl::IsDiscImageName(path)) {
            prompts.Say(CliText("TLAPP_NotADiscImage", {tl::VisibleControls(chosen)}));
            return kExitBadInput;
        }
        discFolder = fs::path(path).parent_path().string();
    } else {
        if (!fs::is_directory(path, ec)) {
            prompts.Say(CliText("TLAPP_CliNoSuchFolder", {chosen}));
            return kExitBadInput;
        }
        discFolder = tl::DiscFolderOfChosenVideoTs(path, burnPrompts);
        if (!discFolder)
            return kExitBadInput;
    }
    tl::BurnSessionJob job(loop, burnPrompts, desk.station, *discFolder, discLabel);
    if (image)
        job.SetImage(path);
    std::optional<tl::JobResult> result;
    job.SetFinishedHandler([&result](const tl::JobResult& r) { result = r; });
    {
        // Ctrl+C stops a running write as the dialog's Cancel does, and
        // anything before the write ends the session.
        const tl::cli::InterruptWatcher watcher(loop, [&] {
            if (!result && !job.CancelBurn())
                job.Cancel();
        });
        job.Start();
        loop.RunUntil([&] { return result.has_value() && desk.Idle(); }, std::chrono::hours(24));
    }
    if (!result || result->outcome != tl::JobOutcome::Succeeded) {
        if (result && !result->reason.empty())
            prompts.ShowError(result->reason);
        return result && result->outcome == tl::JobOutcome::Cancelled ? kExitInterrupted : kExitRunFailed;
    }
    const std::string written =
        job.DiscWritten() ? tl::engine::VirtualDiscImage(tl::InstallDir, desk.burner.DeviceName) : std::string();
    std::cout << (!written.empty() ? written
                  : image          ? path
                                   : tl::RemoveTrailingBackslash(*discFolder) + "/VIDEO_TS")
              << std::endl;
    return prompts.WentOnDespiteFault() ? kExitDoneWithFaults : kExitDone;
}

// Reading the flags: the stored options with the command line over them,
// for this run only; nothing is written back. nullopt after the line that
// says why the run cannot be made.
std::optional<tl::RunSettings> ReadFlags(const tl::cli::CliOptions& options, tl::cli::CliPrompts& prompts)
{
    tl::RunSettings settings = tl::StoredRunSettings();
    if (options.videoFormat)
        settings.videoFormat = *options.videoFormat;
    if (options.videoAspect)
        settings.videoAspect = *options.videoAspect;
    if (options.bitrate)
        settings.quality = *options.bitrate;
    if (options.jobs)
        settings.conversionLanes = *options.jobs;
    if (options.workDir) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(fs::path(*options.workDir), ec);
        settings.workDir = tl::AddTrailingBackslash(ec ? *options.workDir : absolute.lexically_normal().string());
    }
    // Menus as in the window: the stored template unless one is given, none
    // with --no-menus.
    if (options.templateIndex)
        settings.templateIndex = *options.templateIndex;
    settings.noMenus = options.noMenus;
    if (options.fit)
        settings.fitToDisc = true;
    if (options.firstAudioOnly)
        settings.firstAudioOnly = true;
    if (options.menuTitle)
        settings.menuTitle = *options.menuTitle;
    if (!settings.noMenus) {
        if (const std::string problem = TemplateProblem(settings.templateIndex, options.templateIndex.has_value(),
                                                        static_cast<int>(settings.videoFormat));
            !problem.empty()) {
            prompts.Say(problem);
            return std::nullopt;
        }
    }

    // Refused before a single file is probed or converted.
    if (const std::string tooMany = tl::TitleLimitProblem(options.files.size(), !options.noMenus); !tooMany.empty()) {
        prompts.Say(tooMany);
        return std::nullopt;
    }
    return settings;
}

// Adding the titles: every file checked and probed, in the order given, and
// named as --name says; one that cannot be a title stops everything. -1 to
// go on, else the exit code.
int AddTitles(const tl::cli::CliOptions& options, tl::TitleList& titles, tl::cli::CliPrompts& prompts,
              tl::EventLoop& loop)
{
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        const std::string& file = options.files[f];
        std::error_code ec;
        const fs::path absolute = fs::absolute(fs::path(file), ec);
        const std::string path = ec ? file : absolute.lexically_normal().string();
        // A path no system call could take is said as it is, not as "no such file".
        if (const std::string problem = tl::SourcePathProblem(path); !problem.empty()) {
            prompts.Say(problem);
            return kExitBadInput;
        }
        if (const std::string problem = FileProblem(file, path, titles); !problem.empty()) {
            prompts.Say(problem);
            return kExitBadInput;
        }
        const std::size_t before = titles.Count();
        const int textsBefore = prompts.TextsShown();
        tl::AddFilesJob adding(titles, {path}, prompts, loop);
        std::optional<tl::JobResult> added;
        adding.SetFinishedHandler([&added](const tl::JobResult& result) { added = result; });
        adding.Start();
        loop.RunUntil([&added] { return added.has_value(); }, std::chrono::hours(1));
        if (added && added->outcome == tl::JobOutcome::Failed)
            throw tl::Error(added->reason);
        if (titles.Count() == before) {
            if (prompts.TextsShown() == textsBefore)
                prompts.Say(CliText("TLAPP_CliFileNoTitle", {file}));
            return kExitBadInput;
        }
        if (f < options.titleNames.size() && options.titleNames[f])
            titles.SetName(titles.Count() - 1, *options.titleNames[f]);
        if (tl::cli::InterruptSignal() != 0)
            return kExitInterrupted;
    }
    return -1;
}

// --preview-menu: menu page 1 as the disc will show it, written as a PNG
// file whose path is the last line; nothing is converted.
int PreviewMenu(const tl::TitleList& titles, const tl::RunSettings& settings, const std::string& file)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(file), ec);
    const std::string path = ec ? file : absolute.lexically_normal().string();
    tl::SaveMenuPreview(tl::SnapshotRun(titles, settings), path);
    std::cout << path << std::endl;
    return kExitDone;
}

// Printing: how the run ended, and as the last line the finished folder or
// the disc image written; the exit code.
int PrintOutcome(const tl::RunSummary& summary, bool cancelled, const tl::cli::CliOptions& options,
                 const BurnDesk* desk, tl::cli::CliPrompts& prompts)
{
    if (cancelled || summary.outcome == tl::JobOutcome::Cancelled) {
        prompts.Say(CliText("TLAPP_CliInterrupted"));
        return kExitInterrupted;
    }
    if (summary.outcome != tl::JobOutcome::Succeeded || summary.discFolder.empty()) {
        prompts.Say(CliText("TLAPP_CliNoDisc", {std::int64_t{summary.lastStep}}));
        return kExitRunFailed;
    }
    if (desk && options.writer && !options.testMode) {
        // the disc is written; a virtual writer tells its image
        const std::string image = tl::engine::VirtualDiscImage(tl::InstallDir, desk->burner.DeviceName);
        std::cout << (image.empty() ? summary.discFolder + "/VIDEO_TS" : image) << std::endl;
    } else {
        std::cout << summary.discFolder << "/VIDEO_TS" << std::endl;
    }
    return summary.hadConversionErrors || prompts.WentOnDespiteFault() ? kExitDoneWithFaults : kExitDone;
}

// Running: the production run of the titles until its last step has ended;
// then its outcome printed. The exit code.
int RunProduction(const tl::TitleList& titles, const tl::RunSettings& settings, const tl::cli::CliOptions& options,
                  BurnDesk* desk, tl::EventLoop& loop, tl::UserPrompts& burnPrompts, tl::cli::CliPrompts& prompts,
                  tl::cli::ProgressPrinter& printer)
{
    const std::string workDir = tl::Trim(settings.workDir);
    if (workDir.empty()) {
        prompts.Say(CliText("TLAPP_CliNoWorkdir"));
        return kExitBadInput;
    }
    // A folder the run would refuse is refused before it is made.
    if (!tl::IsUsableFolderPath(workDir)) {
        prompts.Say(tl::Format(tl::Text("TLAPP_BadWorkingFolder"), {tl::VisibleControls(workDir)}));
        return kExitBadInput;
    }
    std::vector<fs::path> madeFolders;
    if (const std::string problem = tl::cli::MakeWorkFolder(workDir, &madeFolders); !problem.empty()) {
        prompts.Say(CliText("TLAPP_CliWorkdirNotMade", {workDir, problem}));
        return kExitBadInput;
    }

    tl::ProductionRun run(loop, burnPrompts, printer);
    // The burn session forwards the write's progress to the printer, the
    // observer of every step.
    if (desk && options.writer)
        run.SetBurnStation(&desk->station);
    if (!run.Burn(titles, settings)) {
        // the reason has been shown; a refused run leaves no folder made for it
        tl::cli::RemoveMadeFolders(madeFolders);
        return run.LastRefusal() == tl::ProductionRun::Refusal::Installation ? kExitRunFailed : kExitBadInput;
    }
    printer.SetStepCount(run.Steps().size());
    if (settings.fitToDisc)
        prompts.Say(CliText("TLAPP_CliFitRate", {std::int64_t{run.Context().settings.quality}}));

    // Ctrl+C: a running write stops as the dialog's Cancel stops it (the
    // session ends as a cancelled burn and gives the drive back); any other
    // step is cancelled with the run.
    bool cancelled = false;
    {
        const tl::cli::InterruptWatcher watcher(loop, [&] {
            if (printer.Ended())
                return;
            cancelled = true;
            printer.BreakLine();
            auto* session = dynamic_cast<tl::BurnSessionJob*>(printer.CurrentJob());
            if (!session || !session->CancelBurn())
                run.Cancel();
        });
        while (!printer.Ended() || (desk && !desk->Idle()))
            loop.RunUntil([&] { return printer.Ended() && (!desk || desk->Idle()); }, std::chrono::hours(1));
    }
    return PrintOutcome(*printer.Summary(), cancelled, options, desk, prompts);
}

int Run(const tl::cli::CliOptions& options)
{
    tl::cli::ProgressPrinter printer(std::cout, ::isatty(STDOUT_FILENO) == 1, TerminalWidth());
    tl::cli::CliPrompts prompts(
        std::cerr, kProgram, options.keepGoing, [&printer] { printer.BreakLine(); }, options.burnAnyway);

    tl::StartUp(prompts);

    if (options.erase)
        return tl::cli::RunErase(options, prompts, std::cout, ::isatty(STDOUT_FILENO) == 1);

    std::optional<tl::RunSettings> settings = ReadFlags(options, prompts);
    if (!settings)
        return kExitBadInput;

    tl::EventLoop loop;
    tl::cli::BurnPrompts burnPrompts(prompts, options.eraseIfNeeded, options.copies > 1 && ::isatty(STDIN_FILENO) == 1);
    const bool burning = options.writer || options.burnFolder || options.burnImage || options.listWriters;
    std::optional<BurnDesk> desk;
    if (burning) {
        desk.emplace(loop, burnPrompts);
        if (const int code = desk->Prepare(options, *settings, prompts); code >= 0)
            return code;
        if (options.listWriters) {
            tl::cli::PrintWriters(std::cout, desk->writers, desk->view, desk->burner);
            return kExitDone;
        }
    }
    if (options.burnFolder || options.burnImage)
        return BurnFolder(options.burnImage.value_or(options.burnFolder.value_or("")), options.burnImage.has_value(),
                          settings->dvdLabel, *desk, loop, burnPrompts, prompts);
    // The disc the estimate and fitting plan for: as given, else the disc in
    // the chosen writer, else a DVD-5.
    settings->discBytes =
        options.targetBytes ? *options.targetBytes
                            : tl::DiscBytesFor(tl::Options.DiscTarget, desk ? desk->writers.SelectedDiscCapacity() : 0);

    tl::TitleList titles;
    if (const int code = AddTitles(options, titles, prompts, loop); code >= 0)
        return code;
    if (options.previewMenu)
        return PreviewMenu(titles, *settings, *options.previewMenu);

    if (options.estimate) {
        // the estimate only: nothing is converted and no folder is made
        const tl::SizeBarState state = tl::ComputeSizeBar(titles, tl::BudgetSettingsFor(*settings));
        std::cout << state.tooltip << std::endl;
        return state.warn || state.unknownTitles > 0 ? kExitDoesNotFit : kExitDone;
    }
    return RunProduction(titles, *settings, options, desk ? &*desk : nullptr, loop, burnPrompts, prompts, printer);
}

} // namespace

int main(int argc, char** argv)
{
    // From its first word on, the command line speaks the language chosen in the window.
    tl::ReadChosenLanguage();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const tl::cli::ParseResult parsed = tl::cli::ParseCommandLine(args);
    if (!parsed.Ok()) {
        std::cerr << kProgram << ": " << tl::VisibleControls(parsed.error) << '\n';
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
    if (parsed.options.checkTools)
        return CheckTools();
    if (parsed.options.check)
        return CheckDisc(*parsed.options.check);
    tl::cli::InstallInterruptHandlers();
    try {
        return Run(parsed.options);
    } catch (const std::exception& error) {
        std::cerr << kProgram << ": " << tl::VisibleControls(CliText("TLAPP_CliError", {error.what()})) << '\n';
        return kExitRunFailed;
    }
}
