// The alphabet operations that choose by kind: creating by type, copying, the reader of
// files with compressed dictionaries, listing and display, letter matching, and the memory
// images (exact bytes, another address, a pool, damaged images).
#include "qvfs/alph/alph_dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_alph.h"
#include "zade/tests/alph_test_support.h"

using alph_test::int32_bytes;
using alph_test::text_of;
using alph_test::written_bytes;
using qv_test::ErrorRecorder;

namespace {

// Shared by the tests of creating and copying; the text is compared whole, so it must match the
// raised message exactly.
const char kCannotCreate[] = "I can't create this type of alphabet in init_alph_o_from_type";

// Returns the text of the single error raised since the list was last cleared, so callers clear it
// before the call under test. The count is an EXPECT, which lets the function still return a
// value; the empty check keeps the index valid when nothing was raised.
std::string only_error()
{
    EXPECT_EQ(ErrorRecorder::raised().size(), 1u);
    return ErrorRecorder::raised().empty() ? "" : ErrorRecorder::raised()[0].text;
}

// The image of a built at an 8-aligned place.
std::vector<uint64_t> image_of(alph_o *a)
{
    // The size is in bytes and must be a multiple of 8, since the buffer is counted in 64-bit
    // words: 24 bytes make 3 words.
    const uint64_t size = mem_alph_o(a);
    // Filled with ones, so a padding byte that the serializer leaves unwritten shows up as 0xFF in
    // an exact comparison.
    std::vector<uint64_t> image(size / 8, ~uint64_t{0});
    EXPECT_EQ(serialize_alph_o(image.data(), a), size);
    return image;
}

std::string bytes_of(const std::vector<uint64_t> &image)
{
    return std::string(reinterpret_cast<const char *>(image.data()), image.size() * 8);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Creating by type.

TEST(AlphDispatch, CreatesCharAndIntByTypeAndRefusesEveryOtherKind)
{
    // Several tests call this and may run in one process, so a repeated registration must answer 1
    // as well.
    ASSERT_EQ(register_qvfs_kinds(), 1);
    alph_o *bytes = init_alph_o_from_type(ALPH_CHAR);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes->type, ALPH_CHAR);
    // The default epsilon is the character '0', number 48, not the letter number 0.
    EXPECT_EQ(bytes->slots.epsilon(bytes), static_cast<uint32_t>('0'));
    alph_o *numbers = init_alph_o_from_type(ALPH_INT);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(static_cast<alp_int *>(numbers->object)->weight_kind, ALP_INT_PLAIN);
    // A model lends its kind only: the result is a separate alphabet that needs its own removal.
    alph_o *same = init_alph_o_from_model(numbers);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->type, ALPH_INT);
    EXPECT_NE(same, numbers);

    ErrorRecorder errors;
    // FLOAT alphabets are only made directly; the string kinds until they add their rows.
    for (uint32_t type : {ALPH_FLOAT, ALPH_SET, ALPH_HASH_STRING, 0u, 555u}) {
        SCOPED_TRACE(type);
        // Cleared on every round, because only_error accepts exactly one error.
        ErrorRecorder::raised().clear();
        EXPECT_EQ(init_alph_o_from_type(type), nullptr);
        EXPECT_EQ(only_error(), kCannotCreate);
    }
    // String bands get the dictionary kind.
    ErrorRecorder::raised().clear();
    alph_o *strings = init_default_alph_o(100);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->type, ALPH_DICTIONARY);
    EXPECT_TRUE(ErrorRecorder::raised().empty());
    alph_o *dictionary = init_alph_o_from_type(ALPH_DICTIONARY);
    ASSERT_NE(dictionary, nullptr);
    // The first string added to a dictionary gets a number after the empty string, while a word
    // sequence starts with nothing in it.
    EXPECT_EQ(nbStrings_alph_o(dictionary), 1u);   // the empty string
    alph_o *sequences = init_alph_o_from_type(ALPH_WORD_SEQUENCE);
    ASSERT_NE(sequences, nullptr);
    EXPECT_EQ(nbStrings_alph_o(sequences), 0u);
    for (alph_o *a : {bytes, numbers, same, strings, dictionary, sequences})
        rm_alph_o(a, 0);
}

