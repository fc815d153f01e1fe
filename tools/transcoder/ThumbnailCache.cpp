#include "ThumbnailCache.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tl::transcoder {

namespace {

constexpr const char* kMagic = "tessaline thumbnail 2";
constexpr const char* kProbeMark = "probe:";

// Source path, size and modification time: a file replaced or rewritten
// between the two command lines no longer matches.
std::optional<std::string> Identity(const std::string& input)
{
    if (input.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(input, ec);
    if (ec)
        return std::nullopt;
    const auto time = fs::last_write_time(input, ec);
    if (ec)
        return std::nullopt;
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return "input=" + input + "\nsize=" + std::to_string(size) + "\nmtime=" + std::to_string(ticks) + "\n";
}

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
    const auto identity = Identity(key.input);
    if (!identity)
        return {};
    return std::string(kMagic) + "\n" + *identity + Request(key) + kProbeMark + "\n" + probeText;
}

std::optional<std::string> MatchCacheRecord(const std::string& recordText, const ThumbnailKey& key)
{
    const auto identity = Identity(key.input);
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
