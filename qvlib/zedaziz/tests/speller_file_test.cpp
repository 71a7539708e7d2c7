// The speller's initialisation file and its stored form: versions chosen by the write time
// stamp, every older version read back, user dictionaries carried, bad files refused.

#include <cstdio>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvcl/clmatcher.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/tests/speller_kinds_support.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/user_dic.h"

namespace {

// Two letters as a base pair followed by their accented upper and lower forms, one byte for each
// letter: A and a with C0 and E0, E and e with C9 and E9. The text doubles as a stream and as a
// piece of a stored speller, so its reader has to stop at its end and leave the bytes after it
// unread.
const char kAlphabet[] = "Aa \xC0\xE0\nEe \xC9\xE9\n\n";

// A core small enough to write out in full: an empty two-band main automaton and a
// phonetic map learned from three pairs.
speller_core *tiny_core()
{
    // Runs before an automaton is built or read. Tests that start from full_speller get it through
    // here; the English data test never calls tiny_core and so makes the same call itself.
    register_speller_test_kinds();
    FILE *pairs = qv_test::stream_of(std::string("kat cat\ndok dok\nise ice\n"));
    gene_map *learned = generalize_map_file(pairs, '0');
    p_fclose(pairs);
    // The conversion has to come before the learned map is freed. If learning fails, map stays
    // null and the check below turns that into a null core.
    gene_map_fso *map = learned != nullptr ? gene_map_to_gene_map_fso(learned) : nullptr;
    rm_gene_map(learned, 0);
    fso *main_fso = tr_l143_to_fsobject(init_tr_l143(10));
    if (map == nullptr || main_fso == nullptr)
        return nullptr;
    // One state and no transitions: the automaton has somewhere to start but spells no word
    // itself, so a word found later in a search automaton comes from a user dictionary.
    addState_fsobject(main_fso);
    // Neither the automaton nor the map is freed in this function once it has been passed to the
    // core.
    speller_core *core = make_speller_core(main_fso, map, nullptr, nullptr);
    return core;
}

accentuated_char *alphabet()
{
    FILE *in = qv_test::stream_of(std::string(kAlphabet));
    accentuated_char *table = read_from_alphabet_file(in);
    p_fclose(in);
    return table;
}

// A speller over the tiny core with one phase, an accent table and settings off their
// defaults, so that a read-back shows each item.
speller *full_speller()
{
    // If the core cannot be made or set, the speller is returned early, without phase, accents or
    // settings. That is why callers check sp, and several also check sp->core, before using the
    // result.
    speller *sp = new_speller();
    speller_core *core = tiny_core();
    // An EXPECT, because googletest's ASSERT macros return without a value and cannot be used in a
    // function that returns a pointer.
    EXPECT_NE(core, nullptr);
    if (sp == nullptr || core == nullptr || set_core_speller(sp, core) == 0)
        return sp;
    speller_phase *phase = init_speller_phase();
    // 0.25 is exact in binary floating point, so the tests can compare the value read back with
    // plain equality. The 0.5 and 0.75 used further down are exact too.
    phase->insert_cost = 0.25f;
    set_phase_speller(sp, phase, 0);
    sp->accents = alphabet();
    // Counts the speller's own hold on the table, which alphabet() returned without adding one for
    // it.
    sp->accents->count++;
    // The stored forms built by hand in OlderVersionsReadWithDefaultsForWhatTheyLack start with
    // this same 42, so change both together.
    sp->mem = 42;
    sp->germanic = 1;
    sp->context_match = 1;
    sp->encoding = 85;
    return sp;
}

// The version is not a parameter: write_speller takes it from the write time stamp in force at the
// call. Put a WriteTimeStamp around the call to get an older form.
std::string written(const speller *sp)
{
    return qv_test::bytes_written_by([&](FILE *s) { return write_speller(s, sp); });
}

// Gives null when the bytes are refused; otherwise the caller frees the speller. The stream is
// closed before the return, so the speller must hold all it needs by then.
speller *read_back(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    speller *sp = read_speller(in);
    p_fclose(in);
    return sp;
}

// The write time stamp for one scope.
class WriteTimeStamp {
  public:
    // The old stamp is saved in the initialiser list, which runs before the body sets the new one.
    // Reading it after the call would save the new stamp and restore nothing.
    explicit WriteTimeStamp(int32_t date) : previous_(get_qv_write_time_stamp()) { set_qv_write_time_stamp(date); }
    // Runs on an early return from a failed ASSERT as well, so one test's stamp does not leak into
    // the next.
    ~WriteTimeStamp() { set_qv_write_time_stamp(previous_); }
    // A copy would restore the old stamp a second time, possibly in the middle of another scope.
    WriteTimeStamp(const WriteTimeStamp &) = delete;
    WriteTimeStamp &operator=(const WriteTimeStamp &) = delete;

