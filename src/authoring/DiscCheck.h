#pragma once
// The disc check: what a player's walk over the authored disc found, held
// against what the run meant to make. It runs after the VIDEO_TS check has
// passed and before anything is burned.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "authoring/DiscWalker.h"

namespace tl {

struct RunContext;
class UiThread;
class UserPrompts;

struct ExpectedButton {
    std::string name;     // the button's name in dvd.xml
    bool toTitle = false; // jumps to a title (else to a menu page)
    int number = 0;       // the title or menu page, 1-based
};

// What a run means to make.
struct DiscExpectation {
    int titleCount = 0;
    std::vector<std::string> titleNames; // the sources, in title order
    std::vector<std::int64_t> titleMs;   // their play times; 0 = unknown
    bool menus = false;
    // Menu page p's buttons in the order the disc numbers them (the order of
    // dvd.xml and of the subpicture files).
    std::vector<std::vector<ExpectedButton>> pages;
    int returnPage = 1; // the page every title returns to (with menus)
    // Per title (with menus): the page the remote control's menu key leads to
    // while it plays; 0 or missing: not looked at.
    std::vector<int> menuKeyPages;
    int titleSet = 1;           // the title set holding the pages (and the titles, unless titleSets says)
    std::vector<int> titleSets; // per title, its title set; empty: titleSet for all
    unsigned tvSystem = 0;      // 0 PAL, 1 NTSC
    unsigned aspect = 0;        // 0 = 4:3, 1 = 16:9 (of the titles)
};

// How far a title's length on the disc may lie from its source's play time.
std::int64_t DurationToleranceMs(std::int64_t sourceMs);

// The menu pages and their buttons as the lines of a dvd.xml name them: the
// menus of its first title set. A button that jumps to a menu of the video
// manager which jumps on to a title leads to that title.
std::vector<std::vector<ExpectedButton>> ButtonsOfDvdXml(const std::vector<std::string>& lines);

// What the run means to make: its titles, the dvd.xml our writer makes for
// it, its TV system and aspect.
DiscExpectation ExpectationFor(const RunContext& run);

// Every way the walked disc differs from the expectation, one text each,
// without a final period (they are put into a question). The walk's problems
// come first; the audio a title set declares is held against its titles as
// DiscRuleFindings does (the expectation says nothing about it).
std::vector<std::string> CompareWalk(const DiscWalk& walk, const DiscExpectation& expected);

// The rules every disc keeps, whatever anyone meant to make of it, one text
// per broken rule (the walk's own problems not included):
//   - one TV system for the video manager's menus and every title set's menus and titles;
//   - the audio streams a title set declares are the streams of its titles: the same coding, the
//     same number of channels;
//   - every button leads somewhere a player can go;
//   - every title can be reached from first play, a menu or the remote control's menu keys (only
//     looked at when the walk saw the whole disc).
std::vector<std::string> DiscRuleFindings(const DiscWalk& walk);
// The audio rule alone.
std::vector<std::string> AudioFindings(const DiscWalk& walk);

// The disc check of a folder, without holding the caller's thread: the disc
// reader runs from a worker thread of the check's own while the
// user-interface thread goes on (the window repaints, Cancel can be
// pressed); the verdict, and the question when there is one, come on the
// user-interface thread, where done gets whether to go on. A clean walk
// reports one line through report; a finding asks whether to burn anyway. A
// folder that failed the VIDEO_TS check is not walked (the user has already
// been asked about it): done(true). Stop() (and the end of the object) ends
// a running reader at once; done is then not called.
class DiscCheckRun {
public:
    explicit DiscCheckRun(UiThread& ui);
    ~DiscCheckRun();
    DiscCheckRun(const DiscCheckRun&) = delete;
    DiscCheckRun& operator=(const DiscCheckRun&) = delete;

    // A run's own disc (run.discFolder) held against what the run meant to
    // make; when the user says no to a finding, a disc folder this run made
    // is removed. run and prompts must outlive the check.
    void CheckAuthored(const RunContext& run, UserPrompts& prompts, std::function<void(const std::string&)> report,
                       std::function<void(bool goOn)> done);
    // "Burn VIDEO_TS": the folder holding the chosen VIDEO_TS, walked with
    // the disc reader program discReader and held to the rules of any disc;
    // the folder is never removed. prompts must outlive the check.
    void CheckChosen(const std::string& discFolder, const std::string& discReader, UserPrompts& prompts,
                     std::function<void(const std::string&)> report, std::function<void(bool goOn)> done);
    // The same walk and question for a DVD-Video image file, without the
    // VIDEO_TS check first.
    void CheckImage(const std::string& image, const std::string& discReader, UserPrompts& prompts,
                    std::function<void(const std::string&)> report, std::function<void(bool goOn)> done);
    void Stop();
    bool Running() const { return running_; }

private:
    // Walks on the worker thread, then hands the walk to judge on this one.
    void Walk(const std::string& discFolder, const std::string& discReader,
              std::function<void(const DiscWalk& walk)> judge);
    void Join();

    UiThread& ui_;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> stop_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tl
