// A name history over a lattice's working alphabet, with a fact engine whose first-name
// classifier derives "william" and "will" from "bill", for tests that add entries directly.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/tei_history.h"
#include "qvtcat/tei/tei.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace tei_history_test {

// The shared engine: an alphabet that already knows the derived names, and the classifier.
inline lei *names_engine(const qv_test::ScratchDir &dir)
{
    lei *e = init_lei();
    e->alphabet = new_alp_dic_d143_alph_o(100);
    add_count_alph_o(e->alphabet);
    for (const char *known : {"william", "will"})
        inAddString_alph_o(e->alphabet, known);
    e->history = init_lei_history();
    e->history->count++;
    e->history->nh_history = init_lei_nh_history();
    e->history->nh_history->count++;
    e->history->nh_history->first_names =
        build_classifier_with_strings(dir.write("first_names.txt", "bill,william:will:wilhelm\n").c_str(), '/', ',', 0);
    EXPECT_NE(e->history->nh_history->first_names, nullptr);
    if (e->history->nh_history->first_names != nullptr)
        e->history->nh_history->first_names->top.count++;
    return e;
}

// One thread's side: its scratch engine, whose lattice holds the history and the working alphabet.
struct Thread {
    const lei *engine;
    lei_engine *scratch = init_lei_engine();

    explicit Thread(lei *shared) : engine(shared)
    {
        set_alph_tei(scratch->lattice, shared->alphabet, scratch);
        clear_tei_history(history());
    }
    ~Thread()
    {
        release_tei(scratch->lattice, scratch);
        rm_lei_engine(scratch, engine, 0);
    }
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    tei_history *history() const { return scratch->lattice->history; }
    tei_nh_history *nh() const { return history()->nh; }
    alph_o *working() const { return scratch->lattice->alphabet; }

    uint32_t name(uint32_t first, uint32_t last, const char *text, const char *first_name, const char *second)
    {
        return add_elt_tei_nh_history(nh(), first, last, text, nullptr, first_name, second, working());
    }
    uint32_t pronoun(uint32_t word, const char *text)
    {
        return add_elt_tei_nh_history(nh(), word, word, text, text, nullptr, nullptr, working());
    }
    // Links each entry; QV_NONE reads as -1.
    std::vector<int> links()
    {
        fusion_tei_history(history(), engine, working(), scratch);
        std::vector<int> out;
        for (uint32_t i = 0; i < nh()->nb_entries; i++)
            out.push_back(nh()->entries[i].link == QV_NONE ? -1 : static_cast<int>(nh()->entries[i].link));
        return out;
    }
};

}  // namespace tei_history_test
