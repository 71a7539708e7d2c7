// The result-file index: the documents it makes of a result file, what it does without
// servers, and whole rounds against a real builder server and query server on loopback
// (salvos after single deletions, a document whose entries are all removed, a rebuild,
// the questions of every kind, the deletion of the index).
#include "qvix/client/lrt_index/lrt_index.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_builder.h"
#include "qvix/tests/fake_query_server.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lrt/lrt.h"
#include "qvtest/qv_test_support.h"

namespace {

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The document the index should make, with the default names.
std::string document(const std::string &concepts, const std::string &categories, const std::string &predicates,
                     const std::string &sentiments)
{
    auto yes = [](const std::string &v) { return v.empty() ? "no" : "yes"; };
    return "<doc>\n<concept>" + concepts + "</concept>\n<hasconcept>" + yes(concepts) + "</hasconcept>\n<category>" +
           categories + "</category>\n<hascategory>" + yes(categories) + "</hascategory>\n<predicate>" + predicates +
           "</predicate>\n<haspredicate>" + yes(predicates) + "</haspredicate>\n<sentiment>" + sentiments +
           "</sentiment>\n<hassentiment>" + yes(sentiments) +
           "</hassentiment>\n<everything>everything</everything>\n</doc>\n";
}

std::string document_of(lrt_index *index, const char *name)
{
    d_string *text = init_d_string(64);
    const int found = get_document_lrt_index(index, name, text);
    std::string out = found == 1 ? std::string(get_buff_d_string(text), last_c_d_string(text)) : "<none>";
    free_d_string(text);
    return out;
}

// The text of every child of the document element as libxml2 reads it (strictly: a
// document that is not well-formed gives nothing).
std::map<std::string, std::string> fields_read_back(const std::string &document)
{
    std::map<std::string, std::string> fields;
    xmlDoc *doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                                XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET);
    if (doc == nullptr)
        return fields;
    for (xmlNode *node = xmlDocGetRootElement(doc)->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        xmlChar *text = xmlNodeGetContent(node);
        fields[reinterpret_cast<const char *>(node->name)] = reinterpret_cast<const char *>(text);
        xmlFree(text);
    }
    xmlFreeDoc(doc);
    return fields;
}

// An entry parsed from one line, added to the index.
int add_line(lrt_index *index, const char *line)
{
    lrt_file_entry *entry = init_lrt_file_entry();
    EXPECT_EQ(parse_lrt_file_entry(entry, line), 1) << line;
    const int added = add_entry_lrt_index(index, entry);
    free_lrt_file_entry(entry);
    return added;
}

std::set<std::string> set_of(const d_strings *names)
{
    std::set<std::string> out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(names); i++)
        out.insert(get_at_d_strings(nullptr, names, i));
    return out;
}

// An index over a result file in a scratch folder whose servers are not there.
struct OfflineIndex {
    qv_test::ErrorRecorder errors;   // failed connections may warn
    qv_test::ScratchDir dir;
    lrt_index *index = nullptr;
    explicit OfflineIndex(const std::string &lrt)
    {
        if (!lrt.empty())
            write_text(dir.at("r.lrt"), lrt);
        const int port = fake_query_server::closed_port();
        index = open_lrt_index(dir.at("r.lrt").c_str(), "127.0.0.1", port, "127.0.0.1", port, "idx/r");
        EXPECT_NE(index, nullptr);
    }
    ~OfflineIndex() { close_lrt_index(index); }
    OfflineIndex(const OfflineIndex &) = delete;
    OfflineIndex &operator=(const OfflineIndex &) = delete;
};

