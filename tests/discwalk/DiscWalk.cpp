/*
 * Drives libdvdnav over an authored folder so tests can see a disc the way a player does. DiscWalk
 * owns an Impl holding the dvdnav handle, the last place reached, the subpicture colour table and
 * one block buffer. Run, Press and PlayToEnd all end in Impl::Run, which reads blocks until it
 * reaches a menu page with buttons, a new title or a stop, and records that place. Press needs the
 * last place to be a menu and PlayToEnd a title, while ButtonAt, ButtonColours and ColourTable
 * read what the latest step left. ExpectThreeTitleMenuWalk chains these steps through the expected
 * walk of a three-title menu disc and logs each move.
 */
#include "discwalk/DiscWalk.h"

#include <dvdnav/dvdnav.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>

namespace tl::test {

namespace {
// Enough blocks for a few minutes of video; a walk that needs more is lost.
constexpr long kMaxBlocks = 2'000'000;
} // namespace

std::string NavPlace::Describe() const
{
    // Nothing breaks out of the switch to the text after it.
    switch (kind) {
    case Kind::Menu: return "menu page " + std::to_string(number) + " (" + std::to_string(buttons.size()) + " buttons)";
    case Kind::Title: return "title " + std::to_string(number);
    case Kind::Stopped: return "stopped";
    case Kind::Nothing: break;
    }
    return "nowhere";
}

struct DiscWalk::Impl {
    dvdnav_t* nav = nullptr;
    NavPlace place;
    // Starts as 16 zero entries, so ColourTable has sixteen entries even before the disc sends any
    // colour table.
    std::vector<unsigned> clut = std::vector<unsigned>(16, 0);
    std::vector<std::uint8_t> block = std::vector<std::uint8_t>(DVD_VIDEO_LB_LEN);

    // The constructor resets nav to null when opening fails, so only an opened handle is closed.
    ~Impl()
    {
        if (nav)
            dvdnav_close(nav);
    }

    // The program chain number serves as the menu page number; 0 when the library cannot report
    // the position.
    int CurrentPgc() const
    {
        int32_t title = 0, pgcn = 0, pgn = 0;
        if (dvdnav_current_title_program(nav, &title, &pgcn, &pgn) != DVDNAV_STATUS_OK)
            return 0;
        return pgcn;
    }

    // Read from the current navigation pack, not from the stored place; btn_ns counts the buttons
    // and the table is zero-based, so button b sits at btnit[b - 1].
    std::vector<ButtonArea> Buttons() const
    {
        std::vector<ButtonArea> buttons;
        pci_t* pci = dvdnav_get_current_nav_pci(nav);
        if (!pci)
            return buttons;
        for (int b = 1; b <= pci->hli.hl_gi.btn_ns; ++b) {
            const btni_t& info = pci->hli.btnit[b - 1];
            buttons.push_back({b, static_cast<int>(info.x_start), static_cast<int>(info.y_start),
                               static_cast<int>(info.x_end), static_cast<int>(info.y_end)});
        }
        return buttons;
    }

