// The document bundle: its file bytes, the file split at the maximum size, reloads (torn
// tails cut, deleted records left out), corruption raised; the bundle collection over an
// event log: types choose parsers, skips, the walk's end, and markers only as whole lines.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <string>
#include <vector>

#include "general_collection_pass.h"
#include "qvidx/bundle_collection/bundle_collection.h"
#include "qvidx/bundle_collection/db_cmd_text.h"
#include "qvidx/bundle_collection/doc_bundle.h"
#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using namespace std::string_literals;

const std::string kConfig = "qvlib/qvidx/tests/testdata/general_collection/collection.cfg";

struct Bundle {
    explicit Bundle(doc_bundle *b) : bundle(b) {}
    ~Bundle()
    {
        free_doc_bundle(bundle);
        free_d_string(out);
    }
    Bundle(const Bundle &) = delete;
    Bundle &operator=(const Bundle &) = delete;
    // The key's text, or "<none>".
    std::string get(const char *key) const
    {
        const char *text = get_doc_doc_bundle(out, bundle, key);
        return text != nullptr ? text : "<none>";
    }
    doc_bundle *bundle;
    d_string *out = init_d_string(8);
};

std::string file_of(const std::string &prefix, int n)
{
    return qv_test::bytes_of_file(prefix + "." + std::to_string(n) + ".bdl");
}

TEST(DocBundle, RecordsAreKeyNulTextNulAndReloadByKey)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/b";
    {
        Bundle b(load_doc_bundle(prefix.c_str(), 0));   // no file yet: file 0 is created
        ASSERT_NE(b.bundle, nullptr);
        EXPECT_EQ(b.bundle->nb_docs, 0);
        EXPECT_TRUE(qv_test::exists(prefix + ".0.bdl"));
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "k1", "text one"), 1);
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "k2", "two"), 1);
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, nullptr, "x"), 0);
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "k3", nullptr), 0);
        EXPECT_EQ(b.get("k1"), "text one");
    }
    EXPECT_EQ(file_of(prefix, 0), "k1\0text one\0k2\0two\0"s);
    Bundle b(load_doc_bundle(prefix.c_str(), 0));
    ASSERT_NE(b.bundle, nullptr);
    EXPECT_EQ(b.bundle->nb_files, 1);
    EXPECT_EQ(b.bundle->nb_docs, 2);
    EXPECT_EQ(b.get("k1"), "text one");
    EXPECT_EQ(b.get("k2"), "two");
    EXPECT_EQ(b.get("k3"), "<none>");
    EXPECT_EQ(b.get(nullptr), "<none>");
    // A key added again finds its newest record, which gets the next number.
    EXPECT_EQ(add_doc_doc_bundle(b.bundle, "k1", ""), 1);
    EXPECT_EQ(b.bundle->nb_docs, 3);
    EXPECT_EQ(b.get("k1"), "");
}

TEST(DocBundle, MaximumSizeStartsTheNextFile)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/m";
    {
        Bundle b(init_doc_bundle(prefix.c_str(), 10));
        ASSERT_NE(b.bundle, nullptr);
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "a", "bcd"), 1);        // 6 bytes
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "e", "fghij"), 1);      // 8 bytes: file 1
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "long", "0123456789"), 1);   // above M: alone in file 2
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "z", ""), 1);           // 3 bytes: file 3
        EXPECT_EQ(b.bundle->nb_files, 4);
    }
    EXPECT_EQ(file_of(prefix, 0), "a\0bcd\0"s);
    EXPECT_EQ(file_of(prefix, 1), "e\0fghij\0"s);
    EXPECT_EQ(file_of(prefix, 2), "long\0" "0123456789\0"s);
    EXPECT_EQ(file_of(prefix, 3), "z\0\0"s);
    Bundle b(load_doc_bundle(prefix.c_str(), 10));
    ASSERT_NE(b.bundle, nullptr);
    EXPECT_EQ(b.bundle->nb_files, 4);
    EXPECT_EQ(b.bundle->nb_docs, 4);
    EXPECT_EQ(b.get("e"), "fghij");
    EXPECT_EQ(b.get("long"), "0123456789");
}

