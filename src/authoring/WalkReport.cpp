/*
 * Turns a disc walk into the report's text lines and parses such text back, refusing anything
 * outside the format or its limits. WalkReportLines writes the lines in the order the parser
 * needs: title sets before their audio, titles in number order before their own lines, and each
 * page before its buttons. ParseWalkReport splits the text at line breaks and feeds each line to
 * Reader. Reader tracks the header and the end and fills a ParsedWalkReport; the first bad line
 * stops reading and is kept as the fault. Words splits a line at single blanks and range-checks
 * each number.
 */
#include "authoring/WalkReport.h"

#include <charconv>
#include <optional>

#include "platform/Text.h"

namespace tl {

namespace {

// This must be the exact first line; Reader::Line refuses a first line that differs in any
// character, a trailing blank included.
constexpr std::string_view kHeader = "tlwalk-report 1";
// The most title-audio lines kept per title; one more is a fault.
constexpr std::size_t kMaxAudioFound = 32;
// The upper bound for blocks, elapsed-ms and a title's length; larger values fail to parse.
constexpr std::int64_t kMaxNumber = std::int64_t{1} << 52;

// ReadCoding recognises a word by comparing it with each of these names, so a name changed here
// changes what reads back.
std::string CodingName(AudioCoding coding)
{
    switch (coding) {
    case AudioCoding::Ac3: return "ac3";
    case AudioCoding::Mpeg: return "mpeg";
    case AudioCoding::Lpcm: return "lpcm";
    case AudioCoding::Dts: return "dts";
    // Other falls through to the final return, as does any value outside the listed enumerators.
    case AudioCoding::Other: break;
    }
    return "other";
}

// Every control character (line breaks, tabs, ...) as a blank.
std::string Flat(std::string_view text)
{
    // Bytes from 0x80 up are left alone, so multi-byte UTF-8 text keeps its characters.
    std::string flat(text);
    for (char& c : flat)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return flat;
}

// Writes a target in the form ReadTarget reads. Only the failed text is flattened, because it runs
// to the end of the line and a line break inside it would split the report.
std::string TargetText(const WalkTarget& target)
{
    switch (target.kind) {
    case WalkTarget::Kind::None: return "none";
    case WalkTarget::Kind::Title: return "title " + std::to_string(target.number);
    case WalkTarget::Kind::Page:
        return "page " + std::to_string(target.page.titleSet) + " " + std::to_string(target.page.pgc);
    case WalkTarget::Kind::Stop: return "stop";
    case WalkTarget::Kind::Loop: return "loop " + std::to_string(target.number);
    case WalkTarget::Kind::Failed: return "failed " + Flat(target.text);
    }
    return "none";
}

std::string Video(const WalkVideo& video)
{
    // Written as two numbers; ReadVideo accepts each only as 0 or 1.
    return std::to_string(video.tvSystem) + " " + std::to_string(video.aspect);
}

// Reads a line word by word; the rest of a line is a text.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}

