// c_mdic_walk: one step at a time along a one-band word automaton of UCS-2 letters, the walk
// every look-up of the Chinese dictionary and every lattice edge is made of. The builder's
// AT_L44 is walked over its own lists, so walks allocate nothing; other kinds go through the
// slots with one transition iterator per walker. The automaton is only read.
#pragma once

#include <cstdint>

struct at_l44;
struct fso;

class c_word_walker {
public:
    // first, when given, holds for every UCS-2 unit the state it leads to from state 0, plus
    // 1 (0: no transition): a long first state's list is then never walked.
    explicit c_word_walker(fso *f, const int32_t *first = nullptr);
    ~c_word_walker();
    c_word_walker(const c_word_walker &) = delete;
    c_word_walker &operator=(const c_word_walker &) = delete;

    // False when the automaton is null, empty or cannot be walked: every step then fails.
    bool ok() const { return nb_states_ > 0; }
    // The state reached from s by letter, or QV_NONE (also for a target outside the states,
    // so a damaged automaton never sends a walk astray).
    uint32_t step(uint32_t s, uint16_t letter) const;
    // The value of state s (0: it ends no word).
    int32_t value(uint32_t s) const;
    // The value of the whole word word[0 .. length - 1], or 0 when the walk stops before.
    int32_t word_value(const uint16_t *word, uint32_t length) const;
    // For every letter below units, the target of state 0's first transition with it, plus
    // 1, into table (which the caller zeroed); letters without one keep their 0. False when
    // the walker cannot walk.
    bool first_steps(int32_t *table, uint32_t units) const;

private:
    uint32_t label_of(void *t) const;

    fso *f_;
    const int32_t *first_;
    const at_l44 *list_ = nullptr;
    void *iterator_ = nullptr;
    uint32_t nb_states_ = 0;
};
