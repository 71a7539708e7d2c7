// Tests of language_id: the build's set numbering and file layout, the reader's checks,
// the release rule, memory images and the language tokenizer's images.
#include "qvltk/language_id/language_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "language_id_test_support.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvltk/language_id/lang_tokenizer_image.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace lid_record_test {

using lid_test::build;
using lid_test::languages_of;
using lid_test::LanguageIdTest;
using Set = std::vector<int32_t>;

// ENGLISH, FRENCH and GERMAN over a few words. Traced by hand: the union meets the states
// of "a" (and "ab"), "b", "c" and "d" in that order, so the sets are numbered
// 1 {2, 3}, 2 {2, 5}, 3 {3, 5}, 4 {5}; "ca" and "da" end in one state of the minimal
// automaton, which has 7 states: the start, a, ab, b, c, d and the shared end of ca and da.
language_id *three_languages()
{
    return build({{2, {"a", "ab", "b"}}, {3, {"a", "ab", "c"}}, {5, {"b", "c", "d", "ca", "da"}}});
}

// The values are joined in order, four bytes each, so a list of n numbers stands for 4n bytes of a
// file. The byte offsets used in the damage tests rest on that width.
std::string le32s(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (int32_t v : values)
        bytes += qv_test::le32(v);
    return bytes;
}

// A refused write is reported from inside the callback, so a caller sees a failed expectation as
// well as whatever bytes were produced.
std::string written(const language_id *lid)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_language_id(f, lid), 1); });
}

// Streams the file-cookie registry still holds open: a loader that closed its file without
// releasing them would let a later stream at the same address find the objects read here.
uint32_t open_cookie_entries()
{
    // A registry that does not exist yet counts as no open streams. Other streams may already be
    // registered, so callers compare the count before and after an operation and do not expect
    // zero.
    uint32_t open = 0;
    for (uint32_t i = 0; gf_cookies != nullptr && i < gf_cookies->nb_files; i++)
        open += gf_cookies->released[i] == 0;
    return open;
}

// The record a is the reference and is read without a check, so it must not be null. A null b ends
// this helper only; the calling test goes on after it.
void expect_same_answers(const language_id *a, const language_id *b)
{
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->nb_languages, b->nb_languages);
    // Comparing the numbers as vectors makes their order count too, because a language's position
    // decides its place inside a set.
    EXPECT_EQ(std::vector<int32_t>(a->language_numbers, a->language_numbers + a->nb_languages),
              std::vector<int32_t>(b->language_numbers, b->language_numbers + b->nb_languages));
    EXPECT_EQ(a->nb_sets, b->nb_sets);
    EXPECT_EQ(a->longest_set, b->longest_set);
    // Seven of these words are accepted and four are not. "abc" and "cad" run past accepted words,
    // so they catch a copy that answers for a prefix, and the empty string stops at the start
    // state.
    for (const char *w : {"a", "ab", "b", "c", "d", "ca", "da", "", "x", "abc", "cad"}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(set_of_word_language_id(a, w), set_of_word_language_id(b, w));
        EXPECT_EQ(languages_of(a, w), languages_of(b, w));
    }
}

