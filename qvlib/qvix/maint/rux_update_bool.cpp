// Boolean-term updates: the update file becomes two sorted pair tables, (virtual document,
// Boolean term) and (standard term, document); the first is merged into the Boolean-term
// lists, the second replaces the postings of the terms it names. Every other term's postings
// are copied as bytes, its skip pairs shifted by how far the term moved.
#include "qvix/maint/rux_update_bool.h"
#include "qvix/maint/rux_concordance_rewrite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_context.h"
#include "qvix/maint/rux_delete.h"
#include "qvix/maint/rux_renumber.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "zade/callback_heaps.h"

namespace {

const char kWrongKind[] = "can't delete documents on this index type\n";
const char kNoFile[] = "can't open boolean update file\n";
const char kNoField[] = "can't update boolean terms in the field which is not originally in the document\n";
const char kPatched[] = "do not update boolean terms from patched index, apply the patch first\n";
const char kDuplicated[] = "update boolean contains duplicated entries\n";
const char kNoToc[] = "can't open toc file\n";
const char kNoAlph[] = "can't write alph file\n";
const char kNoCcd[] = "can't write concordance\n";
const char kCorrupt[] = "index corrupted: can't rewrite it\n";
const char kNoCtx[] = "can't write contexts\n";
const char kSamePrefix[] = "can't rewrite an index into its own files\n";
const char kNoMemory[] = "running out of memory\n";
const char kSeparator[] = " <== ";

// One shape serves both tables. comp_update_boolean_rux takes first as the major key and second as
// the minor one, so a pair pushed with its members swapped would break the order that
// merge_bool_lists and write_postings walk by.
struct update_pair {
    uint32_t first;
    uint32_t second;
};

struct update_plan {
    // Grown on demand by mark and padded to nb_terms at the end of read_updates. Until then it can
    // be shorter than a given id, and mentioned compares the id with the size before it reads.
    std::vector<char> mentioned;           // by term id: 'D' for a term some line names
    std::vector<update_pair> bool_pairs;   // (virtual document, Boolean term)
    std::vector<update_pair> std_pairs;    // (standard Boolean term, document)
    uint32_t nb_terms = 0;                 // the term count after the update
};

// The new term tables, in the order rux keeps them.
struct term_tables {
    // These have one entry per term, and so has offset. The skip vector does not: it is one flat
    // run of two-word pairs, and first_skip[t] is the word at which term t's pairs begin, counted
    // in words and not in pairs.
    std::vector<uint32_t> last_doc, df, first_skip;
    std::vector<uint64_t> offset, skip;
};

// Frees the buffer on whichever return ends the scope. The buffer can be null when memory runs
// out, so a user tests text before passing it on.
struct string_holder {
    d_string *text = init_d_string(100);
    ~string_holder() { free_d_string(text); }
};

void mark(update_plan *plan, uint32_t term)
{
    // Ids arrive in the order of the file's lines, not ascending. Marking term 12 in an empty
    // vector makes 13 entries with 0 to 11 left at zero; marking term 5 afterwards changes its
    // entry without a resize.
    if (term >= plan->mentioned.size())
        plan->mentioned.resize(term + 1, 0);
    plan->mentioned[term] = 'D';
}

// Reads the update file into the plan; the message of the first failure, or null.
const char *read_updates(update_plan *plan, rux *index, const char *path, rux_engine *engine)
{
    std::unordered_map<std::string, uint32_t> vdoc_of_url;   // the last virtual document wins
    for (uint32_t v = 0; v < index->docs->nb_vdocs; v++)
        vdoc_of_url[get_url_rux_docs(index->docs, v)] = v;
    FILE *file = path != nullptr ? fopen(path, "r") : nullptr;
    if (file == nullptr)
        return kNoFile;
    string_holder term;
    if (term.text == nullptr) {
        fclose(file);
        return kNoMemory;
    }
    uint32_t largest = 0;
    bool any = false;
    const char *message = nullptr;
    char *line = nullptr;
    size_t room = 0;
    ssize_t n;
    // getline allocates the buffer and enlarges it as longer lines come, so one buffer serves the
    // whole loop and is freed after it. A failure inside the loop therefore sets message and
    // breaks instead of returning, which also gets the file closed.
    while (message == nullptr && (n = getline(&line, &room, file)) >= 0) {
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = '\0';
        if (n == 0)
            continue;
        // The first separator splits the line. Without one, url stays empty and the whole line is
        // read as field and value.
        const char *separator = strstr(line, kSeparator);
        const std::string url =
            separator != nullptr ? std::string(line, static_cast<size_t>(separator - line)) : std::string();
        const char *rest = separator != nullptr ? separator + strlen(kSeparator) : line;
        const char *colon = strchr(rest, ':');
        const std::string field = colon != nullptr ? std::string(rest, colon) : std::string(rest);
        const char *value = colon != nullptr ? colon + 1 : "";
        // A value of blanks only names no term: the line changes nothing.
        if (get_boolean_term_ig_doc(term.text, field.c_str(), value, static_cast<unsigned>(strlen(value))) != 1)
            continue;
        // A word that is new to the index can get an id at or past index->nb_terms, which is why
        // the largest id is tracked below. QV_NONE is treated as a lack of memory here, not as an
        // unknown word.
        const uint32_t bool_term = get_id_rux_alph(index->alph, get_buff_d_string(term.text), 1, 1, 1, engine);
        if (get_std_boolean_term_ig_doc(term.text, field.c_str(), value, static_cast<unsigned>(strlen(value))) != 1)
            continue;
        const uint32_t std_term = get_id_rux_alph(index->alph, get_buff_d_string(term.text), 1, 1, 1, engine);
        if (bool_term == QV_NONE || std_term == QV_NONE) {
            message = kNoMemory;
            break;
        }
        // Both ids are marked before the URL is looked at. A line without a URL, or with one the
        // index lacks, thus still makes merge_bool_lists take the Boolean term out of the old
        // lists.
        mark(plan, bool_term);
        mark(plan, std_term);
        largest = std::max({largest, bool_term, std_term});
        any = true;
        if (separator == nullptr)
            continue;
        const auto found = vdoc_of_url.find(url);
        if (found == vdoc_of_url.end())
            continue;
        const uint32_t field_id = get_std_field_id_field_mapping(field.c_str(), index->fields);
        const uint32_t doc = get_field_document_rux(index, found->second, field_id);
        if (doc == QV_NONE) {
            message = kNoField;
            break;
        }
        // The two pairs carry different kinds of document number: the Boolean term goes with the
        // virtual document, the standard term with the document that holds this field in it.
        plan->bool_pairs.push_back({found->second, bool_term});
        plan->std_pairs.push_back({std_term, doc});
    }
    free(line);
    fclose(file);
    if (message != nullptr)
        return message;
    plan->nb_terms = index->nb_terms;
    // The any flag keeps the initial largest of 0 from counting as a term: with no term named in
    // an index of 0 terms, largest + 1 would otherwise make the count 1. With 1000 terms and a
    // largest id of 1004 the count becomes 1005, and ids in between that got no postings stay
    // empty.
    if (any && largest + 1 > plan->nb_terms)
        plan->nb_terms = largest + 1;
    if (plan->mentioned.size() < plan->nb_terms)
        plan->mentioned.resize(plan->nb_terms, 0);
    // Both consumers make one forward pass over their table and rely on this order. The comparison
    // ends the process on two equal pairs, so a repeated line does not get past this point, and an
    // empty table is not handed to hsort.
    for (std::vector<update_pair> *pairs : {&plan->bool_pairs, &plan->std_pairs})
        if (!pairs->empty() && hsort(pairs->data(), static_cast<uint32_t>(pairs->size()), sizeof(update_pair),
                                     comp_update_boolean_rux, nullptr) == 0)
            return kNoMemory;
    return nullptr;
}

bool mentioned(const update_plan &plan, uint32_t term)
{
    return term < plan.mentioned.size() && plan.mentioned[term] == 'D';
}

// Each virtual document's old list merged with its listed terms: mentioned old terms go,
// listed ones come in, both ascending.
void merge_bool_lists(const update_plan &plan, const rux_docs *docs, std::vector<uint32_t> *starts,
                      std::vector<uint32_t> *ids)
{
    // The position in bool_pairs runs on across the virtual documents and is not reset. That works
    // because the pairs are sorted by virtual document and v ascends, so the pairs of v begin
    // exactly where those of v - 1 ended.
    size_t j = 0;
    starts->resize(docs->nb_vdocs);
    for (uint32_t v = 0; v < docs->nb_vdocs; v++) {
        (*starts)[v] = static_cast<uint32_t>(ids->size());
        const uint32_t *old = nullptr;
        const uint32_t count = get_bool_terms_rux_docs(&old, docs, v);
        uint32_t i = 0;
        // Take an old list {3, 7, 9}, listed terms {5, 7} and marks on 3, 5 and 7. Term 3 is below
        // 5 and marked, so it goes; 5 is added; 7 is in both and is written once; 9 is left for
        // the loop after this one, which keeps it. The result is {5, 7, 9}.
        while (j < plan.bool_pairs.size() && plan.bool_pairs[j].first == v) {
            const uint32_t listed = plan.bool_pairs[j].second;
            if (i < count && old[i] < listed) {
                if (!mentioned(plan, old[i]))
                    ids->push_back(old[i]);
                i++;
                continue;
            }
            // An old entry equal to the listed one is stepped over, since the push below writes
            // the term. Without this the tail loop or a later round would meet it again.
            if (i < count && old[i] == listed)
                i++;
            ids->push_back(listed);
            j++;
        }
        for (; i < count; i++)
            if (!mentioned(plan, old[i]))
                ids->push_back(old[i]);
    }
}

// The postings of every term into <prefix>.toc; the new tables in *out. A message, or null.
const char *write_postings(term_tables *out, const rux *index, const update_plan &plan, const std::string &prefix)
{
    const uint32_t T = plan.nb_terms, old_T = index->nb_terms;
    // The same interval is used to place new skip pairs and to work out how many an old term has.
    // If the two differed, the word count for copied terms below would be wrong.
    const uint32_t interval = index->skip_interval != 0 ? index->skip_interval : RUX_SKIP_INTERVAL;
    const int contexts = index->context_level >= RUX_CONTEXT_IN_POSTINGS ? 1 : 0;
    const std::string path = name_rux_index_file(prefix, RUX_FILE_TOC);
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        write_to_error_log_rux("%s: cannot create file\n", path.c_str());
        return kNoToc;
    }
    string_holder posting;
    out->last_doc.assign(T, 0);
    out->df.assign(T, 0);
    out->first_skip.assign(T, 0);
    out->offset.assign(T, 0);
    const char *message = posting.text == nullptr ? kNoMemory : nullptr;
    const uint32_t one[] = {1};
    uint64_t written = 0;
    size_t p = 0;   // the next standard pair
    for (uint32_t t = 0; t < T && message == nullptr; t++) {
        // Set for empty terms too, before any test can skip the term. A term's bytes end where the
        // next term's offset begins, so a gap left at 0 here would give the term before it a false
        // end.
        out->offset[t] = written;
        out->first_skip[t] = static_cast<uint32_t>(out->skip.size());
        // The pairs are sorted by term and t ascends, so p need only be compared with its current
        // entry. nb_terms is above the largest id named, so the loop reaches the term of each
        // pair.
        if (p < plan.std_pairs.size() && plan.std_pairs[p].first == t) {
            uint32_t previous = 0, k = 0;
            for (; p < plan.std_pairs.size() && plan.std_pairs[p].first == t; p++, k++) {
                const uint32_t doc = plan.std_pairs[p].second;
                // A skip pair goes in ahead of documents 0, interval, 2 * interval and so on of
                // the term. It holds the document before that point, which the next difference is
                // added to, and the byte position of the posting in the file. With an interval of
                // 128, a term in 300 documents gets pairs at 0, 128 and 256.
                if (k % interval == 0) {
                    out->skip.push_back(previous);
                    out->skip.push_back(written);
                }
                // Postings hold differences between documents: 5, 9 and 20 are written as 5, 4 and
                // 11. The subtraction stays positive after the first because the pairs are
                // ascending and free of duplicates.
                const uint64_t length =
                    compress_one_doc_toc_rux(posting.text, one, one, one, doc - previous, 1, contexts, nullptr);
                if (length == 0 || fwrite(get_buff_d_string(posting.text), 1, length, file) != length) {
                    message = length == 0 ? kNoMemory : kNoToc;
                    break;
                }
                written += length;
                previous = doc;
            }
            out->last_doc[t] = previous;
            out->df[t] = k;
            continue;
        }
        if (t >= old_T || index->term_df[t] == 0)
            continue;
        // An unchanged term: its bytes as they are, its skip pairs moved with them.
        const uint64_t start = index->term_toc_offset[t];
        // The last old term has no successor to mark its end, so its bytes run to the end of the
        // old postings.
        const uint64_t stop = t + 1 < old_T ? index->term_toc_offset[t + 1] : index->toc_length;
        // Two words for each started interval, the division rounding up. For 300 documents at 128
        // that is 2 * (427 / 128) = 6 words, the three pairs the branch above would write for such
        // a term.
        const uint64_t words = 2ULL * ((uint64_t{index->term_df[t]} + interval - 1) / interval);
        const uint64_t first = index->term_first_skip[t];
        // The offsets come from the loaded index, so they are held against its lengths before any
        // byte or skip word is read through them. The sums are 64 bits wide and do not wrap on
        // 32-bit counts.
        if (index->toc == nullptr || start > stop || stop > index->toc_length || first + words > index->nb_skip) {
            message = kCorrupt;
            break;
        }
        if (fwrite(index->toc + start, 1, stop - start, file) != stop - start) {
            message = kNoToc;
            break;
        }
        // Document numbers are unchanged, so the first word of a pair is copied; the second is a
        // position in the file and is moved. For a term that began at 1000 and now begins at 1400,
        // a position of 1250 becomes 1650. This must run before written is advanced past the term.
        for (uint64_t w = first; w < first + words; w += 2) {
            out->skip.push_back(index->skip[w]);
            out->skip.push_back(index->skip[w + 1] - start + written);
        }
        written += stop - start;
        out->last_doc[t] = index->term_last_doc[t];
        out->df[t] = index->term_df[t];
    }
    // Buffered bytes may reach the disk only now, so a failed close counts as a failed write. The
    // close stands first in the condition and so happens even when a message is already set.
    if (fclose(file) != 0 && message == nullptr)
        message = kNoToc;
    // Compares pointers, not text: messages are told apart by which constant they are, so a
    // failure has to return kNoToc itself and not an equal string.
    if (message == kNoToc)
        write_to_error_log_rux("%s: cannot write postings\n", path.c_str());
    return message;
}

