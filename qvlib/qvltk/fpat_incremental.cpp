// Incremental phrase matching: the whole-text pass cut into resumable steps. Bytes come
// from the text, or, with a tokenizer, from a ring of the word string that tokens are
// pulled into only when the forward walk needs the next byte.
#include "qvltk/fpat_incremental.h"

#include <cctype>
#include <cstring>

#include "qvltk/fpat.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

tokenizer_o *tokenizer_of(const fpat_state *st)
{
    return st->matcher != nullptr ? st->matcher->tokenizer : nullptr;
}

// The tokenizer is reached through the matcher, so this must run while st->matcher is still set
// and valid. It is looked up only when a token is held: once the token has gone back, later calls
// no longer read the matcher.
void give_back_walkers(fpat_state *st)
{
    st->fwd_iter.release();
    st->rev_iter.release();
    if (st->token != nullptr) {
        tokenizer_o *tk = tokenizer_of(st);
        if (tk != nullptr && tk->slots.rmToken != nullptr)
            rmToken_tokenizer_o(tk, st->token, st->token->owner);
        else
            rm_token(st->token, st->token->owner);
        st->token = nullptr;
    }
}

// One byte into the ring at absolute position ring_len; the oldest goes once it is full.
inline void ring_put(fpat_state *st, unsigned char b, int32_t offset)
{
    // Positions are absolute and are reduced to a slot only here and at the reads. With ring_size
    // 4 and ring_len 5 the byte goes into slot 1, ring_dropped becomes 2 and ring_len 6, so
    // positions 2 to 5 stay readable.
    const size_t at = st->ring_len % st->ring_size;
    get_buff_d_string(st->ring)[at] = static_cast<char>(b);
    get_pointer_dl_tab(st->ring_pos)[at] = offset;
    if (st->ring_len >= st->ring_size)
        st->ring_dropped++;
    st->ring_len++;
}

unsigned char separator_of(const fpat_state *st)
{
    return st->matcher->separator != 0 ? st->matcher->separator : '/';
}

// Tokens are pulled until position p is in the ring; false at the end of the input.
bool pull_tokens(fpat_state *st, uint32_t p)
{
    tokenizer_o *tk = tokenizer_of(st);
    while (p >= st->ring_len) {
        // tokens_done is kept in the state so that the tokenizer is not asked again once it has
        // reported the end.
        if (st->tokens_done != 0 || next_token_tokenizer_o(tk, st->token, st->input) == nullptr) {
            st->tokens_done = 1;
            return false;
        }
        add_token_to_ring_buffer(st);
    }
    return true;
}

// The byte at absolute position p, folded to lower case for an insensitive matcher; 0 means the
// end of the input. With a tokenizer, asking for a position beyond the ring pulls more tokens in.
uint32_t byte_at(fpat_state *st, uint32_t p)
{
    uint32_t b = 0;
    if (tokenizer_of(st) == nullptr) {
        b = static_cast<unsigned char>(st->input[p]);
    } else if (p < st->ring_dropped) {
        // The byte has been overwritten. It reads as "?", and the callback hears of it only when
        // the backward scan asked, once for each such byte.
        if (st->in_backward != 0 && st->match_cb != nullptr)
            st->match_cb(st->ring_dropped, st->ring_len, st->match_cb_data);
        b = '?';
    } else if (p < st->ring_len || pull_tokens(st, p)) {
        b = static_cast<unsigned char>(get_buff_d_string(st->ring)[p % st->ring_size]);
    }
    return st->case_insensitive != 0 ? static_cast<uint32_t>(tolower(static_cast<int>(b))) : b;
}

// Position p must still be in the ring: nothing checks it here, and an overwritten slot would give
// the offset of a later byte.
int32_t text_offset_at(const fpat_state *st, uint32_t p)
{
    return get_pointer_dl_tab(st->ring_pos)[p % st->ring_size];
}

