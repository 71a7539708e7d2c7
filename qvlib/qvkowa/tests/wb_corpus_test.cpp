// Workbench corpora: the corpus folder, Corpus.xml written and read back, references added,
// deleted and shown, and the document-type match of the comparison.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qvkowa/workbench/wb_compare.h"
#include "qvkowa/workbench/wb_corpus.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_reference.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvtest/qv_test_support.h"
#include "qvkowa/tests/wb_test_support.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A corpus "refs" made under dir, with its own error list and response.
struct Corpus {
    // Members are initialised in declaration order, so parent is ready before the folder is made
    // in the body. The check is an EXPECT because an ASSERT returns from the function, which a
    // constructor doesn't allow.
    explicit Corpus(const ScratchDir &dir) : parent(dir.path() + "/"), corpus(init_lo_corpus()),
                                             errors(init_lo_error()), response(init_lo_response())
    {
        EXPECT_EQ(new_corpus_lo_corpus(corpus, "refs", parent.c_str(), errors), 1);
    }
    ~Corpus()
    {
        free_lo_response(response);
        free_lo_error(errors);
        free_lo_corpus(corpus);
    }
    // The destructor frees the three objects, so a copy would free them twice.
    Corpus(const Corpus &) = delete;
    Corpus &operator=(const Corpus &) = delete;

    std::string dir() const { return parent + "refs"; }
    // Opens into the same corpus object and response. Tests that must prove something came from
    // the disk call clear_lo_corpus first, since this doesn't.
    int reopen() { return open_corpus_lo_corpus(response, corpus, "refs", parent.c_str()); }
    // The names from the last opening, one per line. "(none)" means the attribute was never set,
    // which differs from an empty list.
    std::string list() const
    {
        const char *value = get_attribute_lo_response(response, "REFERENCE_LIST");
        return value != nullptr ? value : "(none)";
    }

    // Ends in '/', because the corpus functions put the name directly behind it.
    std::string parent;
    lo_corpus *corpus;
    lo_error *errors;
    lo_response *response;
};

// Rows of the form document:term:text:start-end with the end position included, so the five
// letters of "Paris" span 0-4.
const char kFirst[] = "a.txt:city:Paris:0-4\n";
const char kSecond[] = "b.txt:city:Rome:6-9\n";

TEST(WbCorpus, NewCorpusMakesItsFolderWithParentsOwnerOnly)
{
    ScratchDir dir;
    lo_corpus *corpus = init_lo_corpus();
    lo_error *errors = init_lo_error();
    const std::string parent = dir.path() + "/deep/er/";
    ASSERT_EQ(new_corpus_lo_corpus(corpus, "c1", parent.c_str(), errors), 1);
    EXPECT_TRUE(qv_test::is_directory(parent + "c1"));
    // Read, write and search for the owner, nothing for group or others.
    EXPECT_EQ(qv_test::permission_bits(parent + "c1"), 0700);
    // The parent is joined to the name as it is: a parent without a trailing '/' prefixes it.
    ASSERT_EQ(new_corpus_lo_corpus(corpus, "c2", (dir.path() + "/pre").c_str(), errors), 1);
    // "/pre" and "c2" are joined to "/prec2", beside the scratch folder's other entries and not
    // inside a folder "pre".
    EXPECT_TRUE(qv_test::is_directory(dir.path() + "/prec2"));
    EXPECT_EQ(get_nb_errors_lo_error(errors), 0u);
    free_lo_error(errors);
    free_lo_corpus(corpus);
}

