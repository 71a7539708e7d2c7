// Tests of the dictionary record: code compilers, stream layouts by version against bytes
// laid out here by hand, round trips, failing devices and malformed streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvstd/common_options.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"

namespace {

using qv_test::ErrorRecorder;

// Reading automata and classifiers back needs their kinds.
class KindsEnvironment : public testing::Environment {
    void SetUp() override { ASSERT_EQ(register_qvcl_kinds(), 1); }
};
// The initializer runs before main, so GoogleTest knows the environment by the time the tests
// start. GoogleTest owns the object and deletes it; the pointer exists only to make the call
// happen.
testing::Environment *const kinds_environment = testing::AddGlobalTestEnvironment(new KindsEnvironment);

// Releases the table at the end of the scope, also when an ASSERT leaves the test early. It must
// not be copied, since both copies would release the same table.
struct CodesHolder {
    morpho_dic *m;
    ~CodesHolder() { rm_morpho_dic(m, 0); }
};

// A negative prefix selects compile_cod, which has no modes, and accent is then ignored. With 0 or
// 1 both values go to compile_cod_pref_accent. The caller owns the result, which is null when the
// text is refused.
morpho_dic *compile_text(const std::string &text, int prefix = -1, int accent = 0)
{
    FILE *in = qv_test::stream_of(text);
    morpho_dic *m = prefix < 0 ? compile_cod(in) : compile_cod_pref_accent(in, prefix, accent);
    fclose(in);
    return m;
}

// Takes an explicit length because the texts hold a NUL after each code, where a plain conversion
// would stop.
std::string bytes(const char *data, uint32_t n) { return std::string(data, n); }

std::string part_text(const morpho_dic *m, uint32_t code)
{
    const char *t = code_text_morpho_dic(m, code);
    return t == nullptr ? std::string("<none>") : std::string(t);
}

// The whole text of a code, separators included, up to its NUL.
std::string code_span(const char *texts, uint32_t start)
{
    return std::string(texts + start);
}

TEST(MdicCodes, PartsGiveCutsAndTexts)
{
    ErrorRecorder errors;
    // The two header lines give the number of codes and a hint for the text size. In each part the
    // leading digits become a cut and the rest goes to the texts: "2e:V.INF,0:N.SG" gives cuts 2
    // and 0 and 14 bytes with its NUL, "x:ADV" gives cut 0 and 6 bytes, 20 in all.
    CodesHolder h{compile_text("2\n20\n2e:V.INF,0:N.SG\nx:ADV\n")};
    ASSERT_NE(h.m, nullptr);
    EXPECT_EQ(h.m->n_codes, 2u);
    EXPECT_EQ(bytes(h.m->texts, h.m->text_size), std::string("e:V.INF,:N.SG\0x:ADV\0", 20));
    ASSERT_EQ(h.m->n_cuts, 3u);
    EXPECT_EQ(h.m->cuts[0], 2);
    EXPECT_EQ(h.m->cuts[1], 0);
    EXPECT_EQ(h.m->cuts[2], 0);   // no digits
    // The first code has two parts and uses cuts 0 and 1, so the second code's cuts start at 2.
    EXPECT_EQ(h.m->cut_start[1], 2u);
    EXPECT_EQ(part_text(h.m, 2), "x:ADV");
    EXPECT_EQ(h.m->separator, ',');
    EXPECT_EQ(h.m->has_prefixes, 0u);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(MdicCodes, LargeCutKeepsLowBitsAndTextsGrowPastTheHint)
{
    // The hint says 1 byte; the texts need far more.
    std::string line(3000, 'q');
    CodesHolder h{compile_text("2\n1\n300" + line + "\n1z\n")};
    ASSERT_NE(h.m, nullptr);
    // Cuts are stored in one byte each: 300 is kept as 44.
    EXPECT_EQ(h.m->cuts[0], 300 & 0xFF);
    EXPECT_EQ(part_text(h.m, 1), line);
    EXPECT_EQ(part_text(h.m, 2), "z");
    // 3000 letters and a NUL, then "z" and its NUL.
    EXPECT_EQ(h.m->text_size, 3003u);
}

TEST(MdicCodes, MissingLinesWarnAndGiveEmptyCodes)
{
    ErrorRecorder errors;
    CodesHolder h{compile_text("3\n10\n1a:N\n")};
    ASSERT_NE(h.m, nullptr);
    ASSERT_EQ(errors.count(), 1u);
    // The recorded code is 1 for this warning, after which the table is still delivered. The
    // refused header in the next test records 0.
    EXPECT_EQ(ErrorRecorder::raised()[0].code, 1u);
    EXPECT_EQ(errors.last(), "The input file has fewer lines than is specified in its header\n");
    EXPECT_EQ(h.m->n_codes, 3u);
    EXPECT_EQ(part_text(h.m, 2), "");
    EXPECT_EQ(part_text(h.m, 3), "");
    EXPECT_EQ(h.m->text_size, 6u);   // "a:N\0" then two empty codes
    // Even a code filled in for a missing line keeps its start within the cuts, so the table stays
    // consistent for whoever walks it.
    EXPECT_LE(h.m->cut_start[2], h.m->n_cuts);
}

TEST(MdicCodes, AHeaderPromisingFarMoreCodesThanLinesIsRefused)
{
    // Filling two thousand million empty codes would exhaust memory before any error.
    ErrorRecorder errors;
    // Both compilers are tried, and the second text has one real line, so neither an empty body
    // nor a short one gets past the check.
    EXPECT_EQ(compile_text("2000000000\n0\n"), nullptr);
    EXPECT_EQ(compile_text("2000000000\n0\n1a:N\n", 1, 1), nullptr);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, 0u);
    EXPECT_NE(errors.last().find("2000000000"), std::string::npos) << errors.last();
}

TEST(MdicCodes, MissingHeaderGivesNull)
{
    ErrorRecorder errors;
    EXPECT_EQ(compile_text(""), nullptr);
    // The second header number is absent. Unlike a promised line that is missing, this gives null
    // without recording an error.
    EXPECT_EQ(compile_text("2\n"), nullptr);
    EXPECT_EQ(compile_text("2\n", 1, 1), nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(MdicCodes, EmptyLineAndTrailingCommaStayClosed)
{
    // Each code must end with its own NUL, so a lookup never runs into the next code.
    for (int prefix : {-1, 1}) {
        SCOPED_TRACE(prefix);
        // The same three codes in both notations: an empty line, a part followed by a comma with
        // nothing after it, and an ordinary code. The expected "a:N" shows that the trailing comma
        // is dropped from the stored text.
        CodesHolder h{compile_text(prefix < 0 ? "3\n5\n\n1a:N,\nb:V\n" : "3\n5\n\n|1a:N,\n|b:V\n", prefix, 0)};
        ASSERT_NE(h.m, nullptr);
        EXPECT_EQ(code_span(h.m->texts, h.m->text_start[0]), "");
        EXPECT_EQ(code_span(h.m->texts, h.m->text_start[1]), "a:N");
        EXPECT_EQ(code_span(h.m->texts, h.m->text_start[2]), "b:V");
        EXPECT_EQ(h.m->texts[h.m->text_size - 1], '\0');
        // Prefix texts are a second block with starts of their own, and it has to be closed in the
        // same way.
        if (prefix > 0) {
            EXPECT_EQ(code_span(h.m->prefix_texts, h.m->prefix_start[1]), "");
            EXPECT_EQ(h.m->prefix_texts[h.m->prefix_size - 1], '\0');
        }
    }
}

TEST(MdicCodes, PrefixAndAccentParts)
{
    // In prefix mode a part reads prefix cut, prefix text, '|', cut, text. "2|4y:ADJ" gives prefix
    // cut 2, no prefix text, cut 4 and "y:ADJ". The two parts of "ge|3t:V,ab|x" are split over
    // both blocks, "ge,ab" and "t:V,x", each keeping the comma so that the parts still pair up.
    CodesHolder h{compile_text("3\n0\n2|4y:ADJ\nge|3t:V,ab|x\n1!2e:V\n", 1, 1)};
    ASSERT_NE(h.m, nullptr);
    EXPECT_EQ(h.m->has_prefixes, 1u);
    EXPECT_EQ(h.m->has_accents, 1u);
    EXPECT_EQ(h.m->prefix_cuts[0], 2);
    EXPECT_EQ(code_span(h.m->prefix_texts, h.m->prefix_start[0]), "");
    EXPECT_EQ(h.m->cuts[0], 4);
    EXPECT_EQ(part_text(h.m, 1), "y:ADJ");
    EXPECT_EQ(h.m->prefix_cuts[1], 0);
    EXPECT_EQ(code_span(h.m->prefix_texts, h.m->prefix_start[1]), "ge,ab");
    // Cuts are indexed by part, not by code; the first code has one part, so index 1 is the first
    // part of the second code.
    EXPECT_EQ(h.m->cuts[1], 3);
    EXPECT_EQ(part_text(h.m, 2), "t:V,x");
    // Without a '|' the prefix text takes the whole part.
    CodesHolder accent{compile_text("2\n0\n1!2e:V\n!ab,3!c\n", 0, 1)};
    ASSERT_NE(accent.m, nullptr);
    EXPECT_EQ(accent.m->cuts[0], 1);
    EXPECT_EQ(code_span(accent.m->accents, accent.m->accent_start[0]), "2e");
    EXPECT_EQ(part_text(accent.m, 1), ":V");
    EXPECT_EQ(bytes(accent.m->accents + accent.m->accent_start[1], 4), std::string("ab,c", 4));
    EXPECT_EQ(std::string(accent.m->texts + accent.m->text_start[1], 2), std::string(",\0", 2));
    // With both modes off, '!' is ordinary text and stays where it is.
    CodesHolder plain{compile_text("1\n0\n1!2e:V\n", 0, 0)};
    ASSERT_NE(plain.m, nullptr);
    EXPECT_EQ(part_text(plain.m, 1), "!2e:V");
    EXPECT_EQ(plain.m->has_accents, 0u);
    // In prefix mode a line without '|' goes wholly to the prefix texts after its digits, and the
    // text side stays empty without even a comma.
    CodesHolder no_bar{compile_text("1\n0\n2ab,c\n", 1, 0)};
    ASSERT_NE(no_bar.m, nullptr);
    EXPECT_EQ(code_span(no_bar.m->prefix_texts, 0), "ab,c");
    EXPECT_EQ(part_text(no_bar.m, 1), "");
}

// Bytes laid out by hand, little-endian int32 words and raw bytes.
struct Bytes {
    // Kept as a string so that it can hold NUL bytes. Both methods return the object itself, which
    // lets a layout be written as one chain.
    std::string b;
    Bytes &w(int32_t v)
    {
        // Shifts an unsigned value, so the byte order is the same on any host and negative numbers
        // are well defined: 300 becomes 2C 01 00 00.
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes &raw(const std::string &s)
    {
        b += s;
        return *this;
    }
};

// The code table of "2e:V.INF,0:N.SG" and "x:ADV" in stream version 3 or 2.
std::string golden_codes(int version)
{
    const std::string texts("e:V.INF,:N.SG\0x:ADV\0", 20);
    const std::string cuts("\x02\x00\x00", 3);
    Bytes o;
    // Version 3 puts the sizes next to the blocks they describe; version 2 puts count, text size
    // and cut count first, then all the starts, then texts and cuts. Both begin with the same
    // number and version and end with the separator as a full word.
    o.w(1114343).w(version);
    if (version == 3)
        o.w(2).w(0).w(14).w(20).raw(texts).w(0).w(2).w(3).raw(cuts).w(0).w(0);
    else
        o.w(2).w(20).w(3).w(0).w(14).w(0).w(2).raw(texts).raw(cuts);
    o.w(',');
    return o.b;
}

// golden_codes lays out the compiled form of exactly this text by hand, so the two have to be
// changed together.
const char *const CODE_FILE = "2\n20\n2e:V.INF,0:N.SG\nx:ADV\n";

// words is only a borrowed pointer: the dictionary holds the automaton's use, and the destructor
// releases both through md. GoogleTest's ASSERT macros cannot be used in a constructor, so each
// test checks md itself.
struct Dict {
    fso *words = nullptr;
    mdic *md = nullptr;
    Dict()
    {
        // The entry "!x" is there to give the automaton a '!' branch, which a reader of later
        // versions records in has_bang.
        FILE *list = qv_test::stream_of(std::string("walk,1\nwalked,2\n!x,1\n"));
        at_l13 *a = lst_atl13(list, 1, ',', 100);
        fclose(list);
        words = at_l13_to_fsobject(a);
        FILE *codes = qv_test::stream_of(std::string(CODE_FILE));
        md = mk_mdic_from_fso(words, codes, nullptr);
        fclose(codes);
    }
    ~Dict() { rm_mdic(md, 0); }
};

// The time stamp is global state that selects the versions the writers produce. The destructor
// sets it back to 0 and not to its former value, so scopes must not be nested.
struct DateScope {
    explicit DateScope(int32_t d) { set_qv_write_time_stamp(d); }
    ~DateScope() { set_qv_write_time_stamp(0); }
};

// The result depends on the time stamp in force at the call.
std::string words_bytes(fso *f)
{
    return qv_test::bytes_written_by([&](FILE *s) { return write_fso_stream(s, f); });
}

std::string lower_bytes()
{
    std::string t;
    // Only the 26 ASCII capitals are mapped, 'A' (65) to 'a' (97). Bytes from 0x80 up stay as they
    // are, unlike in a table built from an alphabet file.
    for (int c = 0; c < 256; c++)
        t.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return t;
}

std::string accent_bytes()
{
    std::string t(256, '\0');
    // One mapped byte is enough to tell this table from an absent or zeroed one.
    t[0xE9] = 'e';
    return t;
}

// The record of the test dictionary in one version: reserved 7, germanic 1, prefix_mode 1,
// accent_mode 1, utf8 1, the accent table present; the code table in codes_version.
std::string golden_mdic(int version, const std::string &words, int codes_version)
{
    Bytes o;
    o.w(90532).w(version);
    // Version 11 has the body of version 10 and only adds one zero word after the version number.
    const int body = version == 11 ? 10 : version;
    if (version == 11)
        o.w(0);
    if (body >= 3)
        o.w(7).w(1);
    o.raw(words).raw(golden_codes(codes_version));
    if (body >= 4)
        o.raw(lower_bytes());
    // One more word per version: one in 5, two in 6 and three in 7. From 8 on, the block below
    // replaces them.
    if (body >= 5 && body <= 7)
        for (int s = 5; s <= body; s++)
            o.w(100000000);
    if (body >= 8) {
        if (body >= 10)
            o.w(100000000);   // compound words
        o.w(100000000);   // predefined compounds
        o.w(100000000);   // split table
        if (body >= 10)
            o.w(100000000);
        o.w(100000000).w(100000000);
        // In order: prefix_mode, accent_mode, the length of the accent table with its 256 bytes,
        // then utf8. These values have to agree with decorate.
        o.w(1).w(1).w(256).raw(accent_bytes()).w(1);
        if (body >= 9)
            o.w(100000000);
    }
    return o.b;
}

// Sets the fields to the values golden_mdic writes out. The record takes over the allocated table
// and the tests do not free it, so a second call on the same dictionary would lose the first
// table.
void decorate(mdic *md)
{
    md->reserved = 7;
    md->germanic = 1;
    md->prefix_mode = 1;
    md->accent_mode = 1;
    md->utf8 = 1;
    md->accent_table = static_cast<unsigned char *>(qv_alloc(256));
    memcpy(md->accent_table, accent_bytes().data(), 256);
}

TEST(MdicStream, WritersMatchHandLaidBytesByDate)
{
    struct Case {
        int32_t date;
        int version;
        int codes_version;
    };
    // The neighbouring pairs of stamps pin the last day of version 9 and the first of 10, and
    // likewise for 10 and 11. Stamp 0, the state outside any DateScope, gives version 8. The code
    // table has its own version, which is 2 only in the oldest case.
    const Case cases[] = {{0, 8, 3},        {20020101, 7, 2}, {20030313, 8, 3}, {20050126, 9, 3},
                          {20051011, 9, 3}, {20051012, 10, 3}, {20090513, 10, 3}, {20090514, 11, 3},
                          {20200101, 11, 3}};
    Dict d;
    ASSERT_NE(d.md, nullptr);
    decorate(d.md);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        DateScope date(c.date);
        const std::string words = words_bytes(d.words);   // the automaton's layout follows the date too
        // Without this check a failed write of the automaton would only show up as a puzzling
        // difference in the comparison below.
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(write_version_mdic(d.md), c.version);
        const std::string got = qv_test::bytes_written_by([&](FILE *s) { return write_mdic(s, d.md); });
        EXPECT_EQ(got, golden_mdic(c.version, words, c.codes_version));
    }
}

TEST(MdicStream, EveryVersionReadsAndRoundTrips)
{
    Dict d;
    ASSERT_NE(d.md, nullptr);
    const std::string words = words_bytes(d.words);
    for (int version = 2; version <= 11; version++) {
        SCOPED_TRACE(version);
        // Even record versions carry a version 2 code table and odd ones version 3, so both table
        // readers are used under old and new records.
        FILE *in = qv_test::stream_of(golden_mdic(version, words, version % 2 == 0 ? 2 : 3));
        mdic *md = read_mdic(in);
        fclose(in);
        ASSERT_NE(md, nullptr);
        EXPECT_EQ(md->kind, 0);
        EXPECT_EQ(md->reserved, version >= 3 ? 7 : 0);
        EXPECT_EQ(md->germanic, version >= 3 ? 1 : 0);
        // Version 2 has no place for the lower-case table. The field stays null, and only
        // lower_table_mdic hides that from callers.
        EXPECT_EQ(md->lower_table == nullptr, version == 2);
        EXPECT_EQ(lower_table_mdic(md)['Q'], 'q');   // the default stands in
        EXPECT_EQ(md->prefix_mode, version >= 8 ? 1 : 0);
        EXPECT_EQ(md->accent_table != nullptr, version >= 8);
        EXPECT_EQ(md->utf8, version >= 8 ? 1 : 0);
        // The '!' branch exists in the automaton under every version, but the field is set only
        // from version 8 on.
        EXPECT_EQ(md->has_bang, version >= 8 ? 1 : 0);
        ASSERT_NE(md->codes, nullptr);
        EXPECT_EQ(md->codes->n_codes, 2u);
        EXPECT_EQ(part_text(md->codes, 1), "e:V.INF,:N.SG");
        EXPECT_EQ(md->codes->cuts[0], 2);
        EXPECT_EQ(md->words->nb_states, d.words->nb_states);
        // Read back what the writer makes of it at a date of the same version.
        if (version >= 7) {
            const int32_t dates[] = {20020101, 20040101, 20050501, 20060101, 20100101};
            // Index 0 belongs to version 7, so version 8 uses the second stamp, and so on.
            DateScope date(dates[version - 7]);
            const std::string once = qv_test::bytes_written_by([&](FILE *s) { return write_mdic(s, md); });
            FILE *again = qv_test::stream_of(once);
            mdic *back = read_mdic(again);
            fclose(again);
            ASSERT_NE(back, nullptr);
            // Two writes are compared, not the write and the hand-laid bytes: for version 8 those
            // hold a version 2 code table, while the writer lays version 3.
            EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { return write_mdic(s, back); }), once);
            rm_mdic(back, 0);
        }
        rm_mdic(md, 0);
    }
}

TEST(MdicStream, WritersReportEveryFailedWrite)
{
    Dict d;
    ASSERT_NE(d.md, nullptr);
    decorate(d.md);
    // These stamps give record versions 8, 7 and 11, so each of the different layouts has its
    // writes fail one after another.
    for (int32_t date : {0, 20020101, 20100101}) {
        SCOPED_TRACE(date);
        DateScope scope(date);
        qv_test::run_write_failure_loop([&](FILE *s) { return write_mdic(s, d.md) == 1; });
        qv_test::run_write_failure_loop([&](FILE *s) { return write_morpho_dic(s, d.md->codes) == 1; });
    }
}

TEST(MdicStream, PerLanguageRecordRefusedWhereTheLayoutHasNoPlace)
{
    ErrorRecorder errors;
    mdic *md = init_mdic();
    ASSERT_NE(md, nullptr);
    // A kind of 1 marks a per-language record. The stamp chosen below selects version 10, which
    // cannot hold one.
    md->kind = 1;
    DateScope date(20080101);
    const std::string out = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_mdic(s, md), 0); });
    // The refusal comes before the first byte, so no truncated record is left in the stream.
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(errors.any_starts_with("A per-language dictionary cannot be written before"));
    rm_mdic(md, 0);
}

