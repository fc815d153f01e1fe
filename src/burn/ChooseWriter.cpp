/*
 * Resolves what a user typed into one entry of a writer list, giving either a zero-based index or
 * a one-line error. The input is trimmed and then tried three ways in turn: as a whole 1-based
 * number, as an exact case-insensitive name over several fields in list order, and last as a part
 * of each writer's listed text. That part must fit exactly one writer, and an ambiguous part
 * yields an error that names every writer it fits.
 */
#include "burn/ChooseWriter.h"

#include <charconv>
#include <vector>

#include "app/Format.h"
#include "burn/DeviceFinder.h"
#include "burn/WriterList.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"

namespace tl {

// Joins the three fields with no separator, so "E:", "Writer" and "Vendor" give "E:WriterVendor".
// Names are matched against this same text, and ambiguity errors show it.
std::string WriterText(const TsbWriterList& writers, int index)
{
    const TsbDeviceItem& item = writers.Item(index);
    return item.DriveLetter + item.Product + item.Vendor;
}

WriterChoice ChooseWriter(const TsbWriterList& writers, const std::string& nameOrNumber)
{
    WriterChoice choice;
    const int count = static_cast<int>(writers.WriterCount());
    if (count == 0) {
        choice.error = Text("IDS_Main_MSG_NoFindDevice");
        return choice;
    }
    const std::string wanted = Trim(nameOrNumber);
    if (wanted.empty()) {
        choice.error = Text("TLAPP_WriterNotNamed");
        return choice;
    }

    int number = 0;
    const char* last = wanted.data() + wanted.size();
    // Only input that parses entirely as an int counts as a number. With three writers, "2" picks
    // index 1, while "0", "4" and "-1" give the range error, worded for one writer when the count
    // is 1. Input such as "2a" fails the end check and falls through to the name checks.
    if (auto [end, ec] = std::from_chars(wanted.data(), last, number); ec == std::errc() && end == last) {
        if (number < 1 || number > count)
            choice.error = Format(Text(count == 1 ? "TLAPP_NoWriterNumberOne" : "TLAPP_NoWriterNumber"),
                                  {wanted, std::int64_t{count}});
        else
            choice.index = number - 1;
        return choice;
    }

    // Whole names first, in list order.
    for (int i = 0; i < count; ++i) {
        const TsbDeviceItem& item = writers.Item(i);
        const std::string letter = item.DriveLetter;
        // The first writer in list order that fits any of these fields wins, even if a later one
        // would fit as well.
        if (SameTextIgnoringCase(wanted, WriterText(writers, i)) || SameTextIgnoringCase(wanted, item.Product) ||
            (!item.DeviceName.empty() && SameTextIgnoringCase(wanted, item.DeviceName)) ||
            (!letter.empty() &&
             (SameTextIgnoringCase(wanted, letter) ||
              (letter.size() == 2 && letter[1] == ':' && SameTextIgnoringCase(wanted, letter.substr(0, 1)))))) {
            choice.index = i;
            return choice;
        }
    }

    // Then a part of the listed text, when it points at one writer only.
    const std::string lowerWanted = AsciiLower(wanted);
    // Case is ignored by lowering both sides in ASCII. A part such as "writer" that fits entries 1
    // and 2 gives an error listing " 1 (text) 2 (text)".
    std::vector<int> matches;
    for (int i = 0; i < count; ++i)
        if (AsciiLower(WriterText(writers, i)).find(lowerWanted) != std::string::npos)
            matches.push_back(i);
    if (matches.size() == 1) {
        choice.index = matches.front();
        return choice;
    }
    if (matches.empty()) {
        choice.error = Format(Text("TLAPP_NoWriterIsNamed"), {wanted});
    } else {
        std::string fitting;
        for (int i : matches)
            fitting += " " + std::to_string(i + 1) + " (" + WriterText(writers, i) + ")";
        choice.error = Format(Text("TLAPP_WriterAmbiguous"), {wanted, fitting});
    }
    return choice;
}

} // namespace tl
