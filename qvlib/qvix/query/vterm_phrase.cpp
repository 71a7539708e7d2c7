// The phrase iterator: one posting cursor per word, all moved to the largest doc any of
// them reached, then their positions aligned to find the phrase starts.
#include "qvix/query/vterm_phrase.h"

#include <cmath>
#include <string>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/index/rux_source.h"
#include "qvix/query/vterm_postings.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using namespace qv_vterm;

namespace {

// Built afresh for each use, from cursor offsets that are relative to the byte base. The copied
// postings of all the words share one growing buffer, so an offset stays valid when that buffer
// moves and a kept pointer would not. With copied postings the skip table stays unset, as it
// describes index->toc only.
walk walk_of(const vterm_phrase *phrase, const rux *index, uint32_t i)
{
    walk w{};
    if (copies_postings_rux(index)) {
        w.bytes = reinterpret_cast<const unsigned char *>(phrase->buffer->buff);
    } else {
        w.bytes = index->toc;
        w.skip = index->skip;
    }
    w.contexts = has_contexts(index);
    w.word = i;
    return w;
}

void indent(FILE *file, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("   ", file);
}

// Once one word has no posting left the phrase has none either: every word says so, so
// no later call walks on from a half-moved state.
uint32_t exhaust(vterm_phrase *phrase)
{
    for (uint32_t i = 0; i < phrase->nb_words; i++) {
        // Forward steps call advance on a cursor whose doc is QV_NONE, so the doc alone would not
        // stop them; the cursor is also put at its end, where nothing is left to read. Backward
        // alignment stops on the QV_NONE itself.
        phrase->cursors[i].doc = QV_NONE;
        phrase->cursors[i].cursor = phrase->cursors[i].end;
    }
    return QV_NONE;
}

// A phrase whose walk met damage (its error raised): no doc in either direction until
// prepared again. QV_NONE, for the caller to give.
[[gnu::cold, gnu::noinline]] uint32_t stop_phrase(vterm_phrase *phrase)
{
    exhaust(phrase);
    // exhaust leaves empty as it was; setting it makes the doc and match walks return before they
    // touch a cursor, until prepare clears it.
    phrase->empty = 1;
    return QV_NONE;
}

// The doc a forward walk tries next once the constraints report that it has run past what they
// accept. With the sorted boundary at 500, doc 120 leads to 500 and doc 700 to 701; without a
// boundary the answer is QV_NONE and the walk ends.
uint32_t after_stop(const rux *index, uint32_t doc)
{
    if (copies_postings_rux(index))   // copied postings have no sorted boundary to jump to
        return doc + 1;
    const uint32_t boundary = sorted_boundary_vterm(index);
    if (boundary == QV_NONE)
        return QV_NONE;
    return boundary > doc ? boundary : doc + 1;
}

// Doubles the four parallel arrays, which share one capacity. Each new pointer is stored as soon
// as its realloc succeeds, because the old block is gone by then; capacity is raised last. A
// failure half way therefore leaves some arrays larger than recorded, but every pointer valid and
// the words intact.
int grow(vterm_phrase *phrase)
{
    const uint32_t capacity = phrase->capacity == 0 ? VTERM_PHRASE_CAPACITY : 2 * phrase->capacity;
    auto *words = static_cast<uint32_t *>(qv_realloc(phrase->words, sizeof(uint32_t) * capacity));
    if (words == nullptr)
        return 0;
    phrase->words = words;
    auto *offsets = static_cast<uint32_t *>(qv_realloc(phrase->offsets, sizeof(uint32_t) * capacity));
    if (offsets == nullptr)
        return 0;
    phrase->offsets = offsets;
    auto *fts = static_cast<uint32_t *>(qv_realloc(phrase->fts, sizeof(uint32_t) * capacity));
    if (fts == nullptr)
        return 0;
    phrase->fts = fts;
    auto *cursors =
        static_cast<vterm_phrase_cursor *>(qv_realloc(phrase->cursors, sizeof(vterm_phrase_cursor) * capacity));
    if (cursors == nullptr)
        return 0;
    phrase->cursors = cursors;
    phrase->capacity = capacity;
    return 1;
}

// Takes the text by value because get_id_rux_alph is given a writable buffer, so the caller's
// string is not disturbed. Without a router or an alphabet the answer is QV_NONE, which callers
// still add as a word; prepare then leaves the whole phrase empty.
uint32_t lookup(rux_router *router, std::string text, int normalise, rux_engine *engine)
{
    if (router == nullptr || router->alph == nullptr)
        return QV_NONE;
    return get_id_rux_alph(router->alph, text.data(), 0, normalise, 0, engine);
}

// A plain run: lower-cased, cut by the router's tokenizer (by white space without one),
// each token a word.
int add_plain_run(vterm_phrase *phrase, std::string run, rux_router *router, rux_engine *engine)
{
    // Text such as "{a}{b}" has nothing between its braces; an empty run adds no word and counts
    // as success.
    if (run.empty())
        return 1;
    to_lower_case_rux(run.data());
    tokenizer_o *tk = router != nullptr ? router->tokenizer : nullptr;
    if (tk == nullptr) {
        size_t at = 0;
        while (at < run.size()) {
            // Runs of blanks yield no empty words: "big  red" gives the ranges 0 to 3 and 5 to 8,
            // and trailing blanks end the loop through npos.
            const size_t begin = run.find_first_not_of(" \t\r\n", at);
            if (begin == std::string::npos)
                break;
            size_t end = run.find_first_of(" \t\r\n", begin);
            if (end == std::string::npos)
                end = run.size();
            if (add_word_vterm_phrase(phrase, lookup(router, run.substr(begin, end - begin), 1, engine)) == 0)
                return 0;
            at = end;
        }
        return 1;
    }
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return 0;
    int ok = 1;
    // The loop ends at the first word that cannot be added, and the token still goes back to the
    // tokenizer below, so failure and success release it alike.
    for (token *got = first_token_tokenizer_o(tk, t, run.c_str()); got != nullptr && ok != 0;
         got = next_token_tokenizer_o(tk, t, run.c_str()))
        ok = add_word_vterm_phrase(phrase, lookup(router, get_buff_d_string(got->text), 1, engine));
    rmToken_tokenizer_o(tk, t, 0);
    return ok;
}

// Word i to the first of its postings at or after the candidate's doc whose occurrences
// reach the candidate's bounds (lifted past that doc); false when its postings run out.
bool term_match(vterm_phrase *phrase, uint32_t i, const rux *index, const match_pos *candidate,
                const match_flags *flags)
{
    vterm_phrase_cursor &c = phrase->cursors[i];
    const walk w = walk_of(phrase, index, i);
    // The candidate's context and position bounds count only in its own doc, which held remembers.
    // If the word's posting there does not reach them, held is dropped and the search goes on from
    // the next doc with bounds of 0, so any later posting is judged from its beginning.
    uint32_t bound = candidate->doc, held = candidate->doc;
    for (;;) {
        if (!advance(c, w, bound))
            return false;
        const bool inside = c.doc == held;
        if (reach(c, w, flags->cid != 0, inside ? candidate->cid : 0, flags->pos != 0, inside ? candidate->pos : 0))
            return true;
        held = QV_NONE;
        bound = c.doc + 1;
    }
}

// The phrase's doc bound for backward walks: QV_NONE (no bound) becomes the last doc.
uint32_t clamp_back(const rux *index, uint32_t bound)
{
    const uint32_t nb_docs = get_nb_docs_rux(index);
    if (nb_docs == 0)
        return QV_NONE;
    // With 10 docs a bound of 12 becomes 9 and a bound of 4 stays.
    return bound >= nb_docs ? nb_docs - 1 : bound;
}

// Every word to the last doc not after r that all of them hold; that doc, or QV_NONE.
uint32_t align_docs_back(vterm_phrase *phrase, const rux *index, uint32_t r)
{
    // r only falls. When a word lands before r, the words already checked stand on a later doc, so
    // the round starts again from word 0. From r = 20, word 0 on 18 and word 1 on 15 bring r to 18
    // and then 15, and word 0 must step back once more.
    for (uint32_t i = 0; i < phrase->nb_words;) {
        vterm_phrase_cursor &c = phrase->cursors[i];
        if (c.doc == QV_NONE || !retreat(c, walk_of(phrase, index, i), r))
            return exhaust(phrase);
        if (c.doc < r) {
            r = c.doc;
            i = 0;
            continue;
        }
        i++;
    }
    return r;
}

// Backward walk shared by the document and match operations: the last doc not after
// bound holding the phrase that the constraints accept, with its first start in *start
// (below pos_limit in the doc held, when given).
uint32_t max_walk(uint32_t *first_start, vterm_phrase *phrase, rux *index, uint32_t bound, uint32_t held,
                  uint32_t pos_limit, int32_t unconstrained, rux_engine *engine)
{
    // The outer loop takes one shared doc per round: align the words, find the least phrase start,
    // ask the constraints, and step one doc back if any of these refuses.
    if (phrase->empty != 0)
        return QV_NONE;
    uint32_t r = clamp_back(index, bound);
    if (r == QV_NONE)
        return exhaust(phrase);
    for (;;) {
        r = align_docs_back(phrase, index, r);
        if (r == QV_NONE)
            return QV_NONE;
        if (!known_doc(index, r)) [[unlikely]]
            return stop_phrase(phrase);
        // The search below begins at position 0, while an earlier call may have left the cursors
        // further on in this same doc, so the postings are read again first.
        for (uint32_t i = 0; i < phrase->nb_words; i++)
            if (!reread(phrase->cursors[i], walk_of(phrase, index, i))) [[unlikely]]
                return stop_phrase(phrase);
        const uint32_t s = next_hoc_min_vterm_phrase(phrase, index, 0);
        // The limit applies in the held doc alone. With held 7 and a limit of 12, a first start of
        // 11 in doc 7 is accepted and one of 12 refused; in doc 6 any start will do. Testing the
        // least start is enough, since later ones in that doc can only be larger.
        if (s != QV_NONE && (r != held || pos_limit == QV_NONE || s < pos_limit)) {
            int32_t past = 0;
            if (apply_rux_constraints(&past, 1, phrase->constraints, r, unconstrained, index, engine) != 0) {
                *first_start = s;
                return r;
            }
            // Past means that stepping further back cannot satisfy the constraints either, so the
            // words are exhausted and later backward calls end at once.
            if (past != 0)
                return exhaust(phrase);
        }
        // Doc numbers are unsigned: stepping back from 0 would wrap to the largest value and
        // restart the walk from the end.
        if (r == 0)
            return exhaust(phrase);
        r--;
        held = QV_NONE;
    }
}

}  // namespace

