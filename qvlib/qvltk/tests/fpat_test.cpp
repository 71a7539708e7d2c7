// Tests of fpat, the phrase matcher: layouts by version, files, matching.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tests/fpat_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using fpat_test::parts;
using qv_test::le32;

// Sets the process-wide compatibility date for one scope.
class DateGuard {
  public:
    // The initialiser reads the old date before the body sets the new one, so the order matters:
    // set first and the destructor would put back the new date. Being a local, the guard also
    // restores the date when a failed ASSERT leaves the test early.
    explicit DateGuard(int32_t date) : previous_(get_qv_write_time_stamp()) { set_qv_write_time_stamp(date); }
    ~DateGuard() { set_qv_write_time_stamp(previous_); }
    // A copy would carry the same previous_ and set the process-wide date again at its own end of
    // scope, possibly in the middle of another guard's scope.
    DateGuard(const DateGuard &) = delete;
    DateGuard &operator=(const DateGuard &) = delete;

  private:
    int32_t previous_;
};

// SetUp runs before each test in the same process, so register_qvltk_kinds has to return 1 on
// repeated calls too, not just on the first.
class FpatFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
};

// Gives null when the reader refuses the bytes. A matcher that does come back belongs to the
// caller, who releases it with rm_fpat and owner 0.
fpat *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_fpat(f); });
}

// The offset counts bytes, not words, and nothing here checks it: at + 4 must not pass the end of
// the string. Callers assert a minimum size or build the string themselves first.
int32_t word_at(const std::string &bytes, size_t at) { return read_int32_t_from_buffer(bytes.data() + at); }

TEST(FpatVersions, TheCompatibilityDateChoosesTheLayout)
{
    struct Case {
        uint32_t date;
        int32_t version;
    };
    // Date 0 asks for the newest layout. Most other rows sit on both sides of a change, so an
    // off-by-one in a comparison shows up: 20070320 gives 9 and the day before, 20070319, gives 8.
    const Case cases[] = {{0, 10},        {20110101, 10}, {20101410, 10}, {20101231, 9}, {20100101, 9},
                          {20070320, 9},  {20070319, 8},  {20050303, 8},  {20050302, 7}, {20040322, 7},
                          {20040321, 6},  {20031022, 6},  {20031021, 5},  {20021127, 5}, {20021126, 4},
                          {20021120, 4},  {20021119, 3},  {20021118, 3},  {20021117, 2}, {20021114, 2},
                          {20021113, 1},  {19990101, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_fpat(c.date), c.version);
    }
}

// Every layout round-trips: what a record reads back as is written again byte for byte,
// and the parts the layout holds come back.
struct VersionCase {
    // Goes to DateGuard as it stands, with 0 selecting the newest layout. It must fall in the
    // range that gives the version below, since the tests compare that number with the one in the
    // record.
    int32_t date;
    // Besides being the expected layout number, it picks the stored test file and forms the test's
    // name suffix, so no two cases may share a version.
    int32_t version;
};

class FpatEveryVersion : public ::testing::TestWithParam<VersionCase> {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }
};

