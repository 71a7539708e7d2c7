// Index maintenance over indexes built on disk: disabling by external id, URL and document
// file; deleting the disabled documents and reversing the order (lists, every per-document
// table, external-id lookups, groups, a reload under the new prefix, a .td that does not
// open or fills up); coding the info strings; the check, the repair and the display.
#include "qvidx/qv_index/qv_index_maintenance.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/general_collection/general_document_parsers.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_update.h"
#include "qvidx/qv_index/qv_index_build_disk.h"
#include "qvidx/qv_index/qv_index_serialized.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/qv_index_image_sample.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvzp/xml_doc.h"
#include "zade/alph_o.h"

namespace {

// One document of the fixture: its words (a word starting "xybt" is a Boolean term), info
// string, external id, type and date.
struct doc_in {
    // Word number k of a document becomes its token k, so repeating a word here raises its
    // frequency: {"c", "a", "a"} gives "a" a posting with frequency 2.
    std::vector<std::string> words;
    std::string info;
    int32_t extern_id;
    int32_t type = 0;
    int32_t date = 20240101;
};

// Presents a vector of doc_in to the index build through the collection_o and document_o
// callbacks. Two cursors, doc and word, hold the whole reading state, so one pass at a time can
// run over it.
struct doc_collection {
    std::vector<doc_in> docs;
    size_t doc = 0;    // 1 + the document shown
    size_t word = 0;   // next word of it
    document_o document{};
    collection_o collection{};

    explicit doc_collection(std::vector<doc_in> d) : docs(std::move(d))
    {
        // The callbacks get back to this struct through the object pointers, which hold its
        // address. The struct therefore has to stay where it was constructed while a build uses
        // it; a copy would still point at the first one.
        collection.object = this;
        // One document_o stands for every document in turn. What it answers depends on the doc
        // cursor, so a value read from it belongs to the document last returned by firstDoc or
        // nextDoc.
        collection.slots = {.initDocument_o = [](collection_o *c) { return &of(c)->document; },
                            .firstDoc = [](collection_o *c, document_o *d) {
                                // Setting the cursor back to 0 before stepping lets the collection
                                // be read more than once from its first document.
                                of(c)->doc = 0;
                                return next(c, d);
                            },
                            .nextDoc = next};
        document.count = 1;
        document.object = this;
        document.slots.first_chunk_token = [](document_o *d, index_token *t, alph_o *) {
            // The word cursor is reset here and not in next(), so the same document can be
            // tokenized again without moving to another one.
            of(d)->word = 0;
            return token_at(d, t);
        };
        document.slots.next_chunk_token = [](document_o *d, index_token *t, alph_o *) { return token_at(d, t); };
        // The four getters read through current(), so they need a document to have been shown
        // first.
        document.slots.getExternDocId = [](document_o *d) { return current(d).extern_id; };
        document.slots.getInfo = [](document_o *d) { return current(d).info.c_str(); };
        document.slots.getDocType = [](document_o *d) { return current(d).type; };
        document.slots.getDate = [](document_o *d) { return current(d).date; };
    }
    static doc_collection *of(collection_o *c) { return static_cast<doc_collection *>(c->object); }
    static doc_collection *of(document_o *d) { return static_cast<doc_collection *>(d->object); }
    // Precondition: doc is at least 1. Before firstDoc it is 0, and the unsigned subtraction would
    // wrap to an index far past the vector.
    static const doc_in &current(document_o *d) { return of(d)->docs[of(d)->doc - 1]; }
    static document_o *next(collection_o *c, document_o *d)
    {
        doc_collection *w = of(c);
        // At the end the cursor stays on the last document, and a further call returns null again.
        // An empty collection returns null at the first call.
        if (w->doc >= w->docs.size())
            return nullptr;
        w->doc++;
        return d;
    }
    static index_token *token_at(document_o *d, index_token *t)
    {
        doc_collection *w = of(d);
        const auto &words = current(d).words;
        // Null ends the token stream. A document without words ends it at once.
        if (w->word >= words.size())
            return nullptr;
        const std::string &text = words[w->word];
        // The caller's token is filled in place and handed back, so each call overwrites the word
        // returned before it.
        strcpy_d_string(t->text, text.c_str());
        t->length = static_cast<int32_t>(text.size());
        // Start and end are both the word's number in its document, counted from 0 with Boolean
        // terms included: in {"a", "b", "xybt-k-x49"} the Boolean term is at 2.
        t->word_start = t->word_end = static_cast<int32_t>(w->word);
        // Searching backwards from position 0 can match at position 0 alone, so this is a prefix
        // test: "xybt-k-x49" gives 1, while "x" gives 0.
        t->is_boolean = text.rfind("xybt", 0) == 0 ? 1 : 0;
        w->word++;
        return t;
    }
};

using Lists = std::vector<std::pair<int32_t, int32_t>>;   // (document, frequency) per posting

// Holds one index built from a doc_in list, with helpers that turn its lists, info strings and
// runs into standard containers, so that a test can compare whole tables in one expectation.
class IndexMaintenanceTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Registration happens once for the suite, before a test builds its first index.
        ASSERT_EQ(register_qvidx_kinds(), 1);
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
    }
    void TearDown() override
    {
        // The index goes first, then the index_type it was built with. TearDown runs before the
        // members are destroyed, so the scratch folder with the index's files is still there at
        // this point.
        rm_qv_index(index, 0);
        rm_index_type(kind, 0);
    }
    // Builds the index of docs under prefix "ix" (positions kept: three numbers a posting).
    void build(std::vector<doc_in> docs, int positions = 1)
    {
        // The collection is local: it serves the build alone and is gone when build() returns, so
        // the tests read the index and never the documents they passed in.
        doc_collection c(std::move(docs));
        kind = init_index_type();
        // The recorder is set up before the build so that a failed build can show the last error
        // in the assertion's message.
        qv_test::ErrorRecorder errors;
        const std::string prefix = dir.at("ix");
        index = build_on_disk_from_collection_o_qv_index(&c.collection, prefix.c_str(), kind, positions, 0, nullptr);
        ASSERT_NE(index, nullptr) << errors.last();
    }
    // The id is looked up afresh from the alphabet. Deleting or reversing documents renumbers
    // documents and not terms, so an id taken before such a call can still be used after it.
    uint32_t term(const char *text) const { return inString_alph_o(index->alph, text, nullptr); }
    Lists list(const char *text) const { return list_of(index, term(text)); }
    // Static, with the index as a parameter, so that it can also read an index loaded a second
    // time next to the fixture's own.
    static Lists list_of(const qv_index *ix, uint32_t t)
    {
        dl_tab *docs = init_dl_tab(1), *freqs = init_dl_tab(1);
        // The two tables are filled in parallel: entry k of docs and entry k of freqs make posting
        // k. A term without postings gives n = 0 and an empty list.
        const uint32_t n = get_docs_and_fdts_qv_index(docs, freqs, t, ix);
        Lists out;
        for (uint32_t k = 0; k < n; k++)
            out.emplace_back(get_at_dl_tab(docs, k), get_at_dl_tab(freqs, k));
        free_dl_tab(docs);
        free_dl_tab(freqs);
        return out;
    }
    std::string info(uint32_t d) const
    {
        d_string *s = init_d_string(16);
        get_string_info_qv_index_docs(s, index->docs, d);
        // The string is taken by its length and not up to a terminator, so a stray byte at the end
        // of a decoded info string would show in the comparison.
        std::string out(s->buff, s->length);
        free_d_string(s);
        return out;
    }
    // Gives the Boolean terms stored for document d as a vector. The returned count bounds what is
    // read from the table, and a document without such terms gives an empty vector.
    std::vector<int32_t> runs(uint32_t d) const
    {
        dl_tab *out = init_dl_tab(4);
        const uint32_t n = get_bt_qv_index_docs(out, d, index->docs);
        std::vector<int32_t> v(out->values, out->values + n);
        free_dl_tab(out);
        return v;
    }
    // Runs the index check and returns its report as text. An index in order gives just the two
    // heading lines, so comparing with those two lines asserts that no fault was reported.
    std::string checked() const
    {
        qv_test::ScratchDir out_dir;
        FILE *out = fopen(out_dir.at("check").c_str(), "w+");
        check_qv_index_file(out, index);
        // Closing comes before reading back, because the report may still sit in the stream's
        // buffer until then.
        fclose(out);
        return qv_test::bytes_of_file(out_dir.at("check"));
    }
    // Returns the path of the file it writes, which is what the disabling functions take, so the
    // call can stand directly in their argument list.
    std::string lines_file(const std::string &name, const std::string &text) const { return dir.write(name, text); }

    qv_test::ScratchDir dir;
    index_type *kind = nullptr;
    qv_index *index = nullptr;
};

