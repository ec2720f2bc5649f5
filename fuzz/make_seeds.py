#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora from the test tables.

The canonical texts of tests/round_trip_test.cpp, converted with build/bin/devpath,
seed the conversions, the printers and the parsers; a few number, GUID and
address texts and the printers' format strings seed the rest.
Usage: fuzz/make_seeds.py [BUILD_DIR]   (writes fuzz/corpus/<target>/)
"""
import hashlib
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
DEVPATH = os.path.join(BUILD, "bin", "devpath")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def canonical_texts():
    source = open(os.path.join(ROOT, "tests", "round_trip_test.cpp"), encoding="utf-8").read()
    body = source[source.index("std::vector<RoundTrip> CanonicalTexts()"):source.index("struct LossyForm")]
    guid = "01234567-89AB-CDEF-0123-456789ABCDEF"
    v6 = "FE80:0000:0000:0000:0000:0000:0000:0001"
    v6b = "0000:0000:0000:0000:0000:0000:0000:0002"
    texts = []
    for match in re.finditer(r'\{((?:"(?:[^"\\]|\\.)*"|\s|\+|g|v6b|v6)+),\s*(?:true|false)\}', body):
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"|(v6b|v6|\bg\b)', match.group(1))
        text = "".join(literal.encode().decode("unicode_escape") if literal else
                       {"g": guid, "v6": v6, "v6b": v6b}[name] for literal, name in pieces)
        texts.append(text)
    return texts


def write(target, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()[:16]), "wb") as file:
        file.write(data)


def ucs2(text):
    return text.encode("utf-16-le")


def main():
    texts = canonical_texts()
    result = subprocess.run([DEVPATH, "from-text"], input="\n".join(texts) + "\n", capture_output=True, text=True)
    lines = result.stdout.splitlines()
    pairs = [(text, bytes.fromhex(line)) for text, line in zip(texts, lines) if not line.startswith("error")]
    rows = re.findall(r"\{(END_DEVICE_PATH_TYPE|\d+), (\d+), Print", open(os.path.join(
        ROOT, "devpath", "to_text", "printer_table.cpp")).read())
    rows = [(0x7F if kind == "END_DEVICE_PATH_TYPE" else int(kind), int(sub)) for kind, sub in rows]
    keywords = re.findall(r'\{u?"([A-Za-z0-9-]+)", Parse', open(os.path.join(ROOT, "devpath", "from_text",
                                                                              "parser_table.cpp")).read())
    keywords = ["Path", "HardwarePath"] + keywords if "Path" not in keywords else keywords
    for text, path in pairs:
        for flags in (0, 3):
            write("path_to_text_fuzz", bytes([flags]) + path)
        write("text_to_path_fuzz", ucs2(text))
        node_length = path[2] | path[3] << 8
        if (path[0], path[1]) in rows:
            write("node_printer_fuzz", bytes([rows.index((path[0], path[1])), 2]) + path[4:node_length])
        opening = text.find("(")
        if opening > 0 and text.endswith(")") and text[:opening] in keywords:
            write("node_parser_fuzz", bytes([keywords.index(text[:opening])]) + ucs2(text[opening + 1:-1]))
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
    print("%d canonical texts, %d converted; corpora in %s" % (len(texts), len(pairs), CORPUS))


if __name__ == "__main__":
    main()
