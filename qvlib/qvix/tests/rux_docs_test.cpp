// The document table: lookups, Boolean lists and their display, unions with and without
// renumbering, the inclusion check, and the stored form (exact bytes, round trips, failing
// devices, truncated and damaged input, refused allocations).
#include "qvix/index/rux_docs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvix/build/ig_doc.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::le32;
using qv_test::le64;

namespace {

// One virtual document of a test table: its URL, info text, date, Boolean ids and the
// field numbers of its documents.
struct VDoc {
    // The tests fill this by position, so the order of the members matters to them.
    std::string url;
    std::string info;
    uint32_t date = 0;
    std::vector<uint32_t> bools;
    // One document in field 0 unless a test says otherwise. The number of entries is the number of
    // documents the virtual document gets.
    std::vector<uint32_t> fields = {0};
    std::string access;
};

VDoc url_only(const std::string &url)
{
    VDoc d;
    d.url = url;
    return d;
}

// Optional columns, set on every virtual document from its position.
struct Columns {
    // Tests give these by position too, as in {true, false, false, false, 0, false}.
    bool to_dates = false;
    bool sort_keys = false;
    bool term_counts = false;
    bool coordinates = false;
    uint32_t int_fields = 0;
    bool access = false;
};

// Copies a vector into memory from qv_alloc0, so the table can own it and rm_rux_docs can release
// it. The extra byte keeps the request above zero for an empty column, and the copy is skipped
// then because data() of an empty vector may be null.
template <typename T>
T *column(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(values.size() * sizeof(T) + 1));
    if (!values.empty())
        memcpy(array, values.data(), values.size() * sizeof(T));
    return array;
}

// Copies by size, not up to the first zero byte, because the URL and info buffers hold many
// terminated strings one after another.
char *text_column(const std::string &text)
{
    auto *array = static_cast<char *>(qv_alloc0(text.size() + 1));
    memcpy(array, text.data(), text.size());
    return array;
}

// Builds the table column by column, without the production builder. Variable-length data goes
// into one shared buffer per kind, with an offset for each virtual document. The caller releases
// the result with rm_rux_docs.
rux_docs *make_docs(const std::vector<VDoc> &vdocs, const Columns &c = {})
{
    rux_docs *t = init_rux_docs();
    std::vector<uint32_t> vdoc_of_doc, field_of_doc, first_doc, url_offsets, dates, to_dates, starts, ids, lengths,
        int_fields;
    std::vector<uint64_t> info_offsets, access_offsets;
    std::vector<int32_t> keys, counts;
    std::vector<float> xs;
    std::string urls, infos, access;
    for (uint32_t v = 0; v < vdocs.size(); v++) {
        const VDoc &d = vdocs[v];
        // Taken before the documents are added, so it is the number of the first one. The sample
        // has 2, 1 and 3 documents, which gives 0, 2, 3 here and 0, 0, 1, 2, 2, 2 in vdoc_of_doc.
        first_doc.push_back(static_cast<uint32_t>(vdoc_of_doc.size()));
        for (uint32_t f : d.fields) {
            vdoc_of_doc.push_back(v);
            field_of_doc.push_back(f);
        }
        url_offsets.push_back(static_cast<uint32_t>(urls.size()));
        urls += d.url + '\0';
        info_offsets.push_back(infos.size());
        infos += d.info + '\0';
        dates.push_back(d.date);
        to_dates.push_back(d.date + 1);
        // Just the start is stored; a list ends where the next begins, and the last ends at
        // nb_bool. The sample gives 0, 2, 2 with 3 ids, so the second list is empty.
        starts.push_back(static_cast<uint32_t>(ids.size()));
        ids.insert(ids.end(), d.bools.begin(), d.bools.end());
        // The optional columns get values computed from the position, a different formula for
        // each, so a value that lands in the wrong row or column shows up in the comparisons.
        keys.push_back(static_cast<int32_t>(v * 10));
        counts.push_back(static_cast<int32_t>(v + 5));
        xs.push_back(static_cast<float>(v) + 0.5f);
        for (uint32_t f = 0; f < c.int_fields; f++)
            int_fields.push_back(v * 100 + f);
        lengths.push_back(static_cast<uint32_t>(d.access.size()));
        access_offsets.push_back(access.size());
        // Access strings carry no terminator. Their lengths column tells where they end.
        access += d.access;
    }
    t->nb_docs = static_cast<uint32_t>(vdoc_of_doc.size());
    t->nb_vdocs = static_cast<uint32_t>(vdocs.size());
    t->sorted_until = static_cast<int32_t>(t->nb_docs);
    t->min_date = static_cast<int32_t>(QV_NONE);
    t->vdoc_of_doc = column(vdoc_of_doc);
    t->field_of_doc = column(field_of_doc);
    t->first_doc = column(first_doc);
    t->url_offsets = column(url_offsets);
    t->urls = text_column(urls);
    t->urls_size = static_cast<uint32_t>(urls.size());
    t->info_offsets = column(info_offsets);
    t->infos = text_column(infos);
    t->infos_size = infos.size();
    t->dates = column(dates);
    t->bool_starts = column(starts);
    t->nb_bool = static_cast<uint32_t>(ids.size());
    t->bool_ids = column(ids);
    // The assignment inside the condition is intended: it sets the flag and tests it, so a flag
    // and its array stay in step. The same form is used for the columns below.
    if ((t->has_to_dates = c.to_dates))
        t->to_dates = column(to_dates);
    if ((t->has_sort_keys = c.sort_keys))
        t->sort_keys = column(keys);
    if ((t->has_term_counts = c.term_counts))
        t->term_counts = column(counts);
    if ((t->has_x = t->has_y = t->has_z = c.coordinates)) {
        // The axes hold equal values but get separate arrays, so the table does not own one
        // allocation under three names.
        t->x = column(xs);
        t->y = column(xs);
        t->z = column(xs);
    }
    t->nb_int_fields = c.int_fields;
    // Stored row by row: field f of virtual document v is at v * nb_int_fields + f. The array is
    // allocated even when there are no such fields.
    t->int_fields = column(int_fields);
    if ((t->has_access = c.access)) {
        t->access_lengths = column(lengths);
        t->access_offsets = column(access_offsets);
        t->access = text_column(access);
        t->access_size = access.size();
    }
    return t;
}

