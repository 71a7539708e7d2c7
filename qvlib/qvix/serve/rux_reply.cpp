// The reply writers. The search reply is appended straight into the caller's string, one
// piece or one formatted line at a time, so a long result costs no per-document strings.
#include "qvix/serve/rux_reply.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/index/ig_doc_terms.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concept_types.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_global_info.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_query_alert.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_result_side.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/index/rux_source.h"
#include "qvix/query/vterm.h"
#include "qvix/query/vterm_word.h"
#include "qvqa/qql.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvstd/string_pools.h"

namespace {

// Appends to the reply and remembers a refused growth (the allocator has raised it), after
// which nothing more is appended: a half reply must not pass for a whole one.
class ReplyText {
  public:
    explicit ReplyText(d_string *s) : s_(s) {}
    // Assigning ok_ here, not just testing it, makes the emptied string the new starting point.
    // The search writer calls this in the branches that write through this class, so text left in
    // the reply from before does not end up in front of the new one.
    void restart() { ok_ = memcpy_d_string(s_, "", 0) != 0; }
    void add(const char *text)
    {
        if (ok_ && text != nullptr && text[0] != '\0')
            ok_ = fast_strcat_d_string(s_, text) != 0;
    }
    // The counted form copies bytes without looking for a terminator, so a document's content may
    // hold zero bytes.
    void add(const char *text, uint64_t n)
    {
        if (ok_ && n > 0)
            ok_ = memcat_d_string(s_, text, n) != 0;
    }
    template <class... Args> void format(const char *pattern, Args... args)
    {
        if (!ok_)
            return;
        // snprintf returns the length the full text needs without its terminator. A result of 127
        // still fits this buffer; 128 or more takes the second pass into a larger string. The
        // arguments are held by value, so formatting them twice gives the same text.
        char line[128];
        const int n = snprintf(line, sizeof line, pattern, args...);
        if (n < 0) {
            ok_ = false;
        } else if (static_cast<size_t>(n) < sizeof line) {
            add(line, static_cast<uint64_t>(n));
        } else {   // a huge %f
            // The extra byte takes the terminator snprintf writes. Just n bytes are appended, so
            // it does not reach the reply.
            std::string longer(static_cast<size_t>(n) + 1, '\0');
            snprintf(longer.data(), longer.size(), pattern, args...);
            add(longer.data(), static_cast<uint64_t>(n));
        }
    }
    bool ok() const { return ok_; }

  private:
    d_string *s_;
    bool ok_ = true;
};

// A scratch string from the engine's pool, given back on every way out.
class Scratch {
  public:
    // Without an engine, or with an engine that has no pool, the string is allocated here and
    // owned by this object. Either source may yield null, which is why get() can be null and the
    // users test it.
    explicit Scratch(rux_engine *engine)
        : pool_(engine != nullptr ? engine->strings : nullptr),
          s_(pool_ != nullptr ? get_ds_ds_engine(pool_) : init_d_string(100))
    {
        if (s_ != nullptr)
            clear_d_string(s_);
    }
    ~Scratch()
    {
        if (s_ == nullptr)
            return;
        // The constructor's choice is repeated from pool_: a pooled string must go back to its
        // pool, and one made by init_d_string must be freed.
        if (pool_ != nullptr)
            release_ds_ds_engine(pool_, s_);
        else
            free_d_string(s_);
    }
    // A copy would hold the same string, and both destructors would give it back.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    d_string *get() const { return s_; }
    const char *text() const { return s_ != nullptr && get_buff_d_string(s_) != nullptr ? get_buff_d_string(s_) : ""; }