TEST(LrtIndexDocument, EachFileNameGivesItsFieldsInEntryOrder)
{
    const std::string lrt = "a:CONCEPT:Person:John:[0-3]\n"
                            "b:FILE\n"
                            "a:CONCEPT:Place:Paris:[10-14]\n"
                            "c:CATEGORY:Sports:ball:[3-6]:goal:[10-13]\n"
                            "c:FACT:Meets:Person:John:[0-3]:Person:Mary:[9-12]\n"
                            "c:SENTIMENT_ANALYSIS:0.000000:fine:[0-3]\n"
                            "c:SENTIMENT_ANALYSIS:0.750000:great:[5-9]\n"
                            "c:SENTIMENT_ANALYSIS:-0.500000\n"
                            "c:CONCEPT:Person:John:[0-3]\n"
                            "c:CONCEPT:Person:John:[20-23]\n"
                            "d:FILES\n"
                            "e:CONCEPT:R&D <lab>:x:[0-0]\n"
                            "f\\:g:CATEGORY:A>B\n"
                            "h:CONCEPT:x]]>y:a:[0-0]\n"
                            "h:CONCEPT:]]>:a:[0-0]\n";
    OfflineIndex o(lrt);
    const struct {
        const char *name;
        std::string expected;
    } cases[] = {
        {"a", document("Person;Place", "", "", "")},
        {"b", document("", "", "", "")},   // a FILE entry names the document only
        {"c", document("Person;Person", "Sports", "Meets", "neutral;positive;negative")},
        {"d", document("", "", "", "")},   // a line without a keyword still names its file
        {"e", document("<![CDATA[R&D <lab>]]>", "", "", "")},
        {"f:g", document("", "<![CDATA[A>B]]>", "", "")},
        {"h", document("<![CDATA[x]]]]><![CDATA[>y;]]]]><![CDATA[>]]>", "", "", "")},
        {"missing", "<none>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(document_of(o.index, c.name), c.expected) << c.name;

    // Markup in a value stays text: the documents are well-formed and give the values back.
    const struct {
        const char *name, *field, *value;
    } values[] = {
        {"a", "concept", "Person;Place"},
        {"e", "concept", "R&D <lab>"},
        {"f:g", "category", "A>B"},
        {"h", "concept", "x]]>y;]]>"},
        {"h", "everything", "everything"},
    };
    for (const auto &v : values)
        EXPECT_EQ(fields_read_back(document_of(o.index, v.name))[v.field], v.value) << v.name;
}

void score_text(d_string *out, void *user, double score)
{
    append_sprintf_d_string(out, "%s%.2f", static_cast<const char *>(user), score);
}

TEST(LrtIndexDocument, FieldNamesSeparatorAndScoreTextAreTheCallers)
{
    OfflineIndex o("a:CONCEPT:P:x:[0-0]\na:CONCEPT:Q:y:[1-1]\na:SENTIMENT_ANALYSIS:0.250000\n"
                   "a:SENTIMENT_ANALYSIS:-1.000000\n");
    lrt_index *index = o.index;
    EXPECT_STREQ(get_document_tag_lrt_index(index), "doc");
    EXPECT_EQ(get_field_separator_lrt_index(index), 59);
    EXPECT_EQ(get_salvo_size_lrt_index(index), 64);
    set_document_tag_lrt_index(index, "r");
    set_concept_field_lrt_index(index, "c");
    set_has_concept_field_lrt_index(index, "hc");
    set_category_field_lrt_index(index, "k");
    set_has_category_field_lrt_index(index, "hk");
    set_predicate_field_lrt_index(index, "p");
    set_has_predicate_field_lrt_index(index, "hp");
    set_sentiment_field_lrt_index(index, "s");
    set_has_sentiment_field_lrt_index(index, "hs");
    set_everything_field_lrt_index(index, "all");
    set_everything_value_lrt_index(index, "any&all");
    set_field_separator_lrt_index(index, '|');
    set_field_separator_lrt_index(index, 0x100);   // a NUL byte would cut the text short
    EXPECT_EQ(get_field_separator_lrt_index(index), '|');
    static char prefix[] = "score=";
    set_sentiment_score_to_string_callback_lrt_index(index, score_text, prefix);
    EXPECT_STREQ(get_has_sentiment_field_lrt_index(index), "hs");
    EXPECT_EQ(document_of(index, "a"), "<r>\n<c>P|Q</c>\n<hc>yes</hc>\n<k></k>\n<hk>no</hk>\n<p></p>\n<hp>no</hp>\n"
                                       "<s>score=0.25|score=-1.00</s>\n<hs>yes</hs>\n<all><![CDATA[any&all]]></all>\n</r>\n");
    set_sentiment_score_to_string_callback_lrt_index(index, nullptr, prefix);   // the default again
    EXPECT_NE(document_of(index, "a").find("<s>positive|negative</s>"), std::string::npos);
}

TEST(LrtIndexEntries, RemovedEntriesLeaveTheDocumentAndMarkItsName)
{
    OfflineIndex o("a:CONCEPT:P:x:[0-0]\nb:CONCEPT:Q:y:[1-1]\na:CATEGORY:K\n");
    lrt_index *index = o.index;
    EXPECT_EQ(get_number_of_entries_lrt_index(index), 3u);
    EXPECT_EQ(get_number_of_filenames_lrt_index(index), 2u);
    EXPECT_EQ(remove_entry_lrt_index(index, 0), 1);
    EXPECT_EQ(remove_entry_lrt_index(index, 0), 0);    // already removed
    EXPECT_EQ(remove_entry_lrt_index(index, 99), 0);   // no such entry
    EXPECT_EQ(document_of(index, "a"), document("", "K", "", ""));
    EXPECT_EQ(remove_entry_lrt_index(index, 2), 1);
    EXPECT_EQ(document_of(index, "a"), "<none>");   // nothing left of it
    EXPECT_EQ(add_line(index, "b:FACT:Likes"), 1);
    EXPECT_EQ(document_of(index, "b"), document("Q", "", "Likes", ""));
    lrt_file_entry *blank = init_lrt_file_entry();
    EXPECT_EQ(add_entry_lrt_index(index, blank), 0);   // renders no line
    free_lrt_file_entry(blank);
    EXPECT_EQ(index->modified, (std::vector<std::string>{"a", "b"}));   // each name once, in order

    lrt_file_entry *entry = init_lrt_file_entry();
    dl_tab *numbers = init_dl_tab(4);
    ASSERT_EQ(get_filename_entries_lrt_index(index, "b", numbers), 2u);
    EXPECT_EQ(get_entry_lrt_index(index, static_cast<uint32_t>(get_at_dl_tab(numbers, 1)), entry), 1);
    EXPECT_STREQ(get_fact_predicate_lrt_file_entry(entry), "Likes");
    EXPECT_EQ(get_filename_entries_by_number_lrt_index(index, 0, numbers), 2u);   // "a", removed ones included
    free_dl_tab(numbers);
    free_lrt_file_entry(entry);
}

TEST(LrtIndexOffline, WithoutServersSavesTheFileButReportsTheFailure)
{
    OfflineIndex o("");
    lrt_index *index = o.index;
    EXPECT_EQ(get_number_of_entries_lrt_index(index), 0u);   // a missing file is an empty one
    EXPECT_EQ(add_line(index, "a:CONCEPT:P:x:[0-0]"), 1);
    EXPECT_EQ(save_lrt_index(index), 0);
    EXPECT_EQ(index->status, 0);
    EXPECT_EQ(read_text(o.dir.at("r.lrt")), "a:CONCEPT:P:x:[0-0]\n");
    EXPECT_TRUE(index->modified.empty());   // the file was written: the changes are spent
    EXPECT_TRUE(index->salvo_ids.empty());
    EXPECT_EQ(rebuild_lrt_index(index), 0);
    EXPECT_EQ(delete_lrt_index(index), 0);

    d_strings *names = init_d_strings(4);
    d_strings_add_str(names, "stale");
    using question = uint32_t (*)(lrt_index *, const char *, d_strings *);
    for (question ask : {get_filenames_with_concept_lrt_index, get_filenames_without_concept_lrt_index,
                         get_filenames_with_category_lrt_index, get_filenames_without_category_lrt_index,
                         get_filenames_with_predicate_lrt_index, get_filenames_without_predicate_lrt_index,
                         get_filenames_with_sentiment_lrt_index, get_filenames_without_sentiment_lrt_index}) {
        for (const char *name : {"P", static_cast<const char *>(nullptr)}) {
            EXPECT_EQ(ask(index, name, names), QV_NONE);
            EXPECT_EQ(get_nb_strings_d_strings(names), 0u);
        }
    }
    rm_d_strings(names, 0);
}

// The request each question sends, and the file names read back from the "url" lines of
// the reply.
TEST(LrtIndexQuestions, EachQuestionSendsItsBooleanQueryAndReadsTheUrls)
{
    using fake_query_server::answer;
    const std::string reply = "NB_DOC=2\nurl=a.txt\nrel=1.0\nurl=b:c.txt\nOK\n";
    const struct {
        uint32_t (*question)(lrt_index *, const char *, d_strings *);
        const char *name;
        const char *query;
    } cases[] = {
        {get_filenames_with_concept_lrt_index, "Person", "_concept=\"Person\""},
        {get_filenames_with_category_lrt_index, nullptr, "_hascategory=\"yes\""},
        {get_filenames_without_predicate_lrt_index, "Meets",
         "(AND,_everything:\"everything\",(NOT,_predicate=\"Meets\"))"},
        {get_filenames_without_sentiment_lrt_index, nullptr, "_hassentiment=\"no\""},
        {get_filenames_with_concept_lrt_index, "say \"hi\" {now}", "_concept=\"say \\\"hi\\\" \\{now\\}\""},
    };
    for (const auto &c : cases) {
        fake_query_server::server server({answer({reply}), answer({reply})});
        qv_test::ScratchDir dir;
        write_text(dir.at("r.lrt"), "a.txt:FILE\nb\\:c.txt:FILE\nd.txt:FILE\n");
        lrt_index *index = open_lrt_index(dir.at("r.lrt").c_str(), "127.0.0.1", fake_query_server::closed_port(),
                                          "127.0.0.1", server.port(), "idx/r");
        d_strings *names = init_d_strings(4);
        for (int round = 0; round < 2; round++) {   // the second asks afresh, nothing left of the first
            EXPECT_EQ(c.question(index, c.name, names), 2u) << c.query;
            EXPECT_EQ(set_of(names), (std::set<std::string>{"a.txt", "b:c.txt"}));
        }
        ASSERT_EQ(server.requests().size(), 2u);
        EXPECT_EQ(server.requests()[1], server.requests()[0]);
        const std::string request = server.requests()[0];
        EXPECT_NE(request.find(std::string("QUERY={") + c.query + "}"), std::string::npos) << request;
        EXPECT_NE(request.find("INDEX_PREFIX=\"idx/r\""), std::string::npos) << request;
        EXPECT_NE(request.find("FROM=0 TO=3 "), std::string::npos) << request;   // as many as there are files
        EXPECT_EQ(request.rfind("BSEARCH", 0), 0u) << request;
        rm_d_strings(names, 0);
        close_lrt_index(index);
    }
}

TEST(LrtIndexOffline, NeedsAPathANameAndAReadableFile)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(open_lrt_index(nullptr, "127.0.0.1", 1, "127.0.0.1", 1, "idx"), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Condition failed"));
    EXPECT_EQ(open_lrt_index("/tmp/x.lrt", "127.0.0.1", 1, "127.0.0.1", 1, nullptr), nullptr);
    close_lrt_index(nullptr);
    // something there that does not read as a file is not taken for an empty one: a save
    // would replace it
    qv_test::ScratchDir dir;
    EXPECT_EQ(open_lrt_index(dir.path().c_str(), "127.0.0.1", 1, "127.0.0.1", 1, "idx"), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Unable to read " + dir.path())) << errors.last();
}

// ---------------------------------------------------------------- against the servers

// What the index documents are made of: each value and has-field both a std type and a
// Boolean field of the same name (so that exact-field terms reach its values), and the
// everything field as words.
const std::string kLrtFields = [] {
    std::string fields;
    for (const char *name : {"concept", "hasconcept", "category", "hascategory", "predicate", "haspredicate",
                             "sentiment", "hassentiment"})
        fields += std::string("std:") + name + ":" + name + "\nbol:" + name + "\n";
    return fields + "std:everything:everything\n";
}();

// A builder server (logging every command) and a query server over one scratch root.
struct Servers {
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers{dir.path()};
    builder_test::Builder shared = [this] {
        builder_test::Builder b = builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0);
        set_coll_context_rux_builder(b.get(), builder_test::configuration(kLrtFields));
        set_ext_type_rux_builder(b.get(), "xml", "xml");   // the new configuration's own
        return b;
    }();
    bs_test::Options options{{"-log_prefix", dir.at("bs")}};
    bs_test::RunningServer builder{shared.get(), options.map, 1};
    bs_test::QueryServer query;
    ~Servers() { set_index_root_rux(""); }

    lrt_index *open(const std::string &file, const char *name = "idx/results")
    {
        return open_lrt_index(dir.at(file).c_str(), "127.0.0.1", builder.port(), "127.0.0.1", query.port(), name);
    }

    // The commands the builder server logged since the last call, as "KIND n" (n the number
    // of documents, when the command carries one).
    std::vector<std::string> commands()
    {
        std::vector<std::string> out;
        std::istringstream log(bs_test::files_ending_with(dir.path(), ".bs_log"));
        std::string line;
        while (std::getline(log, line)) {
            size_t at = line.find("COMMAND=");
            if (at != std::string::npos)
                out.push_back(line.substr(at + 8));
            at = line.find("NB_DOCS=");
            if (at != std::string::npos && !out.empty())
                out.back() += " " + line.substr(at + 8);
        }
        std::vector<std::string> fresh(out.begin() + static_cast<std::ptrdiff_t>(std::min(seen, out.size())),
                                       out.end());
        seen = out.size();
        return fresh;
    }
    size_t seen = 0;
};

using Names = std::set<std::string>;

// Asks one question; the names found, or {"<failed>"}.
Names ask(uint32_t (*question)(lrt_index *, const char *, d_strings *), lrt_index *index, const char *name)
{
    d_strings *names = init_d_strings(8);
    const uint32_t n = question(index, name, names);
    Names out = n == QV_NONE ? Names{"<failed>"} : set_of(names);
    EXPECT_TRUE(n == QV_NONE || n == out.size());
    rm_d_strings(names, 0);
    return out;
}

TEST(LrtIndexServers, SavesSendSingleDeletionsThenSalvosAndAnswerEveryKindOfQuestion)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    Servers s;
    lrt_index *index = s.open("results.lrt");
    ASSERT_NE(index, nullptr);
    set_salvo_size_lrt_index(index, 2);
    for (const char *line : {"a.txt:CONCEPT:Person:John:[0-3]", "b.txt:CATEGORY:Sports:ball:[3-6]",
                             "a.txt:CONCEPT:Place:Paris:[10-14]", "c.txt:FACT:Meets:Person:John:[0-3]",
                             "d.txt:SENTIMENT_ANALYSIS:0.000000:fine:[0-3]", "e.txt:FILE"})
        ASSERT_EQ(add_line(index, line), 1);
    EXPECT_EQ(save_lrt_index(index), 1);
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"DEL_DOCS 1", "DEL_DOCS 1", "DEL_DOCS 1", "DEL_DOCS 1",
                                                      "DEL_DOCS 1", "ADD_DOCS 2", "ADD_DOCS 2", "ADD_DOCS 1"}));
    EXPECT_TRUE(index->modified.empty());
    EXPECT_EQ(read_text(s.dir.at("results.lrt")),
              "a.txt:CONCEPT:Person:John:[0-3]\na.txt:CONCEPT:Place:Paris:[10-14]\nb.txt:CATEGORY:Sports:ball:[3-6]\n"
              "c.txt:FACT:Meets:Person:John:[0-3]\nd.txt:SENTIMENT_ANALYSIS:0.000000:fine:[0-3]\ne.txt:FILE\n");

    const Names all{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
    const struct {
        uint32_t (*question)(lrt_index *, const char *, d_strings *);
        const char *name;
        Names expected;
    } questions[] = {
        {get_filenames_with_concept_lrt_index, "Person", {"a.txt"}},
        {get_filenames_with_concept_lrt_index, "Place", {"a.txt"}},
        {get_filenames_with_concept_lrt_index, "Mary", {}},
        {get_filenames_with_concept_lrt_index, nullptr, {"a.txt"}},
        {get_filenames_without_concept_lrt_index, "Person", {"b.txt", "c.txt", "d.txt", "e.txt"}},
        {get_filenames_without_concept_lrt_index, nullptr, {"b.txt", "c.txt", "d.txt", "e.txt"}},
        {get_filenames_with_category_lrt_index, "Sports", {"b.txt"}},
        {get_filenames_without_category_lrt_index, nullptr, {"a.txt", "c.txt", "d.txt", "e.txt"}},
        {get_filenames_with_predicate_lrt_index, "Meets", {"c.txt"}},
        {get_filenames_without_predicate_lrt_index, "Meets", {"a.txt", "b.txt", "d.txt", "e.txt"}},
        {get_filenames_with_sentiment_lrt_index, "neutral", {"d.txt"}},
        {get_filenames_with_sentiment_lrt_index, "positive", {}},
        {get_filenames_with_sentiment_lrt_index, nullptr, {"d.txt"}},
        {get_filenames_without_sentiment_lrt_index, nullptr, {"a.txt", "b.txt", "c.txt", "e.txt"}},
        {get_filenames_without_sentiment_lrt_index, "nothing", all},
    };
    for (const auto &q : questions)
        EXPECT_EQ(ask(q.question, index, q.name), q.expected) << (q.name != nullptr ? q.name : "(any)");

    // Every entry of a.txt removed, and a value to escape for b.txt: a.txt is deleted and
    // only b.txt sent again.
    EXPECT_EQ(remove_entry_lrt_index(index, 0), 1);
    EXPECT_EQ(remove_entry_lrt_index(index, 1), 1);
    ASSERT_EQ(add_line(index, "b.txt:CONCEPT:R&D <lab>:labs:[0-3]"), 1);
    EXPECT_EQ(save_lrt_index(index), 1);
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"DEL_DOCS 1", "DEL_DOCS 1", "ADD_DOCS 1"}));
    EXPECT_EQ(ask(get_filenames_with_concept_lrt_index, index, nullptr), Names{"b.txt"});
    EXPECT_EQ(ask(get_filenames_with_concept_lrt_index, index, "R&D <lab>"), Names{"b.txt"});
    EXPECT_EQ(ask(get_filenames_with_concept_lrt_index, index, "R&D"), Names{});
    EXPECT_EQ(ask(get_filenames_without_concept_lrt_index, index, "Person"),
              (Names{"b.txt", "c.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(get_number_of_filenames_lrt_index(index), 4u);

    // A rebuild deletes the index and sends every document again, in salvos.
    EXPECT_EQ(rebuild_lrt_index(index), 1);
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"DEL_INDEX", "ADD_DOCS 2", "ADD_DOCS 2"}));
    EXPECT_EQ(ask(get_filenames_without_sentiment_lrt_index, index, "neutral"), (Names{"b.txt", "c.txt", "e.txt"}));

    EXPECT_EQ(delete_lrt_index(index), 1);
    EXPECT_EQ(ask(get_filenames_with_concept_lrt_index, index, nullptr), Names{"<failed>"});
    EXPECT_EQ(delete_lrt_index(index), 0);   // nothing left to delete
    close_lrt_index(index);
}