const Columns kAllColumns = {true, true, true, true, 2, true};

// The rows are chosen for their edge cases. PRICE2 stands before PRICE to catch prefix matches,
// one value contains an equals sign, one info text lacks a final newline, and the middle row has
// no info, Boolean ids or access string.
std::vector<VDoc> sample()
{
    return {
        {"http://a", "title=A\nPRICE2=9\nPRICE=12", 20200101, {3, 7}, {0, 1}, "grp1"},
        {"http://b", "", 20210101, {}, {0}, ""},
        {"http://c", "date=1\nx=y=z\n", 20190101, {1}, {2, 0, 1}, "g"},
    };
}

// Also checks that the writer reports success, so a caller that uses the bytes need not.
std::string written(const rux_docs *t)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_rux_docs(t, f), 1); });
}

rux_docs *read_back(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_rux_docs(f); });
}

// An empty list leaves the caller's pointer alone, here null, so the count is tested before the
// pointer is used.
std::vector<uint32_t> bools_of(const rux_docs *t, uint32_t v)
{
    const uint32_t *ids = nullptr;
    const uint32_t n = get_bool_terms_rux_docs(&ids, t, v);
    return n == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>(ids, ids + n);
}

std::string info_field(const rux_docs *t, uint32_t v, const char *name)
{
    d_string *out = strdup_d_string("stale");
    const int found = get_info_field_rux_docs(out, t, v, name);
    std::string value = found ? out->buff : "<none>";
    EXPECT_EQ(found != 0 || out->length == 0, true);
    free_d_string(out);
    return value;
}

void expect_same(const rux_docs *a, const rux_docs *b)
{
    // The sizes must agree before anything else, since they bound the memory comparisons below. A
    // failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(a->nb_docs, b->nb_docs);
    ASSERT_EQ(a->nb_vdocs, b->nb_vdocs);
    const uint32_t D = a->nb_docs, V = a->nb_vdocs;
    EXPECT_EQ(memcmp(a->vdoc_of_doc, b->vdoc_of_doc, D * 4), 0);
    EXPECT_EQ(memcmp(a->field_of_doc, b->field_of_doc, D * 4), 0);
    EXPECT_EQ(memcmp(a->first_doc, b->first_doc, V * 4), 0);
    EXPECT_EQ(memcmp(a->dates, b->dates, V * 4), 0);
    EXPECT_EQ(a->stat_nb_docs, b->stat_nb_docs);
    EXPECT_EQ(a->sorted_until, b->sorted_until);
    EXPECT_EQ(a->min_date, b->min_date);
    EXPECT_EQ(a->max_date, b->max_date);
    for (uint32_t v = 0; v < V; v++) {
        // Texts are compared through the lookups, so the offsets are tested by what they lead to.
        EXPECT_STREQ(get_url_rux_docs(a, v), get_url_rux_docs(b, v));
        EXPECT_STREQ(get_info_rux_docs(a, v), get_info_rux_docs(b, v));
        EXPECT_EQ(bools_of(a, v), bools_of(b, v));
    }
    EXPECT_EQ(a->has_to_dates, b->has_to_dates);
    if (a->has_to_dates) {
        EXPECT_EQ(memcmp(a->to_dates, b->to_dates, V * 4), 0);
    }
    EXPECT_EQ(a->has_sort_keys, b->has_sort_keys);
    if (a->has_sort_keys) {
        EXPECT_EQ(memcmp(a->sort_keys, b->sort_keys, V * 4), 0);
    }
    EXPECT_EQ(a->has_term_counts, b->has_term_counts);
    if (a->has_term_counts) {
        EXPECT_EQ(memcmp(a->term_counts, b->term_counts, V * 4), 0);
    }
    EXPECT_EQ(a->has_x, b->has_x);
    if (a->has_x) {
        EXPECT_EQ(memcmp(a->x, b->x, V * 4), 0);
    }
    EXPECT_EQ(a->has_z, b->has_z);
    if (a->has_z) {
        EXPECT_EQ(memcmp(a->z, b->z, V * 4), 0);
    }
    ASSERT_EQ(a->nb_int_fields, b->nb_int_fields);
    // The product is formed in 64 bits, and is zero bytes when there are no integer fields.
    EXPECT_EQ(memcmp(a->int_fields, b->int_fields, uint64_t{a->nb_int_fields} * V * 4), 0);
    EXPECT_EQ(a->has_access, b->has_access);
    if (a->has_access) {
        EXPECT_EQ(memcmp(a->access_lengths, b->access_lengths, V * 4), 0);
        EXPECT_EQ(memcmp(a->access_offsets, b->access_offsets, V * 8), 0);
        // Built with an explicit size because the access buffer is not terminated text.
        EXPECT_EQ(std::string(a->access, a->access_size), std::string(b->access, b->access_size));
    }
}