// Five documents: "a" in 0, 2, 3; "x" only in 1 and 3 after deletion's view; types make
// documents 1 and 4 siblings of 0 and 3.
std::vector<doc_in> five_docs()
{
    // Document 1 has "b" twice and document 4 has "a" twice, so frequencies other than 1 have to
    // travel with their postings. The dates, external ids and URLs each carry the document's
    // number, which lets a test see where an entry came from after renumbering.
    return {
        {{"a", "b", "xybt-k-x49"}, "url=u0\n", 100, 0, 20240110},
        {{"x", "b", "b"}, "url=u1\n", 101, 1, 20240111},
        {{"a", "c"}, "url=u2\n", 102, 0, 20240112},
        {{"a", "x", "xybt-k-x51"}, "url=u3\n", 103, 0, 20240113},
        {{"c", "a", "a"}, "url=u4\n", 104, 1, 20240114},
    };
}

}  // namespace

// Documents 0, 2 and 4 survive and become 0, 1 and 2. The test first checks the tables in memory
// under these new numbers, then saves and loads the index to compare again.
TEST_F(IndexMaintenanceTest, DeletingDocumentsOneAndThreeKeepsTheOthersInOrderInEveryTable)
{
    build(five_docs());
    const uint32_t x = term("x");
    ASSERT_EQ(list("a"), (Lists{{0, 1}, {2, 1}, {3, 1}, {4, 2}}));
    // External ids 101 and 103, one document each (no configuration: one type).
    const std::string ids = lines_file("ids", "101\n  103 extra\nnone\n999\n");
    // 101 and 103 count. Leading blanks and text after the number do not matter, while "none" is
    // no number and 999 belongs to no document, so the result is 2 from four lines.
    EXPECT_EQ(disable_document_with_id_qv_index(index, nullptr, ids.c_str(), nullptr), 2u);
    EXPECT_EQ(get_disabled_qv_index_docs(1, index->docs), 1);
    EXPECT_EQ(get_disabled_qv_index_docs(3, index->docs), 1);
    // Each document's group before: 0, 0, 2, 3, 3. Two Boolean terms known only from the
    // runs (no list: tdpos 100000000), one of them in a deleted document only.
    const uint32_t kept_bool = term("xybt-k-x49"), lost_bool = term("xybt-k-x51");
    // Taking away the start of both lists leaves the documents' runs as the one place that still
    // tells where these terms occur.
    set_at_dl_tab(index->tdpos, kept_bool, static_cast<int32_t>(QV_NONE));
    set_at_dl_tab(index->tdpos, lost_bool, static_cast<int32_t>(QV_NONE));
    const std::string prefix = dir.at("deleted");
    ASSERT_EQ(delete_disabled_documents_qv_index(index, prefix.c_str()), 1);
    // The count follows the runs: the term of document 0 keeps 1, and the term of the deleted
    // document 3 drops to 0. Neither term gains a list, so the start stays QV_NONE.
    EXPECT_EQ(get_at_dl_tab(index->ft, kept_bool), 1);
    EXPECT_EQ(get_at_dl_tab(index->ft, lost_bool), 0);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(index->tdpos, kept_bool)), QV_NONE);

    EXPECT_EQ(index->docs->nb_docs, 3u);
    // The build kept positions, three numbers a posting. The rewritten lists hold two, the
    // document and its frequency.
    EXPECT_EQ(index->td_width, 2u);
    // Old postings (0,1), (2,1), (3,1), (4,2) lose the one of document 3. The others are
    // renumbered 0, 1, 2 and keep their own frequencies, so old document 4 appears as (2, 2).
    EXPECT_EQ(list("a"), (Lists{{0, 1}, {1, 1}, {2, 2}}));
    EXPECT_EQ(list("b"), (Lists{{0, 1}}));
    EXPECT_EQ(list("c"), (Lists{{1, 1}, {2, 1}}));
    // "x" occurred in documents 1 and 3 alone. Its id remains in the alphabet with no postings,
    // and its last document is 0.
    EXPECT_EQ(get_at_dl_tab(index->ft, x), 0);
    EXPECT_EQ(get_at_dl_tab(index->lastdoc, x), 0);
    EXPECT_EQ(get_at_dl_tab(index->lastdoc, term("a")), 2);
    const char *infos[] = {"url=u0\n", "url=u2\n", "url=u4\n"};
    const int32_t externs[] = {100, 102, 104}, dates[] = {20240110, 20240112, 20240114}, types[] = {0, 0, 1};
    // Document 4's main document (3) is gone with it: it keeps no group rather than another's.
    const uint32_t groups[] = {0, 1, QV_NONE};
    // Lengths count the Boolean term as a word: document 0 has three tokens, old document 2 has
    // two, old document 4 has three.
    const uint32_t lengths[] = {3, 2, 3};
    for (uint32_t d = 0; d < 3; d++) {
        SCOPED_TRACE(d);
        EXPECT_EQ(info(d), infos[d]);
        EXPECT_EQ(get_external_id_qv_index_docs(d, index->docs), externs[d]);
        // The lookup is tested in both directions, since the table of external ids and the hash
        // back to internal numbers are separate structures that have to be renumbered together.
        EXPECT_EQ(get_internal_id_qv_index_docs(externs[d], index->docs), d);
        EXPECT_EQ(get_at_dl_tab(index->docs->dates, d), dates[d]);
        EXPECT_EQ(get_doc_type_qv_index_docs(d, index->docs), static_cast<uint32_t>(types[d]));
        EXPECT_EQ(get_group_qv_index_docs(d, index->docs), groups[d]);
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(index->docs->doc_lengths, d)), lengths[d]);
        EXPECT_EQ(get_disabled_qv_index_docs(d, index->docs), 0);
    }
    // A deleted external id must resolve to nothing. A leftover entry would lead to the document
    // that now has the old number.
    EXPECT_EQ(get_internal_id_qv_index_docs(101, index->docs), QV_NONE);
    EXPECT_EQ(get_internal_id_qv_index_docs(103, index->docs), QV_NONE);
    EXPECT_EQ(runs(0), (std::vector<int32_t>{static_cast<int32_t>(term("xybt-k-x49"))}));
    EXPECT_TRUE(runs(1).empty());
    EXPECT_EQ(checked(), "checking tdpos\nchecking ld\n");

    // Saved under the new prefix, the index reads back the same.
    ASSERT_EQ(save_index_qv_index(index, prefix.c_str()), 1);
    // The deletion wrote its .td under this same prefix, so the saved tables and the rewritten
    // lists are loaded as one index.
    qv_index *again = load_qv_index(prefix.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(get_nb_doc_qv_index(again), 3u);
    EXPECT_EQ(list_of(again, term("a")), (Lists{{0, 1}, {1, 1}, {2, 2}}));
    EXPECT_EQ(list_of(again, term("c")), (Lists{{1, 1}, {2, 1}}));
    EXPECT_EQ(get_internal_id_qv_index_docs(104, again->docs), 2u);
    // The second index belongs to the test; TearDown removes the fixture's index only.
    rm_qv_index(again, 0);
}

