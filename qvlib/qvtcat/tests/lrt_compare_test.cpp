// Output comparison of plain concept result files: the pairing of matches by file and span,
// the three lists and the statistics on hand-counted files, the line reader's fields and
// spans, accumulation, unreadable sides and the written forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diag_output_capture.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lrt/lrt_compare.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;

std::string list_text(const ccomp_outputs *list)
{
    d_string *s = init_d_string(16);
    EXPECT_EQ(to_string_ccomp_outputs(s, list), 1);
    // The text is taken by length, not up to a terminator, so match texts holding a NUL byte come
    // through whole.
    std::string text(get_buff_d_string(s), s->length);
    free_d_string(s);
    return text;
}

std::string stats_text(const ccomp_results *results)
{
    // The buffer starts with other text on purpose: the statistics must replace it. If they were
    // appended, each expected text would fail on a leading "replaced".
    d_string *s = strdup_d_string("replaced");
    EXPECT_EQ(to_string_stats_ccomp_results(s, results), 1);
    std::string text(get_buff_d_string(s), s->length);
    free_d_string(s);
    return text;
}

// One comparison: two file contents, the concept picked on each side, and the rendered lists and
// statistics that must come out. Matched entries are expected in the source's spelling.
struct CompareCase {
    const char *what;
    const char *source;
    const char *source_concept;
    const char *target;
    const char *target_concept;
    const char *matched;
    const char *source_only;
    const char *target_only;
    // Precision is matched over source entries and recall is matched over target entries, counting
    // the picked concepts alone. One match among three source entries and one target entry gives
    // 0.3333(1/3) and 1.0000(1/1); a side with no entries gives nan(0/0).
    const char *stats;
};

// Each row isolates one rule of the pairing: file, span and text must agree, with letter case
// ignored in the text. The concept name is not compared between the sides, which is why SYS
// entries can pair with REF entries.
const CompareCase kCompare[] = {
    {"identical files", "d:C:red:0-2\nd:C:sky:10-12\ne:C:red:4-6\n", "C", "d:C:red:0-2\nd:C:sky:10-12\ne:C:red:4-6\n", "C",
     "d:C:red:0-2\nd:C:sky:10-12\ne:C:red:4-6\n", "", "", "PRECISION:1.0000(3/3)\nRECALL:1.0000(3/3)\n"},
    {"match texts differing in case only", "d:C:New York:5-12\n", "C", "d:C:new YORK:5-12\n", "C", "d:C:New York:5-12\n",
     "", "", "PRECISION:1.0000(1/1)\nRECALL:1.0000(1/1)\n"},
    {"equal span, other text", "d:C:red:0-2\n", "C", "d:C:rod:0-2\n", "C", "", "d:C:red:0-2\n", "d:C:rod:0-2\n",
     "PRECISION:0.0000(0/1)\nRECALL:0.0000(0/1)\n"},
    {"three source matches, the first in the target", "d:C:a:0-0\nd:C:b:4-4\nd:C:c:8-8\n", "C", "d:C:a:0-0\n", "C",
     "d:C:a:0-0\n", "d:C:b:4-4\nd:C:c:8-8\n", "", "PRECISION:0.3333(1/3)\nRECALL:1.0000(1/1)\n"},
    {"a concept on the source side only", "d:C:a:0-0\nd:C:b:4-4\n", "C", "d:X:a:0-0\n", "C", "", "d:C:a:0-0\nd:C:b:4-4\n",
     "", "PRECISION:0.0000(0/2)\nRECALL:nan(0/0)\n"},
    {"no concept on either side", "d:C:a:0-0\n", "Q", "d:C:a:0-0\n", "Q", "", "", "", "PRECISION:nan(0/0)\nRECALL:nan(0/0)\n"},
    // Each side picks its own concept; other concepts of the files take no part; the
    // target-only entries carry the target's concept name.
    {"a concept named apart on each side", "d:SYS:a:0-0\nd:OTHER:z:1-1\nd:SYS:b:4-4\n", "SYS",
     "d:REF:a:0-0\nd:REF:q:6-7\nd:SYS:b:4-4\n", "REF", "d:SYS:a:0-0\n", "d:SYS:b:4-4\n", "d:REF:q:6-7\n",
     "PRECISION:0.5000(1/2)\nRECALL:0.5000(1/2)\n"},
    // Comments, empty lines and lines of fewer than four fields are no matches; trailing
    // blanks go; a run of ":" is one separator and fields past the fourth are ignored.
    {"lines the reader skips", "# d:C:x:0-0\n\nd:C\nd:C:a:0-0 \t\n::d::C:b:4-4:extra\n", "C", "d:C:a:0-0\n#d:C:b:4-4\n",
     "C", "d:C:a:0-0\n", "d:C:b:4-4\n", "", "PRECISION:0.5000(1/2)\nRECALL:1.0000(1/1)\n"},
    // Sorted by file (ids by first appearance, source first), then start, then end: the walk
    // pairs lines given in any order, and a longer span at one start sorts after the shorter.
    {"unsorted lines over two files", "e:C:b:5-9\nd:C:a:3-4\ne:C:b:5-6\n", "C", "d:C:a:3-4\ne:C:b:5-9\nd:C:n:1-1\n", "C",
     "e:C:b:5-9\nd:C:a:3-4\n", "e:C:b:5-6\n", "d:C:n:1-1\n", "PRECISION:0.6667(2/3)\nRECALL:0.6667(2/3)\n"},
    // A span that does not read gives no position; two such lines of one file and text pair.
    {"spans that do not read", "d:C:a:x-1\nd:C:b:7\n", "C", "d:C:A:-\n", "C", "d:C:a:100000000-100000000\n",
     "d:C:b:100000000-100000000\n", "", "PRECISION:0.5000(1/2)\nRECALL:1.0000(1/1)\n"},
};

