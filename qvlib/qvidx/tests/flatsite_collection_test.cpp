// The flat-file collection: the record reader over tag cases, long lines, line ends and a
// cut last record; the collection over the generated flat file (golden pass), its skips,
// its default type, a replaced reader and a file that cannot be opened (raised).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection_dump.h"
#include "general_collection_pass.h"
#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/flatsite_collection/flatsite_collection.h"
#include "qvidx/general_collection/general_document.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Fields stand in the order in which get_next_doc_flatsite0 takes its tags, and the initialisers
// hold the usual set, so a case changes one field and keeps the rest. The default type starts
// empty, which gives a record without a type line an empty type.
struct Tags {
    const char *doc_start = "#DOC";
    const char *doc_end = "#END";
    const char *url_start = "<url>";
    const char *url_end = "</url>";
    const char *type_start = "<type>";
    const char *type_end = "</type>";
    const char *default_type = "";
};

// The text keeps one line feed after each of its lines, while the URL and the type hold neither
// their line end nor their tags.
struct Record {
    std::string url, text, type;
};

// Every record the reader gives from the bytes, in order.
std::vector<Record> read_all(const std::string &bytes, const Tags &tags = {})
{
    std::vector<Record> records;
    FILE *file = qv_test::stream_of(bytes);
    // The same three strings go to every call, so a value the reader failed to clear would show up
    // in the next record. The case of a second record without a URL depends on this reuse.
    d_string *url = init_d_string(10), *text = init_d_string(10), *type = init_d_string(10);
    // Anything but 1 ends the loop, so a record cut off by the end of the file is not pushed. The
    // values are copied into std::string at once because the next call writes into the same
    // buffers.
    while (get_next_doc_flatsite0(url, text, type, file, tags.doc_start, tags.doc_end, tags.url_start, tags.url_end,
                                  tags.type_start, tags.type_end, tags.default_type) == 1)
        records.push_back({get_buff_d_string(url), get_buff_d_string(text), get_buff_d_string(type)});
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
    fclose(file);
    return records;
}

// One input with its tags and the records expected from it, in file order; an empty want means the
// first call must already report the end.
struct ReaderCase {
    const char *name;
    std::string bytes;
    Tags tags;
    std::vector<Record> want;
};

// The table is a function static, built on the first call from the local tag sets. Copying those
// sets copies pointers to string literals, so the stored cases stay valid after the locals are
// gone.
const std::vector<ReaderCase> &reader_cases()
{
    // The reader puts a dot before the default but stores a type line as it stands: the default
    // "txt" comes back as ".txt", while <type>html</type> comes back as "html".
    Tags default_txt;
    default_txt.default_type = "txt";
    // An empty prefix matches each line inside the record, and the URL test comes before the text.
    // With "<url>u</url>" and then "second", the later line replaces the earlier URL and the text
    // stays empty.
    Tags no_url_tag;
    no_url_tag.url_start = "";
    // A null end tag removes nothing, so "<url>u</url>" gives "u</url>", and a null default leaves
    // no type to fall back on.
    Tags null_tags;
    null_tags.url_end = nullptr;
    null_tags.type_end = nullptr;
    null_tags.default_type = nullptr;
    // Boundaries must match the whole line, but the URL and type tags match as prefixes. In the
    // backslash case \#END therefore reads as #END, \\#DOC as \#DOC and \<url>x as <url>x, while
    // \#END! keeps its backslash because #END! is no boundary. An end tag is removed where it
    // closes the line; with " more" after it, the tag stays in the URL.
    static const std::vector<ReaderCase> cases = {
        {"url between its tags", "#DOC\n<url>http://a/b</url>\nhello\n#END\n", {}, {{"http://a/b", "hello\n", ""}}},
        {"url end tag followed by more text keeps the whole rest",
         "#DOC\n<url>http://a/b</url> more\nx\n#END\n", {}, {{"http://a/b</url> more", "x\n", ""}}},
        {"type line replaces the default", "#DOC\n<type>html</type>\nx\n#END\n", default_txt, {{"", "x\n", "html"}}},
        {"no type line takes the default with a dot", "#DOC\nx\n#END\n", default_txt, {{"", "x\n", ".txt"}}},
        {"no type line and no default gives an empty type", "#DOC\nx\n#END\n", {}, {{"", "x\n", ""}}},
        {"an empty url start tag makes every line a url line", "#DOC\n<url>u</url>\nsecond\n#END\n", no_url_tag,
         {{"second", "", ""}}},
        {"lines outside records are ignored", "before\n#DOC\na\n#END\nbetween\n#DOC\nb\n#END\nafter\n", {},
         {{"", "a\n", ""}, {"", "b\n", ""}}},
        {"a url line is not a type line", "#DOC\n<url><type>t</url>\n#END\n", {}, {{"<type>t", "", ""}}},
        {"CR LF line ends are removed", "#DOC\r\n<url>u</url>\r\nwin\r\n#END\r\n", {}, {{"u", "win\n", ""}}},
        {"an unterminated last record is dropped", "#DOC\na\n#END\n#DOC\ncut\n", {}, {{"", "a\n", ""}}},
        {"an end line without its newline ends the record", "#DOC\na\n#END", {}, {{"", "a\n", ""}}},
        {"empty text lines are kept", "#DOC\n\n\n#END\n", {}, {{"", "\n\n", ""}}},
        {"null tags read as empty", "#DOC\n<url>u</url>\n<type>t\n#END\n", null_tags, {{"u</url>", "", "t"}}},
        {"a record with no url does not keep the previous one", "#DOC\n<url>u</url>\n#END\n#DOC\nx\n#END\n", {},
         {{"u", "", ""}, {"", "x\n", ""}}},
        {"one backslash before a tag-like text line is dropped, every other backslash kept",
         "#DOC\n\\#END\n\\\\#DOC\n\\<url>x\n\\plain\n\\\n\\#END!\n#END\n", {},
         {{"", "#END\n\\#DOC\n<url>x\n\\plain\n\\\n\\#END!\n", ""}}},
        {"nothing at all", "", {}, {}},
    };
    return cases;
}

