// The word iterator: one term's postings walked forward or backward, a patch's list of docs
// walked in their place, and the term's weight for a doc.
#include "qvix/query/vterm_word.h"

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
#include "qvix/query/vterm_phrase.h"
#include "qvix/query/vterm_postings.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using namespace qv_vterm;

namespace {

// Builds the view of the postings that the walking helpers read. It owns nothing: bytes points
// into the word's own buffer when postings are copied, otherwise into the index's toc, so it is
// made afresh for each call and must not be kept once the buffer is refilled or the word is
// removed. Skip pairs are set only for the toc, because their positions refer to it and not to a
// copied buffer.
walk walk_of(const vterm_word *word, const rux *index)
{
    walk w{};
    if (copies_postings_rux(index)) {
        w.bytes = reinterpret_cast<const unsigned char *>(word->buffer->buff);
    } else {
        w.bytes = index->toc;
        w.skip = index->skip;
    }
    w.contexts = has_contexts(index);
    w.word = QV_NONE;
    return w;
}

void indent(FILE *file, uint32_t depth)
{
    for (uint32_t i = 0; i < depth; i++)
        fputs("   ", file);
}

// All patch lists share one table, so a place is an index into that table and not into the term's
// own list. Each list ends with an entry equal to QV_NONE, which callers compare as int32_t
// because the table holds signed values.
int32_t list_entry(const rux *index, uint64_t at)
{
    return get_at_dl_tab(index->patch->doc_lists, static_cast<uint32_t>(at));
}

// A word whose walk met damage (its error raised): it gives no doc in either direction
// until prepared again. QV_NONE, for the caller to give.
[[gnu::cold, gnu::noinline]] uint32_t stop_word(vterm_word *word)
{
    broken(*word);
    // The next_doc and next_match calls test empty before they walk, so setting it here keeps
    // later calls off the damaged data. Only prepare sets it back to 0.
    word->empty = 1;
    return QV_NONE;
}

// A patch list entry as a doc into *doc (QV_NONE at the list's end): the list is outside
// data, so an entry past the documents is a damaged patch rather than a doc to look up.
// False (raised) for one.
bool list_doc(const rux *index, uint64_t at, uint32_t *doc)
{
    *doc = static_cast<uint32_t>(list_entry(index, at));
    // The end mark has to be let through first: it is no document number, yet it would fail the
    // range test and make each list look damaged at its end.
    if (*doc != QV_NONE && *doc >= get_nb_docs_rux(index)) [[unlikely]] {
        text_unless_trapped("error in patch\n");
        return false;
    }
    return true;
}

// Forward over a patch list: the first listed doc not below d the constraints accept.
uint32_t list_min(vterm_word *word, rux *index, uint32_t d, int32_t unconstrained, rux_engine *engine)
{
    // Going forward, the cursor stands one past the entry held in doc. With the list 4, 9, 15 and
    // d = 5, the loop takes 4, finds it too low, takes 9 and puts it to the constraints; if they
    // refuse it, d becomes 10 and 15 is taken next.
    for (;;) {
        if (word->doc == QV_NONE || word->doc < d) {
            uint32_t doc;
            if (!list_doc(index, word->cursor, &doc)) [[unlikely]]
                return stop_word(word);
            // The cursor is not moved past the end mark, so a later call reads the mark again and
            // gives QV_NONE again instead of running into the next term's list.
            if (doc == QV_NONE) {
                word->doc = QV_NONE;
                return QV_NONE;
            }
            word->cursor++;
            word->doc = doc;
            // A patch list names documents without occurrences, so each one counts as a single
            // occurrence when the weight is computed.
            word->tf = 1;
            continue;
        }
        int32_t past = 0;
        if (apply_rux_constraints(&past, 0, word->constraints, word->doc, unconstrained, index, engine) != 0)
            return word->doc;
        // The constraints report that no later doc can pass. The cursor is run to the end mark so
        // that the next call, finding doc at QV_NONE, does not take up the rest of the list.
        if (past != 0) {
            word->doc = QV_NONE;
            while (list_entry(index, word->cursor) != static_cast<int32_t>(QV_NONE))
                word->cursor++;
            return QV_NONE;
        }
        d = word->doc + 1;
    }
}

// Backward over a patch list: (doc, cursor) is the current entry and its place.
uint32_t list_max(vterm_word *word, rux *index, uint32_t d, int32_t unconstrained, rux_engine *engine)
{
    // Going backward, the cursor stands on the entry held in doc, unlike list_min, where it stands
    // one past it. A word set up for one direction therefore has to be initiated again before it
    // is walked in the other.
    for (;;) {
        if (word->doc == QV_NONE)
            return QV_NONE;
        if (word->doc > d) {
            // This test comes before the decrement because the entry below start belongs to
            // another list, or lies before the table when start is 0.
            if (word->cursor <= word->start) {
                word->doc = QV_NONE;
                return QV_NONE;
            }
            word->cursor--;
            if (!list_doc(index, word->cursor, &word->doc)) [[unlikely]]
                return stop_word(word);
            continue;
        }
        int32_t past = 0;
        if (apply_rux_constraints(&past, 1, word->constraints, word->doc, unconstrained, index, engine) != 0)
            return word->doc;
        // Doc 0 has nothing below it, and doc - 1 would wrap to the largest unsigned value and
        // accept the same doc range again.
        if (past != 0 || word->doc == 0) {
            word->doc = QV_NONE;
            return QV_NONE;
        }
        d = word->doc - 1;
    }
}

// What a stop report from the constraints leaves to try forward: the date-sorted boundary
// on a loaded index (QV_NONE when there is none); a builder just goes on.
uint32_t after_stop(const rux *index, uint32_t doc)
{
    if (copies_postings_rux(index))   // copied postings have no sorted boundary to jump to
        return doc + 1;
    const uint32_t boundary = sorted_boundary_vterm(index);
    if (boundary == QV_NONE)
        return QV_NONE;
    // With a boundary of 1000, a stop at doc 40 goes on at 1000, passing over the docs between
    // untested, while a stop at doc 1200 goes on at 1201. The result is always above doc, so the
    // caller's loop moves forward.
    return boundary > doc ? boundary : doc + 1;
}

// The first doc not below target the constraints accept, the cursor on it.
uint32_t min_doc(vterm_word *word, rux *index, const walk &w, uint32_t target, int32_t unconstrained,
                 rux_engine *engine)
{
    for (;;) {
        if (!advance(*word, w, target))
            return QV_NONE;
        // The doc number was decoded from the postings, so it is checked against the index before
        // the constraints, and later vdoc_of, use it to look anything up.
        if (!known_doc(index, word->doc)) [[unlikely]]
            return stop_word(word);
        int32_t past = 0;
        if (apply_rux_constraints(&past, 0, word->constraints, word->doc, unconstrained, index, engine) != 0)
            return word->doc;
        target = past != 0 ? after_stop(index, word->doc) : word->doc + 1;
        // QV_NONE is not a target to search for. It means the constraints stopped the walk and no
        // boundary is left to jump to, so the word is marked finished for later calls too.
        if (target == QV_NONE) {
            exhaust_forward(*word);
            return QV_NONE;
        }
    }
}

// The last doc not above target the constraints accept, its occurrences ready to read.
uint32_t max_doc(vterm_word *word, rux *index, const walk &w, uint32_t target, int32_t unconstrained,
                 rux_engine *engine)
{
    for (;;) {
        if (!retreat(*word, w, target))
            return QV_NONE;
        if (!known_doc(index, word->doc)) [[unlikely]]
            return stop_word(word);
        int32_t past = 0;
        if (apply_rux_constraints(&past, 1, word->constraints, word->doc, unconstrained, index, engine) != 0) {
            // Only an accepted doc is read again to make its occurrences available; a refused one
            // goes straight on to the next step back.
            if (!reread(*word, w)) [[unlikely]]
                return stop_word(word);
            return word->doc;
        }
        if (past != 0 || word->doc == 0) {
            word->doc = QV_NONE;
            return QV_NONE;
        }
        target = word->doc - 1;
    }
}

// The doc a start's cid and pos bounds hold in; QV_NONE when they hold nowhere.
uint32_t bounded_doc(const match_pos *start, const match_flags *flags, uint32_t bound)
{
    // When start names a doc but the bound has come out as another one, the cid and pos belong to
    // a doc that is not being searched. With start at doc 12 and a bound of 12 they apply; with a
    // bound of 20 they apply nowhere.
    if (flags->doc != 0 && start->doc != bound)
        return QV_NONE;
    return bound;
}

// Finds the first accepted doc that also has an occurrence at or after the start. The cid and pos
// bounds hold only in the doc named by held: with start at doc 12, pos 7, doc 12 is searched from
// 7, and if nothing is found there doc 13 and those after it are searched from 0.
uint32_t min_match(match_pos *match, vterm_word *word, rux *index, const match_pos *start,
                   const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    *match = match_pos{};
    const uint32_t bound = min_doc_bound_vterm(index, start, flags);
    if (bound == QV_NONE || word->empty != 0)
        return QV_NONE;
    // A listed doc has no postings to search, so the cid and pos bounds are not applied, and match
    // keeps the cid and pos it was reset to.
    if (word->patch_list != 0) {
        const uint32_t doc = list_min(word, index, bound, unconstrained, engine);
        if (doc != QV_NONE) {
            match->vdoc = vdoc_of(index, doc);
            match->doc = doc;
        }
        return doc;
    }
    const walk w = walk_of(word, index);
    uint32_t held = bounded_doc(start, flags, bound);
    uint32_t target = bound;
    for (;;) {
        const uint32_t doc = min_doc(word, index, w, target, unconstrained, engine);
        if (doc == QV_NONE)
            return QV_NONE;
        const bool inside = doc == held;
        if (reach(*word, w, flags->cid != 0, inside ? start->cid : 0, flags->pos != 0, inside ? start->pos : 0)) {
            match->vdoc = vdoc_of(index, doc);
            match->doc = doc;
            if (flags->cid != 0 && w.contexts)
                match->cid = word->cid;
            if (flags->pos != 0)
                match->pos = word->pos;
            return doc;
        }
        // No doc after the first one tried can be the start's doc, so the bounds are dropped for
        // the rest of the walk.
        held = QV_NONE;
        target = doc + 1;
    }
}

}  // namespace

