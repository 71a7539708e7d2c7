// The alphabet shell's contract, one body run over every kind a test program registers:
// letters and texts, additions, the stream record, shared references and, for a kind with a
// relocator, its memory image. A program includes this in one test file and instantiates
// AlphabetKinds with contract_cases(its registration call, its fixtures): a registered kind
// without a fixture, or a fixture whose kind is not registered, fails there.
#pragma once

#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/tests/alph_test_support.h"

namespace alph_test {

struct contract_case {
    std::string name;                           // the kind's registered name, or the fixture's tag
    alph_o_kind row;                            // the registry's row; tag only when not registered
    const kind_fixture *fixture;                // null when the kind has none
    bool registered;
};

inline void PrintTo(const contract_case &c, std::ostream *os)
{
    *os << c.name;
}

// Every registered kind with its fixture, then every fixture of an unregistered kind.
// Registers first: the test environments run only after the parameters are taken.
inline std::vector<contract_case> contract_cases(int (*register_kinds)(),
                                                 const std::vector<const std::vector<kind_fixture> *> &fixtures)
{
    register_kinds();
    auto fixture_of = [&](uint32_t tag) -> const kind_fixture * {
        for (const std::vector<kind_fixture> *list : fixtures)
            for (const kind_fixture &f : *list)
                if (f.tag == tag)
                    return &f;
        return nullptr;
    };
    std::vector<contract_case> cases;
    for (const alph_o_kind &row : alph_o_kinds())
        cases.push_back({row.name, row, fixture_of(row.tag), true});
    for (const std::vector<kind_fixture> *list : fixtures)
        for (const kind_fixture &f : *list)
            if (find_alph_o_kind(f.tag) == nullptr)
                cases.push_back({"unregistered_" + std::to_string(f.tag), {f.tag, "", nullptr, nullptr}, &f, false});
    return cases;
}

inline std::string contract_case_name(const ::testing::TestParamInfo<contract_case> &info)
{
    return info.param.name;
}

// The texts and answers of the held letters, the same in a and in a copy of it.
inline void expect_holds(alph_o *a, const kind_fixture &f)
{
    for (const letter_text &held : f.held) {
        SCOPED_TRACE(held.text);
        EXPECT_EQ(inString_alph_o(a, held.text, nullptr), f.finds_held ? held.letter : QV_NONE);
        EXPECT_EQ(text_of(a, held.letter), held.text_back());
    }
}

}  // namespace alph_test

class AlphabetKinds : public ::testing::TestWithParam<alph_test::contract_case> {
protected:
    const alph_test::kind_fixture &fixture() const { return *GetParam().fixture; }
    // A new alphabet of the parameter's kind holding the fixture's letters, or null (the
    // test then stops: the fixture test says why).
    alph_o *make() const { return GetParam().fixture != nullptr ? fixture().make() : nullptr; }
};

TEST_P(AlphabetKinds, AreRegisteredAndHaveAFixture)
{
    EXPECT_TRUE(GetParam().registered) << "fixture of kind " << GetParam().row.tag << " whose kind is not registered";
    EXPECT_NE(GetParam().fixture, nullptr) << "kind " << GetParam().name << " (" << GetParam().row.tag
                                           << ") has no fixture";
}

TEST_P(AlphabetKinds, GiveBackTheTextOfEveryNumberTheyHandOut)
{
    alph_o *a = make();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(get_object_type_alph_o(a), GetParam().row.tag);
    EXPECT_EQ(nbStrings_alph_o(a), fixture().nb_letters);
    for (const alph_test::letter_text &held : fixture().held) {
        SCOPED_TRACE(held.text);
        EXPECT_EQ(inString_alph_o(a, held.text, nullptr), fixture().finds_held ? held.letter : QV_NONE);
        EXPECT_EQ(inAddString_alph_o(a, held.text), held.letter);   // known: nothing added
        EXPECT_EQ(alph_test::text_of(a, held.letter), held.text_back());
    }
    for (const char *absent : fixture().absent)
        EXPECT_EQ(inString_alph_o(a, absent, nullptr), QV_NONE) << absent;
    for (uint32_t letter : fixture().textless)
        EXPECT_EQ(alph_test::text_of(a, letter), "<none>") << letter;
    EXPECT_EQ(nbStrings_alph_o(a), fixture().nb_letters);
    rm_alph_o(a, 0);
}

