// The hierarchical Unicode tagger's syntax file, its record by compatibility date and its
// file, read back and refused when cut or forged.
#include "qvcjk/u_htagger/u_htagger_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/tests/u_htagger_test_support.h"
#include "qvcjk/tests/vietnamese_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"

namespace {

using u_htagger_test::UHtaggerTest;

// Letters are handed out as names are met, so the tests ask for them by name and compare them with
// one another instead of expecting fixed numbers.
uint32_t letter_of(const u_htagger *t, const char *name)
{
    return inString_alph_o(t->syntax_alph, name, nullptr);
}

std::vector<int32_t> symbols_of(const u_htagger *t, const char *tag)
{
    dl_tab *out = init_dl_tab(4);
    // The result is the index of the last entry and not a count, hence the <= in the loop. For "NN
    // N/NP" the table holds N, NP and the end marker, and n is 2; a tag without syntax gives n = 0
    // and the marker alone.
    const int n = get_pps_syntax_uhtagger(out, tag, t);
    std::vector<int32_t> v;
    for (int i = 0; i <= n; i++)
        v.push_back(get_at_dl_tab(out, static_cast<uint32_t>(i)));
    free_dl_tab(out);
    return v;
}

// Cast to the signed type of the table's entries, so that the marker compares equal to what
// get_at_dl_tab returns.
constexpr auto kEnd = static_cast<int32_t>(U_HTAGGER_END_OF_SYMBOLS);

TEST_F(UHtaggerTest, SyntaxLinesGiveEachTagItsSymbols)
{
    u_htagger *t = member_tagger(U_HTAGGER_MODE_THAI);
    // Mixes the line forms a file may have: a \r\n ending, which must not stick to NP, an empty
    // line, an "inc" line and a tag with no symbols.
    const std::string syntax = dir_.write("syntax.txt", "NN N/NP\r\n\nVB V\ninc X\nJJ\n");
    ASSERT_EQ(set_syntax_uhtagger(t, syntax.c_str()), 1);
    // "##", "WORD" and "CAN" come first, in this order.
    EXPECT_EQ(letter_of(t, "WORD"), letter_of(t, "##") + 1);
    // The order of the three fixed names gives them consecutive letters, and names from the file
    // come after them.
    EXPECT_EQ(letter_of(t, "CAN"), letter_of(t, "##") + 2);
    EXPECT_LT(letter_of(t, "CAN"), letter_of(t, "NN"));
    const auto n = static_cast<int32_t>(letter_of(t, "N"));
    const auto np = static_cast<int32_t>(letter_of(t, "NP"));
    const auto v = static_cast<int32_t>(letter_of(t, "V"));
    const auto x = static_cast<int32_t>(letter_of(t, "X"));
    const auto empty = static_cast<int32_t>(letter_of(t, ""));
    // RB does not occur in the file, so it answers with the end marker alone. That differs from
    // JJ, which has one symbol, the empty one, before the marker.
    const struct {
        const char *tag;
        std::vector<int32_t> symbols;
    } cases[] = {
        {"NN", {n, np, kEnd}}, {"VB", {v, kEnd}}, {"", {x, kEnd}},   // an empty name is "inc"
        {"JJ", {empty, kEnd}},                                       // a bare tag: one empty symbol
        {"RB", {kEnd}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(symbols_of(t, c.tag), c.symbols);
    }
    // JJ is the file's last tag, and the size is one past its letter. It is not the number of
    // tags, since the fixed names and the symbols take letters from the same alphabet.
    EXPECT_EQ(t->syntax_size, static_cast<int32_t>(letter_of(t, "JJ")) + 1);
    rm_u_htagger(t, 0);
}

TEST_F(UHtaggerTest, SyntaxErrorsAreRaisedAndTheLineIsStillTaken)
{
    u_htagger *t = member_tagger(U_HTAGGER_MODE_THAI);
    EXPECT_EQ(symbols_of(t, "NN"), std::vector<int32_t>{kEnd});   // no syntax at all
    {
        qv_test::ErrorRecorder errors;
        // The second line defines NN again and the third defines N, which already has a letter as
        // the symbol of the first line. That makes the two errors counted below.
        const std::string syntax = dir_.write("twice.txt", "NN N\nNN M\nN Z\n");
        ASSERT_EQ(set_syntax_uhtagger(t, syntax.c_str()), 1);
        // Counted before the missing file is tried, which raises an error of its own.
        EXPECT_EQ(errors.count(), 2u);
        EXPECT_TRUE(errors.any_starts_with("NN redefined."));
        EXPECT_TRUE(errors.any_starts_with("N redefined."));   // a symbol seen before as a tag
        // The later line replaces the earlier one: NN has M alone, neither N nor both.
        EXPECT_EQ(symbols_of(t, "NN"), (std::vector<int32_t>{static_cast<int32_t>(letter_of(t, "M")), kEnd}));
        const int32_t size = t->syntax_size;
        EXPECT_EQ(set_syntax_uhtagger(t, dir_.at("missing.txt").c_str()), 0);
        EXPECT_TRUE(errors.any_starts_with("Unable to open"));
        // The syntax held before stays whole, its size with it.
        EXPECT_EQ(t->syntax_size, size);
        EXPECT_EQ(symbols_of(t, "NN"), (std::vector<int32_t>{static_cast<int32_t>(letter_of(t, "M")), kEnd}));
    }
    rm_u_htagger(t, 0);
}

// The record's bytes from its start, for a tagger written at date.
std::string record_at(const u_htagger *t, int32_t date)
{
    // The date is global state that the writer consults to choose the record's version. It goes
    // back to 0 afterwards, or later writes in the process would keep producing the old layout.
    set_qv_write_time_stamp(date);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *s) { return write_u_htagger(s, t) == 1; });
    set_qv_write_time_stamp(0);
    return bytes;
}

