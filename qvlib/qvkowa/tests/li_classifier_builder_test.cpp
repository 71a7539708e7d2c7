// Tests of the classifier builder and its compilation: the line split, entry reading with
// export blocks, and built classifiers checked through a file round trip and extraction.
#include "qvkowa/li_classifier/li_classifier_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvkowa/tests/li_classifier_test_support.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

using li_test::token_view;

// Holds what one build needs and releases it at the end of the scope. Members are initialised in
// declaration order, so the scratch directory exists before the tokenizer made from it; the
// destructor body then releases the builder, the engine and the tokenizer, and the directory goes
// last. Pass it by reference: a copy would share the raw pointers and release them a second time.
struct Builder {
    qv_test::ScratchDir dir;
    tokenizer_o *tk = li_test::rule_language_tokenizer(dir);
    li_classifier_builder *b = init_li_classifier_builder();
    li_classifier_builder_engine *e = init_li_classifier_builder_engine();
    alph_o *x_labels = nullptr;
    Builder()
    {
        set_tkzo_li_classifier_builder(b, tk);
        // The builder's use is the alphabet's only one: it goes with the builder.
        x_labels = hash_string_to_alph_o(init_hash_string(64, 1));
        x_labels->count = 0;
        b->labels = x_labels;
    }
    ~Builder()
    {
        rm_li_classifier_builder(b, 0);
        rm_li_classifier_builder_engine(e, 0);
        rm_tokenizer_o(tk, 0);
    }
    // The text is taken by value so that data() gives a writable buffer that belongs to this call
    // alone. The result of the add call is dropped here; a test that needs it, as for an empty
    // text, calls the function directly.
    void classifier(const char *name, std::string text)
    {
        add_classifier_entry_li_classifier_builder(b, name, text.data());
    }
    void regex(const char *name, std::string text) { add_regex_entry_li_classifier_builder(b, name, text.data()); }
    void concepts(const std::vector<std::string> &names)
    {
        for (const std::string &n : names)
            add_concept_li_classifier_builder(b, n.c_str());
    }
};

// Compile, write, read back: what a rule set carries.
li_classifier *compiled(Builder &x)
{
    // Uses the builder and engine of x, so x must be alive during the call, and a Builder can go
    // through here once. The caller owns the returned classifier and checks it for null itself,
    // because the expectations here record a failure without stopping the test.
    li_classifier *c = build_from_builder_li_classifier(x.b, x.e);
    EXPECT_NE(c, nullptr);
    // Written and read through the same stream, hence the rewind in between. The layout follows
    // the process-wide write time stamp, so a test that sets a date gets what that layout can
    // carry.
    FILE *f = tmpfile();
    EXPECT_EQ(write_li_classifier(f, c), 1);
    rewind(f);
    li_classifier *back = read_li_classifier(f);
    fclose(f);
    rm_li_classifier(c, 0);
    EXPECT_NE(back, nullptr);
    return back;
}

// Matches as (export?, set members by name, info text, first token, last token).
using Match = std::tuple<bool, std::vector<std::string>, std::string, uint32_t, uint32_t>;

