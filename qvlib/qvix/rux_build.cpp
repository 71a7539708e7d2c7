// The index build passes and the column list with its chunk files.
#include "qvix/rux_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "qvix/field_mapping.h"
#include "qvix/rux.h"
#include "qvix/ig_doc.h"
#include "qvix/rux_alph.h"
#include "qvix/rux_build_feed.h"
#include "qvix/rux_check.h"
#include "qvix/rux_concordance.h"
#include "qvix/rux_context.h"
#include "qvix/rux_docs.h"
#include "qvix/rux_posting.h"
#include "qvix/rux_wildcard_expander.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"

struct rux_col_cells {
    struct Cell {
        std::string bytes;
        uint32_t nb_postings = 0;
    };
    std::map<uint32_t, Cell> terms;   // increasing term id: the order a flush writes
};

namespace {

constexpr uint32_t kSmallestPosting = 5;
const char kChunkEnd[] = "the chunk end prematually\n%s";

std::string path_of(const char *prefix, const char *extension)
{
    return std::string(prefix) + extension;
}
std::string chunk_path(const char *prefix, uint32_t n)
{
    return std::string(prefix) + "." + std::to_string(n) + ".cnk";
}

void put32(d_string *out, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    memcat_d_string(out, b, 4);
}
int32_t get32(const unsigned char *p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    if (array != nullptr && !values.empty())
        std::memcpy(array, values.data(), sizeof(T) * values.size());
    return array;
}

// A stream whose buffered bytes did not all reach the file is a failed write too.
bool close_checked(FILE *file)
{
    const bool failed = ferror(file) != 0;
    return p_fclose_rux(file) == 0 && !failed;
}

// Every directory above the prefix, as the index directory must exist before files go in.
void make_index_directory(const char *prefix)
{
    std::string path(prefix);
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

// A side file: created, or in a continued chunk-only build opened for appending; *size is
// where its next byte goes.
FILE *open_side_file(const std::string &path, bool append, uint64_t *size)
{
    FILE *file = fopen(path.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file (%s)", path.c_str(), strerror(errno));
        return nullptr;
    }
    if (append) {
        fseek(file, 0, SEEK_END);
        *size = static_cast<uint64_t>(ftell(file));
    } else {
        *size = 0;
    }
    return file;
}

std::string log_path(const rux_build_state *s)
{
    return std::string(get_buff_d_string(s->log_prefix != nullptr ? s->log_prefix : s->prefix)) + ".log";
}

// The build log: created by pass 1, appended to by pass 2.
FILE *open_log(const rux_build_state *s, const char *mode)
{
    FILE *log = fopen(log_path(s).c_str(), mode);
    if (log == nullptr)
        QV_RAISE(QV_ERR_ERROR, "can't open log file");
    return log;
}

int wall_seconds()
{
    return static_cast<int>(time(nullptr));
}

// One document's terms in order of first occurrence, with their occurrences.
struct TermList {
    struct Entry {
        uint32_t term;
        std::vector<uint32_t> positions, contexts, paragraphs;
    };
    std::vector<Entry> entries;
    std::unordered_map<uint32_t, uint32_t> place;
    void clear()
    {
        entries.clear();
        place.clear();
    }
    void add(uint32_t term, uint32_t position, uint32_t context, uint32_t paragraph)
    {
        auto [it, inserted] = place.try_emplace(term, static_cast<uint32_t>(entries.size()));
        if (inserted)
            entries.push_back({term, {}, {}, {}});
        Entry &e = entries[it->second];
        e.positions.push_back(position);
        e.contexts.push_back(context);
        e.paragraphs.push_back(paragraph);
    }
};

// Pass 1's open files and per-document state.
struct Pass1 {
    Pass1(rux_build_state *s, rux_engine *e) : state(s), engine(e) {}
    Pass1(const Pass1 &) = delete;
    Pass1 &operator=(const Pass1 &) = delete;

    rux_build_state *state;
    rux_engine *engine;
    FILE *ctx = nullptr, *ccd = nullptr, *expt = nullptr, *log = nullptr;
    std::string ctx_path, ccd_path, expt_path;
    rux_context *context = nullptr;
    d_string *encoded = nullptr, *posting = nullptr, *scratch = nullptr;
    TermList terms;
    uint32_t doc = 0;
    uint32_t position = 0;
    uint32_t context_ordinal = 0;   // of the context being read, per document
    bool context_open = false;
    bool first_in_context = false;
    bool failed = false;
    std::string word;

    ~Pass1()
    {
        for (FILE *f : {ctx, ccd, expt, log})
            if (f != nullptr)
                p_fclose_rux(f);
        rm_rux_context(context, 0);
        free_d_string(encoded);
        free_d_string(posting);
        free_d_string(scratch);
    }

    uint32_t term_id(const char *text, uint32_t length)
    {
        word.assign(text, length);
        const uint32_t id = get_id_rux_alph(state->alph, word.data(), 1, 0, 1, engine);
        if (id != QV_NONE)
            state->nb_term_ids = std::max(state->nb_term_ids, id + 1);
        return id;
    }

    void end_context()
    {
        if (!context_open)
            return;
        context_open = false;
        context_ordinal++;
        if (ctx == nullptr || failed)
            return;
        const uint64_t length = encode_rux_context(encoded, context, nullptr);
        state->context_offsets.push_back(state->ctx_size);
        if (length == 0 ||
            dump_context_rux(ctx, reinterpret_cast<const unsigned char *>(get_buff_d_string(encoded)), length) == 0) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write context file", ctx_path.c_str());
            failed = true;
        }
        state->ctx_size += length;
    }

    static void on_context(void *arg)
    {
        auto *p = static_cast<Pass1 *>(arg);
        p->end_context();
        p->context_open = true;
        p->first_in_context = true;
        if (p->context != nullptr) {
            clear_rux_context(p->context);
            p->context->level = p->state->context_level;
        }
    }

    static void on_token(void *arg, const char *text, uint32_t length)
    {
        auto *p = static_cast<Pass1 *>(arg);
        const uint32_t term = p->term_id(text, length);
        if (term == QV_NONE) {
            p->failed = true;
            return;
        }
        // The first token of a context shares its position with the last token before it.
        if (!p->first_in_context)
            p->position++;
        p->first_in_context = false;
        p->terms.add(term, p->position, p->context_ordinal, 0);
        if (p->state->save_nb_doc_terms && !p->state->term_counts.empty())
            p->state->term_counts.back()++;
        if (p->context != nullptr && add_token_rux_context(p->context, term, 0, RUX_CASE_AS_STORED, nullptr) == 0)
            p->failed = true;
    }

    static void on_wildcard_word(void *arg, const char *text, uint32_t length)
    {
        auto *p = static_cast<Pass1 *>(arg);
        if (length < 3)
            return;
        if (fwrite(text, 1, length, p->expt) != length || fputc('\n', p->expt) == EOF)
            p->failed = true;
    }

    bool open_files()
    {
        rux_build_state *s = state;
        const char *prefix = get_buff_d_string(s->prefix);
        const bool append = s->chunk_only && s->nb_term_ids > 0;
        if (s->context_level >= RUX_CONTEXT_FILE) {
            ctx_path = path_of(prefix, ".ctx");
            if ((ctx = open_side_file(ctx_path, append, &s->ctx_size)) == nullptr)
                return false;
        }
        if (s->concordance_level != 0) {
            ccd_path = path_of(prefix, ".ccd");
            if ((ccd = open_side_file(ccd_path, append, &s->ccd_size)) == nullptr)
                return false;
            if (s->coder == nullptr && (s->coder = make_default_coder_rux_concordance()) == nullptr)
                return false;
        }
        if (s->feed->wildcard_field >= 0) {
            expt_path = path_of(prefix, ".expt");
            uint64_t size;
            if ((expt = open_side_file(expt_path, append, &size)) == nullptr)
                return false;
        }
        if (s->log_level != 0 && (log = open_log(s, "w")) == nullptr)
            return false;
        context = init_rux_context();
        encoded = init_d_string(100);
        posting = init_d_string(100);
        scratch = init_d_string(100);
        return context != nullptr && encoded != nullptr && posting != nullptr && scratch != nullptr;
    }

    bool open_vdoc(const rux_feed_doc &d)
    {
        rux_build_state *s = state;
        s->first_doc.push_back(doc);
        s->url_offsets.push_back(static_cast<uint32_t>(s->urls.size()));
        s->urls += d.url;
        s->urls += '\0';
        s->info_offsets.push_back(s->infos.size());
        if (d.info != nullptr)
            s->infos += d.info;
        s->infos += '\0';
        s->dates.push_back(d.date);
        s->term_counts.push_back(0);
        s->bool_starts.push_back(static_cast<uint32_t>(s->bool_ids.size()));
        d_string *term = init_d_string(100);
        if (term == nullptr)
            return false;
        for (uint32_t i = 0; i < d.nb_bools; i++) {
            if (get_boolean_term_ig_doc(term, d.bool_fields[i], d.bool_values[i],
                                        static_cast<unsigned>(std::strlen(d.bool_values[i]))) == 0)
                continue;
            const uint32_t id = term_id(get_buff_d_string(term), static_cast<uint32_t>(last_c_d_string(term)));
            if (id == QV_NONE)
                break;
            s->bool_ids.push_back(id);
        }
        free_d_string(term);
        s->nb_vdocs++;
        return true;
    }

    bool concordance(const char *text)
    {
        rux_build_state *s = state;
        if (doc == 0) {
            // The first text trains the code of the whole index.
            free_hf_ascii(s->coder);
            if ((s->coder = make_coder_rux_concordance(text)) == nullptr)
                return false;
        }
        const uint64_t length = hf_ascii_encode_concordance_rux(encoded, text, s->coder);
        s->ccd_offsets.push_back(s->ccd_size);
        if (length == 0 || fwrite(get_buff_d_string(encoded), 1, length, ccd) != length) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write concordance", ccd_path.c_str());
            return false;
        }
        s->ccd_size += length;
        return true;
    }

