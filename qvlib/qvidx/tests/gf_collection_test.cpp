// The tagged-file collection: a whole pass over the generated collection in
// testdata/gf_collection (made by its generate.py) compared with the committed golden dump
// (QV_UPDATE_GOLDEN=1 rewrites it), the two documents of a file and their ids, fields of
// markup and plain files, pair tokens, the progress line, and every error with what the
// read does after it when the handler returns.
#include "qvidx/gf_collection/gf_collection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/tests/collection_dump.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

// Relative to the source tree. The golden helper takes it in this form, while paths handed to the
// collection go through source_path first.
const char kData[] = "qvlib/qvidx/tests/testdata/gf_collection";

// Progress texts while it lives.
class ProgressRecorder {
  public:
    // The sink is a plain function, which cannot capture this object. The texts therefore live in
    // a static list, shared by all recorders and emptied when a new one starts. The sink in place
    // before is remembered, to be put back at the end.
    ProgressRecorder() : previous_(get_qv_diag_sink())
    {
        lines().clear();
        // The text comes with a length, which is used instead of relying on an end mark. Messages
        // of other kinds are dropped while the recorder lives.
        set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
            if (kind == QV_DIAG_PROGRESS)
                lines().emplace_back(text, length);
        });
    }
    ~ProgressRecorder() { set_qv_diag_sink(previous_); }
    static std::vector<std::string> &lines()
    {
        static std::vector<std::string> texts;
        return texts;
    }

  private:
    qv_diag_sink previous_;
};

// The cast is unchecked, so it may be used only on collections of the tagged-file kind.
gf_collection *record_of(collection_o *collection)
{
    return static_cast<gf_collection *>(collection->object);
}

// Each description line is a directory, a colon and the accepted extensions separated by commas.
// The file name is fixed, so a second call in the same directory overwrites the first description.
// Null tags mean a collection without a tag configuration. The 7 is an option that the first test
// reads back from the record.
collection_o *make(const qv_test::ScratchDir &dir, const std::string &description, const char *tags)
{
    const std::string path = dir.write("index.desc", description);
    return index_description_to_collection_o(path.c_str(), tags, nullptr, 7);
}

std::vector<std::string> token_texts(document_o *document)
{
    std::vector<std::string> out;
    index_token *token = init_index_token();
    // One token is refilled at every step, so its text is copied before the next call. The limit
    // of 200 keeps a pass that does not end from hanging the test.
    for (index_token *t = document->slots.first_chunk_token(document, token, nullptr); t != nullptr && out.size() < 200;
         t = document->slots.next_chunk_token(document, token, nullptr))
        out.push_back(get_buff_d_string(t->text));
    rm_index_token(token);
    return out;
}

// Case matters here: this collection keeps the case of its words, and the pair has to be written
// as it stands in the text.
std::string pair_term(const char *pair)
{
    return "__c" + std::to_string(bigram_to_num(pair));
}

TEST(GfCollection, GeneratedCollectionPassMatchesGolden)
{
    qv_test::ScratchDir dir;
    ProgressRecorder progress;
    const std::string tree = qv_test::source_path(std::string(kData) + "/tree");
    const std::string tags = qv_test::source_path(std::string(kData) + "/tags.cfg");
    collection_o *collection = make(dir, tree + ":.sgm,.htm,.txt,.xml\n", tags.c_str());
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->kind, COLLECTION_O_TAGGED_FILE);
    EXPECT_EQ(record_of(collection)->nb_tags, 3u);   // the lines after the empty one are ignored
    EXPECT_EQ(record_of(collection)->option, 7);
    // Has to be set before the pass starts. It is off by default, which is why tests that leave it
    // alone see words without pairs.
    record_of(collection)->pair_flag = 1;
    // The dump runs the pass itself, so the progress lines checked below exist only after this
    // call.
    qv_test::expect_golden(std::string(kData) + "/pass.golden", qv_test::dump_collection_pass(collection));
    // There is one line per file although each file gives two documents: the title document does
    // not open the file again.
    ASSERT_EQ(progress.lines().size(), 4u);   // one per accepted file
    EXPECT_EQ(progress.lines().back(), "Opening file: " + tree + "/00010-news.sgm\n");
    collection->slots.rmO(collection, 0);
}

