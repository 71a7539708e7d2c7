// Query texts with a grammar of their own, parsed as a worker parses them: BSEARCH query
// expressions (into iterators over a small word table, then through the validator) and
// simple queries (into an OR term of a query, with embedded expressions).
#include <string>

#include "fuzz_support.h"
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
#include "qvix/query/simple_query_expr.h"
#include "qvix/query/vterm.h"
#include "qvltk/parse_repository.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Kept for the process as a worker keeps them: the parsers, one engine and its work
// states, a word table with a few words, fields and a tokenizer. Each input gets a fresh
// query, so its iterators go with it.
struct query_parsers {
    bsearch_query_expr_parser *bsearch = nullptr;
    bsearch_parser_engine *bsearch_state = nullptr;
    bsearch_query_expr_validator *validator = nullptr;
    bsearch_validator_engine *validator_state = nullptr;
    simple_query_expr_parser *simple = nullptr;
    simple_query_parser_engine *simple_state = nullptr;
    rux_engine *engine = nullptr;
    rux index{};
    rux_router router{};
};

query_parsers &compiled()
{
    static query_parsers kept = [] {
        qv_fuzz::quiet_errors();
        register_qvfs_kinds();
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        query_parsers p;
        p.bsearch = init_bsearch_query_expr_parser();
        p.bsearch_state = init_bsearch_query_expr_parser_engine();
        p.validator = init_bsearch_query_expr_validator();
        p.validator_state = init_bsearch_query_expr_validator_engine();
        p.simple = init_simple_query_expr_parser();
        p.simple_state = init_simple_query_expr_parser_engine();
        p.engine = init_rux_engine();
        p.index.alph = init_rux_alph();
        for (const char *word : {"a", "b", "new", "york", "yorkshire", "stbt-lang-x101x110"}) {
            std::string copy = word;
            get_id_rux_alph(p.index.alph, copy.data(), 1, 0, 1, nullptr);
        }
        p.router.alph = p.index.alph;
        p.router.fields = init_field_mapping();
        add_std_field_field_mapping(p.router.fields, "title");
        add_std_field_field_mapping(p.router.fields, "lang");
        p.router.tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        return p;
    }();
    return kept;
}

bool ready(const query_parsers &p)
{
    return p.bsearch != nullptr && p.bsearch_state != nullptr && p.validator != nullptr &&
           p.validator_state != nullptr && p.simple != nullptr && p.simple_state != nullptr && p.engine != nullptr && p.index.alph != nullptr &&
           p.router.fields != nullptr && p.router.tokenizer != nullptr;
}

// A query as the protocol fills one: it owns an iterator pool and constraints.
struct fresh_query {
    rux_search_query *query = init_rux_search_query();
    fresh_query() = default;
    ~fresh_query() { rm_rux_search_query(query, 0); }
    fresh_query(const fresh_query &) = delete;
    fresh_query &operator=(const fresh_query &) = delete;
    bool ok() const { return query != nullptr && query->vterms != nullptr && query->constraints != nullptr; }
};

const char *const kExpressions[] = {
    "^a^",
    "(AND, ^a^, (NOT, _title:^b^))",
    "(OR, (MIN_2, ^a^, ^b^, \"new york\"), (DIST_5, ^a^, ^b^), (NOTIN, ^a^, ^b c^))",
    "(ORDDIST_3, _ lang =^ en ^, _title:\"a\\\"b\", ^yor*^, ^\\{x\\}^)",
    "(SENT, ^a^, ^b^)",
};

}  // namespace

QV_FUZZ_TARGET(bsearch_query_expr)
{
    query_parsers &p = compiled();
    fresh_query q;
    if (!ready(p) || !q.ok())
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    // Both ways of building terms: the first byte picks the wildcard distance.
    p.engine->wildcard_distance = size > 0 && (data[0] & 1) != 0 ? 2 : 0;
    parse_into_rux_search_query_bsearch_query_expr_parser(p.bsearch, p.bsearch_state, text.c_str(), q.query,
                                                          &p.router, &p.index, p.engine);
    query_expr_is_valid_bsearch_query_expr_validator(p.validator, p.validator_state, text.c_str());
    return 0;
}

QV_FUZZ_SEEDS(bsearch_query_expr)
{
    for (const char *text : kExpressions)
        sink.add(text);
}

QV_FUZZ_TARGET(simple_query_expr)
{
    query_parsers &p = compiled();
    fresh_query q;
    if (!ready(p) || !q.ok())
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    // The first byte picks the wildcard distance, the tokenizer pass and the AND logic.
    const uint8_t flags = size > 0 ? data[0] : 0;
    p.engine->wildcard_distance = (flags & 1) != 0 ? 2 : 0;
    p.index.tokenizer = (flags & 2) != 0 ? p.router.tokenizer : nullptr;
    q.query->type_logic_and = (flags & 4) != 0 ? 1 : 0;
    // Twice, so that the second tree meets the first one's term.
    for (int i = 0; i < 2; i++)
        parse_into_rux_search_query_simple_query_expr_parser(p.simple, p.simple_state, text.c_str(), q.query,
                                                             &p.router, &p.index, 1.0F, p.bsearch, p.bsearch_state,
                                                             p.engine);
    p.index.tokenizer = nullptr;
    return 0;
}

QV_FUZZ_SEEDS(simple_query_expr)
{
    for (const char *text : {"apple \"new york\" +b -pie \\(MIN_2, ^a^, ^b^, ^new^\\)", "e-mail -mail +\\(OR, ^a^\\)",
                             "a +b +c -\"york\" -\\(SENT, ^a^, ^b^\\)", "yor* \\+x"})
        sink.add(text);
}