// ---------------------------------------------------------------- life and parsing

vterm_word *init_vterm_word()
{
    auto *word = static_cast<vterm_word *>(qv_alloc0(sizeof(vterm_word)));
    if (word == nullptr)
        return nullptr;
    word->term = QV_NONE;
    word->idf_df = QV_NONE;
    word->constraints = init_term_rux_constraints();
    word->buffer = init_d_string(100);
    // If either part could not be allocated the whole word is released, so a caller gets a word
    // with both parts or null, never one that lacks constraints or a buffer.
    if (word->constraints == nullptr || word->buffer == nullptr) {
        rm_vterm_word(word, 0);
        return nullptr;
    }
    return word;
}

void rm_vterm_word(vterm_word *word, int32_t owner)
{
    if (word == nullptr)
        return;
    rm_rux_constraints(word->constraints, owner);
    free_d_string(word->buffer);
    qv_free(word);
}

void clear_vterm_word(vterm_word *word)
{
    // The constraints and the buffer are kept across a clear. Their pointers have to be saved
    // here, because the assignment that resets the other fields would overwrite them and the
    // objects would be lost.
    rux_constraints *constraints = word->constraints;
    d_string *buffer = word->buffer;
    *word = vterm_word{};
    word->term = QV_NONE;
    word->idf_df = QV_NONE;
    word->constraints = constraints;
    word->buffer = buffer;
    clear_term_rux_constraints(constraints);
    if (shrink_d_string(buffer, kKeptPostingsRoom, 100) == 0)
        clear_d_string(buffer);
}

