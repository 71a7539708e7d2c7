// Tests of the query speller context: defaults, its configuration file, its stored form and
// its reader's errors, the language and key settings, and the engine's string pool.

#include "zedaziz/query_speller/query_speller_context.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

// The tests build contexts from configuration text, store them as bytes, read them back, and
// compare fields and the active language list. A context handed back by the helpers belongs to the
// test, which releases it with rm_query_speller_context under owner 0.
class QuerySpellerContextTest : public testing::Test {
  protected:
    // Runs once, ahead of the suite's first test, so the kinds are registered by the time a test
    // builds a speller or a context.
    static void SetUpTestSuite() { register_speller_test_kinds(); }

    query_speller_context *from_config(const std::string &text)
    {
        // Each call reuses one file name, so a text has to be loaded before the next is written,
        // as this single expression does.
        return load_from_config_file_query_speller_context(dir_.write("context.cfg", text).c_str());
    }

    // Copies the active list up to and including its end mark, which is the final 1 in the
    // expected lists: {2, 3, 1} is languages 2 and 3, then the mark. A list without a mark stops
    // at active_room instead of being read past its end, and then fails the comparison.
    static std::vector<int32_t> active(const query_speller_context *c)
    {
        std::vector<int32_t> list;
        for (uint32_t i = 0; i < c->active_room; i++) {
            list.push_back(c->active[i]);
            if (c->active[i] == QUERY_SPELLER_LIST_END)
                break;
        }
        return list;
    }

    static std::string stored(const query_speller_context *c)
    {
        // The expectation inside the callback reports a failed write, but the bytes written so far
        // are still returned.
        return qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_query_speller_context(s, c), 1); });
    }

    // Gives null when the reader refuses the bytes; otherwise the caller has a new context to
    // release.
    static query_speller_context *read_from(const std::string &bytes)
    {
        return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_query_speller_context(s); });
    }

    qv_test::ScratchDir dir_;
};

TEST_F(QuerySpellerContextTest, ADefaultContextOfASpellerWithoutOneHasTheDefaults)
{
    query_speller *qs = init_query_speller();
    ASSERT_NE(qs, nullptr);
    query_speller_context *c = create_default_context_query_speller(qs);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->special_dictionaries, 1);
    EXPECT_EQ(get_preserve_case_structure_query_speller_context(c), 1);
    EXPECT_EQ(get_block_urls_query_speller_context(c), 0);
    EXPECT_EQ(c->nb_languages, 0u);
    // With no languages set, the list is not empty: it holds the end mark alone, so a scan of it
    // still stops.
    EXPECT_EQ(active(c), std::vector<int32_t>{QUERY_SPELLER_LIST_END});
    EXPECT_EQ(c->primary_only, 0);
    rm_query_speller_context(c, 0);
    rm_query_speller(qs, 0);
}

