// The XML collection: the field configuration, one document per field and file, the field
// texts and their "NULL", the extern ids, the lower-cased token stream with its pair tokens,
// the refused configurations, and one golden pass over the generated collection in
// testdata/xml_collection (its generate.py makes the files; QV_UPDATE_GOLDEN=1 rewrites
// the golden pass).
#include "qvidx/xml_collection/xml_collection.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/gf_collection/gf_markup.h"
#include "qvidx/tests/collection_dump.h"
#include "qvidx/xml_collection/xml_fields.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_strings_vector.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A collection made in a scratch folder: files by relative path, the description line
// naming the folder "docs" in it.
class XmlScratch {
  public:
    // Makes the folders on the way to the file before writing it: "docs/a/7.xml" has slashes after
    // "docs" and "docs/a", so both are made in that order. The result of mkdir is ignored because
    // a second file in the same folder finds it already there.
    void file(const std::string &relative, const std::string &text)
    {
        std::string parent = dir_.path();
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
            mkdir((dir_.path() + "/" + relative.substr(0, slash)).c_str(), 0755);
        dir_.write(relative, text);
    }
    // Writes the three configuration files and creates the collection from them. The description
    // line reads "<scratch>/docs:.xml", a folder, a colon and the file type. The result can be
    // null when a configuration is refused, so callers assert on it first, and they release it
    // with rmO. The files under "docs" are read later, during the pass, so this object has to
    // outlive the passes.
    collection_o *make(const std::string &fields, const std::string &tags = "PDATE:PDATE\nSOURCE:SO\n",
                       const std::string &types = ".xml")
    {
        // Made here as well, so that a collection whose test wrote no file still has the folder
        // that its description names.
        mkdir(dir_.at("docs").c_str(), 0755);
        const std::string description = dir_.write("description", dir_.at("docs") + ":" + types + "\n");
        const std::string tag_path = dir_.write("tags.cfg", tags);
        const std::string field_path = dir_.write("fields.cfg", fields);
        return create_collection_o_xml_collection(description.c_str(), tag_path.c_str(), field_path.c_str(), nullptr);
    }
    const ScratchDir &dir() const { return dir_; }

  private:
    ScratchDir dir_;
};

// Holds copies of what the getters of one document return. The copies matter because firstDoc and
// nextDoc hand back the same document object, filled again at each read, so pointers kept from an
// earlier read would not show the earlier text.
struct read_document {
    int32_t type;
    int32_t extern_id;
    int32_t fid;
    std::string text;
    std::string info;
};

// Reads the document through its slots as it stands now, so it must be called before the next
// nextDoc. The text and the information go into std::string, which requires both getters to return
// a non-null pointer.
read_document seen(document_o *d)
{
    return {d->slots.getDocType(d), d->slots.getExternDocId(d), d->slots.getDocFID(d), d->slots.getText(d),
            d->slots.getInfo(d)};
}

// Every document of one pass.
std::vector<read_document> pass(collection_o *c)
{
    std::vector<read_document> out;
    document_o *d = c->slots.initDocument_o(c);
    if (d == nullptr)
        return out;
    // The limit of 100 documents turns a pass that never ends into a wrong count in the calling
    // test instead of a hang.
    for (document_o *at = c->slots.firstDoc(c, d); at != nullptr && out.size() < 100; at = c->slots.nextDoc(c, d))
        out.push_back(seen(at));
    // The document is released through the collection's slot, so this has to come before the
    // caller's rmO on the collection.
    c->slots.rmDocO(c, d);
    return out;
}

// The tokens of the current document's text: (text, field, Boolean flag).
std::vector<std::string> tokens(document_o *d)
{
    std::vector<std::string> out;
    index_token *t = init_index_token();
    // One token object is lent to the whole stream and filled again at each step, so its text is
    // copied into the result before the next call. The limit of 1000 keeps a stream that does not
    // end from blocking the test.
    for (index_token *at = d->slots.first_chunk_token(d, t, nullptr); at != nullptr && out.size() < 1000;
         at = d->slots.next_chunk_token(d, t, nullptr))
        out.push_back(std::string(get_buff_d_string(at->text)) + "/" + std::to_string(at->field) + "/" +
                      std::to_string(at->is_boolean));
    rm_index_token(t);
    return out;
}

