// Fixtures of the speller tests: a tiny core built in memory from a handful of words (with
// or without its checking automata), the English data folder of the source tree, and a
// speller made over a core. Each call gives new objects the caller releases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"

namespace speller_test {

// Lower-case words with shared first letters and prefixes, silent and doubled letters.
inline const std::vector<const char *> &tiny_words()
{
    static const std::vector<const char *> words = {
        "a", "an", "and", "ant", "apple", "bat", "bath", "bee", "cat", "check", "city",
        "kitten", "phone", "the", "then", "zoo",
    };
    return words;
}

// The kinds a core's automata are read with; call from SetUp or SetUpTestSuite.
inline bool register_speller_test_kinds()
{
    return register_qvfs_kinds() == 1;
}

// A new core of words (tiny_words() by default), coded by the English coder; with_checking
// adds the deterministic checking automaton and fcheck. Null after a failure.
inline speller_core *make_tiny_core(bool with_checking, const std::vector<const char *> &words = tiny_words())
{
    EXPECT_TRUE(register_speller_test_kinds());
    speller_core *core = build_speller_core(words.data(), static_cast<uint32_t>(words.size()),
                                            english_phonetic_code, with_checking ? 1 : 0);
    EXPECT_NE(core, nullptr);
    return core;
}

// The English data folder kept in the source tree (its speller.ini names the other files).
inline std::string english_data_dir()
{
    return qv_test::source_path("qvlib/zedaziz/data/en");
}
inline std::string english_data_file(const std::string &name)
{
    return english_data_dir() + "/" + name;
}

}   // namespace speller_test
