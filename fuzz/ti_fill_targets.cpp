// Chunk text from outside bytes filled into a token lattice: the first byte chooses whole
// text, sentences or paragraphs as well, the rest is the text; the flat strings are built and
// the lattice's indexes checked. Seeds: prose with sentences, paragraphs and slashes.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/tests/li_test_support.h"
#include "qvkowa/tests/pattern_tokenizer.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"

namespace {

// The rule set is built once and only read, as a loaded one is.
li *word_set()
{
    static li *set = [] {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        li *s = li_test::set_with_names({"NUMBER"});
        s->tokenizer = li_test::pattern_tokenizer("[A-Za-z/]+,2\n[0-9]+,4\n[.],5\n");
        // Numbers export NUMBER and words get case-folded items, so every item kind is made.
        s->token_type_codes = init_dl_tab(1);
        s->token_type_labels = init_dl_tab(1);
        s->token_type_codes->values[0] = 4;
        s->token_type_labels->values[0] = static_cast<int32_t>(li_test::id_of(s, "NUMBER"));
        li_classifier *main = init_li_classifier();
        main->nb_cis_concepts = 1;
        main->cis_suffix = strdup_d_string("_ci");
        s->main_classifier = main;
        return s;
    }();
    return set;
}

}  // namespace

QV_FUZZ_TARGET(ti_fill)
{
    if (size == 0)
        return 0;
    li *set = word_set();
    if (set->tokenizer == nullptr)
        return 0;
    std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    text = text.c_str();   // the lattice holds NUL-terminated text
    li_context *options = init_li_context();
    if (data[0] & 1)
        set_sent_tkzo_li_context(options, build_from_config_str_sentence_tkzo(".", nullptr));
    if (data[0] & 2)
        set_para_tkzo_li_context(options, build_from_config_str_sentence_tkzo("\\n\\n", nullptr));
    ti *lattice = init_ti();
    add_count_alph_o(set->alphabet);
    sync_alph_ti(lattice, set->alphabet);
    set_input_string_ti(lattice, text.c_str());
    tokenize_ti(lattice, set, options);
    std::string flat, lower;
    std::vector<uint32_t> word_map, flat_map, lower_map;
    tokenized_ti_to_flat_string_map(lattice, set, &flat, &lower, &word_map, &flat_map, &lower_map);
    if (assert_ti(lattice) != 1 || flat_map.size() != flat.size() + 1 ||
        lower_map.size() != lower.size() + 1)
        __builtin_trap();
    rm_ti(lattice, set, 0);
    rm_li_context(options, 0);
    return 0;
}

QV_FUZZ_SEEDS(ti_fill)
{
    for (const char *text : {"\x00John saw a/b 42.", "\x01One two. Three.", "\x03One.\n\n\n\nTwo/three. 4\n\nx"})
        sink.add(std::string(text, 1) + (text + 1));
}
