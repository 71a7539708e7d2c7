// Match options: defaults, the priority file and its relation lookup, the pattern filter and
// the binary record.
#include "qvtcat/tx/tx_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Pattern names to ids as the compiled pattern data holds them: A 0, B 1, C_x 2, D 3.
struct pattern_names {
    hash_string *ids = init_hash_string(31, 0);
    // This is the number of patterns in the set, not of names in the table. The fifth name keeps
    // its id of 40 so that tests can pass a name that is known but out of range.
    uint32_t nb = 4;
    pattern_names()
    {
        add_elt_hash_string(ids, "A", 0);
        add_elt_hash_string(ids, "B", 1);
        add_elt_hash_string(ids, "C_x", 2);
        add_elt_hash_string(ids, "D", 3);
        add_elt_hash_string(ids, "Far", 40);   // an id outside the set
    }
    ~pattern_names() { free_hash_string(ids); }
};

struct context_holder {
    tx_context *c = init_tx_context();
    // The release is made as owner 0, and a release by any other owner has no effect. A test that
    // changes the record's owner must therefore set it back to 0 before the holder goes.
    ~context_holder() { rm_tx_context(c, 0); }
};

// The matrix is stored row by row with the first pattern as the row: for 4 patterns, cell (2, 3)
// is at 2 * 4 + 3 = 11. The argument nb must be the side the matrix was built with.
int32_t cell(const tx_context *c, uint32_t nb, uint32_t a, uint32_t b) { return c->priority_table[a * nb + b]; }

void load_priorities(tx_context *c, const std::string &lines, const pattern_names &names)
{
    FILE *in = qv_test::stream_of(lines);
    ASSERT_NE(in, nullptr);
    // The reader returns 1 even if no line sets a relation, which is why this helper also serves
    // the tests with ineffective lines. It leaves the stream open for the caller to close.
    EXPECT_EQ(read_pattern_priorities_tx_context(c, in, names.ids, names.nb), 1);
    fclose(in);
}

}  // namespace

TEST(TxContext, FreshRecordHasTheDefaults)
{
    context_holder h;
    const tx_context *c = h.c;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ref_count, 0);
    EXPECT_EQ(c->longest_match, 1);
    EXPECT_EQ(c->match_type, 1);
    EXPECT_EQ(c->showanalysis, 1);
    EXPECT_EQ(c->tagging, 1);
    EXPECT_EQ(c->analysis, 1);
    // These fields are 0 or 1, so a sum of 4 stands for all four being on; the sum of 0 further
    // down works the same way.
    EXPECT_EQ(c->show_positions + c->show_string + c->show_count + c->show_pattern_names, 4);
    EXPECT_EQ(c->reserved_b, 1);
    EXPECT_EQ(c->encoding, 3);
    EXPECT_EQ(c->use_priorities + c->stemming + c->nonoverlapping + c->has_pattern_filter, 0);
    EXPECT_EQ(c->priority_table, nullptr);
    EXPECT_EQ(c->pattern_filter, nullptr);
}

TEST(TxContext, SettersAndUses)
{
    context_holder h;
    tx_context *c = h.c;
    // Where the defaults are stated in the test above, each setter gets the opposite value, so a
    // setter that does nothing would be caught.
    set_longest_match_tx_context(c, 0);
    set_tagging_tx_context(c, 0);
    set_analysis_tx_context(c, 0);
    set_allwords_tx_context(c, 1);
    set_stemming_tx_context(c);
    set_showanalysis_tx_context(c, 0);
    set_nonoverlapping_tx_context(c, 1);
    set_case_insensitive_tx_context(c, 1);
    set_pps_info_tx_context(c, 1);
    EXPECT_EQ(c->longest_match + c->tagging + c->analysis + c->showanalysis, 0);
    EXPECT_EQ(c->allwords + c->stemming + c->nonoverlapping + c->case_insensitive + c->pps_info, 5);
    // The setter returns the code it stored. It must differ from 3, the default, or the call could
    // not be told from one without effect.
    const int32_t utf8 = set_encoding_tx_context(c, "utf-8");
    EXPECT_NE(utf8, 3);
    EXPECT_EQ(c->encoding, utf8);

    // With a count of 3, a release by the right owner only lowers the count by one while other
    // uses remain.
    c->ref_count = 3;
    rm_tx_context(c, 7);   // a foreign owner changes nothing
    EXPECT_EQ(c->ref_count, 3);
    rm_tx_context(c, 0);
    EXPECT_EQ(c->ref_count, 2);
    rm_tx_context(c, 0);
    EXPECT_EQ(c->ref_count, 1);   // the holder's release frees it
}

