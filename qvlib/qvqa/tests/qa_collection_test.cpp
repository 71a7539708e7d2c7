// QA repositories as a collection: the markup read document by document (text lines joined,
// a last document without "__ENDDOC", unclosed texts passed over without losing the next
// document), the text tokens from the first one on, the TX passages with the default table,
// the constant slots and the file that does not open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvqa/hterm_info/hterm_info.h"
#include "qvqa/htext.h"
#include "qvqa/qa_collection/qa_collection.h"
#include "qvqa/qa_collection/qa_document.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Holds its own copies of the strings, so a record can still be compared after its document and
// collection are removed.
struct delivered {
    int32_t id;
    std::string title;
    std::string text;
    std::vector<std::string> tokens;     // the text tokens, first included
    std::vector<std::string> passages;   // the TX passages, terms joined by " "
};

// An id the alphabet cannot spell comes back as "?", which shows as a mismatch in the expected
// passage instead of stopping the pass. The text is copied out before its buffer is freed.
std::string spelled(alph_o *a, uint32_t id)
{
    d_string *s = init_d_string(32);
    std::string text = getDString_alph_o(a, s, id) == 1 ? std::string(get_buff_d_string(s)) : "?";
    free_d_string(s);
    return text;
}

// One pass as an index builder makes it.
std::vector<delivered> pass_over(collection_o *c)
{
    std::vector<delivered> docs;
    // One document object and one token serve the whole pass: nextDoc and next_token are handed
    // the same objects again, so what must outlast a step is copied into out.
    document_o *d = c->slots.initDocument_o(c);
    index_token *it = init_index_token();
    EXPECT_TRUE(d != nullptr && it != nullptr);
    for (document_o *at = c->slots.firstDoc(c, d); at != nullptr; at = c->slots.nextDoc(c, d)) {
        delivered out{at->slots.getExternDocId(at), at->slots.getTitle(at), at->slots.getText(at), {}, {}};
        for (index_token *t = at->slots.first_token(at, it); t != nullptr; t = at->slots.next_token(at, it)) {
            EXPECT_EQ(t->field, out.id);
            // The flag has to be 1 exactly for tokens that start with "xybt": "xybtfoo" gives 1,
            // "abcd" gives 0.
            EXPECT_EQ(t->is_boolean, std::strncmp(get_buff_d_string(t->text), "xybt", 4) == 0 ? 1 : 0);
            out.tokens.push_back(get_buff_d_string(t->text));
        }
        qa_index_token *qt = get_qa_index_token_qa_document(at);
        qa_document *qd = qa_document_of(at);
        EXPECT_NE(qt, nullptr);
        // The first passage line is already loaded when the loop starts, so line_loaded is tested
        // before load_next_tx_line_qadoc is called; loading first would lose that line. A document
        // without passages has 0 here and skips the body.
        for (int loaded = qt->line_loaded; loaded == 1; loaded = load_next_tx_line_qadoc(qt, qd)) {
            std::string line;
            // An empty term still adds its separator, so the four empty terms of "///" come out as
            // three spaces.
            for (std::size_t k = 0; k < qt->passage->terms.size(); ++k)
                line += (k == 0 ? "" : " ") + spelled(qd->alphabet, qt->passage->terms[k]);
            out.passages.push_back(line);
            EXPECT_EQ(qt->passage->doc, out.id);
        }
        EXPECT_EQ(qt->line_loaded, 0);
        docs.push_back(out);
    }
    rm_index_token(it);
    // The document is released through a slot of its collection, so this must happen while c still
    // exists; callers use rmO only after this function has returned.
    c->slots.rmDocO(c, d);
    return docs;
}

std::vector<delivered> pass_over_text(const std::string &text)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("repository.qarep", text);
    collection_o *c = qa_repository_to_collection_o(path.c_str(), nullptr, nullptr);
    // A gtest ASSERT needs a function that returns void, so the failure is recorded with EXPECT
    // and the null case leaves by an explicit return.
    EXPECT_NE(c, nullptr);
    if (c == nullptr)
        return {};
    std::vector<delivered> docs = pass_over(c);
    c->slots.rmO(c, 0);
    return docs;
}

