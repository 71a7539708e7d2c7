// speller_tokenizer: the speller's word and TeX tokenizer kinds: their word rules over the
// process-wide separator tables, their tokenizer slots and their memory images.
#include "zedaziz/speller/speller_tokenizer.h"

#include <atomic>
#include <cstring>

#include "qvcl/qvcl_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

struct byte_table {
    bool entries[256] = {};
    constexpr explicit byte_table(const char *bytes, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            entries[static_cast<unsigned char>(bytes[i])] = true;
    }
    bool operator[](unsigned char c) const { return entries[c]; }
};

// The tables are fixed; keeping hyphens is one flag the word rule reads, so that a
// switch made while other threads cut text never shows them a half-written table.
constexpr char kWordSeparatorBytes[] = "- \t\r\n~@\"`()][{}%$:,;?\xBF/!\xA1";
constexpr char kTexSeparatorBytes[] = "- \t\r\n~@\"`()][{}%$:,;?/!";
constexpr char kWordInvalidBytes[] = "*+=<>#";
constexpr char kTexInvalidBytes[] = "0123456789*+=<>#_^";
constexpr byte_table kWordSeparators(kWordSeparatorBytes, sizeof kWordSeparatorBytes - 1);
constexpr byte_table kTexSeparators(kTexSeparatorBytes, sizeof kTexSeparatorBytes - 1);
constexpr byte_table kWordInvalid(kWordInvalidBytes, sizeof kWordInvalidBytes - 1);
constexpr byte_table kTexInvalid(kTexInvalidBytes, sizeof kTexInvalidBytes - 1);
static_assert(sizeof kWordSeparatorBytes - 1 == 25 && sizeof kTexSeparatorBytes - 1 == 23);

std::atomic<bool> keep_hyphens{false};

bool is_word_separator(unsigned char c)
{
    if (c == '-')
        return !keep_hyphens.load(std::memory_order_relaxed);
    return kWordSeparators[c];
}

bool starts_with(const unsigned char *at, const char *prefix)
{
    return strncmp(reinterpret_cast<const char *>(at), prefix, strlen(prefix)) == 0;
}

// The endings after which an apostrophe stays inside a word; the TeX kind compares only
// the first two bytes of 're and 've.
constexpr const char *kWordEndings[] = {"'nt", "'t", "'d", "'re", "'ve", "'ll"};
constexpr const char *kTexEndings[] = {"'nt", "'t", "'d", "'r", "'v", "'ll"};

// An apostrophe at p: never the first byte of a text; inside a word before one of endings,
// else only after an O (O'Brien).
template <size_t N> bool apostrophe_in_word(const unsigned char *text, size_t p, const char *const (&endings)[N])
{
    if (p == 0)
        return false;
    for (const char *ending : endings)
        if (starts_with(text + p, ending))
            return true;
    return text[p - 1] == 'O';
}

bool is_part_of_word(const unsigned char *text, size_t p)
{
    const unsigned char c = text[p];
    if (c == '\0')
        return true;
    if (is_word_separator(c))
        return false;
    if (c == '\'')
        return apostrophe_in_word(text, p, kWordEndings);
    if (c == '.') {
        const unsigned char next = text[p + 1];
        return !(next == '.' || next == '\0' || is_word_separator(next));
    }
    return true;
}

bool tex_is_part_of_word(const unsigned char *text, size_t p)
{
    const unsigned char c = text[p];
    if (c == '\0')
        return true;
    if (kTexSeparators[c])
        return false;
    if (c == '\'')
        return apostrophe_in_word(text, p, kTexEndings);
    if (c == '.')
        return !kTexSeparators[text[p + 1]];
    return true;
}

token *set_token(token *t, const unsigned char *text, size_t first, size_t after)
{
    if (!memcpy_d_string(t->text, text + first, after - first))
        return nullptr;   // memory error already raised
    t->start = static_cast<int32_t>(first);
    t->end = static_cast<int32_t>(after - 1);
    t->progress = static_cast<int32_t>(after);
    t->word_start++;
    t->word_end++;
    return t;
}

