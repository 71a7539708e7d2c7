// li_constraints: re-testing the open constraint frames of a walk node.
#include "qvkowa/li/li_constraints.h"

#include <algorithm>
#include <cstring>

#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_trigset_node.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "zade/dt_engine.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_match";
constexpr const char *kFunction = "applies_constraints";

// The call's situation, in the order the frames consult it.
enum class event { item, closing, closing_unless, nothing };

// The constraint stack bottom first over the flattened (top-first) table.
struct stack_view {
    // Borrowed from the flattened table, so the view must not outlive it. With n 3 and the words
    // C, B, A, at(0) is A, the bottom one. The index is not checked here; callers keep j below n.
    const int32_t *top_first;
    uint32_t n;
    int32_t at(uint32_t j) const { return top_first[n - 1 - j]; }
    // Positions, counts and ids are stored as signed words; this reads them back as the unsigned
    // values that were put.
    uint32_t u(uint32_t j) const { return static_cast<uint32_t>(at(j)); }
};

// The rewritten stack, bottom first.
struct writer {
    dl_tab *table;
    uint32_t n;
    // Once false it stays false and later puts do nothing, so the frame code can write freely and
    // applies_constraints tests it once at the end.
    bool ok;
    void put(int32_t v)
    {
        if (!ok)
            return;
        if (n >= table->size && dl_tab_adapt_size(table, n + 1) == 0) {
            ok = false;
            return;
        }
        table->values[n++] = v;
    }
    void put(uint32_t v) { put(static_cast<int32_t>(v)); }
    void copy(const stack_view &s, uint32_t from, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            put(s.at(from + i));
    }
};

// The sentence and paragraph arrays hold one entry past the last word; a position beyond
// them reads as the last known one.
uint32_t sentence_at(const ti *l, uint32_t pos)
{
    // With 5 words the array has 6 entries, 0 to 5, and position 9 reads entry 5. With an empty
    // array every position is in sentence 0.
    if (pos < l->word_sentence.size())
        return l->word_sentence[pos];
    return l->word_sentence.empty() ? 0 : l->word_sentence.back();
}
uint32_t paragraph_at(const ti *l, uint32_t pos)
{
    if (pos < l->word_paragraph.size())
        return l->word_paragraph[pos];
    return l->word_paragraph.empty() ? 0 : l->word_paragraph.back();
}

// Words of the frame whose marker is at j, or 0 for an entry that is no marker.
uint32_t frame_width(const stack_view &s, uint32_t j)
{
    // The width includes the marker: 1 for a bare marker, 2 for a marker with one value, 4 for a
    // marker with N, low and high.
    switch (s.at(j)) {
    case CON_SENT_OPEN:
    case CON_ORD_OPEN:
    case CON_MATCH_SEP:
    case CON_PARA_OPEN:
    case CON_BEFORE_OPEN:
    case CON_AFTER_OPEN:
    case CON_NOT_OPEN:
    case CON_NOT:
    case CON_UNLESS_OPEN:
        return 1;
    case CON_SENT:
    case CON_ORD:
    case CON_DIST_OPEN:
    case CON_PARA:
    case CON_SENTN_OPEN:
    case CON_SENTSTART_OPEN:
    case CON_SENTEND_OPEN:
    case CON_BEFORE_FIRST:
    case CON_BEFORE:
    case CON_AFTER_FIRST:
    case CON_AFTER:
        return 2;
    case CON_DIST:
    case CON_SENTN:
    case CON_SENTSTART:
    case CON_SENTEND:
        return 4;
    case CON_UNLESS_FIRST:
    case CON_UNLESS_REST:
        // Layout: marker, k, then k labels. The 64-bit sum is capped so that a huge k cannot wrap
        // to a small width; the capped width fails the caller's length check instead.
        return j + 1 < s.n ? static_cast<uint32_t>(std::min<uint64_t>(2 + uint64_t{s.u(j + 1)}, UINT32_MAX))
                           : UINT32_MAX;
    case CON_UNLESS: {
        if (j + 1 >= s.n)
            return UINT32_MAX;
        // Layout: marker, k, k labels, m, m span values, n, n item ids. With j 0, k 2, m 2 and n
        // 1, m is at 4, n at 7 and the width is 9. Each count's place is checked before it is
        // read.
        uint64_t at = uint64_t{j} + 2 + s.u(j + 1);   // m
        if (at >= s.n)
            return UINT32_MAX;
        at += 1 + s.u(static_cast<uint32_t>(at));     // n
        if (at >= s.n)
            return UINT32_MAX;
        at += 1 + s.u(static_cast<uint32_t>(at));
        return static_cast<uint32_t>(std::min<uint64_t>(at - j, UINT32_MAX));
    }
    default:
        // Width 0 tells the caller that the word starts no frame.
        return 0;
    }
}

