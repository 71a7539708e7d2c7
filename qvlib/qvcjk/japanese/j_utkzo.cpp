// The Japanese dictionary tokenizers: the longest-match jmdic kind, the chunked lattice
// spjmdic kind, their shells and per-token data, and the generic tokenizer questions.
#include "qvcjk/japanese/j_utkzo.h"

#include <cstring>

#include "qvcjk/cjk_segment_codes.h"
#include "qvcjk/j_mdic/j_chars.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/j_mdic_lookup.h"
#include "qvcjk/japanese/j_mixed_path.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/u_classifier.h"
#include "qvcjk/u_segmenter_shell.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"

namespace {

constexpr uint32_t kSegmentRoom = 10000;
constexpr uint32_t kRunRoom = 1000;
constexpr uint32_t kListSeparator = '/';   // separator of the filter and normalization look-ups

// The whole block counts, so the ideographic space 0x3000 passes along with the comma 0x3001 and
// the full stop 0x3002.
bool is_punct_jp(uint16_t c)
{
    return c >= 0x3000 && c <= 0x303F;
}

bool ascii_letter(uint16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ascii_digit(uint16_t c)
{
    return c >= '0' && c <= '9';
}

// The range takes in the prolonged sound mark 0x30FC but not the middle dot 0x30FB, so two
// katakana names joined by a middle dot are two runs.
bool katakana_run_char(uint16_t c)
{
    return c >= 0x30A1 && c <= 0x30FE && c != 0x30FB;
}

// The signs hold a number such as 1,234.5 or 10/12 together in one run. They cannot open one:
// find_utoken_from_pos_j_mdic calls numeral_run only at a numeral start or an ASCII digit.
bool numeral_char(uint16_t c)
{
    return is_j_numeral_continuation(c) != 0 || ascii_digit(c) || c == ',' || c == '-' || c == '.' || c == '/';
}

// The length of the run from text[i] whose characters all pass in_run; bounded by length
// and by the text's 0 unit.
template <typename Pred> uint32_t run_length(const uint16_t *text, uint32_t length, uint32_t i, Pred in_run)
{
    uint32_t j = i;
    while (j < length && text[j] != 0 && in_run(text[j]))
        j++;
    return j - i;
}

// The numeral run from text[i]: numeral characters, and the fraction word 分の when a
// numeral follows it.
uint32_t numeral_run(const uint16_t *text, uint32_t length, uint32_t i)
{
    uint32_t j = i;
    while (j < length && text[j] != 0) {
        if (numeral_char(text[j])) {
            // Steps over the two characters of the fraction word only; the numeral behind them is
            // taken by the next round. For 3分の1 j goes 0, 1, 3, 4 and the run is 4 long. The bound
            // j + 2 < length keeps the look ahead inside the text, and without a numeral there the
            // run ends before 分.
            j++;
        } else if (text[j] == 0x5206 && j + 2 < length && text[j + 1] == 0x306E &&
                   (is_j_numeral_start(text[j + 2]) != 0 || ascii_digit(text[j + 2]))) {
            j += 2;
        } else {
            break;
        }
    }
    return j - i;
}

bool set_text(utoken *token, const uint16_t *units, uint32_t n)
{
    clear_d_ustring(token->text);
    return d_ustring_additional_space(token->text, n + 1) != 0 && strncpy_d_ustring(token->text, units, n) != 0;
}

// The tag is checked on the way, so null also tells that the shell is of another kind;
// morpho_analyze_utkzo relies on this.
j_mdic *dictionary_of(const u_tokenizer_o *tokenizer)
{
    return body_of_u_tokenizer_o<j_mdic>(tokenizer, J_UTKZO_TAG);
}

// The cast is unchecked: the token has to come from get_token_spjmdic_tokenizer, since data of
// another kind would be read as this record.
spjmdic_utoken_idata *idata_of(const utoken *token)
{
    return token != nullptr ? static_cast<spjmdic_utoken_idata *>(token->data) : nullptr;
}

// Owner and use-count rule of the token's records (the shell's own is
// last_use_u_tokenizer_o): true when the record is to be freed.
template <typename Record> bool last_use(Record *r, int32_t thread)
{
    // A call from another thread changes nothing. A fresh record has count 0, so 0 and 1 both mean
    // the last use; with 2 the first call drops the count to 1 and returns false, and the second
    // returns true.
    if (r->owner != thread)
        return false;
    if (r->count >= 2) {
        r->count--;
        return false;
    }
    return true;
}

// Both kinds share the tag, the writer and the remover and differ in the token slots and the
// reader. No use of d is taken here: the shell takes over the caller's, unless the caller adds one
// as spjmdic_to_u_tokenizer_o does.
u_tokenizer_o *make_shell(bool segmenting, j_mdic *d)
{
    if (segmenting)
        return init_u_tokenizer_o_of(J_UTKZO_TAG, d, u_tokenizer_o_slots{
            .first_token = first_tokenO_spjmdic_tokenizer,
            .next_token = next_tokenO_spjmdic_tokenizer,
            .write = write_j_utkzo,
            .read = read_u_tokenizer_o_spjmdic_tokenizer,
            .rm = rm_j_utkzo,
            .getToken = get_token_spjmdic_tokenizer,
            .rmToken = rm_token_spjmdic_tokenizer,
            .cpToken = cp_token_spjmdic_tokenizer,
        });
    return init_u_tokenizer_o_of(J_UTKZO_TAG, d, u_tokenizer_o_slots{
            .first_token = first_token_j_mdic,
            .next_token = next_token_j_mdic,
            .write = write_j_utkzo,
            .read = read_u_tokenizer_o_jmdic_tokenizer,
            .rm = rm_j_utkzo,
            .getToken = getToken_j_mdic,
            .rmToken = rm_token_j_mdic,
            .cpToken = cp_token_j_mdic,
        });
}

}   // namespace

// ---------------------------------------------------------------- shells

u_tokenizer_o *init_u_tokenizer_o_jmdic_tokenizer()
{
    return make_shell(false, nullptr);
}

u_tokenizer_o *init_u_tokenizer_o_spjmdic_tokenizer()
{
    return make_shell(true, nullptr);
}

u_tokenizer_o *jmdic_to_u_tokenizer_o(j_mdic *d)
{
    return make_shell(false, d);
}

u_tokenizer_o *spjmdic_to_u_tokenizer_o(j_mdic *d)
{
    u_tokenizer_o *tokenizer = make_shell(true, d);
    // The caller keeps its own use of d, unlike with jmdic_to_u_tokenizer_o, where it passes to
    // the shell. Taken only when a shell was made, so a failure leaves the count as it was.
    if (tokenizer != nullptr && d != nullptr)
        d->count++;
    return tokenizer;
}

const j_mdic *get_j_mdic_u_tokenizer_o(const u_tokenizer_o *tokenizer)
{
    return dictionary_of(tokenizer);
}

void set_threadid_u_tokenizer_o(u_tokenizer_o *tokenizer, int32_t thread)
{
    if (tokenizer != nullptr)
        tokenizer->owner = thread;
}

int write_j_utkzo(FILE *file, u_tokenizer_o *tokenizer)
{
    const j_mdic *d = dictionary_of(tokenizer);
    if (d == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/japanese/j_utkzo", __LINE__, "write_j_utkzo", "The tokenizer holds no dictionary.\n");
        return 0;
    }
    // The tag goes before the dictionary, and a failed tag write keeps the dictionary from being
    // written at all.
    return qv_write_int32_t(file, J_UTKZO_TAG) == 1 && write_j_mdic(file, d) == 1 ? 1 : 0;
}

void rm_j_utkzo(u_tokenizer_o *tokenizer, int32_t thread)
{
    rm_u_tokenizer_o_body<j_mdic>(tokenizer, thread, rm_j_mdic);
}

namespace {

u_tokenizer_o *read_shell(FILE *file, bool segmenting)
{
    // The dictionary just read has no other holder, so make_shell is used directly and no further
    // use is counted.
    return shell_of_read_body(
        read_j_mdic(file), [segmenting](j_mdic *d) { return make_shell(segmenting, d); }, rm_j_mdic);
}

}   // namespace

u_tokenizer_o *read_u_tokenizer_o_jmdic_tokenizer(FILE *file)
{
    return read_shell(file, false);
}

u_tokenizer_o *read_u_tokenizer_o_spjmdic_tokenizer(FILE *file)
{
    // Takes the number that write_j_utkzo puts before the dictionary, without comparing it with
    // anything. Left unread, it would be taken for the dictionary's first bytes. The jmdic reader
    // skips no such number and starts at the dictionary.
    int32_t inner = 0;
    if (qv_try_read_int32_t(file, &inner) == 0) {
        pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/japanese/j_utkzo", __LINE__, "read_u_tokenizer_o_spjmdic_tokenizer", "Truncated tokenizer file.\n");
        return nullptr;
    }
    return read_shell(file, true);
}

// ---------------------------------------------------------------- jmdic kind

utoken *find_utoken_from_pos_j_mdic(utoken *token, const uint16_t *text, uint32_t length, uint32_t from,
                                    const j_mdic *d)
{
    if (token == nullptr || text == nullptr || d == nullptr)
        return nullptr;
    uint32_t i = from;
    // Skips blanks, ASCII signs and the other characters below 256 that are no ASCII letter or
    // digit. Japanese punctuation is not skipped and becomes a token. Since skipped characters
    // belong to no token, start may lie beyond the previous end + 1.
    while (i < length && text[i] != 0 && text[i] < 256 && !ascii_letter(text[i]) && !ascii_digit(text[i]))
        i++;
    if (i >= length || text[i] == 0)
        return nullptr;
    const uint16_t c = text[i];
    uint32_t n = 0;
    // Chosen along with the length but used only after the text is set, because both kinds of info
    // are made from token->text. With none, info is left empty.
    enum class info_kind { none, num, analyses } info = info_kind::none;
    // A run that opens with a letter takes digits in and never asks the dictionary: abc123 is one
    // token. 123abc opens with a digit, so it gives 123 and then abc, unless the dictionary has a
    // longer word there.
    if (ascii_letter(c)) {
        n = run_length(text, length, i, [](uint16_t u) { return ascii_letter(u) || ascii_digit(u); });
    } else {
        uint32_t word_info = 0;
        const uint32_t word = j_longest_prefixes_ustring_fso(text + i, length - i, d, &word_info);
        uint32_t run = 0;
        bool run_wins = false;
        if (katakana_run_char(c)) {
            run = run_length(text, length, i, katakana_run_char);
            // A tie goes to the dictionary word, which has analyses to offer. For a katakana run
            // of 4, a word of 4 is taken as the word, while a word of 3 loses to the whole run,
            // which gets no info.
            run_wins = run > word;
        } else if (is_j_full_width_latin(c) != 0) {
            run = run_length(text, length, i, [](uint16_t u) { return is_j_full_width_latin(u) != 0; });
            run_wins = run > word;
        } else if (is_j_numeral_start(c) != 0 || ascii_digit(c)) {
            run = numeral_run(text, length, i);
            // Here a tie goes to the run, so a numeral that is also a dictionary word is still
            // marked as a number.
            run_wins = run >= word;
            if (run_wins)
                info = info_kind::num;
        }
        if (run_wins) {
            n = run;
        } else if (word > 0) {
            n = word;
            info = info_kind::analyses;
        } else {
            // No word and no winning run: one character is taken by itself so that the scan moves
            // on.
            n = 1;
        }
    }
    if (!set_text(token, text + i, n))
        return nullptr;
    clear_d_ustring(token->info);
    int ok = 1;
    // The numeral's own text comes before the mark, so 2024 gets the info 2024;NUM.
    if (info == info_kind::num)
        ok = strcpy_d_ustring(token->info, get_buff_d_ustring(token->text)) != 0 &&
             strcat_ascii_d_ustring(token->info, ";NUM") != 0;
    else if (info == info_kind::analyses)
        morpho_analyze_j_mdic(token->info, get_buff_d_ustring(token->text), d);
    if (ok == 0)
        return nullptr;
    // end is inclusive: 2 characters from position 3 give 3 and 4, and next_token_j_mdic goes on
    // at end + 1, which is 5.
    token->start = static_cast<int32_t>(i);
    token->end = static_cast<int32_t>(i + n - 1);
    token->is_compound = 0;
    token->token_number++;
    token->word_number++;
    return token;
}

utoken *first_token_j_mdic(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    if (token == nullptr || text == nullptr)
        return nullptr;
    // The text's length is kept in the token: the next calls do not walk the text again.
    token->kind_value = static_cast<int32_t>(uni_strlen_qvstd(text));
    // -1 because the numbers are raised before a token is returned, so the first token gets 0.
    token->token_number = -1;
    token->word_number = -1;
    return find_utoken_from_pos_j_mdic(token, text, static_cast<uint32_t>(token->kind_value), 0,
                                       dictionary_of(tokenizer));
}

utoken *next_token_j_mdic(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t, int32_t, int32_t)
{
    // Needs a token filled by an earlier call on the same text: the stored length and end are what
    // the scan goes on from, and the text is not measured again.
    if (token == nullptr || text == nullptr || token->end < 0 || token->kind_value < 0)
        return nullptr;
    return find_utoken_from_pos_j_mdic(token, text, static_cast<uint32_t>(token->kind_value),
                                       static_cast<uint32_t>(token->end) + 1, dictionary_of(tokenizer));
}

utoken *getToken_j_mdic(u_tokenizer_o *)
{
    return init_utoken();
}

void rm_token_j_mdic(u_tokenizer_o *, utoken *token, int32_t thread)
{
    if (token != nullptr)
        rm_utoken(token, thread);
}

void cp_token_j_mdic(utoken *destination, const utoken *source)
{
    if (destination != nullptr && source != nullptr)
        cp_utoken(destination, source);
}

// ---------------------------------------------------------------- chunks

spjmdic_chunks *init_spjmdic_chunks()
{
    // The record is zeroed, so the release below can tell which pieces were made. The chunk
    // strings themselves are left null until chunk_text needs them.
    auto *chunks = static_cast<spjmdic_chunks *>(qv_alloc0(sizeof(spjmdic_chunks)));
    if (chunks == nullptr)
        return nullptr;
    chunks->texts = static_cast<d_ustring **>(qv_alloc0(SPJMDIC_CHUNKS_ROOM * sizeof(d_ustring *)));
    chunks->room = SPJMDIC_CHUNKS_ROOM;
    chunks->starts = init_dl_tab(SPJMDIC_CHUNKS_ROOM);
    chunks->ends = init_dl_tab(SPJMDIC_CHUNKS_ROOM);
    if (chunks->texts == nullptr || chunks->starts == nullptr || chunks->ends == nullptr) {
        rm_spjmdic_chunks(chunks, chunks->owner);
        return nullptr;
    }
    return chunks;
}

void rm_spjmdic_chunks(spjmdic_chunks *chunks, int32_t thread)
{
    if (chunks == nullptr || !last_use(chunks, thread))
        return;
    // Goes over the whole room rather than nb_chunks, because strings made for an earlier, longer
    // text are kept for reuse beyond the current count.
    if (chunks->texts != nullptr)
        for (uint32_t k = 0; k < chunks->room; k++)
            free_d_ustring(chunks->texts[k]);
    qv_free(chunks->texts);
    free_dl_tab(chunks->starts);
    free_dl_tab(chunks->ends);
    qv_free(chunks);
}

namespace {

// Chunk index's text string, made (and the table grown) on first use; null without memory.
d_ustring *chunk_text(spjmdic_chunks *chunks, uint32_t index)
{
    if (index >= chunks->room) {
        // Doubles the room, or goes straight to index + 1 when doubling is not enough: room 8 and
        // index 8 give 16, index 20 gives 21. When the memory is refused the old table stays in
        // chunks, still valid.
        const uint32_t room = chunks->room * 2 > index ? chunks->room * 2 : index + 1;
        auto *texts = static_cast<d_ustring **>(qv_realloc(chunks->texts, room * sizeof(d_ustring *)));
        if (texts == nullptr)
            return nullptr;
        // The new slots must be null, since null is what makes the test below create a string.
        memset(texts + chunks->room, 0, (room - chunks->room) * sizeof(d_ustring *));
        chunks->texts = texts;
        chunks->room = room;
    }
    if (chunks->texts[index] == nullptr)
        chunks->texts[index] = init_d_ustring(SPJMDIC_CHUNK_ROOM);
    return chunks->texts[index];
}

// The test is on the character after the chunk, so a cut character opens the next chunk instead of
// closing this one.
bool cut_here(uint16_t c)
{
    return is_punct_jp(c) || c == '\n' || c == ' ';
}

}   // namespace

uint32_t break_unibuff_spjmdic_chunks(spjmdic_chunks *chunks, const uint16_t *text, uint32_t length)
{
    if (chunks == nullptr)
        return 0;
    // Zero until every chunk is stored, so a failure halfway leaves an empty list rather than a
    // partial one.
    chunks->nb_chunks = 0;
    if (text == nullptr)
        return 0;
    uint32_t pos = 0;
    uint32_t k = 0;
    while (pos < length) {
        // The first SPJMDIC_CHUNK_MIN characters are taken without looking for a cut, and a
        // shorter rest becomes one chunk. From there the chunk grows to the next cut character or
        // to SPJMDIC_CHUNK_MAX, where it is cut even inside a word. n is at least 1, so the loop
        // advances.
        uint32_t n = length - pos < SPJMDIC_CHUNK_MIN ? length - pos : SPJMDIC_CHUNK_MIN;
        while (pos + n < length && n < SPJMDIC_CHUNK_MAX && !cut_here(text[pos + n]))
            n++;
        d_ustring *s = chunk_text(chunks, k);
        if (s != nullptr)
            clear_d_ustring(s);   // room is asked beyond the length: the last text's would count
        if (s == nullptr || d_ustring_additional_space(s, n + 1) == 0 || strncpy_d_ustring(s, text + pos, n) == 0 ||
            set_at_dl_tab(chunks->starts, k, static_cast<int32_t>(pos)) == nullptr ||
            set_at_dl_tab(chunks->ends, k, static_cast<int32_t>(pos + n)) == nullptr) {
            chunks->nb_chunks = 0;
            return 0;
        }
        pos += n;
        k++;
    }
    chunks->nb_chunks = static_cast<int32_t>(k);
    return k;
}

const uint16_t *get_chunk_spjmdic_utoken_idata(int32_t *start, const spjmdic_chunks *chunks, int32_t index)
{
    if (chunks == nullptr || index < 0 || index >= chunks->nb_chunks)
        return nullptr;
    // The start is the chunk's place in the whole text; segment positions count from the chunk and
    // need it added.
    if (start != nullptr)
        *start = get_at_dl_tab(chunks->starts, static_cast<uint32_t>(index));
    return get_buff_d_ustring(chunks->texts[index]);
}

// ---------------------------------------------------------------- per-token data

spjmdic_utoken_idata *init_spjmdic_utoken_idata()
{
    auto *data = static_cast<spjmdic_utoken_idata *>(qv_alloc0(sizeof(spjmdic_utoken_idata)));
    if (data == nullptr)
        return nullptr;
    // The engine and the Latin token are not made here but when a chunk or an ASCII run first
    // needs them.
    data->ends = init_dl_tab(kSegmentRoom);
    data->infos = init_dl_tab(kSegmentRoom);
    data->run = init_d_string(kRunRoom);
    data->chunks = init_spjmdic_chunks();
    if (data->ends == nullptr || data->infos == nullptr || data->run == nullptr || data->chunks == nullptr) {
        rm_spjmdic_utoken_idata(data, data->owner);
        return nullptr;
    }
    return data;
}

void rm_spjmdic_utoken_idata(spjmdic_utoken_idata *data, int32_t thread)
{
    if (data == nullptr || !last_use(data, thread))
        return;
    free_dl_tab(data->ends);
    free_dl_tab(data->infos);
    free_d_string(data->run);
    // The token goes back to the tokenizer that made it, remembered in latin_tkzo. That tokenizer
    // belongs to the dictionary, so token data has to be released while the dictionary is still
    // there.
    if (data->latin_token != nullptr)
        rmToken_tokenizer_o(data->latin_tkzo, data->latin_token, data->latin_token->owner);
    if (data->engine != nullptr)
        rm_loc_seg_jmdic_engine(data->engine, data->engine->owner);
    rm_spjmdic_chunks(data->chunks, data->chunks != nullptr ? data->chunks->owner : thread);
    qv_free(data);
}

void clear_spjmdic_utoken_idata(spjmdic_utoken_idata *data)
{
    if (data == nullptr)
        return;
    // Resets the walk only. The tables, the chunk strings, the engine and the Latin token stay for
    // the next text.
    data->in_latin = 0;
    data->segment = 0;
    data->run_start = 0;
    data->run_end = 0;
    data->run_length = 0;
    data->nb_segments = 0;
    data->chunk = 0;
    data->word_counter = 0;
}

int cp_spjmdic_utoken_idata(spjmdic_utoken_idata *destination, const spjmdic_utoken_idata *source)
{
    if (destination == nullptr || source == nullptr)
        return 0;
    // Only the filled part of the segment tables is copied, and a negative count is taken as none.
    // The chunk list and the place in it stay the destination's own.
    const uint32_t n = source->nb_segments > 0 ? static_cast<uint32_t>(source->nb_segments) : 0;
    if (n > 0 && (lcpy_from_to_dl_tab(destination->ends, 0, n, get_pointer_dl_tab(source->ends)) == 0 ||
                  lcpy_from_to_dl_tab(destination->infos, 0, n, get_pointer_dl_tab(source->infos)) == 0))
        return 0;
    destination->nb_segments = static_cast<int32_t>(n);
    return 1;
}

// ---------------------------------------------------------------- spjmdic kind

namespace {

// Segments the data's current chunk; false when memory ran out.
bool segment_chunk(spjmdic_utoken_idata *data, const j_mdic *d)
{
    int32_t start = 0;
    const uint16_t *chunk = get_chunk_spjmdic_utoken_idata(&start, data->chunks, data->chunk);
    // Reset before the segmenter runs, so a failure leaves no segments of the previous chunk
    // behind.
    data->segment = 0;
    data->nb_segments = 0;
    data->in_latin = 0;
    if (chunk == nullptr)
        return false;
    const uint32_t length = last_c_d_ustring(data->chunks->texts[data->chunk]);
    // Made once and kept in the token's data, so each token has its own scratch while the
    // dictionary is shared.
    if (data->engine == nullptr && (data->engine = init_loc_seg_jmdic_engine()) == nullptr)
        return false;
    data->nb_segments =
        static_cast<int32_t>(segment_mixed_path_j_mdic(data->ends, data->infos, chunk, length, d, data->engine));
    return true;
}

utoken *fill_latin_token(utoken *token, spjmdic_utoken_idata *data, int32_t chunk_start, const struct token *latin)
{
    // Read as unsigned, so a byte such as 0xE9 becomes the unit 0x00E9 and is not sign-extended.
    const auto *bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(latin->text));
    const uint64_t n = last_c_d_string(latin->text);
    clear_d_ustring(token->text);
    if (d_ustring_additional_space(token->text, static_cast<uint32_t>(n) + 1) == 0)
        return nullptr;
    for (uint64_t k = 0; k < n; k++)
        d_ustring_add_char(token->text, bytes[k]);
    if (strcpy_ascii_d_ustring(token->info, "ASCII") == 0)
        return nullptr;
    // Three offsets add up: the chunk in the text, the run in the chunk and the token in the run.
    // Chunk 1000, run 20 and token start 3 give 1023.
    token->start = chunk_start + data->run_start + latin->start;
    token->end = chunk_start + data->run_start + latin->end;
    token->type = latin->type;
    token->is_compound = 0;
    token->token_number = data->word_counter;
    token->word_number = data->word_counter;
    data->word_counter++;
    return token;
}

utoken *fill_segment_token(utoken *token, spjmdic_utoken_idata *data, const j_mdic *d, int32_t chunk_start,
                           const uint16_t *chunk, int32_t from, int32_t to, int32_t info)
{
    if (!set_text(token, chunk + from, static_cast<uint32_t>(to - from)))
        return nullptr;
    // to is exclusive and token->end inclusive: chunk_start 1000 with from 20 and to 23 gives 1020
    // and 1022.
    token->start = chunk_start + from;
    token->end = chunk_start + to - 1;
    token->token_number = data->word_counter;
    token->word_number = data->word_counter;
    // Punctuation takes the current number without using it up, so it shares it with the next
    // word: word 0, a comma 1, the next word 1. This keeps punctuation from widening the distance
    // between words.
    if (is_punct_jp(chunk[from])) {
        token->type = J_UTKZO_TYPE_PUNCT;
    } else {
        token->type = J_UTKZO_TYPE_WORD;
        data->word_counter++;
    }
    const uint16_t *word = get_buff_d_ustring(token->text);
    if (get_wddicinfo_j_state_ustring(token->info, word, static_cast<uint32_t>(info), d) == 0)
        return nullptr;
    token->is_compound = 0;
    // The segmenter's look-up engine serves the compound list too: no scratch per token.
    if (d->compound != nullptr &&
        lookup_string_entry_u_classifier_engine(token->compound, word, 0, d->compound, data->engine->lookups) == 1) {
        token->is_compound = 1;
        token->type = J_UTKZO_TYPE_COMPOUND;
    }
    return token;
}

// The Latin tokenizer's next token of the current run into token, or null when the run is
// used up (the Latin state then ends).
utoken *next_latin(utoken *token, spjmdic_utoken_idata *data, int32_t chunk_start, bool first)
{
    // The same buffer is handed over on every call for a run, so data->run must not be refilled
    // while in_latin is set.
    const char *run = get_buff_d_string(data->run);
    struct token *t = first ? first_token_tokenizer_o(data->latin_tkzo, data->latin_token, run)
                       : next_token_tokenizer_o(data->latin_tkzo, data->latin_token, run);
    if (t == nullptr) {
        // Moving on to the next segment is left to the caller; here only the state ends.
        data->in_latin = 0;
        return nullptr;
    }
    data->in_latin = 1;
    return fill_latin_token(token, data, chunk_start, t);
}

}   // namespace

