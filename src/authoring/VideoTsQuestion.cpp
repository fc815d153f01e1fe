/*
 * Checks the authored VIDEO_TS folder and, when the check fails, asks the user whether to burn
 * anyway. The question appends the tools' last lines, with a plain reading of the first disk-full
 * or failed-start line found.
 */
#include "authoring/VideoTsQuestion.h"

#include "app/Format.h"
#include "authoring/DvdBuild.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"
#include "platform/UserPrompts.h"

namespace tl {

std::string ToolReportDetails(const std::vector<std::string>& toolReport)
{
    if (toolReport.empty())
        return {};
    std::string plain;
    std::string lines;
    for (const std::string& line : toolReport) {
        // Each report line is shown on its own line, with its control characters made visible.
        lines += "\n" + VisibleControls(line);
        if (plain.empty() && line.find("No space left on device") != std::string::npos)
            plain = Text("TLAPP_ToolDiskFull");
        // the batch interpreter's words for a program it cannot start
        const std::size_t notFound = line.find("' is not recognized as an internal or external command");
        // Only the first recognised cause is named. For a line such as 'tool.exe' is not
        // recognized as an internal or external command, substr(1, notFound - 1) takes the text
        // between the quotes, here tool.exe.
        if (plain.empty() && line.rfind('\'', 0) == 0 && notFound != std::string::npos)
            plain = Format(Text("TLAPP_ToolNotStarted"), {VisibleControls(line.substr(1, notFound - 1))});
    }
    // The result is a blank line, then the plain cause (if any) followed by a blank line, then the
    // heading text, then every report line.
    return "\n\n" + (plain.empty() ? std::string() : plain + "\n\n") + Text("TLAPP_ToolLastWords") + lines;
}

bool ConfirmAuthoredVideoTs(const std::string& discFolder, bool createdThisRun, UserPrompts& prompts,
                            const std::vector<std::string>& toolReport)
{
    if (CheckVideoTs(discFolder + "/VIDEO_TS"))
        return true;
    if (prompts.Message(Text("IDS_main_MSG_DVDFile") + ToolReportDetails(toolReport), Text("IDS_main_MSG_Hint"),
                        MsgKind::Information, MsgButtons::OkCancel) == MsgResult::Ok)
        return true;
    // A folder the user picked for burning is never ours to remove.
    if (createdThisRun)
        RemoveDiscFolder(discFolder);
    // Cancel stops the burn whether or not the folder was removed.
    return false;
}

} // namespace tl
