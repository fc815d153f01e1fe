/*
 * Implements the dispatcher declared in CallBackEventer.h and the engine's callback that feeds it.
 * Each event keeps a list of slots, one handler per owner, which the SetOn methods fill through
 * Attach. Raising an event wraps the call in a closure that Deliver either runs at once on the
 * user-interface thread or posts there. EngineCallback turns engine reports into events using the
 * percent, buffer and time-left arithmetic. The remembered progress percent and the read-back
 * start time are shared by the whole program, not kept per dispatcher.
 */
#include "burn/CallBackEventer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "burn/DeviceFinder.h"
#include "engine/DiscEngine.h"
#include "platform/UiThread.h"

namespace tl {

namespace {

// The remembered percent of the engine's progress reports: one for the
// whole program, whichever burner's drive reports.
std::atomic<std::int32_t> lastPercent{0};
// When the running read-back began (steady clock, milliseconds).
std::atomic<std::int64_t> verifyStart{0};

// The owner is only compared to find a slot and is never dereferenced, so any stable address
// serves as a key.
template <class H>
struct Slot {
    const void* owner = nullptr;
    H handler;
};

template <class H>
void Attach(std::vector<Slot<H>>& slots, H handler, const void* owner)
{
    // A replaced handler keeps its slot's position and a new owner is appended, which is why call
    // order follows the order owners first attached.
    auto it = std::find_if(slots.begin(), slots.end(), [owner](const Slot<H>& s) { return s.owner == owner; });
    if (!handler) {
        if (it != slots.end())
            slots.erase(it);
    } else if (it != slots.end()) {
        it->handler = std::move(handler);
    } else {
        slots.push_back({owner, std::move(handler)});
    }
}

// Calls the handlers attached now, each looked up again just before its
// call: one that an earlier handler detached is not called.
template <class H, class... Args>
void CallAll(const std::vector<Slot<H>>& slots, const Args&... args)
{
    // The owners are copied first because a handler may attach or detach, which can reallocate the
    // vector under a loop over it; an owner attached during the calls is not in the copy and
    // misses this event.
    std::vector<const void*> owners;
    owners.reserve(slots.size());
    for (const Slot<H>& slot : slots)
        owners.push_back(slot.owner);
    for (const void* owner : owners) {
        auto it = std::find_if(slots.begin(), slots.end(), [owner](const Slot<H>& s) { return s.owner == owner; });
        if (it == slots.end())
            continue;
        const H handler = it->handler; // it may replace itself while it runs
        handler(args...);
    }
}

} // namespace

// Held through a shared_ptr so that posted deliveries can keep only a weak_ptr to it.
struct TsbCallBackEventer::Handlers {
    std::vector<Slot<IntHandler>> progress;
    std::vector<Slot<IntHandler>> buffer;
    std::vector<Slot<StatusHandler>> status;
    std::vector<Slot<IntHandler>> eraseProgress;
    std::vector<Slot<DoneHandler>> eraseDone;
    std::vector<Slot<ErrorHandler>> eraseError;
    std::vector<Slot<VerifyHandler>> verifyProgress;
};

// uiThread_ is the constructing thread's id, and Deliver compares against it; that is why the
// dispatcher must be created on the user-interface thread.
TsbCallBackEventer::TsbCallBackEventer(UiThread* ui)
    : ui_(ui), uiThread_(std::this_thread::get_id()), handlers_(std::make_shared<Handlers>())
{}

TsbCallBackEventer::~TsbCallBackEventer() = default;

void TsbCallBackEventer::Deliver(std::function<void(Handlers&)> fn)
{
    // Here the handlers run inside the raising call itself, before it returns; on any other thread
    // the closure is posted and the raising call returns at once.
    if (!ui_ || std::this_thread::get_id() == uiThread_) {
        fn(*handlers_);
        return;
    }
    // If the dispatcher is destroyed before the posted task runs, lock() yields nothing and the
    // event is dropped without touching freed handlers.
    ui_->Post([handlers = std::weak_ptr<Handlers>(handlers_), fn = std::move(fn)] {
        if (const auto h = handlers.lock())
            fn(*h);
    });
}

void TsbCallBackEventer::SetOnProgress(IntHandler h, const void* owner)
{
    Attach(handlers_->progress, std::move(h), owner);
}
void TsbCallBackEventer::SetOnBuffer(IntHandler h, const void* owner)
{
    Attach(handlers_->buffer, std::move(h), owner);
}
void TsbCallBackEventer::SetOnStatus(StatusHandler h, const void* owner)
{
    Attach(handlers_->status, std::move(h), owner);
}
void TsbCallBackEventer::SetOnEraseProgress(IntHandler h, const void* owner)
{
    Attach(handlers_->eraseProgress, std::move(h), owner);
}
void TsbCallBackEventer::SetOnEraseDone(DoneHandler h, const void* owner)
{
    Attach(handlers_->eraseDone, std::move(h), owner);
}
void TsbCallBackEventer::SetOnEraseError(ErrorHandler h, const void* owner)
{
    Attach(handlers_->eraseError, std::move(h), owner);
}

void TsbCallBackEventer::SetOnVerifyProgress(VerifyHandler h, const void* owner)
{
    Attach(handlers_->verifyProgress, std::move(h), owner);
}

// Removal reuses Attach with an empty handler for each of the seven events, so an owner with no
// handler for some event is simply skipped there.
void TsbCallBackEventer::Detach(const void* owner)
{
    SetOnProgress(nullptr, owner);
    SetOnBuffer(nullptr, owner);
    SetOnStatus(nullptr, owner);
    SetOnEraseProgress(nullptr, owner);
    SetOnEraseDone(nullptr, owner);
    SetOnEraseError(nullptr, owner);
    SetOnVerifyProgress(nullptr, owner);
}

void TsbCallBackEventer::Progress(void* sender, std::int32_t percent)
{
    Deliver([sender, percent](Handlers& h) { CallAll(h.progress, sender, percent); });
}

void TsbCallBackEventer::Buffer(void* sender, std::int32_t level)
{
    Deliver([sender, level](Handlers& h) { CallAll(h.buffer, sender, level); });
}

void TsbCallBackEventer::Status(const std::string& text, std::int32_t kind)
{
    Deliver([text, kind](Handlers& h) { CallAll(h.status, text, kind); });
}

void TsbCallBackEventer::EraseProgress(void* sender, std::int32_t percent)
{
    Deliver([sender, percent](Handlers& h) { CallAll(h.eraseProgress, sender, percent); });
}

void TsbCallBackEventer::EraseDone(void* sender, bool success)
{
    Deliver([sender, success](Handlers& h) { CallAll(h.eraseDone, sender, success); });
}

void TsbCallBackEventer::EraseError(void* sender, const std::string& text)
{
    Deliver([sender, text](Handlers& h) { CallAll(h.eraseError, sender, text); });
}

void TsbCallBackEventer::VerifyProgress(std::int32_t percent, std::int64_t secondsLeft)
{
    Deliver([percent, secondsLeft](Handlers& h) { CallAll(h.verifyProgress, percent, secondsLeft); });
}

// For example, total 1000, done 250 and elapsedMs 5000 give 5000 × 750 / 250 / 1000 = 15 seconds;
// done above total is clamped, giving 0.
std::int64_t SecondsLeft(std::int64_t total, std::int64_t done, std::int64_t elapsedMs)
{
    if (done <= 0 || total <= 0 || elapsedMs < 0)
        return -1;
    const double left = static_cast<double>(elapsedMs) * static_cast<double>(total - std::min(done, total)) /
                        static_cast<double>(done) / 1000.0;
    return std::llround(left);
}

// The division truncates: total 700 with done 699 gives 99, and only done equal to total gives
// 100.
std::int32_t ProgressPercent(std::int64_t total, std::int64_t done)
{
    if (total == 0)
        return -1;
    return static_cast<std::int32_t>(done * 100 / total);
}

// The product is taken in 64 bits so free × 100 cannot wrap; for example, size 4096 and free 1024
// give 100 − 25 = 75.
std::int32_t BufferLevel(std::uint32_t size, std::uint32_t free)
{
    if (size == 0)
        return -1;
    return 100 - static_cast<std::int32_t>(static_cast<std::uint64_t>(free) * 100 / size);
}

std::int32_t LastEngineProgress()
{
    return lastPercent.load();
}

void ResetLastEngineProgress()
{
    lastPercent = 0;
}

// The parameters are untyped pointers whose meaning depends on number; each case casts them as the
// engine passes them for that number.
void EngineCallback(std::int32_t number, void* context, void* param1, void* param2)
{
    switch (number) {
    case 10:
        if (context && param1)
            DeviceFound(*static_cast<TsbDeviceList*>(context), *static_cast<const DiscEngineAddress*>(param1));
        break;
    case 12: {
        if (!param1 || !param2)
            break;
        const std::int32_t percent =
            ProgressPercent(*static_cast<const std::int64_t*>(param1), *static_cast<const std::int64_t*>(param2));
        // The event is raised only when the percent changes, and lastPercent is stored even
        // without a context; since it is one value for the program, reports from two drives are
        // compared with each other.
        if (percent >= 0 && lastPercent.exchange(percent) != percent && context)
            static_cast<TsbCallBackEventer*>(context)->Progress(nullptr, percent);
        break;
    }
    case 13: {
        if (!param1 || !param2)
            break;
        const std::int32_t level =
            BufferLevel(*static_cast<const std::uint32_t*>(param1), *static_cast<const std::uint32_t*>(param2));
        if (level >= 0 && context)
            static_cast<TsbCallBackEventer*>(context)->Buffer(nullptr, level);
        break;
    }
    case 15: {
        if (!param1 || !param2 || !context)
            break;
        const std::int64_t total = *static_cast<const std::int64_t*>(param1);
        const std::int64_t done = *static_cast<const std::int64_t*>(param2);
        const std::int64_t now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        // A report with done 0 starts the clock; that report itself gets -1 seconds left from
        // SecondsLeft, since nothing is done yet.
        if (done == 0)
            verifyStart = now;
        const std::int32_t percent = ProgressPercent(total, done);
        if (percent >= 0)
            static_cast<TsbCallBackEventer*>(context)->VerifyProgress(percent,
                                                                      SecondsLeft(total, done, now - verifyStart));
        break;
    }
    default: break;
    }
}

} // namespace tl
