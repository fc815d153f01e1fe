/*
 * Blanks the rewritable disc in one writer for the command line. RunErase starts the burn engine,
 * fills a writer list through a view that shows nothing and waits on one event loop until that
 * refresh reports. It then picks the writer named by --writer and prints the writer and disc.
 * After that it runs an EraseJob whose progress EraseProgressLines prints. The job's outcome, and
 * on failure a fresh disc check, give the exit status.
 */
#include "cli/EraseCommand.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/Format.h"
#include "app/Globals.h"
#include "burn/BurnTypes.h"
#include "burn/Burner.h"
#include "burn/ChooseWriter.h"
#include "burn/EraseJob.h"
#include "burn/WriterList.h"
#include "cli/CliOptions.h"
#include "cli/CliPrompts.h"
#include "cli/CliText.h"
#include "cli/Interrupt.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "platform/EventLoop.h"

namespace tl::cli {

namespace {

// The writer box of the window, as lines nobody sees: only the count matters here.
class SilentWriterView : public WriterListView {
public:
    void ClearWriters() override {}
    void AddWriter(const std::string&) override {}
    void SetWriterIndex(int) override {}
    void DiscStateChanged() override {}
};

// The erase's percent, drawn in place on a terminal, else one line per change.
class EraseProgressLines : public JobObserver {
public:
    EraseProgressLines(std::ostream& out, bool inPlace) : out_(out), inPlace_(inPlace) {}
    ~EraseProgressLines() override { EndLine(); }

    void JobProgressed(const JobProgress& progress) override
    {
        // Negative and repeated percents print nothing, so a pipe gets one line per new value: 3,
        // 3, 4 prints two lines.
        if (progress.percent < 0 || progress.percent == last_)
            return;
        last_ = progress.percent;
        const std::string line = status_ + " " + std::to_string(progress.percent) + "%";
        if (inPlace_) {
            // The carriage return goes back to the start of the line and the escape clears its
            // rest, since a shorter line would leave old characters; open_ notes that the line
            // still needs its break.
            out_ << '\r' << line << "\x1b[K" << std::flush;
            open_ = true;
        } else {
            out_ << line << '\n' << std::flush;
        }
    }
    // The job's status text prefixes the following progress lines; until one comes, the
    // catalogue's erasing text does.
    void JobInfo(const std::string& text) override { status_ = text; }
    void EndLine()
    {
        // EndLine runs both from RunErase and from the destructor; clearing open_ keeps the second
        // call from printing an empty line.
        if (open_)
            out_ << '\n' << std::flush;
        open_ = false;
    }

private:
    std::ostream& out_;
    bool inPlace_;
    bool open_ = false;
    // Starts at -1 so the first percent, 0 included, is printed.
    int last_ = -1;
    std::string status_ = Text("TLAPP_CliErasing");
};

} // namespace

int RunErase(const CliOptions& options, CliPrompts& prompts, std::ostream& out, bool inPlace)
{
    constexpr int kErased = 0, kFailed = 1, kRefused = 2;
    EventLoop loop;
    TsbBurner burner(loop, prompts);
    burner.StartEngine();
    SilentWriterView view;
    TsbWriterList writers(burner, view, prompts, true, TransportOf(Options.IsWin9x));
    // Empty while the refresh has not reported; holding a null exception_ptr means it ended
    // without error.
    std::optional<std::exception_ptr> found;
    writers.RefreshWriters(false, [&found](const std::exception_ptr& error) { found = error; });
    loop.RunUntil([&found] { return found.has_value(); }, std::chrono::hours(1));
    try {
        // If the hour passes with no report, found stays empty and the writer count decides.
        if (found && *found)
            std::rethrow_exception(*found);
        if (writers.WriterCount() == 0)
            return kRefused; // "Find no writable device!" has been said
        if (options.writer) {
            const WriterChoice choice = ChooseWriter(writers, *options.writer);
            if (!choice.Ok()) {
                prompts.Say(choice.error);
                return kRefused;
            }
            writers.WriterChosen(choice.index);
        }
    } catch (const Error& error) {
        prompts.Say(error.what());
        return kRefused;
    }

    // The selected device number is turned into the zero-based index that WriterText takes.
    const int index = writers.SelectedDeviceNumber - 1;
    out << CliText("TLAPP_CliEraseWriter",
                   {WriterText(writers, index), DiscTypeName(burner.DiscType),
                    Format(Text("IDS_Main_status_UsedSpace"), {MegabytesText(burner.DiscSpace.Used)})})
        << '\n'
        << std::flush;

    EraseSettings settings;
    settings.fullErase = options.fullErase;
    EraseJob job(burner, settings);
    EraseProgressLines lines(out, inPlace);
    job.SetObserver(&lines);
    std::optional<JobResult> ended;
    job.SetFinishedHandler([&ended](const JobResult& r) { ended = r; });
    job.Start();
    // A blank cannot be stopped: the loop runs until its end, Ctrl+C or not.
    loop.RunUntil([&ended] { return ended.has_value(); }, std::chrono::hours(24));
    // If the day-long wait ends with no finished handler call, the erase counts as failed with the
    // catalogue's erase-error text.
    const JobResult result =
        ended.value_or(JobResult{JobOutcome::Failed, Text("IDS_ERASEDISC_LABEL_Status_EraseError"), false});
    // Ends any in-place line before the messages below, so they do not join it.
    lines.EndLine();

    // A signal during the erase is only answered with a note; the job's result below still
    // decides.
    if (InterruptSignal() != 0)
        prompts.Say(CliText("TLAPP_CliEraseNotInterrupted"));
    if (result.outcome == JobOutcome::Succeeded) {
        out << Text("IDS_ERASEDISC_LABEL_Status_EraseCompleted") << '\n' << std::flush;
        return kErased;
    }
    const std::string detail = job.Detail().empty() ? std::string() : " (" + job.Detail() + ")";
    prompts.Say(CliText("TLAPP_CliError", {result.reason + detail}));
    // A failed erase gives 2 when the disc check now refuses the disc, else 1.
    return CheckErasable(burner).Refused() ? kRefused : kFailed;
}

} // namespace tl::cli