void set_term_vterm_word(vterm_word *word, uint32_t term)
{
    // Only the id changes here. The range, the cursor and ft still belong to the previous term
    // until one of the initiate functions runs prepare.
    word->term = term;
}

namespace {

// The words the index's tokenizer cuts text into, after the case rule, as a document's text
// is cut: their number, the first of them in *first. Without a tokenizer the text is one
// word as written; 0 when memory ran out (no word).
uint32_t cut_query_word(std::string *first, const char *text, rux_router *router)
{
    *first = text;
    tokenizer_o *tk = router != nullptr ? router->tokenizer : nullptr;
    if (tk == nullptr)
        return 1;
    // Lowering works in place, so it is done on a copy; the caller's text has to stay as written
    // because set_cut_term_vterm_word looks up that form when there are several words.
    std::string lowered(text);
    to_lower_case_rux(lowered.data());
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return 0;
    uint32_t n = 0;
    for (token *got = first_token_tokenizer_o(tk, t, lowered.c_str()); got != nullptr;
         got = next_token_tokenizer_o(tk, t, lowered.c_str())) {
        // Empty tokens are passed over without being counted, since a count above 1 turns the term
        // into a phrase in parse_slot.
        if (last_c_d_string(got->text) == 0)
            continue;
        // Counting goes on after the first word is stored. If the tokenizer cuts "e-mail" at the
        // dash, first becomes "e" and the result is 2, which tells the caller that "e" alone does
        // not stand for the text.
        if (n++ == 0)
            first->assign(get_buff_d_string(got->text), last_c_d_string(got->text));
    }
    rmToken_tokenizer_o(tk, t, 0);
    return n;
}

// The term of text once cut_query_word gave its first word and their number: the word as a
// document holds it; a text cut in several words is looked up as written (the term's kind
// decides whether it is their phrase), one without a word, or without a word table, matches
// nothing.
void set_cut_term_vterm_word(vterm_word *word, const char *text, std::string *first, uint32_t words,
                             rux_router *router, rux_engine *engine)
{
    word->term = QV_NONE;
    if (words == 0 || router == nullptr || router->alph == nullptr)
        return;
    // At this point first holds only the first piece, so the full text is put back before the
    // lookup.
    if (words > 1)
        *first = text;
    word->term = get_id_rux_alph(router->alph, first->data(), 0, 1, 0, engine);   // normalises in place
}

}  // namespace

