#pragma once
// Step 3 with menus: one subpicture file per menu page (T + p + ".xml", the
// input of the subpicture multiplexer: the page's button rectangles and its
// two masks), then dvd.xml with menus.
#include <chrono>
#include <string>
#include <vector>

#include "authoring/BackgroundJob.h"
#include "authoring/MenuTemplate.h"

namespace tl {

class UiThread;

// The lines of page `page`'s subpicture file: Button1 (title 2p), Button2
// (title 2p + 1, when there is one), first, pre and next. A title button
// covers the given area (TitleButtonAreas); the navigation buttons all take
// the First width and height. Paths are XML-escaped.
std::vector<std::string> SubpictureXmlLines(const std::string& tempDir, const TemplateLayout& layout,
                                            const std::vector<TextArea>& titleButtons, int page);
// The same for titles without names: each title button 160 x 124 from its
// Button point.
std::vector<std::string> SubpictureXmlLines(const std::string& tempDir, const TemplateLayout& layout, int titleCount,
                                            int page);

// Writes T + p + ".xml" for every page, in page order, each in one go, CR LF
// line ends. Raises tl::Error at the first file that cannot be written, or
// before writing it when a path holds a line break.
void WriteSubpictureFiles(const MenuRunInputs& run, const TemplateLayout& layout, const CaptionLayout& captions);
void WriteSubpictureFiles(const std::string& tempDir, const TemplateLayout& layout, int titleCount);

// The XML worker of step 3 with menus.
//   Start (user-interface thread): info text "Burn DVD Step 3 - ..." (the
//   status line of the step), pending messages handled, then the thread.
//   Thread: progress 0; dat.dat read and the subpicture files written;
//   progress 10 .. 50 with a pause between consecutive values; dvd.xml
//   written; progress 60 .. 100 with pauses; OnFinished(true, "").
//   The first failure ends the work there (what is not written yet stays
//   unwritten) and is reported as OnFinished(false, what failed): the menu
//   videos cannot be built without these files.
// After Cancel the observer hears nothing more.
class TBulidXMLThread {
public:
    TBulidXMLThread(UiThread& ui, WorkerObserver& observer, MenuRunInputs run, JobSleep sleep = {});

    void Start();
    void Cancel() { thread_.Cancel(); }

    static constexpr std::chrono::milliseconds kPause{500};

private:
    void Body();

    MenuRunInputs run_;
    JobThread thread_; // last: stopped before the rest goes
};

} // namespace tl