// Runs one extraction and turns its two result lists into comparable tuples. Being a set, the
// outcome has no order and equal matches collapse into one, so it shows which matches occur but
// not how often. Token numbers are inclusive and count from 0: in "same other b a two" the phrase
// "b a" is 2 to 3.
std::set<Match> matches(const li_classifier *c, const std::string &text)
{
    token_view v(text);
    li_classifier_results *r = init_li_classifier_results(0, 0, 0, nullptr);
    dt_engine *pool = init_dt_engine();
    EXPECT_EQ(extract_li_classifier(r, v.text.c_str(), v.lower_text.c_str(), v.token_string.c_str(),
                                    v.token_map.data(), v.char_to_token.data(), v.lower_token_string.c_str(),
                                    v.lower_token_map.data(), v.starts.data(), v.ends.data(), v.sentences.data(),
                                    static_cast<uint32_t>(v.tokens.size()), c, pool),
              1);
    std::set<Match> out;
    d_string *info = init_d_string(16);
    uint32_t ft, lt, fc, lc, s;
    int32_t origin;
    for (uint32_t i = 0; i < get_nb_concept_matches_li_classifier_result(r); i++) {
        // A result carries a set number, which means something only together with the classifier
        // that was searched. It is resolved to names here so that the expectations do not depend
        // on how sets are numbered.
        const uint32_t set = get_concept_set_id_li_classifier_result(r, i);
        std::vector<std::string> names;
        for (uint32_t k = 0; k < get_nb_concepts_for_concept_set_li_classifier(c, set); k++)
            names.push_back(get_concept_name_li_classifier(c, get_concept_in_concept_set_li_classifier(c, set, k)));
        get_concept_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, r, i);
        // The same buffer serves all info texts, so each text is copied into its tuple before the
        // next call. A null text counts as empty, which is what a match without stored info
        // compares as.
        const char *t = get_concept_set_info_li_classifier_result(info, r, i);
        out.emplace(false, names, t != nullptr ? t : "", ft, lt);
    }
    for (uint32_t i = 0; i < get_nb_export_matches_li_classifier_result(r); i++) {
        const uint32_t set = get_entry_set_id_li_classifier_result(r, i);
        // Entries are identified by number, not by name, so the numbers are kept as decimal text
        // to fit the same tuple type as the concept names. They stay in the order the set stores
        // them, which makes {"0", "1"} a check of ascending order too.
        std::vector<std::string> entries;
        for (uint32_t k = 0; k < get_nb_entries_for_entry_set_li_classifier(c, set); k++)
            entries.push_back(std::to_string(get_entry_in_entry_set_li_classifier(c, set, k)));
        get_export_match_li_classifier_result(&ft, &lt, &fc, &lc, &s, &origin, r, i);
        const char *t = get_entry_set_info_li_classifier_result(info, r, i);
        out.emplace(true, entries, t != nullptr ? t : "", ft, lt);
    }
    free_d_string(info);
    rm_li_classifier_results(r);
    rm_dt_engine(pool, 0);
    return out;
}

TEST(LiClassifierBuilderLine, SplitsKindConceptAndText)
{
    // Kind 1 goes with CLASSIFIER and kind 2 with REGEX; another prefix gives 0. The kind is
    // reported even when the line is refused: "CLASSIFIER:Person:" has an empty text and yields
    // result 0 with kind 1. An empty concept name is accepted. The name ends at the first colon
    // after the prefix, so later colons stay in the text, as in "[0-9]+:x".
    const std::vector<std::tuple<const char *, int, int32_t, const char *, const char *>> cases = {
        {"CLASSIFIER:Person:John", 1, 1, "Person", "John"},
        {"CLASSIFIER::abc", 1, 1, "", "abc"},
        {"CLASSIFIER:Person:", 0, 1, nullptr, nullptr},
        {"CLASSIFIER:Person", 0, 1, nullptr, nullptr},
        {"REGEX:Year:[0-9]+:x", 1, 2, "Year", "[0-9]+:x"},
        {"RULE:Person:x", 0, 0, nullptr, nullptr},
        {"", 0, 0, nullptr, nullptr},
    };
    for (const auto &[line, result, kind, name, text] : cases) {
        d_string *n = init_d_string(8), *t = init_d_string(8);
        // Starts at a value no case expects, so that an expected 0 proves the parser stored it.
        int32_t k = -1;
        EXPECT_EQ(parse_conf_file_line_li_classifier(&k, n, t, line), result) << line;
        EXPECT_EQ(k, kind) << line;
        // Refused lines have null expectations, and what the two strings then hold is left
        // unchecked.
        if (result == 1) {
            EXPECT_STREQ(get_buff_d_string(n), name) << line;
            EXPECT_STREQ(get_buff_d_string(t), text) << line;
        }
        free_d_string(n);
        free_d_string(t);
    }
}