int parse_vterm_word(vterm_word *word, const char *text, rux_search_query *query, rux_router *router,
                     rux_engine *engine)
{
    (void)query;
    // A text that yields no term is not a failure: the function still returns 1, and the QV_NONE
    // left here makes prepare leave the word empty, so it matches nothing.
    word->term = QV_NONE;
    if (router == nullptr || router->alph == nullptr || text == nullptr)
        return 1;
    std::string first;
    const uint32_t words = cut_query_word(&first, text, router);
    set_cut_term_vterm_word(word, text, &first, words, router, engine);
    return 1;
}

int set_constraints_vterm_word(vterm_word *word, const rux_constraints *constraints)
{
    return copy_rux_constraints(word->constraints, constraints);
}

rux_constraints *get_constraints_vterm_word(const vterm_word *word)
{
    return word->constraints;
}

// ---------------------------------------------------------------- initiating

namespace {

// Common to both directions: 1 when there is something to walk, the fields then set for
// forward reading.
int prepare(vterm_word *word, rux *index)
{
    // The word counts as empty until a range has been accepted, so each early return below leaves
    // it giving no docs. The idf mark is reset as well, because a weight kept from an earlier term
    // or index must not be used again.
    word->empty = 1;
    word->patch_list = 0;
    word->idf_df = QV_NONE;
    word->ft = 0;
    word->cursor = word->start = word->end = 0;
    word->skip_cursor = word->skip_end = word->skip_floor = 0;
    reset_posting(*word);
    const uint32_t t = word->term;
    // A source that copies postings fills the word's own buffer, so start and cursor stay 0 and
    // end is the number of bytes loaded. The buffer's position is set back to 0 first, so the new
    // postings do not land behind those of an earlier term.
    if (const rux_source_slots *source = index->source; source != nullptr && source->copy_postings != nullptr) {
        if (t == QV_NONE || (word->ft = get_ft_rux(index, t)) == 0)
            return 0;
        set_last_char_pos_d_string(word->buffer, 0);
        const uint64_t loaded = source->copy_postings(word->buffer, index, t);
        word->end = loaded == QV_NONE ? 0 : loaded;
        word->empty = 0;
        return 1;
    }
    if (t == QV_NONE || t >= index->nb_terms)
        return 0;
    if (index->patch != nullptr) {
        // A patch takes precedence over the index: a cleared term has no docs, an unchanged one
        // falls through to the index's postings, and a term in another state is read from its
        // patch list.
        const unsigned char mark = get_term_state_rux_patch(index->patch, t);
        if (mark == RUX_PATCH_CLEARED)
            return 0;
        if (mark != RUX_PATCH_UNCHANGED) {
            const auto first = static_cast<uint32_t>(get_at_dl_tab(index->patch->term_starts, t));
            uint32_t n = 0;
            // The list's length is not stored, so it is counted up to the end mark and serves as
            // ft. A list 4, 9, 15 that begins at place 20 gives ft = 3, start = 20 and end = 23,
            // which is the place of the end mark.
            while (list_entry(index, first + n) != static_cast<int32_t>(QV_NONE))
                n++;
            word->patch_list = 1;
            word->ft = n;
            word->start = word->cursor = first;
            word->end = first + n;
            word->empty = 0;
            return 1;
        }
    }
    word->ft = index->term_df[t];
    word->start = word->cursor = index->term_toc_offset[t];
    word->skip_floor = word->skip_cursor = index->term_first_skip[t];
    // A term's postings end where the next term's begin, and the last term's end with the toc.
    // With offsets 0, 40, 95 and a toc_length of 130, term 1 covers 40 to 95 and term 2 covers 95
    // to 130. The skip range is found in the same way.
    if (t + 1 < index->nb_terms) {
        word->end = index->term_toc_offset[t + 1];
        word->skip_end = index->term_first_skip[t + 1];
    } else {
        word->end = index->toc_length;
        word->skip_end = index->nb_skip;
    }
    // The offsets are checked before a byte is read through them, and a bad range returns while
    // empty is still 1.
    if (word->start > word->end || word->end > index->toc_length) {
        overrun_unless_trapped(word->start);
        return 0;
    }
    // Skip entries are used two at a time, so both ends of the range must be even; an odd one
    // would make the walk read the second half of one pair as the first half of the next.
    if (word->skip_floor % 2 != 0 || word->skip_end % 2 != 0 || word->skip_floor > word->skip_end ||
        word->skip_end > index->nb_skip) {
        qv_fatal_unless_trapped("index corrupted v->skip_pos mod 2!=0 v->skip_pos=%d\n",
                                static_cast<int>(word->skip_floor));
        return 0;
    }
    word->empty = 0;
    return 1;
}

}  // namespace

