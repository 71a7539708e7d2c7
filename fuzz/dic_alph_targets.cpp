// Readers of the dictionary alphabet's records (the ordinary and the compressed-file reader)
// and of word-sequence alphabets and alphabet sets, each record then used through every operation that reads it.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/alp4.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_set.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Other alphabet types are turned away first, because the cast near the end takes a->object for an
// alp_dic_d143. The alphabet stays with the caller, which still has to release it.
void use_dictionary(alph_o *a)
{
    if (a->type != ALPH_DICTIONARY)
        return;
    d_string *text = init_d_string(16);
    char buffer[8];
    // The count comes from outside bytes, so at most 300 strings are visited. It is taken before
    // the add below, so the loop does not cover a string added there.
    const uint32_t n = std::min<uint32_t>(nbStrings_alph_o(a), 300);
    for (uint32_t i = 0; i < n; i++) {
        // The buffer holds eight bytes, so longer strings meet the size limit handed to getString,
        // while getDString_alph_o fills a growing string for the lookup.
        a->slots.getString(a, buffer, sizeof buffer, i);
        if (getDString_alph_o(a, text, i) == 1)
            (void)inString_alph_o(a, get_buff_d_string(text), nullptr);
    }
    // Indices 1 and 2 are used directly, so at least three strings must exist.
    if (n > 2) {
        (void)a->slots.lcpO(a, 1, 2);
        (void)a->slots.invAB(a, 1, 2);
        (void)a->slots.concatStrLet(a, 1, 'q');
    }
    (void)inAddString_alph_o(a, "fuzz");
    FILE *sink = tmpfile();
    if (sink != nullptr) {
        lst_alph_o(sink, a);
        fclose(sink);
    }
    // The conversion starts from the dictionary as it stands after the add above. Its result is an
    // alphabet of its own and is released here, apart from a.
    alph_o *frozen = alp_dic_d143_to_static_hash_string(static_cast<alp_dic_d143 *>(a->object));
    rm_alph_o(frozen, 0);
    free_d_string(text);
}

// Read is the reader to run, so both record readers share one loop. Each new alphabet is used at
// once but kept until the stream has been read.
template <typename Read>
void read_records(const uint8_t *data, size_t size, Read read)
{
    MemFile in(data, size);
    std::vector<alph_o *> distinct;
    for (int record = 0; record < 4; record++) {
        alph_o *a = read(in.get());
        if (a == nullptr)
            break;
        // A record can refer back to an earlier one and yield a pointer already held. Listing it
        // twice would release it twice in the loop below.
        if (std::find(distinct.begin(), distinct.end(), a) != distinct.end())
            continue;
        use_dictionary(a);
        distinct.push_back(a);
    }
    // Release waits until reading is over, since a later record may still resolve to an alphabet
    // read before it.
    for (alph_o *a : distinct)
        rm_alph_o(a, 0);
}

// A dictionary alphabet over the numbering transducer of a few words, with added strings.
alph_o *based_dictionary()
{
    // The paths below start at state 0, so one state is added before the first word.
    at_l13 *tree = init_at_l13(10);
    add_state_atl13(tree);
    // "ab" is a prefix of "abc", so those two share a path, while "b" leaves the start state by
    // its own letter.
    for (const char *w : {"ab", "abc", "b"})
        add_path_tree_atl13(tree, 0, w, 5);
    tr_l143 *tr = init_tr_l143(tree->nb_states + 1);
    order_atl13_trl143(tr, tree);
    rm_at_l13(tree, 0);
    alph_o *a = fso_to_alph_o(tr_l143_to_fsobject(tr));
    // "added" is not among the three words, so it has to be stored beside the transducer's
    // strings.
    inAddString_alph_o(a, "added");
    return a;
}

}  // namespace

// Selector 0: read_alph_o; 1: fsz_read_alph_o.
QV_FUZZ_TARGET(dic_alph)
{
    qv_fuzz::quiet_errors();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    read_records(s.data, s.size, s.which == 0 ? read_alph_o : fsz_read_alph_o);
    return 0;
}

// Two alphabets under two selectors give four seeds, and the pair of shells below gives a fifth.
QV_FUZZ_SEEDS(dic_alph)
{
    alph_o *plain = init_default_alph_o(10);
    for (const char *w : {"ab", "a", "xyz", ""})
        inAddString_alph_o(plain, w);
    alph_o *based = based_dictionary();
    // twin is a second shell over the object plain already holds, and each shell gets its own
    // rm_alph_o at the end.
    alph_o *twin = alp_dic_d143_to_alph_o(static_cast<alp_dic_d143 *>(plain->object));
    for (alph_o *a : {plain, based}) {
        const std::string record = bytes_written([&](FILE *f) { return write_alph_o(f, a) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(1, record));
    }
    // One record reached from two shells: the second is a cookie reference.
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_alph_o(f, plain) == 1 && write_alph_o(f, twin) == 1; })));
    for (alph_o *a : {twin, plain, based})
        rm_alph_o(a, 0);
}

