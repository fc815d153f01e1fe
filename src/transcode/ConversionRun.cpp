#include "transcode/ConversionRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>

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

int AutomaticConversionLanes()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::max(1, static_cast<int>(processors / 2));
}

int ConversionLaneCount(int setting, int titleCount)
{
    int lanes = setting > 0 ? std::min(setting, kMaxTitlesAtOnce) : AutomaticConversionLanes();
    lanes = std::min(lanes, titleCount);
    return std::max(lanes, 1);
}

// One lane: a runner and the title in work on it.
struct ConversionRun::Lane {
    int index = 0;
    TRedirector* runner = nullptr;
    std::unique_ptr<TRedirector> ownRunner; // every lane but the first
    int row = -1;                           // the title in work; -1: idle
    std::string source;
    std::int64_t sourceBytes = 0;
    bool fileFailed = false;
    std::chrono::steady_clock::time_point fileStartTime{};
    std::int32_t filePercent = 0;
    std::string carry;
    std::int32_t durationMs = 0;
    std::int32_t positionMs = 0;
    std::string inputName;
    // Several lanes: the largest part of the title reported done (0..1), and
    // the title's remaining time.
    double share = 0;
    std::optional<std::chrono::milliseconds> remaining;

    bool Busy() const { return row >= 0; }
};

ConversionRun::ConversionRun(UiThread& ui, UserPrompts& prompts, const RunContext& run, TRedirector& runner)
    : ui_(ui), prompts_(prompts), run_(run), runner_(runner), prober_(ui)
{
    auto first = std::make_unique<Lane>();
    first->runner = &runner_;
    lanes_.push_back(std::move(first));
}

ConversionRun::~ConversionRun()
{
    // The first lane's runner outlives this job: its events must not reach a
    // dead object. The other lanes' runners go with their lanes and end what
    // still runs on them.
    runner_.OnData = nullptr;
    runner_.OnErrorData = nullptr;
    runner_.OnTerminated = nullptr;
    runner_.OnReaderFailed = nullptr;
}

bool ConversionRun::Running() const
{
    return started_ && !HasFinished();
}

void ConversionRun::SetUpLanes()
{
    const int count = ConversionLaneCount(run_.settings.conversionLanes, titleCount_);
    while (static_cast<int>(lanes_.size()) < count) {
        auto lane = std::make_unique<Lane>();
        lane->index = static_cast<int>(lanes_.size());
        lane->ownRunner = std::make_unique<TRedirector>(ui_);
        lane->runner = lane->ownRunner.get();
        lanes_.push_back(std::move(lane));
    }
    for (auto& lane : lanes_)
        ConfigureRunner(*lane);
}

void ConversionRun::ConfigureRunner(Lane& lane)
{
    TRedirector& runner = *lane.runner;
    runner.SetInitialPriority(RunnerPriority(run_.settings.processPriority));
    runner.SetDefaultErrorMode(true);
    runner.BatchInterpreter = run_.tools.batchInterpreter;
    Lane* l = &lane;
    auto onData = [this, l](TRedirector& sender, const char* bytes, std::size_t count) {
        HandleOutput(*l, bytes, count, sender.ProcessEnded());
    };
    runner.OnData = onData;
    runner.OnErrorData = onData;
    runner.OnTerminated = [this, l](TRedirector&) { TitleEnded(*l); };
    runner.OnReaderFailed = [this, l](TRedirector&, const std::string& message) { ReaderFailed(*l, message); };
    runner.KillOnDestroy = true;
    // The adapter keeps every sound track and subtitle unless told otherwise.
    runner.Environment.clear();
    if (run_.settings.firstAudioOnly)
        runner.Environment.push_back(std::string(kFirstAudioOnlyVariable) + "=1");
}

