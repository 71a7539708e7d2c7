// A tiny set of finite-state fact rules and the semantic database they name: a four-band
// automaton (input label, output label, operator id, weight) over one dictionary alphabet
// for the labels and integer alphabets for operator and weight, with two rules:
//   r_buy ":NN"            -> the noun is argument 1 (product) of "purchase"
//   PERSON r_buy           -> the person is argument 0 (buyer) of "purchase"
// Output "-" describes nothing. Built with the qvfs builders, so tests need no files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "zade/alph_o.h"

namespace lei_rules_fixture {

struct element {
    const char *input;
    const char *output;
    uint32_t op;
    uint32_t weight;
};

inline const std::vector<std::vector<element>> &rules()
{
    static const std::vector<std::vector<element>> kRules = {
        {{"r_buy", "-", 0, 0}, {":NN", "product|1|purchase", 7, 5}},
        {{"PERSON", "buyer|0|purchase", 7, 1}, {"r_buy", "-", 0, 0}},
    };
    return kRules;
}

// The automaton of the given rules, use count 0; null when memory ran out.
inline fso *make_rules_fso(const std::vector<std::vector<element>> &rule_list)
{
    alph_o *labels = new_alp_dic_d143_alph_o(100);
    alph_o *ops = new_alp_int_alph_o(ALP_INT_PLAIN);
    alph_o *weights = new_alp_int_alph_o(ALP_INT_PLAIN);
    alph_o *bands[4] = {labels, labels, ops, weights};
    fso *f = labels != nullptr && ops != nullptr && weights != nullptr ? init_fso_from_model(4, bands, 1) : nullptr;
    if (f != nullptr) {
        addState_fsobject(f);
        for (const auto &rule : rule_list) {
            std::vector<uint32_t> path;
            for (const element &e : rule) {
                path.push_back(inAddString_alph_o(labels, e.input));
                path.push_back(inAddString_alph_o(labels, e.output));
                path.push_back(e.op);
                path.push_back(e.weight);
            }
            path.push_back(QV_END_OF_LIST);
            add_path_tree_fso(f, 0, path.data(), 1);
        }
    }
    // The automaton holds its own uses of the alphabets it shares.
    for (alph_o *a : {labels, ops, weights})
        if (a != nullptr && (f == nullptr || a->count == 0))
            rm_alph_o(a, 0);
    return f;
}

inline fso *make_rules_fso() { return make_rules_fso(rules()); }

// Concepts buyer and product, predicate purchase(buyer, product) and an unused sell(product);
// building form, use count 0.
inline ssem_db *make_ssem_db()
{
    ssem_db *db = init_ssem_db();
    if (db == nullptr)
        return nullptr;
    const uint32_t ids[2] = {add_concept_ssem_db(db, "buyer"), add_concept_ssem_db(db, "product")};
    add_predicate_ssem_db(db, "purchase", 2, ids);
    add_predicate_ssem_db(db, "sell", 1, ids + 1);
    return db;
}

}   // namespace lei_rules_fixture