int32_t int_at(const std::string &bytes, size_t at)
{
    // Reads a little-endian 32-bit field. With fewer than four bytes left at the offset it answers
    // -1 and does not read past the string.
    return at + 4 <= bytes.size() ? static_cast<int32_t>(qv_decode_le(reinterpret_cast<const unsigned char *>(bytes.data()) + at, 4))
                                  : -1;
}

// Reads one record from memory and closes the stream itself. The result is null when the record is
// refused; otherwise the caller must release it with rm_u_htagger.
u_htagger *read_back(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    u_htagger *t = read_u_htagger(in);
    p_fclose(in);
    return t;
}

TEST_F(UHtaggerTest, VersionsFollowTheCompatibilityDate)
{
    // Both version changes are tried on their first day and on the day before, which is where a
    // wrong comparison would show. A date of 0 stands for no date and selects the newest version.
    const struct {
        int32_t date, version;
    } cases[] = {{0, 5}, {20110518, 5}, {20120101, 5}, {20110517, 4}, {20110511, 4}, {20110510, 3}, {20000101, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(version_for_date_u_htagger(c.date), c.version);
    }
}

// A mode-2 tagger without a map, at every date: its map field is absent from version 4 on,
// version 5 adds the absent syntax, and each reads back with the tagger and no map.
TEST_F(UHtaggerTest, DictionaryModeRecordsReadBackAtEveryVersion)
{
    u_htagger *t = member_tagger(U_HTAGGER_MODE_KOREAN);
    // One date for each of the versions 3, 4 and 5, in that order.
    for (int32_t date : {20110510, 20110511, 20110518}) {
        SCOPED_TRACE(date);
        // The bare tagger must be written under the same date as the record, or the two byte
        // strings could differ for that reason alone. record_at sets the date back to 0.
        set_qv_write_time_stamp(date);
        const std::string tagger_bytes =
            qv_test::bytes_written_by([&](FILE *s) { return fwrite_tagger_o(t->tagger, s) == 1; });
        // Type, version and mode take four bytes each, so the tagger starts at offset 12 and the
        // optional fields follow it.
        const size_t after = 12 + tagger_bytes.size();
        const std::string bytes = record_at(t, date);
        const int32_t version = version_for_date_u_htagger(date);
        EXPECT_EQ(int_at(bytes, 0), U_HTAGGER_TYPE);
        EXPECT_EQ(int_at(bytes, 4), version);
        EXPECT_EQ(int_at(bytes, 8), U_HTAGGER_MODE_KOREAN);
        EXPECT_EQ(bytes.substr(12, tagger_bytes.size()), tagger_bytes);
        // An absent part takes one four-byte marker: none in version 3, the map's in version 4,
        // the map's and the syntax's in version 5, so 0, 4 or 8 bytes.
        const size_t tail = version == 3 ? 0 : version == 4 ? 4 : 8;
        ASSERT_EQ(bytes.size(), after + tail);
        for (size_t at = after; at < bytes.size(); at += 4)
            EXPECT_EQ(int_at(bytes, at), static_cast<int32_t>(QV_NONE));
        u_htagger *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->mode, U_HTAGGER_MODE_KOREAN);
        EXPECT_EQ(get_type_tagger_o(back->tagger), DTAGGER_KR);
        EXPECT_EQ(back->chmap, nullptr);
        EXPECT_EQ(back->syntax_size, 0);
        // A tagger just read has no extra uses and owner 0, so the single release below, made as
        // owner 0, matches it.
        EXPECT_EQ(back->use_count, 0);
        EXPECT_EQ(back->owner, 0);
        rm_u_htagger(back, 0);
    }
    rm_u_htagger(t, 0);
}

