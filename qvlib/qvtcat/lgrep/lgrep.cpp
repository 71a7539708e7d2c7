// lgrep: the string forms of linguistic grep and the cleaned first path of a parse.
#include "qvtcat/lgrep/lgrep.h"
#include "qvtcat/lgrep/lgrep_call.h"

#include <algorithm>
#include <string>
#include <vector>

#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtcat/tx/word_lattice.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

namespace {

// Searches a text for the matches of a pattern automaton and, in the grammar forms, builds one
// replacement string per match. An entry point checks its arguments, then one grep_call tokenizes
// the text, prepares the automaton to search and runs the pattern over it. The call keeps each
// match as a pair of states while positions receives the pair of text offsets, both at the same
// index, and the replacement step depends on that pairing. A replacement parses the matched part
// with the grammar, marks the labels on the parse's first path and writes out its words and
// brackets.
bool usable(const tag_engine *e) { return usable_lgrep_engine(e); }

using grep_call = lgrep_call;

uint32_t dictionary_grep(grep_call &call, dl_tab *positions, const char *text, fso *pattern, wdic *w)
{
    // The steps run in this order and the first that fails ends the search with 0 matches. The
    // separator is read through mrph_dic, which is why callers check the dictionary beforehand.
    if (call.tokenize(text, w) == 0 || !call.read(w) || !call.add_meta_words(w->mrph_dic->word_separator))
        return 0;
    return call.search(positions, pattern);
}

uint32_t tagger_grep(grep_call &call, dl_tab *positions, const char *text, fso *pattern, wtagger *t)
{
    wdic *w = t->dictionary;
    // Tagging sits between the dictionary reading and the meta words, so it works on the readings
    // before any meta word is added.
    if (call.tokenize(text, w) == 0 || !call.read(w) || !call.tag(t) ||
        !call.add_meta_words(w->mrph_dic->word_separator))
        return 0;
    return call.search(positions, pattern);
}

bool pattern_usable(const dl_tab *positions, const fso *pattern)
{
    return positions != nullptr && pattern != nullptr && pattern->nb_states > 0;
}

bool dictionary_usable(const wdic *w)
{
    return w != nullptr && w->mrph_dic != nullptr && w->words != nullptr;
}

// One replacement per match of call: the cleaned first path of the match's parse, or the
// matched text itself when the grammar finds none; each ended with NUL.
uint32_t substitute(grep_call &call, uint32_t nb, const dl_tab *positions, d_string *replacements,
                    const char *text, const rtn *grammar, tag_engine *e)
{
    // The parse lattice reads the grammar's letters through this engine's copy of its
    // alphabet: the parser takes a use of the lattice's alphabet and may add the end marker
    // to it, which on the shared one would be a write from every thread.
    alph_o *alph = get_alph_cp_mrph_engine(e->mrph_engine, alph_rtn(grammar));
    // One lattice serves all matches and is refilled for each.
    at_l44 *part = init_at_l44(LGREP_PARSE_LATTICE_STATES);
    d_string *path = get_ds_mrph_engine(e->mrph_engine);
    uint32_t done = 0;
    if (alph != nullptr && part != nullptr && path != nullptr) {
        set_alph_o_at_l44(part, alph);
        for (; done < nb; done++) {
            // Match k occupies entries 2k and 2k+1, so match 3 is read from entries 6 and 7.
            const auto from = static_cast<uint32_t>(get_at_dl_tab(call.matches(), 2 * done));
            const auto to = static_cast<uint32_t>(get_at_dl_tab(call.matches(), 2 * done + 1));
            at_l44 *parse = nullptr;
            // When the part cannot be extracted, parse stays null and the match falls back to its
            // own text.
            if (extracts_sub_at_l44_fso(part, call.searched(), from, to, e, nullptr, 0) != 0)
                parse = earley_parse_dag_rtn(part, grammar, nullptr);
            bool ok;
            // An empty cleaned path still counts as success: a parse whose path has two labels or
            // fewer gives an empty replacement, not the matched text.
            if (parse != nullptr && parse->nb_states > 0 && write_cleaned_first_path(path, parse, alph, e) == 1) {
                ok = memcat_d_string(replacements, get_buff_d_string(path), last_c_d_string(path)) != 0;
            } else {
                // These are offsets in the text, unlike the states above: 5 and 9 copy the 4
                // characters from offset 5.
                const auto start = static_cast<uint32_t>(get_at_dl_tab(positions, 2 * done));
                const auto end = static_cast<uint32_t>(get_at_dl_tab(positions, 2 * done + 1));
                ok = memcat_d_string(replacements, text + start, end - start) != 0;
            }
            free_at_l44(parse);
            // Leaving here skips the increment, so the returned count covers only replacements
            // that were completed with their NUL.
            if (!ok || d_string_add_char(replacements, 0) == 0)
                break;
        }
    }
    if (path != nullptr)
        release_ds_mrph_engine(e->mrph_engine, path);
    // The lattice was given the alphabet copy, so it goes before that copy is handed back to the
    // engine.
    free_at_l44(part);
    if (alph != nullptr)
        release_alph_cp_mrph_engine(e->mrph_engine, alph);
    return done;
}

}  // namespace

