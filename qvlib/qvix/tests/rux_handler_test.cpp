// The index handler of the client API: an index set up, filled, changed, merged and deleted
// inside the test process, with a query server on loopback answering from the same index
// root after each step, and the prefixes and texts it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/client/rux_handler.h"
#include "qvix/client/rux_setting.h"
#include "qvix/client/ruxdoc.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace rux_handler_test {

// Both pointers are borrowed; the tests pass string literals, which outlive the calls.
struct Field {
    const char *name, *value;
};

// The order of the members matters: dir is built first because servers takes its path, and on the
// way out servers is destroyed before the directory. The handler and setting are raw pointers,
// freed in the destructor body while both still exist.
struct HandlerScene {
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers{dir.path()};
    rux_setting *setting = init_rux_setting();
    rux_handler *handler = init_rux_handler();

    HandlerScene()
    {
        // A scene is made in every test here, so when several run in one process this call is
        // repeated and must still give 1.
        EXPECT_EQ(register_qvix_kinds(), 1);
        // The setting takes tokenizers as file paths, so both are saved to the scratch directory
        // first; the objects in memory can be removed right after saving.
        const std::string words_file = dir.at("words.tkzo"), sentences_file = dir.at("sent.tkzo");
        tokenizer_o *words = builder_test::word_tokenizer();
        EXPECT_EQ(save_tokenizer_o(words_file.c_str(), words), 1);
        rm_tokenizer_o(words, 0);
        sentence_tkzo *sentences = builder_test::sentence_tokenizer();
        EXPECT_EQ(save_sentence_tkzo(sentences_file.c_str(), sentences), 1);
        rm_sentence_tkzo(sentences, 0);
        // Mind the two conventions: the tokenizer setters give 0 on success, while
        // add_field_rux_setting gives 1.
        EXPECT_EQ(set_tokenizer_rux_setting(setting, words_file.c_str()), 0);
        EXPECT_EQ(set_sent_tokenizer_rux_setting(setting, sentences_file.c_str()), 0);
        // The order of these calls is the order of the lines in the configuration file, which the
        // set-up test compares as a whole.
        EXPECT_EQ(add_field_rux_setting(setting, "title", RUX_SETTING_TEXT), 1);
        EXPECT_EQ(add_field_rux_setting(setting, "body", RUX_SETTING_TEXT), 1);
        EXPECT_EQ(add_field_rux_setting(setting, "lang", RUX_SETTING_BOOLEAN), 1);
    }
    ~HandlerScene()
    {
        free_rux_handler(handler);
        free_rux_setting(setting);
        // The index root is set without any handle, so it is state of the process and would
        // otherwise outlast this scene and its directory.
        set_index_root_rux("");
    }
    // A copy would free the same handler and setting twice.
    HandlerScene(const HandlerScene &) = delete;
    HandlerScene &operator=(const HandlerScene &) = delete;

    std::string error() const { return get_error_rux_handler(handler); }

    // One document per entry: its URL and fields.
    int update(const std::string &prefix, const std::vector<std::pair<std::string, std::vector<Field>>> &docs)
    {
        // Documents are handed to the list, and just the list is freed here, once the handler has
        // returned. With no entries the handler gets an empty list, which the tests use as an
        // update that changes nothing.
        ruxdoc_list *list = init_ruxdoc_list();
        for (const auto &[url, fields] : docs) {
            ruxdoc *doc = init_ruxdoc();
            EXPECT_EQ(set_url_ruxdoc(doc, url.c_str()), 1);
            for (const Field &f : fields)
                EXPECT_EQ(set_field_ruxdoc(doc, f.name, f.value), 1);
            EXPECT_EQ(add_doc_ruxdoc_list(list, doc), 1);
        }
        const int result = update_docs_rux_handler(handler, prefix.c_str(), list);
        free_ruxdoc_list(list);
        return result;
    }
};

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty string, so
// the failure shows up in the caller's comparison.
std::string text_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number of documents whose field holds word, or -1 when the index does not answer.
int count(const bs_test::QueryServer &query, const std::string &prefix, const std::string &field,
          const std::string &word)
{
    // Prefix, field and word go between quotes without escaping, so callers must pass text that
    // holds no quote.
    const std::string reply = bs_test::exchange(
        query.port(), "FSEARCH INDEX_PREFIX=\"" + prefix +
                          "\" FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"" + field +
                          "\" QUERY=\"" + word + "\" ENDTYPE ENDRQ\n");
    const size_t at = reply.find("NB_DOC=");
    // The 7 skips the length of "NB_DOC=", and atoi stops at the first character that is no digit:
    // "NB_DOC=3" followed by a line end gives 3. A reply without the key gives -1, which keeps "no
    // answer" apart from "no match".
    return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 7);
}

