#!/usr/bin/env python3
"""Writes the sample collection's test files beside this script: three sample files (an
information line, a text line with a Boolean term "xybt..." in one of them, a third line
that is not read). The test names them in a list of absolute paths. Deterministic."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

SAMPLES = [
    ("s1.txt", ["source=wire", "Cats chase mice.", "not read"]),
    ("s2.txt", ["source=post", "Rivers xybtnews run to the sea."]),
    ("s3.txt", ["", "Only text after an empty information line."]),
]

for name, lines in SAMPLES:
    with open(os.path.join(HERE, name), "w", encoding="ascii", newline="\n") as out:
        out.write("".join(line + "\n" for line in lines))
