// The Korean dictionary builder's steps: code numbers of stem pairs (shared within a chunk,
// continued across chunks, applying back to the dictionary form), the one-line-per-form
// filter of the sorted list, and frequency lists replacing the dictionary's frequencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_build.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvuni/u_tokenizer.h"
#include "zade/lset.h"

namespace k_mdic_build_tests {

// UTF-16 big-endian bytes of text.
std::string utf16be(const std::u16string &text)
{
    std::string out;
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

// A read-write temporary stream holding bytes, rewound.
FILE *stream_of(const std::string &bytes)
{
    FILE *f = tmpfile();
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), f);
        rewind(f);
    }
    return f;
}

std::string contents(FILE *f)
{
    std::string out;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;)
        out.push_back(static_cast<char>(c));
    return out;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

// The dictionary form the code string gives back from a coded form (cut, then append).
std::string apply_code(const std::string &coded, const std::string &code)
{
    size_t digits = 0;
    while (digits < code.size() && code[digits] >= '0' && code[digits] <= '9')
        digits++;
    const size_t cut = std::stoul(code.substr(0, digits));
    return coded.substr(0, coded.size() - cut) + code.substr(digits);
}

class KMdicBuildTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvcjk_kinds(), 1); }
    void SetUp() override { ASSERT_EQ(create_jamo_to_byte_map(&jamo_to_byte_, &byte_to_jamo_), 1); }
    void TearDown() override
    {
        qv_free(jamo_to_byte_);
        qv_free(byte_to_jamo_);
    }
    std::string coded(const std::u16string &text) const { return k_mdic_test::jamo_bytes(text, jamo_to_byte_); }

    uint8_t *jamo_to_byte_ = nullptr;
    uint16_t *byte_to_jamo_ = nullptr;
};

// 먹어, 잡고 and 가서 cut their last syllable for 다 alike; 갔어 and 먹습니다 have codes of
// their own. Numbers continue the counter; each code string is written once.
TEST_F(KMdicBuildTest, CodeNumbersAreSharedInAChunkAndContinueTheCounter)
{
    struct pair {
        std::u16string form, lemma;
    };
    const std::vector<pair> pairs = {
        {u"먹어", u"먹다"}, {u"잡고", u"잡다"}, {u"갔어", u"가다"}, {u"먹습니다", u"먹다"}, {u"가서", u"가다"}};
    std::u16string text;
    for (const pair &p : pairs)
        text += p.form + u"," + p.lemma + u" IR1\n";
    FILE *stems = stream_of(utf16be(text));
    FILE *dcp = tmpfile();
    FILE *code = tmpfile();
    ASSERT_TRUE(stems != nullptr && dcp != nullptr && code != nullptr);
    int32_t counter = 7;   // a later chunk
    ASSERT_EQ(build_decompose_k_utkzo(dcp, code, stems, &counter), 1);
    const std::vector<std::string> dcp_lines = lines_of(contents(dcp));
    const std::vector<std::string> codes = lines_of(contents(code));
    ASSERT_EQ(dcp_lines.size(), pairs.size());
    EXPECT_EQ(counter, 7 + static_cast<int32_t>(codes.size()));
    EXPECT_EQ(codes.size(), 3u);
    std::vector<std::string> numbers;
    for (size_t i = 0; i < pairs.size(); i++) {
        const std::string form = coded(pairs[i].form);
        ASSERT_EQ(dcp_lines[i].substr(0, form.size() + 1), form + ",") << i;
        const int number = std::stoi(dcp_lines[i].substr(form.size() + 1));
        ASSERT_GE(number, 8);
        ASSERT_LE(number, counter);
        numbers.push_back(std::to_string(number));
        EXPECT_EQ(apply_code(form, codes[static_cast<size_t>(number - 8)]), coded(pairs[i].lemma)) << i;
    }
    EXPECT_EQ(numbers[0], numbers[1]);
    EXPECT_EQ(numbers[0], numbers[4]);
    EXPECT_NE(numbers[0], numbers[2]);
    EXPECT_NE(numbers[0], numbers[3]);
    EXPECT_NE(numbers[2], numbers[3]);
    for (FILE *f : {stems, dcp, code})
        p_fclose(f);
}