TEST_F(UHtaggerTest, AVersion5RecordCarriesTheMapAndTheSyntax)
{
    u_htagger *t = member_tagger(U_HTAGGER_MODE_THAI);
    // The map is loaded and attached here so that the record has a real map field to carry instead
    // of an absence marker.
    t->chmap = load_chmap(map_path_->c_str());
    ASSERT_EQ(set_syntax_uhtagger(t, dir_.write("s.txt", "NN N/NP\nVB V\n").c_str()), 1);
    const std::string bytes = record_at(t, 0);
    u_htagger *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mode, U_HTAGGER_MODE_THAI);
    ASSERT_NE(back->chmap, nullptr);
    // The two maps are separate objects, so they are compared by how they convert.
    qv_test::expect_converts_alike(back->chmap, t->chmap);
    EXPECT_EQ(back->syntax_size, t->syntax_size);
    // XX is in neither syntax: both sides must give the end marker alone.
    for (const char *tag : {"NN", "VB", "XX"})
        EXPECT_EQ(symbols_of(back, tag), symbols_of(t, tag));
    // Writing the copy again must give the same bytes, which also catches a written field that the
    // checks above do not look at.
    EXPECT_EQ(record_at(back, 0), bytes);
    rm_u_htagger(back, 0);
    rm_u_htagger(t, 0);
}

TEST_F(UHtaggerTest, AMode0TaggerRoundTripsThroughItsFile)
{
    // The pattern gives the record a phrase part, so np_patterns must come back non-null.
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE, {"/N//N/"});
    const std::string path = dir_.at("t.uht");
    ASSERT_EQ(save_u_htagger(path.c_str(), t), 1);
    u_htagger *back = load_u_htagger(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->mode, U_HTAGGER_MODE_HTAGGER);
    ASSERT_NE(back->utkzo, nullptr);
    EXPECT_EQ(back->utkzo->type, static_cast<int32_t>(U_SEGMENTER_CHINESE));
    // The segmenter is counted as in use once, by the tagger that has just been read.
    EXPECT_EQ(back->utkzo->count, 1);
    EXPECT_NE(back->htagger, nullptr);
    EXPECT_NE(back->chmap, nullptr);
    EXPECT_NE(back->np_patterns, nullptr);
    const std::string again = dir_.at("again.uht");
    ASSERT_EQ(save_u_htagger(again.c_str(), back), 1);
    // Compares the two saved files whole, which covers the parts that are checked above merely for
    // being present.
    EXPECT_EQ(qv_test::bytes_of_file(again), qv_test::bytes_of_file(path));
    rm_u_htagger(back, 0);
    rm_u_htagger(t, 0);
}