// Resumes the backward scan at back_pos; 1 with an occurrence, else 0 (the scan is over).
int scan_backward(fpat_state *st)
{
    uint32_t r = static_cast<uint32_t>(st->rstate), sum = static_cast<uint32_t>(st->sum);
    // j is signed and 64 bits wide so that it can pass below 0. After an occurrence starting at
    // position 0, back_pos is -1 and the resumed loop ends at once.
    for (int64_t j = st->back_pos; j >= 0; j--) {
        const uint32_t b = byte_at(st, static_cast<uint32_t>(j));
        if (!st->rev_iter.step(r, b, sum))
            break;
        const int32_t type = st->rev_iter.type(r);
        if (type == 0)
            continue;
        if (tokenizer_of(st) == nullptr) {
            st->match_start = static_cast<int32_t>(j);
            st->match_end = static_cast<int32_t>(st->pos);
        } else {
            // The word string has a separator at both ends of a match, and separators carry offset
            // 0, so the offsets are read one byte inside. For "a cat" split into two words the
            // ring holds "/a/cat/"; a match of "/cat/" has j = 2 and pos = 6, and positions 3 and
            // 5 give the text offsets 2 and 4.
            st->match_start = text_offset_at(st, static_cast<uint32_t>(j + 1));
            st->match_end = text_offset_at(st, st->pos - 1);
        }
        // A reversed automaton with outputs gives the information as the sum gathered along the
        // path; without outputs it is the final type itself.
        st->match_info = st->rev_iter.has_outputs() ? static_cast<int32_t>(sum) : type;
        // Everything the scan needs to go on is saved, so the next call continues with longer
        // occurrences that end at the same byte.
        st->back_pos = static_cast<int32_t>(j - 1);
        st->rstate = static_cast<int32_t>(r);
        st->sum = static_cast<int32_t>(sum);
        st->in_backward = 1;
        return 1;
    }
    st->in_backward = 0;
    return 0;
}

}  // namespace

fpat_state *init_fpat_state()
{
    auto *st = static_cast<fpat_state *>(qv_alloc0(sizeof(fpat_state)));
    if (st == nullptr)
        return nullptr;
    st->ring_size = FPAT_STATE_RING_SIZE;
    st->ring = init_d_string(FPAT_STATE_RING_SIZE);
    st->ring_pos = init_dl_tab(FPAT_STATE_RING_SIZE);
    if (st->ring == nullptr || st->ring_pos == nullptr) {
        free_fpat_state(st);
        return nullptr;
    }
    st->warnings = 1;
    // The default callbacks take the state as their data, because they read its warnings switch.
    st->token_cb = default_oversize_token_cb;
    st->token_cb_data = st;
    st->match_cb = default_oversize_match_cb;
    st->match_cb_data = st;
    return st;
}

void free_fpat_state(fpat_state *state)
{
    if (state == nullptr)
        return;
    give_back_walkers(state);
    free_d_string(state->ring);
    free_dl_tab(state->ring_pos);
    qv_free(state);
}

// Ends the current match but keeps the settings: ring buffers and their size, warnings and
// callbacks. The walkers go back first, since the memset wipes the matcher pointer needed to
// return the token.
void clear_fpat_state(fpat_state *state)
{
    if (QV_FAILED(state != nullptr))
        return;
    give_back_walkers(state);
    fpat_state kept = *state;
    memset(static_cast<void *>(state), 0, sizeof(*state));
    state->ring_size = kept.ring_size;
    state->ring = kept.ring;
    state->ring_pos = kept.ring_pos;
    state->warnings = kept.warnings;
    state->token_cb = kept.token_cb;
    state->token_cb_data = kept.token_cb_data;
    state->match_cb = kept.match_cb;
    state->match_cb_data = kept.match_cb_data;
}

