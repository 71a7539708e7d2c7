// The UTF-8 character tokenizer: character lengths, its record and tokens, its body and the
// tokenizer object of kind 30922345.
#include "qvcjk/unitkzo/unitkzo.h"

#include <new>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"

namespace {

// Splits NUL-terminated UTF-8 text into one token per character and offers that as a tokenizer
// object. The slot functions unwrap the shell with get_unitkzo and forward to the plain functions,
// which keep nothing in the record: the scan position lives in the token's progress, so several
// walks can use one record at the same time. A walk starts with first_token_unitkzo, which sets
// progress to 0, and goes on with next_token_unitkzo until it gives null. The read slot reads a
// whole new record before it replaces the one in the shell.
const char kModule[] = "qvcjk/unitkzo/unitkzo";

}  // namespace

// The lead byte alone decides the length; the bytes after it are not examined. E4 with three or
// more bytes left gives 3, with two left it gives 2, and a stray 80 gives 1. As long as remaining
// is not 0 the result is at least 1, so a scan that adds it always advances.
uint32_t utf8_char_length_unitkzo(const unsigned char *text, size_t remaining)
{
    if (remaining == 0)
        return 0;
    const unsigned char lead = text[0];
    uint32_t length = 1;   // ASCII, and bytes that cannot start a character
    if (lead >= 0xC0 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
    return length <= remaining ? length : static_cast<uint32_t>(remaining);
}

// Counts to the NUL or to four, the longest length a lead byte can ask for, and leaves the cut to
// the function above. E4 B8 00 counts 2, so the answer is 2 and the NUL stays outside. On the NUL
// itself the answer is 0, which next_token_unitkzo takes as the end of the text.
uint32_t utf8_char_length_in_text_unitkzo(const unsigned char *text)
{
    // At most four bytes are looked at: no strlen per character.
    size_t remaining = 0;
    while (remaining < 4 && text[remaining] != 0)
        remaining++;
    return utf8_char_length_unitkzo(text, remaining);
}

// ---------------------------------------------------------------- life cycle

unitkzo *init_unitkzo()
{
    void *memory = qv_alloc(sizeof(unitkzo));
    if (memory == nullptr)
        return nullptr;   // memory error already raised
    return new (memory) unitkzo{};
}

void rm_unitkzo(unitkzo *tokenizer, int32_t owner)
{
    if (release_owned_use_record(tokenizer, owner))
        qv_free(tokenizer);
}

// ---------------------------------------------------------------- tokens

token *next_token_unitkzo(unitkzo *, token *t, const char *text)
{
    if (t == nullptr || text == nullptr || t->progress < 0)
        return nullptr;
    const auto *at = reinterpret_cast<const unsigned char *>(text) + t->progress;
    const uint32_t length = utf8_char_length_in_text_unitkzo(at);
    // The second test keeps progress + length within int32: for a 3-byte character the largest
    // progress accepted is INT32_MAX - 3.
    if (length == 0 || t->progress > INT32_MAX - static_cast<int32_t>(length))
        return nullptr;
    // The copy comes before the offsets are touched, so a failed copy leaves start, end and
    // progress as they were. For the bytes 61 C3 A9 the first call gives 0..0 and progress 1, the
    // second 1..2 and progress 3, and the third meets the NUL.
    if (memcpy_d_string(t->text, at, length) == 0)
        return nullptr;   // memory error already raised
    t->start = t->progress;
    t->end = t->progress + static_cast<int32_t>(length) - 1;
    t->progress += static_cast<int32_t>(length);
    return t;
}

token *first_token_unitkzo(unitkzo *tokenizer, token *t, const char *text)
{
    if (t == nullptr)
        return nullptr;
    t->progress = 0;
    return next_token_unitkzo(tokenizer, t, text);
}

token *get_token_unitkzo(unitkzo *)
{
    return init_token();
}

void rm_token_unitkzo(unitkzo *, token *t, int32_t owner)
{
    if (t != nullptr)
        rm_token(t, owner);
}

// ---------------------------------------------------------------- files

// Body layout (little-endian):
//   int32   type      30922345
//   int32   version   1
int write_unitkzo(FILE *file, const unitkzo *tokenizer)
{
    if (file == nullptr || tokenizer == nullptr)
        return 0;
    return qv_write_int32_t(file, static_cast<int32_t>(UNITKZO_TAG)) != 0 &&
           qv_write_int32_t(file, UNITKZO_VERSION) != 0;
}

unitkzo *read_unitkzo(FILE *file)
{
    int32_t type = 0;
    if (file == nullptr || qv_try_read_int32_t(file, &type) == 0 || static_cast<uint32_t>(type) != UNITKZO_TAG) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_unitkzo", "Incorrect file type (%u)\n",
                                   static_cast<uint32_t>(type));
        return nullptr;
    }
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0 || version != UNITKZO_VERSION) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_unitkzo", "Unknown version (%u)\n",
                                   static_cast<uint32_t>(version));
        return nullptr;
    }
    unitkzo *tokenizer = init_unitkzo();
    // The caller receives the record with one use already counted, so a single rm_unitkzo with
    // owner 0 frees it.
    if (tokenizer != nullptr)
        tokenizer->count = 1;
    return tokenizer;
}

// ---------------------------------------------------------------- tokenizer object

unitkzo *get_unitkzo(const tokenizer_o *tk)
{
    // The kind test is what justifies the cast below, since another kind keeps a different type in
    // object. An empty shell of this kind gives null as well.
    if (tk == nullptr || tk->kind != UNITKZO_TAG)
        return nullptr;
    return static_cast<unitkzo *>(tk->object);
}