TEST(AlphDispatch, CopyAddsEveryLetterTextInOrderOrRefusesAKindWithoutALetterList)
{
    alph_o *bytes = get_alp_ascii_alph_o('#');
    alph_o *copy = cp_alph_o(bytes);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, ALPH_CHAR);
    // Compares all 256 letters by number, so a copy that added the texts in another order would
    // fail at the first misplaced letter.
    for (uint32_t letter = 0; letter < 256; letter++)
        ASSERT_EQ(text_of(copy, letter), text_of(bytes, letter)) << letter;
    rm_alph_o(copy, 0);

    ErrorRecorder errors;
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_PLAIN);
    // This kind has no list to walk, so the copy stops before creating anything; the hash strings
    // below pass that check and stop at the creation, with the other message.
    EXPECT_EQ(cp_alph_o(numbers), nullptr);
    EXPECT_EQ(only_error(), "Alphabet kind 77927 has no letter list.");
    ErrorRecorder::raised().clear();
    // A kind the dispatch cannot create, although it lists letters.
    alph_o *words = alph_test::make_alphabet(alph_test::Kind::HashString);
    EXPECT_EQ(cp_alph_o(words), nullptr);
    EXPECT_EQ(only_error(), kCannotCreate);
    for (alph_o *a : {bytes, numbers, words})
        rm_alph_o(a, 0);
}

// ---------------------------------------------------------------------------------------
// Files with compressed dictionaries.

namespace {

// A kind stored only in such files, through its compressed reader.
alph_o *read_compressed_test_kind(FILE *file)
{
    // The framing and the kind tag are already consumed when this runs, so the next 32-bit value
    // is the body. A stream that ends here gives null.
    int32_t epsilon = 0;
    if (!qv_try_read_int32_t(file, &epsilon))
        return nullptr;
    return get_alp_ascii_alph_o(static_cast<char>(epsilon));
}

// These tags are made up for the tests. Registered rows stay for the life of the process, so
// another test must not reuse the numbers with different operations.
constexpr uint32_t kCompressedOnly = 4243;
constexpr uint32_t kRefused = 4244;

// Reads one alphabet from a byte string. The alphabet stays usable after the stream is closed, and
// the caller removes it.
alph_o *fsz_read_from(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    alph_o *a = fsz_read_alph_o(in);
    p_fclose(in);
    return a;
}

}  // namespace

TEST(AlphDispatch, CompressedFilesReadEachKindThroughItsCompressedReaderOrItsOwn)
{
    // The columns left out of a row are zero or null, so the first row offers nothing but a
    // compressed reader and the second nothing but the refusal.
    ASSERT_EQ(register_alph_o_kind_ops({.tag = kCompressedOnly, .read_compressed = read_compressed_test_kind}), 1);
    ASSERT_EQ(register_alph_o_kind_ops({.tag = kRefused, .refused_in_compressed_files = true}), 1);

    alph_o *bytes = get_alp_ascii_alph_o('#');
    alph_o *words = alph_test::make_alphabet(alph_test::Kind::HashString);
    // bytes is written twice on purpose, around another alphabet, to see what a repeated alphabet
    // reads back as.
    const std::string both = written_bytes([&](FILE *file) {
        write_alph_o(file, bytes);
        write_alph_o(file, words);
        write_alph_o(file, bytes);
    });
    // All three reads share one stream. The third returns the pointer of the first instead of a
    // second object, so first is removed once and third not at all.
    FILE *in = qv_test::stream_of(both);
    alph_o *first = fsz_read_alph_o(in);
    alph_o *second = fsz_read_alph_o(in);
    alph_o *third = fsz_read_alph_o(in);
    p_fclose(in);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->slots.epsilon(first), static_cast<uint32_t>('#'));
    EXPECT_EQ(text_of(second, 2), "ccc");
    EXPECT_EQ(third, first);
    rm_alph_o(first, 0);
    rm_alph_o(second, 0);

    // What comes before the kind tag in a file. The second value is the version: the last case
    // below changes it from 1 to 2 and gets the version error.
    const std::string framing = int32_bytes({8533, 1, 1, 0, 106});
    // The body is the epsilon as a 32-bit value, so '!' is stored as 33 and comes back as the
    // epsilon.
    alph_o *compressed = fsz_read_from(framing + int32_bytes({kCompressedOnly, '!'}));
    ASSERT_NE(compressed, nullptr);
    EXPECT_EQ(compressed->slots.epsilon(compressed), static_cast<uint32_t>('!'));
    rm_alph_o(compressed, 0);

    struct Case {
        std::string bytes;
        const char *error;
    };
    // In the cases with a good version the tag decides the result, and a registered row that
    // refuses compressed files reads the same as a tag nobody knows. The last case carries the
    // char tag 72923, so its error comes from the version alone, before any body is looked for.
    const Case cases[] = {
        {framing + int32_bytes({static_cast<int32_t>(kRefused)}), "Unknown alphabet type."},
        {framing + int32_bytes({static_cast<int32_t>(ALPH_SET)}), "Unknown alphabet type."},
        // A dictionary goes to its compressed reader, which finds no body here.
        {framing + int32_bytes({static_cast<int32_t>(ALPH_DICTIONARY)}), "Corrupt dictionary alphabet: the body ends early"},
        {framing + int32_bytes({555}), "Unknown alphabet type."},
        {framing + int32_bytes({static_cast<int32_t>(ALPH_HASH_ALPH)}), "Unknown alphabet type."},
        {int32_bytes({8533, 2, 1, 0, 106, 72923}), "Unknown version."},
    };
    ErrorRecorder errors;
    for (const Case &c : cases) {
        ErrorRecorder::raised().clear();
        EXPECT_EQ(fsz_read_from(c.bytes), nullptr);
        EXPECT_EQ(only_error(), c.error);
    }
    // The ordinary reader knows nothing of a kind stored only compressed.
    ErrorRecorder::raised().clear();
    // The same bytes that the compressed reader accepted above.
    FILE *plain = qv_test::stream_of(framing + int32_bytes({kCompressedOnly, '!'}));
    EXPECT_EQ(read_alph_o(plain), nullptr);
    p_fclose(plain);
    EXPECT_EQ(only_error(), "error read_alph_o :Unknwon alphabet type.");
    rm_alph_o(bytes, 0);
    rm_alph_o(words, 0);
}