TEST(LrtCompare, ListsAndStatisticsOnHandCountedFiles)
{
    ScratchDir dir;
    for (const CompareCase &c : kCompare) {
        SCOPED_TRACE(c.what);
        // Both names are reused for each row, so every case replaces the files of the one before.
        const std::string source = dir.write("source.lrt", c.source), target = dir.write("target.lrt", c.target);
        // Each row needs fresh results, because ccomp_files adds to whatever the object already
        // holds.
        ccomp_results *r = init_ccomp_results();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ccomp_files(r, source.c_str(), c.source_concept, target.c_str(), c.target_concept), 1);
        EXPECT_EQ(list_text(r->matched), c.matched);
        EXPECT_EQ(list_text(r->source_only), c.source_only);
        EXPECT_EQ(list_text(r->target_only), c.target_only);
        EXPECT_EQ(stats_text(r), c.stats);
        free_ccomp_results(r);
    }
}

TEST(LrtCompare, RepeatedCallsAccumulateListsAndCounts)
{
    ScratchDir dir;
    // The files share the entry "a" and each has one of its own, so swapping the sides in the
    // second call swaps the two leftover lists.
    const std::string a = dir.write("a.lrt", "d:C:a:0-0\nd:C:b:4-4\n"), b = dir.write("b.lrt", "d:C:a:0-0\ne:C:c:1-2\n");
    ccomp_results *r = init_ccomp_results();
    ASSERT_EQ(ccomp_files(r, a.c_str(), "C", b.c_str(), "C"), 1);
    ASSERT_EQ(ccomp_files(r, b.c_str(), "C", a.c_str(), "C"), 1);
    // The shared match is listed once per call; entries of a later call are appended without
    // merging duplicates.
    EXPECT_EQ(list_text(r->matched), "d:C:a:0-0\nd:C:a:0-0\n");
    EXPECT_EQ(list_text(r->source_only), "d:C:b:4-4\ne:C:c:1-2\n");
    EXPECT_EQ(list_text(r->target_only), "e:C:c:1-2\nd:C:b:4-4\n");
    EXPECT_EQ(r->source_count, 4);
    EXPECT_EQ(r->target_count, 4);
    // Each call adds one match and two entries per side, so the ratios come from the sums, 2 of 4,
    // and not from the last call.
    EXPECT_EQ(stats_text(r), "PRECISION:0.5000(2/4)\nRECALL:0.5000(2/4)\n");
    EXPECT_EQ(get_number_of_matches_ccomp_outputs(r->matched), 2u);
    EXPECT_EQ(r->dictionary->files.size(), 2u);   // one id per file name across both calls
    free_ccomp_results(r);
}

