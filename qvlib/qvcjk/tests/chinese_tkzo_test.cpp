// The byte-text wrapper of the Unicode segmenters: byte offsets of Unicode tokens, the file
// in both layouts through the general tokenizer reader, shared records by file cookie, the
// release rule, every wrapped kind, the readers' errors, other input encodings and the
// refused memory image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo.h"
#include "qvcjk/chinese_tokenizer/chinese_tkzo_protocol.h"
#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/chinese_tkzo_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvcjk/tests/thai_support.h"
#include "qvcjk/thai/thai_utkzo.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

using chinese_tkzo_support::tokens_of;

// 今天我们中国人民: eight 3-byte characters.
const std::string kToday = "\xE4\xBB\x8A\xE5\xA4\xA9\xE6\x88\x91\xE4\xBB\xAC\xE4\xB8\xAD\xE5\x9B\xBD\xE4\xBA\xBA\xE6"
                           "\xB0\x91";

// The stream's bytes from its start.
std::string bytes_of(FILE *f)
{
    fflush(f);
    const long end = ftell(f);
    std::string out(static_cast<size_t>(end), '\0');
    rewind(f);
    if (end > 0 && fread(out.data(), 1, out.size(), f) != out.size())
        out.clear();
    return out;
}

int32_t int_at(const std::string &bytes, size_t index)
{
    int32_t v = 0;
    memcpy(&v, bytes.data() + 4 * index, 4);
    return v;
}

FILE *stream_of(const std::string &bytes)
{
    FILE *f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    return f;
}

class ChineseTkzoTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvcjk_kinds(), 1);
        map_ = chinese_tkzo_support::small_chmap();
        ASSERT_NE(map_, nullptr);
        map_->top.count++;   // the suite's own use
    }
    static void TearDownTestSuite()
    {
        map_->top.count = 1;
        rm_chmap(map_, 0);
        map_ = nullptr;
    }
    void TearDown() override { set_qv_write_time_stamp(0); }

    // One more use of the suite's map, for a record to own.
    static chmap *map_use()
    {
        map_->top.count++;
        return map_;
    }
    static tokenizer_o *chinese(uint32_t encoding = QV_ENCODING_UTF8)
    {
        return chinese_tkzo_support::wrap(chinese_utf8_support::segmenter_of(chinese_tkzo_support::fixture_words()),
                                          map_use(), encoding);
    }
    static tokenizer_o *korean() { return chinese_tkzo_support::wrap(k_utkzo_support::tokenizer_of(false), map_use()); }
    static tokenizer_o *thai()
    {
        thai_utkzo *t = thai_support::make_thai_utkzo({{u"\u0E01\u0E02", ""}, {u"\u0E04\u0E07\u0E08", ""}});
        return t != nullptr ? chinese_tkzo_support::wrap(init_u_tokenizer_o_thai(t), map_use()) : nullptr;
    }
    static tokenizer_o *japanese()
    {
        j_mdic *d = j_mdic_test::make_j_mdic({{u"\u65E5\u672C", u"noun"}, {u"\u8A9E", u"suffix"}});
        if (d == nullptr)
            return nullptr;
        u_tokenizer_o *sp = spjmdic_to_u_tokenizer_o(d);   // its own use of d
        rm_j_mdic(d);
        return sp != nullptr ? chinese_tkzo_support::wrap(sp, map_use()) : nullptr;
    }

    // The file a builder writes: header, the reader's tag, then the write slot.
    static std::string file_of(tokenizer_o *tk)
    {
        FILE *f = tmpfile();
        EXPECT_EQ(savef_tokenizer_o(f, tk), 1);
        std::string bytes = bytes_of(f);
        p_fclose(f);
        return bytes;
    }
    static tokenizer_o *read_file(const std::string &bytes)
    {
        FILE *f = stream_of(bytes);
        tokenizer_o *tk = nullptr;
        int32_t first = 0, type = 0;
        if (qv_try_read_int32_t(f, &first) && qv_try_read_int32_t(f, &type) && type == 8872393)
            tk = universal_read_tokenizer_o(f);
        p_fclose(f);
        return tk;
    }

    static inline chmap *map_ = nullptr;
};