token *find_token_from_pos(token *t, const unsigned char *text, size_t p)
{
    for (;;) {
        while (text[p] != '\0') {
            const unsigned char c = text[p];
            if (c != '.' && is_part_of_word(text, p))
                break;
            if (c == '\'' && text[p + 1] != '\0' && !is_word_separator(text[p + 1]))
                break;
            ++p;
        }
        if (text[p] == '\0') {
            t->progress = -1;
            return nullptr;
        }
        const size_t first = p;
        bool invalid = false;
        if (text[p] == '\'')
            ++p;   // a leading apostrophe belongs to the word it opens
        while (text[p] != '\0' && is_part_of_word(text, p)) {
            invalid = invalid || kWordInvalid[text[p]];
            ++p;
        }
        if (!invalid)
            return set_token(t, text, first, p);   // else the walk goes on after the run
    }
}

token *tex_find_token_from_pos(token *t, const unsigned char *text, size_t p)
{
    for (;;) {
        while (text[p] != '\0' && !tex_is_part_of_word(text, p))
            ++p;
        if (text[p] == '\0') {
            t->progress = -1;
            return nullptr;
        }
        const size_t first = p;
        bool invalid = false;
        while (text[p] != '\0' && tex_is_part_of_word(text, p) && (p == first || text[p] != '\\')) {
            invalid = invalid || kTexInvalid[text[p]];
            ++p;
        }
        if (!invalid && text[first] != '\\')
            return set_token(t, text, first, p);
    }
}

const unsigned char *bytes_of(const char *text)
{
    return reinterpret_cast<const unsigned char *>(text);
}

// ---------------------------------------------------------------- slots

using token_finder = token *(*)(token *, const unsigned char *, size_t);

token *first_token_by(token_finder find, token *t, const char *text)
{
    t->word_start = -1;
    t->word_end = -1;
    return find(t, bytes_of(text), 0);
}

token *next_token_by(token_finder find, token *t, const char *text)
{
    if (t->progress < 0)
        return nullptr;
    return find(t, bytes_of(text), static_cast<size_t>(t->progress));
}

token *first_tokenO_speller_tokenizer(tokenizer_o *, token *t, const char *text)
{
    return first_token_by(find_token_from_pos, t, text);
}

token *next_tokenO_speller_tokenizer(tokenizer_o *, token *t, const char *text)
{
    return next_token_by(find_token_from_pos, t, text);
}

token *first_tokenO_speller_tex_tokenizer(tokenizer_o *, token *t, const char *text)
{
    return first_token_by(tex_find_token_from_pos, t, text);
}

token *next_tokenO_speller_tex_tokenizer(tokenizer_o *, token *t, const char *text)
{
    return next_token_by(tex_find_token_from_pos, t, text);
}

int assertO_speller_tokenizer(tokenizer_o *)
{
    return 1;
}

// Objects over an image (owner -1) and releases by other threads pass; the last release
// frees the kind record and the object.
void rmO_speller_tokenizer(tokenizer_o *tk, int32_t owner)
{
    if (tk->owner == -1 || !release_use_tokenizer_o(tk, owner))
        return;
    rm_speller_tokenizer(static_cast<speller_tokenizer *>(tk->object), owner);
    qv_free(tk);
}

// Image (little-endian), the same for both kinds:
//   TKZO_IMAGE_RECORD bytes  the tokenizer record block, its kind place naming byte 176
//   int32   count
//   int32   owner            -1: the record in an image is no one's to free
uint64_t memO_speller_tokenizer(tokenizer_o *)
{
    return amem_size(TKZO_IMAGE_RECORD) + amem_size(sizeof(speller_tokenizer));
}

// The image into bytes, the kind record at offset at and its place named as place.
void put_image_speller_tokenizer(unsigned char *bytes, tokenizer_o *tk, uint64_t at, uint64_t place)
{
    put_tokenizer_o_image_record(bytes, tk, place);
    const speller_tokenizer none = {};
    const auto *record = tk->object != nullptr ? static_cast<const speller_tokenizer *>(tk->object) : &none;
    unsigned char *cursor = bytes + at;
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(record->count));
    qv_mem_write_int32_t(&cursor, -1);
}

