/*
 * A fixed table of the progress dialog's step set-ups, found by step number, and the text and tick
 * helpers the dialog applies on its timers.
 */
#include "authoring/AuthoringSteps.h"

#include <array>
#include <cstdio>

namespace tl {

namespace {

// Only step 4 creeps and only step 6 can be cancelled; steps 5 and 6 share one info key.
constexpr std::array<AuthoringStepSetup, 5> kSteps{{
    {2, "STR_PROCESSOTHER_BurnDVDStep2", "STR_PROCESSOTHER_BulidingMenuImages", false, false},
    {3, "STR_PROCESSOTHER_BurnDVDStep3", "STR_PROCESSOTHER_BuildXMLInfo", false, false},
    {4, "STR_PROCESSOTHER_BurnDVDStep4", "STR_PROCESSOTHER_BulidingMenuVideoFiles", false, true},
    {5, "STR_PROCESSOTHER_BurnDVDStep5", "STR_PROCESSOTHER_BurningDVDDisc", false, false},
    {6, "STR_PROCESSOTHER_BurnDVDStep6", "STR_PROCESSOTHER_BurningDVDDisc", true, false},
}};

} // namespace

const AuthoringStepSetup* FindAuthoringStep(int step)
{
    for (const AuthoringStepSetup& setup : kSteps) {
        if (setup.step == step)
            return &setup;
    }
    return nullptr;
}

std::string ElapsedTimeText(std::chrono::seconds elapsed)
{
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // 3725 s gives 3,725,000 ms: hours 1, minutes 2, seconds 5, and millis 0, since only whole
    // seconds come in.
    const long long hours = ms / 3600000;
    const long long minutes = ms / 60000 % 60;
    const long long secs = ms / 1000 % 60;
    const long long millis = ms % 1000;
    char text[64];
    // %.1lld prints at least one digit; %.2lld and %.3lld pad with zeros, so 3725 s reads
    // "1:02:05.000 s".
    std::snprintf(text, sizeof text, "%.1lld:%.2lld:%.2lld.%.3lld s", hours, minutes, secs, millis);
    return text;
}

int CreepingTick(int percent)
{
    // Stops at 100; a value above 100 is returned unchanged.
    return percent < 100 ? percent + 1 : percent;
}

std::string PercentText(int percent)
{
    return std::to_string(percent) + "%";
}

} // namespace tl
