// The word table: ids and texts, parent tables, growth of the word hash, freezing, copies
// and merges, the case rule, P.alph written and read back (exact tail bytes, failing
// devices, truncated and damaged files, refused allocations) and the alphabet wrapper.
#include "qvix/index/rux_alph.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/static_hash_string.h"

using qv_test::ErrorRecorder;

namespace {

// Adds (or looks up) a word through a private copy, as the builder does with token texts.
uint32_t add(rux_alph *table, const std::string &word, int normalise = 0)
{
    // The call takes a writable pointer and may lower the bytes in place, hence the copy. The
    // first flag allows an add and the last one asks for the text to be stored; a word already
    // present just gives back its id.
    std::string text = word;
    return get_id_rux_alph(table, text.data(), 1, normalise, 1, nullptr);
}

// Looks a word up with both the add and the store flag off, so an unknown word gives QV_NONE and
// leaves the table as it was. The engine matters only to tests that normalise through an installed
// character normaliser.
uint32_t find(rux_alph *table, const std::string &word, int normalise = 0, rux_engine *engine = nullptr)
{
    std::string text = word;
    return get_id_rux_alph(table, text.data(), 0, normalise, 0, engine);
}

std::string text_of(const rux_alph *table, uint32_t id)
{
    // An id without a text gives a null pointer, from which a std::string must not be built. The
    // marker lets tests compare a missing text like an ordinary one.
    const char *text = get_string_rux_alph(table, id);
    return text != nullptr ? text : "<none>";
}

// Ids follow the order of the list from 0 as long as the words differ and none is empty, since a
// repeated or empty word takes no id. The caller owns one use of the table and gives it up with
// rm_rux_alph.
rux_alph *table_of(const std::vector<std::string> &words)
{
    rux_alph *table = init_rux_alph();
    for (const std::string &w : words)
        add(table, w);
    return table;
}

std::string written(const rux_alph *table)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_rux_alph(table, f), 1); });
}

// Gives null when the bytes are refused; otherwise the caller owns the new table.
rux_alph *read_back(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *f) { return read_rux_alph(f); });
}

}  // namespace

TEST(RuxAlph, GivesIdsInOrderAndStoresEachTextOnce)
{
    rux_alph *table = init_rux_alph();
    EXPECT_EQ(add(table, "alpha"), 0u);
    EXPECT_EQ(add(table, "beta"), 1u);
    // The text size is noted so that the second add of "alpha" can be shown to store nothing, not
    // merely to return the old id.
    const uint32_t bytes = table->nb_bytes;
    EXPECT_EQ(add(table, "alpha"), 0u);
    EXPECT_EQ(table->nb_bytes, bytes);
    EXPECT_EQ(table->nb_ids, 2u);
    EXPECT_EQ(find(table, "beta"), 1u);
    EXPECT_EQ(find(table, "gamma"), QV_NONE);
    EXPECT_EQ(text_of(table, 0), "alpha");
    EXPECT_EQ(text_of(table, 1), "beta");
    EXPECT_EQ(text_of(table, 2), "<none>");
    EXPECT_EQ(table->nb_offsets, 2u);
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, ChildIdsFollowTheParentsAndParentWordsComeFirst)
{
    rux_alph *parent = table_of({"a", "b", "c"});
    rux_alph *child = init_rux_alph();
    // The child takes over the single use that table_of left on the parent, so this test must not
    // release the parent itself.
    child->parent = parent;
    EXPECT_EQ(add(child, "b"), 1u);      // the parent's id, nothing added to the child
    EXPECT_EQ(child->nb_ids, 0u);
    EXPECT_EQ(add(child, "new"), 3u);    // the child's first own id seen as parent N + 0
    EXPECT_EQ(add(child, "next"), 4u);
    EXPECT_EQ(find(child, "next"), 4u);
    // Ids below the parent's 3 words are answered by the parent, and the rest by the child after
    // taking 3 away: id 3 is the child's text 0. With two words of its own the child ends at id 4,
    // so 5 has no text.
    EXPECT_EQ(text_of(child, 0), "a");
    EXPECT_EQ(text_of(child, 3), "new");
    EXPECT_EQ(text_of(child, 5), "<none>");
    rm_rux_alph(child, 0);   // releases the parent with it
}

