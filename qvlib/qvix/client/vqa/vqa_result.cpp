// One fusion run: every spot asked first, replies read as they arrive under one deadline,
// equal answers merged by their normalised key, weights and infos filled in, then sorted.
#include "qvix/client/vqa/vqa_result.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "qvcl/classifier.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/os_time.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/utf_convert.h"
#include "zade/at_val.h"

namespace {

// Compared with a spot's encoding field; text from a spot with any other value is passed on
// unchanged.
constexpr int32_t ISO_8859_1 = 3;
// Stands for "none" in two places: no answer held under a key, and no weight of its own for a
// source. Answer indexes must stay below it.
constexpr uint32_t NO_ANSWER = 100000000u;

// Frees its string on every way out of a scope. Copying is deleted because two owners would free
// the same string twice.
struct owned_string {
    d_string *s;
    explicit owned_string(uint64_t size) : s(init_d_string(size)) {}
    ~owned_string() { free_d_string(s); }
    owned_string(const owned_string &) = delete;
    owned_string &operator=(const owned_string &) = delete;
    const char *text() const { return get_buff_d_string(s); }
};

// q may be null when memory ran out, so process_vqa tests it before use.
struct owned_request {
    qa_client_request *q = init_qa_client_request();
    ~owned_request() { free_qa_client_request(q); }
    owned_request() = default;
    owned_request(const owned_request &) = delete;
    owned_request &operator=(const owned_request &) = delete;
};

// Microseconds from start to now, never negative.
int64_t elapsed_us(double start)
{
    // Times are in seconds, hence the factor of a million. A clock that steps back counts as no
    // time elapsed.
    const double d = (qv_get_current_time() - start) * 1e6;
    return d > 0 ? static_cast<int64_t>(d) : 0;
}

// The text as UTF-8: converted from ISO-8859-1 for spots in that encoding.
const char *as_utf8(d_string *scratch, const char *text, int32_t encoding)
{
    // The pointer returned is either the caller's text or the inside of scratch, so it holds only
    // until scratch is used again.
    if (encoding != ISO_8859_1) return text;
    iso_8859_1_to_utf8_d_string(scratch, text);
    return get_buff_d_string(scratch);
}

void merge_spot_reply(vqa_result *w, vqa *v, vqa_engine *e, vqa_spot_result *r, d_string *scratch,
                      d_string *info)
{
    // spot_index is the position in v->spots as well as in the result list, since process_vqa
    // creates the results in spot order.
    const int32_t s = r->spot_index;
    vqa_spot *spot = v->spots[static_cast<size_t>(s)];
    const qa_client_result *got = r->result;
    owned_string text(100), source(50);
    const uint32_t n = get_number_of_answers_qa_client_result(got);
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t relevance = get_answer_relevancy_qa_client_result(got, k);
        // Both sides are widened so that the comparison is signed. An answer exactly at the
        // threshold is kept: with threshold 4, relevance 4 passes and 3 is skipped.
        if (static_cast<int64_t>(relevance) < static_cast<int64_t>(v->answer_quality_threshold)) continue;
        // A reply cut short after an ANSWER line leaves that answer without text: nothing to merge.
        const char *raw = get_answer_text_qa_client_result(got, k);
        if (raw == nullptr) continue;
        // Copied out of scratch, which the document loop below overwrites.
        sprintf_d_string(text.s, "%s", as_utf8(scratch, raw, spot->encoding));
        const uint32_t h = add_spot_answer_vqa_result(w, s, text.text(), relevance, v, e);
        qa_client_result *merged = w->result;
        // An answer given by several spots keeps the largest of their weights, whatever order the
        // replies came in.
        set_answer_weight_qa_client_result(merged, h,
                                           std::max(get_answer_weight_qa_client_result(merged, h), spot->weight));
        const uint32_t docs = get_answer_number_of_docs_qa_client_result(got, k);
        for (uint32_t d = 0; d < docs; d++) {
            get_answer_doc_info_qa_client_result(got, k, d, info);
            // The conversion writes to a second buffer, so the result is copied back into info,
            // where the lines below are appended.
            if (spot->encoding == ISO_8859_1) {
                iso_8859_1_to_utf8_d_string(scratch, get_buff_d_string(info));
                sprintf_d_string(info, "%s", get_buff_d_string(scratch));
            }
            const uint32_t doc_relevance = get_answer_doc_relevancy_qa_client_result(got, k, d);
            // A document that names no source gets the spot's default. If that is empty too, no
            // source line is added, but weight and type are still looked up under the empty name.
            if (get_answer_doc_info_field_value_by_name_qa_client_result(got, k, d, "source", source.s) != 0)
                sprintf_d_string(source.s, "%s", spot->default_source.c_str());
            const char *src = source.text();
            if (*src != 0) append_sprintf_d_string(info, "source=%s\n", src);
            uint32_t weight = get_source_weight_vqa_spot(spot, src);
            // A source without its own weight falls back on the spot's: with spot weight 5 the
            // document weighs 5.
            if (weight == NO_ANSWER) weight = spot->weight;
            const char *type = get_source_type_vqa_spot(spot, src);
            if (type != nullptr && *type != 0) append_sprintf_d_string(info, "type=%s\n", type);
            // Taken anew for each document, so the time written below runs from sending the
            // question to the merging of this document.
            r->receive_time = qv_get_current_time();
            append_sprintf_d_string(info, "_vqa_source_=%s\n", spot->name.c_str());
            append_sprintf_d_string(info, "_vqa_source_time_=%fs", r->receive_time - r->send_time);
            // The merged answer may already hold documents from other spots, so the weight is set
            // at the index returned here and not at d.
            const uint32_t nd = add_doc_to_answer_qa_client_result(merged, h, 0, doc_relevance, get_buff_d_string(info));
            set_answer_doc_weight_qa_client_result(merged, h, nd, weight);
        }
    }
}

}   // namespace

