/*
 * Builds a fallback tokenizer in two steps, a character set made from a fixed class string and
 * then the general tokenizer made from that set, with null when either step fails.
 */
#include "qvqa/qa_tokenizer.h"

#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kBuiltinClass[] =
    "[A-Za-z0-9"
    "\xE7\xF1\xD1\xC1\xC0\xC2\xC4\xE1\xE0\xE2\xE4\xE3\xC9\xC8\xCA\xCB\xE9\xE8\xEA\xEB\xCD\xCC\xCE\xCF\xEE\xED"
    "\xEC\xEF\xD3\xD2\xD4\xD6\xF3\xF2\xF4\xF6\xF5\xF8\xDA\xD9\xDB\xDC\xFA\xF9\xFB\xFC\xFD\xFF\xDF\xE5\xE6"
    "]";

}  // namespace

tokenizer_o *init_builtin_qa_tokenizer()
{
    charset_tkize *cs = init_from_regset_charset_tkize(kBuiltinClass);
    if (cs == nullptr)
        return nullptr;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
    // The set is still held here when the second step fails, so it is given back.
    if (tk == nullptr)
        rm_charset_tkize(cs, cs->owner);
    return tk;
}