TEST(RuxAlph, NormalisingLowersWordsInPlaceButNotBooleanTerms)
{
    rux_alph *table = init_rux_alph();
    std::string word = "HeLLo";
    EXPECT_EQ(get_id_rux_alph(table, word.data(), 1, 1, 1, nullptr), 0u);
    EXPECT_EQ(word, "hello");
    // The lookup lowers its key first and meets the stored "hello". The next line looks up the raw
    // bytes and misses, because the table itself compares case exactly.
    EXPECT_EQ(find(table, "HELLO", 1), 0u);
    EXPECT_EQ(find(table, "HELLO", 0), QV_NONE);
    std::string term = "stbt-Color-x82";
    EXPECT_EQ(get_id_rux_alph(table, term.data(), 1, 1, 1, nullptr), 1u);
    EXPECT_EQ(term, "stbt-Color-x82");
    EXPECT_EQ(text_of(table, 1), "stbt-Color-x82");
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, AnInstalledCharacterNormaliserGivesTheKeyAndLeavesTheWord)
{
    character_normalizer *normalizer = init_character_normalizer();
    for (uint32_t b = 1; b < 256; b++) {
        // A replacement is a NUL-terminated string, here one byte long. Capitals move up by 32, so
        // 'A' (65) maps to 'a' (97), and other bytes map to themselves.
        const char replacement[2] = {static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b), 0};
        ASSERT_EQ(add_mapping_character_normalizer(normalizer, b, replacement), 0);
    }
    // This replaces the mapping of 'e' alone. Plain lowering would give "hello", so the stored
    // "hEllo" proves that the normaliser made the key. A mapping is applied once per byte: 'E'
    // would still give 'e', not 'E' again.
    add_mapping_character_normalizer(normalizer, 'e', "E");
    set_global_character_normalizer(normalizer);
    rux_engine *engine = init_rux_engine();
    rux_alph *table = init_rux_alph();
    std::string word = "Hello";
    EXPECT_EQ(get_id_rux_alph(table, word.data(), 1, 1, 1, engine), 0u);
    EXPECT_EQ(word, "Hello");
    EXPECT_EQ(text_of(table, 0), "hEllo");
    EXPECT_EQ(find(table, "HeLLO", 1, engine), 0u);   // h E l l o, as stored
    // The normaliser is a process-wide setting, so it is taken out before the test ends to keep it
    // from reaching the tests that follow.
    set_global_character_normalizer(nullptr);
    rm_rux_alph(table, 0);
    rm_rux_engine(engine, 0);
}

TEST(RuxAlph, TheWordHashGrowsAtFourFifthsKeepingEveryId)
{
    rux_alph *small = table_of({"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9"});
    rux_alph *table = copy_rux_alph(small);   // a word hash of N buckets
    ASSERT_NE(table, nullptr);
    const uint32_t buckets = table->words->nb_buckets;
    uint32_t n = table->nb_ids;
    // The words go on from w10, so the number in a word is also its id. Adding stops at the first
    // key count that reaches four fifths of the buckets: with 13 buckets the bound is 10.4, so the
    // 11th key ends the loop. After it, n is the next free id.
    for (; table->words->nb_keys < 0.8 * buckets; n++)
        ASSERT_EQ(add(table, "w" + std::to_string(n)), n);
    EXPECT_EQ(table->words->nb_buckets, buckets);   // the rebuild comes with the next new word
    EXPECT_EQ(add(table, "w" + std::to_string(n)), n);
    EXPECT_GT(table->words->nb_buckets, buckets);
    for (uint32_t id = 0; id <= n; id++)
        EXPECT_EQ(find(table, "w" + std::to_string(id)), id);
    rm_rux_alph(small, 0);
    rm_rux_alph(table, 0);
}

