#!/usr/bin/env python3
"""Runs the driver image under U-Boot's UEFI implementation in QEMU.

Each scenario builds a fresh disk (U-Boot keeps non-volatile variables in a
file on the EFI system partition), boots U-Boot, stores a Setup variable with
the physical-presence option set, starts the driver, reads the variables the
firmware then holds, installs an NVMe pass-thru protocol instance with a small
test application, and reads them again. With the lock-recorder test driver
loaded first, the variable-lock path is checked too.

Every wait is bounded and QEMU is always killed by its own PID, so a hang fails
the test within seconds.
"""

import argparse
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import time

SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
REQUEST_GUID = "a8a2093b-fefa-43c1-8e62-ce526847265e"
RECORDER_GUID = "3b5a1c2e-77d4-4e21-9a61-520c3e19b847"
SETUP_SIZE = 3382
OPTION_OFFSET = 1738
PROMPT = "=> "
STEP_SECONDS = 20


class Failure(Exception):
    pass


def setup_bytes():
    """A Setup record whose every byte is recognisable, option byte set."""
    data = bytearray((index * 7 + 3) & 0xFF for index in range(SETUP_SIZE))
    data[OPTION_OFFSET] = 1
    return bytes(data)


def make_disk(path, files):
    """A 32 MiB raw disk: an MBR with one EFI system partition at 1 MiB."""
    size = 32 * 1024 * 1024
    sectors = size // 512
    with open(path, "wb") as disk:
        disk.truncate(size)
        mbr = bytearray(512)
        mbr[0x1BE:0x1CE] = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", 0xEF, b"\xfe\xff\xff", 2048,
                                       sectors - 2048)
        mbr[510:512] = b"\x55\xaa"
        disk.write(mbr)
    subprocess.run(["mkfs.vfat", "--offset", "2048", path], check=True, capture_output=True)
    for name, source in files.items():
        subprocess.run(["mcopy", "-i", path + "@@1M", source, "::/" + name], check=True, capture_output=True)


