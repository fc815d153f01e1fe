// Start-up paths, config.ini and options.ini: defaults, stored values, the
// exact files written, and an installation folder that cannot be written.
#include "platform/Error.h"
#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "support/FolderListing.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tl::test::FilesBelow;
using tl::test::TempFolder;

namespace {

// Checks whether a folder left with only owner read and execute bits really refuses a new file. A
// process that ignores permission bits, such as one run as root, can still create the file, and
// the permission tests then skip.
bool ReadOnlyFoldersEnforced()
{
    TempFolder probe("tl-globals-probe");
    // Takes away the write bit, so the open on the next line fails wherever permissions are
    // enforced.
    fs::permissions(probe.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream out(probe.Path() / "x");
    const bool refused = !out.is_open();
    // Write access comes back in both outcomes, before the probe's TempFolder goes out of scope.
    fs::permissions(probe.Path(), fs::perms::owner_all);
    return refused;
}

// An installation folder with an empty "langs" folder and a private
// application-data folder (XDG_DATA_HOME) for the working-folder default.
class GlobalsTest : public ::testing::Test {
protected:
    // Points XDG_DATA_HOME at data_ and puts XDG_CONFIG_HOME under a regular file, so no user
    // settings folder can be made. It gives the installation an empty "langs" folder and starts
    // from a fresh catalogue. TearDown undoes the environment changes in reverse.
    void SetUp() override
    {
        // The previous value is kept so TearDown can restore it, or unset the variable if there
        // was none.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldXdg_ = old;
        ::setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
        // Unless a test gives one, no user settings folder can be made: a
        // read-only installation then keeps nothing.
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            // HOME is recorded alongside XDG_CONFIG_HOME, so TearDown can put back any value a
            // test changes.
            if (const char* old = std::getenv(name))
                oldEnv_.emplace_back(name, old);
        }
        // "not-a-folder" is a regular file, so making a folder anywhere below it fails. For
        // example, the user folder becomes data_.Dir() + "not-a-folder/config/Tessaline/", which
        // UnusableSettingsFolder reports in the tests below.
        const std::string blocker = data_.Write("not-a-folder", "x");
        ::setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
        // InitPaths finds the language files under "langs/". An empty folder means no shipped
        // language file exists unless a test writes one.
        fs::create_directory(install_.Path() / "langs");
        // Catalogue texts are global. A text set by one test, such as the disc label, would
        // otherwise change the defaults the next test reads.
        tl::ResetCatalogue();
    }
    // XDG_CONFIG_HOME is unset first and then set again from oldEnv_. A variable that was set
    // before the test gets its old value back, and one that was not stays unset.
    void TearDown() override
    {
        if (oldXdg_)
            ::setenv("XDG_DATA_HOME", oldXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        for (const auto& [name, value] : oldEnv_)
            ::setenv(name.c_str(), value.c_str(), 1);
        // Clears any catalogue text a test set, such as the German disc label, before the next
        // test starts.
        tl::ResetCatalogue();
    }

    // Ends with a separator, as the concatenations below show: Dir() + "config.ini".
    std::string Dir() const { return install_.Dir(); }
    std::string Read(const std::string& relative) const { return TempFolder::Read(install_.Path() / relative); }
    // The default working folder that LoadOptions makes under the application-data folder
    // (XDG_DATA_HOME).
    std::string DefaultTempDir() const { return data_.Dir() + "Tessaline/"; }

    // Plays the installation folder passed to InitPaths.
    TempFolder install_{"tl-install"};
    // Serves as XDG_DATA_HOME and holds the blocker files that keep user folders from being made.
    TempFolder data_{"tl-data"};
    // Empty when XDG_DATA_HOME was unset before the test.
    std::optional<std::string> oldXdg_;
    // Name and value pairs of the variables TearDown sets back.
    std::vector<std::pair<std::string, std::string>> oldEnv_;
};

// A first start in an empty installation. InitPaths derives every path from the installation
// folder and writes config.ini. LoadOptions fills in defaults without creating options.ini.
// SaveOptions then writes every stored key in one fixed order.
TEST_F(GlobalsTest, FreshFolderStartsWithDefaultsAndWritesThemInTableOrder)
{
    tl::InitPaths(Dir());
    EXPECT_EQ(tl::InstallDir, Dir());
    EXPECT_EQ(tl::ConfigIniPath, Dir() + "config.ini");
    EXPECT_EQ(tl::OptionsIniPath, Dir() + "options.ini");
    EXPECT_EQ(tl::LangsDir, Dir() + "langs/");
    EXPECT_EQ(tl::LanguageFilePath, Dir() + "langs/English.ini");
    EXPECT_EQ(tl::HelpFilePath, Dir() + "langs/English_help.chm");
    EXPECT_EQ(tl::ProfileDir, Dir() + "langs/English_Profile/");
    EXPECT_EQ(tl::ApplicationTitle, "Valdremo Tessaline");
    EXPECT_TRUE(tl::SettingsWritable());
    // The new file holds only the title, with CRLF line ends because there was no existing line
    // end to follow.
    EXPECT_EQ(Read("config.ini"), "[VideoAPP_Form]\r\nAppTitle=Valdremo Tessaline\r\n");

    // Besides filling in defaults, LoadOptions creates the default working folder, as the
    // is_directory check below shows.
    tl::LoadOptions();
    const tl::TOptions& o = tl::Options;
    EXPECT_EQ(o.LastOpenDir, "");
    EXPECT_EQ(o.VideoFormat, 0);
    EXPECT_EQ(o.Quality, 6400);
    EXPECT_EQ(o.VideoAspect, 0);
    EXPECT_EQ(o.TempDir, DefaultTempDir());
    EXPECT_TRUE(fs::is_directory(DefaultTempDir()));
    EXPECT_EQ(o.DVDLabel, "My DVD");
    EXPECT_EQ(o.TemplateIndex, 1);
    EXPECT_TRUE(o.ShowWindow);
    EXPECT_FALSE(o.UseDirectShow);
    EXPECT_EQ(o.ProcessPriority, 1);
    // IsWin9x and ProcessPriority keep defaults but never appear among the keys SaveOptions writes
    // below.
    EXPECT_FALSE(o.IsWin9x);
    EXPECT_FALSE(tl::NoMenuDvd);
    // The component paths are not stored. They are always derived from the installation folder.
    EXPECT_EQ(o.TranscoderPath, Dir() + "transcoder.dll");
    EXPECT_EQ(o.StillStreamPath, Dir() + "stillstream.dll");
    EXPECT_EQ(o.VideoEncoderPath, Dir() + "videoencoder.dll");
    EXPECT_EQ(o.MuxerPath, Dir() + "muxer.dll");
    EXPECT_EQ(o.SubMuxerPath, Dir() + "submuxer.dll");
    EXPECT_EQ(o.DvdAuthorPath, Dir() + "dvdauthoring.dll");
    EXPECT_EQ(o.ResourcesDir, Dir() + "resources/");
    // The template folder follows TemplateIndex: index 1 gives "template1/".
    EXPECT_EQ(o.TemplateDir, Dir() + "template1/");
    EXPECT_FALSE(fs::exists(Dir() + "options.ini")); // reading creates nothing

    // The expected text has no MenuTitle line while the title is empty, and no derived paths.
    tl::SaveOptions();
    EXPECT_EQ(Read("options.ini"), "[TLOptions]\r\n"
                                   "LastOpenDir=\r\n"
                                   "VideoFormat=0\r\n"
                                   "Quality=6400\r\n"
                                   "VideoAspect=0\r\n"
                                   "TempDir=" +
                                       DefaultTempDir() +
                                       "\r\n"
                                       "DVDLabel=My DVD\r\n"
                                       "TemplateIndex=1\r\n"
                                       "ShowWindow=1\r\n"
                                       "UseDirectShow=0\r\n"
                                       "FitBitRateToDisc=0\r\n"
                                       "FirstAudioOnly=0\r\n"
                                       "TitlesAtOnce=0\r\n"
                                       "DiscTarget=0\r\n");
    // the current language file is written too, with the texts in use
    EXPECT_NE(Read("langs/English.ini").find("IDS_Main_DVDLabel=My DVD"), std::string::npos);
}

// Each stored option set here must come back after a fresh InitPaths and LoadOptions, as on the
// next start of the program.
TEST_F(GlobalsTest, SavedOptionsComeBackOnNextStart)
{
    tl::InitPaths(Dir());
    tl::LoadOptions();
    tl::Options.LastOpenDir = "/media/videos/";
    tl::Options.VideoFormat = 1;
    tl::Options.Quality = 9600;
    tl::Options.VideoAspect = 1;
    tl::Options.TempDir = "/var/tmp/work/";
    tl::Options.DVDLabel = "Holiday 2026";
    tl::Options.TemplateIndex = 4;
    tl::Options.ShowWindow = false;
    tl::Options.UseDirectShow = true;
    tl::Options.FitBitRateToDisc = true;
    // The non-ASCII bytes must come back unchanged through the write and the read.
    tl::Options.MenuTitle = "Family \xd0\x91 2026";
    tl::Options.TitlesAtOnce = 3;
    tl::SaveOptions();

    // Resetting to a default-built TOptions means only values read from options.ini can satisfy
    // the checks that follow.
    tl::Options = tl::TOptions{};
    tl::InitPaths(Dir());
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.MenuTitle, "Family \xd0\x91 2026");
    // Cleared, it stays cleared.
    tl::Options.MenuTitle.clear();
    tl::SaveOptions();
    tl::Options = tl::TOptions{};
    tl::InitPaths(Dir());
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.MenuTitle, "");
    const tl::TOptions& o = tl::Options;
    EXPECT_EQ(o.LastOpenDir, "/media/videos/");
    EXPECT_EQ(o.VideoFormat, 1);
    EXPECT_EQ(o.Quality, 9600);
    EXPECT_EQ(o.VideoAspect, 1);
    EXPECT_EQ(o.TempDir, "/var/tmp/work/");
    EXPECT_EQ(o.DVDLabel, "Holiday 2026");
    EXPECT_EQ(o.TemplateIndex, 4);
    // TemplateDir is rebuilt from the loaded TemplateIndex: 4 gives "template4/".
    EXPECT_EQ(o.TemplateDir, Dir() + "template4/");
    EXPECT_FALSE(o.ShowWindow);
    EXPECT_TRUE(o.UseDirectShow);
    EXPECT_EQ(o.TitlesAtOnce, 3);
}

