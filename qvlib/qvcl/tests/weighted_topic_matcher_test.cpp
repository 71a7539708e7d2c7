// The weighted topic matcher: whole phrases and word shares summed per document, stop words
// and words holding '/' never shares, topics cut at the separator and the topic filter, the
// 200-document accumulator, the record (version 3 only, every cut, damaged tables), its
// writers against a failing device, and the inspection shell.
#include "qvcl/weighted_topic_matcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/tests/topic_fixture.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using qv_test::bytes_written_by;

struct Row {
    int32_t relevancy;
    std::string full, data;
    bool operator==(const Row &) const = default;
};

void PrintTo(const Row &r, std::ostream *out)
{
    *out << "{" << r.relevancy << "," << r.full << "," << r.data << "}";
}

new_aclmatcher *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_new_aclmatcher);
}

// Topic codes by the topic's first letter: 'c' 10, 't' 20, else 30.
int32_t code_by_letter(const char *topic)
{
    return topic[0] == 'c' ? 10 : topic[0] == 't' ? 20 : 30;
}

class WeightedTopics : public TopicFixture {
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TopicFixture::SetUp());
        result_ = init_new_aclm_result(10);
    }
    void TearDown() override
    {
        for (new_aclmatcher *m : made_)
            rm_new_aclmatcher(m, m->owner);
        rm_new_aclm_result(result_, result_->owner);
        TopicFixture::TearDown();
    }
    new_aclmatcher *build(const std::string &source, const char *separator = "|",
                          aclm_topic_function f = nullptr, tokenizer_o *tk = nullptr, const char *cs = nullptr)
    {
        const std::string path = dir_.write("topics.txt", source);
        new_aclmatcher *m = new_build_from_file_aclmatcher(path.c_str(), tk != nullptr ? tk : tk_, stop_.c_str(), cs, 0,
                                                           separator, f);
        if (m != nullptr)
            made_.push_back(m);
        return m;
    }
    std::vector<Row> find(const new_aclmatcher *m, const char *text, uint32_t max_rows = 10,
                          std::vector<int32_t> filter = {})
    {
        const uint32_t n = afind_new_aclmatcher(result_, text, static_cast<uint32_t>(filter.size()), filter.data(), m,
                                                engine_, max_rows);
        EXPECT_EQ(n, get_nb_elt_aclm_result(result_));
        std::vector<Row> rows;
        d_string *full = init_d_string(10), *data = init_d_string(10);
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(get_fullstring_new_aclm_result(full, i, result_), 1);
            EXPECT_EQ(get_data_new_aclm_result(data, i, result_), 1);
            rows.push_back({get_relevancy_new_aclm_result(i, result_), get_buff_d_string(full),
                            get_buff_d_string(data)});
        }
        free_d_string(full);
        free_d_string(data);
        return rows;
    }
    std::string shell(const new_aclmatcher *m, std::string commands)
    {
        FILE *in = fmemopen(commands.data(), commands.size(), "r");
        const std::string out = bytes_written_by([&](FILE *f) { debug_struct_new_aclmatcher(f, in, m); });
        fclose(in);
        return out;
    }

    aclm_result *result_ = nullptr;
    std::vector<new_aclmatcher *> made_;
};

