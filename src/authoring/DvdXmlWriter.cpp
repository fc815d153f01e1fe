#include "authoring/DvdXmlWriter.h"

#include <algorithm>
#include <utility>

#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "platform/UiThread.h"

namespace tl {

namespace {

const char* const kChapters = "15:00,30:00,45:00,1:00:00,1:15:00,1:30:00,1:45:00,2:00:00";

std::string TitleVobLine(const std::string& tempDir, int k)
{
    return std::string("<vob chapters=\"") + kChapters + "\" file=\"" +
           XmlEscape(tempDir + std::to_string(k) + ".mpg") + "\"/>";
}

// A title set's declarations of its titles' streams: the languages of its
// sound tracks and subpicture streams (the author tool reads the rest from
// the video files), and for a subpicture stream drawn once more for a 4:3
// screen that letterboxes the 16:9 title, which stream shows in which display
// mode. None for titles that carry one sound track without a language, as
// every title did before tracks were kept.
void AppendStreamDeclarations(std::vector<std::string>& lines, const TitleStreams& streams)
{
    if (!streams.known || CarriesOneUnnamedTrack(streams))
        return;
    const auto lang = [](const std::string& tag) {
        const std::string code = DvdLanguageCode(tag);
        return code.empty() ? std::string() : " lang=\"" + code + "\"";
    };
    for (const AudioTrack& audio : streams.audio)
        lines.push_back("<audio" + lang(audio.language) + "/>");
    for (std::size_t i = 0; i < streams.subpictures.size(); ++i) {
        const SubpictureTrack& sub = streams.subpictures[i];
        if (sub.letterboxStream < 0) {
            lines.push_back("<subpicture" + lang(sub.language) + "/>");
            continue;
        }
        // Pan and scan shows the widescreen stream, as without a letterbox one.
        const std::string wide = std::to_string(i);
        lines.insert(lines.end(),
                     {"<subpicture" + lang(sub.language) + ">", "<stream id=\"" + wide + "\" mode=\"widescreen\"/>",
                      "<stream id=\"" + std::to_string(sub.letterboxStream) + "\" mode=\"letterbox\"/>",
                      "<stream id=\"" + wide + "\" mode=\"panscan\"/>", "</subpicture>"});
    }
}

// The streams a title set declares: those of its first title with a track list.
const TitleStreams* SetStreams(const std::vector<TitleStreams>& titles, const TitleSetPlan& plan, int set)
{
    for (std::size_t k = 0; k < titles.size(); ++k)
        if (plan.titleSet[k] == set && titles[k].known)
            return &titles[k];
    return nullptr;
}

// Menus of the video manager that jump to title k + 1 (numbered from 1 among
// all titles), for titles that must be reached from another title set: the
// menu number for each such title, 0 for the others. The video manager's
// menu 1 comes first.
std::vector<int> JumpMenus(const std::vector<bool>& needed)
{
    std::vector<int> menus(needed.size(), 0);
    int next = 2;
    for (std::size_t k = 0; k < needed.size(); ++k)
        if (needed[k])
            menus[k] = next++;
    return menus;
}

void AppendJumpMenus(std::vector<std::string>& lines, const std::vector<int>& menus)
{
    for (std::size_t k = 0; k < menus.size(); ++k)
        if (menus[k] != 0)
            lines.insert(lines.end(), {"<pgc>", "<pre>jump title " + std::to_string(k + 1) + ";</pre>", "</pgc>"});
}

void AppendTitleSetTitles(std::vector<std::string>& lines, const std::string& tempDir,
                          const std::vector<TitleStreams>& titles, const TitleSetPlan& plan, int set,
                          const std::vector<std::string>& posts)
{
    lines.push_back("<titles>");
    if (const TitleStreams* streams = SetStreams(titles, plan, set))
        AppendStreamDeclarations(lines, *streams);
    for (std::size_t k = 0; k < titles.size(); ++k) {
        if (plan.titleSet[k] != set)
            continue;
        lines.push_back("<pgc>");
        lines.push_back(TitleVobLine(tempDir, static_cast<int>(k)));
        lines.push_back(posts[k]);
        lines.push_back("</pgc>");
    }
    lines.push_back("</titles>");
}

// The register that carries the menu page a title set's root menu asks for
// to the first page, which goes on to it.
const char* const kPageRegister = "g0";

// The pages (from 1) that hold a title of a title set after the first: the
// remote control's menu key during such a title leads back to its page.
std::vector<int> PagesOfOuterTitles(const TitleSetPlan& plan)
{
    std::vector<int> pages;
    for (std::size_t k = 0; k < plan.titleSet.size(); ++k) {
        const int page = MenuPageOfTitle(static_cast<int>(k));
        if (plan.titleSet[k] != 1 && page > 1 && std::find(pages.begin(), pages.end(), page) == pages.end())
            pages.push_back(page);
    }
    return pages;
}

// The first page's pre-commands on a disc whose root menus of later title
// sets ask for a page: go on to it, once. Empty when no page is asked for.
std::string FirstPageDispatch(const std::vector<int>& pages)
{
    if (pages.empty())
        return {};
    std::string pre = std::string("<pre>g1 = ") + kPageRegister + "; " + kPageRegister + " = 0;";
    for (const int page : pages)
        pre += " if (g1 eq " + std::to_string(page) + ") jump menu " + std::to_string(page) + ";";
    return pre + "</pre>";
}

// The root menu of title set `set` (after the first), the menu the remote
// control's menu key calls during its titles. Menus of a title set cannot
// reach another title set's, so it names the page that holds the title
// playing and goes through the video manager's menu 1 to the first page,
// which goes on to it. The menu video (the video manager's) never plays.
void AppendRootMenu(std::vector<std::string>& lines, const std::string& resourcesDir, unsigned videoFormat,
                    const TitleSetPlan& plan, int set)
{
    int firstPage = 0;
    int lastPage = 0;
    for (std::size_t k = 0; k < plan.titleSet.size(); ++k)
        if (plan.titleSet[k] == set) {
            const int page = MenuPageOfTitle(static_cast<int>(k));
            firstPage = firstPage == 0 ? page : firstPage;
            lastPage = page;
        }
    std::string ask;
    if (firstPage != lastPage) // s4: the number of the title playing, among all titles
        ask = std::string(kPageRegister) + " = (s4 + 1) / 2; ";
    else if (firstPage > 1)
        ask = std::string(kPageRegister) + " = " + std::to_string(firstPage) + "; ";
    lines.insert(lines.end(), {"<menus>", "<pgc entry=\"root\">", "<pre>" + ask + "jump vmgm menu 1;</pre>",
                               "<vob file=\"" + XmlEscape(resourcesDir + EmptyMenuFileName(videoFormat)) + "\"/>",
                               "</pgc>", "</menus>"});
}

// Lines 1..6 of both variants: the video manager up to its menu video.
void AppendHead(std::vector<std::string>& lines, const std::string& resourcesDir, unsigned videoFormat, bool jumpPad)
{
    lines.insert(lines.end(), {"<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                               jumpPad ? "<dvdauthor jumppad=\"1\">" : "<dvdauthor>", "<vmgm>", "<menus>", "<pgc>"});
    lines.push_back("<vob file=\"" + XmlEscape(resourcesDir + EmptyMenuFileName(videoFormat)) + "\"/>");
}

} // namespace

const char* EmptyMenuFileName(unsigned videoFormat)
{
    return videoFormat == 1 ? "ntsc_empty.mpg" : "empty.mpg";
}

int MenuPageCount(int titleCount)
{
    return (titleCount - 1) / 2 + 1;
}

int MenuPageOfTitle(int title)
{
    return title / 2 + 1;
}

int TitlesOnPage(int page, int titleCount)
{
    return std::clamp(titleCount - 2 * page, 0, 2);
}

std::string MenuPageFile(const std::string& tempDir, int page, const std::string& suffix)
{
    return tempDir + "menu_" + std::to_string(page) + suffix;
}

int MaxTitleCount(bool /*withMenus*/)
{
    return kMaxDiscTitles;
}

bool WritesJumpPad(int titleCount, bool withMenus)
{
    return titleCount <= (withMenus ? kJumpPadTitlesWithMenus : kJumpPadTitlesWithoutMenus);
}

std::string XmlEscape(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

TitleSetPlan PlanTitleSets(const std::vector<TitleStreams>& titles)
{
    TitleSetPlan plan;
    const TitleStreams* first = nullptr; // the current title set's first title with a track list
    int local = 0;
    for (const TitleStreams& title : titles) {
        const bool joins = plan.titleSets > 0 && (!title.known || !first || SameStreamAttributes(*first, title));
        if (!joins) {
            ++plan.titleSets;
            local = 0;
            first = nullptr;
        }
        if (!first && title.known)
            first = &title;
        plan.titleSet.push_back(plan.titleSets);
        plan.localNumber.push_back(++local);
    }
    return plan;
}

std::vector<std::string> MenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                                         unsigned videoFormat)
{
    return MenuDvdXmlLines(tempDir, resourcesDir, std::vector<TitleStreams>(static_cast<std::size_t>(titleCount)),
                           videoFormat);
}

std::vector<std::string> NoMenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                                           unsigned videoFormat)
{
    return NoMenuDvdXmlLines(tempDir, resourcesDir, std::vector<TitleStreams>(static_cast<std::size_t>(titleCount)),
                             videoFormat);
}

