// The Korean dictionary builder's steps: code numbers of stem pairs (shared within a chunk,
// continued across chunks, applying back to the dictionary form), the one-line-per-form
// filter of the sorted list, and frequency lists replacing the dictionary's frequencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_build.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/repr/at_l13.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/k_mdic_support.h"
#include "qvcjk/tests/k_utkzo_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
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

// The code string: the form's bytes past the common prefix counted, then the dictionary
// form's rest; it always holds a digit.
TEST_F(KMdicBuildTest, ACodeStringCutsTheFormAndAppendsTheDictionaryFormsRest)
{
    const struct {
        std::string form, lemma, code;
    } cases[] = {
        {"abcd", "abxy", "2xy"}, {"ab", "abc", "0c"}, {"abc", "ab", "1"}, {"ab", "ab", "0"},
        {"", "", "0"},           {"xyz", "a", "3a"},  {std::string(12, 'k'), "k", "11"},
    };
    d_string *out = init_d_string(8);
    ASSERT_NE(out, nullptr);
    for (const auto &c : cases) {
        ASSERT_EQ(code_string_k_mdic(out, c.form.data(), c.form.size(), c.lemma.data(), c.lemma.size()), 1);
        const std::string code(get_buff_d_string(out), last_c_d_string(out));
        EXPECT_EQ(code, c.code) << c.form << " " << c.lemma;
        EXPECT_EQ(apply_code(c.form, code), c.lemma);
    }
    free_d_string(out);
}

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

// A count past the int32 range stays at its largest value instead of wrapping to a small or
// negative one; non-digits still fold in by the list's rule.
TEST_F(KMdicBuildTest, AFrequencyTooLargeForItsTableSaturates)
{
    qv_test::ScratchDir dir;
    u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(tokenizer, nullptr);
    const std::string path =
        dir.write("freq.txt", utf16be(u"99999999999999999999,가나,\n4294967297,다,\n2147483647,가,\n1:,나,\n"));
    ASSERT_EQ(add_freq_k_u_tokenizer_o(tokenizer, path.c_str()), 1);
    k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    ASSERT_NE(d, nullptr);
    const struct {
        std::vector<int32_t> segment;
        int32_t value;
    } cases[] = {
        {{0xAC00, 0xB098}, INT32_MAX},
        {{0xB2E4}, INT32_MAX},
        {{0xAC00}, INT32_MAX},
        {{0xB098}, 20},   // '1' then ':' (one past '9'): 1 x 10 + 10
    };
    for (const auto &c : cases) {
        std::vector<int32_t> key = c.segment;
        key.push_back(static_cast<int32_t>(QV_END_OF_LIST));
        const uint32_t id = in_lset(d->freq_set, key.data());
        ASSERT_NE(id, QV_NONE);
        EXPECT_EQ(get_at_dl_tab(d->freqs, id), c.value) << c.segment[0];
    }
    rm_u_tokenizer_o(tokenizer, 0);
}

