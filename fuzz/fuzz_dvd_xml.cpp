// dvd.xml with any folder names: both variants are well-formed XML (tags
// balanced, attribute values quoted and escaped, no line break inside a
// line), and every file attribute reads back as exactly the path meant.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "authoring/DvdXmlWriter.h"

namespace {

// The characters XML text may hold: valid UTF-8 without control characters
// (tab aside). Folders with anything else are refused before dvd.xml is
// written; they are left out here.
bool IsXmlText(const std::string& s)
{
    // Walks the string one UTF-8 sequence at a time; the lead byte's high bits give the number of
    // continuation bytes and its low bits start the code point. For example, C3 A9 gives extra 1
    // and cp 3, then (3 << 6) | 0x29 = 0xE9.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return false;
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        // i + extra is the index of the last continuation byte, so a sequence cut short by the
        // string's end is refused rather than read past it.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // kMin is indexed by the continuation count and refuses overlong forms (C0 80 decodes to
        // 0, below 0x80). Surrogates and U+FFFE/U+FFFF are refused like control characters.
        static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

// The text an attribute value or character data stands for; nothing when it
// holds a raw '<' or an '&' that starts no known entity.
std::optional<std::string> Unescape(const std::string& s)
{
    // Only the five predefined entities are known, so numeric references such as "&#38;" make the
    // text invalid here. A raw '>' passes through unchanged.
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '<')
            return std::nullopt;
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        bool known = false;
        for (const auto& [entity, c] : kEntities) {
            const std::string e(entity);
            // compare clamps its length at the string's end, so a truncated "&am" at the end
            // matches no entity and is refused.
            if (s.compare(i, e.size(), e) == 0) {
                out += c;
                i += e.size();
                known = true;
                break;
            }
        }
        if (!known)
            return std::nullopt;
    }
    return out;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// A small well-formedness check of the document the lines make; returns the
// file attributes in order.
std::vector<std::string> CheckDocument(const std::vector<std::string>& lines)
{
    // Each line is checked for line breaks before it is joined with CR LF, so a break inside one
    // line cannot pass as a line boundary.
    std::string doc;
    for (const std::string& line : lines) {
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        doc += line;
        doc += "\r\n";
    }
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    // The document must begin with exactly this declaration and its CR LF, byte for byte.
    FUZZ_CHECK(doc.compare(0, declaration.size(), declaration) == 0);

    std::vector<std::string> open;
    std::vector<std::string> files;
    std::size_t i = declaration.size();
    bool rootSeen = false;
    while (i < doc.size()) {
        if (doc[i] != '<') {
            const std::size_t next = doc.find('<', i);
            const std::string text = doc.substr(i, next == std::string::npos ? std::string::npos : next - i);
            FUZZ_CHECK(Unescape(text).has_value());
            // Outside any open element only whitespace may appear, such as the CR LF after the
            // root closes.
            FUZZ_CHECK(!open.empty() || text.find_first_not_of(" \r\n\t") == std::string::npos);
            if (next == std::string::npos)
                break;
            i = next;
            continue;
        }
        ++i;
        // A closing tag takes neither spaces nor attributes: its name must be followed directly by
        // '>'.
        const bool closing = i < doc.size() && doc[i] == '/';
        if (closing)
            ++i;
        std::string name;
        while (i < doc.size() && IsNameChar(doc[i]))
            name += doc[i++];
        FUZZ_CHECK(!name.empty());
        if (closing) {
            FUZZ_CHECK(i < doc.size() && doc[i] == '>');
            FUZZ_CHECK(!open.empty() && open.back() == name);
            open.pop_back();
            ++i;
            continue;
        }
        // A second top-level element after the root has closed fails here.
        FUZZ_CHECK(!open.empty() || !rootSeen);
        rootSeen = true;
        // attributes
        for (;;) {
            while (i < doc.size() && doc[i] == ' ')
                ++i;
            FUZZ_CHECK(i < doc.size());
            // On break, i is left at '>' or "/>", and the branch after the loop consumes it.
            if (doc[i] == '>' || doc.compare(i, 2, "/>") == 0)
                break;
            std::string attribute;
            while (i < doc.size() && IsNameChar(doc[i]))
                attribute += doc[i++];
            FUZZ_CHECK(!attribute.empty());
            FUZZ_CHECK(doc.compare(i, 2, "=\"") == 0);
            i += 2;
            // The value ends at the next '"', so a quote the writer failed to escape would end it
            // early and make the following check fail.
            const std::size_t end = doc.find('"', i);
            FUZZ_CHECK(end != std::string::npos);
            const auto value = Unescape(doc.substr(i, end - i));
            FUZZ_CHECK(value.has_value());
            // The file attributes of all elements are collected in document order, which is the
            // order the fuzzer's expected list follows.
            if (attribute == "file")
                files.push_back(*value);
            i = end + 1;
        }
        // '>' pushes the name so that its closing tag can be matched later; "/>" closes the
        // element at once without touching the stack.
        if (doc[i] == '>') {
            open.push_back(name);
            ++i;
        } else {
            i += 2;
        }
    }
    FUZZ_CHECK(rootSeen && open.empty());
    return files;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const int titles = in.ConsumeIntegralInRange(1, 99);
    const std::string tempDir = in.ConsumeRandomLengthString(64);
    const std::string resourcesDir = in.ConsumeRemainingBytesAsString();

    // The round trip runs before the text filter below, so XmlEscape is tested on any bytes,
    // including invalid UTF-8.
    FUZZ_CHECK(Unescape(tl::XmlEscape(tempDir)) == tempDir);
    if (!IsXmlText(tempDir) || !IsXmlText(resourcesDir))
        return 0;

    // The expected order is the resources file, then one menu file per menu page, then one file
    // per title numbered from 0.
    std::vector<std::string> expected = {resourcesDir + "empty.mpg"};
    for (int p = 0; p < tl::MenuPageCount(titles); ++p)
        expected.push_back(tempDir + "menu_final_" + std::to_string(p) + ".mpg");
    for (int k = 0; k < titles; ++k)
        expected.push_back(tempDir + std::to_string(k) + ".mpg");
    FUZZ_CHECK(CheckDocument(tl::MenuDvdXmlLines(tempDir, resourcesDir, titles)) == expected);

    // Without menus, the same list is expected with the menu page entries at positions 1 through
    // MenuPageCount(titles) removed.
    expected.erase(expected.begin() + 1, expected.begin() + 1 + tl::MenuPageCount(titles));
    FUZZ_CHECK(CheckDocument(tl::NoMenuDvdXmlLines(tempDir, resourcesDir, titles)) == expected);
    return 0;
}
