#pragma once
// Clips for the tests, made with ffmpeg from its generated sources: a test
// picture and a steady tone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

enum class DvdTarget { None, Pal, Ntsc };

struct ClipSpec {
    double seconds = 2;
    std::string size = "320x240";
    std::string rate = "25";
    // Output arguments before the file name: codecs, pixel format.
    std::vector<std::string> codecs{};
    // A DVD program stream of that TV system: its frame size and rate (in
    // place of size and rate), 4:3.
    DvdTarget dvd = DvdTarget::None;
    // Of the tone; 0 for a clip without sound.
    int sampleRate = 48000;
    // The picture's source and what filters it, e.g. "testsrc2" and
    // ",noise=alls=40:allf=t+u"; a source with options of its own
    // ("color=c=gray") gets size, rate and length after them.
    std::string picture = "testsrc";
    std::string pictureFilters{};
};

// Makes the clip (and the folders it goes in); on failure what ffmpeg said,
// for the test to show: ASSERT_TRUE(MakeClip(file, {...})).
::testing::AssertionResult MakeClip(const std::filesystem::path& file, const ClipSpec& spec = {});

} // namespace tl::test