template <typename T> T *heap_copy(const std::vector<T> &values)
{
    // Room for at least one element is asked for, so an empty vector does not request zero bytes
    // and a null result can be read as a lack of memory.
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    if (out != nullptr && !values.empty())
        memcpy(out, values.data(), sizeof(T) * values.size());
    return out;
}

// Installs the tables in index, freeing the old ones unless they belong to its pool.
bool install_term_tables(rux *index, const term_tables &tables, uint32_t nb_terms)
{
    // The five copies are made before anything in index is touched. On failure those that were
    // made are freed and the record still has its old tables, whole and matching each other.
    uint32_t *last_doc = heap_copy(tables.last_doc), *df = heap_copy(tables.df);
    uint32_t *first_skip = heap_copy(tables.first_skip);
    uint64_t *offset = heap_copy(tables.offset), *skip = heap_copy(tables.skip);
    if (last_doc == nullptr || df == nullptr || first_skip == nullptr || offset == nullptr || skip == nullptr) {
        qv_free(last_doc);
        qv_free(df);
        qv_free(first_skip);
        qv_free(offset);
        qv_free(skip);
        return false;
    }
    if (index->pool == nullptr) {
        qv_free(index->term_last_doc);
        qv_free(index->term_df);
        qv_free(index->term_toc_offset);
        qv_free(index->term_first_skip);
        qv_free(index->skip);
    }
    index->term_last_doc = last_doc;
    index->term_df = df;
    index->term_toc_offset = offset;
    index->term_first_skip = first_skip;
    index->skip = skip;
    // Counts single words, two for each pair, which is the unit in which write_postings checks
    // first + words.
    index->nb_skip = static_cast<uint32_t>(tables.skip.size());
    index->nb_terms = nb_terms;
    return true;
}

