// The lattice's word layer from outside text: the first line is the analysis code of the
// dictionary's word "x" (the dictionary's own reading rules apply), the rest a sentence.
// Whatever the analyses say, every relation joins items of the lattice and every
// transition stays between its states. Seeds: shared roots, three analyses, a root without
// tag, stray separators.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_words.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

void check(const tei *lattice)
{
    for (uint32_t r = 0; r < lattice->relations->nb_relations; r++) {
        uint32_t source = 0, target = 0;
        int32_t type = 0;
        get_rel_info_tei(&source, &target, &type, r, lattice);
        if (source >= lattice->nb_items || target >= lattice->nb_items || type < 2 || type > 5)
            __builtin_trap();
    }
    fso *view = lattice->graph_fso;
    fso_trans_iterator it(view);
    for (uint32_t s = 0; s < lattice->graph->nb_states; s++)
        for (void *c = it.first(s); c != nullptr; c = it.next())
            if (view->slots.arrStateX(view, c) >= lattice->graph->nb_states)
                __builtin_trap();
}

}  // namespace

QV_FUZZ_TARGET(lei_words)
{
    register_qvfs_kinds();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t cut = text.find('\n');
    const std::string code = text.substr(0, cut);
    const std::string sentence = cut == std::string::npos ? "x" : text.substr(cut + 1);
    if (code.find('\0') != std::string::npos || sentence.find('\0') != std::string::npos)
        return 0;
    mdic *dictionary = mdic_test::make_mdic({{"x", 1}}, mdic_test::code_file({code}));
    if (dictionary == nullptr)
        return 0;
    lei *engine = init_lei();
    lei_engine *scratch = init_lei_engine();
    if (engine != nullptr && scratch != nullptr) {
        engine->count++;
        engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
        add_count_tokenizer_o(engine->tokenizer);
        engine->mdic = dictionary;
        dictionary->count++;
        dictionary = nullptr;
        engine->alphabet = init_default_alph_o(10);
        add_count_alph_o(engine->alphabet);
        set_string_tei(scratch->lattice, sentence.c_str());
        if (morpho_lei(scratch->lattice, engine, scratch) == 1)
            check(scratch->lattice);
    }
    rm_mdic(dictionary, 0);
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(lei_words)
{
    for (const char *seed : {"1a:N,1a:V\nx x", "1a:N,1b:V,1a:A\nx y x", "1a\nx", "1a,b:N,\nx", "1:,:\nx x x"})
        sink.add(seed);
}
