/*
 * Tests the multi speller, which keeps one primary and one optional secondary speller per
 * position, together with a language id for each, a language identifier and a tokenizer. The
 * helpers build small spellers from word lists and hand them to the multi speller, so most tests
 * end by releasing that one object under its owner number. The tests go from configuration files
 * to lookup, ownership and language choice, then to spelling of whole sentences, and last to the
 * stored form with its damaged and older variants. Stored forms are compared as byte strings, and
 * spellers by their answers to a few probes. Error texts are checked through a recorder that must
 * exist before the call that raises them.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvcl/huf_hash_string.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/sentence_token.h"
#include "qvltk/tests/language_id_words.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_search.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"
#include "zedaziz/tests/cspeller_test_support.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

constexpr uint32_t EN = 2;   // language numbers of "en" and "fr"
constexpr uint32_t FR = 3;
// No position is ever built with this id, so it serves as the miss in lookups, until a speller is
// added under the key "de", which the lookup then matches to it.
constexpr uint32_t DE = 5;

// "dark" and "horse" are here but "darkhorse" is not, so the spelling tests can expect the split
// "dark horse" from this list. The French list holds neither half and can suggest nothing for it.
const std::vector<std::string> kEnglish = {"dark", "horse", "cat", "snake", "house", "the"};
const std::vector<std::string> kFrench = {"chat", "noir", "maison", "le", "la"};

class MultiSpellerTest : public ::testing::Test {
  protected:
    // GoogleTest runs this once before the first test of the suite, so the registration is in
    // place for every test that reads or writes a speller.
    static void SetUpTestSuite() { speller_test::register_speller_test_kinds(); }
};

// A thread speller holding only a white-space speller over the words.
thread_speller *ws_speller(const std::vector<std::string> &words)
{
    // The check below is an EXPECT because a fatal ASSERT expands to a plain return, which does
    // not compile in a function that returns a value. The callers test the result where they
    // depend on it.
    cspeller *c = cspeller_test::speller_of(words);
    EXPECT_NE(c, nullptr);
    return init_thread_speller(nullptr, c);   // which holds the white-space speller from now on
}

language_id *identifier()
{
    // The two word lists do not overlap, so each known word counts for one language: "the cat le"
    // gives English 2 and French 1.
    return lid_words::build_identifier({{static_cast<int32_t>(EN), {"the", "cat", "house", "dark"}},
                                        {static_cast<int32_t>(FR), {"le", "chat", "maison", "noir"}}});
}

tokenizer_o *letters()
{
    // Tokens are runs of ASCII letters. Spaces separate them and belong to no token, which is why
    // token numbers in the expected spans count words alone.
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
}

// en at position 0, fr at 1 with a secondary speller; identifier and tokenizer.
multi_speller *two_languages()
{
    thread_speller *en = ws_speller(kEnglish);
    thread_speller *fr = ws_speller(kFrench);
    // The extra "darkhorse" is the one difference from the French primary speller, so a result
    // shows which of the two was used.
    thread_speller *fr2 = ws_speller({"chat", "noir", "maison", "le", "la", "darkhorse"});
    language_id *lid = identifier();
    tokenizer_o *tk = letters();
    thread_speller *primary[] = {en, fr};
    thread_speller *secondary[] = {nullptr, fr2};
    const uint32_t ids[] = {EN, FR};
    // The multi speller takes over the spellers, the identifier and the tokenizer. The local
    // arrays may end with this function, and callers release everything with one rm_multi_speller
    // under owner 0.
    multi_speller *ms = build_multi_speller(2, lid, primary, secondary, ids, tk);
    EXPECT_NE(ms, nullptr);
    return ms;
}

std::string stored(const multi_speller *ms)
{
    // The writer returns 0 on failure, so the comparison turns its result into the success flag
    // that the helper expects.
    return qv_test::bytes_written_by([&](FILE *s) { return write_multi_speller(s, ms) != 0; });
}

multi_speller *read_back(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, [](FILE *s) { return read_multi_speller(s); });
}

// What a white-space speller of a position answers for a few probes ("-" for no speller).
std::string answers_at(const thread_speller *ts)
{
    // The "-" keeps an empty slot distinct from a speller that knows none of the probes, so
    // comparing two slots also compares whether they are filled.
    return ts == nullptr || ts->whitespace == nullptr ? "-" : cspeller_test::answers_of(ts->whitespace);
}

void write_thread_speller_file(const std::string &path, const thread_speller *ts)
{
    FILE *f = fopen(path.c_str(), "wb");
    // A failing ASSERT returns from this helper alone. The caller goes on without the file, and
    // its later load then fails.
    ASSERT_NE(f, nullptr);
    // A file starts with two 32-bit integers, a 1 and the type code, and the stored object
    // follows. The loaders compare the type code before they read on.
    EXPECT_EQ(qv_write_int32_t(f, 1), 1);
    EXPECT_EQ(qv_write_int32_t(f, THREAD_SPELLER_TYPE), 1);
    EXPECT_EQ(write_thread_speller(f, ts), 1);
    p_fclose(f);
}

// The folder a configuration lives in: two thread-speller files, a word list, an identifier
// and a tokenizer file.
struct ConfigFolder {
    // Declared before the constructor body uses it: the directory must exist by the time the first
    // file is written into it.
    qv_test::ScratchDir dir;
    ConfigFolder()
    {
        thread_speller *en = ws_speller(kEnglish);
        thread_speller *fr = ws_speller(kFrench);
        write_thread_speller_file(dir.at("en.ts"), en);
        write_thread_speller_file(dir.at("fr.ts"), fr);
        // The files now hold the contents, so the objects in memory can go. Each is released with
        // its own owner number, since a release by another owner does nothing.
        rm_thread_speller(en, en->owner);
        rm_thread_speller(fr, fr->owner);
        dir.write("excluded.txt", "zorglub\nbamboo\n");
        language_id *lid = identifier();
        EXPECT_EQ(save_language_id(dir.at("lid.bin").c_str(), lid), 1);
        rm_language_id(lid, lid->owner);
        tokenizer_o *tk = letters();
        EXPECT_EQ(save_tokenizer_o(dir.at("letters.tkzo").c_str(), tk), 1);
        rm_tokenizer_o(tk, tk->owner);
    }
    // Each call writes the same multi.cfg again, so a test can run many configurations in one
    // folder. The file sits beside the others, which lets names without a directory resolve to
    // them.
    std::string config(const std::string &text) const { return dir.write("multi.cfg", text); }
};

// The language ids of the positions, or {99} for no multi speller.
std::vector<uint32_t> ids_of(const multi_speller *ms)
{
    // 99 stands apart from the empty list: a configuration with no lines loads and gives {}, while
    // a refused one gives {99}.
    if (ms == nullptr)
        return {99};
    return std::vector<uint32_t>(ms->lang_ids, ms->lang_ids + ms->nb_positions);
}

}   // namespace

// ---------------------------------------------------------------- configuration

TEST_F(MultiSpellerTest, ConfigurationLinesLoadOrFailAsALanguageFileSays)
{
    ConfigFolder folder;
    struct Case {
        std::string text;
        // One id per language line in file order, repeats included: "english", "FRENCH" and "en"
        // give {EN, FR, EN}. Comment lines, lines without a colon and the LANGUAGEID and TOKENIZER
        // lines take no position.
        std::vector<uint32_t> ids;   // {99}: the load gives none
        std::string error;           // an error raised on the way ("" none expected)
    };
    const std::string abs_en = folder.dir.at("en.ts");
    // One bad language line refuses the whole configuration, even when the next line is good,
    // whereas an unknown option is reported and passed over. An empty field, as between the two
    // commas, is passed over too. A missing user dictionary does no harm here because en.ts holds
    // only a white-space speller.
    const Case cases[] = {
        {"# fr:fr.ts\nno colon here\nen:en.ts\n", {EN}, ""},
        {"english:en.ts\nFRENCH:fr.ts\nen:fr.ts\n", {EN, FR, EN}, ""},
        {"en:" + abs_en + "\n", {EN}, ""},                          // a directory: as written
        {"en:sub/en.ts\n", {99}, "Unable to open sub/en.ts."},        // not beside the configuration
        {"klingon:en.ts\nen:en.ts\n", {99}, "Unknown language klingon."},
        {"en:missing.ts\nfr:fr.ts\n", {99}, "Unable to open " + folder.dir.at("missing.ts") + "."},
        {"en:en.ts,,EXCLUDED_WORDS=excluded.txt\n", {EN}, ""},
        {"en:en.ts,EXCLUDED_WORDS=nothing.txt\n", {99}, ""},
        {"en:en.ts,COLOUR=blue,EXCLUDED_WORDS=excluded.txt\n", {EN}, "Ignoring unknown option COLOUR=blue."},
        {"en:en.ts,USER_DICTIONARY=nothing.txt\n", {EN}, ""},       // no speller to take it
        {"en:en.ts,DATA2=missing.ts\n", {99}, ""},
        {"LANGUAGEID:lid.bin\nTOKENIZER:letters.tkzo\nfr:fr.ts\n", {FR}, ""},
        {"LANGUAGEID:nothing.bin\nen:en.ts\n", {99}, ""},
        {"", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh recorder for each case, so that an error from an earlier configuration cannot
        // satisfy the check of a later one.
        qv_test::ErrorRecorder errors;
        multi_speller *ms = load_config_file_multi_speller(folder.config(c.text).c_str());
        EXPECT_EQ(ids_of(ms), c.ids);
        if (!c.error.empty()) {
            EXPECT_TRUE(errors.any_contains(c.error)) << errors.last();
        }
        if (ms == nullptr)
            continue;
        // The configuration loader gives everything owner 1, unlike build_multi_speller and
        // read_multi_speller, which leave 0. The release at the end of the loop must therefore
        // pass 1.
        EXPECT_EQ(ms->owner, 1);
        // A loaded configuration carries neither a reverse map nor keys; its positions are
        // described by lang_ids alone.
        EXPECT_EQ(ms->map_size, 0u);
        EXPECT_EQ(ms->keys, nullptr);
        for (uint32_t i = 0; i < ms->nb_positions; i++) {
            ASSERT_NE(ms->primary[i], nullptr);
            EXPECT_EQ(ms->primary[i]->owner, 1);
            EXPECT_NE(ms->primary[i]->whitespace, nullptr);
        }
        // The search text stops at "excluded" so that the case naming nothing.txt does not match.
        // The excluded words end up in the accepted table of the position's primary speller.
        if (c.text.find("EXCLUDED_WORDS=excluded") != std::string::npos) {
            ASSERT_NE(ms->primary[0]->accepted, nullptr);
            EXPECT_NE(get_info_hash_string("bamboo", ms->primary[0]->accepted), QV_NONE);
        }
        if (c.text.find("LANGUAGEID") != std::string::npos) {
            EXPECT_NE(ms->lid, nullptr);
            EXPECT_NE(ms->tokenizer, nullptr);
        }
        rm_multi_speller(ms, 1);
    }
}

TEST_F(MultiSpellerTest, AConfigurationThatCannotBeOpenedIsReported)
{
    qv_test::ErrorRecorder errors;
    // The path is passed as it is and the directory does not exist, so the failure comes from
    // opening the configuration and not from one of its lines.
    EXPECT_EQ(load_config_file_multi_speller("/nonexistent/multi.cfg"), nullptr);
    EXPECT_EQ(errors.last(), "Cannot open /nonexistent/multi.cfg.");
}

// Past the thousand positions a configuration starts with, the arrays grow.
TEST_F(MultiSpellerTest, AConfigurationOfMoreThanAThousandLanguageLinesLoadsThemAll)
{
    ConfigFolder folder;
    std::string text;
    // Even indexes are English and odd ones French, so of the 1003 lines the last, index 1002, is
    // "en" and the one before it "fr". Both lie past the starting room of a thousand.
    for (int i = 0; i < 1003; i++)
        text += i % 2 == 0 ? "en:en.ts\n" : "fr:fr.ts\n";
    multi_speller *ms = load_config_file_multi_speller(folder.config(text).c_str());
    ASSERT_NE(ms, nullptr);
    ASSERT_EQ(ms->nb_positions, 1003u);
    EXPECT_GE(ms->room, 1003u);
    EXPECT_EQ(ms->lang_ids[1002], EN);
    EXPECT_EQ(ms->lang_ids[1001], FR);
    // Position 1002 was filled after the arrays grew and position 0 before. Equal answers show
    // that the early entries survived the growth and the late ones were loaded whole.
    EXPECT_EQ(answers_at(ms->primary[1002]), answers_at(ms->primary[0]));
    rm_multi_speller(ms, 1);
}

// ---------------------------------------------------------------- lookup

TEST_F(MultiSpellerTest, TheLookupPrefersTheSecondarySpellerAndMovesPastEmptyPositions)
{
    thread_speller *a = ws_speller(kEnglish);
    thread_speller *b = ws_speller(kFrench);
    thread_speller *c = ws_speller({"chat"});
    // Position 0 of en is empty, as a keyed position's primary is; position 1 holds a.
    thread_speller *primary[] = {nullptr, a, b};
    // Only French has a secondary speller, so a lookup for English that allows secondary ones must
    // fall back to the primary.
    thread_speller *secondary[] = {nullptr, nullptr, c};
    const uint32_t ids[] = {EN, EN, FR};
    multi_speller *ms = build_multi_speller(3, nullptr, primary, secondary, ids, nullptr);
    ASSERT_NE(ms, nullptr);
    struct Case {
        uint32_t lang;
        int primary_only;
        thread_speller *want;
    };
    // With primary_only 0 French gives its secondary c, and with 1 its primary b. English gives a
    // both times, found at position 1 after the empty position 0. Ids that no position holds give
    // null.
    const Case cases[] = {{EN, 0, a}, {EN, 1, a}, {FR, 0, c}, {FR, 1, b}, {DE, 0, nullptr}, {0, 0, nullptr}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.lang << "/" << k.primary_only);
        EXPECT_EQ(get_speller_multi_speller(ms, k.lang, k.primary_only), k.want);
    }
    // The reverse map: one more entry than the largest id, the last position of each id.
    ASSERT_EQ(ms->map_size, FR + 1);
    EXPECT_EQ(ms->reverse_map[EN], 1u);
    EXPECT_EQ(ms->reverse_map[FR], 2u);
    // An id without a position also maps to 0, the same value as a real position 0. An entry of 0
    // therefore does not show that the language is present.
    EXPECT_EQ(ms->reverse_map[0], 0u);   // no position holds id 0

    // Keyed mode looks only at the keys: "de" finds its speller, en is no key any more.
    thread_speller *d = ws_speller({"haus"});
    // Adding a key appends a position with id 0 and an empty primary slot. The lookup below still
    // finds d with primary_only set, so that flag does not hide a keyed speller.
    ASSERT_EQ(add_key_speller_multi_speller(ms, "de", d), 1);
    EXPECT_EQ(ms->nb_positions, 4u);
    EXPECT_EQ(ms->lang_ids[3], 0u);
    EXPECT_EQ(ms->primary[3], nullptr);
    EXPECT_EQ(get_speller_multi_speller(ms, DE, 1), d);
    EXPECT_EQ(get_speller_multi_speller(ms, EN, 0), nullptr);
    rm_multi_speller(ms, 0);   // which held every speller
}

TEST_F(MultiSpellerTest, AnEmptyMultiSpellerFindsNothing)
{
    // Zero positions is a valid multi speller and null arrays are accepted with it. There is no
    // largest id then, so no map is made.
    multi_speller *ms = build_multi_speller(0, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(ms->map_size, 0u);
    EXPECT_EQ(ms->reverse_map, nullptr);
    EXPECT_EQ(get_speller_multi_speller(ms, EN, 0), nullptr);
    EXPECT_EQ(get_tokenizer_multi_speller(ms), nullptr);
    rm_multi_speller(ms, 0);

    // The largest id would need a map of 2^32 entries: refused before anything is taken.
    qv_test::ErrorRecorder errors;
    thread_speller *en = ws_speller(kEnglish);
    thread_speller *primary[] = {en};
    // The map needs the largest id plus one entries, and UINT32_MAX plus one wraps to 0 in 32
    // bits.
    const uint32_t ids[] = {UINT32_MAX};
    EXPECT_EQ(build_multi_speller(1, nullptr, primary, nullptr, ids, nullptr), nullptr);
    EXPECT_EQ(errors.last(), "Language id 4294967295 has no place in the reverse map.");
    // The refused build took nothing over, so the speller still belongs to the test and must be
    // released here.
    rm_thread_speller(en, en->owner);
}

// Only the owner releases; acquiring hands the spellers over with it.
TEST_F(MultiSpellerTest, OwnershipPassesWithTheSpellers)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    // A built multi speller has owner 0, which means free to acquire. Owner 7 spreads to primary
    // and secondary spellers alike, so that a later release by 7 can free them too.
    acquire_thread_multi_speller(ms, 7, 0);
    EXPECT_EQ(ms->owner, 7);
    EXPECT_EQ(ms->primary[0]->owner, 7);
    EXPECT_EQ(ms->secondary[1]->owner, 7);
    acquire_thread_multi_speller(ms, 8, 0);   // owned already
    EXPECT_EQ(ms->owner, 7);
    // Set by hand to stand for a second user. Releases by the owner count down from here, and the
    // contents go with the last one.
    ms->count = 2;
    rm_multi_speller(ms, 8);                  // not the owner: nothing
    EXPECT_EQ(ms->count, 2u);
    rm_multi_speller(ms, 7);                  // one use less
    EXPECT_EQ(ms->count, 1u);
    rm_multi_speller(ms, 7);                  // the last: everything goes (the sanitizer sees leaks)
}

// ---------------------------------------------------------------- language choice

TEST_F(MultiSpellerTest, TheLanguageFilterTakesTheListsFirstLanguageWithTheMostWords)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    sent_info *si = init_sent_info();
    ASSERT_NE(si, nullptr);
    struct Case {
        const char *text;
        std::vector<int32_t> list;   // ended by 1 here
        int32_t want;
    };
    // The count comes first and the list order only breaks ties. If the language with the most
    // words is not in the list the answer is 0, not the best of those listed: "the cat" has two
    // English words, so {FR, DE} gives 0.
    const Case cases[] = {
        {"the le", {FR, EN}, FR},            // a tie: the first of the list
        {"the le", {EN, FR}, EN},
        {"the cat le", {FR, EN}, EN},
        {"the cat", {0, FR, EN}, EN},        // a 0 inside the list is passed over
        {"xyz", {FR, EN}, FR},               // no word known: every count is the largest, 0
        {"the cat", {FR, DE}, 0},            // no listed language has the most words
        {"the cat", {FR, 0}, 0},
        {"", {EN}, 0},                       // no tokens
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        tokenize_to_sent_info(si, c.text, ms->tokenizer);
        // The end mark is added to a copy, as c is const. A 0 cannot end the list, since {0, FR,
        // EN} must be read to its last entry.
        std::vector<int32_t> list = c.list;
        list.push_back(MULTI_SPELLER_LIST_END);
        EXPECT_EQ(isin_lang_filter_multi_speller(si, list.data(), ms), c.want);
    }
    EXPECT_EQ(isin_lang_filter_multi_speller(si, nullptr, ms), 0);
    // The sentence is released with the tokenizer that filled it, which belongs to ms, so this
    // must come before ms is released.
    rm_sent_info(si, ms->tokenizer, si->owner);
    rm_multi_speller(ms, 0);
}

TEST_F(MultiSpellerTest, AProperNameIsNotSuggestedItsOwnLowerCase)
{
    struct Case {
        const char *word;
        const char *suggestion;
        int want;
    };
    // The result is 1 only for a capitalized word whose suggestion is not its own lower case; a
    // lower-case or empty word gives 0. The last case holds single Latin-1 bytes: C9 and E9 are
    // the two cases of one letter. Each hex escape ends before the "t", which is no hex digit.
    const Case cases[] = {{"Paris", "paris", 0}, {"Paris", "parks", 1}, {"paris", "parks", 0},
                          {"Paris", "Paris", 1}, {"", "x", 0},          {"\xC9tat", "\xE9tat", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        // The function takes a writable pointer, so it gets a copy. The check after the call makes
        // sure that any change it makes to the word on the way is undone.
        std::string word = c.word;
        EXPECT_EQ(proper_no_suggest(word.data(), c.suggestion), c.want);
        EXPECT_EQ(word, c.word);
    }
}

// ---------------------------------------------------------------- spelling

struct Spelled {
    uint32_t n = 0;
    std::vector<std::string> first_suggestions;   // of each result
    // Two entries per result, the first token and the one past the last: {1, 2} is the second word
    // alone.
    std::vector<int32_t> token_spans;
};

// Holds the tables a spelling call fills, along with its pool and engine, and reuses them from run
// to run. The tables stay readable after run() returns, but the next run replaces their contents.
class SpellRun {
  public:
    SpellRun()
        : token_spans(init_dl_tab(10)), char_spans(init_dl_tab(10)), nb(init_dl_tab(10)), first(init_dl_tab(10)),
          offsets(init_dl_tab(10)), text(init_d_string(100)), costs(init_df2_tab(10)), si(init_sent_info()),
          pool(init_p_engine()), engine(init_thread_speller_engine(nullptr))
    {
    }
    ~SpellRun()
    {
        for (dl_tab *t : {token_spans, char_spans, nb, first, offsets})
            free_dl_tab(t);
        free_d_string(text);
        free_df2_tab(costs);
        // No tokenizer is passed here because the tests release the multi speller, and its
        // tokenizer with it, before this object goes out of scope.
        rm_sent_info(si, nullptr, si->owner);
        rm_p_engine(pool, 0);
        rm_thread_speller_engine(engine, engine->owner);
    }
    // The members are raw pointers that the destructor frees, so a copy would free them twice.
    SpellRun(const SpellRun &) = delete;
    SpellRun &operator=(const SpellRun &) = delete;

    Spelled run(multi_speller *ms, const char *sentence, int mode, std::vector<int32_t> list, int primary_only = 1)
    {
        list.push_back(MULTI_SPELLER_LIST_END);
        // The spelling call takes a writable character pointer, and the tokens must match the same
        // text, so one copy serves both and lives until the call is done.
        std::string copy = sentence;
        tokenize_to_sent_info(si, copy.c_str(), ms->tokenizer);
        Spelled s;
        s.n = spell_and_correct_all_multi_speller(token_spans, char_spans, nb, first, offsets, text, costs, si,
                                                  copy.data(), ms, primary_only, mode, list.data(), 2, 0, 0, pool,
                                                  engine, nullptr);
        for (uint32_t w = 0; w < s.n; w++) {
            // Two steps lead to a suggestion: first holds, for each result, an index into offsets,
            // and the offset found there is the start of a zero-ended string in text.
            s.first_suggestions.push_back(get_buff_d_string(text) + get_at_dl_tab(offsets, get_at_dl_tab(first, w)));
            s.token_spans.push_back(get_at_dl_tab(token_spans, 2 * w));
            s.token_spans.push_back(get_at_dl_tab(token_spans, 2 * w + 1));
        }
        return s;
    }

    dl_tab *token_spans, *char_spans, *nb, *first, *offsets;
    d_string *text;
    df2_tab *costs;
    sent_info *si;
    p_engine *pool;
    thread_speller_engine *engine;
};

TEST_F(MultiSpellerTest, ASentenceIsSpelledWithTheSpellerOfItsLanguage)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    SpellRun run;
    // English words decide: the English speller splits the run-together words.
    Spelled en = run.run(ms, "the darkhorse", MULTI_SPELLER_MODE_IDENTIFY, {FR, EN});
    // "the" counts for English and nothing counts for French, so English is chosen although French
    // comes first in the list.
    ASSERT_EQ(en.n, 1u);
    EXPECT_EQ(en.first_suggestions[0], "dark horse");
    EXPECT_EQ(en.token_spans, (std::vector<int32_t>{1, 2}));
    // French asked for: its primary speller knows nothing of the kind (no suggestion).
    EXPECT_EQ(run.run(ms, "the darkhorse", MULTI_SPELLER_MODE_FIRST, {FR}).n, 0u);
    // The secondary speller of position 1 accepts it as a word; "the" it cannot correct.
    EXPECT_EQ(run.run(ms, "the darkhorse", MULTI_SPELLER_MODE_POSITION, {1}).n, 0u);
    // In this mode the list entry is a position, not a language id. Position 0 has a primary
    // speller, yet the answer is empty: the mode does not fall back to it.
    EXPECT_EQ(run.run(ms, "the darkhorse", MULTI_SPELLER_MODE_POSITION, {0}).n, 0u);   // no secondary there
    EXPECT_EQ(run.run(ms, "the darkhorse", MULTI_SPELLER_MODE_POSITION, {7}).n, 0u);   // no such position
    EXPECT_EQ(run.run(ms, "the darkhorse", MULTI_SPELLER_MODE_FIRST, {static_cast<int32_t>(DE)}).n, 0u);
    EXPECT_EQ(run.run(ms, "the darkhorse", 9, {EN}).n, 0u);   // no such mode
    rm_multi_speller(ms, 0);
}

// A misused word comes first, as one phrase over its words; the corrections of the context
// check follow with their places moved past it.
TEST_F(MultiSpellerTest, AMisusedWordIsTheFirstResultAndTheOtherCorrectionsFollow)
{
    set_trace_build_classifier(0);
    qv_test::ScratchDir dir;
    // "peace" and "piece" are both in the word list, so neither is a spelling mistake. Only the
    // thesaurus speller can object to "peace" here.
    thread_speller *en = ws_speller({"a", "peace", "piece", "of", "cake", "dark", "horse"});
    ASSERT_NE(en, nullptr);
    thesaurus *th = init_thesaurus();
    add_word_user_thesaurus(th, "peace,piece");
    const std::string phrases = dir.write("phrases", "piece/of/cake,1\n");
    classifier *cl = build_classifier_with_strings(phrases.c_str(), '/', ',', 1);
    ASSERT_NE(cl, nullptr);
    // The thesaurus and the classifier go to the new speller, and that in turn to en, so the final
    // release of ms covers them all.
    en->thesaurus = build_thsrs_speller(th, cl);
    ASSERT_NE(en->thesaurus, nullptr);
    thread_speller *primary[] = {en};
    const uint32_t ids[] = {EN};
    multi_speller *ms = build_multi_speller(1, identifier(), primary, nullptr, ids, letters());
    ASSERT_NE(ms, nullptr);
    SpellRun run;
    const Spelled s = run.run(ms, "a peace of cake darkhorse", MULTI_SPELLER_MODE_FIRST, {EN});
    ASSERT_EQ(s.n, 2u);
    EXPECT_EQ(s.first_suggestions, (std::vector<std::string>{"piece of cake", "dark horse"}));
    // The phrase covers tokens 1 to 3, "peace of cake", and ends at 4, where the second result
    // starts. Counted from "darkhorse" on, that result would start at 0; moved past the phrase it
    // is 4 to 5.
    EXPECT_EQ(s.token_spans, (std::vector<int32_t>{1, 4, 4, 5}));
    // These checks read the tables of the run above, so they must come before the next run() call
    // overwrites them.
    const std::vector<int32_t> chars = {get_at_dl_tab(run.char_spans, 0), get_at_dl_tab(run.char_spans, 1),
                                        get_at_dl_tab(run.char_spans, 2), get_at_dl_tab(run.char_spans, 3)};
    // Character spans include their last character, unlike token spans: "peace of cake" fills 2 to
    // 14, the space is 15 and "darkhorse" fills 16 to 24.
    EXPECT_EQ(chars, (std::vector<int32_t>{2, 14, 16, 24}));
    const std::vector<int32_t> offsets = {get_at_dl_tab(run.offsets, 0), get_at_dl_tab(run.offsets, 1),
                                          get_at_dl_tab(run.offsets, 2), get_at_dl_tab(run.offsets, 3)};
    // Each result's offsets end with a run-end mark. "piece of cake" takes 13 bytes and its
    // closing zero, so the next text starts at 14. The second result's offsets begin at index 2,
    // after the first offset and its mark.
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, SPELLER_TEXT_RUN_END, 14, SPELLER_TEXT_RUN_END}));
    EXPECT_EQ(get_at_dl_tab(run.nb, 0), 1);
    EXPECT_EQ(get_at_dl_tab(run.nb, 1), 1);
    EXPECT_EQ(get_at_dl_tab(run.first, 1), 2);
    // Without the misuse, the context check alone answers.
    EXPECT_EQ(run.run(ms, "a piece of cake darkhorse", MULTI_SPELLER_MODE_FIRST, {EN}).first_suggestions,
              std::vector<std::string>{"dark horse"});
    rm_multi_speller(ms, 0);
}

// The chosen language goes to the speller trace stream, never to standard output.
TEST_F(MultiSpellerTest, TheLanguageTraceGoesToTheSpellerTraceStream)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    SpellRun run;
    FILE *trace = tmpfile();
    ASSERT_NE(trace, nullptr);
    set_speller_trace_stream(trace);
    set_trace_spelling(1);
    EXPECT_EQ(trace_thread_spelling(), 1);
    // Capturing starts right before the run, so what is caught on standard output can come from
    // the spelling alone.
    testing::internal::CaptureStdout();
    run.run(ms, "the darkhorse", MULTI_SPELLER_MODE_IDENTIFY, {EN});
    const std::string out = testing::internal::GetCapturedStdout();
    set_trace_spelling(0);
    // The stream must be reset before the file is closed below, or later traces in this process
    // would go to a closed stream.
    set_speller_trace_stream(nullptr);
    EXPECT_EQ(trace_thread_spelling(), 0);
    EXPECT_EQ(out, "");
    const std::string traced = qv_test::bytes_of_stream(trace);
    fclose(trace);
    EXPECT_NE(traced.find("-- LANGUAGE=ENGLISH --"), std::string::npos) << traced;
    EXPECT_NE(traced.find(" CORRECTING(darkhorse) "), std::string::npos) << traced;
    rm_multi_speller(ms, 0);
}

// ---------------------------------------------------------------- stored form

// Every position comes back with its id, its spellers and the map; a keyed position as an
// empty primary slot with id 0 and its speller as secondary. Written again, the same bytes.
TEST_F(MultiSpellerTest, TheStoredFormRoundTripsEveryPositionKeyedOnesIncluded)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    thread_speller *d = ws_speller({"haus", "katze"});
    ASSERT_EQ(add_key_speller_multi_speller(ms, "de", d), 1);
    const std::string bytes = stored(ms);
    ASSERT_FALSE(bytes.empty());
    // The first twelve bytes are the type code, version 2 and the position count 3, with the keyed
    // position counted like the others.
    EXPECT_EQ(bytes.substr(0, 12), qv_test::le32(MULTI_SPELLER_TYPE) + qv_test::le32(2) + qv_test::le32(3));

    multi_speller *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ids_of(back), (std::vector<uint32_t>{EN, FR, 0}));
    EXPECT_EQ(back->owner, 0);
    // The keys themselves are not stored, so the object comes back in position mode. That is why
    // the French lookup below works again, although it would find nothing on ms after a key was
    // added.
    EXPECT_EQ(back->keyed, 0);
    EXPECT_EQ(back->keys, nullptr);
    ASSERT_EQ(back->map_size, ms->map_size);
    for (uint32_t i = 0; i < ms->map_size; i++)
        EXPECT_EQ(back->reverse_map[i], ms->reverse_map[i]);
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back->primary[i] == nullptr, ms->primary[i] == nullptr);
        EXPECT_EQ(back->secondary[i] == nullptr, ms->secondary[i] == nullptr);
        EXPECT_EQ(answers_at(back->primary[i]), answers_at(ms->primary[i]));
        EXPECT_EQ(answers_at(back->secondary[i]), answers_at(ms->secondary[i]));
    }
    EXPECT_NE(back->lid, nullptr);
    EXPECT_NE(back->tokenizer, nullptr);
    EXPECT_EQ(get_speller_multi_speller(back, FR, 0), back->secondary[1]);
    // Writing the read object again must give identical bytes, which also covers the parts not
    // compared one by one, such as the identifier and the tokenizer.
    EXPECT_EQ(stored(back), bytes);
    rm_multi_speller(back, 0);
    rm_multi_speller(ms, 0);
}

TEST_F(MultiSpellerTest, TheWriterSurvivesEveryFailingWrite)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    // The object is built once outside the loop and written again on each pass, so a failed write
    // must leave it usable for the next.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_multi_speller(s, ms) != 0; });
    rm_multi_speller(ms, 0);
}

TEST_F(MultiSpellerTest, AMultiSpellerWithoutIdentifierOrTokenizerIsNotWritten)
{
    thread_speller *en = ws_speller(kEnglish);
    thread_speller *primary[] = {en};
    const uint32_t ids[] = {EN};
    multi_speller *ms = build_multi_speller(1, nullptr, primary, nullptr, ids, nullptr);
    ASSERT_NE(ms, nullptr);
    qv_test::ErrorRecorder errors;
    FILE *s = tmpfile();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(write_multi_speller(s, ms), 0);
    // The refusal comes before the first byte, so the stream is not left with a header that has
    // nothing behind it.
    EXPECT_EQ(ftell(s), 0);
    fclose(s);
    EXPECT_EQ(errors.last(), "A multi speller without a language identifier or tokenizer cannot be stored.");
    rm_multi_speller(ms, 0);
}

// Version 1 holds plain stored spellers and no secondary ones.
TEST_F(MultiSpellerTest, AVersionOneFileReadsItsSpellersIntoThreadSpellers)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    speller *sp = speller_test::make_tiny_speller(true);
    ASSERT_NE(sp, nullptr);
    // The header is followed by the identifier, the plain speller, its language id, the map size
    // and the map entries, and then the tokenizer. The order must match the version 1 reader
    // exactly, as nothing in the bytes marks where a part begins.
    std::string bytes = qv_test::le32(MULTI_SPELLER_TYPE) + qv_test::le32(1) + qv_test::le32(1);
    bytes += qv_test::bytes_written_by([&](FILE *s) { return write_language_id(s, ms->lid) != 0; });
    bytes += qv_test::bytes_written_by([&](FILE *s) { return write_speller(s, sp) != 0; });
    // French is id 3, so the map has 4 entries. All are 0 because the one speller sits at position
    // 0.
    bytes += qv_test::le32(static_cast<int32_t>(FR)) + qv_test::le32(4) + qv_test::le32(0) + qv_test::le32(0) +
             qv_test::le32(0) + qv_test::le32(0);
    bytes += qv_test::bytes_written_by([&](FILE *s) { return write_tokenizer_o(ms->tokenizer, s) != 0; });
    multi_speller *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ids_of(back), std::vector<uint32_t>{FR});
    ASSERT_NE(back->primary[0], nullptr);
    EXPECT_NE(back->primary[0]->sp, nullptr);
    EXPECT_EQ(back->secondary[0], nullptr);
    EXPECT_EQ(back->map_size, 4u);
    EXPECT_EQ(get_speller_multi_speller(back, FR, 0), back->primary[0]);
    rm_multi_speller(back, 0);
    rm_speller(sp, sp->owner);
    rm_multi_speller(ms, 0);
}

TEST_F(MultiSpellerTest, ReadingRefusesWhatIsNotAStoredMultiSpeller)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    const std::string bytes = stored(ms);
    const std::string head = qv_test::le32(MULTI_SPELLER_TYPE);
    struct Case {
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {head + qv_test::le32(3), "Unknown version: 3."},
        {head, "Truncated multi speller."},
        {head + qv_test::le32(2) + qv_test::le32(-1), "Corrupt multi speller: negative count."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(c.bytes), nullptr);
        EXPECT_EQ(errors.last(), c.error);
    }
    // Every cut of a valid stored form fails cleanly, also through a pipe.
    for (size_t length = 0; length < bytes.size(); length += length < 64 ? 1 : 7) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(bytes.substr(0, length)), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
    {
        qv_test::ErrorRecorder errors;
        // A pipe cannot seek or tell its size, so the reader has to notice the three missing bytes
        // from the short read itself.
        FILE *pipe = qv_test::pipe_of(bytes.substr(0, bytes.size() - 3));
        ASSERT_NE(pipe, nullptr);
        EXPECT_EQ(read_multi_speller(pipe), nullptr);
        p_fclose(pipe);
    }
    rm_multi_speller(ms, 0);
}

TEST_F(MultiSpellerTest, AFileIsSavedAndLoadedWithItsTypeHeader)
{
    qv_test::ScratchDir dir;
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    const std::string path = dir.at("multi.ms");
    ASSERT_EQ(save_multi_speller(path.c_str(), ms), 1);
    // The owner given to the load reaches the spellers inside as well, so the release further down
    // must pass 4 too.
    multi_speller *back = load_multi_speller(path.c_str(), 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, 4);
    EXPECT_EQ(back->primary[0]->owner, 4);
    EXPECT_EQ(stored(back), stored(ms));
    rm_multi_speller(back, 4);

    qv_test::ErrorRecorder errors;
    // The first integer is the 1 of a normal file and just the type code is that of another kind,
    // so the refusal comes from the type comparison.
    const std::string other = dir.write("other.bin", qv_test::le32(1) + qv_test::le32(THREAD_SPELLER_TYPE));
    EXPECT_EQ(load_multi_speller(other.c_str(), 1), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type for " + other + ".");
    EXPECT_EQ(load_multi_speller(dir.at("none").c_str(), 1), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + dir.at("none") + ".");
    rm_multi_speller(ms, 0);
}

// A refused allocation anywhere in reading or in a configuration's load ends in no multi
// speller, never a half-built one (the sanitizer sees what is left behind).
TEST_F(MultiSpellerTest, ReadingAndLoadingSurviveEveryRefusedAllocation)
{
    multi_speller *ms = two_languages();
    ASSERT_NE(ms, nullptr);
    thread_speller *d = ws_speller({"haus"});
    ASSERT_EQ(add_key_speller_multi_speller(ms, "de", d), 1);
    const std::string bytes = stored(ms);
    rm_multi_speller(ms, 0);
    // One recorder spans both loops and keeps the errors of the refused allocations. Its contents
    // are not compared, since the message depends on where the allocation failed.
    qv_test::ErrorRecorder errors;
    qv_test::run_sampled_fault_loop([&] { return read_back(bytes); },
                                    [](multi_speller *back) { rm_multi_speller(back, back->owner); });
    // The folder and the configuration file are made outside the lambda, so the refused
    // allocations fall in the load and not in the preparation.
    ConfigFolder folder;
    const std::string config =
        folder.config("LANGUAGEID:lid.bin\nTOKENIZER:letters.tkzo\nen:en.ts,EXCLUDED_WORDS=excluded.txt\nfr:fr.ts\n");
    qv_test::run_sampled_fault_loop([&] { return load_config_file_multi_speller(config.c_str()); },
                                    [](multi_speller *back) { rm_multi_speller(back, back->owner); });
}

// DATA2 gives a white-space speller the speller of another file; USER_DICTIONARY goes into
// that speller and its words into the excluded ones.
TEST_F(MultiSpellerTest, ASecondFileAndAUserDictionaryJoinALanguagesSpeller)
{
    ConfigFolder folder;
    speller *sp = speller_test::make_tiny_speller(true);
    ASSERT_NE(sp, nullptr);
    FILE *f = fopen(folder.dir.at("tiny.sp").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(qv_write_int32_t(f, 1), 1);
    // The same two-integer header as a thread speller file, with the type of a plain speller. The
    // loader tells by it which kind of object follows.
    EXPECT_EQ(qv_write_int32_t(f, SPELLER_TYPE), 1);
    EXPECT_EQ(write_speller(f, sp), 1);
    p_fclose(f);
    rm_speller(sp, sp->owner);
    folder.dir.write("user.txt", "quokka\n");

    qv_test::ErrorRecorder errors;
    multi_speller *ms =
        load_config_file_multi_speller(folder.config("en:en.ts,DATA2=tiny.sp,USER_DICTIONARY=user.txt\n").c_str());
    ASSERT_NE(ms, nullptr) << errors.last();
    thread_speller *ts = ms->primary[0];
    EXPECT_NE(ts->whitespace, nullptr);
    ASSERT_NE(ts->sp, nullptr);
    // The dictionary word has to arrive in two places: in the user dictionaries of the speller
    // that DATA2 brought, and in the accepted table, which the lookup below checks.
    EXPECT_GT(nb_user_dic_speller(ts->sp), 0u);
    ASSERT_NE(ts->accepted, nullptr);
    EXPECT_NE(get_info_hash_string("quokka", ts->accepted), QV_NONE);
    rm_multi_speller(ms, 1);

    // Here the language file is itself a speller that can take a user dictionary, so a missing one
    // refuses the whole configuration. With en.ts alone the option had nowhere to go and the load
    // went through.
    EXPECT_EQ(load_config_file_multi_speller(folder.config("en:tiny.sp,USER_DICTIONARY=none.txt\n").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + folder.dir.at("none.txt") + ".");
}
