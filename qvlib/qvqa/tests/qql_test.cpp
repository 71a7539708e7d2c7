// The question's line syntax, the readers of a question from a file or a socket, the
// clamped ranges and the relevancy levels of a reply.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "qvqa/qql.h"
#include "qvqa/tis_router/tis_router.h"

namespace {

// Checks how a question is read and parsed, plus the range, level and term-list helpers that go
// with it. The readers collect text from a file or socket up to the ENDQ line; the parser takes
// such text and fills a qql_query with question, ranges and level. The two are tested apart, each
// with literal input. This guard owns one query for a scope, so it is freed even when an ASSERT
// leaves the test early. The helper tests work on plain values and mostly run through tables of
// cases.
struct Query {
    qql_query *q = init_qql_query();
    ~Query() { rm_qql_query(q); }
};

TEST(QqlLine, TableOfLines)
{
    struct Case {
        const char *text;
        int valid;
        int32_t kind, first, second, end;
        const char *stored;
    };
    // Keywords must stand at the very start and in capitals, and ENDQ may be followed by other
    // text. In "  -3- +7x" the part before the first dash is blank and reads as 0, and the rest,
    // "3- +7x", reads as 3. In "2--7" the second dash is a sign, giving -7. A number too large for
    // int32 becomes INT32_MAX.
    const Case cases[] = {
        {"GSEARCH: who", 1, QQL_LINE_GSEARCH, 0, 0, 0, " who"},
        {"GSEARCH:", 1, QQL_LINE_GSEARCH, 0, 0, 0, ""},
        {"ANSWER_RANGE:5-10", 1, QQL_LINE_ANSWER_RANGE, 5, 10, 0, ""},
        {"ANSWER_RANGE:  -3- +7x", 1, QQL_LINE_ANSWER_RANGE, 0, 3, 0, ""},   // the first "-" splits
        {"ANSWER_RANGE: 2- +7x", 1, QQL_LINE_ANSWER_RANGE, 2, 7, 0, ""},
        {"ANSWER_RANGE:2--7", 1, QQL_LINE_ANSWER_RANGE, 2, -7, 0, ""},
        {"ANSWER_RANGE:5", 0, 0, 0, 0, 0, ""},
        {"DOC_RANGE: 5 - 10", 1, QQL_LINE_DOC_RANGE, 5, 10, 0, ""},
        {"DOC_RANGE:99999999999-1", 1, QQL_LINE_DOC_RANGE, INT32_MAX, 1, 0, ""},
        {"DOC_RANGE:", 0, 0, 0, 0, 0, ""},
        {"ENDQ", 1, 0, 0, 0, 1, ""},
        {"ENDQ and more", 1, 0, 0, 0, 1, ""},
        {"gsearch: lower case", 0, 0, 0, 0, 0, ""},
        {" GSEARCH:x", 0, 0, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from zero for each case, since a rejected line is expected to show zeros and an
        // empty text.
        qql_line line{};
        int32_t end = 0;
        EXPECT_EQ(parse_line_qql_query(&line, c.text, &end), c.valid);
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.first, c.first);
        EXPECT_EQ(line.second, c.second);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(line.text, c.stored);
    }
}

TEST(QqlQuery, RangesQuestionAndEnd)
{
    Query a;
    ASSERT_NE(a.q, nullptr);
    EXPECT_EQ(parse_qql_query(a.q, "GSEARCH: who is\nANSWER_RANGE:5-10\nDOC_RANGE:5-10\nENDQ\n"), 1);
    EXPECT_EQ(a.q->text, " who is");
    EXPECT_EQ(a.q->text2, " who is");
    EXPECT_EQ(a.q->level, QQL_QUESTION);
    EXPECT_EQ(a.q->from_a, 5);
    EXPECT_EQ(a.q->to_a, 10);
    EXPECT_EQ(a.q->from_d, 5);
    // The second number of DOC_RANGE is a count added to the first, 5 + 10 = 15. For ANSWER_RANGE
    // it is the end itself, so the same "5-10" gives 10.
    EXPECT_EQ(a.q->to_d, 15);

    Query b;   // a document range whose end passes int32 saturates rather than wrapping
    EXPECT_EQ(parse_qql_query(b.q, "DOC_RANGE:2147483000-2147483000"), 1);
    EXPECT_EQ(b.q->to_d, INT32_MAX);

    Query c;   // no ENDQ is accepted; an invalid line fails
    EXPECT_EQ(parse_qql_query(c.q, "GSEARCH:x"), 1);
    EXPECT_EQ(parse_qql_query(c.q, "GSEARCH:x\nANSWER_RANGE:5\nENDQ\n"), 0);
    // An invalid line makes the call return 0 but leaves the level as it was, unlike text after
    // ENDQ.
    EXPECT_EQ(c.q->level, QQL_QUESTION);
}

TEST(QqlQuery, TextAfterEndMakesTheQueryInvalidForGood)
{
    Query a;
    EXPECT_EQ(parse_qql_query(a.q, "GSEARCH:x\nENDQ\nGSEARCH:y\n"), 0);
    EXPECT_EQ(a.q->level, QQL_INVALID);
    // Neither setting the type nor a later good parse lifts the invalid level. The 1 returned
    // below speaks only for the text just parsed, so callers must look at the level as well.
    set_type_qql_query(a.q, QQL_QUESTION);
    EXPECT_EQ(a.q->level, QQL_INVALID);
    EXPECT_EQ(parse_qql_query(a.q, "GSEARCH:z\n"), 1);
    EXPECT_EQ(a.q->level, QQL_INVALID);
}

TEST(QqlQuery, ClearingRestoresTheConceptLimits)
{
    Query a;
    EXPECT_EQ(a.q->max_entities, 20);
    EXPECT_EQ(a.q->max_concepts, 10);
    a.q->max_entities = 3;
    a.q->max_concepts = 4;
    a.q->concept_search = 1;
    // Clearing puts the two limits back to their defaults of 20 and 10, not to zero, while the
    // search flag goes to 0.
    clear_qql_query(a.q);
    EXPECT_EQ(a.q->max_entities, 20);
    EXPECT_EQ(a.q->max_concepts, 10);
    EXPECT_EQ(a.q->concept_search, 0);
}

TEST(QqlQuery, TypeTransitions)
{
    struct Case {
        int32_t from, asked, to;
    };
    // Between 2 and 3 the level can only rise: asking 2 at 3 changes nothing. Level 1 replaces 3
    // and is then kept whatever is asked. Requests for 4 or 7 are ignored, though a query already
    // at 4 can move to 2.
    const Case cases[] = {{0, 2, 2}, {3, 2, 3}, {2, 3, 3}, {0, 3, 3}, {3, 1, 1}, {1, 2, 1},
                          {1, 3, 1}, {2, 7, 2}, {2, 4, 2}, {4, 2, 2}};
    Query a;
    for (const Case &c : cases) {
        // Assigned directly, because the setter would refuse some of these starting levels and
        // could not leave level 1.
        a.q->level = c.from;
        set_type_qql_query(a.q, c.asked);
        EXPECT_EQ(a.q->level, c.to) << c.from << " asked " << c.asked;
    }
}

TEST(QqlQuery, RouterWithoutAnalyserFindsNoConversion)
{
    Query a;
    ASSERT_EQ(parse_qql_query(a.q, "GSEARCH:Who wrote it\nENDQ\n"), 1);
    // The call returns 1 even though nothing was converted; the outcome is told by the level.
    EXPECT_EQ(level_1_to_0_tis_router(a.q, nullptr, nullptr), 1);
    EXPECT_EQ(a.q->level, QQL_NO_ANALYSIS);
}

std::string read_file_query(const std::string &content, int *rc)
{
    FILE *f = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), f);
    std::rewind(f);
    // Old content shows whether the reader clears its output when it finds nothing or fails.
    std::string out = "stale";
    *rc = get_skt_tcx_query(&out, f, 0);
    std::fclose(f);
    return out;
}