// A Boolean id without its word is damaged data met while a reply is written: under the
// request's trap it raises and the reply stops, and the server answers with an error.
TEST(RuxDocs, BooleanIdWithoutItsWordFailsTheRequestNotTheServer)
{
    const uint32_t ids[] = {0};
    d_string *out = init_d_string(16);
    ASSERT_NE(out, nullptr);
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    // No word table is passed, so id 0 can have no word. With the trap set, the error is recorded
    // in it and the call returns, where the same error without a trap ends the process.
    append_bool_strings_rux_docs(out, ids, 1, nullptr);
    // The trap lives on this test's stack, so it has to be taken down before the function returns.
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_STREQ(trap.first, "the index corrupt");
    free_d_string(out);
}

}  // namespace

TEST(RuxDocs, AnswersUrlsInfosAndBooleanLists)
{
    rux_docs *t = make_docs(sample());
    EXPECT_STREQ(get_url_rux_docs(t, 2), "http://c");
    EXPECT_STREQ(get_info_rux_docs(t, 1), "");
    // The sample's last row is 2, so 3 is one past the end and reads as an empty string.
    EXPECT_STREQ(get_url_rux_docs(t, 3), "");
    EXPECT_EQ(bools_of(t, 0), (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(bools_of(t, 2), (std::vector<uint32_t>{1}));   // the last list ends at K
    // An address the lookup could not produce itself, which shows that an empty list leaves the
    // output pointer unchanged.
    const uint32_t untouched = 42;
    const uint32_t *ids = &untouched;
    EXPECT_EQ(get_bool_terms_rux_docs(&ids, t, 1), 0u);
    EXPECT_EQ(ids, &untouched);
    rm_rux_docs(t, 0);
}

TEST(RuxDocs, InfoFieldsMatchTheWholeName)
{
    rux_docs *t = make_docs(sample());
    struct Case {
        uint32_t v;
        const char *name;
        const char *value;
    };
    // PRICE must skip the earlier PRICE2 line, and PRIC and dat must not match a longer name. A
    // value runs from the first equals sign to the end of the line, so x gives "y=z". An empty
    // name matches nothing.
    const Case cases[] = {
        {0, "title", "A"},     {0, "PRICE", "12"},   {0, "PRICE2", "9"}, {0, "PRICE3", "<none>"},
        {0, "PRIC", "<none>"}, {1, "title", "<none>"}, {2, "date", "1"}, {2, "dat", "<none>"},
        {2, "x", "y=z"},       {2, "", "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.v));
        EXPECT_EQ(info_field(t, c.v, c.name), c.value);
    }
    rm_rux_docs(t, 0);
}

TEST(RuxDocs, BooleanTermsAreShownAsFieldAndValue)
{
    rux_alph *alph = init_rux_alph();
    for (const char *word : {"plain", "xybt-genre-x106x97x122x122", "stbt-lang-x101x110"}) {
        // The word table takes a writable buffer, so the literal is copied first. Ids are given in
        // order from 0, which makes the two Boolean terms 1 and 2.
        std::string w = word;
        get_id_rux_alph(alph, w.data(), 1, 0, 1, nullptr);
    }
    d_string *out = strdup_d_string(">");
    const uint32_t ids[] = {1, 2};
    append_bool_strings_rux_docs(out, ids, 2, alph);
    // The text is added after the ">" already in the buffer, and a separator follows the last term
    // as well.
    EXPECT_STREQ(out->buff, ">genre:jazz; lang:en; ");
    const uint32_t unknown[] = {1, 9};
    // With no trap set, an id without a word ends the process with code 1. The death test runs
    // that in a child process, so out and alph are still there to release here.
    EXPECT_EXIT(append_bool_strings_rux_docs(out, unknown, 2, alph), testing::ExitedWithCode(1),
                "the index corrupt\n");
    free_d_string(out);
    rm_rux_alph(alph, 0);
}

TEST(RuxDocs, APatchReplacesTheTermsItTouches)
{
    rux_alph *alph = init_rux_alph();
    for (const char *word : {"xybt-a-x49", "xybt-a-x50", "xybt-b-x51", "xybt-b-x52", "xybt-c-x53"}) {
        std::string w = word;
        get_id_rux_alph(alph, w.data(), 1, 0, 1, nullptr);
    }
    rux_docs *docs = make_docs({{"http://a", "", 1, {0, 2, 3}, {0}, ""}, {"http://b", "", 2, {1}, {0}, ""}});
    rux_patch *patch = init_rux_patch();
    // States cover terms 0 to 3. Term 4, added through the patch below, lies past the end of this
    // array and must still be accepted.
    patch->term_states = static_cast<unsigned char *>(qv_alloc0(4));
    patch->nb_term_states = 4;
    // Term 2 is in the first document's stored list, and marking it cleared must take it out of
    // the answer.
    patch->term_states[2] = RUX_PATCH_CLEARED;
    set_at_dl_tab(patch->vdoc_starts, 0, 1);
    patch->nb_vdoc_starts = 1;
    // The patched list for virtual document 0, ended by QV_NONE. It is deliberately out of order,
    // 4 before 1, to show that the merged answer is sorted.
    for (uint32_t id : {4u, 1u, QV_NONE})
        set_at_dl_tab(patch->bool_lists, patch->nb_bool_lists++, static_cast<int32_t>(id));
    // Holds borrowed pointers on the stack. The three parts are released one by one at the end,
    // not through this struct.
    rux index{};
    index.docs = docs;
    index.alph = alph;
    index.patch = patch;

    dl_tab *ids = init_dl_tab(4);
    EXPECT_EQ(get_bool_terms_rux(ids, &index, 0), 4u);
    // The stored list 0, 2, 3 loses the cleared 2 and gains 4 and 1 from the patch, giving 0, 1,
    // 3, 4.
    EXPECT_EQ(std::vector<int32_t>(ids->values, ids->values + 4), (std::vector<int32_t>{0, 1, 3, 4}));
    EXPECT_EQ(get_bool_terms_rux(ids, &index, 1), 1u);   // no patched list of its own
    d_string *out = strdup_d_string("stale");
    EXPECT_EQ(get_bool_strings_rux_docs(out, &index, 0), 4u);
    // Here the old contents of the buffer are replaced, unlike append_bool_strings_rux_docs, which
    // adds to them.
    EXPECT_STREQ(out->buff, "a:1; a:2; b:4; c:5; ");
    index.patch = nullptr;   // the document table's own list
    EXPECT_EQ(get_bool_strings_rux_docs(out, &index, 0), 3u);
    EXPECT_STREQ(out->buff, "a:1; b:3; b:4; ");
    free_d_string(out);
    free_dl_tab(ids);
    rm_rux_patch(patch, 0);
    rm_rux_docs(docs, 0);
    rm_rux_alph(alph, 0);
}

TEST(RuxDocs, BooleanTermNamesRoundTripTheirValues)
{
    d_string *term = init_d_string(10);
    d_string *shown = init_d_string(10);
    EXPECT_EQ(get_boolean_term_ig_doc(term, "genre", " \tJazz Rock\n", 12), 1);
    // The value is written as decimal byte codes, each after an x, so J becomes x74 and the inner
    // space x32. White space around the value is dropped before that, while the inner space stays.
    EXPECT_STREQ(term->buff, "xybt-genre-x74x97x122x122x32x82x111x99x107");
    EXPECT_EQ(get_boolean_string_ig_doc(shown, term->buff), 1);
    EXPECT_STREQ(shown->buff, "genre:Jazz Rock");
    // The field name may contain a dash: the encoded value has none, so the name and value can
    // still be told apart. The leading tab is kept as x9.
    EXPECT_EQ(get_std_boolean_term_ig_doc(term, "a-b", "\tx ", 3), 1);   // only spaces are trimmed
    EXPECT_STREQ(term->buff, "stbt-a-b-x9x120");
    // The return value tells the two prefixes apart: 1 for xybt, 2 for stbt, and 0 for a word that
    // is neither, which also empties the output.
    EXPECT_EQ(get_boolean_string_ig_doc(shown, term->buff), 2);
    EXPECT_STREQ(shown->buff, "a-b:\tx");
    EXPECT_EQ(get_boolean_term_ig_doc(term, "f", " \t ", 3), 0);
    EXPECT_STREQ(term->buff, "");
    EXPECT_EQ(get_boolean_string_ig_doc(shown, "plain"), 0);
    EXPECT_STREQ(shown->buff, "");
    free_d_string(term);
    free_d_string(shown);
}

TEST(RuxDocs, UnionAppendsTheSecondTableWithItsReferencesMoved)
{
    rux_docs *a = make_docs(sample(), kAllColumns);
    rux_docs *b = make_docs({{"http://d", "k=v", 5, {2}, {4, 5}, "zz"}, {"http://e", "", 6, {0, 9}, {0}, ""}},
                            kAllColumns);
    rux_docs *u = union_rux_docs(a, b);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->nb_docs, a->nb_docs + b->nb_docs);
    EXPECT_EQ(u->nb_vdocs, 5u);
    EXPECT_STREQ(get_url_rux_docs(u, 3), "http://d");
    EXPECT_STREQ(get_url_rux_docs(u, 4), "http://e");
    EXPECT_STREQ(get_info_rux_docs(u, 3), "k=v");
    // References into the first table's columns move by its sizes: the second's document 0 becomes
    // 6, and its virtual document 0 becomes 3. Field numbers are not references and stay as they
    // were.
    EXPECT_EQ(u->first_doc[3], a->nb_docs);
    EXPECT_EQ(u->vdoc_of_doc[a->nb_docs + 1], 3u);
    EXPECT_EQ(u->field_of_doc[a->nb_docs + 1], 5u);
    // This list used to end at the first table's nb_bool. In the union it must end where the
    // second table's lists begin.
    EXPECT_EQ(bools_of(u, 2), (std::vector<uint32_t>{1}));
    EXPECT_EQ(bools_of(u, 4), (std::vector<uint32_t>{0, 9}));
    EXPECT_EQ(u->dates[4], 6u);
    EXPECT_EQ(u->to_dates[4], 7u);
    EXPECT_EQ(u->int_fields[3 * 2 + 1], 1u);
    EXPECT_EQ(u->access_lengths[3], 2u);
    // The first table's access strings take 5 bytes, "grp1" and "g", so the second's must start
    // after them.
    EXPECT_EQ(std::string(u->access + u->access_offsets[3], 2), "zz");
    // The inputs had a nonzero sorted_until and min_date, so these zeros show that the union
    // resets such table-wide values and does not carry them over.
    EXPECT_EQ(u->stat_nb_docs, 0);
    EXPECT_EQ(u->sorted_until, 0);
    EXPECT_EQ(u->min_date, 0);
    // Reading the union back also puts its moved offsets through the reader's range checks.
    rux_docs *back = read_back(written(u));
    ASSERT_NE(back, nullptr);
    expect_same(u, back);
    rm_rux_docs(back, 0);
    rm_rux_docs(u, 0);
    rm_rux_docs(b, 0);
    rm_rux_docs(a, 0);
}

// Each optional column in the four cases: the union has it when either table has it, every
// document keeps its own value and the documents of the table without it get 0. A
// restricted document of either table stays restricted.
struct ColumnCase {
    const char *name;
    bool first, second;
};

class RuxDocsUnionColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(RuxDocsUnionColumns, CarriedWhenEitherTableHasThem)
{
    const ColumnCase &c = GetParam();
    // To-dates stay off in both forms, because tables that differ there cannot be merged at all
    // and the process would end.
    auto columns = [](bool on) { return on ? Columns{false, true, true, true, 2, true} : Columns{}; };
    rux_docs *a = make_docs(sample(), columns(c.first));
    rux_docs *b = make_docs({{"http://d", "", 5, {}, {0}, "staff"}, {"http://e", "", 6, {}, {0}, ""}},
                            columns(c.second));
    ErrorRecorder errors;
    rux_docs *u = union_rux_docs(a, b);
    ASSERT_NE(u, nullptr);
    // Tables with 2 and 0 integer fields are reported as a mismatch, but the union is still made
    // and padded.
    EXPECT_EQ(errors.last(), c.first != c.second ? "int fields does not match\n" : "");
    const int32_t either = c.first || c.second ? 1 : 0;
    EXPECT_EQ(u->has_sort_keys, either);
    EXPECT_EQ(u->has_term_counts, either);
    EXPECT_EQ(u->has_x, either);
    EXPECT_EQ(u->has_y, either);
    EXPECT_EQ(u->has_z, either);
    EXPECT_EQ(u->has_access, either);
    EXPECT_EQ(u->nb_int_fields, either != 0 ? 2u : 0u);
    const std::vector<std::string> access = {"grp1", "", "g", "staff", ""};
    // When neither table has the columns there are no arrays to index, so the loop is skipped.
    for (uint32_t v = 0; either != 0 && v < u->nb_vdocs; v++) {
        SCOPED_TRACE(v);
        // Rows 0 to 2 come from the first table and rows 3 and 4 from the second, so row 4 is row
        // 1 of its own table. The expected values follow make_docs and use that number.
        const bool own = v < 3 ? c.first : c.second;
        const uint32_t i = v < 3 ? v : v - 3;   // its number in its own table
        EXPECT_EQ(u->sort_keys[v], own ? static_cast<int32_t>(i * 10) : 0);
        EXPECT_EQ(u->term_counts[v], own ? static_cast<int32_t>(i + 5) : 0);
        for (const float *axis : {u->x, u->y, u->z})
            EXPECT_EQ(axis[v], own ? static_cast<float>(i) + 0.5f : 0.0f);
        for (uint32_t f = 0; f < 2; f++)
            EXPECT_EQ(u->int_fields[v * 2 + f], own ? i * 100 + f : 0u);
        const std::string want = own ? access[v] : "";
        ASSERT_EQ(u->access_lengths[v], want.size());
        // Holds for empty strings too: a row without one must still have an offset inside the
        // buffer, or the reader would refuse the stored table.
        EXPECT_LE(u->access_offsets[v] + u->access_lengths[v], u->access_size);
        EXPECT_EQ(std::string(u->access + u->access_offsets[v], u->access_lengths[v]), want);
    }
    rux_docs *back = read_back(written(u));
    ASSERT_NE(back, nullptr);
    expect_same(u, back);
    rm_rux_docs(back, 0);
    rm_rux_docs(u, 0);
    rm_rux_docs(b, 0);
    rm_rux_docs(a, 0);
}

// The case name becomes part of the test name, so it may hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RuxDocsUnionColumns,
                         testing::Values(ColumnCase{"FirstOnly", true, false}, ColumnCase{"SecondOnly", false, true},
                                         ColumnCase{"Both", true, true}, ColumnCase{"Neither", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The second with fewer integer fields than the first: its documents get 0 in the fields
// it lacks.
TEST(RuxDocs, UnionPadsTheIntegerFieldsOfTheTableWithFewer)
{
    rux_docs *a = make_docs(sample(), {false, false, false, false, 3, false});
    rux_docs *b = make_docs({{"http://d", "", 5, {}, {0}, ""}, {"http://e", "", 6, {}, {0}, ""}},
                            {false, false, false, false, 1, false});
    for (bool first_wider : {true, false}) {
        SCOPED_TRACE(first_wider);
        ErrorRecorder errors;
        rux_docs *u = first_wider ? union_rux_docs(a, b) : union_rux_docs(b, a);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(errors.last(), "int fields does not match\n");
        ASSERT_EQ(u->nb_int_fields, 3u);
        // Both lists are already at the union's width of 3. The narrow table has one field with
        // the values 0 and 100, so its rows become 0, 0, 0 and 100, 0, 0.
        std::vector<uint32_t> wide = {0, 1, 2, 100, 101, 102, 200, 201, 202}, narrow = {0, 0, 0, 100, 0, 0};
        std::vector<uint32_t> want = first_wider ? wide : narrow;
        want.insert(want.end(), first_wider ? narrow.begin() : wide.begin(), first_wider ? narrow.end() : wide.end());
        // Five virtual documents of three fields make 15 values.
        EXPECT_EQ(std::vector<uint32_t>(u->int_fields, u->int_fields + 15), want);
        rm_rux_docs(u, 0);
    }
    rm_rux_docs(b, 0);
    rm_rux_docs(a, 0);
}

TEST(RuxDocs, UnionRefusesDifferentToDatesAndOversizedTables)
{
    rux_docs *a = make_docs(sample(), {true, false, false, false, 0, false});
    rux_docs *b = make_docs(sample());
    // A to-date column in one table and not in the other ends the process with code 1, whereas the
    // other optional columns are filled with zeros.
    EXPECT_EXIT(union_rux_docs(a, b), testing::ExitedWithCode(1),
                "can't merge two index with different configruation\n");
    rm_rux_docs(a, 0);

    // URL offsets are 32 bits wide: a union past 4 GiB of URLs is refused before anything
    // is copied, never cut short.
    a = make_docs(sample());
    const uint32_t real_size = a->urls_size;
    // The sizes are faked while the real buffers hold 27 bytes, so the refusal must come before
    // any copying. Each size fits in 32 bits, but the sum of about 5,000,000,000 does not; cut to
    // 32 bits it would look like a harmless 705,032,731.
    a->urls_size = 3000000000u;
    b->urls_size += 2000000000u;
    ErrorRecorder errors;
    EXPECT_EQ(union_rux_docs(a, b), nullptr);
    EXPECT_EQ(errors.last(), "Document table too large to merge\n");
    // The true sizes are put back so that the tables describe their real buffers again when they
    // are released.
    a->urls_size = real_size;
    b->urls_size -= 2000000000u;
    rm_rux_docs(a, 0);
    rm_rux_docs(b, 0);
}

TEST(RuxDocs, MergedUnionRenumbersAndSortsTheSecondsLists)
{
    rux_docs *a = make_docs(sample());
    rux_docs *b = make_docs({{"http://d", "", 5, {0, 1, 2}, {0}, ""}, {"http://e", "", 6, {1}, {0}, ""}});
    // Indexed by the second table's id: 0 becomes 30, 1 becomes 10 and 2 becomes 20. The list 0,
    // 1, 2 therefore turns into 30, 10, 20 and has to be sorted again.
    const uint32_t map[] = {30, 10, 20};
    rux_docs *u = union_rux_docs_with_alph_merge(a, b, map, 3);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(bools_of(u, 0), (std::vector<uint32_t>{3, 7}));   // the first's ids stay
    EXPECT_EQ(bools_of(u, 3), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(bools_of(u, 4), (std::vector<uint32_t>{10}));
    rm_rux_docs(u, 0);

    // Ids 0 and 1 both map to 4, so the first list of b would hold the same term twice. That is
    // reported as corrupt.
    const uint32_t collapsing[] = {4, 4, 5};
    ErrorRecorder errors;
    u = union_rux_docs_with_alph_merge(a, b, collapsing, 3);
    EXPECT_EQ(errors.last(), "Boolean term corrupt\n");
    rm_rux_docs(u, 0);
    // A map of two entries does not cover id 2, which b uses, so the merge is refused with null.
    EXPECT_EQ(union_rux_docs_with_alph_merge(a, b, map, 2), nullptr);
    rm_rux_docs(b, 0);
    rm_rux_docs(a, 0);
}

TEST(RuxDocs, ComparesBooleanIdsAsUnsignedNumbers)
{
    // As a signed number the high id would be negative, so a signed comparison or a subtraction
    // would give the opposite order.
    const uint32_t low = 1, high = 0x80000000u;
    EXPECT_EQ(compare_rux_docs(&high, &low), 1);
    EXPECT_EQ(compare_rux_docs(&low, &high), -1);
    ErrorRecorder errors;
    // Equal ids compare as 0 but are also reported, because a Boolean list should hold an id once.
    EXPECT_EQ(compare_rux_docs(&low, &low), 0);
    EXPECT_EQ(errors.last(), "Boolean term corrupt\n");
}

TEST(RuxDocs, InclusionAsksForEveryUrlOfTheOther)
{
    rux_docs *all = make_docs(sample());
    rux_docs *some = make_docs({url_only("http://c"), url_only("http://a")});
    rux_docs *other = make_docs({url_only("http://a"), url_only("http://z")});
    rux_docs *empty_url = make_docs({url_only("")});
    // The second table's URLs must all be found in the first. Their order does not matter: "some"
    // lists c before a.
    EXPECT_EQ(inclusive_check_rux_docs(all, some), 1);
    EXPECT_EQ(inclusive_check_rux_docs(some, all), 0);
    EXPECT_EQ(inclusive_check_rux_docs(all, other), 0);
    // An empty URL counts as a URL to be found, so it is missing from the sample but present in
    // its own table.
    EXPECT_EQ(inclusive_check_rux_docs(all, empty_url), 0);
    EXPECT_EQ(inclusive_check_rux_docs(empty_url, empty_url), 1);
    for (rux_docs *t : {all, some, other, empty_url})
        rm_rux_docs(t, 0);
}

// ---------------------------------------------------------------- the stored form

TEST(RuxDocsFile, LaysOutEveryFieldInOrder)
{
    rux_docs *t = make_docs({{"u", "i=1", 7, {2}, {3}, "ab"}}, {true, true, true, true, 1, true});
    // Set to a nonzero value so that its place in the stored bytes can be recognised.
    t->stat_nb_docs = 9;
    // Copies the bits of the float, not its numeric value, into the integer that le32 writes.
    const auto f32 = [](float value) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return le32(static_cast<int32_t>(bits));
    };
    // Each optional column is stored as a flag followed by its values when the flag is 1. Strings
    // with a zero byte are built with an explicit length, since the plain literal would stop at
    // the terminator.
    const std::string want = le32(1) + le32(1) + le32(0) + le32(3) +       // D, V, vdoc, field
        le32(0) + le32(2) + std::string("u\0", 2) +                          // URLs
        le64(0) + le64(4) + std::string("i=1\0", 4) +                        // 64-bit info offsets and size
        le32(0) + le32(1) + le32(static_cast<int32_t>(QV_NONE)) + le32(0) +  // first doc, boundary, dates
        le32(7) + le32(1) + le32(8) +                                        // date, to-dates
        le32(0) + le32(1) + le32(2) + le32(9) +                              // Boolean lists, statistics
        le32(1) + le32(0) +                                                  // sort keys
        le32(1) + f32(0.5f) + le32(1) + f32(0.5f) + le32(1) + f32(0.5f) +    // x, y, z
        le32(1) + le32(5) + le32(1) + le32(0) +                              // term counts, integer fields
        le32(1) + le32(2) + le64(0) + le64(2) + "ab";                        // access strings
    EXPECT_EQ(written(t), want);
    rm_rux_docs(t, 0);
}

TEST(RuxDocsFile, RoundTripsWithAndWithoutOptionalColumns)
{
    for (const Columns &c : {Columns{}, kAllColumns}) {
        SCOPED_TRACE(c.access);
        rux_docs *t = make_docs(sample(), c);
        const std::string bytes = written(t);
        rux_docs *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        expect_same(t, back);
        rm_rux_docs(back, 0);

        // The memory reader stops right after the table.
        const std::string padded = bytes + "tail";
        // The memory reader moves this pointer past what it has read, so a table can be followed
        // by other data in the same buffer.
        const auto *at = reinterpret_cast<const unsigned char *>(padded.data());
        back = mem_read_rux_docs(&at, at + padded.size());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(at), 4), "tail");
        rm_rux_docs(back, 0);
        rm_rux_docs(t, 0);
    }
    // A table with no documents must also survive the round trip.
    rux_docs *empty = init_rux_docs();
    rux_docs *back = read_back(written(empty));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_vdocs, 0u);
    rm_rux_docs(back, 0);
    rm_rux_docs(empty, 0);
}

TEST(RuxDocsFile, AFailingDeviceIsReportedAsAFailure)
{
    rux_docs *t = make_docs(sample(), kAllColumns);
    // The writer must return something other than 1 when the device refuses data, which is what
    // the loop checks for through this lambda.
    qv_test::run_write_failure_loop([&](FILE *f) { return write_rux_docs(t, f) == 1; });
    rm_rux_docs(t, 0);
}

TEST(RuxDocsFile, EveryTruncationIsRefused)
{
    rux_docs *t = make_docs(sample(), kAllColumns);
    const std::string bytes = written(t);
    ErrorRecorder errors;
    // Tries each proper prefix, from no bytes to one byte short, through three inputs: a file, a
    // pipe, which cannot seek, and memory.
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read_back(bytes.substr(0, n)), nullptr);
        FILE *pipe = qv_test::pipe_of(bytes.data(), n);
        EXPECT_EQ(read_rux_docs(pipe), nullptr);
        p_fclose(pipe);
        // Set again for each length, because the reader takes its address and may move it.
        const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
        EXPECT_EQ(mem_read_rux_docs(&at, at + n), nullptr);
    }
    EXPECT_TRUE(errors.any_starts_with("Corrupt document table: "));
    rm_rux_docs(t, 0);
}

