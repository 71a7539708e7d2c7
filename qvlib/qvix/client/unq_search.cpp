// unq_search: phrase drawing and the paged search of every segment for candidates.
#include "qvix/client/unq_search.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "qvcl/near_dup.h"
#include "qvix/client/rux_client_handle.h"
#include "qvix/client/unq_context.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"

namespace {

// At least two positions exist whenever the redraw loop can matter, since a single choice forces
// one phrase. With two equally likely positions, 64 redraws all repeating the last one is out of
// practical reach, and the cap still ends the loop if they did.
constexpr uint32_t kRedraws = 64;   // enough to leave a repeated position behind
constexpr char kField[] = "body";

// A field query's text has no escapes: a quote or caret inside a word would end its phrase,
// and a line end its request, so each is a word break.
void append_word(std::string &out, const char *word)
{
    // The loop stops before the terminating null, which matters because strchr would count a null
    // character as found in the set.
    for (const char *c = word; *c != '\0'; c++)
        out += strchr("\"^\r\n", *c) != nullptr ? ' ' : *c;
}

// These deleters let find_duplicate_documents return from any point without its own clean-up;
// unique_ptr does not call them for a null pointer, so a failed init needs no special case.
struct QueryFree {
    void operator()(rux_client_query *q) const { rm_rux_client_query(q); }
};
struct ResultFree {
    void operator()(rux_client_query_result *r) const { rm_rux_client_query_result(r, 0); }
};
struct StoreFree {
    void operator()(dupdoc *s) const { rm_dupdoc(s, s->owner); }
};
struct StringFree {
    void operator()(d_string *s) const { free_d_string(s); }
};

// The query sent up to the attempts allowed, the pause apart while it fails.
int32_t ask(unq_context *context, rux_client_query_result *answer, rux_client_query *query,
            rux_client_handle *handle)
{
    int32_t code = 0;
    // Three attempts have two pauses between them and none after the last: at
    // UNQ_DEFAULT_RETRY_PAUSE a query that keeps failing adds half a second. Any code of 0 or
    // above ends the loop at once.
    for (int32_t attempt = 0; attempt < UNQ_QUERY_ATTEMPTS; attempt++) {
        if (attempt > 0 && context->retry_pause > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(context->retry_pause));
        code = query_rux_client_handle(answer, query, handle);
        if (code >= 0)
            return code;
    }
    qv_diag(QV_DIAG_ERROR, "Error: %d\n", code);
    return code;
}

// A missing field and one without leading digits both read as 0. The text is left in value, so
// anything still pointing into that buffer is lost at the next call.
int32_t number_field(const rux_client_query_result *answer, int32_t i, const char *name, d_string *value)
{
    if (get_info_field_value_rux_client_query_result(answer, i, name, value) != 1)
        return 0;
    return static_cast<int32_t>(strtol(get_buff_d_string(value), nullptr, 10));
}

}  // namespace

uint32_t get_nb_phrases_unq(uint32_t words, uint32_t atoms)
{
    if (atoms == 1)
        return 1;
    if (words < 15)
        return 2;
    if (words <= 2000)
        return 4;
    // Integer division keeps the step smooth: 2001 words still give 4 phrases, 10000 give 20, and
    // from 75000 words on the cap of 150 holds.
    return std::min<uint32_t>(words / 500, 150);
}

uint32_t draw_phrases_unq(unq_context *context, const dupdoc_signature *sig, std::string &text)
{
    text.clear();
    const uint32_t words = sig->units != nullptr ? sig->nb_units : 0;
    if (words == 0 || context->atom_size < 0)
        return 0;
    const auto n = static_cast<uint32_t>(context->atom_size);
    uint32_t phrases = get_nb_phrases_unq(words, sig->nb_atoms);
    const uint32_t nb_starts = sig->unit_positions != nullptr ? sig->nb_unit_positions : 0;
    // With 2000 words 4 phrases are wanted, so 7 atoms draw among words and 8 atoms draw among
    // atom starts. Without recorded unit positions words are the only choice.
    const bool by_words = sig->nb_atoms < 2 * phrases || nb_starts == 0;
    // A signature of no more than n words has one position only: nothing to draw.
    const uint32_t choices = by_words ? (words > n ? words - n : 1) : nb_starts;
    // One position can give only one distinct phrase; asking it several times would repeat the
    // same text, and the caller would then expect two phrases of a copy.
    if (choices == 1)
        phrases = 1;
    const auto draw = [&]() -> uint32_t {
        if (choices == 1)
            return by_words ? 0 : static_cast<uint32_t>(get_at_dl_tab(sig->unit_positions, 0));
        const uint32_t r = next_random_unq_context(context) % choices;
        return by_words ? r : static_cast<uint32_t>(get_at_dl_tab(sig->unit_positions, r));
    };
    // No real position equals this start value, so the first draw is accepted as it comes.
    uint32_t previous = UINT32_MAX;
    for (uint32_t k = 0; k < phrases; k++) {
        uint32_t start = draw();
        for (uint32_t again = 0; start == previous && again < kRedraws; again++)
            start = draw();
        previous = start;
        // A recorded atom start past the last word is pulled back onto it, so the phrase holds at
        // least one word and the loop below stays inside units.
        start = std::min(start, words - 1);
        // The phrase ends at the document's last word when the atom is the last one.
        const uint32_t last = std::min<uint64_t>(static_cast<uint64_t>(start) + n, words - 1);
        if (k > 0)
            text += ' ';
        text += '"';
        for (uint32_t w = start; w <= last; w++) {
            if (w > start)
                text += ' ';
            append_word(text, get_at_d_strings(nullptr, sig->units, w));
        }
        text += '"';
    }
    return phrases;
}

