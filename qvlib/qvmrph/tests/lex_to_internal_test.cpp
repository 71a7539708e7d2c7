// Tests of lexical expressions turned into internal automata over a small lexical syntax.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvltk/rtn.h"
#include "qvmrph/lex_regex.h"
#include "qvmrph/lex_to_internal.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// The alphabet kind of word automata; automata over two of them are relabelled through
// their strings when they meet.
alph_o *dictionary_alphabet()
{
    return init_alph_o_from_type(ALPH_DICTIONARY);
}

// An editable one-band deterministic automaton whose paths are the given label lists, from
// state 0 to a single final state shared by all (so that it can be spliced). Prefixes are
// shared; the last label of a path leads to the final state.
fso *paths_automaton(alph_o *alph, const std::vector<std::vector<std::string>> &paths)
{
    alph_o *bands[] = {alph};
    fso *f = init_fso_from_model(1, bands, 1);
    // The start state is added before the end state, so a walk that begins at state 0, as in
    // paths_of, begins at the start.
    const uint32_t start = addState_fsobject(f);
    const uint32_t end = addState_fsobject(f);
    setStateType_fsobject(f, end, LTOI_FINAL);
    // A letter that already leaves a state is followed, not added again, which keeps the result
    // deterministic. The three lists in SetUp share #w, WORD and CAN, and two of them share V, so
    // they give 7 states and 8 transitions. No list may be a proper prefix of another, because the
    // letter that ends the shorter one must go to the end state while the longer one needs an
    // inner state there.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> next;   // (state, letter) -> state
    for (const auto &path : paths) {
        uint32_t at = start;
        for (size_t i = 0; i < path.size(); i++) {
            const uint32_t letter = inAddString_alph_o(alph, path[i].c_str());
            const bool last = i + 1 == path.size();
            auto found = next.find({at, letter});
            if (found != next.end() && !last) {
                at = found->second;
                continue;
            }
            const uint32_t to = last ? end : addState_fsobject(f);
            // A list given twice finds its last letter in the map and adds nothing.
            if (found == next.end()) {
                addTrans_fsobject(f, at, &letter, to);
                next[{at, letter}] = to;
            }
            at = to;
        }
    }
    if (f->slots.orderTrans != nullptr)
        f->slots.orderTrans(f);
    return f;
}

// Every accepted path of an acyclic automaton, labels joined by spaces.
void collect_paths(fso *f, alph_o *alph, uint32_t s, std::string prefix, std::set<std::string> &out, int depth)
{
    // ASSERT_LT returns on failure and so needs a function returning void; the paths therefore go
    // out through a parameter. The limit turns a cycle into a failed test instead of endless
    // recursion.
    ASSERT_LT(depth, 64) << "cycle";
    // A final state does not end the walk, since longer paths may pass through it.
    if (stateType_fsobject(f, s) != 0)
        out.insert(prefix);
    // The transitions are copied out and the iterator is closed by its block before the recursion
    // opens another one on the same automaton.
    std::vector<std::pair<uint32_t, uint32_t>> next;
    {
        fso_trans_iterator it(f);
        for (void *t = it.first(s); t != nullptr; t = it.next())
            next.emplace_back(f->slots.labelX(f, t, 0), f->slots.arrStateX(f, t));
    }
    d_string *text = init_d_string(20);
    for (const auto &[letter, to] : next) {
        getDString_alph_o(alph, text, letter);
        collect_paths(f, alph, to, prefix.empty() ? get_buff_d_string(text) : prefix + " " + get_buff_d_string(text),
                      out, depth + 1);
    }
    free_d_string(text);
}

// A null automaton, one without states and one that accepts nothing give the same empty set, so
// callers test for null first. An automaton that accepts just the empty path gives a set holding
// one empty string instead.
std::set<std::string> paths_of(fso *f)
{
    std::set<std::string> out;
    if (f != nullptr && f->nb_states > 0)
        collect_paths(f, getAlph_fsobject(f, 0), 0, "", out, 0);
    return out;
}

// The syntax has a fixed order of labels: #w, the place of the word (WORD), the place of the
// canonical form (CAN), a category and one more tag. Conversions fill these places or open them
// with ?, so an expected path such as "#w ? go V past" can be read position by position.
class LexToInternal : public ::testing::Test {
protected:
    void SetUp() override
    {
        alph_ = dictionary_alphabet();
        syntax_ = paths_automaton(alph_, {{"#w", "WORD", "CAN", "V", "past"},
                                          {"#w", "WORD", "CAN", "V", "pres"},
                                          {"#w", "WORD", "CAN", "N", "sg"}});
    }
    // The conversions leave syntax_ to the fixture: a test removes the automata it gets back and
    // the patterns it built, not the syntax.
    void TearDown() override { rm_fsobject(syntax_); }

