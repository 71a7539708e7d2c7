#!/usr/bin/env python3
"""Writes the small XML collection the XML collection tests read: its description line, its
tag and field configurations and three news files, one a directory, so that the walk order
does not depend on how the file system lists a directory. Run it here; it is deterministic."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FILES = {
    # Every field present: the body field holds TEXT then LEAD, the head field HL.
    "docs/7.xml": (
        "<DOC>\n<PDATE>20050317 10:00</PDATE>\n<SO>Wire Service</SO>\n"
        "<HL>Big News Today</HL>\n<LEAD>The Lead Paragraph</LEAD>\n"
        "<TEXT>Full Text\nOf The Story</TEXT>\n</DOC>\n"
    ),
    # No HL and an empty LEAD: the head field is "NULL", the body TEXT alone.
    "docs/a/12.xml": (
        "<DOC>\n<PDATE>20060101</PDATE>\n<LEAD></LEAD>\n"
        "<TEXT>  Quiet Day In Town</TEXT>\n</DOC>\n"
    ),
    # Capitals throughout; an HL with an attribute does not match, the plain one does.
    "docs/a/b/30-x.xml": (
        "<DOC>\n<SO>EVENING POST</SO>\n<HL class=\"x\">NOT THIS</HL>\n"
        "<HL>MARKETS RALLY AGAIN</HL>\n<TEXT>STOCKS ROSE SHARPLY</TEXT>\n"
        "<LEAD>BROKERS CHEERED</LEAD>\n</DOC>\n"
    ),
    # Not an accepted type: never read.
    "docs/a/b/notes.txt": "ignored\n",
}

CONFIG = {
    "description": "docs:.xml\n",
    "tags.cfg": "PDATE:PDATE\nSOURCE:SO\n",
    "fields.cfg": "body=TEXT,LEAD\n\nhead=HL\n",
}


def write(relative, text):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(text)


def main():
    for relative, text in list(FILES.items()) + list(CONFIG.items()):
        write(relative, text)


if __name__ == "__main__":
    main()