TEST_F(LanguageIdTest, HandTracedThreeLanguagesGiveTheirSetsAndFileLayout)
{
    language_id *lid = three_languages();
    ASSERT_NE(lid, nullptr);
    struct Case {
        const char *word;
        uint32_t set;
        Set languages;
    };
    // The set number is checked beside the languages because "c" and "d" both hold language 5 but
    // need different sets, while "d", "ca" and "da" must share set 4. A word that is not accepted
    // gives QV_NONE and an empty list.
    const Case cases[] = {
        {"a", 1, {2, 3}}, {"ab", 1, {2, 3}}, {"b", 2, {2, 5}}, {"c", 3, {3, 5}},    {"d", 4, {5}},
        {"ca", 4, {5}},   {"da", 4, {5}},    {"", QV_NONE, {}}, {"x", QV_NONE, {}}, {"abc", QV_NONE, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(set_of_word_language_id(lid, c.word), c.set);
        EXPECT_EQ(languages_of(lid, c.word), c.languages);
    }
    // Four sets are in use, numbered from 1. The count is 5 because entry 0 is kept for no set.
    EXPECT_EQ(lid->nb_sets, 5u);
    EXPECT_EQ(lid->longest_set, 2u);
    EXPECT_EQ(lid->word_fso->type, FSO_AT_DIR_13);   // direct access, minimal
    EXPECT_EQ(lid->word_fso->nb_states, 7u);
    EXPECT_EQ(lid->short_text_tokenizer, nullptr);

    const std::string bytes = written(lid);
    // These are the file type, the version, the language count, the three language numbers in
    // build order and the kind of the automaton that follows.
    const std::string head = le32s({23948, 1, 3, 2, 3, 5, FSO_AT_DIR_13});
    // Read in order: 5 sets, their starts 0, 0, 3, 6, 9, the list length 11, then the lists. Each
    // list ends with 1, so set 1 is "2 3 1" at 0, set 2 is "2 5 1" at 3, set 3 is "3 5 1" at 6 and
    // set 4 is "5 1" at 9, which makes 11 values.
    const std::string tail = le32s({5, 0, 0, 3, 6, 9, 11, 2, 3, 1, 2, 5, 1, 3, 5, 1, 5, 1});
    // The automaton's own bytes lie between head and tail and are not compared. The size check
    // also keeps the subtraction below from wrapping around on a short output.
    ASSERT_GT(bytes.size(), head.size() + tail.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, SetsFollowBuildOrderWhateverTheLanguageNumbers)
{
    // Positions, not numbers, order a set: GERMAN built first comes first.
    language_id *lid = build({{5, {"ja", "und"}}, {2, {"and", "ja"}}, {3, {"et", "ja"}}});
    ASSERT_NE(lid, nullptr);
    // "ja" is in all three lists and comes back as 5, 2, 3, the order in which they were given to
    // the build; sorting by number would give 2, 3, 5. It is also the word that makes the longest
    // set 3.
    EXPECT_EQ(languages_of(lid, "ja"), (Set{5, 2, 3}));
    EXPECT_EQ(languages_of(lid, "und"), (Set{5}));
    EXPECT_EQ(lid->longest_set, 3u);
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, BuildsThatCannotBeTrustedAreRefused)
{
    fso *plain = lid_test::words_fso({"one"});
    fso *control = lid_test::words_fso({"a\x02", "b"});   // a letter of code 2 after a word end
    struct Case {
        const char *name;
        std::vector<int32_t> numbers;
        std::vector<fso *> automata;
        const char *message;
    };
    // Number 1 ends each stored set, so it cannot also name a language. The last message counts
    // positions from 0: "language 1" is the second automaton, whose language number is 3.
    const Case cases[] = {
        {"no language", {}, {}, "No language to build"},
        {"marker letter", {2, 3, 4}, {plain, plain, control}, "could be taken for a language marker"},
        {"end of list as a language", {2, 1}, {plain, plain}, "Language number 1 cannot be a member"},
        {"repeated language", {2, 2}, {plain, plain}, "Language number 2 cannot be a member"},
        {"missing automaton", {2, 3}, {plain, nullptr}, "The word automaton of language 1 is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A recorder for each case keeps a message raised by an earlier case from satisfying this
        // one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_language_id(static_cast<uint32_t>(c.numbers.size()), c.numbers.data(), c.automata.data()),
                  nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
    // The same letter is an ordinary one when there are only two languages.
    const int32_t two[] = {2, 3};
    // The build only borrows the automata: the same two serve several builds above and this one,
    // and the test releases them itself once the identifier is gone.
    fso *automata[] = {plain, control};
    language_id *lid = build_language_id(2, two, automata);
    ASSERT_NE(lid, nullptr);
    EXPECT_EQ(languages_of(lid, "a\x02"), (Set{3}));
    rm_language_id(lid, 0);
    rm_fsobject(plain);
    rm_fsobject(control);
}

TEST_F(LanguageIdTest, WrittenRecordReadsBackAndStandAloneFilesLoad)
{
    language_id *lid = three_languages();
    const std::string bytes = written(lid);
    language_id *back = qv_test::read_from_bytes(bytes, read_language_id);
    expect_same_answers(lid, back);
    EXPECT_EQ(back->short_text_tokenizer, nullptr);
    // Writing the record that was read must give the same bytes again, which also covers fields
    // that the word lookups do not reach.
    EXPECT_EQ(written(back), bytes);
    rm_language_id(back, 0);

    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/words.lid";
    ASSERT_EQ(save_language_id(path.c_str(), lid), 1);
    language_id *loaded = load_language_id(path.c_str());
    expect_same_answers(lid, loaded);
    rm_language_id(loaded, 0);

    qv_test::ErrorRecorder errors;
    const std::string other = dir.path() + "/other";
    FILE *f = fopen(other.c_str(), "wb");
    // A stand-alone file starts with the two values 1 and 23948 ahead of the record. Here the
    // second is one higher and a good record follows, so only the file type can be the reason for
    // the refusal.
    fwrite(le32s({1, 23949}).data(), 1, 8, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_EQ(load_language_id(other.c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);   // a foreign file type is silent
    // This load does report an error, so it has to come after the check that nothing was recorded
    // for the foreign type.
    EXPECT_EQ(load_language_id((dir.path() + "/absent").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("I can't open ")) << errors.last();
    rm_language_id(lid, 0);
}

// An automaton with an alphabet registers the stream's file cookies when it is written and
// when it is read: the stand-alone file's writer and loader must release them with the file,
// or a later stream at the same address would resolve references to the objects read here.
TEST_F(LanguageIdTest, StandAloneFilesReleaseTheirStreamCookies)
{
    language_id *lid = three_languages();
    ASSERT_NE(lid, nullptr);
    // A record may hold its words in any representation the automaton reader takes.
    rm_fsobject(lid->word_fso);
    fso *words = lid_test::words_fso({"a", "b"});
    // The new automaton starts empty and takes its words by copy, so the source can be released
    // straight after. Only the words are exchanged; the set tables stay those of the three
    // languages, and the test therefore asks for no word's languages.
    lid->word_fso = at_l44_to_fsobject(init_at_l44(8));
    ASSERT_NE(lid->word_fso, nullptr);
    cp_fso(lid->word_fso, words);
    rm_fsobject(words);
    // The alphabet is what brings the file cookies into play. Without it the counts below would
    // agree even if nothing were released.
    lid->word_fso->slots.setAlph(lid->word_fso, 0, init_default_alph_o(256));
    ASSERT_NE(lid->word_fso->slots.getAlph(lid->word_fso, 0), nullptr);
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/with_alphabet.lid";
    const uint32_t open_before = open_cookie_entries();
    ASSERT_EQ(save_language_id(path.c_str(), lid), 1);
    EXPECT_EQ(open_cookie_entries(), open_before) << "the written file's cookies were left registered";
    language_id *loaded = load_language_id(path.c_str());
    // The count is checked before the pointer, so entries left open by a load that failed are
    // reported as well.
    EXPECT_EQ(open_cookie_entries(), open_before) << "the loaded file's cookies were left registered";
    ASSERT_NE(loaded, nullptr);
    // Finding the alphabet again shows that it really went through the file, and so that the
    // cookies were used on both sides.
    EXPECT_NE(loaded->word_fso->slots.getAlph(loaded->word_fso, 0), nullptr);
    rm_language_id(loaded, 0);
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, ShortOrDamagedRecordsAreErrorsNotZeros)
{
    language_id *lid = three_languages();
    const std::string bytes = written(lid);
    qv_test::ErrorRecorder errors;
    // Each proper prefix of the record is tried, from no bytes at all to all but the last one.
    // Comparing the error count before and after requires a new message for each cut, not just one
    // left over from an earlier cut.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        const size_t before = errors.count();
        language_id *r = qv_test::read_from_bytes(bytes.substr(0, cut), read_language_id);
        EXPECT_EQ(r, nullptr);
        EXPECT_GT(errors.count(), before);
        rm_language_id(r, 0);
    }
    // A pipe cannot be sought, so its length is not known in advance. The three missing bytes have
    // to be noticed when the read itself comes up short.
    FILE *pipe = qv_test::pipe_of(bytes.substr(0, bytes.size() - 3));
    EXPECT_EQ(read_language_id(pipe), nullptr);
    fclose(pipe);

    // The tail is 18 values: the set count, 5 starts, the list length and 11 list entries. The
    // start of set k is therefore at tail + 4 * (1 + k), and the list length at tail + 4 * 6.
    const size_t tail = bytes.size() - 18 * 4;   // nb_sets onwards
    // Each case changes one four-byte value in its own copy, so the rest of the record stays valid
    // and the message can be tied to that value.
    auto with = [&](size_t at, int32_t value) {
        std::string b = bytes;
        b.replace(at, 4, qv_test::le32(value));
        return b;
    };
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    // Offset tail + 12 is the start of set 2, normally 3. With 40 it lies past the 11 entries;
    // with 2 it falls on the 1 that ends set 1, which would make set 2 empty. Entry 0 must stay 0,
    // since it names no set. Turning the final 1 into 7 leaves set 4 without an end, and a length
    // of 1000 needs 4000 bytes where 44 remain.
    const Case cases[] = {
        {"version", with(4, 2), "[language_id,"},
        {"huge language count", with(8, 0x7FFFFFFF), "Corrupt language identifier: language count"},
        {"set offset past the lists", with(tail + 4 * 3, 40), "Corrupt language identifier: set offsets"},
        {"set starting on its end", with(tail + 4 * 3, 2), "Corrupt language identifier: set offsets"},
        {"entry 0 naming a set", with(tail + 4, 3), "Corrupt language identifier: set offsets"},
        {"unterminated last set", with(bytes.size() - 4, 7), "Corrupt language identifier: unterminated set"},
        {"lists longer than the file", with(tail + 6 * 4, 1000), "Truncated language identifier"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        errors.raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, read_language_id), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
    errors.raised().clear();
    // The version message is checked to its last character, from the first "] " onwards, which
    // leaves out the bracketed part before it.
    EXPECT_EQ(qv_test::read_from_bytes(with(4, 2), read_language_id), nullptr);
    EXPECT_EQ(errors.last().substr(errors.last().find("] ")), "] error 0.\nUnknwon version.\n");
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, WriterReportsEveryRefusedWrite)
{
    language_id *lid = three_languages();
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_language_id(f, lid) == 1; });
    EXPECT_EQ(whole, written(lid));
    qv_test::ScratchDir dir;
    const std::string path = dir.at("words.lid");
    const std::string file = qv_test::run_output_failure_loop(
        path, [&] {
            // A save that returns 0 must already have removed its file. The check is made inside
            // the callback, before the loop can try again on the same path.
            const int ok = save_language_id(path.c_str(), lid);
            if (ok == 0) {
                EXPECT_FALSE(qv_test::exists(path)) << "a partial file was left behind";
            }
            return ok == 1;
        },
        64);
    // The saved file is the plain record behind the eight bytes of the stand-alone prefix.
    EXPECT_EQ(file, le32s({1, 23948}) + whole);
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, RefusedAllocationsFailTheReadAndTheBuildCleanly)
{
    language_id *lid = three_languages();
    const std::string bytes = written(lid);
    // Only the bytes are needed from here on, so the identifier is gone before any allocation is
    // refused.
    rm_language_id(lid, 0);
    auto release = [](language_id *made) { rm_language_id(made, 0); };
    qv_test::run_sampled_fault_loop([&] { return qv_test::read_from_bytes(bytes, read_language_id); }, release);
    const int32_t numbers[] = {2, 3, 5};
    // The automata are made before the loop so that refused allocations strike the build and not
    // the preparation of its input. They hold the same words as three_languages and outlive each
    // attempt.
    fso *automata[] = {lid_test::words_fso({"a", "ab", "b"}), lid_test::words_fso({"a", "ab", "c"}),
                       lid_test::words_fso({"b", "c", "d", "ca", "da"})};
    qv_test::run_sampled_fault_loop([&] { return build_language_id(3, numbers, automata); }, release);
    for (fso *f : automata)
        rm_fsobject(f);
}

TEST_F(LanguageIdTest, ReleaseFollowsTheUseCountAndOwner)
{
    language_id *lid = three_languages();
    // The foreign owner has to be tried while the count is 2. At a count of 1 the same call
    // releases the record, as the last release here does, and the count could no longer be read.
    lid->count = 2;
    lid->owner = 7;
    rm_language_id(lid, 8);   // a foreign owner changes nothing
    EXPECT_EQ(lid->count, 2);
    rm_language_id(lid, 7);
    EXPECT_EQ(lid->count, 1);
    rm_language_id(lid, 8);   // the last use goes whatever the owner
    EXPECT_EQ(combine_language_ids(), 0);
}

// ---------------------------------------------------------------- memory images

TEST_F(LanguageIdTest, ImageCopiedElsewhereAnswersAlikeFromTheHeapAndARegion)
{
    language_id *lid = three_languages();
    const uint64_t size = mem_language_id(lid);
    ASSERT_GT(size, 72u);
    // Blocks of 64-bit words give the image eight-byte alignment, and size / 8 + 1 words hold it
    // even when the size is not a multiple of 8.
    std::vector<uint64_t> built(size / 8 + 1), moved(size / 8 + 1);
    ASSERT_EQ(serialize_language_id(built.data(), lid), size);
    // The copy still carries the addresses of the first block. Relocation needs both the place
    // where the bytes now lie and the base they were built for.
    std::memcpy(moved.data(), built.data(), size);
    const auto base = reinterpret_cast<uintptr_t>(built.data());
    const auto *record = reinterpret_cast<const language_id *>(built.data());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record->language_numbers), base + 72);   // right after the record
    for (const void *part : {static_cast<const void *>(record->word_fso), static_cast<const void *>(record->set_start),
                             static_cast<const void *>(record->set_lists)}) {
        // The differences are unsigned, so a part lying before the base would wrap to a huge value
        // and fail the range check as well.
        EXPECT_EQ((reinterpret_cast<uintptr_t>(part) - base) % 8, 0u);
        EXPECT_LT(reinterpret_cast<uintptr_t>(part) - base, size);
    }
    // With the first block zeroed, a pointer that was not moved would lead to zeros and give wrong
    // answers instead of passing unnoticed. The size stays the same, so the block keeps its
    // address.
    built.assign(built.size(), 0);   // nothing may be read where it was built
    const image_extent extent = image_extent_of(moved.data(), size, base, nullptr);
    const auto *image = reinterpret_cast<const language_id *>(moved.data());
    language_id *heap = offset_pointers_language_id(image, &extent);
    expect_same_answers(lid, heap);
    EXPECT_EQ(heap->owner, -1);
    const auto inside = [&](const void *p) {
        return reinterpret_cast<uintptr_t>(p) >= reinterpret_cast<uintptr_t>(moved.data()) &&
               reinterpret_cast<uintptr_t>(p) < reinterpret_cast<uintptr_t>(moved.data()) + size;
    };
    // Relocation makes a new record but leaves the arrays in the image, so the image must live as
    // long as the record does.
    EXPECT_TRUE(inside(heap->language_numbers) && inside(heap->set_start) && inside(heap->set_lists));
    rm_language_id(heap, 0);   // an owner's ordinary release frees nothing that lies in the image
    EXPECT_EQ(set_of_word_language_id(heap, "a"), 1u);
    // This is the release that ends a relocated record; the ordinary one above left it usable, as
    // the lookup after it shows.
    rm_offset_language_id(heap, nullptr);
    plmr *region = init_plmr(4096);
    language_id *pooled = offset_pointers_language_id_with_plmr(image, &extent, region);
    expect_same_answers(lid, pooled);
    // The record is given back while its region still exists, and the region is freed only after
    // that.
    rm_offset_language_id(pooled, region);
    free_plmr(region);
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, ImageKeepsTheShortTextTokenizer)
{
    language_id *lid = three_languages();
    lid_test::ClassTokenizer letters{"[a-z]"};
    lid->short_text_tokenizer = letters.tk;   // lent for the image; taken back before the release
    const uint64_t size = mem_language_id(lid);
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_language_id(block.data(), lid), size);
    // The image is mapped read-only, so a relocation that tried to patch pointers in place would
    // fault here.
    qv_test::ReadOnlyMapping mapping(block.data(), size);
    const image_extent extent = image_extent_of(mapping.address, size, reinterpret_cast<uintptr_t>(block.data()), nullptr);
    language_id *moved = offset_pointers_language_id(reinterpret_cast<const language_id *>(mapping.address), &extent);
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved->short_text_tokenizer, nullptr);
    EXPECT_NE(moved->short_text_tokenizer, letters.tk);
    const int32_t candidates[] = {5, 3, 2, 1};
    // "C" counts for 3 and 5, "d" for 5 and "ab" for 2 and 3, which leaves languages 3 and 5 level
    // at 2 and language 2 at 1. The expected answer is 5, which stands before 3 among the
    // candidates.
    EXPECT_EQ(get_lang_short_text_language_id("C d ab", candidates, moved), 5);   // GERMAN 2, FRENCH 2
    EXPECT_EQ(get_lang_short_text_language_id("AB b", candidates, moved), 2);     // ENGLISH 2
    rm_offset_language_id(moved, nullptr);

    // A tokenizer kind without an image makes the whole image fail, with a message.
    tokenizer_o *grammar = ascii_gram_tokenizer_o();
    lid->short_text_tokenizer = grammar;
    qv_test::ErrorRecorder errors;
    // Zero is the failure value of all three image calls, which is why a real size can be told
    // from a refusal without another flag.
    EXPECT_EQ(mem_language_id(lid), 0u);
    EXPECT_EQ(serialize_language_id(block.data(), lid), 0u);
    FILE *file = tmpfile();
    EXPECT_EQ(serialize_to_file_language_id(file, lid), 0u);
    p_fclose(file);
    EXPECT_TRUE(errors.any_contains("has no memory image")) << errors.last();
    rm_tokenizer_o(grammar, 0);
    // Releasing an identifier also releases the tokenizer it holds. The test has already released
    // this one, so the field is cleared first.
    lid->short_text_tokenizer = nullptr;
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, ImageWrittenToAFileIsMappedReadOnlyAndRelocated)
{
    language_id *lid = three_languages();
    FILE *file = tmpfile();
    const uint64_t size = serialize_to_file_language_id(file, lid);
    ASSERT_EQ(size, mem_language_id(lid));
    qv_test::ReadOnlyMapping mapping(file);
    ASSERT_NE(mapping.address, nullptr);
    // An image written to a file is built for base 0, so its stored pointers are offsets from the
    // start of the file.
    const image_extent extent = image_extent_of(mapping.address, mapping.length, 0, nullptr);
    language_id *mapped = offset_pointers_language_id(reinterpret_cast<const language_id *>(mapping.address), &extent);
    expect_same_answers(lid, mapped);
    rm_offset_language_id(mapped, nullptr);
    p_fclose(file);
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, CutOrForgedImagesAreRefused)
{
    language_id *lid = three_languages();
    const uint64_t size = mem_language_id(lid);
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_language_id(block.data(), lid), size);
    const auto built = reinterpret_cast<uintptr_t>(block.data());
    qv_test::ErrorRecorder errors;
    // Only the stated length shrinks while the block stays whole. The refusal must therefore come
    // from checking the parts against the extent, since the bytes past the cut would still read as
    // valid.
    for (uint64_t cut = 0; cut < size; cut += 8) {
        SCOPED_TRACE(cut);
        const image_extent extent = image_extent_of(block.data(), cut, built, nullptr);
        language_id *copy = offset_pointers_language_id(reinterpret_cast<const language_id *>(block.data()), &extent);
        EXPECT_EQ(copy, nullptr);
        rm_offset_language_id(copy, nullptr);
    }
    EXPECT_TRUE(errors.any_contains("corrupt image")) << errors.last();
    // A set offset past the lists, a longest set that does not agree and lists that are
    // counted but not stored are refused too.
    for (int which = 0; which < 3; which++) {
        // Each round forges a new copy, so one change cannot hide behind another. The pointers in
        // it still refer to the first block, hence the unchanged base.
        std::vector<uint64_t> forged = block;
        auto *record = reinterpret_cast<language_id *>(forged.data());
        const image_extent extent = image_extent_of(forged.data(), size, built, nullptr);
        if (which == 0) {
            // The stored pointer minus the build address gives the offset of the starts, which is
            // then applied to the forged copy. Writing through the stored pointer would change the
            // original block instead.
            auto *starts = reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(forged.data()) +
                                                        (reinterpret_cast<uintptr_t>(record->set_start) - built));
            starts[2] = 500;
        } else if (which == 1) {
            // The longest set of these languages has 2 members, so 9 contradicts the lists
            // themselves.
            record->longest_set = 9;
        } else {
            record->set_lists = nullptr;
        }
        EXPECT_EQ(offset_pointers_language_id(record, &extent), nullptr) << which;
    }
    rm_language_id(lid, 0);
}

