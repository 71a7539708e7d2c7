#!/usr/bin/env python3
"""Writes the lml collection's test files beside this script.
one.lml: two documents (numbers 0 and 1), a title spread over two lines, a sentence of three
items, one with a trailing text after its last "/", sentences with a line break inside an
item list, junk lines between documents (an empty document follows them), CR LF line ends;
two.lml: a second file whose document continues the numbers. The same files seed the fuzz
targets (fuzz/corpus/lml_collection_records/). Deterministic."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))

ONE = [
    "before the first document",
    "<DOC>",
    "<TITLE>", "First", "Title", "</TITLE>",
    "<SENT>", "a/", "b/", "c/", "</SENT>",
    "<SENT>", "cats/chase/", "mice/trailing", "</SENT>",
    "</DOC>",
    "<DOC>",
    "<TITLE>", "Second", "</TITLE>",
    "<SENT>\r", "rivers/run/\r", "</SENT>\r",
    "</DOC>",
    "junk between documents",
    "<DOC>",
    "<TITLE>", "After junk", "</TITLE>",
    "<SENT>", "x/", "</SENT>",
    "</DOC>",
]
TWO = [
    "<DOC>",
    "<TITLE>", "Other file", "</TITLE>",
    "<SENT>", "sea/", "</SENT>",
    "<SENT>", "open/without/close/",
    "</DOC>",
]


def write(path, lines):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write("".join(line + "\n" for line in lines))


write(os.path.join(HERE, "one.lml"), ONE)
write(os.path.join(HERE, "two.lml"), TWO)
corpus = os.path.join(ROOT, "fuzz", "corpus", "lml_collection_records")
os.makedirs(corpus, exist_ok=True)
for name in ("one.lml", "two.lml"):
    with open(os.path.join(HERE, name), "rb") as f:
        body = f.read()
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(body)
