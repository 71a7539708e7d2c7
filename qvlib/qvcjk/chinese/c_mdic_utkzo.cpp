// The cmdic and spcmdic tokenizer kinds over a c_mdic, their per-token data and their UTF-8 entry.
#include "qvcjk/chinese/c_mdic_utkzo.h"

#include <cstring>

#include "qvcjk/chinese/c_lattice.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_lookup.h"
#include "qvcjk/u_classifier.h"
#include "qvcjk/u_segmenter_shell.h"
#include "qvltk/gram_tokenizer.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"

namespace {

// A null token gives null too, so callers test one pointer for both a missing token and a token
// without per-token data.
spcmdic_utoken_idata *data_of(const utoken *token)
{
    return token != nullptr ? static_cast<spcmdic_utoken_idata *>(token->data) : nullptr;
}

// The state a reused token carries from its previous text; a first-token call starts clean.
void reset_token(utoken *token)
{
    // Clearing has_offset_map here makes a first-token call on a plain UCS-2 text end any UTF-8
    // walk the token was in: next_utf_token_u_tokenizer_o then refuses it instead of reading the
    // old ucs2_text.
    clear_utoken(token);
    clear_d_ustring(token->text);
    clear_d_ustring(token->info);
    clear_d_ustring(token->compound);
    token->has_offset_map = 0;
}

// Shared by both kinds. Returns 1 when the tag and the body were both written; an empty shell
// gives 0 before a byte goes out.
int write_tagged_c_mdic(FILE *file, const u_tokenizer_o *tokenizer)
{
    const c_mdic *dic = get_c_mdic_u_tokenizer_o(tokenizer);
    if (file == nullptr || dic == nullptr)
        return 0;
    return qv_write_int32_t(file, CMDIC_TOKENIZER_TAG) == 1 && write_c_mdic(file, dic) == 1 ? 1 : 0;
}

// A shell made before its dictionary was set holds none.
void rm_own_c_mdic(c_mdic *dic)
{
    if (dic != nullptr)
        rm_c_mdic(dic, dic->owner);
}

// The caller's owner applies to the shell; the dictionary is released under its own owner field by
// rm_own_c_mdic.
void release_c_mdic_shell(u_tokenizer_o *tokenizer, int32_t owner)
{
    rm_u_tokenizer_o_body<c_mdic>(tokenizer, owner, rm_own_c_mdic);
}

}   // namespace

// ---------------------------------------------------------------- shells
static const u_tokenizer_o_slots cmdic_slots = {
    .first_token = first_tokenO_cmdic_tokenizer,
    .next_token = next_tokenO_cmdic_tokenizer,
    .write = writeO_cmdic_tokenizer,
    .read = readO_cmdic_tokenizer,
    .rm = rmO_cmdic_tokenizer,
    .getToken = getToken_cmdic_tokenizer,
    .rmToken = rmToken_cmdic_tokenizer,
    .cpToken = cpToken_cmdic_tokenizer,
};

// Both kinds carry CMDIC_TOKENIZER_TAG, so the address in first_token is what tells them apart.
// Changing that slot here or in cmdic_slots means changing the comparisons in
// get_c_mdic_u_tokenizer_o and is_spcmdic_u_tokenizer_o as well.
static const u_tokenizer_o_slots spcmdic_slots = {
    .first_token = first_tokenO_spcmdic_tokenizer,
    .next_token = next_tokenO_spcmdic_tokenizer,
    .write = writeO_spcmdic_tokenizer,
    .read = readO_spcmdic_tokenizer,
    .rm = rmO_spcmdic_tokenizer,
    .getToken = getToken_spcmdic_tokenizer,
    .rmToken = rmToken_spcmdic_tokenizer,
    .cpToken = cpToken_spcmdic_tokenizer,
};

// An empty shell: get_c_mdic_u_tokenizer_o gives null for it, so its token calls return null and
// its write returns 0 until object is set.
u_tokenizer_o *init_u_tokenizer_o_cmdic_tokenizer()
{
    return init_u_tokenizer_o_of(CMDIC_TOKENIZER_TAG, nullptr, cmdic_slots);
}

