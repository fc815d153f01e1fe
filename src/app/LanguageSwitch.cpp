#include "app/LanguageSwitch.h"

#include <exception>
#include <filesystem>

#include "app/Globals.h"
#include "platform/Paths.h"
#include "lang/LanguageFile.h"
#include "platform/Text.h"
#include "platform/IniFile.h"

namespace tl {

TKelMultiLanguages MakeLanguageList()
{
    return TKelMultiLanguages(LangsDir, kLanguageNameKey, kLanguageSection);
}

std::vector<LanguageMenuItem> BuildLanguageMenuItems(TKelMultiLanguages& languages)
{
    std::vector<LanguageMenuItem> items;
    for (int i = 0; i < languages.Count(); ++i) {
        LanguageMenuItem item{languages.Name(i), false};
        // the current file may be the user's copy of an installed one
        if (SameTextIgnoringCase(std::filesystem::path(languages.Path(i)).filename().string(),
                                 std::filesystem::path(LanguageFilePath).filename().string())) {
            item.checked = true;
            languages.SetCurrentIndex(i);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void SwitchLanguage(TKelMultiLanguages& languages, const std::string& clickedCaption,
                    const std::function<void()>& applyTexts)
{
    for (int i = 0; i < languages.Count(); ++i)
        if (SameTextIgnoringCase(languages.Name(i), clickedCaption))
            languages.SetCurrentIndex(i);

    if (languages.Count() > 0)
        LanguageFilePath =
            LanguageFileFor(std::filesystem::path(languages.Path(languages.CurrentIndex())).filename().string());

    // A failed config.ini write must not leave LanguageFilePath pointing at the
    // new file while the old texts stay loaded: at exit those texts would be
    // written into the new language file. So the switch is finished first.
    std::exception_ptr configError;
    try {
        IniWriteString(ConfigIniPath, "VideoAPP_Form", "LanguageFile",
                       std::filesystem::path(LanguageFilePath).filename().string());
    } catch (...) {
        configError = std::current_exception();
    }

    LoadLanguage(LanguageFilePath);
    if (applyTexts)
        applyTexts();

    SetLanguageCompanions(LanguageFilePath);

    if (configError)
        std::rethrow_exception(configError);
}

} // namespace tl
