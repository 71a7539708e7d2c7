#!/usr/bin/env python3
"""Writes the flat-file collection's test file beside this script: records between "#DOC"
and "#END" lines with "<url>...</url>" and "<type>...</type>" lines, chosen to cover what the
reader must handle: text lines between records, a record without a type line (the default
type), a URL whose end tag is followed by more text, an unregistered type, a record without
text, a record whose simple XML does not parse, CR LF line ends, a line longer than the line reader's first
buffer, and an unterminated last record. The same file, behind the byte that chooses these
tags, seeds the fuzz targets of the reader and of a whole pass
(fuzz/corpus/flatsite_collection_records/ and flatsite_collection_pass/).
Deterministic."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

LONG = " ".join("word%d" % i for i in range(250))   # longer than a line reader's first buffer

RECORDS = [
    "stray text before the first record",
    "#DOC",
    "<url>http://example.org/one</url>",
    "<type>html</type>",
    "<html><head><meta name=\"section\" content=\"science\"></head>",
    "<body><title>Cats</title>Cats chase mice.</body></html>",
    "#END",
    "lines between records are ignored",
    "#DOC",
    "<url>http://example.org/two</url>",
    "Default typed text about R&D.",
    "#END",
    "#DOC",
    "<url>http://example.org/three</url> trailing",
    "<type>xml</type>",
    "<title>Third</title><body>Rivers run to the sea.</body><section>news;sport</section>",
    "<pdate>20240315</pdate>",
    "#END",
    "#DOC",
    "<url>http://example.org/unregistered</url>",
    "<type>pdfx</type>",
    "never read",
    "#END",
    "#DOC",
    "<url>http://example.org/empty</url>",
    "<type>txt</type>",
    "#END",
    "#DOC",
    "<url>http://example.org/broken</url>",
    "<type>xml</type>",
    "words without any markup",
    "#END",
    "#DOC\r",
    "<url>http://example.org/crlf</url>\r",
    "Windows line ends\r",
    "#END\r",
    "#DOC",
    "<url>http://example.org/long</url>",
    LONG,
    "#END",
    "#DOC",
    "<url>http://example.org/cut</url>",
    "a record the file ends inside",
]


ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))


def main():
    text = "".join(line + "\n" for line in RECORDS)
    with open(os.path.join(HERE, "records.flat"), "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    for target in ("flatsite_collection_records", "flatsite_collection_pass"):
        corpus = os.path.join(ROOT, "fuzz", "corpus", target)
        os.makedirs(corpus, exist_ok=True)
        with open(os.path.join(corpus, "records.flat"), "w", encoding="ascii", newline="\n") as out:
            out.write("\0" + text)   # selector 0: the tags of the tests


if __name__ == "__main__":
    main()
