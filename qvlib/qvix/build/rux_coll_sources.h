// The collections a builder opens over inputs it is handed: documents given by a function of
// the embedding program (callback collection), one document per file named in a list file
// (file-list collection) and the documents of one builder-server command (memory
// collection). Each hands out documents for indexing, one field document per std type with
// text; only the first of a source document carries its URL and info. Source documents that
// cannot be typed, preprocessed or parsed are skipped. None of them can be rewound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvix/build/rux_build_report.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_coll.h"

struct coll_context;
struct d_string;
struct rux_alph;
struct sentence_tkzo;
struct tokenizer_o;

// What the three kinds share: the configuration, the tokenizer (one use held), the
// sentence tokenizer and word table (borrowed), and scratch for the preprocessors.
struct rux_source_coll {
    int32_t use_count;
    int32_t owner;
    coll_context *context;
    tokenizer_o *tokenizer;
    sentence_tkzo *sentence_tokenizer;
    rux_alph *alph;
    d_string *url;
    d_string *type;
    d_string *content;
    d_string *preprocessed;
    // Callback collection.
    rux_builder_doc_callback callback;
    void *user;
    // File-list collection.
    FILE *list;
    int32_t line_documents;
    rux_build_skips skips;         // the listed files passed over, by cause
    std::vector<std::string> parsed;   // paths parsed by the current step, while names are wanted
    // All kinds: bytes of the source documents handed to the parsers.
    uint64_t bytes;
    // Memory collection: its own copies of the command's documents and the next to read.
    std::vector<std::string> urls, types, contents;
    int32_t nb_docs;
    int32_t cursor;
};

// The callback collection over the builder's callback, tokenizers, word table and configuration.
coll_o *create_coll_o_callback_coll(rux_builder *builder);
// The memory collection over copies of the builder's command documents.
coll_o *create_coll_o_mem_coll(rux_builder *builder);
// The file-list collection over the configuration's file list; null after "Unable to open
// %s." (code 0) for a list that cannot be opened.
coll_o *create_coll_o_ig_coll(coll_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentence_tokenizer,
                              rux_alph *alph, int32_t line_documents);

// What a collection of these kinds counted, for the build's report. The skip record of a
// file-list collection (borrowed; null for the other kinds), and the bytes of the source
// documents its parsers were given (0 for kinds that count none).
const rux_build_skips *get_skips_rux_source_coll(const coll_o *coll);
uint64_t get_bytes_rux_source_coll(const coll_o *coll);

// Releases: nothing under another owner tag; a use count above 1 is lowered; otherwise the
// tokenizer's use is given back, the file list closed and the record freed. Null passes.
void rm_callback_coll(rux_source_coll *coll, int32_t owner);
void rm_ig_coll(rux_source_coll *coll, int32_t owner);
void rm_mem_coll(rux_source_coll *coll, int32_t owner);
