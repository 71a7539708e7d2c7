#include "qvtcat/tx/tx_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/tokenizer_o.h"
#include "normalizer_test_support.h"
#include "tx_rec_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace tx_data_test {

using tx_rec_test::HandData;

template <typename T>
T *heap_array(std::vector<T> values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * values.size()));
    std::copy(values.begin(), values.end(), array);
    return array;
}

struct Lists {
    Lists() : names(init_d_strings(4)), ids(init_dl_tab(1)), types(init_dl_tab(1)) {}
    ~Lists()
    {
        rm_d_strings(names, 0);
        free_dl_tab(ids);
        free_dl_tab(types);
    }
    std::vector<std::string> name_list(uint32_t n) const
    {
        std::vector<std::string> out;
        for (uint32_t k = 0; k < n; k++)
            out.emplace_back(get_at_d_strings(nullptr, names, k));
        return out;
    }
    std::vector<int32_t> values(const dl_tab *table, uint32_t n) const
    {
        return std::vector<int32_t>(table->values, table->values + n);
    }
    d_strings *names;
    dl_tab *ids;
    dl_tab *types;
};

TEST(TxData, NamesByIdShortAndFull)
{
    HandData data{{{"top/middle/leaf", TX_PATTERN_GRAMMAR}, {"plain", TX_PATTERN_MATCHER}}};
    EXPECT_STREQ(get_pattern_name_from_id_tx_data(0, &data.record), "leaf");
    EXPECT_STREQ(get_full_pattern_name_from_id_tx_data(0, &data.record), "top/middle/leaf");
    EXPECT_STREQ(get_pattern_name_from_id_tx_data(1, &data.record), "plain");
    EXPECT_STREQ(get_full_pattern_name_from_id_tx_data(1, &data.record), "plain");
    // The short name is the tail of the full name, not a copy.
    EXPECT_EQ(get_pattern_name_from_id_tx_data(0, &data.record), get_full_pattern_name_from_id_tx_data(0, &data.record) + 11);

    HandData short_only{{{"top/middle/leaf", TX_PATTERN_GRAMMAR}}, false};
    EXPECT_EQ(get_full_pattern_name_from_id_tx_data(0, &short_only.record), nullptr);
    EXPECT_STREQ(get_pattern_name_from_id_tx_data(0, &short_only.record), "leaf");
}

TEST(TxData, ClassifierNamesListOnlyClassifierTypes)
{
    HandData data{{{"g/two", TX_PATTERN_GRAMMAR},
                   {"c/three", TX_PATTERN_CLASSIFIER},
                   {"r/five", TX_PATTERN_REGEX},
                   {"i/six", TX_PATTERN_ICLASSIFIER}}};
    {
        Lists l;
        EXPECT_EQ(get_classifier_names_and_ids_tx_data(l.names, l.ids, l.types, &data.record), 2u);
        EXPECT_EQ(l.name_list(2), (std::vector<std::string>{"three", "six"}));
        EXPECT_EQ(l.values(l.ids, 2), (std::vector<int32_t>{1, 3}));
        EXPECT_EQ(l.values(l.types, 2), (std::vector<int32_t>{3, 6}));
    }
    {
        Lists l;
        EXPECT_EQ(get_classifier_full_names_and_ids_tx_data(l.names, l.ids, nullptr, &data.record), 2u);
        EXPECT_EQ(l.name_list(2), (std::vector<std::string>{"c/three", "i/six"}));
        EXPECT_EQ(l.values(l.ids, 2), (std::vector<int32_t>{1, 3}));
    }
    {
        HandData short_only{{{"g/two", TX_PATTERN_GRAMMAR}, {"c/three", TX_PATTERN_CLASSIFIER}}, false};
        Lists l;
        EXPECT_EQ(get_classifier_full_names_and_ids_tx_data(l.names, l.ids, l.types, &short_only.record), 1u);
        EXPECT_EQ(l.name_list(1), (std::vector<std::string>{"three"}));
    }
    {
        Lists l;
        EXPECT_EQ(get_classifier_names_and_ids_tx_data(nullptr, l.ids, l.types, &data.record), 0u);
        EXPECT_EQ(get_classifier_names_and_ids_tx_data(l.names, nullptr, l.types, &data.record), 0u);
        EXPECT_EQ(get_classifier_names_and_ids_tx_data(l.names, l.ids, l.types, nullptr), 0u);
        EXPECT_EQ(get_nb_strings_d_strings(l.names), 0u);
        EXPECT_EQ(get_at_dl_tab(l.ids, 0), 0);
    }
}

