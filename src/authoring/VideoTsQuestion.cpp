#include "authoring/VideoTsQuestion.h"

#include "authoring/DvdBuild.h"
#include "lang/Catalogue.h"
#include "platform/UserPrompts.h"

namespace tl {

bool ConfirmAuthoredVideoTs(const std::string& discFolder, bool createdThisRun, UserPrompts& prompts)
{
    if (CheckVideoTs(discFolder + "/VIDEO_TS"))
        return true;
    if (prompts.Message(Text("IDS_main_MSG_DVDFile"), Text("IDS_main_MSG_Hint"), MsgKind::Information,
                        MsgButtons::OkCancel) == MsgResult::Ok)
        return true;
    // A folder the user picked for burning is never ours to remove.
    if (createdThisRun)
        RemoveDiscFolder(discFolder);
    return false;
}

} // namespace tl
