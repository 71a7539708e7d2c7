// Tests of compose_tkz, the composed tokenizer.
#include "qvtkzo/compose_tkz.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"

namespace {

// A kind of the test's own that has an image: runs of bytes other than its separator, word
// numbers restarting at 1 in every pass. Its image is the record block and one 8-byte word
// holding the separator.
constexpr uint32_t kPieceTag = 777101;

struct piece_object {
    char separator;
};

token *next_piece(tokenizer_o *tk, token *t, const char *text)
{
    const char separator = static_cast<piece_object *>(tk->object)->separator;
    int32_t i = t->progress;
    while (text[i] != '\0' && text[i] == separator)
        i++;
    if (text[i] == '\0')
        return nullptr;
    int32_t j = i;
    while (text[j] != '\0' && text[j] != separator)
        j++;
    t->start = i;
    t->end = j - 1;
    t->word_start++;
    t->word_end++;
    t->progress = j;
    memcpy_d_string(t->text, text + i, static_cast<uint64_t>(j - i));
    return t;
}

token *first_piece(tokenizer_o *tk, token *t, const char *text)
{
    t->progress = 0;
    t->word_start = 0;
    t->word_end = 0;
    return next_piece(tk, t, text);
}

void rm_piece(tokenizer_o *tk, int32_t owner)
{
    if (tk->count <= 1) {
        delete static_cast<piece_object *>(tk->object);
        qv_free(tk);
    } else if (tk->owner == owner) {
        tk->count--;
    }
}

constexpr uint64_t kPieceImage = TKZO_IMAGE_RECORD + 8;

uint64_t serialize_piece(tokenizer_o *tk, void *dest)
{
    auto *base = static_cast<unsigned char *>(dest);
    put_tokenizer_o_image_record(base, tk, reinterpret_cast<uintptr_t>(base + TKZO_IMAGE_RECORD));
    std::memset(base + TKZO_IMAGE_RECORD, 0, 8);
    base[TKZO_IMAGE_RECORD] = static_cast<unsigned char>(static_cast<piece_object *>(tk->object)->separator);
    return kPieceImage;
}

tokenizer_o *piece_tokenizer(char separator)
{
    tokenizer_o *tk = init_tokenizer_o();
    tk->kind = kPieceTag;
    tk->object = new piece_object{separator};
    tk->slots = {
        .first_token = first_piece,
        .next_token = next_piece,
        .rm = rm_piece,
        .getToken = [](tokenizer_o *) { return init_token(); },
        .rmToken = [](tokenizer_o *, token *t, int32_t owner) { rm_token(t, owner); },
        .cpToken = [](tokenizer_o *, token *dst, const token *src) { cp_token(dst, src); },
        .mem = [](tokenizer_o *) { return kPieceImage; },
        .serialize = serialize_piece,
    };
    return tk;
}

struct cut {
    int32_t start, end;
    std::string text;
    int32_t word;
    bool operator==(const cut &) const = default;
};

void PrintTo(const cut &c, std::ostream *out)
{
    *out << "(" << c.start << "-" << c.end << " '" << c.text << "' #" << c.word << ")";
}

cut cut_of(const token *t)
{
    return {t->start, t->end, get_buff_d_string(t->text), t->word_start};
}

// Every token of a pass, each checked to be the bytes of the text it claims.
std::vector<cut> cuts(tokenizer_o *tk, const char *text)
{
    token *t = getToken_tokenizer_o(tk);
    std::vector<cut> got;
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text)) {
        got.push_back(cut_of(t));
        EXPECT_EQ(std::string(text + t->start, static_cast<size_t>(t->end - t->start + 1)), got.back().text);
    }
    // Past the end it stays at the end.
    EXPECT_EQ(next_token_tokenizer_o(tk, t, text), nullptr);
    EXPECT_EQ(next_token_tokenizer_o(tk, t, text), nullptr);
    rmToken_tokenizer_o(tk, t, 0);
    return got;
}

class ComposedTokenizer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(register_qvtkzo_kinds(), 1); }
};

