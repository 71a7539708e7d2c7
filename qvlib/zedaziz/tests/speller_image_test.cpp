// Speller images: the image built in memory and the one written straight to a file agree, a
// speller rebuilt elsewhere (heap, region, read-only mapping, shared memory) checks and
// suggests like the loaded one, absent parts take no room, phases get their hooks back, a
// core without checking automaton keeps its first-letter lists, and damaged images are refused.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_image.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/tests/speller_test_support.h"
#include "zedaziz/tests/speller_thread_support.h"

using qv_test::ErrorRecorder;
using speller_thread_test::answer;
using speller_thread_test::output_records;

namespace {

// What a speller says of each word: whether it is correct, and its suggestions with costs.
struct speller_answers {
    // Both vectors run parallel: entry i of each belongs to word i of the list that was asked. The
    // defaulted comparison is therefore order-sensitive, and it covers the suggestions as well as
    // the verdicts.
    std::vector<int> correct;
    std::vector<answer> suggestions;
    bool operator==(const speller_answers &) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It indexes
// suggestions by the length of correct, so the two must be filled together, as answers_with does.
void PrintTo(const speller_answers &a, std::ostream *os)
{
    for (size_t i = 0; i < a.correct.size(); i++) {
        *os << "\n  " << a.correct[i] << " ";
        speller_thread_test::PrintTo(a.suggestions[i], os);
    }
}

// Every word through engine, a caller's, as thread spellers use a shared speller.
speller_answers answers_with(const speller *sp, const std::vector<const char *> &words,
                             thread_speller_engine *engine)
{
    // The speller is const here and all scratch (word engine, edit distance, word state) comes
    // from the engine. Spellers that hold none of their own can thus be asked the same way as
    // loaded ones.
    speller_answers got;
    output_records out;
    for (const char *word : words) {
        // The check takes a writable char pointer and the words are string literals, so each one
        // is copied before it is handed over. The suggestion call takes the word as const and gets
        // the literal itself.
        std::string copy(word);
        got.correct.push_back(internal_is_word_correct_speller(copy.data(), sp, engine->word_engine));
        const uint32_t n = internal_suggest_correction_with_cost_speller(
            out.text(), out.offsets(), out.costs(), '|', word, const_cast<speller *>(sp), nullptr, engine->editd,
            engine->word_state);
        got.suggestions.push_back(out.read(n));
    }
    return got;
}

speller_answers answers_of(const speller *sp, const std::vector<const char *> &words)
{
    // The engine is made without a thread speller, so it is not bound to one and serves whatever
    // speller is passed.
    thread_speller_engine *engine = init_thread_speller_engine(nullptr);
    EXPECT_NE(engine, nullptr);
    // EXPECT does not stop the function, so a missing engine is handled here. The empty result
    // differs from any non-empty expected answers, which makes the caller's comparison fail too
    // instead of dereferencing null.
    if (engine == nullptr)
        return {};
    speller_answers got = answers_with(sp, words, engine);
    rm_thread_speller_engine(engine, 0);
    return got;
}

const std::vector<const char *> &english_words()
{
    // The list is built once, on first use, and keeps its order afterwards. Recorded answers are
    // matched to words by position, so the order must not vary between calls.
    static std::vector<const char *> words = [] {
        std::vector<const char *> all = speller_thread_test::misspellings();
        for (const char *w : {"the", "The", "THE", "address", "simple", "small", "houses", "XIV", "Smaller"})
            all.push_back(w);
        return all;
    }();
    return words;
}

const std::vector<const char *> &tiny_probe_words()
{
    // Tests refer to these by index: 0 is apple, 1 appel, 4 kiten and 7 qq. Add new words at the
    // end, or the expectations on correct[4] and correct[7] will look at other words.
    static const std::vector<const char *> words = {"apple", "appel", "Bath", "CAT", "kiten", "zoo", "thne", "qq"};
    return words;
}

// The image as a file written at offset 0 (places are offsets).
std::string file_image(const speller *sp)
{
    // The writer's return value is checked against mem_speller inside the callback, so each use of
    // this helper also verifies that the announced and the written size agree.
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(serialize_to_file_speller(f, sp), mem_speller(sp)); });
}

// The image built in a buffer, copied to a fresh one that is the only copy left (the first
// freed), and rebuilt there: another address than the one it was made for.
speller *rebuilt_elsewhere(const speller *sp, std::vector<uint64_t> &moved, plmr *region = nullptr)
{
    // The size is divided by 8 to allocate whole words, which also gives the buffer 8-byte
    // alignment. It relies on the size being a multiple of 8; a remainder would leave the buffer
    // short.
    const uint64_t size = mem_speller(sp);
    EXPECT_GT(size, sizeof(speller));
    auto *first = new std::vector<uint64_t>(size / 8, 0);
    EXPECT_EQ(serialize_speller(first->data(), sp), size);
    // The first buffer is still allocated while the copy is made, so the copy cannot land at the
    // same address. Once it is deleted, a pointer that was not relocated would dangle instead of
    // quietly reading the old image. The returned speller points into moved, which must outlive it
    // and must not be refilled while it is in use.
    moved = *first;
    delete first;
    ErrorRecorder errors;
    speller *back = deserialize_speller(moved.data(), size, region);
    // ASSERT macros cannot be used in a function that returns a value, so a failed rebuild is
    // recorded here and null is returned. Callers test the pointer again before using it.
    EXPECT_NE(back, nullptr) << errors.last();
    return back;
}

