// The Korean dictionary tokenizer: the token walk over Latin, Hangul and other runs, the
// token's kind data, the shell of kind 923874, the switches, the roots and the analysis query.
#include "qvcjk/korean/k_utkzo.h"

#include <cstring>

#include "qvcjk/korean/k_mdic.h"
#include "qvcjk/korean/k_mdic_analysis.h"
#include "qvcjk/u_segmenter_shell.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Cuts zero-terminated UTF-16 text into tokens one call at a time, with a small state machine kept
// in the token's kind data. Each call resumes from the inclusive end of the token handed out
// before, or from a run that was cut but not yet used up. Latin sub-tokens and fine-grain Hangul
// pieces are computed relative to their run and shifted by the run's start before they leave. A
// text must begin with a first-token call, which drops what the previous text left pending. The
// slots and queries around the walk reach the dictionary through the shell's tag and the state
// through the token's data pointer.
constexpr uint16_t kHangulFirst = 0xAC00;
constexpr uint16_t kHangulLast = 0xD7A3;
constexpr uint16_t kBlank = 0x0020;

// False for the terminating 0, so the run loops that test the following unit stop at the end of
// the text without a separate check.
bool hangul(uint16_t unit)
{
    return unit >= kHangulFirst && unit <= kHangulLast;
}

spkmdic_utoken_idata *data_of(const utoken *token)
{
    return token != nullptr ? static_cast<spkmdic_utoken_idata *>(token->data) : nullptr;
}

bool copy_bytes_as_units(d_ustring *out, const char *bytes, uint32_t n)
{
    // The room asked for includes the terminator: 5 bytes need a capacity of 6 units.
    if (n + 1 > out->capacity && d_ustring_adjust_size(out, n + 1) == 0)
        return false;
    // Going through unsigned char keeps bytes above 0x7F in Latin-1 where char is signed: 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (uint32_t i = 0; i < n; i++)
        out->buff[i] = static_cast<unsigned char>(bytes[i]);
    out->buff[n] = 0;
    out->length = n;
    return true;
}

// Writes the fields that the different token sources have in common. The end is inclusive, and the
// next call continues at end + 1, so a wrong end here would repeat or skip text. The text must
// already be in the token.
utoken *hand_out(utoken *token, spkmdic_utoken_idata *d, int32_t start, int32_t end, int32_t type, int32_t kind)
{
    token->start = start;
    token->end = end;
    token->type = type;
    token->token_number = token->word_number;
    d->last_kind = kind;
    return token;
}

// A sub-token inside the Latin run; one outside it ends the run: a tokenizer answering
// there is not trusted further.
bool inside_latin_run(const spkmdic_utoken_idata *d, const ::token *t)
{
    // The end is inclusive, so it must stay below the byte count: in a run of 5 bytes the last
    // accepted end is 4.
    const auto run = static_cast<int32_t>(last_c_d_string(d->latin));
    return t != nullptr && t->start >= 0 && t->end >= t->start && t->end < run;
}

// The byte tokenizer's current sub-token (inside the run) as the token; null when the text
// could not grow.
utoken *latin_sub_token(utoken *token, spkmdic_utoken_idata *d, const ::token *t)
{
    const char *bytes = get_buff_d_string(t->text);
    // The copy is bounded by both the sub-token's span and its terminator: for start 2 and end 4
    // at most 3 bytes are taken.
    const auto n = static_cast<uint32_t>(strnlen(bytes, static_cast<size_t>(t->end - t->start + 1)));
    if (!copy_bytes_as_units(token->text, bytes, n))
        return nullptr;
    // The run holds one byte per code unit, so byte offsets become text positions by adding the
    // run's start: in a run at 10, sub-token 2 to 4 becomes 12 to 14.
    const auto base = static_cast<int32_t>(d->latin_start);
    return hand_out(token, d, base + t->start, base + t->end, t->type, SPKMDIC_LAST_LATIN);
}