    bool post_terms()
    {
        rux_build_state *s = state;
        const int with_contexts = s->context_level >= RUX_CONTEXT_IN_POSTINGS;
        for (const TermList::Entry &e : terms.entries) {
            if (e.term >= s->compact_of_term.size())
                s->compact_of_term.resize(e.term + 1, QV_NONE);
            uint32_t &compact = s->compact_of_term[e.term];
            if (compact == QV_NONE) {
                compact = static_cast<uint32_t>(s->term_of_compact.size());
                s->term_of_compact.push_back(e.term);
                s->last_doc.push_back(0);
                s->doc_freq.push_back(0);
            }
            const uint32_t delta = doc - s->last_doc[compact];
            s->last_doc[compact] = doc;
            const uint64_t length = compress_one_doc_toc_rux(
                posting, e.positions.data(), e.contexts.data(), e.paragraphs.data(), delta,
                static_cast<uint32_t>(e.positions.size()), with_contexts, scratch);
            if (length == 0 ||
                push_rux_coll_list(s->columns, reinterpret_cast<const unsigned char *>(get_buff_d_string(posting)),
                                   static_cast<uint32_t>(length), e.term, s) == 0)
                return false;
        }
        return true;
    }

    bool one_document(const rux_feed_doc &d)
    {
        rux_build_state *s = state;
        if (log != nullptr) {
            if (doc % 1000 == 0)
                fprintf(log, "TIME=%d FIELDS=%u DOCS=%u TERMS=%u\n", wall_seconds(), doc, s->nb_vdocs,
                        s->alph->nb_ids);
        } else if (doc % 65536 == 0) {
            printf("%u...", doc);
        }
        terms.clear();
        position = 0;
        context_ordinal = 0;
        context_open = false;
        if (s->context_level >= RUX_CONTEXT_FILE)
            s->first_contexts.push_back(s->context_offsets.size());
        if (d.url != nullptr && !open_vdoc(d))
            return false;
        if (s->nb_vdocs == 0) {
            QV_RAISE(QV_ERR_ERROR, "document %u belongs to no virtual document", doc);
            return false;
        }
        s->vdoc_of_doc.push_back(s->nb_vdocs - 1);
        s->field_of_doc.push_back(d.field);
        const char *text = d.text != nullptr ? d.text : "";
        if (ccd != nullptr && !concordance(text))
            return false;
        if (expt != nullptr && d.field == static_cast<uint32_t>(s->feed->wildcard_field))
            tokenize_rux_build_feed(text, [](void *) {}, on_wildcard_word, this);
        tokenize_rux_build_feed(text, on_context, on_token, this);
        end_context();
        if (failed || !post_terms())
            return false;
        std::sort(s->bool_ids.begin() + s->bool_starts.back(), s->bool_ids.end());
        return true;
    }