uint32_t lgrep_str(dl_tab *positions, const char *text, fso *pattern, wdic *w, tokenizer_o *tk, tag_engine *e)
{
    if (!pattern_usable(positions, pattern) || !dictionary_usable(w) || tk == nullptr || !usable(e))
        return 0;
    grep_call call(e, tk);
    return dictionary_grep(call, positions, text, pattern, w);
}

uint32_t lgrep_str_with_wdic(dl_tab *positions, const char *text, fso *pattern, wdic *w)
{
    if (w == nullptr)
        return 0;
    // The engine lives for this one call; the matches outlast it because they are written to the
    // caller's table.
    tag_engine *e = init_tag_engine();
    const uint32_t n = lgrep_str(positions, text, pattern, w, w->tokenizer, e);
    rm_tag_engine(e, 0);
    return n;
}

uint32_t lgrep_str_with_wtagger(dl_tab *positions, const char *text, fso *pattern, wtagger *t, tag_engine *e)
{
    if (t == nullptr || !pattern_usable(positions, pattern) || !dictionary_usable(t->dictionary) ||
        get_tokenizer_o_wtagger(t) == nullptr || !usable(e))
        return 0;
    grep_call call(e, get_tokenizer_o_wtagger(t));
    return tagger_grep(call, positions, text, pattern, t);
}

uint32_t lgrep_lexical_str(dl_tab *positions, const char *text, fso *pattern, tokenizer_o *tk, tag_engine *e)
{
    if (!pattern_usable(positions, pattern) || tk == nullptr || !usable(e))
        return 0;
    grep_call call(e, tk);
    // Works on the tokens alone: no dictionary is passed to tokenize, and the automaton to search
    // comes from sequence instead of from dictionary readings.
    call.plain_sequence();
    if (call.tokenize(text, nullptr) == 0 || !call.sequence(pattern))
        return 0;
    return call.search(positions, pattern);
}

// The unnamed pointer parameter is ignored. The result counts finished replacements, so it can be
// lower than the number of matches in positions when appending fails.
uint32_t lgrep_sedrtn_str(dl_tab *positions, d_string *replacements, const char *text, fso *pattern,
                          const rtn *grammar, wdic *w, void *, tag_engine *e)
{
    if (!pattern_usable(positions, pattern) || replacements == nullptr || grammar == nullptr ||
        !dictionary_usable(w) || w->tokenizer == nullptr || !usable(e))
        return 0;
    grep_call call(e, w->tokenizer);
    const uint32_t n = dictionary_grep(call, positions, text, pattern, w);
    return n > 0 ? substitute(call, n, positions, replacements, text, grammar, e) : 0;
}

uint32_t lgrep_sedrtn_str_with_wtagger(dl_tab *positions, d_string *replacements, const char *text, fso *pattern,
                                       const rtn *grammar, wtagger *t, tag_engine *e)
{
    if (t == nullptr || !pattern_usable(positions, pattern) || replacements == nullptr || grammar == nullptr ||
        !dictionary_usable(t->dictionary) || get_tokenizer_o_wtagger(t) == nullptr || !usable(e))
        return 0;
    grep_call call(e, get_tokenizer_o_wtagger(t));
    // Differs from the dictionary form only in the tagging step, which can change what the pattern
    // matches.
    const uint32_t n = tagger_grep(call, positions, text, pattern, t);
    return n > 0 ? substitute(call, n, positions, replacements, text, grammar, e) : 0;
}

namespace {

// A label's text in text (emptied when the alphabet has none): bracket labels are told by it.
bool is_bracket(alph_o *alph, d_string *text, uint32_t label)
{
    if (getDString_alph_o(alph, text, label) != 1)
        return false;
    const char *s = get_buff_d_string(text);
    const uint32_t n = last_c_d_string(text);
    // A parenthesis at either end is enough, so "(NP", "NP)" and a lone "(" are all brackets. The
    // length test protects the access to the last character.
    return n > 0 && (s[0] == '(' || s[n - 1] == ')');
}

}  // namespace

