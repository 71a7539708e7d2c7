// Union of two local indexes. The first index's postings and contexts are copied as bytes;
// of the second's postings only each term's first is laid out again, since its delta is the
// only one that depends on what precedes it.
#include "qvix/maint/rux_union.h"
#include "qvix/maint/rux_concordance_rewrite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvzp/vbyte.h"

namespace {

const char kWrongMapping[] = "wrong mapping for main index alph\n";
const char kWrongEstimate[] = "wrong estimate\n";
const char kWrongKind[] = "can't union indexes of this type\n";
const char kContextLevels[] = "can't union indexes of different context levels\n";
const char kNoToc[] = "can't open toc file\n";
const char kNoCtx[] = "can't write context file\n";
const char kNoCcd[] = "can't write concordance\n";
const char kCorrupt[] = "index corrupted: can't union it\n";
const char kNoDocs[] = "can't union the document tables\n";
const char kNoMemory[] = "running out of memory\n";

// Room the skip table starts with: a large index fills it term after term.
constexpr size_t kFirstSkipRoom = 1000000;

// Given back once damaged input or a lack of memory deep in the union has been raised: the
// callers only clean up, and union_rux logs nothing more. Without an error trap on the thread
// the raise ends the process with the message, as it always did.
const char kRaised[] = "";

const char *raise_fatal(const char *message)
{
    qv_fatal_unless_trapped("%s", message);
    return kRaised;
}

std::string prefix_of(const rux *index)
{
    return index->prefix != nullptr ? std::string(get_buff_d_string(index->prefix)) : std::string();
}

// Ids a word table gives out, its parent's first.
uint32_t size_of_alph(const rux_alph *table)
{
    return table == nullptr ? 0 : table->nb_ids + size_of_alph(table->parent);
}

template <typename T> T *heap_array(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * std::max<size_t>(values.size(), 1)));
    if (array != nullptr && !values.empty())
        memcpy(array, values.data(), sizeof(T) * values.size());
    return array;
}

// Second id -> new id and back; QV_NONE where a side has no such term.
struct term_mapping {
    std::vector<uint32_t> to_new;
    std::vector<uint32_t> to_second;
};

// Adds the word of id to table the way the build adds it: the new id in *got, QV_NONE for an
// id without text. false when the table refused the word (raised): a word dropped there would
// lose its postings from the union.
bool add_word(rux_alph *table, const rux_alph *from, uint32_t id, int32_t context_level, d_string *word,
              rux_engine *engine, uint32_t *got)
{
    *got = QV_NONE;
    const char *text = get_string_rux_alph(from, id);
    if (text == nullptr || *text == '\0')
        return true;
    if (strcpy_d_string(word, text) == 0)
        return false;
    // Tag words of contexts keep their case: the context tables name them as written.
    const int normalise = context_level > 1 && get_word_type_rux_alph(text) != 0 ? 0 : 1;
    *got = get_id_rux_alph(table, get_buff_d_string(word), 1, normalise, 1, engine);
    return *got != QV_NONE;
}

// The merged word table, written to <new prefix>.alph: its size in *size, the term map of the
// second in map. false after raising.
bool merge_alph(uint32_t *size, term_mapping *map, const rux *first, const rux *second, const std::string &prefix,
                rux_engine *engine)
{
    rux_alph *table = init_rux_alph();
    d_string *word = init_d_string(256);
    const char *message = table == nullptr || word == nullptr ? kNoMemory : nullptr;
    const uint32_t n1 = size_of_alph(first->alph), n2 = size_of_alph(second->alph);
    for (uint32_t id = 0; id < n1 && message == nullptr; id++) {
        uint32_t got;
        if (!add_word(table, first->alph, id, first->context_level, word, engine, &got))
            message = kNoMemory;
        else if (got != QV_NONE && got != id)
            message = kWrongMapping;
    }
    if (message == nullptr)
        map->to_new.assign(n2, QV_NONE);
    for (uint32_t id = 0; id < n2 && message == nullptr; id++)
        if (!add_word(table, second->alph, id, first->context_level, word, engine, &map->to_new[id]))
            message = kNoMemory;
    if (message != nullptr) {
        free_d_string(word);
        rm_rux_alph(table, 0);
        raise_fatal(message);
        return false;
    }
    *size = size_of_alph(table);
    map->to_second.assign(*size, QV_NONE);
    for (uint32_t id = 0; id < n2; id++)
        if (map->to_new[id] != QV_NONE)
            map->to_second[map->to_new[id]] = id;
    // A table that cannot be written is skipped.
    save_rux_alph(table, name_rux_index_file(prefix, RUX_FILE_ALPH).c_str());
    free_d_string(word);
    rm_rux_alph(table, 0);
    return true;
}

