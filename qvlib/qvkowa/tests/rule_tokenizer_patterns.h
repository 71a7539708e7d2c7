// The patterns of the rule-language tokenizer that tests, fuzz targets and benchmarks build
// (no GoogleTest here): group openers and closers whole, words, numbers, punctuation, blanks.
#pragma once

namespace li_test {

// Token types: 1 blanks, 2 words, 4 numbers, 5 punctuation, 6 rule operators.
inline const char kRulePatterns[] =
    "[A-Za-z_][A-Za-z0-9_]*,2\n"
    "[0-9]+,4\n"
    "_[A-Za-z][A-Za-z]*[{],6\n"
    "[}]_F,6\n"
    "[}][>],6\n"
    "[-{}()<>:,;=!\"'/|.@#$%&*+?^~],5\n"
    "[ \t]+,1\n";

}  // namespace li_test
