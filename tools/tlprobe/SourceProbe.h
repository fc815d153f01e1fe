#pragma once
// The transcoder adapter's probe report of a source, made with the media
// libraries themselves: the text "ffprobe -v error -show_entries … -of default"
// prints for the entries the adapter asks for (transcoder/Probe.h), byte for
// byte, so that the adapter reads it as its own probe's.
#include <optional>
#include <string>

namespace tl::prober {

// The report for the file at url ("file:" and a path), or nullopt whenever
// the report might not be the one ffprobe gives: a file that cannot be opened
// or read, a stream without a usable decoder, text that is not clean UTF-8, a
// value ffprobe would print in another way. The adapter then probes itself.
std::optional<std::string> ProbeReport(const std::string& url);

} // namespace tl::prober