// Builds the expected entry for a pair of adjacent words, in the same text/field/flag form as
// tokens(). The pair must be given as the stream sees it, lower-cased with one space between the
// words, because the number in the term is computed from that exact string.
std::string pair_token(const char *pair, int32_t field)
{
    return "__c" + std::to_string(bigram_to_num(pair)) + "/" + std::to_string(field) + "/0";
}

// LEAD stands before TEXT here while the tests configure "TEXT,LEAD", so a field text that
// followed the file's order would be noticed. There is no SO element, which makes the SOURCE tag
// read "NULL".
const char k7Xml[] = "<DOC><PDATE>20050317 10:00</PDATE><HL>Big news</HL>\n<LEAD>The lead</LEAD>"
                     "<TEXT>Full text</TEXT></DOC>";

// Walks two files with two fields by hand and checks the rule for external ids: file number times
// number of fields, plus the field's type. File 7 gives 7 * 2 + 0 = 14 and 7 * 2 + 1 = 15, file 9
// starts at 9 * 2 + 0 = 18.
TEST(XmlCollection, EveryFileGivesOneDocumentPerFieldThenTheNextFile)
{
    XmlScratch s;
    s.file("docs/a/7.xml", k7Xml);
    s.file("docs/9.xml", "<HL>Later</HL><TEXT>More</TEXT>");
    collection_o *c = s.make("body=TEXT,LEAD\nhead=HL\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, COLLECTION_O_TAGGED_FILE);
    document_o *d = c->slots.initDocument_o(c);
    EXPECT_EQ(d->kind, DOCUMENT_O_TAGGED_FILE);

    // The slot returns the document it was given, not a new one, so d can be used directly after
    // each read.
    ASSERT_EQ(c->slots.firstDoc(c, d), d);
    read_document r = seen(d);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.extern_id, 14);
    EXPECT_EQ(r.fid, 7);
    // The values come in the order of the configured list, each followed by a newline, whatever
    // their order in the file.
    EXPECT_EQ(r.text, "Full text\nThe lead\n");
    EXPECT_EQ(r.info, "\nSOURCE:NULL");
    // The date is the leading number of "20050317 10:00"; the time after the space is dropped.
    EXPECT_EQ(d->slots.getDate(d), 20050317);

    ASSERT_EQ(c->slots.nextDoc(c, d), d);
    r = seen(d);
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.extern_id, 15);
    EXPECT_EQ(r.text, "Big news\n");
    EXPECT_EQ(r.info, "");   // the information text belongs to type 0
    // Unlike the information text, the date belongs to the file and stays the same for its second
    // field.
    EXPECT_EQ(d->slots.getDate(d), 20050317);

    ASSERT_EQ(c->slots.nextDoc(c, d), d);   // the third read loads the next file
    r = seen(d);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.fid, 9);
    EXPECT_EQ(r.extern_id, 18);
    EXPECT_EQ(r.text, "More\n");
    EXPECT_EQ(d->slots.getDate(d), 0);   // a missing PDATE element reads as "NULL", 0

    ASSERT_EQ(c->slots.nextDoc(c, d), d);
    EXPECT_EQ(seen(d).text, "Later\n");
    // Both fields of the last file have been shown and the folder holds no further file, so the
    // pass ends with null.
    EXPECT_EQ(c->slots.nextDoc(c, d), nullptr);
    c->slots.rmDocO(c, d);
    c->slots.rmO(c, 0);
}

