// index_token: the record through which every document kind hands its tokens to the index
// builders. A builder makes one, passes it to each first-token and next-token call, which
// fill it (most by copying a tokenizer token and then setting their own fields), and reads
// it back after each call; one token serves a whole build.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct token;

struct index_token {
    d_string *text;            // the token's text (capacity 100 at first)
    int32_t field;             // the document field or zone the token comes from; set by the kind
    int32_t start;             // start offset in the text
    int32_t first_slash;       // sentence documents: position of the sentence's first "/"; else 0
    int32_t length;            // byte length of text
    int32_t word_start;
    int32_t word_end;
    int32_t word_length;       // word_end - word_start + 1, or 0 when the token's length is variable
    int32_t resume;            // sentence documents: where the search for the next sentence starts
    int32_t text2_length;      // bytes in text2
    d_string *text2;           // second text (capacity 1000 at first), for kinds that need it
    dl_tab *table1;            // first table (capacity 100 at first), for kinds that need it
    uint32_t table_count;      // values in table2
    int32_t extra;             // an integer the kind may set
    dl_tab *table2;            // second table (capacity 100 at first): table_count values
    int32_t is_boolean;        // 1 when the text is a Boolean term (begins with "xybt"), else 0
    uint32_t payload_length;   // 0: no payload
    unsigned char *payload;    // not owned by the token
};

// Life cycle.
index_token *init_index_token();          // new, zeroed, with its texts and tables; null when no memory
void rm_index_token(index_token *token);  // frees the texts, the tables and the record; null passes

// Copies a tokenizer token: text and its length, start, word start and end, and the word
// length (0 for a token of variable length). Every other field keeps its value: the
// document kind sets field, is_boolean and the payload after the copy.
void cp_token_to_index_token(index_token *to, const token *from);

// Writes "[text,field,word_start]\n"; 1, or 0 on a write error.
int print_index_token(FILE *file, const index_token *token);
