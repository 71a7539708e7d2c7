// Tests of the automaton tokenizer's memory image.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvstd/file_cookies.h"
#include "qvfs/core/fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_io.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/aut_tokenizer_test_support.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/static_d_strings.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using aut_test::cut;

// Checks that an automaton tokenizer written as one block of memory cuts text the same way after
// being mapped at another address. The fixture builds a tokenizer from small rule texts. The tests
// size it, serialize it to a buffer or a file, map the bytes read-only, relocate the pointers and
// compare tokens with the source tokenizer. A relocated tokenizer still reads from the mapping, so
// it is removed before the mapping goes out of scope. The last test feeds in damaged images, where
// either a refusal or a usable tokenizer is accepted.
const char kText[] = "Mr. Smith don't see New York City:) 42";

class AutTokenizerImage : public ::testing::Test {
protected:
    // The kinds are registered before the test body because relocating a tokenizer_o looks its
    // kind up in the registry.
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }

    // Returns a tokenizer the caller must release, either with rm_aut_tokenizer or through a
    // tokenizer_o made from it. Without contractions the tokenizer can also be written straight to
    // a file; without cases its image stays small.
    aut_tokenizer *full(bool contractions = true, bool cases = true)
    {
        aut_tokenizer *at = aut_test::build(dir_, {"[A-Za-z']+,2\n[0-9]+,4\n[.:)],5\nMr,TRAIL,[.],2\n",
                                                   "New York:7:city\nNew York City:8:big\n",
                                                   contractions ? "don't:do/n't:2\n" : "", "\\x3a\\x29,6\n", true});
        EXPECT_NE(at, nullptr);
        if (cases)
            add_case_mapping_aut_tokenizer(at, aut_test::write_ascii_case_mapping(dir_).c_str());
        // Images hold the direct-access form of the token automaton, as configurations install it.
        tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
        fso *built_form = at->automaton;
        // The call below replaces at->automaton while the old automaton is also its argument, so
        // an extra use is taken on the old one first.
        built_form->count++;
        postprocess_build_with_trail_aut_tokenzier(tk, built_form);
        EXPECT_EQ(at->automaton->type, FSO_AT_DIR_13);
        // The wrapper was needed for the conversion alone. It is emptied before its removal so
        // that the tokenizer outlives it, and the use it held is given back by hand on the next
        // line.
        tk->object = nullptr;
        at->count--;
        rm_tokenizer_o(tk, 0);
        return at;
    }

    // Handed to the builder and to the case mapping writer. googletest makes a new fixture object
    // for each test, so tests do not share it.
    qv_test::ScratchDir dir_;
};

// The image built in a buffer, as a file holds it (pointers as offsets from its start).
std::string image_as_offsets(aut_tokenizer *at)
{
    // The helper passes a const tokenizer while the sizing and writing calls take a non-const one,
    // hence the casts in both lambdas.
    return qv_test::buffer_image_as_offsets(
        at, [](const aut_tokenizer *a) { return mem_aut_tokenizer(const_cast<aut_tokenizer *>(a)); },
        [](void *buffer, const aut_tokenizer *a) { return serialize_aut_tokenizer(buffer, const_cast<aut_tokenizer *>(a)); });
}

TEST_F(AutTokenizerImage, MappedElsewhereGivesTheSameTokens)
{
    aut_tokenizer *at = full();
    const uint64_t size = mem_aut_tokenizer(at);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(size % 8, 0u);
    // Words of 64 bits give the image 8-byte alignment. With size a multiple of 8 there is one
    // spare word: an image of 4096 bytes gets 513 words.
    std::vector<uint64_t> buffer(size / 8 + 1, 0);
    ASSERT_EQ(serialize_aut_tokenizer(buffer.data(), at), size);
    // Read-only pages make a stray write into the image during relocation or tokenizing fail at
    // once. The extent then tells relocation how far the image has moved from the buffer whose
    // addresses it holds.
    qv_test::ReadOnlyMapping mapping(buffer.data(), size);
    ASSERT_NE(mapping.address, nullptr);
    const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);

    aut_tokenizer *own = offset_pointers_aut_tokenizer(mapping.address, &extent);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->owner, -1);
    EXPECT_EQ(cut(own, kText, QV_NONE, true), cut(at, kText, QV_NONE, true));
    // The category names come back as the frozen table they are imaged as.
    ASSERT_NE(own->category_names, nullptr);
    ASSERT_EQ(own->nb_category_names, at->nb_category_names);
    for (uint32_t i = 0; i < at->nb_category_names; i++)
        EXPECT_STREQ(get_at_static_d_strings(i, own->category_names), get_at_static_d_strings(i, at->category_names));
    rm_aut_tokenizer(own, 0);

    plmr *pool = init_plmr(4096);
    // The same image relocated a second time, now with its headers taken from the pool. The pool
    // therefore has to be freed after the tokenizer is removed, not before.
    aut_tokenizer *pooled = offset_pointers_aut_tokenizer_with_plmr(mapping.address, &extent, pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(cut(pooled, kText, QV_NONE, true), cut(at, kText, QV_NONE, true));
    rm_aut_tokenizer(pooled, 0);   // nothing of it is ours: the pool holds it
    free_plmr(pool);
    rm_aut_tokenizer(at, 0);
}