TEST(LrtIndexServers, AResultFileThatCannotBeWrittenContactsNoServer)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    Servers s;
    qv_test::ErrorRecorder errors;   // the failed write raises
    lrt_index *index = s.open("missing/folder/results.lrt");
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(add_line(index, "a.txt:FILE"), 1);
    EXPECT_EQ(save_lrt_index(index), 0);
    EXPECT_EQ(rebuild_lrt_index(index), 0);
    EXPECT_TRUE(s.commands().empty());
    EXPECT_EQ(index->modified, std::vector<std::string>{"a.txt"});   // kept for a later save
    close_lrt_index(index);
}

// A builder server that answers "FULL" fails the save.
TEST(LrtIndexServers, AFullIndexFailsTheSaveButTheRestIsStillSent)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    Servers s;
    s.shared->max_index_size_docs = 1;   // full once a build holds more than one document
    lrt_index *index = s.open("r.lrt");
    ASSERT_NE(index, nullptr);
    set_salvo_size_lrt_index(index, 1);
    for (const char *line : {"a.txt:FILE", "b.txt:FILE", "c.txt:FILE"})
        ASSERT_EQ(add_line(index, line), 1);
    EXPECT_EQ(save_lrt_index(index), 0);
    EXPECT_EQ(index->status, 0);
    const std::vector<std::string> sent = s.commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "ADD_DOCS 1"), 3) << ::testing::PrintToString(sent);
    EXPECT_TRUE(index->modified.empty());
    EXPECT_EQ(read_text(s.dir.at("r.lrt")), "a.txt:FILE\nb.txt:FILE\nc.txt:FILE\n");
    EXPECT_EQ(ask(get_filenames_without_concept_lrt_index, index, nullptr), (Names{"a.txt", "b.txt"}));
    close_lrt_index(index);
}