// The separator, the character table, the extra table and the case flag are set for every version,
// also where the layout has no room for them. An older layout must then drop them, and the reader
// must leave the empty defaults. Information and grammar are asked for only from versions 3 and 5
// on.
TEST_P(FpatEveryVersion, ReadsBackWhatItWrote)
{
    const VersionCase c = GetParam();
    // Must stay in force to the end of the test: the layout is chosen at writing time, so both the
    // first record and the rewritten one depend on this date.
    DateGuard date(c.date);
    const int32_t v = c.version;
    // Case tables written before 20040831 need an accented-letter table; these carry none.
    parts p{.case_table = c.date == 0 || c.date >= 20040831, .tokenizer = true, .info = v >= 3, .grammar = v >= 5, .char_words = true,
            .extra = true, .separator = ' ', .case_insensitive = 1};
    fpat *m = fpat_test::matcher(p);
    if (v >= 4)
        m->fail_count = 12;
    const std::string first = fpat_test::record_bytes(m);
    // Keeps the two word_at calls below inside the string, as they read bytes 0 to 7.
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(word_at(first, 0), FPAT_TYPE);
    EXPECT_EQ(word_at(first, 4), v);

    qv_test::ErrorRecorder errors;
    fpat *back = read_bytes(first);
    ASSERT_NE(back, nullptr) << errors.last();
    EXPECT_EQ(back->top.count, 0u);
    // Comparing whole records also covers the fields that have no check of their own below. Those
    // checks are still needed, because a part lost on the first write would be missing from both
    // records.
    EXPECT_EQ(fpat_test::record_bytes(back), first);

    ASSERT_NE(back->forward, nullptr);
    ASSERT_NE(back->reversed, nullptr);
    EXPECT_EQ(back->forward->count, 1u);
    // Version 1 stores no failure count: it has one value per state of the forward automaton, so
    // the reader takes the count from there. Later layouts store the 12 that matcher() sets.
    const uint32_t fails = v == 1 ? back->forward->nb_states : 12;
    ASSERT_EQ(back->fail_count, fails);
    // The bound is the smaller of 12 and the count read, because matcher() fills just 12 entries.
    // Entry i holds i % 4, so entry 6 must come back as 2.
    for (uint32_t i = 0; i < 12 && i < fails; i++)
        EXPECT_EQ(get_at_dl_tab(back->fail, i), static_cast<int32_t>(i % 4));
    EXPECT_EQ(back->case_semantic != nullptr, p.case_table);
    ASSERT_NE(back->tokenizer, nullptr);
    EXPECT_EQ(back->info != nullptr, v >= 3);
    EXPECT_EQ(back->gram_machine != nullptr, v >= 5);
    EXPECT_EQ(back->case_insensitive, v >= 6 ? 1 : 0);
    EXPECT_EQ(back->char_words != nullptr, v >= 8);
    EXPECT_EQ(back->separator, v >= 9 ? ' ' : 0);
    EXPECT_EQ(back->extra_rows, v >= 10 ? 2 : 0);
    if (v >= 3) {
        // Numbers came with the third table layout (20030121).
        const bool numbers = c.date == 0 || c.date >= 20030121;
        EXPECT_EQ(get_num_info_fpat(0, back), numbers ? 7 : static_cast<int32_t>(QV_NONE));
        d_string *s = init_d_string(8);
        // Strings are numbered apart from the numbers. String 1 of the sample table is empty, so
        // finding "possessive" at 2 shows that an empty entry keeps its place.
        EXPECT_EQ(get_info_fpat(s, 2, back), 1);
        EXPECT_STREQ(get_buff_d_string(s), "possessive");
        free_d_string(s);
    }
    if (v >= 5) {
        EXPECT_EQ(back->gram_none, 5);
        ASSERT_EQ(back->sym_count, 3u);
        EXPECT_EQ(back->sym_closes[1], 1);
        EXPECT_EQ(back->sym_nonterminal[1], 2);
        EXPECT_EQ(back->out_lists[3], FPAT_LIST_END);
        EXPECT_EQ(back->gram_tab_b[1], 9);
        ASSERT_EQ(back->gram_text_len, 3u);
        // The text has a zero byte in the middle, so both sides are built with an explicit length
        // of 3. Compared as C strings they would match after the "g" alone.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(back->gram_text), 3), std::string("g\0t", 3));
    }
    if (v >= 10) {
        EXPECT_EQ(get_at_static_dl2_tab(back->extra, 1, 0), -4);
    }
    EXPECT_EQ(errors.count(), 0u);
    rm_fpat(back, 0);
    rm_fpat(m, 0);
}