// The owner and count rules, seen through a shared sub-object whose count the test can read.
TEST(TxData, ReleaseFollowsOwnerAndCount)
{
    struct Case {
        int32_t count, owner_given;
        bool freed;
        int32_t count_after;
    } cases[] = {{0, 0, true, 0}, {1, 0, true, 0}, {3, 0, false, 2}, {0, 5, false, 0}, {3, 5, false, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.owner_given);
        tx_data *data = init_tx_data();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->ref_count, 0);
        EXPECT_EQ(data->owner, 0);
        tx_context *context = init_tx_context();
        context->ref_count = 1;   // the test's own use
        set_default_context_tx_data(data, context);
        EXPECT_EQ(context->ref_count, 2);
        data->ref_count = c.count;
        rm_tx_data(data, c.owner_given);
        EXPECT_EQ(context->ref_count, c.freed ? 1 : 2);
        if (!c.freed) {
            EXPECT_EQ(data->ref_count, c.count_after);
            data->ref_count = 0;
            rm_tx_data(data, 0);
        }
        rm_tx_context(context, 0);
    }
}

TEST(TxData, EmptyRecordAndPerPatternArrays)
{
    // No patterns and no levels: nothing per pattern is read.
    rm_tx_data(init_tx_data(), 0);
    // Arrays made for no patterns (as a reader makes them for a count of 0) still go back.
    tx_data *none = init_tx_data();
    ASSERT_NE(none, nullptr);
    none->pattern_rtns = static_cast<rtn **>(qv_alloc(0));
    none->has_rtn = static_cast<uint8_t *>(qv_alloc(0));
    none->bracket_flag_sizes = static_cast<uint32_t *>(qv_alloc(0));
    none->bracket_flags = static_cast<uint8_t **>(qv_alloc(0));
    none->bracket_pair_sizes = static_cast<uint32_t *>(qv_alloc(0));
    none->bracket_pairs = static_cast<int32_t **>(qv_alloc(0));
    rm_tx_data(none, 0);

    // Three patterns, the bracket arrays given only where their sizes say so; the leak
    // checker sees every array go.
    tx_data *data = init_tx_data();
    ASSERT_NE(data, nullptr);
    data->nb_patterns = 3;
    data->pattern_types = heap_array<int32_t>({TX_PATTERN_GRAMMAR, TX_PATTERN_MATCHER, TX_PATTERN_GRAMMAR});
    data->name_offsets = heap_array<uint32_t>({0, 2, 4});
    data->names = heap_array<char>({'a', 0, 'b', 0, 'c', 0});
    data->names_size = 6;
    data->pattern_letters = heap_array<uint32_t>({1, 2, 3});
    data->pattern_rtns = heap_array<rtn *>({nullptr, nullptr, nullptr});
    data->has_rtn = heap_array<uint8_t>({0, 0, 0});
    data->bracket_flag_sizes = heap_array<uint32_t>({2, 0, 1});
    // A zero size marks an entry that is not the record's to free.
    static uint8_t not_owned = 0;
    data->bracket_flags = heap_array<uint8_t *>({heap_array<uint8_t>({1, 0}), &not_owned, heap_array<uint8_t>({1})});
    data->bracket_pair_sizes = heap_array<uint32_t>({0, 0, 2});
    static int32_t not_owned_pair = 0;
    data->bracket_pairs = heap_array<int32_t *>({&not_owned_pair, nullptr, heap_array<int32_t>({4, 5})});
    data->nb_levels = 2;
    data->level_fsos = heap_array<fso *>({nullptr, at_l44_to_fsobject(init_at_l44(4))});
    data->level_final_counts = heap_array<uint32_t>({1, 1});
    data->level_final_index = heap_array<uint32_t *>({heap_array<uint32_t>({0}), heap_array<uint32_t>({0})});
    data->level_list_sizes = heap_array<uint32_t>({2, 2});
    data->level_pattern_lists = heap_array<uint32_t *>(
        {heap_array<uint32_t>({1, TX_LIST_END}), heap_array<uint32_t>({0, TX_LIST_END})});
    data->level_fsos[1]->count = 1;
    rm_tx_data(data, 0);
}