TEST(QaCollection, DocumentsComeWithTextTokensAndPassages)
{
    // In the first document the empty line inside the text adds nothing, the empty line among the
    // passages gives no passage, and the lines after "__DOC" and "__ENDTXTEXT" leave no trace in
    // the results.
    const std::vector<delivered> docs = pass_over_text(
        "__DOC: 7\nignored\n__TITLE: First one\n__TEXT\nab\n\ncd xybtfoo\n__ENDTEXT\n"
        "__TXTEXT\nparis/SKIP3/france\n\n///\n__ENDTXTEXT\nanything\n__ENDDOC\n"
        // No "__ENDDOC" at the end of the file: still delivered, its text being closed.
        "__DOC:   -12x\nignored\n__TITLE: Last\n__TEXT\ncaf\xE9 au-lait\n__ENDTEXT\n");
    // A wrong count ends the test here, because the checks below index both records.
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].id, 7);
    EXPECT_EQ(docs[0].title, "First one");
    // Lines join without separator: "ab" and "cd..." make one word.
    EXPECT_EQ(docs[0].text, "abcd xybtfoo");
    EXPECT_EQ(docs[0].tokens, (std::vector<std::string>{"abcd", "xybtfoo"}));
    // A line of slashes gives empty terms.
    EXPECT_EQ(docs[0].passages, (std::vector<std::string>{"paris SKIP3 france", "   "}));
    // Spaces before the number are skipped and what follows its digits is ignored: "   -12x" gives
    // -12.
    EXPECT_EQ(docs[1].id, -12);
    EXPECT_EQ(docs[1].title, "Last");
    // The built-in tokenizer keeps Latin-1 letters inside words and cuts at the dash.
    EXPECT_EQ(docs[1].tokens, (std::vector<std::string>{"caf\xE9", "au", "lait"}));
    EXPECT_TRUE(docs[1].passages.empty());
}

TEST(QaCollection, BrokenDocumentsArePassedOverWithoutLosingTheNext)
{
    struct repository_case {
        const char *what;
        std::string text;
        std::vector<int32_t> ids;
    };
    // Document 9 is intact. Placed after another document, it shows that reading picks up again at
    // the next "__DOC"; placed before the cut-off document 5, it shows that what came earlier is
    // kept.
    const std::string good = "__DOC: 9\nx\n__TITLE: t\n__TEXT\nnine\n__ENDTEXT\n__ENDDOC\n";
    // What decides is whether the plain text was closed: document 3 reaches "__ENDDOC" with its
    // text open and is dropped, while document 4 is delivered although its TX text stays open,
    // because its "__ENDTEXT" came first.
    const repository_case cases[] = {
        {"no TX text before the end", "__DOC: 1\nx\n__TITLE: t\n__TEXT\none\n__ENDTEXT\n__ENDDOC\n" + good, {1, 9}},
        {"no text line", "__DOC: 2\nx\n__TITLE: t\nnot text\n__ENDDOC\n" + good, {9}},
        {"text never closed", "__DOC: 3\nx\n__TITLE: t\n__TEXT\nthree\n__ENDDOC\n" + good, {9}},
        {"TX text never closed", "__DOC: 4\nx\n__TITLE: t\n__TEXT\nfour\n__ENDTEXT\n__TXTEXT\na/b\n__ENDDOC\n" + good,
         {4, 9}},
        {"file ends inside the text", good + "__DOC: 5\nx\n__TITLE: t\n__TEXT\nfive\n", {9}},
        {"empty file", "", {}},
        {"only markup", "__DOC: 6\n", {}},
    };
    for (const repository_case &c : cases) {
        // Names the case in each failure message, since every case runs through the same lines,
        // including the checks inside pass_over.
        SCOPED_TRACE(c.what);
        std::vector<int32_t> ids;
        for (const delivered &d : pass_over_text(c.text))
            ids.push_back(d.id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(QaCollection, SlotsAndTheRepositoryThatDoesNotOpen)
{
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qa_repository_to_collection_o("/nonexistent/qa.rep", nullptr, nullptr), nullptr);
        EXPECT_EQ(errors.last(), "Unable to open /nonexistent/qa.rep.");
        // Must hold before the next line, because back() on an empty list is undefined.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised().back().code, 0u);
    }
    qv_test::ScratchDir dir;
    // An empty file still opens: the collection is created and its slots answer, and only firstDoc
    // reports that there is nothing to read.
    const std::string path = dir.write("r.qarep", "");
    collection_o *c = qa_repository_to_collection_o(path.c_str(), nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, QA_COLLECTION_KIND);
    EXPECT_NE(c->slots.getTokenizer(c), nullptr);
    EXPECT_EQ(c->slots.getSimpleTokenizer(c), c->slots.getTokenizer(c));
    EXPECT_EQ(c->slots.usesExternalStringIDs(c), 0);
    EXPECT_EQ(c->slots.getNbTypes(c), 3u);
    // Indexed by type. The collection reports 3 types, so type 3 lies just past the last one and
    // must give 0 sets rather than fail.
    const int32_t sets[] = {0, 4, 2, 0};
    for (uint32_t type = 0; type < 4; ++type)
        EXPECT_EQ(c->slots.getNbSetsPerType(c, type), sets[type]) << type;
    document_o *d = c->slots.initDocument_o(c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, QA_DOCUMENT_KIND);
    // This slot stays null, so code that handles documents of this kind has to test it before
    // calling.
    EXPECT_EQ(d->slots.callBackWithId, nullptr);
    // Filled beforehand, so that the empty string found afterwards proves the call wrote to the
    // buffer: it returns 1 even though there is no string id.
    char id[8] = "abc";
    EXPECT_EQ(d->slots.getExternDocStringId(d, id), 1);
    EXPECT_STREQ(id, "");
    // Nonzero start values show that all four entries are really set to 0.
    unsigned char types[4] = {1, 2, 3, 4};
    d->slots.getDocTypes(d, types, 4);
    EXPECT_EQ(std::vector<unsigned char>(types, types + 4), std::vector<unsigned char>(4, 0));
    EXPECT_EQ(d->slots.getDocType(d), 0);
    EXPECT_EQ(c->slots.firstDoc(c, d), nullptr);
    c->slots.rmDocO(c, d);
    c->slots.rmO(c, 0);
}

TEST(QaCollection, SampleRepositoryGivesItsThreeDocuments)
{
    const std::string path = qv_test::source_path("samples/qa/repository/capitals.qarep");
    collection_o *c = qa_repository_to_collection_o(path.c_str(), nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    const std::vector<delivered> docs = pass_over(c);
    c->slots.rmO(c, 0);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].text, "Paris is the capital of France.");
    EXPECT_EQ(docs[0].passages.size(), 2u);
    EXPECT_TRUE(docs[1].passages.empty());
    EXPECT_EQ(docs[2].title, "Italy");
    EXPECT_EQ(docs[2].passages, (std::vector<std::string>{"rome is the capital of italy"}));
}

