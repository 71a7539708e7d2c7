// qa_tokenizer: the tokenizer question analysis and QA collections fall back on when no
// stored one is given.
#pragma once

struct tokenizer_o;

// Letters and digits plus the accented ISO-8859-1 letters, in the order the stored
// tokenizers of question analysis have always used. One use held by the caller; null when
// it cannot be made (the error raised).
tokenizer_o *init_builtin_qa_tokenizer();