// One date for each layout, inside its range: 20030101 lies between 20021127 and 20031021 and so
// gives version 5. Both parameterised tests run over this list, so a new layout needs a line here
// and a stored file with its number.
INSTANTIATE_TEST_SUITE_P(Layouts, FpatEveryVersion,
                         ::testing::Values(VersionCase{20000101, 1}, VersionCase{20021115, 2},
                                           VersionCase{20021118, 3}, VersionCase{20021120, 4},
                                           VersionCase{20030101, 5}, VersionCase{20040101, 6},
                                           VersionCase{20050101, 7}, VersionCase{20070319, 8},
                                           VersionCase{20100615, 9}, VersionCase{0, 10}),
                         [](const ::testing::TestParamInfo<VersionCase> &info) {
                             return "V" + std::to_string(info.param.version);
                         });

// The record's own words laid out by hand around the parts' own streams.
TEST_F(FpatFile, TheNewestAndOldestLayoutsHoldTheirFieldsInOrder)
{
    fpat *m = fpat_test::matcher({.case_table = true, .tokenizer = true, .info = true, .char_words = true,
                                  .extra = true, .separator = ' ', .case_insensitive = 1});
    // Cuts the expected bytes down to three failure values, 0, 1 and 2. The table itself keeps its
    // 12 entries, which the version 1 half of the test still reads.
    m->fail_count = 3;
    auto part = [](auto write) { return qv_test::bytes_written_by(write); };
    // The parts are captured while the newest layouts are in force. They cannot be reused for the
    // version 1 record, whose parts follow the older date, so that one captures its automata and
    // tokenizer afresh.
    const std::string forward = part([m](FILE *f) { write_fso_stream(f, m->forward); });
    const std::string reversed = part([m](FILE *f) { write_fso_stream(f, m->reversed); });
    const std::string cases = part([m](FILE *f) { write_case_semantic(f, m->case_semantic); });
    const std::string tokenizer = part([m](FILE *f) { write_tokenizer_o(m->tokenizer, f); });
    const std::string info = part([m](FILE *f) { write_fpat_info(f, m->info); });
    const std::string extra = part([m](FILE *f) { write_static_dl2_tab(f, m->extra); });
    std::string char_words(256, '\0');
    char_words['/'] = 1;
    char_words['\t'] = 1;
    // A presence word of 1 precedes each automaton. After the forward one come the single-words
    // flag 0, the failure count 3 and its values; after the reversed one, a grammar symbol count
    // of 0. The tagged parts follow, then the case flag 1, the member count 0, the character table
    // behind its own flag, the separator, and the row count 2 before the extra table.
    const std::string newest = le32(FPAT_TYPE) + le32(10) + le32(1) + forward + le32(0) + le32(3) + le32(0) +
                               le32(1) + le32(2) + le32(1) + reversed + le32(0) + le32(FPAT_CASE_MARK) + cases +
                               le32(FPAT_TOKENIZER_MARK) + tokenizer + le32(FPAT_INFO_MARK) + info + le32(1) +
                               le32(0) + le32(1) + char_words + le32(' ') + le32(2) + extra;
    EXPECT_TRUE(fpat_test::record_bytes(m) == newest);

    // Version 1: bare automata, one failure value per state, the two tags.
    // Case tables of that time need an accented-letter table: this one goes.
    rm_case_semantic(m->case_semantic, 0);
    // The table was released just above, so the pointer has to be cleared: the writer would
    // otherwise still see a table, and rm_fpat at the end would release it a second time.
    m->case_semantic = nullptr;
    DateGuard date(20000101);
    std::string fails;
    // The loop runs over the states and not over fail_count, which is 3 here, because version 1
    // writes a value for every state and no count.
    for (uint32_t i = 0; i < m->forward->nb_states; i++)
        fails += le32(get_at_dl_tab(m->fail, i));
    // Parts write their own layouts of that date too.
    const std::string oldest = le32(FPAT_TYPE) + le32(1) + part([m](FILE *f) { write_fso_stream(f, m->forward); }) +
                               fails + part([m](FILE *f) { write_fso_stream(f, m->reversed); }) +
                               le32(FPAT_ABSENT) + le32(FPAT_TOKENIZER_MARK) +
                               part([m](FILE *f) { write_tokenizer_o(m->tokenizer, f); });
    EXPECT_TRUE(fpat_test::record_bytes(m) == oldest);
    rm_fpat(m, 0);
}

