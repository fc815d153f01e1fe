/*
 * Shows the pages of a compiled help archive in a window of its own. ChmBrowser answers each "chm"
 * resource request by reading that path from its shared archive. THelpViewer wraps the browser
 * with back, forward and home buttons that follow the browser's history. ShowHtmlHelp splits
 * "file::page", then reuses or creates the viewer that is a direct child of the owner's window and
 * shows the page there.
 */
#include "ui/HelpViewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/Format.h"
#include "lang/Catalogue.h"
#include "platform/Error.h"
#include "ui/Look.h"
#include "ui/QtPrompts.h"

namespace tl::ui {
namespace {

constexpr const char* kScheme = "chm";

QUrl PageUrl(const std::string& page)
{
    QUrl url;
    url.setScheme(kScheme);
    // A leading slash is added when missing, so "a.html" becomes "/a.html" and an empty page
    // becomes "/".
    url.setPath(Q(page.empty() || page.front() != '/' ? "/" + page : page));
    return url;
}

QString Escaped(const std::string& text)
{
    return Q(text).toHtmlEscaped();
}

} // namespace

ChmBrowser::ChmBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName("HelpBrowser");
    setOpenLinks(true);
    // web pages and mail addresses go to the desktop's programs
    setOpenExternalLinks(true);
}

QVariant ChmBrowser::loadResource(int type, const QUrl& name)
{
    // Only "chm" requests made while an archive is set go to the archive; every other request
    // falls through to QTextBrowser's own loading.
    if (name.scheme() == kScheme && archive_) {
        if (const auto object = archive_->Read(S(name.path()))) {
            const QByteArray bytes(object->data(), static_cast<qsizetype>(object->size()));
            // Pages and style sheets are decoded as UTF-8 text; pictures and other resources go
            // back as raw bytes.
            if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
                return QString::fromUtf8(bytes);
            return bytes;
        }
        // A missing page becomes a generated page naming the path and the archive, HTML-escaped so
        // that the path's characters stay text; a missing picture or style sheet yields an empty
        // QVariant.
        if (type == QTextDocument::HtmlResource) {
            const std::string text = Format(Text("TLAPP_HelpPageMissing"), {S(name.path()), archive_->Path()});
            return QString("<html><head><title>%1</title></head><body><p>%2</p></body></html>")
                .arg(Q(Text("STR_MAIN_mniHelp_HelpContents")).toHtmlEscaped(), Escaped(text));
        }
        return {};
    }
    return QTextBrowser::loadResource(type, name);
}

THelpViewer::THelpViewer(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setObjectName("frmHelpViewer");
    setFont(WindowFont());
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    const auto tool = [this, bar](const char* name, QStyle::StandardPixmap icon) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setIcon(style()->standardIcon(icon));
        bar->addWidget(button);
        return button;
    };
    QToolButton* back = tool("btnBack", QStyle::SP_ArrowBack);
    QToolButton* forward = tool("btnForward", QStyle::SP_ArrowForward);
    QToolButton* home = tool("btnHome", QStyle::SP_DirHomeIcon);
    bar->addStretch();
    layout->addLayout(bar);
    browser_ = new ChmBrowser(this);
    layout->addWidget(browser_);

    // Both start disabled; the backwardAvailable and forwardAvailable connections below enable
    // them as the history grows.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(back, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(home, &QToolButton::clicked, browser_, &QTextBrowser::home);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? Q(Text("STR_MAIN_mniHelp_HelpContents")) : title);
    });
}

void THelpViewer::ShowPage(const std::string& helpFile, const std::string& page)
{
    // A failed open throws before any member changes, so the viewer keeps its previous archive and
    // page.
    if (helpFile != helpFile_ || !archive_) {
        auto archive = std::make_shared<const ChmArchive>(helpFile);
        if (!archive->IsOpen())
            throw Error(Format(Text("TLAPP_HelpFileMissing"), {helpFile}));
        archive_ = std::move(archive);
        helpFile_ = helpFile;
        browser_->SetArchive(archive_);
        // The old history holds paths into the previous archive, so it is cleared.
        browser_->clearHistory();
    }
    browser_->setSource(PageUrl(page), QTextDocument::HtmlResource);
    show();
    raise();
    activateWindow();
}

std::string THelpViewer::CurrentPage() const
{
    return S(browser_->source().path());
}

QString THelpViewer::PageTitle() const
{
    return browser_->documentTitle();
}

QString THelpViewer::PageText() const
{
    return browser_->toPlainText();
}

int ShowHtmlHelp(QWidget* owner, const std::string& location, int command, int data)
{
    (void)data;
    // the viewer is a widget: without a widget application there is none
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Error(kHelpViewerMissing);
    // Only the display-topic command shows anything; any other command returns 0 after the
    // application check.
    if (command != kHelpDisplayTopic)
        return 0;
    // "x.chm::/p.html" gives file "x.chm" and page "/p.html"; without "::", substr(0, npos) keeps
    // the whole location as the file and the page becomes "/".
    const std::string::size_type split = location.find("::");
    const std::string file = location.substr(0, split);
    const std::string page = split == std::string::npos ? std::string("/") : location.substr(split + 2);

    QWidget* window = owner ? owner->window() : nullptr;
    if (!window) {
        // no window to own it: the viewer owns itself once it is shown
        auto viewer = std::make_unique<THelpViewer>(nullptr);
        viewer->ShowPage(file, page);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        // ShowPage runs before release, so if it throws, the unique_ptr still deletes the viewer;
        // after release, WA_DeleteOnClose frees it when it is closed.
        static_cast<void>(viewer.release()); // deleted when closed
        return 1;
    }
    // Reusing the window's direct-child viewer keeps repeated help requests in one help window.
    auto* viewer = window->findChild<THelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!viewer)
        viewer = new THelpViewer(window); // a child of the window, which deletes it
    viewer->ShowPage(file, page);
    return 1;
}

} // namespace tl::ui
