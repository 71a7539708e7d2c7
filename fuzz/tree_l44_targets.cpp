// Reader of trees over bracketed automata: what is read is displayed, enumerated and
// queried node by node, so child lists or tables that let a walk leave their arrays show.
#include <cstdio>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/tree_l44.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

void use_tree(const tree_l44 *t)
{
    // Writing to /dev/null runs all the formatting code while keeping no output.
    FILE *sink = fopen("/dev/null", "w");
    if (sink == nullptr)
        return;
    display_tree_l44(sink, t, 1);
    const char text[] = "w";
    dl_tab *offsets = init_dl_tab(1);
    dl_tab *found = init_dl_tab(4);
    enum_uchild_tree_l44(sink, t, text, offsets);
    // TREE_L44_END closes the list, which is passed without a length.
    const uint32_t features[] = {0, 1, 2, 3, TREE_L44_END};
    // The node and child limits keep a run short when the input declares huge counts: at most 64
    // by 64, or 4096, child queries.
    for (uint32_t k = 0; k < t->nb_nodes && k < 64; k++) {
        for (uint32_t i = 0; i < nb_uchild(k, t) && i < 64; i++)
            (void)has_uchild(found, k, get_uchild(k, i, t), t);
        (void)has_ufeature(found, t, k, features);
        // The query uses the node's own label, so it can match at least that node.
        enum_subverb_agree_tree_l44(sink, t, text, offsets, features, label_of_ind(k, t), 0, 1);
    }
    free_dl_tab(found);
    free_dl_tab(offsets);
    fclose(sink);
}

}  // namespace

QV_FUZZ_TARGET(tree_l44)
{
    MemFile in(data, size);
    if (tree_l44 *t = read_tree_l44(in.get())) {
        use_tree(t);
        free_tree_l44(t);
    }
    return 0;
}

QV_FUZZ_SEEDS(tree_l44)
{
    alph_o *alph = init_default_alph_o(16);
    at_l44 *a = init_at_l44(8);
    set_alph_o_at_l44(a, alph);
    add_state_at_l44(a);
    add_path_string_at_l44(a, 0, "(S (NP the cat NP) (V sleeps V) S)", ' ', AT_L44_TERMINAL);
    // The labels go in as opening and closing pairs, ended by TREE_L44_END. They come from the
    // alphabet given to the automaton above, so their numbers agree with those on its path.
    const uint32_t pairs[] = {inAddString_alph_o(alph, "(S"),  inAddString_alph_o(alph, "S)"),
                              inAddString_alph_o(alph, "(NP"), inAddString_alph_o(alph, "NP)"),
                              inAddString_alph_o(alph, "(V"),  inAddString_alph_o(alph, "V)"),
                              TREE_L44_END};
    tree_l44 *t = ubuild_tree_l44(nullptr, a, pairs, TREE_L44_EVERY_WORD, nullptr);
    sink.add(bytes_written([&](FILE *f) { return write_tree_l44(f, t) == 1; }));
    free_tree_l44(t);
}
