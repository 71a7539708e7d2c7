/*
 * Runs a query's compiled pattern over one passage and hands the matches on. The apply functions
 * need the automaton as a transition table: with an engine it is taken from there and reread when
 * the query brings another automaton, without one it is read for the call. The walk fills a
 * context result, whose matches then stay there, pass one by one through an ht_result, or are
 * flushed together into the QA result. Later calls overwrite the engine's table and context
 * result, so an engine serves one passage at a time.
 */
#include "qvqa/hquery_match.h"

#include <algorithm>
#include <bit>
#include <new>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvqa/cont_result.h"
#include "qvqa/hquery.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvstd/qv_defs.h"

// The view is emptied before the automaton is checked, so a refused one leaves no states or
// transitions of its predecessor behind. The slots tested here are those the reading below goes
// through; props is optional and tested where it is used.
int hpattern_from_fso(hpattern *view, fso *f)
{
    if (view == nullptr)
        return 0;
    view->final.clear();
    view->transitions.clear();
    view->wildcard = HPATTERN_NO_WILDCARD;
    if (f == nullptr || f->slots.spaceDim == nullptr || spaceDim_fsobject(f) != HQUERY_PATTERN_BANDS ||
        f->slots.stateType == nullptr || f->slots.getTransX == nullptr || f->slots.labelsX == nullptr ||
        f->slots.arrStateX == nullptr)
        return 0;
    try {
        const uint32_t n = nbStates_fsobject(f);
        view->final.assign(n, 0);
        view->transitions.assign(n, {});
        fso_trans_iterator it(f);
        // An iterator that could not be set up is treated as lack of memory, so that it shares the
        // cleanup in the catch below.
        if (!it.ok())
            throw std::bad_alloc();
        uint32_t letters[HQUERY_PATTERN_BANDS];
        for (uint32_t s = 0; s < n; ++s) {
            view->final[s] = stateType_fsobject(f, s) != 0;
            for (void *t = it.first(s); t != nullptr; t = it.next()) {
                labelsX_fsobject(f, letters, t);
                const uint32_t to = arrStateX_fsobject(f, t);
                // The weight band holds float bits in an integer: 1.5 arrives as 0x3FC00000 and
                // must be reinterpreted, since a conversion by value would give about a billion.
                view->transitions[s].push_back(
                    {letters[0], std::bit_cast<float>(letters[1]), static_cast<int32_t>(letters[2]), to});
            }
        }
        if (f->slots.props != nullptr) {
            const props *p = f->slots.props(f);
            if (p != nullptr && p->defaults != nullptr && p->dim > 0 && p->defaults[0] != QV_NONE)
                view->wildcard = p->defaults[0];
        }
    } catch (const std::bad_alloc &) {
        view->final.clear();
        view->transitions.clear();
        return 0;
    }
    return 1;
}

hquery_match_engine *init_hquery_match_engine()
{
    auto *e = new (std::nothrow) hquery_match_engine{};
    if (e == nullptr)
        return nullptr;
    e->context = init_cont_result();
    if (e->context == nullptr) {
        delete e;
        return nullptr;
    }
    return e;
}

void rm_hquery_match_engine(hquery_match_engine *e)
{
    if (e == nullptr)
        return;
    rm_cont_result(e->context);
    delete e;
}

namespace {

fso *automaton_of(const hquery *q)
{
    return q != nullptr && q->pattern != nullptr ? q->pattern->automaton : nullptr;
}

}  // namespace

// The pointer returned leads into the engine: it holds until a call with another automaton refills
// the table or the engine is removed.
const hpattern *pattern_view_hquery(hquery_match_engine *e, const hquery *q)
{
    fso *f = automaton_of(q);
    if (e == nullptr || f == nullptr)
        return nullptr;
    // The serial tells a new automaton from an old one at a reused address.
    if (e->view_of != f || e->view_serial != f->serial) {
        // The key is dropped before the read. If the read fails, the emptied table cannot pass for
        // this automaton's on the next call, which tries again instead.
        e->view_of = nullptr;
        if (hpattern_from_fso(&e->view, f) != 1)
            return nullptr;
        e->view_of = f;
        e->view_serial = f->serial;
    }
    return &e->view;
}

// The binary search relies on local_alphabet being sorted and free of duplicates, so a term counts
// once however often the passage repeats it. With weight terms 5 and 9 weighing 1.5 and 2.0, a
// passage over {5, 7} scores 1.5. Should the two lists differ in length, the surplus entries are
// ignored.
float pattern_score_hquery_htext(const hquery *q, const htext *t)
{
    float score = 0.0f;
    if (q == nullptr || t == nullptr)
        return score;
    const std::size_t n = std::min(q->weight_terms.size(), q->weights.size());
    for (std::size_t k = 0; k < n; ++k)
        if (std::binary_search(t->local_alphabet.begin(), t->local_alphabet.end(), q->weight_terms[k]))
            score += q->weights[k];
    return score;
}

