// Language files: line-break escaping, loading, writing, the language list,
// switching at run time, and the language files that are shipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "lang/LanguageList.h"
#include "app/LanguageSwitch.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "support/ShippedLanguages.h"
#include "project/MediaProbe.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;
using tl::test::ShippedLangsDir;
using tl::test::ShippedLanguages;
using tl::test::TempFolder;

namespace {

// Read once at start-up. Shipped files are only read; tests that load or write one work on a copy
// in the temporary folder.
const std::string kShippedLangs = ShippedLangsDir();

// Every test starts from the built-in texts and leaves the process-wide paths
// and lists as it found them.
class LanguageTest : public ::testing::Test {
protected:
    // The catalogue is reset first so texts loaded by an earlier test do not carry over.
    void SetUp() override
    {
        tl::ResetCatalogue();
        // Saved in a fixed order that TearDown reads back by index 0 to 4.
        saved_ = {tl::LangsDir, tl::ConfigIniPath, tl::LanguageFilePath, tl::HelpFilePath, tl::ProfileDir};
        savedFilters_ = tl::OpenFilterList;
        savedExtensions_ = tl::AviSynthExtList;
        // Cleared so the switch tests can see these paths being set.
        tl::HelpFilePath.clear();
        tl::ProfileDir.clear();
        // Ends in "/" because file names are appended to it directly.
        tl::LangsDir = temp_.Dir() + "langs/";
        tl::ConfigIniPath = temp_.Dir() + "config.ini";
        fs::create_directories(tl::LangsDir);
    }

    // The catalogue is reset again so texts loaded here do not reach tests outside this fixture.
    void TearDown() override
    {
        tl::ResetCatalogue();
        tl::LangsDir = saved_[0];
        tl::ConfigIniPath = saved_[1];
        tl::LanguageFilePath = saved_[2];
        tl::HelpFilePath = saved_[3];
        tl::ProfileDir = saved_[4];
        tl::OpenFilterList = savedFilters_;
        tl::AviSynthExtList = savedExtensions_;
    }

    // A language file in the langs folder; lines are joined with CR LF.
    std::string WriteLang(const std::string& fileName, const std::vector<std::string>& lines) const
    {
        // Every line, the last included, ends in CR LF.
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        // Returns the file's full path, ready to pass to LoadLanguage.
        return temp_.Write("langs/" + fileName, text);
    }

    // Presets one catalogue text by key, so a test can tell whether a load changed or kept it.
    static void SetText(const char* key, const std::string& text)
    {
        tl::SetCatalogueText(tl::CatalogueIndex(key), text);
    }

    TempFolder temp_{"tl-lang"};

private:
    std::vector<std::string> saved_;
    std::vector<std::string> savedFilters_;
    std::vector<std::string> savedExtensions_;
};

// ---- escaping ---------------------------------------------------------------------

TEST(LineBreakEscaping, Escape)
{
    // The value is trimmed first. Each line break then becomes "#13": a CR LF pair counts as one
    // break, and a lone CR or LF counts as one. So "a\n\rb" (LF, then CR) gives two breaks,
    // "a#13#13b".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Line one\r\nLine two", "Line one#13Line two"},
        {"a\nb", "a#13b"},        // lone LF
        {"a\rb", "a#13b"},        // lone CR
        {"a\n\rb", "a#13#13b"},   // LF CR is two breaks
        {"a\r\r\nb", "a#13#13b"}, // CR, then a CR LF pair
        {"a\r\n\r\nb", "a#13#13b"},
        {"  padded \t", "padded"}, // trimmed
        {"\r\nedge\r\n", "edge"},  // breaks at the ends go with the trim
        {"", ""},
        {"no breaks", "no breaks"},
    };
    // The input goes into the failure message between quotes, so leading or trailing whitespace
    // shows.
    for (const auto& c : cases)
        EXPECT_EQ(tl::EscapeLineBreaks(c.in), c.out) << '"' << c.in << '"';
}

TEST(LineBreakEscaping, Unescape)
{
    // Each "#13" becomes CR LF. "##13" keeps the first '#', "a#1" is no complete token and stays
    // as it is, and the value is trimmed.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Line one#13Line two", "Line one\r\nLine two"},
        {"#13#13", "\r\n\r\n"},
        {"##13", "#\r\n"},
        {"a#1", "a#1"},
        {"  spaced value  ", "spaced value"},
        {"", ""},
    };
    // The input goes into the failure message between quotes, so padding in it shows.
    for (const auto& c : cases)
        EXPECT_EQ(tl::UnescapeLineBreaks(c.in), c.out) << '"' << c.in << '"';
}

// ---- loading -----------------------------------------------------------------------

