// Readers of the bottom-up word grammar: the stored record from a stream and the memory
// image mapped from a file. What is read is walked: the pattern automaton's first states
// and every template taken out of its set, so that a part left inconsistent would show.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/fso_set.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/mem_image.h"
#include "qvtag/botup_gram_word/botup_gram_word.h"
#include "qvtag/tests/botup_gram_word_fixture.h"

namespace {

constexpr size_t kWalkedStates = 64;   // enough for the seeds; a forged pattern stays quick

void walk_main(fso *f)
{
    if (f == nullptr)
        return;
    fso_trans_iterator it(f);
    if (!it.ok())
        return;
    std::vector<uint32_t> states{0};
    for (size_t i = 0; i < states.size() && states.size() < kWalkedStates; i++) {
        (void)f->slots.stateType(f, states[i]);
        for (void *t = it.first(states[i]); t != nullptr && states.size() < kWalkedStates; t = it.next())
            states.push_back(f->slots.arrStateX(f, t));
    }
}

void walk_set(fso_set *set)
{
    if (set == nullptr || set->combined == nullptr)
        return;
    for (uint32_t i = 0; i < set->length && i < kWalkedStates; i++) {
        fso *member = init_fso_from_fso_model(set->combined, 0);
        if (member == nullptr)
            return;
        if (cp_fso_fso_set(member, set, i) == 1)
            for (uint32_t s = 0; s < member->nb_states; s++)
                (void)member->slots.stateType(member, s);
        rm_fsobject(member);
    }
}

void use_grammar(botup_gram_word *g)
{
    if (g == nullptr)
        return;
    assert_struct_bugw(g);
    walk_main(g->main);
    walk_set(g->top);
    walk_set(g->sub);
}

// The seeds' grammars: templates only, and the compact form with both sets.
std::vector<botup_gram_word *> sample_grammars()
{
    std::vector<botup_gram_word *> grammars;
    fso *names = bugw_test::names_fso("AP\nNP\nVP\n");
    if (names == nullptr)
        return grammars;
    for (bool compact : {false, true})
        if (botup_gram_word *g = bugw_test::sample_grammar(names, "AP\nVP the/3 dog/17\n", "NP big/ADJ\n", compact))
            grammars.push_back(g);
    rm_fsobject(names);
    return grammars;
}

}  // namespace

QV_FUZZ_TARGET(botup_gram_word)
{
    register_qvmrph_kinds();
    qv_fuzz::MemFile in(data, size);
    botup_gram_word *g = read_botup_gram_word(in.get());
    use_grammar(g);
    rm_botup_gram_word(g, 0);
    return 0;
}

QV_FUZZ_SEEDS(botup_gram_word)
{
    register_qvmrph_kinds();
    for (botup_gram_word *g : sample_grammars()) {
        sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_botup_gram_word(f, g) == 1; }));
        rm_botup_gram_word(g, 0);
    }
}

QV_FUZZ_TARGET(botup_gram_word_image)
{
    register_qvmrph_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (botup_gram_word *g = offset_pointers_botup_gram_word(map, extent)) {
            use_grammar(g);
            rm_offset_botup_gram_word(g, nullptr);
        }
    });
}

QV_FUZZ_SEEDS(botup_gram_word_image)
{
    register_qvmrph_kinds();
    for (botup_gram_word *g : sample_grammars()) {
        if (mem_botup_gram_word(g) != 0)
            sink.add(std::string(1, '\0') +
                     qv_fuzz::bytes_written([&](FILE *f) { return serialize_to_file_botup_gram_word(f, g) > 0; }));
        rm_botup_gram_word(g, 0);
    }
}
