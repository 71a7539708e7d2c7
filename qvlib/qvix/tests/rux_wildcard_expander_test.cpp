// The wildcard expander: building P.expo's dictionary from a word list, the file written,
// read back and refused, '*' patterns, union with shared ownership, and the regular-expression
// search over the word tables of an index and of a main/builder set, and the prefix search
// that answers exactly as that search does.
#include "qvix/index/rux_wildcard_expander.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_engine.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

namespace {

rux_wildcard_expander *build(const ScratchDir &dir, const std::string &name, const std::string &lines)
{
    return build_from_word_list_rux_wildcard_expander(dir.write(name, lines).c_str());
}

std::vector<std::string> expand(rux_wildcard_expander *expander, const char *pattern, uint32_t limit = QV_NONE)
{
    d_strings *out = init_d_strings(8);
    const uint32_t n = expand_string_rux_wildcard_expander(out, pattern, limit, expander);
    std::vector<std::string> words;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(out); i++)
        words.emplace_back(get_at_d_strings(nullptr, out, i));
    EXPECT_EQ(n, words.size());
    rm_d_strings(out, 0);
    return words;
}

std::string saved_bytes(const rux_wildcard_expander *expander)
{
    return qv_test::bytes_written_by([&](FILE *f) {
        EXPECT_EQ(write_file_type(f, 1, RUX_EXPANDER_TYPE), 1);
        EXPECT_EQ(write_rux_wildcard_expander(f, expander), 1);
    });
}

using Words = std::vector<std::string>;

// Reading the dictionary back needs the automaton kinds known.
class RuxWildcardExpander : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};

}   // namespace

TEST_F(RuxWildcardExpander, WordListBecomesASortedDictionaryMatchedByPatterns)
{
    ScratchDir dir;
    rux_wildcard_expander *e = build(dir, "words", "cherry\napple\nbanana\napricot\napple\navocado\n");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->count, 0);
    EXPECT_TRUE(qv_test::exists(dir.at("words.a0")));
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("words.a0")), "apple\napricot\navocado\nbanana\ncherry\n");
    EXPECT_EQ(expand(e, "A*"), (Words{"apple", "apricot", "avocado"}));   // the pattern is lower-cased
    EXPECT_EQ(expand(e, "a*", 2), (Words{"apple", "apricot"}));
    EXPECT_EQ(expand(e, "a*", 0), Words{});
    EXPECT_EQ(expand(e, "*an*"), (Words{"banana"}));
    EXPECT_EQ(expand(e, "cherry"), (Words{"cherry"}));
    EXPECT_EQ(expand(e, "z*"), Words{});
    rm_rux_wildcard_expander(e, 0);

    EXPECT_EQ(build_from_word_list_rux_wildcard_expander(dir.at("absent").c_str()), nullptr);
    rux_wildcard_expander *empty = build(dir, "empty", "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(expand(empty, "*"), Words{});
    rm_rux_wildcard_expander(empty, 0);
}