// Stored values from 0 to 32 are kept. Anything else, including text and numbers beyond 32 bits,
// reads as 0, which the test name calls automatic.
TEST_F(GlobalsTest, TitlesAtOnceBeyondWhatIsOfferedMeansAutomatic)
{
    const struct {
        const char* stored;
        std::int32_t expected;
    } cases[] = {{"0", 0}, {"1", 1}, {"32", 32}, {"33", 0}, {"-1", 0}, {"many", 0}, {"99999999999", 0}};
    for (const auto& c : cases) {
        // Each case overwrites options.ini completely, so no key from an earlier case remains.
        install_.Write("options.ini", std::string("[TLOptions]\r\nTitlesAtOnce=") + c.stored + "\r\n");
        // A leftover 7 would show that LoadOptions skipped the key instead of resetting it to 0.
        tl::Options.TitlesAtOnce = 7;
        tl::InitPaths(Dir());
        tl::LoadOptions();
        EXPECT_EQ(tl::Options.TitlesAtOnce, c.expected) << c.stored;
    }
}

// Quality is accepted from 1 to 1000000. Zero, negatives, 1000001 and the 32-bit limits all fall
// back to 6400.
TEST_F(GlobalsTest, BitRatesThatBreakTheRunFallBackToTheDefault)
{
    const struct {
        const char* stored;
        std::int32_t expected;
    } cases[] = {{"-6400", 6400},   {"0", 6400}, {"-2147483648", 6400}, {"2147483647", 6400},
                 {"1000001", 6400}, {"1", 1},    {"9800", 9800},        {"1000000", 1000000}};
    for (const auto& c : cases) {
        // LF-only line ends, so the read must not depend on CRLF.
        install_.Write("options.ini", std::string("[TLOptions]\nQuality=") + c.stored + "\n");
        tl::InitPaths(Dir());
        tl::LoadOptions();
        EXPECT_EQ(tl::Options.Quality, c.expected) << c.stored;
    }
}

