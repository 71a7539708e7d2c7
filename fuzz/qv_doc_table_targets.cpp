// The legacy index's document table from outside bytes: the object is read, every lookup is
// asked of every document, and what read is written again. Seeds: the writer's object of a
// small table with every part, that object cut in half, an empty table, and hand-made
// objects of versions 1 and 2.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "zade/g_hash_long.h"

using qv_fuzz::bytes_written;

namespace {

// The document table's end mark as a signed number, because the runs built here are int32_t arrays
// and the date arguments are signed too.
constexpr int32_t END = static_cast<int32_t>(QV_INDEX_DOCS_END);

// Builds a three-document table with Boolean runs, a disabled document, external ids and string
// ids. The caller owns the result and releases it with rm_qv_index_docs. If one of the id tables
// cannot be made, the table is still returned, only without its id entries filled.
qv_index_docs *sample()
{
    qv_index_docs *docs = init_qv_index_docs(3);
    if (docs == nullptr)
        return nullptr;
    const char *infos[3] = {"url=http://a/", "", "c"};
    for (uint32_t d = 0; d < 3; d++) {
        store_info_qv_index_docs(docs, d, infos[d], 20260101, END);
        set_doc_type_qv_index_docs(docs, d, d == 1 ? 1 : 0);
        set_fid_qv_index_docs(docs, d, static_cast<int32_t>(d));
    }
    set_bool_string_qv_index_docs(docs, 4, "xybt-lang-x101");
    // A run is a list of term numbers closed by END, and the length passed counts the END.
    // Documents 0 and 2 carry term 4, the one named just above, while document 1 gets END alone,
    // which is an empty run.
    const int32_t run[] = {4, END};
    add_bt_qv_index_docs(run, 2, 0, docs);
    add_bt_qv_index_docs(&END, 1, 1, docs);
    add_bt_qv_index_docs(run, 2, 2, docs);
    set_disabled_qv_index_docs(1, docs);
    docs->extern_ids = init_dl_tab(3);
    docs->extern_to_intern = init_g_hash_long(8);
    docs->string_id_offsets = init_dl_tab(3);
    docs->string_ids = init_d_string(4);
    if (docs->extern_ids != nullptr && docs->extern_to_intern != nullptr && docs->string_id_offsets != nullptr &&
        docs->string_ids != nullptr) {
        // Both directions have to agree: document 1 has external id 51, and 51 maps back to
        // document 1.
        for (uint32_t d = 0; d < 3; d++) {
            set_at_dl_tab(docs->extern_ids, d, static_cast<int32_t>(50 + d));
            add_elt_g_hash_long(docs->extern_to_intern, static_cast<int32_t>(50 + d), d);
        }
        // Six bytes, because the zero that ends the literal closes the third id. Each id takes two
        // bytes, so ids 1 and 2 start at offsets 2 and 4.
        memcpy_d_string(docs->string_ids, "a\0b\0c", 6);
        docs->string_ids_length = 6;
        set_at_dl_tab(docs->string_id_offsets, 1, 2);
        set_at_dl_tab(docs->string_id_offsets, 2, 4);
    }
    return docs;
}

void exercise(qv_index_docs *docs)
{
    d_string *s = init_d_string(8);
    dl_tab *terms = init_dl_tab(4);
    if (s != nullptr && terms != nullptr) {
        // The bound is inclusive on purpose, so a table of three documents is also asked for
        // document 3, one past its last. The 4096 cap keeps a huge count in the input from taking
        // all the run time.
        for (uint32_t d = 0; d <= docs->nb_docs && d < 4096; d++) {
            get_string_info_qv_index_docs(s, docs, d);
            get_string_id_qv_index_docs(s, docs, d);
            get_internal_id_qv_index_docs(get_external_id_qv_index_docs(d, docs), docs);
            get_doc_type_qv_index_docs(d, docs);
            get_bt_qv_index_docs(terms, d, docs);
            get_group_bt_qv_index_docs(terms, d, docs);
            get_disabled_qv_index_docs(d, docs);
        }
        // Term numbers are likewise asked one past the end and capped.
        for (uint32_t t = 0; t <= docs->nb_bool_strings && t < 4096; t++) {
            is_a_bool_term_qv_index_docs(t, docs);
            get_bool_field_qv_index_docs(s, docs, t);
        }
    }
    free_d_string(s);
    free_dl_tab(terms);
    // The readable display and the written record go one after the other into the same temporary
    // file, which is never read back; only the writing itself is exercised.
    FILE *out = tmpfile();
    if (out != nullptr) {
        display_qv_index_docs(out, docs);
        write_qv_index_docs(out, docs);
        p_fclose(out);
    }
}

}  // namespace

QV_FUZZ_TARGET(qv_doc_table)
{
    qv_fuzz::MemFile in(data, size);
    qv_index_docs *docs = read_qv_index_docs(in.get());
    if (docs != nullptr) {
        exercise(docs);
        rm_qv_index_docs(docs, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(qv_doc_table)
{
    if (qv_index_docs *docs = sample()) {
        const std::string record = bytes_written([docs](FILE *f) { return write_qv_index_docs(f, docs) == 1; });
        sink.add(record);
        sink.add(record.substr(0, record.size() / 2));
        rm_qv_index_docs(docs, 0);
    }
    // Versions 1 and 2, which lack the info strings, file ids and groups.
    std::string v1, v2;
    // Appends the low byte first, so 7 becomes 07 00 00 00. The unsigned cast makes the shifts of
    // END well defined.
    auto word = [](std::string &out, int32_t v) {
        for (int i = 0; i < 4; i++)
            out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    };
    for (int32_t v : {QV_INDEX_DOCS_TYPE, 1, 2, 0, 0, 7, 8})
        word(v1, v);
    sink.add(v1);
    for (int32_t v : {QV_INDEX_DOCS_TYPE, 2, 2, 0, 0, 5, 6, END, END, 0, 0, 1, 0})
        word(v2, v);
    // The length is given because the text starts with a zero byte, where a plain string append
    // would stop. The 13 words before it take 52 bytes, so the word that follows starts at byte
    // 54, off any four-byte boundary.
    v2.append("\0\1", 2);
    word(v2, 3);
    v2.append("\2\2\1", 3);
    for (int32_t v : {0, 2, 3, 2, END, END, 2})
        word(v2, v);
    v2.append("\0\1", 2);
    sink.add(v2);
    if (qv_index_docs *empty = init_qv_index_docs(0)) {
        sink.add(bytes_written([empty](FILE *f) { return write_qv_index_docs(f, empty) == 1; }));
        rm_qv_index_docs(empty, 0);
    }
}