TEST(AlphDispatch, OperationsRowsAreAddedOnceAndKeepTheirFirstColumns)
{
    // Adding an identical row again succeeds, so registration can be repeated. A different row for
    // the same tag is refused with an error and leaves the stored one as it was.
    const alph_o_kind_ops row{.tag = 4245, .read_compressed = read_compressed_test_kind};
    ASSERT_EQ(register_alph_o_kind_ops(row), 1);
    EXPECT_EQ(register_alph_o_kind_ops(row), 1);
    ErrorRecorder errors;
    EXPECT_EQ(register_alph_o_kind_ops({.tag = 4245, .refused_in_compressed_files = true}), 0);
    EXPECT_EQ(only_error(), "Alphabet kind 4245 already has its operations.");
    EXPECT_FALSE(find_alph_o_kind_ops(4245)->refused_in_compressed_files);
    // A tag without a row gives null, so callers must check before reading a column.
    EXPECT_EQ(find_alph_o_kind_ops(4246), nullptr);
}

// ---------------------------------------------------------------------------------------
// Operations only some kinds answer, listing, matching.

TEST(AlphDispatch, KindsWithoutTheOperationGiveTheNeutralAnswer)
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    EXPECT_EQ(compress_alph_o(bytes), nullptr);   // not the compress slot, which gives bytes itself
    // Setting a point is accepted without effect here; the reset then answers 0, where a kind that
    // supports points answers 1.
    set_point_alph_o(bytes);
    EXPECT_EQ(reset_alph_o(bytes), 0);
    // QV_NONE stands for "no count" and must be told apart from a real number of letters before it
    // is used in a loop.
    EXPECT_EQ(nb_elt_alph_o(bytes), QV_NONE);
    EXPECT_EQ(written_bytes([&](FILE *file) { display_alph_o(file, bytes); }), "ALPH_O: alphabet\n");
    rm_alph_o(bytes, 0);
}

TEST(AlphDispatch, ListingPrintsEveryLetterOfAKindThatNumbersThem)
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    const std::string listed = written_bytes([&](FILE *file) { lst_alph_o(file, bytes); });
    std::string want;
    // Letter 0 has an empty text, so it adds a newline and nothing else; the letter '\n' gives two
    // newlines. The whole listing is 255 + 256 = 511 bytes.
    for (int letter = 0; letter < 256; letter++) {
        if (letter != 0)
            want.push_back(static_cast<char>(letter));
        want.push_back('\n');
    }
    EXPECT_EQ(listed, want);
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_PLAIN);
    // Integers are not numbered as a list, so nothing is printed and no error is needed.
    EXPECT_EQ(written_bytes([&](FILE *file) { lst_alph_o(file, numbers); }), "");
    alph_o *words = alph_test::make_alphabet(alph_test::Kind::HashAlph);
    EXPECT_EQ(written_bytes([&](FILE *file) { lst_alph_o(file, words); }), "a\nbb\nccc\n");
    for (alph_o *a : {bytes, numbers, words})
        rm_alph_o(a, 0);
}

