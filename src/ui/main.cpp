// Start-up: the application object, the paths and options, the language, then
// the main window until the application ends.
#include <QIcon>
#include <QTimer>
#include <filesystem>

#include "app/Format.h"
#include "platform/Error.h"
#include "app/Globals.h"
#include "app/StartUp.h"
#include "app/ToolCheck.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "project/MediaProbe.h"
#include "ui/Application.h"
#include "ui/CommandLineFiles.h"
#include "ui/Look.h"
#include "ui/Main.h"
#include "ui/QtPrompts.h"

int main(int argc, char** argv)
{
    tl::ui::Application app(argc, argv);
    app.setFont(tl::ui::WindowFont());
    tl::EnsureUtf8Locale();
    tl::ui::QtPrompts prompts;
    tl::ui::InstallBusyCursorHook();

    // The window does not show a language error that start-up has shown already.
    tl::ui::TfrmMain::SetStartupLanguageError(tl::StartUp(prompts));

    // the program's icon, drawn at several sizes into the installation folder
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string file = tl::InstallDir + "icons/tessaline-" + std::to_string(size) + ".png";
        if (std::filesystem::exists(file))
            icon.addFile(QString::fromStdString(file), QSize(size, size));
    }
    app.setWindowIcon(icon);
    app.setDesktopFileName("tessaline");

    tl::ui::TfrmMain frmMain;
    frmMain.show();
    if (!tl::SettingsWritable()) {
        QTimer::singleShot(0, &frmMain, [&frmMain] {
            // a settings folder of the user's own that could not be made says so
            const std::string text =
                tl::UnusableSettingsFolder().empty()
                    ? tl::Format(tl::Text("TLAPP_ReadOnlyInstallation"), {tl::InstallDir})
                    : tl::Format(tl::Text("TLAPP_SettingsFolderFailed"), {tl::UnusableSettingsFolder()});
            frmMain.Prompts().Message(text, tl::ApplicationTitle, tl::MsgKind::Warning, tl::MsgButtons::Ok);
        });
    }
    // A program the disc needs that is not installed is named now, with the
    // package that brings it, not when a step fails after the conversion.
    QTimer::singleShot(0, &frmMain, [&frmMain] {
        const std::string missing = tl::MissingToolsText(tl::MissingTools(tl::CheckTools(false), true));
        if (!missing.empty())
            frmMain.Prompts().Message(missing, tl::ApplicationTitle, tl::MsgKind::Warning, tl::MsgButtons::Ok);
    });
    // Files named on the command line come in as the Add command's do.
    const std::vector<std::string> files = tl::ui::CommandLineFiles(QCoreApplication::arguments());
    if (!files.empty()) {
        QTimer::singleShot(0, &frmMain, [&frmMain, files] {
            try {
                frmMain.AddChosenFiles(files);
            } catch (const tl::Error& error) {
                frmMain.Prompts().ShowError(error.what());
            }
        });
    }
    return app.exec();
}