// Without merging: the second's table, its own words moved into its parent when it has one.
// false after raising.
bool write_shared_alph(rux *second, const std::string &prefix)
{
    rux_alph *table = second->alph;
    if (table == nullptr)
        return true;
    if (table->parent != nullptr) {
        if (append_aux_to_main_rux_alph(table->parent, table) == 0) {
            raise_fatal(kNoMemory);
            return false;
        }
        table = table->parent;
    }
    save_rux_alph(table, name_rux_index_file(prefix, RUX_FILE_ALPH).c_str());
    return true;
}

// ---------------------------------------------------------------- postings

// The bytes and skip words of one term of an input index.
struct term_extent {
    const unsigned char *begin = nullptr;
    const unsigned char *end = nullptr;
    uint64_t skip_begin = 0;
    uint64_t skip_end = 0;
};

// 1 with the term's extent, 0 when it has no postings, -1 after raising a table that points
// outside the file or the skip table.
int extent_of(term_extent *out, const rux *index, uint32_t term)
{
    if (term == QV_NONE || term >= index->nb_terms || index->term_df[term] == 0)
        return 0;
    const uint64_t start = index->term_toc_offset[term];
    const uint64_t stop = term + 1 < index->nb_terms ? index->term_toc_offset[term + 1] : index->toc_length;
    const uint64_t skip_start = index->term_first_skip[term];
    const uint64_t skip_stop = term + 1 < index->nb_terms ? index->term_first_skip[term + 1] : index->nb_skip;
    if (index->toc == nullptr || start >= stop || stop > index->toc_length || skip_start > skip_stop ||
        skip_stop > index->nb_skip || (skip_stop - skip_start) % 2 != 0) {
        raise_fatal(kCorrupt);
        return -1;
    }
    out->begin = index->toc + start;
    out->end = index->toc + stop;
    out->skip_begin = skip_start;
    out->skip_end = skip_stop;
    return 1;
}

// One number at p below end: its length, or 0 when it runs past end.
uint32_t bounded_number(uint32_t *out, const unsigned char *p, const unsigned char *end)
{
    if (p >= end || static_cast<uint64_t>(end - p) < code_length_alpha_byte_32(*p))
        return 0;
    return decode_number_rux(out, p);
}

// The posting after p, its delta read: null when it does not fit below end.
const unsigned char *step_posting(const unsigned char *p, const unsigned char *end, uint32_t *delta)
{
    uint32_t rest = 0;
    const uint32_t a = bounded_number(delta, p, end);
    const uint32_t b = a == 0 ? 0 : bounded_number(&rest, p + a, end);
    if (b == 0 || rest > static_cast<uint64_t>(end - p - a - b))
        return nullptr;
    return p + a + b + rest;
}

struct toc_output {
    FILE *file = nullptr;
    uint64_t offset = 0;
    uint32_t interval = RUX_SKIP_INTERVAL;
    std::vector<uint32_t> last_docs, dfs, first_skips;
    std::vector<uint64_t> offsets, skips;
    d_string *posting = nullptr;

