/*
 * Checks how a two-band model of fact rules becomes the rule automaton of an engine.
 * apply_subst_fso fills the placeholders of band 0 from a list such as "$DEST=new/york",
 * expand_fso_lei_build rewrites band-1 labels such as "city-1" and adds an operator and a weight
 * band, and build_from_model_lei goes from model to engine in one call. Most results are compared
 * through paths_of, which flattens an automaton into a set of strings, so state numbers and
 * transition order do not matter there. The build tests also follow the use count of the concept
 * extractor that a target shares with its base engine.
 */
#include "qvtcat/lei/lei_model.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtcat/tests/lei_model_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using lei_model_test::edge;
using lei_model_test::empty_like;
using lei_model_test::fso_holder;
using lei_model_test::make_model;

// A letter means something only in the alphabet of its own band, so the band is needed to turn it
// back into text. The text is copied out before the buffer is freed.
std::string text_of(fso *f, uint32_t band, uint32_t letter)
{
    d_string *s = init_d_string(16);
    getDString_alph_o(f->slots.getAlph(f, band), s, letter);
    std::string out = get_buff_d_string(s);
    free_d_string(s);
    return out;
}

// Every path from state 0 to a final state: band-0 words joined by " ", then " : " and the
// band-1 labels joined by " ".
std::set<std::string> paths_of(fso *f)
{
    // A set, so two equal paths count once: a duplicated transition does not show here.
    std::set<std::string> out;
    std::function<void(uint32_t, std::string, std::string)> walk = [&](uint32_t s, std::string in, std::string o) {
        // A final state records its path but does not end the walk, since longer paths may pass
        // through it.
        if (stateType_fsobject(f, s) != 0)
            out.insert(in + " : " + o);
        void *t = getTransX_fsobject(f);
        // The transitions are copied out first, so that the iterator is freed before the walk goes
        // deeper.
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> next;
        for (void *x = firstTransX_fsobject(f, t, s); x != nullptr; x = nextTransX_fsobject(f, t))
            next.push_back({arrStateX_fsobject(f, x), {f->slots.labelX(f, x, 0), f->slots.labelX(f, x, 1)}});
        freeTransX_fsobject(f, t);
        // No visited states are kept, so the automaton must have no cycle or this recursion would
        // not end.
        for (const auto &[to, labels] : next)
            walk(to, in.empty() ? text_of(f, 0, labels.first) : in + " " + text_of(f, 0, labels.first),
                 o.empty() ? text_of(f, 1, labels.second) : o + " " + text_of(f, 1, labels.second));
    };
    walk(0, "", "");
    return out;
}

TEST(LeiModelExpand, RewritesArgumentLabelsOnly)
{
    struct row {
        const char *label;
        const char *expanded;
        uint32_t op;
        uint32_t weight;
    };
    // A label is an argument when the text after its first "-" is digits or nothing. It then
    // becomes name|digits|predicate with operator 7, the id of ADD_FACTI, and weight 100. Others
    // keep their text and get 0 for both: in "a-b-1" the rest is "b-1", which is not a number.
    const row rows[] = {
        {"city-1", "city|1|where", 7, 100},
        {"person-12", "person|12|where", 7, 100},
        {"city-1x", "city-1x", 0, 0},
        {"city", "city", 0, 0},
        {"a-b-1", "a-b-1", 0, 0},   // only the text after the first "-" counts
        {"-3", "|3|where", 7, 100},
        {"city-", "city||where", 7, 100},
        {"-", "||where", 7, 100},
    };
    // Row k gets its own transition from state 0 to state k+1, so the arrival state later tells
    // which row is being checked.
    std::vector<edge> edges;
    for (uint32_t k = 0; k < std::size(rows); k++)
        edges.push_back({0, "w", rows[k].label, k + 1});
    fso_holder model{make_model(std::size(rows) + 1, edges, {3})};
    fso_holder expanded{expand_fso_lei_build(model.f, "where")};
    ASSERT_NE(expanded.f, nullptr);
    ASSERT_EQ(spaceDim_fsobject(expanded.f), 4u);
    ASSERT_EQ(expanded.f->nb_states, model.f->nb_states);
    EXPECT_NE(stateType_fsobject(expanded.f, 3), 0);
    EXPECT_EQ(stateType_fsobject(expanded.f, 2), 0);
    alph_o *inputs = model.f->slots.getAlph(model.f, 0);
    // The result uses the model's own alphabet object, which is why the predicate "where" can be
    // looked up in the model's alphabet afterwards.
    EXPECT_EQ(expanded.f->slots.getAlph(expanded.f, 0), inputs);
    EXPECT_NE(inString_alph_o(inputs, "where", nullptr), QV_NONE);
    fso_trans_iterator t(expanded.f);
    uint32_t seen = 0;
    for (void *x = t.first(0); x != nullptr; x = t.next(), seen++) {
        const uint32_t to = expanded.f->slots.arrStateX(expanded.f, x);
        ASSERT_GE(to, 1u);
        // State 0 has no row, and the assertion above keeps this index from going below zero.
        const row &r = rows[to - 1];
        EXPECT_EQ(expanded.f->slots.labelX(expanded.f, x, 0), inString_alph_o(inputs, "w", nullptr));
        EXPECT_EQ(text_of(expanded.f, 1, expanded.f->slots.labelX(expanded.f, x, 1)), r.expanded) << r.label;
        // Bands 2 and 3 are compared as plain numbers, not as letters of an alphabet.
        EXPECT_EQ(expanded.f->slots.labelX(expanded.f, x, 2), r.op) << r.label;
        EXPECT_EQ(expanded.f->slots.labelX(expanded.f, x, 3), r.weight) << r.label;
    }
    // Without this count, a result with no transitions would pass the loop unnoticed.
    EXPECT_EQ(seen, std::size(rows));
}

