// The reply forms over a small passage index: answer terms spelled as the first document's
// context writes them, the document's identifier text giving its tags, class words written
// in CONTEXT and concepts left out, and documents or contexts the index lacks shown empty.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvqa/qql.h"
#include "qvqa/qql_index_qa.h"
#include "qvtest/qv_test_support.h"

namespace {

// Loads a two-document passage index from files written on the spot, wraps it in a view and checks
// the replies written through that view. The enum values are word ids, so their order must match
// the sample's word list and word map. One fixed result is sent through the newer, _xu, socket and
// older forms, while the last test calls the view's lookups directly with ids inside and outside
// the index. The view is made from the fixture's index, so the fixture has to live as long as the
// view is used.
enum : uint32_t { THE, CAT_UP, CAT, SAT, LOC, DOT };

struct ReplyIndex {
    qv_test::ScratchDir dir;
    index_qa *qa = nullptr;
    ReplyIndex()
    {
        // A constructor cannot use ASSERT, so a failed step just leaves qa null, and each test
        // checks that before going on.
        if (register_qvidx_kinds() != 1)
            return;
        index_qa_sample::sample s;
        s.words = {"the", "Cat", "cat", "sat", "LOC_", "."};
        // One entry for each word, in the same order. Cat maps to the id of cat, which is how the
        // two spellings count as one term.
        s.word_map = {INDEX_MAP_STOPWORD, CAT, CAT, SAT, INDEX_MAP_CONCEPT, INDEX_MAP_PUNCTUATION};
        // Document 0 has a single context and document 1 has two. The out-of-range cases further
        // down depend on these counts.
        s.docs = {{"PATH:/a/b.txt\nTITLE:Cats\nPDATE:2001\n", {{THE, CAT_UP, SAT, LOC, DOT}}},
                  {"TITLE:Dogs", {{CAT, SAT}, {SAT, CAT_UP}}}};
        s.compute();
        const std::string prefix = dir.at("qa");
        if (s.write_files(prefix))
            qa = load_index_qa(prefix.c_str(), 1);
    }
    // The index is removed in the destructor body, thus before the member dir is destroyed.
    ~ReplyIndex() { rm_index_qa(qa); }
};

qql_shown_doc shown(int32_t doc, int32_t context, int32_t score)
{
    qql_shown_doc d{};
    d.doc_id = doc;
    d.context_no = context;
    d.score = score;
    return d;
}

// Scores 36, 8 and 1 against a best of 36 are written as levels 5, 2 and 1. The number of
// supporting documents is set apart from the documents listed, so answer 0 shows "2 3".
qql_result answers()
{
    qql_result r{};
    r.nb_answers = 3;
    r.nb_candidates = 5;
    r.best_score = 36;
    qql_answer a{};
    a.candidate = 0;
    a.score = 36;
    a.nb_supporting = 3;
    a.terms = {CAT, SAT, QQL_END_OF_TERMS};
    a.docs = {shown(0, 0, 40), shown(1, 1, 20)};
    qql_answer b{};
    b.candidate = 1;
    b.score = 8;
    b.nb_supporting = 1;
    b.terms = {CAT, QQL_END_OF_TERMS};
    b.docs = {shown(1, 0, 8)};
    // A document past the index and a context past its document.
    qql_answer c{};
    c.candidate = 2;
    c.score = 1;
    c.nb_supporting = 2;
    c.terms = {SAT, QQL_END_OF_TERMS};
    c.docs = {shown(9, 0, 1), shown(0, 5, 1)};
    r.answers = {a, b, c};
    return r;
}

// Answer 0 asks for CAT but is spelled "Cat", since its first document's context holds CAT_UP,
// which folds to CAT. Answer 1 starts from a context with the lower-case word and gives "cat".
// Answer 2's first document does not exist, so its term keeps its own spelling, "sat".
const char kNewer[] = "ANSWER_RESULTS\nNB_ANSWERS 3 5\n"
                      "ANSWER 0\nSTR = Cat,sat\nREL = 5\nNB_DOCS = 2 3"
                      "\nDOC 0\nID = 0\nDOC_REL = 40\nURL = /a/b.txt\nTITLE = Cats\nDATE = 2001\nCONTEXT = the Cat sat ."
                      "\nEND_DOC"
                      "\nDOC 1\nID = 1\nDOC_REL = 20\nURL = \nTITLE = Dogs\nDATE = \nCONTEXT = sat Cat\nEND_DOC"
                      "\nEND_ANSWER\n"
                      "ANSWER 1\nSTR = cat\nREL = 2\nNB_DOCS = 1 1"
                      "\nDOC 0\nID = 1\nDOC_REL = 8\nURL = \nTITLE = Dogs\nDATE = \nCONTEXT = cat sat\nEND_DOC"
                      "\nEND_ANSWER\n"
                      "ANSWER 2\nSTR = sat\nREL = 1\nNB_DOCS = 2 2"
                      "\nDOC 0\nID = 9\nDOC_REL = 1\nURL = \nTITLE = \nDATE = \nCONTEXT =\nEND_DOC"
                      "\nDOC 1\nID = 0\nDOC_REL = 1\nURL = /a/b.txt\nTITLE = Cats\nDATE = 2001\nCONTEXT =\nEND_DOC"
                      "\nEND_ANSWER\n"
                      "END_RESULTS\n";

TEST(QqlIndexQa, NewerFormsReadThePassageIndex)
{
    ReplyIndex index;
    ASSERT_NE(index.qa, nullptr);
    const qql_index_view view = index_qa_to_qql_index_view(index.qa);
    const qql_result r = answers();
    std::string text;
    ASSERT_EQ(to_string_qql_result(&text, &r, &view, 0), 1);
    EXPECT_EQ(text, kNewer);
    // The _xu form: its URL follows "url=", absent here; the best answer's level is 4.
    ASSERT_EQ(to_string_qql_result(&text, &r, &view, 1), 1);
    std::string xu = kNewer;
    // The search finds answer 0's level first: the DOC_REL values before any other match do not
    // begin with 5.
    xu.replace(xu.find("REL = 5"), 7, "REL = 4");
    // Skips the 6 characters of "URL = " and erases the 8 of the path. Each pass destroys the
    // match it found, so the loop ends once both occurrences are gone.
    for (size_t at; (at = xu.find("URL = /a/b.txt")) != std::string::npos;)
        xu.erase(at + 6, 8);
    EXPECT_EQ(text, xu);

    // The socket gets the same bytes.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ASSERT_EQ(display_skt_qql_result(nullptr, &r, &view, ends[0]), 1);
    // The array's size includes the terminating zero, which is not sent.
    std::string sent(sizeof kNewer - 1, '\0');
    size_t got = 0;
    // A stream read may return only part of the reply, so reading goes on until the expected
    // length. On an error or end of stream the break skips the increment, which keeps a -1 out of
    // got.
    for (ssize_t n = 1; got < sent.size() && n > 0; got += static_cast<size_t>(n))
        if ((n = read(ends[1], sent.data() + got, sent.size() - got)) <= 0)
            break;
    EXPECT_EQ(sent, kNewer);
    // A peer gone before the reply: the write fails, and so does the call.
    close(ends[1]);
    // Writing to a closed peer can raise SIGPIPE, which ends a process by default. The test needs
    // the failure to come back as the return value 0.
    EXPECT_EQ(display_skt_qql_result(nullptr, &r, &view, ends[0]), 0);
    close(ends[0]);
}

TEST(QqlIndexQa, OlderFormReadsThePassageIndex)
{
    ReplyIndex index;
    ASSERT_NE(index.qa, nullptr);
    const qql_index_view view = index_qa_to_qql_index_view(index.qa);
    qql_result r = answers();
    // The vector still holds three answers. The writer goes by nb_answers, so the third must not
    // appear.
    r.nb_answers = 2;
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(old_display_skt_qql_result(f, &r, &view, 0), 1);
    // This form does not take the address and date from the PATH and PDATE tags: they come out as
    // an empty URL and date 0, while the title is still found. Contexts start with an additional
    // space.
    const std::string expected = "ANSWER_RESULTS\nNB_ANSWERS 2 5\n"
                                 "ANSWER 0\nSTR = Cat,sat\nREL = 5\nNB_DOCS = 2 3\n"
                                 "DOC 0\nID = 0\nREL = 40\nURL = \nTITLE = Cats\nDATE = 0\nCONTEXT =  the Cat sat .\nEND_DOC\n"
                                 "DOC 1\nID = 1\nREL = 20\nURL = \nTITLE = Dogs\nDATE = 0\nCONTEXT =  sat Cat\nEND_DOC\n"
                                 "END_ANSWER\n"
                                 "ANSWER 1\nSTR = cat\nREL = 2\nNB_DOCS = 1 1\n"
                                 "DOC 0\nID = 1\nREL = 8\nURL = \nTITLE = Dogs\nDATE = 0\nCONTEXT =  cat sat\nEND_DOC\n"
                                 "END_ANSWER\n"
                                 "END_RESULTS\n";
    // Ten spare bytes let surplus output show up as a difference instead of being cut off.
    std::string got(expected.size() + 10, '\0');
    std::rewind(f);
    got.resize(std::fread(got.data(), 1, got.size(), f));
    EXPECT_EQ(got, expected);
    std::fclose(f);
}

TEST(QqlIndexQa, ViewLooksUpOnlyWhatTheIndexHolds)
{
    ReplyIndex index;
    ASSERT_NE(index.qa, nullptr);
    const qql_index_view view = index_qa_to_qql_index_view(index.qa);
    EXPECT_EQ(view.word(CAT_UP), "Cat");
    EXPECT_EQ(view.word(77), "");
    EXPECT_EQ(view.folded(CAT_UP), static_cast<uint32_t>(CAT));
    EXPECT_EQ(view.folded(LOC), INDEX_MAP_CONCEPT);
    // An id past the word list is classed with the markers, not returned as if it were a normal
    // word.
    EXPECT_GE(view.folded(77), QQL_FIRST_MARKER);
    // Filled beforehand to show that the lookup replaces the contents and does not append.
    std::vector<uint32_t> words{1, 2};
    EXPECT_TRUE(view.context_words(1, 1, &words));
    EXPECT_EQ(words, (std::vector<uint32_t>{SAT, CAT_UP}));
    // In turn: negative document, document past the end, context past the end, negative context,
    // and both at the maximum. The vector still holds the words of the successful call when the
    // first case runs, so it must be emptied on failure.
    for (const auto &[doc, context] : {std::pair{-1, 0}, {2, 0}, {0, 1}, {0, -1}, {INT32_MAX, INT32_MAX}}) {
        EXPECT_FALSE(view.context_words(doc, context, &words)) << doc << " " << context;
        EXPECT_TRUE(words.empty());
    }
    EXPECT_EQ(view.info(1), "TITLE:Dogs");
    EXPECT_EQ(view.info(-3), "");
    EXPECT_EQ(view.info(2), "");

    const qql_index_view none = index_qa_to_qql_index_view(nullptr);
    qql_result r = answers();
    std::string text;
    ASSERT_EQ(to_string_qql_result(&text, &r, &none, 0), 1);
    // Both terms have no spelling without an index, which leaves just the comma between them. The
    // level stays 5 because it is worked out from the scores alone.
    EXPECT_NE(text.find("ANSWER 0\nSTR = ,\nREL = 5"), std::string::npos);
}

}  // namespace
