#!/usr/bin/env python3
"""Writes the QA index build's test corpora beside this script: a tagged-file collection
(files whose text carries "__IDOCS ... __ENDIDOCS" identifiers and a "__TCXTEXT" passage of
"/"-separated words), its tag configuration and a QA alphabet initialisation file; and a
general collection of XML files whose body is the passage, with its collection
configuration. Each directory holds at most one accepted file and one subdirectory, so the
walk order (deepest directory first) does not depend on how the file system lists entries.
Deterministic: run it again and nothing changes."""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

INIT = [
    "the INDEX_MAP_STOPWORD",
    "a INDEX_MAP_STOPWORD",
    "of INDEX_MAP_STOPWORD",
    "is INDEX_MAP_STOPWORD",
    "in INDEX_MAP_STOPWORD",
    ". INDEX_MAP_PUNCTUATION",
    ", INDEX_MAP_PUNCTUATION",
    "qqq. INDEX_MAP_FINAL_PUNCTUATION",
    "PERSON_ INDEX_MAP_CONCEPT",
    "LOCATION_ INDEX_MAP_CONCEPT",
    "said INDEX_MAP_CONTENT",
    "Paris INDEX_MAP_UNKNOWN",
    "SKIP3 INDEX_MAP_SKIP",
    "new_york INDEX_MAP_COMPOUND new york",
]

WORDS = ["cat", "dog", "river", "Paris", "france", "bank", "mat", "sat", "ran", "new_york",
         "City", "city", "old", "bridge", "LOCATION_", "PERSON_", "said", "SKIP3"]
GLUE = ["the", "a", "of", "is", "in", ",", "."]


def passage(rng, sentences, end):
    out = []
    for _ in range(sentences):
        n = rng.randint(2, 7)
        words = [rng.choice(WORDS) if rng.random() < 0.7 else rng.choice(GLUE) for _ in range(n)]
        out += words + [end]
    return out


def write(path, text, encoding="latin-1"):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding=encoding, newline="\n") as f:
        f.write(text)


def main():
    rng = random.Random(20261231)
    write("qa_init.txt", "\n".join(INIT) + "\n")
    write("tags.cfg", "TITLE:TITLE\n")
    # Tagged files, deepest first: five documents, one without a passage, one whose "river"
    # stands in 130 contexts (a two-byte context count).
    depth = ""
    docs = []
    for i in range(5):
        if i == 2:
            body = "no passage in this one"
        elif i == 3:
            body = "__IDOCS doc-%d__ENDIDOCS __TCXTEXT /" % i + "/".join(["river", "qqq."] * 130 + ["bank"])
        else:
            words = passage(rng, 4, "qqq.")
            body = "__IDOCS doc-%d url=http://example.org/%d__ENDIDOCS __TCXTEXT /" % (i, i) + "/".join(words)
        docs.append(body)
    for i in reversed(range(5)):
        write(os.path.join("tagged", depth, "%05d-doc.tcx" % (i + 1)),
              "<DOC>\n<TITLE>Document %d</TITLE>\n<TEXT>%s\n</TEXT>\n</DOC>\n" % (i + 1, docs[i]))
        depth = os.path.join(depth, "sub")
    # General XML files: the body is the passage, the id the identifiers; one empty body.
    write("general/collection.cfg", "std:passage:body\ninfo:id\n")
    depth = ""
    for i in reversed(range(4)):
        if i == 1:
            body = " "
        else:
            body = "/" + "/".join(w for w in passage(rng, 1, ".") if w != ".") + "/ "
        write(os.path.join("general", "tree", depth, "g%d.xml" % i),
              "<doc><id>g-%d</id><body>%s</body></doc>\n" % (i, body))
        depth = os.path.join(depth, "sub")


if __name__ == "__main__":
    main()
