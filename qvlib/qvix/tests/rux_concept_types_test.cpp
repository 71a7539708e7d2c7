// Concept-type table: the tree and full names built from a concept file, words typed from
// the word table, concept files that are no tree, and the stored form read back, cut short
// and damaged.
#include "qvix/index/rux_concept_types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

namespace {

// Takes tables through a full round: text files in a scratch directory become a table in
// build_from, written turns it into bytes, and read_bytes makes a second table of them. Built,
// read and loaded tables are held to the same lists by expect_types, so ids as well as names must
// survive storage. A refusal shows as a null result plus what an ErrorRecorder collected, so the
// recorder has to exist before the call it watches. A table that comes back non-null is the test's
// to release with rm_rux_concept_types.
const char not_a_tree[] = "not a tree structure for concept\n";

// The write must report 1; a failure is noted inside the callback, and the bytes are still
// returned to the caller.
std::string written(const rux_concept_types *table)
{
    return qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(write_rux_concept_types(file, table), 1); });
}

// Gives null when the reader refuses the bytes; otherwise the caller owns the table.
rux_concept_types *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *file) { return read_rux_concept_types(file); });
}

// The default word table name is one that no test writes, so a build without the third argument
// runs with no word table. Each call writes concepts.txt again, which lets one scratch directory
// serve a whole loop of cases.
rux_concept_types *build_from(const ScratchDir &dir, const std::string &concepts,
                              const std::string &alph = "no.alph")
{
    return build_rux_concept_types(dir.write("concepts.txt", concepts).c_str(), dir.at(alph).c_str());
}

// The word of a Boolean term field:value, as the build stores it.
std::string boolean_word(const char *field, const std::string &value)
{
    d_string *out = init_d_string(100);
    get_boolean_term_ig_doc(out, field, value.data(), static_cast<unsigned>(value.size()));
    // The word is copied out as a C string before the buffer it points into is freed.
    std::string word = get_buff_d_string(out);
    free_d_string(out);
    return word;
}

// A word table of the given words (ids in order), saved as name under dir.
void save_words(const ScratchDir &dir, const char *name, const std::vector<std::string> &words)
{
    rux_alph *table = init_rux_alph();
    for (const std::string &word : words) {
        // The lookup takes a writable buffer, so it gets a copy and the caller's list stays const.
        std::string copy = word;
        get_id_rux_alph(table, copy.data(), 1, 0, 1, nullptr);
    }
    // A failed assertion here leaves only this helper; the calling test goes on.
    ASSERT_EQ(save_rux_alph(table, dir.at(name).c_str()), 1);
    rm_rux_alph(table, 0);
}

// Every name, full name and id of a table answers as in want.
struct TypeCase {
    const char *name;
    const char *full_name;
};

// The position in want is part of the check: entry 0 must have id 1, entry 1 id 2, and so on.
void expect_types(const rux_concept_types *table, const std::vector<TypeCase> &want)
{
    // The count includes the unused id 0, so three names mean nb_types 4 and valid ids 1 to 3.
    // Stopping on a mismatch keeps the loop from asking for ids the table lacks.
    ASSERT_EQ(table->nb_types, want.size() + 1);
    for (uint32_t id = 1; id <= want.size(); id++) {
        const TypeCase &c = want[id - 1];
        SCOPED_TRACE(c.full_name);
        EXPECT_STREQ(get_concept_type_rux_concept_types(table, id), c.name);
        EXPECT_STREQ(get_full_concept_type_rux_concept_types(table, id), c.full_name);
        EXPECT_EQ(get_concept_type_id_rux_concept_types(table, c.name), id);
        EXPECT_EQ(get_full_concept_type_id_rux_concept_types(table, c.full_name), id);
    }
    // nb_types is the first id past the end, and a lookup there must answer null.
    EXPECT_EQ(get_concept_type_rux_concept_types(table, table->nb_types), nullptr);
    EXPECT_EQ(get_full_concept_type_rux_concept_types(table, table->nb_types), nullptr);
}

