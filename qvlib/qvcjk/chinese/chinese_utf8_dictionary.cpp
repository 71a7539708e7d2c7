// The UTF-8 Chinese dictionary tokenizer: record, body and files, the tokenization of a text
// sentence by sentence, and the Unicode tokenizer shell of kind 12354039.
#include "qvcjk/chinese/chinese_utf8_dictionary.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qvcjk/chinese/c_sentence.h"
#include "qvcjk/chinese/chinese_utf8_lattice.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"

namespace {

// Also serves as a marker: tokenize_sentence compares the previous token's info with it when
// deciding whether to lengthen that token.
const char kUnknown[] = "UNKNOWN";
const char kPunct[] = "Punct";
const char kAscii[] = "ASCII";
const char kTruncated[] = "Truncated Chinese UTF-8 dictionary body.";
// Counted in characters: a word of 3 stays whole even with decompounding on, one of 4 is offered
// to the splitter.
constexpr uint32_t kMinSplitLength = 4;   // words shorter than this are never split

// A leading digit marks an info string as a decomposition, a list of part lengths with their own
// infos, and not as a plain label. The empty string starts with its terminator and counts as a
// label.
bool starts_with_digit(const char *info)
{
    return info[0] >= '0' && info[0] <= '9';
}

// Per-tokenization state: the dictionary, the token tables, the lattice, the English token
// (taken on first need, given back at the end) and the decomposition scratch.
struct tokenization {
    const chinese_utf8_dictionary *dictionary;
    chinese_utf8_token_data *data;
    // Belongs to data and is rebuilt for each sentence, so its path and piece arrays hold only for
    // the sentence in hand.
    chinese_utf8_lattice *lattice;
    token *english_token = nullptr;
    // Filled by the decomposition parser. Part i has lengths[i] characters, and its info starts at
    // parts[2 * i] within the word's info string and is parts[2 * i + 1] bytes long.
    std::vector<uint32_t> lengths{};
    std::vector<uint32_t> parts{};
    // Once set it stays set: add_token then does nothing, and the whole result is dropped at the
    // end.
    bool failed = false;
};

void add_token(tokenization &run, int32_t start, int32_t end, int32_t kind, const char *info, uint32_t info_length)
{
    // The three tables are written at index total, but the info string is appended. The two agree
    // only if infos is emptied whenever total goes back to 0.
    chinese_utf8_token_data *d = run.data;
    if (run.failed || set_at_dl_tab(d->starts, d->total, start) == nullptr ||
        set_at_dl_tab(d->ends, d->total, end) == nullptr || set_at_dl_tab(d->kinds, d->total, kind) == nullptr ||
        d_strings_add_str_with_length(d->infos, info, info_length) == 0) {
        run.failed = true;
        return;
    }
    // Raised last, so a token whose writes failed halfway is never counted.
    d->total++;
}

void add_token(tokenization &run, int32_t start, int32_t end, int32_t kind, const char *info)
{
    // For terminated strings only. Infos of decomposition parts lie in the middle of a longer
    // string and need the form with an explicit length.
    add_token(run, start, end, kind, info, static_cast<uint32_t>(strlen(info)));
}

// An ASCII stretch (sentence characters s..e, offset the sentence's place in the text) cut by
// the English tokenizer.
void emit_english(tokenization &run, const uint16_t *sentence, int32_t s, int32_t e, int32_t offset)
{
    chinese_utf8_lattice *l = run.lattice;
    // The stretch is ASCII: its UTF-8 form is its bytes.
    if (ucs2_to_utf8_d_string_with_len(l->english_text, sentence + s, static_cast<uint64_t>(e - s + 1)) == nullptr) {
        // A failed conversion ends the whole tokenization, not just this stretch.
        run.failed = true;
        return;
    }
    tokenizer_o *english = run.dictionary->english;
    if (english == nullptr) {
        // Without an English tokenizer the stretch is not cut: it becomes one token, spaces and
        // punctuation included.
        add_token(run, offset + s, offset + e, TOKEN_DEFAULT, kAscii);
        return;
    }
    // Taken on the first stretch that needs it and reused for later ones, so a text without ASCII
    // never asks for it. tokenize_all gives it back.
    if (run.english_token == nullptr) {
        run.english_token = getToken_tokenizer_o(english);
        if (run.english_token == nullptr) {
            run.failed = true;
            return;
        }
    }
    const char *text = get_buff_d_string(l->english_text);
    // Ends are inclusive, so this is the index of the last character in the stretch: s = 2 and e =
    // 5 convert 4 characters and give 3.
    const int32_t last = e - s;
    for (token *t = first_token_tokenizer_o(english, run.english_token, text); t != nullptr && !run.failed;
         t = next_token_tokenizer_o(english, run.english_token, text)) {
        if (t->start < 0 || t->end < t->start || t->end > last)
            break;   // a tokenizer answering outside the stretch: nothing more to trust
        // Three origins are added up: the sentence in the text, the stretch in the sentence and
        // the token in the stretch. With offset 10 and s = 2, a token 0..3 is stored as 12..15.
        // Bytes count as characters here because the stretch is ASCII.
        add_token(run, offset + s + t->start, offset + s + t->end, t->type, t->type == TOKEN_PUNCT ? kPunct : kAscii);
    }
}

// The dictionary's info string of info number v (v - 1), "" when it has none.
const char *info_of(const chinese_utf8_dictionary *dictionary, int32_t v)
{
    // Info numbers start at 1: number 1 names string 0. Zero, negative numbers and numbers above
    // nb_infos all give the empty string.
    if (v < 1 || static_cast<uint32_t>(v) > dictionary->nb_infos)
        return "";
    return get_at_d_strings(nullptr, dictionary->infos, static_cast<uint32_t>(v - 1));
}

// Characters first..last of the sentence as a dictionary word or part: split when it is long
// enough and decompounding is on; a piece without an info number carries fallback.
void emit_word(tokenization &run, int32_t first, int32_t last, int32_t offset, const char *info, uint32_t info_length)
{
    // Both ends are inclusive, hence the + 1: first = 3 and last = 5 make 3 characters, which is
    // below the minimum and stays whole.
    if (run.dictionary->do_decompound == 0 || static_cast<uint32_t>(last - first + 1) < kMinSplitLength) {
        add_token(run, offset + first, offset + last, CHINESE_UTF8_KIND_WORD, info, info_length);
        return;
    }
    chinese_utf8_lattice *l = run.lattice;
    // The splitter works on the lattice of the current sentence, so it takes sentence positions,
    // without offset, and has to run before the next sentence rebuilds the lattice.
    const uint32_t pieces =
        break_compound_chinese_utf8_dictionary(l, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    if (pieces == 0) {
        // No pieces means no split was found, so the word is kept as it is with its own info.
        add_token(run, offset + first, offset + last, CHINESE_UTF8_KIND_WORD, info, info_length);
        return;
    }
    // The pieces are read from the highest index down, since tokens are appended in the order they
    // are met and must follow the text. The test comes before the decrement, so index 0 is still
    // handled and the unsigned counter does not wrap inside the loop: 2 pieces give i = 1, then 0.
    for (uint32_t i = pieces; i-- > 0;) {
        const int32_t v = l->piece_infos[i];
        if (v == CHINESE_UTF8_NO_INFO)
            add_token(run, offset + l->piece_starts[i], offset + l->piece_ends[i], CHINESE_UTF8_KIND_WORD, info,
                      info_length);
        else
            add_token(run, offset + l->piece_starts[i], offset + l->piece_ends[i], CHINESE_UTF8_KIND_WORD,
                      info_of(run.dictionary, v));
    }
}

// A dictionary word s..e with info number v.
void emit_dictionary_word(tokenization &run, int32_t s, int32_t e, int32_t v, int32_t offset)
{
    const char *info = info_of(run.dictionary, v);
    const auto info_length = static_cast<uint32_t>(strlen(info));
    // A plain label goes with the whole word, which emit_word may still split through the lattice.
    // A digit sends the word through its stored decomposition instead.
    if (!starts_with_digit(info)) {
        emit_word(run, s, e, offset, info, info_length);
        return;
    }
    // Refills both scratch vectors and answers null for a well-formed string, else the message to
    // report. The vectors live in run so that their storage is reused from word to word.
    const char *fault = parse_decomposition_chinese_utf8(info, run.lengths, run.parts);
    // Summed in 64 bits so that large 32-bit lengths cannot wrap round to the right total.
    uint64_t sum = 0;
    bool empty_part = false;
    for (uint32_t length : run.lengths) {
        sum += length;
        empty_part = empty_part || length == 0;
    }
    // Parts that do not tile the word would give tokens outside it or leave characters out.
    if (fault == nullptr && (empty_part || sum != static_cast<uint64_t>(e - s + 1)))
        fault = CHINESE_UTF8_NB_NOT_MATCH;
    if (fault != nullptr) {
        // A dictionary put together in memory escaped the reader's check: the word stays whole.
        QV_RAISE(QV_ERR_WARNING, "%s", fault);
        add_token(run, offset + s, offset + e, CHINESE_UTF8_KIND_WORD, info, info_length);
        return;
    }
    // For a word at 4..8 with lengths 2 and 3, the parts are 4..5 and 6..8. The sum check above
    // makes the last part end exactly at e.
    int32_t part_start = s;
    for (size_t i = 0; i < run.lengths.size(); i++) {
        const auto part_end = static_cast<int32_t>(part_start + static_cast<int32_t>(run.lengths[i]) - 1);
        // Each part goes through emit_word, so a part of 4 or more characters can be split once
        // more when decompounding is on; its pieces without an info number then carry the part's
        // info.
        emit_word(run, part_start, part_end, offset, info + run.parts[2 * i], run.parts[2 * i + 1]);
        part_start = part_end + 1;
    }
}

void tokenize_sentence(tokenization &run, const uint16_t *sentence, uint32_t g, int32_t offset)
{
    chinese_utf8_lattice *l = run.lattice;
    // The lattice must be built for this sentence before the path is asked for, and the path
    // before any word is split, since all three work on the same structure.
    if (build_chinese_utf8_lattice(l, run.dictionary, sentence, g) == 0) {
        run.failed = true;
        return;
    }
    const uint32_t segments = cheapest_path_chinese_utf8_lattice(l);
    // The token tables run on across sentences and hold text positions. An unlisted character
    // opening a sentence can therefore extend an unknown run that closed the one before: with
    // offset 10 and s = 0 it joins a run ending at 9.
    chinese_utf8_token_data *d = run.data;
    for (uint32_t i = 0; i < segments && !run.failed; i++) {
        const int32_t s = l->path_starts[i];
        const int32_t e = l->path_ends[i];
        const int32_t v = l->path_infos[i];
        // A segment without an info number is ASCII when it is longer than one character or its
        // only character is below 0x80. Any other is a single unlisted character, handled in the
        // next branch, where neighbours at 5 and 6 end up as one token 5..6.
        if (v == CHINESE_UTF8_NO_INFO && (e > s || sentence[s] < 0x80)) {
            emit_english(run, sentence, s, e, offset);
        } else if (v == CHINESE_UTF8_NO_INFO) {
            // Only a run that ends just before joins: a space the English tokenizer dropped
            // keeps two unlisted characters apart. Its kind tells it from a dictionary word
            // whose info happens to read "UNKNOWN".
            if (d->total > 0 && get_at_dl_tab(d->ends, d->total - 1) == offset + s - 1 &&
                get_at_dl_tab(d->kinds, d->total - 1) == CHINESE_UTF8_KIND_UNKNOWN &&
                strcmp(get_at_d_strings(nullptr, d->infos, d->total - 1), kUnknown) == 0)
                set_at_dl_tab(d->ends, d->total - 1, offset + e);
            else
                add_token(run, offset + s, offset + e, CHINESE_UTF8_KIND_UNKNOWN, kUnknown);
        } else {
            // Here v is an info number. One that the dictionary cannot resolve still gives a word
            // token, with an empty info.
            emit_dictionary_word(run, s, e, v, offset);
        }
    }
}

// False when the token's strings could not grow: the token is then not handed out.
bool fill_token(utoken *token, const chinese_utf8_token_data *d, const uint16_t *text, uint32_t n)
{
    // Reads row n of the token tables. Start and end are positions in the whole text, both
    // inclusive, so text has to be the same text that was tokenized.
    const int32_t start = get_at_dl_tab(d->starts, n);
    const int32_t end = get_at_dl_tab(d->ends, n);
    const char *info = get_at_d_strings(nullptr, d->infos, n);
    token->start = start;
    token->end = end;
    // An info starting with 'W' overrides the stored kind. The fixed labels UNKNOWN, Punct and
    // ASCII do not start with it, so this touches only infos that come from the dictionary.
    token->type = info[0] == 'W' ? CHINESE_UTF8_KIND_MARKED : get_at_dl_tab(d->kinds, n);
    const auto length = static_cast<uint32_t>(end - start + 1);
    // Copied by length: strncpy_d_ustring would measure the rest of the text each token.
    d_ustring *out = token->text;
    // One unit more than the length is needed for the terminator. The buffer is only ever enlarged
    // here, so a token reused over a text soon stops allocating.
    if (length + 1 > out->capacity && d_ustring_adjust_size(out, length + 1) == 0)
        return false;
    // The size is in bytes, two for each UTF-16 unit. The source is not terminated at the token's
    // end, so the terminator is set by hand below.
    memcpy(out->buff, text + start, length * sizeof(uint16_t));
    out->buff[length] = 0;
    out->length = length;
    // Info strings are UTF-8 like the dictionary's words; widening byte by byte would garble
    // any that are not ASCII.
    return utf8_to_ucs2_d_ustring(token->info, info) != nullptr;
}

int write_int(FILE *file, int32_t value)
{
    // Turns the writer's answer into a plain 0 or 1, so that calls can be chained with &&.
    return qv_write_int32_t(file, value) == 1;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
chinese_utf8_dictionary *init_chinese_utf8_dictionary()
{
    auto *d = static_cast<chinese_utf8_dictionary *>(qv_alloc0(sizeof(chinese_utf8_dictionary)));
    if (d == nullptr)
        return nullptr;
    // Only the info list is made here. The automaton and the English tokenizer stay null until the
    // builder or the reader attaches them, and decompounding starts switched off.
    d->infos = init_d_strings(100);
    if (d->infos == nullptr) {
        qv_free(d);
        return nullptr;
    }
    return d;
}

void rm_chinese_utf8_dictionary(chinese_utf8_dictionary *dictionary, int32_t owner)
{
    if (dictionary == nullptr)
        return;
    // The dictionary has no reference count of its own: this call takes it apart at once, whoever
    // still points to it. Owner is not checked here but handed on to the info list and the English
    // tokenizer.
    rm_fsobject(dictionary->automaton);
    rm_d_strings(dictionary->infos, owner);
    // Gives back the use of the tokenizer that was counted when it was attached.
    rm_tokenizer_o(dictionary->english, owner);
    qv_free(dictionary);
}

void set_do_decompound_chinese_utf8_dictionary(chinese_utf8_dictionary *dictionary, int32_t flag)
{
    // Reduced to 0 or 1, as this value is also what goes into the dictionary file.
    if (dictionary != nullptr)
        dictionary->do_decompound = flag != 0 ? 1 : 0;
}

void set_do_decompound_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, int32_t flag)
{
    // A tokenizer of another kind gives a null dictionary, which the setter ignores.
    set_do_decompound_chinese_utf8_dictionary(get_chinese_utf8_dictionary(tokenizer), flag);
}

int check_infos_chinese_utf8_dictionary(const chinese_utf8_dictionary *dictionary)
{
    // Nothing to check counts as passed.
    if (dictionary == nullptr || dictionary->infos == nullptr)
        return 1;
    std::vector<uint32_t> lengths{};
    std::vector<uint32_t> parts{};
    // The stored count and the number of strings come from separate fields of the file, so the
    // smaller one bounds the loop.
    const uint32_t n = std::min(dictionary->nb_infos, get_nb_strings_d_strings(dictionary->infos));
    // The parser fills vectors, which can throw when memory runs out. That is answered like a
    // malformed info, with 0.
    try {
        for (uint32_t i = 0; i < n; i++) {
            const char *info = get_at_d_strings(nullptr, dictionary->infos, i);
            if (!starts_with_digit(info))
                continue;
            // Only the form of the string can be judged here. Whether the lengths add up to the
            // word is tested in emit_dictionary_word, where the word's extent is known.
            if (const char *fault = parse_decomposition_chinese_utf8(info, lengths, parts); fault != nullptr) {
                QV_RAISE(QV_ERR_ERROR, "%s", fault);
                return 0;
            }
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- body and files
// Body layout (little-endian):
//   int32   version            1
//   fso     automaton          its tag and body, as write_fsobject stores it
//   int32   info count
//   d_strings infos
//   tokenizer English          its kind tag and body, as write_tokenizer_o stores it
//   int32   decompound flag    0 or 1
int write_chinese_utf8_dictionary(FILE *file, const chinese_utf8_dictionary *d)
{
    if (file == nullptr || d == nullptr || d->automaton == nullptr || d->english == nullptr || d->infos == nullptr)
        return 0;
    // The order of the chain is the file layout and must match the reader step by step. It stops
    // at the first failed write, which leaves a partial body in the stream.
    return write_int(file, CHINESE_UTF8_DICTIONARY_VERSION) && write_fsobject(d->automaton, file) == 1 &&
           write_int(file, static_cast<int32_t>(d->nb_infos)) && write_d_strings(file, d->infos) == 1 &&
           write_tokenizer_o(d->english, file) == 1 && write_int(file, d->do_decompound);
}

chinese_utf8_dictionary *read_chinese_utf8_dictionary(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t version = 0;
    // Tested before anything is allocated, so a body of another version is turned down with
    // nothing to release.
    if (qv_try_read_int32_t(file, &version) == 0 || version != CHINESE_UTF8_DICTIONARY_VERSION)
        return nullptr;
    chinese_utf8_dictionary *d = init_chinese_utf8_dictionary();
    if (d == nullptr)
        return nullptr;
    // From here on every failure goes through rm_chinese_utf8_dictionary, which releases whatever
    // parts have been read so far.
    d->automaton = read_fsobject(file);
    if (d->automaton == nullptr) {
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    int32_t count = 0;
    // A negative count is refused before the cast, which would turn -1 into 4294967295.
    if (qv_try_read_int32_t(file, &count) == 0 || count < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    d->nb_infos = static_cast<uint32_t>(count);
    if (read_d_strings(d->infos, file) == nullptr) {
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    d->english = universal_read_tokenizer_o(file);
    if (d->english == nullptr) {
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    d->english->count++;   // the dictionary's use
    int32_t flag = 0;
    if (qv_try_read_int32_t(file, &flag) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kTruncated);
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    d->do_decompound = flag != 0 ? 1 : 0;
    // A malformed decomposition is refused here, not met while tokenizing.
    if (check_infos_chinese_utf8_dictionary(d) == 0) {
        rm_chinese_utf8_dictionary(d, 0);
        return nullptr;
    }
    return d;
}

int save_chinese_utf8_dictionary(const char *path, const chinese_utf8_dictionary *dictionary)
{
    // Saved through a shell of its own that lends the dictionary and gives it back.
    u_tokenizer_o *shell =
        init_u_tokenizer_o_chinese_utf8_dictionary(const_cast<chinese_utf8_dictionary *>(dictionary));
    if (shell == nullptr)
        return 0;
    const int ok = save_u_tokenizer_o(path, shell);
    // The dictionary is only lent, so it is detached before the shell is freed and stays with the
    // caller whether or not the save worked.
    shell->object = nullptr;
    free_u_tokenizer_o(shell);
    return ok;
}

int save_utkzo_chinese_utf8_dictionary(const char *path, const u_tokenizer_o *tokenizer)
{
    // A shell of another kind writes no body of this kind: the write fails.
    u_tokenizer_o *own =
        get_chinese_utf8_dictionary(tokenizer) != nullptr ? const_cast<u_tokenizer_o *>(tokenizer) : nullptr;
    return save_u_tokenizer_o(path, own);
}

// ---------------------------------------------------------------- tokenizing
chinese_utf8_token_data *init_chinese_utf8_token_data()
{
    // The lattice is not made here but on the first text that needs it, and is then kept for later
    // texts.
    auto *d = static_cast<chinese_utf8_token_data *>(qv_alloc0(sizeof(chinese_utf8_token_data)));
    if (d == nullptr)
        return nullptr;
    d->starts = init_dl_tab(100);
    d->ends = init_dl_tab(100);
    d->kinds = init_dl_tab(100);
    d->infos = init_d_strings(100);
    if (d->starts == nullptr || d->ends == nullptr || d->kinds == nullptr || d->infos == nullptr) {
        // Zeroed memory makes a partly built record fit for the normal release function.
        free_chinese_utf8_token_data(d);
        return nullptr;
    }
    return d;
}

void free_chinese_utf8_token_data(chinese_utf8_token_data *data)
{
    if (data == nullptr)
        return;
    free_dl_tab(data->starts);
    free_dl_tab(data->ends);
    free_dl_tab(data->kinds);
    rm_d_strings(data->infos, 0);
    free_chinese_utf8_lattice(data->lattice);
    qv_free(data);
}

uint32_t tokenize_all_chinese_utf8_dictionary(const chinese_utf8_dictionary *dictionary,
                                              chinese_utf8_token_data *data, const uint16_t *text)
{
    if (data == nullptr)
        return 0;
    // Reset before the other arguments are looked at, so even a call with an empty text leaves no
    // tokens of the previous one to be read by next_token.
    data->total = 0;
    data->next = 0;
    // The infos have to be emptied because add_token appends to them; the number tables are
    // written by index and simply get overwritten.
    clear_d_strings(data->infos);
    if (dictionary == nullptr || text == nullptr || text[0] == 0)
        return 0;
    if (data->lattice == nullptr && (data->lattice = init_chinese_utf8_lattice()) == nullptr)
        return 0;
    tokenization run{dictionary, data, data->lattice};
    try {
        // Sentences are cut in place: the lattice reads each one inside the text.
        uint64_t offset = 0;
        // Token positions are 32-bit, so no sentence is started at INT32_MAX or beyond. This also
        // keeps the cast of offset below in range.
        while (!run.failed && offset < static_cast<uint64_t>(INT32_MAX)) {
            const uint32_t n = sentence_length_chinese(text + offset);
            if (n == 0)
                break;
            tokenize_sentence(run, text + offset, n, static_cast<int32_t>(offset));
            // Sentences follow each other without gaps: lengths 12 and 5 start at 0 and 12, and
            // the next one is looked for at 17.
            offset += n;
        }
    } catch (const std::bad_alloc &) {
        run.failed = true;
    }
    // Placed after the try block so that the English token is given back on every way out, an
    // exception included. It can only have come from this dictionary's English tokenizer.
    if (run.english_token != nullptr)
        rmToken_tokenizer_o(dictionary->english, run.english_token, run.english_token->owner);
    if (run.failed) {
        // The allocator has reported it; no half-tokenized text is handed out.
        data->total = 0;
        clear_d_strings(data->infos);
    }
    return data->total;
}

utoken *first_token_chinese_utf8_dictionary(const chinese_utf8_dictionary *dictionary, utoken *token,
                                            const uint16_t *text)
{
    if (token == nullptr || token->data == nullptr)
        return nullptr;
    auto *d = static_cast<chinese_utf8_token_data *>(token->data);
    // The whole text is cut in this one call; the calls to next_token that follow only read the
    // stored tables.
    if (tokenize_all_chinese_utf8_dictionary(dictionary, d, text) == 0)
        return nullptr;
    return next_token_chinese_utf8_dictionary(token, text);
}

utoken *next_token_chinese_utf8_dictionary(utoken *token, const uint16_t *text)
{
    if (token == nullptr || token->data == nullptr || text == nullptr)
        return nullptr;
    auto *d = static_cast<chinese_utf8_token_data *>(token->data);
    if (d->next >= d->total)
        return nullptr;
    // On failure next is not advanced, so another call tries the same token again. The caller gets
    // null both here and at the end of the text.
    if (!fill_token(token, d, text, d->next))
        return nullptr;
    d->next++;
    return token;
}

utoken *get_token_chinese_utf8_dictionary()
{
    utoken *token = init_utoken();
    if (token == nullptr)
        return nullptr;
    // The tables and the lattice travel with the token, not with the dictionary, so each token can
    // walk its own text over the same dictionary.
    token->data = init_chinese_utf8_token_data();
    if (token->data == nullptr) {
        rm_utoken(token, token->owner);
        return nullptr;
    }
    return token;
}

void rm_token_chinese_utf8_dictionary(utoken *token, int32_t owner)
{
    if (token == nullptr)
        return;
    // Only the last holder may free the token data, since the other holders still read from it.
    if (token->count > 1) {
        rm_utoken(token, owner);   // another holder keeps the token and its data
        return;
    }
    // Freed here with the release function made for this record, as the token itself holds it only
    // as an untyped pointer. The pointer is then cleared so that rm_utoken finds no stale one.
    free_chinese_utf8_token_data(static_cast<chinese_utf8_token_data *>(token->data));
    token->data = nullptr;
    rm_utoken(token, owner);
}

// ---------------------------------------------------------------- tokenizer shell
chinese_utf8_dictionary *get_chinese_utf8_dictionary(const u_tokenizer_o *tokenizer)
{
    // The tag is what justifies the cast below: object is untyped, and another kind of tokenizer
    // keeps a different record there.
    if (tokenizer == nullptr || tokenizer->type != static_cast<int32_t>(CHINESE_UTF8_DICTIONARY_TAG))
        return nullptr;
    return static_cast<chinese_utf8_dictionary *>(tokenizer->object);
}

utoken *first_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, utoken *token,
                                                          const uint16_t *text)
{
    // For a tokenizer of another kind the dictionary is null, which tokenizes to nothing and gives
    // a null token.
    return first_token_chinese_utf8_dictionary(get_chinese_utf8_dictionary(tokenizer), token, text);
}

utoken *next_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *, utoken *token, const uint16_t *text,
                                                         int32_t, int32_t, int32_t)
{
    // The tokenizer is not needed here: the results are already in the token's data.
    return next_token_chinese_utf8_dictionary(token, text);
}

int write_u_tokenizer_o_chinese_utf8_dictionary(FILE *file, u_tokenizer_o *tokenizer)
{
    return write_chinese_utf8_dictionary(file, get_chinese_utf8_dictionary(tokenizer));
}

u_tokenizer_o *read_u_tokenizer_o_chinese_utf8_dictionary(FILE *file)
{
    chinese_utf8_dictionary *d = read_chinese_utf8_dictionary(file);
    if (d == nullptr)
        return nullptr;
    u_tokenizer_o *tokenizer = init_u_tokenizer_o_chinese_utf8_dictionary(d);
    // The shell takes the dictionary over only when it could be made; otherwise the dictionary is
    // still ours and is removed here, and null is returned.
    if (tokenizer == nullptr)
        rm_chinese_utf8_dictionary(d, 0);
    return tokenizer;
}

void rm_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *tokenizer, int32_t owner)
{
    // While this is not the last use, the dictionary must stay, as the remaining holders reach it
    // through the same shell.
    if (!last_use_u_tokenizer_o(tokenizer, owner))
        return;
    // The dictionary goes first, because its address is read from the shell that is freed next.
    rm_chinese_utf8_dictionary(static_cast<chinese_utf8_dictionary *>(tokenizer->object), owner);
    free_u_tokenizer_o(tokenizer);
}

utoken *get_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *)
{
    return get_token_chinese_utf8_dictionary();
}

void rm_token_u_tokenizer_o_chinese_utf8_dictionary(u_tokenizer_o *, utoken *token, int32_t owner)
{
    rm_token_chinese_utf8_dictionary(token, owner);
}

u_tokenizer_o *init_u_tokenizer_o_chinese_utf8_dictionary(chinese_utf8_dictionary *dictionary)
{
    u_tokenizer_o *tokenizer = init_u_tokenizer_o();
    if (tokenizer == nullptr)
        return nullptr;
    tokenizer->type = static_cast<int32_t>(CHINESE_UTF8_DICTIONARY_TAG);
    // Stored without a copy. When the shell is later removed through its rm slot, the dictionary
    // goes with it, so a caller that only lends it must clear object first.
    tokenizer->object = dictionary;
    tokenizer->slots = u_tokenizer_o_slots{
        .first_token = first_token_u_tokenizer_o_chinese_utf8_dictionary,
        .next_token = next_token_u_tokenizer_o_chinese_utf8_dictionary,
        .write = write_u_tokenizer_o_chinese_utf8_dictionary,
        .read = read_u_tokenizer_o_chinese_utf8_dictionary,
        .rm = rm_u_tokenizer_o_chinese_utf8_dictionary,
        .getToken = get_token_u_tokenizer_o_chinese_utf8_dictionary,
        .rmToken = rm_token_u_tokenizer_o_chinese_utf8_dictionary,
        .cpToken = nullptr,   // tokens carry per-token data: no copy
    };
    return tokenizer;
}

const u_segmenter_kind &chinese_utf8_dictionary_segmenter_kind()
{
    // Built once on the first call, so the returned reference stays valid. It carries the same tag
    // that the shell stores as its type, which ties a stored body to the reader named here.
    static const u_segmenter_kind kind{CHINESE_UTF8_DICTIONARY_TAG, "chinese_utf8_dictionary",
                                       read_u_tokenizer_o_chinese_utf8_dictionary, nullptr};
    return kind;
}