// Only two bands are accepted. An expanded automaton has four, so it cannot be expanded a second
// time.
TEST(LeiModelExpand, OtherBandCountsGiveNothing)
{
    fso_holder one{empty_like(1)};
    fso_holder four{empty_like(4)};
    EXPECT_EQ(expand_fso_lei_build(one.f, "p"), nullptr);
    EXPECT_EQ(expand_fso_lei_build(four.f, "p"), nullptr);
    EXPECT_EQ(expand_fso_lei_build(nullptr, "p"), nullptr);
}

class LeiModelFile : public lei_test::registered_kinds {};

TEST_F(LeiModelFile, ExpandsFileToFileAndWritesNothingForAMissingModel)
{
    qv_test::ScratchDir dir;
    fso_holder model{make_model(2, {{0, "PERSON", "person-0", 1}}, {1})};
    const std::string in = dir.at("model.fso"), out = dir.at("rules.fso");
    ASSERT_EQ(save_fso(in.c_str(), model.f), 1);
    // The output path comes first, then the model's path and the predicate.
    ASSERT_EQ(expand_fso_to_lei_fso(out.c_str(), in.c_str(), "who"), 1);
    fso_holder loaded{load_fsobject(out.c_str())};
    ASSERT_NE(loaded.f, nullptr);
    ASSERT_EQ(spaceDim_fsobject(loaded.f), 4u);
    EXPECT_EQ(paths_of(loaded.f), (std::set<std::string>{"PERSON : person|0|who"}));

    const std::string none = dir.at("none.fso");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(expand_fso_to_lei_fso(none.c_str(), dir.at("missing.fso").c_str(), "who"), 0);
    EXPECT_TRUE(errors.any_contains("Cannot open file"));
    // A model that cannot be read must not leave even an empty output file behind.
    EXPECT_FALSE(qv_test::exists(none));
    // An output that does not open: nothing written, 0.
    EXPECT_EQ(expand_fso_to_lei_fso(dir.at("no/such/dir.fso").c_str(), in.c_str(), "who"), 0);
    EXPECT_FALSE(qv_test::exists(dir.at("no/such/dir.fso")));
}