void initiate_vterm_word(vterm_word *word, rux *index, rux_engine *engine)
{
    (void)engine;
    prepare(word, index);
}

// Sets the word up to be walked from its last doc down. prepare leaves it ready for forward
// reading, and the rest moves doc and the cursors to the far end; the next_doc_max and
// next_max_match functions rely on that state.
void initiate_reverse_vterm_word(vterm_word *word, rux *index, rux_engine *engine)
{
    (void)engine;
    if (prepare(word, index) == 0)
        return;
    if (word->patch_list != 0) {
        if (word->end == word->start) [[unlikely]] {
            text_unless_trapped("error in patch\n");
            stop_word(word);
            return;
        }
        // The end is the place of the end mark, so the last doc is one before it: a list held at
        // places 20 to 22 has end 23 and starts here at 22.
        word->cursor = word->end - 1;
        if (!list_doc(index, word->cursor, &word->doc)) [[unlikely]] {
            stop_word(word);
            return;
        }
        word->tf = 1;
        return;
    }
    if (word->end == word->start) {   // no postings: nothing to step back over
        word->empty = 1;
        return;
    }
    const uint32_t t = word->term;
    if (copies_postings_rux(index)) {
        word->doc = get_last_doc_for_term_rux(index, t);
    } else {
        // The postings are read backward from their end, so the last doc has to come from the
        // index's per-term table before anything is decoded.
        word->doc = index->term_last_doc[t];
        // This puts the skip cursor on the last pair: a range of 10 to 16 gives 14. A term without
        // pairs, say 10 to 10, would give 8, a pair of an earlier term, so it is raised to the
        // floor of 10.
        word->skip_cursor = word->skip_end > 1 ? word->skip_end - 2 : 0;
        if (word->skip_cursor < word->skip_floor)
            word->skip_cursor = word->skip_floor;
    }
    word->cursor = word->end;
}

// ---------------------------------------------------------------- movement

uint32_t next_doc_min_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t doc,
                                 int32_t unconstrained, rux_engine *engine)
{
    // Gives the first accepted doc not below doc, or QV_NONE, and writes vdoc only when one is
    // found. The word must have been initiated for forward reading. On a patch list the walk never
    // turns back: asking for a lower doc than the current one tests the current one again.
    if (word->empty != 0)
        return QV_NONE;
    const uint32_t found = word->patch_list != 0 ? list_min(word, index, doc, unconstrained, engine)
                                                 : min_doc(word, index, walk_of(word, index), doc, unconstrained, engine);
    if (found != QV_NONE && vdoc != nullptr)
        *vdoc = vdoc_of(index, found);
    return found;
}

uint32_t next_doc_max_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t doc,
                                 int32_t unconstrained, rux_engine *engine)
{
    if (word->empty != 0)
        return QV_NONE;
    const uint32_t found = word->patch_list != 0 ? list_max(word, index, doc, unconstrained, engine)
                                                 : max_doc(word, index, walk_of(word, index), doc, unconstrained, engine);
    if (found != QV_NONE && vdoc != nullptr)
        *vdoc = vdoc_of(index, found);
    return found;
}

uint32_t next_doc_min_date_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine)
{
    const uint32_t from = min_date_start_doc_vterm(index, date);
    // No doc can satisfy the date, so the word is finished as well as the call. For a patch list,
    // end is the place of the end mark, and a later forward call reads that mark and gives QV_NONE
    // again.
    if (from == QV_NONE) {
        word->doc = QV_NONE;
        word->cursor = word->end;
        return QV_NONE;
    }
    return next_doc_min_vterm_word(vdoc, word, index, from, unconstrained, engine);
}

