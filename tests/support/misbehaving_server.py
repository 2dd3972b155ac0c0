#!/usr/bin/python3
"""A misbehaving SSH server for the link's tests.

Listens on 127.0.0.1 at a port of the kernel's choice, prints "PORT <n>" on a
line of its own once it accepts connections, lets one user log in with a
password and then misbehaves as its scenario says, on every connection, until
it is killed. The SFTP side speaks just enough of version 3 for the client.

Scenarios:
  drain-hang      a file of 10 MiB whose first read fails; the reads still in
                  flight are never answered, and a status with an unknown id
                  follows every quarter second
  trickle         every reply announces a long packet, then sends one byte
                  of it every fifth of a second
  unsized         a file without a size in its attributes; --file-bytes
                  bytes (endless when negative), then its end; every folder
                  lists that file once, as "b.raw" of --listed-bytes bytes
  ok-reads        as unsized, but every read from 1 MiB on, and every
                  request of a listing after its first names, is answered
                  with status OK: neither data nor names nor an end
  empty-reads     as unsized, but every read from 1 MiB on is answered with
                  data of no bytes
  endless-folder  a folder listing that brings one new entry per reply, for ever
  dribble         a file without a size or an end whose every read is
                  answered at once, with one byte
  slow-dribble    as dribble, but the reads are answered fifty a second
  quick-dribble   as dribble, but the reads are answered about 250 a second
  slow-link       a file of 96 KiB whose every reply is sent in pieces of
                  4 KiB a tenth of a second apart, like a slow radio link
  trickle-command a command that prints one byte every fifth of a second and
                  never ends

Scenarios of the client's waits and bounds (also those above):
  stall-banner    accepts the connection and says nothing
  stall-kex       sends its version and nothing more
  stall-login     never answers the password
  stall-channel   never answers the opening of a channel
  stall-sftp      never answers the request for the SFTP subsystem
  mute-reads      a file of 10 MiB whose reads are never answered
  stall-upload    once a file is opened for writing, takes one byte of the
                  channel every fifth of a second (and grants the window
                  for it), and answers nothing more
  paced-upload    once a file is opened for writing, takes 4 KiB of the
                  channel every tenth of a second (and grants the window for
                  it), and answers every write it has taken
  stray-trickle   every request is followed by a stray packet of 1 MiB that
                  comes 4 KiB every half second, and no reply
  oversized-read  a file of 10 MiB whose every read is answered with 512 KiB,
                  4 KiB every half second
  slow-drip       a file of 4 MiB whose replies come 4 KiB every half second
  slow-names      a folder whose listing reply of 256 KiB comes 4 KiB every
                  half second
  fat-folder      a folder that lists without end, 15 entries of 64 KiB names
                  a reply
  stderr-flood    a file of --file-bytes bytes (its size given), while the
                  error stream floods the channel from the start
  sized-file      a file of --file-bytes bytes with its size given; folders
                  list it as "b.raw" of --listed-bytes bytes
  fat-status      a stat is answered with a status of 900 KiB, 4 KiB every
                  half second
  fat-folders     every folder lists three replies of 15 entries of 64 KiB
                  names, nearly 3 MiB, then ends
  fail-drain      a file of 10 MiB whose first read fails; every other read
                  is answered, 4 KiB every fifth of a second

Scenarios of an instrument that answers by path (see OpsLink):
  slow-log        "/etc/hostname" names the instrument, the revision-2
                  projects folder opens, and the instrument's log is read a
                  byte at a time, for ever; nothing else exists
  record-upload   files can be created, written, renamed and removed (in
                  memory), commands exit with status 0; every request is
                  written to standard error as a line "RECORD ..."
  failing-write   as record-upload, but every write fails
  mute-first-write
                  as record-upload, but the first write is never answered
  unsized-project "/projects/" holds the project "P1": its database is listed
                  at 5000 bytes, its name file "P1" when first opened; opened
                  later (and the database always) they have no size and no end
  stalled-instrument
                  an instrument "KQ4711" (revision 2) with the project "P1"
                  and an empty protocols folder, whose project database's
                  reads are never answered and whose every command prints a
                  byte every fifth of a second without end
  stalled-waveforms
                  an instrument "KQ4711" (revision 2) with the projects "P1"
                  (full-waveform folders FW1 with m1.raw of 300000 bytes and
                  FW2 with m2.raw of 500000 bytes) and "P2" (FW1 with n1.raw
                  of 2048 bytes); the listing of P1's FW2 is never answered
  stalled-listing as stalled-waveforms, but the listing of P2's RawData is
                  never answered
  nameless-rawdata
                  as stalled-waveforms, but nothing stalls, and the first
                  listing request of P1's RawData is answered with the end of
                  the folder and no names at all, not even "." and ".." (as a
                  server whose reading of the folder fails at once)
  nameless-waveforms
                  as nameless-rawdata, but for P1's FW2
"""