// The names hold separators of either kind, "..", a control character or nothing at all. Even
// "x..y" is refused, though it would not climb out of the parent.
TEST(WbCorpus, NamesThatWouldLeaveTheParentAreRefused)
{
    ScratchDir dir;
    // This folder is deliberately not made beforehand: its absence at the end shows that the name
    // is checked before the missing parents are created.
    const std::string parent = dir.path() + "/p/";
    lo_corpus *corpus = init_lo_corpus();
    lo_error *errors = init_lo_error();
    for (const char *name : {"", "a/b", "..", "a\\b", "x..y", "tab\there", "/abs"}) {
        SCOPED_TRACE(name);
        // Cleared for each name, so the count below belongs to this refusal alone.
        clear_lo_error(errors);
        EXPECT_EQ(new_corpus_lo_corpus(corpus, name, parent.c_str(), errors), 0);
        EXPECT_EQ(get_nb_errors_lo_error(errors), 1u);
    }
    EXPECT_EQ(new_corpus_lo_corpus(corpus, nullptr, parent.c_str(), errors), 0);
    // A name of 1000 bytes is refused as well; common file systems limit one path component to
    // 255.
    EXPECT_EQ(new_corpus_lo_corpus(corpus, std::string(1000, 'n').c_str(), parent.c_str(), errors), 0);
    EXPECT_FALSE(qv_test::exists(parent));   // nothing was made anywhere
    free_lo_error(errors);
    free_lo_corpus(corpus);
}

// Compares the whole file, so a change of layout, order or escaping shows up. References are
// listed in the order they were added, and "gone", added between the other two, leaves no trace.
TEST(WbCorpus, SavesCorpusXmlByteForByteWithoutDeletedReferences)
{
    ScratchDir dir;
    Corpus c(dir);
    set_def_lo_corpus(c.corpus, "/docs/in", "txt");
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "first", dir.write("f.lrt", kFirst).c_str(), c.errors), 1);
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "gone", dir.write("g.lrt", "x").c_str(), c.errors), 1);
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "second", dir.write("s.lrt", kSecond).c_str(), c.errors), 1);
    // This form of deletion also removes the copied file from the corpus folder, checked at the
    // end.
    ASSERT_EQ(del_reference_lo_corpus(c.corpus, "gone", c.errors), 1);
    ASSERT_EQ(save_corpus_lo_corpus(c.corpus), 1);
    EXPECT_EQ(qv_test::bytes_of_file(c.dir() + "/Corpus.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Corpus version=\"1.0\">\n"
              "<DOC_DIR><![CDATA[/docs/in]]></DOC_DIR>\n"
              "<DOC_TYPE><![CDATA[txt]]></DOC_TYPE>\n"
              "<Ref>\n<ID><![CDATA[first]]></ID>\n</Ref>\n"
              "<Ref>\n<ID><![CDATA[second]]></ID>\n</Ref>\n"
              "</Corpus>\n");
    EXPECT_FALSE(qv_test::exists(c.dir() + "/gone.lrt"));
    EXPECT_EQ(get_nb_errors_lo_error(c.errors), 0u);
}

TEST(WbCorpus, ReopensWithTheDefinitionAndTheReferencesLeftAfterADeletion)
{
    ScratchDir dir;
    Corpus c(dir);
    // A "]]>" in the folder name must not end its CDATA section early, nor a CR become a line end.
    set_def_lo_corpus(c.corpus, "/docs/odd]]>na\rme", "txt");
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "first", dir.write("f.lrt", kFirst).c_str(), c.errors), 1);
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "second", dir.write("s.lrt", kSecond).c_str(), c.errors), 1);
    ASSERT_EQ(del_reference_lo_corpus(c.corpus, "first", c.errors), 1);
    ASSERT_EQ(save_corpus_lo_corpus(c.corpus), 1);

    // Emptied first, so what is read below can only have come from Corpus.xml and the reference
    // files.
    clear_lo_corpus(c.corpus);
    ASSERT_EQ(c.reopen(), 1);
    EXPECT_EQ(c.list(), "second\n");
    EXPECT_STREQ(get_document_dir_lo_corpus(c.corpus), "/docs/odd]]>na\rme");
    EXPECT_STREQ(get_document_type_lo_corpus(c.corpus), "txt");
    // The definition is the text of the reference file: Corpus.xml lists only the name.
    EXPECT_STREQ(get_def_lo_ref(find_reference_lo_corpus(c.corpus, "second")), kSecond);
    // Within a session a deleted reference keeps a flagged record; after saving and reopening
    // there is no record at all.
    EXPECT_EQ(find_reference_lo_corpus(c.corpus, "first"), nullptr);

    ASSERT_EQ(get_def_lo_corpus(c.response, c.corpus), 1);
    EXPECT_STREQ(get_attribute_lo_response(c.response, "CORPUS_DOCUMENT_FOLDER"), "/docs/odd]]>na\rme");
    EXPECT_STREQ(get_attribute_lo_response(c.response, "CORPUS_DOCUMENT_TYPE"), "txt");
}