TEST(AlphDispatch, LettersCompareDirectlyOnlyBetweenCharAlphabets)
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_PLAIN);
    // The answer is 1 only when all three alphabets are char alphabets; one integer alphabet or a
    // null third one turns it into 0.
    EXPECT_EQ(get_match_tp_alph_o(bytes, bytes, bytes), 1);
    EXPECT_EQ(get_match_tp_alph_o(bytes, numbers, bytes), 0);
    EXPECT_EQ(get_match_tp_alph_o(bytes, bytes, nullptr), 0);
    // With the last argument 1, equal letters give the letter itself, here 97, and different ones
    // give QV_NONE. With 0 even equal letters give 0, which is not the same answer as QV_NONE.
    EXPECT_EQ(match_lets_alph_o(bytes, bytes, 'a', bytes, 'a', 1), static_cast<uint32_t>('a'));
    EXPECT_EQ(match_lets_alph_o(bytes, bytes, 'a', bytes, 'b', 1), QV_NONE);
    EXPECT_EQ(match_lets_alph_o(bytes, bytes, 'a', bytes, 'a', 0), 0u);
    rm_alph_o(bytes, 0);
    rm_alph_o(numbers, 0);
}

TEST(AlphDispatch, AlphabetOfTheWordsOfAnAutomatonNeedsCharLettersAndTheDictionaryKind)
{
    alph_o *bytes = get_alp_ascii_alph_o(0);
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_PLAIN);
    // A zeroed automaton on the stack with one slot filled in. The lambda captures nothing, so it
    // converts to the plain function pointer the slot needs, and it returns whatever alph0 holds
    // at the time of the call.
    fso f{};
    f.slots.getAlph = [](fso *self, uint32_t) { return self->alph0; };
    ErrorRecorder errors;
    f.alph0 = numbers;
    // Integer letters are turned down by a null result alone. No error is raised, so a caller
    // learns of it only from the pointer.
    EXPECT_EQ(fso_to_alph_o(&f), nullptr);
    EXPECT_TRUE(ErrorRecorder::raised().empty());
    // Over bytes, the dictionary kind numbers the words (none here) after the empty string.
    f.alph0 = bytes;
    alph_o *words = fso_to_alph_o(&f);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->type, ALPH_DICTIONARY);
    EXPECT_EQ(nbStrings_alph_o(words), 2u);
    EXPECT_TRUE(ErrorRecorder::raised().empty());
    rm_alph_o(words, 0);
    rm_alph_o(bytes, 0);
    rm_alph_o(numbers, 0);
}

// ---------------------------------------------------------------------------------------
// Memory images.

TEST(AlphDispatchImage, CharImageIsTheTagThenTheRecord)
{
    alph_o *bytes = get_alp_ascii_alph_o('#');
    // 8 bytes for the tag and its padding, then 16 for the record.
    EXPECT_EQ(mem_alph_o(bytes), 24u);
    const std::vector<uint64_t> image = image_of(bytes);
    // The four values fill bytes 0 to 15 and the epsilon starts at byte 16. The zero padding must
    // really be written, as image_of hands over a buffer full of ones.
    std::string want = int32_bytes({72923, 0, 1, 0});   // tag, padding, use count 1, owner 0
    // The explicit length keeps the zero bytes, which would otherwise end the string after '#'.
    want += std::string("#\0\0\0\0\0\0\0", 8);
    EXPECT_EQ(bytes_of(image), want);
    rm_alph_o(bytes, 0);
}

