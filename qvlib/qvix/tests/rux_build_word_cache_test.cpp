// The build's word cache: every id and Boolean flag it gives is the one the word table gives
// for the same words in the same order, and the table it leaves writes the same P.alph, with
// more words than the cache holds, long words, tables that change, a parent that grows and
// refused allocations.
#include "qvix/build/rux_build_word_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string written(const rux_alph *table)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_rux_alph(table, f), 1); });
}

// Words as a tokenizer hands them out: frequent ones again and again, rare ones, upper
// case, Boolean terms, words of every length, just under, at and over the longest cached.
std::vector<std::string> token_stream(size_t n)
{
    const std::vector<std::string> common = {"the",  "of",        "The",  "a",       "xybt-topic-x104x97",
                                             "stbt-Size-XL", "xybt-", "a-b", "\xC3\xA9t\xC3\xA9", "AND"};
    std::mt19937 random(3);
    std::vector<std::string> words;
    for (size_t i = 0; i < n; i++) {
        switch (random() % 5) {
        case 4: {
            // Every length up to past the longest, of few letters: words that differ in one byte.
            std::string w(1 + random() % (RUX_BUILD_WORD_CACHE_LONGEST + 2), 'a');
            for (char &c : w)
                c = "abAB"[random() % 4];
            words.push_back(w);
            break;
        }
        case 0:
        case 1:
            words.push_back(common[random() % common.size()]);
            break;
        case 2:
            words.push_back("w" + std::to_string(random() % 60000));   // more than the cache holds
            break;
        default:
            words.push_back(std::string(RUX_BUILD_WORD_CACHE_LONGEST - 1 + random() % 3, 'L') +
                            std::to_string(random() % 50));
            break;
        }
    }
    return words;
}

struct CacheFree {
    void operator()(rux_build_word_cache *c) const { rm_rux_build_word_cache(c); }
};
using Cache = std::unique_ptr<rux_build_word_cache, CacheFree>;

// Each form of the look-up: in one call, and asked for then read once the tokenizer's buffer
// holds the next word (here overwritten before the read).
enum class Form { one_call, asked };

uint32_t id_by(Form form, rux_build_word_cache *cache, rux_alph *table, const std::string &w, d_string *scratch,
               int *boolean)
{
    if (form == Form::one_call)
        return get_id_rux_build_word_cache(cache, table, w.c_str(), w.size(), scratch, nullptr, boolean);
    std::string buffer = w;
    rux_build_word_ask ask;
    if (ask_rux_build_word_cache(cache, &ask, buffer.c_str(), buffer.size()) != 1) {
        EXPECT_TRUE(w.empty() || w.size() > RUX_BUILD_WORD_CACHE_LONGEST) << w;
        return get_id_rux_build_word_cache(cache, table, buffer.c_str(), buffer.size(), scratch, nullptr, boolean);
    }
    EXPECT_LE(w.size(), RUX_BUILD_WORD_CACHE_LONGEST);
    buffer.assign(buffer.size(), 'Z');
    return get_asked_rux_build_word_cache(cache, table, &ask, scratch, nullptr, boolean);
}

TEST(RuxBuildWordCache, GivesTheTablesIdsAndFlagsAndLeavesTheSameTable)
{
    for (const Form form : {Form::one_call, Form::asked}) {
        SCOPED_TRACE(form == Form::one_call ? "one call" : "asked");
        Cache cache(init_rux_build_word_cache());
        rux_alph *cached = init_rux_alph();
        rux_alph *direct = init_rux_alph();
        d_string *scratch = init_d_string(10);
        ASSERT_TRUE(cache != nullptr && cached != nullptr && direct != nullptr && scratch != nullptr);
        for (const std::string &w : token_stream(200000)) {
            int boolean = -1;
            const uint32_t id = id_by(form, cache.get(), cached, w, scratch, &boolean);
            std::string copy = w;
            const int want_boolean = is_valid_rux_boolean_term(copy.c_str());
            const uint32_t want = get_id_rux_alph(direct, copy.data(), 1, 1, 1, nullptr);
            ASSERT_EQ(id, want) << w;
            ASSERT_EQ(boolean, want_boolean) << w;
        }
        EXPECT_EQ(written(cached), written(direct));
        free_d_string(scratch);
        rm_rux_alph(direct, 0);
        rm_rux_alph(cached, 0);
    }
}

