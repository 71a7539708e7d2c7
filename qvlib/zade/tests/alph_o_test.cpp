// The alphabet shell: the contract run over every registered kind, the stream record with
// its file cookie (exact bytes, shared alphabets read back as one object, truncated and
// corrupt records), save and load, and the registry of kinds.
#include "zade/alph_o.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string.h"
#include "zade/tests/alph_contract.h"
#include "zade/tests/alph_test_support.h"

using alph_test::int32_bytes;
using alph_test::Kind;
using alph_test::kNbWords;
using alph_test::kWords;
using alph_test::make_alphabet;
using alph_test::text_of;
using alph_test::written_bytes;
using qv_test::ErrorRecorder;

namespace {

// Reads one alphabet from the bytes; the stream is closed before returning.
alph_o *read_from(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    alph_o *a = read_alph_o(in);
    p_fclose(in);
    return a;
}

// The text of the latest error, or an empty string when none was raised, so a test that expected
// an error fails on the comparison instead of calling back() on an empty list.
std::string last_error()
{
    return ErrorRecorder::raised().empty() ? "" : ErrorRecorder::raised().back().text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// One contract, every registered kind (alph_contract.h).

INSTANTIATE_TEST_SUITE_P(Registered, AlphabetKinds,
                         ::testing::ValuesIn(alph_test::contract_cases(register_zade_kinds,
                                                                       {&alph_test::zade_fixtures()})),
                         alph_test::contract_case_name);

// ---------------------------------------------------------------------------------------
// Shell operations.

TEST(AlphO, EmptyShellAnswersWithFailureValuesAndFreesOnRelease)
{
    // A new shell has count 0, no object and null slots. The single rm_alph_o at the end is enough
    // to free it, with no add_count_alph_o before.
    alph_o *a = init_alph_o();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 0u);
    EXPECT_EQ(a->type, 0u);
    EXPECT_EQ(a->object, nullptr);
    EXPECT_EQ(a->source, nullptr);
    EXPECT_EQ(a->slots.nbStrings, nullptr);
    EXPECT_EQ(a->slots.serializeO, nullptr);
    ErrorRecorder errors;
    // With no slots to call through, each shell function has to answer by itself: QV_NONE for
    // numbers, no text for a letter, and 1 from the structure check.
    clear_alph_o(a);
    EXPECT_EQ(assert_struct_alph_o(a), 1);
    EXPECT_EQ(nbStrings_alph_o(a), QV_NONE);
    EXPECT_EQ(inAddString_alph_o(a, "x"), QV_NONE);
    EXPECT_EQ(inString_alph_o(a, "x", nullptr), QV_NONE);
    EXPECT_EQ(text_of(a, 0), "<none>");
    rm_alph_o(a, 0);
}

TEST(AlphO, HashStringAlphabetNumbersStringsByFirstAddition)
{
    alph_o *a = hash_string_to_alph_o(init_hash_string(10, 0));
    EXPECT_EQ(inAddString_alph_o(a, "a"), 0u);
    EXPECT_EQ(inAddString_alph_o(a, "b"), 1u);
    // The second "a" gets its old number back, so the count below is 2 after three additions.
    EXPECT_EQ(inAddString_alph_o(a, "a"), 0u);
    EXPECT_EQ(nbStrings_alph_o(a), 2u);
    // The slot moves the ownership to tag 42. From here the release has to name 42, since a
    // release under another tag does nothing.
    EXPECT_EQ(a->slots.setO_threadid(a, 42), 1);
    EXPECT_EQ(a->owner, 42);
    rm_alph_o(a, 42);
}

TEST(AlphO, ClearEmptiesAnEditableKindAndLeavesAFrozenOneAlone)
{
    alph_o *editable = make_alphabet(Kind::HashString);
    clear_alph_o(editable);
    EXPECT_EQ(nbStrings_alph_o(editable), 0u);
    EXPECT_EQ(inString_alph_o(editable, "a", nullptr), QV_NONE);
    // Clearing restarts the numbering: "x" takes 0, the number "a" had before. Letters kept from
    // before a clear no longer mean the same text.
    EXPECT_EQ(inAddString_alph_o(editable, "x"), 0u);
    rm_alph_o(editable, 0);

    alph_o *frozen = make_alphabet(Kind::StaticHashString);
    clear_alph_o(frozen);
    EXPECT_EQ(nbStrings_alph_o(frozen), kNbWords);
    EXPECT_EQ(inString_alph_o(frozen, "ccc", nullptr), 2u);
    rm_alph_o(frozen, 0);
}

TEST(AlphO, WrappingTakesAReferenceOnlyOnAnUnownedObject)
{
    // The table starts unowned with count 0, and each shell adds one: 0, 1, then 2. Each release
    // gives one back, so the table goes with the second shell and the test never frees it
    // directly.
    hash_string *table = alph_test::word_table();
    alph_o *a = hash_string_to_alph_o(table);
    EXPECT_EQ(table->count, 1u);
    alph_o *b = hash_string_to_alph_o(table);   // a second shell over the same table
    EXPECT_EQ(table->count, 2u);
    rm_alph_o(a, 0);
    EXPECT_EQ(inString_alph_o(b, "bb", nullptr), 1u);   // the table outlived the first shell
    rm_alph_o(b, 0);

    ErrorRecorder errors;
    EXPECT_EQ(hash_string_to_alph_o(nullptr), nullptr);
    EXPECT_EQ(last_error(), "Condition failed: object != nullptr");

    hash_string *owned = alph_test::word_table();
    // The tag has to be set before the wrapping, because the shell decides there whether to take a
    // reference. With owner 5 it takes none, the count stays 0, and the table is still released by
    // its owner below.
    owned->owner = 5;
    alph_o *c = hash_string_to_alph_o(owned);
    EXPECT_EQ(owned->count, 0u);
    rm_alph_o(c, 0);                   // the shell goes; the owner's table stays
    EXPECT_EQ(get_info_hash_string("ccc", owned), 2u);
    rm_hash_string(owned, 5);
}

TEST(AlphO, ReleasingAShellDropsOnlyTheReferenceItTook)
{
    // Owned by tag 5: the shell took no reference, so releasing it as 5 leaves the object.
    hash_string *source = alph_test::word_table();
    static_hash_string *frozen = hash_string_to_static_hash_string(source);
    // The frozen table must not depend on its source: the source is freed here, and "bb" is still
    // looked up in the frozen one further down.
    free_hash_string(source);
    frozen->owner = 5;
    // The release uses 5, which is also the object's own tag. If the shell passed that tag on to
    // the object, the object would be freed here and the lookup on the next line would read freed
    // memory.
    rm_alph_o(static_hash_string_to_alph_o(frozen), 5);
    EXPECT_EQ(get_info_static_hash_string("bb", frozen), 1u);
    rm_static_hash_string(frozen, 5);

    hash_alph *alph = init_hash_alph();
    alph->owner = 5;
    rm_alph_o(hash_alph_to_alph_o(alph), 5);
    // The object must still accept an addition once its shell has gone, which shows more than that
    // its memory is still there.
    EXPECT_EQ(add_elt_hash_alph(alph, "still", 0), 1);
    rm_hash_alph(alph, 5);

    // Unowned: the shell's reference goes with it whatever owner the caller gives (the
    // sanitizers report the object otherwise).
    for (Kind kind : {Kind::HashString, Kind::StaticHashString, Kind::HashAlph}) {
        alph_o *a = make_alphabet(kind);
        // Only the shell's tag becomes 9; the object inside stays unowned. Releasing the object
        // under 9 would not match its tag and would leak it, so the shell has to give its
        // reference back independently of the caller's tag.
        a->owner = 9;
        rm_alph_o(a, 9);
    }
}

TEST(AlphO, DisplaysTheTextOfALetterOnStandardOutput)
{
    alph_o *a = make_alphabet(Kind::HashAlph);
    testing::internal::CaptureStdout();
    display_let_std_alph_o(a, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ccc\n");
    rm_alph_o(a, 0);
}

// ---------------------------------------------------------------------------------------
// The stream record and its file cookie.

TEST(AlphOStream, SecondWriteToAStreamIsAReference)
{
    alph_o *a = make_alphabet(Kind::HashString);
    auto *words = static_cast<hash_string *>(a->object);
    // The table written alone supplies the expected payload, so this test fixes the bytes of the
    // alphabet record around it and leaves the table's own format to hash_string.
    std::string table = written_bytes([&](FILE *file) { write_hash_string(file, words); });
    std::string bytes = written_bytes([&](FILE *file) {
        EXPECT_EQ(write_alph_o(file, a), 1);
        EXPECT_EQ(write_alph_o(file, a), 1);
    });
    // The first record is 8533, version 1, flag 1 for a new object, cookie id 0, then 106 and the
    // kind tag 8389273: 24 bytes before the table. The second has flag 0 and the same id 0 and
    // stops there, 16 bytes in all, with no kind and no table.
    EXPECT_EQ(bytes, int32_bytes({8533, 1, 1, 0, 106, 8389273}) + table + int32_bytes({8533, 1, 0, 0}));
    rm_alph_o(a, 0);
}

TEST(AlphOStream, SharedAlphabetIsReadBackAsOneObjectAndTheStreamStaysAligned)
{
    alph_o *shared = make_alphabet(Kind::HashString);
    alph_o *other = make_alphabet(Kind::StaticHashString);
    // The other alphabet is written between the two uses of the shared one, so the reference has
    // to be resolved by its id and not by taking the last alphabet read.
    std::string bytes = written_bytes([&](FILE *file) {
        write_alph_o(file, shared);   // first owner
        write_alph_o(file, other);
        write_alph_o(file, shared);   // second owner: a reference
        qv_write_int32_t(file, 4242);
    });

    // All three reads use one stream, because a reference can only be resolved against alphabets
    // already read from that same stream.
    FILE *in = qv_test::stream_of(bytes);
    alph_o *first = read_alph_o(in);
    alph_o *second = dt_read_alph_o(in);
    alph_o *third = dt_read_alph_o(in);
    EXPECT_EQ(qv_read_int32_t(in), 4242);   // each record was read to its end
    p_fclose(in);

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(third, first);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->type, ALPH_STATIC_HASH_STRING);
    EXPECT_EQ(text_of(third, 2), "ccc");
    // Both owners take their reference; it goes with the second release.
    add_count_alph_o(first);
    add_count_alph_o(third);
    // The count goes from 2 to 1 here and the text stays readable through third. The release
    // through third then frees the shell, after which neither pointer may be used.
    rm_alph_o(first, 0);
    EXPECT_EQ(text_of(third, 0), "a");
    rm_alph_o(third, 0);
    rm_alph_o(second, 0);
    rm_alph_o(shared, 0);
    rm_alph_o(other, 0);
}

TEST(AlphOStream, TruncatedRecordGivesACleanError)
{
    for (Kind kind : {Kind::HashString, Kind::StaticHashString}) {
        alph_o *a = make_alphabet(kind);
        std::string bytes = written_bytes([&](FILE *file) { write_alph_o(file, a); });
        // A hash_string stream that stops right before its id-mapping flag is complete: a
        // table without the mapping. The mapping's part is the flag, the ids, the text
        // length and the texts.
        size_t mapping_bytes = 4 + 4 * kNbWords + 4;
        // Each text counts with its closing NUL, so "ccc" adds 4 bytes.
        for (const char *word : kWords)
            mapping_bytes += strlen(word) + 1;
        // Only the hash_string record has such an early valid end. For the other kind 0 means
        // there is none, and the test cut != 0 in the loop keeps the empty stream among the cases
        // tried for both kinds.
        const size_t complete_without_mapping = kind == Kind::HashString ? bytes.size() - mapping_bytes : 0;
        ErrorRecorder errors;
        for (size_t cut = 0; cut < bytes.size(); cut++) {
            SCOPED_TRACE(cut);
            if (cut == complete_without_mapping && cut != 0)
                continue;
            // Cleared for each cut, so that front() below is the first error of this cut and not
            // one left by a shorter one.
            ErrorRecorder::raised().clear();
            EXPECT_EQ(read_from(bytes.substr(0, cut)), nullptr);
            ASSERT_FALSE(ErrorRecorder::raised().empty());
            EXPECT_EQ(ErrorRecorder::raised().front().code, QV_ERR_ERROR);
        }
        alph_o *whole = read_from(bytes);
        ASSERT_NE(whole, nullptr);
        rm_alph_o(whole, 0);
        rm_alph_o(a, 0);
    }
}

TEST(AlphOStream, CorruptRecordsAreRefusedWithTheirMessage)
{
    struct Case {
        const char *what;
        std::string bytes;
        const char *error;
    };
    // The rows start from the good prefix 8533, 1, 1, 0, 106, 8389273 and alter or cut it at one
    // place. In the reference row, flag 0 asks for id 3 in a stream where nothing was read before.
    // The last row has a good prefix and fails inside the table's own reader.
    const Case cases[] = {
        {"version 2", int32_bytes({8533, 2, 1, 0, 106, 8389273}), "Unknown version."},
        {"unknown kind", int32_bytes({8533, 1, 1, 0, 106, 555}), "error read_alph_o :Unknwon alphabet type."},
        {"kind without a reader", int32_bytes({8533, 1, 1, 0, 106, 2873843}),
         "error read_alph_o :Unknwon alphabet type."},
        {"kind header cut", int32_bytes({8533, 1, 1, 0, 106}), "Truncated alphabet record."},
        {"cookie cut", int32_bytes({8533, 1, 1}), "Truncated alphabet record."},
        {"reference never registered", int32_bytes({8533, 1, 0, 3}), "Object not recovered from cookie."},
        {"hash_string of another type", int32_bytes({8533, 1, 1, 0, 106, 8389273, 77, 3}), "Incorrect file type"},
    };
    ErrorRecorder errors;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ErrorRecorder::raised().clear();
        EXPECT_EQ(read_from(c.bytes), nullptr);
        ASSERT_FALSE(ErrorRecorder::raised().empty());
        // rfind with position 0 can only match at the start, so this is a prefix test: a message
        // may go on with details such as the type found. The first error is compared; later ones
        // are not looked at.
        EXPECT_EQ(ErrorRecorder::raised().front().text.rfind(c.error, 0), 0u) << ErrorRecorder::raised().front().text;
    }
}

