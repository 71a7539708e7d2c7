// One word grammar applied by several threads at once, each with its own tag engine and a
// network over its own overlay alphabet: the grammar is only read.
#include <gtest/gtest.h>

#include <string>

#include "qvtag/bup_rtn/bup_rtn.h"
#include "qvtag/bup_rtn/bup_rtn_apply.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/bup_rtn_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/hash_alph.h"

TEST(BupRtnApplyThreadTest, ThreadsShareOneGrammarEachWithItsOwnNetwork)
{
    bup_rtn_test::grammar gram;
    const uint32_t letters = nbStrings_alph_o(gram.alph);
    qv_test::expect_same_answer_in_threads([&] {
        tag_engine *e = init_tag_engine();
        alph_o *overlay = create_extandable_alph_o(gram.alph);
        alph_o *integers = new_alp_int_alph_o(ALP_INT_PLAIN);
        add_count_alph_o(overlay);
        add_count_alph_o(integers);
        alph_o *bands[2] = {overlay, integers};
        std::string answer;
        fso *input = bup_rtn_test::flat_lattice(bands, 2, {"so", "new", "york", "city", "new", "york"});
        for (int round = 0; round < 20; round++) {
            bup_rtn *r = get_rfso_bup_rtn_engine(e->bup_rtn_engine, 2, bands);
            const int done = apply_botup_gram_word_buff(r, input, gram.g, e);
            EXPECT_EQ(done, 1);   // the answers alone would not tell when every thread fails alike
            if (round == 0)
                answer = bup_rtn_test::listing(r->main);
            if (done != 1)
                answer += "failed ";
            release_rfso_bup_rtn_engine(e->bup_rtn_engine, r);
        }
        bup_rtn_test::release(input);
        rm_tag_engine(e, 0);
        rm_alph_o(integers, 0);
        rm_alph_o(overlay, 0);
        return answer;
    });
    EXPECT_EQ(nbStrings_alph_o(gram.alph), letters);
}
