#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora and dictionaries.

The round-trip texts of tests/data/canonical_texts.txt, converted with
build/bin/devpath, seed the conversions, the printers and the parsers; a few
number, GUID and address texts and the printers' format strings seed the rest.
The dictionaries (fuzz/dict/<target>.dict, read by scripts/fuzz) hold the
pieces each target's input is made of, in the encoding the target reads: the
keywords and words of the device-path sources, the GUIDs and node headers of
the canonical paths, the end nodes, load-option and store-name pieces, the
format directives, the PE header magics.
Usage: fuzz/make_seeds.py [BUILD_DIR]   (writes fuzz/corpus/<target>/ and fuzz/dict/)
"""
import glob
import hashlib
import os
import re
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
DEVPATH = os.path.join(BUILD, "bin", "devpath")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
DICT = os.path.join(ROOT, "fuzz", "dict")


V6 = "FE80:0000:0000:0000:0000:0000:0000:0001"
V6B = "0000:0000:0000:0000:0000:0000:0000:0002"


def canonical_texts():
    """The (keyword, text) pairs of the data file's round-trip lines, in file order."""
    texts = []
    with open(os.path.join(ROOT, "tests", "data", "canonical_texts.txt"), encoding="utf-8") as file:
        for line in file:
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            keyword, uses, text = line.split(None, 2)
            if "round-trip" in uses.split(","):
                texts.append((keyword, text))
    return texts


def write(target, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()[:16]), "wb") as file:
        file.write(data)


def nodes_of(path):
    offset = 0
    while offset + 4 <= len(path):
        length = path[offset + 2] | path[offset + 3] << 8
        if length < 4:
            return
        yield path[offset:offset + length]
        offset += length


def generic_text(node):
    """The node as Path(Type,SubType,Data): the round trip target mutates its raw bytes."""
    data = "," + node[4:].hex().upper() if len(node) > 4 else ""
    return "Path(%d,%d%s)" % (node[0], node[1], data)


