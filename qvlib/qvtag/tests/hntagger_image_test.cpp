// Memory images of the tagger: made in memory and relocated at another address, written
// with write_mmapfile_hntagger and directly, mapped, and attached from shared memory, each
// copy tags the reference texts exactly as its original; damaged images are refused.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/case_semantic_ext.h"
#include "qvfs/core/fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/fpat.h"
#include "qvstd/dl_tab.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/tests/hntagger_store_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

using namespace hntagger_store_test;

namespace {

class HntaggerImage : public StoreTest {
  protected:
    // The image built in a block of its own, copied to a fresh one and the first freed, so
    // the copy relocates at an address the image was not made at.
    std::vector<uint64_t> moved_image(const hntagger *t)
    {
        const uint64_t bytes = mem_hntagger(t);
        EXPECT_GT(bytes, 0u);
        void *block = qv_alloc0(bytes);
        EXPECT_EQ(serialize_hntagger(block, t), bytes);
        std::vector<uint64_t> moved(bytes / 8);
        std::memcpy(moved.data(), block, bytes);
        qv_free(block);
        return moved;
    }
    // The complete tagger with its concept grammars from the grammar builder; only the
    // sentence tokenizer works in word mode.
    hntagger *builder_grammar_tagger()
    {
        hntagger *t = full_tagger();
        EXPECT_EQ(set_stkzo_hntagger(t, build_sentence_tkzo(make_word_tokenizer())), 1);
        return t;
    }
    // Every image form of t, relocated away from where it was made, tags as t does: made in
    // memory, written by both file writers and mapped, and attached from shared memory.
    void expect_every_image_tags_alike(const hntagger *t, uint32_t image_kind)
    {
        const std::string original = answers(t);
        std::vector<uint64_t> image = moved_image(t);
        hntagger *copy = deserialize_hntagger(image.data(), image.size() * 8, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(answers(copy), original);
        ASSERT_NE(copy->concepts, nullptr);
        EXPECT_EQ(copy->concepts->grammar->forward->type, image_kind);
        rm_offset_hntagger(copy);

        const std::string built = dir_.at("g_built.img"), direct = dir_.at("g_direct.img");
        FILE *out = fopen(built.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(write_mmapfile_hntagger(t, out, nullptr), 1);
        fclose(out);
        ASSERT_EQ(create_mmapfile_direct_hntagger(t, direct.c_str()), 1);
        EXPECT_EQ(qv_test::bytes_of_file(direct).size(), qv_test::bytes_of_file(built).size());
        for (const std::string &path : {built, direct}) {
            SCOPED_TRACE(path);
            hntagger *mapped = get_mmap_hntagger(path.c_str());
            ASSERT_NE(mapped, nullptr);
            EXPECT_EQ(answers(mapped), original);
            free_mmap_hntagger(mapped);
        }

        expect_shared_image_tags_alike(t, qv_test::fresh_segment_key(0x48550000), original);
    }

    // t placed in a shared segment under key and attached again tags as original says;
    // skipped where the system refuses segments.
    void expect_shared_image_tags_alike(const hntagger *t, int key, const std::string &original)
    {
        uint64_t size = 0;
        qv_test::ErrorRecorder errors;
        void *segment = share_mem_hntagger(t, key, &size);
        if (segment == nullptr)
            GTEST_SKIP() << "shmget refused here: " << errors.last();
        hntagger *attached = get_shmem_hntagger(key, size);
        EXPECT_NE(attached, nullptr);
        if (attached != nullptr) {
            EXPECT_EQ(answers(attached), original);
            free_shmem_hntagger(attached);
        }
        const int id = shmget(key, 0, 0);
        qv_detach_shmem(segment);
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
};

// Grammars built over list automata are laid as tables in the image, found at the same
// state numbers; the original keeps its own automata.
TEST_F(HntaggerImage, BuilderConceptGrammarsAreImagedInEveryFormAndFindTheSameConcepts)
{
    hntagger *t = builder_grammar_tagger();
    ASSERT_EQ(t->concepts->grammar->forward->type, FSO_AT_L44);
    ASSERT_EQ(t->concepts->grammar->reversed->type, FSO_AT_L44);
    const std::string original = answers(t);
    EXPECT_NE(original.find("[new york]"), std::string::npos) << original;
    EXPECT_NE(original.find("[york city]"), std::string::npos) << original;
    expect_every_image_tags_alike(t, FSO_AT_LT44);
    EXPECT_EQ(t->concepts->grammar->forward->type, FSO_AT_L44);
    EXPECT_EQ(answers(t), original);
}

// An image whose grammar falls back to a state outside its automaton is refused, not searched.
TEST_F(HntaggerImage, AnImageWithAFailureLinkOutsideItsGrammarIsRefused)
{
    hntagger *t = builder_grammar_tagger();
    fpat *g = t->concepts->grammar;
    ASSERT_GE(g->fail_count, 2u);
    const int32_t kept = get_at_dl_tab(g->fail, 1);
    set_at_dl_tab(g->fail, 1, 70000);
    std::vector<uint64_t> image = moved_image(t);
    set_at_dl_tab(g->fail, 1, kept);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(deserialize_hntagger(image.data(), image.size() * 8, nullptr), nullptr);
    EXPECT_GT(errors.count(), 0u);
}

TEST_F(HntaggerImage, AnImageMadeInMemoryTagsLikeItsOriginalAtAnotherAddress)
{
    hntagger *t = imageable_tagger();
    const std::string original = answers(t);
    std::vector<uint64_t> image = moved_image(t);
    hntagger *copy = deserialize_hntagger(image.data(), image.size() * 8, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner, -1);
    EXPECT_EQ(answers(copy), original);
    // The external tag table keeps max_tag + 1 entries.
    ASSERT_NE(copy->dictionary->external_tags, nullptr);
    EXPECT_EQ(copy->dictionary->max_tag, t->dictionary->max_tag);
    EXPECT_EQ(std::memcmp(copy->dictionary->external_tags, t->dictionary->external_tags,
                          4 * (t->dictionary->max_tag + 1)),
              0);
    rm_offset_hntagger(copy);
}

TEST_F(HntaggerImage, TheDictionaryCarriesItsCaseSemanticsIntoTheImage)
{
    hntagger *t = imageable_tagger();
    FILE *alphabet = qv_test::stream_of(std::string("CASE_STANDARD\nAa\nDd\nEe \xC9\xE9\nGg\nOo\nTt\n\n"));
    case_semantic *cs = read_from_txt_file_case_semantic(alphabet);
    fclose(alphabet);
    ASSERT_NE(cs, nullptr);
    t->dictionary->case_semantics = build_case_semantic_ext(cs, nullptr, QV_ENCODING_ISO8859_1, QV_ENCODING_ISO8859_1);
    ASSERT_NE(t->dictionary->case_semantics, nullptr);
    t->dictionary->has_case_semantics = 1;
    const std::string original = answers(t);
    std::vector<uint64_t> image = moved_image(t);
    hntagger *copy = deserialize_hntagger(image.data(), image.size() * 8, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->dictionary->has_case_semantics, 1);
    EXPECT_NE(copy->dictionary->case_semantics, nullptr);
    EXPECT_EQ(answers(copy), original);
    rm_offset_hntagger(copy);
}

TEST_F(HntaggerImage, ImageFilesWrittenBothWaysMapAndTagLikeTheOriginal)
{
    hntagger *t = imageable_tagger();
    const std::string original = answers(t);
    const std::string built = dir_.at("built.img"), direct = dir_.at("direct.img");
    FILE *out = fopen(built.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    uint64_t size = 0;
    EXPECT_EQ(write_mmapfile_hntagger(t, out, &size), 1);
    fclose(out);
    EXPECT_EQ(size, mem_hntagger(t));
    ASSERT_EQ(create_mmapfile_direct_hntagger(t, direct.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(direct).size(), size);
    for (const std::string &path : {built, direct}) {
        SCOPED_TRACE(path);
        hntagger *mapped = get_mmap_hntagger(path.c_str());
        ASSERT_NE(mapped, nullptr);
        EXPECT_NE(mapped->image_map, nullptr);
        EXPECT_EQ(mapped->image_length, size);
        EXPECT_NE(mapped->image_pool, nullptr);
        EXPECT_EQ(answers(mapped), original);
        free_mmap_hntagger(mapped);
    }
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    hntagger *pooled = get_mmap_hntagger_with_plmr(direct.c_str(), pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->image_pool, nullptr);
    EXPECT_EQ(answers(pooled), original);
    free_mmap_hntagger(pooled);
    free_plmr(pool);
}

TEST_F(HntaggerImage, AnImageInSharedMemoryTagsLikeTheOriginal)
{
    hntagger *t = imageable_tagger();
    expect_shared_image_tags_alike(t, 0x48540000 + (getpid() & 0xffff), answers(t));
}

// The contraction parts' alphabet of a relocated automaton tokenizer lies outside the
// image's pool: every release of an image gives it back (LeakSanitizer tells otherwise).
TEST_F(HntaggerImage, ATokenizerWithContractionsIsReleasedWithItsImage)
{
    hntagger *t = imageable_tagger();
    aut_tokenizer *at =
        build_aut_tokenizer(nullptr, dir_.write("token_patterns.txt", "[A-Za-z]+,2\n[0-9]+,4\n[.,!?],5\n[ ]+,1\n").c_str());
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(add_contractions_aut_tokenizer(at, dir_.write("contractions.txt", "don't:do/n't:2\n").c_str()), 1);
    ASSERT_NE(at->part_alphabet, nullptr);
    ASSERT_EQ(set_tkzo_hntagger(t, aut_tokenizer_to_tokenizer_o(at)), 1);
    const std::string original = answers(t);
    EXPECT_NE(original.find("dog"), std::string::npos) << original;

    std::vector<uint64_t> image = moved_image(t);
    hntagger *copy = deserialize_hntagger(image.data(), image.size() * 8, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(answers(copy), original);
    rm_offset_hntagger(copy);

    // A relocation that fails after the tokenizer was rebuilt gives it back too.
    std::vector<uint64_t> forged = image;
    forged[offsetof(hntagger, dictionary) / 8] = image.size() * 8 + 8;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(deserialize_hntagger(forged.data(), forged.size() * 8, nullptr), nullptr);
    EXPECT_GT(errors.count(), 0u);

    const std::string path = dir_.at("contractions.img");
    ASSERT_EQ(create_mmapfile_direct_hntagger(t, path.c_str()), 1);
    hntagger *mapped = get_mmap_hntagger(path.c_str());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(answers(mapped), original);
    free_mmap_hntagger(mapped);
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    hntagger *pooled = get_mmap_hntagger_with_plmr(path.c_str(), pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(answers(pooled), original);
    free_mmap_hntagger(pooled);
    free_plmr(pool);

    expect_shared_image_tags_alike(t, qv_test::fresh_segment_key(0x48573000), original);
}

// The same for the automaton tokenizer of the tagger's sentence tokenizer: every release of
// an image, and a relocation refused after the sentence tokenizer was rebuilt, gives back
// its part alphabet, and the tagger's own word tokenizer is given back once.
TEST_F(HntaggerImage, ASentenceTokenizerWithContractionsIsReleasedWithItsImage)
{
    hntagger *t = imageable_tagger();
    aut_tokenizer *at =
        build_aut_tokenizer(nullptr, dir_.write("token_patterns.txt", "[A-Za-z]+,2\n[0-9]+,4\n[.,!?],5\n[ ]+,1\n").c_str());
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(add_contractions_aut_tokenizer(at, dir_.write("contractions.txt", "don't:do/n't:2\n").c_str()), 1);
    ASSERT_NE(at->part_alphabet, nullptr);
    ASSERT_EQ(set_stkzo_hntagger(t, build_sentence_tkzo(aut_tokenizer_to_tokenizer_o(at))), 1);
    const std::string original = answers(t);
    EXPECT_NE(original.find("dog"), std::string::npos) << original;

    std::vector<uint64_t> image = moved_image(t);
    hntagger *copy = deserialize_hntagger(image.data(), image.size() * 8, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->sentence_tokenizer, nullptr);
    EXPECT_EQ(copy->sentence_tokenizer->word_tokenizer->kind, t->sentence_tokenizer->word_tokenizer->kind);
    EXPECT_EQ(answers(copy), original);
    rm_offset_hntagger(copy);

    std::vector<uint64_t> forged = image;
    forged[offsetof(hntagger, dictionary) / 8] = image.size() * 8 + 8;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(deserialize_hntagger(forged.data(), forged.size() * 8, nullptr), nullptr);
    EXPECT_GT(errors.count(), 0u);

    const std::string path = dir_.at("sentence_contractions.img");
    ASSERT_EQ(create_mmapfile_direct_hntagger(t, path.c_str()), 1);
    hntagger *mapped = get_mmap_hntagger(path.c_str());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(answers(mapped), original);
    free_mmap_hntagger(mapped);
    plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    hntagger *pooled = get_mmap_hntagger_with_plmr(path.c_str(), pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(answers(pooled), original);
    free_mmap_hntagger(pooled);
    free_plmr(pool);

    expect_shared_image_tags_alike(t, qv_test::fresh_segment_key(0x48574000), original);
}

TEST_F(HntaggerImage, CutAndForgedImagesAreRefused)
{
    hntagger *t = imageable_tagger();
    std::vector<uint64_t> image = moved_image(t);
    const uint64_t bytes = image.size() * 8;
    qv_test::ErrorRecorder errors;
    const uint64_t step = std::max<uint64_t>(8, bytes / 300 / 8 * 8);
    for (uint64_t cut = 0; cut < bytes; cut += cut < 512 ? 8 : step) {
        SCOPED_TRACE(cut);
        std::vector<uint64_t> part(image.begin(), image.begin() + static_cast<long>(cut / 8));
        EXPECT_EQ(deserialize_hntagger(part.data(), cut, nullptr), nullptr);
    }
    const uint64_t base = image[1];
    struct forged {
        size_t word;
        uint64_t value;
    };
    // Pointers outside the block, misaligned, or back at the record itself; a rule count the
    // block cannot hold.
    const forged cases[] = {{48 / 8, base + bytes + 64}, {72 / 8, base + 4},       {72 / 8, base},
                            {72 / 8, 8},                 {120 / 8, base + bytes}, {80 / 8, uint64_t{0x7fffffff} << 32}};
    for (const forged &f : cases) {
        SCOPED_TRACE(f.word);
        std::vector<uint64_t> damaged = image;
        damaged[f.word] = f.value;
        EXPECT_EQ(deserialize_hntagger(damaged.data(), bytes, nullptr), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(HntaggerImage, WritersFailCleanly)
{
    hntagger *t = imageable_tagger();
    qv_test::ErrorRecorder errors;
    const std::string nowhere = dir_.at("no/dir/t.img");
    EXPECT_EQ(create_mmapfile_hntagger(t, nowhere.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    EXPECT_EQ(create_mmapfile_direct_hntagger(t, nowhere.c_str()), 0);
    EXPECT_EQ(get_mmap_hntagger(dir_.at("missing.img").c_str()), nullptr);
    EXPECT_EQ(errors.last(), dir_.at("missing.img") + ": cannot open file\n");

    // A part without an image (the test tokenizer kind) makes the tagger unimageable: no
    // file is left behind.
    tokenizer_o *own = t->tokenizer;
    t->tokenizer = make_shaped_tokenizer();
    EXPECT_EQ(mem_hntagger(t), 0u);
    const std::string path = dir_.at("none.img");
    EXPECT_EQ(create_mmapfile_direct_hntagger(t, path.c_str()), 0);
    EXPECT_EQ(create_mmapfile_hntagger(t, path.c_str(), nullptr), 0);
    EXPECT_FALSE(qv_test::exists(path));
    rm_tokenizer_o(t->tokenizer, 0);
    t->tokenizer = own;

    // A full disk midway: the direct writer reports it and removes the partial file.
    {
        qv_test::FileSizeLimit cap(mem_hntagger(t) / 2);
        EXPECT_EQ(create_mmapfile_direct_hntagger(t, path.c_str()), 0);
        EXPECT_EQ(create_mmapfile_hntagger(t, path.c_str(), nullptr), 0);
    }
    EXPECT_FALSE(qv_test::exists(path));

    // A sentence tokenizer cutting at break strings has no image.
    sentence_tkzo *words = t->sentence_tokenizer;
    words->count++;
    set_stkzo_hntagger(t, build_from_config_str_sentence_tkzo(".", ","));
    EXPECT_EQ(mem_hntagger(t), 0u);
    set_stkzo_hntagger(t, words);
    words->count--;

    hntagger not_mapped{};
    free_mmap_hntagger(&not_mapped);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
}

TEST_F(HntaggerImage, TheDirectWriterSurvivesEveryFailingWrite)
{
    hntagger *t = imageable_tagger();
    const std::string whole = qv_test::run_file_write_failure_loop(
        [&](FILE *f) { return serialize_to_file_hntagger(f, t) != 0; }, 256);
    EXPECT_EQ(whole.size(), mem_hntagger(t));
}

}   // namespace
