// Memory images of the pattern tagger: both forms made in memory and relocated at another
// address in both directions, written both ways and mapped, and attached from shared
// memory; each copy tags every test text as its original, and damaged images are refused.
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
#include "qvltk/aut_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_image.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/htagger_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

using namespace htagger_test;

namespace {

// Besides plain sentences the texts hold numbers with inner and leading commas, several sentences
// in one text, an empty text, and one of an odd word and bare full stops.
inline const char *const kTestTexts[] = {
    "The dogs bark", "the big dog barks. a cat", "new york dogs 3.5 1,000 ,5", "the walk new york walk",
    "the big dog york city. that walk the dog", "Apple walked to IBM. the dog went", "", "zzz . ."};

// Building a std::string from a null pointer is undefined, so a missing word or tag is shown by a
// visible mark, which also keeps it distinct from an empty one.
std::string text_or_null(const char *text)
{
    return text != nullptr ? text : "(null)";
}

// Everything a tagger answers for the test texts: words, tags, roots, offsets and sentences,
// then a few syntax classes.
std::string answers_of(const htagger *t)
{
    // One engine and one result serve all the texts in turn, so anything left over from one text
    // would show in the answers to the next.
    htagger_engine *engine = init_htagger_engine();
    htagger_result *result = init_htagger_result(t);
    d_string *root = init_d_string(40);
    std::string s;
    for (const char *text : kTestTexts) {
        // The returned count is printed apart from the words, whose number is asked of the result
        // itself, so a disagreement between copies in either one shows.
        const uint32_t n = tag_string_htagger(result, text, nullptr, t, engine, nullptr, nullptr);
        s += std::to_string(n) + ":";
        for (uint32_t i = 0; i < nb_words_htagger_result(result); i++) {
            get_root_htagger_result(root, result, i);
            // Each word is written as word/tag/root@start-end.sentence. The tag thus stands
            // between two slashes, and tests can search for it as "/N/".
            s += " " + text_or_null(get_word_htagger_result(result, i)) + "/" +
                 text_or_null(get_tagname_htagger_result(result, i)) + "/" + get_buff_d_string(root) + "@" + std::to_string(get_start_htagger_result(result, i)) + "-" +
                 std::to_string(get_end_htagger_result(result, i)) + "." +
                 std::to_string(get_sent_id_htagger_result(result, i));
        }
        s += "\n";
    }
    dl_tab *members = init_dl_tab(10);
    for (const char *name : {"NOUN", "VERB", "", "zz"}) {
        const int n = get_pps_syntax_htagger(members, name, t);
        s += std::string(name) + "=";
        for (int i = 0; i < n; i++)
            s += std::to_string(get_at_dl_tab(members, static_cast<uint32_t>(i))) + ",";
    }
    s += " enc=" + std::to_string(t->internal_encoding);
    free_dl_tab(members);
    free_d_string(root);
    rm_htagger_result(result, 0);
    rm_htagger_engine(engine, 0);
    return s;
}

// Builds the taggers to be imaged and runs one of them through every image form. The tests borrow
// what wrapped() and own() return and must not release it.
class HtaggerImage : public HtaggerTest {
  protected:
    // The taggers go before the base fixture is torn down, while the resources they were built
    // over still exist.
    void TearDown() override
    {
        for (htagger *t : made_)
            rm_htagger(t, 0);
        made_.clear();
        HtaggerTest::TearDown();
    }

    // The wrapped form over the fixture's imageable rule-based tagger (released at the end).
    htagger *wrapped()
    {
        hntagger *inner = imageable_tagger();
        inner->count++;   // the fixture keeps a use of its own
        htagger *t = hntagger_to_htagger(inner);
        EXPECT_NE(t, nullptr);
        made_.push_back(t);
        return t;
    }
    // The own form over the fixture's resources, with a tag map; its words cut by the
    // automaton tokenizer read from the resource file, or by the character-set tokenizer.
    htagger *own(bool tokenizer_from_file = false)
    {
        htagger *t = own_tagger();
        EXPECT_NE(t, nullptr);
        // The tokenizer is exchanged before saving, because the tagger returned below is read back
        // from the file and gets its tokenizer from there.
        if (!tokenizer_from_file) {
            EXPECT_EQ(set_tkzo_htagger(t, hntagger_store_test::make_word_tokenizer()), 1);
        }
        const std::string path = dir_.at("own.htagger");
        EXPECT_EQ(save_htagger(path.c_str(), t), 1);
        // This first tagger only served to write the file. It is released here and never enters
        // made_, which takes the loaded one.
        rm_htagger(t, 0);
        t = load_tagmap_htagger(path.c_str(), dir_.write("map.txt", kTagMapLines).c_str());
        EXPECT_NE(t, nullptr);
        EXPECT_NE(t->output_tags, nullptr);
        made_.push_back(t);
        return t;
    }

