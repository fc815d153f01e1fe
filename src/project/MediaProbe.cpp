#include "project/MediaProbe.h"

#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <langinfo.h>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/Format.h"
#include "app/Globals.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UiThread.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"

// The ANSI C interface of libmediainfo (the library exports it; its own header
// would also drag in the wide-character interface we do not use).
extern "C" {
void* MediaInfoA_New();
void MediaInfoA_Delete(void* handle);
std::size_t MediaInfoA_Open(void* handle, const char* file);
void MediaInfoA_Close(void* handle);
const char* MediaInfoA_Get(void* handle, int streamKind, std::size_t streamNumber, const char* parameter, int infoKind,
                           int searchKind);
std::size_t MediaInfoA_Count_Get(void* handle, int streamKind, std::size_t streamNumber);
}

namespace tl {

namespace {

constexpr int kStreamGeneral = 0;
constexpr int kStreamVideo = 1;
constexpr int kStreamAudio = 2;
constexpr int kStreamText = 3;
constexpr int kInfoText = 1; // MediaInfo_Info_Text
constexpr int kInfoName = 0; // MediaInfo_Info_Name: look the parameter up by name

// Requested name -> name asked of libmediainfo 23.04. The build dropped the old
// "Codec..." family (its successor is "Format") and answers only the
// "BitRate" spelling: the names marked "renamed" come back empty from it on
// ordinary AVI, MPEG-PS, MP4 and MKV files. Every other name, the old
// "PlayTime/String3" included, is still answered and is asked unchanged.
// The two counts are completed from the library's stream count (FillMissingCount).
const std::vector<ProbeField> kProbeFields = {
    {kStreamGeneral, "CompleteName", "CompleteName", &TFileItem::CompleteName},
    {kStreamGeneral, "FileSize", "FileSize", &TFileItem::FileSize},
    {kStreamGeneral, "Format", "Format", &TFileItem::Format},
    {kStreamGeneral, "PlayTime/String3", "PlayTime/String3", &TFileItem::PlayTime}, // HH:MM:SS.mmm
    {kStreamGeneral, "AudioCount", "AudioCount", &TFileItem::AudioCount},           // empty -> "0"
    {kStreamGeneral, "VideoCount", "VideoCount", &TFileItem::VideoCount},           // empty -> "0"
    {kStreamVideo, "Codec/String", "Format", &TFileItem::VideoCodec},               // renamed
    {kStreamVideo, "Width", "Width", &TFileItem::Width},
    {kStreamVideo, "Height", "Height", &TFileItem::Height},
    {kStreamVideo, "Bitrate", "BitRate", &TFileItem::VideoBitrate}, // renamed
    {kStreamVideo, "AspectRatio", "AspectRatio", &TFileItem::AspectRatio},
    {kStreamVideo, "FrameRate", "FrameRate", &TFileItem::FrameRate},
    {kStreamAudio, "Codec/String", "Format", &TFileItem::AudioCodec}, // renamed
    {kStreamAudio, "BitRate", "BitRate", &TFileItem::AudioBitRate},
    {kStreamAudio, "Channel(s)", "Channel(s)", &TFileItem::Channels},
    {kStreamAudio, "SamplingRate", "SamplingRate", &TFileItem::SamplingRate},
};

struct MediaInfoCloser {
    void operator()(void* handle) const
    {
        MediaInfoA_Close(handle);
        MediaInfoA_Delete(handle);
    }
};
using MediaInfoHandle = std::unique_ptr<void, MediaInfoCloser>;

// This build leaves "AudioCount"/"VideoCount" empty when a file has no stream of
// the kind, where the count "0" is meant; the library's stream count says so.
void FillMissingCount(void* handle, std::string& count, int streamKind)
{
    if (!count.empty() || MediaInfoA_Count_Get(handle, kStreamGeneral, static_cast<std::size_t>(-1)) == 0)
        return;
    count = std::to_string(MediaInfoA_Count_Get(handle, streamKind, static_cast<std::size_t>(-1)));
}

std::string Value(void* handle, int streamKind, std::size_t stream, const char* parameter)
{
    const char* value = MediaInfoA_Get(handle, streamKind, stream, parameter, kInfoText, kInfoName);
    return value ? value : "";
}

// The streams beyond the first of each kind, and the picture's scanning.
SourceTracks ProbeTracks(void* handle)
{
    SourceTracks tracks;
    const std::size_t audio = MediaInfoA_Count_Get(handle, kStreamAudio, static_cast<std::size_t>(-1));
    for (std::size_t i = 0; i < audio; ++i)
        tracks.audioChannels.push_back(std::atoi(Value(handle, kStreamAudio, i, "Channel(s)").c_str()));
    tracks.subtitles = static_cast<int>(MediaInfoA_Count_Get(handle, kStreamText, static_cast<std::size_t>(-1)));
    tracks.scanType = Value(handle, kStreamVideo, 0, "ScanType");
    tracks.scanOrder = Value(handle, kStreamVideo, 0, "ScanOrder");
    return tracks;
}

} // namespace

const std::vector<ProbeField>& ProbeFields()
{
    return kProbeFields;
}

std::string FileExtension(const std::string& path)
{
    std::size_t nameStart = path.find_last_of('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return {};
    return path.substr(dot);
}

bool IsAcceptedExtension(const std::string& ext)
{
    if (ext.empty())
        return false;
    const std::string lowered = AsciiLower(ext);
    for (const std::string& line : OpenFilterList) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (AsciiLower(line.substr(eq + 1)).find(lowered) != std::string::npos)
            return true;
    }
    return false;
}

void EnsureUtf8Locale()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset && std::strcmp(codeset, "UTF-8") == 0)
            return;
        // Only the character type: numbers keep the "." separator.
        if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
            std::setlocale(LC_CTYPE, "en_US.UTF-8");
    });
}

