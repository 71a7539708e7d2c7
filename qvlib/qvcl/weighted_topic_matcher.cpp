// weighted_topic_matcher: building the weighted topic matcher from its source (documents,
// topics, terms and postings, all sorted in process), matching a text by merging posting
// lists rarest first into a capped accumulator, ranking, result rows and the life cycle.
// The file record and the inspection shell are in weighted_topic_matcher_io.cpp.
#include "qvcl/weighted_topic_matcher.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvcl/text_lines.h"
#include "qvcl/work_dir.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

struct Posting {
    std::string term;
    uint32_t doc;
    int32_t relevancy;
    bool operator<(const Posting &o) const
    {
        return std::tie(term, doc, relevancy) < std::tie(o.term, o.doc, o.relevancy);
    }
    bool operator==(const Posting &o) const = default;
};

// Everything the builder gathers before the matcher is made.
struct Gathered {
    std::vector<uint32_t> doc_info_starts;
    dl_tab *doc_info = init_dl_tab(1000);
    uint32_t doc_info_size = 0;
    d_string *topic_texts = init_d_string(1000);
    uint32_t topic_text_size = 0;
    std::vector<uint32_t> full_offsets;
    std::string full_strings;
    std::vector<Posting> postings;
    ~Gathered()
    {
        free_dl_tab(doc_info);
        free_d_string(topic_texts);
    }
    Gathered() = default;
    Gathered(const Gathered &) = delete;
    Gathered &operator=(const Gathered &) = delete;
};

// A word that may be part of a term: it holds no '/' (the classifier's word separator) and
// no ',' (its key separator).
bool is_term_word(const std::string &word)
{
    return !word.empty() && word.find_first_of("/,") == std::string::npos;
}

bool gather_entry(Gathered &g, const std::string &phrase, const char *data, tokenizer_o *tk, token *t,
                  const static_hash_string *stop_list, const char *separator, aclm_topic_function topic_function,
                  dl_tab *codes, d_string *buffer)
{
    const auto doc = static_cast<uint32_t>(g.doc_info_starts.size());
    if (doc >= QV_NONE || g.full_strings.size() + phrase.size() + 1 > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The topic source holds too many entries.");
        return false;
    }
    g.full_offsets.push_back(static_cast<uint32_t>(g.full_strings.size()));
    g.full_strings.append(phrase).push_back('\0');

    const uint32_t n = get_topic_info_aclmatcher(codes, buffer, data, separator, topic_function);
    const uint32_t start =
        writes_info_aclmatcher(g.doc_info, &g.doc_info_size, g.topic_texts, &g.topic_text_size, codes, buffer, n);
    if (start == QV_NONE)
        return false;
    g.doc_info_starts.push_back(start);

    // The canonical phrase: the term words joined by '/'; its good partial words share 80.
    std::vector<std::string> words;
    for (token *k = first_token_tokenizer_o(tk, t, phrase.c_str()); k != nullptr;
         k = next_token_tokenizer_o(tk, t, phrase.c_str()))
        if (is_term_word(f_token_word(k)))
            words.emplace_back(f_token_word(k));
    if (words.empty())
        return true;   // no term: the document can never be found
    std::string canonical;
    uint32_t good = 0;
    for (const std::string &w : words) {
        canonical += (canonical.empty() ? "" : "/") + w;
        good += is_good_partial_word(w.c_str(), stop_list) ? 1 : 0;
    }
    g.postings.push_back({canonical, doc, NEW_ACLMATCHER_WHOLE});
    // Only words that count in good are shares, so good is never 0 here.
    if (words.size() >= 2 && good > 0)
        for (const std::string &w : words)
            if (is_good_partial_word(w.c_str(), stop_list))
                g.postings.push_back({w, doc, NEW_ACLMATCHER_WORDS_SHARE / static_cast<int32_t>(good)});
    return true;
}