// Both choices are read as one byte and must be 0 or 1. For 513 = 2*256 + 1 the low byte is 1, so
// it is kept. For 300 the low byte is 44, and for -1 it is 255; both fall back to 0. 256 becomes
// byte 0, which is in the list.
TEST_F(GlobalsTest, ListChoicesOutsideTheirListsFallBackToTheDefault)
{
    const struct {
        const char* stored;
        int expected;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 0}, {"-1", 0}, {"300", 0}, {"256", 0}, {"513", 1}, {"x", 0}};
    for (const auto& c : cases) {
        install_.Write("options.ini",
                       std::string("[TLOptions]\nVideoFormat=") + c.stored + "\nVideoAspect=" + c.stored + "\n");
        tl::InitPaths(Dir());
        tl::LoadOptions();
        EXPECT_EQ(tl::Options.VideoFormat, c.expected) << c.stored;
        EXPECT_EQ(tl::Options.VideoAspect, c.expected) << c.stored;
    }
}

// A hand-written file: the lowercase section and key names still match, UseDirectShow=5 counts as
// true, and the quotes around the label are removed with its inner blanks kept.
TEST_F(GlobalsTest, StoredValuesAreReadWithTheirTypes)
{
    install_.Write("options.ini", "; written by hand\n"
                                  "[tloptions]\n"
                                  "videoformat=257\n"
                                  "VideoAspect=-1\n"
                                  "Quality=99999999999\n"
                                  "TemplateIndex=3\n"
                                  "ShowWindow=0\n"
                                  "UseDirectShow=5\n"
                                  "TempDir=/elsewhere/\n"
                                  "DVDLabel=\"  Quoted  \"\n");
    tl::InitPaths(Dir());
    tl::LoadOptions();
    const tl::TOptions& o = tl::Options;
    EXPECT_EQ(o.VideoFormat, 1); // one byte: 257 keeps its low byte
    EXPECT_EQ(o.VideoAspect, 0); // -1 is byte 255, no list entry: default
    EXPECT_EQ(o.Quality, 6400);  // no 32-bit number: default
    EXPECT_EQ(o.TemplateIndex, 3);
    EXPECT_EQ(o.TemplateDir, Dir() + "template3/");
    EXPECT_FALSE(o.ShowWindow);
    EXPECT_TRUE(o.UseDirectShow);
    EXPECT_EQ(o.TempDir, "/elsewhere/");
    EXPECT_EQ(o.DVDLabel, "  Quoted  ");
    // the default working folder is made even though another one is stored
    EXPECT_TRUE(fs::is_directory(DefaultTempDir()));
}

