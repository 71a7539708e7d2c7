#include "qvtcat/mcatrules/mcat_unit_hits.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "mcat_unit_hits_fixture.h"
#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_internal.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

using Record = std::array<int32_t, 10>;
constexpr int32_t NONE = 100000000;

// The shared rule set with the store and engine of one thread.
struct Unit : mcat_test::UnitRules {
    mcat_engine *engine = nullptr;
    mcatrules_context *options = init_mcatrules_context();
    const static_hash_string *normalization = nullptr;

    explicit Unit(const std::string &entries) : UnitRules(entries)
    {
        EXPECT_EQ(init_mcat(), 1);
        engine = init_mcat_engine();
        clear_mcat_internal(engine->store, rules.rules);
    }
    ~Unit()
    {
        rm_mcat_engine(engine, 0);
        rm_mcatrules_context(options, options->owner);
    }
    Unit(const Unit &) = delete;
    Unit &operator=(const Unit &) = delete;

    // Concept-pass hits of the document: offsets and concept action numbers.
    void set_concept_hits(const std::vector<std::array<int32_t, 3>> &hits)
    {
        engine->unit.concept_hit_offsets.clear();
        engine->unit.concept_infos.clear();
        for (const auto &h : hits) {
            engine->unit.concept_hit_offsets.push_back(h[0]);
            engine->unit.concept_hit_offsets.push_back(h[1]);
            engine->unit.concept_infos += std::to_string(h[2]);
            engine->unit.concept_infos.push_back('\0');
        }
    }

    std::vector<Record> records() const
    {
        std::vector<Record> out;
        const int32_t slot = get_slot_mcat_internal(engine->store, 0);
        if (slot < 0)
            return out;
        for (const mcat_record &r : engine->store->hit_records[static_cast<size_t>(slot)]) {
            Record row;
            std::copy(r.v, r.v + 10, row.begin());
            out.push_back(row);
        }
        return out;
    }

    // Entries of the word-to-character table, as (index, offset) pairs.
    void expect_chars(const std::vector<std::pair<size_t, int32_t>> &want) const
    {
        const std::vector<int32_t> &chars = engine->store->word_to_chars;
        for (const auto &[at, offset] : want) {
            ASSERT_LT(at, chars.size());
            EXPECT_EQ(chars[at], offset) << at;
        }
    }

    struct Cursor {
        int32_t field_words = 0;
        uint32_t hit = 0, info = 0;
    };
    uint32_t step(Cursor &c, const char *text, int32_t unit_offset, int32_t earlier = 0, uint32_t nb_concept_hits = 0,
                  const mcat_input *input = nullptr, int first = 1, int last = 1)
    {
        return add_cm_actions_from_text_mcatrules(engine->store, &c.field_words, earlier, text, text, first, last,
                                                  unit_offset, 2, 3, 4, 1, tm.m, rules.rules, options, engine,
                                                  nullptr, 0, 0, nullptr, normalization, nullptr, 5, 0, 0,
                                                  nb_concept_hits, &c.hit, &c.info, input);
    }
};

TEST(McatUnitHits, MatcherOfAFieldSlot)
{
    Unit u("plain,0\n");
    int fake[4];
    auto *matchers = static_cast<mcat_matcher **>(qv_alloc(4 * sizeof(mcat_matcher *)));
    for (int i = 0; i < 4; i++)
        matchers[i] = reinterpret_cast<mcat_matcher *>(&fake[i]);
    u.rules.rules->matchers = matchers;
    EXPECT_EQ(get_matcher_mcatrules(u.rules.rules, 2), matchers[2]);
    EXPECT_EQ(get_matcher_mcatrules(u.rules.rules, 3), nullptr);   // no default fields
    u.rules.rules->field_manager->nb_default_fields = 1;
    for (uint32_t f = 0; f < 4; f++)
        EXPECT_EQ(get_matcher_mcatrules(u.rules.rules, f), matchers[f]) << f;
    EXPECT_EQ(get_matcher_mcatrules(u.rules.rules, 4), nullptr);
    u.rules.rules->field_manager->nb_default_fields = 0;
    for (int i = 0; i < 4; i++)
        matchers[i] = nullptr;   // not matchers: the set must not release them
    EXPECT_STREQ(get_field_name_mcat_field_manager(1, u.rules.rules->field_manager), "body");
}