TEST(TxContext, PriorityLinesStoreEachRelationBothWays)
{
    pattern_names names;
    struct row {
        const char *line;
        uint32_t a, b;
        int32_t forward, backward;
    };
    // The codes seen here are 1 for ~, 2 for <<, 3 for <, 4 for >> and 5 for >. The reverse cell
    // holds the mirrored operator, so 2 pairs with 4, 3 with 5 and 1 with itself. "A<<B" puts 2 at
    // index 1 and 4 at index 4.
    const row rows[] = {
        {"A<<B", 0, 1, 2, 4},  {"A << B", 0, 1, 2, 4}, {"A > B", 0, 1, 5, 3},  {"A>B", 0, 1, 5, 3},
        {"A < B", 0, 1, 3, 5}, {"A >> B", 0, 1, 4, 2}, {"A ~ B", 0, 1, 1, 1},  {"C_x<<D", 2, 3, 2, 4},
        {"D ~ D", 3, 3, 1, 1},
        {"D > 12 C_x", 3, 2, 5, 3},   // digits and blanks before the second name are skipped
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        context_holder h;
        load_priorities(h.c, std::string(r.line) + "\n", names);
        EXPECT_EQ(h.c->use_priorities, 1);
        // A file always yields a full matrix for the set, 4 * 4 cells here, with 0 where no
        // relation was given.
        EXPECT_EQ(h.c->priority_count, 16u);
        EXPECT_EQ(cell(h.c, 4, r.a, r.b), r.forward);
        EXPECT_EQ(cell(h.c, 4, r.b, r.a), r.backward);
        EXPECT_EQ(get_priority_relation_tx_context(h.c, 4, r.a, r.b), r.forward);
        // Counting the cells that are set shows that no other pair was touched. A relation of a
        // pattern to itself uses one diagonal cell, another relation uses two.
        int32_t others = 0;
        for (uint32_t i = 0; i < 16; i++)
            others += h.c->priority_table[i] != 0 ? 1 : 0;
        EXPECT_EQ(others, r.a == r.b ? 1 : 2);
    }
}

TEST(TxContext, PriorityLinesThatChangeNothing)
{
    pattern_names names;
    struct row {
        const char *line;
        int32_t cells_set;
    };
    // The name Far is in the table, but its id of 40 would index past the 16 cells, so the line
    // must be dropped like one with an unknown name.
    const row rows[] = {
        {" A<<B", 0},      // a leading blank: no first name
        {"A B", 0},        // no operator
        {"A << Zed", 0},   // unknown second name
        {"Q ~ A", 0},      // unknown first name
        {"A << Far", 0},   // a name whose id lies outside the set
        {"", 0},
        {"B<<B", 0},       // a pattern cannot yield to itself
        {"A2<<B", 2},      // the first name ends at the digit: A << B
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        context_holder h;
        load_priorities(h.c, std::string(r.line) + "\n", names);
        int32_t set = 0;
        for (uint32_t i = 0; i < 16; i++)
            set += h.c->priority_table[i] != 0 ? 1 : 0;
        EXPECT_EQ(set, r.cells_set);
    }
}

TEST(TxContext, PriorityFileOfLongLinesAndNoFinalNewline)
{
    pattern_names names;
    context_holder h;
    // The first line has thousands of blanks inside and ends in a carriage return and newline, and
    // the last line has no newline at all. Both must be read whole: the operator after the blanks
    // still belongs to A.
    const std::string long_line = "A" + std::string(5000, ' ') + "> B\r\nC_x ~ D";
    load_priorities(h.c, long_line, names);
    EXPECT_EQ(cell(h.c, 4, 0, 1), 5);
    EXPECT_EQ(cell(h.c, 4, 2, 3), 1);
}

TEST(TxContext, PriorityFileByPath)
{
    pattern_names names;
    context_holder h;
    qv_test::ScratchDir dir;
    const std::string path = dir.write("priorities", "B >> D\n");
    EXPECT_EQ(set_pattern_priority_from_file_tx_context(h.c, path.c_str(), names.ids, names.nb), 1);
    EXPECT_EQ(cell(h.c, 4, 1, 3), 4);
    // The pointer is kept to show that a failed open leaves the table itself in place and does not
    // rebuild or clear it.
    int32_t *before = h.c->priority_table;

    qv_test::ErrorRecorder errors;
    const std::string missing = dir.path() + "/none";
    EXPECT_EQ(set_pattern_priority_from_file_tx_context(h.c, missing.c_str(), names.ids, names.nb), 0);
    EXPECT_EQ(errors.last(), "Can't open file " + missing + "\n");
    EXPECT_EQ(h.c->priority_table, before);   // the previous table stays
    EXPECT_EQ(cell(h.c, 4, 1, 3), 4);
}

