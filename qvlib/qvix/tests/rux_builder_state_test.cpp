// The builder state file (round trip, exact header, truncation, corruption, failing writes
// and saves), the readers of a live builder's tables, the postings of a builder-only index
// read from its chunk file, and the builder-only index loaded through the loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "qvix/build/coll_context.h"
#include "qvix/index/field_mapping.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder_source.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/hf_ascii.h"
#include "zade/at_val.h"
#include "zade/hash_long.h"

namespace {

using qv_test::le32;
using qv_test::le64;

// Stores value i at index i and touches nothing else: the builder's own counts and lengths
// (nb_vdocs, bool_terms_length and so on) stay as they are, so a caller that fills a table must
// also set the count that goes with it.
void put_ints(dl_tab *table, const std::vector<int32_t> &values)
{
    for (size_t i = 0; i < values.size(); i++)
        set_at_dl_tab(table, static_cast<uint32_t>(i), values[i]);
}

// The same for tables of 64-bit entries, which hold byte offsets and context numbers; the index
// goes in uncast here.
void put_sizes(dsz_tab *table, const std::vector<uint64_t> &values)
{
    for (size_t i = 0; i < values.size(); i++)
        set_at_dsz_tab(table, i, values[i]);
}

void put_floats(df_tab *table, const std::vector<float> &values)
{
    for (size_t i = 0; i < values.size(); i++)
        set_at_df_tab(table, static_cast<uint32_t>(i), values[i]);
}

// Replaces the contents of the text. The length comes from the string and not from a terminator,
// so zero bytes inside the bytes survive, which the packed URLs, infos and access strings rely on.
void put_text(d_string *text, const std::string &bytes)
{
    memcpy_d_string(text, bytes.data(), bytes.size());
}

// The caller gives n because a table's size field is the room it has, which may exceed the number
// of entries in use.
std::vector<int32_t> ints_of(const dl_tab *table, size_t n)
{
    std::vector<int32_t> out;
    for (size_t i = 0; i < n; i++)
        out.push_back(get_at_dl_tab(table, static_cast<uint32_t>(i)));
    return out;
}

std::vector<uint64_t> sizes_of(const dsz_tab *table, size_t n)
{
    std::vector<uint64_t> out;
    for (size_t i = 0; i < n; i++)
        out.push_back(get_at_dsz_tab(table, i));
    return out;
}

// Two virtual documents: the first with field documents 0 (type 0) and 1 (type 1), the
// second with field document 2 (type 0); three local terms (ids 4, 9, 6) in P.0.cnk. With
// everything: contexts at level 2, a concordance, term counts, coordinates, int fields,
// access strings, delete marks, end dates, sort keys and a configuration.
rux_builder *sample_builder(bool everything)
{
    rux_builder *b = init_rux_builder(RUX_BUILDER_CHUNK_SIZE);
    // These counts rule the tables below: vdoc_of_field_doc has one entry per field document,
    // dates one per virtual document, term_of_local one per local term. The term id bound is one
    // past the largest id met, here 9 + 1 = 10.
    b->nb_field_docs = 3;
    b->nb_vdocs = 2;
    b->nb_local_terms = 3;
    b->term_id_bound = 10;
    put_ints(b->url_offsets, {0, 10});
    put_text(b->urls, std::string("http://a/\0http://b/\0", 20));
    b->urls_length = 20;
    // The first info text is 8 + 11 + 4 = 23 bytes with its line ends and zero byte, so the second
    // starts at 23; "n=1" and its zero byte bring the total to 27.
    put_sizes(b->info_offsets, {0, 23});
    put_text(b->infos, std::string("title=A\nsubtitle=B\nend\0n=1\0", 27));
    b->infos_length = 27;
    // This table and first_field_docs say the same thing from two sides and must agree: field
    // documents 0 and 1 belong to virtual document 0, which starts at 0, and field document 2 to
    // virtual document 1, which starts at 2.
    put_ints(b->vdoc_of_field_doc, {0, 0, 1});
    put_ints(b->std_type_of_field_doc, {0, 1, 0});
    put_ints(b->first_field_docs, {0, 2});
    put_ints(b->dates, {20010101, 20020202});
    // A run ends where the next one starts, and the last ends at bool_terms_length: document 0 has
    // entries 0 to 2 (3, 5, 7), document 1 has entry 3 (2).
    put_ints(b->bool_starts, {0, 3});
    put_ints(b->bool_terms, {3, 5, 7, 2});
    b->bool_terms_length = 4;
    // Local term number to term id; local_of_term below is the inverse and must hold exactly the
    // same pairs. The next two tables are indexed by local number too, so last_field_doc[1] = 1
    // speaks of term 9.
    put_ints(b->term_of_local, {4, 9, 6});
    put_ints(b->last_field_doc, {2, 1, 2});
    put_ints(b->nb_flushed, {2, 1, 1});
    add_elt_hash_long(b->local_of_term, 4, 0);
    add_elt_hash_long(b->local_of_term, 9, 1);
    add_elt_hash_long(b->local_of_term, 6, 2);
    // Keyed by term id, not by local number, with a byte position in the chunk file as value. Term
    // 4 has two records, at 0 and 40. No chunk file is written here; tests that read postings
    // write one and enter its real positions.
    push_cell_long_list_set(b->chunk_records, 4, 0);
    push_cell_long_list_set(b->chunk_records, 9, 20);
    push_cell_long_list_set(b->chunk_records, 4, 40);
    b->chunk_file_size = 60;
    b->chunk_only = 1;
    if (!everything)
        return b;
    b->context_level = 2;
    b->nb_contexts = 4;
    // One offset for each of the four contexts, while first_contexts has one entry for each of the
    // three field documents.
    put_sizes(b->context_offsets, {0, 10, 25, 40});
    put_sizes(b->first_contexts, {0, 2, 3});
    b->concordance_level = 1;
    put_sizes(b->ccd_offsets, {0, 7, 19});
    b->ccd_length = 30;
    uint32_t counts[256];
    // The counts run from 1 to 19 and are never zero, so the code is built over all 256 byte
    // values with uneven weights.
    for (uint32_t i = 0; i < 256; i++)
        counts[i] = 1 + (i % 7) * 3;
    b->ccd_code = make_hf_code_hf_ascii(counts);
    b->save_nb_doc_terms = 1;
    put_ints(b->term_counts, {5, 3});
    b->has_coords = 1;
    put_floats(b->x_coords, {1.5f, -2.0f});
    put_floats(b->y_coords, {0.25f, 3.0f});
    put_floats(b->z_coords, {-7.5f, 0.0f});
    put_text(b->delete_marks, "01");
    b->delete_marks_length = 2;
    b->nb_int_fields = 2;
    // Two int fields for two virtual documents make four values.
    put_ints(b->int_fields, {10, 11, 20, 21});
    b->has_auth = 1;
    put_ints(b->auth_types, {1, 2});
    put_sizes(b->auth_offsets, {0, 4});
    // "abc" and its zero byte take 4 bytes, so the second access string starts at 4 and the total
    // is 7.
    put_text(b->auths, std::string("abc\0de\0", 7));
    b->auths_length = 7;
    // The table may be null at this point, so it is made before it is filled; int_sorters is
    // handled the same way.
    if (b->to_dates == nullptr)
        b->to_dates = init_dl_tab(4);
    put_ints(b->to_dates, {20011231, 20021231});
    if (b->int_sorters == nullptr)
        b->int_sorters = init_dl_tab(4);
    put_ints(b->int_sorters, {7, 8});
    // The builder keeps this pointer and nothing here frees it. The order of the names matters:
    // "title" and "rank" each come second, so the loader test expects number 1 for both.
    coll_context *configuration = init_coll_context();
    for (const char *name : {"text", "title"}) {
        coll_std_type type;
        type.name = name;
        configuration->std_types.push_back(type);
    }
    configuration->int_fields = {"year", "rank"};
    b->configuration = configuration;
    return b;
}

// A writer that does not return 1 fails the running test, but the bytes written so far are still
// returned.
std::string state_bytes(const rux_builder *b)
{
    return qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_rux_builder(file, b), 1); });
}