bool read_source(Gathered &g, const char *path, const case_semantic *cs, tokenizer_o *tk,
                 const static_hash_string *stop_list, const char *separator, aclm_topic_function topic_function)
{
    FILE *in = fopen(path, "r");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", path);
        return false;
    }
    token *t = getToken_tokenizer_o(tk);
    dl_tab *codes = init_dl_tab(16);
    d_string *buffer = init_d_string(256), *lowered = init_d_string(256);
    bool ok = t != nullptr && codes != nullptr && buffer != nullptr && lowered != nullptr && g.doc_info != nullptr &&
              g.topic_texts != nullptr;
    qvcl_detail::Lines lines(in);
    while (ok && lines.next()) {
        if (lines.length == 0)
            continue;
        const char *comma = strchr(lines.line, ',');
        if (comma == nullptr) {
            if (cs == nullptr)
                QV_RAISE(QV_ERR_ERROR, "Incorrect syntax on line %s", lines.line);
            continue;
        }
        std::string phrase(lines.line, static_cast<size_t>(comma - lines.line));
        if (cs != nullptr && cs->table != nullptr) {
            ok = tolower_all_brute_acc_char(lowered, phrase.c_str(), cs->table) != 0;
            phrase = get_buff_d_string(lowered);
        }
        ok = ok && gather_entry(g, phrase, comma + 1, tk, t, stop_list, separator, topic_function, codes, buffer);
    }
    if (t != nullptr)
        rmToken_tokenizer_o(tk, t, t->owner);
    free_dl_tab(codes);
    free_d_string(buffer);
    free_d_string(lowered);
    fclose(in);
    return ok;
}

template <class T>
T *copy_table(const T *values, size_t n)
{
    auto *copy = static_cast<T *>(qv_alloc(n > 0 ? n * sizeof(T) : sizeof(T)));
    if (copy != nullptr && n > 0)
        memcpy(copy, values, n * sizeof(T));
    return copy;
}

// The tables of the matcher from what was gathered and the sorted, unique postings, term
// numbers in term order. False when memory ran out.
bool fill_tables(new_aclmatcher *m, const Gathered &g, const std::vector<std::string> &terms,
                 const std::vector<Posting> &postings)
{
    m->nb_docs = static_cast<uint32_t>(g.doc_info_starts.size());
    m->doc_info_size = g.doc_info_size;
    m->topic_text_size = g.topic_text_size;
    m->nb_full_offsets = m->nb_docs;
    m->full_size = static_cast<uint32_t>(g.full_strings.size());
    m->nb_terms = static_cast<uint32_t>(terms.size());
    const size_t used = postings.size() + terms.size();   // one 0 after each list
    m->nb_posting_counts = m->nb_posting_starts = m->nb_terms;
    m->nb_relevancies = m->nb_posting_docs = static_cast<uint32_t>(used);
    m->doc_info_starts = copy_table(g.doc_info_starts.data(), g.doc_info_starts.size());
    m->doc_info = copy_table(get_pointer_dl_tab(g.doc_info), g.doc_info_size);
    m->topic_texts = copy_table(get_buff_d_string(g.topic_texts), g.topic_text_size);
    m->full_offsets = copy_table(g.full_offsets.data(), g.full_offsets.size());
    m->full_strings = copy_table(g.full_strings.data(), g.full_strings.size());
    m->posting_counts = static_cast<uint32_t *>(qv_alloc0(std::max<size_t>(1, terms.size()) * sizeof(uint32_t)));
    m->posting_starts = static_cast<uint32_t *>(qv_alloc0(std::max<size_t>(1, terms.size()) * sizeof(uint32_t)));
    m->relevancies = static_cast<int32_t *>(qv_alloc0(std::max<size_t>(1, used) * sizeof(int32_t)));
    m->posting_docs = static_cast<uint32_t *>(qv_alloc0(std::max<size_t>(1, used) * sizeof(uint32_t)));
    if (m->doc_info_starts == nullptr || m->doc_info == nullptr || m->topic_texts == nullptr ||
        m->full_offsets == nullptr || m->full_strings == nullptr || m->posting_counts == nullptr ||
        m->posting_starts == nullptr || m->relevancies == nullptr || m->posting_docs == nullptr)
        return false;
    // Postings are sorted by term, then document: each term's list is already ascending.
    size_t p = 0, at = 0;
    for (size_t term = 0; term < terms.size(); term++) {
        m->posting_starts[term] = static_cast<uint32_t>(at);
        for (; p < postings.size() && postings[p].term == terms[term]; p++, at++) {
            m->posting_docs[at] = postings[p].doc;
            m->relevancies[at] = postings[p].relevancy;
            m->posting_counts[term]++;
        }
        at++;   // the empty entry after the list
    }
    return true;
}