TEST(McatUnitHits, FieldExistenceTerms)
{
    Unit u("plain,0\n");
    const uint32_t set = u.add_set({6, 7});
    std::vector<int32_t> exist(3 + MCAT_RULES_SLOT_SPARE, NONE), not_exist(3 + MCAT_RULES_SLOT_SPARE, NONE);
    exist[1] = static_cast<int32_t>(set);
    u.rules.rules->field_exist_actions = test_rules_table(exist);
    u.rules.rules->field_not_exist_actions = test_rules_table(not_exist);
    EXPECT_EQ(add_actions_for_field_mcatrules(u.engine->store, 0, 1, u.rules.rules, u.options, u.engine), 1);
    EXPECT_EQ(add_actions_for_field_mcatrules(u.engine->store, 1, 0, u.rules.rules, u.options, u.engine), 1);
    EXPECT_EQ(add_actions_for_field_mcatrules(u.engine->store, 999, 1, u.rules.rules, u.options, u.engine), 1);
    EXPECT_TRUE(u.records().empty());
    EXPECT_EQ(add_actions_for_field_mcatrules(u.engine->store, 1, 1, u.rules.rules, u.options, u.engine), 1);
    EXPECT_EQ(u.records(), (std::vector<Record>{{6, 0, 0, 0, 0, 1, 1, 6, NONE, 0}, {7, 0, 0, 0, 0, 1, 1, 7, NONE, 0}}));
}

TEST(McatUnitHits, TermHitsBecomeRecordsAtTheWordBase)
{
    Unit u("new york,0\nplain,1\n");
    u.options->matching_phrases = 1;
    Unit::Cursor c;
    c.field_words = 6;
    const char *text = "one two three New  York plain";
    EXPECT_EQ(u.step(c, text, 100, 4), 6u);
    EXPECT_EQ(c.field_words, 12);
    std::vector<Record> got = u.records();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<Record>{{0, 13, 14, 2, 3, 1, 1, 0, 5, 4}, {1, 15, 15, 2, 3, 1, 1, 1, 5, 4}}));
    // Word positions map to the unit's characters moved by the unit offset.
    u.expect_chars({{26, 100 + 14}, {27, 100 + 16}, {28, 100 + 19}, {29, 100 + 22}, {30, 100 + 24}, {31, 100 + 28}});
    // Only the two-token hit gives a phrase, its spaces left out.
    EXPECT_EQ(u.engine->store->nb_phrases, 1);
    EXPECT_EQ(u.engine->store->phrases, std::string("NewYork\0", 8));
}

TEST(McatUnitHits, ZoneScoreTakesTheNormalisedTermValue)
{
    Unit u("new york,0\nplain,1\n");
    hash_string *values = init_hash_string(8, 0);
    add_elt_hash_string(values, "new york", 7);
    static_hash_string *table = hash_string_to_static_hash_string(values);
    free_hash_string(values);
    u.normalization = table;
    for (const int32_t mode : {3, 2}) {
        SCOPED_TRACE(mode);
        clear_mcat_internal(u.engine->store, u.rules.rules);
        u.options->weight_mode = mode;
        Unit::Cursor c;
        u.step(c, "New York plain", 0);
        std::vector<int32_t> got;
        for (const Record &r : u.records())
            got.push_back(r[0] * 100 + r[6]);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<int32_t>{mode == 3 ? 7 : 1, 101}));   // a text not in the table gives 1
    }
    free_static_hash_string(table);
}