// A call to firstDoc starts a new pass on the next line of the description, not the same folder
// again. With two lines, the third call has nothing left to open.
TEST(XmlCollection, EachPassTakesTheNextDescriptionLineAndStartsOnAFile)
{
    ScratchDir dir;
    mkdir(dir.at("one").c_str(), 0755);
    mkdir(dir.at("two").c_str(), 0755);
    dir.write("one/1.xml", "<TEXT>first</TEXT><HL>head one</HL>");
    dir.write("two/2.xml", "<TEXT>second</TEXT><HL>head two</HL>");
    const std::string description = dir.write("description", dir.at("one") + ":.xml\n" + dir.at("two") + ":.xml\n");
    const std::string fields = dir.write("fields.cfg", "body=TEXT\nhead=HL\n");
    collection_o *c = create_collection_o_xml_collection(description.c_str(), nullptr, fields.c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    document_o *d = c->slots.initDocument_o(c);
    ASSERT_EQ(c->slots.firstDoc(c, d), d);
    EXPECT_STREQ(d->slots.getText(d), "first\n");
    // Left after its first field: the next pass still begins with a file's first field.
    ASSERT_EQ(c->slots.firstDoc(c, d), d);
    // The first pass stopped at type 0, so a field position carried over from it would give type 1
    // and the text of HL here.
    EXPECT_EQ(d->slots.getDocType(d), 0);
    EXPECT_STREQ(d->slots.getText(d), "second\n");
    // File 2 with two fields: 2 * 2 + 0 = 4.
    EXPECT_EQ(d->slots.getExternDocId(d), 4);
    EXPECT_EQ(c->slots.firstDoc(c, d), nullptr);   // no description line left
    c->slots.rmDocO(c, d);
    c->slots.rmO(c, 0);
}

TEST(XmlCollection, FieldWithoutValuesReadsNull)
{
    XmlScratch s;
    // No HL at all, an empty LEAD, a TEXT holding only punctuation, an HL with an attribute.
    s.file("docs/3.xml", "<HL class=\"x\">no</HL><LEAD></LEAD><TEXT> -- </TEXT><NOTE>kept</NOTE>");
    // Three fields cover the ways a value can be absent. For "body", TEXT has no word character
    // and LEAD is empty; for "head", the opening tag carries an attribute and so does not match
    // HL; for "note", NOTE has a value and the punctuation-only TEXT adds nothing to it, not even
    // a blank line.
    collection_o *c = s.make("body=TEXT,LEAD\nhead=HL\nnote=NOTE,TEXT\n");
    ASSERT_NE(c, nullptr);
    const std::vector<read_document> docs = pass(c);
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].text, "NULL");
    EXPECT_EQ(docs[1].text, "NULL");
    EXPECT_EQ(docs[2].text, "kept\n");
    // Third field of file 3 among three fields: 9 + 2 = 11.
    EXPECT_EQ(docs[2].extern_id, 3 * 3 + 2);
    c->slots.rmO(c, 0);
}

// With one field there is no second field to move to, so each read must go on to another file, and
// the external id equals the file number: 21 * 1 + 0 = 21.
TEST(XmlCollection, SingleFieldLoadsAFileAtEveryRead)
{
    XmlScratch s;
    s.file("docs/b/21.xml", "<TEXT>one</TEXT>");
    s.file("docs/40.xml", "<TEXT>two</TEXT>");
    collection_o *c = s.make("body=TEXT\n");
    ASSERT_NE(c, nullptr);
    const std::vector<read_document> docs = pass(c);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].type, 0);
    EXPECT_EQ(docs[0].extern_id, 21);
    EXPECT_EQ(docs[0].text, "one\n");
    EXPECT_EQ(docs[1].type, 0);
    EXPECT_EQ(docs[1].extern_id, 40);
    c->slots.rmO(c, 0);
}

