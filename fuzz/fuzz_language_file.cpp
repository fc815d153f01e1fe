// Language files: any file loads without memory errors or hangs; every text
// it gives holds line breaks only as CR LF pairs, and the escaping that
// writes a text back puts it on one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "FuzzCheck.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"

namespace {

// One file per fuzzing process, in a folder of its own.
const std::string& ScratchFile()
{
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tl-fuzz-lang-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern + "/fuzz.lng";
    }();
    return path;
}

bool BreaksArePairs(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = ScratchFile();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    tl::ResetCatalogue();
    tl::LoadLanguage(path);
    for (std::size_t i = 0; i < tl::kCatalogueSize; ++i) {
        const std::string& text = tl::CatalogueText(i);
        FUZZ_CHECK(BreaksArePairs(text));
        const std::string escaped = tl::EscapeLineBreaks(text);
        FUZZ_CHECK(escaped.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(BreaksArePairs(tl::UnescapeLineBreaks(escaped)));
    }

    // The catalogue's keys: found for exactly themselves.
    const std::string key(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    const std::size_t index = tl::CatalogueIndex(key);
    FUZZ_CHECK(index == tl::kCatalogueSize || key == tl::CatalogueEntryAt(index).key);
    return 0;
}
