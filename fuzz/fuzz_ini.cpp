// INI documents: any bytes read and written without memory errors; a key
// written with a plain name and value reads back as written, and writing it
// again changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/IniFile.h"

namespace {

bool IsPlainName(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A value the profile routines hand back unchanged.
bool IsPlainValue(const std::string& s)
{
    if (s.size() > tl::kIniMaxValueLength || s.find_first_of("\r\n") != std::string::npos)
        return false;
    if (!s.empty() && (IsBlank(s.front()) || IsBlank(s.back())))
        return false;
    return !(s.size() >= 2 && s.front() == '"' && s.back() == '"');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string section = in.ConsumeRandomLengthString(32);
    const std::string key = in.ConsumeRandomLengthString(32);
    const std::string value = in.ConsumeRandomLengthString(64);
    auto doc = tl::IniDocument::FromText(in.ConsumeRemainingBytesAsString());

    const std::string read = doc.ReadString(section, key, "");
    FUZZ_CHECK(read.size() <= tl::kIniMaxValueLength);
    FUZZ_CHECK(read.find_first_of("\r\n") == std::string::npos);
    for (const std::string& line : doc.ReadSectionLines(section))
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);

    doc.WriteString(section, key, value);
    if (IsPlainName(section) && IsPlainName(key) && IsPlainValue(value)) {
        FUZZ_CHECK(doc.ReadString(section, key, "\x01missing") == value);
        const std::string written = doc.Text();
        doc.WriteString(section, key, value);
        FUZZ_CHECK(doc.Text() == written);
    }
    return 0;
}