TEST_F(LanguageTest, LineBreaksSurviveALoadAndAWrite)
{
    // A load reads the Tessaline section and unescapes each value; the writer escapes the values
    // back.
    const std::string path = WriteLang("Test.ini", {"[Tessaline]", "STR_MAIN_AddingError1=Line one#13Line two"});
    tl::LoadLanguage(path);
    EXPECT_EQ(tl::Text("STR_MAIN_AddingError1"), "Line one\r\nLine two");

    tl::WriteLanguageFile(path);
    // IniReadString returns the stored text unchanged, so it shows the escaped form.
    EXPECT_EQ(tl::IniReadString(path, "Tessaline", "STR_MAIN_AddingError1", ""), "Line one#13Line two");
    // CR LF on both sides shows that the key sits on a line of its own.
    EXPECT_NE(TempFolder::Read(path).find("\r\nSTR_MAIN_AddingError1=Line one#13Line two\r\n"), std::string::npos);
}

TEST_F(LanguageTest, ValuesAreTrimmed)
{
    // The spaces around the value are dropped on load.
    const std::string path = WriteLang("Test.ini", {"[Tessaline]", "STR_MAIN_btnAdd=   Add it   "});
    tl::LoadLanguage(path);
    EXPECT_EQ(tl::Text("STR_MAIN_btnAdd"), "Add it");
}

// Loading a missing file creates it, with LanguageName taken from the file name without ".ini" and
// every catalogue key holding its escaped English text.
TEST_F(LanguageTest, AMissingFileIsCreatedWithEveryKey)
{
    const std::string path = tl::LangsDir + "English.ini";
    tl::LoadLanguage(path);

    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(tl::IniReadString(path, "Tessaline", "LanguageName", ""), "English");
    // The "<missing>" default tells an absent key apart from an empty value.
    for (std::size_t i = 0; i < tl::kCatalogueSize; ++i) {
        const auto& entry = tl::CatalogueEntryAt(i);
        EXPECT_EQ(tl::IniReadString(path, "Tessaline", entry.key, "<missing>"), tl::EscapeLineBreaks(entry.english))
            << entry.key;
        // The catalogue still holds the English texts after the file is made.
        EXPECT_EQ(tl::CatalogueText(i), entry.english) << entry.key;
    }
    // the file made for the missing language holds the lists the program uses
    EXPECT_EQ(tl::AviSynthExtList, tl::BuiltInAviSynthExtList());
    EXPECT_EQ(tl::OpenFilterList, tl::BuiltInFilterList());
    EXPECT_EQ(tl::IniReadSectionLines(path, tl::kFiltersSection), tl::BuiltInFilterList());
    // The extension section is written as numbered lines, starting at 1.
    EXPECT_EQ(tl::IniReadSectionLines(path, tl::kAviSynthExtSection), (std::vector<std::string>{"1=.avs", "2=.AVS"}));
}

// The file's folder does not exist, so creating it fails with "Unable to write to <path>" and the
// load stops.
TEST_F(LanguageTest, AMissingFileThatCannotBeCreatedEndsTheLoad)
{
    const std::string path = temp_.Dir() + "no-such-folder/English.ini";
    SetText("STR_MAIN_btnAdd", "Kept");
    try {
        tl::LoadLanguage(path);
        FAIL() << "no error raised";
    } catch (const tl::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    // The text set before the failed load survives.
    EXPECT_EQ(tl::Text("STR_MAIN_btnAdd"), "Kept");
}

// None of these files has a readable Tessaline section. The preset text and the built-in "OK"
// stay, and, unlike a missing file, an existing file is never rewritten by a load.
TEST_F(LanguageTest, EmptyOrUnreadableFilesLeaveTheTexts)
{
    // The length is taken with sizeof minus the terminator so the embedded NUL bytes stay part of
    // the string.
    static const char kBinary[] = "\x00\x01\xff\xfe[\x00Tessaline]\x7f=\x80\r\n\x00STR_MAIN_btnAdd\x00=x";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"binary", std::string(kBinary, sizeof kBinary - 1)},
        {"other section only", "[Elsewhere]\r\nSTR_MAIN_btnAdd=Wrong\r\n"},
    };
    for (const auto& c : cases) {
        // Reset in every round, so "OK" is always the built-in text when checked.
        tl::ResetCatalogue();
        SetText("STR_MAIN_btnAdd", "Hinzufügen");
        const std::string path = temp_.Write(std::string("langs/") + c.name + ".ini", c.bytes);
        tl::LoadLanguage(path);
        EXPECT_EQ(tl::Text("STR_MAIN_btnAdd"), "Hinzufügen") << c.name;
        EXPECT_EQ(tl::Text("STR_OK"), "OK") << c.name;
        // A load must leave an existing file's bytes exactly as they were.
        EXPECT_EQ(TempFolder::Read(path), c.bytes) << c.name << ": an existing file is not rewritten by a load";
    }
}

