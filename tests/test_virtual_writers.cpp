// The engine's calls on virtual writers described in drives.ini: what each
// kind of disc reports, how speeds are taken, faults, and the disc state that
// survives a restart.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "engine/DiscEngine.h"
#include "engine/VirtualWriters.h"
#include "support/EngineFixture.h"
#include "support/TempFolder.h"

using namespace tl;
using tl::test::EngineFolder;
using tl::test::WriterSection;

namespace {

// Out-parameters that every engine call below fills: a message buffer whose size, 1024, is passed
// next to it, a status number and a 54-byte detail block.
struct Errors {
    std::array<char, 1024> text{};
    std::uint32_t status = 0;
    std::array<std::uint8_t, 54> detail{};
};

// An open grabber on one device, destroyed at the end.
struct Open {
    // Stays 0 when creation fails, which the Fault.Create case checks.
    DiscEngineGrabber g = 0;
    Errors e;
    std::int32_t code = 0;
    explicit Open(const char* name)
    {
        // Opens the device by its name, such as "CDROM0"; code is the call's result, 0 on success,
        // and is kept so tests can assert on it before using g.
        code =
            DiscEngine_Grabber_CreateEx(&g, e.text.data(), 1024, &e.status, e.detail.data(), name, nullptr, nullptr, 1);
    }
    // Runs for every Open, including one whose creation failed and left g at 0.
    ~Open() { DiscEngine_Destroy(&g); }
    std::int64_t Free()
    {
        std::uint32_t extra = 0;
        // Starts at -1, so a call that writes nothing shows up as -1 instead of a plausible size.
        std::int64_t free = -1;
        DiscEngine_Grabber_GetDiscFreeSpace(g, 3, &extra, &free);
        return free;
    }
    std::int64_t Used()
    {
        std::int64_t used = -1;
        DiscEngine_Grabber_GetDiscUsedSpace(g, e.text.data(), 1024, &e.status, e.detail.data(), &used);
        return used;
    }
    // Passes 0xFFFF as the read speed and the asked write speed, then reads the speeds back and
    // returns the current write speed, so a test sees what the drive took and not what was asked.
    std::uint32_t SetWrite(std::uint32_t kbps)
    {
        DiscEngine_Grabber_SetSpeeds(g, e.text.data(), 1024, &e.status, e.detail.data(), 0xFFFF, kbps);
        std::uint32_t cr = 0, mr = 0, cw = 0, mw = 0;
        DiscEngine_Grabber_GetSpeeds(g, e.text.data(), 1024, &e.status, e.detail.data(), &cr, &mr, &cw, &mw);
        return cw;
    }
    std::int32_t Eject() { return DiscEngine_Grabber_Eject(g, e.text.data(), 1024, &e.status, e.detail.data()); }
    std::int32_t Load() { return DiscEngine_Grabber_Load(g, e.text.data(), 1024, &e.status, e.detail.data()); }
    std::int32_t Blank(std::int32_t type)
    {
        return DiscEngine_Grabber_Blank(g, e.text.data(), 1024, &e.status, e.detail.data(), type);
    }
    // The engine's message up to its first NUL; an empty string after a call that succeeded.
    std::string Text() const { return e.text.data(); }
};

} // namespace

TEST(VirtualWriters, VersionIsTheExpectedOne)
{
    EXPECT_EQ(DiscEngine_GetVersion(), 0x20080820u);
}