// An existing file keeps its comment, its other section and its LF line ends. The Quality line
// stays where it was, and the remaining keys are added after it, inside [TLOptions] and in table
// order.
TEST_F(GlobalsTest, SavingKeepsTheRestOfOptionsIni)
{
    install_.Write("options.ini", "; keep this\n[Mine]\nA=1\n\n[TLOptions]\nQuality=3000\n");
    tl::InitPaths(Dir());
    tl::LoadOptions();
    tl::SaveOptions();
    EXPECT_EQ(Read("options.ini"), "; keep this\n[Mine]\nA=1\n\n[TLOptions]\nQuality=3000\n"
                                   "LastOpenDir=\nVideoFormat=0\nVideoAspect=0\nTempDir=" +
                                       DefaultTempDir() +
                                       "\nDVDLabel=My DVD\nTemplateIndex=1\nShowWindow=1\nUseDirectShow=0\n"
                                       "FitBitRateToDisc=0\nFirstAudioOnly=0\nTitlesAtOnce=0\nDiscTarget=0\n");
}

// The default disc label is taken from the catalogue text IDS_Main_DVDLabel when options are
// loaded, not fixed in the options table.
TEST_F(GlobalsTest, DiscLabelDefaultIsTheCatalogueText)
{
    tl::SetCatalogueText(tl::CatalogueIndex("IDS_Main_DVDLabel"), "Meine DVD");
    tl::InitPaths(Dir());
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.DVDLabel, "Meine DVD");
}

// The stored AppTitle is used for this start, and InitPaths then rewrites that line with the
// built-in title in place. The comment, the other keys, the [Extra] section and CRLF stay as they
// were, so the second start shows the built-in title.
TEST_F(GlobalsTest, AppTitleIsUsedOnceThenOverwritten)
{
    install_.Write("config.ini",
                   "; installer\r\n[VideoAPP_Form]\r\nLanguageFile=English.ini\r\nAppTitle=Other Title\r\n"
                   "\r\n[Extra]\r\nX=1\r\n");
    tl::InitPaths(Dir());
    EXPECT_EQ(tl::ApplicationTitle, "Other Title");
    EXPECT_EQ(Read("config.ini"), "; installer\r\n[VideoAPP_Form]\r\nLanguageFile=English.ini\r\n"
                                  "AppTitle=Valdremo Tessaline\r\n\r\n[Extra]\r\nX=1\r\n");
    tl::InitPaths(Dir());
    EXPECT_EQ(tl::ApplicationTitle, "Valdremo Tessaline");
}

// One stored LanguageFile value and the language file name and base name expected from it.
struct LanguageCase {
    const char* stored; // nullptr: no key
    // The file name expected under "langs/".
    const char* file;
    // The file name without its last extension, used for the help file and profile folder. For
    // example, "my.lang.ini" gives "my.lang", and "Deutsch" has no extension and stays "Deutsch".
    const char* base;
};

