#pragma once
// What every front end does first: the paths of the installation, the stored
// options and the chosen language. A failure is shown through the front end's
// prompts and start-up goes on (a language file that cannot be read or
// created leaves the built-in texts in use).
#include <string>

namespace tl {

class UserPrompts;

// Returns the language error that was shown, or empty text.
std::string StartUp(UserPrompts& prompts);

// The installation's paths and the texts of the language chosen in the
// window, for a front end that speaks before it starts (the command line's
// usage text and its errors). Says nothing and makes no language file: a
// language that cannot be read leaves the built-in texts, and StartUp, run
// afterwards, says what is wrong.
void ReadChosenLanguage();

} // namespace tl
