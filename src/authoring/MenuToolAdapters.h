#pragma once
// The four programs that menu.bat chains for every menu page, as installed in
// the installation folder, and how each one's command line becomes the
// command line of the Debian tool that does the work:
//
//   stillstream.dll  -n <frames> -I <p|t|b> -f <rate> -j <picture>   -> jpeg2yuv
//   videoencoder.dll -n <p|n|s> -f <format> -o <video stream>         -> mpeg2enc
//   muxer.dll        -f <format> -o <program stream> <input>...       -> mplex
//   submuxer.dll     <subpicture file>                                -> spumux
//
// Standard input and output belong to the tool: stillstream writes the raw
// frames to standard output, videoencoder reads them from standard input,
// submuxer reads the program stream from standard input and writes the result
// to standard output. An adapter therefore prints nothing on standard output.
#include <string>
#include <vector>

namespace tl {

enum class MenuTool { StillStream, VideoEncoder, Muxer, SubMuxer };

struct MappedToolCommand {
    std::string error;             // empty when the arguments were understood
    std::string program;           // the Debian tool to run
    std::vector<std::string> args; // its arguments, without argument 0
};

// Pure translation of an adapter's arguments (without argument 0); no file is
// looked at. Unknown, repeated or missing options and bad values give an error
// text naming the fault.
MappedToolCommand MapMenuToolArguments(MenuTool tool, const std::vector<std::string>& args);

// The whole adapter: maps argv and replaces this process with the tool. Returns
// (with "Error: ..." on standard error) only when the arguments are wrong (2)
// or the tool cannot be started (127).
int RunMenuTool(MenuTool tool, int argc, char** argv);

} // namespace tl