// ---------------------------------------------------------------- the result record

vqa_result *init_vqa_result()
{
    vqa_result *w = new (std::nothrow) vqa_result();
    if (w == nullptr) return nullptr;
    w->result = init_qa_client_result();
    if (w->result == nullptr) {
        delete w;
        return nullptr;
    }
    w->answer_keys.reserve(100);
    w->spot_results.reserve(100);
    return w;
}

void clear_vqa_result(vqa_result *w)
{
    // The records in spot_results are kept for reuse; only the live count goes back to 0. Each
    // record is cleared when it is handed out again.
    w->answer_keys.clear();
    w->supporting_spots.clear();
    clear_qa_client_result(w->result);
    w->nb_spot_results = 0;
    w->start_time = 0;
    w->end_time = 0;
}

void free_vqa_result(vqa_result *w)
{
    if (w == nullptr) return;
    // Goes over the whole list and not just the first nb_spot_results, because records left from a
    // larger earlier run are still owned.
    for (vqa_spot_result *r : w->spot_results) free_vqa_spot_result(r);
    free_qa_client_result(w->result);
    delete w;
}

vqa_spot_result *get_new_spot_result_vqa_result(vqa_result *w)
{
    vqa_spot_result *r = nullptr;
    // After a run with three spots and a clear, the next three calls reuse those records and a
    // fourth allocates. The record stays owned by w.
    if (w->nb_spot_results < w->spot_results.size()) {
        r = w->spot_results[w->nb_spot_results];
        clear_vqa_spot_result(r);
    } else {
        r = init_vqa_spot_result();
        if (r == nullptr) return nullptr;
        w->spot_results.push_back(r);
    }
    // The index is the count before this record, so it always equals the record's position in the
    // list.
    r->spot_index = static_cast<int32_t>(w->nb_spot_results++);
    return r;
}

vqa_spot_result *get_spot_result_vqa_result(vqa_result *w, uint32_t n)
{
    // Checked against the live count, as records beyond it are leftovers of an earlier run.
    return n < w->nb_spot_results ? w->spot_results[n] : nullptr;
}

// ---------------------------------------------------------------- merging

