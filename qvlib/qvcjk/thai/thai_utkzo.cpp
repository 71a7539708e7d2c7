// The Thai dictionary tokenizer: record, file form, segmentation by longest match, the
// joining of pieces into words, and the Unicode tokenizer shell of kind 230498235.
#include "qvcjk/thai/thai_utkzo.h"

#include <cstring>

#include "qvcjk/dic_walk.h"
#include "qvcjk/thai/thai_sent_utkzo.h"
#include "qvcjk/thai/thai_validator.h"
#include "qvcjk/u_segmenter_shell.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Splits Thai text into words in two stages. The first-token call scans the whole text: each
// sentence is cut by longest dictionary match, a match is split into the part lengths its info
// string lists, and the pieces are stored in the token's own data. That call and each later one
// then join stored pieces until the validator allows a word boundary, and copy the word into the
// token. The tokenizer itself is only read while scanning, apart from writes to its unknown-words
// stream, and the text must stay unchanged until the last word is taken. The remaining functions
// load, check and save the tokenizer and fit it into the generic tokenizer's slots.
const char kModule[] = "qvcjk/thai/thai_utkzo";
const char kFunction[] = "UNKNOWN_FUNCTION_NAME";
const char kNumZero[] = "num must be non-zero\n";
const char kErrorInType[] = "Error in type\n";
const char kTruncated[] = "Truncated Thai tokenizer.\n";
constexpr uint32_t kMaxPosition = static_cast<uint32_t>(INT32_MAX) - 1;   // positions are stored as int32
constexpr uint32_t kMaxPart = 1U << 24;   // no word part is longer; larger numbers are damage

// The message is passed as an argument to "%s", so a percent sign in it is never taken as a
// format.
#define THAI_RAISE(code, text) pup_throw_exception_format((code), kModule, __LINE__, kFunction, "%s", (text))

// Walks the part lengths of an info string; null when they are well formed, otherwise the
// fault's message. part(v) is called for each length in order.
template <class Part> const char *parse_parts(const char *info, Part part)
{
    // "2/3" calls part(2) and part(3) and returns null; "2/" fails with kNumZero because no digit
    // follows the slash, and "2,3" with kErrorInType. Lengths ahead of a fault have already been
    // passed to part by then, so a caller whose part has lasting effects must check the string in
    // a separate pass first.
    const char *p = info;
    for (;;) {
        // A length without digits reads as 0.
        if (*p < '0' || *p > '9')
            return kNumZero;
        uint32_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<uint32_t>(*p - '0');
            // Testing after every digit also keeps v from overflowing: it is at most 16777216
            // before the next digit, so the product stays far below the 32-bit limit.
            if (v > kMaxPart)
                return kErrorInType;
            p++;
        }
        if (v == 0)
            return kNumZero;
        part(v);
        if (*p == 0)
            return nullptr;
        if (*p != '/')
            return kErrorInType;
        p++;
    }
}

// The info string of final type t, or null when t names none.
const char *info_of_type(const thai_utkzo *tk, int32_t t)
{
    // Types count from 1 and strings from 0, so type 1 is string 0. The test for t < 1 must come
    // before the cast, which would turn a negative type into a large index.
    if (t < 1 || t > tk->nb_infos || static_cast<uint32_t>(t) > get_nb_strings_d_strings(tk->infos))
        return nullptr;
    return get_at_d_strings(nullptr, tk->infos, static_cast<uint32_t>(t - 1));
}

// What one first-token call hands down to its helpers. Once failed is set, add_piece stores
// nothing more and the loops stop, so the caller needs to test it only at the end.
struct segmentation {
    const thai_utkzo *tokenizer;
    thai_utoken_data *data;
    const uint16_t *text;
    bool failed = false;
};

// Appends text characters first..last; a lone space is no piece.
void add_piece(segmentation &run, uint32_t first, uint32_t last, int32_t unlisted)
{
    // Only a piece that is exactly one space is dropped; a space inside a longer unlisted run
    // stays in that run.
    if (run.failed || (first == last && run.text[first] == u' '))
        return;
    thai_utoken_data *d = run.data;
    // The three tables are parallel: entry i of each describes piece i. The count goes up only
    // after all three writes succeeded, so a piece stored in part is never seen.
    if (set_at_dl_tab(d->firsts, d->count, static_cast<int32_t>(first)) == nullptr ||
        set_at_dl_tab(d->lasts, d->count, static_cast<int32_t>(last)) == nullptr ||
        set_at_dl_tab(d->unlisted, d->count, unlisted) == nullptr) {
        run.failed = true;
        return;
    }
    d->count++;
}