TEST(AlphDispatchImage, RelocatesAtAnotherAddressWithOrWithoutAPool)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    alph_o *bytes = get_alp_ascii_alph_o('#');
    alph_o *frozen = alph_test::make_alphabet(alph_test::Kind::StaticHashString);
    // The weight kind, which a file drops, decides the epsilon: an image keeps it.
    alph_o *numbers = new_alp_int_alph_o(ALP_INT_MULTIPLICATIVE);
    // The pool is shared by the three kinds and freed after the loops, when no loaded alphabet is
    // left in use.
    plmr *pool = init_plmr(4096);
    for (alph_o *a : {bytes, frozen, numbers}) {
        // The cast gives both list elements the same pointer type, which a braced list in a
        // range-for needs.
        for (plmr *region : {static_cast<plmr *>(nullptr), pool}) {
            SCOPED_TRACE(std::to_string(a->type) + (region != nullptr ? " pooled" : ""));
            std::vector<uint64_t> built = image_of(a);
            // The copy lies at another address while its stored pointers still count from built;
            // the extent carries both addresses.
            const std::vector<uint64_t> moved = built;
            const image_extent extent = qv_test::extent_between(built.data(), moved.data(), moved.size() * 8);
            // Wiping the first buffer exposes a pointer that was not moved: it would still point
            // to valid memory, but read zeros instead of the letters.
            built.assign(built.size(), 0);
            alph_o *back = offset_pointers_alph_o_with_plmr(moved.data(), &extent, region);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->type, a->type);
            if (a->type == ALPH_CHAR) {
                // The image stores owner 0 for this record, and loading changes it to -1.
                EXPECT_EQ(static_cast<alp_ascii *>(back->object)->owner, -1);
                EXPECT_EQ(back->slots.epsilon(back), static_cast<uint32_t>('#'));
                EXPECT_EQ(text_of(back, 'z'), "z");
            } else if (a->type == ALPH_INT) {
                EXPECT_EQ(static_cast<alp_int *>(back->object)->owner, -1);
                // 1 is the epsilon of multiplicative weights, so the weight kind came through the
                // image.
                EXPECT_EQ(back->slots.epsilon(back), 1u);
                // Letters are unsigned, so -42 travels as 4294967254 and must be printed as signed
                // again.
                EXPECT_EQ(text_of(back, static_cast<uint32_t>(-42)), "-42");
            } else {
                // The frozen alphabet numbers a, bb and ccc as 0, 1 and 2; the lookup and the text
                // are checked in opposite directions.
                EXPECT_EQ(inString_alph_o(back, "bb", nullptr), 1u);
                EXPECT_EQ(text_of(back, 2), "ccc");
            }
            // Removed while moved still exists, since a loaded alphabet may point into the image.
            rm_alph_o(back, 0);   // a pooled record stays with the pool (the sanitizers watch)
        }
    }
    free_plmr(pool);
    rm_alph_o(bytes, 0);
    rm_alph_o(frozen, 0);
    rm_alph_o(numbers, 0);
}

TEST(AlphDispatchImage, RelocationSurvivesEveryFailedAllocation)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    alph_o *bytes = get_alp_ascii_alph_o('#');
    const std::vector<uint64_t> image = image_of(bytes);
    // Both addresses are the same here: this test is about allocations, not about moving.
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), image.size() * 8);
    ErrorRecorder errors;
    // Round n makes the nth allocation fail, and the loop ends with the first round in which
    // nothing failed, so each allocation on the path has had its turn.
    for (uint64_t nth = 1;; nth++) {
        alph_o *back = nullptr;
        bool failed;
        {
            // The inner block ends the failure before the checks below run, because the test
            // framework allocates as well. That is why back and failed are declared outside it.
            qv_test::FailNthAllocation failure(nth);
            back = offset_pointers_alph_o(image.data(), &extent);
            failed = failure.failed();
        }
        // Works in both directions: a failed allocation must give null, and null must not appear
        // without one.
        EXPECT_EQ(back == nullptr, failed);
        // Reached with null in the rounds that failed.
        rm_alph_o(back, 0);
        if (!failed)
            break;
        // Keeps the loop finite if the failures never stop.
        ASSERT_LT(nth, 20u);
    }
    rm_alph_o(bytes, 0);
}