// The term number of a match's info (its decimal text), or QV_NONE for anything else.
uint32_t term_of_info(const char *info, uint32_t nb_terms)
{
    uint64_t number = 0;
    const char *p = info;
    for (; *p >= '0' && *p <= '9' && number < QV_NONE; p++)
        number = number * 10 + static_cast<uint64_t>(*p - '0');
    return p != info && *p == 0 && number < nb_terms ? static_cast<uint32_t>(number) : QV_NONE;
}

bool is_filter_code(int32_t code, uint32_t filter_count, const int32_t *filter_codes)
{
    return std::find(filter_codes, filter_codes + filter_count, code) != filter_codes + filter_count;
}

int32_t saturated_sum(int32_t a, int32_t b)
{
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void push_accumulated(acm_accumulator *acc, uint32_t doc, int32_t relevancy)
{
    acc->docs[acc->size] = doc;
    acc->relevancies[acc->size] = relevancy;
    acc->size++;
}

// source merged with one term's postings into target (both in ascending document order);
// a new document enters only while the table holds fewer than its capacity.
void merge_term(acm_accumulator *target, const acm_accumulator *source, uint32_t term, uint32_t filter_count,
                const int32_t *filter_codes, const new_aclmatcher *m)
{
    target->size = 0;
    const uint32_t start = m->posting_starts[term], count = m->posting_counts[term];
    uint32_t i = 0, p = 0;
    while (i < source->size || p < count) {
        if (p < count && !is_right_topic_aclmatcher(m->posting_docs[start + p], filter_count, filter_codes, m)) {
            p++;
            continue;
        }
        const bool from_source = p >= count || (i < source->size && source->docs[i] < m->posting_docs[start + p]);
        if (from_source) {
            push_accumulated(target, source->docs[i], source->relevancies[i]);
            i++;
        } else if (i < source->size && source->docs[i] == m->posting_docs[start + p]) {
            push_accumulated(target, source->docs[i], saturated_sum(source->relevancies[i], m->relevancies[start + p]));
            i++;
            p++;
        } else {
            // The table's size is what target holds plus what of source is still to come.
            if (target->size + (source->size - i) < target->capacity)
                push_accumulated(target, m->posting_docs[start + p], m->relevancies[start + p]);
            p++;
        }
    }
}

// The text of a document's first topic (with a filter: its first topic of a filter code), or null.
const char *topic_text_of(uint32_t doc, uint32_t filter_count, const int32_t *filter_codes, const new_aclmatcher *m)
{
    for (uint32_t at = m->doc_info_starts[doc];
         at + 1 < m->doc_info_size && m->doc_info[at] != NEW_ACLMATCHER_TOPICS_END; at += 2)
        if (filter_count == 0 || is_filter_code(m->doc_info[at], filter_count, filter_codes))
            return m->topic_texts + m->doc_info[at + 1];
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- building

int32_t local_topic_callback(const char *)
{
    return 1;
}

uint32_t get_topic_info_aclmatcher(dl_tab *codes, d_string *buffer, const char *data, const char *separator,
                                   aclm_topic_function topic_function)
{
    if (codes == nullptr || buffer == nullptr || data == nullptr)
        return 0;
    clear_d_string(buffer);
    const aclm_topic_function code_of = topic_function != nullptr ? topic_function : local_topic_callback;
    const size_t separator_length = separator != nullptr ? strlen(separator) : 0;
    uint32_t n = 0;
    for (const char *piece = data; *piece != 0;) {
        const char *end = separator_length > 0 ? strstr(piece, separator) : nullptr;
        const size_t length = end != nullptr ? static_cast<size_t>(end - piece) : strlen(piece);
        if (set_at_dl_tab(codes, n, code_of(piece)) == nullptr || !memcat_d_string(buffer, piece, length) ||
            !d_string_add_char(buffer, 0))
            return 0;
        n++;
        if (end == nullptr)
            break;
        piece = end + separator_length;   // a separator at the very end leaves no piece
    }
    return n;
}

uint32_t writes_info_aclmatcher(dl_tab *doc_info, uint32_t *doc_info_size, d_string *topic_texts,
                                uint32_t *topic_text_size, const dl_tab *codes, const d_string *buffer, uint32_t n)
{
    const uint32_t start = *doc_info_size;
    const char *text = get_buff_d_string(buffer);
    const char *end = text + last_c_d_string(buffer);
    uint32_t at = start;
    for (uint32_t i = 0; i < n && text < end; i++) {
        int32_t code = get_at_dl_tab(codes, i);
        const size_t length = strnlen(text, static_cast<size_t>(end - text));
        if (code == NEW_ACLMATCHER_TOPICS_END) {
            // The run's end mark cannot be a code: the topic would end its document's run.
            QV_RAISE(QV_ERR_WARNING, "Topic code %d is reserved; topic %s left out.", code, text);
            text += length + 1;
            continue;
        }
        if (uint64_t{*topic_text_size} + length + 1 > UINT32_MAX || at >= UINT32_MAX - 3 ||
            set_at_dl_tab(doc_info, at, code) == nullptr ||
            set_at_dl_tab(doc_info, at + 1, static_cast<int32_t>(*topic_text_size)) == nullptr ||
            !memcpy_pos_d_string(topic_texts, *topic_text_size, text, length + 1))
            return QV_NONE;
        at += 2;
        *topic_text_size += static_cast<uint32_t>(length + 1);
        text += length + 1;
    }
    if (set_at_dl_tab(doc_info, at, NEW_ACLMATCHER_TOPICS_END) == nullptr)
        return QV_NONE;
    *doc_info_size = at + 1;
    return start;
}

new_aclmatcher *new_build_from_file_aclmatcher(const char *source, tokenizer_o *tokenizer,
                                               const char *stop_list_path, const char *case_semantics_path, int,
                                               const char *separator, aclm_topic_function topic_function)
{
    if (source == nullptr || tokenizer == nullptr || stop_list_path == nullptr)
        return nullptr;
    hash_string *stop_words = build_membership_from_file_hash_string(stop_list_path);
    static_hash_string *stop_list = stop_words != nullptr ? hash_string_to_static_hash_string(stop_words) : nullptr;
    free_hash_string(stop_words);
    case_semantic *cs = case_semantics_path != nullptr ? load_case_semantic(case_semantics_path) : nullptr;
    Gathered g;
    bool ok = stop_list != nullptr && (case_semantics_path == nullptr || cs != nullptr) &&
              read_source(g, source, cs, tokenizer, stop_list, separator, topic_function);

    // Terms: the postings sorted by term and document, duplicate lines removed.
    std::sort(g.postings.begin(), g.postings.end());
    g.postings.erase(std::unique(g.postings.begin(), g.postings.end()), g.postings.end());
    std::vector<std::string> terms;
    for (const Posting &p : g.postings)
        if (terms.empty() || terms.back() != p.term)
            terms.push_back(p.term);
    if (ok && terms.empty()) {
        QV_RAISE(QV_ERR_ERROR, "No term in %s", source);
        ok = false;
    }
    if (ok && terms.size() + g.postings.size() >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "%s", "The topic source holds too many terms.");
        ok = false;
    }

    // The classifier reads "term,number" lines from a file: one in a private directory of our own.
    private_work_dir work;
    FILE *list = ok && work.make() ? work.create("terms.txt", "w") : nullptr;
    if (ok && list == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Unable to create the temporary file %s", work.path("terms.txt").c_str());
    ok = ok && list != nullptr;
    for (size_t i = 0; ok && i < terms.size(); i++)
        ok = fprintf(list, "%s,%zu\n", terms[i].c_str(), i) > 0;
    if (list != nullptr)
        ok = fclose(list) == 0 && ok;
    classifier *cl = ok ? build_classifier_with_exact_strings(work.path("terms.txt").c_str(), '/', ',', 1) : nullptr;

    new_aclmatcher *m = cl != nullptr ? init_new_aclmatcher() : nullptr;
    if (m != nullptr) {
        m->matcher = build_clmatcher(tokenizer, cl, cs);
        if (m->matcher == nullptr) {
            rm_new_aclmatcher(m, 0);
            m = nullptr;
        } else {
            // From here the matcher holds the classifier, case semantics and stop list.
            m->matcher->count++;
            m->stop_list = stop_list;
            cl = nullptr;
            cs = nullptr;
            stop_list = nullptr;
            if (!fill_tables(m, g, terms, g.postings)) {
                rm_new_aclmatcher(m, 0);
                m = nullptr;
            }
        }
    }
    if (cl != nullptr)
        rm_classifier(cl, 0);
    rm_case_semantic(cs, 0);
    rm_static_hash_string(stop_list, 0);
    return m;
}

// ---------------------------------------------------------------- matching

int is_right_topic_aclmatcher(uint32_t doc, uint32_t filter_count, const int32_t *filter_codes,
                              const new_aclmatcher *m)
{
    if (filter_count == 0)
        return 1;
    if (m == nullptr || doc >= m->nb_docs || filter_codes == nullptr)
        return 0;
    for (uint32_t at = m->doc_info_starts[doc];
         at + 1 < m->doc_info_size && m->doc_info[at] != NEW_ACLMATCHER_TOPICS_END; at += 2)
        if (is_filter_code(m->doc_info[at], filter_count, filter_codes))
            return 1;
    return 0;
}

int add_elt_aclm_result(aclm_result *result, int32_t relevancy, const char *full_string, const char *data)
{
    const uint32_t k = result->nb_rows;
    const size_t full_length = strlen(full_string) + 1, data_length = strlen(data) + 1;
    if (uint64_t{result->full_length} + full_length > UINT32_MAX ||
        uint64_t{result->data_length} + data_length > UINT32_MAX ||
        set_at_dl_tab(result->relevancies, k, relevancy) == nullptr ||
        set_at_dl_tab(result->full_offsets, k, static_cast<int32_t>(result->full_length)) == nullptr ||
        !memcpy_pos_d_string(result->full_strings, result->full_length, full_string, full_length) ||
        set_at_dl_tab(result->data_offsets, k, static_cast<int32_t>(result->data_length)) == nullptr ||
        !memcpy_pos_d_string(result->data, result->data_length, data, data_length))
        return 0;
    result->full_length += static_cast<uint32_t>(full_length);
    result->data_length += static_cast<uint32_t>(data_length);
    result->nb_rows++;
    return 1;
}

acm_accumulator *init_acm_accumulator(uint32_t capacity)
{
    auto *acc = static_cast<acm_accumulator *>(qv_alloc0(sizeof(acm_accumulator)));
    if (acc == nullptr)
        return nullptr;
    acc->capacity = capacity;
    acc->docs = static_cast<uint32_t *>(qv_alloc(std::max<uint32_t>(capacity, 1) * sizeof(uint32_t)));
    acc->relevancies = static_cast<int32_t *>(qv_alloc(std::max<uint32_t>(capacity, 1) * sizeof(int32_t)));
    if (acc->docs == nullptr || acc->relevancies == nullptr) {
        rm_acm_accumulator(acc);
        return nullptr;
    }
    return acc;
}

void rm_acm_accumulator(acm_accumulator *accumulator)
{
    if (accumulator == nullptr)
        return;
    qv_free(accumulator->docs);
    qv_free(accumulator->relevancies);
    qv_free(accumulator);
}

uint32_t afind_new_aclmatcher(aclm_result *result, const char *text, uint32_t filter_count,
                              const int32_t *filter_codes, const new_aclmatcher *m, aclmatcher_engine *engine,
                              uint32_t max_rows)
{
    if (result == nullptr)
        return 0;
    clear_aclm_result(result);
    if (text == nullptr || m == nullptr || m->matcher == nullptr || engine == nullptr || max_rows == 0 ||
        (filter_count > 0 && filter_codes == nullptr))
        return 0;
    const clmatcher *cm = m->matcher;
    // The text is lowered into a stack buffer when it fits, so a query allocates nothing here.
    const char *matched_text = text;
    char short_text[1024];
    std::string long_text;
    if (cm->case_semantics != nullptr && cm->case_semantics->table != nullptr) {
        const size_t length = strlen(text);
        char *lowered = short_text;
        if (length >= sizeof short_text) {
            long_text.assign(text, length);
            lowered = long_text.data();
        }
        tolower_all_brute_str_acc_char(lowered, text, cm->case_semantics->table);
        matched_text = lowered;
    }
    const uint32_t n =
        match_string_clmatcher(engine->word_bounds, engine->char_bounds, engine->raw_infos, matched_text, 0, cm);

    // The matched terms, one per occurrence, rarest first (equal ones in order of occurrence,
    // so the sort needs no buffer of its own).
    struct occurrence {
        uint32_t postings, position, term;
    };
    std::array<occurrence, 128> few_terms;
    std::vector<occurrence> many_terms;
    occurrence *terms = few_terms.data();
    if (n > few_terms.size()) {
        many_terms.resize(n);
        terms = many_terms.data();
    }
    uint32_t nb_terms = 0;
    clmatcher_info_cursor info(engine->raw_infos);
    for (uint32_t i = 0; i < n && !info.done(); i++) {
        const uint32_t term = term_of_info(info.next(), m->nb_terms);
        if (term != QV_NONE) {
            terms[nb_terms] = {m->posting_counts[term], nb_terms, term};
            nb_terms++;
        }
    }
    std::sort(terms, terms + nb_terms, [](const occurrence &a, const occurrence &b) {
        return std::tie(a.postings, a.position) < std::tie(b.postings, b.position);
    });

    // Both accumulators live on the stack: their capacity is fixed.
    struct accumulated {
        std::array<uint32_t, NEW_ACLMATCHER_ACCUMULATED> docs;
        std::array<int32_t, NEW_ACLMATCHER_ACCUMULATED> relevancies;
    } first_store, second_store;
    acm_accumulator first{NEW_ACLMATCHER_ACCUMULATED, 0, first_store.docs.data(), first_store.relevancies.data()};
    acm_accumulator second{NEW_ACLMATCHER_ACCUMULATED, 0, second_store.docs.data(),
                           second_store.relevancies.data()};
    acm_accumulator *source = &first, *target = &second;
    for (uint32_t t = 0; t < nb_terms; t++) {
        merge_term(target, source, terms[t].term, filter_count, filter_codes, m);
        std::swap(source, target);
    }

    // Highest relevancy first, equal ones in accumulated order.
    struct ranked_doc {
        int32_t relevancy;
        uint32_t position;
    };
    std::array<ranked_doc, NEW_ACLMATCHER_ACCUMULATED> ranked;
    for (uint32_t i = 0; i < source->size; i++)
        ranked[i] = {source->relevancies[i], i};
    std::sort(ranked.begin(), ranked.begin() + source->size, [](const ranked_doc &a, const ranked_doc &b) {
        return a.relevancy != b.relevancy ? a.relevancy > b.relevancy : a.position < b.position;
    });
    for (uint32_t i = 0; i < source->size; i++) {
        if (result->nb_rows >= max_rows)
            break;
        const uint32_t doc = source->docs[ranked[i].position];
        const char *topic = topic_text_of(doc, filter_count, filter_codes, m);
        if (topic != nullptr &&
            !add_elt_aclm_result(result, ranked[i].relevancy, m->full_strings + m->full_offsets[doc], topic))
            break;
    }
    return result->nb_rows;
}

// ---------------------------------------------------------------- life cycle and result

new_aclmatcher *init_new_aclmatcher()
{
    return static_cast<new_aclmatcher *>(qv_alloc0(sizeof(new_aclmatcher)));
}

void rm_new_aclmatcher(new_aclmatcher *m, int32_t owner)
{
    if (m == nullptr || owner != m->owner)
        return;
    if (m->count >= 2) {
        m->count--;
        return;
    }
    rm_clmatcher(m->matcher, owner);
    rm_static_hash_string(m->stop_list, owner);
    qv_free(m->doc_info_starts);
    qv_free(m->doc_info);
    qv_free(m->topic_texts);
    qv_free(m->full_offsets);
    qv_free(m->full_strings);
    qv_free(m->posting_counts);
    qv_free(m->posting_starts);
    qv_free(m->relevancies);
    qv_free(m->posting_docs);
    qv_free(m);
}

aclm_result *init_new_aclm_result(uint32_t n)
{
    return init_aclm_result(n);
}

void clear_new_aclm_result(aclm_result *result)
{
    clear_aclm_result(result);
}

void rm_new_aclm_result(aclm_result *result, int32_t owner)
{
    rm_aclm_result(result, owner);
}

int32_t get_relevancy_new_aclm_result(uint32_t index, const aclm_result *result)
{
    return get_relevancy_aclm_result(index, result);
}

int get_fullstring_new_aclm_result(d_string *out, uint32_t index, const aclm_result *result)
{
    return get_fullstring_aclm_result(out, index, result);
}

int get_data_new_aclm_result(d_string *out, uint32_t index, const aclm_result *result)
{
    return get_data_aclm_result(out, index, result);
}
