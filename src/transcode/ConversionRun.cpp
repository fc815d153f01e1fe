#include "transcode/ConversionRun.h"

#include <chrono>
#include <exception>
#include <optional>
#include <filesystem>

#include "app/Format.h"
#include "lang/Catalogue.h"
#include "platform/CommandLine.h"
#include "platform/OutputCarry.h"
#include "platform/ProcessList.h"
#include "platform/Redirector.h"
#include "platform/Text.h"
#include "platform/UiThread.h"
#include "platform/UserPrompts.h"
#include "project/FileItem.h"
#include "project/MediaProbe.h"
#include "project/RunContext.h"
#include "project/TitleStreams.h"
#include "transcode/JobBuilder.h"
#include "transcode/TranscodeParser.h"
#include "transcode/TranscoderContract.h"

namespace tl {

namespace {

// The share of whole that part is, in whole percent rounded down (the batch
// at the end of a title), without overflow for any size.
std::int32_t WholePercentDone(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0 || part <= 0)
        return 0;
    if (part >= whole)
        return 100;
    __extension__ typedef __int128 Int128;
    return static_cast<std::int32_t>(static_cast<Int128>(part) * 100 / whole);
}

using Seconds = std::chrono::duration<double>;

// The time a share done took, stretched to the whole: time × whole / done.
Seconds Scaled(Seconds time, std::int64_t whole, std::int64_t done)
{
    return Seconds(static_cast<double>(whole) * time.count() / static_cast<double>(done));
}

// A time as the report carries it, in whole milliseconds. An estimate the
// work has already overtaken (below zero) brings no new value.
std::optional<std::chrono::milliseconds> Reported(Seconds time)
{
    if (time < Seconds::zero())
        return std::nullopt;
    return std::chrono::round<std::chrono::milliseconds>(time);
}

} // namespace

ConversionRun::ConversionRun(UiThread& ui, UserPrompts& prompts, const RunContext& run, TRedirector& runner)
    : ui_(ui), prompts_(prompts), run_(run), runner_(runner)
{}

ConversionRun::~ConversionRun()
{
    // The runner outlives this job: its events must not reach a dead object.
    runner_.OnData = nullptr;
    runner_.OnErrorData = nullptr;
    runner_.OnTerminated = nullptr;
    runner_.OnReaderFailed = nullptr;
}

bool ConversionRun::Running() const
{
    return started_ && !HasFinished();
}

void ConversionRun::ConfigureRunner()
{
    runner_.SetInitialPriority(RunnerPriority(run_.settings.processPriority));
    runner_.SetDefaultErrorMode(true);
    runner_.BatchInterpreter = run_.tools.batchInterpreter;
    auto onData = [this](TRedirector& sender, const char* bytes, std::size_t count) {
        HandleOutput(bytes, count, sender.ProcessEnded());
    };
    runner_.OnData = onData;
    runner_.OnErrorData = onData;
    runner_.OnTerminated = [this](TRedirector&) { TitleEnded(); };
    runner_.OnReaderFailed = [this](TRedirector&, const std::string& message) { ReaderFailed(message); };
    runner_.KillOnDestroy = true;
    // The adapter keeps every sound track and subtitle unless told otherwise.
    runner_.Environment.clear();
    if (run_.settings.firstAudioOnly)
        runner_.Environment.push_back(std::string(kFirstAudioOnlyVariable) + "=1");
}

void ConversionRun::Start()
{
    started_ = true;
    ConfigureRunner();

    batchHadError_ = false;
    titleCount_ = run_.TitleCount();
    doneCount_ = 0;
    failedCount_ = 0;
    outputIndex_ = 0;
    pending_.clear();
    totalSourceBytes_ = 0;
    for (const RunTitle& title : run_.titles) {
        // a sum that would overflow only slows the batch bar down
        if (title.sizeBytes < INT64_MAX - totalSourceBytes_)
            totalSourceBytes_ += title.sizeBytes;
        pending_.push_back(title.path);
    }
    finishedSourceBytes_ = 0;
    batchStartTime_ = std::chrono::steady_clock::now();

    JobProgress first;
    first.percent = 0;
    first.itemPercent = 0;
    first.elapsed = first.total = first.remaining = first.itemRemaining = std::chrono::milliseconds::zero();
    first.itemCount = titleCount_;
    ReportProgress(first);
    ReportInfo(Text("STR_PROCESS_PleaseWait"));

    // Nothing to convert (the Burn checks exclude it): done at once.
    if (pending_.empty()) {
        ui_.Post([this] { Finish(JobOutcome::Succeeded); });
        return;
    }
    ui_.Post([this] { StartNextTitle(); });
}

