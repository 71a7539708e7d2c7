// The web and URL-list collections: the record readers over the format's cases (a content
// length beyond the file refused with an error), the generated files' golden passes, the
// saved offset between documents, external string ids, and passes ended by a malformed
// record or a file that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "collection_dump.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/web_collection/web_collection.h"
#include "qvidx/web_collection/web_record.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Checks the web and URL-list collections at two levels: the record readers on in-memory streams,
// and whole passes over files through the collection and document slots. collection_of builds a
// collection from a path list, pass_of walks it and copies out what each document shows, and web
// assembles single records. Test data files cover the normal passes, while scratch files cover
// malformed, missing, truncated and oversized input. A pass that meets such input must end, not
// loop or skip ahead to the next file. In these tests a document is released before its
// collection.
const std::string kData = "qvlib/qvidx/tests/testdata/web_collection";

// The bytes are written in binary mode and by size, so carriage returns and NUL bytes reach the
// file unchanged; the line-end tests depend on that. A failed open fails the test, but the path is
// still returned.
std::string write_file(const qv_test::ScratchDir &dir, const std::string &name, const std::string &bytes)
{
    const std::string path = dir.path() + "/" + name;
    FILE *file = fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    return path;
}

// A collection of the kind over the files, named in a list with an empty line and a CR.
collection_o *collection_of(bool xurl, const std::vector<std::string> &paths)
{
    std::string list = "\n";
    for (const std::string &p : paths)
        list += p + "\r\n";
    FILE *file = qv_test::stream_of(list);
    tokenizer_o *tokenizer = init_latin1_word_tokenizer_o(1);
    collection_o *collection =
        xurl ? filespec_to_xurl_collection_o(file, tokenizer) : filespec_to_web_collection_o(file, tokenizer);
    // Closed before any document is asked for, so the collection must have taken the paths from
    // the list while it was being built.
    fclose(file);
    if (collection == nullptr)
        rm_tokenizer_o(tokenizer, 0);   // else the collection's one use is the only one
    return collection;
}

// Holds copies, since the pass moves on by handing the same document object back to nextDoc.
struct Doc {
    std::string title, text;
    uint32_t number;
};

// Walks one full pass from firstDoc. It reads number by casting the document's object to
// web_document, so it may be used only with the two collection kinds built here.
std::vector<Doc> pass_of(collection_o *collection)
{
    std::vector<Doc> docs;
    document_o *document = collection->slots.initDocument_o(collection);
    // The limit of 100 turns a pass that would never end into a wrong document count instead of a
    // hanging test. Keep the collections under test well below it.
    for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr && docs.size() < 100;
         d = collection->slots.nextDoc(collection, document))
        docs.push_back({d->slots.getTitle(d), d->slots.getText(d), static_cast<web_document *>(d->object)->number});
    collection->slots.rmDocO(collection, document);
    return docs;
}

// The length is passed as text and is independent of the content, so a case can declare a wrong or
// unreadable one. The end marker is not added here but comes with after: web("5", "hello",
// "\n_END\n") is a complete record.
std::string web(const std::string &length, const std::string &content, const std::string &after)
{
    return "_URL:u\n_TITLE:T\n_META:\n_TIME:\n_LENGTH:" + length + "\n_CONTENT\n" + content + after;
}

struct WebCase {
    const char *name;
    std::string bytes;
    int want;
    // Compared only where want is 1; for a refused record the value here is not checked.
    std::string content;
    // True for a length that is unreadable, negative or larger than the rest of the file. Other
    // malformed records are refused with 0 and no error raised.
    bool raised = false;
};