TEST(LiClassifierBuilderEntries, MatchTextInfoAndExportBlocks)
{
    Builder x;
    // Concepts are numbered in the order they are added, which makes Num number 3, the value and
    // info prefix expected below.
    x.concepts({"a", "b", "c", "Num"});
    // The C++ literal holds a\cb: the \c stands for a comma inside the match text, giving the
    // three tokens a, comma and b. The first plain comma ends the match text, and everything after
    // it, further commas included, is the info.
    x.classifier("Num", "a\\cb,extra,more");
    ASSERT_EQ(x.b->plain.patterns.size(), 1u);
    EXPECT_EQ(x.b->plain.patterns[0], "/a/,/b/");
    EXPECT_EQ(x.b->plain.infos[0], "3:extra,more");
    EXPECT_EQ(x.b->plain.values[0], 3);

    x.classifier("Place", "[export=City:Paris,Lyon;Country:France] Paris");
    x.classifier("Place", "[coref=X:a;export=Y:b] t");
    x.classifier("Place", "[export=X:a;Y:b] t");
    x.classifier("Place", "[export=own] u");
    // Four, not five: the Num entry had no export block and went to the plain patterns, where its
    // value is the concept number. Entries with a block get an entry number, and their patterns
    // carry that number instead.
    ASSERT_EQ(x.b->entry_concepts.size(), 4u);
    // One character per exported item, 1 for coref and 0 for export, with the entries run
    // together. The keyword holds until another one appears, so "X:a;Y:b" after export= gives
    // "00". The starts are running sums of the counts: 2, 2 and 2 items place the entries at 0, 2,
    // 4 and 6.
    EXPECT_EQ(x.b->kinds, "00" "10" "00" "0");
    EXPECT_EQ(x.b->entry_export_counts, (std::vector<int32_t>{2, 2, 2, 1}));
    EXPECT_EQ(x.b->entry_kind_starts, (std::vector<int32_t>{0, 2, 4, 6}));
    const uint32_t city = get_concept_id_from_name_li_classifier_builder(x.b, "City");
    const uint32_t country = get_concept_id_from_name_li_classifier_builder(x.b, "Country");
    const uint32_t place = get_concept_id_from_name_li_classifier_builder(x.b, "Place");
    // City at token offset 0 with alternatives of one token each, Country after them.
    const std::vector<uint32_t> first(x.b->export_list.begin(), x.b->export_list.begin() + 10);
    // A record is the concept, the offset of its text in token_text, the number of alternatives
    // and then the token count of each. "Paris" and "Lyon" take 6 and 5 bytes with their
    // terminators, so the Country text begins at 11. LI_CLASSIFIER_BUILDER_NONE closes the list of
    // the entry.
    EXPECT_EQ(first, (std::vector<uint32_t>{city, 0, 2, 1, 1, country, 11, 1, 1, LI_CLASSIFIER_BUILDER_NONE}));
    // The explicit length is needed: without it the string would end at the first zero byte and
    // compare "Paris" alone.
    EXPECT_EQ(x.b->token_text.substr(0, 18), std::string("Paris\0Lyon\0France\0", 18));
    // An item without a name exports the entry's own concept.
    EXPECT_EQ(x.b->export_list[static_cast<size_t>(x.b->entry_export_starts[3])], place);
    EXPECT_EQ(x.b->exports.patterns, (std::vector<std::string>{"/Paris/", "/t/", "/t/", "/u/"}));
    EXPECT_EQ(x.b->exports.values, (std::vector<int32_t>{0, 1, 2, 3}));
    // The number before the colon is the entry number here, not the concept number as in the plain
    // patterns. An entry without info still gets its prefix.
    EXPECT_EQ(x.b->exports.infos[0], "0:");

    // ",INFO," is found over the whole text before the export block is read.
    x.regex("Date", "[export=Year:2000] [0-9]+,INFO,year");
    ASSERT_EQ(x.b->regex.patterns.size(), 1u);
    EXPECT_EQ(x.b->regex.patterns[0], "[0-9]+");
    // Regex entries draw from the same numbering as export entries, so this one is number 4
    // although it is the first regex.
    EXPECT_EQ(x.b->regex.infos[0], "4:year");
    EXPECT_EQ(x.b->entry_export_counts[4], 1);
    // The regex entry has its export record counted but stores no kind characters, which the NONE
    // start expresses.
    EXPECT_EQ(x.b->entry_kind_starts[4], static_cast<int32_t>(LI_CLASSIFIER_BUILDER_NONE));

    // Refusals and entries without tokens.
    std::string empty;
    EXPECT_EQ(add_classifier_entry_li_classifier_builder(x.b, "Fresh", empty.data()), 0);
    // The concept is registered even though its entry was refused, so a refused add can still
    // change the numbering of later concepts.
    EXPECT_NE(get_concept_id_from_name_li_classifier_builder(x.b, "Fresh"), LI_CLASSIFIER_BUILDER_NONE);
    x.classifier("Place", "[export=Z:q] ");
    // With no token after the block there is no pattern to add, yet the entry has already been
    // recorded: entry_concepts grows to 6 and number 5 is used up. Entry numbers can therefore run
    // ahead of the pattern count.
    EXPECT_EQ(x.b->exports.patterns.size(), 4u);
    EXPECT_EQ(x.b->entry_concepts.size(), 6u);
    // An unclosed block stops at the end of the text.
    x.classifier("Place", "[export=Z:q,r");
    EXPECT_EQ(x.b->entry_concepts.size(), 7u);

    // Clearing restarts both numberings. The entry's own concept is registered before those it
    // exports, so Other gets 0 ahead of Q, and the entry is number 0 again.
    clear_li_classifier_builder(x.b);
    x.classifier("Other", "[export=Q:w] v");
    EXPECT_EQ(get_concept_id_from_name_li_classifier_builder(x.b, "Other"), 0u);
    EXPECT_EQ(x.b->exports.values, (std::vector<int32_t>{0}));
}

