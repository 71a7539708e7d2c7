// Fixtures of the word tagger's tests: a word dictionary built by the compiled-dictionary
// builder (nouns, plurals, verbs), a hand-made weighted tag automaton over its letters, the
// tagger over both, and readers of what a tagging gave.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/sent_info_tags.h"
#include "qvmrph/tests/wdic_sentence_test_support.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/tag_result.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "zade/alph_o.h"

namespace wtagger_test {

// One rule of the model: a tag and the weight the best path gains through it.
struct weighted_tag {
    const char *tag;
    int32_t weight;
};

// The model: from state 0, each tag to the final state 1 with its weight (a one-letter rule).
inline fso *make_model(alph_o *letters, const std::vector<weighted_tag> &rules)
{
    alph_o *ints = init_alph_o_from_type(ALPH_INT);
    alph_o *bands[2] = {letters, ints};
    fso *f = init_fso_from_model(2, bands, 1);
    if (ints != nullptr && ints->count == 0)
        rm_alph_o(ints, 0);
    if (f == nullptr)
        return nullptr;
    f->slots.addState(f);
    f->slots.addState(f);
    f->slots.setStateType(f, 1, 5);
    for (const weighted_tag &r : rules) {
        const uint32_t L[2] = {inAddString_alph_o(letters, r.tag), static_cast<uint32_t>(r.weight)};
        f->slots.addTrans(f, 0, L, 1);
    }
    return f;
}

// Plurals and third-person verbs win over their other readings.
inline const std::vector<weighted_tag> kRules = {{"Npl", 5}, {"V3sg", 3}};

// Each word of the last tagging with its elements: "word(a,b) ".
inline std::string listing(const sent_info *si, const sent_info_tags *tags)
{
    std::string out;
    d_string *text = init_d_string(20);
    for (uint32_t w = 0; w < si->nb_words; w++) {
        out += si_word(si, w);
        out += "(";
        for (uint32_t i = 0; i < nb_elts_sent_info_tags(w, tags); i++) {
            getDString_alph_o(tags->alph, text, get_elt_sent_info_tags(w, i, tags));
            out += (i > 0 ? "," : "") + std::string(get_buff_d_string(text));
        }
        out += ") ";
    }
    free_d_string(text);
    return out;
}

// A tagger over the fixture's dictionary and the model, with a tag engine.
class WtaggerFixture : public wdic_sentence_test::WdicFixture {
  protected:
    void SetUp() override { make_tagger(); }
    void make_tagger(bool weighted = false)
    {
        make(weighted);
        fso *model = make_model(md_->alph, kRules);
        ASSERT_NE(model, nullptr);
        t_ = build_wtagger(w_, model, nullptr);
        ASSERT_NE(t_, nullptr);
        w_ = nullptr;   // the tagger holds the dictionary now
        te_ = init_tag_engine();
        ASSERT_NE(te_, nullptr);
    }
    void TearDown() override
    {
        rm_tag_engine(te_, 0);
        WdicFixture::TearDown();
        rm_wtagger(t_, 0);
    }

    wtagger *t_ = nullptr;
    tag_engine *te_ = nullptr;
};

}  // namespace wtagger_test
