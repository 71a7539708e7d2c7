// Multi-language speller images: in memory and written directly they agree, absent parts take
// no room, and a multi speller rebuilt at another address (heap, region, mapping, shared
// memory) chooses languages, looks spellers up by language and key and spells sentences
// exactly like the one it was made from; damaged images are refused.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <string>
#include <vector>

#include "qvfs/algo/p_engine.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/sentence_token.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/shmem.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_multi_image.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/tests/cspeller_test_support.h"
#include "zedaziz/tests/speller_test_support.h"
#include "zedaziz/tests/thread_speller_image_support.h"

namespace {

constexpr int32_t EN = 2;   // language numbers of "en", "fr" and "de"
constexpr int32_t FR = 3;
constexpr int32_t DE = 5;

thread_speller *ws_speller(const std::vector<std::string> &words)
{
    // EXPECT is used because gtest's fatal checks cannot stand in a function that returns a value.
    // The thread speller gets no word speller, just this whitespace one, which answers_of can then
    // question.
    cspeller *c = cspeller_test::speller_of(words);
    EXPECT_NE(c, nullptr);
    return init_thread_speller(nullptr, c);
}

// en at 0 over a tiny speller with every other part, fr at 1 with a secondary speller, de
// under a key; identifier and tokenizer.
multi_speller *three_languages()
{
    // The parts built here are passed to the multi speller and not freed by this function; they go
    // when it is released.
    thread_speller *en = thread_speller_image_test::thread_speller_over(speller_test::make_tiny_speller_with_cheap_phase(false));
    thread_speller *fr = ws_speller({"chat", "noir", "maison", "le", "la"});
    // The extra word "darkhorse" makes the secondary answer differently from the primary, so a
    // lookup that mixes up the two shows in the answers.
    thread_speller *fr2 = ws_speller({"chat", "noir", "maison", "le", "la", "darkhorse"});
    language_id *lid = lid_words::build_identifier(
        {{EN, {"the", "cat", "house", "dark", "an", "and"}}, {FR, {"le", "chat", "maison", "noir"}}});
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    // The three arrays run in parallel by position: entry 0 is English without a secondary, entry
    // 1 is French with both.
    thread_speller *primary[] = {en, fr};
    thread_speller *secondary[] = {nullptr, fr2};
    const uint32_t ids[] = {EN, FR};
    multi_speller *ms = build_multi_speller(2, lid, primary, secondary, ids, tk);
    EXPECT_NE(ms, nullptr);
    if (ms != nullptr) {
        // The key adds a third position after the two built above, so the images must carry keys
        // as well as plain languages.
        EXPECT_EQ(add_key_speller_multi_speller(ms, "de", ws_speller({"haus", "katze", "hund"})), 1);
    }
    return ms;
}

// What a multi speller answers: its positions, the speller each language and key finds,
// and every sentence spelled in each mode.
std::string answers_of(multi_speller *ms)
{
    // All answers go into one string, so that an original and its rebuilt form can be compared
    // with a single equality.
    std::string all = std::to_string(ms->nb_positions) + " positions\n";
    for (uint32_t i = 0; i < ms->nb_positions; i++)
        all += std::to_string(ms->lang_ids[i]) + " " + std::to_string(ms->primary[i] != nullptr) + " " +
               std::to_string(ms->secondary[i] != nullptr) + "\n";
    // The number 9 belongs to no language here and must find nothing after a move, just as before
    // it.
    for (int32_t lang : {EN, FR, DE, 9}) {
        for (int primary_only : {0, 1}) {
            // A missing speller is written as "-", one without a whitespace part as "+", and any
            // other by its whitespace answers.
            thread_speller *ts = get_speller_multi_speller(ms, static_cast<uint32_t>(lang), primary_only);
            all += std::to_string(lang) + "/" + std::to_string(primary_only) + ": " +
                   (ts == nullptr ? "-" : ts->whitespace != nullptr ? cspeller_test::answers_of(ts->whitespace) : "+") +
                   "\n";
        }
    }
    dl_tab *token_spans = init_dl_tab(10), *char_spans = init_dl_tab(10), *nb = init_dl_tab(10),
           *first = init_dl_tab(10), *offsets = init_dl_tab(10);
    d_string *text = init_d_string(100);
    df2_tab *costs = init_df2_tab(10);
    sent_info *si = init_sent_info();
    p_engine *pool = init_p_engine();
    thread_speller_engine *engine = init_thread_speller_engine(nullptr);
    // The lists are passed without a length, so each must end with the end mark. Position 1 is the
    // French speller and position 2 the one added under the key.
    const std::vector<std::pair<int, std::vector<int32_t>>> runs = {
        {MULTI_SPELLER_MODE_IDENTIFY, {FR, EN, MULTI_SPELLER_LIST_END}},
        {MULTI_SPELLER_MODE_FIRST, {EN, MULTI_SPELLER_LIST_END}},
        {MULTI_SPELLER_MODE_FIRST, {FR, MULTI_SPELLER_LIST_END}},
        {MULTI_SPELLER_MODE_POSITION, {1, MULTI_SPELLER_LIST_END}},
        {MULTI_SPELLER_MODE_POSITION, {2, MULTI_SPELLER_LIST_END}},
    };
    for (const char *sentence : {"the darkhorse", "the kiten and an aple", "le chat noir maisn", "teh cat", ""}) {
        for (const auto &[mode, list] : runs) {
            // The spelling call takes a mutable buffer, so every run starts from a new copy of the
            // sentence.
            std::string copy = sentence;
            // Splitting with the multi speller's own tokenizer puts the rebuilt tokenizer to the
            // test too.
            tokenize_to_sent_info(si, copy.c_str(), ms->tokenizer);
            for (int primary_only : {0, 1}) {
                const uint32_t n = spell_and_correct_all_multi_speller(
                    token_spans, char_spans, nb, first, offsets, text, costs, si, copy.data(), ms, primary_only, mode,
                    list.data(), 2, 0, 0, pool, engine, nullptr);
                all += std::string(sentence) + " " + std::to_string(mode) + ":";
                // Three tables are chained: entry 2w of the spans is the word's first token,
                // first[w] is the index of its first suggestion in offsets, and that offset is
                // where its text starts. Later suggestions are not recorded.
                for (uint32_t w = 0; w < n; w++)
                    all += " " + std::to_string(get_at_dl_tab(token_spans, 2 * w)) + "=" +
                           (get_buff_d_string(text) + get_at_dl_tab(offsets, get_at_dl_tab(first, w)));
                all += "\n";
            }
        }
    }
    for (dl_tab *t : {token_spans, char_spans, nb, first, offsets})
        free_dl_tab(t);
    free_d_string(text);
    free_df2_tab(costs);
    rm_sent_info(si, nullptr, si->owner);
    rm_p_engine(pool, 0);
    // Released after the last run, since one engine and one pool serve all the sentences and
    // modes.
    rm_thread_speller_engine(engine, engine->owner);
    return all;
}

std::string file_image(const multi_speller *ms)
{
    // The writer's returned count is compared with the size foretold by mem_multi_speller, so each
    // image taken this way also checks that the two agree.
    return qv_test::bytes_written_by(
        [&](FILE *f) { return serialize_to_file_multi_speller(f, ms) == mem_multi_speller(ms); });
}

class MultiSpellerImageTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { speller_test::register_speller_test_kinds(); }
    void SetUp() override
    {
        // Built anew for each test, so a test may write, query or misuse it without affecting the
        // others.
        ms_ = three_languages();
        ASSERT_NE(ms_, nullptr);
    }
    void TearDown() override { rm_multi_speller(ms_, ms_->owner); }

