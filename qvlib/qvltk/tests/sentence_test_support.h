// Shared by the sentence tests: a grammar word tokenizer over ASCII (full stops, question
// and exclamation marks end sentences) and the sentences a pass hands out, as text.
#pragma once

#include <string>
#include <vector>

#include "qvltk/gram_tokenizer.h"
#include "qvltk/sentence_tkzo.h"
#include "qvtkzo/tokenizer_o.h"

namespace sentence_test {

// A = ASCII letters, S = ASCII punctuation, D = ASCII digits; one use held by the object.
inline tokenizer_o *ascii_word_tokenizer() { return ascii_gram_tokenizer_o(); }

// One sentence as "start-end:text", with "|skipped" added when skipped text is given.
inline std::string shown(const sentence_token *t, bool with_skipped = false)
{
    std::string s = std::to_string(get_start_sentence_token(t)) + "-" + std::to_string(get_end_sentence_token(t)) +
                    ":" + get_buff_sentence_token(t);
    if (with_skipped)
        s += std::string("|") + get_skipped_string_sentence_token(t);
    return s;
}

}  // namespace sentence_test
