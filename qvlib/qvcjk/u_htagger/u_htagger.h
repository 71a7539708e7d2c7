// u_htagger: the hierarchical Unicode tagger. Mode 0 runs a pattern tagger (htagger) over
// the words a Unicode segmenter cuts, with a character map for the caller's encoding and an
// optional phrase matcher for noun phrases; modes 1 to 4 hand the text to a dictionary
// tagger (tagger_o) whose tags an optional syntax file maps to pattern symbols. Read-only
// once built or read; every call's state lives in a per-thread u_htagger_engine. Modules:
// u_htagger.h (records, builders, syntax, access, release), u_htagger_file.h (file form),
// u_htagger_image.h (memory images), u_htagger_tag.h (tagging), u_htagger_result.h.
#pragma once

#include <cstdint>

struct alph_o;
struct chmap;
struct d_string;
struct d_ustring;
struct dl_tab;
struct fpat;
struct hash_string;
struct htagger;
struct htagger_engine;
struct mdic;
struct mdic_o;
struct plmr;
struct tagger_o;
struct tokenizer_o;
struct u_tokenizer_o;

constexpr int32_t U_HTAGGER_TYPE = 304543;          // file and record type code, also the embedding marker
constexpr int32_t U_HTAGGER_MODE_HTAGGER = 0;       // pattern tagger over a segmenter
constexpr int32_t U_HTAGGER_MODE_ARABIC = 1;        // tagger kinds 1 (arabic) and 5 (ar)
constexpr int32_t U_HTAGGER_MODE_KOREAN = 2;        // tagger kinds 2 (korean) and 4 (kr)
constexpr int32_t U_HTAGGER_MODE_THAI = 3;          // tagger kind 3
constexpr int32_t U_HTAGGER_MODE_PERSIAN = 4;       // tagger kind 6 (fa)
constexpr uint32_t U_HTAGGER_END_OF_SYMBOLS = 100000001;   // ends the symbols of a tag

// The modes whose words come from a member dictionary tagger.
constexpr bool dictionary_mode_u_htagger(int32_t mode)
{
    return mode >= U_HTAGGER_MODE_ARABIC && mode <= U_HTAGGER_MODE_PERSIAN;
}

struct u_htagger {
    int32_t mode;                // U_HTAGGER_MODE_
    int32_t use_count;           // uses
    int32_t owner;               // owning thread id; -1 in a relocated image
    tagger_o *tagger;            // modes 1 to 4
    struct htagger *htagger;     // mode 0
    u_tokenizer_o *utkzo;        // mode 0: the word segmenter
    struct chmap *chmap;         // always in mode 0, optional in modes 1 to 4
    alph_o *syntax_alph;         // optional (modes 1 to 4): tags and symbols; "##", "WORD", "CAN" first
    dl_tab *class_start;         // per tag letter, index in class_members of its first symbol
    dl_tab *class_members;       // symbol letters of every tag line, line after line
    int32_t syntax_size;         // letter of the last tag line plus one; 0 without syntax
    fpat *np_patterns;           // optional noun-phrase matcher (mode 0)
    plmr *image_pool;            // relocated image only: the pool its headers came from, when owned
};

// Per-thread scratch of tagging calls. The strings and tables stand for the container pool
// of the record's design: the tagging sequence needs a fixed set, so they are held by name.
struct u_htagger_engine {
    int32_t use_count;           // uses
    int32_t owner;               // owning thread id
    d_ustring *text;             // the text in UCS-2
    d_ustring *word;             // one word's UCS-2 text
    d_string *tagging_text;      // words joined by spaces, handed to the pattern tagger
    d_string *word_utf8;         // one word in UTF-8
    d_string *info;              // one word's information, then its entry string
    d_string *work;              // scratch
    dl_tab *char_to_byte;        // per UCS-2 unit of the text, its byte offset (UTF-8 input)
    dl_tab *word_map;            // per byte of one word, the index of its unit in the word
    dl_tab *byte_to_char;        // per byte of the tagging text, the unit of the text it came from
    d_string *tag_line;          // noun phrases: "/tag/" of every word
    dl_tab *tag_line_words;      // noun phrases: per byte of tag_line, its word
    dl_tab *occurrences;         // noun phrases: matches (start, end) in tag_line
    dl_tab *infos;               // noun phrases: their information numbers
    dl_tab *inside;              // noun phrases: per byte of the text, 1 inside a title
    htagger_engine *hengine;     // the pattern tagger's engine
    hash_string *lexicon;        // words of the current call -> their entry strings
};

