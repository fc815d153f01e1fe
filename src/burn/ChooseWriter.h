#pragma once
// Picking one writer of the writer list by what a user types: its number in
// the list or its name. Used by the command line's writer choice.
#include <string>

namespace tl {

class TsbWriterList;

struct WriterChoice {
    int index = -1;    // entry of the writer list; -1 when none fits
    std::string error; // why none fits, one line
    bool Ok() const { return index >= 0; }
};

// nameOrNumber: the 1-based number of the writer in the list, or a name: the
// listed text (drive letter, product and vendor), the product, the device name
// (CDROM0) or the drive letter ("E:" or "E"), letter case ignored; failing
// those, a part of the listed text that only one writer has.
WriterChoice ChooseWriter(const TsbWriterList& writers, const std::string& nameOrNumber);

// The listed text of entry index ("E:Image WriterTessaline").
std::string WriterText(const TsbWriterList& writers, int index);

} // namespace tl
