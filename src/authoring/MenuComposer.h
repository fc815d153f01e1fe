#pragma once
// Step 2: the menu pages. For every page p the composer draws, in the
// temporary folder, the page picture menu_p.jpg (background, up to two title
// thumbnails with their frames, the first/previous/next buttons) and the two
// button masks menu_p_mask_blue.png (select) and menu_p_mask_red.png
// (highlight). Page p shows titles 2p and 2p + 1.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "authoring/BackgroundJob.h"
#include "authoring/MenuTemplate.h"
#include "authoring/Picture.h"

namespace tl {

class UiThread;

std::string MenuPagePicturePath(const std::string& tempDir, int page);
std::string MenuPageMaskBluePath(const std::string& tempDir, int page);
std::string MenuPageMaskRedPath(const std::string& tempDir, int page);

// Draws page `page` and saves its three files. Each file is written once,
// when everything on it has been drawn: first the page picture, then the
// blue mask, then the red mask. The mask background must have the size of
// the page background. Raises tl::Error naming the picture that is missing,
// unreadable or unusable, or the file that cannot be written.
//
// The thumbnail keeps its size and place, and its picture its true shape: it
// is fitted into that place as the page shows it (page pixels are not square
// on a television), with black bars where the shapes differ. Under each
// title with a name its caption; the disc title at the top. In both masks
// a caption's letters take the colour of the title's frame shape, so that the
// name lights up with its picture.
void DrawMenuPage(const MenuRunInputs& run, const TemplateLayout& layout, int page);
void DrawMenuPage(const MenuRunInputs& run, const TemplateLayout& layout, const CaptionLayout& captions, int page);

// Width over height of one pixel of a menu page of that size shown at 4:3
// (16:15 for 720 x 576, 8:9 for 720 x 480).
double PagePixelAspect(int pageWidth, int pageHeight);

// The thumbnail as it goes on a page whose pixels have the given shape: the
// same size, the picture scaled to its true shape and centred between black
// bars. A thumbnail whose shape already fits comes back as it is.
Picture FittedThumbnail(const Picture& thumbnail, double pagePixelAspect);

// The colour most of a button shape's opaque pixels have; none when the
// shape has no opaque pixel.
std::optional<std::array<std::uint8_t, 3>> MaskColour(const Picture& shape);

// Deletes the thumbnails T + k + ".jpg" for k = 0 .. N - 1; failures are ignored.
void DeleteThumbnails(const std::string& tempDir, int titleCount);

// The menu-image worker of step 2.
//   Start (user-interface thread): info text "Burn DVD Step 2 - ..." (the
//   status line of the step), pending messages handled, then the thread.
//   Thread: progress 0; dat.dat read; progress 10, 20, 30, 40, 50 with a
//   pause between consecutive values; every page drawn, progress
//   (80 div P) x (p + 1) after page p; the first failure stops the pages;
//   thumbnails deleted whatever happened; progress 60 .. 100 with pauses;
//   then OnFinished(ok, reason). On failure reason is "Create a menu picture
//   error!" from the catalogue followed by an empty line and what failed; the
//   message box caption is the catalogue's IDS_main_MSG_Error.
// After Cancel the pages stop at the next page and the thumbnails are still
// deleted, but the observer hears nothing more.
class TBulidMenuImageThread {
public:
    TBulidMenuImageThread(UiThread& ui, WorkerObserver& observer, MenuRunInputs run, JobSleep sleep = {});

    void Start();
    void Cancel() { thread_.Cancel(); }

    static constexpr std::chrono::milliseconds kPause{500};

private:
    void Body();

    MenuRunInputs run_;
    JobThread thread_; // last: stopped before the rest goes
};

} // namespace tl
