#!/usr/bin/env python3
"""The benchmarks' varied set: realistic device paths from a fixed seed.

Each path is written twice, one a line and in the same order: as the text
that DevicePathToText gives for it with AllowShortcuts (PATHS.txt) and as
its bytes in upper-case hexadecimal (PATHS.hex). About 55 % are disk boot
entries (PCI bridges, SATA, NVMe, USB and SCSI disks, GPT and MBR
partitions, CD-ROM images, file paths), 20 % network boot paths (MAC,
IPv4, IPv6, Uri), 15 % consoles (Serial, Uart, terminal vendor nodes) and
10 % other kinds (display adapters, USB mass storage, vendor hardware,
firmware volumes, keyboards). Addresses, GUIDs, LBAs, MACs, IPs, baud
rates and file names are drawn at random, so no two runs of a benchmark
see the same few paths in the same order, and the same seed always gives
the same files.

    bench/make-paths.py [--count N] [--seed S] OUTPUT_STEM
    bench/make-paths.py --large BYTES [--seed S] OUTPUT_STEM
        one path of about BYTES bytes made of the varied set's nodes

Standard library only.
"""

import argparse
import random
import struct
import sys


def node(kind, subtype, body=b""):
    return struct.pack("<BBH", kind, subtype, 4 + len(body)) + body


END = node(0x7F, 0xFF)


def guid_bytes(rng):
    return bytes(rng.getrandbits(8) for _ in range(16))


def guid_text(raw):
    d1, d2, d3 = struct.unpack_from("<IHH", raw)
    tail = raw[8:]
    return f"{d1:08X}-{d2:04X}-{d3:04X}-{tail[0]:02X}{tail[1]:02X}-" + "".join(f"{b:02X}" for b in tail[2:])


def eisa(product):
    # "PNP" compressed into the low 16 bits, the product number above.
    return 0x41D0 | product << 16


# --- hardware and ACPI --------------------------------------------------

def acpi(hid, uid):
    return node(2, 1, struct.pack("<II", hid, uid))


def pci_root(rng):
    uid = 0 if rng.random() < 0.85 else rng.randrange(1, 8)
    return acpi(eisa(0x0A03), uid), f"PciRoot(0x{uid:X})"


def pci(device, function):
    return node(1, 1, struct.pack("<BB", function, device)), f"Pci(0x{device:X},0x{function:X})"


def random_pci(rng):
    return pci(rng.randrange(32), rng.randrange(8))


def bridges(rng):
    """PciRoot, a root port, and sometimes a device behind a bridge."""
    parts = [pci_root(rng), random_pci(rng)]
    for _ in range(rng.choice((0, 1, 1, 2))):
        parts.append(pci(rng.randrange(32) if rng.random() < 0.3 else 0, 0))
    return parts


# --- storage -------------------------------------------------------------

def sata(rng):
    port = rng.randrange(8)
    multiplier = 0xFFFF if rng.random() < 0.9 else rng.randrange(15)
    lun = 0
    return node(3, 18, struct.pack("<HHH", port, multiplier, lun)), f"Sata(0x{port:X},0x{multiplier:X},0x{lun:X})"


def nvme(rng):
    namespace = 1 if rng.random() < 0.8 else rng.randrange(1, 16)
    eui = bytes(rng.getrandbits(8) for _ in range(8))
    # Stored little-endian, shown most significant byte first.
    text = "-".join(f"{b:02X}" for b in reversed(eui))
    return node(3, 23, struct.pack("<I", namespace) + eui), f"NVMe(0x{namespace:X},{text})"


def usb(rng):
    port, interface = rng.randrange(1, 16), 0
    return node(3, 5, struct.pack("<BB", port, interface)), f"USB(0x{port:X},0x{interface:X})"


def scsi(rng):
    pun, lun = rng.randrange(16), rng.randrange(8)
    return node(3, 2, struct.pack("<HH", pun, lun)), f"Scsi(0x{pun:X},0x{lun:X})"


def hard_drive(rng):
    number = rng.randrange(1, 9)
    start = rng.choice((0x800, 0x800, 0x1000, 0x100800)) + rng.randrange(0, 1 << 30) // 2048 * 2048
    size = rng.randrange(0x8000, 1 << 34)
    if rng.random() < 0.8:
        signature = guid_bytes(rng)
        body = struct.pack("<IQQ", number, start, size) + signature + bytes((2, 2))
        text = f"HD({number},GPT,{guid_text(signature)},0x{start:X},0x{size:X})"
    else:
        mbr = rng.getrandbits(32)
        body = struct.pack("<IQQI", number, start, size, mbr) + bytes(12) + bytes((1, 1))
        text = f"HD({number},MBR,0x{mbr:08X},0x{start:X},0x{size:X})"
    return node(4, 1, body), text


def cdrom(rng):
    entry, start, size = rng.randrange(2), rng.randrange(1 << 20), rng.randrange(1, 1 << 16)
    return node(4, 2, struct.pack("<IQQ", entry, start, size)), f"CDROM(0x{entry:X},0x{start:X},0x{size:X})"


