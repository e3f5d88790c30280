"""Instruction counts under callgrind: repeatable where times are not.

Every editor edits the bench's AUTOEXEC.BAT here as in the timed runs. (The
valgrind of Debian 12 does not know openat2; KALVENTOR then walks its names
beneath the drive by hand, as on a kernel without it.)"""

import os
import re
import shutil
import signal
import subprocess

from pane import Pane

QUIET = 0.6          # seconds without output that end an answer (callgrind is slow)
FIRST_SCREEN = 60.0  # seconds the first screen may take
KEY_TIMEOUT = 20.0


def available():
    return shutil.which("valgrind") is not None


def _argv(program, out_file):
    return ["valgrind", "--tool=callgrind", "--quiet", f"--callgrind-out-file={out_file}", *program.argv]


def total_instructions(out_file):
    """The run's instruction count: the summary line of callgrind's output."""
    try:
        with open(out_file) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def _start(program, env, workdir, out_file):
    pane = Pane(_argv(program, out_file), env, workdir)
    if not pane.wait_for_text(program.ready_text, FIRST_SCREEN):
        pane.stop()
        return None
    pane.wait_quiet(0, QUIET, FIRST_SCREEN)
    return pane


def _press(pane, keys):
    for key in keys:
        mark = pane.count()
        pane.send(key)
        pane.wait_quiet(mark, QUIET, KEY_TIMEOUT, first_byte_needed=False)


def session(program, env, workdir):
    """Instructions for the scripted editing session: start-up, first
    screen, the program's session keys, and the quit (with "no" to saving)."""
    out_file = os.path.join(workdir, f"callgrind.session.{program.name}")
    pane = _start(program, env, workdir, out_file)
    if pane is None:
        return None
    _press(pane, program.session())
    if not pane.wait_exit(QUIET * 4):
        _press(pane, program.answer)
    ended = pane.wait_exit(KEY_TIMEOUT)
    pane.stop()
    return total_instructions(out_file) if ended else None


def start_up(program, env, workdir):
    """Instructions from the start to the first screen, then the end by
    SIGTERM (callgrind writes its counts when the program dies of it).
    Returns (total, the file of counts)."""
    out_file = os.path.join(workdir, f"callgrind.start-up.{program.name}")
    pane = _start(program, env, workdir, out_file)
    if pane is None:
        return None, None
    os.kill(pane.pid, signal.SIGTERM)
    pane.wait_exit(KEY_TIMEOUT)
    pane.stop()
    return total_instructions(out_file), out_file


_FUNCTION_LINE = re.compile(r"^\s*([\d,]+)\s+(?:\(\s*[\d.]+%\)\s+)?(.+?)\s+\[(.+)\]\s*$")


def self_cost(out_file):
    """[(instructions, function, object)] for every function, by its own
    (exclusive) cost, most expensive first."""
    if shutil.which("callgrind_annotate") is None:
        return []
    text = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", out_file],
                          capture_output=True, text=True).stdout
    rows = []
    for line in text.splitlines():
        match = _FUNCTION_LINE.match(line)
        if match:
            rows.append((int(match.group(1).replace(",", "")), match.group(2), os.path.basename(match.group(3))))
    return sorted(rows, reverse=True)


def by_object(rows):
    totals = {}
    for cost, _, obj in rows:
        totals[obj] = totals.get(obj, 0) + cost
    return sorted(((cost, obj) for obj, cost in totals.items()), reverse=True)