// An item's end is one past its last word, hence end - 1. For start 3 and end 5, words 3 and 4 are
// compared.
bool in_one_sentence(const ti *l, const ti_item *it) { return sentence_at(l, it->start) == sentence_at(l, it->end - 1); }
bool in_one_paragraph(const ti *l, const ti_item *it)
{
    return paragraph_at(l, it->start) == paragraph_at(l, it->end - 1);
}

// SENTSTART_N opened by item: the window from the first position of the sentence read at the
// item's end; false when the item starts outside it.
bool open_sentstart(const ti *l, const ti_item *it, uint32_t n, uint32_t *low, uint32_t *high)
{
    const uint32_t e = it->end;
    // N reaches at least to the item's end, so the window is taken from the start of the text
    // without a look at sentences.
    if (n >= e) {
        *low = 0;
        *high = n;
        return true;
    }
    const uint32_t sentence = sentence_at(l, e);
    // r counts the positions from e back to the sentence's first, e included. The test for 0 comes
    // before the decrement, as the unsigned p would wrap.
    uint32_t r = 0;
    for (uint32_t p = e;; --p) {
        if (sentence_at(l, p) != sentence)
            break;
        ++r;
        if (p == 0)
            break;
    }
    // r exceeds e when the scan got to position 0. Otherwise, for a sentence starting at 5 and e
    // 8, r is 4 and low is 8 - 4 + 1 = 5; with N 3 the window is 5 up to, not including, 8.
    if (r > e) {
        *low = 0;
        *high = n;
    } else {
        *low = e - r + 1;
        *high = *low + n;
    }
    // Only the item's start is tested here, so its last words may lie past the window; later
    // arguments must fit whole.
    return *low <= it->start && it->start < *high;
}

// SENTEND_N opened by item: the window ending where the item's sentence ends; false when that
// sentence goes on past N positions.
bool open_sentend(const ti *l, const ti_item *it, uint32_t n, uint32_t *low, uint32_t *high)
{
    const uint32_t count = l->nb_words;
    const uint32_t s = it->start;
    if (n >= count) {
        *low = 0;
        *high = n;
        return true;
    }
    // The item starts among the last N words, so the window is those words. With 20 words, N 5 and
    // start 16 it runs from 15 up to 20.
    if (s >= count - n) {
        *low = count - n;
        *high = count;
        return true;
    }
    const uint32_t sentence = sentence_at(l, s);
    // s + n is below the word count here, because the branch above took the starts near the end.
    if (sentence_at(l, s + n) == sentence)
        return false;
    // r counts the words from s to the sentence's end. With N 5, s 8 and a sentence whose last
    // word is 10, r is 3, e is 11 and the window runs from 6 up to 11.
    uint32_t r = 0;
    while (r < n && sentence_at(l, s + r) == sentence)
        ++r;
    const uint32_t e = s + r;
    *low = e > n ? e - n : 0;
    *high = e;
    return true;
}

