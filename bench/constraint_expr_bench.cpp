// BLNCONSTR and INTCONSTR values parsed as a worker parses them: one compiled parser, one
// work state reused value after value (its nodes and the pool's records recycled), for
// values of growing size: expressions per second and bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/bool_constraint_expr.h"
#include "qvix/index/field_mapping.h"
#include "qvix/query/int_constraint_expr.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_router.h"
#include "qvltk/parse_repository.h"

namespace {

// Holds what both benchmarks share and only need to build once: the two compiled parsers and a
// router with its alphabet and field mapping.
struct Compiled {
    Compiled()
    {
        register_qvfs_kinds();
        // The repository is set up before the parsers are made and deleted only after both are
        // freed; keep the two orders mirrored.
        create_parse_repository();
        boolean = init_boolean_constraints_expr_parser();
        integer = init_int_constraints_expr_parser();
        router = init_rux_router();
        // The alphabet and the mapping are handed to the router, and the destructor removes only
        // the router, with no separate release for these two.
        router->alph = init_rux_alph();
        router->fields = init_field_mapping();
        add_int_field_field_mapping(router->fields, "year");
        for (int i = 0; i < 64; i++) {
            // The sum '0' + digit is an int, so to_string writes the character's code and not the
            // digit: i = 12 gives 50 and 49, hence the key xybt-f-x50x49. The low digit comes
            // first, as in the values of boolean_text.
            std::string key = "xybt-f-x" + std::to_string('0' + i % 10) + "x" + std::to_string('0' + i / 10);
            get_id_rux_alph(router->alph, key.data(), 1, 0, 1, nullptr);
        }
    }
    ~Compiled()
    {
        rm_rux_router(router, 0);
        free_int_constraints_expr_parser(integer);
        free_boolean_constraints_expr_parser(boolean);
        delete_parse_repository();
    }
    boolean_constraints_expr_parser *boolean = nullptr;
    int_constraints_expr_parser *integer = nullptr;
    rux_router *router = nullptr;
};

// Built on the first call and kept until the program exits. The benchmarks call it ahead of their
// loops, so compiling the parsers is not timed.
Compiled &compiled()
{
    static Compiled kept;
    return kept;
}

// An AND of n children: terms, ORs of three terms and negated terms in turn.
std::string boolean_text(int n)
{
    // For n = 3 the text is (AND, _f=^00^, (OR, _f=^10^, _f="10", _g=^x\^10^), (NOT, _f=^20^)).
    std::string text = "(AND";
    for (int i = 0; i < n; i++) {
        // Low digit first, so i = 12 gives 21. The values stay distinct below 100, which covers
        // the largest size run here, 64.
        const std::string v = std::to_string(i % 10) + std::to_string(i / 10 % 10);
        if (i % 3 == 0)
            text += ", _f=^" + v + "^";
        else if (i % 3 == 1)
            text += ", (OR, _f=^" + v + "^, _f=\"" + v + "\", _g=^x\\^" + v + "^)";
        else
            text += ", (NOT, _f=^" + v + "^)";
    }
    return text + ")";
}

// An AND of n children: ranges, and ORs of an equality and a negated upper bound in turn.
std::string integer_text(int n)
{
    // For n = 2 the text is (AND, _year:[2000:20991231], (OR, _year:1, (NOT, _rank:[:1]))).
    std::string text = "(AND";
    for (int i = 0; i < n; i++)
        text += i % 2 == 0 ? ", _year:[" + std::to_string(2000 + i) + ":20991231]"
                           : ", (OR, _year:" + std::to_string(i) + ", (NOT, _rank:[:" + std::to_string(i) + "]))";
    return text + ")";
}

void BM_BooleanConstraintExpr(benchmark::State &state)
{
    Compiled &c = compiled();
    // The work state and the constraint set are made once and passed to each parse, so their
    // creation stays out of the timing.
    blnconstr_parser_engine *work = init_boolean_constraints_expr_parser_engine();
    rux_constraints *set = init_rux_constraints();
    const std::string text = boolean_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (parse_into_rux_constraints_boolean_constraints_expr_parser(c.boolean, work, text.c_str(), set, c.router,
                                                                       nullptr)
            != 1) {
            // SkipWithError only marks the run as failed and does not leave the loop, so the break
            // is needed.
            state.SkipWithError("value rejected");
            break;
        }
        benchmark::DoNotOptimize(set->nb_normbool);
    }
    state.SetItemsProcessed(state.iterations());
    // Only the text's own characters count as bytes, without the terminating zero.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    rm_rux_constraints(set, 0);
    free_boolean_constraints_expr_parser_engine(work);
}
BENCHMARK(BM_BooleanConstraintExpr)->Arg(1)->Arg(8)->Arg(64);

void BM_IntegerConstraintExpr(benchmark::State &state)
{
    Compiled &c = compiled();
    // The work state is built on this pool, so the pool is created first and freed last.
    rux_int_constraint_engine *pool = init_rux_int_constraint_engine();
    intconstr_parser_engine *work = init_int_constraints_expr_parser_engine(pool);
    const std::string text = integer_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rux_int_constraint *root = parse_int_constraints_expr_parser(c.integer, work, text.c_str(), c.router->fields);
        if (root == nullptr) {
            state.SkipWithError("value rejected");
            break;
        }
        // Hands the parsed tree back before the next parse, so its records can be used again;
        // without this each iteration would leave one more tree behind. The release is part of the
        // measured time.
        release_constraint_rux_int_constraint_engine(nullptr, root, 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    free_int_constraints_expr_parser_engine(work);
    free_rux_int_constraint_engine(pool);
}
BENCHMARK(BM_IntegerConstraintExpr)->Arg(1)->Arg(8)->Arg(64);

}   // namespace
