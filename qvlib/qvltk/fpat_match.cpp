// Whole-text matching: one left-to-right Aho-Corasick pass over the forward automaton with
// its failure table, and a backward walk of the reversed automaton at each accepting state
// to find where the occurrences ending there start. The direct-access forms are read cell
// by cell; any other representation is walked through its operation slots.
#include "qvltk/fpat_match.h"

#include <cctype>
#include <cstring>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_d143.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_result.h"
#include "qvltk/fpat_scan.h"
#include "qvltk/fpat_words.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A string made for one call when it is first needed, given back on every way out.
class call_string {
public:
    call_string() = default;
    ~call_string() { free_d_string(s_); }
    // Copying is deleted because the destructor frees s_, so two holders of one string would free
    // it twice.
    call_string(const call_string &) = delete;
    call_string &operator=(const call_string &) = delete;
    // The string is made on the first call and later calls return the same one, so asking again
    // replaces what an earlier user wrote. Callers test the result for null before using it.
    d_string *get()
    {
        if (s_ == nullptr)
            s_ = init_d_string(64);
        return s_;
    }

private:
    d_string *s_ = nullptr;
};

// The caller's text, or a copy framed by the anchor bytes the forward automaton expects.
struct anchored_text {
    // Points either at the caller's text or into the buffer of the call_string given to
    // anchor_text, so that call_string has to stay alive for as long as these bytes are read.
    const unsigned char *bytes = nullptr;
    int32_t shift = 0;        // 1 when byte 2 was put before the text
    int64_t text_len = -1;    // the caller's text length, known once a copy was made
};

// Anchors come from the forward automaton's property record; a copy is made only when
// there is one.
bool anchor_text(anchored_text *out, call_string *copy, const char *text, fso *forward)
{
    out->bytes = reinterpret_cast<const unsigned char *>(text);
    const props *p = forward->slots.props != nullptr ? forward->slots.props(forward) : nullptr;
    if (p == nullptr || (p->start_anchor == 0 && p->end_anchor == 0))
        return true;
    d_string *s = copy->get();
    // The extra 10 bytes cover the two possible anchors and the closing NUL. With both anchors
    // set, "ab" becomes the bytes 2, 'a', 'b', 3, 0, with shift 1 and text_len 2.
    const size_t n = strlen(text);
    if (s == nullptr || d_string_adapt_size(s, n + 10) == 0)
        return false;   // the allocator has raised
    char *b = get_buff_d_string(s);
    size_t k = 0;
    if (p->start_anchor != 0)
        b[k++] = 2;
    memcpy(b + k, text, n);
    k += n;
    if (p->end_anchor != 0)
        b[k++] = 3;
    b[k] = 0;
    set_last_char_pos_d_string(s, k);
    out->bytes = reinterpret_cast<const unsigned char *>(b);
    // Only the start anchor moves the text: a byte at position p of the caller's text sits at p +
    // 1 in the copy. The end anchor comes after the text and leaves positions as they were.
    out->shift = p->start_anchor != 0 ? 1 : 0;
    out->text_len = static_cast<int64_t>(n);
    return true;
}

// Gathers the tables and the caller's settings into one job and runs it. The failure table and
// both automata must be present, since m->fail is dereferenced here without a test; both callers
// check all three first. The job starts with first and count equal to so_far, so a later member of
// a union carries on from the total of the earlier ones.
uint32_t string_scan(dl_tab *occ, dl_tab *infos, const unsigned char *text, uint32_t limit, int32_t shift,
                     int64_t text_len, fpat *m, int32_t match_type, uint32_t so_far)
{
    fpat_scan_job job;
    job.text = text;
    job.limit = limit;
    job.shift = shift;
    job.text_len = text_len;
    job.match_type = match_type;
    job.fail = get_pointer_dl_tab(m->fail);
    // The smaller of the two counts is taken so that the scan is not told of more failure values
    // than the table holds: a fail_count of 12 with a table of 10 gives 10.
    job.fail_count = m->fail_count < m->fail->size ? m->fail_count : m->fail->size;
    job.fwd_default = default_letter_fpat_scan(m->forward);
    job.rev_default = default_letter_fpat_scan(m->reversed);
    job.occ = occ;
    job.infos = infos;
    job.first = so_far;
    job.count = so_far;
    return run_fpat_scan(&job, m->forward, m->reversed);
}