# One seed per lossy form of fuzz/round_trip_fuzz.cpp: a canonical node with one
# byte set (or, at its length, one byte appended), so that the round trip
# target starts next to each rule.
LOSSY_EDITS = [
    ("Acpi(PNP0C0F,0x0)", 4, 0x12), ("AcpiEx(PNP0A03,PNP0A08,0x1,abc,de,f)", 5, 0xC1),
    ("AcpiExp(PNP0A03,0,7)", 8, 0x01), ("AcpiAdr(0x1,0x2,0x3)", 16, 0x01), ("VenPcAnsi()", 20, 0xAB),
    ("UartFlowCtrl(None)", 20, 0x03), ("UartFlowCtrl(None)", 24, 0x01), ("SAS(0x5000,0x0,0x0,NoTopology,0,0,0,0x0)", 40, 0x30),
    ("SAS(0x5000,0x1,0x2,SAS,Internal,Direct,0,0x0)", 41, 0x01), ("SAS(0x5000,0x0,0x0,NoTopology,0,0,0,0x0)", 44, 0x01),
    ("Ata(Secondary,Slave,0x2)", 4, 0x02), ("Fibre(0x1234,0x0)", 4, 0x01), ("I1394(0000000000001234)", 4, 0x01),
    ("SasEx(0x0000000000005000,0x0000000000000000,0x0,NoTopology,0,0,0)", 20, 0x30),
    ("UsbWwid(0x1,0x2,0x3,\"AB12\")", 18, 0x01), ("UsbWwid(0x1,0x2,0x3,\"AB12\")", 12, 0x00),
    ("MAC(001122334455,0x1)", 10, 0xAA), ("Uart(115200,8,N,1)", 4, 0x01), ("Uart(115200,8,N,1)", 17, 0x09),
    ("IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)", 12, 0x50),
    ("IPv4(192.168.0.2,TCP,Static,192.168.0.1,192.168.0.254,255.255.255.0)", 18, 0x02),
    ("IPv6(" + V6 + ",TCP,Static," + V6B + ",0x0,0000:0000:0000:0000:0000:0000:0000:0000)", 42, 0x05),
    ("iSCSI(t,0x0,0x0102030405060708,None,CRC32C,None,TCP)", 6, 0x01),
    ("iSCSI(t,0x0,0x0102030405060708,None,CRC32C,None,TCP)", 7, 0x18),
    ("iSCSI(t,0x0,0x0102030405060708,None,CRC32C,None,TCP)", 4, 0x02), ("Dns(192.168.0.1,10.0.0.1)", 9, 0x01),
    ("Dns(192.168.0.1,10.0.0.1)", 4, 0x02), ("Uri(http://boot.example/x.efi)", 8, 0x00),
    ("Wi-Fi(MyNetwork)", 30, 0x41), ("HD(1,MBR,0x12345678,0x800,0x100000)", 40, 0x02),
    ("HD(1,MBR,0x12345678,0x800,0x100000)", 30, 0xAA), ("HD(3,0,0,0x800,0x1000)", 40, 0x01),
    ("HD(3,0,0,0x800,0x1000)", 24, 0xAA), ("HD(3,0,0,0x800,0x1000)", 7, 0x80), ("Offset(0x0,0x1FF)", 4, 0x01),
    ("BBS(HD,Disk0,0x10)", 14, 0x41), ("\\EFI\\BOOT\\BOOTX64.EFI", 48, 0x41), ("Pci(0x1F,0x2)", 6, 0x00),
    ("NvdimmAcpiAdr(0x10203)", 8, 0x01), ("NVDIMM(01234567-89AB-CDEF-0123-456789ABCDEF)", 20, 0x01),
]
# Nodes next to the generic-form fallbacks of RestService and NVMEoF (no
# lossy form: each of these must come back): a standard form with a byte
# more, an NQN character with no text, an EUI-64 with a ninth byte.
FALLBACK_EDITS = [
    ("RestService(1,2)", 6, 0x00),
    ("NVMEoF(nqn.2014-08.org.nvmexpress:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6,eui.0011223344556677)", 24, 0x2C),
    ("NVMEoF(nqn.2014-08.org.nvmexpress:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6,eui.0011223344556677)", 13, 0x01),
]
# Forms that no single-byte edit reaches: a Dns node without a server, an empty
# file path, a file path that reads as a keyword.
LOSSY_TEXTS = ["Path(3,31,00)", "Path(4,4,0000)", "Path(4,4,500063006900280029000000)"]


def lossy_seeds(pairs):
    paths = dict(pairs)
    for text, offset, value in LOSSY_EDITS + FALLBACK_EDITS:
        node = bytearray(next(nodes_of(paths[text])))
        if offset == len(node):
            node.append(value)
            node[2:4] = len(node).to_bytes(2, "little")
        else:
            node[offset] = value
        yield generic_text(bytes(node))
    yield from LOSSY_TEXTS


def crafted_image():
    """The small boot-service driver of tests/pe_loader_test.cpp: two sections and one DIR64 fix-up."""
    image = bytearray(0x600)

    def put(offset, width, value):
        image[offset:offset + width] = value.to_bytes(width, "little")

    pe, optional = 0x40, 0x40 + 4 + 20
    image[0:2] = b"MZ"
    put(0x3C, 4, pe)
    image[pe:pe + 4] = b"PE\0\0"
    put(pe + 4, 2, 0x8664)
    put(pe + 6, 2, 2)
    put(pe + 20, 2, 112 + 16 * 8)
    put(pe + 22, 2, 0x0022)
    put(optional, 2, 0x20B)
    put(optional + 16, 4, 0x1000)
    put(optional + 24, 8, 0x140000000)
    put(optional + 32, 4, 0x1000)
    put(optional + 36, 4, 0x200)
    put(optional + 56, 4, 0x3000)
    put(optional + 60, 4, 0x200)
    put(optional + 68, 2, 11)
    put(optional + 108, 4, 16)
    put(optional + 112 + 8 * 5, 4, 0x2000)
    put(optional + 112 + 8 * 5 + 4, 4, 12)
    table = optional + 112 + 16 * 8
    for entry, name, virtual_size, rva, raw_size, raw, flags in (
            (table, b".text", 0x18, 0x1000, 0x200, 0x200, 0x60000020),
            (table + 40, b".reloc", 12, 0x2000, 0x200, 0x400, 0x42000040)):
        image[entry:entry + len(name)] = name
        put(entry + 8, 4, virtual_size)
        put(entry + 12, 4, rva)
        put(entry + 16, 4, raw_size)
        put(entry + 20, 4, raw)
        put(entry + 36, 4, flags)
    image[0x200:0x208] = bytes([0x48, 0x8B, 0x05, 0x09, 0x00, 0x00, 0x00, 0xC3])
    put(0x210, 8, 0x140000000 + 0x1000)
    put(0x400, 4, 0x1000)
    put(0x404, 4, 12)
    put(0x408, 2, 0xA010)
    return bytes(image)


