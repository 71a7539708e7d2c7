#!/usr/bin/env python3
"""Writes the small tagged-file collection of the gf_collection tests beside this script.

Each directory holds at most one accepted file and one subdirectory, so the walk order
(deepest directory first) does not depend on the order the file system lists entries in.
Run it from anywhere; the output is the same bytes every time.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

TAGS = b"TITLE:TITLE\nPDATE:PDATE\nAUTHOR:AUTHOR\n\nIGNORED:AFTER_EMPTY_LINE\n"

FILES = {
    # SGML: every configured element, a date with a time after it, Latin-1 bytes.
    "tree/00010-news.sgm": (
        b"<DOC>\n<TITLE>  Big news\nagain<B>bold</B></TITLE>\n"
        b"<PDATE>20050317 10:45</PDATE>\n<AUTHOR>Bob Caf\xe9</AUTHOR>\n"
        b"<TEXT>The caf\xe9 opened. xybt-author-x66x111x98 big red dog.</TEXT>\n</DOC>\n"
    ),
    # A skipped extension (case matters) beside the accepted file.
    "tree/00011-upper.SGM": b"<TITLE>never read</TITLE>\n",
    # HTML: an entity, an opening tag with attributes that does not match, no PDATE.
    "tree/sub/20.htm": (
        b"<html><head><TITLE>Na&iuml;ve page</TITLE></head>\n"
        b"<body><AUTHOR class=\"x\">Nobody</AUTHOR><p>xybt7 first word &eacute;t&eacute; here</p></body></html>\n"
    ),
    "tree/sub/readme": b"no extension: skipped\n",
    # Plain text: the bytes are the text; no element is looked for.
    "tree/sub/deeper/30.txt": b"<TITLE>not markup here</TITLE> plain words_with_underscore \xc7a va\n",
    # XML, with a name that does not start with a digit (file number 0).
    "tree/sub/deeper/last/x40.xml": (
        b"<?xml version=\"1.0\"?>\n<doc><TITLE>Xml title</TITLE><PDATE>19991231</PDATE>"
        b"<AUTHOR></AUTHOR><body>alpha beta-gamma</body></doc>\n"
    ),
}


def write(relative, data):
    path = os.path.join(HERE, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    write("tags.cfg", TAGS)
    for relative, data in sorted(FILES.items()):
        write(relative, data)


if __name__ == "__main__":
    main()
