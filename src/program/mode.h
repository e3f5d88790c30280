#pragma once

namespace kalventor {

// What the program does next. Every interactive mode and command runs to
// its end and returns the mode that continues it; the top loop runs them one
// after the other, so no mode is ever nested inside another.
enum class Mode {
    startUp,
    // Restart points.
    startUntitledDocument,
    showMainScreen,
    returnToMenuBar,
    // Key loops.
    menuBar,
    pullDown,       // draw the list of the active menu, then its key loop
    editDocument,   // enter edit mode on the document
    // Commands of the menus. The commands of the two start-up files name
    // the document before they load it.
    loadConfigSys,
    loadAutoexecBat,
    promptNameToRead,   // Other files: the file-name field, then the read
    promptNameToWrite,  // New name: the file-name field, then the write
    printDocument,
    restoreBackup,
    deleteDocumentFile,
    confirmQuit,
    saveDocument,
    showConfigSysHelp,
    showAutoexecBatHelp,
    showGeneralHelp,
    // Where the file-name field continues on Enter.
    readDocument,
    writeDocument,
    quit,
};

// Thrown to abandon whatever is in progress, at any depth, and continue at
// `next` (a restart point).
struct Restart {
    Mode next;
};

}  // namespace kalventor