// Sets the ring's capacity in bytes, 0 counting as 1. The ring is emptied because a position's
// slot depends on the size: position 10 is slot 2 of 8 but slot 10 of 16. The scan position is not
// reset, so call this before first_match_inc_fpat, which keeps the size.
int set_ringbuffer_size_fpat_state(fpat_state *state, size_t size)
{
    if (QV_FAILED(state != nullptr))
        return 0;
    if (size == 0)
        size = 1;
    if (size > UINT32_MAX / 2)
        size = UINT32_MAX / 2;   // absolute positions are 32-bit
    if (d_string_adjust_size(state->ring, size + 1) == 0 ||
        dl_tab_adjust_size(state->ring_pos, static_cast<uint32_t>(size)) == 0)
        return 0;
    state->ring_size = size;
    set_last_char_pos_d_string(state->ring, 0);
    get_buff_d_string(state->ring)[0] = 0;
    memset(get_pointer_dl_tab(state->ring_pos), 0, size * sizeof(int32_t));
    state->ring_dropped = 0;
    state->ring_len = 0;
    return 1;
}

// Makes the destination an independent scan at the same point. The matcher and the text are
// shared, not copied, so they must outlast both scans. On failure the destination is left cleared
// and 0 is returned.
int copy_fpat_state(fpat_state *destination, const fpat_state *source)
{
    if (QV_FAILED(destination != nullptr) || QV_FAILED(source != nullptr) || destination == source)
        return 0;
    clear_fpat_state(destination);
    // The ring is sized first: a refused resize leaves the destination cleared and sound.
    if (set_ringbuffer_size_fpat_state(destination, source->ring_size) == 0)
        return 0;
    // The destination's own buffers are set aside, because the assignment below overwrites the
    // pointers with the source's. The token and the iterators are then reset for the same reason:
    // releasing them here would release what the source still uses.
    d_string *ring = destination->ring;
    dl_tab *ring_pos = destination->ring_pos;
    *destination = *source;
    destination->ring = ring;
    destination->ring_pos = ring_pos;
    destination->token = nullptr;
    destination->fwd_iter = fpat_any_view();
    destination->rev_iter = fpat_any_view();
    // A default callback reporting to the source would outlive it in the copy.
    if (destination->token_cb == default_oversize_token_cb && destination->token_cb_data == source)
        destination->token_cb_data = destination;
    if (destination->match_cb == default_oversize_match_cb && destination->match_cb_data == source)
        destination->match_cb_data = destination;
    bool ok = true;
    tokenizer_o *tk = tokenizer_of(source);
    if (source->token != nullptr && tk != nullptr) {
        destination->token = tk->slots.cpToken != nullptr ? getToken_tokenizer_o(tk) : nullptr;
        ok = destination->token != nullptr;
        if (ok)
            cpToken_tokenizer_o(tk, destination->token, source->token);
    }
    // Fresh iterators are enough: the automaton states reached are in fstate and rstate, which the
    // assignment has copied.
    if (ok && source->fwd_iter.kind != fpat_any_view::NONE)
        ok = destination->fwd_iter.init(source->matcher->forward) &&
             destination->rev_iter.init(source->matcher->reversed);
    if (!ok) {
        clear_fpat_state(destination);
        return 0;
    }
    // Both rings have the same size, so each slot stands for the same position and the contents
    // can be copied as they lie.
    memcpy(get_buff_d_string(ring), get_buff_d_string(source->ring), source->ring_size);
    memcpy(get_pointer_dl_tab(ring_pos), get_pointer_dl_tab(source->ring_pos), source->ring_size * sizeof(int32_t));
    return 1;
}

// A null callback turns the report off. If default_oversize_token_cb is passed here, data must be
// an fpat_state or null.
void set_oversize_token_callback_fpat_state(fpat_state *state, fpat_state_callback callback, void *data)
{
    if (QV_FAILED(state != nullptr))
        return;
    state->token_cb = callback;
    state->token_cb_data = data;
}

