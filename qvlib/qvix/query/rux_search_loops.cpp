// The search loops: one merge pass written once for both reading directions and both
// steppings (by document, by minimal or maximal match), run per term from the rarest up
// into two accumulators used alternately; the hit estimate; the entry's alerts and dispatch.
#include "qvix/query/rux_search_loops.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "qvix/query/accumulator.h"
#include "qvix/query/bsearch_algorithm.h"
#include "qvix/query/proximity_info.h"
#include "qvix/qlang/query_mapping.h"
#include "qvix/index/query_speller.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_result_side.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/index/rux_source.h"
#include "qvix/query/vterm.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Read by every worker, written once at start: atomic so that no order of the two is a race.
std::atomic<int32_t> accumulator_size{RUX_DEFAULT_ACCUMULATOR_SIZE};

const char kMappingAlert[] = "MAPPING";
const char kSpellingAlert[] = "SPELLING";

// What distinguishes the four loops.
struct loop_kind {
    bool reverse;     // decreasing virtual documents, iterators read backward
    bool by_match;    // steps by minimal (maximal) match instead of by document
    bool proximity;   // may record positions for the proximity scores
};

constexpr loop_kind kForward{false, false, true};
constexpr loop_kind kForwardMatch{false, true, false};
constexpr loop_kind kReverse{true, false, false};
constexpr loop_kind kReverseMatch{true, true, false};

// One query term as the run orders it: it keeps its own number, type and global
// frequency whatever its place.
struct run_term {
    vterm *v;
    uint32_t number;      // the query's term number
    uint32_t type;
    uint32_t global_ft;   // 0: the index's own statistics
    uint32_t ft;
};

// Where a term stands: its current doc and that doc's virtual document (QV_NONE: run out).
struct term_at {
    uint32_t doc;
    uint32_t vdoc;
};

class loop_run {
  public:
    loop_run(const loop_kind &kind, rux_result *result, rux_search_query *query, rux *index, rux_engine *engine)
        : kind_(kind), result_(result), query_(query), index_(index), engine_(engine)
    {
    }
    ~loop_run()
    {
        rm_accumulator(accs_[0], 0);
        rm_accumulator(accs_[1], 0);
        qv_free(terms_);
    }
    loop_run(const loop_run &) = delete;
    loop_run &operator=(const loop_run &) = delete;

    int run();

  private:
    // One term's merge pass from source_ into target_.
    struct pass {
        run_term *t;
        term_at at;
        uint64_t start_pos;
        uint64_t n;      // postings stepped over
        uint64_t e;      // the same plus those the constraints refused on the way
        double g;        // new virtual documents, counted then estimated
        double p;        // chance that a skipped posting was already held, once T is full
    };

    bool prepare();
    void order_terms();
    void merge_term(run_term &t);
    bool fill_until_full(pass &ps);
    void merge_when_full(pass &ps);
    void new_entries_only(pass &ps);
    void absorb_last_vdoc(pass &ps);
    void extrapolate(pass &ps, bool with_p);

    bool before(uint32_t a, uint32_t b) const { return kind_.reverse ? a > b : a < b; }
    // How far the reading went from one posting-file position to another.
    int64_t ahead(uint64_t from, uint64_t to) const
    {
        return kind_.reverse ? static_cast<int64_t>(from) - static_cast<int64_t>(to)
                             : static_cast<int64_t>(to) - static_cast<int64_t>(from);
    }
    static term_at found(uint32_t doc, uint32_t vdoc)
    {
        return doc == QV_NONE ? term_at{QV_NONE, QV_NONE} : term_at{doc, vdoc};
    }
    term_at start_term(run_term &t);
    term_at step_term(run_term &t, uint32_t doc);
    term_at jump_term(run_term &t, uint32_t vdoc);
    term_at match_from(run_term &t, uint32_t doc);
    void step_counted(pass &ps);
    uint64_t end_of_postings(run_term &t);
    uint64_t end_of_range(run_term &t);