TEST_F(LeiModelFile, AFailedWriteLeavesNoCutFile)
{
    qv_test::ScratchDir dir;
    std::vector<std::string> labels;
    for (int k = 0; k < 50; k++)
        labels.push_back("person-" + std::to_string(k));
    // Filled in a second loop because each edge keeps only a pointer into its label: adding to the
    // labels afterwards could move the strings and leave those pointers dangling.
    std::vector<edge> edges;
    for (const std::string &label : labels)
        edges.push_back({0, "PERSON", label.c_str(), 1});
    fso_holder model{make_model(2, edges, {1})};
    const std::string in = dir.at("model.fso"), out = dir.at("rules.fso");
    ASSERT_EQ(save_fso(in.c_str(), model.f), 1);
    // The file may grow to 16 bytes: the expanded automaton fails at the device.
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {}, previous {};
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error instead and the code under test can handle it.
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int expanded = 0;
    {
        qv_test::ErrorRecorder errors;
        expanded = expand_fso_to_lei_fso(out.c_str(), in.c_str(), "who");
    }
    // Limit and signal action are restored before any result is checked, so that a failed
    // expectation does not leave them set for later tests or for the test's own output.
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(expanded, 0);
    EXPECT_FALSE(qv_test::exists(out));
    // The same call works once the limit is back, which shows that the limit caused the failure.
    ASSERT_EQ(expand_fso_to_lei_fso(out.c_str(), in.c_str(), "who"), 1);
    fso_holder loaded{load_fsobject(out.c_str())};
    ASSERT_NE(loaded.f, nullptr);
    EXPECT_EQ(paths_of(loaded.f).size(), 50u);
}

// Placeholders "$CITY", "$CI" (a prefix of it), "$GONE" and the unlisted "$CIT" and "stay".
fso *placeholder_model()
{
    return make_model(2,
                      {{0, "$CITY", "city-1", 1},
                       {0, "$CI", "-", 1},
                       {0, "$CIT", "-", 1},
                       {0, "$GONE", "-", 1},
                       {0, "stay", "-", 1}},
                      {1});
}

TEST(LeiModelSubst, ChainsWordsDropsEmptyValuesAndMatchesWholeLabels)
{
    fso_holder model{placeholder_model()};
    // "|" separates entries, "=" ends the label and "/" separates the words of a value. The empty
    // value of "$GONE" removes its transition, while labels not in the list are copied as they
    // are.
    const char *list = "$CITY=new/york|$CI=xx|$GONE=";
    fso_holder plain{empty_like(2)};
    ASSERT_EQ(apply_subst_fso(plain.f, model.f, list, 0), 1);
    EXPECT_EQ(plain.f->nb_states, 3u);   // one new state for the two-word chain
    // Each word of a chain carries the output of the replaced transition, hence "city-1" twice.
    // "$CIT" stays although "$CI" begins it and "$CITY" continues it.
    EXPECT_EQ(paths_of(plain.f),
              (std::set<std::string>{"new york : city-1 city-1", "xx : -", "$CIT : -", "stay : -"}));

    fso_holder variants{empty_like(2)};
    ASSERT_EQ(apply_subst_fso(variants.f, model.f, list, 1), 1);
    // Case variants are parallel transitions between the same states, so the count stays at 3.
    EXPECT_EQ(variants.f->nb_states, 3u);
    std::set<std::string> expected = {"xx : -", "Xx : -", "XX : -", "$CIT : -", "stay : -"};
    // The variants of the two words combine freely: 3 x 3 = 9 paths for "new york".
    for (const char *first : {"new", "New", "NEW"})
        for (const char *second : {"york", "York", "YORK"})
            expected.insert(std::string(first) + " " + second + " : city-1 city-1");
    EXPECT_EQ(paths_of(variants.f), expected);
}

TEST(LeiModelSubst, CaseVariantsOnlyForLowercaseStartsAndOnce)
{
    fso_holder model{make_model(2, {{0, "$A", "-", 1}, {0, "$B", "-", 1}, {0, "$C", "-", 1}}, {1})};
    fso_holder target{empty_like(2)};
    // For "x" the capitalised and the all-capitals forms are both "X", as are those of "a1", so
    // two paths remain for each. "Paris" already starts with a capital and is left alone.
    ASSERT_EQ(apply_subst_fso(target.f, model.f, "$A=x|$B=Paris|$C=a1", 1), 1);
    EXPECT_EQ(paths_of(target.f), (std::set<std::string>{"x : -", "X : -", "Paris : -", "a1 : -", "A1 : -"}));
}