// ---------------------------------------------------------------- life and parsing

vterm_phrase *init_vterm_phrase()
{
    // The memory must be zeroed: grow reads capacity 0 as its cue for the starting size, and its
    // reallocs then begin from null pointers.
    auto *phrase = static_cast<vterm_phrase *>(qv_alloc0(sizeof(vterm_phrase)));
    if (phrase == nullptr)
        return nullptr;
    phrase->constraints = init_term_rux_constraints();
    phrase->buffer = init_d_string(100);
    if (phrase->constraints == nullptr || phrase->buffer == nullptr || grow(phrase) == 0) {
        rm_vterm_phrase(phrase, 0);
        return nullptr;
    }
    return phrase;
}

// Prepares the phrase for reuse. The word arrays keep their capacity; the postings buffer goes to
// shrink_d_string first, so that one very long posting list does not hold its memory for good, and
// is merely cleared when that answers 0.
void clear_vterm_phrase(vterm_phrase *phrase)
{
    phrase->nb_words = 0;
    phrase->empty = 0;
    clear_term_rux_constraints(phrase->constraints);
    if (shrink_d_string(phrase->buffer, kKeptPostingsRoom, 100) == 0)
        clear_d_string(phrase->buffer);
}

void rm_vterm_phrase(vterm_phrase *phrase, int32_t owner)
{
    if (phrase == nullptr)
        return;
    rm_rux_constraints(phrase->constraints, owner);
    free_d_string(phrase->buffer);
    qv_free(phrase->words);
    qv_free(phrase->offsets);
    qv_free(phrase->fts);
    qv_free(phrase->cursors);
    qv_free(phrase);
}