// Without a byte tokenizer the Latin run is one token: the dictionary has nothing to cut it.
// The blanks that end the run stay out of it, as they stay between all other tokens; the run
// begins with a non-blank.
utoken *latin_whole(utoken *token, spkmdic_utoken_idata *d)
{
    d->latin_pending = 0;
    const char *bytes = get_buff_d_string(d->latin);
    auto n = static_cast<uint32_t>(last_c_d_string(d->latin));
    // For a run "abc" plus two blanks at 10, n falls from 5 to 3 and the token ends at 12. The
    // next call resumes at 13, where the walk skips the blanks.
    while (n > 1 && bytes[n - 1] == ' ')
        n--;
    if (!copy_bytes_as_units(token->text, bytes, n))
        return nullptr;
    return hand_out(token, d, static_cast<int32_t>(d->latin_start), static_cast<int32_t>(d->latin_start + n - 1),
                    TOKEN_DEFAULT, SPKMDIC_LAST_LATIN);
}

// Drops every pending run: a first-token call starts afresh whatever the last text left.
void clear_pending(spkmdic_utoken_idata *d)
{
    // This call resets only the Latin fields; the others follow by hand. Buffers and the byte
    // token stay for reuse.
    clear_spkmdic_utoken_idata(d);
    d->pieces_pending = 0;
    d->next_piece = 0;
    d->piece_count = 0;
    d->other_pending = 0;
    d->last_kind = 0;
}

}  // namespace

// ---------------------------------------------------------------- kind data
spkmdic_utoken_idata *init_spkmdic_utoken_idata()
{
    // The zeroed memory matters: it leaves nothing pending, no byte tokenizer chosen and a use
    // count of 0.
    auto *d = static_cast<spkmdic_utoken_idata *>(qv_alloc0(sizeof(spkmdic_utoken_idata)));
    if (d == nullptr)
        return nullptr;
    d->latin = init_d_string(1000);
    d->other = init_d_ustring(100);
    d->pieces = init_dl_tab(1000);
    d->hangul = init_d_ustring(1000);
    d->labels = init_d_ustring(100);
    d->label_list = init_dl_tab(100);
    d->position_list = init_dl_tab(100);
    if (d->latin == nullptr || d->other == nullptr || d->pieces == nullptr || d->hangul == nullptr ||
        d->labels == nullptr || d->label_list == nullptr || d->position_list == nullptr) {
        // Passing the record's own owner satisfies the owner check, and the count of 0 leads past
        // the shared-use branch, so a partly built record is released at once.
        rm_spkmdic_utoken_idata(d, d->owner);
        return nullptr;
    }
    return d;
}

void rm_spkmdic_utoken_idata(spkmdic_utoken_idata *d, int32_t owner)
{
    if (d == nullptr || d->owner != owner)
        return;
    // A count of 0 or 1 both mean the last use, since new records start at 0.
    if (d->count > 1) {
        d->count--;
        return;
    }
    // The byte token goes back to the tokenizer that made it, under the owner noted in the token
    // itself.
    if (d->byte_token != nullptr)
        rmToken_tokenizer_o(d->byte_tokenizer, d->byte_token, d->byte_token->owner);
    free_d_string(d->latin);
    free_d_ustring(d->other);
    free_dl_tab(d->pieces);
    free_d_ustring(d->hangul);
    free_d_ustring(d->labels);
    free_dl_tab(d->label_list);
    free_dl_tab(d->position_list);
    qv_free(d);
}

// The destination's record keeps its own pending runs, buffers and last kind, so no buffer becomes
// shared between two tokens.
void cp_spkmdic_utoken_idata(spkmdic_utoken_idata *, const spkmdic_utoken_idata *) {}

void clear_spkmdic_utoken_idata(spkmdic_utoken_idata *d)
{
    if (d == nullptr)
        return;
    d->latin_pending = 0;
    d->latin_start = 0;
    d->latin_end = 0;
}

