#pragma once
// The write speeds a drive accepts for the inserted disc: every candidate of a
// fixed table is set in turn and the speed the drive really takes is read back;
// each distinct result (in whole "x" units) becomes one entry.
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class TsbBurner;

struct TsbDiscSpeedItem {
    std::int32_t SpeedInPoint = 1;  // whole x
    std::int32_t SpeedInSize = 176; // KB/s
    std::string StrSpeed;
};

class TsbDiscSpeedList {
public:
    virtual ~TsbDiscSpeedList() = default;
    std::vector<TsbDiscSpeedItem> Items;
    std::int32_t MaxReadSpeed = 0;
    std::int32_t MaxWriteSpeed = 0;

    // Rebuilds the list from the burner's drive (user-interface thread).
    virtual void Fill(TsbBurner& burner);
    const TsbDiscSpeedItem* FindByPoint(std::int32_t point) const;
    void MakeLabels();
    std::size_t Count() const { return Items.size(); }
};

// Candidate tables (KB/s) and their 1x rates.
const std::vector<std::uint32_t>& DvdSpeedCandidates();
const std::vector<std::uint32_t>& CdSpeedCandidates();
inline constexpr std::uint32_t kDvdOneX = 1385;
inline constexpr std::uint32_t kCdOneX = 176;

// A speed box refilled with count entries: the remembered index when it is
// still valid, else 0; -1 for an empty box.
int SpeedBoxIndex(int remembered, std::size_t count);

} // namespace tl