uint32_t next_doc_max_date_vterm_word(uint32_t *vdoc, vterm_word *word, rux *index, uint32_t date,
                                      int32_t unconstrained, rux_engine *engine)
{
    const uint32_t from = max_date_start_doc_vterm(index, date);
    // Resetting doc is enough for a patch list here, because list_max returns as soon as it finds
    // doc at QV_NONE.
    if (from == QV_NONE) {
        word->doc = QV_NONE;
        return QV_NONE;
    }
    return next_doc_max_vterm_word(vdoc, word, index, from, unconstrained, engine);
}

uint32_t next_min_match_vterm_word(match_pos *match, vterm_word *word, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    // Both ways lead to min_match; the one for builders can also be called directly.
    if (copies_postings_rux(index))
        return next_min_match_from_builder_vterm_word(match, word, index, start, flags, unconstrained, engine);
    return min_match(match, word, index, start, flags, unconstrained, engine);
}

uint32_t next_min_match_from_builder_vterm_word(match_pos *match, vterm_word *word, rux *index,
                                                const match_pos *start, const match_flags *flags,
                                                int32_t unconstrained, rux_engine *engine)
{
    return min_match(match, word, index, start, flags, unconstrained, engine);   // walk_of leaves the skip pairs out
}

// The mirror of min_match: the last accepted doc with an occurrence at or before the start. With
// start at doc 12, pos 30, doc 12 is searched back from 30, and doc 11 and those below it from
// their last occurrence.
uint32_t next_max_match_vterm_word(match_pos *match, vterm_word *word, rux *index, const match_pos *start,
                                   const match_flags *flags, int32_t unconstrained, rux_engine *engine)
{
    *match = match_pos{};
    const uint32_t bound = max_doc_bound_vterm(index, start, flags);
    if (word->empty != 0)
        return QV_NONE;
    if (word->patch_list != 0) {
        const uint32_t doc = list_max(word, index, bound, unconstrained, engine);
        if (doc != QV_NONE) {
            match->vdoc = vdoc_of(index, doc);
            match->doc = doc;
        }
        return doc;
    }
    const walk w = walk_of(word, index);
    // An index without contexts has no cid to compare, so a cid bound is ignored there and
    // match->cid is left as it was reset.
    const bool by_cid = flags->cid != 0 && w.contexts;
    const bool positional = by_cid || flags->pos != 0;
    uint32_t held = bounded_doc(start, flags, bound);
    uint32_t target = bound;
    for (;;) {
        const uint32_t doc = max_doc(word, index, w, target, unconstrained, engine);
        if (doc == QV_NONE)
            return QV_NONE;
        const bool inside = doc == held;
        // When neither cid nor pos is asked for, the accepted doc is the match and its occurrences
        // are not searched. Otherwise QV_NONE stands for no upper limit, as 0 stands for no lower
        // limit in min_match.
        if (!positional ||
            reach_back(*word, w, by_cid, inside && by_cid ? start->cid : QV_NONE,
                       inside && flags->pos != 0 ? start->pos : QV_NONE)) {
            match->vdoc = vdoc_of(index, doc);
            match->doc = doc;
            if (by_cid)
                match->cid = word->cid;
            if (flags->pos != 0)
                match->pos = word->pos;
            return doc;
        }
        // Below doc 0 there is nothing to try, and doc - 1 would wrap around to the highest
        // number.
        if (doc == 0) {
            word->doc = QV_NONE;
            return QV_NONE;
        }
        held = QV_NONE;
        target = doc - 1;
    }
}

void compute_cid_pos_and_pid_pos_vterm_word(vterm_word *word, const rux *index)
{
    compute_contexts(*word, walk_of(word, index));
}

uint32_t next_hoc_vterm_word(vterm_word *word, rux *index)
{
    (void)word;
    (void)index;
    return 0;
}

// ---------------------------------------------------------------- scores and counts

namespace {

// The term's idf: from the request's global figures when df is given, else from the index's
// (or its builder's) own statistics. Depends only on the term and the query, never on the
// document, so a search computes it once per term.
double idf_of(const vterm_word *word, uint32_t df, const rux_search_query *query, const rux *index)
{
    double idf = 0;
    if (df > 0) {
        const double g = query != nullptr ? query->global_nb_docs : 0;
        // With 999 docs over the whole request and df = 10 this is log(1000 / 10), about 4.61. The
        // added 1 keeps the logarithm above zero even for a term found in each of the docs.
        idf = std::log((g + 1.0) / df);
    } else {
        rux_term_statistics statistics;
        get_term_statistics_of_rux(&statistics, index);
        const uint32_t *global_df = statistics.global_df;
        const uint32_t nb_global_df = statistics.nb_global_df, stat_docs = statistics.stat_nb_docs;
        const uint32_t nb_docs = get_nb_docs_rux(index);
        // Statistics that cover fewer docs than the index holds are out of step with it, so the
        // word's own ft is used instead. With 800 docs in the statistics, 1000 in the index and ft
        // = 10, the idf is log(1001 / 10).
        if (stat_docs < nb_docs) {
            if (word->ft != 0)
                idf = std::log((nb_docs + 1.0) / word->ft);
        } else {
            // A term beyond the end of the table counts as 0, and the idf then stays 0, which
            // avoids both a read past the table and a division by zero.
            const uint32_t gdf = word->term != QV_NONE && word->term < nb_global_df ? global_df[word->term] : 0;
            if (gdf != 0)
                idf = std::log((stat_docs + 1.0) / gdf);
        }
    }
    return idf;
}

}  // namespace

