// The table of a shell's kinds: rows by tag in order of registration, the same row accepted
// again, another row for a taken tag refused, the capacity, and the one unknown-tag error of
// readers and relocators, raised once per failed look-up and never for a found row.
#include "qvstd/kind_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvtest/qv_test_support.h"

namespace {

// Declared but never defined: the registry holds pointers to functions that return a thing
// pointer, which needs no complete type. The 3 in thing_registry is its capacity in rows.
struct thing;
using thing_reader = thing *(*)(FILE *file);
using thing_relocator = thing *(*)(const void *image, uint64_t delta, int direction);
using thing_registry = kind_registry<thing_reader, thing_relocator, 3>;
using thing_kind = thing_registry::row;

// The tests compare the addresses of these functions and do not call them. Two readers with the
// same signature are needed to offer a row that differs in its reader alone.
thing *read_a(FILE *)
{
    return nullptr;
}

thing *read_b(FILE *)
{
    return nullptr;
}

thing *relocate_a(const void *, uint64_t, int)
{
    return nullptr;
}

// constexpr because the constinit registry below is built from it, and constinit refuses to
// compile without a constant initialiser. The %u in duplicate receives the tag: 7 gives "Thing
// kind 7 is already registered."
constexpr kind_registry_texts kTexts = {
    .unknown = "Unknown thing.",
    .duplicate = "Thing kind %u is already registered.",
    .full = "Too many thing kinds.",
};

// A registry is constant-initialised: whole before any code of the program runs.
constinit thing_registry static_registry(kTexts);

using qv_test::ErrorRecorder;

}  // namespace

TEST(KindRegistry, StartsEmptyAndFindsRowsByTagInOrderOfRegistration)
{
    // Holds in any order of tests, since they add their rows to registries of their own.
    EXPECT_TRUE(static_registry.rows().empty());
    thing_registry registry(kTexts);
    ErrorRecorder errors;
    // 7 goes in before 3, so that order of registration and order of tag give different results.
    EXPECT_EQ(registry.add({7, "seven", read_a, relocate_a}), 1);
    EXPECT_EQ(registry.add({3, nullptr, read_b, nullptr}), 1);
    ASSERT_EQ(registry.rows().size(), 2u);
    EXPECT_EQ(registry.rows()[0].tag, 7u);
    EXPECT_EQ(registry.rows()[1].tag, 3u);
    EXPECT_STREQ(registry.find(3)->name, "");   // a row without a name lists as ""
    // find returns the address of the stored row, not of a copy.
    EXPECT_EQ(registry.find(7), &registry.rows()[0]);
    EXPECT_EQ(registry.find(7)->relocator, relocate_a);
    EXPECT_EQ(registry.find(8), nullptr);
    EXPECT_EQ(errors.count(), 0u);   // find raises nothing
}

TEST(KindRegistry, TheSameRowAgainIsAcceptedAndAnotherRowForATakenTagIsRefused)
{
    thing_registry registry(kTexts);
    ErrorRecorder errors;
    ASSERT_EQ(registry.add({7, "seven", read_a, relocate_a}), 1);
    // Sameness is judged by tag, reader and relocator; the name does not count, and the first one
    // is kept.
    EXPECT_EQ(registry.add({7, "seven again", read_a, relocate_a}), 1);   // the same functions
    EXPECT_EQ(errors.count(), 0u);
    struct Case {
        const char *what;
        thing_kind row;
    };
    // Each row differs from the stored one in a single function. A null counts as a difference,
    // not as "leave as it is".
    const Case refused[] = {
        {"another reader", {7, "seven", read_b, relocate_a}},
        {"no relocator", {7, "seven", read_a, nullptr}},
        {"no reader", {7, "seven", nullptr, relocate_a}},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(registry.add(c.row), 0);
        // back() on an empty list is undefined, so the test must stop here if nothing was raised.
        // The recorder spans the loop, which is why the latest error is the one to read.
        ASSERT_FALSE(ErrorRecorder::raised().empty());
        EXPECT_EQ(ErrorRecorder::raised().back().code, QV_ERR_ERROR);
        EXPECT_EQ(ErrorRecorder::raised().back().text, "Thing kind 7 is already registered.");
    }
    ASSERT_EQ(registry.rows().size(), 1u);   // the first row stays as it was
    EXPECT_STREQ(registry.find(7)->name, "seven");
    EXPECT_EQ(registry.find(7)->reader, read_a);
    EXPECT_EQ(registry.find(7)->relocator, relocate_a);
}

TEST(KindRegistry, AFullRegistryRefusesANewTagButStillTakesAKnownRow)
{
    thing_registry registry(kTexts);
    ErrorRecorder errors;
    for (uint32_t tag = 1; tag <= 3; tag++)
        ASSERT_EQ(registry.add({tag, "t", read_a, nullptr}), 1);
    EXPECT_EQ(registry.add({4, "four", read_a, nullptr}), 0);
    EXPECT_EQ(errors.last(), "Too many thing kinds.");
    // The refused row is not stored in part.
    EXPECT_EQ(registry.find(4), nullptr);
    // A known tag needs no new row, so it is accepted even with all three in use.
    EXPECT_EQ(registry.add({2, "t", read_a, nullptr}), 1);
    EXPECT_EQ(registry.rows().size(), 3u);
}

TEST(KindRegistry, ReaderAndRelocatorLookUpsRaiseTheOneUnknownErrorForWhatTheyCannotServe)
{
    thing_registry registry(kTexts);
    registry.add({7, "both", read_a, relocate_a});
    registry.add({8, "read only", read_b, nullptr});
    registry.add({9, "image only", nullptr, relocate_a});
    struct Case {
        uint32_t tag;
        bool relocating;
        bool found;
    };
    // Each of the four tags is looked up both ways. A row whose wanted function is null fails just
    // like a tag that was never added: 8 has no relocator, 9 no reader, 10 no row.
    const Case cases[] = {
        {7, false, true}, {7, true, true},  {8, false, true},  {8, true, false},
        {9, false, false}, {9, true, true}, {10, false, false}, {10, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + (c.relocating ? " relocating" : " reading"));
        // A new recorder per case starts the count at zero, so the 1 below means one error from
        // this look-up.
        ErrorRecorder errors;
        const thing_kind *row = c.relocating ? registry.find_relocator(c.tag) : registry.find_reader(c.tag);
        if (c.found) {
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->tag, c.tag);
            EXPECT_EQ(errors.count(), 0u);
        } else {
            EXPECT_EQ(row, nullptr);
            // Ends the test before the lines below index an empty list.
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(ErrorRecorder::raised()[0].code, QV_ERR_ERROR);
            EXPECT_EQ(ErrorRecorder::raised()[0].text, "Unknown thing.");
        }
    }
}