// A crash while appending leaves a torn record at the end of the file: it is no record, and
// it is cut so that the next record is read back whole.
TEST(DocBundle, TornLastRecordIsCutOnLoad)
{
    const struct {
        const char *name;
        std::string tail;
    } cases[] = {{"key without its NUL", "2"}, {"text without its NUL", "2\0par"s}, {"key only", "2\0"s}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ScratchDir scratch;
        const std::string prefix = scratch.path() + "/t";
        const std::string whole = "0\0zero\0" "1\0one\0"s;
        scratch.write("t.0.bdl", whole + c.tail);
        {
            Bundle b(load_doc_bundle(prefix.c_str(), 0));
            ASSERT_NE(b.bundle, nullptr);
            EXPECT_EQ(b.bundle->nb_docs, 2);
            EXPECT_EQ(file_of(prefix, 0), whole);
            EXPECT_EQ(add_doc_doc_bundle(b.bundle, "2", "two"), 1);
        }
        Bundle b(load_doc_bundle(prefix.c_str(), 0));
        ASSERT_NE(b.bundle, nullptr);
        EXPECT_EQ(b.bundle->nb_docs, 3);
        EXPECT_EQ(b.get("1"), "one");
        EXPECT_EQ(b.get("2"), "two");
    }
}

TEST(DocBundle, DeletedRecordStaysOutAfterReload)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/d";
    {
        Bundle b(init_doc_bundle(prefix.c_str(), 0));
        ASSERT_NE(b.bundle, nullptr);
        for (const char *key : {"u1", "u2", "u3"})
            ASSERT_EQ(add_doc_doc_bundle(b.bundle, key, key), 1);
        EXPECT_EQ(delete_doc_doc_bundle(b.bundle, "u2"), 1);
        EXPECT_EQ(delete_doc_doc_bundle(b.bundle, "u2"), 0);
        EXPECT_EQ(delete_doc_doc_bundle(b.bundle, "unknown"), 0);
        EXPECT_EQ(b.get("u2"), "<none>");
        // The mark is not a key a caller can add.
        EXPECT_EQ(add_doc_doc_bundle(b.bundle, "\x01\x01", "x"), 0);
    }
    Bundle b(load_doc_bundle(prefix.c_str(), 0));
    ASSERT_NE(b.bundle, nullptr);
    EXPECT_EQ(b.bundle->nb_docs, 3);   // numbers stay: the record keeps its place
    EXPECT_EQ(b.get("u2"), "<none>");
    EXPECT_EQ(b.get("u3"), "u3");
    EXPECT_EQ(b.get("\x01\x01"), "<none>");
}

// A key stored several times and then deleted stays deleted after a reload: its older
// records are marked too, or the oldest text would come back.
TEST(DocBundle, DeletedKeyDoesNotComeBackFromAnOlderRecord)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/o";
    {
        Bundle b(init_doc_bundle(prefix.c_str(), 12));   // the versions spread over files
        ASSERT_NE(b.bundle, nullptr);
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "u", "one"), 1);
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "v", "kept"), 1);
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "u", "two"), 1);
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "u", "three"), 1);
        EXPECT_EQ(delete_doc_doc_bundle(b.bundle, "u"), 1);
        EXPECT_EQ(b.get("u"), "<none>");
    }
    {
        Bundle b(load_doc_bundle(prefix.c_str(), 12));
        ASSERT_NE(b.bundle, nullptr);
        EXPECT_EQ(b.bundle->nb_docs, 4);
        EXPECT_EQ(b.get("u"), "<none>");
        EXPECT_EQ(b.get("v"), "kept");
        EXPECT_EQ(delete_doc_doc_bundle(b.bundle, "u"), 0);
        // Added again after the delete, the key finds only its new record, also after a reload.
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "u", "four"), 1);
        EXPECT_EQ(b.get("u"), "four");
    }
    Bundle b(load_doc_bundle(prefix.c_str(), 12));
    ASSERT_NE(b.bundle, nullptr);
    EXPECT_EQ(b.get("u"), "four");
    EXPECT_EQ(delete_doc_doc_bundle(b.bundle, "u"), 1);
    Bundle again(load_doc_bundle(prefix.c_str(), 12));
    ASSERT_NE(again.bundle, nullptr);
    EXPECT_EQ(again.get("u"), "<none>");
}