TEST(LeiModelSubst, RefusesWithoutCopying)
{
    fso_holder model{placeholder_model()};
    fso_holder ten{empty_like(10)};
    fso_holder ten_target{empty_like(10)};
    // Model and target agree on ten bands here, so this refusal does not come from a mismatch, as
    // the one with three bands does.
    EXPECT_EQ(apply_subst_fso(ten_target.f, ten.f, "", 0), 0);
    EXPECT_EQ(ten_target.f->nb_states, 0u);
    fso_holder three{empty_like(3)};
    EXPECT_EQ(apply_subst_fso(three.f, model.f, "", 0), 0);
    EXPECT_EQ(three.f->nb_states, 0u);
    fso_holder used{empty_like(2)};
    // A target must start without states. This one has a state, and must still have just that one
    // after the refusal.
    addState_fsobject(used.f);
    EXPECT_EQ(apply_subst_fso(used.f, model.f, "", 0), 0);
    EXPECT_EQ(used.f->nb_states, 1u);
}

// Values from a user's question cannot add entries, words or placeholders.
TEST(LeiModelSubst, EscapedValuesKeepTheListsStructure)
{
    // Five words laid end to end, each ended by a zero byte. The count 5 passed below tells where
    // they stop, and each word holds a character that has a meaning in the list.
    const char hostile[] = "a|b\0c=d\0e/f\0g\\h\0$R=zz|";
    d_string *list = init_d_string(8);
    ASSERT_EQ(append_subst_entry_lei(list, "$Q", hostile, 5), 1);
    ASSERT_EQ(append_subst_entry_lei(list, "$R", "x", 1), 1);
    // A null value with count 0 writes "$GONE=", which drops the transitions of that label.
    ASSERT_EQ(append_subst_entry_lei(list, "$GONE", nullptr, 0), 1);
    // The zero bytes between words become plain "/", while a "/" inside a word is written with a
    // backslash, as are "|", "=" and the backslash itself. So "e/f" stays one word.
    EXPECT_STREQ(get_buff_d_string(list), "$Q=a\\|b/c\\=d/e\\/f/g\\\\h/$R\\=zz\\||$R=x|$GONE=");
    fso_holder model{make_model(2, {{0, "$Q", "q-0", 1}, {0, "$R", "-", 1}, {0, "$GONE", "-", 1}}, {1})};
    fso_holder target{empty_like(2)};
    ASSERT_EQ(apply_subst_fso(target.f, model.f, get_buff_d_string(list), 0), 1);
    // All five words come back with their plain characters in one chain, with "q-0" on each. The
    // "$R=zz|" inside the value adds no entry: "$R" still becomes "x".
    EXPECT_EQ(paths_of(target.f), (std::set<std::string>{"a|b c=d e/f g\\h $R=zz| : q-0 q-0 q-0 q-0 q-0",
                                                         "x : -"}));
    free_d_string(list);
}

TEST(LeiModelSubst, EscapedLabelsMatchTheirPlainText)
{
    d_string *list = init_d_string(8);
    ASSERT_EQ(append_subst_entry_lei(list, "a=b|c", "w", 1), 1);
    // The second transition, "a", is there because an unescaped "a=b|c=w" would read as an entry
    // for "a" and replace it with "b".
    fso_holder model{make_model(2, {{0, "a=b|c", "-", 1}, {0, "a", "-", 1}}, {1})};
    fso_holder target{empty_like(2)};
    ASSERT_EQ(apply_subst_fso(target.f, model.f, get_buff_d_string(list), 0), 1);
    EXPECT_EQ(paths_of(target.f), (std::set<std::string>{"w : -", "a : -"}));
    free_d_string(list);
}

// A label differing from an entry's at an escaped separator must not read the rest of that
// entry as entries of its own.
TEST(LeiModelSubst, MismatchAtAnEscapedByteSkipsTheWholeEntry)
{
    struct row {
        const char *entry_label;
        const char *entry_value;
        const char *looked_up;
    };
    // The first list starts with a\|aY=evil: when "aY" fails to match at the backslash, a search
    // stopping at the next "|" would go on at "aY=evil". The second starts with k=v\\| and the
    // backslashes must be skipped as a pair, or the "|" would seem escaped and the next entry
    // would be missed.
    const row rows[] = {
        {"a|aY", "evil", "aY"},        // escaped "|" would end the entry early
        {"k", "v\\", "k=vQ"},        // escaped backslash would escape the next "|"
    };
    for (const row &r : rows) {
        d_string *list = init_d_string(8);
        ASSERT_EQ(append_subst_entry_lei(list, r.entry_label, r.entry_value, 1), 1);
        // The matching entry comes second, so it is reached only if the first one is skipped in
        // full.
        ASSERT_EQ(append_subst_entry_lei(list, r.looked_up, "good", 1), 1);
        fso_holder model{make_model(2, {{0, r.looked_up, "-", 1}}, {1})};
        fso_holder target{empty_like(2)};
        ASSERT_EQ(apply_subst_fso(target.f, model.f, get_buff_d_string(list), 0), 1);
        EXPECT_EQ(paths_of(target.f), (std::set<std::string>{"good : -"})) << get_buff_d_string(list);
        free_d_string(list);
    }
}

