/*
 * Runs rule sets over short texts and compares the concepts found, and also tests chunk cutting,
 * coreference chains and word items by calling those steps directly. The fixture holds a rule set,
 * options, an engine and a result; the set and the engine's lattice share one alphabet, so the ids
 * in a rule are the labels the lattice carries. A test writes rules as letter sequences, installs
 * them in the set and then matches a text, which clears the result first and returns the concepts
 * as sorted lines. Rules and options have to be in place before that call. Expected lines give
 * words as a half-open range and bytes as first and last, both counted over the whole text.
 */
#include "qvkowa/li/li_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "li_test_support.h"
#include "li_trigger_fixture.h"
#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"

namespace {

// Words (letters, type 2), numbers (4) and punctuation (5); blanks are no tokens.
const char kWordPatterns[] =
    "[A-Za-z]+,2\n"
    "[0-9]+,4\n"
    "[.<>/],5\n";

// The words and concepts the rules of these tests use, after the 68 operation codes, so
// that a trigger letter is the alphabet id of its string.
std::vector<std::string> alphabet_names()
{
    std::vector<std::string> names;
    // The operation codes take up the first ids so that no word can share one; a word with id 4
    // would be read in a rule as the opening of a push.
    for (uint32_t c = 0; c < LI_TOP_NB_CODES; ++c)
        names.push_back("op" + std::to_string(c));
    for (const char *n : {"big", "dog", "cat", "red", "_w", "_cap", "BIGDOG", "ADJ", "ADJDOG", "NAME", "X", "Y", "Z"})
        names.push_back(n);
    return names;
}

struct match_fixture {
    qv_test::ScratchDir dir;
    li *set = li_test::set_with_names(alphabet_names());
    li_context *options = init_li_context();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();