// A refused allocation while a line is read ends the reading early: the coder and the
// frequency loader then fail instead of giving a shorter list as the whole one. The last
// lines are longer than a first line buffer.
TEST_F(KMdicBuildTest, RunningOutOfMemoryWhileReadingFailsOrGivesTheWholeResult)
{
    std::u16string pairs;
    for (int i = 0; i < 40; i++)
        pairs += std::u16string{static_cast<char16_t>(0xAC00 + 28 * i), u'고', u',', static_cast<char16_t>(0xAC00 + 28 * i),
                                u'다', u' ', u'I', u'R', u'1', u'\n'};
    // A line longer than the reader's first buffer makes it grow.
    const std::u16string long_stem(300, u'\uAC00');
    pairs += long_stem + u"고," + long_stem + u"다\n";
    const std::string pair_bytes = utf16be(pairs);
    // The coded forms and the code list, "" when the coder failed.
    auto coded_pairs = [&]() -> std::string {
        FILE *stems = stream_of(pair_bytes);
        FILE *dcp = tmpfile();
        FILE *code = tmpfile();
        int32_t counter = 0;
        std::string out;
        if (stems != nullptr && dcp != nullptr && code != nullptr && build_decompose_k_utkzo(dcp, code, stems, &counter) == 1)
            out = contents(dcp) + "|" + contents(code);
        for (FILE *f : {stems, dcp, code})
            if (f != nullptr)
                p_fclose(f);
        return out;
    };
    qv_test::ScratchDir dir;
    std::u16string list;
    for (int i = 0; i < 40; i++)
        list += std::u16string{u'1', static_cast<char16_t>(u'0' + i % 10), u',', static_cast<char16_t>(0xAC00 + i), u',', u'\n'};
    list += u"3," + long_stem + u",\n";
    const std::string path = dir.write("freq.txt", utf16be(list));
    u_tokenizer_o *tokenizer = k_utkzo_support::tokenizer_of(false);
    ASSERT_NE(tokenizer, nullptr);
    const k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    // The loaded frequencies as text, "" when the loader failed.
    auto frequencies = [&]() -> std::string {
        if (add_freq_k_u_tokenizer_o(tokenizer, path.c_str()) != 1)
            return "";
        std::string out;
        for (uint32_t id = 0; id < d->nb_freqs; id++)
            out += std::to_string(elt_lset(d->freq_set, id)[0]) + "=" + std::to_string(get_at_dl_tab(d->freqs, id)) + " ";
        return out;
    };
    const struct {
        const char *name;
        std::function<std::string()> run;
    } readers[] = {{"coder", coded_pairs}, {"frequencies", frequencies}};
    for (const auto &r : readers) {
        SCOPED_TRACE(r.name);
        const std::string whole = r.run();
        ASSERT_FALSE(whole.empty());
        for (uint64_t nth = 1;; nth++) {
            SCOPED_TRACE(nth);
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation failing(nth);
            const std::string got = r.run();
            if (!failing.failed()) {
                EXPECT_EQ(got, whole);
                break;
            }
            if (!got.empty()) {
                EXPECT_EQ(got, whole);   // a refusal the code recovered from
            }
        }
    }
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

// The chunk loop over a list whose last line is longer than a first line buffer: a refused
// allocation fails the run, never ends the list early as if it were complete.
TEST_F(KMdicBuildTest, RunningOutOfMemoryInTheChunkLoopFailsOrGivesEveryChunk)
{
    qv_test::ScratchDir dir;
    const std::string verbs = dir.write("verbs", utf16be(u"가다\n먹다\n" + std::u16string(300, u'\uAC00') + u"다\n"));
    const std::string endings = dir.write("endings", utf16be(u"고\\PV1\n"));
    // The lists the run left, "" when it failed.
    auto run = [&]() -> std::string {
        int32_t counter = 0;
        uint32_t chunks = 0;
        if (build_form_chunks_k_mdic(dir.path().c_str(), verbs.c_str(), endings.c_str(), &K_VERB_FILES, 2, &counter,
                                     &chunks, nullptr, nullptr) != 1)
            return "";
        return std::to_string(chunks) + "|" + file_text(dir.at("vp_pt.code")) + "|" + file_text(dir.at("vp_pt.uniq")) +
               "|" + file_text(dir.at("korean.weights.vp.1"));
    };
    const std::string whole = run();
    ASSERT_EQ(whole.substr(0, 2), "2|");
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation failing(nth);
        const std::string got = run();
        if (!failing.failed()) {
            EXPECT_EQ(got, whole);
            break;
        }
        if (!got.empty()) {
            EXPECT_EQ(got, whole);   // a refusal the code recovered from
        }
    }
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

// The inputs of a whole build, written into a scratch directory: nouns NN and particles JK,
// verbs (two of them irregular) and adjectives with their endings, and the label patterns.
struct build_inputs {
    qv_test::ScratchDir dir;
    std::string nouns, particles, verbs, verb_endings, adjectives, adjective_endings, pattern;
    d_strings *lists = init_d_strings(64);
    d_strings *labels = init_d_strings(64);

    explicit build_inputs(const std::u16string &verb_list = u"듣다 IR2\n살다 IR3\n먹다\n가다\n")
    {
        nouns = dir.write("nouns", utf16be(u"학교\n사과\n\n"));
        particles = dir.write("particles", utf16be(u"에\n를\n"));
        verbs = dir.write("verbs", utf16be(verb_list));
        verb_endings = dir.write("verb_endings", utf16be(u"어\\PV4\n고\\PV1 \\PV2 \\PV3 \\PV4\n니\\PV3\n"));
        adjectives = dir.write("adjectives", utf16be(u"바쁘다 IR4\n파랗다 IR6\n"));
        adjective_endings = dir.write("adjective_endings", utf16be(u"아\\PV1\n고\\PV1 \\PV3\n니\\PV6\n"));
        pattern = dir.write("pattern", "NN\nNN/JK\nVP\nAD\n");
        d_strings_add_str(lists, nouns.c_str());
        d_strings_add_str(lists, particles.c_str());
        d_strings_add_str(labels, "NN");
        d_strings_add_str(labels, "JK");
    }
    ~build_inputs()
    {
        rm_d_strings(lists, 0);
        rm_d_strings(labels, 0);
    }
    int build(const std::string &output, const char *work, uint32_t chunk_lines = 1000) const
    {
        qv_test::QuietProgress quiet;
        return build_korean_utkzo_in_chunks(output.c_str(), lists, labels, 2, verbs.c_str(), verb_endings.c_str(),
                                            adjectives.c_str(), adjective_endings.c_str(), pattern.c_str(),
                                            frequencies.empty() ? nullptr : frequencies.c_str(), nullptr, work,
                                            chunk_lines);
    }
    std::string frequencies;
};

std::u16string units_of(const d_ustring *s)
{
    return {reinterpret_cast<const char16_t *>(get_buff_d_ustring(s)), last_c_d_ustring(s)};
}

// Each blank-separated word of text with its token info and the label text of its analyses.
struct analysed {
    std::u16string text, info, labels;
    bool operator==(const analysed &) const = default;
};

std::vector<analysed> analyse(u_tokenizer_o *tokenizer, const std::u16string &text)
{
    std::vector<analysed> out;
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    d_ustring *labels = init_d_ustring(64);
    dl_tab *positions = init_dl_tab(16);
    const auto *raw = reinterpret_cast<const uint16_t *>(text.c_str());
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, raw); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, raw)) {
        const uint32_t n = analyze_korean_token_utkzo(positions, labels, t, tokenizer);
        // The label text of the first analysis, which ends at a 0 unit.
        const std::u16string first = n > 0 ? units_of(labels) : u"";
        out.push_back({units_of(t->text), units_of(t->info), first.substr(0, first.find(u'\0'))});
    }
    free_dl_tab(positions);
    free_d_ustring(labels);
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    return out;
}

