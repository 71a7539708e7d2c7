// Word-mode sentence iteration: sentences assembled from a word tokenizer's tokens.
#include "qvltk/sentence_iteration.h"

#include <cctype>
#include <cstring>

#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// One pass over a text with a fresh token of the tokenizer; the sentence token's
// word_token keeps the last token taken, so the next pass resumes after it.
struct sentence_pass {
    // The caller's cursor: start, end, text and word_token are what one pass leaves behind for the
    // next.
    sentence_token *st;
    tokenizer_o *tk;
    const char *text;
    // The tokenizer writes each token it finds over this one, so a token that must outlive the
    // next call of next() has to be copied first.
    token *fresh;

    void copy(token *dst, const token *src) const
    {
        if (tk->slots.cpToken != nullptr)
            tk->slots.cpToken(tk, dst, src);
        else
            cp_token(dst, src);
    }
    // Moves word_token and end together. The next pass resumes from word_token, so a token looked
    // at but not taken is read again there.
    void take(const token *t)
    {
        copy(st->word_token, t);
        st->end = static_cast<uint32_t>(t->end);
    }
    token *next() { return tk->slots.next_token(tk, fresh, text); }
    // Goes through unsigned char so that a byte above 127 gives a positive number, whatever the
    // sign of char.
    static int first_byte(const token *t) { return static_cast<unsigned char>(get_buff_d_string(t->text)[0]); }
    static bool single_mark(int c) { return c == '\'' || c == '`'; }
};

sentence_token *fill_text(sentence_token *st, const char *text)
{
    // end is the last byte, hence the + 1: start 5 and end 9 copy 5 bytes. An end before the start
    // copies nothing instead of wrapping round to a huge length.
    const uint64_t n = st->end >= st->start ? uint64_t{st->end} - st->start + 1 : 0;
    if (!memcpy_d_string(st->text, text + st->start, n))
        return nullptr;   // memory error already raised
    return st;
}

// Takes tokens up to and including the one that stops the sentence, then a closing quotation mark
// if one is still open. Null means no token was left or memory ran out; when the tokens run out
// without a stop, those taken so far are the last sentence.
sentence_token *sentence_from(sentence_token *st, const char *text, tokenizer_o *tk, bool first)
{
    if (st == nullptr || text == nullptr || tk == nullptr || st->word_token == nullptr)
        return nullptr;
    // One scanning token per sentence token, kept from pass to pass.
    if (st->scan_token == nullptr && (st->scan_token = tk->slots.getToken(tk)) == nullptr)
        return nullptr;
    token *fresh = st->scan_token;
    sentence_pass pass{st, tk, text, fresh};
    token *t = nullptr;
    if (first) {
        // Not the first token's start: bytes before the first token belong to the first sentence.
        st->start = 0;
        t = tk->slots.first_token(tk, fresh, text);
    } else {
        // Puts the scanner back on the last token taken, since the previous pass may have read one
        // or two tokens beyond it.
        pass.copy(fresh, st->word_token);
        t = pass.next();
        if (t != nullptr)
            st->start = static_cast<uint32_t>(t->start);
    }
    if (t == nullptr)
        return nullptr;
    bool open_quote = false;
    token *stop = nullptr;
    bool cut = false;
    while (t != nullptr) {
        // Measured from the token's start, before it is taken. With a sentence starting at 200, a
        // token starting at 1200 is the first that can cut, and it still becomes the sentence's
        // last token.
        cut = st->no_length_cut == 0 && t->start - static_cast<int64_t>(st->start) >= SENTENCE_MAX_DISTANCE;
        if (t->sentence_end != 0 || cut) {
            stop = t;
            break;
        }
        pass.take(t);
        const int c = sentence_pass::first_byte(t);
        if (c == '"') {
            open_quote = !open_quote;
        } else if (sentence_pass::single_mark(c)) {
            // A doubled mark counts as one quotation mark; a lone one is an apostrophe.
            t = pass.next();
            // The lookahead token is taken only as the second half of a doubled mark.
            if (t != nullptr && sentence_pass::first_byte(t) == c) {
                pass.take(t);
                open_quote = !open_quote;
            } else {
                // Steps back to the lone mark, so that the call below reads the lookahead token
                // again and it passes the tests for sentence end and quotation marks like any
                // other.
                pass.copy(fresh, st->word_token);
            }
        }
        t = pass.next();
    }
    if (stop != nullptr) {
        // Set before the token is taken, so that the copy kept in word_token carries the mark too.
        if (cut)
            stop->sentence_end = 1;
        pass.take(stop);
        // Looks further only while a quotation is open. A token that closes nothing is not taken
        // and opens the next sentence.
        if (open_quote && (t = pass.next()) != nullptr) {
            const int c = sentence_pass::first_byte(t);
            if (c == '"') {
                pass.take(t);
            } else if (sentence_pass::single_mark(c)) {
                token *second = pass.next();
                // Taking the second mark is enough, since its end covers the first as well. A lone
                // mark is left to the next sentence.
                if (second != nullptr && sentence_pass::first_byte(second) == c)
                    pass.take(second);
            }
        }
    }
    return fill_text(st, text);
}

sentence_token *line_from(sentence_token *st, const char *text, uint64_t start)
{
    if (st == nullptr || text == nullptr)
        return nullptr;
    // A pass that ended stays ended: start would lie past the NUL.
    if (start > 0 && text[start - 1] == '\0')
        return nullptr;
    // An empty text has no line, and a final line feed is not followed by an empty one: "a\nbc"
    // gives 0..1 and 2..3, then null.
    if (text[start] == '\0')
        return nullptr;
    const char *lf = strchr(text + start, '\n');
    const uint64_t end = lf != nullptr ? static_cast<uint64_t>(lf - text) : start + strlen(text + start) - 1;
    st->start = static_cast<uint32_t>(start);
    st->end = static_cast<uint32_t>(end);
    return fill_text(st, text);
}