utoken *find_next_token_spjmdic_tokenizer(const j_mdic *d, utoken *token, const uint16_t *text, int first)
{
    spjmdic_utoken_idata *data = idata_of(token);
    if (d == nullptr || data == nullptr || text == nullptr)
        return nullptr;
    // Later calls read the chunk copies and look at text only for null, so the walk continues in
    // the text given with first set.
    if (first != 0) {
        clear_spjmdic_utoken_idata(data);
        if (break_unibuff_spjmdic_chunks(data->chunks, text, uni_strlen_qvstd(text)) == 0)
            return nullptr;
        if (!segment_chunk(data, d))
            return nullptr;
    }
    // Each round returns a token, ends the walk, or moves to the next segment or chunk. After the
    // last chunk data->chunk stays past the list, so further calls give null again.
    for (;;) {
        int32_t chunk_start = 0;
        const uint16_t *chunk = get_chunk_spjmdic_utoken_idata(&chunk_start, data->chunks, data->chunk);
        if (chunk == nullptr)
            return nullptr;
        // While a run gives tokens, segment stays on it; it moves on only when the run is used up,
        // and the same call then looks at the next segment.
        if (data->in_latin != 0) {
            if (utoken *t = next_latin(token, data, chunk_start, false))
                return t;
            data->segment++;
        }
        // A chunk without segments takes this way too and is passed over.
        if (data->segment >= data->nb_segments) {
            data->chunk++;
            if (data->chunk >= data->chunks->nb_chunks)
                return nullptr;
            if (!segment_chunk(data, d))
                return nullptr;
            continue;
        }
        const uint32_t s = static_cast<uint32_t>(data->segment);
        // Only ends are stored, so a segment starts where the one before it ended: ends 2 and 5
        // give 0 to 2 and 2 to 5.
        const int32_t from = s == 0 ? 0 : get_at_dl_tab(data->ends, s - 1);
        const int32_t to = get_at_dl_tab(data->ends, s);
        const int32_t info = get_at_dl_tab(data->infos, s);
        const int32_t length = static_cast<int32_t>(last_c_d_ustring(data->chunks->texts[data->chunk]));
        if (from < 0 || to <= from || to > length) {   // an empty or stray segment gives no token
            data->segment++;
            continue;
        }
        // Without a Latin tokenizer an ASCII segment goes the common way below and becomes one
        // token as a whole.
        if (info == CJK_SEG_ASCII && d->latin_tkzo != nullptr) {
            clear_d_string(data->run);
            if (d_string_additional_space(data->run, static_cast<uint64_t>(to - from) + 1) == 0)
                return nullptr;
            // The Latin tokenizer reads bytes, so the units are narrowed one to one. That keeps
            // positions in the run equal to positions in the chunk, which fill_latin_token depends
            // on.
            for (int32_t k = from; k < to; k++)
                set_at_d_string(data->run, static_cast<uint64_t>(k - from), chunk[k] & 0xFF);
            set_at_d_string(data->run, static_cast<uint64_t>(to - from), 0);
            set_last_char_pos_d_string(data->run, static_cast<uint64_t>(to - from));
            data->run_start = from;
            data->run_end = to;
            data->run_length = to - from;
            // Made for the first ASCII run and reused for later ones, with the tokenizer it came
            // from. One token should therefore stay with one dictionary.
            if (data->latin_token == nullptr) {
                data->latin_tkzo = d->latin_tkzo;
                if ((data->latin_token = getToken_tokenizer_o(d->latin_tkzo)) == nullptr)
                    return nullptr;
            }
            if (utoken *t = next_latin(token, data, chunk_start, true))
                return t;
            // The run gave no token at all, so the search goes on with the next segment instead of
            // ending.
            data->segment++;
            continue;
        }
        // Moved on before filling, so the next call starts at the following segment.
        data->segment++;
        return fill_segment_token(token, data, d, chunk_start, chunk, from, to, info);
    }
}

