#include "cli/CliPrompts.h"

#include "cli/CliText.h"
#include "lang/Catalogue.h"
#include "platform/Text.h"

namespace tl::cli {

namespace {

// The disc check's question: its text up to the finding.
bool IsDiscCheckQuestion(const std::string& text)
{
    const std::string& question = Text("TLAPP_DiscCheckProblem");
    const std::string head = question.substr(0, question.find("%s"));
    return !head.empty() && text.rfind(head, 0) == 0;
}

} // namespace

CliPrompts::CliPrompts(std::ostream& err, std::string programName, bool keepGoing, std::function<void()> beforeOutput,
                       bool burnAnyway)
    : err_(err), programName_(std::move(programName)), keepGoing_(keepGoing), burnAnyway_(burnAnyway),
      beforeOutput_(std::move(beforeOutput))
{}

void CliPrompts::Say(const std::string& text)
{
    if (beforeOutput_)
        beforeOutput_();
    // One line, and no control character of a name (or of a language file)
    // reaches the terminal as such.
    err_ << programName_ << ": " << VisibleControls(OneLine(text)) << '\n' << std::flush;
    ++textsShown_;
}

MsgResult CliPrompts::Message(const std::string& text, const std::string& /*caption*/, MsgKind kind, MsgButtons buttons)
{
    if (buttons == MsgButtons::Ok) {
        Say(kind == MsgKind::Error ? CliText("TLAPP_CliError", {text}) : text);
        return MsgResult::Ok;
    }
    if (IsDiscCheckQuestion(text)) {
        if (burnAnyway_) {
            Say(CliText("TLAPP_CliYesBurnAnyway", {text}));
            wentOn_ = true;
            return MsgResult::Ok;
        }
        Say(CliText("TLAPP_CliNoBurnAnyway", {text}));
        return MsgResult::Cancel;
    }
    // The run's other OK/Cancel questions all offer to go on despite a fault.
    if (keepGoing_) {
        Say(CliText("TLAPP_CliYesKeepGoing", {text}));
        wentOn_ = true;
        return MsgResult::Ok;
    }
    Say(CliText("TLAPP_CliNoKeepGoing", {text}));
    return MsgResult::Cancel;
}

MsgResult CliPrompts::ButtonCaptionDialog(const std::string& text, const std::string& /*caption*/, MsgKind /*kind*/,
                                          const std::vector<std::string>& captions, MsgButtons buttons)
{
    if (buttons == MsgButtons::Ok) {
        Say(text);
        return MsgResult::Ok;
    }
    // A question with captions of its own is answered with its second button
    // (the one that does nothing).
    Say(text + (captions.size() > 1 ? " -> " + captions[1] : std::string()));
    return MsgResult::Cancel;
}

void CliPrompts::ShowError(const std::string& text)
{
    Say(CliText("TLAPP_CliError", {text}));
}

} // namespace tl::cli
