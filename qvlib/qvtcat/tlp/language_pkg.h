// Language package: for one language, what the rule builders and the query side need to look
// at words: a word tagger, a generation and an analysis dictionary, noun-phrase and
// proper-name grammars, a case table, a compound matcher and user-defined equivalents. Its
// main service turns a word into the other inflected forms of its lemma, restricted to the
// tags the options or the package's own tag prefixes allow. A package is read-only once built
// or read and may be shared; every call that needs scratch takes the caller's per-thread
// language_pkg_mem_engine (language_pkg_context.h).
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic;
struct clmatcher;
struct d_string;
struct dl_tab;
struct fso;
struct language_pkg_context;
struct language_pkg_mem_engine;
struct mdic;
struct static_hash_string;
struct tag_result;
struct wtagger;

constexpr int32_t LANGUAGE_PKG_TYPE = 123098;          // record type and stand-alone file type
constexpr int32_t LANGUAGE_PKG_VERSION = 6;            // written; 2 to 6 read
constexpr int32_t LANGUAGE_PKG_WTAGGER_MARKER = 430238;
constexpr int32_t LANGUAGE_PKG_MDIC_MARKER = 90532;
constexpr int32_t LANGUAGE_PKG_GRAMMAR_MARKER = 543;
constexpr int32_t LANGUAGE_PKG_CASE_MARKER = 230983;
constexpr int32_t LANGUAGE_PKG_COMPOUNDS_MARKER = 3402938;
constexpr int32_t LANGUAGE_PKG_USER_MARKER = 2987832;
constexpr int32_t LANGUAGE_PKG_ABSENT = 100000000;     // marker of a missing optional object
constexpr int32_t LANGUAGE_PKG_NO_TAG = 100000000;     // tag number no word's tag equals

struct language_pkg {
    int32_t ref_count;                     // use count; a new package has 0
    int32_t owner;                         // owner tag
    int32_t version;                       // file version read (2 to 6), 1 for the old format, 0 after a build
    wtagger *tagger;                       // shared or null
    mdic *generation_dic;                  // shared or null: lemma -> forms ("form:tag" entries)
    mdic *analysis_dic;                    // shared or null: form -> analyses; only without a tagger
    int32_t adj_tag;                       // tag numbers in the tagger's tag alphabet
    int32_t noun_tag;
    int32_t npl_tag;
    int32_t pn_tag;
    int32_t language;                      // language number
    fso *np_grammar;                       // shared or null: noun-phrase patterns over the tags
    fso *pn_grammar;                       // shared or null: proper-name patterns
    case_semantic *case_sem;               // shared or null: lower-cases words before lookup
    clmatcher *compounds;                  // shared or null: the known compounds
    static_hash_string *user_equivalents;  // shared or null: word -> "a,b,c" group
    int32_t nb_expand_tags;                // tag prefixes in expand_tags
    dl_tab *expand_tag_offsets;            // or null: offset of each prefix in expand_tags
    d_string *expand_tags;                 // or null: the prefixes, each ended by NUL
};

// ---------------------------------------------------------------- life cycle
language_pkg *init_language_pkg();   // every field zero or empty; null without memory
// A new package holding one use of each object given; the analysis dictionary is required.
// With a tagger the analysis dictionary becomes the tagger's word-dictionary dictionary and
// both grammars are required. Null after the error raised.
language_pkg *build_language_pkg(wtagger *tagger, mdic *generation_dic, mdic *analysis_dic, int32_t language,
                                 fso *np_grammar, fso *pn_grammar, case_semantic *case_sem, clmatcher *compounds);
// The older form: a tagger (required) and its dictionaries only.
language_pkg *build_language_pkg_old(wtagger *tagger, mdic *generation_dic, mdic *analysis_dic);
// Nothing unless owner matches; below a count of 2 everything is released, else the count drops.
void rm_language_pkg(language_pkg *pkg, int32_t owner);

// ---------------------------------------------------------------- files
int write_language_pkg(FILE *file, const language_pkg *pkg);   // 1, or 0 on a write error
// Null on a wrong type code (no message) or after "Unknown file version (%u)\n" (code 0), or
// after the error of a sub-object reader.
language_pkg *read_language_pkg(FILE *file);
language_pkg *read_language_pkg_old(FILE *file);   // the headerless older format
// Opens the path, reads the file header; type 123098 reads the record, anything else the old
// format from the first byte. Null after "%s: cannot open file\n" (code 0) or a reader's error.
language_pkg *load_language_pkg(const char *path);

// ---------------------------------------------------------------- words
// The analyses of word ("lemma:tag" each, NUL-separated from position 0 of out); their count.
uint32_t morpho_analyze(d_string *out, const char *word, const mdic *dictionary);
// The analyses through the package's tagger dictionary (or analysis_dic) into out, at most
// capacity bytes with the last NUL included; analyses that do not fit are left out of the
// count. Their count.
uint32_t morpho_analyze_tlp(char *out, uint32_t capacity, const char *word, const language_pkg *pkg,
                            language_pkg_mem_engine *engine);
// The morphological equivalents of word into out from position 0, NUL-separated; their count.
// The context may be null (the package's own tag prefixes then decide).
uint32_t generate_morpho_equivalent_language_pkg(d_string *out, const char *word, const language_pkg_context *context,
                                                 const language_pkg *pkg, language_pkg_mem_engine *engine);
int should_expand_tag_language_pkg(const char *tag, const language_pkg *pkg);   // 1 or 0
// Replaces the tag prefixes from a comma-separated list ("Nouns, Verbs" gives N and V); 1.
int add_tags_language_pkg(language_pkg *pkg, const char *tags);
// Replaces the user equivalents from a file of "head:eq1,eq2" lines; 1, or 0 after
// "%s: cannot open file\n" (code 0) with the previous equivalents kept.
int add_user_language_pkg(language_pkg *pkg, const char *path);
// The name of the package's language into destination (at least 64 bytes); destination.
char *get_language_language_pkg(char *destination, const language_pkg *pkg);

// ---------------------------------------------------------------- tagging
tag_result *init_tag_result_tlp(const language_pkg *pkg);
// The text tagged into r with its compounds; the number of words.
uint32_t tag_string_tlp(tag_result *r, const char *text, const language_pkg *pkg, language_pkg_mem_engine *engine);
// The first tag name of each word, one blank between them, into out (at most capacity bytes,
// NUL included: names that do not fit are left out), and the first and last byte of at most
// maximum words. The number of tagged words (not bounded by maximum); 0 when nothing was tagged.
uint32_t tag_string(char *out, uint32_t capacity, uint32_t *starts, uint32_t *ends, uint32_t maximum, const char *text,
                    const language_pkg *pkg, language_pkg_mem_engine *engine);
// Runs the compound matcher over text (mode 1) when the package has one; always 0.
uint32_t get_compounds_language_pkg(dl_tab *word_bounds, dl_tab *char_bounds, d_string *out, const char *text,
                                    const language_pkg *pkg);