TEST(RuxConceptTypes, AnEmptyTableHoldsOnlyTheUnusedIdZero)
{
    rux_concept_types *table = init_rux_concept_types();
    ASSERT_NE(table, nullptr);
    expect_types(table, {});
    EXPECT_EQ(get_concept_type_id_rux_concept_types(table, "place"), QV_NONE);
    EXPECT_EQ(get_full_concept_type_id_rux_concept_types(table, "place"), QV_NONE);
    // A word the table has no entry for has type 0, the same answer as an untyped word.
    EXPECT_EQ(get_word_type_rux_concept_types(table, 0), 0u);
    rux_concept_types *back = read_bytes(written(table));
    ASSERT_NE(back, nullptr);
    expect_types(back, {});
    rm_rux_concept_types(back, 0);
    rm_rux_concept_types(table, 0);
}

// Entries of want stand in id order, which is the order in which names first appear in the file.
// With "city:capital" before "place:city", city is 1, capital 2 and place 3, yet city's full name
// is already "place/city": full names can't be settled until the whole file is read.
struct BuildCase {
    const char *title;
    const char *concepts;
    std::vector<TypeCase> want;
};

const BuildCase kBuilds[] = {
    {"a chain", "place:city\ncity:capital\n", {{"place", "place"}, {"city", "place/city"}, {"capital", "place/city/capital"}}},
    {"siblings in file order", "place:city\nplace:river\nriver:delta",
     {{"place", "place"}, {"city", "place/city"}, {"river", "place/river"}, {"delta", "place/river/delta"}}},
    {"a child named before its parent", "city:capital\nplace:city\n",
     {{"city", "place/city"}, {"capital", "place/city/capital"}, {"place", "place"}}},
    {"lines without a colon or with an empty side are skipped", "place\n:city\nplace:\n\nplace:city\n",
     {{"place", "place"}, {"city", "place/city"}}},
    {"the first colon splits; line ends go", "place:city:old\r\nperson:actor\r\n",
     {{"place", "place"}, {"city:old", "place/city:old"}, {"person", "person"}, {"actor", "person/actor"}}},
    {"an empty file", "", {}},
};

TEST(RuxConceptTypes, BuildNamesEveryTypeFromItsRootDown)
{
    ScratchDir dir;
    for (const BuildCase &c : kBuilds) {
        SCOPED_TRACE(c.title);
        ErrorRecorder errors;
        rux_concept_types *table = build_from(dir, c.concepts);
        ASSERT_NE(table, nullptr);
        // Skipped lines and the absent word table must both pass without any error raised.
        EXPECT_EQ(errors.count(), 0u);
        expect_types(table, c.want);
        EXPECT_EQ(table->nb_words, 0u);   // no word table: every word untyped
        rm_rux_concept_types(table, 0);
    }
}

TEST(RuxConceptTypes, BuildKeepsChildrenAndParentsInFileOrder)
{
    ScratchDir dir;
    rux_concept_types *table = build_from(dir, "place:city\nplace:river\ncity:capital\n");
    ASSERT_NE(table, nullptr);
    const uint32_t place = get_concept_type_id_rux_concept_types(table, "place");
    const uint32_t city = get_concept_type_id_rux_concept_types(table, "city");
    const uint32_t river = get_concept_type_id_rux_concept_types(table, "river");
    EXPECT_EQ(get_at_dl_tab(table->nb_children, place), 2);
    // The casts make the stored cells comparable with the unsigned ids.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl2_tab(table->children, place, 0)), city);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl2_tab(table->children, place, 1)), river);
    EXPECT_EQ(get_at_dl_tab(table->nb_parents, river), 1);
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl2_tab(table->parents, river, 0)), place);
    // A root is a type with no parents.
    EXPECT_EQ(get_at_dl_tab(table->nb_parents, place), 0);
    rm_rux_concept_types(table, 0);
}

// Two kinds of fault are covered. In "world:place, place:city, city:town, town:city" the type city
// has two parents, place and town, so counting parents finds it; in "place:city, city:place" each
// type has just one, and the fault shows only on the way up to a root.
struct RefusedCase {
    const char *title;
    const char *concepts;
};