    uint32_t source_next() const { return source_->vdocs[source_->cursor]; }
    bool source_left() const { return source_->cursor < source_->count; }
    bool target_full() const { return target_->count >= capacity_; }
    void copy_source(uint32_t n);
    void copy_source_before(uint32_t vdoc);
    void merge_with_source(pass &ps);
    void append_new(pass &ps);

    const loop_kind kind_;
    rux_result *result_;
    rux_search_query *query_;
    rux *index_;
    rux_engine *engine_;
    uint32_t capacity_ = 0;
    uint32_t nb_docs_ = 0;
    uint32_t nb_vdocs_ = 0;
    const uint32_t *first_doc_ = nullptr;
    const uint32_t *fields_ = nullptr;
    bool date_mode_ = false;
    bool date_start_ = false;
    accumulator *accs_[2] = {nullptr, nullptr};
    accumulator *source_ = nullptr;
    accumulator *target_ = nullptr;
    run_term *terms_ = nullptr;
    uint32_t nb_terms_ = 0;
    proximity_info *prox_ = nullptr;   // while positions are recorded
    bool prox_failed_ = false;
    double total_ = 0;
};

// ---------------------------------------------------------------- term movement

term_at loop_run::match_from(run_term &t, uint32_t doc)
{
    match_pos start{};
    start.vdoc = doc < nb_docs_ ? general_get_info_id_rux(index_, doc) : nb_vdocs_;
    start.doc = doc;
    match_flags flags{};
    flags.vdoc = 1;
    flags.doc = 1;
    match_pos match{};
    const uint32_t got = kind_.reverse ? next_max_match_vterm(&match, t.v, index_, &start, &flags, 0, engine_)
                                       : next_min_match_vterm(&match, t.v, index_, &start, &flags, 0, engine_);
    return found(got, match.vdoc);
}

term_at loop_run::start_term(run_term &t)
{
    const rux_constraints *c = query_->constraints;
    uint32_t vdoc = QV_NONE;
    uint32_t doc;
    if (!kind_.reverse) {
        if (date_start_)
            doc = kind_.by_match ? next_min_date_match_vterm(&vdoc, t.v, index_, c->from_date, 0, engine_)
                                 : next_doc_min_date_vterm(&vdoc, t.v, index_, c->from_date, 0, engine_);
        else if (kind_.by_match)
            return match_from(t, 0);
        else
            doc = next_doc_min_vterm(&vdoc, t.v, index_, 0, 0, engine_);
    } else {
        if (date_start_)
            doc = kind_.by_match ? next_max_date_match_vterm(&vdoc, t.v, index_, c->to_date, 0, engine_)
                                 : next_doc_max_date_vterm(&vdoc, t.v, index_, c->to_date, 0, engine_);
        else if (kind_.by_match) {
            match_pos start{};
            const match_flags none{};   // no bound: the last match of all
            match_pos match{};
            doc = next_max_match_vterm(&match, t.v, index_, &start, &none, 0, engine_);
            vdoc = match.vdoc;
        } else
            doc = next_doc_max_vterm(&vdoc, t.v, index_, nb_docs_ == 0 ? 0 : nb_docs_ - 1, 0, engine_);
    }
    return found(doc, vdoc);
}

term_at loop_run::step_term(run_term &t, uint32_t doc)
{
    if (kind_.reverse && doc == 0)
        return found(QV_NONE, QV_NONE);
    const uint32_t next = kind_.reverse ? doc - 1 : doc + 1;
    if (kind_.by_match)
        return match_from(t, next);
    uint32_t vdoc = QV_NONE;
    const uint32_t got = kind_.reverse ? next_doc_max_vterm(&vdoc, t.v, index_, next, 0, engine_)
                                       : next_doc_min_vterm(&vdoc, t.v, index_, next, 0, engine_);
    return found(got, vdoc);
}

