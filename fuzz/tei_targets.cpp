// The fact engine's lattice from outside bytes: the bytes up to the first 0 are the text,
// tokenized into word items; each following group of four bytes adds an item, a relation,
// an item-less transition or disables an item, as a fact engine would. Then the best path
// and its pruning run and the lattice is displayed. After each step the live transition
// count must equal what the per-state lists hold. Seeds: texts with a few operations.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Pieces that depend on no input, so one copy serves each run of the tei target. A member left
// null marks a failed step, and ready() then makes the run return early.
struct shared_parts {
    tokenizer_o *tokenizer = nullptr;
    alph_o *alphabet = nullptr;
    shared_parts()
    {
        register_qvtkzo_kinds();
        tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        hash_string *names = init_hash_string(20, 0);
        if (names != nullptr) {
            // The mapping is set while the table is still empty, so that "#wp", its one name, is
            // entered with the mapping in force.
            set_id_mapping_hash_string(names);
            add_if_absent_hash_string_id("#wp", names);
            alphabet = hash_string_to_alph_o(names);
            if (alphabet != nullptr)
                alphabet->count = 1;
        }
    }
    bool ready() const { return tokenizer != nullptr && alphabet != nullptr; }
};

// Walks the transition list of each state through the graph's fso view and traps when the total
// differs from nb_trans. If the iterator cannot be set up, nothing is checked.
void check_lists(const tei *t)
{
    fso *view = t->graph_fso;
    fso_trans_iterator it(view);
    if (!it.ok())
        return;
    int64_t listed = 0;
    // The bound on listed ends the walk even when a list loops back on itself: with nb_trans at 3
    // it stops once 4 are counted, and 4 against 3 then traps.
    for (uint32_t s = 0; s < t->graph->nb_states; s++)
        for (void *c = it.first(s); c != nullptr && listed <= t->graph->nb_trans; c = it.next())
            listed++;
    if (listed != t->graph->nb_trans)
        __builtin_trap();
}

// Turns four bytes into one lattice change: op[0] modulo 4 picks the kind, and the rest are
// reduced to ranges that fit the present lattice.
void apply(tei *t, const uint8_t *op)
{
    // Positions run a little past the words: three words give 6, so from lies in 0 to 5.
    const uint32_t states = t->nb_words + 3;
    switch (op[0] % 4) {
    case 0: {
        tei_item *item = get_new_item_tei(t);
        if (item == nullptr)
            return;
        uint32_t from = op[1] % states, to = op[2] % states;
        if (to <= from)   // lattice items run forward over word positions
            to = from + 1;
        // One byte gives both letter and weight, so weights span -128 to 127: 0x05 is letter 5
        // with weight -123, 0x90 is letter 144 with weight 16.
        item->letter = op[3];
        item->weight = static_cast<int32_t>(op[3]) - 128;
        set_fixed_range_tei_item(item, from, to);
        add_item_tei(t, item);
        break;
    }
    case 1:
        // The test keeps the modulo from dividing by zero when the text gave no items. Both ends
        // may turn out to be the same item, or one disabled earlier.
        if (t->nb_items > 0)
            add_rel_tei(t, op[1] % 7, op[2] % t->nb_items, op[3] % t->nb_items);
        break;
    case 2: {
        uint32_t from = op[1] % states;
        // QV_NONE stands where an item index would go. The target is one or two states ahead, so
        // this transition too runs forward.
        add_trans_for_item_fso(t, from, QV_NONE, from + 1 + op[2] % 2, 0);
        break;
    }
    default:
        if (t->nb_items > 0)
            disable_item_tei(t, op[1] % t->nb_items);
        break;
    }
}

}  // namespace

QV_FUZZ_TARGET(tei)
{
    qv_fuzz::quiet_errors();
    // Built on the first run and kept until the process ends; if the build failed, later runs
    // return here as well.
    static shared_parts *shared = new shared_parts;
    if (!shared->ready())
        return 0;
    size_t text_end = 0;
    while (text_end < size && data[text_end] != 0)
        text_end++;
    const std::string text(reinterpret_cast<const char *>(data), text_end);

    lei_engine scratch{};
    scratch.mrph_engine = init_mrph_engine();
    scratch.dt_engine = init_dt_engine();
    tei *t = init_tei();
    if (t != nullptr && scratch.mrph_engine != nullptr && scratch.dt_engine != nullptr) {
        set_string_tei(t, text.c_str());
        set_alph_tei(t, shared->alphabet, &scratch);
        tokenize_tei(t, shared->tokenizer);
        check_lists(t);
        // Starts after the 0 byte. Without one, text_end equals size and the loop does not run; a
        // tail of fewer than four bytes is ignored.
        for (size_t at = text_end + 1; at + 4 <= size; at += 4) {
            apply(t, data + at);
            check_lists(t);
        }
        dl_tab *path = init_dl_tab(8);
        // Added items and transitions run forward, so a path passes a state at most once and
        // cannot be longer than the number of states.
        if (path != nullptr && find_best_path_tei(path, t, &scratch) > t->graph->nb_states)
            __builtin_trap();
        free_dl_tab(path);
        best_path_tei(t, &scratch);
        check_lists(t);
        // The output is thrown away, but displaying still walks the whole lattice as pruning left
        // it.
        if (FILE *out = fopen("/dev/null", "w")) {
            display_tei(out, t);
            display_tag_results_tei(out, t, &scratch);
            fclose(out);
        }
        // Comes before the engines in scratch are removed, since it is handed scratch.
        release_tei(t, &scratch);
    }
    rm_tei(t, nullptr, 0);
    rm_dt_engine(scratch.dt_engine, 0);
    if (scratch.mrph_engine != nullptr)
        rm_mrph_engine(scratch.mrph_engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(tei)
{
    using namespace std::string_literals;
    sink.add("the cat sat"s);
    // The s suffix keeps the zero bytes inside the literal. Two items from 0 to 1 are followed by
    // relation 5 on items 3 and 4, which are those two if each word gave one item.
    sink.add("the cat sat\0"s "\x00\x00\x01\x05" "\x00\x00\x01\x03" "\x01\x05\x03\x04" "\x01\x03\x00\x03"s);
    // A transition without an item from 0 to 1, an item from 1 to 3, then the same disabling
    // operation twice.
    sink.add("a b\0"s "\x02\x00\x00\x00" "\x00\x01\x03\x90" "\x03\x02\x00\x00" "\x03\x02\x00\x00"s);
    sink.add(""s);
}