// Extensions are read from number 1 upward until a number is missing. 3 is absent here, so
// "4=.mkv" is never reached.
TEST_F(LanguageTest, AviSynthExtensionsStopAtTheFirstMissingNumber)
{
    const std::string path = WriteLang("Test.ini", {"[TLAPP_AVSExt]", "1=.avs", "2=.rm", "4=.mkv"});
    tl::LoadLanguage(path);
    EXPECT_EQ(tl::AviSynthExtList, (std::vector<std::string>{".avs", ".rm"}));
}

// Comment and empty lines are skipped, and the other lines are kept whole as "name=pattern" in
// file order. The second file lacks both sections, so both lists go back to the built-in ones
// instead of keeping the first file's.
TEST_F(LanguageTest, FiltersKeepTheFileOrderAndListsAreReplacedOnEveryLoad)
{
    const std::string first = WriteLang("First.ini", {"[TLAPP_Filters]", "; a comment", "Zeta Files=*.z", "",
                                                      "Alpha Files=*.a;*.aa", "[TLAPP_AVSExt]", "1=.avs"});
    tl::LoadLanguage(first);
    EXPECT_EQ(tl::OpenFilterList, (std::vector<std::string>{"Zeta Files=*.z", "Alpha Files=*.a;*.aa"}));
    EXPECT_EQ(tl::AviSynthExtList, (std::vector<std::string>{".avs"}));

    const std::string second = WriteLang("Second.ini", {"[Tessaline]", "STR_OK=Okay"});
    tl::LoadLanguage(second);
    EXPECT_EQ(tl::OpenFilterList, tl::BuiltInFilterList());
    EXPECT_EQ(tl::AviSynthExtList, tl::BuiltInAviSynthExtList());
}

