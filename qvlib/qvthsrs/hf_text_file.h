// hf_text_file: a Huffman-coded text (the form of hf_text.h) whose coded bytes stay in the
// file and are read piecewise at each request. The text keeps the stream it was read from
// and closes it when freed. Its bytes are read by positioned reads on the stream's
// descriptor, so threads share one text without a lock and the stream's position never moves.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvthsrs/text_o.h"

struct d_string;
struct hf_ascii;

struct bit_vector_file {
    uint32_t bit_length;   // as stored
    uint32_t byte_size;    // as stored
    FILE *stream;          // owned: closed when the record is freed
    int64_t data_start;    // stream position of the first coded byte
    int64_t data_end;      // stream position just after the coded bytes
    unsigned char *copy;   // owned: the coded bytes, read at once from a stream that has no
                           // descriptor to read at (a stream over memory); else null
};

struct hf_text_file {
    int32_t count;            // uses held
    hf_ascii *code;           // owned
    bit_vector_file *bits;    // owned
};

// Life cycle.
hf_text_file *init_hf_text_file();   // counts 0; null when no memory
// With 2 uses or more lowers the count; otherwise frees the code and the bit-vector file
// record (closing its stream) and the record.
void rm_hf_text_file(hf_text_file *text);

// Reads the two counts of a stored bit vector, remembers where its bytes lie and moves the
// stream past them (a stream over memory, that has no descriptor, gives its bytes at once).
// New record owning file; null (file not taken) after "Truncated bit vector: ..." when the
// stream holds fewer bytes than announced.
bit_vector_file *read_bit_vector_file(FILE *file);
// Reads the form of write_hf_text leaving the coded bytes in the file; the text owns file on
// success (keep it open, never close it yourself). Null after "Incorrect file type.",
// "Unknown version." or the code's or the bit vector's error; file is then the caller's.
hf_text_file *read_hf_text_file_from_hf_text(FILE *file);

// Gives the stream back to whoever opened it: the text no longer reads or closes it. For a
// reader that fails after the text took its stream, so that the stream is closed once.
FILE *release_stream_hf_text_file(hf_text_file *text);

// Reading: as get_d_string_hf_text, from count + 1 bytes loaded at bit position / 8. An
// entry whose code averages more than 8 bits a byte gives fewer than count bytes.
uint32_t get_d_string_hf_text_file(hf_text_file *text, d_string *out, uint32_t position, uint32_t count);

// The text_o kind (tag 302913): no write slot.
text_o *init_text_o_hf_text_file();
text_o *hf_text_file_to_text_o(hf_text_file *text);   // a new text_o over text, whose use count rises
uint32_t getDsAt_hf_text_file(text_o *text, d_string *out, uint32_t position, uint32_t length);
void *readO_hf_text_file(text_o *text, FILE *file);
void rmO_hf_text_file(text_o *text);
