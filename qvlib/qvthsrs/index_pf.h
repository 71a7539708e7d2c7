// index_pf: the word position index. A word-number transducer (tr_l143: each word to its
// number 0..n-1) and position tables: one position per word (layout 1) or a first position
// and a list of deltas to the others (layout 2). Builders read "word SEP position" lines.
// Loaded indexes are read-only and may be queried from several threads.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvthsrs/index_o.h"

struct d_string;
struct dl_tab;
struct fso;

constexpr uint32_t INDEX_PF_ONE_POSITION = 1;    // layout 1
constexpr uint32_t INDEX_PF_POSITIONS = 2;       // layout 2
constexpr int32_t INDEX_PF_VERSION = 1;
constexpr int32_t INDEX_PF_HAS_SECOND = 543;           // in the file: a second transducer follows
constexpr int32_t INDEX_PF_NO_SECOND = 100000000;      // in the file: none

struct index_pf {
    int32_t count;           // uses held
    uint32_t layout;         // 1 or 2
    int32_t reserved;        // written and read, always 0
    fso *words;              // word-number transducer (first numbers)
    uint32_t nb_first;       // first-position table
    int32_t *first;
    fso *repeated;           // layout 2: numbers of the words with several positions, or null
    uint32_t nb_starts;      // layout 2: list starts, by second number (first without repeated);
    int32_t *starts;         //   0 for a word with one position, else an index into deltas
    uint32_t nb_deltas;      // layout 2: lists of deltas between further positions, each ended by 0;
    int32_t *deltas;         //   entry 0 holds no list
};

// Life cycle.
index_pf *init_index_pf();            // empty; null when no memory
// With 2 uses or more lowers the count; otherwise releases the transducers and frees the
// tables and the record. Null passes.
void rm_index_pf(index_pf *index);
int assert_struct_index_pf(const index_pf *index);   // 1

// Builders. Source lines: "word", separator, decimal position; CR and LF removed, empty lines
// skipped. New index, or null after "I can't open %s.", the automaton builder's error, or
// (layout 2) "I can't open the working file %s." or a word whose positions do not rise.
// temp_parent: where the private working directories go (null: the environment's temporary
// directory); they are removed before the builder returns.
index_pf *file_uniqu_to_index_pf(const char *path, char separator, const char *temp_parent = nullptr);   // layout 1
// Layout 2.
index_pf *file_multiple_to_index_pf(const char *path, char separator, const char *temp_parent = nullptr);
// Replaces each transducer by its multi-band Huffman form; 1, or 0 (index unchanged) when a
// conversion failed.
int zip_fso_in_index_pf(index_pf *index);

// Queries. scratch receives the transduction (and, for positions_index_pf, the positions).
// The positions of word written into out from index 0; their number, 0 when absent.
uint32_t positions_index_pf(dl_tab *out, const char *word, index_pf *index);
uint32_t nbPositions_index_pf(const char *word, index_pf *index, dl_tab *scratch);
int hasPosition_index_pf(const char *word, index_pf *index, dl_tab *scratch);   // 1 or 0

// Body (little-endian int32 fields):
//   version 1; layout; reserved 0
//   the word-number transducer (its write slot: tag then body)
//   first count, first count × int32
//   layout 2: 543 then the second transducer, or 100000000;
//             start count, start count × int32; delta count, delta count × int32
int write_index_pf(FILE *file, const index_pf *index);   // 1, or 0 on a write error or "Unknown type."
// New index, or null after "Unknown version.", "Unknown type.", a transducer's error, a
// truncated table, or tables that point outside one another.
index_pf *read_index_pf(FILE *file);

// The index_o kind (tag 4393425).
index_o *init_index_o_index_pf();              // slots filled, no record
index_o *index_pf_to_index_o(index_pf *index); // a new index_o over index, whose use count rises
int hasPositionO_index_pf(index_o *index, const char *word);
uint32_t nbPositionsO_index_pf(index_o *index, const char *word);
uint32_t positionsO_index_pf(index_o *index, dl_tab *out, const char *word);
int writeO_index_pf(index_o *index, FILE *file);
void *readO_index_pf(index_o *index, FILE *file);
void rmO_index_pf(index_o *index);