// A language file that lacks the lists, or holds empty ones, never makes the
// program refuse videos: the built-in lists apply.
TEST_F(LanguageTest, MissingOrEmptyListsGiveTheBuiltInOnes)
{
    // Filters with empty or blank patterns count as none. An extension list that starts at 2
    // yields nothing, because reading stops when 1 is missing.
    const struct {
        const char* name;
        std::vector<std::string> lines; // nothing at all: the file is not there
        bool exists;
    } cases[] = {
        {"a language named in config.ini that is not there", {}, false},
        {"an empty file", {}, true},
        {"texts only", {"[Tessaline]", "STR_OK=Okay"}, true},
        {"empty sections", {"[TLAPP_Filters]", "; nothing", "[TLAPP_AVSExt]"}, true},
        {"filters without patterns, extensions not from 1 on",
         {"[TLAPP_Filters]", "Video Files=", "Other=  ", "[TLAPP_AVSExt]", "2=.avs"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are emptied before each load, so the checks show that the load filled them.
        tl::OpenFilterList.clear();
        tl::AviSynthExtList.clear();
        const std::string path = tl::LangsDir + "Francais.ini";
        // fs::remove on an absent file only returns false, so the case for a missing file starts
        // clean.
        fs::remove(path);
        if (c.exists)
            WriteLang("Francais.ini", c.lines);
        tl::LoadLanguage(path);
        EXPECT_EQ(tl::OpenFilterList, tl::BuiltInFilterList());
        EXPECT_EQ(tl::AviSynthExtList, tl::BuiltInAviSynthExtList());
        // With the built-in lists in force, these videos are accepted, ".MKV" in upper case
        // included.
        for (const char* video : {".mp4", ".MKV", ".avi", ".mpg"})
            EXPECT_TRUE(tl::IsAcceptedExtension(video)) << video;
    }
}

// The built-in lists are those of the shipped English file.
TEST_F(LanguageTest, BuiltInListsAreTheShippedEnglishOnes)
{
    // The shipped file is loaded in place; a load never rewrites an existing file.
    tl::LoadLanguage(kShippedLangs + "English.ini");
    EXPECT_EQ(tl::OpenFilterList, tl::BuiltInFilterList());
    EXPECT_EQ(tl::AviSynthExtList, tl::BuiltInAviSynthExtList());
}

// Twenty thousand extensions are read in one pass over the section, in
// number order (the time it takes is measured in bench/).
TEST_F(LanguageTest, ALongExtensionListIsReadWhole)
{
    // The lines run from 20000 down to 1, so file order does not match number order; the result
    // must still run from 1 to 20000.
    std::vector<std::string> lines{"[TLAPP_AVSExt]"};
    std::vector<std::string> expected;
    for (int n = 20000; n >= 1; --n)
        lines.push_back(std::to_string(n) + "=.x" + std::to_string(n));
    for (int n = 1; n <= 20000; ++n)
        expected.push_back(".x" + std::to_string(n));
    tl::LoadLanguage(WriteLang("Long.ini", lines));
    EXPECT_EQ(tl::AviSynthExtList, expected);
}

// ---- writing -----------------------------------------------------------------------

TEST_F(LanguageTest, WritingKeepsEverythingElseOfTheFile)
{
    // Around the Tessaline section sit a comment, another section with a padded key, an empty line
    // and the filters. The writer may change only the Tessaline section.
    const std::string head = "; translated by hand\r\n[Other]\r\n  x = 1  \r\n\r\n[TLAPP_Filters]\r\nVideo=*.avi\r\n";
    const std::string tail = "[After]\r\ny=2\r\n";
    const std::string path = temp_.Write("langs/Mine.ini", head +
                                                               "[Tessaline]\r\nLanguageName=Old name\r\n"
                                                               "STR_OK=Okay\r\nCustom=keep me\r\n" +
                                                               tail);
    // The catalogue holds the built-in texts here, reset by SetUp, and those are what the writer
    // puts in.
    tl::WriteLanguageFile(path);

    const std::string text = TempFolder::Read(path);
    // The bytes before the Tessaline section come out unchanged.
    EXPECT_EQ(text.substr(0, head.size()), head);
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // A key the catalogue does not know is kept.
    EXPECT_EQ(tl::IniReadString(path, "Tessaline", "Custom", ""), "keep me");
    // LanguageName becomes the file name without ".ini".
    EXPECT_EQ(tl::IniReadString(path, "Tessaline", "LanguageName", ""), "Mine");
    // Existing keys take the catalogue's current text, so the built-in "OK" replaces "Okay".
    EXPECT_EQ(tl::IniReadString(path, "Tessaline", "STR_OK", ""), "OK");
    // Keys missing from the file are added with their current text.
    EXPECT_EQ(tl::IniReadString(path, "Tessaline", "IDS_Main_MSG_Faile", ""), "Burning failed.");
}

TEST_F(LanguageTest, WritingIntoAMissingFolderFails)
{
    // The writer makes no folders: with a missing folder it throws and creates nothing.
    const std::string path = temp_.Dir() + "missing/langs/English.ini";
    try {
        tl::WriteLanguageFile(path);
        FAIL() << "no error raised";
    } catch (const tl::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    EXPECT_FALSE(fs::exists(path));
}

// ---- language list -----------------------------------------------------------------

TEST_F(LanguageTest, ListNamesFilesAndSkipsTheRest)
{
    // Only regular files whose extension is ".ini", in any letter case, are listed. A ".txt" file,
    // a ".ini.bak" file, a folder named "Folder.ini" and the profile folder are skipped. Entries
    // follow file-name order.
    WriteLang("b_Deutsch.ini", {"[Tessaline]", "LanguageName=Deutsch"});
    WriteLang("a_NoName.ini", {"[Tessaline]", "STR_OK=OK"});
    WriteLang("c_Empty.ini", {"[tessaline]", "languagename="});
    WriteLang("d_Upper.INI", {"[Tessaline]", "LanguageName=Upper"});
    WriteLang("notes.txt", {"[Tessaline]", "LanguageName=Text"});
    WriteLang("e.ini.bak", {"[Tessaline]", "LanguageName=Backup"});
    fs::create_directories(tl::LangsDir + "Folder.ini");
    fs::create_directories(tl::LangsDir + "English_Profile");

    // Arguments: the folder, then the key and the section that hold each file's display name.
    tl::TKelMultiLanguages list(tl::LangsDir, "LanguageName", "Tessaline");
    ASSERT_EQ(list.Count(), 4);
    // A file whose LanguageName is absent or empty is listed under its file name without the
    // extension.
    const char* names[] = {"a_NoName", "Deutsch", "c_Empty", "Upper"};
    const char* files[] = {"a_NoName.ini", "b_Deutsch.ini", "c_Empty.ini", "d_Upper.INI"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.Name(i), names[i]) << i;
        EXPECT_EQ(list.Path(i), tl::LangsDir + files[i]) << i;
    }
    // An index outside the list gives an empty string rather than an error.
    EXPECT_EQ(list.Path(-1), "");
    EXPECT_EQ(list.Name(4), "");
    // A new list starts at index 0.
    EXPECT_EQ(list.CurrentIndex(), 0);
    list.SetCurrentIndex(3);
    list.SetCurrentIndex(4);
    list.SetCurrentIndex(-1);
    // Out-of-range indices are ignored, so 4 and -1 leave the 3 set before them.
    EXPECT_EQ(list.CurrentIndex(), 3);
}

TEST_F(LanguageTest, ListOfAMissingFolderIsEmpty)
{
    // A missing folder gives an empty list, with no error.
    tl::TKelMultiLanguages list(temp_.Dir() + "nowhere/", "LanguageName", "Tessaline");
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Path(0), "");
    // MakeLanguageList reads LangsDir, so the menu built from it is empty.
    tl::LangsDir = temp_.Dir() + "nowhere/";
    auto menuList = tl::MakeLanguageList();
    EXPECT_TRUE(tl::BuildLanguageMenuItems(menuList).empty());
}

// ---- menu and switching --------------------------------------------------------------

TEST_F(LanguageTest, MenuChecksTheLanguageInUseIgnoringCase)
{
    WriteLang("Deutsch.ini", {"[Tessaline]", "LanguageName=Deutsch"});
    WriteLang("English.ini", {"[Tessaline]", "LanguageName=English"});
    WriteLang("Francais.ini", {"[Tessaline]", "LanguageName=Français"});
    // The path differs from the file's only in letter case.
    tl::LanguageFilePath = tl::LangsDir + "ENGLISH.ini";

    auto list = tl::MakeLanguageList();
    // Items follow list order with the language names as captions. The item whose file matches
    // LanguageFilePath is checked, and building the menu also sets the list's current index.
    const auto items = tl::BuildLanguageMenuItems(list);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].caption, "Deutsch");
    EXPECT_FALSE(items[0].checked);
    EXPECT_EQ(items[1].caption, "English");
    EXPECT_TRUE(items[1].checked);
    EXPECT_EQ(items[2].caption, "Français");
    EXPECT_FALSE(items[2].checked);
    EXPECT_EQ(list.CurrentIndex(), 1);
}

