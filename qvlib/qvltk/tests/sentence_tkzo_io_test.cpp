// Tests of the sentence tokenizer's files: layouts, versions, damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/file_cookies.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/tests/sentence_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using Sentences = std::vector<std::string>;
using qv_test::le32;

// The text is 47 bytes long and has an abbreviation, two kinds of end marks, a line feed after one
// of them and a last sentence without an end. Tokenizers are compared by the sentences they cut
// from it: a copy that was read, loaded or relocated must give the same list as its source.
const char kText[] = "Mr. Smith came. He left!\nThen more. And the end";

// Every sentence of the text as "start-end:text|skipped".
Sentences cut(const sentence_tkzo *st, const char *text = kText)
{
    Sentences out;
    // The token is made for this tokenizer and must be given back through it, before the tokenizer
    // itself goes.
    sentence_token *t = get_token_sentence_tkzo(st);
    // ASSERT_NE cannot be used in a function that returns a value, hence the separate test for
    // null.
    EXPECT_NE(t, nullptr);
    if (t == nullptr)
        return out;
    // No engine is passed; the token brings what the pass needs. The bound of 1000 ends a pass
    // that damaged data might keep going.
    for (sentence_token *s = first_token_sentence_tkzo(t, text, st, nullptr); s != nullptr && out.size() < 1000;
         s = next_token_sentence_tkzo(t, text, st, nullptr))
        out.push_back(sentence_test::shown(s, true));
    rm_token_sentence_tkzo(t, st, 0);
    return out;
}

// Break mode over ". ", "! " and "Mr. " (the last never ends a sentence).
sentence_tkzo *break_tokenizer(int32_t keep_breaks)
{
    // Null is a normal result here when an allocation is refused, so the field is set only on a
    // finished object.
    sentence_tkzo *st = build_from_config_str_sentence_tkzo(".,!", nullptr);
    if (st != nullptr)
        st->keep_breaks = keep_breaks;
    return st;
}

// The same with its matcher in the direct-access forms, which have memory images.
sentence_tkzo *compact_break_tokenizer(int32_t keep_breaks)
{
    sentence_tkzo *st = break_tokenizer(keep_breaks);
    // Without the direct-access form the image tests could not serialize this tokenizer. The null
    // test turns a failed build into a failed check instead of a crash.
    EXPECT_NE(st == nullptr ? nullptr : atd_fpat(st->break_matcher), nullptr);
    return st;
}

sentence_tkzo *word_tokenizer()
{
    return build_sentence_tkzo(sentence_test::ascii_word_tokenizer());   // its only use
}

// Stands in for word_tokenizer() in the image tests, since the grammar tokenizer used there has no
// memory image.
sentence_tkzo *charset_word_tokenizer()
{
    return build_sentence_tkzo(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")));
}

// Base of the file tests. Reading needs the tokenizer kinds registered first, because a record
// names the kind of the tokenizer it holds.
class SentenceTkzoFiles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
    // The compatibility date is global to the process. Left set, it would change the layout that
    // later tests write.
    void TearDown() override { set_qv_write_time_stamp(0); }

    static std::string written(const sentence_tkzo *st)
    {
        return qv_test::bytes_written_by([st](FILE *f) { EXPECT_EQ(write_sentence_tkzo(f, st), 1); });
    }
    static sentence_tkzo *read_back(const std::string &bytes)
    {
        return qv_test::read_from_bytes(bytes, read_sentence_tkzo);
    }
};

TEST_F(SentenceTkzoFiles, BothModesComeBackCuttingTheSame)
{
    // One tokenizer cuts by words and two by breaks, with the breaks left out and kept in. The
    // braced list owns nothing, so each body releases its own tokenizer.
    for (sentence_tkzo *st : {word_tokenizer(), break_tokenizer(0), break_tokenizer(1)}) {
        ASSERT_NE(st, nullptr);
        const std::string bytes = written(st);
        // A record starts with its type and then the layout version, each as a 32-bit
        // little-endian word.
        EXPECT_EQ(bytes.substr(0, 8), le32(SENTENCE_TKZO_TYPE) + le32(3));
        sentence_tkzo *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->keep_breaks, st->keep_breaks);
        // Which of the two parts is present decides the mode, so a record must bring back the
        // absent one as null.
        EXPECT_EQ(back->word_tokenizer == nullptr, st->word_tokenizer == nullptr);
        EXPECT_EQ(back->break_matcher == nullptr, st->break_matcher == nullptr);
        EXPECT_EQ(cut(back), cut(st));
        rm_sentence_tkzo(back, 0);
        rm_sentence_tkzo(st, 0);
    }
}