// The first sentence end of text: its last byte, or -1 when no token ends a sentence.
int64_t find_sentence_end(const char *text, tokenizer_o *tk)
{
    // A token of its own, so a caller's cursor is not disturbed. The offset found counts from the
    // text pointer given here, not from the start of a longer buffer.
    token *t = tk->slots.getToken(tk);
    if (t == nullptr)
        return -1;
    int64_t end = -1;
    for (token *k = tk->slots.first_token(tk, t, text); k != nullptr; k = tk->slots.next_token(tk, t, text))
        if (k->sentence_end != 0) {
            end = k->end;
            break;
        }
    tk->slots.rmToken(tk, t, t->owner);
    return end;
}

bool only_spaces(const d_string *s)
{
    const char *p = get_buff_d_string(s);
    for (uint64_t i = 0; i < last_c_d_string(s); i++)
        if (!isspace(static_cast<unsigned char>(p[i])))
            return false;
    return true;
}

}  // namespace

sentence_token *first_sentence_token(sentence_token *t, const char *text, tokenizer_o *tk, ltk_engine *)
{
    return sentence_from(t, text, tk, true);
}

sentence_token *next_sentence_token(sentence_token *t, const char *text, tokenizer_o *tk, ltk_engine *)
{
    return sentence_from(t, text, tk, false);
}

sentence_token *first_line_sentence_token(sentence_token *t, const char *text)
{
    return line_from(t, text, 0);
}

sentence_token *next_line_sentence_token(sentence_token *t, const char *text)
{
    // Widened before adding, so that the largest 32-bit end does not wrap to 0 and start the text
    // over.
    return t == nullptr ? nullptr : line_from(t, text, uint64_t{t->end} + 1);
}

int map_local_to_global_sentence_token(dl_tab *out, uint32_t index, const int32_t *local, uint32_t n,
                                       const sentence_token *t)
{
    if (n == 0)
        return 1;
    if (!dl_tab_adapt_size(out, index + n))
        return 0;
    // With a sentence starting at 40, the local offset 3 becomes 43.
    for (uint32_t i = 0; i < n; i++)
        set_at_dl_tab(out, index + i, static_cast<int32_t>(t->start) + local[i]);
    return 1;
}

int32_t end_sentence_tokenizer_o(const char *text, tokenizer_o *tk, ltk_engine *)
{
    if (text == nullptr || tk == nullptr)
        return 0;
    const int64_t end = find_sentence_end(text, tk);
    // 0 also stands for a sentence end at offset 0; the file reader calls find_sentence_end itself
    // to tell the two apart.
    return end < 0 ? 0 : static_cast<int32_t>(end);
}

int fgets_sentence_tokenizer_o(d_string *sentence, FILE *file, d_string *line, int32_t *position, tokenizer_o *tk,
                               ltk_engine *)
{
    if (sentence == nullptr || file == nullptr || line == nullptr || position == nullptr || tk == nullptr)
        return 0;
    clear_d_string(sentence);
    bool joined = false;   // sentence ends with the space standing for a line break
    while (true) {
        const uint64_t length = last_c_d_string(line);
        // A position outside the line, negative included, counts as the line's end, so a new line
        // is read.
        const uint64_t at = *position >= 0 && static_cast<uint64_t>(*position) < length ? *position : length;
        const char *rest = get_buff_d_string(line) + at;
        // An end at offset 0 of the rest is a sentence too, so "none" is told apart here.
        const int64_t k = at < length ? find_sentence_end(rest, tk) : -1;
        if (k >= 0) {
            // k counts from the rest, so the position moves on by at: with at 6 and k 4, five
            // bytes are added and the next call starts at 11.
            if (!memcat_d_string(sentence, rest, static_cast<uint64_t>(k) + 1))
                return 0;
            *position = static_cast<int32_t>(at + static_cast<uint64_t>(k) + 1);
            return 1;
        }
        if (at < length) {
            // No end in this line: all of it goes into the sentence, and the space keeps its last
            // word apart from the next line's first.
            if (!memcat_d_string(sentence, rest, length - at) || !d_string_add_char(sentence, ' '))
                return 0;
            joined = true;
        }
        *position = 0;
        if (d_string_fgets(line, file) == 0) {
            // Emptied so that a further call finds nothing left over and answers 0.
            clear_d_string(line);
            // The file's last words form a sentence even without an end mark.
            if (joined)
                set_last_char_pos_d_string(sentence, last_c_d_string(sentence) - 1);
            set_at_d_string(sentence, last_c_d_string(sentence), '\0');
            // Blank lines after the last sentence do not make one more.
            return only_spaces(sentence) ? 0 : 1;
        }
    }
}

int tokenize_sentences_file_tokenizer_o(FILE *out, FILE *in, tokenizer_o *tk)
{
    d_string *sentence = init_d_string(100);
    d_string *line = init_d_string(100);
    ltk_engine *engine = init_ltk_engine();
    int status = sentence != nullptr && line != nullptr && engine != nullptr ? 0 : -1;
    // Together with line, carries the unread rest of a line from one call to the next, so both
    // must live outside the loop.
    int32_t position = 0;
    while (status == 0 && fgets_sentence_tokenizer_o(sentence, in, line, &position, tk, engine) != 0)
        if (fwrite(get_buff_d_string(sentence), 1, last_c_d_string(sentence), out) != last_c_d_string(sentence) ||
            fputc('\n', out) == EOF)
            status = -1;
    rm_ltk_engine(engine, 0);
    free_d_string(line);
    free_d_string(sentence);
    return status;
}