u_tokenizer_o *init_u_tokenizer_o_spcmdic_tokenizer()
{
    return init_u_tokenizer_o_of(CMDIC_TOKENIZER_TAG, nullptr, spcmdic_slots);
}

// The dictionary's use count stays as it is, unlike in spcmdic_to_u_tokenizer_o.
u_tokenizer_o *cmdic_to_u_tokenizer_o(c_mdic *dictionary)
{
    return init_u_tokenizer_o_of(CMDIC_TOKENIZER_TAG, dictionary, cmdic_slots);
}

// The shell enters itself as one more user of the dictionary. This happens after the shell exists,
// so a failed allocation leaves the count and the English tokenizer's dash setting unchanged.
u_tokenizer_o *spcmdic_to_u_tokenizer_o(c_mdic *dictionary)
{
    u_tokenizer_o *tokenizer = init_u_tokenizer_o_of(CMDIC_TOKENIZER_TAG, dictionary, spcmdic_slots);
    if (tokenizer == nullptr)
        return nullptr;
    if (dictionary != nullptr) {
        dictionary->count++;
        glue_dashes_engl_c_mdic(dictionary);
    }
    return tokenizer;
}

void glue_dashes_engl_c_mdic(c_mdic *dictionary)
{
    // Set while nothing shares the tokenizer yet: the tokens of every thread read it afterwards.
    if (dictionary != nullptr && dictionary->engl != nullptr && dictionary->engl->kind == TKZO_GRAMMAR &&
        dictionary->engl->object != nullptr)
        set_glue_dashes_gram_tokenizer(static_cast<gram_tokenizer *>(dictionary->engl->object));
}

// The one gate from a shell to its dictionary. Null stands for a null shell, a foreign kind or an
// empty shell alike, and the token, write and word-list functions rely on that single test.
c_mdic *get_c_mdic_u_tokenizer_o(const u_tokenizer_o *tokenizer)
{
    if (tokenizer == nullptr || tokenizer->type != CMDIC_TOKENIZER_TAG)
        return nullptr;
    // The tag alone does not tell: another kind reusing it would hold another object.
    if (tokenizer->slots.first_token != first_tokenO_cmdic_tokenizer &&
        tokenizer->slots.first_token != first_tokenO_spcmdic_tokenizer)
        return nullptr;
    return static_cast<c_mdic *>(tokenizer->object);
}

// Looks at the tag and slot but not at object, so an empty spcmdic shell also answers 1.
int is_spcmdic_u_tokenizer_o(const u_tokenizer_o *tokenizer)
{
    return tokenizer != nullptr && tokenizer->type == CMDIC_TOKENIZER_TAG &&
                   tokenizer->slots.first_token == first_tokenO_spcmdic_tokenizer
               ? 1
               : 0;
}

// ---------------------------------------------------------------- longest-prefix tokens
utoken *find_utoken_from_pos_c_mdic(utoken *token, const uint16_t *text, uint32_t from, const c_mdic *dictionary)
{
    if (token == nullptr || text == nullptr || dictionary == nullptr)
        return nullptr;
    // Units up to U+00FF that are not English characters, such as blanks, are stepped over and
    // yield no token. A unit above U+00FF stops the skip even when the dictionary does not know
    // it.
    uint32_t i = from;
    while (text[i] != 0 && text[i] <= 0xFF && is_english_u_tokenizer_o(text[i]) == 0)
        i++;
    if (text[i] == 0)
        return nullptr;
    // One unit is the fallback length: a character that starts no dictionary word still becomes a
    // token, so the walk always moves forward. Its info stays empty because info is cleared before
    // the lookup.
    uint32_t n = 1;
    clear_d_ustring(token->info);
    // A run of English characters is taken whole without asking the dictionary, and its info stays
    // empty.
    if (is_english_u_tokenizer_o(text[i]) != 0) {
        while (is_english_u_tokenizer_o(text[i + n]) != 0)
            n++;
    } else {
        int32_t value = 0;
        const uint32_t longest = c_longest_prefixes_ustring_fso(text + i, dictionary, &value);
        if (longest > 0) {
            n = longest;
            // The value is an info string number plus 2: value 7 copies info string 5, while 0 and
            // 1 leave info empty.
            get_token_info_by_type_c_mdic(token->info, value, dictionary);
        }
    }
    if (!strncpy_d_ustring(token->text, text + i, n))
        return nullptr;
    token->start = static_cast<int32_t>(from);
    // Inclusive index of the last unit, from which next_token_c_mdic resumes at end + 1: i = 5 and
    // n = 3 give end 7, and the next search begins at 8.
    token->end = static_cast<int32_t>(i + n - 1);
    token->length = static_cast<int32_t>(n);
    // Incremented after first_token_c_mdic set both numbers to 0, so the first token of a text is
    // number 1; the spcmdic kind counts from 0.
    token->token_number++;
    token->word_number++;
    return token;
}