void ConversionRun::Start()
{
    started_ = true;
    batchHadError_ = false;
    titleCount_ = run_.TitleCount();
    doneCount_ = 0;
    failedCount_ = 0;
    nextRow_ = 0;
    pending_.clear();
    pendingRows_.clear();
    totalSourceBytes_ = 0;
    for (std::size_t row = 0; row < run_.titles.size(); ++row) {
        const RunTitle& title = run_.titles[row];
        // a sum that would overflow only slows the batch bar down
        if (title.sizeBytes < INT64_MAX - totalSourceBytes_)
            totalSourceBytes_ += title.sizeBytes;
        pending_.push_back(title.path);
        pendingRows_.push_back(static_cast<int>(row));
    }
    finishedSourceBytes_ = 0;
    handledWeight_ = 0;
    lastBatchPercent_ = 0;
    batchStartTime_ = std::chrono::steady_clock::now();
    SetUpLanes();
    totalWeight_ = 0;
    for (int row = 0; row < titleCount_; ++row)
        totalWeight_ += TitleWeight(row);

    JobProgress first;
    first.percent = 0;
    first.itemPercent = 0;
    first.elapsed = first.total = first.remaining = first.itemRemaining = std::chrono::milliseconds::zero();
    first.itemCount = titleCount_;
    if (LaneCount() > 1)
        first.lanes.resize(lanes_.size());
    ReportProgress(first);
    ReportInfo(Text("STR_PROCESS_PleaseWait"));

    // Nothing to convert (the Burn checks exclude it): done at once.
    if (pending_.empty()) {
        ui_.Post([this] { Finish(JobOutcome::Succeeded); });
        return;
    }
    std::vector<SourceProber::Title> probed;
    for (const RunTitle& title : run_.titles)
        probed.push_back({title.path, TitleOutputPath(run_.workDir, static_cast<std::int32_t>(probed.size()))});
    prober_.Start(run_.tools.sourceProber, run_.workDir, std::move(probed),
                  RunnerPriority(run_.settings.processPriority), [this] { FillLanes(); });
    ui_.Post([this] { FillLanes(); });
}

void ConversionRun::StartNextTitle()
{
    FillLanes();
}

void ConversionRun::FillLanes()
{
    // Every free lane takes the next title in list order; none while a failed
    // title's question waits for its answer (it may stop the run).
    for (auto& lane : lanes_) {
        if (Over() || openQuestions_ > 0 || nextRow_ >= titleCount_ || !prober_.Ready(nextRow_))
            return;
        if (!lane->Busy() && !lane->runner->IsActive())
            StartTitle(*lane, nextRow_++);
    }
}

void ConversionRun::StartTitle(Lane& lane, int row)
{
    RemoveJobFiles(run_.workDir, lane.index);
    lane.row = row;
    lane.fileFailed = false;
    lane.fileStartTime = std::chrono::steady_clock::now();
    lane.filePercent = 0;
    lane.durationMs = 0;
    lane.positionMs = 0;
    lane.carry.clear();
    lane.share = 0;
    lane.remaining.reset();
    lane.source = run_.titles[static_cast<std::size_t>(row)].path;
    lane.sourceBytes = run_.titles[static_cast<std::size_t>(row)].sizeBytes;
    if (LaneCount() > 1) {
        // named at once: the transcoder's own report of its input comes later
        lane.inputName = lane.source;
        ReportLanes();
    }

    try {
        const std::string batch = WriteTitleJob(run_, lane.source, row, lane.index);
        lane.runner->SetCommandLine(QuoteArgument(batch));
        lane.runner->Execute();
    } catch (const std::exception& e) {
        TitleCouldNotStart(lane, e.what());
    }
}

void ConversionRun::TitleCouldNotStart(Lane& lane, const std::string& message)
{
    // Shown like any uncaught error, then the title counts as failed, so the
    // continue question lets the user go on with the next title or stop.
    if (!Ask([this, message] { prompts_.ShowError(message); }))
        return;
    lane.fileFailed = true;
    TitleEnded(lane);
}

void ConversionRun::HandleOutput(const char* bytes, std::size_t count, bool processEnded)
{
    HandleOutput(*lanes_.front(), bytes, count, processEnded);
}

void ConversionRun::HandleOutput(Lane& lane, const char* bytes, std::size_t count, bool processEnded)
{
    // The lines first, then their handling: a box shown for one of them runs
    // the event loop, in which this job may end.
    std::vector<std::string> lines;
    AssembleOutputLines(lane.carry, bytes, count, processEnded,
                        [&lines](const std::string& line) { lines.push_back(line); });
    const std::weak_ptr<int> alive = lifetime_;
    std::string previous;
    for (const std::string& line : lines) {
        HandleLine(lane, line, previous);
        if (alive.expired())
            return;
        previous = line;
    }
}

