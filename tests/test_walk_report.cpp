// The disc reader's report: a walk written as lines and read back is the
// same walk; a report that breaks the format in any way is not complete, and
// reading it never fails.
#include <gtest/gtest.h>

#include "authoring/WalkReport.h"

namespace tl {
namespace {

std::string Text(const std::vector<std::string>& lines)
{
    // Each line is ended with a newline, including the last, as a complete report needs.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

DiscWalk RichWalk()
{
    // Fills every kind of field: a negative audio map entry, a failed target carrying text, a
    // title set without a manager menu, a page with no buttons, one button of each target kind and
    // problems with leading, trailing and doubled spaces.
    DiscWalk walk;
    walk.opened = true;
    walk.managerMenu = {true, 1, 0};
    walk.titleSets.push_back({1, {true, 1, 1}, {true, 1, 0}, {{AudioCoding::Ac3, 0, 6}, {AudioCoding::Mpeg, 1, 2}}});
    walk.titleSets.push_back({2, {}, {true, 0, 1}, {{AudioCoding::Lpcm, 0, 2}}});
    WalkedTitle one;
    one.number = 1;
    one.titleSet = 1;
    one.lengthMs = 61'250;
    one.played = true;
    one.returnsTo = {WalkTarget::Kind::Page, 0, {1, 2}, {}};
    one.audioMap = {0, -1};
    one.audioFound = {{AudioCoding::Ac3, 0, 6}, {AudioCoding::Dts, 3, 0}};
    one.audioReadWhole = true;
    one.menuKeyLeadsTo = {WalkTarget::Kind::Page, 0, {1, 1}, {}};
    WalkedTitle two;
    two.number = 2;
    two.titleSet = 2;
    two.returnsTo = {WalkTarget::Kind::Failed, 0, {}, "the player stopped: Encrypted or faulty DVD"};
    walk.titles = {one, two};
    walk.firstPlay = {WalkTarget::Kind::Page, 0, {1, 1}, {}};
    walk.playOrder = {2, 1};
    walk.pages.push_back({{1, 1},
                          {{1, {WalkTarget::Kind::Title, 1, {}, {}}},
                           {2, {WalkTarget::Kind::Loop, 2, {}, {}}},
                           {3, {WalkTarget::Kind::Stop, 0, {}, {}}},
                           {4, {WalkTarget::Kind::None, 0, {}, {}}}}});
    walk.pages.push_back({{0, 3}, {}});
    walk.problems = {"menu 1 of title set 1 declares 40 buttons", "  spaces  kept  "};
    walk.blocksRead = 1234;
    walk.elapsedMs = 56;
    return walk;
}

TEST(WalkReportTest, AWalkReadBackIsTheSameWalk)
{
    // The empty walk and the full one both must come back equal and complete.
    for (const DiscWalk& walk : {DiscWalk{}, RichWalk()}) {
        const ParsedWalkReport read = ParseWalkReport(Text(WalkReportLines(walk)));
        EXPECT_TRUE(read.complete) << read.fault;
        EXPECT_EQ(read.walk, walk);
    }
}

TEST(WalkReportTest, LineBreaksInTextsStayOnTheirLine)
{
    DiscWalk walk;
    // Newline, carriage return and tab would each break the line format.
    walk.problems = {"one\ntwo\rthree\tfour"};
    const ParsedWalkReport read = ParseWalkReport(Text(WalkReportLines(walk)));
    ASSERT_TRUE(read.complete) << read.fault;
    // Each of those characters is written as one space, so the text stays a single problem.
    EXPECT_EQ(read.walk.problems, std::vector<std::string>{"one two three four"});
}

TEST(WalkReportTest, StepsAreKeptAndTheLastOneCounts)
{
    // A header, two steps and a walk line, but no end line; the first step's text holds a newline.
    const ParsedWalkReport read =
        ParseWalkReport(WalkReportHeader() + "\n" + WalkReportStep("reading the video\nmanager") + "\n" +
                        WalkReportStep("playing") + "\nopened 1\n");
    EXPECT_FALSE(read.complete);
    EXPECT_EQ(read.fault, "no end");
    EXPECT_EQ(read.lastStep, "playing");
    // The opened line read before the break is dropped with everything else.
    EXPECT_EQ(read.walk, DiscWalk{}); // nothing of a report that broke off is used
    // A cut, unknown last line does not lose the step read before it.
    EXPECT_EQ(ParseWalkReport(WalkReportHeader() + "\n" + WalkReportStep("reading") + "\nopen").lastStep, "reading");
}

TEST(WalkReportTest, ReportsThatBreakTheFormatAreNotComplete)
{
    const std::string good = Text(WalkReportLines(RichWalk()));
    // Changes the first place where from occurs; the EXPECT_NE reports a from missing from the
    // good report, which would otherwise leave the case unchanged.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no header", good.substr(good.find('\n') + 1)},
        {"another version", replaced("tlwalk-report 1", "tlwalk-report 2")},
        {"no end", replaced("end\n", "")},
        {"a cut last line", good.substr(0, good.size() - 1)},
        {"text after the end", good + "problem late\n"},
        {"unknown line", replaced("blocks 1234", "colour blue")},
        {"a number that is no number", replaced("blocks 1234", "blocks 12x4")},
        {"a negative count", replaced("blocks 1234", "blocks -1")},
        {"a huge number", replaced("elapsed-ms 56", "elapsed-ms 99999999999999999999999")},
        {"title out of order", replaced("title 2 2 0", "title 3 2 0")},
        {"title number beyond a disc's", replaced("title 2 2 0", "title 100 2 0")},
        {"audio of a title not yet read", replaced("title-audio-map 1 0 -1", "title-audio-map 2 0 -1")},
        {"audio stream beyond 7", replaced("title-audio 1 3 dts 0", "title-audio 1 8 dts 0")},
        {"unknown coding", replaced("title-audio 1 3 dts 0", "title-audio 1 3 flac 0")},
        {"audio of an unknown title set", replaced("set-audio 2 0 lpcm 2", "set-audio 3 0 lpcm 2")},
        {"a title set twice", replaced("title-set 2 titles 0 1", "title-set 1 titles 0 1")},
        {"TV system 2", replaced("manager-menu 1 0", "manager-menu 2 0")},
        {"a button before any page", replaced("page 1 1\n", "")},
        {"button 37", replaced("button 4 none", "button 37 none")},
        {"a target with more words", replaced("button 3 stop", "button 3 stop now")},
        {"an unknown target", replaced("button 3 stop", "button 3 elsewhere")},
        {"a NUL in a line", replaced("blocks 1234", std::string("blocks 12\0"
                                                                "34",
                                                                10))},
        {"a line too long", replaced("problem   spaces", "problem " + std::string(kMaxReportLine, 'x'))},
    };
    // Every broken report must come back incomplete and say why in fault.
    for (const auto& c : cases) {
        const ParsedWalkReport read = ParseWalkReport(c.text);
        EXPECT_FALSE(read.complete) << c.name;
        EXPECT_FALSE(read.fault.empty()) << c.name;
    }
}

TEST(WalkReportTest, AReportCannotGrowBeyondItsLimits)
{
    std::string text = WalkReportHeader() + "\n";
    // The loop runs from 0 to kMaxReportProblems inclusive, so it writes one problem more than the
    // limit.
    for (int i = 0; i <= kMaxReportProblems; ++i)
        text += "problem " + std::to_string(i) + "\n";
    EXPECT_FALSE(ParseWalkReport(text + "end\n").complete);

    text = WalkReportHeader() + "\npage 1 1\n";
    // Exactly kMaxReportButtons buttons on one page is complete; the one more line on the next
    // check is not.
    for (int i = 1; i <= kMaxReportButtons; ++i)
        text += "button " + std::to_string(i) + " stop\n";
    EXPECT_TRUE(ParseWalkReport(text + "end\n").complete);
    EXPECT_FALSE(ParseWalkReport(text + "button 1 stop\nend\n").complete);
}

} // namespace
} // namespace tl