// One priority per pattern (copied from the pattern data) decides by value, higher wins;
// a table of any other size is never consulted and never read out of range.
TEST(TxContext, PerPatternPrioritiesCompareAsPriorities)
{
    const int32_t priorities[] = {5, 1, 5, -2};
    tx_context *c = get_from_data_tx_context(1, priorities, 4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->use_priorities, 1);
    // The count tells the two layouts apart: for 4 patterns, 4 values are one priority each, while
    // 16 are a matrix of relations.
    EXPECT_EQ(c->priority_count, 4u);
    EXPECT_EQ(has_priorities_tx_context(c, 4), 1);
    // Patterns 0 and 1 have the priorities 5 and 1, so 0 wins. In the next check -2 is below 1, so
    // 3 yields, and equal values of 5 decide nothing.
    EXPECT_EQ(get_priority_relation_tx_context(c, 4, 0, 1), TX_PRIORITY_WINS_STRONGLY);
    EXPECT_EQ(get_priority_relation_tx_context(c, 4, 3, 1), TX_PRIORITY_YIELDS_STRONGLY);
    EXPECT_EQ(get_priority_relation_tx_context(c, 4, 0, 2), TX_PRIORITY_NONE);
    EXPECT_EQ(get_priority_relation_tx_context(c, 4, 0, 4), TX_PRIORITY_NONE);   // id past the set
    // Seen from a set of another size the table decides nothing.
    EXPECT_EQ(has_priorities_tx_context(c, 3), 0);
    EXPECT_EQ(has_priorities_tx_context(c, 5), 0);
    // Id 4 would be valid in a set of 5 but lies past the 4 stored values, so the size has to be
    // checked before the table is read.
    EXPECT_EQ(get_priority_relation_tx_context(c, 5, 4, 0), TX_PRIORITY_NONE);
    rm_tx_context(c, 0);

    // With 0 as the first argument the priorities passed along are ignored and no table is kept.
    tx_context *none = get_from_data_tx_context(0, priorities, 4);
    EXPECT_EQ(none->use_priorities, 0);
    EXPECT_EQ(none->priority_table, nullptr);
    EXPECT_EQ(has_priorities_tx_context(none, 4), 0);
    rm_tx_context(none, 0);

    // A matrix made for 4 patterns, seen from a set of 3, would be read with the wrong stride.
    pattern_names names;
    context_holder h;
    // Read with a side of 3, cell (1, 0) would be index 3, while the matrix of side 4 keeps it at
    // index 4.
    load_priorities(h.c, "A > B\n", names);
    EXPECT_EQ(has_priorities_tx_context(h.c, 3), 0);
    EXPECT_EQ(get_priority_relation_tx_context(h.c, 3, 0, 1), TX_PRIORITY_NONE);
}

// With one pattern a per-pattern table and a 1 x 1 matrix have the same size: its single
// priority must not be read as a relation code of the pattern to itself, which would make
// overlapping matches of that pattern remove each other.
TEST(TxContext, OnePatternNeverOutranksItself)
{
    // The values 2 to 5 are also relation codes, while 7 and -1 are not. The value 1 is left out
    // because it is what "A ~ A" stores in a 1 x 1 matrix, the case at the end of this test.
    for (const int32_t priority : {2, 3, 4, 5, 7, -1}) {
        SCOPED_TRACE(priority);
        tx_context *c = get_from_data_tx_context(1, &priority, 1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(has_priorities_tx_context(c, 1), 1);
        EXPECT_EQ(get_priority_relation_tx_context(c, 1, 0, 0), TX_PRIORITY_NONE);
        rm_tx_context(c, 0);
    }
    // A file can only say "~" of a pattern and itself, and that is kept.
    hash_string *ids = init_hash_string(7, 0);
    add_elt_hash_string(ids, "A", 0);
    context_holder h;
    FILE *in = qv_test::stream_of("A ~ A\n");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_pattern_priorities_tx_context(h.c, in, ids, 1), 1);
    fclose(in);
    EXPECT_EQ(get_priority_relation_tx_context(h.c, 1, 0, 0), TX_PRIORITY_KEEP_BOTH);
    free_hash_string(ids);
}