std::string ConversionRun::WorkingText() const
{
    if (LaneCount() == 1) {
        return Format(Text("STR_PROCESS_lblWorking"),
                      {std::int64_t{doneCount_} + failedCount_ + 1, std::int64_t{titleCount_},
                       VisibleControls(FileNamePart(lanes_[0]->inputName))});
    }
    std::vector<const Lane*> busy;
    for (const auto& lane : lanes_)
        if (lane->Busy())
            busy.push_back(lane.get());
    std::sort(busy.begin(), busy.end(), [](const Lane* a, const Lane* b) { return a->row < b->row; });
    std::string numbers;
    std::string names;
    for (const Lane* lane : busy) {
        numbers += (numbers.empty() ? "" : ", ") + std::to_string(lane->row + 1);
        names += (names.empty() ? "" : ", ") + VisibleControls(FileNamePart(lane->inputName));
    }
    return Format(Text("TLAPP_WorkingOnFiles"), {numbers, std::int64_t{titleCount_}, names});
}

void ConversionRun::HandleLine(const std::string& line, const std::string& previous)
{
    HandleLine(*lanes_.front(), line, previous);
}

void ConversionRun::HandleLine(Lane& lane, const std::string& line, const std::string& previous)
{
    if (Trim(line).empty())
        return;

    if (line.find("Input #0, ") != std::string::npos) {
        if (auto name = InputNameFromLine(line))
            lane.inputName = *name;
        // The script route reports the script; the user wants to see the source.
        if (FileExtension(lane.inputName) == ".avs")
            lane.inputName = lane.source;
    }
    if (auto duration = DurationMsFromLine(line))
        lane.durationMs = *duration;
    if (auto position = PositionMsFromLine(line))
        lane.positionMs = *position;

    const auto now = std::chrono::steady_clock::now();
    if (LaneCount() > 1) {
        if (lane.durationMs > 0 && lane.positionMs > 0) {
            lane.filePercent = PercentOf(lane.positionMs, lane.durationMs);
            lane.share = std::max(
                lane.share, std::min(1.0, static_cast<double>(lane.positionMs) / static_cast<double>(lane.durationMs)));
            const Seconds titleElapsed = now - lane.fileStartTime;
            const Seconds titleTotal = Scaled(titleElapsed, lane.durationMs, lane.positionMs);
            lane.remaining = Reported(std::max(Seconds::zero(), titleTotal - titleElapsed));
        }
        ReportLanes();
    } else {
        const Seconds elapsed = now - batchStartTime_;
        JobProgress progress;
        progress.elapsed = Reported(elapsed);
        progress.itemNumber = doneCount_ + failedCount_ + 1;
        progress.itemCount = titleCount_;
        progress.itemName = FileNamePart(lane.inputName);

        if (lane.durationMs > 0 && lane.positionMs > 0) {
            lane.filePercent = PercentOf(lane.positionMs, lane.durationMs);
            progress.itemPercent = lane.filePercent;
            const Seconds titleElapsed = now - lane.fileStartTime;
            const Seconds titleTotal = Scaled(titleElapsed, lane.durationMs, lane.positionMs);
            progress.itemRemaining = Reported(titleTotal - titleElapsed);

            const std::int64_t estimatedDone =
                finishedSourceBytes_ + PercentOfBytes(lane.sourceBytes, lane.filePercent);
            if (estimatedDone != 0 && totalSourceBytes_ != 0) {
                progress.percent =
                    PercentOf(static_cast<double>(estimatedDone), static_cast<double>(totalSourceBytes_));
                const Seconds batchTotal = Scaled(elapsed, totalSourceBytes_, estimatedDone);
                progress.total = Reported(batchTotal);
                progress.remaining = Reported(batchTotal - elapsed);
            }
        }
        ReportProgress(progress);
    }
    ReportInfo(WorkingText());

    // A tool ended on the user's request says so as an error ("stopped by
    // signal 15"): after a cancel or a stop that is no failure to show.
    if (IsErrorLine(line, previous) && !Over()) {
        lane.fileFailed = true;
        Ask([this, line] { prompts_.Message(line, Text("STR_Error"), MsgKind::Information, MsgButtons::Ok); });
    }
}