TEST(TxData, NormalizersGoBackWithTheRecord)
{
    normalizer_test::register_kinds();
    normalizer *shared = normalizer_test::make(true, 0);
    normalizer *own = normalizer_test::make(false, 0);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(own, nullptr);
    shared->ref_count = 2;   // the test keeps a use
    tx_data *data = init_tx_data();
    data->nb_patterns = 3;
    data->pattern_types = heap_array<int32_t>({TX_PATTERN_NORMALIZER, TX_PATTERN_MATCHER, TX_PATTERN_NORMALIZER});
    data->normalizers = heap_array<normalizer *>({shared, nullptr, own});
    rm_tx_data(data, 0);
    EXPECT_EQ(shared->ref_count, 1u);
    rm_normalizer(shared, 0);
}

// A record rebuilt over an image frees none of its own memory: the arrays live in the image.
TEST(TxData, ImageRecordKeepsItsArrays)
{
    HandData data{{{"x/y", TX_PATTERN_CLASSIFIER}}};
    std::vector<uint8_t> has_rtn{0};
    data.record.owner = -1;
    data.record.has_rtn = has_rtn.data();
    rm_tx_data(&data.record, -1);
    EXPECT_STREQ(get_pattern_name_from_id_tx_data(0, &data.record), "y");
}

TEST(TxData, TokenizerUseOnlyForTheSameOwner)
{
    tx_data *data = init_tx_data();
    tokenizer_o *first = qv_test::make_test_words_tokenizer();    // count 1: the test's use
    tokenizer_o *foreign = qv_test::make_test_words_tokenizer();
    foreign->owner = 9;
    set_tkzo_tx_data(data, first);
    EXPECT_EQ(first->count, 2);
    set_tkzo_tx_data(data, first);   // the same object again keeps one use
    EXPECT_EQ(first->count, 2);
    EXPECT_EQ(set_tkzo_tx_data(data, foreign), 1);
    EXPECT_EQ(data->tokenizer, foreign);
    EXPECT_EQ(first->count, 1);      // the old one's use given back
    EXPECT_EQ(foreign->count, 1);    // stored without a use
    rm_tx_data(data, 0);
    EXPECT_EQ(foreign->count, 1);
    rm_tokenizer_o(first, 0);
    rm_tokenizer_o(foreign, 9);
}

// A tagger of another owner is stored without a use and never released by the record.
TEST(TxData, HtaggerUseOnlyForTheSameOwner)
{
    qv_test::ErrorRecorder errors;   // no resource files: every part stays null
    htagger *first = build_htagger("/nonexistent/t", "/nonexistent/d", "/nonexistent/c", "/nonexistent/r",
                                   "/nonexistent/g", "/nonexistent/s");
    htagger *foreign = build_htagger("/nonexistent/t", "/nonexistent/d", "/nonexistent/c", "/nonexistent/r",
                                     "/nonexistent/g", "/nonexistent/s");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(foreign, nullptr);
    first->count = 1;
    foreign->count = 1;
    foreign->owner = 5;
    tx_data *data = init_tx_data();
    EXPECT_EQ(set_htagger_tx_data(data, first), 1);
    EXPECT_EQ(first->count, 2u);
    EXPECT_EQ(set_htagger_tx_data(data, foreign), 1);
    EXPECT_EQ(first->count, 1u);
    EXPECT_EQ(foreign->count, 1u);
    rm_tx_data(data, 0);
    EXPECT_EQ(foreign->count, 1u);   // still alive: the leak and use checkers see the rest
    rm_htagger(first, 0);
    rm_htagger(foreign, 5);
}

// A word list in dir, one word a line as text has them; its path.
std::string write_word_list(const qv_test::ScratchDir &dir, const char *text)
{
    const std::string path = dir.path() + "/stop.txt";
    FILE *f = fopen(path.c_str(), "w");
    fputs(text, f);
    fclose(f);
    return path;
}

