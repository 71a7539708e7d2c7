// Light-concept test helpers: a tokenizer that cuts at blanks, building from lists of
// phrases and expressions, and the rows one extraction gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace light_concepts_test {

using row = std::tuple<std::string, int, int, int, int>;   // name, tokens, characters

// Words are runs of letters and digits, so the blank cuts them. The test holds one use.
struct blank_tokenizer {
    // The new tokenizer gets its use from the constructor, and the destructor gives that same use
    // back, so the two must stay paired.
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    blank_tokenizer() { add_count_tokenizer_o(tk); }
    ~blank_tokenizer() { rm_tokenizer_o(tk, 0); }
};

struct builder_holder {
    light_concepts_builder *b = init_light_concepts_builder();
    ~builder_holder() { rm_light_concepts_builder(b, 0); }
};

struct object_holder {
    light_concepts *lc = nullptr;
    explicit object_holder(light_concepts *made) : lc(made) {}
    ~object_holder() { rm_light_concepts(lc, 0); }
};

// The engine serves this one build and is released before the return. The light concepts outlive
// it and belong to the caller, who can pass them to object_holder.
inline light_concepts *build(light_concepts_builder *b)
{
    light_concepts_builder_engine *e = init_light_concepts_builder_engine();
    light_concepts *lc = build_from_builder_light_concepts(b, e);
    rm_light_concepts_builder_engine(e, 0);
    return lc;
}

// Phrases are (name, text), expressions (name, expression).
inline light_concepts *build_of(tokenizer_o *tk, const std::vector<std::pair<std::string, std::string>> &phrases,
                                 const std::vector<std::pair<std::string, std::string>> &expressions)
{
    // The returned value is computed before h is destroyed, so the builder is still alive during
    // build and is gone once the caller has the object.
    builder_holder h;
    set_tkzo_light_concepts_builder(h.b, tk);
    // A name may come back with several texts or expressions, as "City" does for both "New York"
    // and "Paris". Each pair is added as its own entry and must be accepted with 1.
    for (const auto &[name, text] : phrases)
        EXPECT_EQ(add_classifier_entry_light_concepts_builder(h.b, name.c_str(), text.c_str()), 1);
    for (const auto &[name, expression] : expressions)
        EXPECT_EQ(add_regex_entry_light_concepts_builder(h.b, name.c_str(), expression.c_str()), 1);
    return build(h.b);
}

// Gives one row per match, in the order of the results: name, first token, last token, start
// offset, end offset. The results and engine are new for each call, so nothing carries over
// between texts.
inline std::vector<row> extract(const light_concepts *lc, const char *text, int flag = 0)
{
    light_concepts_results *r = init_light_concepts_results();
    light_concepts_engine *e = init_light_concepts_engine();
    EXPECT_EQ(extract_light_concepts(r, text, lc, e, flag), 1);
    std::vector<row> rows;
    // One buffer serves all the names. The row's std::string copies the characters at once, so the
    // next turn may overwrite the buffer.
    d_string *name = init_d_string(16);
    for (uint32_t i = 0; i < r->nb_matches; i++)
        rows.emplace_back(get_at_d_strings(name, r->names, i), get_at_dl_tab(r->first_token, i), get_at_dl_tab(r->last_token, i),
                          get_at_dl_tab(r->start_offset, i), get_at_dl_tab(r->end_offset, i));
    free_d_string(name);
    rm_light_concepts_engine(e, 0);
    rm_light_concepts_results(r, 0);
    return rows;
}

}  // namespace light_concepts_test
