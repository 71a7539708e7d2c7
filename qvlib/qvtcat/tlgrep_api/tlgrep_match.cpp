// tlgrep_match: matching linguistic grep data against a text, the longest-match selection,
// the analyses and the parse trees of the matches.
#include "qvtcat/tlgrep_api/tlgrep_match.h"

#include <cstring>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvltk/rtn.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/lgrep/lgrep.h"
#include "qvtcat/lgrep/lgrep_call.h"
#include "qvtcat/tlgrep_api/tlgrep_data.h"
#include "qvtcat/tlgrep_api/tlgrep_result.h"
#include "qvtcat/tx/tx_match.h"
#include "qvtcat/tx/tx_text.h"
#include "zade/alph_o.h"

namespace {

// A table or string borrowed from the engine's morphology pool (or made, without an engine)
// for one call, given back when it goes.
class pooled_dl {
public:
    // Either source may yield null, so users test get() before working with the table.
    explicit pooled_dl(mrph_engine *m) : m_(m), t_(m != nullptr ? get_dl_mrph_engine(m) : init_dl_tab(16)) {}
    ~pooled_dl()
    {
        // The table goes back the way it came: a pooled one to its engine, a made one to
        // free_dl_tab. Being a local object, it is given back on early returns too.
        if (t_ != nullptr && m_ != nullptr)
            release_dl_mrph_engine(m_, t_);
        else
            free_dl_tab(t_);
    }
    // A copy would give the same table back twice.
    pooled_dl(const pooled_dl &) = delete;
    pooled_dl &operator=(const pooled_dl &) = delete;
    dl_tab *get() const { return t_; }

private:
    mrph_engine *m_;
    dl_tab *t_;
};

// The string counterpart of pooled_dl, with the same rules: test get() for null, no copies,
// returned to where it came from.
class pooled_ds {
public:
    explicit pooled_ds(mrph_engine *m) : m_(m), s_(m != nullptr ? get_ds_mrph_engine(m) : init_d_string(32)) {}
    ~pooled_ds()
    {
        if (s_ != nullptr && m_ != nullptr)
            release_ds_mrph_engine(m_, s_);
        else
            free_d_string(s_);
    }
    pooled_ds(const pooled_ds &) = delete;
    pooled_ds &operator=(const pooled_ds &) = delete;
    d_string *get() const { return s_; }

private:
    mrph_engine *m_;
    d_string *s_;
};

// Tests the pointers that match_analyze_tlgrep later follows without looking again, such as
// dictionary->mrph_dic for its word separator. The network and the semantic matcher are optional
// and tested where they are used.
bool usable_data(const tlgrep_data *data)
{
    const wtagger *t = data->tagger;
    return t != nullptr && t->dictionary != nullptr && t->dictionary->mrph_dic != nullptr &&
           t->dictionary->words != nullptr && get_tokenizer_o_wtagger(t) != nullptr && data->pattern != nullptr &&
           data->pattern->nb_states > 0;
}

// Appends bytes and a NUL to s and records where the entry starts in offsets[k].
bool append_entry(d_string *s, dl_tab *offsets, uint32_t k, const char *bytes, uint64_t n)
{
    // Offsets are kept as int32_t, so an entry may not start above INT32_MAX. Appending "dog" and
    // then "cat" to an empty string records 0 and 4, the NUL after "dog" being counted.
    const uint64_t at = last_c_d_string(s);
    if (at > static_cast<uint64_t>(INT32_MAX) || set_at_dl_tab(offsets, k, static_cast<int32_t>(at)) == nullptr ||
        (n > 0 && memcat_d_string(s, bytes, n) == 0) || d_string_add_char(s, 0) == 0) {
        // Cuts off a half-written entry, so s still ends with its last complete one. offsets[k]
        // may already be set by then; the callers stop at this entry.
        set_last_char_pos_d_string(s, at);
        return false;
    }
    return true;
}

// The semantic matcher's entries found in the sentence's flat string, added to the lattice
// as labels over their words.
void add_semantic_words(lgrep_call &call, const clmatcher *matcher, tlgrep_engine *engine)
{
    // A failure in this function just returns, and the search then runs without the semantic
    // labels.
    tag_engine *e = engine->tag_engine;
    mrph_engine *m = e->mrph_engine;
    const sent_info *si = call.sentence();
    pooled_ds flat(m), infos(m);
    pooled_dl words(m), chars(m), state_of_word(m);
    if (flat.get() == nullptr || infos.get() == nullptr || words.get() == nullptr || chars.get() == nullptr ||
        state_of_word.get() == nullptr)
        return;
    // The state where each word begins: the first boundary of its position in walk order;
    // the last boundary (a final state) is where the last word ends.
    for (uint32_t w = 0; w <= si->nb_words; w++)
        if (set_at_dl_tab(state_of_word.get(), w, static_cast<int32_t>(QV_NONE)) == nullptr)
            return;
    // b is a lattice state and p the word position it stands at. p may equal nb_words, the end of
    // the last word, which is why the table has nb_words + 1 entries. A later boundary at the same
    // position finds the entry taken and is ignored.
    for (uint32_t i = 0;; i++) {
        const int32_t b = get_at_dl_tab(call.boundaries(), i);
        if (b == WORD_BOUNDARY_END || b < 0)
            break;
        const auto p = static_cast<uint32_t>(get_at_dl_tab(call.word_pos(), static_cast<uint32_t>(b)));
        if (p <= si->nb_words && static_cast<uint32_t>(get_at_dl_tab(state_of_word.get(), p)) == QV_NONE)
            set_at_dl_tab(state_of_word.get(), p, b);
    }
    if (sent_info_to_flat_string(flat.get(), si, 0, nullptr) == nullptr)
        return;
    // The matcher fills chars as well, but just the word positions and the infos go on into the
    // lattice.
    const uint32_t n = match_pattern_with_string_classifier(words.get(), chars.get(), infos.get(),
                                                            get_buff_d_string(flat.get()), '/', matcher->cl, 1, 1,
                                                            engine->classifier_engine);
    if (n > 0)
        add_semantic_words_fso_tx(call.searched(), n, words.get(), infos.get(), state_of_word.get(), si, e);
}

// Step 9: each kept match parsed; its analysis, full analysis and tree.
void analyse_matches(tlgrep_result *result, const lgrep_call &call, uint32_t nb, const tlgrep_data *data,
                     const tlgrep_context *context, tag_engine *e)
{
    // The caller has checked that data->rtn is set and has packed the state pairs, so pair k
    // belongs to match k of the result.
    mrph_engine *m = e->mrph_engine;
    // The parse lattice reads the labels through the searched lattice's alphabet: this
    // call's own copy of the tag alphabet, which spells every word the text brought.
    alph_o *alph = call.searched()->slots.getAlph(call.searched(), 0);
    // One lattice is reused for the parts of all matches and freed once at the end, while each
    // parse is a new object freed within its round.
    at_l44 *part = init_at_l44(TLGREP_PARSE_LATTICE_STATES);
    pooled_ds path(m), full(m);
    if (alph == nullptr || part == nullptr || path.get() == nullptr || full.get() == nullptr) {
        free_at_l44(part);
        return;
    }
    set_alph_o_at_l44(part, alph);
    for (uint32_t k = 0; k < nb; k++) {
        const auto from = static_cast<uint32_t>(get_at_dl_tab(call.matches(), 2 * k));
        const auto to = static_cast<uint32_t>(get_at_dl_tab(call.matches(), 2 * k + 1));
        at_l44 *parse = nullptr;
        // When nothing is extracted or parsed, parse stays null or empty and the match's own text
        // becomes its analysis below.
        if (extracts_sub_at_l44_fso(part, call.searched(), from, to, e, nullptr, 0) != 0)
            parse = earley_parse_dag_rtn(part, data->rtn, nullptr);
        bool parsed = false;
        if (parse != nullptr && parse->nb_states > 0) {
            tlgrep_tree *tree = get_tree_tlgrep_tree_set(result->trees, k);
            parsed = tree != nullptr && write_cleaned_first_path_and_tree(path.get(), tree, parse, alph, e) == 1;
        }
        // The path and the tree have been written by now, and nothing below reads the parse.
        free_at_l44(parse);
        const char *text = parsed ? get_buff_d_string(path.get())
                                  : get_buff_d_string(result->strings) + get_at_dl_tab(result->string_offsets, k);
        const uint64_t length = parsed ? last_c_d_string(path.get()) : strlen(text);
        // The match's text may move when the analyses grow: they are another string.
        if (!append_entry(result->analyses, result->analysis_offsets, k, text, length))
            break;
        if (context->full_analysis != 0) {
            // The pointer is taken only after the append above, which may have moved the buffer of
            // analyses.
            const char *analysis = get_buff_d_string(result->analyses) + get_at_dl_tab(result->analysis_offsets, k);
            if (compute_full_analysis_tlgrep(full.get(), analysis) != 1 ||
                !append_entry(result->full_analyses, result->full_analysis_offsets, k, get_buff_d_string(full.get()),
                              last_c_d_string(full.get())))
                break;
        }
    }
    free_at_l44(part);
}

// Being per thread, the tables need no lock. Each call resets their contents, while the vector
// keeps its memory for the next one.
thread_local std::vector<int32_t> longest_scratch;   // this thread's tables of longest_matches

}  // namespace

