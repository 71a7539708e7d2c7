// Tokens per second into sentence readings automata over the wamerican words: a word
// dictionary whose compiled dictionary the code-list builder makes (nouns, plurals, verbs,
// the default code) and whose word automaton lists every word with a code guessed from its
// ending, and a tokenizer with case rules; sentences of 20 words are cut by the byte
// tokenizer and classified once, then chained into one reused at_l44 with one reused
// engine. No packaged library builds reading automata, so the figures stand alone. The
// allocations per token count both the library's allocator hooks and operator
// new once the engine's pools are warm: the chaining takes everything from the engine and
// the reused automaton, so what a token still costs is its word lookups' own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_tabs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Allocations while a benchmark counts them: the library's hooks and operator new.
uint64_t allocations = 0;
bool counting = false;

void *counting_alloc(uint64_t size, const char *, int)
{
    allocations++;
    return malloc(size);
}
void *counting_realloc(void *block, uint64_t size, const char *, int)
{
    allocations++;
    return realloc(block, size);
}
void counting_free(void *block, const char *, int) { free(block); }

}   // namespace

// The replaced pair below counts every allocation of the program; GCC cannot see that the
// replaced new is malloc underneath.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size)
{
    if (counting)
        allocations++;
    if (void *p = malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { free(p); }
void operator delete(void *p, std::size_t) noexcept { free(p); }
#pragma GCC diagnostic pop

namespace {

// Codes: 0 noun, 1 plural noun (its singular derived), 2 verb with its third person and
// past, 3 the default.
const char kCodeList[] = "3\nbench codes\n:Ns\n1:Npl\n:V,s:V3sg,ed:Vpt\n";
constexpr size_t kSentenceWords = 20;

uint32_t code_of(const std::string &w)
{
    if (w.size() > 3 && w.compare(w.size() - 2, 2, "ed") == 0)
        return 2;
    if (w.size() > 2 && w.back() == 's' && w[w.size() - 2] != '\'')
        return 1;
    return 0;
}

// Case rules over the ASCII letters: lower-case words as they are, capitalised ones as
// written then lowered, upper-case ones as written then lowered.
case_semantic *case_rules()
{
    std::string text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        text += std::string{c, static_cast<char>(c + 32), '\n'};
    text += "\nLOWER: [LOWER]\nFIRST_WORD LOWER: [LOWER]\nSTART_UPPER: [START_UPPER][LOWER]\n"
            "FIRST_WORD START_UPPER: [START_UPPER][LOWER]\nANY_WORD UPPER: [UPPER][LOWER]\n";
    FILE *in = fmemopen(text.data(), text.size(), "r");
    case_semantic *cs = read_from_txt_file_case_semantic(in);
    fclose(in);
    return cs;
}

// Each token's case class, as a classifying tokenizer leaves it.
void classify(sent_info *si, const case_semantic *cs)
{
    for (uint32_t i = 0; i < si->nb_words; i++) {
        auto *t = static_cast<token *>(get_at_dp_tab(si->tokens, i));
        t->case_type = get_case_str_case_semantic(si_word(si, i), cs);
    }
}

struct fixture {
    tokenizer_o *tk = nullptr;         // cuts the texts
    const case_semantic *cs = nullptr; // the dictionary's tokenizer's case rules
    wdic *w = nullptr;
    std::vector<std::string> texts;   // the sentences
    uint64_t tokens = 0;              // in all sentences
};

fixture &shared()
{
    static fixture f = [] {
        fixture x;
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        FILE *in = fmemopen(const_cast<char *>(kCodeList), sizeof kCodeList - 1, "r");
        mrph_dic *md = build_mrph_dic_emd06_v1(in, ',', 0, nullptr);
        fclose(in);
        const std::vector<std::string> words = qv_bench::american_words();
        at_l13 *a = init_at_l13(1000);
        add_state_atl13(a);
        for (const std::string &w : words)
            add_path_tree_atl13(a, 0, w.c_str(), code_of(w) + 1);
        x.tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z0-9']"));
        tokenizer_o *case_tk = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
        case_tk->slots.setCaseSemantic(case_tk, case_rules());
        x.cs = case_tk->slots.caseSemantic(case_tk);
        x.w = make_wdic_from_fso(at_l13_to_fsobject(a), md, case_tk, nullptr);
        for (size_t i = 0; i + kSentenceWords <= words.size(); i += kSentenceWords) {
            std::string text;
            for (size_t j = i; j < i + kSentenceWords; j++)
                text += words[j] + " ";
            x.texts.push_back(text);
        }
        x.tokens = x.texts.size() * kSentenceWords;
        return x;
    }();
    return f;
}

// Pre-tokenized sentences chained into one reused automaton.
void BM_SentenceAutomaton(benchmark::State &state)
{
    fixture &f = shared();
    mrph_engine *e = init_mrph_engine();
    std::vector<sent_info *> sentences;
    for (const std::string &t : f.texts) {
        sent_info *si = init_sent_info();
        tokenize_to_sent_info(si, t.c_str(), f.tk);
        classify(si, f.cs);
        sentences.push_back(si);
    }
    at_l44 *a = init_at_l44(1000);
    uint64_t states = 0;
    auto pass = [&] {
        states = 0;
        for (sent_info *si : sentences) {
            clear_at_l44(a);
            benchmark::DoNotOptimize(sent_info_to_at_l44_wdic(a, si, f.w, e));
            states += a->nb_states;
        }
    };
    pass();   // warms the engine's pools and the alphabet's letters
    uint64_t passes = 0;
    set_extern_malloc(counting_alloc, counting_realloc, counting_free);
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        pass();
        passes++;
    }
    counting = false;
    reset_extern_malloc();
    state.SetItemsProcessed(static_cast<int64_t>(passes * f.tokens));
    state.counters["tokens_per_pass"] = static_cast<double>(f.tokens);
    // 4 for a default reading (separator, "inc", the word); more for listed words.
    state.counters["states_per_token"] = static_cast<double>(states) / static_cast<double>(f.tokens);
    state.counters["allocations_per_token"] = static_cast<double>(allocations) / static_cast<double>(passes * f.tokens);
    free_at_l44(a);
    for (sent_info *si : sentences)
        rm_sent_info(si, f.tk, 0);
    rm_mrph_engine(e, 0);
}
BENCHMARK(BM_SentenceAutomaton)->Unit(benchmark::kMillisecond);

// Tokenizing into the engine's sentence record too, as a tagger does per sentence.
void BM_TokenizeAndSentenceAutomaton(benchmark::State &state)
{
    fixture &f = shared();
    mrph_engine *e = init_mrph_engine();
    at_l44 *a = init_at_l44(1000);
    auto pass = [&] {
        for (const std::string &t : f.texts) {
            sent_info *si = get_sent_info_mrph_engine(e, f.tk);
            tokenize_to_sent_info(si, t.c_str(), f.tk);
            classify(si, f.cs);
            clear_at_l44(a);
            benchmark::DoNotOptimize(sent_info_to_at_l44_wdic(a, si, f.w, e));
            release_sent_info_mrph_engine(e, si);
        }
    };
    pass();
    uint64_t passes = 0;
    set_extern_malloc(counting_alloc, counting_realloc, counting_free);
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        pass();
        passes++;
    }
    counting = false;
    reset_extern_malloc();
    state.SetItemsProcessed(static_cast<int64_t>(passes * f.tokens));
    state.counters["allocations_per_token"] = static_cast<double>(allocations) / static_cast<double>(passes * f.tokens);
    free_at_l44(a);
    rm_mrph_engine(e, 0);
}
BENCHMARK(BM_TokenizeAndSentenceAutomaton)->Unit(benchmark::kMillisecond);

}   // namespace