class Console:
    """QEMU with U-Boot on its serial line."""

    def __init__(self, firmware, disk, log_path):
        self.log = open(log_path, "wb")
        self.buffer = b""
        self.process = subprocess.Popen(
            ["qemu-system-x86_64", "-nodefaults", "-machine", "pc", "-accel", "tcg", "-m", "256",
             "-bios", firmware, "-display", "none", "-serial", "stdio", "-monitor", "none", "-no-reboot",
             "-drive", "if=virtio,format=raw,file=" + disk],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def close(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGKILL)
        self.process.wait(timeout=10)
        self.log.close()

    def expect(self, text, seconds=STEP_SECONDS):
        """Reads until text appears; returns everything before it."""
        deadline = time.monotonic() + seconds
        wanted = text.encode()
        while wanted not in self.buffer:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Failure("no %r from the firmware within %d s; last output: %r"
                              % (text, seconds, self.buffer[-400:].decode(errors="replace")))
            ready, _, _ = select.select([self.process.stdout], [], [], remaining)
            if not ready:
                continue
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise Failure("QEMU exited (status %s) while waiting for %r; last output: %r"
                              % (self.process.poll(), text, self.buffer[-400:].decode(errors="replace")))
            self.log.write(chunk)
            self.buffer += chunk
        index = self.buffer.index(wanted)
        before = self.buffer[:index].decode(errors="replace")
        self.buffer = self.buffer[index + len(wanted):]
        return before

    def run(self, command, seconds=STEP_SECONDS):
        """Runs one U-Boot command and returns its output."""
        self.process.stdin.write(command.encode() + b"\n")
        self.process.stdin.flush()
        output = self.expect(PROMPT, seconds)
        return output.split("\n", 1)[1] if "\n" in output else ""

    def start_image(self, name):
        self.run("load virtio 0:1 ${loadaddr} %s" % name)
        output = self.run("bootefi ${loadaddr}")
        if "Application failed" in output:
            raise Failure("starting %s failed:\n%s" % (name, output))
        return output

    def variable(self, guid, name):
        """(attributes text, data bytes) of a variable, or None when absent."""
        output = self.run("printenv -e -guid %s %s" % (guid, name))
        header = re.search(r"^\s*([A-Z|]+), DataSize = 0x([0-9a-f]+)", output, re.M)
        if not header:
            return None
        data = bytearray()
        for line in output.splitlines():
            dump = re.match(r"^\s*[0-9a-f]{8}: ((?:[0-9a-f]{2} ?)+)", line)
            if dump:
                data += bytes.fromhex(dump.group(1))
        size = int(header.group(2), 16)
        if len(data) != size:
            raise Failure("%s: DataSize 0x%x but %d bytes dumped" % (name, size, len(data)))
        return header.group(1), bytes(data)


def check(condition, message):
    if not condition:
        raise Failure(message)


def expect_variable(console, guid, name, attributes, data):
    found = console.variable(guid, name)
    check(found is not None, "%s does not exist" % name)
    check(found[0] == attributes, "%s has attributes %s, expected %s" % (name, found[0], attributes))
    if found[1] != data:
        if len(found[1]) != len(data):
            raise Failure("%s holds %d bytes, expected %d" % (name, len(found[1]), len(data)))
        offset = next(index for index in range(len(data)) if found[1][index] != data[index])
        raise Failure("%s differs at byte %d: %02x, expected %02x" % (name, offset, found[1][offset], data[offset]))


def run_scenario(arguments, name, with_lock_driver):
    work = os.path.join(arguments.work, name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    setup_path = os.path.join(work, "setup.bin")
    setup = setup_bytes()
    with open(setup_path, "wb") as file:
        file.write(setup)
    disk = os.path.join(work, "disk.img")
    make_disk(disk, {"setup.bin": setup_path, "NvmePresenceDxe.efi": arguments.image,
                     "InstallNvme.efi": arguments.app, "LockRecorder.efi": arguments.lock_driver})

    console = Console(arguments.firmware, disk, os.path.join(work, "console.log"))
    try:
        console.expect("Hit any key to stop autoboot")
        console.process.stdin.write(b"\n")
        console.process.stdin.flush()
        console.expect(PROMPT)
        console.run("virtio scan")
        console.run("load virtio 0:1 ${kernel_addr_r} setup.bin")
        console.run("setenv -e -nv -bs -rt -guid %s -i ${kernel_addr_r}:${filesize} Setup" % SETUP_GUID)
        expect_variable(console, SETUP_GUID, "Setup", "NV|BS|RT", setup)
        if with_lock_driver:
            console.start_image("LockRecorder.efi")

        console.start_image("NvmePresenceDxe.efi")
        cleared = bytearray(setup)
        cleared[OPTION_OFFSET] = 0
        expect_variable(console, SETUP_GUID, "Setup", "NV|BS|RT", bytes(cleared))
        expect_variable(console, REQUEST_GUID, "QEBTCGPPIVAR", "NV|BS|RT", b"\x61\x00\x00\x00" + bytes(20))
        expect_variable(console, SETUP_GUID, "TcgNvmeVar", "NV|BS", b"\x00")
        check(console.variable(RECORDER_GUID, "RecordedLockCount") is None, "a lock was requested at load")

        console.start_image("InstallNvme.efi")
        expect_variable(console, SETUP_GUID, "TcgNvmeVar", "NV|BS", b"\x01")
        if with_lock_driver:
            expect_variable(console, RECORDER_GUID, "RecordedLockCount", "BS|RT", b"\x01")
            name_bytes = "TcgNvmeVar\0".encode("utf-16-le")
            guid_bytes = bytes.fromhex("43d687eca4ebb54ba1e53f3e36b20da9")
            expect_variable(console, RECORDER_GUID, "RecordedLock", "BS|RT", guid_bytes + name_bytes)

        # A second controller: the notification ran once and was closed.
        console.start_image("InstallNvme.efi")
        if with_lock_driver:
            expect_variable(console, RECORDER_GUID, "RecordedLockCount", "BS|RT", b"\x01")
        console.process.stdin.write(b"reset\n")
        console.process.stdin.flush()
        console.process.wait(timeout=STEP_SECONDS)
    finally:
        console.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--image", required=True)
    parser.add_argument("--app", required=True)
    parser.add_argument("--lock-driver", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--firmware", default="/usr/lib/u-boot/qemu-x86_64/u-boot.rom")
    arguments = parser.parse_args()

    for tool in ("qemu-system-x86_64", "mkfs.vfat", "mcopy"):
        if shutil.which(tool) is None and not os.path.exists("/usr/sbin/" + tool):
            print("FAIL: %s is not installed (scripts/install-deps installs it)" % tool)
            return 1
    if not os.path.exists(arguments.firmware):
        print("FAIL: no U-Boot firmware at %s (scripts/install-deps installs it)" % arguments.firmware)
        return 1
    os.environ["PATH"] += os.pathsep + "/usr/sbin:/sbin"

    failed = 0
    for name, with_lock_driver in (("no-lock-protocol", False), ("lock-recorder", True)):
        started = time.monotonic()
        try:
            run_scenario(arguments, name, with_lock_driver)
            print("ok   %s (%.1f s)" % (name, time.monotonic() - started))
        except (Failure, subprocess.SubprocessError, OSError) as error:
            failed += 1
            print("FAIL %s: %s\n     console log: %s" % (name, error, os.path.join(arguments.work, name, "console.log")))
    print("%d passed, %d failed" % (2 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
