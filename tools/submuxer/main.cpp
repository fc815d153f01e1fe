// submuxer.dll: one link of the menu video chain of menu.bat; translates its
// command line and becomes the Debian tool (see authoring/MenuToolAdapters.h).
#include "authoring/MenuToolAdapters.h"

int main(int argc, char** argv)
{
    return tl::RunMenuTool(tl::MenuTool::SubMuxer, argc, argv);
}
