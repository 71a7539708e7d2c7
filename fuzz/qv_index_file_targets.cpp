// The legacy index object of <prefix>.idx read from any bytes (the loaders' reader or the
// old reader, chosen by the first byte), and the index patch and main index patch files.
// Whatever reads is walked within its counts and released. Seeds are the writers' output
// for a small index (with and without a word table, an aux index and tc lists) and patches,
// and the .idxp companion loaded beside a saved index.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_main_index_patch.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"

using qv_fuzz::bytes_written;

namespace {

// The function-local static runs the lambda on the first call only, so targets and seed builders
// can each call this without registering the kinds twice.
void register_kinds()
{
    static const bool done = [] {
        register_zade_kinds();
        register_qvtkzo_kinds();
        register_qvcl_kinds();
        return true;
    }();
    (void)done;
}

using qv_index_image_sample::table_of;

// Builds by hand a two-document, two-term index that the caller must release. td holds two records
// of td_width 2, (0, 1) and (1, 2). Term 1 has ft 1 and tdpos 1, so its one record is the second,
// and its document 1 agrees with lastdoc. The tables and counts are set separately, so a change to
// one needs the others changed too.
qv_index *sample(bool with_alph)
{
    qv_index *index = init_qv_index();
    index->index_type = init_index_type();
    index->index_type->count = 1;
    index->docs = init_qv_index_docs(2);
    for (uint32_t d = 0; d < 2; ++d)
        store_info_qv_index_docs(index->docs, d, "url=a", 20240101, 0);
    index->docs->use_count = 1;
    index->nb_terms = 2;
    index->max_term = 1;
    index->ft = table_of({1, 1});
    index->tdpos = table_of({0, 1});
    index->lastdoc = table_of({0, 1});
    index->td_width = 2;
    index->td_size = 2;
    index->td = table_of({0, 1, 1, 2});
    index->has_tc = 1;
    index->tc_len = table_of({1, 1});
    index->tc_pos = table_of({0, 4});
    if (with_alph) {
        // The alphabet is optional so that the seeds cover an index with a word table and one
        // without.
        index->alph = hash_string_to_alph_o(init_hash_string(8, 0));
        inAddString_alph_o(index->alph, "a");
        index->alph->count = 1;
    }
    return index;
}

// Reads what a query reads, within the counts the record gives.
void use(const qv_index *x)
{
    // The values are summed only so that each table entry is really loaded.
    int64_t sum = get_nb_doc_qv_index(x) + get_extern_doc_id_qv_index(x, 0);
    // max_term is the last valid index, so the bound is inclusive: max_term 1 reads entries 0 and
    // 1. The tc tables below are bounded by nb_terms, which is a count, so that loop stops before
    // it.
    for (const dl_tab *t : {x->ft, x->tdpos, x->lastdoc, x->docft})
        if (t != nullptr)
            for (uint32_t i = 0; i <= x->max_term; i++)
                sum += t->values[i];
    for (const dl_tab *t : {x->tc_len, x->tc_pos, x->tcx_len, x->tcx_pos})
        if (t != nullptr)
            for (uint32_t i = 0; i < x->nb_terms; i++)
                sum += t->values[i];
    // The product is taken in 64 bits. In 32 bits a td_size of 0x80000000 with width 2 would wrap
    // to 0 and the walk would read nothing.
    if (x->td != nullptr)
        for (uint64_t i = 0; i < uint64_t{x->td_size} * x->td_width; i++)
            sum += x->td->values[i];
    if (x->aux != nullptr)
        use(x->aux);
    // The volatile store keeps the compiler from dropping the sum and, with it, the reads above.
    volatile int64_t kept = sum;
    (void)kept;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_idx)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    qv_fuzz::MemFile in(s.data, s.size);
    qv_index *x = s.which == 0 ? read_idx_qv_index(in.get()) : read_qv_index_old(in.get());
    if (x != nullptr) {
        use(x);
        // A loaded index is released with the owner it records, while the hand-built samples are
        // released with 0.
        rm_qv_index(x, x->owner);
    }
    return 0;
}

QV_FUZZ_SEEDS(qv_index_idx)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    for (bool alph : {false, true}) {
        qv_index *index = sample(alph);
        // Only the round with an alphabet gets an auxiliary index, itself built without one, which
        // also exercises the recursion in use.
        if (alph) {
            qv_index *aux = sample(false);
            switch_aux_qv_index(index, aux);
        }
        const std::string bytes = bytes_written([&](FILE *f) { return write_qv_index(f, index) == 1; });
        // The same written bytes go in under both selectors, so each reader starts from the
        // writer's layout.
        sink.add(qv_fuzz::selected(0, bytes));
        sink.add(qv_fuzz::selected(1, bytes));
        rm_qv_index(index, 0);
    }
}