LOADERS = ("BOOTX64.EFI", "shimx64.efi", "grubx64.efi", "mmx64.efi", "bootmgfw.efi", "systemd-bootx64.efi",
           "fwupdx64.efi", "HashTool.efi", "BOOTAA64.EFI", "vmlinuz.efi")
DISTRIBUTIONS = ("BOOT", "Boot", "debian", "ubuntu", "fedora", "Microsoft\\Boot", "opensuse", "arch", "centos",
                 "systemd", "Linux", "refind", "tools")


def file_name(rng):
    if rng.random() < 0.7:
        return f"\\EFI\\{rng.choice(DISTRIBUTIONS)}\\{rng.choice(LOADERS)}"
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"
    parts = ["".join(rng.choice(letters) for _ in range(rng.randrange(3, 13))) for _ in range(rng.randrange(1, 5))]
    return "\\" + "\\".join(parts) + rng.choice((".efi", ".EFI", ".img", ".cfg"))


def file_path(name):
    return node(4, 4, (name + "\0").encode("utf-16-le")), name


def disk(rng):
    parts = bridges(rng)
    kind = rng.random()
    if kind < 0.35:
        parts.append(sata(rng))
    elif kind < 0.70:
        parts.append(nvme(rng))
    elif kind < 0.88:
        for _ in range(rng.choice((1, 1, 2))):
            parts.append(usb(rng))
    else:
        parts.append(scsi(rng))
    if rng.random() < 0.06:
        parts.append(cdrom(rng))
    else:
        parts.append(hard_drive(rng))
    if rng.random() < 0.9:
        parts.append(file_path(file_name(rng)))
    return parts


# --- network -------------------------------------------------------------

def mac(rng):
    address = bytes(rng.getrandbits(8) for _ in range(6))
    return (node(3, 11, address + bytes(26) + b"\x01"), "MAC(" + "".join(f"{b:02X}" for b in address) + ",0x1)")


def ipv4_address(rng, private=True):
    if private:
        first = rng.choice((10, 172, 192))
        second = {10: rng.randrange(256), 172: rng.randrange(16, 32), 192: 168}[first]
        return bytes((first, second, rng.randrange(256), rng.randrange(1, 255)))
    return bytes(rng.getrandbits(8) for _ in range(4))


def ipv4_text(address):
    return ".".join(str(b) for b in address)


def ipv4(rng):
    if rng.random() < 0.4:  # DHCP: every address zero
        local = remote = gateway = mask = bytes(4)
        protocol, static = 0, 0
    else:
        local, remote = ipv4_address(rng), ipv4_address(rng)
        gateway = local[:3] + b"\x01"
        mask = rng.choice((bytes((255, 255, 255, 0)), bytes((255, 255, 0, 0)), bytes((255, 0, 0, 0))))
        protocol, static = rng.choice((6, 17)), 1
    body = local + remote + struct.pack("<HHHB", 0, 0, protocol, static) + gateway + mask
    protocol_text = {0: "0x0", 6: "TCP", 17: "UDP"}[protocol]
    text = (f"IPv4({ipv4_text(remote)},{protocol_text},{'Static' if static else 'DHCP'},{ipv4_text(local)},"
            f"{ipv4_text(gateway)},{ipv4_text(mask)})")
    return node(3, 12, body), text


def ipv6_text(address):
    return ":".join(f"{address[i]:02X}{address[i + 1]:02X}" for i in range(0, 16, 2))


def ipv6(rng):
    if rng.random() < 0.4:
        local = remote = gateway = bytes(16)
        protocol, origin, prefix = 0, 0, 0x40
    else:
        local = b"\xfe\x80" + bytes(6) + bytes(rng.getrandbits(8) for _ in range(8))
        remote = b"\x20\x01\x0d\xb8" + bytes(rng.getrandbits(8) for _ in range(12))
        gateway = b"\xfe\x80" + bytes(13) + b"\x01"
        protocol, origin, prefix = rng.choice((6, 17)), rng.randrange(3), rng.choice((48, 56, 64))
    body = local + remote + struct.pack("<HHHBB", 0, 0, protocol, origin, prefix) + gateway
    protocol_text = {0: "0x0", 6: "TCP", 17: "UDP"}[protocol]
    origin_text = ("Static", "StatelessAutoConfigure", "StatefulAutoConfigure")[origin]
    text = (f"IPv6({ipv6_text(remote)},{protocol_text},{origin_text},{ipv6_text(local)},0x{prefix:X},"
            f"{ipv6_text(gateway)})")
    return node(3, 13, body), text


def uri(rng):
    host = rng.choice((ipv4_text(ipv4_address(rng)), "boot.example.com", "pxe.lab.example.net", "[2001:db8::10]"))
    path = rng.choice(("/boot/bootx64.efi", "/images/x64/bootx64.efi", "/ipxe.efi", "/netboot/grubnetx64.efi",
                       f"/hosts/{rng.getrandbits(24):06x}/shim.efi"))
    text = f"{rng.choice(('http', 'http', 'https'))}://{host}{path}"
    return node(3, 24, text.encode("ascii")), f"Uri({text})"