TEST_F(KMdicBuildTest, TheCodeWriterReportsEveryFailingWrite)
{
    const std::string pairs = utf16be(u"먹어,먹다\n갔어,가다\n");   // two codes, two forms
    for (uint64_t n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        const bool code_fails = n <= 2;
        qv_test::ErrorRecorder errors;
        FILE *stems = stream_of(pairs);
        FILE *other = tmpfile();
        qv_test::FailingStream failing({.fail_call = code_fails ? n : n - 2, .later_calls_fail = true});
        ASSERT_TRUE(stems != nullptr && other != nullptr);
        int32_t counter = 0;
        const int ok = code_fails ? build_decompose_k_utkzo(other, failing.file(), stems, &counter)
                                  : build_decompose_k_utkzo(failing.file(), other, stems, &counter);
        EXPECT_EQ(ok, 0);
        EXPECT_TRUE(errors.any_starts_with("Unable to write")) << errors.last();
        p_fclose(stems);
        p_fclose(other);
    }
}

TEST_F(KMdicBuildTest, TheFilterKeepsTheFirstLineOfEachCodedForm)
{
    const struct {
        const char *sorted;
        const char *kept;
    } cases[] = {
        {"abc,12\nabc,3\nabd,4\n", "abc,12\nabd,4\n"},
        {"ab,1\nabc,2\nabc,2\n", "ab,1\nabc,2\n"},   // a prefix is another form
        {"x,1\n", "x,1\n"},
        {"", ""},
        {"y,5\ny,6", "y,5\n"},   // no final line end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sorted);
        FILE *in = stream_of(c.sorted);
        FILE *out = tmpfile();
        ASSERT_TRUE(in != nullptr && out != nullptr);
        ASSERT_EQ(uniq_first_field_k_mdic(out, in), 1);
        EXPECT_EQ(contents(out), c.kept);
        p_fclose(in);
        p_fclose(out);
    }
}

TEST_F(KMdicBuildTest, TheFilterReportsEveryFailingWrite)
{
    for (uint64_t n = 1; n <= 4; n++) {
        SCOPED_TRACE(n);
        qv_test::ErrorRecorder errors;
        FILE *in = stream_of("a,1\nb,2\n");   // two writes a line
        qv_test::FailingStream failing({.fail_call = n, .later_calls_fail = true});
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(uniq_first_field_k_mdic(failing.file(), in), 0);
        EXPECT_TRUE(errors.any_starts_with("Unable to write")) << errors.last();
        p_fclose(in);
    }
}

TEST_F(KMdicBuildTest, AFrequencyListReplacesTheDictionaryFrequencies)
{
    qv_test::ScratchDir dir;
    u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(tokenizer, nullptr);
    const std::string path = dir.write("freq.txt", utf16be(u"12,가나,\n7,다,\n30,가나,\n"));
    ASSERT_EQ(add_freq_k_u_tokenizer_o(tokenizer, path.c_str()), 1);
    k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    ASSERT_NE(d, nullptr);
    const int32_t ga_na[] = {0xAC00, 0xB098, static_cast<int32_t>(QV_END_OF_LIST)};
    const int32_t da[] = {0xB2E4, static_cast<int32_t>(QV_END_OF_LIST)};
    const uint32_t i = in_lset(d->freq_set, ga_na);
    const uint32_t j = in_lset(d->freq_set, da);
    ASSERT_NE(i, QV_NONE);
    ASSERT_NE(j, QV_NONE);
    EXPECT_EQ(d->nb_freqs, std::max(i, j) + 1);
    EXPECT_EQ(get_at_dl_tab(d->freqs, i), 30);   // the later line wins
    EXPECT_EQ(get_at_dl_tab(d->freqs, j), 7);

    // A missing list leaves an empty set in place.
    ASSERT_EQ(add_freq_k_u_tokenizer_o(tokenizer, dir.at("absent").c_str()), 1);
    EXPECT_EQ(d->nb_freqs, 0u);
    EXPECT_EQ(in_lset(d->freq_set, da), QV_NONE);
    rm_u_tokenizer_o(tokenizer, 0);
}

// What the chunk loop left in the working directory after each chunk.
struct chunk_seen {
    uint32_t chunk;
    size_t forms;        // lines of the chunk's generated forms
    size_t uniq_lines;   // coded forms kept
    size_t code_lines;   // the code list so far
    std::string first_weight;
};

