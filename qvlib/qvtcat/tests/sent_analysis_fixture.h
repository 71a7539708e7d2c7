// A sentence analysis over a hand-made categoriser of colour and size categories, and one
// thread's engine and result to analyse with.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "mcatobj_match_fixture.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/sentence_analysis/sent_analysis.h"

namespace sent_analysis_test {

using mcat_test::MatchRules;

// colour/red, colour/blue, size/big, "both" (red AND blue: only when both share a segment)
// and "plain" (a name without group).
struct Colours {
    MatchRules rules{{"(OR,\"red\")", "(OR,\"blue\")", "(OR,\"big\")", "(AND,\"red\",\"blue\")", "(OR,\"grey\")"},
                     "red,0\nblue,1\nbig,2\nred,3\nblue,4\ngrey,5\n"};
    sent_analysis *sa = init_sent_analysis();
    sent_analysis_engine *engine = nullptr;
    sent_analysis_result *result = init_sent_analysis_result();
    Colours()
    {
        EXPECT_EQ(init_mcat(), 1);
        engine = init_sent_analysis_engine();
        mcatobj *obj = mcatobj_test::categoriser_of(
            rules, {"colour/red", "colour/blue", "size/big", "mix/both", "plain"}, {1, 2, 3, 4, 5});
        sentence_tkzo *st = build_from_config_str_sentence_tkzo(".", nullptr);
        set_mco_sent_analysis(sa, obj);
        set_sent_tkzo_sent_analysis(sa, st);
        // Both start without uses: the object's are the only ones, released with it.
    }
    ~Colours()
    {
        free_sent_analysis_result(result);
        free_sent_analysis_engine(engine);
        free_sent_analysis(sa);
    }
    using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
    Groups analyse(const std::string &text)
    {
        do_sent_analysis(result, text.c_str(), nullptr, sa, engine);
        Groups groups;
        EXPECT_STREQ(get_buff_d_string(result->text), text.c_str());
        EXPECT_EQ(get_nb_strings_d_strings(result->groups), result->group_count);
        for (uint32_t g = 0; g < result->group_count; g++) {
            std::vector<std::string> values;
            const auto count = static_cast<uint32_t>(get_at_dl_tab(result->value_counts, g));
            for (uint32_t k = 0; k < count; k++)
                values.emplace_back(get_at_d2_strings(result->values, g, k));
            // Nothing stored past the counted values.
            EXPECT_STREQ(get_at_d2_strings(result->values, g, count), "");
            groups.emplace_back(get_at_d_strings(nullptr, result->groups, g), values);
        }
        return groups;
    }
};

} // namespace sent_analysis_test