def network(rng):
    parts = bridges(rng) + [mac(rng)]
    parts.append(ipv4(rng) if rng.random() < 0.6 else ipv6(rng))
    if rng.random() < 0.4:
        parts.append(uri(rng))
    return parts


# --- consoles ------------------------------------------------------------

TERMINALS = (
    (bytes.fromhex("5347C1E0BEF9D2119A0C0090273FC14D"), "VenPcAnsi()"),
    (bytes.fromhex("6560A6DF19B4D3119A2D0090273FC14D"), "VenVt100()"),
    (bytes.fromhex("0BC7AE7BE057764C8E872F9E28088343"), "VenVt100Plus()"),
    (bytes.fromhex("D6A015ADEC8BCF4AA073D01DE77E2D88"), "VenUtf8()"),
)


def uart(rng):
    baud = rng.choice((9600, 19200, 38400, 57600, 115200, 115200, 115200, 230400, 460800, 921600, 1500000))
    data_bits = rng.choice((8, 8, 8, 7))
    parity = rng.choice((1, 1, 1, 2, 3))
    stop = rng.choice((1, 1, 1, 2, 3))
    body = struct.pack("<IQBBB", 0, baud, data_bits, parity, stop)
    text = f"Uart({baud},{data_bits},{'DNEOMS'[parity]},{('D', '1', '1.5', '2')[stop]})"
    return node(3, 14, body), text


def console(rng):
    parts = [pci_root(rng), pci(0x1F, 0) if rng.random() < 0.7 else random_pci(rng)]
    port = rng.randrange(4)
    parts.append((acpi(eisa(0x0501), port), f"Serial(0x{port:X})"))
    parts.append(uart(rng))
    raw, text = rng.choice(TERMINALS)
    parts.append((node(3, 10, raw), text))
    return parts


# --- other kinds ---------------------------------------------------------

def other(rng):
    kind = rng.random()
    if kind < 0.3:  # a display output
        address = rng.choice((0x80010100, 0x80010300, 0x80000100, 0x80010200)) + rng.randrange(4)
        return [pci_root(rng), random_pci(rng), (node(2, 3, struct.pack("<I", address)), f"AcpiAdr(0x{address:X})")]
    if kind < 0.55:  # a USB stick by class
        vendor, product = rng.getrandbits(16), rng.getrandbits(16)
        subclass, protocol = rng.choice((6, 6, 5, 2)), rng.choice((0x50, 0x50, 0x62))
        body = struct.pack("<HHBBB", vendor, product, 8, subclass, protocol)
        return [pci_root(rng), random_pci(rng), usb(rng),
                (node(3, 15, body), f"UsbMassStorage(0x{vendor:X},0x{product:X},0x{subclass:X},0x{protocol:X})")]
    if kind < 0.75:  # a vendor-defined device, with or without data
        raw = guid_bytes(rng)
        data = bytes(rng.getrandbits(8) for _ in range(rng.choice((0, 0, 4, 8, 16))))
        text = f"VenHw({guid_text(raw)}" + ("," + data.hex().upper() if data else "") + ")"
        return [(node(1, 4, raw + data), text)]
    if kind < 0.9:  # a firmware volume file
        volume, name = guid_bytes(rng), guid_bytes(rng)
        return [(node(4, 7, volume), f"Fv({guid_text(volume)})"), (node(4, 6, name), f"FvFile({guid_text(name)})")]
    uid = rng.randrange(2)
    return [pci_root(rng), pci(0x1F, 0), (acpi(eisa(0x0301), uid), f"Keyboard(0x{uid:X})")]


def path(rng):
    kind = rng.random()
    if kind < 0.55:
        return disk(rng)
    if kind < 0.75:
        return network(rng)
    if kind < 0.90:
        return console(rng)
    return other(rng)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=200000)
    parser.add_argument("--seed", type=int, default=18)
    parser.add_argument("--large", type=int, default=0, help="one path of about this many bytes instead")
    parser.add_argument("stem")
    arguments = parser.parse_args()
    rng = random.Random(arguments.seed)
    if arguments.large:
        # Whole paths of the varied set joined as one: their nodes without
        # the end nodes, then one end node.
        chunks, texts, size = [], [], 0
        while size < arguments.large:
            for raw, text in path(rng):
                chunks.append(raw.hex().upper())
                texts.append(text)
                size += len(raw)
        with open(arguments.stem + ".hex", "w") as out:
            out.write("".join(chunks) + END.hex().upper() + "\n")
        with open(arguments.stem + ".txt", "w") as out:
            out.write("/".join(texts) + "\n")
        return 0
    with open(arguments.stem + ".txt", "w") as texts, open(arguments.stem + ".hex", "w") as hexes:
        for _ in range(arguments.count):
            parts = path(rng)
            texts.write("/".join(text for _, text in parts) + "\n")
            hexes.write("".join(raw.hex().upper() for raw, _ in parts) + END.hex().upper() + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
