// Workers share one compiled parser of each constraint expression, the word table and the
// field mapping: each parses with its own work state, pool and constraint set, and none
// sees another's values, also after parses that fail half way.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/bool_constraint_expr.h"
#include "qvix/index/field_mapping.h"
#include "qvix/query/int_constraint_expr.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_router.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// Runs several threads over one Boolean and one integer constraint parser, and checks that each
// thread reads back only its own values. The test thread creates the parsers, the router and every
// worker's term before the threads start, and releases them after the joins. In between,
// parse_as_worker keeps its parser states, pool and constraint set to itself. It counts the rounds
// that came out right, and that count must equal kRounds.
constexpr int kWorkers = 4;
// Must not exceed 1000: the numbers are worker * 1000 + round, and a longer run would enter the
// next worker's range.
constexpr int kRounds = 30;

// Spells out by hand the word expected for the worker's value. The sum '0' + worker is an int, so
// to_string writes the character code: worker 2 gives 50 in ASCII and the key "xybt-w-x50". This
// works for one-digit workers only.
std::string worker_key(int worker)
{
    return "xybt-w-x" + std::to_string('0' + worker);
}

// The rounds whose set holds the worker's own term and whose tree its own numbers.
int parse_as_worker(boolean_constraints_expr_parser *boolean, int_constraints_expr_parser *integer,
                    rux_router *router, uint32_t own_term, int worker)
{
    blnconstr_parser_engine *boolean_state = init_boolean_constraints_expr_parser_engine();
    rux_int_constraint_engine *pool = init_rux_int_constraint_engine();
    // This state draws its constraints from the pool, so below it is freed before the pool is.
    intconstr_parser_engine *integer_state = init_int_constraints_expr_parser_engine(pool);
    rux_constraints *set = init_rux_constraints();
    int right = 0;
    for (int i = 0; i < kRounds; i++) {
        const std::string w = std::to_string(worker);
        const std::string n = std::to_string(worker * 1000 + i);
        // Both texts break off in the middle, so the parsers must answer 0 and null. If either
        // accepts its text, the round is skipped and the count falls short. The same states and
        // set are used again right after, so leftovers of the failed parse would show there.
        if (parse_into_rux_constraints_boolean_constraints_expr_parser(boolean, boolean_state,
                                                                       ("(AND, _w=^" + w + "^, (OR").c_str(), set,
                                                                       router, nullptr)
                != 0
            || parse_int_constraints_expr_parser(integer, integer_state, ("(AND, _year:[" + n + ":").c_str(),
                                                 router->fields)
                   != nullptr)
            continue;
        // In round 5 worker 2 asks for the value 2 and excludes 2005. The set is reused in every
        // round, so the counts of 1 checked below also show that earlier rounds leave nothing
        // behind.
        const int parsed = parse_into_rux_constraints_boolean_constraints_expr_parser(
            boolean, boolean_state, ("(AND, _w=^" + w + "^, (NOT, _year=^" + n + "^))").c_str(), set, router,
            nullptr);
        rux_int_constraint *root = parse_int_constraints_expr_parser(
            integer, integer_state, ("(AND, _year:[" + n + ":], (NOT, _rank:" + n + "))").c_str(), router->fields);
        if (parsed == 1 && root != nullptr && set->nb_normbool == 1 && set->nb_nbterms == 1
            && static_cast<uint32_t>(get_at_dl_tab(set->normbool_terms, 0)) == own_term) {
            // Children keep the order of the text: first the year range, then the negation, whose
            // only child is the rank constraint. They are reached only after root was checked for
            // null.
            auto *low = static_cast<rux_int_constraint *>(get_at_dp_tab(root->children, 0));
            auto *negation = static_cast<rux_int_constraint *>(get_at_dp_tab(root->children, 1));
            auto *rank = static_cast<rux_int_constraint *>(get_at_dp_tab(negation->children, 0));
            // "[2005:]" sets the lower end of year and "_rank:2005" the upper end of rank, so both
            // must be this round's number. Rank is field 1 because it was added second to the
            // mapping.
            if (low->lower == static_cast<uint32_t>(worker * 1000 + i) && rank->upper == low->lower
                && rank->field == 1)
                right++;
        }
        // Comes after the last use of low and rank, which belong to the tree handed back here.
        release_constraint_rux_int_constraint_engine(nullptr, root, 1);
    }
    rm_rux_constraints(set, 0);
    free_int_constraints_expr_parser_engine(integer_state);
    free_rux_int_constraint_engine(pool);
    free_boolean_constraints_expr_parser_engine(boolean_state);
    return right;
}

TEST(ConstraintExprThreads, WorkersParseWithSharedParsers)
{
    // The kinds and the repository are set up before the parsers are created, and the repository
    // is deleted only after both parsers are freed.
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(create_parse_repository(), 1);
    boolean_constraints_expr_parser *boolean = init_boolean_constraints_expr_parser();
    int_constraints_expr_parser *integer = init_int_constraints_expr_parser();
    ASSERT_NE(boolean, nullptr);
    ASSERT_NE(integer, nullptr);
    rux_router *router = init_rux_router();
    router->alph = init_rux_alph();
    router->fields = init_field_mapping();
    add_int_field_field_mapping(router->fields, "year");
    add_int_field_field_mapping(router->fields, "rank");
    std::vector<uint32_t> terms;
    for (int w = 0; w < kWorkers; w++) {
        std::string key = worker_key(w);
        // Keeps the id of each worker's word, entered before any thread runs, as the value its
        // parsed set must contain.
        terms.push_back(get_id_rux_alph(router->alph, key.data(), 1, 0, 1, nullptr));
    }

    // Sized in advance, so each thread writes its own element and the vector never moves under
    // them.
    std::vector<int> right(kWorkers, 0);
    std::vector<std::thread> workers;
    // The lambda takes w by value, since the loop changes it while earlier threads may still be
    // starting.
    for (int w = 0; w < kWorkers; w++)
        workers.emplace_back(
            [&, w] { right[w] = parse_as_worker(boolean, integer, router, terms[static_cast<size_t>(w)], w); });
    // Joining makes the counts safe to read and ends all use of the shared objects before they are
    // released.
    for (std::thread &worker : workers)
        worker.join();
    for (int w = 0; w < kWorkers; w++)
        EXPECT_EQ(right[static_cast<size_t>(w)], kRounds) << w;

    // The word table and the mapping are still attached to the router here, unlike in SmallIndex,
    // and get no release call of their own.
    rm_rux_router(router, 0);
    free_int_constraints_expr_parser(integer);
    free_boolean_constraints_expr_parser(boolean);
    EXPECT_EQ(delete_parse_repository(), 1);
}

}   // namespace