TEST(WebRecord, ReadsTheFormatsCases)
{
    // A length is measured against the bytes left after the content marker: 100 is refused because
    // "hello\n_END\n" leaves only 11. In the last case 5 fits exactly, so no error is raised, but
    // the record is still refused because the end marker is missing.
    const std::vector<WebCase> cases = {
        {"end on the next line", web("5", "hello", "\n_END\n"), 1, "hello"},
        {"end on the line the content ends in", web("5", "hello", "_END\n"), 1, "hello"},
        {"end without a final line end", web("5", "hello", "\n_END"), 1, "hello"},
        {"zero length", web("0", "", "\n_END\n"), 1, ""},
        {"newlines inside the content", web("3", "a\nb", "\n_END\n"), 1, "a\nb"},
        {"line after the content neither empty nor the end", web("5", "hello", "\nmore\n_END\n"), 0, "hello"},
        {"text after the content before the end", web("5", "hello", "x_END\n"), 0, "hello"},
        {"meta and time after skipped lines", "_URL:u\n_TITLE:T\n_META:1\n_META:2\n\n_TIME:\n_LENGTH:1\n_CONTENT\nx\n_END\n",
         1, "x"},
        {"no meta line before the end", "_URL:u\n_TITLE:T\n_TIME:\n_LENGTH:1\n_CONTENT\nx\n_END\n", 0, ""},
        {"title line missing", "_URL:u\n_META:\n_TIME:\n_LENGTH:1\n_CONTENT\nx\n_END\n", 0, ""},
        {"content marker with more text", "_URL:u\n_TITLE:T\n_META:\n_TIME:\n_LENGTH:1\n_CONTENT x\nx\n_END\n", 0, ""},
        {"empty file", "", 0, ""},
        {"length beyond the bytes left", web("100", "hello", "\n_END\n"), 0, "", true},
        {"negative length", web("-1", "hello", "\n_END\n"), 0, "", true},
        {"length that is not a number", web("5x", "hello", "\n_END\n"), 0, "", true},
        {"length without digits", web("", "hello", "\n_END\n"), 0, "", true},
        {"length overflowing", web("99999999999999999999999", "hello", "\n_END\n"), 0, "", true},
        {"length exactly the bytes left, no end line", web("5", "hello", ""), 0, "hello"},
    };
    for (const WebCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so the count below covers this one read.
        qv_test::ErrorRecorder errors;
        FILE *file = qv_test::stream_of(c.bytes);
        d_string *title = init_d_string(10), *content = init_d_string(10);
        EXPECT_EQ(read_web_record(file, "f.web", title, content), c.want);
        if (c.want == 1) {
            EXPECT_STREQ(get_buff_d_string(title), "T");
            // Built from the stored length rather than up to a terminator, so surplus bytes after
            // the content would show.
            EXPECT_EQ(std::string(get_buff_d_string(content), last_c_d_string(content)), c.content);
        }
        EXPECT_EQ(errors.count(), c.raised ? 1u : 0u);
        if (c.raised) {
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
            EXPECT_TRUE(errors.any_starts_with("[web_record,"));
            // The message must carry the file name handed to the reader, as the stream itself
            // cannot tell which file is at fault.
            EXPECT_TRUE(errors.any_contains("] error 0.\nf.web: content length \"")) << errors.last();
        }
        free_d_string(title);
        free_d_string(content);
        fclose(file);
    }
}

TEST(WebRecord, UrlListLinesStayApart)
{
    // The junk line stands before the first record and must be passed over. Line ends inside the
    // content are kept, but the last one is dropped, so the lines "a" and "b" give "a\nb".
    FILE *file = qv_test::stream_of("junk\nXURL=u1\na\nb\nXURL=u2\nc\n");
    d_string *url = init_d_string(10), *content = init_d_string(10);
    uint64_t position = 0;
    ASSERT_EQ(read_xurl_record(file, true, url, content, &position), 1);
    EXPECT_STREQ(get_buff_d_string(url), "u1");
    EXPECT_STREQ(get_buff_d_string(content), "a\nb");
    // The position is where the next record's XURL line begins: 5 bytes of junk, 8 for the URL
    // line and 2 for each content line make 17.
    EXPECT_EQ(position, strlen("junk\nXURL=u1\na\nb\n"));
    // The caller goes to the saved position itself, as where the stream stands after a read is not
    // part of what is checked.
    fseek(file, static_cast<long>(position), SEEK_SET);
    ASSERT_EQ(read_xurl_record(file, false, url, content, &position), 1);
    EXPECT_STREQ(get_buff_d_string(url), "u2");
    EXPECT_STREQ(get_buff_d_string(content), "c");
    // Past the end: an empty record.
    ASSERT_EQ(read_xurl_record(file, false, url, content, &position), 1);
    // The read at the end still returns 1, so the return value alone does not tell a caller that
    // the records have run out.
    EXPECT_STREQ(get_buff_d_string(url), "");
    free_d_string(url);
    free_d_string(content);
    fclose(file);
}

TEST(WebCollection, GeneratedFilesGiveTheGoldenPass)
{
    collection_o *collection = collection_of(false, {qv_test::source_path(kData + "/pages1.web"),
                                                     qv_test::source_path(kData + "/pages2.web")});
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->kind, COLLECTION_O_WEB);
    EXPECT_EQ(collection->slots.getSimpleTokenizer, nullptr);
    // The web kind leaves these optional slots null, so callers must test a slot before calling
    // through it.
    EXPECT_EQ(collection->slots.usesExternalStringIDs, nullptr);
    qv_test::expect_golden(kData + "/web_pass.golden", qv_test::dump_collection_pass(collection));
    // A further pass over the same collection: firstDoc has to start again at the first file and
    // number the documents from 0.
    const std::vector<Doc> docs = pass_of(collection);
    ASSERT_EQ(docs.size(), 4u);
    const char *titles[] = {"Cats", "Rivers", "Line ends", "Last page"};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(docs[i].title, titles[i]);
        // The number is the document's place in the whole pass over both files.
        EXPECT_EQ(docs[i].number, i);
    }
    EXPECT_EQ(docs[1].text, "Rivers run to the sea. ");
    collection->slots.rmO(collection, 0);
}