// Files of every layout kept from when they were written: each still loads, and written
// again under its date it gives the same bytes.
TEST_P(FpatEveryVersion, StoredFilesStillLoad)
{
    const VersionCase c = GetParam();
    const std::string path =
        qv_test::source_path("qvlib/qvltk/tests/testdata/fpat_v" + std::to_string(c.version) + ".fpat");
    const std::string stored = qv_test::bytes_of_file(path);
    ASSERT_GT(stored.size(), 16u);
    // A saved file has eight bytes ahead of the matcher's record. The version, at offset 4 of a
    // record, is therefore at offset 12 of the file.
    EXPECT_EQ(word_at(stored, 12), c.version);
    qv_test::ErrorRecorder errors;
    fpat *m = load_fpat(path.c_str());
    ASSERT_NE(m, nullptr) << errors.last();
    EXPECT_EQ(m->member_count, c.version >= 7 ? 3u : 0u);
    // From version 7 on the stored file is a union of three members and the separator is looked up
    // in the first. Earlier files hold a single matcher, which is then its own first.
    const fpat *first = c.version >= 7 ? m->members[0] : m;
    ASSERT_NE(first, nullptr);
    if (c.version >= 3) {
        d_string *s = init_d_string(8);
        EXPECT_EQ(get_info_fpat(s, 0, m), 1);
        EXPECT_STREQ(get_buff_d_string(s), "pronoun");
        free_d_string(s);
    }
    EXPECT_EQ(first->separator, c.version >= 9 ? ' ' : 0);
    {
        // The newest case has date 0, which is replaced by the fixed date 20110101. That date also
        // selects version 10, so the layout stays the same.
        DateGuard date(c.date == 0 ? 20110101 : c.date);
        const std::string again = qv_test::bytes_written_by([m](FILE *f) {
            // An entry left under the same stream address would make the alphabet numbering start
            // elsewhere, and the bytes would differ from the stored ones although the matcher is
            // right.
            release_file_file_cookies(f);
            EXPECT_EQ(savef_fpat(f, m), 1);
        });
        EXPECT_TRUE(again == stored);
    }
    rm_fpat(m, 0);
}

TEST_F(FpatFile, VersionFourReadsItsOwnRecordsAndThoseWithTheStrayCountWord)
{
    DateGuard date(20021120);
    fpat *m = fpat_test::matcher({.info = true});
    const std::string written = fpat_test::record_bytes(m);
    fpat *back = read_bytes(written);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->info, nullptr);
    rm_fpat(back, 0);

    // The first writers put the grammar symbol count (0) before the case-semantics tag.
    const std::string forward = qv_test::bytes_written_by([m](FILE *f) { write_fso_stream(f, m->forward); });
    const std::string reversed = qv_test::bytes_written_by([m](FILE *f) { write_fso_stream(f, m->reversed); });
    std::string fail = le32(static_cast<int32_t>(m->fail_count));
    for (uint32_t i = 0; i < m->fail_count; i++)
        fail += le32(get_at_dl_tab(m->fail, i));
    const std::string head = le32(FPAT_TYPE) + le32(4) + forward + le32(0) + fail + reversed;
    // Proves that head ends exactly where the reversed automaton does. The stray word is inserted
    // at that point, and a wrong split would put it inside a part.
    ASSERT_EQ(written.substr(0, head.size()), head);
    std::string old = head + le32(0) + written.substr(head.size());
    back = read_bytes(old);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->info, nullptr);
    d_string *s = init_d_string(8);
    EXPECT_EQ(get_info_fpat(s, 0, back), 1);
    EXPECT_STREQ(get_buff_d_string(s), "pronoun");
    free_d_string(s);
    // The stray word is accepted on reading but not kept: writing the matcher again gives the
    // ordinary version 4 record, four bytes shorter than the one read.
    EXPECT_EQ(fpat_test::record_bytes(back), written);
    rm_fpat(back, 0);
    rm_fpat(m, 0);
}