    multi_speller *ms_ = nullptr;
    qv_test::ScratchDir dir_;
};

}  // namespace

TEST_F(MultiSpellerImageTest, TheRecordAndItsPartsFollowInOrder)
{
    // 120 bytes are fifteen words of 8, numbered 0 to 14 below. A change to the record's layout
    // moves those numbers, and this stops the build before they are misread.
    static_assert(sizeof(multi_speller) == 120);
    const uint64_t size = mem_multi_speller(ms_);
    ASSERT_GT(size, sizeof(multi_speller));
    const std::string file = file_image(ms_);
    ASSERT_EQ(file.size(), size);
    const std::vector<uint64_t> words = thread_speller_image_test::words_of(file);
    // Address words in the file are offsets from its start, so the first part, right after the
    // record, has offset 120.
    EXPECT_EQ(words[6], sizeof(multi_speller)) << "the identifier right after the record";
    // The identifier, ids, primary, secondary, reverse map, tokenizer and keys, in order.
    const size_t places[] = {6, 7, 8, 9, 11, 12, 14};
    // Strictly growing offsets show both the order of the parts and that none of them is absent,
    // as an absent one would be 0.
    for (size_t k = 1; k < std::size(places); k++)
        EXPECT_LT(words[places[k - 1]], words[places[k]]) << places[k];
    // The upper half of word 5 is the 32-bit field at byte 44. It must be written as the 3
    // positions in use, not as whatever capacity the heap arrays had.
    EXPECT_EQ(static_cast<uint32_t>(words[5] >> 32), 3u) << "room is the positions";
    for (size_t w = 1; w < 5; w++)
        EXPECT_EQ(words[w], 0u) << w;
    // The buffer image is the file image once its own address words are offsets (nested
    // records built in memory note theirs too).
    const std::string buffer = qv_test::buffer_image_as_offsets(ms_, mem_multi_speller, serialize_multi_speller);
    ASSERT_EQ(buffer.size(), file.size());
    const std::vector<uint64_t> a = thread_speller_image_test::words_of(buffer);
    // The one difference allowed is a nested record's own address, which the buffer notes in the
    // record's second word and the file leaves zero. If word 21 differs, it must hold 8 * 20 =
    // 160, the byte where that record starts.
    for (size_t w = 0; w < a.size(); w++) {
        if (a[w] != words[w]) {
            EXPECT_TRUE(w > 1 && words[w] == 0 && a[w] == 8 * (w - 1)) << "word " << w;
        }
    }
}

