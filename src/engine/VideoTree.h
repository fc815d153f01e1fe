#pragma once
// The DVD-Video file tree of a VIDEO_TS folder: a UDF bridge image with the
// VIDEO_TS files first and in order, made by genisoimage (-dvd-video -udf).
// Only the VIDEO_TS folder goes on the disc, whatever lies beside it.
#include <memory>
#include <string>

#include "engine/Backend.h"

namespace tl::engine {

// Checks the folder and measures the image (genisoimage -print-size).
// Raises EngineFailure(DE_TREE) with genisoimage's complaint when the folder
// does not make a DVD-Video tree.
std::unique_ptr<ImageTree> MakeDvdVideoTree(const std::string& videoTsPath, const std::string& volumeLabel);

// The image builder program; "genisoimage" (found on PATH) unless set.
void SetImageBuilderProgram(const std::string& program);

} // namespace tl::engine