// A term of QV_NONE is accepted and keeps its place, so the offsets of the words after it stay
// right. The new cursor is only a blank one; its posting range and the word's frequency come from
// prepare. On 0 the phrase still has the words it had.
int add_word_vterm_phrase(vterm_phrase *phrase, uint32_t term)
{
    if (phrase->nb_words == phrase->capacity && grow(phrase) == 0)
        return 0;
    const uint32_t i = phrase->nb_words++;
    phrase->words[i] = term;
    phrase->offsets[i] = i;
    phrase->fts[i] = 0;
    phrase->cursors[i] = vterm_phrase_cursor{};
    reset_posting(phrase->cursors[i]);
    return 1;
}

// Replaces the phrase's words by those in the text. Text outside braces is lower-cased and cut
// into words; text up to a '}' is looked up whole, without normalising; a backslash takes the next
// character literally. So "big {New York} map" gives three words: big, New York, map. Null text
// gives a phrase of no words and answers 1. On failure the words added so far remain.
int parse_vterm_phrase(vterm_phrase *phrase, const char *text, rux_router *router, rux_engine *engine)
{
    phrase->nb_words = 0;
    if (text == nullptr)
        return 1;
    std::string buffer;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\\') {
            // A lone backslash at the end is dropped, and the text before it is still added after
            // the loop.
            if (p[1] == '\0')
                break;
            buffer += *++p;
        } else if (*p == '{') {
            if (add_plain_run(phrase, buffer, router, engine) == 0)
                return 0;
            buffer.clear();
        } else if (*p == '}') {
            if (add_word_vterm_phrase(phrase, lookup(router, buffer, 0, engine)) == 0)
                return 0;
            buffer.clear();
        } else {
            buffer += *p;
        }
    }
    return add_plain_run(phrase, buffer, router, engine);
}

int set_constraints_vterm_phrase(vterm_phrase *phrase, const rux_constraints *constraints)
{
    return copy_rux_constraints(phrase->constraints, constraints);
}

rux_constraints *get_constraints_vterm_phrase(const vterm_phrase *phrase)
{
    return phrase->constraints;
}

// ---------------------------------------------------------------- initiating

