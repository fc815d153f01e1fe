#pragma once
// Menu page 1 as the disc will show it, made before anything is converted:
// the thumbnails of its titles made by the transcoder as step 1 makes them,
// the page drawn from the chosen template as step 2 draws it, with the
// titles' names and the disc title, the first button highlighted as a
// player shows it when the menu comes up, and the page brought to its shape
// on screen (4:3, square pixels). Nothing of the run's working folder is
// touched: the work is done in a folder of its own, removed afterwards.
#include <string>

#include "authoring/Picture.h"

namespace tl {

struct RunContext;

// Raises tl::Error saying what failed: no titles, a thumbnail the transcoder
// could not make (with its own message), a template picture.
Picture MenuPreviewPicture(const RunContext& run);

// The same, saved as a PNG file.
void SaveMenuPreview(const RunContext& run, const std::string& pngPath);

} // namespace tl
