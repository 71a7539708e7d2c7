// Workers building router graphs over one shared QA index only read its alphabet: words it
// lacks stand for any word, and every worker gets the graph one worker gets alone.
#include <gtest/gtest.h>

#include <string>

#include "qvqa/tests/tis_fs_graph_support.h"
#include "qvqa/tis_fs.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/alph_o.h"

namespace {

using namespace index_qa_sample;

TEST(TisFsGraphThread, WorkersShareTheIndexWithoutWritingItsAlphabet)
{
    tis_fs_graph::loaded_index index(false);
    ASSERT_NE(index.qa, nullptr);
    alph_o *alph = get_alph_index_qa(index.qa);
    const uint32_t nb_words = nbStrings_alph_o(alph);
    const std::vector<uint32_t> letters{CAT, SAT, DOG, PARIS, LOC, 77};
    qv_test::expect_same_answer_in_threads([&] {
        std::string answer;
        for (const char *text : {"EXACT[cat/unknown1/dog|<V:x>/Paris][s/<V:x>/sat,unknown2]",
                                 "SCRAMBLE[<unknown3,0>,(<cat,0>|<sat,0>),<LOC_,1>,<dog,0>]"}) {
            tis_fs *g = init_tis_fs();
            if (g == nullptr)
                return std::string("no memory");
            g->text = text;
            expand_tis_fs(g, nullptr, index.qa);
            for (const tis_fs_graph::sequence &s : tis_fs_graph::all_sequences(letters, 3))
                answer += tis_fs_graph::accepts(g->graph, s) ? '1' : '0';
            rm_tis_fs(g, 0);
        }
        return answer;
    });
    EXPECT_EQ(nbStrings_alph_o(alph), nb_words);
}

}  // namespace