// The new Boolean-term lists in docs, the old ones freed unless pooled.
bool install_bool_lists(rux_docs *docs, const std::vector<uint32_t> &starts, const std::vector<uint32_t> &ids,
                        bool pooled)
{
    uint32_t *new_starts = heap_copy(starts), *new_ids = heap_copy(ids);
    if (new_starts == nullptr || new_ids == nullptr) {
        qv_free(new_starts);
        qv_free(new_ids);
        return false;
    }
    if (!pooled) {
        qv_free(docs->bool_starts);
        qv_free(docs->bool_ids);
    }
    docs->bool_starts = new_starts;
    docs->bool_ids = new_ids;
    docs->nb_bool = static_cast<uint32_t>(ids.size());
    return true;
}

// The concordance's codes in document order under <prefix>.ccd, in a new record that takes
// the old one's code; null after the error is raised.
rux_concordance *copy_concordance(rux *index, const std::string &prefix)
{
    // The identity order: document d stays at place d, so the sort rewrites the codes without
    // renumbering.
    std::vector<uint32_t> order(index->concordance->count);
    for (uint32_t d = 0; d < order.size(); d++)
        order[d] = d;
    return sort_on_disk_rux_concordance(index->concordance, get_buff_d_string(index->prefix), prefix.c_str(),
                                        order.data(), static_cast<uint32_t>(order.size()));
}

