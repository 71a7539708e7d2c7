// The grammatical matcher of own-form pattern tagging: every word of the sentence is
// classified (dictionary analysis, number, separator, proper noun, unknown word), words under
// lexical compounds are grouped into complex words, and the grammar automaton runs over each
// word's candidate symbols from every word on; each path reaching a final state of type r + 1
// is a match of rule r. Equal (state, consumed) pairs are kept once, so ambiguous words over
// looping rules cannot multiply the working lists.
#include <cctype>
#include <cstring>
#include <utility>

#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_patterns.h"
#include "qvtag/htagger/htagger_patterns_scratch.h"
#include "qvtag/htagger/htagger_tag.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

using htagger_scratch::append_entry;
using htagger_scratch::entry_cursor;
using htagger_scratch::pooled_string;
using htagger_scratch::pooled_table;

namespace {

constexpr uint32_t kUnknownPriority = 1;   // numbers, separators, proper nouns, unknown words

bool is_upper_ascii(char c) { return isupper(static_cast<unsigned char>(c)) != 0; }
char lower_byte(char c) { return static_cast<char>(tolower(static_cast<unsigned char>(c))); }

// Digits, with ',' or '.' anywhere but first; the empty word counts as one.
bool is_number_word(const char *w)
{
    for (size_t i = 0; w[i] != '\0'; i++) {
        const char c = w[i];
        if (isdigit(static_cast<unsigned char>(c)) != 0)
            continue;
        if ((c == ',' || c == '.') && i > 0)
            continue;
        return false;
    }
    return true;
}

bool is_separator_word(const char *w)
{
    return w[0] != '\0' && w[1] == '\0' && strchr(",.!?", w[0]) != nullptr;
}

// ---------------------------------------------------------------- stage 1: classification

void set_word(htag_info *info, uint32_t j, const char *analysis, const char *tag, uint32_t priority)
{
    set_at_d_strings(info->word_analyses, j, analysis);
    set_at_d_strings(info->word_tags, j, tag);
    set_at_dl_tab(info->word_priorities, j, static_cast<int32_t>(priority));
}

// The analysis of w from the lexicon, the dictionary, or the dictionary in first-lower form.
bool find_analysis(const htagger *tagger, mrph_engine *me, const htag_info *info, const char *w, d_string *analysis,
                   d_string *word)
{
    clear_d_string(analysis);
    if (info->lexicon != nullptr && strcmp(w, ".") != 0 && get_string_hash_string(analysis, w, info->lexicon) != QV_NONE)
        return true;
    if (tagger->mdic == nullptr)
        return false;
    clear_d_string(analysis);
    if (lookup_g_word_mdic(analysis, w, tagger->mdic, me) != 0)
        return true;
    if (!is_upper_ascii(w[0]) || strcpy_d_string(word, w) == 0)
        return false;
    clear_d_string(analysis);
    return lookup_word_mdic_lower(tagger, analysis, get_buff_d_string(word), me) != 0;
}

bool classify_words(const htagger *tagger, mrph_engine *me, htag_info *info)
{
    pooled_string analysis(me), word(me), made(me);
    if (analysis.s == nullptr || word.s == nullptr || made.s == nullptr)
        return false;
    for (uint32_t j = 0; j < info->nb_words; j++) {
        const char *w = si_word(info->sentence, j);
        if (is_number_word(w)) {
            sprintf_d_string(made.s, "%s:digit", w);
            set_word(info, j, get_buff_d_string(made.s), "digit", kUnknownPriority);
            continue;
        }
        if (find_analysis(tagger, me, info, w, analysis.s, word.s)) {
            const char *a = get_buff_d_string(analysis.s);
            if (strchr(a, ',') != nullptr) {
                set_word(info, j, a, "", 0);
            } else {
                const char *colon = strrchr(a, ':');
                set_word(info, j, a, colon != nullptr ? colon + 1 : "", HTAG_SINGLE_ANALYSIS_PRIORITY);
            }
            continue;
        }
        const char *kind = is_separator_word(w) ? "sep" : is_upper_ascii(w[0]) ? "PN" : "inc";
        sprintf_d_string(made.s, "%s:%s", w, kind);
        set_word(info, j, get_buff_d_string(made.s), kind, kUnknownPriority);
    }
    return true;
}

// ---------------------------------------------------------------- stage 2: complex words

bool has_compound(const match_infos *m)
{
    entry_cursor cursor(m->compound_texts);
    for (uint32_t k = 0; k < m->nb_lexical; k++) {
        uint64_t n = 0;
        cursor.next(&n);
        if (n != 0)
            return true;
    }
    return false;
}

void add_complex_word(htag_info *info, d_string *complex_text, const char *text, uint32_t k)
{
    fast_strcat_d_string(complex_text, text);
    d_string_add_char(complex_text, ' ');
    set_at_dl_tab(info->complex_starts, info->nb_complex, static_cast<int32_t>(k));
    info->nb_complex++;
}

void group_complex_words(htag_info *info, const match_infos *m, d_string *complex_text, dl_tab *compound_at)
{
    const uint32_t lexical = m->nb_lexical;
    const char *base = get_buff_d_string(m->compound_texts);
    entry_cursor cursor(m->compound_texts);
    for (uint32_t k = 0; k < lexical; k++) {
        uint64_t n = 0;
        const char *text = cursor.next(&n);
        // An exhausted list reads as empty: such a match forms no compound.
        set_at_dl_tab(compound_at, k, n == 0 ? -1 : static_cast<int32_t>(text - base));
    }
    const auto first = [m](uint32_t k) { return get_at_dl_tab(m->positions, 2 * k); };
    const auto last = [m](uint32_t k) { return get_at_dl_tab(m->positions, 2 * k + 1); };
    for (uint32_t k = 0; k < info->nb_words; k++) {
        const int32_t word = static_cast<int32_t>(k);
        bool covered = false;
        for (uint32_t c = 0; c < lexical; c++) {
            const int32_t s = first(c), e = last(c), at = get_at_dl_tab(compound_at, c);
            if (s == e || s > word || word > e || at < 0)
                continue;
            covered = true;
            bool inside_other = false;
            for (uint32_t o = 0; o < lexical && !inside_other; o++)
                inside_other = o != c && first(o) <= s && last(o) >= e;
            if (inside_other)
                covered = false;
            else if (word == s)
                add_complex_word(info, complex_text, base + at, k);
        }
        if (!covered)
            add_complex_word(info, complex_text, si_word(info->sentence, k), k);
    }
}

// ---------------------------------------------------------------- stage 3: the automaton run

// A list of (first, second) pairs in a pooled table: entries 2k and 2k + 1.
struct pair_list {
    dl_tab *t;
    uint32_t n = 0;
    uint32_t first(uint32_t k) const { return static_cast<uint32_t>(t->values[2 * k]); }
    uint32_t second(uint32_t k) const { return static_cast<uint32_t>(t->values[2 * k + 1]); }
    bool push(uint32_t a, uint32_t b)
    {
        if (set_at_dl_tab(t, 2 * n + 1, static_cast<int32_t>(b)) == nullptr)
            return false;
        t->values[2 * n] = static_cast<int32_t>(a);
        n++;
        return true;
    }
    void set(uint32_t k, uint32_t a, uint32_t b)
    {
        t->values[2 * k] = static_cast<int32_t>(a);
        t->values[2 * k + 1] = static_cast<int32_t>(b);
    }
};

// Which pairs a list already holds: open addressing over slot pairs (generation, index),
// so that starting a new list costs no clearing.
struct pair_set {
    dl_tab *t;
    uint32_t room = 0;        // slots, a power of two
    uint32_t generation = 0;  // slots of other generations are free