TEST_F(MultiSpellerImageTest, AbsentPartsTakeNoRoom)
{
    multi_speller *empty = init_multi_speller();
    ASSERT_NE(empty, nullptr);
    // With no parts the image is the bare record of 120 bytes.
    EXPECT_EQ(mem_multi_speller(empty), sizeof(multi_speller));
    const std::vector<uint64_t> words = thread_speller_image_test::words_of(file_image(empty));
    // Words 6 to 14 cover the places of all the parts, and zero is how an absent one is stored.
    for (size_t w = 6; w < 15; w++)
        EXPECT_EQ(words[w], 0u) << w;
    // A moved empty one finds nothing, as the original.
    std::vector<uint64_t> block(words);
    // The old base is null because the words of a file image are already offsets from zero.
    const image_extent extent = qv_test::extent_between(nullptr, block.data(), block.size() * 8);
    multi_speller *r = offset_pointers_multi_speller(reinterpret_cast<const multi_speller *>(block.data()), &extent);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(get_speller_multi_speller(r, EN, 0), nullptr);
    // Releases what the rebuilding made; the bytes themselves stay with the vector.
    rm_offset_multi_speller(r);
    rm_multi_speller(empty, 0);
}

TEST_F(MultiSpellerImageTest, AnImageMovedElsewhereSpellsLikeTheOriginal)
{
    // Taken from the original before anything is moved, as the reference for both passes.
    const std::string want = answers_of(ms_);
    const uint64_t size = mem_multi_speller(ms_);
    // Words of 8 bytes keep the block aligned for the record, and holding it on the heap lets the
    // test free it at a chosen moment.
    auto *built = new std::vector<uint64_t>(size / 8, 0);
    ASSERT_EQ(serialize_multi_speller(built->data(), ms_), size);
    // The copy is made while the first block still exists, so the two addresses must differ. The
    // first is then freed, and a pointer left unrelocated would reach into released memory.
    std::vector<uint64_t> moved(*built);
    delete built;
    // Both passes read the same moved block, so the first rebuilding must leave the image as it
    // found it.
    for (bool with_region : {false, true}) {
        SCOPED_TRACE(with_region ? "region" : "heap");
        plmr *region = with_region ? init_plmr(65536) : nullptr;
        multi_speller *r = deserialize_multi_speller(moved.data(), size, region);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->owner, MULTI_SPELLER_MAPPED_OWNER);
        // No spare room is claimed, so the record never appears able to take another entry in
        // place.
        EXPECT_EQ(r->room, r->nb_positions);
        EXPECT_EQ(answers_of(r), want);
        // Never grown: its arrays are not its own.
        qv_test::ErrorRecorder errors;
        thread_speller *more = ws_speller({"ja"});
        // The addition must be refused, and the new speller then still belongs to the caller, who
        // frees it on the next line.
        EXPECT_EQ(add_key_speller_multi_speller(r, "ja", more), 0);
        rm_thread_speller(more, more->owner);
        EXPECT_EQ(r->nb_positions, 3u);
        // This must do nothing, since the record is still valid for the call after it that really
        // releases it.
        rm_multi_speller(r, r->owner);   // left to its releaser
        rm_offset_multi_speller(r);
        // The region goes last, because the rebuilt parts may lie in it until they are released.
        free_plmr(region);
    }
}