    alph_o *alph_ = nullptr;
    fso *syntax_ = nullptr;
};

TEST(LexToInternalTokens, BracketedItemsSplitIntoWordsCanonicalFormsAndTags)
{
    struct Case {
        const char *item;
        std::vector<std::pair<int, std::string>> tokens;   // kind, text; the end not listed
    };
    // An item without its closing bracket gives no token, like "<>". Colons that open an item are
    // skipped together, as in "<::V>", whereas a doubled colon after a tag makes an empty tag, as
    // in "V::past".
    const std::vector<Case> cases = {
        {"<go>", {{L2I_CANONICAL, "go"}}},
        {"<go:V>", {{L2I_CANONICAL, "go"}, {L2I_TAG, "V"}}},
        {"<went;>", {{L2I_WORD, "went"}}},
        {"<;go>", {{L2I_CANONICAL, "go"}}},
        {"<:V>", {{L2I_TAG, "V"}}},
        {"<;:V>", {{L2I_TAG, "V"}}},
        {"<>", {}},
        {"<went", {}},
        {"<went;go:V::past>", {{L2I_WORD, "went"}, {L2I_CANONICAL, "go"}, {L2I_TAG, "V"}, {L2I_TAG, ""},
                               {L2I_TAG, "past"}}},
        {"<::V>", {{L2I_TAG, "V"}}},
        {"<went;:V:past>", {{L2I_WORD, "went"}, {L2I_TAG, "V"}, {L2I_TAG, "past"}}},
    };
    d_string *token = init_d_string(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        const char *text = c.item;
        int state = L2I_START;
        uint32_t length = 0;
        std::vector<std::pair<int, std::string>> got;
        // The reader keeps its place in state, and the caller advances text by the length just
        // read. A token can come back together with the state L2I_DONE, so that state is tested
        // after the token is stored; the guard bounds a reader that does not finish.
        for (int guard = 0; guard < 20; guard++) {
            const int kind = next_l2i_token(token, text, &state, &length);
            if (kind == L2I_END)
                break;
            got.emplace_back(kind, get_buff_d_string(token));
            text += length;
            if (state == L2I_DONE)
                break;
        }
        EXPECT_EQ(got, c.tokens);
    }
    // Outside an item the whole text is one word; an unknown state reads nothing.
    int state = L2I_START;
    // Starting at 9 shows that the call sets the length, here to the 4 letters of "went".
    uint32_t length = 9;
    EXPECT_EQ(next_l2i_token(token, "went", &state, &length), L2I_WORD);
    EXPECT_EQ(state, L2I_DONE);
    EXPECT_EQ(length, 4u);
    state = 7;
    EXPECT_EQ(next_l2i_token(token, ":V>", &state, &length), L2I_END);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(state, 7);
    free_d_string(token);
}

