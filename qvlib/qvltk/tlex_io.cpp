// The lexer in streams and files. A lexer shared by several grammars is written once per
// stream and referenced by its file cookie afterwards; its alphabet, shared with those
// grammars, goes through the alphabet's own cookie.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/tlex.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

// Layout (little-endian int32):
//   23897438                  type
//   1                         version
//   flag, cookie              file cookie: 1 and the body follows; 0 for a reference
//   body:
//     alphabet flag           1: write_alph_o record follows
//     nb_letters, codes       nb_letters × int32 (0 letters: no code table)
//     text letter, ignore letter
//     nb_states               then per state its automaton: tag and body (write slot)
//     nb_types                then next states, token letters, output indices (nb_types each)
//     nb_outputs              then the offsets
//     text_size               then each byte of the text block as one int32

namespace {

constexpr char kCorrupt[] = "Corrupt lexer: %s\n";

// Cookies number every shared object of a stream in one sequence, whatever its type, so a
// damaged file can name another reader's object, or a freed lexer, where a lexer is
// expected. The lexers that readers handed out and that still live are kept here.
std::mutex read_lexers_lock;
std::unordered_set<const tlex *> &read_lexers()
{
    static std::unordered_set<const tlex *> lexers;
    return lexers;
}

bool remember_read_lexer(const tlex *t)
{
    std::lock_guard<std::mutex> hold(read_lexers_lock);
    try {
        read_lexers().insert(t);
    } catch (...) {
        return false;
    }
    return true;
}

bool is_read_lexer(const tlex *t)
{
    std::lock_guard<std::mutex> hold(read_lexers_lock);
    return read_lexers().count(t) != 0;
}

// An object this stream registered under a cookie is taken back out before it is freed,
// so that a later reference in the same stream finds nothing instead of freed memory.
void forget_read_object(FILE *file, const void *object)
{
    uint32_t index = 0;
    int32_t cookie = 0;
    if (gf_cookies != nullptr && isin_file_file_cookies(file, gf_cookies, &index) &&
        isin_object_file_cookies(file, gf_cookies, index, object, &cookie))
        add_object_file_cookies(cookie, nullptr, file);
}

int write_u32s(FILE *file, const uint32_t *values, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (!qv_write_int32_t(file, static_cast<int32_t>(values[i])))
            return 0;
    return 1;
}

int write_body(FILE *file, const tlex *t)
{
    if (!qv_write_int32_t(file, t->alphabet != nullptr ? 1 : 0))
        return 0;
    if (t->alphabet != nullptr && !write_alph_o(file, t->alphabet))
        return 0;
    const uint32_t letters = t->codes != nullptr ? t->nb_letters : 0;
    if (!qv_write_int32_t(file, static_cast<int32_t>(letters)) ||
        !write_u32s(file, reinterpret_cast<const uint32_t *>(t->codes), letters) ||
        !qv_write_int32_t(file, static_cast<int32_t>(t->text_letter)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(t->ignore_letter)) ||
        !qv_write_int32_t(file, static_cast<int32_t>(t->nb_states)))
        return 0;
    for (uint32_t i = 0; i < t->nb_states; i++) {
        const fso *f = t->states[i] != nullptr ? t->states[i]->automaton : nullptr;
        if (f == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "Lexer state %u has no automaton to write\n", i);
            return 0;
        }
        if (!write_fso_stream(file, const_cast<fso *>(f)))
            return 0;
    }
    if (!qv_write_int32_t(file, static_cast<int32_t>(t->nb_types)) || !write_u32s(file, t->next_states, t->nb_types) ||
        !write_u32s(file, t->token_letters, t->nb_types) || !write_u32s(file, t->output_indices, t->nb_types) ||
        !qv_write_int32_t(file, static_cast<int32_t>(t->nb_outputs)) ||
        !write_u32s(file, t->output_offsets, t->nb_outputs) ||
        !qv_write_int32_t(file, static_cast<int32_t>(t->text_size)))
        return 0;
    for (uint32_t i = 0; i < t->text_size; i++)
        if (!qv_write_int32_t(file, static_cast<unsigned char>(t->texts[i])))
            return 0;
    return 1;
}

// Reads a count and checks that at least count × bytes_each bytes may follow.
bool read_count(FILE *file, uint32_t *count, uint64_t bytes_each, const char *what)
{
    int32_t value = 0;
    if (!qv_try_read_int32_t(file, &value)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated lexer: %s\n", what);
        return false;
    }
    if (value < 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
        return false;
    }
    *count = static_cast<uint32_t>(value);
    return qv_check_remaining_bytes(file, uint64_t{*count} * bytes_each, what) != 0;
}

// A new array of n values read from the stream (at least one entry, zero-filled).
uint32_t *read_u32s(FILE *file, uint32_t n, const char *what)
{
    auto *values = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * std::max<uint32_t>(n, 1)));
    if (values == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        int32_t v = 0;
        if (!qv_try_read_int32_t(file, &v)) {
            QV_RAISE(QV_ERR_ERROR, "Truncated lexer: %s\n", what);
            qv_free(values);
            return nullptr;
        }
        values[i] = static_cast<uint32_t>(v);
    }
    return values;
}