    bool start(uint32_t slots)
    {
        room = 1;
        while (room < slots)
            room *= 2;
        if (set_at_dl_tab(t, 2 * room - 1, 0) == nullptr)
            return false;
        memset(t->values, 0, sizeof(int32_t) * 2 * room);
        generation = 1;
        return true;
    }
    void next_generation()
    {
        if (++generation == 0) {
            memset(t->values, 0, sizeof(int32_t) * 2 * room);
            generation = 1;
        }
    }
    uint32_t slot_of(uint32_t a, uint32_t b) const { return (a * 2654435761u ^ b * 40503u) & (room - 1); }
    // True when (a, b) was not in list yet: it is then pushed onto list and recorded.
    bool add(pair_list &list, uint32_t a, uint32_t b)
    {
        if (2 * (list.n + 1) > room)
            grow(list);
        if (list.n + 1 >= room)
            return false;   // no room could be made: the probe below must find a free slot
        uint32_t h = slot_of(a, b);
        const int32_t stamp = static_cast<int32_t>(generation);
        while (t->values[2 * h] == stamp) {
            const uint32_t k = static_cast<uint32_t>(t->values[2 * h + 1]);
            if (list.first(k) == a && list.second(k) == b)
                return false;
            h = (h + 1) & (room - 1);
        }
        if (!list.push(a, b))
            return false;
        t->values[2 * h] = stamp;
        t->values[2 * h + 1] = static_cast<int32_t>(list.n - 1);
        return true;
    }
    void grow(const pair_list &list)
    {
        if (set_at_dl_tab(t, 4 * room - 1, 0) == nullptr)
            return;   // stays fuller than planned, still correct
        room *= 2;
        // The new half may hold what an earlier borrower of the table left.
        memset(t->values, 0, sizeof(int32_t) * 2 * room);
        generation = 1;
        const int32_t stamp = static_cast<int32_t>(generation);
        for (uint32_t k = 0; k < list.n; k++) {
            uint32_t h = slot_of(list.first(k), list.second(k));
            while (t->values[2 * h] == stamp)
                h = (h + 1) & (room - 1);
            t->values[2 * h] = stamp;
            t->values[2 * h + 1] = static_cast<int32_t>(k);
        }
    }
};

struct run_state {
    const htagger *tagger;
    match_infos *m;
    fso *f;
    void *cursor;
    uint32_t g;       // next free entry of positions
    uint32_t count;   // grammatical matches so far

