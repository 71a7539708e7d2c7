// tei: the token/item lattice of the fact engine. For one sentence (or one whole text) it
// holds every piece of analysis as an item over a span of words: words, roots, tags,
// concepts, rule items, facts and fact arguments, joined by typed relations. The items are
// also the transitions of a two-band automaton over word positions (tei_fso), so generic
// automaton algorithms run over the lattice through its fso view. One lattice belongs to
// one scratch engine and one thread; every string starts with set_string_tei or clear_tei.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct chmap;
struct d_string;
struct dl_tab;
struct dl2_tab;
struct dp_tab;
struct fso;
struct lei;
struct lei_engine;
struct plmr;
struct sent_info;
struct sentence_token;
struct tei_fso;
struct tei_history;
struct tokenizer_o;
struct u_sent_info;
struct u_tokenizer_o;

// Item kinds.
enum tei_item_kind : int32_t {
    TEI_ITEM_PLAIN = 0,      // word, root, tag or rule item
    TEI_ITEM_FACT = 2,
    TEI_ITEM_ARGUMENT = 3,   // fact argument
    TEI_ITEM_CONCEPT = 4,    // concept or light concept
};

// Relation types.
enum tei_rel_type : int32_t {
    TEI_REL_DEP = 1,        // a rule item on the items it was built from
    TEI_REL_ROOT = 2,       // word to one of its roots
    TEI_REL_POS = 3,        // word to one of its tags
    TEI_REL_ROOT_POS = 4,   // root to the tag of the same analysis
    TEI_REL_EXCLUDE = 5,    // two tags of one word that exclude each other
    TEI_REL_FACT = 6,       // fact to argument, argument to the item it was found on
};

// The label of item-less transitions; it opens the root/tag chain of a word.
inline constexpr char TEI_CHAIN_LABEL[] = "#wp";

struct tei_item_boundary {
    uint32_t low;
    uint32_t high;
};

// A word w spans start.low = w to end.low = w + 1 (end exclusive); only low is read.
struct tei_item_range {
    tei_item_boundary start;
    tei_item_boundary end;
};

struct tei_item {
    uint32_t index;              // position in items, set when added
    uint32_t active;             // 1 when added, 0 once disabled
    tei_item_range *range;
    int32_t kind;                // tei_item_kind
    uint32_t letter;             // label letter in the lattice alphabet
    int32_t weight;              // summed along a path by the best path
    uint32_t predicate_letter;   // facts: letter of the predicate name
    uint32_t predicate;          // facts: predicate id in the semantic database
    int32_t member;              // facts: engine index inside an engine set (0 alone)
    int32_t arg_position;        // fact arguments: argument position
};

struct tei_rel {
    uint32_t count;          // use count
    int32_t owner;
    uint32_t nb_relations;
    dl_tab *sources;         // per relation
    dl_tab *targets;
    dl_tab *types;
    dl_tab *out_counts;      // per item
    dl2_tab *out_lists;      // per item: identifiers of the relations starting there
    dl_tab *in_counts;
    dl2_tab *in_lists;       // per item: identifiers of the relations ending there
};

struct tei {
    uint32_t count;                  // use count
    int32_t owner;                   // thread id, compared by rm_tei
    d_string *text;                  // set by set_string_tei
    uint32_t sentence_mode;          // 1: the current string is the sentence token's buffer
    sent_info *sentence;             // tokens of the current string
    tokenizer_o *tokenizer;          // that filled sentence; not owned, null until the first tokenizing
    uint32_t unicode_mode;           // 1: words came from utokenize_tei (positions in usentence)
    u_sent_info *usentence;          // Unicode tokenizing: word start and end byte offsets
    int32_t word_base;               // words of the earlier sentences of the text
    int32_t char_base;               // byte offset of the current sentence in text
    dl_tab *word_items;              // item index of each word
    struct sentence_token *sentence_token;  // the sentence tokenizer's cursor over text; given back by rm_tei
    uint32_t tagged;                 // 1 once grammar-rule tagging filled word_tags and word_roots
    uint64_t sentence_stamp;         // new and unique to the process at every clear_tei
    dl_tab *word_tags;               // per word: tag letter on the best path
    dl_tab *word_roots;              // per word: root letter tied to that tag
    alph_o *alphabet;                // all item labels: a working copy, or an alphabet set
    uint32_t nb_words;
    plmr *item_pool;                 // items and ranges; emptied at once by clear_tei
    uint32_t nb_items;
    dp_tab *items;                   // tei_item by index
    dl_tab *item_trans_counts;       // per item: transitions that carry it
    dl2_tab *item_trans;             // per item: their identifiers
    tei_rel *relations;
    tei_fso *graph;                  // one use held
    fso *graph_fso;                  // the view over graph; one use held
    tei_history *history;            // name history of the text; null until that history is built
};