  private:
    int32_t previous_;
};

// The core alone, without the speller's type and version words. The same bytes are spliced into
// hand-made old versions, saved as the file a "core" line names, and read directly to count the
// core's allocations.
std::string core_bytes(const speller *sp)
{
    return qv_test::bytes_written_by([&](FILE *s) { return write_speller_core(s, sp->core); });
}

std::string context_bytes(const speller *sp)
{
    return qv_test::bytes_written_by([&](FILE *s) { return write_speller_context(s, sp->context); });
}

// The table in its text form, which the version test searches for inside a whole stored speller.
std::string alphabet_text(const accentuated_char *table)
{
    return qv_test::bytes_written_by([&](FILE *s) { return write_to_alphabet_file_accentuated_char(s, table); });
}

}  // namespace

// ---------------------------------------------------------------- stored form

TEST(SpellerFile, TheWriteTimeStampChoosesTheVersion)
{
    struct Case {
        int32_t stamp;
        int32_t version;
    };
    // Neighbouring stamps stand on both sides of each change of version: the first stamp of 6 and
    // the one just before it, then the first of 5 and the one just before it. Stamp 0 gives the
    // newest version, not the oldest. None of these stamps gives less than 4, so versions 1 to 3
    // are tested from bytes put together by hand.
    const Case cases[] = {{0, 6},        {20080428, 6}, {20991231, 6}, {20080427, 5},
                          {20030729, 5}, {20030728, 4}, {19990101, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(speller_version_for_time_stamp(c.stamp), c.version);
    }
}

TEST(SpellerFile, EachWrittenVersionReadsBackWithWhatItCarries)
{
    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->core, nullptr);
    // Taken from the source table once, since the same text is looked for in the bytes of each
    // version.
    const std::string text = alphabet_text(sp->accents);
    struct Case {
        int32_t stamp;
        int32_t version;
    };
    for (const Case &c : {Case{0, 6}, Case{20080428, 6}, Case{20080427, 5}, Case{20030728, 4}}) {
        SCOPED_TRACE(c.stamp);
        // Declared outside the inner scope so that the old stamp is back before the bytes are
        // read. Reading therefore depends on the version word in the bytes, not on the stamp they
        // were written under.
        std::string bytes;
        {
            WriteTimeStamp stamp(c.stamp);
            bytes = written(sp);
        }
        // The header is two 32-bit words, type then version, so eight bytes must be there before
        // they are compared.
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(SPELLER_TYPE) + qv_test::le32(c.version));
        // Versions below 6 carry the accent table as its alphabet text.
        EXPECT_EQ(bytes.find(text) != std::string::npos, c.version < 6);
        speller *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->mem, 42u);
        ASSERT_NE(back->core, nullptr);
        // With no user dictionary there is nothing to unite, so the search automaton is the core's
        // main automaton itself: the same pointer, not a copy.
        EXPECT_EQ(back->search_fso, back->core->main_fso);
        EXPECT_EQ(back->initial_state, 0u);
        ASSERT_EQ(back->context->nb_phases, 1u);
        EXPECT_EQ(back->context->phases[0]->insert_cost, 0.25f);
        ASSERT_NE(back->accents, nullptr);
        EXPECT_EQ(isupper_acc_char(0xC9, back->accents), 1);
        // The hex escape ends at T, which is no hex digit, so the word is the three bytes C9, 54,
        // C9.
        EXPECT_EQ(has_accentuated_upper("\xC9T\xC9", back->accents), 1);
        EXPECT_EQ(back->context_match, 1u);
        EXPECT_EQ(back->germanic, 1u);
        // The encoding is stored from version 5 on. A version 4 file gives the default, although
        // the speller it was written from had 85; germanic, checked just above, already survives
        // in version 4.
        EXPECT_EQ(back->encoding, c.version >= 5 ? 85u : SPELLER_DEFAULT_ENCODING);
        EXPECT_EQ(back->context_matcher, nullptr);
        rm_speller(back, 0);
    }
    rm_speller(sp, 0);
}

TEST(SpellerFile, OlderVersionsReadWithDefaultsForWhatTheyLack)
{
    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->core, nullptr);
    // What versions 1 to 3 share after the type and version words: mem, the core, the context.
    // Version 1 ends there, and the later ones append to it.
    const std::string head = qv_test::le32(42) + core_bytes(sp) + context_bytes(sp);
    // The tag that stands for no context matcher, cast because the helper takes a signed 32-bit
    // value.
    const std::string none = qv_test::le32(static_cast<int32_t>(QV_NONE));
    struct Case {
        const char *name;
        std::string bytes;
        bool accents;
        // The expected value of the switch, which version 3 is the first to carry; versions 1 and
        // 2 must give 0.
        uint32_t context_match;
    };
    // Version 2 adds a 1 announcing the accent table, the table as text, then a 0 that leaves the
    // speller without user dictionaries. The text is appended without its terminating zero byte.
    // Version 3 here has 0 for no table, 0 again, the matcher tag and the switch. The last case
    // stores 7 and expects 7, so the switch is kept as read and not reduced to 0 or 1.
    const Case cases[] = {
        {"version 1", qv_test::le32(SPELLER_TYPE) + qv_test::le32(1) + head, false, 0},
        {"version 2 with the alphabet text",
         qv_test::le32(SPELLER_TYPE) + qv_test::le32(2) + head + qv_test::le32(1) + kAlphabet + qv_test::le32(0), true,
         0},
        {"version 3", qv_test::le32(SPELLER_TYPE) + qv_test::le32(3) + head + qv_test::le32(0) + qv_test::le32(0) +
                          none + qv_test::le32(1),
         false, 1},
        // A context-matcher tag of 0 means none; the switch after it is still read.
        {"version 3, matcher tag 0", qv_test::le32(SPELLER_TYPE) + qv_test::le32(3) + head + qv_test::le32(0) +
                                         qv_test::le32(0) + qv_test::le32(0) + qv_test::le32(7),
         false, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        speller *back = read_back(c.bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->mem, 42u);
        ASSERT_NE(back->core, nullptr);
        EXPECT_EQ(back->context->nb_phases, 1u);
        EXPECT_EQ(back->accents != nullptr, c.accents);
        EXPECT_EQ(nb_user_dic_speller(back), 0u);
        EXPECT_EQ(back->context_matcher, nullptr);
        EXPECT_EQ(back->context_match, c.context_match);
        EXPECT_EQ(back->germanic, 0u);
        EXPECT_EQ(back->encoding, SPELLER_DEFAULT_ENCODING);
        rm_speller(back, 0);
    }
    rm_speller(sp, 0);
}

