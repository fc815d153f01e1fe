#pragma once
// Files named on the window program's command line ("tessaline a.mp4 b.mkv",
// as a file manager's "Open with" passes them), to be added like the Add
// command adds chosen files.
#include <QStringList>
#include <string>
#include <vector>

namespace tl::ui {

// The arguments after the program name as absolute paths, in their order:
// relative names are taken from the current folder and file:// addresses
// become paths. Options (starting with "-") and empty arguments are left out;
// after "--" every argument is a file.
std::vector<std::string> CommandLineFiles(const QStringList& arguments);

} // namespace tl::ui