// ---------------------------------------------------------------- the token walk
utoken *find_next_token_spkmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int first)
{
    k_mdic *dictionary = get_k_mdic_spkmdic_tokenizer(tokenizer);
    spkmdic_utoken_idata *d = data_of(token);
    if (dictionary == nullptr || d == nullptr || text == nullptr)
        return nullptr;
    // Only whole Hangul words fill info again below, so without this a Latin token would still
    // carry the lemma of the word before it.
    clear_d_ustring(token->info);
    token->is_compound = 0;
    // Borrowed, its use count untouched: tokens of every thread take it at once, and the
    // dictionary holds it until its tokenizer, released after its tokens, goes.
    if (d->byte_tokenizer == nullptr)
        d->byte_tokenizer = dictionary->latin_tkzo;
    // Made on first need and kept with the kind data, so later runs and texts reuse it.
    if (d->byte_tokenizer != nullptr && d->byte_token == nullptr) {
        d->byte_token = getToken_tokenizer_o(d->byte_tokenizer);
        if (d->byte_token == nullptr)
            return nullptr;
    }
    const bool fine = dictionary->fine_grain != 0;

    uint32_t pos = 0;
    if (first != 0) {
        clear_pending(d);
        token->word_number = 0;
    } else {
        // An end of -1 is valid and resumes at unit 0; anything lower would wrap to a huge
        // unsigned position.
        if (token->end < -1)
            return nullptr;
        pos = static_cast<uint32_t>(token->end + 1);
        token->word_number++;
    }

    // A pending Latin run gives its next sub-token first.
    if (d->latin_pending != 0) {
        // The byte tokenizer gets the same run buffer as on its first call, so the buffer must not
        // change while the run is pending.
        const ::token *t = next_token_tokenizer_o(d->byte_tokenizer, d->byte_token, get_buff_d_string(d->latin));
        if (inside_latin_run(d, t))
            return latin_sub_token(token, d, t);
        d->latin_pending = 0;
        // The walk goes on behind the whole run, not behind the last sub-token: bytes the byte
        // tokenizer passed over at the end would otherwise be cut again as a new run.
        pos = d->latin_end + 1;
    }

    for (;;) {
        if (d->pieces_pending != 0) {
            if (d->next_piece < d->piece_count) {
                // Pieces lie as flat pairs: piece 2 has its start at index 4 and its inclusive end
                // at index 5. For a run at 10, a piece 2 to 4 becomes a token at 12 to 14.
                const int32_t s = get_at_dl_tab(d->pieces, 2 * d->next_piece);
                const int32_t e = get_at_dl_tab(d->pieces, 2 * d->next_piece + 1);
                d->next_piece++;
                // The offsets are checked before they are used as a pointer into the run; a piece
                // that does not fit ends the call with null.
                if (s < 0 || e < s || static_cast<uint32_t>(e) >= last_c_d_ustring(d->hangul) ||
                    !strncpy_d_ustring(token->text, get_buff_d_ustring(d->hangul) + s, static_cast<uint32_t>(e - s + 1)))
                    return nullptr;
                const auto base = static_cast<int32_t>(d->hangul_start);
                return hand_out(token, d, base + s, base + e, TOKEN_SIMPLE_WORD, SPKMDIC_LAST_HANGUL);
            }
            d->pieces_pending = 0;
            // Resuming from the run's own end keeps the position right whatever the last piece
            // covered.
            pos = d->hangul_end + 1;
            continue;
        }
        if (d->other_pending != 0) {
            d->other_pending = 0;
            if (!strncpy_d_ustring(token->text, get_buff_d_ustring(d->other), last_c_d_ustring(d->other)))
                return nullptr;
            // The run shares its kind value with Latin tokens, which makes
            // analyze_korean_token_utkzo refuse it; the type is what marks it as unknown.
            return hand_out(token, d, static_cast<int32_t>(d->other_start), static_cast<int32_t>(d->other_end),
                            TOKEN_UNKNOWN, SPKMDIC_LAST_LATIN);
        }
        // pos never passes the terminator: every run below ends before it.
        while (text[pos] == kBlank)
            pos++;
        const uint16_t c = text[pos];
        if (c == 0)
            return nullptr;
        uint32_t end = pos;
        // Blanks inside the run belong to it, since only leading ones were skipped: "ab cd" is one
        // run, and cutting it is the byte tokenizer's work. Digits and ASCII punctuation come here
        // too.
        if (c < 0x100) {
            while (text[end + 1] != 0 && text[end + 1] < 0x100)
                end++;
            clear_d_string(d->latin);
            for (uint32_t i = pos; i <= end; i++)
                if (d_string_add_char(d->latin, text[i]) == 0)
                    return nullptr;
            d->latin_start = pos;
            d->latin_end = end;
            if (d->byte_tokenizer == nullptr)
                return latin_whole(token, d);
            d->latin_pending = 1;
            const char *bytes = get_buff_d_string(d->latin);
            const ::token *t = first_token_tokenizer_o(d->byte_tokenizer, d->byte_token, bytes);
            // A null first answer does not yet mean an empty run: the tokenizer is asked once more
            // before the run is given up.
            if (t == nullptr)
                t = next_token_tokenizer_o(d->byte_tokenizer, d->byte_token, bytes);
            if (inside_latin_run(d, t))
                return latin_sub_token(token, d, t);
            // No usable sub-token: the run is passed over and yields no token at all.
            d->latin_pending = 0;
            pos = end + 1;
            continue;
        }
        if (hangul(c)) {
            while (hangul(text[end + 1]))
                end++;
            const uint32_t n = end - pos + 1;
            if (!fine) {
                if (!strncpy_d_ustring(token->text, text + pos, n))
                    return nullptr;
                // The token's text serves as input because it is a zero-terminated copy of the
                // run, while the source text goes on behind it. The result is not tested: a word
                // without analysis is still handed out.
                morpho_analyze_segmented_token_kutkzo(token->info, get_buff_d_ustring(token->text), tokenizer);
                return hand_out(token, d, static_cast<int32_t>(pos), static_cast<int32_t>(end), TOKEN_SIMPLE_WORD,
                                SPKMDIC_LAST_HANGUL);
            }
            // The run is copied because its pieces are handed out over several calls and taken
            // from this buffer.
            if (!strncpy_d_ustring(d->hangul, text + pos, n))
                return nullptr;
            d->hangul_start = pos;
            d->hangul_end = end;
            d->piece_count = unambiguous_decompose_kmdic(d->pieces, get_buff_d_ustring(d->hangul), dictionary,
                                                         d->labels, d->label_list, d->position_list);
            // With no piece the whole run becomes one token, so the Hangul text is not lost; the
            // separate kind value lets callers tell it from a real piece.
            if (d->piece_count == 0) {
                if (!strncpy_d_ustring(token->text, text + pos, n))
                    return nullptr;
                return hand_out(token, d, static_cast<int32_t>(pos), static_cast<int32_t>(end), TOKEN_SIMPLE_WORD,
                                SPKMDIC_LAST_UNSPLIT);
            }
            // Nothing is returned here: the next pass of the loop serves the first piece through
            // the same branch as the later ones.
            d->pieces_pending = 1;
            d->next_piece = 0;
            continue;
        }
        // The run ends before a Latin-1 unit, blanks included, before a Hangul syllable or at the
        // terminator. Conjoining jamo such as U+1100 lie outside the syllable range and so fall in
        // here.
        while (text[end + 1] != 0 && text[end + 1] >= 0x100 && !hangul(text[end + 1]))
            end++;
        if (!strncpy_d_ustring(d->other, text + pos, end - pos + 1))
            return nullptr;
        d->other_start = pos;
        d->other_end = end;
        d->other_pending = 1;
    }
}

