#pragma once
// Path and folder helpers shared by every layer.
#include <string>
#include <string_view>

namespace tl {

// The file name without folder and without its extension.
std::string FileBaseName(const std::string& path);
// Appends the platform's folder separator unless the text already ends with it.
std::string AddTrailingBackslash(const std::string& path);
// Drops a trailing folder separator.
std::string RemoveTrailingBackslash(const std::string& path);
enum class FolderRemoval { StopAtFirstFailure, KeepGoing };
// Deletes a folder with everything in it; true when the folder is gone. A
// symbolic link (the folder itself or an entry) is removed as a link and never
// followed. By default the walk stops at the first entry that cannot be
// removed; KeepGoing removes whatever it can.
bool DeleteFolderTree(const std::string& folder, FolderRemoval rule = FolderRemoval::StopAtFirstFailure);
// Special folder path: id 26 is the per-user application-data folder
// ($XDG_DATA_HOME, else ~/.local/share), without a trailing separator and
// created when create is set. Other ids give empty text, as does a failure.
std::string SpecialFolderPath(int folderId, bool create);
// The user's home folder: $HOME, else the user database's entry; empty when
// neither says.
std::string HomeFolder();
// The user's folder for state worth keeping between runs but not worth a
// backup (logs): $XDG_STATE_HOME when absolute, else ~/.local/state; without
// a trailing separator, empty when there is no home folder.
std::string UserStateFolder();
// The running program's file, as a full path; empty when the system does not say.
std::string ProgramPath();
// The folder of the running program, with a trailing separator.
std::string ProgramFolder();
// A path as a settings file gives it: "~" and "~/..." lie in the user's home
// folder, a relative path below baseFolder ("." when empty), an absolute path
// stays as it is, and so does an empty one.
std::string ExpandUserPath(const std::string& path, const std::string& baseFolder);

// A folder path that can go into batch lines and XML files: no control
// character (line breaks included, nor DEL) and well-formed UTF-8.
bool IsUsableFolderPath(std::string_view path);

} // namespace tl