    // The state reached from s on letter, or QV_NONE.
    uint32_t step(uint32_t s, uint32_t letter) const
    {
        if (f->slots.firstTransLetX(f, cursor, s, letter, 0) == nullptr)
            return QV_NONE;
        return f->slots.arrStateX(f, cursor);
    }
    // Rule r when t is final with type r + 1, else QV_NONE. A type naming no rule of the
    // table (a grammar saved with other rules) matches nothing: the table would otherwise
    // answer its first rule's output for it.
    uint32_t rule_of(uint32_t t) const
    {
        const int32_t type = f->slots.stateType(f, t);
        const htag_rules *rules = tagger->rules;
        if (type <= 0 || rules == nullptr || rules->outputs == nullptr ||
            static_cast<uint32_t>(type) > get_nb_strings_d_strings(rules->outputs))
            return QV_NONE;
        return static_cast<uint32_t>(type - 1);
    }
    const char *output_of(uint32_t r) const
    {
        const htag_rules *rules = tagger->rules;
        return get_at_d_strings(nullptr, rules->outputs, r);   // r came from rule_of
    }
    void record(uint32_t r, const char *output, int32_t first, uint32_t last)
    {
        const htag_rules *rules = tagger->rules;
        const int32_t priority =
            rules != nullptr && rules->priorities != nullptr ? get_at_dl_tab(rules->priorities, r) : 0;
        append_entry(m->tag_texts, output, strlen(output));
        set_at_dl_tab(m->priorities, g / 2, priority);
        set_at_dl_tab(m->positions, g, first);
        set_at_dl_tab(m->positions, g + 1, static_cast<int32_t>(last));
        g += 2;
        count++;
    }
};

// The compound symbol of the complex word starting at word l.
const char *compound_symbol(htag_info *info, const htagger *tagger, sent_info *complex_sentence,
                            const d_string *complex_text, uint32_t i)
{
    if (complex_sentence == nullptr)
        return ":PN";
    if (nb_words_sent_info(complex_sentence) == 0 && tagger->tokenizer != nullptr) {
        tokenize_to_sent_info(complex_sentence, get_buff_d_string(complex_text), tagger->tokenizer);
        info->nb_complex = nb_words_sent_info(complex_sentence);
    }
    // A tokenizer may cut the complex text into fewer words than were grouped.
    const char *word = i < nb_words_sent_info(complex_sentence) ? si_word(complex_sentence, i) : "";
    if (strcmp(word, "corvaneN") == 0)
        return ":N";
    if (strcmp(word, "corvaneNpl") == 0)
        return ":Npl";
    return ":PN";
}

// The first non-zero complex position at l or, from l - 1 down, before it.
uint32_t compound_reckoning(const htag_info *info, uint32_t l)
{
    uint32_t o = get_complex_position_of_word_at_pos(info, l);
    for (uint32_t p = l; o == 0 && p > 0; p--)
        o = get_complex_position_of_word_at_pos(info, p - 1);
    return o;
}

uint32_t run_grammar(const htagger *tagger, htagger_engine *engine, match_infos *m, sent_info *complex_sentence,
                     const d_string *complex_text)
{
    htag_info *info = engine->info;
    mrph_engine *me = engine->mrph_engine;
    fso *f = tagger->grammar;
    alph_o *alph = f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    if (alph == nullptr || f->nb_states == 0 || f->slots.getTransX == nullptr || f->slots.firstTransLetX == nullptr ||
        f->slots.arrStateX == nullptr || f->slots.stateType == nullptr)
        return 0;
    pooled_string analysis(me), symbols(me);
    pooled_table active_t(me), next_t(me), seen_t(me), candidates_t(me), pending_t(me);
    fso_trans_iterator cursor(f);
    if (analysis.s == nullptr || symbols.s == nullptr || active_t.t == nullptr || next_t.t == nullptr ||
        seen_t.t == nullptr || candidates_t.t == nullptr || pending_t.t == nullptr || !cursor.ok())
        return 0;
    pair_list active{active_t.t}, next{next_t.t}, candidates{candidates_t.t}, pending{pending_t.t};
    pair_set seen{seen_t.t};
    if (!seen.start(64) || !active.push(0, 0))
        return 0;
    run_state run{tagger, m, f, cursor.get(), 2 * m->nb_lexical, 0};
    const bool compounds = info->nb_complex > 0;

    for (uint32_t l = 0; l < info->nb_words; l++) {
        // 1. A compound starting here offers its symbol to every active pair.
        candidates.n = 0;
        const uint32_t compound = compounds ? is_first_word_of_compound(info, l) : 0;
        if (compound != 0) {
            const uint32_t i = get_complex_position_of_word_at_pos(info, l);
            uint32_t next_start = static_cast<uint32_t>(get_at_dl_tab(info->complex_starts, i + 1));
            if (next_start == 0)
                next_start = info->nb_words;
            const char *symbol = compound_symbol(info, tagger, complex_sentence, complex_text, i);
            const uint32_t letter = inString_alph_o(alph, symbol, nullptr);
            if (next_start > l && letter != QV_NONE)
                for (uint32_t k = 0; k < active.n; k++)
                    if (const uint32_t t = run.step(active.first(k), letter); t != QV_NONE)
                        candidates.push(t, next_start - l);
        }

        // 2. The word's own symbols: its text, then one tag symbol per alternative.
        clear_d_string(symbols.s);
        const char *w = si_word(info->sentence, l);
        append_entry(symbols.s, w, strlen(w));
        get_at_d_strings(analysis.s, info->word_analyses, l);
        const uint32_t nb_symbols = tokenize_parts_of_speech(analysis.s, symbols.s);
        next.n = 0;
        seen.next_generation();
        entry_cursor symbol_cursor(symbols.s);
        for (uint32_t y = 0; y < nb_symbols; y++) {
            uint64_t n = 0;
            char *symbol = const_cast<char *>(symbol_cursor.next(&n));
            if (n > 0)
                symbol[0] = lower_byte(symbol[0]);
            const uint32_t letter = inString_alph_o(alph, symbol, nullptr);
            if (letter == QV_NONE)
                continue;
            for (uint32_t k = 0; k < active.n; k++) {
                const uint32_t t = run.step(active.first(k), letter);
                const uint32_t c = active.second(k);
                if (t == QV_NONE || !seen.add(next, t, c + 1))
                    continue;
                if (const uint32_t r = run.rule_of(t); r != QV_NONE)
                    run.record(r, run.output_of(r), c > l ? 0 : static_cast<int32_t>(l - c), l);
            }
        }

        // 3. A match may start at every word.
        seen.add(next, 0, 0);
        std::swap(active, next);

        // 4. This word's compound candidates wait for the compound's last word.
        for (uint32_t k = 0; k < candidates.n; k++) {
            bool known = false;
            for (uint32_t p = 0; p < pending.n && !known; p++)
                known = pending.first(p) == candidates.first(k) && pending.second(p) == candidates.second(k);
            if (!known)
                pending.push(candidates.first(k), candidates.second(k));
        }

        // 5. Compounds ending at this word complete their paths.
        for (uint32_t p = 0; p < pending.n;) {
            const uint32_t remaining = pending.second(p) - 1;
            if (remaining != 0) {
                pending.set(p, pending.first(p), remaining);
                p++;
                continue;
            }
            const uint32_t t = pending.first(p);
            const uint32_t r = run.rule_of(t);
            const char *output = r != QV_NONE ? run.output_of(r) : "";
            uint32_t tags = 1;
            for (const char *c = output; *c != '\0'; c++)
                tags += *c == '/' ? 1 : 0;
            const uint32_t o = compound_reckoning(info, l);
            if (r != QV_NONE)
                run.record(r, output, o + 1 >= tags ? static_cast<int32_t>(o + 1 - tags) : 0, l);
            seen.add(active, t, tags + l - o);
            pending.n--;
            if (p < pending.n)
                pending.set(p, pending.first(pending.n), pending.second(pending.n));
        }
    }
    return run.count;
}

}  // namespace

uint32_t match_grammatical_patterns_with_string(const htagger *tagger, htagger_engine *engine, match_infos *matches,
                                                sent_info *complex_sentence)
{
    if (tagger == nullptr || engine == nullptr || matches == nullptr || engine->info == nullptr ||
        engine->mrph_engine == nullptr)
        return 0;
    htag_info *info = engine->info;
    mrph_engine *me = engine->mrph_engine;
    // Words past the sentence's own are not there to read.
    const uint32_t held = info->sentence != nullptr ? nb_words_sent_info(info->sentence) : 0;
    if (info->nb_words > held)
        info->nb_words = held;
    if (!classify_words(tagger, me, info))
        return 0;
    pooled_string complex_text(me);
    pooled_table compound_at(me);
    if (complex_text.s == nullptr || compound_at.t == nullptr)
        return 0;
    info->nb_complex = 0;
    if (has_compound(matches))
        group_complex_words(info, matches, complex_text.s, compound_at.t);
    if (tagger->grammar == nullptr)
        return 0;
    return run_grammar(tagger, engine, matches, complex_sentence, complex_text.s);
}
