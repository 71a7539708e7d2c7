// Compound-term buffer of a build: entries (a compound's text tokenized and joined by "/",
// and a value) collected up to a capacity, then flushed as lines "%s,%d\n" to P.cmp.lst.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct tokenizer_o;
struct token;

struct qv_index_compound_buff {
    int32_t count;          // use count
    int32_t owner;
    tokenizer_o *tokenizer; // one reference held
    token *tk_token;        // from the tokenizer's getToken
    char *path;             // P.cmp.lst
    FILE *file;
    int32_t capacity;       // entries before a flush
    int32_t nb_entries;
    int32_t nb_chars;
    dl_tab *offsets;        // capacity + 100 entry offsets into text
    d_string *text;         // entries separated by NUL bytes (15 x capacity + 100 bytes)
    dl_tab *values;         // capacity + 100 entry values
};

// Takes one reference to the tokenizer and opens "<prefix>.cmp.lst" for writing; null after
// raising "Unable to open %s for write.\n".
qv_index_compound_buff *init_qv_index_compound_buff(const char *prefix, tokenizer_o *tokenizer, int32_t capacity);
// The entry count after the addition; 0 when the addition filled the buffer and flushed it.
int32_t add_indexed_compound_qv_index(qv_index_compound_buff *buffer, const char *text, int32_t value);
void flush_qv_index_compound_buff(qv_index_compound_buff *buffer);
// Nothing unless owner matches; lowers the use count, or releases everything (unflushed
// entries are not written).
void rm_qv_index_compound_buff(qv_index_compound_buff *buffer, int32_t owner);