void get_weight_vterm_word(float *weight, vterm_word *word, uint32_t doc, uint32_t df,
                           const rux_search_query *query, const rux *index)
{
    *weight = 0;
    // The tf belongs to the doc the word now stands on, so any other doc weighs 0. A caller has to
    // move the word to the doc before asking for its weight.
    if (word->doc == QV_NONE || doc != word->doc)
        return;
    // The idf is kept with the df it was computed from, so scoring many docs takes the logarithm
    // once. Only a change of df or a new prepare has it computed again, not a change of query.
    if (word->idf_df != df) {
        word->idf = idf_of(word, df, query, index);
        word->idf_df = df;
    }
    const double idf = word->idf;
    // An idf of 2 and a tf of 3 weigh 2 * 2 * 3 = 12, and a field weight of 0.5 brings that to 6.
    // When field weights are announced but the table or the docs' fields are null, the factor
    // stays 0 and so does the weight.
    double w = idf * idf * word->tf;
    if (query != nullptr && query->field_weights_given != 0) {
        float field_weight = 0;
        const uint32_t *fields = get_type_rux(index);
        if (fields != nullptr && query->field_weights != nullptr)
            get_df_tab(query->field_weights, fields[word->doc], &field_weight);
        w *= field_weight;
    }
    *weight = static_cast<float>(w);
}

uint32_t get_match_count_vterm_word(vterm_word *word, uint32_t doc)
{
    // This tells whether the word stands on doc, as 1 or 0; it is not the number of occurrences,
    // which is in tf.
    return word->doc != QV_NONE && word->doc == doc ? 1 : 0;
}

uint32_t get_ft_vterm_word(const vterm_word *word)
{
    // The value is the one prepare set: the index's document count for the term, or the length of
    // the patch list when a patch replaces the postings.
    return word->ft;
}

uint64_t get_current_tocpos_vterm_word(const vterm_word *word)
{
    return word->cursor;
}

// Only the offset is supplied; the first doc is not decoded, and the result is QV_NONE in each
// case. When the term is not in the index, offset is left as the caller had it.
uint32_t first_doc_vterm_word(uint32_t *ignored, uint64_t *offset, vterm_word *word, const rux *index)
{
    (void)ignored;
    if (offset != nullptr) {
        if (copies_postings_rux(index))
            *offset = word->start;
        else if (word->term != QV_NONE && word->term < index->nb_terms)
            *offset = index->term_toc_offset[word->term];
    }
    return QV_NONE;
}

uint32_t last_doc_vterm_word(uint32_t *vdoc, uint64_t *offset, vterm_word *word, const rux *index)
{
    uint32_t last = QV_NONE;
    if (copies_postings_rux(index)) {
        last = word->term != QV_NONE ? get_last_doc_for_term_rux(index, word->term) : 0;
    } else if (word->term != QV_NONE && word->term < index->nb_terms) {
        last = index->term_last_doc[word->term];
    }
    // A last of QV_NONE, or one past the documents, has no id to look up, so the range test comes
    // before the lookup and vdoc is given QV_NONE.
    if (vdoc != nullptr)
        *vdoc = last < get_nb_docs_rux(index) ? general_get_info_id_rux(index, last) : QV_NONE;
    // The end comes from prepare, so the word has to be initiated before this offset means
    // anything.
    if (offset != nullptr)
        *offset = word->end;
    return last;
}

uint32_t add_to_ccd_vterm_word(vterm_word *word, rux_search_query *query)
{
    if (word->term == QV_NONE)
        return 0;
    const auto id = static_cast<int32_t>(word->term);
    // A single word is a path of one term id. The result is the number of paths added, 0 when the
    // call fails.
    return add_ccd_path_rux_search_query(query, &id, 1) != 0 ? 1 : 0;
}