TEST(AlphOStream, AReferenceToAnUnreadableAlphabetGivesNone)
{
    ErrorRecorder errors;
    // Two records: a new object with id 0 of unknown kind 555, then a reference to id 0. The first
    // read has to fail after consuming its 24 bytes, or the second would not start on its own
    // record. Each read raises exactly one error.
    FILE *in = qv_test::stream_of(int32_bytes({8533, 1, 1, 0, 106, 555, 8533, 1, 0, 0}));
    EXPECT_EQ(read_alph_o(in), nullptr);
    EXPECT_EQ(read_alph_o(in), nullptr);   // the cookie holds no alphabet
    p_fclose(in);
    ASSERT_EQ(ErrorRecorder::raised().size(), 2u);
    EXPECT_EQ(ErrorRecorder::raised()[1].text, "Object not recovered from cookie.");
}

TEST(AlphOStream, ReadingSurvivesEveryFailedAllocation)
{
    alph_o *a = make_alphabet(Kind::HashString);
    std::string bytes = written_bytes([&](FILE *file) {
        write_alph_o(file, a);
        // The second write adds a reference record, so the loop also covers failures while a
        // cookie is being resolved.
        write_alph_o(file, a);
    });
    ErrorRecorder errors;
    // Each round reads the stream afresh with the nth allocation failing. The loop ends at the
    // first round that finishes before reaching its nth allocation, when every earlier one has
    // been tried.
    for (uint64_t nth = 1;; nth++) {
        FILE *in = qv_test::stream_of(bytes);
        alph_o *first = nullptr;
        alph_o *second = nullptr;
        bool failed;
        {
            // The failure is limited to this block, so closing the stream and the checks run with
            // normal allocation. Its result has to be copied into failed before the block ends.
            qv_test::FailNthAllocation failure(nth);
            first = read_alph_o(in);
            second = first != nullptr ? read_alph_o(in) : nullptr;
            failed = failure.failed();
        }
        p_fclose(in);
        if (!failed) {
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(second, first);
            EXPECT_EQ(text_of(first, 1), "bb");
            rm_alph_o(first, 0);
            break;
        }
        // first is null when the first read failed, and set when the failure fell later, so the
        // release has to accept both. second needs no release of its own: it can only be the same
        // shell.
        rm_alph_o(first, 0);
        // Bounds the loop, which would otherwise never end if some allocation failed in every
        // round.
        ASSERT_LT(nth, 500u);
    }
    rm_alph_o(a, 0);
}

