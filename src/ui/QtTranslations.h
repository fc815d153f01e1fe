#pragma once
// Qt's own texts (the file and folder pickers, the standard buttons) in the
// language in use.

namespace tl::ui {

// Loads Qt's translations for the language code of the catalogue
// (TLAPP_LanguageCode) from Qt's translations folder and puts them in place of
// the ones loaded before. English, or a language Qt has no translations for,
// leaves Qt's built-in English texts.
void ApplyQtTranslations();

} // namespace tl::ui
