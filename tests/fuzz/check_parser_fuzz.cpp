// The boot check's parsers and rules over any bytes, read as CONFIG.SYS,
// FDCONFIG.SYS and a batch file: no crash, every configuration runs lines
// of the file, and every finding names a line of it, in line order.
#include <cstdint>
#include <string>
#include <vector>

#include "check/batch_rules.h"
#include "check/config_lines.h"
#include "check/config_rules.h"
#include "check/configurations.h"

namespace {

using namespace kalventor;

// A drive C: on which every name ending in .SYS or .COM exists.
struct AnyDrive final : check::DriveLookup {
    bool hasDrive(char letter) const override { return letter == 'C'; }
    bool fileExists(const std::string& name) const override { return name.ends_with(".SYS") || name.ends_with(".COM"); }
    bool directoryExists(const std::string&) const override { return true; }
    std::optional<check::FileLines> readLines(const std::string&) const override { return std::nullopt; }
};

void checkOrder(const std::vector<check::Finding>& findings, std::size_t lines) {
    int last = 0;
    for (const auto& finding : findings) {
        if (finding.line < last || finding.line < 0 || static_cast<std::size_t>(finding.line) > lines) __builtin_trap();
        last = finding.line;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Mostly the characters the forms are made of, among any others.
    static constexpr char alphabet[] = "\n\n=[]?!,;:%@<>|/\\ 1290DEVICEHIGHMENUITEMINCLUDESUBMENUFILESCALLGOTOPATHIFEXISTLH";
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        const char ch = data[i] < 128 ? alphabet[data[i] % (sizeof alphabet - 1)] : static_cast<char>(data[i]);
        if (ch == '\n')
            lines.emplace_back();
        else
            lines.back() += ch;
    }
    const AnyDrive drive;
    for (const bool freeDos : {false, true}) {
        const auto parsed = check::parseConfigLines(lines, freeDos);
        const auto structure = check::configurationsOf(parsed);
        if (structure.configurations.empty()) __builtin_trap();
        for (const auto& configuration : structure.configurations)
            for (const std::size_t line : configuration.lines)
                if (line >= lines.size()) __builtin_trap();
        checkOrder(check::checkConfigLines(parsed, structure, drive, "C:\\CONFIG.SYS", freeDos), lines.size());
    }
    const check::BatchContext context{drive, {"WORK", "GAMES"}};
    const auto batch = check::checkBatchLines({lines, false}, "C:\\AUTOEXEC.BAT", {}, context);
    checkOrder(batch.findings, lines.size());
    return 0;
}