// An unknown type is raised, and if control comes back the scan still runs, with FPAT_MATCH_ALL.
// The upper bound is a parameter because match_string_fpat_old accepts a different range from
// match_string_fpat_internal.
int32_t checked_match_type(int32_t match_type, int32_t highest)
{
    if (match_type >= 0 && match_type <= highest)
        return match_type;
    QV_RAISE(QV_ERR_ERROR, "Unknown match_type");
    return FPAT_MATCH_ALL;
}

// Walks a union depth first; a matcher with no members is a leaf and is scanned itself. The
// running total goes into each call and comes back from it, so a leaf that cannot be scanned hands
// it on unchanged. Null members, which the reader leaves for absent records, add nothing.
uint32_t match_string_members(dl_tab *occ, d_string *scratch, dl_tab *infos, const char *text, fpat *m,
                              int32_t match_type, uint32_t so_far)
{
    if (m == nullptr)
        return so_far;
    if (m->member_count == 0)
        return match_string_fpat_internal(occ, scratch, infos, text, QV_NONE, m, match_type, so_far);
    if (m->members == nullptr)
        return so_far;
    for (uint32_t k = 0; k < m->member_count; k++)
        so_far = match_string_members(occ, scratch, infos, text, m->members[k], match_type, so_far);
    return so_far;
}

