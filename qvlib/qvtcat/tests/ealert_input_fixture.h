// An alert set whose categoriser has one category per rule, named by the rule number, and
// one thread's input, engine and result to route documents through it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ealert_sample.h"
#include "mcatobj_match_fixture.h"
#include "qvstd/d_string.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_input.h"
#include "qvtcat/mcatobj/mcatobj_result.h"

namespace ealert_test {

using mcat_test::MatchRules;

// One thread's records; routes through a set it does not own.
struct Router {
    ealert_input *input = init_ealert_input();
    ealert_engine *engine = nullptr;
    ealert_result *result = init_ealert_result();

    Router()
    {
        EXPECT_EQ(init_mcat(), 1);
        engine = init_ealert_engine();
    }
    ~Router()
    {
        rm_ealert_input(input, 0);
        rm_ealert_engine(engine, 0);
        rm_ealert_result(result, 0);
    }
    Router(const Router &) = delete;
    Router &operator=(const Router &) = delete;

    // The string ids of the rows a document gives, or "unparsed".
    std::vector<std::string> route(const ealert *set, const std::string &text, const char *format)
    {
        EXPECT_EQ(set_string_ealert_input(input, text.c_str()), 1);
        EXPECT_EQ(set_format_ealert_input(input, format), 1);
        if (format_in_xml_ealert_input(input, engine) == 0)
            return {"unparsed"};
        const int rows = route_ealert(result, input, set, engine);
        std::vector<std::string> ids;
        for (int i = 0; i < rows; i++)
            ids.push_back(get_external_stringid_mcatobj_result(i, result->categoriser_result));
        return ids;
    }
};

// Rules 0 to 3 of the sample set (pear, plum, apple, kiwi), each a category named by its
// rule number, matched in the fields text, body and pqd_text.
struct Routing : Router {
    MatchRules rules{{"(OR,\"pear\")", "(OR,\"plum\")", "(OR,\"apple\")", "(OR,\"kiwi\")"},
                     "pear,0\nplum,1\napple,2\nkiwi,3\n",
                     {"text", "body", "pqd_text"}};
    ealert *set = ealert_sample::make_with_pending();

    Routing()
    {
        set->categoriser = mcatobj_test::categoriser_of(rules, {"0", "1", "2", "3"}, {0, 1, 2, 3});
        set->categoriser->count++;
    }
    ~Routing() { rm_ealert(set, 0); }

    std::vector<std::string> route(const std::string &text, const char *format)
    {
        return Router::route(set, text, format);
    }
};

}  // namespace ealert_test