TEST(MdicStream, MalformedStreamsAreRefused)
{
    Dict d;
    ASSERT_NE(d.md, nullptr);
    const std::string words = words_bytes(d.words);
    const std::string good = golden_mdic(8, words, 3);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"version 12", Bytes().w(90532).w(12).b},
        {"version 1", Bytes().w(90532).w(1).b},
    };
    // The cuts fall inside the version word, inside the word after it, in the middle, and one byte
    // before the end.
    for (size_t cut : {size_t{6}, size_t{10}, good.size() / 2, good.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), good.substr(0, cut)});
    // A code start past the texts, and texts without their closing NUL.
    std::string bad_start = good;
    // Number and version take 8 bytes, reserved and germanic another 8, and then the automaton
    // follows; the code table begins after it.
    const size_t codes_at = 8 + 8 + words.size();
    // Offset 16 in the table is the low byte of the second text start. It turns 14 into 99, beyond
    // the 20 bytes of text.
    bad_start[codes_at + 16] = 99;
    cases.push_back({"start past texts", bad_start});
    std::string open_text = good;
    // The texts begin at offset 24 of the table, and their byte 19 is the NUL that closes the last
    // code.
    open_text[codes_at + 24 + 19] = 'x';
    cases.push_back({"texts not closed", open_text});
    std::string huge = good;
    // The highest byte of the count turns 2 into 0x7F000002, far more codes than the stream holds.
    huge[codes_at + 8 + 3] = 0x7f;
    cases.push_back({"huge count", huge});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ErrorRecorder errors;
        FILE *in = qv_test::stream_of(c.second);
        EXPECT_EQ(read_mdic(in), nullptr);
        fclose(in);
        EXPECT_GE(errors.count(), 1u);
    }
    ErrorRecorder errors;
    FILE *in = qv_test::stream_of(Bytes().w(1114343).w(4).b);
    EXPECT_EQ(read_morpho_dic(in), nullptr);
    fclose(in);
    EXPECT_EQ(errors.last(), "Unknown version (4)\n");
}

