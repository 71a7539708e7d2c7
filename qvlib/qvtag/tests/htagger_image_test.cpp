// Memory images of the pattern tagger: the wrapped form and a hand-filled own form, made in
// memory and relocated at another address in both directions, written both ways and
// mapped, and attached from shared memory; each copy answers as its original, and damaged
// images are refused.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_image.h"
#include "qvtag/tests/hntagger_store_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

using namespace hntagger_store_test;

namespace {

// Everything the parts of an own-form tagger answer that tagging reads.
std::string own_answers(const htagger *t)
{
    std::string s = "enc=" + std::to_string(t->internal_encoding);
    d_string *text = init_d_string(40);
    if (const htag_rules *r = t->rules; r != nullptr) {
        s += " rules=" + std::to_string(r->nb_rules);
        for (const d_strings *list : {r->patterns, r->outputs})
            if (list != nullptr)
                for (uint32_t i = 0; i < get_nb_strings_d_strings(list); i++)
                    s += std::string(" ") + get_at_d_strings(nullptr, list, i);
        if (r->priorities != nullptr)
            for (uint32_t i = 0; i < r->priorities->size; i++)
                s += " p" + std::to_string(get_at_dl_tab(r->priorities, i));
    }
    if (t->grammar != nullptr) {
        const auto *a = static_cast<const at_dir_13 *>(t->grammar->surface);
        for (const char *w : {"DT NN", "JJ", "NN", "x"})
            s += " g" + std::to_string(isin_at_dir_13(w, a));
    }
    if (t->syntax_alph != nullptr)
        for (uint32_t l = 0; l < nbStrings_alph_o(t->syntax_alph); l++)
            if (getDString_alph_o(t->syntax_alph, text, l) == 1)
                s += std::string(" a:") + get_buff_d_string(text);
    for (const dl_tab *tab : {t->class_starts, t->class_members})
        if (tab != nullptr) {
            s += " |";
            for (uint32_t i = 0; i < tab->size; i++)
                s += " " + std::to_string(get_at_dl_tab(tab, i));
        }
    if (t->output_tags != nullptr)
        for (const char *tag : {"NN", "VB", "zz"}) {
            get_string_static_hash_string(text, tag, t->output_tags);
            s += std::string(" o:") + get_buff_d_string(text);
        }
    if (t->tokenizer != nullptr)
        s += " tk" + std::to_string(t->tokenizer->kind);
    free_d_string(text);
    return s;
}

class HtaggerImage : public StoreTest {
  protected:
    void TearDown() override
    {
        free_own_parts();
        StoreTest::TearDown();
    }

    // The wrapped form over the fixture's imageable rule-based tagger.
    htagger *wrapped()
    {
        wrapped_ = htagger{};
        wrapped_.hntagger = imageable_tagger();
        wrapped_.internal_encoding = 3;
        return &wrapped_;
    }

    // An own-form tagger filled by hand with every part but the dictionary and the lexical
    // patterns: a grammar automaton, a tokenizer, rules, syntax classes and (with_tags) an
    // output-tag table.
    htagger *own(bool with_tags)
    {
        free_own_parts();
        own_.internal_encoding = 3;
        own_.tokenizer = make_word_tokenizer();
        own_.tokenizer->count++;
        const std::string grammar = dir_.write("grammar.txt", "DT NN,1\nJJ,2\nNN,3\n");
        FILE *in = fopen(grammar.c_str(), "rb");
        at_l13 *tree = in != nullptr ? dicnum_aut(in, ',', 65536, DICT_WORD_NUMBER) : nullptr;
        if (in != nullptr)
            fclose(in);
        EXPECT_NE(tree, nullptr);
        own_.grammar = at_dir_13_to_fsobject(at_l13_to_at_dir_13(tree, nullptr, 1));
        rm_at_l13(tree, tree->owner);
        htag_rules *r = init_htag_rules_by_hand();
        own_.rules = r;
        own_.syntax_alph = new_alp_dic_d143_alph_o(100);
        for (const char *name : {"##", "WORD", "CAN", "N", "V"})
            inAddString_alph_o(own_.syntax_alph, name);
        own_.class_starts = init_dl_tab(5);
        own_.class_members = init_dl_tab(4);
        for (uint32_t i = 0; i < 5; i++)
            set_at_dl_tab(own_.class_starts, i, i < 3 ? 3 : static_cast<int32_t>(i - 3));
        for (uint32_t i = 0; i < 4; i++)
            set_at_dl_tab(own_.class_members, i, i == 3 ? static_cast<int32_t>(HTAGGER_END_OF_CLASS) : 10 + i);
        if (with_tags) {
            hash_string *tags = init_hash_string(10, 1);
            add_string_elt_hash_string(tags, "NN", "NOUN");
            add_string_elt_hash_string(tags, "VB", "VERB");
            own_.output_tags = hash_string_to_static_hash_string(tags);
            free_hash_string(tags);
        }
        return &own_;
    }
    static htag_rules *init_htag_rules_by_hand()
    {
        auto *r = static_cast<htag_rules *>(qv_alloc0(sizeof(htag_rules)));
        r->nb_rules = 2;
        r->patterns = init_d_strings(10);
        r->outputs = init_d_strings(10);
        r->priorities = init_dl_tab(2);
        d_strings_add_str(r->patterns, "DT NN");
        d_strings_add_str(r->patterns, "JJ");
        d_strings_add_str(r->outputs, "DT/NN");
        d_strings_add_str(r->outputs, "JJ");
        set_at_dl_tab(r->priorities, 0, 100);
        set_at_dl_tab(r->priorities, 1, 49999);
        return r;
    }
    static void free_rules_by_hand(htag_rules *r)
    {
        if (r == nullptr)
            return;
        rm_d_strings(r->patterns, 0);
        rm_d_strings(r->outputs, 0);
        free_dl_tab(r->priorities);
        qv_free(r);
    }
    void free_own_parts()
    {
        rm_tokenizer_o(own_.tokenizer, 0);
        rm_fsobject(own_.grammar);
        free_rules_by_hand(own_.rules);
        rm_alph_o(own_.syntax_alph, 0);
        free_dl_tab(own_.class_starts);
        free_dl_tab(own_.class_members);
        rm_static_hash_string(own_.output_tags, 0);
        own_ = htagger{};
    }