namespace {

// Both directions: 1 with every word's cursor set over its postings for forward reading.
int prepare(vterm_phrase *phrase, rux *index, bool count_postings)
{
    // Assumed empty until the last word has passed its checks, so each early return below leaves a
    // phrase that the walks refuse to look for.
    phrase->empty = 1;
    set_last_char_pos_d_string(phrase->buffer, 0);
    // A phrase of no words is never looked for: it would hold in every doc.
    if (phrase->nb_words == 0)
        return 0;
    for (uint32_t i = 0; i < phrase->nb_words; i++) {
        const uint32_t t = phrase->words[i];
        vterm_phrase_cursor &c = phrase->cursors[i];
        c = vterm_phrase_cursor{};
        reset_posting(c);
        phrase->offsets[i] = i;
        // Copied postings are appended to the one buffer, word after word, and a cursor's range is
        // where its own bytes landed. If the first word loads 40 bytes and the second 25, their
        // ranges are 0 to 40 and 40 to 65. A load that answers QV_NONE gives an empty range.
        if (const rux_source_slots *source = index->source; source != nullptr && source->copy_postings != nullptr) {
            // The phrase needs all its words, so a single one that is unknown or has no postings
            // settles the answer before anything more is copied.
            if (t == QV_NONE || (phrase->fts[i] = get_ft_rux(index, t)) == 0)
                return 0;
            c.start = c.cursor = phrase->buffer->length;
            const uint64_t loaded = source->copy_postings(phrase->buffer, index, t);
            c.end = c.start + (loaded == QV_NONE ? 0 : loaded);
            continue;
        }
        // Must come before the term tables are read below, as they are indexed by t.
        if (t == QV_NONE || t >= index->nb_terms)
            return 0;
        // Checked for forward reading only; the reverse set-up finds a word without postings by
        // its empty range instead.
        if (count_postings && index->term_df[t] == 0)
            return 0;
        // The cursors below cover index->toc and nothing from the patch, so a word whose state the
        // patch has changed leaves the phrase empty.
        if (index->patch != nullptr && get_term_state_rux_patch(index->patch, t) != RUX_PATCH_UNCHANGED)
            return 0;
        phrase->fts[i] = index->term_df[t];
        c.start = c.cursor = index->term_toc_offset[t];
        c.skip_floor = c.skip_cursor = index->term_first_skip[t];
        // A term's postings and skips end where the next term's begin. The last term has no
        // successor, so its ends are the table lengths.
        if (t + 1 < index->nb_terms) {
            c.end = index->term_toc_offset[t + 1];
            c.skip_end = index->term_first_skip[t + 1];
        } else {
            c.end = index->toc_length;
            c.skip_end = index->nb_skip;
        }
        // Offsets that run backwards or beyond the table would send the cursor outside the
        // postings, so they are reported here, before any reading.
        if (c.start > c.end || c.end > index->toc_length) {
            overrun_unless_trapped(c.start);
            return 0;
        }
        // Skip entries are walked in pairs, so both ends of a word's range must be even, in order
        // and within the table.
        if (c.skip_floor % 2 != 0 || c.skip_end % 2 != 0 || c.skip_floor > c.skip_end ||
            c.skip_end > index->nb_skip) {
            qv_fatal_unless_trapped("index corrupted, v->dl_skip_pos->buff[i]%%2!=0 v->dl_skip_pos->buff[i]=%d i=%d\n",
                                    static_cast<int>(c.skip_floor), static_cast<int>(i));
            return 0;
        }
    }
    phrase->empty = 0;
    return 1;
}

}  // namespace

void initiate_vterm_phrase(vterm_phrase *phrase, rux *index, rux_engine *engine)
{
    (void)engine;
    prepare(phrase, index, true);
}

// Starts from the forward set-up and then moves each cursor to the far end of its range, on the
// word's last doc, from where retreat walks back.
void initiate_reverse_vterm_phrase(vterm_phrase *phrase, rux *index, rux_engine *engine)
{
    (void)engine;
    if (prepare(phrase, index, false) == 0)
        return;
    for (uint32_t i = 0; i < phrase->nb_words; i++) {
        vterm_phrase_cursor &c = phrase->cursors[i];
        const uint32_t t = phrase->words[i];
        if (c.end == c.start) {   // no postings: nothing to step back over
            phrase->empty = 1;
            return;
        }
        if (copies_postings_rux(index)) {
            c.doc = get_last_doc_for_term_rux(index, t);
        } else {
            c.doc = index->term_last_doc[t];
            // Places the skip cursor on the word's last pair: a range of 10 to 16 gives 14. The
            // test for more than 1 keeps the unsigned subtraction from wrapping, and an empty
            // range of 10 to 10 gives 8, which is lifted back to 10 so as not to use the preceding
            // term's skips.
            c.skip_cursor = c.skip_end > 1 ? c.skip_end - 2 : 0;
            if (c.skip_cursor < c.skip_floor)
                c.skip_cursor = c.skip_floor;
        }
        c.cursor = c.end;
    }
}

// ---------------------------------------------------------------- movement

uint32_t next_term_doc_min_vterm_phrase(vterm_phrase *phrase, uint32_t i, rux *index, uint32_t doc)
{
    // When word i runs out, the whole phrase is exhausted and not just that word, since no later
    // doc can hold them all. Callers can therefore return QV_NONE without further cleaning up.
    vterm_phrase_cursor &c = phrase->cursors[i];
    if (!advance(c, walk_of(phrase, index, i), doc))
        return exhaust(phrase);
    return c.doc;
}

uint32_t next_term_doc_max_vterm_phrase(vterm_phrase *phrase, uint32_t i, rux *index, uint32_t doc)
{
    vterm_phrase_cursor &c = phrase->cursors[i];
    if (!retreat(c, walk_of(phrase, index, i), doc))
        return exhaust(phrase);
    return c.doc;
}

// Moves word i within its current doc only. QV_NONE here says nothing about later docs, so unlike
// the doc steps it does not exhaust the phrase.
uint32_t next_term_hoc_min_vterm_phrase(vterm_phrase *phrase, uint32_t i, rux *index, uint32_t a)
{
    vterm_phrase_cursor &c = phrase->cursors[i];
    if (!reach(c, walk_of(phrase, index, i), false, 0, true, a))
        return QV_NONE;
    return c.pos;
}

