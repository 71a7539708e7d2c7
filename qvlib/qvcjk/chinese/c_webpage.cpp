// c_webpage: the page's text in one UCS-2 string, its tokens gathered in one byte string and
// written at once.
#include "qvcjk/chinese/c_webpage.h"

#include "qvcl/chmap_convert.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvuni/html_to_text.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Turns one page into a list of words: the bytes become UCS-2, lose their HTML and go through the
// tokenizer. The words gather in a byte buffer that is written after the last token, so an earlier
// failure leaves out untouched. page_work holds what the run allocates, which lets
// tokenize_webpage return at any step. put_unit fixes the byte order on any machine: U+4E2D goes
// out as 4E 2D.
bool put_unit(d_string *bytes, uint16_t unit)
{
    const unsigned char pair[2] = {static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit & 0xFF)};
    return memcat_d_string(bytes, pair, 2) == 1;
}

struct page_work {
    d_ustring *page = nullptr;
    d_ustring *text = nullptr;
    d_string *bytes = nullptr;
    utoken *token = nullptr;
    u_tokenizer_o *tokenizer = nullptr;
    ~page_work()
    {
        // The token goes back through the tokenizer that made it, under its own owner tag; the
        // tokenizer is the caller's and stays.
        if (token != nullptr)
            rm_token_u_tokenizer_o(tokenizer, token, token->owner);
        free_d_string(bytes);
        free_d_ustring(text);
        free_d_ustring(page);
    }
};

}   // namespace

int tokenize_webpage(FILE *out, const char *page, uint64_t length, int32_t encoding, const chmap *map,
                     u_tokenizer_o *tokenizer)
{
    if (out == nullptr || (page == nullptr && length > 0) || tokenizer == nullptr)
        return 0;
    page_work work;
    work.tokenizer = tokenizer;
    // The length is capped before it is narrowed: 4294967295 + 1 would otherwise become a room of
    // 0.
    work.page = init_d_ustring(static_cast<uint32_t>(length < UINT32_MAX - 1 ? length + 1 : UINT32_MAX));
    work.text = init_d_ustring(16);
    work.bytes = init_d_string(256);
    if (work.page == nullptr || work.text == nullptr || work.bytes == nullptr)
        return 0;
    if (length > 0 && touni_chmap(work.page, page, length, encoding, map) != 1)
        return 0;
    // Through UTF-8 and back, the HTML converter with no control entry set.
    const uint16_t *text = fast_unihtml_to_txt(work.text, get_buff_d_ustring(work.page), 1);
    if (text == nullptr || (work.token = get_token_u_tokenizer_o(tokenizer)) == nullptr)
        return 0;
    bool ok = true;
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, work.token, text); t != nullptr && ok;
         t = next_token_u_tokenizer_o(tokenizer, t, text)) {
        const uint16_t *units = get_buff_d_ustring(t->text);
        const uint32_t n = last_c_d_ustring(t->text);
        for (uint32_t k = 0; k < n && ok; k++)
            ok = put_unit(work.bytes, units[k]);
        ok = ok && put_unit(work.bytes, '\n');
    }
    if (!ok)
        return 0;
    const uint64_t size = last_c_d_string(work.bytes);
    // A page without tokens has size 0, and fwrite's 0 then counts as success.
    return fwrite(get_buff_d_string(work.bytes), 1, size, out) == size ? 1 : 0;
}