TEST_F(MultiSpellerImageTest, MappedFilesAndSharedMemorySpellLikeTheOriginal)
{
    const std::string want = answers_of(ms_);
    const std::string built = dir_.at("built.ms"), direct = dir_.at("direct.ms");
    uint64_t size = 0;
    // Two writers are compared: one that also reports the image's size, and one that writes
    // directly. The direct file must equal the file image byte for byte; the other is held to its
    // size and its answers.
    ASSERT_EQ(create_mmapfile_multi_speller(ms_, built.c_str(), &size), 1);
    EXPECT_EQ(size, mem_multi_speller(ms_));
    ASSERT_EQ(create_mmapfile_direct_multi_speller(ms_, direct.c_str()), 1);
    EXPECT_TRUE(qv_test::bytes_of_file(direct) == file_image(ms_));
    for (const std::string &path : {built, direct}) {
        SCOPED_TRACE(path);
        multi_speller *mapped = get_mmap_multi_speller(path.c_str());
        ASSERT_NE(mapped, nullptr);
        EXPECT_NE(mapped->image_map, nullptr);
        EXPECT_EQ(mapped->image_length, size);
        EXPECT_EQ(answers_of(mapped), want);
        free_mmap_multi_speller(mapped);
    }
    // The same file is mapped once more with a region for the rebuilt parts, so the region must
    // outlive the mapping and is freed after it.
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    multi_speller *pooled = get_mmap_multi_speller_with_plmr(built.c_str(), region);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(answers_of(pooled), want);
    free_mmap_multi_speller(pooled);
    free_plmr(region);

    qv_test::ErrorRecorder errors;
    // The fixture's speller was never mapped, so this must raise the error and leave it whole; it
    // is written out again just below and released by the teardown.
    free_mmap_multi_speller(ms_);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
    // 200 bytes hold the 120-byte record and 80 bytes of the identifier, so the offsets of later
    // parts point past the end of the file.
    const std::string cut = dir_.write("cut.ms", file_image(ms_).substr(0, 200));
    EXPECT_EQ(get_mmap_multi_speller(cut.c_str()), nullptr);
    EXPECT_EQ(errors.last(), cut + ": corrupt image\n");

    const int key = qv_test::fresh_segment_key(0x4d530000);
    void *segment = share_mem_multi_speller(ms_, key, &size);
    // Some systems do not allow shared memory; the rest of the test is then skipped and not
    // counted as a failure.
    if (segment == nullptr)
        GTEST_SKIP() << "shmget refused here: " << errors.last();
    // Stays -1 if the segment's id was not found, which keeps the removal at the end from being
    // tried on a wrong id.
    int id = -1;
    qv_test::expect_owner_only_segment(key, &id);
    multi_speller *attached = get_shmem_multi_speller(key, size);
    // Not a fatal check: the segment must still be detached and removed below if attaching fails.
    EXPECT_NE(attached, nullptr);
    if (attached != nullptr) {
        EXPECT_EQ(answers_of(attached), want);
        free_shmem_multi_speller(attached);
    }
    // A System V segment outlives the process, so detaching is not enough and it is also marked
    // for removal by its id.
    qv_detach_shmem(segment);
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
}

TEST_F(MultiSpellerImageTest, DamagedImagesAreRefusedOrSafe)
{
    // Small parts only, so every word of the image is tried.
    thread_speller *fr = ws_speller({"chat", "le"});
    // A small identifier, tokenizer and one speller keep the image short while its main kinds of
    // part are still present.
    language_id *lid = lid_words::build_identifier({{FR, {"le", "chat"}}});
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    const uint32_t ids[] = {FR};
    multi_speller *small = build_multi_speller(1, lid, &fr, nullptr, ids, tk);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(add_key_speller_multi_speller(small, "de", ws_speller({"haus"})), 1);
    const std::string image = file_image(small);
    qv_test::ErrorRecorder errors;
    int refused = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        // Cleared for each copy, so the count below speaks of this copy and not of an earlier one.
        errors.raised().clear();
        multi_speller *r = offset_pointers_multi_speller(static_cast<const multi_speller *>(copy), &extent);
        // A refusal must be both a null result and a reported error; null alone would leave a
        // caller without a reason.
        if (r == nullptr) {
            EXPECT_GT(errors.count(), 0u) << "refused without an error";
            refused++;
            return;
        }
        // Some changed words do no harm to the structure, so a changed copy may be accepted, but a
        // shortened one may not.
        EXPECT_FALSE(cut) << "a cut image relocated";
        // The answers of an accepted copy are not compared, since the damage may have changed
        // them; the lookups have to finish without a fault. English is not in this speller, so the
        // path for a missing language runs too.
        for (int32_t lang : {EN, FR, DE})
            (void)get_speller_multi_speller(r, static_cast<uint32_t>(lang), 0);
        rm_offset_multi_speller(r);
    });
    // Guards against a loop that tried nothing or accepted everything.
    EXPECT_GT(refused, 0);
    rm_multi_speller(small, small->owner);
}

