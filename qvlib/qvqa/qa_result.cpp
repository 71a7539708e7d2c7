// qa_result: answer candidates gathered from the pattern matches of each context.
#include "qvqa/qa_result.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qvqa/cont_result.h"
#include "qvstd/d_string.h"
#include "qvstd/list_set.h"

namespace {

bool better_score(int32_t a, int32_t b)
{
    return static_cast<uint32_t>(a) > static_cast<uint32_t>(b);
}

}  // namespace

qa_result *init_qa_result()
{
    auto *result = new (std::nothrow) qa_result{0, QA_OCCURRENCE_WIDTH, {}, {}, nullptr, {}};
    if (result == nullptr)
        return nullptr;
    result->occurrences = init_list_set(QA_OCCURRENCE_WIDTH);
    if (result->occurrences == nullptr) {
        delete result;
        return nullptr;
    }
    return result;
}

void rm_qa_result(qa_result *result)
{
    if (result == nullptr)
        return;
    rm_list_set(result->occurrences);
    delete result;
}

void clear_qa_result(qa_result *result)
{
    result->nb_candidates = 0;
    result->scores.clear();
    result->ids.clear();
    result->by_ids.clear();
    clear_list_set(result->occurrences);
}

int flush_cont_result_qa_result(qa_result *result, const cont_result *matches, const qa_pattern_data *, const tis_router *)
{
    try {
        // One occurrence per output and context: several matches of one answer in a
        // sentence are one piece of support for it.
        std::map<std::vector<uint32_t>, int32_t> best;
        std::vector<const std::vector<uint32_t> *> order;
        for (const cont_match &m : matches->matches) {
            if (m.output.empty())
                continue;
            auto [at, added] = best.emplace(m.output, m.score);
            if (added)
                order.push_back(&at->first);
            else if (better_score(m.score, at->second))
                at->second = m.score;
        }
        for (const std::vector<uint32_t> *output : order) {
            const int32_t score = best[*output];
            auto [at, added] = result->by_ids.emplace(*output, result->nb_candidates);
            const uint32_t candidate = at->second;
            if (added) {
                std::vector<uint32_t> ids = *output;
                ids.push_back(QA_RESULT_END_OF_IDS);
                result->ids.push_back(std::move(ids));
                result->scores.push_back(score);
                result->nb_candidates++;
            } else if (better_score(score, result->scores[candidate])) {
                result->scores[candidate] = score;
            }
            unsigned char cell[QA_OCCURRENCE_WIDTH];
            const qa_occurrence occurrence{matches->doc, matches->cid, score};
            std::memcpy(cell, &occurrence.doc, 4);
            std::memcpy(cell + 4, &occurrence.position, 4);
            std::memcpy(cell + 8, &occurrence.score, 4);
            if (!push_cell_list_set(result->occurrences, candidate, cell))
                return 0;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

uint32_t get_occurrences_qa_result(const qa_result *result, uint32_t candidate, std::vector<qa_occurrence> *out)
{
    out->clear();
    if (candidate >= result->nb_candidates)
        return 0;
    d_string *cells = init_d_string(QA_OCCURRENCE_WIDTH);
    if (cells == nullptr)
        return 0;
    const uint32_t n = dump_list_list_set(cells, candidate, result->occurrences, nullptr);
    // The list set gives the newest first.
    for (uint32_t i = n; i-- > 0;) {
        qa_occurrence occurrence{};
        const char *cell = cells->buff + uint64_t{i} * QA_OCCURRENCE_WIDTH;
        std::memcpy(&occurrence.doc, cell, 4);
        std::memcpy(&occurrence.position, cell + 4, 4);
        std::memcpy(&occurrence.score, cell + 8, 4);
        out->push_back(occurrence);
    }
    free_d_string(cells);
    return n;
}