// The hand-written Corpus.xml lists a good name twice, a name without a file, and a path leading
// out of the folder. Opening still succeeds and keeps one record: a bad entry is skipped and
// doesn't cost the user the rest of the corpus.
TEST(WbCorpus, OpeningReadsOnlyReadableReferencesInsideTheFolder)
{
    ScratchDir dir;
    Corpus c(dir);
    // Lies one level above the corpus folder, just where "../secret" would lead if the name were
    // joined unchecked.
    dir.write("secret.lrt", "outside\n");
    dir.write("refs/kept.lrt", kFirst);
    dir.write("refs/Corpus.xml",
              "<?xml version=\"1.0\"?>\n<Corpus version=\"1.0\">\n"
              "<DOC_DIR>plain text</DOC_DIR><DOC_TYPE><![CDATA[t]]><![CDATA[xt]]></DOC_TYPE>\n"
              "<Ref><ID><![CDATA[kept]]></ID></Ref>\n"
              "<Ref><ID><![CDATA[missing]]></ID></Ref>\n"
              "<Ref><ID><![CDATA[../secret]]></ID></Ref>\n"
              "<Ref><ID><![CDATA[kept]]></ID></Ref>\n"
              "</Corpus>\n");
    ASSERT_EQ(c.reopen(), 1);
    EXPECT_EQ(c.list(), "kept\n");
    // Plain text is accepted where saving would write a CDATA section.
    EXPECT_STREQ(get_document_dir_lo_corpus(c.corpus), "plain text");
    // Two neighbouring CDATA sections, "t" and "xt", are joined to "txt". Saving needs this
    // reading, as a "]]>" in a value can only be carried by splitting it over two sections.
    EXPECT_STREQ(get_document_type_lo_corpus(c.corpus), "txt");
    EXPECT_EQ(c.corpus->refs.size(), 1u);
}

// An XML document may declare an entity whose text is another file. If the parser fetched it, the
// contents of secret.txt would turn up as the document folder.
TEST(WbCorpus, OpeningNeverReadsEntitiesFromOutsideTheFile)
{
    ScratchDir dir;
    Corpus c(dir);
    const std::string secret = dir.write("secret.txt", "SECRET");
    dir.write("refs/Corpus.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE Corpus [<!ENTITY out SYSTEM \"file://" + secret +
                                     "\">]>\n<Corpus version=\"1.0\">\n"
                                     "<DOC_DIR>&out;</DOC_DIR><DOC_TYPE>txt</DOC_TYPE></Corpus>\n");
    // The result is not checked: opening may succeed or fail, as long as the outside text is not
    // taken in.
    c.reopen();
    EXPECT_EQ(std::string(get_document_dir_lo_corpus(c.corpus)).find("SECRET"), std::string::npos);
}

TEST(WbCorpus, OpeningWithoutAWellFormedCorpusXmlFails)
{
    ScratchDir dir;
    Corpus c(dir);
    EXPECT_EQ(c.reopen(), 0);   // no Corpus.xml yet
    // The list is set to empty, not left unset, even though the opening failed.
    EXPECT_EQ(c.list(), "");
    // In turn: an empty file, an unclosed element, tags that don't match, bytes that are not
    // UTF-8, and an entity nobody declared.
    for (const char *bad : {"", "<Corpus>", "<Corpus><ID>x</Corpus>", "\xff\xfe<", "<a>&undefined;</a>"}) {
        SCOPED_TRACE(bad);
        dir.write("refs/Corpus.xml", bad);
        EXPECT_EQ(c.reopen(), 0);
    }
    // Opening checks the name as creation does: "../refs" is refused.
    EXPECT_EQ(open_corpus_lo_corpus(c.response, c.corpus, "../refs", c.parent.c_str()), 0);
}

