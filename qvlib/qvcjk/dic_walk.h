// dic_walk: the walk of a one-band 16-bit word automaton from its state 0 along a text,
// shared by the Chinese and Japanese dictionaries and their lattices. A dictionary keeps
// one index of the automaton's first step (its state 0 usually has thousands of
// transitions), made when the dictionary is read or built and then only read, so any number
// of threads share it. Each walk steps through the fastest path its representation offers:
// the builder's lists, the table's pairs, direct cells, a letter look-up slot, or a scan of
// the transitions.
#pragma once

#include <cstdint>

#include "qvstd/qv_defs.h"

struct at_l44;
struct at_lt44;
struct dl_tab;
struct fso;
struct mul_dir_4;

constexpr uint32_t DIC_WALK_UNITS = 65536;   // first-step entries: one per UCS-2 unit

// For every 16-bit unit c, first[c] is the state reached from state 0 on c (the first
// transition so labelled), or QV_NONE.
struct dic_walk_index {
    const fso *dic;                   // the automaton indexed (only compared)
    uint32_t first[DIC_WALK_UNITS];   // state after c from state 0, or QV_NONE
};

// The index of dic; null for an automaton dic_walk_indexable refuses, or without memory (the
// allocator has raised it).
dic_walk_index *init_dic_walk_index(fso *dic);
// Whether dic has an index to make: not null, with states, its transitions readable
// through its slots. Readers and builders take a null index of such an automaton as a
// failed allocation.
bool dic_walk_indexable(const fso *dic);
void free_dic_walk_index(dic_walk_index *index);   // null passes
// Whether dic has the slots a walk or a listing reads: its transitions and their band-0
// labels (from labelX, or from labelsX of at most 16 bands).
bool dic_walk_readable(const fso *dic);
// The band-0 label of transition t of a readable automaton.
uint32_t dic_walk_label(fso *dic, void *t);

// One walk's cursor over dic (scratch of one thread; make one per call and reuse it for
// every position of a text). The index, when given, must have been made for dic; without it
// the first step goes through the representation like any other. A representation that
// numbers its states 0 .. nb_states - 1 has each target checked against that range (a damaged
// automaton ends the walk as no transition would); one that numbers states by bases checks
// them in its own look-ups. scan: take every step by a scan of the state's transitions
// comparing the first label (the plain walk), ignoring the index and the faster paths.
class dic_walker {
public:
    dic_walker(fso *dic, const dic_walk_index *index, bool scan = false);
    ~dic_walker();
    dic_walker(const dic_walker &) = delete;
    dic_walker &operator=(const dic_walker &) = delete;

    // False for a null automaton, one without states, one the walk cannot read, or when no
    // transition cursor could be made: such a walk finds no word.
    bool ok() const { return ok_; }
    // The state after s on c, or QV_NONE (always, for a walker that is not ok()); from
    // state 0 through the index when there is one.
    uint32_t step(uint32_t s, uint16_t c) const
    {
        if (!ok_)
            return QV_NONE;
        return s == 0 && index_ != nullptr ? index_->first[c] : step_on(s, c);
    }
    // The type of a state step() gave (0: not final).
    int32_t type(uint32_t s) const;
    // The type of the state the whole word[0 .. length - 1] leads to, 0 when the walk stops
    // before (or the walker is not ok()).
    int32_t word_type(const uint16_t *word, uint32_t length) const;

    // Walks text[0 .. length - 1] from state 0 and calls word(j, type) at each final state
    // reached after j characters, until a character has no transition or word returns false.
    template <class Word> void words(const uint16_t *text, uint32_t length, Word word) const
    {
        walk(text, [length](uint32_t j) { return j < length; }, word);
    }
    // The same over a NUL-terminated text.
    template <class Word> void words_to_nul(const uint16_t *text, Word word) const
    {
        walk(text, [text](uint32_t j) { return text[j] != 0; }, word);
    }

    // Stores the pair (j, type) of each word words() finds at the next index of lengths and
    // infos from index 0; the number of pairs stored (the walk ends where a table could not
    // grow, since callers read the pairs straight from the tables).
    uint32_t prefixes(const uint16_t *text, uint32_t length, dl_tab *lengths, dl_tab *infos) const;

private:
    // The loop of words(): more(j) tells whether text[j] is still part of the text.
    template <class More, class Word> void walk(const uint16_t *text, More more, Word word) const
    {
        if (!ok_)
            return;
        uint32_t s = 0;
        for (uint32_t j = 0; more(j); j++) {
            s = step(s, text[j]);
            if (s == QV_NONE)
                return;
            const int32_t t = type(s);
            if (t != 0 && !word(j + 1, t))
                return;
        }
    }
    enum class path : uint8_t { lists, pairs, cells, letter, scan };
    uint32_t step_on(uint32_t s, uint16_t c) const;
    uint32_t checked(uint32_t target) const { return !bounded_ || target < nb_states_ ? target : QV_NONE; }

    fso *dic_;
    const dic_walk_index *index_;
    const at_l44 *lists_ = nullptr;
    const at_lt44 *pairs_ = nullptr;
    const mul_dir_4 *cells_ = nullptr;
    void *cursor_ = nullptr;
    uint32_t nb_states_ = 0;
    path path_ = path::scan;
    bool bounded_ = true;
    bool ok_ = false;
};
