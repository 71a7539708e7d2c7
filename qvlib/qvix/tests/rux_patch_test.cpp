// Patch record and P.pch: a fresh patch's round trip, a filled patch's exact layout and
// round trip, deep copies, failing writers and damaged files.
#include "qvix/index/rux_patch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

using qv_test::ErrorRecorder;

namespace {

const int32_t NONE = static_cast<int32_t>(QV_NONE);

std::string written(const rux_patch *patch)
{
    return qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_rux_patch(file, patch), 1); });
}

rux_patch *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *file) { return read_rux_patch(file); });
}

void delete_url(rux_patch *patch, const char *url)
{
    add_elt_hash_string(patch->deleted_set, url, 1);
    d_strings_add_str(patch->deleted_list, url);
    patch->nb_deleted++;
}

void put_list(dl_tab *lists, uint32_t *count, std::initializer_list<int32_t> values)
{
    for (int32_t v : values)
        set_at_dl_tab(lists, (*count)++, v);
    set_at_dl_tab(lists, (*count)++, NONE);
}

// Term 1 cleared, term 3 replaced by documents 4 and 9; virtual document 2 has Boolean terms 3, 7.
rux_patch *sample_patch()
{
    rux_patch *patch = init_rux_patch();
    delete_url(patch, "http://a.example/1");
    delete_url(patch, "http://b.example/2");
    patch->nb_term_states = 4;
    patch->term_states = static_cast<unsigned char *>(calloc(4, 1));
    patch->term_states[1] = RUX_PATCH_CLEARED;
    patch->term_states[3] = RUX_PATCH_REPLACED;
    set_at_dl_tab(patch->term_starts, 3, static_cast<int32_t>(patch->nb_doc_lists));
    patch->nb_term_starts = 4;
    put_list(patch->doc_lists, &patch->nb_doc_lists, {4, 9});
    set_at_dl_tab(patch->vdoc_starts, 2, static_cast<int32_t>(patch->nb_bool_lists));
    patch->nb_vdoc_starts = 3;
    put_list(patch->bool_lists, &patch->nb_bool_lists, {3, 7});
    return patch;
}

void expect_sample(const rux_patch *patch)
{
    EXPECT_EQ(patch->nb_deleted, 2);
    EXPECT_TRUE(is_deleted_url_rux_patch(patch, "http://b.example/2"));
    EXPECT_FALSE(is_deleted_url_rux_patch(patch, "http://b.example/"));
    EXPECT_EQ(get_nb_strings_d_strings(patch->deleted_list), 2u);
    EXPECT_EQ(get_term_state_rux_patch(patch, 0), RUX_PATCH_UNCHANGED);
    EXPECT_EQ(get_term_state_rux_patch(patch, 1), RUX_PATCH_CLEARED);
    EXPECT_EQ(get_term_state_rux_patch(patch, 3), RUX_PATCH_REPLACED);
    EXPECT_EQ(get_term_state_rux_patch(patch, 4000), RUX_PATCH_UNCHANGED);
    const int32_t start = get_at_dl_tab(patch->term_starts, 3);
    EXPECT_EQ(get_at_dl_tab(patch->doc_lists, start), 4);
    EXPECT_EQ(get_at_dl_tab(patch->doc_lists, start + 1), 9);
    EXPECT_EQ(get_at_dl_tab(patch->doc_lists, start + 2), NONE);
    const int32_t vstart = get_at_dl_tab(patch->vdoc_starts, 2);
    EXPECT_EQ(get_at_dl_tab(patch->bool_lists, vstart + 1), 7);
    EXPECT_EQ(get_at_dl_tab(patch->bool_lists, get_at_dl_tab(patch->vdoc_starts, 0)), NONE);
}

TEST(RuxPatch, FreshPatchSavedAndLoadedBackIsEmpty)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/p.pch";
    rux_patch *patch = init_rux_patch();
    ASSERT_EQ(save_rux_patch(patch, path.c_str()), 1);
    rux_patch *back = load_rux_patch(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_deleted, 0);
    EXPECT_EQ(back->nb_term_states, 0u);
    EXPECT_EQ(get_term_state_rux_patch(back, 0), RUX_PATCH_UNCHANGED);
    EXPECT_EQ(back->nb_doc_lists, 1u);
    EXPECT_EQ(get_at_dl_tab(back->doc_lists, 0), NONE);
    EXPECT_EQ(get_at_dl_tab(back->bool_lists, 0), NONE);
    EXPECT_FALSE(is_deleted_url_rux_patch(back, "x"));
    rm_rux_patch(back, 0);
    rm_rux_patch(patch, 0);
}