// The same tokenizer is written under three settings. Zero means no date and gives version 3, as
// does the first date; the last one is just before the change and gives version 2.
TEST_F(SentenceTkzoFiles, CompatibilityDateChoosesTheLayout)
{
    sentence_tkzo *st = break_tokenizer(1);
    ASSERT_NE(st, nullptr);
    for (int32_t date : {0, 20041207, 20041206}) {
        SCOPED_TRACE(date);
        set_qv_write_time_stamp(date);
        const std::string bytes = written(st);
        const int32_t version = date == 20041206 ? 2 : 3;
        EXPECT_EQ(bytes.substr(4, 4), le32(version));
        // Version 2 has no keep_breaks word: read back, breaks go outside the sentences.
        sentence_tkzo *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        // The tokenizer was made with keep_breaks 1, so a 0 here shows that the value is lost in
        // version 2 and not merely equal by chance.
        EXPECT_EQ(back->keep_breaks, version == 3 ? 1 : 0);
        rm_sentence_tkzo(back, 0);
    }
    rm_sentence_tkzo(st, 0);
}

TEST_F(SentenceTkzoFiles, VersionOneHoldsATokenizerOnly)
{
    tokenizer_o *tk = sentence_test::ascii_word_tokenizer();
    // A version 1 record is a header followed by a plain tokenizer record, so its bytes can be put
    // together by hand.
    const std::string body = qv_test::bytes_written_by([tk](FILE *f) { EXPECT_EQ(write_tokenizer_o(tk, f), 1); });
    sentence_tkzo *back = read_back(le32(SENTENCE_TKZO_TYPE) + le32(1) + body);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->word_tokenizer, nullptr);
    EXPECT_EQ(back->break_matcher, nullptr);
    EXPECT_EQ(back->keep_breaks, 0);
    // Done only after the bytes were taken, because from here on the tokenizer belongs to st.
    sentence_tkzo *st = build_sentence_tkzo(tk);
    EXPECT_EQ(cut(back), cut(st));
    rm_sentence_tkzo(st, 0);   // and the tokenizer with it
    rm_sentence_tkzo(back, 0);
    // Neither part is allowed too: a record that cuts nothing.
    back = read_back(le32(SENTENCE_TKZO_TYPE) + le32(3) + le32(QV_NONE) + le32(QV_NONE) + le32(0));
    ASSERT_NE(back, nullptr);
    // With neither words nor breaks to cut by, the whole text is one sentence. Its end is 47, the
    // length of the text, and not the offset of the last byte.
    EXPECT_EQ(cut(back), Sentences{"0-47:" + std::string(kText) + "|"});
    rm_sentence_tkzo(back, 0);
}