int32_t match_analyze_tlgrep(tlgrep_result *result, const char *text, const tlgrep_data *data,
                             const tlgrep_context *context, tlgrep_engine *engine, void *)
{
    if (result == nullptr)
        return 0;
    // Cleared before the other arguments are checked, so that an early return leaves an empty
    // result and not the matches of the previous text.
    clear_tlgrep_result(result);
    if (text == nullptr || data == nullptr || context == nullptr || engine == nullptr)
        return 0;
    // Text-analysis data bypasses the whole lattice path below. It needs its own context, engine
    // and result, and without one of them the text counts as having no match.
    if (data->tx_data != nullptr) {
        if (context->tx_context == nullptr || engine->tx_engine == nullptr || result->tx_result == nullptr)
            return 0;
        match_analyze_tx(result->tx_result, text, data->tx_data, context->tx_context, engine->tx_engine, nullptr);
        tx_result_to_tlgrep_result(result, result->tx_result);
        return result->nb_matches;
    }
    tag_engine *e = engine->tag_engine;
    if (!usable_data(data) || !usable_lgrep_engine(e))
        return 0;
    wtagger *tagger = data->tagger;
    wdic *w = tagger->dictionary;
    lgrep_call call(e, get_tokenizer_o_wtagger(tagger));
    // The order is fixed, since each step works on what the one before left in call: tokens, then
    // their dictionary reading, then tagging if use_tagging is 1, then word positions. The first
    // failure ends the call with 0.
    if (call.tokenize(text, w) == 0 || !call.read(w) || (context->use_tagging == 1 && !call.tag(tagger)) ||
        !call.word_positions(w->mrph_dic->word_separator))
        return 0;
    if (data->semantic_matcher != nullptr && data->semantic_matcher->cl != nullptr)
        add_semantic_words(call, data->semantic_matcher, engine);
    // Semantic and meta words must both be in the lattice before the search, which can match only
    // what it finds there. A failure here ends the call, unlike one in the semantic step.
    if (!call.add_meta_words())
        return 0;
    mrph_engine *m = e->mrph_engine;
    pooled_dl positions(m), words(m), keep(m);
    if (positions.get() == nullptr || words.get() == nullptr || keep.get() == nullptr)
        return 0;
    // The search fills three parallel tables, each with a pair at 2i and 2i + 1 for match i: byte
    // positions in positions, word positions in words, and lattice states in call.matches().
    const uint32_t found = call.search(positions.get(), data->pattern, words.get());
    if (context->longest_match == 1)
        longest_matches(keep.get(), words.get(), found, call.sentence()->nb_words);
    // Kept matches move to the front of the call's tables, so that match k of the result is
    // pair k of the lattice states the parse reads.
    dl_tab *states = call.matches();
    const uint64_t text_length = strlen(text);
    // kept never exceeds i, and from and to are read before anything is written, so packing in
    // place destroys no pair still to be read. With three matches and the second dropped, the
    // third moves from places 4 and 5 to places 2 and 3.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < found; i++) {
        if (context->longest_match == 1 && get_at_dl_tab(keep.get(), i) != 1)
            continue;
        const int32_t start = get_at_dl_tab(positions.get(), 2 * i);
        const int32_t end = get_at_dl_tab(positions.get(), 2 * i + 1);   // just past the last byte
        const int32_t from = get_at_dl_tab(states, 2 * i), to = get_at_dl_tab(states, 2 * i + 1);
        // Drops empty spans and those outside the text. The longest matches have been chosen by
        // then, so no shorter match takes the place of one dropped here.
        if (start < 0 || end <= start || static_cast<uint64_t>(end) > text_length)
            continue;
        const char *at = text + start;
        const void *nul = memchr(at, 0, static_cast<size_t>(end - start));
        const uint64_t n = nul != nullptr ? static_cast<uint64_t>(static_cast<const char *>(nul) - at)
                                          : static_cast<uint64_t>(end - start);
        // The search's end is just past the match, while char_spans stores the last byte: start 4
        // and end 7 are stored as 4 and 6, with a string of 3 bytes. kept grows only after every
        // write has succeeded, so a half-written match is not counted.
        if (set_at_dl_tab(result->word_spans, 2 * kept, get_at_dl_tab(words.get(), 2 * i)) == nullptr ||
            set_at_dl_tab(result->word_spans, 2 * kept + 1, get_at_dl_tab(words.get(), 2 * i + 1)) == nullptr ||
            set_at_dl_tab(result->char_spans, 2 * kept, start) == nullptr ||
            set_at_dl_tab(result->char_spans, 2 * kept + 1, end - 1) == nullptr ||
            set_at_dl_tab(states, 2 * kept, from) == nullptr || set_at_dl_tab(states, 2 * kept + 1, to) == nullptr ||
            !append_entry(result->strings, result->string_offsets, kept, at, n))
            break;
        kept++;
    }
    result->nb_matches = static_cast<int32_t>(kept);
    // The size includes the NUL after each string: "dog" and "cat" give 8.
    result->strings_size = static_cast<int32_t>(last_c_d_string(result->strings));
    if (context->analyze == 1 && kept > 0 && data->rtn != nullptr)
        analyse_matches(result, call, kept, data, context, e);
    return result->nb_matches;
}

