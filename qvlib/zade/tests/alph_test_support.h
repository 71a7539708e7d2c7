// Alphabets of every hash-table kind holding the same three words under the numbers 0, 1
// and 2, the fixtures of the shell contract (alph_contract.h) for these kinds, and small
// stream helpers, shared by the alphabet tests; a program that includes this registers the
// library's kinds before its tests run.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/zade_kinds.h"

namespace alph_test {

// The library's kinds, registered before any test runs as a program does at start-up.
class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_zade_kinds(), 1); }
};
inline ::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

enum class Kind { HashString, StaticHashString, HashAlph };

inline const char *const kWords[] = {"a", "bb", "ccc"};
constexpr uint32_t kNbWords = 3;

inline const char *name_of(Kind kind)
{
    switch (kind) {
    case Kind::HashString:
        return "HashString";
    case Kind::StaticHashString:
        return "StaticHashString";
    case Kind::HashAlph:
        return "HashAlph";
    }
    return "?";
}

constexpr Kind kAllKinds[] = {Kind::HashString, Kind::StaticHashString, Kind::HashAlph};

inline uint32_t tag_of(Kind kind)
{
    switch (kind) {
    case Kind::HashString:
        return ALPH_HASH_STRING;
    case Kind::StaticHashString:
        return ALPH_STATIC_HASH_STRING;
    case Kind::HashAlph:
        return ALPH_HASH_ALPH;
    }
    return 0;
}

// A table with the id mapping on holding the words, each numbered by its id.
inline hash_string *word_table()
{
    hash_string *table = init_hash_string(10, 0);
    set_id_mapping_hash_string(table);
    for (const char *word : kWords)
        add_if_absent_hash_string_id(word, table);
    return table;
}

// A new alphabet of the kind holding the words; released with rm_alph_o(a, 0).
inline alph_o *make_alphabet(Kind kind)
{
    switch (kind) {
    case Kind::HashString:
        return hash_string_to_alph_o(word_table());
    case Kind::StaticHashString: {
        hash_string *table = word_table();
        static_hash_string *frozen = hash_string_to_static_hash_string(table);
        free_hash_string(table);
        return static_hash_string_to_alph_o(frozen);
    }
    case Kind::HashAlph: {
        hash_alph *alph = init_hash_alph();
        for (uint32_t i = 0; i < kNbWords; i++)
            add_elt_hash_alph(alph, kWords[i], i);
        return hash_alph_to_alph_o(alph);
    }
    }
    return nullptr;
}

// What the shell contract may expect of one kind: an alphabet of the kind holding some
// letters, and how it answers. Programs list one fixture per kind they register.
struct letter_text {
    const char *text;              // given to inAddString
    uint32_t letter;               // the letter it gives
    const char *back = nullptr;    // the text the letter gives back; null: text itself
    const char *text_back() const { return back != nullptr ? back : text; }
};

struct kind_fixture {
    uint32_t tag;
    alph_o *(*make)();                    // a new alphabet holding `held`; released with rm_alph_o(a, 0)
    std::vector<letter_text> held;        // letters it holds (at least two)
    uint32_t nb_letters;                  // what nbStrings answers; QV_NONE: no letter list
    bool finds_held;                      // inString gives held letters; else QV_NONE for every text
    std::vector<const char *> absent;     // texts inString refuses
    std::vector<uint32_t> textless;       // letters that give no text
    letter_text added;                    // a new text for inAddString; letter QV_NONE: refused (frozen)
    uint32_t nb_after_add;                // nbStrings afterwards
};

inline std::vector<letter_text> held_words()
{
    std::vector<letter_text> held;
    for (uint32_t i = 0; i < kNbWords; i++)
        held.push_back({kWords[i], i});
    return held;
}

// The fixtures of this library's kinds, each alphabet holding the words.
inline const std::vector<kind_fixture> &zade_fixtures()
{
    static const std::vector<kind_fixture> fixtures = {
        {ALPH_HASH_STRING, [] { return make_alphabet(Kind::HashString); }, held_words(), kNbWords, true, {"zz"},
         {kNbWords, QV_NONE}, {"dddd", kNbWords}, kNbWords + 1},
        {ALPH_STATIC_HASH_STRING, [] { return make_alphabet(Kind::StaticHashString); }, held_words(), kNbWords, true,
         {"zz"}, {kNbWords, QV_NONE}, {"dddd", QV_NONE}, kNbWords},
        {ALPH_HASH_ALPH, [] { return make_alphabet(Kind::HashAlph); }, held_words(), kNbWords, true, {"zz"},
         {kNbWords, QV_NONE}, {"dddd", kNbWords}, kNbWords + 1},
    };
    return fixtures;
}

// The text the alphabet gives for a letter, or "<none>".
inline std::string text_of(alph_o *a, uint32_t letter)
{
    d_string *text = init_d_string(10);
    std::string result = getDString_alph_o(a, text, letter) == 1 ? get_buff_d_string(text) : "<none>";
    free_d_string(text);
    return result;
}

// Everything write put into a temporary stream, which is then closed with p_fclose.
template <typename Write>
std::string written_bytes(Write write)
{
    FILE *file = tmpfile();
    EXPECT_NE(file, nullptr);
    write(file);
    std::string bytes = qv_test::bytes_of_stream(file);
    p_fclose(file);
    return bytes;
}

inline std::string int32_bytes(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (int32_t value : values)
        for (int i = 0; i < 4; i++)
            bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> (8 * i)));
    return bytes;
}

}  // namespace alph_test
