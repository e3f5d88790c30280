"""A program in a pseudo-terminal of 80 x 25, its output read by a thread
with the time each piece arrived, and what /proc says about it."""

import fcntl
import os
import pty
import select
import signal
import struct
import termios
import threading
import time

COLUMNS, ROWS = 80, 25


class Pane:
    def __init__(self, argv, env, cwd):
        self.chunks = []  # (time, bytes)
        self.lock = threading.Lock()
        self.status = None  # the wait status, once the program has ended
        # The program's time starts at its exec: the child sends the clock's
        # reading from just before it, so that forking this Python process,
        # which costs as much as a small program's whole start, is not counted.
        exec_time_read, exec_time_write = os.pipe()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.close(exec_time_read)
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
                os.chdir(cwd)
                os.write(exec_time_write, struct.pack("d", time.monotonic()))
                os.close(exec_time_write)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        os.close(exec_time_write)
        reading = os.read(exec_time_read, 8)
        os.close(exec_time_read)
        self.started = struct.unpack("d", reading)[0] if len(reading) == 8 else time.monotonic()
        self.pid, self.fd = pid, fd
        self.alive = True
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.5)
                if not ready:
                    if not self.alive:
                        return
                    continue
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append((time.monotonic(), data))

    def bytes_since(self, index):
        with self.lock:
            return self.chunks[index:]

    def count(self):
        with self.lock:
            return len(self.chunks)

    def output(self, since_index=0):
        with self.lock:
            return b"".join(data for _, data in self.chunks[since_index:])

    def wait_for_text(self, text, timeout, since_index=0):
        """True once `text` has appeared in the output after chunk `since_index`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.output(since_index):
                return True
            time.sleep(0.002)
        return text in self.output(since_index)

    def wait_quiet(self, since_index, quiet, timeout, first_byte_needed=True):
        """Waits until output that began after chunk `since_index` has stopped
        for `quiet` seconds; returns the time of its last byte, or None. Where
        no first byte is needed, `quiet` seconds without any output end it too."""
        began = time.monotonic()
        deadline = began + timeout
        while time.monotonic() < deadline:
            chunks = self.bytes_since(since_index)
            if chunks and time.monotonic() - chunks[-1][0] >= quiet:
                return chunks[-1][0]
            if not chunks and not first_byte_needed and time.monotonic() - began >= quiet:
                return None
            time.sleep(0.005)
        chunks = self.bytes_since(since_index)
        return chunks[-1][0] if chunks else None

    def send(self, data):
        try:
            os.write(self.fd, data)
        except OSError:
            pass  # the program has ended already

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        utime, stime = int(fields[11]), int(fields[12])
        return (utime + stime) / os.sysconf("SC_CLK_TCK")

    def _kib(self, path, field):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(field + ":"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def resident_kib(self):
        return self._kib(f"/proc/{self.pid}/status", "VmRSS")

    def peak_resident_kib(self):
        return self._kib(f"/proc/{self.pid}/status", "VmHWM")

    def anonymous_kib(self):
        """The program's private memory: its anonymous pages (heap, stacks,
        the written pages of its data), without the file-backed pages of
        its code and libraries."""
        return self._kib(f"/proc/{self.pid}/smaps_rollup", "Anonymous")

    def wait_exit(self, timeout):
        """True once the program has ended by itself within `timeout`."""
        if self.status is not None:
            return True
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                self.status = status
                self.alive = False
                return True
            time.sleep(0.02)
        return False

    def stop(self):
        if self.status is None:
            for sig, wait in ((signal.SIGTERM, 2.0), (signal.SIGKILL, 2.0)):
                try:
                    os.kill(self.pid, sig)
                except ProcessLookupError:
                    break
                if self.wait_exit(wait):
                    break
        self.alive = False
        try:
            os.close(self.fd)
        except OSError:
            pass
