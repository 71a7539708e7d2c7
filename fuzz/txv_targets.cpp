// Phrase document vectors from outside byte strings: what reads must write back the same
// bytes and merge into an ascending union. Query-cluster text rebuilding over outside text
// with a small dictionary. Seeds: the writer's strings of a few vectors, one cut short, and
// texts with words broken at line ends.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/q_cluster/q_cluster.h"
#include "qvtcat/tx/txv.h"

namespace {

// Gives the vector's bytes as its writer makes them. The length comes from the writer, so zero
// bytes inside are kept. An empty string also stands for a failed buffer or write.
std::string written(const txv_vector *v)
{
    d_string *out = init_d_string(16);
    uint32_t length = 0;
    std::string bytes;
    if (out != nullptr && to_str_txv_vector(out, &length, v) == 1)
        bytes.assign(get_buff_d_string(out), length);
    free_d_string(out);
    return bytes;
}

// Ids are stored in the order given, unsorted and with repeats kept; each count doubles as the
// next write position, so {9, 4, 3} ends with nb_main at 3.
txv_vector *sample(std::initializer_list<int32_t> main, std::initializer_list<int32_t> extra)
{
    txv_vector *v = init_txv_vector();
    if (v == nullptr)
        return nullptr;
    for (int32_t id : main)
        set_at_dl_tab(v->main_ids, static_cast<uint32_t>(v->nb_main++), id);
    for (int32_t id : extra)
        set_at_dl_tab(v->extra_ids, static_cast<uint32_t>(v->nb_extra++), id);
    return v;
}

// Strictly ascending: equal neighbours fail, so this also rules out duplicates. With n at 0 or 1
// there is no pair to compare and the answer is true.
bool ascending(const dl_tab *ids, int32_t n)
{
    for (int32_t i = 1; i < n; i++)
        if (get_at_dl_tab(ids, static_cast<uint32_t>(i - 1)) >= get_at_dl_tab(ids, static_cast<uint32_t>(i)))
            return false;
    return true;
}

}  // namespace

QV_FUZZ_TARGET(txv_vector)
{
    txv_vector *v = from_str_txv_vector(data, static_cast<uint32_t>(size));
    if (v == nullptr)
        return 0;
    // Compares the whole input, so bytes the reader passed over without storing would trap here as
    // well.
    if (written(v) != std::string(reinterpret_cast<const char *>(data), size))
        __builtin_trap();
    txv_vector *target = init_txv_vector();
    // The same vector is added twice because the second union must bring nothing new. Counts may
    // shrink but not grow: extra ids 5, 5, -1 would merge to -1, 5, two against three.
    if (target != nullptr && add_txv_vector(target, v) == 1 && add_txv_vector(target, v) == 1) {
        if (target->nb_main > v->nb_main || target->nb_extra > v->nb_extra ||
            !ascending(target->main_ids, target->nb_main) || !ascending(target->extra_ids, target->nb_extra))
            __builtin_trap();
    }
    rm_txv_vector(target);
    rm_txv_vector(v);
    return 0;
}

QV_FUZZ_SEEDS(txv_vector)
{
    for (txv_vector *v : {sample({}, {}), sample({9, 4, 3}, {100000, 7, 6, 0}), sample({5}, {5, 5, -1})}) {
        const std::string bytes = written(v);
        sink.add(bytes);
        // One byte short of a full record. For an empty string the length wraps around and substr
        // still gives an empty string.
        sink.add(bytes.substr(0, bytes.size() - 1));
        rm_txv_vector(v);
    }
}

// The rebuilt text is never longer than the text and keeps every byte that is not a line break.
QV_FUZZ_TARGET(q_cluster_text)
{
    at_l13 *a = init_at_l13(64);
    if (a == nullptr)
        return 0;
    // The words below are added from state 0, so a state must exist first.
    add_state_atl13(a);
    for (const char *word : {"information", "example", "in"})
        add_path_tree_atl13(a, 0, word, 1);
    fso *dictionary = at_l13_to_fsobject(a);
    q_cluster *holder = init_counts_q_cluster(0, 0, nullptr);
    d_string *out = init_d_string(16);
    // Cut at the first zero byte, because reconst_text gets a C string and the comparison must
    // cover the same bytes.
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    if (dictionary != nullptr && holder != nullptr && out != nullptr) {
        holder->dictionary = dictionary;
        if (reconst_text(out, text.c_str(), holder) == 1) {
            std::string kept;
            // Line breaks are dropped from both sides before comparing, so "infor\nmation" passes
            // whether it is joined (11 bytes) or left alone (12), but a lost hyphen or blank
            // traps.
            for (char c : text)
                if (c != '\r' && c != '\n')
                    kept += c;
            std::string rebuilt(get_buff_d_string(out), last_c_d_string(out)), rebuilt_kept;
            for (char c : rebuilt)
                if (c != '\r' && c != '\n')
                    rebuilt_kept += c;
            if (rebuilt.size() > text.size() || rebuilt_kept != kept)
                __builtin_trap();
        }
    }
    free_d_string(out);
    // The holder goes while the dictionary it points to still exists. The dictionary object then
    // takes the automaton with it, so a is removed directly only when no object was made around
    // it.
    rm_q_cluster(holder);
    if (dictionary != nullptr)
        rm_fsobject(dictionary);
    else
        rm_at_l13(a, 0);
    return 0;
}

QV_FUZZ_SEEDS(q_cluster_text)
{
    sink.add("infor\nmation in-\nformation exam\r\nple word\n next");
    sink.add("in\n\n\nformation\r");
}