TEST_F(SentenceTkzoFiles, BadRecordsAreRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_back(le32(1234) + le32(3)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type\n");
    // One below the oldest layout, one above the newest, and a negative value.
    for (int32_t version : {0, 4, -1}) {
        EXPECT_EQ(read_back(le32(SENTENCE_TKZO_TYPE) + le32(version)), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version\n");
    }
    EXPECT_EQ(read_back(le32(SENTENCE_TKZO_TYPE) + le32(3) + le32(77)), nullptr);
    // Both parts are marked absent, so reading gets as far as the keep_breaks word; 9 is refused
    // there, as only 0 and 1 have a meaning.
    EXPECT_EQ(read_back(le32(SENTENCE_TKZO_TYPE) + le32(3) + le32(QV_NONE) + le32(QV_NONE) + le32(9)), nullptr);
    // Every cut of whole records fails cleanly.
    for (sentence_tkzo *st : {word_tokenizer(), break_tokenizer(1)}) {
        const std::string bytes = written(st);
        // Covers each proper prefix from the empty file up to one byte short. The full length is
        // left out because it reads correctly.
        for (size_t n = 0; n < bytes.size(); n++) {
            SCOPED_TRACE(n);
            EXPECT_EQ(read_back(bytes.substr(0, n)), nullptr);
        }
        rm_sentence_tkzo(st, 0);
    }
}

TEST_F(SentenceTkzoFiles, RefusedAllocationsGiveNullAndLeakNothing)
{
    for (sentence_tkzo *st : {word_tokenizer(), break_tokenizer(1)}) {
        SCOPED_TRACE(st->word_tokenizer != nullptr ? "word mode" : "break mode");
        // Taken before the loop, so that the refused allocations fall on the reading alone.
        const std::string bytes = written(st);
        qv_test::run_fault_loop([&] { return read_back(bytes); }, [](sentence_tkzo *back) { rm_sentence_tkzo(back, 0); });
        rm_sentence_tkzo(st, 0);
    }
    for (sentence_tkzo *st : {word_tokenizer(), break_tokenizer(1)}) {
        // The token's own allocations are tried in the same way, with the tokenizer already
        // complete.
        qv_test::run_fault_loop([st] { return get_token_sentence_tkzo(st); },
                                [st](sentence_token *t) { rm_token_sentence_tkzo(t, st, 0); });
        rm_sentence_tkzo(st, 0);
    }
    // The matcher builder may go on past a refused allocation: a build gives null (and says
    // it built nothing) or a sentence tokenizer that cuts as it should, and leaks nothing.
    qv_test::ErrorRecorder errors;
    sentence_tkzo *whole = break_tokenizer(0);
    // The expected sentences come from a build in which no allocation was refused.
    const Sentences want = cut(whole);
    rm_sentence_tkzo(whole, 0);
    bool completed = false;
    // Refuses the first allocation, then the second, and so on, until a build ends before reaching
    // the chosen one. That build had all its memory and ends the loop; the bound of 1000 guards
    // against one that never gets there.
    for (uint64_t nth = 1; nth < 1000 && !completed; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        sentence_tkzo *st = nullptr;
        {
            // Its scope ends right after the build, so the cut and the release below run with
            // normal allocation.
            qv_test::FailNthAllocation failing(nth);
            st = break_tokenizer(0);
            // Read while the object still exists; it tells a build that met the refusal from one
            // that finished earlier.
            failed = failing.failed();
        }
        if (st != nullptr) {
            // A build that went on past a refusal is accepted only if it cuts exactly like the
            // undisturbed one.
            EXPECT_EQ(cut(st), want);
        }
        rm_sentence_tkzo(st, 0);
        if (!failed) {
            // Nothing was refused in this round, so null would be a real failure.
            EXPECT_NE(st, nullptr);
            completed = true;
        }
    }
    EXPECT_TRUE(completed);
}

TEST_F(SentenceTkzoFiles, WritersReportRefusedWrites)
{
    for (sentence_tkzo *st : {word_tokenizer(), break_tokenizer(0)}) {
        // The loop needs a plain yes or no, so anything but 1 from the writer counts as a reported
        // failure.
        qv_test::run_write_failure_loop([st](FILE *f) { return write_sentence_tkzo(f, st) == 1; }, 256);
        rm_sentence_tkzo(st, 0);
    }
}

TEST_F(SentenceTkzoFiles, StkzoFilesSaveAndLoad)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    sentence_tkzo *st = break_tokenizer(1);
    const std::string path = dir.at("breaks.stkzo");
    ASSERT_EQ(save_sentence_tkzo(path.c_str(), st), 1);
    // A saved file opens with a word of its own, 1, and then the type. A bare record has the type
    // first, so the two forms cannot be read in place of each other.
    EXPECT_EQ(qv_test::bytes_of_file(path).substr(0, 8), le32(1) + le32(SENTENCE_TKZO_TYPE));
    sentence_tkzo *back = load_sentence_tkzo(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cut(back), cut(st));
    rm_sentence_tkzo(back, 0);
    rm_sentence_tkzo(st, 0);

    const std::string missing = dir.at("none.stkzo");
    EXPECT_EQ(load_sentence_tkzo(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".\n");
    // The first word is right and only the type differs, so it is the type check that refuses the
    // file.
    const std::string other = dir.write("other.stkzo", le32(1) + le32(23984738));
    EXPECT_EQ(load_sentence_tkzo(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + other + ".\n");
}

// What a stored file must give back: its parts, its flag and the sentences it cuts. word_mode and
// has_matcher can both be true, since a record may hold both parts.
struct GoldenCase {
    const char *file;
    bool word_mode;
    bool has_matcher;
    int32_t keep_breaks;
    Sentences want;
};

class SentenceTkzoGolden : public ::testing::TestWithParam<GoldenCase> {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
};

// Files of each layout keep reading back to the sentence tokenizer they were written from.
TEST_P(SentenceTkzoGolden, StoredLayoutsStillRead)
{
    const GoldenCase &c = GetParam();
    const std::string path = qv_test::source_path(std::string("qvlib/qvltk/tests/testdata/") + c.file);
    sentence_tkzo *st = load_sentence_tkzo(path.c_str());
    ASSERT_NE(st, nullptr) << path;
    EXPECT_EQ(st->word_tokenizer != nullptr, c.word_mode);
    EXPECT_EQ(st->break_matcher != nullptr, c.has_matcher);
    EXPECT_EQ(st->keep_breaks, c.keep_breaks);
    // Checks behaviour as well as fields, so a part that was read without an error but came back
    // different is still noticed.
    EXPECT_EQ(cut(st, "Mr. Smith left. He! Ok"), c.want);
    if (c.has_matcher && c.word_mode) {
        // The matcher inside is whole too: the same record in break mode.
        sentence_tkzo *breaks = build_fpat_sentence_tkzo(st->break_matcher);
        breaks->keep_breaks = 1;
        // The breaks now belong to the sentences, so nothing is skipped, and each sentence starts
        // where the one before ended.
        EXPECT_EQ(cut(breaks, "Mr. Smith left. He! Ok"), (Sentences{"0-4:Mr. |", "4-16:Smith left. |", "16-20:He! |", "20-22:Ok|"}));
        rm_sentence_tkzo(breaks, 0);
    }
    rm_sentence_tkzo(st, 0);
}

// Ends differ by mode. In word mode the end is the last byte: "Smith left." is 11 bytes from 4 to
// 14. In break mode it is one past it: "Smith left" is 10 bytes, also written 4-14. In the second
// row "Mr. " is a break at the very front, which leaves an empty sentence 0-0 and shows up as the
// skipped text of the next one. The third file holds both parts, and the words decide: its
// sentences equal those of the first.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SentenceTkzoGolden,
    ::testing::Values(
        GoldenCase{"sentence_v1.stkzo", true, false, 0, {"0-2:Mr.|", "4-14:Smith left.|", "16-18:He!|", "20-21:Ok|"}},
        GoldenCase{"sentence_v2.stkzo", false, true, 0, {"0-0:|", "4-14:Smith left|Mr. ", "16-18:He|. ", "20-22:Ok|! "}},
        GoldenCase{"sentence_v3.stkzo", true, true, 1, {"0-2:Mr.|", "4-14:Smith left.|", "16-18:He!|", "20-21:Ok|"}}));

// ---------------------------------------------------------------- memory images

class SentenceTkzoImage : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
};

// A serialized tokenizer is placed at another address and rebuilt there in three ways: on the
// heap, in a pool, and from an image written straight to a file. Each rebuilt one must cut like
// the source.
TEST_F(SentenceTkzoImage, MappedElsewhereCutsTheSame)
{
    std::string long_text;
    // 2500 bytes without an end mark, enough to bring in the length cut of word mode.
    for (int i = 0; i < 500; i++)
        long_text += "word ";
    for (sentence_tkzo *st : {charset_word_tokenizer(), compact_break_tokenizer(1)}) {
        ASSERT_NE(st, nullptr);
        const uint64_t size = mem_sentence_tkzo(st);
        ASSERT_GT(size, 32u);
        EXPECT_EQ(size % 8, 0u);
        // Words of 8 bytes give the buffer the alignment the image needs; the size is a multiple
        // of 8, so no byte is lost in the division.
        std::vector<uint64_t> buffer(size / 8, 0);
        // The return value must equal the size announced by mem_sentence_tkzo, because the caller
        // reserves exactly that much.
        ASSERT_EQ(serialize_sentence_tkzo(buffer.data(), st), size);
        // The mapping lies elsewhere and cannot be written, so a relocation that patched pointers
        // inside the image would crash here.
        qv_test::ReadOnlyMapping mapping(buffer.data(), size);
        ASSERT_NE(mapping.address, nullptr);
        // Tells the relocation where the image was made, where it is now and how long it is;
        // pointers are moved by the difference.
        const image_extent extent = qv_test::extent_between(buffer.data(), mapping.address, size);

        sentence_tkzo *own = offset_pointers_sentence_tkzo(mapping.address, &extent);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->owner, -1);
        EXPECT_EQ(own->keep_breaks, st->keep_breaks);
        EXPECT_EQ(cut(own), cut(st));
        EXPECT_EQ(cut(own, long_text.c_str()), cut(st, long_text.c_str()));
        rm_sentence_tkzo(own, 0);    // another owner: left alone
        rm_sentence_tkzo(own, -1);   // never freed by the release either
        // This is the release that ends a relocated tokenizer. The image itself stays with the
        // mapping.
        rm_client_shmem_sentence_tkzo(own);

        plmr *pool = init_plmr(4096);
        sentence_tkzo *pooled = offset_pointers_sentence_tkzo_with_plmr(mapping.address, &extent, pool);
        ASSERT_NE(pooled, nullptr);
        EXPECT_EQ(cut(pooled), cut(st));
        // Has to come before free_plmr, as the record it works on lies in the pool.
        rm_client_shmem_sentence_tkzo(pooled);   // the pool holds it
        free_plmr(pool);

        // Written straight to a file, places are file offsets.
        FILE *file = tmpfile();
        ASSERT_EQ(serialize_to_file_sentence_tkzo(file, st), size);
        qv_test::ReadOnlyMapping from_file(file);
        // The base is null because the stored places count from the start of the file, so adding
        // the mapping's address makes them pointers.
        const image_extent file_extent = qv_test::extent_between(nullptr, from_file.address, from_file.length);
        sentence_tkzo *back = offset_pointers_sentence_tkzo(from_file.address, &file_extent);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(cut(back), cut(st));
        rm_client_shmem_sentence_tkzo(back);
        p_fclose(file);
        rm_sentence_tkzo(st, 0);
    }
}

