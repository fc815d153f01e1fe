// The help pages of every shipped language: the same pages as the English
// help, the pages the program opens, links that lead somewhere, and every
// caption the help names as the window shows it in that language.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "lang/LanguageFile.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "support/ShippedLanguages.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using tl::test::ShippedLangsDir;
using tl::test::ShippedLanguages;
using tl::test::TempFolder;

namespace {

// TESSALINE_SOURCE_DIR must be defined when the tests are compiled. The help is read from the
// source tree.
const std::string kHelpDir = std::string(TESSALINE_SOURCE_DIR) + "/docs/help/";

// Captions that stay English in every language.
const std::set<std::string> kBuiltInCaptions = {
    "Refresh",     "End Disc",   "CDROM XA",  "Optimum Power Calibration", "Burning Mode", "Burn VIDEO_TS", "...",
    "Erase Speed", "Free Space", "Used Space"};

// A caption as the help and the catalogue can both write it: blanks
// collapsed, without the "..." of a menu entry or the ":" of a label.
std::string Normalised(std::string text)
{
    // Every run of whitespace and of the byte pair \xC2\xA0 becomes a single blank. For example,
    // "Choose another\ntemplate" gives "Choose another template".
    text = std::regex_replace(text, std::regex("(\\s|\xC2\xA0)+"), " ");
    text = tl::Trim(text);
    // The length check keeps a caption that is only "...", which kBuiltInCaptions lists as it is.
    if (text.size() > 3 && text.ends_with("..."))
        text = tl::Trim(text.substr(0, text.size() - 3));
    // A lone ":" is kept as it is, so no caption becomes empty.
    if (text.size() > 1 && text.ends_with(":"))
        text = text.substr(0, text.size() - 1);
    if (text.ends_with("\xC2\xA0"))
        text = text.substr(0, text.size() - 2);
    return tl::Trim(text);
}

// "&amp;" is replaced last, so "&amp;gt;" becomes "&gt;" and not ">".
std::string Unescaped(std::string text)
{
    text = std::regex_replace(text, std::regex("&gt;"), ">");
    text = std::regex_replace(text, std::regex("&lt;"), "<");
    return std::regex_replace(text, std::regex("&amp;"), "&");
}

// Every text in the language file's language section, normalised the same way as the help
// captions, so the two can be compared directly.
std::set<std::string> ShownCaptions(const std::string& language)
{
    std::set<std::string> captions;
    for (const std::string& line : tl::IniReadSectionLines(ShippedLangsDir() + language + ".ini", tl::kLanguageSection))
        captions.insert(Normalised(line.substr(line.find('=') + 1)));
    return captions;
}

// Sorted, because directory order differs between file systems and the lists are compared as a
// whole.
std::vector<std::string> Pages(const std::string& language)
{
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(kHelpDir + language))
        if (entry.path().extension() == ".html")
            pages.push_back(entry.path().filename().string());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Collects capture group 1 of each match, so every pattern passed in needs one group.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// Each language has the English page names, and its help project names its compiled file, lists
// each page and the shared style sheet, each on a line of its own.
TEST(HelpPages, EveryLanguageHasTheEnglishPages)
{
    const std::vector<std::string> english = Pages("English");
    ASSERT_FALSE(english.empty());
    EXPECT_TRUE(fs::is_regular_file(kHelpDir + "style.css"));
    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(fs::is_directory(kHelpDir + language));
        EXPECT_EQ(Pages(language), english);
        const std::string project = TempFolder::Read(kHelpDir + language + "/" + language + "_help.hhp");
        EXPECT_NE(project.find("Compiled file=" + language + "_help.chm"), std::string::npos);
        for (const std::string& page : english)
            EXPECT_NE(project.find("\n" + page), std::string::npos) << page;
        EXPECT_NE(project.find("\nstyle.css"), std::string::npos) << "the shared style sheet";
    }
}

TEST(HelpPages, PagesAreUtf8AndTheirLinksLeadToPages)
{
    // Links with '#' or ':' in them do not match, so anchors and links with a scheme are not
    // checked as files.
    const std::regex link("href=\"([^\"#:]+)\"");
    for (const std::string& language : ShippedLanguages()) {
        for (const std::string& page : Pages(language)) {
            SCOPED_TRACE(language + "/" + page);
            const std::string text = TempFolder::Read(kHelpDir + language + "/" + page);
            EXPECT_TRUE(tl::IsValidUtf8(text));
            EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
            for (const std::string& target : Matches(text, link)) {
                // the shared style sheet joins every language's pages when they are compiled
                const std::string file = target == "style.css" ? kHelpDir + target : kHelpDir + language + "/" + target;
                EXPECT_TRUE(fs::is_regular_file(file)) << target;
            }
        }
    }
}

// "Tools > Burn VIDEO_TS" in English is "Extras > Burn VIDEO_TS" in German:
// the menu is translated, the built-in command is not.
TEST(HelpPages, CaptionsAreTheOnesTheWindowShows)
{
    // Captures the text of class="ui" elements up to the first '<'.
    const std::regex caption("class=\"ui\">([^<]*)<");
    for (const std::string& language : ShippedLanguages()) {
        const std::set<std::string> shown = ShownCaptions(language);
        for (const std::string& page : Pages(language)) {
            SCOPED_TRACE(language + "/" + page);
            const std::vector<std::string> captions =
                Matches(TempFolder::Read(kHelpDir + language + "/" + page), caption);
            for (const std::string& path : captions) {
                std::size_t start = 0;
                const std::string text = Unescaped(path);
                // "<=" checks the part after the last " > " too. At the end, find gives npos, min
                // turns it into the size, and start moves past the size. "Tools > Burn VIDEO_TS"
                // gives "Tools" and "Burn VIDEO_TS".
                while (start <= text.size()) {
                    const std::size_t end = std::min(text.find(" > ", start), text.size());
                    const std::string part = Normalised(text.substr(start, end - start));
                    EXPECT_TRUE(shown.contains(part) || kBuiltInCaptions.contains(part)) << "\"" << part << "\"";
                    start = end + 3;
                }
            }
        }
    }
}

TEST(HelpPages, NormalisedCaptions)
{
    EXPECT_EQ(Normalised("Settings..."), "Settings");
    EXPECT_EQ(Normalised("Graveurs\xC2\xA0:"), "Graveurs");
    EXPECT_EQ(Normalised("Choose another\ntemplate"), "Choose another template");
    EXPECT_EQ(Normalised("..."), "...");
}

} // namespace
