// speller_text: word and phrase checks over a thread speller, the correction of one word in
// its text (white-space speller, finite-state speller, context patterns) and the checking
// and correcting of a whole tokenized text into the caller's result tables.

#include "zedaziz/speller/speller_text.h"

#include <cstdarg>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_flat.h"
#include "zedaziz/speller/speller_line.h"
#include "zedaziz/speller/speller_scratch.h"
#include "zedaziz/speller/speller_search.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

const char kCorrecting[] = " CORRECTING(%s) ";
const char kRejected[] = " CORRECTION_REJECTED:(%s->%s) ";

constexpr char CONTEXT_SEPARATOR = '/';   // between the words of a context candidate
constexpr char PHRASE_KEY_SEPARATOR = '/';   // word separator of the predefined phrases' keys
constexpr int CONTEXT_MATCH_MODE = 1;     // longest pattern per start, nested ones dropped
constexpr int CONTEXT_MATCH_FLAG = 1;

// The thread-spelling trace goes to the speller trace stream, and only once a program gave one.
void trace_thread(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace_thread(const char *format, ...)
{
    if (trace_thread_spelling() == 0)
        return;
    FILE *stream = get_speller_trace_stream();
    if (stream == nullptr)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(stream, format, args);
    va_end(args);
}

// The word text[start..end] stands alone while this lives: the text is ended after it (after
// a '.' right behind it, which goes with the word), and the byte is put back at the end.
class word_cut {
  public:
    word_cut(char *text, int32_t end)
        : at_(text[end + 1] == '.' ? static_cast<size_t>(end) + 2 : static_cast<size_t>(end) + 1), text_(text),
          kept_(text[at_])
    {
        text_[at_] = '\0';
    }
    ~word_cut() { text_[at_] = kept_; }
    word_cut(const word_cut &) = delete;
    word_cut &operator=(const word_cut &) = delete;

  private:
    size_t at_;
    char *text_;
    char kept_;
};

// 1 when the predefined phrases list word, with its corrections in info (when given).
bool listed_phrase(d_string *info, const char *word, const thread_speller *ts)
{
    if (ts->phrases == nullptr || word[0] == '\0')
        return false;
    if (info != nullptr)
        return lookup_string_entry_classifier(info, word, PHRASE_KEY_SEPARATOR, ts->phrases, nullptr) != 0;
    return lookup_entry_classifier(word, PHRASE_KEY_SEPARATOR, ts->phrases) != 0;
}

// The word check of the finite-state speller over the engine's word engine, whose scratch
// holds the case conversions.
int checked_by_speller(char *word, const speller *sp, thread_speller_engine *engine)
{
    speller_word_engine *we = engine->word_engine;
    if (we == nullptr)
        return 0;
    return internal_is_word_correct_speller(word, sp, we);
}

// Words the accepted-word set or the white-space speller take need no finite-state check.
bool accepted_outright(const char *word, const thread_speller *ts)
{
    return (ts->accepted != nullptr && get_info_hash_string(word, ts->accepted) != QV_NONE) ||
           (ts->whitespace != nullptr && is_word_correct_cspeller(word, ts->whitespace) != 0);
}

// The word check of a run over many words: the engine is made at the first word that
// reaches the finite-state speller and stays in *made for the later ones.
int word_check(char *word, const thread_speller *ts, thread_speller_engine **made)
{
    if (accepted_outright(word, ts))
        return 1;
    if (ts->sp == nullptr)
        return 0;
    if (*made == nullptr && (*made = init_thread_speller_engine(ts)) == nullptr)
        return 0;
    return checked_by_speller(word, ts->sp, *made);
}

// The scratch of one context check.
struct context_scratch {
    pooled_string left, right, candidate, infos;
    pooled_table word_bounds, char_bounds;
    classifier_engine *matching = init_classifier_engine();

    explicit context_scratch(p_engine *pool)
        : left(pool), right(pool), candidate(pool), infos(pool), word_bounds(pool), char_bounds(pool)
    {
    }
    ~context_scratch() { rm_classifier_engine(matching, matching != nullptr ? matching->owner : 0); }
    context_scratch(const context_scratch &) = delete;
    context_scratch &operator=(const context_scratch &) = delete;
    bool ready() const
    {
        return left.get() != nullptr && right.get() != nullptr && candidate.get() != nullptr &&
               infos.get() != nullptr && word_bounds.get() != nullptr && char_bounds.get() != nullptr &&
               matching != nullptr;
    }
};

// Where the corrected word sits among the joined context words (end inclusive).
struct word_span {
    int32_t start;
    int32_t end;
};

// The engine's token for tk: one made by another tokenizer is given back to it first, since
// a kind may keep its own state in the token.
token *engine_token(thread_speller_engine *engine, tokenizer_o *tk)
{
    if (engine->token != nullptr && engine->token_maker != tk) {
        if (engine->token_maker != nullptr)
            rmToken_tokenizer_o(engine->token_maker, engine->token, engine->token->owner);
        else
            rm_token(engine->token, engine->token->owner);
        engine->token = nullptr;
        engine->token_maker = nullptr;
    }
    if (engine->token == nullptr) {
        engine->token = getToken_tokenizer_o(tk);
        engine->token_maker = engine->token != nullptr ? tk : nullptr;
    }
    return engine->token;
}

// Joins the text's tokens around the word text[start..end]: the ones before it into left
// (ended by a separator when not empty), at most SPELLER_RIGHT_CONTEXT after it into right
// (each after a separator). False when no token covers exactly the word or memory ran out.
bool gather_context(context_scratch &s, word_span &span, const char *text, int32_t start, int32_t end,
                    tokenizer_o *tk, token *t)
{
    d_string *left = s.left.get(), *right = s.right.get();
    bool found = false, ok = true;
    uint32_t after = 0;
    for (token *k = first_token_tokenizer_o(tk, t, text); ok && k != nullptr && after < SPELLER_RIGHT_CONTEXT;
         k = next_token_tokenizer_o(tk, t, text)) {
        const char *word = f_token_word(k);
        if (found) {
            ok = d_string_add_char(right, CONTEXT_SEPARATOR) && fast_strcat_d_string(right, word);
            after++;
        } else if (k->start == start && k->end == end) {
            found = true;
        } else {
            if (last_c_d_string(left) != 0)
                ok = d_string_add_char(left, CONTEXT_SEPARATOR);
            ok = ok && fast_strcat_d_string(left, word);
        }
    }
    if (!found || !ok)
        return false;
    if (last_c_d_string(left) != 0 && !d_string_add_char(left, CONTEXT_SEPARATOR))
        return false;
    // The span the word had, whatever the length of the suggestion put in its place.
    span.start = static_cast<int32_t>(last_c_d_string(left));
    span.end = span.start + (end - start);
    return true;
}

// The first match of cl over the candidate that covers the span, or QV_NONE; *matches
// receives the number of matches found.
uint32_t covering_match(context_scratch &s, const word_span &span, const char *candidate, const classifier *cl,
                        uint32_t *matches)
{
    dl_tab *char_bounds = s.char_bounds.get();
    *matches = match_pattern_with_string_classifier(s.word_bounds.get(), char_bounds, s.infos.get(), candidate,
                                                    CONTEXT_SEPARATOR, cl, CONTEXT_MATCH_MODE, CONTEXT_MATCH_FLAG,
                                                    s.matching);
    for (uint32_t m = 0; m < *matches; m++)
        if (get_at_dl_tab(char_bounds, 2 * m) <= span.start && get_at_dl_tab(char_bounds, 2 * m + 1) >= span.end)
            return m;
    return QV_NONE;
}

// The candidate for one suggestion: left context, the suggestion with each '/' a blank, the
// right context, lower-cased by the matcher's case table when it has one. False when memory
// ran out.
bool make_candidate(context_scratch &s, const char *suggestion, size_t length, const clmatcher *cm)
{
    d_string *candidate = s.candidate.get();
    if (!strcpy_d_string(candidate, get_buff_d_string(s.left.get())))
        return false;
    const uint64_t from = last_c_d_string(candidate);
    if (!fast_strncat_d_string(candidate, suggestion, length))
        return false;
    char *buffer = get_buff_d_string(candidate);
    for (uint64_t i = from; i < from + length; i++)
        if (buffer[i] == CONTEXT_SEPARATOR)
            buffer[i] = ' ';
    if (!fast_strcat_d_string(candidate, get_buff_d_string(s.right.get())))
        return false;
    buffer = get_buff_d_string(candidate);
    if (cm->case_semantics != nullptr && cm->case_semantics->table != nullptr)
        tolower_all_brute_str_acc_char(buffer, buffer, cm->case_semantics->table);
    return true;
}

// The phrase a confirming match covered in the candidate, blanks between its words.
void covered_phrase(d_string *phrase, const context_scratch &s, uint32_t m)
{
    const char *candidate = get_buff_d_string(s.candidate.get());
    const uint64_t length = last_c_d_string(s.candidate.get());
    const int32_t from = get_at_dl_tab(s.char_bounds.get(), 2 * m);
    int32_t to = get_at_dl_tab(s.char_bounds.get(), 2 * m + 1);
    clear_d_string(phrase);
    // A match that reaches the last word ends one past the candidate.
    if (to >= 0 && static_cast<uint64_t>(to) >= length)
        to = static_cast<int32_t>(length) - 1;
    if (from < 0 || to < from)
        return;
    if (!ncpy_d_string(phrase, candidate + from, static_cast<uint64_t>(to - from) + 1))
        return;
    char *buffer = get_buff_d_string(phrase);
    for (uint64_t i = 0, n = last_c_d_string(phrase); i < n; i++)
        if (buffer[i] == CONTEXT_SEPARATOR)
            buffer[i] = ' ';
}

// The context check; the suggestion chosen (before it moved to the front), or QV_NONE.
uint32_t choose_in_context(d_string *out, dl_tab *offsets, const char *text, int32_t start, int32_t end,
                           uint32_t *count, int32_t *first, int32_t *last, d_string *phrase, const speller *sp,
                           p_engine *pool, thread_speller_engine *engine)
{
    *first = static_cast<int32_t>(QV_NONE);
    *last = static_cast<int32_t>(QV_NONE);
    if (phrase != nullptr)
        clear_d_string(phrase);
    const clmatcher *cm = sp->context_matcher;
    const uint32_t n = *count;
    if (cm == nullptr || cm->cl == nullptr || cm->tokenizer == nullptr || (n < 2 && sp->context_match == 0))
        return QV_NONE;
    context_scratch s(pool);
    if (!s.ready())
        return QV_NONE;
    // Without an engine the walk has a token of its own for the call.
    token *own = engine == nullptr ? getToken_tokenizer_o(cm->tokenizer) : nullptr;
    token *t = engine != nullptr ? engine_token(engine, cm->tokenizer) : own;
    word_span span{};
    const bool gathered = t != nullptr && gather_context(s, span, text, start, end, cm->tokenizer, t);
    if (own != nullptr)
        rmToken_tokenizer_o(cm->tokenizer, own, own->owner);
    if (!gathered)
        return QV_NONE;
    const char *buffer = get_buff_d_string(out);
    for (uint32_t i = 0; i < n; i++) {
        if (!make_candidate(s, buffer + get_at_dl_tab(offsets, i), suggestion_length(offsets, i), cm))
            return QV_NONE;
        const char *candidate = get_buff_d_string(s.candidate.get());
        uint32_t matches = 0;
        uint32_t m = covering_match(s, span, candidate, cm->cl, &matches);
        if (matches == 0 && sp->phrases != nullptr)
            m = covering_match(s, span, candidate, sp->phrases, &matches);
        if (m == QV_NONE)
            continue;
        if (phrase != nullptr) {
            covered_phrase(phrase, s, m);
            *first = get_at_dl_tab(s.word_bounds.get(), 2 * m);
            *last = get_at_dl_tab(s.word_bounds.get(), 2 * m + 1);
        }
        keep_only_suggestion(out, offsets, i);
        *count = 1;
        return i;
    }
    if (sp->context_match != 0)
        *count = 0;
    return QV_NONE;
}

// The white-space speller's correction, kept only when it keeps the word's first letter,
// laid out as the finite-state speller's (cost 0). 1, or 0 without one.
uint32_t whitespace_correction(d_string *out, dl_tab *offsets, df_tab *costs, char *text, int32_t start, int32_t end,
                               const cspeller *whitespace, p_engine *pool)
{
    const word_cut cut(text, end);
    const char *word = text + start;
    if (suggest_correction_cspeller(out, offsets, nullptr, word, whitespace, pool) != 1)
        return 0;
    const char *suggestion = get_buff_d_string(out);
    if (suggestion[0] != word[0]) {
        trace_thread(kRejected, word, suggestion);
        clear_d_string(out);
        return 0;
    }
    if (!lay_out_single_suggestion(out, offsets, costs)) {
        clear_d_string(out);
        return 0;
    }
    return 1;
}

// Moves the cost of the chosen suggestion to the front with it.
void keep_only_cost(df_tab *costs, uint32_t chosen)
{
    float cost = 0.0f;
    get_df_tab(costs, chosen, &cost);
    set_at_df_tab(costs, 0, cost);
}

// The caller's result tables and the places where the next entries go.
struct result_writer {
    dl_tab *token_spans;
    dl_tab *char_spans;
    dl_tab *nb_suggestions;
    dl_tab *first_suggestion;
    dl_tab *offsets;
    d_string *suggestions;
    df2_tab *costs;
    uint32_t w = 0;   // corrected words recorded
    uint32_t x = 0;   // next entry of offsets
    bool ok = true;   // false once memory ran out

    void begin(int32_t first_token, int32_t after_token, int32_t char_start, int32_t char_end, uint32_t n)
    {
        ok = ok && set_at_dl_tab(token_spans, 2 * w, first_token) != nullptr &&
             set_at_dl_tab(token_spans, 2 * w + 1, after_token) != nullptr &&
             set_at_dl_tab(char_spans, 2 * w, char_start) != nullptr &&
             set_at_dl_tab(char_spans, 2 * w + 1, char_end) != nullptr &&
             set_at_dl_tab(nb_suggestions, w, static_cast<int32_t>(n)) != nullptr &&
             set_at_dl_tab(first_suggestion, w, static_cast<int32_t>(x)) != nullptr;
    }
    void add(const char *text, size_t length)
    {
        ok = ok && set_at_dl_tab(offsets, x, static_cast<int32_t>(last_c_d_string(suggestions))) != nullptr;
        // The zero byte that ends the suggestion is part of the text.
        ok = ok && memcat_d_string(suggestions, text, length) && memcat_d_string(suggestions, "", 1);
        x++;
    }
    // Ends the word's run; the word counts only when all of it was written.
    void end()
    {
        ok = ok && set_at_dl_tab(offsets, x, SPELLER_TEXT_RUN_END) != nullptr;
        x++;
        if (ok)
            w++;
    }
};

// Records a listed word's predefined corrections (the parts of info between ':'); false
// when info holds none, leaving the word to the spellers.
bool record_predefined(result_writer &out, const d_string *info, uint32_t i, const token *t)
{
    const char *parts = get_buff_d_string(info);
    const size_t length = last_c_d_string(info);
    uint32_t n = 0;
    for (size_t at = 0; at < length;) {
        const char *stop = static_cast<const char *>(memchr(parts + at, SPELLER_TEXT_CORRECTION_SEPARATOR, length - at));
        const size_t next = stop != nullptr ? static_cast<size_t>(stop - parts) : length;
        n += next > at ? 1 : 0;
        at = next + 1;
    }
    if (n == 0)
        return false;
    out.begin(static_cast<int32_t>(i), static_cast<int32_t>(i + 1), t->start, t->end, n);
    uint32_t j = 0;
    for (size_t at = 0; at < length;) {
        const char *stop = static_cast<const char *>(memchr(parts + at, SPELLER_TEXT_CORRECTION_SEPARATOR, length - at));
        const size_t next = stop != nullptr ? static_cast<size_t>(stop - parts) : length;
        if (next > at) {
            out.add(parts + at, next - at);
            // Costs of an earlier text must not stand beside these corrections.
            if (out.costs != nullptr)
                out.ok = out.ok && set_at_df2_tab(out.costs, out.w, j, 0.0f) != nullptr;
            j++;
        }
        at = next + 1;
    }
    out.end();
    return true;
}

// A word the spellers have nothing for goes to the dictionary speller's result, when given.
void note_without_suggestion(rspeller_result *rresult, const char *word, const token *t, uint32_t i)
{
    if (rresult != nullptr)
        add_incorrect_nosugg_word_rspeller_result(rresult, word, t->start, t->end, static_cast<int32_t>(i),
                                                  static_cast<int32_t>(i + 1));
}

}   // namespace