TEST_F(LanguageTest, SwitchLoadsTheLanguageAndStoresTheChoice)
{
    // The English file exists here but gives no German texts; only the Deutsch file supplies
    // "Hinzufügen" and the filter list.
    WriteLang("English.ini", {"[Tessaline]", "LanguageName=English"});
    WriteLang("Deutsch.ini", {"[Tessaline]", "LanguageName=Deutsch", "STR_MAIN_btnAdd=Hinzufügen", "[TLAPP_Filters]",
                              "Videodateien=*.avi"});
    tl::LanguageFilePath = tl::LangsDir + "English.ini";
    auto list = tl::MakeLanguageList();
    tl::BuildLanguageMenuItems(list);

    int applied = 0;
    // The language is looked up by name ignoring case. Its file is loaded, the callback runs once,
    // then the help file and profile folder are set and the file name is stored in config.ini.
    tl::SwitchLanguage(list, "deutsch", [&] {
        // texts are loaded before they are applied; the help paths follow afterwards
        ++applied;
        // Inside the callback the new texts are already loaded, but HelpFilePath has not yet been
        // set.
        EXPECT_EQ(tl::Text("STR_MAIN_btnAdd"), "Hinzufügen");
        EXPECT_EQ(tl::HelpFilePath, "");
    });

    EXPECT_EQ(applied, 1);
    EXPECT_EQ(tl::LanguageFilePath, tl::LangsDir + "Deutsch.ini");
    // config.ini holds only the file name, not the full path.
    EXPECT_EQ(tl::IniReadString(tl::ConfigIniPath, "VideoAPP_Form", "LanguageFile", ""), "Deutsch.ini");
    // The help file and profile folder are named after the file, not after the language name.
    EXPECT_EQ(tl::HelpFilePath, tl::LangsDir + "Deutsch_help.chm");
    EXPECT_EQ(tl::ProfileDir, tl::LangsDir + "Deutsch_Profile/");
    EXPECT_EQ(tl::OpenFilterList, (std::vector<std::string>{"Videodateien=*.avi"}));
}

TEST_F(LanguageTest, SwitchToAPartialLanguageKeepsThePreviousTexts)
{
    // Loading does not reset the catalogue. After Deutsch then Français, a key the French file
    // lacks keeps its German text, and a key neither file has keeps the built-in "Up".
    WriteLang("Deutsch.ini",
              {"[Tessaline]", "LanguageName=Deutsch", "STR_MAIN_btnAdd=Hinzufügen", "STR_MAIN_btnRemove=Entfernen"});
    WriteLang("Francais.ini", {"[Tessaline]", "LanguageName=Français", "STR_MAIN_btnRemove=Supprimer"});
    tl::LanguageFilePath = tl::LangsDir + "Deutsch.ini";
    auto list = tl::MakeLanguageList();
    tl::BuildLanguageMenuItems(list);

    tl::SwitchLanguage(list, "Deutsch", {});
    tl::SwitchLanguage(list, "Français", {});
    EXPECT_EQ(tl::Text("STR_MAIN_btnAdd"), "Hinzufügen");
    EXPECT_EQ(tl::Text("STR_MAIN_btnRemove"), "Supprimer");
    EXPECT_EQ(tl::Text("STR_MAIN_btnUp"), "Up");
}