TEST(LiClassifierBuilderEntries, CaseInsensitiveConceptsShareOnePattern)
{
    Builder x;
    // The mark has to be in place before the entries are added, since adding is when the pattern
    // is lower-cased and sent to cis_plain.
    set_cis_match_concept_li_classifier_builder(x.b, "City");
    EXPECT_EQ(is_cis_concept_match_li_classifier_builder(x.b, "City"), 1);
    EXPECT_EQ(is_cis_concept_match_li_classifier_builder(x.b, "Town"), 0);
    x.classifier("City", "New York");
    x.classifier("City", "new york");
    // Both spellings reduce to the same pattern but are stored twice; the builder does not merge
    // equal patterns while entries are being added.
    EXPECT_EQ(x.b->cis_plain.patterns, (std::vector<std::string>{"/new/york/", "/new/york/"}));
    EXPECT_TRUE(x.b->plain.patterns.empty());
}

TEST(LiClassifierBuild, GroupsAndConceptSetsThroughTheFile)
{
    Builder x;
    // Registering all eight names first fixes the number of cN at N, independent of the order in
    // which the entries arrive.
    x.concepts({"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7"});
    // The c7 entry comes before the c3 entry on purpose of the check: the set and its info must
    // still come out ascending, as "3:three,7:seven". For "other" the same concept is given twice,
    // and the group keeps it once with its first info, "1:o1".
    x.classifier("c7", "same,seven");
    x.classifier("c3", "same,three");
    x.classifier("c1", "other,o1");
    x.classifier("c1", "other,o2");
    x.classifier("c2", "a,x");
    x.classifier("c2", "b a,y");
    x.classifier("c3", "two,t");
    x.classifier("c7", "two,s");
    li_classifier *c = compiled(x);
    ASSERT_NE(c, nullptr);
    using V = std::vector<std::string>;
    // "b a" covers tokens 2 to 3 and "a" token 3 alone; both are reported, so a longer phrase does
    // not hide a shorter one inside it.
    const std::set<Match> expected = {
        {false, V{"c3", "c7"}, "3:three,7:seven", 0, 0},
        {false, V{"c1"}, "1:o1", 1, 1},
        {false, V{"c2"}, "2:y", 2, 3},
        {false, V{"c2"}, "2:x", 3, 3},
        {false, V{"c3", "c7"}, "3:t,7:s", 4, 4},
    };
    EXPECT_EQ(matches(c, "same other b a two"), expected);
    // Equal concept lists share one set: (3, 7), (1), (2) only.
    EXPECT_EQ(c->nb_concept_sets, 3u);
    rm_li_classifier(c, 0);
}