int normalize_answer_vqa_fusion(d_string *out, const char *text, const vqa_fusion *f, vqa_engine *e)
{
    clear_d_string(out);
    // Without a tokenizer the text is its own key, so only identical answers merge.
    if (f == nullptr || f->tokenizer == nullptr) {
        strcat_d_string(out, text);
        return 1;
    }
    tokenizer_o *tk = f->tokenizer;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr) return 1;
    owned_string lowered(50), replaced(50);
    // The key is each token in lower case, or its replacement, followed by a slash. If the
    // tokenizer gives "New" and "York" the key is "new/york/", the same as for "new york". The
    // slash keeps "ab", "c" apart from "a", "bc".
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text)) {
        sprintf_d_string(lowered.s, "%s", get_buff_d_string(t->text));
        // The cast to unsigned char is required: tolower is undefined for the negative values a
        // signed char may hold.
        for (char *c = get_buff_d_string(lowered.s); *c != 0; c++)
            *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
        const char *word = lowered.text();
        // The table is asked for the lower-cased word, so its entries have to be in lower case to
        // be found. Any return but 1 keeps the word as it is.
        if (f->normalization != nullptr &&
            lookup_string_entry_classifier(replaced.s, word, '/', f->normalization, e->classifier) == 1)
            word = replaced.text();
        strcat_d_string(out, word);
        strcat_d_string(out, "/");
    }
    rmToken_tokenizer_o(tk, t, 0);
    return 1;
}

int is_answer_better_vqa_fusion(const char *candidate, const char *held)
{
    // Both texts share one key, so this only picks the form to show. The longer wins; otherwise
    // mixed case replaces a form with no capitals: "Paris" beats "paris", but "PARIS" does not,
    // having no small letter.
    if (strlen(candidate) > strlen(held)) return 1;
    if (*held == 0) return 0;
    // Looks at ASCII letters only; the bytes of multi-byte UTF-8 characters are passed over.
    auto has = [](const char *s, int (*test)(int)) {
        for (; *s != 0; s++)
            if (static_cast<unsigned char>(*s) < 128 && test(static_cast<unsigned char>(*s))) return true;
        return false;
    };
    const bool held_lower_only = has(held, islower) && !has(held, isupper);
    return held_lower_only && has(candidate, islower) && has(candidate, isupper) ? 1 : 0;
}

uint32_t get_answer_id_from_string_vqa_result(vqa_result *w, const char *text, vqa *v, vqa_engine *e)
{
    owned_string key(100);
    // Must build the key just as add_new_answer_vqa_result does, or equal answers would never
    // meet.
    normalize_answer_vqa_fusion(key.s, text, v->fusion, e);
    auto it = w->answer_keys.find(key.text());
    return it == w->answer_keys.end() ? NO_ANSWER : it->second;
}

uint32_t add_new_answer_vqa_result(vqa_result *w, const char *text, vqa *v, vqa_engine *e)
{
    // The answer starts with relevance 0, which the caller then sets. Callers look the key up
    // first: adding a key twice would point it at the newer answer and leave the older one out of
    // reach.
    const uint32_t h = static_cast<uint32_t>(add_answer_qa_client_result(w->result, text, 0));
    // supporting_spots runs parallel to the answers of the result, so it grows with their indexes.
    if (w->supporting_spots.size() <= h) w->supporting_spots.resize(h + 1);
    w->supporting_spots[h].clear();
    owned_string key(100);
    normalize_answer_vqa_fusion(key.s, text, v->fusion, e);
    w->answer_keys[key.text()] = h;
    return h;
}

void add_spot_to_answer_vqa_result(vqa_result *w, uint32_t answer, int32_t spot)
{
    if (w->supporting_spots.size() <= answer) w->supporting_spots.resize(answer + 1);
    // A spot is listed again for each equal answer it gives; the list is only searched, so repeats
    // do no harm.
    w->supporting_spots[answer].push_back(spot);
}