    bool close_files()
    {
        bool closed = true;
        for (auto [file, path] : {std::pair{&ctx, &ctx_path}, std::pair{&ccd, &ccd_path}, std::pair{&expt, &expt_path}}) {
            if (*file != nullptr && !close_checked(*file)) {
                QV_RAISE(QV_ERR_ERROR, "%s: cannot write file", path->c_str());
                closed = false;
            }
            *file = nullptr;
        }
        return closed;
    }

    bool run()
    {
        rux_build_state *s = state;
        if (!open_files())
            return false;
        printf("Document ID: ");
        rux_feed_doc d{};
        for (doc = s->nb_docs; s->feed->next(s->feed, &d) == 1; doc++)
            if (!one_document(d))
                return false;
        printf("%u.\n", doc);
        s->nb_docs = doc;
        if (log != nullptr) {
            fprintf(log, "TIME=%d FIELDS=%u DOCS=%u TERMS=%u\n", wall_seconds(), doc, s->nb_vdocs, s->alph->nb_ids);
            p_fclose_rux(log);
            log = nullptr;
        }
        if (!close_files())
            return false;
        rux_col_list *list = s->columns;
        const char *prefix = get_buff_d_string(s->prefix);
        if (flush_rux_col_list_chunk(list->chunk, list, s) == 0)
            return false;
        const uint32_t n = s->chunk_only ? 0 : list->nb_chunks;
        if (save_rux_col_list_chunk(prefix, n, list->chunk, s) == 0)
            return false;
        list->nb_chunks = n + 1;
        clear_d_string(list->chunk);
        list->pending = 0;
        const std::string alph = path_of(prefix, ".alph");
        if (save_rux_alph(s->alph, alph.c_str()) == 0) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write word table", alph.c_str());
            return false;
        }
        return true;
    }
};