// With five documents the new number is 4 minus the old one. Document 2 stays in place, which
// makes it the case that a swap of pairs could leave out.
TEST_F(IndexMaintenanceTest, ReversingFiveDocumentsMapsEveryDocumentAndItsLookups)
{
    build({
        {{"a", "b"}, "url=u0\n", 100, 0},
        {{"b"}, "url=u1\n", 101, 1},
        {{"a"}, "url=u2\n", 102, 0},
        {{"a", "a", "xybt-k-x51"}, "url=u3\n", 103, 0},
        {{"b"}, "url=u4\n", 104, 0},
    }, 0);
    ASSERT_EQ(list("a"), (Lists{{0, 1}, {2, 1}, {3, 2}}));
    // Document 1 is disabled before the reversal so that its flag can be followed to number 3.
    // With no context the URL stands for one document, hence the result 1.
    ASSERT_EQ(disable_document_qv_index(index, nullptr, lines_file("urls", "u1\n").c_str(), nullptr), 1u);
    ASSERT_EQ(reverse_qv_index(index, dir.at("reversed").c_str()), 1);

    // Old postings (0,1), (2,1), (3,2) become 4, 2 and 1. They must be written in the opposite
    // order as well, since a list runs by ascending document.
    EXPECT_EQ(list("a"), (Lists{{1, 2}, {2, 1}, {4, 1}}));
    EXPECT_EQ(list("b"), (Lists{{0, 1}, {3, 1}, {4, 1}}));
    // The last document is now the old first one: 4 - 0 = 4. The number of documents holding the
    // term does not change.
    EXPECT_EQ(get_at_dl_tab(index->lastdoc, term("a")), 4);
    EXPECT_EQ(get_at_dl_tab(index->ft, term("a")), 3);
    EXPECT_EQ(index->has_docft, 1u);
    EXPECT_EQ(get_at_dl_tab(index->docft, term("a")), 3);   // each document its own file
    for (uint32_t d = 0; d < 5; d++) {
        SCOPED_TRACE(d);
        const int32_t old = static_cast<int32_t>(4 - d);
        EXPECT_EQ(info(d), "url=u" + std::to_string(old) + "\n");
        EXPECT_EQ(get_internal_id_qv_index_docs(100 + old, index->docs), d);   // the middle one too
        EXPECT_EQ(get_external_id_qv_index_docs(d, index->docs), 100 + old);
        EXPECT_EQ(get_disabled_qv_index_docs(d, index->docs), old == 1 ? 1 : 0);
    }
    // Old document 1 (now 3) was a sibling of old 0 (now 4).
    EXPECT_EQ(get_group_qv_index_docs(3, index->docs), 4u);
    // Old document 3 has type 0 and headed its own group; as document 1 it still does.
    EXPECT_EQ(get_group_qv_index_docs(1, index->docs), 1u);
    EXPECT_EQ(runs(1), (std::vector<int32_t>{static_cast<int32_t>(term("xybt-k-x51"))}));
    EXPECT_EQ(checked(), "checking tdpos\nchecking ld\n");
}