TEST_F(QuerySpellerContextTest, ConfigurationLines)
{
    struct Case {
        const char *text;
        std::vector<int32_t> active;
        const char *error;   // "" for none
    };
    // The value is taken as it stands after the colon, so the space in " en" makes an unknown
    // name. An unknown or empty name does not fail the load: it raises an error and keeps its
    // place as 0, giving {0, 3, 1}. A line with an unknown key, such as OTHER, raises nothing.
    const Case cases[] = {
        {"LANGUAGES:en,fr\n", {2, 3, 1}, ""},
        {"LANGUAGES: en,fr\n", {0, 3, 1}, "Unknown language:  en."},
        {"LANGUAGES:en,\n", {2, 0, 1}, "Unknown language: ."},
        {"BLOCKING_CHAR: @\nOTHER:1\n", {1}, ""},
    };
    for (const Case &c : cases) {
        // A recorder made afresh for each case keeps one case's error from being taken for the
        // next one's.
        qv_test::ErrorRecorder errors;
        query_speller_context *context = from_config(c.text);
        ASSERT_NE(context, nullptr) << c.text;
        EXPECT_EQ(active(context), c.active) << c.text;
        EXPECT_EQ(errors.last(), c.error) << c.text;
        EXPECT_EQ(context->single_language, 0u);
        rm_query_speller_context(context, 0);
    }
    query_speller_context *c = from_config("BLOCKING_CHAR: @\nAPPLY_SPECIAL_DICTIONARIES:0\n"
                                           "MIN_WORD_LENGTH_SPELLING:3\n");
    ASSERT_NE(c, nullptr);
    const uint8_t *blocking = get_spell_block_char_query_speller_context(c);
    // The space after "BLOCKING_CHAR:" is part of the value, so it becomes a blocking character
    // just as '@' does.
    EXPECT_EQ(blocking[' '], 1);
    EXPECT_EQ(blocking['@'], 1);
    EXPECT_EQ(blocking['a'], 0);
    EXPECT_EQ(c->special_dictionaries, 0);
    EXPECT_EQ(get_min_char_spell_word_query_speller_context(c), 3);
    // The minimum word length is held in the context and again in its rcontext, and the loader has
    // to set both.
    EXPECT_EQ(c->rcontext->min_word_length, 3u);
    rm_query_speller_context(c, 0);

    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("absent.cfg");
    EXPECT_EQ(load_from_config_file_query_speller_context(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing + ".");
}

TEST_F(QuerySpellerContextTest, TheStoredFormKeepsWhatItStoresAndRebuildsTheActiveList)
{
    query_speller_context *c = from_config("BLOCKING_CHAR:@#\nLANGUAGES:en,fr\nAPPLY_SPECIAL_DICTIONARIES:0\n"
                                           "MIN_WORD_LENGTH_SPELLING:4\n");
    ASSERT_NE(c, nullptr);
    c->primary_only = 1;
    set_block_urls_query_speller_context(c, 1);   // not stored
    // This leaves {3, 1} as the active list of c, while its configured languages stay en and fr.
    set_language_query_speller_context(c, 3);      // not stored: the configured list comes back
    const std::string bytes = stored(c);
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(QUERY_SPELLER_CONTEXT_TYPE) + qv_test::le32(1));
    // Type and version take 8 bytes, the blocking table 256, the language count 4, the two
    // languages 8 and three more values 12: 288 in all. A field added to the stored form changes
    // this sum.
    EXPECT_EQ(bytes.size(), 8u + 256 + 4 + 2 * 4 + 3 * 4);
    query_speller_context *back = read_from(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(memcmp(back->blocking, c->blocking, 256), 0);
    // The reader builds the list from the stored languages, so the single language 3 chosen in c
    // is gone.
    EXPECT_EQ(active(back), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(back->single_language, 0u);
    EXPECT_EQ(back->primary_only, 1);
    EXPECT_EQ(back->special_dictionaries, 0);
    EXPECT_EQ(back->min_word_length, 4);
    EXPECT_EQ(back->rcontext->min_word_length, 4u);
    // In c this flag was 1; as it is not stored, the reader leaves it at its default.
    EXPECT_EQ(back->block_urls, 0);
    EXPECT_EQ(back->preserve_case, 1);
    // Writing the context read back gives the same bytes, although its active list and block_urls
    // differ from those of c.
    EXPECT_EQ(stored(back), bytes);
    qv_test::run_write_failure_loop([&](FILE *s) { return write_query_speller_context(s, c) == 1; });
    rm_query_speller_context(back, 0);
    rm_query_speller_context(c, 0);
}

TEST_F(QuerySpellerContextTest, TheReaderRefusesBadBytes)
{
    query_speller_context *c = from_config("LANGUAGES:en,fr\n");
    ASSERT_NE(c, nullptr);
    const std::string bytes = stored(c);
    rm_query_speller_context(c, 0);
    qv_test::ErrorRecorder errors;
    // The type is the first four bytes and the version the next four, so each can be replaced
    // alone and has its own error.
    EXPECT_EQ(read_from(qv_test::le32(7) + bytes.substr(4)), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in read_query_speller_context.");
    EXPECT_EQ(read_from(bytes.substr(0, 4) + qv_test::le32(2) + bytes.substr(8)), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type in read_query_speller_context.");
    // A language count far past the bytes that follow is refused before allocating.
    std::string huge = bytes;
    // The count stands at byte 264, after the 8 bytes of type and version and the 256 of the
    // blocking table.
    huge.replace(8 + 256, 4, qv_test::le32(2000000000));
    EXPECT_EQ(read_from(huge), nullptr);
    // Each proper prefix is refused, from no bytes at all up to one byte short of the whole.
    for (size_t n = 0; n < bytes.size(); n++)
        EXPECT_EQ(read_from(bytes.substr(0, n)), nullptr) << n;
}

TEST_F(QuerySpellerContextTest, AStreamThatCannotTellItsLengthIsReadToo)
{
    query_speller_context *c = from_config("LANGUAGES:en,fr\n");
    ASSERT_NE(c, nullptr);
    const std::string bytes = stored(c);
    rm_query_speller_context(c, 0);
    // A pipe cannot be positioned, so the reader has no length to check the count against and must
    // read on without it.
    FILE *pipe = qv_test::pipe_of(bytes);
    ASSERT_NE(pipe, nullptr);
    query_speller_context *back = read_query_speller_context(pipe);
    p_fclose(pipe);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(active(back), (std::vector<int32_t>{2, 3, 1}));
    rm_query_speller_context(back, 0);
    // The count limit still holds where the length cannot be told.
    std::string huge = bytes;
    huge.replace(8 + 256, 4, qv_test::le32(2000000000));
    qv_test::ErrorRecorder errors;
    pipe = qv_test::pipe_of(huge);
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(read_query_speller_context(pipe), nullptr);
    p_fclose(pipe);
    EXPECT_EQ(errors.last(), "Corrupt query speller context: 2000000000 languages.");
}

TEST_F(QuerySpellerContextTest, LanguagesKeysAndCopies)
{
    query_speller_context *c = init_query_speller_context();
    ASSERT_NE(c, nullptr);
    // The values run from 2 to 41, which keeps clear of 0, the unknown language, and 1, the end
    // mark.
    std::vector<int32_t> many(40);
    for (size_t i = 0; i < many.size(); i++)
        many[i] = static_cast<int32_t>(i + 2);
    ASSERT_EQ(set_active_languages_query_speller_context(c, 40, many.data()), 1);
    // Forty languages and the end mark need 41 entries, and the room grows to 50; the mark lies
    // right after the last language, at index 40.
    EXPECT_EQ(c->active_room, 50u);
    EXPECT_EQ(c->active[40], QUERY_SPELLER_LIST_END);
    ASSERT_EQ(set_language_query_speller_context(c, 3), 1);
    EXPECT_EQ(active(c), (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(c->active_room, QUERY_SPELLER_SINGLE_ROOM);
    EXPECT_EQ(c->single_language, 1u);

    // Dictionary keys are found first; the active key's text comes back from its index.
    query_speller *qs = init_query_speller();
    rspeller *en = init_rspeller();
    rspeller *fr = init_rspeller();
    // The query speller takes both spellers: they go with it at the end, and the test does not
    // release them itself.
    ASSERT_EQ(add_key_rspeller_query_speller(qs, "en", en), 1);
    ASSERT_EQ(add_key_rspeller_query_speller(qs, "fr", fr), 1);
    d_string *key = init_d_string(8);
    EXPECT_EQ(get_active_key_query_speller_context(c, qs, key), 0);
    EXPECT_EQ(set_active_key_query_speller_context(c, "fr", qs), 1);
    EXPECT_EQ(c->dictionary_key, 1);
    // Index 1 is the place of "fr" among the added keys, counted from 0.
    EXPECT_EQ(c->key_index, 1);
    EXPECT_EQ(get_active_key_query_speller_context(c, qs, key), 1);
    EXPECT_STREQ(get_buff_d_string(key), "fr");
    EXPECT_EQ(get_rspeller_from_key_query_speller(qs, "fr"), fr);
    // The number here is not a place in the list of keys: 2 gives en, which was added first, and
    // is also en's number in the configured lists.
    EXPECT_EQ(get_rspeller_query_speller(qs, 2), en);
    // An unknown key does not leave the former one in force: dictionary_key drops to 0, and asking
    // for the key's text then empties the string.
    EXPECT_EQ(set_active_key_query_speller_context(c, "de", qs), 0);
    EXPECT_EQ(c->dictionary_key, 0);
    EXPECT_EQ(get_active_key_query_speller_context(c, qs, key), 0);
    EXPECT_STREQ(get_buff_d_string(key), "");

    // A copy takes the languages, flags and word length, not the rest.
    query_speller_context *source = from_config("LANGUAGES:en,fr\nMIN_WORD_LENGTH_SPELLING:2\nBLOCKING_CHAR:@\n");
    ASSERT_NE(source, nullptr);
    set_block_urls_query_speller_context(source, 1);
    source->primary_only = 1;
    ASSERT_EQ(cp_query_speller_context(c, source), 1);
    EXPECT_EQ(active(c), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(c->nb_languages, 2u);
    // The blocking table is copied as well, while block_urls stays 0 in c though the source has 1.
    EXPECT_EQ(c->blocking['@'], 1);
    EXPECT_EQ(c->primary_only, 1);
    EXPECT_EQ(c->rcontext->min_word_length, 2u);
    EXPECT_EQ(c->block_urls, 0);

    set_simple_spelling_query_speller_context(c, 1);
    enable_merges_query_speller_context(c, 1);
    EXPECT_EQ(get_simple_spelling_query_speller_context(c), 1);
    EXPECT_EQ(get_enable_merges_query_speller_context(c), 1);
    EXPECT_EQ(get_correct_to_phrase_rspeller_query_speller_context(c), 0);

    free_d_string(key);
    rm_query_speller_context(source, 0);
    rm_query_speller_context(c, 0);
    rm_query_speller(qs, 0);
}

TEST_F(QuerySpellerContextTest, AnEngineLendsPoolStringsAndIsReleasedByItsOwnerOnly)
{
    query_speller_engine *engine = init_query_speller_engine(nullptr);
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->sentences, nullptr);
    d_string *s = get_ds_query_speller_engine(engine);
    ASSERT_NE(s, nullptr);
    // The string goes back to the engine's pool and is not freed with free_d_string.
    release_ds_query_speller_engine(engine, s);
    // The last argument names the owner asking for the release. With 5 the engine must stay whole,
    // since its pool is read on the next line; 0 then releases it.
    rm_query_speller_engine(engine, nullptr, 5);   // not the owner: nothing
    EXPECT_NE(engine->pool, nullptr);
    rm_query_speller_engine(engine, nullptr, 0);
}

}   // namespace
