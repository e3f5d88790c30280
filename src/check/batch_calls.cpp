/*
 * Does the bookkeeping for checking a batch file together with files it CALLs. run() pushes the
 * starting file on running_ and hands its lines to checkBatchLines; called() does the same for a
 * nested file, starting from the state it is given. The top of running_ is the file whose lines
 * are being checked, so each push needs its pop once the check returns.
 */
#include "check/batch_calls.h"

#include <utility>

namespace kalventor::check {

namespace {

// CALLs nested deeper than this are not followed (each costs DOS memory; a
// real boot runs out long before).
constexpr std::size_t deepestCall = 32;
// Files CALLed many times over (a file that CALLs another in a loop of
// CALLs) are not run past this many runs in all.
constexpr std::size_t mostRuns = 1000;

}  // namespace

BatchCalls::BatchCalls(const DriveLookup& drives, std::vector<std::string> configurations,
                       std::vector<Finding>* calledFindings)
    : context_{drives, std::move(configurations), {}}, calledFindings_(calledFindings) {
    context_.called = [this](const std::string& file, int line, const BatchState& state) {
        return called(file, line, state);
    };
}

BatchResult BatchCalls::run(const FileLines& lines, const std::string& file, const BatchState& start) {
    std::vector<Finding> aboutCalls;
    checked_.insert(file);
    running_.push_back({file, &aboutCalls});
    BatchResult result = checkBatchLines(lines, file, start, context_);
    running_.pop_back();
    result.findings.insert(result.findings.end(), aboutCalls.begin(), aboutCalls.end());
    sortFindings(result.findings);
    return result;
}

// A failed read is kept as well, so a missing file is asked for once. Map references survive later
// insertions, so lines in use stay valid while other files are added.
const std::optional<FileLines>& BatchCalls::linesOf(const std::string& file) {
    const auto known = files_.find(file);
    if (known != files_.end()) return known->second;
    return files_.emplace(file, context_.drives.readLines(file)).first->second;
}

std::optional<BatchState> BatchCalls::called(const std::string& file, int line, const BatchState& state) {
    for (const Running& running : running_)
        if (running.file == file) return std::nullopt;
    // The starting file counts too, so at most 31 CALLs are nested below it.
    if (running_.size() >= deepestCall || runs_ >= mostRuns) return std::nullopt;
    const auto& lines = linesOf(file);
    if (!lines) {
        if (running_.back().findings != nullptr)
            running_.back().findings->push_back(
                {running_.back().file, line, Severity::warning, "not checked: " + file + " cannot be read"});
        return std::nullopt;
    }
    ++runs_;
    // A file run again still yields its end state, but no findings a second time.
    const bool first = checked_.insert(file).second;
    std::vector<Finding> findings;
    running_.push_back({file, first && calledFindings_ != nullptr ? &findings : nullptr});
    BatchResult result = checkBatchLines(*lines, file, state, context_);
    running_.pop_back();
    if (first && calledFindings_ != nullptr) {
        calledFindings_->insert(calledFindings_->end(), result.findings.begin(), result.findings.end());
        calledFindings_->insert(calledFindings_->end(), findings.begin(), findings.end());
    }
    return std::move(result.end);
}

}  // namespace kalventor::check
