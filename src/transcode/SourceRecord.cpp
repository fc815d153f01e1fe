/*
 * Stores a title's probe report together with a description of its source, and checks later that
 * the source has not changed. A record is a fixed first line, then the source's path, size and
 * modification time in nanoseconds, then a mark, then the report. Matching rebuilds that exact
 * head from the file as it is now and returns only what follows it, so any change in path, size or
 * time makes the record unusable.
 */
#include "transcode/SourceRecord.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tl::transcoder {

namespace {

constexpr const char* kMagic = "tessaline source 1\n";
constexpr const char* kReportMark = "probe:\n";

} // namespace

std::optional<std::string> SourceIdentity(const std::string& source)
{
    // A line break in the path could split the "input=" line and pass for other fields, so such a
    // path has no identity and no record can match it.
    if (source.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
    std::error_code ec;
    const auto size = fs::file_size(source, ec);
    if (ec)
        return std::nullopt;
    const auto time = fs::last_write_time(source, ec);
    if (ec)
        return std::nullopt;
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return "input=" + source + "\nsize=" + std::to_string(size) + "\nmtime=" + std::to_string(ticks) + "\n";
}

std::string SourceRecordFor(const std::string& output)
{
    const fs::path p(output);
    // Only the last extension is dropped: an output "/tmp/w/3.mpg" gives "/tmp/w/.tl-probe-3.txt".
    return (p.parent_path() / (".tl-probe-" + p.stem().string() + ".txt")).string();
}

std::string SourceRecordText(const std::string& source, const std::string& report)
{
    const auto identity = SourceIdentity(source);
    if (!identity)
        return {};
    return kMagic + *identity + kReportMark + report;
}

std::optional<std::string> MatchSourceRecord(const std::string& recordText, const std::string& source)
{
    const auto identity = SourceIdentity(source);
    if (!identity)
        return std::nullopt;
    const std::string head = kMagic + *identity + kReportMark;
    // A record shorter than the head simply compares unequal here, so it is rejected instead of
    // failing.
    if (recordText.compare(0, head.size(), head) != 0)
        return std::nullopt;
    return recordText.substr(head.size());
}

} // namespace tl::transcoder
