// tagger_file_common: a tagger's whole file, a typed header (version 1 and the tagger's type)
// before its record. Each tagger keeps its own messages for a file that cannot be opened or
// holds another type; the write messages are common. Private to the taggers.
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