  private:
    // Declared before s_ because members are initialised in declaration order and the initialiser
    // of s_ reads pool_.
    ds_engine *pool_;
    d_string *s_;
};

// The word table Boolean terms and concept terms are read from: the index's own, a set's last
// component's, or that of the index loaded for this request.
const rux_alph *reply_alph(const rux *index, const rux_engine *engine)
{
    if (index != nullptr) {
        if (index->alph != nullptr)
            return index->alph;
        // A set may have no table of its own. If its last component has none either, control falls
        // through to the index loaded on demand, and then to null.
        if (index->kind == RUX_SET && index->nb_components > 0 && index->components != nullptr &&
            index->components[index->nb_components - 1] != nullptr &&
            index->components[index->nb_components - 1]->alph != nullptr)
            return index->components[index->nb_components - 1]->alph;
    }
    if (engine != nullptr && engine->demand_index != nullptr)
        return engine->demand_index->alph;
    return nullptr;
}

// "field:value" of a coded term; a term that is not coded keeps its own text rather than
// vanishing from the reply.
void add_boolean_term(ReplyText &out, const char *term, const rux_alph *alph, d_string *scratch)
{
    if (alph != nullptr && scratch != nullptr && get_boolean_string_ig_doc(scratch, term) != 0) {
        out.add(get_buff_d_string(scratch), last_c_d_string(scratch));
        return;
    }
    out.add(term);
}

// p is a position among the returned documents, not a document number; the caller keeps it below
// nb_doc_returned.
void write_document_block(ReplyText &out, const rux_result *result, uint32_t p)
{
    out.add("url=");
    out.add(get_url_rux_result(result, p));
    out.format("\nrel=%f\ncnt=%d\ndate=%d\nbln=", static_cast<double>(get_wt_rux_result(result, p)),
               static_cast<int>(get_word_count_rux_result(result, p)), static_cast<int>(get_date_rux_result(result, p)));
    out.add(get_bln_rux_result(result, p));
    const char *ccd = get_ccd_rux_result(result, p);
    // A ccd of one line gets the "ccd=" label, while one holding a newline is written as lines of
    // its own. So "a" gives "ccd=a", but "x=1\ny=2" gives the two lines "x=1" and "y=2" with no
    // label.
    out.add(strchr(ccd, '\n') != nullptr ? "\n" : "\nccd=");
    out.add(ccd);
    out.add("\n");
    out.add(get_info_rux_result(result, p));
    out.add("\n");
}

void write_boolean_alert(ReplyText &out, const rux_result *result, const rux_alph *alph, rux_engine *engine)
{
    Scratch scratch(engine);
    out.add("ALERT=BOOLEAN\n");
    for (uint32_t k = 0; k < result->nb_blnrtns; k++) {
        // Values and counts are matched by position k. The bound is checked against the string
        // table itself, since nb_blnrtns is a separate counter.
        const char *value = result->blnrtn != nullptr && k < get_nb_strings_d_strings(result->blnrtn)
                                ? get_at_d_strings(nullptr, result->blnrtn, k)
                                : nullptr;
        // The return keeps a null value away from the lines below should the call come back.
        if (value == nullptr) {
            qv_fatal_unless_trapped("error, index corrupt\n");
            return;
        }
        out.format("%u,", get_blnrtn_count_rux_result(result, k));
        add_boolean_term(out, value, alph, scratch.get());
        out.add("\n");
    }
    out.add("END_ALERT\n");
}

// Writes two lists under one heading: concept types in index order, then the most frequent concept
// terms in rank order. It reads index->concept_types without a test, so the caller must have
// checked both pointers. A 0 from here makes the whole search reply fail.
int write_concept_alert(ReplyText &out, const rux_result *result, const rux *index, const rux_search_query *query,
                        rux_engine *engine)
{
    out.add("ALERT=CONCEPT\n");
    for (uint32_t k = 0; k < result->nb_concept_types; k++) {
        const uint32_t c = static_cast<uint32_t>(get_at_dl_tab(result->concept_type_counts, k));
        if (c <= 1)
            continue;   // the search counts each asked type once itself
        const char *name = get_full_concept_type_rux_concept_types(index->concept_types, k);
        // The search's own count is taken off again: a stored 4 is written as "3,".
        out.format("%u,", c - 1);
        out.add(name != nullptr ? name : "");
        out.add("\n");
    }
    std::vector<rux_protocol_term_count> terms;
    for (uint32_t t = 0; t < result->nb_concept_terms; t++) {
        const uint32_t c = static_cast<uint32_t>(get_at_dl_tab(result->concept_term_counts, t));
        // The term number is stored beside its count because sorting loses the position, and the
        // number is needed later to look up the text.
        if (c != 0)
            terms.push_back({c, t});
    }
    const uint32_t bound = static_cast<uint32_t>(query->nb_concept_return);
    // QV_NONE as the bound keeps all the counted terms. Otherwise the smaller number wins: a bound
    // of 10 with 4 counted terms keeps 4, so the sort range stays inside the vector.
    const size_t kept = bound >= QV_NONE ? terms.size() : std::min<size_t>(bound, terms.size());
    // Testing for > 0 makes equal entries compare false both ways, as the standard sort requires
    // of its ordering.
    auto above = [](const rux_protocol_term_count &a, const rux_protocol_term_count &b) {
        return cmp_by_int_int_rux_protocol(&a, &b) > 0;
    };
    // Just the first kept entries are put in order. The rest stay in an unspecified order and are
    // not read.
    std::partial_sort(terms.begin(), terms.begin() + static_cast<std::ptrdiff_t>(kept), terms.end(), above);
    const rux_alph *alph = reply_alph(index, engine);
    Scratch scratch(engine);
    for (size_t i = 0; i < kept; i++) {
        const char *text = alph != nullptr ? get_string_rux_alph(alph, terms[i].term) : nullptr;
        if (text == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "wrong");
            return 0;
        }
        out.format("%u,", terms[i].count);
        add_boolean_term(out, text, alph, scratch.get());
        out.add("\n");
    }
    out.add("END_ALERT\n");
    return 1;
}

