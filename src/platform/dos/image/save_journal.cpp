/*
 * Picks unused names for a save's temporaries, recognises journals in a directory listing and
 * brings a stopped save to an end. A save takes its names from freeSaveNames and its journal's
 * content from journalText. Later, recordedSaves rebuilds the four names from two sources, the
 * number in the journal's own name and the file name in its text, and settleSave acts on them. No
 * state is kept between calls: the other functions judge a listing passed in, while settleSave
 * lists the directory itself and again after each change that a later check depends on.
 */
#include "platform/dos/image/save_journal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/dos/image/short_names.h"
#include "platform/dos_error.h"

namespace kalventor::dos::image {

namespace {

constexpr std::string_view journalPrefix = "~KVJ";
constexpr std::string_view temporarySuffix = ".TMP";
constexpr std::string_view lineEnd = "\r\n";
constexpr std::size_t longestJournal = 12 + lineEnd.size();  // an 8.3 name and its line end

bool has(const std::vector<ImageEntry>& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(), [&](const ImageEntry& e) { return e.name == name; });
}

SaveNames namesNumbered(std::string_view number, std::string file) {
    const auto named = [&](const char* kind) { return std::string(kind) + std::string(number) + ".TMP"; };
    return {std::move(file), named("~KVN"), named("~KVO"), named("~KVJ")};
}

// "~KVJ1A2B.TMP" -> "1A2B"; empty for any other name.
std::string journalNumber(std::string_view name) {
    if (!name.starts_with(journalPrefix) || !name.ends_with(temporarySuffix)) return {};
    // The prefix holds no dot and the suffix starts with one, so they cannot overlap and the
    // length cannot wrap below zero. "~KVJ.TMP" leaves an empty number, which the length test then
    // refuses.
    const std::string_view number = name.substr(journalPrefix.size(), name.size() - journalPrefix.size() - temporarySuffix.size());
    const bool hex = number.size() == 4 && std::all_of(number.begin(), number.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
    });
    return hex ? std::string(number) : std::string();
}

// The file a journal's text names; empty when it names none.
std::string fileNamed(const std::string& text) {
    // The line end is the proof of completeness: without it "CONFIG.S", cut from "CONFIG.SYS",
    // would pass as a valid name for another file.
    if (!text.ends_with(lineEnd)) return {};
    const std::string name = text.substr(0, text.size() - lineEnd.size());
    try {
        // Only a name already in stored form is taken: "config.sys" comes back as "CONFIG.SYS",
        // differs and is refused. The result can thus be compared with listed names by plain
        // equality.
        return shortName(name) == name ? name : std::string();
    } catch (const DosError&) {
        return {};
    }
}

}  // namespace

SaveNames freeSaveNames(const std::vector<ImageEntry>& entries, std::string file) {
    const unsigned seed = static_cast<unsigned>(::getpid());
    for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
        char number[8];
        // The mask wraps FFFF to 0000, so the 65536 attempts try each number once, wherever the
        // process id starts. Four upper-case digits are the form journalNumber accepts; another
        // format would leave journals unrecognised.
        std::snprintf(number, sizeof number, "%04X", (seed + attempt) & 0xFFFF);
        SaveNames names = namesNumbered(number, file);
        if (!has(entries, names.fresh) && !has(entries, names.old) && !has(entries, names.journal)) return names;
    }
    throw DosError(ErrorCode::diskFull);
}

std::string journalText(const std::string& file) { return file + std::string(lineEnd); }

bool holdsJournal(const std::vector<ImageEntry>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const ImageEntry& e) { return !e.directory && !journalNumber(e.name).empty(); });
}

std::vector<SaveNames> recordedSaves(const ImageVolume& volume, const std::vector<std::string>& directories,
                                     const std::vector<ImageEntry>& entries) {
    std::vector<SaveNames> saves;
    for (const auto& entry : entries) {
        const std::string number = journalNumber(entry.name);
        if (number.empty() || entry.directory) continue;
        const ToolRun text = volume.run(Tool::mtype, {toolPath(directories, entry.name)});
        if (!text.succeeded()) continue;
        // One cut short is no longer than a whole one; a longer file of that
        // name is not this program's, and stays.
        const std::string file = fileNamed(text.output);
        // With a limit of 12 + 2 = 14 bytes, "CONFIG.S" (8 bytes) is recorded with an empty file,
        // while 20 bytes that name no file are left out.
        if (!file.empty() || text.output.size() <= longestJournal) saves.push_back(namesNumbered(number, file));
    }
    return saves;
}

std::vector<std::string> presentNames(const SaveNames& save, const std::vector<ImageEntry>& entries) {
    std::vector<std::string> present;
    for (const auto* name : {&save.file, &save.fresh, &save.old, &save.journal})
        if (!name->empty() && has(entries, *name)) present.push_back(*name);
    return present;
}

bool settleSave(const ImageVolume& volume, const std::vector<std::string>& directories, const SaveNames& save) noexcept {
    const auto path = [&](const std::string& leaf) { return toolPath(directories, leaf); };
    const auto done = [&](Tool tool, const std::vector<std::string>& arguments) {
        return volume.run(tool, arguments, FatTools::noOutput).succeeded();
    };
    try {
        auto now = volume.list(directories, true);
        const bool named = !save.file.empty();
        // This has to come before the deletions. With only the old and new temporaries present,
        // the rename fills the name, the fresh listing makes fileWhole true, and the new temporary
        // can then go.
        if (named && !has(now, save.file) && has(now, save.old) &&
            done(Tool::mren, {"-D", "s", path(save.old), path(save.file)}))
            now = volume.list(directories, true);
        // The new text is never the file's while under its temporary name;
        // with the name empty and the old text still under its own, it waits.
        const bool fileWhole = named && has(now, save.file);
        if (has(now, save.fresh) && (fileWhole || !has(now, save.old)) && done(Tool::mdel, {path(save.fresh)}))
            now = volume.list(directories, true);
        if (fileWhole && has(now, save.old) && done(Tool::mdel, {path(save.old)})) now = volume.list(directories, true);
        // The journal stays while either temporary does, since it is what lets a later call find
        // this save and try again.
        if (has(now, save.fresh) || has(now, save.old)) return false;
        return !has(now, save.journal) || done(Tool::mdel, {path(save.journal)});
    } catch (const DosError&) {
        return false;
    }
}

}  // namespace kalventor::dos::image