utoken *first_token_c_mdic(utoken *token, const uint16_t *text, const c_mdic *dictionary)
{
    if (token == nullptr)
        return nullptr;
    reset_token(token);
    token->token_number = 0;
    token->word_number = 0;
    // Until a token is found no next call may step past an empty text's terminator.
    token->end = -1;
    return find_utoken_from_pos_c_mdic(token, text, 0, dictionary);
}

// The walk has no state besides token->end, so the caller must pass the same text again and leave
// end alone between calls. A failed search does not change end, and repeating the call searches
// the same tail.
utoken *next_token_c_mdic(utoken *token, const uint16_t *text, const c_mdic *dictionary)
{
    if (token == nullptr || token->end < 0)
        return nullptr;
    return find_utoken_from_pos_c_mdic(token, text, static_cast<uint32_t>(token->end) + 1, dictionary);
}

utoken *getToken_c_mdic()
{
    return init_utoken();
}

// ---------------------------------------------------------------- cmdic slots
utoken *first_tokenO_cmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    return first_token_c_mdic(token, text, get_c_mdic_u_tokenizer_o(tokenizer));
}

// The three integers of the slot's signature are ignored; the position comes from the token.
utoken *next_tokenO_cmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t,
                                    int32_t, int32_t)
{
    return next_token_c_mdic(token, text, get_c_mdic_u_tokenizer_o(tokenizer));
}

int writeO_cmdic_tokenizer(FILE *file, u_tokenizer_o *tokenizer)
{
    return write_tagged_c_mdic(file, tokenizer);
}

// Starts at the dictionary body: the int32 that write_tagged_c_mdic puts in front must already
// have been consumed.
u_tokenizer_o *readO_cmdic_tokenizer(FILE *file)
{
    return shell_of_read_body(file != nullptr ? read_c_mdic(file) : nullptr, cmdic_to_u_tokenizer_o, rm_own_c_mdic);
}

void rmO_cmdic_tokenizer(u_tokenizer_o *tokenizer, int32_t owner)
{
    release_c_mdic_shell(tokenizer, owner);
}

utoken *getToken_cmdic_tokenizer(u_tokenizer_o *)
{
    return getToken_c_mdic();
}

void rmToken_cmdic_tokenizer(u_tokenizer_o *, utoken *token, int32_t owner)
{
    rm_utoken(token, owner);
}

void cpToken_cmdic_tokenizer(utoken *destination, const utoken *source)
{
    if (destination != nullptr && source != nullptr)
        cp_utoken(destination, source);
}

// ---------------------------------------------------------------- per-token data
spcmdic_utoken_idata *init_spcmdic_utoken_idata()
{
    // Zeroed memory matters for the failure path below: parts that could not be made are null, and
    // a half-built record can go through the ordinary release function.
    auto *d = static_cast<spcmdic_utoken_idata *>(qv_alloc0(sizeof(spcmdic_utoken_idata)));
    if (d == nullptr)
        return nullptr;
    d->boundaries = init_dl_tab(SPCMDIC_TABLE_ROOM);
    d->values = init_dl_tab(SPCMDIC_TABLE_ROOM);
    d->run = init_d_string(SPCMDIC_RUN_ROOM);
    d->engine = init_loc_seg_cmdic_engine();
    if (d->boundaries == nullptr || d->values == nullptr || d->run == nullptr || d->engine == nullptr) {
        rm_spcmdic_utoken_idata(d, d->owner);
        return nullptr;
    }
    return d;
}