TEST(McatUnitHits, LongestMatchFromTheOptionsOrTheFieldsList)
{
    Unit u("new,0\nnew york,1\n");
    const auto terms = [&]() {
        clear_mcat_internal(u.engine->store, u.rules.rules);
        Unit::Cursor c;
        u.step(c, "new york", 0);
        std::vector<int32_t> out;
        for (const Record &r : u.records())
            out.push_back(r[0]);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(terms(), (std::vector<int32_t>{0, 1}));
    u.options->use_longest_match = 1;
    EXPECT_EQ(terms(), (std::vector<int32_t>{1}));
    u.options->use_longest_match = 0;
    // The unit's field (number 1) in the fields' longest-match list; a list only for field 0
    // changes nothing.
    mcat_field_manager *fields = u.rules.rules->field_manager;
    fields->has_longest_match = 1;
    set_at_dl_tab(fields->longest_match, 0, 1);
    EXPECT_EQ(terms(), (std::vector<int32_t>{0, 1}));
    set_at_dl_tab(fields->longest_match, 1, 1);
    EXPECT_EQ(terms(), (std::vector<int32_t>{1}));
}

TEST(McatUnitHits, UnitsWithoutHitsOnlyCountTheirTokens)
{
    Unit u("plain,0\n");
    Unit::Cursor c;
    EXPECT_EQ(u.step(c, "no term here", 0), 3u);
    EXPECT_EQ(u.step(c, "", 13), 0u);
    EXPECT_EQ(c.field_words, 3);
    EXPECT_TRUE(u.records().empty());
    // Without a matcher nothing is matched and nothing counted.
    int32_t words = 7;
    uint32_t hit = 0, info = 0;
    EXPECT_EQ(add_cm_actions_from_text_mcatrules(u.engine->store, &words, 0, "plain", "plain", 1, 1, 0, 0, 0, 0, 0,
                                                 nullptr, u.rules.rules, u.options, u.engine, nullptr, 0, 0, nullptr,
                                                 nullptr, nullptr, 0, 0, 0, 0, &hit, &info, nullptr),
              0u);
    EXPECT_EQ(words, 7);
}

TEST(McatUnitHits, PhrasesOfEveryUnitLastUntilTheStoreIsCleared)
{
    Unit u("new york,0\nlos angeles,1\n");
    u.options->matching_phrases = 1;
    Unit::Cursor c;
    u.step(c, "New York", 0, 0, 0, nullptr, 1, 0);
    u.step(c, "Los Angeles", 9, 0, 0, nullptr, 0, 1);
    EXPECT_EQ(u.engine->store->nb_phrases, 2);
    EXPECT_EQ(u.engine->store->phrases, std::string("NewYork\0LosAngeles\0", 19));
    clear_mcat_internal(u.engine->store, u.rules.rules);
    EXPECT_EQ(u.engine->store->nb_phrases, 0);
    EXPECT_TRUE(u.engine->store->phrases.empty());
}

TEST(McatUnitHits, ConceptHitsAreUsedOnlyByTheUnitHoldingThemWhole)
{
    Unit u("plain,0\n");
    const uint32_t person = u.add_set({3});
    const uint32_t place = u.add_set({4});
    u.add_concept_action({NONE, static_cast<int32_t>(person), NONE});   // 0: a person, in field 1 only
    u.add_concept_action({NONE, NONE, NONE});                           // 1: nowhere
    u.add_concept_action({NONE, static_cast<int32_t>(place), NONE});    // 2: a place
    //                  0         1         2
    //                  0123456789012345678901234
    const char *all = "John Smith met Mary Jones";
    // Units "John Smith met" at 0 and "Mary Jones" at 15.
    u.set_concept_hits({{0, 9, 0}, {11, 17, 0}, {15, 24, 1}, {20, 24, 2}});
    Unit::Cursor c;
    u.step(c, std::string(all, 14).c_str(), 0, 0, 4, nullptr, 1, 0);
    EXPECT_EQ(u.records(), (std::vector<Record>{{3, 0, 1, 2, 3, 1, 1, 3, 5, 4}}));
    EXPECT_EQ(c.hit, 1u);   // the next hit runs past the unit
    EXPECT_EQ(c.info, 2u);
    u.step(c, all + 15, 15, 0, 4, nullptr, 0, 1);
    EXPECT_EQ(c.hit, 4u);
    EXPECT_EQ(c.info, 8u);
    EXPECT_EQ(u.records(), (std::vector<Record>{{3, 0, 1, 2, 3, 1, 1, 3, 5, 4}, {4, 4, 4, 2, 3, 1, 1, 4, 5, 4}}));
    u.expect_chars({{0, 0}, {3, 9}, {8, 20}, {9, 24}});
}

TEST(McatUnitHits, DefaultFieldTextsUseTheDefaultFieldsColumn)
{
    Unit u("plain,0\n");
    u.rules.rules->field_manager->nb_default_fields = 1;
    u.rules.rules->field_manager->default_field = 3;
    const uint32_t set = u.add_set({5});
    u.add_concept_action({NONE, NONE, NONE, static_cast<int32_t>(set)});
    u.set_concept_hits({{0, 3, 0}});
    int32_t words = 0;
    uint32_t hit = 0, info = 0;
    add_cm_actions_from_text_mcatrules(u.engine->store, &words, 0, "John", "John", 1, 1, 0, 0, 0, 0, 1, u.tm.m,
                                       u.rules.rules, u.options, u.engine, nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                                       1, 1, 1, &hit, &info, nullptr);
    EXPECT_EQ(u.records(), (std::vector<Record>{{5, 0, 0, 0, 0, 1, 1, 5, 0, 0}}));
}

// A concept action's row stops at its end mark: a field past it has no set, and the next
// row's entries are not read for it.
TEST(McatUnitHits, ConceptRowsShorterThanTheFieldGiveNoSet)
{
    Unit u("plain,0\n");
    u.rules.rules->field_manager->nb_default_fields = 1;
    u.rules.rules->field_manager->default_field = 3;
    const uint32_t set = u.add_set({5});
    const auto end = static_cast<int32_t>(MCAT_RULES_LIST_END);
    u.add_concept_action({NONE, end});                                       // 0: field 0 only
    u.add_concept_action({NONE, static_cast<int32_t>(set), static_cast<int32_t>(set), end});   // 1
    u.set_concept_hits({{0, 3, 0}});
    int32_t words = 0;
    uint32_t hit = 0, info = 0;
    add_cm_actions_from_text_mcatrules(u.engine->store, &words, 0, "John", "John", 1, 1, 0, 0, 0, 0, 1, u.tm.m,
                                       u.rules.rules, u.options, u.engine, nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                                       1, 1, 1, &hit, &info, nullptr);
    EXPECT_TRUE(u.records().empty());
}

// By default term 6 is linked with number 2: reported once a field text gave it two
// distinct texts. Every concept hit gives the terms of one set.
struct Linked : Unit {
    mcat_input *input = init_mcat_input();
    explicit Linked(const std::vector<uint32_t> &terms = {6},
                    const std::vector<std::pair<uint32_t, uint32_t>> &links = {{6, 2}})
        : Unit("plain,0\n")
    {
        const uint32_t set = add_set(terms);
        add_concept_action({NONE, static_cast<int32_t>(set), NONE});
        rules.rules->term_links = init_hash_long(8);
        for (const auto &[term, link] : links)
            add_elt_hash_long(rules.rules->term_links, term, link);
        rules.rules->nb_term_links = static_cast<uint32_t>(links.size());
    }
    ~Linked() { rm_mcat_input(input, 0); }
    // One field text "x x y ..." cut into one unit per word, a concept hit on each.
    void field_text(const std::string &words)
    {
        set_string_mcat_input(input, words.c_str());
        std::vector<std::array<int32_t, 3>> hits;
        for (size_t i = 0; i < words.size(); i += 2)
            hits.push_back({static_cast<int32_t>(i), static_cast<int32_t>(i), 0});
        set_concept_hits(hits);
        start_field_text_mcatrules(engine);
        Cursor c;
        for (size_t i = 0; i < words.size(); i += 2) {
            const std::string unit = words.substr(i, 1);
            step(c, unit.c_str(), static_cast<int32_t>(i), 0, static_cast<uint32_t>(hits.size()), input, i == 0,
                 i + 2 >= words.size());
            counts.push_back(records().size());
        }
    }
    std::vector<size_t> counts;
};

TEST(McatUnitHits, LinkedTermsWaitForDistinctTexts)
{
    Linked l;
    l.field_text("x x y z");
    EXPECT_EQ(l.counts, (std::vector<size_t>{0, 0, 3, 4}));
    std::vector<int32_t> firsts;
    for (const Record &r : l.records())
        firsts.push_back(r[1]);
    EXPECT_EQ(firsts, (std::vector<int32_t>{0, 1, 2, 3}));   // held records first, in their order
}

TEST(McatUnitHits, LinkedTermsStartAfreshInEveryFieldText)
{
    Linked l;
    l.field_text("x x");   // held, then dropped with the field text
    EXPECT_TRUE(l.records().empty());
    // A text seen in the field text before still counts as new here.
    l.counts.clear();
    l.field_text("x y");
    EXPECT_EQ(l.counts, (std::vector<size_t>{0, 2}));
}

// Linked terms met together keep their own counts and held records; a linked term number
// outside the set is passed over without a trace.
TEST(McatUnitHits, LinkedTermsKeepTheirOwnCounts)
{
    Linked l({6, 7, 40}, {{6, 2}, {7, 3}, {40, 2}});
    l.field_text("x y z w");
    EXPECT_EQ(l.counts, (std::vector<size_t>{0, 2, 6, 8}));
    std::vector<std::pair<int32_t, int32_t>> stored;   // term, first word, in the order stored
    for (const Record &r : l.records())
        stored.emplace_back(r[0], r[1]);
    EXPECT_EQ(stored, (std::vector<std::pair<int32_t, int32_t>>{
                          {6, 0}, {6, 1}, {6, 2}, {7, 0}, {7, 1}, {7, 2}, {6, 3}, {7, 3}}));
    // The next field text starts each term afresh, whichever row it had.
    l.counts.clear();
    l.field_text("y x");
    EXPECT_EQ(l.counts, (std::vector<size_t>{8, 10}));
}

TEST(McatUnitHits, XmlOffsetsAreDocumentOffsets)
{
    Unit u("new york,0\n");
    u.engine->store->is_xml = 1;
    // "New York" extracted from a document at offset 50 with a reference of five bytes
    // ("&amp;") standing for the space.
    u.engine->unit.field_char_positions = {50, 51, 52, 53, 58, 59, 60, 61};
    Unit::Cursor c;
    EXPECT_EQ(u.step(c, "New York", 0), 2u);
    EXPECT_EQ(u.records(), (std::vector<Record>{{0, 0, 1, 2, 3, 1, 1, 0, 5, 4}}));
    u.expect_chars({{0, 50}, {3, 61}});
}

TEST(McatUnitHits, XmlConceptHitsMustNameBytesOfTheUnit)
{
    Unit u("plain,0\n");
    u.engine->store->is_xml = 1;
    const uint32_t set = u.add_set({3});
    u.add_concept_action({NONE, static_cast<int32_t>(set), NONE});
    // Field text "John met Mary": "John" at document offsets 100-103, its space and "met" at
    // 110-113 (a reference stood between), "Mary" at 120-123. The concept pass read the
    // document itself, so its positions are the identity.
    u.engine->unit.field_char_positions = {100, 101, 102, 103, 110, 111, 112, 113, 114, 120, 121, 122, 123};
    for (int32_t i = 0; i < 200; i++)
        u.engine->unit.concept_char_positions.push_back(i);
    u.set_concept_hits({{100, 103, 0}, {104, 106, 0}, {108, 119, 0}, {120, 123, 0}});
    Unit::Cursor c;
    u.step(c, "John met", 0, 0, 4, nullptr, 1, 0);
    EXPECT_EQ(c.hit, 2u);   // 104-106 names no byte of the unit; 108-119 runs past it
    u.step(c, "Mary", 9, 0, 4, nullptr, 0, 1);
    EXPECT_EQ(c.hit, 4u);
    EXPECT_EQ(u.records(), (std::vector<Record>{{3, 0, 0, 2, 3, 1, 1, 3, 5, 4}, {3, 2, 2, 2, 3, 1, 1, 3, 5, 4}}));
    u.expect_chars({{0, 100}, {1, 103}, {4, 120}, {5, 123}});
}

}  // namespace

