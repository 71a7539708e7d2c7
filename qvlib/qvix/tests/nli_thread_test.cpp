// One command interface shared by threads, each with its own engine, plan and user state:
// every thread gets the same commands and conversation states.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/nli/nli.h"

namespace {

TEST(NliThread, SharedInterfaceOwnEngines)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    nli_engine *maker = init_nli_engine();
    nli *shared = create_simple_nli(maker);
    ASSERT_NE(shared, nullptr);
    constexpr int kThreads = 4;
    // One int for each thread. A std::vector<bool> would pack neighbours into shared storage, and
    // writes from different threads would then race.
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            nli_engine *e = init_nli_engine();
            nli_plan *plan = init_nli_plan();
            nli_user_state *state = init_nli_user_state();
            int ok = 1;
            for (int round = 0; round < 20; ++round) {
                // The && binds before &=, so both conditions count, and a failed step does not
                // stop the later ones. The greeting gives state 1 in every round only because the
                // farewell below returns it to 0.
                ok &= generate_simple_plan_nli(plan, "UAV 1, this is Parent.", state, e, shared) == 0 &&
                      get_conv_on_nli_user_state(state) == 1;
                ok &= generate_simple_plan_nli(plan, "Change Mission Task Proceed to location Alpha 3 in Minimum Fuel",
                                               state, e, shared) == 1;
                std::vector<std::string> args;
                ok &= get_command_nli_plan(nullptr, nullptr, nullptr, &args, 0, plan) == 1 && args.size() == 8 &&
                      args[1] == "0103";
                // Comes right after a good command, so a result left over in the plan would show
                // up here.
                ok &= generate_simple_plan_nli(plan, "not a command", state, e, shared) == 0;
                ok &= generate_simple_plan_nli(plan, "Parent, out.", state, e, shared) == 0 &&
                      get_conv_on_nli_user_state(state) == 0;
                // Releasing in each round lets the next one reuse the pool.
                release_all_commands_nli_engine(e);
            }
            good[t] = ok;
            rm_nli_user_state(state, 0);
            rm_nli_plan(plan, 0);
            rm_nli_engine(e, 0);
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[t], 1) << t;
    // The interface may go only after every thread has been joined, since they all parse with it.
    rm_nli(shared, 0);
    rm_nli_engine(maker, 0);
}

}  // namespace