// Does nothing when owner differs from the record's own. A count of 2 drops to 1 and the record
// stays; a count of 0, as after init_spcmdic_utoken_idata, or of 1 frees it.
void rm_spcmdic_utoken_idata(spcmdic_utoken_idata *data, int32_t owner)
{
    if (data == nullptr || data->owner != owner)
        return;
    if (data->count > 1) {
        data->count--;
        return;
    }
    // The English token is released through the borrowed tokenizer, which must therefore still
    // exist: release tokens before the tokenizer whose dictionary holds it.
    if (data->engl_token != nullptr)
        rmToken_tokenizer_o(data->engl, data->engl_token, data->engl_token->owner);
    free_dl_tab(data->boundaries);
    free_dl_tab(data->values);
    free_d_string(data->run);
    if (data->engine != nullptr)
        rm_loc_seg_cmdic_engine(data->engine, data->engine->owner);
    qv_free(data);
}

int cp_spcmdic_utoken_idata(spcmdic_utoken_idata *destination, const spcmdic_utoken_idata *source)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    const uint32_t n = source->nb_segments;
    // Writing the last index first gets the room for all n entries before any is copied. The n > 0
    // test keeps n - 1 from wrapping for an empty source.
    if (n > 0 && (set_at_dl_tab(destination->boundaries, n - 1, 0) == nullptr ||
                  set_at_dl_tab(destination->values, n - 1, 0) == nullptr))
        return 0;
    for (uint32_t i = 0; i < n; i++) {
        set_at_dl_tab(destination->boundaries, i, get_at_dl_tab(source->boundaries, i));
        set_at_dl_tab(destination->values, i, get_at_dl_tab(source->values, i));
    }
    // Set last, so a failure above leaves the destination's segment count as it was.
    destination->nb_segments = n;
    return 1;
}

// Forgets the segments and the open run but keeps the tables, engine and English token for reuse.
// The token counter is not touched here; the first-token call resets it separately.
void clear_spcmdic_utoken_idata(spcmdic_utoken_idata *data)
{
    if (data == nullptr)
        return;
    data->nb_segments = 0;
    data->current = 0;
    data->in_run = 0;
    data->run_start = 0;
    data->run_end = 0;
    data->run_length = 0;
}

// ---------------------------------------------------------------- spcmdic tokens
namespace {

// A sub-token of the current ASCII run, from the English tokenizer's token t.
utoken *run_token(utoken *token, spcmdic_utoken_idata *d, const ::token *t)
{
    // Widens the English token's bytes to UCS-2 units. The cast to unsigned char keeps a byte such
    // as 0xE9 at U+00E9 instead of sign-extending it to 0xFFE9.
    const char *bytes = get_buff_d_string(t->text);
    const auto n = static_cast<uint32_t>(last_c_d_string(t->text));
    clear_d_ustring(token->text);
    for (uint32_t k = 0; k < n; k++)
        if (d_ustring_add_char(token->text, static_cast<unsigned char>(bytes[k])) == 0)
            return nullptr;
    if (strcpy_ascii_d_ustring(token->info, "ASCII") == 0)
        return nullptr;
    // The English tokenizer counts from the start of the run, the caller from the start of the
    // text: with run_start 10, a token at 2 to 4 becomes 12 to 14, length 3.
    token->start = static_cast<int32_t>(d->run_start) + t->start;
    token->end = static_cast<int32_t>(d->run_start) + t->end;
    token->length = token->end - token->start + 1;
    token->token_number = d->counter;
    token->word_number = d->counter;
    d->counter++;
    return token;
}

// The English token t lies inside the run (a tokenizer never reports past its text, but the
// run's numbers are ours to keep in bounds).
bool inside_run(const spcmdic_utoken_idata *d, const ::token *t)
{
    // Both ends are inclusive, so in a run of 5 units an end of 4 passes and 5 does not. The sign
    // tests come first because the cast would turn a negative end into a huge number.
    return t != nullptr && t->start >= 0 && t->end >= t->start &&
           static_cast<uint32_t>(t->end) < d->run_length;
}

}   // namespace