TEST_F(ComposedTokenizer, InnerTokensCarryOffsetsIntoTheWholeText)
{
    tokenizer_o *tk = compose_tokenizer_o(piece_tokenizer(';'), piece_tokenizer(' '));
    ASSERT_NE(tk, nullptr);
    EXPECT_EQ(tk->kind, TKZO_COMPOSED);
    // Word numbers are the inner pass's: they restart in every outer token.
    EXPECT_EQ(cuts(tk, "ab cd;;  e;f  gh "),
              (std::vector<cut>{{0, 1, "ab", 1}, {3, 4, "cd", 2}, {9, 9, "e", 1}, {11, 11, "f", 1}, {14, 15, "gh", 2}}));
    // Outer tokens where the inner one finds nothing are skipped, first, middle and last.
    EXPECT_EQ(cuts(tk, "  ;x; ;  ;y;   "), (std::vector<cut>{{3, 3, "x", 1}, {10, 10, "y", 1}}));
    for (const char *text : {"", ";;;", " ; ; "})
        EXPECT_EQ(cuts(tk, text), std::vector<cut>{}) << text;
    rm_tokenizer_o(tk, 0);
}

TEST_F(ComposedTokenizer, WholeTextOuterBehavesLikeTheInner)
{
    tokenizer_o *inner = piece_tokenizer(' ');
    add_count_tokenizer_o(inner);   // kept for the comparison after the composition goes
    add_count_tokenizer_o(inner);
    tokenizer_o *tk = compose_tokenizer_o(piece_tokenizer('\x01'), inner);
    for (const char *text : {"one two  three", "  x", "", "a"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(cuts(tk, text), cuts(inner, text));
    }
    rm_tokenizer_o(tk, 0);
    EXPECT_EQ(inner->count, 2);
    rm_tokenizer_o(inner, 0);
    rm_tokenizer_o(inner, 0);
}

TEST_F(ComposedTokenizer, WorksOverByteTokenizers)
{
    tokenizer_o *tk = compose_tokenizer_o(piece_tokenizer(';'), init_tokenizer_o_bytetkzo());
    // The byte kind numbers on across outer tokens: it never resets its numbering.
    EXPECT_EQ(cuts(tk, "a b;c"), (std::vector<cut>{{0, 0, "a", 1}, {2, 2, "b", 2}, {4, 4, "c", 3}}));
    rm_tokenizer_o(tk, 0);
}

TEST_F(ComposedTokenizer, CopiedTokenGoesOnFromTheSamePlace)
{
    tokenizer_o *tk = compose_tokenizer_o(piece_tokenizer(';'), piece_tokenizer(' '));
    const char text[] = "a b;c d e;f";
    token *t = getToken_tokenizer_o(tk);
    token *copy = getToken_tokenizer_o(tk);
    ASSERT_NE(first_token_tokenizer_o(tk, t, text), nullptr);
    ASSERT_NE(next_token_tokenizer_o(tk, t, text), nullptr);
    ASSERT_NE(next_token_tokenizer_o(tk, t, text), nullptr);   // c
    cpToken_tokenizer_o(tk, copy, t);
    EXPECT_EQ(cut_of(copy), cut_of(t));
    std::vector<cut> from_original, from_copy;
    while (next_token_tokenizer_o(tk, t, text) != nullptr)
        from_original.push_back(cut_of(t));
    while (next_token_tokenizer_o(tk, copy, text) != nullptr)
        from_copy.push_back(cut_of(copy));
    EXPECT_EQ(from_copy, from_original);
    EXPECT_EQ(from_copy, (std::vector<cut>{{6, 6, "d", 2}, {8, 8, "e", 3}, {10, 10, "f", 1}}));
    // A plain token record has no pair: the kind gives nothing for it.
    token *plain = init_token();
    EXPECT_EQ(first_token_tokenizer_o(tk, plain, text), nullptr);
    rm_token(plain, 0);
    rmToken_tokenizer_o(tk, copy, 0);
    rmToken_tokenizer_o(tk, t, 0);
    rm_tokenizer_o(tk, 0);
}

TEST_F(ComposedTokenizer, ReleaseFollowsOwnersAndCounts)
{
    tokenizer_o *outer = piece_tokenizer(';');
    tokenizer_o *inner = piece_tokenizer(' ');
    inner->owner = 5;   // another thread's: not taken
    tokenizer_o *tk = compose_tokenizer_o(outer, inner);
    EXPECT_EQ(outer->count, 1);
    EXPECT_EQ(inner->count, 0);
    const auto *record = static_cast<const compose_tkz *>(tk->object);
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(record->outer, outer);
    EXPECT_EQ(record->inner, inner);

    token *t = getToken_tokenizer_o(tk);
    t->count = 2;
    rmToken_tokenizer_o(tk, t, 3);   // another owner: nothing
    EXPECT_EQ(t->count, 2);
    rmToken_tokenizer_o(tk, t, 0);
    EXPECT_EQ(t->count, 1);
    rmToken_tokenizer_o(tk, t, 0);   // freed with its pair (the leak checker watches)

    tk->count = 2;
    rm_tokenizer_o(tk, 3);
    EXPECT_EQ(tk->count, 2);
    rm_tokenizer_o(tk, 0);
    EXPECT_EQ(tk->count, 1);
    rm_tokenizer_o(tk, 0);   // the record, and both tokenizers with it
}

TEST_F(ComposedTokenizer, BuildingAndTokensSurviveAllocationFailures)
{
    tokenizer_o *outer = piece_tokenizer(';');
    tokenizer_o *inner = piece_tokenizer(' ');
    outer->owner = inner->owner = 9;   // not taken, so a failed run leaves them alone
    qv_test::run_fault_loop([&] { return compose_tokenizer_o(outer, inner); },
                            [](tokenizer_o *tk) { qv_free(tk->object); qv_free(tk); });
    tokenizer_o *tk = compose_tokenizer_o(outer, inner);
    qv_test::run_fault_loop([&] { return getToken_tokenizer_o(tk); },
                            [&](token *t) { rmToken_tokenizer_o(tk, t, 0); });
    qv_free(tk->object);
    qv_free(tk);
    outer->owner = inner->owner = 0;
    rm_tokenizer_o(outer, 0);
    rm_tokenizer_o(inner, 0);
}

uint64_t word_at(const unsigned char *image, uint64_t offset)
{
    const unsigned char *cursor = image + offset;
    return static_cast<uint64_t>(qv_mem_read_int64_t(&cursor));
}

TEST_F(ComposedTokenizer, ImageHoldsBothSubImagesAndRelocatesOnlyWithSubKindsThatDo)
{
    tokenizer_o *tk = compose_tokenizer_o(piece_tokenizer(';'), piece_tokenizer(' '));
    const uint64_t size = mem_tokenizer_o(tk);
    EXPECT_EQ(size, 176u + 24u + kPieceImage + kPieceImage);
    std::vector<uint64_t> buffer(size / 8, ~uint64_t{0});   // not zero-filled: the image pads itself
    auto *image = reinterpret_cast<unsigned char *>(buffer.data());
    ASSERT_EQ(serialize_tokenizer_o(image, tk), size);
    const auto base = reinterpret_cast<uintptr_t>(image);
    EXPECT_EQ(read_int32_t_from_buffer(image + 16), static_cast<int32_t>(TKZO_COMPOSED));
    EXPECT_EQ(word_at(image, 8), base + 176);
    EXPECT_EQ(read_int32_t_from_buffer(image + 176), 1);   // the record's count
    EXPECT_EQ(read_int32_t_from_buffer(image + 180), 0);   // and owner
    EXPECT_EQ(word_at(image, 184), base + 200);
    EXPECT_EQ(word_at(image, 192), base + 200 + kPieceImage);
    for (uint64_t sub : {uint64_t{200}, 200 + kPieceImage}) {
        EXPECT_EQ(read_int32_t_from_buffer(image + sub + 16), static_cast<int32_t>(kPieceTag));
        EXPECT_EQ(word_at(image, sub + 8), base + sub + 176);
    }
    EXPECT_EQ(image[200 + 176], ';');
    EXPECT_EQ(image[200 + kPieceImage + 176], ' ');

    // The test's kind has no relocator: the composed one refuses with its error.
    qv_test::ErrorRecorder errors;
    const image_extent extent = image_extent_of(image, size, base, nullptr);
    EXPECT_EQ(offset_pointers_tokenizer_o(image, &extent), nullptr);
    EXPECT_EQ(errors.last(), "Unrecognized tokenizer type -- cannot offset pointers");
    rm_tokenizer_o(tk, 0);
}

TEST_F(ComposedTokenizer, ImageOfASubTokenizerWithoutOneIsRefused)
{
    qv_test::ErrorRecorder errors;
    tokenizer_o *tk = compose_tokenizer_o(piece_tokenizer(';'), utkize_to_tokenizer_o(init_utkize()));
    EXPECT_EQ(mem_tokenizer_o(tk), 0u);
    EXPECT_EQ(errors.last(), "Memory image is not available for this type of tokenizer.");
    std::vector<uint64_t> buffer(64, 0);
    EXPECT_EQ(serialize_tokenizer_o(buffer.data(), tk), 0u);
    rm_tokenizer_o(tk, 0);
}

// Phrases of letters and blanks, cut into words: the usual HTML-like use.
tokenizer_o *phrases_then_words()
{
    return compose_tokenizer_o(charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z ]")),
                               charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z]")));
}