TEST(FlatsiteReader, ReadsRecordsAsTheTagsSay)
{
    for (const ReaderCase &c : reader_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Record> got = read_all(c.bytes, c.tags);
        // The loop below indexes both vectors with i, so the sizes must agree first. A mismatch
        // leaves the whole test, and the cases after this one do not run.
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].url, c.want[i].url) << i;
            EXPECT_EQ(got[i].text, c.want[i].text) << i;
            EXPECT_EQ(got[i].type, c.want[i].type) << i;
        }
    }
}

TEST(FlatsiteReader, TakesLinesLongerThanAnyBuffer)
{
    // Both the tag line and the text line are made long, since the URL and the text end up in
    // different strings. Both strings start from init_d_string(10) and have to grow.
    const std::string long_url(70000, 'u'), long_line(300000, 'w');
    const std::vector<Record> got =
        read_all("#DOC\n<url>" + long_url + "</url>\n" + long_line + "\n#END\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].url, long_url);
    EXPECT_EQ(got[0].text, long_line + "\n");
}

TEST(FlatsiteReader, NullFileGivesNoRecord)
{
    d_string *url = init_d_string(10), *text = init_d_string(10), *type = init_d_string(10);
    // The boundaries and start tags are ordinary non-empty strings here, so the 0 answers the null
    // file and not a missing tag.
    EXPECT_EQ(get_next_doc_flatsite0(url, text, type, nullptr, "#DOC", "#END", "u", "", "t", "", "txt"), 0);
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
}

// The collection over the generated flat file, with the tags of the reader cases above and
// the general collection's configuration of two types.
const std::string kFlatData = "qvlib/qvidx/tests/testdata/flatsite_collection";
// Relative to the source tree, so it goes through source_path before it is opened.
const std::string kConfig = "qvlib/qvidx/tests/testdata/general_collection/collection.cfg";

// The caller owns the result and gives it back through slots.rmO. A std::string cannot carry a
// null path, so the test of a null path calls the create function directly.
collection_o *flat_collection(collection_context *context, const std::string &path, const Tags &tags = {})
{
    return create_collection_o_flatsite_collection(context, nullptr, path.c_str(), tags.doc_start, tags.doc_end,
                                                   tags.url_start, tags.url_end, tags.type_start, tags.type_end,
                                                   tags.default_type);
}

Tags default_txt_tags()
{
    Tags tags;
    tags.default_type = "txt";
    return tags;
}

TEST(FlatsiteCollection, GeneratedFileGivesTheGoldenPass)
{
    qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
    ASSERT_TRUE(context.ok());
    collection_o *collection =
        flat_collection(context.get(), qv_test::source_path(kFlatData + "/records.flat"), default_txt_tags());
    ASSERT_NE(collection, nullptr);
    // The general collection has its own constant for this field; the flat-file collection must
    // report 0.
    EXPECT_EQ(collection->kind, 0);
    EXPECT_EQ(collection->slots.getTokenizer(collection), collection->slots.getSimpleTokenizer(collection));
    // Regenerate with QV_UPDATE_GOLDEN=1 (the flat file with generate.py beside it).
    qv_test::expect_golden(kFlatData + "/pass.golden", qv_test::dump_collection_pass(collection));
    // The collection goes before the context it was made with, which is released when the test's
    // scope ends.
    collection->slots.rmO(collection, 0);
}

// Records without text, of an unregistered type or whose parse fails are skipped, as is the
// record the file ends inside; a record without a type line takes the default type.
TEST(FlatsiteCollection, SkipsWhatCannotBeIndexed)
{
    qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
    ASSERT_TRUE(context.ok());
    collection_o *collection =
        flat_collection(context.get(), qv_test::source_path(kFlatData + "/records.flat"), default_txt_tags());
    ASSERT_NE(collection, nullptr);
    std::vector<std::string> urls;
    // The configuration has two types, so an accepted record comes back once for each. Only type 0
    // carries the URL, and filtering on it leaves one entry per record.
    for (const qv_test::general_pass_document &d : qv_test::collect_general_pass(collection))
        if (d.type == 0)
            urls.push_back(d.url);
    // The third URL keeps its end tag because text follows it on the line.
    const std::vector<std::string> want = {"http://example.org/one", "http://example.org/two",
                                           "http://example.org/three</url> trailing", "http://example.org/crlf",
                                           "http://example.org/long"};
    EXPECT_EQ(urls, want);
    collection->slots.rmO(collection, 0);
}

// Without a type line and without a default the type is empty: skipped unless the empty
// extension is registered.
TEST(FlatsiteCollection, EmptyTypeNeedsTheEmptyExtension)
{
    qv_test::ScratchDir scratch;
    const std::string flat = scratch.write("f.flat", "#DOC\n<url>u1</url>\nplain text\n#END\n");
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered);
        // A new context for each turn keeps the registration of the second turn out of the first.
        qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
        ASSERT_TRUE(context.ok());
        if (registered) {
            // The two calls belong together: the first maps the empty extension to the name TEXT,
            // the second gives that name its parser, with options the context already holds.
            set_extension_collection_context(context.get(), "", "TEXT");
            set_parser_collection_context(context.get(), "TEXT", text_parser_general_document,
                                          context.get()->parser_options[0]);
        }
        collection_o *collection = flat_collection(context.get(), flat);
        ASSERT_NE(collection, nullptr);
        const std::vector<qv_test::general_pass_document> got = qv_test::collect_general_pass(collection);
        // One record times two types gives 2 documents once the extension is registered.
        EXPECT_EQ(got.size(), registered ? 2u : 0u);
        // EXPECT_EQ does not stop the test, so the first element needs its own check.
        if (!got.empty()) {
            EXPECT_EQ(got[0].url, "u1");
        }
        collection->slots.rmO(collection, 0);
    }
}