// Field values two rebuilt spellers must share: scalars alike, the same parts present.
void expect_equal_fields(const speller *a, const speller *b)
{
    // The ASSERTs further down leave only this helper, not the calling test, which goes on with
    // its own checks.
    EXPECT_EQ(a->mem, b->mem);
    EXPECT_EQ(a->germanic, b->germanic);
    EXPECT_EQ(a->initial_state, b->initial_state);
    EXPECT_EQ(a->context_match, b->context_match);
    EXPECT_EQ(a->encoding, b->encoding);
    EXPECT_EQ(a->owner, b->owner);
    // The two arrays must list the parts in the same order, because they are compared by index and
    // a failure names only that index.
    const void *parts_a[] = {a->core, a->user_dics, a->ignore_table, a->context, a->search_fso, a->accents,
                             a->word_tokenizer, a->tex_tokenizer, a->html_tokenizer, a->input_map, a->output_map,
                             a->context_matcher, a->phrases};
    const void *parts_b[] = {b->core, b->user_dics, b->ignore_table, b->context, b->search_fso, b->accents,
                             b->word_tokenizer, b->tex_tokenizer, b->html_tokenizer, b->input_map, b->output_map,
                             b->context_matcher, b->phrases};
    // Only presence is compared. The two spellers lie in different buffers, so the addresses
    // themselves are expected to differ.
    for (size_t i = 0; i < std::size(parts_a); i++)
        EXPECT_EQ(parts_a[i] == nullptr, parts_b[i] == nullptr) << "part " << i;
    ASSERT_NE(a->core, nullptr);
    ASSERT_NE(b->core, nullptr);
    EXPECT_EQ(a->core->checking_complete, b->core->checking_complete);
    EXPECT_EQ(a->core->main_fso->nb_states, b->core->main_fso->nb_states);
    // This compares sharing, not addresses: if one speller searches the core's main automaton
    // itself, the other must do so too and not hold a second copy.
    EXPECT_EQ(a->search_fso == a->core->main_fso, b->search_fso == b->core->main_fso);
    ASSERT_NE(a->context, nullptr);
    ASSERT_NE(b->context, nullptr);
    EXPECT_EQ(a->context->nb_phases, b->context->nb_phases);
    EXPECT_EQ(a->context->maxstates, b->context->maxstates);
    EXPECT_EQ(a->context->max_suggestions, b->context->max_suggestions);
    EXPECT_EQ(a->context->global_threshold, b->context->global_threshold);
    // The loop is bounded by both counts, since the EXPECT on nb_phases does not stop the helper
    // and the shorter array must not be overrun.
    for (uint32_t i = 0; i < a->context->nb_phases && i < b->context->nb_phases; i++) {
        // This one has to be fatal: after it, both slots are empty or both are filled, so testing
        // one pointer is enough before comparing the bytes.
        ASSERT_EQ(a->context->phases[i] == nullptr, b->context->phases[i] == nullptr);
        if (a->context->phases[i] != nullptr) {
            // The whole record is compared, hook pointers included. That works because both
            // spellers were rebuilt in this process, where a given function has one address.
            EXPECT_EQ(std::memcmp(a->context->phases[i], b->context->phases[i], sizeof(speller_phase)), 0) << i;
        }
    }
}

// The English speller is loaded once for the suite and its answers are recorded before the first
// test. A test that altered it would make later comparisons with english_answers_ fail, so tests
// that need changes build a tiny speller of their own.
class SpellerImageTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        english_ = speller_thread_test::english_speller();
        if (english_ != nullptr)
            english_answers_ = new speller_answers(answers_of(english_, english_words()));
    }
    static void TearDownTestSuite()
    {
        rm_speller(english_, 0);
        english_ = nullptr;
        delete english_answers_;
        english_answers_ = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies may use
        // english_ and english_answers_ without testing for null.
        ASSERT_NE(english_, nullptr);
        ASSERT_TRUE(speller_test::register_speller_test_kinds());
    }

    static speller *english_;
    static speller_answers *english_answers_;
    // GoogleTest constructs a new fixture object for each test, so files written here are not
    // shared between tests, unlike the static members above.
    qv_test::ScratchDir scratch_;
};

speller *SpellerImageTest::english_ = nullptr;
speller_answers *SpellerImageTest::english_answers_ = nullptr;

}   // namespace