class LeiModelBuild : public lei_test::registered_kinds {};

// Removes its engine at the end of the scope. The tests declare the base before the target, so the
// target goes first and gives back its use of the extractor while the base still stands.
struct lei_holder {
    lei *e;
    ~lei_holder() { rm_lei(e, 0); }
};

lei *base_engine()
{
    lei *e = init_lei();
    e->concepts = concepts_test::make_word_extractor({{"CITY", "paris"}});
    // Counts the base engine's own use, so a target built from it raises the count to 2 and its
    // removal brings it back to 1.
    e->concepts->ref_count = 1;
    return e;
}

// Output letter of an argument label, checked against the rules' tables.
void expect_argument(const lei *engine, const char *label, const char *concept_name, uint32_t position)
{
    const lei_fst_rules *rules = engine->fst_rules;
    alph_o *alphabet = rules->automaton->slots.getAlph(rules->automaton, 0);
    const uint32_t output = inString_alph_o(alphabet, label, nullptr);
    // A fatal assertion here ends only this helper, not the test that calls it.
    ASSERT_NE(output, QV_NONE) << label;
    // The letter is used as an index into the three tables below, so it must lie within them.
    ASSERT_LT(output, rules->nb_outputs) << label;
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(rules->out_concepts, output)),
              inString_alph_o(alphabet, concept_name, nullptr));
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(rules->out_positions, output)), position);
    // The predicate is an id of the fact database, whereas the concept above is a letter of the
    // rules' alphabet.
    EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(rules->out_predicates, output)),
              get_predicate_id_ssem_db("go", engine->ssem_db));
}

TEST_F(LeiModelBuild, EngineRulesFromAFilledModel)
{
    lei_holder base{base_engine()};
    lei_holder target{init_lei()};
    // Gives the target a database to be replaced, held once. The build must put in its own, in
    // which "go" is known.
    target.e->ssem_db = init_ssem_db();
    target.e->ssem_db->count = 1;
    fso_holder model{make_model(3, {{0, "PERSON", "person-0", 1}, {1, "$DEST", "city-1", 2}}, {2})};
    ASSERT_EQ(build_from_model_lei(target.e, model.f, "$DEST=new/york", "go(person,city)", base.e), 1);
    EXPECT_EQ(target.e->concepts, base.e->concepts);
    EXPECT_EQ(base.e->concepts->ref_count, 2u);
    ASSERT_NE(target.e->ssem_db, nullptr);
    EXPECT_EQ(target.e->ssem_db->count, 1u);
    const uint32_t go = get_predicate_id_ssem_db("go", target.e->ssem_db);
    ASSERT_NE(go, QV_NONE);
    EXPECT_EQ(get_predicate_nb_args_ssem_db(go, target.e->ssem_db), 2u);
    EXPECT_EQ(get_predicate_concept_id_ssem_db(go, 1, target.e->ssem_db),
              get_concept_ssem_db("city", target.e->ssem_db));
    ASSERT_NE(target.e->fst_rules, nullptr);
    EXPECT_EQ(target.e->fst_rules->count, 1u);
    ASSERT_NE(target.e->fst_rules->matcher, nullptr);
    fso *rules = target.e->fst_rules->automaton;
    EXPECT_EQ(rules->count, 1u);   // the rules are its only holder
    ASSERT_EQ(spaceDim_fsobject(rules), 4u);
    // The build turns case variants on: 3 x 3 = 9 paths. "PERSON" is no placeholder and keeps its
    // one form, and both words of the city carry the argument "city|1|go".
    std::set<std::string> expected;
    for (const char *first : {"new", "New", "NEW"})
        for (const char *second : {"york", "York", "YORK"})
            expected.insert(std::string("PERSON ") + first + " " + second +
                            " : person|0|go city|1|go city|1|go");
    EXPECT_EQ(paths_of(rules), expected);
    expect_argument(target.e, "person|0|go", "person", 0);
    expect_argument(target.e, "city|1|go", "city", 1);
    // The model is the caller's and is left as it was.
    EXPECT_EQ(paths_of(model.f), (std::set<std::string>{"PERSON $DEST : person-0 city-1"}));

    // Built again, the old database and rules go.
    ASSERT_EQ(build_from_model_lei(target.e, model.f, "$DEST=rome", "go(person,city)", base.e), 1);
    // Still 2: a second build into the same target does not leave an extra use of the extractor
    // behind.
    EXPECT_EQ(base.e->concepts->ref_count, 2u);
    EXPECT_EQ(paths_of(target.e->fst_rules->automaton),
              (std::set<std::string>{"PERSON rome : person|0|go city|1|go", "PERSON Rome : person|0|go city|1|go",
                                     "PERSON ROME : person|0|go city|1|go"}));
}

