// html_tkz: the HTML scanners, the tokenizer kind's slots, its memory image and the word
// tokenizer built over it.
#include "qvtkzo/html_tkz.h"

#include <cstring>
#include <new>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/compose_tkz.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

html_tkz *init_html_tkz(int32_t keep_tags)
{
    auto *record = static_cast<html_tkz *>(qv_alloc0(sizeof(html_tkz)));
    if (record == nullptr)
        return nullptr;   // memory error already raised
    record->keep_tags = keep_tags;
    return record;
}

void rm_html_tkz(html_tkz *record, int32_t owner)
{
    if (record == nullptr || record->owner != owner || record->owner == -1)
        return;
    if (record->count > 1) {
        record->count--;
        return;
    }
    qv_free(record);
}

// ---------------------------------------------------------------------------------------
// Scanners. Each looks for its delimiter with one library search, so a long page costs one
// pass; only a text that ends inside a token measures its rest.

static int32_t last_offset(const char *text, int32_t from)
{
    return from + static_cast<int32_t>(strlen(text + from)) - 1;
}

static int scan_tag_or_text(const char *text, int32_t start, int32_t *end, int32_t *kind)
{
    if (text[start] == '<') {
        const char *close = strchr(text + start + 1, '>');
        if (close != nullptr) {
            *end = static_cast<int32_t>(close - text);
            *kind = HTML_TOKEN_TAG;
        } else {
            *end = last_offset(text, start);
            *kind = HTML_TOKEN_OPEN_TAG;
        }
        return 1;
    }
    if (text[start] == '\0')
        return 0;
    const char *open = strchr(text + start, '<');
    *end = open != nullptr ? static_cast<int32_t>(open - text) - 1 : last_offset(text, start);
    *kind = HTML_TOKEN_TEXT;
    return 1;
}

int find_next_html_token(const char *text, int32_t start, int32_t *end, int32_t *kind)
{
    return scan_tag_or_text(text, start, end, kind);
}

// The first "</script" or "</SCRIPT" at or after from, or null. One search for "</" serves
// both spellings: searching each to the end would cost a page with many scripts a pass per
// script.
static const char *script_end(const char *from)
{
    for (const char *p = strstr(from, "</"); p != nullptr; p = strstr(p + 2, "</"))
        if (strncmp(p + 2, "script", 6) == 0 || strncmp(p + 2, "SCRIPT", 6) == 0)
            return p;
    return nullptr;
}