TEST_F(MultiSpellerImageTest, TheWritersSurviveEveryFailingWrite)
{
    const std::string file = file_image(ms_);
    // After all the failing attempts the complete output must still equal the image taken
    // beforehand, so a failed write leaves no mark on the speller.
    EXPECT_TRUE(qv_test::run_write_failure_loop([&](FILE *s) { return serialize_to_file_multi_speller(s, ms_) != 0; },
                                                256) == file);
    // This writer is compared by size alone, since a built image may hold address words that the
    // direct one leaves zero.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *s) { return write_mmapfile_multi_speller(ms_, s, nullptr) == 1; },
                                              256)
                  .size(),
              file.size());
}

TEST_F(MultiSpellerImageTest, RebuildingSurvivesEveryFailedAllocation)
{
    const std::vector<uint64_t> words = thread_speller_image_test::words_of(file_image(ms_));
    // The same constant words serve every attempt, so a rebuilding that fails halfway cannot have
    // altered the image for the next.
    const image_extent extent = qv_test::extent_between(nullptr, words.data(), words.size() * 8);
    qv_test::run_fault_loop(
        [&] { return offset_pointers_multi_speller(reinterpret_cast<const multi_speller *>(words.data()), &extent); },
        [](multi_speller *r) { rm_offset_multi_speller(r); }, 500);
}

// A language line may name a thread speller image: it is mapped, takes the line's excluded
// words, spells like the stored thread speller and goes with the configuration.
TEST_F(MultiSpellerImageTest, AConfigurationLoadsThreadSpellerImages)
{
    thread_speller *en = ws_speller({"the", "cat", "house", "dark", "horse"});
    ASSERT_NE(en, nullptr);
    ASSERT_EQ(create_mmapfile_thread_speller(en, dir_.at("en.ss").c_str(), nullptr), 1);
    // Taken before the speller is freed; from here on its answers can come from nowhere but the
    // stored image.
    const std::string want = cspeller_test::answers_of(en->whitespace);
    rm_thread_speller(en, en->owner);
    language_id *lid = lid_words::build_identifier({{EN, {"the", "cat", "house"}}, {FR, {"le", "chat"}}});
    ASSERT_EQ(save_language_id(dir_.at("lid.bin").c_str(), lid), 1);
    // Identifier and tokenizer are freed once saved, so the configuration has to load both from
    // their files.
    rm_language_id(lid, lid->owner);
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    ASSERT_EQ(save_tokenizer_o(dir_.at("letters.tkzo").c_str(), tk), 1);
    rm_tokenizer_o(tk, tk->owner);
    dir_.write("excluded.txt", "zorglub\n");
    // The files are named without a folder and have to be found beside the configuration. Both
    // languages name the same image, and just the English line adds excluded words.
    const std::string config = dir_.write(
        "multi.cfg", "LANGUAGEID:lid.bin\nTOKENIZER:letters.tkzo\nen:en.ss,EXCLUDED_WORDS=excluded.txt\nfr:en.ss\n");
    multi_speller *ms = load_config_file_multi_speller(config.c_str());
    ASSERT_NE(ms, nullptr);
    ASSERT_EQ(ms->nb_positions, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(ms->primary[i], nullptr);
        // A set image_map shows that the speller was mapped from its image and not built from
        // words.
        EXPECT_NE(ms->primary[i]->image_map, nullptr);
        EXPECT_EQ(cspeller_test::answers_of(ms->primary[i]->whitespace), want);
    }
    std::string word = "zorglub";
    // The excluded word counts as correct for English and not for French, so it is kept with its
    // own line and not in the image both of them use.
    EXPECT_EQ(is_word_correct_thread_speller(word.data(), ms->primary[0], nullptr), 1);
    EXPECT_EQ(is_word_correct_thread_speller(word.data(), ms->primary[1], nullptr), 0);
    // One release ends the whole configuration, including the mapped spellers, which the test
    // never frees itself.
    rm_multi_speller(ms, ms->owner);
}