TEST(WebCollection, UrlListGivesTheGoldenPassAndItsUrls)
{
    collection_o *collection = collection_of(true, {qv_test::source_path(kData + "/urls1.xurl"),
                                                    qv_test::source_path(kData + "/urls2.xurl")});
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->kind, COLLECTION_O_XURL);
    EXPECT_EQ(collection->slots.usesExternalStringIDs(collection), 1);
    // Both slots must return the very same tokenizer object, not an equal one.
    EXPECT_EQ(collection->slots.getSimpleTokenizer(collection), collection->slots.getTokenizer(collection));
    qv_test::expect_golden(kData + "/xurl_pass.golden", qv_test::dump_collection_pass(collection));
    const std::vector<Doc> docs = pass_of(collection);
    // A URL without content lines still counts as a document with empty text, and so does the
    // record with neither URL nor text; dropping either would shift the numbers after it.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"http://example.org/u1", "alpha beta\ngamma"}, {"http://example.org/u2", "delta"},
        {"http://example.org/empty", ""},               {"http://example.org/u3", "epsilon zeta"},
        {"", ""},   // the second file's first line is empty
        {"http://example.org/u4", "eta"},
    };
    ASSERT_EQ(docs.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(docs[i].title, want[i].first) << i;
        EXPECT_EQ(docs[i].text, want[i].second) << i;
        EXPECT_EQ(docs[i].number, i);
    }
    document_o *document = collection->slots.initDocument_o(collection);
    // The string id belongs to the document being shown, so the pass has to be started before it
    // is asked for.
    ASSERT_NE(collection->slots.firstDoc(collection, document), nullptr);
    char out[100] = {};
    EXPECT_EQ(document->slots.getExternDocStringId(document, out), 1);
    EXPECT_STREQ(out, "http://example.org/u1");
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(WebCollection, WebDocumentHasNoStringId)
{
    // The path list then holds just its empty line, which still gives a usable collection.
    collection_o *collection = collection_of(false, {});
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->kind, DOCUMENT_O_WEB);
    EXPECT_EQ(document->slots.getExternDocStringId, nullptr);
    EXPECT_EQ(collection->slots.firstDoc(collection, document), nullptr);   // no files
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(WebCollection, MalformedRecordOrMissingFileEndsThePass)
{
    qv_test::ScratchDir dir;
    const std::string good = web("2", "ok", "\n_END\n");
    // The middle record has the line "bad" where the end marker belongs. The pass stops there
    // after one document, so neither the good record behind it nor the next file is reached.
    const std::string a = write_file(dir, "a.web", good + web("2", "no", "\nbad\n") + good);
    const std::string b = write_file(dir, "b.web", good);
    // Declares 1000 bytes with far fewer left, which is the one case here that also raises an
    // error.
    const std::string over = write_file(dir, "over.web", good + web("1000", "short", "\n_END\n"));
    struct {
        const char *name;
        std::vector<std::string> files;
        size_t documents;
        size_t errors;
    } const cases[] = {
        {"malformed record before a good file", {a, b}, 1, 0},
        {"missing first file", {dir.path() + "/none.web", b}, 0, 0},
        {"missing second file", {b, dir.path() + "/none.web", b}, 1, 0},
        {"length beyond the file", {over, b}, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        collection_o *collection = collection_of(false, c.files);
        ASSERT_NE(collection, nullptr);
        EXPECT_EQ(pass_of(collection).size(), c.documents);
        EXPECT_EQ(errors.count(), c.errors);
        collection->slots.rmO(collection, 0);
    }
}

// A last line the line reader gives no text for must still be passed over, or the pass
// would start the next document there forever.
TEST(WebCollection, UrlListFileEndingInALoneCarriageReturnOrNulEnds)
{
    qv_test::ScratchDir dir;
    // In the third tail an empty line comes before the lone carriage return, so the unreadable
    // last line does not directly follow a line with text.
    for (const std::string &tail : {std::string("\r"), std::string(1, '\0'), std::string("\n\r")}) {
        const std::string path = write_file(dir, "tail.xurl", "XURL=a\nb\n" + tail);
        collection_o *collection = collection_of(true, {path});
        ASSERT_NE(collection, nullptr);
        const std::vector<Doc> docs = pass_of(collection);
        // Whether the tail yields one more document is left open. What matters is that the pass
        // ends; an endless one would reach the limit of 100 in pass_of and fail here.
        EXPECT_LE(docs.size(), 2u);
        ASSERT_FALSE(docs.empty());
        EXPECT_EQ(docs[0].title, "a");
        collection->slots.rmO(collection, 0);
    }
}

// A record file cut short during a pass (still being written, or rewritten) leaves the saved
// position past its end: the next read takes nothing, and the pass must move on, not hand
// out empty documents forever.
TEST(WebCollection, UrlListFileCutShortDuringThePassEnds)
{
    qv_test::ScratchDir dir;
    const std::string path = write_file(dir, "cut.xurl", "XURL=u1\na\nXURL=u2\nb\nXURL=u3\nc\n");
    collection_o *collection = collection_of(true, {path});
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(collection->slots.firstDoc(collection, document), nullptr);
    // The first record takes 8 + 2 = 10 bytes, so the next one is due at offset 10 while the file
    // now has 3.
    ASSERT_EQ(truncate(path.c_str(), 3), 0);
    int documents = 0;
    // The cap keeps a pass that never ends from hanging the test; it would leave the loop with 10
    // documents and fail the check below.
    while (documents < 10 && collection->slots.nextDoc(collection, document) != nullptr)
        documents++;
    EXPECT_LE(documents, 1);
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

// The document keeps sizes and offsets in 32 bits: a record file beyond them (sparse here)
// is refused as one that cannot be opened, never walked with offsets that wrap around.
TEST(WebCollection, RecordFileBeyondThirtyTwoBitOffsetsEndsThePass)
{
    qv_test::ScratchDir dir;
    // The file starts with a complete web record, so for the web kind the refusal can come only
    // from the size.
    const std::string path =
        write_file(dir, "big.web", "_URL:u\n_TITLE:T\n_META:\n_TIME:\n_LENGTH:1\n_CONTENT\nx\n_END\n");
    // Cut to 32 bits, this size would read as 10, a small file that looks harmless. The shift is
    // done in off_t because a 32-bit int could not hold the result. Extending the file this way
    // fills it with zero bytes.
    ASSERT_EQ(truncate(path.c_str(), (off_t{1} << 32) + 10), 0);
    for (bool xurl : {false, true}) {
        collection_o *collection = collection_of(xurl, {path});
        ASSERT_NE(collection, nullptr);
        document_o *document = collection->slots.initDocument_o(collection);
        EXPECT_EQ(collection->slots.firstDoc(collection, document), nullptr);
        collection->slots.rmDocO(collection, document);
        collection->slots.rmO(collection, 0);
    }
}

// The string id buffer of the callers has a fixed size: a longer URL is cut there.
TEST(WebCollection, LongUrlIsCutToTheStringIdBuffer)
{
    qv_test::ScratchDir dir;
    const std::string url(DOCUMENT_O_STRING_ID_SIZE + 100, 'u');
    collection_o *collection = collection_of(true, {write_file(dir, "long.xurl", "XURL=" + url + "\nx\n")});
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(collection->slots.firstDoc(collection, document), nullptr);
    // Exactly the size callers must provide, with no slack behind it.
    std::vector<char> out(DOCUMENT_O_STRING_ID_SIZE);
    EXPECT_EQ(document->slots.getExternDocStringId(document, out.data()), 1);
    // One place is kept for the terminator, so the first DOCUMENT_O_STRING_ID_SIZE - 1 characters
    // of the URL remain.
    EXPECT_EQ(std::string(out.data()), url.substr(0, DOCUMENT_O_STRING_ID_SIZE - 1));
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(WebCollection, RefusedAllocationsLeaveNothingBehind)
{
    // Each round makes a different allocation fail, so the refusal moves step by step through
    // building the collection and then its document.
    for (uint64_t n = 0; n < 40; n++) {
        qv_test::FailNthAllocation fail(n);
        FILE *file = qv_test::stream_of("a\nb\n");
        // Passing no tokenizer is accepted here. The stream stays the caller's and is closed
        // whether or not a collection comes back.
        collection_o *collection = filespec_to_xurl_collection_o(file, nullptr);
        fclose(file);
        // Either step may return null, and whatever was obtained is released. Nothing is asserted,
        // so a leak shows only when the test runs under a leak checker.
        if (collection != nullptr) {
            document_o *document = collection->slots.initDocument_o(collection);
            if (document != nullptr)
                collection->slots.rmDocO(collection, document);
            collection->slots.rmO(collection, 0);
        }
    }
}

}   // namespace
