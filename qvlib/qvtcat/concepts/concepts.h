// The concept extractor: the compiled, read-only form of a concept configuration. It names
// the concepts (paths such as ORG/COMPANY), holds the pattern data whose pattern i finds
// concept i, the categorisers whose rules add concepts and relations, the relation argument
// lists, the levels, ten metadata columns, a synonym matcher and saved extraction options.
// A second, older form wraps a rule tagger whose noun phrases are the concepts (tagger mode).
#pragma once

#include <cstdint>

struct chmap;
struct clmatcher;
struct concepts_context;
struct concepts_engine;
struct d_string;
struct dl_tab;
struct hash_string;
struct hntagger;
struct htagger;
struct mcat_concept_info;
struct mcatobj;
struct plmr;
struct static_d_strings;
struct static_dl2_tab;
struct static_hash_string;
struct tokenizer_o;
struct tx_data;
struct wtagger;
struct u_htagger;
struct classifier;
struct fpat;

constexpr int32_t CONCEPTS_TYPE = 3254093;            // the stored extractor record
constexpr uint32_t CONCEPTS_NO_NAME = 100000000;      // name offset of a concept without name
constexpr uint32_t CONCEPTS_NO_CHILD = 100000000;     // the one entry of a childless row

// Fields in this order (the file and image forms follow it). "shared": the extractor holds
// one use of an object of another type; optional fields are null in older extractors.
struct concepts {
    uint32_t ref_count;
    int32_t owner;                       // -1: rebuilt from a memory image
    uint64_t image_address;              // memory images only; zero elsewhere
    void *map_address;
    uint64_t map_length;
    plmr *image_region;
    struct hntagger *hntagger;                 // shared; tagger mode only
    uint32_t nb_concepts;
    d_string *names;                     // NUL-ended names in id order
    dl_tab *name_offsets;                // per id: short name offset, or CONCEPTS_NO_NAME
    dl_tab *full_name_offsets;           // optional: per id, full name offset
    static_hash_string *concept_ids;     // optional: full and short names to id
    static_dl2_tab *concept_children;    // optional: per configured concept, its children
    hash_string *relations;              // owned or null: relation short name to argument list offset
    d_string *relation_arguments;        // NUL-ended argument lists, spaces removed
    uint32_t max_level;
    hash_string *levels;                 // owned: short name to level
    tx_data *tx;                         // shared: pattern id i finds concept id i
    mcatobj *restricted_mcatobj;         // shared or null
    mcatobj *relations_mcatobj;          // shared or null; its concept matchers hold this extractor
    concepts_context *saved_context;     // shared or null
    static_d_strings *meta_description;  // shared or null, the ten columns in this order
    static_d_strings *meta_unique_concept_id;
    static_d_strings *meta_comments;
    static_d_strings *meta_related_links;
    static_d_strings *meta_author;
    static_d_strings *meta_creation_date;
    static_d_strings *meta_modification_date;
    static_d_strings *meta_rule_status;
    static_d_strings *meta_query;
    static_d_strings *meta_thesaurus;
    clmatcher *synonym_list;             // shared or null; tokenizes with tx's tokenizer
    // In memory only: a number no other extractor of the process has had, so that a holder
    // of per-extractor state tells a new extractor at a freed one's address from the old.
    uint64_t serial;
};

// Creation and release. init_ gives every field zero (null when no memory); hntagger_to_
// takes one use of the tagger. rm_ does nothing unless owner matches; at a use count of 2
// or more it drops one, else releases what the record holds and frees it. Null passes.
concepts *init_concepts();
concepts *hntagger_to_concepts(hntagger *tagger);
void rm_concepts(concepts *extractor, int32_t owner);
// A holder that shares the extractor takes one use (at set-up time only).
void use_concepts(concepts *extractor);
// A serial no extractor of the process has had yet (records rebuilt from images take one).
uint64_t next_serial_concepts();
// The relations categoriser's concept matchers stored without their extractor (they borrow
// it: a use taken back would be a cycle) get it back, after a read or a rebuild from an image.
void reattach_relation_matchers_concepts(concepts *extractor);

// Names. get_str_ (short) and get_full_str_ (full) copy concept id's name into out: 1; an
// id not below nb_concepts raises "Concept ID is out of bounds\n" and gives 0, a concept
// without name 0 (out unchanged both times).
uint32_t get_nb_concepts(const concepts *extractor);
int get_str_concepts(d_string *out, uint32_t id, const concepts *extractor);
int get_full_str_concepts(d_string *out, uint32_t id, const concepts *extractor);
// "NB_CONCEPTS=%d\n" then "CONCEPT=%s:1\n" (a relation) or ":0\n" per id.
int to_string_concepts(d_string *out, const concepts *extractor, concepts_engine *engine);

// The pattern data and its resources, borrowed.
tx_data *get_tx_concepts(const concepts *extractor);
tokenizer_o *get_tokenizer_from_concepts(const concepts *extractor);
wtagger *get_wtagger_from_concepts(const concepts *extractor);
htagger *get_htagger_from_concepts(const concepts *extractor);
hntagger *get_hntagger_from_concepts(const concepts *extractor);
u_htagger *get_u_htagger_from_concepts(const concepts *extractor);
classifier *get_matching_classifier_concepts(const concepts *extractor);
classifier *get_matching_iclassifier_concepts(const concepts *extractor);
fpat *get_matching_fpat_concepts(const concepts *extractor);
fpat *get_matching_ifpat_concepts(const concepts *extractor);
mcatobj *get_classifier_mcatobj_concepts(const concepts *extractor);

// Setters, used while an extractor is set up (before it is shared).
int set_tkzo_concepts(concepts *extractor, tokenizer_o *tokenizer);
int set_htagger_concepts(concepts *extractor, htagger *tagger);
int add_compounds_to_concepts(concepts *extractor, const char *path);
int add_chmap_concepts(concepts *extractor, chmap *map);
void set_synonym_list_tokenizer_concepts(concepts *extractor);
// flag 1: the restricted-concepts categoriser, 0: the relations one; the categoriser's
// creation use passes to the extractor; the info's new names become concepts.
int add_mcatobj_to_concepts(concepts *extractor, mcatobj *categoriser, const mcat_concept_info *info, int flag);
int add_restricted_concepts(concepts *extractor, mcatobj *categoriser, const mcat_concept_info *info);
int add_relations_to_concepts(concepts *extractor, mcatobj *categoriser, const mcat_concept_info *info);
// Children first, depth first, in row order; each concept's activity stored in options.
int activate_subtree_concepts(const concepts *extractor, concepts_context *options, const char *name, int32_t value);
