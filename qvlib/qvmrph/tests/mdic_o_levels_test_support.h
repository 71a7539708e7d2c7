// What the tests of the Arabic dictionary by levels and the Korean dictionary by groups share:
// the pairs of a look-up as one text, and the checks of the dispatch, of images moved
// elsewhere and of images written to files that both kinds pass alike.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace mdic_o_levels_test {

// Pairs 0 .. n-1 as "root:tag" joined by "|".
inline std::string joined_pairs(const d_strings *roots, const d_strings *tags, uint32_t n)
{
    std::string out;
    for (uint32_t i = 0; i < n; i++)
        out += std::string(i ? "|" : "") + get_at_d_strings(nullptr, roots, i) + ":" + get_at_d_strings(nullptr, tags, i);
    return out;
}

// The pairs of a look-up through the dispatch.
inline std::string answers(const mdic_o *d, const std::string &word)
{
    d_strings *roots = init_d_strings(16);
    d_strings *tags = init_d_strings(16);
    const std::string out = joined_pairs(roots, tags, get_roots_mdic_o(roots, tags, word.c_str(), d));
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    return out;
}

// Every cut of a stored record (bytes) is refused by read with an error.
template <typename D> void expect_every_cut_refused(const std::string &bytes, D *(*read)(FILE *file), void (*free)(D *d))
{
    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        errors.raised().clear();
        D *back = qv_test::read_from_bytes(bytes.substr(0, cut), read);
        EXPECT_EQ(back, nullptr);
        EXPECT_GE(errors.count(), 1u);
        free(back);
    }
}

// d written through the dispatch and read back answers word with want; wrapped in an mdic
// (use count raised, then lowered by its release) and written in the layout that carries a
// per-language record, it reads back with a record that answers wrapped_word with wrapped_want.
inline void expect_reached_through_dispatch(mdic_o *d, int32_t type, const std::string &word, const std::string &want,
                                            const std::string &wrapped_word, const std::string &wrapped_want)
{
    const std::string stream = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(fwrite_mdic_o(d, s), 1); });
    mdic_o *back = qv_test::read_from_bytes(stream, fread_mdic_o);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, type);
    EXPECT_EQ(answers(back, word), want);
    free_mdic_o(back);

    set_qv_write_time_stamp(20100101);   // the layout that carries a per-language record
    mdic *md = init_mdic_mdic_o(d);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->kind, type);
    EXPECT_EQ(d->count, 1u);
    const std::string file = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mdic(s, md), 1); });
    set_qv_write_time_stamp(0);
    mdic *md_back = qv_test::read_from_bytes(file, read_mdic);
    ASSERT_NE(md_back, nullptr);
    EXPECT_EQ(md_back->kind, type);
    ASSERT_NE(md_back->lang_dic, nullptr);
    EXPECT_EQ(answers(md_back->lang_dic, wrapped_word), wrapped_want);
    rm_mdic(md_back, 0);
    rm_mdic(md, 0);   // lowers the use count; the record stays the caller's
    EXPECT_EQ(d->count, 0u);
}

// d's image copied to another place, the original freed before the copy is used: the header
// rebuilt there (on the heap and in a pool) answers every probe as d does and passes also
// through the shell's release of image headers; more checks each rebuilt header.
inline void expect_moved_image_answers_alike(const mdic_o *d, const std::vector<std::string> &probes,
                                             const std::function<void(const mdic_o *)> &more = {})
{
    const uint64_t size = mem_mdic_o(d);
    ASSERT_GT(size, 0u);
    auto *first = new std::vector<uint64_t>(size / 8 + 1);
    ASSERT_EQ(serialize_mdic_o(first->data(), d), size);
    std::vector<uint64_t> moved(*first);
    const void *built_at = first->data();
    delete first;   // the original goes before the copy is used
    for (plmr *pool : {static_cast<plmr *>(nullptr), init_plmr(4096)}) {
        const image_extent extent = qv_test::extent_between(built_at, moved.data(), size);
        mdic_o *r = offset_pointers_mdic_o_with_plmr(moved.data(), &extent, pool);
        ASSERT_NE(r, nullptr);
        for (const std::string &word : probes)
            EXPECT_EQ(answers(r, word), answers(d, word)) << word;
        if (more)
            more(r);
        free_mdic_o(r);   // the kind's free knows a header over an image
        // The shell's release of image headers serves this kind too.
        r = offset_pointers_mdic_o_with_plmr(moved.data(), &extent, pool);
        ASSERT_NE(r, nullptr);
        rm_offset_mdic_o(r, pool);
        free_plmr(pool);
    }
}

// The image operations of one kind over its record D.
template <typename D> struct image_calls {
    uint64_t (*to_file)(FILE *file, const D *d);
    int (*direct)(const D *d, const char *path);
    D *(*relocate)(const D *image, const image_extent *extent);
    void (*free)(D *d);
};

template <typename D> std::string file_image_of(const D *d, const image_calls<D> &calls)
{
    FILE *file = tmpfile();
    EXPECT_NE(calls.to_file(file, d), 0u);
    std::string bytes = qv_test::bytes_of_stream(file);
    fclose(file);
    return bytes;
}

// d's image written directly to path equals the stream form and relocates from a read-only
// mapping into a header that answers word with want; every cut of it is refused, and a
// damaged word is refused with an error or loads into a dictionary safe to ask the probes.
template <typename D>
void expect_file_image_relocates_and_damage_is_refused(const D *d, const image_calls<D> &calls, const std::string &path,
                                                       const std::string &word, const std::string &want,
                                                       const std::vector<std::string> &probes)
{
    ASSERT_EQ(calls.direct(d, path.c_str()), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    EXPECT_EQ(bytes, file_image_of(d, calls));
    qv_test::ReadOnlyMapping mapping(bytes.data(), bytes.size());
    ASSERT_NE(mapping.address, nullptr);
    const image_extent extent = qv_test::extent_between(nullptr, mapping.address, bytes.size());
    D *r = calls.relocate(reinterpret_cast<const D *>(mapping.address), &extent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(answers(&r->head, word), want);
    calls.free(r);

    qv_test::ErrorRecorder errors;
    qv_test::for_each_damaged_image(bytes, [&](const void *copy, const image_extent &e, bool cut) {
        errors.raised().clear();
        D *damaged = calls.relocate(static_cast<const D *>(copy), &e);
        if (damaged == nullptr) {
            EXPECT_GE(errors.count(), 1u);
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        for (const std::string &probe : probes)
            answers(&damaged->head, probe);
        calls.free(damaged);
    });
}

// Every failing output of the direct image writer is reported and leaves no file.
template <typename D> void expect_cut_file_image_removed(const D *d, const image_calls<D> &calls, const std::string &path)
{
    qv_test::run_output_failure_loop(path, [&] {
        const bool ok = calls.direct(d, path.c_str()) == 1;
        EXPECT_EQ(qv_test::exists(path), ok) << "a failed image leaves no file";
        return ok;
    }, 64);
}

}   // namespace mdic_o_levels_test