// Works as a resumable loop whose state is in the token's data. A first call segments the whole
// text at once; later calls first drain the English tokens of an open run, then go on with the
// segment after current. The text must be the same in all calls of one walk, since the stored
// boundaries index into it. Null means the end, a missing argument or a failed copy.
utoken *find_next_token_spcmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int first)
{
    const c_mdic *dic = get_c_mdic_u_tokenizer_o(tokenizer);
    spcmdic_utoken_idata *d = data_of(token);
    if (dic == nullptr || d == nullptr || text == nullptr)
        return nullptr;
    // Cleared ahead of each search because run tokens never set it, and a flag left from the
    // previous word would make its compound text look current.
    token->is_compound = 0;
    uint32_t next = 0;
    if (first != 0) {
        reset_token(token);
        clear_spcmdic_utoken_idata(d);
        d->counter = 0;
        // boundaries[i] receives the index just past segment i and values[i] its value or segment
        // code.
        d->nb_segments = segment_mixed_path_c_mdic(d->boundaries, d->values, text, dic, d->engine);
    } else {
        if (d->in_run != 0) {
            // The English tokenizer continues over d->run, so that buffer must keep its content as
            // long as in_run is set.
            const ::token *t = next_token_tokenizer_o(d->engl, d->engl_token, get_buff_d_string(d->run));
            if (inside_run(d, t))
                return run_token(token, d, t);
            // No further token, or one outside the run, closes the run, and the search moves on to
            // the next segment.
            d->in_run = 0;
        }
        next = d->current + 1;
    }

    for (uint32_t i = next; i < d->nb_segments; i++) {
        d->current = i;
        // A segment begins where the previous one ended: boundaries 2 and 5 give segment 0 the
        // units 0 to 1 and segment 1 the units 2 to 4, end being inclusive.
        const int32_t begin = i > 0 ? get_at_dl_tab(d->boundaries, i - 1) : 0;
        const int32_t end = get_at_dl_tab(d->boundaries, i) - 1;
        const int32_t value = get_at_dl_tab(d->values, i);
        if (begin < 0 || end < begin)
            continue;   // an empty segment gives no token
        const auto n = static_cast<uint32_t>(end - begin + 1);
        // Without an English tokenizer an ASCII run falls through to the code below and comes out
        // as one token with the info "ASCII".
        if (value == CJK_SEG_ASCII && dic->engl != nullptr) {
            // Borrowed, its use count untouched: the tokens of every thread read it at once,
            // and the dictionary keeps it until the tokenizer, released after its tokens, goes.
            if (d->engl_token == nullptr) {
                d->engl = dic->engl;
                d->engl_token = getToken_tokenizer_o(d->engl);
                if (d->engl_token == nullptr)
                    return nullptr;
            }
            clear_d_string(d->run);
            // One byte per unit, so byte k of the run is unit begin + k of the text; run_token's
            // offset arithmetic depends on this.
            for (uint32_t k = 0; k < n; k++)
                if (d_string_add_char(d->run, static_cast<char>(text[begin + k] & 0xFF)) == 0)
                    return nullptr;
            d->run_start = static_cast<uint32_t>(begin);
            d->run_end = static_cast<uint32_t>(end);
            d->run_length = n;
            const ::token *t = first_token_tokenizer_o(d->engl, d->engl_token, get_buff_d_string(d->run));
            if (inside_run(d, t)) {
                d->in_run = 1;
                return run_token(token, d, t);
            }
            // A run in which the English tokenizer finds no token yields nothing, and the loop
            // takes the next segment.
            continue;
        }
        if (!strncpy_d_ustring(token->text, text + begin, n))
            return nullptr;
        get_wddicinfo_c_state_ustring(token->info, get_buff_d_ustring(token->text), value, dic);
        // The length and the presence of a compound list are tested first, so short words cost no
        // lookup. The compound text counts only when the lookup returns 1; readers must go by
        // is_compound.
        if (n >= SPCMDIC_COMPOUND_MIN && dic->comp != nullptr &&
            lookup_string_entry_u_classifier(token->compound, get_buff_d_ustring(token->text), '/', dic->comp) == 1)
            token->is_compound = 1;
        token->start = begin;
        token->end = end;
        token->length = static_cast<int32_t>(n);
        token->token_number = d->counter;
        token->word_number = d->counter;
        d->counter++;
        return token;
    }
    // Parks the cursor past the last segment, so further next calls also return null until a new
    // first call.
    d->current = d->nb_segments;
    return nullptr;
}