void display_vterm_word(const vterm_word *word, const rux_alph *alph, FILE *file, uint32_t depth)
{
    indent(file, depth);
    fprintf(file, "(VTERM_WORD)(%p)\n", static_cast<const void *>(word));
    if (word == nullptr)
        return;
    const char *text = alph != nullptr && word->term != QV_NONE ? get_string_rux_alph(alph, word->term) : nullptr;
    indent(file, depth + 1);
    if (text != nullptr)
        fprintf(file, "term = %u (\"%s\")\n", word->term, text);
    else
        fprintf(file, "term = %u (NULL)\n", word->term);
}

// ---------------------------------------------------------------- the kind's row

namespace {

int init_slot(vterm *v)
{
    v->word = init_vterm_word();
    return v->word != nullptr;
}
void rm_slot(vterm *v, int32_t owner)
{
    rm_vterm_word(v->word, owner);
    // The pointer is cleared so that the vterm does not go on holding a released word.
    v->word = nullptr;
}
// A word the index's tokenizer cuts in several (joined by a dash, say) is searched as the
// phrase of them, as the documents hold them. The text is cut once: the count decides the
// kind and the first word is the term.
int parse_slot(vterm *v, const char *text, rux_search_query *query, rux_router *router, rux_engine *engine)
{
    // A null text cannot be turned into a std::string, so it is passed on before the cut to
    // parse_vterm_word, which accepts null and leaves the term at QV_NONE.
    if (text == nullptr)
        return parse_vterm_word(v->word, text, query, router, engine);
    std::string first;
    const uint32_t words = cut_query_word(&first, text, router);
    if (words > 1) {
        // The kind changes before the phrase parser runs, so from here on v is handled as a
        // phrase, even if that parse fails, and its word part is left as it was.
        v->kind = VTERM_PHRASE;
        return vterm_phrase_slots.parse(v, text, query, router, engine);
    }
    set_cut_term_vterm_word(v->word, text, &first, words, router, engine);
    return 1;
}
int set_field_slot(vterm *v, uint32_t field)
{
    return set_field_constraint_rux_constraints(v->word->constraints, field);
}
int add_field_slot(vterm *v, uint32_t field)
{
    return add_field_constraint_rux_constraints(v->word->constraints, field);
}

}  // namespace

// The table through which a vterm of this kind reaches the functions above. Most rows pass the
// vterm's word part straight to a function; parse takes the whole vterm because it may change its
// kind. The designated initializers must follow the order in which the struct declares its
// members.
const vterm_kind_slots vterm_word_slots = {
    .init = init_slot,
    .rm = rm_slot,
    .clear = vterm_on_part<&vterm::word, clear_vterm_word>,
    .parse = parse_slot,
    .set_constraints = vterm_on_part<&vterm::word, set_constraints_vterm_word>,
    .get_constraints = vterm_on_part<&vterm::word, get_constraints_vterm_word>,
    .set_field_constraint = set_field_slot,
    .add_field_constraint = add_field_slot,
    .initiate = vterm_on_part<&vterm::word, initiate_vterm_word>,
    .initiate_reverse = vterm_on_part<&vterm::word, initiate_reverse_vterm_word>,
    .next_doc_min = vterm_on_part<&vterm::word, next_doc_min_vterm_word>,
    .next_doc_max = vterm_on_part<&vterm::word, next_doc_max_vterm_word>,
    .next_doc_min_date = vterm_on_part<&vterm::word, next_doc_min_date_vterm_word>,
    .next_doc_max_date = vterm_on_part<&vterm::word, next_doc_max_date_vterm_word>,
    .next_min_match = vterm_on_part<&vterm::word, next_min_match_vterm_word>,
    .next_max_match = vterm_on_part<&vterm::word, next_max_match_vterm_word>,
    .next_hoc = vterm_on_part<&vterm::word, next_hoc_vterm_word>,
    .get_weight = vterm_on_part<&vterm::word, get_weight_vterm_word>,
    .get_match_count = vterm_on_part<&vterm::word, get_match_count_vterm_word>,
    .get_ft = vterm_on_part<&vterm::word, get_ft_vterm_word>,
    .get_current_tocpos = vterm_on_part<&vterm::word, get_current_tocpos_vterm_word>,
    .first_doc = vterm_on_part<&vterm::word, first_doc_vterm_word>,
    .last_doc = vterm_on_part<&vterm::word, last_doc_vterm_word>,
    .add_to_ccd = vterm_on_part<&vterm::word, add_to_ccd_vterm_word>,
    .display = vterm_on_part<&vterm::word, display_vterm_word>,
};