TEST(SpellerFile, BadHeadersAndCutStreamsAreRefused)
{
    // Lives to the end of the test and is never reset, so the first loop looks at the last message
    // and the second compares counts.
    qv_test::ErrorRecorder errors;
    struct Case {
        std::string bytes;
        const char *message;
    };
    // Versions 0 and 7 lie just outside the accepted 1 to 6. A right type with no version after it
    // is reported as truncated, while a wrong type is refused as such even though a valid version
    // follows it.
    const Case cases[] = {
        {"", "File of incorrect type."},
        {qv_test::le32(24343) + qv_test::le32(6), "File of incorrect type."},
        {qv_test::le32(SPELLER_TYPE) + qv_test::le32(0), "Unknown speller version: 0."},
        {qv_test::le32(SPELLER_TYPE) + qv_test::le32(7), "Unknown speller version: 7."},
        {qv_test::le32(SPELLER_TYPE), "Truncated speller file."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(read_back(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }

    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    // The loop below cuts this at 0, 1, 2 and so on up to 256, then at 263, 270 and further in
    // steps of 7. The cut stays below the full size, since the whole stream would rightly be
    // accepted.
    const std::string whole = written(sp);
    // Every length through the header, the core's head and the context, then a spread of
    // lengths through the rest.
    for (size_t cut = 0; cut < whole.size(); cut += cut < 256 ? 1 : 7) {
        SCOPED_TRACE(cut);
        // Taken anew for each cut, so that an error left by an earlier cut cannot pass for this
        // one's.
        const size_t before = errors.count();
        speller *back = read_back(whole.substr(0, cut));
        EXPECT_EQ(back, nullptr);
        EXPECT_GT(errors.count(), before);
        // The pointer is null when the expectation above holds; a speller that was returned all
        // the same is freed here, as the loop goes on after a failed EXPECT.
        rm_speller(back, 0);
    }
    rm_speller(sp, 0);
}

TEST(SpellerFile, UserDictionariesRoundTripActiveWithoutEmptiedSlots)
{
    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    char kat[] = "kat";
    char dok[] = "dok";
    char ise[] = "ise";
    // Three slots are made and the middle one is emptied after all three are active. The writer
    // leaves the gap out, so the dictionary at index 2 comes back at index 1: indexes are not
    // stable across a write and a read.
    const uint32_t first = new_user_dic_speller(sp);
    const uint32_t removed = new_user_dic_speller(sp);
    const uint32_t third = new_user_dic_speller(sp);
    ASSERT_EQ(add_word_user_dic_speller(first, sp, kat), 1);
    ASSERT_EQ(add_word_user_dic_speller(removed, sp, dok), 1);
    ASSERT_EQ(add_word_user_dic_speller(third, sp, ise), 1);
    for (uint32_t i : {first, removed, third})
        ASSERT_EQ(hardwire_activate_user_dic_speller(sp, i), 1);
    ASSERT_EQ(rm_user_dic_speller(sp, removed), 1);

    const std::string bytes = written(sp);
    speller *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(nb_user_dic_speller(back), 2u);   // the emptied slot was not written
    EXPECT_EQ(is_user_dic_active_speller(0, back), 1);
    EXPECT_EQ(is_user_dic_active_speller(1, back), 1);
    // No dictionary was made current in the source, so both sides report none.
    EXPECT_EQ(current_user_dic_speller(back), current_user_dic_speller(sp));
    EXPECT_EQ(current_user_dic_speller(back), QV_NONE);
    EXPECT_EQ(isin_global_user_dic_speller("kat", back), 1);
    EXPECT_EQ(isin_global_user_dic_speller("ise", back), 1);
    EXPECT_EQ(isin_global_user_dic_speller("dok", back), 0);
    // A shared speller's search automaton is materialised, never expanded by a search.
    ASSERT_NE(back->search_fso, nullptr);
    EXPECT_NE(back->search_fso->type, FSO_DYN_UNION);
    // The search automaton has to differ from the main one here, because the words of the two
    // dictionaries are united with the core.
    EXPECT_NE(back->search_fso, back->core->main_fso);

    // Written again, the speller read back gives the same bytes.
    EXPECT_EQ(written(back), bytes);
    rm_speller(back, 0);
    rm_speller(sp, 0);
}

// The stored form keeps neither the active flags nor the current dictionary: whatever they
// were, every dictionary read comes back active and none is current.
TEST(SpellerFile, StoredDictionariesComeBackAllActiveAndNoneCurrent)
{
    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    char kat[] = "kat";
    char dok[] = "dok";
    // Becomes dictionary 0. It gets its first word without being activated, and is switched off
    // again before the speller is written.
    const uint32_t idle = new_user_dic_speller(sp);
    ASSERT_EQ(add_word_user_dic_speller(idle, sp, kat), 1);
    ASSERT_EQ(add_word_current_user_dic_speller(sp, dok), 2);   // into dictionary 0, now active, not current
    const uint32_t current = new_user_dic_speller(sp);
    // From here on, words added to the current dictionary go to the second one and no longer to
    // dictionary 0.
    ASSERT_EQ(set_current_user_dic_speller(sp, current), 1);
    char ise[] = "ise";
    // Returns 1 where the same call gave 2 for "dok": now there is a current dictionary to take
    // the word.
    ASSERT_EQ(add_word_current_user_dic_speller(sp, ise), 1);
    // Dictionary 0, holding "kat" and "dok", is now inactive, while the second one is current. The
    // reader must bring back neither difference.
    ASSERT_EQ(deactivate_user_dic_speller(sp, idle), 1);
    ASSERT_EQ(is_user_dic_active_speller(idle, sp), 0);
    ASSERT_EQ(current_user_dic_speller(sp), current);

    speller *back = read_back(written(sp));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(nb_user_dic_speller(back), 2u);
    for (uint32_t i = 0; i < 2; i++)
        EXPECT_EQ(is_user_dic_active_speller(i, back), 1) << i;
    // The counter is kept beside the flags of the dictionaries, so it is checked as well as the
    // flags in the loop above.
    EXPECT_EQ(back->user_dics->nb_active, 2u);
    EXPECT_EQ(current_user_dic_speller(back), QV_NONE);
    EXPECT_EQ(back->context->uses_user_dic, 1);
    EXPECT_EQ(isin_global_user_dic_speller("kat", back), 1);
    EXPECT_EQ(isin_global_user_dic_speller("dok", back), 1);
    EXPECT_EQ(isin_global_user_dic_speller("ise", back), 1);
    std::string word = "kat";
    // "kat" was in the dictionary switched off in the source, so its acceptance shows that reading
    // really put that dictionary to use and did not just set its flag.
    EXPECT_EQ(is_word_correct_speller(word.data(), back), 1);
    rm_speller(back, 0);
    rm_speller(sp, 0);
}

TEST(SpellerFile, AContextMatcherRoundTripsWithItsPhrases)
{
    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    qv_test::ScratchDir dir;
    // Each line is a phrase, a comma and the information to return for it. "york" is also an entry
    // by itself, which makes the lookup below choose between the two.
    const std::string list = dir.write("phrases.txt", "new york,NY\nyork,Y\n");
    tokenizer_o *letters = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    ASSERT_NE(letters, nullptr);
    // The test's own hold on the tokenizer, given up by the last line of the test after both
    // spellers are gone.
    add_count_tokenizer_o(letters);
    d_string *message = init_d_string(64);
    clmatcher *cm = build_synonym_list(list.c_str(), 1, letters, message);
    free_d_string(message);
    ASSERT_NE(cm, nullptr);
    // Counts the hold that sp->context_matcher takes. The test does not free the matcher itself;
    // it goes with the speller.
    inc_refcount_clmatcher(cm);
    sp->context_matcher = cm;

    const std::string bytes = written(sp);
    speller *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->context_matcher, nullptr);
    d_string *info = init_d_string(16);
    // The query has a slash where the phrase file has a space. The result is one match, "NY": the
    // longer phrase covers "york", whose "Y" is not reported.
    EXPECT_EQ(get_info_lookup_clmatcher(info, "new/york", back->context_matcher, '|'), 1u);
    EXPECT_STREQ(get_buff_d_string(info), "NY");
    free_d_string(info);
    EXPECT_EQ(back->context_match, 1u);
    EXPECT_EQ(back->encoding, 85u);   // the items after the matcher are still in step
    rm_speller(back, 0);
    rm_speller(sp, 0);
    rm_tokenizer_o(letters, 0);
}

TEST(SpellerFile, EveryRefusedAllocationWhileReadingEndsCleanly)
{
    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    char kat[] = "kat";
    const uint32_t dic = new_user_dic_speller(sp);
    ASSERT_EQ(add_word_user_dic_speller(dic, sp, kat), 1);
    ASSERT_EQ(hardwire_activate_user_dic_speller(sp, dic), 1);
    const std::string bytes = written(sp);
    const std::string core = core_bytes(sp);
    rm_speller(sp, 0);
    qv_test::ErrorRecorder errors;
    // The allocations of the core's own reader are its tests' to refuse: skip them here.
    uint64_t before_core = 0, in_core = 0;
    {
        // With 0 no allocation is refused and the calls are just counted. Making an empty speller
        // stands for what read_speller allocates before it reaches the core, so the skipped range
        // is right only while the reader makes its speller first and reads the core next.
        qv_test::FailNthAllocation count(0);
        rm_speller(new_speller(), 0);
        before_core = qv_test::alloc_calls();
        FILE *in = qv_test::stream_of(core);
        speller_core *read = read_speller_core(in);
        p_fclose(in);
        // Computed before the core is freed, as the difference from the count taken above. If the
        // empty speller took 5 calls and the core 30, the loop would skip 6 to 35 and go on at 36.
        in_core = qv_test::alloc_calls() - before_core;
        rm_speller_core(read, 0);
    }
    // Has no bound of its own: it ends at the first number past the reader's last allocation, when
    // nothing was refused and the read ran through.
    for (uint64_t nth = 1;; nth++) {
        if (nth > before_core && nth <= before_core + in_core)
            continue;
        SCOPED_TRACE(nth);
        // Opened before the failing scope begins, so that a refusal hits the reader and not the
        // setting up of the stream.
        FILE *in = qv_test::stream_of(bytes);
        speller *back = nullptr;
        bool failed = false;
        {
            qv_test::FailNthAllocation fail(nth);
            back = read_speller(in);
            // Asked while the object still exists. Closing the stream and the checks after it then
            // run with normal allocation.
            failed = fail.failed();
        }
        p_fclose(in);
        if (!failed) {
            // Demands that at least the first allocation after the core was refused. With 5 and 30
            // as above, nth must be past 36; a first clean read at 36 would mean that nothing
            // after the core was tested.
            EXPECT_GT(nth, before_core + in_core + 1);   // refusals reached past the core
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(written(back), bytes);
            rm_speller(back, 0);
            break;
        }
        rm_speller(back, 0);   // a reader that got past the refusal gives a whole speller
        // A ceiling for a reader that would go on allocating for ever, since the loop has no other
        // limit.
        ASSERT_LT(nth, 20000u);
    }
}

TEST(SpellerFile, TheWriterSurvivesEveryFailingWrite)
{
    speller *sp = full_speller();
    ASSERT_NE(sp, nullptr);
    // An active dictionary is added so that the failing writes also reach the part of the stored
    // form that holds dictionaries.
    char kat[] = "kat";
    const uint32_t dic = new_user_dic_speller(sp);
    ASSERT_EQ(add_word_user_dic_speller(dic, sp, kat), 1);
    ASSERT_EQ(hardwire_activate_user_dic_speller(sp, dic), 1);
    // Success means a return of exactly 1. The one speller serves for all the attempts, so a
    // failed write must leave it fit to be written again.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_speller(s, sp) == 1; });
    rm_speller(sp, 0);
}

// ---------------------------------------------------------------- initialisation file

namespace {

// Gives each test a directory with a ready core file in it and the speller that core came from, so
// that an initialisation file can be written as a few lines of text around them.
class SpellerInitFile : public ::testing::Test {
  protected:
    void SetUp() override
    {
        source_ = full_speller();
        ASSERT_NE(source_, nullptr);
        ASSERT_NE(source_->core, nullptr);
        core_path_ = dir_.write("core.bin", core_bytes(source_));
    }
    // Googletest calls this even when an assertion in SetUp failed, which is why source_ starts as
    // null and may lack a core here.
    void TearDown() override { rm_speller(source_, 0); }

    // The reader gets a bare stream and no folder, so the texts passed here name their files by
    // full path. Bare names are tested through load_speller_with_init_file.
    speller *from_text(const std::string &text)
    {
        FILE *in = qv_test::stream_of(text);
        speller *sp = read_speller_with_init_file(in);
        p_fclose(in);
        return sp;
    }
    // Writes the cost with six decimals, so 0.25 becomes the line "0.250000 0 insert_cost", and
    // returns the path for a passe line.
    std::string phase_file(const std::string &name, float insert_cost)
    {
        return dir_.write(name, std::to_string(insert_cost) + " 0 insert_cost\n");
    }

    qv_test::ScratchDir dir_;
    speller *source_ = nullptr;
    std::string core_path_;
};

}  // namespace

TEST_F(SpellerInitFile, PhasesRunInIndexOrderWhateverTheLineOrder)
{
    // The text names index 1 before index 0. If phases were simply appended as they are read, 0.75
    // would end up at position 0 and the checks below would fail.
    const std::string second = phase_file("second.txt", 0.75f);
    const std::string first = phase_file("first.txt", 0.25f);
    speller *sp = from_text("core " + core_path_ + "\nmax_suggestions 7\nglobal_threshold 2.5\n\npasse 1\t" + second +
                            "\npasse 0\t" + first + "\n");
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->core, nullptr);
    EXPECT_EQ(sp->initial_state, 0u);
    EXPECT_EQ(sp->context->max_suggestions, 7u);
    EXPECT_EQ(sp->context->global_threshold, 2.5f);
    ASSERT_EQ(sp->context->nb_phases, 2u);
    EXPECT_EQ(sp->context->phases[0]->insert_cost, 0.25f);
    EXPECT_EQ(sp->context->phases[1]->insert_cost, 0.75f);
    rm_speller(sp, 0);
}

TEST_F(SpellerInitFile, AnIndexGivenTwiceKeepsTheLastPhase)
{
    const std::string a = phase_file("a.txt", 0.25f);
    const std::string b = phase_file("b.txt", 0.5f);
    speller *sp = from_text("core " + core_path_ + "\npasse 0\t" + a + "\npasse 0\t" + b + "\n");
    ASSERT_NE(sp, nullptr);
    // The second line replaces the phase at index 0 and does not add one, so the count stays at 1.
    ASSERT_EQ(sp->context->nb_phases, 1u);
    EXPECT_EQ(sp->context->phases[0]->insert_cost, 0.5f);   // the first is freed (the sanitizers watch)
    rm_speller(sp, 0);
}

TEST_F(SpellerInitFile, OnlyACoreInitLineGivesNoPhases)
{
    // A "core" line reads one finished core file, while "core_init" builds the core from parts:
    // the main automaton saved here, the phonetic map below, and a small text file naming the two.
    const std::string zip = dir_.at("main.fso");
    ASSERT_EQ(save_fso(zip.c_str(), source_->core->main_fso), 1);
    const std::string map = dir_.write("map.bin", qv_test::bytes_written_by([&](FILE *s) {
        // The map file needs its type header in front of the map itself; if the header cannot be
        // written, the map is not attempted.
        return write_file_type(s, 1, GENE_MAP_FSO_TYPE) && write_gene_map_fso(s, source_->core->gene_map);
    }));
    const std::string core_init = dir_.write("core.init", "zip " + zip + "\nmap " + map + "\n");
    speller *sp = from_text("core_init " + core_init + "\n");
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->core, nullptr);
    EXPECT_EQ(sp->search_fso, sp->core->main_fso);
    EXPECT_EQ(sp->context->nb_phases, 0u);
    rm_speller(sp, 0);
}