// Pairs (0,2), (0,3), (1,3) give 0, 1, 0: the first ends before the largest end of start 0, and
// the last starts after the smallest start of end 3. Overlapping pairs such as (0,2) and (1,3)
// alone are both retained, as neither shares a start or an end with the other.
void longest_matches(dl_tab *keep, const dl_tab *word_pairs, uint32_t nb_pairs, uint32_t length)
{
    if (keep == nullptr || word_pairs == nullptr || length >= QV_NONE)
        return;
    // Three tables of length + 1 entries: per start the largest end, per end the smallest
    // start, per start whether a pair was kept.
    const size_t room = static_cast<size_t>(length) + 1;
    std::vector<int32_t> &t = longest_scratch;
    t.assign(3 * room, 0);
    int32_t *largest_end = t.data();
    int32_t *smallest_start = t.data() + room;
    int32_t *taken = t.data() + 2 * room;
    for (size_t p = 0; p < room; p++) {
        largest_end[p] = -1;
        smallest_start[p] = static_cast<int32_t>(room);   // above any position
    }
    // The sign is tested before the casts, so a valid position lies in 0 to length and can index
    // the tables.
    auto valid = [&](int32_t s, int32_t e) { return s >= 0 && e >= 0 && static_cast<uint32_t>(s) <= length &&
                                                    static_cast<uint32_t>(e) <= length; };
    // Both tables must be complete before a pair is judged, since a later pair may have a larger
    // end or a smaller start; hence two passes. A pair counts here even if it is not retained
    // itself: (0,2) still rules out (1,2) when (0,3) wins start 0.
    for (uint32_t k = 0; k < nb_pairs; k++) {
        const int32_t s = get_at_dl_tab(word_pairs, 2 * k), e = get_at_dl_tab(word_pairs, 2 * k + 1);
        if (!valid(s, e))
            continue;
        if (e > largest_end[s])
            largest_end[s] = e;
        if (s < smallest_start[e])
            smallest_start[e] = s;
    }
    for (uint32_t k = 0; k < nb_pairs; k++) {
        const int32_t s = get_at_dl_tab(word_pairs, 2 * k), e = get_at_dl_tab(word_pairs, 2 * k + 1);
        int32_t flag = 0;
        // taken settles duplicates: of two equal pairs the first is retained and the second gets
        // 0.
        if (valid(s, e) && e == largest_end[s] && s == smallest_start[e] && taken[s] == 0) {
            flag = 1;
            taken[s] = 1;
        }
        if (set_at_dl_tab(keep, k, flag) == nullptr)
            return;
    }
}

