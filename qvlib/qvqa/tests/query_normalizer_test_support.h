// Query normalisers for tests: a concept extractor with a noise phrase, two cities with
// alternatives and a company without, a small morphological dictionary and a Latin-1 case
// folder over UTF-8 text. Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/case_semantic_ext.h"
#include "qvcl/chmap.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvqa/query_normalizer/query_normalizer.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"

namespace query_normalizer_test {

using elements = std::vector<std::vector<std::string>>;

inline tx_test::data_def question_patterns()
{
    tx_test::data_def def;
    def.patterns = {{"NOISE", TX_PATTERN_CLASSIFIER},
                    {"place/CITY", TX_PATTERN_CLASSIFIER},
                    {"org/COMPANY", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"what/is,0",      "tell/me,0",  "new/york,1:new york:nyc", "big/apple,1:nyc",
                            "acme,2",         "zeta,2",     "colon/city,1:::"};
    // Punctuation and quotes make tokens of their own, so the word rule meets them.
    def.word_bytes = "[A-Za-z0-9?!.,'\xC3\x80-\xBF]";
    return def;
}

// cities -> city, went -> go, acme -> acmeinc; "blank" has an empty normal form.
inline mdic *question_dictionary()
{
    return mdic_test::make_mdic({{"cities", 1}, {"went", 2}, {"acme", 3}, {"blank", 4}},
                                mdic_test::code_file({"3y:N", "4go:V", "0inc:N", "5:N"}));
}

// A folder lowering UTF-8 text through a Latin-1 table that knows É and the ASCII capitals;
// map must hold every table for the folder to be written.
inline case_semantic_ext *latin_folder(chmap *map)
{
    std::string table = "CASE_STANDARD\n\xC9\xE9\n";
    for (char c = 'A'; c <= 'Z'; ++c)
        table += std::string(1, c) + std::string(1, static_cast<char>(c + 32)) + "\n";
    table += "\n";
    FILE *stream = qv_test::stream_of(table);
    case_semantic *cs = read_from_txt_file_case_semantic(stream);
    fclose(stream);
    EXPECT_NE(cs, nullptr);
    if (cs == nullptr || map == nullptr)
        return nullptr;
    return build_case_semantic_ext(cs, map, QV_ENCODING_ISO8859_1, QV_ENCODING_UTF8);
}

// The elements of a result as nested lists.
inline elements elements_of(const query_normalizer_result *r)
{
    elements out;
    for (int32_t e = 0; e < get_nb_elements_query_normalizer_result(r); ++e) {
        out.emplace_back();
        for (int32_t k = 0; k < get_element_nb_terms_query_normalizer_result(r, e); ++k)
            out.back().push_back(get_element_term_query_normalizer_result(r, e, k));
    }
    return out;
}

// A normaliser over whichever components are asked for, the test holding none of them.
struct normalizer {
    qv_test::ScratchDir dir;
    concepts_test::fixture *concept_fixture = nullptr;
    query_normalizer *n = init_query_normalizer();

    normalizer(bool with_concepts, bool with_dictionary, chmap *folder_map = nullptr)
    {
        if (with_concepts) {
            concept_fixture = new concepts_test::fixture(question_patterns());
            set_concepts_query_normalizer(n, concept_fixture->extractor);
        }
        if (with_dictionary) {
            mdic *md = question_dictionary();
            EXPECT_NE(md, nullptr);
            set_mdic_query_normalizer(n, md);
            if (md != nullptr && md->count > 1)
                rm_mdic(md, 0);   // a record made with a use of its own: the normaliser's remains
        }
        if (folder_map != nullptr) {
            case_semantic_ext *folder = latin_folder(folder_map);
            set_case_folder_query_normalizer(n, folder);
            if (folder != nullptr && folder->count > 1)
                rm_case_semantic_ext(folder, 0);
        }
        delete concept_fixture;   // the extractor lives on through the normaliser's use
        concept_fixture = nullptr;
    }
    ~normalizer() { free_query_normalizer(n, 0); }
    normalizer(const normalizer &) = delete;
    normalizer &operator=(const normalizer &) = delete;
};

// One thread's engine and result.
struct worker {
    query_normalizer_engine *engine;
    query_normalizer_result *result = init_query_normalizer_result();
    explicit worker(const query_normalizer *n) : engine(init_query_normalizer_engine(n->extractor)) {}
    ~worker()
    {
        free_query_normalizer_result(result);
        free_query_normalizer_engine(engine);
    }
    worker(const worker &) = delete;
    worker &operator=(const worker &) = delete;
    elements run(const query_normalizer *n, const char *text)
    {
        EXPECT_EQ(normalize_query_normalizer(result, n, engine, text), 1) << text;
        return elements_of(result);
    }
};

}  // namespace query_normalizer_test
