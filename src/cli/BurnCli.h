#pragma once
// The burning side of tessaline-cli: the writer list on the command line, the
// choice of writer and speed, and the answers to the burn session's questions.
#include <optional>
#include <ostream>
#include <string>

#include "burn/WriterList.h"
#include "platform/UserPrompts.h"

namespace tl {
class TsbBurner;
}

namespace tl::cli {

class CliPrompts;

// The writer list of a program without a window: it remembers the entries.
class TextWriterView : public WriterListView {
public:
    void ClearWriters() override { entries.clear(); }
    void AddWriter(const std::string& text) override { entries.push_back(text); }
    void SetWriterIndex(int i) override { index = i; }
    void DiscStateChanged() override {}
    std::vector<std::string> entries;
    int index = -1;
};

// "1: E:Image WriterTessaline  DVD+R, Used Space:0 MB, Free Space:4482.63 MB  speeds: 2.0x (2770 KB/sec), …"
// one line per writer; the chosen one is left selected as it was.
void PrintWriters(std::ostream& out, TsbWriterList& writers, TextWriterView& view, TsbBurner& burner);

// The speed entry for --speed ("4", "4x", "4.0x"); nullopt when the writer has no such speed.
std::optional<std::size_t> FindSpeed(const std::string& spec, const TsbBurner& burner);

// The burn session's questions from the command line: the erase offer is
// answered from --erase-if-needed, "insert another disc" always with Cancel
// (nobody is there to change it); every other box goes to the inner prompts.
class BurnPrompts : public UserPrompts {
public:
    // waitForDisc: the question for the next copy's disc waits for a line on
    // standard input (a terminal); otherwise it is answered with OK.
    BurnPrompts(CliPrompts& inner, bool eraseIfNeeded, bool waitForDisc = false)
        : inner_(inner), erase_(eraseIfNeeded), waitForDisc_(waitForDisc)
    {}
    MsgResult Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons) override;
    MsgResult ButtonCaptionDialog(const std::string& text, const std::string& caption, MsgKind kind,
                                  const std::vector<std::string>& captions, MsgButtons buttons) override;
    void ShowError(const std::string& text) override;

private:
    CliPrompts& inner_;
    bool erase_;
    bool waitForDisc_;
};

} // namespace tl::cli
