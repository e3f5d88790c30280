#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dos/image/image_volume.h"
#include "platform/dos/image/tool_output.h"

// How a save on an image survives being stopped at any step. FAT has no
// rename over a file, so between the steps of a save (see ImageFileWriter)
// the file's name may hold nothing, with the texts under temporary names. A
// journal entry in the same directory, written first and deleted last, names
// the file; whoever next writes that directory settles what it finds from
// what the directory holds, so that the file is under its own name again
// with its old or its new text and no temporary of that save is left.
namespace kalventor::dos::image {

// The names of one save in one directory: the file, the new text's
// temporary, the old text's, and the journal naming the file. The three
// temporaries share a number: "~KVN1A2B.TMP", "~KVO1A2B.TMP", "~KVJ1A2B.TMP".
struct SaveNames {
    std::string file;
    std::string fresh;
    std::string old;
    std::string journal;
};

// Three temporary names free among `entries`, for a save of `file`;
// diskFull (61) when every number is taken.
SaveNames freeSaveNames(const std::vector<ImageEntry>& entries, std::string file);

// The journal's text: the file's name and a line end, so that a journal cut
// short while written names no file.
std::string journalText(const std::string& file);

// Whether `entries` hold a journal.
bool holdsJournal(const std::vector<ImageEntry>& entries);

// The saves the journals among `entries` record, read from the volume; a
// journal that names no file (cut short) is given with an empty `file`; one
// that cannot be read, or too long to be a journal cut short, is left out.
std::vector<SaveNames> recordedSaves(const ImageVolume& volume, const std::vector<std::string>& directories,
                                     const std::vector<ImageEntry>& entries);

// Which of a save's names are entries of the directory now, for the check
// before they are renamed or deleted.
std::vector<std::string> presentNames(const SaveNames& save, const std::vector<ImageEntry>& entries);

// Settles one save from what the directory holds: the file's name empty and
// the old text there, the old text goes back under the name; the name
// holding a text, the new temporary (not under the name, so not the file's)
// and the old one (the new text has taken the name) are deleted; the
// journal goes once neither temporary is left. A new file whose save did not
// reach its name is not made. Tools that fail leave what they leave: every
// step keeps a whole text under the name or a temporary. Returns whether the
// journal is gone.
bool settleSave(const ImageVolume& volume, const std::vector<std::string>& directories, const SaveNames& save) noexcept;

}  // namespace kalventor::dos::image