TEST(LrtCompare, AnUnreadableSideIsAWarningAndLeavesTheResults)
{
    ScratchDir dir;
    const std::string good = dir.write("good.lrt", "d:C:a:0-0\n");
    const std::string missing = dir.at("missing.lrt");
    ccomp_results *r = init_ccomp_results();
    // A good comparison comes first, so the failures below have results they could damage.
    ASSERT_EQ(ccomp_files(r, good.c_str(), "C", good.c_str(), "C"), 1);
    struct Side {
        std::string source, target, message;
    };
    const Side sides[] = {
        {missing, good, "can not open file: " + missing},
        {good, missing, "can not open file: " + missing},
        {good, dir.path(), "can not read file: " + dir.path()},   // a folder opens but does not read
    };
    for (const Side &s : sides) {
        SCOPED_TRACE(s.message);
        // A new recorder for each side keeps the expected count at one; a shared one would carry
        // over the earlier warnings.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(ccomp_files(r, s.source.c_str(), "C", s.target.c_str(), "C"), 0);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
        EXPECT_TRUE(errors.any_contains(s.message)) << errors.last();
    }
    // The totals are still those of the first call. Even where one side of a failed call was
    // readable, its entries must not be counted, or the precision and recall of later calls would
    // shift.
    EXPECT_EQ(list_text(r->matched), "d:C:a:0-0\n");
    EXPECT_EQ(r->source_count, 1);
    EXPECT_EQ(r->target_count, 1);
    EXPECT_EQ(r->dictionary->files.size(), 1u);
    free_ccomp_results(r);
}

// Match texts are compared whole, bytes after a NUL included.
TEST(LrtCompare, MatchTextsCompareWholeWithoutRegardToCase)
{
    ScratchDir dir;
    // The length is given because construction from a plain literal would stop at the first NUL.
    // Each of the two lines is 12 bytes with its line break, 24 together.
    const std::string source = dir.write("s.lrt", std::string("d:C:a\0b:0-2\nd:C:X\0y:4-6\n", 24));
    const std::string target = dir.write("t.lrt", std::string("d:C:a\0c:0-2\nd:C:x\0Y:4-6\n", 24));
    ccomp_results *r = init_ccomp_results();
    ASSERT_EQ(ccomp_files(r, source.c_str(), "C", target.c_str(), "C"), 1);
    // "X\0y" and "x\0Y" differ in case alone and pair up, on both sides of the NUL. The list shows
    // the source's form.
    EXPECT_EQ(list_text(r->matched), std::string("d:C:X\0y:4-6\n", 12));
    // These texts agree up to the NUL and differ after it, so a comparison that ended at the
    // terminator would wrongly pair them.
    EXPECT_EQ(list_text(r->source_only), std::string("d:C:a\0b:0-2\n", 12));
    EXPECT_EQ(list_text(r->target_only), std::string("d:C:a\0c:0-2\n", 12));
    free_ccomp_results(r);
}

// One line for the parser with the parts it must give. Where the result is 0 the other members are
// placeholders and are not compared.
struct LineCase {
    const char *line;
    int fields;   // parse result
    const char *file, *name, *text;
    // The two ends stand or fall together: if either number or the dash between them does not
    // read, both are QV_NONE while the line itself is still accepted.
    uint32_t start, end;
};

// The span rows mark the edges of the number format. 4294967295 is the largest 32-bit value and
// reads; one more does not. Blanks may stand before a number but not before the dash, a sign is
// refused, and text after the second number is ignored. "doc:C::::text" is rejected because the
// run of colons is one separator, which leaves three fields.
const LineCase kLines[] = {
    {"doc:C:text:3-6", 1, "doc", "C", "text", 3, 6},
    {":::doc::C:text:3-6:more:fields", 1, "doc", "C", "text", 3, 6},
    {"doc:C:text: 3- 6 trailing", 1, "doc", "C", "text", 3, 6},
    {"doc:C:text:4294967295-0", 1, "doc", "C", "text", 4294967295u, 0},
    {"doc:C:text:4294967296-1", 1, "doc", "C", "text", QV_NONE, QV_NONE},
    {"doc:C:text:7", 1, "doc", "C", "text", QV_NONE, QV_NONE},
    {"doc:C:text:-3-4", 1, "doc", "C", "text", QV_NONE, QV_NONE},
    {"doc:C:text:3-+4", 1, "doc", "C", "text", QV_NONE, QV_NONE},
    {"doc:C:text:3 -4", 1, "doc", "C", "text", QV_NONE, QV_NONE},
    {"doc:C:text", 0, nullptr, nullptr, nullptr, 0, 0},
    {"doc:C::::text", 0, nullptr, nullptr, nullptr, 0, 0},
    {"", 0, nullptr, nullptr, nullptr, 0, 0},
};