// Versions 1 and 2 have no mode; 1 knows only two segmenters and has no phrase field.
TEST_F(UHtaggerTest, EarlyMode0RecordsAreRead)
{
    // Built without patterns, so its phrase field is a lone four-byte marker at the very end of
    // the record. The cut for version 1 depends on this.
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE);
    const std::string v5 = record_at(t, 0);
    // v5: type, version, mode, htagger..., tag, body, map, phrase marker. Drop the mode field.
    const std::string body = v5.substr(12);
    // The length 4 is given because the literal holds zero bytes, at which a plain C string would
    // end. The result is the type, the version 2 and then what followed the mode.
    const std::string v2 = v5.substr(0, 4) + std::string("\2\0\0\0", 4) + body;
    // Version 1 also loses the last four bytes, the phrase marker.
    const std::string v1 = v5.substr(0, 4) + std::string("\1\0\0\0", 4) + body.substr(0, body.size() - 4);
    for (const std::string &bytes : {v1, v2}) {
        u_htagger *back = read_back(bytes);
        ASSERT_NE(back, nullptr);
        // With no mode in the record, the reader has to supply the htagger mode itself.
        EXPECT_EQ(back->mode, U_HTAGGER_MODE_HTAGGER);
        EXPECT_EQ(back->np_patterns, nullptr);
        EXPECT_EQ(back->utkzo->type, static_cast<int32_t>(U_SEGMENTER_CHINESE));
        rm_u_htagger(back, 0);
    }
    rm_u_htagger(t, 0);
    // Version 1 does not know the Korean segmenter.
    u_htagger *korean = mode0_tagger(U_SEGMENTER_CHINESE);
    // The first segmenter is released before its field is overwritten, since nothing else here
    // points to it. The Korean one then goes with the tagger.
    rm_u_tokenizer_o(korean->utkzo, 0);
    korean->utkzo = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(korean->utkzo, nullptr);
    const std::string k5 = record_at(korean, 0);
    // Of the full size, 12 bytes are the header skipped in front and 4 the phrase marker dropped
    // at the end, hence size - 16.
    const std::string k1 = k5.substr(0, 4) + std::string("\1\0\0\0", 4) + k5.substr(12, k5.size() - 16);
    qv_test::ErrorRecorder errors;
    // The record is sound except for its version: a segmenter tag that version 1 does not know is
    // reported as an unknown version.
    EXPECT_EQ(read_back(k1), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version");
    rm_u_htagger(korean, 0);
}