// Goes through the generic tokenizer_o calls, which have to reach the automaton code by kind.
// Removing tk at the end also releases the tokenizer it wraps, so at has no removal of its own.
TEST_F(AutTokenizerImage, TokenizerObjectRelocatesThroughTheRegistry)
{
    aut_tokenizer *at = full();
    tokenizer_o *tk = aut_tokenizer_to_tokenizer_o(at);
    const uint64_t size = mem_tokenizer_o(tk);
    ASSERT_GT(size, 0u);
    std::vector<uint64_t> buffer(size / 8 + 1, 0);
    ASSERT_EQ(serialize_tokenizer_o(buffer.data(), tk), size);
    qv_test::ReadOnlyMapping mapping(buffer.data(), size);
    const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);
    tokenizer_o *back = offset_pointers_tokenizer_o(mapping.address, &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, TKZO_AUTOMATON);
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(cut(static_cast<aut_tokenizer *>(back->object), kText), cut(at, kText));
    // The relocated wrapper is dropped through its own slot, unlike tk, which was made on the heap
    // and goes through rm_tokenizer_o.
    back->slots.rm_client_shmem(back);
    rm_tokenizer_o(tk, 0);
}

TEST_F(AutTokenizerImage, WrittenStraightToAFileAndMapped)
{
    aut_tokenizer *at = full(false);   // the dictionary part alphabet has no direct file image
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    const uint64_t written = serialize_to_file_aut_tokenizer(file, at);
    ASSERT_GT(written, 0u);
    EXPECT_EQ(written, mem_aut_tokenizer(at));
    qv_test::ReadOnlyMapping mapping(file);
    // Pointers in a file image are offsets from its start, so the old base is null: a stored 64
    // becomes mapping.address + 64.
    const image_extent extent = qv_test::extent_between(nullptr, mapping.address, mapping.length);
    aut_tokenizer *back = offset_pointers_aut_tokenizer(mapping.address, &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cut(back, kText, QV_NONE, true), cut(at, kText, QV_NONE, true));
    rm_aut_tokenizer(back, 0);
    p_fclose(file);
    rm_aut_tokenizer(at, 0);
}

TEST_F(AutTokenizerImage, ListFormAutomataAreImagedInTheirDirectForm)
{
    // As built, and as a tokenizer file gives it back, every automaton is in the list form.
    // No contractions: their dictionary part alphabet has no direct file image.
    aut_tokenizer *built = aut_test::build(dir_, {"[A-Za-z']+,2\n[0-9]+,4\n[.:)],5\nMr,TRAIL,[.],2\n",
                                                  "New York:7:city\nNew York City:8:big\n", "", "", true});
    ASSERT_NE(built, nullptr);
    FILE *stored = tmpfile();
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(write_aut_tokenizer(stored, built), 1);
    // Going back to the start is required between writing a stream and reading it, and the body
    // begins there.
    rewind(stored);
    aut_tokenizer *read = read_aut_tokenizer(stored);
    p_fclose(stored);
    ASSERT_NE(read, nullptr);
    for (aut_tokenizer *at : {built, read}) {
        ASSERT_EQ(at->automaton->type, FSO_AT_L13);
        // The expected tokens are taken before any imaging, from the list form, so they do not
        // depend on the direct form under test.
        const std::vector<std::string> want = cut(at, kText, QV_NONE, true);
        // The size is that of the direct form to be written, although the tokenizer itself stays
        // in the list form. The buffer and the file image below must both match it.
        const uint64_t size = mem_aut_tokenizer(at);
        ASSERT_GT(size, 0u);
        std::vector<uint64_t> buffer(size / 8 + 1, 0);
        ASSERT_EQ(serialize_aut_tokenizer(buffer.data(), at), size);
        EXPECT_EQ(at->automaton->type, FSO_AT_L13);   // the shared tokenizer is left as it was
        {
            qv_test::ReadOnlyMapping mapping(buffer.data(), size);
            const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);
            aut_tokenizer *back = offset_pointers_aut_tokenizer(mapping.address, &extent);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->automaton->type, FSO_AT_DIR_13);
            EXPECT_EQ(cut(back, kText, QV_NONE, true), want);
            rm_aut_tokenizer(back, 0);
        }
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(serialize_to_file_aut_tokenizer(file, at), size);
        {
            qv_test::ReadOnlyMapping mapping(file);
            const image_extent extent = qv_test::extent_between(nullptr, mapping.address, mapping.length);
            aut_tokenizer *back = offset_pointers_aut_tokenizer(mapping.address, &extent);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(cut(back, kText, QV_NONE, true), want);
            rm_aut_tokenizer(back, 0);
        }
        p_fclose(file);
    }
    rm_aut_tokenizer(read, 0);
    rm_aut_tokenizer(built, 0);
}

TEST_F(AutTokenizerImage, DamagedImagesAreRefusedOrStaySafe)
{
    aut_tokenizer *at = full(true, false);   // the case tables alone would make the image large
    const std::string image = image_as_offsets(at);
    ASSERT_FALSE(image.empty());
    // The image is an independent copy in a string, so its source can go before the damage loop
    // starts.
    rm_aut_tokenizer(at, 0);
    qv_test::ErrorRecorder errors;
    int relocated = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut_short) {
        aut_tokenizer *back = offset_pointers_aut_tokenizer(copy, &extent);
        if (back == nullptr)
            return;
        EXPECT_FALSE(cut_short) << "a cut image relocated";
        relocated++;
        cut(back, kText);   // whatever it gives, it reads only inside the image
        free_image_headers_aut_tokenizer(back);   // whatever use count the damage left
    });
    // Without this the test would also pass if every damaged image were refused and the tokenizing
    // step had not run once.
    EXPECT_GT(relocated, 0);
}

}  // namespace
