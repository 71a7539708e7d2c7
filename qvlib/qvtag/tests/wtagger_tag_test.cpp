// The word tagger's tagging: sentences, texts, plain strings, files and lattices.
#include <gtest/gtest.h>

#include "qvtag/tests/wtagger_test_support.h"
#include "qvtkzo/token.h"
#include "qvstd/d_tabs.h"

namespace {

using namespace wtagger_test;

class WtaggerTag : public WtaggerFixture {};

TEST_F(WtaggerTag, Explore)
{
    sent_info *si = init_sent_info();
    sent_info_tags *tags = init_sent_info_tags();
    const char *texts[] = {"the cats runs", "Cat dog", "cat", "xyz runs"};
    for (const char *text : texts) {
        const uint32_t n = tag_str_wtagger(si, tags, text, t_, te_, 0);
        printf("%s -> %u: %s\n", text, n, listing(si, tags).c_str());
    }
    rm_sent_info_tags(tags, 0);
    rm_sent_info(si, get_tokenizer_o_wtagger(t_), 0);
}

}  // namespace
namespace {
TEST_F(WtaggerTag, Explore2)
{
    sent_info *si = init_sent_info();
    tokenize_to_sent_info(si, "the cats runs", get_tokenizer_o_wtagger(t_));
    for (uint32_t i = 0; i < si->nb_words; i++) printf("<%s %d>", si_word(si, i), (int)static_cast<token *>(get_at_dp_tab(si->tokens, i))->case_type);
    printf("\n");
    w_ = t_->dictionary; sent_info *s2 = sentence("the cats runs"); w_ = nullptr;
    for (const sent_info *x : {si, s2}) {
        at_l44 *a = init_at_l44(10);
        alph_o *alph = init_default_alph_o(10);
        set_alph_o_at_l44(a, alph);
        add_state_at_l44(a);
        for (uint32_t i = 0; i < 3; i++) { add_state_at_l44(a); add_tr_at_l44_ordered(a, i, inAddString_alph_o(alph, "x"), i + 1); }
        set_type_at_l44(a, 3, 5);
        fso *lex = at_l44_to_fsobject(a);
        fso *result = create_fso_for_lookup_wdic(t_->dictionary, e_, nullptr);
        apply_on_lex_fso_wdic(result, lex, const_cast<sent_info*>(x), t_->dictionary, e_);
        printf("%s\n", wdic_sentence_test::canonical(result).c_str());
        release_fso_mrph_engine(e_, result);
        rm_fsobject(lex);
    }
    rm_sent_info(si, get_tokenizer_o_wtagger(t_), 0);
}
}
