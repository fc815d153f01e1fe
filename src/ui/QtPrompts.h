#pragma once
// Message boxes, questions and the folder picker of the Qt front end.
#include <QString>
#include <functional>
#include <string>

#include "platform/UserPrompts.h"

class QWidget;

namespace tl::ui {

class QtPrompts : public tl::UserPrompts {
public:
    MsgResult Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons) override;
    MsgResult ButtonCaptionDialog(const std::string& text, const std::string& caption, MsgKind kind,
                                  const std::vector<std::string>& captions, MsgButtons buttons) override;
    void ShowError(const std::string& text) override;
};

// Hands every box to whatever prompts `current` returns at that moment (a
// window whose prompts are swapped after the boxes' users were made).
class ForwardingPrompts : public tl::UserPrompts {
public:
    explicit ForwardingPrompts(std::function<tl::UserPrompts&()> current) : current_(std::move(current)) {}
    MsgResult Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons) override
    {
        return current_().Message(text, caption, kind, buttons);
    }
    MsgResult ButtonCaptionDialog(const std::string& text, const std::string& caption, MsgKind kind,
                                  const std::vector<std::string>& captions, MsgButtons buttons) override
    {
        return current_().ButtonCaptionDialog(text, caption, kind, captions, buttons);
    }
    void ShowError(const std::string& text) override { current_().ShowError(text); }

private:
    std::function<tl::UserPrompts&()> current_;
};

// The shell's folder picker: opens at `folder`; on OK stores the chosen folder
// in `folder` (with a trailing separator) and returns true; on Cancel returns
// false and leaves `folder` as it was.
bool BrowseForFolder(QWidget* owner, std::string& folder, const std::string& title);

// The window that owns a message box shown now: the active modal dialog if
// there is one, else the active window.
QWidget* MessageOwner();

// Texts cross the core boundary as UTF-8 bytes.
inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}
inline std::string S(const QString& text)
{
    return text.toStdString();
}

// Shows the busy cursor while the core counts busy sections (BusyCursorOn/Off).
void InstallBusyCursorHook();

} // namespace tl::ui
