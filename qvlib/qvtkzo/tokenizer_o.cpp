// The tokenizer object: empty records, the generic operations over the slots, reading by
// kind tag, image relocation by kind tag and the registry of kinds.
#include "qvtkzo/tokenizer_o.h"

#include <cstring>
#include <new>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"

// Filled at start-up by the libraries' registration calls; read without a lock afterwards.
// The two look-ups raise their own texts, so the registry's unknown text is never used.
static constinit kind_registry<tokenizer_o_constructor, tokenizer_o_relocator, KIND_REGISTRY_CAPACITY,
                                tokenizer_o_kind_facts>
    registered_kinds({
    .unknown = "Unknown tokenizer type.\n",
    .duplicate = "Tokenizer kind %u is already registered.",
    .full = "Too many tokenizer kinds.",
});

static const char tokenizer_o_module[] = "qvtkzo/tokenizer_o/tokenizer_o";

tokenizer_o *init_tokenizer_o_with_plmr(plmr *pool)
{
    void *memory = pool != nullptr ? plmr_alloc(pool, sizeof(tokenizer_o)) : qv_alloc(sizeof(tokenizer_o));
    if (memory == nullptr)
        return nullptr;   // memory error already raised
    return new (memory) tokenizer_o{};
}

tokenizer_o *init_tokenizer_o()
{
    return init_tokenizer_o_with_plmr(nullptr);
}

tokenizer_o *init_tokenizer_o_of_kind(uint32_t kind, const tokenizer_o_slots &slots, plmr *pool)
{
    tokenizer_o *tk = init_tokenizer_o_with_plmr(pool);
    if (tk == nullptr)
        return nullptr;
    tk->kind = kind;
    tk->slots = slots;
    return tk;
}

token *first_token_tokenizer_o(tokenizer_o *tk, token *t, const char *text)
{
    return tk->slots.first_token(tk, t, text);
}

token *next_token_tokenizer_o(tokenizer_o *tk, token *t, const char *text)
{
    return tk->slots.next_token(tk, t, text);
}

// Kinds built in memory only (no file form) leave the slot empty.
static bool writable(const tokenizer_o *tk)
{
    if (tk->slots.write != nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, "Tokenizer kind %u cannot be written.", tk->kind);
    return false;
}

int write_tokenizer_o(tokenizer_o *tk, FILE *file)
{
    return writable(tk) ? tk->slots.write(tk, file) : 0;
}

int universal_write_tokenizer_o(tokenizer_o *tk, FILE *file)
{
    if (!writable(tk) || !qv_write_int32_t(file, static_cast<int32_t>(tk->kind)))
        return 0;
    return tk->slots.write(tk, file);
}

void rm_tokenizer_o(tokenizer_o *tk, int32_t owner)
{
    if (tk != nullptr)
        tk->slots.rm(tk, owner);
}

token *getToken_tokenizer_o(tokenizer_o *tk)
{
    return tk->slots.getToken(tk);
}

void rmToken_tokenizer_o(tokenizer_o *tk, token *t, int32_t owner)
{
    tk->slots.rmToken(tk, t, owner);
}

held_token::held_token(tokenizer_o *tk) : tk_(tk), t_(getToken_tokenizer_o(tk)) {}

held_token::~held_token()
{
    // The token's own owner: a kind whose tokens carry another tag must still get it back.
    if (t_ != nullptr)
        rmToken_tokenizer_o(tk_, t_, t_->owner);
}

void cpToken_tokenizer_o(tokenizer_o *tk, token *dst, const token *src)
{
    tk->slots.cpToken(tk, dst, src);
}

// Kinds without memory images (a dictionary tagger's tokenizer kind, say) leave the slots
// empty: their holders get 0 and a reason instead of a call through null.
static int has_memory_image_tokenizer_o(const tokenizer_o *tk, const char *function)
{
    if (tk->slots.mem != nullptr && tk->slots.serialize != nullptr)
        return 1;
    pup_throw_exception_format(QV_ERR_ERROR, tokenizer_o_module, __LINE__, function, "%s",
                               "Memory images are not available for this type of tokenizer.");
    return 0;
}

uint64_t mem_tokenizer_o(tokenizer_o *tk)
{
    return has_memory_image_tokenizer_o(tk, __func__) ? tk->slots.mem(tk) : 0;
}

uint64_t serialize_tokenizer_o(void *dest, tokenizer_o *tk)
{
    return has_memory_image_tokenizer_o(tk, __func__) ? tk->slots.serialize(tk, dest) : 0;
}

uint64_t serialize_to_file_tokenizer_o(FILE *file, tokenizer_o *tk)
{
    if (tk->slots.serialize_to_file == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, tokenizer_o_module, __LINE__, __func__, "%s",
                                   "Direct-to-file serialization is not available for this type of tokenizer.");
        return 0;
    }
    return tk->slots.serialize_to_file(tk, file);
}

void add_count_tokenizer_o(tokenizer_o *tk)
{
    tk->count++;
}

void set_object_tokenizer_o(tokenizer_o *tk, void *object)
{
    tk->object = object;
}