TEST_F(ChineseTkzoTest, UnicodeTokensMapToTheirInputBytes)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    struct row {
        std::string text, tokens;
    };
    const row rows[] = {
        // 中国 at UCS-2 positions 4-5 is bytes 12-17; the last token ends on the last byte.
        {kToday, "0-5:\xE4\xBB\x8A\xE5\xA4\xA9:n | 6-11:\xE6\x88\x91\xE4\xBB\xAC:r | 12-17:\xE4\xB8\xAD\xE5\x9B\xBD:n | "
                 "18-23:\xE4\xBA\xBA\xE6\xB0\x91:n"},
        // One-byte characters before a word shift it by their bytes, not by characters.
        {"ab \xE4\xB8\xAD\xE5\x9B\xBD", "0-1:ab:ASCII | 3-8:\xE4\xB8\xAD\xE5\x9B\xBD:n"},
        // Two-byte characters (é) count two bytes each.
        {"\xC3\xA9\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC", "0-3:\xC3\xA9\xC3\xA9:UNKNOWN | 4-9:\xE6\x97\xA5\xE6\x9C\xAC:n"},
        // An invalid byte and a character outside the BMP (two UCS-2 units) keep later offsets right.
        {"\xE4\xB8\xAD\xE5\x9B\xBD\xFF\xE4\xBA\xBA\xE6\xB0\x91",
         "0-5:\xE4\xB8\xAD\xE5\x9B\xBD:n | 6-6:\xFF:UNKNOWN | 7-12:\xE4\xBA\xBA\xE6\xB0\x91:n"},
        {"\xF0\x9F\x98\x80\xE4\xB8\xAD\xE5\x9B\xBD", "0-3:\xF0\x9F\x98\x80:UNKNOWN | 4-9:\xE4\xB8\xAD\xE5\x9B\xBD:n"},
        {"", ""},
    };
    for (const row &r : rows)
        EXPECT_EQ(tokens_of(tk, r.text, true), r.tokens) << r.text;
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, AFileReadsBackThroughTheGeneralReaderWithTheTagRepeated)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    const std::string bytes = file_of(tk);
    ASSERT_GT(bytes.size(), 40u);
    // Header, the reader's tag, the shell's tag, the body's marker and version, a first cookie.
    const int32_t expected[] = {1, 8872393, 544590807, 544590807, 544590807, 1, 1, 0, QV_ENCODING_UTF8, 12354039};
    for (size_t i = 0; i < std::size(expected); i++)
        EXPECT_EQ(int_at(bytes, i), expected[i]) << "int32 " << i;
    tokenizer_o *back = read_file(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->kind, CHINESE_TKZO_TAG);
    EXPECT_EQ(get_chinese_tkzo(back)->tokenizer->type, static_cast<int32_t>(U_SEGMENTER_CHINESE_UTF8));
    EXPECT_EQ(tokens_of(back, kToday, true), tokens_of(tk, kToday, true));
    EXPECT_EQ(file_of(back), bytes);
    rm_tokenizer_o(back, 0);
    rm_tokenizer_o(tk, 0);
}