// Gives null when the reader refuses the bytes; otherwise the caller owns the builder, which the
// tests hand to a BuilderPtr.
rux_builder *read_state(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *file) { return read_rux_builder(file); });
}

// Lets the tests leave early on a failed ASSERT without leaking the builder. unique_ptr does not
// call the deleter on null, so a refused read can be put in a BuilderPtr directly.
struct BuilderDeleter {
    void operator()(rux_builder *b) const { rm_rux_builder(b, 0); }
};
using BuilderPtr = std::unique_ptr<rux_builder, BuilderDeleter>;

}  // namespace

// ---------------------------------------------------------------- state file

TEST(RuxBuilderState, RoundTripRestoresEveryTableAndWritesTheSameBytes)
{
    for (bool everything : {false, true}) {
        SCOPED_TRACE(everything);
        BuilderPtr original(sample_builder(everything));
        const std::string bytes = state_bytes(original.get());
        BuilderPtr restored(read_state(bytes));
        ASSERT_NE(restored, nullptr);
        // Equal bytes show that what was written is read back, but a table the writer left out
        // would pass unnoticed; the checks of single values below cover that.
        EXPECT_EQ(state_bytes(restored.get()), bytes);

        rux_builder *b = restored.get();
        EXPECT_EQ(b->nb_field_docs, 3);
        EXPECT_EQ(b->nb_vdocs, 2);
        EXPECT_EQ(b->nb_local_terms, 3);
        EXPECT_EQ(b->term_id_bound, 10);
        EXPECT_STREQ(get_url_rux_builder(b, 1), "http://b/");
        EXPECT_STREQ(get_info_rux_builder(b, 1), "n=1");
        EXPECT_EQ(ints_of(b->vdoc_of_field_doc, 3), (std::vector<int32_t>{0, 0, 1}));
        EXPECT_EQ(ints_of(b->bool_terms, 4), (std::vector<int32_t>{3, 5, 7, 2}));
        EXPECT_EQ(get_info_hash_long(9, b->local_of_term), 1u);
        dl_tab *positions = init_dl_tab(4);
        // Term 4 was entered at 0 and at 40 with term 9 between them; both positions must come
        // back, in the order entered, since the postings are joined in that order.
        EXPECT_EQ(dump_list_long_list_set(positions, 4, b->chunk_records), 2u);
        EXPECT_EQ(ints_of(positions, 2), (std::vector<int32_t>{0, 40}));
        free_dl_tab(positions);
        EXPECT_EQ(b->chunk_file_size, 60);
        // Tables hold room for twice what was read, so the builder can grow at once.
        EXPECT_GE(b->url_offsets->size, 5u);
        // Three entries were read, so the floor is 2 * 3 + 1 = 7, just as the two URL offsets give
        // 5.
        EXPECT_GE(b->vdoc_of_field_doc->size, 7u);
        if (!everything) {
            // The small sample sets neither, and the reader must leave them null and not make
            // empty ones. The checks after this block need the tables of the full sample.
            EXPECT_EQ(b->configuration, nullptr);
            EXPECT_EQ(b->ccd_code, nullptr);
            continue;
        }
        EXPECT_EQ(sizes_of(b->first_contexts, 3), (std::vector<uint64_t>{0, 2, 3}));
        EXPECT_EQ(sizes_of(b->context_offsets, 4), (std::vector<uint64_t>{0, 10, 25, 40}));
        EXPECT_EQ(b->ccd_length, 30);
        ASSERT_NE(b->ccd_code, nullptr);
        EXPECT_FLOAT_EQ(b->x_coords->values[1], -2.0f);
        EXPECT_FLOAT_EQ(b->z_coords->values[0], -7.5f);
        EXPECT_EQ(std::string(b->delete_marks->buff, 2), "01");
        EXPECT_EQ(ints_of(b->int_fields, 4), (std::vector<int32_t>{10, 11, 20, 21}));
        // Reads from offset 4 up to the zero byte, so it checks the offset and the kept terminator
        // together.
        EXPECT_EQ(std::string(b->auths->buff + get_at_dsz_tab(b->auth_offsets, 1)), "de");
        ASSERT_NE(b->configuration, nullptr);
        ASSERT_EQ(b->configuration->std_types.size(), 2u);
        EXPECT_EQ(b->configuration->std_types[1].name, "title");
        EXPECT_EQ(b->configuration->int_fields, (std::vector<std::string>{"year", "rank"}));
        // End dates and sort keys are not kept.
        for (const dl_tab *lost : {b->to_dates, b->int_sorters}) {
            // A missing table and one filled with zeros both count as not kept; the sample had put
            // nonzero values in both.
            if (lost != nullptr) {
                EXPECT_EQ(ints_of(lost, 2), (std::vector<int32_t>{0, 0}));
            }
        }
    }
}

