// nlq_test_support: a query-expansion object over a concept extractor whose concepts have
// the types "N", "NP", "COMPOUNDS" (one with information "new york|big apple") and one type
// the expansion ignores, with a tiny language package of nouns, for the tests.
// Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/nlq/nlq.h"
#include "qvtcat/nlq/nlq_context.h"
#include "qvtcat/nlq/nlq_query.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtcat/tlp/language_pkg.h"

namespace nlq_test {

// Concepts of every type the expansion knows, and one it ignores.
inline tx_test::data_def query_concepts()
{
    tx_test::data_def def;
    def.patterns = {{"N", TX_PATTERN_CLASSIFIER},
                    {"NP", TX_PATTERN_CLASSIFIER},
                    {"COMPOUNDS", TX_PATTERN_CLASSIFIER},
                    {"OTHER", TX_PATTERN_CLASSIFIER}};
    def.classifier_lines = {"house,0", "houses,0", "car,0", "red/car,1", "old/red/house,1", "nyc,2:new york|big apple",
                            "big/apple,2", "blue,3", "apple,1"};
    return def;
}

// An object over query_concepts() and the given package (null: no equivalents), with its
// options, one engine and an output.
struct expander {
    qv_test::ScratchDir dir;
    nlq *object = init_nlq();
    nlq_context *options = init_nlq_context();
    nlq_engine *engine = nullptr;
    d_string *out = init_d_string(16);

    explicit expander(language_pkg *pkg = nullptr)
    {
        const tx_test::data_def def = query_concepts();
        object->extractor = concepts_test::make_extractor(tx_test::build_data(def, dir), def.patterns);
        object->pkg = pkg;
        engine = init_nlq_engine(object);
    }
    ~expander()
    {
        free_d_string(out);
        rm_nlq_engine(engine, 0);
        rm_nlq_context(options, 0);
        rm_nlq(object, 0);
    }
    expander(const expander &) = delete;
    expander &operator=(const expander &) = delete;

    std::string run(const char *query)
    {
        EXPECT_EQ(match_nlq(out, query, object, options, engine), 1);
        return get_buff_d_string(out);
    }
};

inline constexpr char kLexicon[] = "house:house/NN,houses/NNS,housed/VBD\ncar:car/NN,cars/NNS\napple:apple/NN,apples/NNS\n"
                        "red:red/JJ\n";

// The package of kLexicon expanding nouns only, as a read object's package does.
inline language_pkg *noun_package()
{
    language_pkg *pkg = language_pkg_test::make_package(kLexicon);
    EXPECT_NE(pkg, nullptr);
    if (pkg != nullptr)
        add_tags_language_pkg(pkg, "N");
    return pkg;
}

}  // namespace nlq_test