void id_constraint_unq(const char *id, std::string &constraint)
{
    constraint = "(NOT,_id=\"";
    // Working character by character means the backslashes added here are not escaped again: the
    // id a"b becomes (NOT,_id="a\"b").
    for (const char *c = id; *c != '\0'; c++) {
        if (*c == '\\' || *c == '"' || *c == '}')
            constraint += '\\';
        constraint += *c;
    }
    constraint += "\")";
}

int32_t find_duplicate_documents(unq_context *context, unq_result *result, const dupdoc_signature *sig,
                                 const char *doc_id, const char *prefix, dt_engine *pool, rux_client_handle *handle)
{
    // This test comes before the argument checks, so a null or atomless signature gives 0 even
    // when the other arguments could not be used.
    if (sig == nullptr || sig->nb_atoms == 0)
        return 0;
    if (context == nullptr || result == nullptr || handle == nullptr || doc_id == nullptr || prefix == nullptr ||
        is_valid_index_prefix_rux_client_query(prefix) == 0)
        return UNQ_INVALID;
    std::string phrases, constraint, segment;
    const uint32_t nb_phrases = draw_phrases_unq(context, sig, phrases);
    if (nb_phrases == 0)
        return UNQ_INVALID;
    // A document holding fewer than two phrases ends the scan; with one phrase asked, holding
    // it is all a copy can do.
    const int32_t enough = nb_phrases < 2 ? 1 : 2;
    id_constraint_unq(doc_id, constraint);
    std::unique_ptr<rux_client_query, QueryFree> query(init_rux_client_query());
    std::unique_ptr<rux_client_query_result, ResultFree> answer(init_rux_client_query_result());
    std::unique_ptr<dupdoc, StoreFree> store(init_dupdoc());
    std::unique_ptr<d_string, StringFree> work(init_d_string(256)), value(init_d_string(64)),
        block(init_d_string(1024));
    if (!query || !answer || !store || !work || !value || !block)
        return UNQ_INVALID;
    // Phrases and constraint are set once and serve every segment and page; the loops below change
    // only the index prefix and the range.
    const char *fields[] = {kField};
    // A CR or LF in the id would start a second request: the setter refuses it.
    if (set_boolean_constraint_rux_client_query(query.get(), constraint.c_str()) == 0 ||
        add_query_rux_client_query(query.get(), phrases.c_str(), fields, 1, nullptr, 0, 1) == 0)
        return UNQ_INVALID;
    set_ranking_rux_client_query(query.get(), 0);
    const int32_t page = context->page_size > 0 ? context->page_size : UNQ_DEFAULT_PAGE_SIZE;
    uint32_t found = 0;
    for (int32_t s = 0; s <= context->current_segment; s++) {
        get_index_name(s, prefix, segment);
        if (set_index_prefix_rux_client_query(query.get(), segment.c_str()) == 0)
            return UNQ_INVALID;
        // Positions are kept in 64 bits because start + page may pass the 32-bit range the setter
        // takes; the test at the end of the loop stops before such a value is narrowed.
        int64_t start = 0;
        int64_t last = page - 1;
        for (;;) {
            set_range_rux_client_query(query.get(), static_cast<int32_t>(start), static_cast<int32_t>(last));
            const int32_t code = ask(context, answer.get(), query.get(), handle);
            // Matches from earlier pages are already in the result's lists at this point, but the
            // caller gets the code instead of their number.
            if (code < 0)
                return code;
            bool ended = answer->nb_results == 0;
            uint32_t examined = 0;
            for (int32_t i = 0; i < answer->nb_results; i++) {
                // An answer without a "cnt" field reads as 0 and also ends the scan. Stopping here
                // loses nothing only while answers come with falling counts.
                if (number_field(answer.get(), i, "cnt", value.get()) < enough) {
                    ended = true;
                    break;
                }
                examined++;
                // The url names the candidate until a "link=" line in its info block replaces it.
                // It points into value, which the next answer's "cnt" lookup overwrites.
                const char *url = get_info_field_value_rux_client_query_result(answer.get(), i, "url", value.get()) == 1
                                      ? get_buff_d_string(value.get())
                                      : "";
                dupdoc_signature *candidate = init_dupdoc_signature(url, pool, 0);
                if (candidate == nullptr)
                    continue;
                get_info_rux_client_query_result(block.get(), answer.get(), i);
                // The store takes the candidate only when the block decodes and the add returns 1;
                // in every other case it is still owned here and is released below.
                if (rux_info_to_dupdoc_signature(get_buff_d_string(block.get()), work.get(), candidate) == 1 &&
                    add_signature_to_dupdoc(store.get(), candidate) == 1)
                    continue;
                rm_dupdoc_signature(candidate);
            }
            if (examined > 0) {
                // Passing found makes new matches go behind those of earlier pages and segments.
                // The store is emptied after each comparison, so that no candidate is reported
                // again with the next page.
                found += compare_sig_with_all_dupdoc(result->scores, result->names, found, sig, store.get(),
                                                     result->threshold);
                clear_dupdoc(store.get());
            }
            start += page;
            if (ended || start >= answer->total)
                break;
            // With pages of 40 and a total of 95 the ranges are 0-39, 40-79 and 80-94; start then
            // becomes 120 and the segment is done.
            last = std::min<int64_t>(start + page - 1, static_cast<int64_t>(answer->total) - 1);
            if (start > INT32_MAX || last > INT32_MAX)
                break;
        }
    }
    return static_cast<int32_t>(found);
}