// A new table holds each word once, in its texts, and chains the ids: after growing several
// times it must find every word, and its file must hold the hash a hash_string given the
// words in id order writes; read back, it keeps growing from that hash; frozen, it keeps its
// buckets and answers alike.
TEST(RuxAlphFile, ANewTableWritesTheHashOfItsWordsGivenInIdOrder)
{
    rux_alph *small = table_of({"w0", "w1", "w2"});
    rux_alph *table = copy_rux_alph(small);   // a few buckets: the chains fill and grow
    ASSERT_NE(table, nullptr);
    const uint32_t first_buckets = table->words->nb_buckets;
    std::vector<std::string> words = {"w0", "w1", "w2"};
    for (uint32_t n = 3; n < 3000; n++) {
        // Words must differ for each to get id n. The factor and the modulus share no divisor and
        // n stays below the modulus, so the closing number never repeats. For n = 3 it is 23757 %
        // 10007 = 3743, and the word is "gddd3743". The run of 0 to 6 letters varies the length.
        words.push_back("g" + std::string(n % 7, 'a' + static_cast<char>(n % 26)) + std::to_string(n * 7919 % 10007));
        ASSERT_EQ(add(table, words.back()), n);
        ASSERT_EQ(add(table, words[n / 2]), n / 2);   // known words keep their id
    }
    EXPECT_GT(table->words->nb_buckets, 4 * first_buckets);
    for (uint32_t id = 0; id < words.size(); id++)
        ASSERT_EQ(find(table, words[id]), id);
    // "w" is the beginning of stored words, and the next key is a stored word with one byte more.
    // Both would be found by a comparison that stopped at the shorter length.
    EXPECT_EQ(find(table, "w"), QV_NONE);
    EXPECT_EQ(find(table, words.back() + "x"), QV_NONE);

    hash_string *expected = init_hash_string(table->words->nb_buckets - 1, 0);   // the prime above the size
    // The two hashes can only give equal bytes with equal bucket counts, so this is settled before
    // any word is added.
    ASSERT_EQ(expected->nb_buckets, table->words->nb_buckets);
    for (uint32_t id = 0; id < words.size(); id++)
        ASSERT_NE(add_elt_hash_string(expected, words[id].c_str(), id), HASH_STRING_ADD_FAILED);
    const std::string hash = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_hash_string(f, expected), 1); });
    free_hash_string(expected);
    const std::string bytes = written(table);
    EXPECT_EQ(bytes.size(), file_size_rux_alph(table));
    ASSERT_GT(bytes.size(), 4 + hash.size());
    // The file opens with the four-byte word count, and the hash follows directly.
    EXPECT_EQ(bytes.substr(4, hash.size()), hash);

    rux_alph *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(written(back), bytes);
    // Ids 0 to 2999 are taken, so the table read back must give 3000 next. The "v" keeps these
    // words apart from the earlier ones, which start with "w" or "g".
    for (uint32_t n = 3000; n < 4000; n++)
        ASSERT_EQ(add(back, "v" + std::to_string(n)), n);
    for (uint32_t id = 0; id < words.size(); id++)
        ASSERT_EQ(find(back, words[id]), id);

    // The count is read before freezing, because freezing moves the words to frozen_words and
    // leaves words null.
    const uint32_t buckets = table->words->nb_buckets;
    ASSERT_EQ(freeze_rux_alph(table), 1);
    EXPECT_EQ(table->frozen_words->nb_buckets, buckets);
    for (uint32_t id = 0; id < words.size(); id++)
        ASSERT_EQ(find(table, words[id]), id);
    EXPECT_EQ(find(table, words.back() + "x"), QV_NONE);
    rm_rux_alph(back, 0);
    rm_rux_alph(small, 0);
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, AFrozenTableAnswersLikeItsSourceAndRefusesNewWords)
{
    rux_alph *table = table_of({"one", "two", "three"});
    ASSERT_EQ(freeze_rux_alph(table), 1);
    // Freezing a frozen table succeeds and changes nothing, so callers need not check first.
    EXPECT_EQ(freeze_rux_alph(table), 1);
    EXPECT_EQ(table->words, nullptr);
    EXPECT_EQ(find(table, "two"), 1u);
    EXPECT_EQ(add(table, "three"), 2u);   // present: nothing to add
    EXPECT_EQ(find(table, "four"), QV_NONE);
    // The exit happens in a child process of the test, so the table here is still alive and has to
    // be released below. The empty pattern accepts any message.
    EXPECT_EXIT(add(table, "four"), testing::ExitedWithCode(1), "");
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, AddingWithoutStoringEndsTheProcess)
{
    rux_alph *table = init_rux_alph();
    std::string word = "lost";
    // Adding with the store flag off would create an id that could not be turned back into its
    // word, so the table ends the process instead of returning an error.
    EXPECT_EXIT(get_id_rux_alph(table, word.data(), 1, 0, 0, nullptr), testing::ExitedWithCode(1),
                "lose round trip mapping\n");
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, UseCountsAreDroppedBeforeTheTableGoes)
{
    rux_alph *table = table_of({"x"});
    // Three uses are set by hand. Two releases only bring the count down to 1, and the lookup
    // shows the table still works; the third release is the one that frees it.
    table->count = 3;
    rm_rux_alph(table, 0);
    rm_rux_alph(table, 0);
    EXPECT_EQ(table->count, 1);
    EXPECT_EQ(find(table, "x"), 0u);
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, CopyKeepsIdsAndReportsLostTexts)
{
    rux_alph *table = table_of({"k", "l", "m"});
    ASSERT_EQ(freeze_rux_alph(table), 1);
    rux_alph *copy = copy_rux_alph(table);   // an editable copy of a frozen table
    ASSERT_NE(copy, nullptr);
    for (uint32_t id = 0; id < 3; id++)
        EXPECT_EQ(text_of(copy, id), text_of(table, id));
    EXPECT_EQ(add(copy, "n"), 3u);
    rm_rux_alph(copy, 0);

    // Offset 0 stands for "no text": the text block begins with a NUL byte, so real texts start at
    // offset 1. The copy has to fail as a whole here, since skipping id 1 would shift the ids
    // after it.
    set_at_dl_tab(table->offsets, 1, 0);   // id 1 loses its text
    ErrorRecorder errors;
    EXPECT_EQ(copy_rux_alph(table), nullptr);
    EXPECT_EQ(errors.last(), "sladkf;jqwopeldjfl32d");
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, AuxiliaryWordsTakeTheNextMainIdsInTheirOrder)
{
    rux_alph *main = table_of({"a", "b"});
    rux_alph *aux = init_rux_alph();
    aux->parent = main;
    // Releasing aux also drops a use of its parent, and the test releases main itself at the end.
    // Without this extra use, that last release would touch freed memory.
    main->count++;
    add(aux, "y");
    add(aux, "z");
    add(aux, "x");
    rux_alph *other = table_of({"z"});
    // The order matters. Had main known z earlier, aux would have taken the parent's id for it. As
    // it is, aux numbered y, z, x as 2, 3, 4, and main now gives z the id 2. The append keeps that
    // 2 and gives y and x the next ids, 3 and 4, so the ids aux handed out no longer hold in main.
    add(main, "z");   // main learns z on its own first
    ASSERT_EQ(append_aux_to_main_rux_alph(main, aux), 1);
    EXPECT_EQ(find(main, "y"), 3u);
    EXPECT_EQ(find(main, "z"), 2u);
    EXPECT_EQ(find(main, "x"), 4u);
    // The check asks whether the first table holds the words of the second. Main has z, while the
    // other table lacks a, so swapping the arguments turns the answer.
    EXPECT_EQ(inclusive_check_rux_alph(main, other, nullptr), 1);
    EXPECT_EQ(inclusive_check_rux_alph(other, main, nullptr), 0);

    ASSERT_EQ(freeze_rux_alph(main), 1);
    ErrorRecorder errors;
    EXPECT_EQ(append_aux_to_main_rux_alph(main, aux), 0);
    EXPECT_EQ(errors.last(), "can't append to static alph");
    rm_rux_alph(other, 0);
    rm_rux_alph(aux, 0);
    rm_rux_alph(main, 0);
}