// Every writer of the kind, by its opening int32 (the body's marker, version and first-time
// cookie follow the tags), and the general loader taking its file back. The builders' form
// has first word 0 and the reader's tag before their entry; the universal writer puts one
// more tag in front, for an embedder that reads it before the general reader.
TEST_F(ChineseTkzoTest, EveryWriterGivesTheTagsTheGeneralReaderExpects)
{
    tokenizer_o *tk = korean();
    ASSERT_NE(tk, nullptr);
    constexpr auto T = static_cast<int32_t>(CHINESE_TKZO_TAG);
    struct row {
        const char *name;
        bool (*write)(tokenizer_o *, FILE *);
        std::vector<int32_t> head;
        size_t skipped;   // int32 an embedder reads before the loader's header
    };
    const row rows[] = {
        {"save_tokenizer_o", [](tokenizer_o *k, FILE *f) { return savef_tokenizer_o(f, k) == 1; },
         {1, 8872393, T, T, T, 1, 1, 0, QV_ENCODING_UTF8, static_cast<int32_t>(U_SEGMENTER_KOREAN)}, 0},
        {"builders",
         [](tokenizer_o *k, FILE *f) {
             return qv_write_int32_t(f, 0) && qv_write_int32_t(f, 8872393) && qv_write_int32_t(f, T) &&
                    write_tokenizer_o_chinese(k, f) == 1;
         },
         {0, 8872393, T, T, T, 1, 1, 0, QV_ENCODING_UTF8, static_cast<int32_t>(U_SEGMENTER_KOREAN)}, 0},
        {"universal_write_tokenizer_o",
         [](tokenizer_o *k, FILE *f) {
             return qv_write_int32_t(f, 1) && qv_write_int32_t(f, 8872393) && universal_write_tokenizer_o(k, f) == 1;
         },
         {1, 8872393, T, T, T, T, 1, 1, 0, QV_ENCODING_UTF8}, 1},
    };
    const std::string text = "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4";
    const std::string words = tokens_of(tk, text);
    EXPECT_NE(words, "");
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        FILE *f = tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(r.write(tk, f));
        std::string bytes = bytes_of(f);
        p_fclose(f);
        ASSERT_GT(bytes.size(), 4 * r.head.size());
        for (size_t i = 0; i < r.head.size(); i++)
            EXPECT_EQ(int_at(bytes, i), r.head[i]) << "int32 " << i;
        // The embedder's tag read, what stays is a tokenizer file.
        if (r.skipped != 0)
            bytes.erase(8, 4 * r.skipped);
        qv_test::ScratchDir dir;
        const std::string path = dir.path() + "/k.tkzo";
        ASSERT_TRUE(qv_test::write_small_chmap_text(path, bytes));
        tokenizer_o *back = universal_load_tokenizer_o(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->kind, CHINESE_TKZO_TAG);
        EXPECT_EQ(get_chinese_tkzo(back)->tokenizer->type, static_cast<int32_t>(U_SEGMENTER_KOREAN));
        EXPECT_EQ(tokens_of(back, text), words);
        rm_tokenizer_o(back, 0);
    }
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, EveryWrappedKindReadsBackWithItsKind)
{
    struct row {
        const char *name;
        tokenizer_o *(*make)();
        uint32_t kind;
        std::string text;
    };
    const row rows[] = {
        {"korean", korean, U_SEGMENTER_KOREAN, "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4 \xEB\x8B\xA4\xEB\x8A\x94"},
        {"thai", thai, U_SEGMENTER_THAI, "\xE0\xB8\x81\xE0\xB8\x82\xE0\xB8\x84\xE0\xB8\x87\xE0\xB8\x88"},
        {"japanese", japanese, U_SEGMENTER_JAPANESE, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {"chinese", [] { return chinese(); }, U_SEGMENTER_CHINESE_UTF8, kToday},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tokenizer_o *tk = r.make();
        ASSERT_NE(tk, nullptr);
        const std::string words = tokens_of(tk, r.text);
        EXPECT_NE(words, "");
        tokenizer_o *back = read_file(file_of(tk));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(get_chinese_tkzo(back)->tokenizer->type), r.kind);
        EXPECT_EQ(tokens_of(back, r.text), words);
        rm_tokenizer_o(back, 0);
        rm_tokenizer_o(tk, 0);
    }
}

TEST_F(ChineseTkzoTest, ASecondWriteIsAReferenceAndReadsAsTheSameRecord)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    FILE *f = tmpfile();
    ASSERT_EQ(write_tokenizer_o(tk, f), 1);
    const long first_end = ftell(f);
    ASSERT_EQ(write_tokenizer_o(tk, f), 1);
    const std::string bytes = bytes_of(f);
    p_fclose(f);
    // The second copy: the two tags, the marker, the version and the reference cookie 0.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(first_end) + 6 * 4);
    const std::string second = bytes.substr(static_cast<size_t>(first_end));
    const int32_t expected[] = {544590807, 544590807, 544590807, 1, 0, 0};
    for (size_t i = 0; i < std::size(expected); i++)
        EXPECT_EQ(int_at(second, i), expected[i]) << "int32 " << i;

    FILE *in = stream_of(bytes);
    tokenizer_o *a = universal_read_tokenizer_o(in);
    tokenizer_o *b = universal_read_tokenizer_o(in);
    p_fclose(in);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    ASSERT_EQ(get_chinese_tkzo(a), get_chinese_tkzo(b));
    EXPECT_EQ(get_chinese_tkzo(a)->count, 2);
    rm_tokenizer_o(a, 0);
    EXPECT_EQ(get_chinese_tkzo(b)->count, 1);
    EXPECT_EQ(tokens_of(b, kToday), tokens_of(tk, kToday));
    rm_tokenizer_o(b, 0);
    rm_tokenizer_o(tk, 0);
}