// To the first (reverse: last) doc of a virtual document. The jump keeps the constraints:
// a doc of the right virtual document in a field the term may not match must not score.
term_at loop_run::jump_term(run_term &t, uint32_t vdoc)
{
    uint32_t target;
    if (!kind_.reverse)
        target = first_doc_[vdoc];
    else
        target = last_doc_of_table_vterm(first_doc_, nb_vdocs_, nb_docs_, vdoc);
    if (kind_.by_match)
        return match_from(t, target);
    uint32_t got_vdoc = QV_NONE;
    const uint32_t got = kind_.reverse ? next_doc_max_vterm(&got_vdoc, t.v, index_, target, 0, engine_)
                                       : next_doc_min_vterm(&got_vdoc, t.v, index_, target, 0, engine_);
    return found(got, got_vdoc);
}

// Steps past the current doc, counting the posting and the refusals met on the way.
void loop_run::step_counted(pass &ps)
{
    rux_constraints *c = get_constraints_vterm(ps.t->v);
    rux_constraints_stat *stat = c != nullptr ? c->stat : nullptr;
    if (stat != nullptr)
        clear_rux_constraints_stat(stat);
    ps.at = step_term(*ps.t, ps.at.doc);
    ps.n++;
    ps.e += 1 + (stat != nullptr ? stat->rejected : 0);
}

// Where the reading of the term's postings ends: after its last posting (reverse: at its first).
uint64_t loop_run::end_of_postings(run_term &t)
{
    uint64_t end = get_current_tocpos_vterm(t.v);
    if (kind_.reverse)
        first_doc_vterm(nullptr, &end, t.v, index_);
    else
        last_doc_vterm(nullptr, &end, t.v, index_);
    return end;
}

// Where the date range ends in the postings; moves the term, so only once its pass is over.
uint64_t loop_run::end_of_range(run_term &t)
{
    if (!date_mode_)
        return end_of_postings(t);
    const rux_constraints *c = query_->constraints;
    uint32_t vdoc = QV_NONE;
    uint32_t doc;
    if (!kind_.reverse)
        doc = c->to_date >= UINT32_MAX ? QV_NONE
                                       : next_doc_min_date_vterm(&vdoc, t.v, index_, c->to_date + 1, 1, engine_);
    else
        doc = next_doc_max_date_vterm(&vdoc, t.v, index_, c->from_date, 1, engine_);
    return doc == QV_NONE ? end_of_postings(t) : get_current_tocpos_vterm(t.v);
}

// ---------------------------------------------------------------- accumulator steps

void loop_run::copy_source(uint32_t n)
{
    if (n == 0)
        return;
    copy_accumulator(target_, target_->cursor, source_, source_->cursor, n);
    source_->cursor += n;
}

void loop_run::copy_source_before(uint32_t vdoc)
{
    uint32_t n = 0;
    while (source_->cursor + n < source_->count && before(source_->vdocs[source_->cursor + n], vdoc))
        n++;
    copy_source(n);
}

// The term matches the source's next virtual document: one more hit, its weight added.
void loop_run::merge_with_source(pass &ps)
{
    run_term &t = *ps.t;
    float w = 0;
    get_weight_vterm(&w, t.v, ps.at.doc, t.global_ft, query_, index_);
    copy_source(1);
    const uint32_t entry = target_->cursor - 1;
    target_->relevancy[entry] = static_cast<float>(static_cast<double>(target_->relevancy[entry]) + w);
    target_->hits[entry]++;
    if (t.type < target_->nb_types)
        get_buff_d_string(target_->rows)[static_cast<uint64_t>(entry) * target_->nb_types + t.type] = '1';
    if (prox_ != nullptr)
        add_proximity_info_for_doc(prox_, target_->prox_slots[entry], fields_ != nullptr ? fields_[ps.at.doc] : 0,
                                   t.number, ps.at.doc, t.v, index_, engine_);
    step_counted(ps);
}

