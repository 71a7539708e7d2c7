// aut_tokenizer: the automaton tokenizer. Text is cut by walking one token automaton whose
// final states carry token types; optional trail patterns, compounds, contractions, known
// token types, a normaliser and a case mapping refine the tokens. Built by the builders
// below, then read-only and shared by every thread; each thread searches with its own tokens
// (getToken), whose engine holds the search's scratch. Files and images: aut_tokenizer_io.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct alph_o;
struct case_mapping;
struct d_string;
struct d_strings;
struct static_d_strings;
struct fso;
struct hash_string;
struct image_extent;
struct plmr;
struct token;
struct tokenizer_o;

constexpr int32_t AUT_TOKENIZER_CASE_ON = 85;         // case flag under which case classes are computed
constexpr int32_t AUT_TOKENIZER_TRAIL_LETTER = 4;     // letter between a token and its trail
constexpr int32_t AUT_TOKENIZER_SUB_START = 17;       // sub-token marks (direct-access form only)
constexpr int32_t AUT_TOKENIZER_SUB_END = 18;
constexpr int32_t AUT_TOKENIZER_LIST_END = 100000000; // closes a compound's category list

struct aut_tokenizer {
    uint32_t count;                  // use count, 0 when created
    int32_t owner;                   // owning thread, 0 none, -1 over a memory image
    int32_t lookahead;               // nonzero: the token automaton holds trail patterns
    int32_t lookahead_letter;        // letter between token and trail
    fso *automaton;                  // token automaton; final state types are token types
    fso *compound_automaton;         // compound keys, final type compound number + 1; or null
    uint32_t nb_compounds;
    int32_t *compound_types;         // nb_compounds token types
    uint32_t *compound_starts;       // nb_compounds positions in categories
    uint32_t nb_categories;
    int32_t *categories;             // lists closed by AUT_TOKENIZER_LIST_END
    uint32_t nb_category_names;
    static_d_strings *category_names;  // frozen, indexed by category number
    fso *contraction_automaton;      // whole contractions, final type number + 1; or null
    uint32_t nb_contractions;
    uint32_t *contraction_part_counts;
    uint32_t *contraction_first_parts;
    uint32_t nb_parts;
    int32_t *part_strings;           // letters of part_alphabet
    int32_t *part_offsets;           // from the start of the part before
    alph_o *part_alphabet;
    fso *known_types;                // known byte sequences, final type a token type; or null
    fso *normaliser;                 // sequential transducer, or null
    case_mapping *case_map;          // or null
    int32_t case_flag;               // AUT_TOKENIZER_CASE_ON when created
    uint32_t in_region;              // 1 for a header a relocation took from a region
    plmr *region;                    // the region of a relocated header that made its own, or null
    // Derived from the normaliser when it is set, built or loaded (never from a search), and
    // then read-only like the rest: no file or image holds it.
    const fso *copied_of;            // the normaliser copied and copies_ascii describe, or null
    uint8_t copied[256];             // 1: its final start state copies the byte and stays
    uint8_t copies_ascii;            // 1: copied holds every byte from 1 to 127
    // Derived from the token automaton in the direct-access form alongside copied: states that
    // bytes lead back to themselves (a word's letters) and the start state's row, so that a
    // walk tests a byte of a word, or a byte between words, by one lookup instead of a step
    // through the arrays.
    const fso *loops_of;             // the automaton loop_states describe, or null
    uint32_t loop_states[2];         // QV_NONE when unused
    uint8_t loops[2][256];           // 1: the byte leads loop_states[k] back to itself; NUL never
    uint32_t start_steps[256];       // the start state's target on each byte, QV_NONE for none
};

// Per-token scratch of the trail and compound searches and of the normaliser; one thread's.
struct aut_tokenizer_config {
    int32_t position;
    uint32_t state;
    int32_t mark;                    // token end before its trail, or -1
};
struct aut_tokenizer_engine {
    std::vector<aut_tokenizer_config> *stack;
    d_string *work;
    d_string *compound_text;         // the text of a compound being assembled
    std::vector<int32_t> *sub_starts;
    token *first;                    // the first token of a compound run, made on first use
    const fso *outputs_of;           // the direct-form normaliser whose output strings are kept below, or null
    std::vector<uint64_t> *output_spans;   // per output letter: start << 32 | length in output_text; ~0 unseen
    std::string *output_text;
};