// A shell in use is freed by its owner's last release only; its record goes with it.
TEST_F(ChineseTkzoTest, AReleaseByAnotherOwnerFreesNothing)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    tk->owner = 5;
    rm_tokenizer_o(tk, 0);   // not the owner: the shell and its record stay
    EXPECT_EQ(tokens_of(tk, kToday), tokens_of(tk, kToday));
    EXPECT_NE(tokens_of(tk, kToday), "");
    add_count_tokenizer_o(tk);
    add_count_tokenizer_o(tk);
    rm_tokenizer_o(tk, 5);   // one use less
    EXPECT_EQ(tk->count, 1);
    EXPECT_NE(tokens_of(tk, kToday), "");
    chinese_tkzo *shared = get_chinese_tkzo(tk);
    shared->count = 2;       // another holder of the record
    rm_tokenizer_o(tk, 5);   // the shell's last use: the record loses one use, not its life
    EXPECT_EQ(shared->count, 1);
    rm_chinese_tkzo(shared, shared->owner);   // ASan: no leak, no double free
}

TEST_F(ChineseTkzoTest, TheOlderLayoutStartsWithTheEncodingAndReadsAChineseDictionary)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    set_qv_write_time_stamp(20070101);
    FILE *f = tmpfile();
    ASSERT_EQ(write_chinese_tkzo(get_chinese_tkzo(tk), f), 1);
    set_qv_write_time_stamp(0);
    const std::string bytes = bytes_of(f);
    EXPECT_EQ(int_at(bytes, 0), QV_ENCODING_UTF8);
    EXPECT_EQ(int_at(bytes, 1), CHINESE_UTF8_DICTIONARY_VERSION);   // the dictionary's body at once
    rewind(f);
    chinese_tkzo *back = read_chinese_tkzo(f);
    p_fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 1);
    EXPECT_EQ(back->tokenizer->type, static_cast<int32_t>(U_SEGMENTER_CHINESE_UTF8));
    tokenizer_o *shell = init_tokenizer_o_chinese_with(back);
    EXPECT_EQ(tokens_of(shell, kToday), tokens_of(tk, kToday));
    rm_tokenizer_o(shell, 0);

    // The older layout names no kind: another segmenter cannot be written in it.
    tokenizer_o *k = korean();
    ASSERT_NE(k, nullptr);
    set_qv_write_time_stamp(20070101);
    qv_test::ErrorRecorder errors;
    FILE *g = tmpfile();
    EXPECT_EQ(write_chinese_tkzo(get_chinese_tkzo(k), g), 0);
    EXPECT_EQ(errors.last(), "utkzo file is not supported\n");
    p_fclose(g);
    rm_tokenizer_o(k, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, DamagedBodiesAreRefusedWithTheirMessages)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    FILE *f = tmpfile();
    ASSERT_EQ(write_chinese_tkzo(get_chinese_tkzo(tk), f), 1);
    const std::string body = bytes_of(f);
    p_fclose(f);
    auto with_int = [&](size_t index, int32_t value) {
        std::string b = body;
        memcpy(b.data() + 4 * index, &value, 4);
        return b;
    };
    struct row {
        std::string bytes, error;
    };
    const row rows[] = {
        {with_int(1, 2), "Unknown version (2)\n"},
        {with_int(5, 999), "utkzo file is not supported\n"},
        {with_int(5, static_cast<int32_t>(TKZO_CHINESE)), "utkzo file is not supported\n"},
        {with_int(0, 7777777), "Incorrect file type (7777777)\n"},
        {with_int(2, 0), "Object not recovered from cookie."},   // a reference to nothing read
    };
    for (const row &r : rows) {
        qv_test::ErrorRecorder errors;
        FILE *in = stream_of(r.bytes);
        EXPECT_EQ(read_chinese_tkzo(in), nullptr);
        p_fclose(in);
        EXPECT_TRUE(errors.any_starts_with(r.error)) << r.error << " / last: " << errors.last();
    }
    // Cut anywhere in the first bytes, and at a few points inside the parts: null, no crash.
    std::vector<size_t> cuts;
    for (size_t n = 0; n < 80; n++)
        cuts.push_back(n);
    for (size_t n = 80; n < body.size(); n += body.size() / 23)
        cuts.push_back(n);
    cuts.push_back(body.size() - 1);
    for (size_t n : cuts) {
        qv_test::ErrorRecorder errors;
        FILE *in = stream_of(body.substr(0, n));
        EXPECT_EQ(read_chinese_tkzo(in), nullptr) << n;
        p_fclose(in);
    }
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, TheGeneralReaderRefusesAShellTagOfAnotherKindOrNone)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    std::string bytes = file_of(tk);
    const int32_t other = 512343287;
    memcpy(bytes.data() + 12, &other, 4);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(read_file(bytes), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (512343287)\n");
    // A file cut after the reader's tag, or inside the shell's: refused aloud.
    for (size_t size : {12u, 14u}) {
        qv_test::ErrorRecorder cut;
        EXPECT_EQ(read_file(bytes.substr(0, size)), nullptr) << size;
        EXPECT_EQ(cut.last(), "Truncated Chinese tokenizer file.\n") << size;
    }
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, TheWriterSurvivesEveryFailingWrite)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_tokenizer_o(tk, s) == 1; }, 48);
    set_qv_write_time_stamp(20070101);   // the older layout: no marker, version or cookie
    qv_test::run_write_failure_loop([&](FILE *s) { return write_chinese_tkzo(get_chinese_tkzo(tk), s) == 1; }, 24);
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, OtherEncodingsHaveOffsetsOnlyWhereEachByteIsACharacter)
{
    // Latin-1: one character a byte.
    tokenizer_o *latin = chinese(QV_ENCODING_ISO8859_1);
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(tokens_of(latin, "ab cd"), "0-1:ab | 3-4:cd");
    rm_tokenizer_o(latin, 0);
    // Big5 中 (A4A4) is two bytes for one character: no offsets, so no token, and the warning.
    tokenizer_o *big5 = chinese(58);
    ASSERT_NE(big5, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(tokens_of(big5, "\xA4\xA4"), "");
    EXPECT_TRUE(errors.any_starts_with("Positions can only be returned for UTF-8. Source encoding is"))
        << errors.last();
    EXPECT_EQ(tokens_of(big5, "ab"), "0-1:ab");   // one-byte characters keep their offsets
    rm_tokenizer_o(big5, 0);
}

TEST_F(ChineseTkzoTest, TheMemoryImageIsRefusedAloud)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    chinese_tkzo *tkzo = get_chinese_tkzo(tk);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mem_chinese_tkzo(tkzo), 0u);
    EXPECT_EQ(serialize_chinese_tkzo(nullptr, tkzo), 0u);
    EXPECT_EQ(offset_pointers_chinese_tkzo(tkzo, nullptr), nullptr);
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_EQ(errors.last(), "Chinese tokenizer: the wrapped Unicode tokenizer has no memory image\n");
    // Through the shell, whose image slots the kind leaves empty: refused there too.
    EXPECT_EQ(mem_tokenizer_o(tk), 0u);
    EXPECT_EQ(errors.count(), 4u);
    FILE *f = tmpfile();
    EXPECT_EQ(serialize_to_file_tokenizer_o(f, tk), 0u);
    fclose(f);
    EXPECT_EQ(errors.last(), "Direct-to-file serialization is not available for this type of tokenizer.");
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, AnEmptyShellIsFilledThroughItsSetters)
{
    tokenizer_o *tk = init_tokenizer_o_chinese();
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tokens_of(tk, kToday), "");   // nothing to cut with yet
    ASSERT_EQ(set_u_tokenizer_o_tokenizer_o_chinese(
                  tk, chinese_utf8_support::segmenter_of(chinese_tkzo_support::fixture_words())),
              1);
    ASSERT_EQ(set_chmap_tokenizer_o_chinese(tk, map_use()), 1);
    EXPECT_EQ(tokens_of(tk, "ab \xE4\xB8\xAD\xE5\x9B\xBD"), "0-1:ab | 3-8:\xE4\xB8\xAD\xE5\x9B\xBD");
    EXPECT_EQ(set_chmap_tokenizer_o_chinese(nullptr, nullptr), 0);
    EXPECT_EQ(case_semantic_tokenizer_o_chinese(tk), nullptr);
    EXPECT_EQ(casemapping_tokenizer_o_chinese(tk), nullptr);
    rm_tokenizer_o(tk, 0);
}

TEST_F(ChineseTkzoTest, AnAbandonedStreamGivesItsSegmenterTokenBack)
{
    tokenizer_o *tk = chinese();
    ASSERT_NE(tk, nullptr);
    token *t = getToken_tokenizer_o(tk);
    ASSERT_NE(first_token_tokenizer_o(tk, t, kToday.c_str()), nullptr);
    token *copy = init_token();
    cp_token_tokenizer_o_chinese(tk, copy, t);
    EXPECT_EQ(copy->start, 0);
    EXPECT_EQ(copy->kind_data, nullptr);   // the token data stays with its record
    rm_token(copy, copy->owner);
    rmToken_tokenizer_o(tk, t, t->owner);   // ASan: the segmenter's token is not leaked
    EXPECT_EQ(next_token_tokenizer_o(tk, nullptr, kToday.c_str()), nullptr);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
