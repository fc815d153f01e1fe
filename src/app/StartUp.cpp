#include "app/StartUp.h"

#include "app/Globals.h"
#include "lang/LanguageFile.h"
#include "platform/Error.h"
#include "platform/UserPrompts.h"

namespace tl {

std::string StartUp(UserPrompts& prompts)
{
    try {
        InitPaths();
        LoadOptions();
    } catch (const Error& error) {
        prompts.ShowError(error.what());
    }
    try {
        LoadLanguage(LanguageFilePath);
    } catch (const Error& error) {
        prompts.ShowError(error.what());
        return error.what();
    }
    return {};
}

} // namespace tl