    bool write(const unsigned char *bytes, uint64_t length)
    {
        if (length != 0 && fwrite(bytes, 1, length, file) != length)
            return false;
        offset += length;
        return true;
    }
    void skip_pair(uint64_t base, uint64_t at)
    {
        skips.push_back(base);
        skips.push_back(at);
    }
};

// Term t of the result: the first's postings of t1 as they are, then the second's of t2
// with their documents moved by D1. Null, kNoToc on a write error, or kRaised.
const char *union_term(toc_output *out, const rux *first, uint32_t t1, const rux *second, uint32_t t2,
                       uint32_t shift, int contexts)
{
    out->offsets.push_back(out->offset);
    out->first_skips.push_back(static_cast<uint32_t>(out->skips.size()));
    uint32_t df = 0, last = 0;
    term_extent one, two;
    const int in_first = extent_of(&one, first, t1);
    if (in_first < 0)
        return kRaised;
    if (in_first > 0) {
        const uint64_t moved = out->offset - static_cast<uint64_t>(one.begin - first->toc);
        if (!out->write(one.begin, static_cast<uint64_t>(one.end - one.begin)))
            return kNoToc;
        for (uint64_t k = one.skip_begin; k < one.skip_end; k += 2)
            out->skip_pair(first->skip[k], first->skip[k + 1] + moved);
        df = first->term_df[t1];
        last = first->term_last_doc[t1];
    }
    const int in_second = extent_of(&two, second, t2);
    if (in_second < 0)
        return kRaised;
    if (in_second > 0) {
        const uint32_t df2 = second->term_df[t2];
        rux_posting head{};
        const char *reason = nullptr;
        if (read_posting_rux(&head, two.begin, two.end, contexts, &reason) == 0)
            return raise_fatal(kCorrupt);
        uint64_t doc = head.delta;
        if (uint64_t{shift} + doc >= QV_NONE || (in_first > 0 && uint64_t{shift} + doc <= last))
            return raise_fatal(kCorrupt);
        const auto now = static_cast<uint32_t>(shift + doc);
        const uint64_t length = relay_posting_rux(out->posting, two.begin, &head, now - last);
        if (length == 0)
            return raise_fatal(kWrongEstimate);
        if (df % out->interval == 0)
            out->skip_pair(last, out->offset);
        if (!out->write(reinterpret_cast<const unsigned char *>(get_buff_d_string(out->posting)), length))
            return kNoToc;
        // The rest keeps its deltas: only the skip pairs need the walk.
        const unsigned char *p = head.end;
        const uint64_t rest_offset = out->offset;
        uint64_t previous = shift + doc;
        for (uint32_t i = 1; i < df2; i++) {
            uint32_t delta = 0;
            const unsigned char *next = step_posting(p, two.end, &delta);
            if (next == nullptr || delta == 0)
                return raise_fatal(kCorrupt);
            if ((df + i) % out->interval == 0)
                out->skip_pair(previous, rest_offset + static_cast<uint64_t>(p - head.end));
            doc += delta;
            previous = shift + doc;
            p = next;
        }
        if (previous >= QV_NONE)
            return raise_fatal(kCorrupt);
        if (!out->write(head.end, static_cast<uint64_t>(p - head.end)))
            return kNoToc;
        df += df2;
        last = static_cast<uint32_t>(previous);
    }
    out->dfs.push_back(df);
    out->last_docs.push_back(last);
    return nullptr;
}

