// concepts_filled_result: a concept result filled directly with pattern matches (type =
// pattern name, string, information, span), over pattern data of named patterns, with
// options, engine and extractor records made in place.
// Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace concepts_filled {

struct concept_def {
    uint32_t pattern;
    uint32_t start;   // byte span, end inclusive
    uint32_t end;
    std::string info;
};

// Patterns by name; concepts are added in text order with the document's bytes as strings.
struct filled {
    qv_test::ScratchDir dir;
    tx_data *data = nullptr;
    concepts extractor{};
    concepts_context options{};
    concepts_engine engine{};
    concepts_result result{};
    std::vector<hash_string *> tables;

    explicit filled(const std::vector<std::string> &pattern_names)
    {
        tx_test::data_def def;
        for (const std::string &name : pattern_names)
            def.patterns.push_back({name, TX_PATTERN_CLASSIFIER});
        data = tx_test::build_data(def, dir);
        extractor.tx = data;
        engine.pool = init_dt_engine();
        engine.names_table = init_dd_string(16);
        result.tx_result = init_tx_result();
        result.concept_matches = init_dl_tab(8);
        options.meta_inline_all = 1;
        options.meta_top_all = 1;
    }
    ~filled()
    {
        for (hash_string *h : tables)
            free_hash_string(h);
        free_d_string(extractor.relation_arguments);
        free_dl_tab(result.concept_matches);
        free_dl_tab(options.disable_ticker_positions);
        free_dl_tab(engine.zone_positions);
        rm_tx_result(result.tx_result, 0);
        rm_dd_string(engine.names_table, 0);
        rm_dt_engine(engine.pool, 0);
        rm_tx_data(data, 0);
    }
    filled(const filled &) = delete;
    filled &operator=(const filled &) = delete;

    hash_string *table(const std::vector<std::string> &keys, uint32_t info = 1, int with_values = 0)
    {
        hash_string *h = init_hash_string(31, with_values);
        for (const std::string &k : keys)
            add_elt_hash_string(h, k.c_str(), info);
        tables.push_back(h);
        return h;
    }
    // A relation pattern: its short name and argument list ("PERSON,COMPANY").
    void add_relation(const std::string &name, const std::string &arguments)
    {
        if (extractor.relations == nullptr) {
            extractor.relations = table({}, 0);
            extractor.relation_arguments = init_d_string(16);
        }
        add_elt_hash_string(extractor.relations, name.c_str(),
                            static_cast<uint32_t>(last_c_d_string(extractor.relation_arguments)));
        memcat_d_string(extractor.relation_arguments, arguments.c_str(), arguments.size() + 1);
    }
    void set(const std::string &document, const std::vector<concept_def> &concepts)
    {
        clear_tx_result(result.tx_result);
        result.nb_concepts = 0;
        for (const concept_def &c : concepts) {
            const std::string text = document.substr(c.start, c.end - c.start + 1);
            const uint32_t m = add_match_tx_result(result.tx_result, 0, 0, static_cast<int32_t>(c.start),
                                                   static_cast<int32_t>(c.end), c.pattern, text.c_str(), nullptr,
                                                   c.info.c_str(), data);
            set_at_dl_tab(result.concept_matches, result.nb_concepts++, static_cast<int32_t>(m));
        }
        result.nb_pattern_matches = result.nb_concepts;
    }
};

}  // namespace concepts_filled