// Documents keep their numbers, so the context data as loaded serves the new index: without
// <prefix>.ctx an index of context level 2 or more would load without its contexts.
const char *copy_contexts(const rux *index, const std::string &prefix)
{
    const std::string path = name_rux_index_file(prefix, RUX_FILE_CTX);
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        write_to_error_log_rux("%s: cannot create file\n", path.c_str());
        return kNoCtx;
    }
    // An index without context data still gets its file, an empty one. The outcome is kept in a
    // flag so that the file is closed before a failed write is reported.
    const bool written = index->ctx == nullptr || index->ctx_length == 0 ||
                         fwrite(index->ctx, 1, index->ctx_length, file) == index->ctx_length;
    if (fclose(file) != 0 || !written) {
        write_to_error_log_rux("%s: cannot write contexts\n", path.c_str());
        return kNoCtx;
    }
    return nullptr;
}

// What both forms share up to the new files written: a message, or null.
struct update_result {
    // Both public functions keep one of these on the stack, so whatever an early return leaves
    // behind is released. The concordance is the one raw pointer in it: whoever installs it in an
    // index must set it to null here, or the destructor would remove a record in use.
    update_plan plan;
    std::vector<uint32_t> bool_starts, bool_ids;
    term_tables tables;
    rux_concordance *concordance = nullptr;
    ~update_result() { rm_rux_concordance(concordance); }
};