// The term's virtual document is not in the source: a new entry, or one more doc of the
// entry made last (one hit per term and virtual document).
void loop_run::append_new(pass &ps)
{
    run_term &t = *ps.t;
    float w = 0;
    get_weight_vterm(&w, t.v, ps.at.doc, t.global_ft, query_, index_);
    const bool same = target_->cursor > 0 && target_->vdocs[target_->cursor - 1] == ps.at.vdoc;
    const int made = append_accumulator(target_, ps.at.vdoc, same ? 0 : 1, t.type, nullptr, w);
    const uint32_t entry = target_->cursor - 1;
    const uint32_t field = fields_ != nullptr ? fields_[ps.at.doc] : 0;
    if (made != 0) {
        target_->count++;
        ps.g += 1;
        if (prox_ != nullptr) {
            const uint32_t slot = add_proximity_info_for_doc(prox_, QV_NONE, field, t.number, ps.at.doc, t.v, index_,
                                                             engine_);
            if (slot == QV_NONE) {
                // Scores from partial positions would mislead: relevancy stays the sum of weights.
                prox_ = nullptr;
                prox_failed_ = true;
                accs_[0]->prox_info = nullptr;
                accs_[1]->prox_info = nullptr;
            } else {
                target_->prox_slots[entry] = slot;
            }
        }
    } else if (prox_ != nullptr && same) {
        add_proximity_info_for_doc(prox_, target_->prox_slots[entry], field, t.number, ps.at.doc, t.v, index_,
                                   engine_);
    }
    step_counted(ps);
}

// Further docs of the virtual document entered last still add their weight once the
// accumulator is full: a document's score must not depend on where the capacity fell.
void loop_run::absorb_last_vdoc(pass &ps)
{
    while (ps.at.doc != QV_NONE && target_->cursor > 0 && target_->vdocs[target_->cursor - 1] == ps.at.vdoc)
        append_new(ps);
}

// ---------------------------------------------------------------- the merge pass

// Source and term merged while the target has room. True when the pass is over.
bool loop_run::fill_until_full(pass &ps)
{
    while (!target_full()) {
        if (!source_left()) {
            if (ps.at.doc == QV_NONE)
                return true;
            new_entries_only(ps);
            return true;
        }
        if (ps.at.doc == QV_NONE) {
            copy_source(source_->count - source_->cursor);
            return true;
        }
        const uint32_t s = source_next();
        if (before(s, ps.at.vdoc))
            copy_source_before(ps.at.vdoc);
        else if (s == ps.at.vdoc)
            merge_with_source(ps);
        else
            append_new(ps);
    }
    absorb_last_vdoc(ps);
    if (!source_left()) {
        if (ps.at.doc != QV_NONE)
            extrapolate(ps, false);
        return true;
    }
    if (ps.at.doc == QV_NONE) {
        copy_source(source_->count - source_->cursor);
        return true;
    }
    return false;
}

// The source is exhausted: the term's virtual documents are all new.
void loop_run::new_entries_only(pass &ps)
{
    while (ps.at.doc != QV_NONE && !target_full())
        append_new(ps);
    absorb_last_vdoc(ps);
    if (ps.at.doc != QV_NONE)
        extrapolate(ps, false);
}

// The target is full and the source still has entries. The term can add no
// virtual document: it only visits those of the source, jumping over the rest, and the
// postings it skips are estimated as new hits.
void loop_run::merge_when_full(pass &ps)
{
    run_term &t = *ps.t;
    const double vdocs = nb_vdocs_;
    const double docs = nb_docs_;
    ps.p = vdocs > 0 && docs > 0 ? std::min(1.0, (total_ / vdocs) * (static_cast<double>(t.ft) / docs)) : 1.0;
    const uint64_t end = end_of_postings(t);
    const int64_t span = ahead(ps.start_pos, end);
    bool estimate_jumps = false;
    while (source_left()) {
        if (ps.at.doc == QV_NONE) {
            copy_source(source_->count - source_->cursor);   // the term ran out
            return;
        }
        if (target_->cursor > 0 && target_->vdocs[target_->cursor - 1] == ps.at.vdoc) {
            append_new(ps);   // another doc of the entry just merged
            continue;
        }
        const uint32_t s = source_next();
        if (before(ps.at.vdoc, s)) {
            const uint64_t from = get_current_tocpos_vterm(t.v);
            ps.at = jump_term(t, s);
            if (estimate_jumps && span > 0) {
                const double skipped = static_cast<double>(ahead(from, get_current_tocpos_vterm(t.v)));
                const double kept = ps.e == 0 ? 1.0 : static_cast<double>(ps.n) / static_cast<double>(ps.e);
                ps.g += static_cast<double>(static_cast<uint64_t>(
                    (vdocs / docs) * (static_cast<double>(t.ft) / static_cast<double>(span)) * (1.0 - ps.p) *
                        std::max(skipped, 0.0) * kept +
                    0.5));
            }
            estimate_jumps = true;
        } else if (before(s, ps.at.vdoc)) {
            copy_source_before(ps.at.vdoc);
            estimate_jumps = true;
        } else {
            merge_with_source(ps);
            estimate_jumps = true;
            if (!source_left()) {
                absorb_last_vdoc(ps);
                return;   // nothing left to visit: no extrapolation
            }
        }
    }
    if (ps.at.doc != QV_NONE)
        extrapolate(ps, true);
}