TEST_F(RuxWildcardExpander, FileRoundTripsAndStartsWithBothHeaders)
{
    ScratchDir dir;
    rux_wildcard_expander *e = build(dir, "words", "dog\ndot\ncat\n");
    ASSERT_NE(e, nullptr);
    const std::string path = dir.at("P.expo");
    ASSERT_EQ(save_rux_wildcard_expander(path.c_str(), e), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    EXPECT_EQ(bytes.substr(0, 16), qv_test::le32(1) + qv_test::le32(875987) + qv_test::le32(875987) + qv_test::le32(1));
    EXPECT_EQ(bytes, saved_bytes(e));

    rux_wildcard_expander *back = load_rux_wildcard_expander(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 1);
    EXPECT_EQ(expand(back, "do*"), (Words{"dog", "dot"}));
    // The index that loaded it frees it with itself (the sanitizer sees a leak otherwise).
    rux *index = init_rux();
    ASSERT_NE(index, nullptr);
    index->expander = back;
    rm_rux(index, 0);

    ErrorRecorder errors;
    EXPECT_EQ(save_rux_wildcard_expander(dir.at("no/such/dir").c_str(), e), 0);
    EXPECT_EQ(load_rux_wildcard_expander(dir.at("absent").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);   // a file that cannot be opened is no error
    rm_rux_wildcard_expander(e, 0);
}

TEST_F(RuxWildcardExpander, WriterReportsEveryFailingWrite)
{
    ScratchDir dir;
    rux_wildcard_expander *e = build(dir, "words", "alpha\nbeta\ngamma\n");
    ASSERT_NE(e, nullptr);
    const std::string whole =
        qv_test::run_write_failure_loop([&](FILE *f) { return write_rux_wildcard_expander(f, e) == 1; });
    EXPECT_EQ(whole, saved_bytes(e).substr(8));
    rm_rux_wildcard_expander(e, 0);
}

TEST_F(RuxWildcardExpander, DamagedFilesAreRefusedWithTheirReason)
{
    ScratchDir dir;
    rux_wildcard_expander *e = build(dir, "words", "one\ntwo\n");
    ASSERT_NE(e, nullptr);
    const std::string good = saved_bytes(e);
    rm_rux_wildcard_expander(e, 0);
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    };
    const Case cases[] = {
        {"other file type", qv_test::le32(1) + qv_test::le32(543) + good.substr(8), "Unknown file type in "},
        {"other record type", good.substr(0, 8) + qv_test::le32(875988) + good.substr(12), "Incorrect file type\n"},
        {"record version 2", good.substr(0, 12) + qv_test::le32(2) + good.substr(16), "Unknown version\n"},
        {"no record", good.substr(0, 8), "Incorrect file type\n"},
        {"empty", "", "Unknown file type in "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ErrorRecorder errors;
        EXPECT_EQ(load_rux_wildcard_expander(dir.write("bad", c.bytes).c_str()), nullptr);
        EXPECT_TRUE(errors.any_starts_with(c.error)) << errors.last();
    }
    // Every cut inside the automaton fails cleanly or reads a smaller dictionary, never crashes.
    for (size_t cut = 16; cut < good.size(); cut++) {
        ErrorRecorder errors;
        rux_wildcard_expander *part = load_rux_wildcard_expander(dir.write("cut", good.substr(0, cut)).c_str());
        if (part != nullptr)
            (void)expand(part, "*");
        rm_rux_wildcard_expander(part, 0);
    }
}

TEST_F(RuxWildcardExpander, UnionHoldsBothDictionariesAndSharesANullSidesPartner)
{
    ScratchDir dir;
    rux_wildcard_expander *a = build(dir, "a", "apple\nbanana\n");
    rux_wildcard_expander *b = build(dir, "b", "avocado\nbanana\ncherry\n");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    rux_wildcard_expander *both = union_rux_wildcard_expander(a, b);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->count, 1);
    EXPECT_EQ(expand(both, "*"), (Words{"apple", "avocado", "banana", "cherry"}));
    rm_rux_wildcard_expander(b, 0);
    rm_rux_wildcard_expander(both, 0);

    EXPECT_EQ(union_rux_wildcard_expander(nullptr, nullptr), nullptr);
    // A built expander (count 0) and a loaded one (count 1) alike: the second holder's
    // release leaves it alive and the first one's frees it, once (the sanitizer sees twice).
    const std::string path = dir.at("P.expo");
    ASSERT_EQ(save_rux_wildcard_expander(path.c_str(), a), 1);
    rux_wildcard_expander *loaded = load_rux_wildcard_expander(path.c_str());
    ASSERT_NE(loaded, nullptr);
    for (rux_wildcard_expander *one : {a, loaded}) {
        rux_wildcard_expander *same = union_rux_wildcard_expander(one, nullptr);
        EXPECT_EQ(same, one);
        EXPECT_EQ(one->count, 2);
        rm_rux_wildcard_expander(same, 7);   // not its owner: nothing happens
        EXPECT_EQ(one->count, 2);
        rm_rux_wildcard_expander(same, 0);
        EXPECT_EQ(expand(one, "b*"), (Words{"banana"}));
        rm_rux_wildcard_expander(one, 0);
    }
}

// ---------------------------------------------------------------- regular-expression search

namespace {

rux_alph *table_of(const std::vector<std::string> &words)
{
    rux_alph *table = init_rux_alph();
    for (const std::string &w : words) {
        std::string copy = w;
        get_id_rux_alph(table, copy.data(), 1, 0, 1, nullptr);
    }
    return table;
}

std::vector<uint32_t> search(rux *index, const char *pattern, uint32_t limit = RUX_MAX_WILDCARD_EXPANSIONS)
{
    dl_tab *out = init_dl_tab(1);
    const uint32_t n = limit == RUX_MAX_WILDCARD_EXPANSIONS
        ? pcre_expand_string_rux_wildcard_expander(out, pattern, index, nullptr)
        : pcre_expand_string_limit_rux_wildcard_expander(out, pattern, index, limit);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < n; i++)
        ids.push_back(static_cast<uint32_t>(get_at_dl_tab(out, i)));
    free_dl_tab(out);
    return ids;
}

}   // namespace

