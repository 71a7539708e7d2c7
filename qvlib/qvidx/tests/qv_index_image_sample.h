// A small legacy index built by hand for the image tests: every part an image carries.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/g_hash_long.h"

namespace qv_index_image_sample {

// Builds a table whose entry i is the i-th listed value. The caller owns it and gives it back with
// free_dl_tab.
inline dl_tab *table_of(std::initializer_list<int32_t> values)
{
    dl_tab *table = init_dl_tab(static_cast<uint32_t>(values.size()));
    uint32_t i = 0;
    for (int32_t v : values)
        set_at_dl_tab(table, i++, v);
    return table;
}

// Copies by size and sets the length by hand, so zero bytes inside the data are kept. The caller
// frees the string.
inline d_string *bytes_of(const std::string &bytes)
{
    d_string *s = init_d_string(bytes.size());
    std::memcpy(s->buff, bytes.data(), bytes.size());
    s->length = bytes.size();
    return s;
}

// A small index built by hand: three documents (external ids 1234, 7, 99), two type
// families of 2 and 3 sets, five terms.
struct SampleIndex {
    index_type kind{};
    qv_index_docs docs{};
    qv_index index{};

    // Without a tokenizer, index.tokenizer stays null from the value-initialisation of the record.
    explicit SampleIndex(bool with_tokenizer = true)
    {
        kind.docs_per_text_file = 100;
        for (uint32_t i = 0; i < INDEX_TYPE_NB_KIND_VALUES; i++)
            kind.kind_values[i] = 10 + i;
        docs.nb_docs = 3;
        // One entry more than there are documents: document d has the bytes from entry d up to
        // entry d + 1. Document 1 is bytes 6 to 11, "url=b" and its zero, and the last entry
        // equals info_length.
        docs.info_offsets = table_of({0, 6, 12, 18});
        // The length 18 is given because a string built from the bare literal would stop at the
        // first zero byte, after 5 characters.
        docs.infos = bytes_of(std::string("url=a\0url=b\0url=c\0", 18));
        docs.info_length = 18;
        docs.doc_lengths = table_of({5, 8, 13});
        docs.dates = table_of({20240101, 20240202, 20240303});
        docs.extern_ids = table_of({1234, 7, 99});
        // The reverse of extern_ids: 1234 leads to 0, 7 to 1 and 99 to 2. The two must be changed
        // together.
        docs.extern_to_intern = init_g_hash_long(16);
        add_elt_g_hash_long(docs.extern_to_intern, 1234, 0);
        add_elt_g_hash_long(docs.extern_to_intern, 7, 1);
        add_elt_g_hash_long(docs.extern_to_intern, 99, 2);
        docs.nb_types = 2;
        // The sets of both families add up to nb_sets: 2 + 3 = 5.
        docs.sets_per_type = table_of({2, 3});
        docs.nb_sets = 5;
        docs.type_bytes = 1;
        docs.type_bits_length = 3;
        docs.type_bits = bytes_of(std::string("\x80\x00\xff", 3));
        // One byte per document, as type_bytes says. The first byte is zero, so here too the
        // explicit length matters.
        docs.doc_types = bytes_of(std::string("\x00\x01\x02", 3));
        docs.keep_bool_strings = 1;
        docs.bool_strings_length = 1;
        docs.bt_positions = table_of({0, 1, 2});
        docs.bt_list = table_of({100000000, 100000000, 100000000});
        docs.bt_count = 3;
        docs.fids = table_of({0, 0, 1});
        docs.groups = table_of({0, 0, 0});
        // The index points at sibling members of this same object, so it is valid only as long as
        // the sample lives.
        index.index_type = &kind;
        index.docs = &docs;
        index.nb_terms = 4;
        index.alph_size = 5;
        index.max_term = 4;
        // The per-term tables below are indexed by term id from 0 to max_term, so each needs 5
        // entries; touch_tables reads them up to and including max_term.
        index.ft = table_of({0, 2, 1, 3, 1});
        index.has_docft = 1;
        index.docft = table_of({0, 1, 1, 2, 1});
        index.tdpos = table_of({0, 0, 9, 14, 30});
        index.lastdoc = table_of({0, 2, 1, 2, 0});
        index.td_width = 2;
        index.td_in_file = 1;
        index.header_word = 77;
        if (with_tokenizer && register_qvtkzo_kinds() == 1)
            index.tokenizer = init_tokenizer_o_bytetkzo();
    }
    // Frees the parts one by one, since the three records are members and not heap objects. A
    // table or string added in the constructor has to be added here as well.
    ~SampleIndex()
    {
        for (dl_tab *t : {docs.info_offsets, docs.doc_lengths, docs.dates, docs.extern_ids, docs.sets_per_type,
                          docs.bt_positions, docs.bt_list, docs.fids, docs.groups, index.ft, index.docft, index.tdpos,
                          index.lastdoc})
            free_dl_tab(t);
        for (d_string *s : {docs.infos, docs.type_bits, docs.doc_types})
            free_d_string(s);
        free_g_hash_long(docs.extern_to_intern);
        rm_tokenizer_o(index.tokenizer, 0);
    }
    // A copy would point at the first object's kind and docs, and both destructors would free the
    // same tables.
    SampleIndex(const SampleIndex &) = delete;
    SampleIndex &operator=(const SampleIndex &) = delete;
};

// Reads what every query reads, within the counts the record gives.
inline void touch_tables(const qv_index *x)
{
    // Wide enough that adding up 32-bit entries, dates among them, does not overflow.
    int64_t sum = 0;
    for (const dl_tab *t : {x->ft, x->docft, x->tdpos, x->lastdoc})
        if (t != nullptr)
            for (uint32_t i = 0; i <= x->max_term; i++)
                sum += t->values[i];
    if (const qv_index_docs *d = x->docs; d != nullptr) {
        for (const dl_tab *t : {d->doc_lengths, d->dates, d->extern_ids, d->fids, d->groups, d->bt_positions})
            if (t != nullptr)
                for (uint32_t i = 0; i < d->nb_docs; i++)
                    sum += t->values[i];
        // The entry past the last document, present because the offsets number nb_docs + 1; in the
        // sample it is 18.
        if (d->info_offsets != nullptr)
            sum += d->info_offsets->values[d->nb_docs];
        // The sample has no external id 11, so there this look-up takes the path of a missing key.
        if (d->extern_to_intern != nullptr)
            sum += get_info_g_hash_long(11, d->extern_to_intern);
        if (d->doc_types != nullptr && d->nb_docs > 0)
            sum += d->doc_types->buff[d->nb_docs - 1];
        // The document table's own look-ups, each bounded by the counts it keeps.
        d_string *info = init_d_string(16);
        dl_tab *terms = init_dl_tab(4);
        // The ids run from 0 to 3 whatever nb_docs is. With the sample's three documents, id 3
        // lies just past the end and exercises the look-ups' own bounds.
        for (uint32_t i = 0; i < 4 && info != nullptr && terms != nullptr; i++) {
            sum += get_string_info_qv_index_docs(info, d, i) + get_disabled_qv_index_docs(i, d) +
                   is_a_bool_term_qv_index_docs(i, d) + get_bt_qv_index_docs(terms, i, d) +
                   (get_bool_string_qv_index_docs(d, i) != nullptr ? 1 : 0);
        }
        free_dl_tab(terms);
        free_d_string(info);
    }
    // The volatile store uses the sum, so the compiler can't drop the reads that produced it.
    volatile int64_t kept = sum;
    (void)kept;
}

}  // namespace qv_index_image_sample