TEST_F(IndexMaintenanceTest, DisablingByUrlTakesTheNewestDocumentAndItsTypeSiblings)
{
    // Documents 0 and 2 share a URL, and types alternate 0, 1, so with two types the siblings are
    // the pairs 0-1 and 2-3. Document 4 has an info string without a URL field.
    build({
        {{"a"}, "url=same\n", 10, 0},
        {{"a"}, "url=u1\n", 11, 1},
        {{"a"}, "url=same\nname=x", 20, 0},
        {{"a"}, "url=u3", 21, 1},
        {{"a"}, "no url", 30, 0},
    });
    collection_context *two_types = init_collection_context();
    // Two index fields give the context two document types, which is what makes one URL or one id
    // stand for a pair of documents.
    set_index_field_collection_context(two_types, "main");
    set_index_field_collection_context(two_types, "side");
    // The lines cover a URL with two documents, the same one again with a blank after it, an
    // unknown URL, an empty line, and text that equals an info string but is no URL.
    const std::string urls = lines_file("urls", "same\nsame \nmissing\n\nno url\n");
    // The result counts documents and not lines: document 2 and its sibling 3. Document 0, older
    // and with the same URL, stays enabled.
    EXPECT_EQ(disable_document_qv_index(index, nullptr, urls.c_str(), two_types), 2u);
    for (uint32_t d = 0; d < 5; d++)
        EXPECT_EQ(get_disabled_qv_index_docs(d, index->docs), d == 2 || d == 3 ? 1 : 0) << d;
    // By external id with two types: universal ids 2 x 5 + 0 and + 1 are 10 and 11.
    EXPECT_EQ(disable_document_with_id_qv_index(index, nullptr, lines_file("ids", "5\n").c_str(), two_types), 2u);
    EXPECT_EQ(get_disabled_qv_index_docs(0, index->docs), 1);
    EXPECT_EQ(get_disabled_qv_index_docs(1, index->docs), 1);
    // A list that does not open disables nothing.
    EXPECT_EQ(disable_document_qv_index(index, nullptr, dir.at("absent").c_str(), two_types), 0u);
    EXPECT_EQ(disable_document_with_id_qv_index(index, nullptr, dir.at("absent").c_str(), two_types), 0u);
    rm_collection_context(two_types, 0);
}

TEST_F(IndexMaintenanceTest, DisablingByDocumentFileParsesKnownFilesForTheirIds)
{
    // External ids equal the internal numbers here, so the id read from a file's name tells
    // directly which flag should change.
    build({{{"a"}, "", 0}, {{"a"}, "", 1}, {{"a"}, "", 2}});
    collection_context *config = init_collection_context();
    // The parser is tied to the extension "txt" alone. A file ending in "bin" therefore has no
    // parser, and its id is never asked for.
    set_extension_collection_context(config, "txt", "text");
    options_xml *options = init_options_xml();
    // The file written below is plain text without a header, so the parser must not insist on one.
    set_require_header_options_xml(options, 0);
    set_parser_collection_context(config, "text", text_parser_general_document, options);
    // The id is the number after "doc" in the file's name.
    set_get_document_id_collection_context(config, [](general_document *doc, int32_t) -> int32_t {
        // The part after the last slash decides: for ".../doc1.txt", atoi reads 1 and stops at the
        // dot. A name of another form gives -1, which is no document's id.
        const char *at = strrchr(doc->info->buff, '/');
        return at != nullptr && strncmp(at, "/doc", 4) == 0 ? atoi(at + 4) : -1;
    });
    const std::string one = dir.write("doc1.txt", "some text\n");
    const std::string other = dir.write("doc2.bin", "unknown type\n");
    // The list names doc1.txt, which can be read, doc2.bin, which has no parser, and doc0.txt,
    // which is not on disk. Just the first disables a document, so the result is 1.
    const std::string list = lines_file("files", one + "\n" + other + "\n" + dir.at("doc0.txt") + "\n\n");
    EXPECT_EQ(disable_document_qv_index_old(index, nullptr, list.c_str(), config), 1u);
    for (uint32_t d = 0; d < 3; d++)
        EXPECT_EQ(get_disabled_qv_index_docs(d, index->docs), d == 1 ? 1 : 0) << d;
    // Without an id callback no file names a document.
    set_get_document_id_collection_context(config, nullptr);
    EXPECT_EQ(disable_document_qv_index_old(index, nullptr, list.c_str(), config), 0u);
    rm_collection_context(config, 0);
    free_options_xml(options);
}