// Finds the least phrase start at or after a in the doc on which the words stand; they must all be
// on the same one. Suppose word 0 is at 3 and 9, and word 1 at 5 and 10. From 0, word 0 lifts a to
// 3; word 1 wants 4, finds 5 and lifts a to 4; word 0 then finds 9, word 1 finds 10, and the
// answer is 9.
uint32_t next_hoc_min_vterm_phrase(vterm_phrase *phrase, rux *index, uint32_t a)
{
    for (uint32_t i = 0; i < phrase->nb_words;) {
        const uint32_t want = a + phrase->offsets[i];
        const uint32_t p = next_term_hoc_min_vterm_phrase(phrase, i, index, want);
        if (p == QV_NONE)
            return QV_NONE;
        if (p > want) {
            // Cannot wrap, because p is beyond want, which already includes the offset. As a only
            // rises, cursors that move forward alone are enough, but words checked earlier must be
            // checked against the new start.
            a = p - phrase->offsets[i];
            i = 0;
            continue;
        }
        i++;
    }
    return a;
}

uint32_t next_hoc_vterm_phrase(vterm_phrase *phrase, rux *index)
{
    if (phrase->nb_words == 0 || phrase->empty != 0 || phrase->cursors[0].doc == QV_NONE)
        return QV_NONE;
    // Word 0 has offset 0, so its position is the current phrase start and the search resumes one
    // beyond it; a position not yet read means searching from 0.
    const uint32_t current = phrase->cursors[0].pos;
    return next_hoc_min_vterm_phrase(phrase, index, current == QV_NONE ? 0 : current + 1);
}

uint32_t next_doc_min_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t doc,
                                   int32_t unconstrained, rux_engine *engine)
{
    if (phrase->empty != 0)
        return QV_NONE;
    uint32_t r = doc;
    for (;;) {
        // Leapfrog: a word behind r is moved up to it, and a word that lands beyond r raises it
        // and restarts the round. From 5, word 0 on 8 makes r 8 and word 1 on 12 makes it 12, so
        // word 0 is moved again. The round ends when all words stand on r.
        for (uint32_t i = 0; i < phrase->nb_words;) {
            const vterm_phrase_cursor &c = phrase->cursors[i];
            if ((c.doc == QV_NONE || c.doc < r) && next_term_doc_min_vterm_phrase(phrase, i, index, r) == QV_NONE)
                return QV_NONE;
            if (c.doc > r) {
                r = c.doc;
                i = 0;
                continue;
            }
            i++;
        }
        if (!known_doc(index, r)) [[unlikely]]
            return stop_phrase(phrase);
        if (next_hoc_min_vterm_phrase(phrase, index, 0) != QV_NONE) {
            int32_t past = 0;
            if (apply_rux_constraints(&past, 0, phrase->constraints, r, unconstrained, index, engine) != 0) {
                if (vdoc != nullptr)
                    *vdoc = vdoc_of(index, r);
                return r;
            }
            if (past != 0) {
                // The sorted part of the index has nothing more to offer these constraints, so the
                // walk jumps to its boundary instead of trying each doc in between.
                const uint32_t next = after_stop(index, r);
                if (next == QV_NONE)
                    return exhaust(phrase);
                r = next;
                continue;
            }
        }
        r++;
    }
}

uint32_t next_doc_max_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t doc,
                                   int32_t unconstrained, rux_engine *engine)
{
    uint32_t s;
    // No doc is held and no position limit given, so any phrase start in a doc will do, and the
    // start itself is dropped.
    const uint32_t r = max_walk(&s, phrase, index, doc, QV_NONE, QV_NONE, unconstrained, engine);
    if (r != QV_NONE && vdoc != nullptr)
        *vdoc = vdoc_of(index, r);
    return r;
}

uint32_t next_doc_min_date_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t date,
                                        int32_t unconstrained, rux_engine *engine)
{
    // The date is first turned into a doc to start from; when there is none the words are
    // exhausted, so a following step finds nothing either.
    const uint32_t from = min_date_start_doc_vterm(index, date);
    if (from == QV_NONE)
        return exhaust(phrase);
    return next_doc_min_vterm_phrase(vdoc, phrase, index, from, unconstrained, engine);
}

uint32_t next_doc_max_date_vterm_phrase(uint32_t *vdoc, vterm_phrase *phrase, rux *index, uint32_t date,
                                        int32_t unconstrained, rux_engine *engine)
{
    const uint32_t from = max_date_start_doc_vterm(index, date);
    if (from == QV_NONE)
        return exhaust(phrase);
    return next_doc_max_vterm_phrase(vdoc, phrase, index, from, unconstrained, engine);
}

// The match may be null when the caller wants only the cursor moved, as next_min_match does. A
// context or position that was not read is reported as 0, and vdoc is left 0.
uint32_t next_term_min_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, uint32_t i, rux *index,
                                          const match_pos *candidate, const match_flags *flags)
{
    if (!term_match(phrase, i, index, candidate, flags))
        return exhaust(phrase);
    const vterm_phrase_cursor &c = phrase->cursors[i];
    if (match != nullptr) {
        *match = match_pos{};
        match->doc = c.doc;
        match->cid = c.cid == QV_NONE ? 0 : c.cid;
        match->pos = c.pos == QV_NONE ? 0 : c.pos;
    }
    return c.doc;
}