    // What a tagger answers: the wrapped tagger's answers, or the own parts'.
    static std::string answers_of(const htagger *t)
    {
        return t->hntagger != nullptr ? "hn:" + answers(t->hntagger) : own_answers(t);
    }

    // The image built in a block of its own and copied to a fresh one lying above it
    // (direction +1) or below it (-1); the first is freed. The copy is the caller's
    // (qv_free); *built_at is where the image was made.
    uint64_t *moved_image(const htagger *t, int direction, const void **built_at)
    {
        const uint64_t bytes = mem_htagger(t);
        EXPECT_GT(bytes, 0u);
        void *a = qv_alloc0(bytes), *b = qv_alloc0(bytes);
        const bool a_low = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
        void *built = (direction > 0) == a_low ? a : b;
        void *copy = built == a ? b : a;
        EXPECT_EQ(serialize_htagger(built, t), bytes);
        std::memcpy(copy, built, bytes);
        *built_at = built;
        qv_free(built);
        return static_cast<uint64_t *>(copy);
    }

    // Every image form of t tags as t does: made in memory and relocated in both directions,
    // written by both file writers and mapped, attached from shared memory.
    void expect_every_image_answers_alike(const htagger *t, int key)
    {
        const std::string original = answers_of(t);
        for (int direction : {+1, -1}) {
            SCOPED_TRACE(direction);
            const void *built_at = nullptr;
            uint64_t *image = moved_image(t, direction, &built_at);
            EXPECT_EQ(qv_test::relocation_between(built_at, image).direction, direction);
            htagger *copy = deserialize_htagger(image, mem_htagger(t), nullptr);
            EXPECT_NE(copy, nullptr);
            if (copy != nullptr) {
                EXPECT_EQ(copy->owner, -1);
                EXPECT_EQ(answers_of(copy), original);
            }
            rm_offset_htagger(copy, nullptr);
            qv_free(image);
        }

        const std::string built = dir_.at("built.img"), direct = dir_.at("direct.img");
        uint64_t size = 0;
        ASSERT_EQ(create_mmapfile_htagger(t, built.c_str(), &size), 1);
        EXPECT_EQ(size, mem_htagger(t));
        ASSERT_EQ(create_mmapfile_direct_htagger(t, direct.c_str()), 1);
        EXPECT_EQ(qv_test::bytes_of_file(direct).size(), size);
        for (const std::string &path : {built, direct}) {
            SCOPED_TRACE(path);
            htagger *mapped = get_mmap_htagger(path.c_str());
            ASSERT_NE(mapped, nullptr);
            EXPECT_EQ(mapped->owner, -1);
            EXPECT_NE(mapped->image_map, nullptr);
            EXPECT_EQ(mapped->image_length, size);
            EXPECT_NE(mapped->image_pool, nullptr);
            EXPECT_EQ(answers_of(mapped), original);
            free_mmap_htagger(mapped);
        }
        plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
        htagger *pooled = get_mmap_htagger_with_plmr(direct.c_str(), pool);
        ASSERT_NE(pooled, nullptr);
        EXPECT_EQ(pooled->image_pool, nullptr);
        EXPECT_EQ(answers_of(pooled), original);
        free_mmap_htagger_with_plmr(pooled, pool);
        free_plmr(pool);

        expect_shared_image_answers_alike(t, key, original);
    }