// ---------------------------------------------------------------- words

int has_num(const char *word)
{
    if (word == nullptr)
        return 0;
    for (const char *c = word; *c != '\0'; c++)
        if (*c >= '0' && *c <= '9')
            return 1;
    return 0;
}

int is_word_correct_thread_speller(char *word, const thread_speller *ts, thread_speller_engine *engine)
{
    if (word == nullptr || ts == nullptr || word[0] == '\0')
        return 0;
    if (accepted_outright(word, ts))
        return 1;
    if (ts->sp == nullptr)
        return 0;
    if (engine != nullptr)
        return checked_by_speller(word, ts->sp, engine);
    thread_speller_engine *own = init_thread_speller_engine(ts);
    if (own == nullptr)
        return 0;
    const int correct = checked_by_speller(word, ts->sp, own);
    rm_thread_speller_engine(own, own->owner);
    return correct;
}

int is_word_correct_thread_speller_cond(char *word, const thread_speller *ts, thread_speller_engine *engine,
                                        int32_t numbers)
{
    if (numbers == 0 && has_num(word))
        return 1;
    return is_word_correct_thread_speller(word, ts, engine);
}

int is_phrase_correct_thread_speller(const char *text, const thread_speller *ts, sent_info *si, tokenizer_o *tk,
                                     uint32_t min_word_length, int32_t numbers)
{
    if (text == nullptr || ts == nullptr || si == nullptr)
        return 0;
    if (tk == nullptr)
        tk = ts->sp != nullptr ? ts->sp->word_tokenizer : nullptr;
    if (tk == nullptr)
        return 0;
    const uint32_t n = tokenize_to_sent_info(si, text, tk);
    // One engine for the words that reach the finite-state speller, not one per word.
    thread_speller_engine *made = nullptr;
    int answer = 1;
    for (uint32_t i = 0; i < n && answer != 0; i++) {
        auto *t = static_cast<token *>(get_at_dp_tab(si->tokens, i));
        char *word = get_buff_d_string(t->text);
        const size_t length = last_c_d_string(t->text);
        if (length == 0)
            continue;
        if (length < min_word_length) {
            if (listed_phrase(nullptr, word, ts))
                answer = 0;
        } else if (numbers != 0 || !has_num(word)) {
            answer = word_check(word, ts, &made);
        }
    }
    if (made != nullptr)
        rm_thread_speller_engine(made, made->owner);
    return answer;
}

