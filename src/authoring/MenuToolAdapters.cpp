/*
 * Turns each adapter's command line into the command line of the tool that does the work, then
 * replaces the process with that tool. RunMenuTool gathers argv after argument 0 and passes it to
 * MapMenuToolArguments, which hands it to one mapper per tool. Each mapper parses "-x value"
 * options with ParseOptions, checks the required letters with Require, checks each value's form
 * and builds the tool's arguments in a fixed order. File names are escaped with LiteralFormat or
 * Operand where the tool would misread them. Any fault becomes an error text that RunMenuTool
 * prints as an "Error:" line.
 */
#include "authoring/MenuToolAdapters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/ExecProgram.h"

namespace tl {

namespace {

// RunMenuTool returns these: 2 when the mapper rejects the arguments, 127 when ExecProgram comes
// back because the tool could not be started.
constexpr int kExitBadArguments = 2;
constexpr int kExitCannotRun = 127;

const char* ToolProgram(MenuTool tool)
{
    switch (tool) {
    case MenuTool::StillStream: return "jpeg2yuv";
    case MenuTool::VideoEncoder: return "mpeg2enc";
    case MenuTool::Muxer: return "mplex";
    case MenuTool::SubMuxer: return "spumux";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// Options of the form "-x value", each allowed once, followed by operands.
struct ParsedOptions {
    std::string error;
    std::map<char, std::string> values;
    std::vector<std::string> operands;
};

// Options end at the first argument that is not a dash followed by something; that argument and
// everything after it are operands. Example: {"-f","8","-o","out.mpg","a.m2v"} gives f=8,
// o=out.mpg and operands {"a.m2v"}. A lone "-" is an operand, while "-ab" or an unknown letter is
// an error.
ParsedOptions ParseOptions(const std::vector<std::string>& args, const std::string& known)
{
    ParsedOptions parsed;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-')
            break;
        if (arg.size() != 2 || known.find(arg[1]) == std::string::npos) {
            parsed.error = "unknown option " + arg;
            return parsed;
        }
        if (parsed.values.contains(arg[1])) {
            parsed.error = "option " + arg + " given twice";
            return parsed;
        }
        // An empty {norm} in menu.bat leaves "-n -f 8": the next option is no value.
        const bool nextIsOption = i + 1 < args.size() && args[i + 1].size() == 2 && args[i + 1][0] == '-' &&
                                  known.find(args[i + 1][1]) != std::string::npos;
        // A value may start with '-' (e.g. "-x.mpg") as long as it is not exactly a known option.
        if (i + 1 >= args.size() || args[i + 1].empty() || nextIsOption) {
            parsed.error = "option " + arg + " needs a value";
            return parsed;
        }
        // The pre-increment consumes the value, so the loop goes on with the argument after it.
        parsed.values[arg[1]] = args[++i];
    }
    parsed.operands.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return parsed;
}

// At most nine digits keeps std::stoi within int: 999999999 is below 2^31.
bool IsWholeNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A frame rate as written in menu.bat: 25 or 29.97.
bool IsRate(const std::string& text)
{
    // With a dot, both sides must be digit runs, so "29.97" passes while ".5", "25." and "0.0"
    // fail.
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return IsWholeNumber(text) && std::stoi(text) > 0;
    return IsWholeNumber(text.substr(0, dot)) && IsWholeNumber(text.substr(dot + 1)) && std::stod(text) > 0.0;
}

// The mjpegtools read some file names as printf formats (a '%' would be taken
// for a frame or segment number); doubling every '%' gives the name back.
std::string LiteralFormat(const std::string& path)
{
    // Example: "menu%1.yuv" becomes "menu%%1.yuv".
    std::string out;
    for (char c : path) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// A file name that starts with '-' would be read as an option by the tool.
std::string Operand(const std::string& path)
{
    // Example: "-a.m2v" becomes "./-a.m2v"; an empty name stays empty.
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

std::string Require(const ParsedOptions& parsed, const std::string& letters)
{
    // Names only the first missing letter, in the order given; an empty result means all are
    // present.
    for (char c : letters)
        if (!parsed.values.contains(c))
            return std::string("option -") + c + " is missing";
    return {};
}

MappedToolCommand Failed(std::string error)
{
    MappedToolCommand result;
    result.error = std::move(error);
    return result;
}

// All four options are required and no operand is allowed. Frames must be at least 1. Only the -j
// picture name gets its '%' doubled.
MappedToolCommand MapStillStream(const std::vector<std::string>& args)
{
    ParsedOptions parsed = ParseOptions(args, "nIfj");
    if (parsed.error.empty())
        parsed.error = Require(parsed, "nIfj");
    if (!parsed.error.empty())
        return Failed(parsed.error);
    if (!parsed.operands.empty())
        return Failed("unexpected argument " + parsed.operands.front());
    const std::string& frames = parsed.values['n'];
    const std::string& interlace = parsed.values['I'];
    const std::string& rate = parsed.values['f'];
    if (!IsWholeNumber(frames) || std::stoi(frames) < 1)
        return Failed("bad frame count " + frames);
    if (interlace != "p" && interlace != "t" && interlace != "b")
        return Failed("bad picture structure " + interlace + " (p, t or b)");
    if (!IsRate(rate))
        return Failed("bad frame rate " + rate);
    return {{},
            ToolProgram(MenuTool::StillStream),
            {"-n", frames, "-I", interlace, "-f", rate, "-j", LiteralFormat(parsed.values['j'])}};
}

// The norm must be p, n or s and the format a digit run. There are no operands, and the -o value
// is passed on as given.
MappedToolCommand MapVideoEncoder(const std::vector<std::string>& args)
{
    ParsedOptions parsed = ParseOptions(args, "nfo");
    if (parsed.error.empty())
        parsed.error = Require(parsed, "nfo");
    if (!parsed.error.empty())
        return Failed(parsed.error);
    if (!parsed.operands.empty())
        return Failed("unexpected argument " + parsed.operands.front());
    const std::string& norm = parsed.values['n'];
    const std::string& format = parsed.values['f'];
    if (norm != "p" && norm != "n" && norm != "s")
        return Failed("bad TV norm " + norm + " (p, n or s)");
    if (!IsWholeNumber(format))
        return Failed("bad output format " + format);
    // The still picture comes with square pixels, which a DVD cannot show; the
    // menu pages are drawn for a 4:3 screen.
    return {{}, ToolProgram(MenuTool::VideoEncoder), {"-n", norm, "-f", format, "-a", "2", "-o", parsed.values['o']}};
}

// At least one input stream is required. The output name gets its '%' doubled and each input goes
// through Operand.
MappedToolCommand MapMuxer(const std::vector<std::string>& args)
{
    ParsedOptions parsed = ParseOptions(args, "fo");
    if (parsed.error.empty())
        parsed.error = Require(parsed, "fo");
    if (!parsed.error.empty())
        return Failed(parsed.error);
    const std::string& format = parsed.values['f'];
    if (!IsWholeNumber(format))
        return Failed("bad output format " + format);
    if (parsed.operands.empty())
        return Failed("no input streams");
    MappedToolCommand result{{}, ToolProgram(MenuTool::Muxer), {"-f", format, "-o", LiteralFormat(parsed.values['o'])}};
    for (const std::string& input : parsed.operands) {
        if (input.empty())
            return Failed("empty input stream name");
        result.args.push_back(Operand(input));
    }
    return result;
}

MappedToolCommand MapSubMuxer(const std::vector<std::string>& args)
{
    // Takes exactly one non-empty argument. A two-character dash word is refused as an option, but
    // a longer one such as "-menu.xml" is passed on as "./-menu.xml".
    if (args.size() != 1 || args[0].empty())
        return Failed("expects exactly one subpicture file");
    if (args[0][0] == '-' && args[0].size() == 2)
        return Failed("unknown option " + args[0]);
    return {{}, ToolProgram(MenuTool::SubMuxer), {Operand(args[0])}};
}

// Used as the prefix of error lines and as argv[0] when the real one is missing.
const char* AdapterName(MenuTool tool)
{
    switch (tool) {
    case MenuTool::StillStream: return "stillstream.dll";
    case MenuTool::VideoEncoder: return "videoencoder.dll";
    case MenuTool::Muxer: return "muxer.dll";
    case MenuTool::SubMuxer: return "submuxer.dll";
    }
    return "";
}

void ErrorLine(const std::string& text)
{
    // The whole line is built first, then written in one call and flushed, so it is out before the
    // process is replaced or returns.
    const std::string line = "Error: " + text + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

MappedToolCommand MapMenuToolArguments(MenuTool tool, const std::vector<std::string>& args)
{
    switch (tool) {
    case MenuTool::StillStream: return MapStillStream(args);
    case MenuTool::VideoEncoder: return MapVideoEncoder(args);
    case MenuTool::Muxer: return MapMuxer(args);
    case MenuTool::SubMuxer: return MapSubMuxer(args);
    }
    return Failed("unknown tool");
}

int RunMenuTool(MenuTool tool, int argc, char** argv)
{
    // This name is handed to ExecProgram together with the program and its arguments.
    const std::string self = argc > 0 && argv[0] != nullptr ? argv[0] : AdapterName(tool);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    const MappedToolCommand mapped = MapMenuToolArguments(tool, args);
    if (!mapped.error.empty()) {
        ErrorLine(std::string(AdapterName(tool)) + ": " + mapped.error);
        return kExitBadArguments;
    }
    // ExecProgram only comes back on failure, with an errno-style code that strerror turns into
    // text.
    const int error = ExecProgram(mapped.program, self, mapped.args);
    ErrorLine(std::string(AdapterName(tool)) + ": cannot run " + mapped.program + ": " + std::strerror(error));
    return kExitCannotRun;
}

} // namespace tl