const char *refusal(const rux *index, const char *new_prefix)
{
    if (index == nullptr || !is_stored_rux(index) || index->alph == nullptr)
        return kWrongKind;
    // The new files are written while the old ones are mapped: the same file would be cut
    // under the mapping.
    if (new_prefix == nullptr || *new_prefix == '\0' ||
        same_files_rux_renumbering(get_buff_d_string(index->prefix), new_prefix))
        return kSamePrefix;
    return nullptr;
}

const char *update(update_result *out, rux *index, const char *update_file, const char *new_prefix,
                   rux_engine *engine)
{
    // Must come first: it fills the plan the later steps read, and it can give new words ids in
    // the word table, which is saved further down and has to contain them.
    if (const char *m = read_updates(&out->plan, index, update_file, engine))
        return m;
    if (index->patch != nullptr)
        return kPatched;
    merge_bool_lists(out->plan, index->docs, &out->bool_starts, &out->bool_ids);
    const std::string prefix(new_prefix);
    const std::string alph = name_rux_index_file(prefix, RUX_FILE_ALPH);
    if (save_rux_alph(index->alph, alph.c_str()) == 0) {
        write_to_error_log_rux("%s: cannot write file\n", alph.c_str());
        return kNoAlph;
    }
    if (const char *m = write_postings(&out->tables, index, out->plan, prefix))
        return m;
    // An index without a concordance leaves the pointer null, which is no error. The callers tell
    // the cases apart by this function's message, then move the concordance if there is one.
    if (index->has_concordance != 0 && index->concordance != nullptr &&
        (out->concordance = copy_concordance(index, prefix)) == nullptr)
        return kNoCcd;
    if (index->context_level >= RUX_CONTEXT_FILE)
        return copy_contexts(index, prefix);
    return nullptr;
}

