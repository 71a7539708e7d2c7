// Boolean-term updates of a built index: document runs rebuilt, standard-term lists rewritten.
#include "qvidx/qv_index/qv_index_bool_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_url_table.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "zade/alph_o.h"

namespace {

constexpr const char *kModule = "qv_index_bool_update";
constexpr uint32_t kEnd = QV_INDEX_DOCS_END;
// A change line longer than this is no line of an update file: it is skipped whole, so a
// stray binary file cannot make a reader hold it in memory.
constexpr size_t kMaxLine = 1 << 20;

#define BOOL_RAISE(function, ...) QV_RAISE_AT(kModule, __LINE__, (function), __VA_ARGS__)

// Calls line(text) for each non-empty line of the file (line end and a CR before it
// removed). False when the file does not open.
template <typename Line>
bool for_each_line(const char *path, Line &&line)
{
    if (path == nullptr)
        return false;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    std::string text;
    bool too_long = false;
    for (int c = getc(file);; c = getc(file)) {
        if (c == EOF || c == '\n') {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            if (!too_long && !text.empty())
                line(std::string_view(text));
            text.clear();
            too_long = false;
            if (c == EOF)
                break;
            continue;
        }
        if (text.size() >= kMaxLine)
            too_long = true;
        else
            text.push_back(static_cast<char>(c));
    }
    fclose(file);
    return true;
}

// "<field>:<value>" split at the first ":".
bool split_field_value(std::string_view text, std::string_view *field, std::string_view *value)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    *field = text.substr(0, colon);
    *value = text.substr(colon + 1);
    return true;
}

// Term ids for the update; the per-term tables grow only at commit(), so a refused update
// leaves them as they were.
class term_register {
  public:
    term_register(qv_index *index, bool runs) : index_(index), runs_(runs), max_term_(index->max_term) {}

    // The id of an added term, or kEnd when the word table refuses it.
    uint32_t add(const std::string &text, bool keep_text)
    {
        const uint32_t t = inAddString_alph_o(index_->alph, text.c_str());
        if (t == QV_NONE || t >= INT32_MAX)
            return kEnd;
        if (t > index_->max_term && (added_.empty() || added_.back().first != t))
            added_.emplace_back(t, keep_text ? text : std::string());
        if (runs_)
            kinds_.insert(t);
        max_term_ = std::max(max_term_, t);
        return t;
    }

    // The id of a known term, or kEnd.
    uint32_t find(const std::string &text) const
    {
        const uint32_t t = inString_alph_o(index_->alph, text.c_str(), nullptr);
        return t == QV_NONE ? kEnd : t;
    }

    uint32_t max_term() const { return max_term_; }

    // Grows ft, tdpos (and lastdoc for runs) to the new terms; texts and kinds recorded.
    bool commit()
    {
        qv_index *index = index_;
        const uint32_t old_max = index->max_term;
        for (uint32_t t = old_max + 1; t <= max_term_ && max_term_ > old_max; t++) {
            if (set_at_dl_tab(index->ft, t, 0) == nullptr ||
                set_at_dl_tab(index->tdpos, t, static_cast<int32_t>(kEnd)) == nullptr)
                return false;
            if (runs_ && index->lastdoc != nullptr && set_at_dl_tab(index->lastdoc, t, static_cast<int32_t>(kEnd)) == nullptr)
                return false;
        }
        if (max_term_ > old_max)
            index->max_term = max_term_;
        if (index->docs == nullptr)
            return true;
        std::unordered_set<uint32_t> texts_done;
        for (const auto &[t, text] : added_)
            if (!text.empty() && texts_done.insert(t).second && !set_bool_string_qv_index_docs(index->docs, t, text.c_str()))
                return false;
        for (uint32_t t : kinds_)
            if (!set_term_kind_qv_index_docs(index->docs, t, 1))
                return false;
        return true;
    }

  private:
    qv_index *index_;
    bool runs_;
    uint32_t max_term_;
    std::vector<std::pair<uint32_t, std::string>> added_;
    std::unordered_set<uint32_t> kinds_;
};

// "xybt-" or "stbt-" term of a field and value, or an empty text when the value is blank.
std::string bool_term(std::string_view field, std::string_view value, bool standard)
{
    const std::string f(field), v(value);
    d_string *out = init_d_string(f.size() + 4 * v.size() + 16);
    if (out == nullptr)
        return {};
    const int ok = standard ? get_std_boolean_term_general_document(out, f.c_str(), v.c_str())
                            : get_boolean_term_general_document(out, f.c_str(), v.c_str());
    std::string term = ok && out->buff != nullptr ? std::string(out->buff, out->length) : std::string();
    free_d_string(out);
    return term;
}