// The new text must be complete before it takes the old file's place. The test makes writing fail
// in two ways, by a size limit and by a missing folder.
TEST(WbCorpus, SaveKeepsTheOldFileWhenTheNewOneCannotBeWritten)
{
    ScratchDir dir;
    Corpus c(dir);
    set_def_lo_corpus(c.corpus, "/d", "txt");
    ASSERT_EQ(save_corpus_lo_corpus(c.corpus), 1);
    const std::string before = qv_test::bytes_of_file(c.dir() + "/Corpus.xml");
    set_def_lo_corpus(c.corpus, std::string(5000, 'd').c_str(), "txt");
    {
        // The limit lies ten bytes above the old file's size, while the new folder name alone has
        // 5000 bytes, so the write must break off part way. The limit is confined to this block so
        // that it doesn't hinder the commands that follow.
        qv_test::FileSizeLimit cap(before.size() + 10);
        EXPECT_EQ(save_corpus_lo_corpus(c.corpus), 0);
    }
    EXPECT_EQ(qv_test::bytes_of_file(c.dir() + "/Corpus.xml"), before);
    std::vector<std::string> left;
    // The listing is written outside the corpus folder, as otherwise it would list itself.
    qv_test::run_shell("ls -A " + c.dir() + " > " + dir.at("ls"));
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ls")), "Corpus.xml\n");   // no staged file left behind

    ErrorRecorder recorder;
    // With the folder gone, the new file can't even be opened, which is reported through the error
    // handler since this call takes no error list.
    ASSERT_EQ(qv_test::run_shell("rm -rf " + c.dir()).first, 0);
    EXPECT_EQ(save_corpus_lo_corpus(c.corpus), 0);
    ASSERT_EQ(recorder.count(), 1u);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, 0u);
    EXPECT_EQ(recorder.last(), "can't open Corpus.xml");
}

