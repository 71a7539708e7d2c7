// li_deps: which concepts a concept's rules use. The builder's graph is filled while rules
// are compiled and turned into levels once all are (every concept a rule uses runs at a lower
// level; a cycle through two or more concepts fails the build). The project reader lists, for
// an embedding host, the concepts each concept of a rule project uses and is used by, from
// the project file alone, without building anything.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct at_l13_cell;
struct d_string;
struct fso;
struct li_builder;
struct npath;
struct tokenizer_o;

// ------------------------------------------------------------ the builder's graph

struct li_builder_dependancies {
    int32_t owner;    // owner tag, 0 at creation
    uint32_t count;   // use count, 0 at creation
    std::unordered_set<uint64_t> pairs;   // (using id << 32 | used id) of every recorded dependency
    fso *forward;      // one state per concept id up to the largest used; using -> used, label 0
    fso *reverse;      // the same states, used -> using
    fso *components;   // one state per component; a transition to each other component used
    uint32_t nb_components;
    int32_t current_component;   // the component being filled during the search
    std::vector<uint32_t> component_sizes;
    std::vector<std::vector<uint32_t>> component_members;   // in the order the search reached them
    std::vector<uint32_t> concept_components;               // concept id -> component

    // Scratch of the component search, alive only while levels are computed.
    npath *search_path;
    int acyclic;                             // cleared by the search when it meets a cycle
    std::vector<uint32_t> cycle_path;        // the search path when the cycle was met, deepest first
    std::vector<at_l13_cell *> forward_last; // per state its last transition: appends stay O(1)
    std::vector<at_l13_cell *> reverse_last;
};

// Life cycle. init_ gives null only when memory ran out. clear_ empties the graphs and the
// pair set (1; 0 for null). rm_ does nothing unless owner matches; at a use count of 2 or
// more it lowers the count, else releases everything. Null passes.
li_builder_dependancies *init_li_builder_dependancies();
int clear_li_builder_dependancies(li_builder_dependancies *graph);
void rm_li_builder_dependancies(li_builder_dependancies *graph, uint32_t owner);

// The builder's graph, made (and handed to the builder to clear and release) on first use;
// borrowed; null for a null builder or when memory ran out.
li_builder_dependancies *get_dependancies_li_builder(li_builder *builder);

// Recording. By names: 0 when either name is no concept of the builder (nothing added),
// else as _with_ids. By ids: 1; a pair already recorded changes nothing; a new one is
// appended to the builder's pair list when the builder records pairs (extension mode).
int add_dependancy_li_builder_dependancies(li_builder_dependancies *graph, li_builder *builder, const char *from,
                                          const char *to);
int add_dependancy_li_builder_dependancies_with_ids(li_builder_dependancies *graph, li_builder *builder,
                                                   uint32_t from, uint32_t to);
// The shape of the template expansion's dependency sink: records from -> to in the builder's
// graph (made when missing); state is unused. As add_dependancy_li_builder_dependancies.
int add_dependancy_li_builder(li_builder *builder, const char *from, const char *to, void *state);

// Levels: every concept gets the number of levels of concepts below it (0 when it uses
// nothing), the builder its number of levels (at least 1), and every stored trigger its
// concept's level (types 0 and 2) or none (every other type, REMOVE_ITEM). A dependency of a
// concept on itself is no cycle. A cycle through two or more concepts is reported
// ("Cyclic dependency of concepts:" then each concept of the search path, deepest first,
// followed by " -> ", then " detected") to the builder's message callback, else raised, and
// gives 0 with every concept at level 0; otherwise 1. 0 for null arguments.
int compute_levels_li_builder_dependancies(li_builder_dependancies *graph, li_builder *builder);
// The discovery action of the component search: state joins the component being filled.
// user is the graph.
void first_scc(uint32_t state, uint32_t time, void *user);

// ------------------------------------------------------------ the project reader

using li_dependencies_message = void (*)(const char *text);

struct li_dependencies {
    int32_t owner;    // owner tag, 0 at creation
    uint32_t count;   // use count, 0 at creation
    std::unordered_map<std::string, uint32_t> concept_numbers;   // name -> number, first-seen order
    std::vector<uint32_t> name_offsets;   // number -> offset of its name in names
    std::string names;                    // every name followed by a zero byte
    uint32_t names_length;
    uint32_t nb_concepts;
    std::vector<std::vector<uint32_t>> used;    // row a: the concepts a uses, first-seen order
    std::vector<std::vector<uint32_t>> users;   // row b: the concepts that use b
};

// The scratch of one reading.
struct li_dependencies_engine {
    int32_t owner;
    uint32_t count;
    std::unordered_set<uint64_t> pairs;   // (concept, used concept) pairs seen
    uint32_t nb_records;
    std::vector<uint32_t> record_concepts;   // rule record -> concept number
    std::vector<std::string> record_bodies;  // rule record -> its rule text
    tokenizer_o *tokenizer;                  // one use, or null; released by the reader
    li_dependencies_message message;         // or null: messages are raised
};

// Life cycle, as the builder's graph. clear_li_dependencies forgets every concept and list
// (0); clear_li_dependencies_engine forgets the pairs and records (1).
li_dependencies *init_li_dependencies();
int clear_li_dependencies(li_dependencies *deps);
void rm_li_dependencies(li_dependencies *deps, uint32_t owner);
li_dependencies_engine *init_li_dependencies_engine(li_dependencies_message message);
int clear_li_dependencies_engine(li_dependencies_engine *engine);
void rm_li_dependencies_engine(li_dependencies_engine *engine, uint32_t owner);

// Reads the rule project at path: its configuration section for the "tokenizer:" file, then
// every CLASSIFIER, REGEX, predicate and concept line of its rules; a concept depends on each
// concept named by a token of its rule texts. A new record, or null (after "Unable to open
// %s") when the file cannot be opened or read (a folder, an I/O error). Without a usable
// tokenizer ("valid kowa tokenizer is needed to compute dependencies", to message, else
// raised) the record lists the concepts with no dependencies.
li_dependencies *build_dependencies_from_li_config(const char *path, li_dependencies_message message);
// Fills the lists from the engine's rule records with its tokenizer (nothing without one); 1,
// or 0 for null arguments.
int build_li_dependencies(li_dependencies *deps, li_dependencies_engine *engine);

// Listings into out. One concept: 0 for a null out; otherwise out is emptied, then 0 for an
// unknown name, else the names of the concepts the named one uses (forward) or that use it
// (reverse), separated by ", ", and their number. All: a line per concept in first-seen
// order, "NAME: USED, ..." (forward) or "NAME:USING, ..." (reverse); the number of concepts,
// also for a null out (nothing written).
uint32_t get_forward_li_dependencies(d_string *out, const char *name, const li_dependencies *deps);
uint32_t get_reverse_li_dependencies(d_string *out, const char *name, const li_dependencies *deps);
uint32_t get_all_forward_li_dependencies(d_string *out, const li_dependencies *deps);
uint32_t get_all_reverse_li_dependencies(d_string *out, const li_dependencies *deps);