utoken *first_tokenO_spkmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    return find_next_token_spkmdic_tokenizer(tokenizer, token, text, 1);
}

// The three trailing integers only fit the slot's signature and are ignored; the position comes
// from the token's end.
utoken *next_tokenO_spkmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t,
                                      int32_t, int32_t)
{
    return find_next_token_spkmdic_tokenizer(tokenizer, token, text, 0);
}

// ---------------------------------------------------------------- tokenizer shell
k_mdic *get_k_mdic_spkmdic_tokenizer(const u_tokenizer_o *tokenizer)
{
    return body_of_u_tokenizer_o<k_mdic>(tokenizer, static_cast<int32_t>(SPKMDIC_TOKENIZER_TAG));
}

int writeO_spkmdic_tokenizer(FILE *file, u_tokenizer_o *tokenizer)
{
    k_mdic *dictionary = get_k_mdic_spkmdic_tokenizer(tokenizer);
    if (file == nullptr || dictionary == nullptr)
        return 0;
    // The tag goes first because the reader drops one int32 before the body; if the tag fails, the
    // body is not written.
    return qv_write_int32_t(file, static_cast<int32_t>(SPKMDIC_TOKENIZER_TAG)) == 1 &&
           write_k_mdic(file, dictionary) == 1;
}

u_tokenizer_o *readO_spkmdic_tokenizer(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    // The write slot's tag is not checked: the dictionary's own header follows and its
    // reader reports a cut or foreign file.
    int32_t dropped = 0;
    qv_try_read_int32_t(file, &dropped);
    return shell_of_read_body(read_k_mdic(file), spkmdic_to_u_tokenizer_o, rm_k_mdic);
}