void PrintTo(const analysed &a, std::ostream *out)
{
    for (const std::u16string *s : {&a.text, &a.info, &a.labels}) {
        for (char16_t c : *s)
            *out << ' ' << std::hex << static_cast<uint32_t>(c) << std::dec;
        *out << " |";
    }
}

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str()); d != nullptr) {
        for (dirent *e; (e = readdir(d)) != nullptr;)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The built file loads as a Korean dictionary tokenizer: generated verb and adjective forms
// give their dictionary forms and labels, nouns with particles their analyses.
TEST_F(KMdicBuildTest, TheBuiltTokenizerAnalysesGeneratedFormsBackToTheirStems)
{
    build_inputs in;
    qv_test::ScratchDir work;
    const std::string output = in.dir.at("korean.utkzo");
    in.frequencies = in.dir.write("freq.txt", utf16be(u"12,학교,\n"));
    ASSERT_EQ(in.build(output, work.path().c_str()), 1);
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(tokenizer, nullptr);
    const k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_freqs, 1u);   // the frequency list went into the file
    const std::vector<analysed> seen = analyse(tokenizer, u"들어 듣고 사니 살고 먹고 바빠 바쁘고 파라니 학교에");
    const std::vector<analysed> expected = {
        {u"들어", u"듣다:VP", u"VP"},   {u"듣고", u"듣다:VP", u"VP"},   {u"사니", u"살다:VP", u"VP"},
        {u"살고", u"살다:VP", u"VP"},   {u"먹고", u"먹다:VP", u"VP"},   {u"바빠", u"바쁘다:AD", u"AD"},
        {u"바쁘고", u"바쁘다:AD", u"AD"}, {u"파라니", u"파랗다:AD", u"AD"}, {u"학교에", u"학교:NN/에:JK/|", u"NN,JK"},
    };
    EXPECT_EQ(seen, expected);
    rm_u_tokenizer_o(tokenizer, 0);

    // The intermediate files stay in the given directory; the weights list every word.
    const std::vector<std::string> files = names_in(work.path());
    for (const char *name : {"pattern.fso", "NN.fso", "JK.fso", "korean.weights", "vp.fso", "ap.fso", "vp_pt.at",
                             "adj_pt.at", "vp_stem.fso", "adj_stem.fso", "korean.kmd", "korean.weights.vp.0",
                             "korean.weights.adj.0", "vp_pt.code", "adj_pt.uniq"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    EXPECT_EQ(file_text(work.at("korean.weights")), "학교,학교:NN\n사과,사과:NN\n에,에:JK\n를,를:JK\n");
    // The dictionary file reads back, before stems and frequencies were attached.
    k_mdic *kmd = load_k_mdic(work.at("korean.kmd").c_str());
    ASSERT_NE(kmd, nullptr);
    EXPECT_EQ(kmd->verbs.dic, nullptr);
    EXPECT_EQ(kmd->nb_labels, 4u);
    rm_k_mdic(kmd);
}

// The work files carry the object headers their readers check: 106, 543 before each
// automaton, 106, 24 before the coded-form automata, 106, 923874 before the dictionary; and
// each coded form of the code list ends in the state typed its code number + 1.
TEST_F(KMdicBuildTest, TheWorkFilesCarryTheirHeadersAndTheCodeNumbers)
{
    build_inputs in(u"듣다 IR2\n살다 IR3\n먹다\n");
    qv_test::ScratchDir work;
    ASSERT_EQ(in.build(in.dir.at("korean.utkzo"), work.path().c_str(), 2), 1);
    const struct {
        const char *name;
        int32_t type;
    } files[] = {
        {"pattern.fso", 543}, {"NN.fso", 543},     {"JK.fso", 543},      {"vp.fso", 543},
        {"vp_tmp.fso", 543},  {"ap.fso", 543},     {"vp_stem.fso", 543}, {"adj_stem.fso", 543},
        {"vp_pt.at", 24},     {"vp_pt_tmp.at", 24}, {"adj_pt.at", 24},    {"korean.kmd", 923874},
    };
    for (const auto &f : files)
        EXPECT_EQ(file_text(work.at(f.name)).substr(0, 8), qv_test::le32(106) + qv_test::le32(f.type)) << f.name;

    // One chunk of adjectives: its filtered list is every coded form of the automaton.
    at_l13 *a = load_at_l13(work.at("adj_pt.at").c_str());
    ASSERT_NE(a, nullptr);
    const std::vector<std::string> uniq = lines_of(file_text(work.at("adj_pt.uniq")));
    ASSERT_FALSE(uniq.empty());
    for (const std::string &line : uniq) {
        const size_t comma = line.rfind(',');
        ASSERT_NE(comma, std::string::npos) << line;
        uint32_t s = 0;
        for (size_t i = 0; i < comma && s != QV_NONE; i++) {
            uint32_t next = QV_NONE;
            for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
                if (cel_g_13(c) == static_cast<uint8_t>(line[i]))
                    next = cel_d_13(c);
            s = next;
        }
        ASSERT_NE(s, QV_NONE) << line;
        EXPECT_EQ(get_type_at_l13(a, s), std::stoul(line.substr(comma + 1)) + 1) << line;
    }
    free_at_l13(a);
}

// Five verbs in chunks of two lines: three chunks whose automata are merged, each chunk's
// forms analysing with the code numbers the chunks continued.
TEST_F(KMdicBuildTest, LaterChunksAreMergedIntoTheFirst)
{
    build_inputs in(u"듣다 IR2\n살다 IR3\n먹다\n가다\n잡다\n");
    qv_test::ScratchDir work;
    const std::string output = in.dir.at("korean.utkzo");
    ASSERT_EQ(in.build(output, work.path().c_str(), 2), 1);
    const std::vector<std::string> files = names_in(work.path());
    for (const char *name : {"korean.weights.vp.2", "vp_tmp.fso", "vp_pt_tmp.at"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(tokenizer, nullptr);
    const std::vector<analysed> seen = analyse(tokenizer, u"들어 사니 먹고 가고 잡고");
    const std::vector<analysed> expected = {
        {u"들어", u"듣다:VP", u"VP"}, {u"사니", u"살다:VP", u"VP"}, {u"먹고", u"먹다:VP", u"VP"},
        {u"가고", u"가다:VP", u"VP"}, {u"잡고", u"잡다:VP", u"VP"},
    };
    EXPECT_EQ(seen, expected);
    rm_u_tokenizer_o(tokenizer, 0);
}

// 2500 regular stems at the default chunk size: chunks of 1000, 1000 and 500 lines, and a
// form of each chunk lemmatises to its own stem.
TEST_F(KMdicBuildTest, AVerbListOf2500LinesAnalysesFormsOfEveryChunk)
{
    const auto open = [](int k) { return static_cast<char16_t>(0xAC00 + 28 * k); };   // no final consonant
    std::u16string list;
    for (int i = 0; i < 2500; i++)
        list += std::u16string{open(i / 399), open(i % 399), u'다', u'\n'};
    build_inputs in(list);
    qv_test::ScratchDir work;
    const std::string output = in.dir.at("korean.utkzo");
    ASSERT_EQ(in.build(output, work.path().c_str()), 1);
    const std::vector<std::string> files = names_in(work.path());
    EXPECT_NE(std::find(files.begin(), files.end(), "korean.weights.vp.2"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), "korean.weights.vp.3"), files.end());
    // Every form cuts 다 alike: one code a chunk, each chunk numbering its own.
    EXPECT_EQ(lines_of(file_text(work.at("vp_pt.code"))).size(), 3u);
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(tokenizer, nullptr);
    for (int i : {0, 999, 1000, 1999, 2000, 2499}) {
        SCOPED_TRACE(i);
        const std::u16string stem{open(i / 399), open(i % 399)};
        const std::vector<analysed> seen = analyse(tokenizer, stem + u"고");
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].info, stem + u"다:VP");
    }
    rm_u_tokenizer_o(tokenizer, 0);
}

// A Latin tokenizer file goes into the dictionary: Latin runs are cut by it.
TEST_F(KMdicBuildTest, ALatinTokenizerFileCutsLatinRuns)
{
    build_inputs in;
    tokenizer_o *english = chinese_utf8_support::english_tokenizer();
    ASSERT_NE(english, nullptr);
    const std::string latin = in.dir.at("latin.tkzo");
    ASSERT_EQ(save_tokenizer_o(latin.c_str(), english), 1);
    rm_tokenizer_o(english, english->owner);
    const std::string output = in.dir.at("korean.utkzo");
    {
        qv_test::QuietProgress quiet;
        ASSERT_EQ(build_korean_utkzo(output.c_str(), in.lists, in.labels, 2, in.verbs.c_str(), in.verb_endings.c_str(),
                                     in.adjectives.c_str(), in.adjective_endings.c_str(), in.pattern.c_str(), nullptr,
                                     latin.c_str(), nullptr),
                  1);
    }
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(tokenizer, nullptr);
    const k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->latin_tkzo, nullptr);
    const std::vector<analysed> seen = analyse(tokenizer, u"ab, 먹고");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, u"ab");
    EXPECT_EQ(seen[1].text, u",");
    EXPECT_EQ(seen[2], (analysed{u"먹고", u"먹다:VP", u"VP"}));
    rm_u_tokenizer_o(tokenizer, 0);
}