TEST(XmlCollection, TokensAreLowerCasedAndEndWithPairTokens)
{
    XmlScratch s;
    s.file("docs/5.xml", "<HL>MARKETS Rally AGAIN</HL>");
    collection_o *c = s.make("head=HL\n");
    ASSERT_NE(c, nullptr);
    document_o *d = c->slots.initDocument_o(c);
    ASSERT_EQ(c->slots.firstDoc(c, d), d);
    // Three words give two pairs of neighbours. The pair tokens come after all the words, not
    // between them, and the capitals of the file are gone from both kinds.
    const std::vector<std::string> want = {"markets/5/0", "rally/5/0", "again/5/0", pair_token("markets rally", 5),
                                           pair_token("rally again", 5)};
    EXPECT_EQ(tokens(d), want);
    // Shows the side effect of reading tokens: the document's own text is changed, so a caller
    // that needs the original capitals must take the text before the stream.
    EXPECT_STREQ(d->slots.getText(d), "markets rally again\n");   // lower-cased in place
    // The second stream starts from text that is already lower-cased, and pairs left over from the
    // first one would show up here as extra entries.
    EXPECT_EQ(tokens(d), want);                                    // a second stream gives the same
    c->slots.rmDocO(c, d);
    c->slots.rmO(c, 0);
}

// A file of type .txt is not searched for elements: its whole content plus a newline becomes the
// text of type 0. The remaining fields still give a document each, reading "NULL", so the
// numbering by fields holds for such files too.
TEST(XmlCollection, PlainTextFileIsTheTextOfTheFirstField)
{
    XmlScratch s;
    s.file("docs/8.txt", "Plain words");
    collection_o *c = s.make("body=TEXT\nhead=HL\n", "PDATE:PDATE\nSOURCE:SO\n", ".txt");
    ASSERT_NE(c, nullptr);
    const std::vector<read_document> docs = pass(c);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0].text, "Plain words\n");
    EXPECT_EQ(docs[0].info, "\nSOURCE:NULL");
    EXPECT_EQ(docs[1].text, "NULL");
    c->slots.rmO(c, 0);
}

TEST(XmlCollection, FileThatIsNoRegularFileIsSkippedWithItsError)
{
    XmlScratch s;
    // The folders are made by hand because mkfifo needs them before any call to file().
    mkdir(s.dir().at("docs").c_str(), 0755);
    mkdir(s.dir().at("docs/a").c_str(), 0755);
    const std::string fifo = s.dir().at("docs/a/1.xml");   // in a subdirectory: walked first
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Held open for writing so that even a read that did open it could not block the test.
    const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    s.file("docs/2.xml", "<TEXT>after</TEXT>");
    collection_o *c = s.make("body=TEXT\n");
    ASSERT_NE(c, nullptr);
    // Set up after the collection is made and before the pass, so that the one error counted below
    // comes from reading the files.
    ErrorRecorder errors;
    const std::vector<read_document> docs = pass(c);
    close(held);
    ASSERT_EQ(docs.size(), 1u);   // the FIFO is left out, the pass goes on
    EXPECT_EQ(docs[0].text, "after\n");
    EXPECT_EQ(docs[0].fid, 2);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, 0u);
    const std::string &text = errors.last();
    // The message starts with a bracket naming the source and the function. What stands between
    // the two names is left unchecked, and the rest is compared with the path of the FIFO in it.
    EXPECT_EQ(text.rfind("[xml_collection,", 0), 0u) << text;
    EXPECT_NE(text.find(",get_doc_xml_collection] error 0.\n" + fifo + ": cannot open file\n"), std::string::npos)
        << text;
    c->slots.rmO(c, 0);
}