// The sentence text[first .. last]: longest matches split into their parts, unlisted runs
// between them.
void segment_sentence(segmentation &run, const dic_walker &walk, uint32_t first, uint32_t last)
{
    const uint16_t *text = run.text;
    // Unmatched characters collect here until a match or the sentence end closes them as one
    // piece. With "ab" listed, "xxab" gives the unlisted piece 0..1 and then the listed piece
    // 2..3.
    uint32_t run_first = QV_NONE;   // open unlisted run, or none
    uint32_t g = first;
    while (g <= last && !run.failed) {
        uint32_t e = QV_NONE;
        int32_t t = 0;
        uint32_t s = 0;
        // The walk is bounded by last, so a dictionary word never reaches into the next sentence.
        for (uint32_t j = g; j <= last; j++) {
            s = walk.step(s, text[j]);
            if (s == QV_NONE)
                break;
            // A later accepting state overwrites an earlier one, which makes the match the
            // longest. If the walk goes on and then fails, e still marks the last accepted end.
            if (const int32_t type = walk.type(s); type != 0) {
                e = j;
                t = type;
            }
        }
        if (e == QV_NONE) {
            // Only the first unmatched character opens the run; later ones extend it simply by
            // moving g on.
            if (run_first == QV_NONE)
                run_first = g;
            g++;
            continue;
        }
        // The open run must be stored before the match, because next_token_thai_utkzo expects the
        // pieces in text order.
        if (run_first != QV_NONE) {
            add_piece(run, run_first, g - 1, 1);
            run_first = QV_NONE;
        }
        // A final state never has type 0 in these automata; a negative type names no info.
        const char *info = info_of_type(run.tokenizer, t);
        const char *fault = info == nullptr ? kErrorInType : nullptr;
        // The sum is 64 bits wide because an info string may list many parts, each up to kMaxPart.
        uint64_t sum = 0;
        if (fault == nullptr)
            fault = parse_parts(info, [&sum](uint32_t v) { sum += v; });
        if (fault == nullptr && sum != static_cast<uint64_t>(e - g + 1))
            fault = kErrorInType;
        if (fault != nullptr) {
            // A damaged entry the reader's check could not see (its parts do not tile the
            // word): the match stays one piece rather than losing the sentence.
            THAI_RAISE(QV_ERR_WARNING, fault);
            add_piece(run, g, e, 0);
        } else {
            // This second pass runs only after the first found the string well formed and its sum
            // right, so the pieces tile the match exactly. For "2/3" matched at 10..14 they are
            // 10..11 and 12..14.
            uint32_t part_first = g;
            parse_parts(info, [&](uint32_t v) {
                add_piece(run, part_first, part_first + v - 1, 0);
                part_first += v;
            });
        }
        // The scan resumes after the whole match, so matches never overlap.
        g = e + 1;
    }
    if (run_first != QV_NONE)
        add_piece(run, run_first, last, 1);
}

bool fill_word(utoken *token, const uint16_t *text, uint32_t start, uint32_t end)
{
    // Both positions are inclusive, hence the + 1 in the length; the buffer needs one more unit
    // for the terminating 0.
    token->start = static_cast<int32_t>(start);
    token->end = static_cast<int32_t>(end);
    token->type = 0;
    const uint32_t length = end - start + 1;
    d_ustring *out = token->text;
    // The token's buffer is reused from word to word and grown only when the word does not fit.
    if (length + 1 > out->capacity && d_ustring_adjust_size(out, length + 1) == 0)
        return false;
    memcpy(out->buff, text + start, length * sizeof(uint16_t));
    out->buff[length] = 0;
    out->length = length;
    // These words carry no info, so whatever the token held from earlier use is emptied.
    if (token->info != nullptr) {
        token->info->length = 0;
        if (token->info->capacity > 0)
            token->info->buff[0] = 0;
    }
    return true;
}

void write_unknown_word(FILE *stream, const uint16_t *text, uint32_t start, uint32_t end)
{
    // Whole words only, also when several threads share the tokenizer.
    flockfile(stream);
    for (uint32_t i = start; i <= end; i++)
        putunic_local(text[i], stream, 0);
    putunic_local(u'\n', stream, 0);
    funlockfile(stream);
}

}  // namespace

// ---------------------------------------------------------------- life cycle
thai_utkzo *init_thai_utkzo()
{
    // The record starts zeroed, so its other pointers are null until the reader or a builder sets
    // them. rm_thai_utkzo is also called on such half-filled records when a read fails.
    auto *tk = static_cast<thai_utkzo *>(qv_alloc0(sizeof(thai_utkzo)));
    if (tk == nullptr)
        return nullptr;
    tk->infos = init_d_strings(100);
    if (tk->infos == nullptr) {
        qv_free(tk);
        return nullptr;
    }
    return tk;
}

