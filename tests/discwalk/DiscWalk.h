#pragma once
// A DVD player's view of an authored folder, driven step by step: play until
// the player waits on a menu page or a title starts, press a button, play a
// title to its end and see where the disc goes next.
#include <memory>
#include <string>
#include <vector>

#include "authoring/MenuTemplate.h"

namespace tl::test {

struct ButtonArea {
    int number = 0; // 1-based, as the player numbers them
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Where the player is.
struct NavPlace {
    enum class Kind { Nothing, Menu, Title, Stopped };
    Kind kind = Kind::Nothing;
    int number = 0;                  // menu page of the title set (1-based) or title number
    std::vector<ButtonArea> buttons; // on a menu page

    bool IsMenu(int page) const { return kind == Kind::Menu && number == page; }
    bool IsTitle(int title) const { return kind == Kind::Title && number == title; }
    std::string Describe() const;
};

class DiscWalk {
public:
    // folder: the folder holding VIDEO_TS.
    explicit DiscWalk(const std::string& folder);
    ~DiscWalk();
    DiscWalk(const DiscWalk&) = delete;
    DiscWalk& operator=(const DiscWalk&) = delete;

    bool Opened() const;
    // Plays until the player waits on a menu page with buttons, a title has
    // started, or the disc stops.
    NavPlace Run();
    // On a menu page: selects and activates the button, then Run().
    NavPlace Press(int button);
    // In a title: plays it to its end, then Run().
    NavPlace PlayToEnd();
    // The button of the current menu page whose area holds (x, y); 0 if none.
    int ButtonAt(int x, int y) const;
    // The colours of a button of the current menu page when selected (mode 0)
    // or activated (mode 1): four colour numbers and four contrasts, as the
    // navigation pack holds them. 0 when there is no such button.
    unsigned ButtonColours(int button, int mode) const;
    // The colour table of the current program chain: 16 entries 0x00YYCrCb.
    const std::vector<unsigned>& ColourTable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The walk a viewer takes through a disc of three titles with menus from a
// template of this layout: page 1 shows titles 1 and 2 and the three page
// buttons, page 2 title 3 and the three; every button goes where it should,
// and after each title the player is back on page 1. Failures are reported
// to the running test; the returned lines tell what the player did.
std::vector<std::string> ExpectThreeTitleMenuWalk(const std::string& folder, const TemplateLayout& layout);

// A picture of menu page 1 as a player shows it with `button` selected: the
// page's first video frame, with the button's subpicture pixels drawn in the
// button's select colours. Written to pngPath; returns an empty text, or what
// went wrong.
std::string RenderFirstMenuPage(const std::string& folder, int button, const std::string& pngPath);

} // namespace tl::test
