// The process-wide XML and grammar stores count their creations, and tests of one program
// share them: a test that needs them absent takes back every one earlier tests left and
// gives them back when it ends, so it passes in whatever order the tests run.
#pragma once

#include "qvltk/parse_repository.h"
#include "qvtcat/mcatrules/mcat_engine.h"

namespace mcat_test {

struct StoresTaken {
    int taken = 0;
    StoresTaken()
    {
        for (; get_parse_repository() != nullptr && taken < 10000; taken++)
            free_mcat();
    }
    ~StoresTaken()
    {
        for (int i = 0; i < taken; i++)
            init_mcat();
    }
    StoresTaken(const StoresTaken &) = delete;
    StoresTaken &operator=(const StoresTaken &) = delete;
};

}  // namespace mcat_test