TEST_F(IndexMaintenanceTest, ATdThatCannotBeWrittenLeavesTheIndexAsItWas)
{
    build(five_docs());
    // One disabled document gives the deletion real work, so a deletion that took effect despite
    // the error would show in the number of documents.
    disable_doc_qv_index_docs(1, index);
    const Lists before = list("a");
    struct target {
        std::string prefix, message;
    };
    // A folder that does not exist, and a .td that fills up (a link to /dev/full).
    const std::string full = dir.at("full");
    // Opening the link succeeds, but writes through it fail as on a full disk. This reaches the
    // write error, where the folder that does not exist stops at the open.
    ASSERT_EQ(symlink("/dev/full", (full + ".td").c_str()), 0);
    const target targets[] = {{dir.at("none/ix"), "I can't open " + dir.at("none/ix") + ".td for writing.\n"},
                              {full, "Write error in " + full + ".td.\n"}};
    for (const target &t : targets) {
        // Four attempts, two targets by two operations, run on one index. Each starts from what
        // the refused one before it left, so damage done by one would show in the next as well.
        for (int reversing = 0; reversing < 2; reversing++) {
            SCOPED_TRACE(t.prefix + (reversing ? " reversing" : " deleting"));
            qv_test::ErrorRecorder errors;
            const int done = reversing ? reverse_qv_index(index, t.prefix.c_str())
                                       : delete_disabled_documents_qv_index(index, t.prefix.c_str());
            EXPECT_EQ(done, 0);
            EXPECT_TRUE(errors.any_contains(t.message)) << errors.last();
            // The new numbering may take effect only once the new .td is complete; until then the
            // document count, the lists, the info strings and the disabled flags have to be the
            // old ones.
            EXPECT_EQ(index->docs->nb_docs, 5u);
            EXPECT_EQ(list("a"), before);
            EXPECT_EQ(info(4), "url=u4\n");
            EXPECT_EQ(get_disabled_qv_index_docs(1, index->docs), 1);
        }
    }
}

TEST_F(IndexMaintenanceTest, CompressedInfoStringsReadBackAndSurviveASecondCompression)
{
    build(five_docs());
    // Success is reported by returning the index's document table; the tests below treat null as
    // failure.
    ASSERT_EQ(compress_qv_index(index), index->docs);
    EXPECT_EQ(index->docs->info_compressed, 1u);
    EXPECT_EQ(index->docs->info_length, 9u);
    // The first round reads the strings after one coding and the second after a repeated call.
    // Coding already coded bytes once more would make the second reading differ.
    for (int round = 0; round < 2; round++) {
        for (uint32_t d = 0; d < 5; d++)
            EXPECT_EQ(info(d), "url=u" + std::to_string(d) + "\n") << d;
        ASSERT_EQ(compress_qv_index(index), index->docs);   // coded once only
    }
    // Deletion and reversal move the coded strings' starts.
    disable_doc_qv_index_docs(0, index);
    ASSERT_EQ(delete_disabled_documents_qv_index(index, dir.at("d").c_str()), 1);
    ASSERT_EQ(reverse_qv_index(index, dir.at("r").c_str()), 1);
    // Deleting document 0 leaves old 1 to 4 as 0 to 3, and the reversal then maps d to 3 - d. New
    // document d is thus old document 4 - d: 0 shows u4 and 3 shows u1.
    for (uint32_t d = 0; d < 4; d++)
        EXPECT_EQ(info(d), "url=u" + std::to_string(4 - d) + "\n") << d;
}

TEST_F(IndexMaintenanceTest, CompressingAnIndexWithoutDocumentsCodesNothing)
{
    // No documents means no info strings to code. The table must still be marked as coded, with
    // the same info_length as for the five documents of the test before.
    build({});
    ASSERT_NE(compress_qv_index(index), nullptr);
    EXPECT_EQ(index->docs->info_compressed, 1u);
    EXPECT_EQ(index->docs->info_length, 9u);
    EXPECT_EQ(index->docs->nb_docs, 0u);
    // And disabling by URL over it finds a table to look in.
    EXPECT_EQ(disable_document_qv_index(index, nullptr, lines_file("u", "x\n").c_str(), nullptr), 0u);
    // Deletion with nothing to delete is still a success, and the index it leaves passes the
    // check.
    ASSERT_EQ(delete_disabled_documents_qv_index(index, dir.at("e").c_str()), 1);
    EXPECT_EQ(checked(), "checking tdpos\nchecking ld\n");
}

TEST_F(IndexMaintenanceTest, CheckReportsEachFaultAndRepairRemovesTheOrderOne)
{
    build(five_docs(), 0);
    EXPECT_EQ(checked(), "checking tdpos\nchecking ld\n");
    // c's list said to start before the previous term's, whose list still starts where it did.
    const uint32_t c = term("c"), before = c - 1;
    const int32_t before_pos = get_at_dl_tab(index->tdpos, before), c_pos = get_at_dl_tab(index->tdpos, c);
    // The predecessor's start has to be above 0, or the value one below it would be negative and
    // not a plain misplaced start.
    ASSERT_GT(before_pos, 0);
    set_at_dl_tab(index->tdpos, c, before_pos - 1);
    // The report names the term and its start, then the preceding term and its start. Here ft is 2
    // because "c" occurs in documents 2 and 4.
    const std::string line = "tdpos[" + std::to_string(c) + "](" + std::to_string(before_pos - 1) + ")<tdpos[" +
                             std::to_string(before) + "](" + std::to_string(before_pos) + ") ft=2 bool=2\n";
    // 15 is the length of "checking tdpos\n". Just the beginning is compared, because a wrong
    // start also makes the later checks read the wrong postings, and they may add lines of their
    // own.
    EXPECT_EQ(checked().substr(0, 15 + line.size()), "checking tdpos\n" + line);
    ASSERT_EQ(repair_qv_index(index), 1);
    EXPECT_GE(get_at_dl_tab(index->tdpos, c), before_pos);
    // 27 is the length of both headings, 15 + 12, so no order fault stands between them. Repair
    // restores the order and not the lost start, so lines after the headings are left open and the
    // true start is put back next.
    EXPECT_EQ(checked().substr(0, 27), "checking tdpos\nchecking ld\n");
    set_at_dl_tab(index->tdpos, c, c_pos);

    // A wrong last document, and a posting past the documents (nb_docs lowered by one).
    const uint32_t a = term("a");
    set_at_dl_tab(index->lastdoc, a, 1);
    // "a" has a posting in document 4, the last of five. With a count of 4 the highest valid
    // number is 3, so that posting lies outside. The count is set back right after the check,
    // before the index is used again.
    index->docs->nb_docs = 4;
    const std::string faults = checked();
    index->docs->nb_docs = 5;
    // The recorded last document, 1, is printed before the one found in the list, 4.
    EXPECT_NE(faults.find("Last document of term " + std::to_string(a) + " is not consitent: 1!=4\n"),
              std::string::npos);
    EXPECT_NE(faults.find("The document recorded for term " + std::to_string(a) +
                          ": 4 is greater than the total number of documents, i.e. 4\n"),
              std::string::npos);
    // Without a stream to write to the check does nothing and returns 0.
    EXPECT_EQ(check_qv_index_file(nullptr, index), 0u);
}