// A copy of the text with every byte through tolower; null after the allocator's report.
const char *lowered_copy(call_string *copy, const char *text)
{
    // The copy has the same length as the text, byte for byte, so positions found in it hold for
    // the caller's text too. The pointer returned belongs to copy and dies with it.
    d_string *s = copy->get();
    const size_t n = strlen(text);
    if (s == nullptr || d_string_adapt_size(s, n + 1) == 0)
        return nullptr;
    char *b = get_buff_d_string(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    for (size_t k = 0; k < n; k++)
        b[k] = static_cast<char>(tolower(static_cast<unsigned char>(text[k])));
    b[n] = 0;
    set_last_char_pos_d_string(s, n);
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// String matching

uint32_t match_string_fpat_internal(dl_tab *occ, d_string *, dl_tab *infos, const char *text, uint32_t limit,
                                    fpat *matcher, int32_t match_type, uint32_t so_far)
{
    if (QV_FAILED(occ != nullptr) || QV_FAILED(infos != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(matcher != nullptr))
        return so_far;
    // A word dictionary has no failure table or reversed automaton, and the reader leaves fail
    // null when the stored count is 0. Such matchers cannot be scanned this way and leave the
    // total as it was.
    if (matcher->reversed == nullptr || matcher->fail == nullptr || matcher->forward == nullptr)
        return so_far;
    match_type = checked_match_type(match_type, FPAT_MATCH_NO_OVERLAP);
    // Empty text returns before any anchors are added, so the bare pair of anchor bytes is not
    // scanned.
    if (text[0] == 0)
        return so_far;
    // Declared ahead of the scan and kept to the end of the function, because at.bytes may point
    // into it.
    call_string copy;
    anchored_text at;
    if (!anchor_text(&at, &copy, text, matcher->forward))
        return so_far;
    return string_scan(occ, infos, at.bytes, limit, at.shift, at.text_len, matcher, match_type, so_far);
}

uint32_t match_string_fpat(dl_tab *occ, d_string *scratch, dl_tab *infos, const char *text, fpat *matcher,
                           int32_t match_type)
{
    if (QV_FAILED(matcher != nullptr))
        return 0;
    return match_string_members(occ, scratch, infos, text, matcher, match_type, 0);
}

// Only the text is lowered, not the patterns, so a pattern holding an ASCII capital cannot match
// through this entry.
uint32_t match_string_fpat_insensitive(dl_tab *occ, d_string *scratch, dl_tab *infos, const char *text,
                                       fpat *matcher, int32_t match_type)
{
    if (QV_FAILED(text != nullptr))
        return 0;
    call_string copy;
    const char *lowered = lowered_copy(&copy, text);
    if (lowered == nullptr)
        return 0;
    return match_string_fpat(occ, scratch, infos, lowered, matcher, match_type);
}

// Differs from match_string_fpat in that it adds no anchors and does not descend into members: a
// union without automata of its own gives 0. It passes shift 0 and text_len -1, the values
// anchored_text has when no copy was made.
uint32_t match_string_fpat_old(dl_tab *occ, d_string *, dl_tab *infos, const char *text, fpat *matcher,
                               int32_t match_type)
{
    if (QV_FAILED(occ != nullptr) || QV_FAILED(infos != nullptr) || QV_FAILED(text != nullptr) ||
        QV_FAILED(matcher != nullptr))
        return 0;
    if (matcher->reversed == nullptr || matcher->fail == nullptr || matcher->forward == nullptr)
        return 0;
    match_type = checked_match_type(match_type, FPAT_MATCH_END_ONE);
    return string_scan(occ, infos, reinterpret_cast<const unsigned char *>(text), QV_NONE, 0, -1, matcher,
                       match_type, 0);
}

// ---------------------------------------------------------------------------------------
// Word matching

namespace {

// The word string under construction: bytes into the engine's string, each byte's word
// into byte_to_word, each word's offsets into word_offsets. Room is made once per token,
// so the bytes themselves are written without calls.
class word_string_writer {
public:
    // Length and word count start at 0, so each new writer overwrites what the engine's string and
    // tables held before. The engine is borrowed and has to outlive the writer.
    explicit word_string_writer(fpat_engine *e) : e_(e) {}

    // Room for n more bytes and one more word; false after the allocator's report.
    bool reserve(uint64_t n)
    {
        // The bound is 2147483647, the largest int32_t, so positions in the word string still fit
        // the int32_t tables that hold them.
        const uint64_t need = len_ + n + 1;
        if (need > UINT32_MAX / 2)
            return false;
        // Two offsets per word, with room for the current word and for the extra pair that close
        // writes. With 3 words ended this asks for 10 entries: word 3 uses 6 and 7, the pair past
        // it 8 and 9.
        if (d_string_adapt_size(e_->words, need) == 0 || dl_tab_adapt_size(e_->byte_to_word, need) == 0 ||
            dl_tab_adapt_size(e_->word_offsets, 2 * (words_ + 2)) == 0)
            return false;
        // Fetched again after each growth, since resizing may move the buffers.
        bytes_ = reinterpret_cast<unsigned char *>(get_buff_d_string(e_->words));
        map_ = get_pointer_dl_tab(e_->byte_to_word);
        return true;
    }
    // Does no bounds check, so a reserve must have covered the byte. The byte is mapped to the
    // word not yet ended, which means a separator put before a word's text counts as part of that
    // word.
    void put(unsigned char b)
    {
        bytes_[len_] = b;
        map_[len_] = static_cast<int32_t>(words_);
        len_++;
    }
    // A byte of a word's text: "/" is written " s" when "/" separates words.
    void put_text(unsigned char b, bool escape_slash)
    {
        // A raw slash inside a word would look like a border between words. The token "a/b" is
        // therefore written "a sb", and one text byte can take two bytes here.
        if (b == '/' && escape_slash) {
            put(' ');
            put('s');
        } else {
            put(b);
        }
    }
    // Raising the count is what moves the following bytes to the next word, so this has to come
    // after the word's last byte and before the next separator.
    void end_word(int32_t start, int32_t end)
    {
        int32_t *offsets = get_pointer_dl_tab(e_->word_offsets);
        offsets[2 * words_] = start;
        offsets[2 * words_ + 1] = end;
        words_++;
    }
    // The closing separator, mapped one past the last word, and the NUL; the word past the
    // last gets the end of the text as its offsets so a conversion never reads a stale one.
    bool close(unsigned char separator, int32_t text_end)
    {
        // Room for the separator and the NUL. When the text held no token this is also the first
        // reserve, and the one that sets the pointers put writes through.
        if (!reserve(2))
            return false;
        put(separator);
        bytes_[len_] = 0;
        map_[len_] = static_cast<int32_t>(words_);
        set_last_char_pos_d_string(e_->words, len_);
        int32_t *offsets = get_pointer_dl_tab(e_->word_offsets);
        offsets[2 * words_] = text_end;
        offsets[2 * words_ + 1] = text_end;
        return true;
    }
    uint32_t words() const { return words_; }

private:
    fpat_engine *e_;
    unsigned char *bytes_ = nullptr;
    int32_t *map_ = nullptr;
    uint64_t len_ = 0;
    uint32_t words_ = 0;
};

// Writes every token of text, each after a separator; offsets are shifted by base.
bool write_tokens(word_string_writer *w, tokenizer_o *tk, token *t, const char *text, int32_t base,
                  unsigned char separator, bool escape_slash)
{
    for (token *got = first_token_tokenizer_o(tk, t, text); got != nullptr;
         got = next_token_tokenizer_o(tk, t, text)) {
        const uint64_t n = last_c_d_string(t->text);
        const auto *bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(t->text));
        // Worst case is one separator and every byte a slash: a token of three slashes needs 1 + 6
        // bytes.
        if (!w->reserve(2 * n + 1))
            return false;
        w->put(separator);
        for (uint64_t k = 0; k < n; k++)
            w->put_text(bytes[k], escape_slash);
        // The tokenizer counts from the start of the piece it was given. For a run that begins at
        // byte 5, a token starting at 2 is recorded as starting at 7 in the whole text.
        w->end_word(t->start + base, t->end + base);
    }
    return true;
}

// Text cut into runs by char_words: a run of ordinary bytes is tokenized on its own (from a
// NUL-terminated copy in the scratch string), a marked byte is a word of its own.
bool write_char_word_runs(word_string_writer *w, tokenizer_o *tk, token *t, const char *text, const uint8_t *marks,
                          d_string *scratch)
{
    // If the comma is marked and the tokenizer keeps "ab" and "cd" whole, the text "ab,cd" is
    // written as the words "ab", "," and "cd", giving "/ab/,/cd" before close adds the last slash.
    // The comma gets offsets 2 and 2, and "cd" is tokenized with base 3. Bytes are read unsigned
    // so that each one indexes the 256 marks.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t k = 0;
    while (bytes[k] != 0) {
        if (marks[bytes[k]] != 0) {
            // One slash before the word, then one or two bytes for the word itself, two when the
            // marked byte is a slash.
            if (!w->reserve(3))
                return false;
            w->put('/');
            w->put_text(bytes[k], true);
            w->end_word(static_cast<int32_t>(k), static_cast<int32_t>(k));
            k++;
            continue;
        }
        size_t end = k;
        // The byte at k is neither NUL nor marked, so the run holds at least one byte and the
        // outer loop moves on.
        while (bytes[end] != 0 && marks[bytes[end]] == 0)
            end++;
        if (strncpy_d_string(scratch, text + k, end - k) == 0)
            return false;
        if (!write_tokens(w, tk, t, get_buff_d_string(scratch), static_cast<int32_t>(k), '/', true))
            return false;
        k = end;
    }
    return true;
}

// Follows the same tree walk as match_string_members. Each leaf tokenizes the text anew, because
// tokenizer, separator and char_words belong to the leaf, and all leaves write into the one
// engine.
uint32_t match_word_members(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos, const char *text,
                            int32_t match_type, fpat *m, fpat_engine *engine, uint32_t so_far)
{
    if (m == nullptr)
        return so_far;
    if (m->member_count == 0)
        return match_word_string_fpat_internal(word_occ, char_occ, scratch, infos, text, match_type, m, engine,
                                               so_far);
    if (m->members == nullptr)
        return so_far;
    for (uint32_t k = 0; k < m->member_count; k++)
        so_far = match_word_members(word_occ, char_occ, scratch, infos, text, match_type, m->members[k], engine,
                                    so_far);
    return so_far;
}

}  // namespace

uint32_t match_word_string_fpat_internal(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                         const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine,
                                         uint32_t so_far)
{
    if (QV_FAILED(word_occ != nullptr) || QV_FAILED(char_occ != nullptr) || QV_FAILED(infos != nullptr) ||
        QV_FAILED(text != nullptr) || QV_FAILED(matcher != nullptr) || QV_FAILED(engine != nullptr))
        return so_far;
    // A matcher saved by write_fpat_without_tkzo can come back without a tokenizer; it then finds
    // no words here until one is attached.
    tokenizer_o *tk = matcher->tokenizer;
    if (tk == nullptr)
        return so_far;
    if (tk->slots.getToken == nullptr || tk->slots.rmToken == nullptr || tk->slots.first_token == nullptr ||
        tk->slots.next_token == nullptr)
        return so_far;   // a kind that cannot cut text: no word to match
    // Dictionaries of single words skip the word string, and are matched only when a character-set
    // tokenizer goes with a forward automaton of type FSO_TR_D143. Other pairings add nothing to
    // the total.
    if (matcher->single_words != 0) {
        if (tk->kind == TKZO_CHARSET && matcher->forward != nullptr && matcher->forward->type == FSO_TR_D143)
            return match_s_word_string_fpat_internal(word_occ, char_occ, scratch, infos, text, match_type, matcher,
                                                     engine, so_far);
        return so_far;
    }
    held_token t(tk);
    if (t.get() == nullptr)
        return so_far;
    const unsigned char separator = matcher->separator != 0 ? matcher->separator : '/';
    word_string_writer w(engine);
    bool written = false;
    if (matcher->char_words_used != 0 && matcher->char_words != nullptr) {
        // Needed only inside this block: the writer copies the bytes into the engine, so nothing
        // points into the runs afterwards.
        call_string own;
        d_string *runs = scratch != nullptr ? scratch : own.get();
        written = runs != nullptr && write_char_word_runs(&w, tk, t.get(), text, matcher->char_words, runs);
    } else {
        // Slashes need escaping only when the slash is the separator; with another separator they
        // stay ordinary bytes of a word.
        written = write_tokens(&w, tk, t.get(), text, 0, separator, separator == '/');
    }
    const int32_t text_end = static_cast<int32_t>(strlen(text));
    if (!written || !w.close(separator, text_end))
        return so_far;
    // The text scanned is the word string, so these occurrences are byte positions in it, not in
    // the caller's text. They stay in the engine for the conversion below, while the information
    // numbers go straight to the caller's table.
    const uint32_t total = match_string_fpat_internal(engine->occurrences, nullptr, infos,
                                                      get_buff_d_string(engine->words), QV_NONE, matcher,
                                                      match_type, so_far);
    return char_pos_to_word_pos_fpat(word_occ, char_occ, total, get_buff_d_string(engine->words), separator,
                                     get_pointer_dl_tab(engine->occurrences),
                                     get_pointer_dl_tab(engine->byte_to_word),
                                     get_pointer_dl_tab(engine->word_offsets));
}

uint32_t match_word_string_fpat(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                const char *text, int32_t match_type, fpat *matcher, fpat_engine *engine)
{
    if (QV_FAILED(matcher != nullptr))
        return 0;
    return match_word_members(word_occ, char_occ, scratch, infos, text, match_type, matcher, engine, 0);
}

uint32_t match_word_string_fpat_insensitive(dl_tab *word_occ, dl_tab *char_occ, d_string *scratch, dl_tab *infos,
                                            const char *text, int32_t match_type, fpat *matcher,
                                            fpat_engine *engine)
{
    if (QV_FAILED(text != nullptr))
        return 0;
    call_string copy;
    const char *lowered = lowered_copy(&copy, text);
    if (lowered == nullptr)
        return 0;
    return match_word_string_fpat(word_occ, char_occ, scratch, infos, lowered, match_type, matcher, engine);
}

// Turns byte positions in the word string into word numbers and character offsets. For "/ab/cd/"
// the byte map is 0 0 0 1 1 1 2. An occurrence from 0 to 3 covers "/ab/": its start gives word 0,
// and its end is a separator, so byte 2 is looked up instead and the last word is 0 as well.
uint32_t char_pos_to_word_pos_fpat(dl_tab *word_occ, dl_tab *char_occ, uint32_t count, const char *word_string,
                                   uint8_t separator, const int32_t *byte_occ, const int32_t *byte_to_word,
                                   const int32_t *word_offsets)
{
    if (count == 0)
        return 0;
    if (dl_tab_adapt_size(word_occ, 2 * count) == 0 || dl_tab_adapt_size(char_occ, 2 * count) == 0)
        return 0;   // the allocator has raised
    int32_t *words = get_pointer_dl_tab(word_occ);
    int32_t *chars = get_pointer_dl_tab(char_occ);
    for (uint32_t k = 0; k < count; k++) {
        const int32_t start = byte_occ[2 * k];
        const int32_t end = byte_occ[2 * k + 1];
        const int32_t first = byte_to_word[start];
        // A separator is mapped to the word after it, so an end on one steps back a byte, or the
        // match would claim a word too many. The test for 0 keeps the lookup from reading before
        // the table.
        const int32_t last = end != 0 && static_cast<uint8_t>(word_string[end]) == separator
                                 ? byte_to_word[end - 1]
                                 : byte_to_word[end];
        words[2 * k] = first;
        words[2 * k + 1] = last;
        // An occurrence that starts on the closing separator maps to the word past the last, and
        // reads the pair that close stored there.
        chars[2 * k] = word_offsets[2 * first];
        chars[2 * k + 1] = word_offsets[2 * last + 1];
    }
    return count;
}

// ---------------------------------------------------------------------------------------
// Whole-string questions

namespace {

// Asks the leaves in member order and stops at the first that answers 1, so when several members
// know the string, the earliest one supplies the result.
template <typename Ask> int ask_members(fpat *m, Ask ask)
{
    if (m == nullptr)
        return 0;
    if (m->member_count == 0)
        return ask(m);
    if (m->members == nullptr)
        return 0;
    for (uint32_t k = 0; k < m->member_count; k++)
        if (ask_members(m->members[k], ask) == 1)
            return 1;
    return 0;
}

}  // namespace

int lookup_string_fpat_internal(int32_t *info, d_string *, const char *text, fpat *matcher)
{
    if (QV_FAILED(info != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(matcher != nullptr))
        return 0;
    *info = 0;
    fso *forward = matcher->forward;
    if (forward == nullptr)
        return 0;
    call_string copy;
    anchored_text at;
    if (!anchor_text(&at, &copy, text, forward))
        return 0;
    // Measured on the anchored bytes, so anchors count as part of the string and have to be walked
    // too. Unlike the scan, empty text is looked up here.
    const size_t n = strlen(reinterpret_cast<const char *>(at.bytes));
    // Backwards through the reversed automaton when there is one, else forwards.
    const bool backwards = matcher->reversed != nullptr;
    int32_t found = 0;
    // The whole string has to be walked. The value goes through a local, so a failed walk leaves
    // the caller's info at 0.
    if (!walk_whole_fpat_scan(&found, at.bytes, n, backwards ? matcher->reversed : forward, backwards))
        return 0;
    *info = found;
    return 1;
}

int lookup_string_fpat(int32_t *info, d_string *scratch, const char *text, fpat *matcher)
{
    if (QV_FAILED(info != nullptr))
        return 0;
    *info = 0;
    // The zero set above covers the cases where no leaf is asked, such as a null matcher or a
    // union whose members are all null.
    return ask_members(matcher, [&](fpat *m) { return lookup_string_fpat_internal(info, scratch, text, m); });
}

namespace {

// Walks the forward automaton over the anchored text as far as it goes: false when nothing
// could be walked (bad arguments, no automaton), else the bytes walked, the text's length
// and the state type reached.
bool walk_forward_prefix(size_t *walked, size_t *length, int32_t *reached, const int32_t *type, const char *text,
                         fpat *matcher)
{
    if (QV_FAILED(type != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(matcher != nullptr))
        return false;
    if (matcher->forward == nullptr)
        return false;
    // The copy is freed on return, so only counts and a state type are handed back, no pointer
    // into the text. Both counts include any anchors and can be compared with each other.
    call_string copy;
    anchored_text at;
    if (!anchor_text(&at, &copy, text, matcher->forward))
        return false;
    *reached = 0;
    *walked = 0;
    *length = strlen(reinterpret_cast<const char *>(at.bytes));
    return walk_prefix_fpat_scan(walked, reached, at.bytes, *length, matcher->forward);
}

}  // namespace

int string_is_prefix_fpat_internal(int32_t *type, const char *text, fpat *matcher)
{
    size_t walked = 0, length = 0;
    int32_t reached = 0;
    // Equal counts mean that the automaton has a path for the whole text. With the single pattern
    // "abc" and no anchors, "ab" walks 2 of 2 and succeeds, while "abx" walks 2 of 3 and fails.
    // The type is written only on success and may be 0 when the state reached accepts nothing.
    if (!walk_forward_prefix(&walked, &length, &reached, type, text, matcher) || walked != length)
        return 0;
    *type = reached;
    return 1;
}

int string_is_prefix_fpat(int32_t *type, const char *text, fpat *matcher)
{
    return ask_members(matcher, [&](fpat *m) { return string_is_prefix_fpat_internal(type, text, m); });
}

int string_has_prefix_fpat_internal(int32_t *type, const char *text, fpat *matcher)
{
    size_t walked = 0, length = 0;
    int32_t reached = 0;
    if (!walk_forward_prefix(&walked, &length, &reached, type, text, matcher))
        return 0;
    *type = reached;
    // The walk may stop before the end of the text; what counts is a nonzero type. The caller's
    // type is written even when it is 0, so in a union each member asked overwrites the one
    // before.
    return reached != 0 ? 1 : 0;
}

int string_has_prefix_fpat(int32_t *type, const char *text, fpat *matcher)
{
    return ask_members(matcher, [&](fpat *m) { return string_has_prefix_fpat_internal(type, text, m); });
}

int first_match_fpat(fpat *) { return 0; }
int str_match_fpat(fpat *) { return 0; }
