// utkize: the class table, its class file and record, the search and the tokenizer slots.
#include "qvtkzo/utkize.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/mht.h"

utkize *init_utkize()
{
    auto *record = static_cast<utkize *>(qv_alloc0(sizeof(utkize)));
    if (record == nullptr)
        return nullptr;   // memory error already raised
    record->table = init_mht();
    if (record->table == nullptr) {
        qv_free(record);
        return nullptr;
    }
    return record;
}

void free_utkize(utkize *record, int32_t)
{
    if (record == nullptr)
        return;
    free_mht(record->table);
    qv_free(record);
}

// ---------------------------------------------------------------------------------------
// Class file.

namespace {

// The UTF-8 form of a code point into out (NUL-terminated); false for a code point the
// class file cannot name: 0, surrogates, 0xFFFF and 0x10FFFF upwards.
bool utf8_of(uint32_t cp, char *out)
{
    auto *bytes = reinterpret_cast<unsigned char *>(out);
    size_t n = 0;
    if (cp == 0) {
        return false;   // a NUL ends every text: no character to class
    } else if (cp < 0x80) {
        bytes[n++] = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        bytes[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFE) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return false;
        bytes[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp >= 0x10000 && cp <= 0x10FFFE) {
        bytes[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        return false;
    }
    out[n] = '\0';
    return true;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character a class line names, into key; false when it names none. rest follows the colon.
bool character_of(const char *rest, char *key, size_t room, const char **named)
{
    if (rest[0] == '0' && rest[1] == 'x') {
        uint32_t cp = 0;
        for (const char *p = rest + 2; hex_digit(*p) >= 0; p++) {
            cp = cp * 16 + static_cast<uint32_t>(hex_digit(*p));
            if (cp > 0x10FFFF)
                return false;   // no UTF-8 form, however many digits follow
        }
        *named = key;
        return room >= 5 && utf8_of(cp, key);
    }
    *named = rest;
    return rest[0] != '\0';
}

}  // namespace

utkize *build_utkize(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    utkize *record = init_utkize();
    if (record == nullptr) {
        fclose(file);
        return nullptr;
    }
    line_reader lines(file);
    while (lines.next()) {
        const char *line = lines.text();
        if (line[0] < '1' || line[0] > '3' || line[1] != ':')
            continue;   // not a class line
        char key[8];
        const char *named = nullptr;
        if (!character_of(line + 2, key, sizeof key, &named))
            continue;
        if (add_mht(record->table, named, static_cast<uint64_t>(line[0] - '0'), 0) == 0) {
            free_utkize(record, 0);   // memory error already raised
            record = nullptr;
            break;
        }
    }
    fclose(file);
    return record;
}

// ---------------------------------------------------------------------------------------
// Cutting.

namespace {

// The class of the character at p (its length through n). A byte that begins no
// well-formed character is read alone and separates: it never glues the bytes after it,
// a blank or the next word, into a character of its own.
uint64_t class_at(const utkize *record, const char *text, size_t p, size_t *n)
{
    const auto lead = static_cast<unsigned char>(text[p]);
    if (lead < 0x80 && record->ascii_ready) {
        *n = 1;
        return record->ascii_classes[lead];
    }
    const size_t length = char_length_utkize(text + p);
    if (length == 0) {
        *n = 1;
        return UTKIZE_SEPARATOR;
    }
    char key[8];
    std::memcpy(key, text + p, length);
    key[length] = '\0';
    *n = length;
    return get_mht(record->table, key);
}

}  // namespace

size_t char_length_utkize(const char *text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned lead = p[0];
    if (lead < 0x80)
        return 1;
    // The second byte's range also refuses overlong forms, surrogates and code points past
    // 0x10FFFF; a NUL is no continuation byte, so nothing past the text is read.
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (p[1] < low || p[1] > high)
        return 0;
    for (size_t k = 2; k < length; k++)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return length;
}

const char *next_token_utkize(const utkize *record, const char *text, size_t start, size_t *end)
{
    if (text == nullptr)
        return nullptr;
    size_t p = start, n = 0;
    uint64_t cls = 0;
    for (;; p += n) {
        if (text[p] == '\0')
            return nullptr;
        cls = class_at(record, text, p, &n);
        if (cls != UTKIZE_SEPARATOR)
            break;
    }
    const size_t first = p;
    p += n;
    if (cls != UTKIZE_ALONE)
        for (; text[p] != '\0'; p += n) {
            cls = class_at(record, text, p, &n);
            if (cls == UTKIZE_ALONE || cls == UTKIZE_SEPARATOR)
                break;   // left for the next call
        }
    *end = p;
    return text + first;
}

// ---------------------------------------------------------------------------------------
// Record layout (little-endian):
//   int32   type code   983542574
//   int32   version     1
//   the table as write_mht stores it

int write_utkize(const utkize *record, FILE *file)
{
    if (record == nullptr || record->table == nullptr)
        return 0;
    return qv_write_int32_t(file, UTKIZE_TYPE) && qv_write_int32_t(file, UTKIZE_VERSION) &&
        write_mht(record->table, file);
}

utkize *read_utkize(FILE *file)
{
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != UTKIZE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != UTKIZE_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Unknown object version.");
        return nullptr;
    }
    auto *record = static_cast<utkize *>(qv_alloc0(sizeof(utkize)));
    if (record == nullptr)
        return nullptr;
    record->table = read_mht(file);
    if (record->table == nullptr) {
        qv_free(record);
        return nullptr;   // the table's error already raised
    }
    return record;
}

token *get_token_utkize(const utkize *)
{
    return init_token();
}

void rm_token_utkize(const utkize *, token *t, int32_t owner)
{
    rm_token(t, owner);
}

// ---------------------------------------------------------------------------------------
// Tokenizer slots.

namespace {

// The table's ASCII entries into the record's copy, which the search then reads instead of
// hashing each byte. Made before the record is shared, so no search sees it change.
void copy_ascii_classes(utkize *record)
{
    if (record == nullptr)
        return;
    for (int c = 1; c < 128; c++) {
        const char key[2] = {static_cast<char>(c), '\0'};
        const uint64_t cls = get_mht(record->table, key);
        record->ascii_classes[c] = cls == UTKIZE_ALONE || cls == UTKIZE_SEPARATOR ? static_cast<uint8_t>(cls) : 0;
    }
    record->ascii_ready = 1;
}

const utkize *record_of(const tokenizer_o *tk)
{
    return static_cast<const utkize *>(tk->object);
}

// Fills t with the token found from start. Offsets are 32-bit: nothing past them is cut.
token *token_from(tokenizer_o *tk, token *t, const char *text, size_t start)
{
    if (record_of(tk) == nullptr)
        return nullptr;   // an object whose read never supplied a record
    size_t end = 0;
    const char *found = next_token_utkize(record_of(tk), text, start, &end);
    if (found == nullptr || end > static_cast<size_t>(INT32_MAX))
        return nullptr;
    const size_t first = static_cast<size_t>(found - text);
    if (!memcpy_d_string(t->text, found, end - first))
        return nullptr;   // memory error already raised
    t->start = static_cast<int32_t>(first);
    t->end = static_cast<int32_t>(end) - 1;
    return t;
}

token *_first_token_utkize(tokenizer_o *tk, token *t, const char *text)
{
    return token_from(tk, t, text, 0);
}

token *_next_token_utkize(tokenizer_o *tk, token *t, const char *text)
{
    // The last token's end holds one of its bytes, never the NUL: a record filled over
    // another text, or never filled, must not send the search past the text's end.
    if (text == nullptr || t->end < 0 || text[t->end] == '\0')
        return nullptr;
    return token_from(tk, t, text, static_cast<size_t>(t->end) + 1);
}

int _write_utkize(tokenizer_o *tk, FILE *file)
{
    return qv_write_int32_t(file, static_cast<int32_t>(TKZO_UTKIZE)) && write_utkize(record_of(tk), file);
}

void *_read_utkize(tokenizer_o *tk, FILE *file)
{
    utkize *record = read_utkize(file);
    if (record == nullptr)
        return nullptr;
    free_utkize(static_cast<utkize *>(tk->object), tk->owner);
    copy_ascii_classes(record);
    tk->object = record;
    tk->kind = TKZO_UTKIZE;
    return record;
}

void _rm_utkize(tokenizer_o *tk, int32_t owner)
{
    if (tk->count <= 1) {
        free_utkize(static_cast<utkize *>(tk->object), owner);
        qv_free(tk);
    } else if (tk->owner == owner) {
        tk->count--;
    }
}

token *_getToken_utkize(tokenizer_o *tk)
{
    return get_token_utkize(record_of(tk));
}

void _rmToken_utkize(tokenizer_o *tk, token *t, int32_t owner)
{
    rm_token_utkize(record_of(tk), t, owner);
}

void _cpToken_utkize(tokenizer_o *, token *dst, const token *src)
{
    cp_token(dst, src);
}

// No case semantics and no image: the kind is read with its file, never mapped.
const tokenizer_o_slots utkize_slots = {
    .first_token = _first_token_utkize,
    .next_token = _next_token_utkize,
    .write = _write_utkize,
    .read = _read_utkize,
    .rm = _rm_utkize,
    .getToken = _getToken_utkize,
    .rmToken = _rmToken_utkize,
    .cpToken = _cpToken_utkize,
};

}  // namespace

tokenizer_o *init_tokenizer_o_utkize()
{
    return init_tokenizer_o_of_kind(TKZO_UTKIZE, utkize_slots);
}

tokenizer_o *utkize_to_tokenizer_o(utkize *record)
{
    tokenizer_o *tk = init_tokenizer_o_utkize();
    if (tk != nullptr) {
        copy_ascii_classes(record);
        tk->object = record;
    }
    return tk;
}

int save_tokenizer_o_utkize(tokenizer_o *tk, const char *path)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    // This writer's header carries the version word 0; readers check the type alone.
    const int written = write_file_type(file, 0, TOKENIZER_FILE_TYPE) &&
        qv_write_int32_t(file, static_cast<int32_t>(TKZO_UTKIZE)) && write_utkize(record_of(tk), file);
    const int closed = p_fclose(file) == 0;
    return written && closed;
}