    // A title counts as started at its first navigation pack; leaveTitle
    // (0: none) is the title being played, whose end is awaited.
    NavPlace Run(int leaveTitle)
    {
        // Bounded by kMaxBlocks: a walk that reads 2,000,000 blocks without reaching a place ends
        // as Nothing.
        for (long i = 0; i < kMaxBlocks; ++i) {
            int32_t event = 0, length = 0;
            std::uint8_t* buffer = block.data();
            if (dvdnav_get_next_block(nav, buffer, &event, &length) != DVDNAV_STATUS_OK)
                return place = NavPlace{NavPlace::Kind::Stopped, 0, {}};
            switch (event) {
            // A still frame in the title-set menu domain with buttons is a page waiting for input.
            // Any other still is skipped so that playback goes on.
            case DVDNAV_STILL_FRAME:
                if (dvdnav_is_domain_vtsm(nav)) {
                    NavPlace menu{NavPlace::Kind::Menu, CurrentPgc(), Buttons()};
                    if (!menu.buttons.empty())
                        return place = menu;
                }
                dvdnav_still_skip(nav);
                break;
            // The event's buffer holds the 16 entries of the new table. They are copied because
            // the next block read overwrites the buffer.
            case DVDNAV_SPU_CLUT_CHANGE: {
                const auto* table = reinterpret_cast<const std::uint32_t*>(buffer);
                clut.assign(table, table + 16);
                break;
            }
            // The wait is acknowledged so that the library moves on.
            case DVDNAV_WAIT: dvdnav_wait_skip(nav); break;
            // For example, PlayToEnd on title 2 passes 2, so title 2's own packets are passed
            // over. Once a packet comes from outside the title domain, leaveTitle becomes 0, and a
            // replay of title 2 is then reported.
            case DVDNAV_NAV_PACKET:
                if (dvdnav_is_domain_vts(nav)) {
                    int32_t title = 0, part = 0;
                    dvdnav_current_title_info(nav, &title, &part);
                    if (title > 0 && title != leaveTitle)
                        return place = NavPlace{NavPlace::Kind::Title, title, {}};
                } else {
                    leaveTitle = 0; // out of the title: the same one may start again
                }
                break;
            case DVDNAV_STOP: return place = NavPlace{NavPlace::Kind::Stopped, 0, {}};
            default: break;
            }
        }
        // Reached only when the block limit runs out; the place becomes Nothing.
        return place = NavPlace{};
    }
};

// dvdnav_open2 gets a logger that drops every message. On failure nav is reset to null, so Opened
// is false and every step returns Nothing.
DiscWalk::DiscWalk(const std::string& folder) : impl_(std::make_unique<Impl>())
{
    // The library's notes (no decryption, no device name) are not our concern.
    static const dvdnav_logger_cb quiet{[](void*, dvdnav_logger_level_t, const char*, va_list) {}};
    if (dvdnav_open2(&impl_->nav, nullptr, &quiet, folder.c_str()) != DVDNAV_STATUS_OK) {
        impl_->nav = nullptr;
        return;
    }
    dvdnav_set_readahead_flag(impl_->nav, 0);
    dvdnav_set_PGC_positioning_flag(impl_->nav, 1);
}

DiscWalk::~DiscWalk() = default;

bool DiscWalk::Opened() const
{
    return impl_->nav != nullptr;
}

// An unopened walk returns Nothing without touching the stored place.
NavPlace DiscWalk::Run()
{
    if (!impl_->nav)
        return {};
    return impl_->Run(0);
}

// Refused unless the last place was a menu page. A failed select stores Nothing, so a further
// Press is refused too.
NavPlace DiscWalk::Press(int button)
{
    if (!impl_->nav || impl_->place.kind != NavPlace::Kind::Menu)
        return {};
    pci_t* pci = dvdnav_get_current_nav_pci(impl_->nav);
    if (!pci || dvdnav_button_select_and_activate(impl_->nav, pci, button) != DVDNAV_STATUS_OK)
        return impl_->place = NavPlace{};
    return impl_->Run(0);
}

// Passes the current title's number so that its own packets do not count as a new start.
NavPlace DiscWalk::PlayToEnd()
{
    if (!impl_->nav || impl_->place.kind != NavPlace::Kind::Title)
        return {};
    return impl_->Run(impl_->place.number);
}

// Bounds are inclusive, and the first matching button in number order wins; with no stored buttons
// the result is 0.
int DiscWalk::ButtonAt(int x, int y) const
{
    for (const ButtonArea& b : impl_->place.buttons)
        if (b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1)
            return b.number;
    return 0;
}

unsigned DiscWalk::ButtonColours(int button, int mode) const
{
    if (!impl_->nav)
        return 0;
    pci_t* pci = dvdnav_get_current_nav_pci(impl_->nav);
    dvdnav_highlight_area_t area{};
    if (!pci || dvdnav_get_highlight_area(pci, button, mode, &area) != DVDNAV_STATUS_OK)
        return 0;
    return area.palette;
}

// A reference into the walk that changes when later steps bring a new table.
const std::vector<unsigned>& DiscWalk::ColourTable() const
{
    return impl_->clut;
}

std::vector<std::string> ExpectThreeTitleMenuWalk(const std::string& folder, const TemplateLayout& layout)
{
    std::vector<std::string> log;
    DiscWalk walk(folder);
    EXPECT_TRUE(walk.Opened()) << folder;
    // An unopened folder gives an empty log after the failed expectation.
    if (!walk.Opened())
        return log;

    // A point well inside each button's area.
    struct Point {
        int x, y;
    };
    // Moves each layout point 10 pixels right and down, so (100, 200) becomes (110, 210), to land
    // inside the button's area.
    const auto inside = [](TemplatePoint p) { return Point{p.x + 10, p.y + 10}; };
    const Point title1 = inside(layout.button1), title2 = inside(layout.button2);
    const Point first = inside(layout.first), pre = inside(layout.pre), next = inside(layout.next);

    NavPlace place = walk.Run();
    log.push_back("start -> " + place.Describe());
    EXPECT_TRUE(place.IsMenu(1)) << place.Describe();
    EXPECT_EQ(place.buttons.size(), 5u) << "page 1: two titles and the three page buttons";

    // Presses the button at p on the current page; expects to land on `want`.
    const auto press = [&](const char* name, Point p, auto&& want, const std::string& wanted) {
        const int button = walk.ButtonAt(p.x, p.y);
        EXPECT_NE(button, 0) << "no button under " << name << " on " << place.Describe();
        if (button == 0)
            return false;
        const std::string from = place.Describe();
        place = walk.Press(button);
        log.push_back(from + ": " + name + " (button " + std::to_string(button) + ") -> " + place.Describe());
        EXPECT_TRUE(want(place)) << name << " led to " << place.Describe() << ", not " << wanted;
        return want(place);
    };
    // Factories of predicates that press checks against the new place.
    const auto menu = [](int page) { return [page](const NavPlace& at) { return at.IsMenu(page); }; };
    const auto title = [](int number) { return [number](const NavPlace& at) { return at.IsTitle(number); }; };
    // Every title must end back on page 1; a false result stops the walk.
    const auto playToEnd = [&] {
        const std::string from = place.Describe();
        place = walk.PlayToEnd();
        log.push_back(from + " ends -> " + place.Describe());
        EXPECT_TRUE(place.IsMenu(1)) << "after " << from << " the player is on " << place.Describe();
        return place.IsMenu(1);
    };

    if (!place.IsMenu(1))
        return log;
    // A title press that misses skips its playToEnd and the walk goes on; only a title that plays
    // but does not return to page 1 ends it.
    if (press("title 1", title1, title(1), "title 1") && !playToEnd())
        return log;
    if (press("title 2", title2, title(2), "title 2") && !playToEnd())
        return log;
    // On page 1, both previous page and first page must leave the player on page 1.
    if (!press("previous page", pre, menu(1), "page 1") || !press("first page", first, menu(1), "page 1"))
        return log;
    if (!press("next page", next, menu(2), "page 2"))
        return log;
    EXPECT_EQ(place.buttons.size(), 4u) << "page 2: one title and the three page buttons";
    // The point of page 1's second title must hit no button on page 2.
    EXPECT_EQ(walk.ButtonAt(title2.x, title2.y), 0) << "page 2 has no second title";
    // Next page on the last page stays on page 2, and the page buttons must keep working back and
    // forth.
    if (!press("next page", next, menu(2), "page 2") || !press("previous page", pre, menu(1), "page 1") ||
        !press("next page", next, menu(2), "page 2") || !press("first page", first, menu(1), "page 1") ||
        !press("next page", next, menu(2), "page 2"))
        return log;
    // Page 2's only title sits where title 1 sits on page 1, so the title1 point is used.
    if (press("title 3", title1, title(3), "title 3"))
        playToEnd();
    return log;
}

} // namespace tl::test
