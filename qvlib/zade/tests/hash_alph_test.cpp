// The hash-table alphabet kinds beyond the shared contract: hash_alph's two parts, lock and
// reset, extendable copies of each kind, and the frozen kind's memory image mapped
// read-only at another address.
#include "zade/hash_alph.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"
#include "zade/tests/alph_test_support.h"

using alph_test::Kind;
using alph_test::kNbWords;
using alph_test::kWords;
using alph_test::make_alphabet;
using alph_test::text_of;
using qv_test::ErrorRecorder;

namespace {

// Gives an empty text when nothing was raised, so a comparison fails plainly instead of calling
// back() on an empty list.
std::string last_error()
{
    return ErrorRecorder::raised().empty() ? "" : ErrorRecorder::raised().back().text;
}

std::string dstr_of(const hash_alph *alph, uint32_t number)
{
    d_string *text = init_d_string(4);
    // The text is copied into the std::string before free_d_string releases the buffer it came
    // from.
    std::string result = get_dstr_hash_alph(text, number, alph) == 1 ? get_buff_d_string(text) : "<none>";
    free_d_string(text);
    return result;
}

}  // namespace

// The caller supplies the numbers, and the extension carries on where the base stops: "base" is 0
// and "ext" is 1. Lookups by string and by number must reach both parts, while a number past both,
// such as 2, has no text.
TEST(HashAlph, LooksUpTheBasePartThenTheExtension)
{
    hash_alph *alph = init_hash_alph();
    EXPECT_EQ(alph->base.table->nb_buckets, 1861u);
    EXPECT_EQ(alph->ext.table->nb_buckets, 1861u);
    EXPECT_EQ(add_elt_hash_alph(alph, "base", 0), 1);
    // The flag switches where additions go: "base" was added before it and lands in base, "ext"
    // after it and lands in ext. The two counts of one below show that neither addition touched
    // the other part.
    alph->extension = 1;
    EXPECT_EQ(add_elt_hash_alph(alph, "ext", 1), 1);
    EXPECT_EQ(alph->base.nb_strings, 1u);
    EXPECT_EQ(alph->ext.nb_strings, 1u);
    EXPECT_EQ(get_info_hash_alph("base", alph), 0u);
    EXPECT_EQ(get_info_hash_alph("ext", alph), 1u);
    EXPECT_EQ(get_info_hash_alph("none", alph), QV_NONE);
    EXPECT_EQ(dstr_of(alph, 0), "base");
    EXPECT_EQ(dstr_of(alph, 1), "ext");
    EXPECT_EQ(dstr_of(alph, 2), "<none>");
    EXPECT_EQ(dstr_of(alph, QV_NONE), "<none>");
    rm_hash_alph(alph, 0);
}

TEST(HashAlph, LockedAlphabetRefusesAdditions)
{
    alph_o *a = make_alphabet(Kind::HashAlph);
    // The shell's object is the hash_alph itself, so a lock set here also holds for calls made
    // through the alph_o functions.
    auto *alph = static_cast<hash_alph *>(a->object);
    alph->locked = 1;
    ErrorRecorder errors;
    EXPECT_EQ(add_elt_hash_alph(alph, "new", 3), 0);
    EXPECT_EQ(last_error(), "Operation not permitted, alphabet locked.");
    EXPECT_EQ(ErrorRecorder::raised().back().code, QV_ERR_ERROR);
    // Through the shell a refusal reads QV_NONE, where add_elt_hash_alph answers 0.
    EXPECT_EQ(inAddString_alph_o(a, "new"), QV_NONE);
    EXPECT_EQ(inAddString_alph_o(a, "bb"), 1u);   // known strings still answer
    EXPECT_EQ(nbStrings_alph_o(a), kNbWords);
    rm_alph_o(a, 0);
}

TEST(HashAlph, ReleaseNeedsTheOwnerAndTheLastReference)
{
    hash_alph *alph = init_hash_alph();
    alph->owner = 3;
    alph->count = 2;
    rm_hash_alph(alph, 4);
    EXPECT_EQ(alph->count, 2u);
    rm_hash_alph(alph, 3);
    EXPECT_EQ(alph->count, 1u);
    rm_hash_alph(alph, 3);   // frees (the sanitizers report a leak otherwise)
}

// ---------------------------------------------------------------------------------------
// Extendable copies.

class ExtendableCopy : public ::testing::TestWithParam<Kind> {};

// With three source words numbered 0 to 2, "new" gets 3 and "newer" gets 4. The reset frees those
// numbers again, so "other" is given 3.
TEST_P(ExtendableCopy, NumbersNewStringsAfterTheSourceUntilReset)
{
    alph_o *source = make_alphabet(GetParam());
    alph_o *copy = create_extandable_alph_o(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type, ALPH_HASH_ALPH);
    EXPECT_EQ(copy->source, source);
    EXPECT_EQ(nbStrings_alph_o(copy), kNbWords);
    for (uint32_t i = 0; i < kNbWords; i++)
        EXPECT_EQ(inString_alph_o(copy, kWords[i], nullptr), i);

    EXPECT_EQ(inAddString_alph_o(copy, "new"), 3u);
    EXPECT_EQ(inAddString_alph_o(copy, "newer"), 4u);
    EXPECT_EQ(text_of(copy, 4), "newer");
    EXPECT_EQ(nbStrings_alph_o(source), kNbWords);   // the source is left alone

    // The cast holds for each source kind because the copy's type was checked above to be
    // ALPH_HASH_ALPH. Only the added strings may go; the loop at the end checks that the source's
    // words kept their numbers.
    reset_alph_alph(static_cast<hash_alph *>(copy->object));
    EXPECT_EQ(inString_alph_o(copy, "new", nullptr), QV_NONE);
    EXPECT_EQ(text_of(copy, 3), "<none>");
    EXPECT_EQ(inAddString_alph_o(copy, "other"), 3u);
    EXPECT_EQ(text_of(copy, 3), "other");
    for (uint32_t i = 0; i < kNbWords; i++)
        EXPECT_EQ(text_of(copy, i), kWords[i]);
    // copy->source points at the source, so releasing the copy first keeps that pointer from
    // dangling.
    rm_alph_o(copy, 0);
    rm_alph_o(source, 0);
}