// A failed reload must leave the record as it was, including its position in the current file, so
// the pass can go on to the second field afterwards.
TEST(XmlCollection, RefusedFieldReloadKeepsTheFieldsInUse)
{
    XmlScratch s;
    s.file("docs/7.xml", k7Xml);
    collection_o *c = s.make("body=TEXT,LEAD\nhead=HL\n");
    ASSERT_NE(c, nullptr);
    auto *record = static_cast<xml_collection *>(c->object);
    document_o *d = c->slots.initDocument_o(c);
    ASSERT_EQ(c->slots.firstDoc(c, d), d);
    // The first line is valid and the second is not, so a loader that replaced the fields while
    // still reading would already have changed the record when it meets the error.
    const std::string bad = s.dir().write("bad.cfg", "body=TEXT\nno separator\n");
    {
        ErrorRecorder errors;
        EXPECT_EQ(load_field_configs_xml_collection(record, bad.c_str()), 0);
        EXPECT_EQ(load_field_configs_xml_collection(record, s.dir().at("none.cfg").c_str()), 0);
        EXPECT_EQ(errors.count(), 2u);
    }
    // The count and the table of names have to agree: a count of 2 with a shortened or extended
    // table would make later reads use the wrong field.
    EXPECT_EQ(record->nb_fields, 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, record->xml_field_names, 1), "head");
    EXPECT_EQ(get_nb_strings_d_strings(record->xml_field_names), 2u);
    ASSERT_EQ(c->slots.nextDoc(c, d), d);   // the file's second field, as before the reload
    EXPECT_STREQ(d->slots.getText(d), "Big news\n");
    EXPECT_EQ(c->slots.nextDoc(c, d), nullptr);
    c->slots.rmDocO(c, d);
    c->slots.rmO(c, 0);
}

TEST(XmlCollection, RecordWithoutFieldsOrTokenizerReadsNothing)
{
    // A record made by hand: no field configuration, no tokenizer.
    XmlScratch s;
    s.file("docs/7.xml", k7Xml);
    const std::string description = s.dir().write("description", s.dir().at("docs") + ":.xml\n");
    xml_collection *record = init_xml_collection();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(init_xml_document(nullptr), nullptr);
    // The record has no tokenizer yet, so no document can be made from it, just as with the null
    // tokenizer above.
    EXPECT_EQ(init_document_o_xml_collection(record), nullptr);
    record->description = fopen(description.c_str(), "r");
    ASSERT_NE(record->description, nullptr);
    // Takes the folder from the description stream, which is why the stream is set on the record
    // first.
    ASSERT_EQ(open_dir_xml_collection(record), 1);
    tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
    ASSERT_NE(tk, nullptr);
    // rm_xml_document gives up one use of the tokenizer and rm_tokenizer_o below gives up another,
    // so two uses are needed for the two releases.
    add_count_tokenizer_o(tk);   // the test's own use, beside the document's
    xml_document *d = init_xml_document(tk);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(get_doc_xml_collection(record, d), nullptr);   // no field to show: never a division by 0
    rm_xml_document(d, 0);
    rm_tokenizer_o(tk, 0);
    rm_xml_collection(record, 0);
}