// An adjective list of empty lines gives its label no words and no stems; verbs still work.
TEST_F(KMdicBuildTest, AnEmptyWordClassLeavesItsLabelWithoutWords)
{
    build_inputs in;
    in.adjectives = in.dir.write("no_adjectives", utf16be(u"\n\n"));
    qv_test::ScratchDir work;
    const std::string output = in.dir.at("korean.utkzo");
    ASSERT_EQ(in.build(output, work.path().c_str()), 1);
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(tokenizer, nullptr);
    const k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->adjectives.dic, nullptr);
    EXPECT_NE(d->verbs.dic, nullptr);
    const std::vector<analysed> seen = analyse(tokenizer, u"먹고 바빠");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (analysed{u"먹고", u"먹다:VP", u"VP"}));
    EXPECT_EQ(seen[1].labels, u"");
    rm_u_tokenizer_o(tokenizer, 0);
}

TEST_F(KMdicBuildTest, AMissingPatternOrListIsReportedByName)
{
    build_inputs in;
    qv_test::ScratchDir work;
    const std::string output = in.dir.at("korean.utkzo");
    const std::string absent = in.dir.at("absent");
    std::string *const inputs[] = {&in.pattern, &in.verb_endings, &in.adjectives, &in.adjective_endings,
                                   &in.frequencies};
    for (std::string *input : inputs) {
        SCOPED_TRACE(*input);
        const std::string kept = *input;
        *input = absent;
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(in.build(output, work.path().c_str()), 0);
        EXPECT_EQ(errors.last(), input == &in.pattern ? "I can't open pattern file.\n" : "Unable to open " + absent + ".\n");
        *input = kept;
    }
    // A word list.
    set_at_d_strings(in.lists, 1, absent.c_str());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(in.build(output, work.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".\n");
    // A label that would name a file outside the working directory.
    set_at_d_strings(in.lists, 1, in.particles.c_str());
    set_at_d_strings(in.labels, 1, "../JK");
    EXPECT_EQ(in.build(output, work.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "The label \"../JK\" cannot name a file.\n");
    // A label the pattern list never names: the dictionary refuses it, every automaton released.
    set_at_d_strings(in.labels, 1, "XX");
    EXPECT_EQ(in.build(output, work.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "The label dictionary label \"XX\" is not known in the pattern automaton.\n");
    // A working directory that is not one: its first file is named.
    set_at_d_strings(in.labels, 1, "JK");
    EXPECT_EQ(in.build(output, in.particles.c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + in.particles + "/pattern.fso.\n");
}

// Without a working directory the build works in a private one under TMPDIR, removed at the
// end whether the build succeeded or failed.
TEST_F(KMdicBuildTest, WithoutAWorkDirectoryNothingIsLeftBehind)
{
    build_inputs in;
    qv_test::ScratchDir tmp;
    const char *saved = getenv("TMPDIR");
    const std::string kept = saved != nullptr ? saved : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    const std::string output = in.dir.at("korean.utkzo");
    const int built = in.build(output, nullptr);
    const std::vector<std::string> after_success = names_in(tmp.path());
    in.adjective_endings = in.dir.at("absent");
    qv_test::ErrorRecorder errors;
    const int failed = in.build(output, nullptr);
    const std::vector<std::string> after_failure = names_in(tmp.path());
    if (saved != nullptr)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(built, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(after_success.empty());
    EXPECT_TRUE(after_failure.empty());
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(tokenizer, nullptr);
    rm_u_tokenizer_o(tokenizer, 0);
}

// The write slot of the built tokenizer (stems and all) against a device that fails at each
// write in turn.
TEST_F(KMdicBuildTest, TheBuiltTokenizerWriterReportsEveryFailingWrite)
{
    build_inputs in;
    const std::string output = in.dir.at("korean.utkzo");
    ASSERT_EQ(in.build(output, nullptr), 1);
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(output.c_str());
    ASSERT_NE(tokenizer, nullptr);
    uint64_t calls = 0;
    {
        qv_test::FailingStream counting;
        ASSERT_EQ(writeO_spkmdic_tokenizer(counting.file(), tokenizer), 1);
        calls = counting.write_calls();
        EXPECT_EQ(counting.bytes(), file_text(output).substr(4));   // the file is 23098, then the slot
    }
    ASSERT_GT(calls, 0u);
    // Every write of the first ones (the headers and small records), then a spread over the rest.
    const uint64_t step = calls > 256 ? calls / 128 : 1;
    for (uint64_t n = 1; n <= calls; n += n < 64 ? 1 : step) {
        SCOPED_TRACE(n);
        qv_test::FailingStream failing({.fail_call = n, .later_calls_fail = true});
        EXPECT_EQ(writeO_spkmdic_tokenizer(failing.file(), tokenizer), 0);
    }
    rm_u_tokenizer_o(tokenizer, 0);
}

}  // namespace k_mdic_build_tests