QV_FUZZ_TARGET(qv_index_patch)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    qv_fuzz::MemFile in(s.data, s.size);
    if (s.which == 0) {
        qv_index_patch *patch = init_qv_index_patch();
        // The contents are walked only after a return of 1, since a failed read may leave the
        // counts and tables out of step. The release below runs either way.
        if (patch != nullptr && read_qv_index_patch(patch, in.get()) == 1) {
            volatile int64_t sum = 0;
            for (uint32_t i = 0; i < patch->runs_length; i++)
                sum = sum + patch->runs->values[i];
        }
        rm_qv_index_patch(patch);
    } else {
        qv_index_main_index_patch *patch = init_qv_index_main_index_patch();
        if (patch != nullptr && read_qv_index_main_index_patch(patch, in.get()) == 1) {
            volatile int64_t sum = 0;
            for (uint32_t i = 0; i < patch->nb_deleted; i++)
                sum = sum + patch->deleted_docs->values[i];
            for (uint32_t i = 0; i < patch->nb_term_texts; i++)
                sum = sum + patch->term_text_offsets->values[i];
        }
        rm_qv_index_main_index_patch(patch);
    }
    return 0;
}

QV_FUZZ_SEEDS(qv_index_patch)
{
    qv_fuzz::quiet_errors();
    qv_index_patch *patch = init_qv_index_patch();
    // The setters fill tables but not the counts, so nb_new_terms and runs_length are set by hand
    // to match. Term 120 has to appear in both the hash and the list.
    patch->max_term = 121;
    add_elt_g_hash_long(patch->new_terms, 120, 1);
    patch->nb_new_terms = 1;
    set_at_dl_tab(patch->new_terms_list, 0, 120);
    patch->runs_length = 2;
    set_at_dl_tab(patch->runs, 0, 120);
    set_at_dl_tab(patch->runs, 1, 100000000);
    sink.add(qv_fuzz::selected(0, bytes_written([&](FILE *f) { return write_qv_index_patch(f, patch) == 1; })));
    rm_qv_index_patch(patch);
    qv_index_main_index_patch *mip = init_qv_index_main_index_patch();
    mip->nb_docs = 4;
    // Deleted document 2 is entered in the hash and in the list, with nb_deleted counting the
    // list's one entry.
    add_elt_g_hash_long(mip->deleted, 2, 1);
    mip->nb_deleted = 1;
    set_at_dl_tab(mip->deleted_docs, 0, 2);
    sink.add(qv_fuzz::selected(1, bytes_written([&](FILE *f) { return write_qv_index_main_index_patch(f, mip) == 1; })));
    rm_qv_index_main_index_patch(mip);
}

// <prefix>.idxp from any bytes, loaded beside a small saved index: the extra lists' tables
// and the document table's Boolean-term data it replaces are walked within their counts.
QV_FUZZ_TARGET(qv_index_idxp)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::TempFile idxp(data, size, ".idxp");
    if (!idxp.ok())
        return 0;
    std::string prefix(idxp.path());
    // Cutting the five characters of ".idxp" turns a path such as /tmp/x.idxp into the prefix
    // /tmp/x, so the index saved under it finds the fuzzed file as its companion.
    prefix.resize(prefix.size() - 5);
    qv_index *index = sample(true);
    const int saved = save_index_qv_index(index, prefix.c_str());
    rm_qv_index(index, 0);
    qv_index *x = saved == 1 ? load_qv_index(prefix.c_str()) : nullptr;
    // Both files go before the null check, so a refused load leaves nothing behind.
    std::remove((prefix + ".idx").c_str());
    std::remove((prefix + ".alph").c_str());
    if (x == nullptr)
        return 0;
    volatile int64_t sum = 0;
    // The idxp tables are read only when has_idxp is set, again with an inclusive last term.
    if (x->has_idxp != 0)
        for (uint32_t i = 0; i <= x->idxp_max_term; i++)
            sum = sum + x->idxp_ft->values[i] + x->idxp_tdpos->values[i];
    // Each document table has its own bound: nb_docs, bt_count or term_kinds_length. They must not
    // be swapped, as the lengths are independent.
    if (const qv_index_docs *docs = x->docs) {
        if (docs->bt_positions != nullptr)
            for (uint32_t d = 0; d < docs->nb_docs; d++)
                sum = sum + docs->bt_positions->values[d];
        if (docs->bt_list != nullptr)
            for (uint32_t i = 0; i < docs->bt_count; i++)
                sum = sum + docs->bt_list->values[i];
        if (docs->term_kinds != nullptr)
            for (uint32_t i = 0; i < docs->term_kinds_length; i++)
                sum = sum + docs->term_kinds->buff[i];
    }
    rm_qv_index(x, x->owner);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_idxp)
{
    std::string bytes;
    // Each value becomes four little-endian bytes, so 100000000 (0x05F5E100) is written as 00 E1
    // F5 05. The eleven values take 44 bytes.
    for (int32_t v : {1, 2, 1, 0, 8, 0, 2, 2, 5, 100000000, 2})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xff));
    // The explicit length keeps the zero byte, which would otherwise end the string after one
    // byte.
    bytes += std::string("\x01\x00", 2);
    sink.add(bytes);
}