TEST(AlphDispatchImage, KindsWithoutAnImageAndUnknownTagsAreRefused)
{
    ErrorRecorder errors;
    alph_o *numbers = new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
    std::vector<uint64_t> buffer(8, 0);
    // 0 is the refusal, not an empty image, so a size must be checked before it is used for a
    // buffer.
    EXPECT_EQ(mem_alph_o(numbers), 0u);
    EXPECT_EQ(only_error(), "Alphabet kind 77940 has no memory image.");
    ErrorRecorder::raised().clear();
    EXPECT_EQ(serialize_alph_o(buffer.data(), numbers), 0u);
    EXPECT_EQ(only_error(), "Alphabet kind 77940 has no memory image.");
    ErrorRecorder::raised().clear();
    FILE *file = tmpfile();
    // Writing to a file refuses the same alphabet with a different message from the two calls
    // above.
    EXPECT_EQ(serialize_to_file_alph_o(file, numbers), 0u);
    p_fclose(file);
    EXPECT_EQ(only_error(), "NOT IMPLEMENTED");
    rm_alph_o(numbers, 0);

    struct Case {
        int32_t tag;
        const char *error;
    };
    // The dictionary tag has a message of its own, as a frozen hash string is expected in its
    // place. The others share one text that ends with the tag as a number.
    const Case cases[] = {
        {static_cast<int32_t>(ALPH_DICTIONARY), "There should be a STATIC_HASH_STRING here.\n"},
        {static_cast<int32_t>(ALPH_FLOAT), "Unknown ALPH_O inner object type (77940)\n"},
        {static_cast<int32_t>(ALPH_HASH_STRING), "Unknown ALPH_O inner object type (8389273)\n"},
        {555, "Unknown ALPH_O inner object type (555)\n"},
    };
    for (const Case &c : cases) {
        ErrorRecorder::raised().clear();
        // 24 bytes is the full size of a char image, so the refusal comes from the tag and not
        // from a short buffer. The rest stays zero.
        std::vector<uint64_t> image(3, 0);
        write_int32_t_to_buffer(image.data(), c.tag);
        const image_extent extent = qv_test::extent_between(image.data(), image.data(), 24);
        EXPECT_EQ(offset_pointers_alph_o(image.data(), &extent), nullptr);
        EXPECT_EQ(only_error(), c.error);
    }
}

TEST(AlphDispatchImage, CharFileImageIsTheRecordAlignedAndSurvivesDamage)
{
    alph_o *bytes = get_alp_ascii_alph_o('#');
    // The lambda reports success only when all 16 bytes were written, so a failed write has to
    // show in the returned size.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *file) {
        return serialize_to_file_alp_ascii(file, static_cast<alp_ascii *>(bytes->object)) == 16;
    });
    // The file form is the record alone, without the 8 bytes of tag and padding that start the
    // image of the whole alphabet: use count 1, owner 0, then the epsilon.
    EXPECT_EQ(whole, int32_bytes({1, 0}) + std::string("#\0\0\0\0\0\0\0", 8));
    rm_alph_o(bytes, 0);

    // The four functions build an intact image, load a copy of it, check an object that did load,
    // and release it.
    qv_test::check_damaged_images({
        "alp_ascii",
        [] {
            alp_ascii *record = init_alp_ascii('#');
            FILE *file = tmpfile();
            serialize_to_file_alp_ascii(file, record);
            // The bytes are taken before the close, because a temporary file disappears with it.
            std::string image = qv_test::bytes_of_stream(file);
            p_fclose(file);
            free_alp_ascii(record);
            return image;
        },
        [](const void *image, const image_extent *extent) -> void * {
            return offset_pointers_alp_ascii(static_cast<const alp_ascii *>(image), extent);
        },
        [](const void *object) { EXPECT_EQ(static_cast<const alp_ascii *>(object)->owner, -1); },
        [](void *object) { rm_alp_ascii(static_cast<alp_ascii *>(object), 0); },
    });
}

TEST(AlphDispatchImage, DamagedAlphabetImagesAreRefusedOrLoadSafely)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    alph_o *bytes = get_alp_ascii_alph_o('#');
    const std::vector<uint64_t> built = image_of(bytes);
    rm_alph_o(bytes, 0);
    // Built in memory: stored pointers (there are none) count from the buffer.
    ErrorRecorder errors;
    // Runs once for each damaged copy, and cut tells whether the copy was shortened. A copy that
    // does not load must raise exactly one of the known errors; one that loads must be usable and
    // removable.
    qv_test::for_each_damaged_image(bytes_of(built), [&](const void *copy, const image_extent &extent, bool cut) {
        ErrorRecorder::raised().clear();
        alph_o *back = offset_pointers_alph_o(copy, &extent);
        if (back == nullptr) {
            const std::string error = only_error();
            // Damage to the tag can produce many different numbers, so the unknown type is matched
            // by the start of its message, and the dictionary's message is allowed in case the tag
            // becomes that one.
            EXPECT_TRUE(error == "memory image: corrupt image\n" ||
                        error.starts_with("Unknown ALPH_O inner object type (") ||
                        error == "There should be a STATIC_HASH_STRING here.\n")
                << error;
            return;
        }
        // A shortened image must never load. Other damage may: a changed epsilon byte still makes
        // a valid char alphabet, so its epsilon text is read to touch the loaded record.
        EXPECT_FALSE(cut);
        (void)text_of(back, back->slots.epsilon(back));
        rm_alph_o(back, 0);
    });
}