void ConversionRun::TitleEnded()
{
    TitleEnded(*lanes_.front());
}

void ConversionRun::TitleEnded(Lane& lane)
{
    // The transcoder's last words may lack a line break and still sit in the
    // carry (read before the end was seen): they are its last line.
    if (!lane.carry.empty()) {
        const std::string last = std::move(lane.carry);
        lane.carry.clear();
        const std::weak_ptr<int> alive = lifetime_;
        HandleLine(lane, last, std::string());
        if (alive.expired())
            return;
    }

    RemoveJobFiles(run_.workDir, lane.index);
    const int row = lane.row;
    lane.row = -1;
    // The late end of a title of a cancelled or stopped run: nothing more to
    // decide or ask.
    if (Over() || row < 0)
        return;

    const std::int64_t bytes = lane.sourceBytes;
    if (!lane.fileFailed) {
        RemoveFromPending(row);
        doneCount_ += 1;
        if (doneCount_ == titleCount_) {
            JobProgress full;
            full.percent = 100;
            full.itemPercent = 100;
            full.complete = true;
            ReportProgress(full);
        }
        TitleHandled(row, bytes);
        return;
    }

    batchHadError_ = true;
    failedCount_ += 1;
    openQuestions_ += 1;
    const std::string failed = run_.titles[static_cast<std::size_t>(row)].path;
    Ask([this, row, bytes, failed] {
        const MsgResult answer =
            prompts_.Message(Format(Text("IDS_main_MSG_ConverFileError"), {VisibleControls(failed)}),
                             Text("IDS_main_MSG_Error"), MsgKind::Error, MsgButtons::OkCancel);
        openQuestions_ -= 1;
        // A cancel confirmed while the question was open has already ended the job.
        if (cancelled_ || HasFinished())
            return;
        if (answer != MsgResult::Ok) {
            Stop();
            return;
        }
        RemoveFromPending(row);
        TitleHandled(row, bytes);
    });
}

void ConversionRun::TitleHandled(int row, std::int64_t bytes)
{
    if (doneCount_ + failedCount_ >= titleCount_ && openQuestions_ == 0) {
        Finish(JobOutcome::Succeeded);
        return;
    }

    finishedSourceBytes_ += bytes;
    handledWeight_ += TitleWeight(row);
    if (LaneCount() > 1) {
        ReportLanes();
    } else {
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
    }
    if (nextRow_ < titleCount_)
        ui_.Post([this] { FillLanes(); });
}

void ConversionRun::RemoveFromPending(int row)
{
    const auto at = std::find(pendingRows_.begin(), pendingRows_.end(), row);
    if (at == pendingRows_.end())
        return;
    pending_.erase(pending_.begin() + (at - pendingRows_.begin()));
    pendingRows_.erase(at);
}

bool ConversionRun::Ask(std::function<void()> prompt)
{
    const std::weak_ptr<int> alive = lifetime_;
    prompts_queue_.push_back(std::move(prompt));
    if (asking_)
        return true; // shown when the box that is open now has closed
    asking_ = true;
    while (!prompts_queue_.empty()) {
        const std::function<void()> next = std::move(prompts_queue_.front());
        prompts_queue_.pop_front();
        next();
        if (alive.expired())
            return false;
        // A run that has ended asks nothing more; what its lanes still
        // had to say is moot.
        if (HasFinished())
            prompts_queue_.clear();
    }
    asking_ = false;
    return true;
}

void ConversionRun::ReaderFailed(const std::string& message)
{
    ReaderFailed(*lanes_.front(), message);
}