// A new builder holds no term map of its full size until a term is entered; its state is
// still the one a builder holding the empty map at full size writes, and so is its full map.
TEST(RuxBuilderState, AnUnmadeTermMapIsWrittenAsTheEmptyMapAtFullSize)
{
    BuilderPtr fresh(init_rux_builder(0)), made(init_rux_builder(0));
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(made, nullptr);
    // Swaps the small starting map for an empty one of full size, which is the state the fresh
    // builder has to match.
    free_hash_long(made->local_of_term);
    made->local_of_term = init_hash_long(100000);
    // Makes sure the two maps really differ in size; otherwise the equal bytes below would prove
    // nothing.
    EXPECT_LT(get_size_tab_hash_long(fresh->local_of_term), get_size_tab_hash_long(made->local_of_term));
    EXPECT_EQ(state_bytes(fresh.get()), state_bytes(made.get()));
    // The map returned is a separate one that the caller frees. The fresh builder keeps its own
    // and is written once more below.
    hash_long *full = full_term_map_rux_builder(fresh.get());
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(get_size_tab_hash_long(full), get_size_tab_hash_long(made->local_of_term));
    EXPECT_EQ(nb_elt_hash_long(full), 0u);
    free_hash_long(full);
    BuilderPtr restored(read_state(state_bytes(fresh.get())));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(get_size_tab_hash_long(restored->local_of_term), get_size_tab_hash_long(made->local_of_term));
}

