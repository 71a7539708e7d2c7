// The facts of a result as text, for tests that extract from text with
// lei_extract_fixture::text_engine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtcat/tests/lei_extract_fixture.h"

namespace lei_extract_fixture {

// One line per fact: predicate, word span, then each given argument as position=string@words.
inline std::string facts_of(const lei_result *result, const lei *engine)
{
    d_string *name = init_d_string(64);
    d_string *value = init_d_string(64);
    std::string all;
    for (uint32_t f = 0; f < get_nb_facts_lei_result(result); f++) {
        uint32_t fb = 0, lb = 0, fw = 0, lw = 0;
        get_fact_predicate_lei_result(name, f, result, engine);
        get_fact_pos_lei_result(&fb, &lb, &fw, &lw, f, result, engine);
        all += std::string(get_buff_d_string(name)) + " " + std::to_string(fw) + "-" + std::to_string(lw);
        for (uint32_t p = 0; p < get_fact_nb_args_lei_result(f, result); p++) {
            if (get_fact_arg_lei_result(name, value, f, p, result, engine) != 1)
                continue;
            uint32_t aw = 0, bw = 0;
            get_fact_arg_pos_lei_result(&aw, &bw, f, p, result);
            all += " " + std::to_string(p) + "=" + get_buff_d_string(value) + "@" + std::to_string(aw) + "-" +
                   std::to_string(bw);
        }
        all += "\n";
    }
    free_d_string(name);
    free_d_string(value);
    return all;
}

}  // namespace lei_extract_fixture
