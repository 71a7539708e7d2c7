/*
 * Produces the text of summary sentences by cutting a sentence into tokens and joining them again
 * under fixed spacing rules, with dictionary replacements where asked for. The cleaning functions
 * first blank unwanted stretches in the caller's own buffer, then walk the tokens through a joiner
 * into the output string. The abbreviation functions make the same walk but put a dictionary
 * lookup between token and joiner, which may replace or drop the word. A joiner holds the spacing
 * state of one walk, while the engine's table of first mentions lasts from call to call until a
 * cleaning or first-mention call with continuation 0 empties it.
 */
#include "qvtcat/summarizer/summarizer_cleanup.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// Covers ASCII only and does not depend on the locale; a byte above 0x7F is neither a letter nor a
// digit here.
bool is_ascii_alnum_summarizer(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The spacing rules of re-joined text: a space before words, none before punctuation, none
// inside a closing double quotation, after a hyphen or before "'s" inside single quotes.
struct token_joiner {
    d_string *out;
    bool written = false;
    bool double_quote_open = false;
    bool single_quote = false;
    bool after_hyphen = false;

    // Answers whether a space is due before a word or an opening quotation mark. Asking uses up a
    // pending hyphen, so it must be called only when the fragment really takes a space. At the
    // start of the output the answer is no, because nothing is written yet.
    bool space_as_letter()
    {
        if (after_hyphen) {
            after_hyphen = false;
            return false;
        }
        return written;
    }

    // Only the first two bytes of a fragment decide its spacing. The fragments well, -, known give
    // "well-known"; he, said, ", yes, " give he said " yes", since the opening mark does not hold
    // back the space of the next word.
    int append(const char *fragment)
    {
        const auto c = static_cast<unsigned char>(fragment[0]);
        // An empty fragment has no second byte, so the terminator must not be read past.
        const auto next = c == 0 ? 0 : static_cast<unsigned char>(fragment[1]);
        bool space = false;
        if (is_ascii_alnum_summarizer(c)) {
            space = space_as_letter();
        } else if (c == '"') {
            if (double_quote_open) {
                double_quote_open = false;
            } else {
                space = space_as_letter();
                double_quote_open = true;
            }
        } else if (c == '\'') {
            // After an opening single quotation mark, dog and 's join as "dog's"; with none open
            // they give "dog 's".
            if (!(next == 's' && single_quote))
                space = space_as_letter();
        }
        if (space && d_string_add_char(out, ' ') != 1)
            return 0;
        // The quotation state changes only after the space was decided, because that decision
        // needs the state before this fragment.
        if (c == '\'') {
            if (next == 's' || next == 'S')
                single_quote = false;
            else
                single_quote = !single_quote;
        } else if (c == '-') {
            after_hyphen = true;
        }
        written = true;
        return fast_strcat_d_string(out, fragment);
    }
};

// Walks the tokens of text with a token record of the tokenizer, calling visit for each.
template <typename Visit> int visit_tokens_summarizer(tokenizer_o *tokenizer, const char *text, Visit visit)
{
    // The token record stays with this object for the whole walk. The text is passed in again at
    // each step, so callers finish editing it before they start.
    held_token held(tokenizer);
    token *t = held.get();
    if (t == nullptr)
        return 0;
    for (token *at = first_token_tokenizer_o(tokenizer, t, text); at != nullptr;
         at = next_token_tokenizer_o(tokenizer, t, text))
        if (visit(at) != 1)
            return 0;
    return 1;
}

// Gives a dictionary value the letter case of the token it replaces, in place and without changing
// its length. The value "dept" becomes "DEPT" for token type 0 and "Dept" for type 1; for other
// types it stays as stored.
void shape_value_summarizer(d_string *value, int32_t token_type)
{
    char *v = get_buff_d_string(value);
    if (token_type == 0) {
        for (char *p = v; *p != '\0'; p++)
            if (*p >= 'a' && *p <= 'z')
                *p = static_cast<char>(*p - 32);
    } else if (token_type == 1) {
        // Only a lower-case letter moves: shifting any other byte would corrupt it.
        if (v[0] >= 'a' && v[0] <= 'z')
            v[0] = static_cast<char>(v[0] - 32);
    }
}

bool is_quotation_summarizer(unsigned char c) { return c == '"' || c == '\'' || c == '`'; }

// The older spacing: a space before words but after a hyphen or an opening quotation; a
// quotation character opens a quotation when none is open (and is written) and closes it
// otherwise (written without a space). with_contractions joins "'s" and "'n..." to the word.
struct old_token_joiner {
    d_string *out;
    bool with_contractions;
    bool written = false;
    bool quote_open = false;
    bool no_space = false;   // after a hyphen or an opening quotation

    int append(const char *fragment)
    {
        const auto c = static_cast<unsigned char>(fragment[0]);
        const auto next = c == 0 ? 0 : static_cast<unsigned char>(fragment[1]);
        bool space = false;
        bool keep_no_space = false;
        if (is_ascii_alnum_summarizer(c)) {
            // The flag is tested here and set again below for every fragment, so it holds back the
            // space of the very next fragment only. In token_joiner a hyphen waits for the next
            // word instead.
            space = written && !no_space;
        } else if (c == '\'' && with_contractions && (next == 's' || next == 'S' || next == 'n' || next == 'N')) {
            space = false;
        } else if (is_quotation_summarizer(c)) {
            // One flag serves all three quotation characters, so a quotation opened by one may be
            // closed by another. The fragments he, said, ", yes, " give he said "yes".
            if (!quote_open) {
                space = written && !no_space;
                quote_open = true;
                keep_no_space = true;
            } else {
                quote_open = false;
            }
        }
        no_space = keep_no_space || c == '-';
        if (space && d_string_add_char(out, ' ') != 1)
            return 0;
        written = true;
        return fast_strcat_d_string(out, fragment);
    }
};

bool is_ascii_letter_cleanup(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A leading dateline ("PARIS, May 3 - ...") ends at the first dash, among the first 80
// letters, with a space on one side (or doubled); what comes before the next letter is blanked.
void remove_dateline_summarizer(char *text)
{
    uint32_t letters = 0;
    for (char *p = text; *p != '\0' && letters < 80; p++) {
        const auto c = static_cast<unsigned char>(*p);
        if (is_ascii_letter_cleanup(c)) {
            letters++;
            continue;
        }
        if (c != '-')
            continue;
        const bool space_before = p > text && p[-1] == ' ';
        const bool space_after = p[1] == ' ';
        // A hyphen inside a word, as in "Jean-Paul", has no space on either side and is passed
        // over.
        if (!(space_before || space_after || p[1] == '-'))
            continue;
        // In "PARIS, May 3 - The" the end moves from the dash to the T, and the 15 bytes before it
        // become spaces. Digits and punctuation after the dash go too, and the whole text is
        // blanked when no letter follows.
        char *end = p;
        while (*end != '\0' && !is_ascii_letter_cleanup(static_cast<unsigned char>(*end)))
            end++;
        for (char *q = text; q < end; q++)
            *q = ' ';
        return;
    }
}

}  // namespace

// Blanks in place, so the text keeps its length. Nesting is counted without telling round from
// square: in "a (b [c] d) e" the depth runs 1, 2, 1, 0 and only a and e remain. A closing bracket
// with none open is kept.
void remove_brackets_summarizer(char *text)
{
    uint32_t depth = 0;
    for (char *p = text; *p != '\0'; p++) {
        const char c = *p;
        if (c == '(' || c == '[') {
            depth++;
            *p = ' ';
        } else if (depth > 0) {
            if (c == ')' || c == ']')
                depth--;
            *p = ' ';
        }
    }
}

int cleanup_text_summarizer(d_string *out, char *text, tokenizer_o *tokenizer)
{
    // The output is emptied before the text is read, so the two must not share a buffer.
    clear_d_string(out);
    remove_brackets_summarizer(text);
    token_joiner joiner{out};
    visit_tokens_summarizer(tokenizer, text, [&](token *t) { return joiner.append(get_buff_d_string(t->text)); });
    return 1;
}

namespace {

// The replacement pass over the caller's two scratch strings (lowered word, dictionary value).
int abbrev_with_scratch_summarizer(d_string *out, const char *text, int kind, tokenizer_o *tokenizer,
                                   const classifier *dictionary, hash_string *mentions, d_string *lowered,
                                   d_string *value)
{
    clear_d_string(out);
    // Whatever is missing, the caller still gets the unchanged text in out, and the 0 tells that
    // no replacement was tried. Null scratch strings are caught here too, so callers need not test
    // them.
    if ((kind != SUMMARIZER_ABBREV_COMPRESS && kind != SUMMARIZER_ABBREV_FIRST_MENTION) || dictionary == nullptr ||
        (kind == SUMMARIZER_ABBREV_FIRST_MENTION && mentions == nullptr) || lowered == nullptr || value == nullptr) {
        strcpy_d_string(out, text);
        return 0;
    }
    token_joiner joiner{out};
    visit_tokens_summarizer(tokenizer, text, [&](token *t) {
        const char *word = get_buff_d_string(t->text);
        const char *fragment = word;
        if (kind == SUMMARIZER_ABBREV_COMPRESS) {
            // The lookup key is lowered, so compression matches a word in any case; the
            // first-mention branch looks the word up as it is written.
            if (tolower_all_brute_std(lowered, word) == 1 &&
                lookup_string_entry_classifier(value, get_buff_d_string(lowered), '/', dictionary, nullptr) == 1) {
                // Any value that begins with the character 0 drops the word. The joiner is not
                // told, so if "very" has such a value, "the very big" becomes "the big" with one
                // space.
                if (get_buff_d_string(value)[0] == '0')
                    return 1;   // the word is dropped, and the space before it
                shape_value_summarizer(value, t->type);
                fragment = get_buff_d_string(value);
            }
        } else if (lookup_string_entry_classifier(value, word, '/', dictionary, nullptr) == 1 &&
                   get_info_hash_string(word, mentions) == QV_NONE) {
            if (add_elt_hash_string(mentions, word, 1) == HASH_STRING_ADD_FAILED)
                return 0;
            fragment = get_buff_d_string(value);
        }
        // The fragment may point into the shared value string, which the next token overwrites, so
        // it is appended at once.
        return fragment[0] == '\0' ? 1 : joiner.append(fragment);
    });
    return 1;
}

}  // namespace

int abbrev_text_summarizer(d_string *out, const char *text, int kind, tokenizer_o *tokenizer,
                           const classifier *dictionary, hash_string *mentions)
{
    d_string *lowered = init_d_string(64);
    d_string *value = init_d_string(64);
    const int done = abbrev_with_scratch_summarizer(out, text, kind, tokenizer, dictionary, mentions, lowered, value);
    free_d_string(lowered);
    free_d_string(value);
    return done;
}

int cleanup_sentence_summarizer(d_string *out, char *text, uint32_t continuation, const summarizer *sum,
                                summarizer_engine *engine)
{
    // Continuation 0 marks the first sentence of a summary, so mentions recorded for an earlier
    // summary do not suppress replacements in this one.
    if (continuation == 0)
        clear_hash_string(engine->first_mentions);
    return cleanup_text_summarizer(out, text, sum->tokenizer);
}

int abbrev_char_summarizer(d_string *out, const char *text, int kind, uint32_t continuation, const summarizer *sum,
                           summarizer_engine *engine)
{
    // Later sentences must pass a non-zero continuation, or a word already replaced would be
    // replaced again. Compression leaves the table alone.
    if (kind == SUMMARIZER_ABBREV_FIRST_MENTION && continuation == 0)
        clear_hash_string(engine->first_mentions);
    // An unknown kind gives a null dictionary, which the replacement pass answers by copying the
    // text and returning 0.
    const classifier *dictionary = kind == SUMMARIZER_ABBREV_COMPRESS         ? sum->abbreviations
                                   : kind == SUMMARIZER_ABBREV_FIRST_MENTION ? sum->first_mention
                                                                               : nullptr;
    // The readers call this once per summary sentence: the scratch comes from the engine's pool.
    const dt_lent_ds lowered(engine->pool), value(engine->pool);
    return abbrev_with_scratch_summarizer(out, text, kind, sum->tokenizer, dictionary, engine->first_mentions,
                                          lowered.item, value.item);
}

int abbrev_char_summarizer_old(d_string *out, const char *text, const summarizer *sum)
{
    clear_d_string(out);
    d_string *lowered = init_d_string(64);
    d_string *value = init_d_string(64);
    if (lowered != nullptr && value != nullptr) {
        // Unlike the newer pass, this one inserts values in the case they are stored in, and
        // without a dictionary it still joins the tokens again. Contractions are off, so an
        // apostrophe counts as a quotation mark.
        old_token_joiner joiner{out, false};
        visit_tokens_summarizer(sum->tokenizer, text, [&](token *t) {
            const char *fragment = get_buff_d_string(t->text);
            if (sum->abbreviations != nullptr && tolower_all_brute_std(lowered, fragment) == 1 &&
                lookup_string_entry_classifier(value, get_buff_d_string(lowered), '/', sum->abbreviations,
                                               nullptr) == 1) {
                if (get_buff_d_string(value)[0] == '0')
                    return 1;
                fragment = get_buff_d_string(value);
            }
            return fragment[0] == '\0' ? 1 : joiner.append(fragment);
        });
    }
    free_d_string(lowered);
    free_d_string(value);
    return 1;
}

int cleanup_sentence_summarizer_old(d_string *out, char *text, uint32_t continuation, const summarizer *sum)
{
    clear_d_string(out);
    // Only the first sentence can carry a dateline. The search runs before brackets are blanked,
    // so letters and dashes inside them still count.
    if (continuation == 0)
        remove_dateline_summarizer(text);
    remove_brackets_summarizer(text);
    old_token_joiner joiner{out, true};
    visit_tokens_summarizer(sum->tokenizer, text, [&](token *t) { return joiner.append(get_buff_d_string(t->text)); });
    return 1;
}
