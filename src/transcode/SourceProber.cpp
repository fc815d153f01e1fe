#include "transcode/SourceProber.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "platform/CommandLine.h"
#include "platform/Redirector.h"
#include "platform/WholeFile.h"
#include "transcode/SourceRecord.h"

namespace tl {

SourceProber::SourceProber(UiThread& ui) : ui_(ui) {}

SourceProber::~SourceProber()
{
    Stop();
}

void SourceProber::Start(const std::string& prober, const std::string& workDir, std::vector<Title> titles,
                         std::uint8_t priority, std::function<void()> onProgress)
{
    Stop();
    titles_ = std::move(titles);
    probed_ = 0;
    onProgress_ = std::move(onProgress);
    if (prober.empty() || titles_.empty())
        return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(prober, ec))
        return;
    // One name after another, each ended by a NUL byte: no name, whatever it
    // holds, can be taken for two or run into the next.
    std::string list;
    for (const Title& title : titles_) {
        list += title.source;
        list.push_back('\0');
        list += transcoder::SourceRecordFor(title.output);
        list.push_back('\0');
    }
    list_ = workDir + kListName;
    if (!runner_)
        runner_ = std::make_unique<TRedirector>(ui_);
    TRedirector& runner = *runner_;
    runner.KillOnDestroy = true;
    runner.SetInitialPriority(priority);
    runner.OnData = [this](TRedirector&, const char* bytes, std::size_t count) {
        // one line per title handled, in order
        probed_ += static_cast<int>(std::count(bytes, bytes + count, '\n'));
        if (onProgress_)
            onProgress_();
    };
    runner.OnTerminated = [this](TRedirector&) { Ended(); };
    runner.OnReaderFailed = [this](TRedirector&, const std::string&) { Ended(); };
    try {
        WriteWholeFile(list_, list);
        runner.SetCommandLine(QuoteArgument(prober) + " " + QuoteArgument(list_));
        runner.Execute();
        running_ = true;
    } catch (const std::exception&) {
        // the titles go without: each adapter probes its own source
        Stop();
    }
}

bool SourceProber::Ready(int index) const
{
    return !running_ || index < probed_;
}

void SourceProber::Ended()
{
    running_ = false;
    std::error_code ec;
    std::filesystem::remove(list_, ec);
    if (onProgress_)
        onProgress_();
}

void SourceProber::Stop()
{
    running_ = false;
    if (runner_) {
        runner_->OnData = nullptr;
        runner_->OnTerminated = nullptr;
        runner_->OnReaderFailed = nullptr;
        // The runner itself stays until the next start or the end of the
        // prober object: Stop may come from inside one of its events.
        if (runner_->IsActive())
            runner_->Terminate(0);
    }
    std::error_code ec;
    if (!list_.empty())
        std::filesystem::remove(list_, ec);
    for (const Title& title : titles_)
        std::filesystem::remove(transcoder::SourceRecordFor(title.output), ec);
    titles_.clear();
}

} // namespace tl
