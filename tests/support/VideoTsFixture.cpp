/*
 * Builds the shared two-title PAL disc folder once, reads and edits its IFO files at byte level,
 * reads titles back through libdvdread, and sets the program's globals as an installed run starts.
 * The IFO helpers chain: IfoNumber reads big-endian fields, FirstPlayPgc and FirstMenuPgc turn
 * fields into byte offsets of program chains, and FirstPreCommand turns such an offset into that
 * of its first command. A ChangeIfo callback can then overwrite the bytes there in both the IFO
 * and its backup.
 */
#include "support/VideoTsFixture.h"

#include <gtest/gtest.h>

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>

#include <cstdlib>

#include "app/Globals.h"
#include "lang/Catalogue.h"
#include "lang/LanguageFile.h"
#include "platform/WholeFile.h"

#include "support/ChildProgram.h"
#include "support/TestClips.h"

namespace tl::test {

const TempFolder& TwoTitleDisc()
{
    static const TempFolder disc("tl-engine-disc");
    // Function-local statics: the clips are authored only on the first call in a test program, and
    // later calls return the same folder. Failures are reported through EXPECT, but the lambda
    // still returns true, so a failed build is not tried again.
    static const bool made = [] {
        const std::string d = disc.Dir();
        const ChildOptions pal{.env = {"VIDEO_FORMAT=PAL"}};
        for (const auto& [name, seconds] : {std::pair{"a", 2.0}, std::pair{"b", 3.0}}) {
            EXPECT_TRUE(MakeClip(d + name + ".mpg", {.seconds = seconds, .dvd = DvdTarget::Pal}));
            // Each -t run adds one title to the same DVD folder; the -T run after both writes the
            // table that ties the titles together.
            const Finished titled = RunChild({"dvdauthor", "-o", d + "DVD", "-t", d + name + ".mpg"}, pal);
            EXPECT_EQ(titled.exitCode, 0) << titled.err;
        }
        const Finished table = RunChild({"dvdauthor", "-o", d + "DVD", "-T"}, pal);
        EXPECT_EQ(table.exitCode, 0) << table.err;
        // something beside VIDEO_TS that must not reach the disc
        disc.Write("DVD/notes.txt", "not on the disc");
        return true;
    }();
    (void)made;
    return disc;
}

std::uint32_t IfoNumber(const std::string& ifo, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | static_cast<unsigned char>(ifo.at(at + static_cast<std::size_t>(i)));
    return value;
}

std::size_t FirstPreCommand(const std::string& ifo, std::size_t pgc)
{
    // Example: a chain at 0x400 whose 2-byte field at 0xE4 holds 0xEC gives 0x400 + 0xEC + 8 =
    // 0x4F4.
    return pgc + IfoNumber(ifo, pgc + 0xE4, 2) + 8;
}

std::size_t FirstPlayPgc(const std::string& ifo)
{
    return IfoNumber(ifo, 0x84, 4);
}

std::size_t FirstMenuPgc(const std::string& ifo, std::size_t pointer)
{
    // The pointer field holds a sector number, so it is scaled by 2048 bytes; sector 3 gives byte
    // 6144. The two following fields are byte offsets, relative to the table and then to the
    // language unit.
    const std::size_t table = static_cast<std::size_t>(IfoNumber(ifo, pointer, 4)) * 2048U;
    const std::size_t language = table + IfoNumber(ifo, table + 12, 4);
    return language + IfoNumber(ifo, language + 12, 4);
}

void ChangeIfo(const std::filesystem::path& videoTs, const std::string& stem,
               const std::function<void(std::string&)>& change)
{
    for (const char* extension : {".IFO", ".BUP"}) {
        const std::filesystem::path file = videoTs / (stem + extension);
        std::string bytes = ReadWholeFile(file.string());
        change(bytes);
        WriteWholeFile(file.string(), bytes);
    }
}

std::vector<int> TitleSeconds(const std::string& image)
{
    std::vector<int> seconds;
    // A logger that drops every message keeps libdvdread quiet in the test output.
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, image.c_str());
    if (!dvd)
        return seconds;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        for (int i = 0; vmg->tt_srpt && i < vmg->tt_srpt->nr_of_srpts; ++i) {
            const title_info_t& title = vmg->tt_srpt->title[i];
            ifo_handle_t* vts = ifoOpen(dvd, title.title_set_nr);
            if (!vts)
                continue;
            // vts_ttn and pgcn count from 1, hence the -1s; only the chain of the title's first
            // part is timed.
            const int pgcn = vts->vts_ptt_srpt->title[title.vts_ttn - 1].ptt[0].pgcn;
            const dvd_time_t& t = vts->vts_pgcit->pgci_srp[pgcn - 1].pgc->playback_time;
            // The seconds byte is BCD: 0x25 gives 2 * 10 + 5 = 25. Any nonzero frame count in the
            // low six bits of frame_u adds one second.
            seconds.push_back(((t.second >> 4) * 10 + (t.second & 0x0f)) + ((t.frame_u & 0x3f) ? 1 : 0));
            ifoClose(vts);
        }
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return seconds;
}

int TitleCount(const std::string& disc)
{
    static const dvd_logger_cb quiet{[](void*, dvd_logger_level_t, const char*, va_list) {}};
    dvd_reader_t* dvd = DVDOpen2(nullptr, &quiet, disc.c_str());
    if (!dvd)
        return -1;
    // Stays -1 when the manager IFO cannot be opened; 0 when it has no title table.
    int count = -1;
    if (ifo_handle_t* vmg = ifoOpen(dvd, 0)) {
        count = vmg->tt_srpt ? vmg->tt_srpt->nr_of_srpts : 0;
        ifoClose(vmg);
    }
    DVDClose(dvd);
    return count;
}

void StartAsInstalled(const TempFolder& work, const std::string& tempDir)
{
    // The environment is set before InitPaths and LoadOptions run, so anything they take from it
    // sees the folder under work.
    ResetCatalogue();
    ::setenv("XDG_DATA_HOME", (work.Path() / "xdg").c_str(), 1);
    InitPaths(std::string(TESSALINE_DIST_DIR) + "/");
    LoadOptions();
    // Assigned after LoadOptions, so the loaded settings do not replace these values.
    OpenFilterList = {"Video=*.avi;*.mpg;*.mp4;*.mkv"};
    Options.TempDir = tempDir;
}

} // namespace tl::test
