// Flatsite files: the record reader's line rules, the writers read back and laid byte for
// byte, and a collection walked into field documents (ig_doc and tqx_doc).
#include "qvix/build/flatsite_coll.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/ig_doc_parsers.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_context.h"
#include "qvix/build/tqx_doc.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

struct Record {
    std::string url, type, content;
    bool operator==(const Record &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Record &r)
{
    return out << "{" << r.url << "|" << r.type << "|" << r.content << "}";
}

struct Strings {
    d_string *url = init_d_string(16), *content = init_d_string(16), *type = init_d_string(16);
    ~Strings()
    {
        free_d_string(url);
        free_d_string(content);
        free_d_string(type);
    }
};

struct Tags {
    const char *url_end = "";
    const char *default_type = "";
    const char *end = FLATSITE_END;
    const char *url_start = FLATSITE_URL;
};

// Every record the reader gives for the text, with the writers' tag set.
std::vector<Record> records_of(const std::string &text, const Tags &tags = {})
{
    FILE *file = qv_test::stream_of(text);
    Strings s;
    std::vector<Record> records;
    while (get_next_doc_flatsite(s.url, s.content, s.type, file, FLATSITE_START, tags.end, tags.url_start,
                                 tags.url_end, FLATSITE_TYPE, "", tags.default_type) == 1)
        records.push_back({get_buff_d_string(s.url), get_buff_d_string(s.type),
                           std::string(get_buff_d_string(s.content), last_c_d_string(s.content))});
    fclose(file);
    return records;
}

struct ReaderCase {
    const char *what;
    std::string text;
    Tags tags;
    int preserve;
    std::vector<Record> want;
};

class FlatsiteReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(FlatsiteReader, ReadsRecords)
{
    const ReaderCase &c = GetParam();
    set_preserve_flatsite_tags(c.preserve);
    EXPECT_EQ(records_of(c.text, c.tags), c.want);
    set_preserve_flatsite_tags(0);
}

const std::string kLong(100000, 'w');

INSTANTIATE_TEST_SUITE_P(
    Lines, FlatsiteReader,
    ::testing::Values(
        ReaderCase{"a record whose end line is missing is lost",
                   "FLATSITE_START\nDB_DOC_URL=u1\na\nFLATSITE_END\nFLATSITE_START\nDB_DOC_URL=u2\nb\n",
                   {}, 0, {{"u1", ".", "a\n"}}},
        ReaderCase{"the default type, replaced by a type line",
                   "FLATSITE_START\nx\nFLATSITE_END\nFLATSITE_START\nDB_DOC_TYPE=xml\ny\nFLATSITE_END\n",
                   {"", "txt"}, 0, {{"", ".txt", "x\n"}, {"", ".xml", "y\n"}}},
        ReaderCase{"a shorter type after a longer one leaves nothing of it",
                   "FLATSITE_START\nDB_DOC_TYPE=html\na\nFLATSITE_END\nFLATSITE_START\nDB_DOC_TYPE=txt\nb\nFLATSITE_END\n"
                   "FLATSITE_START\nc\nFLATSITE_END\n",
                   {}, 0, {{"", ".html", "a\n"}, {"", ".txt", "b\n"}, {"", ".", "c\n"}}},
        ReaderCase{"dropped lines leave, the title stays; the last URL line counts",
                   "FLATSITE_START\nDB_DOC_URL=a\nDB_DOC_DATE=20260101\nQV_CRAWLER_DATE=9\nDB_DOC_TITLE=T\n"
                   "DB_DOC_LEN=3\nDB_DOC_URL=b\nabc\nFLATSITE_END\n",
                   {}, 0, {{"b", ".", "DB_DOC_TITLE=T\nabc\n"}}},
        ReaderCase{"preserved tags stay in their place",
                   "FLATSITE_START\nDB_DOC_URL=a\nDB_DOC_TYPE=txt\nDB_DOC_LEN=3\nabc\nFLATSITE_END\n",
                   {}, 1, {{"a", ".txt", "DB_DOC_URL=a\nDB_DOC_TYPE=txt\nDB_DOC_LEN=3\nabc\n"}}},
        ReaderCase{"every trailing CR and LF goes; lines outside records are ignored",
                   "junk\r\nFLATSITE_START\r\nDB_DOC_URL=u\r\r\nl1\r\n\r\nl2\r\r\nFLATSITE_END\r\nmore junk\n",
                   {}, 0, {{"u", ".", "l1\n\nl2\n"}}},
        ReaderCase{"an end tag ending the URL line is cut; one elsewhere is kept",
                   "FLATSITE_START\nDB_DOC_URL=http://a/</u>\nx\nFLATSITE_END\n"
                   "FLATSITE_START\nDB_DOC_URL=http://</u>b\ny\nFLATSITE_END\n",
                   {"</u>"}, 0, {{"http://a/", ".", "x\n"}, {"http://</u>b", ".", "y\n"}}},
        ReaderCase{"an end line outside a record gives an empty record", "FLATSITE_END\n", {}, 0, {{"", ".", ""}}},
        ReaderCase{"equal start and end tags never end a record",
                   "FLATSITE_START\na\nFLATSITE_START\nb\n", {"", "", FLATSITE_START}, 0, {}},
        ReaderCase{"an empty URL start tag names no line",
                   "FLATSITE_START\nDB_DOC_URL=u\ntext\nFLATSITE_END\n", {"", "", FLATSITE_END, ""}, 0,
                   {{"", ".", "DB_DOC_URL=u\ntext\n"}}},
        ReaderCase{"a line of any length", "FLATSITE_START\n" + kLong + "\nFLATSITE_END", {}, 0,
                   {{"", ".", kLong + "\n"}}},
        ReaderCase{"a tag-like text line loses the one backslash its writer added; other lines keep theirs",
                   "FLATSITE_START\n\\FLATSITE_END\n\\\\DB_DOC_URL=x\n\\DB_DOC_TYPE=t\r\n\\plain\n\\\n"
                   "FLATSITE_END\n",
                   {}, 0, {{"", ".", "FLATSITE_END\n\\DB_DOC_URL=x\nDB_DOC_TYPE=t\n\\plain\n\\\n"}}},
        ReaderCase{"the escape follows the reader's own tags",
                   "FLATSITE_START\n\\</doc>\n\\FLATSITE_END\n</doc>\n", {"", "", "</doc>"}, 0,
                   {{"", ".", "</doc>\n\\FLATSITE_END\n"}}}),
    [](const ::testing::TestParamInfo<ReaderCase> &info) { return "case" + std::to_string(info.index); });

TEST(FlatsiteWriters, RecordsReadBackAndLayTheirLinesInOrder)
{
    flatsite_record record;
    record.url = "http://h/p";
    record.type = "html";
    record.title = "Title";
    record.date = 86400 * 365;   // 1971-01-01 UTC
    record.crawl_time = 42;
    record.content = "line1\nline2";
    record.length = 11;
    record.with_length = 1;
    const std::string bytes =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_record_flatsite(f, &record) == 1; });
    EXPECT_EQ(bytes, "FLATSITE_START\nDB_DOC_URL=http://h/p\nDB_DOC_DATE=19710101\nQV_CRAWLER_DATE=42\n"
                     "DB_DOC_TITLE=Title\nDB_DOC_TYPE=html\nDB_DOC_LEN=11\nline1\nline2\nFLATSITE_END\n");
    EXPECT_EQ(records_of(bytes), (std::vector<Record>{{"http://h/p", ".html", "DB_DOC_TITLE=Title\nline1\nline2\n"}}));

    record.continuation = 1;
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_record_flatsite(f, &record), 1); }),
              "line1\nline2\n");

    EXPECT_EQ(qv_test::run_write_failure_loop([](FILE *f) { return write_text_doc_flatsite(f, "sgml", "u", "t") == 1; }),
              "FLATSITE_START\nDB_DOC_TYPE=sgml\nDB_DOC_URL=u\nt\nFLATSITE_END\n");
    EXPECT_EQ(qv_test::bytes_written_by([](FILE *f) { EXPECT_EQ(write_text_doc_flatsite(f, "txt", "", "t"), 1); }),
              "FLATSITE_START\nDB_DOC_TYPE=txt\nt\nFLATSITE_END\n");
}

