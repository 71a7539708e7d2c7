// The lml document reader and the sentence tokens: markers match whole lines; a sentence's
// items are kept in the token so that the following calls need no second walk.
#include "qvidx/lml_collection/lml_reader.h"

#include <cstring>

#include "qvidx/collection_context/index_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"

namespace {

const char kOpen[] = "<SENT>\n";
const char kClose[] = "</SENT>\n";

bool is(const d_string *line, const char *marker)
{
    return strcmp(get_buff_d_string(line), marker) == 0;
}

bool tell(FILE *file, uint64_t *position)
{
    const long at = ftell(file);
    if (at >= 0)
        *position = static_cast<uint64_t>(at);
    return at >= 0;
}

// Lines into title and text up to "</DOC>" or the end.
bool fill(FILE *file, d_string *line, d_string *title, d_string *text, uint64_t *position)
{
    bool in_title = false;
    while (d_string_fgets(line, file)) {
        tell(file, position);
        if (is(line, "</DOC>"))
            break;
        bool stored = true;
        if (!in_title && is(line, "<TITLE>"))
            in_title = true;
        else if (in_title && is(line, "</TITLE>"))
            in_title = false;
        else if (in_title)
            stored = fast_strncat_d_string(title, get_buff_d_string(line), last_c_d_string(line));
        else
            stored = fast_strncat_d_string(text, get_buff_d_string(line), last_c_d_string(line)) &&
                     d_string_add_char(text, '\n');
        if (!stored)
            return false;
    }
    // A last line the reader gives no text for (a lone CR or NUL bytes at the end) is passed
    // over too: else the next document would start there again, and forever.
    if (!is(line, "</DOC>"))
        tell(file, position);
    return true;
}

// Walks the sentence whose text starts at start: items into the token's second text and
// tables, the first item as the token's text. False when the closing marker is missing.
bool take_sentence(const char *text, int32_t start, index_token *t, alph_o *alph, bool first_in_document)
{
    const char *close = strstr(text + start, kClose);
    if (close == nullptr)
        return false;
    const int32_t end = static_cast<int32_t>(close - text);
    t->extra = 1;
    t->table_count = 0;
    clear_d_string(t->text);
    clear_d_string(t->text2);
    t->text2_length = 0;
    uint64_t item_start = 0;
    for (int32_t at = start; at < end; at++) {
        const char c = text[at];
        if (c == '\n')
            continue;
        if (c != '/') {
            if (!d_string_add_char(t->text2, c) || (t->table_count == 0 && !d_string_add_char(t->text, c)))
                return false;
            continue;
        }
        if (t->table_count == 0)
            t->first_slash = first_in_document ? at : at - 1;
        if (!d_string_add_char(t->text2, '\0'))
            return false;
        const char *item = get_buff_d_string(t->text2) + item_start;
        const uint32_t number = alph != nullptr ? inAddString_alph_o(alph, item) : 0;
        if (set_at_dl_tab(t->table1, t->table_count, static_cast<int32_t>(item_start)) == nullptr ||
            set_at_dl_tab(t->table2, t->table_count, static_cast<int32_t>(number)) == nullptr)
            return false;
        t->table_count++;
        item_start = last_c_d_string(t->text2);
    }
    t->text2_length = static_cast<int32_t>(last_c_d_string(t->text2));
    t->resume = end + static_cast<int32_t>(strlen(kClose));
    t->start = start;
    t->length = static_cast<int32_t>(last_c_d_string(t->text));
    t->word_length = 1;
    return true;
}

// length is the text's: a resume position from another text is refused without a walk of
// the whole text for every sentence.
index_token *sentence_from(const char *text, uint64_t length, int32_t from, int32_t number, index_token *t,
                           alph_o *alph, bool first_in_document)
{
    if (text == nullptr || from < 0 || static_cast<uint64_t>(from) > length)
        return nullptr;
    const char *open = strstr(text + from, kOpen);
    if (open == nullptr)
        return nullptr;
    const int32_t start = static_cast<int32_t>(open - text) + static_cast<int32_t>(strlen(kOpen));
    if (!take_sentence(text, start, t, alph, first_in_document))
        return nullptr;
    t->field = number;
    if (first_in_document) {
        t->word_start = 0;
        t->word_end = 0;
    } else {
        t->word_start++;
        t->word_end++;
    }
    return t;
}

}   // namespace

int read_lml_document(FILE *file, bool first, d_string *title, d_string *text, uint64_t *position)
{
    clear_d_string(title);
    clear_d_string(text);
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return 0;
    bool found = false;
    while (d_string_fgets(line, file)) {
        found = is(line, "<DOC>");
        if (found || !first)
            break;
    }
    // Also when no line came back: the bytes passed over must not be read again.
    tell(file, position);
    const bool made = !found || fill(file, line, title, text, position);
    free_d_string(line);
    return made ? 1 : 0;
}

index_token *first_token_lml_text(const char *text, uint64_t length, int32_t number, index_token *token,
                                  alph_o *alph)
{
    return sentence_from(text, length, 0, number, token, alph, true);
}

index_token *next_token_lml_text(const char *text, uint64_t length, int32_t number, index_token *t, alph_o *alph)
{
    if (t->extra >= 0 && static_cast<uint32_t>(t->extra) < t->table_count) {
        const int32_t offset = get_at_dl_tab(t->table1, static_cast<uint32_t>(t->extra));
        if (offset < 0 || offset >= t->text2_length)
            return nullptr;
        const char *item = get_buff_d_string(t->text2) + offset;
        const size_t length = strlen(item);
        t->extra++;
        if (!strcpy_d_string(t->text, item))
            return nullptr;
        t->start = t->first_slash + 1;
        t->first_slash += static_cast<int32_t>(length);
        t->length = static_cast<int32_t>(length);
        t->word_start++;
        t->word_end++;
        t->word_length = 1;
        t->field = number;
        return t;
    }
    return sentence_from(text, length, t->resume, number, t, alph, false);
}
