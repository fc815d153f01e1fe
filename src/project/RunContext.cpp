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

std::string MenuTitleOf(const RunSettings& settings)
{
    const std::string title = TitleNameOnOneLine(settings.menuTitle);
    return title.empty() ? TitleNameOnOneLine(settings.dvdLabel) : title;
}

RunContext SnapshotRun(const TitleList& titles, const RunSettings& settings)
{
    RunContext run;
    run.settings = settings;
    // Fitting to the disc replaces the chosen rate for this run only.
    const BudgetSettings budget = BudgetSettingsFor(settings);
    if (budget.fitToDisc) {
        run.fit = FitVideoRate(BudgetInputOf(titles, budget.noMenus, budget.firstAudioOnly), budget.capacityBytes);
        run.settings.quality = run.fit->videoKbps;
    }

    run.installDir = AddTrailingBackslash(InstallDir);
    run.workDir = AddTrailingBackslash(Trim(settings.workDir));
    run.resourcesDir =
        AddTrailingBackslash(settings.resourcesDir.empty() ? run.installDir + "resources" : settings.resourcesDir);
    run.templateDir = AddTrailingBackslash(run.installDir + "template" + std::to_string(run.settings.templateIndex));
    run.profileDir = ProfileDir.empty() ? std::string() : AddTrailingBackslash(ProfileDir);
    const ToolPaths installed = ToolPathsIn(run.installDir);
    run.tools = installed;
    // The given tool paths are what the Burn checks looked at.
    const auto given = [](const std::string& path, std::string& tool) {
        if (!path.empty())
            tool = path;
    };
    given(settings.tools.transcoder, run.tools.transcoder);
    given(settings.tools.stillStream, run.tools.stillStream);
    given(settings.tools.videoEncoder, run.tools.videoEncoder);
    given(settings.tools.muxer, run.tools.muxer);
    given(settings.tools.subMuxer, run.tools.subMuxer);
    given(settings.tools.dvdAuthor, run.tools.dvdAuthor);
    given(settings.tools.batchInterpreter, run.tools.batchInterpreter);
    // The prober's reports are for the installation's own transcoder only.
    if (run.tools.transcoder != installed.transcoder)
        run.tools.sourceProber.clear();
    run.aviSynthExts = AviSynthExtList;

    run.titles.reserve(titles.Count());
    for (std::size_t row = 0; row < titles.Count(); ++row)
        run.titles.push_back(RunTitle{titles.Caption(row), SizeBytes(titles.Item(row)),
                                      PlayTimeMs(titles.Item(row).PlayTime), titles.Name(row)});
    return run;
}

} // namespace tl