std::vector<std::string> MenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir,
                                         const std::vector<TitleStreams>& titles, unsigned videoFormat)
{
    const int titleCount = static_cast<int>(titles.size());
    const int pages = MenuPageCount(titleCount);
    const TitleSetPlan plan = PlanTitleSets(titles);
    // The pages live in title set 1; a title of another set is reached
    // through a menu of the video manager.
    std::vector<bool> outside(titles.size());
    for (std::size_t k = 0; k < titles.size(); ++k)
        outside[k] = plan.titleSet[k] != 1;
    const std::vector<int> jumps = JumpMenus(outside);

    std::vector<std::string> lines;
    AppendHead(lines, resourcesDir, videoFormat, plan.titleSets <= 1 && WritesJumpPad(titleCount, true));
    lines.insert(lines.end(), {"<pre>jump titleset 1 menu;</pre>", "</pgc>"});
    AppendJumpMenus(lines, jumps);
    lines.insert(lines.end(), {"</menus>", "</vmgm>", "<titleset>", "<menus>"});
    const std::string dispatch = plan.titleSets > 1 ? FirstPageDispatch(PagesOfOuterTitles(plan)) : std::string();
    for (int p = 0; p < pages; ++p) {
        lines.push_back("<pgc>");
        if (p == 0 && !dispatch.empty())
            lines.push_back(dispatch);
        // Two slots per page; the last page may hold only the first.
        for (int slot = 0; slot < TitlesOnPage(p, titleCount); ++slot) {
            const int title = 2 * p + slot;
            const auto k = static_cast<std::size_t>(title);
            const std::string target = jumps[k] != 0 ? "vmgm menu " + std::to_string(jumps[k])
                                                     : "title " + std::to_string(plan.localNumber[k]);
            lines.push_back("<button name=\"Button" + std::to_string(slot + 1) + "\">jump " + target + ";</button>");
        }
        lines.push_back("<button name=\"first\">jump menu 1;</button>");
        lines.push_back("<button name=\"pre\">jump menu " + std::to_string(p == 0 ? 1 : p) + ";</button>");
        lines.push_back("<button name=\"next\">jump menu " + std::to_string(p < pages - 1 ? p + 2 : p + 1) +
                        ";</button>");
        lines.push_back("<vob pause=\"inf\" file=\"" + XmlEscape(tempDir + "menu_final_" + std::to_string(p) + ".mpg") +
                        "\"/>");
        lines.push_back("</pgc>");
    }
    lines.push_back("</menus>");
    // Every title ends by calling the video manager's menu, which goes on to menu page 1.
    const std::vector<std::string> posts(titles.size(), "<post>call vmgm menu 1;</post>");
    for (int set = 1; set <= std::max(plan.titleSets, 1); ++set) {
        if (set > 1) {
            lines.push_back("<titleset>");
            AppendRootMenu(lines, resourcesDir, videoFormat, plan, set);
        }
        AppendTitleSetTitles(lines, tempDir, titles, plan, set, posts);
        lines.push_back("</titleset>");
    }
    lines.push_back("</dvdauthor>");
    return lines;
}