// Takes over st and releases it, so callers can pass a freshly made tokenizer without keeping it.
std::string file_image_of(sentence_tkzo *st)
{
    const std::string image =
        qv_test::bytes_written_by([st](FILE *f) { EXPECT_GT(serialize_to_file_sentence_tkzo(f, st), 0u); });
    rm_sentence_tkzo(st, 0);
    return image;
}

// Every cut of the image is refused, and every damaged word is refused with an error or
// loads into a sentence tokenizer that cuts safely. (The parts' own relocators name what
// they refuse in their own words.)
void check_damaged(const std::string &image)
{
    qv_test::ErrorRecorder errors;
    int refused = 0;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut_short) {
        // Cleared for each copy, so that the count below belongs to this refusal and not to an
        // earlier one.
        qv_test::ErrorRecorder::raised().clear();
        sentence_tkzo *st = offset_pointers_sentence_tkzo(copy, &extent);
        if (st == nullptr) {
            // A refusal without a message would leave the caller with no reason, so null alone is
            // not enough.
            EXPECT_GE(errors.count(), 1u);
            refused++;
            return;
        }
        // A damaged word may happen to be harmless, but a shortened image must be refused without
        // exception.
        EXPECT_FALSE(cut_short) << "a cut image relocated";
        // The sentences themselves do not matter, as damage may change them; the pass only has to
        // stay inside its memory and come to an end.
        cut(st);
        rm_client_shmem_sentence_tkzo(st);
    });
    // Guards the test itself: if no copy were refused, the checks above would have proved little.
    EXPECT_GT(refused, 0);
}

