/*
 * Wraps a CHM file handle from chm_lib: the constructor opens it, the unique_ptr's closer closes
 * it, and each lookup resolves a rooted path before reading. A failed open leaves every lookup
 * empty.
 */
#include "ui/ChmArchive.h"

#include <chm_lib.h>
#include <limits>

namespace tl::ui {
namespace {

// Largest object we read: help pages and their pictures are small.
constexpr LONGUINT64 kMaxObjectSize = 64ull * 1024 * 1024;

// "page.html" becomes "/page.html"; an empty path becomes "/".
std::string Rooted(const std::string& objectPath)
{
    return !objectPath.empty() && objectPath.front() == '/' ? objectPath : "/" + objectPath;
}

} // namespace

void ChmArchive::Closer::operator()(chmFile* file) const
{
    chm_close(file);
}

ChmArchive::ChmArchive(const std::string& path) : path_(path), file_(chm_open(path.c_str())) {}

bool ChmArchive::Contains(const std::string& objectPath) const
{
    if (!file_)
        return false;
    chmUnitInfo info{};
    return chm_resolve_object(file_.get(), Rooted(objectPath).c_str(), &info) == CHM_RESOLVE_SUCCESS;
}

std::optional<std::string> ChmArchive::Read(const std::string& objectPath) const
{
    if (!file_)
        return std::nullopt;
    chmUnitInfo info{};
    if (chm_resolve_object(file_.get(), Rooted(objectPath).c_str(), &info) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // Objects larger than 64 MiB are refused rather than read.
    if (info.length > kMaxObjectSize)
        return std::nullopt;
    std::string data(static_cast<std::size_t>(info.length), '\0');
    // A zero-length object comes back as an empty string without calling the reader.
    if (data.empty())
        return data;
    const LONGINT64 got = chm_retrieve_object(file_.get(), &info, reinterpret_cast<unsigned char*>(data.data()), 0,
                                              static_cast<LONGINT64>(info.length));
    // A short read counts as a failure.
    if (got != static_cast<LONGINT64>(info.length))
        return std::nullopt;
    return data;
}

} // namespace tl::ui