TEST(RuxHandler, SetUpMakesTheDirectoryAndWritesTheFieldsAndTheBuilderOptions)
{
    HandlerScene s;
    // Neither idx nor idx/new exists yet, so the handler has to make both levels.
    ASSERT_EQ(set_setting_rux_handler(s.handler, "idx/new/main", s.setting), 0) << s.error();
    struct stat st {};
    ASSERT_EQ(stat(s.dir.at("idx/new").c_str(), &st), 0);
    // The mask removes the file type bits and leaves the permissions: the new directory is open to
    // its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A text field gives one std line, while the boolean field lang gives two, a bol line and a
    // std line.
    EXPECT_EQ(text_of(s.dir.at("idx/new/main.config")), "std:title:title\nstd:body:body\nbol:lang\nstd:lang:lang\n");
    at_val *options = load_at_val(s.dir.at("idx/new/main.sb").c_str());
    ASSERT_NE(options, nullptr);
    EXPECT_STREQ(get_info_value_at_val("-ext", options), "xml xml txt txt");
    EXPECT_STREQ(get_info_value_at_val("-ctx", options), "1");
    EXPECT_STREQ(get_info_value_at_val("-ccd", options), "1");
    // The option holds the full path below the index root, not the prefix as given to the handler.
    EXPECT_EQ(get_info_value_at_val("-fields", options), s.dir.at("idx/new/main.config"));
    EXPECT_STREQ(get_info_value_at_val("-tkzo", options), get_tokenizer_rux_setting(s.setting));
    EXPECT_STREQ(get_info_value_at_val("-sent_tkzo", options), get_sent_tokenizer_rux_setting(s.setting));
    rm_at_val(options, 0);

    // Set up again before any document: nothing is built yet, so it is allowed.
    EXPECT_EQ(set_setting_rux_handler(s.handler, "idx/new/main", s.setting), 0) << s.error();
    ASSERT_EQ(s.update("idx/new/main", {{"http://a/1", {{"body", "common"}}}}), 0) << s.error();
    // One stored document is enough to turn the repeated set-up from allowed into refused, so a
    // filled index is not overwritten.
    EXPECT_EQ(set_setting_rux_handler(s.handler, "idx/new/main", s.setting), -1);
    EXPECT_EQ(s.error(), "Older index exist in idx/new/main, please delete it first.");

    // A prefix without a directory part sets up in the root itself.
    EXPECT_EQ(set_setting_rux_handler(s.handler, "top", s.setting), 0) << s.error();
    EXPECT_EQ(stat(s.dir.at("top.sb").c_str(), &st), 0);
}