TEST_F(WeightedTopics, WholePhrasesAndWordSharesAddUpPerDocument)
{
    new_aclmatcher *m = build("new york,place/ny\nnew york,city/ny\nyork,uk\nthe city,x\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nb_docs, 4u);
    // Two entries with one phrase: one term, two postings; the phrase and both its words.
    EXPECT_EQ(find(m, "in new york"), (std::vector<Row>{{180, "new york", "place/ny"},
                                                        {180, "new york", "city/ny"},
                                                        {100, "york", "uk"}}));
    // One of its words alone: 40; a phrase of one word has only its whole posting.
    EXPECT_EQ(find(m, "new"), (std::vector<Row>{{40, "new york", "place/ny"}, {40, "new york", "city/ny"}}));
    // A stop word is never a share: "city" takes the whole 80, "the" alone finds nothing.
    EXPECT_EQ(find(m, "city"), (std::vector<Row>{{80, "the city", "x"}}));
    EXPECT_TRUE(find(m, "the").empty());
    EXPECT_EQ(find(m, "the city"), (std::vector<Row>{{180, "the city", "x"}}));
    // A term found twice counts twice.
    EXPECT_EQ(find(m, "city and city"), (std::vector<Row>{{160, "the city", "x"}}));
    EXPECT_TRUE(find(m, "nothing here").empty());
    EXPECT_TRUE(find(m, "new york", 0).empty());
    EXPECT_EQ(find(m, "new york", 1), (std::vector<Row>{{180, "new york", "place/ny"}}));
}

TEST_F(WeightedTopics, NearMissesOfLongPhrasesAndWordsFindNothingOfThem)
{
    auto *m = build(kNearTopics);
    ASSERT_NE(m, nullptr);
    expect_near_misses_find_nothing_of_them([&](const char *text) { return find(m, text); });
}

TEST_F(WeightedTopics, WordsHoldingSlashesNeverShare)
{
    // The test kind keeps '/' inside its words. "a/b" is a good partial word by its first
    // byte, but the only words without '/' are stop words (g = 0): no share is written.
    tokenizer_o *words = qv_test::make_test_words_tokenizer();
    new_aclmatcher *m = build("the of a/b,t1\nx/y,t2\nc/d e,t3\n", "|", nullptr, words);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->nb_docs, 3u);
    // Terms: "the/of" whole (no share), "e" whole; "x/y" alone makes no term.
    EXPECT_EQ(m->nb_terms, 2u);
    EXPECT_EQ(find(m, "the of"), (std::vector<Row>{{100, "the of a/b", "t1"}}));
    EXPECT_EQ(find(m, "e"), (std::vector<Row>{{100, "c/d e", "t3"}}));
    EXPECT_TRUE(find(m, "a/b x/y").empty());
    rm_tokenizer_o(words, 0);
}

TEST(WeightedTopicPieces, DataIsCutAtEverySeparator)
{
    struct Case {
        const char *data, *separator;
        std::vector<std::string> topics;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"car|toy", "|", {"car", "toy"}, {10, 20}},
        {"car|", "|", {"car"}, {10}},              // no empty last piece
        {"car||toy", "|", {"car", "", "toy"}, {10, 30, 20}},
        {"|", "|", {""}, {30}},
        {"", "|", {}, {}},                          // empty data: no topic
        {"car, toy, x", ", ", {"car", "toy", "x"}, {10, 20, 30}},
        {"car|toy", "", {"car|toy"}, {10}},         // an empty separator leaves the data whole
    };
    dl_tab *codes = init_dl_tab(1);
    d_string *buffer = init_d_string(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        const uint32_t n = get_topic_info_aclmatcher(codes, buffer, c.data, c.separator, code_by_letter);
        ASSERT_EQ(n, c.topics.size());
        const char *text = get_buff_d_string(buffer);
        for (uint32_t i = 0; i < n; i++, text += strlen(text) + 1) {
            EXPECT_EQ(text, c.topics[i]);
            EXPECT_EQ(get_at_dl_tab(codes, i), c.codes[i]);
        }
    }
    // The topic function sees the rest of the line from its topic on; by default every code is 1.
    static std::vector<std::string> seen;
    seen.clear();
    get_topic_info_aclmatcher(codes, buffer, "a|b|c", "|", [](const char *topic) {
        seen.emplace_back(topic);
        return 0;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"a|b|c", "b|c", "c"}));
    EXPECT_EQ(get_topic_info_aclmatcher(codes, buffer, "a|b", "|", nullptr), 2u);
    EXPECT_EQ(get_at_dl_tab(codes, 0), 1);
    EXPECT_EQ(get_at_dl_tab(codes, 1), 1);
    EXPECT_EQ(local_topic_callback("anything"), 1);
    free_dl_tab(codes);
    free_d_string(buffer);
}

