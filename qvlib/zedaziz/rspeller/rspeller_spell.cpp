// rspeller_spell: the dictionary speller's spelling run in its two modes, the weight of a
// cost and the edit distance between two words.

#include "zedaziz/rspeller/rspeller_spell.h"

#include <cstdint>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/algo/tr_l143_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_engine.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

// Spells a text word by word, gathers correction candidates in an rspeller_result and has them
// turned into sorted segments. Both entry points go through run, which cuts the text into words,
// calls run_state::spell_word from left to right and then looks for compounds around the
// alternatives those calls gathered. That order matters, since a compound may rest on a candidate
// for a later word. run_state holds the buffers borrowed for one run, and its methods share and
// overwrite them. The weight and frequency functions serve the run; the edit distance is computed
// apart, over the same engine's cost table and word state.
constexpr char kWordSeparator = '/';
constexpr char kFrequencyMark = ';';
constexpr char kPlaceholder[] = "_x";
constexpr char kFiller[] = " ";

// Scratch borrowed from the engine's pool for one run and given back on every way out.
struct scratch_string {
    dt_engine *pool;
    d_string *s;
    // The pool may give null; run_state::borrowed tests for it once, so the methods use their
    // scratch without further checks.
    explicit scratch_string(dt_engine *p) : pool(p), s(get_ds_dt_engine(p)) {}
    ~scratch_string() { release_ds_dt_engine(pool, s); }
    // A copy would give the same string back to the pool twice.
    scratch_string(const scratch_string &) = delete;
    scratch_string &operator=(const scratch_string &) = delete;
};

// The same borrowing for a list of strings, and below for an integer table.
struct scratch_strings {
    dt_engine *pool;
    d_strings *v;
    explicit scratch_strings(dt_engine *p) : pool(p), v(get_dds_dt_engine(p)) {}
    ~scratch_strings() { release_dds_dt_engine(pool, v); }
    scratch_strings(const scratch_strings &) = delete;
    scratch_strings &operator=(const scratch_strings &) = delete;
};

struct scratch_table {
    dt_engine *pool;
    dl_tab *t;
    explicit scratch_table(dt_engine *p) : pool(p), t(get_dl_dt_engine(p)) {}
    ~scratch_table() { release_dl_dt_engine(pool, t); }
    scratch_table(const scratch_table &) = delete;
    scratch_table &operator=(const scratch_table &) = delete;
};