TEST(LiClassifierBuild, ExportGroupsGetTheirOwnEntrySets)
{
    Builder x;
    // P becomes concept 0 and X concept 1. The four entries are numbered 0 to 3, and the first two
    // share the pattern "t", so they form one group with the entry set {0, 1} and the joined info
    // "0:one,1:two".
    x.classifier("P", "[export=X:a] t,one");
    x.classifier("P", "[export=X:b] t,two");
    x.classifier("P", "[export=X:c] u");
    x.classifier("P", "[export=X:d] v");
    li_classifier *c = compiled(x);
    ASSERT_NE(c, nullptr);
    using V = std::vector<std::string>;
    EXPECT_EQ(matches(c, "t u v"),
              (std::set<Match>{{true, V{"0", "1"}, "0:one,1:two", 0, 0}, {true, V{"2"}, "2:", 1, 1},
                               {true, V{"3"}, "3:", 2, 2}}));
    // Three sets for four entries: {0, 1}, {2} and {3}.
    EXPECT_EQ(c->nb_entry_sets, 3u);
    // The string has one character per export of the entry; entry 1 has a single export that is no
    // coreference.
    EXPECT_STREQ(get_is_coref_export_li_classifier(c, 1), "0");
    // Export records survive the file: entry 1 exports X with the one-token part "b".
    dl_tab *record = init_dl_tab(4);
    // Arguments are the entry, then the export within it. The call returns the exported concept
    // and fills the record, whose positions 2 and 3 are read next.
    EXPECT_EQ(get_export_concept_id_li_classifier(c, 1, 0, record), 1u);
    EXPECT_EQ(get_at_dl_tab(record, 2), 1);   // one part
    EXPECT_EQ(get_at_dl_tab(record, 3), 1);   // of one token
    EXPECT_STREQ(get_export_string_li_classifier(c, 1, 0), "b");
    EXPECT_EQ(nb_exports_li_classifier(c, 3), 1u);
    EXPECT_EQ(get_concept_id_li_classifier(c, 3), 0u);
    free_dl_tab(record);
    rm_li_classifier(c, 0);
}

TEST(LiClassifierBuild, RegexUnionHoldsBothEntriesAscending)
{
    Builder x;
    // Neither regex has an export block, yet both get entry numbers, 0 and 1, and are reported
    // through entry sets rather than concept sets.
    x.regex("Num", "[0-9]+,INFO,digits");
    x.regex("Year", "19[0-9][0-9],INFO,year");
    li_classifier *c = compiled(x);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->regex, nullptr);
    std::set<std::vector<uint32_t>> finals;
    // A state type of 0 means not final, so a final state stores its entry set number plus one,
    // and the set is looked up with v - 1. Several states may carry the same set, which is why the
    // members are gathered in a set of lists.
    for (uint32_t s = 0; s < nbStates_fsobject(c->regex); s++)
        if (const int32_t v = c->regex->slots.stateType(c->regex, s); v != 0) {
            std::vector<uint32_t> members;
            for (uint32_t k = 0; k < get_nb_entries_for_entry_set_li_classifier(c, v - 1); k++)
                members.push_back(get_entry_in_entry_set_li_classifier(c, v - 1, k));
            finals.insert(members);
        }
    // Whatever 19[0-9][0-9] accepts is also accepted by [0-9]+, so entry 1 never stands alone:
    // "1984" ends in a state with {0, 1}, "7" in one with {0}.
    EXPECT_EQ(finals, (std::set<std::vector<uint32_t>>{{0}, {0, 1}}));
    const std::set<Match> found = matches(c, "in 1984 7");
    std::set<std::vector<std::string>> sets;
    for (const Match &m : found)
        sets.insert(std::get<1>(m));
    EXPECT_EQ(sets, (std::set<std::vector<std::string>>{{"0"}, {"0", "1"}}));
    rm_li_classifier(c, 0);
}

TEST(LiClassifierBuild, RegexSyntaxErrorIsRaisedAndTheRestCompiles)
{
    Builder x;
    x.regex("Bad", "(ab");
    x.classifier("Good", "word");
    // The trap collects the errors raised between set and unset. It lives on the stack, so it has
    // to be unset before the test leaves this scope, and it is unset ahead of the first assertion
    // that can return.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    li_classifier *c = build_from_builder_li_classifier(x.b, x.e);
    unset_qv_error_trap(&trap);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_NE(std::string(trap.first).find("Syntax error in regex (ab"), std::string::npos) << trap.first;
    // The failing regex was the only one, so no regex matcher is made, while the plain entry is
    // compiled as usual and the build still returns a classifier.
    EXPECT_EQ(c->regex, nullptr);
    EXPECT_NE(c->plain, nullptr);
    rm_li_classifier(c, 0);
}