// The date key a time cell counts: a year, y*100+m, or y*10000+m*100+d.
int32_t time_cell_key(int32_t k, uint32_t unit)
{
    if (unit == 3)
        return k;
    // Month cells are numbered y*12+m with m from 1 to 12. Taking 1 off first keeps December in
    // its own year: 24252 gives 24251/12 = 2020 and 24251%12+1 = 12, so 202012.
    if (unit == 2)
        return (k - 1) / 12 * 100 + (k - 1) % 12 + 1;
    // Day cells are numbered y*372+m*31+d, with 31 days to each month and 372 to a year. Taking
    // off 32 makes month and day start from 0. For 15 March 2020, k is 751548 and j is 751516: the
    // year is 2020 with 76 left over, 76/31+1 is month 3, and j%31+1 is day 15, giving 20200315.
    const int32_t j = k - 32;
    return j / 372 * 10000 + ((j % 372) / 31 + 1) * 100 + j % 31 + 1;
}

void write_time_sampling_alert(ReplyText &out, const rux_result *result)
{
    out.add("ALERT=TIMESAMPLING\n");
    for (uint32_t k = 0; k < result->nb_time_samples; k++) {
        const int32_t n = get_at_dl_tab(result->time_samples, k);
        // Cells with nothing counted get no line, so a reader cannot expect consecutive dates.
        if (n != 0)
            out.format("%d: %d\n", time_cell_key(static_cast<int32_t>(k), result->time_sampling_unit), n);
    }
    out.add("END_ALERT\n");
}

void write_document_reply(ReplyText &out, const rux_result *result)
{
    const char *path = result->get_doc_path != nullptr ? get_buff_d_string(result->get_doc_path) : nullptr;
    // Opened under the document root only, never through a link: a path the index holds
    // still cannot reach a file outside.
    const int fd = path != nullptr ? open_get_doc_rux_query(path) : -1;
    // On success the FILE takes over the descriptor and fclose closes both. When fdopen fails the
    // descriptor is still ours, hence the separate close below.
    FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0)
            close(fd);
        out.add("_END_DOC");
        return;
    }
    // Read whole before anything is added: a path that opens but cannot be read (a
    // directory) answers as a missing document, not as an empty one.
    std::string content;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0)
        content.append(block, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before fclose ends the stream.
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        out.add("_END_DOC");
        return;
    }
    // The newline before the end mark sets a document apart from a missing one: an empty file
    // answers "\n_END_DOC", a missing one "_END_DOC" alone.
    out.add(content.data(), content.size());
    out.add("\n_END_DOC");
}

