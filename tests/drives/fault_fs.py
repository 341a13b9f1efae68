#!/usr/bin/python3
"""A FUSE pass-through that mirrors BACKING at MOUNT and injects faults.

usage: fault_fs.py BACKING MOUNT [--count FILE.json] [--flip-bit GLOB]...
                   [--fail GLOB:OP:ERRNO]... [--short-read GLOB:BYTES]...
                   [--hold GLOB:BYTES:SECONDS]... [--write-rate BYTES]

Runs in the foreground until unmounted (fault_fs_mount in drives.sh
starts it in the background and waits for the mount). GLOB is an fnmatch
pattern over the path below MOUNT as FUSE gives it, with a leading "/"
("*" also matches "/"): "*IMG_0002*", "/DCIM/*".

--count FILE.json  per-path counters: bytes_read, bytes_written, opens,
                   flushes, fsyncs. The whole table is written anew (to a
                   temporary name, then renamed) after every flush, fsync
                   and release, and on unmount, so a test reads a complete
                   table once the file it looks at is closed. A renamed
                   file takes its counters to its new name.
--flip-bit GLOB    the first byte of each matching file has its lowest bit
                   flipped on its way to BACKING: as it is written, or,
                   for a file written under another name (a temporary
                   one), once it is renamed or linked to a matching name;
                   its times stay as they were. The kernel's page cache
                   keeps the bytes the writer wrote, as the file system is
                   mounted with kernel_cache (without it, each open drops
                   the file's cached pages): a re-read, even through a new
                   open, sees the right bytes; only a read that bypasses
                   the cache (O_DIRECT, or after POSIX_FADV_DONTNEED) sees
                   the flipped one. Two cases read BACKING, flipped, even
                   without that: the kernel marks a page cached only when
                   a write covers it whole (a file below 4 KiB), and a
                   name made by link is a new inode to the kernel, as
                   libfuse 2 keeps one node per path.
--fail GLOB:OP:ERRNO
                   the operation OP on a matching path fails with ERRNO (a
                   name, "EIO"). OP is a FUSE operation: getattr, open,
                   create, read, write, flush, fsync, release, chmod,
                   chown, utimens, truncate, rename, link, unlink, mkdir,
                   readdir, statfs, ... The kernel sends fchmod, fchown,
                   futimens and ftruncate as chmod, chown, utimens and
                   truncate, and those names are accepted for them. For
                   rename the path is the old name, for link and symlink
                   the new one.
--short-read GLOB:BYTES
                   reads of a matching file end at offset BYTES, while its
                   size still says more (a file cut short under its entry).
--hold GLOB:BYTES:SECONDS
                   the first read of a matching file that goes past
                   offset BYTES waits SECONDS before it is answered, and
                   the whole file system with it; as it starts waiting,
                   the file MOUNT.held is made. A test so catches a copy
                   midway, to kill this process (a driver that ended) or
                   unmount it lazily (a card pulled) meanwhile.

--write-rate BYTES  writes are answered at BYTES per second at most, over
                   all files: a drive slower than the disk below it, as
                   a USB drive is (the kernel's page cache does not hide
                   it, as FUSE passes each write on as it is made). A
                   drive idle for a while takes no more than 50 ms of
                   writes at once.

A file unlinked while open is renamed to .fuse_hidden* by libfuse until
it is closed, and its counters are found under that name.

The file system type that statfs reports is always "fuse": FUSE cannot
pose as vfat or exfat, so a test of behaviour that hangs on the type
needs a real drive of that type (drives.sh).
"""
import argparse
import errno
import fnmatch
import json
import os
import sys
import time

import fusepy

# Names that arrive as one FUSE operation.
OPERATION_ALIASES = {"fchmod": "chmod", "fchown": "chown", "futimens": "utimens",
                     "ftruncate": "truncate", "fstat": "getattr"}
UTIME_NOW = (1 << 30) - 1
UTIME_OMIT = (1 << 30) - 2
COUNTERS = ("bytes_read", "bytes_written", "opens", "flushes", "fsyncs")


