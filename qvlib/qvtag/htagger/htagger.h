// htagger: the pattern tagger most callers use. It comes in two forms: wrapped, holding a
// rule-based tagger (hntagger) that does the work, or own, holding a morphological
// dictionary, lexical patterns (a phrase classifier), a grammar automaton with its rule
// table, a tokenizer and syntax classes, and tagging with them (htagger_tag.h,
// htagger_patterns.h). A built, read or mapped tagger is read-only; every call's state
// lives in a per-thread htagger_engine. Modules: htagger.h (records, life cycle, text
// resources), htagger_file.h (file form), htagger_tag.h (tagging), htagger_patterns.h
// (matchers), htagger_result.h (what a call produced), htagger_image.h (memory images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct chmap;
struct classifier;
struct d_strings;
struct dl_tab;
struct fso;
struct hntagger;
struct mdic;
struct plmr;
struct sentence_tkzo;
struct static_hash_string;
struct tokenizer_o;

constexpr int32_t HTAGGER_TYPE = 430240;          // file and record type code
constexpr int32_t HTAGGER_WRAPPED_MARKER = 98237483;   // the hntagger record follows
constexpr int32_t HTAGGER_TAG_MAP_MARKER = 2987832;    // the output-tag table follows
constexpr uint32_t HTAGGER_END_OF_CLASS = 100000001;   // ends a syntax-class member list

// Rule table of the grammar automaton: rule i ends in the final states of type i + 1.
struct htag_rules {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag
    int32_t nb_rules;                // rules read from a rules text file (0 when read from a tagger file)
    d_strings *patterns;             // pattern text of each rule, for display
    d_strings *outputs;              // output tags of each rule, one per matched element, '/'-separated
    dl_tab *priorities;              // priority of each rule
};
static_assert(sizeof(htag_rules) == 40, "htag_rules is its 40-byte image header");
static_assert(offsetof(htag_rules, patterns) == 16 && offsetof(htag_rules, priorities) == 32);

struct htagger {
    uint32_t count;                  // use count
    int32_t owner;                   // owner tag; -1 in a header rebuilt over a memory image
    void *image_base;                // address the image was made at
    void *image_map;                 // mapped file region of a loaded image
    uint64_t image_length;           // its length
    plmr *image_pool;                // relocated headers of a mapped or attached image, when owned
    struct hntagger *hntagger;              // wrapped form: the tagger doing the work; else null
    int32_t internal_encoding;       // encoding the tagger expects (0 not set, 3 ISO-8859-1)
    struct mdic *mdic;                      // own form from here on
    fso *grammar;                    // grammatical patterns; final state type = rule + 1
    tokenizer_o *tokenizer;
    classifier *lexical_patterns;    // phrases of the lexical rules with their information
    htag_rules *rules;
    alph_o *syntax_alph;             // class names and members: "##", "WORD", "CAN" first
    dl_tab *class_starts;            // per letter, index of its first member in class_members
    dl_tab *class_members;           // member letters, class after class
    static_hash_string *output_tags; // tag name -> reported tag name, or null
};
static_assert(sizeof(htagger) == 128, "htagger is its 128-byte image header");
static_assert(offsetof(htagger, hntagger) == 40 && offsetof(htagger, internal_encoding) == 48);
static_assert(offsetof(htagger, mdic) == 56 && offsetof(htagger, output_tags) == 120);

// ---------------------------------------------------------------- life cycle and accessors
// Own form from the six text resources; use count 0. Unreadable parts stay null (a grammar
// file whose header is not a saved automaton leaves grammar null).
htagger *build_htagger(const char *tokenizer_path, const char *dictionary_path, const char *classifier_path,
                       const char *rules_path, const char *grammar_path, const char *syntax_path);
// Wrapped form over a rule-based tagger, which takes one use.
htagger *hntagger_to_htagger(hntagger *tagger);
// One use less, or (use count 0 or 1, whatever the owner) the tagger and its parts freed.
void rm_htagger(htagger *tagger, int32_t owner);
void acquire_htagger(htagger *tagger);
void release_htagger(htagger *tagger);   // never below 0; null: nothing
int32_t get_internal_encoding_htagger(const htagger *tagger);
const chmap *get_chmap_htagger(const htagger *tagger);   // wrapped tagger's case map, or null
hntagger *get_hntagger_htagger(const htagger *tagger);
int add_compounds_to_htagger(htagger *tagger, const char *path);
int add_compounds_buff_to_htagger(htagger *tagger, const char *buffer, size_t length);
int set_tkzo_htagger(htagger *tagger, tokenizer_o *tokenizer);   // 1 when set, 0 for none
int set_stkzo_htagger(htagger *tagger, sentence_tkzo *sentence_tokenizer);

// ---------------------------------------------------------------- text resources
// Rules text: entries pattern '$' output '$' priority (read as atol reads it); scanning a
// line for the next entry resumes right behind the second '$'.
htag_rules *init_htag_rules();   // empty lists; null when memory ran out
htag_rules *load_rules(const char *path);   // null, silently, when the file cannot be opened
void rm_htag_rules(htag_rules *rules, int32_t owner);   // nothing unless owner matches
// Syntax classes, one a line: name, blanks, '/'-separated members. 1; 0 after "Unable to
// open %s." (code 0; the classes held stay) or when memory ran out (no classes then). A
// known name raises "%s redefined." (code 0) and the reading goes on.
int set_syntax_htagger(htagger *tagger, const char *path);
// Members of the class (an empty name stands for "inc") from index 0, then
// HTAGGER_END_OF_CLASS; only that end for an unknown name. The member count.
int get_pps_syntax_htagger(dl_tab *out, const char *name, const htagger *tagger);
// load_htagger with the tag map text (lines name '=' output) as output_tags; null when the
// tagger cannot be loaded, the tagger unchanged after "Couldn't open %s" (code 0).
htagger *load_tagmap_htagger(const char *tagger_path, const char *map_path);
