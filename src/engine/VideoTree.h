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

// The tree of an existing image file (.iso, .img), written byte for byte.
// Raises EngineFailure(DE_TREE) when there is no such file or it is empty.
std::unique_ptr<ImageTree> MakeImageFileTree(const std::string& imagePath);

// The volume label of an ISO 9660 image file; empty when it has none.
std::string IsoVolumeLabel(const std::string& path);
// Whether an ISO 9660 image file holds a VIDEO_TS folder at its root (a
// DVD-Video image, as against any other data image).
bool IsoHasVideoTs(const std::string& path);

// The image builder program; "genisoimage" (found on PATH) unless set.
void SetImageBuilderProgram(const std::string& program);

} // namespace tl::engine