// Fills labels and marks in parallel and returns the path's length, or QV_NONE when an argument is
// null or a table cannot be written. Entries beyond the returned length are not set here and must
// not be read.
uint32_t mark_first_path_lgrep(dl_tab *labels, dl_tab *marks, const at_l44 *parse, alph_o *alph, d_string *text)
{
    if (labels == nullptr || marks == nullptr || parse == nullptr || alph == nullptr || text == nullptr)
        return QV_NONE;
    const uint32_t sharp = inString_alph_o(alph, "##", nullptr);
    const uint32_t word = inString_alph_o(alph, "#w", nullptr);
    // The path; its length is bounded by the state count, so a cycle cannot hold the walk.
    uint32_t n = 0;
    uint32_t s = 0;
    // The walk starts at state 0, follows the first transition each time and stops at the first
    // state of non-zero type, even if that state has transitions.
    while (s < parse->nb_states && n < parse->nb_states && get_type_at_l44(parse, s) == 0) {
        const at_l44_trans *t = first_trans_at_l44(parse, s);
        if (t == nullptr)
            break;
        // The mark is reset along with the label, because a table from the pool may hold values
        // from earlier use.
        if (set_at_dl_tab(labels, n, static_cast<int32_t>(t->label)) == nullptr ||
            set_at_dl_tab(marks, n, LGREP_LABEL_NONE) == nullptr)
            return QV_NONE;
        n++;
        s = t->target;
    }
    // Fetched only after both tables have their full length, since growing a table may move its
    // storage.
    int32_t *mark = get_pointer_dl_tab(marks);
    // The nearest label before `end` that is no bracket becomes a word unless it is meta.
    auto mark_word_before = [&](uint32_t end) {
        // Tests before decrementing, so the unsigned index ends cleanly at 0 and an end of 0
        // visits nothing.
        for (uint32_t j = end; j-- > 0;) {
            if (mark[j] == LGREP_LABEL_BRACKET)
                continue;
            // A meta label also ends the search, so two meta labels in a row do not mark the word
            // before them a second time.
            if (mark[j] != LGREP_LABEL_META)
                mark[j] = LGREP_LABEL_WORD;
            return;
        }
    };
    // Going forward means that the brackets before i are already marked when a meta label looks
    // back. For "(NP", "the", "cat", "NP)", "##" the last label skips "NP)" and marks "cat" as a
    // word, while "the" stays unmarked.
    for (uint32_t i = 0; i < n; i++) {
        const auto l = static_cast<uint32_t>(get_at_dl_tab(labels, i));
        if ((sharp != QV_NONE && l == sharp) || (word != QV_NONE && l == word)) {
            mark[i] = LGREP_LABEL_META;
            mark_word_before(i);
        } else if (is_bracket(alph, text, l)) {
            mark[i] = LGREP_LABEL_BRACKET;
        }
    }
    // The last word may have no meta label after it, so the end of the path acts as one.
    mark_word_before(n);
    return n;
}

// Writes the marked words and brackets, each followed by a blank, and returns 1; on failure it
// returns 0 with out empty.
int write_cleaned_first_path(d_string *out, const at_l44 *parse, alph_o *alph, tag_engine *e)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (parse == nullptr || alph == nullptr)
        return 0;
    // The scratch comes from the engine's pool when there is one.
    mrph_engine *m = e != nullptr ? e->mrph_engine : nullptr;
    d_string *text = m != nullptr ? get_ds_mrph_engine(m) : init_d_string(32);
    dl_tab *labels = m != nullptr ? get_dl_mrph_engine(m) : init_dl_tab(16);
    dl_tab *marks = m != nullptr ? get_dl_mrph_engine(m) : init_dl_tab(16);
    const uint32_t n = mark_first_path_lgrep(labels, marks, parse, alph, text);
    int done = n == QV_NONE ? 0 : 1;
    // The first and last labels of the path are left out: with 5 labels, indexes 1 to 3 are
    // considered. Writing i + 1 < n instead of subtracting from n keeps an empty path from
    // wrapping around.
    for (uint32_t i = 1; done == 1 && i + 1 < n; i++) {
        const int32_t mark = get_at_dl_tab(marks, i);
        // Unmarked and meta labels are dropped, so of several labels in a row only the one nearest
        // the next meta label is written.
        if (mark != LGREP_LABEL_WORD && mark != LGREP_LABEL_BRACKET)
            continue;
        // A label the alphabet cannot spell leaves only its blank, so the words stay in step.
        const bool spelt = getDString_alph_o(alph, text, static_cast<uint32_t>(get_at_dl_tab(labels, i))) == 1;
        if ((spelt && memcat_d_string(out, get_buff_d_string(text), last_c_d_string(text)) == 0) ||
            d_string_add_char(out, ' ') == 0)
            done = 0;
    }
    if (m != nullptr) {
        if (text != nullptr)
            release_ds_mrph_engine(m, text);
        if (labels != nullptr)
            release_dl_mrph_engine(m, labels);
        if (marks != nullptr)
            release_dl_mrph_engine(m, marks);
    } else {
        free_d_string(text);
        free_dl_tab(labels);
        free_dl_tab(marks);
    }
    // Discards a partly written path, so a caller never sees half of one.
    if (done == 0)
        clear_d_string(out);
    return done;
}
