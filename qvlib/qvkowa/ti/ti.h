// ti: the token lattice of one per-thread matching engine. It holds the words of the chunk
// being matched and a growing set of items (labelled spans of word positions), indexed three
// ways on insertion (per label, per touched position, per graph state as edges) so the
// trigger walk never scans every item. Cleared and refilled per chunk; tables keep their
// room and item records are reused by id.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qvstd/qv_defs.h"

struct alph_o;
struct li;
struct li_context;
struct sent_info;
struct tokenizer_o;
struct htagger_result;
struct u_htagger_result;
struct ti;

constexpr uint32_t TI_NONE = 100000000;

// Reserved rule ids of the items made while filling the lattice.
constexpr uint32_t TI_ACTUAL_TERM_RULE = 2;
constexpr uint32_t TI_TAG_CAP_W_RULE = 3;
constexpr uint32_t TI_TOKEN_TYPE_RULE = 4;
constexpr uint32_t TI_CIS_TERM_RULE = 5;

struct ti_item {
    uint32_t id;          // place in the item table
    uint32_t in_lattice;  // 1 once added
    uint32_t label;
    uint32_t start;       // start position
    uint32_t end;         // end position, exclusive
    uint32_t sentence;
    uint32_t origin;      // 0 filling/mapped, 1 concept, 2 sequence, 3 sequence argument
    uint32_t priority;
    uint32_t info;        // info-string id, TI_NONE when none
    uint32_t rule_id;
};

struct ti_state {
    uint32_t last_item;    // the item just consumed, or TI_NONE
    uint32_t graph_state;  // or TI_NONE
};

struct ti_item_iterator {
    uint32_t item;
    uint32_t label;
    uint32_t graph_state;
    uint32_t edge;
    uint32_t target;
    uint32_t after_item;
    uint32_t edge_index;
    uint32_t label_index;
    uint32_t present_index;
    uint32_t start;
    uint32_t position_index;
};

// Six words per edge: from, to, previous edge, next edge, item id, label; an edge is named
// by the index of its first word.
constexpr uint32_t TI_EDGE_WORDS = 6;

struct ti_graph {
    uint32_t nb_states;
    std::vector<uint32_t> reserved;     // per state; 0, shown by the dump
    std::vector<uint32_t> out_degree;
    std::vector<uint32_t> first_edge;   // TI_NONE when none
    std::vector<uint32_t> last_edge;
    uint32_t edge_length;               // used words of edges
    std::vector<uint32_t> edges;
};

// Hooks the relation and rule-pair stores install when they attach to a lattice.
using ti_hook = void (*)(ti *lattice);
using ti_item_hook = void (*)(ti *lattice, uint32_t item);

struct ti {
    int32_t owner;
    uint32_t count;
    std::string text;
    std::string lower_text;
    uint32_t nb_words;
    sent_info *sentences;                      // borrowed, count raised
    std::vector<std::string> words;
    std::vector<uint32_t> word_sentence;       // per word (entry n kept across chunks)
    std::vector<uint32_t> word_paragraph;
    std::vector<uint32_t> word_start;          // start character
    std::vector<uint32_t> word_end;            // end character, inclusive
    std::vector<uint32_t> word_token_type;
    uint32_t nb_sentences;
    uint32_t nb_paragraphs;
    std::vector<uint32_t> sentence_start;      // per sentence, start character
    tokenizer_o *tokenizer;                    // borrowed
    std::vector<uint32_t> word_label;
    std::vector<uint8_t> no_break;             // per position
    std::vector<uint32_t> word_cis_label;
    htagger_result *tagger_result;             // owned, made on first use
    u_htagger_result *u_tagger_result;         // owned, made on first use
    ti_hook clear_taggers;                     // set by the filling step: clears the tagger result
    ti_hook free_taggers;                      // and frees both results with the lattice
    std::vector<std::string> word_roots;
    alph_o *alphabet;                          // alphabet set, owned
    uint32_t alphabet_size;                    // at the last synchronisation
    uint32_t nb_present;
    std::vector<uint32_t> present;             // present labels in list order
    std::vector<uint8_t> present_marks;        // per label id below alphabet_size
    std::vector<std::unique_ptr<ti_item>> items;  // pool, reused by id
    uint32_t nb_items;
    std::vector<uint8_t> deleted;              // per item id
    ti_graph graph;
    void *relations;                           // relation tables, attached by their store
    ti_hook clear_relations;
    ti_hook free_relations;                    // frees the tables with the lattice
    ti_item_hook reset_item_relations;         // called when an item is added
    std::vector<std::vector<uint32_t>> label_items;     // per label, ids in insertion order
    std::vector<std::vector<uint32_t>> item_edges;      // per item, edge ids
    std::vector<uint32_t> position_state;               // per position, graph state
    std::vector<std::vector<uint32_t>> position_items;  // per position, touching items
    // Attached values for rule programs: item id -> slot (from 1); slot values.
    std::vector<uint32_t> item_slot;           // per item id, 0 when none
    std::vector<int32_t> values;
    uint32_t nb_values;
    std::vector<uint32_t> slot_first;
    std::vector<uint32_t> slot_count;
    uint32_t nb_slots;
    std::vector<std::string> reported_facts;   // fact keys reported by the flush
    std::vector<std::string> info_strings;     // texts that item info ids name
    std::string scratch;
    std::vector<uint32_t> char_to_word;        // per character of the text
    uint32_t last_mapped_char;                 // TI_NONE before any
    uint32_t chunk_start;                      // chunk's place in the whole input
    uint32_t chunk_end;
    uint32_t nb_xml_fields;                    // 0 for plain text
    void *xml_doc;                             // XML input, attached by the driver
    std::vector<uint32_t> text_to_doc_pos;
    std::vector<uint32_t> field_positions;
    std::vector<uint32_t> field_to_text_pos;
    std::vector<uint32_t> field_spans;
    std::vector<uint32_t> field_first_span;
    std::vector<uint32_t> field_span_count;
    ti_hook clear_xml;                         // frees the attached XML document and engines
    void *rule_pairs;                          // rule-pair store, attached by its store
    ti_hook clear_rule_pairs;
    ti_hook free_rule_pairs;                   // frees the store with the lattice
    uint32_t field_id;
    uint32_t last_level_mark;
};

