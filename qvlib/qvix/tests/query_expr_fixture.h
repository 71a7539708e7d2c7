// A small word table, field mapping and tokenizer for the query-text parsers, the BSEARCH
// expression parser compiled once per suite, and a text form of the iterator trees they
// build: W(word), P(word word), OP[child, ...] with the operator's number after its name
// (MIN2[...]); "-" for a word the table does not hold; a field constraint as @field.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_bool.h"
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_word.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace query_expr_test {

// Holds a hyphenated word beside its plain form, a word that begins with another (york,
// yorkshire), and non-ASCII words spelled as byte escapes, so their bytes don't depend on the
// source file's encoding.
inline const std::vector<std::string> kWords = {"a",   "b",    "c",     "d",     "new", "york",
                                                "pie", "mail", "e-mail", "apple", "x", "yorkshire", "stbt-lang-x101x110",
                                                "stbt-lang-x34x101x110x34", "\xE4\xB8\xAD",
                                                "\xE6\x96\x87\xCE\xA9\xE3\x81\x82"};
// Order matters: SetUp adds the fields in this order, and field_of and render both take a position
// here as the field's number.
inline const std::vector<std::string> kFields = {"body", "title", "lang"};

// The compiled parser is shared by the whole suite, while the word table, mapping, tokenizer,
// engine, parser state and query are rebuilt for each test, so nothing a test adds to them reaches
// the next.
class QueryExprTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // These steps run before the parser is built; a failed assertion returns at once and
        // leaves bsearch_ null.
        ASSERT_EQ(register_qvfs_kinds(), 1);
        ASSERT_EQ(create_parse_repository(), 1);
        bsearch_ = init_bsearch_query_expr_parser();
        ASSERT_NE(bsearch_, nullptr);
    }
    static void TearDownTestSuite()
    {
        free_bsearch_query_expr_parser(bsearch_);
        // The pointer is static and shared by fixtures derived from this class, so it is cleared
        // rather than left dangling between suites.
        bsearch_ = nullptr;
        delete_parse_repository();
    }
    void SetUp() override
    {
        alph_ = init_rux_alph();
        for (const std::string &w : kWords) {
            // The lookup takes a writable char pointer and kWords is const, hence the copy.
            std::string copy = w;
            get_id_rux_alph(alph_, copy.data(), 1, 0, 1, nullptr);
        }
        // Index and router share one word table, so a term number means the same word in both and
        // in render.
        index_.alph = alph_;
        router_.alph = alph_;
        router_.fields = init_field_mapping();
        for (const std::string &f : kFields)
            add_std_field_field_mapping(router_.fields, f.c_str());
        router_.tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9\\-]"));
        engine_ = init_rux_engine();
        state_ = init_bsearch_query_expr_parser_engine();
        query_ = init_rux_search_query();
        ASSERT_TRUE(engine_ != nullptr && state_ != nullptr && query_ != nullptr);
    }
    void TearDown() override
    {
        rm_rux_search_query(query_, 0);   // with its iterator pool and constraints
        free_bsearch_query_expr_parser_engine(state_);
        rm_rux_engine(engine_, 0);
        rm_tokenizer_o(router_.tokenizer, 0);
        rm_field_mapping(router_.fields, 0);
        // Released once and last, because index_ and router_ only borrow it.
        rm_rux_alph(alph_, 0);
    }

    // Exact, case-sensitive match: "title" gives 1, an unlisted name gives QV_NONE.
    static uint32_t field_of(const std::string &name)
    {
        for (uint32_t i = 0; i < kFields.size(); i++)
            if (kFields[i] == name)
                return i;
        return QV_NONE;
    }

    // Recurses through operator children, so an AND over two words gives AND[W(a), W(b)].
    std::string render(const vterm *v) const
    {
        if (v == nullptr)
            return "null";
        // QV_NONE is tested first and never reaches the table lookup.
        auto name = [&](uint32_t term) {
            const char *text = term == QV_NONE ? nullptr : get_string_rux_alph(alph_, term);
            return std::string(text != nullptr ? text : "-");
        };
        std::string out;
        if (v->kind == VTERM_WORD) {
            out = "W(" + name(v->word->term) + ")";
        } else if (v->kind == VTERM_PHRASE) {
            out = "P(";
            for (uint32_t i = 0; i < v->phrase->nb_words; i++)
                out += (i > 0 ? " " : "") + name(v->phrase->words[i]);
            out += ")";
        } else {
            // Indexed by operator number, so the order must follow the operator constants; a
            // number outside 0 to 15 prints "?".
            static const char *const kNames[] = {"OR",      "AND",   "NOT",   "MIN",  "MINOC",   "DIST",
                                                 "NOTDIST", "ORD",   "ORDDIST", "START", "END",  "SENT",
                                                 "NOTSENT", "PAR",   "NOTPAR", "NOTIN"};
            const int32_t op = v->op->op;
            out = op >= 0 && op < 16 ? kNames[op] : "?";
            // A zero is left out: operator 5 prints DIST3[...] when n is 3, but DIST[...] when n
            // is 0.
            if (v->op->n != 0)
                out += std::to_string(v->op->n);
            out += '[';
            for (uint32_t i = 0; i < v->op->nb_children; i++)
                out += (i > 0 ? ", " : "") + render(static_cast<const vterm *>(get_at_dp_tab(v->op->children, i)));
            out += ']';
        }
        const rux_constraints *c = get_constraints_vterm(v);
        // Only words and phrases show their fields; constraints on an operator node are not
        // printed.
        if (c != nullptr && v->kind != VTERM_BOOL)
            for (uint32_t i = 0; i < c->nb_fields; i++) {
                const auto f = static_cast<uint32_t>(get_at_dl_tab(c->fields, i));
                // Field 1 on the word a gives W(a)@title, and a number past the list gives @none.
                out += "@" + (f < kFields.size() ? kFields[f] : std::string("none"));
            }
        return out;
    }

    // The tree of a BSEARCH expression, or "fail".
    std::string bsearch(const std::string &text)
    {
        vterm *v = parse_into_vterm_bsearch_query_expr_parser(bsearch_, state_, text.c_str(), query_, &router_,
                                                              &index_, engine_);
        // A null result becomes "fail" here, distinct from the "null" render writes for a missing
        // child.
        return v == nullptr ? "fail" : render(v);
    }

    static inline bsearch_query_expr_parser *bsearch_ = nullptr;
    rux_alph *alph_ = nullptr;
    rux index_{};
    rux_router router_{};
    rux_engine *engine_ = nullptr;
    bsearch_parser_engine *state_ = nullptr;
    rux_search_query *query_ = nullptr;
};

}  // namespace query_expr_test