// The final UNLESS test: false when the exception's label sequence occurs between the first
// and the last recorded argument matches.
bool unless_holds(const stack_view &s, uint32_t j, ti *lattice, li_engine *engine)
{
    const uint32_t k = s.u(j + 1);
    // A lone CON_UNLESS_NONE means no exception sequence was collected, so there is nothing to
    // search for.
    if (k == 1 && s.at(j + 2) == CON_UNLESS_NONE)
        return true;
    const uint32_t m_at = j + 2 + k;
    const uint32_t m = s.u(m_at);
    // Spans are stored as start and end pairs; without one there is no gap to look into.
    if (m < 2)
        return true;
    uint32_t a = s.u(m_at + 1);
    uint32_t b = s.u(m_at + 2);
    // a becomes the largest start, b an end lying before it. Spans (2,3) and (6,7) give b 3 and a
    // 6, and so do the same spans in reverse order. An exception at start 4, end 5 then lies in
    // the gap and rejects.
    for (uint32_t p = 2; p + 1 < m; p += 2) {
        a = std::max(a, s.u(m_at + 1 + p));
        const uint32_t end = s.u(m_at + 2 + p);
        if (end < a)
            b = end;
    }
    dt_lent_dl labels(engine->pool);
    dt_lent_dl occurrences(engine->pool);
    dl_tab *scratch = labels.item;
    dl_tab *occ = occurrences.item;
    // Without memory the exception cannot be ruled out.
    if (scratch == nullptr || occ == nullptr || (k > scratch->size && dl_tab_adapt_size(scratch, k) == 0))
        return false;
    // The labels lie top first in memory, so they are copied into reading order before the search:
    // a sequence A, B is stored as B, A.
    for (uint32_t i = 0; i < k; ++i)
        scratch->values[i] = s.at(j + 2 + i);
    const uint32_t got = get_all_seq_pos_labels_ti(occ, k, reinterpret_cast<const uint32_t *>(scratch->values),
                                                   lattice, engine);
    // Occurrences come back as a flat list of start and end pairs, hence the step of 2.
    for (uint32_t i = 0; i + 1 < got; i += 2) {
        const uint32_t start = static_cast<uint32_t>(get_at_dl_tab(occ, i));
        const uint32_t end = static_cast<uint32_t>(get_at_dl_tab(occ, i + 1));
        if (b <= start && end <= a)
            return false;
    }
    return true;
}