// ---------------------------------------------------------------- life cycle
tei *init_tei();   // null when memory ran out
// Nothing unless owner matches; lowers a use count above 1, else gives the sentence token
// back to the engine's sentence tokenizer and frees it all. Null passes.
void rm_tei(tei *lattice, const lei *engine, int32_t owner);
int set_threadid_tei(tei *lattice, int32_t owner);   // 1
void clear_tei(tei *lattice);                        // text, alphabet, word_tags and word_roots stay
void set_string_tei(tei *lattice, const char *string);
const char *get_current_string_tei(const tei *lattice);

// ---------------------------------------------------------------- alphabet
void set_alph_tei(tei *lattice, alph_o *engine_alphabet, lei_engine *scratch);
void release_alph_tei(tei *lattice, lei_engine *scratch);
void release_tei(tei *lattice, lei_engine *scratch);

// ---------------------------------------------------------------- words
int tokenize_tei(tei *lattice, tokenizer_o *tokenizer);   // 1
int utokenize_tei(tei *lattice, u_tokenizer_o *tokenizer, const chmap *character_map, int32_t encoding);   // 1
uint32_t get_word_start_tei(uint32_t word, const tei *lattice);   // byte offsets in text, text-wide word numbers
uint32_t get_word_end_tei(uint32_t word, const tei *lattice);     // inclusive
int get_string_atpos_tei(d_string *out, uint32_t first, uint32_t last, const tei *lattice);   // 1
int get_word_info_tei(uint32_t *start, uint32_t *end, d_string *out, uint32_t word, const tei *lattice);   // 1

// ---------------------------------------------------------------- items
tei_item *get_new_item_tei(tei *lattice);   // zeroed, with a zeroed range; null when memory ran out
int add_item_tei(tei *lattice, tei_item *item);   // 0
// The transition's identifier. item is an item index or QV_NONE (then letter labels it).
uint32_t add_trans_for_item_fso(tei *lattice, uint32_t from, uint32_t item, uint32_t to, uint32_t letter);
void disable_item_tei(tei *lattice, uint32_t item);
tei_item *init_tei_item();   // free-standing, without range
tei_item *plmr_init_tei_item(plmr *pool);
tei_item_range *plmr_init_tei_item_range(plmr *pool);
void set_fixed_range_tei_item(tei_item *item, uint32_t start, uint32_t end);   // the two low values
void set_simple_range_tei_item_range(tei_item_range *range, uint32_t start, uint32_t end);
void cp_range_tei_item_range(tei_item_range *to, const tei_item_range *from);
tei_item *get_item_tei(const tei *lattice, uint32_t index);   // null out of range
// Kept for callers of the item walk; they do nothing: null, and no weight is added.
tei_item *first_item_tei(const tei *lattice);
tei_item *next_item_tei(const tei *lattice);
tei_item_range *get_item_range_tei(const tei *lattice, uint32_t item);
void add_weight_item_tei(tei_item *item, int32_t weight);

// ---------------------------------------------------------------- relations
tei_rel *init_tei_rel();
void rm_tei_rel(tei_rel *relations, int32_t owner);
void clear_tei_rel(tei_rel *relations);
void clear_item_tei_rel(tei_rel *relations, uint32_t item);
void add_rel_tei(tei *lattice, int32_t type, uint32_t source, uint32_t target);
void add_rels_tei(tei *lattice, int32_t type, uint32_t count, const uint32_t *sources, uint32_t target);
int get_rel_info_tei(uint32_t *source, uint32_t *target, int32_t *type, uint32_t relation, const tei *lattice);   // 1
// The identifiers into out, then QV_END_OF_LIST; their number.
uint32_t get_rel_start_at_tei(dl_tab *out, uint32_t item, const tei *lattice);
uint32_t get_rel_end_at_tei(dl_tab *out, uint32_t item, const tei *lattice);
const char *id_to_std_tei_tel_tp(d_string *out, int32_t type);

// ---------------------------------------------------------------- best path and pruning
int best_path_tei(tei *lattice, lei_engine *scratch);   // 1
// Band-1 labels of the best path's transitions into out, first to last; their number.
uint32_t find_best_path_tei(dl_tab *out, tei *lattice, lei_engine *scratch);
void remove_mutually_exclusive_pos_tei(tei *lattice, uint32_t length, const dl_tab *path);
void remove_non_connected_items_tei(tei *lattice, uint32_t length, const dl_tab *path);

// ---------------------------------------------------------------- display
void display_tei(FILE *stream, const tei *lattice);
void display_tei_std(const tei *lattice);   // to the diagnostics sink's output stream
int get_tag_tei(d_string *tag, d_string *root, uint32_t word, const tei *lattice);   // 1
void display_tag_results_tei(FILE *stream, const tei *lattice, lei_engine *scratch);