TEST(RuxWildcardSearch, MatchesWordsOfTheIndexButNeverBooleanTerms)
{
    rux index{};
    index.alph = table_of({"camera", "stbt-genre-x106", "c.m", "c.mera", "xybt-genre-x106", "comp", "computing",
                           "compute", "incomplete"});
    struct Case {
        const char *pattern;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {"^.*$", {0, 2, 3, 5, 6, 7, 8}},
        {"^c\\.m.*$", {2, 3}},          // an escaped dot is a dot
        {"^comp.*ing$", {6}},
        {"^comp", {5, 6, 7}},           // no end anchor is added
        {"comp", {5, 6, 7, 8}},         // unanchored: anywhere in the word
        {"^genre", {}},
        {"(", {}},                      // does not compile: nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(search(&index, c.pattern), c.ids);
    }
    EXPECT_EQ(search(&index, "^.*$", 0), std::vector<uint32_t>{});
    EXPECT_EQ(search(&index, "^.*$", 2), (std::vector<uint32_t>{0, 2}));
    rm_rux_alph(index.alph, 0);
}

TEST(RuxWildcardSearch, TheMaximumKeepsTheLowestWordNumbers)
{
    std::vector<std::string> words;
    for (int i = 0; i < 70; i++)
        words.push_back("comp" + std::to_string(1000 - i));   // the texts sort against the numbers
    words.insert(words.begin() + 10, "other");
    rux index{};
    index.alph = table_of(words);
    const std::vector<uint32_t> got = search(&index, "^comp");
    ASSERT_EQ(got.size(), 50u);
    std::vector<uint32_t> expected;
    for (uint32_t id = 0; expected.size() < 50; id++)
        if (id != 10)
            expected.push_back(id);
    EXPECT_EQ(got, expected);
    rm_rux_alph(index.alph, 0);
}

TEST(RuxWildcardSearch, MainAndBuilderSetNumbersTheBuildersWordsAfterTheMains)
{
    rux_alph *main_words = table_of({"apple", "apricot"});
    rux_alph *main_view = table_of({"unused"});   // the main component's table sits over the main words
    main_view->parent = main_words;
    rux_alph *builder_words = table_of({"banana", "avocado", "stbt-x-y"});
    rux main{}, builder{};
    main.alph = main_view;
    builder.alph = builder_words;
    rux *both[] = {&main, &builder};
    rux set{};
    set.kind = RUX_SET;
    set.components = both;
    set.nb_components = 2;
    EXPECT_EQ(search(&set, "^a"), (std::vector<uint32_t>{0, 1, 3}));
    EXPECT_EQ(search(&set, "^a", 2), (std::vector<uint32_t>{0, 1}));

    set.nb_components = 1;   // one component: its own table, parent ids first
    EXPECT_EQ(search(&set, "^(a|u)"), (std::vector<uint32_t>{0, 1, 2}));

    ErrorRecorder errors;
    rux *three[] = {&main, &builder, &builder};
    set.components = three;
    set.nb_components = 3;
    EXPECT_EQ(search(&set, "^a"), std::vector<uint32_t>{});
    EXPECT_EQ(errors.last(),
              "pcre_expand_string_to_term_ids_rux_wildcard_expander: only main/builder index set is supported");
    main_view->parent = nullptr;
    rm_rux_alph(main_view, 0);
    rm_rux_alph(main_words, 0);
    rm_rux_alph(builder_words, 0);
}

