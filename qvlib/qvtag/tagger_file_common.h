// tagger_file_common: the taggers' record words, and a tagger's whole file, a typed header
// (version 1 and the tagger's type) before its record. Each tagger keeps its own messages for a
// cut word, a file that cannot be opened or one of another type; the write messages are common.
// Private to the taggers.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tagger_file {

// Each text takes one %s, the path.
struct load_messages {
    const char *cannot_open;   // also shown with "(null)" for a null path
    const char *wrong_type;
};

// The record read behind a header of the given type, or null after one of the messages (code 0)
// or whatever read raised.
void *load(const char *path, int32_t type, const load_messages &messages, void *(*read)(FILE *));

// 1 when the header and the record were written and closed; else 0 after "%s: cannot open file
// for writing\n" or "%s: write error\n" (code 0), the partial file removed.
int save(const char *path, int32_t type, const void *object, int (*write)(FILE *, const void *));

// ---------------------------------------------------------------- record words
// One int32 word of a record; true when it was written whole.
bool write_i32(FILE *file, int32_t value);

// One int32 word of a record; a cut one raises truncated (one %s: what; code 0) and gives false.
bool read_i32_or_raise(FILE *file, int32_t *value, const char *truncated, const char *what);

// read_i32_or_raise with the reader's own message fixed.
template <const char *Truncated> bool read_i32(FILE *file, int32_t *value, const char *what)
{
    return read_i32_or_raise(file, value, Truncated, what);
}

// ---------------------------------------------------------------- whole files
template <typename T, T *(*Read)(FILE *)> T *load_typed(const char *path, int32_t type, const load_messages &messages)
{
    return static_cast<T *>(load(path, type, messages, [](FILE *file) -> void * { return Read(file); }));
}

template <typename T, int (*Write)(FILE *, const T *)> int save_typed(const char *path, int32_t type, const T *object)
{
    return save(path, type, object,
                [](FILE *file, const void *o) { return Write(file, static_cast<const T *>(o)); });
}

}   // namespace tagger_file
