/*
 * Turns the window program's arguments into the file paths to add, skipping options until a "--"
 * is met.
 */
#include "ui/CommandLineFiles.h"

#include <QUrl>
#include <filesystem>
#include <system_error>

#include "ui/QtPrompts.h"

namespace tl::ui {

std::vector<std::string> CommandLineFiles(const QStringList& arguments)
{
    std::vector<std::string> files;
    bool onlyFiles = false;
    // Index 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.isEmpty())
            continue;
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
            continue;
        }
        if (!onlyFiles && argument.startsWith('-'))
            continue;
        std::string path =
            argument.startsWith("file:", Qt::CaseInsensitive) ? S(QUrl(argument).toLocalFile()) : S(argument);
        if (path.empty())
            continue;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        // When absolute fails, the path is kept as it was given.
        files.push_back(ec ? path : absolute.lexically_normal().string());
    }
    return files;
}

} // namespace tl::ui
