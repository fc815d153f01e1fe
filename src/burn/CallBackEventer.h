#pragma once
// The process-wide event dispatcher of the burners: engine callbacks, burner
// operations and worker threads report progress, buffer level, status texts
// and the erase outcome through it. Handlers run on the user-interface thread
// in the order the events were raised; an event without a handler is dropped.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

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

    // Events raised on other threads are posted to this user-interface thread.
    // Call on the user-interface thread; nullptr delivers every event at once.
    void SetUiThread(UiThread* ui);
    UiThread* Ui() const { return ui_; }

    // Attaching: a handler and the object it belongs to. Detach(owner) drops
    // every handler of that object (a window that goes away calls it).
    void SetOnProgress(IntHandler h, const void* owner = nullptr);
    void SetOnBuffer(IntHandler h, const void* owner = nullptr);
    void SetOnStatus(StatusHandler h, const void* owner = nullptr);
    void SetOnEraseProgress(IntHandler h, const void* owner = nullptr);
    void SetOnEraseDone(DoneHandler h, const void* owner = nullptr);
    void SetOnEraseError(ErrorHandler h, const void* owner = nullptr);
    void Detach(const void* owner);

    void Progress(void* sender, std::int32_t percent);
    void Buffer(void* sender, std::int32_t level);
    void Status(const std::string& text, std::int32_t kind);
    void EraseProgress(void* sender, std::int32_t percent);
    void EraseDone(void* sender, bool success);
    void EraseError(void* sender, const std::string& text);

private:
    template <class H>
    struct Slot {
        H handler;
        const void* owner = nullptr;
    };
    void Deliver(std::function<void()> fn);

    UiThread* ui_ = nullptr;
    std::thread::id uiThread_;
    Slot<IntHandler> progress_;
    Slot<IntHandler> buffer_;
    Slot<StatusHandler> status_;
    Slot<IntHandler> eraseProgress_;
    Slot<DoneHandler> eraseDone_;
    Slot<ErrorHandler> eraseError_;
};

TsbCallBackEventer& CallBackEventer();

// The engine's callback: 10 device found (context: the device list being
// filled), 12 progress, 13 buffer level; other numbers are ignored.
void EngineCallback(std::int32_t number, void* context, void* param1, void* param2);

// The progress arithmetic of number 12: percent of done in total, or -1 for a total of 0.
std::int32_t ProgressPercent(std::int64_t total, std::int64_t done);
// The buffer arithmetic of number 13: fill level in percent, or -1 for a size of 0.
std::int32_t BufferLevel(std::uint32_t size, std::uint32_t free);
// The last progress percent raised by the engine callback (0 at program start).
std::int32_t LastEngineProgress();
void ResetLastEngineProgress(); // tests only

} // namespace tl