bool usable(const qv_index *index, const char *function)
{
    if (index == nullptr || index->docs == nullptr || index->alph == nullptr || index->ft == nullptr ||
        index->tdpos == nullptr) {
        BOOL_RAISE(function, "The index has no document table, word table or term tables.\n");
        return false;
    }
    // A record over a memory image reads its tables in place from a read-only mapping.
    if (index->owner == -1 || index->docs->owner == -1) {
        BOOL_RAISE(function, "The index lies on a memory image and cannot be changed.\n");
        return false;
    }
    return true;
}

// Rebuilds every document's run: the pairs (document, term; sorted by document) first, then
// the old terms not removed, sorted without duplicates; then swaps the new tables in.
template <typename Removed>
bool rebuild_runs(qv_index *index, const std::vector<std::pair<uint32_t, uint32_t>> &pairs, Removed &&removed,
                  const char *function)
{
    qv_index_docs *docs = index->docs;
    const uint32_t n = docs->nb_docs;
    dl_tab *list = init_dl_tab(docs->bt_count + static_cast<uint32_t>(pairs.size()) + n + 1);
    dl_tab *positions = init_dl_tab(n + 1);
    if (list == nullptr || positions == nullptr) {
        free_dl_tab(list);
        free_dl_tab(positions);
        BOOL_RAISE(function, "Not enough memory for the new Boolean term runs.\n");
        return false;
    }
    uint32_t length = 0;
    size_t next = 0;
    bool ok = true;
    auto put = [&](uint32_t value) { ok = ok && set_at_dl_tab(list, length++, static_cast<int32_t>(value)) != nullptr; };
    const bool has_runs = docs->bt_list != nullptr && docs->bt_positions != nullptr;
    for (uint32_t d = 0; d < n && ok; d++) {
        const uint32_t start = length;
        set_at_dl_tab(positions, d, static_cast<int32_t>(start));
        const bool with_pairs = next < pairs.size() && pairs[next].first == d;
        for (; next < pairs.size() && pairs[next].first == d; next++)
            put(pairs[next].second);
        if (has_runs) {
            for (uint32_t at = static_cast<uint32_t>(get_at_dl_tab(docs->bt_positions, d)); at < docs->bt_count; at++) {
                const auto term = static_cast<uint32_t>(get_at_dl_tab(docs->bt_list, at));
                if (term == kEnd)
                    break;
                if (!removed(d, term))
                    put(term);
            }
        }
        if (with_pairs && ok)
            length = sort_bt(list, start, length);
        put(kEnd);
    }
    if (!ok) {
        free_dl_tab(list);
        free_dl_tab(positions);
        BOOL_RAISE(function, "Not enough memory for the new Boolean term runs.\n");
        return false;
    }
    free_dl_tab(docs->bt_list);
    free_dl_tab(docs->bt_positions);
    docs->bt_list = list;
    docs->bt_positions = positions;
    docs->bt_count = length;
    return true;
}

using pair_list = std::vector<std::pair<uint32_t, uint32_t>>;