TEST(QqlReader, FileStopsAfterEndLineAndAddsNewlines)
{
    int rc = 0;
    // The ENDQ line is kept with its trailing words, and line ends stay as they came, "\r\n"
    // included.
    EXPECT_EQ(read_file_query("GSEARCH:a\r\nENDQ now\nGSEARCH:b\n", &rc), "GSEARCH:a\r\nENDQ now\n");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(read_file_query("GSEARCH:a", &rc), "GSEARCH:a\n");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(read_file_query("", &rc), "");
    EXPECT_EQ(rc, 0);
    // A blank line counts as input and returns 1, while an empty file returns 0.
    EXPECT_EQ(read_file_query("\n", &rc), "\n");
    EXPECT_EQ(rc, 1);
    std::string out = "stale";
    EXPECT_EQ(get_tcx_query(&out, nullptr), 0);
    EXPECT_EQ(get_skt_tcx_query(&out, nullptr, 0), 0);
    EXPECT_EQ(out, "");
}

TEST(QqlReader, CapsOnLineAndWhole)
{
    int rc = 0;
    // "GSEARCH:" takes 8 characters, so this line is exactly QQL_MAX_LINE long without its
    // newline, and is still accepted. The newline and the 5 bytes of "ENDQ\n" make up the 6 added
    // to the expected size.
    EXPECT_EQ(read_file_query("GSEARCH:" + std::string(QQL_MAX_LINE - 8, 'a') + "\nENDQ\n", &rc).size(),
              QQL_MAX_LINE + 6);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(read_file_query("GSEARCH:" + std::string(QQL_MAX_LINE, 'a') + "\nENDQ\n", &rc), "");
    EXPECT_EQ(rc, -1);
    std::string many;
    // Adds lines of 8 + 1000 + 1 = 1009 bytes until the total passes the cap. There is no ENDQ, so
    // nothing ends the reading earlier.
    while (many.size() <= QQL_MAX_QUERY)
        many += "GSEARCH:" + std::string(1000, 'b') + "\n";
    EXPECT_EQ(read_file_query(many, &rc), "");
    EXPECT_EQ(rc, -1);
}