TEST(RuxBuilderState, FileOpensWithItsCountsAndEndsWithoutConfigurationOnZero)
{
    BuilderPtr b(sample_builder(false));
    const std::string bytes = state_bytes(b.get());
    // Spelled out by hand, so a change in the order or width of the header fields fails here even
    // when reader and writer change together and the round trip still works. The 44 bytes are nine
    // 32-bit values and one 64-bit value; the last three are last_field_doc, {2, 1, 2}.
    const std::string head = le32(1) + le32(10) + le32(3) + le64(0) + le32(2) + le32(3) + le32(0) +
                             le32(2) + le32(1) + le32(2);   // then the last field document per term
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // Guards the subtraction below: with fewer than 4 bytes the unsigned size would wrap and
    // substr would throw.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(0));
}

TEST(RuxBuilderState, EveryCutOfTheFileIsRefusedWithOneError)
{
    // The full sample is used so that cuts can also fall inside the optional tables and the
    // configuration.
    BuilderPtr b(sample_builder(true));
    const std::string bytes = state_bytes(b.get());
    for (uint64_t cut : qv_test::failure_points(bytes.size(), 400)) {
        SCOPED_TRACE(cut);
        // A recorder made anew for each cut, so the count belongs to this read alone.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_state(bytes.substr(0, cut)), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
    // The same through a pipe, which cannot tell how much is left.
    qv_test::ErrorRecorder errors;
    FILE *pipe = qv_test::pipe_of(bytes.substr(0, bytes.size() / 2));
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(read_rux_builder(pipe), nullptr);
    // The reader leaves the stream open when it refuses it; closing stays with the caller.
    fclose(pipe);
    EXPECT_TRUE(errors.any_starts_with("Corrupt builder state"));
}

// A state whose tables contradict each other would send the accessors outside them.
TEST(RuxBuilderState, InconsistentTablesAreRefusedWithTheReason)
{
    // One way to spoil a good builder, and a piece of text that the reader's error must contain.
    struct Case {
        const char *reason;
        std::function<void(rux_builder *)> damage;
    };
    // Many of the values are the first one out of range: URL offset 20 with 20 bytes of URLs,
    // virtual document 2 of two, field document 3 of three, term 10 under bound 10. The bound has
    // to be exactly one past the largest id, so 11 is refused although it covers term 9. The map
    // must match both ways: 9 sent to local 2 is wrong, and so is an extra term 5 sent to local 0,
    // which is term 4.
    const Case cases[] = {
        {"more virtual documents than field documents", [](rux_builder *b) { b->nb_vdocs = 4; }},
        {"URL offset beyond the URLs", [](rux_builder *b) { set_at_dl_tab(b->url_offsets, 1, 20); }},
        {"info offset beyond the info texts", [](rux_builder *b) { set_at_dsz_tab(b->info_offsets, 0, 99); }},
        {"text not ended by a zero byte", [](rux_builder *b) { b->urls->buff[19] = 'x'; }},
        {"field document of no virtual document", [](rux_builder *b) { set_at_dl_tab(b->vdoc_of_field_doc, 2, 2); }},
        {"first field document beyond", [](rux_builder *b) { set_at_dl_tab(b->first_field_docs, 1, 3); }},
        {"Boolean runs out of order", [](rux_builder *b) { set_at_dl_tab(b->bool_starts, 1, 5); }},
        {"local term beyond the term id bound", [](rux_builder *b) { set_at_dl_tab(b->term_of_local, 1, 10); }},
        {"term id bound beyond the terms met", [](rux_builder *b) { b->term_id_bound = 11; }},
        {"term id bound beyond the terms met", [](rux_builder *b) { b->term_id_bound = 99999999; }},
        {"term map disagrees with the local terms", [](rux_builder *b) { chg_info_hash_long(b->local_of_term, 9, 2); }},
        {"term map disagrees with the local terms", [](rux_builder *b) { add_elt_hash_long(b->local_of_term, 5, 0); }},
        {"first documents out of order",
         [](rux_builder *b) {
             // Both values stay below the three field documents, so only their order is wrong. The
             // case after this one, starts of 0 and 1, is in order but gives virtual document 1 a
             // field document that vdoc_of_field_doc places in virtual document 0.
             set_at_dl_tab(b->first_field_docs, 0, 2);
             set_at_dl_tab(b->first_field_docs, 1, 1);
         }},
        {"document outside its virtual document", [](rux_builder *b) { set_at_dl_tab(b->first_field_docs, 1, 1); }},
        {"last field document beyond", [](rux_builder *b) { set_at_dl_tab(b->last_field_doc, 0, 3); }},
        {"count out of range", [](rux_builder *b) { b->nb_local_terms = -1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // Built anew for each case, so that one damage cannot hide or cause the error of the next.
        BuilderPtr b(sample_builder(false));
        c.damage(b.get());
        std::string bytes;
        {
            // Takes in whatever the writer may report about the damaged builder, and its result is
            // not checked. The recorder for the read starts after this block, so a match there
            // comes from the reader.
            qv_test::ErrorRecorder quiet;
            bytes = qv_test::bytes_written_by([&](FILE *file) { write_rux_builder(file, b.get()); });
        }
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_state(bytes), nullptr);
        EXPECT_TRUE(errors.any_contains(c.reason)) << errors.last();
    }
}

TEST(RuxBuilderState, WriterReportsEveryRefusedWrite)
{
    BuilderPtr b(sample_builder(true));
    // Only a result of exactly 1 counts as success. The bytes returned must equal those of an
    // undisturbed write, which also shows that the refused attempts left the builder as it was.
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *file) { return write_rux_builder(file, b.get()) == 1; }, 256);
    EXPECT_EQ(whole, state_bytes(b.get()));
}

