// A tagged sentence as a chain automaton of syntax-class members: word after word, one
// step per member of the class its tag names (the word itself for "WORD", its root
// for "CAN"), and "year" beside "num" for numbers up to 3000. Grammars written over
// classes run on it.
#include <cstdlib>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_patterns_scratch.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t kLargestYear = 3000;

bool reads_as_year(const char *word)
{
    // A word read as a decimal number, as an unsigned 32-bit value: negative numbers wrap.
    const auto value = static_cast<uint32_t>(strtol(word, nullptr, 10));
    return value <= kLargestYear;
}

// The slots the chain is built with (the forwarding calls do not test them), and the
// alphabet its letters go to: without one every member would be the letter QV_NONE.
bool editable(fso *f)
{
    const fso_slots &s = f->slots;
    return s.spaceDim != nullptr && s.clear != nullptr && s.getAlph != nullptr && s.addState != nullptr &&
           s.addTrans != nullptr && s.setStateType != nullptr && s.getAlph(f, 0) != nullptr;
}

}   // namespace

uint32_t tag_fso_htagger(fso *automaton, const sent_info *sentence, hash_string *lexicon, const htagger *tagger,
                         htagger_engine *engine)
{
    if (automaton == nullptr || sentence == nullptr || tagger == nullptr || engine == nullptr ||
        tagger->hntagger != nullptr || tagger->syntax_alph == nullptr || !editable(automaton))
        return 0;   // the own-form classes do the work, in an automaton that can be rebuilt
    const uint32_t bands = spaceDim_fsobject(automaton);
    auto *label = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (bands > 0 ? bands : 1)));
    sent_info_tags *tags = init_sent_info_tags();
    const htagger_scratch::pooled_table members_of_class(engine->mrph_engine);
    const htagger_scratch::pooled_string name_of_member(engine->mrph_engine), root_of_word(engine->mrph_engine);
    dl_tab *members = members_of_class.t;
    d_string *name = name_of_member.s, *root = root_of_word.s;
    uint32_t n = 0;
    if (label != nullptr && tags != nullptr && members != nullptr && name != nullptr && root != nullptr) {
        clear_fsobject(automaton);
        alph_o *alph = getAlph_fsobject(automaton, 0);
        addState_fsobject(automaton);
        alph_o *classes = tagger->syntax_alph;
        const uint32_t word_letter = inString_alph_o(classes, "WORD", nullptr);
        const uint32_t can_letter = inString_alph_o(classes, "CAN", nullptr);
        tag_sent_info_htagger(tags, sentence, lexicon, tagger, engine);
        n = nb_words_sent_info(sentence);
        uint32_t q = 0;
        for (uint32_t j = 0; j < n; j++) {
            const char *tag = tags_entry_htagger(tags, tags->str1_start, tags->str1, j);
            get_pps_syntax_htagger(members, tag, tagger);
            const char *word = si_word(sentence, j);
            for (uint32_t k = 0; k < members->size; k++) {
                const auto member = static_cast<uint32_t>(get_at_dl_tab(members, k));
                if (member == HTAGGER_END_OF_CLASS)
                    break;
                clear_d_string(name);
                getDString_alph_o(classes, name, member);
                const char *symbol = get_buff_d_string(name);
                if (member == can_letter) {
                    const char *field = tags_entry_htagger(tags, tags->str2_start, tags->str2, j);
                    strncpy_d_string(root, field, root_length_htagger(field, word));
                    symbol = get_buff_d_string(root);
                } else if (member == word_letter) {
                    symbol = word;
                }
                addState_fsobject(automaton);
                label[0] = inAddString_alph_o(alph, symbol);
                addTrans_fsobject(automaton, q, label, q + 1);
                if (strcmp(get_buff_d_string(name), "num") == 0 && reads_as_year(word)) {
                    label[0] = inAddString_alph_o(alph, "year");
                    addTrans_fsobject(automaton, q, label, q + 1);
                }
                q++;
            }
        }
        setStateType_fsobject(automaton, q, FSO_FINAL);
    }
    qv_free(label);
    rm_sent_info_tags(tags, 0);
    return n;
}