uint64_t serializeO_speller_tokenizer(tokenizer_o *tk, void *dest)
{
    auto *bytes = static_cast<unsigned char *>(dest);
    const uint64_t at = amem_size(TKZO_IMAGE_RECORD);
    put_image_speller_tokenizer(bytes, tk, at, reinterpret_cast<uintptr_t>(bytes) + at);
    return memO_speller_tokenizer(tk);
}

// The same image written at the stream's position (a multiple of 8), the kind's place as a
// file offset; its bytes, or 0 on a write error.
uint64_t serialize_to_fileO_speller_tokenizer(tokenizer_o *tk, FILE *file)
{
    const long position = ftell(file);
    if (position < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", "Cannot write the image of a tokenizer to this stream.");
        return 0;
    }
    unsigned char image[TKZO_IMAGE_RECORD + sizeof(speller_tokenizer)];
    put_image_speller_tokenizer(image, tk, TKZO_IMAGE_RECORD, static_cast<uint64_t>(position) + TKZO_IMAGE_RECORD);
    if (!write_image_bytes(file, image, sizeof image) || !am_align_filep(file))
        return 0;
    return memO_speller_tokenizer(tk);
}

void rm_client_shmem_speller_tokenizer(tokenizer_o *tk)
{
    if (tk == nullptr || tk->owner != -1)
        return;
    if (tk->kind == SPELLER_TOKENIZER_KIND)
        qv_free(tk->object);   // the heap copy of the record
    qv_free(tk);
}

// The two kinds differ in their token finders only.
tokenizer_o_slots speller_tokenizer_slots_finding(token *(*first)(tokenizer_o *, token *, const char *),
                                                  token *(*next)(tokenizer_o *, token *, const char *))
{
    const tokenizer_o_slots slots = {
        .first_token = first,
        .next_token = next,
        .assertO = assertO_speller_tokenizer,
        .rm = rmO_speller_tokenizer,
        // The plain token records every caller expects of a kind.
        .getToken = [](tokenizer_o *) { return init_token(); },
        .rmToken = [](tokenizer_o *, token *t, int32_t owner) { rm_token(t, owner); },
        .cpToken = [](tokenizer_o *, token *dst, const token *src) { cp_token(dst, src); },
        .mem = memO_speller_tokenizer,
        .serialize = serializeO_speller_tokenizer,
        .serialize_to_file = serialize_to_fileO_speller_tokenizer,
        .rm_client_shmem = rm_client_shmem_speller_tokenizer,
    };
    return slots;
}

const tokenizer_o_slots speller_tokenizer_slots =
    speller_tokenizer_slots_finding(first_tokenO_speller_tokenizer, next_tokenO_speller_tokenizer);
const tokenizer_o_slots speller_tex_tokenizer_slots =
    speller_tokenizer_slots_finding(first_tokenO_speller_tex_tokenizer, next_tokenO_speller_tex_tokenizer);

tokenizer_o *empty_speller_tokenizer()
{
    return init_tokenizer_o_of_kind(SPELLER_TOKENIZER_KIND, speller_tokenizer_slots);
}

tokenizer_o *empty_speller_tex_tokenizer()
{
    return init_tokenizer_o_of_kind(SPELLER_TEX_TOKENIZER_KIND, speller_tex_tokenizer_slots);
}