void ConversionRun::StartNextTitle()
{
    if (cancelled_ || stopped_ || HasFinished())
        return;
    RemoveJobFiles(run_.workDir);
    if (pending_.empty())
        return;

    fileFailed_ = false;
    fileStartTime_ = std::chrono::steady_clock::now();
    filePercent_ = 0;
    fileDurationMs_ = 0;
    filePositionMs_ = 0;
    outputCarry_.clear();
    currentSource_ = pending_.front();
    const std::size_t row = run_.titles.size() - pending_.size();
    currentSourceBytes_ = row < run_.titles.size() ? run_.titles[row].sizeBytes : 0;

    try {
        WriteTitleJob(run_, currentSource_, outputIndex_);
        runner_.SetCommandLine(QuoteArgument(run_.workDir + kConvertBatchName));
        runner_.Execute();
    } catch (const std::exception& e) {
        TitleCouldNotStart(e.what());
    }
}

void ConversionRun::TitleCouldNotStart(const std::string& message)
{
    // Shown like any uncaught error, then the title counts as failed, so the
    // continue question lets the user go on with the next title or stop.
    prompts_.ShowError(message);
    fileFailed_ = true;
    TitleEnded();
}

void ConversionRun::HandleOutput(const char* bytes, std::size_t count, bool processEnded)
{
    std::string previous;
    AssembleOutputLines(outputCarry_, bytes, count, processEnded, [&](const std::string& line) {
        HandleLine(line, previous);
        previous = line;
    });
}

std::string ConversionRun::WorkingText() const
{
    return Format(Text("STR_PROCESS_lblWorking"),
                  {std::int64_t{doneCount_} + failedCount_ + 1, std::int64_t{titleCount_},
                   VisibleControls(FileNamePart(inputName_))});
}

void ConversionRun::HandleLine(const std::string& line, const std::string& previous)
{
    if (Trim(line).empty())
        return;

    if (line.find("Input #0, ") != std::string::npos) {
        if (auto name = InputNameFromLine(line))
            inputName_ = *name;
        // The script route reports the script; the user wants to see the source.
        if (FileExtension(inputName_) == ".avs")
            inputName_ = currentSource_;
    }
    if (auto duration = DurationMsFromLine(line))
        fileDurationMs_ = *duration;
    if (auto position = PositionMsFromLine(line))
        filePositionMs_ = *position;

    const auto now = std::chrono::steady_clock::now();
    const Seconds elapsed = now - batchStartTime_;
    JobProgress progress;
    progress.elapsed = Reported(elapsed);
    progress.itemNumber = doneCount_ + failedCount_ + 1;
    progress.itemCount = titleCount_;
    progress.itemName = FileNamePart(inputName_);

    if (fileDurationMs_ > 0 && filePositionMs_ > 0) {
        filePercent_ = PercentOf(filePositionMs_, fileDurationMs_);
        progress.itemPercent = filePercent_;
        const Seconds titleElapsed = now - fileStartTime_;
        const Seconds titleTotal = Scaled(titleElapsed, fileDurationMs_, filePositionMs_);
        progress.itemRemaining = Reported(titleTotal - titleElapsed);

        const std::int64_t estimatedDone = finishedSourceBytes_ + PercentOfBytes(currentSourceBytes_, filePercent_);
        if (estimatedDone != 0 && totalSourceBytes_ != 0) {
            progress.percent = PercentOf(static_cast<double>(estimatedDone), static_cast<double>(totalSourceBytes_));
            const Seconds batchTotal = Scaled(elapsed, totalSourceBytes_, estimatedDone);
            progress.total = Reported(batchTotal);
            progress.remaining = Reported(batchTotal - elapsed);
        }
    }
    ReportProgress(progress);
    ReportInfo(WorkingText());

    if (IsErrorLine(line, previous)) {
        fileFailed_ = true;
        prompts_.Message(line, Text("STR_Error"), MsgKind::Information, MsgButtons::Ok);
    }
}

