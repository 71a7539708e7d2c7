// One plain-text document matched against a rule set in each weight mode, with an engine,
// options and result of its own: what the rule-set and categoriser targets do with whatever
// they relocate or read.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "qvtcat/mcatrules/mcat_context.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/mcatrules/mcat_result.h"

namespace qv_fuzz {

inline void match_text_mcatrules(const mcatrules *rules, const char *text, std::initializer_list<int32_t> modes)
{
    mcat_engine *engine = init_mcat_engine();
    mcatrules_context *options = init_mcatrules_context();
    mcat_result *result = init_mcat_result();
    mcat_input *input = init_mcat_input();
    if (engine != nullptr && options != nullptr && result != nullptr && input != nullptr) {
        for (int32_t mode : modes) {
            set_compute_weight_mcatrules_context(options, mode);
            set_type_mcat_input(input, "txt");
            set_string_mcat_input(input, text);
            match_mcatrules_2(result, input, rules, options, engine, nullptr, 0, nullptr, nullptr);
        }
    }
    rm_mcat_input(input, 0);
    rm_mcat_result(result, 0);
    rm_mcatrules_context(options, 0);
    rm_mcat_engine(engine, 0);
}

}  // namespace qv_fuzz