TEST(LrtCompare, PlainLinesSplitIntoFourFieldsAndASpan)
{
    for (const LineCase &c : kLines) {
        SCOPED_TRACE(c.line);
        lrt_plain_line f{};
        ASSERT_EQ(parse_plain_lrt_line(c.line, &f), c.fields);
        // Rejected rows hold null pointers for the texts, so the comparisons below must not run on
        // them.
        if (c.fields == 0)
            continue;
        EXPECT_EQ(f.file, c.file);
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.start, c.start);
        EXPECT_EQ(f.end, c.end);
    }
}

TEST(LrtCompare, DisplayWritesToThePathOrElseToTheOutputStream)
{
    ScratchDir dir;
    const std::string a = dir.write("a.lrt", "d:C:a:0-0\nd:C:b:4-4\n");
    ccomp_results *r = init_ccomp_results();
    // Comparing a file with itself fills the matched list and leaves source_only empty, which
    // gives one full list and one empty list to display.
    ASSERT_EQ(ccomp_files(r, a.c_str(), "C", a.c_str(), "C"), 1);
    const std::string stats = dir.at("stats.txt"), list = dir.at("list.txt");
    EXPECT_EQ(display_stats_ccomp_results(r, stats.c_str()), 1);
    EXPECT_EQ(display_ccomp_outputs(r->matched, list.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(stats), "PRECISION:1.0000(2/2)\nRECALL:1.0000(2/2)\n");
    EXPECT_EQ(qv_test::bytes_of_file(list), "d:C:a:0-0\nd:C:b:4-4\n");
    {
        // The inner block bounds the life of the capture, so output is redirected for these calls
        // alone.
        qv_test::DiagOutputCapture out;
        const std::string nowhere = dir.at("no/such/folder/out.txt");
        // The folder does not exist, so the path cannot be opened. The statistics then go to the
        // output stream and the call still reports success.
        EXPECT_EQ(display_stats_ccomp_results(r, nowhere.c_str()), 1);
        EXPECT_EQ(display_ccomp_outputs(r->source_only, nullptr), 1);   // an empty list writes nothing
        EXPECT_EQ(display_ccomp_outputs(r->matched, nullptr), 1);
        // Text may still sit in the stream's buffer; without the flush the capture could be read
        // too early.
        fflush(qv_diag_stream(QV_DIAG_OUTPUT));
        // The statistics are followed directly by the matched list, which shows that the empty
        // list between them added not even a line break.
        EXPECT_EQ(out.text(), "PRECISION:1.0000(2/2)\nRECALL:1.0000(2/2)\nd:C:a:0-0\nd:C:b:4-4\n");
    }
    free_ccomp_results(r);
}

TEST(LrtCompare, StreamFormsReportARefusedWrite)
{
    ScratchDir dir;
    const std::string a = dir.write("a.lrt", "doc1:Concept:first match:0-10\ndoc2:Concept:second:3-8\n");
    const std::string b = dir.write("b.lrt", "doc1:Concept:first match:0-10\n");
    ccomp_results *r = init_ccomp_results();
    // The target lacks the second entry, so the statistics are 1 of 2 and 1 of 1, and source_only
    // holds exactly the doc2 line.
    ASSERT_EQ(ccomp_files(r, a.c_str(), "Concept", b.c_str(), "Concept"), 1);
    // The callback passes on the writer's own verdict, so a write that failed but still returned 1
    // would be taken for a success. The text that comes back must be the complete output.
    EXPECT_EQ(qv_test::run_write_failure_loop([r](FILE *f) { return write_stats_ccomp_results(f, r) == 1; }),
              "PRECISION:0.5000(1/2)\nRECALL:1.0000(1/1)\n");
    EXPECT_EQ(qv_test::run_write_failure_loop([r](FILE *f) { return write_ccomp_outputs(f, r->source_only) == 1; }),
              "doc2:Concept:second:3-8\n");
    free_ccomp_results(r);
}

}  // namespace
