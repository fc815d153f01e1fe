#include "authoring/MenuTemplate.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "project/RunContext.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/IniFile.h"

namespace tl {

const char* PageBackgroundName(int videoFormat)
{
    return videoFormat == 1 ? "bg_ntsc.jpg" : "bg_pal.jpg";
}

const char* MaskBackgroundName(int videoFormat)
{
    return videoFormat == 1 ? "bg_ntsc_mask.png" : "bg_pal_mask.png";
}

std::string TemplateFolder(const std::string& installDir, int templateIndex)
{
    return installDir + "template" + std::to_string(templateIndex) + "/";
}

std::vector<int> InstalledTemplates(const std::string& installDir)
{
    namespace fs = std::filesystem;
    std::vector<int> found;
    std::error_code ec;
    for (fs::directory_iterator it(installDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view prefix = "template";
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        int number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [stop, error] = std::from_chars(first, last, number);
        if (error != std::errc() || stop != last || number < 1 || *first == '0')
            continue;
        std::error_code fileError;
        if (fs::is_regular_file(it->path() / kTemplateLayoutFile, fileError))
            found.push_back(number);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string TemplatePreviewPath(const std::string& installDir, int templateIndex)
{
    return installDir + "preview/" + std::to_string(templateIndex) + ".jpg";
}

int ParseTemplateValue(const std::string& text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // from_chars would take a second sign; only digits may follow here
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits.front())))
        return 0;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return 0;
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

TemplateLayout ReadTemplateLayout(const std::string& templateDir)
{
    const IniDocument ini(templateDir + kTemplateLayoutFile);
    auto value = [&ini](const char* section, const char* key) {
        return ParseTemplateValue(ini.ReadString(section, key, ""));
    };
    auto point = [&value](const char* section) { return TemplatePoint{value(section, "x"), value(section, "y")}; };
    TemplateLayout layout;
    layout.button1 = point("Button1");
    layout.button2 = point("Button2");
    layout.diff = point("Diff");
    layout.first = point("First");
    layout.pre = point("Pre");
    layout.next = point("Next");
    layout.buttonWidth = value("First", "width");
    layout.buttonHeight = value("First", "height");
    return layout;
}

MenuRunInputs MenuRunInputsFor(const RunContext& run)
{
    MenuRunInputs inputs;
    inputs.titleCount = run.TitleCount();
    inputs.tempDir = run.workDir;
    inputs.templateDir = run.templateDir;
    inputs.resourcesDir = run.resourcesDir;
    inputs.videoFormat = static_cast<int>(run.settings.videoFormat);
    return inputs;
}

} // namespace tl