// A request's pattern that backtracks without end is refused for that request with an
// error, not left to run: no word is returned, even those matched before the limit was hit.
TEST(RuxWildcardSearch, PatternReachingTheMatchLimitIsRefusedWithAnError)
{
    rux index{};
    index.alph = table_of({"aa", std::string(40, 'a') + "b", "aaa"});
    ErrorRecorder errors;
    EXPECT_EQ(search(&index, "^(a+)+$"), std::vector<uint32_t>{});
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "Match limit exceeded in pattern \"^(a+)+$\".\n");
    EXPECT_EQ(search(&index, "^a+$"), (std::vector<uint32_t>{0, 2}));   // an ordinary pattern still runs
    EXPECT_EQ(errors.count(), 1u);
    rm_rux_alph(index.alph, 0);
}

// ---------------------------------------------------------------- prefixes without a regular expression

namespace {

std::vector<uint32_t> ids_of(dl_tab *out, uint32_t n)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < n; i++)
        ids.push_back(static_cast<uint32_t>(get_at_dl_tab(out, i)));
    return ids;
}

std::vector<uint32_t> regex_search(rux *index, const std::string &pattern, uint32_t limit)
{
    dl_tab *out = init_dl_tab(1);
    const std::vector<uint32_t> ids =
        ids_of(out, pcre_expand_string_limit_rux_wildcard_expander(out, pattern.c_str(), index, limit));
    free_dl_tab(out);
    return ids;
}

std::vector<uint32_t> fast_search(rux *index, const std::string &pattern, uint32_t limit, rux_engine *engine)
{
    dl_tab *out = init_dl_tab(1);
    const std::vector<uint32_t> ids =
        ids_of(out, expand_term_ids_rux_wildcard_expander(out, pattern.c_str(), index, limit, engine));
    free_dl_tab(out);
    return ids;
}

// Words over a small alphabet so that prefixes share long runs: dots, line feeds and
// carriage returns (which '.' and '$' treat apart), a two-byte letter, upper case, empty words,
// repeated texts and Boolean terms.
std::string random_word(std::mt19937 &random)
{
    static const char *const pieces[] = {"a", "b", "c", ".", "\n", "\r", "\xC3\xA9", "A", "-", "ab"};
    if (random() % 50 == 0)
        return random() % 2 == 0 ? "stbt-ab" : "xybt-a.b";
    std::string word;
    for (uint32_t n = random() % 7; n > 0; n--)
        word += pieces[random() % std::size(pieces)];
    return word;
}

// Patterns of every shape: prefix forms, which take the fast road, and near-misses that must
// stay with the regular expression.
std::string random_pattern(std::mt19937 &random)
{
    static const char *const literals[] = {"a", "b", "c", "\\.", "\xC3\xA9", "A", "-", "\\-", "\n", "ab"};
    std::string literal;
    for (uint32_t n = random() % 4; n > 0; n--)
        literal += literals[random() % std::size(literals)];
    static const char *const shapes[] = {
        "^%.*$", "^%.*", "^%.*$", "^%.*",   // prefixes, twice as often
        "^%", "%.*$", "^%.*a$", "^%.+$", "^%.*\\$", "^%\\d.*$", "^(%).*$", "^%b*.*$", "^%.*$$",
    };
    std::string pattern = shapes[random() % std::size(shapes)];
    pattern.replace(pattern.find('%'), 1, literal);
    return pattern;
}

