/*
 * Works out what a boot would read and passes it to the rules, the configuration file before the
 * batch files, because the names a menu offers feed the check of GOTO %CONFIG%. One entry point
 * judges a single document held in memory and takes its surroundings from the drives; the other
 * judges the start-up files on the drives themselves. PATH and current directory travel in a
 * BatchState, from AUTOEXEC.BAT to another batch document and from a CALL to the file it names.
 */
#include "check/boot_check.h"

#include <optional>
#include <set>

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
    // An unnamed configuration gives GOTO %CONFIG% nothing to jump to, so it is left out; an
    // FDCONFIG.SYS hands back no names at all.
    if (!freeDos)
        for (const auto& configuration : structure.configurations)
            if (!configuration.name.empty()) checked.configurations.push_back(configuration.name);
    return checked;
}

std::vector<std::string> configurationsOnDisk(const DriveLookup& drives) {
    const std::string name = startUpConfig(drives);
    const auto file = drives.readLines(name);
    return file ? checkConfig(*file, name, drives).configurations : std::vector<std::string>{};
}

// A batch file and every batch file it CALLs, each once; the state that
// the first leaves.
BatchState checkBatchTree(const FileLines& file, const std::string& name, const BatchContext& context,
                          std::vector<Finding>& findings, bool followCalls) {
    // Holds the first file too, so batch files that CALL themselves or each other in a circle are
    // read once and the loop ends.
    std::set<std::string> checked{name};
    BatchResult first = checkBatchLines(file, name, BatchState{}, context);
    findings.insert(findings.end(), first.findings.begin(), first.findings.end());
    auto pending = first.calls;
    // Files are taken in the order their CALLs were met, and calls found on the way join the end.
    // A file called twice is checked with the state of whichever CALL comes up first here.
    while (followCalls && !pending.empty()) {
        auto [called, state] = pending.front();
        pending.erase(pending.begin());
        if (!checked.insert(called).second) continue;
        const auto lines = context.drives.readLines(called);
        if (!lines) continue;
        BatchResult result = checkBatchLines(*lines, called, state, context);
        findings.insert(findings.end(), result.findings.begin(), result.findings.end());
        pending.insert(pending.end(), result.calls.begin(), result.calls.end());
    }
    // The end state comes from the first file's lines alone; what the called files leave is not
    // merged into it.
    return first.end;
}

}  // namespace

DocumentKind documentKindOf(std::string_view fileName) {
    const auto full = fullDosName(fileName, Place{});
    if (!full) return DocumentKind::nothingToCheck;
    const std::string_view base = baseName(*full);
    const auto dot = base.find('.');
    const std::string_view stem = base.substr(0, dot);
    // The extension is not looked at here, so CONFIG.OLD counts as a configuration, and so does
    // CONFIG.BAT because this test comes before the one for .BAT.
    if (stem == "CONFIG" || stem == "FDCONFIG") return DocumentKind::configuration;
    if (dot != std::string_view::npos && base.substr(dot) == ".BAT") return DocumentKind::batch;
    return DocumentKind::nothingToCheck;
}

DocumentCheck checkDocument(std::string_view fileName, const std::vector<std::string>& lines,
                            const DriveLookup& drives) {
    DocumentCheck check;
    check.kind = documentKindOf(fileName);
    if (check.kind == DocumentKind::nothingToCheck) return check;
    // Has a value here: the same call succeeded in documentKindOf, or the kind would be
    // nothingToCheck.
    check.file = *fullDosName(fileName, Place{});
    const FileLines document{lines, false};
    if (check.kind == DocumentKind::configuration) {
        check.findings = checkConfig(document, check.file, drives).findings;
        return check;
    }
    BatchContext context{drives, configurationsOnDisk(drives)};
    BatchState start;
    if (check.file != autoexecBat) {
        if (const auto autoexec = drives.readLines(autoexecBat)) {
            std::vector<Finding> ignored;
            // Calls are not followed, since they would add findings but not change the state
            // returned.
            start = checkBatchTree(*autoexec, autoexecBat, context, ignored, false);
        }
    }
    check.findings = checkBatchLines(document, check.file, start, context).findings;
    return check;
}

std::vector<Finding> checkStartUpFiles(const DriveLookup& drives) {
    std::vector<Finding> findings;
    const std::string configName = startUpConfig(drives);
    const auto config = drives.readLines(configName);
    const auto autoexec = drives.readLines(autoexecBat);
    if (!config && !autoexec) {
        findings.push_back({"C:\\", 0, Severity::warning, "no CONFIG.SYS and no AUTOEXEC.BAT: nothing to check"});
        return findings;
    }
    BatchContext context{drives, {}};
    if (config) {
        CheckedConfig checked = checkConfig(*config, configName, drives);
        findings = std::move(checked.findings);
        context.configurations = std::move(checked.configurations);
    }
    // Has to come after the configuration check, which fills in the names the context carries.
    if (autoexec) checkBatchTree(*autoexec, autoexecBat, context, findings, true);
    sortFindings(findings);
    return findings;
}

}  // namespace kalventor::check
