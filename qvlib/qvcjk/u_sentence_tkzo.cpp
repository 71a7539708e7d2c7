// u_sentence_tkzo: the sentence cut, the token record and the record's file form.
#include "qvcjk/u_sentence_tkzo.h"

#include <cstdio>
#include <cstring>

#include "qvcjk/u_segmenter_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtag/tagger_file_common.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Splits text of 16-bit units into sentences at end marks, and keeps, writes and reads the record
// that pairs this splitter with an optional word segmenter. The split itself never consults the
// segmenter; the record only holds a use of it and stores it in files. A walk starts with a first_
// function and continues with the matching next_ function on the same token and the same text,
// since the token carries the position. All the public variants lead to first_sentence and
// next_sentence, differing in whether the end marks stay in the sentence.
const char unsupported_segmenter_text[] = "utkzo type not supported.\n";

// Marks that end a sentence by themselves.
bool is_final_mark(uint16_t c)
{
    // The full stops U+002E and U+FF0E are missing here on purpose of the cut: they end a sentence
    // only before a space or line end, so "3.14" stays in one piece.
    switch (c) {
    case 0x0021: case 0x003F: case 0x3002: case 0xFE52:
    case 0xFE56: case 0xFE57: case 0xFF01: case 0xFF1F:
        return true;
    default:
        return false;
    }
}

// Units after which a full stop ends a sentence: spaces and line ends.
bool is_break_after_stop(uint16_t c)
{
    return c == 0x0020 || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
        c == 0x3000 || c == 0x000D || c == 0x000A || c == 0x2028 || c == 0x2029;
}

// Cuts one sentence from position (whose unit is not 0) into token, start and end relative to
// position. The stored units are always the first ones read, so one copy fills the buffer.
u_sentence_token *cut_sentence(u_sentence_token *token, const uint16_t *text, uint32_t position, bool keep_marks)
{
    const uint16_t *at = text + position;
    // stored counts the units kept in the buffer, consumed the units walked over. They differ only
    // when marks are dropped: "Hi. Yo!" gives stored 2 and consumed 4 without marks, 4 and 4 with
    // them.
    uint32_t stored = 0, consumed = 0;
    // A sentence without an end mark is cut at U_SENTENCE_MAX_UNITS units and the next call
    // carries on with the rest.
    while (at[consumed] != 0 && stored < U_SENTENCE_MAX_UNITS) {
        const uint16_t c = at[consumed];
        if (is_final_mark(c)) {
            stored += keep_marks ? 1 : 0;
            consumed++;
            break;
        }
        // The stop and the one blank after it are taken together; further blanks open the next
        // sentence. A stop that is the last unit of the text does not match, so "Hi." keeps its
        // stop even when marks are dropped.
        if ((c == 0x002E || c == 0xFF0E) && at[consumed + 1] != 0 && is_break_after_stop(at[consumed + 1])) {
            stored += keep_marks ? 2 : 0;
            consumed += 2;
            break;
        }
        stored++;
        consumed++;
    }
    // Copied by hand: the string's own copy would measure the whole rest of the text.
    d_ustring *buffer = token->buffer;
    // Room is asked for stored units plus the closing 0. Keeping a stop and its blank can take
    // stored one past U_SENTENCE_MAX_UNITS, so that constant is no upper bound for the buffer.
    if (buffer->capacity < stored + 1 && d_ustring_adjust_size(buffer, stored + 1) == 0)
        return nullptr;   // memory error raised
    memcpy(buffer->buff, at, stored * sizeof(uint16_t));
    buffer->buff[stored] = 0;
    buffer->length = stored;
    token->start = 0;
    // The end is inclusive, so an empty sentence ends one before its start. With marks dropped,
    // the second mark of "?!" gives such a sentence.
    token->end = static_cast<int32_t>(stored) - 1;
    token->consumed = static_cast<int32_t>(consumed);
    return token;
}

u_sentence_token *first_sentence(u_sentence_token *token, const uint16_t *text, bool keep_marks)
{
    if (token == nullptr || text == nullptr || text[0] == 0)
        return nullptr;
    return cut_sentence(token, text, 0, keep_marks);
}

// The walk only moves forward from where the token's sentence ended, so the next position
// lies inside the text, at most at its terminating 0.
u_sentence_token *next_sentence(u_sentence_token *token, const uint16_t *text, bool keep_marks)
{
    if (token == nullptr || text == nullptr || token->start < 0 || token->consumed < 0)
        return nullptr;
    // Start plus consumed, not end plus one, because dropped marks lie behind the end. In "Hi.
    // Yo!" the first sentence is 0-1 with consumed 4, so the second starts at 4. It must be
    // computed before the cut, which overwrites both fields.
    const uint32_t position = static_cast<uint32_t>(token->start) + static_cast<uint32_t>(token->consumed);
    if (text[position] == 0)
        return nullptr;
    if (cut_sentence(token, text, position, keep_marks) == nullptr)
        return nullptr;
    // The cut leaves offsets relative to position; both are moved here to offsets in the whole
    // text. For "Yo" the end goes from 1 to 5.
    token->start = static_cast<int32_t>(position);
    token->end += static_cast<int32_t>(position);
    return token;
}