// Repeats one full pass, refusing the first allocation, then the second, and so on, until a run
// gets through without a refusal. A refused allocation may shorten the pass, but it must still end
// and release what it holds.
TEST(XmlCollection, PassUnderRefusedAllocationsEndsAndLeaksNothing)
{
    const std::string data = qv_test::source_path("qvlib/qvidx/tests/testdata/xml_collection");
    ScratchDir dir;
    const std::string description = dir.write("description", data + "/docs:.xml\n");
    const std::string tags = data + "/tags.cfg";
    const std::string fields = data + "/fields.cfg";
    ErrorRecorder errors;
    uint64_t runs = 0;
    bool completed = false;
    for (uint64_t nth = 1; nth < 5000 && !completed; ++nth) {
        SCOPED_TRACE(nth);
        ++runs;
        // Created before the refusals begin, so the numbering counts allocations of the pass
        // alone; creation under refused allocations has its own test further down.
        collection_o *c = create_collection_o_xml_collection(description.c_str(), tags.c_str(), fields.c_str(), nullptr);
        ASSERT_NE(c, nullptr);
        bool failed = false;
        {
            // The refusal lasts for this block, so the document and the token are also released
            // while it is in force.
            qv_test::FailNthAllocation failing(nth);
            document_o *d = c->slots.initDocument_o(c);
            index_token *token = init_index_token();
            // Either object may be null when its own allocation was the one refused; the pass is
            // then skipped and the release below still runs.
            if (d != nullptr && token != nullptr) {
                uint32_t documents = 0;
                for (document_o *at = c->slots.firstDoc(c, d); at != nullptr && documents < 20;
                     at = c->slots.nextDoc(c, d), ++documents) {
                    uint32_t count = 0;
                    for (index_token *t = at->slots.first_chunk_token(at, token, nullptr); t != nullptr && count < 200;
                         t = at->slots.next_chunk_token(at, token, nullptr))
                        ++count;
                    // The limits on tokens and documents stop a loop that no longer advances after
                    // a failure, and these checks report that a limit was reached.
                    EXPECT_LT(count, 200u);
                }
                EXPECT_LT(documents, 20u);
            }
            if (d != nullptr)
                c->slots.rmDocO(c, d);
            rm_index_token(token);
            // Read before the block closes, because the object that knows whether a refusal took
            // place is destroyed there.
            failed = failing.failed();
        }
        c->slots.rmO(c, 0);
        completed = !failed;
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(runs, 20u);   // the pass allocates throughout, not only at its start
}

// Each case must give null and raise exactly one error, so a refusal is neither silent nor
// reported twice on the way out.
TEST(XmlCollection, UnusableConfigurationsAreRefused)
{
    struct refused_case {
        const char *fields;   // null: the field configuration file is missing
        const char *tags;     // null: no tag configuration
        const char *message;  // the end of the error raised
    };
    const refused_case cases[] = {
        {"", nullptr, "fields.cfg: no field defined\n"},
        {"\n\r\n\n", nullptr, "fields.cfg: no field defined\n"},
        {"body=TEXT\nhead HL\n", nullptr, "fields.cfg: field line without \"=\": head HL\n"},
        {nullptr, nullptr, "missing.cfg: cannot open file\n"},
        {"body=TEXT\n", "PDATE PDATE\n", "Error in configuration file syntax\n"},
    };
    for (const refused_case &rc : cases) {
        SCOPED_TRACE(rc.message);
        ScratchDir dir;
        mkdir(dir.at("docs").c_str(), 0755);
        dir.write("docs/1.xml", "<TEXT>x</TEXT>");
        const std::string description = dir.write("description", dir.at("docs") + ":.xml\n");
        // For the missing file the path is built but nothing is written there.
        const std::string fields = rc.fields != nullptr ? dir.write("fields.cfg", rc.fields) : dir.at("missing.cfg");
        const std::string tags = rc.tags != nullptr ? dir.write("tags.cfg", rc.tags) : "";
        ErrorRecorder errors;
        collection_o *c = create_collection_o_xml_collection(description.c_str(), rc.tags != nullptr ? tags.c_str() : nullptr,
                                                             fields.c_str(), nullptr);
        EXPECT_EQ(c, nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(ErrorRecorder::raised()[0].code, 0u);
        const std::string &text = errors.last();
        // Compares the end of the message alone, since what stands before it, such as the scratch
        // folder's path, changes from run to run. The length is checked first because the
        // subtraction on unsigned sizes would wrap for a shorter text.
        EXPECT_TRUE(text.size() >= strlen(rc.message) &&
                    text.compare(text.size() - strlen(rc.message), std::string::npos, rc.message) == 0)
            << text;
    }
}

TEST(XmlCollection, MissingDescriptionGivesNull)
{
    ScratchDir dir;
    const std::string fields = dir.write("fields.cfg", "body=TEXT\n");
    EXPECT_EQ(create_collection_o_xml_collection(dir.at("none").c_str(), nullptr, fields.c_str(), nullptr), nullptr);
}

// names[i] and elements[i] describe the same field. The test takes a case with three names as the
// refused one, so an accepted case added here must have another number of names.
struct field_lines_case {
    std::string text;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> elements;
};

TEST(XmlFieldLines, SplitNamesAndElementLists)
{
    // The name ends at the first "=", so "a=b=c" gives the name "a" and the element "b=c". Blank
    // lines and a carriage return at the end are dropped. Each comma closes an element and nothing
    // is added after the last one: "HL," gives one element, ",," gives two empty ones, and an
    // empty list gives none. The text with NUL characters needs its explicit length of 12, or the
    // string would stop at the first NUL; its second line starts with one and so counts as blank.
    const field_lines_case cases[] = {
        {"body=TEXT,LEAD\nhead=HL\n", {"body", "head"}, {{"TEXT", "LEAD"}, {"HL"}}},
        {"\nbody=TEXT,,LEAD\r\n\r\nhead=HL,\r\n", {"body", "head"}, {{"TEXT", "", "LEAD"}, {"HL"}}},
        {"a=b=c\n=x\nnone=\nlast", {"a", "", "none"}, {{"b=c"}, {"x"}, {}}},
        {"one=,\ntwo=,,", {"one", "two"}, {{""}, {"", ""}}},
        {std::string("a=b\r\0x\n\0c=d\n", 12), {"a"}, {{"b"}}},   // a stray NUL ends its line
    };
    for (const field_lines_case &fc : cases) {
        SCOPED_TRACE(fc.text);
        d_strings *names = init_d_strings(16);
        d_strings_vector *elements = init_d_strings_vector(16);
        FILE *in = qv_test::stream_of(fc.text);
        ErrorRecorder errors;
        const uint32_t count = read_field_lines_xml_collection(in, "f", names, elements);
        fclose(in);
        if (fc.names.size() == 3) {
            // "last" has no "=": the whole text is refused after the lines before it.
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(errors.last(), "f: field line without \"=\": last\n");
        } else {
            EXPECT_EQ(errors.count(), 0u);
            ASSERT_EQ(count, fc.names.size());
            // One list serves for all fields. It must hold just the elements of field i after each
            // fetch, or those of earlier fields would appear in got.
            d_strings *list = init_d_strings(4);
            for (uint32_t i = 0; i < count; i++) {
                EXPECT_STREQ(get_at_d_strings(nullptr, names, i), fc.names[i].c_str());
                get_at_d_strings_vector(list, elements, i);
                std::vector<std::string> got;
                for (uint32_t j = 0; j < get_nb_strings_d_strings(list); j++)
                    got.push_back(get_at_d_strings(nullptr, list, j));
                EXPECT_EQ(got, fc.elements[i]) << i;
            }
            rm_d_strings(list, 0);
        }
        rm_d_strings(names, 0);
        rm_d_strings_vector(elements, 0);
    }
}

TEST(XmlFieldLines, ReadFailureIsRefusedNotTakenForTheEnd)
{
    d_strings *names = init_d_strings(16);
    d_strings_vector *elements = init_d_strings_vector(16);
    // The stream gives two valid lines and then a read error instead of the end of the file.
    // Returning 2 here would accept a cut-off configuration as a complete one.
    FILE *in = qv_test::stream_failing_after("body=TEXT\nhead=HL\n");
    ASSERT_NE(in, nullptr);
    ErrorRecorder errors;
    EXPECT_EQ(read_field_lines_xml_collection(in, "f", names, elements), 0u);
    fclose(in);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, 0u);
    EXPECT_EQ(errors.last(), "f: cannot read file\n");
    rm_d_strings(names, 0);
    rm_d_strings_vector(elements, 0);

    // A folder opens but cannot be read as a text: refused the same way.
    XmlScratch s;
    mkdir(s.dir().at("folder.cfg").c_str(), 0755);
    mkdir(s.dir().at("docs").c_str(), 0755);
    const std::string description = s.dir().write("description", s.dir().at("docs") + ":.xml\n");
    EXPECT_EQ(create_collection_o_xml_collection(description.c_str(), nullptr, s.dir().at("folder.cfg").c_str(), nullptr),
              nullptr);
    EXPECT_EQ(errors.last(), s.dir().at("folder.cfg") + ": cannot read file\n");
}

TEST(XmlFieldTexts, ConcatenateFirstValuesInListOrder)
{
    d_strings_vector *lists = init_d_strings_vector(4);
    d_strings *list = init_d_strings(4);
    // The list mixes an empty name, a name without an element and a repeated one: the first two
    // add nothing, while TEXT is added again at its second place.
    for (const char *name : {"TEXT", "", "MISSING", "LEAD", "TEXT"})
        d_strings_add_str(list, name);
    set_at_d_strings_vector(lists, 0, list);
    d_strings *texts = init_d_strings(4);
    // Of the two TEXT elements only the first is used, both times. The newline inside its value
    // becomes a space, so the newlines left in the result are the ones that close each value.
    ASSERT_EQ(parser2(texts, lists, 2, "<TEXT>first\nline</TEXT><TEXT>second</TEXT><LEAD>lead</LEAD>"), 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, texts, 0), "first line\nlead\nfirst line\n");
    EXPECT_STREQ(get_at_d_strings(nullptr, texts, 1), "NULL");   // field 1 has no list at all
    // Parsing into the same table replaces the earlier text of field 0 instead of adding to it.
    ASSERT_EQ(parser2(texts, lists, 1, ""), 1);
    EXPECT_STREQ(get_at_d_strings(nullptr, texts, 0), "NULL");
    rm_d_strings(texts, 0);
    rm_d_strings(list, 0);
    rm_d_strings_vector(lists, 0);
}

