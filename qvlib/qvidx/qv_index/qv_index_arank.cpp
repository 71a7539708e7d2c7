/*
 * Scores one document against the words of a query and can write the three scores out as text.
 * Query text is first turned into term ids in the engine's own query object; each term's positions
 * are then found through its postings, which point into occurrence data held in memory or in a
 * file. Each term also gets a logarithmic weight from a reference dictionary. The scores join
 * these weights with how often the terms occur and whether they stand side by side, so positions
 * must be gathered and sorted, and weights summed, before a score is worked out.
 */
#include "qvidx/qv_index/qv_index_arank.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "qvcl/classifier.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// count int32 (little-endian) at byte offset of file into out; false when the file holds fewer.
bool pread_int32s(FILE *file, uint64_t offset, uint32_t count, int32_t *out)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * 4);
    uint64_t got = 0;
    const int fd = fileno(file);
    while (got < bytes.size()) {
        // pread takes its own offset and may deliver fewer bytes than asked, so the loop goes on
        // from got until the buffer is full.
        const ssize_t n = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<uint64_t>(n);
    }
    for (uint32_t i = 0; i < count; i++) {
        const unsigned char *b = bytes.data() + static_cast<size_t>(i) * 4;
        // Built byte by byte, so the host's byte order does not matter: 01 02 00 00 gives 1 + 2 *
        // 256 = 513. The top byte is made unsigned first because shifting it as an int could reach
        // the sign bit.
        out[i] = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    return true;
}

// Bytes of file, 0 when it cannot be told.
uint64_t file_size(FILE *file)
{
    struct stat st {};
    return fstat(fileno(file), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The positions of the posting (count at the occurrence offset) into out. The run is checked
// against the data held before anything is sized by the stored count.
uint32_t copy_positions(dl_tab *out, uint32_t term, uint32_t doc, uint32_t count, uint32_t offset,
                        const qv_index *index)
{
    if (count == 0)
        return 0;
    // Summed in 64 bits so that a large offset cannot wrap past the bounds checks: 4294967290 + 10
    // stays 4294967300 instead of becoming 4.
    const uint64_t end = static_cast<uint64_t>(offset) + count;
    std::vector<int32_t> positions;
    bool read = false;
    if (index->tocc_in_file && index->tocc_file != nullptr) {
        if (end * 4 <= file_size(index->tocc_file)) {
            positions.resize(count);
            read = pread_int32s(index->tocc_file, static_cast<uint64_t>(offset) * 4, count, positions.data());
        }
    } else if (index->tocc != nullptr) {
        const uint64_t held = index->tocc_size != 0 ? std::min(index->tocc_size, index->tocc->size) : index->tocc->size;
        read = end <= held;
        if (read)
            positions.assign(get_pointer_dl_tab(index->tocc) + offset, get_pointer_dl_tab(index->tocc) + end);
    }
    if (!read) {
        QV_RAISE(QV_ERR_ERROR, "Term occurrences: the positions of term %u in document %u lie outside the occurrence data",
                 term, doc);
        return 0;
    }
    // out is resized only once the positions are in hand, so unreadable data leaves it as it was.
    if (!dl_tab_adjust_size(out, count))
        return 0;
    std::copy(positions.begin(), positions.end(), get_pointer_dl_tab(out));
    return count;
}

// The text of a term in the word table the query was prepared with, or "" when it has none.
void term_text(d_string *out, uint32_t term, const qv_index *index)
{
    clear_d_string(out);
    alph_o *alph = index->has_aux && index->aux ? index->aux->alph : index->alph;
    if (alph == nullptr || term == ARANK_UNKNOWN_TERM || getDString_alph_o(alph, out, term) != 1)
        clear_d_string(out);
}

// other must be sorted, as it is searched by bisection. Either order of the two words counts: 5 in
// mine matches 4 or 6 in other, but not 5 itself.
bool adjacent(const std::vector<int32_t> &mine, const std::vector<int32_t> &other)
{
    for (const int32_t x : mine)
        for (const int32_t y : {x - 1, x + 1})
            if (std::binary_search(other.begin(), other.end(), y))
                return true;
    return false;
}

}  // namespace

uint32_t get_tocc_qv_index(dl_tab *out, uint32_t term, uint32_t doc, const qv_index *index)
{
    if (out == nullptr || index == nullptr || index->td_width < 3 || term > index->max_term)
        return 0;
    dl_tab *postings = init_dl_tab(1);
    if (postings == nullptr)
        return 0;
    const uint32_t n = get_td_qv_index(postings, term, index);
    const uint32_t w = index->td_width;
    const int32_t *p = get_pointer_dl_tab(postings);
    uint32_t found = 0;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t *row = p + static_cast<uint64_t>(i) * w;
        const auto d = static_cast<uint32_t>(row[0]);
        // Rows are taken to be in ascending document order, so a larger number means doc has no
        // posting.
        if (d > doc)
            break;
        if (d == doc) {
            found = copy_positions(out, term, doc, static_cast<uint32_t>(row[1]), static_cast<uint32_t>(row[2]), index);
            break;
        }
    }
    free_dl_tab(postings);
    return found;
}

