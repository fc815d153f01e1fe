// The command-line front end's pieces that need no run: the option parser,
// the progress line, the answers to the run's questions and the working
// folder that is made whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "app/Globals.h"
#include "cli/CliOptions.h"
#include "cli/CliPrompts.h"
#include "cli/ProgressPrinter.h"
#include "cli/WorkFolder.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/Text.h"
#include "support/ShippedLanguages.h"
#include "support/TempFolder.h"

using namespace tl;
using namespace tl::cli;
namespace fs = std::filesystem;

namespace {

// One row of the parse table. Rows are written by position, so rows that stop early keep the
// defaults for templateIndex and noMenus. The expected values are checked only when error is
// empty, and usage only when it is not.
struct ParseCase {
    const char* name;
    std::vector<std::string> args;
    // expected on success
    std::optional<unsigned> format;
    std::optional<unsigned> aspect;
    std::optional<std::int32_t> bitrate;
    std::optional<std::string> workDir;
    bool keepGoing = false;
    std::vector<std::string> files;
    // expected failure: a piece of the error line; empty when it parses
    std::string error;
    bool usage = false;
    // the disc's menus (expected on success)
    std::optional<std::int32_t> templateIndex = {};
    bool noMenus = false;
};

// The success rows show --pal as format 0 and --ntsc as 1, 4:3 as aspect 0 and 16:9 as 1, and bit
// rates from 64 to 9600 inclusive. Among the failure rows, a missing file, unknown option, missing
// value or value on a switch asks for the usage text. A bad value for a known option does not. The
// table is built once, in a function-local static.
const std::vector<ParseCase>& ParseCases()
{
    static const std::vector<ParseCase> cases = {
        {"files only", {"a.mp4", "b.avi"}, {}, {}, {}, {}, false, {"a.mp4", "b.avi"}, "", false},
        {"all settings",
         {"--ntsc", "--aspect", "16:9", "--bitrate", "8000", "--workdir", "/w", "--keep-going", "a"},
         1u,
         1u,
         8000,
         "/w",
         true,
         {"a"},
         "",
         false},
        {"values after =",
         {"--pal", "--aspect=4:3", "--bitrate=64", "--workdir=/x y", "a"},
         0u,
         0u,
         64,
         "/x y",
         false,
         {"a"},
         "",
         false},
        {"last system wins", {"--pal", "--ntsc", "a"}, 1u, {}, {}, {}, false, {"a"}, "", false},
        {"menus by default", {"a"}, {}, {}, {}, {}, false, {"a"}, "", false, {}, false},
        {"--no-menus", {"--no-menus", "a"}, {}, {}, {}, {}, false, {"a"}, "", false, {}, true},
        {"a template", {"--template", "2", "a"}, {}, {}, {}, {}, false, {"a"}, "", false, 2, false},
        {"a template after =", {"a", "--template=12"}, {}, {}, {}, {}, false, {"a"}, "", false, 12, false},
        {"options between files", {"a", "--ntsc", "b"}, 1u, {}, {}, {}, false, {"a", "b"}, "", false},
        {"-- ends the options", {"--", "--ntsc", "-x"}, {}, {}, {}, {}, false, {"--ntsc", "-x"}, "", false},
        {"highest bit rate", {"--bitrate", "9600", "a"}, {}, {}, 9600, {}, false, {"a"}, "", false},
        {"a lone dash is a file", {"-"}, {}, {}, {}, {}, false, {"-"}, "", false},

        {"no files", {}, {}, {}, {}, {}, false, {}, "no video files", true},
        {"settings but no files", {"--ntsc"}, {}, {}, {}, {}, false, {}, "no video files", true},
        {"unknown long option", {"--fast", "a"}, {}, {}, {}, {}, false, {}, "unknown option --fast", true},
        {"unknown short option", {"-x", "a"}, {}, {}, {}, {}, false, {}, "unknown option -x", true},
        {"missing value", {"a", "--bitrate"}, {}, {}, {}, {}, false, {}, "--bitrate needs a value", true},
        {"bad aspect", {"--aspect", "2.35:1", "a"}, {}, {}, {}, {}, false, {}, "4:3 or 16:9", false},
        {"bit rate not a number", {"--bitrate", "fast", "a"}, {}, {}, {}, {}, false, {}, "not 'fast'", false},
        {"bit rate with unit", {"--bitrate", "6400k", "a"}, {}, {}, {}, {}, false, {}, "--bitrate", false},
        {"bit rate too low", {"--bitrate", "63", "a"}, {}, {}, {}, {}, false, {}, "64 to 9600", false},
        {"bit rate too high", {"--bitrate", "9601", "a"}, {}, {}, {}, {}, false, {}, "64 to 9600", false},
        {"bit rate overflowing", {"--bitrate", "99999999999", "a"}, {}, {}, {}, {}, false, {}, "--bitrate", false},
        {"empty working folder", {"--workdir=", "a"}, {}, {}, {}, {}, false, {}, "--workdir needs a folder", false},
        {"value on a switch", {"--ntsc=1", "a"}, {}, {}, {}, {}, false, {}, "takes no value", true},
        {"template zero", {"--template", "0", "a"}, {}, {}, {}, {}, false, {}, "not '0'", false},
        {"template not a number", {"--template", "two", "a"}, {}, {}, {}, {}, false, {}, "installed template", false},
        {"template negative", {"--template=-1", "a"}, {}, {}, {}, {}, false, {}, "not '-1'", false},
        {"template without number", {"a", "--template"}, {}, {}, {}, {}, false, {}, "--template needs a value", true},
        {"template and no menus",
         {"--template", "2", "--no-menus", "a"},
         {},
         {},
         {},
         {},
         false,
         {},
         "exclude each other",
         false},
    };
    return cases;
}

// A failing row must give an error that is a single line, contains the expected piece and sets
// showUsage as expected. A passing row must match every parsed field, including optionals that
// must stay unset.
TEST(CliOptions, ParsesTheCommandLineOrSaysWhatIsWrong)
{
    for (const ParseCase& c : ParseCases()) {
        SCOPED_TRACE(c.name);
        const ParseResult r = ParseCommandLine(c.args);
        if (!c.error.empty()) {
            EXPECT_FALSE(r.Ok());
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
            EXPECT_EQ(r.showUsage, c.usage);
            continue;
        }
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.options.videoFormat, c.format);
        EXPECT_EQ(r.options.videoAspect, c.aspect);
        EXPECT_EQ(r.options.bitrate, c.bitrate);
        EXPECT_EQ(r.options.workDir, c.workDir);
        EXPECT_EQ(r.options.keepGoing, c.keepGoing);
        EXPECT_EQ(r.options.templateIndex, c.templateIndex);
        EXPECT_EQ(r.options.noMenus, c.noMenus);
        EXPECT_EQ(r.options.files, c.files);
    }
}

