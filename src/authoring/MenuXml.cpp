/*
 * Writes the subpicture XML for every menu page and runs the menu-XML step on a worker thread.
 * Each page's file names the red and blue masks as its highlight and select pictures. It then
 * lists up to two title buttons from their worked-out areas, followed by the first, pre and next
 * buttons at the template's button size. The title-count overloads fill a MenuRunInputs with only
 * those values and use a default CaptionLayout. TBulidXMLThread::Body reads the template, writes
 * the page files and then the DVD XML, reporting progress in steps of ten.
 */
#include "authoring/MenuXml.h"

#include <utility>

#include "platform/Error.h"
#include "authoring/DvdXmlWriter.h"
#include "lang/Catalogue.h"
#include "platform/UiThread.h"

namespace tl {

namespace {

// A button's rectangle from its corner and size, summed in 64 bits: no
// layout value, however large, wraps around into another number.
std::string ButtonLine(const char* name, long long x, long long y, long long width, long long height)
{
    // Example: x=10, y=20, width=100, height=30 gives x0=10 y0=20 x1=110 y1=50.
    return "<button x0=\"" + std::to_string(x) + "\" y0=\"" + std::to_string(y) + "\" x1=\"" +
           std::to_string(x + width) + "\" y1=\"" + std::to_string(y + height) + "\"  name=\"" + name + "\" />";
}

} // namespace

std::vector<std::string> SubpictureXmlLines(const std::string& tempDir, const TemplateLayout& layout, int titleCount,
                                            int page)
{
    MenuRunInputs run;
    run.titleCount = titleCount;
    return SubpictureXmlLines(tempDir, layout, TitleButtonAreas(run, layout, CaptionLayout{}, page), page);
}

std::vector<std::string> SubpictureXmlLines(const std::string& tempDir, const TemplateLayout& layout,
                                            const std::vector<TextArea>& titleButtons, int page)
{
    std::vector<std::string> lines = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<subpictures>",
        "<stream>",
        "<spu transparent=\"000000\" highlight=\"" + XmlEscape(MenuPageFile(tempDir, page, "_mask_red.png")) +
            "\" force=\"yes\" start=\"00:00:00.00\" select=\"" +
            XmlEscape(MenuPageFile(tempDir, page, "_mask_blue.png")) + "\">",
    };
    const char* const names[] = {"Button1", "Button2"};
    // At most two title buttons are written per page, in slot order; extra areas are ignored.
    for (std::size_t slot = 0; slot < titleButtons.size() && slot < 2; ++slot) {
        const TextArea& a = titleButtons[slot];
        lines.push_back(ButtonLine(names[slot], a.x, a.y, a.width, a.height));
    }
    const int w = layout.buttonWidth;
    const int h = layout.buttonHeight;
    lines.push_back(ButtonLine("first", layout.first.x, layout.first.y, w, h));
    lines.push_back(ButtonLine("pre", layout.pre.x, layout.pre.y, w, h));
    lines.push_back(ButtonLine("next", layout.next.x, layout.next.y, w, h));
    lines.insert(lines.end(), {"</spu>", "</stream>", "</subpictures>"});
    return lines;
}

void WriteSubpictureFiles(const std::string& tempDir, const TemplateLayout& layout, int titleCount)
{
    MenuRunInputs run;
    run.tempDir = tempDir;
    run.titleCount = titleCount;
    WriteSubpictureFiles(run, layout, CaptionLayout{});
}

void WriteSubpictureFiles(const MenuRunInputs& run, const TemplateLayout& layout, const CaptionLayout& captions)
{
    // Files are named by page index ("0.xml", "1.xml", ...) and appended straight onto tempDir, so
    // tempDir must end with a separator.
    const int pages = MenuPageCount(run.titleCount);
    for (int p = 0; p < pages; ++p)
        SaveToolTextFile(run.tempDir + std::to_string(p) + ".xml",
                         SubpictureXmlLines(run.tempDir, layout, TitleButtonAreas(run, layout, captions, p), p));
}

// ---- the worker ---------------------------------------------------------------------

TBulidXMLThread::TBulidXMLThread(UiThread& ui, WorkerObserver& observer, MenuRunInputs run, JobSleep sleep)
    : run_(std::move(run)), thread_(ui, observer, std::move(sleep))
{}

void TBulidXMLThread::Start()
{
    // The run has shown this text and let it paint before the step starts.
    thread_.Observer().OnInfo(Text("STR_PROCESSOTHER_BurnDVDStep3"));
    thread_.Start([this] { Body(); });
}

void TBulidXMLThread::Body()
{
    try {
        thread_.Progress(0);
        // With no titles the step fails before any file is written.
        if (run_.titleCount < 1)
            throw Error("There are no titles to write menus for");
        const TemplateLayout layout = ReadTemplateLayout(run_.templateDir);
        WriteSubpictureFiles(run_, layout, ReadCaptionLayout(run_.templateDir, layout));
        for (int percent = 10; percent <= 50; percent += 10) {
            if (percent > 10)
                thread_.Pause(kPause);
            // A cancel seen here ends the body without calling Finish.
            if (thread_.Cancelled())
                return;
            thread_.Progress(percent);
        }
        WriteMenuDvdXml(run_.tempDir, run_.resourcesDir, run_.titleCount, static_cast<unsigned>(run_.videoFormat));
        for (int percent = 60; percent <= 100; percent += 10) {
            if (percent > 60)
                thread_.Pause(kPause);
            thread_.Progress(percent);
        }
        thread_.Finish(true, std::string());
    } catch (const std::exception& e) {
        thread_.Finish(false, std::string(e.what()));
    }
}

} // namespace tl