uint32_t add_spot_answer_vqa_result(vqa_result *w, int32_t spot, const char *text, uint32_t relevance, vqa *v,
                                    vqa_engine *e)
{
    uint32_t h = get_answer_id_from_string_vqa_result(w, text, v, e);
    if (h == NO_ANSWER) {
        h = add_new_answer_vqa_result(w, text, v, e);
        set_answer_relevancy_qa_client_result(w->result, h, relevance);
    } else {
        const char *held = get_answer_text_qa_client_result(w->result, h);
        // Only the shown text changes. The key stays valid, because the lookup found this answer
        // by the same key.
        if (is_answer_better_vqa_fusion(text, held != nullptr ? held : "") == 1)
            set_answer_text_qa_client_result(w->result, h, text);
        const uint32_t old = get_answer_relevancy_qa_client_result(w->result, h);
        const std::vector<int32_t> &spots = w->supporting_spots[h];
        // The new spot is not in the list yet; it is added at the end. Otherwise it would be
        // compared with itself here.
        const bool other_spot = std::any_of(spots.begin(), spots.end(), [&](int32_t s) {
            return spots_are_independant_vqa(s, spot, v) == 1;
        });
        // Agreement between independent spots raises the relevance: 4 and 3 give 6, and 7 with
        // anything gives 7. Without such a spot the larger value stands, so 4 and 5 from one spot
        // give 5.
        uint32_t merged = std::max(old, relevance);
        if (other_spot) merged = old >= 7 || relevance >= 7 ? 7 : 6;
        set_answer_relevancy_qa_client_result(w->result, h, merged);
    }
    add_spot_to_answer_vqa_result(w, h, spot);
    return h;
}

// ---------------------------------------------------------------- the run

