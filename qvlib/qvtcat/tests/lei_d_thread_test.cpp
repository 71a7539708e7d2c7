// One fact engine shared by several threads: each writes it to its own stream, reads that
// back with its own scratch engine, and asks the copy and the shared engine alike.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/file_cookies.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

class LeiThreads : public lei_test::registered_kinds {};

TEST_F(LeiThreads, SharedEngineWritesAndReadsAlikeInEveryThread)
{
    qv_test::ScratchDir dir;
    lei_test::engine_holder shared(lei_test::full_engine(dir));
    qv_test::expect_same_answer_in_threads([&] {
        const std::string bytes = lei_test::bytes_of(shared.e);
        lei *copy = lei_test::read_back(bytes);
        lei_engine *scratch = init_lei_engine();
        std::string answer = std::to_string(bytes.size());
        if (copy != nullptr) {
            answer += " " + std::to_string(copy->nb_rules) + " " + std::to_string(has_taggger_lei(copy));
            answer += get_tkzo_lei(shared.e) == shared.e->tokenizer ? " own" : " other";
            answer += lei_test::bytes_of(copy) == bytes ? " same" : " differs";
        }
        rm_lei_engine(scratch, copy, 0);
        rm_lei(copy, 0);
        return answer;
    });
}

}  // namespace