TEST_F(UHtaggerTest, ForgedAndCutRecordsAreRefused)
{
    u_htagger *t = member_tagger(U_HTAGGER_MODE_THAI);
    const std::string bytes = record_at(t, 0);
    qv_test::ErrorRecorder errors;
    std::string wrong = bytes;
    // Offsets 0, 4 and 8 are the low bytes of the type, the version and the mode. Changing one of
    // them leaves the rest of the record valid, so each refusal comes from that field.
    wrong[0] = 7;
    EXPECT_EQ(read_back(wrong), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type");
    // 0 and 6 are the values just outside the known versions 1 to 5.
    for (char version : {'\0', '\6'}) {
        std::string v = bytes;
        v[4] = version;
        EXPECT_EQ(read_back(v), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version");
    }
    std::string mode = bytes;
    mode[8] = 9;   // no such mode
    EXPECT_EQ(read_back(mode), nullptr);
    std::string other = bytes;
    // A valid mode in itself, but the record holds a Thai tagger.
    other[8] = U_HTAGGER_MODE_ARABIC;   // the mode disagrees with the tagger's kind
    EXPECT_EQ(read_back(other), nullptr);
    // Tries each prefix, from the empty one to the one a single byte short: a record must not be
    // accepted before its last byte.
    for (size_t cut = 0; cut < bytes.size(); cut++)
        EXPECT_EQ(read_back(bytes.substr(0, cut)), nullptr) << cut;
    const std::string none = dir_.at("none.uht");
    EXPECT_EQ(load_u_htagger(none.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + none + ".\n");
    // The file opens, but its first four bytes, "not ", are no tagger type. Loading by path
    // reports this with the path, while reading from a stream says "Incorrect file type".
    const std::string text = dir_.write("text.uht", "not a tagger at all");
    EXPECT_EQ(load_u_htagger(text.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type in " + text + ".\n");
    rm_u_htagger(t, 0);
}

TEST_F(UHtaggerTest, TheWriterSurvivesEveryFailingWrite)
{
    u_htagger *t = mode0_tagger(U_SEGMENTER_CHINESE, {"/N//N/"});
    // The character map alone makes thousands of writes: the first points cover
    // every part before it and its start.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_u_htagger(s, t) == 1; }, 150);
    rm_u_htagger(t, 0);
    // A dictionary tagger takes another branch of the record, with a tagger and a syntax in place
    // of the htagger's parts. No map is loaded here, so the loop runs without a cap.
    u_htagger *d = member_tagger(U_HTAGGER_MODE_THAI);
    ASSERT_EQ(set_syntax_uhtagger(d, dir_.write("s.txt", "NN N\n").c_str()), 1);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_u_htagger(s, d) == 1; });
    rm_u_htagger(d, 0);
}

TEST_F(UHtaggerTest, BuildersMakeEachMode)
{
    const auto &r = resources();
    // The builder takes paths, so the segmenter is saved to a file first and the one in memory
    // released. The tagger gets its own copy from that file.
    u_tokenizer_o *segmenter = u_segmenter_test::make_segmenter(U_SEGMENTER_CHINESE);
    const std::string segmenter_path = dir_.at("seg.bin");
    ASSERT_EQ(save_u_tokenizer_o(segmenter_path.c_str(), segmenter), 1);
    rm_u_tokenizer_o(segmenter, 0);
    u_htagger *t = build_u_htagger(r.tokenizer.c_str(), r.dictionary.c_str(), r.classifier.c_str(), r.grammar.c_str(),
                                   r.rules.c_str(), r.syntax.c_str(), segmenter_path.c_str(), map_path_->c_str(),
                                   nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mode, U_HTAGGER_MODE_HTAGGER);
    ASSERT_NE(t->htagger, nullptr);
    EXPECT_NE(t->htagger->grammar, nullptr);   // the automaton reached its place
    EXPECT_NE(t->htagger->rules, nullptr);
    EXPECT_NE(get_utkzo_u_htagger(t), nullptr);
    EXPECT_NE(get_chmap_u_htagger(t), nullptr);
    // In this mode the tokenizer is the one inside the htagger, and the two getters that follow
    // have nothing to return.
    EXPECT_EQ(get_tkzo_u_htagger(t), t->htagger->tokenizer);
    EXPECT_EQ(get_tagger_o_u_htagger(t), nullptr);
    EXPECT_EQ(get_mdic_u_htagger(t), nullptr);
    rm_u_htagger(t, 0);

    // The builder is not told a mode: it has to derive it from the kind of tagger in the file, as
    // paired here.
    const struct {
        int32_t kind, mode;
    } kinds[] = {{DTAGGER_KR, U_HTAGGER_MODE_KOREAN}, {DTAGGER_THAI, U_HTAGGER_MODE_THAI},
                 {DTAGGER_AR, U_HTAGGER_MODE_ARABIC}, {DTAGGER_FA, U_HTAGGER_MODE_PERSIAN}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.kind);
        u_htagger *m = member_tagger(k.mode);
        const std::string path = dir_.at("member.bin");
        // save_tagger_o returns 0 for success, unlike the other save functions used here, which
        // return 1.
        ASSERT_EQ(save_tagger_o(m->tagger, path.c_str()), 0);
        u_htagger *built = build_from_tagger_o_u_htagger(path.c_str(), nullptr, nullptr);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->mode, k.mode);
        EXPECT_NE(get_tkzo_u_htagger(built), nullptr);
        // The Korean and Arabic taggers have an mdic to return; for the Thai and Persian ones the
        // getter must give null.
        EXPECT_EQ(get_mdic_u_htagger(built) != nullptr, k.mode == U_HTAGGER_MODE_ARABIC || k.mode == U_HTAGGER_MODE_KOREAN);
        rm_u_htagger(built, 0);
        rm_u_htagger(m, 0);
    }
    qv_test::ErrorRecorder errors;
    // A file that cannot be read still yields a tagger, in htagger mode, along with an error. A
    // caller cannot detect the failure by testing for null, and has to release the result.
    u_htagger *none = build_from_tagger_o_u_htagger(dir_.at("missing.bin").c_str(), nullptr, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->mode, U_HTAGGER_MODE_HTAGGER);
    EXPECT_EQ(errors.last(), "unknown tagger_o type\n");
    rm_u_htagger(none, 0);
}

TEST_F(UHtaggerTest, TheConsolidationSwitchReachesOnlyAKrTagger)
{
    u_htagger *t = member_tagger(U_HTAGGER_MODE_KOREAN);
    // Sets 0 and then 1, so at least one of the calls has to change the field, whatever its value
    // was at the start.
    set_consolidate_u_htagger(t, 0);
    // The cast holds because a tagger in Korean mode is a kr_tagger; for another mode it would
    // read the wrong structure.
    EXPECT_EQ(reinterpret_cast<kr_tagger *>(t->tagger)->consolidate, 0);
    set_consolidate_u_htagger(t, 1);
    EXPECT_EQ(reinterpret_cast<kr_tagger *>(t->tagger)->consolidate, 1);
    rm_u_htagger(t, 0);
}

// A program makes the one start-up call and every segmenter tag a file may name is read.
TEST(UHtaggerKinds, TheStartUpCallRegistersEverySegmenterTag)
{
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    // Registering again must succeed too, so that two parts of a program may both make the call.
    ASSERT_EQ(register_qvcjk_kinds(), 1);
    for (uint32_t tag : {U_SEGMENTER_CHINESE, U_SEGMENTER_KOREAN, U_SEGMENTER_CHINESE_UTF8, U_SEGMENTER_VIETNAMESE}) {
        SCOPED_TRACE(tag);
        // The UTF-8 Chinese and the Vietnamese tags are real dictionary segmenters: bodies of their own.
        std::string body;
        if (tag == U_SEGMENTER_CHINESE) {
            u_tokenizer_o *c = u_segmenter_test::make_segmenter(tag);
            ASSERT_NE(c, nullptr);
            // The slot writes the body without the tag in front, which is why
            // read_body_u_segmenter is given the tag separately.
            body = qv_test::bytes_written_by([&](FILE *f) { return c->slots.write(f, c); });
            rm_u_tokenizer_o(c, 0);
        }
        if (tag == U_SEGMENTER_CHINESE_UTF8) {
            // The dictionary knows the two-character word and not its first character alone. The
            // text below ends in that character, which must still come out as a word.
            chinese_utf8_dictionary *d = chinese_utf8_support::dictionary_of({{"\u65E5\u672C", "ns"}});
            ASSERT_NE(d, nullptr);
            body = qv_test::bytes_written_by([&](FILE *f) { return write_chinese_utf8_dictionary(f, d); });
            rm_chinese_utf8_dictionary(d, 0);
        }
        if (tag == U_SEGMENTER_VIETNAMESE) {
            // Has entries for "ab" and for "1", the two words expected from the Latin run in the
            // text below.
            u_tokenizer_o *v = vietnamese_support::segmenter_of({{"ab", "N"}, {"1", "NUM"}});
            ASSERT_NE(v, nullptr);
            body = qv_test::bytes_written_by([&](FILE *f) { return write_u_tokenizer_o_vietnamese_tkzo(f, v); });
            v->slots.rm(v, 0);
        }
        // So is the Korean one.
        if (tag == U_SEGMENTER_KOREAN) {
            u_tokenizer_o *k = k_utkzo_support::tokenizer_of(true);
            ASSERT_NE(k, nullptr);
            body = qv_test::bytes_written_by([&](FILE *f) { return writeO_spkmdic_tokenizer(f, k); });
            rm_u_tokenizer_o(k, 0);
        }
        FILE *in = qv_test::stream_of(body);
        // The tag picks the registered reader for the body, and a tag without one could not be
        // read. The segmenter that comes back must carry the same tag as its type.
        u_tokenizer_o *segmenter = read_body_u_segmenter(in, tag);
        p_fclose(in);
        ASSERT_NE(segmenter, nullptr);
        EXPECT_EQ(segmenter->type, static_cast<int32_t>(tag));
        // The Chinese dictionary segmenter leaves a Latin run to its English tokenizer.
        EXPECT_EQ(u_segmenter_test::words_cut(segmenter, u"ab1\u65E5"),
                  tag == U_SEGMENTER_CHINESE ? u"ab1 \u65E5" : u"ab 1 \u65E5");
        // Released through its own slot, so the same line serves the four kinds.
        segmenter->slots.rm(segmenter, 0);
    }
}

}   // namespace