// Pairs and named terms from the URL lines of a file (Boolean form).
void read_url_pairs(const char *path, const qv_index_url_table &urls, term_register &terms, pair_list *pairs,
                    std::unordered_set<uint32_t> *named)
{
    for_each_line(path, [&](std::string_view text) {
        qv_index_url_line line;
        if (!split_url_line_qv_index(text, &line))
            return;
        const uint32_t d = urls.find(line.url);
        if (d == kEnd)
            return;
        const std::string term = bool_term(line.field, line.value, false);
        if (term.empty())
            return;
        const uint32_t t = terms.add(term, true);
        if (t == kEnd)
            return;
        pairs->emplace_back(d, t);
        if (named != nullptr)
            named->insert(t);
    });
    std::stable_sort(pairs->begin(), pairs->end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
}

// What lists(w, out) says of term w's list.
enum class list_state { written, unlisted, unreadable };

// Writes "<prefix>.td" with term w's postings from lists(w, out), swaps in tdpos, ft and
// lastdoc of the new file and reads the lists from it; td_width becomes 2 and occurrences
// are no longer read from file. An unlisted term (a Boolean run term, which has no list in
// the file) keeps its entries; an unreadable list fails the rewrite, as a copy without it
// would lose its postings.
template <typename Lists>
bool write_td(qv_index *index, const char *prefix, uint32_t max_term, Lists &&lists, const char *function)
{
    if (prefix == nullptr) {
        BOOL_RAISE(function, "No prefix for the new term-document file.\n");
        return false;
    }
    const std::string path = std::string(prefix) + ".td";
    qv_staged_file staged;
    if (!staged.open(path.c_str())) {
        BOOL_RAISE(function, "I can't open %s for writing.\n", path.c_str());
        return false;
    }
    std::vector<int32_t> ft(max_term + 1), tdpos(max_term + 1), lastdoc(max_term + 1);
    std::vector<uint32_t> postings;
    std::vector<unsigned char> bytes;
    uint64_t offset = 0;
    for (uint32_t w = 0; w <= max_term; w++) {
        postings.clear();
        const list_state state = lists(w, &postings);
        if (state == list_state::unreadable) {
            BOOL_RAISE(function, "The postings of term %u cannot be read: %s is not written.\n", w, path.c_str());
            return false;
        }
        if (state == list_state::unlisted) {
            ft[w] = get_at_dl_tab(index->ft, w);
            tdpos[w] = static_cast<int32_t>(kEnd);
            lastdoc[w] = index->lastdoc != nullptr ? get_at_dl_tab(index->lastdoc, w) : 0;
            continue;
        }
        const auto count = static_cast<uint32_t>(postings.size() / 2);
        if (offset > INT32_MAX) {
            BOOL_RAISE(function, "The term-document file %s outgrows its offsets.\n", path.c_str());
            return false;
        }
        tdpos[w] = static_cast<int32_t>(offset);
        ft[w] = static_cast<int32_t>(count);
        lastdoc[w] = count != 0 ? static_cast<int32_t>(postings[postings.size() - 2]) : 0;
        if (count == 0)
            continue;
        bytes.resize(static_cast<size_t>(count) * 10);
        const uint64_t written = code_postings_td_list(bytes.data(), postings.data(), count, 2);
        if (fwrite(bytes.data(), 1, written, staged.stream()) != written) {
            BOOL_RAISE(function, "Write error in %s.\n", path.c_str());
            return false;
        }
        offset += written;
    }
    if (!staged.place()) {
        BOOL_RAISE(function, "Write error in %s.\n", path.c_str());
        return false;
    }
    // Opened before any table changes, so an index that cannot read the new file keeps
    // reading the old one with its old offsets.
    FILE *reopened = fopen(path.c_str(), "rb");
    char *new_path = reopened != nullptr ? qv_strdup(path.c_str()) : nullptr;
    if (new_path == nullptr) {
        if (reopened != nullptr)
            fclose(reopened);
        BOOL_RAISE(function, "I can't open %s for reading.\n", path.c_str());
        return false;
    }
    for (uint32_t w = 0; w <= max_term; w++) {
        if (set_at_dl_tab(index->ft, w, ft[w]) == nullptr || set_at_dl_tab(index->tdpos, w, tdpos[w]) == nullptr) {
            fclose(reopened);
            qv_free(new_path);
            BOOL_RAISE(function, "Not enough memory for the term tables.\n");
            return false;
        }
        if (index->lastdoc == nullptr)
            index->lastdoc = init_dl_tab(max_term + 1);
        if (index->lastdoc == nullptr || set_at_dl_tab(index->lastdoc, w, lastdoc[w]) == nullptr) {
            fclose(reopened);
            qv_free(new_path);
            BOOL_RAISE(function, "Not enough memory for the term tables.\n");
            return false;
        }
    }
    use_td_file_qv_index(index, reopened, new_path);
    index->max_term = max_term;
    index->td_width = 2;
    index->td_in_file = 1;
    index->tocc_in_file = 0;
    return true;
}

// The postings (document, frequency) the index holds for term w, as absolute numbers.
list_state old_postings(qv_index *index, uint32_t w, std::vector<uint32_t> *out)
{
    const int32_t ft = w > index->max_term ? 0 : get_at_dl_tab(index->ft, w);
    if (ft <= 0)
        return list_state::written;
    // The offset 100000000 marks a term without a list: a Boolean term added to the runs,
    // which counts its documents there.
    if (static_cast<uint32_t>(get_at_dl_tab(index->tdpos, w)) == kEnd)
        return list_state::unlisted;
    // A Boolean term of a built index has its list like any word, and keeps it. One whose
    // ft was counted again from the runs no longer matches its list: the runs hold it then.
    const bool boolean = is_a_bool_term_qv_index_docs(w, index->docs) != 0;
    dl_tab *docs = init_dl_tab(1), *freqs = init_dl_tab(1);
    const bool ok = docs != nullptr && freqs != nullptr;
    uint32_t count = 0;
    bool whole = false;
    if (ok && boolean) {
        qv_error_trap trap{};
        set_qv_error_trap(&trap);
        count = get_docs_and_fdts_qv_index(docs, freqs, w, index);
        unset_qv_error_trap(&trap);
        const bool last_known = index->lastdoc == nullptr || count == 0 ||
                                get_at_dl_tab(docs, count - 1) == get_at_dl_tab(index->lastdoc, w);
        whole = trap.nb_errors == 0 && count == static_cast<uint32_t>(ft) && last_known;
    } else if (ok) {
        count = get_docs_and_fdts_qv_index(docs, freqs, w, index);
        whole = count == static_cast<uint32_t>(ft);
    }
    for (uint32_t k = 0; whole && k < count; k++) {
        out->push_back(static_cast<uint32_t>(get_at_dl_tab(docs, k)));
        out->push_back(static_cast<uint32_t>(get_at_dl_tab(freqs, k)));
    }
    free_dl_tab(docs);
    free_dl_tab(freqs);
    if (whole)
        return list_state::written;
    return boolean && ok ? list_state::unlisted : list_state::unreadable;
}

}  // namespace

