// gram_tokenizer: the rule-based word tokenizer for Latin-script text. Three byte classes
// (alphabetic, separator, digit), an automaton of abbreviations, a case-semantics table and
// a language number decide where words, numbers, dotted and listed abbreviations, dash and
// dot runs, punctuation, "'s", English contractions and URLs begin and end. Built from a
// configuration text, stored in tokenizer files. Kind tag TKZO_GRAMMAR.
//
// A built record is read-only and shared by every thread; the searches write nothing into
// it. Each thread cuts text with tokens of its own: a token from getToken carries its own
// cursor over the abbreviation automaton.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct case_semantic;
struct fso;
struct image_extent;
struct plmr;
struct token;
struct tokenizer_o;

constexpr int32_t GRAM_TOKENIZER_TYPE = 243359;             // first word of the body, equal to the kind tag
constexpr int32_t GRAM_TOKENIZER_VERSION = 2;               // with the glue-dashes flag
constexpr int32_t GRAM_TOKENIZER_VERSION_1 = 1;             // without it
constexpr int32_t GRAM_TOKENIZER_VERSION_2_SINCE = 20040305;   // a set compatibility date before it writes version 1
constexpr int32_t GRAM_TOKENIZER_AUTOMATON_MARKER = 543;
constexpr int32_t GRAM_TOKENIZER_CASE_MARKER = 1;

struct gram_tokenizer {
    uint32_t count;               // use count
    int32_t owner;                // 0 none
    unsigned char *alphabetic;    // 256 flags each
    unsigned char *separator;     // "|" is always a separator, whatever this says
    unsigned char *digit;
    fso *abbreviations;           // final states end listed abbreviations; counted, or null (none listed)
    case_semantic *case_table;    // counted, or null (case classes stay unknown)
    int32_t language;             // language number, 0 when none is set
    int32_t glue_dashes;          // 1: "-" between letters stays inside the word
    int32_t html_characters;      // set by its option; no search reads it, no file stores it
    plmr *pool;                   // a header rebuilt from this region (goes with it), or null
};
// The record opens its memory image as laid out here; the pointers then hold places.
static_assert(sizeof(gram_tokenizer) == 72);
static_assert(offsetof(gram_tokenizer, alphabetic) == 8 && offsetof(gram_tokenizer, case_table) == 40);
static_assert(offsetof(gram_tokenizer, language) == 48 && offsetof(gram_tokenizer, pool) == 64);

// Per-token data of this kind: the token's own cursor over the automaton it was made for.
struct gram_tokenizer_token_data {
    fso *automaton;   // not counted: the record holds it while its tokens live
    void *cursor;     // from the automaton's getTransX, or null
};

// ------------------------------------------------------------------ construction
// Empty tables ("|" a separator), no automaton, no table, language 0, flags 0; null when
// memory ran out.
gram_tokenizer *init_gram_tokenizer();
// One setting per line, the key at the line's start, the value the rest of the line:
//   ALPHABETIC=, SEPERATOR=, DIGIT=   class texts ("[a-zA-Z]") marking the bytes
//   ABREV=          an automaton file (saved fso 543, AT_L13 24 or AT_DIR_13 486949)
//   CASE_SEMANTIC=  a case-semantics text file
//   LANGUAGE=       a language name or code
// Other lines are ignored. A file that does not open ("I can't open %s.") or an ABREV file
// of another type ("Unknown file type in %s.") is reported (code 0, "[%s,%d,%s] error 0."
// form) and its setting skipped. Null only when memory ran out.
gram_tokenizer *read_ascii_gram_tokenizer(FILE *file);
// Below 2 uses: the tables, the automaton and the case-semantics table go with the record
// whatever the owner (nothing for a header over an image, owner -1: rm_client_shmem frees
// it); otherwise the count drops when owner matches.
void rm_gram_tokenizer(gram_tokenizer *gt, int32_t owner);
void acquire_thread_gram_tokenizer(gram_tokenizer *gt, int32_t thread, int force);   // owner set when forced or unowned
int assert_struct_gram_tokenizer(const gram_tokenizer *gt);                          // 1