TEST(LiClassifierBuild, OldLayoutReportsSetNumbersDirectly)
{
    using V = std::vector<std::string>;
    for (const int32_t date : {20090302, 20090303, 0}) {
        // The date must be set before the build as well as the write, because the build itself
        // already decides by it whether the plain map is made.
        set_qv_write_time_stamp(date);
        Builder x;
        // Marking a concept as case-insensitive does not register it. L gets its number when its
        // entry is added, after C, A and B, hence the "3:k" expected below.
        set_cis_match_concept_li_classifier_builder(x.b, "L");
        x.classifier("C", "a,c");
        x.classifier("A", "w,i");
        x.classifier("B", "w,j");
        x.classifier("L", "Low,k");
        li_classifier *made = build_from_builder_li_classifier(x.b, x.e);
        ASSERT_NE(made, nullptr);
        const bool old = date == 20090302;
        // Slot 0 of a group table stands for no group.
        EXPECT_EQ(made->plain_map_count, old ? QV_NONE : 3u) << date;
        EXPECT_EQ(made->lower_plain_map_count, 2u) << date;
        rm_li_classifier(made, 0);
        // A builder compiles once: the file round trip gets a second one.
        Builder y;
        set_cis_match_concept_li_classifier_builder(y.b, "L");
        y.classifier("C", "a,c");
        y.classifier("A", "w,i");
        y.classifier("B", "w,j");
        y.classifier("L", "Low,k");
        li_classifier *c = compiled(y);
        ASSERT_NE(c, nullptr);
        // Files of 2009 carry no case-insensitive matchers.
        std::set<Match> expected = {{false, V{"A", "B"}, old ? "" : "1:i,2:j", 1, 1}};
        if (date == 0)
            expected.insert({false, V{"L"}, "3:k", 2, 2});
        EXPECT_EQ(matches(c, "z w low"), expected) << date;
        rm_li_classifier(c, 0);
    }
    // The date is process-wide and would otherwise change the layout used by the tests that run
    // after this one.
    set_qv_write_time_stamp(0);
}

TEST(LiClassifierBuild, FirstGroupOfEveryMatcherIsFoundAfterTheFile)
{
    // Each of the four phrase sets has a single group, group 0: each must still report its
    // set and info text once compiled, stored and read back.
    Builder x;
    set_cis_match_concept_li_classifier_builder(x.b, "L");
    set_cis_match_concept_li_classifier_builder(x.b, "M");
    // The four entries land in four different matchers: with or without an export block, crossed
    // with exact or lower-cased. The infos of P and L carry concept numbers 0 and 2, those of X
    // and M the entry numbers 0 and 1.
    x.classifier("P", "plain,p");
    x.classifier("X", "[export=X:e] exported,x");
    x.classifier("L", "Lower,l");
    x.classifier("M", "[export=M:f] Both,m");
    li_classifier *c = compiled(x);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->lower_exports, nullptr);
    using V = std::vector<std::string>;
    EXPECT_EQ(matches(c, "plain exported lower both"),
              (std::set<Match>{{false, V{"P"}, "0:p", 0, 0},
                               {true, V{"0"}, "0:x", 1, 1},
                               {false, V{"L"}, "2:l", 2, 2},
                               {true, V{"1"}, "1:m", 3, 3}}));
    rm_li_classifier(c, 0);
}

TEST(LiClassifierBuild, ConceptsWithoutEntries)
{
    Builder x;
    x.concepts({"A", "B"});
    // B is the second concept added, so the priority is read back at number 1.
    set_priority_val_li_classifier_builder(x.b, "B", 30);
    // Compiled only: a file keeps the names only beside a matcher.
    li_classifier *c = build_from_builder_li_classifier(x.b, x.e);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nb_concepts, 2u);
    EXPECT_STREQ(get_concept_name_li_classifier(c, 1), "B");
    EXPECT_EQ(get_concept_priority_li_classifier(c, 1), 30);
    EXPECT_EQ(c->plain, nullptr);
    EXPECT_EQ(c->regex, nullptr);
    EXPECT_EQ(c->nb_concept_sets, 0u);
    EXPECT_EQ(c->nb_entry_sets, 0u);
    rm_li_classifier(c, 0);
}