    // t placed in a shared segment under key and attached again answers as original says;
    // skipped where the system refuses segments.
    void expect_shared_image_answers_alike(const htagger *t, int key, const std::string &original)
    {
        uint64_t size = 0;
        qv_test::ErrorRecorder errors;
        void *segment = share_mem_htagger(t, key, &size);
        if (segment == nullptr)
            GTEST_SKIP() << "shmget refused here: " << errors.last();
        int id = -1;
        qv_test::expect_owner_only_segment(key, &id);
        EXPECT_EQ(size, mem_htagger(t));
        htagger *attached = get_shmem_htagger(key, size);
        EXPECT_NE(attached, nullptr);
        if (attached != nullptr) {
            EXPECT_EQ(attached->owner, -1);
            EXPECT_EQ(answers_of(attached), original);
            free_shmem_htagger(attached);
        }
        qv_detach_shmem(segment);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }

    htagger wrapped_{};
    htagger own_{};
};

TEST_F(HtaggerImage, AWrappedTaggersImageHoldsTheHeaderAndTheHntaggerOnly)
{
    htagger *t = wrapped();
    const uint64_t bytes = mem_htagger(t);
    EXPECT_EQ(bytes, 128 + mem_hntagger(t->hntagger));
    std::vector<uint64_t> block(bytes / 8);
    ASSERT_EQ(serialize_htagger(block.data(), t), bytes);
    const auto *image = reinterpret_cast<const htagger *>(block.data());
    EXPECT_EQ(image->image_base, block.data());
    EXPECT_EQ(reinterpret_cast<const char *>(image->hntagger), reinterpret_cast<const char *>(block.data()) + 128);
    EXPECT_EQ(image->internal_encoding, 3);
    for (size_t offset = 56; offset < 128; offset += 8)
        EXPECT_EQ(block[offset / 8], 0u) << offset;
    EXPECT_EQ(block[52 / 8] >> 32, 0u);   // the reserved word
}

TEST_F(HtaggerImage, EveryImageOfAWrappedTaggerTagsLikeItsSource)
{
    expect_every_image_answers_alike(wrapped(), qv_test::fresh_segment_key(0x48560000));
}

TEST_F(HtaggerImage, EveryImageOfAnOwnFormTaggerAnswersLikeItsSource)
{
    htagger *t = own(true);
    EXPECT_NE(own_answers(t).find("o:NOUN"), std::string::npos) << own_answers(t);
    expect_every_image_answers_alike(t, qv_test::fresh_segment_key(0x48570000));
}

TEST_F(HtaggerImage, AnOwnFormTaggerWithoutTagMapStoresNone)
{
    htagger *t = own(false);
    const uint64_t bytes = mem_htagger(t);
    const uint64_t with_tags = [&] {
        hash_string *tags = init_hash_string(10, 1);
        add_string_elt_hash_string(tags, "NN", "NOUN");
        static_hash_string *table = hash_string_to_static_hash_string(tags);
        free_hash_string(tags);
        const uint64_t table_bytes = mem_static_hash_string(table);
        rm_static_hash_string(table, 0);
        return table_bytes;
    }();
    EXPECT_GT(with_tags, 0u);
    std::vector<uint64_t> block(bytes / 8);
    ASSERT_EQ(serialize_htagger(block.data(), t), bytes);
    EXPECT_EQ(block[120 / 8], 0u);
    EXPECT_EQ(block[40 / 8], 0u);   // no wrapped tagger either
    htagger *copy = deserialize_htagger(block.data(), bytes, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->output_tags, nullptr);
    EXPECT_EQ(own_answers(copy), own_answers(t));
    rm_offset_htagger(copy, nullptr);
}

TEST_F(HtaggerImage, TheRuleTableRelocatesOnItsOwn)
{
    htag_rules *r = init_htag_rules_by_hand();
    const uint64_t bytes = mem_htag_rules(r);
    EXPECT_EQ(bytes, 40 + mem_d_strings(r->patterns) + mem_d_strings(r->outputs) + mem_dl_tab(r->priorities));
    void *block = qv_alloc0(bytes);
    ASSERT_EQ(serialize_htag_rules(block, r), bytes);
    std::vector<uint64_t> moved(bytes / 8);
    std::memcpy(moved.data(), block, bytes);
    const image_extent extent = qv_test::extent_between(block, moved.data(), bytes);
    qv_free(block);
    htag_rules *copy = offset_pointers_htag_rules(reinterpret_cast<const htag_rules *>(moved.data()), &extent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner, -1);
    EXPECT_EQ(copy->nb_rules, 2);
    EXPECT_STREQ(get_at_d_strings(nullptr, copy->outputs, 0), "DT/NN");
    EXPECT_STREQ(get_at_d_strings(nullptr, copy->patterns, 1), "JJ");
    EXPECT_EQ(get_at_dl_tab(copy->priorities, 1), 49999);
    rm_offset_htag_rules(copy);

    // A stored pointer out of range is refused.
    qv_test::ErrorRecorder errors;
    std::vector<uint64_t> damaged = moved;
    damaged[24 / 8] += bytes;
    EXPECT_EQ(offset_pointers_htag_rules(reinterpret_cast<const htag_rules *>(damaged.data()), &extent), nullptr);
    EXPECT_GT(errors.count(), 0u);
    free_rules_by_hand(r);
}

TEST_F(HtaggerImage, CutAndForgedImagesAreRefused)
{
    for (bool wrapped_form : {true, false}) {
        SCOPED_TRACE(wrapped_form);
        htagger *t = wrapped_form ? wrapped() : own(true);
        const uint64_t bytes = mem_htagger(t);
        std::vector<uint64_t> image(bytes / 8);
        ASSERT_EQ(serialize_htagger(image.data(), t), bytes);
        qv_test::ErrorRecorder errors;
        const uint64_t step = std::max<uint64_t>(8, bytes / 200 / 8 * 8);
        for (uint64_t cut = 0; cut < bytes; cut += cut < 256 ? 8 : step) {
            SCOPED_TRACE(cut);
            std::vector<uint64_t> part(image.begin(), image.begin() + static_cast<long>(cut / 8));
            EXPECT_EQ(deserialize_htagger(part.data(), cut, nullptr), nullptr);
        }
        const uint64_t base = image[1];
        // Every component field pointing outside the image, misaligned or at the header.
        for (size_t offset : {40, 64, 72, 88, 96, 104, 112, 120}) {
            for (uint64_t value : {base + bytes + 64, base + 4, base}) {
                SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(value - base));
                std::vector<uint64_t> damaged = image;
                if (damaged[offset / 8] == 0)
                    continue;
                damaged[offset / 8] = value;
                const size_t before = errors.count();
                EXPECT_EQ(deserialize_htagger(damaged.data(), bytes, nullptr), nullptr);
                EXPECT_GT(errors.count(), before);
            }
        }
    }
}