TEST(RuxAlph, BooleanTermsFindTheirStandardForm)
{
    rux_alph *table = table_of({"xybt-genre-x65", "stbt-genre-x65", "xybt-genre-x66", "plain"});
    // The standard form has the same name and value under the "stbt" prefix, so id 0 leads to id
    // 1. Id 2 gives QV_NONE because its "stbt" form was never added, and id 9 because the table
    // has no such word.
    EXPECT_EQ(boolean_term_to_std_boolean_term(table, 0, nullptr), 1u);
    EXPECT_EQ(boolean_term_to_std_boolean_term(table, 2, nullptr), QV_NONE);
    EXPECT_EQ(boolean_term_to_std_boolean_term(table, 9, nullptr), QV_NONE);
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, WordTypesMarkTagWords)
{
    // A tag word ends in an underscore and has only capitals and underscores before it. A
    // lower-case letter or a digit rules a word out, and so does a missing final underscore.
    const std::pair<const char *, int> cases[] = {
        {"PERSON_", 1}, {"_", 1}, {"A_B_", 1}, {"PERSON", 0}, {"Person_", 0}, {"PER5ON_", 0}, {"", 0},
    };
    for (const auto &[word, type] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(get_word_type_rux_alph(word), type);
    }
    rux_alph *table = table_of({"word", "TAG_"});
    EXPECT_EQ(table->types->buff[0], 0);
    EXPECT_EQ(table->types->buff[1], 1);
    rm_rux_alph(table, 0);
}