// The six flags as (paragraph, tagger, tokenizer, sentence, case semantics, case mapping).
using Flags = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;

Flags flags_of(const li_classifier_builder *b)
{
    // All six fields have the same type, so a changed order would still compile; it has to stay
    // the order named above Flags.
    return {b->flag_paragraph, b->flag_tagger, b->flag_tokenizer, b->flag_sentence, b->flag_case_semantic,
            b->flag_case_mapping};
}

// Which resources an extension classifier carries; only their presence is read, so the
// fields point at a placeholder and are emptied again before the classifier is released.
struct Carried {
    // The two taggers are kept apart because they are separate fields of the classifier, although
    // either one clears the same tagger flag.
    bool tokenizer = false, tagger = false, u_tagger = false, sentence = false, paragraph = false,
         semantic = false, mapping = false;
};

// Builds a li_builder with included rule sets. The classifiers are released through rules; made
// only remembers them, so that the destructor can empty their fields while they still exist.
// Clearing after rm_li_builder would be too late.
struct RuleSetBuilder {
    li_builder *rules = init_li_builder();
    std::vector<li_classifier *> made;
    ~RuleSetBuilder()
    {
        for (li_classifier *c : made) {
            c->tokenizer = nullptr;
            c->tagger = nullptr;
            c->u_tagger = nullptr;
            c->sentence_tokenizer = nullptr;
            c->paragraph_tokenizer = nullptr;
            c->case_semantic = nullptr;
            c->case_mapping = nullptr;
        }
        rm_li_builder(rules, 0);
    }
    // One included extension rule set with a classifier per element.
    void include(const std::vector<Carried> &classifiers)
    {
        // Static, because the classifiers keep this address after include has returned. Its
        // content is never used.
        static char placeholder;
        eli *set = init_eli();
        for (const Carried &r : classifiers) {
            li_classifier *c = init_li_classifier();
            if (r.tokenizer)
                c->tokenizer = reinterpret_cast<tokenizer_o *>(&placeholder);
            if (r.tagger)
                c->tagger = reinterpret_cast<htagger *>(&placeholder);
            if (r.u_tagger)
                c->u_tagger = reinterpret_cast<u_htagger *>(&placeholder);
            if (r.sentence)
                c->sentence_tokenizer = reinterpret_cast<sentence_tkzo *>(&placeholder);
            if (r.paragraph)
                c->paragraph_tokenizer = reinterpret_cast<sentence_tkzo *>(&placeholder);
            if (r.semantic)
                c->case_semantic = reinterpret_cast<case_semantic *>(&placeholder);
            if (r.mapping)
                c->case_mapping = reinterpret_cast<case_mapping *>(&placeholder);
            EXPECT_EQ(add_classifier_eli(set, c), 1);
            made.push_back(c);
        }
        EXPECT_EQ(add_included_eli_li_builder(rules, set), 1);
    }
};