TEST(VirtualWriters, DiscsReportTheirTypeAndSpace)
{
    struct Case {
        const char* disc;
        const char* extra;
        DISC_TYPE type;
        std::int64_t free;
        std::int64_t used;
        bool ready;
    };
    // Free space is capacity minus used: for the DVD-R case 4700372992 - 1048576 = 4699324416;
    // with DiscCapacity=1000000 and DiscUsed=1000000 it is 0.
    const Case cases[] = {
        {"DVDPLUSR", "", DISC_TYPE_DVDPLUSR, 4700372992LL, 0, true},
        {"DVDR", "DiscUsed=1048576", DISC_TYPE_DVDR, 4700372992LL - 1048576, 1048576, true},
        {"DVDPLUSRW", "DiscCapacity=1000000\nDiscUsed=1000000", DISC_TYPE_DVDPLUSRW, 0, 1000000, true},
        {"DVDR_DL", "", DISC_TYPE_DVDR_DL, 8547991552LL, 0, true},
        {"CDR", "", DISC_TYPE_CDR, 737280000LL, 0, true},
        // read-only discs have no free space
        {"DVDROM", "DiscUsed=4000", DISC_TYPE_DVDROM, 0, 4000, true},
        {"NO_MEDIA", "", DISC_TYPE_NO_MEDIA, 0, 0, false},
        // an open tray shows no disc at all
        {"DVDPLUSR", "Tray=Open", DISC_TYPE_NO_MEDIA, 0, 0, false},
        // a closed write-once disc takes nothing more
        {"DVDR", "DiscUsed=100\nDiscClosed=1", DISC_TYPE_DVDR, 0, 100, true},
    };
    // Each case builds its own folder and grabber, so nothing one case changes reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disc) + " " + c.extra);
        // Writer number 0 is the device opened below as CDROM0; extra adds the case's keys to its
        // section.
        EngineFolder folder(WriterSection(0, "W", c.disc, c.extra));
        Open o("CDROM0");
        ASSERT_EQ(o.code, 0) << o.Text();
        EXPECT_EQ(DiscEngine_Grabber_GetInsertedDiscType(o.g), c.type);
        EXPECT_EQ(o.Free(), c.free);
        EXPECT_EQ(o.Used(), c.used);
        // TestUnitReady returns 0 only when a disc is ready; the open tray and NO_MEDIA cases
        // expect a non-zero result.
        const std::int32_t ready =
            DiscEngine_Grabber_TestUnitReady(o.g, o.e.text.data(), 1024, &o.e.status, o.e.detail.data());
        EXPECT_EQ(ready == 0, c.ready) << o.Text();
    }
}

TEST(VirtualWriters, MediaFormatsFollowWhatTheDriveWrites)
{
    // CDROM1 is written by hand with Reads but no Writes line, so it reads CD and DVD and writes
    // nothing.
    EngineFolder folder(WriterSection(0, "Writer", "DVDPLUSR") +
                        "[CDROM1]\nVendor=V\nProduct=Reader\nReads=CD,DVD\nDisc=DVDROM\n");
    // writes is the value each write flag must take: 1 for the writer, 0 for the reader.
    for (const auto& [name, writes] : {std::pair{"CDROM0", 1}, std::pair{"CDROM1", 0}}) {
        Open o(name);
        ASSERT_EQ(o.code, 0);
        std::uint8_t f[10] = {};
        ASSERT_EQ(DiscEngine_Grabber_GetSupportedMediaFormats(o.g, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                                                              &f[7], &f[8], &f[9]),
                  0);
        EXPECT_EQ(f[0], 1) << name;      // reads CD
        EXPECT_EQ(f[2], 1) << name;      // reads DVD
        EXPECT_EQ(f[6], writes) << name; // writes DVDs: the writer-list filter
        EXPECT_EQ(f[8], writes) << name; // DVD+R
    }
}

TEST(VirtualWriters, SpeedsAreQuantisedToTheDrivesTable)
{
    // DVD table 2770, 3324, 5540, 11080; CD table 706, 1412, 2822.
    struct Case {
        const char* disc;
        std::uint32_t asked;
        std::uint32_t taken;
    };
    // Asked speeds are taken from the table: 1385 is below 2770, so it rises to 2770; 4155 lies
    // between 3324 and 5540 and drops to 3324; 22160 and 0xFFFF are capped at the top, 11080; on
    // CD, 2112 drops to 1412.
    const Case cases[] = {
        {"DVDPLUSR", 0xFFFF, 11080}, {"DVDPLUSR", 1385, 2770},   {"DVDPLUSR", 3324, 3324},
        {"DVDPLUSR", 4155, 3324},    {"DVDPLUSR", 22160, 11080}, {"CDR", 0xFFFF, 2822},
        {"CDR", 176, 706},           {"CDR", 2112, 1412},        {"DVDR_DL", 5540, 5540},
    };
    for (const Case& c : cases) {
        EngineFolder folder(WriterSection(0, "W", c.disc));
        Open o("CDROM0");
        EXPECT_EQ(o.SetWrite(c.asked), c.taken) << c.disc << " " << c.asked;
    }
}

