#pragma once
// The event dispatcher of one burner: engine callbacks, the burner's
// operations and its worker threads report progress, buffer level, status
// texts and the erase outcome through it. Whoever wants to hear a burner (a
// window, the command line, a burn session, an erase) attaches handlers to
// that burner's dispatcher. Handlers run on the user-interface thread in the
// order the events were raised; an event without a handler is dropped.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tl {

class UiThread;

// Status kinds: 0 information, 1 failure of the user's action, 2 failure of an engine call.
enum StatusKind : std::int32_t { skInfo = 0, skUserFailure = 1, skEngineFailure = 2 };

class TsbCallBackEventer {
public:
    using IntHandler = std::function<void(void* sender, std::int32_t value)>;
    using StatusHandler = std::function<void(const std::string& text, std::int32_t kind)>;
    using DoneHandler = std::function<void(void* sender, bool success)>;
    using ErrorHandler = std::function<void(void* sender, const std::string& text)>;
    // The read-back after a write: percent done and seconds left (-1: not yet known).
    using VerifyHandler = std::function<void(std::int32_t percent, std::int64_t secondsLeft)>;

    // Create on the user-interface thread. Events raised on any other thread
    // are posted to ui; with nullptr every event is delivered where it is raised.
    explicit TsbCallBackEventer(UiThread* ui);
    ~TsbCallBackEventer();
    TsbCallBackEventer(const TsbCallBackEventer&) = delete;
    TsbCallBackEventer& operator=(const TsbCallBackEventer&) = delete;

    // Attaching: a handler and the object it belongs to. An object has at
    // most one handler per event: attaching again replaces it, an empty
    // handler removes it. Several objects may listen to one event; they are
    // called in the order they first attached. Detach(owner) drops every
    // handler of that object (an object that goes away calls it). A handler
    // is looked up when its event is delivered, so one that was replaced or
    // detached in the meantime is never called.
    void SetOnProgress(IntHandler h, const void* owner);
    void SetOnBuffer(IntHandler h, const void* owner);
    void SetOnStatus(StatusHandler h, const void* owner);
    void SetOnEraseProgress(IntHandler h, const void* owner);
    void SetOnEraseDone(DoneHandler h, const void* owner);
    void SetOnEraseError(ErrorHandler h, const void* owner);
    void SetOnVerifyProgress(VerifyHandler h, const void* owner);
    void Detach(const void* owner);

    // Raising, from any thread.
    void Progress(void* sender, std::int32_t percent);
    void Buffer(void* sender, std::int32_t level);
    void Status(const std::string& text, std::int32_t kind);
    void EraseProgress(void* sender, std::int32_t percent);
    void EraseDone(void* sender, bool success);
    void EraseError(void* sender, const std::string& text);
    void VerifyProgress(std::int32_t percent, std::int64_t secondsLeft);

private:
    struct Handlers;
    void Deliver(std::function<void(Handlers&)> fn);

    UiThread* ui_;
    std::thread::id uiThread_;
    // Events still on their way hold it weakly: once the dispatcher is gone
    // they reach nobody.
    std::shared_ptr<Handlers> handlers_;
};

// The engine's callback: 10 device found (context: the device list being
// filled), 12 progress, 13 buffer level and 15 verify progress (context: the
// dispatcher of the burner that opened the drive); other numbers are ignored.
void EngineCallback(std::int32_t number, void* context, void* param1, void* param2);

// The progress arithmetic of number 12: percent of done in total, or -1 for a total of 0.
std::int32_t ProgressPercent(std::int64_t total, std::int64_t done);
// The buffer arithmetic of number 13: fill level in percent, or -1 for a size of 0.
std::int32_t BufferLevel(std::uint32_t size, std::uint32_t free);
// Seconds left of a job that has done done of total since it began elapsedMs
// ago, at the pace it has kept; -1 before anything is done.
std::int64_t SecondsLeft(std::int64_t total, std::int64_t done, std::int64_t elapsedMs);
// The last progress percent raised by the engine callback (0 at program start).
std::int32_t LastEngineProgress();
void ResetLastEngineProgress(); // tests only

} // namespace tl