TEST_F(SentenceTkzoImage, DamagedImagesAreRefusedOrSafe)
{
    check_damaged(file_image_of(charset_word_tokenizer()));
    check_damaged(file_image_of(compact_break_tokenizer(1)));
    // A keep_breaks word of no meaning.
    std::string image = file_image_of(compact_break_tokenizer(1));
    // The keep_breaks word lies at byte 24 of the image. The rest stays intact, so that only this
    // value can cause the refusal.
    image.replace(24, 4, le32(7));
    // The string's bytes need not be aligned for 8-byte access, so the image is copied into words
    // first.
    std::vector<uint64_t> copy(image.size() / 8);
    memcpy(copy.data(), image.data(), image.size());
    const image_extent extent = qv_test::extent_between(nullptr, copy.data(), image.size());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(offset_pointers_sentence_tkzo(copy.data(), &extent), nullptr);
    EXPECT_EQ(errors.last(), "memory image: corrupt image\n");
}

// An automaton tokenizer with contractions takes its part alphabet from the heap when it is
// relocated, pool or not: every release of a relocated sentence tokenizer gives it back,
// also when the relocation is refused after the tokenizer was rebuilt (LeakSanitizer tells
// otherwise).
TEST_F(SentenceTkzoImage, AContractionTokenizerIsReleasedWithItsImage)
{
    qv_test::ScratchDir dir;
    aut_tokenizer *at =
        build_aut_tokenizer(nullptr, dir.write("patterns.txt", "[A-Za-z]+,2\n[.!?],5\n[ ]+,1\n").c_str());
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(add_contractions_aut_tokenizer(at, dir.write("contractions.txt", "don't:do/n't:2\n").c_str()), 1);
    // Without this part the test would pass and show nothing, since the part alphabet is the heap
    // memory it is about.
    ASSERT_NE(at->part_alphabet, nullptr);
    sentence_tkzo *st = build_sentence_tkzo(aut_tokenizer_to_tokenizer_o(at));
    ASSERT_NE(st, nullptr);
    const char text[] = "I don't know. He left!";
    // Taken from the source before it is serialized, as the measure for both relocated copies.
    const Sentences original = cut(st, text);
    EXPECT_FALSE(original.empty());

    const uint64_t size = mem_sentence_tkzo(st);
    ASSERT_GT(size, 32u);
    std::vector<uint64_t> buffer(size / 8, 0);
    ASSERT_EQ(serialize_sentence_tkzo(buffer.data(), st), size);
    // The vector copy has its own memory, so its pointers still refer to buffer and must be
    // relocated.
    const std::vector<uint64_t> moved = buffer;   // relocated where it was not made
    const image_extent extent = qv_test::extent_between(buffer.data(), moved.data(), size);

    sentence_tkzo *own = offset_pointers_sentence_tkzo(moved.data(), &extent);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(cut(own, text), original);
    // Released here without a pool; below, the same call has to free the alphabet although the
    // pool holds the rest.
    rm_client_shmem_sentence_tkzo(own);

    plmr *pool = init_plmr(4096);
    sentence_tkzo *pooled = offset_pointers_sentence_tkzo_with_plmr(moved.data(), &extent, pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(cut(pooled, text), original);
    rm_client_shmem_sentence_tkzo(pooled);
    rm_client_shmem_sentence_tkzo(pooled);   // its tokenizer is not given back twice
    free_plmr(pool);

    // A keep_breaks word of no meaning is refused after the tokenizer was rebuilt.
    std::vector<uint64_t> forged = moved;
    // Byte 24 is in the fourth 64-bit word. The mask clears its low half, which on a little-endian
    // machine is bytes 24 to 27, and puts 7 there, leaving the high half as it was.
    forged[24 / 8] = (forged[24 / 8] & ~uint64_t{0xffffffff}) | 7;
    qv_test::ErrorRecorder errors;
    const image_extent forged_extent = qv_test::extent_between(buffer.data(), forged.data(), size);
    EXPECT_EQ(offset_pointers_sentence_tkzo(forged.data(), &forged_extent), nullptr);
    pool = init_plmr(4096);
    // Refused once more with a pool: freeing the pool would not give back the alphabet, so the
    // relocation has to do that itself before it returns null.
    EXPECT_EQ(offset_pointers_sentence_tkzo_with_plmr(forged.data(), &forged_extent, pool), nullptr);
    free_plmr(pool);
    // One message at least for each of the two refusals.
    EXPECT_GE(errors.count(), 2u);
    // The source goes last and with its own tag; the relocated copies did not depend on it.
    rm_sentence_tkzo(st, st->owner);
}

TEST_F(SentenceTkzoImage, TokenizersWithoutImagesAreRefused)
{
    qv_test::ErrorRecorder errors;
    sentence_tkzo *st = word_tokenizer();
    // The extra word keeps the buffer from being empty, whatever size is announced for a tokenizer
    // that cannot be serialized.
    std::vector<uint64_t> buffer(mem_sentence_tkzo(st) / 8 + 1, 0);
    // Zero bytes written is how the serializer reports failure, so callers must test for it before
    // they use the buffer.
    EXPECT_EQ(serialize_sentence_tkzo(buffer.data(), st), 0u);
    EXPECT_EQ(errors.last(), "The word tokenizer (kind 243359) has no memory image.\n");
    rm_sentence_tkzo(st, 0);
}

}  // namespace
