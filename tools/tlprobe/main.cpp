// tlprobe: probes the sources of a conversion run ahead of the transcoder.
//
//   tlprobe LIST
//
// LIST holds pairs of file names, each name ended by a NUL byte: a source,
// then the record file to write its probe report to (transcode/SourceRecord.h).
// For each pair in turn the record is written (complete or not at all) and the
// pair's number, counted from 0, is printed on a line of its own. A source
// that cannot be probed cleanly gets no record: the adapter then probes it
// itself. Exit code 0, or 2 when the list cannot be read.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/Error.h"
#include "platform/WholeFile.h"
#include "tlprobe/SourceProbe.h"
#include "transcode/SourceRecord.h"
#include "transcode/TranscoderContract.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> NulSeparated(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        items.push_back(text.substr(start, end - start));
    return items;
}

// Written under a temporary name and renamed, so that the adapter never reads
// half a record and a killed prober leaves only a temporary behind.
void WriteRecord(const std::string& record, const std::string& text)
{
    const fs::path path(record);
    const fs::path temp =
        path.parent_path() / (tl::transcoder::TempOutputTag(static_cast<long>(::getpid())) + path.filename().string());
    try {
        tl::WriteWholeFile(temp.string(), text);
    } catch (const tl::Error&) {
        std::error_code ec;
        fs::remove(temp, ec);
        return;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec)
        fs::remove(temp, ec);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: tlprobe LIST\n", stderr);
        return 2;
    }
    std::string list;
    try {
        list = tl::ReadWholeFile(argv[1]);
    } catch (const tl::Error& e) {
        std::fprintf(stderr, "tlprobe: %s\n", e.what());
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    const std::vector<std::string> items = NulSeparated(list);
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        const std::string& source = items[i];
        const std::string& record = items[i + 1];
        if (const auto report = tl::prober::ProbeReport("file:" + source)) {
            const std::string text = tl::transcoder::SourceRecordText(source, *report);
            if (!text.empty())
                WriteRecord(record, text);
        }
        std::printf("%zu\n", i / 2);
        std::fflush(stdout);
    }
    return 0;
}
