// Chunk text from outside bytes filled into a token lattice by a part-of-speech tagger
// (ti_tagging) and by a hierarchical Unicode tagger (ti_utagging): the first byte chooses a
// sentence tokenizer, a paragraph tokenizer, keeping the tagger result or matching roots,
// the rest is the text; the lattice's indexes and every word's place in the text are checked.
// Seeds: the tagger tests' texts.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/tests/li_test_support.h"
#include "qvkowa/tests/ti_tagger_samples.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"

namespace {

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_qvmrph_kinds();
    register_qvcjk_kinds();
}

// A rule set with case-insensitive concepts, so every word also gets a case-folded item.
li *case_folding_set()
{
    li *s = li_test::set_with_names({"NN"});
    li_classifier *main = init_li_classifier();
    main->nb_cis_concepts = 1;
    main->cis_suffix = strdup_d_string("_ci");
    s->main_classifier = main;
    return s;
}

// The sets are built once and only read, as loaded ones are.
li *pos_set()
{
    static li *set = [] {
        register_kinds();
        li *s = case_folding_set();
        s->main_classifier->tagger = ti_tagger_samples::build_pos_tagger();
        if (s->main_classifier->tagger != nullptr)
            s->main_classifier->tagger->count = 1;   // the classifier's use
        return s;
    }();
    return set;
}

li *unicode_set()
{
    static li *set = [] {
        register_kinds();
        li *s = case_folding_set();
        s->main_classifier->u_tagger = ti_tagger_samples::build_unicode_tagger();
        return s;
    }();
    return set;
}

li_context *options_of(uint8_t choice)
{
    li_context *options = init_li_context();
    if (choice & 1)
        set_sent_tkzo_li_context(options, build_from_config_str_sentence_tkzo(". ,。,", ","));
    if (choice & 2)
        set_para_tkzo_li_context(options, build_from_config_str_sentence_tkzo("\\n\\n", nullptr));
    set_output_tagger_result_li_context(options, (choice & 4) != 0 ? 1 : 0);
    set_match_root_li_context(options, (choice & 8) != 0 ? 1 : 0);
    return options;
}

// The lattice's indexes agree and every word lies inside the text, in order.
void check(const ti *lattice)
{
    if (assert_ti(lattice) != 1)
        __builtin_trap();
    for (uint32_t w = 0; w < lattice->nb_words; ++w)
        if (lattice->word_start[w] > lattice->word_end[w] || lattice->word_end[w] >= lattice->text.size() ||
            (w > 0 && lattice->word_start[w] <= lattice->word_start[w - 1]) ||
            lattice->word_sentence[w] >= lattice->nb_sentences)
            __builtin_trap();
}

}  // namespace

QV_FUZZ_TARGET(ti_tagging)
{
    if (size == 0)
        return 0;
    li *set = pos_set();
    if (get_htagger_from_li(set) == nullptr)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text = text.c_str();   // the lattice holds NUL-terminated text
    li_context *options = options_of(data[0]);
    htagger_engine *engine = init_htagger_engine();
    ti *lattice = init_ti();
    add_count_alph_o(set->alphabet);
    sync_alph_ti(lattice, set->alphabet);
    // Two chunks through one lattice, as the match driver reuses it.
    for (int round = 0; round < 2; ++round) {
        clear_ti(lattice);
        set_input_string_ti(lattice, text.c_str());
        apply_tagging_ti(lattice, set, options, engine);
        check(lattice);
    }
    rm_ti(lattice, set, 0);
    rm_htagger_engine(engine, 0);
    rm_li_context(options, 0);
    return 0;
}

QV_FUZZ_SEEDS(ti_tagging)
{
    for (const char *text : {"\x00the big cat", "\x01the cat. a dog barks.", "\x04The cat\n\na dog",
                             "\x07the license. you may copy\n\nthis software or the source"})
        sink.add(std::string(text, 1) + (text + 1));
}

QV_FUZZ_TARGET(ti_utagging)
{
    if (size == 0)
        return 0;
    li *set = unicode_set();
    if (get_uhtagger_li(set) == nullptr)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text = text.c_str();
    li_context *options = options_of(data[0]);
    u_htagger_engine *engine = nullptr;
    ti *lattice = init_ti();
    add_count_alph_o(set->alphabet);
    sync_alph_ti(lattice, set->alphabet);
    for (int round = 0; round < 2; ++round) {
        clear_ti(lattice);
        set_input_string_ti(lattice, text.c_str());
        apply_utagging_ti(lattice, set, options, &engine);
        check(lattice);
    }
    rm_ti(lattice, set, 0);
    rm_u_htagger_engine(engine, 0);
    rm_li_context(options, 0);
    return 0;
}

QV_FUZZ_SEEDS(ti_utagging)
{
    for (const char *text : {"\x00我读了。他读了。", "\x01我读了。他读了。", "\x08the dog 我们读了书。\n\n他说",
                             "\x0b《红楼梦》\n\n我读了 the dog"})
        sink.add(std::string(text, 1) + (text + 1));
}