TEST(TxData, StopwordsFromAWordList)
{
    qv_test::ScratchDir dir;
    const std::string path = write_word_list(dir, "the\nof\nand\n");
    tx_data *data = init_tx_data();
    ASSERT_EQ(add_stopwords_tx(data, path.c_str()), 1);
    static_hash_string *first = data->stopwords;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 1u);
    EXPECT_NE(get_info_static_hash_string("of", first), QV_NONE);
    EXPECT_EQ(get_info_static_hash_string("cat", first), QV_NONE);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(add_stopwords_tx(data, (dir.path() + "/absent.txt").c_str()), 0);
        EXPECT_GE(errors.count(), 1u);
    }
    EXPECT_EQ(data->stopwords, first);
    // A second list replaces the first, whose use goes back (the leak checker sees it).
    ASSERT_EQ(add_stopwords_tx(data, path.c_str()), 1);
    EXPECT_NE(get_info_static_hash_string("and", data->stopwords), QV_NONE);

    // Refused memory at any step leaves the set in place and nothing behind.
    for (uint64_t nth = 1; nth < 400; nth++) {
        SCOPED_TRACE(nth);
        static_hash_string *held = data->stopwords;
        qv_test::ErrorRecorder errors;
        int made = 0;
        bool refused = false;
        {
            qv_test::FailNthAllocation failing(nth);
            made = add_stopwords_tx(data, path.c_str());
            refused = failing.failed();
        }
        if (!refused) {
            EXPECT_EQ(made, 1);
            break;
        }
        EXPECT_EQ(made, 0);
        EXPECT_EQ(data->stopwords, held);
    }
    rm_tx_data(data, 0);
}

// A record of another owner gives back the sets it built when replaced and when freed (the
// leak checker sees any left).
TEST(TxData, StopwordsGoBackUnderTheRecordsOwner)
{
    qv_test::ScratchDir dir;
    const std::string path = write_word_list(dir, "the\nof\n");
    tx_data *data = init_tx_data();
    data->owner = 4;
    ASSERT_EQ(add_stopwords_tx(data, path.c_str()), 1);
    ASSERT_EQ(add_stopwords_tx(data, path.c_str()), 1);
    EXPECT_EQ(data->stopwords->owner, 4);
    EXPECT_NE(get_info_static_hash_string("the", data->stopwords), QV_NONE);
    rm_tx_data(data, 4);
}

// A record over an image cannot tag its own sets with its owner (that tag marks a mapped
// set, whose memory is never freed); replacing and freeing them still gives them back.
TEST(TxData, StopwordsOfAnImageRecordGoBack)
{
    qv_test::ScratchDir dir;
    const std::string path = write_word_list(dir, "the\nof\n");
    HandData data{{{"x/y", TX_PATTERN_CLASSIFIER}}};
    data.record.owner = -1;
    ASSERT_EQ(add_stopwords_tx(&data.record, path.c_str()), 1);
    ASSERT_EQ(add_stopwords_tx(&data.record, path.c_str()), 1);
    EXPECT_NE(get_info_static_hash_string("of", data.record.stopwords), QV_NONE);
    rm_tx_data(&data.record, -1);
}

TEST(TxData, PatternAlphabetIsBandZeroOfTheLexicalSyntax)
{
    tx_data *data = init_tx_data();
    EXPECT_EQ(get_pattern_alphabet_tx_data(data), nullptr);
    fso *syntax = at_l44_to_fsobject(init_at_l44(2));
    hash_string *labels = init_hash_string(16, 1);
    alph_o *alph = hash_string_to_alph_o(labels);
    syntax->slots.setAlph(syntax, 0, alph);
    syntax->count = 1;   // the record's use
    data->lex_syntax = syntax;
    EXPECT_EQ(get_pattern_alphabet_tx_data(data), alph);
    rm_tx_data(data, 0);
}

TEST(TxData, RefusedInitGivesNull)
{
    qv_test::FailNthAllocation failing(1);
    EXPECT_EQ(init_tx_data(), nullptr);
}

}  // namespace tx_data_test
