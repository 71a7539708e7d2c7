// sentence_walk: one sentence token, one word token and, for a sentence tokenizer that reads
// words itself, one tokenizer engine per walk.
#include "qvcjk/dtagger/sentence_walk.h"

#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// The tokens of one sentence's text, shifted by the sentence's first byte.
bool walk_tokens(const char *text, uint32_t base, tokenizer_o *tokenizer, token *t, sentence_walker &walker)
{
    for (token *k = first_token_tokenizer_o(tokenizer, t, text); k != nullptr;
         k = next_token_tokenizer_o(tokenizer, t, text))
        if (!walker.token_(k, static_cast<int32_t>(base) + k->start, static_cast<int32_t>(base) + k->end))
            return false;
    return walker.sentence_end();
}

}   // namespace

bool walk_sentences(const char *text, const sentence_tkzo *sentences, tokenizer_o *tokenizer, sentence_walker &walker)
{
    if (text == nullptr || tokenizer == nullptr)
        return true;
    held_token held(tokenizer);
    if (held.get() == nullptr)
        return false;
    if (sentences == nullptr)
        return walk_tokens(text, 0, tokenizer, held.get(), walker);
    sentence_token *s = get_token_sentence_tkzo(sentences);
    ltk_engine *engine = sentences->word_tokenizer != nullptr ? init_ltk_engine() : nullptr;
    bool ok = s != nullptr && (sentences->word_tokenizer == nullptr || engine != nullptr);
    for (sentence_token *k = ok ? first_token_sentence_tkzo(s, text, sentences, engine) : nullptr; k != nullptr && ok;
         k = next_token_sentence_tkzo(s, text, sentences, engine))
        ok = walk_tokens(get_buff_sentence_token(k), get_start_sentence_token(k), tokenizer, held.get(), walker);
    if (s != nullptr)
        rm_token_sentence_tkzo(s, sentences, 0);
    rm_ltk_engine(engine, 0);
    return ok;
}