import argparse
import socket
import struct
import sys
import threading
import time

import paramiko

FXP_INIT, FXP_VERSION, FXP_OPEN, FXP_CLOSE, FXP_READ = 1, 2, 3, 4, 5
FXF_WRITE = 2
FXP_FSTAT, FXP_OPENDIR, FXP_READDIR, FXP_STAT = 8, 11, 12, 17
FXP_STATUS, FXP_HANDLE, FXP_DATA, FXP_NAME, FXP_ATTRS = 101, 102, 103, 104, 105
FX_OK, FX_EOF, FX_FAILURE = 0, 1, 4
ATTR_SIZE, ATTR_PERMISSIONS = 1, 4
REGULAR, DIRECTORY = 0o100644, 0o040755
SLOW_FILE_BYTES = 96 * 1024
CLIENT_BOUND_SCENARIOS = ("mute-reads", "stall-upload", "paced-upload", "stray-trickle", "oversized-read",
                          "slow-drip", "slow-names", "fat-folder", "stderr-flood", "sized-file",
                          "fat-status", "fat-folders", "fail-drain")
STALLS = {"stall-login": "auth", "stall-channel": "channel", "stall-sftp": "subsystem"}


def u32(v):
    return struct.pack(">I", v)


def text(b):
    return u32(len(b)) + b


def status(request_id, code, message=b""):
    return FXP_STATUS, u32(request_id) + u32(code) + text(message) + text(b"")