// The documents holding a term that the request may see. The stored count serves while
// no document of the index could be hidden from the request; otherwise each document is
// looked at, as a search would.
uint32_t visible_count(uint32_t id, uint32_t ft, const rux *index, const rux_search_query *query, rux_engine *engine)
{
    const rux_auth_constraint *auth =
        query != nullptr && query->constraints != nullptr ? query->constraints->auth : nullptr;
    // Any one of these makes the stored count right as it stands: no documents at all, no
    // authorisation constraint, none asked for, or an index without access values. Past this point
    // the cost grows with the number of documents holding the term.
    if (ft == 0 || auth == nullptr || auth->asked == 0 || general_has_auth_rux(index) == 0)
        return ft;
    vterm *v = init_vterm(0);
    if (v == nullptr)
        return 0;   // nothing shown rather than a count that might include hidden documents
    set_term_vterm_word(v->word, id);
    auto *searched = const_cast<rux *>(index);
    initiate_vterm(v, searched, engine);
    uint32_t count = 0;
    uint32_t vdoc = QV_NONE;
    // Each step resumes at doc + 1, so a document is counted at most once, and QV_NONE ends the
    // walk. The visibility check takes the vdoc filled in by the call, not the doc returned.
    for (uint32_t doc = next_doc_min_vterm(&vdoc, v, searched, 0, 1, engine); doc != QV_NONE;
         doc = next_doc_min_vterm(&vdoc, v, searched, doc + 1, 1, engine))
        count += may_see_vdoc_rux_query(query, vdoc, index) != 0 ? 1 : 0;
    rm_vterm(v, 0);
    return count;
}

void write_term_count_reply(ReplyText &out, const rux_result *result, const rux *index,
                            const rux_search_query *query, rux_engine *engine)
{
    const char *words = result->info_request_words != nullptr ? get_buff_d_string(result->info_request_words) : nullptr;
    const std::string text = words != nullptr ? words : "";
    const rux_alph *alph = reply_alph(index, engine);
    size_t start = 0;
    // One line is written per comma-separated piece, empty pieces included. "a,,b" gives lines for
    // "a", for an empty term with count 0, and for "b". A trailing comma adds no line, because
    // start then equals the text's size.
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        const std::string term = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t ft = 0;
        if (alph != nullptr && !term.empty()) {
            std::string key = term;   // lowered in place by the lookup
            const uint32_t id = get_id_rux_alph(const_cast<rux_alph *>(alph), key.data(), 0, 1, 0, engine);
            // A term the table does not know keeps ft at 0 and still gets its line, so the answers
            // stay in step with the terms asked.
            if (id != QV_NONE && index != nullptr)
                ft = visible_count(id, get_ft_rux(index, id), index, query, engine);
        }
        // The term is echoed as the request spelled it; the lowering was done on the copy in key.
        out.add(term.c_str(), term.size());
        out.format(",%u\n", ft);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    out.add("END_INFO\n");
}

}  // namespace

int write_results_rux_protocol(d_string *reply, rux_result *result, const rux *index, const rux_query *query,
                               void *protocol_data, rux_engine *engine)
{
    if (query->kind == RUX_QUERY_KIND_SEARCH)
        return write_search_results_rux_protocol(reply, result, index, query->search_query, protocol_data, engine);
    if (query->kind == RUX_QUERY_KIND_QA)
        return write_qa_results_rux_protocol(reply, result, index, query->qa_query, protocol_data, engine);
    return 0;
}

