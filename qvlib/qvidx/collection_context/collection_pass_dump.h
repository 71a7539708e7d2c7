// A whole pass over a collection written as text, as the index builders would walk it: what
// each document gives through its slots, one value a line. The tests of every collection
// kind compare it with committed golden files, and the qvcollection program prints it.
//
// Per document: "DOC n", then "type", "extern", "fid" and "date" (each "-" when the kind
// leaves the slot empty), "text" and "info" escaped (empty slot "-", null value "(null)"),
// then one line per token, "tok <text>\t<field>\t<Boolean flag>", read through the chunk
// pair, or through the first pair when the kind has only that one.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct collection_o;

struct collection_pass_dump_options {
    alph_o *alph = nullptr;          // given to the chunk pair
    bool tokens = true;              // false: document slots only
    uint32_t max_tokens = 100000;    // a document with more ends the pass as a runaway
    uint32_t max_documents = 100000; // a pass with more ends as a runaway
};

enum collection_pass_dump_status : int32_t {
    COLLECTION_PASS_DUMP_OK = 1,
    COLLECTION_PASS_DUMP_NO_PASS = 0,         // null collection, or a slot of the pass missing
    COLLECTION_PASS_DUMP_NO_DOCUMENT = -1,    // initDocument_o gave no document object
    COLLECTION_PASS_DUMP_TOO_MANY_DOCUMENTS = -2,
    COLLECTION_PASS_DUMP_TOO_MANY_TOKENS = -3,
    COLLECTION_PASS_DUMP_WRITE_FAILED = -4,   // also when no token could be made
};

// Text of a value with control characters and the backslash escaped ("\n", "\r", "\t",
// "\\"), so that a value keeps to one line; a null text is "(null)". 1, or 0 when the write
// fails.
int write_escaped_collection_pass_dump(FILE *out, const char *text);

// Walks one whole pass (initDocument_o, firstDoc, nextDoc until null, rmDocO) and writes it
// to out. At a limit the pass stops there; the document object is released in every case.
// Returns COLLECTION_PASS_DUMP_OK or the failure; *documents (when not null) gets the
// number of documents written.
collection_pass_dump_status write_collection_pass_dump(FILE *out, collection_o *collection,
                                                       const collection_pass_dump_options &options,
                                                       uint32_t *documents = nullptr);

// What went wrong, for the user: "" for COLLECTION_PASS_DUMP_OK. Static text.
const char *text_of_collection_pass_dump_status(collection_pass_dump_status status);