void set_oversize_match_callback_fpat_state(fpat_state *state, fpat_state_callback callback, void *data)
{
    if (QV_FAILED(state != nullptr))
        return;
    state->match_cb = callback;
    state->match_cb_data = data;
}

// Read by the default callbacks only; a callback set by the caller is called whatever the value.
void set_warnings_fpat_state(fpat_state *state, int32_t warnings)
{
    if (QV_FAILED(state != nullptr))
        return;
    state->warnings = warnings;
}

// Appends the current token and a closing separator, which also serves as the opening one of the
// next word. Bytes marked in char_words become words of their own: with "-" marked, "a-b" is
// written as "a/-/b/".
void add_token_to_ring_buffer(fpat_state *state)
{
    const token *t = state->token;
    const unsigned char separator = separator_of(state);
    const uint8_t *marks = state->matcher->char_words_used != 0 ? state->matcher->char_words : nullptr;
    const auto *bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(t->text));
    const uint64_t n = last_c_d_string(t->text);
    const uint32_t written_before = state->ring_len;
    for (uint64_t k = 0; k < n; k++) {
        const unsigned char b = bytes[k];
        // The k-th byte of the token text is taken to lie k bytes after the token's start in the
        // input.
        const int32_t offset = t->start + static_cast<int32_t>(k);
        if (marks != nullptr && marks[b] != 0) {
            if (k > 0)
                ring_put(state, separator, 0);
            if (b == '/') {
                ring_put(state, ' ', offset);
                ring_put(state, 's', offset);
            } else {
                ring_put(state, b, offset);
            }
            if (k + 1 < n)
                ring_put(state, separator, 0);
        } else if (b == '/' && separator == '/') {
            // As in the whole-text word string: a slash inside a word must not read as a
            // word boundary.
            ring_put(state, ' ', offset);
            // Both bytes written for the slash keep its offset, so a match beside them still maps
            // to the right place: "a/b" becomes "a sb" with the offsets 0, 1, 1, 2.
            ring_put(state, 's', offset);
        } else {
            ring_put(state, b, offset);
        }
    }
    ring_put(state, separator, 0);
    // The count includes separators and expanded slashes: in a ring of 4, the token "abcd" writes
    // 5 bytes and its first one is already lost.
    if (state->ring_len - written_before > state->ring_size && state->token_cb != nullptr)
        state->token_cb(static_cast<uint32_t>(t->start), static_cast<uint32_t>(t->end), state->token_cb_data);
}

// Starts a scan and returns its first match. Unions and single-word matchers are refused with 0,
// the same value as for no match; the matcher is then not yet stored, so next_match_inc_fpat gives
// 0 as well.
int first_match_inc_fpat(fpat_state *state, fpat *matcher, const char *text)
{
    if (QV_FAILED(state != nullptr) || QV_FAILED(matcher != nullptr) || QV_FAILED(text != nullptr))
        return 0;
    clear_fpat_state(state);
    if (matcher->member_count != 0 || matcher->single_words != 0)
        return 0;
    state->matcher = matcher;
    state->input = text;
    tokenizer_o *tk = matcher->tokenizer;
    if (tk != nullptr) {
        if (tk->slots.getToken == nullptr || tk->slots.first_token == nullptr || tk->slots.next_token == nullptr)
            return 0;
        state->token = getToken_tokenizer_o(tk);
        if (state->token == nullptr)
            return 0;
    }
    if (!state->fwd_iter.init(matcher->forward) || !state->rev_iter.init(matcher->reversed)) {
        clear_fpat_state(state);
        return 0;
    }
    if (tk != nullptr) {
        state->ring_dropped = 0;
        state->ring_len = 0;
        // The first word needs a separator in front of it too; later words use the one that closes
        // the word before.
        ring_put(state, separator_of(state), 0);
        if (first_token_tokenizer_o(tk, state->token, text) != nullptr)
            add_token_to_ring_buffer(state);
        else
            state->tokens_done = 1;
    }
    state->case_insensitive = is_case_insensitive_fpat(matcher);
    return next_match_inc_fpat(state);
}