// The decimal number at the start of text (digits only, before end or the first byte 0),
// saturated at the 32-bit limit.
uint32_t decimal_value(const char *text, const char *end = nullptr)
{
    if (end == nullptr)
        end = text + strlen(text);
    uint64_t value = 0;
    for (const char *p = text; p < end && *p >= '0' && *p <= '9'; p++) {
        // Before each step value is at most UINT32_MAX, so the 64-bit product cannot overflow.
        // "120abc" gives 120, "4294967296" gives 4294967295, and a text without a leading digit
        // gives 0.
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

// The information of key in cl (a list that is absent has none).
bool lookup(d_string *info, const char *key, const classifier *cl, classifier_engine *engine)
{
    return cl != nullptr && lookup_string_entry_classifier(info, key, kWordSeparator, cl, engine) != 0;
}

// Cuts info (writable scratch) at every ':' and calls take(part) for each part: an empty
// part before a leading ':' or between two counts, a ':' at the end adds nothing.
template <class Take> bool for_each_part(d_string *info, Take take)
{
    char *buffer = get_buff_d_string(info);
    // Measured before the first cut, because the zeros written below would end a later strlen at
    // the first part. "a::b:" has length 5 and yields "a", "" and "b"; the last colon moves start
    // to 5 and the loop ends.
    const size_t length = strlen(buffer);
    size_t start = 0;
    while (start < length) {
        char *colon = static_cast<char *>(memchr(buffer + start, RSPELLER_LIST_SEPARATOR, length - start));
        const size_t stop = colon != nullptr ? static_cast<size_t>(colon - buffer) : length;
        buffer[stop] = '\0';
        // The part points into info, so take must not write to info; a false from it ends the walk
        // and is passed on as a failure.
        if (!take(buffer + start))
            return false;
        start = stop + 1;
    }
    return true;
}

// Everything one run reads and borrows.
struct run_state {
    rspeller_result *result;
    const rspeller *rs;
    const rspeller_context *context;
    rspeller_engine *engine;
    bool suggest;
    tokenizer_o *tk;
    token *tok = nullptr;   // walks a suggestion for the blacklist; made on first need

    // These buffers are shared by the methods, so mind who writes them. info holds the list entry
    // being cut or read and must stay untouched until that is done; key is handed to the recording
    // calls as their scratch; joined is rewritten by merge and by blacklisted_suggestion; flat
    // holds the whole text for the compound match and is reused later for single compounds.
    scratch_string key, info, word, joined, flat, suggestions, match_infos;
    scratch_strings alternatives, parts, description, compound_words;
    // bounds and chars are overwritten by each blacklist test. The predefined compound matches are
    // found before the words are spelled but read after them, so they need match_bounds and
    // match_chars of their own.
    scratch_table alt_index, offsets, freqs, user_freqs, bounds, chars, match_bounds, match_chars, found;

    run_state(rspeller_result *r, const rspeller *d, const rspeller_context *c, rspeller_engine *e, bool s)
        : result(r), rs(d), context(c), engine(e), suggest(s), tk(get_tkzo_rspeller(d)), key(e->pool),
          info(e->pool), word(e->pool), joined(e->pool), flat(e->pool), suggestions(e->pool),
          match_infos(e->pool), alternatives(e->pool), parts(e->pool), description(e->pool),
          compound_words(e->pool), alt_index(e->pool), offsets(e->pool), freqs(e->pool), user_freqs(e->pool),
          bounds(e->pool), chars(e->pool), match_bounds(e->pool), match_chars(e->pool), found(e->pool)
    {
    }
    // The token goes back while tk can still be used with it; the borrowed scratch follows when
    // the members are destroyed.
    ~run_state()
    {
        if (tok != nullptr)
            rmToken_tokenizer_o(tk, tok, tok->owner);
    }
    run_state(const run_state &) = delete;
    run_state &operator=(const run_state &) = delete;

    bool borrowed() const
    {
        return key.s && info.s && word.s && joined.s && flat.s && suggestions.s && match_infos.s &&
            alternatives.v && parts.v && description.v && compound_words.v && alt_index.t && offsets.t &&
            freqs.t && user_freqs.t && bounds.t && chars.t && match_bounds.t && match_chars.t && found.t;
    }

    bool add_alternative(uint32_t i, const char *text)
    {
        // The count before the addition is the new entry's index, which keeps alternatives and
        // alt_index parallel: entry k of the one is a text, entry k of the other the word it may
        // replace.
        const uint32_t k = get_nb_strings_d_strings(alternatives.v);
        return d_strings_add_str(alternatives.v, text) != 0 && set_at_dl_tab(alt_index.t, k, static_cast<int32_t>(i));
    }

    // The blacklist over text whose words are already joined by '/'.
    bool blacklisted_flat(const char *text)
    {
        return rs->blacklist != nullptr &&
            match_pattern_with_string_classifier(bounds.t, chars.t, nullptr, text, kWordSeparator, rs->blacklist, 0,
                                                 1, engine->cl_engine) > 0;
    }

    // The blacklist over a suggestion cut into tokens by the speller's tokenizer.
    bool blacklisted_suggestion(const char *text)
    {
        if (rs->blacklist == nullptr)
            return false;
        // Made once, then reused for the later suggestions of the run.
        if (tok == nullptr && (tok = getToken_tokenizer_o(tk)) == nullptr)
            return false;
        // The tokens are put in the form blacklisted_flat expects: a suggestion cut into "a" and
        // "b" is tested as "a/b", so a pattern of several words can match it.
        clear_d_string(joined.s);
        bool first = true;
        for (token *t = first_token_tokenizer_o(tk, tok, text); t != nullptr;
             t = next_token_tokenizer_o(tk, tok, text)) {
            if (!first)
                d_string_add_char(joined.s, kWordSeparator);
            first = false;
            fast_strcat_d_string(joined.s, get_buff_d_string(t->text));
        }
        return blacklisted_flat(get_buff_d_string(joined.s));
    }

    // A suggestion with a blank needs an entry of its own in each compound list present.
    bool whitespace_refused(const char *text) const
    {
        if (rs->restrict_whitespace != 1 || strchr(text, ' ') == nullptr)
            return false;
        // A list that is absent refuses nothing. With both present, an entry in one of them is not
        // enough.
        return (rs->compound_freq != nullptr &&
                lookup_entry_classifier(text, kWordSeparator, rs->compound_freq) == 0) ||
            (rs->user_compound_freq != nullptr &&
             lookup_entry_classifier(text, kWordSeparator, rs->user_compound_freq) == 0);
    }

    bool spell_word(const sent_info *si, uint32_t i, int32_t *pending, uint32_t *previous_length);
    bool merge(const sent_info *si, uint32_t i, bool *accepted);
    bool compounds_of(uint32_t i, const char *alternative, uint32_t nb_words);
    bool compounds(uint32_t nb_words);
    bool predefined_compounds(uint32_t nb_matches);
};

// Joins word i - 1 and word i; *accepted when the thread speller takes the joined word. Unless
// the blacklist refuses it, it becomes a candidate over both words.
bool run_state::merge(const sent_info *si, uint32_t i, bool *accepted)
{
    strcpy_d_string(joined.s, si_word(si, i - 1));
    strcat_d_string(joined.s, si_word(si, i));
    *accepted = is_word_correct_thread_speller(get_buff_d_string(joined.s), rs->ts, engine->ts_engine) != 0;
    // *accepted stays true when the blacklist refuses the joined word, so the caller clears its
    // pending mark although no candidate was made.
    if (!*accepted || blacklisted_flat(get_buff_d_string(joined.s)))
        return true;
    clear_d_strings(parts.v);
    // The span covers two words and so takes two replacements: the joined word goes to the place
    // of word i - 1, and word i is replaced by nothing.
    return d_strings_add_str(parts.v, get_buff_d_string(joined.s)) != 0 && d_strings_add_str(parts.v, "") != 0 &&
        add_compound_correction_rspeller_result(result, i - 1, i, parts.v, RSPELLER_MERGE_PRIORITY, 0, 0.0f, 0,
                                                key.s) != 0;
}

// Records word i and its candidates. It must be called for i = 0, 1, 2 and so on without gaps,
// because the result numbers the words in the order they are added and the candidates refer to
// them by i. pending and previous_length carry the merge state from one word to the next. False
// means that a recording or scratch step failed, and run then stops.
bool run_state::spell_word(const sent_info *si, uint32_t i, int32_t *pending, uint32_t *previous_length)
{
    const thread_speller *ts = rs->ts;
    const char *w = si_word(si, i);
    const uint32_t length = static_cast<uint32_t>(strlen(w));
    if (add_word_rspeller_result(result, w, si_start(si, i), si_end(si, i), key.s) == 0)
        return false;

    // Predefined corrections, then variations (in spell mode only for a word without the former).
    bool predefined = false;
    // Looked up before the word is checked, so a correct word gets its predefined corrections too.
    // The output flag 1 lets each of them form a segment by itself.
    if (lookup(info.s, w, ts->phrases, engine->cl_engine)) {
        predefined = true;
        if (!for_each_part(info.s, [&](const char *r) {
                return add_alternative(i, r) &&
                    add_simple_correction_rspeller_result(result, i, r, RSPELLER_PREDEFINED_PRIORITY, 1, 0, 0.0f, 1,
                                                          key.s) != 0;
            }))
            return false;
    }
    // Variations carry output flag 0 and form no segment alone. They still count as alternatives
    // and stand in the word table at position i, so a compound can be built from them.
    if (context->simple_spelling == 0 && (suggest || !predefined) &&
        lookup(info.s, w, rs->variations, engine->cl_engine)) {
        if (!for_each_part(info.s, [&](const char *r) {
                return add_alternative(i, r) &&
                    add_simple_correction_rspeller_result(result, i, r, RSPELLER_VARIATION_PRIORITY, 0, 0, 0.0f, 0,
                                                          key.s) != 0;
            }))
            return false;
    }

    // The word's own copy: the checks may touch its bytes.
    if (strcpy_d_string(word.s, w) == 0)
        return false;
    char *own = get_buff_d_string(word.s);
    bool correct = false;
    // In suggest mode correct stays false, so each word is handled as one that needs candidates.
    // In spell mode a word no longer than min_word_length bytes passes without asking the speller.
    if (!suggest)
        correct = length <= context->min_word_length ||
            is_word_correct_thread_speller_cond(own, ts, engine->ts_engine, engine->ts_engine->accept_numbers) != 0;
    const bool incorrect = suggest || !correct;   // gets candidates of its own

    // With correct_to_phrase set, a correct word is sought as well. Its suggestions give no
    // single-word candidates; they only serve as alternatives from which compounds may be found.
    const bool sought = ts->sp != nullptr && length > context->min_word_length &&
        (suggest || !correct || context->correct_to_phrase != 0);
    uint32_t n = 0;
    if (sought) {
        // Suggestion k is the text at offset k of suggestions, and its cost is entry k of
        // engine->costs; the loops below rely on these sharing one index.
        n = internal_suggest_correction_with_cost_speller(suggestions.s, offsets.t, engine->costs, 0, own, ts->sp,
                                                          nullptr, engine->ts_engine->editd,
                                                          engine->ts_engine->word_state);
        clear_word_state(engine->ts_engine->word_state);   // the next word starts afresh
    }
    auto no_suggestion = [&] {
        return add_incorrect_nosugg_word_rspeller_result(result, w, si_start(si, i), si_end(si, i),
                                                         static_cast<int32_t>(i), static_cast<int32_t>(i + 1)) != 0;
    };
    // A word the speller was not asked about is recorded only when spell mode found it wrong.
    if (n == 0 && (suggest ? sought : !correct) && !no_suggestion())
        return false;

    if (n > 0) {
        const char *flat_suggestions = get_buff_d_string(suggestions.s);
        float *costs = get_at_df_tab(engine->costs, 0);
        // The last entry is tested as well as the first, since costs is used below as an array of
        // n values.
        if (costs == nullptr || get_at_df_tab(engine->costs, n - 1) == nullptr)
            return false;
        if (incorrect) {
            for (uint32_t k = 0; k < n; k++) {
                const char *s = flat_suggestions + get_at_dl_tab(offsets.t, k);
                uint32_t simple = 0, user = 0;
                // With simple spelling both frequencies stay 0. No suggestion is then more
                // frequent than another, and adjust_costs_rspeller changes nothing.
                if (context->simple_spelling == 0) {
                    if (lookup(info.s, s, rs->user_simple_freq, engine->cl_engine))
                        user = decimal_value(get_buff_d_string(info.s));
                    if (lookup(info.s, s, rs->simple_freq, engine->cl_engine))
                        simple = decimal_value(get_buff_d_string(info.s));
                }
                // The tables hold signed values, but the cast keeps all 32 bits and the call below
                // reads them back as unsigned.
                if (!set_at_dl_tab(user_freqs.t, k, static_cast<int32_t>(user)) ||
                    !set_at_dl_tab(freqs.t, k, static_cast<int32_t>(combined_freq_rspeller(simple, user))))
                    return false;
            }
            // The frequencies of all n suggestions must be in place first, as each is compared
            // with the earlier ones. The costs change in place, so both the weight and the cost
            // stored for a candidate are the adjusted ones.
            adjust_costs_rspeller(costs, reinterpret_cast<const uint32_t *>(freqs.t->values), n);
        }
        uint32_t left = n;
        for (uint32_t k = 0; k < n; k++) {
            const char *s = flat_suggestions + get_at_dl_tab(offsets.t, k);
            const bool rejected = blacklisted_suggestion(s) || whitespace_refused(s);
            if (!rejected) {
                // Done for a correct word too. The alternative starts a search for compounds, and
                // the word table entry lets a compound found from a neighbouring word include this
                // suggestion at position i.
                if (!add_alternative(i, s) || add_word_set_rspeller_result(result, s, i, key.s) == 0)
                    return false;
                if (incorrect &&
                    add_simple_correction_rspeller_result(result, i, s, weight_rspeller(costs[k]),
                                                          get_at_dl_tab(freqs.t, k), get_at_dl_tab(user_freqs.t, k),
                                                          costs[k], 1, key.s) == 0)
                    return false;
            }
            if (rejected || !incorrect)
                left--;
        }
        // Reached when the blacklist or the blank rule turned down all n suggestions. Predefined
        // corrections and variations are not counted here.
        if (left == 0 && incorrect && !no_suggestion())
            return false;
    }

    if (context->enable_merges != 0) {
        bool accepted = false;
        // Suggest mode tries each neighbouring pair and needs no pending mark.
        if (suggest) {
            if (i > 0 && !merge(si, i, &accepted))
                return false;
        } else if (i == 0) {
            if (!correct)
                *pending = 1;
        } else {
            // A merge is tried when a wrong word is still pending and this one has at least two
            // bytes, or when this word is wrong and the one before it is longer than one byte. For
            // "hel lo" with "hel" wrong, word 0 sets the mark, word 1 has length 2, and "hello" is
            // tested. If it is accepted the mark is cleared; if not, the mark is 1 only when the
            // current word is wrong. A correct one-byte word leaves the mark as it was.
            bool tried = false;
            if (*pending == 1 && length >= 2)
                tried = true;
            else if (correct)
                ;   // the mark stays
            else if (*previous_length <= 1)
                *pending = 1;
            else
                tried = true;
            if (tried) {
                if (!merge(si, i, &accepted))
                    return false;
                *pending = accepted ? 0 : (correct ? 0 : 1);
            }
        }
    }
    *previous_length = length;
    return true;
}

// The compounds that the two compound lists describe around the alternative at word i,
// added once both lists were read.
bool run_state::compounds_of(uint32_t i, const char *alternative, uint32_t nb_words)
{
    // compound_words collects the words of all compounds kept for this alternative, one after
    // another; found says where each compound starts in it.
    clear_d_strings(compound_words.v);
    uint32_t nb_found = 0;
    const classifier *lists[] = {rs->compound_freq, rs->user_compound_freq};
    for (const classifier *list : lists) {
        if (!lookup(info.s, alternative, list, engine->cl_engine))
            continue;
        // An entry is a list of descriptions such as "new/_x;120:_x/city;40". For the alternative
        // "york" at word 3 the first one reads new, york with frequency 120; "_x" is word 1 of it,
        // so the compound would start at word 3 - 1 = 2 and needs "new" at position 2.
        const char *at = get_buff_d_string(info.s);
        const char *end = at + strlen(at);
        while (at < end) {
            const char *mark = static_cast<const char *>(memchr(at, kFrequencyMark, static_cast<size_t>(end - at)));
            if (mark == nullptr)
                break;   // a description without its frequency ends the information
            // Searched from the mark onwards, so the number ends at this separator or at the end
            // of the entry.
            const char *next =
                static_cast<const char *>(memchr(mark, RSPELLER_LIST_SEPARATOR, static_cast<size_t>(end - mark)));
            const char *stop = next != nullptr ? next : end;
            const uint32_t f = decimal_value(mark + 1, stop);
            // Its words, "_x" standing for the alternative at place.
            clear_d_strings(description.v);
            uint32_t count = 0, place = QV_NONE;
            for (const char *w = at;;) {
                const char *slash = static_cast<const char *>(memchr(w, kWordSeparator, static_cast<size_t>(mark - w)));
                const char *w_end = slash != nullptr ? slash : mark;
                const auto w_length = static_cast<uint32_t>(w_end - w);
                int added = 0;
                if (w_length == 2 && memcmp(w, kPlaceholder, 2) == 0) {
                    // Each "_x" becomes the alternative, but the first one alone decides where the
                    // compound is laid over the text.
                    if (place == QV_NONE)
                        place = count;
                    added = d_strings_add_str(description.v, alternative);
                } else {
                    added = d_strings_add_str_with_length(description.v, w, w_length);
                }
                if (added == 0)
                    return false;
                count++;
                if (slash == nullptr)
                    break;
                w = slash + 1;
            }
            // Moved on before the tests below, since their continue would otherwise read the same
            // description again without end.
            at = next != nullptr ? next + 1 : end;
            // Skips a description without "_x" and one that would reach outside the text. place >
            // i must be tested before the subtraction, which is unsigned: at word 0 a place of 1
            // would wrap around. With i = 3, place = 1 and count = 2 the last word is 3, so the
            // text needs at least 4 words.
            if (place == QV_NONE || place > i || i - place + count - 1 >= nb_words)
                continue;
            // Each word must stand at its place among the words of the text and of the candidates.
            const uint32_t s = i - place;
            bool kept = true;
            // The alternative itself passes, because it was entered at its position when it was
            // recorded.
            for (uint32_t j = 0; j < count && kept; j++)
                kept = word_is_at_rspeller_result(get_at_d_strings(nullptr, description.v, j), s + j, result,
                                                  key.s) != 0;
            if (!kept)
                continue;
            // description is cleared for the next compound, so the words are copied and the index
            // of the first copy is kept.
            const uint32_t first_word = get_nb_strings_d_strings(compound_words.v);
            for (uint32_t j = 0; j < count; j++)
                if (d_strings_add_str(compound_words.v, get_at_d_strings(nullptr, description.v, j)) == 0)
                    return false;
            // Four values per compound: first word of the span, number of words, frequency, and
            // index of its first word in compound_words. The frequency is cut to the signed range
            // because it becomes the candidate's priority.
            if (!set_at_dl_tab(found.t, 4 * nb_found, static_cast<int32_t>(s)) ||
                !set_at_dl_tab(found.t, 4 * nb_found + 1, static_cast<int32_t>(count)) ||
                !set_at_dl_tab(found.t, 4 * nb_found + 2, static_cast<int32_t>(f > INT32_MAX ? INT32_MAX : f)) ||
                !set_at_dl_tab(found.t, 4 * nb_found + 3, static_cast<int32_t>(first_word)))
                return false;
            nb_found++;
        }
    }
    for (uint32_t c = 0; c < nb_found; c++) {
        const auto s = static_cast<uint32_t>(get_at_dl_tab(found.t, 4 * c));
        const auto count = static_cast<uint32_t>(get_at_dl_tab(found.t, 4 * c + 1));
        const int32_t f = get_at_dl_tab(found.t, 4 * c + 2);
        const auto first_word = static_cast<uint32_t>(get_at_dl_tab(found.t, 4 * c + 3));
        // The same words are built twice: as a list for the candidate, and joined by '/' for the
        // blacklist.
        clear_d_strings(parts.v);
        clear_d_string(flat.s);
        for (uint32_t j = 0; j < count; j++) {
            const char *w = get_at_d_strings(nullptr, compound_words.v, first_word + j);
            if (d_strings_add_str(parts.v, w) == 0 || (j > 0 && d_string_add_char(flat.s, kWordSeparator) == 0) ||
                fast_strcat_d_string(flat.s, w) == 0)
                return false;
        }
        if (blacklisted_flat(get_buff_d_string(flat.s)))
            continue;
        if (add_compound_correction_rspeller_result(result, s, s + count - 1, parts.v, f, 0, 0.0f, 0, key.s) == 0)
            return false;
    }
    return true;
}

// Needs the alternatives of the whole text, so it runs after the last spell_word. Nothing on this
// path adds alternatives, so n stays valid during the loop. One word alone cannot hold a compound,
// and simple spelling uses none; both count as success.
bool run_state::compounds(uint32_t nb_words)
{
    const uint32_t n = get_nb_strings_d_strings(alternatives.v);
    if (nb_words < 2 || context->simple_spelling != 0 || n == 0)
        return true;
    for (uint32_t a = 0; a < n; a++) {
        if (!compounds_of(static_cast<uint32_t>(get_at_dl_tab(alt_index.t, a)),
                          get_at_d_strings(nullptr, alternatives.v, a), nb_words))
            return false;
    }
    return true;
}

// Every replacement of each predefined compound match: the replacement, then one blank
// per further word.
bool run_state::predefined_compounds(uint32_t nb_matches)
{
    const char *infos = get_buff_d_string(match_infos.s);
    // match_infos holds one zero-terminated text per match, back to back, in the order of
    // match_bounds.
    const uint64_t length = last_c_d_string(match_infos.s);
    uint64_t at = 0;
    for (uint32_t m = 0; m < nb_matches; m++) {
        const char *this_info = at < length ? infos + at : "";
        // Moved past this text and its zero before the span is tested, so a skipped match does not
        // shift the texts of those after it.
        at += strlen(this_info) + 1;
        const int32_t first = get_at_dl_tab(match_bounds.t, 2 * m), last = get_at_dl_tab(match_bounds.t, 2 * m + 1);
        if (first < 0 || last < first)
            continue;
        // Cutting writes zeros into the buffer, so it works on a copy and match_infos stays whole
        // for the next matches.
        if (strcpy_d_string(info.s, this_info) == 0)
            return false;
        if (!for_each_part(info.s, [&](const char *r) {
                clear_d_strings(parts.v);
                if (d_strings_add_str(parts.v, r) == 0)
                    return false;
                // One part for each word of the span: for words 4 to 6 the list is the
                // replacement, " " and " ".
                for (int32_t j = first; j < last; j++)
                    if (d_strings_add_str(parts.v, kFiller) == 0)
                        return false;
                return add_compound_correction_rspeller_result(result, static_cast<uint32_t>(first),
                                                               static_cast<uint32_t>(last), parts.v,
                                                               RSPELLER_COMPOUND_PREDEFINED_PRIORITY, 0, 0.0f, 0,
                                                               key.s) != 0;
            }))
            return false;
    }
    return true;
}

// The shared course of both modes. It returns 1, or 0 when an argument is missing or a step fails;
// result was then possibly cleared and partly filled, so its content should not be read as a
// finished run.
int run(rspeller_result *result, const char *text, const rspeller *rs, const rspeller_context *context,
        rspeller_engine *engine, bool suggest)
{
    if (QV_FAILED(result != nullptr && text != nullptr && rs != nullptr && rs->ts != nullptr && context != nullptr &&
                  engine != nullptr && engine->pool != nullptr && engine->ts_engine != nullptr))
        return 0;
    // Cleared first because the result is reused between runs and the recording calls append to
    // what is there.
    clear_rspeller_result(result);
    if (set_text_rspeller_result(result, text) == 0)
        return 0;
    run_state state(result, rs, context, engine, suggest);
    if (state.tk == nullptr || !state.borrowed())
        return 0;
    // From here on no early return: failures are gathered in ok, so that the words are always
    // given back at the end.
    sent_info *si = get_sent_info_sent_info_engine(engine->sentences, state.tk);
    if (si == nullptr)
        return 0;
    const uint32_t n = tokenize_to_sent_info(si, text, state.tk);
    bool ok = sent_info_to_flat_string(state.flat.s, si, 0, nullptr) != nullptr;
    uint32_t nb_matches = 0;
    // Matched over the whole text before the words are spelled, because flat is overwritten later.
    // The matches become candidates only after the loop, when the words they span have been added.
    if (ok && !suggest && rs->compound_predefined != nullptr)
        nb_matches = match_pattern_with_string_classifier(state.match_bounds.t, state.match_chars.t,
                                                          state.match_infos.s, get_buff_d_string(state.flat.s),
                                                          kWordSeparator, rs->compound_predefined, 1, 0,
                                                          engine->cl_engine);
    int32_t pending = 0;
    uint32_t previous_length = 0;
    for (uint32_t i = 0; ok && i < n; i++)
        ok = state.spell_word(si, i, &pending, &previous_length);
    ok = ok && state.compounds(n);
    if (ok && !suggest)
        ok = state.predefined_compounds(nb_matches);
    // Segments come last, once all candidates are known, since they are taken by priority and not
    // in the order found. Sorting needs the segments that the mapping made.
    ok = ok && map_to_words_rspeller_result(result, engine, suggest ? RSPELLER_MAP_SUGGEST : RSPELLER_MAP_SPELL) != 0 &&
        sort_rspeller_result(result) != 0;
    release_sent_info_sent_info_engine(engine->sentences, si);
    return ok ? 1 : 0;
}

}  // namespace

// Spell mode: suggestions become candidates only for words found wrong, predefined compounds are
// applied, and a candidate that meets a segment of another span is dropped.
int spell_string_rspeller(rspeller_result *result, const char *text, const rspeller *rs,
                          const rspeller_context *context, rspeller_engine *engine)
{
    return run(result, text, rs, context, engine, false);
}

// Suggest mode: each word is treated as wrong, predefined compounds are left out, and candidates
// may overlap segments.
int suggest_correct_string_rspeller(rspeller_result *result, const char *text, const rspeller *rs,
                                    const rspeller_context *context, rspeller_engine *engine)
{
    return run(result, text, rs, context, engine, true);
}

// A cost of 0 weighs 100, 0.25 weighs 75, and 1 or more weighs 0. Costs below 0, which
// adjust_costs_rspeller can produce, weigh more than 100: -0.1 gives 110.
int32_t weight_rspeller(float cost)
{
    float v = cost * 100.0f;
    // The cast below cuts towards zero. The small step away from zero keeps a product that
    // rounding left just short of a whole number from losing a full point.
    v = v < 0.0f ? v - 0.00001f : v + 0.00001f;
    // Not a number weighs nothing; far below the integers the weight stops at its limit.
    if (!(v < 100.0f))
        return 0;
    // Tested before the cast, since converting a float outside the 32-bit range is undefined and
    // the subtraction adds another 100.
    if (v <= -2147483000.0f)
        return INT32_MAX;
    return 100 - static_cast<int32_t>(v);
}

// A frequency of 0 counts as absent, and the other one is then taken whole: 0 and 40 give 40, not
// 22. With both present, 100 and 200 give 45 + 110 = 155. The two shares add up to 1, so the
// result lies between the inputs and fits 32 bits.
uint32_t combined_freq_rspeller(uint32_t s, uint32_t u)
{
    if (s == 0)
        return u;
    if (u == 0)
        return s;
    return static_cast<uint32_t>(0.45 * static_cast<double>(s) + 0.55 * static_cast<double>(u));
}

// Moves a more frequent suggestion ahead of rarer ones with a similar cost. Suggestion j ends at
// most RSPELLER_FREQUENT_STEP below the cheapest earlier one that is within reach and less
// frequent. The array order does not change, only the costs.
void adjust_costs_rspeller(float *costs, const uint32_t *freqs, uint32_t n)
{
    if (costs == nullptr || freqs == nullptr)
        return;
    for (uint32_t j = 1; j < n; j++) {
        // Reach is measured from the cost j came with. Measured from the lowered cost, one match
        // could bring j within reach of further suggestions. The earlier costs[i], however, are
        // already adjusted.
        const float before = costs[j];
        for (uint32_t i = 0; i < j; i++)
            if (costs[i] + RSPELLER_FREQUENT_REACH >= before && freqs[j] > freqs[i] &&
                costs[i] - RSPELLER_FREQUENT_STEP < costs[j])
                costs[j] = costs[i] - RSPELLER_FREQUENT_STEP;
    }
}

float get_edit_distance_rspeller(const char *word, const char *other, const rspeller *rs,
                                 const rspeller_context *, rspeller_engine *engine)
{
    if (QV_FAILED(word != nullptr && other != nullptr && rs != nullptr && engine != nullptr &&
                  engine->ts_engine != nullptr && engine->pool != nullptr))
        return RSPELLER_NO_DISTANCE;
    // Without a speller there is nothing to measure with, and the caller gets
    // RSPELLER_NO_DISTANCE, as for each failure below.
    if (rs->ts == nullptr || rs->ts->sp == nullptr)
        return RSPELLER_NO_DISTANCE;
    // The one word as a one-path transducer onto itself, made here rather than compiled
    // from a list file: the word's bytes are never parsed as a line.
    const size_t length = strlen(other);
    // A path of length letters has length + 1 states; the size is capped so that the sum cannot
    // pass 32 bits.
    tr_l143 *tr = init_tr_l143(static_cast<uint32_t>(length < UINT32_MAX - 2 ? length + 2 : UINT32_MAX));
    if (tr == nullptr)
        return RSPELLER_NO_DISTANCE;
    scratch_table letters(engine->pool);
    // The state must exist before the path, which starts from state 0.
    bool built = letters.t != nullptr && add_state_tr_l143(tr) != 0;
    // Each byte becomes one symbol, through unsigned char so that bytes from 128 up do not turn
    // negative.
    for (size_t k = 0; built && k < length; k++)
        built = set_at_dl_tab(letters.t, static_cast<uint32_t>(k), static_cast<unsigned char>(other[k]));
    // An empty other leaves built false, so the result is RSPELLER_NO_DISTANCE.
    built = built && length > 0 &&
        add_path_tree_tr_l143(tr, 0, reinterpret_cast<const unsigned char *>(other), length,
                              reinterpret_cast<const uint32_t *>(letters.t->values), TR_L143_TERMINAL) != 0;
    if (built) {
        // Set by hand because a single path has all these properties by its shape; they hold only
        // as long as exactly one path is added above.
        props *p = tr->props;
        p->deterministic = p->tree = p->pruned = p->accessible = p->acyclic = p->trans_ordered = PROP_YES;
        p->minimal = PROP_YES;   // one path is its own minimal form
    }
    // Wrapped even when building failed, so that both cases end in the one release below. Once
    // this succeeds tr is released through search; only a failed wrap frees it directly.
    fso *search = tr_l143_to_fsobject(tr);
    if (search == nullptr) {
        free_tr_l143(tr);
        return RSPELLER_NO_DISTANCE;
    }
    float distance = RSPELLER_NO_DISTANCE;
    if (built) {
        scratch_string out(engine->pool);
        scratch_table offsets(engine->pool);
        // The same search as in spell_word, but with the one-word transducer passed in, so other
        // is the only possible answer. The first cost is its distance, and no answer leaves
        // RSPELLER_NO_DISTANCE. It writes engine->costs from entry 0, so costs of an earlier
        // search are lost.
        if (out.s != nullptr && offsets.t != nullptr &&
            internal_suggest_correction_with_cost_speller(out.s, offsets.t, engine->costs, 0, word, rs->ts->sp, search,
                                                          engine->ts_engine->editd,
                                                          engine->ts_engine->word_state) > 0 &&
            get_at_df_tab(engine->costs, 0) != nullptr)
            distance = *get_at_df_tab(engine->costs, 0);
        // Cleared whether or not something was found, as the word state is shared with the
        // spelling runs of this engine.
        clear_word_state(engine->ts_engine->word_state);
    }
    rm_fsobject(search);
    return distance;
}