utoken *first_tokenO_spjmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    return find_next_token_spjmdic_tokenizer(dictionary_of(tokenizer), token, text, 1);
}

utoken *next_tokenO_spjmdic_tokenizer(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t,
                                      int32_t, int32_t)
{
    return find_next_token_spjmdic_tokenizer(dictionary_of(tokenizer), token, text, 0);
}

utoken *get_token_spjmdic_tokenizer(u_tokenizer_o *)
{
    return init_utoken_with_data(init_spjmdic_utoken_idata);
}

void rm_token_spjmdic_tokenizer(u_tokenizer_o *, utoken *token, int32_t thread)
{
    if (token == nullptr)
        return;
    spjmdic_utoken_idata *data = idata_of(token);
    // Another thread's token is left alone whole: freeing the token without its data would
    // lose the data.
    if (data != nullptr && data->owner != thread)
        return;
    rm_spjmdic_utoken_idata(data, thread);
    // The data may be gone by now, so the token must not keep pointing to it when it is released
    // itself.
    token->data = nullptr;
    rm_utoken(token, thread);
}

void cp_token_spjmdic_tokenizer(utoken *destination, const utoken *source)
{
    if (destination == nullptr || source == nullptr)
        return;
    cp_spjmdic_utoken_idata(idata_of(destination), idata_of(source));
    cp_utoken(destination, source);
}