TEST_F(SpellerInitFile, UserDictionaryLinesAreActiveThroughAMaterialisedUnion)
{
    // The empty line in the middle must not end the reading: "ise" stands after it and is looked
    // up below.
    const std::string words = dir_.write("words.txt", "kat\n\nise\n");
    const std::string dok = dir_.write("dok.txt", "dok\n");
    speller *sp = from_text("core " + core_path_ + "\nuser " + words + "\nuser " + dok + "\nalphabet " +
                            dir_.write("alphabet.txt", kAlphabet) + "\n");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(nb_user_dic_speller(sp), 2u);
    EXPECT_EQ(is_user_dic_active_speller(0, sp), 1);
    EXPECT_EQ(is_user_dic_active_speller(1, sp), 1);
    EXPECT_EQ(isin_global_user_dic_speller("ise", sp), 1);
    EXPECT_EQ(isin_global_user_dic_speller("dok", sp), 1);
    ASSERT_NE(sp->search_fso, nullptr);
    EXPECT_NE(sp->search_fso->type, FSO_DYN_UNION);
    EXPECT_NE(sp->accents, nullptr);

    // A compiled dictionary: a file header, then the automaton.
    const std::string bin = dir_.write("user.bin", qv_test::bytes_written_by([&](FILE *s) {
        // Index 1 is the dictionary of the second user line, the one with "dok". The compiled copy
        // must therefore know "dok" and not "kat".
        return write_file_type(s, 1, USER_DIC_TYPE) && write_fsobject(sp->user_dics->dics[1]->automaton, s);
    }));
    speller *compiled = from_text("core " + core_path_ + "\nbin_user " + bin + "\n");
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(nb_user_dic_speller(compiled), 1u);
    EXPECT_EQ(isin_global_user_dic_speller("dok", compiled), 1);
    EXPECT_EQ(isin_global_user_dic_speller("kat", compiled), 0);
    rm_speller(compiled, 0);
    rm_speller(sp, 0);
}