TEST_F(FpatFile, AUnionStoresEachMemberAfterTwoTagsAndWithoutTkzoKeepsOnlyTheMembersTokenizers)
{
    // The middle member is null on purpose. It takes a slot in the record and must come back as
    // null at index 1, so that the third member keeps its number.
    fpat *u = fpat_test::union_of({fpat_test::matcher({.tokenizer = true}), nullptr, fpat_test::matcher()});
    u->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    u->tokenizer->count = 1;
    // Record of the union alone: no automata, no grammar, three absent tags, then the members.
    const std::string top = le32(FPAT_TYPE) + le32(10) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0);
    const std::string with = fpat_test::record_bytes(u);
    const std::string without =
        qv_test::bytes_written_by([u](FILE *f) { EXPECT_EQ(write_fpat_without_tkzo(f, u), 1); });
    ASSERT_EQ(without.substr(0, top.size()), top);
    // The seven words of top take 28 bytes and the case-semantics tag 4 more, so after_case starts
    // at byte 32. Offset 8, not checked below, is the case-insensitive flag.
    const std::string after_case = without.substr(top.size() + 4);
    EXPECT_EQ(word_at(without, top.size()), FPAT_ABSENT);                     // case semantics
    EXPECT_EQ(word_at(after_case, 0), FPAT_ABSENT);                           // no tokenizer here
    EXPECT_EQ(word_at(after_case, 4), FPAT_ABSENT);                           // information
    EXPECT_EQ(word_at(after_case, 12), 3);                                    // members
    EXPECT_EQ(word_at(after_case, 16), FPAT_TYPE);                            // member tag...
    EXPECT_EQ(word_at(after_case, 20), FPAT_TYPE);                            // ...and its own
    EXPECT_LT(without.size(), with.size());

    fpat *back = read_bytes(without);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->tokenizer, nullptr);
    ASSERT_EQ(back->member_count, 3u);
    ASSERT_NE(back->members[0], nullptr);
    EXPECT_EQ(back->members[1], nullptr);
    EXPECT_EQ(back->members[0]->top.count, 1u);
    EXPECT_NE(back->members[0]->tokenizer, nullptr);
    // The union has lost its own tokenizer, so the answer 1 comes from member 0, which kept its
    // own. get_tkzo_fpat does not look that far and gives null.
    EXPECT_EQ(should_call_match_word_string_fpat(back), 1);
    EXPECT_EQ(get_tkzo_fpat(back), nullptr);
    rm_fpat(back, 0);
    back = read_bytes(with);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->tokenizer, nullptr);
    rm_fpat(back, 0);
    rm_fpat(u, 0);
}

TEST_F(FpatFile, WithoutTkzoLeavesTheTokenizerOutFromVersionNineOnly)
{
    fpat *m = fpat_test::matcher({.tokenizer = true});
    struct Case {
        int32_t date;
        bool left_out;
    };
    // The dates select versions 10, 9, 8, 7 and 1. Up to version 8 the call still succeeds, but it
    // writes the same bytes as write_fpat, tokenizer included.
    for (const Case &c : {Case{0, true}, Case{20100615, true}, Case{20070319, false}, Case{20050101, false},
                          Case{20000101, false}}) {
        SCOPED_TRACE(c.date);
        DateGuard date(c.date);
        const std::string without =
            qv_test::bytes_written_by([m](FILE *f) { EXPECT_EQ(write_fpat_without_tkzo(f, m), 1); });
        fpat *back = read_bytes(without);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->tokenizer == nullptr, c.left_out);
        if (!c.left_out) {
            EXPECT_TRUE(without == fpat_test::record_bytes(m));
        }
        rm_fpat(back, 0);
    }
    rm_fpat(m, 0);
}