TEST_F(SpellerImageTest, TheImageInMemoryAndTheDirectFileAreTheSameAndRebuildAlike)
{
    const uint64_t size = mem_speller(english_);
    ASSERT_GT(size, sizeof(speller));
    EXPECT_EQ(size % 8, 0u);
    const std::string file = file_image(english_);
    ASSERT_EQ(file.size(), size);
    // The buffer form holds places as addresses in its buffer while the file form holds offsets
    // from 0. The buffer image is brought to offsets first, and only then can the two be compared
    // byte for byte.
    EXPECT_TRUE(qv_test::buffer_image_as_offsets(english_, mem_speller, serialize_speller) == file);
    // The core follows the 216-byte record; the search automaton is the core's, stored once.
    std::vector<uint64_t> words(size / 8);
    // The bytes go into 8-byte words so that a field is read as words[offset / 8]. In this form a
    // pointer field holds the distance from the start of the image: core holds 216, because the
    // core is stored right behind the speller record.
    std::memcpy(words.data(), file.data(), size);
    // The base is 0 because the file image is made for offset 0. An image built in memory records
    // the address of its buffer instead.
    EXPECT_EQ(words[offsetof(speller, image_base) / 8], 0u);
    EXPECT_EQ(words[offsetof(speller, core) / 8], sizeof(speller));
    EXPECT_EQ(words[offsetof(speller, search_fso) / 8], sizeof(speller) + sizeof(speller_core));
    // Scratch and the editable ignore list belong to a running process and are written as null.
    // This is why a rebuilt speller needs an engine from its caller.
    for (size_t field : {offsetof(speller, engine), offsetof(speller, ignore), offsetof(speller, word_state),
                         offsetof(speller, word_engine)})
        EXPECT_EQ(words[field / 8], 0u) << field;

    // The file image is rebuilt from base 0 and the other from a freed buffer's address, so both
    // forms of the image pass through the same relocation and must end up alike.
    speller *from_file = deserialize_speller(words.data(), size, nullptr);
    std::vector<uint64_t> moved;
    speller *from_memory = rebuilt_elsewhere(english_, moved);
    ASSERT_NE(from_file, nullptr);
    ASSERT_NE(from_memory, nullptr);
    expect_equal_fields(from_file, from_memory);
    EXPECT_EQ(answers_of(from_file, english_words()), *english_answers_);
    // Throughout these tests a speller rebuilt from an image is removed with -1 and one that owns
    // its parts with 0. The image bytes themselves belong to the vector, which releases them at
    // the end of the scope.
    rm_speller(from_file, -1);
    rm_speller(from_memory, -1);
}

TEST_F(SpellerImageTest, MappedFilesCheckAndSuggestLikeTheLoadedSpeller)
{
    const std::string built = scratch_.at("en.ss");
    const std::string direct = scratch_.at("en-direct.ss");
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_speller(english_, built.c_str(), &size), 1);
    EXPECT_EQ(size, mem_speller(english_));
    // The direct writer reports no size. The size obtained from the first writer is used for both
    // files in the loop below, which holds because the two images are the same bytes.
    ASSERT_EQ(create_mmapfile_direct_speller(english_, direct.c_str()), 1);
    for (const std::string &path : {built, direct}) {
        SCOPED_TRACE(path);
        ErrorRecorder errors;
        speller *mapped = get_mmap_speller(path.c_str());
        ASSERT_NE(mapped, nullptr) << errors.last();
        EXPECT_EQ(mapped->owner, -1);
        EXPECT_NE(mapped->image_map, nullptr);
        EXPECT_EQ(mapped->image_length, size);
        // Without a region from the caller, the mapped speller keeps a pool of its own for the
        // rebuilt records. With one, as further down, image_pool stays null and the caller frees
        // the region.
        EXPECT_NE(mapped->image_pool, nullptr);
        EXPECT_EQ(mapped->engine, nullptr);
        EXPECT_EQ(mapped->word_engine, nullptr);
        EXPECT_EQ(answers_of(mapped, english_words()), *english_answers_);
        free_mmap_speller(mapped);
    }
    // With the caller's region the records go with it.
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    speller *mapped = get_mmap_speller_with_plmr(built.c_str(), region);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->image_pool, nullptr);
    EXPECT_EQ(answers_of(mapped, english_words()), *english_answers_);
    // The order matters: the speller's records lie in the region, so it must be released while the
    // region still exists.
    free_mmap_speller(mapped);
    free_plmr(region);
}

