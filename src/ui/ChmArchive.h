#pragma once
// Read access to a compiled help file (CHM): the pages and pictures stored
// in it, by their path inside the file ("/page.html").
#include <memory>
#include <optional>
#include <string>

struct chmFile;

namespace tl::ui {

class ChmArchive {
public:
    ChmArchive() = default;
    // A file that is missing or is not a compiled help file leaves the
    // archive closed.
    explicit ChmArchive(const std::string& path);

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    // The stored object, or nothing when the archive has no such entry. A
    // path without a leading "/" is taken from the root.
    std::optional<std::string> Read(const std::string& objectPath) const;
    bool Contains(const std::string& objectPath) const;

private:
    struct Closer {
        void operator()(chmFile* file) const;
    };
    std::string path_;
    std::unique_ptr<chmFile, Closer> file_;
};

} // namespace tl::ui
