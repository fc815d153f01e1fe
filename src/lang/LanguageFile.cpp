#include "lang/LanguageFile.h"

#include <algorithm>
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

// A filter line that names at least one pattern.
bool NamesAPattern(const std::string& line)
{
    const std::size_t eq = line.find('=');
    return eq != std::string::npos && !Trim(line.substr(eq + 1)).empty();
}

// The numbered extensions of a section's lines, in number order up to the
// first missing number. The lines are looked up once (the first of equal
// keys counts, letter case aside), so a long list loads in one pass.
std::vector<std::string> NumberedValues(const std::vector<std::string>& lines)
{
    std::unordered_map<std::string, std::string> byKey;
    byKey.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        byKey.emplace(AsciiLower(Trim(line.substr(0, eq))), line.substr(eq + 1));
    }
    std::vector<std::string> values;
    for (std::size_t n = 1;; ++n) {
        const auto found = byKey.find(std::to_string(n));
        if (found == byKey.end() || found->second == kNoExtension)
            break;
        values.push_back(found->second);
    }
    return values;
}

} // namespace

const std::vector<std::string>& BuiltInFilterList()
{
    static const std::vector<std::string> filters{
        "Video Files=*.avi;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.vob;*.mp4;*.m4v;*.mov;*.qt;*.mkv;*.webm;*.wmv;*.asf;*.flv;"
        "*.f4v;*.3gp;*.3g2;*.ts;*.m2ts;*.mts;*.m2t;*.ogv;*.ogm;*.dv;*.divx;*.rm;*.rmvb;*.mxf;*.nut;*.mod;*.tod",
        "Audio Files=*.mp3;*.wav;*.ogg;*.oga;*.flac;*.m4a;*.aac;*.ac3;*.eac3;*.dts;*.wma;*.opus;*.mp2;*.mpa;*.mka;"
        "*.aif;*.aiff"};
    return filters;
}

const std::vector<std::string>& BuiltInAviSynthExtList()
{
    static const std::vector<std::string> extensions{".avs", ".AVS"};
    return extensions;
}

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
    if (!std::filesystem::exists(path, ec)) {
        // A language that is not there yet gets the current texts and the
        // built-in lists, so that the file says what the program does.
        WriteLanguageFile(path);
        IniDocument created(path);
        for (const std::string& line : BuiltInFilterList()) {
            const std::size_t eq = line.find('=');
            created.WriteString(kFiltersSection, line.substr(0, eq), line.substr(eq + 1));
        }
        const std::vector<std::string>& extensions = BuiltInAviSynthExtList();
        for (std::size_t n = 0; n < extensions.size(); ++n)
            created.WriteString(kAviSynthExtSection, std::to_string(n + 1), extensions[n]);
        created.Save();
    }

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

    // A file without the lists, or with empty ones, never leaves the program
    // refusing every video: the built-in lists apply then.
    AviSynthExtList = NumberedValues(doc.ReadSectionLines(kAviSynthExtSection));
    if (AviSynthExtList.empty())
        AviSynthExtList = BuiltInAviSynthExtList();
    OpenFilterList = doc.ReadSectionLines(kFiltersSection);
    if (std::none_of(OpenFilterList.begin(), OpenFilterList.end(), NamesAPattern))
        OpenFilterList = BuiltInFilterList();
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
