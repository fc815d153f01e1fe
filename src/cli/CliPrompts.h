#pragma once
// Message boxes and questions of a run without a window: every text goes to
// standard error as one line, and questions are answered from the command
// line. A question that offers to go on despite a fault (a title that could
// not be converted, an authored folder whose check failed) is answered "go
// on" only with --keep-going; any other question gets the cautious answer.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/UserPrompts.h"

namespace tl::cli {

class CliPrompts : public UserPrompts {
public:
    // beforeOutput runs before each text is written (it ends a progress line
    // drawn in place).
    CliPrompts(std::ostream& err, std::string programName, bool keepGoing, std::function<void()> beforeOutput = {},
               bool burnAnyway = false);

    MsgResult Message(const std::string& text, const std::string& caption, MsgKind kind, MsgButtons buttons) override;
    MsgResult ButtonCaptionDialog(const std::string& text, const std::string& caption, MsgKind kind,
                                  const std::vector<std::string>& captions, MsgButtons buttons) override;
    void ShowError(const std::string& text) override;

    // Writes one line "<program>: <text>" (line breaks inside become blanks).
    void Say(const std::string& text);

    // How many texts were written.
    int TextsShown() const { return textsShown_; }
    // A question was answered "go on" (only with --keep-going).
    bool WentOnDespiteFault() const { return wentOn_; }

private:
    std::ostream& err_;
    std::string programName_;
    bool keepGoing_;
    bool burnAnyway_;
    std::function<void()> beforeOutput_;
    int textsShown_ = 0;
    bool wentOn_ = false;
};

} // namespace tl::cli
