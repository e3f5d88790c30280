// Failures reach the armed handler, are reported, and the program goes on at
// a restart point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands/error_trap.h"
#include "host_files.h"
#include "program_harness.h"

namespace kalventor {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::ProgramHarness;
using testing::trimmedRow;

// One row of the table: the handler to arm, the failure to hand it, the keys to type and the
// results to expect. The rows are filled by position, so a field that is added or moved changes
// the meaning of every row.
struct HandlerCase {
    const char* title;
    ErrorHandler handler;
    ErrorCode code;
    std::string fileName;
    // Left empty when the handler must return without waiting; the check of the dialog then reads
    // the screen as it stands afterwards.
    std::vector<std::string> keys;
    Mode resumesAt;
    // Given without the 26 blanks to its left, which the check adds; empty means that row 11 must
    // be blank.
    std::string row11;  // the dialog's first line as shown while it waited
    // A name on drive C that must exist afterwards with zero bytes. With nullopt the drive must
    // still be empty.
    std::optional<std::string> fileCreated;
};

TEST(ErrorHandlers, ReportEachKindOfFailureAndResumeWhereTheyShould) {
    // The first row types "x" before "Y": the question must swallow a key that is no answer, then
    // take the capital as yes. Both keys have to be gone from the buffer afterwards.
    const std::vector<HandlerCase> cases{
        {"file not found, yes", ErrorHandler::onFileError, ErrorCode::fileNotFound, "NEW.BAT", {"x", "Y"},
         Mode::showMainScreen, "NEW.BAT File NOT found. Would", "NEW.BAT"},
        {"file not found, no", ErrorHandler::onFileError, ErrorCode::fileNotFound, "NEW.BAT", {"n"},
         Mode::startUntitledDocument, "NEW.BAT File NOT found. Would", std::nullopt},
        {"bad file name", ErrorHandler::onFileError, ErrorCode::badFileName, "A*.BAT", {"k"},
         Mode::startUntitledDocument, "   BAD FILE NAME......", std::nullopt},
        {"another file error: the bare box", ErrorHandler::onFileError, ErrorCode::pathNotFound, "C:\\NO\\A.BAT", {},
         Mode::showMainScreen, "", std::nullopt},
        {"a command that cannot run", ErrorHandler::onFileError, ErrorCode::illegalFunctionCall, "C:\\CONFIG.SYS", {},
         Mode::showMainScreen, "", std::nullopt},
        {"write error, whatever the code", ErrorHandler::onWriteError, ErrorCode::diskFull, "C:\\CONFIG.SYS", {"k"},
         Mode::showMainScreen, "   UNABLE TO WRITE FILE TO DISK..", std::nullopt},
        {"printer error, whatever the code", ErrorHandler::onPrinterError, ErrorCode::outOfPaper, "C:\\CONFIG.SYS",
         {"k"}, Mode::showMainScreen, "", std::nullopt},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.title);
        ProgramHarness harness;
        Program& program = harness.program;
        program.state.fileName = c.fileName;
        harness.console.setTextWindow(2, 25);
        harness.keyboard.type(c.keys);
        // handleFailure is given only the code, so the handler has to be armed before the call.
        armErrorHandler(program, c.handler);

        EXPECT_EQ(handleFailure(program, c.code), c.resumesAt);
        // An answer is taken from the buffer; the key that ends a
        // press-any-key wait stays there for the menu bar.
        const bool pressAnyKey = c.keys == std::vector<std::string>{"k"};
        // The key "k" marks the press-any-key rows in the table. A new row of that kind that used
        // another key would be expected to leave 0 keys waiting instead of 1.
        EXPECT_EQ(harness.keyboard.keysWaiting(), pressAnyKey ? 1u : 0u);
        EXPECT_EQ(harness.keyboard.beeps(), 1);
        const Screen& shown = c.keys.empty() ? harness.screen() : harness.keyboard.lastPresented();
        EXPECT_EQ(trimmedRow(shown, 11), c.row11.empty() ? "" : std::string(26, ' ') + c.row11);
        if (c.handler == ErrorHandler::onPrinterError) {
            // The printer message stands on row 12 from column 35, which is why its table row
            // leaves row11 empty.
            EXPECT_EQ(trimmedRow(shown, 12), std::string(34, ' ') + "PRINTER NOT READY");
        }
        if (c.fileCreated) {
            EXPECT_TRUE(std::filesystem::exists(harness.driveC / *c.fileCreated));
            EXPECT_EQ(std::filesystem::file_size(harness.driveC / *c.fileCreated), 0u);
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(harness.driveC.path()));
        }
        // This must throw even in the "k" rows, where one key is still in the buffer, so it tests
        // the script for unused keys and not the buffer.
        EXPECT_THROW(harness.console.waitKeyPress(0), testing::ScriptExhausted) << "every key was needed";
    }
}