TEST_F(FpatFile, AVersionTenRecordWithoutExtraTableEndsWithTheAbsentWord)
{
    fpat *m = fpat_test::matcher({.separator = 0});
    const std::string bytes = fpat_test::record_bytes(m);
    EXPECT_EQ(word_at(bytes, bytes.size() - 4), FPAT_ABSENT);
    EXPECT_EQ(word_at(bytes, bytes.size() - 8), 0);   // the separator 0 stands as written
    fpat *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->extra_rows, 0);
    EXPECT_EQ(back->extra, nullptr);
    EXPECT_EQ(back->separator, 0);
    rm_fpat(back, 0);
    rm_fpat(m, 0);
}

TEST_F(FpatFile, AWordDictionaryMatcherHasNoFailurePartAndStillDumps)
{
    fpat *m = init_fpat();
    m->forward = fpat_test::number_transducer(fpat_test::sample_words());
    m->single_words = 1;
    // The two dates select versions 10 and 5, so the flag is tested with the newest layout and
    // with an old one that has no presence words for the automata.
    for (int32_t date : {0, 20021201}) {
        SCOPED_TRACE(date);
        DateGuard guard(date);
        const std::string bytes = fpat_test::record_bytes(m);
        fpat *back = read_bytes(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->single_words, 1);
        EXPECT_EQ(back->fail, nullptr);
        EXPECT_EQ(back->reversed, nullptr);
        EXPECT_EQ(fpat_test::record_bytes(back), bytes);
        const std::string dump = qv_test::bytes_written_by([back](FILE *f) { display_fpat(f, back); });
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test.
        EXPECT_EQ(dump.rfind("[0,", 0), 0u) << dump;
        rm_fpat(back, 0);
    }
    rm_fpat(m, 0);
}

TEST_F(FpatFile, OldLayoutsRefuseWhatTheyCannotHold)
{
    DateGuard date(20040101);
    fpat *u = fpat_test::union_of({fpat_test::matcher()});
    qv_test::ErrorRecorder errors;
    // The date gives version 6, while unions can be stored from version 7 on. The inner check
    // wants the result 0, and the outer one an empty stream: the refusal comes before the type
    // word is written.
    EXPECT_EQ(qv_test::bytes_written_by([u](FILE *f) { EXPECT_EQ(write_fpat(f, u), 0); }), "");
    EXPECT_EQ(errors.count(), 1u);
    rm_fpat(u, 0);
}