// XML 1.0 cannot carry a control character or bytes that are not UTF-8: a Corpus.xml holding
// one would never open again, and every reference it lists would be lost with it.
TEST(WbCorpus, SaveRefusesTextCorpusXmlCannotCarry)
{
    ScratchDir dir;
    Corpus c(dir);
    set_def_lo_corpus(c.corpus, "/docs", "txt");
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.write("a.lrt", kFirst).c_str(), c.errors), 1);
    ASSERT_EQ(save_corpus_lo_corpus(c.corpus), 1);
    // The good file to compare with after every refused save.
    const std::string before = qv_test::bytes_of_file(c.dir() + "/Corpus.xml");
    const char *const unsavable[] = {
        "caf\xe9",           // Latin-1
        "a\x01" "b",         // a control character
        "\xc0\xaf",          // an overlong '/'
        "\xed\xa0\x80",      // a surrogate
        "\xef\xbf\xbe",      // U+FFFE
        "\xf4\x90\x80\x80",  // beyond U+10FFFF
        "\xe2\x82",          // cut short
    };
    for (const char *text : unsavable) {
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        // The text is tried first as the folder and then as the type, with the other value valid,
        // so each field is shown to be checked on its own.
        set_def_lo_corpus(c.corpus, text, "txt");
        EXPECT_EQ(save_corpus_lo_corpus(c.corpus), 0);
        set_def_lo_corpus(c.corpus, "/docs", text);
        EXPECT_EQ(save_corpus_lo_corpus(c.corpus), 0);
        EXPECT_EQ(qv_test::bytes_of_file(c.dir() + "/Corpus.xml"), before);
    }
    // Tab, line ends, DEL, C1 controls and text beyond the first plane are XML characters.
    const std::string savable = "/d\tn\na\x7f\xc2\x85/caf\xc3\xa9/\xf0\x9f\x98\x80";
    // The value has a tab, a line feed, DEL, the C1 control U+0085, an accented letter and a
    // four-byte character, and must come back byte for byte.
    set_def_lo_corpus(c.corpus, savable.c_str(), "txt");
    ASSERT_EQ(save_corpus_lo_corpus(c.corpus), 1);
    clear_lo_corpus(c.corpus);
    ASSERT_EQ(c.reopen(), 1);
    EXPECT_EQ(c.list(), "r\n");
    EXPECT_EQ(get_document_dir_lo_corpus(c.corpus), savable);

    // A reference name that Corpus.xml could not list is refused when it is made.
    EXPECT_EQ(new_reference_lo_corpus(c.corpus, "caf\xe9", dir.write("b.lrt", kSecond).c_str(), c.errors), 0);
    // Exactly one message: the refused saves above take no error list, so nothing had been added
    // to it before.
    EXPECT_EQ(messages(c.errors), std::vector<std::string>{"Invalid ref name: the name is not UTF-8 text"});
    EXPECT_FALSE(qv_test::exists(c.dir() + "/caf\xe9.lrt"));

    // Through the model the refusal says why.
    lo_model *model = init_lo_model();
    ASSERT_NE(model, nullptr);
    // This corpus lies beside "refs" under the same parent and has never been saved, so the check
    // for its Corpus.xml starts from nothing.
    ASSERT_EQ(new_corpus_lo_model(model, "m", c.parent.c_str(), c.errors), 1);
    set_corpus_def_lo_model(model, "/docs/caf\xe9", "txt");
    clear_lo_error(c.errors);
    // Two messages are expected, first the cause and then the model's general one, so a caller
    // that shows only the last loses the reason.
    EXPECT_EQ(save_corpus_lo_model(model, c.errors), 0);
    EXPECT_EQ(messages(c.errors),
              (std::vector<std::string>{"Corpus.xml can't hold the document folder: it is not UTF-8 text of XML characters",
                                        "can't save corpus"}));
    EXPECT_FALSE(qv_test::exists(c.parent + "m/Corpus.xml"));
    free_lo_model(model);
}

// Walks one name through its life: refused arguments, creation, refusal as a duplicate, deletion,
// and use again with other contents.
TEST(WbReference, NewReferenceMessagesAndReuseOfADeletedName)
{
    ScratchDir dir;
    Corpus c(dir);
    const std::string source = dir.write("src.lrt", kFirst);
    struct Case {
        const char *name;
        const char *source;
        const char *message;
    };
    // Null and empty are treated alike for both arguments. The name and source that are not under
    // test stay valid, so the message can only concern the bad one.
    const Case cases[] = {
        {"", source.c_str(), "The ref name should not be empty."},
        {nullptr, source.c_str(), "The ref name should not be empty."},
        {"r", "", "The ref_file name should not be empty."},
        {"r", nullptr, "The ref_file name should not be empty."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.message);
        clear_lo_error(c.errors);
        EXPECT_EQ(new_reference_lo_corpus(c.corpus, k.name, k.source, c.errors), 0);
        EXPECT_EQ(messages(c.errors), std::vector<std::string>{k.message});
    }
    clear_lo_error(c.errors);
    EXPECT_EQ(new_reference_lo_corpus(c.corpus, "../up", source.c_str(), c.errors), 0);
    EXPECT_EQ(get_nb_errors_lo_error(c.errors), 1u);
    // Where the copy would have landed: "../up" below the folder "refs" is "up.lrt" in the scratch
    // folder.
    EXPECT_FALSE(qv_test::exists(dir.path() + "/up.lrt"));

    clear_lo_error(c.errors);
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "r", source.c_str(), c.errors), 1);
    // The source is copied into the corpus folder under the reference's name, so the corpus
    // doesn't depend on the original file.
    EXPECT_EQ(qv_test::bytes_of_file(c.dir() + "/r.lrt"), kFirst);
    EXPECT_STREQ(get_def_lo_ref(find_reference_lo_corpus(c.corpus, "r")), kFirst);
    EXPECT_EQ(new_reference_lo_corpus(c.corpus, "r", source.c_str(), c.errors), 0);
    EXPECT_EQ(messages(c.errors), std::vector<std::string>{"The ref name is already used."});

    // A deleted name is taken again by the same record, its flag cleared.
    ASSERT_EQ(del_reference_lo_corpus(c.corpus, "r", c.errors), 1);
    // A deleted reference can still be found. Callers must ask is_deleted_lo_ref and not take a
    // non-null result for a live reference.
    lo_ref *old = find_reference_lo_corpus(c.corpus, "r");
    EXPECT_EQ(is_deleted_lo_ref(old), 1);
    EXPECT_STREQ(get_def_lo_ref(old), "");
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.write("s2.lrt", kSecond).c_str(), c.errors), 1);
    // The same address, so a pointer taken before the reuse still refers to this reference, now
    // with the new text.
    EXPECT_EQ(find_reference_lo_corpus(c.corpus, "r"), old);
    EXPECT_EQ(is_deleted_lo_ref(old), 0);
    EXPECT_STREQ(get_def_lo_ref(old), kSecond);
    EXPECT_EQ(c.corpus->refs.size(), 1u);
}