TEST(MdicStream, ACodeWithoutACutForEachPartIsRefused)
{
    // The first code has two parts: it needs two cuts from its start.
    const std::string texts("e:V.INF,:N.SG\0x:ADV\0", 20);
    // Lays a version 3 table in which only the cut starts and the cuts vary. The caller owns the
    // result.
    const auto table = [&](int32_t first_cut, int32_t second_cut, const std::string &cuts) {
        Bytes o;
        o.w(1114343).w(3).w(2).w(0).w(14).w(20).raw(texts).w(first_cut).w(second_cut);
        o.w(static_cast<int32_t>(cuts.size())).raw(cuts).w(0).w(0).w(',');
        FILE *in = qv_test::stream_of(o.b);
        morpho_dic *m = read_morpho_dic(in);
        fclose(in);
        return m;
    };
    // The correct starts are read first, so the refusals that follow can only come from the
    // changed cuts.
    CodesHolder good{table(0, 2, std::string("\x02\x00\x00", 3))};
    ASSERT_NE(good.m, nullptr);
    // In the first case one cut serves two parts. In the second the code starts at the last of two
    // cuts, so one is missing. In the third the second code starts at 3, just past the last cut.
    const std::vector<std::tuple<const char *, int32_t, int32_t, std::string>> cases = {
        {"two parts, one cut", 0, 0, std::string("\x02", 1)},
        {"two parts from the last cut", 1, 0, std::string("\x02\x00", 2)},
        {"start at the end", 0, 3, std::string("\x02\x00\x00", 3)},
    };
    for (const auto &[what, first, second, cuts] : cases) {
        SCOPED_TRACE(what);
        ErrorRecorder errors;
        EXPECT_EQ(table(first, second, cuts), nullptr);
        EXPECT_NE(errors.last().find("Corrupt code table"), std::string::npos) << errors.last();
    }
}

