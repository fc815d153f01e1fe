#pragma once
// Output line assembly shared by the tool-output parsers: chunks in, whole
// lines out, the unfinished last line kept in the carry for the next chunk.
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tl {

void AssembleOutputLines(std::string& carry, const char* bytes, std::size_t count, bool processEnded,
                         const std::function<void(const std::string& line)>& onLine);

// The last few lines a tool wrote (blank lines left out), kept to say why
// its step failed.
class OutputTail {
public:
    explicit OutputTail(std::size_t keep = 6) : keep_(keep) {}
    // One chunk of the tool's output, as the runner hands it over.
    void Feed(const char* bytes, std::size_t count, bool processEnded);
    // One whole line.
    void Add(const std::string& line);
    std::vector<std::string> Lines() const { return {lines_.begin(), lines_.end()}; }

private:
    std::size_t keep_;
    std::string carry_;
    std::deque<std::string> lines_;
};

} // namespace tl