TEST_F(SpellerImageTest, ImageAtAnotherAddressAnswersAlikeFromTheHeapOrARegion)
{
    std::vector<uint64_t> moved;
    speller *back = rebuilt_elsewhere(english_, moved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(answers_of(back, english_words()), *english_answers_);
    rm_speller(back, -1);   // a heap rebuild frees what relocation made

    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    // Refilling moved is allowed only because the heap rebuild that pointed into it has just been
    // removed. The region takes over the records alone; the tables are still read from moved.
    back = rebuilt_elsewhere(english_, moved, region);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(answers_of(back, english_words()), *english_answers_);
    rm_speller(back, -1);   // its heap pieces; the records go with the region
    free_plmr(region);
}

TEST_F(SpellerImageTest, ARebuiltSpellerHasNoScratchOfItsOwn)
{
    std::vector<uint64_t> moved;
    speller *back = rebuilt_elsewhere(english_, moved);
    ASSERT_NE(back, nullptr);
    ErrorRecorder errors;
    char word[] = "the";
    // Zero is also what a misspelled word returns, so the return value alone would not show a
    // refusal. The recorded error text tells the two apart.
    EXPECT_EQ(is_word_correct_speller(word, back), 0);
    EXPECT_NE(errors.last().find("no word engine of its own"), std::string::npos) << errors.last();
    // Through a thread speller each caller brings its scratch.
    thread_speller *ts = init_thread_speller(back, nullptr);
    ASSERT_NE(ts, nullptr);
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    output_records out;
    const answer got = speller_thread_test::thread_correction(out, "adress", ts, engine);
    EXPECT_GT(got.n, 0u);
    rm_thread_speller_engine(engine, 0);
    rm_thread_speller(ts, 0);   // releases the rebuilt speller with it
}

TEST_F(SpellerImageTest, AnImageAtItsOwnAddressRebuildsWithDistanceZero)
{
    const uint64_t size = mem_speller(english_);
    std::vector<uint64_t> buffer(size / 8, 0);
    ASSERT_EQ(serialize_speller(buffer.data(), english_), size);
    const auto *record = reinterpret_cast<const speller *>(buffer.data());
    // The image records the address it was built for, and relocation works from the distance
    // between that address and where the image lies now. Here the buffer was never moved, so the
    // distance is 0 and rebuilding must still work as usual.
    EXPECT_EQ(record->image_base, buffer.data());
    const image_extent extent =
        image_extent_of(buffer.data(), size, reinterpret_cast<uintptr_t>(record->image_base), nullptr);
    EXPECT_EQ(extent.offset, 0u);
    speller *back = deserialize_speller(buffer.data(), size, nullptr);
    ASSERT_NE(back, nullptr);
    // The automaton is stored once, so both pointers must come back equal. Two separate rebuilds
    // of it would break this identity.
    EXPECT_EQ(back->core->main_fso, back->search_fso);
    EXPECT_EQ(answers_of(back, english_words()), *english_answers_);
    rm_speller(back, -1);
}

TEST_F(SpellerImageTest, FreeMmapRefusesASpellerNotObtainedByMapping)
{
    std::vector<uint64_t> moved;
    speller *back = rebuilt_elsewhere(english_, moved);
    ASSERT_NE(back, nullptr);
    // One speller was loaded and the other rebuilt on the heap, so neither came from a mapping.
    // The refusal must leave both untouched: english_ is asked again afterwards, and back is still
    // removed in the ordinary way.
    for (speller *sp : {english_, back}) {
        ErrorRecorder errors;
        free_mmap_speller(sp);
        EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
    }
    EXPECT_EQ(answers_of(english_, english_words()), *english_answers_);   // left alone
    rm_speller(back, -1);
}

TEST_F(SpellerImageTest, RebuiltPhasesGetTheirHooksBackFromTheirSwitches)
{
    const speller_context *context = english_->context;
    ASSERT_EQ(context->nb_phases, 3u);
    bool phonetic = false, blanks = false;
    // Both kinds of hook must occur in the loaded phases. Otherwise the comparisons below would
    // only match null with null and prove nothing about restoring them.
    for (uint32_t i = 0; i < context->nb_phases; i++) {
        phonetic |= context->phases[i]->rescore_hook != nullptr;
        blanks |= context->phases[i]->filter_hook != nullptr;
    }
    ASSERT_TRUE(phonetic && blanks);   // the English phases use both
    std::vector<uint64_t> moved;
    speller *back = rebuilt_elsewhere(english_, moved);
    ASSERT_NE(back, nullptr);
    const char *image = reinterpret_cast<const char *>(moved.data());
    for (uint32_t i = 0; i < context->nb_phases; i++) {
        SCOPED_TRACE(i);
        const speller_phase *original = context->phases[i];
        // The rebuilt phase has to lie outside the image, because its hooks are code addresses
        // that are valid in one process only, while the image may be shared between several.
        const speller_phase *rebuilt = back->context->phases[i];
        EXPECT_EQ(rebuilt->image_marker, SPELLER_PHASE_IMAGE_MARKER);
        EXPECT_EQ(rebuilt->rescore_hook, original->rescore_hook);
        EXPECT_EQ(rebuilt->filter_hook, original->filter_hook);
        EXPECT_EQ(rebuilt->phase_scale, original->phase_scale);
        // The image itself holds no code address.
        EXPECT_FALSE(image <= reinterpret_cast<const char *>(rebuilt) &&
                     reinterpret_cast<const char *>(rebuilt) < image + moved.size() * 8);
    }
    // The image of a phase on its own: hooks as none, marker 0.
    const speller_phase *with_hooks =
        context->phases[1]->rescore_hook != nullptr ? context->phases[1] : context->phases[0];
    // Here the phase is serialized without being rebuilt. The hooks are left out and the marker is
    // 0, whereas a rebuilt phase carries SPELLER_PHASE_IMAGE_MARKER.
    speller_phase image_of_phase{};
    ASSERT_EQ(serialize_speller_phase(&image_of_phase, with_hooks), sizeof(speller_phase));
    EXPECT_EQ(image_of_phase.rescore_hook, nullptr);
    EXPECT_EQ(image_of_phase.filter_hook, nullptr);
    EXPECT_EQ(image_of_phase.image_marker, 0u);
    rm_speller(back, -1);
}

// Spellers over the tiny core: checking without a checking automaton walks the first-letter
// lists, which the image carries after the table indexing them.
TEST_F(SpellerImageTest, ACoreWithoutCheckingAutomatonKeepsItsFirstLetterListsInTheImage)
{
    for (bool with_checking : {false, true}) {
        SCOPED_TRACE(with_checking);
        speller *sp = speller_test::make_tiny_speller_with_cheap_phase(with_checking);
        ASSERT_NE(sp, nullptr);
        ASSERT_EQ(sp->core->checking_fso == nullptr, !with_checking);
        const speller_answers want = answers_of(sp, tiny_probe_words());
        // One accepted and one rejected word show that the original speller really discriminates
        // before its answers serve as the standard for the rebuilt one.
        EXPECT_EQ(want.correct[0], 1);   // apple
        EXPECT_EQ(want.correct[1], 0);   // appel
        std::vector<uint64_t> moved;
        speller *back = rebuilt_elsewhere(sp, moved);
        ASSERT_NE(back, nullptr);
        const speller_core *core = back->core;
        EXPECT_EQ(core->owner, -1);
        const char *begin = reinterpret_cast<const char *>(moved.data());
        const char *end = begin + moved.size() * 8;
        // The range is half-open: the first byte of the image counts as inside, the address just
        // past its last byte does not.
        auto inside = [&](const void *p) {
            return begin <= static_cast<const char *>(p) && static_cast<const char *>(p) < end;
        };
        if (with_checking) {
            EXPECT_EQ(core->first_trans_undet_states, nullptr);
            EXPECT_TRUE(inside(core->first_trans));
        } else {
            // Without a checking automaton the table takes 1024 bytes and the lists start directly
            // behind it. A table at image offset 4096, for example, puts the lists at 5120.
            ASSERT_NE(core->first_trans_undet_states, nullptr);
            EXPECT_TRUE(inside(core->first_trans_undet));
            EXPECT_TRUE(inside(core->first_trans_undet_states));
            EXPECT_EQ(reinterpret_cast<const char *>(core->first_trans_undet_states),
                      reinterpret_cast<const char *>(core->first_trans_undet) + 1024);
        }
        EXPECT_EQ(answers_of(back, tiny_probe_words()), want);
        rm_speller(back, -1);
        rm_speller(sp, 0);
    }
}

TEST_F(SpellerImageTest, AbsentPartsTakeNoRoomAndStayNull)
{
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(false);
    ASSERT_NE(sp, nullptr);
    ASSERT_EQ(sp->accents, nullptr);
    const uint64_t plain = mem_speller(sp);
    std::vector<uint64_t> words(plain / 8);
    // The temporary string lives until the end of this statement, so copying out of it is valid.
    // Its length equals plain, which file_image itself checks.
    std::memcpy(words.data(), file_image(sp).data(), plain);
    for (size_t field : {offsetof(speller, ignore_table), offsetof(speller, accents), offsetof(speller, input_map),
                         offsetof(speller, output_map), offsetof(speller, context_matcher),
                         offsetof(speller, phrases)})
        EXPECT_EQ(words[field / 8], 0u) << field;
    std::vector<uint64_t> moved;
    speller *back = rebuilt_elsewhere(sp, moved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->accents, nullptr);
    EXPECT_EQ(back->input_map, nullptr);
    EXPECT_EQ(back->context_matcher, nullptr);
    EXPECT_EQ(back->phrases, nullptr);
    rm_speller(back, -1);
    // Byte maps take 256 bytes each, used in place.
    unsigned char codes[256];
    for (int i = 0; i < 256; i++)
        codes[i] = static_cast<unsigned char>(i);
    ASSERT_EQ(localize_speller(sp, codes, codes), 1);
    // Two maps of 256 bytes add 512 in all, with no padding, since 256 is already a multiple of 8.
    // An image of 20000 bytes would grow to 20512, and the output map starts 256 bytes after the
    // input map.
    EXPECT_EQ(mem_speller(sp), plain + 512);
    back = rebuilt_elsewhere(sp, moved);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back->input_map, sp->input_map, 256), 0);
    EXPECT_EQ(reinterpret_cast<const char *>(back->output_map), reinterpret_cast<const char *>(back->input_map) + 256);
    rm_speller(back, -1);
    rm_speller(sp, 0);
}