TEST(TxContext, PatternFilter)
{
    pattern_names names;
    context_holder h;
    // Without a filter every pattern is reported.
    EXPECT_EQ(is_pattern_reported_tx_context(h.c, 2, 4), 1);
    // Even an unknown name switches the filter on. Nothing is selected then, so no pattern is
    // reported, instead of the request being ignored and all of them appearing.
    EXPECT_EQ(add_pattern_filter_tx_context(h.c, "Zed", names.ids, names.nb), QV_NONE);
    EXPECT_EQ(h.c->has_pattern_filter, 1);
    for (uint32_t p = 0; p < 4; p++)
        EXPECT_EQ(is_pattern_reported_tx_context(h.c, p, 4), 0);
    EXPECT_EQ(add_pattern_filter_tx_context(h.c, "C_x", names.ids, names.nb), 2u);
    // A name whose id lies outside the set is refused like an unknown one, and the selection made
    // before it stays.
    EXPECT_EQ(add_pattern_filter_tx_context(h.c, "Far", names.ids, names.nb), QV_NONE);
    EXPECT_EQ(is_pattern_reported_tx_context(h.c, 2, 4), 1);
    EXPECT_EQ(is_pattern_reported_tx_context(h.c, 1, 4), 0);
    EXPECT_EQ(is_pattern_reported_tx_context(h.c, 40, 4), 0);
}

namespace {

std::string bytes_of(const tx_context *c)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tx_context(f, c), 1); });
}

tx_context *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_tx_context);
}

}  // namespace

TEST(TxContext, BinaryRecordRoundTrip)
{
    pattern_names names;
    context_holder h;
    tx_context *c = h.c;
    load_priorities(c, "A<<B\nC_x ~ D\n", names);
    add_pattern_filter_tx_context(c, "A", names.ids, names.nb);
    // The owner, the use count and the filter are given values the record does not carry. The copy
    // read back has owner 0, one use and no filter, whatever the original held.
    c->owner = 9;
    c->ref_count = 0;
    c->reserved_a = 11;
    c->reserved_g = 12;
    c->match_type = 2;
    c->conditional = 1;
    set_encoding_tx_context(c, "utf-8");
    set_pps_info_tx_context(c, 1);
    const std::string bytes = bytes_of(c);
    // In words of 4 bytes: 2 for type and version, 7 for six fields and the table's count, 16 for
    // the cells and 14 for the remaining fields, 39 words or 156 bytes in all.
    EXPECT_EQ(bytes.size(), (2 + 7 + 16 + 14) * 4u);
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(2005030745) + qv_test::le32(1));

    tx_context *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ref_count, 1);
    EXPECT_EQ(back->owner, 0);
    EXPECT_EQ(back->has_pattern_filter, 0);
    EXPECT_EQ(back->pattern_filter, nullptr);
    ASSERT_EQ(back->priority_count, 16u);
    EXPECT_EQ(std::vector<int32_t>(back->priority_table, back->priority_table + 16),
              std::vector<int32_t>(c->priority_table, c->priority_table + 16));
    EXPECT_EQ(back->reserved_a, 11);
    EXPECT_EQ(back->reserved_g, 12);
    EXPECT_EQ(back->match_type, 2);
    EXPECT_EQ(back->conditional, 1);
    EXPECT_EQ(back->encoding, c->encoding);
    EXPECT_EQ(back->pps_info, 1);
    EXPECT_EQ(bytes_of(back), bytes);
    back->priority_table[1] = 9;   // not a relation code: decides nothing
    EXPECT_EQ(get_priority_relation_tx_context(back, 4, 0, 1), TX_PRIORITY_NONE);
    // The owner goes back to 0 so that the holder's release at the end of the test takes effect.
    c->owner = 0;
    back->ref_count = 0;
    rm_tx_context(back, 0);

    context_holder plain;
    const std::string short_bytes = bytes_of(plain.c);
    // Without a table the count is still written, as one of the 7 words, and just the cells are
    // absent: 23 words or 92 bytes.
    EXPECT_EQ(short_bytes.size(), (2 + 7 + 14) * 4u);
    tx_context *again = read_bytes(short_bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->priority_table, nullptr);
    EXPECT_EQ(bytes_of(again), short_bytes);
    rm_tx_context(again, 0);
}