namespace {

// The first-transition walk into cr, with the table from e or read for this call.
int walk_first(cont_result *cr, const htext *t, const hquery *q, hquery_match_engine *e)
{
    // Declared out here because p may point to it until the walk is over.
    hpattern local;
    const hpattern *p = nullptr;
    if (e != nullptr) {
        p = pattern_view_hquery(e, q);
    } else if (hpattern_from_fso(&local, automaton_of(q)) == 1) {
        p = &local;
    }
    // A missing table has two meanings: a query without an automaton simply matches nothing, while
    // an automaton that could not be read is an error.
    if (p == nullptr)
        return automaton_of(q) == nullptr ? 0 : -1;
    int cut = 0;
    const int reached = apply_hpattern(cr, view_htext(t), *p, &cut, hpattern_walk::first_transition);
    // The flag is only ever raised here, so it tells of all passages walked since the engine's
    // owner last reset it.
    if (e != nullptr && cut != 0)
        e->cut = 1;
    return reached;
}

}  // namespace

int apply_hquery_pattern_new3(cont_result *cr, const htext *t, const hquery *q, hquery_match_engine *e)
{
    if (cr == nullptr || t == nullptr || q == nullptr)
        return 0;
    return walk_first(cr, t, q, e);
}

int apply_hquery_pattern(ht_result *ht, const htext *t, const hquery *q, hquery_match_engine *e)
{
    if (ht == nullptr || t == nullptr || q == nullptr)
        return 0;
    cont_result *cr = e != nullptr ? e->context : init_cont_result();
    if (cr == nullptr)
        return -1;
    clear_cont_result(cr);
    cr->doc = static_cast<uint32_t>(t->doc);
    cr->cid = static_cast<uint32_t>(t->context);
    // A negative result skips the loop below but still reaches the release of cr at the end.
    int result = walk_first(cr, t, q, e);
    // Merging clears ht, yet every match of the passage carries the passage's pattern score.
    const float pattern_score = ht->score;
    std::vector<uint32_t> ids;
    try {
        for (std::size_t k = 0; result >= 0 && k < cr->matches.size(); ++k) {
            const cont_match &m = cr->matches[k];
            // The id list carries its own end mark because add_ht_result is given no length.
            ids.assign(m.output.begin(), m.output.end());
            ids.push_back(QA_RESULT_END_OF_IDS);
            ht->score = pattern_score;
            if (add_ht_result(ht, m.score, ids.data()) != 1) {
                result = -1;
                break;
            }
            // These fields complete the match and must be in place before update_qa_result, which
            // receives ht as a whole.
            ht->start = static_cast<int32_t>(m.start);
            ht->end = static_cast<int32_t>(m.end);
            ht->passage = t;
            ht->documents_mode = q->docs_mode;
            if (ht->result != nullptr) {
                if (update_qa_result(ht->result, ht) != 1)
                    result = -1;
                clear_ht_result(ht);
                ht->score = pattern_score;
            }
        }
    } catch (const std::bad_alloc &) {
        result = -1;
    }
    // Only a context result made for this call is freed; the engine's stays, with the matches
    // still in it.
    if (e == nullptr)
        rm_cont_result(cr);
    return result;
}

int match_hquery_htext(ht_result *ht, const hquery *q, const htext *t, hquery_match_engine *e)
{
    if (ht == nullptr || q == nullptr || t == nullptr)
        return 0;
    // The order matters: ht is cleared first, then the mandatory terms are tested, and the score
    // is stored before the walk, because apply_hquery_pattern picks it up from ht and repeats it
    // on each match. A query without mandatory terms passes the test.
    clear_ht_result(ht);
    for (uint32_t term : q->plus_terms)
        if (!std::binary_search(t->local_alphabet.begin(), t->local_alphabet.end(), term))
            return 0;
    ht->score = pattern_score_hquery_htext(q, t);
    return apply_hquery_pattern(ht, t, q, e);
}

int apply_hquery_pattern_new2(qa_result *r, const htext *t, const hquery *q, const index_qa *, const qql_query *query,
                              hquery_match_engine *e)
{
    // Unlike the older path, this one has no fallback for a missing engine. Its success value is
    // 0, whether or not anything matched, so callers compare with 0 and not with 1.
    if (r == nullptr || t == nullptr || q == nullptr || e == nullptr || e->context == nullptr)
        return -1;
    cont_result *cr = e->context;
    clear_cont_result(cr);
    cr->doc = static_cast<uint32_t>(t->doc);
    cr->cid = static_cast<uint32_t>(t->context);
    const hpattern *p = pattern_view_hquery(e, q);
    if (p == nullptr)
        return automaton_of(q) == nullptr ? 0 : -1;
    int cut = 0;
    if (apply_hpattern(cr, view_htext(t), *p, &cut, hpattern_walk::every_transition) < 0)
        return -1;
    if (cut != 0)
        e->cut = 1;
    if (cr->matches.empty())
        return 0;
    if (query != nullptr && r->question.empty() && !query->ids.empty()) {
        // The stored ids end with the end mark; the question is the words before it.
        std::size_t n = query->ids.size();
        // Ids {12, 40, end mark} give a question of two words; a list holding the end mark alone
        // gives n = 0 and sets no question. This comes before the flush, so that the question is
        // known when the answers are merged.
        if (query->ids[n - 1] == QA_END_OF_IDS)
            --n;
        if (n != 0 && set_question_qa_result(r, query->ids.data(), static_cast<uint32_t>(n)) != 1)
            return -1;
    }
    if (q->docs_mode != 0)
        r->documents_mode = 1;
    return flush_cont_result_qa_result(r, cr, nullptr, nullptr) == 1 ? 0 : -1;
}