TEST(RuxAlph, TheCaseRuleKeepsBooleanValuesUpToWhiteSpace)
{
    // In the fourth case the dash at index 9 follows "xybt", so "A-B" is kept up to the tab and
    // lowering resumes with "AND". In "XYB-T" only three letters stand before the dash, so no
    // value starts and the T is lowered.
    const std::pair<const char *, const char *> cases[] = {
        {"Hello World", "hello world"},
        {"XYBT-Color-RED Rest", "xybt-Color-RED rest"},
        {"STBT-Size-XL", "stbt-Size-XL"},
        {"find xybt-A-B\tAND c", "find xybt-A-B\tand c"},
        {"ab-CD", "ab-cd"},
        {"XYB-T", "xyb-t"},
        {"xybt", "xybt"},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        d_string *text = strdup_d_string(in);
        to_lower_case_d_string_rux(text);
        EXPECT_STREQ(text->buff, out);
        free_d_string(text);
        // The rule has one entry for a d_string and one for a plain C string, and both must give
        // the same result.
        std::string plain = in;
        to_lower_case_rux(plain.data());
        EXPECT_EQ(plain, out);
    }
}

// The rule as written, byte by byte through the C library: what the table-driven pass
// must give in every locale the program may have set.
std::string case_rule_by_calls(std::string text)
{
    for (size_t i = 0; i < text.size();) {
        // The character functions are defined only for unsigned char values and EOF; a plain char
        // above 127 could arrive negative.
        const auto c = static_cast<unsigned char>(text[i]);
        if (isalpha(c))
            text[i] = static_cast<char>(tolower(c));
        // The four bytes before the dash have already been lowered, so "XYBT-" counts as a prefix
        // too. The test on i comes first because i - 4 would wrap around near the start. In
        // "XYBT-RED Go" the dash is at 4, the value runs to the space at 8, and lowering resumes
        // at 9, giving "xybt-RED go".
        const bool value_follows =
            c == '-' && i >= 4 && (text.compare(i - 4, 4, "xybt") == 0 || text.compare(i - 4, 4, "stbt") == 0);
        i++;
        if (!value_follows)
            continue;
        while (i < text.size() && !isspace(static_cast<unsigned char>(text[i])))
            i++;
        if (i < text.size())
            i++;
    }
    return text;
}

