#pragma once
// The thumbnail made by the conversion run, kept for the thumbnail run that
// follows it in the batch file. The conversion of OUT writes, beside OUT,
// ".tl-thumb-<stem>.jpg" and a record ".tl-thumb-<stem>.txt" naming the source
// (path, size, modification time), the picture asked for, and the source's
// probe report. The thumbnail run of <stem>.jpg in the same folder takes the
// picture when the record matches its own request exactly, and reports as if
// it had made it; either way it removes both files. Anything that does not
// match (another source, a changed file, another seek point or size, a record
// that cannot be read) leaves the thumbnail run to do its own work.
#include <optional>
#include <string>

namespace tl::transcoder {

struct ThumbnailCacheFiles {
    std::string picture;
    std::string record;
};

// The cache files beside output (for OUT of either command line).
ThumbnailCacheFiles CacheFilesFor(const std::string& output);

// What the thumbnail run must ask for to take the cached picture.
struct ThumbnailKey {
    std::string input;
    double seekSeconds = 0.0;
    int width = 0;
    int height = 0;
};

// The record's text for key and the probe report; empty when the source
// cannot be identified or its path cannot go on one line of the record.
std::string CacheRecord(const ThumbnailKey& key, const std::string& probeText);

// The probe report kept in recordText when it matches key and the source is
// still the file it was, else nullopt.
std::optional<std::string> MatchCacheRecord(const std::string& recordText, const ThumbnailKey& key);

void RemoveCacheFiles(const ThumbnailCacheFiles& files);

} // namespace tl::transcoder