// Tests the frame at j and writes its next state; false when it rejects.
bool test_frame(const stack_view &s, uint32_t j, uint32_t width, event ev, const ti_item *it, ti *l,
                li_engine *engine, writer &w)
{
    const int32_t marker = s.at(j);
    const bool item = ev == event::item;
    const bool closing = ev == event::closing;
    // The window frames compare with a window set by an earlier argument only when the
    // separator of a later match follows them.
    const bool separated = j + 4 < s.n && s.at(j + 4) == CON_MATCH_SEP;
    // Closing an UNLESS tests only the UNLESS frames; the frames around it keep their state.
    if (ev == event::closing_unless && marker != CON_UNLESS && marker != CON_UNLESS_OPEN &&
        marker != CON_UNLESS_FIRST && marker != CON_UNLESS_REST) {
        w.copy(s, j, width);
        return true;
    }
    // An OPEN frame has not yet been bound by an item; an item gives it its values and it is
    // written back under its bound marker. A rejection may leave part of a frame in w, which the
    // caller then discards.
    switch (marker) {
    case CON_MATCH_SEP:
        w.put(marker);
        return true;
    case CON_SENT_OPEN:
    case CON_PARA_OPEN: {
        // While still open, this frame rejects a closing too: it needs an item first.
        if (!item)
            return false;
        const bool sent = marker == CON_SENT_OPEN;
        if (!(sent ? in_one_sentence(l, it) : in_one_paragraph(l, it)))
            return false;
        w.put(sent ? CON_SENT : CON_PARA);
        w.put(sent ? sentence_at(l, it->start) : paragraph_at(l, it->start));
        return true;
    }
    case CON_SENT:
    case CON_PARA: {
        if (item) {
            const bool sent = marker == CON_SENT;
            if (!(sent ? in_one_sentence(l, it) : in_one_paragraph(l, it)))
                return false;
            // Later items must lie in the very sentence or paragraph that the first one recorded.
            if ((sent ? sentence_at(l, it->start) : paragraph_at(l, it->start)) != s.u(j + 1))
                return false;
        } else if (!closing) {
            // Closing an UNLESS was dealt with above, so this rejects the call that has neither an
            // item nor a closing.
            return false;
        }
        w.copy(s, j, 2);
        return true;
    }
    case CON_ORD_OPEN:
        if (!item)
            return false;
        w.put(CON_ORD);
        w.put(it->start);
        return true;
    case CON_ORD:
        if (item) {
            // Only starts are compared, and equal ones pass: after start 4, an item at 4 is
            // accepted and one at 3 is rejected.
            if (it->start < s.u(j + 1))
                return false;
            w.put(CON_ORD);
            // The latest start replaces the old one, so the next item is held to this item and not
            // to the first.
            w.put(it->start);
            return true;
        }
        if (!closing)
            return false;
        w.copy(s, j, 2);
        return true;
    case CON_DIST_OPEN:
    case CON_SENTN_OPEN: {
        const uint32_t n = s.u(j + 1);
        if (item) {
            const bool dist = marker == CON_DIST_OPEN;
            const uint32_t from = dist ? it->start : sentence_at(l, it->start);
            w.put(dist ? CON_DIST : CON_SENTN);
            w.put(n);
            // Stops at 0 where the unsigned difference would wrap. For distance 5 and an item with
            // start 10 and end 12, low is 5 and high is 11 + 5 = 16.
            w.put(from < n ? 0u : from - n);
            w.put(dist ? it->end - 1 + n : sentence_at(l, it->end) + n - 1);
            return true;
        }
        if (!closing)
            return false;
        w.copy(s, j, 2);
        return true;
    }
    case CON_DIST:
    case CON_SENTN: {
        if (!item) {
            if (!closing)
                return false;
            w.copy(s, j, 4);
            return true;
        }
        const bool dist = marker == CON_DIST;
        const uint32_t n = s.u(j + 1);
        uint32_t low = s.u(j + 2);
        uint32_t high = s.u(j + 3);
        const uint32_t reach = dist ? it->end - 1 + n : sentence_at(l, it->end) + n - 1;
        // A later argument must start inside the window, which then can only narrow. With low 5,
        // high 16 and N 5, an item with start 14 and end 15 raises low to 9, while high stays at
        // 16 because its reach is 19.
        if (separated) {
            const uint32_t t = dist ? it->start : sentence_at(l, it->start);
            if (t < low || t > high)
                return false;
            if (t > low + n)
                low = t - n;
            high = std::min(high, reach);
        } else {
            // Further items of the same argument are not tested; low stays and high follows the
            // latest item.
            high = reach;
        }
        w.put(marker);
        w.put(n);
        w.put(low);
        w.put(high);
        return true;
    }
    case CON_SENTSTART_OPEN:
    case CON_SENTEND_OPEN: {
        const uint32_t n = s.u(j + 1);
        if (item) {
            uint32_t low = 0;
            uint32_t high = 0;
            const bool start = marker == CON_SENTSTART_OPEN;
            if (!(start ? open_sentstart(l, it, n, &low, &high) : open_sentend(l, it, n, &low, &high)))
                return false;
            w.put(start ? CON_SENTSTART : CON_SENTEND);
            w.put(n);
            w.put(low);
            w.put(high);
            return true;
        }
        if (!closing)
            return false;
        w.copy(s, j, 2);
        return true;
    }
    case CON_SENTSTART:
    case CON_SENTEND:
        if (item) {
            // Both ends of the item must lie in the window, but just for a later argument; further
            // items of the argument that set it pass untested.
            if (separated && !(s.u(j + 2) <= it->start && it->end <= s.u(j + 3)))
                return false;
        } else if (!closing) {
            return false;
        }
        w.copy(s, j, 4);
        return true;
    case CON_BEFORE_OPEN:
    case CON_AFTER_OPEN:
        if (!item)
            return false;
        w.put(marker == CON_BEFORE_OPEN ? CON_BEFORE_FIRST : CON_AFTER_FIRST);
        w.put(marker == CON_BEFORE_OPEN ? it->end : it->start);
        return true;
    case CON_BEFORE_FIRST:
    case CON_AFTER_FIRST:
        // The end of the first argument fixes the position; from then on items are tested against
        // it.
        if (closing) {
            w.put(marker == CON_BEFORE_FIRST ? CON_BEFORE : CON_AFTER);
            w.put(s.at(j + 1));
            return true;
        }
        if (!item)
            return false;
        w.put(marker);
        // BEFORE follows the first argument's last item; AFTER keeps its first item.
        w.put(marker == CON_BEFORE_FIRST ? static_cast<int32_t>(it->end) : s.at(j + 1));
        return true;
    case CON_BEFORE:
        // Touching is allowed: with a stored end of 5, an item starting at 5 passes and one
        // starting at 4 does not. A call without an item passes too, unlike in the sentence and
        // order frames.
        if (item && it->start < s.u(j + 1))
            return false;
        w.copy(s, j, 2);
        return true;
    case CON_AFTER:
        // The mirror test: with a stored start of 5, an item must end at 5 or earlier.
        if (item && it->end > s.u(j + 1))
            return false;
        w.copy(s, j, 2);
        return true;
    case CON_NOT_OPEN:
    case CON_NOT:
        // An item at this place is what NOT forbids; the other events pass and leave the frame as
        // CON_NOT.
        if (item)
            return false;
        w.put(CON_NOT);
        return true;
    case CON_UNLESS_OPEN:
        // Starts the exception's label sequence with this item's label, or marks it as empty when
        // there is no item.
        w.put(CON_UNLESS_FIRST);
        w.put(1u);
        w.put(item ? static_cast<int32_t>(it->label) : CON_UNLESS_NONE);
        return true;
    case CON_UNLESS_FIRST: {
        const uint32_t k = s.u(j + 1);
        if (closing) {
            w.put(CON_UNLESS_REST);
            w.copy(s, j + 1, width - 1);
            return true;
        }
        if (!item) {
            // An event that is neither an item nor a closing drops the labels collected so far.
            w.put(CON_UNLESS_FIRST);
            w.put(1u);
            w.put(CON_UNLESS_NONE);
            return true;
        }
        w.copy(s, j, width);
        if (w.ok && k > 0 && s.at(j + 2) != CON_UNLESS_NONE) {
            // The copied count is patched in place and the label added behind: k 2 with A, B
            // becomes k 3 with A, B, C. The patch needs w.ok, since after a failed put the slot
            // may not exist. A sequence marked empty is not extended.
            w.table->values[w.n - width + 1] = static_cast<int32_t>(k + 1);
            w.put(it->label);
        }
        return true;
    }
    case CON_UNLESS_REST:
        if (!item)
            return false;
        w.put(CON_UNLESS);
        // Copies k and the labels unchanged, then adds an empty span list (m 0) and an id list
        // with this first item.
        w.copy(s, j + 1, width - 1);
        w.put(0u);
        w.put(1u);
        w.put(it->id);
        return true;
    case CON_UNLESS: {
        const uint32_t k = s.u(j + 1);
        const uint32_t m_at = j + 2 + k;
        const uint32_t m = s.u(m_at);
        const uint32_t n_at = m_at + 1 + m;
        const uint32_t n = s.u(n_at);
        if (item) {
            // Ids gather in the last list until the argument closes, when they are turned into one
            // span.
            w.copy(s, j, n_at - j);
            w.put(n + 1);
            w.copy(s, n_at + 1, n);
            w.put(it->id);
            return true;
        }
        if (closing) {
            // No item came since the last closing, so there is no span to add.
            if (n == 0) {
                w.copy(s, j, width);
                return true;
            }
            const ti_item *first = get_item_at_ti(l, s.u(n_at + 1));
            const ti_item *last = get_item_at_ti(l, s.u(n_at + n));
            if (first == nullptr || last == nullptr)
                return false;
            w.copy(s, j, m_at - j);
            // The ids give way to one span, from the first item's start to the last one's end.
            // Items (2,3) and (4,6) with m 0 leave m 2, the values 2 and 6, and n 0 for the next
            // argument.
            w.put(m + 2);
            w.copy(s, m_at + 1, m);
            w.put(first->start);
            w.put(last->end);
            w.put(0u);
            return true;
        }
        if (ev != event::closing_unless)
            return false;
        // The search runs only when the UNLESS itself closes, once the spans are known; the frame
        // is kept as it is.
        if (!unless_holds(s, j, l, engine))
            return false;
        w.copy(s, j, width);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// Gives 1 when every frame accepts the event and the node has its constraint stack, else 0. Frames
// are tested from the bottom up and their next states written to a second table, so the node is
// not touched until all have passed.
int applies_constraints(const li *, ti *lattice, const ti_item *item, const node_set *set, trigset_node *node,
                        uint32_t popped, li_engine *engine)
{
    dt_lent_dl flat(engine->pool);
    dt_lent_dl rewritten(engine->pool);
    if (flat.item == nullptr || rewritten.item == nullptr)
        return 0;
    const uint32_t n = flat_con_stack_node_set(flat.item, set, popped);
    const stack_view s{flat.item->values, n};
    // An item takes precedence over the engine's closing flags, and closing a match over closing
    // an UNLESS.
    event ev = event::nothing;
    if (item != nullptr)
        ev = event::item;
    else if (engine->closing_match)
        ev = event::closing;
    else if (engine->closing_unless)
        ev = event::closing_unless;

    writer w{rewritten.item, 0, true};
    for (uint32_t j = 0; j < n;) {
        const uint32_t width = frame_width(s, j);
        if (width == 0) {
            QV_RAISE_AT(kModule, __LINE__, kFunction, "unrecognized constraints in the stack");
            // The unknown word is skipped without being written, so the rewritten stack comes out
            // shorter and counts as changed.
            ++j;
            continue;
        }
        // test_frame reads a frame's words without bounds checks and relies on this one.
        if (width > n - j) {
            // A frame cut short by the stack's end cannot be tested.
            QV_RAISE_AT(kModule, __LINE__, kFunction, "unrecognized constraints in the stack");
            return 0;
        }
        if (!test_frame(s, j, width, ev, item, lattice, engine, w))
            return 0;
        j += width;
    }
    if (!w.ok)
        return 0;

    // The two tables run in opposite directions, so words are compared through s.at and not as
    // memory blocks.
    bool changed = w.n != n;
    for (uint32_t j = 0; !changed && j < n; ++j)
        changed = w.table->values[j] != s.at(j);
    if (!changed) {
        cp_con_stack_trigset_node(node, set, popped);
        return 1;
    }
    // Growing comes before any write to the node, so a failure here leaves its length and header
    // as they were.
    if (w.n > node->con->size && dl_tab_adapt_size(node->con, w.n) == 0)
        return 0;
    std::memcpy(node->con->values, w.table->values, sizeof(int32_t) * w.n);
    node->con_len = w.n;
    node->h.con_size = static_cast<int32_t>(w.n);
    node->h.cons_size = static_cast<int32_t>(w.n);
    // The node now holds its whole stack in its own table, bottom first, so it must not refer to
    // an earlier one as well.
    node->h.prev_con = TRIGSET_NODE_NONE;
    return 1;
}