uint32_t next_min_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, rux *index, const match_pos *start,
                                     const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    *match = match_pos{};
    uint32_t r = min_doc_bound_vterm(index, start, flags);
    if (r == QV_NONE || phrase->empty != 0)
        return QV_NONE;
    const bool contexts = has_contexts(index) != 0;
    if (flags->cid != 0 && !contexts) {
        QV_RAISE(QV_ERR_ERROR, "you need to build the index with context level >=1");
        return QV_NONE;
    }
    const bool by_cid = flags->cid != 0;
    match_flags term_flags{0, 1, 0, flags->cid, flags->pos};
    match_pos candidate{};
    candidate.doc = r;
    // In a doc after the start's, the phrase may begin anywhere, so both bounds stay 0 there.
    if (flags->doc == 0 || start->doc == r) {   // the positional bounds hold in the start's doc only
        candidate.cid = by_cid ? start->cid : 0;
        candidate.pos = flags->pos != 0 ? start->pos : 0;
    }
    // The word that last raised the candidate already stands on it, so the new round passes it
    // over and asks only the others.
    uint32_t raiser = QV_NONE;
    for (;;) {
        for (uint32_t i = 0; i < phrase->nb_words;) {
            if (i == raiser) {
                i++;
                continue;
            }
            const vterm_phrase_cursor &c = phrase->cursors[i];
            // Positions are not compared here. A word on the right doc and context is left where
            // it is, and next_hoc_min_vterm_phrase lines up the positions once the words agree.
            if ((c.doc == QV_NONE || c.doc < r || (by_cid && (c.cid == QV_NONE || c.cid < candidate.cid))) &&
                next_term_min_match_vterm_phrase(nullptr, phrase, i, index, &candidate, &term_flags) == QV_NONE)
                return QV_NONE;
            if (c.doc > r || (by_cid && c.cid > candidate.cid)) {
                // The position bound belonged to the doc or context just left, so it is dropped
                // together with it.
                candidate.doc = r = c.doc;
                candidate.cid = by_cid ? c.cid : 0;
                candidate.pos = 0;
                raiser = i;
                i = 0;
                continue;
            }
            i++;
        }
        if (!known_doc(index, r)) [[unlikely]]
            return stop_phrase(phrase);
        const uint32_t s = next_hoc_min_vterm_phrase(phrase, index, flags->pos != 0 ? candidate.pos : 0);
        if (s != QV_NONE) {
            int32_t past = 0;
            if (apply_rux_constraints(&past, 0, phrase->constraints, r, unconstrained, index, engine) != 0) {
                match->vdoc = vdoc_of(index, r);
                match->doc = r;
                if (by_cid)
                    match->cid = candidate.cid;
                if (flags->pos != 0)
                    match->pos = s;
                return r;
            }
            if (past != 0) {
                const uint32_t next = after_stop(index, r);
                if (next == QV_NONE)
                    return exhaust(phrase);
                // With the boundary at 500, r becomes 499 and the increment below makes it 500.
                r = next - 1;   // the step below moves on to it
            }
        }
        // A fresh doc starts with no bounds and no raiser, since no word is known to stand on it
        // yet.
        candidate = match_pos{};
        candidate.doc = ++r;
        raiser = QV_NONE;
    }
}

// Backward steps go by doc alone. The match receives the doc even when it is QV_NONE, and its
// context and position stay 0.
uint32_t next_term_max_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, uint32_t i, rux *index,
                                          const match_pos *candidate, const match_flags *flags)
{
    (void)flags;
    const uint32_t doc = next_term_doc_max_vterm_phrase(phrase, i, index, candidate->doc);
    if (match != nullptr) {
        *match = match_pos{};
        match->doc = doc;
    }
    return doc;
}

uint32_t next_max_match_vterm_phrase(match_pos *match, vterm_phrase *phrase, rux *index, const match_pos *start,
                                     const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    *match = match_pos{};
    const uint32_t bound = max_doc_bound_vterm(index, start, flags);
    // The start's position limits the phrase only in the start's own doc. When the bound is
    // another doc, QV_NONE matches no doc and the limit never applies.
    const uint32_t held = flags->doc == 0 || start->doc == bound ? bound : QV_NONE;
    uint32_t s;
    // s is written only when a doc is found, so it must not be read before the test below.
    const uint32_t r = max_walk(&s, phrase, index, bound, held, flags->pos != 0 ? start->pos : QV_NONE,
                                unconstrained, engine);
    if (r == QV_NONE)
        return QV_NONE;
    match->vdoc = vdoc_of(index, r);
    match->doc = r;
    if (flags->pos != 0)
        match->pos = s;
    return r;
}

void compute_cid_pos_and_pid_pos_vterm_phrase(vterm_phrase *phrase, uint32_t i, const rux *index)
{
    compute_contexts(phrase->cursors[i], walk_of(phrase, index, i));
}

// ---------------------------------------------------------------- scores and counts

