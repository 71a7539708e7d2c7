// QA contexts: building from passage lines (local alphabets, flags from the default table),
// the file round trip with its exact passage bytes, searching with a passage query, the
// empty context, passages out of range, refused heads, every cut, corrupt elements and
// failing writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvqa/hquery.h"
#include "qvqa/hterm_info/hterm_info.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvqa/qacontext/qacontext.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

constexpr const char *kPassages =
    "paris/is/the/capital/of/france\n"
    "berlin/is/the/capital/of/germany\r\n"
    "\n"
    "rome/is/the/capital/of/france\n"
    "paris/is/the/capital/of/france\n"
    "lyon/is/the/capital/of/france/today\n"
    "a/b/a\n"
    "SKIP2/NHUM/x//\n";

// "Which city is the capital of France?": capital is mandatory, the answer is the city
// before "is the capital of france" at a passage's end.
constexpr const char *kCapitalQuery =
    "PLUS_TERMS: capital\n"
    "PAT: (<paris/0/1>|<rome/0/1>|<berlin/0/1>|<lyon/0/1>) <is/1/0> <the/0/0> <capital/1/0> <of/0/0> <france/1/0>\n"
    "ENDQ\n";

std::string spelled(alph_o *a, uint32_t id)
{
    d_string *s = init_d_string(32);
    std::string text = getDString_alph_o(a, s, id) == 1 ? std::string(get_buff_d_string(s)) : std::to_string(id);
    free_d_string(s);
    return text;
}

class Qacontext : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvfs_kinds(), 1); }

    void SetUp() override
    {
        // preprocess_hquery reports the text it reads; keep the test's output quiet.
        previous_sink = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    }
    void TearDown() override { set_qv_diag_sink(previous_sink); }

    static qacontext *build_from(const std::string &text, alph_o *alphabet = nullptr)
    {
        FILE *in = qv_test::stream_of(text);
        qacontext *qc = build_qacontext(in, alphabet, nullptr);
        p_fclose(in);
        return qc;
    }
    static std::string bytes_of(const qacontext *qc)
    {
        return qv_test::bytes_written_by([qc](FILE *f) { EXPECT_EQ(write_qacontext(f, qc), 1); });
    }
    // The passages as "term term ..." lines, through the context's own alphabet.
    static std::vector<std::string> passages_of(const qacontext *qc)
    {
        std::vector<std::string> lines;
        htext *t = get_htext_for_qacontext(qc);
        for (uint32_t i = 0; i < static_cast<uint32_t>(qc->nb_passages); ++i) {
            EXPECT_EQ(extract_htext_qacontext(t, i, qc, qc->terms), 1);
            std::string line;
            for (uint32_t id : t->terms)
                line += (line.empty() ? "" : " ") + spelled(qc->alphabet, id);
            lines.push_back(line);
        }
        rm_htext(t, 0);
        return lines;
    }
    // The ranked answers as "city:weight".
    static std::vector<std::string> answers_of(const qacontext *qc, const char *query_text)
    {
        hquery *q = get_hquery_qacontext(qc);
        EXPECT_EQ(preprocess_hquery(q, query_text), 1);
        qa_result *r = init_qa_result();
        EXPECT_EQ(match_hquery_qacontext(r, q, qc), 1);
        std::vector<std::string> answers;
        for (uint32_t c : r->ranked) {
            std::string words;
            for (uint32_t id : r->ids[c])
                if (id != QA_RESULT_END_OF_IDS)
                    words += spelled(qc->alphabet, id);
            answers.push_back(words + ":" + std::to_string(r->weights[c]));
        }
        rm_qa_result(r);
        rm_hquery(q, 0);
        return answers;
    }

    qv_diag_sink previous_sink = nullptr;
};