// The document table from the build's columns.
rux_docs *make_docs(const rux_build_state *s)
{
    rux_docs *docs = init_rux_docs();
    if (docs == nullptr)
        return nullptr;
    docs->nb_docs = s->nb_docs;
    docs->nb_vdocs = s->nb_vdocs;
    docs->vdoc_of_doc = heap_copy(s->vdoc_of_doc);
    docs->field_of_doc = heap_copy(s->field_of_doc);
    docs->first_doc = heap_copy(s->first_doc);
    docs->url_offsets = heap_copy(s->url_offsets);
    docs->urls = heap_copy(std::vector<char>(s->urls.begin(), s->urls.end()));
    docs->urls_size = static_cast<uint32_t>(s->urls.size());
    docs->info_offsets = heap_copy(s->info_offsets);
    docs->infos = heap_copy(std::vector<char>(s->infos.begin(), s->infos.end()));
    docs->infos_size = s->infos.size();
    docs->dates = heap_copy(s->dates);
    docs->bool_starts = heap_copy(s->bool_starts);
    docs->bool_ids = heap_copy(s->bool_ids);
    docs->nb_bool = static_cast<uint32_t>(s->bool_ids.size());
    if (s->save_nb_doc_terms) {
        docs->has_term_counts = 1;
        docs->term_counts = heap_copy(s->term_counts);
    }
    const bool complete = docs->vdoc_of_doc != nullptr && docs->field_of_doc != nullptr && docs->first_doc != nullptr &&
                          docs->url_offsets != nullptr && docs->urls != nullptr && docs->info_offsets != nullptr &&
                          docs->infos != nullptr && docs->dates != nullptr && docs->bool_starts != nullptr &&
                          docs->bool_ids != nullptr && (!s->save_nb_doc_terms || docs->term_counts != nullptr);
    if (!complete) {
        rm_rux_docs(docs, 0);
        return nullptr;
    }
    return docs;
}

field_mapping *make_fields(const rux_build_feed *feed)
{
    field_mapping *fields = init_field_mapping();
    if (fields == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < feed->nb_std_fields; i++)
        add_std_field_field_mapping(fields, feed->std_fields[i]);
    return fields;
}

// Reads exactly n bytes; false at the end of the file or on a read error.
bool read_exactly(FILE *file, void *to, size_t n)
{
    return n == 0 || fread(to, 1, n, file) == n;
}

// The record at the reader's position: header, then bytes appended to the reader's buffer.
// 1, 0 at a clean end of file, -1 after a raised error.
int read_record(rux_col_list_dchunk *r, int32_t *term, int32_t *nb_postings, bool append)
{
    unsigned char header[RUX_CHUNK_HEADER];
    const size_t got = fread(header, 1, RUX_CHUNK_HEADER, r->file);
    if (got == 0 && feof(r->file))
        return 0;
    if (got != RUX_CHUNK_HEADER) {
        QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
        return -1;
    }
    *term = get32(header);
    *nb_postings = get32(header + 4);
    const int32_t count = get32(header + 8);
    if (*term < 0 || *nb_postings <= 0 || count < 0 ||
        static_cast<int64_t>(count) < static_cast<int64_t>(*nb_postings) * kSmallestPosting) {
        QV_RAISE(QV_ERR_ERROR, "corrupt data in chunk %s: term %d, %d postings in %d bytes", get_buff_d_string(r->path),
                 *term, *nb_postings, count);
        return -1;
    }
    // The byte count is checked against what the file still holds before anything grows.
    const long here = ftell(r->file);
    struct stat status {};
    if (here < 0 || fstat(fileno(r->file), &status) != 0 || count > status.st_size - here) {
        QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
        return -1;
    }
    const uint64_t start = append ? last_c_d_string(r->bytes) : 0;
    if (d_string_adapt_size(r->bytes, start + static_cast<uint64_t>(count)) == 0)
        return -1;
    if (!read_exactly(r->file, get_buff_d_string(r->bytes) + start, static_cast<size_t>(count))) {
        QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
        return -1;
    }
    set_last_char_pos_d_string(r->bytes, start + static_cast<uint64_t>(count));
    return 1;
}

}  // namespace

// ---------------------------------------------------------------- state

rux_build_state *init_rux_build_state(const char *prefix, rux_build_feed *feed, uint32_t chunk_budget,
                                      int32_t context_level, int32_t concordance_level, int32_t chunk_only)
{
    auto *s = new rux_build_state{};
    s->prefix = strdup_d_string(prefix);
    s->feed = feed;
    s->alph = init_rux_alph();
    s->columns = init_rux_col_list(chunk_budget == 0 ? RUX_CHUNK_BUDGET : chunk_budget, prefix);
    s->chunk_only = chunk_only;
    s->context_level = context_level;
    s->concordance_level = concordance_level;
    s->skip_interval = RUX_SKIP_INTERVAL;
    if (s->prefix == nullptr || s->alph == nullptr || s->columns == nullptr) {
        rm_rux_build_state(s);
        return nullptr;
    }
    return s;
}

void rm_rux_build_state(rux_build_state *s)
{
    if (s == nullptr)
        return;
    free_d_string(s->prefix);
    free_d_string(s->log_prefix);
    rm_rux_alph(s->alph, 0);
    rm_rux_col_list(s->columns);
    free_hf_ascii(s->coder);
    delete s;
}

