/*
 * Runs a program in a private tmux server and lets a test type to it and read back what it shows.
 * Commands go through tmux(), which starts the tmux client by run() and throws on failure; the
 * pane's text and colours are then parsed into cells and, for comparison with the model, into code
 * page 437 and VGA attributes. The pane's script and pipe also leave two files in the session's
 * directory: the exit status, read by waitForExit() and running(), and the raw output, read by
 * modesLeft(). Since the program runs in its own time, most questions are asked repeatedly through
 * waitUntil().
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "platform/cp437.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/vga_palette.h"
#include "platform/utf8.h"

// POSIX leaves it to the program to declare this; run() hands it on so that the child gets this
// process's environment.
extern char** environ;

namespace kalventor::testing {

namespace {

// `status` is the raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS, not an exit
// code.
struct CommandResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs argv[0] from PATH with these arguments, no shell in between.
CommandResult run(const std::vector<std::string>& argv) {
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipes' original descriptors out of the child. The copies made by
    // dup2 below do not carry the flag and stay open as its output and error.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw TmuxError("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    // Without this the child would share the test's own standard input and might read from it.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // posix_spawnp wants writable pointers and a null at the end. They point into the strings of
    // `argv`, which outlive the call.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write ends have to be closed as well: while one is open, the reads below would
    // never come to the end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    CommandResult result;
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // posix_spawnp returns the error number itself, so it is not taken from errno.
        throw TmuxError(argv[0] + " cannot be run (" + std::strerror(spawned) +
                        "): the end-to-end tests need tmux installed");
    }
    // Both pipes are read side by side. Emptying one first could hang, with the child blocked on
    // the other once that pipe is full.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has fd -1, which poll skips. Any event counts, since a hang-up without
            // data must still lead to the read that finds the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[8192];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // End of file and a read error are treated alike; the loop ends when both pipes
                // are done.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Collects the child so that no zombie stays behind, and tries again if a signal interrupts
    // the wait.
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The pid separates test processes running side by side, the counter separates sessions within one
// of them, and the random part guards against a socket left by an earlier process with the same
// pid.
std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    std::random_device random;
    return "kalventor-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 1000000);
}

// Blank lines inside the text are kept, but the newline at its end adds none: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Decodes one UTF-8 character at `i`, advancing it; U+FFFD for a bad byte.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    char32_t ch;
    std::size_t length;
    if (utf8::decode(text.substr(i), ch, length) != utf8::Decoded::character) ch = U'\uFFFD';
    // Also taken after a failed decode; the loop in cells() relies on `i` moving forward on every
    // call.
    i += length;
    return ch;
}

// Turns an index of the 256-colour palette into 0xRRGGBB. From 16 on comes a 6 x 6 x 6 cube, from
// 232 a grey ramp. Index 208 gives i = 192, so the levels are numbers 5, 2 and 0, that is 255, 135
// and 0: 0xFF8700. Index 244 gives grey 8 + 10 * 12 = 128.
std::uint32_t paletteRgb(std::uint32_t index) {
    // ANSI and VGA number the same colours differently (1 is red in one, blue in the other), so
    // the index is translated first.
    if (index < 16) return vga::rgb[static_cast<std::size_t>(vga::fromAnsi(static_cast<int>(index)))];
    if (index < 232) {
        static constexpr std::uint32_t levels[] = {0, 95, 135, 175, 215, 255};
        const std::uint32_t i = index - 16;
        return levels[i / 36] << 16 | levels[i / 6 % 6] << 8 | levels[i % 6];
    }
    const std::uint32_t grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
}

// Applies one SGR sequence ("1;38;2;1;2;3" between ESC [ and m) to `cell`.
void applySgr(std::string_view parameters, TerminalCell& cell) {
    std::vector<long> values;
    // -1 stands for "no digit yet", so an empty parameter counts as 0: "1;;4" gives 1, 0, 4, and
    // an empty string gives the single 0 that resets.
    long current = -1;
    for (const char c : parameters) {
        if (c >= '0' && c <= '9') {
            current = (current < 0 ? 0 : current * 10) + (c - '0');
        } else {
            values.push_back(current < 0 ? 0 : current);
            current = -1;
        }
    }
    // The last number has no separator after it and is stored here.
    values.push_back(current < 0 ? 0 : current);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const long v = values[i];
        // Reads the rest of 38 or 48: 5 and an index, or 2 and three components. It moves `i` past
        // them, so that in 38;5;1 the 1 is not then taken for bold. If numbers are missing, the
        // colour stays as it was.
        auto extended = [&](TerminalColour& colour) {
            if (i + 1 < values.size() && values[i + 1] == 5 && i + 2 < values.size()) {
                colour = {TerminalColour::Kind::indexed, static_cast<std::uint32_t>(values[i + 2])};
                i += 2;
            } else if (i + 1 < values.size() && values[i + 1] == 2 && i + 4 < values.size()) {
                // 38;2;1;2;3 becomes 0x010203.
                colour = {TerminalColour::Kind::rgb, static_cast<std::uint32_t>(values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4])};
                i += 4;
            }
        };
        if (v == 0) {
            // This clears the character too, which does no harm because cells() sets it anew for
            // every cell.
            cell = TerminalCell{};
        } else if (v == 1) {
            cell.bold = true;
        } else if (v == 2) {
            cell.dim = true;
        } else if (v == 3) {
            cell.italic = true;
        } else if (v == 4) {
            cell.underline = true;
        } else if (v == 5 || v == 6) {
            cell.blink = true;
        } else if (v == 7) {
            cell.reverse = true;
        } else if (v == 22) {
            // SGR has one code to end both, as 22 means normal intensity.
            cell.bold = cell.dim = false;
        } else if (v == 23) {
            cell.italic = false;
        } else if (v == 24) {
            cell.underline = false;
        } else if (v == 25) {
            cell.blink = false;
        } else if (v == 27) {
            cell.reverse = false;
        } else if (v >= 30 && v <= 37) {
            cell.foreground = {TerminalColour::Kind::indexed, static_cast<std::uint32_t>(v - 30)};
        } else if (v == 38) {
            extended(cell.foreground);
        } else if (v == 39) {
            cell.foreground = {};
        } else if (v >= 40 && v <= 47) {
            cell.background = {TerminalColour::Kind::indexed, static_cast<std::uint32_t>(v - 40)};
        } else if (v == 48) {
            extended(cell.background);
        } else if (v == 49) {
            cell.background = {};
        } else if (v >= 90 && v <= 97) {
            // The bright colours follow the first eight as indices 8 to 15, so 91 becomes 9.
            cell.foreground = {TerminalColour::Kind::indexed, static_cast<std::uint32_t>(v - 90 + 8)};
        } else if (v >= 100 && v <= 107) {
            cell.background = {TerminalColour::Kind::indexed, static_cast<std::uint32_t>(v - 100 + 8)};
        }
    }
}

}  // namespace

// Picks the palette entry with the smallest squared distance over red, green and blue. An exact
// match has distance 0; on a tie the lower number wins, because a later entry must be strictly
// nearer.
int nearestVgaColour(std::uint32_t rgb) {
    int best = 0;
    long bestDistance = LONG_MAX;
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t c = vga::rgb[static_cast<std::size_t>(i)];
        // Signed values, since a negative difference would wrap round in unsigned arithmetic.
        const long dr = static_cast<long>(rgb >> 16 & 0xFF) - static_cast<long>(c >> 16 & 0xFF);
        const long dg = static_cast<long>(rgb >> 8 & 0xFF) - static_cast<long>(c >> 8 & 0xFF);
        const long db = static_cast<long>(rgb & 0xFF) - static_cast<long>(c & 0xFF);
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Turns what the terminal shows back into the attribute byte a program would have written, so that
// pane and model can be compared. The steps keep an order: colours to VGA numbers, then bold and
// dim, then reverse, then blink.
std::uint8_t attributeOf(const TerminalCell& cell, ColourReading reading) {
    auto vgaColour = [](const TerminalColour& colour, int terminalDefault) {
        switch (colour.kind) {
        case TerminalColour::Kind::terminalDefault: return terminalDefault;
        case TerminalColour::Kind::indexed:
            return colour.value < 16 ? vga::fromAnsi(static_cast<int>(colour.value)) : nearestVgaColour(paletteRgb(colour.value));
        case TerminalColour::Kind::rgb: return nearestVgaColour(colour.value);
        }
        return terminalDefault;
    };
    // A colour left at the terminal's default is read as light grey on black.
    int foreground = vgaColour(cell.foreground, 7);
    int background = vgaColour(cell.background, 0);
    if (reading == ColourReading::boldIsBright) {
        // Bold lifts a dark foreground to its bright partner, 1 to 9. Dim is read as dark grey,
        // but on colour 7 without bold alone.
        if (cell.bold && foreground < 8) foreground += 8;
        if (cell.dim && !cell.bold && foreground == 7) foreground = 8;
    }
    // Swapped after the brightening, because bold and dim apply to the foreground as sent.
    if (cell.reverse) std::swap(foreground, background);
    // Blink is passed as 16 added to the foreground, the same numbering the scenes use for
    // foregrounds 16 to 31.
    return attributeFor((foreground & 15) + (cell.blink ? 16 : 0), background);
}

TmuxSession::TmuxSession(std::vector<std::string> command, Options options)
    : socket_(uniqueSocketName()), columns_(options.columns), rows_(options.rows) {
    std::string pattern = "/tmp/kalventor-tmux-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw TmuxError("mkdtemp failed");
    directory_ = pattern;
    // sh -c SCRIPT STATUSFILE env NAME=VALUE ... PROGRAM ARGUMENTS: the
    // program runs in the foreground, its status ($? is 128 + n after signal
    // n) goes to the file, and a sleep keeps the pane and its modes.
    std::string line = "exec /bin/sh -c " + shellQuote("\"$@\"; echo $? > \"$0\"; exec sleep 2147483647") + " " +
                       shellQuote(directory_ + "/status") + " env";
    // `env` sets these inside the pane, after tmux has put its own TERM there, so a TERM given in
    // the options wins.
    bool localeGiven = false;
    for (const auto& [name, value] : options.environment) {
        if (name == "LC_ALL") localeGiven = true;
        line += " " + shellQuote(name + "=" + value);
    }
    // A UTF-8 locale unless the caller names one, so that a program that goes by the locale can
    // send characters beyond ASCII.
    if (!localeGiven) line += " LC_ALL=C.UTF-8";
    for (const auto& argument : command) line += " " + shellQuote(argument);
    // A ";" standing alone as an argument separates tmux commands. With -d the session has no
    // client attached, so the test needs no terminal and the size comes from -x and -y.
    std::vector<std::string> start{"start-server", ";", "new-session", "-d", "-s", "main", "-x", std::to_string(columns_),
                                   "-y", std::to_string(rows_)};
    if (!options.workingDirectory.empty()) {
        start.push_back("-c");
        start.push_back(options.workingDirectory);
    }
    // tmux gives this single string to a shell, which is why its parts were quoted above. The
    // `exec` at its start makes the script's sh the pane's own process, and pid() counts on that
    // to find the program as its child.
    start.push_back(line);
    // In the same call, so that the log misses none of the program's output:
    // the server reads the pane only after the whole command list has run.
    for (const std::string& part : {std::string(";"), std::string("pipe-pane"), std::string("-o"), std::string("-t"),
                                    std::string("main"), "cat >> " + shellQuote(directory_ + "/output")})
        start.push_back(part);
    // The destructor does not run when a constructor throws, so the directory has to be removed
    // here.
    try {
        tmux(start);
    } catch (...) {
        std::filesystem::remove_all(directory_);
        throw;
    }
}

TmuxSession::~TmuxSession() {
    // A destructor must not throw, and run() does if tmux cannot be started.
    try {
        // The server goes first, because the pane's `cat` writes into the directory removed below.
        // A failing exit status is ignored, as the server may be gone already.
        run({"tmux", "-L", socket_, "kill-server"});
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

// Runs one tmux command list against this session's server and returns what it printed. The socket
// name and the empty configuration keep the user's own server and settings out of the tests; -u
// makes tmux use UTF-8.
std::string TmuxSession::tmux(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult result = run(argv);
    // Death by a signal fails the first test, and the exit code is read only after a normal exit.
    if (!WIFEXITED(result.status) || WEXITSTATUS(result.status) != 0) {
        std::string shown;
        for (const auto& a : arguments) shown += " " + a;
        throw TmuxError("tmux" + shown + " failed: " + result.err);
    }
    return result.out;
}

// Sends the keys in as few calls as possible but ends a call after each Escape. An Esc followed
// too soon by another key would be read as the start of a sequence, so {"Tab", "Escape", "C-a"}
// becomes Tab and Escape, a pause, then C-a.
void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
    std::vector<std::string> batch{"send-keys", "-t", "main"};
    // Length of the bare command, three words; the batch is cut back to it after a call.
    const std::size_t empty = batch.size();
    for (const auto& key : keys) {
        batch.push_back(key);
        if (key == "Escape" || key == "C-[") {
            tmux(batch);
            batch.resize(empty);
            // Three times the decoder's own delay leaves room for a slow machine.
            std::this_thread::sleep_for(terminal::KeyDecoder::escapeDelay * 3);
        }
    }
    // Nothing is left when the list was empty or ended in an Escape.
    if (batch.size() > empty) tmux(batch);
}

// With -l the text is typed as it stands, so "Enter" is five letters and not a key; "--" lets it
// begin with a dash.
void TmuxSession::sendText(std::string_view text) { tmux({"send-keys", "-t", "main", "-l", "--", std::string(text)}); }

void TmuxSession::sendBytes(std::string_view bytes) {
    std::vector<std::string> arguments{"send-keys", "-t", "main", "-H"};
    // Unsigned, since a byte such as 0xC3 would otherwise be widened to a negative number and
    // printed with leading f digits.
    for (const unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", c);
        arguments.push_back(hex);
    }
    tmux(arguments);
}

void TmuxSession::resize(int columns, int rows) {
    tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    // Updated after tmux has accepted the size, since tmux() throws on failure; cells() and dump()
    // measure by these.
    columns_ = columns;
    rows_ = rows;
}

// -p prints the pane instead of storing it in a buffer, and -N keeps the blanks at the row ends.
std::vector<std::string> TmuxSession::lines() { return splitLines(tmux({"capture-pane", "-p", "-N", "-t", "main"})); }

std::vector<std::vector<TerminalCell>> TmuxSession::cells() {
    // -e adds the escape sequences for colours and attributes, from which the cells are built.
    const std::string text = tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"});
    std::vector<std::vector<TerminalCell>> grid;
    // tmux writes each attribute change relative to the cell before, across
    // line ends too, so the pen carries over from row to row.
    TerminalCell pen;
    for (const auto& line : splitLines(text)) {
        std::vector<TerminalCell> row;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                // A sequence ends at its first letter. Only those ending in m change the pen;
                // others are skipped.
                const std::size_t end = line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
                // A sequence cut off at the line's end gives no cell; the rest of the row is
                // filled with default ones below.
                if (end == std::string::npos) break;
                if (line[end] == 'm') applySgr(std::string_view(line).substr(i + 2, end - i - 2), pen);
                i = end + 1;
                continue;
            }
            // Each character takes the pen as it stands at that moment.
            TerminalCell cell = pen;
            cell.ch = nextCodePoint(line, i);
            row.push_back(cell);
        }
        // Blank cells at a row's end may be left out: they have the pen's
        // background only if tmux wrote them, so missing ones are default.
        while (static_cast<int>(row.size()) < columns_) row.push_back(TerminalCell{});
        grid.push_back(std::move(row));
    }
    while (static_cast<int>(grid.size()) < rows_) grid.emplace_back(static_cast<std::size_t>(columns_));
    return grid;
}

TerminalCursor TmuxSession::cursor() {
    const std::string text = tmux({"display-message", "-p", "-t", "main", "#{cursor_x},#{cursor_y},#{cursor_flag},#{alternate_on}"});
    TerminalCursor cursor;
    int x = 0, y = 0, visible = 0, alternate = 0;
    // A report without all four numbers is an error, not a cursor at the zeros set above.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &x, &y, &visible, &alternate) != 4)
        throw TmuxError("unexpected cursor report: " + text);
    // tmux counts from 0, Screen from 1.
    cursor.column = x + 1;
    cursor.row = y + 1;
    cursor.visible = visible != 0;
    cursor.alternateScreen = alternate != 0;
    return cursor;
}

// Converts the pane into the model's own type, so that screenDifferences() can compare them
// directly.
Screen TmuxSession::screen(ColourReading reading) {
    Screen screen;
    const auto grid = cells();
    // Bounded by both sizes: a larger pane is cut off at 80 x 25, and with a smaller one the
    // remaining cells stay as Screen creates them.
    for (int row = 0; row < Screen::rows && row < static_cast<int>(grid.size()); ++row) {
        for (int column = 0; column < Screen::columns && column < static_cast<int>(grid[row].size()); ++column) {
            const TerminalCell& cell = grid[row][column];
            const auto code = cp437::fromUnicode(cell.ch);
            // A character that code page 437 lacks is shown as "?", so a "?" here may stand for
            // something else in the pane.
            screen.cells[row][column] = Cell{code ? *code : static_cast<std::uint8_t>('?'), attributeOf(cell, reading)};
        }
    }
    // A second call to tmux, so cells and cursor may come from different moments while the program
    // draws; inside waitUntil() the next try settles that.
    const TerminalCursor where = cursor();
    screen.cursor.row = where.row;
    screen.cursor.column = where.column;
    screen.cursor.visible = where.visible;
    return screen;
}

// Tests the condition before the clock, so it runs at least once, even with a timeout of zero. The
// timeout does not interrupt a condition under way, so the whole wait can last a little longer.
bool TmuxSession::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(15ms);
    }
}

bool TmuxSession::waitForText(int row, int column, std::string_view text, std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            const Screen shown = screen();
            // A start off the screen never matches, which also keeps at() within its range.
            if (row < 1 || row > Screen::rows || column < 1) return false;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const int c = column + static_cast<int>(i);
                // The text is compared as code page 437 bytes, not UTF-8. It does not wrap: text
                // that would run past column 80 fails.
                if (c > Screen::columns || shown.at(row, c).ch != static_cast<std::uint8_t>(text[i])) return false;
            }
            return true;
        },
        timeout);
}

bool TmuxSession::waitForTextAnywhere(std::string_view text, std::chrono::milliseconds timeout) {
    std::string shownText;
    // lines() returns UTF-8, so the text, given in code page 437, is converted once before the
    // polling starts.
    for (const unsigned char c : text) utf8::append(shownText, cp437::toUnicode(c));
    return waitUntil(
        [&] {
            // Searches row by row, so text broken over two rows is not found.
            for (const auto& line : lines())
                if (line.find(shownText) != std::string::npos) return true;
            return false;
        },
        timeout);
}

// Waits for the status file that the pane's script writes once the program has ended. The result
// stays empty if that does not happen in time.
std::optional<PaneExit> TmuxSession::waitForExit(std::chrono::milliseconds timeout) {
    std::optional<PaneExit> result;
    waitUntil(
        [&] {
            std::ifstream file(directory_ + "/status");
            int status = 0;
            // The shell creates the file before it writes the number, so an empty file means "not
            // yet", as a missing one does.
            if (!(file >> status)) return false;
            // 143 becomes signal 15 and 2 becomes exit code 2. A program that itself exits with
            // more than 128 looks the same as one ended by a signal.
            PaneExit exit;
            if (status > 128)
                exit.signal = status - 128;
            else
                exit.exitCode = status;
            result = exit;
            return true;
        },
        timeout);
    return result;
}

bool TmuxSession::running() {
    std::ifstream file(directory_ + "/status");
    int status = 0;
    return !(file >> status);
}

// Finds the program as the child of the pane's sh, through Linux's /proc; `env` replaces itself
// with the program, so the pid stays the same. Once the program has ended, sh becomes the sleep
// and has no child, and this throws after the wait.
pid_t TmuxSession::pid() {
    const std::string shell = tmux({"display-message", "-p", "-t", "main", "#{pane_pid}"});
    const std::string children = "/proc/" + std::to_string(std::stol(shell)) + "/task/" +
                                 std::to_string(std::stol(shell)) + "/children";
    pid_t child = 0;
    // The sh may not have started its child yet, so the file is read until it holds a number.
    waitUntil([&] {
        std::ifstream file(children);
        return static_cast<bool>(file >> child);
    });
    if (child == 0) throw TmuxError("the program's process was not found");
    return child;
}

std::string TmuxSession::output() {
    std::ifstream file(directory_ + "/output", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Replays the logged output from the start and keeps the last state of each mode. That shows what
// the program's bytes leave set, whatever tmux itself makes of them.
TerminalModes TmuxSession::modesLeft() {
    TerminalModes modes;
    const std::string bytes = output();
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        std::size_t end = i + 2;
        // Bytes 0x20 to 0x3F are parameters and intermediates; the first byte outside that range
        // ends the sequence.
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
               static_cast<unsigned char>(bytes[end]) < 0x40)
            ++end;
        // The log can stop in the middle of a sequence while the program is still writing; that
        // part is left out.
        if (end >= bytes.size()) break;
        const std::string body = bytes.substr(i + 2, end - i - 2);
        const char final = bytes[end];
        if (!body.empty() && body[0] == '?' && (final == 'h' || final == 'l')) {
            // One sequence can name several modes: "?1049;25h" sets both the alternate screen and
            // the cursor.
            std::istringstream list(body.substr(1));
            for (std::string mode; std::getline(list, mode, ';');) {
                if (mode == "1049" || mode == "1047" || mode == "47") modes.alternateScreen = final == 'h';
                if (mode == "25") modes.cursorVisible = final == 'h';
                if (mode == "2004") modes.bracketedPaste = final == 'h';
            }
        } else if (final == 'u' && !body.empty() && body[0] == '>') {
            ++modes.keyboardProtocolDepth;
        } else if (final == 'u' && !body.empty() && body[0] == '<') {
            // "<u" pops one level and "<2u" two; the depth stops at 0 when more is popped than was
            // pushed.
            const int count = body.size() > 1 ? std::atoi(body.c_str() + 1) : 1;
            modes.keyboardProtocolDepth = std::max(0, modes.keyboardProtocolDepth - std::max(count, 1));
        } else if (final == 'q' && !body.empty() && body.back() == ' ') {
            // The number stands before the space, so "4 q" gives 4, and a bare " q" gives 0.
            modes.cursorShape = std::atoi(body.c_str());
        }
        // Left on the final byte, from which the loop's own step moves on.
        i = end;
    }
    return modes;
}

// Draws the pane inside a frame for failure messages, where the bars make blanks at the row ends
// visible.
std::string TmuxSession::dump() {
    std::string text = "+" + std::string(static_cast<std::size_t>(columns_), '-') + "+\n";
    for (const auto& line : lines()) text += "|" + line + "|\n";
    return text + "+" + std::string(static_cast<std::size_t>(columns_), '-') + "+\n";
}

}  // namespace kalventor::testing