def store_input(files):
    """The variable_store_fuzz input for a list of (file name, content)."""
    data = b""
    for name, content in files:
        data += bytes([len(name)]) + name + len(content).to_bytes(2, "little") + content
    return data


def ucs2(text):
    return text.encode("utf-16-le")


# Dictionaries.

END_NODES = [b"\x7f\xff\x04\x00", b"\x7f\x01\x04\x00"]
GUID_TEXT = re.compile(r"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")
WORD = re.compile(r"^[A-Za-z][A-Za-z0-9_?-]*$")
DIRECTIVE = re.compile(r"%[-+ ,0#]*[0-9*]*(?:\.[0-9*]+)?l?[a-zA-Z%]")


def source_literals():
    """The u"..." literals of the device-path library and the printer."""
    literals = set()
    for path in glob.glob(os.path.join(ROOT, "devpath", "**", "*.*"), recursive=True) + \
            glob.glob(os.path.join(ROOT, "print", "*.*")):
        with open(path, encoding="utf-8") as file:
            literals.update(re.findall(r'u"((?:[^"\\]|\\.)*)"', file.read()))
    return literals


def guid_bytes(text):
    """A GUID text in its binary layout: three little-endian fields, then 8 bytes."""
    parts = text.split("-")
    return (int(parts[0], 16).to_bytes(4, "little") + int(parts[1], 16).to_bytes(2, "little") +
            int(parts[2], 16).to_bytes(2, "little") + bytes.fromhex(parts[3] + parts[4]))


def dict_line(data):
    escaped = "".join(chr(b) if 0x20 <= b < 0x7f and chr(b) not in '"\\' else "\\x%02X" % b for b in data)
    return '"%s"' % escaped


def write_dict(target, entries, comment):
    os.makedirs(DICT, exist_ok=True)
    unique = sorted({entry for entry in entries if entry})
    assert all(len(entry) <= 64 for entry in unique), "libFuzzer drops dictionary entries over 64 bytes"
    with open(os.path.join(DICT, target + ".dict"), "w", encoding="ascii") as file:
        file.write("# %s\n# Written by fuzz/make_seeds.py; do not edit.\n" % comment)
        for entry in unique:
            file.write(dict_line(entry) + "\n")


