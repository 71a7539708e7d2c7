// Fixtures of the automaton tokenizer tests: tokenizers built from small configuration
// texts and passes written out as "start-end:text:type".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvltk/aut_tokenizer.h"
#include "qvltk/aut_tokenizer_unicode.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/unicode_db.h"

namespace aut_test {

// The resources of one tokenizer, each a configuration text ("" for none).
struct resources {
    const char *patterns;
    const char *compounds = "";
    const char *contractions = "";
    const char *known = "";
    bool trail = false;
};

inline aut_tokenizer *build(const qv_test::ScratchDir &dir, const resources &r)
{
    const std::string patterns = dir.write("patterns.txt", r.patterns);
    aut_tokenizer *at = r.trail ? build_with_trail_aut_tokenizer(nullptr, patterns.c_str())
                                : build_aut_tokenizer(nullptr, patterns.c_str());
    if (at == nullptr)
        return nullptr;
    if (*r.compounds != 0)
        add_compounds_buff_aut_tokenizer(at, r.compounds);
    if (*r.contractions != 0)
        add_contractions_aut_tokenizer(at, dir.write("contractions.txt", r.contractions).c_str());
    if (*r.known != 0)
        add_known_tokens_types_aut_tokenizer(at, dir.write("known.txt", r.known).c_str());
    return at;
}

// A binary case mapping whose lower-case table maps A-Z, for add_case_mapping_aut_tokenizer.
inline std::string write_ascii_case_mapping(const qv_test::ScratchDir &dir)
{
    std::string lines;
    char line[80];
    for (int c = 'A'; c <= 'Z'; c++) {
        snprintf(line, sizeof line, "%04X;L;Lu;0;L;;;;;N;;;;%04X;\n", c, c + 32);
        lines += line;
    }
    case_mapping *cm = build_case_mapping(dir.write("unicode.txt", lines).c_str());
    const std::string path = dir.at("case.bin");
    EXPECT_EQ(save_case_mapping(path.c_str(), cm), 1);
    rm_case_mapping(cm, cm->owner);
    return path;
}

inline std::string describe(const token *t, bool with_word = false)
{
    std::string s = std::to_string(t->start) + "-" + std::to_string(t->end) + ":" + f_token_word(t) + ":" +
                    std::to_string(t->type);
    if (with_word)
        s += ":w" + std::to_string(t->word_start);
    return s;
}

// Every token of a pass.
inline std::vector<std::string> cut(aut_tokenizer *at, const char *text, int32_t limit = QV_NONE,
                                    bool with_word = false)
{
    std::vector<std::string> out;
    token *t = init_token_aut_tokenizer(at);
    for (token *k = first_token_length_aut_tokenizer(t, at, text, limit); k != nullptr;
         k = next_token_length_aut_tokenizer(t, at, text, limit))
        out.push_back(describe(k, with_word));
    rm_token_aut_tokenizer(at, t, 0);
    return out;
}

// The standard Unicode word tokenizer over a database of the given UnicodeData lines, as a
// tokenizer object; null when it could not be made.
inline tokenizer_o *unicode_tokenizer_of(const qv_test::ScratchDir &dir, const char *lines)
{
    unicode_db *db = load_from_txt_unicode_db(dir.write("UnicodeData.txt", lines).c_str());
    tokenizer_o *tk = db != nullptr ? build_unicode_tokenizer_o(db) : nullptr;
    rm_unicode_db(db, 0);
    return tk;
}

}  // namespace aut_test