int process_vqa(vqa_result *w, const qa_client_request *request, vqa *v, vqa_engine *e)
{
    owned_request asked, stripped;
    if (asked.q == nullptr || stripped.q == nullptr) return 0;
    copy_qa_client_request(request, asked.q);
    // Each spot is asked from its first answer on, since merging and sorting change the ranks. A
    // request for answers 10 to 20 goes out as 0 to 20.
    set_answer_range_qa_client_request(asked.q, 0, request->to_a);
    set_doc_range_qa_client_request(asked.q, 0, request->to_d);
    // Copied after the ranges are set, so the two requests differ in their parameters only.
    copy_qa_client_request(asked.q, stripped.q);
    clear_at_val(get_parameters_qa_client_request(stripped.q));

    // Has to come before the start time is taken, because clearing sets it to 0.
    clear_vqa_result(w);
    w->start_time = qv_get_current_time();
    const size_t nb_spots = v->spots.size();
    for (size_t i = 0; i < nb_spots; i++) {
        vqa_spot_result *r = get_new_spot_result_vqa_result(w);
        // When memory runs out the run goes on with the spots already asked. The loops below
        // therefore count nb_spot_results and not nb_spots.
        if (r == nullptr) break;
        const bool strip = v->strip_parameters != 0 || v->spots[i]->strip_parameters != 0;
        send_query_vqa_spot(r, strip ? stripped.q : asked.q, v, static_cast<int32_t>(i), e);
    }

    owned_string absent(100), scratch(256), info(256);
    strcat_d_string(absent.s, "_vqa_absent_spots=");
    // 1 once a spot's socket was ready and its one read was tried, whether or not that read
    // succeeded.
    std::vector<char> answered(w->nb_spot_results, 0);
    uint32_t total = 0;
    // In microseconds, counted from start_time and so including the sending. With 0 or less no
    // reply is read at all.
    const int64_t budget = v->timeout;
    std::vector<pollfd> watched;
    std::vector<uint32_t> watched_spot;
    // Replies are read one after the other: one that came in while another spot held the
    // reader until the deadline is taken by a last pass that waits no more.
    bool last_pass = false;
    while (budget > 0 && !last_pass) {
        // Rebuilt on every pass from the spots still open. watched_spot gives the spot for each
        // poll entry: if spots 0 and 2 are left it holds 0 and 2.
        watched.clear();
        watched_spot.clear();
        for (uint32_t i = 0; i < w->nb_spot_results; i++) {
            const vqa_spot_result *r = w->spot_results[i];
            // A spot without a socket is not waited for. It stays unanswered and is named among
            // the delinquent spots.
            if (r->socket < 0 || answered[i] != 0) continue;
            watched.push_back(pollfd{r->socket, POLLIN, 0});
            watched_spot.push_back(i);
        }
        if (watched.empty()) break;
        const int64_t left = budget - elapsed_us(w->start_time);
        last_pass = left <= 0;
        // Rounded up so a last fraction of a millisecond still waits.
        const int wait_ms = last_pass ? 0 : static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1 << 30));
        // With 1500 microseconds left this waits 2 ms. The cap keeps a very long time-out within
        // poll's int.
        const int ready = poll(watched.data(), watched.size(), wait_ms);
        // An interrupted poll has looked at nothing, so even the last pass is repeated. The time
        // left is worked out again from start_time, so signals do not lengthen the run.
        if (ready < 0 && errno == EINTR) {
            last_pass = false;
            continue;
        }
        if (ready <= 0) break;
        // Taken once per pass, so spots found ready by the same poll share one figure in the
        // absent list.
        const double pass_elapsed = qv_get_current_time() - w->start_time;
        for (size_t k = 0; k < watched.size(); k++) {
            // Hang-up and error count as ready too: the read then finds out, and the spot is not
            // polled again.
            if ((watched[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const uint32_t i = watched_spot[k];
            vqa_spot_result *r = w->spot_results[i];
            // Set before the read, so a spot whose reply fails is left out of later passes instead
            // of waking poll again and again.
            answered[i] = 1;
            // The run's one deadline bounds every read, however slowly a spot writes; past
            // it a read takes only what has already come.
            const int64_t now_left = budget - elapsed_us(w->start_time);
            const uint32_t read_budget = now_left > 0 ? static_cast<uint32_t>(now_left) : 0;
            if (get_result_from_socket_vqa_spot_result(r, r->socket, read_budget, e) != 1) {
                r->receive_time = qv_get_current_time();
                continue;
            }
            // Counts what the spots report, before the threshold and before equal answers are
            // merged.
            total += get_total_number_of_answers_qa_client_result(r->result);
            // A spot that replied with no answers is noted as name:seconds; the merge after it
            // then has nothing to loop over.
            if (get_number_of_answers_qa_client_result(r->result) == 0)
                append_sprintf_d_string(absent.s, "%s:%fs;", v->spots[i]->name.c_str(), pass_elapsed);
            merge_spot_reply(w, v, e, r, scratch.s, info.s);
        }
    }

    w->end_time = qv_get_current_time();
    for (uint32_t i = 0; i < w->nb_spot_results; i++) {
        vqa_spot_result *r = w->spot_results[i];
        // Closes the sockets of late spots and of those already read alike. The -1 keeps a reused
        // record from closing a descriptor number that has since gone to something else.
        if (r->socket >= 0) skt_close(r->socket);
        r->socket = -1;
    }

    qa_client_result *merged = w->result;
    const uint32_t n = get_number_of_answers_qa_client_result(merged);
    for (uint32_t a = 0; a < n; a++) {
        uint32_t weight = get_answer_weight_qa_client_result(merged, a);
        const uint32_t docs = get_answer_number_of_docs_qa_client_result(merged, a);
        // An answer weighs as much as its heaviest document, if that is more than its own weight:
        // 3 with documents of 5 and 2 becomes 5.
        for (uint32_t d = 0; d < docs; d++) weight = std::max(weight, get_answer_doc_weight_qa_client_result(merged, a, d));
        set_answer_weight_qa_client_result(merged, a, weight);
    }
    // Sorting changes the answers' indexes, so answer_keys and supporting_spots no longer fit
    // them. All merging has to be finished by now.
    sort_qa_client_result(merged, e->dt);
    // The report of the run is attached to answer 0, the first after sorting; without an answer
    // there is nowhere to put it.
    if (n > 0) {
        // The leading newline ends the absent-spots line, which was opened before the replies were
        // read.
        append_sprintf_d_string(absent.s, "\n_vqa_total_time=%fs\n", w->end_time - w->start_time);
        strcat_d_string(absent.s, "_vqa_delinquent_spots=");
        // Delinquent spots are those never found ready before the run ended. One whose read failed
        // counts as answered and is not named here.
        for (uint32_t i = 0; i < w->nb_spot_results; i++)
            if (answered[i] == 0) append_sprintf_d_string(absent.s, "%s;", v->spots[i]->name.c_str());
        strcat_d_string(absent.s, "\n");
        set_answer_info_qa_client_result(merged, 0, absent.text());
        set_total_nb_answers_qa_client_result(merged, total);
    }
    return 0;
}
