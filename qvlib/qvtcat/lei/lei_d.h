// lei: the fact engine. It extracts facts (predicates with typed arguments) from text over
// the token/item lattice, with a tokenizer, a sentence tokenizer, a morphological dictionary
// or a tagger for the word layer, a concept extractor and light concepts for concept items,
// grammar rules, finite-state fact rules and a semantic database naming predicates. An engine
// set stands for several engines used as one. An engine is read-only once built or read and
// may be shared between threads; each thread brings its own lei_engine and lei_context.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_val;
struct classifier;
struct classifier_engine;
struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct dp_tab;
struct dl_tab;
struct d_string;
struct dt_engine;
struct dt_ntree;
struct fpat;
struct fso;
struct hash_long;
struct hntagger;
struct hntagger_engine;
struct hntagger_result;
struct lei_fs_matches;
struct lei_result;
struct light_concepts;
struct light_concepts_engine;
struct light_concepts_results;
struct lstack;
struct ltk_engine;
struct mdic;
struct mrph_engine;
struct rule_matches_lei;
struct sentence_tkzo;
struct ssem_db;
struct tei;
struct tokenizer_o;
struct u_htagger;
struct u_htagger_engine;
struct u_htagger_result;
struct u_tokenizer_o;

constexpr int32_t LEI_TYPE = 39832789;        // record type code and file type
constexpr int32_t LEI_VERSION = 2;            // 1 (without light concepts) is still read
constexpr int32_t LEI_SET_TYPE = 2323943;
constexpr int32_t LEI_FST_RULES_TYPE = 23387;
constexpr int32_t LEI_HISTORY_TYPE = 239837;
constexpr int32_t LEI_NH_HISTORY_TYPE = 29387938;
constexpr int32_t LEI_GEN_HISTORY_TYPE = 93287939;
// Markers of the optional objects of a stored engine.
constexpr int32_t LEI_TOKENIZER_MARK = 8872393;
constexpr int32_t LEI_SENTENCE_TOKENIZER_MARK = 9238743;
constexpr int32_t LEI_MDIC_MARK = 90532;
constexpr int32_t LEI_HNTAGGER_MARK = 98237483;
constexpr int32_t LEI_ALPHABET_MARK = 8533;
constexpr int32_t LEI_FPAT_MARK = 23984738;
constexpr int32_t LEI_FSO_MARK = 543;
constexpr int32_t LEI_CLASSIFIER_MARK = 20398493;

struct lei_set {
    uint32_t count;
    int32_t owner;
    uint32_t nb_members;
    dp_tab *members;     // lei, one use each; member 0 is the base engine
    alph_o *alphabet;    // alphabet set: the base engine's alphabet, then strings it lacks
};

struct lei_fst_rules {
    uint32_t count;
    int32_t owner;
    fpat *matcher;                  // built from the rules' input side: where a rule can start
    fso *automaton;                 // four bands: input, output, operator id, weight
    uint32_t nb_outputs;            // one more than the highest output letter described
    dl_tab *out_concepts;           // by output letter: letter of the argument's concept
    dl_tab *out_positions;          // argument position
    dl_tab *out_predicate_letters;  // letter of the predicate name
    dl_tab *out_predicates;         // predicate id in the semantic database, or QV_NONE
};

struct lei_nh_history {
    uint32_t count;
    int32_t owner;
    classifier *first_names;   // derived first names
    lei_fst_rules *nh_rules;   // rules that find named humans
};

struct lei_gen_history {
    uint32_t count;
    int32_t owner;
};

struct lei_history {
    uint32_t count;
    int32_t owner;
    lei_nh_history *nh_history;     // or null
    lei_gen_history *gen_history;   // always null
};

// Every object pointer is optional; the record holds one use of each object it points to.
struct lei {
    uint32_t count;
    int32_t owner;
    lei_set *set;                        // present: this record stands for an engine set
    tokenizer_o *tokenizer;
    sentence_tkzo *sentence_tokenizer;
    struct mdic *mdic;                          // word layer when no tagger is available
    alph_o *alphabet;                    // dictionary alphabet of the grammar rules' labels
    struct concepts *concepts;                  // also the source of tokenizer and taggers when the engine has none
    struct light_concepts *light_concepts;
    struct hntagger *hntagger;
    struct ssem_db *ssem_db;
    uint32_t nb_rules;
    uint32_t *rule_starts;               // the rule arrays and rule_fso exist only when nb_rules is not 0
    uint32_t *rule_lengths;
    uint32_t nb_elements;                // elements of all rules plus one end marker per rule
    uint32_t *element_inputs;            // input letter, QV_NONE; QV_END_OF_LIST after each rule
    uint32_t *element_outputs;           // output letter or QV_NONE
    uint32_t *element_ops;               // operator id
    uint32_t *element_weights;
    fso *rule_fso;                       // one-band tree over input letters; rule r ends in a state of type r + 1
    lei_fst_rules *fst_rules;
    lei_history *history;
};

struct lei_context {
    uint32_t count;
    int32_t owner;
    struct concepts_context *concepts_context;   // one use held
    uint32_t no_sentence_tk;              // 1: the whole text is one sentence
    uint32_t do_history;                  // 1: run the name history first
    lei_context *history_context;         // options inside the name history, or null
    uint32_t has_default_concepts;
    at_val *default_concepts;             // concept name to default argument value, or null
    uint32_t all_facts;                   // 1: keep overlapping facts; callers set it directly
};