// A failed creation must change nothing, neither the records nor the folder, whether the name is
// new or left over from a deletion.
TEST(WbReference, AnUnreadableSourceAddsNothing)
{
    ScratchDir dir;
    Corpus c(dir);
    EXPECT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.at("nowhere.lrt").c_str(), c.errors), 0);
    // A path that exists but is a folder fails like a missing one.
    EXPECT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.path().c_str(), c.errors), 0);   // a folder
    EXPECT_EQ(find_reference_lo_corpus(c.corpus, "r"), nullptr);
    EXPECT_FALSE(qv_test::exists(c.dir() + "/r.lrt"));

    // Deleted, then a failed reuse: it stays deleted and out of the list.
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.write("a.lrt", kFirst).c_str(), c.errors), 1);
    ASSERT_EQ(del_reference_lo_corpus(c.corpus, "r", c.errors), 1);
    // The flag may be cleared only once the new source has been read. Otherwise this failure would
    // bring back a reference without a file.
    EXPECT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.at("nowhere.lrt").c_str(), c.errors), 0);
    EXPECT_EQ(is_deleted_lo_ref(find_reference_lo_corpus(c.corpus, "r")), 1);
}

TEST(WbReference, DeletingAnUnknownOrDeletedReferenceFails)
{
    ScratchDir dir;
    Corpus c(dir);
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.write("a.lrt", kFirst).c_str(), c.errors), 1);
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "k", dir.write("b.lrt", kSecond).c_str(), c.errors), 1);
    struct Case {
        const char *name;
        int result;
        const char *message;   // null: none
    };
    // The order counts: "r" is deleted by the fourth case, and the fifth repeats it to get the
    // message for a second deletion.
    const Case cases[] = {
        {"", 0, "The ref name should not be empty."},
        {nullptr, 0, "The ref name should not be empty."},
        {"unknown", 0, "The ref name does not exist."},
        {"r", 1, nullptr},
        {"r", 0, "The ref has been deleted already."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name != nullptr ? k.name : "(null)");
        clear_lo_error(c.errors);
        EXPECT_EQ(del_reference_lo_corpus(c.corpus, k.name, c.errors), k.result);
        EXPECT_EQ(messages(c.errors),
                  k.message != nullptr ? std::vector<std::string>{k.message} : std::vector<std::string>{});
    }
    // del_reference_lo_corpus removes the file, unlike delete_reference_lo_corpus below, which
    // only sets the flag.
    EXPECT_FALSE(qv_test::exists(c.dir() + "/r.lrt"));

    // Marking deleted keeps the file.
    clear_lo_error(c.errors);
    EXPECT_EQ(delete_reference_lo_corpus(c.corpus, "nope", c.errors), 0);
    EXPECT_EQ(delete_reference_lo_corpus(c.corpus, "", c.errors), 0);
    // The list was not cleared between the two calls, so it holds both messages in the order they
    // were raised.
    EXPECT_EQ(messages(c.errors),
              (std::vector<std::string>{"The \"nope\" ref does not existed.", "The ref name should not be empty."}));
    EXPECT_EQ(delete_reference_lo_corpus(c.corpus, "k", c.errors), 1);
    EXPECT_EQ(is_deleted_lo_ref(find_reference_lo_corpus(c.corpus, "k")), 1);
    EXPECT_EQ(qv_test::bytes_of_file(c.dir() + "/k.lrt"), kSecond);
}

