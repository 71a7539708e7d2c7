// Text forms of a lattice: items, automaton, relations, and the tags chosen per word.
#include <cstdio>

#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"

namespace {

// The label's text, or "" for a letter the alphabet has no text for.
const char *label_text(d_string *out, const tei *lattice, uint32_t letter)
{
    clear_d_string(out);
    // A failed lookup may have written something to the string, so it is emptied again. The
    // returned pointer is the string's own buffer and holds only until that string is next
    // changed.
    if (lattice->alphabet == nullptr || getDString_alph_o(lattice->alphabet, out, letter) != 1)
        clear_d_string(out);
    return get_buff_d_string(out);
}

// Strings for one display, freed with the holder.
struct display_strings {
    // Three strings let one fprintf show two labels and a relation name together. The holder frees
    // its pointers on destruction, so it must stay a local that is never copied.
    d_string *a = init_d_string(64);
    d_string *b = init_d_string(64);
    d_string *c = init_d_string(64);
    ~display_strings()
    {
        free_d_string(a);
        free_d_string(b);
        free_d_string(c);
    }
    bool ok() const { return a != nullptr && b != nullptr && c != nullptr; }
};

void print_item(FILE *stream, d_string *scratch, const tei *lattice, const tei_item *item)
{
    // Item 3 with letter 17, covering word 2 with weight 5, prints as "3 [label (17), <2-3> 5]".
    // The item must have a range.
    fprintf(stream, "%d [%s (%d), <%d-%d> %d]", static_cast<int>(item->index), label_text(scratch, lattice, item->letter),
            static_cast<int>(item->letter), static_cast<int>(item->range->start.low),
            static_cast<int>(item->range->end.low), item->weight);
}

uint32_t item_letter(const tei *lattice, uint32_t index)
{
    // Lets a relation whose end is not a current item still be printed, with QV_NONE passed on as
    // its letter.
    const tei_item *item = get_item_tei(lattice, index);
    return item != nullptr ? item->letter : QV_NONE;
}

}  // namespace