class Link:
    """One SFTP conversation on a channel."""

    def __init__(self, channel, options):
        self.channel = channel
        self.options = options
        self.lock = threading.Lock()
        self.served = 0  # entries of the endless folder handed out
        self.listed = False
        self.handed_out = set()  # folder handles whose entries were sent
        self.paced = False  # takes the channel 4 KiB every tenth of a second

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            if self.paced:
                time.sleep(0.1)
            piece = self.channel.recv(min(n - len(data), 4096) if self.paced else n - len(data))
            if not piece:
                raise EOFError
            data += piece
        return data

    def send(self, kind, payload):
        with self.lock:
            self.channel.sendall(u32(len(payload) + 1) + bytes([kind]) + payload)

    def serve(self):
        length = struct.unpack(">I", self.recv_exact(4))[0]
        self.recv_exact(length)  # INIT and the client's version
        self.send(FXP_VERSION, u32(3))
        while True:
            length = struct.unpack(">I", self.recv_exact(4))[0]
            body = self.recv_exact(length)
            kind, request_id = body[0], struct.unpack(">I", body[1:5])[0]
            reply = self.answer(kind, request_id, body[5:])
            if reply is not None:
                self.send(*reply)

    def answer(self, kind, request_id, rest):
        scenario = self.options.scenario
        if scenario in CLIENT_BOUND_SCENARIOS:
            return self.answer_bounds(kind, request_id, rest)
        if scenario == "trickle":
            threading.Thread(target=self.trickle, daemon=True).start()
            return None
        if kind in (FXP_OPEN, FXP_OPENDIR):
            self.listed = False
            return FXP_HANDLE, u32(request_id) + text(b"h")
        if kind == FXP_CLOSE:
            return status(request_id, FX_OK)
        if kind in (FXP_FSTAT, FXP_STAT):
            if scenario in ("unsized", "ok-reads", "empty-reads", "dribble", "slow-dribble", "quick-dribble"):
                return FXP_ATTRS, u32(request_id) + u32(ATTR_PERMISSIONS) + u32(REGULAR)
            size = SLOW_FILE_BYTES if scenario == "slow-link" else 10 << 20
            return FXP_ATTRS, u32(request_id) + u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", size) + u32(REGULAR)
        if kind == FXP_READ:
            offset, count = struct.unpack(">QI", rest[4 + struct.unpack(">I", rest[:4])[0]:][:12])
            if scenario == "drain-hang":
                if offset == 0:
                    threading.Thread(target=self.strays, daemon=True).start()
                    return status(request_id, FX_FAILURE, b"read failed")
                return None
            if scenario == "slow-link":
                data = b"s" * max(0, min(count, SLOW_FILE_BYTES - offset))
                if not data:
                    return status(request_id, FX_EOF)
                self.send_slowly(FXP_DATA, u32(request_id) + text(data))
                return None
            if scenario == "dribble":
                return FXP_DATA, u32(request_id) + text(b"x")
            if scenario == "slow-dribble":
                time.sleep(0.02)
                return FXP_DATA, u32(request_id) + text(b"x")
            if scenario == "quick-dribble":
                time.sleep(0.004)
                return FXP_DATA, u32(request_id) + text(b"x")
            if scenario in ("unsized", "ok-reads", "empty-reads"):
                limit = self.options.file_bytes
                if limit >= 0:
                    count = max(0, min(count, limit - offset))
                if count == 0:
                    return status(request_id, FX_EOF)
                if scenario == "ok-reads" and offset >= 1 << 20:
                    return status(request_id, FX_OK)
                if scenario == "empty-reads" and offset >= 1 << 20:
                    return FXP_DATA, u32(request_id) + text(b"")
                return FXP_DATA, u32(request_id) + text(b"x" * count)
        if kind == FXP_READDIR and scenario in ("unsized", "ok-reads", "empty-reads"):
            if self.listed:
                return status(request_id, FX_OK if scenario == "ok-reads" else FX_EOF)
            self.listed = True
            attrs = u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", self.options.listed_bytes) + u32(REGULAR)
            return FXP_NAME, u32(request_id) + u32(1) + text(b"b.raw") + text(b"b.raw") + attrs
        if kind == FXP_READDIR and scenario == "endless-folder":
            self.served += 1
            name = b"f%d.raw" % self.served
            attrs = u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", 1) + u32(REGULAR)
            return FXP_NAME, u32(request_id) + u32(1) + text(name) + text(name) + attrs
        return status(request_id, FX_FAILURE, b"not here")

    # ---- Scenarios of the client's waits and bounds ----

    def answer_bounds(self, kind, request_id, rest):
        scenario = self.options.scenario
        size = {"mute-reads": 10 << 20, "oversized-read": 10 << 20, "slow-drip": 4 << 20,
                "fail-drain": 10 << 20}.get(scenario, self.options.file_bytes)
        if scenario == "fat-status" and kind == FXP_STAT:
            body = u32(request_id) + u32(FX_FAILURE) + text(b"m" * (900 << 10)) + text(b"")
            threading.Thread(target=self.send_slowly, args=(FXP_STATUS, body, 0.5), daemon=True).start()
            return None
        if scenario == "stray-trickle":
            threading.Thread(target=self.trickle_packet, args=(FXP_STATUS, 0x7F000000, 1 << 20), daemon=True).start()
            return None
        if kind == FXP_OPENDIR and scenario == "fat-folders":
            self.served += 1
            return FXP_HANDLE, u32(request_id) + text(b"h%d" % self.served)
        if kind in (FXP_OPEN, FXP_OPENDIR):
            self.listed = False
            if kind == FXP_OPEN and scenario in ("stall-upload", "paced-upload"):
                flags = struct.unpack(">I", rest[4 + struct.unpack(">I", rest[:4])[0]:][:4])[0]
                if flags & FXF_WRITE and scenario == "stall-upload":
                    self.send(FXP_HANDLE, u32(request_id) + text(b"h"))
                    self.take_slowly()
                if flags & FXF_WRITE:
                    # Every byte taken is granted again at once.
                    self.channel.in_window_threshold = 0
                    self.paced = True
            return FXP_HANDLE, u32(request_id) + text(b"h")
        if kind == FXP_CLOSE or (kind == FXP_WRITE and scenario == "paced-upload"):
            return status(request_id, FX_OK)
        if kind in (FXP_FSTAT, FXP_STAT):
            return FXP_ATTRS, u32(request_id) + u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", size) + u32(REGULAR)
        if kind == FXP_READ:
            offset, count = struct.unpack(">QI", rest[4 + struct.unpack(">I", rest[:4])[0]:][:12])
            if scenario == "mute-reads":
                return None
            if scenario == "fail-drain":
                if offset == 0:
                    return status(request_id, FX_FAILURE, b"read failed")
                self.send_slowly(FXP_DATA, u32(request_id) + text(b"d" * count), pause=0.2)
                return None
            if scenario == "oversized-read":
                self.send_slowly(FXP_DATA, u32(request_id) + text(b"o" * (512 << 10)), pause=0.5)
                return None
            data = b"x" * max(0, min(count, size - offset))
            if not data:
                return status(request_id, FX_EOF)
            if scenario == "slow-drip":
                self.send_slowly(FXP_DATA, u32(request_id) + text(data), pause=0.5)
                return None
            return FXP_DATA, u32(request_id) + text(data)
        if kind == FXP_READDIR:
            if scenario == "slow-names":
                name = b"n" * (256 << 10)
                attrs = u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", 1) + u32(REGULAR)
                self.send_slowly(FXP_NAME, u32(request_id) + u32(1) + text(name) + text(name) + attrs, pause=0.5)
                return None
            if scenario == "fat-folders":
                handle = rest[4:4 + struct.unpack(">I", rest[:4])[0]]
                replies = self.__dict__.setdefault("replies", {})
                replies[handle] = replies.get(handle, 0) + 1
                if replies[handle] > 3:
                    return status(request_id, FX_EOF)
                entries = b""
                for n in range(15):
                    name = (b"%s-%d-%d-" % (handle, replies[handle], n)) + b"f" * (64 << 10)
                    entries += text(name) + text(b"") + u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", 1) + u32(REGULAR)
                return FXP_NAME, u32(request_id) + u32(15) + entries
            if scenario == "fat-folder":
                entries = b""
                for _ in range(15):
                    self.served += 1
                    name = (b"%d-" % self.served) + b"f" * (64 << 10)
                    entries += text(name) + text(b"") + u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", 1) + u32(REGULAR)
                return FXP_NAME, u32(request_id) + u32(15) + entries
            if self.listed:
                return status(request_id, FX_EOF)
            self.listed = True
            attrs = u32(ATTR_SIZE | ATTR_PERMISSIONS) + struct.pack(">Q", self.options.listed_bytes) + u32(REGULAR)
            return FXP_NAME, u32(request_id) + u32(1) + text(b"b.raw") + text(b"b.raw") + attrs
        return status(request_id, FX_FAILURE, b"not here")

    def take_slowly(self):
        # Every byte taken is granted again at once, one at a time.
        self.channel.in_window_threshold = 0
        while True:
            time.sleep(0.2)
            if not self.channel.recv(1):
                raise EOFError

    def trickle_packet(self, kind, request_id, length):
        with self.lock:
            self.channel.sendall(u32(length) + bytes([kind]) + u32(request_id))
            while True:
                time.sleep(0.5)
                self.channel.sendall(b"\0" * 4096)

    def send_slowly(self, kind, payload, pause=0.1):
        packet = u32(len(payload) + 1) + bytes([kind]) + payload
        with self.lock:
            for start in range(0, len(packet), 4096):
                self.channel.sendall(packet[start:start + 4096])
                time.sleep(pause)

    def strays(self):
        stray = 0x7F000000
        while True:
            time.sleep(0.25)
            stray += 1
            self.send(*status(stray, FX_FAILURE, b"stray"))

    def trickle(self):
        with self.lock:
            self.channel.sendall(u32(1000))
            while True:
                time.sleep(0.2)
                self.channel.sendall(b"\x65")