// The term was not read to its end: its count of new virtual documents is scaled by the
// part of its postings (inside the date range) that was read.
void loop_run::extrapolate(pass &ps, bool with_p)
{
    const uint64_t now = get_current_tocpos_vterm(ps.t->v);
    const uint64_t end = end_of_range(*ps.t);
    const int64_t whole = ahead(ps.start_pos, end);
    const int64_t read = ahead(ps.start_pos, now);
    if (whole <= 0 || read <= 0)
        return;
    const double factor = with_p ? 1.0 - ps.p : 1.0;
    ps.g = static_cast<double>(
        static_cast<uint64_t>(factor * ps.g * static_cast<double>(whole) / static_cast<double>(read)));
}

void loop_run::merge_term(run_term &t)
{
    // The target starts empty and counts the source's entries as held already.
    target_->cursor = 0;
    target_->count = source_->count;
    source_->cursor = 0;
    const uint64_t row_bytes = static_cast<uint64_t>(target_->capacity) * target_->nb_types;
    if (row_bytes > 0)
        std::memset(get_buff_d_string(target_->rows), 0, row_bytes);
    pass ps{&t, {QV_NONE, QV_NONE}, 0, 0, 0, 0.0, 0.0};
    ps.at = start_term(t);
    ps.start_pos = get_current_tocpos_vterm(t.v);
    if (!fill_until_full(ps))
        merge_when_full(ps);
    total_ += ps.g;
    std::swap(source_, target_);
}

// ---------------------------------------------------------------- the run

// The terms initiated in the run's direction, with their numbers, types and frequencies.
bool loop_run::prepare()
{
    nb_docs_ = get_nb_docs_rux(index_);
    nb_vdocs_ = get_nb_vdocs_rux(index_);
    first_doc_ = get_first_doc_id_rux(index_);
    fields_ = get_type_rux(index_);
    capacity_ = get_capacity_in_fsearch(index_);
    date_mode_ = is_date_mode_fsearch(query_, index_) != 0;
    // Undated documents pass FROMDATE 0 but the date starts never stop on them.
    date_start_ = date_mode_ && query_->constraints->from_date > 0;
    // No more entries than virtual documents plus one can ever be asked for.
    const uint32_t room = capacity_ > nb_vdocs_ ? nb_vdocs_ + 1 : capacity_;
    for (accumulator *&acc : accs_)
        if ((acc = init_accumulator(room, query_->nb_types)) == nullptr)
            return false;
    nb_terms_ = query_->nb_terms;
    terms_ = static_cast<run_term *>(qv_alloc0(sizeof(run_term) * (nb_terms_ + 1)));
    if (terms_ == nullptr)
        return false;
    for (uint32_t j = 0; j < nb_terms_; j++) {
        run_term &t = terms_[j];
        t.v = get_vterm_vterm_set(query_->vterms, static_cast<uint32_t>(get_at_dl_tab(query_->term_ids, j)));
        if (t.v == nullptr) {
            QV_RAISE(QV_ERR_WARNING, "Search term %u has no iterator", j);
            return false;
        }
        t.number = j;
        t.type = static_cast<uint32_t>(get_at_dl_tab(query_->term_types, j));
        t.global_ft = j < query_->nb_global_ft ? static_cast<uint32_t>(get_at_dl_tab(query_->global_ft, j)) : 0;
        if (kind_.reverse)
            initiate_reverse_vterm(t.v, index_, engine_);
        else
            initiate_vterm(t.v, index_, engine_);
        t.ft = get_ft_vterm(t.v, index_);
    }
    if (kind_.proximity && has_proximity_weights_rux_search_query(query_) != 0) {
        prox_ = get_prox_info_rux_engine(engine_);
        if (prox_ == nullptr || adjust_size_proximity_info(prox_, room) == 0)
            return false;
        accs_[0]->prox_info = prox_;
        accs_[1]->prox_info = prox_;
    }
    return true;
}