// Matches come by end position, and for one end the shortest first. With the entries "ab" and "b"
// over "xab", the forward walk stops at position 2; the first call gives 2-2, the next resumes
// backwards and gives 1-2, and the one after fails on "x" and moves on.
int next_match_inc_fpat(fpat_state *state)
{
    if (QV_FAILED(state != nullptr) || state->matcher == nullptr || state->fwd_iter.kind == fpat_any_view::NONE)
        return 0;
    if (state->in_backward != 0) {
        if (scan_backward(state) == 1)
            return 1;
        // The return with a match skipped the loop's own increment. fstate already accounts for
        // the byte at pos, so reading it again would step the forward automaton twice.
        state->pos++;
    }
    const fpat *m = state->matcher;
    const int32_t *fail = m->fail != nullptr ? get_pointer_dl_tab(m->fail) : nullptr;
    // The count is limited to the table's size, so that falling back has a bound that fits the
    // table.
    const uint32_t fail_count = m->fail == nullptr ? 0 : (m->fail_count < m->fail->size ? m->fail_count : m->fail->size);
    uint32_t ignored = 0;
    for (;; state->pos++) {
        const uint32_t b = byte_at(state, state->pos);
        if (b == 0) {
            // The input is over: nothing more needs the matcher, which may go before the state.
            give_back_walkers(state);
            return 0;
        }
        uint32_t s = static_cast<uint32_t>(state->fstate);
        if (!state->fwd_iter.step(s, b, ignored))
            s = fall_back_fpat_scan(state->fwd_iter, fail, fail_count, s, b);
        state->fstate = static_cast<int32_t>(s);
        if (s == 0 || state->fwd_iter.type(s) == 0)
            continue;
        // The forward automaton only shows that an entry may end at pos. The reversed one starts
        // afresh from state 0 to find where it begins; if it finds nothing, the loop goes on with
        // the next byte.
        state->back_pos = static_cast<int32_t>(state->pos);
        state->rstate = 0;
        state->sum = 0;
        state->in_backward = 1;
        if (scan_backward(state) == 1)
            return 1;
    }
}

// Start and end are text offsets, both inclusive. A failed next_match_inc_fpat leaves the last
// match's values in place, so its result has to be checked first.
void get_match_fpat_state(int32_t *start, int32_t *end, int32_t *info, const fpat_state *state)
{
    if (QV_FAILED(state != nullptr))
        return;
    if (start != nullptr)
        *start = state->match_start;
    if (end != nullptr)
        *end = state->match_end;
    if (info != nullptr)
        *info = state->match_info;
}

// The second argument is not read, and 1 does not mean that a match was found.
int get_match_info_fpat_state(int32_t *info, int32_t, const fpat_state *state)
{
    if (QV_FAILED(state != nullptr))
        return 0;
    if (info != nullptr)
        *info = state->match_info;
    return 1;
}

// start and end are the token's offsets in the text.
void default_oversize_token_cb(uint32_t start, uint32_t end, void *state)
{
    const auto *st = static_cast<const fpat_state *>(state);
    if (st != nullptr && st->warnings != 0)
        QV_RAISE(QV_ERR_WARNING, "Token too large for ring buffer [%u-%u]\n", start, end);
}

// Unlike the token report, the two numbers are absolute ring positions, the oldest byte still held
// and the count written, not text offsets.
void default_oversize_match_cb(uint32_t dropped, uint32_t length, void *state)
{
    const auto *st = static_cast<const fpat_state *>(state);
    if (st != nullptr && st->warnings != 0)
        QV_RAISE(QV_ERR_WARNING, "Attempting to match an item larger than the ring buffer [%u-%u]\n", dropped, length);
}