TEST_F(FpatFile, BadRecordsAreRefusedWithTheirMessages)
{
    fpat *m = fpat_test::matcher();
    const std::string good = fpat_test::record_bytes(m);
    rm_fpat(m, 0);
    struct Case {
        std::string bytes;
        const char *message;
    };
    // The cut at 4 replaces the type word and the cut at 8 the type and version together, leaving
    // the rest of a good record behind. Versions 11 and 0 lie just outside the range 1 to 10.
    const Case cases[] = {
        {le32(FPAT_TYPE + 1) + good.substr(4), "Incorrect file type\n"},
        {le32(FPAT_TYPE) + le32(11) + good.substr(8), "Unknown version\n"},
        {le32(FPAT_TYPE) + le32(0) + good.substr(8), "Unknown version\n"},
        {le32(FPAT_TYPE) + le32(-1) + good.substr(8), "Unknown version\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), c.message);
    }
}

// The grammar block's stored indices are checked when it is read, so matching can trust
// them: an output list starting outside out_lists, a last list without its end mark or a
// symbol beyond the symbol tables refuses the record.
TEST_F(FpatFile, AGrammarBlockWithAnIndexOutOfRangeIsRefused)
{
    struct Case {
        const char *name;
        void (*damage)(fpat *m);
    };
    // The undamaged block has out_first {0, 2}, four entries in out_lists and three symbols. The
    // values 4 and 3 are thus the first ones out of range. The last case puts in symbol 1, which
    // is valid, so the missing end mark is its sole error.
    const Case cases[] = {
        {"list past the end", [](fpat *m) { m->out_first[1] = 4; }},
        {"negative list", [](fpat *m) { m->out_first[0] = -1; }},
        {"symbol past the tables", [](fpat *m) { m->out_lists[2] = 3; }},
        {"negative symbol", [](fpat *m) { m->out_lists[0] = -2; }},
        {"last list unended", [](fpat *m) { m->out_lists[3] = 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fpat *m = fpat_test::matcher({.grammar = true});
        c.damage(m);
        const std::string bytes = fpat_test::record_bytes(m);
        rm_fpat(m, 0);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.last(), "Corrupt phrase matcher: grammar index out of range\n");
    }
    // The empty output stands in a list beside the symbols.
    fpat *m = fpat_test::matcher({.grammar = true});
    // gram_none is 5, beyond the three symbols, and would be refused as an ordinary symbol. The
    // range check has to let this one value through.
    m->out_lists[0] = m->gram_none;
    const std::string bytes = fpat_test::record_bytes(m);
    rm_fpat(m, 0);
    fpat *back = read_bytes(bytes);
    EXPECT_NE(back, nullptr);
    rm_fpat(back, 0);
}

TEST_F(FpatFile, ARecordCutAnywhereIsRefusedCleanly)
{
    // The union makes the cuts fall inside member records too, and the first member has every
    // optional part, so each part's reader meets an early end.
    fpat *u = fpat_test::union_of({fpat_test::matcher({.case_table = true, .tokenizer = true, .info = true,
                                                        .grammar = true, .char_words = true, .extra = true}),
                                   fpat_test::matcher()});
    const std::string whole = fpat_test::record_bytes(u);
    rm_fpat(u, 0);
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        fpat *back = read_bytes(whole.substr(0, cut));
        EXPECT_EQ(back, nullptr);
        EXPECT_GE(errors.count(), 1u) << whole.size();
        // The pointer is null when the test passes, so rm_fpat has to accept null. If a cut record
        // were read after all, this would release it and the loop could go on.
        rm_fpat(back, 0);
    }
}

TEST_F(FpatFile, HugeCountsAndDeepUnionsAreRefusedBeforeAllocating)
{
    struct Case {
        const char *name;
        std::string bytes;
    };
    // Union records nested in themselves: each promises one member, which is another union.
    std::string deep;
    // Each level is 13 words, 52 bytes, and ends with the member tag that the next level's record
    // follows. The 200 levels make 10400 bytes.
    for (int i = 0; i < 200; i++)
        deep += le32(FPAT_TYPE) + le32(10) + le32(0) + le32(0) + le32(0) + le32(0) + le32(0) + le32(FPAT_ABSENT) +
                le32(FPAT_ABSENT) + le32(FPAT_ABSENT) + le32(0) + le32(1) + le32(FPAT_TYPE);
    // In "members" and "grammar symbols" the fourth word, 1, is the single-words flag. It leaves
    // out the failure part and the reversed automaton, so the symbol count comes next. A member
    // count of -2 would be 4294967294 if taken as unsigned.
    const Case cases[] = {
        {"failure count", le32(FPAT_TYPE) + le32(10) + le32(0) + le32(0) + le32(0x7fffffff)},
        {"members", le32(FPAT_TYPE) + le32(10) + le32(0) + le32(1) + le32(0) + le32(FPAT_ABSENT) +
                        le32(FPAT_ABSENT) + le32(FPAT_ABSENT) + le32(0) + le32(-2)},
        {"grammar symbols", le32(FPAT_TYPE) + le32(10) + le32(0) + le32(1) + le32(1) + le32(5)},
        {"nested unions", deep},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_bytes(c.bytes), nullptr);
        EXPECT_GE(errors.count(), 1u);
    }
}

TEST_F(FpatFile, ReadingUnderRefusedAllocationsFailsCleanly)
{
    fpat *m = fpat_test::matcher({.case_table = true, .info = true, .grammar = true, .char_words = true});
    const std::string bytes = fpat_test::record_bytes(m);
    rm_fpat(m, 0);
    qv_test::ErrorRecorder errors;
    // The second function releases the matcher of a run that succeeds, so that what a run leaves
    // allocated is not a finished result nobody freed.
    qv_test::run_fault_loop([&] { return read_bytes(bytes); }, [](fpat *back) { rm_fpat(back, 0); });
}

