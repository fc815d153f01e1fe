#pragma once
// How many titles the structure file can put on a disc, checked before a run
// converts anything: a list the disc cannot hold is refused at Burn, not by
// the author tool after every title has been converted.
#include <cstddef>
#include <string>

namespace tl {

// The text that refuses a list of titleCount titles (saying how many fit), or
// empty when the list fits.
std::string TitleLimitProblem(std::size_t titleCount, bool withMenus);

} // namespace tl
