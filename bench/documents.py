"""The files the bench edits and loads, written into its temporary C: drive."""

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

# A CONFIG.SYS of 60 lines: the document's whole length.
CONFIG_HEAD = [
    "DEVICE=C:\\DOS\\HIMEM.SYS /TESTMEM:OFF",
    "DEVICE=C:\\DOS\\EMM386.EXE NOEMS HIGHSCAN",
    "DOS=HIGH,UMB",
    "FILES=40",
    "BUFFERS=20,0",
    "STACKS=9,256",
    "LASTDRIVE=Z",
    "SHELL=C:\\DOS\\COMMAND.COM C:\\DOS\\ /E:1024 /P",
    "DEVICEHIGH=C:\\DOS\\SETVER.EXE",
    "DEVICEHIGH=C:\\DOS\\ANSI.SYS",
    "DEVICEHIGH=C:\\CDROM\\CDROM.SYS /D:MSCD001",
    "COUNTRY=001,437,C:\\DOS\\COUNTRY.SYS",
]

# The size of the large file; the program stops reading it at 8 MiB.
LARGE_FILE_BYTES = 1 << 30


def _lines(head, count, filler):
    lines = list(head)
    while len(lines) < count:
        lines.append(filler(len(lines) + 1))
    return lines


def autoexec_lines():
    return _lines(AUTOEXEC_HEAD, 40, lambda n: f"REM {n:02d} Set up the tools of the project on drive D")


def config_lines():
    return _lines(CONFIG_HEAD, 60, lambda n: f"REM {n:02d} DEVICEHIGH=C:\\DRIVERS\\DEVICE{n:02d}.SYS /Q")


def _write(path, lines):
    with open(path, "wb") as f:
        f.write(b"".join(line.encode("ascii") + b"\r\n" for line in lines))


def write_drive(drive):
    """Fills the drive directory: AUTOEXEC.BAT (40 lines) to edit, CONFIG.SYS
    (60 lines) and HUGE.DAT (1 GiB, sparse: no disk space) to load."""
    os.makedirs(drive, exist_ok=True)
    _write(os.path.join(drive, "AUTOEXEC.BAT"), autoexec_lines())
    _write(os.path.join(drive, "CONFIG.SYS"), config_lines())
    # Real lines first, then holes that read as NUL bytes.
    huge = os.path.join(drive, "HUGE.DAT")
    _write(huge, config_lines())
    os.truncate(huge, LARGE_FILE_BYTES)
