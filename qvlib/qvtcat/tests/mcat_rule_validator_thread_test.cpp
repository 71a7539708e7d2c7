// One validator shared by four threads, each validating with its own engine: verdicts and
// messages stay those of a lone thread.
#include "qvtcat/mcatrules/mcat_rule_validator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the same rules through one shared validator on several threads and compares each verdict
// and message with the expected one. Each worker makes and frees its own engine, which holds the
// message of its latest validation. The validator is created before the workers start and freed
// after they have all been joined.
struct thread_case {
    const char *rule;
    int valid;
    const char *message;
};

const thread_case kCases[] = {
    {R"((AND,"a",(NOT,"b")))", 1, ""},
    {R"((OR,"a",(NOT,"b")))", 0, "A NOT operator must occur underneath an AND operator to be valid."},
    {R"((OR,_a:"x"))", 0, "Syntax error: invalid XML field name a"},
    {R"((OR,_meta\a/b:"x"))", 0, "Syntax error: XPath expression must start with /."},
    {R"((OR,_/doc/title:"x",_title:"y"))", 1, ""},
    {R"((OR,""))", 0, ""},
    {R"((SENT,_title:"a","b"))", 1, ""},
};

TEST(McatRuleValidatorThreads, OneValidatorFourEngines)
{
    mcat_rule_validator *validator = init_mcat_rule_validator();
    ASSERT_NE(validator, nullptr);
    constexpr int threads = 4;
    constexpr int rounds = 40;
    // Sized before the threads start and written by each worker only at its own index, so no lock
    // is needed; the counts are read after the joins.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&, t] {
            mcat_rule_validator_engine *engine = init_mcat_rule_validator_engine();
            if (engine == nullptr) {
                mismatches[t]++;
                return;
            }
            for (int r = 0; r < rounds; r++)
                for (size_t i = 0; i < std::size(kCases); i++) {
                    // Each thread starts at a different case and wraps round: with 7 cases, thread
                    // 2 begins at case 2 and at i = 6 takes case 1.
                    const thread_case &c = kCases[(i + static_cast<size_t>(t)) % std::size(kCases)];
                    const int valid = rule_is_valid_mcat_rule_validator(validator, engine, c.rule);
                    if (valid != c.valid || std::string(get_error_message_mcat_rule_validator_engine(engine)) != c.message)
                        mismatches[t]++;
                }
            free_mcat_rule_validator_engine(engine);
        });
    for (std::thread &w : workers)
        w.join();
    for (int t = 0; t < threads; t++)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    free_mcat_rule_validator(validator);
}

}   // namespace