uint32_t sort_bt(dl_tab *values, uint32_t start, uint32_t end)
{
    if (values == nullptr || values->values == nullptr || end > values->size || start >= end)
        return start;
    int32_t *v = values->values;
    std::sort(v + start, v + end,
              [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); });
    uint32_t out = start;
    int32_t previous = static_cast<int32_t>(kEnd);
    for (uint32_t i = start; i < end; i++) {
        if (v[i] == previous)
            continue;
        previous = v[i];
        v[out++] = v[i];
    }
    return out;
}

int update_bool_qv_index(qv_index *index, const char *path)
{
    static const char *const function = "update_bool_qv_index";
    if (!usable(index, function))
        return 0;
    const uint32_t n = index->docs->nb_docs;
    term_register terms(index, true);
    pair_list pairs;
    std::unordered_set<uint32_t> named;
    const bool opened = for_each_line(path, [&](std::string_view text) {
        const size_t comma = text.find(',');
        if (comma == std::string_view::npos)
            return;
        // The term is named (and so removed elsewhere) even when the id names no document.
        uint64_t d = 0;
        size_t i = 0;
        for (; i < comma && text[i] >= '0' && text[i] <= '9'; i++)
            d = std::min<uint64_t>(d * 10 + static_cast<uint64_t>(text[i] - '0'), uint64_t{1} << 40);
        const std::string term(text.substr(comma + 1));
        const uint32_t t = terms.add(term, false);
        if (t == kEnd)
            return;
        named.insert(t);
        if (i > 0 && d < n)
            pairs.emplace_back(static_cast<uint32_t>(d), t);
    });
    if (!opened)
        return 0;
    // Attached in document order whatever the file's order, so no pair is lost.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    if (!terms.commit())
        return 0;
    return rebuild_runs(index, pairs, [&](uint32_t, uint32_t t) { return named.count(t) != 0; }, function) ? 1 : 0;
}

int update_bool_with_url_qv_index(qv_index *index, const char *path)
{
    static const char *const function = "update_bool_with_url_qv_index";
    if (!usable(index, function))
        return 0;
    const qv_index_url_table urls(index->docs);
    term_register terms(index, true);
    pair_list pairs;
    std::unordered_set<uint32_t> named;
    read_url_pairs(path, urls, terms, &pairs, &named);
    if (!terms.commit())
        return 0;
    return rebuild_runs(index, pairs, [&](uint32_t, uint32_t t) { return named.count(t) != 0; }, function) ? 1 : 0;
}

int update_bool_with_url_qv_index_docs(qv_index *index, const char *add_path, const char *delete_path)
{
    static const char *const function = "update_bool_with_url_qv_index_docs";
    if (!usable(index, function))
        return 0;
    const qv_index_url_table urls(index->docs);
    term_register terms(index, true);
    std::unordered_set<uint64_t> gone;   // document << 32 | term
    for_each_line(delete_path, [&](std::string_view text) {
        qv_index_url_line line;
        if (!split_url_line_qv_index(text, &line))
            return;
        const uint32_t d = urls.find(line.url);
        const std::string term = bool_term(line.field, line.value, false);
        const uint32_t t = d == kEnd || term.empty() ? kEnd : terms.find(term);
        if (t != kEnd)
            gone.insert(uint64_t{d} << 32 | t);
    });
    pair_list pairs;
    read_url_pairs(add_path, urls, terms, &pairs, nullptr);
    if (!terms.commit())
        return 0;
    return rebuild_runs(
               index, pairs, [&](uint32_t d, uint32_t t) { return gone.count(uint64_t{d} << 32 | t) != 0; }, function)
               ? 1
               : 0;
}

