#pragma once
// The languages that ship with the program: every language file in data/langs
// of the source tree, by base name ("English", "Deutsch", ...), sorted.
#include <string>
#include <vector>

namespace tl::test {

// The source folder of the language files, with a trailing separator.
std::string ShippedLangsDir();
std::vector<std::string> ShippedLanguages();

} // namespace tl::test