// The word kind copies its record out of the image (into the region, else the heap); the
// TeX kind reads the record in place.
tokenizer_o *relocate(const void *image, const image_extent *extent, plmr *pool, uint32_t want,
                      const tokenizer_o_slots &slots)
{
    uint32_t kind = 0;
    const void *place = tokenizer_o_image_kind_place(image, extent, &kind);
    if (place == nullptr)
        return nullptr;   // the corruption error already raised
    if (kind != want) {
        image_corrupt(extent);
        return nullptr;
    }
    if (!image_holds(extent, place, sizeof(speller_tokenizer), 8))
        return nullptr;   // the corruption error already raised
    tokenizer_o *tk = init_tokenizer_o_of_kind(want, slots, pool);
    if (tk == nullptr)
        return nullptr;
    tk->count = read_int32_t_from_buffer(image);
    tk->owner = -1;
    if (want == SPELLER_TOKENIZER_KIND) {
        auto *record = static_cast<speller_tokenizer *>(image_copy_alloc(pool, 1, sizeof(speller_tokenizer)));
        if (record == nullptr) {
            if (pool == nullptr)
                qv_free(tk);
            return nullptr;
        }
        record->count = static_cast<uint32_t>(read_int32_t_from_buffer(place));
        record->owner = -1;
        tk->object = record;
    } else {
        tk->object = const_cast<void *>(place);   // read only: no slot writes the record
    }
    if (pool != nullptr)
        tk->slots.rm_client_shmem = nullptr;   // a record from a region goes with the region
    return tk;
}

tokenizer_o *sample_word(const char *)
{
    return init_tokenizer_o_speller_tokenizer();
}

tokenizer_o *sample_tex(const char *)
{
    return init_tokenizer_o_speller_tex_tokenizer();
}

}  // namespace

// ---------------------------------------------------------------- records

speller_tokenizer *init_speller_tokenizer()
{
    return static_cast<speller_tokenizer *>(qv_alloc0(sizeof(speller_tokenizer)));
}

speller_tokenizer *init_speller_tex_tokenizer()
{
    return init_speller_tokenizer();
}

void rm_speller_tokenizer(speller_tokenizer *record, int32_t owner)
{
    if (record == nullptr || record->owner == -1)
        return;
    if (record->count <= 1)
        qv_free(record);
    else if (record->owner == owner)
        record->count--;
}

void rm_speller_tex_tokenizer(speller_tokenizer *record, int32_t owner)
{
    rm_speller_tokenizer(record, owner);
}

tokenizer_o *speller_tokenizer_to_tokenizer_o(speller_tokenizer *record)
{
    return wrap_tokenizer_o(empty_speller_tokenizer, record);
}

tokenizer_o *speller_tex_tokenizer_to_tokenizer_o(speller_tokenizer *record)
{
    return wrap_tokenizer_o(empty_speller_tex_tokenizer, record);
}

// A new record wrapped by wrap; the record goes again when wrapping fails.
static tokenizer_o *init_tokenizer_o_wrapping(tokenizer_o *(*wrap)(speller_tokenizer *))
{
    speller_tokenizer *record = init_speller_tokenizer();
    if (record == nullptr)
        return nullptr;
    tokenizer_o *tk = wrap(record);
    if (tk == nullptr)
        rm_speller_tokenizer(record, 0);
    return tk;
}

tokenizer_o *init_tokenizer_o_speller_tokenizer()
{
    return init_tokenizer_o_wrapping(speller_tokenizer_to_tokenizer_o);
}

tokenizer_o *init_tokenizer_o_speller_tex_tokenizer()
{
    return init_tokenizer_o_wrapping(speller_tex_tokenizer_to_tokenizer_o);
}

tokenizer_o *offset_pointers_speller_tokenizer_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate(image, extent, pool, SPELLER_TOKENIZER_KIND, speller_tokenizer_slots);
}

tokenizer_o *offset_pointers_speller_tex_tokenizer(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate(image, extent, pool, SPELLER_TEX_TOKENIZER_KIND, speller_tex_tokenizer_slots);
}

void set_keep_hyphens()
{
    keep_hyphens.store(true, std::memory_order_relaxed);
}

int register_zedaziz_kinds()
{
    int ok = register_qvcl_kinds();
    //                               tag   name   constructor (memory only)   relocator   sample
    ok &= register_tokenizer_o_kind({SPELLER_TOKENIZER_KIND, "speller_tokenizer", nullptr,
                                     offset_pointers_speller_tokenizer_with_plmr, {sample_word}});
    ok &= register_tokenizer_o_kind({SPELLER_TEX_TOKENIZER_KIND, "speller_tex_tokenizer", nullptr,
                                     offset_pointers_speller_tex_tokenizer, {sample_tex}});
    return ok;
}
