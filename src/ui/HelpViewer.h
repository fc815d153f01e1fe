#pragma once
// The help viewer: a window that shows the pages of a compiled help file
// (CHM), and ShowHtmlHelp, which opens "file.chm::/page.html" in it.
#include <QTextBrowser>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/ChmArchive.h"

namespace tl::ui {

// Texts of a help request that cannot be shown at all.
inline constexpr const char* kHelpViewerMissing = "HHCtrl.OCX not installed!\r HTMLHELP cannot displayed!";
inline constexpr const char* kHelpEntryMissing = "Function HTMLHELP cannot loaded!";

// Commands of ShowHtmlHelp.
inline constexpr int kHelpDisplayTopic = 0;

// A text browser whose pages, style sheets and pictures come from the archive.
class ChmBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChmBrowser(QWidget* parent);
    void SetArchive(std::shared_ptr<const ChmArchive> archive) { archive_ = std::move(archive); }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::shared_ptr<const ChmArchive> archive_;
};

class THelpViewer : public QWidget {
    Q_OBJECT
public:
    explicit THelpViewer(QWidget* owner);

    // Shows the page of the help file. A file that is missing or not a
    // compiled help file raises tl::Error; a page the file lacks is reported
    // in the viewer.
    void ShowPage(const std::string& helpFile, const std::string& page);

    // What the viewer shows: the help file, the page and the page's title.
    const std::string& HelpFile() const { return helpFile_; }
    std::string CurrentPage() const;
    QString PageTitle() const;
    QString PageText() const;
    ChmBrowser* Browser() const { return browser_; }

private:
    ChmBrowser* browser_ = nullptr;
    std::string helpFile_;
    std::shared_ptr<const ChmArchive> archive_;
};

// Opens location ("file.chm::/page.html") in the help viewer of owner's
// window, made on first use. Returns 0 when nothing was shown.
int ShowHtmlHelp(QWidget* owner, const std::string& location, int command, int data);

} // namespace tl::ui