// The editable ignore list is carried as its table; user dictionaries with their words.
TEST_F(SpellerImageTest, IgnoredWordsAndUserDictionariesAreCarried)
{
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(false);
    ASSERT_NE(sp, nullptr);
    char ignored[] = "qq";
    ignore_word_speller(sp, ignored);
    // The loaded speller keeps ignored words in its editable list. In the rebuilt one that pointer
    // is null and ignore_table answers instead, so code must not expect ignore to be set after a
    // rebuild.
    ASSERT_NE(sp->ignore, nullptr);
    const uint32_t dic = new_user_dic_speller(sp);
    ASSERT_NE(dic, QV_NONE);
    char added[] = "kiten";
    ASSERT_EQ(add_word_user_dic_speller(dic, sp, added), 1);
    ASSERT_EQ(hardwire_activate_user_dic_speller(sp, dic), 1);
    // The answers are taken after both additions, so they include the user word and the ignored
    // word. The next two checks confirm that these count before the rebuilt speller is compared
    // with them.
    const speller_answers want = answers_of(sp, tiny_probe_words());
    EXPECT_EQ(want.correct[4], 1);   // kiten, a user word
    EXPECT_EQ(want.correct[7], 1);   // qq, ignored

    std::vector<uint64_t> moved;
    ErrorRecorder errors;
    speller *back = rebuilt_elsewhere(sp, moved);
    ASSERT_NE(back, nullptr) << errors.last();
    EXPECT_EQ(back->ignore, nullptr);
    EXPECT_NE(back->ignore_table, nullptr);
    ASSERT_NE(back->user_dics, nullptr);
    EXPECT_EQ(back->user_dics->nb_dics, sp->user_dics->nb_dics);
    EXPECT_EQ(back->user_dics->nb_active, sp->user_dics->nb_active);
    EXPECT_EQ(answers_of(back, tiny_probe_words()), want);
    rm_speller(back, -1);
    rm_speller(sp, 0);
}

