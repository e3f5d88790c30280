#include "check/boot_check.h"

#include <optional>
#include <set>

#include "check/batch_calls.h"
#include "check/batch_rules.h"
#include "check/config_lines.h"
#include "check/config_rules.h"
#include "check/configurations.h"
#include "check/dos_names.h"

namespace kalventor::check {

namespace {

constexpr const char* configSys = "C:\\CONFIG.SYS";
constexpr const char* fdConfigSys = "C:\\FDCONFIG.SYS";
constexpr const char* autoexecBat = "C:\\AUTOEXEC.BAT";

bool isFreeDosConfig(std::string_view fullName) { return baseName(fullName) == "FDCONFIG.SYS"; }

// The CONFIG.SYS a boot reads: FDCONFIG.SYS in its place when it exists.
std::string startUpConfig(const DriveLookup& drives) {
    return drives.fileExists(fdConfigSys) ? fdConfigSys : configSys;
}

struct CheckedConfig {
    std::vector<Finding> findings;
    std::vector<std::string> configurations;  // the names offered, for GOTO %CONFIG%
};

CheckedConfig checkConfig(const FileLines& file, const std::string& name, const DriveLookup& drives) {
    const bool freeDos = isFreeDosConfig(name);
    const auto lines = parseConfigLines(file.lines, freeDos);
    const auto structure = configurationsOf(lines);
    CheckedConfig checked{checkConfigLines(lines, structure, drives, name, freeDos), {}};
    if (file.lfOnly && !file.lines.empty())
        checked.findings.insert(checked.findings.begin(),
                                {name, 1, Severity::warning, "the lines end in LF alone; DOS needs CR LF"});
    if (auto partly = partlyReadFinding(file, name)) checked.findings.insert(checked.findings.begin(), std::move(*partly));
    if (!freeDos)
        for (const auto& configuration : structure.configurations)
            if (!configuration.name.empty()) checked.configurations.push_back(configuration.name);
    return checked;
}

// The file's lines; nullopt when it is not there.
std::optional<FileLines> readStartUpFile(const DriveLookup& drives, const std::string& name) {
    auto lines = drives.readLines(name);
    if (!lines && drives.fileExists(name)) throw CannotCheck("cannot read " + name);
    return lines;
}

std::vector<std::string> configurationsOnDisk(const DriveLookup& drives) {
    const std::string name = startUpConfig(drives);
    const auto file = drives.readLines(name);
    return file ? checkConfig(*file, name, drives).configurations : std::vector<std::string>{};
}

}  // namespace

DocumentKind documentKindOf(std::string_view fileName) {
    const auto full = fullDosName(fileName, Place{});
    if (!full) return DocumentKind::nothingToCheck;
    const std::string_view base = baseName(*full);
    const auto dot = base.find('.');
    const std::string_view stem = base.substr(0, dot);
    if (stem == "CONFIG" || stem == "FDCONFIG") return DocumentKind::configuration;
    if (dot != std::string_view::npos && base.substr(dot) == ".BAT") return DocumentKind::batch;
    return DocumentKind::nothingToCheck;
}

DocumentCheck checkDocument(std::string_view fileName, const std::vector<std::string>& lines,
                            const DriveLookup& drives) {
    DocumentCheck check;
    check.kind = documentKindOf(fileName);
    if (check.kind == DocumentKind::nothingToCheck) return check;
    check.file = *fullDosName(fileName, Place{});
    const FileLines document{lines, false};
    if (check.kind == DocumentKind::configuration) {
        check.findings = checkConfig(document, check.file, drives).findings;
        return check;
    }
    const auto configurations = configurationsOnDisk(drives);
    BatchState start;
    if (check.file != autoexecBat) {
        if (const auto autoexec = drives.readLines(autoexecBat))
            start = BatchCalls(drives, configurations, nullptr).run(*autoexec, autoexecBat, start).end;
    }
    check.findings = BatchCalls(drives, configurations, nullptr).run(document, check.file, start).findings;
    return check;
}

std::vector<Finding> checkStartUpFiles(const DriveLookup& drives) {
    std::vector<Finding> findings;
    const std::string configName = startUpConfig(drives);
    const auto config = readStartUpFile(drives, configName);
    const auto autoexec = readStartUpFile(drives, autoexecBat);
    if (!config && !autoexec) {
        findings.push_back({"C:\\", 0, Severity::warning, "no CONFIG.SYS and no AUTOEXEC.BAT: nothing to check"});
        return findings;
    }
    std::vector<std::string> configurations;
    if (config) {
        CheckedConfig checked = checkConfig(*config, configName, drives);
        findings = std::move(checked.findings);
        configurations = std::move(checked.configurations);
    }
    if (autoexec) {
        const auto own = BatchCalls(drives, configurations, &findings).run(*autoexec, autoexecBat, {}).findings;
        findings.insert(findings.end(), own.begin(), own.end());
    }
    sortFindings(findings);
    return findings;
}

}  // namespace kalventor::check
