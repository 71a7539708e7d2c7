// Fixtures of the speller tests: a tiny core built in memory from a handful of words (with
// or without its checking automata), the English data folder of the source tree, and a
// speller made over a core. Each call gives new objects the caller releases.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/tests/speller_kinds_support.h"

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

// The kinds a core's and a speller's objects are read with; call from SetUp or
// SetUpTestSuite. True (registering twice does nothing).
inline bool register_speller_test_kinds()
{
    ::register_speller_test_kinds();
    return true;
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

// A new speller over core. The speller takes its use of the core and gives it back with
// itself: the caller releases the speller (rm_speller) and not the core. Null after a failure
// (the core is then released here).
inline speller *make_speller_with_core(speller_core *core)
{
    speller *sp = core != nullptr ? new_speller() : nullptr;
    EXPECT_NE(sp, nullptr);
    if (sp == nullptr || set_core_speller(sp, core) != 1) {
        ADD_FAILURE() << "the speller refused its core";
        rm_speller(sp, 0);
        rm_speller_core(core, 0);
        return nullptr;
    }
    return sp;
}

// A new speller over a new tiny core; no phases.
inline speller *make_tiny_speller(bool with_checking)
{
    return make_speller_with_core(make_tiny_core(with_checking));
}

// A new speller over a core of words (tiny_words() by default) with the English data's
// cheap phase (one edit away); null after a failure.
inline speller *make_speller_with_cheap_phase(const std::vector<const char *> &words = tiny_words(),
                                              bool with_checking = true)
{
    speller *sp = make_speller_with_core(make_tiny_core(with_checking, words));
    if (sp == nullptr)
        return nullptr;
    FILE *file = fopen(english_data_file("cheap.phase").c_str(), "r");
    speller_phase *phase = file != nullptr ? read_ascii_speller_phase(file) : nullptr;
    if (file != nullptr)
        fclose(file);
    if (phase == nullptr || set_phase_speller(sp, phase, 0) != 1) {
        ADD_FAILURE() << "the cheap phase did not read or was refused";
        rm_speller(sp, 0);
        return nullptr;
    }
    return sp;
}

// A new tiny speller with the cheap phase; null after a failure.
inline speller *make_tiny_speller_with_cheap_phase(bool with_checking)
{
    return make_speller_with_cheap_phase(tiny_words(), with_checking);
}

}   // namespace speller_test
