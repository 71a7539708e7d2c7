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

class StageTest : public TaggingTest {
  protected:
    std::string lexicon() const override { return stage_lexicon(); }
    std::string file(const std::string &name, const std::string &text) { return dir_.write(name, text); }
    int32_t code(const char *symbol) const
    {
        return static_cast<int32_t>(inString_alph_o(tagger_->dictionary->tag_alphabet, symbol, nullptr));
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
};

}   // namespace hntagger_stage_test
