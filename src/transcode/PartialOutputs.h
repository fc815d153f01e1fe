#pragma once
// What ended transcoders leave behind in a working folder. Apart from the
// job builder so that the transcoder adapter, which removes them too, links
// only this.
#include <string>

namespace tl {

// The transcoder writes its output as ".tl-<pid>-<name>" and renames it when
// complete. One that was ended outright leaves that file behind: this removes
// every such file in tempDir whose writer no longer runs (All: every such
// file, for a folder whose transcoders have all been ended).
enum class PartialOutputs { OfEndedWriters, All };
void RemovePartialOutputs(const std::string& tempDir, PartialOutputs which = PartialOutputs::OfEndedWriters);

} // namespace tl
