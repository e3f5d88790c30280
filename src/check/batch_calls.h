#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/batch_rules.h"
#include "check/drive_lookup.h"
#include "check/finding.h"

namespace kalventor::check {

// A batch file run as COMMAND.COM runs it: at each CALL, the batch file the
// CALL names is read from the drives and run, and the lines after the CALL
// have the PATH and directory it left. A file CALLed while it is running
// (it CALLs itself, however far round) is not run again, and CALLs nested
// deeper than DOS could hold are not followed.
class BatchCalls {
public:
    // `calledFindings`: where each CALLed file's findings go, the first time
    // it runs (from the state of its first CALL); null: they are dropped.
    BatchCalls(const DriveLookup& drives, std::vector<std::string> configurations,
               std::vector<Finding>* calledFindings);
    BatchCalls(const BatchCalls&) = delete;
    BatchCalls& operator=(const BatchCalls&) = delete;

    // The file's own findings (with those about its CALLs) and the state it
    // leaves.
    BatchResult run(const FileLines& lines, const std::string& file, const BatchState& start);

private:
    struct Running {
        std::string file;
        std::vector<Finding>* findings;  // where findings about its lines go; null: dropped
    };

    std::optional<BatchState> called(const std::string& file, int line, const BatchState& state);
    const std::optional<FileLines>& linesOf(const std::string& file);

    BatchContext context_;
    std::vector<Finding>* calledFindings_;
    std::vector<Running> running_;
    std::set<std::string> checked_;
    std::map<std::string, std::optional<FileLines>> files_;
    std::size_t runs_ = 0;
};

}  // namespace kalventor::check