// Every field of the record at its place: a swap of two fields would survive a round trip.
TEST(TxContext, BinaryRecordLayout)
{
    context_holder h;
    tx_context *c = h.c;
    // In the order they are stored.
    int32_t *fields[] = {
        &c->longest_match,  &c->tagging,     &c->analysis,   &c->allwords,       &c->stemming,
        &c->use_priorities, &c->nonoverlapping, &c->reserved_a, &c->match_type, &c->showanalysis,
        &c->show_positions, &c->reserved_b,  &c->show_string, &c->show_count,    &c->show_pattern_names,
        &c->reserved_g,     &c->case_insensitive, &c->encoding, &c->conditional, &c->pps_info,
    };
    // Each of the 20 fields gets its own number, 101 to 120, so two fields stored in each other's
    // place change the bytes.
    int32_t value = 101;
    for (int32_t *field : fields)
        *field = value++;
    const int32_t table[] = {-7, 8};
    // The record owns its table and the holder's release frees it, so the cells must come from
    // qv_alloc and not point at the local array.
    c->priority_table = static_cast<int32_t *>(qv_alloc(sizeof table));
    ASSERT_NE(c->priority_table, nullptr);
    std::memcpy(c->priority_table, table, sizeof table);
    c->priority_count = 2;

    std::string want = qv_test::le32(2005030745) + qv_test::le32(1);
    // The first six fields end with use_priorities, which holds 106 here. The table's count and
    // cells follow directly, and the other 14 fields come after them.
    for (int32_t v = 101; v <= 106; v++)
        want += qv_test::le32(v);
    want += qv_test::le32(2) + qv_test::le32(-7) + qv_test::le32(8);
    for (int32_t v = 107; v <= 120; v++)
        want += qv_test::le32(v);
    EXPECT_EQ(bytes_of(c), want);
}

TEST(TxContext, BadRecordsAreRefused)
{
    pattern_names names;
    context_holder h;
    load_priorities(h.c, "A > B\n", names);
    const std::string bytes = bytes_of(h.c);
    qv_test::ErrorRecorder errors;

    std::string bad = bytes;
    bad.replace(0, 4, qv_test::le32(77));
    EXPECT_EQ(read_bytes(bad), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (77)\n");
    bad = bytes;
    // The version is stored with its low byte first, so changing the byte at offset 4 turns 1 into
    // 2.
    bad[4] = 2;
    EXPECT_EQ(read_bytes(bad), nullptr);
    EXPECT_EQ(errors.last(), "Unknown version (2)\n");
    // With no bytes to read the type comes out as 0, and the stream is refused by the same check
    // as a wrong type.
    EXPECT_EQ(read_bytes(""), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type (0)\n");

    // A table announced longer than the stream is refused before anything is allocated.
    bad = bytes;
    // The count follows the 8 bytes of type and version and six fields of 4 bytes, at offset 32.
    bad.replace(8 + 6 * 4, 4, qv_test::le32(-1));
    EXPECT_EQ(read_bytes(bad), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Truncated match options record"));

    // Every cut is refused.
    for (size_t cut = 8; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read_bytes(bytes.substr(0, cut)), nullptr);
    }
    // A stream that breaks inside the record.
    FILE *broken = qv_test::stream_failing_after(bytes.substr(0, 40));
    EXPECT_EQ(read_tx_context(broken), nullptr);
    fclose(broken);
}

TEST(TxContext, WriterReportsAFullDevice)
{
    pattern_names names;
    context_holder h;
    load_priorities(h.c, "A > B\n", names);
    FILE *full = fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without a buffer the device refuses the data during write_tx_context itself. With one, this
    // small record could sit in memory and the error would appear only at fclose.
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(write_tx_context(full, h.c), 0);
    fclose(full);
}

TEST(TxContext, AllocationFailures)
{
    const int32_t priorities[] = {1, 2};
    qv_test::run_fault_loop([&] { return get_from_data_tx_context(1, priorities, 2); },
                            [](tx_context *c) { rm_tx_context(c, 0); });
    pattern_names names;
    context_holder h;
    // The bytes are prepared once, before the loop starts, so the loop's callback contains only
    // the reading of the record.
    const std::string bytes = [&] {
        load_priorities(h.c, "A > B\n", names);
        return bytes_of(h.c);
    }();
    qv_test::run_fault_loop([&] { return read_bytes(bytes); },
                            [](tx_context *c) {
                                c->ref_count = 0;
                                rm_tx_context(c, 0);
                            });
}
