#pragma once
// The burn session: step 6 of a production run and the "Burn VIDEO_TS"
// command. It checks the VIDEO_TS folder, then the disc in the writer
// (present, writable, blank, big enough, with an offer to erase a used
// rewritable disc), prepares the drive, writes the folder with the burner and
// reports the outcome. Every question goes through tl::UserPrompts and every
// step is told as a status text of the event dispatcher, so the whole flow
// runs in the window, on the command line and in tests alike.
//
// The drive is released (or ejected) and the tray closed in every branch
// once the drive has been locked; a failed or cancelled write never ends as
// Succeeded.
//
// The session never waits where it stands: each search of the writers, the
// erase and the write run on, and the session goes on from their posted
// ends. While it runs it listens to the burner's progress and forwards it
// to its observer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "project/Job.h"

namespace tl {

class TsbBurner;
class TsbWriterList;
class UiThread;
class UserPrompts;
struct RunContext;

// Offered when the disc in the writer is a used rewritable one and the user
// agreed to erase it. The front end runs the erase (the window: its erase
// dialog in the called-from-burn mode, with "Eject after erasing" cleared and
// disabled) and calls done on the user-interface thread when it is over,
// whatever its outcome; the session then closes the tray, looks at the disc
// again and goes on only if it is blank now. Unset: nothing is erased, and
// the disc is found still not blank.
using EraseOffer = std::function<void(std::function<void()> done)>;

// What a front end lends the session: its burner and writer list, and the
// few things only it can do. Every hook may be left unset.
struct BurnStation {
    BurnStation(TsbBurner& b, TsbWriterList& w) : burner(b), writers(w) {}

    TsbBurner& burner;
    TsbWriterList& writers;
    // The burner panel (or the command line's flags) into burner.BurnOptions.
    std::function<void()> readBurnSettings;
    std::function<void(bool lock)> lockUserInterface;
    // Closes the progress dialog (before the outcome box).
    std::function<void()> closeProgress;
    // The progress dialog's elapsed-time timer starts with the write.
    std::function<void()> startElapsedTimer;
    EraseOffer offerErase;
    // Opens the folder that holds a disc image the write made (a virtual
    // writer's): when set, the outcome box offers it with a button.
    std::function<void(const std::string& image)> openImageFolder;
    // The disc reader program that checks a chosen folder before it is
    // burnt; empty: the one of the installation folder.
    std::string discReader;
};

// The writer the window chose last (its entry text), kept in config.ini so
// that tessaline-cli burns a folder to the same writer; empty when none.
std::string StoredWriterChoice();
void StoreWriterChoice(const std::string& entry);

// What follows the text of a failed burn: the engine's reason on a line of
// its own, and where the kept engine log is (when there is one).
std::string FailureDetails(const std::string& engineReason);

// Sum of the sizes of all files below folder (0 for a missing folder).
std::int64_t FolderSize(const std::string& folder);
// What the disc needs for the folder discFolder + "/VIDEO_TS" (whose files
// sum to filesSize): the size of the image the writer will make of it, with
// its file system; filesSize when that cannot be measured.
std::int64_t DiscSpaceNeeded(const std::string& discFolder, const std::string& label, std::int64_t filesSize);
// True when the folder holds no entry at all (also when it is missing).
bool FolderIsEmpty(const std::string& folder);

class BurnSessionJob : public Job {
public:
    // discFolder: the folder holding VIDEO_TS (no trailing separator), written
    // with the volume label discLabel (a run's: run->settings.dvdLabel).
    // run: the production run's context (nullptr for "Burn VIDEO_TS"); when
    // the user gives up on a broken folder that step 5 of this run made, the
    // folder is removed and the run's discFolder cleared.
    BurnSessionJob(UiThread& ui, UserPrompts& prompts, BurnStation& station, std::string discFolder,
                   std::string discLabel, RunContext* run = nullptr);
    ~BurnSessionJob() override;

    int Step() const override { return step_; }
    void Start() override;
    // Stops the session: a running write is cancelled and the job finishes
    // with Cancelled at once; the session itself still releases the drive.
    void Cancel() override;
    bool Running() const override;

    // The progress dialog's Cancel (after the user confirmed): the burner
    // stops the write and the session reports the outcome as it stands.
    // False when no write was running, so nothing was stopped.
    bool CancelBurn();

    // Burns this disc image file (.iso, .img) instead of the folder: a
    // DVD-Video image is walked first like a chosen folder; its size is what
    // the disc must hold. Before Start.
    void SetImage(const std::string& imagePath);

    // After the end: the write put a disc in the writer (not a test).
    bool DiscWritten() const;
    // Discs written (with BurnOptions.Copies above 1, one per copy).
    int CopiesWritten() const;
    // The burner's failure text of a failed write, if any.
    std::string LastError() const;

    struct Flow;

private:
    std::shared_ptr<Flow> flow_;
    UiThread& ui_;
    int step_;
};

} // namespace tl