TEST_F(LexToInternal, EachExpressionNamesTheAnalysesThatHoldItsElements)
{
    const std::string any_verb_past = "#w ? ? V past", any_verb_pres = "#w ? ? V pres", any_noun = "#w ? ? N sg";
    struct Case {
        const char *expression;
        std::set<std::string> paths;
    };
    // An item without tokens, "<>" or "<went", sets no condition, so the three analyses come back
    // with ? in the word and canonical places. Text without an opening bracket brings in no
    // analysis of the syntax: it becomes a word after #w, except that "#num" is followed by ? and
    // "_x" by ? and _s.
    const std::vector<Case> cases = {
        {"<go>", {"#w ? go V past", "#w ? go V pres", "#w ? go N sg"}},
        {"<go:V>", {"#w ? go V past", "#w ? go V pres"}},
        {"<went;>", {"#w went ? V past", "#w went ? V pres", "#w went ? N sg"}},
        {"<;go>", {"#w ? go V past", "#w ? go V pres", "#w ? go N sg"}},
        {"<:V>", {any_verb_past, any_verb_pres}},
        {"<;:V>", {any_verb_past, any_verb_pres}},
        {"<>", {any_verb_past, any_verb_pres, any_noun}},
        {"<went", {any_verb_past, any_verb_pres, any_noun}},
        {"<went;go:V:past>", {"#w went go V past"}},
        {"<went;go:V::past>", {}},   // the empty tag has no place in the syntax
        {"<CAN;WORD:N>", {"#w CAN WORD N sg"}},   // placeholders as texts are relabelled once
        {"<:Adj>", {}},
        {"went", {"#w went"}},
        {"#num", {"#num ?"}},
        {"#A", {"#w #A"}},
        {"#", {"#w #"}},
        {"_x", {"_x ? _s"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expression);
        fso *f = lex_to_internal(c.expression, syntax_);
        // paths_of would turn a null result into the empty set that the unmatched cases expect, so
        // null is ruled out first.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(paths_of(f), c.paths);
        props *p = f->slots.props(f);
        EXPECT_EQ(p->acyclic, PROP_YES);
        EXPECT_EQ(p->subsequential[0], PROP_YES);
        rm_fsobject(f);
    }
    // The syntax itself keeps its placeholders.
    EXPECT_EQ(paths_of(syntax_).count("#w WORD CAN V past"), 1u);
}

TEST_F(LexToInternal, UnbracketedShapesEndInAFinalStateOfTypeFive)
{
    // Three labels, _x ? _s, make a chain of four states, so the last one has number 3.
    fso *f = lex_to_internal("_x", syntax_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nb_states, 4u);
    EXPECT_EQ(stateType_fsobject(f, 3), LTOI_FINAL);
    EXPECT_EQ(stateType_fsobject(f, 0), 0);
    rm_fsobject(f);
}

TEST_F(LexToInternal, AutomatonLabelsAreConvertedButNetworkSymbolsStay)
{
    // The same text behaves differently inside an automaton: "_x" stays a single label here, while
    // lex_to_internal expands it when it is the whole expression.
    fso *pattern = paths_automaton(alph_, {{"went", "<:V>", "!x", "$x", "*x", "{x", "_x", "NROOT"}});
    fso *f = lex_to_internal_fso(pattern, syntax_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(paths_of(f), (std::set<std::string>{"#w went #w ? ? V past !x $x *x {x _x NROOT",
                                                   "#w went #w ? ? V pres !x $x *x {x _x NROOT"}));
    // "<:V>" matches two analyses, so one input path becomes two. They share their labels up to V
    // and part at past and pres, which still leaves one transition per letter from a state.
    EXPECT_EQ(f->slots.props(f)->deterministic, PROP_YES);
    rm_fsobject(f);
    rm_fsobject(pattern);

    // NROOT is kept as a whole label, not as a prefix, so "NROOTS" is converted. The empty label
    // counts as one to convert too.
    for (const char *kept : {"!x", "$x", "*x", "{x", "_x", "NROOT"})
        EXPECT_EQ(is_rec_ltoi_new(kept, nullptr), 0) << kept;
    for (const char *converted : {"went", "<go>", "#num", "NROOTS", ""})
        EXPECT_EQ(is_rec_ltoi_new(converted, nullptr), 1) << converted;
    // This test asks for both brackets; nothing needs to stand between them.
    EXPECT_EQ(is_rec_ltoi("<go>", nullptr), 1);
    EXPECT_EQ(is_rec_ltoi("<go", nullptr), 0);
    EXPECT_EQ(is_rec_ltoi("go>", nullptr), 0);
    EXPECT_EQ(is_rec_ltoi("<>", nullptr), 1);
}

TEST_F(LexToInternal, SequencesAreSplitOnRunsOfSpaces)
{
    // Leading, trailing and repeated spaces make no empty item: two items remain, and their
    // automata are joined in order.
    fso *f = lex_sequence_to_internal("   went    <go:V>  ", syntax_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(paths_of(f), (std::set<std::string>{"#w went #w ? go V past", "#w went #w ? go V pres"}));
    rm_fsobject(f);
    for (const char *empty : {"", "    "}) {
        SCOPED_TRACE(std::string("'") + empty + "'");
        f = lex_sequence_to_internal(empty, syntax_);
        ASSERT_NE(f, nullptr);
        // An empty sequence is not a failure: the single state is both start and final, so the
        // automaton accepts the empty path and nothing else.
        EXPECT_EQ(f->nb_states, 1u);
        EXPECT_NE(stateType_fsobject(f, 0), 0);
        EXPECT_EQ(nb_transitions_fsobject(f), 0u);
        rm_fsobject(f);
    }
}

TEST(LexToInternalAbbreviations, CommasAndLeadingColonsExpand)
{
    // The first comma parts the word from its tag and becomes ";:", so "went,V,x" keeps its second
    // comma inside the tag. A comma with no word before it leaves the label alone, and a label
    // with a leading colon just gets brackets.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"went,V", "<went;:V>"}, {"went,V:past", "<went;:V:past>"}, {"went,V,x", "<went;:V,x>"},
        {",V", ",V"},            {"went", "went"},                  {":V:past", "<:V:past>"},
        {"", ""},
    };
    d_string *out = init_d_string(10);
    for (const auto &[label, expanded] : cases) {
        // The buffer is shared by the whole list, so a call must replace the text left by the one
        // before.
        expand_mrph_abrev_string(out, label);
        EXPECT_STREQ(get_buff_d_string(out), expanded) << label;
    }
    free_d_string(out);

    alph_o *alph = dictionary_alphabet();
    fso *f = paths_automaton(alph, {{"went,V", ",V", "went", ":V:past"}});
    // The result counts the labels that changed: "went,V" and ":V:past", but not ",V" or "went".
    EXPECT_EQ(expand_mrph_abrev_fso(f), 2u);
    EXPECT_EQ(paths_of(f), (std::set<std::string>{"<went;:V> ,V went <:V:past>"}));
    rm_fsobject(f);
}

TEST(LexToInternalAbbreviations, ANetworkGivesNewLettersTheTablesOfTheOldOnes)
{
    alph_o *alph = dictionary_alphabet();
    fso *f = paths_automaton(alph, {{"*S", "went,V", "*NP"}});
    rtn *r = fsobject_to_rtn(f, "*S", "(", ")");
    ASSERT_NE(r, nullptr);
    const uint32_t old_letter = inString_alph_o(alph, "went,V", nullptr);
    const uint32_t head = inString_alph_o(alph, "*NP", nullptr);
    // The next statement writes at this index, so the bound is a fatal check.
    ASSERT_LT(old_letter, r->flags_length);
    r->flags[old_letter] = 7;   // marks to follow
    EXPECT_EQ(expand_mrph_abrev_rtn(r), 1u);
    // Expansion changes the letter of a label, and the flags, open and close tables are indexed by
    // letter. Without entries at the new index, the rewritten label would lose what was recorded
    // for the old one. The bounds are checked before the tables are read.
    const uint32_t new_letter = inString_alph_o(alph, "<went;:V>", nullptr);
    ASSERT_NE(new_letter, QV_NONE);
    ASSERT_LT(new_letter, r->flags_length);
    ASSERT_LT(new_letter, r->table_length);
    EXPECT_EQ(r->flags[new_letter], 7);
    EXPECT_EQ(r->close[new_letter], r->close[old_letter]);
    EXPECT_EQ(r->open[new_letter], r->open[old_letter]);
    EXPECT_GE(r->nb_letters, new_letter + 1);
    EXPECT_LT(head, r->table_length);
    rm_rtn(r, 0);   // and f with it
}

TEST_F(LexToInternal, ANetworkIsConvertedWithAnyLabelAsDefault)
{
    fso *rules = paths_automaton(alph_, {{"*S", "went", "<:V>"}});
    rtn *r = fsobject_to_rtn(rules, "*S", "(", ")");
    ASSERT_NE(r, nullptr);
    // The network holds rules from here on.
    ASSERT_EQ(lex_to_internal_rtn(r, syntax_), 1);
    // The path "NROOT *S $" is not among the rules given: it names the start symbol passed to
    // fsobject_to_rtn, and its labels are of the kinds that conversion leaves alone.
    fso *a = r->automaton;
    EXPECT_EQ(paths_of(a), (std::set<std::string>{"*S #w went #w ? ? V past", "*S #w went #w ? ? V pres",
                                                   "NROOT *S $"}));
    props *p = a->slots.props(a);
    EXPECT_EQ(p->default_band, 0u);
    EXPECT_EQ(p->defaults[0], inString_alph_o(getAlph_fsobject(a, 0), "?", nullptr));
    // Two failed lookups would compare equal in the check above, so the default must also be a
    // real letter.
    EXPECT_NE(p->defaults[0], QV_NONE);
    rm_rtn(r, 0);
}

TEST_F(LexToInternal, ARegularExpressionIsCompiledThenConverted)
{
    // Alternation binds more loosely than the blank, which puts items in sequence, so the branches
    // are "ab" and "c d".
    fso *f = regex_to_internal("ab|c d", syntax_);
    ASSERT_NE(f, nullptr);
    // The symbols are whole items separated by blanks: "ab" is one word, not two.
    EXPECT_EQ(paths_of(f), (std::set<std::string>{"#w ab", "#w c #w d"}));
    rm_fsobject(f);
    qv_test::ErrorRecorder errors;
    // The unclosed group cannot be compiled, and the failure comes back as null.
    EXPECT_EQ(regex_to_internal("(a", syntax_), nullptr);
}

TEST_F(LexToInternal, APatternOverAnotherAlphabetMeetsTheSyntaxThroughTheStrings)
{
    // Letters are numbers local to an alphabet, so the pattern and the syntax cannot be matched by
    // letter; the strings are what they have in common.
    alph_o *other = dictionary_alphabet();
    fso *pattern = paths_automaton(other, {{"went", "<:V>"}});
    fso *f = lex_to_internal_fso(pattern, syntax_);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(paths_of(f), (std::set<std::string>{"#w went #w ? ? V past", "#w went #w ? ? V pres"}));
    // The syntax now shares the pattern's alphabet and still spells the same analyses.
    EXPECT_EQ(getAlph_fsobject(syntax_, 0), other);
    EXPECT_EQ(paths_of(syntax_).count("#w WORD CAN N sg"), 1u);
    rm_fsobject(f);
    rm_fsobject(pattern);
}

}  // namespace