TEST_F(IndexMaintenanceTest, RepairMarksRunTermsAndOrdersTdpos)
{
    build(five_docs(), 0);
    const uint32_t bool_term = term("xybt-k-x49");
    // The kind is changed by hand so that the term no longer counts as Boolean, although document
    // 0 still has it in its run. Repair has to restore the mark from the runs.
    set_term_kind_qv_index_docs(index->docs, bool_term, 2);
    ASSERT_FALSE(is_a_bool_term_qv_index_docs(bool_term, index->docs));
    // Three terms in a row broken: each takes the first later start not below the last good one.
    const uint32_t first = 1000000;
    // The fixture has six different words, so the ids run from first to first + 5 and the six
    // starts below replace the whole table of starts.
    ASSERT_EQ(index->max_term, first + 5);
    // The last two find no later start: they take the last good one.
    std::vector<int32_t> starts = {10, 5, 3, 12, 11, 4};
    for (uint32_t i = 0; i < starts.size(); i++)
        set_at_dl_tab(index->tdpos, first + i, starts[i]);
    ASSERT_EQ(repair_qv_index(index), 1);
    EXPECT_TRUE(is_a_bool_term_qv_index_docs(bool_term, index->docs));
    std::vector<int32_t> repaired;
    for (uint32_t i = 0; i < starts.size(); i++)
        repaired.push_back(get_at_dl_tab(index->tdpos, first + i));
    // Traced: 10 is good. 5 and 3 lie below it and take 12, the first later start not below 10. 12
    // is good. 11 and 4 lie below 12 with nothing suitable after them, so they take 12.
    EXPECT_EQ(repaired, (std::vector<int32_t>{10, 12, 12, 12, 12, 12}));
}

TEST_F(IndexMaintenanceTest, DisplayPrintsTheTablesAndEveryTermsPostings)
{
    // "a" is twice in document 0, and "b" is once in each document, so the output shows both a
    // frequency above 1 and a list of two postings.
    build({{{"a", "b", "a"}, "", 7}, {{"b"}, "", 8}}, 0);
    qv_test::ScratchDir out_dir;
    FILE *out = fopen(out_dir.at("shown").c_str(), "w+");
    ASSERT_EQ(display_qv_index(out, index), 1);
    fclose(out);
    const std::string a = std::to_string(term("a")), b = std::to_string(term("b"));
    // The start of b's list is read from the index, so the expected text does not depend on how
    // many numbers a's list takes. The list of "a" comes first and starts at 0.
    const std::string pos_b = std::to_string(get_at_dl_tab(index->tdpos, term("b")));
    EXPECT_EQ(qv_test::bytes_of_file(out_dir.at("shown")),
              "QV_INDEX:\n-- IDOCS:\n2 documents.\n[DOC 0]:extern_long_id: 7,\n[DOC 1]:extern_long_id: 8,\n"
              "-- END OF IDOCS:\n2 tokens (unique words)\n"
              "[" + a + ",ft=1,tdpos=0,lastdoc=0]:TD:0(2),\n"
              "[" + b + ",ft=2,tdpos=" + pos_b + ",lastdoc=1]:TD:0(1),1(1),\n");
    // So short an output fits in the stream's buffer, and the failure appears when the buffer is
    // flushed. The display must notice it before returning 0, not leave it to the fclose below.
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(display_qv_index(full, index), 0);
    fclose(full);
}

