#pragma once
// Probes the sources of a conversion run ahead of the transcoder. One prober
// process for the whole run writes, title after title, each source's probe
// report beside the title's output (transcode/SourceRecord.h), so that the
// adapter of each title need not start a probe program of its own. A title
// starts once its report is written or given up; without a prober, or once
// it has ended or failed, every title may start and the adapter probes for
// itself, as it always can.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tl {

class TRedirector;
class UiThread;

class SourceProber {
public:
    struct Title {
        std::string source;
        std::string output; // the title's OUT
    };

    explicit SourceProber(UiThread& ui);
    ~SourceProber();
    SourceProber(const SourceProber&) = delete;
    SourceProber& operator=(const SourceProber&) = delete;

    // Starts `prober` (empty: none) on the titles, its list written into
    // workDir. onProgress is called on the user-interface thread whenever
    // more titles may start.
    void Start(const std::string& prober, const std::string& workDir, std::vector<Title> titles, std::uint8_t priority,
               std::function<void()> onProgress);
    // Whether the title at index (in the order given) may start now.
    bool Ready(int index) const;
    // Ends the prober and removes its list and every record not taken.
    void Stop();

    // The list file the prober reads in workDir.
    static constexpr const char* kListName = "~probe.lst";

private:
    void Ended();

    UiThread& ui_;
    std::unique_ptr<TRedirector> runner_;
    std::vector<Title> titles_;
    std::string list_;
    std::function<void()> onProgress_;
    bool running_ = false;
    int probed_ = 0;
};

} // namespace tl