TEST(GfCollection, BodyThenTitleDocumentsCarryTheFileNumber)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("d").c_str(), 0755), 0);
    // The file number is the leading digits of the name, 42, without the zeros. There is no title
    // element, so the second document shows what a missing title reads as.
    dir.write("d/00042-x.htm", "<html><body><p>Some words</p></body></html>");
    const std::string tags = dir.write("tags.cfg", "TITLE:TITLE\nPDATE:PDATE\n");
    collection_o *collection = make(dir, dir.at("d") + ":.htm\n", tags.c_str());
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->kind, DOCUMENT_O_TAGGED_FILE);
    // The pass returns the very object it was given, refilled. One document object serves the
    // whole pass, and anything needed from a document has to be read or copied before the next
    // step.
    ASSERT_EQ(collection->slots.firstDoc(collection, document), document);
    const document_o_slots &s = document->slots;
    EXPECT_EQ(s.getDocType(document), 0);
    // The id is twice the file number plus the type: 42 * 2 + 0 = 84 for the body and 85 for the
    // title.
    EXPECT_EQ(s.getExternDocId(document), 84);
    EXPECT_EQ(s.getDocFID(document), 42);
    EXPECT_EQ(s.getDate(document), 0);   // PDATE configured, element missing
    // The missing title is spelled out as NULL. The date gets no line here although it is
    // configured; it is reached through getDate.
    EXPECT_STREQ(s.getInfo(document), "\nTITLE:NULL");
    EXPECT_STREQ(s.getText(document), " Some words \n");   // as the converter spaces the paragraph
    const gf_document *record = static_cast<gf_document *>(document->object);
    EXPECT_EQ(text_gf_document(record), std::string(" Some words \n"));
    // The document uses the collection's tokenizer and not one of its own.
    EXPECT_EQ(tokenizer_gf_document(record), collection->slots.getTokenizer(collection));
    EXPECT_EQ(token_texts(document), (std::vector<std::string>{"Some", "words"}));
    // The second document of the same file, its title, is returned before the walk moves to
    // another file.
    ASSERT_EQ(collection->slots.nextDoc(collection, document), document);
    EXPECT_EQ(s.getDocType(document), 1);
    EXPECT_EQ(s.getExternDocId(document), 85);
    // A missing title is still a document, whose text is the word NULL, so it gets an id and one
    // token like any other.
    EXPECT_STREQ(s.getText(document), "NULL");
    // The information belongs to the body document; the title's is empty.
    EXPECT_STREQ(s.getInfo(document), "");
    EXPECT_EQ(token_texts(document), (std::vector<std::string>{"NULL"}));
    EXPECT_EQ(collection->slots.nextDoc(collection, document), nullptr);
    // The next firstDoc takes the next description line: there is none.
    EXPECT_EQ(collection->slots.firstDoc(collection, document), nullptr);
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(GfCollection, DateStaysNoneWithoutADateLineAndPlainFilesReadAsMissingElements)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("d").c_str(), 0755), 0);
    // In a plain file the tags are not read as markup: they stay in the text, and the configured
    // title counts as missing.
    dir.write("d/5.txt", "<TITLE>kept as text</TITLE>");
    const std::string tags = dir.write("tags.cfg", "TITLE:TITLE\n");
    collection_o *collection = make(dir, dir.at("d") + ":.txt\n", tags.c_str());
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_EQ(collection->slots.firstDoc(collection, document), document);
    // Without a PDATE line the date is QV_NONE. With the line but no such element it is 0, as the
    // test above shows, so the two cases can be told apart.
    EXPECT_EQ(document->slots.getDate(document), static_cast<int32_t>(QV_NONE));
    // The newline at the end is added by the read; the file has none.
    EXPECT_STREQ(document->slots.getText(document), "<TITLE>kept as text</TITLE>\n");
    EXPECT_STREQ(document->slots.getInfo(document), "\nTITLE:NULL");
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(GfCollection, PairTokensFollowTheWordsAndSkipBooleanTerms)
{
    struct PairCase {
        const char *text;
        std::vector<std::string> words;
        std::vector<const char *> pairs;
    };
    // An "xybt" word at the start makes the next word pair with an empty one, hence " big". In the
    // middle it is skipped and its neighbours pair with each other: "big red xybt9 dog" gives "red
    // dog". A single word gives no pair.
    const PairCase cases[] = {
        {"xybt7 big red dog", {"xybt7", "big", "red", "dog"}, {" big", "big red", "red dog"}},
        {"xybt-author-x66x111x98 big",
         {"xybt", "author", "x66x111x98", "big"},
         {" author", "author x66x111x98", "x66x111x98 big"}},
        {"big red xybt9 dog", {"big", "red", "xybt9", "dog"}, {"big red", "red dog"}},
        {"one", {"one"}, {}},
    };
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("d").c_str(), 0755), 0);
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The same file is rewritten for every row, and a new collection is made to read it, since
        // a collection's description line is used up by its pass.
        dir.write("d/1.txt", c.text);
        collection_o *collection = make(dir, dir.at("d") + ":.txt\n", nullptr);
        ASSERT_NE(collection, nullptr);
        record_of(collection)->pair_flag = 1;
        document_o *document = collection->slots.initDocument_o(collection);
        ASSERT_EQ(collection->slots.firstDoc(collection, document), document);
        // Pairs are expected after all the words, in text order.
        std::vector<std::string> want = c.words;
        for (const char *pair : c.pairs)
            want.push_back(pair_term(pair));
        // The default tokenizer keeps "-" out of its words too: the hyphenated term is cut.
        EXPECT_EQ(token_texts(document), want);
        // Fields and flags: the file number everywhere, Boolean only for "xybt" words.
        index_token *token = init_index_token();
        // A second pass over the same document: first_chunk_token starts again from the beginning,
        // whatever was read before.
        for (index_token *t = document->slots.first_chunk_token(document, token, nullptr); t != nullptr;
             t = document->slots.next_chunk_token(document, token, nullptr)) {
            const std::string text = get_buff_d_string(t->text);
            // The field is the number in the name "1.txt".
            EXPECT_EQ(t->field, 1);
            // The flag goes by the prefix alone. Of the cut term only "xybt" itself is flagged,
            // while "author" and "x66x111x98" count as ordinary words. Pair tokens start with
            // "__c" and are never flagged.
            EXPECT_EQ(t->is_boolean, text.rfind("xybt", 0) == 0 ? 1 : 0) << text;
            // The stored length has to follow the text for pair tokens too, whose text is made up
            // by the pass and not taken from the document.
            EXPECT_EQ(t->length, static_cast<int32_t>(text.size())) << text;
        }
        rm_index_token(token);
        collection->slots.rmDocO(collection, document);
        collection->slots.rmO(collection, 0);
    }
}

