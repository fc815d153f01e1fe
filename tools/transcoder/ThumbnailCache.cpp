#include "ThumbnailCache.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "transcode/SourceRecord.h"

namespace fs = std::filesystem;

namespace tl::transcoder {

namespace {

constexpr const char* kMagic = "tessaline thumbnail 2";
constexpr const char* kProbeMark = "probe:";

std::string Request(const ThumbnailKey& key)
{
    char seek[64];
    std::snprintf(seek, sizeof seek, "%.3f", key.seekSeconds);
    return std::string("seek=") + seek + "\nsize=" + std::to_string(key.width) + "x" + std::to_string(key.height) +
           "\n";
}

} // namespace

ThumbnailCacheFiles CacheFilesFor(const std::string& output)
{
    const fs::path p(output);
    const std::string base = (p.parent_path() / (".tl-thumb-" + p.stem().string())).string();
    return {base + ".jpg", base + ".txt"};
}

std::string CacheRecord(const ThumbnailKey& key, const std::string& probeText)
{
    const auto identity = SourceIdentity(key.input);
    if (!identity)
        return {};
    return std::string(kMagic) + "\n" + *identity + Request(key) + kProbeMark + "\n" + probeText;
}

std::optional<std::string> MatchCacheRecord(const std::string& recordText, const ThumbnailKey& key)
{
    const auto identity = SourceIdentity(key.input);
    if (!identity)
        return std::nullopt;
    const std::string head = std::string(kMagic) + "\n" + *identity + Request(key) + kProbeMark + "\n";
    if (recordText.compare(0, head.size(), head) != 0)
        return std::nullopt;
    return recordText.substr(head.size());
}

void RemoveCacheFiles(const ThumbnailCacheFiles& files)
{
    std::error_code ec;
    fs::remove(files.picture, ec);
    fs::remove(files.record, ec);
}

} // namespace tl::transcoder