// A new bundle over the files of an older one: a record that starts the next file goes
// after the bytes already there, so every record still reads back after a reload.
TEST(DocBundle, NextFileLeftByAnOlderBundleIsNotOverwritten)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/n";
    scratch.write("n.1.bdl", "q\0an older text\0"s);
    {
        Bundle b(init_doc_bundle(prefix.c_str(), 10));
        ASSERT_NE(b.bundle, nullptr);
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "a", "bcd"), 1);     // 6 bytes in file 0
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "e", "fghij"), 1);   // starts file 1
        EXPECT_EQ(b.get("e"), "fghij");
    }
    EXPECT_EQ(file_of(prefix, 1), "q\0an older text\0" "e\0fghij\0"s);
    Bundle b(load_doc_bundle(prefix.c_str(), 10));
    ASSERT_NE(b.bundle, nullptr);
    EXPECT_EQ(b.bundle->nb_docs, 3);
    EXPECT_EQ(b.get("a"), "bcd");
    EXPECT_EQ(b.get("e"), "fghij");
    EXPECT_EQ(b.get("q"), "an older text");
}

// Damage found while reading is raised and the call fails; the process goes on.
TEST(DocBundle, CorruptionIsRaisedNotFatal)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/c";
    Bundle b(init_doc_bundle(prefix.c_str(), 0));
    ASSERT_NE(b.bundle, nullptr);
    ASSERT_EQ(add_doc_doc_bundle(b.bundle, "key", "text"), 1);
    scratch.write("c.0.bdl", "kez\0text\0"s);   // the stored key no longer matches
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(b.get("key"), "<none>");
    EXPECT_NE(errors.last().find("bundle corrupted\n"), std::string::npos) << errors.last();
    scratch.write("c.0.bdl", "key\0te"s);   // the text cut short by someone else
    EXPECT_EQ(b.get("key"), "<none>");
    EXPECT_EQ(errors.count(), 2u);
}

TEST(DocBundle, FileThatCannotBeCreatedIsRaised)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/f";
    ASSERT_EQ(mkdir((prefix + ".1.bdl").c_str(), 0755), 0);   // the next file's name is taken
    Bundle b(init_doc_bundle(prefix.c_str(), 4));
    ASSERT_NE(b.bundle, nullptr);
    ASSERT_EQ(add_doc_doc_bundle(b.bundle, "a", "b"), 1);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_doc_doc_bundle(b.bundle, "c", "d"), 0);
    EXPECT_NE(errors.last().find("cannot create bundle file\n"), std::string::npos) << errors.last();
    EXPECT_EQ(b.bundle->nb_docs, 1);
    EXPECT_EQ(b.get("c"), "<none>");
    // A bundle whose file 0 cannot be opened is none.
    EXPECT_EQ(init_doc_bundle((scratch.path() + "/no/such/dir/p").c_str(), 0), nullptr);
    EXPECT_EQ(errors.count(), 2u);
}

// A write the disk refuses half way leaves nothing torn: the file is cut back to the last
// whole record, the call fails with its error raised, and the bundle goes on.
TEST(DocBundle, RefusedWriteLeavesNoTornRecord)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/w";
    Bundle b(init_doc_bundle(prefix.c_str(), 0));
    ASSERT_NE(b.bundle, nullptr);
    ASSERT_EQ(add_doc_doc_bundle(b.bundle, "k1", "first"), 1);   // 9 bytes
    // Files may grow to 20 bytes while the record of 40 is written; nothing prints meanwhile.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 20;
    int added = -1;
    qv_test::ErrorRecorder errors;
    if (setrlimit(RLIMIT_FSIZE, &small) == 0) {
        added = add_doc_doc_bundle(b.bundle, "k2", std::string(36, 'x').c_str());
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    signal(SIGXFSZ, previous);
    ASSERT_NE(added, -1) << "the file size limit could not be set";
    EXPECT_EQ(added, 0);
    EXPECT_NE(errors.last().find("cannot write bundle file\n"), std::string::npos) << errors.last();
    EXPECT_EQ(file_of(prefix, 0), "k1\0first\0"s);
    EXPECT_EQ(b.bundle->nb_docs, 1);
    EXPECT_EQ(b.get("k2"), "<none>");
    EXPECT_EQ(add_doc_doc_bundle(b.bundle, "k3", "third"), 1);
    Bundle again(load_doc_bundle(prefix.c_str(), 0));
    ASSERT_NE(again.bundle, nullptr);
    EXPECT_EQ(again.bundle->nb_docs, 2);
    EXPECT_EQ(again.get("k3"), "third");
}

