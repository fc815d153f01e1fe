#include "lang/LanguageFile.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/Paths.h"
#include "lang/Catalogue.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace tl {

std::vector<std::string> OpenFilterList;
std::vector<std::string> AviSynthExtList;

namespace {

constexpr std::string_view kEscapedBreak = "#13";
// The value that marks the end of the numbered extension keys.
constexpr const char* kNoExtension = "<None>";

} // namespace

std::string EscapeLineBreaks(const std::string& text)
{
    const std::string trimmed = Trim(text);
    std::string result;
    result.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if (c == '\r' || c == '\n') {
            // a CR LF pair is one break; any other CR or LF is a break of its own
            if (c == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n')
                ++i;
            result += kEscapedBreak;
        } else {
            result += c;
        }
    }
    return result;
}

std::string UnescapeLineBreaks(const std::string& text)
{
    const std::string trimmed = Trim(text);
    std::string result;
    result.reserve(trimmed.size());
    std::size_t pos = 0;
    while (pos < trimmed.size()) {
        const auto found = trimmed.find(kEscapedBreak, pos);
        if (found == std::string::npos) {
            result.append(trimmed, pos, std::string::npos);
            break;
        }
        result.append(trimmed, pos, found - pos);
        result += "\r\n";
        pos = found + kEscapedBreak.size();
    }
    return result;
}

void LoadLanguage(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        WriteLanguageFile(path);

    const IniDocument doc(path);
    // The section is read once, not once per text: keys are found without
    // regard to letter case and the first of equal keys counts, as for a
    // single read.
    std::unordered_map<std::string, std::string> values;
    for (const std::string& line : doc.ReadSectionLines(kLanguageSection)) {
        const std::size_t eq = line.find('=');
        values.emplace(AsciiLower(line.substr(0, eq)), line.substr(eq + 1));
    }
    for (std::size_t i = 0; i < kCatalogueSize; ++i) {
        const auto found = values.find(AsciiLower(CatalogueEntryAt(i).key));
        SetCatalogueText(i, UnescapeLineBreaks(found != values.end() ? found->second : CatalogueText(i)));
    }

    AviSynthExtList.clear();
    for (long long n = 1;; ++n) {
        std::string extension = doc.ReadString(kAviSynthExtSection, std::to_string(n), kNoExtension);
        if (extension == kNoExtension)
            break;
        AviSynthExtList.push_back(std::move(extension));
    }

    OpenFilterList = doc.ReadSectionLines(kFiltersSection);
}

void WriteLanguageFile(const std::string& path)
{
    IniDocument doc(path);
    doc.WriteString(kLanguageSection, kLanguageNameKey, EscapeLineBreaks(FileBaseName(path)));
    for (std::size_t i = 0; i < kCatalogueSize; ++i)
        doc.WriteString(kLanguageSection, CatalogueEntryAt(i).key, EscapeLineBreaks(CatalogueText(i)));
    doc.Save();
}

} // namespace tl