    // A rule is spread over three parallel lists that share an index: rule 0 is "DT NN", "DT/NN"
    // and 100, rule 1 is "JJ", "JJ" and 49999. The count is kept apart from the lists, so it is
    // set by hand to match them.
    static htag_rules *init_htag_rules_by_hand()
    {
        htag_rules *r = init_htag_rules();
        r->nb_rules = 2;
        d_strings_add_str(r->patterns, "DT NN");
        d_strings_add_str(r->patterns, "JJ");
        d_strings_add_str(r->outputs, "DT/NN");
        d_strings_add_str(r->outputs, "JJ");
        set_at_dl_tab(r->priorities, 0, 100);
        set_at_dl_tab(r->priorities, 1, 49999);
        return r;
    }

    // The image built in a block of its own and copied to a fresh one lying above it
    // (direction +1) or below it (-1); the first is freed. The copy is the caller's
    // (qv_free); *built_at is where the image was made.
    uint64_t *moved_image(const htagger *t, int direction, const void **built_at)
    {
        const uint64_t bytes = mem_htagger(t);
        EXPECT_GT(bytes, 0u);
        // Both blocks are allocated before either is freed, so they cannot overlap and their
        // addresses differ.
        void *a = qv_alloc0(bytes), *b = qv_alloc0(bytes);
        // The addresses are compared as integers, since ordering pointers into separate
        // allocations has no defined result.
        const bool a_low = reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
        // With direction +1 the image is built in the lower block, with -1 in the higher one. If a
        // lies above b and the direction is +1, the two sides differ, so b is chosen and the copy
        // lands in a, above it.
        void *built = (direction > 0) == a_low ? a : b;
        void *copy = built == a ? b : a;
        EXPECT_EQ(serialize_htagger(built, t), bytes);
        std::memcpy(copy, built, bytes);
        *built_at = built;
        // Once the first block is gone, a pointer that relocation failed to adjust refers to freed
        // memory and cannot quietly reach the old image. *built_at remains useful as an address
        // only and must not be read through.
        qv_free(built);
        return static_cast<uint64_t *>(copy);
    }