TEST(AlphOStream, SavedAlphabetLoadsBack)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("words.alph");
    alph_o *a = make_alphabet(Kind::HashString);
    ASSERT_EQ(save_alph_o(path.c_str(), a), 1);
    // A saved file opens with 106 and 8533, four bytes each. The load checks the second number,
    // which is why the file made below with 9999 is refused and its number quoted in the message.
    EXPECT_EQ(qv_test::bytes_of_file(path).substr(0, 8), int32_bytes({106, 8533}));
    alph_o *back = load_alph_o(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(text_of(back, 2), "ccc");
    rm_alph_o(back, 0);

    ErrorRecorder errors;
    // The parent directories do not exist, so opening for writing fails whatever rights the test
    // runs with.
    const std::string missing = dir.at("no/such/dir/x.alph");
    EXPECT_EQ(save_alph_o(missing.c_str(), a), 0);
    EXPECT_EQ(last_error(), "I can't open " + missing + " for writing.\n");
    const std::string other = dir.write("other", int32_bytes({106, 9999}));
    EXPECT_EQ(load_alph_o(other.c_str()), nullptr);
    EXPECT_EQ(last_error(), "Incorrect file type (9999)");
    rm_alph_o(a, 0);
}

// ---------------------------------------------------------------------------------------
// The registry.