// A text whose lines look like the record's own boundaries and tags comes back whole: each
// such line was written with one more backslash (it ended the record, or gave it a URL).
TEST(FlatsiteWriters, TagLikeTextLinesComeBackWhole)
{
    const std::string text = "a\nFLATSITE_END\nDB_DOC_URL=evil\n\\FLATSITE_START\nFLATSITE_END\r\nb";
    flatsite_record record;
    record.url = "u";
    record.content = text.c_str();
    record.length = text.size();
    const std::string bytes =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_record_flatsite(f, &record) == 1; });
    EXPECT_EQ(bytes, "FLATSITE_START\nDB_DOC_URL=u\na\n\\FLATSITE_END\n\\DB_DOC_URL=evil\n\\\\FLATSITE_START\n"
                     "\\FLATSITE_END\r\nb\nFLATSITE_END\n");
    EXPECT_EQ(records_of(bytes),
              (std::vector<Record>{{"u", ".", "a\nFLATSITE_END\nDB_DOC_URL=evil\n\\FLATSITE_START\nFLATSITE_END\nb\n"}}));
    const std::string doc = qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_text_doc_flatsite(f, "txt", "v", text.c_str()) == 1; });
    EXPECT_EQ(records_of(doc),
              (std::vector<Record>{{"v", ".txt", "a\nFLATSITE_END\nDB_DOC_URL=evil\n\\FLATSITE_START\nFLATSITE_END\nb\n"}}));
}

