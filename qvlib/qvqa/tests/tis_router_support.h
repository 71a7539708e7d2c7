// A question router's resources in a scratch directory: an analyser directory (noise list,
// built-in tokenizer) and a synonym dictionary file, with a helper writing configurations.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvqa/syndic/syndic_file.h"
#include "qvqa/tests/syndic_test_support.h"
#include "qvqa/tis_router/tis_router.h"

namespace tis_router_test {

struct resources {
    syndic_test::dictionary dictionary{{{"COUNTRY", "france"}, {"LOC", "paris"}},
                                       {"what1 is2 the capital3 of4 COUNTRY5;COUNTRY5 capital3;Q;T;[T:AFF]",
                                        "where1 is2 LOC3;LOC3 is2 located;Q;T;[T:AFF]"},
                                       {"the", "of"}};
    std::string analyser_dir;    // holds "q.noise"
    std::string syndic_path;

    resources()
    {
        const qv_test::ScratchDir &dir = dictionary.dir;
        analyser_dir = dir.at("qsy");
        EXPECT_EQ(mkdir(analyser_dir.c_str(), 0700), 0);
        dir.write("qsy/q.noise", "the\nof\nis\n");
        syndic_path = dir.at("questions.syndic");
        EXPECT_EQ(save_syndic(syndic_path.c_str(), dictionary.dic), 1);
    }

    // The configuration text written to a file of the scratch directory; its path.
    std::string config(const std::string &name, const std::string &text) const
    {
        return dictionary.dir.write(name, text);
    }
    std::string qsy_line() const { return "qsy:" + analyser_dir + ":q"; }
    std::string syndic_line() const { return "syndic:" + syndic_path; }
};

}  // namespace tis_router_test
