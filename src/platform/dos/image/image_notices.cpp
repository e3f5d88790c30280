/*
 * Lines are kept in two lists shared by the whole process: one is emptied as it is taken, the
 * other is never cleared, so a line already handed out still counts as a duplicate.
 */
#include "platform/dos/image/image_notices.h"

#include <algorithm>
#include <utility>

namespace kalventor::dos::image {

namespace {

struct Notes {
    std::vector<std::string> all;      // every line ever kept
    std::vector<std::string> pending;  // those not taken yet
};

Notes& notes() {
    static Notes kept;
    return kept;
}

}  // namespace

void noteForUser(const std::string& line) {
    Notes& kept = notes();
    if (std::find(kept.all.begin(), kept.all.end(), line) != kept.all.end()) return;
    kept.all.push_back(line);
    kept.pending.push_back(line);
}

std::vector<std::string> takeNotesForUser() { return std::exchange(notes().pending, {}); }

}  // namespace kalventor::dos::image