TEST(RuxAlph, TheCaseRuleAndNormalisingLowerAsTheCLibraryDoesInEachLocale)
{
    // Pieces that meet the rule's turns: prefixes in both cases, dashes, every kind of
    // white space, and every byte but NUL.
    std::vector<std::string> pieces = {"xybt-", "stbt-", "XYBT-", "StBt-", "-", "--", " ", "\t", "\n", "\v",
                                       "\f", "\r", "xybt", "Word", "\xC3\x89" "COLE"};
    for (int b = 1; b < 256; b++)
        pieces.emplace_back(1, static_cast<char>(b));
    // The name is copied into a string because later setlocale calls may overwrite the buffer it
    // was returned in.
    const std::string saved = setlocale(LC_ALL, nullptr);
    for (const char *locale : {"C", "C.UTF-8", "POSIX"}) {
        // A locale the system does not have is skipped rather than failed.
        if (setlocale(LC_ALL, locale) == nullptr)
            continue;
        SCOPED_TRACE(locale);
        // The fixed seed gives each locale the same texts and makes a failure repeatable.
        std::mt19937 random(7);
        rux_alph *table = init_rux_alph();
        for (int n = 0; n < 3000; n++) {
            // Short texts, and longer ones whose dashes, prefixes and values fall on either
            // side of each sixteen-byte step of the pass.
            std::string text;
            for (size_t k = random() % (n % 2 == 0 ? 12 : 48); k > 0; k--)
                text += pieces[random() % pieces.size()];
            SCOPED_TRACE(text);
            std::string lowered = text;
            to_lower_case_rux(lowered.data());
            ASSERT_EQ(lowered, case_rule_by_calls(text));
            // Normalising lowers every byte of a word that is no Boolean term.
            std::string word = text, want = text;
            // Normalising differs from the case rule here. The prefix is compared before any
            // lowering, so "XYBT-Red" is no term and becomes "xybt-red", where the case rule gives
            // "xybt-Red". A word that does start with a lower-case prefix stays untouched to its
            // end, even past white space.
            if (want.compare(0, 5, "xybt-") != 0 && want.compare(0, 5, "stbt-") != 0)
                for (char &c : want)
                    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            // Only the change made to the word counts. With the add flag off the table stays
            // empty, and the returned id is of no interest.
            get_id_rux_alph(table, word.data(), 0, 1, 0, nullptr);
            ASSERT_EQ(word, want);
        }
        rm_rux_alph(table, 0);
    }
    // The locale belongs to the whole process, so the earlier one is put back for later tests.
    setlocale(LC_ALL, saved.c_str());
}

// ---------------------------------------------------------------- P.alph

TEST(RuxAlphFile, EndsWithOffsetsTextsAndTypesAfterTheHash)
{
    rux_alph *table = table_of({"ab", "C_"});
    const std::string bytes = written(table);
    EXPECT_EQ(bytes.size(), file_size_rux_alph(table));
    EXPECT_EQ(bytes.substr(0, 4), qv_test::le32(2));
    // In order: 2 offsets, the offsets 1 and 4, 7 text bytes, the texts, and one type byte per
    // word. The texts start with a NUL, so "ab" lies at 1 and "C_" at 4, each with its own NUL.
    // Explicit lengths are needed because the literals contain NUL bytes.
    const std::string tail = qv_test::le32(2) + qv_test::le32(1) + qv_test::le32(4) + qv_test::le32(7) +
        std::string("\0ab\0C_\0", 7) + std::string("\0\1", 2);
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    rm_rux_alph(table, 0);
}