TEST_F(LanguageIdTest, DirectFileImagesWorkOrFailLeavingNoFile)
{
    language_id *lid = three_languages();
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/lid.img";
    const std::string whole = qv_test::run_output_failure_loop(
        path, [&] {
            const int ok = create_mmapfile_direct_language_id(lid, path.c_str());
            if (ok == 0) {
                EXPECT_FALSE(qv_test::exists(path)) << "a partial image was left behind";
            }
            return ok == 1;
        },
        64);
    // The loop hands back the bytes of the successful run, which must be exactly as long as the
    // size computed in advance.
    ASSERT_EQ(whole.size(), mem_language_id(lid));
    qv_test::ReadOnlyMapping mapping(whole.data(), whole.size());
    const image_extent extent = image_extent_of(mapping.address, mapping.length, 0, nullptr);
    language_id *mapped = offset_pointers_language_id(reinterpret_cast<const language_id *>(mapping.address), &extent);
    expect_same_answers(lid, mapped);
    rm_offset_language_id(mapped, nullptr);
    qv_test::ErrorRecorder errors;
    // The parent directories do not exist, so the failure comes at opening, before any image byte
    // is written.
    EXPECT_EQ(create_mmapfile_direct_language_id(lid, (dir.path() + "/no/such/dir").c_str()), 0);
    EXPECT_TRUE(errors.any_contains("cannot open file for writing")) << errors.last();
    rm_language_id(lid, 0);
}

