// The English speller data kept in the source tree: it is what the builder makes from the
// word list, and its core loads and accepts its words with their phonetic codes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

const char *const kDataFiles[] = {
    "core.zip", "core.map", "core.checking", "core.fcheck", "core.ini", "cheap.phase",
    "phonetic.phase", "space.phase", "accents.alph", "speller.ini",
};

// Reads in binary so that byte comparisons are exact. A file that cannot be opened gives an empty
// string, which the rebuilding test then refuses.
std::string read_whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The words the data is made of, by the builder's rule.
std::vector<std::string> data_words()
{
    std::vector<std::string> kept;
    std::ifstream in("/usr/share/dict/american-english");
    size_t i = 0;
    // The counter moves on for every line, kept or not, so the sampling goes by line number in the
    // word list. Counting only kept words would choose a different set from the builder's.
    for (std::string line; std::getline(in, line); i++) {
        if (i % SPELLER_DATA_EVERY != 0 || line.size() < 2 || line.size() > SPELLER_DATA_MAX_LETTERS)
            continue;
        // Only plain lower-case letters pass, so names, words with an apostrophe and accented
        // words are left out.
        if (line.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            kept.push_back(line);
    }
    return kept;
}

// True when a path of the main automaton spells word on band 0 and ends on a final state;
// the paths of one letter may part by their phonetic letter, so every branch is followed.
bool main_accepts(fso *f, const std::string &word)
{
    // Holds all the states reachable after the letters read so far, beginning with the initial
    // state 0. A state may appear twice, which costs time but does not change the answer.
    std::vector<uint32_t> states = {0};
    fso_trans_iterator it(f);
    for (char c : word) {
        std::vector<uint32_t> next;
        for (uint32_t s : states)
            for (void *t = it.first(s); t != nullptr; t = it.next())
                if (f->slots.labelX(f, t, 0) == static_cast<unsigned char>(c))
                    next.push_back(f->slots.arrStateX(f, t));
        // When no branch carries the letter the set becomes empty and stays so, and the word is
        // refused at the end.
        states.swap(next);
    }
    for (uint32_t s : states)
        if (f->slots.stateType(f, s) != 0)
            return true;
    return false;
}

class SpellerDataTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(speller_test::register_speller_test_kinds()); }
};

// Any change to the builder, to the word list or to a stored format shows up here as a byte
// difference, and the kept files then have to be made again.
TEST_F(SpellerDataTest, RebuildingGivesTheCommittedBytes)
{
    qv_test::ScratchDir dir;
    FILE *list = fopen("/usr/share/dict/american-english", "r");
    ASSERT_NE(list, nullptr) << "the word list is missing: run scripts/deps.sh";
    ASSERT_EQ(save_speller_data(dir.path().c_str(), list, SPELLER_DATA_EVERY), 1);
    fclose(list);
    uint64_t total = 0;
    for (const char *name : kDataFiles) {
        SCOPED_TRACE(name);
        const std::string committed = read_whole(speller_test::english_data_file(name));
        // Without this check, two files that could not be read would both be empty strings and
        // compare as equal.
        ASSERT_FALSE(committed.empty());
        // Comparing inside a true-or-false check keeps a mismatch from printing both binary files
        // in the test output.
        EXPECT_TRUE(read_whole(dir.at(name)) == committed) << "regenerate with make_speller_data";
        total += committed.size();
    }
    // Keeps the ten data files together below one million bytes in the source tree.
    EXPECT_LT(total, 1000000u);
}

TEST_F(SpellerDataTest, TheCommittedCoreAcceptsItsWordsWithTheirCodes)
{
    speller_core *core = load_with_init_file_speller_core(speller_test::english_data_file("core.ini").c_str());
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(assert_struct_speller_core(core), 1);
    ASSERT_NE(core->checking_fso, nullptr);
    ASSERT_NE(core->fcheck, nullptr);
    EXPECT_NE(core->first_trans, nullptr);
    d_string *code = init_d_string(16);
    d_string *scratch = init_d_string(16);
    const std::vector<std::string> words = data_words();
    // A missing word list gives no words, and the loop below would then pass without checking
    // anything; this stops the test first.
    ASSERT_GT(words.size(), 1000u);
    std::string want;
    for (const std::string &w : words) {
        SCOPED_TRACE(w);
        EXPECT_NE(isin_at_dir_13(w.c_str(), core->fcheck), QV_NONE);
        // Tried on the letters alone, since the main automaton also carries phonetic symbols and
        // one word may run along several branches.
        ASSERT_TRUE(main_accepts(core->main_fso, w));
        ASSERT_EQ(apply_to_string_gene_map_fso(code, w.c_str(), core->gene_map, 1, scratch), 1);
        // The coder fills a buffer of exactly the word's length, one symbol per letter, so the
        // space has to be there before the call.
        want.assign(w.size(), '\0');
        english_phonetic_code(w.data(), static_cast<uint32_t>(w.size()), want.data());
        ASSERT_EQ(std::string(get_buff_d_string(code)), want);
    }
    // A listed word with "qq" added must fail, so the acceptance above does not come from an
    // automaton that takes any ending.
    EXPECT_FALSE(main_accepts(core->main_fso, words[0] + "qq"));
    free_d_string(code);
    free_d_string(scratch);
    rm_speller_core(core, 0);
}