TEST_F(Qacontext, BuildKeepsEveryPassageWithItsLocalAlphabetAndFlags)
{
    qacontext *qc = build_from(kPassages);
    ASSERT_NE(qc, nullptr);
    // The empty line is skipped; CRLF ends a line as LF does; empty segments are empty terms.
    EXPECT_EQ(passages_of(qc), (std::vector<std::string>{
                                   "paris is the capital of france", "berlin is the capital of germany",
                                   "rome is the capital of france", "paris is the capital of france",
                                   "lyon is the capital of france today", "a b a", "SKIP2 NHUM x  "}));
    htext *t = get_htext_for_qacontext(qc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->alphabet, qc->alphabet);
    // Three terms with one repeated: two local terms, three tokens.
    ASSERT_EQ(extract_htext_qacontext(t, 5, qc, qc->terms), 1);
    EXPECT_EQ(t->nb_local_terms, 2u);
    EXPECT_EQ(t->nb_tokens, 3u);
    EXPECT_EQ(t->local_index, (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ(t->doc, 5);
    // The default table: SKIP2 lets two positions pass, NHUM is no content word.
    ASSERT_EQ(extract_htext_qacontext(t, 6, qc, qc->terms), 1);
    EXPECT_EQ(t->skip, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(t->skip_count, (std::vector<uint32_t>{2, 0, 0, 0, 0}));
    EXPECT_EQ(t->content, (std::vector<uint8_t>{0, 0, 1, 1, 1}));
    // Out of range: the passage stays as it was.
    EXPECT_EQ(extract_htext_qacontext(t, 7, qc, qc->terms), 0);
    EXPECT_EQ(extract_htext_qacontext(t, 100000, qc, qc->terms), 0);
    EXPECT_EQ(t->nb_tokens, 5u);
    EXPECT_EQ(t->doc, 6);
    rm_htext(t, 0);
    rm_qacontext(qc, 0);
}

TEST_F(Qacontext, PassageElementsHaveTheirExactBytes)
{
    // A given alphabet keeps its ids: a=0 b=1 come before the default table's terms.
    hash_string *table = init_hash_string(64, 0);
    ASSERT_EQ(set_id_mapping_hash_string(table), 1);
    alph_o *a = hash_string_to_alph_o(table);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(inAddString_alph_o(a, "b"), 0u);
    ASSERT_EQ(inAddString_alph_o(a, "a"), 1u);
    qacontext *qc = build_from("a/b/a\nb\n", a);
    ASSERT_NE(qc, nullptr);
    EXPECT_EQ(qc->nb_passages, 2);
    EXPECT_EQ(qc->offsets, (std::vector<uint32_t>{0, 32}));
    // a/b/a: size 32, L 2, terms 0 1, T 3, indexes 1 0 1; b: size 20, L 1, term 0, T 1, index 0.
    const std::string want("\x20\0\0\0" "\x02\0\0\0" "\0\0\0\0" "\x01\0\0\0" "\x03\0\0\0" "\x01\0\0\0"
                           "\0\0\0\0" "\x01\0\0\0"
                           "\x14\0\0\0" "\x01\0\0\0" "\0\0\0\0" "\x01\0\0\0" "\0\0\0\0",
                           52);
    EXPECT_EQ(qc->data, want);
    EXPECT_EQ(qc->data_length, 52);
    // The record ends with the count, the offsets, the length and these bytes.
    const std::string bytes = bytes_of(qc);
    ASSERT_GT(bytes.size(), want.size() + 16);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x9F\xD7\x2C\0\x01\0\0\0", 8));   // 2938783, 1
    EXPECT_EQ(bytes.substr(bytes.size() - want.size() - 16),
              std::string("\x02\0\0\0" "\0\0\0\0" "\x20\0\0\0" "\x34\0\0\0", 16) + want);
    rm_qacontext(qc, 0);
}

TEST_F(Qacontext, SavedContextLoadsBackAndAnswersTheSame)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("capitals.qacontext");
    qacontext *qc = build_from(kPassages);
    ASSERT_NE(qc, nullptr);
    // paris comes from two passages, rome from one; lyon's match stops before its passage's
    // end and berlin's passage is about germany. Each match: 3 weight units, 6 positions.
    const std::vector<std::string> want = {"paris:5988", "rome:2994"};
    EXPECT_EQ(answers_of(qc, kCapitalQuery), want);
    ASSERT_EQ(save_qacontext(path.c_str(), qc), 1);

    qacontext *back = load_qacontext(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nb_passages, qc->nb_passages);
    EXPECT_EQ(back->data, qc->data);
    EXPECT_EQ(passages_of(back), passages_of(qc));
    EXPECT_EQ(answers_of(back, kCapitalQuery), want);
    EXPECT_EQ(bytes_of(back), bytes_of(qc));
    // The file is the header, then the record.
    FILE *in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const std::string file = qv_test::rest_of_stream(in);
    std::fclose(in);
    EXPECT_EQ(file, std::string("\x01\0\0\0\x9F\xD7\x2C\0", 8) + bytes_of(qc));
    // The alphabet and the table share one alphabet in the file as in memory.
    EXPECT_EQ(back->terms->alphabet, back->alphabet);

    // A mandatory term no passage holds finds nothing.
    EXPECT_TRUE(answers_of(back, "PLUS_TERMS: germany\nPAT: <paris/1/1>\nENDQ\n").empty());
    rm_qacontext(back, 0);
    rm_qacontext(qc, 0);
}

TEST_F(Qacontext, EmptyFileGivesNoPassagesAndAnEmptyRankedResult)
{
    for (const char *text : {"", "\n\n\r\n"}) {
        qacontext *qc = build_from(text);
        ASSERT_NE(qc, nullptr);
        EXPECT_EQ(qc->nb_passages, 0);
        hquery *q = get_hquery_qacontext(qc);
        ASSERT_EQ(preprocess_hquery(q, "PAT: <SKIP1/1/1>\nENDQ\n"), 1);
        qa_result *r = init_qa_result();
        // Answers left from an earlier question are cleared.
        const uint32_t stale[] = {7, QA_RESULT_END_OF_IDS};
        ht_result *ht = init_ht_result();
        ASSERT_EQ(add_ht_result(ht, 5, stale), 1);
        ASSERT_EQ(update_qa_result(r, ht), 1);
        EXPECT_EQ(match_hquery_qacontext(r, q, qc), 1);
        EXPECT_EQ(r->nb_candidates, 0u);
        EXPECT_TRUE(r->ranked.empty());
        EXPECT_TRUE(r->flat.empty());
        const std::string shown = qv_test::bytes_written_by([qc](FILE *f) { EXPECT_EQ(display_qacontext(f, qc), 1); });
        EXPECT_EQ(shown, "QACONTEXT: 0 ELEMENTS\n");
        rm_ht_result(ht, 0);
        rm_qa_result(r);
        rm_hquery(q, 0);
        rm_qacontext(qc, 0);
    }
}

TEST_F(Qacontext, DisplayShowsEveryPassage)
{
    qacontext *qc = build_from("a/b/a\nc\n");
    ASSERT_NE(qc, nullptr);
    const std::string shown = qv_test::bytes_written_by([qc](FILE *f) { EXPECT_EQ(display_qacontext(f, qc), 1); });
    EXPECT_EQ(shown, "QACONTEXT: 2 ELEMENTS\n"
                     "HTEXT, NB_LOCAL_TERMS 2\nLOCAL ALPHABET:a,b\nSEQUENCE (3 TERMS):a,b,a\n"
                     "HTEXT, NB_LOCAL_TERMS 1\nLOCAL ALPHABET:c\nSEQUENCE (1 TERMS):c\n");
    FILE *full = std::fopen("/dev/full", "wb");
    if (full != nullptr) {
        setvbuf(full, nullptr, _IONBF, 0);
        EXPECT_EQ(display_qacontext(full, qc), 0);
        std::fclose(full);
    }
    rm_qacontext(qc, 0);
}

TEST_F(Qacontext, BadFilesAreRefusedWithTheirErrors)
{
    qv_test::ScratchDir dir;
    qacontext *qc = build_from(kPassages);
    ASSERT_NE(qc, nullptr);
    const std::string bytes = bytes_of(qc);
    {
        qv_test::ErrorRecorder errors;
        const std::string missing = dir.at("missing.qacontext");
        EXPECT_EQ(load_qacontext(missing.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised().back().code, 0u);
    }
    {
        qv_test::ErrorRecorder errors;
        const std::string other = dir.write("other.bin", std::string("\x01\0\0\0\x77\xD7\x2C\0", 8) + bytes);
        EXPECT_EQ(load_qacontext(other.c_str()), nullptr);
        EXPECT_EQ(errors.last(), "Incorrect file type in " + other + ".");
    }
    struct head_case {
        std::size_t at;
        char value;
        const char *error;
    };
    for (const head_case &c : {head_case{0, 0, "Incorrect file type"}, head_case{4, 2, "Unknown version"}}) {
        qv_test::ErrorRecorder errors;
        std::string changed = bytes;
        changed[c.at] = c.value;
        FILE *in = qv_test::stream_of(changed);
        EXPECT_EQ(read_qacontext(in), nullptr);
        p_fclose(in);
        EXPECT_EQ(errors.last(), c.error);
    }
    // Every cut gives null and an error, never a crash: each byte of the head, then a
    // spread through the alphabet's long record and each byte of the tail.
    const std::size_t tail = bytes.size() - qc->data.size() - 8 - 4 * qc->offsets.size();
    for (std::size_t cut = 0; cut < bytes.size(); cut += cut < 64 || cut >= tail ? 1 : 1 + cut / 64) {
        qv_test::ErrorRecorder errors;
        FILE *in = qv_test::stream_of(bytes.substr(0, cut));
        qacontext *back = read_qacontext(in);
        p_fclose(in);
        EXPECT_EQ(back, nullptr) << cut;
        EXPECT_GE(errors.count(), 1u) << cut;
        rm_qacontext(back, 0);
    }
    // Elements that do not hold together: a local index past L, a size word that lies, an
    // offset past the data, a negative count.
    const std::size_t data_at = bytes.size() - qc->data.size();
    const std::size_t offsets_at = data_at - 4 - 4 * qc->offsets.size();
    struct corrupt_case {
        std::size_t at;
        char value;
        const char *error;
    };
    const std::size_t first_index = data_at + 4 * (3 + 6);   // paris/is/the/capital/of/france: L = 6
    for (const corrupt_case &c : {corrupt_case{first_index, 9, "Corrupt QA context: passage 0."},
                                  corrupt_case{data_at, 0x7f, "Corrupt QA context: passage 0."},
                                  corrupt_case{offsets_at + 4 + 2, 0x10, "Corrupt QA context: passage 1."},
                                  corrupt_case{offsets_at - 1, '\x80', "Truncated QA context."}}) {
        qv_test::ErrorRecorder errors;
        std::string changed = bytes;
        changed[c.at] = c.value;
        FILE *in = qv_test::stream_of(changed);
        EXPECT_EQ(read_qacontext(in), nullptr) << c.at;
        p_fclose(in);
        EXPECT_EQ(errors.last(), c.error) << c.at;
    }
    rm_qacontext(qc, 0);
}

TEST_F(Qacontext, WritesReportEveryDeviceFailure)
{
    qacontext *qc = build_from(kPassages);
    ASSERT_NE(qc, nullptr);
    const std::string whole = qv_test::run_write_failure_loop([qc](FILE *f) { return write_qacontext(f, qc) == 1; }, 256);
    EXPECT_EQ(whole, bytes_of(qc));
    EXPECT_EQ(save_qacontext("/dev/full", qc), 0);
    qacontext *empty = init_qacontext();
    FILE *f = tmpfile();
    EXPECT_EQ(write_qacontext(f, empty), 0);   // no alphabet, no table: nothing to write
    p_fclose(f);
    rm_qacontext(empty, 0);
    rm_qacontext(qc, 0);
}

}  // namespace