TEST_F(GlobalsTest, LanguagePathsFollowTheStoredFileName)
{
    const std::vector<LanguageCase> cases{
        {nullptr, "English.ini", "English"},
        {"Deutsch.ini", "Deutsch.ini", "Deutsch"},
        {"Deutsch", "Deutsch", "Deutsch"},
        {"my.lang.ini", "my.lang.ini", "my.lang"},
        // a name only: no folder part may lead the language file out of "langs"
        {"../../etc/evil.ini", "evil.ini", "evil"},
        // an empty name would make "langs" itself the language file
        {"", "English.ini", "English"},
        {"  ", "English.ini", "English"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // With no stored value, config.ini is written empty, so the file exists but has no
        // LanguageFile key.
        install_.Write("config.ini",
                       c.stored ? std::string("[VideoAPP_Form]\nLanguageFile=") + c.stored + "\n" : std::string());
        tl::InitPaths(Dir());
        EXPECT_EQ(tl::LanguageFilePath, Dir() + "langs/" + c.file);
        EXPECT_EQ(tl::HelpFilePath, Dir() + "langs/" + c.base + "_help.chm");
        EXPECT_EQ(tl::ProfileDir, Dir() + "langs/" + c.base + "_Profile/");
    }
}

// SaveLanguageChoice stores only the file name of LanguageFilePath, and only while that file
// exists. For a missing file it stores English.ini in its place.
TEST_F(GlobalsTest, LanguageChoiceIsTheFileNameWhenTheFileExists)
{
    tl::InitPaths(Dir());
    install_.Write("langs/Deutsch.ini", "[Tessaline]\n");
    tl::LanguageFilePath = Dir() + "langs/Deutsch.ini";
    tl::SaveLanguageChoice();
    EXPECT_EQ(tl::IniReadString(tl::ConfigIniPath, "VideoAPP_Form", "LanguageFile", ""), "Deutsch.ini");
    tl::LanguageFilePath = Dir() + "langs/Gone.ini";
    tl::SaveLanguageChoice();
    // InitPaths had already written AppTitle into the new file. LanguageFile follows it, and
    // English.ini replaces Deutsch.ini on the same line.
    EXPECT_EQ(Read("config.ini"), "[VideoAPP_Form]\r\nAppTitle=Valdremo Tessaline\r\nLanguageFile=English.ini\r\n");
}

// With the installation folder and config.ini both read-only, and the fixture's unusable user
// folder, starting and loading still succeed. Saves raise tl::Error instead.
TEST_F(GlobalsTest, ReadOnlyInstallationStillStarts)
{
    if (!ReadOnlyFoldersEnforced())
        GTEST_SKIP() << "folder permissions are not enforced for this user (root?)";
    install_.Write("config.ini", "[VideoAPP_Form]\nAppTitle=Shown Anyway\n");
    fs::permissions(install_.Path() / "config.ini", fs::perms::owner_read);
    fs::permissions(install_.Path(), fs::perms::owner_read | fs::perms::owner_exec);

    // InitPaths tries to rewrite AppTitle here and must not throw when it cannot.
    ASSERT_NO_THROW(tl::InitPaths(Dir()));
    EXPECT_FALSE(tl::SettingsWritable());
    EXPECT_EQ(tl::ApplicationTitle, "Shown Anyway");
    ASSERT_NO_THROW(tl::LoadOptions());
    EXPECT_EQ(tl::Options.Quality, 6400);

    // The error names the full path of the file that could not be written.
    try {
        tl::SaveOptions();
        FAIL() << "no error raised";
    } catch (const tl::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + Dir() + "options.ini");
    }
    // The language choice goes to config.ini, which is just as unwritable.
    EXPECT_THROW(tl::SaveLanguageChoice(), tl::Error);
    EXPECT_FALSE(fs::exists(Dir() + "options.ini"));
    // Write access is given back so the installation folder can be removed after the test.
    fs::permissions(install_.Path(), fs::perms::owner_all);
}

// The folder is writable but options.ini is not. That alone makes SettingsWritable false, while
// the stored values are still read and the file stays byte for byte as it was.
TEST_F(GlobalsTest, ReadOnlyOptionsFileMakesSettingsNotWritable)
{
    if (!ReadOnlyFoldersEnforced())
        GTEST_SKIP() << "file permissions are not enforced for this user (root?)";
    install_.Write("options.ini", "[TLOptions]\nQuality=1000\n");
    fs::permissions(install_.Path() / "options.ini", fs::perms::owner_read);
    tl::InitPaths(Dir());
    EXPECT_FALSE(tl::SettingsWritable());
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.Quality, 1000);
    EXPECT_THROW(tl::SaveOptions(), tl::Error);
    EXPECT_EQ(Read("options.ini"), "[TLOptions]\nQuality=1000\n");
}

// With XDG_DATA_HOME below a regular file, no default working folder can be made, and TempDir is
// left empty instead of naming a folder that does not exist.
TEST_F(GlobalsTest, NoApplicationDataFolderLeavesWorkingFolderEmpty)
{
    const std::string blocker = data_.Write("blocker", "a file, not a folder");
    ::setenv("XDG_DATA_HOME", (blocker + "/sub").c_str(), 1);
    tl::InitPaths(Dir());
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.TempDir, "");
}

TEST_F(GlobalsTest, NumbersUseAFullStopAfterStartUp)
{
    // setlocale returns nullptr when the German locale is not installed. The flag only labels a
    // failure, and the check runs either way.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    tl::InitPaths(Dir());
    // InitPaths has to leave the C numeric locale with a full stop as the decimal point, even
    // after a locale that uses another one.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".") << (german ? "after a German locale" : "");
}