// Rarest first, by exchanges: a later term with a smaller frequency takes the place.
void loop_run::order_terms()
{
    for (uint32_t i = 0; i < nb_terms_; i++)
        for (uint32_t k = i + 1; k < nb_terms_; k++)
            if (terms_[k].ft < terms_[i].ft)
                std::swap(terms_[i], terms_[k]);
}

int loop_run::run()
{
    if (!prepare())
        return 0;
    order_terms();
    source_ = accs_[0];
    target_ = accs_[1];
    for (uint32_t i = 0; i < nb_terms_; i++)
        merge_term(terms_[i]);
    accumulator *final_acc = source_;
    final_acc->cursor = 0;
    result_->nb_doc = static_cast<uint32_t>(std::min(total_, static_cast<double>(UINT32_MAX)));
    if (prox_ != nullptr && !prox_failed_)
        proximity_postprocessing_accumulator(final_acc, query_->nb_terms, query_, index_, engine_);
    flush_from_accumulator_rux_result(result_, final_acc, query_, index_, engine_);
    return 1;
}

int run_loop(const loop_kind &kind, rux_result *result, rux_search_query *query, rux *index, rux_engine *engine)
{
    if (result == nullptr || query == nullptr || index == nullptr || engine == nullptr)
        return 0;
    loop_run loop(kind, result, query, index, engine);
    return loop.run();
}

// ---------------------------------------------------------------- the entry's steps

rux_query_alert_result *alerts_of(rux_result *result)
{
    if (result->alerts == nullptr)
        result->alerts = init_rux_query_alert_result();
    return result->alerts;
}

// The query text, as mapped by the index's query mapping and as the speller corrects it.
int add_text_alerts(rux_result *result, const rux_search_query *query, rux *index, rux_engine *engine)
{
    if (query->query_text == nullptr)
        return 1;
    const char *text = get_buff_d_string(query->query_text);
    if (index->mapping == nullptr && index->speller == nullptr)
        return 1;
    d_string *out = init_d_string(100);
    if (out == nullptr)
        return 0;
    int ok = 1;
    if (index->mapping != nullptr) {
        std::string scratch(text);   // the mapping lower-cases the text it is given
        if (check_query_mapping(out, scratch.data(), index->mapping) != 0)
            ok = alerts_of(result) != nullptr &&
                 add_rux_query_alert_result(result->alerts, kMappingAlert, get_buff_d_string(out)) != 0;
    }
    if (ok && index->speller != nullptr) {
        clear_d_string(out);
        if (check_spelling_rux(out, text, index, engine) != 0)
            ok = alerts_of(result) != nullptr &&
                 add_rux_query_alert_result(result->alerts, kSpellingAlert, get_buff_d_string(out)) != 0;
    }
    free_d_string(out);
    return ok;
}

// Sort modes after which the highest-numbered documents are also read when the
// accumulator could not hold every hit.
bool wants_reverse_complement(int32_t sort)
{
    return sort == RUX_SORT_COUNT_OLDEST || sort == RUX_SORT_REL || sort == RUX_SORT_OLDEST;
}

}  // namespace

void set_return_all_result_in_fsearch()
{
    accumulator_size.store(0, std::memory_order_relaxed);
}

int set_accumulator_size_in_fsearch(int32_t n)
{
    if (n < 0) {
        QV_RAISE(QV_ERR_WARNING, "Accumulator size must not be negative (%d)", n);
        return 0;
    }
    accumulator_size.store(n, std::memory_order_relaxed);
    return 1;
}

