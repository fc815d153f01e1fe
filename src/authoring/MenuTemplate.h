#pragma once
// Menu templates as installed: the folder of template k holds dat.dat (where
// the thumbnails and buttons sit on a page) and the pictures the menu pages
// are drawn from. Also the inputs that steps 2 to 4 share for one run.
#include <optional>
#include <string>
#include <vector>

#include "authoring/MenuText.h"

namespace tl {

struct RunContext;

// ---- the template package ---------------------------------------------------------

inline constexpr const char* kTemplateLayoutFile = "dat.dat";
// Where a template wants the text of its pages (optional; see ReadCaptionLayout).
inline constexpr const char* kCaptionLayoutFile = "captions.dat";
inline constexpr const char* kFramePicture = "frame.png";
inline constexpr const char* kFrameMaskBlue = "frame_mask_blue.png";
inline constexpr const char* kFrameMaskRed = "frame_mask_red.png";
inline constexpr const char* kFirstPicture = "first.png";
inline constexpr const char* kPrePicture = "pre.png";
inline constexpr const char* kNextPicture = "next.png";
inline constexpr const char* kFirstMaskBlue = "first_mask_blue.png";
inline constexpr const char* kPreMaskBlue = "pre_mask_blue.png";
inline constexpr const char* kNextMaskBlue = "next_mask_blue.png";
inline constexpr const char* kFirstMaskRed = "first_mask_red.png";
inline constexpr const char* kPreMaskRed = "pre_mask_red.png";
inline constexpr const char* kNextMaskRed = "next_mask_red.png";

// A title thumbnail is 150 x 114 pixels; its button area 160 x 124 from the
// thumbnail's top-left corner.
inline constexpr int kThumbnailWidth = 150;
inline constexpr int kThumbnailHeight = 114;
inline constexpr int kTitleButtonWidth = 160;
inline constexpr int kTitleButtonHeight = 124;

// Page background and mask background by TV system: 1 is NTSC, anything else PAL.
const char* PageBackgroundName(int videoFormat);
const char* MaskBackgroundName(int videoFormat);

// installDir + "template" + k + "/" and installDir + "preview/" + k + ".jpg";
// installDir ends with a separator.
std::string TemplateFolder(const std::string& installDir, int templateIndex);
std::string TemplatePreviewPath(const std::string& installDir, int templateIndex);

// The numbers k of the templates installed under installDir (a folder
// template<k> holding dat.dat), in increasing order.
std::vector<int> InstalledTemplates(const std::string& installDir);

struct TemplatePoint {
    int x = 0;
    int y = 0;
};

// The layout of dat.dat. Every value the file does not hold, or holds in a
// form that is not a number, is 0.
struct TemplateLayout {
    TemplatePoint button1;
    TemplatePoint button2;
    TemplatePoint diff; // the frame is drawn this far left of and above a thumbnail
    TemplatePoint first;
    TemplatePoint pre;
    TemplatePoint next;
    int buttonWidth = 0; // First width/height: the area of all three navigation buttons
    int buttonHeight = 0;
};

// A dat.dat value: optional sign, then decimal digits or 0x and hexadecimal
// digits, nothing else, within the 32-bit range; anything else gives 0.
int ParseTemplateValue(const std::string& text);
// The same, but nothing for a text that is not such a number.
std::optional<int> TryParseTemplateValue(const std::string& text);

// Reads templateDir + "dat.dat" (templateDir ends with a separator). A
// missing file, section or key gives 0 for what it would have held.
TemplateLayout ReadTemplateLayout(const std::string& templateDir);

// What keeps the template in templateDir from making menu pages for the TV
// system (0 PAL, 1 NTSC), as the message that refuses it (it names the
// template folder and what is wrong); empty when the template is usable.
// Looked at: dat.dat holds a number for every key; the navigation buttons
// have a positive size; every picture is there, readable from its header and
// no larger than a page (nothing is decoded); the mask background is as large
// as the page background; every area drawn or made a button lies inside the
// page; the two title buttons do not overlap. Every check of a template
// folder belongs here, so that choosing a template and Burn refuse alike.
std::string MenuTemplateProblem(const std::string& templateDir, int videoFormat);

// The largest menu page of a TV system (0 PAL, 1 NTSC), in pixels.
inline constexpr int kMenuPageWidth = 720;
int MenuPageHeight(int videoFormat);

// Where the text of a page goes and how it looks.
struct CaptionLayout {
    TextArea title;       // the disc title
    TextArea captions[2]; // the names of the titles on Button1 and Button2
    TextStyle titleStyle;
    TextStyle captionStyle;
};

// The text layout of templateDir + "captions.dat", an INI file like dat.dat:
//   [Title], [Caption1], [Caption2]  x, y, width, height (pixels of the page)
//                                    and align = center | start
//   [Text]  titlesize, captionsize (pixels), color, outline (0xRRGGBB)
// Whatever it does not hold (the whole file, a section, an area without a
// width and height) follows the default rule: each name in the width of
// its frame right below it, room for two lines; the disc title centred at
// the top of the title-safe area, above the highest frame or button.
CaptionLayout ReadCaptionLayout(const std::string& templateDir, const TemplateLayout& layout);
CaptionLayout DefaultCaptionLayout(const TemplateLayout& layout);

// A title button covers its thumbnail's 160 x 124 from the Button point and
// its caption area, so that the viewer sees which name is chosen.
TextArea TitleButtonArea(const TemplatePoint& button, const TextArea& caption);

// ---- one run's menu inputs ----------------------------------------------------------

struct MenuRunInputs {
    int titleCount = 0;       // N, at least 1
    std::string tempDir;      // T, with its trailing separator
    std::string templateDir;  // the template folder, with its trailing separator
    std::string resourcesDir; // the installation's resources folder, with its separator
    int videoFormat = 0;      // 0 PAL, 1 NTSC
    // The name of each title (may be shorter than titleCount: the rest have
    // none) and the disc title on every page.
    std::vector<std::string> titleNames;
    std::string discTitle;
};

// The inputs of a production run.
MenuRunInputs MenuRunInputsFor(const RunContext& run);

// The name of title k as its caption shows it; empty when it has none.
std::string CaptionOf(const MenuRunInputs& run, int title);

// Page size and title-safe area of the standard menu page of a TV system
// (720 x 576 PAL, 720 x 480 NTSC).
TextArea StandardPage(int videoFormat);

// The button areas of the titles on page `page`, in slot order: the
// thumbnail's 160 x 124 and, for a title with a name, its caption area
// (as far as it lies in the title-safe area).
std::vector<TextArea> TitleButtonAreas(const MenuRunInputs& run, const TemplateLayout& layout,
                                       const CaptionLayout& captions, int page);

} // namespace tl