// In XML the unit text is shorter than the document span it came from: the phrase and the
// normalised value of a concept hit come from the unit bytes it covers, not from its
// distance in the document.
TEST(McatUnitHits, XmlConceptHitTextIsTheUnitsBytes)
{
    Unit u("plain,0\n");
    u.engine->store->is_xml = 1;
    u.options->matching_phrases = 1;
    u.options->weight_mode = 3;
    hash_string *values = init_hash_string(8, 0);
    add_elt_hash_string(values, "mary ann", 7);
    static_hash_string *table = hash_string_to_static_hash_string(values);
    free_hash_string(values);
    u.normalization = table;
    const uint32_t set = u.add_set({3});
    u.add_concept_action({NONE, static_cast<int32_t>(set), NONE});
    // Field text "x Mary Ann": "x" and a space at 100-101, then references worth eight bytes,
    // then "Mary Ann" at 110-117.
    u.engine->unit.field_char_positions = {100, 101, 110, 111, 112, 113, 114, 115, 116, 117};
    for (int32_t i = 0; i < 200; i++)
        u.engine->unit.concept_char_positions.push_back(i);
    u.set_concept_hits({{110, 117, 0}});
    Unit::Cursor c;
    EXPECT_EQ(u.step(c, "x Mary Ann", 0, 0, 1), 3u);
    EXPECT_EQ(u.records(), (std::vector<Record>{{3, 1, 2, 2, 3, 1, 7, 3, 5, 4}}));
    EXPECT_EQ(u.engine->store->nb_phrases, 1);
    EXPECT_EQ(u.engine->store->phrases, std::string("MaryAnn\0", 8));
    free_static_hash_string(table);
}