TEST(FlatsiteWriters, CaptureRecords)
{
    capture_record record;
    record.url = "http://h/";
    record.fetch_time = 1000;
    record.body = "<p>";
    record.body_length = 3;
    const capture_header request[] = {{"Host", "h"}};
    const capture_header response[] = {{"Server", "s"}, {"Age", "1"}};
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *f) {
                  return write_capture_record_fetchd(f, &record, request, 1, response, 2, 0) == 1;
              }),
              "QVVER: 1.0\nQVURL: http://h/\nQVDATE: 1000\n\nHost: h\r\n\nServer: s\r\nAge: 1\r\n\nQVLEN: 3\n\n<p>\n\n");
    EXPECT_EQ(qv_test::bytes_written_by(
                  [&](FILE *f) { EXPECT_EQ(write_capture_record_fetchd(f, &record, nullptr, 0, nullptr, 0, 1), 1); }),
              "<p>\n\n");

    const std::string crawled =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_capture_record_crawler(f, &record) == 1; });
    ASSERT_EQ(crawled.rfind("QVVER: 1.0\nQVURL: http://h/\nQVDATE: ", 0), 0u);
    const size_t day_end = crawled.find('\n', 35);
    ASSERT_NE(day_end, std::string::npos);
    EXPECT_EQ(crawled.substr(day_end + 1), "Content-Length: 3\r\nReferer: \r\n\r\n<p>\n\n");
    record.request = "GET / HTTP/1.0\r\n\r\n";
    record.request_length = 18;
    record.response = "HTTP/1.0 200\r\n\r\n<p>";
    record.response_length = 19;
    const std::string stored =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_capture_record_crawler(f, &record), 1); });
    EXPECT_EQ(stored.substr(day_end + 1), "GET / HTTP/1.0\r\n\r\nHTTP/1.0 200\r\n\r\n<p>\n\n");
}

// ---------------------------------------------------------------- the collection

struct Unit {
    std::string url, info, text;
    int32_t type, date, to_date;
};

class FlatsiteCollTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        tokenizer_ = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[-_A-Za-z0-9]"));
        ASSERT_NE(tokenizer_, nullptr);
        alph_ = init_rux_alph();
        ASSERT_NE(alph_, nullptr);
    }
    void TearDown() override
    {
        if (coll_ != nullptr) {
            coll_->rmDocO(coll_, doc_);
            coll_->rmO(coll_, 0);
        }
        rm_coll_context(config_, 0);
        rm_rux_alph(alph_, 0);
        rm_tokenizer_o(tokenizer_, 0);
    }
    void configure(const std::string &fields, const std::string &flatsite)
    {
        FILE *in = qv_test::stream_of(fields);
        config_ = read_config_coll_context(in, "fields");
        fclose(in);
        ASSERT_NE(config_, nullptr);
        for (const char *type : {"txt", "xml"}) {
            set_extension_coll_context(config_, type, type);
            set_parser_coll_context(config_, type, reinterpret_cast<void *>(find_parser_ig_doc(type, nullptr)),
                                    nullptr);
        }
        config_->flatsite_file = dir_.at("docs.flat");
        config_->doc_start = FLATSITE_START;
        config_->doc_end = FLATSITE_END;
        config_->url_start = FLATSITE_URL;
        config_->type_start = FLATSITE_TYPE;
        config_->default_type = "txt";
        FILE *out = fopen(config_->flatsite_file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(flatsite.data(), 1, flatsite.size(), out);
        fclose(out);
    }
    void open(int32_t line_documents)
    {
        coll_ = create_coll_o_flatsite_coll(config_, tokenizer_, nullptr, alph_, line_documents);
        ASSERT_NE(coll_, nullptr);
        EXPECT_EQ(coll_->kind, QV_FLATSITE_COLL_KIND);
        EXPECT_EQ(coll_->getContext(coll_), config_);
        EXPECT_EQ(coll_->getTokenizer(coll_), tokenizer_);
        doc_ = coll_->initDoc_o(coll_);
        ASSERT_NE(doc_, nullptr);
        EXPECT_EQ(doc_->kind, line_documents ? QV_TQX_DOC_KIND : QV_IG_DOC_KIND);
    }
    std::vector<Unit> walk()
    {
        std::vector<Unit> units;
        for (doc_o *d = coll_->firstDoc(coll_, doc_); d != nullptr; d = coll_->nextDoc(coll_, doc_))
            units.push_back({d->getUrl(d), d->getInfo(d), unit_text(), d->getType(d), d->getDate(d), d->getToDate(d)});
        return units;
    }
    std::string unit_text() const;
    std::vector<std::string> first_context_words()
    {
        rux_context *context = init_rux_context();
        std::vector<std::string> words;
        context->level = 0;
        if (doc_->getFirstContext(doc_, context, nullptr) == context)
            for (uint32_t i = 0; i < context->nb_tokens; i++)
                words.push_back(get_string_rux_alph(alph_, static_cast<uint32_t>(get_at_dl_tab(context->tokens, i))));
        rm_rux_context(context, 0);
        return words;
    }

    qv_test::ScratchDir dir_;
    tokenizer_o *tokenizer_ = nullptr;
    rux_alph *alph_ = nullptr;
    coll_context *config_ = nullptr;
    coll_o *coll_ = nullptr;
    doc_o *doc_ = nullptr;
};

}  // namespace