// A rebuilt speller's dictionaries, ignore table and search automaton lie in a mapping other
// processes share: every call that would change them is refused, and the answers stay.
TEST_F(SpellerImageTest, ARebuiltSpellerRefusesEveryChangeToItsDictionaries)
{
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(false);
    ASSERT_NE(sp, nullptr);
    const uint32_t dic = new_user_dic_speller(sp);
    ASSERT_NE(dic, QV_NONE);
    char added[] = "kiten";
    ASSERT_EQ(add_word_user_dic_speller(dic, sp, added), 1);
    // The second dictionary gives the activation call below something that exists but is not
    // active, so its refusal is not just an answer to an unknown index.
    ASSERT_NE(new_user_dic_speller(sp), QV_NONE);   // a second one, inactive
    ASSERT_EQ(hardwire_activate_user_dic_speller(sp, dic), 1);
    std::vector<uint64_t> moved;
    speller *back = rebuilt_elsewhere(sp, moved);
    ASSERT_NE(back, nullptr);
    const speller_answers want = answers_of(back, tiny_probe_words());

    ErrorRecorder errors;
    char word[] = "zzz";
    EXPECT_EQ(new_user_dic_speller(back), QV_NONE);
    EXPECT_EQ(add_word_user_dic_speller(dic, back, word), 0);
    // The engine is borrowed from sp because back has none. The refusal then comes from the image
    // being read-only and not from missing scratch.
    EXPECT_EQ(add_word_current_user_dic_speller_with_engine(back, word, sp->word_engine), 0u);
    EXPECT_EQ(activate_user_dic_speller(back, dic + 1), 0);
    EXPECT_EQ(hardwire_activate_user_dics_speller(back, 0, 2), 0u);
    EXPECT_EQ(deactivate_user_dic_speller(back, dic), 0);
    EXPECT_EQ(rm_user_dic_speller(back, dic), 0);
    // This call gives no result to test, so the refusal is seen from ignore staying null.
    ignore_word_speller(back, word);
    EXPECT_EQ(back->ignore, nullptr);
    EXPECT_EQ(back->user_dics->nb_dics, 2u);
    EXPECT_NE(errors.last().find("read-only image"), std::string::npos) << errors.last();
    EXPECT_EQ(answers_of(back, tiny_probe_words()), want);
    rm_speller(back, -1);
    rm_speller(sp, 0);
}

// Its core, phases and byte maps lie there too: replacing or rewriting them is refused.
TEST_F(SpellerImageTest, ARebuiltSpellerRefusesANewCorePhaseOrByteMap)
{
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(false);
    ASSERT_NE(sp, nullptr);
    std::vector<uint64_t> moved;
    speller *back = rebuilt_elsewhere(sp, moved);
    ASSERT_NE(back, nullptr);
    const speller_answers want = answers_of(back, tiny_probe_words());
    const uint32_t phases = back->context->nb_phases;

    ErrorRecorder errors;
    speller_phase *phase = init_speller_phase();
    ASSERT_NE(phase, nullptr);
    EXPECT_EQ(set_phase_speller(back, phase, phases + 3), 0);
    // A refused phase was not taken over and is still the caller's to free. When setting it
    // succeeds, as with the context in a later test, the phase goes with its context.
    free_speller_phase(phase);
    EXPECT_EQ(back->context->nb_phases, phases);
    unsigned char codes[256];
    // The reversed map changes every byte code, for instance 97 (a) becomes 158. If it were
    // applied despite the refusal, the answers compared below would be likely to show it.
    for (int i = 0; i < 256; i++)
        codes[i] = static_cast<unsigned char>(255 - i);
    EXPECT_EQ(localize_speller(back, codes, codes), 0);
    // The core belongs to sp. Since the call is refused, ownership does not move, and sp still
    // releases the core at the end.
    EXPECT_EQ(set_core_speller(back, sp->core), 0);
    EXPECT_NE(errors.last().find("read-only image"), std::string::npos) << errors.last();
    EXPECT_EQ(answers_of(back, tiny_probe_words()), want);
    rm_speller(back, -1);
    rm_speller(sp, 0);
}

TEST_F(SpellerImageTest, SharedMemoryRoundTrip)
{
    const int key = qv_test::fresh_segment_key(0x53500000);
    uint64_t size = 0;
    void *segment = nullptr;
    {
        ErrorRecorder errors;
        segment = share_mem_speller(english_, key, &size);
        // Some systems do not permit the segment, which says nothing about the image, so the test
        // is skipped and not failed.
        if (segment == nullptr)
            GTEST_SKIP() << "shmget refused here: " << errors.last();
    }
    int id = -1;
    qv_test::expect_owner_only_segment(key, &id);
    EXPECT_EQ(size, mem_speller(english_));
    // Two clients attach one after the other. The second shows that releasing the first left the
    // shared image intact.
    for (int client = 0; client < 2; client++) {
        speller *shared = get_shmem_speller(key, size);
        // This is an EXPECT with a break and not an ASSERT, so that the cleanup below is always
        // reached. A System V segment outlives the process until it is removed explicitly.
        EXPECT_NE(shared, nullptr);
        if (shared == nullptr)
            break;
        EXPECT_EQ(answers_of(shared, english_words()), *english_answers_);
        free_shmem_speller(shared);
    }
    qv_detach_shmem(segment);
    // Detaching only drops this process's view; IPC_RMID is what removes the segment. The id stays
    // -1 if it was not found, and then there is nothing to remove.
    if (id >= 0)
        shmctl(id, IPC_RMID, nullptr);
}