void finish_rux_build_state(rux_build_state *s)
{
    s->finishing = 1;
}

// ---------------------------------------------------------------- passes

rux *build_rux(rux_build_state *s, rux_engine *engine)
{
    make_index_directory(get_buff_d_string(s->prefix));
    if (s->finishing) {
        s->columns->nb_chunks = 1;
    } else {
        Pass1 pass(s, engine);
        if (!pass.run())
            return nullptr;
    }
    if (s->chunk_only && !s->finishing)
        return nullptr;
    rux *index = pass2_build_rux(s);
    if (index != nullptr)
        compute_doc_garbage_break_rux(index);
    return index;
}

rux *pass2_build_rux(rux_build_state *s)
{
    const char *prefix = get_buff_d_string(s->prefix);
    rux *index = init_rux();
    if (index == nullptr)
        return nullptr;
    strcpy_d_string(index->prefix, prefix);
    index->docs = make_docs(s);
    index->fields = make_fields(s->feed);
    index->alph = s->alph;
    s->alph->count++;
    if (s->feed->tokenizer != nullptr) {
        // A new tokenizer counts 0 for its one holder: the feed's use is made explicit first.
        if (s->feed->tokenizer->count == 0)
            add_count_tokenizer_o(s->feed->tokenizer);
        add_count_tokenizer_o(s->feed->tokenizer);
        index->tokenizer = s->feed->tokenizer;
    }
    if (index->docs == nullptr || index->fields == nullptr) {
        rm_rux(index, 0);
        return nullptr;
    }
    if (s->concordance_level != 0) {
        rux_concordance *ccd = init_rux_concordance();
        if (ccd == nullptr || (ccd->offsets = heap_copy(s->ccd_offsets)) == nullptr) {
            rm_rux_concordance(ccd);
            rm_rux(index, 0);
            return nullptr;
        }
        ccd->count = s->nb_docs;
        ccd->size = s->ccd_size;
        ccd->coder = s->coder;
        s->coder = nullptr;
        index->concordance = ccd;
        index->has_concordance = 1;
    }

    const uint32_t nb_terms = std::max(s->nb_term_ids, s->alph->nb_ids);
    std::vector<uint32_t> last_docs(nb_terms, 0), dfs(nb_terms, 0), first_skips(nb_terms, 0);
    std::vector<uint64_t> offsets(nb_terms, 0), skips;
    for (uint32_t t = 0; t < nb_terms && t < s->compact_of_term.size(); t++)
        if (const uint32_t c = s->compact_of_term[t]; c != QV_NONE) {
            last_docs[t] = s->last_doc[c];
            dfs[t] = s->doc_freq[c];
        }
    index->skip_interval = s->skip_interval;
    index->context_level = s->context_level;
    if (s->context_level >= RUX_CONTEXT_FILE) {
        index->context_offsets = heap_copy(s->first_contexts);
        index->context_table = heap_copy(s->context_offsets);
        index->nb_context_table = s->context_offsets.size();
    }

    const std::string toc_path = path_of(prefix, ".toc");
    FILE *toc = fopen(toc_path.c_str(), "wb");
    if (toc == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot create posting file (%s)", toc_path.c_str(), strerror(errno));
        rm_rux(index, 0);
        return nullptr;
    }
    rux_col_list *list = s->columns;
    bool sound = open_chunks_rux_col_list(list, s) == 1;
    FILE *log = nullptr;
    if (sound && s->log_level != 0)
        sound = (log = open_log(s, "a")) != nullptr;
    else if (sound)
        printf("Processing %u terms: ", nb_terms);
    uint64_t running = 0;
    int last_log = 0;
    for (uint32_t t = 0; sound && t < nb_terms; t++) {
        if (log != nullptr) {
            if (t == 0 || wall_seconds() - last_log >= 10) {
                last_log = wall_seconds();
                fprintf(log, "TIME=%d TERM: %u\n", last_log, t);
            }
        } else if (t % 65536 == 0) {
            printf("%u...", t);
        }
        offsets[t] = running;
        first_skips[t] = static_cast<uint32_t>(skips.size());
        uint32_t nb_pairs = 0;
        uint64_t written = 0;
        if (flush_rux_coll_list(toc, &nb_pairs, &skips, running, list, t, s, &written) == 0) {
            if (ferror(toc) != 0)
                QV_RAISE(QV_ERR_ERROR, "%s: cannot write posting file", toc_path.c_str());
            sound = false;
        }
        running += written;
    }
    // A record no term took (its id out of order or past the terms) would be lost postings.
    for (uint32_t i = 0; sound && i < list->nb_readers; i++)
        if (!list->readers[i]->exhausted) {
            QV_RAISE(QV_ERR_ERROR, "corrupt data in chunk %s: term %d out of order",
                     get_buff_d_string(list->readers[i]->path), list->readers[i]->term);
            sound = false;
        }
    if (!close_checked(toc) && sound) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write posting file", toc_path.c_str());
        sound = false;
    }
    if (log != nullptr) {
        if (sound)
            fprintf(log, "TIME=%d TERM: %u\n", wall_seconds(), nb_terms);
        p_fclose_rux(log);
    }
    if (!sound) {
        rm_rux(index, 0);
        return nullptr;
    }
    if (s->log_level == 0)
        printf("%u.\n", nb_terms);
    index->nb_terms = nb_terms;
    index->term_last_doc = heap_copy(last_docs);
    index->term_df = heap_copy(dfs);
    index->term_toc_offset = heap_copy(offsets);
    index->term_first_skip = heap_copy(first_skips);
    index->skip = heap_copy(skips);
    index->nb_skip = static_cast<uint32_t>(skips.size());
    index->toc_length = running;

    if (s->feed->wildcard_field >= 0) {
        const std::string expt = path_of(prefix, ".expt"), expo = path_of(prefix, ".expo");
        if (rux_wildcard_expander *expander = build_from_word_list_rux_wildcard_expander(expt.c_str())) {
            const int saved = save_rux_wildcard_expander(expo.c_str(), expander);
            rm_rux_wildcard_expander(expander, 0);
            if (saved == 0) {
                QV_RAISE(QV_ERR_ERROR, "%s: cannot write wildcard expander", expo.c_str());
                rm_rux(index, 0);
                return nullptr;
            }
        }
    }
    return index;
}