TEST(RuxHandler, DocumentsAddedUpdatedAndDeletedAreWhatTheQueryServerAnswers)
{
    // The query server runs through the whole test and is never restarted, so each count also
    // shows that it picks up what the handler has just changed on disk.
    HandlerScene s;
    bs_test::QueryServer query;
    const std::string p = "idx/news";
    ASSERT_EQ(set_setting_rux_handler(s.handler, p.c_str(), s.setting), 0) << s.error();
    ASSERT_EQ(s.update(p, {{"http://a/1", {{"title", "One"}, {"body", "common cats"}, {"lang", "en"}}},
                           {"http://a/2", {{"title", "Two"}, {"body", "common dogs"}, {"lang", "fr"}}},
                           {"http://a/3", {{"title", "Three"}, {"body", "common cats dogs"}, {"lang", "en"}}}}),
              0)
        << s.error();
    EXPECT_EQ(count(query, p, "body", "common"), 3);
    // The title was stored as "Two" and is found as "two", so case does not matter in the match.
    EXPECT_EQ(count(query, p, "title", "two"), 1);

    // The same URL again replaces the document.
    ASSERT_EQ(s.update(p, {{"http://a/2", {{"title", "Two"}, {"body", "common birds"}}}}), 0) << s.error();
    // The total stays at 3 because a/2 was replaced, not added. Its old text is gone too: "dogs"
    // falls from 2 documents to 1, the one left being a/3.
    EXPECT_EQ(count(query, p, "body", "common"), 3);
    EXPECT_EQ(count(query, p, "body", "dogs"), 1);
    EXPECT_EQ(count(query, p, "body", "birds"), 1);

    const char *gone[] = {"http://a/1"};
    ASSERT_EQ(del_docs_rux_handler(s.handler, p.c_str(), gone, 1), 0) << s.error();
    EXPECT_EQ(count(query, p, "body", "common"), 2);
    // No URLs is a success even with a null array. A null array with a count above 0 is an error,
    // as the refusal test shows.
    EXPECT_EQ(del_docs_rux_handler(s.handler, p.c_str(), nullptr, 0), 0);
    EXPECT_EQ(s.update(p, {}), 0) << s.error();
    EXPECT_EQ(count(query, p, "body", "common"), 2);

    // With a/1 already deleted, "cats" matches a/3 alone, so "common" goes from 2 to 1 and a/2
    // with its birds is what remains.
    ASSERT_EQ(del_docs_by_query_line_rux_handler(s.handler, p.c_str(),
                                                 "FSEARCH FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
                                                 "TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ"),
              0)
        << s.error();
    EXPECT_EQ(count(query, p, "body", "common"), 1);
    EXPECT_EQ(count(query, p, "body", "birds"), 1);

    // Merging must not change the answers, so the same counts are asked again, one in each text
    // field.
    ASSERT_EQ(optimize_index_rux_handler(s.handler, p.c_str()), 0) << s.error();
    EXPECT_EQ(count(query, p, "body", "common"), 1);
    EXPECT_EQ(count(query, p, "title", "two"), 1);

    ASSERT_EQ(del_index_rux_handler(s.handler, p.c_str()), 0) << s.error();
    // Compared with 1 and not with a fixed result, because after the deletion both -1 (no answer)
    // and 0 (no match) are acceptable.
    EXPECT_NE(count(query, p, "body", "common"), 1);
    EXPECT_EQ(del_index_rux_handler(s.handler, p.c_str()), 0) << s.error();   // nothing left to delete
    // Deleted, the index can be set up anew.
    EXPECT_EQ(set_setting_rux_handler(s.handler, p.c_str(), s.setting), 0) << s.error();
}

TEST(RuxHandler, AFieldValueCannotOpenAnotherField)
{
    HandlerScene s;
    bs_test::QueryServer query;
    ASSERT_EQ(set_setting_rux_handler(s.handler, "x", s.setting), 0) << s.error();
    // The value closes the CDATA section and the body, then opens a title. Written out unchanged,
    // it would put "evil" into the title field; the counts below want the word in the body and not
    // in the title.
    ASSERT_EQ(s.update("x", {{"http://a/1", {{"title", "plain"}, {"body", "kept]]></body><title><![CDATA[evil"}}}}), 0)
        << s.error();
    EXPECT_EQ(count(query, "x", "body", "evil"), 1);
    EXPECT_EQ(count(query, "x", "title", "evil"), 0);
    EXPECT_EQ(count(query, "x", "title", "plain"), 1);
    // XML 1.0 does not allow these two control characters, so left in place they could cost the
    // whole document; the words around them must still be found. The blank behind \x1f also ends
    // the escape, which would otherwise swallow the "a" of "after" as a hex digit.
    ASSERT_EQ(s.update("x", {{"http://a/2", {{"title", "ctl"}, {"body", "before\x01\x1f after"}}}}), 0) << s.error();
    EXPECT_EQ(count(query, "x", "body", "after"), 1);
    EXPECT_EQ(count(query, "x", "title", "ctl"), 1);
}