TEST_F(WeightedTopics, FilterCodesChooseDocumentsAndTheirTopic)
{
    new_aclmatcher *m = build("red boat,colour|thing\nblue boat,colour\ngreen boat,\nboat,||toy\n", "|",
                              code_by_letter);
    ASSERT_NE(m, nullptr);
    // No filter: every document with a topic, showing its first one; empty data gives no row.
    EXPECT_EQ(find(m, "boat"),
              (std::vector<Row>{{100, "boat", ""}, {40, "red boat", "colour"}, {40, "blue boat", "colour"}}));
    // A filter: the documents carrying one of its codes, with their first topic of those codes.
    EXPECT_EQ(find(m, "boat", 10, {20}), (std::vector<Row>{{100, "boat", "toy"}, {40, "red boat", "thing"}}));
    EXPECT_EQ(find(m, "boat", 10, {99}), std::vector<Row>{});
    EXPECT_EQ(find(m, "red boat", 10, {30, 10}), (std::vector<Row>{{180, "red boat", "colour"},
                                                                   {100, "boat", ""},
                                                                   {40, "blue boat", "colour"}}));
    EXPECT_EQ(is_right_topic_aclmatcher(2, 0, nullptr, m), 1);
    const int32_t ten = 10;
    EXPECT_EQ(is_right_topic_aclmatcher(2, 1, &ten, m), 0);
    EXPECT_EQ(is_right_topic_aclmatcher(1, 1, &ten, m), 1);
    EXPECT_EQ(is_right_topic_aclmatcher(99, 1, &ten, m), 0);

    // The default topic function: code 1 for every topic.
    new_aclmatcher *plain = build("red boat,colour|thing\ngreen boat,\n");
    EXPECT_EQ(find(plain, "boat", 10, {1}), (std::vector<Row>{{40, "red boat", "colour"}}));
}

TEST_F(WeightedTopics, AccumulatorHoldsTwoHundredDocumentsRarestTermsFirst)
{
    std::string source;
    for (int i = 0; i < 250; i++)
        source += "common other x" + std::to_string(i) + ",t" + std::to_string(i) + "\n";
    for (int i = 0; i < 20; i++)
        source += "common y" + std::to_string(i) + ",u" + std::to_string(i) + "\n";
    new_aclmatcher *m = build(source);
    ASSERT_NE(m, nullptr);
    aclm_result *big = init_new_aclm_result(300);
    std::swap(big, result_);
    // (The words stand apart: the classifier's hashed dictionary may answer an absent
    // "common/x5" with the info of a stored "common/y5".)
    // Rarest first: x230 and x5 take their documents, then "common" fills the table up to
    // 200 with its lowest documents (0-198 without 5); 199 stays out, 230 stays in.
    std::vector<Row> rows = find(m, "x230, x5; common", 300);
    ASSERT_EQ(rows.size(), 200u);
    EXPECT_EQ(rows[0], (Row{26 + 26, "common other x5", "t5"}));
    EXPECT_EQ(rows[1], (Row{26 + 26, "common other x230", "t230"}));
    EXPECT_EQ(rows[2], (Row{26, "common other x0", "t0"}));
    EXPECT_EQ(rows[199], (Row{26, "common other x198", "t198"}));
    // The rarest term alone has more than 200: its 200 lowest documents; the later "common"
    // only raises them, so no "common y" document enters.
    rows = find(m, "other common", 300);
    ASSERT_EQ(rows.size(), 200u);
    for (uint32_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(rows[i], (Row{52, "common other x" + std::to_string(i), "t" + std::to_string(i)}));
    // Documents that fail the filter take no room: "common" alone under the y documents' code.
    const auto by_letter_u = [](const char *topic) { return topic[0] == 'u' ? 7 : 8; };
    new_aclmatcher *coded = build(source, "|", by_letter_u);
    rows = find(coded, "common", 300, {7});
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0], (Row{40, "common y0", "u0"}));
    std::swap(big, result_);
    rm_new_aclm_result(big, 0);
}

