/*
 * Builds a preview of the first menu page in a private temporary folder, leaving the run's working
 * folder untouched. A copy of the run points its working folder there; thumbnails for up to the
 * first two titles are made by running each title's batch thumbnail line. The page is then drawn
 * from the template, the first button's mask is painted over it, and the result is stretched to a
 * 4:3 width. The scratch folder is removed when the picture is returned or an exception escapes.
 */
#include "production/MenuPreview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "authoring/MenuComposer.h"
#include "authoring/MenuTemplate.h"
#include "platform/BatchInterpreter.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "project/RunContext.h"
#include "transcode/JobBuilder.h"

namespace tl {

namespace {

// A folder of our own under the system's temporary folder, removed with its
// contents when it goes.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tessaline-preview-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so the pattern's own buffer becomes the created
        // folder's name; a failed temporary-folder lookup or creation raises.
        if (ec || !::mkdtemp(pattern.data()))
            throw Error("Cannot make a folder for the menu preview in the temporary folder");
        path_ = AddTrailingBackslash(pattern);
    }
    // KeepGoing lets the removal continue past files it cannot delete, so the destructor does not
    // stop partway.
    ~ScratchFolder() { DeleteFolderTree(path_, FolderRemoval::KeepGoing); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The last line the transcoder said, which tells why it failed.
std::string LastLine(const std::string& report)
{
    // Blank lines are skipped, so trailing empty output does not hide the last real message.
    std::string last;
    for (const std::string& line : SplitLines(report))
        if (std::string trimmed = Trim(line); !trimmed.empty())
            last = std::move(trimmed);
    return last;
}

// Title k's thumbnail in the preview's folder, made by the batch file's own
// thumbnail line.
void MakeThumbnail(const RunContext& preview, int k)
{
    const RunTitle& title = preview.titles[static_cast<std::size_t>(k)];
    BatchLine line = ParseBatchLine(ThumbnailLine(PrepareTitleJob(preview, title.path, k)));
    if (!line.error.empty() || line.commands.empty())
        throw Error("The thumbnail of \"" + title.path + "\" cannot be asked for: " + line.error);
    // Every command's output and errors are appended to one report file, whose last line explains
    // a failure.
    const std::string report = preview.workDir + "thumbnail.txt";
    for (BatchCommand& command : line.commands) {
        command.output = report;
        command.errorOutput = report;
        command.appendError = true;
    }
    const int exitCode = RunBatchLine(line);
    std::error_code ec;
    // A zero exit code alone is not trusted; the file k.jpg must also exist.
    if (exitCode != 0 || !std::filesystem::is_regular_file(preview.workDir + std::to_string(k) + ".jpg", ec)) {
        std::string said;
        try {
            said = LastLine(ReadWholeFile(report));
        } catch (const Error&) {}
        throw Error("No thumbnail could be made of \"" + title.path + "\"" + (said.empty() ? "" : ": " + said));
    }
}

} // namespace

Picture MenuPreviewPicture(const RunContext& run)
{
    if (run.titles.empty())
        throw Error("There are no titles to show on a menu page");
    const ScratchFolder folder;
    RunContext preview = run;
    preview.workDir = folder.Path();
    const int shown = std::min(run.TitleCount(), 2);
    for (int k = 0; k < shown; ++k)
        MakeThumbnail(preview, k);

    MenuRunInputs inputs = MenuRunInputsFor(preview);
    const TemplateLayout layout = ReadTemplateLayout(inputs.templateDir);
    const CaptionLayout captions = ReadCaptionLayout(inputs.templateDir, layout);
    DrawMenuPage(inputs, layout, captions, 0);
    Picture page = LoadJpeg(MenuPagePicturePath(inputs.tempDir, 0));
    const Picture highlight = LoadPng(MenuPageMaskRedPath(inputs.tempDir, 0));

    // The first button comes up highlighted: its mask colours show over the page.
    const TextArea button =
        Intersect(TitleButtonAreas(inputs, layout, captions, 0).front(),
                  {0, 0, std::min(page.width, highlight.width), std::min(page.height, highlight.height)});
    for (int y = button.y; y < button.Bottom(); ++y)
        for (int x = button.x; x < button.Right(); ++x) {
            const std::uint8_t* mask = highlight.Pixel(x, y);
            // Mask pixels that are transparent or pure black are not part of the highlight and
            // leave the page as it is.
            if (mask[3] == 0 || (mask[0] == 0 && mask[1] == 0 && mask[2] == 0))
                continue;
            std::copy(mask, mask + 3, page.Pixel(x, y));
        }

    // A menu page fills a 4:3 screen.
    const int width = static_cast<int>(std::lround(page.height * 4.0 / 3.0));
    return Resampled(page, width, page.height);
}

void SaveMenuPreview(const RunContext& run, const std::string& pngPath)
{
    SavePng(pngPath, MenuPreviewPicture(run));
}

} // namespace tl
