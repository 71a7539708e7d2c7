// Parsing generated sentences into parse DAGs: a small English-like grammar with
// prepositional phrases (attachment makes longer sentences ambiguous), sentences drawn by
// random expansion, each parsed with one reused engine. Sentences per second, and the
// parses they hold. No peer: the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qvfs/repr/at_l44.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_earley.h"
#include "qvstd/file_cookies.h"
#include "zade/alph_o.h"

namespace {

// A star marks a symbol that has rules; the rest are words. The two rules ending in *PP create the
// ambiguity: in "john sees a cat in the park" the phrase can attach to "a cat" through *NP or to
// "sees a cat" through *VP.
const char kGrammar[] = "*S = *NP *VP\n"
                        "*NP = *D *N\n*NP = *D *A *N\n*NP = *NP *PP\n*NP = *PN\n"
                        "*VP = *V *NP\n*VP = *V\n*VP = *VP *PP\n"
                        "*PP = *P *NP\n"
                        "*D = the\n*D = a\n*A = big\n*A = small\n*A = red\n"
                        "*N = cat\n*N = dog\n*N = park\n*N = telescope\n*N = man\n"
                        "*PN = john\n*PN = mary\n*V = sees\n*V = sleeps\n*V = walks\n"
                        "*P = in\n*P = with\n*P = near\n";

std::vector<std::string> generate(size_t count, int max_pps, uint32_t seed)
{
    // Mirrors the grammar without its two recursive *PP rules, so an expansion always ends. Words
    // must stay in step with the grammar text, or the generated sentences will not parse.
    std::map<std::string, std::vector<std::vector<std::string>>> rules = {
        {"S", {{"NP", "VP"}}},
        {"NP", {{"D", "N"}, {"D", "A", "N"}, {"PN"}}},
        {"VP", {{"V", "NP"}, {"V"}}},
        {"PP", {{"P", "NP"}}},
        {"D", {{"the"}, {"a"}}},
        {"A", {{"big"}, {"small"}, {"red"}}},
        {"N", {{"cat"}, {"dog"}, {"park"}, {"telescope"}, {"man"}}},
        {"PN", {{"john"}, {"mary"}}},
        {"V", {{"sees"}, {"sleeps"}, {"walks"}}},
        {"P", {{"in"}, {"with"}, {"near"}}},
    };
    std::mt19937 random(seed);
    std::vector<std::string> out;
    // Held in a std::function because the lambda has to call itself by name.
    std::function<void(const std::string &, std::string *)> expand = [&](const std::string &x, std::string *s) {
        auto it = rules.find(x);
        // A symbol without rules is a word: it is appended, with a space before it unless it comes
        // first.
        if (it == rules.end()) {
            *s += (s->empty() ? "" : " ") + x;
            return;
        }
        for (const std::string &y : it->second[random() % it->second.size()])
            expand(y, s);
    };
    while (out.size() < count) {
        std::string s;
        expand("S", &s);
        // With max_pps 3 this gives 0 to 3 phrases; with 0 the remainder is always 0, so none are
        // added.
        const int pps = static_cast<int>(random() % static_cast<uint32_t>(max_pps + 1));
        // Phrases added at the end keep the sentence grammatical, since it ends in its *VP and *VP
        // = *VP *PP can wrap that once per phrase.
        for (int i = 0; i < pps; i++)
            expand("PP", &s);
        out.push_back(s);
    }
    return out;
}

void parse_generated(benchmark::State &state, int max_pps)
{
    // The size leaves out the string's closing null byte, so the stream ends with the last rule.
    FILE *in = fmemopen(const_cast<char *>(kGrammar), sizeof kGrammar - 1, "r");
    rtn *g = build_from_gram_file_rtn(in, "*S");
    p_fclose(in);
    std::vector<at_l44 *> sentences;
    for (const std::string &s : generate(200, max_pps, 58)) {
        at_l44 *a = init_at_l44(16);
        // Each sentence shares the grammar's alphabet, set before its words are read, so that
        // words and the end marker are numbered as in the grammar.
        set_alph_o_at_l44(a, alph_rtn(g));
        std::vector<char> buffer(s.size() + 1);
        line_to_at_l44(a, s.c_str(), ' ', buffer.data());
        add_dollar_for_parse(a, inAddString_alph_o(alph_rtn(g), "$"));
        sentences.push_back(a);
    }
    earley_rtn_engine *e = init_earley_parse_dag_rtn_engine(nullptr);
    at_l44 *dag = init_at_l44(100);
    uint64_t parsed = 0, dag_states = 0;
    for (auto _ : state) {
        for (at_l44 *s : sentences) {
            // Only a return of exactly 1 counts as parsed, whereas the states of the DAG are added
            // whatever the call returns.
            parsed += earley_parse_dag_rtn_buff(dag, s, g, e, 0, nullptr) == 1;
            dag_states += dag->nb_states;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * sentences.size()));
    // Averaged over all parses, for example 400 for two iterations of 200 sentences; a share of 1
    // means every sentence parsed.
    state.counters["parsed_share"] = static_cast<double>(parsed) / static_cast<double>(state.iterations() * sentences.size());
    state.counters["dag_states"] = static_cast<double>(dag_states) / static_cast<double>(state.iterations() * sentences.size());
    free_at_l44(dag);
    free_earley_parse_dag_rtn_engine(e);
    for (at_l44 *s : sentences)
        free_at_l44(s);
    rm_rtn(g, 0);
}

// Without added phrases a sentence has 2 to 7 words; three phrases of 2 to 4 words each can bring
// it to 19.
void BM_EarleyParseSimpleSentences(benchmark::State &state) { parse_generated(state, 0); }
void BM_EarleyParseAmbiguousSentences(benchmark::State &state) { parse_generated(state, 3); }

BENCHMARK(BM_EarleyParseSimpleSentences)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EarleyParseAmbiguousSentences)->Unit(benchmark::kMicrosecond);

}  // namespace