struct ScanCase {
    const char *name;
    std::string record;
    std::string url, type, content;
    int32_t id;
};

TEST(BundleCollection, ScansMarkersOnlyAtLineStarts)
{
    const ScanCase cases[] = {
        {"the stored form", "DB_CMD=ADD_DOC\nDB_DOC_URL=http://h/p\nDB_DOC_TYPE=html\nDB_DOC_TEXT\nline\n\n"
                            "DB_END_DOC_TEXT\n", "http://h/p", "html", "line\n", 0},
        {"CR LF line ends and an id", "DB_DOC_ID=17\r\nDB_DOC_URL=u\r\nDB_DOC_TYPE=txt\r\nDB_DOC_TEXT\r\nx\r\n",
         "u", "txt", "x\r\n", 17},
        {"no end marker: to the end", "DB_DOC_TEXT\nall of it", "", "", "all of it", 0},
        {"a marker inside a line is text", "note DB_DOC_URL=forged\nDB_DOC_TEXT\nsee DB_DOC_TYPE=x\n"
                                           "DB_END_DOC_TEXT more\n\nDB_END_DOC_TEXT\n",
         "", "", "see DB_DOC_TYPE=x\nDB_END_DOC_TEXT more\n", 0},
        {"nothing after the text is read", "DB_DOC_TEXT\nt\nDB_END_DOC_TEXT\nDB_DOC_URL=late\n", "", "", "t", 0},
        {"a long id is capped", "DB_DOC_ID=99999999999\n", "", "", "", 2147483647},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.name);
        const doc_bundle_event e = scan_event_doc_bundle_collection(c.record.data(), c.record.size());
        EXPECT_EQ(std::string(e.url, e.url_length), c.url);
        EXPECT_EQ(std::string(e.type, e.type_length), c.type);
        EXPECT_EQ(std::string(e.content, e.content_length), c.content);
        EXPECT_EQ(e.id, c.id);
    }
}

// One rule for every reader and writer of DB_CMD text: marker-shaped lines gain exactly one
// backslash and lose it again; every other line is stored as it is.
TEST(DbCmdText, MarkerShapedLinesGainOneBackslashAndLoseIt)
{
    const struct {
        std::string line, stored;
    } cases[] = {
        {"DB_x", "\\DB_x"},          {"\\DB_y", "\\\\DB_y"}, {"IPDB_END", "\\IPDB_END"},
        {"\\\\IPDB_", "\\\\\\IPDB_"}, {"DB", "DB"},          {" DB_x", " DB_x"},
        {"\\", "\\"},              {"", ""},                 {"xDB_", "xDB_"},
    };
    d_string *out = init_d_string(8);
    ASSERT_NE(out, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        clear_d_string(out);
        ASSERT_EQ(escape_line_db_cmd_text(out, c.line), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out), last_c_d_string(out)), c.stored);
        EXPECT_EQ(is_marker_like_db_cmd_text(c.line), c.stored != c.line);
        EXPECT_EQ(unescape_line_db_cmd_text(c.stored), c.line);
    }
    free_d_string(out);
}

// The content handed to the parser drops the backslash the event database puts before a
// text line that could pass for a marker; other backslashes are the text's own.
TEST(BundleCollection, ContentDropsTheMarkerEscape)
{
    const struct {
        const char *name;
        std::string content, text;
    } cases[] = {
        {"plain lines", "\nline\n\\plain\n\\", "\nline\n\\plain\n\\"},
        {"escaped markers", "\n\\DB_END_DOC_TEXT\n\\IPDB_END\r\n\\\\DB_x", "\nDB_END_DOC_TEXT\nIPDB_END\r\n\\DB_x"},
        {"only at a line start", "\nsee \\DB_x\n \\DB_y", "\nsee \\DB_x\n \\DB_y"},
        {"last line", "\\DB_", "DB_"},
        {"empty", "", ""},
    };
    d_string *out = init_d_string(8);
    ASSERT_NE(out, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(unescape_content_doc_bundle_collection(out, c.content.data(), c.content.size()), 1);
        EXPECT_EQ(std::string(get_buff_d_string(out), last_c_d_string(out)), c.text);
    }
    free_d_string(out);
}