// The dictionaries of the file are united once it is read, over the core it ends with: a
// compiled dictionary named before the core still reaches the search automaton.
TEST_F(SpellerInitFile, ADictionaryLineBeforeTheCoreLineStillReachesTheSearch)
{
    const std::string dok = dir_.write("dok.txt", "dok\n");
    // Here the core comes first, because a text dictionary needs a core already read, as
    // AUserLineBeforeAnyCoreIsRefusedWithoutHarm shows. A compiled one does not, which is what the
    // rest of this test relies on.
    speller *source = from_text("core " + core_path_ + "\nuser " + dok + "\n");
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(nb_user_dic_speller(source), 1u);
    const std::string bin = dir_.write("user.bin", qv_test::bytes_written_by([&](FILE *s) {
        return write_file_type(s, 1, USER_DIC_TYPE) && write_fsobject(source->user_dics->dics[0]->automaton, s);
    }));
    rm_speller(source, 0);
    speller *sp = from_text("bin_user " + bin + "\ncore " + core_path_ + "\n");
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->core, nullptr);
    EXPECT_EQ(nb_user_dic_speller(sp), 1u);
    EXPECT_EQ(sp->user_dics->nb_active, 1u);
    EXPECT_EQ(sp->context->uses_user_dic, 1);
    ASSERT_NE(sp->search_fso, nullptr);
    EXPECT_NE(sp->search_fso, sp->core->main_fso);
    EXPECT_NE(sp->search_fso->type, FSO_DYN_UNION);
    // Walks the search automaton directly. Asking the user dictionaries would find "dok" even if
    // it had never been united with the core.
    EXPECT_EQ(walk_word_nondet_speller("dok", sp->search_fso, 0, sp->word_engine, 1000), 1);
    EXPECT_EQ(walk_word_nondet_speller("kat", sp->search_fso, 0, sp->word_engine, 1000), 0);
    rm_speller(sp, 0);
}

