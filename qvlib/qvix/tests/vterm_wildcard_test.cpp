// Wildcard terms as iterator trees: the text's own forms (regular expression, glob, plain
// words), the parsed forms with their compounds, the maximum of expansions, and terms that
// match nothing.
#include "qvix/query/vterm_wildcard.h"
#include "qvix/serve/rux_engine_make.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/qlang/parsed_wildcard_term.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_word.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Word numbers are the words' places in this list; the 70 "comp" words follow it.
const std::vector<std::string> kWords = {"new", "york", "yorkshire", "city", "cam", "c.m", "c.mera", "IBM",
                                         "stbt-genre-x", "computing"};

class VtermWildcard : public ::testing::Test {
  protected:
    void SetUp() override
    {
        alph_ = init_rux_alph();
        std::vector<std::string> words = kWords;
        for (int i = 0; i < 70; i++)
            words.push_back("comp" + std::to_string(100 + i));
        for (const std::string &w : words) {
            std::string copy = w;
            get_id_rux_alph(alph_, copy.data(), 1, 0, 1, nullptr);
        }
        index_.alph = alph_;
        router_.alph = alph_;
        router_.tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9.]"));
        engine_ = init_rux_engine();
        engine_->wildcard_distance = 2;
        pool_ = init_vterm_set();
        constraints_ = init_rux_constraints();
    }
    void TearDown() override
    {
        rm_rux_constraints(constraints_, 0);
        rm_vterm_set(pool_, 0);
        rm_rux_engine(engine_, 0);
        rm_tokenizer_o(router_.tokenizer, 0);
        rm_rux_alph(alph_, 0);
    }

    static uint32_t id_of(const std::string &word)
    {
        for (uint32_t i = 0; i < kWords.size(); i++)
            if (kWords[i] == word)
                return i;
        return static_cast<uint32_t>(kWords.size()) + static_cast<uint32_t>(std::stoi(word.substr(4)) - 100);
    }

    // W(word), P(word word), OR[...], ORDDIST<n>[...]; "-" for a word in no table.
    std::string render(const vterm *v) const
    {
        auto name = [&](uint32_t term) {
            const char *text = term == QV_NONE ? nullptr : get_string_rux_alph(alph_, term);
            return std::string(text != nullptr ? text : "-");
        };
        if (v->kind == VTERM_WORD)
            return "W(" + name(v->word->term) + ")";
        if (v->kind == VTERM_PHRASE) {
            std::string out = "P(";
            for (uint32_t i = 0; i < v->phrase->nb_words; i++)
                out += (i > 0 ? " " : "") + name(v->phrase->words[i]);
            return out + ")";
        }
        std::string out = v->op->op == VTERM_BOOL_OPERATOR_OR ? "OR" : "ORDDIST" + std::to_string(v->op->n);
        out += '[';
        for (uint32_t i = 0; i < v->op->nb_children; i++)
            out += (i > 0 ? ", " : "") + render(static_cast<const vterm *>(get_at_dp_tab(v->op->children, i)));
        return out + ']';
    }

    std::string expanded(const char *text)
    {
        vterm *v = get_new_vterm_vterm_set(pool_, &router_);
        EXPECT_EQ(expand_vterm(v, text, QV_NONE, pool_, constraints_, &index_, &router_, engine_), 1);
        return render(v);
    }

    std::string parsed(const char *text)
    {
        vterm *v = get_new_vterm_vterm_set(pool_, &router_);
        if (parse_wildcard_vterm(v, text, QV_NONE, pool_, constraints_, &index_, &router_, engine_) != 0)
            return "refused " + render(v);
        return render(v);
    }

    rux_alph *alph_ = nullptr;
    rux index_{};
    rux_router router_{};
    rux_engine *engine_ = nullptr;
    vterm_set *pool_ = nullptr;
    rux_constraints *constraints_ = nullptr;
};

struct WildcardCase {
    const char *text;
    const char *tree;
};

}   // namespace

TEST_F(VtermWildcard, TermTextTakesItsRegularExpressionGlobOrPlainForm)
{
    const WildcardCase cases[] = {
        {"yor*", "OR[W(york), W(yorkshire)]"},
        {"YORKS*", "W(yorkshire)"},                          // lowered; one word is a word
        {"c.m*", "OR[W(c.m), W(c.mera)]"},                   // the dot is a dot: not "cam"
        {"^c.m$", "OR[W(cam), W(c.m)]"},                   // written as it is: the dot is any letter
        {"^comp.*ing$", "W(computing)"},
        {"*genre*", "W(-)"},                                 // Boolean field terms are never expanded
        {"zzz*", "W(-)"},
        {"New York", "P(new york)"},
        {"{IBM}", "W(IBM)"},
        {"ibm", "W(-)"},                                     // lowered outside braces, so not the word
        {"", "W(-)"},
    };
    for (const WildcardCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expanded(c.text), c.tree);
    }
    // An escaped star is no wildcard: the plain form reads "comp*" as words.
    EXPECT_EQ(expanded("computing\\*").find("OR"), std::string::npos);
}

TEST_F(VtermWildcard, ExpansionKeepsTheMaximumOfWordsInWordOrder)
{
    vterm *v = get_new_vterm_vterm_set(pool_, &router_);
    ASSERT_EQ(expand_vterm(v, "comp1*", QV_NONE, pool_, constraints_, &index_, &router_, engine_), 1);
    ASSERT_EQ(v->kind, VTERM_BOOL);
    ASSERT_EQ(v->op->nb_children, 50u);
    for (uint32_t i = 0; i < 50; i++)
        EXPECT_EQ(static_cast<vterm *>(get_at_dp_tab(v->op->children, i))->word->term, id_of("comp" + std::to_string(100 + i)));
    engine_->max_wildcard_expansions = 0;
    EXPECT_EQ(expanded("comp1*"), "W(-)");
}