TEST_P(AlphabetKinds, NumberNewStringsAfterTheOthersOrRefuseThemWhenFrozen)
{
    alph_o *a = make();
    ASSERT_NE(a, nullptr);
    const alph_test::letter_text &added = fixture().added;
    const uint32_t letter = inAddString_alph_o(a, added.text);
    EXPECT_EQ(letter, added.letter);
    if (added.letter != QV_NONE) {
        EXPECT_EQ(inAddString_alph_o(a, added.text), added.letter);
        EXPECT_EQ(alph_test::text_of(a, added.letter), added.text_back());
    }
    EXPECT_EQ(nbStrings_alph_o(a), fixture().nb_after_add);
    rm_alph_o(a, 0);
}

TEST_P(AlphabetKinds, RoundTripThroughAStreamOrRefuseToWriteWithoutARecord)
{
    alph_o *a = make();
    ASSERT_NE(a, nullptr);
    // A kind that writes records has a reader for them, and only such a kind.
    EXPECT_EQ(a->slots.writeO != nullptr, GetParam().row.reader != nullptr);
    qv_test::ErrorRecorder errors;
    auto last_error = [] {
        return qv_test::ErrorRecorder::raised().empty() ? std::string() : qv_test::ErrorRecorder::raised().back().text;
    };
    std::string bytes = alph_test::written_bytes([&](FILE *file) { write_alph_o(file, a); });
    if (a->slots.writeO == nullptr) {
        EXPECT_TRUE(bytes.empty());
        ASSERT_FALSE(qv_test::ErrorRecorder::raised().empty());
        EXPECT_EQ(qv_test::ErrorRecorder::raised().back().text,
                  "Alphabet kind " + std::to_string(a->type) + " cannot be written.");
    } else {
        FILE *in = qv_test::stream_of(bytes);
        alph_o *back = read_alph_o(in);
        EXPECT_EQ(fgetc(in), EOF);   // the record was read to its end
        p_fclose(in);
        ASSERT_NE(back, nullptr) << last_error();
        EXPECT_EQ(back->type, a->type);
        EXPECT_EQ(nbStrings_alph_o(back), fixture().nb_letters);
        alph_test::expect_holds(back, fixture());
        if (a->slots.epsilon != nullptr) {
            EXPECT_EQ(back->slots.epsilon(back), a->slots.epsilon(a));
        }
        rm_alph_o(back, 0);
        EXPECT_TRUE(qv_test::ErrorRecorder::raised().empty()) << last_error();
    }
    rm_alph_o(a, 0);
}

TEST_P(AlphabetKinds, SharedShellLivesUntilItsLastReferenceGoes)
{
    alph_o *a = make();
    ASSERT_NE(a, nullptr);
    add_count_alph_o(a);
    add_count_alph_o(a);   // two holders
    rm_alph_o(a, 7);       // not the owner: nothing happens
    EXPECT_EQ(a->count, 2u);
    rm_alph_o(a, 0);
    EXPECT_EQ(a->count, 1u);
    const alph_test::letter_text &second = fixture().held.at(1);
    EXPECT_EQ(alph_test::text_of(a, second.letter), second.text_back());   // still whole
    rm_alph_o(a, 0);   // the last one frees kind object and shell (sanitizers watch)
}

TEST_P(AlphabetKinds, RelocateTheirImageAtAnotherAddressWhenTheyHaveOne)
{
    if (GetParam().row.relocator == nullptr)
        return;   // no image of its own
    alph_o *a = make();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->slots.memO, nullptr);
    ASSERT_NE(a->slots.serializeO, nullptr);
    const uint64_t size = a->slots.memO(a);
    ASSERT_EQ(size % 8, 0u);
    std::vector<uint64_t> built(size / 8 + 1, ~uint64_t{0});
    EXPECT_EQ(a->slots.serializeO(a, built.data()), size);
    std::vector<uint64_t> moved(built.begin(), built.begin() + static_cast<ptrdiff_t>(size / 8));
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    built.assign(built.size(), 0);   // nothing may still be read from where it was built
    alph_o *back = GetParam().row.relocator(moved.data(), &extent, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, a->type);
    EXPECT_EQ(back->object == a->object, false);
    alph_test::expect_holds(back, fixture());
    if (a->slots.epsilon != nullptr) {
        EXPECT_EQ(back->slots.epsilon(back), a->slots.epsilon(a));
    }
    rm_alph_o(back, 0);
    rm_alph_o(a, 0);
}
