/*
 * Escapes and quotes in one pass, appending byte by byte, so a failed append leaves the partial
 * phrase in out.
 */
#include "qvstd/query_escape.h"

#include "qvstd/d_string.h"

int is_query_phrase_metachar(int byte)
{
    // The backslash too: unescaped, it would start an escape the lexer refuses.
    return byte == '\\' || byte == '"' || byte == '{' || byte == '}' || byte == '*' || byte == '^' ? 1 : 0;
}

int append_query_phrase_literal(const char *text, d_string *out)
{
    if (d_string_add_char(out, '"') == 0)
        return 0;
    // A null text counts as empty and yields just the two quotes.
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++)
        if ((is_query_phrase_metachar(static_cast<unsigned char>(*p)) != 0 && d_string_add_char(out, '\\') == 0) ||
            d_string_add_char(out, *p) == 0)
            return 0;
    return d_string_add_char(out, '"');
}
