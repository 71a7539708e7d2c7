// The -query mode's question router: -tis_router, -tqd and -debug.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "qvqa/tis_router/tis_router.h"
#include "qvqa/tqd/tqd.h"
#include "qvrux/rux_query_mode.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

struct options {
    at_val *map = init_at_val();
    explicit options(const std::vector<std::pair<std::string, std::string>> &values)
    {
        for (const auto &[name, value] : values)
            set_info_at_val(map, name.c_str(), value.c_str());
    }
    ~options() { rm_at_val(map, 0); }
    options(const options &) = delete;
    options &operator=(const options &) = delete;
};

TEST(RuxQuestionRouter, OptionsLoadTheRouter)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("qsy").c_str(), 0700), 0);
    dir.write("qsy/q.noise", "the\n");
    const std::string config = dir.write("router.conf", "qsy:" + dir.at("qsy") + ":q\n");
    const std::string missing = dir.at("none");
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> values;
        bool router, analyser;
        int32_t debug;
    };
    const std::vector<Case> cases = {
        {"configuration", {{"-tis_router", config}}, true, true, 0},
        {"configuration with -debug", {{"-tis_router", config}, {"-debug", ""}}, true, true, 1},
        {"the configuration wins over -tqd", {{"-tis_router", config}, {"-tqd", missing}}, true, true, 0},
        {"a configuration that cannot be opened", {{"-tis_router", missing}}, false, false, 0},
        {"mapping data that does not load", {{"-tqd", missing}, {"-debug", ""}}, true, false, 1},
        {"neither option", {{"-debug", ""}}, false, false, 0},
    };
    for (const Case &c : cases) {
        options o(c.values);
        tqd *mapping = reinterpret_cast<tqd *>(&dir);   // overwritten
        tis_router *router = load_question_router_rux(o.map, &mapping);
        EXPECT_EQ(router != nullptr, c.router) << c.what;
        EXPECT_EQ(mapping, nullptr) << c.what;
        if (router != nullptr) {
            EXPECT_EQ(router->analyser != nullptr, c.analyser) << c.what;
            EXPECT_EQ(router->mapping, nullptr) << c.what;
            EXPECT_EQ(router->debug, c.debug) << c.what;
        }
        rm_tis_router(router, 0);
    }
    EXPECT_TRUE(errors.any_contains(missing + ": cannot open file\n")) << errors.last();
}

}  // namespace
