// concepts_filled_result: a concept result filled directly with pattern matches (type =
// pattern name, string, information, span), over pattern data of named patterns, with
// options, engine and extractor records made in place. The result getters and relation
// calls below are weak: the library's own take their place once linked in.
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
#include "qvtcat/concepts/concepts_relations.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

// The concept getters below turn a concept's position into a match number through concept_matches,
// then read the name, string, information or span from tx_result under that number. The filled
// fixture owns the records behind them: its constructor makes them, set writes matches and their
// numbers together, and its destructor releases them. Weak linkage also lets several test sources
// include these non-inline definitions without a duplicate symbol error at link time.
#define QV_FILLED_WEAK __attribute__((weak))

QV_FILLED_WEAK uint32_t nb_concepts_result(const concepts_result *result)
{
    return result->nb_concepts;
}
QV_FILLED_WEAK uint32_t concept_match_concepts_result(const concepts_result *result, uint32_t i)
{
    // The bound keeps a position past the count from reading stale or absent slots: with two
    // concepts, position 2 gives CONCEPTS_NONE. The getters below pass that value on unchecked.
    return i < result->nb_concepts ? static_cast<uint32_t>(get_at_dl_tab(result->concept_matches, i)) : CONCEPTS_NONE;
}
// The name comes from extractor->tx, so the extractor must hold the pattern data its matches were
// added with.
QV_FILLED_WEAK int get_type_concepts_result(d_string *out, uint32_t i, const concepts *extractor,
                                            const concepts_result *result)
{
    get_pattern_names_tx_result(out, concept_match_concepts_result(result, i), result->tx_result, extractor->tx);
    // The position is taken from the terminating zero, so it agrees with the text now in the
    // buffer.
    set_last_char_pos_d_string(out, strlen(get_buff_d_string(out)));
    return 1;
}
QV_FILLED_WEAK int get_string_concepts_result(d_string *out, uint32_t i, const concepts_result *result)
{
    return get_match_string_tx_result(out, concept_match_concepts_result(result, i), result->tx_result);
}
QV_FILLED_WEAK int get_info_concepts_result(d_string *out, uint32_t i, const concepts_result *result)
{
    get_string_info_tx_result(out, concept_match_concepts_result(result, i), result->tx_result);
    return 1;
}
QV_FILLED_WEAK int get_pos_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, const concepts_result *result)
{
    const uint32_t m = concept_match_concepts_result(result, i);
    *start = static_cast<uint32_t>(get_char_start_tx_result(m, result->tx_result));
    *end = static_cast<uint32_t>(get_char_end_tx_result(m, result->tx_result));
    return 1;
}
QV_FILLED_WEAK float get_relevancy_concepts_result(uint32_t, const concepts_result *)
{
    return 0;
}
QV_FILLED_WEAK int is_relation_concepts_result(uint32_t, const concepts *, concepts_engine *, const concepts_result *)
{
    return 0;
}
// Clearing the three strings keeps a caller that reuses them from seeing an earlier concept's
// relation beside the zero count.
QV_FILLED_WEAK uint32_t get_relation_concepts_result(d_string *name, d_string *names, d_string *values, uint32_t,
                                                     const concepts *, concepts_engine *, const concepts_result *)
{
    clear_d_string(name);
    clear_d_string(names);
    clear_d_string(values);
    return 0;
}

namespace concepts_filled {

struct concept_def {
    // Counts from zero in the order of the names given to filled.
    uint32_t pattern;
    uint32_t start;   // byte span, end inclusive
    uint32_t end;
    std::string info;
};

// Patterns by name; concepts are added in text order with the document's bytes as strings.
struct filled {
    qv_test::ScratchDir dir;
    // Owned here and lent to extractor.tx, so it is released once, through this pointer.
    tx_data *data = nullptr;
    concepts extractor{};
    concepts_context options{};
    concepts_engine engine{};
    concepts_result result{};
    // Tables handed out by table() stay owned here: callers must neither free them nor use them
    // after the fixture is gone.
    std::vector<hash_string *> tables;

    explicit filled(const std::vector<std::string> &pattern_names)
    {
        tx_test::data_def def;
        for (const std::string &name : pattern_names)
            def.patterns.push_back({name, TX_PATTERN_CLASSIFIER});
        data = tx_test::build_data(def, dir);
        extractor.tx = data;
        engine.pool = init_dt_engine();
        result.tx_result = init_tx_result();
        result.concept_matches = init_dl_tab(8);
        options.meta_inline_all = 1;
        options.meta_top_all = 1;
    }
    ~filled()
    {
        for (hash_string *h : tables)
            free_hash_string(h);
        free_dl_tab(result.concept_matches);
        // The constructor leaves this table, zone_positions and names_table null; whatever a test
        // run puts there is released with the fixture.
        free_dl_tab(options.disable_ticker_positions);
        free_dl_tab(engine.zone_positions);
        rm_tx_result(result.tx_result, 0);
        rm_dd_string(engine.names_table, 0);
        rm_dt_engine(engine.pool, 0);
        rm_tx_data(data, 0);
    }
    // A copy would hold the same raw pointers, and both destructors would free them.
    filled(const filled &) = delete;
    filled &operator=(const filled &) = delete;

    // All keys get the same info value.
    hash_string *table(const std::vector<std::string> &keys, uint32_t info = 1, int with_values = 0)
    {
        hash_string *h = init_hash_string(31, with_values);
        for (const std::string &k : keys)
            add_elt_hash_string(h, k.c_str(), info);
        tables.push_back(h);
        return h;
    }
    // Replaces the earlier concepts. A start past the document's end makes substr throw, while an
    // end past it is cut to the document.
    void set(const std::string &document, const std::vector<concept_def> &concepts)
    {
        clear_tx_result(result.tx_result);
        // Restarting at zero overwrites the match table from its first slot; older entries beyond
        // the new count are hidden by the bound in concept_match_concepts_result.
        result.nb_concepts = 0;
        for (const concept_def &c : concepts) {
            // The inclusive end needs the added one: in "acme in paris", start 8 and end 12 take 5
            // bytes, "paris".
            const std::string text = document.substr(c.start, c.end - c.start + 1);
            const uint32_t m = add_match_tx_result(result.tx_result, 0, 0, static_cast<int32_t>(c.start),
                                                   static_cast<int32_t>(c.end), c.pattern, text.c_str(), nullptr,
                                                   c.info.c_str(), data);
            // The old count is the slot and the new count includes it, so concept i stays tied to
            // the i-th definition whatever number its match received.
            set_at_dl_tab(result.concept_matches, result.nb_concepts++, static_cast<int32_t>(m));
        }
        // One match was added per concept, so the two counts agree.
        result.nb_pattern_matches = result.nb_concepts;
    }
};

}  // namespace concepts_filled