void rmO_spkmdic_tokenizer(u_tokenizer_o *tokenizer, int32_t owner)
{
    rm_u_tokenizer_o_body<k_mdic>(tokenizer, owner, rm_k_mdic);
}

utoken *getToken_spkmdic_tokenizer(u_tokenizer_o *)
{
    return init_utoken_with_data(init_spkmdic_utoken_idata);
}

void rmToken_spkmdic_tokenizer(u_tokenizer_o *, utoken *token, int32_t owner)
{
    // The record is released under its own owner, so its owner check cannot stop the release.
    rm_utoken_with_data<spkmdic_utoken_idata>(token, owner, [](spkmdic_utoken_idata *d) {
        if (d != nullptr)
            rm_spkmdic_utoken_idata(d, d->owner);
    });
}

void cpToken_spkmdic_tokenizer(utoken *destination, const utoken *source)
{
    if (destination == nullptr || source == nullptr)
        return;
    cp_utoken(destination, source);
    cp_spkmdic_utoken_idata(data_of(destination), data_of(source));
}

u_tokenizer_o *init_u_tokenizer_o_spkmdic_tokenizer()
{
    // The dictionary is set by the caller.
    return init_u_tokenizer_o_of(static_cast<int32_t>(SPKMDIC_TOKENIZER_TAG), nullptr, u_tokenizer_o_slots{
        .first_token = first_tokenO_spkmdic_tokenizer,
        .next_token = next_tokenO_spkmdic_tokenizer,
        .write = writeO_spkmdic_tokenizer,
        .read = readO_spkmdic_tokenizer,
        .rm = rmO_spkmdic_tokenizer,
        .getToken = getToken_spkmdic_tokenizer,
        .rmToken = rmToken_spkmdic_tokenizer,
        .cpToken = cpToken_spkmdic_tokenizer,
    });
}

u_tokenizer_o *spkmdic_to_u_tokenizer_o(k_mdic *dictionary)
{
    u_tokenizer_o *tokenizer = init_u_tokenizer_o_spkmdic_tokenizer();
    if (tokenizer == nullptr)
        return nullptr;
    // The use count rises only once the shell exists, so a failed call leaves the dictionary's
    // count as it was.
    tokenizer->object = dictionary;
    if (dictionary != nullptr)
        dictionary->count++;
    return tokenizer;
}

// ---------------------------------------------------------------- switches and queries
void set_korean_morpho_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t value)
{
    // The switch lives in the dictionary, not in the shell, so it changes the behaviour of other
    // shells over the same dictionary as well.
    if (k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer); d != nullptr)
        d->morpho = value;
}

void set_korean_fine_grain_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t value)
{
    // The walk reads this switch anew on each call.
    if (k_mdic *d = get_k_mdic_spkmdic_tokenizer(tokenizer); d != nullptr)
        d->fine_grain = value;
}

int32_t get_korean_token_type_utoken(const utoken *token)
{
    const spkmdic_utoken_idata *d = data_of(token);
    return d != nullptr ? d->last_kind : 0;
}

uint32_t analyze_korean_token_utkzo(dl_tab *position_list, d_ustring *label_text, utoken *token,
                                    u_tokenizer_o *tokenizer)
{
    k_mdic *dictionary = get_k_mdic_spkmdic_tokenizer(tokenizer);
    spkmdic_utoken_idata *d = data_of(token);
    if (dictionary == nullptr || d == nullptr || d->last_kind == SPKMDIC_LAST_LATIN || position_list == nullptr ||
        label_text == nullptr)
        return 0;
    // The token's scratch list is overwritten, but waiting pieces lie in other fields, so this
    // query may come between two next-token calls.
    return analyze_token_k_mdic(label_text, d->label_list, position_list, get_buff_d_ustring(token->text),
                                dictionary, 0);
}

