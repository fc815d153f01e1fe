/*
 * Takes the folder picked for "Burn VIDEO_TS", accepts it only when its last part is named
 * VIDEO_TS, and answers with the parent folder after showing a hint box otherwise; it also tells
 * disc image file names apart by extension.
 */
#include "app/ChosenVideoTs.h"

#include <filesystem>

#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserPrompts.h"

namespace fs = std::filesystem;

namespace tl {

std::optional<std::string> DiscFolderOfChosenVideoTs(const std::string& chosen, UserPrompts& prompts)
{
    Options.LastOpenDir = chosen;
    fs::path path = fs::path(chosen).lexically_normal();
    // A pick ending in a separator normalises to an empty filename, so the path steps up once to
    // make VIDEO_TS its last part; a bare root is left alone.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path(); // ".../VIDEO_TS/"
    if (!SameTextIgnoringCase(path.filename().string(), "VIDEO_TS")) {
        prompts.Message("Please select a correct DVD folder (...\\VIDEO_TS)", Text("IDS_main_MSG_Hint"), MsgKind::None,
                        MsgButtons::Ok);
        return std::nullopt;
    }
    // For /VIDEO_TS the disc output folder is the root itself: "" + "/VIDEO_TS".
    return RemoveTrailingBackslash(path.parent_path().string());
}

bool IsDiscImageName(const std::string& path)
{
    const std::string extension = fs::path(path).extension().string();
    return SameTextIgnoringCase(extension, ".iso") || SameTextIgnoringCase(extension, ".img");
}

} // namespace tl