namespace {

// A set read from a stream gets a primary, as its owner gives it, then answers every letter.
void use_set(alph_o *a)
{
    // The casts below take a->object for an alph_set, so other types leave here.
    if (a->type != ALPH_SET)
        return;
    alph_o *primary = init_default_alph_o(4);
    inAddString_alph_o(primary, "p");
    set_primary_alph_alph_set(static_cast<alph_set *>(a->object), primary);   // the set's use is the only one
    d_string *text = init_d_string(16);
    char buffer[8];
    const uint32_t n = std::min<uint32_t>(nbStrings_alph_o(a), 300);
    // The loop runs two indices past the count: with five strings i goes from 0 to 6, so 5 and 6
    // try the answers for letters the set does not have. Above the cap of 300 the extra indices
    // are still real letters.
    for (uint32_t i = 0; i < n + 2; i++) {
        a->slots.getString(a, buffer, sizeof buffer, i);
        if (getDString_alph_o(a, text, i) == 1)
            (void)inString_alph_o(a, get_buff_d_string(text), nullptr);
    }
    (void)inAddString_alph_o(a, "fuzz");
    reset_last_alph_alph_set(static_cast<alph_set *>(a->object));
    free_d_string(text);
}

}  // namespace

// There is no selector byte here: the whole input is a stream of up to four records, all read by
// read_alph_o.
QV_FUZZ_TARGET(alph_set)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    std::vector<alph_o *> distinct;
    for (int record = 0; record < 4; record++) {
        alph_o *a = read_alph_o(in.get());
        if (a == nullptr)
            break;
        if (std::find(distinct.begin(), distinct.end(), a) != distinct.end())
            continue;
        use_set(a);
        distinct.push_back(a);
    }
    for (alph_o *a : distinct)
        rm_alph_o(a, 0);
    return 0;
}

QV_FUZZ_SEEDS(alph_set)
{
    alph_set *set = init_alph_set();
    alph_o *primary = init_default_alph_o(4);
    alph_o *secondary = init_default_alph_o(4);
    inAddString_alph_o(secondary, "s1");
    set_primary_alph_alph_set(set, primary);
    add_secondary_alph_alph_set(set, secondary);
    add_secondary_alph_alph_set(set, secondary);   // one member twice: a cookie reference
    alph_o *a = alph_set_to_alph_o(set);
    sink.add(bytes_written([&](FILE *f) { return write_alph_o(f, a) == 1; }));
    // The same set written twice lets the second read come back to an alphabet already held, the
    // case the target's distinct list is for.
    sink.add(bytes_written([&](FILE *f) { return write_alph_o(f, a) == 1 && write_alph_o(f, a) == 1; }));
    // Only the shell is released, because primary and secondary were handed to the set.
    rm_alph_o(a, 0);
}

namespace {

void use_sequences(alph_o *a)
{
    if (a->type != ALPH_WORD_SEQUENCE)
        return;
    auto *r = static_cast<alp4 *>(a->object);
    d_string *text = init_d_string(16);
    dl_tab *sequence = init_dl_tab(4);
    const uint32_t n = std::min<uint32_t>(nbStrings_alph_o(a), 300);
    // Index n is included, so with three sequences i runs from 0 to 3 and the last step asks for
    // one that does not exist.
    for (uint32_t i = 0; i < n + 1; i++) {
        get_dl_num_alp4(sequence, nullptr, i, r);
        if (getDString_alph_o(a, text, i) == 1)
            (void)inString_alph_o(a, get_buff_d_string(text), nullptr);
    }
    (void)inAddString_alph_o(a, "fuzz/words");
    FILE *sink = tmpfile();
    if (sink != nullptr) {
        lst_alp4(sink, r);
        fclose(sink);
    }
    free_dl_tab(sequence);
    free_d_string(text);
}

}  // namespace

QV_FUZZ_TARGET(alp4)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    std::vector<alph_o *> distinct;
    for (int record = 0; record < 4; record++) {
        alph_o *a = read_alph_o(in.get());
        if (a == nullptr)
            break;
        if (std::find(distinct.begin(), distinct.end(), a) != distinct.end())
            continue;
        use_sequences(a);
        distinct.push_back(a);
    }
    for (alph_o *a : distinct)
        rm_alph_o(a, 0);
    return 0;
}

// One alphabet is built with room for infos, though only "the/cat" brings one, and "a//b" puts an
// empty word between two separators. The other is made from its type alone, and each goes into its
// own seed.
QV_FUZZ_SEEDS(alp4)
{
    alp4 *with_infos = init_alp4(4, nullptr, 1);
    int32_t info = 9;
    in_add_alp4(&info, "the/cat", with_infos);
    in_add_alp4(nullptr, "the", with_infos);
    in_add_alp4(nullptr, "a//b", with_infos);
    alph_o *a = alp4_to_alph_o(with_infos);
    alph_o *plain = init_alph_o_from_type(ALPH_WORD_SEQUENCE);
    inAddString_alph_o(plain, "x/y");
    for (alph_o *alphabet : {a, plain})
        sink.add(bytes_written([&](FILE *f) { return write_alph_o(f, alphabet) == 1; }));
    rm_alph_o(a, 0);
    rm_alph_o(plain, 0);
}
