// The rule-based tagger's lexical rules and concept grammars read from outside bytes. What
// a reader accepts is walked the way tagging walks it: every rule's outputs, the phrase
// matcher over a word buffer, the grammar's forward automaton along its failure links and
// its reversed automaton, so a stored number that lets a walk leave its tables would show.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "zade/alph_o.h"

namespace {

void use_lexical(const hntagger_lexical *lex)
{
    if (lex == nullptr)
        return;
    int64_t sum = 0;
    for (uint32_t r = 0; r < lex->lex_count; r++)
        for (uint32_t k = 0; k < static_cast<uint32_t>(lex->lex_lengths[r]); k++)
            sum += get_at_static_dl2_tab(lex->lex_outputs, r, k);
    for (uint32_t p = 0; p < lex->pattern_count; p++) {
        const uint32_t rule = static_cast<uint32_t>(lex->pattern_rule[p]);
        const uint32_t concept_index = static_cast<uint32_t>(lex->pattern_concept[p]);
        if (rule != QV_NONE)
            sum += lex->lex_weights[rule] + lex->lex_equivalents[rule];
        if (concept_index != QV_NONE)
            sum += lex->lex_concept_symbols[concept_index];
    }
    if (lex->phrase_matcher != nullptr) {
        dl_tab *occ = init_dl_tab(8), *infos = init_dl_tab(8);
        if (occ != nullptr && infos != nullptr)
            sum += match_string_fpat(occ, nullptr, infos, "/new/york/the/dog/a/", lex->phrase_matcher, FPAT_MATCH_ALL);
        free_dl_tab(occ);
        free_dl_tab(infos);
    }
    (void)sum;
}

// Walks an automaton from its start over the first letters, one step each.
void walk(fso *f)
{
    if (f == nullptr || f->slots.getTransX == nullptr || f->slots.firstTransLetX == nullptr ||
        f->slots.arrStateX == nullptr)
        return;
    fso_trans_iterator t(f);
    if (!t.ok())
        return;
    for (uint32_t letter = 0; letter < 32; letter++)
        if (f->slots.firstTransLetX(f, t.get(), 0, letter, 0) != nullptr && f->slots.stateType != nullptr)
            (void)f->slots.stateType(f, f->slots.arrStateX(f, t.get()));
}

void use_concepts(const hntagger_concept *c)
{
    if (c == nullptr)
        return;
    const fpat *g = c->grammar;
    walk(g->forward);
    walk(g->reversed);
    // The search falls back along the failure links of the states it reaches: follow them
    // from the first states met on the way out of the start.
    fso *f = g->forward;
    if (f == nullptr || f->slots.getTransX == nullptr || f->slots.firstTransX == nullptr ||
        f->slots.nextTransX == nullptr || f->slots.firstTransLetX == nullptr || f->slots.arrStateX == nullptr)
        return;
    fso_trans_iterator t(f);
    if (!t.ok())
        return;
    std::vector<uint32_t> reached{0};
    for (size_t head = 0; head < reached.size() && reached.size() < 64; head++)
        for (void *x = t.first(reached[head]); x != nullptr && reached.size() < 64; x = t.next())
            reached.push_back(f->slots.arrStateX(f, x));
    for (uint32_t s : reached) {
        if (s >= g->fail_count)
            continue;
        const uint32_t back = static_cast<uint32_t>(get_at_dl_tab(g->fail, s));
        for (uint32_t letter = 0; letter < 32; letter++)
            (void)f->slots.firstTransLetX(f, t.get(), back, letter, 0);
    }
}

// A tag alphabet with the symbols the seed files name.
alph_o *sample_tags()
{
    alph_o *tags = new_alp_dic_d143_alph_o(100);
    if (tags == nullptr)
        return nullptr;
    add_count_alph_o(tags);   // ours: the automata built over it take and give back their own uses
    for (const char *t : {"", ":DT", ":JJ", ":NN", ":NNP", ":NP", ":VB"})
        inAddString_alph_o(tags, t);
    return tags;
}

}   // namespace

QV_FUZZ_TARGET(hntagger_lexical)
{
    register_qvltk_kinds();
    qv_fuzz::MemFile in(data, size);
    hntagger_lexical *lex = read_hntagger_lexical(in.get());
    use_lexical(lex);
    rm_hntagger_lexical(lex, 0);
    return 0;
}

QV_FUZZ_SEEDS(hntagger_lexical)
{
    register_qvltk_kinds();
    alph_o *tags = sample_tags();
    if (tags == nullptr)
        return;
    for (const char *text : {"new/york,NNP/NNP:-:NP\nthe/dog,DT/NN:30\nbig/city,;place\nhot/dog,NN/NN/;food\n",
                             "the/dog,DT/NN:30\na,DT:5\n"}) {
        const std::string lines(text);
        qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
        hntagger_lexical *lex = build_hntagger_lexical_alph(file.path(), tags, nullptr);
        if (lex == nullptr)
            continue;
        for (int32_t date : {0, 20030101}) {
            set_qv_write_time_stamp(date);
            sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_hntagger_lexical(f, lex) == 1; }));
        }
        set_qv_write_time_stamp(0);
        rm_hntagger_lexical(lex, 0);
    }
    rm_alph_o(tags, 0);
}

QV_FUZZ_TARGET(hntagger_concept)
{
    register_qvltk_kinds();
    qv_fuzz::MemFile in(data, size);
    hntagger_concept *c = read_hntagger_concept(in.get());
    use_concepts(c);
    rm_hntagger_concept(c, 0);
    return 0;
}

QV_FUZZ_SEEDS(hntagger_concept)
{
    register_qvltk_kinds();
    alph_o *tags = sample_tags();
    if (tags == nullptr)
        return;
    const std::string lines = ":DT/:JJ/:NN,1\n:JJ/:NN,2\ndog/:VB,3\n_city/:VB,4\n";
    qv_fuzz::TempFile file(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
    hntagger_concept *c = build_hntagger_concept_alph(file.path(), tags);
    if (c != nullptr) {
        for (int32_t date : {0, 20041202}) {
            set_qv_write_time_stamp(date);
            sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_hntagger_concept(f, c) == 1; }));
        }
        set_qv_write_time_stamp(0);
        rm_hntagger_concept(c, 0);
    }
    rm_alph_o(tags, 0);
}
