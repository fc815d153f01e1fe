#pragma once
// dvd.xml, the structure file the DVD author tool reads: a video manager whose
// menu plays empty.mpg (ntsc_empty.mpg for NTSC titles), one title set with one menu per menu page (two titles
// per page) and one title per converted file. Written with menus by the XML
// worker of step 3, without menus at once on the user-interface thread.
#include <string>
#include <vector>

#include "project/TitleStreams.h"

namespace tl {

// The video manager's menu video in the resources folder, in the titles' TV
// system (videoFormat 0 PAL, 1 NTSC): a player may refuse a disc whose video
// manager and title set differ.
const char* EmptyMenuFileName(unsigned videoFormat);

// Number of menu pages for n titles: two titles per page.
int MenuPageCount(int titleCount);
// The menu page (from 1) that shows title k (from 0).
int MenuPageOfTitle(int title);
// How many titles page p (from 0) shows: two, the last page perhaps one.
int TitlesOnPage(int page, int titleCount);
// A file of menu page p in the working folder: tempDir + "menu_" + p + suffix
// (".jpg", "_mask_blue.png", "_mask_red.png", ".mpg").
std::string MenuPageFile(const std::string& tempDir, int page, const std::string& suffix);

// The most titles a disc holds: the DVD's own limit of 99 titles. Both
// variants reach it (the menu one with its 50 pages).
inline constexpr int kMaxDiscTitles = 99;
int MaxTitleCount(bool withMenus);

// Whether the root element asks the author tool for jump pads. The tool
// builds them only for a small disc: with them it refuses more than 31 titles
// without menus and more than 27 with menus ("Too many titlesets/titles/
// menus/etc for jumppad to handle"). Neither variant needs them (the buttons
// jump to titles of their own title set, titles jump to titles, and a title
// calls the video manager's menu), so a larger disc is written without them.
inline constexpr int kJumpPadTitlesWithoutMenus = 31;
inline constexpr int kJumpPadTitlesWithMenus = 27;
bool WritesJumpPad(int titleCount, bool withMenus);

// Text for an attribute value: & < > " ' become entities. The author tool
// reads the file with an XML parser, so a path holding any of them would
// otherwise make the whole file unreadable.
std::string XmlEscape(const std::string& value);

// Which title set each title goes into. A title set declares one set of
// stream attributes for all its titles, so titles that carry different
// streams (other sound formats, channels, languages, subpictures) cannot
// share one. Titles keep their order on the disc: a run of alike titles
// shares a title set, and a title unlike the one before it starts the next.
// A title without a track list goes with the title before it.
struct TitleSetPlan {
    std::vector<int> titleSet;    // per title, from 1
    std::vector<int> localNumber; // per title, its number within its title set, from 1
    int titleSets = 0;
};
TitleSetPlan PlanTitleSets(const std::vector<TitleStreams>& titles);

// The lines of the two variants. tempDir and resourcesDir end with a separator.
// With several title sets a menu button or a title's end reaches a title of
// another title set through a menu of the video manager that jumps to it
// (a title set's menu or title cannot jump into another title set); the
// viewer sees the same pages, buttons and play order as with one. With menus,
// every title set after the first gets a root menu, so that the remote
// control's menu key during its titles leads to the page that shows the title.
std::vector<std::string> MenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                                         unsigned videoFormat = 0);
std::vector<std::string> NoMenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                                           unsigned videoFormat = 0);
// The same for titles with known streams (one entry per title): each title
// set declares the languages of its sound tracks and subpicture streams.
std::vector<std::string> MenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir,
                                         const std::vector<TitleStreams>& titles, unsigned videoFormat);
std::vector<std::string> NoMenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir,
                                           const std::vector<TitleStreams>& titles, unsigned videoFormat);

// Saves lines in one go for a tool: bytes as they are, no byte-order mark,
// every line (the last one too) ended by CR LF, replacing an existing file.
// Raises tl::Error naming the file when it cannot be written, and, writing
// nothing, when a line holds a line break: a value (a path, a name) with a
// line break in it would split a line and change what the tool reads.
void SaveToolTextFile(const std::string& path, const std::vector<std::string>& lines);

// Writes tempDir + "dvd.xml" with menus, for the titles' track lists in tempDir.
void WriteMenuDvdXml(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                     unsigned videoFormat = 0);

// Writes tempDir + "dvd.xml" without menus, for the titles' track lists in tempDir.
void WriteNoMenuDvdXml(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                       unsigned videoFormat = 0);

} // namespace tl