TEST_F(LanguageTest, SwitchPicksTheLaterOfTwoLanguagesWithOneName)
{
    // Two files share one name. The menu checks the first, since its path matches, but switching
    // by that name picks the later entry, index 1.
    WriteLang("a_de.ini", {"[Tessaline]", "LanguageName=Deutsch", "STR_OK=Erste"});
    WriteLang("b_de.ini", {"[Tessaline]", "LanguageName=Deutsch", "STR_OK=Zweite"});
    tl::LanguageFilePath = tl::LangsDir + "a_de.ini";
    auto list = tl::MakeLanguageList();
    const auto items = tl::BuildLanguageMenuItems(list);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].checked);

    tl::SwitchLanguage(list, items[0].caption, {});
    EXPECT_EQ(list.CurrentIndex(), 1);
    EXPECT_EQ(tl::LanguageFilePath, tl::LangsDir + "b_de.ini");
    EXPECT_EQ(tl::Text("STR_OK"), "Zweite");
}

// A config.ini that cannot be written must not leave the new file chosen with
// the old texts loaded: the exit would write those texts into the new file.
TEST_F(LanguageTest, SwitchCompletesWhenConfigCannotBeWritten)
{
    // config.ini's folder does not exist, so storing the choice fails after everything else is
    // done.
    WriteLang("Deutsch.ini", {"[Tessaline]", "LanguageName=Deutsch", "STR_MAIN_btnAdd=Hinzufügen"});
    tl::ConfigIniPath = temp_.Dir() + "missing/config.ini";
    tl::LanguageFilePath = tl::LangsDir + "English.ini";
    auto list = tl::MakeLanguageList();

    int applied = 0;
    try {
        tl::SwitchLanguage(list, "Deutsch", [&] { ++applied; });
        FAIL() << "no error raised";
    } catch (const tl::Error& e) {
        // The error names the config file that could not be written.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + tl::ConfigIniPath);
    }
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(tl::LanguageFilePath, tl::LangsDir + "Deutsch.ini");
    EXPECT_EQ(tl::Text("STR_MAIN_btnAdd"), "Hinzufügen");
    EXPECT_EQ(tl::ProfileDir, tl::LangsDir + "Deutsch_Profile/");
}

// ---- shipped language files ------------------------------------------------------------

// The format placeholders of a text in their order (%s, %d, %0.2f, %%, ...):
// Format() fills them from its arguments one by one.
std::vector<std::string> Placeholders(const std::string& text)
{
    // A placeholder is '%', any of the flags "-+ 0", optional width digits, an optional
    // ".precision", then a letter or a second '%'. "%0.2f" reads as flag 0, precision .2 and f.
    static const std::regex placeholder("%[-+ 0]*[0-9]*(\\.[0-9]+)?[A-Za-z%]");
    std::vector<std::string> found;
    // Matches are collected left to right, keeping their order.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

// The sections of an INI file and the key of every key=value line, in file order.
struct IniShape {
    // Section names in the order they appear.
    std::vector<std::string> sections;
    // For each section, its keys in file order, with duplicates kept.
    std::map<std::string, std::vector<std::string>> keys;
};

// Each line is trimmed. Blank and ';' lines are skipped, and a bracketed line starts a section.
// Any other line with '=' adds its trimmed key to the current section, which is "" before the
// first header.
IniShape ShapeOf(const std::string& text)
{
    IniShape shape;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        line = tl::Trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        // A line counts as a header only if it both starts with '[' and ends with ']'.
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            shape.sections.push_back(section);
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            shape.keys[section].push_back(tl::Trim(line.substr(0, equals)));
        }
    }
    return shape;
}

TEST_F(LanguageTest, FourLanguagesShip)
{
    const auto languages = ShippedLanguages();
    for (const char* wanted : {"English", "Deutsch", "Français", "Español"})
        EXPECT_NE(std::find(languages.begin(), languages.end(), wanted), languages.end()) << wanted;
}