FXP_WRITE, FXP_FSETSTAT, FXP_REMOVE, FXP_RENAME = 6, 10, 13, 18
OPS_SCENARIOS = ("slow-log", "record-upload", "failing-write", "mute-first-write", "unsized-project",
                 "stalled-instrument", "stalled-waveforms", "stalled-listing", "nameless-rawdata",
                 "nameless-waveforms")


def record(line):
    sys.stderr.write("RECORD %s\n" % line)
    sys.stderr.flush()


def attrs_text(data):
    """The permission bits an ATTRS block carries, as octal text, or "-"."""
    flags = struct.unpack(">I", data[:4])[0]
    at = 4
    if flags & ATTR_SIZE:
        at += 8
    if flags & 2:  # uid and gid
        at += 8
    if flags & ATTR_PERMISSIONS:
        return "%o" % (struct.unpack(">I", data[at:at + 4])[0] & 0o7777)
    return "-"


class OpsLink(Link):
    """An SFTP server whose files are known by path; handles are the paths."""

    files = {b"/etc/hostname": b"KQ4711\n"}
    name_opens = 0
    writes = 0
    lock_files = threading.Lock()

    def path_of(self, rest):
        n = struct.unpack(">I", rest[:4])[0]
        return rest[4:4 + n], rest[4 + n:]

    def answer(self, kind, request_id, rest):
        if self.options.scenario == "unsized-project":
            return self.project(kind, request_id, rest)
        if self.options.scenario == "stalled-instrument":
            return self.stalled(kind, request_id, rest)
        if self.options.scenario in self.WAVEFORM_STALLS or self.options.scenario in self.NAMELESS_LISTINGS:
            return self.waveforms(kind, request_id, rest)
        return self.files_by_path(kind, request_id, rest)

    STALLED_FOLDERS = {b"/media/mmcblk0p1/projects": [(b"P1", DIRECTORY)],
                       b"/media/mmcblk0p1/projects/P1/RawData": [],
                       b"/home/root/protocols": []}
    STALLED_FILES = {b"/etc/hostname": b"KQ4711\n", b"/media/mmcblk0p1/projects/P1/project_name.txt": b"P1"}
    STALLED_DB = b"/media/mmcblk0p1/projects/P1/project.db"

    def stalled(self, kind, request_id, rest):
        sized = u32(ATTR_SIZE | ATTR_PERMISSIONS)
        if kind == FXP_OPENDIR:
            path, _ = self.path_of(rest)
            if path.rstrip(b"/") not in self.STALLED_FOLDERS:
                return status(request_id, 2, b"no such folder")
            self.listed = False
            return FXP_HANDLE, u32(request_id) + text(b"dir:" + path.rstrip(b"/"))
        if kind == FXP_READDIR:
            handle, _ = self.path_of(rest)
            entries = [(b".", DIRECTORY), (b"..", DIRECTORY)] + self.STALLED_FOLDERS.get(handle[4:], [])
            if self.listed:
                return status(request_id, FX_EOF)
            self.listed = True
            names = b"".join(text(n) + text(n) + sized + struct.pack(">Q", 0) + u32(mode) for n, mode in entries)
            return FXP_NAME, u32(request_id) + u32(len(entries)) + names
        if kind in (FXP_OPEN, FXP_STAT):
            path, _ = self.path_of(rest)
            if path not in self.STALLED_FILES and path != self.STALLED_DB:
                return status(request_id, 2, b"no such file")
            if kind == FXP_OPEN:
                return FXP_HANDLE, u32(request_id) + text(path)
            rest = text(path)
        if kind in (FXP_FSTAT, FXP_STAT):
            path, _ = self.path_of(rest)
            size = 10 << 20 if path == self.STALLED_DB else len(self.STALLED_FILES.get(path, b""))
            return FXP_ATTRS, u32(request_id) + sized + struct.pack(">Q", size) + u32(REGULAR)
        if kind == FXP_READ:
            handle, more = self.path_of(rest)
            if handle == self.STALLED_DB:
                return None
            offset, count = struct.unpack(">QI", more[:12])
            data = self.STALLED_FILES.get(handle, b"")[offset:offset + count]
            return (FXP_DATA, u32(request_id) + text(data)) if data else status(request_id, FX_EOF)
        if kind == FXP_CLOSE:
            return status(request_id, FX_OK)
        return status(request_id, FX_FAILURE, b"not here")

    PROJECTS = b"/media/mmcblk0p1/projects"
    WAVEFORM_FOLDERS = {PROJECTS: [(b"P1", DIRECTORY, 0), (b"P2", DIRECTORY, 0)],
                        PROJECTS + b"/P1/RawData": [(b"FW1", DIRECTORY, 0), (b"FW2", DIRECTORY, 0)],
                        PROJECTS + b"/P1/RawData/FW1": [(b"m1.raw", REGULAR, 300000)],
                        PROJECTS + b"/P1/RawData/FW2": [(b"m2.raw", REGULAR, 500000)],
                        PROJECTS + b"/P2/RawData": [(b"FW1", DIRECTORY, 0)],
                        PROJECTS + b"/P2/RawData/FW1": [(b"n1.raw", REGULAR, 2048)],
                        b"/home/root/protocols": []}
    WAVEFORM_FILES = {b"/etc/hostname": b"KQ4711\n", PROJECTS + b"/active_project.txt": b"P1",
                      PROJECTS + b"/P1/project_name.txt": b"P1", PROJECTS + b"/P1/project.db": b"d" * 4096,
                      PROJECTS + b"/P2/project_name.txt": b"P2", PROJECTS + b"/P2/project.db": b"d" * 4096}
    WAVEFORM_STALLS = {"stalled-waveforms": PROJECTS + b"/P1/RawData/FW2",
                       "stalled-listing": PROJECTS + b"/P2/RawData"}
    NAMELESS_LISTINGS = {"nameless-rawdata": PROJECTS + b"/P1/RawData",
                         "nameless-waveforms": PROJECTS + b"/P1/RawData/FW2"}

    def waveforms(self, kind, request_id, rest):
        sized = u32(ATTR_SIZE | ATTR_PERMISSIONS)
        if kind == FXP_OPENDIR:
            path = self.path_of(rest)[0].rstrip(b"/")
            if path not in self.WAVEFORM_FOLDERS:
                return status(request_id, 2, b"no such folder")
            return FXP_HANDLE, u32(request_id) + text(b"dir:" + path)
        if kind == FXP_READDIR:
            handle = self.path_of(rest)[0]
            if handle[4:] == self.WAVEFORM_STALLS.get(self.options.scenario):
                return None
            if handle[4:] == self.NAMELESS_LISTINGS.get(self.options.scenario):
                return status(request_id, FX_EOF)
            if handle in self.handed_out:
                return status(request_id, FX_EOF)
            self.handed_out.add(handle)
            entries = [(b".", DIRECTORY, 0), (b"..", DIRECTORY, 0)] + self.WAVEFORM_FOLDERS[handle[4:]]
            names = b"".join(text(n) + text(n) + sized + struct.pack(">Q", size) + u32(mode)
                             for n, mode, size in entries)
            return FXP_NAME, u32(request_id) + u32(len(entries)) + names
        if kind in (FXP_OPEN, FXP_STAT, FXP_FSTAT):
            path = self.path_of(rest)[0]
            if path not in self.WAVEFORM_FILES:
                return status(request_id, 2, b"no such file")
            if kind == FXP_OPEN:
                return FXP_HANDLE, u32(request_id) + text(path)
            return FXP_ATTRS, u32(request_id) + sized + struct.pack(">Q", len(self.WAVEFORM_FILES[path])) + u32(REGULAR)
        if kind == FXP_READ:
            handle, more = self.path_of(rest)
            offset, count = struct.unpack(">QI", more[:12])
            data = self.WAVEFORM_FILES.get(handle, b"")[offset:offset + count]
            return (FXP_DATA, u32(request_id) + text(data)) if data else status(request_id, FX_EOF)
        if kind == FXP_CLOSE:
            self.handed_out.discard(self.path_of(rest)[0])
            return status(request_id, FX_OK)
        return status(request_id, FX_FAILURE, b"not here")

    def project(self, kind, request_id, rest):
        sized = u32(ATTR_SIZE | ATTR_PERMISSIONS)
        if kind == FXP_OPENDIR:
            path, _ = self.path_of(rest)
            if path.rstrip(b"/") != b"/projects":
                return status(request_id, 2, b"no such folder")
            self.listed = False
            return FXP_HANDLE, u32(request_id) + text(b"dir")
        if kind == FXP_READDIR:
            if self.listed:
                return status(request_id, FX_EOF)
            self.listed = True
            entries = b"".join(text(n) + text(n) + sized + struct.pack(">Q", 0) + u32(DIRECTORY)
                               for n in (b".", b"..", b"P1"))
            return FXP_NAME, u32(request_id) + u32(3) + entries
        if kind == FXP_OPEN:
            path, _ = self.path_of(rest)
            if path == b"/projects/P1/project_name.txt":
                with self.lock_files:
                    OpsLink.name_opens += 1
                    first = OpsLink.name_opens == 1
                return FXP_HANDLE, u32(request_id) + text(b"name-first" if first else b"endless")
            if path == b"/projects/P1/project.db":
                return FXP_HANDLE, u32(request_id) + text(b"endless")
            return status(request_id, 2, b"no such file")
        if kind == FXP_STAT:
            path, _ = self.path_of(rest)
            if path == b"/projects/P1/project.db":
                return FXP_ATTRS, u32(request_id) + sized + struct.pack(">Q", 5000) + u32(REGULAR)
            return status(request_id, 2, b"no such file")
        if kind == FXP_FSTAT:
            handle, _ = self.path_of(rest)
            if handle == b"name-first":
                return FXP_ATTRS, u32(request_id) + sized + struct.pack(">Q", 2) + u32(REGULAR)
            return FXP_ATTRS, u32(request_id) + u32(ATTR_PERMISSIONS) + u32(REGULAR)
        if kind == FXP_READ:
            handle, more = self.path_of(rest)
            offset, count = struct.unpack(">QI", more[:12])
            if handle == b"name-first":
                data = b"P1"[offset:offset + count]
                return (FXP_DATA, u32(request_id) + text(data)) if data else status(request_id, FX_EOF)
            return FXP_DATA, u32(request_id) + text(b"x" * count)
        if kind == FXP_CLOSE:
            return status(request_id, FX_OK)
        return status(request_id, FX_FAILURE, b"not here")

    def files_by_path(self, kind, request_id, rest):
        scenario = self.options.scenario
        if kind == FXP_OPENDIR:
            path, _ = self.path_of(rest)
            if path.rstrip(b"/") == b"/media/mmcblk0p1/projects":
                return FXP_HANDLE, u32(request_id) + text(b"dir:" + path)
            return status(request_id, 2, b"no such folder")
        if kind == FXP_OPEN:
            path, more = self.path_of(rest)
            pflags = struct.unpack(">I", more[:4])[0]
            record("open %s flags=%x mode=%s" % (path.decode(), pflags, attrs_text(more[4:])))
            with self.lock_files:
                exists = path in self.files
                if scenario == "slow-log" and b"quendaline" in path:
                    return FXP_HANDLE, u32(request_id) + text(path)
                if pflags & 8:  # create
                    if exists and pflags & 0x20:
                        return status(request_id, FX_FAILURE, b"exists")
                    if not exists or pflags & 0x10:
                        self.files[path] = b""
                elif not exists:
                    return status(request_id, 2, b"no such file")
            return FXP_HANDLE, u32(request_id) + text(path)
        if kind == FXP_CLOSE:
            handle, _ = self.path_of(rest)
            record("close %s" % handle.decode())
            return status(request_id, FX_OK)
        if kind == FXP_READDIR:
            return status(request_id, FX_EOF)
        if kind in (FXP_FSTAT, FXP_STAT):
            path, _ = self.path_of(rest)
            if scenario == "slow-log" and b"quendaline" in path:
                return FXP_ATTRS, u32(request_id) + u32(ATTR_PERMISSIONS) + u32(REGULAR)
            with self.lock_files:
                data = self.files.get(path)
            if data is None:
                return status(request_id, 2, b"no such file")
            return FXP_ATTRS, u32(request_id) + u32(ATTR_SIZE | ATTR_PERMISSIONS) + \
                struct.pack(">Q", len(data)) + u32(REGULAR)
        if kind == FXP_READ:
            handle, more = self.path_of(rest)
            offset, count = struct.unpack(">QI", more[:12])
            if scenario == "slow-log" and b"quendaline" in handle:
                return FXP_DATA, u32(request_id) + text(b"x")
            with self.lock_files:
                data = self.files.get(handle, b"")[offset:offset + count]
            if not data:
                return status(request_id, FX_EOF)
            return FXP_DATA, u32(request_id) + text(data)
        if kind == FXP_WRITE:
            handle, more = self.path_of(rest)
            offset = struct.unpack(">Q", more[:8])[0]
            data = more[12:12 + struct.unpack(">I", more[8:12])[0]]
            record("write %s" % handle.decode())
            if scenario == "failing-write":
                return status(request_id, FX_FAILURE, b"no room")
            if scenario == "mute-first-write":
                with self.lock_files:
                    OpsLink.writes += 1
                    if OpsLink.writes == 1:
                        return None
            with self.lock_files:
                old = self.files.get(handle, b"")
                self.files[handle] = old[:offset].ljust(offset, b"\0") + data + old[offset + len(data):]
            return status(request_id, FX_OK)
        if kind == FXP_FSETSTAT:
            handle, more = self.path_of(rest)
            record("setstat %s mode=%s" % (handle.decode(), attrs_text(more)))
            return status(request_id, FX_OK)
        if kind == FXP_REMOVE:
            path, _ = self.path_of(rest)
            record("remove %s" % path.decode())
            with self.lock_files:
                self.files.pop(path, None)
            return status(request_id, FX_OK)
        if kind == FXP_RENAME:
            old, more = self.path_of(rest)
            new, _ = self.path_of(more)
            record("rename %s %s" % (old.decode(), new.decode()))
            return status(request_id, FX_FAILURE, b"not here")
        return status(request_id, FX_FAILURE, b"not here")