// ---------------------------------------------------------------- one word in its text

void check_context_speller(d_string *out, dl_tab *offsets, const char *text, int32_t start, int32_t end,
                           uint32_t *count, int32_t *first, int32_t *last, d_string *phrase, const speller *sp,
                           p_engine *pool, thread_speller_engine *engine)
{
    int32_t first_token = static_cast<int32_t>(QV_NONE), last_token = static_cast<int32_t>(QV_NONE);
    if (out != nullptr && offsets != nullptr && text != nullptr && count != nullptr && sp != nullptr)
        choose_in_context(out, offsets, text, start, end, count, &first_token, &last_token, phrase, sp, pool, engine);
    if (first != nullptr)
        *first = first_token;
    if (last != nullptr)
        *last = last_token;
}

uint32_t correct_word_in_context_thread_speller(d_string *out, dl_tab *offsets, df_tab *costs, char separator,
                                                char *text, int32_t start, int32_t end, int32_t *first,
                                                int32_t *last, d_string *phrase, thread_speller *ts,
                                                thread_speller_engine *engine, p_engine *pool)
{
    int32_t first_token = static_cast<int32_t>(QV_NONE), last_token = static_cast<int32_t>(QV_NONE);
    if (first != nullptr)
        *first = first_token;
    if (last != nullptr)
        *last = last_token;
    if (out == nullptr || offsets == nullptr)
        return 0;
    clear_d_string(out);
    // The word is cut out by writing a terminator after it: positions must lie in the text.
    if (text == nullptr || ts == nullptr || engine == nullptr || start < 0 || start > end ||
        strnlen(text, static_cast<size_t>(end) + 1) <= static_cast<size_t>(end)) {
        set_at_dl_tab(offsets, 0, 0);
        return 0;
    }
    if (ts->whitespace != nullptr) {
        const uint32_t n = whitespace_correction(out, offsets, costs, text, start, end, ts->whitespace, pool);
        if (n != 0)
            return n;
    }
    if (ts->sp == nullptr) {
        set_at_dl_tab(offsets, 0, 0);
        return 0;
    }
    df_tab *own_costs = costs == nullptr ? init_df_tab(SPELLER_TEXT_COST_ROOM) : nullptr;
    df_tab *table = costs != nullptr ? costs : own_costs;
    if (table == nullptr)
        return 0;
    uint32_t n = 0;
    {
        const word_cut cut(text, end);
        n = internal_suggest_correction_with_cost_speller(out, offsets, table, separator, text + start, ts->sp,
                                                          nullptr, engine->editd, engine->word_state);
        clear_word_state(engine->word_state);
    }
    const uint32_t chosen = choose_in_context(out, offsets, text, start, end, &n, &first_token, &last_token, phrase,
                                              ts->sp, pool, engine);
    if (chosen != QV_NONE && costs != nullptr)
        keep_only_cost(costs, chosen);
    free_df_tab(own_costs);
    if (first != nullptr)
        *first = first_token;
    if (last != nullptr)
        *last = last_token;
    return n;
}