void get_weight_vterm_phrase(float *weight, vterm_phrase *phrase, uint32_t doc, uint32_t df,
                             const rux_search_query *query, const rux *index)
{
    *weight = 0;
    const uint32_t n = phrase->nb_words;
    if (n == 0)
        return;
    // The phrase cannot occur more often in a doc than its scarcest word, so the least of the
    // words' counts stands in for its own.
    uint32_t m = phrase->cursors[0].tf;
    for (uint32_t i = 1; i < n; i++)
        if (phrase->cursors[i].tf < m)
            m = phrase->cursors[i].tf;
    // p estimates the chance that a doc holds the phrase, as the product of the words' separate
    // chances. Given df 9, 99 docs and a second word in 20 docs, it is 9/100 * 20/100 = 0.018. The
    // 1 added to each divisor keeps it from being zero.
    double p = 1;
    if (df > 0) {
        const double g1 = (query != nullptr ? query->global_nb_docs : 0) + 1.0;
        p = df / g1;
        for (uint32_t i = 1; i < n; i++)
            p *= phrase->fts[i] / g1;
    } else {
        rux_term_statistics statistics;
        get_term_statistics_of_rux(&statistics, index);
        const uint32_t *global_df = statistics.global_df;
        const uint32_t nb_global_df = statistics.nb_global_df, stat_docs = statistics.stat_nb_docs;
        const uint32_t nb_docs = get_nb_docs_rux(index);
        for (uint32_t i = 0; i < n; i++) {
            // Statistics that cover fewer docs than the index holds are passed over in favour of
            // the counts prepare stored for each word.
            if (stat_docs < nb_docs) {
                p *= phrase->fts[i] / (nb_docs + 1.0);
            } else {
                const uint32_t t = phrase->words[i];
                // An unknown first word makes the product, and so the weight, zero; an unknown
                // later word leaves it unchanged. A term beyond the statistics table counts as
                // held by no doc, which also gives zero.
                if (t == QV_NONE)
                    p *= i == 0 ? 0.0 : 1.0;
                else
                    p *= (t < nb_global_df ? global_df[t] : 0) / (stat_docs + 1.0);
            }
        }
    }
    double w = 0;
    // A zero p keeps the weight at 0 and avoids dividing by it. Otherwise rarer phrases weigh
    // more: p = 0.01 gives a logarithm of about 4.6, squared about 21.2, and with m = 3 a weight
    // near 64.
    if (p != 0) {
        const double l = std::log(1.0 / p);
        w = m * l * l;
    }
    if (query != nullptr && query->field_weights_given != 0) {
        const uint32_t first = phrase->cursors[0].doc;
        const uint32_t nb_docs = get_nb_docs_rux(index);
        // Stays 0, and so cancels the whole weight, unless the words' doc and the doc asked about
        // share an info id and the query has a weight table. Both docs are checked against the doc
        // count before they index anything.
        float field_weight = 0;
        if (first != QV_NONE && first < nb_docs && doc < nb_docs &&
            general_get_info_id_rux(index, first) == general_get_info_id_rux(index, doc) &&
            query->field_weights != nullptr)
            get_df_tab(query->field_weights, get_type_rux(index)[doc], &field_weight);
        w *= field_weight;
    }
    *weight = static_cast<float>(w);
}

// Judges where the cursors stand now and moves nothing, so it depends on the last movement having
// found doc. The answer is 1 or 0, not a number of occurrences: positions 9 and 10 with offsets 0
// and 1 both give start 9 and count as one match. A phrase of no words answers 1.
uint32_t get_match_count_vterm_phrase(vterm_phrase *phrase, uint32_t doc)
{
    if (phrase->nb_words == 0)
        return 1;
    const vterm_phrase_cursor &first = phrase->cursors[0];
    if (first.doc != doc || first.doc == QV_NONE || first.pos == QV_NONE)
        return 0;
    const uint32_t s = first.pos - phrase->offsets[0];
    for (uint32_t i = 1; i < phrase->nb_words; i++) {
        const vterm_phrase_cursor &c = phrase->cursors[i];
        if (c.doc != doc || c.pos == QV_NONE || c.pos - phrase->offsets[i] != s)
            return 0;
    }
    return 1;
}

// The first word's frequency stands in for the phrase's; it is 0 until the phrase has been
// initiated.
uint32_t get_ft_vterm_phrase(const vterm_phrase *phrase)
{
    return phrase->nb_words == 0 ? 0 : phrase->fts[0];
}

// An offset into the copied postings or into index->toc, depending on which of them the cursors
// walk.
uint64_t get_current_tocpos_vterm_phrase(const vterm_phrase *phrase)
{
    return phrase->nb_words == 0 ? 0 : phrase->cursors[0].cursor;
}

// Despite the return value no doc is looked up: what is delivered is the start of the first word's
// postings, and offset stays untouched when there are no words.
uint32_t first_doc_vterm_phrase(uint32_t *ignored, uint64_t *offset, vterm_phrase *phrase, const rux *index)
{
    (void)ignored;
    (void)index;
    if (offset != nullptr && phrase->nb_words != 0)
        *offset = phrase->cursors[0].start;
    return 0;
}

// The counterpart for the end of the first word's postings; vdoc is not written.
uint32_t last_doc_vterm_phrase(uint32_t *vdoc, uint64_t *offset, vterm_phrase *phrase, const rux *index)
{
    (void)vdoc;
    (void)index;
    if (offset != nullptr && phrase->nb_words != 0)
        *offset = phrase->cursors[0].end;
    return 0;
}

