#include "burn/CallBackEventer.h"

#include <atomic>

#include "burn/DeviceFinder.h"
#include "engine/DiscEngine.h"
#include "platform/UiThread.h"

namespace tl {

namespace {
std::atomic<std::int32_t> lastPercent{0};
}

void TsbCallBackEventer::SetUiThread(UiThread* ui)
{
    ui_ = ui;
    uiThread_ = std::this_thread::get_id();
}

void TsbCallBackEventer::Deliver(std::function<void()> fn)
{
    if (!ui_ || std::this_thread::get_id() == uiThread_)
        fn();
    else
        ui_->Post(std::move(fn));
}

// The handler is looked up when the event is delivered, so a handler that
// was replaced or detached in the meantime is never called.
void TsbCallBackEventer::SetOnProgress(IntHandler h, const void* owner)
{
    progress_ = {std::move(h), owner};
}
void TsbCallBackEventer::SetOnBuffer(IntHandler h, const void* owner)
{
    buffer_ = {std::move(h), owner};
}
void TsbCallBackEventer::SetOnStatus(StatusHandler h, const void* owner)
{
    status_ = {std::move(h), owner};
}
void TsbCallBackEventer::SetOnEraseProgress(IntHandler h, const void* owner)
{
    eraseProgress_ = {std::move(h), owner};
}
void TsbCallBackEventer::SetOnEraseDone(DoneHandler h, const void* owner)
{
    eraseDone_ = {std::move(h), owner};
}
void TsbCallBackEventer::SetOnEraseError(ErrorHandler h, const void* owner)
{
    eraseError_ = {std::move(h), owner};
}

void TsbCallBackEventer::Detach(const void* owner)
{
    auto drop = [owner](auto& slot) {
        if (slot.owner == owner)
            slot = {};
    };
    drop(progress_);
    drop(buffer_);
    drop(status_);
    drop(eraseProgress_);
    drop(eraseDone_);
    drop(eraseError_);
}

void TsbCallBackEventer::Progress(void* sender, std::int32_t percent)
{
    Deliver([this, sender, percent] {
        if (auto h = progress_.handler)
            h(sender, percent);
    });
}

void TsbCallBackEventer::Buffer(void* sender, std::int32_t level)
{
    Deliver([this, sender, level] {
        if (auto h = buffer_.handler)
            h(sender, level);
    });
}

void TsbCallBackEventer::Status(const std::string& text, std::int32_t kind)
{
    Deliver([this, text, kind] {
        if (auto h = status_.handler)
            h(text, kind);
    });
}

void TsbCallBackEventer::EraseProgress(void* sender, std::int32_t percent)
{
    Deliver([this, sender, percent] {
        if (auto h = eraseProgress_.handler)
            h(sender, percent);
    });
}

void TsbCallBackEventer::EraseDone(void* sender, bool success)
{
    Deliver([this, sender, success] {
        if (auto h = eraseDone_.handler)
            h(sender, success);
    });
}

void TsbCallBackEventer::EraseError(void* sender, const std::string& text)
{
    Deliver([this, sender, text] {
        if (auto h = eraseError_.handler)
            h(sender, text);
    });
}

TsbCallBackEventer& CallBackEventer()
{
    static TsbCallBackEventer eventer;
    return eventer;
}

std::int32_t ProgressPercent(std::int64_t total, std::int64_t done)
{
    if (total == 0)
        return -1;
    return static_cast<std::int32_t>(done * 100 / total);
}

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
        if (percent >= 0 && lastPercent.exchange(percent) != percent)
            CallBackEventer().Progress(nullptr, percent);
        break;
    }
    case 13: {
        if (!param1 || !param2)
            break;
        const std::int32_t level =
            BufferLevel(*static_cast<const std::uint32_t*>(param1), *static_cast<const std::uint32_t*>(param2));
        if (level >= 0)
            CallBackEventer().Buffer(nullptr, level);
        break;
    }
    default: break;
    }
}

} // namespace tl