namespace {

// The walk of check_build_rux: each token against the next id of the document's contexts.
struct BuildCheck {
    rux_build_state *state;
    const rux *index;
    rux_engine *engine;
    uint32_t doc = 0;
    uint64_t context = 0, context_end = 0;   // contexts of the document still to read
    const unsigned char *ids = nullptr, *ids_end = nullptr;
    std::string word;

    // The next stored id of the document, or QV_NONE when its contexts hold no more.
    uint32_t next_id()
    {
        while (ids == ids_end && context < context_end) {
            const uint64_t at = index->context_table[context++];
            if (at > index->ctx_length || index->ctx_length - at < 4)
                return QV_NONE;
            const uint32_t length = static_cast<uint32_t>(get32(index->ctx + at));
            if (index->ctx_length - at - 4 < length)
                return QV_NONE;
            ids = index->ctx + at + 4;
            ids_end = ids + length;
        }
        if (ids == ids_end || static_cast<uint64_t>(ids_end - ids) < code_length_alpha_byte_32(*ids))
            return QV_NONE;
        uint32_t id;
        ids += decode_number_rux(&id, ids);
        return id;
    }

    static void on_token(void *arg, const char *text, uint32_t length)
    {
        auto *c = static_cast<BuildCheck *>(arg);
        c->word.assign(text, length);
        const uint32_t term = get_id_rux_alph(c->index->alph, c->word.data(), 0, 0, 0, c->engine);
        if (term == QV_NONE || c->next_id() != term)
            printf("term %d in doc %d does not match\n", static_cast<int>(term), static_cast<int>(c->doc));
    }
};

}  // namespace

int check_build_rux(rux_build_state *state, const rux *index, rux_engine *engine)
{
    rux_build_feed *feed = state->feed;
    if (feed->rewind != nullptr)
        feed->rewind(feed);
    if (index->ctx == nullptr || index->context_offsets == nullptr || index->context_table == nullptr ||
        index->docs == nullptr)
        return 1;
    BuildCheck check{state, index, engine, 0, 0, 0, nullptr, nullptr, {}};
    rux_feed_doc d{};
    for (; feed->next(feed, &d) == 1 && check.doc < index->docs->nb_docs; check.doc++) {
        if (check.doc % 10 == 0)
            fprintf(stderr, "%d\n", static_cast<int>(check.doc));
        const uint64_t first = index->context_offsets[check.doc];
        const uint64_t last =
            check.doc + 1 < index->docs->nb_docs ? index->context_offsets[check.doc + 1] : index->nb_context_table;
        check.context = std::min(first, index->nb_context_table);
        check.context_end = std::min(std::max(first, last), index->nb_context_table);
        check.ids = check.ids_end = nullptr;
        tokenize_rux_build_feed(d.text != nullptr ? d.text : "", [](void *) {}, BuildCheck::on_token, &check);
    }
    fflush(stdout);
    return 1;
}

int dump_context_rux(FILE *file, const unsigned char *bytes, uint64_t length)
{
    return fwrite(bytes, 1, length, file) == length ? 1 : 0;
}

void set_query_mapping_rux(rux *index, query_mapping *mapping)
{
    index->mapping = mapping;
}

int32_t get_context_level_rux(const rux *index)
{
    return index->context_level;
}

// ---------------------------------------------------------------- column list

rux_col_list *init_rux_col_list(uint32_t budget, const char *prefix)
{
    auto *list = static_cast<rux_col_list *>(qv_alloc0(sizeof(rux_col_list)));
    if (list == nullptr)
        return nullptr;
    list->prefix = strdup_d_string(prefix);
    list->chunk = init_d_string(100);
    list->cells = new rux_col_cells;
    list->budget = budget;
    if (list->prefix == nullptr || list->chunk == nullptr) {
        rm_rux_col_list(list);
        return nullptr;
    }
    return list;
}