namespace {

std::string FlatsiteCollTest::unit_text() const
{
    const ig_doc *doc = doc_->kind == QV_TQX_DOC_KIND ? static_cast<tqx_doc *>(doc_->object)->doc
                                                      : static_cast<ig_doc *>(doc_->object);
    return get_buff_d_string(doc->text);
}

const char kFields[] = "std:title:title\nstd:body:body\nbol:lang\ninfo:pdate\ninfo:pend\n";

TEST_F(FlatsiteCollTest, WalksRecordsIntoFieldDocuments)
{
    configure(kFields,
              "FLATSITE_START\nDB_DOC_URL=http://a/1\nDB_DOC_TYPE=xml\nDB_DOC_LEN=99\n"
              "<?xml?><doc><title>First Page</title><body>Hello world</body><lang>en</lang>"
              "<pdate>20260101</pdate><pend>20270101</pend></doc>\nFLATSITE_END\n"
              "FLATSITE_START\nDB_DOC_URL=http://a/pdf\nDB_DOC_TYPE=pdf\nskipped: no such type\nFLATSITE_END\n"
              "FLATSITE_START\nDB_DOC_URL=http://a/empty\nFLATSITE_END\n"
              "FLATSITE_START\nDB_DOC_URL=http://a/bad\nDB_DOC_TYPE=xml\n<?xml?><doc><title>x</doc>\nFLATSITE_END\n"
              "FLATSITE_START\nplain text without URL\nFLATSITE_END\n"
              "FLATSITE_START\nDB_DOC_URL=http://a/cut\ncut off by the end of the file\n");
    config_->to_date = 1;
    config_->to_date_field = "pend";
    open(0);

    doc_o *d = coll_->firstDoc(coll_, doc_);
    ASSERT_EQ(d, doc_);
    EXPECT_STREQ(d->getUrl(d), "http://a/1");
    EXPECT_STREQ(d->getInfo(d), "pdate=20260101\npend=20270101\n");
    EXPECT_EQ(d->getType(d), 0);
    EXPECT_EQ(d->getDate(d), 20260101);
    EXPECT_EQ(d->getToDate(d), 20270101);
    EXPECT_EQ(d->getIntSorter(d), 0);
    const std::string title = unit_text();
    EXPECT_EQ(title.rfind("First Page", 0), 0u) << title;
    EXPECT_NE(title.find("xybt-lang-x101x110"), std::string::npos) << title;
    EXPECT_EQ(first_context_words(), (std::vector<std::string>{"first", "page", "xybt-lang-x101x110"}));

    std::vector<Unit> rest;
    for (d = coll_->nextDoc(coll_, doc_); d != nullptr; d = coll_->nextDoc(coll_, doc_))
        rest.push_back({d->getUrl(d), d->getInfo(d), unit_text(), d->getType(d), d->getDate(d), d->getToDate(d)});
    ASSERT_EQ(rest.size(), 2u);
    // The body unit continues the first record: no URL, so no new document.
    EXPECT_EQ(rest[0].url, "");
    EXPECT_EQ(rest[0].type, 1);
    EXPECT_EQ(rest[0].text.rfind("Hello world", 0), 0u);
    // A record without URL is a document of its own.
    EXPECT_EQ(rest[1].url, "#2");
    EXPECT_EQ(rest[1].type, 1);
    EXPECT_EQ(rest[1].text.rfind("plain text without URL", 0), 0u);
    EXPECT_EQ(rest[1].date, 0);
    EXPECT_EQ(coll_->nextDoc(coll_, doc_), nullptr);   // the file is read once
}

TEST_F(FlatsiteCollTest, LineDocumentsTakeTheDateFunctionAndTheLineMode)
{
    configure("tqx:lines:body\nstd:title:title\n",
              "FLATSITE_START\nDB_DOC_URL=u\nDB_DOC_TYPE=xml\n<?xml?><d><body>w1/w2</body><title>T</title>"
              "<pdate>7</pdate><pend>9</pend></d>\nFLATSITE_END\n");
    config_->to_date = 1;
    config_->to_date_field = "pend";
    open(1);
    auto *tqx = static_cast<tqx_doc *>(doc_->object);
    doc_o *d = coll_->firstDoc(coll_, doc_);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->getUrl(d), "u");
    EXPECT_EQ(d->getDate(d), 7);
    EXPECT_EQ(d->getToDate(d), 0);
    EXPECT_EQ(tqx->line_mode, 1);   // the body unit is of the tqx: type
    EXPECT_EQ(first_context_words(), (std::vector<std::string>{"w1", "w2"}));
    d = coll_->nextDoc(coll_, doc_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getType(d), 1);
    EXPECT_EQ(tqx->line_mode, 0);   // the title unit is not
    EXPECT_EQ(coll_->nextDoc(coll_, doc_), nullptr);
}