TEST_F(ComposedTokenizer, CutsPhrasesIntoWordsWithCharacterSetTokenizers)
{
    tokenizer_o *tk = phrases_then_words();
    EXPECT_EQ(cuts(tk, "Hello world, foo  bar!"),
              (std::vector<cut>{{0, 4, "Hello", 0}, {6, 10, "world", 1}, {13, 15, "foo", 0}, {18, 20, "bar", 1}}));
    rm_tokenizer_o(tk, 0);
}

// The sub-images sit where the kind's block says, and stay whole images: mapped at another
// address, each relocates on its own and cuts as the tokenizer it was made from.
TEST_F(ComposedTokenizer, SubImagesOfCharacterSetTokenizersRelocateAtAnotherAddress)
{
    tokenizer_o *tk = phrases_then_words();
    const uint64_t size = mem_tokenizer_o(tk);
    EXPECT_EQ(size, 176u + 24u + 464u + 464u);
    std::vector<uint64_t> buffer(size / 8, 0);
    ASSERT_EQ(serialize_tokenizer_o(buffer.data(), tk), size);
    const auto built_at = reinterpret_cast<uintptr_t>(buffer.data());
    qv_test::ReadOnlyMapping mapped(buffer.data(), size);
    ASSERT_NE(mapped.address, nullptr);
    const auto *image = reinterpret_cast<const unsigned char *>(mapped.address);
    const image_extent extent = image_extent_of(image, size, built_at, nullptr);

    qv_test::ErrorRecorder errors;
    const auto *record = static_cast<const compose_tkz *>(tk->object);
    const uint64_t places[] = {word_at(image, 184) - built_at, word_at(image, 192) - built_at};
    EXPECT_EQ(places[0], 200u);
    EXPECT_EQ(places[1], 200u + 464u);
    const char text[] = "Hello world, foo  bar!";
    tokenizer_o *originals[] = {record->outer, record->inner};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        tokenizer_o *sub = offset_pointers_tokenizer_o(image + places[i], &extent);
        ASSERT_NE(sub, nullptr) << errors.last();
        EXPECT_EQ(sub->owner, -1);
        EXPECT_EQ(cuts(sub, text), cuts(originals[i], text));
        sub->slots.rm_client_shmem(sub);
    }
    rm_tokenizer_o(tk, 0);
}