bool read_u32(FILE *file, uint32_t *value, const char *what)
{
    int32_t v = 0;
    if (!qv_try_read_int32_t(file, &v)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated lexer: %s\n", what);
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool corrupt(const char *what)
{
    QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
    return false;
}

// Everything the reader must trust: columns name existing states and outputs, offsets
// lie in the text block and the block ends with a NUL, so each output text ends in it.
bool check_tables(const tlex *t)
{
    for (uint32_t i = 0; i < t->nb_types; i++) {
        if (t->next_states[i] >= t->nb_states && i != 0)
            return corrupt("a final type leads to no lexer state");
        if (t->output_indices[i] >= t->nb_outputs && i != 0)
            return corrupt("a final type names no output text");
    }
    if (t->nb_outputs != 0 && (t->text_size == 0 || t->texts[t->text_size - 1] != '\0'))
        return corrupt("the text block does not end its last text");
    for (uint32_t i = 0; i < t->nb_outputs; i++)
        if (t->output_offsets[i] >= t->text_size)
            return corrupt("an output text lies past the text block");
    return true;
}

bool read_body(FILE *file, tlex *t)
{
    uint32_t has_alphabet = 0;
    if (!read_u32(file, &has_alphabet, "alphabet flag"))
        return false;
    if (has_alphabet > 1)
        return corrupt("alphabet flag");
    if (has_alphabet == 1) {
        t->alphabet = read_alph_o(file);
        if (t->alphabet == nullptr)
            return false;
        add_count_alph_o(t->alphabet);
    }
    if (!read_count(file, &t->nb_letters, 4, "token codes"))
        return false;
    if (t->nb_letters != 0 &&
        (t->codes = reinterpret_cast<int32_t *>(read_u32s(file, t->nb_letters, "token codes"))) == nullptr)
        return false;
    if (!read_u32(file, &t->text_letter, "letters") || !read_u32(file, &t->ignore_letter, "letters"))
        return false;
    uint32_t nb_states = 0;
    if (!read_count(file, &nb_states, 4, "lexer states"))
        return false;
    t->states = static_cast<tlex_state **>(qv_alloc0(sizeof(tlex_state *) * std::max<uint32_t>(nb_states, 1)));
    if (t->states == nullptr)
        return false;
    for (uint32_t i = 0; i < nb_states; i++) {
        fso *f = read_fsobject(file);
        if (f == nullptr)
            return false;
        if ((t->states[i] = init_tlex_state(f)) == nullptr) {
            rm_fsobject(f);
            return false;
        }
        t->nb_states = i + 1;   // what the release walks
    }
    if (!read_count(file, &t->nb_types, 12, "final types") ||
        (t->next_states = read_u32s(file, t->nb_types, "final types")) == nullptr ||
        (t->token_letters = read_u32s(file, t->nb_types, "final types")) == nullptr ||
        (t->output_indices = read_u32s(file, t->nb_types, "final types")) == nullptr)
        return false;
    if (!read_count(file, &t->nb_outputs, 4, "output texts") ||
        (t->output_offsets = read_u32s(file, t->nb_outputs, "output texts")) == nullptr)
        return false;
    if (!read_count(file, &t->text_size, 4, "text block"))
        return false;
    t->texts = static_cast<char *>(qv_alloc0(std::max<uint32_t>(t->text_size, 1)));
    if (t->texts == nullptr)
        return false;
    for (uint32_t i = 0; i < t->text_size; i++) {
        int32_t byte = 0;
        if (!qv_try_read_int32_t(file, &byte)) {
            QV_RAISE(QV_ERR_ERROR, "Truncated lexer: %s\n", "text block");
            return false;
        }
        if (byte < 0 || byte > 255)
            return corrupt("a text byte out of range");
        t->texts[i] = static_cast<char>(byte);
    }
    return check_tables(t);
}

}  // namespace

void forget_read_tlex(const tlex *t)
{
    std::lock_guard<std::mutex> hold(read_lexers_lock);
    read_lexers().erase(t);
}

int write_tlex(FILE *file, const tlex *t)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(t != nullptr))
        return 0;
    if (!qv_write_int32_t(file, TLEX_TYPE) || !qv_write_int32_t(file, TLEX_VERSION))
        return 0;
    int32_t cookie = 0;
    if (already_cooked_write_file_cookies(file, t, &cookie))
        return write_cookie_file_cookies(file, cookie);
    cookie = get_new_write_cookie_file_cookies(file, t);
    if (cookie < 0)
        return 0;
    return write_cookie_first_time_file_cookies(file, cookie) && write_body(file, t) ? 1 : 0;
}

tlex *read_tlex(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != TLEX_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != TLEX_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    int32_t first_time = 0;
    const int32_t cookie = read_cookie(file, &first_time);
    if (cookie < 0) {
        QV_RAISE(QV_ERR_ERROR, "Truncated lexer: %s\n", "file cookie");
        return nullptr;
    }
    if (!first_time) {
        auto *known = static_cast<tlex *>(get_object_from_file_cookies(cookie, file));
        if (known == nullptr)
            return nullptr;
        if (!is_read_lexer(known)) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "the file cookie names no lexer");
            return nullptr;
        }
        known->count++;
        return known;
    }
    auto *t = static_cast<tlex *>(qv_alloc0(sizeof(tlex)));
    if (t == nullptr)
        return nullptr;
    t->count = 1;   // the caller's use; a later reference in this stream takes another
    // Registered once its body is read: nothing inside the body may name the lexer itself.
    if (!read_body(file, t) || !remember_read_lexer(t)) {
        if (t->alphabet != nullptr && t->alphabet->count <= 1)
            forget_read_object(file, t->alphabet);
        free_tlex(t);
        return nullptr;
    }
    if (!add_object_file_cookies(cookie, t, file)) {
        free_tlex(t);
        return nullptr;
    }
    return t;
}

int save_tlex(const char *path, const tlex *t)
{
    if (QV_FAILED(path != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return 0;
    }
    int ok = write_file_type(file, 106, TLEX_TYPE) && write_tlex(file, t);
    if (p_fclose(file) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

tlex *load_tlex(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return nullptr;
    }
    if (read_file_type(file, nullptr) != TLEX_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.\n", path);
        p_fclose(file);
        return nullptr;
    }
    tlex *t = read_tlex(file);
    p_fclose(file);
    return t;
}