def write_dictionaries(texts, converted):
    literals = source_literals()
    words = {text for text in literals if WORD.match(text)}
    words.update(keyword for keyword, _ in texts if keyword != "-")
    guids = set()
    for _, text in texts:
        guids.update(GUID_TEXT.findall(text))
    punctuation = ["(", ")", ",", "/", "\\", ".", ":", "::", "0x", "\"", "-"]
    # libFuzzer keeps entries of at most 64 bytes: a GUID text, 72 bytes in
    # UCS-2, goes in as its first three groups and its last two.
    guid_halves = [piece for guid in sorted(guids) for piece in (guid[:19], guid[19:])]
    text_pieces = sorted(words) + [word + "(" for word in words] + guid_halves + punctuation
    # Binary pieces: node headers (Type, SubType, Length) and GUIDs of the
    # canonical paths, the end nodes.
    headers, kinds = set(), set()
    for _, _, path in converted:
        for node in nodes_of(path):
            headers.add(node[:4])
            kinds.add(node[:2])
    binary_guids = {guid_bytes(guid) for guid in guids}
    path_pieces = sorted(headers) + sorted(binary_guids) + END_NODES

    for target in ("text_to_path_fuzz", "round_trip_fuzz", "node_parser_fuzz"):
        write_dict(target, [ucs2(piece) for piece in text_pieces],
                   "Keywords, words, GUID texts and separators of device-path texts, as UCS-2.")
    write_dict("path_to_text_fuzz", path_pieces, "Node headers, GUIDs and end nodes of binary device paths.")
    write_dict("node_printer_fuzz", sorted(kinds) + sorted(binary_guids) + END_NODES,
               "Node kinds (Type, SubType) and GUIDs of node bodies.")
    description = [ucs2(word) for word in ("Setup", "Linux", "quiet", "\0")]
    write_dict("load_option_fuzz", path_pieces + description +
               [struct.pack("<I", attributes) for attributes in (0, 1, 3, 8, 0x100, 0x109, 0x1F00)],
               "Attributes, UCS-2 descriptions, node headers, GUIDs and end nodes of load options.")
    write_dict("text_parsers_fuzz", [ucs2(piece) for piece in
                                     guid_halves + ["0x", "0X", "0x0", "FFFFFFFFFFFFFFFF", "18446744073709551615",
                                                      "255.255.255.255", "/", "/32", "/128", "::", ":", ".", ",",
                                                      "  ", "(", ")", "\t"]],
               "Number, GUID and address pieces, as UCS-2.")
    directives = set()
    for text in literals:
        directives.update(DIRECTIVE.findall(text))
    directives.update(["%%", "%*d", "%.*s", "%-5d", "%05x", "%,d", "%lx", "%ld", "%lu", "%a", "%s", "%S", "%g",
                       "%t", "%r", "%p", "%c", "%X"])
    write_dict("format_fuzz", [piece.encode() for piece in directives] + [ucs2(piece) for piece in directives],
               "Format directives, as ASCII and as UCS-2.")
    image = [b"MZ", b"PE\0\0", b"\x64\x86", b"\x0b\x02", b"\x0b\x01", b"\x0b\x00", b"\x0c\x00", b"\x0a\x00",
             b".text\0\0\0", b".data\0\0\0", b".rdata\0\0", b".reloc\0\0", b"\x20\x00\x00\x60",
             b"\x40\x00\x00\xc0", b"\x40\x00\x00\x42", b"\x40\x00\x00\x40", b"\x20\x00\x00\xe0",
             b"\x00\x10\x00\x00", b"\x00\x02\x00\x00", b"\x00\x00\x00\x40\x01\x00\x00\x00", b"\x00\xa0",
             b"\x10\xa0", b"\x00\x30", b"\xff\xff\xff\xff", b"\x00\x00\x00\x80"]
    write_dict("pe_loader_fuzz", image, "PE header magics, machine, subsystems, section names and flags, fix-ups.")
    write_dict("sandbox_image_fuzz", image + [b"\xc3", b"\xcc", b"\x0f\x0b", b"\xeb\xfe", b"\x0f\x05", b"\x90"],
               "PE header pieces, and instructions that return, trap, spin or call the kernel.")
    store = [b"-8be4df61-93ca-11d2-aa0d-00e098032b8c", b"-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9",
             b"Setup", b"TcgNvmeVar", b"QEBTCGPPIVAR", b"Boot0000", b"BootOrder", b"BootNext", b".", b".XXXXXX",
             b"\x07\x00\x00\x00", b"\x03\x00\x00\x00", b"\x06\x00\x00\x00", b"\x27\x00\x00\x00",
             b"\xed\xa0\x80", b"\xed\xbf\xbf", b"\xc0\x80", b"\xe0\x80\x80", b"\xf0\x90\x80\x80", b"\xf4\x90\x80\x80",
             b"\xc3\xa9", b"\xef\xbf\xbf"]
    write_dict("variable_store_fuzz", store + [guid.lower().encode() for guid in guids],
               "Store file names (NAME-GUID), attributes and UTF-8 edge forms.")


