// The Unicode tokenizer shell and token. The shell only forwards to the kind's slots; the
// token owns its strings, and the UTF-8 parts when a kind made them. split_words lays
// tokens out with one copy per string and no separator.
#include "qvuni/u_tokenizer.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

// Starting room, in units, for a token's strings and for the compound scratch string.
constexpr uint32_t kTokenStringRoom = 100;

// Appends the length units of s (none when s is null) at buffer's length, keeping a 0
// unit after them. false when the buffer could not grow.
bool append_units(d_ustring *buffer, const d_ustring *s)
{
    const uint32_t n = s == nullptr ? 0 : s->length;
    // Added in 64 bits: a length of 4294967290 plus 10 units plus the final 0 is 4294967301, which
    // would wrap to 5 in 32 bits and pass the capacity test below.
    const uint64_t room = static_cast<uint64_t>(buffer->length) + n + 1;
    if (room > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Token buffer too long (%llu units)", static_cast<unsigned long long>(room));
        return false;
    }
    if (buffer->capacity < room && d_ustring_adapt_size(buffer, static_cast<uint32_t>(room)) == 0)
        return false;
    // n is 0 for a null s, so this test also keeps s->buff from being read through a null pointer.
    if (n != 0)
        memcpy(buffer->buff + buffer->length, s->buff, n * sizeof(uint16_t));
    buffer->length += n;
    // The 0 is not counted in length, so the next append overwrites it and the strings lie side by
    // side.
    buffer->buff[buffer->length] = 0;
    return true;
}

// positions is a flat table with one row per token: entry 3 of token 2 is at 2 *
// U_TOKENIZER_POSITIONS_PER_TOKEN + 3. The product is taken in 64 bits, so a large token number is
// refused and does not wrap onto an earlier row.
bool set_position(dl_tab *positions, uint32_t token, uint32_t entry, uint32_t value)
{
    const uint64_t index = static_cast<uint64_t>(token) * U_TOKENIZER_POSITIONS_PER_TOKEN + entry;
    if (index >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Too many tokens (%u)", token);
        return false;
    }
    return set_at_dl_tab(positions, static_cast<uint32_t>(index), static_cast<int32_t>(value)) != nullptr;
}

// Translates a position through the token's offset table. Without a map, or for a negative
// position, the value comes back unchanged; a negative one would turn into a huge index in the
// cast below.
int32_t through_offsets(const utoken *token, int32_t position)
{
    if (token->has_offset_map == 0 || token->offsets == nullptr || position < 0)
        return position;
    return get_at_dl_tab(token->offsets, static_cast<uint32_t>(position));
}

}   // namespace

// ---------------------------------------------------------------- tokenizer shell

u_tokenizer_o *init_u_tokenizer_o()
{
    auto *tokenizer = static_cast<u_tokenizer_o *>(qv_alloc0(sizeof(u_tokenizer_o)));
    if (tokenizer != nullptr)
        tokenizer->slots = u_tokenizer_o_slots{};
    return tokenizer;
}

// Releases the shell alone, without looking at count, owner or slots.
void free_u_tokenizer_o(u_tokenizer_o *tokenizer)
{
    qv_free(tokenizer);
}

void rm_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t owner)
{
    if (tokenizer == nullptr)
        return;
    // A kind with its own rm slot takes over the whole release, the use count included, so the
    // shell must not touch the tokenizer after this call.
    if (tokenizer->slots.rm != nullptr) {
        tokenizer->slots.rm(tokenizer, owner);
        return;
    }
    if (last_use_u_tokenizer_o(tokenizer, owner))
        free_u_tokenizer_o(tokenizer);
}

// Drops one use and tells whether the caller must now free the tokenizer. With count 3, two calls
// by the owner lower it to 2 and then 1 and give false; the third gives true and leaves count at
// 1. Another owner's call changes nothing.
bool last_use_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t owner)
{
    if (tokenizer == nullptr || tokenizer->owner != owner)
        return false;
    if (tokenizer->count < 2)
        return true;
    tokenizer->count--;
    return false;
}

utoken *first_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    if (QV_FAILED(tokenizer != nullptr) || QV_FAILED(tokenizer->slots.first_token != nullptr))
        return nullptr;
    return tokenizer->slots.first_token(tokenizer, token, text);
}

