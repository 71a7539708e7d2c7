// rux_concordance: the plain text of every document, Huffman-coded byte by byte with one
// code for the whole index, kept in P.ccd so that result lists can show key-word-in-context
// snippets. The record (stored inside P.idx) gives each document's offset in P.ccd and the
// code. P.ccd has no header: the codes of the documents one after another in document
// order; each code is the bits of every byte of the text, then the bits of byte 0 as the
// end mark, most significant bit first, filled up to a whole byte.
//
// A loaded record is read-only. Snippets read P.ccd through its mapping when there is one,
// else through the open stream under the process-wide concordance lock, since every worker
// shares the stream's position.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct hf_ascii;
struct rux;
struct rux_engine;
struct rux_search_query;

struct rux_concordance {
    uint64_t *offsets;          // count entries: where each document's code starts in P.ccd
    uint32_t count;             // documents covered
    const unsigned char *map;   // P.ccd mapped read-only (size bytes), or null
    uint64_t size;              // bytes of P.ccd
    hf_ascii *coder;            // the byte code of every text
    FILE *file;                 // P.ccd open for reading when it is not mapped, or null
};

// Life cycle. The record owns its offsets, its code, its mapping and its stream.
rux_concordance *init_rux_concordance();   // empty; null when memory ran out
// Frees the offsets, unmaps P.ccd, closes the stream (p_fclose_rux), frees the
// code and the record. Null passes.
void rm_rux_concordance(rux_concordance *ccd);

// Stored form inside P.idx (little-endian):
//   int32   count
//   count × uint64   offsets, never decreasing, none past size
//   uint64  size
//   the code in the file form of hf_ascii (write_hf_ascii)
// 1 when written; 0 on a write error, or after "concordance without a code\n" or
// "concordance of too many documents (%u)\n" (code 0).
int write_rux_concordance(FILE *file, const rux_concordance *ccd);
// A new record (no mapping, no stream), or null after "Truncated concordance: ...",
// "Corrupt concordance: ..." or the code reader's error (all code 0).
rux_concordance *read_rux_concordance(FILE *file);

// ---------------------------------------------------------------- coding
// A text given as pieces of one buffer, so that it is coded without being gathered: the
// pieces one after another (a piece that leaves the buffer is passed over), each line end
// ("\n", "\r") read as a blank, up to the first NUL byte.
struct rux_text_pieces {
    const char *text;        // the buffer the pieces are cut from
    uint64_t length;         // its bytes
    const uint64_t *pairs;   // 2 × count values: start and length of each piece
    uint64_t count;
};

// The code that coding starts with before any text is seen: every byte value counted once.
hf_ascii *make_default_coder_rux_concordance();
// The code trained on the index's first text: every byte value counted once, plus once for
// each of its bytes (null text: none). Null when memory ran out.
hf_ascii *make_coder_rux_concordance(const char *first_text);
// The same, trained on a text given as pieces.
hf_ascii *make_coder_pieces_rux_concordance(const rux_text_pieces *first);
// Codes the NUL-terminated text and the end mark into out (replacing what it held); the
// byte length, or 0 after "Invalid character specified ..." for a byte the code lacks or
// when out could not grow.
uint64_t hf_ascii_encode_concordance_rux(d_string *out, const char *text, const hf_ascii *coder);
// The same code written to file as it is made, a few kilobytes at a time, so that a long
// text's code is never held whole. The byte length, or 0 after "Invalid character specified
// ..." (nothing written then) or when a write fails.
uint64_t hf_ascii_write_concordance_rux(FILE *file, const char *text, const hf_ascii *coder);
// The same for a text given as pieces: the code of the gathered text.
uint64_t hf_ascii_write_pieces_concordance_rux(FILE *file, const rux_text_pieces *pieces, const hf_ascii *coder);
// Decodes length bytes of code up to the end mark; out holds the text, NUL-terminated.
// A code damaged so that no end mark lies within its bytes stops at its last whole
// codeword. The text's length.
uint64_t hf_ascii_decode_concordance_rux(d_string *out, const unsigned char *code, uint64_t length,
                                         const hf_ascii *coder, rux_engine *engine);

// The code of document doc into out: from the mapping, else read from the stream under the
// concordance lock. Its byte length (0 for a document the record does not cover, or for a
// read that failed, reported as "can't read concordance of document %u\n").
uint64_t get_code_rux_concordance(d_string *out, const rux_concordance *ccd, uint32_t doc);
// The text of document doc decoded into out; its length (0 when it has none).
uint64_t get_text_rux_concordance(d_string *out, const rux_concordance *ccd, uint32_t doc, rux_engine *engine);

// ---------------------------------------------------------------- writing P.ccd
// Writes P.ccd document after document the way the build does: the first text trains the
// code (every byte value counted once, plus once for each byte of that text), and every
// text is coded with it.
struct rux_ccd_writer;
// Creates path; null after "%s: cannot open file\n" (code 0) or when memory ran out.
rux_ccd_writer *open_ccd_writer_rux_concordance(const char *path);
// Appends the next document's text; 1, or 0 on a write or coding error (the writer then
// refuses everything after it).
int add_text_ccd_writer_rux_concordance(rux_ccd_writer *writer, const char *text);
// Closes the file. The record of what was written (no mapping, no stream) when every write
// and the close succeeded; otherwise null after "%s: cannot write concordance\n" (code 0).
// The writer is freed either way.
rux_concordance *close_ccd_writer_rux_concordance(rux_ccd_writer *writer);

// The concordance lock, created once for the process; 1, or 0 after raising
// "failed to initialize rux_concordance_lock\n" (code 0) when it cannot be made.
int init_rux_concordance_lock();