void release_token(u_sentence_token *token, int32_t owner)
{
    // A call with another owner number changes nothing, whatever the count.
    if (token == nullptr || token->owner != owner)
        return;
    if (token->count >= 2) {
        token->count--;
        return;
    }
    free_d_ustring(token->buffer);
    qv_free(token);
}

}   // namespace

// ---------------------------------------------------------------- life cycle

u_sentence_tkzo *build_u_sentence_tkzo(u_tokenizer_o *segmenter)
{
    auto *tokenizer = static_cast<u_sentence_tkzo *>(qv_alloc0(sizeof(u_sentence_tkzo)));
    if (tokenizer == nullptr)
        return nullptr;
    // The record takes its own use of the segmenter, so the caller's hold is not transferred. A
    // null segmenter is valid and is written as U_SENTENCE_NO_SEGMENTER.
    tokenizer->segmenter = segmenter;
    if (segmenter != nullptr)
        segmenter->count++;
    return tokenizer;
}

void rm_u_sentence_tkzo(u_sentence_tkzo *tokenizer, int32_t owner)
{
    if (tokenizer == nullptr || tokenizer->owner != owner)
        return;
    if (tokenizer->count >= 2) {
        tokenizer->count--;
        return;
    }
    // The segmenter is released under the same owner number as the record, and before the record
    // that points to it is freed.
    rm_u_tokenizer_o(tokenizer->segmenter, owner);
    qv_free(tokenizer);
}

// ---------------------------------------------------------------- files

int write_u_sentence_tkzo(FILE *file, const u_sentence_tkzo *tokenizer)
{
    if (file == nullptr || tokenizer == nullptr)
        return 0;
    u_tokenizer_o *segmenter = tokenizer->segmenter;
    // A segmenter the reader would refuse is not written: the file would not read back.
    if (segmenter != nullptr && (!is_dictionary_u_segmenter_kind(segmenter->type) || segmenter->slots.write == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "%s", unsupported_segmenter_text);
        return 0;
    }
    // The order here is what the reader expects: type, version, segmenter kind, then the
    // segmenter's body. The refusal above comes first, so a refused record leaves nothing in the
    // stream.
    if (qv_write_int32_t(file, U_SENTENCE_TKZO_TYPE) == 0 || qv_write_int32_t(file, U_SENTENCE_TKZO_VERSION) == 0)
        return 0;
    if (segmenter == nullptr)
        return qv_write_int32_t(file, U_SENTENCE_NO_SEGMENTER) != 0 ? 1 : 0;
    if (qv_write_int32_t(file, segmenter->type) == 0)
        return 0;
    return segmenter->slots.write(file, segmenter) != 0 ? 1 : 0;
}

u_sentence_tkzo *read_u_sentence_tkzo(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0, version = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || type != U_SENTENCE_TKZO_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    // The result is not tested here: version starts at 0, which neither of the accepted versions
    // matches.
    qv_try_read_int32_t(file, &version);
    // Version 1 has no kind field and its body follows at once, always read as the Japanese kind.
    // Version 2 names the kind, which may also be U_SENTENCE_NO_SEGMENTER.
    int32_t kind = static_cast<int32_t>(U_SEGMENTER_JAPANESE);
    if (version == 2) {
        if (qv_try_read_int32_t(file, &kind) == 0 ||
            (kind != U_SENTENCE_NO_SEGMENTER && !is_dictionary_u_segmenter_kind(kind))) {
            QV_RAISE(QV_ERR_ERROR, "%s", unsupported_segmenter_text);
            return nullptr;   // there is no segmenter to read the body into
        }
    } else if (version != 1) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    u_tokenizer_o *segmenter = nullptr;
    if (kind != U_SENTENCE_NO_SEGMENTER) {
        segmenter = read_body_u_segmenter(file, static_cast<uint32_t>(kind));
        if (segmenter == nullptr)
            return nullptr;
    }
    u_sentence_tkzo *tokenizer = build_u_sentence_tkzo(segmenter);
    // Without a record nobody holds the segmenter just read, so it is released here, under its own
    // owner number. On success the record's use is the only one.
    if (tokenizer == nullptr)
        rm_u_tokenizer_o(segmenter, segmenter != nullptr ? segmenter->owner : 0);
    return tokenizer;
}