def main():
    texts = canonical_texts()
    result = subprocess.run([DEVPATH, "from-text"], input="\n".join(text for _, text in texts) + "\n",
                            capture_output=True, text=True)
    lines = result.stdout.splitlines()
    converted = [(keyword, text, bytes.fromhex(line)) for (keyword, text), line in zip(texts, lines)
                 if not line.startswith("error")]
    pairs = [(text, path) for _, text, path in converted]
    for keyword, text, path in converted:
        for flags in (0, 3):
            write("path_to_text_fuzz", bytes([flags]) + path)
        write("text_to_path_fuzz", ucs2(text))
        write("round_trip_fuzz", ucs2(text))
        for node in nodes_of(path):
            write("round_trip_fuzz", ucs2(generic_text(node)))
        # The first node by its Type and SubType, the flags AllowShortcuts, the body.
        node_length = path[2] | path[3] << 8
        write("node_printer_fuzz", bytes([path[0], path[1], 2]) + path[4:node_length])
        if keyword != "-":
            # Row (the text names it), repetition (once), KEYWORD(PARAMETERS).
            write("node_parser_fuzz", bytes([0, 0]) + ucs2(text))
    for text in lossy_seeds(pairs):
        write("round_trip_fuzz", ucs2(text))
    image = crafted_image()
    for seed in (image, image[:0x200], image[:0x400]):
        write("pe_loader_fuzz", seed)
    setup = b"Setup-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
    boot = b"Boot0000-8be4df61-93ca-11d2-aa0d-00e098032b8c"
    for files in ([(setup, b"\x07\0\0\0" + bytes(16))],
                  [(setup, b"\x07\0\0\0\x01"), (b"TcgNvmeVar-ec87d643-eba4-4bb5-a1e5-3f3e36b20da9", b"\x03\0\0\0\x01"),
                   (boot, b"\x07\0\0\0\x01\0\0\0\x04\0")],
                  [("Caf\u00e9-8be4df61-93ca-11d2-aa0d-00e098032b8c".encode(), b"\x06\0\0\0ab")],
                  [(b"Setup-EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", b"\x07\0\0\0\x01")],
                  [(setup, b"\x07\0\0")], [(setup, b"\x07\0\0\0")]):
        write("variable_store_fuzz", store_input(files))
    # Load options: one path, two paths with optional data, a hidden application, an empty list.
    def load_option(attributes, description, paths, data=b""):
        path_list = b"".join(paths)
        return struct.pack("<IH", attributes, len(path_list)) + ucs2(description + "\0") + path_list + data
    # The paths of Pci(0x1F,0x2) and PcCard(0x3), and the data file's last
    # round-trip text, a path of several nodes.
    by_text = dict(pairs)
    if "Pci(0x1F,0x2)" in by_text and "PcCard(0x3)" in by_text:
        first_two = [by_text["Pci(0x1F,0x2)"], by_text["PcCard(0x3)"]]
        for seed in (load_option(1, "ubuntu", first_two[:1]),
                     load_option(3, "Linux", first_two, ucs2("quiet\0")),
                     load_option(0x109, "Setup", [pairs[-1][1]]), load_option(0, "", [])):
            write("load_option_fuzz", seed)
    for selector, text in enumerate(["  0042z", "0x1F", "00X1F", "18446744073709551616", "0x10",
                                     "01234567-89ab-CDEF-0123-456789abcdef", "192.168.0.1/24",
                                     "fe80::1:2/64", "0aFf", "a,,b"]):
        write("text_parsers_fuzz", bytes([selector % 9]) + ucs2(text))
    formats = ["Pci(0x%x,0x%x)", "%-5d|%05d|%,d|%+u|%lx|%p|%8p", "%s %a %c %g %t %r", "%.3s%5s%-5s%*d%.*d",
               "HD(%d,%s,0x%08x,", "line\nfeed\r\n%", "%5"]
    for index, text in enumerate(formats):
        numbers = bytes(range(index, index + 64))
        write("format_fuzz", bytes([0x40 | 3]) + numbers + ucs2(text))
        write("format_fuzz", bytes([0x20]) + numbers + text.encode())
    write_dictionaries(texts, converted)
    print("%d canonical texts, %d converted; corpora in %s, dictionaries in %s" % (len(texts), len(pairs), CORPUS, DICT))


if __name__ == "__main__":
    main()
