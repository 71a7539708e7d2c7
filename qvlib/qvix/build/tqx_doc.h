// tqx_doc: the line document. It wraps a document for indexing, which parses and builds the
// units, and changes only how a unit becomes contexts. A unit of a line type (a tqx: type of
// the configuration) is text tokenized beforehand: one context per line, each line tokens
// cut at "/" (a leading "/" skipped), where "SKIP<digits>" followed by a tag token (capital
// letters and "_", ending with "_") is an annotation over the words that follow, and every
// other token is a word. Units of the other types are tokenized as the ig_doc does, but
// read as written, without lower-casing.
//
// One thread, like the ig_doc it wraps.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct dl_tab;
struct doc_o;
struct ig_doc;
struct rux_context;
struct rux_engine;
struct tokenizer_o;

struct tqx_doc {
    ig_doc *doc;                      // owned
    int32_t line_mode;                // 1 while the current unit is of a line type
    uint32_t next_line;               // offset in the unit text of the next line
    d_string *line;
    int32_t nb_words;
    d_strings *words;
    int32_t nb_annotations;
    dl_tab *annotation_positions;     // words since the previous annotation (or the line start)
    dl_tab *annotation_lengths;       // the number after SKIP
    d_strings *annotation_tags;
    d_string *written;                // scratch: a word as written
};

// An ig_doc over the tokenizer (one use taken) and empty lists; null when memory ran out.
// The collection then sets up the inner document as for an ig_doc.
tqx_doc *init_tqx_doc(tokenizer_o *tokenizer);
void rm_tqx_doc(tqx_doc *doc, int32_t owner);   // the inner document too; null passes
// initialize_content_ig_doc on the inner document; lists and line emptied.
void clear_content_tqx_doc(tqx_doc *doc);
// The collection's call before each unit text is built: line mode from the std type.
void set_line_mode_tqx_doc(tqx_doc *doc, int32_t type);

// Parses the current line into words and annotations; 1. A token after an annotation that
// is not a tag raises "the tqx output is corrupted" (code 0), and the line keeps what was
// read before it; empty tokens are not words.
int parse_line_tqx_doc(tqx_doc *doc);

// Contexts: in line mode one per line of the unit text (the first restarting at its first
// line), words looked up in the word table (added when new), annotations as concepts; at
// context level 4 and above, each word's case class against its stored form and the written
// forms. Null after the last line. Otherwise the ig_doc's contexts over the unchanged text.
rux_context *getFirstContext_tqx_doc(doc_o *doc, rux_context *context, rux_engine *engine);
rux_context *getNextContext_tqx_doc(doc_o *doc, rux_context *context, rux_engine *engine);

// A doc_o of kind QV_TQX_DOC_KIND around the document (which it then owns): the first nine
// slots, the other eight left empty (no wildcard text, sort key, coordinates, int fields or
// access control). Null when memory ran out (the document stays the caller's).
doc_o *tqx_doc_to_doc_o(tqx_doc *doc);
doc_o *init_doc_o_tqx_doc();
void rmO_tqx_doc(doc_o *doc);   // rm_tqx_doc with owner 0, then the doc_o
const char *getUrl_tqx_doc(doc_o *doc);
const char *getInfo_tqx_doc(doc_o *doc);
int32_t getType_tqx_doc(doc_o *doc);
int32_t getDate_tqx_doc(doc_o *doc);
int32_t getToDate_tqx_doc(doc_o *doc);
const char *getConcordance_tqx_doc(doc_o *doc);