void ProbeMedia(const std::string& path, TFileItem& item)
{
    EnsureUtf8Locale();
    MediaInfoHandle handle(MediaInfoA_New());
    if (!handle)
        return;
    // The result of Open is not needed: a file the library cannot read answers
    // every question with empty text, which the caller's checks refuse.
    MediaInfoA_Open(handle.get(), path.c_str());
    for (const ProbeField& f : kProbeFields) {
        // The returned text lives only until the next call: copy it at once.
        const char* value = MediaInfoA_Get(handle.get(), f.streamKind, 0, f.askedName, kInfoText, kInfoName);
        item.*f.field = value ? value : "";
    }
    FillMissingCount(handle.get(), item.AudioCount, kStreamAudio);
    FillMissingCount(handle.get(), item.VideoCount, kStreamVideo);
    item.Tracks = ProbeTracks(handle.get());
}

const char* RejectionKey(const TFileItem& item)
{
    if (item.CompleteName.empty())
        return "STR_MAIN_AddingError1";
    if (item.FileSize.empty())
        return "STR_MAIN_AddingError2";
    if (item.PlayTime.empty())
        return "STR_MAIN_AddingError3";
    // An empty count is "not known", not "none".
    if (item.VideoCount == "0" && item.AudioCount == "0")
        return "STR_MAIN_AddingError4";
    return nullptr;
}

std::string SourcePathProblem(const std::string& path)
{
    // The system opens paths of fewer than PATH_MAX bytes whose every name is
    // at most NAME_MAX bytes long.
    bool tooLong = path.size() >= PATH_MAX;
    for (std::size_t start = 0; !tooLong && start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        tooLong = end - start > NAME_MAX;
        start = end + 1;
    }
    if (tooLong) {
        // the beginning and the end of it: the whole would fill the screen
        const std::string shown =
            path.size() > 160 ? path.substr(0, 60) + "\u2026" + path.substr(path.size() - 60) : path;
        return Format(Text("TLAPP_PathTooLong"), {VisibleControls(shown), static_cast<std::int64_t>(path.size())});
    }
    // A line break in the name would split the title's batch line: the rest
    // of the name would run as a command of its own.
    if (HasLineBreak(path))
        return Format(Text("TLAPP_NameHasLineBreak"), {VisibleControls(path)});
    if (!IsValidUtf8(path))
        return Format(Text("TLAPP_NameNotUtf8"), {VisibleControls(path)});
    return {};
}

