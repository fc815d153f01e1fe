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

} // namespace tl