// Each value is computed from the old document number, so after the operation old_of_new says what
// new document d must show.
TEST_F(IndexMaintenanceTest, NormsStringIdsTypeBitsAndEndDatesFollowBothRenumberings)
{
    // What the build of this fixture leaves out is filled by hand: a norm, a string id, a
    // type-bit row and an end date per document, each telling its old document.
    struct operation {
        const char *name;
        std::vector<uint32_t> old_of_new;   // the old document of each new one
    };
    const operation operations[] = {{"delete", {0, 2, 4}}, {"reverse", {4, 3, 2, 1, 0}}};
    for (const operation &op : operations) {
        SCOPED_TRACE(op.name);
        // Both operations need a freshly built index. The one of the round before is removed
        // first, since build() overwrites the two pointers.
        rm_qv_index(index, 0);
        rm_index_type(kind, 0);
        build(five_docs());
        qv_index_docs *docs = index->docs;
        docs->has_norms = 1;
        docs->norms = init_df_tab(5);
        // The string ids lie one after another in a single buffer, and each document has an offset
        // into it. Renumbering therefore has to carry the offset or rebuild the buffer.
        docs->string_id_offsets = init_dl_tab(5);
        docs->string_ids = init_d_string(64);
        docs->type_bytes = 2;
        // The build already made a type_bits string, which is freed before its replacement is
        // assigned.
        free_d_string(docs->type_bits);
        docs->type_bits = init_d_string(10);
        // Two bytes for each of five documents; the row of document d starts at 2 * d.
        docs->type_bits_length = 10;
        docs->date_range = 1;
        docs->end_dates = init_dl_tab(5);
        for (uint32_t d = 0; d < 5; d++) {
            docs->norms->values[d] = 0.5f + static_cast<float>(d);
            const std::string id = "id" + std::to_string(d);
            set_at_dl_tab(docs->string_id_offsets, d, static_cast<int32_t>(docs->string_ids_length));
            // The size includes the terminator, so each id takes four bytes: "id0" starts at 0,
            // "id1" at 4, "id2" at 8. Without it a reader would run on into the next id.
            memcpy_pos_d_string(docs->string_ids, docs->string_ids_length, id.c_str(), id.size() + 1);
            docs->string_ids_length += static_cast<uint32_t>(id.size() + 1);
            docs->type_bits->buff[2 * d] = static_cast<char>(0x10 + d);
            docs->type_bits->buff[2 * d + 1] = static_cast<char>(0x20 + d);
            set_at_dl_tab(docs->end_dates, d, 20250100 + static_cast<int32_t>(d));
        }
        docs->string_ids->length = docs->string_ids_length;
        int done = 0;
        // Three surviving documents mark the deletion case; the reversal keeps five.
        if (op.old_of_new.size() == 3) {
            disable_doc_qv_index_docs(1, index);
            disable_doc_qv_index_docs(3, index);
            done = delete_disabled_documents_qv_index(index, dir.at("d").c_str());
        } else {
            done = reverse_qv_index(index, dir.at("r").c_str());
        }
        ASSERT_EQ(done, 1);
        // Fetched again from the index, so that the checks hold even if the operation put another
        // table in place.
        docs = index->docs;
        ASSERT_EQ(docs->nb_docs, op.old_of_new.size());
        // The rows shrink with the documents: 6 bytes after the deletion, 10 after the reversal.
        EXPECT_EQ(docs->type_bits_length, 2 * docs->nb_docs);
        d_string *id = init_d_string(8);
        for (uint32_t d = 0; d < docs->nb_docs; d++) {
            const uint32_t old = op.old_of_new[d];
            SCOPED_TRACE(d);
            EXPECT_FLOAT_EQ(docs->norms->values[d], 0.5f + static_cast<float>(old));
            ASSERT_EQ(get_string_id_qv_index_docs(id, docs, d), 1);
            EXPECT_EQ(std::string(id->buff), "id" + std::to_string(old));
            EXPECT_EQ(docs->type_bits->buff[2 * d], static_cast<char>(0x10 + old));
            EXPECT_EQ(docs->type_bits->buff[2 * d + 1], static_cast<char>(0x20 + old));
            EXPECT_EQ(get_at_dl_tab(docs->end_dates, d), 20250100 + static_cast<int32_t>(old));
            EXPECT_EQ(get_at_dl_tab(docs->dates, d), 20240110 + static_cast<int32_t>(old));
        }
        free_d_string(id);
    }
}

TEST_F(IndexMaintenanceTest, ListsHeldInMemoryAreRewrittenToTheNewFile)
{
    // The lists of an index that holds them as a plain table (three numbers a posting).
    build(five_docs(), 0);
    const Lists a = list("a");
    const uint32_t t = term("a");
    free_dl_tab(index->td);
    // Three numbers for each of the four postings of "a", 12 in all.
    index->td = init_dl_tab(3 * static_cast<uint32_t>(a.size()));
    for (uint32_t k = 0; k < a.size(); k++) {
        index->td->values[3 * k] = a[k].first;
        index->td->values[3 * k + 1] = a[k].second;
    }
    // The new table holds the list of "a" and nothing else. With their old counts, the other terms
    // would make the reversal read postings that are no longer there.
    for (uint32_t w = 0; w <= index->max_term; w++)
        if (w != t)
            set_at_dl_tab(index->ft, w, 0);
    set_at_dl_tab(index->tdpos, t, 0);
    // The size counts postings, 4, and not the 12 numbers; the width gives the numbers per
    // posting.
    index->td_size = static_cast<uint32_t>(a.size());
    index->td_width = 3;
    index->td_in_file = 0;
    // Shows that the list made by hand reads like the one on disk, so a later difference comes
    // from the reversal.
    ASSERT_EQ(list("a"), a);
    ASSERT_EQ(reverse_qv_index(index, dir.at("r").c_str()), 1);
    EXPECT_EQ(index->td_in_file, 1u);
    // After the rewrite the lists are read from the new file, and the table in memory is gone.
    EXPECT_EQ(index->td, nullptr);
    // Old documents 4, 3, 2 and 0 become 0, 1, 2 and 4, so the posting with frequency 2 moves from
    // the end of the list to its front.
    EXPECT_EQ(list("a"), (Lists{{0, 2}, {1, 1}, {2, 1}, {4, 1}}));
}

