// tlex_builder: a lexer built in code, state by state, from literal and byte-class rules
// (and the expression rules the expression compiler adds through the same state
// automata), then compiled into a tlex: each state minimised and turned into an AT_DIR_13.
// The lexers of the expression and lexer-specification languages are built so. One
// thread builds; the compiled lexer is what threads share.
#pragma once

#include <cstdint>

struct alph_o;
struct at_l13;
struct d_strings;
struct dl_tab;
struct hash_string;
struct lset;
struct tlex;

constexpr uint32_t TLEX_BUILDER_STATE_ROOM = 100;   // states each rule automaton starts with room for
constexpr uint32_t TLEX_BUILDER_OUTPUT_BUCKETS = 367;
constexpr char TLEX_BUILDER_NO_OUTPUT[] = "NO_OUTPUT";   // the key of output index 0

struct tlex_builder_state {
    uint32_t count;       // use count
    int32_t owner;        // owner tag
    at_l13 *automaton;    // the state's rules; state 0 is the start
};

struct tlex_builder {
    uint32_t count;                // use count
    int32_t owner;                 // owner tag
    alph_o *alphabet;              // token names: "__DEFAULT", "__text" and every name given
    uint32_t text_letter;          // letter of "__text"
    uint32_t ignore_letter;        // letter of "__ignore"; 0 until a code is given for it
    uint32_t has_codes;            // 1 once any code was given
    dl_tab *codes;                 // letter -> code
    lset *triples;                 // (next state, letter, output index): final type = id + 1
    dl_tab *next_states;           // per final type
    dl_tab *token_letters;         // per final type
    dl_tab *output_indices;        // per final type
    hash_string *output_index;     // output text -> index; "NO_OUTPUT" is 0
    d_strings *outputs;            // output texts by index; 0 is ""
    uint32_t next_output;          // the next free index, from 1
    uint32_t nb_states;            // lexer states
    tlex_builder_state **states;   // nb_states entries
    uint32_t states_capacity;      // entries of states
};

// Life cycle.
tlex_builder *init_tlex_builder();                       // null when memory ran out
void rm_tlex_builder(tlex_builder *b, int32_t owner);    // frees at a count below 2, else one use less when owner matches; null passes

// Symbols and states.
// Enters name, records code for its letter; "__text" and "__ignore" also set those letters.
// 1, or 0 when memory ran out.
int set_symbol_id_tlex_builder(tlex_builder *b, const char *name, int32_t code);
// Creates lexer state id, which must be the number of states so far; kind must be 0. 1, or 0
// after "TLEX_BUILDER_STATE already exists (id = %u)\n", "Unknown state type (%u)\n" (nothing
// changes) or a memory error. An id past the next one is refused as "Unknown state id (%u)\n".
int set_state_tlex_builder(tlex_builder *b, uint32_t id, uint32_t kind);
uint32_t get_token_type_tlex_builder(tlex_builder *b, const char *name);   // the letter, entered when new; QV_NONE without memory
// The final type of (next state, letter, output text or null for none); QV_NONE when memory ran out.
uint32_t get_state_type_tlex_builder(tlex_builder *b, uint32_t next_state, uint32_t letter, const char *output);
// The editable automaton of a lexer state (borrowed), or null for an unknown state.
at_l13 *get_automaton_tlex_builder(tlex_builder *b, uint32_t state);

// Rules. 1 when added (an empty literal adds nothing and gives 1), 0 after an error: an
// unknown state ("Unknown lexer state (%u)\n"), or a literal ending where a rule of another
// final type already ends (the incompatible-path error), which changes nothing.
int add_str_tlex_builder(tlex_builder *b, uint32_t state, const char *literal, uint32_t next_state, const char *name,
                         const char *output);
// Every member of the class text (set_tab_regset into work, 256 bytes) as a one-byte literal.
int add_regset_tlex_builder(tlex_builder *b, uint32_t state, const char *class_text, uint32_t next_state,
                            const char *name, unsigned char *work);

// Compiles the rules into a new lexer sharing the builder's alphabet; the builder stays
// usable. Null when memory ran out.
tlex *compile_tlex_tlex_builder(tlex_builder *b);