    // Takes the text up to the next blank. Two blanks in a row give an empty word, which Number
    // refuses; the last word leaves rest_ empty, so Done turns true.
    std::string_view Next()
    {
        const std::size_t end = rest_.find(' ');
        const std::string_view word = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        return word;
    }
    // Parses the next word as a decimal integer that must fill the whole word and lie in [low,
    // high]. "12x", "+3", an empty word and "100" against a high of 99 all give nullopt, and the
    // word is consumed either way.
    std::optional<std::int64_t> Number(std::int64_t low, std::int64_t high)
    {
        const std::string_view word = Next();
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (word.empty() || ec != std::errc() || end != word.data() + word.size() || value < low || value > high)
            return std::nullopt;
        return value;
    }
    std::optional<int> Int(int low, int high)
    {
        const auto value = Number(low, high);
        // The callers' ranges fit in int, so the narrowing keeps the value.
        return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
    }
    std::string_view Rest() const { return rest_; }
    bool Done() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Reads one target from the rest of the line and requires the line to end with it. The exception
// is failed, whose text takes everything left, possibly nothing. A title or loop number may be
// 0..99 and a page's pgc 0..32767; any other kind word fails.
std::optional<WalkTarget> ReadTarget(Words& words)
{
    WalkTarget target;
    const std::string_view kind = words.Next();
    if (kind == "failed") {
        target.kind = WalkTarget::Kind::Failed;
        target.text = std::string(words.Rest());
        return target;
    }
    if (kind == "none" || kind == "stop") {
        target.kind = kind == "none" ? WalkTarget::Kind::None : WalkTarget::Kind::Stop;
    } else if (kind == "title" || kind == "loop") {
        target.kind = kind == "title" ? WalkTarget::Kind::Title : WalkTarget::Kind::Loop;
        const auto number = words.Int(0, kMaxReportTitles);
        if (!number)
            return std::nullopt;
        target.number = *number;
    } else if (kind == "page") {
        target.kind = WalkTarget::Kind::Page;
        const auto set = words.Int(0, kMaxReportTitleSets);
        const auto pgc = words.Int(0, 32767);
        if (!set || !pgc)
            return std::nullopt;
        target.page = MenuPageRef{*set, *pgc};
    } else {
        return std::nullopt;
    }
    // Extra words after a complete target make the whole line a fault.
    if (!words.Done())
        return std::nullopt;
    return target;
}

std::optional<WalkVideo> ReadVideo(Words& words)
{
    const auto tv = words.Int(0, 1);
    const auto aspect = words.Int(0, 1);
    if (!tv || !aspect)
        return std::nullopt;
    // present is set so the walk records that this video was reported.
    return WalkVideo{true, static_cast<unsigned>(*tv), static_cast<unsigned>(*aspect)};
}

// Tries each coding's name in turn; an unknown word gives nullopt rather than Other.
std::optional<AudioCoding> ReadCoding(std::string_view word)
{
    for (const AudioCoding coding :
         {AudioCoding::Ac3, AudioCoding::Mpeg, AudioCoding::Lpcm, AudioCoding::Dts, AudioCoding::Other})
        if (word == CodingName(coding))
            return coding;
    return std::nullopt;
}

// Reads stream number, coding and channels, and needs the line to end there; maxNumber bounds the
// stream number and channels go up to 8. For example, "1 ac3 6" gives stream 1, Ac3, six channels.
std::optional<WalkAudio> ReadAudio(Words& words, int maxNumber)
{
    const auto number = words.Int(0, maxNumber);
    const auto coding = ReadCoding(words.Next());
    const auto channels = words.Int(0, 8);
    if (!number || !coding || !channels || !words.Done())
        return std::nullopt;
    return WalkAudio{*coding, *number, *channels};
}

// Accumulates a report line by line. headerSeen_ and ended_ track the position in the format, and
// report.fault holds only the first breakage.
class Reader {
public:
    ParsedWalkReport report;