// ---------------------------------------------------------------- builders
// Mode 0 from the pattern tagger's resources (build_htagger with the rules before the
// automaton), a segmenter file, a character map file and an optional phrase matcher file.
// Use count 0; unreadable parts stay null. Null only when memory ran out.
u_htagger *build_u_htagger(const char *tokenizer_path, const char *dictionary_path, const char *classifier_path,
                           const char *automaton_path, const char *rules_path, const char *syntax_path,
                           const char *utokenizer_path, const char *chmap_path, const char *np_path);
// Modes 1 to 4 over a dictionary tagger file, with an optional character map and syntax
// file. A tagger of kind 0 or above 6 raises "unknown tagger_o type\n" (code 0) and the record
// keeps mode 0. Null only when memory ran out.
u_htagger *build_from_tagger_o_u_htagger(const char *tagger_path, const char *chmap_path, const char *syntax_path);
// The mode that serves a dictionary tagger of this kind, or -1 for a kind no mode serves.
int32_t mode_of_kind_u_htagger(int32_t kind);
// A new empty record (mode 0, every part null, use count 0), or null.
u_htagger *init_u_htagger();

// ---------------------------------------------------------------- syntax
// Reads tag lines "tag symbol/symbol/..." into the syntax fields, replacing any held. 1; 0
// after "Unable to open %s." (code 0) or when memory ran out (no syntax then). A tag met
// before (as a tag or a symbol) raises "%s redefined." (code 0) and its line is still taken.
int set_syntax_uhtagger(u_htagger *tagger, const char *path);
// The symbol letters of tag name (empty: "inc") from index 0, then U_HTAGGER_END_OF_SYMBOLS;
// only that end for an unknown tag or a tagger without syntax. With an htagger, its answer.
// The number of symbols; 0 also for a null argument.
int get_pps_syntax_uhtagger(dl_tab *out, const char *name, const u_htagger *tagger);

// ---------------------------------------------------------------- access (borrowed, null for none)
chmap *get_chmap_u_htagger(const u_htagger *tagger);
u_tokenizer_o *get_utkzo_u_htagger(const u_htagger *tagger);
tagger_o *get_tagger_o_u_htagger(const u_htagger *tagger);
// The byte tokenizer: the htagger's own, else the member tagger's for kinds 1 to 6.
tokenizer_o *get_tkzo_u_htagger(const u_htagger *tagger);
mdic_o *get_mdic_o_u_htagger(const u_htagger *tagger);   // modes 1 and 2 only
mdic *get_mdic_u_htagger(const u_htagger *tagger);       // modes 1 and 2 only
// With a kr tagger (kind 4), its consolidation switch; nothing otherwise. Set before
// threads share the tagger.
void set_consolidate_u_htagger(u_htagger *tagger, int32_t flag);

// ---------------------------------------------------------------- release
// Use count 2 or more: one less when owner matches. Below 2: freed whatever the owner, with
// its parts. A relocated image is ended with rm_offset_u_htagger instead.
void rm_u_htagger(u_htagger *tagger, int32_t owner);

// ---------------------------------------------------------------- engines
u_htagger_engine *init_u_htagger_engine();   // null when memory ran out
// Nothing unless owner matches; one use less at 2 or more; otherwise freed.
void rm_u_htagger_engine(u_htagger_engine *engine, int32_t owner);