std::string file_text(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    for (int c; (c = fgetc(f)) != EOF;)
        out.push_back(static_cast<char>(c));
    p_fclose(f);
    return out;
}

int record_chunk(void *context, uint32_t chunk, const char *dir, const k_form_files *names)
{
    auto *seen = static_cast<std::vector<chunk_seen> *>(context);
    const std::string d = dir;
    const std::string forms = file_text(d + "/" + names->forms);
    size_t form_lines = 0;
    for (size_t i = 1; i < forms.size(); i += 2)
        form_lines += forms[i - 1] == 0 && forms[i] == '\n';
    const std::vector<std::string> weights =
        lines_of(file_text(d + "/" + names->weights + "." + std::to_string(chunk)));
    seen->push_back({chunk, form_lines, lines_of(file_text(d + "/" + names->coded + ".uniq")).size(),
                     lines_of(file_text(d + "/" + names->coded + ".code")).size(),
                     weights.empty() ? "" : weights[0]});
    return 1;
}

// 2500 stems of two syllables, one line of them empty: chunks of 1000, 1000 and 500 lines, the first one
// stem short. Every stem's one form cuts the same code for 다, so each chunk adds one code.
TEST_F(KMdicBuildTest, AVerbListRunsInChunksThatContinueTheCodeNumbers)
{
    qv_test::ScratchDir dir;
    std::u16string list;
    for (int i = 0; i < 2500; i++) {
        // Two open syllables (no final consonant), so that every stem is regular.
        const auto open = [](int k) { return static_cast<char16_t>(0xAC00 + 28 * k); };
        list += i == 10 ? std::u16string(u"\n") : std::u16string{open(i / 399), open(i % 399), u'다', u'\n'};
    }
    const std::string verbs = dir.write("verbs", utf16be(list));
    const std::string endings = dir.write("endings", utf16be(u"고\\PV1 \\PV2 \\PV3 \\PV4 \\PV5 \\PV6 \\PV7 \\PV8\n"));
    std::vector<chunk_seen> seen;
    int32_t counter = 0;
    uint32_t chunks = 0;
    ASSERT_EQ(build_form_chunks_k_mdic(dir.path().c_str(), verbs.c_str(), endings.c_str(), &K_VERB_FILES, 1000,
                                       &counter, &chunks, record_chunk, &seen),
              1);
    EXPECT_EQ(chunks, 3u);
    ASSERT_EQ(seen.size(), 3u);
    const size_t forms[] = {999, 1000, 500};
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].chunk, k);
        EXPECT_EQ(seen[k].forms, forms[k]);
        EXPECT_EQ(seen[k].uniq_lines, forms[k]);
        EXPECT_EQ(seen[k].code_lines, k + 1);   // appended, one number more each chunk
    }
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(seen[0].first_weight, "가가고,가가다:VP");
    EXPECT_EQ(seen[2].first_weight.substr(seen[2].first_weight.size() - 3), ":VP");
    // The last chunk's coded forms carry the number 3.
    const std::vector<std::string> uniq = lines_of(file_text(dir.at("vp_pt.uniq")));
    ASSERT_FALSE(uniq.empty());
    EXPECT_EQ(uniq[0].substr(uniq[0].find(',')), ",3");
}

TEST_F(KMdicBuildTest, AnUnreadableListOrEndingFileIsNamed)
{
    qv_test::ScratchDir dir;
    const std::string verbs = dir.write("verbs", utf16be(u"가다\n"));
    const std::string absent = dir.at("absent");
    for (int endings_missing = 0; endings_missing <= 1; endings_missing++) {
        qv_test::ErrorRecorder errors;
        int32_t counter = 0;
        uint32_t chunks = 0;
        EXPECT_EQ(build_form_chunks_k_mdic(dir.path().c_str(), endings_missing ? verbs.c_str() : absent.c_str(),
                                           absent.c_str(), &K_VERB_FILES, 1000, &counter, &chunks, nullptr, nullptr),
                  0);
        EXPECT_EQ(errors.last(), "Unable to open " + absent + ".\n");
    }
}

}  // namespace k_mdic_build_tests