void rm_thai_utkzo(thai_utkzo *tokenizer, int32_t owner)
{
    if (tokenizer == nullptr)
        return;
    // The record owns all it points to, the open unknown-words stream included.
    rm_fsobject(tokenizer->dictionary);
    rm_thai_validator(tokenizer->validator);
    rm_thai_sent_utkzo(tokenizer->sentences, owner);
    rm_d_strings(tokenizer->infos, owner);
    if (tokenizer->unknown_words != nullptr)
        p_fclose(tokenizer->unknown_words);
    free_dic_walk_index(tokenizer->walk_index);
    qv_free(tokenizer);
}

int check_infos_thai_utkzo(const thai_utkzo *tokenizer)
{
    // With no info strings at hand there is nothing to refuse, so this counts as passed.
    if (tokenizer == nullptr || tokenizer->infos == nullptr)
        return 1;
    // The loop below indexes the strings by nb_infos, so a count that is negative or larger than
    // the stored strings has to be refused first.
    if (tokenizer->nb_infos < 0 ||
        static_cast<uint32_t>(tokenizer->nb_infos) > get_nb_strings_d_strings(tokenizer->infos)) {
        THAI_RAISE(QV_ERR_ERROR, kErrorInType);
        return 0;
    }
    for (int32_t i = 0; i < tokenizer->nb_infos; i++) {
        const char *info = get_at_d_strings(nullptr, tokenizer->infos, static_cast<uint32_t>(i));
        // Only the form of each string is tested. Whether its lengths add up to the word is known
        // only at a match, where segment_sentence checks it.
        if (const char *fault = parse_parts(info, [](uint32_t) {}); fault != nullptr) {
            THAI_RAISE(QV_ERR_ERROR, fault);
            return 0;
        }
    }
    return 1;
}

int index_thai_utkzo(thai_utkzo *tokenizer)
{
    if (tokenizer == nullptr || !dic_walk_indexable(tokenizer->dictionary))
        return 0;
    // first_token_thai_utkzo gives this index to its walker, so rebuilding must not run while
    // another thread is tokenizing. If the new index cannot be made, walk_index is left null and
    // scans go without it.
    free_dic_walk_index(tokenizer->walk_index);
    tokenizer->walk_index = init_dic_walk_index(tokenizer->dictionary);
    return tokenizer->walk_index != nullptr ? 1 : 0;
}

// ---------------------------------------------------------------- file form
int write_thai_utkzo(const thai_utkzo *tokenizer, FILE *file)
{
    // All parts must be present before the first byte is written. A write error further on can
    // still leave an incomplete file behind.
    if (tokenizer == nullptr || file == nullptr || tokenizer->dictionary == nullptr ||
        tokenizer->sentences == nullptr || tokenizer->validator == nullptr || tokenizer->infos == nullptr)
        return 0;
    // The order is the file format: dictionary, sentence automaton, validator, info count, info
    // strings. read_thai_utkzo must read them in the same order.
    return write_fsobject(tokenizer->dictionary, file) == 1 && write_thai_sent_utkzo(tokenizer->sentences, file) == 1 &&
                   write_thai_validator(tokenizer->validator, file) == 1 &&
                   qv_write_int32_t(file, tokenizer->nb_infos) == 1 && write_d_strings(file, tokenizer->infos) == 1
               ? 1
               : 0;
}

thai_utkzo *read_thai_utkzo(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    thai_utkzo *tk = init_thai_utkzo();
    if (tk == nullptr)
        return nullptr;
    int32_t count = 0;
    // The chain stops at the first failed part, since the stream position means nothing for the
    // parts after it.
    bool ok = (tk->dictionary = read_fsobject(file)) != nullptr && (tk->sentences = read_thai_sent_utkzo(file)) != nullptr &&
              (tk->validator = read_thai_validator(file)) != nullptr;
    if (ok && qv_try_read_int32_t(file, &count) == 0) {
        THAI_RAISE(QV_ERR_ERROR, kTruncated);
        ok = false;
    }
    tk->nb_infos = count;
    // Dictionary faults are refused here, not met while tokenizing.
    ok = ok && read_d_strings(tk->infos, file) != nullptr && check_infos_thai_utkzo(tk) == 1;
    // All failures meet here, so whatever had been read by then is released in one place.
    if (!ok) {
        rm_thai_utkzo(tk, 0);
        return nullptr;
    }
    // Without the index (memory ran out) the scans are slower, not wrong.
    index_thai_utkzo(tk);
    return tk;
}