int compute_full_analysis_tlgrep(d_string *out, const char *analysis)
{
    if (out == nullptr)
        return 0;
    // out is emptied before analysis is read, so analysis must not lie in out's own buffer. A null
    // analysis gives an empty out and success.
    clear_d_string(out);
    if (analysis == nullptr)
        return 1;
    // The numbers of the brackets still open, innermost last; a thread's own, kept warm.
    thread_local std::vector<uint32_t> open;
    open.clear();
    uint32_t counter = 0;
    // Enough for the longest form: a minus, ten digits, a bracket and the NUL make 13 characters.
    char number[16];
    for (const char *p = analysis; *p != 0;) {
        // An opening bracket counts only at the start of a token, so the one in "a(b" is copied as
        // plain text. The first test also keeps p[-1] from reading before the string.
        const bool token_start = p == analysis || p[-1] == ' ';
        if (*p == '(' && token_start) {
            // The label ends before the blank, which the next round copies as an ordinary
            // character; without a blank it runs to the end of the string.
            const char *end = strchr(p, ' ');
            const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
            open.push_back(++counter);
            const int w = snprintf(number, sizeof number, "-%u", counter);
            if (memcat_d_string(out, p, n) == 0 || memcat_d_string(out, number, static_cast<uint64_t>(w)) == 0)
                return 0;
            p += n;
        } else if (*p == ')' && !open.empty()) {
            const int w = snprintf(number, sizeof number, "-%u)", open.back());
            open.pop_back();
            if (memcat_d_string(out, number, static_cast<uint64_t>(w)) == 0)
                return 0;
            p++;
        } else {
            if (d_string_add_char(out, *p) == 0)
                return 0;
            p++;
        }
    }
    return 1;
}