int write_search_results_rux_protocol(d_string *reply, rux_result *result, const rux *index,
                                      const rux_search_query *query, void * /*unused*/, rux_engine *engine)
{
    if (index == nullptr && engine != nullptr)
        index = engine->demand_index;
    if (result->error != 0)
        return 1;
    ReplyText out(reply);
    // The kinds are tried in this order and the first match writes the whole reply. A ping version
    // of 0 counts as set; a negative one means no ping. The branches that hand reply to another
    // writer do not restart it here.
    if (result->ping_version >= 0) {
        out.restart();
        out.format("ping_version=%d\n", result->ping_version);
    } else if (result->get_doc != 0) {
        out.restart();
        write_document_reply(out, result);
    } else if (result->info_request != 0) {
        out.restart();
        write_term_count_reply(out, result, index, query, engine);
    } else if (result->global_info != nullptr && result->global_info->nb_docs != 0) {
        return to_string_rux_global_info_result(reply, result->global_info);
    } else if (query->global_info_reply != 0) {
        return global_information_to_string_rux_search_query(reply, query);
    } else if (query->reldoc != 0) {
        return 1;   // the request's second query writes the reply
    } else {
        out.restart();
        out.format("NB_DOC=%d\n", static_cast<int>(result->nb_doc));
        // For FROM=10 and TO=19 a plain query writes documents 10 to 19, but a mergeable one
        // writes 0 to 19, since positions in a partial result are not yet positions in the merged
        // one.
        const uint32_t first = query->mergeable != 0 ? 0 : query->from;
        // TO + 1 in 64 bits: TO=4294967295 asks for every document, not for none.
        const auto end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{query->to} + 1, result->nb_doc_returned));
        // When first is at or past end, no block is written and the reply still has its count line
        // and closing "OK".
        for (uint32_t p = first; p < end; p++)
            write_document_block(out, result, p);
        if (result->nb_blnrtns != 0)
            write_boolean_alert(out, result, reply_alph(index, engine), engine);
        // These tests guard the pointers write_concept_alert reads unchecked, so they must stay in
        // front of the call.
        if (query->concept_return != QV_NONE && index != nullptr && index->concept_types != nullptr &&
            result->nb_concept_types != 0 && write_concept_alert(out, result, index, query, engine) == 0)
            return 0;
        if (query->time_sampling != 0)
            write_time_sampling_alert(out, result);
        if (result->alerts != nullptr) {
            Scratch alerts(engine);
            // The alerts are built in a scratch string and appended after the call reports
            // success, so a failed call leaves no partial alert text in the reply.
            if (alerts.get() != nullptr && to_string_rux_query_alert_result(alerts.get(), result->alerts) != 0)
                out.add(alerts.text());
        }
        out.add("OK\n");
    }
    // After a refused growth the closing "OK" was not appended either, and the 0 tells the caller
    // that the reply is cut short.
    return out.ok() ? 1 : 0;
}

int qa_relevance_level_rux_protocol(uint32_t score, uint32_t best)
{
    // A score this high gets level 5 whatever the best score is. The relative scale below stops at
    // 4.
    if (score >= 1000000)
        return 5;
    // A best score of 0 would make the unit 0 and the division below meaningless.
    if (best == 0)
        return 0;
    // The score is measured in 36ths of the best, and the levels change at the squares 1, 4, 9 and
    // 16. With a best of 3600 the unit is 100: 99 gives level 0, 350 gives 1, 400 gives 2, 900
    // gives 3 and 1600 gives 4.
    const double unit = static_cast<double>(best) / 36;
    const int q = static_cast<int>(static_cast<float>(score) / static_cast<float>(unit));
    return q < 1 ? 0 : q < 4 ? 1 : q < 9 ? 2 : q < 16 ? 3 : 4;
}