uint32_t get_roots_utoken(d_ustring *out, const utoken *token, const u_tokenizer_o *tokenizer)
{
    if (out == nullptr || token == nullptr || tokenizer == nullptr)
        return 0;
    const uint16_t *info = get_buff_d_ustring(token->info);
    const uint32_t n = last_c_d_ustring(token->info);
    // An info of "ab;cd" gives "ab|". Without a ';' the whole info is taken, and an empty one
    // gives just "|", still with result 1.
    if (tokenizer->type == static_cast<int32_t>(U_SEGMENTER_JAPANESE)) {
        uint32_t i = 0;
        while (i < n && info[i] != ';')
            i++;
        if (!strncpy_d_ustring(out, info, i) || d_ustring_add_char(out, '|') == 0)
            return 0;
        return 1;
    }
    if (tokenizer->type != static_cast<int32_t>(SPKMDIC_TOKENIZER_TAG))
        return 0;
    clear_d_ustring(out);
    // Here 0 does not mean that out is empty: it holds the token's own text as the fallback root.
    if (n == 0) {
        if (!strncpy_d_ustring(out, get_buff_d_ustring(token->text), last_c_d_ustring(token->text)) ||
            d_ustring_add_char(out, '|') == 0)
            return 0;
        return 0;
    }
    uint32_t segments = 0;
    uint32_t i = 0;
    // Walks the first analysis, which ends at '|'. Info "ab:N/cd:V|ef:N" gives "ab|cd|" and 2; a
    // lemma "ab:N" gives "ab|" and 1.
    while (i < n && info[i] != '|') {
        // Only ':' or '|' ends the segment's text, so a '/' standing before the ':' is copied as
        // part of it.
        while (i < n && info[i] != ':' && info[i] != '|')
            if (d_ustring_add_char(out, info[i++]) == 0)
                return 0;
        while (i < n && info[i] != '/' && info[i] != '|')
            i++;
        if (i < n && info[i] == '/')
            i++;
        if (d_ustring_add_char(out, '|') == 0)
            return 0;
        segments++;
    }
    return segments;
}

int morpho_analyze_segmented_token_kutkzo(d_ustring *out, const uint16_t *token, const u_tokenizer_o *tokenizer)
{
    const k_mdic *dictionary = get_k_mdic_spkmdic_tokenizer(tokenizer);
    if (out == nullptr)
        return 0;
    // Emptying out keeps a caller that reuses the string from reading the previous word's lemma.
    if (dictionary == nullptr || token == nullptr) {
        clear_d_ustring(out);
        return 0;
    }
    return lemmatize_token_k_mdic(out, token, dictionary);
}

uint32_t analyze_word_kutkzo(d_ustring *label_text, dl_tab *position_list, const uint16_t *token,
                             const u_tokenizer_o *tokenizer)
{
    const k_mdic *dictionary = get_k_mdic_spkmdic_tokenizer(tokenizer);
    if (dictionary == nullptr || token == nullptr || label_text == nullptr || position_list == nullptr)
        return 0;
    // No token is at hand to lend its label list, so one is made for this call. If that fails the
    // result is 0, the same as for a word without analyses.
    dl_tab *label_list = init_dl_tab(100);
    if (label_list == nullptr)
        return 0;
    const uint32_t n = analyze_token_k_mdic(label_text, label_list, position_list, token, dictionary, 0);
    free_dl_tab(label_list);
    return n;
}

int is_korean_kr(uint16_t unit)
{
    return hangul(unit) ? 1 : 0;
}

int is_punct_kr(uint16_t unit)
{
    return unit >= 0x3000 && unit <= 0x303F ? 1 : 0;
}

// The bound is that of Latin-1, the same one the walk uses for Latin runs: U+00E9 counts, and so
// does the unit 0.
int is_ascii_kr(uint16_t unit)
{
    return unit < 0x100 ? 1 : 0;
}

const u_segmenter_kind &spkmdic_tokenizer_segmenter_kind()
{
    // Built on the first call and alive until the program ends, so callers may keep the reference.
    static const u_segmenter_kind kind{SPKMDIC_TOKENIZER_TAG, "spkmdic_tokenizer", readO_spkmdic_tokenizer, nullptr};
    return kind;
}

const u_segmenter_kind &spkmdic_tokenizer_file_segmenter_kind()
{
    // One reader serves both rows because it drops the leading int32 unread: a file starting with
    // 23098 and one starting with 923874 take the same path. Writing the tokenizer back gives the
    // kind tag.
    static const u_segmenter_kind kind{SPKMDIC_TOKENIZER_FILE_TAG, "spkmdic_tokenizer file", readO_spkmdic_tokenizer,
                                       nullptr};
    return kind;
}