// A name the builder client will not send (a CR inside would start a line of its own on the
// wire) fails its deletion and its addition; the documents after it still go.
TEST(LrtIndexServers, ADocumentThatCannotBeSentFailsTheSaveButNotTheOthers)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    Servers s;
    lrt_index *index = s.open("r.lrt");
    ASSERT_NE(index, nullptr);
    set_salvo_size_lrt_index(index, 1);
    for (const char *line : {"a\rb.txt:CONCEPT:P:x:[0-0]", "c.txt:CONCEPT:P:x:[0-0]", "d.txt:FILE"})
        ASSERT_EQ(add_line(index, line), 1);
    EXPECT_EQ(save_lrt_index(index), 0);
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"DEL_DOCS 1", "DEL_DOCS 1", "ADD_DOCS 1", "ADD_DOCS 1"}));
    EXPECT_EQ(ask(get_filenames_with_concept_lrt_index, index, "P"), Names{"c.txt"});
    EXPECT_EQ(ask(get_filenames_without_concept_lrt_index, index, "P"), Names{"d.txt"});
    close_lrt_index(index);
}

// A document that only names its file is still found: every has-field says "no" and the
// everything field reaches it.
TEST(LrtIndexServers, AFileWithoutResultsIsFoundByTheAbsenceQuestions)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    Servers s;
    write_text(s.dir.at("r.lrt"), "x.txt:FILE\ny.txt:CONCEPT:Person:Ann:[0-2]\n");
    lrt_index *index = s.open("r.lrt");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(rebuild_lrt_index(index), 1);
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"DEL_INDEX", "ADD_DOCS 2"}));
    for (auto question : {get_filenames_without_concept_lrt_index, get_filenames_without_category_lrt_index,
                          get_filenames_without_predicate_lrt_index, get_filenames_without_sentiment_lrt_index})
        EXPECT_EQ(ask(question, index, nullptr).count("x.txt"), 1u);
    EXPECT_EQ(ask(get_filenames_without_concept_lrt_index, index, "Person"), Names{"x.txt"});
    close_lrt_index(index);
}


// A file name holding a NUL cannot go over the wire whole: cut at the NUL it would be sent as
// another file's document. It is left out and the rebuild reports the failure.
TEST(LrtIndexServers, AFileNameHoldingANulIsNotSentAsAnotherFile)
{
    ASSERT_EQ(register_qvix_kinds(), 1);
    Servers s;
    write_text(s.dir.at("r.lrt"),
               std::string("a.txt:CONCEPT:Person:Ann:[0-2]\na.txt") + '\0' + "b:CONCEPT:Place:Rome:[0-3]\n");
    lrt_index *index = s.open("r.lrt");
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(get_number_of_filenames_lrt_index(index), 2u);
    EXPECT_EQ(rebuild_lrt_index(index), 0);
    EXPECT_EQ(s.commands(), (std::vector<std::string>{"DEL_INDEX", "ADD_DOCS 1"}));
    EXPECT_EQ(ask(get_filenames_with_concept_lrt_index, index, "Person"), Names{"a.txt"});
    EXPECT_EQ(ask(get_filenames_with_concept_lrt_index, index, "Place"), Names{});
    close_lrt_index(index);
}

}  // namespace
