/*
 * Builds and checks the record that lets a thumbnail run reuse the picture a conversion run made.
 * A record is the fixed first line, then the requested seek and size, then the source record
 * produced by SourceRecordText. Matching compares the first two parts as exact text and leaves the
 * check on the source to MatchSourceRecord.
 */
#include "ThumbnailCache.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "transcode/SourceRecord.h"

namespace fs = std::filesystem;

namespace tl::transcoder {

namespace {

// The picture asked for, then the source's own record (its identity and its
// probe report).
constexpr const char* kMagic = "tessaline thumbnail 3\n";

// The seek is printed with three decimals, so 2.5 and 2.5001 ask for the same picture; a seek of
// 2.5 at 150x114 gives "seek=2.500\nsize=150x114\n".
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
    // Only the stem is used, so "out/movie.mpg" and "out/movie.jpg" both give
    // "out/.tl-thumb-movie", which is how the two runs find the same files.
    const std::string base = (p.parent_path() / (".tl-thumb-" + p.stem().string())).string();
    return {base + ".jpg", base + ".txt"};
}

std::string CacheRecord(const ThumbnailKey& key, const std::string& probeText)
{
    const std::string source = SourceRecordText(key.input, probeText);
    // Without a source record no cache is offered at all.
    if (source.empty())
        return {};
    return kMagic + Request(key) + source;
}

std::optional<std::string> MatchCacheRecord(const std::string& recordText, const ThumbnailKey& key)
{
    const std::string head = kMagic + Request(key);
    // A record that is shorter than or differs from the expected head fails here.
    if (recordText.compare(0, head.size(), head) != 0)
        return std::nullopt;
    return MatchSourceRecord(recordText.substr(head.size()), key.input);
}

void RemoveCacheFiles(const ThumbnailCacheFiles& files)
{
    // The error_code overload means a file that is already gone, or any other removal error, is
    // ignored rather than thrown.
    std::error_code ec;
    fs::remove(files.picture, ec);
    fs::remove(files.record, ec);
}

} // namespace tl::transcoder
