/*
 * Shows a command-line run's progress one step, that is one job, at a time. StepStarting makes the
 * printer the job's observer and counts the step. JobProgressed, JobInfo and SetStatusText update
 * the percent, time left, info and status. On a terminal Draw rewrites one line in place, at most
 * every 100 ms unless forced. Into a pipe each step gets one line, written when its status first
 * arrives. RunEnded ends the last line and keeps the run's summary.
 */
#include "cli/ProgressPrinter.h"

#include <algorithm>

#include "cli/CliText.h"
#include "platform/Text.h"
#include "transcode/TranscodeParser.h"

namespace tl::cli {

namespace {

constexpr std::size_t kBarWidth = 24;
constexpr std::size_t kDefaultWidth = 80;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// Cuts text to at most `columns` characters (UTF-8 sequences stay whole).
std::string FitColumns(const std::string& text, std::size_t columns)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are skipped, so only lead bytes are counted; with columns
        // 2, "héllo" is cut before the first "l", giving "hé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count == columns)
            return text.substr(0, i);
        ++count;
    }
    return text;
}

// Line breaks inside a catalogue text would break the line drawn in place;
// each becomes a blank of its own, so the text keeps its width.
std::string BlankedLineBreaks(const std::string& text)
{
    std::string line = text;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return line;
}

} // namespace

ProgressPrinter::ProgressPrinter(std::ostream& out, bool terminal, std::size_t width)
    : out_(out), terminal_(terminal), width_(width == 0 ? kDefaultWidth : width)
{}

std::string ProgressPrinter::StepLine(std::size_t number, std::size_t count, const std::string& status, int percent,
                                      std::optional<std::chrono::milliseconds> remaining, const std::string& info,
                                      std::size_t width)
{
    // Without a step count the prefix is just "[3] ".
    std::string line = count > 0 ? "[" + std::to_string(number) + "/" + std::to_string(count) + "] "
                                 : "[" + std::to_string(number) + "] ";
    // The numbers come first: a narrow terminal cuts the texts, not them.
    if (percent >= 0) {
        const int shown = std::clamp(percent, 0, 100);
        // Integer division floors: at 50% the bar has 12 '#' and 12 '.'; at 3%, none.
        const std::size_t filled = kBarWidth * static_cast<std::size_t>(shown) / 100;
        line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
        const std::string pct = std::to_string(shown) + "%";
        // Pads the percent to four columns ("7%" becomes "  7%") so the texts after it keep their
        // place.
        line += std::string(pct.size() < 4 ? 4 - pct.size() : 0, ' ') + pct;
        if (remaining)
            line += "  " + BlankedLineBreaks(CliText("TLAPP_CliTimeLeft", {FormatDuration(*remaining)}));
        line += "  ";
    }
    line += BlankedLineBreaks(status);
    if (!info.empty())
        line += "  " + BlankedLineBreaks(info);
    // One column is kept free on a terminal; a pipe passes SIZE_MAX, so nothing is cut.
    return FitColumns(line, width > 1 ? width - 1 : width);
}

void ProgressPrinter::SetStatusText(const std::string& text)
{
    status_ = VisibleControls(OneLine(text));
    if (terminal_) {
        Draw(true);
    } else if (!stepAnnounced_) {
        // into a pipe: one line when a step begins
        out_ << StepLine(stepNumber_, stepCount_, status_, -1, std::nullopt, {}, SIZE_MAX) << '\n' << std::flush;
        // stepAnnounced_ is cleared only by StepStarting, so each step prints at most one pipe
        // line.
        stepAnnounced_ = true;
    }
}

void ProgressPrinter::StepStarting(Job& job)
{
    // lineOpen_ is set only by Draw on a terminal, so in a pipe this never runs.
    if (lineOpen_) {
        // the step before this one is done
        percent_ = 100;
        remaining_.reset();
        Draw(true);
        BreakLine();
    }
    job.SetObserver(this);
    job_ = &job;
    ++stepNumber_;
    status_.clear();
    info_.clear();
    percent_ = 0;
    remaining_.reset();
    stepAnnounced_ = false;
}

void ProgressPrinter::RunEnded(const RunSummary& summary)
{
    // Only a successful run shows its last step at 100%; a failed one keeps its last percent.
    if (lineOpen_ && summary.outcome == JobOutcome::Succeeded) {
        percent_ = 100;
        remaining_.reset();
        Draw(true);
    }
    BreakLine();
    summary_ = summary;
    job_ = nullptr;
}

void ProgressPrinter::JobProgressed(const JobProgress& progress)
{
    bool changed = false;
    // A negative percent leaves the last one shown; a time left stays until a new one or the next
    // step.
    if (progress.percent >= 0 && progress.percent != percent_) {
        percent_ = progress.percent;
        changed = true;
    }
    if (progress.remaining)
        remaining_ = progress.remaining;
    // A new percent forces a redraw; a change in time left alone waits for the 100 ms interval.
    if (terminal_)
        Draw(changed);
}

void ProgressPrinter::JobInfo(const std::string& text)
{
    const std::string shown = VisibleControls(OneLine(text));
    if (shown == info_)
        return;
    info_ = shown;
    if (terminal_)
        Draw(false);
}

void ProgressPrinter::Draw(bool force)
{
    // Nothing is drawn before the first StepStarting.
    if (!terminal_ || stepNumber_ == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw of a line always passes, as lineOpen_ is still false.
    if (!force && lineOpen_ && now - lastDraw_ < kRedrawInterval)
        return;
    lastDraw_ = now;
    // \r and erase to the end of the line: the new text may be shorter
    out_ << '\r' << StepLine(stepNumber_, stepCount_, status_, percent_, remaining_, info_, width_) << "\x1b[K"
         << std::flush;
    lineOpen_ = true;
}

void ProgressPrinter::BreakLine()
{
    if (!lineOpen_)
        return;
    out_ << '\n' << std::flush;
    lineOpen_ = false;
}

} // namespace tl::cli
