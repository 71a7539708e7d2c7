// Word lattices: word positions and boundaries of a sentence lattice with a warm engine, and
// the copy of a span of it; words per second and the allocations per call. No peer library
// is run: no Debian package walks this automaton kind.
#include <benchmark/benchmark.h>

#include <string>

#include "counting_alloc.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tx/word_lattice.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/stacks.h"

namespace {

// "##" then each word, with a second reading of every third word, over its own alphabet.
struct Sentence {
    fso *f = at_l44_to_fsobject(init_at_l44(64));
    uint32_t separator = 0;
    // Builds a chain in which word w runs from state 2w through 2w+1 to 2w+2, so word 3 goes from
    // 6 through 7 to 8. Zero words leave a single state that is both start and final.
    explicit Sentence(uint32_t words)
    {
        alph_o *alph = hash_string_to_alph_o(init_hash_string(1024, 1));
        alph->type = ALPH_DICTIONARY;
        // The alphabet is handed over while still holding no words; the loop goes on adding to it
        // through the same pointer.
        f->slots.setAlph(f, 0, alph);
        separator = inAddString_alph_o(alph, "##");
        uint32_t state = f->slots.addState(f);
        for (uint32_t w = 0; w < words; w++) {
            // The modulus caps the vocabulary at 97 spellings however long the sentence is: word
            // 97 is spelled "w0" again.
            const uint32_t word = inAddString_alph_o(alph, ("w" + std::to_string(w % 97)).c_str());
            const uint32_t inner = f->slots.addState(f);
            const uint32_t end = f->slots.addState(f);
            f->slots.addTrans(f, state, &separator, inner);
            f->slots.addTrans(f, inner, &word, end);
            // The second reading shares both end states with the first, so it adds a transition
            // but no state, and the 2w numbering holds. With 20 words, 7 of them (0, 3, up to 18)
            // are ambiguous.
            if (w % 3 == 0) {
                const uint32_t other = word + 1;
                f->slots.addTrans(f, inner, &other, end);
            }
            state = end;
        }
        f->slots.setStateType(f, state, FSO_FINAL);
    }
    ~Sentence() { rm_fsobject(f); }
};

void BM_word_positions(benchmark::State &state)
{
    const auto words = static_cast<uint32_t>(state.range(0));
    Sentence s(words);
    tag_engine *engine = init_tag_engine();
    dl_tab *positions = init_dl_tab(1);
    dl_tab *boundaries = init_dl_tab(1);
    dl_tab *degrees = init_dl_tab(1);
    lstack *stack = init_lstack(1);
    // An untimed first call lets the small buffers and the engine grow, so that growth is not
    // counted in the allocations per call.
    state_to_word_pos_fso_buff(positions, boundaries, s.f, s.separator, degrees, stack, engine);
    qv_bench::start_counting_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            state_to_word_pos_fso_buff(positions, boundaries, s.f, s.separator, degrees, stack, engine));
    qv_bench::stop_counting_allocations(state, "allocs/call");
    // kIsRate divides by the elapsed time: 200 words over 1000 iterations in half a second gives
    // 400000 words/s.
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    free_lstack(stack);
    free_dl_tab(degrees);
    free_dl_tab(boundaries);
    free_dl_tab(positions);
    rm_tag_engine(engine, 0);
}
BENCHMARK(BM_word_positions)->Arg(20)->Arg(200);

void BM_copy_span(benchmark::State &state)
{
    const auto words = static_cast<uint32_t>(state.range(0));
    Sentence s(words);
    tag_engine *engine = init_tag_engine();
    at_l44 *copy = init_at_l44(64);
    // Relies on the constructor adding two states per word after state 0: 20 words end in state
    // 40.
    const uint32_t to = 2 * words;   // the whole sentence
    // Fills the copy once before counting starts, since the loop reuses the same target and
    // engine.
    extracts_sub_at_l44_fso(copy, s.f, 0, to, engine, nullptr, 0);
    qv_bench::start_counting_allocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(extracts_sub_at_l44_fso(copy, s.f, 0, to, engine, nullptr, 0));
    qv_bench::stop_counting_allocations(state, "allocs/call");
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    free_at_l44(copy);
    rm_tag_engine(engine, 0);
}
BENCHMARK(BM_copy_span)->Arg(20)->Arg(200);

}   // namespace
