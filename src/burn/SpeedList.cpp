/*
 * Builds the burner's list of write speeds by probing the drive. It runs a unit-ready test and a
 * disc-information read, then raises both speeds to 0xFFFF and reads back the maxima. Then it sets
 * each candidate write rate for the disc's class and reads back the rate the drive reports.
 * Failures of these probe calls are logged and probing continues; only a failing first SetSpeeds
 * is kept in the burner's LastError.
 */
#include "burn/SpeedList.h"

#include "burn/Burner.h"
#include "burn/EngineLog.h"
#include "engine/DiscEngine.h"

namespace tl {

// Candidate write rates in KB/s for DVD-class discs, in rising order; this order becomes the order
// of the list.
const std::vector<std::uint32_t>& DvdSpeedCandidates()
{
    static const std::vector<std::uint32_t> table{1385, 2770, 3324, 4155, 5540, 6925, 8310, 11080, 16620, 22160};
    return table;
}

const std::vector<std::uint32_t>& CdSpeedCandidates()
{
    static const std::vector<std::uint32_t> table{176,  353,  387,  528,  706,  1056, 1400, 1760,
                                                  2112, 2800, 3250, 4224, 7040, 7744, 8448, 9152};
    return table;
}

void TsbDiscSpeedList::Fill(TsbBurner& burner)
{
    Items.clear();
    EngineErrorArgs& err = burner.Err;
    const DiscEngineGrabber g = burner.Grabber;

    LogLine("DiscEngine_Grabber_TestUnitReady");
    // A failure here is only logged; the later calls still run.
    err.Exception = DiscEngine_Grabber_TestUnitReady(g, err.Text.data(), 1024, &err.Status, err.Detail.data());
    if (err.Exception != 0)
        LogLine(EngineFailureText("DiscEngine_Grabber_TestUnitReady", err));

    LogLine("DiscEngine_Grabber_GetDiscInformation");
    std::uint8_t info[kDiscInformationSize] = {};
    err.Exception =
        DiscEngine_Grabber_GetDiscInformation(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), info);
    if (err.Exception != 0)
        LogLine(EngineFailureText("DiscEngine_Grabber_GetDiscInformation", err));

    LogLine("DiscEngine_Grabber_SetSpeeds: ReadSpeed: " + std::to_string(65535) + "," +
            "WriteSpeed: " + std::to_string(65535));
    err.Exception =
        DiscEngine_Grabber_SetSpeeds(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), 0xFFFF, 0xFFFF);
    if (err.Exception != 0) {
        burner.LastError = EngineFailureText("DiscEngine_Grabber_SetSpeeds", err);
        LogLine(burner.LastError);
    }

    LogLine("DiscEngine_Grabber_GetSpeeds");
    std::uint32_t currentRead = 0, maxRead = 0, currentWrite = 0, maxWrite = 0;
    err.Exception = DiscEngine_Grabber_GetSpeeds(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), &currentRead,
                                                 &maxRead, &currentWrite, &maxWrite);
    // Stored whether or not GetSpeeds succeeded.
    MaxReadSpeed = static_cast<std::int32_t>(maxRead);
    MaxWriteSpeed = static_cast<std::int32_t>(maxWrite);
    if (err.Exception != 0)
        LogLine(EngineFailureText("DiscEngine_Grabber_GetSpeeds", err));
    else
        LogLine("DiscEngine_Grabber_GetSpeeds: CurrentReadSpeed: " + std::to_string(currentRead) + "," +
                "MaximumReadSpeed: " + std::to_string(maxRead) + "," + "CurrentWriteSpeed: " +
                std::to_string(currentWrite) + "," + "MaximumWriteSpeed: " + std::to_string(maxWrite));

    const bool dvd = IsDvdClassDisc(burner.DiscType);
    const std::vector<std::uint32_t>& table = dvd ? DvdSpeedCandidates() : CdSpeedCandidates();
    const std::uint32_t oneX = dvd ? kDvdOneX : kCdOneX;
    for (const std::uint32_t candidate : table) {
        // The read speed passed in is the one read back last, so each candidate changes only the
        // write speed.
        DiscEngine_Grabber_SetSpeeds(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), currentRead, candidate);
        DiscEngine_Grabber_GetSpeeds(g, err.Text.data(), 1024, &err.Status, err.Detail.data(), &currentRead, &maxRead,
                                     &currentWrite, &maxWrite);
        // Whole x comes from truncating division. On a DVD, 3324 KB/s read back gives 3324 / 1385
        // = 2, the same key as 2770, so only the first rate seen for each x is kept.
        const auto key = static_cast<std::int32_t>(currentWrite / oneX);
        if (!FindByPoint(key)) {
            TsbDiscSpeedItem item;
            item.SpeedInPoint = key;
            item.SpeedInSize = static_cast<std::int32_t>(currentWrite);
            Items.push_back(item);
        }
    }
    MakeLabels();
}

// Linear search; the returned pointer points into Items and is invalidated by a later push_back or
// clear.
const TsbDiscSpeedItem* TsbDiscSpeedList::FindByPoint(std::int32_t point) const
{
    for (const TsbDiscSpeedItem& item : Items)
        if (item.SpeedInPoint == point)
            return &item;
    return nullptr;
}

void TsbDiscSpeedList::MakeLabels()
{
    // Keys are whole numbers, so every label ends in ".0x"; for example, 6 and 1056 give "6.0x
    // (1056 KB/sec)".
    for (TsbDiscSpeedItem& item : Items)
        item.StrSpeed = std::to_string(item.SpeedInPoint) + ".0x (" + std::to_string(item.SpeedInSize) + " KB/sec)";
}

int SpeedBoxIndex(int remembered, std::size_t count)
{
    if (count == 0)
        return -1;
    // With 4 entries a remembered 2 stays 2; a remembered 5 or -1 gives 0.
    return (remembered >= 0 && static_cast<std::size_t>(remembered) < count) ? remembered : 0;
}

} // namespace tl