namespace {

// Which reader takes a kind: the kinds of other subsystems go through the universal reader
// only, and the memory-only and program-specific kinds through neither.
enum class tag_readers { both, universal_only, neither };

struct tag_reading {
    uint32_t tag;
    tag_readers readers;
};

constexpr tag_reading tags_read[] = {
    {TKZO_PHRASE_MATCHER, tag_readers::universal_only},
    {TKZO_UNICODE_WORD, tag_readers::universal_only},
    {TKZO_VIETNAMESE, tag_readers::universal_only},
    {TKZO_CHINESE, tag_readers::universal_only},
    {TKZO_TAGGER, tag_readers::universal_only},
    {TKZO_COMPOSED, tag_readers::neither},
    {TKZO_HTML_WORD, tag_readers::neither},
    {TKZO_QUESTION_ROUTING, tag_readers::neither},
    {TKZO_SPELLER, tag_readers::neither},
    {TKZO_SPELLER_TEXT, tag_readers::neither},
    {TKZO_UNICODE_WORD_OLD, tag_readers::neither},
    {TKZO_TEXT_ANALYSIS, tag_readers::neither},
};

bool reader_takes(uint32_t tag, bool universal)
{
    for (const tag_reading &row : tags_read)
        if (row.tag == tag)
            return row.readers == tag_readers::both ||
                (universal && row.readers == tag_readers::universal_only);
    return true;
}

tokenizer_o *read_by_tag(FILE *file, bool universal)
{
    const auto tag = static_cast<uint32_t>(qv_read_int32_t(file));
    const tokenizer_o_kind *kind = registered_kinds.find(tag);
    if (kind == nullptr || kind->reader == nullptr ||
        !(reader_takes(tag, universal) || (universal && kind->facts.universal_reader))) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\nUnknown tokenizer type.\n", tokenizer_o_module, __LINE__,
                 "read_tokenizer_o");
        return nullptr;
    }
    tokenizer_o *tk = kind->reader();
    if (tk == nullptr)
        return nullptr;
    if (tk->slots.read(tk, file) == nullptr) {
        tk->slots.rm(tk, tk->owner);   // the empty record and whatever default object it held
        return nullptr;
    }
    return tk;
}

}  // namespace

tokenizer_o *read_tokenizer_o(FILE *file)
{
    return read_by_tag(file, false);
}

tokenizer_o *universal_read_tokenizer_o(FILE *file)
{
    return read_by_tag(file, true);
}

// ---------------------------------------------------------------------------------------
// Images.

void put_tokenizer_o_image_record(void *dest, const tokenizer_o *tk, uint64_t kind_place)
{
    auto *cursor = static_cast<unsigned char *>(dest);
    std::memset(cursor, 0, TKZO_IMAGE_RECORD);
    // Slot addresses mean nothing in another process; the area keeps its size only.
    qv_mem_write_int32_t(&cursor, tk->count);
    qv_mem_write_int32_t(&cursor, tk->owner);
    qv_mem_write_int64_t(&cursor, static_cast<int64_t>(kind_place));
    qv_mem_write_int32_t(&cursor, static_cast<int32_t>(tk->kind));
}

const void *tokenizer_o_image_kind_place(const void *image, const image_extent *extent, uint32_t *kind)
{
    if (!image_holds(extent, image, TKZO_IMAGE_RECORD, 8))
        return nullptr;   // the corruption error already raised
    const auto *cursor = static_cast<const unsigned char *>(image) + 8;
    const auto stored = static_cast<uintptr_t>(qv_mem_read_int64_t(&cursor));
    if (kind != nullptr)
        *kind = static_cast<uint32_t>(qv_mem_read_int32_t(&cursor));
    const void *place = nullptr;
    if (stored == 0) {
        image_corrupt(extent);
        return nullptr;
    }
    if (!image_place_bytes(extent, reinterpret_cast<const void *>(stored), 8, 8, &place))
        return nullptr;
    return place;
}

tokenizer_o *offset_pointers_tokenizer_o_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (!image_holds(extent, image, TKZO_IMAGE_RECORD, 8))
        return nullptr;   // the corruption error already raised
    const auto *cursor = static_cast<const unsigned char *>(image) + 16;
    const auto tag = static_cast<uint32_t>(qv_mem_read_int32_t(&cursor));
    const tokenizer_o_kind *kind = registered_kinds.find(tag);
    if (kind == nullptr || kind->relocator == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, "qvltk/tokenizer_o_2/tokenizer_o_2", __LINE__, __func__, "%s",
                                   "Unrecognized tokenizer type -- cannot offset pointers");
        return nullptr;
    }
    return kind->relocator(image, extent, pool);
}

tokenizer_o *offset_pointers_tokenizer_o(const void *image, const image_extent *extent)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// Kinds.

int register_tokenizer_o_kind(const tokenizer_o_kind &kind)
{
    return registered_kinds.add(kind);
}

const tokenizer_o_kind *find_tokenizer_o_kind(uint32_t tag)
{
    return registered_kinds.find(tag);
}

std::span<const tokenizer_o_kind> tokenizer_o_kinds()
{
    return registered_kinds.rows();
}
