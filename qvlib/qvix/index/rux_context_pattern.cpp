// rux_context: a question's pattern automaton walked over the formatted form of a context,
// every match handed to the question-answering result as an answer candidate.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <tuple>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvix/index/rux_context.h"
#include "qvqa/cont_result.h"
#include "qvqa/qa_result.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

// One way the pattern has read the entries from the start so far.
struct partial_match {
    uint64_t entry;                 // the next entry to read
    uint32_t state;                 // the automaton's state
    int32_t score;                  // weights read, times 1000
    std::vector<uint32_t> output;   // term ids output so far

    auto key() const { return std::tie(entry, state, score, output); }
    bool operator<(const partial_match &other) const { return key() < other.key(); }
};

// Scores live in 32 bits and are ranked as unsigned values: sums wrap rather than overflow.
int32_t add_score(int32_t a, int64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A transition's weight counts in thousandths, truncated. The weight comes from a compiled
// pattern: one that cannot be an integer is held to the nearest bound.
int32_t weight_points(uint32_t bits)
{
    float weight;
    std::memcpy(&weight, &bits, sizeof weight);
    const float points = weight * 1000.0f;
    if (std::isnan(points))
        return 0;
    if (points >= 2147483648.0f)
        return INT32_MAX;
    if (points <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(points);
}

class pattern_walk {
public:
    pattern_walk(const rux_context *context, fso *pattern, void *cursor, cont_result *matches)
        : c_(context), f_(pattern), cursor_(cursor), matches_(matches), default_letter_(default_letter(pattern)),
          labels_(pattern->slots.spaceDim != nullptr ? std::max<uint32_t>(pattern->slots.spaceDim(pattern), 1) : 3)
    {
    }

    // Every match from start entry s; false when no memory.
    bool walk_from(uint32_t s)
    {
        partials_.clear();
        seen_.clear();
        add({s, 0, 0, {}});
        const uint32_t n = c_->nb_entries;
        for (size_t i = 0; i < partials_.size(); i++) {
            // Later additions may move the vector: work on a copy.
            const partial_match m = partials_[i];
            if (f_->slots.stateType(f_, m.state) != 0) {
                std::vector<uint32_t> ids = m.output;
                ids.push_back(CONT_END_OF_IDS);
                const int32_t score = add_score(m.score, int64_t{s} - static_cast<int64_t>(m.entry));
                if (!add_match_cont_result(matches_, score, 0, ids.data(), s, static_cast<uint32_t>(m.entry)))
                    return false;
            }
            if (m.entry >= n)
                continue;
            auto p = static_cast<uint32_t>(m.entry);
            // The concepts that start here, pair by pair, each read as one letter over its span.
            while (p < n && is_concept(p)) {
                follow(m, symbol(p), uint64_t{p} + 2, span_end(p));
                p += 2;
            }
            if (p < n)
                follow(m, symbol(p), p, uint64_t{p} + 1);
            else if (default_letter_ != QV_NONE)
                follow(m, default_letter_, n, uint64_t{n} + 1);
        }
        return true;
    }

private:
    // Band 0's default letter, QV_NONE when the pattern has none.
    static uint32_t default_letter(fso *pattern)
    {
        const props *p = pattern->slots.props != nullptr ? pattern->slots.props(pattern) : nullptr;
        return p != nullptr && p->defaults != nullptr && p->dim > RUX_PATTERN_LETTER_BAND
                   ? p->defaults[RUX_PATTERN_LETTER_BAND]
                   : QV_NONE;
    }

    bool is_concept(uint32_t e) const
    {
        return static_cast<unsigned char>(c_->concept_flags->buff[e]) == RUX_CONCEPT_ENTRY;
    }
    uint64_t span_end(uint32_t e) const { return concept_span_end_rux_context(c_, e); }
    uint32_t symbol(uint32_t e) const { return static_cast<uint32_t>(get_at_dl_tab(c_->entry_symbols, e)); }

    // Every transition from m's state on letter, to entry after; an output transition
    // outputs the tokens among the entries from first up to after.
    void follow(const partial_match &m, uint32_t letter, uint64_t first, uint64_t after)
    {
        for (void *t = f_->slots.firstTransLetX(f_, cursor_, m.state, letter, RUX_PATTERN_LETTER_BAND); t != nullptr;
             t = f_->slots.nextTransLetX(f_, cursor_, letter, RUX_PATTERN_LETTER_BAND)) {
            f_->slots.labelsX(f_, labels_.data(), cursor_);
            partial_match next{after, f_->slots.arrStateX(f_, cursor_), m.score, m.output};
            if (labels_.size() > RUX_PATTERN_WEIGHT_BAND)
                next.score = add_score(m.score, weight_points(labels_[RUX_PATTERN_WEIGHT_BAND]));
            if (labels_.size() > RUX_PATTERN_OUTPUT_BAND && labels_[RUX_PATTERN_OUTPUT_BAND] != 0)
                output_tokens(&next.output, first, after);
            add(std::move(next));
        }
    }

    void output_tokens(std::vector<uint32_t> *output, uint64_t first, uint64_t after) const
    {
        const uint64_t end = std::min<uint64_t>(after, c_->nb_entries);
        for (uint64_t e = first; e < end; e++) {
            if (c_->token_flags->buff[e] == 0)
                continue;
            if (output->size() >= RUX_PATTERN_MAX_OUTPUT) {
                qv_diag_text(QV_DIAG_ERROR, "apply_hquery_pattern_tocc ERROR yy_output too int32_t\n");
                return;
            }
            output->push_back(symbol(static_cast<uint32_t>(e)));
        }
    }

    void add(partial_match m)
    {
        if (seen_.insert(m).second)
            partials_.push_back(std::move(m));
    }

    const rux_context *c_;
    fso *f_;
    void *cursor_;
    cont_result *matches_;
    uint32_t default_letter_;
    std::vector<uint32_t> labels_;
    std::vector<partial_match> partials_;   // in the order they were found
    std::set<partial_match> seen_;
};

}  // namespace

int apply_pattern_buff_rux_context(qa_result *answers, cont_result *matches, const rux_context *context, uint32_t doc,
                                   uint32_t cid, fso *pattern, const qa_pattern_data *filter, const rux *,
                                   rux_engine *)
{
    if (!context->formatted) {
        QV_RAISE(QV_ERR_WARNING, "Non formatted concept");
        return 0;
    }
    clear_cont_result(matches);
    matches->doc = doc;
    matches->cid = cid;
    fso_trans_iterator cursor(pattern);
    if (!cursor.ok())
        return 0;
    try {
        pattern_walk walk(context, pattern, cursor.get(), matches);
        const uint32_t n = context->nb_entries;
        for (uint32_t s = 0; s < n;) {
            if (!walk.walk_from(s))
                return 0;
            // A run of concept pairs is one start: its pairs are tried from it.
            if (static_cast<unsigned char>(context->concept_flags->buff[s]) != RUX_CONCEPT_ENTRY) {
                s++;
                continue;
            }
            while (s < n && static_cast<unsigned char>(context->concept_flags->buff[s]) == RUX_CONCEPT_ENTRY)
                s += 2;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return flush_cont_result_qa_result(answers, matches, filter, nullptr);
}

int apply_pattern_rux_context(qa_result *answers, const rux_context *context, uint32_t doc, uint32_t cid,
                              fso *pattern, const qa_pattern_data *filter, const rux *index, rux_engine *engine)
{
    cont_result matches{0, 0, {}};
    return apply_pattern_buff_rux_context(answers, &matches, context, doc, cid, pattern, filter, index, engine);
}