int save_u_sentence_tkzo(const char *path, const u_sentence_tkzo *tokenizer)
{
    if (path == nullptr || tokenizer == nullptr)
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return 0;
    }
    // The type is written by write_file_type as the file's head and again by the record itself,
    // which read_u_sentence_tkzo checks. A failed head skips the record.
    const int written =
        write_file_type(file, 1, U_SENTENCE_TKZO_TYPE) != 0 && write_u_sentence_tkzo(file, tokenizer) != 0;
    // The file is closed even after a failed write, and a failed close counts as a failed save.
    const int closed = p_fclose(file) == 0;
    if (written && closed)
        return 1;
    remove(path);   // a cut file must not be loaded later
    return 0;
}

u_sentence_tkzo *load_u_sentence_tkzo(const char *path)
{
    if (path == nullptr)
        return nullptr;
    // A null path gives null without an error raised; the two texts passed here are for a file
    // that cannot be opened or has another type.
    return tagger_file::load_typed<u_sentence_tkzo, read_u_sentence_tkzo>(
        path, U_SENTENCE_TKZO_TYPE, {"Unable to open %s.\n", "Incorrect file type in %s.\n"});
}

// ---------------------------------------------------------------- sentences

u_sentence_token *init_u_sentence_token()
{
    auto *token = static_cast<u_sentence_token *>(qv_alloc0(sizeof(u_sentence_token)));
    if (token == nullptr)
        return nullptr;
    // U_SENTENCE_BUFFER_ROOM is only a starting size; cut_sentence enlarges the buffer when a
    // sentence needs more.
    token->buffer = init_d_ustring(U_SENTENCE_BUFFER_ROOM);
    if (token->buffer == nullptr) {
        qv_free(token);
        return nullptr;
    }
    return token;
}

u_sentence_token *get_token_u_sentence_tkzo(const u_sentence_tkzo *)
{
    return init_u_sentence_token();
}

u_sentence_token *first_token_u_sentence_tkzo(u_sentence_token *token, const uint16_t *text, const u_sentence_tkzo *)
{
    // Null for an empty text, with the token left as it was.
    return first_sentence(token, text, false);
}

u_sentence_token *next_token_u_sentence_tkzo(u_sentence_token *token, const uint16_t *text, const u_sentence_tkzo *)
{
    return next_sentence(token, text, false);
}

u_sentence_token *first_token_u_sentence_tkzo_with_separator(u_sentence_token *token, const uint16_t *text,
                                                             const u_sentence_tkzo *)
{
    // Marks stay in the buffer and inside start and end, but the sentence borders are the same as
    // without them, because consumed does not depend on the choice.
    return first_sentence(token, text, true);
}

u_sentence_token *next_token_u_sentence_tkzo_with_separator(u_sentence_token *token, const uint16_t *text,
                                                            const u_sentence_tkzo *)
{
    return next_sentence(token, text, true);
}

u_sentence_token *first_u_sentence_token(u_sentence_token *token, const uint16_t *text, const u_tokenizer_o *)
{
    return first_sentence(token, text, false);
}

u_sentence_token *next_u_sentence_token(u_sentence_token *token, const uint16_t *text, const u_tokenizer_o *)
{
    return next_sentence(token, text, false);
}

u_sentence_token *first_u_sentence_token_with_separator(u_sentence_token *token, const uint16_t *text,
                                                        const u_tokenizer_o *)
{
    return first_sentence(token, text, true);
}

u_sentence_token *next_u_sentence_token_with_separator(u_sentence_token *token, const uint16_t *text,
                                                       const u_tokenizer_o *)
{
    return next_sentence(token, text, true);
}

int32_t get_start_u_sentence_token(const u_sentence_token *token)
{
    return token->start;
}

int32_t get_end_u_sentence_token(const u_sentence_token *token)
{
    // Inclusive, so the sentence has end - start + 1 units, which is 0 for an empty one.
    return token->end;
}

uint16_t *get_buff_u_sentence_token(const u_sentence_token *token)
{
    // The next cut overwrites the token's buffer, so text needed later has to be used or copied
    // before stepping on.
    return get_buff_d_ustring(token->buffer);
}

void rm_token_u_sentence_tkzo(u_sentence_token *token, const u_sentence_tkzo *, int32_t owner)
{
    // The tokenizer takes no part: a token holds no reference to it and may be released after it.
    release_token(token, owner);
}

void rm_u_sentence_token(u_sentence_token *token, int32_t owner)
{
    release_token(token, owner);
}

void free_tkz_u_sentence_token(u_sentence_token *token, int32_t owner)
{
    release_token(token, owner);
}
