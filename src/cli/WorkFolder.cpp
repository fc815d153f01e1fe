/*
 * Makes a working folder together with any missing parents, and can undo that again.
 * MakeWorkFolder walks up from the normalized absolute path, collecting missing folders until it
 * reaches one that exists, then creates them outermost first; if one fails, those it made are
 * removed innermost first. RemoveMadeFolders undoes a successful call the same way.
 */
#include "cli/WorkFolder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "cli/CliText.h"

namespace fs = std::filesystem;

namespace tl::cli {

std::string MakeWorkFolder(const std::string& folder, std::vector<fs::path>* madeFolders)
{
    std::error_code ec;
    fs::path target = fs::absolute(fs::path(folder), ec).lexically_normal();
    if (ec)
        return ec.message();
    // "/a/b/" keeps an empty filename after normalizing; taking the parent checks and walks "/a/b"
    // itself.
    if (target.filename().empty() && target.has_parent_path())
        target = target.parent_path(); // a trailing separator
    if (fs::is_directory(target, ec))
        return {};

    // The missing folders, outermost first.
    std::vector<fs::path> missing;
    for (fs::path p = target; !p.empty(); p = p.parent_path()) {
        const fs::file_status status = fs::status(p, ec);
        // A not_found error is expected for a missing folder; any other error stops the walk.
        if (ec && status.type() != fs::file_type::not_found)
            return p.string() + ": " + ec.message();
        if (fs::exists(status)) {
            if (!fs::is_directory(status))
                return CliText("TLAPP_CliNotAFolder", {p.string()});
            break;
        }
        missing.insert(missing.begin(), p);
        // A root is its own parent, so the loop ends there.
        if (p == p.parent_path())
            break;
    }

    std::vector<fs::path> made;
    for (const fs::path& p : missing) {
        std::error_code makeError;
        fs::create_directory(p, makeError);
        std::error_code check;
        if (makeError || !fs::is_directory(p, check)) {
            std::string reason = makeError ? makeError.message() : CliText("TLAPP_CliCannotBeCreated");
            // Reverse order empties each inner folder before its outer one is removed.
            for (auto it = made.rbegin(); it != made.rend(); ++it) {
                std::error_code ignored;
                fs::remove(*it, ignored);
            }
            return reason;
        }
        made.push_back(p);
    }
    if (madeFolders)
        *madeFolders = std::move(made);
    return {};
}

void RemoveMadeFolders(const std::vector<fs::path>& made)
{
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored); // fails, as it should, for a folder that holds something
    }
}

} // namespace tl::cli
