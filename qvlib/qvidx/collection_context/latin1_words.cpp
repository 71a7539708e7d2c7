/*
 * Holds two fixed character classes, with and without the underscore, and builds a character-set
 * tokenizer from the one asked for.
 */
#include "qvidx/collection_context/latin1_words.h"

#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Hex escapes keep each letter a single ISO 8859-1 byte whatever the encoding of the source file.
#define QV_LATIN1_LETTERS                                                                                          \
    "\xe7\xf1\xd1\xc1\xc0\xc2\xc4\xe1\xe0\xe2\xe4\xe3\xc9\xc8\xca\xcb\xe9\xe8\xea\xeb\xcd\xcc\xce\xcf\xee\xed\xec" \
    "\xef\xd3\xd2\xd4\xd6\xf3\xf2\xf4\xf6\xf5\xf8\xda\xd9\xdb\xdc\xfa\xf9\xfb\xfc\xfd\xff\xdf\xe5\xe6"

const char with_underscore[] = "[_A-Za-z0-9" QV_LATIN1_LETTERS "]";
const char without_underscore[] = "[A-Za-z0-9" QV_LATIN1_LETTERS "]";
// "[A-Za-z0-9" is 10 bytes, the letters 51 and "]" 1, so 62 without the NUL; a letter lost or
// added stops the build.
static_assert(sizeof(without_underscore) - 1 == 10 + 51 + 1);

#undef QV_LATIN1_LETTERS

}  // namespace

const char *latin1_word_class(int underscore)
{
    return underscore ? with_underscore : without_underscore;
}

tokenizer_o *init_latin1_word_tokenizer_o(int underscore)
{
    charset_tkize *charset = init_from_regset_charset_tkize(latin1_word_class(underscore));
    if (charset == nullptr)
        return nullptr;
    tokenizer_o *tokenizer = charset_tkize_to_tokenizer_o(charset);
    if (tokenizer == nullptr)
        rm_charset_tkize(charset, charset->owner);   // no tokenizer took it
    return tokenizer;
}
