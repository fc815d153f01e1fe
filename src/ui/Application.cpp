/*
 * Catches any exception that escapes an event handler while Qt delivers an event, shows its text
 * in an error box and reports the event as unhandled.
 */
#include "ui/Application.h"

#include <exception>

#include "lang/Catalogue.h"
#include "ui/QtPrompts.h"

namespace tl::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Report(error.what());
    } catch (...) {
        Report(Text("TLAPP_UnknownError").c_str());
    }
    return false;
}

void Application::Report(const char* text)
{
    // Uses the prompts set on the application when there are any, else a fresh QtPrompts.
    if (prompts_) {
        prompts_->ShowError(text);
        return;
    }
    QtPrompts prompts;
    prompts.ShowError(text);
}

} // namespace tl::ui
