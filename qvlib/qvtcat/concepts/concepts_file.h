// The concept extractor's stored form: a record of type 3254093, alone after a file header
// (a concept file) or nested in the files of the extractor's many holders. The writer picks
// one of eight layouts by the compatibility date; the reader takes all eight. From version 5
// a shared extractor is stored once per stream and referenced by its file cookie after.
#pragma once

#include <cstdint>
#include <cstdio>

struct concepts;

constexpr int32_t CONCEPTS_VERSION = 8;                // written with no compatibility date
constexpr int32_t CONCEPTS_FILE_VERSION = 1;           // the stand-alone file's header version
constexpr int32_t CONCEPTS_ABSENT = 100000000;         // presence word of an absent item
constexpr int32_t CONCEPTS_TAGGER_TAG = 98237483;      // a tagger-mode body follows
constexpr int32_t CONCEPTS_ORDINARY_TAG = 100000000;   // the names and tables follow

// The version written for a compatibility date (0: none set), from the one table form
// of qvstd/date_versions.h.
int32_t version_for_date_concepts(int32_t date);

// Writing. 1 when every word and nested record was written and the stream shows no error,
// else 0. A tagger-mode extractor has no version 1 form: 0 after "Tagger-mode extractor
// cannot be written in version 1\n" (code 0).
int write_concepts(FILE *file, const concepts *extractor);                      // the date's version
int write_version_concepts(FILE *file, const concepts *extractor, int32_t version);   // 1 to 8
// The file header (version 1, type 3254093), then the record.
int savef_concepts(FILE *file, const concepts *extractor);
// 0 when the path cannot be opened ("wb", no message), written or closed.
int save_concepts(const char *path, const concepts *extractor);

// Reading. One record of any version 1 to 8: a new extractor (use count 1 from version 3,
// 0 before), or the one already read from this stream under a reference cookie with one
// more use. Null after "Incorrect file type (%u)\n", "Unknown version (%u)\n" (code 0), the
// truncation error of binio.h, "Corrupt concepts record\n" or a nested reader's error;
// whatever was read is released then.
concepts *read_concepts(FILE *file);
// Null after "%s: cannot open file\n", "%s: unknown file type (%u)\n" (code 0) or the
// reader's errors.
concepts *load_concepts(const char *path);