void rm_rux_col_list(rux_col_list *list)
{
    if (list == nullptr)
        return;
    free_d_string(list->prefix);
    free_d_string(list->chunk);
    delete list->cells;
    for (uint32_t i = 0; i < list->nb_readers; i++)
        rm_rux_col_list_dchunk(list->readers[i]);
    qv_free(list->readers);
    qv_free(list);
}

int push_rux_coll_list(rux_col_list *list, const unsigned char *posting, uint32_t size, uint32_t term,
                       rux_build_state *state)
{
    if (size < kSmallestPosting) {
        QV_RAISE(QV_ERR_ERROR, "ERROR: cell_size=%d, cell_size<5\n", static_cast<int>(size));
        return 0;
    }
    // Flushed before the cell that reaches the budget, so memory stays within it.
    if (!state->chunk_only && uint64_t{size} + list->pending >= list->budget) {
        if (flush_rux_col_list_chunk(list->chunk, list, state) == 0 ||
            save_rux_col_list_chunk(get_buff_d_string(list->prefix), list->nb_chunks, list->chunk, state) == 0)
            return 0;
        list->nb_chunks++;
        clear_d_string(list->chunk);
        list->pending = 0;
    }
    rux_col_cells::Cell &cell = list->cells->terms[term];
    cell.bytes.append(reinterpret_cast<const char *>(posting), size);
    cell.nb_postings++;
    list->pending += size;
    return 1;
}

int flush_rux_col_list_chunk(d_string *chunk, rux_col_list *list, rux_build_state *state)
{
    for (auto &[term, cell] : list->cells->terms) {
        if (cell.bytes.size() < uint64_t{cell.nb_postings} * kSmallestPosting) {
            QV_RAISE(QV_ERR_ERROR, "ERROR: pos2=%d, nb_docs=%d, pos2<nb_docs*5\n", static_cast<int>(cell.bytes.size()),
                     static_cast<int>(cell.nb_postings));
            return 0;
        }
        if (state->chunk_only) {
            const uint64_t at = uint64_t{state->chunk_file_size} + last_c_d_string(chunk);
            if (at > UINT32_MAX) {
                QV_RAISE(QV_ERR_ERROR, "%s: chunk file beyond 4 GiB", chunk_path(get_buff_d_string(list->prefix), 0).c_str());
                return 0;
            }
            if (term >= state->record_offsets.size())
                state->record_offsets.resize(term + 1);
            state->record_offsets[term].push_back(static_cast<uint32_t>(at));
        }
        put32(chunk, term);
        put32(chunk, cell.nb_postings);
        put32(chunk, static_cast<uint32_t>(cell.bytes.size()));
        if (memcat_d_string(chunk, cell.bytes.data(), cell.bytes.size()) == 0)
            return 0;
        state->doc_freq[state->compact_of_term[term]] += cell.nb_postings;
    }
    list->cells->terms.clear();
    return 1;
}

int save_rux_col_list_chunk(const char *prefix, uint32_t n, d_string *chunk, rux_build_state *state)
{
    const std::string path = chunk_path(prefix, n);
    const uint64_t length = last_c_d_string(chunk);
    const bool append = state->chunk_only && state->chunk_file_size != 0;
    if (state->chunk_only && uint64_t{state->chunk_file_size} + length > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "%s: chunk file beyond 4 GiB", path.c_str());
        return 0;
    }
    FILE *file = fopen(path.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file (%s)", path.c_str(), strerror(errno));
        return 0;
    }
    if (append) {
        fseek(file, 0, SEEK_END);
        if (ftell(file) != static_cast<long>(state->chunk_file_size)) {
            p_fclose_rux(file);
            QV_RAISE(QV_ERR_ERROR, "the chunk is not agree with the builder\n%s", path.c_str());
            return 0;
        }
    }
    const bool written = fwrite(get_buff_d_string(chunk), 1, length, file) == length;
    if (!close_checked(file) || !written) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file", path.c_str());
        return 0;
    }
    if (state->chunk_only)
        state->chunk_file_size += static_cast<uint32_t>(length);
    return 1;
}

int open_chunks_rux_col_list(rux_col_list *list, rux_build_state *state)
{
    if (list->nb_readers != 0)
        return 1;
    list->readers = static_cast<rux_col_list_dchunk **>(qv_alloc0(sizeof(rux_col_list_dchunk *) * (list->nb_chunks + 1)));
    if (list->readers == nullptr)
        return 0;
    for (uint32_t n = 0; n < list->nb_chunks; n++) {
        rux_col_list_dchunk *reader = init_rux_col_list_dchunk(get_buff_d_string(list->prefix), n);
        if (reader == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't open chunk file\n%s", chunk_path(get_buff_d_string(list->prefix), n).c_str());
            return 0;
        }
        list->readers[list->nb_readers++] = reader;
        if (load_next_term_rux_col_list_dchunk(reader, state) < 0)
            return 0;
    }
    return 1;
}