TEST(MdicStream, EveryCutAndFlippedByteReadsSafely)
{
    Dict d;
    ASSERT_NE(d.md, nullptr);
    decorate(d.md);
    // This table has prefix texts and accents as well, so the damage also reaches blocks that are
    // empty in the plain dictionary.
    FILE *codes = qv_test::stream_of(std::string("2\n0\n2|4y:ADJ\nge|3!\xe9t:V,|1e\n"));
    morpho_dic *prefix = compile_cod_pref_accent(codes, 1, 1);
    fclose(codes);
    ASSERT_NE(prefix, nullptr);
    rm_morpho_dic(d.md->codes, 0);
    // The dictionary now owns the new table, which is why the old one had to be released first and
    // this one is not released separately.
    d.md->codes = prefix;
    const std::string good = qv_test::bytes_written_by([&](FILE *s) { return write_mdic(s, d.md); });
    ErrorRecorder errors;
    const auto read_bytes = [](const std::string &b) {
        FILE *in = qv_test::stream_of(b);
        mdic *md = read_mdic(in);
        fclose(in);
        if (md != nullptr) {
            // A damaged stream may still be accepted if the result is consistent; then every code
            // from 1 to n_codes must have a text.
            for (uint32_t n = 1; n <= md->codes->n_codes; n++)
                EXPECT_NE(code_text_morpho_dic(md->codes, n), nullptr);
        }
        // Reached with null as well, for each refused stream.
        rm_mdic(md, 0);
    };
    for (size_t cut = 0; cut < good.size(); cut++)
        read_bytes(good.substr(0, cut));
    for (size_t at = 0; at < good.size(); at++)
        for (unsigned char v : {0x00, 0xFF}) {
            std::string flipped = good;
            flipped[at] = static_cast<char>(v);
            read_bytes(flipped);
        }
}