def ops_command(channel, command, options):
    record("exec %s" % command.decode())
    if options.scenario == "stalled-instrument":
        while True:
            channel.sendall(b".")
            time.sleep(0.2)
    channel.send_exit_status(0)
    channel.close()


class Server(paramiko.ServerInterface):
    def __init__(self, options):
        self.options = options
        self.asked = threading.Event()
        self.kind = None

    def get_allowed_auths(self, username):
        return "password"

    def stall(self, step):
        if STALLS.get(self.options.scenario) == step:
            time.sleep(3600)

    def check_auth_password(self, username, password):
        self.stall("auth")
        if (username, password) == (self.options.user, self.options.password):
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        self.stall("channel")
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_channel_subsystem_request(self, channel, name):
        self.stall("subsystem")
        self.kind = "sftp" if name == "sftp" else None
        self.asked.set()
        return self.kind is not None

    def check_channel_exec_request(self, channel, command):
        self.kind = "exec"
        self.command = command
        self.asked.set()
        return True


def flood_stderr(channel):
    chunk = b"e" * (1 << 20)
    try:
        while True:
            channel.sendall_stderr(chunk)
    except (EOFError, OSError, paramiko.SSHException):
        pass


def session(client, key, options):
    try:
        if options.scenario == "stall-banner":
            time.sleep(3600)
            return
        if options.scenario == "stall-kex":
            client.sendall(b"SSH-2.0-Stalling\r\n")
            time.sleep(3600)
            return
        transport = paramiko.Transport(client)
        transport.add_server_key(key)
        server = Server(options)
        transport.start_server(server=server)
        channel = transport.accept(30)
        if channel is None or not server.asked.wait(30):
            return
        if server.kind == "sftp":
            if options.scenario == "stderr-flood":
                threading.Thread(target=flood_stderr, args=(channel,), daemon=True).start()
            (OpsLink if options.scenario in OPS_SCENARIOS else Link)(channel, options).serve()
        elif server.kind == "exec" and options.scenario in OPS_SCENARIOS:
            ops_command(channel, server.command, options)
        elif server.kind == "exec" and options.scenario == "trickle-command":
            while True:
                channel.sendall(b".")
                time.sleep(0.2)
    except (EOFError, OSError, paramiko.SSHException):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--file-bytes", type=int, default=-1)
    parser.add_argument("--listed-bytes", type=int, default=0)
    options = parser.parse_args()
    key = paramiko.ECDSAKey.generate()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=session, args=(client, key, options), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