// "auto" and "0" both parse to 0. Exactly kMaxTitlesAtOnce is accepted; one more, a negative
// number or a word is refused.
TEST(CliOptions, JobsTakesACountOfTitlesOrAuto)
{
    struct Case {
        std::vector<std::string> args;
        std::optional<std::int32_t> jobs; // expected on success
        const char* error;                // a piece of the error line; empty when it parses
    };
    const Case cases[] = {
        {{"a"}, {}, ""},
        {{"--jobs", "2", "a"}, 2, ""},
        {{"--jobs=1", "a"}, 1, ""},
        {{"--jobs", "auto", "a"}, 0, ""},
        {{"--jobs", "0", "a"}, 0, ""},
        {{"--jobs", std::to_string(kMaxTitlesAtOnce), "a"}, kMaxTitlesAtOnce, ""},
        {{"--jobs", std::to_string(kMaxTitlesAtOnce + 1), "a"}, {}, "1 to 32"},
        {{"--jobs", "-1", "a"}, {}, "not '-1'"},
        {{"--jobs", "two", "a"}, {}, "not 'two'"},
        {{"a", "--jobs"}, {}, "--jobs needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ParseResult r = ParseCommandLine(c.args);
        // c.error is a C string, so a zero first character means this case is expected to parse.
        if (*c.error) {
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
            continue;
        }
        ASSERT_TRUE(r.Ok()) << r.error;
        EXPECT_EQ(r.options.jobs, c.jobs);
    }
    EXPECT_NE(UsageText("tessaline-cli").find("--jobs N"), std::string::npos);
}

// --help and --version parse with no video file at all. An unknown option next to --help still
// fails, so asking for help does not hide other mistakes.
TEST(CliOptions, HelpAndVersionNeedNoFiles)
{
    EXPECT_TRUE(ParseCommandLine({"--help"}).options.help);
    EXPECT_TRUE(ParseCommandLine({"-h"}).Ok());
    EXPECT_TRUE(ParseCommandLine({"--version"}).options.version);
    // an unknown option is still an error next to --help
    EXPECT_FALSE(ParseCommandLine({"--help", "--bogus"}).Ok());
    const std::string usage = UsageText("tessaline-cli");
    for (const char* flag :
         {"--pal", "--ntsc", "--aspect", "--bitrate", "--workdir", "--template", "--no-menus", "--keep-going"})
        EXPECT_NE(usage.find(flag), std::string::npos) << flag;
}

// The usage text in a shipped language; the built-in texts and lists come back afterwards.
std::string UsageIn(const std::string& language)
{
    // Both lists are copied before the language is loaded and assigned back after ResetCatalogue.
    // This order leaves the following tests with the built-in texts and lists.
    const std::vector<std::string> filters = OpenFilterList;
    const std::vector<std::string> extensions = AviSynthExtList;
    LoadLanguage(tl::test::ShippedLangsDir() + language + ".ini");
    std::string usage = UsageText("tessaline-cli");
    ResetCatalogue();
    OpenFilterList = filters;
    AviSynthExtList = extensions;
    return usage;
}

// The option list of a usage text: each option as it is typed, and the lines
// that go on with its description.
struct OptionLines {
    std::string option;
    std::size_t column = 0; // where its description starts
    std::vector<std::string> more;
};

// Collection starts at the first line that begins with two blanks and "--", and lines before it
// are skipped. A line beginning with three blanks goes on with the last option. The first other
// line after the list starts ends it.
std::vector<OptionLines> OptionList(const std::string& usage)
{
    std::vector<OptionLines> options;
    for (const std::string& line : SplitLines(usage)) {
        if (line.rfind("  --", 0) == 0) {
            // the description starts in column 21, or two blanks after a longer option
            const std::size_t column = line.size() > 21 && line[20] == ' ' ? 21 : line.find("  ", 2) + 2;
            options.push_back({Trim(line.substr(0, column)), column, {}});
            // The description must start exactly at the column, with no extra blank before it.
            EXPECT_NE(line[column], ' ') << line;
        } else if (!options.empty() && line.rfind("   ", 0) == 0) {
            options.back().more.push_back(line);
        } else if (!options.empty()) {
            break;
        }
    }
    return options;
}

// Every shipped language lists the same options, typed as in English, with
// its descriptions in the column, and breaks its lines as a terminal needs.
TEST(CliUsage, EveryLanguageListsTheOptionsInTheirColumn)
{
    const std::string english = UsageText("tessaline-cli");
    std::vector<std::string> englishOptions;
    for (const OptionLines& option : OptionList(english))
        englishOptions.push_back(option.option);
    // Asking for at least twenty options keeps a broken OptionList from passing by comparing two
    // empty lists.
    ASSERT_GE(englishOptions.size(), 20u);

    for (const std::string& language : tl::test::ShippedLanguages()) {
        SCOPED_TRACE(language);
        const std::string usage = UsageIn(language);
        if (language != "English") {
            // In every language but English, the first word of the usage text must differ from
            // "Usage:".
            EXPECT_NE(usage.substr(0, usage.find(' ')), "Usage:") << "not translated";
        }
        std::vector<std::string> options;
        for (const OptionLines& option : OptionList(usage)) {
            options.push_back(option.option);
            // Only an option longer than 18 characters may push its description past column 21.
            // With its two leading blanks, such an option reaches index 20 and leaves no blank
            // there.
            EXPECT_TRUE(option.column == 21 || option.option.size() > 18) << option.option;
            for (const std::string& line : option.more)
                EXPECT_EQ(line.find_first_not_of(' '), 21u) << option.option << ": " << line;
        }
        EXPECT_EQ(options, englishOptions);

        // the forms of the command line, under the first one after the translated "Usage:"
        const auto columns = [](std::string_view text) {
            // Counts characters in UTF-8 text by skipping continuation bytes, whose top two bits
            // are 10. A two-byte "é" counts as one column.
            return static_cast<std::size_t>(std::count_if(
                text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        };
        const std::vector<std::string> lines = SplitLines(usage);
        // The first line's text before the program name, such as "Usage: " (7 columns in English),
        // is the indent every further form shares.
        const std::size_t indent = columns(lines[0].substr(0, lines[0].find("tessaline-cli")));
        std::size_t form = 1;
        // From the second line on, each line indented by exactly that many blanks is one more
        // form. A result of 8 means the first line and seven forms under it.
        while (form < lines.size() && lines[form].find_first_not_of(' ') == indent)
            ++form;
        EXPECT_EQ(form, 8u) << usage;
        // a translation that forgot its line breaks would run far past the terminal
        for (std::size_t i = form; i < lines.size(); ++i)
            EXPECT_LE(columns(lines[i]), 100u) << lines[i];
    }
}

TEST(CliProgress, StepLineShowsBarPercentAndTimeAndFitsTheTerminal)
{
    const std::chrono::milliseconds ninetySeconds = std::chrono::seconds(90);
    // Step 1 of 4, 50 percent, 90 seconds left, in a 200-column terminal. The 24-cell bar fills 12
    // cells, the percent takes three places, and the time reads 0:01:30.
    const std::string line = ProgressPrinter::StepLine(1, 4, "Converting", 50, ninetySeconds, "title 1 of 2", 200);
    EXPECT_EQ(line, "[1/4] [############............]  50%  0:01:30 left  Converting  title 1 of 2");

    // out-of-range percentages are drawn as their nearest end
    EXPECT_NE(ProgressPrinter::StepLine(2, 4, "s", 140, std::nullopt, {}, 200).find("[########################] 100%"),
              std::string::npos);
    // -1 draws no bar, percent or time, only the step and its text.
    EXPECT_NE(ProgressPrinter::StepLine(2, 4, "s", -1, std::nullopt, {}, 200).find("[2/4] s"), std::string::npos);

    // the line never fills the last column (that would wrap and break the redraw),
    // and a narrow terminal cuts the texts, never the numbers
    const std::string narrow = ProgressPrinter::StepLine(1, 4, std::string(100, 'x'), 7, ninetySeconds, {}, 60);
    EXPECT_EQ(narrow.size(), 59u);
    EXPECT_NE(narrow.find("  7%  0:01:30 left"), std::string::npos);

    // a text with line breaks stays on one line; UTF-8 characters are not split
    const std::string broken =
        ProgressPrinter::StepLine(1, 0, "a\r\nb", -1, std::nullopt, "\xC3\xA9\xC3\xA9\xC3\xA9", 12);
    EXPECT_EQ(broken.find('\n'), std::string::npos);
    EXPECT_EQ(broken, "[1] a  b  \xC3\xA9");
}

// A job that only exists to be observed.
class QuietJob : public Job {
public:
    // Start and Cancel do nothing and Running is always false. Progress lets the test feed
    // percentages through ReportPercent by hand.
    explicit QuietJob(int step) : step_(step) {}
    int Step() const override { return step_; }
    void Start() override {}
    void Cancel() override {}
    bool Running() const override { return false; }
    void Progress(int percent) { ReportPercent(percent); }

private:
    int step_;
};

TEST(CliProgress, PipedOutputHasOneLinePerStepAndTheTerminalIsRedrawnInPlace)
{
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::ostringstream out;
        // The printer writes to a string stream and is told whether it is a terminal, and how
        // wide, rather than finding out for itself.
        ProgressPrinter printer(out, terminal, 120);
        printer.SetStepCount(2);
        // Steps 1 and 3 print as [1/2] and [2/2]. The printer numbers steps in the order they
        // start, out of the count set above, not by Step().
        for (int step : {1, 3}) {
            QuietJob job(step);
            printer.StepStarting(job);
            printer.SetStatusText("Step " + std::to_string(step));
            for (int percent = 0; percent <= 100; percent += 10)
                job.Progress(percent);
        }
        RunSummary summary;
        summary.discFolder = "/w/DVD_DISC1";
        printer.RunEnded(summary);
        ASSERT_TRUE(printer.Ended());
        const std::string text = out.str();
        if (!terminal) {
            // Piped output has no percentages or redraws, only one line per step with its status
            // text.
            EXPECT_EQ(text, "[1/2] Step 1\n[2/2] Step 3\n");
        } else {
            EXPECT_NE(text.find('\r'), std::string::npos);
            // each step ends its line once, drawn full
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
            // \x1b[K clears what is left of an older, longer drawing before the line ends.
            EXPECT_NE(text.find("[1/2] [########################] 100%  Step 1\x1b[K\n"), std::string::npos);
            EXPECT_EQ(text.back(), '\n');
        }
    }
}

TEST(CliPrompts, QuestionsGoOnOnlyWithKeepGoing)
{
    for (const bool keepGoing : {false, true}) {
        std::ostringstream err;
        int breaks = 0;
        // The callback is the line break, counted here. Each text shown calls it once, so two
        // questions, one dialog and one error give 4.
        CliPrompts prompts(err, "tessaline-cli", keepGoing, [&breaks] { ++breaks; });
        const MsgResult failedTitle =
            prompts.Message("Conversion error:(a.mp4), still continue?", "Error", MsgKind::Error, MsgButtons::OkCancel);
        const MsgResult badFolder = prompts.Message("The converting DVD file is abnormal, still continue?", "Hint",
                                                    MsgKind::Information, MsgButtons::OkCancel);
        // Both failure questions are answered Ok only with keepGoing, and WentOnDespiteFault
        // reports whether that happened.
        EXPECT_EQ(failedTitle, keepGoing ? MsgResult::Ok : MsgResult::Cancel);
        EXPECT_EQ(badFolder, keepGoing ? MsgResult::Ok : MsgResult::Cancel);
        EXPECT_EQ(prompts.WentOnDespiteFault(), keepGoing);
        // a stop question of the front end's own is never answered yes
        EXPECT_EQ(prompts.ButtonCaptionDialog("Stop?", "Question", MsgKind::Confirmation, {"Yes", "Cancel"},
                                              MsgButtons::OkCancel),
                  MsgResult::Cancel);
        // Unlike the progress line, ShowError turns "\r\n" into a single blank: "Cannot write the
        // file".
        prompts.ShowError("Cannot write\r\nthe file");
        EXPECT_EQ(breaks, 4);
        EXPECT_EQ(prompts.TextsShown(), 4);
        const std::string text = err.str();
        EXPECT_NE(text.find("tessaline-cli: error: Cannot write the file\n"), std::string::npos) << text;
        // With keepGoing, the answer "-> yes" is written after the question. Without it, the text
        // points to --keep-going.
        EXPECT_NE(text.find(keepGoing ? "-> yes" : "use --keep-going"), std::string::npos) << text;
    }
}

// --check takes exactly one disc path or image and refuses video files next to it. burnAnyway is
// false unless the switch is given.
TEST(CliOptions, CheckWalksOneDiscAndBurnAnywayIsASwitch)
{
    const ParseResult check = ParseCommandLine({"--check", "/discs/DVD_DISC1"});
    ASSERT_TRUE(check.Ok()) << check.error;
    EXPECT_EQ(check.options.check, "/discs/DVD_DISC1");
    EXPECT_TRUE(ParseCommandLine({"--check=disc.iso"}).Ok());
    EXPECT_FALSE(ParseCommandLine({"--check"}).Ok());
    EXPECT_FALSE(ParseCommandLine({"--check", "disc.iso", "a.mp4"}).Ok());
    const ParseResult burn = ParseCommandLine({"--burn-anyway", "a.mp4"});
    ASSERT_TRUE(burn.Ok()) << burn.error;
    EXPECT_TRUE(burn.options.burnAnyway);
    EXPECT_FALSE(ParseCommandLine({"a.mp4"}).options.burnAnyway);
}

// --name names the file that follows it (any text, Unicode and blanks
// included); the menu's disc title and the preview take their values.
TEST(CliOptions, NameGoesBeforeTheFileItNames)
{
    // "--name=..." before "--" still names the next file, "--c.mp4". After "--", every argument is
    // a file, even "--name", "" and "--menu-title". So b.mp4 has no name, and only the first
    // option pair names something.
    const ParseResult named =
        ParseCommandLine({"--name", "Summer holiday", "a.mp4", "b.mp4",
                          "--name=\xd0\x91\xd0\xb0\xd0\xb1\xd1\x83\xd1\x88\xd0\xba\xd0\xb0", "--", "--c.mp4", "--name",
                          "", "d.mp4", "--menu-title", "Family 2026", "--preview-menu", "page.png"});
    ASSERT_TRUE(named.Ok()) << named.error;
    EXPECT_EQ(named.options.files,
              (std::vector<std::string>{"a.mp4", "b.mp4", "--c.mp4", "--name", "", "d.mp4", "--menu-title",
                                        "Family 2026", "--preview-menu", "page.png"}));
    ASSERT_GE(named.options.titleNames.size(), 3u);
    EXPECT_EQ(named.options.titleNames[0], "Summer holiday");
    EXPECT_EQ(named.options.titleNames[1], std::nullopt);
    EXPECT_EQ(named.options.titleNames[2], "\xd0\x91\xd0\xb0\xd0\xb1\xd1\x83\xd1\x88\xd0\xba\xd0\xb0");
    // titleNames has one entry per file, unset where no --name came just before it.
    EXPECT_EQ(named.options.titleNames.size(), named.options.files.size());

    const ParseResult titled =
        ParseCommandLine({"--name", "", "a.mp4", "--menu-title", "Family 2026", "--preview-menu", "page.png", "b.mp4"});
    ASSERT_TRUE(titled.Ok()) << titled.error;
    EXPECT_EQ(titled.options.titleNames, (std::vector<std::optional<std::string>>{"", std::nullopt}));
    EXPECT_EQ(titled.options.menuTitle, "Family 2026");
    EXPECT_EQ(titled.options.previewMenu, "page.png");

    struct Bad {
        std::vector<std::string> args;
        const char* error;
    };
    // --name as the last argument names no file, and two --name options before one file are
    // refused. --name needs a value, --preview-menu cannot go with --no-menus, and an empty
    // preview path is refused with a message about PNG.
    for (const Bad& bad :
         {Bad{{"a.mp4", "--name", "Last"}, "names no file"}, Bad{{"--name", "One", "--name", "Two", "a.mp4"}, "twice"},
          Bad{{"--name"}, "needs a value"}, Bad{{"--preview-menu", "p.png", "--no-menus", "a.mp4"}, "--no-menus"},
          Bad{{"--preview-menu", "", "a.mp4"}, "PNG"}}) {
        const ParseResult r = ParseCommandLine(bad.args);
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.error.find(bad.error), std::string::npos) << r.error;
    }
}

// The disc check's question is answered by --burn-anyway alone, whatever
// --keep-going says.
TEST(CliPrompts, DiscCheckQuestionGoesOnOnlyWithBurnAnyway)
{
    const std::string question = "The disc check found a problem: title 1 lasts 0:00:02.000. Still burn?";
    for (const bool keepGoing : {false, true})
        for (const bool burnAnyway : {false, true}) {
            std::ostringstream err;
            // No break callback is given. The fifth argument is burnAnyway, which alone decides
            // this answer.
            CliPrompts prompts(err, "tessaline-cli", keepGoing, {}, burnAnyway);
            EXPECT_EQ(prompts.Message(question, "Hint", MsgKind::Confirmation, MsgButtons::OkCancel),
                      burnAnyway ? MsgResult::Ok : MsgResult::Cancel);
            // The question text is written in full whatever the answer. The answer line mentions
            // --burn-anyway either way.
            EXPECT_NE(err.str().find("title 1 lasts 0:00:02.000"), std::string::npos) << err.str();
            EXPECT_NE(err.str().find(burnAnyway ? "--burn-anyway)" : "use --burn-anyway"), std::string::npos);
        }
}

// MakeWorkFolder returns an empty string on success and an error text otherwise.
TEST(CliWorkFolder, MadeWithItsParentsOrNotAtAll)
{
    const test::TempFolder temp("tl-cli-work");
    // made with every missing parent; a trailing separator is fine; made twice is fine
    const std::string deep = (temp.Path() / "a" / "b" / "c").string() + "/";
    EXPECT_EQ(MakeWorkFolder(deep), "");
    EXPECT_TRUE(fs::is_directory(temp.Path() / "a" / "b" / "c"));
    EXPECT_EQ(MakeWorkFolder(deep), "");

    // below a file: nothing can be made and nothing is
    const std::string file = temp.Write("file.txt", "x");
    // No folder can be made inside a regular file or in place of one, and the file stays a regular
    // file.
    EXPECT_NE(MakeWorkFolder(file + "/sub/dir"), "");
    EXPECT_NE(MakeWorkFolder(file), "");
    EXPECT_TRUE(fs::is_regular_file(file));

    // the first level can be made, the second cannot (its name is too long):
    // the first goes again
    const std::string tooLong = (temp.Path() / "made" / std::string(300, 'n')).string();
    // The 300-character name fails. "made", the level created first, must be removed again.
    EXPECT_NE(MakeWorkFolder(tooLong), "");
    EXPECT_FALSE(fs::exists(temp.Path() / "made"));

    // a folder without write permission (root may write anywhere)
    if (::geteuid() != 0) {
        const fs::path locked = temp.Path() / "locked";
        fs::create_directory(locked);
        // The owner can only read and enter this folder, so no entry can be created in it.
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(MakeWorkFolder((locked / "x" / "y").string()), "");
        // The owner's write permission comes back before the last check, so the folder is not left
        // locked whatever that check finds.
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_FALSE(fs::exists(locked / "x"));
    }
}

} // namespace