int find_next_html_token2(const char *text, int32_t start, int32_t *end, int32_t *kind)
{
    if (strncmp(text + start, "<script", 7) != 0 && strncmp(text + start, "<SCRIPT", 7) != 0)
        return scan_tag_or_text(text, start, end, kind);
    const char *close = script_end(text + start + 7);
    if (close == nullptr) {
        *end = last_offset(text, start);
        *kind = HTML_TOKEN_OPEN_TAG;
        return 1;
    }
    const auto after = static_cast<int32_t>(close - text) + 8;
    if (text[after] == '>') {
        *end = after;
        *kind = HTML_TOKEN_TAG;
    } else {
        // Never past the text: at its NUL the element ends with the eight bytes.
        *end = text[after] == '\0' ? after - 1 : after;
        *kind = HTML_TOKEN_OPEN_TAG;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Tokenizer slots.

namespace {

int32_t keep_tags_of(const tokenizer_o *tk)
{
    const auto *record = static_cast<const html_tkz *>(tk->object);
    return record != nullptr ? record->keep_tags : 0;
}

token *token_from(tokenizer_o *tk, token *t, const char *text, int32_t start)
{
    const int32_t keep_tags = keep_tags_of(tk);
    int32_t end = 0, kind = 0;
    while (find_next_html_token(text, start, &end, &kind) == 1) {
        if (kind == HTML_TOKEN_TEXT || keep_tags != 0) {
            if (!memcpy_d_string(t->text, text + start, static_cast<uint64_t>(end - start + 1)))
                return nullptr;   // memory error already raised
            t->start = start;
            t->end = end;
            t->progress = end + 1;
            return t;
        }
        start = end + 1;
    }
    t->progress = start;
    return nullptr;
}

token *first_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    return token_from(tk, t, text, 0);
}

token *next_token_slot(tokenizer_o *tk, token *t, const char *text)
{
    // The offset after the token in hand, over the same text as every kind's next_token; a
    // record that never held one starts at 0.
    const int32_t start = t->progress;
    if (start < 0)
        return nullptr;
    return token_from(tk, t, text, start);
}

void rm_slot(tokenizer_o *tk, int32_t owner)
{
    if (tk->owner == -1 || !release_use_tokenizer_o(tk, owner))
        return;   // over an image rm_client_shmem frees it; otherwise not the last use
    rm_html_tkz(static_cast<html_tkz *>(tk->object), owner);
    qv_free(tk);
}

const tokenizer_o_slots html_tkz_slots = {
    .first_token = first_token_slot,
    .next_token = next_token_slot,
    .rm = rm_slot,
    .getToken = [](tokenizer_o *) { return init_token(); },
    .rmToken = [](tokenizer_o *, token *t, int32_t owner) { rm_token(t, owner); },
    .cpToken = [](tokenizer_o *, token *dst, const token *src) { cp_token(dst, src); },
    .mem = mem_html_tkzo_o,
    .serialize = serialize_html_tkzo_o,
    .rm_client_shmem = rm_client_shmem_html_tkzo_o,
};

}  // namespace

tokenizer_o *init_html_tkz_tokenizer_o()
{
    return init_tokenizer_o_of_kind(TKZO_HTML_WORD, html_tkz_slots);
}

tokenizer_o *html_tkz_to_tokenizer_o(html_tkz *record)
{
    return wrap_tokenizer_o(init_html_tkz_tokenizer_o, record);
}

tokenizer_o *init_html_tkzo_o(int32_t keep_tags)
{
    html_tkz *record = init_html_tkz(keep_tags);
    if (record == nullptr)
        return nullptr;
    tokenizer_o *tk = html_tkz_to_tokenizer_o(record);
    if (tk == nullptr)
        rm_html_tkz(record, 0);
    return tk;
}

// ---------------------------------------------------------------------------------------
// Memory image (little-endian):
//   TKZO_IMAGE_RECORD bytes  the tokenizer record block, its kind place naming byte 176
//   int32   count
//   int32   owner            -1: the record in an image is no one's to free
//   int32   keep_tags
//   int32   0                padding to a multiple of 8

uint64_t mem_html_tkzo_o(tokenizer_o *)
{
    return amem_size(TKZO_IMAGE_RECORD) + amem_size(HTML_TKZ_IMAGE_RECORD);
}

uint64_t serialize_html_tkzo_o(tokenizer_o *tk, void *dest)
{
    auto *bytes = static_cast<unsigned char *>(dest);
    const uint64_t at = amem_size(TKZO_IMAGE_RECORD);
    put_tokenizer_o_image_record(bytes, tk, reinterpret_cast<uintptr_t>(bytes) + at);
    const html_tkz none = {};
    const auto *record = tk->object != nullptr ? static_cast<const html_tkz *>(tk->object) : &none;
    unsigned char *cursor = bytes + at;
    memset(cursor, 0, amem_size(HTML_TKZ_IMAGE_RECORD));
    qv_mem_write_int32_t(&cursor, record->count);
    qv_mem_write_int32_t(&cursor, -1);   // a record in an image: rm_html_tkz passes it
    qv_mem_write_int32_t(&cursor, record->keep_tags);
    return mem_html_tkzo_o(tk);
}

tokenizer_o *offset_pointers_html_tkzo_o(const void *image, const image_extent *extent, plmr *pool)
{
    uint32_t kind = 0;
    const void *place = tokenizer_o_image_kind_place(image, extent, &kind);
    if (place == nullptr)
        return nullptr;   // the corruption error already raised
    if (kind != TKZO_HTML_WORD) {
        image_corrupt(extent);
        return nullptr;
    }
    if (!image_holds(extent, place, amem_size(HTML_TKZ_IMAGE_RECORD), 8))
        return nullptr;   // the corruption error already raised
    tokenizer_o *tk = init_tokenizer_o_of_kind(TKZO_HTML_WORD, html_tkz_slots, pool);
    if (tk == nullptr)
        return nullptr;
    tk->count = read_int32_t_from_buffer(image);
    tk->owner = -1;
    tk->object = const_cast<void *>(place);   // read only: no slot writes the record
    if (pool != nullptr)
        tk->slots.rm_client_shmem = nullptr;   // a record from a region goes with the region
    return tk;
}

void rm_client_shmem_html_tkzo_o(tokenizer_o *tk)
{
    // Installed only on objects relocated without a region: those from one go with it.
    if (tk != nullptr && tk->owner == -1)
        qv_free(tk);
}

// ---------------------------------------------------------------------------------------
// The word tokenizer.

// A-Z, a-z and the Latin-1 letters the spellers know, as one class.
static const char word_class[] = "[A-Za-z"
                                 "\xE7\xF1\xD1\xC1\xC0\xC2\xC4\xE1\xE0\xE2\xE4\xE3\xC9\xC8\xCA\xCB\xE9\xE8\xEA\xEB"
                                 "\xCD\xCC\xCE\xCF\xEE\xED\xEC\xEF\xD3\xD2\xD4\xD6\xF3\xF2\xF4\xF6\xF5\xF8\xDA\xD9"
                                 "\xDB\xDC\xFA\xF9\xFB\xFC\xFD\xFF\xDF\xE5\xE6]";

tokenizer_o *init_word_html_tkz(int32_t keep_tags)
{
    tokenizer_o *html = init_html_tkzo_o(keep_tags);
    charset_tkize *letters = init_from_regset_charset_tkize(word_class);
    tokenizer_o *words = letters != nullptr ? charset_tkize_to_tokenizer_o(letters) : nullptr;
    if (letters != nullptr && words == nullptr)
        rm_charset_tkize(letters, 0);
    tokenizer_o *tk = html != nullptr && words != nullptr ? compose_tokenizer_o(html, words) : nullptr;
    if (tk == nullptr) {
        rm_tokenizer_o(html, 0);
        rm_tokenizer_o(words, 0);
    }
    return tk;
}