// <new prefix>.toc and the result's term tables; null, or the message of what failed.
const char *union_postings(rux *result, const rux *first, const rux *second, uint32_t nb_terms,
                           const term_mapping *map, const std::string &prefix)
{
    toc_output out;
    out.interval = first->skip_interval != 0 && first->skip_interval != QV_NONE ? first->skip_interval
                                                                                 : RUX_SKIP_INTERVAL;
    out.skips.reserve(kFirstSkipRoom);
    out.file = fopen(name_rux_index_file(prefix, RUX_FILE_TOC).c_str(), "wb");
    if (out.file == nullptr)
        return kNoToc;
    out.posting = init_d_string(256);
    const char *message = out.posting == nullptr ? kNoMemory : nullptr;
    const uint32_t shift = first->docs->nb_docs;
    const int contexts = first->context_level >= RUX_CONTEXT_IN_POSTINGS ? 1 : 0;
    for (uint32_t t = 0; t < nb_terms && message == nullptr; t++) {
        const uint32_t t1 = t < first->nb_terms ? t : QV_NONE;
        const uint32_t t2 = map == nullptr ? t : t < map->to_second.size() ? map->to_second[t] : QV_NONE;
        message = union_term(&out, first, t1, second, t2, shift, contexts);
    }
    free_d_string(out.posting);
    if (fclose(out.file) != 0 && message == nullptr)
        message = kNoToc;
    if (message != nullptr)
        return message;
    if (out.skips.size() > UINT32_MAX)
        return kCorrupt;
    result->nb_terms = nb_terms;
    result->term_last_doc = heap_array(out.last_docs);
    result->term_df = heap_array(out.dfs);
    result->term_toc_offset = heap_array(out.offsets);
    result->term_first_skip = heap_array(out.first_skips);
    result->skip = heap_array(out.skips);
    result->nb_skip = static_cast<uint32_t>(out.skips.size());
    result->skip_interval = out.interval;
    if (result->term_last_doc == nullptr || result->term_df == nullptr || result->term_toc_offset == nullptr ||
        result->term_first_skip == nullptr || result->skip == nullptr)
        return kNoMemory;
    return nullptr;
}

// ---------------------------------------------------------------- contexts

uint64_t nb_contexts_of(const rux *index)
{
    return index->context_table != nullptr ? index->nb_context_table : 0;
}

uint64_t ctx_length_of(const rux *index)
{
    return index->ctx != nullptr ? index->ctx_length : 0;
}

bool write_bytes(FILE *file, const void *bytes, uint64_t length)
{
    return length == 0 || fwrite(bytes, 1, length, file) == length;
}

// The second's context records, each read, its term ids and concept symbols renumbered and
// encoded again; offsets from base on are added to table. Null, kNoCtx or kRaised.
const char *recode_contexts(FILE *file, std::vector<uint64_t> *table, uint64_t base, const rux *second,
                            const term_mapping &map)
{
    const uint64_t C2 = nb_contexts_of(second);
    if (C2 == 0)
        return nullptr;
    // All records seen as contexts of one document: every one is read, in file order. Below
    // the concept level a record is its term ids alone, which the concept reader takes too.
    const uint64_t zero = 0;
    const rux_context_view view{std::max(second->context_level, RUX_CONTEXT_CONCEPTS), 1, &zero,
                                second->context_table, C2, second->ctx, ctx_length_of(second)};
    rux_context *context = init_rux_context();
    d_string *record = init_d_string(256);
    const char *message = context == nullptr || record == nullptr ? kNoCtx : nullptr;
    auto renumber = [&map](dl_tab *ids, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            const auto id = static_cast<uint32_t>(get_at_dl_tab(ids, i));
            if (id < map.to_new.size() && map.to_new[id] != QV_NONE)
                set_at_dl_tab(ids, i, static_cast<int32_t>(map.to_new[id]));
        }
    };
    uint64_t at = base;
    for (uint64_t c = 0; c < C2 && message == nullptr; c++) {
        if (c > UINT32_MAX || extract_context_from_view_rux_context(context, 0, static_cast<uint32_t>(c), &view) == 0) {
            message = raise_fatal(kCorrupt);
            break;
        }
        renumber(context->tokens, context->nb_tokens);
        renumber(context->symbols, context->nb_concepts);
        context->level = second->context_level;
        const uint64_t length = encode_rux_context(record, context, context->level);
        if (length == 0 || !write_bytes(file, get_buff_d_string(record), length))
            message = kNoCtx;
        table->push_back(at);
        at += length;
    }
    rm_rux_context(context, 0);
    free_d_string(record);
    return message;
}

