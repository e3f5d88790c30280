#pragma once

#include <string>

#include "platform/screen.h"

namespace kalventor {

// Where text pasted into the terminal goes. A paste is text, never commands:
// outside the editor it is dropped, in the document it is typed (its line
// ends as Enter), in a one-line field it is typed without its line ends, so
// that a paste never enters the name.
enum class PasteTarget { none, document, field };

// What the console needs of the outside world: somewhere to show the screen
// and a keyboard buffer. The terminal front end is one; tests use a scripted
// keyboard with no display at all.
class ConsoleDevice {
public:
    virtual ~ConsoleDevice() = default;

    // Shows the screen as it stands now. The console calls this only before it
    // reads or waits for a key, never per write, so the terminal sees one
    // update per key.
    virtual void present(const Screen& screen) = 0;

    // Takes the next key from the keyboard buffer; "" at once when none waits.
    virtual std::string takeKey() = 0;

    // Blocks until a key may be waiting. Takes no key. Key loops call this
    // between empty polls so that an idle program sleeps instead of spinning.
    virtual void waitForInput() = 0;

    // Returns at the next key press after the call, or after `seconds` have
    // passed (0: no limit). The key stays in the buffer; keys that were
    // already waiting when the call began do not end it.
    virtual void waitKeyPress(int seconds) = 0;

    virtual void beep() = 0;

    // Where pasted text goes from now on (none until told otherwise), for
    // keys taken from now on; a device that cannot tell a paste from typing
    // ignores it.
    virtual void setPasteTarget(PasteTarget) {}

    // Throws ProgramEnd when the program has been asked to end (a signal, a
    // lost terminal). Key reads and waits do this by themselves; long waits
    // that read no key (a command running) call it between their polls.
    virtual void checkForEnd() {}
};

}  // namespace kalventor
