// A word dictionary's tokenizer for small samples: the built-in lexer with case rules under
// which lower-case words are looked up as they are and capitalised or upper-case ones also
// lowered. A dictionary whose tokenizer has no case rules looks no word up at all, so every
// word of a sample would read as unknown. Kept free of the test framework so that tests,
// fuzz seeds and benchmarks can use it.
#pragma once

#include <cstdio>
#include <string>

#include "qvltk/lang_tokenizer.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

namespace case_tokenizer_sample {

// The rules over the Latin letters; null after their error.
inline case_semantic *lowering_rules()
{
    std::string text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        text += std::string(1, c) + static_cast<char>(c + 32) + "\n";
    text += "\nSTART_UPPER: [START_UPPER][LOWER]\nLOWER: [LOWER]\nFIRST_WORD LOWER: [LOWER]\n"
            "FIRST_WORD START_UPPER: [START_UPPER][LOWER]\nANY_WORD UPPER: [LOWER]\n";
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (in == nullptr)
        return nullptr;
    case_semantic *cs = read_from_txt_file_case_semantic(in);
    fclose(in);
    return cs;
}

// The lexer holding the rules; null after an error.
inline tokenizer_o *lowering_tokenizer()
{
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    case_semantic *cs = tk != nullptr ? lowering_rules() : nullptr;
    if (cs == nullptr) {
        rm_tokenizer_o(tk, 0);
        return nullptr;
    }
    tk->slots.setCaseSemantic(tk, cs);
    return tk;
}

}  // namespace case_tokenizer_sample