// <new prefix>.ctx and the result's context tables; null, or the message of what failed.
const char *union_contexts(rux *result, const rux *first, const rux *second, const term_mapping *map,
                           const std::string &prefix)
{
    const uint32_t D1 = first->docs->nb_docs, D2 = second->docs->nb_docs;
    const uint64_t C1 = nb_contexts_of(first), C2 = nb_contexts_of(second);
    std::vector<uint64_t> first_contexts, table;
    first_contexts.reserve(uint64_t{D1} + D2);
    for (uint32_t d = 0; d < D1; d++)
        first_contexts.push_back(first->context_offsets != nullptr ? first->context_offsets[d] : C1);
    for (uint32_t d = 0; d < D2; d++)
        first_contexts.push_back(C1 + (second->context_offsets != nullptr ? second->context_offsets[d] : C2));
    table.reserve(C1 + C2);
    for (uint64_t c = 0; c < C1; c++)
        table.push_back(first->context_table[c]);
    FILE *file = fopen(name_rux_index_file(prefix, RUX_FILE_CTX).c_str(), "wb");
    if (file == nullptr)
        return kNoCtx;
    const uint64_t L1 = ctx_length_of(first);
    const char *message = write_bytes(file, first->ctx, L1) ? nullptr : kNoCtx;
    if (map == nullptr) {
        for (uint64_t c = 0; c < C2; c++)
            table.push_back(L1 + second->context_table[c]);
        if (message == nullptr && !write_bytes(file, second->ctx, ctx_length_of(second)))
            message = kNoCtx;
    } else if (message == nullptr) {
        message = recode_contexts(file, &table, L1, second, *map);
    }
    if (fclose(file) != 0 && message == nullptr)
        message = kNoCtx;
    if (message != nullptr)
        return message;
    result->context_offsets = heap_array(first_contexts);
    result->context_table = heap_array(table);
    result->nb_context_table = table.size();
    if (result->context_offsets == nullptr || result->context_table == nullptr)
        return kNoMemory;
    return nullptr;
}

// ---------------------------------------------------------------- the rest

// <new prefix>.expo: the union of the two expanders, or the one there is, copied as it is
// (written again, its automaton would come out compacted).
void union_expanders(const rux *first, const rux *second, const std::string &prefix)
{
    const std::string one = name_rux_index_file(prefix_of(first), RUX_FILE_EXPO),
                      two = name_rux_index_file(prefix_of(second), RUX_FILE_EXPO);
    rux_wildcard_expander *a = load_rux_wildcard_expander(one.c_str());
    rux_wildcard_expander *b = load_rux_wildcard_expander(two.c_str());
    if ((a == nullptr) != (b == nullptr)) {
        copy_file_gene((a != nullptr ? one : two).c_str(), name_rux_index_file(prefix, RUX_FILE_EXPO).c_str());
    } else if (a != nullptr) {
        rux_wildcard_expander *both = union_rux_wildcard_expander(a, b);
        if (both != nullptr)
            save_rux_wildcard_expander(name_rux_index_file(prefix, RUX_FILE_EXPO).c_str(), both);
        rm_rux_wildcard_expander(both, both != nullptr ? both->owner : 0);
    }
    rm_rux_wildcard_expander(a, a != nullptr ? a->owner : 0);
    rm_rux_wildcard_expander(b, b != nullptr ? b->owner : 0);
}

// A copy of a byte code through its stored form; null when no memory.
hf_ascii *copy_coder(const hf_ascii *code)
{
    std::vector<unsigned char> bytes(file_size_hf_ascii(code));
    unsigned char *cursor = bytes.data();
    mem_write_hf_ascii(&cursor, code);
    const unsigned char *read = bytes.data();
    return mem_read_hf_ascii(&read, bytes.data() + bytes.size());
}