int set_output_unknown_words_thai_utkzo(thai_utkzo *tokenizer, const char *path)
{
    if (tokenizer == nullptr)
        return 0;
    // Append mode keeps words already in the file. The new stream is opened before the old one is
    // closed, so a failure, a null path included, leaves the current output in place.
    FILE *stream = path != nullptr ? fopen(path, "ab") : nullptr;
    if (stream == nullptr) {
        THAI_RAISE(QV_ERR_ERROR, "can't open output file for unknwon words\n");
        return 0;
    }
    if (tokenizer->unknown_words != nullptr)
        p_fclose(tokenizer->unknown_words);
    tokenizer->unknown_words = stream;
    return 1;
}

int set_output_unknown_words_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, const char *path)
{
    return set_output_unknown_words_thai_utkzo(get_thai_utkzo(tokenizer), path);
}

// ---------------------------------------------------------------- tokenizing
thai_utoken_data *init_thai_utoken_data()
{
    auto *d = static_cast<thai_utoken_data *>(qv_alloc0(sizeof(thai_utoken_data)));
    if (d == nullptr)
        return nullptr;
    d->firsts = init_dl_tab(100);
    d->lasts = init_dl_tab(100);
    d->unlisted = init_dl_tab(100);
    // If only some tables could be allocated, the release function takes the record with the
    // others still null.
    if (d->firsts == nullptr || d->lasts == nullptr || d->unlisted == nullptr) {
        rm_thai_utoken_data(d);
        return nullptr;
    }
    return d;
}

void clear_thai_utoken_data(thai_utoken_data *data)
{
    if (data == nullptr)
        return;
    // The tables keep their memory; with the count at 0 their old entries are out of reach and get
    // overwritten from index 0.
    data->count = 0;
    data->cursor = 0;
}

void rm_thai_utoken_data(thai_utoken_data *data)
{
    if (data == nullptr)
        return;
    free_dl_tab(data->firsts);
    free_dl_tab(data->lasts);
    free_dl_tab(data->unlisted);
    qv_free(data);
}

utoken *first_token_thai_utkzo(const thai_utkzo *tokenizer, utoken *token, const uint16_t *text)
{
    if (token == nullptr || token->data == nullptr)
        return nullptr;
    // The cast is unchecked, so the token must come from get_token_thai_utkzo, which attaches this
    // kind of data.
    auto *d = static_cast<thai_utoken_data *>(token->data);
    // Clearing comes before the test of the text, so after a call with a null text no words of an
    // earlier text can be fetched.
    clear_thai_utoken_data(d);
    if (tokenizer == nullptr || text == nullptr)
        return nullptr;
    segmentation run{tokenizer, d, text};
    const dic_walker walk(tokenizer->dictionary, tokenizer->walk_index);
    // One cursor over the punctuation for the whole text.
    const dic_walker marks(tokenizer->sentences != nullptr ? tokenizer->sentences->punctuation : nullptr, nullptr);
    // Zeroed fields put the sentence scan at position 0, so the loop can begin directly with the
    // next-sentence call.
    thai_sent_utoken sentence{};
    // A sentence that ends beyond kMaxPosition stops the loop, as its positions would not fit the
    // tables; the pieces stored before it are still given out.
    for (thai_sent_utoken *s = next_sent_thai_sent_utkzo(marks, &sentence, text);
         s != nullptr && !run.failed && s->last <= kMaxPosition; s = next_sent_thai_sent_utkzo(marks, &sentence, text))
        segment_sentence(run, walk, s->first, s->last);
    if (run.failed) {
        // The allocator has reported it; no half-segmented text is handed out.
        clear_thai_utoken_data(d);
        return nullptr;
    }
    return next_token_thai_utkzo(tokenizer, token, text);
}