int write_cleaned_first_path_and_tree(d_string *out, tlgrep_tree *tree, const at_l44 *parse, alph_o *alph,
                                      tag_engine *engine)
{
    // The path is written first and is the whole result when no tree is wanted. The tree is then
    // built in two stages: nodes with their parents in path order, then the child tables from
    // those parents.
    if (write_cleaned_first_path(out, parse, alph, engine) != 1)
        return 0;
    if (tree == nullptr)
        return 1;
    mrph_engine *m = engine != nullptr ? engine->mrph_engine : nullptr;
    pooled_dl labels(m), marks(m), parents(m), stack(m);
    pooled_ds text(m);
    // Errors from here on empty both outputs, so the caller never sees a path beside a half-built
    // tree.
    auto fail = [&] {
        clear_d_string(out);
        reset_tlgrep_tree(tree);
        return 0;
    };
    if (labels.get() == nullptr || marks.get() == nullptr || parents.get() == nullptr || stack.get() == nullptr ||
        text.get() == nullptr || reset_tlgrep_tree(tree) != 1)
        return fail();
    const uint32_t n = mark_first_path_lgrep(labels.get(), marks.get(), parse, alph, text.get());
    if (n == QV_NONE)
        return fail();
    // Nodes in path order, each with its parent; the open nodes on a stack, ROOT at its foot.
    uint32_t depth = 1;
    // The reset tree already holds ROOT as node 0; it has no parent, marked by -1, and is the
    // first open node.
    if (set_at_dl_tab(stack.get(), 0, 0) == nullptr || set_at_dl_tab(parents.get(), 0, -1) == nullptr)
        return fail();
    for (uint32_t i = 0; i < n; i++) {
        const int32_t mark = get_at_dl_tab(marks.get(), i);
        if (mark != LGREP_LABEL_WORD && mark != LGREP_LABEL_BRACKET)
            continue;
        // text is reused for each label, so label is valid only until the next round. A label that
        // cannot be spelled is treated as empty.
        if (getDString_alph_o(alph, text.get(), static_cast<uint32_t>(get_at_dl_tab(labels.get(), i))) != 1)
            clear_d_string(text.get());
        const char *label = get_buff_d_string(text.get());
        const uint64_t length = last_c_d_string(text.get());
        const int32_t parent = get_at_dl_tab(stack.get(), depth - 1);
        if (mark == LGREP_LABEL_BRACKET && length > 0 && label[0] != '(') {
            // A closing label closes the innermost open node without comparing names.
            if (depth > 1)   // ROOT is never closed
                depth--;
            continue;
        }
        const bool leaf = mark == LGREP_LABEL_WORD;
        // Words become leaves with their full label; a bracket node drops the leading "(".
        const uint32_t node = leaf ? add_node_tlgrep_tree(tree, label, length, 1)
                                   : add_node_tlgrep_tree(tree, label + 1, length > 0 ? length - 1 : 0, 0);
        if (node == QV_NONE || set_at_dl_tab(parents.get(), node, parent) == nullptr)
            return fail();
        // Only bracket nodes go on the stack, so a word never becomes a parent.
        if (!leaf && set_at_dl_tab(stack.get(), depth++, static_cast<int32_t>(node)) == nullptr)
            return fail();
    }
    // Children laid out node after node: counts, then each node's first place, then the
    // children in order.
    const auto nodes = static_cast<uint32_t>(tree->nb_nodes);
    for (uint32_t v = 0; v < nodes; v++)
        if (set_at_dl_tab(tree->nb_children, v, 0) == nullptr)
            return fail();
    // Starts at 1 because ROOT's parent is -1 and cannot index the table.
    for (uint32_t v = 1; v < nodes; v++)
        add_at_dl_tab(tree->nb_children, static_cast<uint32_t>(get_at_dl_tab(parents.get(), v)), 1);
    int32_t running = 0;
    // The path "(S (NP dog ) runs ) " gives ROOT 0, S 1, NP 2, dog 3 and runs 4. Their child
    // counts are 1, 2, 1, 0, 0, so first_child becomes 0, 1, 3, 4, 4. The stack of open nodes is
    // no longer needed and now serves as a table of free places.
    for (uint32_t v = 0; v < nodes; v++) {
        if (set_at_dl_tab(tree->first_child, v, running) == nullptr ||
            set_at_dl_tab(stack.get(), v, running) == nullptr)   // the next free place of v's children
            return fail();
        running += get_at_dl_tab(tree->nb_children, v);
    }
    // Sized in advance because the places are not filled from left to right. A tree of ROOT alone
    // has no children and skips this.
    if (running > 0 && dl_tab_adjust_size(tree->children, static_cast<uint32_t>(running)) == 0)
        return fail();
    // Going through the nodes in path order keeps siblings in text order. In the example above,
    // children becomes 1, 2, 4, 3: S owns places 1 and 2 with NP and runs, and NP owns place 3
    // with dog.
    for (uint32_t v = 1; v < nodes; v++) {
        const auto p = static_cast<uint32_t>(get_at_dl_tab(parents.get(), v));
        const auto place = static_cast<uint32_t>(get_at_dl_tab(stack.get(), p));
        set_at_dl_tab(tree->children, place, static_cast<int32_t>(v));
        add_at_dl_tab(stack.get(), p, 1);
    }
    return 1;
}