utoken *next_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    if (QV_FAILED(tokenizer != nullptr) || QV_FAILED(tokenizer->slots.next_token != nullptr))
        return nullptr;
    // The shell has no values for the last three arguments and passes 0 for each.
    return tokenizer->slots.next_token(tokenizer, token, text, 0, 0, 0);
}

utoken *get_token_u_tokenizer_o(u_tokenizer_o *tokenizer)
{
    if (QV_FAILED(tokenizer != nullptr) || QV_FAILED(tokenizer->slots.getToken != nullptr))
        return nullptr;
    return tokenizer->slots.getToken(tokenizer);
}

void rm_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, int32_t owner)
{
    if (QV_FAILED(tokenizer != nullptr) || QV_FAILED(tokenizer->slots.rmToken != nullptr))
        return;
    tokenizer->slots.rmToken(tokenizer, token, owner);
}

// Fills one row of positions per token: start, end, then a start and a length within buffer for
// text, info and compound. Returns the number of complete rows, or 0 after a failure. buffer is
// emptied first but positions is not, so only the returned count tells which rows belong to this
// call.
uint32_t split_words_u_tokenizer_o(d_ustring *buffer, dl_tab *positions, const uint16_t *text,
                                   u_tokenizer_o *tokenizer, utoken *token)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(positions != nullptr) || QV_FAILED(token != nullptr))
        return 0;
    clear_d_ustring(buffer);
    // One scratch string serves all the tokens; the loop leaves by break on failure, so the free
    // after it is reached either way.
    d_ustring *compound = init_d_ustring(kTokenStringRoom);
    if (compound == nullptr)
        return 0;
    uint32_t n = 0;
    bool ok = true;
    utoken *t = first_token_u_tokenizer_o(tokenizer, token, text);
    while (t != nullptr) {
        // The order matters: each string's start is buffer->length read before that string is
        // appended. For a first token with text "ab" and info "xyz", entries 2 to 5 become 0, 2,
        // 2, 3, and the next string starts at 5. The && chain stops at the first step that fails.
        ok = set_position(positions, n, 0, static_cast<uint32_t>(start_utoken(t))) &&
             set_position(positions, n, 1, static_cast<uint32_t>(end_utoken(t))) &&
             set_position(positions, n, 2, buffer->length) && append_units(buffer, t->text) &&
             set_position(positions, n, 3, t->text == nullptr ? 0 : t->text->length) &&
             set_position(positions, n, 4, buffer->length) && append_units(buffer, t->info) &&
             set_position(positions, n, 5, t->info == nullptr ? 0 : t->info->length);
        // Test the flag first: is_compound_utoken also gives 0 when it could not copy.
        if (ok && t->is_compound != 0)
            ok = is_compound_utoken(compound, t) != 0 && set_position(positions, n, 6, buffer->length) &&
                 append_units(buffer, compound) &&
                 set_position(positions, n, 7, compound->length);
        else if (ok)
            ok = set_position(positions, n, 6, QV_NONE) && set_position(positions, n, 7, 0);
        // Leaving before n++ keeps a half-written row out of the count.
        if (!ok)
            break;
        n++;
        t = next_token_u_tokenizer_o(tokenizer, token, text);
    }
    free_d_ustring(compound);
    return ok ? n : 0;
}

int serialize_to_file_u_tokenizer_o(FILE *, u_tokenizer_o *)
{
    QV_RAISE(QV_ERR_ERROR, "Implement me, if you dare.\n");
    return 0;
}

u_tokenizer_o *offset_pointers_u_tokenizer_o(const u_tokenizer_o *image, uint64_t offset, int direction)
{
    return offset_pointers_u_tokenizer_o_with_plmr(image, offset, direction, nullptr);
}

u_tokenizer_o *offset_pointers_u_tokenizer_o_with_plmr(const u_tokenizer_o *, uint64_t, int, plmr *)
{
    QV_RAISE(QV_ERR_ERROR, "Implement me, please.\n");
    return nullptr;
}

// Covers the ASCII letters only: 0xE9 (é) gives 0.
int is_alphabet_u_tokenizer_o(uint16_t unit)
{
    return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') ? 1 : 0;
}

// The conditional applies to the whole || expression, so '7' and 'q' give 1, while '_' gives 0.
int is_english_u_tokenizer_o(uint16_t unit)
{
    return is_alphabet_u_tokenizer_o(unit) != 0 || (unit >= '0' && unit <= '9') ? 1 : 0;
}