// A reader put in place of the default one gives the records; the start and end dates come
// from the configuration's callbacks over the information fields.
TEST(FlatsiteCollection, ReplacedReaderAndDateCallbacks)
{
    qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
    ASSERT_TRUE(context.ok());
    // The last argument names the field the callback reads as a number; the replaced reader below
    // supplies it as <pdate>20200202</pdate>.
    set_get_start_date_collection_context(context.get(), get_number_from_info_field_general_document, "pdate");
    set_get_end_date_collection_context(context.get(), get_number_from_info_field_general_document, "pdate");
    qv_test::ErrorRecorder errors;   // the file is not there
    collection_o *collection = flat_collection(context.get(), "/nonexistent/qvidx/records.flat");
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(errors.count(), 1u);
    // The cast holds because this collection came from the flat-file create function, which keeps
    // its own record behind the generic object pointer.
    auto *record = static_cast<flatsite_collection *>(collection->object);
    set_parser_flatsite_collection(record, [](d_string *url, d_string *text, d_string *type, FILE *, const char *,
                                              const char *, const char *, const char *, const char *, const char *,
                                              const char *) {
        // A lambda with captures could not become a plain function pointer, so the count is
        // static. Calls 0 and 1 give a record, call 2 ends the pass, and the modulo starts the
        // same cycle again.
        static int calls = 0;
        if (calls++ % 3 == 2)
            return 0;   // two records, then the end
        strcpy_d_string(url, "made");
        strcpy_d_string(text, "<body>given</body><pdate>20200202</pdate>");
        strcpy_d_string(type, ".xml");
        return 1;
    });
    document_o *document = collection->slots.initDocument_o(collection);
    ASSERT_NE(document, nullptr);
    int documents = 0;
    for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr;
         d = collection->slots.nextDoc(collection, document), documents++)
        if (d->slots.getDocType(d) == 0) {
            EXPECT_EQ(d->slots.getStartDate(d), 20200202);
            EXPECT_EQ(d->slots.getEndDate(d), 20200202);
        }
    // Two made records, each given once per type, make 4.
    EXPECT_EQ(documents, 4);
    // Back to the default reader: the file could not be opened, so there is nothing.
    set_user_defined_parser_flatsite_collection(record);
    EXPECT_EQ(collection->slots.firstDoc(collection, document), nullptr);
    // The document is released through the collection's slots, so it must go first.
    collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
}

