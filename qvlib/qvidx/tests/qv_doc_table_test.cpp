// The legacy index's document table: filling, lookups, the file object of every version,
// cut and damaged streams, failing writes and compressed info strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_patch.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "zade/g_hash_long.h"
#include "zade/hash_string.h"

namespace {

using qv_test::ErrorRecorder;

// The sentinel is cast to int32_t because the dl_tab entries it is stored in and compared with are
// signed. These tests use it in three roles: it closes a run of Boolean terms, stands for a
// missing date, and is the answer for a missing external id.
constexpr int32_t END = static_cast<int32_t>(QV_INDEX_DOCS_END);

// Three documents: a type-0 document with a URL, a type-1 part of it with an empty info,
// and a second type-0 document; Boolean terms, string ids, dates and one disabled flag.
qv_index_docs *small_table(bool extern_ids)
{
    // The expected values in expect_small_table, the tail length in the version 3 test and the
    // golden file all depend on what is filled in here, so a change to a string, term or count has
    // to be carried through to them. The caller owns the table and releases it with
    // rm_qv_index_docs.
    qv_index_docs *docs = init_qv_index_docs(3);
    const char *infos[3] = {"url=http://a/", "", "c"};
    const unsigned types[3] = {0, 1, 0};
    for (uint32_t d = 0; d < 3; d++) {
        store_info_qv_index_docs(docs, d, infos[d], 20260101 + static_cast<int32_t>(d), END);
        set_doc_type_qv_index_docs(docs, d, types[d]);
        set_fid_qv_index_docs(docs, d, static_cast<int32_t>(d / 2));
        set_at_dl_tab(docs->doc_lengths, d, static_cast<int32_t>(10 * (d + 1)));
    }
    set_bool_string_qv_index_docs(docs, 4, "xybt-lang-x101x110");
    set_bool_string_qv_index_docs(docs, 6, "xybt-site");
    // Term 5 gets a kind but no text. It lies between the Boolean terms 4 and 6, so the lookups
    // also meet a term that is inside the tables and still not Boolean.
    set_term_kind_qv_index_docs(docs, 5, 2);
    const int32_t run0[] = {4, 6, END};
    const int32_t run2[] = {6, END};
    // The count passed with a run includes its closing END: two terms make 3 entries, and the
    // empty run of document 1 is a lone END with count 1.
    add_bt_qv_index_docs(run0, 3, 0, docs);
    add_bt_qv_index_docs(&END, 1, 1, docs);
    add_bt_qv_index_docs(run2, 2, 2, docs);
    set_disabled_qv_index_docs(1, docs);
    docs->string_id_offsets = init_dl_tab(3);
    docs->string_ids = init_d_string(8);
    const char ids[] = "A\0BB\0C";
    memcpy_d_string(docs->string_ids, ids, sizeof ids);
    // The ids lie one after another with their NULs: "A" at 0, "BB" at 2, "C" at 5. sizeof also
    // counts the literal's own closing NUL, giving 7 bytes, so "C" is terminated as well. Offset 0
    // is not set here; document 0 relies on the fresh table's zero.
    docs->string_ids_length = sizeof ids;
    set_at_dl_tab(docs->string_id_offsets, 1, 2);
    set_at_dl_tab(docs->string_id_offsets, 2, 5);
    if (extern_ids) {
        docs->extern_ids = init_dl_tab(3);
        docs->extern_to_intern = init_g_hash_long(16);
        // Both directions have to be filled together: the table answers document to external id (2
        // gives 702), the hash answers external id to document (701 gives 1).
        for (uint32_t d = 0; d < 3; d++) {
            set_at_dl_tab(docs->extern_ids, d, static_cast<int32_t>(700 + d));
            add_elt_g_hash_long(docs->extern_to_intern, static_cast<int32_t>(700 + d), d);
        }
    }
    return docs;
}

// Gives the bytes of the table's file form. The writer's success value of 1 is checked inside the
// callback, so a refused write fails the calling test even if the bytes are not looked at.
std::string written(qv_index_docs *docs)
{
    return qv_test::bytes_written_by([docs](FILE *f) { EXPECT_EQ(write_qv_index_docs(f, docs), 1); });
}

// Returns null when the reader refuses the bytes. The stream is closed in either case, and a table
// that comes back belongs to the caller.
qv_index_docs *read_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    qv_index_docs *docs = read_qv_index_docs(in);
    p_fclose(in);
    return docs;
}

// The text is built from the buffer and its stored length, not up to the first NUL, so a wrong
// length set by the lookup shows up in the comparison.
std::string info_of(const qv_index_docs *docs, uint32_t d)
{
    d_string *s = init_d_string(4);
    get_string_info_qv_index_docs(s, docs, d);
    std::string text(s->buff, s->length);
    free_d_string(s);
    return text;
}

