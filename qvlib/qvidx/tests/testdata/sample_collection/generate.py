#!/usr/bin/env python3
"""Writes the sample collection's test files beside this script: three sample files (an
information line, a text line with a Boolean term "xybt..." in one of them, a third line
that is not read). The test names them in a list of absolute paths. The same files seed the
fuzz target (fuzz/corpus/sample_collection_pass/). Deterministic."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))
CORPUS = os.path.join(ROOT, "fuzz", "corpus", "sample_collection_pass")
os.makedirs(CORPUS, exist_ok=True)

SAMPLES = [
    ("s1.txt", ["source=wire", "Cats chase mice.", "not read"]),
    ("s2.txt", ["source=post", "Rivers xybtnews run to the sea."]),
    ("s3.txt", ["", "Only text after an empty information line."]),
]

for name, lines in SAMPLES:
    for folder in (HERE, CORPUS):
        with open(os.path.join(folder, name), "w", encoding="ascii", newline="\n") as out:
            out.write("".join(line + "\n" for line in lines))