TEST(RuxPatch, TailOfTheFileIsLaidOutFieldByField)
{
    rux_patch *patch = sample_patch();
    const std::string bytes = written(patch);
    using qv_test::le32;
    const std::string tail = le32(4) + std::string("\0\1\0\2", 4) +          // term states
        le32(4) + le32(0) + le32(0) + le32(0) + le32(1) +                     // term-list starts
        le32(4) + le32(NONE) + le32(4) + le32(9) + le32(NONE) +               // document lists
        le32(3) + le32(0) + le32(0) + le32(1) +                               // virtual-document starts
        le32(4) + le32(NONE) + le32(3) + le32(7) + le32(NONE);                // Boolean-term lists
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    rm_rux_patch(patch, 0);
}

TEST(RuxPatch, FilledPatchRoundTripsAndCopiesDeeply)
{
    rux_patch *patch = sample_patch();
    const std::string bytes = written(patch);
    rux_patch *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    expect_sample(back);
    EXPECT_EQ(written(back), bytes);

    rux_patch *copy = init_rux_patch();
    ASSERT_EQ(copy_rux_patch(copy, back), 1);
    rm_rux_patch(back, 0);   // the copy owns nothing of the source
    expect_sample(copy);
    // Past the URL set (whose chains a copy may order otherwise) the bytes are the same.
    const size_t set_bytes = file_size_hash_string(copy->deleted_set);
    EXPECT_EQ(written(copy).substr(set_bytes), bytes.substr(set_bytes));
    rm_rux_patch(copy, 0);
    rm_rux_patch(patch, 0);
}

TEST(RuxPatch, UnopenableFilesAreNoPatch)
{
    qv_test::ScratchDir dir;
    rux_patch *patch = init_rux_patch();
    EXPECT_EQ(load_rux_patch((dir.path() + "/absent.pch").c_str()), nullptr);
    EXPECT_EQ(save_rux_patch(patch, (dir.path() + "/no/such/dir.pch").c_str()), 0);
    rm_rux_patch(patch, 0);
}

TEST(RuxPatch, WriterReportsEveryFailingWrite)
{
    rux_patch *patch = sample_patch();
    const std::string good = written(patch);
    for (uint64_t call = 1;; call++) {
        qv_test::FailingStream stream({.fail_call = call});
        const int result = write_rux_patch(stream.file(), patch);
        if (!stream.faulted()) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(stream.bytes(), good);
            break;
        }
        EXPECT_EQ(result, 0) << "write call " << call;
    }
    rm_rux_patch(patch, 0);
}

TEST(RuxPatch, EveryTruncationIsRefused)
{
    rux_patch *patch = sample_patch();
    const std::string bytes = written(patch);
    rm_rux_patch(patch, 0);
    ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++)
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr) << "cut at " << cut;
}

// Lists a reader would walk out of: starts past the table, a run without its end, a table
// that lost its leading empty list.
TEST(RuxPatch, ListsThatWouldBeWalkedOutOfBoundsAreRefused)
{
    rux_patch *patch = sample_patch();
    const std::string bytes = written(patch);
    rm_rux_patch(patch, 0);
    const size_t tail = bytes.size() - 4 * 5 - 4 * 4 - 4 * 5 - 4 * 5;   // where term-list starts begin
    struct Damage {
        size_t at;
        int32_t value;
    };
    const Damage damages[] = {
        {tail + 4 + 3 * 4, 4},        // term 3's start at the document lists' count
        {tail + 4 + 3 * 4, -1},       // negative start
        {tail + 20 + 4 + 3 * 4, 0},   // document lists end without QV_NONE
        {tail + 20 + 4, 0},           // document lists' entry 0 not empty
        {tail + 40 + 4 + 2 * 4, 17},         // virtual document 2's start past the Boolean lists
    };
    ErrorRecorder errors;
    for (const Damage &d : damages) {
        std::string bad = bytes;
        bad.replace(d.at, 4, qv_test::le32(d.value));
        EXPECT_EQ(read_bytes(bad), nullptr) << "offset " << d.at;
        EXPECT_EQ(errors.last(), "Truncated or corrupt patch file");
    }
}

}  // namespace

namespace {

// Refused allocations while a patch is made, read or copied give null and leak nothing.
TEST(RuxPatch, RefusedAllocationsLeaveNothingBehind)
{
    rux_patch *sample = sample_patch();
    const std::string bytes = written(sample);
    ErrorRecorder errors;   // a reader cut short by memory also reports the file
    qv_test::run_fault_loop([] { return init_rux_patch(); }, [](rux_patch *p) { rm_rux_patch(p, 0); });
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, [](rux_patch *p) { rm_rux_patch(p, 0); });
    rux_patch *target = init_rux_patch();
    qv_test::run_fault_loop(
        [&]() -> rux_patch * { return copy_rux_patch(target, sample) ? target : nullptr; }, [](rux_patch *) {});
    expect_sample(target);
    rm_rux_patch(target, 0);
    rm_rux_patch(sample, 0);
}

}  // namespace