TEST(RuxAlphFile, RoundTripsEditableAndFrozenTables)
{
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen);
        rux_alph *table = table_of({"alpha", "BETA_", "xybt-f-x65", "", "last"});
        if (frozen) {
            ASSERT_EQ(freeze_rux_alph(table), 1);
        }
        // A frozen table is written in the same form, and what is read back is editable either
        // way, as the add below shows.
        rux_alph *back = read_back(written(table));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->count, 1);
        EXPECT_EQ(back->nb_ids, table->nb_ids);
        for (uint32_t id = 0; id < table->nb_ids; id++)
            EXPECT_EQ(text_of(back, id), text_of(table, id));
        EXPECT_EQ(find(back, "xybt-f-x65"), 2u);
        EXPECT_EQ(back->types->buff[1], 1);
        EXPECT_EQ(find(back, "last"), 3u);   // the empty word took no id
        EXPECT_EQ(add(back, "more"), 4u);
        EXPECT_EQ(text_of(back, 4), "more");
        rm_rux_alph(back, 0);
        rm_rux_alph(table, 0);
    }
}

TEST(RuxAlphFile, SavesAndLoadsByPathAndReportsAnUnwritablePath)
{
    qv_test::ScratchDir dir;
    rux_alph *table = table_of({"saved"});
    ASSERT_EQ(save_rux_alph(table, dir.at("i.alph").c_str()), 1);
    rux_alph *back = load_rux_alph(dir.at("i.alph").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(find(back, "saved"), 0u);
    rm_rux_alph(back, 0);
    EXPECT_EQ(load_rux_alph(dir.at("missing.alph").c_str()), nullptr);

    ErrorRecorder errors;
    EXPECT_EQ(save_rux_alph(table, dir.at("no/such/dir.alph").c_str()), 0);
    EXPECT_EQ(errors.last(), "can't write alph file\n");
    rm_rux_alph(table, 0);
}

TEST(RuxAlphFile, AFailingDeviceIsReportedAsAFailure)
{
    rux_alph *table = table_of({"one", "two", "three"});
    qv_test::run_write_failure_loop([&](FILE *f) { return write_rux_alph(table, f) == 1; });
    qv_test::run_save_failure_loop([&](const std::string &path) { return save_rux_alph(table, path.c_str()) == 1; });
    rm_rux_alph(table, 0);
}

TEST(RuxAlphFile, EveryTruncationIsRefused)
{
    rux_alph *table = table_of({"one", "two", "three"});
    const std::string bytes = written(table);
    ErrorRecorder errors;
    for (size_t n = 0; n < bytes.size(); n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read_back(bytes.substr(0, n)), nullptr);
        // A pipe has no length to ask for and cannot be rewound, so here the reader must notice
        // the cut from a short read alone. It leaves the stream open, and the test closes it.
        FILE *pipe = qv_test::pipe_of(bytes.data(), n);
        EXPECT_EQ(read_rux_alph(pipe), nullptr);
        p_fclose(pipe);
    }
    rm_rux_alph(table, 0);
}

TEST(RuxAlphFile, DamagedCountsAndOffsetsAreRefused)
{
    rux_alph *table = table_of({"one", "two"});
    const std::string bytes = written(table);
    // The 9 text bytes are the leading NUL, "one" and "two" with a NUL each. That puts the offsets
    // 1 and 5 right after C and the text size B 12 bytes after C, which is how the places below
    // are found.
    const size_t tail = 4 + 2 * 4 + 4 + 9 + 2;   // C, offsets, B, texts, types
    const size_t c_at = bytes.size() - tail, b_at = c_at + 12;
    struct Damage {
        size_t at;
        std::string value;
        const char *reason;
    };
    // Each value breaks one relation. A count of 1 clashes with id 1 in the hash, and 3 offsets
    // are too many for 2 words. Offset 9 is one past the last text byte, 8. A text size of 3
    // leaves the second offset, 5, outside, and 200 asks for more bytes than the file has.
    const Damage damages[] = {
        {0, qv_test::le32(1), "word id beyond the word count"},
        {0, qv_test::le32(static_cast<int32_t>(QV_NONE + 1)), "word count above the id limit"},
        {c_at, qv_test::le32(3), "more offsets than words"},
        {c_at + 4, qv_test::le32(9), "text offset beyond the texts"},
        {b_at, qv_test::le32(3), "text offset beyond the texts"},
        {b_at, qv_test::le32(200), "texts longer than the file"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.reason);
        std::string bad = bytes;
        bad.replace(d.at, 4, d.value);
        // A fresh recorder per case ensures that the message checked belongs to this damage and
        // not to the one before.
        ErrorRecorder errors;
        EXPECT_EQ(read_back(bad), nullptr);
        EXPECT_EQ(errors.last(), std::string("Corrupt word table: ") + d.reason);
    }
    rm_rux_alph(table, 0);
}

