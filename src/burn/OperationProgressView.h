#pragma once
// The small always-on-top search window as the core sees it; the Qt front end
// supplies OperationProgressForm, tests a recording stand-in.
#include <functional>
#include <memory>
#include <string>

namespace tl {

class OperationProgressView {
public:
    virtual ~OperationProgressView() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetInfo(const std::string& text) = 0;
    virtual void SetCancelVisible(bool visible) = 0;
    // Called once when the user presses Cancel.
    virtual void SetCancelHandler(std::function<void()> handler) = 0;
    virtual void ShowForm() = 0;
    virtual void HideForm() = 0;
};

using OperationProgressFactory = std::function<std::unique_ptr<OperationProgressView>()>;

} // namespace tl