// tl::Now is expected to give local time as fractional days added to 25569. t plus tm_gmtoff is
// the local time in seconds, and dividing by 86400 gives days; one hour east of UTC adds 3600 /
// 86400, about 0.0417 day.
TEST(Now, CountsLocalDaysSince1899)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // The tolerance, 5 / 86400, is five seconds.
    const double expected = 25569.0 + static_cast<double>(t + local.tm_gmtoff) / 86400.0;
    // same second, allowing for the clock moving on between the two readings
    EXPECT_NEAR(tl::Now(), expected, 5.0 / 86400.0);
}

} // namespace

// ---- where the settings live ----------------------------------------------------

TEST(SettingsFolder, FollowsTheInstallationThenXdgThenHome)
{
    // One call of SettingsFolderFor: whether the installation is writable, XDG_CONFIG_HOME and
    // HOME, with the folder expected back.
    struct Case {
        const char* what;
        bool installWritable;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // Order of choice: a writable installation first, then an absolute non-empty XDG folder plus
    // "Tessaline/", then HOME plus "/.config/Tessaline/", and the installation folder when neither
    // exists. A trailing separator on XDG is not doubled.
    const Case cases[] = {
        {"writable installation keeps its settings", true, "/x/cfg", "/home/u", "/opt/tl/"},
        {"read-only installation, XDG set", false, "/x/cfg", "/home/u", "/x/cfg/Tessaline/"},
        {"XDG with a trailing separator", false, "/x/cfg/", "/home/u", "/x/cfg/Tessaline/"},
        {"read-only installation, XDG unset", false, nullptr, "/home/u", "/home/u/.config/Tessaline/"},
        {"an empty XDG counts as unset", false, "", "/home/u", "/home/u/.config/Tessaline/"},
        {"a relative XDG is ignored", false, "cfg", "/home/u", "/home/u/.config/Tessaline/"},
        {"neither XDG nor home", false, nullptr, nullptr, "/opt/tl/"},
    };
    // SettingsFolderFor takes all its inputs as arguments, so these cases need no folders on disk.
    for (const Case& c : cases)
        EXPECT_EQ(tl::SettingsFolderFor("/opt/tl", c.installWritable, c.xdg, c.home), c.expected) << c.what;
}

// Even with a usable XDG_CONFIG_HOME, a writable installation keeps its settings, and the XDG
// folder is never created.
TEST_F(GlobalsTest, WritableInstallationKeepsItsSettingsWhateverXdgSays)
{
    ::setenv("XDG_CONFIG_HOME", (data_.Dir() + "cfg").c_str(), 1);
    tl::InitPaths(Dir());
    EXPECT_EQ(tl::SettingsDir, Dir());
    EXPECT_FALSE(tl::SettingsRedirected());
    EXPECT_EQ(tl::ConfigIniPath, Dir() + "config.ini");
    EXPECT_EQ(tl::LanguageFilePath, Dir() + "langs/English.ini");
    EXPECT_TRUE(tl::SettingsWritable());
    EXPECT_FALSE(fs::exists(data_.Path() / "cfg"));
}

// The false argument declares the installation read-only without changing any permissions.
// Settings then move to the user folder under XDG_CONFIG_HOME.
TEST_F(GlobalsTest, ReadOnlyInstallationKeepsSettingsInTheUserFolder)
{
    const std::string user = data_.Dir() + "cfg/Tessaline/";
    ::setenv("XDG_CONFIG_HOME", (data_.Dir() + "cfg").c_str(), 1);
    // The administrator's defaults are read first, then the user's own files.
    install_.Write("options.ini", "[TLOptions]\nQuality=3000\n");
    install_.Write("langs/Deutsch.ini", "[Tessaline]\nLanguageName=Deutsch\nIDS_Main_DVDLabel=Meine DVD\n");
    install_.Write("config.ini", "[VideoAPP_Form]\nLanguageFile=Deutsch.ini\n");

    // The user folder has no files yet, so the stored language choice and options are read from
    // the installation's files.
    tl::InitPaths(Dir(), false);
    EXPECT_TRUE(tl::SettingsRedirected());
    EXPECT_TRUE(tl::SettingsWritable()); // so no read-only warning
    EXPECT_EQ(tl::SettingsDir, user);
    EXPECT_EQ(tl::ConfigIniPath, user + "config.ini");
    EXPECT_EQ(tl::OptionsIniPath, user + "options.ini");
    EXPECT_EQ(tl::LanguageFilePath, Dir() + "langs/Deutsch.ini");  // no copy of the user's yet
    EXPECT_EQ(tl::HelpFilePath, Dir() + "langs/Deutsch_help.chm"); // installed data stays
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.Quality, 3000);

    tl::Options.Quality = 4000;
    tl::SaveOptions();
    // After these saves, the user folder holds its own options.ini, config.ini and copy of
    // langs/Deutsch.ini.
    tl::SaveLanguageChoice();
    EXPECT_NE(TempFolder::Read(user + "options.ini").find("Quality=4000"), std::string::npos);
    EXPECT_NE(TempFolder::Read(user + "langs/Deutsch.ini").find("IDS_Main_DVDLabel"), std::string::npos);
    EXPECT_NE(TempFolder::Read(user + "config.ini").find("LanguageFile=Deutsch.ini"), std::string::npos);
    // the installation is left as it was
    EXPECT_EQ(Read("options.ini"), "[TLOptions]\nQuality=3000\n");

    // next start: the user's files come first
    tl::InitPaths(Dir(), false);
    // The user's copy of the language file now takes precedence over the installed one.
    EXPECT_EQ(tl::LanguageFilePath, user + "langs/Deutsch.ini");
    tl::LoadOptions();
    EXPECT_EQ(tl::Options.Quality, 4000);
}