TEST(MdicFile, SaveLoadAndBadFiles)
{
    Dict d;
    ASSERT_NE(d.md, nullptr);
    const std::string path = qv_test::build_path("mdic_test_dict.bin");
    ASSERT_EQ(save_mdic(path.c_str(), d.md), 1);
    mdic *md = load_mdic(path.c_str());
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(part_text(md->codes, 2), "x:ADV");
    rm_mdic(md, 0);
    {
        FILE *f = fopen(path.c_str(), "wb");
        // The error message names the second word of the file as its type, here 543.
        const std::string header = Bytes().w(1).w(543).b;
        fwrite(header.data(), 1, header.size(), f);
        fclose(f);
    }
    ErrorRecorder errors;
    EXPECT_EQ(load_mdic(path.c_str()), nullptr);
    EXPECT_EQ(errors.last(), path + ": incorrect file type (543)\n");
    // With the file gone, the same path now gives the open error and no longer the type error.
    remove(path.c_str());
    EXPECT_EQ(load_mdic(path.c_str()), nullptr);
    EXPECT_EQ(errors.last(), path + ": cannot open file\n");
}

TEST(MdicLife, UseCountsAndCaseTable)
{
    Dict d;
    ASSERT_NE(d.md, nullptr);
    EXPECT_EQ(d.words->count, 1u);   // the dictionary's use
    d.md->count = 3;
    d.md->owner = 9;
    // With a matching owner and a count of 3, the call only gives back one use and the record
    // lives on.
    rm_mdic(d.md, 9);
    EXPECT_EQ(d.md->count, 2u);
    rm_mdic(d.md, 4);   // another owner changes nothing
    EXPECT_EQ(d.md->count, 2u);
    d.md->count = 0;
    EXPECT_EQ(lower_table_mdic(d.md)['A'], 'a');
    // The default table leaves bytes outside ASCII alone. The next line shows that a null
    // dictionary gets that table too.
    EXPECT_EQ(lower_table_mdic(d.md)[0xC9], 0xC9);
    EXPECT_EQ(lower_table_mdic(nullptr)['Z'], 'z');
    EXPECT_EQ(assert_struct_mdic(d.md), 1);
}

