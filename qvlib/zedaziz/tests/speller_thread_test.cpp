/*
 * Exercises a speller shared through a thread speller, on one thread: the owner numbers given to
 * the calls stand in for threads. The thread speller holds the shared data, while an engine made
 * from it carries the word state and word engine that a correction or check writes to. Most tests
 * build a small speller, wrap it, and compare answers, stored bytes or use counts before and after
 * a step. Once a speller is wrapped, the tests release it through rm_thread_speller and not
 * directly. Owner numbers must match on release, otherwise the use count stays as it was.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvstd/binio.h"
#include "qvstd/edit_distance.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"
#include "zedaziz/tests/cspeller_test_support.h"
#include "zedaziz/tests/speller_test_support.h"
#include "zedaziz/tests/speller_thread_support.h"

using namespace speller_thread_test;

namespace {

// Compared whole with the last recorded error, so the spelling here has to stay letter for letter
// that of the message the speller reports.
const char kStateLent[] = "The speller cannot recognize several word simultenously.";
// The stored word that takes the place of an absent part. A thread speller without speller and
// white-space speller ends in two of these.
const std::string kNone = qv_test::le32(static_cast<int32_t>(QV_NONE));

// Registers the speller kinds once, before the first test of the suite, because the tests build
// and read back spellers without registering anything themselves.
class ThreadSpellerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { speller_test::register_speller_test_kinds(); }
};

// A tiny speller with the English data's cheap phase: small enough to cut its stored form
// at every length.
speller *tiny_speller_with_phase()
{
    return speller_test::make_tiny_speller_with_cheap_phase(true);
}

// The writer reports success as a nonzero number, which the lambda turns into the bool that the
// byte collector expects. The same lambda form is handed to the write failure loops further down.
std::string stored_thread_speller(const thread_speller *ts)
{
    return qv_test::bytes_written_by([&](FILE *s) { return write_thread_speller(s, ts) != 0; });
}

// The result belongs to the caller, who gives it back with rm_thread_speller. It is null when the
// bytes are refused, and the tests of damaged and cut input rely on that.
thread_speller *read_thread_speller_from(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_thread_speller(s); });
}

// The corrections of every misspelling through ts with a fresh engine.
std::vector<answer> corrections_of(thread_speller *ts)
{
    // One engine and one set of output records serve the whole list, so a leftover from one word
    // would show up in the answer to the next. Answer i belongs to misspellings()[i], an order the
    // callers index by.
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    EXPECT_NE(engine, nullptr);
    std::vector<answer> answers;
    output_records out;
    for (const char *w : misspellings())
        answers.push_back(thread_correction(out, w, ts, engine));
    // Passing the engine's own owner makes the release count whatever number that is; another
    // number would leave the engine alive.
    rm_thread_speller_engine(engine, engine->owner);
    return answers;
}

}   // namespace

// ---------------------------------------------------------------- main-process speller

// The speller alone refuses (its word state counts as lent, it has no word engine) and stays
// as it was; through a thread speller with an engine it gives the answers of the full
// speller it was stored from.
TEST_F(ThreadSpellerTest, AMainProcessSpellerWorksOnlyThroughAnEngine)
{
    // The full speller stays alive to the end of the test as the reference: its answers are what
    // the copy, read back from the older layout, has to reproduce through an engine.
    speller *full = english_speller();
    ASSERT_NE(full, nullptr);
    speller *sp = main_process_copy(full);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->word_state, nullptr);
    EXPECT_EQ(sp->word_engine, nullptr);
    // The two flags differ although both pointers are null: the state is marked as taken, the
    // engine as free. That is why a correction fails with the lent message, while a check has to
    // notice the missing engine by itself.
    EXPECT_EQ(sp->word_state_free, 0u);
    EXPECT_EQ(sp->word_engine_free, 1u);
    {
        qv_test::ErrorRecorder errors;
        output_records out;
        EXPECT_EQ(suggest_correction_speller(out.text(), out.offsets(), '|', "teh", sp, nullptr, nullptr), 0u);
        EXPECT_EQ(errors.last(), kStateLent);
        EXPECT_EQ(suggest_correction_with_cost_speller(out.text(), out.offsets(), out.costs(), '|', "teh", sp,
                                                       nullptr, nullptr),
                  0u);
        EXPECT_EQ(errors.last(), kStateLent);
        char word[] = "the";
        // The corrections above have already recorded errors, so only the growth of the count
        // shows that this check reported one of its own.
        const size_t before = errors.count();
        EXPECT_EQ(is_word_correct_speller(word, sp), 0);
        EXPECT_EQ(errors.count(), before + 1) << "a check without a word engine is refused aloud";
        EXPECT_EQ(is_word_correct_as_is_speller("the", sp), 0);
        char user_word[] = "qwzx";
        EXPECT_EQ(add_word_current_user_dic_speller(sp, user_word), 0u);
        FILE *words = qv_test::stream_of(std::string("qwzx\nqwzy\n"));
        // The stream holds two good words, so the refusal comes from the missing word engine and
        // not from the input. A refused load answers QV_NONE, and the number of user dictionaries
        // must still be 0 afterwards.
        EXPECT_EQ(load_user_dic_speller(sp, words), QV_NONE);
        p_fclose(words);
        EXPECT_EQ(nb_user_dic_speller(sp), 0u) << "refused before a dictionary is made";
        EXPECT_EQ(sp->word_engine_free, 1u) << "nothing was marked lent";
        EXPECT_EQ(sp->word_state_free, 0u);
    }
    // From here the thread speller holds the only reference to sp, and releasing ts at the end
    // releases sp with it. A separate rm_speller for sp would release it twice; full was never
    // wrapped and needs its own.
    thread_speller *ts = init_thread_speller(sp, nullptr);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(get_sp_thread_speller(ts), sp);
    EXPECT_EQ(assert_struct_thread_speller(ts), 1);
    const std::vector<answer> through_thread = corrections_of(ts);
    output_records out;
    // The full speller is called directly, without a thread speller engine, so the edit distance
    // engine is made here and passed in. Both of its lengths are THREAD_SPELLER_EDITD_LENGTH.
    editd_float_engine *editd = init_editd_float_engine(THREAD_SPELLER_EDITD_LENGTH, THREAD_SPELLER_EDITD_LENGTH);
    for (size_t i = 0; i < misspellings().size(); i++) {
        const char *w = misspellings()[i];
        SCOPED_TRACE(w);
        const uint32_t n = suggest_correction_with_cost_speller(out.text(), out.offsets(), out.costs(), '|', w, full,
                                                                nullptr, editd);
        // Compares the number of corrections, the text, the offsets and the costs. The costs are
        // compared as floats without tolerance, so both paths must do the same arithmetic in the
        // same order.
        EXPECT_EQ(through_thread[i], out.read(n));
    }
    free_editd_float_engine(editd);
    // Paired by index with the first eight misspellings: "smaler" with "smaller", "sakcs" with
    // "sacks", up to "adress" with "address". Reordering that list means reordering this one. The
    // search looks anywhere in the text, since the wanted word need not be the first correction.
    const std::vector<std::string> wanted = {"smaller", "sacks", "conceive", "localize", "spacing",
                                             "Podcasts", "STUCK", "address"};
    for (size_t i = 0; i < wanted.size(); i++)
        EXPECT_NE(through_thread[i].text.find(wanted[i]), std::string::npos) << testing::PrintToString(through_thread[i]);
    rm_thread_speller(ts, 0);
    rm_speller(full, 0);
}

// Layouts 1 to 5 carry no word scratch and read as main-process spellers; the newest one
// reads as a full speller whose word engine the adding of user words relies on.
TEST_F(ThreadSpellerTest, AStoredSpellerReadsWithScratchOnlyInTheNewestLayout)
{
    speller *sp = tiny_speller_with_phase();
    ASSERT_NE(sp, nullptr);
    struct Case {
        int32_t stamp;
        int32_t version;
        bool full;
    };
    // The write time stamp selects the layout: 0 gives version 6, 20080427 gives version 5 and
    // 20030728 gives version 4. One reader takes all three, and the version alone decides whether
    // the result has its own word state and word engine.
    for (const Case &c : {Case{0, 6, true}, Case{MAIN_PROCESS_TIME_STAMP, 5, false}, Case{20030728, 4, false}}) {
        SCOPED_TRACE(c.version);
        const std::string bytes = stored_speller(sp, c.stamp);
        // Bytes 0 to 3 hold the type and bytes 4 to 7 the version. Asserting the version first
        // makes sure that the stamp really chose the layout this case is about.
        ASSERT_EQ(bytes.substr(4, 4), qv_test::le32(c.version));
        speller *back = qv_test::read_from_bytes(bytes, [](FILE *s) { return read_main_process_speller(s); });
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->word_state != nullptr, c.full);
        EXPECT_EQ(back->word_engine != nullptr, c.full);
        EXPECT_EQ(back->word_state_free, c.full ? 1u : 0u);
        ASSERT_NE(back->core, nullptr);
        // The phase has to survive in each of the layouts, so a main-process speller lacks only
        // the scratch and not the correction data.
        EXPECT_EQ(back->context->nb_phases, 1u);
        rm_speller(back, 0);
    }
    rm_speller(sp, 0);
}

// The inputs stop right after the type and version words, or hold nothing at all, so the refusal
// must come from these two words. Versions 0 and 7 lie just outside the accepted range of 1 to 6,
// and an empty stream counts as a wrong type.
TEST_F(ThreadSpellerTest, AStoredSpellerOfAnotherTypeOrVersionIsRefused)
{
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    };
    const Case cases[] = {
        {"another type", qv_test::le32(32099) + qv_test::le32(6), "File of incorrect type."},
        {"no type at all", "", "File of incorrect type."},
        {"version 0", qv_test::le32(SPELLER_TYPE) + qv_test::le32(0), "Unknown version: 0."},
        {"version 7", qv_test::le32(SPELLER_TYPE) + qv_test::le32(7), "Unknown version: 7."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, [](FILE *s) { return read_main_process_speller(s); }), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
}

// Takes an ordinary new speller as the yardstick instead of fixed numbers, so a changed default
// has to reach both constructors. The word state and word engine are the parts that must be
// missing.
TEST_F(ThreadSpellerTest, AMainProcessSpellerHasTheDefaultsOfANewSpeller)
{
    speller *plain = new_speller();
    speller *sp = new_main_process_speller();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->mem, plain->mem);
    EXPECT_EQ(sp->initial_state, plain->initial_state);
    EXPECT_EQ(sp->encoding, plain->encoding);
    EXPECT_NE(sp->engine, nullptr);
    EXPECT_NE(sp->context, nullptr);
    EXPECT_NE(sp->user_dics, nullptr);
    EXPECT_NE(sp->word_tokenizer, nullptr);
    EXPECT_NE(sp->tex_tokenizer, nullptr);
    EXPECT_NE(sp->html_tokenizer, nullptr);
    EXPECT_EQ(sp->word_state, nullptr);
    EXPECT_EQ(sp->word_engine, nullptr);
    {
        qv_test::ErrorRecorder errors;
        release_speller_word_state(sp);   // nothing to give back: no crash, nothing changes
        EXPECT_EQ(sp->word_state_free, 0u);
        // Asking for an engine that does not exist gives null and must leave word_engine_free at
        // 1. Were the flag cleared first, the speller would look as if its engine had been lent
        // out for good.
        EXPECT_EQ(get_speller_word_engine(sp), nullptr);
        EXPECT_EQ(sp->word_engine_free, 1u);
    }
    rm_speller(sp, 0);
    rm_speller(plain, 0);
}

// ---------------------------------------------------------------- stored form

TEST_F(ThreadSpellerTest, AnEmptyThreadSpellerStoresFourWords)
{
    thread_speller *ts = init_thread_speller(nullptr, nullptr);
    ASSERT_NE(ts, nullptr);
    const std::string bytes = stored_thread_speller(ts);
    // Sixteen bytes: the type 2093893, the word 1, then one tag for the speller and one for the
    // white-space speller, both saying that the part is absent.
    EXPECT_EQ(bytes, qv_test::le32(2093893) + qv_test::le32(1) + kNone + kNone);
    thread_speller *back = read_thread_speller_from(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->sp, nullptr);
    EXPECT_EQ(back->whitespace, nullptr);
    output_records out;
    // An engine can be made over a thread speller that holds no speller. A correction through it
    // then finds nothing and returns 0, and the output records can still be read.
    thread_speller_engine *engine = init_thread_speller_engine(back);
    EXPECT_EQ(thread_correction(out, "teh", back, engine).n, 0u);
    rm_thread_speller_engine(engine, 0);
    rm_thread_speller(back, 0);
    rm_thread_speller(ts, 0);
}

// The English speller stored inside a thread speller reads back to the same corrections,
// and the read-back stores the same bytes.
TEST_F(ThreadSpellerTest, TheStoredFormRoundTripsWithTheSameCorrections)
{
    speller *sp = english_speller();
    ASSERT_NE(sp, nullptr);
    thread_speller *ts = init_thread_speller(sp, nullptr);
    ASSERT_NE(ts, nullptr);
    const std::string bytes = stored_thread_speller(ts);
    ASSERT_GT(bytes.size(), 12u);
    // With a speller present, its tag SPELLER_TYPE stands in the third word, where the empty form
    // has the absent mark. The last four bytes are still that mark, because there is no
    // white-space speller.
    EXPECT_EQ(bytes.substr(0, 12), qv_test::le32(2093893) + qv_test::le32(1) + qv_test::le32(SPELLER_TYPE));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), kNone);
    thread_speller *back = read_thread_speller_from(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->sp, nullptr);
    EXPECT_EQ(back->whitespace, nullptr);
    // A count of 1 means that the thread speller is the only holder of the speller it has just
    // read, so its release frees both.
    EXPECT_EQ(back->sp->count, 1u);
    EXPECT_EQ(corrections_of(back), corrections_of(ts));
    EXPECT_EQ(stored_thread_speller(back), bytes);
    rm_thread_speller(back, 0);
    rm_thread_speller(ts, 0);
}

TEST_F(ThreadSpellerTest, TheWriterSurvivesEveryFailingWrite)
{
    thread_speller *ts = init_thread_speller(tiny_speller_with_phase(), nullptr);
    ASSERT_NE(ts, nullptr);
    // The speller was passed on without a check, and init_thread_speller also accepts null.
    // Without this line a failed build would go unnoticed, and the loop would only write the short
    // empty form.
    ASSERT_NE(ts->sp, nullptr);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_thread_speller(s, ts) != 0; });
    rm_thread_speller(ts, 0);
}

TEST_F(ThreadSpellerTest, ReadingRefusesWhatIsNotAStoredThreadSpeller)
{
    thread_speller *ts = init_thread_speller(tiny_speller_with_phase(), nullptr);
    ASSERT_NE(ts, nullptr);
    const std::string good = stored_thread_speller(ts);
    rm_thread_speller(ts, 0);
    const std::string type = qv_test::le32(2093893);
    struct Case {
        const char *name;
        std::string bytes;
    };
    // The first five inputs depart from the valid sixteen-byte empty form in one word each, so
    // each shows that this word is checked. The last one keeps the 12 leading bytes of a good form
    // and replaces bytes 12 to 15 with 99, which must make the reading of the speller inside fail.
    const Case cases[] = {
        {"second word 2", type + qv_test::le32(2) + kNone + kNone},
        {"version 0", type + qv_test::le32(0) + kNone + kNone},
        {"another type", qv_test::le32(2093894) + qv_test::le32(1) + kNone + kNone},
        {"a speller tag of neither kind", type + qv_test::le32(1) + qv_test::le32(5) + kNone},
        {"a white-space tag of neither kind", type + qv_test::le32(1) + kNone + qv_test::le32(0)},
        {"the speller's own stored form damaged", good.substr(0, 12) + qv_test::le32(99) + good.substr(16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_thread_speller_from(c.bytes), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
    // Every cut of a good stored form fails cleanly.
    for (uint64_t cut : qv_test::failure_points(good.size(), 400)) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        // A shortened form must give null and also record an error, so that a caller can tell a
        // damaged file from an absent speller.
        EXPECT_EQ(read_thread_speller_from(good.substr(0, cut)), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
}

TEST_F(ThreadSpellerTest, ReadingSurvivesEveryFailedAllocation)
{
    thread_speller *ts = init_thread_speller(tiny_speller_with_phase(), nullptr);
    ASSERT_NE(ts, nullptr);
    const std::string good = stored_thread_speller(ts);
    rm_thread_speller(ts, 0);
    // Fails the first allocation, then the second, and so on, until a run finishes before its turn
    // comes. If a read made 40 allocations, round 41 would be the first with failed() false; it
    // must succeed, and it ends the loop.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        thread_speller *back = nullptr;
        bool failed = false;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation fail(nth);
            back = read_thread_speller_from(good);
            // Taken while the failing allocator is still in force, since the object is gone after
            // the block. The release further down then runs with normal allocation.
            failed = fail.failed();
        }
        if (!failed) {
            ASSERT_NE(back, nullptr);
            rm_thread_speller(back, 0);
            break;
        }
        rm_thread_speller(back, 0);   // a run that still succeeded holds its speller
    }
    // The same loop for the engine, with a stricter rule: after any failed allocation the result
    // must be null, never a half-made engine. Passing a null thread speller shows that the engine
    // can be made without one.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        thread_speller_engine *engine = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(nth);
            engine = init_thread_speller_engine(nullptr);
            failed = fail.failed();
        }
        if (!failed) {
            ASSERT_NE(engine, nullptr);
            rm_thread_speller_engine(engine, 0);
            break;
        }
        EXPECT_EQ(engine, nullptr);
    }
}

// ---------------------------------------------------------------- loading

TEST_F(ThreadSpellerTest, LoadingFollowsTheFileType)
{
    speller *sp = tiny_speller_with_phase();
    ASSERT_NE(sp, nullptr);
    thread_speller *ts = init_thread_speller(sp, nullptr);
    ASSERT_NE(ts, nullptr);
    qv_test::ScratchDir dir;
    // A file starts with two words that the bare stored form lacks: the word 1 and the type of
    // what follows. Loading chooses its reader by that type, so the same bytes without this header
    // would not do as a file.
    const std::string header_speller = qv_test::le32(1) + qv_test::le32(SPELLER_TYPE);
    const std::string header_thread = qv_test::le32(1) + qv_test::le32(THREAD_SPELLER_TYPE);
    const std::string speller_file = dir.write("en.sp", header_speller + stored_speller(sp, 0));
    const std::string thread_file = dir.write("en.ts", header_thread + stored_thread_speller(ts));
    // Releases sp too, so both files have to be written before this line.
    rm_thread_speller(ts, 0);

    // A stored speller: a thread speller with that speller and no white-space speller.
    thread_speller *loaded = load_thread_speller(speller_file.c_str(), 7);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->sp, nullptr);
    EXPECT_EQ(loaded->whitespace, nullptr);
    EXPECT_EQ(loaded->owner, 7);
    const std::vector<answer> from_speller_file = corrections_of(loaded);
    rm_thread_speller(loaded, 7);

    loaded = load_thread_speller(thread_file.c_str(), 8);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->sp, nullptr);
    EXPECT_EQ(loaded->owner, 8);
    EXPECT_EQ(corrections_of(loaded), from_speller_file);
    rm_thread_speller(loaded, 8);

    // A path holding ".ss" is a memory image, mapped.
    const std::string image_file = dir.at("en.ss.img");
    // Loaded only to be written out as an image. It is released before the image is opened, so the
    // mapped speller cannot lean on the one it was made from.
    loaded = load_thread_speller(thread_file.c_str(), 0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(create_mmapfile_thread_speller(loaded, image_file.c_str(), nullptr), 1);
    rm_thread_speller(loaded, 0);
    loaded = load_thread_speller(image_file.c_str(), 9);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->image_map, nullptr);
    EXPECT_EQ(loaded->owner, 9);
    EXPECT_EQ(corrections_of(loaded), from_speller_file);
    rm_thread_speller(loaded, 9);

    struct Case {
        const char *name;
        std::string path;
        std::string error;
    };
    const std::string other = dir.write("other", qv_test::le32(1) + qv_test::le32(12345) + kNone);
    const std::string empty = dir.write("empty", "");
    const std::string missing = dir.at("missing");
    // The first two fail on the type word, which the empty file does not have. The other two fail
    // on opening, with different messages: the ".ss" in the last path sends it to the mapping
    // code, which words its error in its own way.
    const Case cases[] = {
        {"another type", other, "Incorrect file type for " + other + "."},
        {"an empty file", empty, "Incorrect file type for " + empty + "."},
        {"no such file", missing, "Unable to open " + missing + "."},
        {"a memory image that is not there", dir.at("en.ss"), dir.at("en.ss") + ": cannot open file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_thread_speller(c.path.c_str(), 7), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
}

// ---------------------------------------------------------------- use counts and switches

TEST_F(ThreadSpellerTest, UseCountsChangeOnlyForTheirOwners)
{
    thread_speller *ts = init_thread_speller(tiny_speller_with_phase(), nullptr);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->sp->count, 1u) << "a speller of owner 0 is referenced";
    // A thread speller starts with owner 0, so the unforced call can set 5. The next unforced
    // call, for 6, changes nothing, and only the forced one replaces the owner.
    acquire_thread_thread_speller(ts, 5, 0);
    EXPECT_EQ(ts->owner, 5);
    acquire_thread_thread_speller(ts, 6, 0);
    EXPECT_EQ(ts->owner, 5) << "an owner is kept unless forced";
    acquire_thread_thread_speller(ts, 6, 1);
    EXPECT_EQ(ts->owner, 6);
    // Set by hand to stand for two holders. Owner 9 does not match and leaves 2, owner 6 brings it
    // to 1, and the last line of the test gives back that final reference.
    ts->count = 2;
    rm_thread_speller(ts, 9);
    EXPECT_EQ(ts->count, 2u);
    rm_thread_speller(ts, 6);
    EXPECT_EQ(ts->count, 1u);

    thread_speller_engine *engine = init_thread_speller_engine(ts);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->accept_numbers, 0);
    // The word state works on the engine's own word engine, not on a second one, so the two fields
    // must be released as one set.
    EXPECT_EQ(engine->word_state->engine, engine->word_engine);
    engine->owner = 3;
    engine->count = 1;
    rm_thread_speller_engine(engine, 4);   // another thread: the engine stays whole and usable
    EXPECT_EQ(engine->count, 1u);
    ASSERT_NE(engine->word_state, nullptr);
    ASSERT_NE(engine->word_engine, nullptr);
    output_records out;
    EXPECT_GT(thread_correction(out, "kiten", ts, engine).n, 0u);
    engine->count = 2;
    rm_thread_speller_engine(engine, 3);
    EXPECT_EQ(engine->count, 1u);
    rm_thread_speller_engine(engine, 3);   // the last reference: freed (the sanitizer sees a leak otherwise)
    rm_thread_speller(ts, 6);
}

// Covers two switches of different reach: Germanic compounding is a field of one speller, while
// the trace setting belongs to the whole process.
TEST_F(ThreadSpellerTest, SwitchesReachTheSpellerAndTheProcess)
{
    thread_speller *ts = init_thread_speller(tiny_speller_with_phase(), nullptr);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->sp->germanic, 0u);
    set_germanic_compounding_thread_speller(ts);
    EXPECT_EQ(ts->sp->germanic, 1u);
    thread_speller *none = init_thread_speller(nullptr, nullptr);
    set_germanic_compounding_thread_speller(none);   // no speller: nothing to set
    EXPECT_EQ(get_sp_thread_speller(none), nullptr);
    EXPECT_EQ(trace_thread_spelling(), 0);
    set_trace_thread_spelling(1);
    EXPECT_EQ(trace_thread_spelling(), 1);
    // Put back to 0 because the setting outlives this test and would carry over to whatever runs
    // next in the same process.
    set_trace_thread_spelling(0);
    rm_thread_speller(none, 0);
    rm_thread_speller(ts, 0);
}

// ---------------------------------------------------------------- user words

// A main-process speller takes user words through the caller's engine; they are then
// correct for the user-dictionary check and offered as suggestions.
TEST_F(ThreadSpellerTest, UserWordsGoInThroughTheEnginesWordEngine)
{
    speller *full = tiny_speller_with_phase();
    ASSERT_NE(full, nullptr);
    thread_speller *ts = init_thread_speller(main_process_copy(full), nullptr);
    // The copy was read from stored bytes and shares nothing with the full speller, so that one
    // can go before the copy is used.
    rm_speller(full, 0);
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(ts->sp, nullptr);
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    ASSERT_NE(engine, nullptr);
    char word[] = "qwzx";
    EXPECT_EQ(add_word_user_dic_thread_speller(ts, engine, word), 1u);
    // The word is passed as a writable buffer, so its contents are checked again after the call.
    EXPECT_STREQ(word, "qwzx");
    EXPECT_EQ(nb_user_dic_speller(ts->sp), 1u);
    // The speller has no word engine of its own, so the check has to be given the caller's. The
    // near miss "qwzy" must fail here, and the same word is then used to draw "qwzx" as a
    // suggestion.
    EXPECT_EQ(isin_global_user_dic_speller_with_engine("qwzx", ts->sp, engine->word_engine), 1);
    EXPECT_EQ(isin_global_user_dic_speller_with_engine("qwzy", ts->sp, engine->word_engine), 0);
    output_records out;
    const answer a = thread_correction(out, "qwzy", ts, engine);
    EXPECT_NE(a.text.find("qwzx"), std::string::npos) << testing::PrintToString(a);

    thread_speller *empty = init_thread_speller(nullptr, nullptr);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_word_user_dic_thread_speller(empty, engine, word), 0u);
        EXPECT_GT(errors.count(), 0u);
    }
    rm_thread_speller(empty, 0);
    rm_thread_speller_engine(engine, 0);
    rm_thread_speller(ts, 0);
}

// ---------------------------------------------------------------- white-space speller

// The white-space speller answers when the speller finds nothing, and alone when there is
// no speller; its one correction is laid out as the speller's are.
TEST_F(ThreadSpellerTest, TheWhiteSpaceSpellerAnswersWhenTheSpellerFindsNothing)
{
    cspeller *whitespace = cspeller_test::speller_of(cspeller_test::kWords);
    ASSERT_NE(whitespace, nullptr);
    thread_speller *both = init_thread_speller(tiny_speller_with_phase(), whitespace);
    thread_speller *alone = init_thread_speller(nullptr, whitespace);
    ASSERT_NE(both, nullptr);
    ASSERT_NE(alone, nullptr);
    // Two thread spellers hold the same white-space speller, each with one reference. The test
    // never releases it directly; it goes when the second of them does.
    EXPECT_EQ(whitespace->count, 2u);
    // Made over one thread speller but used with both, including the one that has no speller.
    thread_speller_engine *engine = init_thread_speller_engine(both);
    ASSERT_NE(engine, nullptr);
    output_records out;
    struct Case {
        thread_speller *ts;
        const char *word;
        std::string first;      // "" for none
        bool from_whitespace;   // else the speller's, at a cost
    };
    const Case cases[] = {
        {both, "kiten", "kitten", false},
        {both, "darkhorse", "dark horse", true},   // beyond the phase's reach: split
        {both, "zzzzzzzz", "", false},
        {alone, "paris", "Paris", true},
        {alone, "bookstore", "book store", true},
        {alone, "zzzz", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const answer a = thread_correction(out, c.word, c.ts, engine);
        if (c.first.empty()) {
            EXPECT_EQ(a.n, 0u);
            continue;
        }
        ASSERT_GE(a.n, 1u);
        // Each correction is followed by one separator byte, and offsets[1] is where the next
        // would begin. For "kitten" that is 7, so taking 7 - 1 = 6 bytes leaves the bare word.
        EXPECT_EQ(a.text.substr(0, a.offsets[1] - 1), c.first) << testing::PrintToString(a);
        // Whichever speller answered, the flat form's length is its last offset.
        EXPECT_EQ(a.text.size(), static_cast<size_t>(a.offsets[a.n])) << testing::PrintToString(a);
        if (c.from_whitespace) {
            EXPECT_EQ(a.n, 1u);
            // A white-space answer is a single entry with cost 0. "dark horse" has 10 characters,
            // which gives the offsets 0 and 11 and a text of 11 bytes, separator included.
            EXPECT_EQ(a.offsets, (std::vector<int32_t>{0, static_cast<int32_t>(c.first.size() + 1)}));
            EXPECT_EQ(a.costs, std::vector<float>{0.0f});
        } else {
            EXPECT_GT(a.costs[0], 0.0f);
        }
    }
    rm_thread_speller_engine(engine, 0);
    rm_thread_speller(alone, 0);
    rm_thread_speller(both, 0);
}

// The white-space speller is stored last, behind a tag of its own, in exactly the bytes
// write_cspeller gives for it alone. The test therefore looks for it by counting back from the
// end.
TEST_F(ThreadSpellerTest, TheWhiteSpaceSpellerIsStoredAndLoadedWithTheThreadSpeller)
{
    cspeller *whitespace = cspeller_test::speller_of(cspeller_test::kWords);
    ASSERT_NE(whitespace, nullptr);
    thread_speller *ts = init_thread_speller(tiny_speller_with_phase(), whitespace);
    ASSERT_NE(ts, nullptr);
    const std::string bytes = stored_thread_speller(ts);
    const std::string stored_whitespace =
        qv_test::bytes_written_by([&](FILE *s) { return write_cspeller(s, whitespace) != 0; });
    ASSERT_GT(bytes.size(), stored_whitespace.size() + 4);
    EXPECT_EQ(bytes.substr(bytes.size() - stored_whitespace.size() - 4),
              qv_test::le32(THREAD_SPELLER_CSPELLER_TAG) + stored_whitespace);
    thread_speller *back = read_thread_speller_from(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->sp, nullptr);
    ASSERT_NE(back->whitespace, nullptr);
    EXPECT_EQ(back->whitespace->count, 1u);
    EXPECT_EQ(cspeller_test::answers_of(back->whitespace), cspeller_test::answers_of(whitespace));
    EXPECT_EQ(stored_thread_speller(back), bytes);
    rm_thread_speller(back, 0);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_thread_speller(s, ts) != 0; }, 512);
    for (uint64_t cut : qv_test::failure_points(bytes.size(), 200)) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_thread_speller_from(bytes.substr(0, cut)), nullptr);
    }

    // A white-space speller's own file: a thread speller without speller.
    qv_test::ScratchDir dir;
    const std::string path = dir.at("ws.csp");
    ASSERT_EQ(save_cspeller(path.c_str(), whitespace), 1);
    thread_speller *loaded = load_thread_speller(path.c_str(), 4);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->sp, nullptr);
    ASSERT_NE(loaded->whitespace, nullptr);
    EXPECT_EQ(loaded->owner, 4);
    EXPECT_EQ(cspeller_test::answers_of(loaded->whitespace), cspeller_test::answers_of(whitespace));
    rm_thread_speller(loaded, 4);
    rm_thread_speller(ts, 0);
}

// The last reference gives back every part the thread speller holds, those it is given
// after its making too, whatever thread last held it (the sanitizer reports a leak
// otherwise).
TEST_F(ThreadSpellerTest, TheLastReferenceReleasesEveryPart)
{
    thread_speller *ts = init_thread_speller(tiny_speller_with_phase(), cspeller_test::speller_of(cspeller_test::kWords));
    ASSERT_NE(ts, nullptr);
    // These three parts are not arguments of init_thread_speller; they are put into the fields
    // afterwards, and the thread speller owns them from then on.
    ts->accepted = init_hash_string(10, 0);
    ts->phrases = init_classifier();
    ts->thesaurus = init_thsrs_speller();
    ASSERT_NE(ts->accepted, nullptr);
    ASSERT_NE(ts->phrases, nullptr);
    ASSERT_NE(ts->thesaurus, nullptr);
    // Not stored: the stored form is that of the speller and the white-space speller alone.
    thread_speller *plain = init_thread_speller(ts->sp, ts->whitespace);
    EXPECT_EQ(stored_thread_speller(ts), stored_thread_speller(plain));
    rm_thread_speller(plain, 0);
    EXPECT_EQ(ts->sp->count, 1u);
    EXPECT_EQ(ts->whitespace->count, 1u);
    acquire_thread_thread_speller(ts, 7, 1);
    rm_thread_speller(ts, 7);
}

// ---------------------------------------------------------------- word checks

// A check through the thread speller gives the full speller's answer, case variants and
// Roman numbers included, and writes only the engine's scratch: the shared speller's own
// text buffer stays empty.
TEST_F(ThreadSpellerTest, AWordCheckGivesTheFullSpellersAnswerWithTheEnginesScratchAlone)
{
    speller *full = speller_test::make_tiny_speller(false);
    ASSERT_NE(full, nullptr);
    thread_speller *ts = init_thread_speller(main_process_copy(full), nullptr);
    ASSERT_NE(ts, nullptr);
    ASSERT_NE(ts->sp, nullptr);
    ASSERT_NE(ts->sp->engine, nullptr);
    thread_speller_engine *engine = init_thread_speller_engine(ts);
    ASSERT_NE(engine, nullptr);
    // "CAT" and "Cat" are accepted through "cat", and "XIV" as a Roman number. "CTA" and "Qqq"
    // show that capitals alone do not make an unknown word correct.
    const struct {
        const char *word;
        int correct;
    } cases[] = {
        {"cat", 1}, {"Cat", 1}, {"CAT", 1}, {"KITTEN", 1}, {"Kitten", 1}, {"XIV", 1},
        {"cta", 0}, {"CTA", 0}, {"Qqq", 0}, {"kitte", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        std::string word = c.word;
        EXPECT_EQ(is_word_correct_thread_speller(word.data(), ts, engine), c.correct);
        // The check takes a writable buffer but must hand it back unchanged. The full speller gets
        // a fresh copy, so neither check can influence the other.
        EXPECT_EQ(word, c.word);
        std::string again = c.word;
        EXPECT_EQ(is_word_correct_speller(again.data(), full), c.correct);
    }
    // Looked at after all the checks: a length of 0 means that none of them wrote to the shared
    // speller's text buffer. Threads with separate engines would otherwise meet in that one
    // buffer.
    EXPECT_EQ(last_c_d_string(ts->sp->engine->text), 0u);

    std::string word = "cat";
    thread_speller *empty = init_thread_speller(nullptr, nullptr);
    // Without a speller no word counts as correct, not even "cat", and the answer is a plain 0.
    EXPECT_EQ(is_word_correct_thread_speller(word.data(), empty, engine), 0);
    rm_thread_speller(empty, 0);
    rm_thread_speller_engine(engine, 0);
    rm_thread_speller(ts, 0);
    rm_speller(full, 0);
}
