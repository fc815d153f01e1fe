/*
 * Turns a production run into a MenuBatchJob, expands that job into three command lines per menu
 * page and saves them as menu.bat in the working folder. MenuBatchCommandLine gives the runner its
 * argument, and MenuCleanup removes the page files that only the batch needed. The job is a plain
 * copy of the run's settings and tool paths, so the lines depend on the job alone and can be built
 * without a run.
 */
#include "authoring/MenuBatch.h"

#include "project/RunContext.h"
#include "project/FileItem.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "authoring/DvdBuild.h"
#include "authoring/DvdXmlWriter.h"
#include "platform/CommandLine.h"

namespace tl {

MenuBatchJob MenuBatchJobFor(const RunContext& run)
{
    MenuBatchJob job;
    job.titleCount = run.TitleCount();
    // Kept as int in the job and cast back to unsigned for MenuFrameRate and NormLetter.
    job.videoFormat = static_cast<int>(run.settings.videoFormat);
    job.tempDir = run.workDir;
    job.resourcesDir = run.resourcesDir;
    job.stillStreamPath = run.tools.stillStream;
    job.videoEncoderPath = run.tools.videoEncoder;
    job.muxerPath = run.tools.muxer;
    job.subMuxerPath = run.tools.subMuxer;
    return job;
}

std::vector<std::string> MenuBatchLines(const MenuBatchJob& job)
{
    const std::string fps = MenuFrameRate(static_cast<unsigned>(job.videoFormat));
    const std::string norm = NormLetter(static_cast<unsigned>(job.videoFormat));
    const std::string& t = job.tempDir;
    std::vector<std::string> lines;
    // With 3 titles there are 2 pages, so six lines are written.
    const int pages = MenuPageCount(job.titleCount);
    for (int page = 0; page < pages; ++page) {
        const std::string p = std::to_string(page);
        const std::string back = QuoteArgument(t + "menu_back_" + p + ".m2v");
        const std::string stream = QuoteArgument(MenuPageFile(t, page, ".mpg"));
        // Page p's picture becomes 50 frames at the format's rate, piped into the encoder that
        // writes menu_back_p.m2v; the next line reads that file, so the order within a page
        // matters.
        lines.push_back(QuoteArgument(job.stillStreamPath) + " -n 50 -I p -f " + fps + " -j " +
                        QuoteArgument(MenuPageFile(t, page, ".jpg")) + " | " + QuoteArgument(job.videoEncoderPath) +
                        " -n " + norm + " -f 8 -o " + back);
        // Joins the background video with silence.mp2 from the resources folder into menu_p.mpg,
        // which the subpicture multiplexer then reads on its standard input.
        lines.push_back(QuoteArgument(job.muxerPath) + " -f 8 -o " + stream + " " + back + " " +
                        QuoteArgument(job.resourcesDir + "silence.mp2"));
        // p.xml in the working folder describes the buttons; menu_final_p.mpg is the file kept for
        // the author tool.
        lines.push_back(QuoteArgument(job.subMuxerPath) + " " + QuoteArgument(t + p + ".xml") + " < " + stream + " > " +
                        QuoteArgument(t + "menu_final_" + p + ".mpg"));
    }
    return lines;
}

void WriteMenuBatch(const MenuBatchJob& job)
{
    SaveToolTextFile(job.tempDir + kMenuBatchName, MenuBatchLines(job));
}

std::string MenuBatchCommandLine(const std::string& tempDir)
{
    return QuoteArgument(tempDir + kMenuBatchName);
}

void MenuCleanup(const std::string& tempDir, int titleCount)
{
    // The separator is added, so callers may pass the folder with or without it.
    RemoveMenuFileGroup(AddTrailingBackslash(tempDir), titleCount);
}

} // namespace tl
