#!/usr/bin/env python3
"""Writes the general collection's test sources beside this script: a small tree of html,
txt and xml files (each directory holds at most one file the configuration takes, so the
walk's order does not depend on how the file system lists a directory), files the
collection must skip, a list file of paths relative to this folder, and the configuration
of two types with a Boolean and two information fields. Deterministic: run it again and
nothing changes."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FILES = {
    # taken: one per directory
    "tree/three.xml": "<title>Third paper</title>\n<body>Rivers run to the sea.</body>\n"
                      "<section>news;sport</section>\n<pdate>20240315</pdate>\n",
    "tree/a/one.html": "<html><head><meta name=\"title\" content=\"First page\">"
                       "<meta name=\"section\" content=\"science\">"
                       "<meta name=\"pdate\" content=\"20230101\"></head>\n"
                       "<body><p>Cats chase mice</p> quietly.</body></html>\n",
    "tree/a/b/two.txt": "Plain words about R&D budgets\nand a second line.\n",
    # skipped: not registered, or not parsable as simple XML
    "tree/notes.doc": "a word file the configuration does not take\n",
    "tree/a/b/broken.xml": "<title never closed\n",
    # named by the list file only
    "list/a.html": "<html><body>Alpha page text</body></html>\n",
    "list/b.txt": "Beta text file\n",
    "list/c.doc": "Gamma is not registered\n",
    "list/bad.xml": "words without any markup\n",
}

LIST = ["list/a.html", "list/b.txt", "list/c.doc", "list/bad.xml", "list/missing.xml"]

CONFIG = [
    "# two types: the article text, then its title alone",
    "std:article:title,body;DEFAULT=\"no text\"",
    "std:headline:title",
    "bol:section;DEFAULT=\"general\"",
    "info:pdate",
    "info:title",
]


def write(relative, text):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(text)


def main():
    for relative, text in sorted(FILES.items()):
        write(relative, text)
    write("list.txt", "".join(line + "\n" for line in LIST))
    write("collection.cfg", "".join(line + "\n" for line in CONFIG))


if __name__ == "__main__":
    main()
