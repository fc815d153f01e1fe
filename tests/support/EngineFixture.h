#pragma once
// An installation folder with a drives.ini of the test's own, and the engine started on it.
#include <string>

#include "support/TempFolder.h"

namespace tl::test {

// A writer section of drives.ini with sensible defaults; extra lines are appended.
std::string WriterSection(int number, const std::string& product, const std::string& disc,
                          const std::string& extra = {});

class EngineFolder {
public:
    // Writes drives.ini (unless empty), points InstallDir at the folder and starts the engine.
    explicit EngineFolder(const std::string& drivesIni);
    const TempFolder& Folder() const { return folder_; }
    std::string Dir() const { return folder_.Dir(); }
    // Starts the engine again on the same folder, as a new program run would.
    void Restart() const;

private:
    TempFolder folder_{"tl-engine"};
};

} // namespace tl::test