TEST(MdicLife, ConstructorsOverAutomataAndCaseTables)
{
    // Each pair names an upper-case letter and its lower-case partner, so 0xC9 maps to 0xE9 here,
    // which the default table would not do.
    FILE *alphabet = qv_test::stream_of(std::string("Ee \xc9\xe9\n\n"));
    accentuated_char *cases = read_from_alphabet_file(alphabet);
    fclose(alphabet);
    ASSERT_NE(cases, nullptr);
    FILE *list = qv_test::stream_of(std::string("ge,1\n"));
    at_l13 *a = lst_atl13(list, 1, ',', 100);
    fclose(list);
    FILE *codes = qv_test::stream_of(std::string(CODE_FILE));
    mdic *md = mk_mdic_from_atl13(a, codes, cases);
    fclose(codes);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->words->count, 1u);
    EXPECT_EQ(md->lower_table['E'], 'e');
    EXPECT_EQ(md->lower_table[0xC9], 0xE9);
    EXPECT_EQ(md->has_bang, 0);   // only a reader looks for the '!' branch
    fso *f = md->words;
    FILE *prefix_codes = qv_test::stream_of(std::string("1\n0\nge|3t:V\n"));
    f->owner = 5;   // a record owned elsewhere takes no further use
    mdic *prefixed = mk_mdic_from_fso_new(f, prefix_codes, nullptr, 1, 0);
    fclose(prefix_codes);
    ASSERT_NE(prefixed, nullptr);
    EXPECT_EQ(f->count, 1u);
    EXPECT_EQ(prefixed->prefix_mode, 1);
    EXPECT_EQ(prefixed->accent_mode, 0);
    EXPECT_EQ(prefixed->lower_table['E'], 'e');
    // The second dictionary took no use of the automaton, so the pointer is cleared before the
    // release; otherwise rm_mdic could act on a record that md still needs.
    prefixed->words = nullptr;
    rm_mdic(prefixed, 0);
    // Ownership is restored before md goes, so that its release applies to the automaton again.
    f->owner = 0;
    rm_mdic(md, 0);
    rm_accentuated_char(cases, 0);
}