// A builder server started from the options the handler saved serves the same index: what
// it adds over loopback and what the handler adds in process are answered together.
TEST(RuxHandler, ABuilderServerMadeFromTheSavedOptionsSharesTheIndex)
{
    HandlerScene s;
    bs_test::QueryServer query;
    ASSERT_EQ(set_setting_rux_handler(s.handler, "shared/main", s.setting), 0) << s.error();
    ASSERT_EQ(s.update("shared/main", {{"http://a/1", {{"title", "In"}, {"body", "common local"}}}}), 0) << s.error();

    at_val *options = load_at_val(s.dir.at("shared/main.sb").c_str());
    ASSERT_NE(options, nullptr);
    // The builder is declared before the server that runs on it, so the server is destroyed first.
    // The same order holds for server_options. The options can be removed at once, since the
    // builder goes on working without them.
    builder_test::Builder shared(make_rux_builder(nullptr, options));
    rm_at_val(options, 0);
    ASSERT_NE(shared, nullptr);
    const bs_test::Options server_options;
    bs_test::RunningServer builder(shared.get(), server_options.map);
    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", builder.port());
    // The remote document is sent as finished XML with elements named after the fields, whereas
    // the handler builds its documents from name and value pairs.
    const char *urls[] = {"http://a/2"}, *types[] = {"xml"},
               *contents[] = {"<RUXXML><title><![CDATA[Out]]></title><body><![CDATA[common remote]]></body></RUXXML>"};
    EXPECT_EQ(add_docs_rux_builder_server_client(client, "shared/main", urls, types, contents, 1), 0);
    // One document came in through the handler and one through the server; the answer counts both.
    EXPECT_EQ(count(query, "shared/main", "body", "common"), 2);

    const char *gone[] = {"http://a/1"};
    // The deletion is made in process and the merge is asked of the server, so the server must
    // take in a change it did not make itself. The local document goes and the remote one stays.
    ASSERT_EQ(del_docs_rux_handler(s.handler, "shared/main", gone, 1), 0) << s.error();
    EXPECT_EQ(union_rux_builder_server_client(client, "shared/main"), 0);
    EXPECT_EQ(count(query, "shared/main", "body", "common"), 1);
    EXPECT_EQ(count(query, "shared/main", "body", "remote"), 1);
    EXPECT_EQ(count(query, "shared/main", "title", "out"), 1);
    // The client is freed while the builder server is still running; the server stops when the
    // test's scope ends.
    free_rux_builder_server_client(client);
}

TEST(RuxHandler, KeepsOneBuilderAndMovesBetweenIndexes)
{
    // The updates go to a/one, then b/two, then a/one again, so the handler has to leave an index
    // and come back to it without losing what it stored there.
    HandlerScene s;
    bs_test::QueryServer query;
    for (const char *p : {"a/one", "b/two"})
        ASSERT_EQ(set_setting_rux_handler(s.handler, p, s.setting), 0) << s.error();
    ASSERT_EQ(s.update("a/one", {{"u1", {{"body", "apple"}}}}), 0) << s.error();
    // The URL u1 is used in both indexes on purpose: a URL identifies a document within one index,
    // so neither replaces the other.
    ASSERT_EQ(s.update("b/two", {{"u1", {{"body", "pear"}}}}), 0) << s.error();
    ASSERT_EQ(s.update("a/one", {{"u2", {{"body", "apple pie"}}}}), 0) << s.error();
    EXPECT_EQ(count(query, "a/one", "body", "apple"), 2);
    EXPECT_EQ(count(query, "b/two", "body", "pear"), 1);
    EXPECT_EQ(count(query, "b/two", "body", "apple"), 0);
    // The prefix is that of the last update. The counts in between go through the query server and
    // do not move the handler.
    EXPECT_STREQ(get_buff_d_string(s.handler->prefix), "a/one");
}