void ConversionRun::TitleEnded()
{
    // The transcoder's last words may lack a line break and still sit in the
    // carry (read before the end was seen): they are its last line.
    if (!outputCarry_.empty()) {
        const std::string last = std::move(outputCarry_);
        outputCarry_.clear();
        HandleLine(last, std::string());
    }

    RemoveJobFiles(run_.workDir);
    // The late end of a title of a cancelled or stopped run: nothing more to
    // decide or ask.
    if (cancelled_ || stopped_ || HasFinished())
        return;

    if (!fileFailed_) {
        if (!pending_.empty())
            pending_.erase(pending_.begin());
        doneCount_ += 1;
        if (doneCount_ == titleCount_) {
            JobProgress full;
            full.percent = 100;
            full.itemPercent = 100;
            full.complete = true;
            ReportProgress(full);
        }
    } else {
        batchHadError_ = true;
        failedCount_ += 1;
        const std::string failed = pending_.empty() ? currentSource_ : pending_.front();
        const MsgResult answer =
            prompts_.Message(Format(Text("IDS_main_MSG_ConverFileError"), {VisibleControls(failed)}),
                             Text("IDS_main_MSG_Error"), MsgKind::Error, MsgButtons::OkCancel);
        // A cancel confirmed while the question was open has already ended the job.
        if (cancelled_ || HasFinished())
            return;
        if (answer != MsgResult::Ok) {
            Stop();
            return;
        }
        if (!pending_.empty())
            pending_.erase(pending_.begin());
    }

    if (doneCount_ + failedCount_ >= titleCount_) {
        Finish(JobOutcome::Succeeded);
        return;
    }

    finishedSourceBytes_ += currentSourceBytes_;
    JobProgress progress;
    if (totalSourceBytes_ != 0)
        progress.percent = WholePercentDone(finishedSourceBytes_, totalSourceBytes_);
    if (finishedSourceBytes_ > 0) {
        const Seconds elapsed = std::chrono::steady_clock::now() - batchStartTime_;
        const Seconds total = Scaled(elapsed, totalSourceBytes_, finishedSourceBytes_);
        progress.total = Reported(total);
        progress.remaining = Reported(total - elapsed);
    }
    ReportProgress(progress);
    if (!pending_.empty()) {
        outputIndex_ += 1;
        ui_.Post([this] { StartNextTitle(); });
    }
}

void ConversionRun::ReaderFailed(const std::string& message)
{
    // The runner can no longer report this title's output or its end, so the
    // run cannot go on safely: show why and stop as after a failed title the
    // user chose not to continue.
    prompts_.ShowError(message);
    RemoveJobFiles(run_.workDir);
    if (cancelled_ || stopped_ || HasFinished())
        return;
    fileFailed_ = true;
    batchHadError_ = true;
    failedCount_ += 1;
    Stop();
}

void ConversionRun::Stop()
{
    pending_.clear();
    stopped_ = true;
    if (runner_.IsActive())
        runner_.Terminate(0);
    Finish(JobOutcome::Stopped);
}

void ConversionRun::Cancel()
{
    if (cancelled_ || HasFinished())
        return;
    cancelled_ = true;
    if (runner_.IsActive()) {
        runner_.Terminate(0);
        // By the run's own transcoder path, as the later steps end theirs: a
        // bare file name would also end the transcoders of other runs and
        // installations that happen to share it.
        EndToolProcesses(run_.tools.transcoder);
    }
    RemoveJobFiles(run_.workDir);
    // The working folder is the run's own: every half-written output in it
    // is a leftover of this run, whether its writer has gone yet or not.
    RemovePartialOutputs(run_.workDir, PartialOutputs::All);
    Finish(JobOutcome::Cancelled);
}

void ConversionRun::Finish(JobOutcome outcome)
{
    JobResult result;
    result.outcome = outcome;
    result.hadErrors = batchHadError_;
    ReportFinished(result);
}

} // namespace tl
