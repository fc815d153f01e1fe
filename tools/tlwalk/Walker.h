#pragma once
// The walk itself, in the disc reader program: libdvdread reads the IFO
// files, libdvdnav plays the disc as a player does (see DiscWalker.h for what
// the walk finds). Damaged data can make those libraries crash or loop, which
// is why this runs in a program of its own and nowhere else.
#include <functional>
#include <string>
#include <string_view>

#include "authoring/DiscWalker.h"
#include "tlwalk/NavCommands.h"

namespace tl::walker {

// Told before each step that calls into the libraries ("reading title set
// 2", "pressing button 3 of menu 1 of title set 1").
using StepReport = std::function<void(std::string_view step)>;

DiscWalk Walk(const std::string& path, const WalkLimits& limits, const StepReport& step = {});

// The disc's program chains and their commands, as the walk reads them
// before anything plays (empty when the IFO files cannot be read).
DiscShape ReadDiscShape(const std::string& path);

} // namespace tl::walker