TEST(LiClassifierBuilderFlags, ExtensionResourcesClearTheirFlags)
{
    Carried tokenizer, tagger, u_tagger, sentence, paragraph, semantic, mapping, none;
    tokenizer.tokenizer = tagger.tagger = u_tagger.u_tagger = sentence.sentence = paragraph.paragraph =
        semantic.semantic = mapping.mapping = true;
    const std::vector<std::tuple<const char *, std::vector<std::vector<Carried>>, Flags>> cases = {
        {"no extension", {}, {1, 1, 1, 1, 1, 1}},
        {"extension without resources", {{none}, {}}, {1, 1, 1, 1, 1, 1}},
        {"tokenizer", {{tokenizer}}, {1, 1, 0, 1, 1, 1}},
        {"part-of-speech tagger", {{tagger}}, {1, 0, 1, 1, 1, 1}},
        {"Unicode tagger", {{u_tagger}}, {1, 0, 1, 1, 1, 1}},
        {"sentence tokenizer", {{sentence}}, {1, 1, 1, 0, 1, 1}},
        {"paragraph tokenizer", {{paragraph}}, {0, 1, 1, 1, 1, 1}},
        {"case semantics", {{semantic}}, {1, 1, 1, 1, 0, 1}},
        {"case mapping", {{mapping}}, {1, 1, 1, 1, 1, 0}},
        // Every classifier of every included rule set counts, not only the first.
        {"spread over rule sets", {{none, mapping}, {}, {none, none, tokenizer}}, {1, 1, 0, 1, 1, 0}},
    };
    for (const auto &[what, included, expected] : cases) {
        Builder x;
        // These two are switched on by hand. The other four are left as the new builder has them,
        // so the first case also proves that they start at 1.
        x.b->flag_tagger = x.b->flag_paragraph = 1;
        RuleSetBuilder r;
        for (const auto &set : included)
            r.include(set);
        // The call can turn a flag off but not on. In the last case the mapping sits in the second
        // classifier of the first set and the tokenizer in the third classifier of the third set,
        // giving {1, 1, 0, 1, 1, 0}.
        set_lqv_binary_flags_li_classifier_builder(x.b, r.rules);
        EXPECT_EQ(flags_of(x.b), expected) << what;
    }
    // A flag already cleared stays cleared.
    Builder x;
    reset_lqv_binary_flags_li_classifier_builder(x.b);
    RuleSetBuilder r;
    r.include({none});
    set_lqv_binary_flags_li_classifier_builder(x.b, r.rules);
    EXPECT_EQ(flags_of(x.b), (Flags{0, 0, 0, 0, 0, 0}));
    // A null on either side must simply return; there is nothing to compare, so reaching the end
    // of the test is the check.
    set_lqv_binary_flags_li_classifier_builder(x.b, nullptr);
    set_lqv_binary_flags_li_classifier_builder(nullptr, r.rules);
}

TEST(LiClassifierBuilderFlags, CompiledRuleSetHoldsTheTokenizerOnce)
{
    // The extension's classifier is compiled with the tokenizer ...
    Builder first;
    first.classifier("A", "word");
    li_classifier *extension = build_from_builder_li_classifier(first.b, first.e);
    ASSERT_NE(extension, nullptr);
    // The same object, not an equal one: the classifier and the builder share the tokenizer, and
    // both go on to release their hold on it.
    ASSERT_EQ(extension->tokenizer, first.tk);
    eli *set = init_eli();
    ASSERT_EQ(add_classifier_eli(set, extension), 1);
    li_builder *rules = init_li_builder();
    ASSERT_EQ(add_included_eli_li_builder(rules, set), 1);
    // ... so the project's own classifier leaves it out and still matches.
    Builder own;
    own.classifier("B", "other");
    // Has to come before the build, which reads the flags. The builder own has a tokenizer of its
    // own set, so the null expected below results from the cleared flag alone.
    set_lqv_binary_flags_li_classifier_builder(own.b, rules);
    li_classifier *c = build_from_builder_li_classifier(own.b, own.e);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tokenizer, nullptr);
    EXPECT_NE(c->plain, nullptr);
    rm_li_classifier(c, 0);
    // Releases the extension too, which was handed over to the rule set and gets no release of its
    // own here.
    rm_li_builder(rules, 0);
}

TEST(LiClassifierBuilderFlags, ParagraphTokenizerOutlivesTheBuilder)
{
    // Declared outside the inner block so that the classifier survives the Builder, whose
    // destructor runs at the closing brace.
    li_classifier *c = nullptr;
    {
        Builder x;
        x.classifier("A", "word");
        ASSERT_EQ(set_para_stkzo_li_classifier_builder(x.b, "\\n"), 1);
        ASSERT_NE(x.b->paragraph_tokenizer, nullptr);
        // The flag has to be on before the build for the classifier to take over the paragraph
        // tokenizer set above.
        set_para_flag_li_classifier_builder(x.b, 1);
        c = build_from_builder_li_classifier(x.b, x.e);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->paragraph_tokenizer, x.b->paragraph_tokenizer);
    }
    // The builder is gone: the classifier's paragraph tokenizer is still whole.
    ASSERT_NE(c->paragraph_tokenizer, nullptr);
    // With the builder gone, one hold remains, that of the classifier. Writing it afterwards makes
    // the program go through the tokenizer's data and not just its count.
    EXPECT_EQ(c->paragraph_tokenizer->count, 1);
    FILE *f = tmpfile();
    EXPECT_EQ(write_li_classifier(f, c), 1);
    fclose(f);
    rm_li_classifier(c, 0);
}

}  // namespace