// ---------------------------------------------------------------- text

uint32_t check_and_correct_all_words_in_context_thread_speller(dl_tab *token_spans, dl_tab *char_spans,
                                                               dl_tab *nb_suggestions, dl_tab *first_suggestion,
                                                               dl_tab *offsets, d_string *suggestions,
                                                               df2_tab *costs, sent_info *si, char *text,
                                                               thread_speller *ts, int32_t /*unused*/,
                                                               uint32_t min_word_length, int phrase,
                                                               int suggest_all, p_engine *pool,
                                                               thread_speller_engine *engine,
                                                               rspeller_result *rresult)
{
    if (token_spans == nullptr || char_spans == nullptr || nb_suggestions == nullptr || first_suggestion == nullptr ||
        offsets == nullptr || suggestions == nullptr || si == nullptr || text == nullptr || ts == nullptr ||
        engine == nullptr)
        return 0;
    result_writer out{token_spans, char_spans, nb_suggestions, first_suggestion, offsets, suggestions, costs};
    clear_d_string(suggestions);
    pooled_string info(pool), found(pool), covered(pool);
    pooled_table found_offsets(pool);
    df_tab *found_costs = init_df_tab(SPELLER_TEXT_COST_ROOM);
    if (info.get() == nullptr || found.get() == nullptr || covered.get() == nullptr ||
        found_offsets.get() == nullptr || found_costs == nullptr) {
        free_df_tab(found_costs);
        return 0;
    }
    const uint32_t n_tokens = nb_words_sent_info(si);
    for (uint32_t i = 0; i < n_tokens && out.ok; i++) {
        auto *t = static_cast<token *>(get_at_dp_tab(si->tokens, i));
        char *word = get_buff_d_string(t->text);
        const size_t length = last_c_d_string(t->text);
        if (length == 0)
            continue;
        // Whether the token is incorrect; its predefined corrections come along in info.
        bool listed;
        if (length < min_word_length) {
            listed = listed_phrase(info.get(), word, ts);
            if (!listed)
                continue;
        } else if (engine->accept_numbers == 0 && has_num(word)) {
            continue;
        } else if (suggest_all == 0 && is_word_correct_thread_speller(word, ts, engine) != 0) {
            continue;
        } else {
            listed = listed_phrase(info.get(), word, ts);
        }
        trace_thread(kCorrecting, word);
        if (listed && record_predefined(out, info.get(), i, t))
            continue;
        int32_t f = static_cast<int32_t>(QV_NONE), l = static_cast<int32_t>(QV_NONE);
        const uint32_t n = correct_word_in_context_thread_speller(found.get(), found_offsets.get(), found_costs, 0,
                                                                  text, t->start, t->end, &f, &l,
                                                                  phrase != 0 ? covered.get() : nullptr, ts,
                                                                  engine, pool);
        if (n == 0) {
            note_without_suggestion(rresult, word, t, i);
            continue;
        }
        const bool range = f >= 0 && l >= f && static_cast<uint32_t>(l) < n_tokens;
        if (range) {
            const auto *from = static_cast<const token *>(get_at_dp_tab(si->tokens, static_cast<uint32_t>(f)));
            const auto *to = static_cast<const token *>(get_at_dp_tab(si->tokens, static_cast<uint32_t>(l)));
            out.begin(f, l + 1, from->start, to->end, n);
        } else {
            out.begin(static_cast<int32_t>(i), static_cast<int32_t>(i + 1), t->start, t->end, n);
        }
        if (costs != nullptr)
            for (uint32_t j = 0; j < n; j++) {
                float cost = 0.0f;
                get_df_tab(found_costs, j, &cost);
                out.ok = out.ok && set_at_df2_tab(costs, out.w, j, cost) != nullptr;
            }
        if (range) {
            out.add(get_buff_d_string(covered.get()), last_c_d_string(covered.get()));
        } else {
            const char *buffer = get_buff_d_string(found.get());
            for (uint32_t j = 0; j < n; j++)
                out.add(buffer + get_at_dl_tab(found_offsets.get(), j), suggestion_length(found_offsets.get(), j));
        }
        out.end();
    }
    free_df_tab(found_costs);
    return out.w;
}