TEST(WbReference, ShowsADefinitionInItsThreeForms)
{
    ScratchDir dir;
    Corpus c(dir);
    const std::string doc = dir.write("doc.txt", "I saw Paris.\n");
    const std::string lrt = doc + ":city:Paris:6-10\n";
    ASSERT_EQ(new_reference_lo_corpus(c.corpus, "r", dir.write("a.lrt", lrt).c_str(), c.errors), 1);
    ASSERT_EQ(get_reference_def_lo_corpus(c.response, c.corpus, "r"), 1);
    EXPECT_EQ(get_attribute_lo_response(c.response, "REFERENCE_LRT_DEF"), lrt);
    EXPECT_EQ(get_attribute_lo_response(c.response, "REFERENCE_XML_DEF"),
              "<doc file=\"" + doc + "\">\nI saw <city>Paris</city>.\n</doc>\n\n");
    // The context form puts a space on each side of the tagged match, which gives two before
    // "<city>" and one before the full stop; the XML form adds none.
    EXPECT_EQ(get_attribute_lo_response(c.response, "REFERENCE_LRTC_DEF"),
              "CONCEPT: " + doc + ":city:Paris:6-10\nCONTEXT: I saw  <city>Paris</city> .\n\n");

    ASSERT_EQ(del_reference_lo_corpus(c.corpus, "r", c.errors), 1);
    // For display a deleted reference counts as unknown and gets the same message, whereas
    // deleting it again has a message of its own.
    for (const char *name : {"r", "unknown", ""}) {
        SCOPED_TRACE(name);
        clear_lo_response(c.response);
        EXPECT_EQ(get_reference_def_lo_corpus(c.response, c.corpus, name), 0);
        EXPECT_EQ(messages(get_error_lo_response(c.response)),
                  std::vector<std::string>{name[0] != '\0' ? "The ref name does not exist."
                                                           : "The ref name should not be empty."});
        // Cleared above and not set by the failed call, so the earlier definition can't be shown
        // under another name.
        EXPECT_EQ(get_attribute_lo_response(c.response, "REFERENCE_LRT_DEF"), nullptr);
    }
}

TEST(WbReference, ACopyCutShortAddsNothingAndLeavesNoFile)
{
    ScratchDir dir;
    Corpus c(dir);
    // 4000 bytes against a limit of 100: the source can be read in full, but its copy can't be
    // finished.
    const std::string source = dir.write("big.lrt", std::string(4000, 'x'));
    {
        qv_test::FileSizeLimit cap(100);
        EXPECT_EQ(new_reference_lo_corpus(c.corpus, "r", source.c_str(), c.errors), 0);
    }
    EXPECT_EQ(find_reference_lo_corpus(c.corpus, "r"), nullptr);
    qv_test::run_shell("ls -A " + c.dir() + " > " + dir.at("ls"));
    // The folder is wholly empty, as this corpus was never saved and has no Corpus.xml either.
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ls")), "");   // neither the reference nor a staged copy
}