TEST(RuxAlphFile, RefusedAllocationsLeaveNothingBehind)
{
    rux_alph *table = table_of({"one", "two", "three"});
    const std::string bytes = written(table);
    // The second callable releases the table whenever a read succeeds, so a finished read is not
    // counted as a leak.
    qv_test::run_fault_loop([&] { return read_back(bytes); }, [](rux_alph *t) { rm_rux_alph(t, 0); });
    rm_rux_alph(table, 0);
}

// ---------------------------------------------------------------- the alphabet wrapper

TEST(RuxAlphWrapper, AnswersThroughTheShellAndHoldsOneUse)
{
    rux_alph *table = table_of({"first"});
    alph_o *a = rux_alph_to_alph_o(table);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, RUX_ALPH_KIND);
    EXPECT_EQ(table->count, 2);
    EXPECT_EQ(nbStrings_alph_o(a), 1u);
    EXPECT_EQ(inAddString_alph_o(a, "Second"), 1u);   // normalised on the way in
    // Lookups through the wrapper do not normalise, unlike adds: the stored "second" is found, and
    // the spelling that was passed in is not.
    EXPECT_EQ(inString_alph_o(a, "second", nullptr), 1u);
    EXPECT_EQ(inString_alph_o(a, "Second", nullptr), QV_NONE);
    d_string *text = init_d_string(10);
    EXPECT_EQ(getDString_alph_o(a, text, 1), 1);
    EXPECT_STREQ(text->buff, "second");
    // Id 7 does not exist. The text must come back empty instead of keeping "second" from the call
    // before.
    getDString_alph_o(a, text, 7);
    EXPECT_STREQ(text->buff, "");
    free_d_string(text);

    const std::string bytes =
        qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(a->slots.writeO(a, f), 1); });
    // The record is two four-byte numbers, the second being the kind, followed by the same bytes
    // as P.alph.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(106) + qv_test::le32(static_cast<int32_t>(RUX_ALPH_KIND)));
    EXPECT_EQ(bytes.substr(8), written(table));

    // Only the wrapper's own use is dropped, so the table outlives it and needs its own release.
    rm_alph_o(a, 0);
    EXPECT_EQ(table->count, 1);
    rm_rux_alph(table, 0);
}

TEST(RuxAlphWrapper, ReadsBackAsAnAlphabetRecordOnceItsKindIsRegistered)
{
    // Registration has to come before the read, which relies on the kind in the record to know how
    // to build the object.
    ASSERT_EQ(register_qvix_kinds(), 1);
    rux_alph *table = table_of({"one", "two"});
    alph_o *a = rux_alph_to_alph_o(table);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_alph_o(f, a), 1); });
    alph_o *back = qv_test::read_from_bytes(bytes, [](FILE *f) { return read_alph_o(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->type, RUX_ALPH_KIND);
    // The table read back has the wrapper as its only holder, so releasing the wrapper frees it
    // too. The original has two uses and needs both releases below.
    EXPECT_EQ(static_cast<rux_alph *>(back->object)->count, 1);
    EXPECT_EQ(inString_alph_o(back, "two", nullptr), 1u);
    rm_alph_o(back, 0);
    rm_alph_o(a, 0);
    rm_rux_alph(table, 0);
}