// comp_update_boolean_rux ends in a call to this with no return after it, so it must not come
// back.
[[noreturn]] void die(const char *message)
{
    qv_fatal("%s", message);
}

// A deep copy of the document table through its stored form; null when that fails.
rux_docs *copy_docs(const rux_docs *docs)
{
    char *bytes = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&bytes, &size);
    if (out == nullptr)
        return nullptr;
    const int written = write_rux_docs(docs, out);
    // open_memstream settles the buffer and its size on close, so the stream is closed before
    // either is used. The buffer comes from the C library and is released with free on both paths,
    // on success after the reading stream over it is closed.
    if (fclose(out) != 0 || written == 0) {
        free(bytes);
        return nullptr;
    }
    FILE *in = fmemopen(bytes, size, "rb");
    rux_docs *copy = in != nullptr ? read_rux_docs(in) : nullptr;
    if (in != nullptr)
        fclose(in);
    free(bytes);
    return copy;
}

template <typename T> T *copy_array(const T *values, uint64_t count)
{
    // Null stands for two things here, no source and no memory. A caller that must tell them apart
    // looks at the source as well, as update_boolean_terms_rux does.
    if (values == nullptr)
        return nullptr;
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * (count == 0 ? 1 : count)));
    if (out != nullptr && count > 0)
        memcpy(out, values, sizeof(T) * count);
    return out;
}

}  // namespace

uint32_t get_field_document_rux(const rux *index, uint32_t vdoc, uint32_t field_id)
{
    const rux_docs *docs = index->docs;
    const int32_t fields = index->fields != nullptr ? index->fields->nb_std_fields : 0;
    if (field_id == QV_NONE || vdoc >= docs->nb_vdocs)
        return QV_NONE;
    // A virtual document's documents are consecutive from first_doc. With three standard fields
    // and a first document of 10, numbers 10, 11 and 12 are tried; the walk stops early at the end
    // of the table or at a document of another virtual document. Without a field mapping the loop
    // does not run and the answer is QV_NONE.
    uint32_t d = docs->first_doc[vdoc];
    for (int32_t i = 0; i < fields; i++, d++) {
        if (d >= docs->nb_docs || docs->vdoc_of_doc[d] != vdoc)
            return QV_NONE;
        if (docs->field_of_doc[d] == field_id)
            return d;
    }
    return QV_NONE;
}

int comp_update_boolean_rux(const void *a, const void *b)
{
    const auto *x = static_cast<const update_pair *>(a);
    const auto *y = static_cast<const update_pair *>(b);
    // Compared and not subtracted: the difference of two unsigned 32-bit numbers can wrap, or fail
    // to fit an int, and give the wrong sign.
    if (x->first != y->first)
        return x->first > y->first ? 1 : -1;
    if (x->second != y->second)
        return x->second > y->second ? 1 : -1;
    die(kDuplicated);
}

