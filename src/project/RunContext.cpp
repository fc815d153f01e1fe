#include "project/RunContext.h"

#include <charconv>

#include "app/Globals.h"
#include "lang/LanguageFile.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "project/SizeBudget.h"
#include "project/TitleList.h"

namespace tl {

namespace {

// The record's size text as bytes; a text that is not a number counts as 0
// (a title the probe could not size then simply does not move the batch bar).
std::int64_t SizeBytes(const TFileItem& item)
{
    std::int64_t value = 0;
    const char* first = item.FileSize.data();
    const char* last = first + item.FileSize.size();
    auto [end, ec] = std::from_chars(first, last, value);
    return (ec == std::errc() && end == last && value > 0) ? value : 0;
}

} // namespace

RunContext SnapshotRun(const TitleList& titles)
{
    RunContext run;
    run.settings.videoFormat = Options.VideoFormat;
    run.settings.quality = Options.Quality;
    // Fitting to the disc replaces the stored rate for this run only.
    if (Options.FitBitRateToDisc)
        run.settings.quality = RunVideoKbps(titles, CurrentBudgetSettings());
    run.settings.videoAspect = Options.VideoAspect;
    run.settings.processPriority = Options.ProcessPriority;
    run.settings.useDirectShow = Options.UseDirectShow;
    run.settings.templateIndex = Options.TemplateIndex;
    run.settings.dvdLabel = Options.DVDLabel;
    run.settings.noMenus = NoMenuDvd;

    run.installDir = AddTrailingBackslash(InstallDir);
    run.workDir = AddTrailingBackslash(Trim(Options.TempDir));
    run.resourcesDir =
        AddTrailingBackslash(Options.ResourcesDir.empty() ? run.installDir + "resources" : Options.ResourcesDir);
    run.templateDir = AddTrailingBackslash(run.installDir + "template" + std::to_string(run.settings.templateIndex));
    run.profileDir = ProfileDir.empty() ? std::string() : AddTrailingBackslash(ProfileDir);
    run.tools = ToolPathsIn(run.installDir);
    // The stored tool paths are what the Burn checks looked at.
    const auto stored = [](const std::string& path, std::string& tool) {
        if (!path.empty())
            tool = path;
    };
    stored(Options.TranscoderPath, run.tools.transcoder);
    stored(Options.StillStreamPath, run.tools.stillStream);
    stored(Options.VideoEncoderPath, run.tools.videoEncoder);
    stored(Options.MuxerPath, run.tools.muxer);
    stored(Options.SubMuxerPath, run.tools.subMuxer);
    stored(Options.DvdAuthorPath, run.tools.dvdAuthor);
    run.aviSynthExts = AviSynthExtList;

    run.titles.reserve(titles.Count());
    for (std::size_t row = 0; row < titles.Count(); ++row)
        run.titles.push_back(
            RunTitle{titles.Caption(row), SizeBytes(titles.Item(row)), PlayTimeMs(titles.Item(row).PlayTime)});
    return run;
}

} // namespace tl
