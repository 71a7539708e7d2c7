// qa_result: answer candidates gathered from the pattern matches of each context.
#include "qvqa/qa_result.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <string>

#include "qvqa/cont_result.h"
#include "qvstd/d_string.h"
#include "qvstd/list_set.h"

qa_result *init_qa_result()
{
    // The braces follow the field order of qa_result up to error_kind; the older path's fields
    // after it take their default initializers. A field inserted among the first eleven needs its
    // value inserted here too.
    auto *result = new (std::nothrow) qa_result{0, QA_OCCURRENCE_WIDTH, {}, {}, nullptr, {}, {}, {}, {}, 0, 0};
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

// The question and the documents mode go as well, so the question has to be set again before the
// next matches are flushed, or no output is held back for lying inside it.
void clear_qa_result(qa_result *result)
{
    result->nb_candidates = 0;
    result->scores.clear();
    result->ids.clear();
    result->by_ids.clear();
    result->weights.clear();
    result->ranked.clear();
    result->question.clear();
    result->documents_mode = 0;
    result->error_kind = 0;
    clear_list_set(result->occurrences);
    clear_passages_qa_result(result);
}

int set_question_qa_result(qa_result *result, const uint32_t *ids, uint32_t n)
{
    try {
        result->question.assign(ids, ids + n);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int is_output_valid_qa_result(const qa_result *result, const uint32_t *output, uint32_t n)
{
    // std::search finds an empty sequence at the very start, so an empty output is answered before
    // it. With the question 4 7 9, the output 7 9 gives 0, while 4 9 gives 1 because its ids are
    // not adjacent there.
    if (n == 0)
        return 0;
    const std::vector<uint32_t> &q = result->question;
    return std::search(q.begin(), q.end(), output, output + n) == q.end() ? 1 : 0;
}

int sort_qa_result(qa_result *result)
{
    try {
        result->ranked.resize(result->nb_candidates);
        // The indices start in candidate order, which together with the stable sort puts the
        // earlier candidate first on equal weights. The ranking is a snapshot: candidates or
        // weights added later show only after another sort.
        for (uint32_t i = 0; i < result->nb_candidates; i++)
            result->ranked[i] = i;
        std::stable_sort(result->ranked.begin(), result->ranked.end(), [result](uint32_t a, uint32_t b) {
            return result->weights[a] > result->weights[b];
        });
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int level_qa_result(int64_t weight, int64_t best)
{
    // A best of 0 or below would divide by zero or turn the scale upside down.
    if (best <= 0 || weight <= 0)
        return 0;
    // The limits are squares, so the level is the whole part of six times the square root of
    // weight / best, capped at 5. A weight of 50 against a best of 200 gives x = 9, which is level
    // 3; the best weight itself gives 36 and level 5. Working in double keeps the product by 36
    // from overflowing int64.
    const double x = static_cast<double>(weight) * 36.0 / static_cast<double>(best);
    if (x < 1)
        return 0;
    if (x < 4)
        return 1;
    if (x < 9)
        return 2;
    if (x < 16)
        return 3;
    if (x < 25)
        return 4;
    return 5;
}

int clamp_range_qa_result(int64_t first, int64_t last, uint32_t count, uint32_t *lo, uint32_t *hi)
{
    // On 0 the outputs stay unset, so the caller must test the result before using them. With a
    // count of 5, the range -2..9 becomes 0..4, while 5..9 and 3..2 give 0.
    if (count == 0 || last < 0 || first > last || first >= int64_t{count})
        return 0;
    *lo = static_cast<uint32_t>(std::max<int64_t>(first, 0));
    *hi = static_cast<uint32_t>(std::min<int64_t>(last, int64_t{count} - 1));
    return 1;
}

// Goes by candidate number and not by rank, so it needs no sort beforehand.
int display_qa_result_new2(FILE *out, const qa_result *result)
{
    if (std::fprintf(out, "QA_RESULT %u outputs.\n", result->nb_candidates) < 0)
        return 0;
    if (std::fputs("WRITES <DOC,CONTEXT_OFFSET,RELEVANCY1,RELEVANCY2,START,END> for each document.\n", out) < 0)
        return 0;
    std::vector<qa_occurrence> where;
    for (uint32_t i = 0; i < result->nb_candidates; i++) {
        const uint32_t n = get_occurrences_qa_result(result, i, &where);
        if (std::fprintf(out, "ANSWER %u: %u documents:\n", i, n) < 0)
            return 0;
        for (const qa_occurrence &o : where)
            if (std::fprintf(out, "<%u,%u,%d,%d,%u,%u>,", o.doc, o.position, o.score, o.relevancy2, o.start, o.end) < 0)
                return 0;
        if (std::fputs("\n", out) < 0)
            return 0;
    }
    return std::fflush(out) == 0 ? 1 : 0;
}

// Works in two passes: the first reduces the context's matches to the best one per output, the
// second merges each of those into the result as exactly one occurrence. The context therefore
// adds to an output's weight once, however often the output matched in it.
int flush_cont_result_qa_result(qa_result *result, const cont_result *matches, const qa_pattern_data *, const tis_router *)
{
    try {
        // One occurrence per output and context: several matches of one answer in a
        // sentence are one piece of support for it.
        std::map<std::vector<uint32_t>, const cont_match *> best;
        // Remembers the outputs by first match, since the map would hand them back sorted by word
        // ids and number new candidates differently. The pointers to its keys stay valid because
        // map nodes do not move on insertion.
        std::vector<const std::vector<uint32_t> *> order;
        const std::vector<uint32_t> as_doc{matches->doc};
        for (const cont_match &m : matches->matches) {
            // In documents mode the document is the answer: its matches are one output,
            // whatever they capture (a documents query usually captures nothing).
            if (m.output.empty() && result->documents_mode == 0)
                continue;
            const std::vector<uint32_t> &key = result->documents_mode != 0 ? as_doc : m.output;
            // Only an output that is not yet a candidate is held against the question. In
            // documents mode the key is a document number, not a word id, so the comparison would
            // mean nothing.
            if (result->documents_mode == 0 && result->by_ids.find(key) == result->by_ids.end() &&
                !is_output_valid_qa_result(result, key.data(), static_cast<uint32_t>(key.size())))
                continue;
            auto [at, added] = best.emplace(key, &m);
            // On equal scores the earlier match stays, and with it the start, end and relevancy2
            // that get stored.
            if (added)
                order.push_back(&at->first);
            else if (m.score > at->second->score)
                at->second = &m;
        }
        for (const std::vector<uint32_t> *output : order) {
            const cont_match &top = *best[*output];
            const int32_t score = top.score;
            // The current candidate count is offered as the number of a new output; for a known
            // output emplace leaves the stored number alone. This holds as long as ids, scores and
            // weights each grow by one entry per candidate.
            auto [at, added] = result->by_ids.emplace(*output, result->nb_candidates);
            const uint32_t candidate = at->second;
            if (added) {
                std::vector<uint32_t> ids = *output;
                ids.push_back(QA_RESULT_END_OF_IDS);
                result->ids.push_back(std::move(ids));
                result->scores.push_back(score);
                // Starts at 0 because the addition after this branch covers new and known
                // candidates alike. Contexts scoring 300 and then 500 leave a score of 500 and a
                // weight of 800; a negative score lowers the weight.
                result->weights.push_back(0);
                result->nb_candidates++;
            } else if (score > result->scores[candidate]) {
                result->scores[candidate] = score;
            }
            // The weight ranks the candidates: support from many contexts adds up.
            result->weights[candidate] += score;
            // The order is a storage format: get_occurrences_qa_result copies the fields back by
            // byte offset, so both must change together. The 0 fills bytes 16 to 19, which the
            // reader skips.
            const int32_t fields[7] = {static_cast<int32_t>(matches->doc), static_cast<int32_t>(matches->cid),
                                       score, top.relevancy2, 0, static_cast<int32_t>(top.start),
                                       static_cast<int32_t>(top.end)};
            static_assert(sizeof fields == QA_OCCURRENCE_WIDTH);
            if (!push_cell_list_set(result->occurrences, candidate, fields))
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
    // Each cell is one 28-byte record, and the result is the number of cells, not of bytes.
    const uint32_t n = dump_list_list_set(cells, candidate, result->occurrences, nullptr);
    // The list set gives the newest first.
    for (uint32_t i = n; i-- > 0;) {
        qa_occurrence occurrence{};
        // The index is widened first so that the product with the record width cannot wrap at 32
        // bits. Copying with memcpy avoids reading integers through a char buffer of unknown
        // alignment.
        const char *cell = cells->buff + uint64_t{i} * QA_OCCURRENCE_WIDTH;
        std::memcpy(&occurrence.doc, cell, 4);
        std::memcpy(&occurrence.position, cell + 4, 4);
        std::memcpy(&occurrence.score, cell + 8, 4);
        std::memcpy(&occurrence.relevancy2, cell + 12, 4);
        std::memcpy(&occurrence.start, cell + 20, 4);
        std::memcpy(&occurrence.end, cell + 24, 4);
        out->push_back(occurrence);
    }
    free_d_string(cells);
    return n;
}

namespace {

enum class text_form { file, socket };

// Gives "?" for a missing speller, a null word and an empty word alike, so a token always takes up
// a visible place in the line.
const char *spelled(qa_spell_fn spell, void *context, uint32_t id)
{
    const char *word = spell != nullptr ? spell(context, id) : nullptr;
    return word != nullptr && *word != 0 ? word : "?";
}

// One passage record of the older path: its numbers, its tokens, its text; the file form
// adds a blank line. A record that does not read back whole is left out.
bool write_record(FILE *out, const qa_result *result, uint32_t offset, qa_spell_fn spell, void *context, bool socket)
{
    qa_passage_record r;
    // True here means that the stream is still good, so the listing goes on with the next record;
    // false is kept for write failures and ends the whole output.
    if (!get_passage_record_qa_result(result, offset, &r))
        return true;
    if (std::fprintf(out, "\tTCX %d %d %d %d %d %d", r.doc, r.passage1, r.passage2, r.start, r.end, r.passage3) < 0)
        return false;
    for (uint32_t token : r.tokens)
        if (std::fprintf(out, " %s", spelled(spell, context, token)) < 0)
            return false;
    if (std::fprintf(out, " %s\n", r.text.c_str()) < 0)
        return false;
    return socket || std::fputs("\n", out) >= 0;
}

int write_text_form(FILE *out, const qa_result *result, qa_spell_fn spell, void *context, text_form form,
                    int64_t first_output, int64_t last_output, int64_t first_document, int64_t last_document)
{
    const bool socket = form == text_form::socket;
    // No socket to write to: nothing goes there, which is no failure.
    if (out == nullptr)
        return socket ? 1 : 0;
    // A kind without a message in the chosen form, such as 3 in the file form, leaves this null
    // and goes on to the normal listing.
    const char *error = nullptr;
    switch (result->error_kind) {
    case 1: error = "QA_RESULT ERROR TERM_NOT_IN_VOCABULARY\n"; break;
    case 2: error = socket ? "QA_RESULT ERROR NO_CONTENT_TERM\n" : "QA_RESULT ERROR QUERY_PARSE_ERROR\n"; break;
    case 3: error = socket ? "QA_RESULT ERROR NO_CONCEPT_TERM\n" : nullptr; break;
    default: break;
    }
    if (error != nullptr)
        return std::fputs(error, out) >= 0 && std::fputs("ENDR\n", out) >= 0 && std::fflush(out) == 0 ? 1 : 0;
    // The number of outputs comes from the ranking, so a result that was filled but never sorted
    // is reported as having none.
    const uint32_t n = static_cast<uint32_t>(result->ranked.size());
    if (std::fprintf(out, "QA_RESULT, %u OUTPUTS\n", n) < 0)
        return 0;
    uint32_t lo = 0, hi = 0;
    if ((socket && n == 0) || !clamp_range_qa_result(first_output, last_output, n, &lo, &hi))
        return std::fputs("ENDR\n", out) >= 0 && std::fflush(out) == 0 ? 1 : 0;
    // The range check has passed, so at least one ranked output exists. The best weight is taken
    // from the whole ranking and not from the first rank requested, so an output keeps its level
    // whichever range is asked for.
    const int64_t best = result->weights[result->ranked[0]];
    std::vector<qa_occurrence> where;
    std::vector<uint32_t> records;
    try {
        std::string text;
        for (uint32_t rank = lo; rank <= hi; rank++) {
            const uint32_t o = result->ranked[rank];
            const int64_t weight = result->weights[o];
            const std::vector<uint32_t> &ids = result->ids[o];
            int written;
            if (result->documents_mode != 0) {
                written = std::fprintf(out, "\n[%u WEIGHT=%lld] (%u)\n", rank, static_cast<long long>(weight), ids[0]);
            } else {
                text.clear();
                // Stops one short of the end to leave out the closing QA_RESULT_END_OF_IDS, which
                // is no word.
                for (size_t k = 0; k + 1 < ids.size(); k++) {
                    if (k > 0)
                        text += ',';
                    const char *word = spell != nullptr ? spell(context, ids[k]) : nullptr;
                    text += word != nullptr && *word != 0 ? word : "?";
                }
                // Documents mode does not come through here and shows the plain weight in both
                // forms.
                const long long shown = socket ? level_qa_result(weight, best) : static_cast<long long>(weight);
                written = std::fprintf(out, "\n[%u WEIGHT=%lld] (%s)\n", rank, shown, text.c_str());
            }
            if (written < 0)
                return 0;
            uint32_t dlo = 0, dhi = 0;
            // Passage records take precedence: an output that has some never lists its occurrences
            // from the list set, even when the requested range selects none of the records.
            if (get_records_qa_result(result, o, &records) != 0) {
                if (clamp_range_qa_result(first_document, last_document, uint32_t(records.size()), &dlo, &dhi))
                    for (uint32_t d = dlo; d <= dhi; d++)
                        if (!write_record(out, result, records[d], spell, context, socket))
                            return 0;
                continue;
            }
            const uint32_t m = get_occurrences_qa_result(result, o, &where);
            if (clamp_range_qa_result(first_document, last_document, m, &dlo, &dhi))
                for (uint32_t d = dlo; d <= dhi; d++)
                    if (std::fprintf(out, "\tTCX %u %u\n", where[d].doc, where[d].position) < 0)
                        return 0;
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // Writes are buffered, so a failing stream may show only at the flush; its result therefore
    // counts towards success.
    return std::fputs("ENDR\n", out) >= 0 && std::fflush(out) == 0 ? 1 : 0;
}

}  // namespace

int display_qa_result_alph(FILE *out, const qa_result *result, qa_spell_fn spell, void *context)
{
    // The range 0 to INT64_MAX is clamped to what exists, so it selects every output and every
    // occurrence.
    return write_text_form(out, result, spell, context, text_form::file, 0, INT64_MAX, 0, INT64_MAX);
}

int display_skt_qa_result_alph(FILE *out, const qa_result *result, qa_spell_fn spell, void *context)
{
    return write_text_form(out, result, spell, context, text_form::socket, 0, INT64_MAX, 0, INT64_MAX);
}

int display_skt_qa_result_prot(FILE *out, const qa_result *result, qa_spell_fn spell, void *context,
                               int64_t first_output, int64_t last_output, int64_t first_document,
                               int64_t last_document)
{
    return write_text_form(out, result, spell, context, text_form::socket, first_output, last_output,
                           first_document, last_document);
}