// A flat file that cannot be opened (missing, or a directory) gives no documents, and says
// why; a null path gives none silently.
TEST(FlatsiteCollection, FileThatCannotBeOpenedIsRaised)
{
    qv_test::ScratchDir scratch;
    // The empty string stands for the null path and is turned into nullptr at the call. The
    // scratch folder is the directory case.
    for (const std::string &path : {std::string("/nonexistent/qvidx/records.flat"), scratch.path(), std::string()}) {
        SCOPED_TRACE(path);
        qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
        ASSERT_TRUE(context.ok());
        // Made before the collection, because opening the file, and so the error, belongs to its
        // creation. A new recorder each turn starts the count at 0.
        qv_test::ErrorRecorder errors;
        collection_o *collection =
            create_collection_o_flatsite_collection(context.get(), nullptr, path.empty() ? nullptr : path.c_str(),
                                                    "#DOC", "#END", "<url>", "</url>", "<type>", "</type>", "txt");
        ASSERT_NE(collection, nullptr);
        EXPECT_TRUE(qv_test::collect_general_pass(collection).empty());
        if (path.empty()) {
            EXPECT_EQ(errors.count(), 0u);
        } else {
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
            EXPECT_TRUE(errors.any_starts_with("[flatsite_collection,"));
            // Only the two ends of the message are compared, so what stands between the
            // collection's name and the bracket may change freely.
            EXPECT_TRUE(errors.last().ends_with("] error 0.\n" + path + ": cannot open file\n")) << errors.last();
        }
        collection->slots.rmO(collection, 0);
    }
}

TEST(FlatsiteCollection, RefusedAllocationsLeaveNothingBehind)
{
    qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
    ASSERT_TRUE(context.ok());
    const std::string path = qv_test::source_path(kFlatData + "/records.flat");
    // The context is made outside the loop, so its own allocations are not among those refused.
    qv_test::run_fault_loop([&] { return flat_collection(context.get(), path, default_txt_tags()); },
                            [](collection_o *c) { c->slots.rmO(c, 0); }, 400);
    // A collection made normally serves the second loop, which refuses only what initDocument_o
    // allocates. The same collection has to stay usable after each refused document.
    collection_o *collection = flat_collection(context.get(), path, default_txt_tags());
    ASSERT_NE(collection, nullptr);
    qv_test::run_fault_loop([collection] { return collection->slots.initDocument_o(collection); },
                            [collection](document_o *d) { collection->slots.rmDocO(collection, d); }, 400);
    collection->slots.rmO(collection, 0);
}

}   // namespace