TEST(VirtualWriters, FaultKeysMakeTheChosenCallFail)
{
    // Fault.Eject gives result 9, status 1234 and the text; Fault.Blank gives only a result, so
    // the engine supplies its own text.
    EngineFolder folder(WriterSection(0, "W", "DVDPLUSRW", "Fault.Eject=9,1234,Tray stuck\nFault.Blank=5"));
    Open o("CDROM0");
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.Eject(), 9);
    EXPECT_EQ(o.e.status, 1234u);
    EXPECT_EQ(o.Text(), "Tray stuck");
    EXPECT_EQ(o.Blank(ERASE_TYPE_BLANK_DISC_FAST), 5);
    // The text the engine supplies for the bare Fault.Blank names the failing call.
    EXPECT_NE(o.Text().find("Blank"), std::string::npos);
    // other calls are untouched
    EXPECT_EQ(o.Load(), 0);
    EXPECT_EQ(o.Text(), "");

    // Fault.Create makes creation itself fail: the result and text come from the key and no handle
    // is returned.
    EngineFolder cannotOpen(WriterSection(0, "W", "DVDPLUSR", "Fault.Create=3,7,Gone"));
    Open broken("CDROM0");
    EXPECT_EQ(broken.code, 3);
    EXPECT_EQ(broken.g, 0u);
    EXPECT_EQ(broken.Text(), "Gone");
}

TEST(VirtualWriters, ErrorTextIsCutToTheBuffer)
{
    // A message of 2000 characters against a 1024-byte buffer.
    EngineFolder folder(WriterSection(0, "W", "DVDPLUSR", "Fault.Load=4,0," + std::string(2000, 'x')));
    Open o("CDROM0");
    EXPECT_EQ(o.Load(), 4);
    // 1023 characters fit, which leaves the last byte for the terminating NUL.
    EXPECT_EQ(std::strlen(o.e.text.data()), 1023u);
}

TEST(VirtualWriters, BlankEmptiesOnlyRewritableDiscs)
{
    struct Case {
        const char* disc;
        bool blanks;
    };
    // Rewritable kinds blank; write-once kinds refuse and keep their data.
    for (const Case& c : {Case{"DVDPLUSRW", true}, Case{"CDRW", true}, Case{"DVDRWSR", true}, Case{"DVDR", false},
                          Case{"DVDPLUSR", false}}) {
        for (std::int32_t type : {ERASE_TYPE_BLANK_DISC_FAST, ERASE_TYPE_BLANK_DISC_FULL}) {
            // A fresh folder for each erase type, so the full erase also starts from 5000 bytes
            // used.
            EngineFolder folder(WriterSection(0, "W", c.disc, "DiscUsed=5000"));
            Open o("CDROM0");
            EXPECT_EQ(o.Blank(type) == 0, c.blanks) << c.disc << " " << type;
            // A refused blank leaves the used size at 5000; a successful one empties it to 0.
            EXPECT_EQ(o.Used(), c.blanks ? 0 : 5000) << c.disc;
        }
    }
}