// A cycle gives every type one parent, so only a bounded walk stops on it.
const RefusedCase kNotTrees[] = {
    {"a type under two parents", "place:city\nregion:city\n"},
    {"a repeated line", "place:city\nplace:city\n"},
    {"a two-type cycle", "place:city\ncity:place\n"},
    {"a cycle below a root", "world:place\nplace:city\ncity:town\ntown:city\n"},
    {"a type its own parent", "place:place\n"},
};

TEST(RuxConceptTypes, BuildRefusesAConceptFileThatIsNoTree)
{
    ScratchDir dir;
    for (const RefusedCase &c : kNotTrees) {
        SCOPED_TRACE(c.title);
        ErrorRecorder errors;
        EXPECT_EQ(build_from(dir, c.concepts), nullptr);
        // Exactly one error per refused file, however many types are involved.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_EQ(errors.last(), not_a_tree);
    }
}

TEST(RuxConceptTypes, BuildReportsAConceptFileThatCannotBeOpened)
{
    ScratchDir dir;
    ErrorRecorder errors;
    EXPECT_EQ(build_rux_concept_types(dir.at("missing.txt").c_str(), dir.at("missing.alph").c_str()), nullptr);
    // The word table is missing too, but only the concept file is reported.
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_EQ(errors.last(), "can't open concept file\n");
}

// Word ids: 0 plain, 1 concept of city, 2 concept of an unknown type, 3 without a type part,
// 4 concept of capital, 5 plain.
TEST(RuxConceptTypes, WordsOfAKnownTypeAreTypedFromTheirBooleanTerm)
{
    ScratchDir dir;
    // The type is the part of the value before its first colon, so "capital:Rome:old" is typed
    // capital. The field must be concept, and planet stays untyped because the concept file
    // doesn't name it.
    save_words(dir, "P.alph",
               {"paris", boolean_word("concept", "city:Paris"), boolean_word("concept", "planet:Mars"),
                boolean_word("genre", "jazz"), boolean_word("concept", "capital:Rome:old"), "rome"});
    rux_concept_types *table = build_from(dir, "place:city\ncity:capital\n", "P.alph");
    ASSERT_NE(table, nullptr);
    const uint32_t city = get_concept_type_id_rux_concept_types(table, "city");
    const uint32_t capital = get_concept_type_id_rux_concept_types(table, "capital");
    // The word count ends just after the last typed word, 4 + 1 = 5, although six words were
    // saved.
    EXPECT_EQ(table->nb_words, 5u);   // the last typed word is id 4
    // Ids 5 and 6 lie past nb_words, the latter past the word table as well, and must still answer
    // 0.
    const uint32_t want[] = {0, city, 0, 0, capital, 0, 0};
    for (uint32_t word = 0; word < std::size(want); word++)
        EXPECT_EQ(get_word_type_rux_concept_types(table, word), want[word]) << "word " << word;

    rux_concept_types *back = read_bytes(written(table));
    ASSERT_NE(back, nullptr);
    // The shortened word count is stored as it is, so words past it must read as untyped here too.
    EXPECT_EQ(back->nb_words, 5u);
    for (uint32_t word = 0; word < std::size(want); word++)
        EXPECT_EQ(get_word_type_rux_concept_types(back, word), want[word]) << "word " << word;
    rm_rux_concept_types(back, 0);
    rm_rux_concept_types(table, 0);
}