// ---------------------------------------------------------------- tokens

utoken *init_utoken()
{
    auto *token = static_cast<utoken *>(qv_alloc0(sizeof(utoken)));
    if (token == nullptr)
        return nullptr;
    token->text = init_d_ustring(kTokenStringRoom);
    token->info = init_d_ustring(kTokenStringRoom);
    token->compound = init_d_ustring(kTokenStringRoom);
    if (token->text == nullptr || token->info == nullptr || token->compound == nullptr) {
        // A partly built token goes through rm_utoken too, so the knowledge of what a token owns
        // stays in one place.
        rm_utoken(token, 0);
        return nullptr;
    }
    return token;
}

// Resets the positions, the compound flag and the kind's state. The strings keep their old
// contents, so compound means something only while is_compound is set.
void clear_utoken(utoken *token)
{
    if (QV_FAILED(token != nullptr))
        return;
    token->start = 0;
    token->end = 0;
    token->is_compound = 0;
    token->kind_state = 0;
}

void rm_utoken(utoken *token, int32_t owner)
{
    if (token == nullptr)
        return;
    // While more than one use is left, only the matching owner lowers the count. At 1 or below the
    // token is freed whichever owner is passed.
    if (token->count > 1) {
        if (token->owner == owner)
            token->count--;
        return;
    }
    free_d_ustring(token->text);
    free_d_ustring(token->info);
    free_d_ustring(token->compound);
    // offsets is the mark that a kind has added the UTF-8 parts: a kind that sets any of them must
    // set offsets as well, or they are not released here.
    if (token->offsets != nullptr) {
        free_d_ustring(token->ucs2_text);
        free_dl_tab(token->offsets);
        free_d_string(token->utf8_text);
        free_d_string(token->utf8_info);
        free_d_string(token->utf8_compound);
    }
    qv_free(token);
}

// Copies the positions, numbers, kind fields and text. info, compound, is_compound, type and the
// offset table stay as they were in destination. start and end are copied raw, not passed through
// the source's offsets.
int cp_utoken(utoken *destination, const utoken *source)
{
    if (QV_FAILED(destination != nullptr) || QV_FAILED(source != nullptr) || QV_FAILED(destination->text != nullptr))
        return 0;
    destination->start = source->start;
    destination->end = source->end;
    destination->token_number = source->token_number;
    destination->word_number = source->word_number;
    destination->kind_byte = source->kind_byte;
    destination->length = source->length;
    destination->kind_value = source->kind_value;
    destination->kind_state = source->kind_state;
    // A null or empty source text counts as a success and empties the destination's text, so no
    // text from an earlier token stays behind.
    if (source->text == nullptr || source->text->length == 0) {
        clear_d_ustring(destination->text);
        return 1;
    }
    return strncpy_d_ustring(destination->text, source->text->buff, source->text->length);
}

uint16_t *get_string_buff_utoken(const utoken *token)
{
    return token == nullptr || token->text == nullptr ? nullptr : get_buff_d_ustring(token->text);
}

uint16_t *get_info_buff_utoken(const utoken *token)
{
    return token == nullptr || token->info == nullptr ? nullptr : get_buff_d_ustring(token->info);
}

// Uses the same mark as rm_utoken: without offsets the token has no UTF-8 text to give.
char *get_utf_string_utoken(const utoken *token)
{
    if (token == nullptr || token->offsets == nullptr || token->utf8_text == nullptr)
        return nullptr;
    return get_buff_d_string(token->utf8_text);
}

int is_compound_utoken(d_ustring *out, const utoken *token)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(token != nullptr))
        return 0;
    if (token->is_compound == 0)
        return 0;
    // A compound token with an empty compound string still gives 1, with out emptied, so
    // split_words records a real start with length 0 for it and not QV_NONE.
    if (token->compound == nullptr || token->compound->length == 0) {
        clear_d_ustring(out);
        return 1;
    }
    return strncpy_d_ustring(out, token->compound->buff, token->compound->length);
}

// Gives the position after the offset map, where token->start holds the raw one. token must not be
// null.
int32_t start_utoken(const utoken *token)
{
    return through_offsets(token, token->start);
}

int32_t end_utoken(const utoken *token)
{
    return through_offsets(token, token->end);
}

int32_t get_utoken_type(const utoken *token)
{
    return token->type;
}