// A save that fails says so and leaves the state saved before untouched.
TEST(RuxBuilderState, FailedSaveIsReportedAndKeepsThePreviousState)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("idx.bdr");
    BuilderPtr small(sample_builder(false));
    // The save returns 0 on success and 1 on failure, the reverse of write_rux_builder, which
    // returns 1 on success.
    ASSERT_EQ(save_rux_builder(small.get(), path.c_str()), 0);
    const std::string before = qv_test::bytes_of_file<std::string>(path);
    ASSERT_FALSE(before.empty());

    BuilderPtr large(sample_builder(true));
    qv_test::ErrorRecorder errors;
    {
        // The limit lets the small state through but not the full one, so the save starts writing
        // and then fails. The block ends the limit before the file is read and further saves are
        // made.
        qv_test::FileSizeLimit cap(before.size() + 10);
        EXPECT_EQ(save_rux_builder(large.get(), path.c_str()), 1);
    }
    EXPECT_EQ(qv_test::bytes_of_file<std::string>(path), before);
    // Nothing but the state itself is left in the directory.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(names, (std::vector<std::string>{"idx.bdr"}));

    EXPECT_EQ(save_rux_builder(large.get(), dir.at("missing/idx.bdr").c_str()), 1);
    // The same builder and path that failed under the limit now succeed, so the failure came from
    // the limit and did no harm to the builder.
    ASSERT_EQ(save_rux_builder(large.get(), path.c_str()), 0);
    BuilderPtr loaded(load_rux_builder(path.c_str()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(state_bytes(loaded.get()), state_bytes(large.get()));
    EXPECT_EQ(load_rux_builder(dir.at("none.bdr").c_str()), nullptr);
}

// ---------------------------------------------------------------- readers

TEST(RuxBuilderReaders, InfoFieldTakesTheFirstLineBeginningWithTheName)
{
    struct Case {
        const char *name;
        const char *value;
    };
    // A name matches at the start of a line, without having to end at the equals sign; the value
    // is the rest of the line, less an equals sign that comes right after the name. So "sub" on
    // "subtitle=B" gives "title=B", "t" on "title=A" gives "itle=A", and "title" gives "A" and not
    // the B of the subtitle line. A line without a value and a name not found both give an empty
    // text.
    const Case cases[] = {
        {"title", "A"}, {"subtitle", "B"}, {"sub", "title=B"}, {"end", ""}, {"missing", ""}, {"t", "itle=A"},
    };
    BuilderPtr b(sample_builder(false));
    d_string *out = init_d_string(16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Old text in the output must be gone even when the name is not found.
        put_text(out, "stale");
        get_info_field_rux_builder(out, b.get(), 0, c.name);
        EXPECT_EQ(std::string(get_buff_d_string(out)), c.value);
    }
    get_info_field_rux_builder(out, b.get(), 7, "title");   // no such document
    EXPECT_EQ(out->length, 0u);
    free_d_string(out);
}

TEST(RuxBuilderReaders, BooleanRunsAndTextsOfEachVirtualDocument)
{
    BuilderPtr b(sample_builder(false));
    const int32_t *ids = nullptr;
    // An ASSERT, because the next line reads three values through the pointer. The run is not
    // freed by the caller.
    ASSERT_EQ(get_bool_terms_rux_builder(&ids, b.get(), 0), 3u);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 3), (std::vector<int32_t>{3, 5, 7}));
    ASSERT_EQ(get_bool_terms_rux_builder(&ids, b.get(), 1), 1u);
    EXPECT_EQ(ids[0], 2);
    // Document 2 is one past the last. The pointer still holds the run of document 1, so the
    // reader has to set it to null itself.
    EXPECT_EQ(get_bool_terms_rux_builder(&ids, b.get(), 2), 0u);
    EXPECT_EQ(ids, nullptr);
    EXPECT_STREQ(get_url_rux_builder(b.get(), 0), "http://a/");
    // A document out of range gives an empty string, not null.
    EXPECT_STREQ(get_url_rux_builder(b.get(), 2), "");
}