TEST_F(HtaggerImage, WritersAndLoadersFailCleanly)
{
    htagger *t = wrapped();
    qv_test::ErrorRecorder errors;
    const std::string nowhere = dir_.at("no/dir/t.img");
    EXPECT_EQ(create_mmapfile_htagger(t, nowhere.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    EXPECT_EQ(create_mmapfile_direct_htagger(t, nowhere.c_str()), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    EXPECT_EQ(get_mmap_htagger(dir_.at("missing.img").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir_.at("missing.img") + ": cannot open file\n");

    // A part without an image makes the tagger unimageable: no file is left behind.
    htagger shaped{};
    shaped.tokenizer = make_shaped_tokenizer();
    EXPECT_EQ(mem_htagger(&shaped), 0u);
    const std::string path = dir_.at("none.img");
    EXPECT_EQ(create_mmapfile_direct_htagger(&shaped, path.c_str()), 0);
    EXPECT_EQ(create_mmapfile_htagger(&shaped, path.c_str(), nullptr), 0);
    EXPECT_FALSE(qv_test::exists(path));
    rm_tokenizer_o(shaped.tokenizer, 0);

    // A full disk midway: both writers report it and remove the partial file.
    {
        qv_test::FileSizeLimit cap(mem_htagger(t) / 2);
        EXPECT_EQ(create_mmapfile_direct_htagger(t, path.c_str()), 0);
        EXPECT_EQ(create_mmapfile_htagger(t, path.c_str(), nullptr), 0);
    }
    EXPECT_FALSE(qv_test::exists(path));

    htagger not_mapped{};
    free_mmap_htagger(&not_mapped);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
}

TEST_F(HtaggerImage, TheDirectWriterSurvivesEveryFailingWrite)
{
    for (bool wrapped_form : {true, false}) {
        SCOPED_TRACE(wrapped_form);
        htagger *t = wrapped_form ? wrapped() : own(true);
        const std::string whole = qv_test::run_file_write_failure_loop(
            [&](FILE *f) { return serialize_to_file_htagger(f, t) != 0; }, 256);
        EXPECT_EQ(whole.size(), mem_htagger(t));
        if (!wrapped_form)
            free_own_parts();
    }
}

}   // namespace
