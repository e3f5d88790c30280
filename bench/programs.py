"""The editors the bench measures, how each is started, and the keys that
take each through the same editing session."""

import os
import shutil

EDITED_FILE = "AUTOEXEC.BAT"

# Keys as an xterm sends them.
ESC = b"\x1b"
ENTER = b"\r"
CTRL_G = b"\x07"
CTRL_X = b"\x18"
F9 = b"\x1b[20~"
F10 = b"\x1b[21~"
DOWN = b"\x1b[B"
RIGHT = b"\x1b[C"

# What every editor types in the session, one key at a time, and its moves.
TYPED_TEXT = b"REM typed in the bench"
MOVES = [DOWN] * 5 + [RIGHT] * 5


# KALVENTOR opens the file as its users do: File, its own item in the list,
# and N to the offer of a backup, so no COPY runs.
KALVENTOR_OPEN_AUTOEXEC = [b"f", b"a", b"n"]


class Program:
    """An editor and its keys. Each key list is a list of writes; the bench
    waits for the answer to each before the next."""

    def __init__(self, name, argv, ready_text, title=(), menu=(), open_document=(), edit=(), leave_edit=(),
                 quit=(), answer=(), env=None):
        self.name, self.argv, self.ready_text = name, argv, ready_text
        self.title = list(title)              # ends a title screen
        self.menu = list(menu)                # opens a menu (or help) and closes it
        self.open_document = list(open_document)  # loads the edited file, where not named in argv
        self.edit = list(edit)                # from there into typing
        self.leave_edit = list(leave_edit)    # and back out
        self.quit = list(quit)                # ends the program
        self.answer = list(answer)            # "no" to a question whether to save
        self.env = env or {}
        self.results = {}
        self.pane = None

    def to_editor(self):
        """From the first screen to typing in the edited document."""
        return self.title + self.open_document + self.edit

    def session(self):
        """The scripted editing run after the first screen, up to the quit."""
        typing = [bytes([c]) for c in TYPED_TEXT] + MOVES
        return self.title + self.menu + self.open_document + self.edit + typing + self.leave_edit + self.quit


def candidates(kalventor_path, drive):
    edited = os.path.join(drive, EDITED_FILE)
    return [
        # Past the title screen with a key; E for the editor. Esc is known
        # 25 ms after it is pressed.
        Program("kalventor", [kalventor_path], b"KALVENTOR",
                title=[b"x"], menu=[b"f", ESC],
                open_document=KALVENTOR_OPEN_AUTOEXEC,
                edit=[b"e"], leave_edit=[ESC], quit=[b"f", b"q"], answer=[b"n"],
                env={"KALVENTOR_DRIVE_C": drive}),
        # Without its rc files; ^G shows its help, ^X leaves it and, at the
        # end, the program.
        Program("nano", ["nano", "--ignorercfiles", edited], b"GNU nano",
                menu=[CTRL_G, CTRL_X], quit=[CTRL_X], answer=[b"n"]),
        # No vimrc, no viminfo, no swap file; i for insert mode. It has no menu.
        Program("vim", ["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", edited], EDITED_FILE.encode(),
                edit=[b"i"], leave_edit=[ESC], quit=[b":q!\r"]),
        # F9 opens its menu bar, Esc Esc closes it; F10 quits.
        Program("mcedit", ["mcedit", edited], b"PullDn",
                menu=[F9, ESC + ESC], quit=[F10], answer=[b"n"]),
    ]


def installed(program):
    path = program.argv[0]
    return os.path.exists(path) if os.sep in path else shutil.which(path) is not None


def environment(program, workdir, columns, rows):
    env = dict(os.environ)
    env.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "HOME": workdir, "COLUMNS": str(columns),
                "LINES": str(rows)})
    for name in ("TMUX", "VTE_VERSION", "KITTY_WINDOW_ID", "COLORTERM", "KALVENTOR_LPT1", "COMSPEC"):
        env.pop(name, None)
    env.update(program.env)
    return env