// The caller's alphabet gets the passage terms and, once the collection and its document
// are gone, its uses back as they were. Repositories written with CRLF line ends read as
// the same documents.
TEST(QaCollection, CallersAlphabetKeepsItsUsesAndCrlfLinesRead)
{
    // A carriage return left on a line would show in the last field of that line: the title would
    // read "t\r" and the last passage term "france\r".
    const std::string text = "__DOC: 4\r\nx\r\n__TITLE: t\r\n__TEXT\r\nab cd\r\n__ENDTEXT\r\n__TXTEXT\r\n"
                             "paris/france\r\n__ENDTXTEXT\r\n__ENDDOC\r\n";
    qv_test::ScratchDir dir;
    const std::string path = dir.write("crlf.qarep", text);
    {
        hash_string *table = init_hash_string(64, 0);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(set_id_mapping_hash_string(table), 1);
        alph_o *a = hash_string_to_alph_o(table);
        ASSERT_NE(a, nullptr);
        // The test takes a use of its own, so the alphabet can still be read after the collection
        // is gone. The baseline is read after this step, and the final rm_alph_o gives the use
        // back.
        add_count_alph_o(a);
        const int32_t uses = a->count;
        collection_o *c = qa_repository_to_collection_o(path.c_str(), a, nullptr);
        ASSERT_NE(c, nullptr);
        const std::vector<delivered> docs = pass_over(c);
        c->slots.rmO(c, 0);
        ASSERT_EQ(docs.size(), 1u);
        EXPECT_EQ(docs[0].id, 4);
        EXPECT_EQ(docs[0].title, "t");
        EXPECT_EQ(docs[0].text, "ab cd");
        EXPECT_EQ(docs[0].tokens, (std::vector<std::string>{"ab", "cd"}));
        EXPECT_EQ(docs[0].passages, (std::vector<std::string>{"paris france"}));
        // The term stays in the caller's alphabet after the collection that added it has been
        // removed.
        EXPECT_NE(inString_alph_o(a, "paris", nullptr), QV_NONE);
        EXPECT_EQ(a->count, uses);
        rm_alph_o(a, 0);
    }
}

}  // namespace
