"""The file every editor edits in the bench, written into its temporary C: drive."""

import os

# An AUTOEXEC.BAT of 40 lines, as a DOS machine of the time would have had.
AUTOEXEC_HEAD = [
    "@ECHO OFF",
    "PROMPT $P$G",
    "PATH C:\\DOS;C:\\WINDOWS;C:\\UTILS;C:\\BATCH",
    "SET TEMP=C:\\TEMP",
    "SET TMP=C:\\TEMP",
    "SET BLASTER=A220 I5 D1 H5 P330 T6",
    "SET DIRCMD=/O:GN /P",
    "LH C:\\DOS\\SMARTDRV.EXE 2048 1024",
    "LH C:\\DOS\\MOUSE.COM /Y",
    "LH C:\\DOS\\DOSKEY.COM /INSERT",
    "LH C:\\DOS\\SHARE.EXE /L:500 /F:5100",
    "MODE CON CODEPAGE PREPARE=((437) C:\\DOS\\EGA.CPI)",
    "MODE CON CODEPAGE SELECT=437",
    "KEYB US,,C:\\DOS\\KEYBOARD.SYS",
]


def _lines(head, count, filler):
    lines = list(head)
    while len(lines) < count:
        lines.append(filler(len(lines) + 1))
    return lines


def autoexec_lines():
    return _lines(AUTOEXEC_HEAD, 40, lambda n: f"REM {n:02d} Set up the tools of the project on drive D")


def _write(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(line.encode("ascii") + b"\r\n" for line in lines))


def write_drive(drive):
    """Fills the drive directory with the AUTOEXEC.BAT of 40 lines that every
    editor edits."""
    os.makedirs(drive, exist_ok=True)
    _write(os.path.join(drive, "AUTOEXEC.BAT"), autoexec_lines())