// The model passes each call on to its corpus. On failure it adds a general message behind the
// specific one, if there is one, and a null model gives 0.
TEST(WbCorpusModel, ForwardsToTheOpenCorpusAddingItsOwnMessages)
{
    ScratchDir dir;
    lo_model *model = init_lo_model();
    ASSERT_NE(model, nullptr);
    lo_error *errors = init_lo_error();
    lo_response *response = init_lo_response();
    const std::string parent = dir.path() + "/";
    // A plain file holding the name stops the folder from being made.
    dir.write("taken", "a file where the folder would go");

    EXPECT_EQ(new_corpus_lo_model(model, "taken", parent.c_str(), errors), 0);
    EXPECT_EQ(messages(errors), std::vector<std::string>{"can't create corpus folders"});
    clear_lo_error(errors);
    ASSERT_EQ(new_corpus_lo_model(model, "c", parent.c_str(), errors), 1);
    // Making a corpus creates only its folder. It can't be opened until it has been saved once.
    EXPECT_EQ(open_corpus_lo_model(response, model, "c", parent.c_str()), 0);   // no Corpus.xml yet
    EXPECT_EQ(messages(get_error_lo_response(response)), std::vector<std::string>{"can't open corpus folders"});

    EXPECT_EQ(new_reference_lo_model(model, "", "x", errors), 0);
    EXPECT_EQ(messages(errors),
              (std::vector<std::string>{"The ref name should not be empty.", "can't create new reference"}));
    clear_lo_error(errors);
    ASSERT_EQ(new_reference_lo_model(model, "r", dir.write("r.lrt", kFirst).c_str(), errors), 1);
    set_corpus_def_lo_model(model, "/docs", "txt");
    ASSERT_EQ(save_corpus_lo_model(model, errors), 1);

    // Removes the errors and attributes of the failed opening, so the checks below see only the
    // new answer.
    clear_lo_response(response);
    ASSERT_EQ(open_corpus_lo_model(response, model, "c", parent.c_str()), 1);
    EXPECT_STREQ(get_attribute_lo_response(response, "REFERENCE_LIST"), "r\n");
    ASSERT_EQ(get_corpus_def_lo_model(response, model), 1);
    EXPECT_STREQ(get_attribute_lo_response(response, "CORPUS_DOCUMENT_FOLDER"), "/docs");
    EXPECT_EQ(get_reference_def_lo_model(response, model, "r"), 1);
    EXPECT_STREQ(get_attribute_lo_response(response, "REFERENCE_LRT_DEF"), kFirst);
    clear_lo_response(response);
    EXPECT_EQ(get_reference_def_lo_model(response, model, "none"), 0);
    EXPECT_EQ(messages(get_error_lo_response(response)),
              (std::vector<std::string>{"The ref name does not exist.", "can't get reference def"}));
    EXPECT_EQ(del_reference_lo_model(model, "r", errors), 1);
    // The second deletion fails because the reference is already flagged, which shows that the
    // model works on the same record.
    EXPECT_EQ(del_reference_lo_model(model, "r", errors), 0);
    EXPECT_EQ(del_reference_lo_model(nullptr, "r", errors), 0);
    EXPECT_EQ(new_corpus_lo_model(nullptr, "c", parent.c_str(), errors), 0);

    free_lo_response(response);
    free_lo_error(errors);
    free_lo_model(model);
}

TEST(WbCompare, DocumentTypeIsTheWholeExtensionAfterTheLastDot)
{
    struct Case {
        const char *name;
        const char *type;
        int want;
    };
    // The comparison respects case and needs a dot: "txt" alone has none, while ".txt" is all
    // extension and matches. An empty type matches "a.", where nothing follows the dot, but not
    // "a". A null on either side matches nothing.
    const Case cases[] = {
        {"a.txt", "txt", 1},  {"x.tar.txt", "txt", 1}, {"x.txt.bak", "txt", 0}, {"x.TXT", "txt", 0},
        {"txt", "txt", 0},    {".txt", "txt", 1},      {"a.", "", 1},           {"a", "", 0},
        {"a.txtx", "txt", 0}, {"a.tx", "txt", 0},      {nullptr, "txt", 0},     {"a.txt", nullptr, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name != nullptr ? k.name : "(null)");
        EXPECT_EQ(has_document_type_lo_corpus(k.name, k.type), k.want);
    }
}

}  // namespace