rux_alph *random_table(std::mt19937 &random, uint32_t n)
{
    std::vector<std::string> words;
    for (uint32_t i = 0; i < n; i++)
        words.push_back(random_word(random));
    return table_of(words);
}

}   // namespace

TEST(RuxWildcardPrefix, GivesTheWordsAndOrderOfTheRegularExpressionSearch)
{
    std::mt19937 random(2024);
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    rux index{};
    index.alph = random_table(random, 3000);
    const uint32_t limits[] = {0, 1, 2, 7, 50, 100000};
    for (int round = 0; round < 3; round++) {
        // A grown table is looked up afresh: scanned once, then sorted again.
        if (round > 0)
            for (int i = 0; i < 200; i++) {
                std::string word = random_word(random);
                get_id_rux_alph(index.alph, word.data(), 1, 0, 1, nullptr);
            }
        for (int i = 0; i < 300; i++) {
            const std::string pattern = random_pattern(random);
            for (uint32_t limit : limits) {
                SCOPED_TRACE(testing::Message() << "pattern \"" << pattern << "\" limit " << limit);
                const std::vector<uint32_t> expected = regex_search(&index, pattern, limit);
                EXPECT_EQ(fast_search(&index, pattern, limit, nullptr), expected);
                // The first look-up scans, the later ones read the sorted order.
                for (int again = 0; again < 3; again++)
                    EXPECT_EQ(fast_search(&index, pattern, limit, engine), expected);
            }
        }
    }
    rm_rux_alph(index.alph, 0);
    rm_rux_engine(engine, 0);
}

TEST(RuxWildcardPrefix, AMainAndBuilderSetAndAReplacedTableAnswerAsTheRegularExpression)
{
    std::mt19937 random(77);
    rux_engine *engine = init_rux_engine();
    ASSERT_NE(engine, nullptr);
    rux_alph *main_words = random_table(random, 800);
    rux_alph *main_view = table_of({"unused"});
    main_view->parent = main_words;
    rux_alph *builder_words = random_table(random, 400);
    builder_words->parent = main_words;   // the builder's table sits over the main one
    rux main{}, builder{};
    main.alph = main_view;
    builder.alph = builder_words;
    rux *both[] = {&main, &builder};
    rux set{};
    set.kind = RUX_SET;
    set.components = both;
    set.nb_components = 2;
    for (int i = 0; i < 200; i++) {
        const std::string pattern = random_pattern(random);
        for (uint32_t limit : {1u, 3u, 50u, 5000u}) {
            SCOPED_TRACE(testing::Message() << "pattern \"" << pattern << "\" limit " << limit);
            const std::vector<uint32_t> expected = regex_search(&set, pattern, limit);
            for (int again = 0; again < 3; again++)
                EXPECT_EQ(fast_search(&set, pattern, limit, engine), expected);
        }
    }
    ErrorRecorder errors;
    rux *three[] = {&main, &builder, &builder};
    set.components = three;
    set.nb_components = 3;
    EXPECT_EQ(fast_search(&set, "^a.*$", 50, engine), std::vector<uint32_t>{});
    EXPECT_EQ(errors.last(),
              "pcre_expand_string_to_term_ids_rux_wildcard_expander: only main/builder index set is supported");
    main_view->parent = nullptr;
    builder_words->parent = nullptr;
    rm_rux_alph(main_view, 0);
    rm_rux_alph(builder_words, 0);
    rm_rux_alph(main_words, 0);

    // A table freed and another made, perhaps at the same address with the same counts: the
    // order of the first is never read for the second.
    for (int i = 0; i < 4; i++) {
        rux index{};
        std::mt19937 words(static_cast<unsigned>(i));
        index.alph = random_table(words, 500);
        for (const char *pattern : {"^a.*$", "^b.*", "^\\..*$", "^.*$"})
            for (int again = 0; again < 3; again++)
                EXPECT_EQ(fast_search(&index, pattern, 20, engine), regex_search(&index, pattern, 20)) << pattern;
        rm_rux_alph(index.alph, 0);
    }
    rm_rux_engine(engine, 0);
}
