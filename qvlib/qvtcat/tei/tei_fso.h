// tei_fso: the lattice's own two-band automaton. States are word positions (and the chain
// states of the word layer); band 0 carries item letters, band 1 item indices. Transitions
// are six-integer records in one growing table, reached by identifier (the position of the
// first integer), linked per source state in the order added; deleting unlinks in constant
// time and never moves a record. A generic fso view (type FSO_TEI) lets every generic
// automaton algorithm walk a lattice without copying it.
#pragma once

#include <cstdint>

struct alph_o;
struct dl_tab;
struct fso;
struct props;

constexpr uint32_t TEI_FSO_RECORD_WIDTH = 6;   // integers per transition record

// Fields of a transition record, by offset from its identifier.
enum tei_fso_field : uint32_t {
    TEI_FSO_SOURCE = 0,
    TEI_FSO_PREV = 1,      // previous transition of the same source, or QV_NONE
    TEI_FSO_NEXT = 2,      // next transition of the same source, or QV_NONE
    TEI_FSO_ARRIVAL = 3,
    TEI_FSO_LABEL0 = 4,    // item letter, or the letter of "#wp"
    TEI_FSO_LABEL1 = 5,    // item index, or QV_NONE
};

struct tei_fso {
    uint32_t count;          // use count
    int32_t owner;           // owner tag
    uint32_t dimension;      // 2
    uint32_t record_width;   // TEI_FSO_RECORD_WIDTH
    alph_o **alphabets;      // two: band 0 the lattice alphabet (borrowed), band 1 item indices (one use)
    props *properties;       // dimension 2
    uint32_t nb_states;
    dl_tab *state_types;     // 1000
    dl_tab *first_trans;     // per state, or QV_NONE
    dl_tab *last_trans;      // per state, or QV_NONE
    int32_t nb_trans;        // live transitions
    uint32_t next_free;      // next free position of trans_table
    dl_tab *trans_table;     // 10000
};

// Null when memory ran out.
tei_fso *init_tei_fso();
// Nothing unless owner matches; lowers a use count above 1, else frees. Null passes.
void rm_tei_fso(tei_fso *automaton, int32_t owner);
void clear_tei_fso(tei_fso *automaton);   // no states, no transitions, identifiers from 0
uint32_t add_state_tei_fso(tei_fso *automaton);   // the new number of states; unchanged when memory ran out
// The new transition's identifier; QV_NONE when memory ran out or a state does not exist.
uint32_t add_trans_tei_fso(tei_fso *automaton, uint32_t source, uint32_t label0, uint32_t label1, uint32_t arrival);
// Unlinks the transition from its source's list; 1. A transition already deleted is left
// alone (0), so that the live count stays right.
int delete_trans_tei_fso(tei_fso *automaton, uint32_t transition);

// The view: a new fso holding one use of the automaton, with the automaton's counts. Null
// when memory ran out.
fso *tei_fso_to_fsobject(tei_fso *automaton);
fso *init_fso_tei_fso();   // a view without automaton yet
tei_fso *tei_fso_of_fsobject(fso *view);   // the viewed automaton (view of type FSO_TEI)