uint32_t add_to_ccd_vterm_phrase(vterm_phrase *phrase, rux_search_query *query)
{
    if (phrase->nb_words == 0)
        return 0;
    // The string serves as plain storage for the id path and is released on whichever return is
    // taken.
    std::string ids(sizeof(int32_t) * phrase->nb_words, '\0');
    auto *path = reinterpret_cast<int32_t *>(ids.data());
    for (uint32_t i = 0; i < phrase->nb_words; i++) {
        // A path with an unknown word in it is not added at all, not even the part before that
        // word.
        if (phrase->words[i] == QV_NONE)
            return 0;
        path[i] = static_cast<int32_t>(phrase->words[i]);
    }
    return add_ccd_path_rux_search_query(query, path, phrase->nb_words) != 0 ? 1 : 0;
}

void display_vterm_phrase(const vterm_phrase *phrase, const rux_alph *alph, FILE *file, uint32_t depth)
{
    indent(file, depth);
    fprintf(file, "(VTERM_PHRASE)(%p)\n", static_cast<const void *>(phrase));
    if (phrase == nullptr)
        return;
    for (uint32_t i = 0; i < phrase->nb_words; i++) {
        const uint32_t t = phrase->words[i];
        // An unknown word has no string to fetch, so it is printed by number with NULL, as is any
        // word when no alphabet is given.
        const char *text = alph != nullptr && t != QV_NONE ? get_string_rux_alph(alph, t) : nullptr;
        indent(file, depth + 1);
        if (text != nullptr)
            fprintf(file, "term = %u (\"%s\")\n", t, text);
        else
            fprintf(file, "term = %u (NULL)\n", t);
    }
}

// ---------------------------------------------------------------- the kind's row

namespace {

int init_slot(vterm *v)
{
    v->phrase = init_vterm_phrase();
    return v->phrase != nullptr;
}
void rm_slot(vterm *v, int32_t owner)
{
    rm_vterm_phrase(v->phrase, owner);
    // Cleared so that a second rm of the same term finds null, which rm_vterm_phrase accepts.
    v->phrase = nullptr;
}
int parse_slot(vterm *v, const char *text, rux_search_query *, rux_router *router, rux_engine *engine)
{
    return parse_vterm_phrase(v->phrase, text, router, engine);
}
int set_field_slot(vterm *v, uint32_t field)
{
    return set_field_constraint_rux_constraints(v->phrase->constraints, field);
}
int add_field_slot(vterm *v, uint32_t field)
{
    return add_field_constraint_rux_constraints(v->phrase->constraints, field);
}

}  // namespace

// The table through which a generic term reaches the phrase functions. Those that take the phrase
// first are adapted by vterm_on_part; init and rm have their own functions because they set
// v->phrase itself, and parse because it drops the query argument. Designated initialisers must
// keep the order in which the slots are declared, and a slot left out is zero-initialised.
const vterm_kind_slots vterm_phrase_slots = {
    .init = init_slot,
    .rm = rm_slot,
    .clear = vterm_on_part<&vterm::phrase, clear_vterm_phrase>,
    .parse = parse_slot,
    .set_constraints = vterm_on_part<&vterm::phrase, set_constraints_vterm_phrase>,
    .get_constraints = vterm_on_part<&vterm::phrase, get_constraints_vterm_phrase>,
    .set_field_constraint = set_field_slot,
    .add_field_constraint = add_field_slot,
    .initiate = vterm_on_part<&vterm::phrase, initiate_vterm_phrase>,
    .initiate_reverse = vterm_on_part<&vterm::phrase, initiate_reverse_vterm_phrase>,
    .next_doc_min = vterm_on_part<&vterm::phrase, next_doc_min_vterm_phrase>,
    .next_doc_max = vterm_on_part<&vterm::phrase, next_doc_max_vterm_phrase>,
    .next_doc_min_date = vterm_on_part<&vterm::phrase, next_doc_min_date_vterm_phrase>,
    .next_doc_max_date = vterm_on_part<&vterm::phrase, next_doc_max_date_vterm_phrase>,
    .next_min_match = vterm_on_part<&vterm::phrase, next_min_match_vterm_phrase>,
    .next_max_match = vterm_on_part<&vterm::phrase, next_max_match_vterm_phrase>,
    .next_hoc = vterm_on_part<&vterm::phrase, next_hoc_vterm_phrase>,
    .get_weight = vterm_on_part<&vterm::phrase, get_weight_vterm_phrase>,
    .get_match_count = vterm_on_part<&vterm::phrase, get_match_count_vterm_phrase>,
    .get_ft = vterm_on_part<&vterm::phrase, get_ft_vterm_phrase>,
    .get_current_tocpos = vterm_on_part<&vterm::phrase, get_current_tocpos_vterm_phrase>,
    .first_doc = vterm_on_part<&vterm::phrase, first_doc_vterm_phrase>,
    .last_doc = vterm_on_part<&vterm::phrase, last_doc_vterm_phrase>,
    .add_to_ccd = vterm_on_part<&vterm::phrase, add_to_ccd_vterm_phrase>,
    .display = vterm_on_part<&vterm::phrase, display_vterm_phrase>,
};
