// The byte-text wrapper of the Unicode segmenters: record, token data, the token stream that
// maps Unicode tokens back to input bytes, the body file in both layouts, and the memory
// image operations, which refuse (no segmenter has an image).
#include "qvcjk/chinese_tokenizer/chinese_tkzo.h"

#include <cstring>
#include <string_view>

#include "qvcjk/u_segmenter_kinds.h"
#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/token.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"

namespace {

const char kNoImage[] = "Chinese tokenizer: the wrapped Unicode tokenizer has no memory image\n";

// Writing and reading ask the same list, so no kind is written that the reader would turn away.
bool accepted_kind(uint32_t tag)
{
    return tag == U_SEGMENTER_CHINESE_UTF8 || tag == U_SEGMENTER_JAPANESE || tag == U_SEGMENTER_KOREAN ||
           tag == U_SEGMENTER_THAI;
}

int32_t encoding_of(const chinese_tkzo *tkzo)
{
    // A record fresh from init_chinese_tkzo holds 0 and so reads UTF-8. The field itself stays 0
    // and is written to files as 0.
    return tkzo->input_encoding == 0 ? QV_ENCODING_UTF8 : static_cast<int32_t>(tkzo->input_encoding);
}

// The text as UCS-2 with each unit's input offset, and one entry more: the input's length.
bool convert(const chinese_tkzo *tkzo, chinese_token_data *d, const char *text, uint64_t length)
{
    const int32_t encoding = encoding_of(tkzo);
    if (encoding == QV_ENCODING_UTF8)
        return touni_map_chmap(d->ucs2, d->offsets, text, length, encoding, tkzo->map) == 1;
    if (touni_chmap(d->ucs2, text, length, encoding, tkzo->map) == 0)
        return false;
    const uint32_t n = last_c_d_ustring(d->ucs2);
    // One unit per byte: the unit's place is its byte's. Otherwise bytes cannot be told.
    if (n != length) {
        QV_RAISE(QV_ERR_WARNING, "Positions can only be returned for UTF-8. Source encoding is '%s'",
                 id_to_iso_char_qv_encoding(encoding));
        return false;
    }
    if (!dl_tab_adjust_size(d->offsets, n + 1))
        return false;
    int32_t *offsets = get_pointer_dl_tab(d->offsets);
    // The bound is inclusive, so the closing entry n, the input's length, is filled as well.
    for (uint32_t i = 0; i <= n; i++)
        offsets[i] = static_cast<int32_t>(i);
    return true;
}

// Fills t from the first Unicode token from u on whose bounds lie in the text; null at the
// end, which closes the stream until the next first token (the segmenter's token stays with
// ours for the next text).
token *fill_mapped_token(chinese_tkzo *tkzo, token *t, chinese_token_data *d, const char *text, utoken *u)
{
    const uint32_t n = last_c_d_ustring(d->ucs2);
    const uint16_t *units = get_buff_d_ustring(d->ucs2);
    for (; u != nullptr; u = next_token_u_tokenizer_o(tkzo->tokenizer, d->current, units)) {
        // A segmenter's bounds outside its text are passed over, never followed into memory.
        if (u->start < 0 || u->end < u->start || static_cast<uint32_t>(u->end) >= n)
            continue;
        const int32_t start = get_at_dl_tab(d->offsets, static_cast<uint32_t>(u->start));
        // u->end is inclusive, and so is the byte end: one less than the offset of the next unit.
        // For one ASCII letter, a three-byte character and another letter the offsets are 0, 1, 4;
        // the middle token covers bytes 1 to 3, and the last one, with no next unit, ends at 5 - 1
        // = 4.
        const int64_t end = static_cast<uint32_t>(u->end) + 1 < n
                                ? static_cast<int64_t>(get_at_dl_tab(d->offsets, static_cast<uint32_t>(u->end) + 1)) - 1
                                : static_cast<int64_t>(d->length) - 1;
        if (start < 0 || end < start || static_cast<uint64_t>(end) >= d->length)
            continue;
        if (memcpy_d_string(t->text, text + start, static_cast<uint64_t>(end - start + 1)) == 0)
            break;
        t->start = start;
        t->end = static_cast<int32_t>(end);
        // Without the clear, a token that has no info would show that of the token before it.
        if (u->info != nullptr && last_c_d_ustring(u->info) > 0)
            ucs2_to_utf8_d_string_with_len(d->info, get_buff_d_ustring(u->info), last_c_d_ustring(u->info));
        else
            clear_d_string(d->info);
        return t;
    }
    // A length of 0 is the mark of a closed stream, which next_token_chinese_tkzo tests before it
    // asks the segmenter again.
    d->length = 0;
    return nullptr;
}

void free_token_data(chinese_token_data *data)
{
    rm_chinese_token_data(data, 0);
}

// The token data of a stream that can run: a non-empty text, a segmenter, our own token.
chinese_token_data *stream_data(const chinese_tkzo *tkzo, token *t, const char *text)
{
    if (text == nullptr || text[0] == 0 || tkzo == nullptr || tkzo->tokenizer == nullptr || t == nullptr)
        return nullptr;
    // The cast holds only for a token made by get_token_chinese_tkzo; its kind_data is not checked
    // further.
    return static_cast<chinese_token_data *>(t->kind_data);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

chinese_tkzo *init_chinese_tkzo()
{
    return static_cast<chinese_tkzo *>(qv_alloc0(sizeof(chinese_tkzo)));
}

void set_u_tokenizer_o_chinese_tkzo(chinese_tkzo *tkzo, u_tokenizer_o *tokenizer)
{
    // Setting the same segmenter again must not release it, or the record would keep a pointer to
    // what it has just given up.
    if (tkzo == nullptr || tkzo->tokenizer == tokenizer)
        return;
    // The use count is not raised for the new segmenter: the record takes over the caller's use
    // and gives it back here or in rm_chinese_tkzo.
    if (tkzo->tokenizer != nullptr)
        rm_u_tokenizer_o(tkzo->tokenizer, tkzo->tokenizer->owner);
    tkzo->tokenizer = tokenizer;
}

void set_chmap_chinese_tkzo(chinese_tkzo *tkzo, chmap *map)
{
    if (tkzo == nullptr || tkzo->map == map)
        return;
    // Same ownership as for the segmenter: the old map is released with its own owner value and
    // the new one is taken over.
    if (tkzo->map != nullptr)
        rm_chmap(tkzo->map, tkzo->map->top.owner);
    tkzo->map = map;
}

void set_input_encoding_chinese_tkzo(chinese_tkzo *tkzo, uint32_t encoding)
{
    if (tkzo != nullptr)
        tkzo->input_encoding = encoding;
}

void rm_chinese_tkzo(chinese_tkzo *tkzo, int32_t owner)
{
    if (!release_owned_use_record(tkzo, owner))
        return;
    // Setting null releases each member through its setter, which must happen before the record
    // holding the pointers is freed.
    set_u_tokenizer_o_chinese_tkzo(tkzo, nullptr);
    set_chmap_chinese_tkzo(tkzo, nullptr);
    qv_free(tkzo);
}

// ---------------------------------------------------------------- tokens

chinese_token_data *init_chinese_token_data()
{
    auto *d = static_cast<chinese_token_data *>(qv_alloc0(sizeof(chinese_token_data)));
    if (d == nullptr)
        return nullptr;
    d->ucs2 = init_d_ustring(100);
    d->offsets = init_dl_tab(100);
    d->info = init_d_string(100);
    // The record was allocated zeroed, so after a partial failure the members not made are null,
    // not garbage, when rm_chinese_token_data goes over them.
    if (d->ucs2 == nullptr || d->offsets == nullptr || d->info == nullptr) {
        rm_chinese_token_data(d, 0);
        return nullptr;
    }
    return d;
}

void clear_chinese_token_data(chinese_token_data *data)
{
    if (data == nullptr)
        return;
    // current is left alone on purpose of reuse: first_token_chinese_tkzo calls this for every
    // text and keeps the segmenter's token.
    clear_d_ustring(data->ucs2);
    clear_dl_tab(data->offsets);
    clear_d_string(data->info);
    data->length = 0;
}

void rm_chinese_token_data(chinese_token_data *data, int32_t)
{
    if (data == nullptr)
        return;
    // current is not released here, as that takes the segmenter, which this function does not get;
    // rm_token_chinese_tkzo does it beforehand.
    free_d_ustring(data->ucs2);
    free_dl_tab(data->offsets);
    free_d_string(data->info);
    qv_free(data);
}

token *get_token_chinese_tkzo(chinese_tkzo *)
{
    return init_token_with_kind_data(init_chinese_token_data);
}

void rm_token_chinese_tkzo(chinese_tkzo *tkzo, token *t, int32_t owner)
{
    if (t == nullptr || owner != t->owner)
        return;
    auto *d = static_cast<chinese_token_data *>(t->kind_data);
    // Only the last user drops the segmenter's token, since the others share the same data. It
    // takes the live segmenter to do so, therefore tokens have to be removed before the
    // chinese_tkzo they came from.
    if (t->count <= 1 && d != nullptr && d->current != nullptr) {
        if (tkzo != nullptr && tkzo->tokenizer != nullptr)
            rm_token_u_tokenizer_o(tkzo->tokenizer, d->current, d->current->owner);
        d->current = nullptr;
    }
    rm_token_with_kind_data(t, owner, free_token_data);
}

const char *info_chinese_token(const token *t)
{
    if (t == nullptr || t->kind_data == nullptr)
        return nullptr;
    // The string belongs to the token and is rewritten by the next one, so a caller that needs it
    // longer must copy it.
    return get_buff_d_string(static_cast<const chinese_token_data *>(t->kind_data)->info);
}

token *first_token_chinese_tkzo(chinese_tkzo *tkzo, token *t, const char *text)
{
    chinese_token_data *d = stream_data(tkzo, t, text);
    if (d == nullptr)
        return nullptr;
    clear_chinese_token_data(d);
    // The text ends at its first zero byte. The length is set before the conversion, which needs
    // it, and goes back to 0 on failure so that the stream counts as closed.
    d->length = strlen(text);
    if (!convert(tkzo, d, text, d->length)) {
        d->length = 0;
        return nullptr;
    }
    // The segmenter's token lives as long as ours: one allocation per token record, not per text.
    if (d->current == nullptr && (d->current = get_token_u_tokenizer_o(tkzo->tokenizer)) == nullptr)
        return nullptr;
    utoken *u = first_token_u_tokenizer_o(tkzo->tokenizer, d->current, get_buff_d_ustring(d->ucs2));
    return fill_mapped_token(tkzo, t, d, text, u);
}

token *next_token_chinese_tkzo(chinese_tkzo *tkzo, token *t, const char *text)
{
    chinese_token_data *d = stream_data(tkzo, t, text);
    if (d == nullptr)
        return nullptr;
    // No segmenter token means that no stream was started, and length 0 that it has ended. text
    // must be the one given to first_token_chinese_tkzo, because the stored offsets are applied to
    // it again.
    if (d->current == nullptr || d->length == 0)
        return nullptr;
    utoken *u = next_token_u_tokenizer_o(tkzo->tokenizer, d->current, get_buff_d_ustring(d->ucs2));
    return fill_mapped_token(tkzo, t, d, text, u);
}

// ---------------------------------------------------------------- files

int write_chinese_tkzo(chinese_tkzo *tkzo, FILE *file)
{
    if (tkzo == nullptr || file == nullptr || tkzo->tokenizer == nullptr || tkzo->tokenizer->slots.write == nullptr)
        return 0;
    const auto kind = static_cast<uint32_t>(tkzo->tokenizer->type);
    if (!accepted_kind(kind)) {
        QV_RAISE(QV_ERR_ERROR, "utkzo file is not supported\n");
        return 0;
    }
    if (tkzo->map == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Chinese tokenizer without its character map: not written\n");
        return 0;
    }
    const int32_t stamp = get_qv_write_time_stamp();
    // A stamp of 0 selects the current layout; only a non-zero stamp below the limit selects the
    // older one.
    if (stamp != 0 && stamp < CHINESE_TKZO_OLD_LAYOUT_BEFORE) {
        // The older layout names no kind: its readers take a UTF-8 Chinese dictionary only.
        if (kind != U_SEGMENTER_CHINESE_UTF8) {
            QV_RAISE(QV_ERR_ERROR, "utkzo file is not supported\n");
            return 0;
        }
        // The older layout has no tag, version or cookie: encoding, segmenter body, map. The &&
        // chain keeps this order and stops at the first failed write.
        return qv_write_int32_t(file, static_cast<int32_t>(tkzo->input_encoding)) &&
               tkzo->tokenizer->slots.write(file, tkzo->tokenizer) == 1 && write_chmap(file, tkzo->map) == 1;
    }
    if (!qv_write_int32_t(file, static_cast<int32_t>(CHINESE_TKZO_TAG)) ||
        !qv_write_int32_t(file, CHINESE_TKZO_VERSION))
        return 0;
    int32_t cookie = 0;
    // A record already written to this file is stored as tag, version and cookie alone; the reader
    // finds the object again by that cookie.
    if (already_cooked_write_file_cookies(file, tkzo, &cookie))
        return write_cookie_file_cookies(file, cookie);
    cookie = get_new_write_cookie_file_cookies(file, tkzo);
    // The kind goes before the segmenter's body because the reader needs it to choose how to read
    // that body. The order here has to match read_chinese_tkzo and read_members.
    return cookie >= 0 && write_cookie_first_time_file_cookies(file, cookie) &&
           qv_write_int32_t(file, static_cast<int32_t>(tkzo->input_encoding)) &&
           qv_write_int32_t(file, static_cast<int32_t>(kind)) &&
           tkzo->tokenizer->slots.write(file, tkzo->tokenizer) == 1 && write_chmap(file, tkzo->map) == 1;
}

namespace {

// The wrapped segmenter of kind tag and the map after it, into a new record of use count 1.
chinese_tkzo *read_members(FILE *file, uint32_t encoding, uint32_t kind)
{
    if (!accepted_kind(kind)) {
        QV_RAISE(QV_ERR_ERROR, "utkzo file is not supported\n");
        return nullptr;
    }
    chinese_tkzo *tkzo = init_chinese_tkzo();
    if (tkzo == nullptr)
        return nullptr;
    tkzo->count = 1;
    tkzo->input_encoding = encoding;
    tkzo->tokenizer = read_body_u_segmenter(file, kind);
    // The map follows the segmenter in the stream, so it is read only after that succeeded. A null
    // map thus stands for either failure, and the removal below releases whatever was read.
    tkzo->map = tkzo->tokenizer != nullptr ? read_chmap(file) : nullptr;
    if (tkzo->map == nullptr) {
        rm_chinese_tkzo(tkzo, tkzo->owner);
        return nullptr;
    }
    return tkzo;
}

}  // namespace

chinese_tkzo *read_chinese_tkzo(FILE *file)
{
    int32_t first = 0;
    if (file == nullptr || qv_try_read_int32_t(file, &first) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", CHINESE_TKZO_TRUNCATED);
        return nullptr;
    }
    // The first number decides the layout: the tag opens the current one, anything else is tried
    // as the encoding of the older one.
    if (static_cast<uint32_t>(first) != CHINESE_TKZO_TAG) {
        // The older layout opens with the input encoding; 0 stands for UTF-8 as in the record.
        if (first != 0 && std::string_view(id_to_iso_char_qv_encoding(first)) == "xx") {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(first));
            return nullptr;
        }
        return read_members(file, static_cast<uint32_t>(first), U_SEGMENTER_CHINESE_UTF8);
    }
    int32_t version = 0;
    if (qv_try_read_int32_t(file, &version) == 0 || version != CHINESE_TKZO_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    int32_t first_time = 0;
    const int32_t cookie = read_cookie(file, &first_time);
    if (cookie < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", CHINESE_TKZO_TRUNCATED);
        return nullptr;
    }
    // The body was read earlier from this file, so the same record is shared. Raising its count
    // gives this caller a use of its own to release.
    if (first_time == 0) {
        auto *seen = static_cast<chinese_tkzo *>(get_typed_object_from_file_cookies(cookie, CHINESE_TKZO_TAG, file));
        if (seen != nullptr)
            seen->count++;
        return seen;
    }
    int32_t encoding = 0;
    int32_t kind = 0;
    if (qv_try_read_int32_t(file, &encoding) == 0 || qv_try_read_int32_t(file, &kind) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", CHINESE_TKZO_TRUNCATED);
        return nullptr;
    }
    chinese_tkzo *tkzo = read_members(file, static_cast<uint32_t>(encoding), static_cast<uint32_t>(kind));
    // Registered under its cookie so that later references in the file find it. If that fails the
    // new record is released, since a later reference could not be resolved.
    if (tkzo != nullptr && add_typed_object_file_cookies(cookie, tkzo, CHINESE_TKZO_TAG, file) == 0) {
        rm_chinese_tkzo(tkzo, tkzo->owner);
        return nullptr;
    }
    return tkzo;
}

// ---------------------------------------------------------------- memory images

uint64_t mem_chinese_tkzo(const chinese_tkzo *)
{
    // The image functions that return a size give 0 along with the error, and those that return a
    // record give null.
    QV_RAISE(QV_ERR_ERROR, "%s", kNoImage);
    return 0;
}

uint64_t serialize_chinese_tkzo(void *, const chinese_tkzo *)
{
    QV_RAISE(QV_ERR_ERROR, "%s", kNoImage);
    return 0;
}

uint64_t serialize_to_file_chinese_tkzo(FILE *, const chinese_tkzo *)
{
    QV_RAISE(QV_ERR_ERROR, "%s", kNoImage);
    return 0;
}

chinese_tkzo *offset_pointers_chinese_tkzo_with_plmr(const chinese_tkzo *, const image_extent *, plmr *)
{
    QV_RAISE(QV_ERR_ERROR, "%s", kNoImage);
    return nullptr;
}

chinese_tkzo *offset_pointers_chinese_tkzo(const chinese_tkzo *image, const image_extent *extent)
{
    // Hands over to the variant with a plmr, which raises the error, so it is reported once.
    return offset_pointers_chinese_tkzo_with_plmr(image, extent, nullptr);
}