// ---------------------------------------------------------------- builder-only index

namespace {

// A chunk file of records (term, count, payload) one after another; their positions.
std::vector<int32_t> write_chunk(const std::string &path, const std::vector<std::pair<int32_t, std::string>> &records)
{
    std::string bytes;
    std::vector<int32_t> positions;
    for (const auto &[term, payload] : records) {
        // Taken before the record is added, so it is the record's first byte. A record is 12 bytes
        // of header and its payload: "abc", "XY", "defg", "zz" start at 0, 15, 29 and 45.
        positions.push_back(static_cast<int32_t>(bytes.size()));
        bytes += le32(term) + le32(1) + le32(static_cast<int32_t>(payload.size())) + payload;
    }
    FILE *out = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
    return positions;
}

}  // namespace

TEST(RuxBuilderPostings, RecordsOfATermAreJoinedInTheOrderWritten)
{
    qv_test::ScratchDir dir;
    rux *index = init_rux();
    // The postings reader finds the chunk file by this prefix with ".0.cnk" added, which is why
    // the file below is named p.0.cnk.
    strcpy_d_string(index->prefix, dir.at("p").c_str());
    // The builder goes over to the index here; the test frees only the index at the end.
    set_builder_source_rux(index, init_rux_builder(RUX_BUILDER_CHUNK_SIZE));
    long_list_set *records = index->builder->chunk_records;
    const std::vector<int32_t> at = write_chunk(dir.at("p.0.cnk"), {{4, "abc"}, {9, "XY"}, {4, "defg"}, {6, "zz"}});
    push_cell_long_list_set(records, 4, at[0]);
    push_cell_long_list_set(records, 9, at[1]);
    push_cell_long_list_set(records, 4, at[2]);
    // The record at 15 is intact but belongs to term 9, so the reader can notice this only by
    // comparing the term stored in the record with the one asked for.
    push_cell_long_list_set(records, 6, at[1]);   // points at another term's record
    push_cell_long_list_set(records, 7, 1000);    // past the end of the file

    d_string *out = init_d_string(4);
    put_text(out, "<");
    // The result is the number of bytes added, 3 + 4 = 7; the payloads go after what the text
    // already holds, and the record of term 9 between them is left out.
    EXPECT_EQ(mmap_load_toc_from_builder_chunk_rux_builder(out, index, 4, nullptr), 7u);
    EXPECT_EQ(std::string(get_buff_d_string(out)), "<abcdefg");
    put_text(out, "kept");
    // A term without records gives QV_NONE, which a caller can tell from the 0 of a failed read,
    // and the output stays untouched. That holds for an id such as 500 as well.
    EXPECT_EQ(mmap_load_toc_from_builder_chunk_rux_builder(out, index, 5, nullptr), QV_NONE);
    EXPECT_EQ(mmap_load_toc_from_builder_chunk_rux_builder(out, index, 500, nullptr), QV_NONE);
    EXPECT_EQ(std::string(get_buff_d_string(out)), "kept");
    for (uint32_t wrong : {6u, 7u}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(mmap_load_toc_from_builder_chunk_rux_builder(out, index, wrong, nullptr), 0u);
        EXPECT_EQ(errors.last(), "the term chunk offset is not correct\n");
    }
    // The earlier successful read must not hide the missing file: the call below has to open it
    // again.
    remove(dir.at("p.0.cnk").c_str());
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(mmap_load_toc_from_builder_chunk_rux_builder(out, index, 4, nullptr), 0u);
        EXPECT_EQ(errors.last(), dir.at("p.0.cnk") + ": cannot open file\n");
    }
    free_d_string(out);
    rm_rux(index, 0);
}