TEST(RuxHandler, FailsWithItsTextOnMissingOrBrokenIndexes)
{
    HandlerScene s;
    // The list stays empty, so the update below can fail for no other reason than the missing
    // index.
    ruxdoc_list *empty = init_ruxdoc_list();
    const char *urls[] = {"u"};
    const std::string none = "Can't to find a valid index related to nothing\n";
    EXPECT_EQ(update_docs_rux_handler(s.handler, "nothing", empty), -1);
    EXPECT_EQ(s.error(), none);
    EXPECT_EQ(del_docs_rux_handler(s.handler, "nothing", urls, 1), -1);
    EXPECT_EQ(s.error(), none);
    EXPECT_EQ(del_docs_by_query_line_rux_handler(s.handler, "nothing", "FSEARCH ENDRQ"), -1);
    EXPECT_EQ(s.error(), none);
    EXPECT_EQ(optimize_index_rux_handler(s.handler, "nothing"), -1);
    EXPECT_EQ(s.error(), none);
    EXPECT_EQ(del_index_rux_handler(s.handler, "nothing"), 0);   // no files at all
    // A call that succeeds also clears the text of the failure before it.
    EXPECT_EQ(s.error(), "");
    // The longest prefix taken keeps its whole text.
    std::string longest;
    // Four parts of 200 characters, one of 220 and four slashes make 4*200 + 220 + 4 = 1024. No
    // part passes the usual 255 byte limit for a file name, so it is the length of the whole
    // prefix that is tried.
    for (int i = 0; i < 5; i++)
        longest += (i > 0 ? "/" : "") + std::string(i < 4 ? 200 : 220, 'a' + i);
    ASSERT_EQ(longest.size(), 1024u);
    EXPECT_EQ(optimize_index_rux_handler(s.handler, longest.c_str()), -1);
    // The message repeats all 1024 characters, so a text cut to a fixed buffer would fail here.
    EXPECT_EQ(s.error(), "Can't to find a valid index related to " + longest + "\n");

    // Index files without the builder options: the handler cannot know how to remove them.
    s.dir.write("orphan.idx", "");
    EXPECT_EQ(del_index_rux_handler(s.handler, "orphan"), -1);
    EXPECT_EQ(s.error(), "The index related to orphan is invalid, please delete it manually.");
    // A single index file counts as an older index, even though the builder options are absent.
    EXPECT_EQ(set_setting_rux_handler(s.handler, "orphan", s.setting), -1);
    EXPECT_EQ(s.error(), "Older index exist in orphan, please delete it first.");

    // Options that make no builder.
    s.dir.write("broken.sb", "not options");
    EXPECT_EQ(optimize_index_rux_handler(s.handler, "broken"), -1);
    // Unreadable options give the same text as an index that does not exist.
    EXPECT_EQ(s.error(), "Can't to find a valid index related to broken\n");

    // The configuration file cannot be created where a directory stands.
    ASSERT_EQ(mkdir(s.dir.at("busy.config").c_str(), 0700), 0);
    EXPECT_EQ(set_setting_rux_handler(s.handler, "busy", s.setting), -1);
    EXPECT_EQ(s.error(), "Cann't open index configure file " + s.dir.at("busy.config") + " to write.");

    // A command the builder refuses fails alone, its error kept in the text and never handed
    // to the process-wide handler, whose default ends the process.
    ASSERT_EQ(set_setting_rux_handler(s.handler, "fresh", s.setting), 0) << s.error();
    // The variable is static because a lambda without captures, as a plain function pointer needs,
    // can still reach it. It is set to 0 separately, since a static keeps its value when the test
    // is repeated in one process.
    static int reached;
    reached = 0;
    set_pcatch([](uint32_t code, const char *) { reached += code == QV_ERR_ERROR ? 1 : 0; });
    EXPECT_EQ(optimize_index_rux_handler(s.handler, "fresh"), -1);
    // The counting callback is replaced before the checks, so that later errors in the process do
    // not reach it.
    set_silent_pcatch();
    EXPECT_EQ(reached, 0);
    // Finding the text at position 0 means that the message starts with it; what follows is left
    // open and printed on failure.
    EXPECT_EQ(s.error().rfind("The command UNION failed on the index fresh", 0), 0u) << s.error();
    EXPECT_EQ(del_index_rux_handler(s.handler, "fresh"), 0) << s.error();   // set up, never filled
    free_ruxdoc_list(empty);
}