    match_fixture()
    {
        // This runs for each fixture, so the registrations are repeated within one test process.
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        aut_tokenizer *at = build_aut_tokenizer(nullptr, dir.write("words.txt", kWordPatterns).c_str());
        set->tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        // A constructor cannot use the ASSERT macros, since they return from the function; a
        // failed tokenizer is reported here and the test goes on.
        EXPECT_NE(set->tokenizer, nullptr);
        add_count_alph_o(set->alphabet);   // the engine lattice's alphabet set releases one use
        sync_alph_ti(engine->lattice, set->alphabet);
        // Type 1 takes the text as plain, so markup is ordinary characters. The XML cases switch
        // to 2 for an XML document or 0 for detection.
        set_input_type_li_context(options, 1);
    }
    ~match_fixture()
    {
        // The result and the engine go before the set, which rm_li_engine still needs as an
        // argument.
        rm_li_result(result, 0);
        rm_li_engine(engine, set, 0);
        rm_li_context(options, 0);
        rm_li(set, 0);
    }
    uint32_t id(const char *name) const { return li_test::id_of(set, name); }
    // A concept over a word sequence: 2, 4, the words, 5, the concept, 3, 7, 29, priority 10.
    std::vector<uint32_t> rule(const char *name, std::vector<const char *> words) const
    {
        std::vector<uint32_t> t = {LI_TOP_START_MATCH, LI_TOP_START_PUSH};
        for (const char *w : words)
            t.push_back(id(w));
        for (uint32_t v : {static_cast<uint32_t>(LI_TOP_END_PUSH), id(name), static_cast<uint32_t>(LI_TOP_END_MATCH),
                           static_cast<uint32_t>(LI_TOP_SET_PROG_POINTER),
                           static_cast<uint32_t>(LIT_PROGT_CONCEPT_SEQUENCE), 10u})
            t.push_back(v);
        return t;
    }
    // The set holds the array and the trigger sets from here on, so the array comes from the
    // library's allocator and not from the vector. The one slot more than needed stays null and
    // keeps the allocation from being empty. Call it once per fixture, as it overwrites the former
    // pointer.
    void set_levels(std::vector<li_trigset *> levels)
    {
        set->nb_levels = static_cast<uint32_t>(levels.size());
        set->levels = static_cast<li_trigset **>(qv_alloc0(sizeof(li_trigset *) * (levels.size() + 1)));
        for (size_t i = 0; i < levels.size(); ++i)
            set->levels[i] = levels[i];
    }
    // "NAME start-end [first char-last char]" of every concept found.
    std::vector<std::string> concepts() const
    {
        std::vector<std::string> out;
        d_string *name = init_d_string(16);
        for (uint32_t i = 0; i < get_nb_concepts_li_result(result); ++i) {
            // The first pair is bytes with the last one included, the second pair is words with
            // the end excluded. "big dog" in "a big dog" is words 1-3 and bytes 2-8.
            uint32_t sc = 0, ec = 0, s = 0, e = 0;
            get_concept_li_result(name, i, result);
            get_concept_pos_li_result(&sc, &ec, &s, &e, i, result, set);
            out.push_back(std::string(get_buff_d_string(name)) + " " + std::to_string(s) + "-" + std::to_string(e) +
                          " [" + std::to_string(sc) + "-" + std::to_string(ec) + "]");
        }
        free_d_string(name);
        // Sorting makes the expected lists independent of the order in which concepts were found;
        // they have to be written in string order, so "ADJ 1-2" comes before "ADJDOG 1-3".
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> match(const char *text)
    {
        // Without this the concepts of an earlier text would still be listed, as several tests
        // match more than once with one fixture.
        clear_li_result(result);
        EXPECT_EQ(match_li(result, text, set, options, engine), 1);
        return concepts();
    }
};

using strings = std::vector<std::string>;

TEST(LiMatchChunks, ChunksEndAtASentenceOrWordEndAndNeverInsideACharacter)
{
    const std::string e = "\xC3\xA9";   // two bytes
    struct row {
        const char *name;
        std::string text;
        uint32_t start;
        uint32_t size;
        uint32_t end;
    };
    // The cut falls after the blank it uses. In "aaa bbbb ccc" with size 8 the window is bytes 0
    // to 7, its last blank is byte 3, and the chunk ends at 4; the blank at byte 8 is already
    // outside. In "aaaa. bb cc dd" with size 10 the sentence ends at 6, past the half, and beats
    // the later blank at 8. In "a. bbbb ccc dd" it ends at 3, too early, so the blank at 7
    // decides.
    const std::vector<row> rows = {
        {"exactly the chunk size is one chunk", "abcdefgh", 0, 8, 8},
        {"one byte more cuts at the size without blanks", "abcdefghi", 0, 8, 8},
        {"chunk size 0 is one chunk", std::string(20000, 'a'), 0, 0, 20000},
        {"the last blank before the size", "aaa bbbb ccc", 0, 8, 4},
        {"a blank just at the size", "aaa bbb ccc", 0, 8, 8},
        {"a sentence end in the second half wins", "aaaa. bb cc dd", 0, 10, 6},
        {"a sentence end in the first half does not", "a. bbbb ccc dd", 0, 10, 8},
        {"a code-point start", e + e + e + e + e, 0, 5, 4},
        {"a character wider than the window is kept", e + "x", 0, 1, 2},
        {"from a later start", "aaa bbb ccc ddd", 4, 6, 8},
        {"the rest fits", "aaa bbb ccc", 4, 7, 11},
        {"nothing left", "aaa", 3, 8, 3},
    };
    for (const row &r : rows)
        EXPECT_EQ(chunk_end_li(r.text.c_str(), r.start, static_cast<uint32_t>(r.text.size()), r.size), r.end)
            << r.name;
}

TEST(LiMatchChunks, ChunksCoverTheTextInOrder)
{
    std::string text;
    // Three-byte characters are mixed with words and sentence ends, so that cuts by size fall at
    // changing places inside and between characters.
    for (int i = 0; text.size() < 30000; ++i)
        text += i % 7 == 0 ? "End. " : (i % 3 == 0 ? "\xE2\x82\xAC" : "word ");
    for (uint32_t size : {1u, 3u, 100u, 8192u}) {
        uint32_t start = 0;
        const auto length = static_cast<uint32_t>(text.size());
        while (start < length) {
            const uint32_t end = chunk_end_li(text.c_str(), start, length, size);
            // Each chunk must move the start forward, or the loop would never reach the end of the
            // text.
            ASSERT_GT(end, start);
            // In UTF-8 a byte of the form 10xxxxxx continues a character, so no chunk may start
            // with one.
            ASSERT_TRUE(end == length || (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) << size;
            // A chunk cannot be smaller than one character, so for sizes 1 and 2 the three bytes
            // of the widest character in the text are the bound.
            ASSERT_LE(end - start, size < 3 ? 3u : size);
            start = end;
        }
    }
}

TEST(LiMatchCoref, ChainsResolveToTheirEndOrToNone)
{
    struct row {
        const char *name;
        std::vector<std::pair<int32_t, uint32_t>> map;
        std::vector<std::pair<int32_t, uint32_t>> resolved;   // QV_NONE: no entry left
    };
    // A chain counts only if it ends at an item mapped to itself: 5 to 3 to 2 makes both 5 and 3
    // point to 2. If it leaves the map or runs in a circle, its keys are taken out, including
    // those that merely lead into the circle, such as 9 in the fourth row.
    const std::vector<row> rows = {
        {"a chain to an item mapped to itself", {{5, 3}, {3, 2}, {2, 2}}, {{5, 2}, {3, 2}, {2, 2}}},
        {"a chain leaving the map", {{5, 3}}, {{5, QV_NONE}}},
        {"a cycle", {{5, 3}, {3, 5}}, {{5, QV_NONE}, {3, QV_NONE}}},
        {"a cycle behind a chain", {{9, 5}, {5, 3}, {3, 5}}, {{9, QV_NONE}, {5, QV_NONE}, {3, QV_NONE}}},
        {"keys resolved before their followers", {{2, 2}, {3, 2}, {7, 3}, {9, 7}}, {{9, 2}, {7, 2}, {3, 2}}},
    };
    li_engine *engine = init_li_engine();
    ASSERT_NE(engine, nullptr);
    for (const row &r : rows) {
        // One engine serves all rows, so pairs of the row before must go first; a leftover {2, 2}
        // could give a broken chain an end.
        clear_hash_long(engine->coref);
        for (auto [k, v] : r.map)
            add_elt_hash_long(engine->coref, k, v);
        EXPECT_EQ(resolve_coref_chains_li(engine), 1);
        for (auto [k, v] : r.resolved)
            EXPECT_EQ(get_info_hash_long(k, engine->coref), v) << r.name << " key " << k;
    }
    rm_li_engine(engine, nullptr, 0);
}

TEST(LiMatchWords, EveryWordGetsAWordItemAndCapitalisedOnesACapItem)
{
    match_fixture f;
    li *bare = li_test::set_with_names({"other"});   // knows neither label
    // The tokenizer is only borrowed from the fixture's set, without counting another use. It is
    // taken out again before rm_li, or both sets would release it.
    bare->tokenizer = f.set->tokenizer;
    ti *lattice = init_ti();
    add_count_alph_o(bare->alphabet);
    sync_alph_ti(lattice, bare->alphabet);
    const uint32_t before = nbStrings_alph_o(bare->alphabet);
    set_input_string_ti(lattice, "see Big dog");
    ASSERT_EQ(tokenize_ti(lattice, bare, f.options), 1);
    ASSERT_EQ(add_word_cap_items_li(lattice, bare), 1);
    d_string *name = init_d_string(16);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < lattice->nb_items; ++i) {
        const ti_item *item = get_item_at_ti(lattice, i);
        getDString_alph_o(lattice->alphabet, name, item->label);
        const std::string label = get_buff_d_string(name);
        // The plain tokens are items of the lattice too; the underscore and the rule id together
        // pick out the added ones.
        if (label[0] == '_' && item->rule_id == TI_TAG_CAP_W_RULE)
            got.push_back(label + "@" + std::to_string(item->start) + "-" + std::to_string(item->end));
    }
    // "Big" is word 1 and gets both labels, the word item first; the other two words get "_w"
    // alone.
    EXPECT_EQ(got, (strings{"_w@0-1", "_w@1-2", "_cap@1-2", "_w@2-3"}));
    EXPECT_EQ(nbStrings_alph_o(bare->alphabet), before);   // the labels are the lattice's own
    free_d_string(name);
    bare->tokenizer = nullptr;
    rm_ti(lattice, bare, 0);
    rm_li(bare, 0);
}

TEST(LiMatch, ConceptsAcrossWordsCapitalsAndMarkup)
{
    match_fixture f;
    f.set_levels({li_test::trigset_of(
        {f.rule("BIGDOG", {"big", "dog"}), f.rule("NAME", {"_cap", "_w"})})});
    struct row {
        const char *name;
        const char *text;
        int32_t input_type;
        strings found;
    };
    // Word numbers count the matched text, byte numbers the input. In "<p>big dog</p>" as plain
    // text the tokens "<", "p" and ">" come first, so "big" is word 3. As XML, "<doc><t>" yields
    // no words but takes 8 bytes, hence words 0-2 with bytes 8-14. The full stop put between two
    // fields keeps "big" and "dog" from being neighbours.
    const std::vector<row> rows = {
        {"a word sequence", "a big dog", 1, {"BIGDOG 1-3 [2-8]"}},
        {"a capital and a word", "see Red cat", 1, {"NAME 1-3 [4-10]"}},
        {"markup of plain input is text", "<p>big dog</p>", 1, {"BIGDOG 3-5 [3-9]"}},
        {"an empty text", "", 1, {}},
        {"an XML document: its field text, document positions", "<doc><t>big dog</t></doc>", 2,
         {"BIGDOG 0-2 [8-14]"}},
        {"detected XML", "<doc><t>a big dog</t></doc>", 0, {"BIGDOG 1-3 [10-16]"}},
        {"fields are joined by a full stop", "<doc><t>big</t><u>dog</u></doc>", 2, {}},
        {"text that is no XML is matched as it is", "a big dog", 0, {"BIGDOG 1-3 [2-8]"}},
    };
    for (const row &r : rows) {
        set_input_type_li_context(f.options, r.input_type);
        EXPECT_EQ(f.match(r.text), r.found) << r.name;
    }
}

TEST(LiMatch, EmptyTextHasNoWordItemsAndAnEmptyResult)
{
    match_fixture f;
    // The rule fires on any word item, so an empty list shows that none was made for the empty
    // text.
    f.set_levels({li_test::trigset_of({f.rule("X", {"_w"})})});
    EXPECT_EQ(f.match(""), strings{});
    EXPECT_EQ(f.engine->lattice->nb_words, 0u);
    EXPECT_EQ(f.engine->lattice->nb_items, 0u);
    EXPECT_EQ(get_nb_facts_li_result(f.result), 0u);
}

TEST(LiMatch, ChunkSizeDecidesWhatOneMatchMaySpan)
{
    match_fixture f;
    f.set_levels({li_test::trigset_of({f.rule("BIGDOG", {"big", "dog"})})});
    struct row {
        const char *name;
        int32_t chunk_size;
        strings found;
    };
    // "big dog cat big dog" is 19 bytes.
    const std::vector<row> rows = {
        {"one chunk", 0, {"BIGDOG 0-2 [0-6]", "BIGDOG 3-5 [12-18]"}},
        {"the text's size is one chunk", 19, {"BIGDOG 0-2 [0-6]", "BIGDOG 3-5 [12-18]"}},
        {"cut after a word: both found with whole-text positions", 12, {"BIGDOG 0-2 [0-6]", "BIGDOG 3-5 [12-18]"}},
        {"cut between big and dog: no match spans two chunks", 5, {}},
    };
    for (const row &r : rows) {
        set_chunk_size_li_context(f.options, r.chunk_size);
        EXPECT_EQ(f.match("big dog cat big dog"), r.found) << r.name;
    }
}

TEST(LiMatch, AMatchAcrossTheDefaultChunkOffsetIsFound)
{
    match_fixture f;
    f.set_levels({li_test::trigset_of({f.rule("BIGDOG", {"big", "dog"})})});
    set_chunk_size_li_context(f.options, LI_CONTEXT_CHUNK_SIZE);
    // Filler sentences, then "big dog" with "dog" across byte 8192, then a multi-byte word.
    std::string text;
    while (text.size() < 8180)
        text += "cat cat cat.\n";
    // The filler has grown to 630 times 13, or 8190 bytes, so this shortens it and adds no 'x'.
    // The blank written next keeps "big" a word of its own, starting at byte 8186.
    text.resize(8186, 'x');
    text[8185] = ' ';
    const auto big = static_cast<uint32_t>(text.size());
    text += "big dog \xC3\xA9t\xC3\xA9 cat";
    ASSERT_LT(big + 4, 8192u);
    // "dog" takes bytes 8190 to 8192, so the last blank before the offset lies between the two
    // words. A cut there would lose the match; it has to fall earlier, at a sentence end of the
    // filler.
    ASSERT_GE(big + 6, 8192u);   // the last byte of dog is past the offset
    const strings found = f.match(text.c_str());
    ASSERT_EQ(found.size(), 1u);
    // Only the byte range is looked for, since the word numbers depend on how much filler there
    // is.
    EXPECT_NE(found[0].find("[" + std::to_string(big) + "-" + std::to_string(big + 6) + "]"), std::string::npos)
        << found[0];
}

TEST(LiMatchSchedule, LevelsRunInOrderAndEachSeesTheLastOnesConcepts)
{
    match_fixture f;
    // "ADJ" is no word of the text, so the second rule can match only if the first level's concept
    // is already an item of the lattice.
    f.set_levels({li_test::trigset_of({f.rule("ADJ", {"big"})}),
                  li_test::trigset_of({f.rule("ADJDOG", {"ADJ", "dog"})})});
    EXPECT_EQ(f.match("a big dog"), (strings{"ADJ 1-2 [2-4]", "ADJDOG 1-3 [2-8]"}));
}

TEST(LiMatchSchedule, ASetWithoutLevelsRunsItsOtherSetsOnceInOrder)
{
    match_fixture f;
    // No levels are installed here. Each rule needs the concept of the one before, X then Y then
    // Z, so all three appear only if the sets run in exactly this order.
    f.set->nb_second_levels = 1;
    f.set->second_levels = static_cast<li_trigset **>(qv_alloc0(sizeof(li_trigset *)));
    f.set->second_levels[0] = li_test::trigset_of({f.rule("X", {"big"})});
    f.set->every_level_trigset = li_test::trigset_of({f.rule("Y", {"X", "dog"})});
    f.set->late_trigset = li_test::trigset_of({f.rule("Z", {"Y", "cat"})});
    EXPECT_EQ(f.match("big dog cat"), (strings{"X 0-1 [0-2]", "Y 0-2 [0-6]", "Z 0-3 [0-10]"}));
}

TEST(LiMatchList, EachSetMatchesInALatticeOfItsOwnUnderItsIndex)
{
    match_fixture f;
    f.set_levels({li_test::trigset_of({f.rule("BIGDOG", {"big", "dog"})})});
    // The null entry is passed over but keeps its place, so the concepts carry the indexes 0 and
    // 2. Using one set twice shows that the second run neither replaces nor merges with the first
    // one's concept.
    li *sets[] = {f.set, nullptr, f.set};
    clear_li_result(f.result);
    EXPECT_EQ(match_li_list(f.result, "big dog", sets, 3, f.options, f.engine), 1);
    EXPECT_EQ(f.engine->lattice, nullptr);
    ASSERT_EQ(get_nb_concepts_li_result(f.result), 2u);
    EXPECT_EQ(get_concept_project_id_li_result(f.result, 0), 0u);
    EXPECT_EQ(get_concept_project_id_li_result(f.result, 1), 2u);
    // A later match makes the engine a lattice again.
    EXPECT_EQ(f.match("big dog"), strings{"BIGDOG 0-2 [0-6]"});
    EXPECT_NE(f.engine->lattice, nullptr);
}

// A missing result, text, set or list of sets makes the call return 0, in contrast to an empty
// text, which is a successful match.
TEST(LiMatch, NullArgumentsMatchNothing)
{
    match_fixture f;
    EXPECT_EQ(match_li(nullptr, "a", f.set, f.options, f.engine), 0);
    EXPECT_EQ(match_li(f.result, nullptr, f.set, f.options, f.engine), 0);
    EXPECT_EQ(match_li(f.result, "a", nullptr, f.options, f.engine), 0);
    EXPECT_EQ(match_li_list(f.result, "a", nullptr, 1, f.options, f.engine), 0);
}

}  // namespace

namespace {

// The sink is a plain function without room for state of its own, so the traced text is gathered
// in a global that the test clears before use.
std::string g_traced;
void capture(uint32_t, const char *text, size_t length) { g_traced.append(text, length); }

TEST(LiMatch, DebugSwitchTracesThroughTheDiagnosticSink)
{
    match_fixture f;
    f.set_levels({li_test::trigset_of({f.rule("BIGDOG", {"big", "dog"})})});
    f.set->debug = 1;
    g_traced.clear();
    set_qv_diag_sink(capture);
    const strings found = f.match("big dog");
    // The sink is taken out right after the match, before the checks, so that later output no
    // longer lands in the string.
    set_qv_diag_sink(nullptr);
    EXPECT_EQ(found, strings{"BIGDOG 0-2 [0-6]"});
    EXPECT_FALSE(g_traced.empty());
}

}  // namespace

namespace {

TEST(LiMatch, SynonymsRewriteTheTextBeforeMatching)
{
    match_fixture f;
    f.set_levels({li_test::trigset_of({f.rule("BIGDOG", {"big", "dog"})})});
    add_count_tokenizer_o(f.set->tokenizer);   // the synonym matcher takes a use of its own
    d_string *message = init_d_string(16);
    // Each line names the phrase to replace and then its replacement, so "large canine" in the
    // text is read as "big dog".
    f.set->synonyms =
        build_synonym_list(f.dir.write("synonyms.txt", "large canine,big dog\n").c_str(), 1, f.set->tokenizer, message);
    free_d_string(message);
    ASSERT_NE(f.set->synonyms, nullptr);
    set_compute_original_terms_li_context(f.options, 1);
    // The positions belong to the rewritten text: "big dog" is bytes 2-8 of "a big dog", whereas
    // "large canine" would reach to byte 13. The original wording is available only as a separate
    // term, which the option above asks for.
    EXPECT_EQ(f.match("a large canine"), strings{"BIGDOG 1-3 [2-8]"});
    ASSERT_NE(get_synonym_expansions_li_result(f.result), nullptr);
    EXPECT_STREQ(get_buff_d_string(get_synonym_expansions_li_result(f.result)), "a big dog");
    const char *original = get_original_term_li_result(f.result, 0);
    // A null pointer is turned into an empty string so that a missing term fails as a readable
    // comparison.
    EXPECT_STREQ(original != nullptr ? original : "", "large canine");
    // A text without synonyms is matched as given.
    EXPECT_EQ(f.match("big dog"), strings{"BIGDOG 0-2 [0-6]"});
}

}  // namespace

namespace {

// name(RULE_TERM)[children ...] of a rule-tree node.
std::string tree_shape(const dt_tree *tree, uint32_t id, d_string *scratch)
{
    clear_d_string(scratch);
    get_info_dt_tree_node(scratch, "RULE_TERM", get_node_dt_tree(id, tree));
    // The node's own text is copied out before the children are visited, because they clear and
    // refill the same scratch string.
    std::string s = std::string(get_node_name_dt_tree(id, tree)) + "(" + get_buff_d_string(scratch) + ")";
    const uint32_t n = nb_children_dt_tree(id, tree);
    for (uint32_t k = 0; k < n; k++)
        s += (k ? " " : "[") + tree_shape(tree, get_childid_dt_tree(id, k, tree), scratch) + (k + 1 == n ? "]" : "");
    return s;
}

// Rule-tree nodes are named by item id plus the items of the earlier chunks: the second
// chunk's items (same ids as the first's) get trees of their own, not the first chunk's.
TEST(LiMatchChunks, EachChunksRuleTreesHaveNodesOfTheirOwn)
{
    match_fixture f;
    std::vector<uint32_t> rule = f.rule("BIGDOG", {"big", "dog"});
    // Rule id 9; the listed items 0..1 are the rule's parameters, so the rule pairs are kept.
    rule.insert(rule.end(), {LI_TOP_RULE_PARAMS, LI_TOP_RULEID, 9, LI_TOP_RULE_START_PARAMS, LI_TOP_C_MARKER, 0, 1,
                             LI_TOP_RULE_END_PARAMS});
    f.set_levels({li_test::trigset_of({rule})});
    // "big dog. " is exactly 9 bytes, so each sentence is a chunk of its own. The full stop is
    // word 2, which puts the second match at words 3-5.
    set_chunk_size_li_context(f.options, 9);
    EXPECT_EQ(f.match("big dog. big dog."), (strings{"BIGDOG 0-2 [0-6]", "BIGDOG 3-5 [9-15]"}));
    ASSERT_EQ(get_nb_concepts_li_result(f.result), 2u);
    d_string *scratch = init_d_string(16);
    std::vector<std::string> trees;
    for (uint32_t s = 0; s < 2; s++) {
        // The map leads from the number of a concept in the result to its node in the shared tree;
        // QV_NONE means the concept has no node.
        const uint32_t node = get_info_hash_long(static_cast<int32_t>(s), f.result->concept_nodes);
        trees.push_back(node == QV_NONE ? "none" : tree_shape(f.result->rules_tree, node, scratch));
    }
    free_d_string(scratch);
    ASSERT_NE(trees[0], "none");
    ASSERT_NE(trees[1], "none");
    // The shapes contain the node names, so equal strings would mean that both concepts point to
    // the same nodes.
    EXPECT_NE(trees[0], trees[1]) << trees[0];
    // Both trees show the rule's words under the concept.
    for (std::string &t : trees)
        t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }), t.end());
    EXPECT_EQ(trees[0], "(BIGDOG)[(big) (dog)]");
    EXPECT_EQ(trees[1], trees[0]);
}

}  // namespace
