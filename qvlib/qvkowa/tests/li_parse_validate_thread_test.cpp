// Validators made on several threads share one validating grammar: each thread validates
// with its own validator and scratch engine and gets the messages a single thread gets.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_parse_validate.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// No REGEX: lines: those take uses of the process-wide store of built-in grammars.
const char kDefinitions[] = "CONCEPT:a }x b\nC_CONCEPT:a } b\nFOO:bar\nPRIORITY:12x\n"
                            "PREDICATE_RULE:(a,b):(AND, \"_a{ x }\", \"y\")\n"
                            "PREDICATE_RULE:(x):(UNLESS, \"a\", \"_x{ b }\")\n"
                            "CONCEPT_RULE:(AND, \"_c{ a }\", \"_c{ b }\")\n"
                            "CONCEPT_RULE:(OR, \"_c{ a }\", (NOT, \"b\"))\n"
                            "REMOVE_ITEM:(AND, \"_c{ a }\", \"b\")\nCONCEPT_RULE:(AND \"a\")\n";

std::string validate(tokenizer_o *tk, int rounds)
{
    li_parse_data *data = init_li_parse_data();
    li_parse_engine *engine = init_li_parse_engine();
    std::string out;
    if (data != nullptr && engine != nullptr && set_tkzo_li_parse_data(data, tk) == 1)
        for (int k = 0; k < rounds; k++) {
            parse_li_definition(data, kDefinitions, engine);
            const std::string messages = get_error_messages_li_parse_data(data);
            if (k > 0 && messages != out)
                return "differs in round " + std::to_string(k);
            out = messages;
        }
    rm_li_parse_engine(engine, 0);
    rm_li_parse_data(data, 0);
    return out;
}

TEST(LiParseValidateThreads, ValidatorsOnEveryThreadAgree)
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    // One tokenizer per thread: a validator takes and gives back uses of its tokenizer.
    std::vector<tokenizer_o *> tokenizers;
    for (int t = 0; t < 5; t++)
        tokenizers.push_back(init_tokenizer_o_bytetkzo());
    for (tokenizer_o *tk : tokenizers)
        ASSERT_NE(tk, nullptr);
    const std::string expected = validate(tokenizers[0], 1);
    ASSERT_NE(expected.find("at line:10\n"), std::string::npos) << expected;
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); t++)
        threads.emplace_back([&, t] { got[t] = validate(tokenizers[t + 1], 20); });
    for (std::thread &thread : threads)
        thread.join();
    for (const std::string &g : got)
        EXPECT_EQ(g, expected);
    for (tokenizer_o *tk : tokenizers)
        rm_tokenizer_o(tk, 0);
}

}  // namespace