std::vector<std::string> &parsed_texts()
{
    static std::vector<std::string> texts;
    return texts;
}

// Events in order become documents through the parser of their type; the document number
// callback is given the event's id. Events of an unregistered type, without a type, empty
// or whose parse fails are skipped; the walk ends at the first missing event number.
TEST(BundleCollection, EventsInOrderThroughTheirTypesParser)
{
    qv_test::ScratchDir scratch;
    const std::string prefix = scratch.path() + "/env";
    {
        Bundle b(init_doc_bundle(prefix.c_str(), 0));
        ASSERT_NE(b.bundle, nullptr);
        const std::vector<std::string> events = {
            "DB_CMD=ADD_DOC\nDB_DOC_URL=http://a\nDB_DOC_TYPE=zz\nDB_DOC_ID=5\nDB_DOC_TEXT\nfirst\n\nDB_END_DOC_TEXT\n",
            "DB_CMD=ADD_DOC\nDB_DOC_URL=http://unregistered\nDB_DOC_TYPE=qq\nDB_DOC_TEXT\nx\n\nDB_END_DOC_TEXT\n",
            "",
            "DB_CMD=DEL_DOC\nDB_DOC_URL=http://untyped\n",
            "DB_CMD=ADD_DOC\nDB_DOC_URL=http://refused\nDB_DOC_TYPE=zz\nDB_DOC_TEXT\nrefuse\n\nDB_END_DOC_TEXT\n",
            "DB_CMD=ADD_DOC\nDB_DOC_URL=http://b\nDB_DOC_TYPE=zz\nDB_DOC_ID=9\nDB_DOC_TEXT\nsecond\n\\DB_END_DOC_TEXT\n\n"
            "DB_END_DOC_TEXT\n",
        };
        for (size_t i = 0; i < events.size(); i++)
            ASSERT_EQ(add_doc_doc_bundle(b.bundle, std::to_string(i).c_str(), events[i].c_str()), 1);
        ASSERT_EQ(add_doc_doc_bundle(b.bundle, "7", "DB_DOC_TYPE=zz\nDB_DOC_TEXT\nafter the gap\n"), 1);
    }
    qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
    ASSERT_TRUE(context.ok());
    set_extension_collection_context(context.get(), "zz", "ZZ");
    set_parser_collection_context(
        context.get(), "ZZ",
        [](general_document *doc, const char *, const char *text, options_xml *options) {
            parsed_texts().push_back(text);
            if (std::string(text).find("refuse") != std::string::npos)
                return 0;
            return text_parser_general_document(doc, nullptr, text, options);
        },
        context.get()->parser_options[0]);
    parsed_texts().clear();
    collection_o *collection = create_collection_o_doc_bundle_collection(context.get(), nullptr, prefix.c_str(), 0);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(collection->kind, 0);
    std::vector<qv_test::general_pass_document> got = qv_test::collect_general_pass(collection);
    const std::vector<qv_test::general_pass_document> want = {
        {"http://a", 0, 5}, {"", 1, 5}, {"http://b", 0, 9}, {"", 1, 9}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(parsed_texts(), (std::vector<std::string>{"first\n", "refuse\n", "second\nDB_END_DOC_TEXT\n"}));
    collection->slots.rmO(collection, 0);
}

TEST(BundleCollection, PrefixThatCannotBeLoadedGivesNoCollection)
{
    qv_test::GeneralCollectionContext context(qv_test::source_path(kConfig));
    ASSERT_TRUE(context.ok());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(create_collection_o_doc_bundle_collection(context.get(), nullptr, "/nonexistent/qvidx/env", 0),
              nullptr);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(create_collection_o_doc_bundle_collection(nullptr, nullptr, "p", 0), nullptr);
}

}   // namespace