TEST_F(WeightedTopics, CaseSemanticsLowerPhrasesAndTexts)
{
    std::string alphabet = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        alphabet += std::string{c, static_cast<char>(c + 32), '\n'};
    case_semantic *cs = load_from_txt_file_case_semantic(dir_.write("case.txt", alphabet + "\n").c_str());
    ASSERT_NE(cs, nullptr);
    const std::string path = dir_.at("case.bin");
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_TRUE(write_file_type(out, 1, CASE_SEMANTIC_TYPE) && write_case_semantic(out, cs));
    fclose(out);
    rm_case_semantic(cs, 0);
    qv_test::ErrorRecorder errors;
    new_aclmatcher *m = build("New York,Place\nno comma\n", "|", nullptr, nullptr, path.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(errors.count(), 0u);   // with case semantics a line without a comma is dropped silently
    EXPECT_EQ(m->nb_docs, 1u);
    EXPECT_EQ(find(m, "NEW YORK"), (std::vector<Row>{{180, "new york", "Place"}}));
    EXPECT_EQ(build("x,y\n", "|", nullptr, nullptr, dir_.at("none").c_str()), nullptr);
}

TEST_F(WeightedTopics, BuildReportsBadSourcesAndLeavesNoFiles)
{
    qv_test::ErrorRecorder errors;
    new_aclmatcher *m = build("no comma here\nboat,b\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(errors.raised().front().text, "Incorrect syntax on line no comma here");
    EXPECT_EQ(m->nb_docs, 1u);   // the bad line takes no document number
    EXPECT_EQ(find(m, "boat"), (std::vector<Row>{{100, "boat", "b"}}));
    const std::string missing = dir_.at("none.txt");
    EXPECT_EQ(new_build_from_file_aclmatcher(missing.c_str(), tk_, stop_.c_str(), nullptr, 0, "|", nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing);
    EXPECT_EQ(build("\n,\n... ,x\n"), nullptr);   // no term at all
    EXPECT_EQ(errors.last(), "No term in " + dir_.at("topics.txt"));
    for (const char *name : {"aclower.txt", "build_naclm.txt", "abuild_naclm.txt", "sort_naclm.txt",
                             "ready_aclm.txt", "input_aclm.txt"})
        EXPECT_NE(access(name, F_OK), 0) << name;
}

TEST_F(WeightedTopics, FileReadsBackAndRefusesOtherVersions)
{
    new_aclmatcher *m = build("new york,place/ny\nnew york,city/ny\nyork,uk|gb\nthe city,x\nboat,\n");
    ASSERT_NE(m, nullptr);
    const std::string path = dir_.at("topics.nacl");
    ASSERT_EQ(save_new_aclmatcher(path.c_str(), m), 1);
    new_aclmatcher *back = load_new_aclmatcher(path.c_str());
    ASSERT_NE(back, nullptr);
    made_.push_back(back);
    for (const char *text : {"in new york", "the city", "york", "boat", ""})
        EXPECT_EQ(find(back, text), find(m, text)) << text;
    EXPECT_EQ(shell(back, "DOC: 2\nTERM: 0\n"), shell(m, "DOC: 2\nTERM: 0\n"));

    std::string bytes = qv_test::bytes_of_file(path).substr(8);
    qv_test::ErrorRecorder errors;
    for (char version : {1, 2, 4}) {
        std::string other = bytes;
        other[4] = version;
        EXPECT_EQ(read_bytes(other), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version");
    }
    std::string other = bytes;
    other[0] = 0;
    EXPECT_EQ(read_bytes(other), nullptr);
    EXPECT_EQ(errors.last(), "Unknown type");
    // Every byte of the record's first and last 512 (its own fields), about three hundred
    // between (mostly the stop list and the phrase matcher's classifier).
    std::vector<size_t> points;
    for (size_t at = 0; at < bytes.size(); at += at < 512 || at + 512 >= bytes.size() ? 1 : bytes.size() / 300 + 1)
        points.push_back(at);
    for (size_t cut : points)
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr) << cut;
    // Bytes flipped: a clean refusal or a matcher that answers, never a fault.
    for (size_t at : points) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
        if (new_aclmatcher *read = read_bytes(damaged)) {
            find(read, "in new york the city york boat");
            shell(read, "DOC: 0\nDOC: 4\nTERM: 0\nTERM: 5\nSTRING: 4\n");
            rm_new_aclmatcher(read, read->owner);
        }
    }
    const std::string missing = dir_.at("none.nacl");
    EXPECT_EQ(load_new_aclmatcher(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing);
    const std::string wrong = dir_.write("wrong.nacl", std::string("\1\0\0\0\4\0\0\0", 8) + bytes);
    EXPECT_EQ(load_new_aclmatcher(wrong.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + wrong + ".");
}

TEST_F(WeightedTopics, ReaderChecksTheTablesItFollows)
{
    new_aclmatcher *m = build("york,uk\nnew york,ny\n");
    ASSERT_NE(m, nullptr);
    qv_test::ErrorRecorder errors;
    const auto refused = [&](const std::function<void(new_aclmatcher *)> &damage, const char *reason) {
        new_aclmatcher *copy = read_bytes(bytes_written_by([&](FILE *f) { write_new_aclmatcher(f, m); }));
        ASSERT_NE(copy, nullptr);
        damage(copy);
        const std::string bytes = bytes_written_by([&](FILE *f) { write_new_aclmatcher(f, copy); });
        rm_new_aclmatcher(copy, copy->owner);
        EXPECT_EQ(read_bytes(bytes), nullptr) << reason;
        EXPECT_EQ(errors.last(), std::string("Corrupt weighted topic matcher: ") + reason);
    };
    refused([](new_aclmatcher *c) { c->doc_info_starts[1] = 99; }, "document-info start outside the table");
    refused([](new_aclmatcher *c) { c->doc_info[1] = 99; }, "topic outside the topic texts");
    refused([](new_aclmatcher *c) { c->doc_info[c->doc_info_size - 1] = 5; }, "document topics without their end");
    refused([](new_aclmatcher *c) { c->full_offsets[0] = 99; }, "full-string offset outside the strings");
    refused([](new_aclmatcher *c) { c->full_strings[c->full_size - 1] = 'x'; }, "full strings not ended by a byte 0");
    refused([](new_aclmatcher *c) { c->posting_counts[0] = 50; }, "posting list outside the postings");
    refused([](new_aclmatcher *c) { c->posting_docs[0] = 7; },
            "posting documents out of range or out of order");
    refused([](new_aclmatcher *c) { c->nb_posting_starts = 1; }, "fewer posting lists than terms");
}

// Records and files cut short by the device are never reported as written.
TEST_F(WeightedTopics, WritersReportEveryFailedWrite)
{
    new_aclmatcher *m = build("new york,place/ny\nyork,uk|gb\n");
    ASSERT_NE(m, nullptr);
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_new_aclmatcher(f, m) == 1; }, 256);
    new_aclmatcher *back = read_bytes(whole);
    ASSERT_NE(back, nullptr);
    made_.push_back(back);
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_new_aclmatcher(path.c_str(), m) == 1; },
                                   64);
}

