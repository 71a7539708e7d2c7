// The tokenizer_o shell of the byte-text wrapper: its slot row, the builders' file entry and
// the general reader's row.
#include "qvcjk/chinese_tokenizer/chinese_tkzo_protocol.h"

#include "qvcjk/chinese_tokenizer/chinese_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Gives a shell without a record the empty one the setters fill.
chinese_tkzo *record_of(tokenizer_o *tk)
{
    // The object pointer is untyped, so the kind is checked before the cast: a shell of another
    // kind would hold a different record there.
    if (tk == nullptr || tk->kind != CHINESE_TKZO_TAG)
        return nullptr;
    // A failed allocation leaves object null, so the setters get null here and return 0. A later
    // call tries again.
    if (tk->object == nullptr)
        tk->object = init_chinese_tkzo();
    return static_cast<chinese_tkzo *>(tk->object);
}

}  // namespace

// get_chinese_tkzo only looks the record up, so an empty shell or one of another kind passes a
// null record on; no record is created while tokenizing.
token *first_token_tokenizer_o_chinese(tokenizer_o *tk, token *t, const char *text)
{
    return first_token_chinese_tkzo(get_chinese_tkzo(tk), t, text);
}

token *next_token_tokenizer_o_chinese(tokenizer_o *tk, token *t, const char *text)
{
    return next_token_chinese_tkzo(get_chinese_tkzo(tk), t, text);
}

// Writes the tag twice because two readers consume it: the general reader takes the first to
// choose the kind, read_tokenizer_o_chinese takes the second. The kind written second equals the
// tag, since get_chinese_tkzo gives null for any other. The chain stops at the first failed write,
// and what was written before stays in the stream.
int universal_write_tokenizer_o_chinese(tokenizer_o *tk, FILE *file)
{
    chinese_tkzo *tkzo = get_chinese_tkzo(tk);
    return tkzo != nullptr && qv_write_int32_t(file, static_cast<int32_t>(CHINESE_TKZO_TAG)) &&
           qv_write_int32_t(file, static_cast<int32_t>(tk->kind)) && write_chinese_tkzo(tkzo, file) == 1;
}

// Writes one tag fewer than the slot above, because the caller has already written the reader's
// tag after the file header, as wrap_u_tokenizer_file_chinese_tkzo does. Using the slot there
// would add a third tag before the body and shift everything the reader expects.
int write_tokenizer_o_chinese(tokenizer_o *tk, FILE *file)
{
    chinese_tkzo *tkzo = get_chinese_tkzo(tk);
    return tkzo != nullptr && qv_write_int32_t(file, static_cast<int32_t>(CHINESE_TKZO_TAG)) &&
           write_chinese_tkzo(tkzo, file) == 1;
}

// Expects the stream just after the reader's tag. On failure the shell keeps the record it had,
// because object is replaced only once a whole new record has been read.
void *read_tokenizer_o_chinese(tokenizer_o *tk, FILE *file)
{
    int32_t kind = 0;
    if (tk == nullptr)
        return nullptr;
    if (qv_try_read_int32_t(file, &kind) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", CHINESE_TKZO_TRUNCATED);
        return nullptr;
    }
    // Another tag here would have the shell's slots taken for another kind's.
    if (static_cast<uint32_t>(kind) != CHINESE_TKZO_TAG) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(kind));
        return nullptr;
    }
    tk->kind = static_cast<uint32_t>(kind);
    chinese_tkzo *tkzo = read_chinese_tkzo(file);
    if (tkzo == nullptr)
        return nullptr;
    auto *held = static_cast<chinese_tkzo *>(tk->object);
    // The held record's own owner is passed because rm_chinese_tkzo does nothing when the owner
    // differs. A record shared with another shell only has its use count lowered, for example from
    // 2 to 1.
    if (held != nullptr)
        rm_chinese_tkzo(held, held->owner);
    tk->object = tkzo;
    return tkzo;
}

void rm_tokenizer_o_chinese(tokenizer_o *tk, int32_t owner)
{
    // A false result means that the owner did not match or that other uses remain, so neither
    // record nor shell may be touched.
    if (!release_use_tokenizer_o(tk, owner))
        return;
    auto *tkzo = static_cast<chinese_tkzo *>(tk->object);
    // The record is released before the shell, whose object is the pointer to it. The shell's
    // owner argument is not reused here, as the record carries its own.
    if (tkzo != nullptr)
        rm_chinese_tkzo(tkzo, tkzo->owner);
    qv_free(tk);
}

