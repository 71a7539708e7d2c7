// rtn and rtn_l44: context-free grammars held as one automaton of rules. A rule X -> s1 .. sn
// is the path X s1 .. sn from state 0 to a final state; the letters leaving state 0 are the
// rule heads. Each record keeps the terminal flags, the root, the any-terminal letter "?"
// and per rule head its open and close bracket letters, with which the parser writes parse
// trees. Built from grammar files, bracketed texts or automata; stored as files and (rtn) as
// memory images. The parser and the flattening (rtn_earley.h, rtn_flatten.h) only read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l44;
struct fso;
struct image_extent;
struct plmr;

constexpr int32_t RTN_FILE_TYPE = 837576;    // first word of write_rtn
constexpr int32_t RTN_FILE_VERSION = 2;
constexpr int32_t RTN_L44_TYPE = 83757;      // file type of write_rtn_l44 (after 106)
constexpr const char *RTN_ROOT_HEAD = "NROOT";
constexpr const char *RTN_END_TEXT = "$";
constexpr const char *RTN_ANY_TEXT = "?";

// 64 bytes, the memory image's layout.
struct rtn {
    uint32_t count;          // uses
    int32_t owner;           // owner tag; -1 over an image
    uint32_t nb_letters;     // alphabet size once the bracket letters and the root rule are in
    uint32_t root;           // the root rule head (NROOT once built), or QV_NONE
    uint32_t any_letter;     // the letter of "?", or QV_NONE
    uint32_t reserved;       // zero
    uint8_t *flags;          // per letter: 1 terminal, 0 rule head
    uint32_t flags_length;
    uint32_t table_length;   // entries of each bracket table
    uint32_t *close;         // per rule head its close letter; QV_NONE otherwise
    uint32_t *open;          // per rule head its open letter; QV_NONE otherwise
    fso *automaton;          // the rules, one band; its band-0 alphabet numbers every letter
};
static_assert(sizeof(rtn) == 64);
static_assert(offsetof(rtn, flags) == 24 && offsetof(rtn, flags_length) == 32);
static_assert(offsetof(rtn, close) == 40 && offsetof(rtn, open) == 48 && offsetof(rtn, automaton) == 56);

struct rtn_l44 {
    uint32_t count;
    int32_t owner;
    uint32_t table_length;
    uint32_t root;
    uint32_t any_letter;
    uint8_t *flags;
    uint32_t flags_length;
    uint32_t *close;
    uint32_t *open;
    at_l44 *automaton;   // the rules, owned
};

// Life cycle: empty records (root and any-letter QV_NONE); rm_ drops one use (the record
// goes below two, a wrong owner changes nothing); free_ frees at once. Null passes.
rtn *init_rtn();
rtn_l44 *init_rtn_l44();
void rm_rtn(rtn *r, int32_t owner);
void free_rtn(rtn *r);
void rm_rtn_l44(rtn_l44 *r, int32_t owner);
void free_rtn_l44(rtn_l44 *r);

// Construction. Each gives a new record, or null after its error (code 0).
// The grammar file: lines starting with "*" are rules "*HEAD = sym sym ..."; "!{...}" is one
// symbol with spaces. A rule line without "=" raises "Incorrect syntax on line: %s." and is
// skipped.
rtn *build_from_gram_file_rtn(FILE *file, const char *root);
// Wraps f (one use taken when its owner is 0): root and "?" letters, flags, bracket letters
// from the first bytes of open and close, then the root rule NROOT -> root $.
rtn *fsobject_to_rtn(fso *f, const char *root, const char *open, const char *close);
rtn_l44 *at_l44_to_rtn_l44(at_l44 *a, const char *root, const char *open, const char *close);   // a taken over
// The root rule head -> current root, end; the counts rise by 2; the new root (head's letter).
uint32_t add_root_rule_rtn(rtn *r, const char *head, const char *end);
uint32_t add_root_rule_rtn_l44(rtn_l44 *r, const char *head, const char *end);
// The grammar whose only parse is the bracketed tree "(S (NP the cat NP) sleeps S)". A
// bracket left open or a close without an open raises "Unbalanced brackets in %s" (null).
rtn *nested_str_to_rtn(const char *text);
rtn_l44 *nested_str_to_rtn_l44(const char *text);
// An rtn over the same at_l44 (wrapped, one use taken) with copies of the tables.
rtn *rtn_l44_to_rtn(rtn_l44 *r);

// Changes.
// Renumbers every letter into alph (texts added when absent); alph becomes band 0's.
void unify_alph_rtn(rtn *r, alph_o *alph);
// Replaces every letter naming a sub-network (open1 name close1, or open2 name ... close2
// with parameters) by the network read from directory "/" name "." extension. The
// directory is required; names that are empty, absolute, hold "/" or a ".." part, and
// files that are not regular are refused ("The network name \"%s\" is refused: %s\n"),
// never looked up elsewhere. 1, or 0 after the error (the grammar unchanged).
int apply_macros(rtn *r, char open1, char close1, char open2, char close2, const char *directory,
                 const char *extension);
// Installs f as the rules automaton (flags grown with 0 bytes); the old one is released.
void adjust_to_new_fso_rtn(rtn *r, fso *f);
// The letter of "_A<counter>" (added when absent); the counter rises by one.
uint32_t get_new_symbol_rtn(alph_o *alph, uint32_t *counter);

// Files. write_: 1, or 0 on a write error. read_: a new record, or null after "Incorrect
// file type", "Unknown version", "The file is of incorrect type." or a truncation error.
int write_rtn(FILE *file, const rtn *r);
rtn *read_rtn(FILE *file);
int write_rtn_l44(FILE *file, const rtn_l44 *r);
rtn_l44 *read_rtn_l44(FILE *file);

// Display and checks.
void display_rtn(FILE *file, const rtn *r);
void display_rtn_l44(FILE *file, const rtn_l44 *r);
int assert_struct_rtn(const rtn *r);   // 1

// Memory image: the 64-byte record, then at multiples of 8 the flags, the close table, the
// open table and the automaton's image. The automaton must have an image (memFSO).
uint64_t mem_rtn(const rtn *r);
uint64_t serialize_rtn(void *buffer, const rtn *r);       // bytes used, 0 after an error
uint64_t serialize_to_file_rtn(FILE *file, const rtn *r);  // bytes written, 0 after an error
// A new record (from pool, else the heap; owner -1) over the image; null after the
// corruption error. A heap record goes with rm_rtn, which frees only what relocation made.
rtn *offset_pointers_rtn_with_plmr(const void *image, const image_extent *extent, plmr *pool);
rtn *offset_pointers_rtn(const void *image, const image_extent *extent);

// Accessors the parser and the flattening share.
inline bool is_terminal_rtn(const rtn *r, uint32_t letter)
{
    return letter >= r->flags_length || r->flags[letter] != 0;
}
alph_o *alph_rtn(const rtn *r);   // band 0's alphabet of the rules, borrowed
