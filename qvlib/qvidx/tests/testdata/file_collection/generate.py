#!/usr/bin/env python3
"""Writes the file collection's test tree beside this script: text files in a small
directory tree (with a file of another ending, which a walk for ".txt" passes over). Words are drawn from a small vocabulary with a fixed seed, so that words recur
within and across documents. Deterministic."""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
VOCABULARY = ["apple", "river", "stone", "cloud", "amber", "delta", "forest", "lamp", "north", "quartz",
              "silver", "tiger", "violet", "willow", "zephyr", "Ørsted", "café"]
FILES = ["tree/a.txt", "tree/b.txt", "tree/notes.html", "tree/sub/c.txt", "tree/sub/deeper/d.txt",
         "tree/e.txt"]


def text(rng, words):
    lines = []
    for _ in range(words // 8 + 1):
        lines.append(" ".join(rng.choice(VOCABULARY) for _ in range(8)) + ".")
    return "\n".join(lines) + "\n"


def main():
    rng = random.Random(14112)
    for i, name in enumerate(FILES):
        path = os.path.join(HERE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="latin-1", newline="\n") as out:
            out.write(text(rng, 10 + 15 * i))


if __name__ == "__main__":
    main()