token *get_token_tokenizer_o_chinese(tokenizer_o *tk)
{
    return get_token_chinese_tkzo(get_chinese_tkzo(tk));
}

void rm_token_tokenizer_o_chinese(tokenizer_o *tk, token *t, int32_t owner)
{
    rm_token_chinese_tkzo(get_chinese_tkzo(tk), t, owner);
}

case_semantic *case_semantic_tokenizer_o_chinese(tokenizer_o *)
{
    return nullptr;
}

case_mapping *casemapping_tokenizer_o_chinese(tokenizer_o *)
{
    return nullptr;
}

token *set_case_type_tokenizer_o_chinese(tokenizer_o *, token *t)
{
    return t;
}

void cp_token_tokenizer_o_chinese(tokenizer_o *, token *dst, const token *src)
{
    if (dst != nullptr && src != nullptr)
        cp_token(dst, src);
}

namespace {

// The write slot is the two-tag writer, not write_tokenizer_o_chinese, so that files written
// through the general interface match the general reader. Designated initializers must follow the
// order in which the struct declares its members.
const tokenizer_o_slots chinese_tkzo_slots = {
    .first_token = first_token_tokenizer_o_chinese,
    .next_token = next_token_tokenizer_o_chinese,
    .write = universal_write_tokenizer_o_chinese,
    .read = read_tokenizer_o_chinese,
    .assertO = nullptr,
    .rm = rm_tokenizer_o_chinese,
    .getToken = get_token_tokenizer_o_chinese,
    .rmToken = rm_token_tokenizer_o_chinese,
    .caseSemantic = case_semantic_tokenizer_o_chinese,
    .setCaseSemantic = nullptr,
    .casemapping = casemapping_tokenizer_o_chinese,
    .set_case_type = set_case_type_tokenizer_o_chinese,
    .reserved = nullptr,
    .acquireThread = nullptr,
    .cpToken = cp_token_tokenizer_o_chinese,
    .mem = nullptr,   // no segmenter has a memory image
    .serialize = nullptr,
    .serialize_to_file = nullptr,
    .rm_client_shmem = nullptr,
};

}  // namespace

// When the shell cannot be allocated, tkzo is left untouched and still belongs to the caller.
tokenizer_o *init_tokenizer_o_chinese_with(chinese_tkzo *tkzo)
{
    tokenizer_o *tk = init_tokenizer_o_of_kind(CHINESE_TKZO_TAG, chinese_tkzo_slots);
    if (tk != nullptr)
        tk->object = tkzo;
    return tk;
}

tokenizer_o *init_tokenizer_o_chinese()
{
    return init_tokenizer_o_chinese_with(nullptr);
}

chinese_tkzo *get_chinese_tkzo(const tokenizer_o *tk)
{
    if (tk == nullptr || tk->kind != CHINESE_TKZO_TAG)
        return nullptr;
    return static_cast<chinese_tkzo *>(tk->object);
}

// On 0 the segmenter has not been taken over and the caller must still release it, as
// wrap_u_tokenizer_o_chinese_tkzo does. On 1 it belongs to the record.
int set_u_tokenizer_o_tokenizer_o_chinese(tokenizer_o *tk, u_tokenizer_o *tokenizer)
{
    chinese_tkzo *tkzo = record_of(tk);
    if (tkzo == nullptr)
        return 0;
    set_u_tokenizer_o_chinese_tkzo(tkzo, tokenizer);
    return 1;
}

int set_chmap_tokenizer_o_chinese(tokenizer_o *tk, chmap *map)
{
    chinese_tkzo *tkzo = record_of(tk);
    if (tkzo == nullptr)
        return 0;
    set_chmap_chinese_tkzo(tkzo, map);
    return 1;
}

int register_chinese_tkzo_kind()
{
    // No image, and no sample: the kind wraps a dictionary the shell's tests cannot build.
    return register_tokenizer_o_kind({CHINESE_TKZO_TAG, "chinese_tkzo", init_tokenizer_o_chinese, nullptr, {}});
}
