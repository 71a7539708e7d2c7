// Workers share one compiled request grammar: each parses with its own engine into its own
// parsed request, and none sees another's request.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "zade/dt_ntree.h"

namespace {

// The number of lines whose request tree holds the worker's own numbers.
int parse_as_worker(ty *grammar, int worker)
{
    // The engine, the parsed request and the value string belong to this call, so the grammar is
    // the one object the threads have in common.
    rux_protocol_parsed_obj *parsed = init_rux_protocol_parsed_obj();
    ty_engine *engine = init_ty_engine();
    d_string *value = init_d_string(10);
    int right = 0;
    for (int i = 0; i < 30; i++) {
        const std::string to = std::to_string(worker * 1000 + i);
        const std::string line = "FSEARCH FROM=0 TO=" + to + " FROMDATE=0 TODATE=0 SORT=0 NORMBOOL=a,b|c BLNDISP=0 "
                                 "TYPE=\"t\" QUERY=\"q\" ENDTYPE ENDRQ";
        // Every other line fails half way, leaving its actions' nodes for the next clear.
        const std::string broken = "BSEARCH FROM=0 TO=" + to + " FROMDATE=0 TODATE=0 SORT=0 BLNDISP=0 QUERY={x} ";
        // The broken line has to be refused. If it parsed, the round would be skipped and the
        // count would stay below 30.
        if (parse_request_rux_protocol(parsed, broken.c_str(), grammar, engine) != 0)
            continue;
        if (parse_request_rux_protocol(parsed, line.c_str(), grammar, engine) != 1)
            continue;
        // Reached right after a failed parse on the same parsed object, so a match also shows that
        // the leftover nodes did not get into this tree.
        dt_ntree_node *docrange = get_node_from_path_dt_ntree("Top/query/docrange", parsed->tree);
        if (docrange != nullptr && get_info_dt_ntree_node(value, "TO", docrange) == 1 &&
            to == get_buff_d_string(value))
            right++;
    }
    free_d_string(value);
    rm_ty_engine(engine, 0);
    rm_rux_protocol_parsed_obj(parsed, 0);
    return right;
}

TEST(RequestSyntaxThreads, WorkersParseWithOneSharedGrammar)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(create_parse_repository(), 1);
    treg_engine *regex = init_treg_engine();
    tlex *lexer = build_tlex_rux_protocol(regex);
    ty *grammar = lexer != nullptr ? build_ty_rux_protocol(lexer, regex) : nullptr;
    ASSERT_NE(grammar, nullptr);

    constexpr int kWorkers = 4;
    // Sized before any thread starts: each worker writes its own int, and the vector never moves
    // while they run.
    std::vector<int> right(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++)
        workers.emplace_back([w, grammar, &right] { right[w] = parse_as_worker(grammar, w); });
    // Joining comes before the counts are read and before the grammar is freed.
    for (std::thread &worker : workers)
        worker.join();
    for (int w = 0; w < kWorkers; w++)
        EXPECT_EQ(right[w], 30) << w;

    // Freed in the reverse order of building, since the grammar was built from the lexer and the
    // lexer from the regex engine.
    rm_ty(grammar, 0);
    rm_tlex(lexer, 0);
    rm_treg_engine(regex, 0);
    EXPECT_EQ(delete_parse_repository(), 1);
}

}   // namespace