void ConversionRun::ReaderFailed(Lane& lane, const std::string& message)
{
    // The runner can no longer report this title's output or its end, so the
    // run cannot go on safely: show why and stop as after a failed title the
    // user chose not to continue.
    if (!Ask([this, message] { prompts_.ShowError(message); }))
        return;
    RemoveJobFiles(run_.workDir, lane.index);
    const bool busy = lane.Busy();
    lane.row = -1;
    if (Over() || !busy)
        return;
    lane.fileFailed = true;
    batchHadError_ = true;
    failedCount_ += 1;
    Stop();
}

void ConversionRun::EndLanes()
{
    for (auto& lane : lanes_) {
        if (lane->runner->IsActive())
            lane->runner->Terminate(0);
        lane->row = -1;
    }
}

void ConversionRun::Stop()
{
    pending_.clear();
    pendingRows_.clear();
    stopped_ = true;
    prober_.Stop();
    // The titles still in work on other lanes are of no use any more.
    EndLanes();
    for (const auto& lane : lanes_)
        RemoveJobFiles(run_.workDir, lane->index);
    Finish(JobOutcome::Stopped);
}

void ConversionRun::Cancel()
{
    if (cancelled_ || HasFinished())
        return;
    cancelled_ = true;
    prober_.Stop();
    const bool anyRunning = std::any_of(lanes_.begin(), lanes_.end(),
                                        [](const std::unique_ptr<Lane>& lane) { return lane->runner->IsActive(); });
    EndLanes();
    // By the run's own transcoder path, as the later steps end theirs: a bare
    // file name would also end the transcoders of other runs and
    // installations that happen to share it.
    if (anyRunning)
        EndToolProcesses(run_.tools.transcoder);
    for (const auto& lane : lanes_)
        RemoveJobFiles(run_.workDir, lane->index);
    // The working folder is the run's own: every half-written output in it
    // is a leftover of this run, whether its writer has gone yet or not.
    RemovePartialOutputs(run_.workDir, PartialOutputs::All);
    Finish(JobOutcome::Cancelled);
}

void ConversionRun::Finish(JobOutcome outcome)
{
    prober_.Stop();
    JobResult result;
    result.outcome = outcome;
    result.hadErrors = batchHadError_;
    ReportFinished(result);
}

double ConversionRun::TitleWeight(int row) const
{
    // Converting takes time in proportion to the play time, not to the bytes
    // of the source. A title whose length is unknown counts as long as the
    // average known one (or all count alike when none is known).
    const auto& titles = run_.titles;
    const std::int64_t own = titles[static_cast<std::size_t>(row)].durationMs;
    if (own > 0)
        return static_cast<double>(own);
    double known = 0;
    int count = 0;
    for (const RunTitle& title : titles) {
        if (title.durationMs > 0) {
            known += static_cast<double>(title.durationMs);
            ++count;
        }
    }
    return count > 0 ? known / count : 1.0;
}

double ConversionRun::BatchShare() const
{
    if (totalWeight_ <= 0)
        return 0;
    double done = handledWeight_;
    for (const auto& lane : lanes_)
        if (lane->Busy())
            done += TitleWeight(lane->row) * lane->share;
    return std::clamp(done / totalWeight_, 0.0, 1.0);
}

void ConversionRun::ReportLanes()
{
    const Seconds elapsed = std::chrono::steady_clock::now() - batchStartTime_;
    JobProgress progress;
    progress.elapsed = Reported(elapsed);
    progress.itemCount = titleCount_;
    for (const auto& lane : lanes_) {
        ItemProgress item;
        if (lane->Busy()) {
            item.number = lane->row + 1;
            item.name = FileNamePart(lane->inputName);
            item.percent = static_cast<int>(std::lround(lane->share * 100.0));
            item.remaining = lane->remaining;
        }
        progress.lanes.push_back(std::move(item));
    }
    // The bar only moves forward: a title's own figure falls back when its
    // thumbnail is taken, and the end of a title rounds down.
    const double share = BatchShare();
    lastBatchPercent_ = std::max(lastBatchPercent_, PercentOf(share, 1.0));
    progress.percent = lastBatchPercent_;
    if (share > 0) {
        // From the speed of all lanes together so far.
        const Seconds total = elapsed / share;
        progress.total = Reported(total);
        progress.remaining = Reported(std::max(Seconds::zero(), total - elapsed));
    }
    ReportProgress(progress);
}

} // namespace tl