// The whole composed image, mapped read-only at another address, rebuilds (outer and inner
// through the tokenizer kinds) and cuts as the tokenizer it was made from; from a region or
// the heap, its release frees what relocation made.
std::vector<cut> cuts_of_relocated(const void *image, const image_extent &extent, plmr *pool, const char *text)
{
    qv_test::ErrorRecorder errors;
    tokenizer_o *back = offset_pointers_tokenizer_o_with_plmr(image, &extent, pool);
    EXPECT_NE(back, nullptr) << errors.last();
    if (back == nullptr)
        return {};
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(back->kind, TKZO_COMPOSED);
    std::vector<cut> got = cuts(back, text);
    rm_tokenizer_o(back, -1);   // nothing: over an image only rm_client_shmem releases
    back->slots.rm_client_shmem(back);
    return got;
}

}  // namespace

TEST_F(ComposedTokenizer, WholeImageRelocatesAtAnotherAddressAndCutsAlike)
{
    const char text[] = "<p>Hello <b>world</b>, caf\xE9 &amp; bar!</p> plain words";
    for (tokenizer_o *tk : {phrases_then_words(), init_word_html_tkz(0)}) {
        const uint64_t size = mem_tokenizer_o(tk);
        std::vector<uint64_t> buffer(size / 8, 0);
        ASSERT_EQ(serialize_tokenizer_o(buffer.data(), tk), size);
        qv_test::ReadOnlyMapping mapped(buffer.data(), size);
        ASSERT_NE(mapped.address, nullptr);
        const image_extent extent =
            image_extent_of(mapped.address, size, reinterpret_cast<uintptr_t>(buffer.data()), nullptr);
        const std::vector<cut> want = cuts(tk, text);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(cuts_of_relocated(mapped.address, extent, nullptr, text), want);
        plmr *pool = init_plmr(4096);
        EXPECT_EQ(cuts_of_relocated(mapped.address, extent, pool, text), want);
        free_plmr(pool);
        rm_tokenizer_o(tk, 0);
    }
}