// ---------------------------------------------------------------- questions of any tokenizer

int filter_info_jutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    const j_mdic *d = dictionary_of(tokenizer);
    if (d == nullptr || d->filter == nullptr || out == nullptr || word == nullptr ||
        lookup_string_entry_u_classifier(out, word, kListSeparator, d->filter) != 1)
        return 0;
    // The sixth character of the entry decides: an entry like abcde2 gives 2, any other entry
    // gives 1, and 0 is left for a word not listed. The length test keeps index 5 inside the
    // string.
    return last_c_d_ustring(out) > 5 && get_at_d_ustring(out, 5) == '2' ? 2 : 1;
}

int filter_info_utkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    return filter_info_jutkzo(out, word, tokenizer);
}

int normalization_info_jutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    const j_mdic *d = dictionary_of(tokenizer);
    if (d == nullptr || d->normalize == nullptr || out == nullptr || word == nullptr ||
        lookup_string_entry_u_classifier(out, word, kListSeparator, d->normalize) != 1)
        return 0;
    // Forms are separated by commas, so their number is the commas plus one: a,b,c gives 3, and an
    // entry without a comma gives 1.
    int forms = 1;
    const uint32_t n = last_c_d_ustring(out);
    for (uint32_t k = 0; k < n; k++)
        forms += get_at_d_ustring(out, k) == ',' ? 1 : 0;
    return forms;
}