def glob_rule(text, fields):
    """GLOB:... split from the right, as a glob may hold ":"."""
    parts = text.rsplit(":", fields)
    if len(parts) != fields + 1 or not all(parts):
        raise argparse.ArgumentTypeError("%r is not GLOB:%s" % (
            text, ":".join(["VALUE"] * fields)))
    return parts


def fail_rule(text):
    pattern, operation, name = glob_rule(text, 2)
    code = getattr(errno, name, None)
    if not isinstance(code, int):
        raise argparse.ArgumentTypeError("unknown errno %r" % name)
    return pattern, OPERATION_ALIASES.get(operation, operation), code


def short_read_rule(text):
    pattern, length = glob_rule(text, 1)
    return pattern, int(length)


def hold_rule(text):
    pattern, offset, seconds = glob_rule(text, 2)
    return pattern, int(offset), float(seconds)


def matches(pattern, path):
    return fnmatch.fnmatchcase(path, pattern)


class FaultFs(fusepy.Operations):
    """Each operation on path P acts on BACKING + P. Paths arrive decoded
    as latin-1, which maps every byte to one character, so names that are
    not UTF-8 pass through unchanged."""

    use_ns = True

    def __init__(self, options):
        self.backing = os.fsencode(os.path.abspath(options.backing))
        self.options = options
        self.counts = {}
        self.flipped = set()  # (st_dev, st_ino) of the backing files
        self.held = set()  # paths whose read waited
        self.writable_at = 0.0  # when the next write may start (--write-rate)

    def real(self, path):
        return self.backing + path.encode("latin-1")

    @staticmethod
    def shown(path):
        """A path as the user wrote it: UTF-8, other bytes escaped."""
        return os.fsdecode(path.encode("latin-1"))

    def __call__(self, operation, path, *args):
        if path is not None:
            shown = self.shown(path)
            for pattern, failing, code in self.options.fail:
                if failing == operation and matches(pattern, shown):
                    raise fusepy.FuseOSError(code)
        return getattr(self, operation)(path, *args)

    # Counters.
    def count(self, path, name, amount=1):
        table = self.counts.setdefault(self.shown(path), dict.fromkeys(COUNTERS, 0))
        table[name] += amount

    def write_counts(self):
        if not self.options.count:
            return
        temporary = self.options.count + ".tmp"
        with open(temporary, "w", encoding="utf-8") as stream:
            json.dump(self.counts, stream, indent=1, sort_keys=True)
        os.replace(temporary, self.options.count)

    # Files.
    def getattr(self, path, fh=None):
        st = os.fstat(fh) if fh is not None else os.lstat(self.real(path))
        attributes = {key: getattr(st, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks", "st_rdev")}
        attributes.update(st_atime=st.st_atime_ns, st_mtime=st.st_mtime_ns,
                          st_ctime=st.st_ctime_ns)
        return attributes

    def open(self, path, flags):
        self.count(path, "opens")
        # O_DIRECT is the kernel's matter above this file system; on the
        # backing file it would ask for aligned buffers that Python's
        # reads do not have.
        return os.open(self.real(path), flags & ~os.O_DIRECT)

    def create(self, path, mode, fi=None):
        self.count(path, "opens")
        return os.open(self.real(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        shown = self.shown(path)
        for pattern, end in self.options.short_read:
            if matches(pattern, shown):
                size = max(0, min(size, end - offset))
        for pattern, at, seconds in self.options.hold:
            if matches(pattern, shown) and offset + size > at and shown not in self.held:
                self.held.add(shown)
                open(self.options.mount + ".held", "w").close()
                time.sleep(seconds)
        data = os.pread(fh, size, offset)
        self.count(path, "bytes_read", len(data))
        return data

    # Bit flips.
    def flips(self, path):
        return any(matches(pattern, self.shown(path)) for pattern in self.options.flip_bit)

    def write(self, path, data, offset, fh):
        if offset == 0 and data and self.flips(path):
            st = os.fstat(fh)
            self.flipped.add((st.st_dev, st.st_ino))
            data = bytes([data[0] ^ 1]) + data[1:]
        self.pace(len(data))
        written = os.pwrite(fh, data, offset)
        self.count(path, "bytes_written", written)
        return written

    def pace(self, size):
        rate = self.options.write_rate
        if not rate:
            return
        now = time.monotonic()
        self.writable_at = max(self.writable_at, now - 0.05) + size / rate
        if self.writable_at > now:
            time.sleep(self.writable_at - now)

    def flush(self, path, fh):
        self.count(path, "flushes")
        self.write_counts()

    def fsync(self, path, datasync, fh):
        self.count(path, "fsyncs")
        if datasync:
            os.fdatasync(fh)
        else:
            os.fsync(fh)
        self.write_counts()

    def release(self, path, fh):
        os.close(fh)
        self.write_counts()

    def truncate(self, path, length, fh=None):
        os.truncate(fh if fh is not None else self.real(path), length)

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self.real(path), uid, gid, follow_symlinks=False)

    def utimens(self, path, times=None):
        real = self.real(path)
        if times is None:
            os.utime(real, follow_symlinks=False)
            return
        st = os.lstat(real)
        now = time.time_ns()

        def resolved(value, current):
            return {UTIME_NOW: now, UTIME_OMIT: current}.get(value, value)

        os.utime(real, ns=(resolved(times[0], st.st_atime_ns), resolved(times[1], st.st_mtime_ns)),
                 follow_symlinks=False)

    def access(self, path, amode):
        if not os.access(self.real(path), amode):
            raise fusepy.FuseOSError(errno.EACCES)

    # Names.
    def readdir(self, path, fh):
        return [".", ".."] + [name.decode("latin-1") for name in os.listdir(self.real(path))]

    def readlink(self, path):
        return os.readlink(self.real(path)).decode("latin-1")

    def mknod(self, path, mode, dev):
        os.mknod(self.real(path), mode, dev)

    def mkdir(self, path, mode):
        os.mkdir(self.real(path), mode)

    def rmdir(self, path):
        os.rmdir(self.real(path))

    def unlink(self, path):
        os.unlink(self.real(path))

    def symlink(self, target, source):
        os.symlink(source.encode("latin-1"), self.real(target))

    def flip_named(self, path):
        """Flips the first byte of a file that took a matching name, once."""
        real = self.real(path)
        st = os.lstat(real)
        key = (st.st_dev, st.st_ino)
        if not self.flips(path) or key in self.flipped or st.st_size == 0:
            return
        self.flipped.add(key)
        fd = os.open(real, os.O_RDWR)
        try:
            os.pwrite(fd, bytes([os.pread(fd, 1, 0)[0] ^ 1]), 0)
        finally:
            os.close(fd)
        os.utime(real, ns=(st.st_atime_ns, st.st_mtime_ns))

    def link(self, target, source):
        os.link(self.real(source), self.real(target))
        self.flip_named(target)

    def rename(self, old, new):
        os.rename(self.real(old), self.real(new))
        self.flip_named(new)
        moved = self.counts.pop(self.shown(old), None)
        if moved is not None:
            self.counts[self.shown(new)] = moved

    def statfs(self, path):
        st = os.statvfs(self.real(path))
        return {key: getattr(st, key) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files",
            "f_flag", "f_frsize", "f_namemax")}

    def destroy(self, path):
        self.write_counts()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("backing")
    parser.add_argument("mount")
    parser.add_argument("--count", metavar="FILE.json")
    parser.add_argument("--flip-bit", metavar="GLOB", action="append", default=[])
    parser.add_argument("--fail", metavar="GLOB:OP:ERRNO", type=fail_rule, action="append",
                        default=[])
    parser.add_argument("--short-read", metavar="GLOB:BYTES", type=short_read_rule,
                        action="append", default=[])
    parser.add_argument("--hold", metavar="GLOB:BYTES:SECONDS", type=hold_rule, action="append",
                        default=[])
    parser.add_argument("--write-rate", metavar="BYTES", type=int, default=0)
    options = parser.parse_args()
    options.mount = os.path.abspath(options.mount)
    if options.count:
        options.count = os.path.abspath(options.count)
    # One thread: the counters need no lock, and a test's few files need
    # no parallel requests.
    fusepy.FUSE(FaultFs(options), options.mount, foreground=True, nothreads=True,
                encoding="latin-1", kernel_cache=True, allow_other=True,
                fsname="fault_fs", subtype="fault_fs")


if __name__ == "__main__":
    sys.exit(main())
