#!/usr/bin/env python3
"""Writes the web and URL-list collections' test files beside this script.
pages1.web: two records (the second read by reopening the file at the saved offset), one
with "_END" on the line the content ends in, one with two "_META:" lines and a blank line
before "_TIME:", content with a newline inside and CR LF line ends; pages2.web: one record
after a second file starts. urls1.xurl: records with several text lines (kept apart by a
line break), text before the first record, an empty record; urls2.xurl: a file starting
with an empty line (one empty document). The same files seed the fuzz targets
(fuzz/corpus/web_collection_records/). Deterministic."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def web_record(url, title, content, meta=("_META: a",), between="", end_same_line=False, crlf=False):
    nl = "\r\n" if crlf else "\n"
    head = ["_URL:" + url, "_TITLE:" + title] + list(meta)
    if between:
        head.append(between)
    head += ["_TIME: 20240101", "_LENGTH:%d" % len(content.encode("latin-1")), "_CONTENT"]
    tail = "_END" + nl if end_same_line else nl + "_END" + nl
    return nl.join(head) + nl + content + tail


def write(name, text):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.encode("latin-1"))


write("pages1.web",
      web_record("http://example.org/cats", "Cats", "Cats chase mice.\nDogs chase cats.") +
      web_record("http://example.org/rivers", "Rivers", "Rivers run to the sea. ", meta=("_META: x", "_META: y"),
                 between="", end_same_line=True) +
      web_record("http://example.org/crlf", "Line ends", "Windows line ends", crlf=True))
# the blank line before "_TIME:" in the second record
text = open(os.path.join(HERE, "pages1.web"), "rb").read().decode("latin-1")
text = text.replace("_META: y\n_TIME:", "_META: y\n\n_TIME:", 1)
write("pages1.web", text)
write("pages2.web", web_record("http://example.org/last", "Last page", "The last page."))

write("urls1.xurl", "text before the first record\n"
      "XURL=http://example.org/u1\nalpha beta\ngamma\n"
      "XURL=http://example.org/u2\ndelta\n"
      "XURL=http://example.org/empty\n"
      "XURL=http://example.org/u3\r\nepsilon zeta\r\n")
write("urls2.xurl", "\nXURL=http://example.org/u4\neta\n")

# The fuzz seeds: the selector byte (0 web, 1 URL list), then a generated file.
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))
for target in ("web_collection_records", "web_collection_pass"):
    corpus = os.path.join(ROOT, "fuzz", "corpus", target)
    os.makedirs(corpus, exist_ok=True)
    for selector, name in ((0, "pages1.web"), (1, "urls1.xurl")):
        with open(os.path.join(HERE, name), "rb") as f:
            body = f.read()
        with open(os.path.join(corpus, name), "wb") as out:
            out.write(bytes([selector]) + body)