TEST(GfCollection, UnreadableFileIsRaisedAndSkipped)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("d").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.at("d/1.txt").c_str(), 0644), 0);   // opening it would wait for a writer
    collection_o *collection = make(dir, dir.at("d") + ":.txt\n", nullptr);
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    qv_test::ErrorRecorder errors;
    // The only file is skipped, so the pass ends with null, the same result as for an empty
    // directory. Only the raised error tells the two apart.
    EXPECT_EQ(collection->slots.firstDoc(collection, document), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    // The start and the end of the message are compared and the part between them is not, so a
    // change of that part does not break the test.
    EXPECT_TRUE(errors.any_starts_with("[gf_collection,"));
    EXPECT_TRUE(errors.last().ends_with("] error 0.\n" + dir.at("d/1.txt") + ": cannot read file\n")) << errors.last();
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(GfCollection, ReadGoesOnAfterAnUnreadableFile)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("d").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.at("d/s").c_str(), 0755), 0);
    // The pipe lies in a subdirectory, whose files come before those of the directory itself. It
    // is therefore met first, and the readable file shows that the read goes on.
    ASSERT_EQ(mkfifo(dir.at("d/s/1.txt").c_str(), 0644), 0);
    dir.write("d/2.txt", "fine");
    collection_o *collection = make(dir, dir.at("d") + ":.txt\n", nullptr);
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    qv_test::ErrorRecorder errors;
    ASSERT_EQ(collection->slots.firstDoc(collection, document), document);
    // Counted after the first document is returned: firstDoc itself raised the error and moved on
    // to the next file within the same call.
    EXPECT_EQ(errors.count(), 1u);
    // The number comes from the file's name, so a skipped file does not shift the numbers of those
    // after it.
    EXPECT_EQ(document->slots.getDocFID(document), 2);
    EXPECT_STREQ(document->slots.getText(document), "fine\n");
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

