/*
 * Command-line helpers for burning. PrintWriters lists every writer with its disc state and
 * speeds, and FindSpeed maps a --speed text to an index in the burner's speed list. BurnPrompts
 * answers three of the burn session's questions itself and passes every other one to the inner
 * prompts.
 */
#include "cli/BurnCli.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "app/Globals.h"
#include "burn/Burner.h"
#include "burn/DeviceFinder.h"
#include "cli/CliPrompts.h"
#include "cli/CliText.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"

namespace tl::cli {

void PrintWriters(std::ostream& out, TsbWriterList& writers, TextWriterView& view, TsbBurner& burner)
{
    // Read before the loop, since each SelectWriter below moves view.index.
    const int chosen = view.index;
    for (std::size_t i = 0; i < view.entries.size(); ++i) {
        // Selecting opens the writer and refills the burner's speed list, which is what the line
        // prints.
        writers.SelectWriter(static_cast<int>(i));
        std::string speeds;
        for (const auto& speed : burner.WriteSpeeds.Items)
            speeds += (speeds.empty() ? "" : ", ") + speed.StrSpeed;
        out << (i + 1) << ": " << view.entries[i] << "  " << writers.StatusBarText() << "  "
            << CliText("TLAPP_CliSpeeds", {speeds.empty() ? CliText("TLAPP_CliNoSpeeds") : speeds}) << '\n';
    }
    // With no earlier choice, the last writer printed stays selected.
    if (chosen >= 0)
        writers.SelectWriter(chosen);
}

std::optional<std::size_t> FindSpeed(const std::string& spec, const TsbBurner& burner)
{
    // "4.0X" lowers to "4.0x", loses the x, then ".0", and parses as 4. "4.5x" leaves "4.5", where
    // parsing stops at the dot and nothing matches.
    std::string digits = AsciiLower(spec);
    if (!digits.empty() && digits.back() == 'x')
        digits.pop_back();
    if (digits.size() > 2 && digits.compare(digits.size() - 2, 2, ".0") == 0)
        digits.resize(digits.size() - 2);
    int x = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), x);
    // Empty text, or text with characters after the number, gives nullopt.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    for (std::size_t i = 0; i < burner.WriteSpeeds.Items.size(); ++i)
        if (burner.WriteSpeeds.Items[i].SpeedInPoint == x)
            return i;
    return std::nullopt;
}

namespace {

// Whether text is the catalogue format key filled in: the same up to its
// first placeholder and after its last one.
bool IsFilledIn(const std::string& text, const std::string& format)
{
    const std::size_t first = format.find('%');
    const std::size_t last = format.rfind('%');
    if (first == std::string::npos)
        return text == format;
    const std::string head = format.substr(0, first);
    // The tail starts two characters after the last %: a format "Disc %1 ready" gives head "Disc "
    // and tail " ready".
    const std::string tail = format.substr(std::min(format.size(), last + 2));
    return text.size() >= head.size() + tail.size() && text.rfind(head, 0) == 0 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

MsgResult BurnPrompts::Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons)
{
    if (buttons == MsgButtons::OkCancel && IsFilledIn(text, Text("TLAPP_NextCopy"))) {
        // Someone at a terminal changes the disc and says so; otherwise the
        // writer brings the next disc itself (a virtual writer) or the disc
        // check finds none.
        if (!waitForDisc_) {
            // Without waitForDisc the question is answered OK at once.
            inner_.Say(CliText("TLAPP_CliNextCopyOk", {text}));
            return MsgResult::Ok;
        }
        inner_.Say(CliText("TLAPP_CliNextCopyWait", {text}));
        std::string line;
        // Any line, even an empty one, means OK; end of input means Cancel.
        return std::getline(std::cin, line) ? MsgResult::Ok : MsgResult::Cancel;
    }
    if (buttons == MsgButtons::OkCancel && text == Text("IDS_Main_NoEnoughSpaceToErase")) {
        // The erase offer follows --erase-if-needed.
        inner_.Say(CliText(erase_ ? "TLAPP_CliYesEraseIfNeeded" : "TLAPP_CliNoEraseIfNeeded", {text}));
        return erase_ ? MsgResult::Ok : MsgResult::Cancel;
    }
    if (buttons == MsgButtons::OkCancel && text == Text("IDS_main_MSG_PleaseCheckWriteDevice")) {
        inner_.Say(CliText("TLAPP_CliCancelAnswer", {text}));
        // This question is always answered Cancel.
        return MsgResult::Cancel;
    }
    return inner_.Message(text, caption, kind, buttons);
}

MsgResult BurnPrompts::ButtonCaptionDialog(const std::string& text, const std::string& caption, MsgKind kind,
                                           const std::vector<std::string>& captions, MsgButtons buttons)
{
    return inner_.ButtonCaptionDialog(text, caption, kind, captions, buttons);
}

void BurnPrompts::ShowError(const std::string& text)
{
    inner_.ShowError(text);
}

} // namespace tl::cli
