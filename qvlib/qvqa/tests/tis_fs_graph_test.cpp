// Router graphs built over a QA index: each graph's language, over every short sequence of
// the index's words, equals the one its text describes; unknown words stand for any word and
// the index's alphabet never grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "qvqa/tests/tis_fs_graph_support.h"
#include "qvqa/tis_fs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

namespace {

using tis_fs_graph::accepts;
using tis_fs_graph::all_sequences;
using tis_fs_graph::loaded_index;
using tis_fs_graph::sequence;
using namespace index_qa_sample;

constexpr uint32_t OTHER = 77;   // a word of no graph
const std::vector<uint32_t> LETTERS{CAT, CAT_UP, SAT, DOG, PARIS, LOC, OTHER};

// Reference for the exact form: one written sequence, element by element, each element its
// word or a replacement (an unknown word takes any word).
struct element_choice {
    std::vector<uint32_t> letters;   // empty: any word
};
bool exact_reference(const std::vector<std::vector<element_choice>> &sequences, const sequence &words)
{
    for (const auto &seq : sequences) {
        if (seq.size() != words.size() || seq.empty())
            continue;
        bool all = true;
        for (size_t i = 0; i < seq.size() && all; i++) {
            const auto &l = seq[i].letters;
            all = l.empty() || std::find(l.begin(), l.end(), words[i]) != l.end();
        }
        if (all)
            return true;
    }
    return false;
}

// Reference for the scrambled form, over kept positions (letters, concept flag): a sequence
// picks terms of increasing positions, skipping no concept position, and ends on a term at
// or after the last concept position; any words may stand between two terms. Each concept
// term moves the graph's bound, so of a concept position only the first term is reachable,
// and after one with several terms no later position is.
struct kept_position {
    std::vector<uint32_t> letters;
    bool is_concept;
};
bool scrambled_from(const std::vector<kept_position> &kept, size_t last, const sequence &w, size_t at, size_t from_q)
{
    for (size_t q = from_q; q < kept.size(); q++) {
        const size_t usable = kept[q].is_concept ? 1 : kept[q].letters.size();
        const bool dead_end = kept[q].is_concept && kept[q].letters.size() > 1;
        if (at < w.size())
            for (size_t t = 0; t < usable; t++) {
                if (kept[q].letters[t] != w[at])
                    continue;
                if (q >= last && at + 1 == w.size())
                    return true;
                for (size_t next = at + 1; next <= w.size() && !dead_end; next++)
                    if (scrambled_from(kept, last, w, next, q + 1))
                        return true;
            }
        if (kept[q].is_concept)
            return false;
    }
    return false;
}

std::string print(const sequence &s)
{
    std::string out;
    for (uint32_t w : s)
        out += std::to_string(w) + " ";
    return out;
}

void expect_language(fso *f, size_t max_length, const std::function<bool(const sequence &)> &reference)
{
    for (const sequence &s : all_sequences(LETTERS, max_length))
        ASSERT_EQ(accepts(f, s), reference(s)) << print(s);
}

struct captured {
    static std::string &text()
    {
        static std::string t;
        return t;
    }
    static void sink(uint32_t, const char *text, size_t length) { captured::text().append(text, length); }
};

TEST(TisFsGraph, ExactGraphsMatchTheirWrittenSequences)
{
    for (bool with_any : {false, true}) {
        loaded_index index(with_any);
        ASSERT_NE(index.qa, nullptr);
        const uint32_t nb_words = nbStrings_alph_o(get_alph_index_qa(index.qa));
        tis_fs *g = init_tis_fs();
        ASSERT_NE(g, nullptr);
        // Shared prefixes, an optional element, an unknown word (any word) and a rule whose
        // pattern the index lacks.
        g->text = "EXACT[cat/(sat,?)/dog|cat/sat|<V:be>/Paris|cat/nowhere][s/<V:be>/sat,dog][s/dog/LOC_]";
        EXPECT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
        EXPECT_EQ(g->expanded, 1);
        const std::vector<std::vector<element_choice>> ref{
            {{{CAT}}, {{SAT}}, {{DOG, LOC}}}, {{{CAT}}, {{SAT}}}, {{{SAT, DOG}}, {{PARIS_UP}}}, {{{CAT}}, {{}}}};
        expect_language(g->graph, 4, [&](const sequence &s) { return exact_reference(ref, s); });
        EXPECT_EQ(nbStrings_alph_o(get_alph_index_qa(index.qa)), nb_words);
        // Expanded once: a second call keeps the graph.
        g->text = "EXACT[dog]";
        EXPECT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
        EXPECT_FALSE(accepts(g->graph, {DOG}));
        clear_tis_fs(g);
        EXPECT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
        EXPECT_TRUE(accepts(g->graph, {DOG}));
        g->text = "EXACT[]";
        clear_tis_fs(g);
        EXPECT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
        expect_language(g->graph, 2, [](const sequence &) { return false; });
        rm_tis_fs(g, 0);
    }
}

TEST(TisFsGraph, ScrambledGraphsSkipWordsButCrossEveryConcept)
{
    loaded_index index(true);
    ASSERT_NE(index.qa, nullptr);
    struct row {
        const char *text;
        std::vector<kept_position> kept;
        size_t last_concept;
    };
    // "Cat" and "Paris" are looked up through their indexed forms; "the" is a stop word and
    // drops its position; a word the index lacks is passed over.
    const row rows[] = {
        {"SCRAMBLE[<Cat,0>,(<sat,0>|<dog,0>),<LOC_,1>,<paris,0>]",
         {{{CAT}, false}, {{SAT, DOG}, false}, {{LOC}, true}, {{PARIS}, false}}, 2},
        {"SCRAMBLE[<LOC_,1>,<the,0>,(<zzz,0>|<sat,0>),<LOC_,1>,<Paris,0>,<dog,0>]",
         {{{LOC}, true}, {{SAT}, false}, {{LOC}, true}, {{PARIS}, false}, {{DOG}, false}}, 2},
        {"SCRAMBLE[(<LOC_,1>|<LOC_,1>),<cat,0>]", {{{LOC, LOC}, true}, {{CAT}, false}}, 0},
    };
    for (const row &r : rows) {
        tis_fs *g = init_tis_fs();
        ASSERT_NE(g, nullptr);
        g->text = r.text;
        EXPECT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
        ASSERT_EQ(build_scrambled_graph_tis_fs(g, index.qa, &g->parsed), 1) << r.text;
        expect_language(g->graph, 5, [&](const sequence &s) {
            return scrambled_from(r.kept, r.last_concept, s, 0, 0);
        });
        rm_tis_fs(g, 0);
    }
}

TEST(TisFsGraph, ScrambledComplaintsGoToTheDiagnosticHook)
{
    loaded_index index(false);
    ASSERT_NE(index.qa, nullptr);
    const struct {
        const char *text;
        const char *message;
    } rows[] = {
        {"SCRAMBLE[(<cat,0>|<LOC_,1>)]", "Inconsistent term types: LOC_ 1\n"},
        {"SCRAMBLE[<LOC_,1>,(<zzz,0>|<yyy,0>)]", "No exemplars of term found: yyy\n"},
        {"SCRAMBLE[<cat,0>,<sat,0>]", "No concept found\n"},
    };
    set_qv_diag_sink(&captured::sink);
    for (const auto &r : rows) {
        captured::text().clear();
        tis_fs *g = init_tis_fs();
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(parse_fsq(&g->parsed, r.text), 1);
        EXPECT_EQ(build_scrambled_graph_tis_fs(g, index.qa, &g->parsed), 0) << r.text;
        EXPECT_NE(captured::text().find(r.message), std::string::npos) << captured::text();
        rm_tis_fs(g, 0);
    }
    set_qv_diag_sink(nullptr);
}

TEST(TisFsGraph, SecondTextJoinsAnExactGraphAndBadTextsLeaveItUnexpanded)
{
    loaded_index index(true);
    ASSERT_NE(index.qa, nullptr);
    tis_fs *g = init_tis_fs();
    ASSERT_NE(g, nullptr);
    g->text = "EXACT[cat/sat]";
    g->second_text = "SCRAMBLE[<dog,0>,<LOC_,1>]";
    g->second_flag = 1;
    EXPECT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
    const std::vector<kept_position> kept{{{DOG}, false}, {{LOC}, true}};
    const std::vector<std::vector<element_choice>> exact{{{{CAT}}, {{SAT}}}};
    expect_language(g->graph, 4, [&](const sequence &s) {
        return exact_reference(exact, s) || scrambled_from(kept, 1, s, 0, 0);
    });
    for (const char *text : {"SCRAMBLE[<paris>]", "GRAPH[x]"}) {
        clear_tis_fs(g);
        g->text = text;
        EXPECT_EQ(expand_tis_fs(g, nullptr, index.qa), 1);
        EXPECT_EQ(g->expanded, 0) << text;
        EXPECT_FALSE(accepts(g->graph, {CAT, SAT})) << text;
    }
    rm_tis_fs(g, 0);
}

}  // namespace
