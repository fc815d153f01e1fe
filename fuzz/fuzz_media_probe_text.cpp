// The media probe's text handling: the extension of any path, the filter
// test against any filter lines, the open dialog's filter, the rejection of
// any probed record and its play time; no memory errors, no undefined
// behaviour, and answers that agree with the path.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "app/Globals.h"
#include "project/FileItem.h"
#include "project/MediaProbe.h"
#include "project/SizeBudget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    tl::OpenFilterList.clear();
    for (std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 3); n > 0; --n)
        tl::OpenFilterList.push_back(in.ConsumeRandomLengthString(48));
    const std::string filter = tl::BuildOpenFilter();
    FUZZ_CHECK(filter.size() >= tl::OpenFilterList.size() * 2);

    tl::TFileItem item;
    item.CompleteName = in.ConsumeRandomLengthString(16);
    item.FileSize = in.ConsumeRandomLengthString(16);
    item.PlayTime = in.ConsumeRandomLengthString(24);
    item.VideoCount = in.ConsumeRandomLengthString(4);
    item.AudioCount = in.ConsumeRandomLengthString(4);
    (void)tl::RejectionKey(item);
    (void)tl::PlayTimeMs(item.PlayTime);
    FUZZ_CHECK(tl::TitleSubItems(item).size() == 16);

    const std::string path = in.ConsumeRemainingBytesAsString();
    const std::string ext = tl::FileExtension(path);
    if (!ext.empty()) {
        FUZZ_CHECK(ext.front() == '.');
        FUZZ_CHECK(ext.find('/') == std::string::npos);
        FUZZ_CHECK(path.compare(path.size() - ext.size(), ext.size(), ext) == 0);
    }
    (void)tl::IsAcceptedExtension(ext);
    return 0;
}