TEST_F(SpellerDataTest, TheEnglishCoderGivesOneSymbolPerLetter)
{
    // The code keeps the length of the word, with '-' for letters that add no sound. In "kitten"
    // the vowels and the second t become '-', giving k-t--n. A vowel is kept at the start, as in
    // "apple". Letters that sound alike share a symbol, so "ggk" is one k followed by two dashes,
    // and "ph" gives f and a dash. Case makes no difference, as "Bath" shows.
    const std::pair<const char *, const char *> cases[] = {
        {"kitten", "k-t--n"}, {"check", "k--k-"}, {"phone", "f--n-"}, {"apple", "ap-l-"},
        {"city", "s-t-"},     {"Bath", "p-t-"},   {"x's", "x-s"},     {"zoo", "s--"},
        {"a", "a"},           {"dv", "tf"},       {"ggk", "k--"},
    };
    for (const auto &[word, want] : cases) {
        SCOPED_TRACE(word);
        std::string code(std::char_traits<char>::length(word), '\0');
        english_phonetic_code(word, static_cast<uint32_t>(code.size()), code.data());
        EXPECT_EQ(code, want);
    }
}

TEST_F(SpellerDataTest, TheAccentTableReadsAsAlphabetText)
{
    FILE *file = fopen(speller_test::english_data_file("accents.alph").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    qv_test::ErrorRecorder errors;
    accentuated_char *table = read_from_alphabet_file(file);
    // Closed before the table is looked at, so the table must hold all it needs by then.
    fclose(file);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(errors.count(), 0u);
    rm_accentuated_char(table, 0);
}

// The speller initialisation file names the core, three phases and the accent table by
// their bare names, read from the data folder.
TEST_F(SpellerDataTest, TheSpellerInitialisationFileBuildsAWholeSpeller)
{
    qv_test::ErrorRecorder errors;
    speller *sp = load_speller_with_init_file(speller_test::english_data_file("speller.ini").c_str());
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(errors.count(), 0u) << errors.last();
    ASSERT_NE(sp->core, nullptr);
    EXPECT_NE(sp->core->fcheck, nullptr);
    EXPECT_NE(sp->accents, nullptr);
    ASSERT_NE(sp->context, nullptr);
    EXPECT_EQ(sp->context->max_suggestions, 10u);
    EXPECT_FLOAT_EQ(sp->context->global_threshold, 3.0f);
    ASSERT_EQ(sp->context->nb_phases, 3u);
    const speller_phase *cheap = sp->context->phases[0];
    const speller_phase *phonetic = sp->context->phases[1];
    const speller_phase *space = sp->context->phases[2];
    EXPECT_EQ(cheap->mandatory, 1);
    // Four switches adding up to 4 means that all of them are on, each being 0 or 1.
    EXPECT_EQ(cheap->do_replacement + cheap->do_insertion + cheap->do_deletion + cheap->do_transposition, 4);
    EXPECT_EQ(cheap->do_phonetics, 0);
    EXPECT_EQ(phonetic->do_phonetics, 1);
    EXPECT_EQ(phonetic->phase_scale, 1);
    EXPECT_NE(space->do_whitespaceinsertion, 0);
    EXPECT_GT(space->maxstates, 0);
    // The core, the context with its phases and the accent table all came with the speller, and
    // none is released separately here.
    rm_speller(sp, 0);
}

TEST_F(SpellerDataTest, ATinySpellerHoldsItsCore)
{
    speller *sp = speller_test::make_tiny_speller(true);
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->core, nullptr);
    EXPECT_NE(sp->core->first_trans, nullptr);
    // The speller searches the core's own main automaton, not a copy, so this pointer must not be
    // used after the speller is released.
    EXPECT_EQ(sp->search_fso, sp->core->main_fso);
    rm_speller(sp, 0);
}

}   // namespace
