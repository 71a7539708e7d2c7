// An extractor made from a word list, standing in for the configuration builder and the
// full file layouts: one concept a line, found case-blind at word edges through a real
// pattern data (an ICLASSIFIER classifier of the tokenized texts). Its record is a format
// of its own, version CONCEPTS_LIST_VERSION, that only this module reads.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;

// The stand-in's record version, under the extractor's type code; no real layout uses it.
constexpr int32_t CONCEPTS_LIST_VERSION = 101;
constexpr int32_t CONCEPTS_FILE_VERSION = 1;   // the stand-alone file's header version

// A word list: one concept a line, blanks around it dropped, empty lines skipped; "[NAME]
// text" names the concept NAME, any other line is named by its text. Concept i is pattern
// i; several concepts may share a text. New extractor (one use), or null after the error.
concepts *list_to_concepts(const char *text, uint64_t length);

// A word list, or a stand-alone file (header version 1, type 3254093, then the record).
// Raises "%s: cannot open file\n"; null then and on every failure.
concepts *load_concepts(const char *path);
// The record: int32 type 3254093, int32 version 101, uint32 count, then per concept its
// name and text, each as a uint32 length and the bytes. 1, or 0 on a write error.
int write_concepts(FILE *file, const concepts *extractor);
// Raises "Incorrect file type (%u)\n", "Unknown version (%u)\n", the truncation error of a
// short record or "Corrupt concepts record\n"; null then.
concepts *read_concepts(FILE *file);
