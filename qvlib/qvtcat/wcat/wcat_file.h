// The weighted category matcher's binary record, as a stand-alone file body and as a
// sub-record of the rule-set file: writers and the reader work on the caller's stream
// from its position and leave it after the record.
#pragma once

#include <cstdint>
#include <cstdio>

struct wcat;

// Layout version for the process-wide write time stamp: 2, or 1 before 20061207.
int32_t version_for_date_wcat();

// The record with the phrase matchers in their form with tokenizer. 1, or 0 on a write
// error or after "Incomplete weighted category matcher\n" (code 0) for a record without
// its tables.
int write_wcat(FILE *file, const wcat *w);
// The same with the phrase matchers in the form without tokenizer at version 2 (version 1
// has no such form and keeps the tokenizer).
int write_wcat_without_tkzo(FILE *file, const wcat *w);
// Either form at a chosen version (1 or 2; 0 for another).
int write_version_wcat(FILE *file, const wcat *w, int32_t version, int with_tokenizer);
// A new record (owner 0, use count 0), or null after "Incorrect file type\n", "Unknown
// version\n", "Corrupt weighted category matcher\n" (code 0), a count announcing more than
// the stream holds, or a member reader's error.
wcat *read_wcat(FILE *file);
// The file header and the record at path. 1, or 0 when the file cannot be made or written.
int save_wcat(const char *path, const wcat *w);

// Opens path and reads its file header (int32 version, int32 type): the stream placed
// after the header, or null with *failure 1 when the file cannot be opened, 2 when the
// header is not of the type (the stream is closed then).
FILE *open_with_header_wcat(const char *path, int32_t type, int *failure);