int delete_bool_qv_index_docs(qv_index *index, const char *path)
{
    static const char *const function = "delete_bool_qv_index_docs";
    if (!usable(index, function))
        return 0;
    term_register terms(index, true);
    std::unordered_set<uint32_t> gone;
    for_each_line(path, [&](std::string_view text) {
        std::string_view field, value;
        if (!split_field_value(text, &field, &value))
            return;
        const std::string term = bool_term(field, value, false);
        const uint32_t t = term.empty() ? kEnd : terms.find(term);
        if (t != kEnd)
            gone.insert(t);
    });
    return rebuild_runs(index, {}, [&](uint32_t, uint32_t t) { return gone.count(t) != 0; }, function) ? 1 : 0;
}

int update_td_with_url_qv_index(qv_index *index, const char *new_prefix, const collection_context *context,
                                const char *path)
{
    static const char *const function = "update_td_with_url_qv_index";
    if (!usable(index, function))
        return 0;
    const uint32_t n = index->docs->nb_docs;
    const int32_t nb_fields = context != nullptr ? get_nb_index_field_collection_context(context) : 0;
    // Every line is checked before any term is added, so a refused file changes nothing.
    struct change {
        uint32_t doc;
        std::string term;
    };
    std::vector<change> changes;
    std::string bad_field;
    bool refused = false;
    const qv_index_url_table urls(index->docs);
    for_each_line(path, [&](std::string_view text) {
        qv_index_url_line line;
        if (refused || !split_url_line_qv_index(text, &line))
            return;
        int32_t type = -1;
        for (int32_t j = 0; j < nb_fields && type < 0; j++) {
            const char *name = get_index_field_collection_context(nullptr, j, context);
            if (name != nullptr && line.field == name)
                type = j;
        }
        if (type < 0) {
            refused = true;
            bad_field.assign(line.field);
            return;
        }
        const uint32_t d = urls.find(line.url);
        if (d == kEnd || uint64_t{d} + static_cast<uint32_t>(type) >= n)
            return;
        std::string term = bool_term(line.field, line.value, true);
        if (!term.empty())
            changes.push_back({d + static_cast<uint32_t>(type), std::move(term)});
    });
    if (refused) {
        BOOL_RAISE(function, "no such a field %s\n", bad_field.c_str());
        return 0;
    }
    term_register terms(index, false);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;   // term, document
    for (const change &c : changes) {
        const uint32_t t = terms.add(c.term, false);
        if (t != kEnd)
            pairs.emplace_back(t, c.doc);
    }
    std::sort(pairs.begin(), pairs.end());
    const uint32_t max_term = terms.max_term();
    size_t next = 0;
    const bool written = write_td(
        index, new_prefix, max_term,
        [&](uint32_t w, std::vector<uint32_t> *out) {
            if (next < pairs.size() && pairs[next].first == w) {
                for (; next < pairs.size() && pairs[next].first == w;) {
                    const uint32_t d = pairs[next].second;
                    uint32_t freq = 0;
                    for (; next < pairs.size() && pairs[next].first == w && pairs[next].second == d; next++)
                        freq++;
                    out->push_back(d);
                    out->push_back(freq);
                }
                return list_state::written;
            }
            return old_postings(index, w, out);
        },
        function);
    if (!written)
        return 0;
    // The new terms keep their kinds unset: their entries in ft and tdpos were written above.
    return terms.commit() ? 1 : 0;
}

int delete_td_with_url_qv_index(qv_index *index, const char *new_prefix, const void *ignored, const char *path)
{
    static const char *const function = "delete_td_with_url_qv_index";
    (void)ignored;
    if (!usable(index, function))
        return 0;
    term_register terms(index, false);
    std::unordered_set<uint32_t> marked;
    for_each_line(path, [&](std::string_view text) {
        std::string_view field, value;
        if (!split_field_value(text, &field, &value))
            return;
        const std::string term = bool_term(field, value, true);
        const uint32_t t = term.empty() ? kEnd : terms.find(term);
        if (t != kEnd)
            marked.insert(t);
    });
    return write_td(
               index, new_prefix, index->max_term,
               [&](uint32_t w, std::vector<uint32_t> *out) {
                   return marked.count(w) == 0 ? old_postings(index, w, out) : list_state::written;
               },
               function)
               ? 1
               : 0;
}
