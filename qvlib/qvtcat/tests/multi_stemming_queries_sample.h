// A small multi-language query stemmer for the tests, the fuzz target and the bench: an
// identifier of a few English (2) and French (3) words and two made-up words of language
// 400, which no counter of the language choice holds, over two English sample stemmers.
#pragma once

#include <cstdint>

#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvtcat/multi_stemming_queries/multi_stemming_queries.h"
#include "qvtcat/tests/stemming_queries_sample.h"

namespace multi_stemming_queries_test {

constexpr uint32_t kEnglish = 2;
constexpr uint32_t kFrench = 3;
constexpr int32_t kBeyondCounters = 400;

// A fresh identifier (use count 0); null when the build refused.
inline language_id *make_identifier()
{
    return lid_words::build_identifier({{static_cast<int32_t>(kEnglish), {"houses", "apples", "city"}},
                                        {static_cast<int32_t>(kFrench), {"maison", "pomme", "city"}},
                                        {kBeyondCounters, {"zorg", "blip"}}});
}

// English and French stemmers over the identifier, every part's only use its own; null on
// failure. register_qvcl_kinds must have run.
inline multi_stemming_queries *make()
{
    language_id *lid = make_identifier();
    stemming_queries *stemmers[] = {stemming_queries_test::make(nullptr), stemming_queries_test::make(nullptr)};
    if (lid == nullptr || stemmers[0] == nullptr || stemmers[1] == nullptr) {
        rm_language_id(lid, 0);
        rm_stemming_queries(stemmers[0], 0);
        rm_stemming_queries(stemmers[1], 0);
        return nullptr;
    }
    return build_multi_stemming_queries(2, "english\0french", stemmers, lid);
}

// The same over two stemmers that cut with one tokenizer; null on failure.
inline multi_stemming_queries *make_sharing_tokenizer()
{
    language_id *lid = make_identifier();
    tokenizer_o *tk = stemming_queries_test::make_tokenizer();
    mdic *dictionaries[] = {stemming_queries_test::make_dictionary(), stemming_queries_test::make_dictionary()};
    stemming_queries *stemmers[] = {nullptr, nullptr};
    if (lid != nullptr && tk != nullptr && dictionaries[0] != nullptr && dictionaries[1] != nullptr) {
        stemmers[0] = build_stemming_queries(dictionaries[0], tk, nullptr);
        stemmers[1] = build_stemming_queries(dictionaries[1], tk, nullptr);
    }
    if (stemmers[0] == nullptr || stemmers[1] == nullptr) {
        rm_language_id(lid, 0);
        for (int i = 0; i < 2; i++) {
            if (stemmers[i] != nullptr)
                rm_stemming_queries(stemmers[i], 0);   // with the tokenizer's only use
            else
                rm_mdic(dictionaries[i], 0);
        }
        if (stemmers[0] == nullptr && stemmers[1] == nullptr)
            rm_tokenizer_o(tk, 0);
        return nullptr;
    }
    return build_multi_stemming_queries(2, "english\0french", stemmers, lid);
}

}  // namespace multi_stemming_queries_test