// Every shipped language file is a complete catalogue: each key once, in the
// catalogue's order, no key the catalogue does not know, and each text with
// the placeholders of the English one in the same order.
TEST_F(LanguageTest, ShippedFilesHoldEveryKey)
{
    // LanguageName first, then every catalogue key in order: the exact sequence a shipped
    // Tessaline section must hold.
    std::vector<std::string> catalogueKeys{tl::kLanguageNameKey};
    for (std::size_t i = 0; i < tl::kCatalogueSize; ++i)
        catalogueKeys.emplace_back(tl::CatalogueEntryAt(i).key);

    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        const std::string path = kShippedLangs + language + ".ini";
        const std::string text = TempFolder::Read(path);
        // Shipped files must be valid UTF-8, since they hold accented texts such as "Français".
        EXPECT_TRUE(tl::IsValidUtf8(text));
        EXPECT_EQ(tl::IniReadString(path, "Tessaline", "LanguageName", ""), language);
        // Comparing whole sequences catches a missing, doubled, unknown or misplaced key.
        EXPECT_EQ(ShapeOf(text).keys["Tessaline"], catalogueKeys);
        for (std::size_t i = 0; i < tl::kCatalogueSize; ++i) {
            const auto& entry = tl::CatalogueEntryAt(i);
            const std::string translated = tl::IniReadString(path, "Tessaline", entry.key, "");
            EXPECT_NE(translated, "") << entry.key;
            // Format fills placeholders by position, so each translation needs the English ones in
            // the same order.
            EXPECT_EQ(Placeholders(translated), Placeholders(entry.english)) << entry.key << ": " << translated;
        }
    }
}

// The open-dialog filters and the script extensions come with every language:
// the same sections as the English file, the same patterns under translated
// names, the same extensions.
TEST_F(LanguageTest, ShippedFilesHoldTheSameSections)
{
    const std::string english = kShippedLangs + "English.ini";
    const IniShape englishShape = ShapeOf(TempFolder::Read(english));
    // Takes the text after the first '='. A line without '=' gives npos, and npos + 1 wraps to 0,
    // so the whole line is kept.
    const auto patterns = [](const std::string& file) {
        std::vector<std::string> values;
        for (const std::string& line : tl::IniReadSectionLines(file, tl::kFiltersSection))
            values.push_back(line.substr(line.find('=') + 1));
        return values;
    };
    for (const std::string& language : ShippedLanguages()) {
        SCOPED_TRACE(language);
        const std::string path = kShippedLangs + language + ".ini";
        const IniShape shape = ShapeOf(TempFolder::Read(path));
        // The sections appear in the same order as in the English file.
        EXPECT_EQ(shape.sections, englishShape.sections);
        // Filter names may be translated, but the patterns must match the English file's.
        EXPECT_EQ(patterns(path), patterns(english));
        // The extension lines must be identical, numbers included.
        EXPECT_EQ(tl::IniReadSectionLines(path, tl::kAviSynthExtSection),
                  tl::IniReadSectionLines(english, tl::kAviSynthExtSection));
    }
}

TEST(ShippedPlaceholders, AreFoundInOrder)
{
    EXPECT_EQ(Placeholders("Need Space: %0.2f MB"), (std::vector<std::string>{"%0.2f"}));
    EXPECT_EQ(Placeholders("file %d of %d: %s"), (std::vector<std::string>{"%d", "%d", "%s"}));
    // "%%" counts as one placeholder, so "100%% at %dx" gives "%%" then "%d".
    EXPECT_EQ(Placeholders("100%% at %dx"), (std::vector<std::string>{"%%", "%d"}));
    EXPECT_TRUE(Placeholders("no placeholder").empty());
}

TEST_F(LanguageTest, ShippedEnglishIsTheBuiltInText)
{
    // A copy, so the load cannot alter the shipped file. After unescaping, every shipped English
    // text must equal its built-in text exactly.
    const std::string copy = temp_.Write("langs/English.ini", TempFolder::Read(kShippedLangs + "English.ini"));
    tl::LoadLanguage(copy);
    for (std::size_t i = 0; i < tl::kCatalogueSize; ++i)
        EXPECT_EQ(tl::CatalogueText(i), tl::CatalogueEntryAt(i).english) << tl::CatalogueEntryAt(i).key;
}

// The exit writes the current language file back; a shipped file must come out unchanged.
TEST_F(LanguageTest, ShippedFilesAreStableUnderTheWriter)
{
    // Reset for each language, so none inherits texts from the one before. Loading and then
    // writing a copy must give back the original bytes: key order, escaping and CR LF endings all
    // have to match.
    for (const std::string& language : ShippedLanguages()) {
        tl::ResetCatalogue();
        const std::string original = TempFolder::Read(kShippedLangs + language + ".ini");
        const std::string copy = temp_.Write(std::string("langs/") + language + ".ini", original);
        tl::LoadLanguage(copy);
        tl::WriteLanguageFile(copy);
        EXPECT_EQ(TempFolder::Read(copy), original) << language;
    }
}