// The concordance of both into <new prefix>.ccd. The union moves the first's code into the
// result; the first keeps a copy, since the inputs are only read.
const char *union_concordances(rux *result, rux *first, const rux *second, const std::string &prefix)
{
    if (first->has_concordance == 0 || first->concordance == nullptr || second->has_concordance == 0 ||
        second->concordance == nullptr)
        return nullptr;
    rux_concordance *ccd = union_on_disk_rux_concordance(first->concordance, prefix_of(first).c_str(),
                                                         second->concordance, prefix_of(second).c_str(),
                                                         prefix.c_str());
    if (ccd == nullptr)
        return kNoCcd;
    if (first->concordance->coder == nullptr && ccd->coder != nullptr)
        first->concordance->coder = copy_coder(ccd->coder);
    result->has_concordance = 1;
    result->concordance = ccd;
    return nullptr;
}

const char *refusal(const rux *index)
{
    if (index == nullptr || !is_stored_rux(index))
        return kWrongKind;
    return nullptr;
}

rux *fail(rux *result, const char *message)
{
    if (message != kRaised)
        write_to_error_log_rux("%s", message);
    rm_rux(result, 0);
    return nullptr;
}

rux *union_with(rux *first, rux *second, const char *new_prefix, bool merge, rux_engine *engine)
{
    if (const char *m = refusal(first) != nullptr ? refusal(first) : refusal(second))
        return fail(nullptr, m);
    if (first->context_level != second->context_level)
        return fail(nullptr, kContextLevels);
    const std::string prefix(new_prefix);
    rux *result = init_rux();
    if (result == nullptr || strcpy_d_string(result->prefix, new_prefix) == 0)
        return fail(result, kNoMemory);
    result->kind = RUX_LOCAL;
    result->context_level = first->context_level;
    term_mapping map;
    uint32_t nb_terms;
    if (merge) {
        uint32_t size = 0;
        if (!merge_alph(&size, &map, first, second, prefix, engine))
            return fail(result, kRaised);
        nb_terms = std::max(size, first->nb_terms);
        result->docs = union_rux_docs_with_alph_merge(first->docs, second->docs, map.to_new.data(),
                                                      static_cast<uint32_t>(map.to_new.size()));
    } else {
        if (!write_shared_alph(second, prefix))
            return fail(result, kRaised);
        if ((result->alph = second->alph) != nullptr)
            result->alph->count++;
        nb_terms = std::max(first->nb_terms, second->nb_terms);
        result->docs = union_rux_docs(first->docs, second->docs);
    }
    if (result->docs == nullptr)
        return fail(result, kNoDocs);
    result->docs->stat_nb_docs = 0;
    if (const char *m = union_postings(result, first, second, nb_terms, merge ? &map : nullptr, prefix))
        return fail(result, m);
    if (const char *m = union_concordances(result, first, second, prefix))
        return fail(result, m);
    union_expanders(first, second, prefix);
    if (result->context_level >= RUX_CONTEXT_FILE) {
        if (const char *m = union_contexts(result, first, second, merge ? &map : nullptr, prefix))
            return fail(result, m);
    }
    if ((result->tokenizer = first->tokenizer) != nullptr)
        add_count_tokenizer_o(result->tokenizer);
    if ((result->fields = second->fields != nullptr ? second->fields : first->fields) != nullptr)
        result->fields->count++;
    compute_doc_garbage_break_rux(result);
    return result;
}

bool is_mapped_alph(const rux_alph *table)
{
    return table != nullptr && (table->owner == RUX_ALPH_MAPPED_OWNER || table->map_address != nullptr);
}

}  // namespace

rux *union_rux(rux *first, rux *second, const char *new_prefix, int merge, rux_engine *engine)
{
    if (second != nullptr && merge == 0 && !is_mapped_alph(second->alph))
        return union_rux_without_alph_merge(first, second, new_prefix);
    return union_with(first, second, new_prefix, true, engine);
}

rux *union_rux_without_alph_merge(rux *first, rux *second, const char *new_prefix)
{
    return union_with(first, second, new_prefix, false, nullptr);
}