TEST(MdicLife, RefusedMemoryLeavesNothingBehind)
{
    const auto compiled = [](int prefix) {
        // The inner lambda captures prefix by value, as it is called after compiled has returned.
        return [prefix] { return compile_text("3\n8\n2|4y:ADJ\nge|3!\xe9t:V,|1e\n", prefix, 1); };
    };
    const auto drop_codes = [](morpho_dic *m) { rm_morpho_dic(m, 0); };
    qv_test::run_fault_loop(compiled(-1), drop_codes);
    qv_test::run_fault_loop(compiled(1), drop_codes);

    Dict d;
    ASSERT_NE(d.md, nullptr);
    const std::string stored = qv_test::bytes_written_by([&](FILE *s) { return write_mdic(s, d.md); });
    const auto drop = [](mdic *md) { rm_mdic(md, 0); };
    qv_test::run_fault_loop(
        [&] {
            FILE *in = qv_test::stream_of(stored);
            mdic *md = read_mdic(in);
            fclose(in);
            return md;
        },
        drop);

    // The test holds a use of the automaton, so every run hands it back.
    FILE *list = qv_test::stream_of(std::string("walk,1\nwalked,2\n"));
    at_l13 *a = lst_atl13(list, 1, ',', 100);
    fclose(list);
    ASSERT_NE(a, nullptr);
    a->count = 1;
    qv_test::run_fault_loop(
        [&] {
            FILE *codes = qv_test::stream_of(std::string(CODE_FILE));
            mdic *md = mk_mdic_from_atl13(a, codes, nullptr);
            fclose(codes);
            return md;
        },
        drop);
    EXPECT_EQ(a->count, 1u);
    free_at_l13(a);

    d.words->count++;   // the same for the automaton the constructors below share
    // Undoes a successful run by hand: the automaton is detached, the rest released, and the use
    // the constructor took is subtracted. This keeps the shared automaton alive over all runs.
    const auto unshare = [&](mdic *md) {
        md->words = nullptr;
        rm_mdic(md, 0);
        d.words->count--;
    };
    for (int prefix : {-1, 1}) {
        SCOPED_TRACE(prefix);
        qv_test::run_fault_loop(
            [&] {
                FILE *codes = qv_test::stream_of(std::string(prefix < 0 ? CODE_FILE : "1\n0\nge|3t:V\n"));
                mdic *md = prefix < 0 ? mk_mdic_from_fso(d.words, codes, nullptr)
                                      : mk_mdic_from_fso_new(d.words, codes, nullptr, 1, 0);
                fclose(codes);
                return md;
            },
            unshare);
    }
    // Gives back the test's own use, leaving the dictionary's for the destructor of d.
    d.words->count--;
}

TEST(MdicLife, NonDeterministicWordsAreReported)
{
    at_l13 *a = init_at_l13(4);
    for (int s = 0; s < 3; s++)
        add_state_atl13(a);
    // Two transitions on the same letter leave state 0 for states 1 and 2. The constructor accepts
    // such an automaton; only assert_struct_mdic looks for it and names the state.
    add_tr_atl13_ordered(a, 0, 'a', 1);
    add_tr_atl13_ordered(a, 0, 'a', 2);
    set_type_at_l13(a, 1, 2);
    set_type_at_l13(a, 2, 2);
    FILE *codes = qv_test::stream_of(std::string(CODE_FILE));
    mdic *md = mk_mdic_from_atl13(a, codes, nullptr);
    fclose(codes);
    ASSERT_NE(md, nullptr);
    ErrorRecorder errors;
    EXPECT_EQ(assert_struct_mdic(md), 0);
    EXPECT_EQ(errors.last(), "md->fso is not deterministic (see state 0)\n");
    rm_mdic(md, 0);
}

}  // namespace
