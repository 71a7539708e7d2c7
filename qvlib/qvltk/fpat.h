// fpat: the phrase matcher. A forward automaton with its failure table (Aho-Corasick over
// the automaton's states) finds where an entry ends, a reversed automaton where it starts
// and, summing its outputs, the entry's information number. A matcher may instead be a
// word-dictionary matcher (single_words: a word-number transducer, no failure table, no
// reversed automaton) or a union of member matchers. Built once, read-only afterwards and
// shared by every thread; scratch objects are per caller (fpat_result.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvltk/fpat_result.h"
#include "qvstd/mem_image.h"

struct alph_o;
struct case_semantic;
struct dl_tab;
struct fpat_info;
struct fso;
struct static_dl2_tab;
struct tokenizer_o;

constexpr int32_t FPAT_TYPE = 23984738;           // file type and record tag
constexpr int32_t FPAT_CASE_MARK = 230983;        // a case-semantics table follows
constexpr int32_t FPAT_TOKENIZER_MARK = 8872393;  // a tokenizer follows
constexpr int32_t FPAT_INFO_MARK = 7763782;       // an information table follows
constexpr int32_t FPAT_ABSENT = 100000000;        // an absent optional part
constexpr int32_t FPAT_LIST_END = 100000001;      // ends each symbol list of out_lists
constexpr int32_t FPAT_LAST_VERSION = 10;

struct fpat {
    mmap_top_words top;          // use count, owner tag (-1 over an image), self, map, map_len, pool
    fso *forward;                // entries as byte strings (486949), or a word-number transducer (164)
    int32_t single_words;        // nonzero: word-dictionary matcher
    uint32_t fail_count;         // entries of fail
    dl_tab *fail;                // per state of forward, the state to fall back to
    fso *reversed;               // entries read backwards; outputs sum to the information number
    fso *gram_machine;           // grammar block: second half of the grammar machine, or null
    alph_o *gram_symbols;        // grammar block: symbol number to name
    uint32_t out_first_count;
    int32_t *out_first;          // per output number, index of its list in out_lists
    uint32_t out_lists_count;
    int32_t *out_lists;          // symbol lists, each ended by FPAT_LIST_END
    uint32_t sym_count;
    uint8_t *sym_closes;         // sym_count bytes: 1 where the symbol closes a sub-match
    uint8_t *sym_opens;          // sym_count bytes: 1 where it opens one
    int32_t *sym_nonterminal;    // sym_count values: symbol a closing symbol's sub-match stands for
    int32_t gram_none;           // the symbol number meaning no symbol
    uint32_t gram_state_count;
    int32_t *gram_tab_a;         // three builder tables of gram_state_count values, carried opaque
    int32_t *gram_tab_b;
    int32_t *gram_tab_c;
    uint32_t gram_text_len;
    uint8_t *gram_text;          // gram_text_len bytes (buffer 10 longer), carried opaque
    struct case_semantic *case_semantic;   // optional; counted
    tokenizer_o *tokenizer;      // optional; when present matching goes word by word
    uint8_t separator;           // joins the words of an entry; 0 means '/'
    fpat_info *info;             // optional information table; counted
    int32_t case_insensitive;    // entries were folded to lower case when built
    int32_t char_words_used;     // nonzero when char_words is in use
    uint8_t *char_words;         // 256 bytes: 1 where a byte is a word of its own, or null
    uint32_t member_count;       // nonzero makes the record a union
    fpat **members;              // member_count members (null where unreadable), each holding one use
    static_dl2_tab *extra;       // optional table carried with the matcher, or null
    int32_t extra_rows;          // 0 when extra is absent
};
static_assert(offsetof(fpat, top) == 0, "the image's top words open the record");

// Life cycle. The release frees at a use count of 0 or 1 and lowers it otherwise, but only
// when owner matches the record's tag; a record rebuilt over an image (-1) is never freed
// here. Sub-objects, the grammar block and the members array go with the record.
fpat *init_fpat();                                     // all zero; null when memory ran out
void rm_fpat(fpat *matcher, int32_t owner);            // null passes

// Files. A matcher file is int32 1, int32 23984738, then one matcher record whose layout
// (versions 1 to 10) the compatibility date selects; fpat_io.cpp draws the layouts.
int32_t version_for_date_fpat(uint32_t date);          // 1 to 10 for a compatibility date (0: none set)
int save_fpat(const char *path, fpat *matcher);        // 1, or 0 when the file cannot be made, written or closed
int savef_fpat(FILE *file, fpat *matcher);             // header then record; 1, or 0 on a write error
int write_fpat(FILE *file, fpat *matcher);             // the record; 1, or 0 on a write error
// As write_fpat, but versions 9 and 10 store FPAT_ABSENT in the top record's tokenizer
// place (members keep theirs).
int write_fpat_without_tkzo(FILE *file, fpat *matcher);
// Null after "Unable to open %s.\n", "Incorrect file type in %s.\n" or read_fpat's error.
fpat *load_fpat(const char *path);
// A record of any version, use count 0, or null after "Incorrect file type\n",
// "Unknown version\n", a truncated or damaged stream, or a part's own error.
fpat *read_fpat(FILE *file);

// Readable dump: a union member by member under "FPAT %d:\n"; a plain matcher state by
// state, then its reversed automaton.
void display_fpat(FILE *file, fpat *matcher);
void display_fpat_std(fpat *matcher);
void display_fpat_internal(FILE *file, fpat *matcher);

// Queries.
tokenizer_o *get_tkzo_fpat(const fpat *matcher);                  // the matcher's own tokenizer, or null
int is_case_insensitive_fpat(const fpat *matcher);                // 1 when it or any member folded its entries
int should_call_match_word_string_fpat(const fpat *matcher);      // 1 when it or any member has a tokenizer