// The installation is declared read-only and no user folder can be made, so the paths stay in the
// installation.
TEST_F(GlobalsTest, ReadOnlyInstallationWithoutAnyUserFolderKeepsNothing)
{
    // the fixture's XDG_CONFIG_HOME lies under a file: no folder can be made
    tl::InitPaths(Dir(), false);
    EXPECT_FALSE(tl::SettingsRedirected());
    EXPECT_EQ(tl::ConfigIniPath, Dir() + "config.ini");
    // The folder that could not be made is still reported.
    EXPECT_EQ(tl::UnusableSettingsFolder(), data_.Dir() + "not-a-folder/config/Tessaline/");
}

// No second argument, so InitPaths finds out from the folder's mode that the installation cannot
// be written, and moves the settings to the user folder.
TEST_F(GlobalsTest, InstallationFolderWithoutWriteAccessSendsSettingsToTheUserFolder)
{
    if (!ReadOnlyFoldersEnforced())
        GTEST_SKIP() << "folder permissions are not enforced for this user (root?)";
    ::setenv("XDG_CONFIG_HOME", (data_.Dir() + "cfg").c_str(), 1);
    fs::permissions(install_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    tl::InitPaths(Dir());
    EXPECT_TRUE(tl::SettingsRedirected());
    EXPECT_TRUE(tl::SettingsWritable());
    tl::LoadOptions();
    EXPECT_NO_THROW(tl::SaveOptions());
    EXPECT_NO_THROW(tl::SaveLanguageChoice());
    EXPECT_TRUE(fs::exists(data_.Path() / "cfg/Tessaline/options.ini"));
    EXPECT_TRUE(fs::exists(data_.Path() / "cfg/Tessaline/langs/English.ini"));
    // Write access is given back so the installation folder can be removed after the test.
    fs::permissions(install_.Path(), fs::perms::owner_all);
}

// ---- an installed copy ------------------------------------------------------------

namespace {

// A start, a language switch's write and an exit's saves of a program run from
// the installation folder.
void StartAndSaveEverything(const std::string& installDir, std::optional<bool> installWritable)
{
    // std::nullopt lets InitPaths find out whether the installation is writable. A value states it
    // outright.
    tl::InitPaths(installDir, installWritable);
    tl::LoadLanguage(tl::LanguageFilePath);
    tl::LoadOptions();
    tl::Options.Quality = 4000;
    // Saves happen only when SettingsWritable says so, so a run that keeps nothing also raises no
    // save error here.
    if (tl::SettingsWritable()) {
        tl::SaveLanguageChoice();
        tl::SaveOptions();
    }
}

// An installation.ini with UserSettings=1 in [Installation] moves the settings to the user folder
// even when the installation could be written.
TEST_F(GlobalsTest, InstalledCopyKeepsSettingsInTheUserFolderEvenWhenItCouldBeWritten)
{
    // What the installation step leaves: the shipped files and the marker.
    install_.Write("installation.ini", "[Installation]\nUserSettings=1\n");
    install_.Write("langs/English.ini", "[Tessaline]\nLanguageName=English\n");
    install_.Write("options.ini", "[TLOptions]\nQuality=3000\n");
    // A list of the installation's files taken before the starts. Any file a start writes there
    // would change it.
    const std::vector<std::string> shipped = FilesBelow(install_.Path());

    // Found out (a writable folder, as for root) and said outright alike; each
    // start with a user folder of its own.
    const std::optional<bool> writable[] = {std::nullopt, true};
    for (std::size_t i = 0; i < std::size(writable); ++i) {
        // A separate XDG folder per start, so the second start cannot find files the first one
        // saved.
        const std::string config = data_.Dir() + "cfg" + std::to_string(i);
        const std::string user = config + "/Tessaline/";
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        StartAndSaveEverything(Dir(), writable[i]);
        EXPECT_TRUE(tl::InstalledCopy());
        EXPECT_TRUE(tl::SettingsRedirected());
        EXPECT_TRUE(tl::SettingsWritable());
        EXPECT_EQ(tl::SettingsDir, user);
        EXPECT_EQ(tl::LanguageFilePath, Dir() + "langs/English.ini"); // the shipped file is read
        EXPECT_EQ(FilesBelow(install_.Path()), shipped);              // and nothing is written there
        EXPECT_NE(TempFolder::Read(user + "options.ini").find("Quality=4000"), std::string::npos);
        EXPECT_TRUE(fs::exists(user + "config.ini"));
        EXPECT_TRUE(fs::exists(user + "langs/English.ini"));
    }
}

// Only this exact section and key with the value 1 make an installed copy. A missing file,
// UserSettings=0 or the key in another section do not.
TEST_F(GlobalsTest, OnlyAnInstallationFileThatSaysSoMakesAnInstalledCopy)
{
    ::setenv("XDG_CONFIG_HOME", (data_.Dir() + "cfg").c_str(), 1);
    const struct {
        const char* content; // of installation.ini; nullptr: no such file
        bool installed;
    } cases[] = {
        {nullptr, false},
        {"[Installation]\nUserSettings=1\n", true},
        {"[Installation]\nUserSettings=0\n", false},
        {"[Other]\nUserSettings=1\n", false},
    };
    for (const auto& c : cases) {
        // Removing the file first means the no-file case really has none, whatever the earlier
        // case wrote.
        fs::remove(install_.Path() / "installation.ini");
        if (c.content)
            install_.Write("installation.ini", c.content);
        tl::InitPaths(Dir(), true);
        EXPECT_EQ(tl::InstalledCopy(), c.installed) << (c.content ? c.content : "no file");
        // The settings stay in the installation exactly when it is not an installed copy.
        EXPECT_EQ(tl::SettingsDir == Dir(), !c.installed) << (c.content ? c.content : "no file");
    }
}

// An installed copy never writes into the installation. When no user folder can be made, settings
// are not kept, yet the run still gets a folder of its own to write into.
TEST_F(GlobalsTest, InstalledCopyWithoutAUserFolderWritesNothingIntoTheInstallation)
{
    // the fixture's XDG_CONFIG_HOME lies under a file: no folder can be made
    install_.Write("installation.ini", "[Installation]\nUserSettings=1\n");
    install_.Write("langs/English.ini", "[Tessaline]\nLanguageName=English\n");
    const std::vector<std::string> shipped = FilesBelow(install_.Path());
    StartAndSaveEverything(Dir(), true);
    EXPECT_FALSE(tl::SettingsWritable()); // the user is told nothing is kept
    EXPECT_EQ(tl::UnusableSettingsFolder(), data_.Dir() + "not-a-folder/config/Tessaline/");
    EXPECT_NE(tl::SettingsDir, Dir());
    // whatever a run writes beside its settings (the engine log, the writers'
    // state) goes to a folder of its own for this run
    EXPECT_TRUE(fs::is_directory(tl::SettingsDir));
    EXPECT_TRUE(tl::SettingsRedirected());
    // Saving does not throw, although SettingsWritable is false, and writes into the per-run
    // folder.
    EXPECT_NO_THROW(tl::SaveOptions());
    EXPECT_EQ(FilesBelow(install_.Path()), shipped);
    // Removes the per-run folder this start made.
    tl::DeleteFolderTree(tl::SettingsDir);
}

// Neither a user folder nor a per-run folder can be made. Saves then raise tl::Error, and the
// installation is still left untouched.
TEST_F(GlobalsTest, InstalledCopyWithNoFolderToWriteToAtAllKeepsNothing)
{
    install_.Write("installation.ini", "[Installation]\nUserSettings=1\n");
    install_.Write("langs/English.ini", "[Tessaline]\nLanguageName=English\n");
    const std::vector<std::string> shipped = FilesBelow(install_.Path());
    // neither a user folder (the fixture's) nor a temporary folder
    const std::optional<std::string> oldTmp =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", (data_.Dir() + "not-a-folder/tmp").c_str(), 1);
    tl::InitPaths(Dir(), true);
    // TMPDIR is restored right after InitPaths, since only the start needs the blocked value.
    if (oldTmp)
        ::setenv("TMPDIR", oldTmp->c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    EXPECT_FALSE(tl::SettingsWritable());
    tl::LoadLanguage(tl::LanguageFilePath);
    tl::LoadOptions();
    EXPECT_THROW(tl::SaveOptions(), tl::Error);
    EXPECT_THROW(tl::SaveLanguageChoice(), tl::Error);
    EXPECT_EQ(FilesBelow(install_.Path()), shipped);
}

} // namespace