struct Pair {
    // Zero is a valid descriptor, so -1 marks an end that was never opened and the destructor
    // leaves it alone.
    int ends[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    ~Pair()
    {
        for (const int e : ends)
            if (e >= 0)
                close(e);
    }
};

TEST(QqlReader, SocketReadsToEndLineAndAnswersAnErrorPastTheCap)
{
    {
        Pair p;
        // The sending end stays open during the read, so a reader that waited for end of stream
        // would hang. It has to stop at the ENDQ line.
        const std::string sent = "GSEARCH:who\nENDQ\nleft for later";
        ASSERT_EQ(write(p.ends[0], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
        std::string out;
        EXPECT_EQ(get_skt_tcx_query(&out, nullptr, p.ends[1]), 1);
        EXPECT_EQ(out, "GSEARCH:who\nENDQ\n");
    }
    {
        Pair p;
        // The line may be larger than the socket's buffer, in which case the write blocks until
        // the reader takes bytes out. On the same thread as the reader it could wait forever.
        std::thread writer([&] {
            // Has no newline, so the reader must give up by length and not at a line end.
            const std::string line(QQL_MAX_LINE + 1, 'x');
            (void)!write(p.ends[0], line.data(), line.size());
        });
        std::string out;
        EXPECT_EQ(get_skt_tcx_query(&out, nullptr, p.ends[1]), -1);
        writer.join();
        EXPECT_EQ(out, "");
        // Zero-filled and read one byte short, which keeps the reply terminated for the string
        // comparison.
        char reply[64] = {};
        const ssize_t n = read(p.ends[0], reply, sizeof reply - 1);
        EXPECT_GT(n, 0);
        EXPECT_STREQ(reply, "ERROR query line too long\n");
    }
}

TEST(QqlRanges, ClampedWithoutOverflow)
{
    struct Case {
        int32_t first, end, count, lo, hi;
    };
    // The start is held within 0 and the count, then the end between that start and the count. So
    // 5-10 of 7 gives 5-7, 12-15 of 10 gives the empty 10-10, and the reversed 6-2 gives 6-6. A
    // count of zero or less gives 0-0.
    const Case cases[] = {{5, 10, 20, 5, 10},          {5, 10, 7, 5, 7},          {-3, 4, 10, 0, 4},
                          {12, 15, 10, 10, 10},        {6, 2, 10, 6, 6},          {0, 5, 0, 0, 0},
                          {0, 5, -4, 0, 0},            {INT32_MAX, INT32_MAX, 3, 3, 3},
                          {INT32_MIN, INT32_MAX, 9, 0, 9}};
    for (const Case &c : cases) {
        int32_t lo = -1, hi = -1;
        clamp_range_qql(c.first, c.end, c.count, &lo, &hi);
        EXPECT_EQ(lo, c.lo) << c.first << ' ' << c.end << ' ' << c.count;
        EXPECT_EQ(hi, c.hi) << c.first << ' ' << c.end << ' ' << c.count;
    }
}

TEST(QqlLevels, StepsAndDegenerateBests)
{
    struct Case {
        int32_t relevancy, best, level, xu;
    };
    // Against a best of 36, level n begins at n x n: 8 lies between 4 and 9 and gives 2, 15 gives
    // 3, and 25 or more gives 5. The xu level is still 4 at 36 of 36 but reaches 5 for a million
    // of a million. A relevancy or best that is zero or negative gives 0.
    const Case cases[] = {
        {8, 36, 2, 2},   {36, 36, 5, 4},     {0, 36, 0, 0},   {1, 36, 1, 1},   {3, 36, 1, 1},
        {4, 36, 2, 2},   {9, 36, 3, 3},      {15, 36, 3, 3},  {16, 36, 4, 4},  {24, 36, 4, 4},
        {25, 36, 5, 4},  {1000000, 1000000, 5, 5},            {7, 0, 0, 0},    {7, -5, 0, 0},
        {-7, 36, 0, 0},  {INT32_MAX, 1, 5, 5},                {1, 100, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(relevancy_level_qql(c.relevancy, c.best), c.level) << c.relevancy << " of " << c.best;
        EXPECT_EQ(relevancy_level_xu_qql(c.relevancy, c.best), c.xu) << c.relevancy << " of " << c.best;
    }
}

TEST(QqlNbool, EntriesAlternativesAndText)
{
    qql_nbool b;
    EXPECT_EQ(add_equi_qql_query_nbool(&b, 0, 0, "who"), 1);
    EXPECT_EQ(add_equi_qql_query_nbool(&b, 1, 0, "is"), 1);
    // Alternative 2 is given before alternative 1, yet the text below lists them as "is are was":
    // they are ordered by position, not by arrival.
    EXPECT_EQ(add_equi_qql_query_nbool(&b, 1, 2, "was"), 1);
    EXPECT_EQ(add_equi_qql_query_nbool(&b, 1, 1, "are"), 1);
    // Refused because entry 2 does not exist yet. The next call fails too, since a new entry must
    // begin with alternative 0.
    EXPECT_EQ(add_equi_qql_query_nbool(&b, 3, 0, "gap"), 0);
    EXPECT_EQ(add_equi_qql_query_nbool(&b, 2, 1, "no entry"), 0);
    EXPECT_EQ(add_equi_qql_query_nbool(&b, -1, 0, "x"), 0);
    std::string text;
    to_string_qql_query_nbool(&text, b);
    EXPECT_EQ(text, "QQL_QUERY_NBOOL 2 entries\nwho \nis are was \n");
    EXPECT_EQ(add_equi_qql_query_nbool(&b, 0, 0, "what"), 1);   // restarting an entry drops the rest
    to_string_qql_query_nbool(&text, b);
    EXPECT_EQ(text, "QQL_QUERY_NBOOL 1 entries\nwhat \n");

    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // The text is short enough to stay buffered, so the failure is seen only if the function
    // flushes the stream.
    EXPECT_EQ(display_qql_query_nbool(full, b), 0);
    std::fclose(full);
}

}  // namespace
