// A test-only program that draws through the real terminal device, for the
// end-to-end tests in tmux:
//   render_probe scenes   draws each render scene, the next on any key
//   render_probe hold     draws the first scene and waits; q ends it
//   render_probe keys     shows each key read, as hex, one a line; q ends it
//   render_probe wait     key-press waits: READY, WAITING, PRESSED, TIMEOUT
//   render_probe crash    draws the first scene; c aborts
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/program_end.h"
#include "platform/terminal/process_end.h"
#include "platform/terminal/terminal_device.h"
#include "render_scenes.h"

namespace {

using kalventor::Console;

std::string hex(const std::string& key) {
    std::string text;
    for (const unsigned char c : key) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", c);
        text += (text.empty() ? "" : " ") + std::string(byte);
    }
    return text;
}

std::string nextKey(Console& console) {
    for (;;) {
        std::string key = console.pollKey();
        if (!key.empty()) return key;
        console.waitForInput();
    }
}

void scenes(Console& console) {
    for (const auto& scene : kalventor::testing::renderScenes()) {
        scene.apply(console);
        nextKey(console);
    }
}

void hold(Console& console, std::string_view endKey, bool abortOnEnd) {
    kalventor::testing::renderScenes().front().apply(console);
    while (nextKey(console) != endKey) {
    }
    if (abortOnEnd) std::abort();
}

void keys(Console& console) {
    console.setColours(7, 0);
    console.writeText("KEYS");
    console.setTextWindow(2, 25);
    console.setPasteTarget(kalventor::PasteTarget::document);  // pastes shown as the editor takes them
    for (;;) {
        const std::string key = nextKey(console);
        if (key == "q") return;
        console.writeLine(hex(key));
    }
}

void waits(Console& console) {
    using Clock = std::chrono::steady_clock;
    console.writeLine("READY");
    console.waitForInput();  // a key arrives and stays in the buffer
    console.writeLine("WAITING");
    console.waitKeyPress(0);  // the key already waiting must not end this
    std::string keys;
    for (std::string key = console.pollKey(); !key.empty(); key = console.pollKey()) keys += hex(key) + " ";
    console.writeLine("PRESSED " + keys);
    const auto start = Clock::now();
    console.waitKeyPress(1);
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count() / 100;
    console.writeLine("TIMEOUT " + std::to_string(tenths));
    while (nextKey(console) != "q") {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "scenes";
    try {
        kalventor::TerminalDevice terminal;
        Console console(terminal);
        if (mode == "scenes") scenes(console);
        if (mode == "hold") hold(console, "q", false);
        if (mode == "crash") hold(console, "c", true);
        if (mode == "keys") keys(console);
        if (mode == "wait") waits(console);
    } catch (const kalventor::ProgramEnd& end) {
        kalventor::terminal::endProcess(end);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_probe: %s\n", e.what());
        return 2;
    }
    return 0;
}