TEST_F(LeiModelBuild, UnusableInputLeavesTheTargetUnchanged)
{
    lei_holder base{base_engine()};
    lei_holder bare{init_lei()};
    lei_holder target{init_lei()};
    fso_holder model{make_model(2, {{0, "PERSON", "person-0", 1}}, {1})};
    // This call takes the description before the model and has no substitution list, unlike
    // build_from_model_lei, where the model and list come first.
    EXPECT_EQ(build_from_fso_model_lei(target.e, "go(person)", model.f, bare.e), 0);   // no concept extractor
    EXPECT_EQ(build_from_fso_model_lei(target.e, "go", model.f, base.e), 0);           // no "("
    fso_holder one{empty_like(1)};
    EXPECT_EQ(build_from_fso_model_lei(target.e, "go(person)", one.f, base.e), 0);
    EXPECT_EQ(build_from_model_lei(target.e, one.f, "", "go(person)", base.e), 0);
    EXPECT_EQ(target.e->concepts, nullptr);
    EXPECT_EQ(target.e->ssem_db, nullptr);
    EXPECT_EQ(target.e->fst_rules, nullptr);
    // A refused build must not keep a use of the extractor either.
    EXPECT_EQ(base.e->concepts->ref_count, 1u);

    // The same target then takes good input, so the refusals left nothing in its way.
    ASSERT_EQ(build_from_fso_model_lei(target.e, "go(person)", model.f, base.e), 1);
    EXPECT_EQ(paths_of(target.e->fst_rules->automaton), (std::set<std::string>{"PERSON : person|0|go"}));
}

// Each allocation refused in turn: either the engine is built whole or it is left as it was.
TEST_F(LeiModelBuild, MemoryFailureLeavesTheTargetWholeOrUnchanged)
{
    lei_holder base{base_engine()};
    fso_holder model{make_model(3, {{0, "PERSON", "person-0", 1}, {1, "$DEST", "city-1", 2}}, {2})};
    // No end condition here: the loop stops at the first pass in which no allocation was refused.
    for (uint64_t n = 1;; n++) {
        // A new target for each pass, so that nullptr in its fields means "unchanged" below.
        lei_holder target{init_lei()};
        int built = 0;
        bool failed = false;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation fail(n);
            built = build_from_model_lei(target.e, model.f, "$DEST=new/york", "go(person,city)", base.e);
            failed = fail.failed();
        }
        // Decided by the result and not by whether an allocation was refused: a build that reports
        // 1 after a refusal must be whole as well.
        if (built == 1) {
            ASSERT_NE(target.e->fst_rules, nullptr) << n;
            ASSERT_NE(target.e->ssem_db, nullptr) << n;
            EXPECT_EQ(target.e->concepts, base.e->concepts) << n;
        } else {
            EXPECT_EQ(target.e->fst_rules, nullptr) << n;
            EXPECT_EQ(target.e->ssem_db, nullptr) << n;
            EXPECT_EQ(target.e->concepts, nullptr) << n;
        }
        if (!failed)
            break;
    }
    // Each pass has removed its target by now, so a count above 1 would mean that a use was taken
    // and not given back.
    EXPECT_EQ(base.e->concepts->ref_count, 1u);
}

}   // namespace
