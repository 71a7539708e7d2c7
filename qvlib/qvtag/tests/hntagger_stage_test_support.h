// Shared fixture of the rule-stage tests: a tagger over a small English lexicon with the
// shaped test tokenizer, rule files written into the scratch directory, and readers of a
// tagged sentence's candidates.
#pragma once

#include <string>

#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtag/tests/hntagger_test_support.h"

namespace hntagger_stage_test {

using namespace hntagger_test;

// kWholeWordLines and the words the rule tests read.
inline std::string stage_lexicon()
{
    return std::string(kWholeWordLines) + "big,:JJ\nnew,:JJ\nyork,:NN\ncity,:NN\nxnp,:NP\nthat,:DT,:IN\n";
}

class StageTest : public HntaggerTest {
  protected:
    void SetUp() override
    {
        tagger_ = make_tagger(build_dic(dir_, stage_lexicon(), false));
        ASSERT_NE(tagger_, nullptr);
        engine_ = init_hntagger_engine();
        result_ = init_hntagger_result(tagger_);
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        rm_hntagger_result(result_, 0);
        rm_hntagger_engine(engine_, 0);
        rm_hntagger(tagger_, 0);
        set_trace_hntagger(0);
        HntaggerTest::TearDown();
    }
    std::string file(const std::string &name, const std::string &text) { return dir_.write(name, text); }
    int32_t code(const char *symbol) const
    {
        return static_cast<int32_t>(inString_alph_o(tagger_->dictionary->tag_alphabet, symbol, nullptr));
    }
    // "word/TAG/root ..." of the text.
    std::string tag(const char *text)
    {
        tag_string_hntagger(result_, text, tagger_, engine_, nullptr, nullptr);
        return tagged(result_);
    }
    // The weight of word's candidate tag after the last tagging, or -1 without that candidate.
    int64_t weight_of(uint32_t word, const char *tag_symbol) const
    {
        const hntagger_internal *w = engine_->internal;
        const uint32_t n = static_cast<uint32_t>(get_at_dl_tab(w->cand_count, word));
        for (uint32_t k = 0; k < n; k++)
            if (get_at_dl2_tab(w->cand_tags, word, k) == code(tag_symbol))
                return static_cast<uint32_t>(get_at_dl2_tab(w->cand_weights, word, k));
        return -1;
    }
    uint32_t candidate_count(uint32_t word) const
    {
        return static_cast<uint32_t>(get_at_dl_tab(engine_->internal->cand_count, word));
    }

    hntagger *tagger_ = nullptr;
    hntagger_engine *engine_ = nullptr;
    hntagger_result *result_ = nullptr;
};

}   // namespace hntagger_stage_test