    // False when the line breaks the format (report.fault says how).
    // NOLINTNEXTLINE(readability-function-size): one case per kind of line, read as the format's table
    bool Line(std::string_view line)
    {
        // Checked before anything else, so even an over-long header line is refused with its
        // length named.
        if (line.size() > kMaxReportLine)
            return Fault("a line of " + std::to_string(line.size()) + " characters");
        if (!headerSeen_) {
            if (line != kHeader)
                return Fault("no report header");
            headerSeen_ = true;
            return true;
        }
        // After end, only empty lines are let through; any other text is a fault.
        if (ended_)
            return line.empty() || Fault("text after the end");
        Words words(line);
        const std::string_view key = words.Next();
        DiscWalk& walk = report.walk;
        // Progress lines may come anywhere after the header, any number of times. Each replaces
        // lastStep, so an unfinished report still says where the reader stopped.
        if (key == "at") {
            report.lastStep = std::string(words.Rest());
            return true;
        }
        if (key == "end") {
            // An end followed by words is not an end: ended_ stays false and the line becomes the
            // fault.
            ended_ = words.Done();
            return ended_ || Fault(std::string(line));
        }
        // An unknown key leaves ok false, so it is recorded as the fault like any malformed line.
        bool ok = false;
        if (key == "opened") {
            const auto value = words.Int(0, 1);
            ok = value && words.Done();
            // opened becomes true only for a well-formed "opened 1".
            walk.opened = ok && *value == 1;
        } else if (key == "manager-menu") {
            const auto video = ReadVideo(words);
            ok = video && words.Done();
            if (ok)
                walk.managerMenu = *video;
        } else if (key == "title-set") {
            ok = TitleSet(words);
        } else if (key == "set-audio") {
            // The set must already have its title-set line. Stream numbers run 0..7, with at most
            // 8 audio lines per set.
            const auto set = words.Int(1, kMaxReportTitleSets);
            WalkedTitleSet* owner = set ? FindSet(*set) : nullptr;
            const auto audio = owner ? ReadAudio(words, kMaxReportAudio - 1) : std::nullopt;
            ok = audio && owner->audio.size() < kMaxReportAudio;
            if (ok)
                owner->audio.push_back(*audio);
        } else if (key == "title") {
            ok = Title(words);
        } else if (key == "title-audio-map") {
            WalkedTitle* title = FindTitle(words);
            // A map line for a title whose map already has entries fails. Each entry is a stream
            // 0..7 or -1, at most 8 of them.
            ok = title != nullptr && title->audioMap.empty();
            while (ok && !words.Done()) {
                const auto stream = words.Int(-1, 7);
                ok = stream && title->audioMap.size() < kMaxReportAudio;
                if (ok)
                    title->audioMap.push_back(*stream);
            }
        } else if (key == "title-audio") {
            WalkedTitle* title = FindTitle(words);
            const auto audio = title ? ReadAudio(words, 7) : std::nullopt;
            ok = audio && title->audioFound.size() < kMaxAudioFound;
            if (ok)
                title->audioFound.push_back(*audio);
        } else if (key == "title-audio-whole") {
            WalkedTitle* title = FindTitle(words);
            ok = title && words.Done();
            if (ok)
                title->audioReadWhole = true;
        } else if (key == "title-menu-key") {
            WalkedTitle* title = FindTitle(words);
            const auto target =
                title && title->menuKeyLeadsTo.kind == WalkTarget::Kind::None ? ReadTarget(words) : std::nullopt;
            ok = target.has_value();
            if (ok)
                title->menuKeyLeadsTo = *target;
        } else if (key == "first-play") {
            const auto target = ReadTarget(words);
            ok = target.has_value();
            if (ok)
                walk.firstPlay = *target;
        } else if (key == "play-order") {
            // A play-order line after one that already added titles fails. Entries run 1..99, at
            // most 99 of them.
            ok = walk.playOrder.empty();
            while (ok && !words.Done()) {
                const auto title = words.Int(1, kMaxReportTitles);
                ok = title && walk.playOrder.size() < static_cast<std::size_t>(kMaxReportTitles);
                if (ok)
                    walk.playOrder.push_back(*title);
            }
        } else if (key == "page") {
            const auto set = words.Int(0, kMaxReportTitleSets);
            const auto pgc = words.Int(0, 32767);
            // A page starts a new entry that the following button lines fill; pages are capped at
            // 1000.
            ok = set && pgc && words.Done() && walk.pages.size() < static_cast<std::size_t>(kMaxReportPages);
            if (ok)
                walk.pages.push_back(WalkedPage{MenuPageRef{*set, *pgc}, {}});
        } else if (key == "button") {
            const auto number = words.Int(1, kMaxReportButtons);
            const auto target = number ? ReadTarget(words) : std::nullopt;
            // A button belongs to the most recent page line, so one before any page is a fault.
            // Numbers run 1..36, and a page holds at most 36 buttons.
            ok = target && !walk.pages.empty() &&
                 walk.pages.back().buttons.size() < static_cast<std::size_t>(kMaxReportButtons);
            if (ok)
                walk.pages.back().buttons.push_back(WalkedButton{*number, *target});
        } else if (key == "problem") {
            // The problem text is the rest of the line; at most 1000 problems are kept.
            ok = walk.problems.size() < static_cast<std::size_t>(kMaxReportProblems);
            if (ok)
                walk.problems.emplace_back(words.Rest());
        } else if (key == "blocks" || key == "elapsed-ms") {
            const auto value = words.Number(0, kMaxNumber);
            ok = value && words.Done();
            if (ok)
                (key == "blocks" ? walk.blocksRead : walk.elapsedMs) = *value;
        }
        // Fault returns false, so a bad line records itself (when it is the first) and also stops
        // the caller.
        return ok || Fault(std::string(line));
    }

