/*
 * Keeps at most one Qt translator installed and swaps it each time ApplyQtTranslations runs.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "lang/Catalogue.h"
#include "platform/Text.h"

namespace tl::ui {

void ApplyQtTranslations()
{
    // One translator for the whole program; the application only refers to it.
    static std::unique_ptr<QTranslator> installed;
    // The old translator is removed first, so a switch to English drops the previous language.
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    const QString code = QString::fromStdString(Trim(Text("TLAPP_LanguageCode")));
    if (code.isEmpty() || code == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    // If loading fails, nothing is installed and Qt's built-in English stays.
    if (!translator->load(QLocale(code), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
}

} // namespace tl::ui
