// afile: a plain text file read at byte offsets, the text_o kind of uncompressed texts. It
// only reads: it is neither written nor read from a stream, and its text_o is never
// released through a slot. Reads are positioned reads on the stream's descriptor, so threads
// share one afile without a lock.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvthsrs/text_o.h"

struct d_string;

struct afile {
    int32_t count;       // uses held
    d_string *path;      // the file's name, owned
    FILE *stream;        // open for reading, owned; null when the file could not be opened;
                         // read only at offsets, its position never moves
};

afile *init_afile();                       // no stream, a path with 100 bytes of room; null when no memory
// New afile with path opened for reading; its stream is null after "I can't open %s.".
afile *filename_to_afile(const char *path);
void free_afile(afile *file);              // closes the stream; null passes
// Up to length bytes from byte offset into out (NUL-terminated); the bytes read, 0 when the
// offset cannot be reached or there is no stream.
uint32_t get_d_string_at_afile(afile *file, d_string *out, uint32_t offset, uint32_t length);

// The text_o kind (tag 393843): only getDsAt.
text_o *init_text_o_afile();
text_o *afile_to_text_o(afile *file);      // a new text_o over file, whose use count rises
uint32_t getDsAt_afile(text_o *text, d_string *out, uint32_t position, uint32_t length);