// Life cycle. Constructors give null without memory.
aut_tokenizer *init_aut_tokenizer();   // every field 0, case flag 85
// Count above 1: lowered when owner matches, nothing else. Otherwise every resource is
// released and the record freed (a record over an image frees only its own header).
void rm_aut_tokenizer(aut_tokenizer *at, int32_t owner);
// Drop the compound or the contraction block (automaton, arrays, names or part alphabet).
void release_compounds_aut_tokenizer(aut_tokenizer *at);
void release_contractions_aut_tokenizer(aut_tokenizer *at);
void acquire_thread_aut_tokenizer(aut_tokenizer *at, int32_t thread, int force);
int assert_struct_aut_tokenizer(aut_tokenizer *at);   // 1
aut_tokenizer_engine *init_aut_tokenizer_engine();
void free_aut_tokenizer_engine(aut_tokenizer_engine *e);   // null passes
token *init_token_aut_tokenizer(aut_tokenizer *at);          // a token fit for at's resources
void rm_token_aut_tokenizer(aut_tokenizer *at, token *t, int32_t owner);

// Tokenizer object of this kind holding at (at's count raised when its owner is 0).
tokenizer_o *init_tokenizer_o_aut_tokenizer();
tokenizer_o *init_tokenizer_o_aut_tokenizer_with_plmr(plmr *pool);
tokenizer_o *aut_tokenizer_to_tokenizer_o(aut_tokenizer *at);
fso *get_fso_object_aut_tokenizer(tokenizer_o *tk);   // the token automaton (borrowed)

// Builders. Errors are raised with "[%s,%d,%s] error 0.\n" and the message; null when the
// file does not open or memory ran out. A line whose expression fails adds nothing.
aut_tokenizer *build_aut_tokenizer(hash_string *map, const char *path);
aut_tokenizer *build_with_trail_aut_tokenizer(hash_string *map, const char *path);
// Replaces the token automaton of tk's record by f (one reference taken over); an AT_L13
// is compiled to the direct-access form first.
void postprocess_build_with_trail_aut_tokenzier(tokenizer_o *tk, fso *f);
// Resources, each replacing the one held. 1, or 0 when the file does not open or memory
// ran out (the tokenizer is then unchanged).
int add_compounds_aut_tokenizer(aut_tokenizer *at, const char *path);
int add_compounds_buff_aut_tokenizer(aut_tokenizer *at, const char *text);
int add_contractions_aut_tokenizer(aut_tokenizer *at, const char *path);
int add_known_tokens_types_aut_tokenizer(aut_tokenizer *at, const char *path);
int add_normalizer_fso_aut_tokenizer(aut_tokenizer *at, const char *path);   // 1, none on a load error; 0 as above
int add_case_mapping_aut_tokenizer(aut_tokenizer *at, const char *path);     // 1; none on a load error
// Derives copied and copies_ascii from at->normaliser, and the loop tables from
// at->automaton; whoever sets either calls it before the tokenizer is shared (a search
// without the loop tables walks the arrays, to the same tokens). 1, or 0 when memory ran out (no byte is then marked
// copied: the search walks every byte, to the same output). A normaliser of another form
// copies no byte.
int derive_copied_bytes_aut_tokenizer(aut_tokenizer *at);

// Search. limit: no token starts at or after it, no byte there is consumed (QV_NONE: none).
// Each answers t, or null when no token is left.
token *first_token_aut_tokenizer(token *t, aut_tokenizer *at, const char *text);
token *next_token_aut_tokenizer(token *t, aut_tokenizer *at, const char *text);
token *first_token_length_aut_tokenizer(token *t, aut_tokenizer *at, const char *text, int32_t limit);
token *next_token_length_aut_tokenizer(token *t, aut_tokenizer *at, const char *text, int32_t limit);
token *find_token_from_pos_aut_tokenizer(token *t, int32_t pos, const char *text, int32_t limit, aut_tokenizer *at);
token *find_token_from_pos_with_lookahead_aut_tokenizer(token *t, int32_t pos, const char *text, int32_t limit,
                                                        aut_tokenizer *at);
token *find_token_from_pos_with_lookahead_and_compound_aut_tokenizer(token *t, int32_t pos, const char *text,
                                                                     int32_t limit, aut_tokenizer *at);
token *find_token_from_pos_with_contraction_aut_tokenizer(token *t, aut_tokenizer *at);
token *update_token_type_from_pos_with_aut_tokenizer(token *t, aut_tokenizer *at);
token *update_token_type_from_pos_with_aut_tokenizer_old(token *t, aut_tokenizer *at);
token *get_normalized_token_aut_tokenizer(token *t, aut_tokenizer *at);
token *set_case_type_token_aut_tokenizer(aut_tokenizer *at, token *t);   // null for a null token
