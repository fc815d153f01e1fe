#pragma once
// The media probe: the one way a source file enters the title list. It filters
// by existence, extension and duplication, reads the file's properties with
// libmediainfo and refuses files whose properties are unusable.
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lang/LanguageFile.h"
#include "platform/UiThread.h"
#include "platform/UserPrompts.h"
#include "project/FileItem.h"
#include "project/Job.h"
#include "project/TitleList.h"

namespace tl {

// One property the probe reads: the name the title record is defined by and
// the name this libmediainfo build answers to (they differ where the library
// renamed a parameter).
struct ProbeField {
    int streamKind;            // 0 General, 1 Video, 2 Audio
    const char* requestedName; // name the record's field is defined by
    const char* askedName;     // name passed to the library
    std::string TFileItem::*field;
};

// The sixteen library properties, in the order they are read.
const std::vector<ProbeField>& ProbeFields();

// The extension of a path: from the last '.' of the file name on, dot included;
// empty when the file name has no dot.
std::string FileExtension(const std::string& path);

// Extension test against OpenFilterList: the lower-cased extension (dot
// included) occurs anywhere in the pattern text of a line (the part after the
// first '='). False for an empty extension or an empty list.
bool IsAcceptedExtension(const std::string& ext);

// Fills the sixteen library fields of item from the file at path (FileName and
// Folder are left alone). A file the library cannot open leaves them empty.
void ProbeMedia(const std::string& path, TFileItem& item);

// The checks a probed record must pass, in order: the catalogue key of the
// first one that fails (STR_MAIN_AddingError1..4), or nullptr when it passes.
const char* RejectionKey(const TFileItem& item);

// Makes the process's character type UTF-8 if it is not, once: the library
// turns the 8-bit path into wide text and back through the C locale, so a
// plain "C" locale loses every non-ASCII file name. ProbeMedia calls it; the
// front end may call it at start-up, before other threads run.
void EnsureUtf8Locale();

// Why a path cannot be a title whatever the file holds, as the message that
// refuses it, or empty: a path too long to be opened (TLAPP_PathTooLong), one
// holding a line break, which would split the title's batch line
// (TLAPP_NameHasLineBreak), or one that is not UTF-8, which the probe cannot
// open (TLAPP_NameNotUtf8). The path is shown with its control characters
// made visible.
std::string SourcePathProblem(const std::string& path);

// The checks a file passes before it is read, in order: false for a path
// that SourcePathProblem refuses (one box with its message), and silently for
// a path that is no regular file, a refused extension and a duplicate.
bool WorthProbing(const TitleList& list, const std::string& path, UserPrompts& prompts);
// The record of a file about to be read: FileName and Folder from its path.
std::unique_ptr<TFileItem> NewTitleRecord(const std::string& path);
// A read record into the list as its new row, or the box of the first check
// it fails (STR_MAIN_AddingError1..4; the record is then dropped). A path
// the list gained meanwhile is not added twice.
void AddProbed(TitleList& list, std::unique_ptr<TFileItem> item, const std::string& path, UserPrompts& prompts);

// The one way a source file enters the title list: files are added one after
// another, each checked (WorthProbing), read on a worker thread (ProbeMedia)
// and then added or refused (AddProbed) on the user-interface thread. Every
// file is taken up by work posted to that thread, so what was pending is
// handled first and the window stays responsive while a file is read. The job
// reports the file it takes up as its progress and finishes after the last
// one (Succeeded; Failed with the reason when a step raised; Cancelled after
// Cancel, the files not yet taken up left out), never inside Start.
class AddFilesJob : public Job {
public:
    AddFilesJob(TitleList& list, std::vector<std::string> paths, UserPrompts& prompts, UiThread& ui);
    ~AddFilesJob() override;
    AddFilesJob(const AddFilesJob&) = delete;
    AddFilesJob& operator=(const AddFilesJob&) = delete;

    int Step() const override { return 0; }
    void Start() override;
    void Cancel() override;
    bool Running() const override { return started_ && !HasFinished(); }

private:
    void PostNext();
    void TakeUp();
    void Probed();
    void Fail(const std::exception_ptr& error);

    TitleList& list_;
    std::vector<std::string> paths_;
    UserPrompts& prompts_;
    UiThread& ui_;
    bool started_ = false;
    std::size_t next_ = 0;
    // The record the worker fills, and the worker.
    std::unique_ptr<TFileItem> probing_;
    std::thread worker_;
    // Posted work finds it false once the job is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The open dialog's filter: "name|pattern|" for each OpenFilterList line, then
// the catalogue's "All Files" and "|*.*".
std::string BuildOpenFilter();

} // namespace tl