TEST_F(IndexMaintenanceTest, RunningOutOfMemoryLeavesTheIndexUnchangedUntilTheOperationSucceeds)
{
    build(five_docs());
    disable_doc_qv_index_docs(1, index);
    disable_doc_qv_index_docs(3, index);
    const Lists a = list("a");
    // A refused operation changes nothing, so the same index serves the next attempt.
    enum { deleting, reversing, compressing };
    // The order matters. Deletion leaves three documents, the reversal turns those round, and
    // coding comes last, so the strings are still uncoded during the first two operations.
    for (int op : {deleting, reversing, compressing}) {
        SCOPED_TRACE(op);
        bool done = false;
        // The failing allocation moves one further at each attempt, until an operation needs fewer
        // than nth and succeeds. The limit ends the loop if that never happens, and the assertion
        // after it then fails.
        for (uint64_t nth = 1; !done && nth < 10000; nth++) {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation failing(nth);
            const uint32_t before = index->docs->nb_docs;
            if (op == deleting)
                done = delete_disabled_documents_qv_index(index, dir.at("d").c_str()) == 1;
            else if (op == reversing)
                done = reverse_qv_index(index, dir.at("r").c_str()) == 1;
            else
                done = compress_qv_index(index) != nullptr;
            if (!done) {
                // A refusal is accepted only if the injected failure really took place; otherwise
                // the operation failed for another reason.
                ASSERT_TRUE(failing.failed());
                ASSERT_EQ(index->docs->nb_docs, before);
                ASSERT_EQ(index->docs->info_compressed, 0u);
            }
        }
        ASSERT_TRUE(done);
    }
    // Deletion made old documents 0, 2 and 4 into 0, 1 and 2, and the reversal turned them into 2,
    // 1 and 0. Document 0 is thus old document 4 with frequency 2.
    EXPECT_EQ(list("a"), (Lists{{0, 2}, {1, 1}, {2, 1}}));
    EXPECT_EQ(info(0), "url=u4\n");
    EXPECT_EQ(info(2), "url=u0\n");
}

TEST_F(IndexMaintenanceTest, BooleanTermListsOfABuiltIndexSurviveListRewritesAndDeletion)
{
    // The build gives a Boolean term a list of its own, as for any word: rewriting the
    // standard terms' lists by URL, emptying one, then deleting documents keeps it.
    build(five_docs());
    const uint32_t in_0 = term("xybt-k-x49"), in_3 = term("xybt-k-x51");
    ASSERT_TRUE(is_a_bool_term_qv_index_docs(in_0, index->docs));
    ASSERT_EQ(list_of(index, in_0), (Lists{{0, 1}}));
    ASSERT_EQ(list_of(index, in_3), (Lists{{3, 1}}));
    collection_context *context = init_collection_context();
    set_index_field_collection_context(context, "title");
    // A change line has the form URL, arrow, field and value. This one adds a term to document 2
    // alone, so the lists of the other terms must come through the rewrite with the same postings.
    const std::string added = lines_file("add", "u2 <== title:new\n");
    ASSERT_EQ(update_td_with_url_qv_index(index, dir.at("one").c_str(), context, added.c_str()), 1);
    EXPECT_EQ(list_of(index, in_0), (Lists{{0, 1}}));
    EXPECT_EQ(list_of(index, in_3), (Lists{{3, 1}}));
    EXPECT_EQ(list("a"), (Lists{{0, 1}, {2, 1}, {3, 1}, {4, 2}}));
    const std::string emptied = lines_file("empty", "title:new\n");
    // The second rewrite goes to a prefix of its own, so the file it reads from is not the one it
    // writes.
    ASSERT_EQ(delete_td_with_url_qv_index(index, dir.at("two").c_str(), nullptr, emptied.c_str()), 1);
    EXPECT_EQ(list_of(index, in_3), (Lists{{3, 1}}));
    EXPECT_EQ(checked(), "checking tdpos\nchecking ld\n");
    disable_doc_qv_index_docs(1, index);
    ASSERT_EQ(delete_disabled_documents_qv_index(index, dir.at("three").c_str()), 1);
    EXPECT_EQ(list_of(index, in_0), (Lists{{0, 1}}));
    // With document 1 deleted, old document 3 becomes 2, in the list and in the term's last
    // document alike.
    EXPECT_EQ(list_of(index, in_3), (Lists{{2, 1}}));
    EXPECT_EQ(get_at_dl_tab(index->lastdoc, in_3), 2);
    rm_collection_context(context, 0);
}

TEST(IndexMaintenanceImage, AnIndexOnAMemoryImageIsRefusedByEveryChange)
{
    // Its tables sit in a read-only mapping: disabling, renumbering, coding and repairing
    // refuse it, and it reads as before.
    qv_index_image_sample::SampleIndex sample;
    qv_test::ScratchDir dir;
    uint64_t size = 0;
    ASSERT_EQ(create_mmapfile_qv_index(&sample.index, dir.at("i.sidx").c_str(), &size), 1);
    qv_index *mapped = get_mmap_qv_index(dir.at("i.sidx").c_str());
    ASSERT_NE(mapped, nullptr);
    // 7 is the external id of a document in the image, as the lookup at the end shows, so a result
    // of 0 comes from the refusal and not from an unknown id.
    const std::string ids = dir.write("ids", "7\n1234\n");
    const std::string urls = dir.write("urls", "a\nb\n");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(disable_document_with_id_qv_index(mapped, nullptr, ids.c_str(), nullptr), 0u);
    EXPECT_EQ(disable_document_qv_index(mapped, nullptr, urls.c_str(), nullptr), 0u);
    collection_context *config = init_collection_context();
    set_get_document_id_collection_context(config, [](general_document *, int32_t) -> int32_t { return 7; });
    EXPECT_EQ(disable_document_qv_index_old(mapped, nullptr, ids.c_str(), config), 0u);
    rm_collection_context(config, 0);
    EXPECT_EQ(delete_disabled_documents_qv_index(mapped, dir.at("d").c_str()), 0);
    EXPECT_EQ(reverse_qv_index(mapped, dir.at("r").c_str()), 0);
    // The refusal follows each function's own way of failing: null from the coding, 0 from the
    // others.
    EXPECT_EQ(compress_qv_index(mapped), nullptr);
    EXPECT_EQ(repair_qv_index(mapped), 0);
    EXPECT_TRUE(errors.any_contains("The index lies on a memory image and cannot be changed.")) << errors.last();
    // The refusal has to come before the output is opened; no .td may be left behind.
    EXPECT_FALSE(qv_test::exists(dir.at("d.td")));
    for (uint32_t d = 0; d < 3; d++)
        EXPECT_EQ(get_disabled_qv_index_docs(d, mapped->docs), 0) << d;
    EXPECT_EQ(get_internal_id_qv_index_docs(7, mapped->docs), 1u);
    rm_qv_index(mapped, mapped->owner);
}