// The lookups return the number of terms without the closing END, and that number bounds the copy.
// With by_group the terms come from the document's group: document 1 of the small table has an
// empty run but gets {4, 6} from document 0.
std::vector<int32_t> bt_of(const qv_index_docs *docs, uint32_t d, bool by_group)
{
    dl_tab *out = init_dl_tab(4);
    const uint32_t n = by_group ? get_group_bt_qv_index_docs(out, d, docs) : get_bt_qv_index_docs(out, d, docs);
    std::vector<int32_t> terms(out->values, out->values + n);
    free_dl_tab(out);
    return terms;
}

// The lookup's result goes out through found, so a test can tell a term without a field from one
// whose field was extracted. The caller must pass a valid pointer.
std::string field_of(const qv_index_docs *docs, uint32_t term, int *found)
{
    d_string *s = init_d_string(4);
    *found = get_bool_field_qv_index_docs(s, docs, term);
    std::string text(s->buff, s->length);
    free_d_string(s);
    return text;
}

// What the small table answers, whether built or read back.
void expect_small_table(const qv_index_docs *docs, bool extern_ids)
{
    // A failed ASSERT returns from this helper and not from the test that called it, so the
    // caller's next lines still run.
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->nb_docs, 3u);
    EXPECT_EQ(info_of(docs, 0), "url=http://a/");
    EXPECT_EQ(info_of(docs, 1), "");
    EXPECT_EQ(info_of(docs, 2), "c");
    // An empty info still takes its NUL.
    EXPECT_EQ(get_at_dl_tab(docs->info_offsets, 2), get_at_dl_tab(docs->info_offsets, 1) + 1);
    // The offset table has one entry more than there are documents, and the last one closes the
    // final string. Here the offsets are 0, 14, 15 and 17: 13 characters and a NUL, a lone NUL,
    // then "c" and its NUL.
    EXPECT_EQ(get_at_dl_tab(docs->info_offsets, 3), static_cast<int32_t>(docs->info_length));
    for (uint32_t d = 0; d < 3; d++) {
        EXPECT_EQ(get_at_dl_tab(docs->dates, d), 20260101 + static_cast<int32_t>(d));
        EXPECT_EQ(get_at_dl_tab(docs->doc_lengths, d), static_cast<int32_t>(10 * (d + 1)));
        EXPECT_EQ(get_at_dl_tab(docs->fids, d), static_cast<int32_t>(d / 2));
    }
    EXPECT_EQ(get_doc_type_qv_index_docs(1, docs), 1u);
    // Document 3 is one past the last, the nearest number that must be answered with QV_NONE.
    EXPECT_EQ(get_doc_type_qv_index_docs(3, docs), QV_NONE);
    EXPECT_EQ(get_group_qv_index_docs(0, docs), 0u);
    EXPECT_EQ(get_group_qv_index_docs(1, docs), 0u);   // the type-0 document before it
    EXPECT_EQ(get_group_qv_index_docs(2, docs), 2u);   // its own group
    EXPECT_EQ(bt_of(docs, 0, false), (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(bt_of(docs, 1, false), std::vector<int32_t>{});
    EXPECT_EQ(bt_of(docs, 1, true), (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(bt_of(docs, 2, false), std::vector<int32_t>{6});
    EXPECT_TRUE(is_a_bool_term_qv_index_docs(4, docs));
    // Term 5 is refused for its kind, term 99 because it lies beyond the term tables.
    EXPECT_FALSE(is_a_bool_term_qv_index_docs(5, docs));
    EXPECT_FALSE(is_a_bool_term_qv_index_docs(99, docs));
    EXPECT_STREQ(get_bool_string_qv_index_docs(docs, 4), "xybt-lang-x101x110");
    EXPECT_EQ(get_bool_string_qv_index_docs(docs, 5), nullptr);
    EXPECT_EQ(get_at_dl_tab(docs->bool_string_offsets, 4), 1);   // offset 0 is never a text
    EXPECT_FALSE(get_disabled_qv_index_docs(0, docs));
    EXPECT_TRUE(get_disabled_qv_index_docs(1, docs));
    d_string *id = init_d_string(4);
    EXPECT_EQ(get_string_id_qv_index_docs(id, docs, 1), 1);
    EXPECT_STREQ(id->buff, "BB");
    EXPECT_EQ(get_string_id_qv_index_docs(id, docs, 3), 0);
    free_d_string(id);
    if (extern_ids) {
        EXPECT_EQ(get_external_id_qv_index_docs(2, docs), 702);
        EXPECT_EQ(get_internal_id_qv_index_docs(701, docs), 1u);
    }
    // These two checks stand outside the condition, so they hold for tables with and without
    // external ids: 5 was never given out as an external id, and 9 is past the last document.
    EXPECT_EQ(get_internal_id_qv_index_docs(5, docs), QV_NONE);
    EXPECT_EQ(get_external_id_qv_index_docs(9, docs), END);
}

TEST(QvDocTable, FilledTableAnswersEveryLookup)
{
    qv_index_docs *docs = small_table(true);
    expect_small_table(docs, true);
    int found = 0;
    // The field is the part between the first and second "-", so "xybt-lang-x101x110" gives
    // "lang".
    EXPECT_EQ(field_of(docs, 4, &found), "lang");
    EXPECT_EQ(found, 1);
    EXPECT_EQ(field_of(docs, 6, &found), "site");   // no further "-": the whole name
    EXPECT_EQ(found, 1);
    set_bool_string_qv_index_docs(docs, 7, "stbt-lang-x1");
    // The name has the same shape as term 4's but begins with "stbt" instead of "xybt", and that
    // alone makes the lookup report no field.
    field_of(docs, 7, &found);
    EXPECT_EQ(found, 0);
    rm_qv_index_docs(docs, 0);
}

TEST(QvDocTable, RoundTripKeepsEveryPart)
{
    for (bool extern_ids : {false, true}) {
        qv_index_docs *docs = small_table(extern_ids);
        // From here the optional parts that small_table leaves out are filled, so that they are in
        // the file too. The values sit at index 1 or later, where a part read from a shifted
        // position would not match.
        docs->has_norms = 1;
        docs->norms = init_df_tab(3);
        docs->norms->values[2] = 0.5f;
        docs->date_range = 1;
        docs->end_dates = init_dl_tab(3);
        set_at_dl_tab(docs->end_dates, 1, 20261231);
        docs->nb_types = 2;
        set_at_dl_tab(docs->sets_per_type, 1, 9);
        docs->nb_sets = 9;
        docs->type_bytes = 2;
        docs->type_bits_length = 6;
        // Byte 5 is the last of the 6 announced, so a copy that stops one byte short is noticed.
        // 0x81 has its top bit set and would come back as a different number if it were read as a
        // signed char.
        set_at_d_string(docs->type_bits, 5, 0x81);
        const std::string bytes = written(docs);
        qv_index_docs *back = read_bytes(bytes);
        expect_small_table(back, extern_ids);
        EXPECT_FLOAT_EQ(back->norms->values[2], 0.5f);
        EXPECT_EQ(get_at_dl_tab(back->end_dates, 1), 20261231);
        EXPECT_EQ(get_at_dl_tab(back->sets_per_type, 1), 9);
        EXPECT_EQ(get_at_d_string(back->type_bits, 5), 0x81u);
        // Writing the table that was read must give the same bytes again. This also covers parts
        // that no lookup above asks for.
        EXPECT_EQ(written(back), bytes);
        rm_qv_index_docs(back, 0);
        rm_qv_index_docs(docs, 0);
    }
}

TEST(QvDocTable, AbsentTablesWriteTheMarkAndReadBackAbsent)
{
    qv_index_docs *docs = init_qv_index_docs(2);
    store_info_qv_index_docs(docs, 0, "a", END, END);
    // A null info is accepted and stored like an empty one, as the "" read back for document 1
    // shows.
    store_info_qv_index_docs(docs, 1, nullptr, END, END);
    qv_index_docs *back = read_bytes(written(docs));
    ASSERT_NE(back, nullptr);
    // Both documents were stored with END for their dates. After reading, the table is null and
    // not a table full of END, so code that uses dates has to check the pointer first.
    EXPECT_EQ(back->dates, nullptr);
    EXPECT_EQ(back->extern_ids, nullptr);
    EXPECT_EQ(back->string_id_offsets, nullptr);
    EXPECT_EQ(info_of(back, 1), "");
    // The lookups must cope with the null tables themselves: END for the external id and 0 for the
    // string id, although document 0 exists.
    EXPECT_EQ(get_external_id_qv_index_docs(0, back), END);
    d_string *id = init_d_string(4);
    EXPECT_EQ(get_string_id_qv_index_docs(id, back, 0), 0);
    free_d_string(id);
    rm_qv_index_docs(back, 0);
    rm_qv_index_docs(docs, 0);
}

// The file form of the small table (without external ids, whose hash has its own format).
TEST(QvDocTable, GoldenBytesOfVersion4)
{
    // A round trip cannot notice a change made to the writer and reader alike. Comparing with
    // stored bytes does, so a changed layout fails here even when the other tests still pass.
    qv_index_docs *docs = small_table(false);
    const std::string bytes = written(docs);
    rm_qv_index_docs(docs, 0);
    const std::string path = qv_test::source_path("qvlib/qvidx/tests/testdata/doc_table_v4.bin");
    // With the variable set, the stored file is replaced by the current output before the
    // comparison, which then compares the bytes with themselves. The check means something only in
    // a run without it.
    if (getenv("QV_REGENERATE_GOLDEN") != nullptr) {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    EXPECT_EQ(bytes, qv_test::bytes_of_file(path));
    // The fixed head: type, version, n, the info-offset mark and its table of n+1 entries.
    const unsigned char head[] = {0x35, 0x42, 0x61, 0x02, 4, 0, 0, 0, 3, 0, 0, 0, 0x2a, 0x17, 0x0e, 0, 4, 0, 0, 0};
    ASSERT_GE(bytes.size(), sizeof head);
    EXPECT_EQ(bytes.substr(0, sizeof head), std::string(reinterpret_cast<const char *>(head), sizeof head));
    qv_index_docs *back = read_bytes(bytes);
    expect_small_table(back, false);
    rm_qv_index_docs(back, 0);
}

// Hand-built older objects: a little-endian word list.
struct words {
    std::string bytes;
    // Appends four bytes, lowest first, whatever the byte order of the machine: 300 becomes 2C 01
    // 00 00. The cast to unsigned keeps the shift well defined for negative values, and returning
    // *this lets calls be chained.
    words &w(int32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
        return *this;
    }
    // Adds the bytes as they are, without a length in front. Callers whose bytes include NUL must
    // build the string with an explicit size, since a plain literal would end at the first NUL.
    words &b(const std::string &raw)
    {
        bytes += raw;
        return *this;
    }
};

TEST(QvDocTable, ReadsVersionsOneToThree)
{
    // Version 1: n, info_length, no norms, doc_lengths.
    ErrorRecorder errors1;
    // Nothing follows the two lengths 7 and 8, so the info strings, groups and Boolean terms asked
    // for below have to be given usable empty forms by the reader.
    qv_index_docs *v1 = read_bytes(words().w(QV_INDEX_DOCS_TYPE).w(1).w(2).w(0).w(0).w(7).w(8).bytes);
    ASSERT_NE(v1, nullptr) << errors1.last();
    EXPECT_EQ(get_at_dl_tab(v1->doc_lengths, 1), 8);
    EXPECT_EQ(info_of(v1, 0), "");
    EXPECT_EQ(bt_of(v1, 1, true), std::vector<int32_t>{});
    // The writer has to cope with a table that came from the oldest form, and the lengths must
    // survive the step to the current one.
    qv_index_docs *v1_saved = read_bytes(written(v1));
    ASSERT_NE(v1_saved, nullptr);
    EXPECT_EQ(get_at_dl_tab(v1_saved->doc_lengths, 1), 8);
    rm_qv_index_docs(v1_saved, 0);
    // A table without type-set counts or a field mapping (as a memory image gives it) is
    // written with zero counts and refuses a mapping instead of failing.
    dl_tab *sets = v1->sets_per_type;
    // The two pointers are kept so that they can be put back before the table is released.
    // Otherwise nothing would refer to these objects any more.
    hash_string *mapping = v1->field_mapping;
    v1->sets_per_type = nullptr;
    v1->field_mapping = nullptr;
    // With two types announced and no count table, the writer has to supply both counts itself.
    // Index 1 is read back to show that the second was written too.
    v1->nb_types = 2;
    qv_index_docs *v1_typed = read_bytes(written(v1));
    ASSERT_NE(v1_typed, nullptr);
    EXPECT_EQ(get_at_dl_tab(v1_typed->sets_per_type, 1), 0);
    rm_qv_index_docs(v1_typed, 0);
    d_strings *names = init_d_strings(1);
    d_strings_add_str(names, "title");
    EXPECT_EQ(set_field_mapping_qv_index_docs(v1, names), 0);
    EXPECT_EQ(load_field_mapping_qv_index_docs("/nonexistent/fields", v1), 0);
    rm_d_strings(names, 0);
    v1->sets_per_type = sets;
    v1->field_mapping = mapping;
    rm_qv_index_docs(v1, 0);

    // Version 2: document 0 has a Boolean term run, document 1 none; no groups stored.
    words v2;
    v2.w(QV_INDEX_DOCS_TYPE).w(2).w(2).w(0).w(0).w(5).w(6);
    v2.w(END).w(END);                    // no external ids, no string ids
    v2.w(0).w(0).w(1).w(0);              // no type sets
    v2.b(std::string("\0\1", 2));        // doc_types
    v2.w(3).b(std::string("\2\2\1", 3)); // term_kinds
    // Document 0's run starts at entry 0 of bt_list and document 1's at entry 2. The list holds 3
    // entries: 2, END, END. Document 0 therefore has term 2, and document 1 reaches an END at
    // once.
    v2.w(0).w(2);                        // bt_positions
    v2.w(3).w(2).w(END).w(END);          // bt_list
    v2.w(2).b(std::string("\0\1", 2));   // disabled
    qv_index_docs *d2 = read_bytes(v2.bytes);
    ASSERT_NE(d2, nullptr);
    EXPECT_EQ(bt_of(d2, 0, false), std::vector<int32_t>{2});
    EXPECT_EQ(get_group_qv_index_docs(1, d2), QV_NONE);
    // Without groups a document has no Boolean terms, never those of document 0.
    EXPECT_EQ(bt_of(d2, 1, true), std::vector<int32_t>{});
    EXPECT_TRUE(is_a_bool_term_qv_index_docs(2, d2));
    EXPECT_TRUE(get_disabled_qv_index_docs(1, d2));
    EXPECT_EQ(get_doc_type_qv_index_docs(1, d2), 1u);
    // Saved as version 4, the table still gives no group terms; filling it does not fail on
    // the file ids and groups it lacks.
    qv_index_docs *saved = read_bytes(written(d2));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(bt_of(saved, 1, true), std::vector<int32_t>{});
    EXPECT_EQ(get_group_qv_index_docs(0, saved), QV_NONE);
    rm_qv_index_docs(saved, 0);
    // This table came without groups and file ids, so both setters must return 1 and not assume
    // that those tables are there.
    EXPECT_EQ(set_doc_type_qv_index_docs(d2, 1, 2), 1);
    EXPECT_EQ(get_doc_type_qv_index_docs(1, d2), 2u);
    EXPECT_EQ(set_fid_qv_index_docs(d2, 1, 5), 1);
    rm_qv_index_docs(d2, 0);

    // Version 3: the version 4 object of the small table without the date_range word.
    qv_index_docs *docs = small_table(false);
    std::string v4 = written(docs);
    rm_qv_index_docs(docs, 0);
    // The tail is: date_range 0, keep 1, N=7, 7 offsets, S, S bytes.
    const size_t tail = 4 + 4 + 4 + 7 * 4 + 4 + 30;
    // The 30 string bytes are the unused byte at offset 0, 19 for "xybt-lang-x101x110" and 10 for
    // "xybt-site", NULs included. The tail is then 74 bytes. Other Boolean strings in small_table
    // would change this sum, and the cut below would hit the wrong word.
    ASSERT_GT(v4.size(), tail);
    // Keeps all bytes before the tail and then skips the tail's first four, which are the
    // date_range word.
    std::string v3 = v4.substr(0, v4.size() - tail) + v4.substr(v4.size() - tail + 4);
    // Byte 4 is the low byte of the version word, right after the four bytes of the type.
    v3[4] = 3;
    qv_index_docs *d3 = read_bytes(v3);
    expect_small_table(d3, false);
    EXPECT_EQ(d3->date_range, 0u);
    rm_qv_index_docs(d3, 0);
}

TEST(QvDocTable, WrongTypeOrVersionIsNullWithoutMessage)
{
    ErrorRecorder errors;
    EXPECT_EQ(read_bytes(words().w(QV_INDEX_DOCS_TYPE + 1).w(4).w(0).bytes), nullptr);
    EXPECT_EQ(read_bytes(words().w(QV_INDEX_DOCS_TYPE).w(5).w(0).bytes), nullptr);
    EXPECT_EQ(read_bytes(words().w(QV_INDEX_DOCS_TYPE).w(0).w(0).bytes), nullptr);
    // A null without a message tells the caller that this is not a document table it can read.
    // Damage inside a recognised table is reported, as the next two tests expect.
    EXPECT_EQ(errors.count(), 0u);
}

TEST(QvDocTable, EveryCutIsRefusedAsTruncated)
{
    qv_index_docs *docs = small_table(true);
    const std::string bytes = written(docs);
    rm_qv_index_docs(docs, 0);
    // The cuts run from an empty stream to one byte short of the whole. The full length is left
    // out because it must load. A fresh recorder for each cut keeps a message from an earlier one
    // from satisfying the check.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr) << cut;
        // The external-id hash reports a cut inside its inner headers in its own words.
        EXPECT_TRUE(errors.any_contains("Truncated") || errors.any_starts_with("Unknown")) << cut << " " << errors.last() << " of " << bytes.size();
    }
    // A broken device in the middle is refused the same way.
    ErrorRecorder errors;
    FILE *in = qv_test::stream_failing_after(bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(read_qv_index_docs(in), nullptr);
    fclose(in);
}

TEST(QvDocTable, ImpossibleCountsAreRefusedBeforeAllocating)
{
    // The limit of 1 MiB stays in force to the end of the test. A table of 0x7fffffff four-byte
    // entries would need about 8 GiB, while the stream holds 20 bytes, so the count has to be
    // checked against the stream before memory is asked for.
    qv_test::RefuseLargeAllocations refuse(1 << 20);
    ErrorRecorder errors;
    EXPECT_EQ(read_bytes(words().w(QV_INDEX_DOCS_TYPE).w(1).w(0x7fffffff).w(0).w(0).bytes), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Truncated document table"));
    // A stored info length beyond its strings would let lookups read past them.
    qv_index_docs *docs = small_table(false);
    // The strings really take 17 bytes. The expected message is "Corrupt" and not "Truncated",
    // because here the stored numbers contradict each other.
    docs->info_length = 1000;
    const std::string bytes = written(docs);
    rm_qv_index_docs(docs, 0);
    EXPECT_EQ(read_bytes(bytes), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt document table"));
}

TEST(QvDocTable, WriterReportsEveryRefusedWrite)
{
    qv_index_docs *docs = small_table(true);
    // The callback is true just when the writer returns 1. External ids are included so that the
    // hash's part of the file is covered as well.
    qv_test::run_write_failure_loop([docs](FILE *f) { return write_qv_index_docs(f, docs) == 1; });
    rm_qv_index_docs(docs, 0);
}

// Info strings held Huffman-coded are written decoded: the reader knows no compressed form.
TEST(QvDocTable, CompressedInfosAreWrittenDecoded)
{
    qv_index_docs *docs = small_table(false);
    uint32_t counts[256] = {};
    // info_length covers the NULs, so NUL gets a code too. It needs one, because the encoded
    // strings are still ended by a coded NUL.
    for (uint32_t i = 0; i < docs->info_length; i++)
        counts[static_cast<unsigned char>(docs->infos->buff[i])]++;
    docs->info_code = make_hf_code_hf_ascii(counts);
    docs->info_bits = init_bit_vector(64);
    uint32_t bit = 0;
    // The offsets change from byte to bit positions in place. That works because entry d is read
    // before it is overwritten, and the entries after it still hold byte offsets. The inner loop
    // encodes the NUL before it stops, so the next string begins right after it.
    for (uint32_t d = 0; d < 3; d++) {
        const uint32_t start = static_cast<uint32_t>(get_at_dl_tab(docs->info_offsets, d));
        set_at_dl_tab(docs->info_offsets, d, static_cast<int32_t>(bit));
        for (uint32_t i = start;; i++) {
            const unsigned char c = static_cast<unsigned char>(docs->infos->buff[i]);
            bit += encode_bv_hf_ascii(docs->info_bits, bit, c, docs->info_code);
            if (c == 0)
                break;
        }
    }
    // The closing entry becomes the total number of bits, matching the unit of the others.
    set_at_dl_tab(docs->info_offsets, 3, static_cast<int32_t>(bit));
    free_d_string(docs->infos);
    // The plain strings are replaced by an empty buffer, so the right texts can now come only from
    // the bits.
    docs->infos = init_d_string(1);
    docs->info_compressed = 1;
    EXPECT_EQ(info_of(docs, 0), "url=http://a/");
    EXPECT_EQ(info_of(docs, 2), "c");
    qv_index_docs *back = read_bytes(written(docs));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->info_compressed, 0u);
    // This also checks the offsets, which must be bytes again: 14, 15 and 17, not the bit
    // positions set above.
    expect_small_table(back, false);
    rm_qv_index_docs(back, 0);
    rm_qv_index_docs(docs, 0);
}

TEST(QvDocTable, FieldMappingFromNamesAndFile)
{
    qv_index_docs *docs = init_qv_index_docs(1);
    d_strings *names = init_d_strings(4);
    d_strings_add_str(names, "title");
    d_strings_add_str(names, "lang");
    set_field_mapping_qv_index_docs(docs, names);
    rm_d_strings(names, 0);
    // A name maps to its position in the list, counted from 0, so "lang" as the second name gives
    // 1.
    EXPECT_EQ(get_info_hash_string("lang", docs->field_mapping), 1u);

    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/fields";
    FILE *f = fopen(path.c_str(), "w");
    fputs("# header\nA=site,host,\n\nB=,x\n", f);
    fclose(f);
    EXPECT_EQ(load_field_mapping_qv_index_docs(path.c_str(), docs), 1);
    EXPECT_EQ(get_info_hash_string("site", docs->field_mapping), 1u);
    EXPECT_EQ(get_info_hash_string("host", docs->field_mapping), 1u);
    EXPECT_EQ(get_info_hash_string("x", docs->field_mapping), 3u);   // the empty line counts
    EXPECT_EQ(load_field_mapping_qv_index_docs((path + ".none").c_str(), docs), 0);
    EXPECT_EQ(get_info_hash_string("title", docs->field_mapping), 0u);
    rm_qv_index_docs(docs, 0);
}

TEST(QvDocTable, DisplayListsIdsAndDisablingGrowsTheFlags)
{
    qv_index_docs *docs = small_table(true);
    const std::string text = qv_test::bytes_written_by([docs](FILE *f) { display_qv_index_docs(f, docs); });
    EXPECT_EQ(text, "-- IDOCS:\n3 documents.\n[DOC 0]:extern_long_id: 700,string_id: A\n"
                    "[DOC 1]:extern_long_id: 701,string_id: BB\n[DOC 2]:extern_long_id: 702,string_id: C\n"
                    "-- END OF IDOCS:\n");
    // The flags are not bound to the document count: flagging number 9 in a table of 3 documents
    // extends them to 9 + 1 = 10 entries.
    set_disabled_qv_index_docs(9, docs);
    EXPECT_EQ(docs->disabled_length, 10u);
    EXPECT_TRUE(get_disabled_qv_index_docs(9, docs));
    uint32_t pairs[4] = {2, 1, 2, 3};
    // The first numbers are equal (2 and 2), so the second ones decide: 1 before 3 gives -1. The
    // single-number comparison below sees 3 against 1 and gives 1.
    EXPECT_EQ(long2_compare_qv_index_docs(pairs, pairs + 2), -1);
    EXPECT_EQ(long_compare_qv_index_docs(pairs + 3, pairs + 1), 1);
    rm_qv_index_docs(docs, 0);
}

} // namespace

namespace {

// A main index of the small table and an aux index of two documents after it.
struct two_tables {
    qv_index main{};
    qv_index aux{};
    two_tables()
    {
        // The main table holds documents 0 to 2, so the aux table's documents 0 and 1 are reached
        // through the main index as 3 and 4.
        main.docs = small_table(true);
        aux.docs = init_qv_index_docs(2);
        for (uint32_t d = 0; d < 2; d++) {
            store_info_qv_index_docs(aux.docs, d, d == 0 ? "aux0" : "aux1", END, END);
            set_doc_type_qv_index_docs(aux.docs, d, 3);
        }
        aux.docs->extern_to_intern = init_g_hash_long(8);
        aux.docs->extern_ids = init_dl_tab(2);
        set_at_dl_tab(aux.docs->extern_ids, 1, 900);
        // Only the aux table's document 1 gets an external id, a Boolean term and a string of its
        // own, so the tests look mostly at global document 4.
        add_elt_g_hash_long(aux.docs->extern_to_intern, 900, 1);
        set_bool_string_qv_index_docs(aux.docs, 8, "xybt-aux-x1");
        const int32_t run[] = {8, END};
        add_bt_qv_index_docs(&END, 1, 0, aux.docs);
        add_bt_qv_index_docs(run, 2, 1, aux.docs);
        main.has_aux = 1;
        // The pointer refers to a member of the same object, and the destructor frees both tables.
        // A two_tables must therefore stay where it was built and not be copied.
        main.aux = &aux;
    }
    ~two_tables()
    {
        rm_qv_index_docs(main.docs, 0);
        rm_qv_index_docs(aux.docs, 0);
    }
};

TEST(QvDocTableIndex, GlobalIdsReachTheAuxTable)
{
    two_tables t;
    d_string *s = init_d_string(4);
    // Global 4 is 3 main documents plus local 1, hence "aux1". Global 5 is the first number past
    // both tables and gives 0.
    EXPECT_EQ(get_string_info_qv_index(s, &t.main, 4), 1);
    EXPECT_STREQ(s->buff, "aux1");
    EXPECT_EQ(get_string_info_qv_index(s, &t.main, 5), 0);
    EXPECT_EQ(get_string_id_qv_index(s, &t.main, 4), 0);   // the aux table keeps no string ids
    EXPECT_EQ(get_string_id_qv_index(s, &t.main, 2), 1);
    EXPECT_STREQ(s->buff, "C");
    EXPECT_EQ(get_external_id_qv_index(4, &t.main), 900);
    EXPECT_EQ(get_external_id_qv_index(7, &t.main), END);
    // The two lookups number an aux document differently: this one gives its place in the aux
    // table, 1, and the universal one adds the 3 main documents and gives 4. For the main document
    // 701 both numberings would agree.
    EXPECT_EQ(get_internal_id_qv_index(900, &t.main), 1u);
    EXPECT_EQ(get_internal_universal_id_qv_index(900, &t.main), 4u);
    EXPECT_EQ(get_internal_universal_id_qv_index(701, &t.main), 1u);
    EXPECT_EQ(get_internal_id_qv_index(1234, &t.main), QV_NONE);
    EXPECT_EQ(get_aux_extern_ids_to_intern_ids_qv_index(&t.main), t.aux.docs->extern_to_intern);
    EXPECT_EQ(get_doc_type_qv_index(3, &t.main), 3u);
    EXPECT_EQ(get_doc_type_qv_index(9, &t.main), QV_NONE);
    dl_tab *terms = init_dl_tab(2);
    EXPECT_EQ(get_bt_qv_index(terms, 4, &t.main), 1u);
    EXPECT_EQ(terms->values[0], 8);
    free_dl_tab(terms);
    // Term 8 has its text in the aux table alone, so the main index has to look there as well.
    EXPECT_STREQ(get_boolean_term_string_qv_index_docs(&t.main, 8), "xybt-aux-x1");
    EXPECT_EQ(get_boolean_term_field_qv_index_docs(s, &t.main, 8), 1);
    EXPECT_STREQ(s->buff, "aux");
    EXPECT_EQ(get_bool_terms_qv_index(), 0);
    free_d_string(s);
}

TEST(QvDocTableIndex, DisablingAnAuxDocumentGrowsItsFlags)
{
    two_tables t;
    // Global 4 is turned into the aux table's document 1, and its flags grow to 1 + 1 = 2 entries.
    EXPECT_EQ(disable_doc_qv_index_docs(4, &t.main), 1);
    EXPECT_EQ(t.aux.docs->disabled_length, 2u);
    EXPECT_EQ(get_size_is_doc_disabled_qv_index(&t.main), 2u);
    EXPECT_TRUE(is_doc_disabled_qv_index_docs(1, &t.main, &t.aux));   // the second's flag of d
    // This is the flag small_table sets on the main document 1. It has nothing to do with the aux
    // document disabled above.
    EXPECT_TRUE(is_disabled_qv_index_docs(1, &t.main));
    EXPECT_FALSE(is_disabled_qv_index_docs(4, &t.main));              // main table only
    EXPECT_EQ(disable_doc_qv_index_docs(50, &t.main), 0);             // past both tables
    // Without an aux index, a second index shifts d by its count.
    set_disabled_qv_index_docs(3, t.aux.docs);
    EXPECT_TRUE(is_doc_disabled_qv_index_docs(1, &t.aux, &t.aux));    // flag at 1 + 2
    // Shifted by the 2 documents, 0 looks at flag 2, which lies between the set flags 1 and 3 and
    // is clear.
    EXPECT_FALSE(is_doc_disabled_qv_index_docs(0, &t.aux, &t.aux));
}

TEST(QvDocTableIndex, PatchOverridesTypesAndAddsTerms)
{
    two_tables t;
    qv_index_patch *patch = init_qv_index_patch();
    ASSERT_NE(patch, nullptr);
    ASSERT_NE(patch->types, nullptr);   // an empty patch comes with its tables
    add_elt_g_hash_long(patch->types, 2, 7);
    add_elt_g_hash_long(patch->new_terms, 11, 1);
    // The value is a position in runs, not a term: document 2's added terms start at entry 0, hold
    // 11 and stop at END. runs_length counts the END as well, hence 2.
    add_elt_g_hash_long(patch->runs_by_doc, 2, 0);
    set_at_dl_tab(patch->runs, 0, 11);
    set_at_dl_tab(patch->runs, 1, END);
    patch->runs_length = 2;
    t.main.patch = patch;
    EXPECT_EQ(get_doc_type_qv_index(2, &t.main), 7u);
    // Document 1 has no entry in the patch, so its type still comes from the table.
    EXPECT_EQ(get_doc_type_qv_index(1, &t.main), 1u);
    EXPECT_TRUE(is_a_bool_term_qv_index(11, &t.main));
    dl_tab *terms = init_dl_tab(1);
    ASSERT_EQ(get_bt_qv_index(terms, 2, &t.main), 2u);
    EXPECT_EQ(terms->values[0], 11);   // the patch's terms, then the table's run
    EXPECT_EQ(terms->values[1], 6);
    free_dl_tab(terms);
    // The index outlives the patch, so the pointer is cleared first and never refers to released
    // memory. The patch is freed here because the destructor of two_tables releases just the
    // document tables.
    t.main.patch = nullptr;
    rm_qv_index_patch(patch);
}

} // namespace