rux_col_list_dchunk *init_rux_col_list_dchunk(const char *prefix, uint32_t n)
{
    const std::string path = chunk_path(prefix, n);
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    auto *r = static_cast<rux_col_list_dchunk *>(qv_alloc0(sizeof(rux_col_list_dchunk)));
    if (r == nullptr) {
        p_fclose_rux(file);
        return nullptr;
    }
    r->file = file;
    r->term = -1;
    r->path = strdup_d_string(path.c_str());
    r->bytes = init_d_string(1000);
    if (r->path == nullptr || r->bytes == nullptr) {
        rm_rux_col_list_dchunk(r);
        return nullptr;
    }
    return r;
}

void rm_rux_col_list_dchunk(rux_col_list_dchunk *r)
{
    if (r == nullptr)
        return;
    if (r->file != nullptr)
        p_fclose_rux(r->file);
    free_d_string(r->path);
    free_d_string(r->bytes);
    qv_free(r);
}

int load_next_term_rux_col_list_dchunk(rux_col_list_dchunk *r, rux_build_state *state)
{
    if (r->exhausted)
        return 0;
    clear_d_string(r->bytes);
    if (!state->finishing) {
        int32_t term, nb_postings;
        const int read = read_record(r, &term, &nb_postings, false);
        if (read <= 0) {
            r->exhausted = 1;
            return read;
        }
        // One flush writes increasing term ids; anything else would be skipped by the merge.
        if (term <= r->term) {
            QV_RAISE(QV_ERR_ERROR, "corrupt data in chunk %s: term %d after term %d", get_buff_d_string(r->path), term,
                     r->term);
            r->exhausted = 1;
            return -1;
        }
        r->term = term;
        r->nb_postings = nb_postings;
        return 1;
    }
    // A finished chunk-only build: the next term that has records, read at its offsets.
    uint32_t t = static_cast<uint32_t>(r->term + 1);
    const uint32_t limit = std::min<uint64_t>(state->nb_term_ids, state->record_offsets.size());
    while (t < limit && state->record_offsets[t].empty())
        t++;
    if (t >= limit) {
        r->exhausted = 1;
        return 0;
    }
    int64_t sum = 0;
    for (uint32_t offset : state->record_offsets[t]) {
        int32_t term = 0, nb_postings = 0;
        if (fseek(r->file, static_cast<long>(offset), SEEK_SET) != 0 || read_record(r, &term, &nb_postings, true) != 1) {
            QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
            r->exhausted = 1;
            return -1;
        }
        if (term != static_cast<int32_t>(t)) {
            QV_RAISE(QV_ERR_ERROR, "the term chunk offset is not correct\n%s", get_buff_d_string(r->path));
            r->exhausted = 1;
            return -1;
        }
        sum += nb_postings;
    }
    if (sum == 0 || sum > INT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "ft for this term shouldn't be 0");
        r->exhausted = 1;
        return -1;
    }
    r->term = static_cast<int32_t>(t);
    r->nb_postings = static_cast<int32_t>(sum);
    return 1;
}

int flush_rux_coll_list(FILE *toc, uint32_t *nb_pairs, std::vector<uint64_t> *skips, uint64_t offset,
                        rux_col_list *list, uint32_t term, rux_build_state *state, uint64_t *written)
{
    *nb_pairs = 0;
    *written = 0;
    uint32_t counter = 0;   // the term's postings so far, across chunks
    uint64_t doc_sum = 0;
    for (uint32_t i = 0; i < list->nb_readers; i++) {
        rux_col_list_dchunk *r = list->readers[i];
        if (r->exhausted || r->term != static_cast<int32_t>(term))
            continue;
        const auto *bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(r->bytes));
        const uint64_t length = last_c_d_string(r->bytes);
        const unsigned char *p = bytes, *end = bytes + length;
        int32_t walked = 0;
        while (p < end) {
            if (counter % state->skip_interval == 0) {
                skips->push_back(doc_sum);
                skips->push_back(offset + *written + static_cast<uint64_t>(p - bytes));
                ++*nb_pairs;
            }
            uint32_t delta = 0, rest = 0;
            if (static_cast<uint64_t>(end - p) < code_length_alpha_byte_32(*p))
                break;
            p += decode_number_rux(&delta, p);
            if (p >= end || static_cast<uint64_t>(end - p) < code_length_alpha_byte_32(*p))
                break;
            p += decode_number_rux(&rest, p);
            if (rest > static_cast<uint64_t>(end - p))
                break;
            p += rest;
            doc_sum += delta;
            counter++;
            walked++;
        }
        if (p != end || walked != r->nb_postings) {
            QV_RAISE(QV_ERR_ERROR, "corrupt data in chunk %s: term %u", get_buff_d_string(r->path), term);
            return 0;
        }
        if (fwrite(bytes, 1, length, toc) != length)
            return 0;
        *written += length;
        if (load_next_term_rux_col_list_dchunk(r, state) < 0)
            return 0;
    }
    return 1;
}