// A refused allocation while a matcher is built or read gives null and leaks nothing.
TEST_F(WeightedTopics, BuilderAndReaderSurviveRefusedAllocations)
{
    qv_test::ErrorRecorder errors;   // parts may report a refusal in their own words too
    const std::string source = dir_.write("topics.txt", "new york,place|city\nyork,uk\nthe city,x\n");
    qv_test::run_sampled_fault_loop(
        [&] { return new_build_from_file_aclmatcher(source.c_str(), tk_, stop_.c_str(), nullptr, 0, "|", nullptr); },
        [](new_aclmatcher *m) { rm_new_aclmatcher(m, 0); });
    new_aclmatcher *m = build("new york,place|city\nyork,uk\n");
    const std::string record = bytes_written_by([&](FILE *f) { write_new_aclmatcher(f, m); });
    qv_test::run_sampled_fault_loop([&] { return read_bytes(record); },
                                    [](new_aclmatcher *back) { rm_new_aclmatcher(back, back->owner); });
}

TEST_F(WeightedTopics, InspectionShellAnswersItsCommands)
{
    new_aclmatcher *m = build("new york,place|city\nyork,uk\n");
    ASSERT_NE(m, nullptr);
    // Terms in byte order: new (0), new/york (1), york (2).
    EXPECT_EQ(shell(m, "help\nMATCH: new york\nTERM: 2\nDOC: 0\nSTRING: 1\nTERM: 9\nDOC: -1\nSTRING: 2\n"
                       "nonsense\nq\nhelp\n"),
              "MATCH: string\nhelp\nq\n"
              "Matching new york.\n3 matches:\n[0(0)-0(2)] 0\n[0(0)-1(7)] 1\n[1(4)-1(7)] 2\n"
              "Looking up term 2.\nft=2 tdpos=4\n(doc=0 relevancy=40) (doc=1 relevancy=100) \nEND OF DOCUMENTS\n"
              "Looking up doc 0 (doc_info=0).\n(topic=1,infopos=0)\ndoc info=place\n(topic=1,infopos=6)\n"
              "doc info=city\n"
              "Full string was: york\n"
              "No term 9.\nNo document -1.\nNo document 2.\n");
}

}  // namespace