// ------------------------------------------------------------------ options (before sharing)
void set_glue_dashes_gram_tokenizer(gram_tokenizer *gt);
void set_html_characters_gram_tokenizer(gram_tokenizer *gt);
void expand_utf8_gram_tokenizer(gram_tokenizer *gt);   // bytes 0x80-0xFC alphabetic: UTF-8 stays inside words
// The byte separates tokens silently: neither alphabetic nor a separator.
void set_is_space_gram_tokenizer(gram_tokenizer *gt, unsigned char byte);

// ------------------------------------------------------------------ tokenizing
// The token data of a token that will walk f: a holder with its own cursor (none for a
// null f); null when memory ran out. free_gram_tokenizer_token_data gives both back.
gram_tokenizer_token_data *init_gram_tokenizer_token_data(fso *f);
void free_gram_tokenizer_token_data(gram_tokenizer_token_data *data);
// The token that begins at or after position, looking at no byte at or beyond limit
// (QV_NONE: none) nor past the text's NUL; t filled (start, end inclusive, text, type
// TOKEN_DEFAULT or TOKEN_URL, case_type, sentence_end, dash_glued), or null when none is left.
token *find_token_from_pos_gram_tokenizer(token *t, int32_t position, const char *text, int64_t limit,
                                          const gram_tokenizer *gt);
// First token of a text (progress 0) and the one after the held token (progress raised;
// null for an empty text). t or null.
token *first_token_length_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text, int64_t limit);
token *next_token_length_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text, int64_t limit);
token *first_token_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text);
token *next_token_gram_tokenizer(token *t, const gram_tokenizer *gt, const char *text);

// ------------------------------------------------------------------ body
// Layout (little-endian):
//   int32   243359
//   int32   version          1 under a set compatibility date before 20040305, else 2
//   256     alphabetic, separator, digit tables
//   int32   543 then the automaton (its tag and body), or 100000000
//   int32   1 then the case-semantics record, or 100000000
//   int32   language
//   int32   glue dashes      version 2 only
int write_gram_tokenizer(FILE *file, const gram_tokenizer *gt);   // 1, or 0 on a write error
// Null after "Unknown input version.", a cut body, an automaton that cannot be walked or a
// sub-object's own error.
gram_tokenizer *read_gram_tokenizer(FILE *file);

// ------------------------------------------------------------------ tokenizer object
tokenizer_o *init_tokenizer_o_gram_tokenizer();   // empty record of this kind; its read slot reads the body
// The object over gt; takes one use of gt when its owner is 0.
tokenizer_o *gram_tokenizer_to_tokenizer_o(gram_tokenizer *gt);
// A new tokenizer over ASCII: letters make words, digits numbers, punctuation separates;
// language 2. Null when memory ran out.
tokenizer_o *ascii_gram_tokenizer_o();

// ------------------------------------------------------------------ memory image
// The record (72 bytes: places instead of pointers, pool word 0), then at multiples of 8
// the three tables, the automaton's image and the case-semantics table's image. The object
// of this kind offers no image slots: owners call these directly. An automaton without an
// image (AT_L13; AT_DIR_13 has one) makes the copy and file writers refuse with "The
// abbreviation automaton (type %u) has no memory image." and give 0.
uint64_t mem_gram_tokenizer(const gram_tokenizer *gt);
uint64_t serialize_gram_tokenizer(void *buffer, const gram_tokenizer *gt);   // zero-filled, mem_ bytes; bytes used
uint64_t serialize_to_file_gram_tokenizer(FILE *file, const gram_tokenizer *gt);   // at the stream's position; 0 on failure
// A header rebuilt over the image (from pool when given; owner -1): the tables used in
// place, the automaton and the case-semantics table rebuilt over theirs. Null after the
// corruption error (a part outside the extent, a table missing) or when no memory.
gram_tokenizer *offset_pointers_gram_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool);
gram_tokenizer *offset_pointers_gram_tokenizer(const void *image, const image_extent *extent);
// Frees a header rebuilt from the heap with what relocation made for it; nothing otherwise.
void rm_client_shmem_gram_tokenizer(gram_tokenizer *header);