// ---------------------------------------------------------------- language tokenizer images

std::vector<std::string> tokens_of(const lang_tokenizer *lt, const char *text)
{
    std::vector<std::string> out;
    // The extra tokenizer serves only to make and release the token; the cutting is done by lt,
    // which is only read. This lets a relocated record, for which no tokenizer object was made, be
    // tested the same way.
    lang_tokenizer *fresh = create_lang_tokenizer(2);   // any record of the kind hands out tokens
    tokenizer_o *kind = lang_tokenizer_to_tokenizer_o(fresh);
    token *t = getToken_tokenizer_o(kind);
    // The token's text is copied into a string at each step, so the results outlast the token,
    // which is released before its tokenizer.
    for (token *k = first_token_lang_tokenizer(t, lt, text); k != nullptr; k = next_token_lang_tokenizer(t, lt))
        out.push_back(k->text->buff);
    rmToken_tokenizer_o(kind, t, 0);
    rm_tokenizer_o(kind, 0);
    return out;
}

TEST_F(LanguageIdTest, RelocatedLanguageTokenizerCutsAsTheOriginalInEveryThread)
{
    lang_tokenizer *lt = init_lang_tokenizer(3, nullptr);
    ASSERT_NE(lt, nullptr);
    const char *text = "Le chat dort. Il pleut!";
    const std::vector<std::string> expected = tokens_of(lt, text);
    // Without this check, two cuts that both gave nothing would count as agreeing.
    ASSERT_FALSE(expected.empty());
    const uint64_t size = mem_lang_tokenizer(lt);
    ASSERT_GT(size, 32u);
    std::vector<uint64_t> block(size / 8 + 1);
    ASSERT_EQ(serialize_lang_tokenizer(block.data(), lt), size);
    qv_test::ReadOnlyMapping mapping(block.data(), size);   // elsewhere and read-only
    const image_extent extent = image_extent_of(mapping.address, size, reinterpret_cast<uintptr_t>(block.data()), nullptr);
    lang_tokenizer *moved = offset_pointers_lang_tokenizer(reinterpret_cast<const lang_tokenizer *>(mapping.address), &extent);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->owner, -1);
    EXPECT_EQ(moved->language, 3);
    // The record holds no reading state: every token brings its own, so two cuts at once agree.
    std::vector<std::string> a, b;
    // The threads share only the relocated record and the text. Each has its own token and result
    // vector, and the results are read after both joins.
    std::thread first([&] { a = tokens_of(moved, text); });
    std::thread second([&] { b = tokens_of(moved, text); });
    first.join();
    second.join();
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
    rm_offset_lang_tokenizer(moved, nullptr);
    qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_lang_tokenizer(f, lt) == size; }, 64);

    // As a tokenizer object, inside an identifier's image, it serves the short-text rule.
    language_id *lid = three_languages();
    // From here the identifier holds the tokenizer object and, through it, lt. Neither is released
    // on its own afterwards.
    lid->short_text_tokenizer = lang_tokenizer_to_tokenizer_o(lt);
    const uint64_t whole = mem_language_id(lid);
    ASSERT_GT(whole, 0u);
    std::vector<uint64_t> image(whole / 8 + 1);
    ASSERT_EQ(serialize_language_id(image.data(), lid), whole);
    qv_test::ReadOnlyMapping elsewhere(image.data(), whole);
    const image_extent at = image_extent_of(elsewhere.address, whole, reinterpret_cast<uintptr_t>(image.data()), nullptr);
    language_id *relocated = offset_pointers_language_id(reinterpret_cast<const language_id *>(elsewhere.address), &at);
    ASSERT_NE(relocated, nullptr);
    const int32_t candidates[] = {5, 3, 2, 1};
    // "AB" counts for 2 and 3 and "b" for 2 and 5, so language 2 leads with 2 against 1 and 1. The
    // comma and the full stop are in no word list and add nothing.
    EXPECT_EQ(get_lang_short_text_language_id("AB, b.", candidates, relocated), 2);
    rm_offset_language_id(relocated, nullptr);
    rm_language_id(lid, 0);   // the tokenizer object and the record with it
}

}  // namespace lid_record_test