INSTANTIATE_TEST_SUITE_P(OfEveryKind, ExtendableCopy,
                         ::testing::Values(Kind::HashString, Kind::StaticHashString, Kind::HashAlph),
                         [](const ::testing::TestParamInfo<Kind> &info) { return alph_test::name_of(info.param); });

TEST(ExtendableCopyOf, ASourceWithoutLetterTextsIsRefused)
{
    ErrorRecorder errors;
    // Integer-like kinds have no letter list.
    alph_o *numbers = init_alph_o();
    numbers->type = ALPH_INT;
    // QV_NONE as the count is what causes the refusal: getDString succeeds for any number, so a
    // missing text cannot be the reason.
    numbers->slots.nbStrings = [](alph_o *) { return QV_NONE; };
    numbers->slots.getDString = [](alph_o *, d_string *, uint32_t) { return 1; };
    EXPECT_EQ(create_extandable_alph_o(numbers), nullptr);
    EXPECT_EQ(last_error(), "Alphabet kind 77927 has no letter list.");
    rm_alph_o(numbers, 0);

    // A hash_string alphabet without its id mapping cannot name its letters.
    hash_string *table = init_hash_string(10, 0);
    // One letter is enough to reach the second kind of refusal: the alphabet has a count, but
    // fetching the text of letter 0 fails.
    add_elt_hash_string(table, "x", 0);
    alph_o *unnamed = hash_string_to_alph_o(table);
    EXPECT_EQ(create_extandable_alph_o(unnamed), nullptr);
    EXPECT_EQ(last_error(), "Alphabet kind 8389273 gives no text for letter 0.");
    rm_alph_o(unnamed, 0);
}

TEST(ExtendableCopyOf, SurvivesEveryFailedAllocation)
{
    alph_o *source = make_alphabet(Kind::StaticHashString);
    ErrorRecorder errors;
    // Each round makes a later allocation fail and expects a null copy. Once nth exceeds the
    // number of allocations the copy needs, nothing fails, the result is checked and the loop
    // ends.
    for (uint64_t nth = 1;; nth++) {
        alph_o *copy;
        bool failed;
        {
            // The inner scope limits the injected failure to the copy call, and failed() has to be
            // read before the object is destroyed.
            qv_test::FailNthAllocation failure(nth);
            copy = create_extandable_alph_o(source);
            failed = failure.failed();
        }
        if (!failed) {
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(text_of(copy, 2), "ccc");
            rm_alph_o(copy, 0);
            break;
        }
        EXPECT_EQ(copy, nullptr);
        // Bounds the loop in case a failure is reported in every round.
        ASSERT_LT(nth, 200u);
    }
    rm_alph_o(source, 0);
}

// ---------------------------------------------------------------------------------------
// The frozen kind's memory image.

TEST(StaticHashStringAlphabet, ImageMappedElsewhereAnswersThroughTheShell)
{
    alph_o *a = make_alphabet(Kind::StaticHashString);
    const uint64_t size = a->slots.memO(a);
    ASSERT_GT(size, 0u);
    // Words of 64 bits give the image 8-byte alignment, and the extra one covers a size that is
    // not a multiple of 8: 20 bytes need 3 words.
    std::vector<uint64_t> block(size / 8 + 1, 0);
    ASSERT_EQ(a->slots.serializeO(a, block.data()), size);

    FILE *file = tmpfile();
    ASSERT_EQ(fwrite(block.data(), 1, size, file), size);
    // mmap sees the file, not the stdio buffer, so the bytes must be flushed first.
    fflush(file);
    void *mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED, fileno(file), 0);
    // A mapping outlives the descriptor it was made from, so the file can be closed here.
    fclose(file);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto built = reinterpret_cast<uintptr_t>(block.data());
    const auto now = reinterpret_cast<uintptr_t>(mapped);
    // The move is passed as an unsigned distance and a sign: an image built at 0x7000 and mapped
    // at 0x5000 gives -1 and 0x2000.
    const int direction = now >= built ? 1 : -1;
    const uint64_t offset = now >= built ? now - built : built - now;
    block.assign(block.size(), 0xDEADBEEFDEADBEEF);   // the relocated table must not look back here
    const image_extent extent = qv_test::moved_extent(mapped, size, offset, direction);

    // The mapping is PROT_READ, so adjusting pointers inside the image would fault; the adjusted
    // ones have to live in a separate record.
    static_hash_string *table =
        offset_pointers_static_hash_string(static_cast<const static_hash_string *>(mapped), &extent);
    ASSERT_NE(table, nullptr);
    alph_o *view = static_hash_string_to_alph_o(table);
    EXPECT_EQ(nbStrings_alph_o(view), kNbWords);
    for (uint32_t i = 0; i < kNbWords; i++) {
        EXPECT_EQ(inString_alph_o(view, kWords[i], nullptr), i);
        EXPECT_EQ(text_of(view, i), kWords[i]);
    }
    rm_alph_o(view, 0);   // frees the relocated record; the arrays stay in the mapping
    // Unmapping has to wait for the view's release, since the table's arrays lie in these pages.
    munmap(mapped, size);
    rm_alph_o(a, 0);
}