TEST(RuxBuilderOnlyIndex, LoaderAnswersFromTheRestoredBuilder)
{
    ASSERT_EQ(register_qvix_kinds(), 1);   // a builder-only index loads through the live builder's kinds
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("live");
    BuilderPtr b(sample_builder(true));
    b->concordance_level = 0;   // no P.ccd in this directory
    b->context_level = 1;
    const std::vector<int32_t> at = write_chunk(prefix + ".0.cnk", {{4, "abc"}, {9, "XY"}, {4, "defg"}});
    // The sample's positions 0, 20 and 40 do not fit the file just written, whose records start at
    // 0, 15 and 29.
    clear_long_list_set(b->chunk_records);
    push_cell_long_list_set(b->chunk_records, 4, at[0]);
    push_cell_long_list_set(b->chunk_records, 9, at[1]);
    push_cell_long_list_set(b->chunk_records, 4, at[2]);
    ASSERT_EQ(save_rux_builder(b.get(), (prefix + ".bdr").c_str()), 0);
    // A word for each of the ten term ids the builder numbers.
    rux_alph *alph = init_rux_alph();
    // The number of words must match the builder's term id bound of 10, not its three local terms;
    // the second half of this test shows what happens otherwise.
    for (int i = 0; i < 10; i++) {
        std::string word = "xybt-w-" + std::to_string(i);
        get_id_rux_alph(alph, word.data(), 1, 0, 1, nullptr);
    }
    // This save returns 1 on success, unlike save_rux_builder above, which returns 0.
    ASSERT_EQ(save_rux_alph(alph, (prefix + ".alph").c_str()), 1);
    rm_rux_alph(alph, 0);

    rux_loader *loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, prefix.c_str());
    rux *index = load_from_loader_rux(loader, nullptr, nullptr);
    ASSERT_NE(index, nullptr);
    ASSERT_NE(index->builder, nullptr);
    // Documents of the index are the builder's field documents. The two kinds of number differ:
    // field document 2 lies in virtual document 1, so its info id below is 1.
    EXPECT_EQ(get_nb_docs_rux(index), 3u);
    EXPECT_EQ(get_nb_vdocs_rux(index), 2u);
    EXPECT_STREQ(general_get_url_rux(index, 1), "http://b/");
    EXPECT_EQ(general_get_info_id_rux(index, 2), 1u);
    EXPECT_EQ(get_date_rux(index)[1], 20020202u);
    d_string *value = init_d_string(16);
    EXPECT_EQ(general_get_info_field_rux(value, index, 0, "sub"), 1);
    EXPECT_EQ(std::string(get_buff_d_string(value)), "title=B");
    free_d_string(value);
    EXPECT_EQ(index->context_level, 1);
    // End dates and sort keys were not kept: the documents have none.
    EXPECT_EQ(index->builder->docs->has_to_dates, 0);
    EXPECT_EQ(index->builder->docs->has_sort_keys, 0);
    EXPECT_EQ(index->builder->docs->has_term_counts, 1);
    EXPECT_EQ(index->builder->docs->has_access, 1);
    // The length leaves out the zero byte: "de" is 2, though it takes 3 bytes in the packed texts.
    EXPECT_EQ(index->builder->docs->access_lengths[1], 2u);
    ASSERT_NE(index->fields, nullptr);
    // Standard and int fields are numbered separately, each from 0 in the order of the
    // configuration.
    EXPECT_EQ(get_std_field_id_field_mapping("title", index->fields), 1u);
    EXPECT_EQ(get_int_field_id_field_mapping("rank", index->fields), 1u);
    // These arrays are indexed by term id, while the builder's tables go by local number. Term 4
    // is local 0 with 2 documents flushed, term 6 is local 2 with last field document 2, and term
    // 5 was never met, so its count is 0.
    EXPECT_EQ(index->builder->term_df[4], 2u);
    EXPECT_EQ(index->builder->term_last_doc[6], 2u);
    EXPECT_EQ(index->builder->term_df[5], 0u);
    d_string *postings = init_d_string(8);
    EXPECT_EQ(mmap_load_toc_from_builder_chunk_rux_builder(postings, index, 4, nullptr), 7u);
    free_d_string(postings);
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);

    // A word table naming fewer terms than the builder numbers would show other words, or
    // none, for its terms: the index is refused.
    alph = init_rux_alph();
    for (int i = 0; i < 5; i++) {
        std::string word = "xybt-w-" + std::to_string(i);
        get_id_rux_alph(alph, word.data(), 1, 0, 1, nullptr);
    }
    ASSERT_EQ(save_rux_alph(alph, (prefix + ".alph").c_str()), 1);
    rm_rux_alph(alph, 0);
    loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, prefix.c_str());
    // The refusal is looked for on stderr. Capturing must start before the load and be ended by
    // GetCapturedStderr, since gtest allows only one capture of the stream at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("numbers 10 terms, its word table 5"), std::string::npos);
    rm_rux_loader(loader, 0);

    // A term id raised with its map entry and the bound is consistent in the state alone:
    // the word table refuses it before any table is sized by it.
    {
        BuilderPtr raised(sample_builder(true));
        raised->concordance_level = 0;
        raised->context_level = 1;
        // Three places have to change together: the local table, the map (old key out, new key in
        // with the same local number 1) and the bound, 99999998 + 1. With the bound alone raised,
        // the state reader would refuse the file itself and the word table would not be reached.
        set_at_dl_tab(raised->term_of_local, 1, 99999998);
        rm_key_hash_long(raised->local_of_term, 9);
        add_elt_hash_long(raised->local_of_term, 99999998, 1);
        raised->term_id_bound = 99999999;
        ASSERT_EQ(save_rux_builder(raised.get(), (prefix + ".bdr").c_str()), 0);
    }
    loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, prefix.c_str());
    testing::internal::CaptureStderr();
    {
        // Checks the order of work in the loader: an empty list shows that no large allocation was
        // asked for before the term counts were compared.
        qv_test::RefuseLargeAllocations refusing;
        EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
        EXPECT_TRUE(refusing.refused().empty());
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("numbers 99999999 terms, its word table 5"),
              std::string::npos);
    rm_rux_loader(loader, 0);

    // A damaged state loads nothing.
    FILE *cut = fopen((prefix + ".bdr").c_str(), "r+b");
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(ftruncate(fileno(cut), 40), 0);
    fclose(cut);
    qv_test::ErrorRecorder errors;
    loader = init_rux_loader();
    set_builder_prefix_rux_loader(loader, prefix.c_str());
    EXPECT_EQ(load_from_loader_rux(loader, nullptr, nullptr), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Corrupt builder state"));
    rm_rux_loader(loader, 0);
}