// Per-thread scratch; never shared. Members of later stages (rule matches, finite-state
// matches, the history result) are null until those stages exist.
struct lei_engine {
    uint32_t count;
    int32_t owner;
    tei *lattice;
    rule_matches_lei *rule_matches;
    lei_fs_matches *fs_matches;
    struct mrph_engine *mrph_engine;             // morphology pools; keeps the working alphabet copies
    struct hntagger_engine *hntagger_engine;
    struct hntagger_result *hntagger_result;     // made on first use for the tagger in use
    struct ltk_engine *ltk_engine;               // sentence pool of the sentence tokenizer
    u_htagger_engine *uhtagger_engine;
    u_htagger_result *uhtagger_result;    // made on first use
    struct dt_engine *dt_engine;                 // scratch strings and integer tables
    struct classifier_engine *classifier_engine;
    hash_long *seen;                      // letters already added for the current word
    dt_ntree *search_tree;                // rule matching
    lstack *search_stack;                 // 200
    struct concepts_engine *concepts_engine;
    struct concepts_result *concepts_result;
    struct light_concepts_engine *light_concepts_engine;
    struct light_concepts_results *light_concepts_results;
    lei_result *history_result;
    tei *history_lattice;
    lei *history_lei;                     // borrowed pointers only; freed without releasing them
};

// ---------------------------------------------------------------- engine record
lei *init_lei();   // all empty; null when memory ran out
void rm_lei(lei *engine, int32_t owner);   // usual owner and use-count rule; null passes
int set_threadid_lei(lei *engine, int32_t owner);   // 1
int set_tkzo_lei(lei *engine, tokenizer_o *tokenizer);

alph_o *get_alph_lei(const lei *engine);
int get_alphs_lei(alph_o **out, const lei *engine);   // four alphabets; 1
tokenizer_o *get_tkzo_lei(const lei *engine);
u_tokenizer_o *get_utkzo_lei(const lei *engine);
sentence_tkzo *get_sentence_tokenizer_lei(const lei *engine);
int has_taggger_lei(const lei *engine);
hntagger *get_hntagger_lei(const lei *engine);
u_htagger *get_uhtagger_lei(const lei *engine);
ssem_db *get_ssemdb_lei(const lei *engine, int32_t member);

// ---------------------------------------------------------------- files
int save_lei(const char *path, lei *engine);   // 1 when the file closed without error
int savef_lei(FILE *file, lei *engine);        // file header (version 1, LEI_TYPE), then the record
int write_lei(FILE *file, lei *engine);        // version 2; 1, or 0 on a write error
lei *load_lei(const char *path);               // null, without a message, when it does not open or holds another type
lei *read_lei(FILE *file);                     // version 1 or 2; null after its error

// ---------------------------------------------------------------- engine sets
// A new string alphabet that numbers its strings densely from 0 and gives their texts back
// (table of `room` buckets); count 0, null when no memory.
alph_o *init_identity_string_alph_lei(uint32_t room);
// A lattice's label alphabet: an alphabet set over `primary` with a new identity string
// alphabet of `room` buckets after it for the strings of a run; set, member and shell under
// owner 0, so freeing the shell frees them. Null when no memory.
alph_o *init_lattice_alph_set_lei(alph_o *primary, uint32_t room);
alph_o *primary_of_alph_set_lei(alph_o *set_shell);   // member 0 of an alphabet-set shell, or null
lei *build_lei_set_from_lei(lei *engine);
int write_partial_lei_set(FILE *file, const lei *engine_set);   // 0 for a plain engine
lei *read_partial_lei_set(lei *base, FILE *file);
void rm_lei_set(lei_set *set, int32_t owner);

// ---------------------------------------------------------------- options
lei_context *init_lei_context(int flag);
void rm_lei_context(lei_context *options, int32_t owner);
void clear_lei_context(lei_context *options);
void set_no_sentence_tk_lei_context(lei_context *options, int flag);
void set_do_history_lei_context(lei_context *options, int flag);
void restore_lei_context(lei_context *to, const lei_context *from);
int set_default_concept_lei_context(lei_context *options, const char *concept_name, const char *value);
int get_default_concept_lei_context(d_string *value, const char *concept_name, const lei_context *options);
int is_history_concept_lei_context(const char *concept_name, const lei_context *options);

// ---------------------------------------------------------------- scratch engine
lei_engine *init_lei_engine();
void rm_lei_engine(lei_engine *scratch, const lei *engine, int32_t owner);
hntagger_result *get_hntagger_result_lei_engine(lei_engine *scratch, hntagger *tagger);
u_htagger_result *get_uhtagger_result_lei_engine(lei_engine *scratch, u_htagger *tagger);

// ---------------------------------------------------------------- sub-records
lei_fst_rules *init_lei_fst_rules();
void rm_lei_fst_rules(lei_fst_rules *rules, int32_t owner);
int write_lei_fst_rules(FILE *file, lei_fst_rules *rules);
lei_fst_rules *read_lei_fst_rules(FILE *file);
int get_output_info_lei_fst_rules(uint32_t *concept_letter, uint32_t *position, uint32_t *predicate_letter,
                                  uint32_t *predicate, uint32_t output, const lei_fst_rules *rules);
lei_history *init_lei_history();
void rm_lei_history(lei_history *history, int32_t owner);
int write_lei_history(FILE *file, lei_history *history);
lei_history *read_lei_history(FILE *file);
lei_nh_history *init_lei_nh_history();
void rm_lei_nh_history(lei_nh_history *history, int32_t owner);
int write_lei_nh_history(FILE *file, lei_nh_history *history);
lei_nh_history *read_lei_nh_history(FILE *file);
lei_gen_history *init_lei_gen_history();
void rm_lei_gen_history(lei_gen_history *history, int32_t owner);
int write_lei_gen_history(FILE *file, lei_gen_history *history);
lei_gen_history *read_lei_gen_history(FILE *file);
int is_input_concept_lei_nh_history(const char *concept_name);
int is_input_concept_lei_gen_history(const char *concept_name);
