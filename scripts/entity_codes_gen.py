#!/usr/bin/env python3
# Writes an entity code file (byte value, blank, HTML 4 entity name; one line each) for one
# single-byte code page from its glibc charmap (Debian locales,
# /usr/share/i18n/charmaps/*.gz): the charmap gives each byte's Unicode code point, the
# HTML 4 entity names (Python's html.entities) give the code point of each name, so the
# table is made once and kept. Characters the page lacks get no line.
# Usage: entity_codes_gen.py /usr/share/i18n/charmaps/IBM850.gz > entity_codes_cp850.txt
import gzip
import html.entities
import re
import sys

# The named characters, in the order of their character index.
NAMES = ["cent", "pound", "yen"] + [
    html.entities.codepoint2name[c] for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7)
]

LINE = re.compile(r"^<U([0-9A-Fa-f]{4,8})>\s+/x([0-9A-Fa-f]{2})\s")


def byte_of_code_point(path):
    """Code point -> byte value for the single-byte entries of the charmap."""
    table = {}
    in_map = False
    with gzip.open(path, "rt", encoding="ascii", errors="replace") as charmap:
        for line in charmap:
            if line.startswith("CHARMAP"):
                in_map = True
            elif line.startswith("END CHARMAP"):
                in_map = False
            elif in_map:
                m = LINE.match(line)
                if m:
                    table.setdefault(int(m.group(1), 16), int(m.group(2), 16))
    return table


def main():
    path = sys.argv[1]
    bytes_of = byte_of_code_point(path)
    name = path.rsplit("/", 1)[-1]
    print("# entity codes of %s, made by scripts/entity_codes_gen.py" % name)
    for entity in NAMES:
        code_point = html.entities.name2codepoint[entity]
        if code_point in bytes_of:
            print("%d %s" % (bytes_of[code_point], entity))


main()