    void Finish()
    {
        // Runs once after the last line. A report without end gets "no end", or "no report header"
        // if the header was never seen; complete depends on the fault alone.
        if (report.fault.empty() && !ended_)
            report.fault = headerSeen_ ? "no end" : "no report header";
        report.complete = report.fault.empty();
    }

private:
    // Keeps only the first fault, so later checks, Finish included, cannot overwrite the line that
    // broke the format.
    bool Fault(std::string what)
    {
        if (report.fault.empty())
            report.fault = std::move(what);
        return false;
    }

    WalkedTitleSet* FindSet(int number)
    {
        for (WalkedTitleSet& set : report.walk.titleSets)
            if (set.number == number)
                return &set;
        return nullptr;
    }

    // Returns a title only if its title line has already been read. titles[n-1] is title n because
    // Title enforces consecutive numbering.
    WalkedTitle* FindTitle(Words& words)
    {
        const auto number = words.Int(1, kMaxReportTitles);
        if (!number || *number > static_cast<int>(report.walk.titles.size()))
            return nullptr;
        return &report.walk.titles[static_cast<std::size_t>(*number - 1)];
    }

    bool TitleSet(Words& words)
    {
        // Refuses a repeated set number and more than 99 sets.
        const auto number = words.Int(1, kMaxReportTitleSets);
        if (!number || FindSet(*number) ||
            report.walk.titleSets.size() >= static_cast<std::size_t>(kMaxReportTitleSets))
            return false;
        WalkedTitleSet set;
        set.number = *number;
        while (!words.Done()) {
            const std::string_view part = words.Next();
            // After the number come optional "titles tv aspect" and "menus tv aspect" parts, in
            // either order and each at most once; any other word fails the line. For example,
            // "title-set 2 titles 0 1" sets only the titles video.
            WalkVideo* video = part == "titles" ? &set.titles : part == "menus" ? &set.menus : nullptr;
            const auto read = video && !video->present ? ReadVideo(words) : std::nullopt;
            if (!read)
                return false;
            *video = *read;
        }
        report.walk.titleSets.push_back(set);
        return true;
    }

    bool Title(Words& words)
    {
        const auto number = words.Int(1, kMaxReportTitles);
        const auto set = words.Int(0, kMaxReportTitleSets);
        const auto length = words.Number(0, kMaxNumber);
        const auto played = words.Int(0, 1);
        // Titles must come numbered 1, 2, 3 in order: the third title line must say title 3,
        // otherwise the line is a fault.
        if (!number || !set || !length || !played || *number != static_cast<int>(report.walk.titles.size()) + 1)
            return false;
        // The return target closes the line; ReadTarget refuses words after it.
        const auto back = ReadTarget(words);
        if (!back)
            return false;
        WalkedTitle title;
        title.number = *number;
        title.titleSet = *set;
        title.lengthMs = *length;
        title.played = *played == 1;
        title.returnsTo = *back;
        report.walk.titles.push_back(title);
        return true;
    }