// Blanking a disc removes the image it holds, and nothing else: a blank disc
// whose state still names a file (the name of a write that failed, taken by
// another installation since) holds no image, however often it is blanked.
TEST(VirtualWriters, BlankRemovesOnlyTheImageTheDiscHolds)
{
    // A throw-away folder holds the image that the disc's DiscImage key names.
    tl::test::TempFolder images("tl-blank-images");
    const std::string path = (images.Path() / "Disc 1.iso").string();
    const std::string mine = "an image another installation wrote\n";
    struct Case {
        const char* what;
        std::int64_t used;
        bool imageGoes; // the disc's own image, there before the first blank
    };
    for (const Case& c : {Case{"a blank disc naming a file", 0, false}, Case{"a disc holding its image", 5000, true}}) {
        SCOPED_TRACE(c.what);
        // The disc that holds data gets a 5000-byte image matching its DiscUsed; the blank disc's
        // named file holds foreign text.
        images.Write("Disc 1.iso", c.imageGoes ? std::string(5000, 'x') : mine);
        EngineFolder folder(
            WriterSection(0, "W", "DVDPLUSRW", "DiscUsed=" + std::to_string(c.used) + "\nDiscImage=" + path));
        Open o("CDROM0");
        ASSERT_EQ(o.Blank(ERASE_TYPE_BLANK_DISC_FAST), 0);
        // Only the disc holding its image loses the file; the blank disc's file is kept.
        EXPECT_EQ(std::filesystem::exists(path), !c.imageGoes);
        // the name is taken by a file that is not the disc's; blanking again leaves it
        images.Write("Disc 1.iso", mine);
        // After the first blank neither disc holds an image, so the full blank leaves the
        // rewritten file alone.
        ASSERT_EQ(o.Blank(ERASE_TYPE_BLANK_DISC_FULL), 0);
        EXPECT_EQ(tl::test::TempFolder::Read(path), mine);
        EXPECT_EQ(o.Used(), 0);
    }
}

TEST(VirtualWriters, MissingEmptyOrMalformedDrivesIniMeansNoWriters)
{
    // Empty text, a lone space, text with no valid section, a section without Product, and a
    // device number the engine does not open.
    for (const std::string& ini :
         {std::string(), std::string(" "), std::string("garbage\n[[[\n=x"), std::string("[CDROM0]\nVendor=NoProduct\n"),
          std::string("[CDROM99]\nProduct=X\n")}) {
        EngineFolder folder(ini);
        Open o("CDROM0");
        EXPECT_NE(o.code, 0) << ini;
        int found = 0;
        // The callback counts each device it is called with through ctx; any call would make found
        // non-zero.
        DiscEngine_FindDevice(
            5, 0, [](std::int32_t, void* ctx, void*, void*) { ++*static_cast<int*>(ctx); }, &found);
        EXPECT_EQ(found, 0) << ini;
    }
}

TEST(VirtualWriters, DiscStateSurvivesARestartAndAFreshDiscFollowsEjectAndLoad)
{
    // FreshDiscOnLoad=1 makes loading the tray insert a disc; the blank done below must still win
    // over the DiscUsed=5000 written in drives.ini.
    EngineFolder folder(WriterSection(0, "W", "DVDPLUSRW", "DiscUsed=5000\nFreshDiscOnLoad=1"));
    {
        Open o("CDROM0");
        ASSERT_EQ(o.Blank(ERASE_TYPE_BLANK_DISC_FAST), 0);
        ASSERT_EQ(o.Eject(), 0);
    }
    folder.Restart();
    {
        Open o("CDROM0");
        // the tray is still open after the restart, and the blanked disc stays blank
        EXPECT_EQ(DiscEngine_Grabber_GetInsertedDiscType(o.g), DISC_TYPE_NO_MEDIA);
        ASSERT_EQ(o.Load(), 0);
        EXPECT_EQ(DiscEngine_Grabber_GetInsertedDiscType(o.g), DISC_TYPE_DVDPLUSRW);
        EXPECT_EQ(o.Used(), 0);
    }
}