    // Every image form of t tags as t does: made in memory and relocated in both directions,
    // written by both file writers and mapped, attached from shared memory.
    void expect_every_image_answers_alike(const htagger *t, int key)
    {
        // The answers are taken once from the source tagger, and every image form below is held to
        // this text.
        const std::string original = answers_of(t);
        for (int direction : {+1, -1}) {
            SCOPED_TRACE(direction);
            const void *built_at = nullptr;
            uint64_t *image = moved_image(t, direction, &built_at);
            // Confirms that the copy really moved the intended way, so the two passes do not test
            // the same direction twice.
            EXPECT_EQ(qv_test::relocation_between(built_at, image).direction, direction);
            htagger *copy = deserialize_htagger(image, mem_htagger(t), nullptr);
            EXPECT_NE(copy, nullptr);
            if (copy != nullptr) {
                // An owner of -1 marks a tagger that lives in an image and is released through the
                // matching image call, not through rm_htagger.
                EXPECT_EQ(copy->owner, -1);
                EXPECT_EQ(answers_of(copy), original);
            }
            // The relocated tagger is released first, because it still refers to the image block.
            // The block belongs to this test and is freed on its own.
            rm_offset_htagger(copy, nullptr);
            qv_free(image);
        }

        const std::string built = dir_.at("built.img"), direct = dir_.at("direct.img");
        uint64_t size = 0;
        ASSERT_EQ(create_mmapfile_htagger(t, built.c_str(), &size), 1);
        EXPECT_EQ(size, mem_htagger(t));
        ASSERT_EQ(create_mmapfile_direct_htagger(t, direct.c_str()), 1);
        // The two writers must agree on the length: the size reported by the first is checked
        // against the second file.
        EXPECT_EQ(qv_test::bytes_of_file(direct).size(), size);
        for (const std::string &path : {built, direct}) {
            SCOPED_TRACE(path);
            htagger *mapped = get_mmap_htagger(path.c_str());
            ASSERT_NE(mapped, nullptr);
            EXPECT_EQ(mapped->owner, -1);
            // A mapped tagger remembers its mapping, the length and the pool made for it, so it
            // can be freed with no further arguments.
            EXPECT_NE(mapped->image_map, nullptr);
            EXPECT_EQ(mapped->image_length, size);
            EXPECT_NE(mapped->image_pool, nullptr);
            EXPECT_EQ(answers_of(mapped), original);
            free_mmap_htagger(mapped);
        }
        plmr *pool = init_plmr(MMAP_IMAGE_REGION_BLOCK);
        htagger *pooled = get_mmap_htagger_with_plmr(direct.c_str(), pool);
        ASSERT_NE(pooled, nullptr);
        // With a pool from the caller the tagger records none of its own. The same pool has to be
        // passed when freeing it, and the caller frees the pool afterwards.
        EXPECT_EQ(pooled->image_pool, nullptr);
        EXPECT_EQ(answers_of(pooled), original);
        free_mmap_htagger_with_plmr(pooled, pool);
        free_plmr(pool);

        // This comes last because it may skip. GTEST_SKIP returns from that helper alone, and by
        // then every other image form has been checked.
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
        // Stays -1 if the segment's id is not found, in which case the removal at the end is left
        // out.
        int id = -1;
        qv_test::expect_owner_only_segment(key, &id);
        EXPECT_EQ(size, mem_htagger(t));
        // The first attachment is still in place while the tagger is attached again under the same
        // key, and it is detached only after the answers have been compared.
        htagger *attached = get_shmem_htagger(key, size);
        EXPECT_NE(attached, nullptr);
        if (attached != nullptr) {
            EXPECT_EQ(attached->owner, -1);
            EXPECT_EQ(answers_of(attached), original);
            free_shmem_htagger(attached);
        }
        qv_detach_shmem(segment);
        // A System V segment outlives the process unless it is marked for removal, so without this
        // call each run would leave one behind.
        if (id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }

    // Taggers handed out by wrapped() and own(), released in TearDown.
    std::vector<htagger *> made_;
};

TEST_F(HtaggerImage, AWrappedTaggersImageHoldsTheHeaderAndTheHntaggerOnly)
{
    htagger *t = wrapped();
    const uint64_t bytes = mem_htagger(t);
    // The header takes 128 bytes, that is sixteen words of eight bytes, and the inner tagger's
    // image follows at once.
    EXPECT_EQ(bytes, 128 + mem_hntagger(t->hntagger));
    std::vector<uint64_t> block(bytes / 8);
    ASSERT_EQ(serialize_htagger(block.data(), t), bytes);
    const auto *image = reinterpret_cast<const htagger *>(block.data());
    // The image stores the address it was built at, and its pointers are absolute. Relocation
    // needs that address to tell how far the image has moved.
    EXPECT_EQ(image->image_base, block.data());
    EXPECT_EQ(reinterpret_cast<const char *>(image->hntagger), reinterpret_cast<const char *>(block.data()) + 128);
    EXPECT_EQ(image->internal_encoding, t->internal_encoding);
    // Offsets 56 to 120 are the nine words that an own-form tagger uses for its parts. A wrapped
    // tagger must leave them zero.
    for (size_t offset = 56; offset < 128; offset += 8)
        EXPECT_EQ(block[offset / 8], 0u) << offset;
    // Offset 52 lies in word 6, which covers bytes 48 to 55. On a little-endian machine the shift
    // by 32 leaves bytes 52 to 55.
    EXPECT_EQ(block[52 / 8] >> 32, 0u);   // the reserved word
}

TEST_F(HtaggerImage, EveryImageOfAWrappedTaggerTagsLikeItsSource)
{
    expect_every_image_answers_alike(wrapped(), qv_test::fresh_segment_key(0x48560000));
}

TEST_F(HtaggerImage, EveryImageOfAnOwnFormTaggerTagsLikeItsSource)
{
    htagger *t = own();
    const std::string original = answers_of(t);
    // Checked on the source first: if its tags did not pass through the map, all copies could
    // still agree with it and the map would go untested.
    EXPECT_NE(original.find("/N/"), std::string::npos) << original;   // a tag through the tag map
    expect_every_image_answers_alike(t, qv_test::fresh_segment_key(0x48570000));
}

TEST_F(HtaggerImage, AnOwnFormTaggerOverItsTokenizerFileTagsAlikeInEveryImage)
{
    // The tokenizer file gives the automaton tokenizer its list-form automaton.
    htagger *t = own(true);
    ASSERT_NE(t->tokenizer, nullptr);
    // Without this check a tokenizer of another kind would pass the comparisons and the
    // automaton's image would never be exercised.
    ASSERT_EQ(t->tokenizer->kind, TKZO_AUTOMATON);
    const std::string original = answers_of(t);
    EXPECT_NE(original.find("/N/"), std::string::npos) << original;
    expect_every_image_answers_alike(t, qv_test::fresh_segment_key(0x48571000));
}

TEST_F(HtaggerImage, ATokenizerWithContractionsIsReleasedWithItsImage)
{
    // The contraction parts' alphabet of a relocated tokenizer lies outside the image's pool.
    htagger *t = own(true);
    // The cast holds only for a tokenizer of the automaton kind, which own(true) gets by keeping
    // the one from the resource file.
    auto *at = static_cast<aut_tokenizer *>(t->tokenizer->object);
    ASSERT_EQ(add_contractions_aut_tokenizer(at, dir_.write("contractions.txt", "don't:do/n't:2\n").c_str()), 1);
    // Makes sure the contractions did create an alphabet, as the releases inside the helper would
    // otherwise have nothing extra to free.
    ASSERT_NE(at->part_alphabet, nullptr);
    expect_every_image_answers_alike(t, qv_test::fresh_segment_key(0x48572000));
}

TEST_F(HtaggerImage, AWrappedTaggerWhoseTokenizerHasContractionsIsReleasedWithItsImage)
{
    // The wrapped tagger is relocated in the outer one's pool; its tokenizer's part
    // alphabet still lies outside it.
    htagger *t = wrapped();
    aut_tokenizer *at = build_aut_tokenizer(nullptr, dir_.write("token_patterns.txt", kTokenPatterns).c_str());
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(add_contractions_aut_tokenizer(at, dir_.write("contractions.txt", "don't:do/n't:2\n").c_str()), 1);
    // The wrapper holds the fixture's inner tagger itself and no copy, so the new tokenizer is set
    // on that shared object.
    ASSERT_EQ(set_tkzo_hntagger(t->hntagger, aut_tokenizer_to_tokenizer_o(at)), 1);
    expect_every_image_answers_alike(t, qv_test::fresh_segment_key(0x48574000));
}

TEST_F(HtaggerImage, AnOwnFormTaggerWithoutTagMapStoresNone)
{
    htagger *t = own();
    static_hash_string *tags = t->output_tags;
    const uint64_t with_tags = mem_htagger(t);
    // Only the pointer is cleared, so the drop in image size must equal the size of the map's own
    // image. The map itself stays alive in tags.
    t->output_tags = nullptr;   // the same tagger without its tag map
    const uint64_t bytes = mem_htagger(t);
    ASSERT_GT(bytes, 0u);
    EXPECT_EQ(with_tags, bytes + mem_static_hash_string(tags));
    // A vector of 64-bit words gives the block the alignment of eight that the image's words need.
    std::vector<uint64_t> block(bytes / 8);
    ASSERT_EQ(serialize_htagger(block.data(), t), bytes);
    EXPECT_EQ(block[120 / 8], 0u);
    EXPECT_EQ(block[40 / 8], 0u);   // no wrapped tagger either
    // Together with the tag map at 120 these are the own-form words of the header. All but the map
    // must be filled.
    for (size_t offset : {56, 64, 72, 80, 88, 96, 104, 112})
        EXPECT_NE(block[offset / 8], 0u) << offset;
    // The image is opened in the block where it was built, so this also covers a relocation over a
    // distance of zero.
    htagger *copy = deserialize_htagger(block.data(), bytes, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->output_tags, nullptr);
    EXPECT_EQ(answers_of(copy), answers_of(t));
    rm_offset_htagger(copy, nullptr);
    // The map is handed back so that TearDown releases it with the tagger.
    t->output_tags = tags;
}

TEST_F(HtaggerImage, TheRuleTableRelocatesOnItsOwn)
{
    htag_rules *r = init_htag_rules_by_hand();
    const uint64_t bytes = mem_htag_rules(r);
    // The table's header is 40 bytes, followed by the images of its three lists.
    EXPECT_EQ(bytes, 40 + mem_d_strings(r->patterns) + mem_d_strings(r->outputs) + mem_dl_tab(r->priorities));
    void *block = qv_alloc0(bytes);
    ASSERT_EQ(serialize_htag_rules(block, r), bytes);
    std::vector<uint64_t> moved(bytes / 8);
    std::memcpy(moved.data(), block, bytes);
    // The extent is worked out from both addresses while the first block still exists. It is then
    // used for the sound image and for the damaged one.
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
    // The damage starts from moved again. Relocation takes its input as const, so the stored
    // pointers there are still those written by the serializer.
    std::vector<uint64_t> damaged = moved;
    // Offset 24 is word 3 of the header. Adding the full image size puts the pointer at or past
    // the end, wherever in the image it pointed before.
    damaged[24 / 8] += bytes;
    EXPECT_EQ(offset_pointers_htag_rules(reinterpret_cast<const htag_rules *>(damaged.data()), &extent), nullptr);
    EXPECT_GT(errors.count(), 0u);
    rm_htag_rules(r, 0);
}

TEST_F(HtaggerImage, CutAndForgedImagesAreRefused)
{
    for (bool wrapped_form : {true, false}) {
        SCOPED_TRACE(wrapped_form);
        htagger *t = wrapped_form ? wrapped() : own();
        const uint64_t bytes = mem_htagger(t);
        std::vector<uint64_t> image(bytes / 8);
        ASSERT_EQ(serialize_htagger(image.data(), t), bytes);
        qv_test::ErrorRecorder errors;
        // Gives about 200 cuts for a large image, rounded down to whole words: 10000 bytes make
        // 50, then a step of 48. Below 256 bytes the loop goes word by word, so each word of the
        // 128-byte header is cut off once.
        const uint64_t step = std::max<uint64_t>(8, bytes / 200 / 8 * 8);
        for (uint64_t cut = 0; cut < bytes; cut += cut < 256 ? 8 : step) {
            SCOPED_TRACE(cut);
            // The part is a block of exactly the cut length, so a read past the cut leaves the
            // allocation and can be caught by a memory checker.
            std::vector<uint64_t> part(image.begin(), image.begin() + static_cast<long>(cut / 8));
            EXPECT_EQ(deserialize_htagger(part.data(), cut, nullptr), nullptr);
        }
        // The second header word holds the address the image was built at, so the forged pointers
        // below can be given relative to it.
        const uint64_t base = image[1];
        // Every component field pointing outside the image, misaligned or at the header.
        for (size_t offset : {40, 64, 72, 88, 96, 104, 112, 120}) {
            for (uint64_t value : {base + bytes + 64, base + 4, base}) {
                SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(value - base));
                std::vector<uint64_t> damaged = image;
                // A zero word means that the tagger lacks this part. Wrapped and own forms fill
                // different fields, so each form skips the words of the other.
                if (damaged[offset / 8] == 0)
                    continue;
                damaged[offset / 8] = value;
                // The recorder is shared by all the damages, so the count has to grow for each one
                // to show that this very damage was reported.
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
    shaped.tokenizer = hntagger_test::make_shaped_tokenizer();
    // A size of 0 says that the tagger cannot be imaged. Both writers must stop there without
    // creating the file.
    EXPECT_EQ(mem_htagger(&shaped), 0u);
    const std::string path = dir_.at("none.img");
    EXPECT_EQ(create_mmapfile_direct_htagger(&shaped, path.c_str()), 0);
    EXPECT_EQ(create_mmapfile_htagger(&shaped, path.c_str(), nullptr), 0);
    EXPECT_FALSE(qv_test::exists(path));
    // The tagger itself is a local variable and is never released, so its tokenizer is removed by
    // hand.
    rm_tokenizer_o(shaped.tokenizer, 0);

    // A full disk midway: both writers report it and remove the partial file.
    {
        // The limit is half the image, so writing starts well and fails partway. It applies until
        // the end of this block.
        qv_test::FileSizeLimit cap(mem_htagger(t) / 2);
        EXPECT_EQ(create_mmapfile_direct_htagger(t, path.c_str()), 0);
        EXPECT_EQ(create_mmapfile_htagger(t, path.c_str(), nullptr), 0);
    }
    EXPECT_FALSE(qv_test::exists(path));

    // A zeroed tagger has no mapping recorded, so the call has nothing to unmap and reports that
    // instead.
    htagger not_mapped{};
    free_mmap_htagger(&not_mapped);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
}

TEST_F(HtaggerImage, TheDirectWriterSurvivesEveryFailingWrite)
{
    for (bool wrapped_form : {true, false}) {
        SCOPED_TRACE(wrapped_form);
        htagger *t = wrapped_form ? wrapped() : own();
        // The writer signals failure by returning 0, which the lambda turns into the yes or no the
        // loop works with.
        const std::string whole = qv_test::run_file_write_failure_loop(
            [&](FILE *f) { return serialize_to_file_htagger(f, t) != 0; }, 256);
        // After the failing runs a complete file must still come out, with exactly the length
        // mem_htagger promises.
        EXPECT_EQ(whole.size(), mem_htagger(t));
    }
}

}   // namespace