// A NUL in a record's content is a blank: the text after it is indexed, apart from the
// word before it; so is a CR inside a line.
TEST_F(FlatsiteCollTest, ANulOrACarriageReturnInsideARecordSeparatesWords)
{
    const std::string record =
        std::string("FLATSITE_START\nDB_DOC_URL=u\nbefore\0after vary by\rstate\nFLATSITE_END\n", 68);
    configure("std:body:body\n", record);
    open(0);
    ASSERT_NE(coll_->firstDoc(coll_, doc_), nullptr);
    EXPECT_EQ(first_context_words(), (std::vector<std::string>{"before", "after", "vary", "by", "state"}));
}

TEST_F(FlatsiteCollTest, AFileThatCannotBeOpenedIsReported)
{
    configure(kFields, "");
    config_->flatsite_file = dir_.at("missing");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(create_coll_o_flatsite_coll(config_, tokenizer_, nullptr, alph_, 0), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unable to open " + config_->flatsite_file));
    EXPECT_EQ(tokenizer_->count, 1);   // the holder's own use alone: the one taken was given back
}

TEST_F(FlatsiteCollTest, WithoutATokenizerTheLatin1WordsAreKept)
{
    configure(kFields, "FLATSITE_START\nDB_DOC_URL=u\n<x>\nl'\xe9t\xe9 na\xefve\n</x>\nFLATSITE_END\n");
    coll_ = create_coll_o_flatsite_coll(config_, nullptr, nullptr, alph_, 0);
    ASSERT_NE(coll_, nullptr);
    tokenizer_o *made = coll_->getTokenizer(coll_);
    ASSERT_NE(made, nullptr);
    token *t = getToken_tokenizer_o(made);
    std::vector<std::string> words;
    const char *text = "l'\xe9t\xe9, na\xefve+x_1";
    for (token *at = first_token_tokenizer_o(made, t, text); at != nullptr; at = next_token_tokenizer_o(made, t, text))
        words.emplace_back(get_buff_d_string(at->text));
    rmToken_tokenizer_o(made, t, 0);
    EXPECT_EQ(words, (std::vector<std::string>{"l'\xe9t\xe9", "na\xefve", "x_1"}));
    doc_ = coll_->initDoc_o(coll_);
}

}  // namespace

namespace {

TEST_F(FlatsiteCollTest, APreprocessorPluginConvertsTheContentBeforeTheParse)
{
    configure(kFields, "FLATSITE_START\nDB_DOC_URL=u\nhello\nFLATSITE_END\n");
    add_preprocessor_plugin_coll_context(
        config_, {"txt"}, ("perl " + qv_test::source_path("qvlib/qvix/tests/testdata/upper_plugin.pl")).c_str());
    open(0);
    const std::vector<Unit> units = walk();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].url, "u");
    EXPECT_EQ(units[0].text.rfind("txt:HELLO", 0), 0u) << units[0].text;
}

}  // namespace

namespace {

// A record without a type line under no default type has the type "." alone: only the
// extension "all" takes it.
struct UntypedCase {
    bool register_all;
    size_t units;
};
class FlatsiteUntyped : public FlatsiteCollTest, public ::testing::WithParamInterface<UntypedCase> {};

TEST_P(FlatsiteUntyped, RecordsWithoutTypeNeedTheExtensionAll)
{
    configure(kFields, "FLATSITE_START\nDB_DOC_URL=u\nsome text\nFLATSITE_END\n");
    config_->default_type.clear();
    if (GetParam().register_all) {
        set_extension_coll_context(config_, "all", "txt");
        set_parser_coll_context(config_, "txt", reinterpret_cast<void *>(txt_parser_ig_doc), nullptr);
    }
    open(0);
    EXPECT_EQ(walk().size(), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(Types, FlatsiteUntyped, ::testing::Values(UntypedCase{false, 0}, UntypedCase{true, 1}));

}  // namespace