TEST(VirtualWriters, DiscStateLivesInTheStateFolderWhenOneIsSet)
{
    // An installation the user may not write: the state goes to a folder of
    // the user's, and only there.
    tl::test::TempFolder user("tl-drive-state");
    // Its destructor clears the state folder even when an ASSERT ends the test early, so later
    // tests use the installation folder again.
    struct Reset {
        ~Reset() { engine::SetDriveStateFolder({}); }
    } reset;
    engine::SetDriveStateFolder(user.Path().string());
    // The image path starts with ~, which is expanded from HOME in the check at the end.
    EngineFolder folder(WriterSection(0, "W", "DVDPLUSRW", "DiscUsed=5000\nDiscImage=~/old.iso"));
    {
        Open o("CDROM0");
        ASSERT_EQ(o.Blank(ERASE_TYPE_BLANK_DISC_FAST), 0);
        ASSERT_EQ(o.Eject(), 0);
    }
    // The state file is written only to the user's folder, never beside drives.ini.
    EXPECT_TRUE(std::filesystem::exists(user.Path() / "drives-state.ini"));
    EXPECT_FALSE(std::filesystem::exists(folder.Folder().Path() / "drives-state.ini"));
    folder.Restart();
    {
        Open o("CDROM0");
        EXPECT_EQ(DiscEngine_Grabber_GetInsertedDiscType(o.g), DISC_TYPE_NO_MEDIA); // the tray stayed open
        ASSERT_EQ(o.Load(), 0);
        EXPECT_EQ(o.Used(), 0); // and the disc blank
    }
    // the disc's image is looked up where the state is
    const char* home = std::getenv("HOME");
    // The installation folder is passed, yet the image name comes from the state kept in the
    // user's folder; the stream prints that state if the check fails.
    EXPECT_EQ(engine::VirtualDiscImage(folder.Dir(), "CDROM0"), std::string(home ? home : "") + "/old.iso")
        << tl::test::TempFolder::Read(user.Path() / "drives-state.ini");
}

TEST(VirtualWriters, LockedTrayDoesNotOpen)
{
    EngineFolder folder(WriterSection(0, "W", "DVDPLUSR"));
    Open o("CDROM0");
    // Lock takes the same out-parameters as every other call and returns 0 on success.
    ASSERT_EQ(DiscEngine_Grabber_Lock(o.g, o.e.text.data(), 1024, &o.e.status, o.e.detail.data()), 0);
    // A locked tray refuses to eject with DE_LOCKED instead of a fault code.
    EXPECT_EQ(o.Eject(), DE_LOCKED);
    ASSERT_EQ(DiscEngine_Grabber_Release(o.g, o.e.text.data(), 1024, &o.e.status, o.e.detail.data()), 0);
    // After Release the same eject succeeds.
    EXPECT_EQ(o.Eject(), 0);
}

TEST(VirtualWriters, DriveLettersAndLabelsAnswerForTheWriters)
{
    // Writer 0 has no DriveLetter key and is expected at E:; writer 3 asks for K:.
    EngineFolder folder(WriterSection(0, "W", "DVDPLUSR", "DiscLabel=HOLIDAY") +
                        WriterSection(3, "X", "NO_MEDIA", "DriveLetter=K:"));
    char target[512] = {};
    ASSERT_TRUE(QueryDosDevice("E:", target, 511));
    EXPECT_STREQ(target, "\\Device\\CDROM0");
    // The letter is looked up in lower case and still answers.
    ASSERT_TRUE(QueryDosDevice("k:", target, 511));
    EXPECT_STREQ(target, "\\Device\\CDROM3");
    // No writer claims F:.
    EXPECT_FALSE(QueryDosDevice("F:", target, 511));
    char label[260] = {};
    ASSERT_TRUE(GetVolumeLabel("E:\\", label, sizeof label));
    EXPECT_STREQ(label, "HOLIDAY");
    // A drive with no disc has no label, so the call fails.
    EXPECT_FALSE(GetVolumeLabel("K:\\", label, sizeof label)); // no disc
    char name[1024] = {};
    // The address with 3 in the third place names writer 3; the characters from the fifth one on
    // hold its letter.
    ASSERT_EQ(DiscEngine_GetDeviceNameByDeviceAddress(0, 0, 3, 0, name, sizeof name), 0);
    EXPECT_STREQ(name + 4, "K:");
}
