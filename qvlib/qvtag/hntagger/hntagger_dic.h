// hntagger_dic: the lexicon of the rule-based tagger. Maps each word form (or, in a suffix
// dictionary, each word ending) to a shared set of analyses, a tag plus a rule that turns the
// word into its root; owns the tag alphabet every other part of the tagger numbers its
// symbols with, the codes of the special tags, the optional internal-to-external tag mapping
// and the optional case-semantics table. Read-only once built or read: lookups write only
// into the caller's table.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_val;
struct case_semantic_ext;
struct d_string;
struct dl_tab;
struct fso;
struct hash_string;
struct hntagger;
struct hntagger_internal;
struct hntagger_result;

constexpr int32_t HNTAGGER_DIC_TYPE = 928383892;   // record type code
constexpr int32_t HNTAGGER_DIC_VERSION = 4;         // all nine special tags
constexpr uint32_t HNTAGGER_END_OF_SET = 100000001; // ends each analysis set and each tag list
constexpr uint32_t HNTAGGER_MIN_SUFFIX = 4;         // shortest ending a suffix lookup trusts

struct hntagger_dic {
    int32_t count;                   // use count
    int32_t owner;                   // owner tag
    alph_o *tag_alphabet;            // dictionary alphabet: tags (":NN"), rule words, classes, concepts
    int32_t inc_tag;                 // ":inc": words the dictionary does not know
    int32_t proper_noun_tag;         // ":PN": unknown capitalised words
    int32_t sep_tag;                 // ":sep"
    int32_t digit_tag;               // ":digit"
    int32_t file_tag;                // ":file"
    int32_t url_tag;                 // ":url"
    int32_t date_tag;                // ":date"
    int32_t time_tag;                // ":time"
    int32_t newline_tag;             // ":newline"
    uint32_t max_tag;                // highest tag code of a dictionary entry (0 before any)
    uint32_t max_mapped_tag;         // highest code after the tag mapping
    int32_t *external_tags;          // max_tag + 1 external codes, or null without a mapping
    int32_t suffix_mode;             // 1: word_fso holds reversed word endings
    uint8_t *suffix_ok_flags;        // suffix mode: per set, 1 when it may end a longer word
    fso *word_fso;                   // directly indexed dictionary: word -> set index + 1
    uint32_t set_count;              // analysis sets
    int32_t *set_start;              // per set, its first entry
    uint32_t entry_count;            // entries, end markers included
    int32_t *entry_tags;             // tag code per entry; each set ends with HNTAGGER_END_OF_SET
    int32_t *entry_cut;              // bytes cut from the end of the word for the root
    int32_t *entry_text_offset;      // offset of the root ending in entry_texts
    uint32_t text_size;              // bytes of entry_texts
    char *entry_texts;               // root endings, each NUL-terminated
    int32_t has_case_semantics;      // 1 when case_semantics is present
    case_semantic_ext *case_semantics;   // lower-casing table, or null
};

// ---------------------------------------------------------------- life cycle
// Zeroed record whose nine special tag codes are QV_NONE; null when memory ran out.
hntagger_dic *init_hntagger_dic();
// Drops one reference (nothing unless owner matches while others hold it); at the last the
// alphabet, the automaton and the case semantics are released and the arrays freed.
void rm_hntagger_dic(hntagger_dic *dic, int32_t owner);

// ---------------------------------------------------------------- building
// A new dictionary from the text files named in the builder's option map: "dic" (required),
// "suffix_dic" (present: a suffix dictionary), "tag_mapping". Its working file lives in a
// fresh private directory under temp_parent (the environment's temporary directory when
// null) and is removed with it. Null without "dic", or after "%s: cannot open file\n" or the
// temporary file's error.
hntagger_dic *build_hntagger_dic(const at_val *options, const char *temp_parent = nullptr);
// Records that the internal tag named input (":" added when missing) is called output
// outside. 1; 0 after "Unknown input tag name in tag mapping: %s.\n" (nothing changes) or
// when memory ran out. The scratch strings are the caller's.
int add_tagmap_hntagger_dic(hntagger_dic *dic, const char *input, const char *output, d_string *scratch1,
                            d_string *scratch2);

// ---------------------------------------------------------------- files
// Record layout in hntagger_dic.cpp (type code, version chosen from the compatibility date).
// 1, or 0 on a write error.
int write_hntagger_dic(FILE *file, const hntagger_dic *dic);
// A new record, or null after "Incorrect object type (%u)\n", "Unknown version (%u)\n" or a
// cut or corrupt record.
hntagger_dic *read_hntagger_dic(FILE *file);
// The record version a writer uses under the current compatibility date.
int32_t version_hntagger_dic();

// ---------------------------------------------------------------- lookups
// The word's tags (then HNTAGGER_END_OF_SET) into tags; the analysis set used for roots
// into set (QV_NONE when none). lower is the word wholly lower-cased, first_lower the word
// with its first byte lower-cased. The number of tags, 0 for an unknown word.
uint32_t lookup_g_word_hntagger_dic(dl_tab *tags, uint32_t *set, const char *word, int sentence_initial,
                                    const char *lower, const char *first_lower, int case_insensitive,
                                    const hntagger_dic *dic);
// The root of word's text for tag through the analysis set into root: 1 when the set holds
// an entry with that tag; 0 (root = the word) otherwise or for set QV_NONE.
int root_of_word_hntagger_dic(d_string *root, const char *word, uint32_t set, uint32_t tag,
                              const hntagger_dic *dic);
// The same for word index of the result's sentence.
int get_root_from_code_hntagger_dic(d_string *root, uint32_t word_index, uint32_t set, uint32_t tag,
                                    const hntagger_result *result, const hntagger_internal *internal,
                                    const hntagger *tagger);
// A new string hash (251 buckets) holding, with info 1, the external name without ":" of
// every tag code 0 .. max_tag; null when memory ran out.
hash_string *create_taglist_hash_hntagger(const hntagger *tagger);
// "INTERNAL:%s EXTERNAL:%s\n" per code with a mapping, else "%s\n".
void display_taglist_hntagger(FILE *file, const hntagger *tagger);
// Process-wide, set before tagging starts: suffix lookups accept only proper endings.
void set_reverse_compound_only(int flag);
