#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalventor::check {

enum class Severity { note, warning, error };

// One thing the check found. `line` counts from 1; 0 is the file as a whole.
struct Finding {
    std::string file;  // the full DOS name: "C:\CONFIG.SYS"
    int line = 0;
    Severity severity = Severity::note;
    std::string text;
    friend bool operator==(const Finding&, const Finding&) = default;
};

std::string_view severityName(Severity severity) noexcept;

// As compilers print it: "C:\CONFIG.SYS:7: error: Bad or missing C:\DOS\EMM386.EXE"
// ("C:\CONFIG.SYS: warning: ..." for the file as a whole).
std::string compilerLine(const Finding& finding);

// By file, then line, each group in the order it was found.
void sortFindings(std::vector<Finding>& findings);

bool anyError(const std::vector<Finding>& findings) noexcept;

}  // namespace kalventor::check
