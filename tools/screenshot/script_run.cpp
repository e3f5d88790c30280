/*
 * Runs a whole program with a ScriptPlayer as its console device and returns the paths of the
 * pictures taken. The objects are built in order of dependence, so the player outlives the console
 * and everything built on it. Other exceptions than ScriptFinished pass on to the caller.
 */
#include "script_run.h"

#include <stdexcept>

#include "app/run_program.h"
#include "key_script.h"
#include "platform/console.h"
#include "platform/dos/dos_settings.h"
#include "platform/dos/file_services.h"
#include "program/program.h"
#include "script_player.h"
#include "view/command_screen.h"

namespace kalventor::screenshot {

std::vector<std::filesystem::path> playScript(const std::string& script, const std::filesystem::path& driveC,
                                              const std::filesystem::path& interpreter,
                                              const std::filesystem::path& pictures) {
    DosSettings settings;
    settings.drives['C'] = driveC;
    settings.builtinInterpreter = interpreter;
    ScriptPlayer player(parseKeyScript(script), pictures);
    Console console(player);
    CommandScreen commandScreen(console);
    FileServices files(settings, commandScreen);
    Program program{console, files};
    try {
        if (const auto failure = runProgram(program).unhandledError)
            throw std::runtime_error("the program ended with \"" + std::string(errorMessage(*failure)) + "\"");
    } catch (const ScriptFinished&) {
        // Every step was played: the usual end of a script.
    }
    // Also reached when the program returns by itself without an error, even with steps still
    // unplayed.
    return player.pictures();
}

}  // namespace kalventor::screenshot