// A pass left early (here after the body of a file of "one") is not continued by the next
// firstDoc: that pass reads only the next line's directory, from a file's body on.
TEST(GfCollection, EachPassStartsANewWalkOnAFileBody)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("one").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.at("one/s").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.at("two").c_str(), 0755), 0);
    dir.write("one/s/1.txt", "first");
    dir.write("one/2.txt", "left");
    dir.write("two/3.txt", "third");
    collection_o *collection = make(dir, dir.at("one") + ":.txt\n" + dir.at("two") + ":.txt\n", nullptr);
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    const document_o_slots &s = document->slots;
    // Files of the subdirectory are read before those beside it, so 1.txt comes first and 2.txt is
    // still waiting when this pass is left.
    ASSERT_EQ(collection->slots.firstDoc(collection, document), document);
    EXPECT_STREQ(s.getText(document), "first\n");
    // Moves on to the second description line. Had the walk been kept, "left" would appear here;
    // had the place within the file been kept, the title of 1.txt would.
    ASSERT_EQ(collection->slots.firstDoc(collection, document), document);
    EXPECT_EQ(s.getDocType(document), 0);
    EXPECT_STREQ(s.getText(document), "third\n");
    // 3 * 2 + 0: the first document of a pass is a body again, whatever type the last pass stopped
    // at.
    EXPECT_EQ(s.getExternDocId(document), 6);
    ASSERT_EQ(collection->slots.nextDoc(collection, document), document);   // its title
    EXPECT_EQ(s.getExternDocId(document), 7);
    EXPECT_EQ(collection->slots.nextDoc(collection, document), nullptr);   // nothing of "one" is left in it
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(GfCollection, DescriptionLineWithoutTypesEndsThePass)
{
    qv_test::ScratchDir dir;
    // The line has a directory but no colon and no extensions. The pass raises an error and gives
    // no document instead of accepting every file.
    collection_o *collection = make(dir, dir.path() + "\n", nullptr);
    ASSERT_NE(collection, nullptr);
    document_o *document = collection->slots.initDocument_o(collection);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(collection->slots.firstDoc(collection, document), nullptr);
    EXPECT_EQ(errors.last(), "No file types specifed for directory " + dir.path() + "\n");
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

TEST(GfCollection, CreationFailsCleanly)
{
    qv_test::ScratchDir dir;
    const std::string missing = dir.at("none.desc");
    EXPECT_EQ(index_description_to_collection_o(missing.c_str(), nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(index_description_to_collection_o(nullptr, nullptr, nullptr, 0), nullptr);
    const std::string description = dir.write("index.desc", dir.path() + ":.txt\n");
    // A tag line needs a colon between its two names; this one has none.
    const std::string bad = dir.write("bad.cfg", "TITLE\n");
    qv_test::ErrorRecorder errors;
    // A configuration that cannot be used makes the whole creation fail with null. The error says
    // why, and there is no collection to release.
    EXPECT_EQ(index_description_to_collection_o(description.c_str(), bad.c_str(), nullptr, 0), nullptr);
    EXPECT_TRUE(errors.last().ends_with("Error in configuration file syntax\n"));
    // A tags path that cannot be opened is an error, unlike a null path, which simply means no
    // configuration.
    EXPECT_EQ(index_description_to_collection_o(description.c_str(), dir.at("no.cfg").c_str(), nullptr, 0), nullptr);
    EXPECT_TRUE(errors.last().ends_with(dir.at("no.cfg") + ": cannot open file\n"));
}

TEST(GfCollection, ObjectSlotsAndUseCounts)
{
    qv_test::ScratchDir dir;
    collection_o *collection = make(dir, dir.path() + ":.txt\n", nullptr);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->slots.usesExternalStringIDs(collection), 0);
    // The collection reports one type although every file gives two documents, so the number of
    // types cannot be used to count documents or to compute their ids.
    EXPECT_EQ(collection->slots.getNbTypes(collection), 1u);
    EXPECT_EQ(collection->slots.getNbSetsPerType(collection, 0), 1);
    EXPECT_EQ(collection->slots.getSimpleTokenizer(collection), collection->slots.getTokenizer(collection));
    gf_collection *record = record_of(collection);
    EXPECT_EQ(record->count, 1);
    // A second wrapper takes a use; its release leaves the record to the first.
    collection_o *second = gf_collection_to_collection_o(record);
    EXPECT_EQ(record->count, 2);
    second->slots.rmO(second, 0);
    EXPECT_EQ(record->count, 1);
    // A release naming another owner is ignored and takes no use away; the wrapper's own release
    // further down still works.
    rm_gf_collection(record, 5);   // not the owner: nothing
    EXPECT_EQ(record->count, 1);
    EXPECT_EQ(compound_pseudo_compound(), 0);
    compute_all_bigrams();
    // An object without a record: the slots are filled but there is nothing for them to read, so a
    // record has to be attached before they are called.
    document_o *empty = init_document_o_gf_document();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->object, nullptr);
    EXPECT_NE(empty->slots.getText, nullptr);
    EXPECT_EQ(empty->slots.first_token, nullptr);
    // With no record attached, the object is a single block and is freed directly.
    qv_free(empty);
    collection->slots.rmO(collection, 0);
}

TEST(GfCollection, CreationUnderRefusedAllocationsLeaksNothing)
{
    qv_test::ScratchDir dir;
    const std::string description = dir.write("index.desc", dir.path() + ":.txt\n");
    const std::string tags = dir.write("tags.cfg", "TITLE:TITLE\nPDATE:PDATE\n");
    // Hides the helper of the same name. The files are written beforehand, so the refused
    // allocations fall in the creation of the collection and not in the test's own set-up.
    auto make = [&] { return index_description_to_collection_o(description.c_str(), tags.c_str(), nullptr, 0); };
    auto release = [](collection_o *c) { c->slots.rmO(c, 0); };
    uint64_t nth = 1;
    // Each round refuses one allocation further on, until a run gets through without a refusal.
    while (qv_test::fault_run(make, release, nth) && nth < 1000)
        ++nth;
    // Reaching 1000 would mean that no run got through, so the loop was cut off instead of
    // finishing.
    EXPECT_LT(nth, 1000u);
}

TEST(GfCollection, PassUnderRefusedAllocationsEndsAndLeaksNothing)
{
    qv_test::ScratchDir dir;
    ProgressRecorder progress;
    const std::string tree = qv_test::source_path(std::string(kData) + "/tree");
    const std::string tags = qv_test::source_path(std::string(kData) + "/tags.cfg");
    const std::string description = dir.write("index.desc", tree + ":.sgm,.htm,.txt,.xml\n");
    uint64_t runs = 0;
    bool completed = false;
    // The same pattern over a whole pass, with 5000 as the limit. The loop ends with the first run
    // in which nothing was refused.
    for (uint64_t nth = 1; nth < 5000 && !completed; ++nth) {
        SCOPED_TRACE(nth);
        ++runs;
        // Made before refusals begin, so the n counted below covers the pass alone. Each run needs
        // a new collection, because a pass uses up the description line.
        collection_o *collection = index_description_to_collection_o(description.c_str(), tags.c_str(), nullptr, 0);
        ASSERT_NE(collection, nullptr);
        // With pairs on, the allocations of the pair step are refused in their turn as well.
        record_of(collection)->pair_flag = 1;
        bool failed = false;
        {
            // Lives only in this block: refusals end before the collection is released and before
            // the next run builds a new one.
            qv_test::FailNthAllocation failing(nth);
            document_o *document = collection->slots.initDocument_o(collection);
            index_token *token = init_index_token();
            if (document != nullptr && token != nullptr) {
                uint32_t documents = 0;
                // Four files with two documents each make 8, so the limit of 20 is reached only if
                // a refused allocation keeps the pass from advancing.
                for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr && documents < 20;
                     d = collection->slots.nextDoc(collection, document), ++documents) {
                    uint32_t tokens = 0;
                    for (index_token *t = d->slots.first_chunk_token(d, token, nullptr); t != nullptr && tokens < 200;
                         t = d->slots.next_chunk_token(d, token, nullptr))
                        ++tokens;
                    EXPECT_LT(tokens, 200u);
                }
                EXPECT_LT(documents, 20u);
            }
            if (document != nullptr)
                collection->slots.rmDocO(collection, document);
            // Runs for a null token too, when its creation was the allocation refused.
            rm_index_token(token);
            // Read inside the block, while the counter still lives, and after the releases, so the
            // answer covers everything done in it.
            failed = failing.failed();
        }
        collection->slots.rmO(collection, 0);
        completed = !failed;
    }
    // Fails if even the last run had a refusal, which means the limit is too low for the pass.
    EXPECT_TRUE(completed);
    EXPECT_GT(runs, 50u);   // the pass allocates throughout, not only at its start
}

}  // namespace
