// Path texts, trimming, folder deletion, the busy-cursor counter and the
// per-user application-data folder.
#include "platform/Desktop.h"
#include "platform/Paths.h"
#include "support/TempFolder.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tl::test::TempFolder;

namespace {

// Sets or unsets an environment variable for one test and restores it after.
class ScopedEnv {
public:
    // Saves the variable's current value before changing it, so the destructor can restore it. A
    // null value unsets the variable instead of setting it. setenv and unsetenv change the whole
    // process environment, so only one test at a time may rely on that variable.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The text is copied at once because the pointer from getenv may no longer be valid after
        // the setenv or unsetenv below.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back exactly what was there before: the old text if the variable was set, or removes it
    // again if it was unset.
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Copies are forbidden because each copy would restore the variable on destruction, and the
    // later restore would undo the earlier one.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; every caller here passes a
    // string literal.
    const char* name_;
    // An empty optional means the variable was unset, which is different from a variable set to an
    // empty text.
    std::optional<std::string> old_;
};

// Tells whether folder permissions stop this user. It makes a folder read and execute only for its
// owner and tries to create a file inside. If the open succeeds, as it does for root, the
// permission tests would prove nothing and are skipped.
bool ReadOnlyFoldersEnforced()
{
    TempFolder probe("tl-utils-probe");
    fs::permissions(probe.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream out(probe.Path() / "x");
    const bool refused = !out.is_open();
    // Full rights are restored so the temporary folder can be deleted when the probe goes out of
    // scope.
    fs::permissions(probe.Path(), fs::perms::owner_all);
    return refused;
}

struct TextCase {
    std::string input;
    std::string expected;
};

// Only the last extension is dropped ("my.lang.ini" gives "my.lang"), and dots in folder names are
// ignored. A path ending in a separator gives an empty name, and a trailing dot is removed alone.
TEST(FileBaseName, DropsFolderAndLastExtension)
{
    const std::vector<TextCase> cases{
        {"/opt/app/langs/English.ini", "English"},
        {"Deutsch.ini", "Deutsch"},
        {"Deutsch", "Deutsch"},
        {"my.lang.ini", "my.lang"},
        {"/folder.with.dots/name", "name"},
        {"/folder/", ""},
        {"", ""},
        {"trailing.", "trailing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tl::FileBaseName(c.input), c.expected) << c.input;
}

// Despite the names, the separator is '/'. Adding never doubles it and turns "" into "/". Removing
// takes off one separator only, so "/a//" becomes "/a/" and "/" becomes "".
TEST(TrailingSeparator, AddedOnceAndRemovedOnce)
{
    const std::vector<TextCase> add{{"/a/", "/a/"}, {"/a", "/a/"}, {"", "/"}, {"a b", "a b/"}};
    for (const auto& c : add)
        EXPECT_EQ(tl::AddTrailingBackslash(c.input), c.expected) << c.input;
    const std::vector<TextCase> remove{{"/a/", "/a"}, {"/a", "/a"}, {"/", ""}, {"", ""}, {"/a//", "/a/"}};
    for (const auto& c : remove)
        EXPECT_EQ(tl::RemoveTrailingBackslash(c.input), c.expected) << c.input;
}

// Trim strips control bytes, including NUL, and blanks from both ends. Bytes of 0x80 and above
// stay, as the Latin-1 case shows. The NUL case gives an explicit length because a plain literal
// would end at the first NUL.
TEST(Trim, RemovesControlCharactersAndBlanksOnly)
{
    const std::vector<TextCase> cases{
        {"  x  ", "x"},
        {"\t\r\n x y \x01", "x y"},
        {"", ""},
        {" \t ", ""},
        // bytes of other code pages are text, not blanks
        {"\xE4"
         "bc\xE4",
         "\xE4"
         "bc\xE4"},
        {std::string("\0a\0", 3), "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tl::Trim(c.input), c.expected) << c.input;
}

// A line break is CR or LF anywhere in the path. A usable folder path also rejects tab, DEL, other
// control bytes and malformed UTF-8, but accepts shell signs such as &, quotes and $( ).
TEST(NameChecks, LineBreaksControlCharactersAndUtf8)
{
    const struct {
        const char* text;
        bool lineBreak;
        bool usableFolder;
    } cases[] = {
        {"/home/u/Videos/", false, true},
        {"/home/u/\xc3\xa9t\xc3\xa9 & 'x' $(y)/", false, true},
        {"/a\nb/", true, false},
        {"/a\rb/", true, false},
        {"/a\r\nb/", true, false},
        {"\n/a/", true, false},
        {"/a/\r", true, false},
        {"/a\tb/", false, false},
        {"/a\x7f"
         "b/",
         false, false},
        {"/a\x01"
         "b/",
         false, false},
        {"/\xe9t\xe9/", false, false},        // Latin-1, not UTF-8
        {"/\xc0\xaf/", false, false},         // overlong '/'
        {"/\xed\xa0\x80/", false, false},     // a surrogate
        {"/\xf4\x90\x80\x80/", false, false}, // beyond U+10FFFF
        {"/\xe2\x82/", false, false},         // cut short
        {"/\xf0\x9f\x8e\xac/", false, true},  // four bytes
    };
    for (const auto& c : cases) {
        // The text is printed with escapes, so a failing case shows its control bytes instead of
        // sending them to the terminal.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(tl::HasLineBreak(c.text), c.lineBreak);
        EXPECT_EQ(tl::IsUsableFolderPath(c.text), c.usableFolder);
    }
    // CR and LF each become one sign, so CR LF gives two signs where a single LF gives one.
    EXPECT_EQ(tl::VisibleControls("a\r\nb\nc"), "a\xe2\x8f\x8e\xe2\x8f\x8e"
                                                "b\xe2\x8f\x8e"
                                                "c");
}

// Names echoed in messages can neither break a line nor drive a terminal:
// every control character is shown as a sign, and so is every byte that is
// not UTF-8; every other character stays.
TEST(VisibleControls, EveryControlCharacterIsShownAsASign)
{
    using namespace std::string_literals;
    // The expected signs are the Unicode control pictures (ESC 0x1B becomes U+241B, NUL becomes
    // U+2400, DEL becomes U+2421), U+23CE for line breaks, and U+FFFD for C1 controls and for
    // bytes that are not UTF-8.
    const struct {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"a screen-clearing escape sequence", "film\x1b[2J.mp4", "film\u241b[2J.mp4"},
        {"a title-setting sequence ended by BEL", "\x1b]0;owned\x07.avi", "\u241b]0;owned\u2407.avi"},
        {"tab, backspace, DEL", "a\tb\bc\x7f", "a\u2409b\u2408c\u2421"},
        {"NUL", "a\0b"s, "a\u2400b"},
        {"line breaks", "a\r\nb", "a\u23ce\u23ceb"},
        {"a C1 control (CSI) written in UTF-8",
         "a\xc2\x9b"
         "2Jb",
         "a\ufffd"
         "2Jb"},
        {"a lone CSI byte, no UTF-8",
         "a\x9b"
         "2Jb",
         "a\ufffd"
         "2Jb"},
        {"a name cut in the middle of a character", "caf\xc3", "caf\ufffd"},
        {"letters, signs and pictures of any script", "Grüße – 映画 🎬.mkv", "Grüße – 映画 🎬.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = tl::VisibleControls(c.text);
        EXPECT_EQ(shown, c.shown);
        // The output must itself be valid UTF-8, so no replacement leaves a broken sequence
        // behind.
        EXPECT_TRUE(tl::IsValidUtf8(shown));
        // The check runs byte by byte. Bytes of multi-byte characters are 0x80 or above, so only a
        // real C0 control or DEL can fail it.
        for (char ch : shown)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << "a control character is left";
    }
}

TEST(DeleteFolderTree, RemovesNestedFilesAndFolders)
{
    TempFolder tmp;
    tmp.Write("run/VIDEO_TS/VTS_01_1.VOB", "v");
    tmp.Write("run/VIDEO_TS/deeper/more/x.bin", "x");
    tmp.Write("run/.hidden", "h");
    fs::create_directories(tmp.Path() / "run/empty");
    // The path keeps its trailing separator, as callers pass it.
    EXPECT_TRUE(tl::DeleteFolderTree(tmp.Dir() + "run/")); // trailing separator as callers pass it
    EXPECT_FALSE(fs::exists(tmp.Path() / "run"));
}

// Links inside the tree are removed as links: the folder link, the file link and the dangling link
// all go, while the files they point to stay.
TEST(DeleteFolderTree, SymbolicLinksAreRemovedNotFollowed)
{
    TempFolder tmp;
    const std::string keep = tmp.Write("outside/precious.txt", "keep me");
    tmp.Write("run/a.txt", "a");
    fs::create_directory_symlink(tmp.Path() / "outside", tmp.Path() / "run/linkdir");
    fs::create_symlink(keep, tmp.Path() / "run/linkfile");
    fs::create_symlink(tmp.Path() / "nowhere", tmp.Path() / "run/dangling");
    EXPECT_TRUE(tl::DeleteFolderTree(tmp.Dir() + "run"));
    EXPECT_FALSE(fs::exists(tmp.Path() / "run"));
    EXPECT_EQ(TempFolder::Read(keep), "keep me");
}

// The path itself is a link: only the link is removed and the real folder keeps its file.
TEST(DeleteFolderTree, LinkGivenAsTheFolderIsRemovedAlone)
{
    TempFolder tmp;
    const std::string keep = tmp.Write("real/VIDEO_TS.IFO", "ifo");
    fs::create_directory_symlink(tmp.Path() / "real", tmp.Path() / "VIDEO_TS");
    EXPECT_TRUE(tl::DeleteFolderTree(tmp.Dir() + "VIDEO_TS/"));
    // symlink_status is used because exists would follow the link to the real folder and report
    // true.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.Path() / "VIDEO_TS")));
    EXPECT_EQ(TempFolder::Read(keep), "ifo");
}

// A missing folder counts as already deleted, so the call returns true. A regular file is not a
// folder: the call returns false and leaves it. An empty path returns false.
TEST(DeleteFolderTree, MissingFolderIsGoneAndFileIsNoFolder)
{
    TempFolder tmp;
    EXPECT_TRUE(tl::DeleteFolderTree(tmp.Dir() + "never"));
    const std::string file = tmp.Write("plain.txt", "p");
    EXPECT_FALSE(tl::DeleteFolderTree(file));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(tl::DeleteFolderTree(""));
}

TEST(DeleteFolderTree, UndeletableEntryLeavesFolderAndReportsFalse)
{
    if (!ReadOnlyFoldersEnforced())
        GTEST_SKIP() << "folder permissions are not enforced for this user (root?)";
    TempFolder tmp;
    tmp.Write("run/locked/file.bin", "x");
    // The folder is made read and execute only, so its file cannot be unlinked. The call must
    // report false and the file stays.
    fs::permissions(tmp.Path() / "run/locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(tl::DeleteFolderTree(tmp.Dir() + "run"));
    EXPECT_TRUE(fs::exists(tmp.Path() / "run/locked/file.bin"));
}

// The counter nests, and the hook runs only when the depth goes from 0 to 1 or from 1 to 0. Two
// Ons and one Off give only {true}. An extra Off keeps the depth at 0 without a call.
TEST(BusyCursor, NestsAndCallsHookOnlyAtTheOuterLevel)
{
    std::vector<bool> calls;
    // The hook captures calls by reference, so it is cleared at the end, before calls goes out of
    // scope.
    tl::SetBusyCursorHook([&calls](bool busy) { calls.push_back(busy); });
    ASSERT_EQ(tl::BusyCursorDepth(), 0);
    tl::BusyCursorOn();
    tl::BusyCursorOn();
    EXPECT_EQ(tl::BusyCursorDepth(), 2);
    tl::BusyCursorOff();
    EXPECT_EQ(calls, std::vector<bool>{true});
    tl::BusyCursorOff();
    tl::BusyCursorOff(); // one Off too many: the depth stays at 0
    EXPECT_EQ(tl::BusyCursorDepth(), 0);
    tl::BusyCursorOn();
    tl::BusyCursorOff();
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
    tl::SetBusyCursorHook({});
    tl::BusyCursorOn(); // no hook: only the counter moves
    EXPECT_EQ(tl::BusyCursorDepth(), 1);
    tl::BusyCursorOff();
}

TEST(WindowsVersion, IsZeroSoNotWin9x)
{
    // On this platform the version reported is 0.
    EXPECT_EQ(tl::WindowsVersion(), 0);
}

// With the flag false the path is only computed and nothing is created. With true the folder is
// made. The trailing '/' given in XDG_DATA_HOME is dropped from the result.
TEST(SpecialFolderPath, AppDataFromXdgDataHome)
{
    TempFolder tmp;
    const std::string wanted = tmp.Dir() + "data/home";
    ScopedEnv xdg("XDG_DATA_HOME", (wanted + "/").c_str());
    EXPECT_EQ(tl::SpecialFolderPath(26, false), wanted);
    EXPECT_FALSE(fs::exists(wanted));
    EXPECT_EQ(tl::SpecialFolderPath(26, true), wanted);
    EXPECT_TRUE(fs::is_directory(wanted));
}

// HOME/.local/share is used when XDG_DATA_HOME is unset and also when it is relative.
TEST(SpecialFolderPath, FallsBackToHomeWhenXdgUnsetOrRelative)
{
    TempFolder tmp;
    ScopedEnv home("HOME", tmp.Path().c_str());
    const std::string expected = tmp.Dir() + ".local/share";
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(tl::SpecialFolderPath(26, true), expected);
        EXPECT_TRUE(fs::is_directory(expected));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/path");
        EXPECT_EQ(tl::SpecialFolderPath(26, false), expected);
    }
}

// "~" and "~/..." expand with HOME, but "~ann" is not a home reference: it is joined to the base
// like any relative path. Absolute paths stay as they are, an empty path stays empty, and an empty
// base gives "./".
TEST(ExpandUserPath, HomeRelativeAbsoluteAndEmpty)
{
    ScopedEnv home("HOME", "/home/ann");
    const std::vector<TextCase> cases{{"~", "/home/ann"},           {"~/Videos/x", "/home/ann/Videos/x"},
                                      {"images", "/opt/tl/images"}, {"/srv/discs", "/srv/discs"},
                                      {"~ann/x", "/opt/tl/~ann/x"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(tl::ExpandUserPath(c.input, "/opt/tl"), c.expected) << c.input;
    EXPECT_EQ(tl::ExpandUserPath("images", ""), "./images");
}

// XDG_DATA_HOME points below a regular file, so the folder cannot be made and the result is empty.
// Every id other than 26 also gives an empty result.
TEST(SpecialFolderPath, EmptyWhenFolderCannotBeMadeOrIdUnknown)
{
    TempFolder tmp;
    const std::string file = tmp.Write("file", "not a folder");
    ScopedEnv xdg("XDG_DATA_HOME", (file + "/sub").c_str());
    EXPECT_EQ(tl::SpecialFolderPath(26, true), "");
    for (int id : {0, 5, 28, 35, -1})
        EXPECT_EQ(tl::SpecialFolderPath(id, true), "") << id;
}

} // namespace
