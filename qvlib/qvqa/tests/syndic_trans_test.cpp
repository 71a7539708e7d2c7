// Transformations between key and canonical order, parses and entry lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_parse.h"
#include "qvqa/syndic/syndic_trans.h"
#include "qvtest/qv_test_support.h"

namespace {

// Letters of a side, ended as the dictionary ends them.
std::vector<int32_t> ended(std::vector<int32_t> letters)
{
    // The sides are passed as bare pointers without a length, so this mark is what tells where the
    // letters stop.
    letters.push_back(SYNDIC_END);
    return letters;
}

// Captures the display in memory so that tests can compare it as text. A display that raises an
// error and writes nothing gives an empty string.
std::string shown(const syndic_trans *t)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    display_syndic_trans(out, t, nullptr, nullptr);
    // The buffer and size are only dependable once the stream is flushed or closed, so the close
    // comes before the string is built. The buffer then belongs to the caller, who frees it.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// who=0 is=1 president=2 of=3 COUNTRY=4, links 1..5; canonical COUNTRY5 president3.
TEST(SyndicTrans, WorkedExampleGivesItsPairs)
{
    // Equal links make a pair: link 5 joins canonical 0 to key 4, and link 3 joins canonical 1 to
    // key 2. Keys 0, 1 and 3 have links that no canonical word shares, so they follow as unpaired.
    syndic_trans t;
    std::vector<int32_t> key = ended({0, 1, 2, 3, 4}), key_links = {1, 2, 3, 4, 5};
    std::vector<int32_t> can = ended({4, 2}), can_links = {5, 3};
    ASSERT_EQ(set_implicit_syndic_trans(&t, key.data(), key_links.data(), can.data(), can_links.data(), "x", nullptr),
              1);
    EXPECT_EQ(t.is_explicit, 0);
    make_explicit_syndic_trans(&t, nullptr, nullptr);
    EXPECT_EQ(t.nb_pairs, 5);
    // Pairs lie flat, two numbers each, canonical position first and key position second, so five
    // pairs take ten numbers.
    std::vector<int32_t> want = {0, 4, 1, 2, SYNDIC_UNPAIRED, 0, SYNDIC_UNPAIRED, 1, SYNDIC_UNPAIRED, 3};
    EXPECT_EQ(t.pairs, want);
    EXPECT_EQ(shown(&t), "TRANSFORMATION: 5 MAPPINGS.\n<0,4> <1,2> <?,0> <?,1> <?,3>\n");

    // Key to canonical: each canonical column takes the realizations of its key column.
    syndic_parse key_parse, can_parse, back;
    // Each key column gets the realization 100 plus its position, so a value found after
    // reordering tells which column it came from: 104 can only be key column 4.
    for (int32_t c = 0; c < 5; c++) {
        int32_t word = 100 + c;
        set_column_at_syndic_parse(&key_parse, c, key[c], 1, &word, 0, 0);
    }
    // The flag gives the direction: 1 goes from key to canonical order, 0 goes back.
    apply_syndic_trans(&can_parse, &key_parse, &t, 1, nullptr, nullptr);
    ASSERT_EQ(can_parse.nb_columns, 2);
    EXPECT_EQ(get_word_at_syndic_parse(0, &can_parse), 4);
    EXPECT_EQ(get_realization_at_syndic_parse(0, 0, &can_parse), 104);
    EXPECT_EQ(get_realization_at_syndic_parse(1, 0, &can_parse), 102);
    // And back: the key words the canonical form lacks are to be supplied.
    apply_syndic_trans(&back, &can_parse, &t, 0, nullptr, nullptr);
    ASSERT_EQ(back.nb_columns, 5);
    // These key positions have no canonical partner, so no realization can be carried back to
    // them; they return empty and marked to be emitted.
    for (int32_t c : {0, 1, 3}) {
        EXPECT_EQ(is_emit_at_syndic_parse(c, &back), 1) << c;
        EXPECT_EQ(get_nb_realizations_at_syndic_parse(c, &back), 0) << c;
    }
    EXPECT_EQ(get_realization_at_syndic_parse(4, 0, &back), 104);
    EXPECT_EQ(get_realization_at_syndic_parse(2, 0, &back), 102);
}

// Unpaired canonical words between the first and last one lose their key side.
TEST(SyndicTrans, InnerUnpairedPairsAreCut)
{
    syndic_trans t;
    // key: a1 b2; canonical: x a1 y z b2 w: pairs <0,?> <1,0> <2,?> <3,?> <4,1> <5,?>.
    std::vector<int32_t> key = ended({1, 2}), key_links = {1, 2};
    // By links alone canonical 1 pairs with key 0 and canonical 4 with key 1. Both lie between the
    // unpaired canonical 0 and 5, so both lose their key side as well, and the two key positions
    // are not listed on their own either.
    std::vector<int32_t> can = ended({9, 1, 8, 7, 2, 6}), can_links = {0, 1, 0, 0, 2, 0};
    set_implicit_syndic_trans(&t, key.data(), key_links.data(), can.data(), can_links.data(), "", nullptr);
    make_explicit_syndic_trans(&t, nullptr, nullptr);
    EXPECT_EQ(shown(&t), "TRANSFORMATION: 6 MAPPINGS.\n<0,?> <1,?> <2,?> <3,?> <4,?> <5,?>\n");
}

// A noise word without counterpart is written E and, carried to canonical order, is a noise
// column that need not be supplied.
TEST(SyndicTrans, NoiseWordIsNotEmitted)
{
    syndic dic;
    // The flags are indexed by word number, not by position. Canonical position 0 holds word 2 and
    // is noise; position 1 holds word 0 and is not.
    dic.noise_flags = {0, 0, 1};   // word 2 is noise
    syndic_trans t;
    std::vector<int32_t> key = ended({0}), key_links = {1};
    std::vector<int32_t> can = ended({2, 0}), can_links = {0, 1};
    set_implicit_syndic_trans(&t, key.data(), key_links.data(), can.data(), can_links.data(), "", &dic);
    make_explicit_syndic_trans(&t, &dic, nullptr);
    // The dictionary makes the difference here: an unpaired word that is not noise would be shown
    // with "?" instead of "E".
    EXPECT_EQ(shown(&t), "TRANSFORMATION: 2 MAPPINGS.\n<0,E> <1,0>\n");
    syndic_parse key_parse, can_parse;
    int32_t word = 50;
    set_column_at_syndic_parse(&key_parse, 0, 0, 1, &word, 0, 0);
    apply_syndic_trans(&can_parse, &key_parse, &t, 1, &dic, nullptr);
    ASSERT_EQ(can_parse.nb_columns, 2);
    EXPECT_EQ(is_emit_at_syndic_parse(0, &can_parse), 0);
    EXPECT_EQ(is_noise_at_syndic_parse(0, &can_parse), 1);
    EXPECT_EQ(get_realization_at_syndic_parse(1, 0, &can_parse), 50);
}

TEST(SyndicTrans, PackedFormRoundTripsAndRefusesTruncation)
{
    syndic_trans t;
    std::vector<int32_t> key = ended({0, 1}), links = {1, 2};
    std::vector<int32_t> can = ended({1, 0}), can_links = {2, 1};
    set_implicit_syndic_trans(&t, key.data(), links.data(), can.data(), can_links.data(), "", nullptr);
    std::vector<uint8_t> packed;
    // The packed form is a four-byte count followed by eight bytes a pair, two 32-bit positions,
    // so two pairs take 20 bytes.
    ASSERT_EQ(pack_syndic_trans(packed, &t, nullptr, nullptr), 4 + 2 * 8);
    syndic_trans back;
    EXPECT_EQ(unpack_syndic_trans(&back, packed.data(), packed.size(), nullptr, nullptr), 20);
    EXPECT_EQ(back.pairs, t.pairs);
    EXPECT_EQ(back.is_explicit, 1);
    // The cuts fall before the count, inside it, right after it with no pairs, and one byte short
    // of the last pair.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, size_t{19}})
        EXPECT_EQ(unpack_syndic_trans(&back, packed.data(), cut, nullptr, nullptr), 0) << cut;
    // Four 0xff bytes read as a count of -1 in either byte order, which must be refused before it
    // is used as a size.
    std::vector<uint8_t> negative = {0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(unpack_syndic_trans(&back, negative.data(), negative.size(), nullptr, nullptr), 0);
}

// Pairs read from a damaged file may name positions past the parse: they are passed over.
TEST(SyndicTrans, OutOfRangePairsAreDropped)
{
    syndic_trans t;
    std::vector<int32_t> key = ended({0}), can = ended({0});
    set_implicit_syndic_trans(&t, key.data(), nullptr, can.data(), nullptr, "", nullptr);
    // Read as canonical then key, these are <7,0>, <0,9> and <-3,0>: a target past the end, a
    // source past the end and a negative target. The result must keep its single column rather
    // than grow to reach position 7.
    t.pairs = {7, 0, 0, 9, -3, 0};
    t.nb_pairs = 3;
    t.is_explicit = 1;
    syndic_parse src, dst;
    set_column_at_syndic_parse(&src, 0, 0, 0, nullptr, 0, 0);
    apply_syndic_trans(&dst, &src, &t, 1, nullptr, nullptr);
    EXPECT_EQ(dst.nb_columns, 1);
    EXPECT_EQ(get_nb_realizations_at_syndic_parse(0, &dst), 0);
}

TEST(SyndicTrans, DisplayOfImplicitFormRaises)
{
    qv_test::ErrorRecorder errors;
    // No pairs have been worked out for this record, so there is nothing to show: the display
    // raises an error and writes no part of its heading.
    syndic_trans t;
    EXPECT_EQ(shown(&t), "");
    EXPECT_TRUE(errors.any_contains("Cannot display non-formal transformations"));
    EXPECT_TRUE(errors.any_contains("VXQV.qvqa.syndic.syndic_trans"));
}

TEST(SyndicParse, SetsKeepCopiesAndReuseSlots)
{
    syndic_parse_set set;
    syndic_parse p;
    int32_t words[] = {3, 4};
    // Setting column 1 of an empty parse creates column 0 too, filled with the absent word, so the
    // parse has no undefined gap.
    set_column_at_syndic_parse(&p, 1, 7, 2, words, 1, 0);
    EXPECT_EQ(p.nb_columns, 2);
    EXPECT_EQ(get_word_at_syndic_parse(0, &p), SYNDIC_ABSENT);
    add_parse_set(&set, &p, nullptr, nullptr);
    // The original is changed after it was added; the stored parse must still show column 0 as
    // absent, which proves that the set holds its own copy.
    set_column_at_syndic_parse(&p, 0, 5, 0, nullptr, 0, 1);
    const syndic_parse *kept = get_at_syndic_parse_set(nullptr, 0, &set);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(get_word_at_syndic_parse(0, kept), SYNDIC_ABSENT);
    EXPECT_EQ(get_realization_at_syndic_parse(1, 1, kept), 4);
    EXPECT_EQ(get_at_syndic_parse_set(nullptr, 1, &set), nullptr);
    clear_syndic_parse_set(&set);
    add_parse_set(&set, &p, nullptr, nullptr);
    // Clearing resets the count but keeps the slot, so the second add fills it again and neither
    // the storage nor the highest count grows.
    EXPECT_EQ(set.parses.size(), 1u);
    EXPECT_EQ(set.max_parses, 1);
    // A column or realization index out of range gives the absent value, so callers need not check
    // bounds first.
    EXPECT_EQ(get_realization_at_syndic_parse(-1, 0, &p), SYNDIC_ABSENT);
    EXPECT_EQ(get_realization_at_syndic_parse(1, 5, &p), SYNDIC_ABSENT);
}

TEST(SyndicEntry, LinesOfFiveFieldsAreEntries)
{
    // A line needs at least four semicolons to be an entry. One starting with "#" is refused even
    // though it has enough fields.
    struct Case {
        const char *line;
        int entry;
    } cases[] = {
        {"who1 is2 <PERSON>3;<PERSON>3 is2;Q;T;[T:AFF]", 1},
        {"a;b;c;d;e;f", 1},   // the fifth field keeps what follows
        {"a;b;c;d", 0},
        {"# a;b;c;d;e", 0},
        {"", 0},
    };
    for (const Case &c : cases) {
        syndic_entry e;
        EXPECT_EQ(parse_syndic_entry(&e, c.line), c.entry) << c.line;
    }
    syndic_entry e;
    ASSERT_EQ(parse_syndic_entry(&e, "k;c;t;x;info text\n"), 1);
    EXPECT_EQ(e.key, "k");
    // The line's newline is not part of the last field, while blanks inside the field are kept.
    EXPECT_EQ(e.info, "info text");
}

TEST(SyndicEntry, ConceptWeights)
{
    // A name without a weight and a null name both give 0, so a caller cannot tell them apart by
    // the result.
    EXPECT_EQ(get_concept_weight_syndic("COUNTRY", nullptr), 500);
    EXPECT_EQ(get_concept_weight_syndic("LOC", nullptr), 400);
    EXPECT_EQ(get_concept_weight_syndic("NOUNPHRASE", nullptr), 100);
    EXPECT_EQ(get_concept_weight_syndic("DATE", nullptr), 0);
    EXPECT_EQ(get_concept_weight_syndic(nullptr, nullptr), 0);
}

}  // namespace
