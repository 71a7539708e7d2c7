// Pattern data over a small rule-based tagger for the tagger tests: three words whose syntax
// classes spell "##", the tag and the surface form (the root for nouns), and one level
// pattern "big dog" over them.
#pragma once

#include <gtest/gtest.h>

#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/tests/hntagger_test_support.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace tx_taggers_test {

// A rule-based tagger over three words whose classes spell "##", the tag and the surface
// form, or the root for nouns.
inline hntagger *small_hntagger(const qv_test::ScratchDir &dir)
{
    hntagger *t = hntagger_test::make_tagger(
        hntagger_test::build_dic(dir, "the,:DT\nbig,:JJ\ndogs,1:NN\ndog,:NN\n", false));
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(set_syntax_hntagger(t, dir.write("syntax.txt", "DT ##/DT/WORD\nJJ ##/JJ/WORD\nNN ##/NN/CAN\n").c_str()),
              1);
    return t;
}

inline alph_o *pattern_alphabet()
{
    hash_string *names = init_hash_string(16, 1);
    set_id_mapping_hash_string(names);
    alph_o *alph = hash_string_to_alph_o(names);
    alph->type = ALPH_DICTIONARY;
    inAddString_alph_o(alph, "WORD");
    return alph;
}

// Owns its data; the data owns the tagger.
struct RuleTaggerData {
    qv_test::ScratchDir dir;
    tx_data *data = init_tx_data();
    RuleTaggerData()
    {
        data->hntagger = small_hntagger(dir);
        tx_level_sample::add_one_level_pattern(data, pattern_alphabet(), {"##", "JJ", "big", "##", "NN", "dog"}, "BIGDOG");
    }
    ~RuleTaggerData() { rm_tx_data(data, 0); }
};

}   // namespace tx_taggers_test