int mem_optimized_update_boolean_terms_rux(rux *index, const char *update_file, const char *new_prefix,
                                           rux_engine *engine)
{
    if (const char *m = refusal(index, new_prefix)) {
        if (m != kSamePrefix)
            die(m);
        qv_fatal_unless_trapped("%s", m);   // a caller's mistake, not damage: a server goes on
        return 0;
    }
    if (index->mmap_level != 0) {
        qv_exception(QV_ERR_ERROR, "can't do this operation with mmaped index");
        return 0;
    }
    update_result out;
    // The record is not changed yet: a caller with a trap gets the error (an update file
    // naming a field the documents lack is the user's mistake) and keeps a sound record.
    if (const char *m = update(&out, index, update_file, new_prefix, engine)) {
        qv_fatal_unless_trapped("%s", m);
        return 0;
    }
    const bool pooled = index->pool != nullptr;
    // From here on the record changes. The lists may already be replaced when the term tables
    // fail, so a failure can no longer be handed back to the caller as it was above and ends the
    // process.
    if (!install_bool_lists(index->docs, out.bool_starts, out.bool_ids, pooled) ||
        !install_term_tables(index, out.tables, out.plan.nb_terms))
        die(kNoMemory);
    if (out.concordance != nullptr) {
        // The new record has taken over the old one's code, so the old one is removed and the
        // pointer replaced. Clearing out.concordance hands over ownership; otherwise the record
        // would be removed again at the return.
        rm_rux_concordance(index->concordance);
        index->concordance = out.concordance;
        out.concordance = nullptr;
    }
    compute_doc_garbage_break_rux(index);
    return 1;
}

rux *update_boolean_terms_rux(rux *index, const char *update_file, const char *new_prefix, rux_engine *engine)
{
    if (const char *m = refusal(index, new_prefix)) {
        write_to_error_log_rux("%s", m);
        return nullptr;
    }
    update_result out;
    if (const char *m = update(&out, index, update_file, new_prefix, engine)) {
        write_to_error_log_rux("%s", m);
        return nullptr;
    }
    rux *copy = init_rux();
    // The order of the chain matters: the document table must exist before its Boolean-term lists
    // are exchanged. The lists are freed as not pooled because copy_docs has just made the table
    // for this copy.
    bool ok = copy != nullptr && strcpy_d_string(copy->prefix, new_prefix) != 0 &&
        (copy->docs = copy_docs(index->docs)) != nullptr &&
        install_bool_lists(copy->docs, out.bool_starts, out.bool_ids, false) &&
        install_term_tables(copy, out.tables, out.plan.nb_terms);
    if (ok && index->context_level >= RUX_CONTEXT_FILE) {
        const uint64_t contexts = index->context_table != nullptr ? index->nb_context_table : 0;
        copy->context_offsets = copy_array(index->context_offsets, index->docs->nb_docs);
        copy->context_table = copy_array(index->context_table, contexts);
        copy->nb_context_table = copy->context_table != nullptr ? contexts : 0;
        // A null copy is a failure only when the source had an array; an index that lacks one
        // passes.
        ok = (index->context_offsets == nullptr || copy->context_offsets != nullptr) &&
            (index->context_table == nullptr || copy->context_table != nullptr);
    }
    if (!ok) {
        rm_rux(copy, 0);
        write_to_error_log_rux("%s", kNoMemory);
        return nullptr;
    }
    copy->kind = RUX_LOCAL;
    copy->skip_interval = index->skip_interval;
    copy->context_level = index->context_level;
    copy->docs->stat_nb_docs = 0;
    if (out.concordance != nullptr) {
        // The concordance moves: its code went with the copy, the old record is useless.
        rm_rux_concordance(index->concordance);
        index->concordance = nullptr;
        index->has_concordance = 0;
        copy->concordance = out.concordance;
        copy->has_concordance = 1;
        out.concordance = nullptr;
    }
    share_tables_rux(copy, index);
    compute_doc_garbage_break_rux(copy);
    return copy;
}