int32_t get_accumulator_size_in_fsearch()
{
    return accumulator_size.load(std::memory_order_relaxed);
}

uint32_t get_capacity_in_fsearch(const rux *index)
{
    const int32_t size = get_accumulator_size_in_fsearch();
    return size > 0 ? static_cast<uint32_t>(size) : get_nb_vdocs_rux(index);
}

int is_date_mode_fsearch(const rux_search_query *query, const rux *index)
{
    if (copies_postings_rux(index) || index->docs == nullptr)
        return 1;
    const rux_constraints *c = query->constraints;
    const rux_docs *docs = index->docs;
    const bool covers = c->from_date <= static_cast<uint32_t>(docs->min_date) &&
                        c->to_date >= static_cast<uint32_t>(docs->max_date);
    if (covers)
        return 0;
    if (c->from_date == 0)
        return c->to_date < RUX_DATE_MODE_LIMIT ? 1 : 0;
    return 1;
}

int do_fsearch_search_query_rux(rux_result *result, rux_search_query *query, rux *index, rux_engine *engine)
{
    if (query != nullptr && query->next_min_match != 0)
        return do_fsearch_search_query_with_next_min_match_rux(result, query, index, engine);
    return run_loop(kForward, result, query, index, engine);
}

int do_fsearch_search_query_with_next_min_match_rux(rux_result *result, rux_search_query *query, rux *index,
                                                    rux_engine *engine)
{
    return run_loop(kForwardMatch, result, query, index, engine);
}

int do_reverse_fsearch_search_query_rux(rux_result *result, rux_search_query *query, rux *index,
                                        rux_engine *engine)
{
    if (query != nullptr && query->next_min_match != 0)
        return do_reverse_fsearch_search_query_with_next_max_match_rux(result, query, index, engine);
    return run_loop(kReverse, result, query, index, engine);
}

int do_reverse_fsearch_search_query_with_next_max_match_rux(rux_result *result, rux_search_query *query,
                                                            rux *index, rux_engine *engine)
{
    return run_loop(kReverseMatch, result, query, index, engine);
}

int do_search_query_rux(rux_result *result, rux_search_query *query, rux *index, rux_engine *engine)
{
    if (result == nullptr || query == nullptr || index == nullptr || engine == nullptr)
        return 0;
    if (index->kind != RUX_LOCAL) {
        QV_RAISE(QV_ERR_WARNING, "A search runs over a local index only");
        return 0;
    }
    if (!add_text_alerts(result, query, index, engine))
        return 0;
    if (query->ccd_wanted != 0 && has_concordance_general_rux(index) != 0 && query->nb_ccd_paths == 0)
        add_ccd_rux_search_query(query);
    if (query->concept_return != QV_NONE && index->concept_types != nullptr &&
        populate_concept_type_mask_rux_result(result, index->concept_types, query->concept_return) == 0)
        return 0;
    if (query->kind == RUX_QUERY_BSEARCH) {
        do_bsearch_search_query_rux(result, query, index, engine);
        return 1;
    }
    if (query->kind != RUX_QUERY_FSEARCH)
        return 1;
    // The further result set holds this query's reverse run or nothing.
    if (result != engine->result)
        clear_rux_result(engine->result);
    if (query->sort == RUX_SORT_COUNT_NEWEST || query->sort == RUX_SORT_NEWEST)
        return do_reverse_fsearch_search_query_rux(result, query, index, engine);
    if (do_fsearch_search_query_rux(result, query, index, engine) == 0)
        return 0;
    if (!wants_reverse_complement(query->sort) || result == engine->result ||
        result->nb_doc <= get_capacity_in_fsearch(index))
        return 1;
    // The first loop kept the lowest-numbered documents: the highest come from the reverse
    // loop, read as sort 0 would, into the engine's further result set.
    const int32_t sort = query->sort;
    query->sort = RUX_SORT_COUNT_NEWEST;
    const int ok = do_reverse_fsearch_search_query_rux(engine->result, query, index, engine);
    query->sort = sort;
    // Both runs estimate the same hits; adding the second estimate would announce about twice
    // the documents that match, so the first run's estimate stands.
    return ok;
}