utoken *next_token_thai_utkzo(const thai_utkzo *tokenizer, utoken *token, const uint16_t *text)
{
    if (tokenizer == nullptr || token == nullptr || token->data == nullptr || text == nullptr)
        return nullptr;
    auto *d = static_cast<thai_utoken_data *>(token->data);
    if (d->cursor >= d->count)
        return nullptr;
    const auto start = static_cast<uint32_t>(get_at_dl_tab(d->firsts, d->cursor));
    uint32_t end = start;
    int32_t unlisted = 0;
    // Joins pieces until a boundary is valid on both sides. With pieces 0..1 and 2..4, if text[1]
    // may end a word but text[2] may not start one, the word becomes 0..4. When the pieces run
    // out, the word is given out even if its last character is no valid end.
    while (d->cursor < d->count) {
        end = static_cast<uint32_t>(get_at_dl_tab(d->lasts, d->cursor));
        // Overwritten for each piece, so after the loop it holds the flag of the last piece
        // joined, and that flag decides whether the word is logged.
        unlisted = get_at_dl_tab(d->unlisted, d->cursor);
        d->cursor++;
        const uint16_t c = text[end];
        if (is_valid_word_end_block_thai_validator(tokenizer->validator, c) == 0)
            continue;
        // The start test looks at the next character of the text, which may be a dropped space or
        // a line break and not the first one of the next piece.
        if (d->cursor >= d->count || text[end + 1] == 0 ||
            is_valid_word_start_block_thai_validator(tokenizer->validator, text[end + 1]) == 1)
            break;
    }
    // The copy runs from the first piece's start to the last one's end, so it includes any space
    // dropped between them. The cursor has already moved on, so a call after a failure continues
    // behind this word.
    if (!fill_word(token, text, start, end))
        return nullptr;
    if (tokenizer->unknown_words != nullptr && unlisted == 1)
        write_unknown_word(tokenizer->unknown_words, text, start, end);
    return token;
}

utoken *get_token_thai_utkzo()
{
    return init_utoken_with_data(init_thai_utoken_data);
}

void rm_token_thai_utkzo(utoken *token, int32_t owner)
{
    rm_utoken_with_data<thai_utoken_data>(token, owner, rm_thai_utoken_data);
}

// ---------------------------------------------------------------- tokenizer shell
thai_utkzo *get_thai_utkzo(const u_tokenizer_o *tokenizer)
{
    return body_of_u_tokenizer_o<thai_utkzo>(tokenizer, static_cast<int32_t>(THAI_UTKZO_TAG));
}

utoken *first_token_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text)
{
    return first_token_thai_utkzo(get_thai_utkzo(tokenizer), token, text);
}

utoken *next_token_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, utoken *token, const uint16_t *text, int32_t,
                                      int32_t, int32_t)
{
    // The three integer arguments are ignored because the position in the text is kept in the
    // token's data.
    return next_token_thai_utkzo(get_thai_utkzo(tokenizer), token, text);
}

int write_u_tokenizer_o_thai(FILE *file, u_tokenizer_o *tokenizer)
{
    return write_thai_utkzo(get_thai_utkzo(tokenizer), file);
}

u_tokenizer_o *read_u_tokenizer_o_thai(FILE *file)
{
    return shell_of_read_body(read_thai_utkzo(file), init_u_tokenizer_o_thai,
                              [](thai_utkzo *tk) { rm_thai_utkzo(tk, 0); });
}

void rm_u_tokenizer_o_thai(u_tokenizer_o *tokenizer, int32_t owner)
{
    // The owner value is captured so that the body is released with the same one as the shell.
    rm_u_tokenizer_o_body<thai_utkzo>(tokenizer, owner, [owner](thai_utkzo *tk) { rm_thai_utkzo(tk, owner); });
}

utoken *get_token_u_tokenizer_o_thai(u_tokenizer_o *)
{
    return get_token_thai_utkzo();
}

void rm_token_u_tokenizer_o_thai(u_tokenizer_o *, utoken *token, int32_t owner)
{
    rm_token_thai_utkzo(token, owner);
}

u_tokenizer_o *init_u_tokenizer_o_thai(thai_utkzo *tokenizer)
{
    // Designated initializers must follow the order in which the slots are declared, so a new slot
    // has to be added at its declared place.
    return init_u_tokenizer_o_of(static_cast<int32_t>(THAI_UTKZO_TAG), tokenizer,
                                 u_tokenizer_o_slots{
                                     .first_token = first_token_u_tokenizer_o_thai,
                                     .next_token = next_token_u_tokenizer_o_thai,
                                     .write = write_u_tokenizer_o_thai,
                                     .read = read_u_tokenizer_o_thai,
                                     .rm = rm_u_tokenizer_o_thai,
                                     .getToken = get_token_u_tokenizer_o_thai,
                                     .rmToken = rm_token_u_tokenizer_o_thai,
                                     .cpToken = nullptr,   // tokens carry per-token data: no copy
                                 });
}

const u_segmenter_kind &thai_utkzo_segmenter_kind()
{
    // The static is built once, on the first call and safely across threads, so the returned
    // reference stays valid for callers that keep it.
    static const u_segmenter_kind kind{THAI_UTKZO_TAG, "thai_utkzo", read_u_tokenizer_o_thai, nullptr};
    return kind;
}