utoken *first_tokenO_spcmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    return find_next_token_spcmdic_tokenizer(tokenizer, token, text, 1);
}

utoken *next_tokenO_spcmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t,
                                      int32_t, int32_t)
{
    return find_next_token_spcmdic_tokenizer(tokenizer, token, text, 0);
}

int writeO_spcmdic_tokenizer(FILE *file, u_tokenizer_o *tokenizer)
{
    return write_tagged_c_mdic(file, tokenizer);
}

u_tokenizer_o *readO_spcmdic_tokenizer(FILE *file)
{
    // One int32 stands between the reader's starting point and the dictionary body. It is consumed
    // here, unlike in readO_cmdic_tokenizer, which starts at the body itself.
    int32_t inner = 0;
    if (file == nullptr || qv_try_read_int32_t(file, &inner) == 0) {
        pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/chinese/c_mdic", __LINE__, "readO_spcmdic_tokenizer",
                                   "Truncated tokenizer file.\n");
        return nullptr;
    }
    return shell_of_read_body(read_c_mdic(file), spcmdic_to_u_tokenizer_o, rm_own_c_mdic);
}

void rmO_spcmdic_tokenizer(u_tokenizer_o *tokenizer, int32_t owner)
{
    release_c_mdic_shell(tokenizer, owner);
}

// Tokens for this kind must come from here: find_next_token_spcmdic_tokenizer returns null for a
// token without the per-token data.
utoken *getToken_spcmdic_tokenizer(u_tokenizer_o *)
{
    return init_utoken_with_data(init_spcmdic_utoken_idata);
}

void rmToken_spcmdic_tokenizer(u_tokenizer_o *, utoken *token, int32_t owner)
{
    rm_utoken_with_data<spcmdic_utoken_idata>(token, owner, [](spcmdic_utoken_idata *d) {
        if (d != nullptr)
            rm_spcmdic_utoken_idata(d, d->owner);
    });
}

void cpToken_spcmdic_tokenizer(utoken *destination, const utoken *source)
{
    if (destination == nullptr || source == nullptr)
        return;
    cp_spcmdic_utoken_idata(data_of(destination), data_of(source));
    cp_utoken(destination, source);
}

// ---------------------------------------------------------------- UTF-8 texts
namespace {

bool prepare_utf8_parts(utoken *token, uint64_t bytes)
{
    // offsets doubles as the sign that all five UTF-8 parts exist, so a reused token keeps its
    // buffers.
    if (token->offsets != nullptr)
        return true;
    // Summed and checked in 64 bits before the casts to uint32_t, so an oversized text is refused
    // rather than cut to a small room.
    const uint64_t room = bytes + CMDIC_UTF8_MAP_SLACK;
    if (room > UTF_CONVERT_MAX_INPUT)
        return false;
    token->ucs2_text = init_d_ustring(static_cast<uint32_t>(room));
    token->offsets = init_dl_tab(static_cast<uint32_t>(room));
    token->utf8_text = init_d_string(CMDIC_UTF8_STRING_ROOM);
    token->utf8_info = init_d_string(CMDIC_UTF8_STRING_ROOM);
    token->utf8_compound = init_d_string(CMDIC_UTF8_STRING_ROOM);
    // rm_utoken frees the UTF-8 parts only when the table exists: keep both or neither.
    if (token->ucs2_text == nullptr || token->offsets == nullptr || token->utf8_text == nullptr ||
        token->utf8_info == nullptr || token->utf8_compound == nullptr) {
        free_d_ustring(token->ucs2_text);
        free_dl_tab(token->offsets);
        free_d_string(token->utf8_text);
        free_d_string(token->utf8_info);
        free_d_string(token->utf8_compound);
        token->ucs2_text = nullptr;
        token->offsets = nullptr;
        token->utf8_text = nullptr;
        token->utf8_info = nullptr;
        token->utf8_compound = nullptr;
        return false;
    }
    return true;
}

// Renders the UCS-2 token into the UTF-8 strings and hands the same token back. Null passes
// through, which lets callers wrap a token call directly.
utoken *fill_utf8_forms(utoken *token)
{
    if (token == nullptr)
        return nullptr;
    if (ucs2_to_utf8_d_string(token->utf8_text, get_buff_d_ustring(token->text)) == nullptr ||
        ucs2_to_utf8_d_string(token->utf8_info, get_buff_d_ustring(token->info)) == nullptr)
        return nullptr;
    if (token->is_compound != 0) {
        if (ucs2_to_utf8_d_string(token->utf8_compound, get_buff_d_ustring(token->compound)) == nullptr)
            return nullptr;
    } else {
        // Removes the compound of an earlier token, which would otherwise remain readable beside
        // this one.
        clear_d_string(token->utf8_compound);
    }
    return token;
}

}   // namespace

