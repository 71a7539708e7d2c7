// The pieces shared by the optional and obligatory rule compilers: the transducer and the
// contexts read once into compact lists of arcs, state sets stepped by a letter, keys
// interned into result states, and the letters of the result's transitions. Private to
// fso_loc_rule.cpp and fso_oblig_rule.cpp.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

struct fso;
struct lset;

namespace loc_rule_core {

struct arc {
    uint32_t in;
    uint32_t out;   // the input letter again for a one-band automaton
    uint32_t target;
};

// An automaton read once through the X interface; its default letter on band 0, or QV_NONE.
struct graph {
    std::vector<std::vector<arc>> arcs;
    std::vector<int32_t> type;
    uint32_t deflt = 100000000;

    // A null automaton reads as the one that accepts only the empty word.
    static graph of(fso *f);
    // The same language read deterministically (subset construction from state 0) when some
    // state has two transitions on one letter and no default letter is in play; else itself.
    graph deterministic() const;
    bool final(uint32_t s) const { return s < type.size() && type[s] != 0; }
    uint32_t size() const { return static_cast<uint32_t>(arcs.size()); }
    // The arcs of s that read x: those with x, else (x not the default letter) the default ones.
    template <typename F> void on(uint32_t s, uint32_t x, bool defaults, F fn) const
    {
        bool any = false;
        for (const arc &a : arcs[s])
            if (a.in == x) {
                any = true;
                fn(a);
            }
        if (!any && defaults && deflt != 100000000 && x != deflt)
            for (const arc &a : arcs[s])
                if (a.in == deflt)
                    fn(a);
    }
};

using states = std::vector<uint32_t>;
void sort_unique(states &s);
bool any_final(const graph &g, const states &s);

// Keys of result states, numbered by the lset in order of first insertion: the L states,
// QV_NONE, the T state (QV_NONE outside a rewriting), then the further sets separated by
// QV_NONE, ended by QV_END_OF_LIST.
class keys {
  public:
    explicit keys(lset *set) : set_(set) {}
    // The key's number; QV_NONE when memory ran out.
    uint32_t intern(const states &SL, uint32_t qT, std::initializer_list<const states *> rest);
    // The parts of key id: SL, the T state, then the further sets.
    void parts(uint32_t id, states &SL, uint32_t &qT, std::vector<states> &rest) const;
    uint32_t known() const;

  private:
    lset *set_;
    std::vector<int32_t> buffer_;
};

// The result's letters and the writing of its transitions.
struct writer {
    fso *result;
    uint32_t dim;
    std::vector<uint32_t> labels;
    bool trace;
    std::vector<std::vector<uint32_t>> made;   // the transitions of the state, for the trace

    void add(uint32_t s, uint32_t in, uint32_t out, uint32_t mark, uint32_t target);
    // "TRANS:" and one "- in/out[/mark] -> target," per transition, then a line end.
    void trace_transitions(bool with_mark);
};

// Empties result through its clear slot, keeping its props: the epsilon and default letters
// the compiled transitions are written with must keep their meaning. false without memory.
bool clear_keeping_props(fso *result);

void trace_states(const char *before, const states &s);

}   // namespace loc_rule_core