void display_tei(FILE *stream, const tei *lattice)
{
    display_strings s;
    if (!s.ok())
        return;
    // The heading counts disabled items as well, while the loop skips them: with 5 items and one
    // disabled, it says 5 and four lines follow. Printed indices can therefore have gaps.
    fprintf(stream, "TEI: %d ITEMS\n", static_cast<int>(lattice->nb_items));
    for (uint32_t i = 0; i < lattice->nb_items; i++) {
        const tei_item *item = get_item_tei(lattice, i);
        if (item == nullptr || item->active == 0)
            continue;
        print_item(stream, s.a, lattice, item);
        fputc('\n', stream);
    }

    fso *view = lattice->graph_fso;
    // This is the view's own state count, which find_best_path_tei sets from the graph before
    // sorting.
    fprintf(stream, "TEI GRAPH: %d STATES\n", static_cast<int>(view->nb_states));
    fso_trans_iterator it(view);
    // If the iterator could not be set up, the heading stands without state lines and the
    // relations are still printed.
    for (uint32_t st = 0; st < view->nb_states && it.ok(); st++) {
        fprintf(stream, "[%d,%d]:", static_cast<int>(st), view->slots.stateType(view, st));
        // Each arc shows its band-0 label as text, then its band-1 label, the item index, as a
        // number, then the target state. Arcs of disabled items are absent because
        // disable_item_tei deleted them.
        for (void *c = it.first(st); c != nullptr; c = it.next())
            fprintf(stream, "- %s,%d -> %d,", label_text(s.a, lattice, view->slots.labelX(view, c, 0)),
                    static_cast<int>(view->slots.labelX(view, c, 1)), static_cast<int>(view->slots.arrStateX(view, c)));
        fputc('\n', stream);
    }

    const tei_rel *r = lattice->relations;
    fprintf(stream, "RELATIONS: %d\n", static_cast<int>(r->nb_relations));
    // Every relation is listed here, even between disabled items, since disabling does not touch
    // relations.
    for (uint32_t rel = 0; rel < r->nb_relations; rel++) {
        uint32_t a = 0, b = 0;
        int32_t type = 0;
        get_rel_info_tei(&a, &b, &type, rel, lattice);
        // Both labels are built before fprintf runs, so they need separate strings; sharing one
        // would leave both arguments pointing at the same buffer.
        fprintf(stream, "%d: <%d(%s),%d(%s)> type=%s\n", static_cast<int>(rel), static_cast<int>(a),
                label_text(s.a, lattice, item_letter(lattice, a)), static_cast<int>(b),
                label_text(s.b, lattice, item_letter(lattice, b)), id_to_std_tei_tel_tp(s.c, type));
    }

    fprintf(stream, "STARTING RELATIONS\n");
    for (uint32_t i = 0; i < lattice->nb_items; i++) {
        const tei_item *item = get_item_tei(lattice, i);
        if (item == nullptr || item->active == 0)
            continue;
        print_item(stream, s.a, lattice, item);
        fprintf(stream, " : ");
        // Unlike the list above, this goes item by item and leaves out disabled ones. The per-item
        // lists hold relation identifiers, so each is resolved through get_rel_info_tei; an item
        // without outgoing relations gets a line ending after the colon.
        auto n = static_cast<uint32_t>(get_at_dl_tab(r->out_counts, i));
        for (uint32_t k = 0; k < n; k++) {
            uint32_t a = 0, b = 0;
            int32_t type = 0;
            get_rel_info_tei(&a, &b, &type, static_cast<uint32_t>(get_at_dl2_tab(r->out_lists, i, k)), lattice);
            fprintf(stream, " --[[ <%d,%d> type=%s]]-- ", static_cast<int>(a), static_cast<int>(b),
                    id_to_std_tei_tel_tp(s.c, type));
        }
        fputc('\n', stream);
    }
}

void display_tei_std(const tei *lattice)
{
    display_tei(qv_diag_stream(QV_DIAG_OUTPUT), lattice);
}

int get_tag_tei(d_string *tag, d_string *root, uint32_t word, const tei *lattice)
{
    // Meaningful only once tagging has filled both tables for the current sentence (tagged is 1),
    // because clear_tei leaves their old values in place. A letter without text gives an empty
    // string.
    label_text(tag, lattice, static_cast<uint32_t>(get_at_dl_tab(lattice->word_tags, word)));
    label_text(root, lattice, static_cast<uint32_t>(get_at_dl_tab(lattice->word_roots, word)));
    const char *text = get_buff_d_string(root);
    // Root labels may carry an "r_" prefix that is not shown: "r_go" becomes "go". An empty root
    // fails the first comparison and is left alone.
    if (text[0] == 'r' && text[1] == '_')
        strcpy_d_string(root, text + 2);
    return 1;
}

void display_tag_results_tei(FILE *stream, const tei *lattice, lei_engine *scratch)
{
    dt_lent_ds token(scratch->dt_engine), tag(scratch->dt_engine), root(scratch->dt_engine);
    // Without all three strings nothing is printed, not even a partial list.
    if (token.item == nullptr || tag.item == nullptr || root.item == nullptr)
        return;
    for (uint32_t w = 0; w < lattice->nb_words; w++) {
        uint32_t start = 0, end = 0;
        // The three strings are reused for every word, so each line must be written before the
        // next word is fetched. The root is printed before the tag, the reverse of the argument
        // order of get_tag_tei.
        get_word_info_tei(&start, &end, token.item, w, lattice);
        get_tag_tei(tag.item, root.item, w, lattice);
        fprintf(stream, "[%d,%d] /%s/: %s %s\n", static_cast<int>(start), static_cast<int>(end),
                get_buff_d_string(token.item), get_buff_d_string(root.item), get_buff_d_string(tag.item));
    }
}