TEST(RuxConceptTypes, StoredFormReadsBackTheSameTableAndIsLoadedByPath)
{
    ScratchDir dir;
    rux_concept_types *table = build_from(dir, "place:city\nplace:river\ncity:capital\nperson:actor\n");
    ASSERT_NE(table, nullptr);
    const std::string bytes = written(table);
    const std::vector<TypeCase> want = {{"place", "place"}, {"city", "place/city"}, {"river", "place/river"},
                                        {"capital", "place/city/capital"}, {"person", "person"},
                                        {"actor", "person/actor"}};
    rux_concept_types *back = read_bytes(bytes);
    ASSERT_NE(back, nullptr);
    expect_types(back, want);
    // Writing the table that was read must give identical bytes, which also covers what
    // expect_types doesn't look at, such as the child and parent lists.
    EXPECT_EQ(written(back), bytes);
    rm_rux_concept_types(back, 0);

    const std::string path = dir.write("P.ctp", bytes);
    rux_concept_types *loaded = load_rux_concept_types(path.c_str());
    ASSERT_NE(loaded, nullptr);
    expect_types(loaded, want);
    rm_rux_concept_types(loaded, 0);
    rm_rux_concept_types(table, 0);

    ErrorRecorder errors;   // a missing file is no error: the server runs without types
    EXPECT_EQ(load_rux_concept_types(dir.at("missing.ctp").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

TEST(RuxConceptTypes, ReadRefusesEveryCutOfTheStoredForm)
{
    ScratchDir dir;
    // One typed word gives the stored form a word part, so that some cuts fall inside it.
    save_words(dir, "P.alph", {"paris", boolean_word("concept", "city:Paris")});
    rux_concept_types *table = build_from(dir, "place:city\ncity:capital\n", "P.alph");
    ASSERT_NE(table, nullptr);
    const std::string bytes = written(table);
    rm_rux_concept_types(table, 0);
    // The full length is left out because it is the one that reads back; length 0 stands for an
    // empty file.
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(length);
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(bytes.substr(0, length)), nullptr);
        // The number of errors may differ with the place of the cut, so only the first is
        // required.
        EXPECT_GE(errors.count(), 1u);
    }
}

// Offsets in the stored form of the one-word, three-type table below: type count, word
// count, then the two word types.
struct DamageCase {
    // The offset is in bytes, and the value replaces the four bytes there as a little-endian word.
    const char *title;
    size_t offset;
    int32_t value;
};

// Type count 3 allows ids 0 to 2, so 3 is the smallest bad word type. Offset 12 is the type of
// word 1: two counts of 4 bytes, then word 0. A type count of 0 is refused because even an empty
// table counts id 0.
const DamageCase kDamages[] = {
    {"no type count", 0, 0},
    {"a negative word count", 4, -1},
    {"a word of a type past the count", 12, 3},
    {"a negative word type", 12, -2},
};

TEST(RuxConceptTypes, ReadRefusesCountsAndIdsOutsideTheTable)
{
    ScratchDir dir;
    save_words(dir, "P.alph", {"paris", boolean_word("concept", "city:Paris")});
    rux_concept_types *table = build_from(dir, "place:city\n", "P.alph");
    ASSERT_NE(table, nullptr);
    const std::string bytes = written(table);
    rm_rux_concept_types(table, 0);
    // Pins the layout the offsets rely on: 3 types, 2 words, word 0 untyped and word 1 of type 2,
    // city. If the format changes, the test stops here instead of damaging some other field.
    ASSERT_EQ(bytes.substr(0, 16), qv_test::le32(3) + qv_test::le32(2) + qv_test::le32(0) + qv_test::le32(2));
    for (const DamageCase &c : kDamages) {
        SCOPED_TRACE(c.title);
        std::string damaged = bytes;
        // Four bytes replace four, so the length stays the same and the refusal comes from the
        // value, not from a short file.
        damaged.replace(c.offset, 4, qv_test::le32(c.value));
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(damaged), nullptr);
        EXPECT_EQ(errors.last(), "Corrupt concept type file");
    }

    // Child and parent lists: the tables' own layouts follow the two indexes; a child id
    // past the type count or a count longer than its list is found after reading.
    rux_concept_types *edited = read_bytes(bytes);
    ASSERT_NE(edited, nullptr);
    // Row 1 is place, whose only child is city, id 2; 7 is past the count of 3.
    set_at_dl2_tab(edited->children, 1, 0, 7);
    const std::string bad_child = written(edited);
    // The child is put back first, so that the second image carries only the wrong parent count.
    set_at_dl2_tab(edited->children, 1, 0, 2);
    // City, id 2, has one parent in its list but now claims two.
    set_at_dl_tab(edited->nb_parents, 2, 2);
    const std::string long_count = written(edited);
    rm_rux_concept_types(edited, 0);
    for (const std::string &damaged : {bad_child, long_count}) {
        ErrorRecorder errors;
        EXPECT_EQ(read_bytes(damaged), nullptr);
        EXPECT_EQ(errors.last(), "Corrupt concept type file");
    }
}

}  // namespace