// Converts the whole text once into the token's ucs2_text and then runs the ordinary UCS-2 walk
// over it. Token start and end therefore count UCS-2 units of that copy, not bytes of text.
utoken *first_utf_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token, const char *text)
{
    if (get_c_mdic_u_tokenizer_o(tokenizer) == nullptr || token == nullptr || text == nullptr)
        return nullptr;
    if (!prepare_utf8_parts(token, strlen(text)))
        return nullptr;
    if (utf8_to_ucs2_map_d_ustring(token->ucs2_text, token->offsets, text) == nullptr)
        return nullptr;
    utoken *t = first_token_u_tokenizer_o(tokenizer, token, get_buff_d_ustring(token->ucs2_text));
    // Set after the first-token call, which clears a reused token's map flag.
    token->has_offset_map = 1;
    return fill_utf8_forms(t);
}

// Needs no text argument because the walk reads the copy kept in the token. A token whose latest
// first call was on a plain UCS-2 text has its map flag at 0 and gets null.
utoken *next_utf_token_u_tokenizer_o(u_tokenizer_o *tokenizer, utoken *token)
{
    if (get_c_mdic_u_tokenizer_o(tokenizer) == nullptr || token == nullptr || token->offsets == nullptr ||
        token->has_offset_map == 0)
        return nullptr;
    return fill_utf8_forms(next_token_u_tokenizer_o(tokenizer, token, get_buff_d_ustring(token->ucs2_text)));
}

// ---------------------------------------------------------------- word lists
int filter_info_cutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    const c_mdic *dic = get_c_mdic_u_tokenizer_o(tokenizer);
    if (dic == nullptr || dic->filter == nullptr || out == nullptr || word == nullptr)
        return 0;
    // Only a lookup result of exactly 1 counts as found; anything else becomes 0.
    return lookup_string_entry_u_classifier(out, word, '/', dic->filter) == 1 ? 1 : 0;
}

int normalization_info_cutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    const c_mdic *dic = get_c_mdic_u_tokenizer_o(tokenizer);
    if (dic == nullptr || dic->norm == nullptr || out == nullptr || word == nullptr)
        return 0;
    return lookup_string_entry_u_classifier(out, word, '/', dic->norm) == 1 ? 1 : 0;
}

// ---------------------------------------------------------------- kind table rows
const u_segmenter_kind &spcmdic_tokenizer_segmenter_kind()
{
    // Built on the first call, so the row is ready even when another file's static initialiser
    // asks for it. A file with the Chinese tag is read as the spcmdic kind, not as cmdic.
    static const u_segmenter_kind kind{U_SEGMENTER_CHINESE, "spcmdic_tokenizer", readO_spcmdic_tokenizer, nullptr};
    return kind;
}

const u_segmenter_kind &spcmdic_tokenizer_file_segmenter_kind()
{
    // The same reader under a second tag, so both tags produce an spcmdic tokenizer.
    static const u_segmenter_kind kind{SPCMDIC_FILE_TAG, "spcmdic_tokenizer file", readO_spcmdic_tokenizer,
                                       nullptr};
    return kind;
}