TEST_F(FpatFile, WritersReportEveryRefusedWrite)
{
    fpat *m = fpat_test::matcher({.case_table = true, .tokenizer = true, .info = true, .grammar = true,
                                  .char_words = true, .extra = true});
    // The union takes over m, so the single rm_fpat below releases both. Releasing m as well would
    // free it twice.
    fpat *u = fpat_test::union_of({m});
    qv_test::run_write_failure_loop([u](FILE *f) { return savef_fpat(f, u) == 1; }, 256);
    rm_fpat(u, 0);
}

TEST_F(FpatFile, SavedFilesLoadBackAndLoadingReportsBadFiles)
{
    qv_test::ScratchDir dir;
    fpat *m = fpat_test::matcher({.info = true});
    const std::string path = dir.at("dict.fpat");
    ASSERT_EQ(save_fpat(path.c_str(), m), 1);
    fpat *back = load_fpat(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(fpat_test::record_bytes(back), fpat_test::record_bytes(m));
    rm_fpat(back, 0);
    // The directory "missing" does not exist, so the file cannot be created. The failed save
    // leaves m with the caller, who still has to release it.
    EXPECT_EQ(save_fpat(dir.at("missing/dict.fpat").c_str(), m), 0);
    rm_fpat(m, 0);

    const std::string missing = dir.at("none.fpat");
    // Eight bytes: a leading word and then the type word, here that of an information table. The
    // loader must refuse it by type and name the path in its message.
    const std::string other = dir.write("other.fpat", le32(1) + le32(FPAT_INFO_TYPE));
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case &c : {Case{missing, "Unable to open " + missing + ".\n"},
                          Case{other, "Incorrect file type in " + other + ".\n"}}) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_fpat(c.path.c_str()), nullptr);
        EXPECT_EQ(errors.last(), c.message);
    }
}

TEST_F(FpatFile, ReleaseHonoursOwnerAndCountAndFreesEveryPart)
{
    // Under the leak checker: the grammar block, members array and every part go too.
    fpat *m = fpat_test::matcher({.case_table = true, .tokenizer = true, .info = true, .grammar = true,
                                  .char_words = true, .extra = true});
    fpat *u = fpat_test::union_of({m, fpat_test::matcher({.grammar = true})});
    u->top.owner = 4;
    rm_fpat(u, 5);   // not the owner: nothing happens
    u->top.count = 2;
    rm_fpat(u, 4);
    EXPECT_EQ(u->top.count, 1u);
    // The union passes its owner flag on when it releases its members. They were made with owner
    // 0, so without these two lines a release by owner 4 would skip them and they would leak.
    u->members[0]->top.owner = 4;
    u->members[1]->top.owner = 4;
    rm_fpat(u, 4);
}

TEST_F(FpatFile, QueriesLookIntoMembers)
{
    // Only the second member is case-insensitive and the union's own flag is unset, so the answer
    // 1 for the union has to come from going through the members.
    fpat *u = fpat_test::union_of({fpat_test::matcher(), fpat_test::matcher({.case_insensitive = 1})});
    EXPECT_EQ(is_case_insensitive_fpat(u), 1);
    EXPECT_EQ(should_call_match_word_string_fpat(u), 0);
    EXPECT_EQ(is_case_insensitive_fpat(u->members[0]), 0);
    rm_fpat(u, 0);
}

TEST_F(FpatFile, TheDumpShowsStatesWithFailureEntriesAndUnionsMemberByMember)
{
    fpat *u = fpat_test::union_of({fpat_test::matcher(), fpat_test::matcher()});
    const std::string dump = qv_test::bytes_written_by([u](FILE *f) { display_fpat(f, u); });
    EXPECT_EQ(dump.rfind("FPAT 0:\n[0,", 0), 0u) << dump;
    EXPECT_NE(dump.find(" : - "), std::string::npos);
    EXPECT_NE(dump.find("FPAT 1:\n"), std::string::npos);
    EXPECT_NE(dump.find("Reverse of original fso:\n"), std::string::npos);
    rm_fpat(u, 0);
}

}  // namespace
