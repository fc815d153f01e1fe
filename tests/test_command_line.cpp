/*
 * Checks the command-line helpers against fixed cases: splitting a line into arguments by
 * Windows-style quote and backslash rules with no shell expansion, quoting an argument so that
 * splitting gives it back, listing where a program name is looked up through PATH, and recognising
 * a .bat name in any letter case. Each test calls the helpers directly with literal inputs; only
 * the PATH test changes process state, and it sets the variable back before returning.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace {

using Args = std::vector<std::string>;

// One input line and the exact arguments the splitter must return for it.
struct SplitCase {
    const char* line;
    Args expected;
};

TEST(SplitCommandLine, SplitsAsTheWindowsCommandLineWithoutExpandingAnything)
{
    const std::vector<SplitCase> cases = {
        {"", {}},
        {"   \t ", {}},
        {"prog a b", {"prog", "a", "b"}},
        {"  prog \t a   b  ", {"prog", "a", "b"}},
        {R"("/opt/my tools/x.dll" -i "/v/a b.avi" -y)", {"/opt/my tools/x.dll", "-i", "/v/a b.avi", "-y"}},
        {R"(p "")", {"p", ""}},
        {R"(p a"b c"d)", {"p", "ab cd"}},
        {R"(p "unterminated arg)", {"p", "unterminated arg"}},
        {R"(p "a""b")", {"p", "a\"b"}},
        // backslashes count only before a quote
        {R"(p a\b a\\b c:\dir\)", {"p", R"(a\b)", R"(a\\b)", R"(c:\dir\)"}},
        {R"(p \"a)", {"p", "\"a"}},
        {R"(p \\"a b")", {"p", R"(\a b)"}},
        {R"(p \\\"a)", {"p", R"(\"a)"}},
        // the program name follows the same rules
        {R"("/x/a \"q\" tool" arg)", {R"(/x/a "q" tool)", "arg"}},
        // shell characters are plain text
        {"p $(touch pwned) `id` a;b a&b a|b * ~ %PATH% >out <in",
         {"p", "$(touch", "pwned)", "`id`", "a;b", "a&b", "a|b", "*", "~", "%PATH%", ">out", "<in"}},
        {"p \"$HOME\" 'single quoted'", {"p", "$HOME", "'single", "quoted'"}},
        {"p -dash --x=1 \xc3\xa9t\xc3\xa9", {"p", "-dash", "--x=1", "\xc3\xa9t\xc3\xa9"}},
    };
    // The line is streamed into the failure message so a failing case can be told apart from the
    // rest.
    for (const SplitCase& c : cases)
        EXPECT_EQ(tl::SplitCommandLine(c.line), c.expected) << "line: " << c.line;
}

TEST(QuoteArgument, EveryTextSplitsBackIntoItself)
{
    const std::vector<std::string> texts = {
        "",           "plain", "/tmp/a b/~convert.bat",     R"(a "quoted" word)",   R"(ends in backslash\)",
        R"(\"odd\\)", "-dash", "$(touch pwned) `id` ;&|<>", "\xc3\xa9t\xc3\xa9 \"", R"(\\server\share)",
    };
    for (const std::string& t : texts) {
        // Quoting the same text twice on one line must split into two equal arguments, which shows
        // each quoted form ends at its own closing quote, even for empty text or a trailing
        // backslash.
        EXPECT_EQ(tl::SplitCommandLine(tl::QuoteArgument(t) + " " + tl::QuoteArgument(t)), (Args{t, t})) << t;
    }
    // ordinary paths are simply put between quotes
    EXPECT_EQ(tl::QuoteArgument("/tmp/a b/0.mpg"), "\"/tmp/a b/0.mpg\"");
}

TEST(ProgramCandidates, NameWithFolderIsTakenAsItIsOtherwiseEveryPathFolder)
{
    EXPECT_EQ(tl::ProgramCandidates("/bin/x"), Args{"/bin/x"});
    EXPECT_EQ(tl::ProgramCandidates("./x"), Args{"./x"});
    EXPECT_TRUE(tl::ProgramCandidates("").empty());

    // PATH is saved and set back afterwards because the environment is shared by later tests; an
    // unset PATH comes back as an empty one.
    const char* saved = std::getenv("PATH");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("PATH", "/a:/b/::/c", 1);
    // The empty entry between the two colons stands for the current folder, giving "./tool" third,
    // and the trailing slash of "/b/" is not doubled.
    EXPECT_EQ(tl::ProgramCandidates("tool"), (Args{"/a/tool", "/b/tool", "./tool", "/c/tool"}));
    ::setenv("PATH", keep.c_str(), 1);
}

TEST(IsBatchFileName, AnyLetterCaseOfTheExtension)
{
    EXPECT_TRUE(tl::IsBatchFileName("/t/~convert.bat"));
    EXPECT_TRUE(tl::IsBatchFileName("/t/MENU.BAT"));
    EXPECT_TRUE(tl::IsBatchFileName("x.Bat"));
    EXPECT_FALSE(tl::IsBatchFileName("/t/bat"));
    // Only the final extension counts, so ".bat.txt" and a name merely ending in "bat" are
    // rejected.
    EXPECT_FALSE(tl::IsBatchFileName("/t/x.bat.txt"));
    EXPECT_FALSE(tl::IsBatchFileName("/t/xbat"));
    EXPECT_FALSE(tl::IsBatchFileName(""));
}

} // namespace