int write_qa_results_rux_protocol(d_string *reply, rux_result *result, const rux * /*index*/,
                                  const rux_qa_query * /*query*/, void * /*unused*/, rux_engine * /*engine*/)
{
    const qql_result *qa = result->qa_result;
    if (qa == nullptr)
        return 0;
    // The text is built apart and copied into reply in one step at the end, so reply is not
    // touched while the answers are being written.
    std::string text = "NB_ANSWERS " + std::to_string(qa->answers.size()) + " " +
                       std::to_string(qa->nb_candidates) + "\n";
    for (const qql_answer &answer : qa->answers) {
        text += "ANSWER " + std::to_string(static_cast<int32_t>(answer.candidate)) + "\nANS=";
        // As first written in its first document; the lower-case answer when it is not found.
        const char *at = answer.docs.empty() ? nullptr
                                             : my_case_insensitive_strstr(answer.docs[0].context.c_str(),
                                                                          answer.text.c_str());
        // The match pairs one text byte with one pattern byte, so the answer's length also
        // measures the original spelling: "new york" found at "New York" copies those 8 bytes.
        text += at != nullptr ? std::string(at, answer.text.size()) : answer.text;
        text += "\nREL=" + std::to_string(qa_relevance_level_rux_protocol(answer.score, qa->best_score)) +
                "\nNB_DOCS " + std::to_string(answer.docs.size()) + " " +
                std::to_string(static_cast<int32_t>(answer.nb_supporting));
        for (size_t j = 0; j < answer.docs.size(); j++) {
            const qql_shown_doc &doc = answer.docs[j];
            // The URL is cut at its first newline so that it stays on one line; without a newline,
            // find returns npos and substr keeps it whole. Nothing is put between info and
            // "CONTEXT=", so info has to bring its own final newline.
            text += "\nDOC " + std::to_string(j) + "\nID=" + std::to_string(j) +
                    "\nDOC_REL=" + std::to_string(static_cast<int32_t>(doc.score)) + "\nURL=" +
                    doc.url.substr(0, doc.url.find('\n')) + "\n" + doc.info + "CONTEXT=" + doc.context + "\nEND_DOC";
        }
        text += "\nEND_ANSWER\n";
    }
    // Debug text goes in front of the finished answers, so a reader meets it before the
    // "NB_ANSWERS" line.
    if (!qa->debug.empty())
        text = "__START_DEBUG_INFO\n\n" + qa->debug + "\n\n__END_DEBUG_INFO\n" + text;
    return memcpy_d_string(reply, text.data(), text.size()) != 0 ? 1 : 0;
}

int cmp_by_int_int_rux_protocol(const void *a, const void *b)
{
    const auto *x = static_cast<const rux_protocol_term_count *>(a);
    const auto *y = static_cast<const rux_protocol_term_count *>(b);
    // The counts are compared rather than subtracted, because an unsigned difference would wrap
    // round and give the wrong sign.
    if (x->count != y->count)
        return x->count > y->count ? 1 : -1;
    // The direction is reversed here: with equal counts, {5, 7} ranks above {5, 9}. This gives
    // tied terms a fixed order from one reply to the next.
    if (x->term != y->term)
        return x->term < y->term ? 1 : -1;
    return 0;
}

const char *my_case_insensitive_strstr(const char *text, const char *pattern)
{
    if (text == nullptr || pattern == nullptr || text[0] == '\0' || pattern[0] == '\0')
        return nullptr;
    for (const char *start = text; *start != '\0'; start++) {
        size_t i = 0;
        // tolower is defined for unsigned char values and EOF, so a byte above 127 must be cast
        // first where char is signed. Just the text is lowered; a capital in the pattern would
        // find no match.
        while (pattern[i] != '\0' && start[i] != '\0' &&
               pattern[i] == static_cast<char>(tolower(static_cast<unsigned char>(start[i]))))
            i++;
        // The pattern's end is tested before the text's, so a match that finishes exactly at the
        // end of the text still counts.
        if (pattern[i] == '\0')
            return start;
        if (start[i] == '\0')
            return nullptr;   // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

int _get_info_field_value_by_name(const char *info, const char *name, d_string *value)
{
    if (info == nullptr || name == nullptr)
        return 1;
    const size_t n = strlen(name);
    for (const char *line = info; *line != '\0';) {
        const char *end = strchr(line, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : strlen(line);
        // Requiring length > n keeps line[n] inside this line, and the "=" test stops "date" from
        // matching "dates=5". For "date=5", length is 6 and n is 4, so one byte is copied from
        // offset 5. "date=" counts as found, with an empty value.
        if (length > n && strncmp(line, name, n) == 0 && line[n] == '=') {
            if (value != nullptr)
                strncpy_d_string(value, line + n + 1, length - n - 1);
            return 0;
        }
        // A last line without a newline has been examined by now, and there is no next line to
        // step to.
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return 1;
}