// Life cycle.
ti *init_ti();
void set_threadid_ti(ti *lattice, int32_t owner);
void rm_ti(ti *lattice, const li *set, int32_t owner);
void clear_ti(ti *lattice);
int clear_xml_field_info_li_ti(ti *lattice);
void set_input_string_ti(ti *lattice, const char *text);
int sync_alph_ti(ti *lattice, alph_o *alphabet);
void mark_label_present_ti(ti *lattice, uint32_t label);
uint32_t label_of_string_ti(ti *lattice, const char *text);   // add-if-absent, marks it present

// Items.
ti_item *get_ti_item(ti *lattice);
int add_item_ti(ti *lattice, ti_item *item);
uint32_t add_item_if_missing_ti(ti *lattice, ti_item *item);
ti_item *get_item_at_ti(const ti *lattice, uint32_t id);
void remove_item_ti(ti *lattice, uint32_t id);
int assert_ti(const ti *lattice);

// Iteration; each returns an item id or TI_NONE.
void clear_ti_state(ti_state *state);
uint32_t first_item_with_label_ti(const ti *lattice, ti_item_iterator *cursor, const ti_state *state, uint32_t label);
uint32_t next_item_with_label_ti(const ti *lattice, ti_item_iterator *cursor);
uint32_t first_item_with_label_and_start_pos_ti(const ti *lattice, ti_item_iterator *cursor, const ti_state *state,
                                                uint32_t label, uint32_t position);
uint32_t next_item_with_label_and_start_pos_ti(const ti *lattice, ti_item_iterator *cursor);
uint32_t first_item_ti(const ti *lattice, ti_item_iterator *cursor, const ti_state *state);
uint32_t next_item_ti(const ti *lattice, ti_item_iterator *cursor);
uint32_t first_label_ti(const ti *lattice, ti_item_iterator *cursor);
uint32_t next_label_ti(const ti *lattice, ti_item_iterator *cursor);
uint32_t out_degree_ti(const ti_state *state, const ti *lattice);
uint32_t nb_labels_at_ti_state(const ti *lattice, const ti_state *state);
uint32_t nb_items_at_ti_state(const ti *lattice, const ti_state *state);
uint32_t get_item_id_by_match_type_ti(uint32_t a, uint32_t b, const li_context *context, const ti *lattice);
uint32_t get_longest_item_id_ti(uint32_t a, uint32_t b, const ti *lattice);

// Words and characters.
uint32_t get_word_start_ti(uint32_t word, const ti *lattice);
uint32_t get_word_end_ti(uint32_t word, const ti *lattice);
int get_string_atpos_ti(std::string *out, uint32_t first, uint32_t last, const ti *lattice);
int get_string_at_word_pos_ti(std::string *out, uint32_t start, uint32_t end, const ti *lattice);
uint32_t get_absolute_char_start_pos_ti(uint32_t word, const ti *lattice);
uint32_t get_absolute_char_end_pos_ti(uint32_t end, const ti *lattice);
uint32_t get_word_pos_from_field_char_pos_ti(uint32_t index, const uint32_t *positions, const ti *lattice);
void set_no_breakable_pos_ti(ti *lattice, uint32_t position);
void set_char_to_word_pos_ti(ti *lattice, uint32_t word, uint32_t first, uint32_t last);
void update_to_char_word_pos_ti(ti *lattice);

// Graph.
void init_ti_graph(ti_graph *graph);
void free_ti_graph(ti_graph *graph);
void clear_ti_graph(ti_graph *graph);
uint32_t add_state_ti_graph(ti *lattice);
uint32_t add_primary_state_ti_graph(ti *lattice, uint32_t position);
int add_item_ti_graph(ti *lattice, ti_item *item);
void remove_item_ti_graph(ti *lattice, const ti_item *item);

// Dumps, on the stream the caller gives.
void display_ti(FILE *out, const ti *lattice);
void display_ti_graph(FILE *out, const ti *lattice);