TEST(RuxHandler, RefusesPrefixesOutsideTheRootAndLinesThatWouldSplit)
{
    HandlerScene s;
    const std::string outside = s.dir.at("outside");
    // The cases are an empty prefix, an absolute path, climbing out directly and after going down,
    // an empty part, a dot part, a backslash, a line end, a trailing slash and null.
    const char *prefixes[] = {"", "/tmp/abs", "../up", "a/../../up", "a//b", "./a", "a\\b", "a\nb", "a/", nullptr};
    ruxdoc_list *list = init_ruxdoc_list();
    const char *urls[] = {"u"};
    for (const char *p : prefixes) {
        // Building a std::string from a null pointer is undefined, so the null case gets a
        // printable name for the failure messages.
        const std::string shown = p == nullptr ? "(null)" : p;
        // All six operations get the same prefix, because each can be the first call on a handler
        // and must refuse by itself.
        EXPECT_EQ(set_setting_rux_handler(s.handler, p, s.setting), -1) << shown;
        EXPECT_EQ(s.error().rfind("The index prefix is refused: ", 0), 0u) << shown << ": " << s.error();
        EXPECT_EQ(update_docs_rux_handler(s.handler, p, list), -1) << shown;
        EXPECT_EQ(del_docs_rux_handler(s.handler, p, urls, 1), -1) << shown;
        EXPECT_EQ(del_docs_by_query_line_rux_handler(s.handler, p, "FSEARCH ENDRQ"), -1) << shown;
        EXPECT_EQ(optimize_index_rux_handler(s.handler, p), -1) << shown;
        EXPECT_EQ(del_index_rux_handler(s.handler, p), -1) << shown;
    }
    struct stat st {};
    // A refused set-up must not have written its options file before giving up.
    EXPECT_NE(stat(s.dir.at("up.sb").c_str(), &st), 0);
    EXPECT_NE(stat("/tmp/abs.sb", &st), 0);

    ASSERT_EQ(set_setting_rux_handler(s.handler, "ok", s.setting), 0) << s.error();
    ASSERT_EQ(s.update("ok", {{"u1", {{"body", "one"}}}, {"u2", {{"body", "two"}}}}), 0) << s.error();
    // The second URL carries a line of its own that reads like a command. The number in the
    // message counts from 0, so URL 1 is this one.
    const char *split[] = {"u1", "u2\nCOMMAND=DEL_INDEX"};
    EXPECT_EQ(del_docs_rux_handler(s.handler, "ok", split, 2), -1);
    EXPECT_EQ(s.error(), "URL 1 is missing or holds a line end: refused.");
    EXPECT_EQ(del_docs_rux_handler(s.handler, "ok", nullptr, 2), -1);
    EXPECT_EQ(s.error(), "No URLs given to delete from the index ok.");
    EXPECT_EQ(del_docs_by_query_line_rux_handler(s.handler, "ok", "FSEARCH\nENDRQ"), -1);
    EXPECT_EQ(s.error(), "The query to delete documents from ok holds a line end: refused.");
    EXPECT_EQ(del_docs_by_query_line_rux_handler(s.handler, "ok", ""), -1);
    EXPECT_EQ(s.error(), "The query to delete documents from ok is empty.");
    // A URL changed behind the setter's back is still refused.
    ruxdoc *doc = init_ruxdoc();
    ASSERT_EQ(set_url_ruxdoc(doc, "u3"), 1);
    // Writing to doc->url goes around set_url_ruxdoc, so the handler has to check the URL again
    // itself. A lone carriage return counts as a line end here too.
    strcpy_d_string(doc->url, "u3\rX");
    ASSERT_EQ(add_doc_ruxdoc_list(list, doc), 1);
    // The list was empty in the loop above and now holds this one document, hence "document 0" in
    // the message.
    EXPECT_EQ(update_docs_rux_handler(s.handler, "ok", list), -1);
    EXPECT_EQ(s.error(), "The URL of document 0 holds a line end: refused.");
    free_ruxdoc_list(list);
}

}  // namespace rux_handler_test
