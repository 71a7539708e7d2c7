// The reply's three text forms over a small index: terms spelled as the passage writes them,
// markers left out of contexts, the tags of the info text and the relevancy levels.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qvqa/qql.h"

namespace {

// Words 1 "paris", 2 "Paris" (folds to 1), 3 "is", 100000005 a marker.
qql_index_view tiny_index()
{
    qql_index_view v;
    // Static, because the lambdas are called after this function has returned.
    static const std::map<uint32_t, const char *> words = {{1, "paris"}, {2, "Paris"}, {3, "is"}, {100000005, "<M>"}};
    v.word = [](uint32_t id) {
        const auto it = words.find(id);
        return it == words.end() ? std::string() : std::string(it->second);
    };
    v.folded = [](uint32_t id) { return id == 2 ? 1u : id; };
    // The context number is ignored: document 7 gives the same words for any context. Other
    // documents return false and leave the vector untouched.
    v.context_words = [](int32_t doc, int32_t, std::vector<uint32_t> *w) {
        if (doc != 7)
            return false;
        *w = {2, 100000005, 3};
        return true;
    };
    // The PATH and url= values differ on purpose, so the expected text shows which tag a form has
    // read.
    v.info = [](int32_t doc) {
        return doc == 7 ? std::string("PATH:/a/b.txt\nTITLE:Cities\nurl=http://x/b\nPDATE:2001\n") : std::string("none");
    };
    // These two callbacks give values that do not occur in the info text. Document 7 yields "u7"
    // and 70, which is how the older form's source for URL and date can be recognised.
    v.url = [](int32_t doc) { return "u" + std::to_string(doc); };
    v.date = [](int32_t doc) { return doc * 10; };
    return v;
}

qql_result sample()
{
    qql_result r{};
    r.nb_answers = 2;
    r.nb_candidates = 9;
    r.best_score = 36;
    qql_answer a{};
    a.candidate = 4;
    a.score = 36;
    a.nb_supporting = 3;
    a.terms = {1, 3, QQL_END_OF_TERMS};
    qql_shown_doc d{};
    d.doc_id = 7;
    d.context_no = 0;
    d.score = 12;
    a.docs = {d};
    // This answer lists no documents and leaves nb_supporting at zero, so the reply must go
    // straight from "NB_DOCS = 0 0" to END_ANSWER.
    qql_answer b{};
    b.candidate = 5;
    b.score = 8;
    b.terms = {1, QQL_END_OF_TERMS};
    r.answers = {a, b};
    return r;
}

TEST(QqlReply, NewerFormsByteForByte)
{
    const qql_index_view index = tiny_index();
    const qql_result r = sample();
    std::string text;
    ASSERT_EQ(to_string_qql_result(&text, &r, &index, 0), 1);
    // ANSWER carries the candidate number, 4 and 5, whereas DOC counts from 0 within the answer
    // and ID holds the document number. The context {2, marker, 3} becomes "Paris is", with a
    // single space where the marker was.
    EXPECT_EQ(text, "ANSWER_RESULTS\nNB_ANSWERS 2 9\n"
                    "ANSWER 4\nSTR = Paris,is\nREL = 5\nNB_DOCS = 1 3"
                    "\nDOC 0\nID = 7\nDOC_REL = 12\nURL = /a/b.txt\nTITLE = Cities\nDATE = 2001\nCONTEXT = Paris is"
                    "\nEND_DOC\nEND_ANSWER\n"
                    "ANSWER 5\nSTR = paris\nREL = 2\nNB_DOCS = 0 0\nEND_ANSWER\n"
                    "END_RESULTS\n");
    ASSERT_EQ(to_string_qql_result(&text, &r, &index, 1), 1);
    // Two fields differ from the form above: the first answer's level drops from 5 to 4, and the
    // URL is taken from the url= tag. The second answer, 8 of 36, stays at level 2.
    EXPECT_EQ(text, "ANSWER_RESULTS\nNB_ANSWERS 2 9\n"
                    "ANSWER 4\nSTR = Paris,is\nREL = 4\nNB_DOCS = 1 3"
                    "\nDOC 0\nID = 7\nDOC_REL = 12\nURL = http://x/b\nTITLE = Cities\nDATE = 2001\nCONTEXT = Paris is"
                    "\nEND_DOC\nEND_ANSWER\n"
                    "ANSWER 5\nSTR = paris\nREL = 2\nNB_DOCS = 0 0\nEND_ANSWER\n"
                    "END_RESULTS\n");
}

TEST(QqlReply, OlderFormAndSocketCopy)
{
    qql_index_view index = tiny_index();
    index.url_prefix = "";
    const qql_result r = sample();
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    FILE *f = std::tmpfile();
    // One call has to deliver the same bytes to the file and to the socket; both copies are
    // compared below.
    ASSERT_EQ(old_display_skt_qql_result(f, &r, &index, ends[0]), 1);
    // URL and DATE come from the view's callbacks here, while TITLE still comes from the info
    // text. The document score is labelled REL, not DOC_REL as in the newer forms.
    const std::string expected = "ANSWER_RESULTS\nNB_ANSWERS 2 9\n"
                                 "ANSWER 4\nSTR = Paris,is\nREL = 5\nNB_DOCS = 1 3\n"
                                 "DOC 0\nID = 7\nREL = 12\nURL = u7\nTITLE = Cities\nDATE = 70\nCONTEXT =  Paris is\nEND_DOC\n"
                                 "END_ANSWER\n"
                                 "ANSWER 5\nSTR = paris\nREL = 2\nNB_DOCS = 0 0\nEND_ANSWER\n"
                                 "END_RESULTS\n";
    std::string got(expected.size() + 10, '\0');
    std::rewind(f);
    // The string shrinks to the bytes really read, so a short reply fails the comparison too.
    got.resize(std::fread(got.data(), 1, got.size(), f));
    EXPECT_EQ(got, expected);
    std::string sent(expected.size(), '\0');
    // The reply was written before the call returned, so its bytes are already waiting in the
    // socket.
    EXPECT_EQ(read(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    EXPECT_EQ(sent, expected);
    std::fclose(f);
    close(ends[0]);
    close(ends[1]);
}

TEST(QqlReply, MissingTagsLeaveFieldsEmptyAndWriteErrorsFail)
{
    const qql_index_view index = tiny_index();
    qql_result r = sample();
    r.answers[0].docs[0].doc_id = 8;   // no context, info without tags
    r.best_score = 0;                 // every level 0
    std::string text;
    ASSERT_EQ(to_string_qql_result(&text, &r, &index, 0), 1);
    // With no context to copy a spelling from, term 1 is written as its own word "paris" and not
    // "Paris".
    EXPECT_NE(text.find("STR = paris,is\nREL = 0"), std::string::npos);
    // The empty tag fields keep the space after the equals sign, but an empty CONTEXT has none.
    EXPECT_NE(text.find("URL = \nTITLE = \nDATE = \nCONTEXT =\nEND_DOC"), std::string::npos);

    // On Linux this device opens normally and fails writes with a full-disk error.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // A reply this short fits in the stream's buffer, so the error appears only once the buffer is
    // flushed. Returning 0 therefore depends on flushing before the result is decided.
    EXPECT_EQ(display_qql_result(full, &r, &index), 0);
    EXPECT_EQ(old_display_skt_qql_result(full, &r, &index, 0), 0);
    std::fclose(full);
}

}  // namespace
