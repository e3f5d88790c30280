#include "check/boot_check.h"

#include <algorithm>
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
    std::vector<std::string> firstBatches;    // the batch files the boots run first, each once
};

// The file a shell's "/P=C:\FDAUTO.BAT" (or /P:file) names; nullopt for a
// line without one.
std::optional<std::string> permanentShellBatch(const std::string& value) {
    for (std::size_t at = value.find('/'); at != std::string::npos; at = value.find('/', at + 1)) {
        if (at + 2 >= value.size() || (value[at + 1] != 'P' && value[at + 1] != 'p') ||
            (value[at + 2] != '=' && value[at + 2] != ':'))
            continue;
        const std::string name = value.substr(at + 3, value.find_first_of(" \t/", at + 3) - at - 3);
        if (!name.empty()) return fullDosName(name, Place{});
    }
    return std::nullopt;
}

// The batch file a configuration's shell runs first: the one its last
// SHELL line names with /P=, else C:\AUTOEXEC.BAT.
std::string firstBatchOf(const std::vector<ConfigLine>& lines, const Configuration& configuration) {
    std::string first = autoexecBat;
    for (const std::size_t i : configuration.lines) {
        const ConfigLine& line = lines[i];
        if (line.kind != ConfigLine::Kind::directive || (line.keyword != "SHELL" && line.keyword != "SHELLHIGH")) continue;
        first = permanentShellBatch(line.value).value_or(autoexecBat);
    }
    return first;
}

CheckedConfig checkConfig(const FileLines& file, const std::string& name, const DriveLookup& drives) {
    const bool freeDos = isFreeDosConfig(name);
    const auto lines = parseConfigLines(file.lines, freeDos);
    const auto structure = configurationsOf(lines);
    CheckedConfig checked{checkConfigLines(lines, structure, drives, name, freeDos), {}, {}};
    if (file.lfOnly && !file.lines.empty())
        checked.findings.insert(checked.findings.begin(),
                                {name, 1, Severity::warning, "the lines end in LF alone; DOS needs CR LF"});
    if (auto partly = partlyReadFinding(file, name)) checked.findings.insert(checked.findings.begin(), std::move(*partly));
    if (!freeDos)
        for (const auto& configuration : structure.configurations)
            if (!configuration.name.empty()) checked.configurations.push_back(configuration.name);
    for (const auto& configuration : structure.configurations) {
        std::string first = firstBatchOf(lines, configuration);
        if (std::find(checked.firstBatches.begin(), checked.firstBatches.end(), first) == checked.firstBatches.end())
            checked.firstBatches.push_back(std::move(first));
    }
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
    // Every name would look missing.
    if (const auto problem = drives.driveProblem('C')) {
        check.findings.push_back({check.file, 0, Severity::warning, "not checked: C: " + *problem});
        return check;
    }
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
    CheckedConfig checked{{}, {}, {autoexecBat}};
    if (config) checked = checkConfig(*config, configName, drives);
    findings = std::move(checked.findings);
    bool anyBatch = false;
    // Each file once, however many boots run it first.
    BatchCalls calls(drives, checked.configurations, &findings);
    for (const auto& first : checked.firstBatches) {
        const auto batch = readStartUpFile(drives, first);
        if (!batch) continue;
        anyBatch = true;
        const auto own = calls.run(*batch, first, {}).findings;
        findings.insert(findings.end(), own.begin(), own.end());
    }
    if (!config && !anyBatch)
        findings.push_back({"C:\\", 0, Severity::warning, "no CONFIG.SYS and no AUTOEXEC.BAT: nothing to check"});
    sortFindings(findings);
    return findings;
}

}  // namespace kalventor::check
