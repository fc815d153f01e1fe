/*
 * Runs the start-up order for a front end: installation paths and stored options, then the
 * language file. Each has its own try block, so a failed options load still lets the language
 * load.
 */
#include "app/StartUp.h"

#include <filesystem>
#include <system_error>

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
        // Only a language error is returned; an options error has been shown but is not passed to
        // the caller.
        return error.what();
    }
    return {};
}

void ReadChosenLanguage()
{
    try {
        InitPaths();
        std::error_code ec;
        if (std::filesystem::is_regular_file(LanguageFilePath, ec))
            LoadLanguage(LanguageFilePath);
    } catch (const Error&) {
        // the built-in texts stay; StartUp tells
    }
}

} // namespace tl
