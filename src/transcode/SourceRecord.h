#pragma once
// A source's probe report kept in a file beside a title's output, so that the
// transcoder adapter need not probe the source again. The run's source prober
// writes ".tl-probe-<stem>.txt" beside OUT before the title's batch file runs;
// the adapter takes the report when the record names its source as the file
// still is (path, size, modification time) and removes the record either way.
// A missing, foreign or stale record leaves the adapter to probe on its own.
#include <optional>
#include <string>

namespace tl::transcoder {

// "input=…\nsize=…\nmtime=…\n" for the file as it is now; nullopt when it
// cannot be read or its path cannot go on one line.
std::optional<std::string> SourceIdentity(const std::string& source);

// The record file of the title written to output.
std::string SourceRecordFor(const std::string& output);

// The record's text for source and report; empty when the source cannot be
// identified.
std::string SourceRecordText(const std::string& source, const std::string& report);

// The report kept in recordText when it names source as the file is now.
std::optional<std::string> MatchSourceRecord(const std::string& recordText, const std::string& source);

} // namespace tl::transcoder
