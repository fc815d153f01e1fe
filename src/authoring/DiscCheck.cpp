/*
 * Checks a disc folder or an image by walking it with a separate reader program, then asks whether
 * to burn all the same when something is wrong. ExpectationFor rebuilds the plan from the run's
 * work folder (track lists, title sets and the menu buttons of the structure file). CompareWalk
 * holds a walk against that plan, while DiscRuleFindings applies only the rules that need no plan.
 * DiscCheckRun walks on a worker thread and posts the result to the user-interface thread, where a
 * judge turns findings into a question and calls done. The alive_ token lets Stop discard a result
 * that was already posted.
 */
#include "authoring/DiscCheck.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "app/Format.h"
#include "authoring/DvdBuild.h"
#include "authoring/DvdXmlWriter.h"
#include "lang/Catalogue.h"
#include "platform/Paths.h"
#include "platform/UiThread.h"
#include "platform/UserPrompts.h"
#include "project/RunContext.h"

namespace tl {

namespace {

// Turns an int into std::int64_t, the type these Format calls are given for numbers.
std::int64_t N(std::int64_t n)
{
    return n;
}

std::string MenuPage(int number)
{
    return Format(Text("TLAPP_WalkMenuPage"), {N(number)});
}

std::string TargetName(const ExpectedButton& button)
{
    return button.toTitle ? Format(Text("TLAPP_WalkTitle"), {N(button.number)}) : MenuPage(button.number);
}

// A title button matches only a Title target of the same number; a menu button must land on that
// page number within titleSet, so the same page number in another title set does not match.
bool Leads(const WalkTarget& target, const ExpectedButton& button, int titleSet)
{
    if (button.toTitle)
        return target.kind == WalkTarget::Kind::Title && target.number == button.number;
    return target.kind == WalkTarget::Kind::Page && target.page == MenuPageRef{titleSet, button.number};
}

// A walked target in the words of the run: menu pages of our title set by
// their page number.
std::string Said(const WalkTarget& target, int titleSet)
{
    // Pages of other title sets and every other kind of target use DescribeTarget's wording.
    if (target.kind == WalkTarget::Kind::Page && target.page.titleSet == titleSet)
        return MenuPage(target.page.pgc);
    return DescribeTarget(target);
}

std::string VideoName(unsigned tvSystem)
{
    return tvSystem == 0 ? "PAL" : "NTSC";
}
std::string AspectName(unsigned aspect)
{
    return aspect == 0 ? "4:3" : "16:9";
}

std::vector<std::string> TvSystemFindings(const DiscWalk& walk)
{
    // Held against the main titles: those of the first title set, else the
    // video manager's menu.
    struct Domain {
        const char* key; // "... is %s" or "... are %s", of title set `set`
        int set;
        const WalkVideo* video;
        std::string Is(unsigned tvSystem) const
        {
            return set == 0 ? Format(Text(key), {VideoName(tvSystem)})
                            : Format(Text(key), {N(set), VideoName(tvSystem)});
        }
    };
    // The first domain pushed is the reference: the first title set that has titles, else the
    // manager menu, else the first menus found.
    std::vector<Domain> domains;
    for (const WalkedTitleSet& set : walk.titleSets)
        if (set.titles.present)
            domains.push_back({"TLAPP_WalkTvTitles", set.number, &set.titles});
    if (walk.managerMenu.present)
        domains.push_back({"TLAPP_WalkTvManager", 0, &walk.managerMenu});
    for (const WalkedTitleSet& set : walk.titleSets)
        if (set.menus.present)
            domains.push_back({"TLAPP_WalkTvMenus", set.number, &set.menus});
    std::vector<std::string> findings;
    if (domains.empty())
        return findings;
    const Domain& main = domains.front();
    // Each later domain is held against the main one only, so two menus that differ from it are
    // each reported, never against each other.
    for (std::size_t i = 1; i < domains.size(); ++i)
        if (domains[i].video->tvSystem != main.video->tvSystem)
            findings.push_back(Format(Text("TLAPP_WalkTvMismatch"),
                                      {domains[i].Is(domains[i].video->tvSystem), main.Is(main.video->tvSystem)}));
    return findings;
}

std::vector<std::string> ButtonFindings(const DiscWalk& walk)
{
    std::vector<std::string> findings;
    for (const WalkedPage& page : walk.pages)
        for (const WalkedButton& button : page.buttons)
            if (button.leadsTo.kind == WalkTarget::Kind::Failed)
                findings.push_back(Format(Text("TLAPP_WalkButtonNowhere"),
                                          {N(button.number), DescribePage(page.page), button.leadsTo.text}));
    return findings;
}

std::vector<std::string> ReachFindings(const DiscWalk& walk)
{
    std::vector<std::string> findings;
    if (!walk.problems.empty())
        return findings; // the walk did not see everything
    for (const WalkedTitle& title : walk.titles)
        if (!title.played)
            findings.push_back(Format(Text("TLAPP_WalkTitleUnreachable"), {N(title.number)}));
    return findings;
}

// The question when a check found something: the first few findings say
// what is wrong. True: burn all the same.
bool AskAboutFindings(const std::vector<std::string>& findings, UserPrompts& prompts)
{
    // Seven findings give the first four joined by "; " and then a note counting 3 more.
    constexpr std::size_t kShown = 4;
    std::string text;
    for (std::size_t i = 0; i < findings.size() && i < kShown; ++i)
        text += (i == 0 ? "" : "; ") + findings[i];
    if (findings.size() > kShown)
        text += "; " + Format(Text("TLAPP_WalkMoreFindings"), {static_cast<std::int64_t>(findings.size() - kShown)});
    // Only Ok means burn; any other answer gives false.
    return prompts.Message(Format(Text("TLAPP_DiscCheckProblem"), {text}), Text("IDS_main_MSG_Hint"),
                           MsgKind::Confirmation, MsgButtons::OkCancel) == MsgResult::Ok;
}

// Walks the folder holding VIDEO_TS; nothing when keepWaiting said to stop.
std::optional<DiscWalk> WalkFolder(const std::string& discFolder, const std::string& discReader,
                                   const std::function<bool()>& keepWaiting)
{
    bool stopped = false;
    WalkerProcess reader;
    reader.program = discReader;
    if (keepWaiting)
        reader.keepWaiting = [&] { return !(stopped = !keepWaiting()); };
    DiscWalk walk = WalkDisc(discFolder, {}, reader);
    // A stopped walk gives nothing, not its partial result.
    if (stopped)
        return std::nullopt;
    return walk;
}

} // namespace

std::vector<std::string> AudioFindings(const DiscWalk& walk)
{
    std::vector<std::string> findings;
    for (const WalkedTitle& title : walk.titles) {
        const auto set = std::find_if(walk.titleSets.begin(), walk.titleSets.end(),
                                      [&](const WalkedTitleSet& s) { return s.number == title.titleSet; });
        // A title whose title set the walk did not find is skipped.
        if (set == walk.titleSets.end())
            continue;
        const std::int64_t setNumber = set->number;
        const std::int64_t titleNumber = title.number;
        for (std::size_t i = 0; i < set->audio.size(); ++i) {
            const WalkAudio& declared = set->audio[i];
            const auto stream = static_cast<std::int64_t>(i + 1);
            if (declared.coding == AudioCoding::Other) {
                // The text names only the set and the stream, so each title of that set yields the
                // same text; DiscRuleFindings keeps one copy, CompareWalk keeps them all.
                findings.push_back(Format(Text("TLAPP_WalkAudioUnknownCoding"), {setNumber, stream}));
                continue;
            }
            // audioMap[i] is the stream number the title plays for declared stream i; a negative
            // entry, or a map shorter than the declared list, means none.
            const int number = i < title.audioMap.size() ? title.audioMap[i] : -1;
            if (number < 0)
                continue; // the title has no such stream, and says so
            const auto found = std::find_if(title.audioFound.begin(), title.audioFound.end(), [&](const WalkAudio& a) {
                return a.number == number && a.coding == declared.coding;
            });
            if (found == title.audioFound.end()) {
                // A stream of that number in another coding, unless it is
                // the one another declared stream plays.
                const auto claimed = [&](const WalkAudio& a) {
                    for (std::size_t j = 0; j < set->audio.size() && j < title.audioMap.size(); ++j)
                        if (set->audio[j].coding == a.coding && title.audioMap[j] == a.number)
                            return true;
                    return false;
                };
                const auto other = std::find_if(title.audioFound.begin(), title.audioFound.end(),
                                                [&](const WalkAudio& a) { return a.number == number && !claimed(a); });
                if (other != title.audioFound.end())
                    findings.push_back(
                        Format(Text("TLAPP_WalkAudioOtherCoding"), {titleNumber, DescribeCoding(other->coding), stream,
                                                                    setNumber, DescribeCoding(declared.coding)}));
                else if (title.audioReadWhole)
                    findings.push_back(Format(Text("TLAPP_WalkAudioMissing"),
                                              {titleNumber, stream, setNumber, DescribeCoding(declared.coding)}));
                continue;
            }
            // MPEG audio with more than two channels keeps them in an
            // extension the frame header does not count.
            const bool countable = declared.coding != AudioCoding::Mpeg || declared.channels <= 2;
            // Channels are compared only when both counts are above zero.
            if (countable && found->channels > 0 && declared.channels > 0 && found->channels != declared.channels)
                findings.push_back(Format(Text("TLAPP_WalkAudioChannels"),
                                          {titleNumber, N(found->channels), stream, setNumber, N(declared.channels)}));
        }
    }
    return findings;
}

std::vector<std::string> DiscRuleFindings(const DiscWalk& walk)
{
    std::vector<std::string> findings;
    if (!walk.opened)
        return findings;
    // The rules run in this order, and a text met again is dropped, keeping the first copy where
    // it was.
    for (auto rule : {TvSystemFindings, AudioFindings, ButtonFindings, ReachFindings})
        for (std::string& finding : rule(walk))
            if (std::find(findings.begin(), findings.end(), finding) == findings.end())
                findings.push_back(std::move(finding));
    return findings;
}

// The transcoder retimes every source to 25 or 29.97 frames a second, so a
// title may gain or lose up to a frame against its source, and the source's
// play time is the longer of its streams: audio that runs on for a few
// hundred milliseconds after the last picture is common. The disc's length
// counts pictures only. One second covers both. NTSC lengths in the IFO are
// kept in 30-frame time codes, 0.1 % off the real rate, and long sources
// drift a little more in conversion: 0.5 % of the length on top. A title that
// lost a part of its source (a conversion that stopped early) misses far more.
std::int64_t DurationToleranceMs(std::int64_t sourceMs)
{
    // A two-hour source of 7,200,000 ms gets 1000 + 36,000 = 37,000 ms, so its title may differ by
    // up to 37 s either way.
    return 1000 + sourceMs / 200;
}

std::vector<std::vector<ExpectedButton>> ButtonsOfDvdXml(const std::vector<std::string>& lines)
{
    // Lines are searched one at a time, so a button, its jump and its closing tag must sit on one
    // line to be found.
    static const std::regex button(R"re(<button name="([^"]*)">\s*jump (title|menu|vmgm menu) (\d+);\s*</button>)re");
    static const std::regex managerJump(R"re(<pre>\s*jump title (\d+);\s*</pre>)re");
    // The video manager's menus that jump to a title: menu number -> title.
    std::vector<int> managerTitles;
    bool inManager = false;
    for (const std::string& line : lines) {
        if (line.find("<vmgm>") != std::string::npos)
            inManager = true;
        else if (line.find("</vmgm>") != std::string::npos)
            inManager = false;
        else if (inManager && line.find("<pgc") != std::string::npos)
            managerTitles.push_back(0);
        std::smatch match;
        if (inManager && !managerTitles.empty() && std::regex_search(line, match, managerJump))
            managerTitles.back() = std::atoi(match[1].str().c_str());
    }
    std::vector<std::vector<ExpectedButton>> pages;
    bool inTitleSet = false;
    bool inMenus = false;
    int titleSets = 0;
    for (const std::string& line : lines) {
        if (line.find("<titleset>") != std::string::npos)
            inTitleSet = ++titleSets == 1; // the pages; later title sets hold a root menu at most
        else if (line.find("</titleset>") != std::string::npos)
            inTitleSet = false;
        else if (line.find("<menus>") != std::string::npos)
            inMenus = true;
        else if (line.find("</menus>") != std::string::npos)
            inMenus = false;
        if (!inTitleSet || !inMenus)
            continue;
        if (line.find("<pgc") != std::string::npos) {
            // Each <pgc> in the menus of the first title set starts a page; a button seen before
            // any page is skipped by the !pages.empty() test.
            pages.emplace_back();
            continue;
        }
        std::smatch match;
        if (!pages.empty() && std::regex_search(line, match, button)) {
            int number = std::atoi(match[3].str().c_str());
            bool toTitle = match[2].str() == "title";
            // A button that jumps to a manager menu counts as a button to that menu's title: "jump
            // vmgm menu 2", with the second manager pgc jumping to title 3, becomes a title-3
            // button. A menu number out of range gives title 0.
            if (match[2].str() == "vmgm menu") {
                const auto menu = static_cast<std::size_t>(number);
                number = menu >= 1 && menu <= managerTitles.size() ? managerTitles[menu - 1] : 0;
                toTitle = true;
            }
            pages.back().push_back(ExpectedButton{match[1].str(), toTitle, number});
        }
    }
    return pages;
}

DiscExpectation ExpectationFor(const RunContext& run)
{
    DiscExpectation expected;
    expected.titleCount = run.TitleCount();
    for (const RunTitle& title : run.titles) {
        // Only the file name of each source is kept, for the length findings.
        expected.titleNames.push_back(std::filesystem::path(title.path).filename().string());
        expected.titleMs.push_back(title.durationMs);
    }
    expected.menus = !run.settings.noMenus;
    // The title sets the structure file put the titles in, by their track lists.
    const std::vector<TitleStreams> streams = ReadTrackLists(run.workDir, run.TitleCount());
    expected.titleSets = PlanTitleSets(streams).titleSet;
    if (expected.menus) {
        expected.pages =
            ButtonsOfDvdXml(MenuDvdXmlLines(run.workDir, run.resourcesDir, streams, run.settings.videoFormat));
        // The menu key during a title of the first title set calls its root
        // menu, the first page; during a title of a later one, the page that
        // shows the title.
        for (std::size_t k = 0; k < expected.titleSets.size(); ++k)
            expected.menuKeyPages.push_back(
                expected.titleSets[k] == expected.titleSet ? 1 : MenuPageOfTitle(static_cast<int>(k)));
    }
    expected.tvSystem = run.settings.videoFormat;
    expected.aspect = run.settings.videoAspect;
    return expected;
}

// NOLINTNEXTLINE(readability-function-size): longer than the limit before it came; to be split
std::vector<std::string> CompareWalk(const DiscWalk& walk, const DiscExpectation& expected)
{
    std::vector<std::string> findings;
    // The reader's problems come first and count as findings of their own.
    for (const std::string& problem : walk.problems)
        findings.push_back(problem);
    if (!walk.opened)
        return findings;

    const int titleCount = static_cast<int>(walk.titles.size());
    if (titleCount != expected.titleCount)
        findings.push_back(Format(Text("TLAPP_WalkTitleCountWrong"), {N(titleCount), N(expected.titleCount)}));

    // Lengths: title k is source k.
    for (int k = 0; k < std::min(titleCount, expected.titleCount); ++k) {
        const WalkedTitle& title = walk.titles[static_cast<std::size_t>(k)];
        // A title beyond the planned list is held to expected.titleSet.
        const int set = static_cast<std::size_t>(k) < expected.titleSets.size()
                            ? expected.titleSets[static_cast<std::size_t>(k)]
                            : expected.titleSet;
        if (title.titleSet != set)
            findings.push_back(Format(Text("TLAPP_WalkTitleWrongSet"), {N(k + 1), N(title.titleSet), N(set)}));
        const std::int64_t sourceMs =
            static_cast<std::size_t>(k) < expected.titleMs.size() ? expected.titleMs[static_cast<std::size_t>(k)] : 0;
        // A source of unknown length (0 or less) is not length-checked.
        if (sourceMs <= 0)
            continue;
        // A 60,000 ms source has a tolerance of 1,300 ms: a title of 61,400 ms is reported, one of
        // 61,200 ms is not.
        if (std::llabs(title.lengthMs - sourceMs) > DurationToleranceMs(sourceMs)) {
            if (static_cast<std::size_t>(k) < expected.titleNames.size())
                findings.push_back(Format(Text("TLAPP_WalkTitleLengthNamed"),
                                          {N(k + 1), expected.titleNames[static_cast<std::size_t>(k)],
                                           FormatLength(title.lengthMs), FormatLength(sourceMs)}));
            else
                findings.push_back(Format(Text("TLAPP_WalkTitleLength"),
                                          {N(k + 1), FormatLength(title.lengthMs), FormatLength(sourceMs)}));
        }
    }

    if (!expected.menus) {
        // The titles play one after another from first play, the last one
        // going back to the first.
        std::vector<int> order;
        for (int k = 1; k <= expected.titleCount; ++k)
            order.push_back(k);
        if (walk.playOrder != order) {
            std::string played;
            for (int t : walk.playOrder)
                played += (played.empty() ? "" : ", ") + std::to_string(t);
            findings.push_back(Format(Text("TLAPP_WalkPlayOrderWrong"),
                                      {played.empty() ? Text("TLAPP_WalkNone") : played, N(expected.titleCount)}));
        }
        for (const WalkedTitle& title : walk.titles) {
            if (!title.played)
                continue;
            // After title 3 of 3 comes title 1; a Loop target counts as well as a Title target
            // when its number matches.
            const int next = title.number < expected.titleCount ? title.number + 1 : 1;
            const WalkTarget& back = title.returnsTo;
            const bool ok =
                (back.kind == WalkTarget::Kind::Title || back.kind == WalkTarget::Kind::Loop) && back.number == next;
            if (!ok)
                findings.push_back(
                    Format(Text("TLAPP_WalkAfterTitle"), {N(title.number), DescribeTarget(back), N(next)}));
        }
    } else {
        const MenuPageRef first{expected.titleSet, 1};
        // With menus, first play must land on page 1 of the planned title set.
        if (!(walk.firstPlay.kind == WalkTarget::Kind::Page && walk.firstPlay.page == first))
            findings.push_back(Format(Text("TLAPP_WalkStartsWith"), {Said(walk.firstPlay, expected.titleSet)}));
        for (std::size_t p = 0; p < expected.pages.size(); ++p) {
            const int pageNumber = static_cast<int>(p) + 1;
            // Pages are found in the walk by their reference, so the order in which they were
            // walked does not matter.
            const WalkedPage* page = walk.FindPage(MenuPageRef{expected.titleSet, pageNumber});
            if (!page) {
                findings.push_back(Format(Text("TLAPP_WalkPageUnreachable"), {N(pageNumber)}));
                continue;
            }
            const auto& buttons = expected.pages[p];
            if (page->buttons.size() != buttons.size())
                findings.push_back(Format(Text("TLAPP_WalkPageButtonCount"),
                                          {N(pageNumber), static_cast<std::int64_t>(page->buttons.size()),
                                           static_cast<std::int64_t>(buttons.size())}));
            // A button-count mismatch is reported, and the buttons both sides have are still
            // compared one by one.
            for (std::size_t b = 0; b < std::min(buttons.size(), page->buttons.size()); ++b) {
                const WalkTarget& led = page->buttons[b].leadsTo;
                if (!Leads(led, buttons[b], expected.titleSet))
                    findings.push_back(
                        Format(Text("TLAPP_WalkButtonLeadsWrong"),
                               {N(pageNumber), buttons[b].name, Said(led, expected.titleSet), TargetName(buttons[b])}));
            }
        }
        for (const WalkedTitle& title : walk.titles) {
            // Titles beyond the planned count are skipped here; the count finding above already
            // names them.
            if (title.number > expected.titleCount)
                continue;
            if (!title.played) {
                findings.push_back(Format(Text("TLAPP_WalkTitleNoMenu"), {N(title.number)}));
                continue;
            }
            const WalkTarget& back = title.returnsTo;
            if (!(back.kind == WalkTarget::Kind::Page &&
                  back.page == MenuPageRef{expected.titleSet, expected.returnPage}))
                findings.push_back(Format(Text("TLAPP_WalkAfterTitlePage"),
                                          {N(title.number), Said(back, expected.titleSet), N(expected.returnPage)}));
            const auto k = static_cast<std::size_t>(title.number - 1);
            const int keyPage = k < expected.menuKeyPages.size() ? expected.menuKeyPages[k] : 0;
            const WalkTarget& key = title.menuKeyLeadsTo;
            // A keyPage of 0, which includes a title with no entry, is not checked.
            if (keyPage > 0 &&
                !(key.kind == WalkTarget::Kind::Page && key.page == MenuPageRef{expected.titleSet, keyPage}))
                findings.push_back(key.kind == WalkTarget::Kind::None
                                       ? Format(Text("TLAPP_WalkMenuKeyNothing"), {N(title.number), N(keyPage)})
                                       : Format(Text("TLAPP_WalkMenuKeyWrong"),
                                                {N(title.number), Said(key, expected.titleSet), N(keyPage)}));
        }
    }

    // One TV system everywhere, and the chosen aspect for the titles.
    const std::string meant = Format(Text("TLAPP_WalkTvMeant"), {VideoName(expected.tvSystem)});
    const auto butMeant = [&meant](const std::string& is) { return Format(Text("TLAPP_WalkTvMismatch"), {is, meant}); };
    if (walk.managerMenu.present && walk.managerMenu.tvSystem != expected.tvSystem)
        findings.push_back(butMeant(Format(Text("TLAPP_WalkTvManager"), {VideoName(walk.managerMenu.tvSystem)})));
    // Every title set is held to the chosen TV system and aspect for its titles; its menus only
    // when present.
    for (const WalkedTitleSet& set : walk.titleSets) {
        const std::int64_t number = set.number;
        if (set.menus.present && set.menus.tvSystem != expected.tvSystem)
            findings.push_back(butMeant(Format(Text("TLAPP_WalkTvMenus"), {number, VideoName(set.menus.tvSystem)})));
        if (set.titles.tvSystem != expected.tvSystem)
            findings.push_back(butMeant(Format(Text("TLAPP_WalkTvTitles"), {number, VideoName(set.titles.tvSystem)})));
        if (set.titles.aspect != expected.aspect)
            findings.push_back(Format(Text("TLAPP_WalkAspectWrong"),
                                      {number, AspectName(set.titles.aspect), AspectName(expected.aspect)}));
    }
    // Audio findings come last.
    for (std::string& finding : AudioFindings(walk))
        findings.push_back(std::move(finding));
    return findings;
}

namespace {

// What a walk of a run's own disc means: true to go on.
bool JudgeAuthoredWalk(const DiscWalk& walk, const DiscExpectation& expected, const RunContext& run,
                       UserPrompts& prompts, const std::function<void(const std::string&)>& report)
{
    const std::vector<std::string> findings = CompareWalk(walk, expected);
    // A clean walk sends the title and page counts to report, when one was given, and goes on
    // without asking.
    if (findings.empty()) {
        if (report)
            report(Format(Text("TLAPP_DiscCheckClean"),
                          {std::int64_t{expected.titleCount}, static_cast<std::int64_t>(expected.pages.size())}));
        return true;
    }
    if (AskAboutFindings(findings, prompts))
        return true;
    // Declining removes the disc folder only when this run created it; a folder that was there
    // before stays.
    if (run.createdDiscFolder)
        RemoveDiscFolder(run.discFolder);
    return false;
}

// What a walk of a chosen folder means: true to go on.
bool JudgeChosenWalk(const DiscWalk& walk, UserPrompts& prompts, const std::function<void(const std::string&)>& report)
{
    // There is no plan here: the reader's problems plus the rules that hold for any disc.
    std::vector<std::string> findings = walk.problems;
    for (std::string& finding : DiscRuleFindings(walk))
        findings.push_back(std::move(finding));
    if (findings.empty()) {
        if (report)
            report(Format(Text("TLAPP_DiscCheckFolderClean"), {static_cast<std::int64_t>(walk.titles.size()),
                                                               static_cast<std::int64_t>(walk.pages.size())}));
        return true;
    }
    return AskAboutFindings(findings, prompts);
}

std::string WalkedFolder(const std::string& discFolder)
{
    // Empty text stands for the root folder, matching the "/VIDEO_TS" that CheckChosen tests for
    // it.
    return discFolder.empty() ? std::string("/") : discFolder;
}

} // namespace

// ---- without holding the caller's thread ------------------------------------------------

DiscCheckRun::DiscCheckRun(UiThread& ui) : ui_(ui) {}

DiscCheckRun::~DiscCheckRun()
{
    // Stop first, so a walk in progress is told to end before the join waits for it.
    Stop();
    Join();
}

void DiscCheckRun::Stop()
{
    // The worker's reader sees this mark and gives up; the fresh alive_ below drops the one that
    // posted results watch weakly, so they expire.
    if (stop_)
        stop_->store(true);
    running_ = false;
    alive_ = std::make_shared<bool>(true); // a walk already posted is no longer waited for
}

void DiscCheckRun::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void DiscCheckRun::Walk(const std::string& discFolder, const std::string& discReader,
                        std::function<void(const DiscWalk& walk)> judge)
{
    // Any earlier walk is stopped and joined first, so thread_ can be reassigned and only one walk
    // runs at a time.
    Stop();
    Join();
    running_ = true;
    stop_ = std::make_shared<std::atomic<bool>>(false);
    // The reader is started from the worker thread, which waits for it: the
    // reader ends with that thread's process whatever ends it.
    thread_ = std::thread([this, folder = discFolder, reader = discReader, stop = stop_,
                           alive = std::weak_ptr<bool>(alive_), judge = std::move(judge)]() mutable {
        // stop is the worker's own shared_ptr, so it stays valid after a later Walk replaces
        // stop_.
        std::optional<DiscWalk> walk = WalkFolder(folder, reader, [&stop] { return !stop->load(); });
        // A stopped walk (no value) and a result whose alive token has expired are both dropped
        // when the post runs.
        ui_.Post([this, alive, walk = std::move(walk), judge = std::move(judge)] {
            if (alive.expired() || !walk)
                return;
            // The worker posts and then returns, so this join waits only for that return; it frees
            // thread_ before judge may start another walk.
            Join();
            running_ = false;
            judge(*walk);
        });
    });
}

void DiscCheckRun::CheckAuthored(const RunContext& run, UserPrompts& prompts,
                                 std::function<void(const std::string&)> report, std::function<void(bool goOn)> done)
{
    // No folder, or no VIDEO_TS in it, means nothing to check. done(true) is still posted rather
    // than called, so it arrives on the user-interface thread after this returns, unless Stop
    // comes first.
    if (run.discFolder.empty() || !CheckVideoTs(run.discFolder + "/VIDEO_TS")) {
        ui_.Post([alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
            if (!alive.expired())
                done(true);
        });
        return;
    }
    Walk(run.discFolder, run.tools.discReader,
         [&run, &prompts, expected = ExpectationFor(run), report = std::move(report), done = std::move(done)](
             const DiscWalk& walk) { done(JudgeAuthoredWalk(walk, expected, run, prompts, report)); });
}

void DiscCheckRun::CheckChosen(const std::string& discFolder, const std::string& discReader, UserPrompts& prompts,
                               std::function<void(const std::string&)> report, std::function<void(bool goOn)> done)
{
    if (!CheckVideoTs(discFolder + "/VIDEO_TS")) {
        ui_.Post([alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
            if (!alive.expired())
                done(true);
        });
        return;
    }
    // A chosen folder goes through the same path as an image and is judged by the general rules
    // only.
    CheckImage(WalkedFolder(discFolder), discReader, prompts, std::move(report), std::move(done));
}

void DiscCheckRun::CheckImage(const std::string& image, const std::string& discReader, UserPrompts& prompts,
                              std::function<void(const std::string&)> report, std::function<void(bool goOn)> done)
{
    // prompts is captured by reference and must outlive the walk.
    Walk(image, discReader, [&prompts, report = std::move(report), done = std::move(done)](const DiscWalk& walk) {
        done(JudgeChosenWalk(walk, prompts, report));
    });
}

} // namespace tl