bool WorthProbing(const TitleList& list, const std::string& path, UserPrompts& prompts)
{
    // Regular files only (after links): a folder is no title, and opening a
    // pipe or a device would block the reading for ever.
    if (path.empty())
        return false;
    // Said before anything else: such a path is not "missing" nor "of the
    // wrong type", whatever else the checks would find.
    if (const std::string problem = SourcePathProblem(path); !problem.empty()) {
        prompts.Message(problem, Text("STR_Error"), MsgKind::Information, MsgButtons::Ok);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    if (!IsAcceptedExtension(FileExtension(path)))
        return false;
    // Exact, case-sensitive: a path differing only in letter case is a new title.
    return !list.ContainsExact(path);
}

std::unique_ptr<TFileItem> NewTitleRecord(const std::string& path)
{
    auto item = std::make_unique<TFileItem>();
    const std::size_t slash = path.find_last_of('/');
    item->FileName = slash == std::string::npos ? path : path.substr(slash + 1);
    item->Folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return item;
}

void AddProbed(TitleList& list, std::unique_ptr<TFileItem> item, const std::string& path, UserPrompts& prompts)
{
    if (const char* key = RejectionKey(*item)) {
        prompts.Message(Format(Text(key), {VisibleControls(path)}), Text("STR_Error"), MsgKind::Information,
                        MsgButtons::Ok);
        return; // the record goes with item
    }
    if (!list.ContainsExact(path))
        list.Append(std::move(item));
}

// ---- the job --------------------------------------------------------------------------

AddFilesJob::AddFilesJob(TitleList& list, std::vector<std::string> paths, UserPrompts& prompts, UiThread& ui)
    : list_(list), paths_(std::move(paths)), prompts_(prompts), ui_(ui)
{}

AddFilesJob::~AddFilesJob()
{
    *alive_ = false;
    if (worker_.joinable())
        worker_.join(); // one file's reading: it ends
}

void AddFilesJob::Start()
{
    if (started_ || HasFinished())
        return;
    started_ = true;
    // Before any worker reads a name: the locale is the process's.
    EnsureUtf8Locale();
    PostNext();
}

void AddFilesJob::Cancel()
{
    ReportFinished(JobOutcome::Cancelled);
}

void AddFilesJob::PostNext()
{
    ui_.Post([this, alive = alive_] {
        if (*alive)
            TakeUp();
    });
}

void AddFilesJob::TakeUp()
{
    if (HasFinished())
        return;
    if (next_ >= paths_.size()) {
        ReportFinished(JobOutcome::Succeeded);
        return;
    }
    const std::size_t index = next_++;
    const std::string& path = paths_[index];
    JobProgress progress;
    progress.percent = static_cast<int>(index * 100 / paths_.size());
    progress.itemNumber = static_cast<int>(index + 1);
    progress.itemCount = static_cast<int>(paths_.size());
    progress.itemName = path;
    ReportProgress(progress);
    if (HasFinished())
        return; // cancelled by whoever watches
    try {
        if (!WorthProbing(list_, path, prompts_)) {
            PostNext();
            return;
        }
    } catch (...) {
        Fail(std::current_exception());
        return;
    }
    probing_ = NewTitleRecord(path);
    worker_ = std::thread([this, item = probing_.get(), path, alive = alive_] {
        ProbeMedia(path, *item);
        // The last thing the worker does.
        ui_.Post([this, alive] {
            if (*alive)
                Probed();
        });
    });
}

void AddFilesJob::Probed()
{
    worker_.join();
    std::unique_ptr<TFileItem> item = std::move(probing_);
    if (HasFinished())
        return; // cancelled meanwhile: the record is dropped
    try {
        AddProbed(list_, std::move(item), paths_[next_ - 1], prompts_);
    } catch (...) {
        Fail(std::current_exception());
        return;
    }
    PostNext();
}

void AddFilesJob::Fail(const std::exception_ptr& error)
{
    ReportFinished(JobResult{JobOutcome::Failed, ErrorMessage(error), false});
}

std::string BuildOpenFilter()
{
    std::string filter;
    for (const std::string& line : OpenFilterList) {
        std::size_t eq = line.find('=');
        std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq);
        std::string pattern = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        filter += name + "|" + pattern + "|";
    }
    return filter + Text("STR_AllFiles") + "|*.*";
}

} // namespace tl