// The rarer the word in the dictionary, the larger the weight: a frequency of 1 gives about 17.02,
// 1000 about 10.11, and one above ARANK_REFERENCE_DOCS a negative weight.
double reference_weight_qv_index(const char *word, const classifier *dictionary, classifier_engine *engine)
{
    double frequency = 1;
    if (dictionary != nullptr && word != nullptr && word[0] != '\0') {
        d_string *info = init_d_string(64);
        if (info != nullptr && lookup_string_entry_classifier(info, word, '/', dictionary, engine) != 0) {
            // Only the entry's leading digits are its frequency (no sign, exponent or hex form);
            // a frequency of 0 (or none) would make the weight infinite: it counts as 1.
            double f = 0;
            const char *c = get_buff_d_string(info);
            while (c != nullptr && (*c == ' ' || *c == '\t'))
                c++;
            for (; c != nullptr && *c >= '0' && *c <= '9'; c++)
                f = f * 10 + (*c - '0');
            // A digit run long enough to overflow to infinity is dropped too, leaving the
            // frequency at 1.
            if (f >= 1 && std::isfinite(f))
                frequency = f;
        }
        free_d_string(info);
    }
    return std::log(ARANK_REFERENCE_DOCS / frequency);
}

// A first pass fills positions and weights, a second turns them into shares of the total. With a
// null query or index, or no terms, the three values stay 0.
double get_arank_values_qv_index(arank_values *values, const internal_query *query, const qv_index *index,
                                 uint32_t doc, const classifier *dictionary)
{
    arank_values v{0, 0, 0};
    const uint32_t n = query != nullptr && index != nullptr ? query->nb_terms : 0;
    if (n > 0) {
        std::vector<std::vector<int32_t>> positions(n);
        std::vector<double> weights(n);
        dl_tab *scratch = init_dl_tab(16);
        d_string *text = init_d_string(64);
        classifier_engine *engine = dictionary != nullptr ? init_classifier_engine() : nullptr;
        double total = 0;
        for (uint32_t i = 0; i < n; i++) {
            const auto term = static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i));
            // An unknown term keeps an empty position list but still adds its weight to total, so
            // it affects the shares of the other terms.
            if (term != ARANK_UNKNOWN_TERM && scratch != nullptr) {
                const uint32_t c = get_tocc_qv_index(scratch, term, doc, index);
                // scratch is reused and keeps an earlier term's positions when c is 0, so just the
                // first c values are copied; adjacent() needs them sorted.
                positions[i].assign(get_pointer_dl_tab(scratch), get_pointer_dl_tab(scratch) + c);
                std::sort(positions[i].begin(), positions[i].end());
            }
            if (text != nullptr)
                term_text(text, term, index);
            weights[i] = reference_weight_qv_index(text != nullptr ? get_buff_d_string(text) : nullptr, dictionary,
                                                   engine);
            total += weights[i];
        }
        if (engine != nullptr)
            rm_classifier_engine(engine, 0);
        free_d_string(text);
        free_dl_tab(scratch);
        const qv_index_docs *docs = index->docs;
        const double length =
            docs != nullptr && doc < docs->nb_docs ? static_cast<uint32_t>(get_at_dl_tab(docs->doc_lengths, doc)) : 0;
        // Weights summing to 0 leave no share to give; a document without tokens no term share.
        if (total != 0) {
            for (uint32_t i = 0; i < n; i++) {
                const double share = weights[i] / total;
                // With weights 6 and 2 the first share is 0.75; 3 occurrences in 100 tokens then
                // add 0.75 * 0.03 = 0.0225.
                if (length > 0)
                    v.term += share * (static_cast<double>(positions[i].size()) / length);
                for (uint32_t k = 0; k < n; k++)
                    if (k != i && adjacent(positions[i], positions[k])) {
                        v.phrase += share;
                        break;
                    }
            }
            // More query terms shift the mix towards the phrase value: a is 0.5 for one term and
            // 0.25 for three.
            const double a = 1.0 / (n + 1);
            const double mix = a * v.term + (1 - a) * v.phrase;
            bool first = true;
            // Walks back from the last term: the last one present in the document is scaled by
            // mix, the earlier present ones count with their whole share. Weights 6 and 2, both
            // present, with mix 0.4 give 0.25 * 0.4 + 0.75 = 0.85.
            for (uint32_t i = n; i-- > 0;) {
                if (positions[i].empty())
                    continue;
                v.combined += first ? weights[i] * mix / total : weights[i] / total;
                first = false;
            }
        }
    }
    if (values != nullptr)
        *values = v;
    return v.combined;
}

double get_arank_qv_index(const internal_query *query, const qv_index *index, uint32_t doc,
                          const classifier *dictionary, const query_context *, FILE *out)
{
    arank_values v{};
    get_arank_values_qv_index(&v, query, index, doc, dictionary);
    if (out != nullptr &&
        fprintf(out, "term relevance=%f\nphrase relevance=%f\ncombined relevance=%f\n", v.term, v.phrase, v.combined) < 0)
        QV_RAISE(QV_ERR_ERROR, "Relevance: the values could not be written");
    return v.combined;
}

// Overwrites the engine's query object, so whatever an earlier call prepared there is lost.
double lookup_arank_doc_query_qv_index(uint32_t doc, const char *text, qv_index *index, query_engine *engine,
                                       const classifier *dictionary, query_context *context, FILE *out)
{
    if (index == nullptr || engine == nullptr || engine->query == nullptr)
        return 0;
    internal_query *query = engine->query;
    clear_internal_query(query);
    preprocess_query_qv_index(query, text, index, context, engine);
    // Written here as a plain 0, whereas zeros of a query with terms come out of %f as 0.000000.
    if (query->nb_terms == 0) {
        if (out != nullptr && fputs("term relevance=0\nphrase relevance=0\ncombined relevance=0\n", out) < 0)
            QV_RAISE(QV_ERR_ERROR, "Relevance: the values could not be written");
        return 0;
    }
    return get_arank_qv_index(query, index, doc, dictionary, context, out);
}
