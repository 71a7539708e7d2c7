// Closest-sentence matching over arbitrary text: the input up to its first NUL is the
// reference text, the rest the new text; the representation is built, matched with the
// default and with loose, strict-order thresholds, and built again from the new text.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/sent_rep.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kReference[] = "Report 5\n-- The cat sat on the mat. ... Dogs bark! \"Who?\" she said. the dog saw the cat.";
// Shares "the dog saw the cat." with kReference word for word, and repeats "The cat sat on the
// mat" with its words in another order, which is where strict order matters.
const char kText[] = "Title\nSub title\nThe mat the cat sat on. Dogs BARK? the dog saw the cat. 1999 'quote'";

}  // namespace

QV_FUZZ_TARGET(sent_rep)
{
    const std::string input = qv_fuzz::text_of(data, size);
    // With "ab\0cd" cut is 2, the reference is "ab" and the text "cd". Without a NUL cut equals
    // the size and the text is empty.
    const size_t cut = strlen(input.c_str());
    const std::string reference = input.substr(0, cut);
    const std::string text = cut < input.size() ? input.substr(cut + 1) : std::string();
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    sent_rep *rep = tk == nullptr ? nullptr : init_sent_rep(tk);
    sent_rep_context *context = init_sent_rep_context();
    sent_rep_engine *engine = init_sent_rep_engine();
    dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4), *scores = init_dl_tab(4);
    if (rep != nullptr && context != nullptr && engine != nullptr && starts != nullptr && ends != nullptr &&
        scores != nullptr) {
        build_sent_rep(rep, reference.c_str(), engine);
        match_sentences_sent_rep(starts, ends, scores, text.c_str(), rep, context, engine);
        // These three settings stay in the context, so the last match, with the roles of the two
        // texts swapped, runs under them as well. The three tables are also reused from match to
        // match without being emptied here.
        set_use_strict_order_sent_rep(context, 1);
        set_sent_length_thresh_sent_rep(context, 30);
        set_overlap_thresh_sent_rep_context(context, 30);
        match_sentences_sent_rep(starts, ends, scores, text.c_str(), rep, context, engine);
        build_sent_rep(rep, text.c_str(), engine);
        match_sentences_sent_rep(starts, ends, scores, reference.c_str(), rep, context, engine);
    }
    free_dl_tab(starts);
    free_dl_tab(ends);
    free_dl_tab(scores);
    rm_sent_rep_engine(engine, 0);
    rm_sent_rep_context(context, 0);
    // Once rep exists the tokenizer is released through it, and releasing tk as well would free it
    // twice. The other branch is for a tokenizer that was made when init_sent_rep then gave null.
    if (rep != nullptr)
        rm_sent_rep(rep, 0);
    else if (tk != nullptr)
        rm_tokenizer_o(tk, tk->owner);
    return 0;
}

QV_FUZZ_SEEDS(sent_rep)
{
    sink.add(std::string(kReference) + '\0' + kText);
    sink.add(std::string(kText) + '\0' + kReference);
}