// The handler is armed once, before the loop, so each round also shows that handling a failure
// leaves it armed. One "n" and one beep belong to each round, hence 1000 beeps at the end.
TEST(ErrorHandlers, TheSameFailureIsReportedAgainTheSameWay) {
    ProgramHarness harness;
    Program& program = harness.program;
    program.state.fileName = "NEW.BAT";
    harness.console.setTextWindow(2, 25);
    armErrorHandler(program, ErrorHandler::onFileError);
    for (int round = 1; round <= 1000; ++round) {
        harness.keyboard.type({"n"});
        ASSERT_EQ(handleFailure(program, ErrorCode::fileNotFound), Mode::startUntitledDocument) << round;
    }
    EXPECT_EQ(harness.keyboard.beeps(), 1000);
}

// One call meets two failures: "y" asks for the file to be created, that fails because its
// directory does not exist, and "k" answers the write error that follows. Each failure beeps once,
// which makes 2.
TEST(ErrorHandlers, AnEmptyFileThatCannotBeMadeGivesTheWriteErrorAndKeepsTheDocument) {
    ProgramHarness harness;
    Program& program = harness.program;
    program.state.fileName = "C:\\NO-SUCH-DIR\\NEW.BAT";
    program.buffer.setLine(3, "ECHO OFF");
    harness.console.setTextWindow(2, 25);
    harness.keyboard.type({"y", "k"});
    armErrorHandler(program, ErrorHandler::onFileError);

    // The result is that of the second failure. A plain "n" to the same question would have given
    // startUntitledDocument.
    EXPECT_EQ(handleFailure(program, ErrorCode::fileNotFound), Mode::showMainScreen);
    EXPECT_EQ(harness.keyboard.beeps(), 2);
    EXPECT_EQ(trimmedRow(harness.keyboard.lastPresented(), 11), std::string(26, ' ') + "   UNABLE TO WRITE FILE TO DISK..");
    EXPECT_EQ(program.buffer.line(3), "ECHO OFF");
    EXPECT_EQ(program.state.fileName, "C:\\NO-SUCH-DIR\\NEW.BAT");
}

TEST(ErrorHandlers, AFileLeftOpenByTheFailureIsLetGo) {
    ProgramHarness harness;
    Program& program = harness.program;
    {
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before the program opens the file.
        std::ofstream(harness.driveC / "CONFIG.SYS", std::ios::binary) << "FILES=30\r\n";
    }
    harness.console.setTextWindow(2, 25);
    armErrorHandler(program, ErrorHandler::onWriteError);

    // A write that failed half way: the old file stays as it was.
    program.files.openForWriting("C:\\CONFIG.SYS");
    program.files.writeLine("BUFFERS=");
    harness.keyboard.type({"k"});
    handleFailure(program, ErrorCode::diskFull);
    EXPECT_EQ(readFile(harness.driveC / "CONFIG.SYS"), "FILES=30\r\n");
    program.files.close();  // nothing open: nothing is committed now
    EXPECT_EQ(readFile(harness.driveC / "CONFIG.SYS"), "FILES=30\r\n");

    // A read that failed half way: the file can be deleted, it is not open.
    armErrorHandler(program, ErrorHandler::onFileError);
    program.files.openForReading("C:\\CONFIG.SYS");
    // No new key is typed, since this code, like pathNotFound in the table, is expected to need no
    // answer.
    handleFailure(program, ErrorCode::deviceIoError);
    program.files.deleteFile("C:\\CONFIG.SYS");
    EXPECT_FALSE(std::filesystem::exists(harness.driveC / "CONFIG.SYS"));
}

// A fresh harness has no handler until armErrorHandler is called, so the failure must come out of
// handleFailure as a DosError.
TEST(ErrorHandlers, WithNoneArmedTheFailureGoesOn) {
    ProgramHarness harness;
    try {
        handleFailure(harness.program, ErrorCode::diskFull);
        // Reached only if nothing was thrown; FAIL ends the test here. The try block is used so
        // that the code inside the exception can be compared too.
        FAIL() << "a failure with no handler must not be reported as handled";
    } catch (const DosError& error) {
        EXPECT_EQ(error.code(), ErrorCode::diskFull);
    }
}

}  // namespace
}  // namespace kalventor