std::vector<std::string> NoMenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir,
                                           const std::vector<TitleStreams>& titles, unsigned videoFormat)
{
    const int titleCount = static_cast<int>(titles.size());
    const TitleSetPlan plan = PlanTitleSets(titles);
    // Titles play one after another, the last one looping back to the first.
    // A title that follows one of another title set is reached through a menu
    // of the video manager; for title 1 that is the manager's menu 1 itself.
    std::vector<bool> reachedFromOutside(titles.size());
    for (std::size_t k = 1; k < titles.size(); ++k)
        reachedFromOutside[k] = plan.titleSet[k] != plan.titleSet[k - 1];
    const std::vector<int> jumps = JumpMenus(reachedFromOutside);
    std::vector<std::string> posts;
    for (int k = 0; k < titleCount; ++k) {
        const int next = k < titleCount - 1 ? k + 1 : 0;
        const auto kk = static_cast<std::size_t>(k);
        const auto nn = static_cast<std::size_t>(next);
        if (plan.titleSet[nn] == plan.titleSet[kk])
            posts.push_back("<post>jump title " + std::to_string(plan.localNumber[nn]) + ";</post>");
        else
            posts.push_back("<post>call vmgm menu " + std::to_string(next == 0 ? 1 : jumps[nn]) + ";</post>");
    }

    std::vector<std::string> lines;
    AppendHead(lines, resourcesDir, videoFormat, plan.titleSets <= 1 && WritesJumpPad(titleCount, false));
    lines.insert(lines.end(), {"<pre>jump title 1;</pre>", "</pgc>"});
    AppendJumpMenus(lines, jumps);
    lines.insert(lines.end(), {"</menus>", "</vmgm>"});
    for (int set = 1; set <= std::max(plan.titleSets, 1); ++set) {
        lines.push_back("<titleset>");
        AppendTitleSetTitles(lines, tempDir, titles, plan, set, posts);
        lines.push_back("</titleset>");
    }
    lines.push_back("</dvdauthor>");
    return lines;
}

void SaveToolTextFile(const std::string& path, const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const std::string& line : lines) {
        RequireSingleLine(line, path);
        bytes += line;
        bytes += "\r\n";
    }
    WriteWholeFile(path, bytes);
}

void WriteMenuDvdXml(const std::string& tempDir, const std::string& resourcesDir, int titleCount, unsigned videoFormat)
{
    SaveToolTextFile(tempDir + "dvd.xml",
                     MenuDvdXmlLines(tempDir, resourcesDir, ReadTrackLists(tempDir, titleCount), videoFormat));
}

void WriteNoMenuDvdXml(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                       unsigned videoFormat)
{
    SaveToolTextFile(tempDir + "dvd.xml",
                     NoMenuDvdXmlLines(tempDir, resourcesDir, ReadTrackLists(tempDir, titleCount), videoFormat));
}

} // namespace tl