TEST_F(SpellerInitFile, BadLinesAreReportedAndTheRestIsRead)
{
    qv_test::ErrorRecorder errors;
    const std::string phase = phase_file("p.txt", 0.25f);
    const std::string long_path = "/" + std::string(1200, 'x');
    const std::string missing = dir_.at("missing");
    struct Case {
        std::string line;
        std::string message;
    };
    // Each line breaks one rule: no value, a value that is not a number, a passe line with no
    // path, an index that is not a number or too large, or a file that does not exist. The
    // messages show a tab where the line had a space after its key.
    const Case cases[] = {
        {"lonely", "init_file: incorrect syntax on line \"lonely\"."},
        {"max_suggestions many", "init_file: incorrect syntax for line: max_suggestions\tmany"},
        {"global_threshold high", "init_file: incorrect syntax for line: global_threshold\thigh"},
        {"passe 0", "init_file: incorrect syntax for line: passe\t0"},
        {"passe x\t" + phase, "init_file: incorrect syntax for line: passe\tx\t" + phase},
        {"passe 1001\t" + phase, "init_file: incorrect syntax for line: passe\t1001\t" + phase},
        {"passe 0\t" + missing, "I can't open " + missing + " for line: passe\t0\t" + missing},
        {"core " + missing, "cannot open core dictionary file " + missing + "."},
        {"core_init " + missing, "Cannot open cor_init dictionary file " + missing + "."},
        {"user " + missing, "I can't open the user dictionary " + missing + "."},
        {"bin_user " + missing, "I can't open the user dictionary " + missing + "."},
        {"alphabet " + missing, "I can't open the alphabet " + missing + "."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // The line starting with a space must raise nothing: an error about its file "ignored"
        // would replace the case's own message in errors.last(). The final line shows that reading
        // went on to the end.
        speller *sp = from_text("core " + core_path_ + "\n" + c.line + "\n passe 0\tignored\nmax_suggestions 3\n");
        ASSERT_NE(sp, nullptr);
        // Compares the beginning of the message, so text added after the expected part does no
        // harm.
        EXPECT_EQ(errors.last().substr(0, c.message.size()), c.message);
        EXPECT_EQ(sp->context->max_suggestions, 3u);   // the lines after it still count
        rm_speller(sp, 0);
    }

    // A path past the passe buffer is a syntax error naming the line, never an overflow.
    speller *sp = from_text("passe 0\t" + long_path + "\n");
    ASSERT_NE(sp, nullptr);
    const std::string whole = "init_file: incorrect syntax for line: passe\t0\t" + long_path;
    // Guards the comparison below, which tests for a prefix and which an empty message would also
    // satisfy.
    ASSERT_GT(errors.last().size(), 100u);   // the raised text is cut to its buffer
    EXPECT_EQ(whole.substr(0, errors.last().size()), errors.last());
    EXPECT_EQ(sp->context->nb_phases, 0u);
    rm_speller(sp, 0);
}

TEST_F(SpellerInitFile, AUserLineBeforeAnyCoreIsRefusedWithoutHarm)
{
    qv_test::ErrorRecorder errors;
    const std::string words = dir_.write("words.txt", "kat\n");
    speller *sp = from_text("user " + words + "\ncore " + core_path_ + "\n");
    ASSERT_NE(sp, nullptr);
    EXPECT_GT(errors.count(), 0u);
    EXPECT_NE(sp->core, nullptr);
    // The refused words are not picked up later, although the core they needed arrives on the next
    // line.
    EXPECT_EQ(isin_global_user_dic_speller("kat", sp), 0);
    rm_speller(sp, 0);
}

TEST_F(SpellerInitFile, TheLoaderTakesBareNamesFromTheFilesFolder)
{
    qv_test::ErrorRecorder errors;
    // The returned paths are dropped on purpose of the test: the files are reached by their bare
    // names from the initialisation file in the same folder, as is core.bin from SetUp.
    phase_file("p.txt", 0.25f);
    dir_.write("words.txt", "kat\n");
    dir_.write("alphabet.txt", kAlphabet);
    qv_test::ScratchDir elsewhere;   // a path with a folder is taken as written
    const std::string second = elsewhere.write("second.txt", "0.75 0 insert_cost\n");
    const std::string ini = dir_.write("speller.ini", "core core.bin\npasse 0\tp.txt\npasse 1\t" + second +
                                                          "\nuser words.txt\nalphabet alphabet.txt\n");
    speller *sp = load_speller_with_init_file(ini.c_str());
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    ASSERT_NE(sp->core, nullptr);
    ASSERT_EQ(sp->context->nb_phases, 2u);
    EXPECT_EQ(sp->context->phases[0]->insert_cost, 0.25f);
    EXPECT_EQ(sp->context->phases[1]->insert_cost, 0.75f);
    EXPECT_EQ(isin_global_user_dic_speller("kat", sp), 1);
    EXPECT_NE(sp->accents, nullptr);

    // A compiled dictionary and a core made from its own file, whose names are bare too.
    const std::string bin = dir_.write("user.bin", qv_test::bytes_written_by([&](FILE *s) {
        return write_file_type(s, 1, USER_DIC_TYPE) && write_fsobject(sp->user_dics->dics[0]->automaton, s);
    }));
    ASSERT_EQ(save_fso(dir_.at("main.fso").c_str(), source_->core->main_fso), 1);
    dir_.write("map.bin", qv_test::bytes_written_by([&](FILE *s) {
        return write_file_type(s, 1, GENE_MAP_FSO_TYPE) && write_gene_map_fso(s, source_->core->gene_map);
    }));
    // The names inside this nested file are bare as well, so the folder has to be applied when
    // core_init reads it and not just to the lines of the outer file.
    dir_.write("core.init", "zip main.fso\nmap map.bin\n");
    const std::string built = dir_.write("built.ini", "core_init core.init\nbin_user user.bin\n");
    speller *made = load_speller_with_init_file(built.c_str());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    ASSERT_NE(made->core, nullptr);
    EXPECT_EQ(isin_global_user_dic_speller("kat", made), 1);
    rm_speller(made, 0);
    rm_speller(sp, 0);

    // A missing bare name is reported with the path tried; a missing file is refused.
    const std::string lost = dir_.write("lost.ini", "alphabet gone.txt\n");
    speller *partial = load_speller_with_init_file(lost.c_str());
    // A file named on a line may be missing and a speller is still returned, with the error
    // raised. When the initialisation file itself is missing, the result is null.
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(errors.last(), "I can't open the alphabet " + dir_.at("gone.txt") + ".");
    rm_speller(partial, 0);
    EXPECT_EQ(load_speller_with_init_file(dir_.at("none.ini").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "cannot open the speller initialisation file " + dir_.at("none.ini") + ".");
}

TEST_F(SpellerInitFile, APhaseAfterAGapIsDropped)
{
    qv_test::ErrorRecorder errors;
    const std::string a = phase_file("a.txt", 0.25f);
    const std::string c = phase_file("c.txt", 0.5f);
    speller *sp = from_text("passe 0\t" + a + "\npasse 2\t" + c + "\n");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(errors.last(), "init_file: no phase at index 1.");
    // Indexes 0 and 2 were given. The run of phases ends at the gap, so index 2 is dropped and not
    // moved down to 1. There is no core line here: phases are kept without one.
    ASSERT_EQ(sp->context->nb_phases, 1u);
    EXPECT_EQ(sp->context->phases[0]->insert_cost, 0.25f);
    rm_speller(sp, 0);
}

// The English data's initialisation file names its files by bare names, taken from its folder.
TEST(SpellerEnglishData, TheInitialisationFileGivesAFullSpellerThatRoundTrips)
{
    register_speller_test_kinds();
    const std::string ini = qv_test::source_path("qvlib/zedaziz/data/en/speller.ini");
    speller *sp = load_speller_with_init_file(ini.c_str());
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->core, nullptr);
    EXPECT_NE(sp->accents, nullptr);
    // These numbers come from the data's own initialisation file, so a change to its settings or
    // its phases has to be made here too.
    EXPECT_EQ(sp->context->max_suggestions, 10u);
    EXPECT_EQ(sp->context->global_threshold, 3.0f);
    ASSERT_EQ(sp->context->nb_phases, 3u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_NE(sp->context->phases[i], nullptr);

    const std::string bytes = written(sp);
    speller *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->context->nb_phases, 3u);
    EXPECT_EQ(written(back), bytes);
    // Both answer alike, on words the original accepts and on their misspellings.
    int accepted = 0;
    for (const std::string &word : qv_test::debian_words("american-english", 997)) {
        // The check takes a writable buffer, so each of the four calls gets its own copy and
        // cannot be affected by another.
        std::string a(word), b(word), wrong(word + "qx"), wrong_back(word + "qx");
        const int answer = is_word_correct_speller(a.data(), sp);
        accepted += answer;
        EXPECT_EQ(is_word_correct_speller(b.data(), back), answer) << word;
        EXPECT_EQ(is_word_correct_speller(wrong_back.data(), back), is_word_correct_speller(wrong.data(), sp)) << word;
    }
    // Two spellers that refused all words would agree as well. At least one accepted word shows
    // that the comparison above had something to compare.
    EXPECT_GT(accepted, 0);
    rm_speller(back, 0);
    rm_speller(sp, 0);
}
