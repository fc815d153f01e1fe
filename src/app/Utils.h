#pragma once
// Small path and text helpers shared by every subsystem.
#include <functional>
#include <string>
#include <string_view>

namespace tl {

// The file name without folder and without its extension.
std::string FileBaseName(const std::string& path);
// Appends the platform's folder separator unless the text already ends with it.
std::string AddTrailingBackslash(const std::string& path);
// Drops a trailing folder separator.
std::string RemoveTrailingBackslash(const std::string& path);
// Deletes a folder with everything in it; true when the folder is gone.
bool DeleteFolderTree(const std::string& folder);
// Nested busy cursor; the front end installs the hook that shows it.
void BusyCursorOn();
void BusyCursorOff();
int BusyCursorDepth();
// Called with true when the depth goes from 0 to 1 and with false when it
// returns to 0. An empty function removes the hook.
void SetBusyCursorHook(std::function<void(bool busy)> hook);
// 0 here: not a Windows system.
int WindowsVersion();
// Special folder path: id 26 is the per-user application-data folder
// ($XDG_DATA_HOME, else ~/.local/share), without a trailing separator and
// created when create is set. Other ids give empty text, as does a failure.
std::string SpecialFolderPath(int folderId, bool create);

// Blank-trim as the tools' texts need it (characters up to and including ' ').
std::string Trim(const std::string& text);

// Line breaks in names. Linux allows CR and LF in file names; a name that
// holds one would split the line of a batch file or a tool text in two, and
// the second half would be read as a command of its own.
bool HasLineBreak(std::string_view text);
// A name for a message: every CR and LF shown as the sign U+23CE.
std::string VisibleLineBreaks(std::string_view text);
// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view text);
// A folder path that can go into batch lines and XML files: no control
// character (line breaks included, nor DEL) and well-formed UTF-8.
bool IsUsableFolderPath(std::string_view path);
// Raises tl::Error when value holds a line break: what the caller checked or
// not, a tool text is never written with a line split by a value.
void RequireSingleLine(std::string_view value, std::string_view fileName);

} // namespace tl