    bool headerSeen_ = false;
    bool ended_ = false;
};

} // namespace

// The lines parse back only if the titles are numbered from 1 upward in order and every list stays
// within the parser's limits, for example at most 8 audio streams per set.
std::vector<std::string> WalkReportLines(const DiscWalk& walk)
{
    std::vector<std::string> lines{std::string(kHeader), std::string("opened ") + (walk.opened ? "1" : "0")};
    if (walk.managerMenu.present)
        lines.push_back("manager-menu " + Video(walk.managerMenu));
    for (const WalkedTitleSet& set : walk.titleSets) {
        std::string line = "title-set " + std::to_string(set.number);
        if (set.titles.present)
            line += " titles " + Video(set.titles);
        if (set.menus.present)
            line += " menus " + Video(set.menus);
        lines.push_back(line);
        for (const WalkAudio& audio : set.audio)
            lines.push_back("set-audio " + std::to_string(set.number) + " " + std::to_string(audio.number) + " " +
                            CodingName(audio.coding) + " " + std::to_string(audio.channels));
    }
    for (const WalkedTitle& title : walk.titles) {
        const std::string number = std::to_string(title.number);
        lines.push_back("title " + number + " " + std::to_string(title.titleSet) + " " +
                        std::to_string(title.lengthMs) + " " + (title.played ? "1 " : "0 ") +
                        TargetText(title.returnsTo));
        // An empty map writes no line, so it reads back as empty.
        if (!title.audioMap.empty()) {
            std::string map = "title-audio-map " + number;
            for (const int stream : title.audioMap)
                map += " " + std::to_string(stream);
            lines.push_back(map);
        }
        for (const WalkAudio& audio : title.audioFound)
            lines.push_back("title-audio " + number + " " + std::to_string(audio.number) + " " +
                            CodingName(audio.coding) + " " + std::to_string(audio.channels));
        if (title.audioReadWhole)
            lines.push_back("title-audio-whole " + number);
        // A none menu-key target writes no line.
        if (title.menuKeyLeadsTo.kind != WalkTarget::Kind::None)
            lines.push_back("title-menu-key " + number + " " + TargetText(title.menuKeyLeadsTo));
    }
    // first-play is always written, even when it is none.
    lines.push_back("first-play " + TargetText(walk.firstPlay));
    if (!walk.playOrder.empty()) {
        std::string order = "play-order";
        for (const int title : walk.playOrder)
            order += " " + std::to_string(title);
        lines.push_back(order);
    }
    for (const WalkedPage& page : walk.pages) {
        lines.push_back("page " + std::to_string(page.page.titleSet) + " " + std::to_string(page.page.pgc));
        for (const WalkedButton& button : page.buttons)
            lines.push_back("button " + std::to_string(button.number) + " " + TargetText(button.leadsTo));
    }
    for (const std::string& problem : walk.problems)
        lines.push_back("problem " + Flat(problem));
    lines.push_back("blocks " + std::to_string(walk.blocksRead));
    lines.push_back("elapsed-ms " + std::to_string(walk.elapsedMs));
    // end is always last; without it, ParseWalkReport reports "no end".
    lines.emplace_back("end");
    return lines;
}

std::string WalkReportHeader()
{
    return std::string(kHeader);
}

std::string WalkReportStep(std::string_view step)
{
    // Flattened so a step text containing line breaks stays one "at" line.
    return "at " + Flat(step);
}

// Splits the text at line breaks; the first failing line ends reading. A report ending in "end"
// plus a line break reads every line and stops on the empty rest. The same text without its final
// line break never passes "end" to Reader and is faulted as a cut line.
ParsedWalkReport ParseWalkReport(std::string_view text)
{
    Reader reader;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (end == std::string_view::npos) {
            // A last line without its line break: the reader stopped while
            // writing it.
            reader.report.fault = reader.report.fault.empty() ? "a cut line" : reader.report.fault;
            break;
        }
        if (!reader.Line(line))
            break;
    }
    reader.Finish();
    // An incomplete report gives an empty walk but keeps lastStep and fault, so the caller can
    // still tell how far the reader got and why the report broke.
    if (!reader.report.complete)
        reader.report.walk = DiscWalk{};
    return reader.report;
}

} // namespace tl