TEST_F(VtermWildcard, ParsedTermsBecomeOrsAndOrderedCompounds)
{
    const WildcardCase cases[] = {
        {"yor*", "OR[W(york), W(yorkshire)]"},               // "yor" itself is no word: left out
        {"york", "W(york)"},
        {"new york", "P(new york)"},
        {"new yor*", "ORDDIST1[W(new), OR[W(york), W(yorkshire)]]"},
        {"new york yor*", "ORDDIST2[P(new york), OR[W(york), W(yorkshire)]]"},
        // The whole pattern, the words, and the parts within the expansion distance.
        {"yor*shire", "OR[W(yorkshire), P(- -), ORDDIST2[OR[W(york), W(yorkshire)], W(yorkshire)]]"},
        {"zzz*", "W(-)"},
        // An OR left with one child becomes that child, whatever its kind.
        {"yorkshir*", "W(yorkshire)"},
        {"zz*q", "P(- -)"},
        // A part that is in no table leaves the compound nothing to match.
        {"old yor*", "W(-)"},
        {"new zzz*", "W(-)"},
    };
    for (const WildcardCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.tree);
    }
}

TEST_F(VtermWildcard, RefusedTermsLeaveTheIteratorUntouched)
{
    for (const char *text : {"", "{york", "new {"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parsed(text), "refused W(-)");
    }
}

TEST_F(VtermWildcard, PatternTooComplexForTheLimitsMatchesNothingWithAnError)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(expanded("^(c+)+(c+)+(c+)+$"), "W(-)");
    std::string long_word(60, 'c');
    long_word += 'x';
    get_id_rux_alph(alph_, long_word.data(), 1, 0, 1, nullptr);
    EXPECT_EQ(expanded("^(c+)+(c+)+(c+)+$"), "W(-)");
    EXPECT_NE(errors.last().find("limit exceeded"), std::string::npos) << errors.last();
}

// Every word an expansion creates carries the query's constraints and the term's field.
TEST_F(VtermWildcard, ExpandedWordsCarryTheConstraintsAndTheField)
{
    constraints_->from_date = 20200101;
    for (int parsed_form = 0; parsed_form < 2; parsed_form++) {
        SCOPED_TRACE(parsed_form);
        vterm *v = get_new_vterm_vterm_set(pool_, &router_);
        if (parsed_form != 0)
            ASSERT_EQ(parse_wildcard_vterm(v, "yor*", 3, pool_, constraints_, &index_, &router_, engine_), 0);
        else
            ASSERT_EQ(expand_vterm(v, "yor*", 3, pool_, constraints_, &index_, &router_, engine_), 1);
        ASSERT_EQ(render(v), "OR[W(york), W(yorkshire)]");
        EXPECT_EQ(get_constraints_vterm(v)->from_date, 20200101u);
        for (uint32_t i = 0; i < v->op->nb_children; i++) {
            const rux_constraints *own = get_constraints_vterm(static_cast<vterm *>(get_at_dp_tab(v->op->children, i)));
            EXPECT_EQ(own->from_date, 20200101u);
            ASSERT_EQ(own->nb_fields, 1u);
            EXPECT_EQ(get_at_dl_tab(own->fields, 0), 3);
        }
    }
}

// ---------------------------------------------------------------- iterating what was built

namespace {

std::vector<uint32_t> docs_of_term(vterm *v, rux *index)
{
    initiate_vterm(v, index, nullptr);
    std::vector<uint32_t> out;
    uint32_t vdoc = 0;
    for (uint32_t d = next_doc_min_vterm(&vdoc, v, index, 0, 0, nullptr); d != QV_NONE;
         d = next_doc_min_vterm(&vdoc, v, index, d + 1, 0, nullptr))
        out.push_back(d);
    return out;
}

}   // namespace

// The expanded words match wherever one of them stands; a compound needs its parts in order,
// next to each other, and a compound expansion within the expansion distance.
TEST(VtermWildcardIteration, ExpansionsAndCompoundsMatchTheirDocuments)
{
    using vterm_test::Doc;
    using vterm_test::Vdoc;
    vterm_test::TestIndex index({Vdoc{0, {Doc{"new york city"}}}, Vdoc{0, {Doc{"new jersey yorkshire"}}},
                                 Vdoc{0, {Doc{"yorkshire pudding"}}}, Vdoc{0, {Doc{"york a b new"}}}},
                                1);
    rux_router *router = index.router();
    router->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    rux_engine *engine = init_rux_engine();
    vterm_set *pool = init_vterm_set();
    struct Case {
        const char *text;
        bool parsed;
        uint32_t dist;
        std::vector<uint32_t> docs;
    };
    const Case cases[] = {
        {"yor*", false, 2, {0, 1, 2, 3}},
        {"new yor*", true, 2, {0}},
        {"ne*yorkshire", true, 2, {1}},    // "new" then "yorkshire" two positions on
        {"ne*yorkshire", true, 1, {}},
        {"old yor*", true, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        engine->wildcard_distance = static_cast<int32_t>(c.dist);
        vterm *v = get_new_vterm_vterm_set(pool, router);
        if (c.parsed)
            ASSERT_EQ(parse_wildcard_vterm(v, c.text, QV_NONE, pool, nullptr, index.get(), router, engine), 0);
        else
            ASSERT_EQ(expand_vterm(v, c.text, QV_NONE, pool, nullptr, index.get(), router, engine), 1);
        EXPECT_EQ(docs_of_term(v, index.get()), c.docs);
    }
    rm_vterm_set(pool, 0);
    rm_rux_engine(engine, 0);
}