// Written directly its places are file offsets: the file relocates like the in-memory image,
// and a failing device is reported.
TEST_F(ComposedTokenizer, DirectFileImageRelocatesAndAFailingWriteIsReported)
{
    tokenizer_o *tk = init_word_html_tkz(0);
    const std::string bytes = qv_test::run_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_tokenizer_o(file, tk) == mem_tokenizer_o(tk); });
    ASSERT_EQ(bytes.size(), mem_tokenizer_o(tk));
    qv_test::ReadOnlyMapping mapped(bytes.data(), bytes.size());
    ASSERT_NE(mapped.address, nullptr);
    const image_extent extent = image_extent_of(mapped.address, bytes.size(), 0, nullptr);
    const char text[] = "<i>one</i> two, three";
    EXPECT_EQ(cuts_of_relocated(mapped.address, extent, nullptr, text), cuts(tk, text));
    rm_tokenizer_o(tk, 0);
}

// A place naming bytes outside the image, or the kind's own block, is a corrupt image; a cut
// image too; never a crash.
TEST_F(ComposedTokenizer, DamagedImagesAreRefusedAsCorrupt)
{
    tokenizer_o *tk = phrases_then_words();
    const uint64_t size = mem_tokenizer_o(tk);
    std::vector<uint64_t> good(size / 8, 0);
    ASSERT_EQ(serialize_tokenizer_o(good.data(), tk), size);
    const auto base = reinterpret_cast<uintptr_t>(good.data());
    qv_test::ErrorRecorder errors;
    const uint64_t bad_places[] = {0, base + size, base + 176, base + 8 * size, 1};
    for (uint64_t word : {uint64_t{184}, uint64_t{192}})
        for (uint64_t place : bad_places) {
            std::vector<uint64_t> image = good;
            std::memcpy(reinterpret_cast<unsigned char *>(image.data()) + word, &place, 8);
            const image_extent extent = image_extent_of(image.data(), size, base, nullptr);
            EXPECT_EQ(offset_pointers_tokenizer_o(image.data(), &extent), nullptr) << word << " " << place;
            EXPECT_NE(errors.last().find("corrupt image"), std::string::npos) << errors.last();
        }
    for (uint64_t cut_at : {uint64_t{100}, uint64_t{190}, uint64_t{400}, size - 8}) {
        std::vector<uint64_t> image(good.begin(), good.begin() + cut_at / 8);
        const image_extent extent = image_extent_of(image.data(), cut_at, base, nullptr);
        EXPECT_EQ(offset_pointers_tokenizer_o(image.data(), &extent), nullptr) << cut_at;
    }
    rm_tokenizer_o(tk, 0);
}

// Every damaged copy of a direct image (cut, a word flipped or zeroed) is refused with one
// error, or relocates into a tokenizer that cuts a text.
TEST_F(ComposedTokenizer, EachRefusedImageRaisesOneError)
{
    tokenizer_o *tk = phrases_then_words();
    const std::string image =
        qv_test::bytes_written_by([&](FILE *f) { return serialize_to_file_tokenizer_o(f, tk) == mem_tokenizer_o(tk); });
    qv_test::ErrorRecorder errors;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        errors.raised().clear();
        tokenizer_o *back = copy != nullptr ? offset_pointers_tokenizer_o(copy, &extent) : nullptr;
        if (back == nullptr) {
            EXPECT_EQ(errors.count(), copy != nullptr ? 1u : 0u) << errors.last();
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        (void)cuts(back, "<b>one</b> two");
        back->slots.rm_client_shmem(back);
    });
    rm_tokenizer_o(tk, 0);
}