TEST(AlphOKinds, RegisteringAgainChangesNothingAndATagKeepsItsFirstRow)
{
    // The rows are already there, since contract_cases registers the kinds when the test
    // parameters are built. Registering them again must still answer 1 and add no row.
    const size_t rows = alph_o_kinds().size();
    EXPECT_EQ(register_zade_kinds(), 1);
    EXPECT_EQ(alph_o_kinds().size(), rows);

    ErrorRecorder errors;
    alph_o_reader other = [](FILE *) -> alph_o * { return nullptr; };
    // The same tag with another name and reader is refused with 0, and the lookup below must still
    // give the first row's name and reader.
    EXPECT_EQ(register_alph_o_kind({ALPH_HASH_STRING, "mine", other, nullptr}), 0);
    EXPECT_EQ(last_error(), "Alphabet kind 8389273 is already registered.");
    EXPECT_EQ(alph_o_kinds().size(), rows);
    const alph_o_kind *kind = find_alph_o_kind(ALPH_HASH_STRING);
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->name, "hash_string");
    EXPECT_EQ(kind->reader, read_alph_o_hash_string);
    EXPECT_EQ(find_alph_o_kind(ALPH_STATIC_HASH_STRING)->reader, read_alph_o_static_hash_string);
    EXPECT_EQ(find_alph_o_kind(ALPH_HASH_ALPH)->reader, nullptr);   // writes no record
    EXPECT_EQ(find_alph_o_kind(ALPH_CHAR), nullptr);                // until its library registers it
}