// -builder restores the state it names, with the fixed chunk budget; a state that is not
// there gives a fresh builder on -chunk_size.
TEST(RuxBuilderState, BuilderOptionRestoresTheNamedState)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("kept.bdr");
    BuilderPtr kept(sample_builder(false));
    ASSERT_EQ(save_rux_builder(kept.get(), path.c_str()), 0);
    for (const std::string &state : {path, dir.at("none.bdr")}) {
        SCOPED_TRACE(state);
        at_val *options = init_at_val();
        set_info_at_val(options, "-builder", state.c_str());
        // Given in both rounds, so the restored round also shows that the option does not override
        // the budget of a restored builder.
        set_info_at_val(options, "-chunk_size", "5000");
        BuilderPtr b(make_rux_builder(nullptr, options));
        // Freed before the builder is looked at, so the checks below run without the options.
        rm_at_val(options, 0);
        ASSERT_NE(b, nullptr);
        const bool restored = state == path;
        EXPECT_EQ(b->nb_vdocs, restored ? 2 : 0);
        // The budget tells the two paths apart: the fixed size after a restore, 5000 for a fresh
        // builder.
        EXPECT_EQ(b->columns->budget, restored ? RUX_BUILDER_CHUNK_SIZE : 5000u);
        if (restored) {
            EXPECT_STREQ(get_url_rux_builder(b.get(), 1), "http://b/");
        }
    }
}