TEST_F(SpellerImageTest, TheWritersSurviveEveryFailingWrite)
{
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(false);
    ASSERT_NE(sp, nullptr);
    // A run counts as successful only if the writer returns the full size. The bytes of the
    // successful write are then compared with an undisturbed one, so earlier failures must leave
    // no trace in the speller.
    const std::string bytes = qv_test::run_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_speller(file, sp) == mem_speller(sp); }, 256);
    EXPECT_EQ(bytes, file_image(sp));
    qv_test::run_write_failure_loop([&](FILE *file) { return write_mmapfile_speller(sp, file, nullptr) == 1; }, 256);
    // A full disk under the named-file writers: failure, and no partial file left.
    const std::string path = scratch_.at("full.ss");
    {
        // The first-letter table alone takes 1024 bytes, so a limit of 1000 cannot hold the image
        // and both writers must fail. The limit ends with this scope, and the checks below run
        // without it.
        qv_test::FileSizeLimit limit(1000);
        ErrorRecorder errors;
        EXPECT_EQ(create_mmapfile_direct_speller(sp, path.c_str()), 0);
        EXPECT_EQ(create_mmapfile_speller(sp, path.c_str(), nullptr), 0);
    }
    EXPECT_FALSE(qv_test::exists(path));
    ErrorRecorder errors;
    // The directory none is never created, so opening fails before anything is written. The error
    // must name the path that was asked for.
    EXPECT_EQ(create_mmapfile_speller(sp, scratch_.at("none/x.ss").c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), scratch_.at("none/x.ss") + ": cannot open file for writing\n");
    EXPECT_EQ(get_mmap_speller(scratch_.at("absent.ss").c_str()), nullptr);
    EXPECT_EQ(errors.last(), scratch_.at("absent.ss") + ": cannot open file\n");
    rm_speller(sp, 0);
}

TEST_F(SpellerImageTest, ATruncatedFileIsRefusedAsCorrupt)
{
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(false);
    ASSERT_NE(sp, nullptr);
    const std::string file = file_image(sp);
    const uint64_t size = file.size();
    // A truncated file maps and is refused.
    const std::string cut = scratch_.write("cut.ss", file.substr(0, size / 2));
    {
        ErrorRecorder errors;
        EXPECT_EQ(get_mmap_speller(cut.c_str()), nullptr);
        EXPECT_NE(errors.last().find("corrupt image"), std::string::npos) << errors.last();
    }
    rm_speller(sp, 0);
}

// Every damaged copy of a tiny speller's direct image (with and without checking automaton:
// cut, a word flipped or zeroed) is refused with one error, or checks words (and, for a
// sample, suggests) within its tables.
TEST_F(SpellerImageTest, DamagedImagesAreRefusedOrCheckAndSuggestSafely)
{
    // A few words, checked and corrected with one engine: thousands of copies are tried.
    const std::vector<const char *> damage_probe_words = {"apple", "kiten", "thne"};
    thread_speller_engine *engine = init_thread_speller_engine(nullptr);
    ASSERT_NE(engine, nullptr);
    for (bool checking : {false, true}) {
        SCOPED_TRACE(checking ? "with checking automaton" : "without checking automaton");
        speller *sp = speller_test::make_tiny_speller_with_cheap_phase(checking);
        ASSERT_NE(sp, nullptr);
        const std::string image = file_image(sp);
        // The image is a separate string by now, so the speller it came from can go before the
        // damaged copies are tried.
        rm_speller(sp, 0);
        ErrorRecorder errors;
        int survived = 0;
        qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
            // Errors are cleared for each copy, so the count below belongs to this copy alone.
            errors.raised().clear();
            speller *back = copy != nullptr ? offset_pointers_speller(static_cast<const speller *>(copy), &extent)
                                            : nullptr;
            if (back == nullptr) {
                // A non-null copy that is refused must raise exactly one error. A null copy was
                // never handed to the relocation, so none is expected.
                EXPECT_EQ(errors.count(), copy != nullptr ? 1u : 0u) << errors.last();
                return;
            }
            EXPECT_FALSE(cut) << "a cut image relocated";
            // Every survivor checks words; every eighth also corrects (searches are the slow part).
            if (survived++ % 8 == 0) {
                (void)answers_with(back, damage_probe_words, engine);
            } else {
                for (const char *word : damage_probe_words) {
                    std::string copy_of(word);
                    (void)internal_is_word_correct_speller(copy_of.data(), back, engine->word_engine);
                }
            }
            rm_speller(back, -1);
        });
        // If every copy were refused, the checks on survivors would never have run and the test
        // would pass without exercising them.
        EXPECT_GT(survived, 0);
    }
    rm_thread_speller_engine(engine, 0);
}

namespace {

// The image of one part built in a buffer, moved to a fresh one, and rebuilt there.
template <typename T, typename Mem, typename Serialize, typename Rebuild>
T *part_elsewhere(const T *part, Mem mem, Serialize serialize, Rebuild rebuild, std::vector<uint64_t> &moved)
{
    const uint64_t size = mem(part);
    EXPECT_GE(size, amem_size(sizeof(T)));
    std::vector<uint64_t> built(size / 8, 0);
    EXPECT_EQ(serialize(built.data(), part), size);
    moved = built;
    // The extent carries the distance from built to moved. Both buffers exist at this point, so it
    // cannot be zero. built is gone once this function returns, so the result may refer only to
    // moved and to records made by the rebuild.
    const image_extent extent = image_extent_of(moved.data(), size, reinterpret_cast<uintptr_t>(built.data()), nullptr);
    ErrorRecorder errors;
    T *back = rebuild(reinterpret_cast<const T *>(moved.data()), &extent);
    EXPECT_NE(back, nullptr) << errors.last();
    return back;
}

}   // namespace

