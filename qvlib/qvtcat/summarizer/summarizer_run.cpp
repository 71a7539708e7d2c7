// The summary run and its pickers. Weights compare as unsigned numbers, except that the
// excluded weight (-1 stored unsigned) always ranks lowest: it must never win a paragraph or
// the weight order just because its bit pattern is the largest.
#include "qvtcat/summarizer/summarizer_run.h"

#include <algorithm>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/keyed_heaps.h"

namespace {

// Tests of the sentence special codes, in the pickers' words.
enum : int {
    TEST_LEAD = 1,
    TEST_CONTINUATION = 2,
    TEST_FORCED = 3,
    TEST_FREE_STANDING = 4,
    TEST_NOT_EXCLUDED = 5,
    TEST_CAN_PRECEDE = 6,
};

uint32_t weight_of(const summarizer_pick_view *view, uint32_t sentence)
{
    return uint32_t(get_at_dl_tab(view->weights, sentence));
}

int64_t rank_of(const summarizer_pick_view *view, uint32_t sentence)
{
    return rank_weight_summarizer(weight_of(view, sentence));
}

bool passes(const summarizer_pick_view *view, int test, uint32_t sentence)
{
    return sentence < view->nb_sentences && view->test(view->tests, test, sentence) != 0;
}

bool full(const summarizer_pick_view *view, uint32_t N)
{
    return view->nb_selected >= N;
}

// Paragraph p as (first, last) clipped to the document; false when absent or empty.
bool paragraph_bounds(const summarizer_pick_view *view, uint32_t p, uint32_t *first, uint32_t *last)
{
    if (p >= view->nb_paragraphs)
        return false;
    uint32_t f = uint32_t(get_at_dl_tab(view->paragraphs, 2 * p));
    uint32_t l = uint32_t(get_at_dl_tab(view->paragraphs, 2 * p + 1));
    if (f == uint32_t(SUMMARIZER_PARAGRAPH_END) || f >= view->nb_sentences)
        return false;
    l = std::min(l, view->nb_sentences - 1);
    if (l < f)
        return false;
    *first = f;
    *last = l;
    return true;
}

// The heaviest sentence after first in [first, last] that strictly beats first's weight;
// QV_NONE when none does.
uint32_t best_after_first(const summarizer_pick_view *view, uint32_t first, uint32_t last)
{
    int64_t best = rank_of(view, first);
    uint32_t found = QV_NONE;
    for (uint32_t s = first + 1; s <= last; s++) {
        if (rank_of(view, s) > best) {
            best = rank_of(view, s);
            found = s;
        }
    }
    return found;
}

// A best sentence that cannot stand alone comes with the one or two sentences it leans on.
void add_with_predecessors(summarizer_pick_view *view, uint32_t N, uint32_t e)
{
    if (!passes(view, TEST_NOT_EXCLUDED, e) || e == 0)
        return;
    if (passes(view, TEST_CAN_PRECEDE, e - 1)) {
        add_sent_to_view_summarizer(view, N, e - 1);
        add_sent_to_view_summarizer(view, N, e);
    } else if (e >= 2 && passes(view, TEST_NOT_EXCLUDED, e - 1) && passes(view, TEST_CAN_PRECEDE, e - 2)) {
        add_sent_to_view_summarizer(view, N, e - 2);
        add_sent_to_view_summarizer(view, N, e - 1);
        add_sent_to_view_summarizer(view, N, e);
    }
}

void pick_forced(summarizer_pick_view *view, uint32_t N)
{
    for (uint32_t i = 0; i < view->nb_sentences && !full(view, N); i++)
        if (passes(view, TEST_FORCED, i))
            add_sent_to_view_summarizer(view, N, i);
}

void pick_first_paragraph(summarizer_pick_view *view, uint32_t N)
{
    uint32_t first = 0, last = 0;
    if (full(view, N) || !paragraph_bounds(view, 0, &first, &last))
        return;
    int64_t w0 = rank_of(view, 0);
    uint32_t e = best_after_first(view, 0, last);
    int64_t best = e == QV_NONE ? w0 : rank_of(view, e);
    if (best < w0 + view->weight_margin || w0 >= 30) {
        if (passes(view, TEST_FREE_STANDING, 0)) {
            add_sent_to_view_summarizer(view, N, 0);
            if (view->nb_sentences >= 2 && passes(view, TEST_CONTINUATION, 1))
                add_sent_to_view_summarizer(view, N, 1);
        }
    }
    if (e == QV_NONE || e == 0)
        return;
    if (passes(view, TEST_FREE_STANDING, e)) {
        add_sent_to_view_summarizer(view, N, e);
        if (passes(view, TEST_CONTINUATION, e + 1))
            add_sent_to_view_summarizer(view, N, e + 1);
    } else {
        add_with_predecessors(view, N, e);
    }
}

void pick_leads(summarizer_pick_view *view, uint32_t N)
{
    for (uint32_t i = 0; i < view->nb_sentences && !full(view, N); i++) {
        if (!passes(view, TEST_LEAD, i))
            continue;
        add_sent_to_view_summarizer(view, N, i);
        for (uint32_t j = i + 1; j < view->nb_sentences && !full(view, N) && passes(view, TEST_CONTINUATION, j); j++)
            add_sent_to_view_summarizer(view, N, j);
    }
}

void pick_second_paragraph(summarizer_pick_view *view, uint32_t N)
{
    uint32_t c = 0, last = 0;
    if (full(view, N) || view->nb_paragraphs < 2 || !paragraph_bounds(view, 1, &c, &last))
        return;
    int64_t wc = rank_of(view, c);
    uint32_t f = best_after_first(view, c, last);
    int64_t best = f == QV_NONE ? wc : rank_of(view, f);
    if (best < wc + view->weight_margin && wc >= 10 && passes(view, TEST_FREE_STANDING, c))
        add_sent_to_view_summarizer(view, N, c);
    if (f == QV_NONE)
        return;
    if (passes(view, TEST_FREE_STANDING, f))
        add_sent_to_view_summarizer(view, N, f);
    else
        add_with_predecessors(view, N, f);
}

void pick_by_weight(summarizer_pick_view *view, uint32_t N)
{
    if (full(view, N) || view->heap == nullptr)
        return;
    clear_long_info_heap(view->heap);
    for (uint32_t i = 0; i < view->nb_sentences; i++) {
        int64_t rank = rank_of(view, i);  // -1 for excluded: key 0, below every weight
        uint32_t key = uint32_t(std::min<int64_t>(rank, int64_t(UINT32_MAX) - 1) + 1);
        if (push_long_info_heap(view->heap, key, int32_t(i)) == 0)
            return;  // memory error already raised
    }
    while (!eo_long_info_heap(view->heap) && !full(view, N)) {
        int32_t info = 0;
        pop_long_info_heap(view->heap, &info);
        uint32_t c = uint32_t(info);
        if (passes(view, TEST_FREE_STANDING, c)) {
            add_sent_to_view_summarizer(view, N, c);
        } else if (passes(view, TEST_NOT_EXCLUDED, c) && c > 0 && passes(view, TEST_CAN_PRECEDE, c - 1)
                   && N - view->nb_selected >= 2) {
            add_sent_to_view_summarizer(view, N, c - 1);
            add_sent_to_view_summarizer(view, N, c);
        }
    }
    clear_long_info_heap(view->heap);
}

}  // namespace

int add_sent_to_view_summarizer(summarizer_pick_view *view, uint32_t N, uint32_t sentence)
{
    if (view->nb_selected >= N || sentence >= view->nb_sentences)
        return 0;
    const int32_t *selected = get_pointer_dl_tab(view->selection);
    for (uint32_t i = 0; i < view->nb_selected; i++)
        if (uint32_t(selected[i]) == sentence)
            return 0;
    if (set_at_dl_tab(view->selection, view->nb_selected, int32_t(sentence)) == nullptr)
        return 0;  // memory error already raised
    view->nb_selected++;
    return 1;
}

uint32_t select_sentences_summarizer(summarizer_pick_view *view, uint32_t N)
{
    view->nb_selected = 0;
    pick_forced(view, N);
    pick_first_paragraph(view, N);
    pick_leads(view, N);
    pick_second_paragraph(view, N);
    pick_by_weight(view, N);
    return view->nb_selected;
}