TEST_F(LanguageTest, ShippedTranslationsTranslateTheMainWindow)
{
    // "Format" is the same word in English, German and French (list column 2).
    const char* keys[] = {
        "STR_MAIN_btnAdd",
        "STR_MAIN_btnRemove",
        "STR_MAIN_btnUp",
        "STR_MAIN_btnDown",
        "STR_MAIN_btnSettings",
        "STR_MAIN_btnHelp",
        "STR_MAIN_btnChooseAnotherTemplate",
        "STR_MAIN_btnBurn",
        "STR_MAIN_lblWriters",
        "STR_MAIN_lblSpeed",
        "STR_MAIN_lblDiscLabel",
        "STR_MAIN_lblDVDMenuTemplate",
        "STR_MAIN_mnuFile",
        "STR_MAIN_mnuSettings",
        "STR_MAIN_mnuHelp",
        "STR_MAIN_mniAdd",
        "STR_MAIN_mniDelete",
        "STR_MAIN_mniUp",
        "STR_MAIN_mniDown",
        "STR_MAIN_mniClear",
        "STR_MAIN_mniFile_Add",
        "STR_MAIN_mniFile_Delete",
        "STR_MAIN_mniFile_Up",
        "STR_MAIN_mniFile_Down",
        "STR_MAIN_mniFile_Burn",
        "STR_MAIN_mniFile_Exit",
        "STR_MAIN_mniSettings_Settings",
        "STR_MAIN_mniSettings_Lanuage",
        "STR_MAIN_mniHelp_HelpContents",
        "STR_MAIN_mniHelp_About",
        "STR_MAIN_mniHelp_QuickStart",
        "STR_MAIN_mniHelp_OnlineResources",
        "STR_MAIN_mniHelp_TechnicalSupport",
        "STR_MAIN_lsvFiles_Captain",
        "IDS_Main_chk_BufferProtect",
        "IDS_Main_chk_TestMode",
        "IDS_Main_chk_EjectAfter",
        "IDS_Main_act_Erase",
        "IDS_Main_DVDLabel",
        "STR_ABOUT_Title",
        "IDS_Main_chk_CreateNoMenuDVD",
        "IDS_Main_chk_CreateNoMenuDVDHint",
    };
    // English is skipped; its texts are the built-in ones by definition.
    for (const std::string& language : ShippedLanguages()) {
        if (language == "English")
            continue;
        const std::string path = kShippedLangs + language + ".ini";
        for (const char* key : keys) {
            const std::string translated = tl::IniReadString(path, "Tessaline", key, "");
            EXPECT_NE(translated, "") << language << ": " << key;
            // Nothing is loaded here, so Text returns the built-in English. It is escaped before
            // comparing because the file stores the escaped form.
            EXPECT_NE(translated, tl::EscapeLineBreaks(tl::Text(key))) << language << ": " << key;
        }
    }
}

TEST_F(LanguageTest, ShippedFiltersAcceptTheCommonMediaFiles)
{
    // Common video and audio extensions that every shipped filter list must cover.
    const char* extensions[] = {"avi", "mpg", "mpeg", "vob", "mp4",  "m4v", "mov", "mkv",  "webm", "wmv",
                                "asf", "flv", "3gp",  "ts",  "m2ts", "mts", "ogv", "dv",   "mp3",  "wav",
                                "ogg", "oga", "flac", "m4a", "aac",  "ac3", "wma", "opus", "mp2"};
    for (const std::string& language : ShippedLanguages()) {
        const std::string copy =
            temp_.Write(std::string("langs/") + language + ".ini", TempFolder::Read(kShippedLangs + language + ".ini"));
        // Loading a copy sets the filter list and extension list from that language's file.
        tl::LoadLanguage(copy);
        ASSERT_EQ(tl::OpenFilterList.size(), 2u) << language;
        EXPECT_EQ(tl::AviSynthExtList, (std::vector<std::string>{".avs", ".AVS"})) << language;
        for (const char* extension : extensions) {
            // the probe's test: ".ext" anywhere in the pattern of a line
            const std::string wanted = std::string("*.") + extension + ";";
            bool found = false;
            for (const auto& line : tl::OpenFilterList) {
                const std::string pattern = line.substr(line.find('=') + 1) + ";";
                // An extension passes if any filter line's pattern contains it.
                found = found || pattern.find(wanted) != std::string::npos;
            }
            EXPECT_TRUE(found) << language << ": " << extension;
        }
    }
}

TEST_F(LanguageTest, ShippedProfilesHoldTheScriptTemplate)
{
    for (const std::string& language : ShippedLanguages()) {
        // The template lives in "<language>_Profile/", the folder a switch sets as ProfileDir.
        const std::string script = TempFolder::Read(kShippedLangs + language + "_Profile/DirectShow.avs");
        EXPECT_NE(script.find("DirectShowSource(\"<%InputFile%>\")"), std::string::npos) << language;
        // the first quoted text of the script names the source
        const auto open = script.find('"');
        ASSERT_NE(open, std::string::npos);
        EXPECT_EQ(script.substr(open, 15), "\"<%InputFile%>\"");
    }
}

} // namespace
