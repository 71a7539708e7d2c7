// summarizer_file: the summariser's stored form, type 2348738. The writers produce the
// layouts of versions 7 (a concept source of either kind) and 6 (a concept matcher only);
// the reader takes versions 1 to 7. Components are stored by their own writers, each behind
// its tag word or replaced by the absent word.
#pragma once

#include <cstdint>
#include <cstdio>

struct summarizer;

constexpr int32_t SUMMARIZER_TYPE = 2348738;             // file type and record type
constexpr int32_t SUMMARIZER_VERSION = 7;                // written by write_summarizer
constexpr int32_t SUMMARIZER_OLD_VERSION = 6;            // written by write_summarizer_old
constexpr int32_t SUMMARIZER_ABSENT = 100000000;         // word of an absent component
constexpr int32_t SUMMARIZER_SOURCE_MATCHER = 0;         // version 7: a concept matcher follows
constexpr int32_t SUMMARIZER_SOURCE_EXTRACTOR = 1;       // version 7: a concept extractor follows
constexpr int32_t SUMMARIZER_MATCHER_TAG = 3402938;      // special-concept and name matchers
constexpr int32_t SUMMARIZER_WTAGGER_TAG = 430238;
constexpr int32_t SUMMARIZER_HTAGGER_TAG = 430240;
constexpr int32_t SUMMARIZER_CLASSIFIER_TAG = 20398493;  // abbreviation and first-mention dictionaries
constexpr int32_t SUMMARIZER_CHMAP_TAG = 29347938;
constexpr int32_t SUMMARIZER_TX_DATA_TAG = 39287383;

// ---------------------------------------------------------------- streams
// The record alone, version 7 or 6 (no file header). 1, or 0 on a write error or for a
// summariser the layout cannot hold (see write_summarizer).
int write_record_summarizer(FILE *file, const summarizer *s, int32_t version);
// One record of version 1 to 7 from a stream positioned after the file header: a new
// summariser (count 0; every component read holds one use). Null after "Incorrect file
// type", "Unknown version", "utkzo file is not supported.\n", "Unknown concept source
// kind (%d)\n", the truncation error or a component reader's error; what was read is
// released then.
summarizer *read_summarizer(FILE *file);
// As read_summarizer for versions 1 to 6; version 7 fails with "Unknown version".
summarizer *read_summarizer_old(FILE *file);

// ---------------------------------------------------------------- files
// The file: header (1, 2348738), then the record of version 7 (write_summarizer) or 6
// (write_summarizer_old). 1, or 0 after "Can't open file %s for writing.\n", after
// "%s: write error\n" (the partial file removed), or with no file made after one of
// "Summarizer without a tokenizer cannot be written.\n", "Summarizer without a concept
// source cannot be written.\n", "Summarizer with a concept extractor cannot be written in
// version 6.\n", "utkzo file is not supported.\n".
int write_summarizer(const char *path, const summarizer *s);
int write_summarizer_old(const char *path, const summarizer *s);
// Null after "Unable to open %s.\n", "Incorrect file type in %s.\n" or read_summarizer's
// errors; the file is closed.
summarizer *load_summarizer(const char *path);