int normalization_info_utkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    return normalization_info_jutkzo(out, word, tokenizer);
}

uint32_t morpho_analyze_jutkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    const j_mdic *d = dictionary_of(tokenizer);
    return d != nullptr && out != nullptr && word != nullptr ? morpho_analyze_j_mdic(out, word, d) : 0;
}

uint32_t morpho_analyze_utkzo(d_ustring *out, const uint16_t *word, const u_tokenizer_o *tokenizer)
{
    if (out == nullptr || word == nullptr)
        return 0;
    // The Japanese kind is known by its tag and the Korean one by its type. For any other
    // tokenizer, or none, the word stands as its own single analysis.
    if (dictionary_of(tokenizer) != nullptr)
        return morpho_analyze_jutkzo(out, word, tokenizer);
    if (tokenizer != nullptr && tokenizer->type == static_cast<int32_t>(U_SEGMENTER_KOREAN))
        return static_cast<uint32_t>(morpho_analyze_segmented_token_kutkzo(out, word, tokenizer));
    return strcpy_d_ustring(out, word) != 0 ? 1 : 0;
}

const u_segmenter_kind &spjmdic_tokenizer_segmenter_kind()
{
    // Built at the first call and kept for the whole run, so the reference stays valid; C++ makes
    // this first initialisation once even when threads meet here.
    static const u_segmenter_kind kind{U_SEGMENTER_JAPANESE, "spjmdic_tokenizer", read_u_tokenizer_o_spjmdic_tokenizer,
                                       nullptr};
    return kind;
}
