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

std::vector<std::string> MenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                                         unsigned videoFormat)
{
    const int pages = MenuPageCount(titleCount);
    std::vector<std::string> lines;
    AppendHead(lines, resourcesDir, videoFormat, WritesJumpPad(titleCount, true));
    lines.insert(lines.end(),
                 {"<pre>jump titleset 1 menu;</pre>", "</pgc>", "</menus>", "</vmgm>", "<titleset>", "<menus>"});
    for (int p = 0; p < pages; ++p) {
        lines.push_back("<pgc>");
        // Two slots per page; the last page may hold only the first.
        for (int slot = 0; slot < TitlesOnPage(p, titleCount); ++slot) {
            const int k = 2 * p + slot;
            lines.push_back("<button name=\"Button" + std::to_string(slot + 1) + "\">jump title " +
                            std::to_string(k + 1) + ";</button>");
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
    lines.push_back("<titles>");
    for (int k = 0; k < titleCount; ++k) {
        lines.push_back("<pgc>");
        lines.push_back(TitleVobLine(tempDir, k));
        lines.push_back("<post>call vmgm menu 1;</post>");
        lines.push_back("</pgc>");
    }
    lines.insert(lines.end(), {"</titles>", "</titleset>", "</dvdauthor>"});
    return lines;
}

std::vector<std::string> NoMenuDvdXmlLines(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                                           unsigned videoFormat)
{
    std::vector<std::string> lines;
    AppendHead(lines, resourcesDir, videoFormat, WritesJumpPad(titleCount, false));
    lines.insert(lines.end(), {"<pre>jump title 1;</pre>", "</pgc>", "</menus>", "</vmgm>", "<titleset>", "<titles>"});
    for (int k = 0; k < titleCount; ++k) {
        lines.push_back("<pgc>");
        lines.push_back(TitleVobLine(tempDir, k));
        // Titles play one after another; the last one loops back to the first.
        lines.push_back("<post>jump title " + std::to_string(k < titleCount - 1 ? k + 2 : 1) + ";</post>");
        lines.push_back("</pgc>");
    }
    lines.insert(lines.end(), {"</titles>", "</titleset>", "</dvdauthor>"});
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
    SaveToolTextFile(tempDir + "dvd.xml", MenuDvdXmlLines(tempDir, resourcesDir, titleCount, videoFormat));
}

void WriteNoMenuDvdXml(const std::string& tempDir, const std::string& resourcesDir, int titleCount,
                       unsigned videoFormat)
{
    SaveToolTextFile(tempDir + "dvd.xml", NoMenuDvdXmlLines(tempDir, resourcesDir, titleCount, videoFormat));
}

} // namespace tl