token *first_token_tokenizer_o_unitkzo(tokenizer_o *tk, token *t, const char *text)
{
    return first_token_unitkzo(get_unitkzo(tk), t, text);
}

token *next_token_tokenizer_o_unitkzo(tokenizer_o *tk, token *t, const char *text)
{
    return next_token_unitkzo(get_unitkzo(tk), t, text);
}

int write_tokenizer_o_unitkzo(tokenizer_o *tk, FILE *file)
{
    const unitkzo *record = get_unitkzo(tk);
    return record != nullptr && qv_write_int32_t(file, static_cast<int32_t>(UNITKZO_TAG)) != 0 &&
           write_unitkzo(file, record) == 1;
}

// The slot form is four int32, 16 bytes: 30922345 three times, then version 1. The first tag lets
// a holder choose the kind, the second is checked by read_tokenizer_o_unitkzo and the third by
// read_unitkzo, so leaving one out would shift the reads that follow.
int universal_write_tokenizer_o_unitkzo(tokenizer_o *tk, FILE *file)
{
    return get_unitkzo(tk) != nullptr && qv_write_int32_t(file, static_cast<int32_t>(UNITKZO_TAG)) != 0 &&
           write_tokenizer_o_unitkzo(tk, file) == 1;
}

void *read_tokenizer_o_unitkzo(tokenizer_o *tk, FILE *file)
{
    int32_t kind = 0;
    if (tk == nullptr || file == nullptr || qv_try_read_int32_t(file, &kind) == 0 ||
        static_cast<uint32_t>(kind) != UNITKZO_TAG) {
        // The shell's kind decides its slots: another tag here is a damaged file.
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "read_unitkzo", "Incorrect file type (%u)\n",
                                   static_cast<uint32_t>(kind));
        return nullptr;
    }
    tk->kind = UNITKZO_TAG;
    unitkzo *record = read_unitkzo(file);
    if (record == nullptr)
        return nullptr;
    // The old record is released only now, so a failed read leaves it in the shell. Its own owner
    // tag is passed because rm_unitkzo does nothing for a different one.
    auto *previous = static_cast<unitkzo *>(tk->object);
    if (previous != nullptr)
        rm_unitkzo(previous, previous->owner);
    tk->object = record;
    return record;
}

// Two use counts are involved: the shell's, tested first against owner, and the record's, lowered
// only when the shell goes. A record that has another holder therefore outlives this shell.
void rm_tokenizer_o_unitkzo(tokenizer_o *tk, int32_t owner)
{
    if (!release_use_tokenizer_o(tk, owner))
        return;
    auto *record = static_cast<unitkzo *>(tk->object);
    if (record != nullptr)
        rm_unitkzo(record, record->owner);
    qv_free(tk);
}

token *get_token_tokenizer_o_unitkzo(tokenizer_o *tk)
{
    return get_token_unitkzo(get_unitkzo(tk));
}

void rm_token_tokenizer_o_unitkzo(tokenizer_o *tk, token *t, int32_t owner)
{
    rm_token_unitkzo(get_unitkzo(tk), t, owner);
}

case_semantic *case_semantic_tokenizer_o_unitkzo(tokenizer_o *)
{
    return nullptr;
}

case_mapping *casemapping_tokenizer_o_unitkzo(tokenizer_o *)
{
    return nullptr;
}

token *set_case_type_tokenizer_o_unitkzo(tokenizer_o *, token *t)
{
    return t;
}

void cp_token_tokenizer_o_unitkzo(tokenizer_o *, token *dst, const token *src)
{
    if (dst != nullptr && src != nullptr)
        cp_token(dst, src);
}

namespace {

const tokenizer_o_slots unitkzo_slots = {
    .first_token = first_token_tokenizer_o_unitkzo,
    .next_token = next_token_tokenizer_o_unitkzo,
    .write = universal_write_tokenizer_o_unitkzo,
    .read = read_tokenizer_o_unitkzo,
    .rm = rm_tokenizer_o_unitkzo,
    .getToken = get_token_tokenizer_o_unitkzo,
    .rmToken = rm_token_tokenizer_o_unitkzo,
    .caseSemantic = case_semantic_tokenizer_o_unitkzo,
    .casemapping = casemapping_tokenizer_o_unitkzo,
    .set_case_type = set_case_type_tokenizer_o_unitkzo,
    .cpToken = cp_token_tokenizer_o_unitkzo,
};

// The record needs no files, so the argument is ignored. When no shell could be made, the bare
// record is freed here, as nothing else refers to it.
tokenizer_o *sample_unitkzo(const char *)
{
    unitkzo *record = init_unitkzo();
    tokenizer_o *tk = record != nullptr ? unitkzo_to_tokenizer_o(record) : nullptr;
    if (tk == nullptr)
        qv_free(record);
    return tk;
}

}  // namespace

tokenizer_o *init_tokenizer_o_unitkzo()
{
    return init_tokenizer_o_of_kind(UNITKZO_TAG, unitkzo_slots);
}

tokenizer_o *unitkzo_to_tokenizer_o(unitkzo *tokenizer)
{
    if (tokenizer == nullptr)
        return nullptr;
    return wrap_tokenizer_o(init_tokenizer_o_unitkzo, tokenizer);
}

int register_unitkzo_kind()
{
    return register_tokenizer_o_kind({UNITKZO_TAG, "unitkzo", init_tokenizer_o_unitkzo, nullptr, {sample_unitkzo}});
}