// Each part on its own, as the thread speller's and query speller's images hold them.
TEST_F(SpellerImageTest, EachPartRebuildsOnItsOwnAtAnotherAddress)
{
    std::vector<uint64_t> moved;
    // A context whose first slots were skipped keeps them empty.
    speller_context *context = init_speller_context();
    ASSERT_NE(context, nullptr);
    speller_phase *phase = init_speller_phase();
    phase->do_whitespaceinsertion = 1;
    // Filling slot 2 of an empty context makes nb_phases 3, the highest slot plus one, with slots
    // 0 and 1 null. Code that walks the phases must therefore skip empty slots.
    ASSERT_EQ(set_phase_speller_context(context, phase, 2), 1);
    speller_context *context_back = part_elsewhere(context, mem_speller_context, serialize_speller_context,
                                                   offset_pointers_speller_context, moved);
    ASSERT_NE(context_back, nullptr);
    EXPECT_EQ(context_back->owner, -1);
    ASSERT_EQ(context_back->nb_phases, 3u);
    EXPECT_EQ(context_back->phases[0], nullptr);
    EXPECT_EQ(context_back->phases[1], nullptr);
    ASSERT_NE(context_back->phases[2], nullptr);
    // Only the whitespace switch was set, so the rebuild must derive filter_whitespace from it and
    // leave the other hook empty.
    EXPECT_EQ(context_back->phases[2]->filter_hook, filter_whitespace);
    EXPECT_EQ(context_back->phases[2]->rescore_hook, nullptr);
    EXPECT_EQ(context_back->maxstates, context->maxstates);
    rm_speller_context(context_back, -1);
    rm_speller_context(context, 0);

    // A user dictionary and its set, the words kept.
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(true);
    ASSERT_NE(sp, nullptr);
    const uint32_t index = new_user_dic_speller(sp);
    char word[] = "zebra";
    ASSERT_EQ(add_word_user_dic_speller(index, sp, word), 1);
    const user_dic *dic = sp->user_dics->dics[index];
    user_dic *dic_back = part_elsewhere(dic, mem_user_dic, serialize_user_dic, offset_pointers_user_dic, moved);
    ASSERT_NE(dic_back, nullptr);
    EXPECT_EQ(dic_back->nb_words, dic->nb_words);
    EXPECT_EQ(dic_back->automaton->nb_states, dic->automaton->nb_states);
    rm_user_dic(dic_back, -1);
    // moved is filled again here, which is allowed because the single dictionary rebuilt in it has
    // been removed. The set stores its dictionaries along with it, so the word must come back
    // through dics[index].
    user_dic_set *set_back =
        part_elsewhere(static_cast<const user_dic_set *>(sp->user_dics), mem_user_dic_set, serialize_user_dic_set,
                       offset_pointers_user_dic_set, moved);
    ASSERT_NE(set_back, nullptr);
    EXPECT_EQ(set_back->nb_dics, sp->user_dics->nb_dics);
    EXPECT_EQ(set_back->current, sp->user_dics->current);
    ASSERT_NE(set_back->dics[index], nullptr);
    EXPECT_EQ(set_back->dics[index]->nb_words, 1u);
    rm_user_dic_set(set_back, -1);

    // The core over a checking automaton: its tables stay in the image.
    speller_core *core_back = part_elsewhere(static_cast<const speller_core *>(sp->core), mem_speller_core,
                                             serialize_speller_core, offset_pointers_speller_core, moved);
    ASSERT_NE(core_back, nullptr);
    EXPECT_EQ(std::memcmp(core_back->first_trans, sp->core->first_trans, 1024), 0);
    EXPECT_EQ(core_back->checking_fso->nb_states, sp->core->checking_fso->nb_states);
    rm_speller_core(core_back, -1);
    rm_speller(sp, 0);
}

// A part without an image makes the whole image refused: no file, no segment, never an
// empty image reported as written.
TEST_F(SpellerImageTest, APartWithoutImageWritesNoImage)
{
    speller *sp = speller_test::make_tiny_speller_with_cheap_phase(false);
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->word_tokenizer, nullptr);
    const tokenizer_o_slots saved = sp->word_tokenizer->slots;
    // Clearing the size slot makes this tokenizer look like a kind that has no memory image, while
    // the rest of the speller stays valid.
    sp->word_tokenizer->slots.mem = nullptr;
    const std::string path = scratch_.at("none.ss");
    {
        ErrorRecorder errors;
        // A single part without an image turns the total into 0 instead of being left out of the
        // sum. The writers below can then refuse before they create anything.
        EXPECT_EQ(mem_speller(sp), 0u);
        EXPECT_EQ(errors.last(), "Memory images are not available for this type of tokenizer.");
        // The size starts at 1 so that finding 0 afterwards proves the failing call wrote it.
        uint64_t size = 1;
        EXPECT_EQ(create_mmapfile_speller(sp, path.c_str(), &size), 0);
        EXPECT_EQ(size, 0u);
        EXPECT_FALSE(qv_test::exists(path));
        EXPECT_EQ(create_mmapfile_direct_speller(sp, path.c_str()), 0);
        EXPECT_FALSE(qv_test::exists(path));
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(write_mmapfile_speller(sp, file, nullptr), 0);
        EXPECT_EQ(ftell(file), 0);
        p_fclose(file);
        const int key = qv_test::fresh_segment_key(0x53510000);
        void *segment = share_mem_speller(sp, key, nullptr);
        EXPECT_EQ(segment, nullptr);
        if (segment != nullptr)
            qv_detach_shmem(segment);
        // With size 0 and no creation flag, shmget only looks up an existing segment. A segment
        // left behind by mistake is removed, so a failing run does not leak it.
        if (const int id = shmget(key, 0, 0); id >= 0)
            shmctl(id, IPC_RMID, nullptr);
    }
    // The slots are put back before the speller is removed, so that the tokenizer is released
    // through its own complete table.
    sp->word_tokenizer->slots = saved;
    rm_speller(sp, 0);
}
