// Small German compound dictionaries for the tests: a marked word list ("haus#", "!tür",
// "!tür#", "schiff#f", "!fahrt", plain words; "word,N" gives the type N + 1) made into its
// minimal source automaton, its loop automaton and the determinised loop automaton the
// compound search walks, and the words an automaton accepts, listed by a bounded walk.
#pragma once

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic_germanic_loops.h"
#include "qvtest/qv_test_support.h"

namespace germanic_fixture {

// Owns one automaton (rm_fsobject at the end).
struct fso_holder {
    fso *f = nullptr;
    fso_holder() = default;
    explicit fso_holder(fso *g) : f(g) {}
    ~fso_holder() { rm_fsobject(f); }
    fso_holder(const fso_holder &) = delete;
    fso_holder &operator=(const fso_holder &) = delete;
    fso_holder(fso_holder &&o) noexcept : f(o.f) { o.f = nullptr; }
    fso *get() const { return f; }
    fso *operator->() const { return f; }
};

// The word list of the marked words, sorted, each "word,N" (",0" added when absent).
inline std::string list_of(std::vector<std::string> words)
{
    for (std::string &w : words)
        if (w.find(',') == std::string::npos)
            w += ",0";
    std::sort(words.begin(), words.end());
    std::string list;
    for (const std::string &w : words)
        list += w + "\n";
    return list;
}

// The minimal dictionary of the marked words. A word without ",N" gets type 1 (number 0).
inline fso *source_of(const std::vector<std::string> &words)
{
    FILE *in = qv_test::stream_of(list_of(words));
    at_l13 *a = dicnum_aut(in, ',', 65536, DICT_WORD_NUMBER);
    fclose(in);
    return a != nullptr ? at_l13_to_fsobject(a) : nullptr;
}

// The same words as a tree (no state shared between words).
inline fso *tree_source_of(const std::vector<std::string> &words)
{
    FILE *in = qv_test::stream_of(list_of(words));
    at_l13 *a = lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1));
    fclose(in);
    return a != nullptr ? at_l13_to_fsobject(a) : nullptr;
}

// The determinised simplified loop automaton of the marked words: the automaton the
// dictionary builder hands to the compound search.
inline fso *search_automaton_of(const std::vector<std::string> &words)
{
    fso_holder source(source_of(words));
    if (source.get() == nullptr)
        return nullptr;
    fso_holder loops(make_simplified_german_loops_fso(source.get()));
    if (loops.get() == nullptr)
        return nullptr;
    return det_fsobject(nullptr, loops.get(), 1);
}

struct transition {
    uint32_t from;
    uint32_t label;   // band 0
    uint32_t to;
    bool operator<(const transition &o) const
    {
        return from != o.from ? from < o.from : label != o.label ? label < o.label : to < o.to;
    }
    bool operator==(const transition &o) const = default;
};

// Every transition of f in iterator order, state by state.
inline std::vector<transition> transitions_of(fso *f)
{
    std::vector<transition> out;
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next())
            out.push_back({s, f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t)});
    return out;
}

// The words (band 0 bytes) f accepts of at most max_length letters, with their final types
// as "word/type"; a walk bounded by the length, so loops end.
inline std::set<std::string> words_of(fso *f, size_t max_length, bool with_types = false)
{
    std::set<std::string> out;
    fso_trans_iterator it(f);
    struct frame {
        uint32_t state;
        std::string word;
    };
    std::vector<frame> stack{{0, ""}};
    while (!stack.empty() && f->nb_states > 0) {
        frame top = stack.back();
        stack.pop_back();
        const int32_t type = f->slots.stateType(f, top.state);
        if (type != 0)
            out.insert(with_types ? top.word + "/" + std::to_string(type) : top.word);
        if (top.word.size() >= max_length)
            continue;
        std::vector<frame> next;
        for (void *t = it.first(top.state); t != nullptr; t = it.next())
            next.push_back({f->slots.arrStateX(f, t),
                            top.word + static_cast<char>(f->slots.labelX(f, t, 0))});
        stack.insert(stack.end(), next.begin(), next.end());
    }
    return out;
}

}  // namespace germanic_fixture