// Words that meet in one place of the cache do not push each other out: of words as many as
// three tenths of the cache's entries, a second pass finds most in the cache (a word found
// there is not copied into the scratch the table's path lowers). With one place a word, a
// quarter are missed (and each miss puts out another); with two, an eighth.
TEST(RuxBuildWordCache, WordsOfOnePlaceAreHeldSideBySide)
{
    Cache cache(init_rux_build_word_cache());
    rux_alph *table = init_rux_alph();
    d_string *scratch = init_d_string(10);
    ASSERT_TRUE(cache != nullptr && table != nullptr && scratch != nullptr);
    std::vector<std::string> words;
    for (uint32_t i = 0; i < (uint32_t{1} << RUX_BUILD_WORD_CACHE_BITS) * 3 / 10; i++)
        words.push_back("word" + std::to_string(i * 7 + 3));
    int boolean;
    for (const std::string &w : words)
        ASSERT_NE(get_id_rux_build_word_cache(cache.get(), table, w.c_str(), w.size(), scratch, nullptr, &boolean),
                  QV_NONE);
    size_t held = 0;
    for (const std::string &w : words) {
        strcpy_d_string(scratch, "-");
        const uint32_t id = get_id_rux_build_word_cache(cache.get(), table, w.c_str(), w.size(), scratch, nullptr,
                                                        &boolean);
        std::string copy = w;
        ASSERT_EQ(id, get_id_rux_alph(table, copy.data(), 0, 1, 0, nullptr)) << w;
        held += std::string(get_buff_d_string(scratch)) == "-" ? 1 : 0;
    }
    EXPECT_GT(held, words.size() * 85 / 100) << held;
    free_d_string(scratch);
    rm_rux_alph(table, 0);
}

// The ids of one table are never handed out for another, even one with the same words in
// another order; over a parent, whose growth shifts the child's ids, the cache stands aside.
TEST(RuxBuildWordCache, AnotherTableOrAGrowingParentGetsItsOwnIds)
{
    Cache cache(init_rux_build_word_cache());
    d_string *scratch = init_d_string(10);
    rux_alph *first = init_rux_alph();
    rux_alph *second = init_rux_alph();
    auto id_of = [&](rux_alph *table, const std::string &w) {
        int boolean = 0;
        return get_id_rux_build_word_cache(cache.get(), table, w.c_str(), w.size(), scratch, nullptr, &boolean);
    };
    EXPECT_EQ(id_of(first, "one"), 0u);
    EXPECT_EQ(id_of(first, "two"), 1u);
    EXPECT_EQ(id_of(second, "two"), 0u);
    EXPECT_EQ(id_of(first, "two"), 1u);
    EXPECT_EQ(id_of(second, "one"), 1u);

    rux_alph *child = init_rux_alph();
    child->parent = first;
    first->count++;
    EXPECT_EQ(id_of(child, "three"), 2u);   // after the parent's two
    std::string more = "more";
    get_id_rux_alph(first, more.data(), 1, 1, 1, nullptr);
    EXPECT_EQ(id_of(child, "three"), 3u);
    EXPECT_EQ(id_of(child, "more"), 2u);   // the parent's own word
    rm_rux_alph(child, 0);
    rm_rux_alph(second, 0);
    rm_rux_alph(first, 0);
    free_d_string(scratch);
}

// Each refused allocation gives QV_NONE and nothing cached; every later word still gets the
// table's id. Leaks show under the sanitizers.
TEST(RuxBuildWordCache, RefusedAllocationsGiveNoIdAndCacheNothing)
{
    const std::vector<std::string> words = {"alpha", "beta", "alpha", "Gamma", "beta"};
    for (uint64_t nth = 1; nth < 100; nth++) {
        SCOPED_TRACE(nth);
        Cache cache(init_rux_build_word_cache());
        rux_alph *table = init_rux_alph();
        d_string *scratch = init_d_string(2);
        ASSERT_TRUE(cache != nullptr && table != nullptr && scratch != nullptr);
        std::vector<uint32_t> got;
        bool refused = false;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation failing(nth);
            for (const std::string &w : words) {
                int boolean = 0;
                got.push_back(get_id_rux_build_word_cache(cache.get(), table, w.c_str(), w.size(), scratch, nullptr,
                                                          &boolean));
            }
            refused = failing.failed();
        }
        for (size_t i = 0; i < words.size(); i++) {
            std::string copy = words[i];
            const uint32_t want = get_id_rux_alph(table, copy.data(), 0, 1, 0, nullptr);
            if (got[i] != QV_NONE) {
                EXPECT_EQ(got[i], want) << words[i];
            }
            int boolean = 0;
            // Once the refusals are over the cache answers as the table does.
            EXPECT_EQ(get_id_rux_build_word_cache(cache.get(), table, words[i].c_str(), words[i].size(), scratch,
                                                  nullptr, &boolean),
                      get_id_rux_alph(table, copy.data(), 1, 1, 1, nullptr));
        }
        free_d_string(scratch);
        rm_rux_alph(table, 0);
        if (!refused)
            break;
    }
}

}  // namespace