TEST(XmlCollection, ForwardedMarkupHelpersAnswerAsTheTaggedFileOnes)
{
    d_string *out = init_d_string(10);
    // The HL with an attribute is passed over. The value of the second one loses its leading
    // blanks, has its newline turned into a space and stops at the next tag, though no closing HL
    // follows.
    EXPECT_EQ(get_tag_in_file_xml("HL", out, "<HL a>x</HL><HL>  Big\nnews<b>"), 1);
    EXPECT_STREQ(get_buff_d_string(out), "Big news");
    free_d_string(out);
    // A writable array, because the helper changes the text in place. The four letters of "gone"
    // become four spaces, so the length and the positions of the tags stay the same.
    char markup[] = "<body>kept</body><x>gone</x>";
    cleanup_unused_field_xml(markup);
    EXPECT_STREQ(markup, "<body>kept</body><x>    </x>");
}

TEST(XmlCollection, FailedAllocationsLeaveNothingBehind)
{
    XmlScratch s;
    s.file("docs/7.xml", k7Xml);
    const std::string description = s.dir().write("description", s.dir().at("docs") + ":.xml\n");
    const std::string tags = s.dir().write("tags.cfg", "PDATE:PDATE\n");
    const std::string fields = s.dir().write("fields.cfg", "body=TEXT,LEAD\nhead=HL\n");
    ErrorRecorder errors;   // the string tables raise their own memory errors as well
    // Covers creation alone: the first function makes the collection under refused allocations,
    // the second releases one that was made.
    qv_test::run_sampled_fault_loop(
        [&] { return create_collection_o_xml_collection(description.c_str(), tags.c_str(), fields.c_str(), nullptr); },
        [](collection_o *c) { c->slots.rmO(c, 0); });
}

TEST(XmlCollection, GoldenPassOverTheGeneratedCollection)
{
    // The committed description names its folder relative to itself: the copy used here
    // names it from the source root.
    const std::string data = qv_test::source_path("qvlib/qvidx/tests/testdata/xml_collection");
    FILE *line_in = fopen((data + "/description").c_str(), "rb");
    ASSERT_NE(line_in, nullptr);
    char line[256] = "";
    ASSERT_NE(fgets(line, sizeof line, line_in), nullptr);
    fclose(line_in);
    ScratchDir dir;
    // fgets keeps the newline of the line it read, so the joined text is already a complete
    // description line.
    const std::string description = dir.write("description", data + "/" + line);
    collection_o *c = create_collection_o_xml_collection(description.c_str(), (data + "/tags.cfg").c_str(),
                                                         (data + "/fields.cfg").c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    qv_test::expect_golden("qvlib/qvidx/tests/testdata/xml_collection/pass.golden", qv_test::dump_collection_pass(c));
    c->slots.rmO(c, 0);
}

}  // namespace