TEST(RuxDocsFile, DamagedReferencesAreRefused)
{
    rux_docs *t = make_docs({{"u", "i", 7, {2, 4}, {3}, "ab"}, {"v", "", 8, {5}, {1}, "c"}},
                            {false, false, false, false, 0, true});
    const std::string bytes = written(t);
    // Offsets of the stored form of this two-document table.
    const size_t vdoc_at = 8, url_offset_at = 24, info_offset_at = 40, first_doc_at = 67, starts_at = 99,
                 access_offset_at = 163;
    struct Damage {
        size_t at;
        std::string value;
        const char *reason;
    };
    // Each value is just wrong enough for one check. The URLs take 4 bytes, so offset 5 is
    // outside. An info offset of 2 to the power 32 has a low half of zero and would pass if cut to
    // 32 bits. Access offset 3 with length 1 runs past a 3-byte buffer.
    const Damage damages[] = {
        {0, le32(static_cast<int32_t>(QV_NONE)), "document counts out of range"},
        {vdoc_at + 4, le32(2), "document of no virtual document"},
        {url_offset_at + 4, le32(5), "URL offset beyond the URLs"},
        {info_offset_at + 8, le64(int64_t{1} << 32), "info offset beyond the info texts"},
        {first_doc_at + 4, le32(3), "first document beyond the documents"},
        {first_doc_at, le32(1) + le32(0), "first documents out of order"},
        {first_doc_at, le32(0) + le32(0), "document outside its virtual document"},
        {first_doc_at, le32(1) + le32(1), "document outside its virtual document"},
        {starts_at, le32(3), "Boolean lists out of order"},
        {starts_at + 4, le32(4), "Boolean lists out of order"},
        {access_offset_at + 8, le64(3), "access string beyond the access buffer"},
    };
    // Guards the hand-made offsets: if the layout changes, the test stops here instead of damaging
    // the wrong bytes.
    ASSERT_EQ(bytes.substr(first_doc_at, 8), le32(0) + le32(1));
    ASSERT_EQ(bytes.substr(starts_at, 12), le32(0) + le32(2) + le32(3));
    ASSERT_EQ(bytes.substr(access_offset_at, 16), le64(0) + le64(2));
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.reason);
        std::string bad = bytes;
        // The replacement has the same length as what it overwrites, so the refusal comes from the
        // value and not from a shifted or shortened table.
        bad.replace(d.at, d.value.size(), d.value);
        ErrorRecorder errors;
        EXPECT_EQ(read_back(bad), nullptr);
        EXPECT_EQ(errors.last(), std::string("Corrupt document table: ") + d.reason);
    }
    rm_rux_docs(t, 0);
}

TEST(RuxDocsFile, RefusedAllocationsLeaveNothingBehind)
{
    rux_docs *t = make_docs(sample(), kAllColumns);
    const std::string bytes = written(t);
    // The bytes are prepared beforehand, so the refused allocations fall in the reading. The
    // second function releases a table when a read succeeds.
    qv_test::run_fault_loop([&] { return read_back(bytes); }, [](rux_docs *d) { rm_rux_docs(d, 0); });
    rm_rux_docs(t, 0);
}
