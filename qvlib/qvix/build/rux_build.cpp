// The index build passes over the builder's collection, the incremental build over documents
// under construction, and the column list with its chunk files.
#include "qvix/build/rux_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "qvix/build/coll_context.h"
#include "qvix/index/field_mapping.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_build_token.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_coll.h"
#include "qvix/build/rux_coll_sources.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_context.h"
#include "qvix/build/rux_doc.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_source.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvix/build/tqx_doc.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// P.toc, P.ccd and P.ctx go out in writes of this size: as fast as 64 KB, at a lower peak
constexpr size_t kWriteBuffer = 1 << 15;
constexpr uint64_t kOutsizedTokens = 1 << 18;   // a field document of more gives its freed pages back
// One line for the whole build, however many such bytes there were.
const char kInvalidUtf8[] = "%u documents held bytes that are not UTF-8: each such byte ended a word\n";

// The first n values of a builder table as a heap array of the index's type.
template <class T>
T *copy_dl(const dl_tab *table, uint32_t n)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * (n == 0 ? 1 : n)));
    if (array != nullptr)
        for (uint32_t i = 0; i < n; i++)
            array[i] = static_cast<T>(get_at_dl_tab(table, i));
    return array;
}
uint64_t *copy_dsz(const dsz_tab *table, uint64_t n)
{
    auto *array = static_cast<uint64_t *>(qv_alloc0(sizeof(uint64_t) * (n == 0 ? 1 : n)));
    if (array != nullptr)
        for (uint64_t i = 0; i < n; i++)
            array[i] = get_at_dsz_tab(table, i);
    return array;
}
float *copy_df(const df_tab *table, uint32_t n)
{
    auto *array = static_cast<float *>(qv_alloc0(sizeof(float) * (n == 0 ? 1 : n)));
    if (array != nullptr)
        for (uint32_t i = 0; i < n; i++)
            if (const float *v = get_at_df_tab(table, i))
                array[i] = *v;
    return array;
}
char *copy_text(const d_string *text, uint64_t n)
{
    auto *array = static_cast<char *>(qv_alloc0(n == 0 ? 1 : n));
    if (array != nullptr && n != 0)
        std::memcpy(array, get_buff_d_string(text), n);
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

// A stream's buffer of kWriteBuffer bytes, which it uses until it is closed: the C library
// takes a size only together with a buffer (given none, it keeps its own of a block). Without
// the memory the stream keeps its own.
std::unique_ptr<char[]> give_write_buffer(FILE *file)
{
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kWriteBuffer]);
    if (buffer != nullptr && setvbuf(file, buffer.get(), _IOFBF, kWriteBuffer) != 0)
        buffer.reset();
    return buffer;
}

// A side file: created, or in a continued chunk-only build opened for appending; *size is
// where its next byte goes. Given buffer, it writes through a buffer of its own there.
FILE *open_side_file(const std::string &path, bool append, uint64_t *size, const char *failure,
                     std::unique_ptr<char[]> *buffer = nullptr)
{
    FILE *file = fopen(path.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: %s (%s)", path.c_str(), failure, strerror(errno));
        return nullptr;
    }
    if (buffer != nullptr)
        *buffer = give_write_buffer(file);
    if (append) {
        fseek(file, 0, SEEK_END);
        *size = static_cast<uint64_t>(ftell(file));
    } else {
        *size = 0;
    }
    return file;
}

const char *prefix_of(const rux_builder *b)
{
    return get_buff_d_string(b->prefix);
}

std::string log_path(const rux_builder *b)
{
    return std::string(last_c_d_string(b->log_prefix) != 0 ? get_buff_d_string(b->log_prefix) : prefix_of(b)) +
           ".log";
}

// The build log: created by pass 1, appended to by pass 2.
FILE *open_log(const rux_builder *b, const char *mode)
{
    FILE *log = fopen(log_path(b).c_str(), mode);
    if (log == nullptr)
        QV_RAISE(QV_ERR_ERROR, "can't open log file");
    return log;
}

int wall_seconds()
{
    return static_cast<int>(time(nullptr));
}

void progress_line(FILE *log, const rux_builder *b, uint32_t f)
{
    fprintf(log, "TIME=%d FIELDS=%u DOCS=%u TERMS=%u\n", wall_seconds(), f, static_cast<uint32_t>(b->nb_vdocs),
            b->alph->nb_ids);
}

// The words of the expander's word list: runs of letters, digits and multi-byte characters,
// ASCII lowercased, of 3 bytes or more.
bool write_wildcard_words(FILE *expt, const char *text, uint64_t length)
{
    std::string word;
    auto flush = [&] {
        const bool ok = word.size() < 3 || (fwrite(word.data(), 1, word.size(), expt) == word.size() &&
                                            fputc('\n', expt) != EOF);
        word.clear();
        return ok;
    };
    for (uint64_t i = 0; i < length; i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || isalnum(c) != 0)
            word += static_cast<char>(c < 0x80 ? tolower(c) : c);
        else if (!flush())
            return false;
    }
    return flush();
}

// Files of a build are named in every error so a failed build says what it could not write.
std::string ctx_path(const rux_builder *b)
{
    return name_rux_index_file(prefix_of(b), RUX_FILE_CTX);
}
std::string ccd_path(const rux_builder *b)
{
    return name_rux_index_file(prefix_of(b), RUX_FILE_CCD);
}

bool close_side_files(rux_builder *b)
{
    bool closed = true;
    for (auto [file, path] : {std::pair{&b->ctx_file, ctx_path(b)}, std::pair{&b->ccd_file, ccd_path(b)}}) {
        if (*file != nullptr && !close_checked(*file)) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write file", path.c_str());
            closed = false;
        }
        *file = nullptr;
    }
    b->ccd_length = static_cast<int64_t>(b->ccd_offset);
    return closed;
}

// The write buffers of a pass's P.ctx and P.ccd. The pass closes both before it ends; if it
// has not, they are closed here, before their buffers go.
struct SideFileBuffers {
    explicit SideFileBuffers(rux_builder *builder) : b(builder) {}
    SideFileBuffers(const SideFileBuffers &) = delete;
    SideFileBuffers &operator=(const SideFileBuffers &) = delete;
    ~SideFileBuffers();
    rux_builder *b;
    std::unique_ptr<char[]> ctx, ccd;
};
SideFileBuffers::~SideFileBuffers()
{
    // Only a pass left by an exception (a hook that throws) comes here with a file open. It
    // closes without a word: an error raised while unwinding could end the program.
    for (auto [file, buffer] : {std::pair{&b->ctx_file, &ctx}, std::pair{&b->ccd_file, &ccd}})
        if (*buffer != nullptr && *file != nullptr) {
            fclose(*file);
            *file = nullptr;
        }
}

// A file written through a buffer of its own: left by an exception, it is closed here before
// the buffer goes, so that no later flush of the C library reads freed memory.
struct BufferedFile {
    explicit BufferedFile(FILE *f) : file(f), buffer(give_write_buffer(f)) {}
    BufferedFile(const BufferedFile &) = delete;
    BufferedFile &operator=(const BufferedFile &) = delete;
    ~BufferedFile()
    {
        if (file != nullptr)
            fclose(file);
    }
    bool close() { return close_checked(std::exchange(file, nullptr)); }
    FILE *file;
    std::unique_ptr<char[]> buffer;
};

// Opens P.ctx and P.ccd as the levels ask, appending in a continued chunk-only build, each
// writing through its buffer of buffers.
bool open_side_files(rux_builder *b, SideFileBuffers *buffers)
{
    const bool append = b->chunk_only && b->term_id_bound > 0;
    if (b->context_level >= RUX_CONTEXT_FILE &&
        (b->ctx_file = open_side_file(ctx_path(b), append, &b->ctx_offset, "can't open context file",
                                      &buffers->ctx)) == nullptr)
        return false;
    if (b->concordance_level != 0 &&
        (b->ccd_file = open_side_file(ccd_path(b), append, &b->ccd_offset, "can't open concordance file",
                                      &buffers->ccd)) == nullptr)
        return false;
    return true;
}

// Heap pages freed by now go back to the system. The C library keeps them for its next
// requests, but pass 2's tables and the term map mostly take fresh mappings: the pages of
// the largest document's text, tokens and lists would stay in the process beside them.
void give_back_freed_pages()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The per-field-document objects the build shares with the incremental build.
bool make_walk_objects(rux_builder *b)
{
    if (b->doc_list == nullptr)
        b->doc_list = init_rux_doc_list();
    if (b->build_token == nullptr)
        b->build_token = init_rux_build_token();
    if (b->token_context == nullptr)
        b->token_context = init_rux_context();
    if (b->token_context != nullptr)
        b->token_context->level = b->context_level;
    return b->doc_list != nullptr && b->build_token != nullptr && b->token_context != nullptr;
}

void release_walk_objects(rux_builder *b)
{
    rm_rux_doc_list(b->doc_list);
    b->doc_list = nullptr;
    rm_rux_build_token(b->build_token);
    b->build_token = nullptr;
    rm_rux_context(b->token_context, 0);
    b->token_context = nullptr;
}

// The term's local index, entering a new term; QV_NONE when no memory. A term the list's
// pass maps later is new and goes into the term map at the pass's end.
uint32_t local_term(rux_builder *b, uint32_t term, bool map_later)
{
    uint32_t local = map_later ? QV_NONE : get_info_hash_long(static_cast<int32_t>(term), b->local_of_term);
    if (local != QV_NONE)
        return local;
    local = static_cast<uint32_t>(b->nb_local_terms);
    // The term is entered last: a bit once set stays, where a table slot would be written over.
    if ((!map_later && add_elt_hash_long(b->local_of_term, static_cast<int32_t>(term), local) == 0) ||
        set_at_dl_tab(b->last_field_doc, local, 0) == nullptr || set_at_dl_tab(b->nb_flushed, local, 0) == nullptr ||
        add_local_term_rux_builder(b, term) == 0)
        return QV_NONE;
    b->nb_local_terms++;
    return local;
}

// The local terms of a pass that found them by their rank, once the rising order broke: the
// term map takes them all now and answers for the rest of the pass.
bool map_locals_now(rux_builder *b, rux_doc_list *list)
{
    b->term_map_owed = 1;
    if (map_terms_rux_builder(b) == 0)
        return false;
    list->map_locals_later = list->locals_by_rank = false;
    return true;
}

// Scratch of the per-field-document work, from the builder's pool and back to it after.
struct Scratch {
    explicit Scratch(dt_engine *p) : pool(p) {}
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    dt_engine *pool;
    d_string *encoded = get_ds_dt_engine(pool);
    d_string *posting = get_ds_dt_engine(pool);
    d_string *other = get_ds_dt_engine(pool);
    ~Scratch()
    {
        for (d_string *s : {encoded, posting, other})
            if (s != nullptr)
                release_ds_dt_engine(pool, s);
    }
    bool ready() const { return encoded != nullptr && posting != nullptr && other != nullptr; }
};

bool concordance_of(rux_builder *b, int32_t f, doc_o *doc)
{
    // Coded from the pieces of the unit text where the document gives them: a large text is
    // then not held a second time as its concordance.
    rux_text_pieces pieces{};
    const bool in_pieces = doc->getConcordancePieces != nullptr && doc->getConcordancePieces(doc, &pieces) == 1;
    const char *text = in_pieces || doc->getConcordance == nullptr ? nullptr : doc->getConcordance(doc);
    if (text == nullptr)
        text = "";
    if (b->ccd_code == nullptr || f == 0) {
        // The first text trains the code of the whole index.
        free_hf_ascii(b->ccd_code);
        b->ccd_code = in_pieces ? make_coder_pieces_rux_concordance(&pieces) : make_coder_rux_concordance(text);
        if (b->ccd_code == nullptr)
            return false;
    }
    // Written as it is made: a large text's code is not held beside the text and its unit.
    const uint64_t length = in_pieces ? hf_ascii_write_pieces_concordance_rux(b->ccd_file, &pieces, b->ccd_code)
                                      : hf_ascii_write_concordance_rux(b->ccd_file, text, b->ccd_code);
    set_at_dsz_tab(b->ccd_offsets, static_cast<uint64_t>(f), b->ccd_offset);
    if (length == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write concordance", ccd_path(b).c_str());
        return false;
    }
    b->ccd_offset += length;
    return true;
}

bool dump_context(rux_builder *b, Scratch &s)
{
    const uint64_t length = encode_rux_context(s.encoded, b->token_context, b->context_level);
    set_at_dsz_tab(b->context_offsets, static_cast<uint64_t>(b->nb_contexts), b->ctx_offset);
    if (length == 0 ||
        dump_context_rux(b->ctx_file, reinterpret_cast<const unsigned char *>(get_buff_d_string(s.encoded)), length) ==
            0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write context file", ctx_path(b).c_str());
        return false;
    }
    b->nb_contexts++;
    b->ctx_offset += length;
    return true;
}

bool post_terms(rux_builder *b, int32_t f, Scratch &s)
{
    const int with_contexts = b->context_level >= RUX_CONTEXT_IN_POSTINGS;
    rux_doc_list *list = b->doc_list;
    for (uint32_t i = 0; i < list->nb_entries; i++) {
        const uint32_t term = entry_rux_doc_list(list, i).term;
        // Held rising no more (a term out of order, or a caller asked for the table).
        if (list->locals_by_rank && b->rising_terms == nullptr && !map_locals_now(b, list))
            return false;
        uint32_t local;
        if (list->locals_by_rank) {
            // A fresh pass holding its terms rising finds a term's local index by its rank
            // among them: nothing per term id is kept beside the bits.
            local = rising_local_rux_builder(b, term);
            if (local == QV_NONE && (local = local_term(b, term, true)) == QV_NONE)
                return false;
        } else {
            // The list remembers each term's local index for the rest of the pass: the hash is
            // asked once per term, not once per document.
            uint32_t *known = local_of_rux_doc_list(list, term);
            if (known == nullptr)
                return false;
            if (*known == 0) {
                const uint32_t found = local_term(b, term, list->map_locals_later);
                if (found == QV_NONE)
                    return false;
                *known = found + 1;
            }
            local = *known - 1;
        }
        int32_t &last = b->last_field_doc->values[local];   // sized by local_term
        const uint32_t gap = static_cast<uint32_t>(f) - static_cast<uint32_t>(last);
        last = f;
        const uint64_t length = flush_rux_doc_list(s.posting, list, i, gap, with_contexts, s.other);
        if (length < RUX_SMALLEST_POSTING) {
            QV_RAISE(QV_ERR_ERROR, "ERROR: size<5\n");
            return false;
        }
        const auto *posting = reinterpret_cast<const unsigned char *>(get_buff_d_string(s.posting));
        if (push_local_rux_coll_list(b->columns, posting, static_cast<uint32_t>(length), term, local, b) == 0)
            return false;
    }
    return true;
}

// The document table from the builder's tables.
rux_docs *make_docs(const rux_builder *b)
{
    rux_docs *docs = init_rux_docs();
    if (docs == nullptr)
        return nullptr;
    const auto D = static_cast<uint32_t>(b->nb_field_docs), V = static_cast<uint32_t>(b->nb_vdocs);
    const coll_context *conf = b->configuration;
    docs->nb_docs = D;
    docs->nb_vdocs = V;
    docs->vdoc_of_doc = copy_dl<uint32_t>(b->vdoc_of_field_doc, D);
    docs->field_of_doc = copy_dl<uint32_t>(b->std_type_of_field_doc, D);
    docs->first_doc = copy_dl<uint32_t>(b->first_field_docs, V);
    docs->url_offsets = copy_dl<uint32_t>(b->url_offsets, V);
    docs->urls = copy_text(b->urls, static_cast<uint64_t>(b->urls_length));
    docs->urls_size = static_cast<uint32_t>(b->urls_length);
    docs->info_offsets = copy_dsz(b->info_offsets, V);
    docs->infos = copy_text(b->infos, static_cast<uint64_t>(b->infos_length));
    docs->infos_size = static_cast<uint64_t>(b->infos_length);
    docs->dates = copy_dl<uint32_t>(b->dates, V);
    docs->bool_starts = copy_dl<uint32_t>(b->bool_starts, V);
    docs->bool_ids = copy_dl<uint32_t>(b->bool_terms, static_cast<uint32_t>(b->bool_terms_length));
    docs->nb_bool = static_cast<uint32_t>(b->bool_terms_length);
    bool complete = docs->vdoc_of_doc != nullptr && docs->field_of_doc != nullptr && docs->first_doc != nullptr &&
                    docs->url_offsets != nullptr && docs->urls != nullptr && docs->info_offsets != nullptr &&
                    docs->infos != nullptr && docs->dates != nullptr && docs->bool_starts != nullptr &&
                    docs->bool_ids != nullptr;
    if (conf != nullptr && !conf->to_date_field.empty()) {
        docs->has_to_dates = 1;
        complete = complete && (docs->to_dates = copy_dl<uint32_t>(b->to_dates, V)) != nullptr;
    }
    if (conf != nullptr && conf->int_sorter != nullptr) {
        docs->has_sort_keys = 1;
        complete = complete && (docs->sort_keys = copy_dl<int32_t>(b->int_sorters, V)) != nullptr;
    }
    if (b->save_nb_doc_terms) {
        docs->has_term_counts = 1;
        complete = complete && (docs->term_counts = copy_dl<int32_t>(b->term_counts, V)) != nullptr;
    }
    if (b->nb_int_fields > 0) {
        docs->nb_int_fields = static_cast<uint32_t>(b->nb_int_fields);
        complete = complete && (docs->int_fields = copy_dl<uint32_t>(b->int_fields, V * docs->nb_int_fields)) != nullptr;
    }
    if (conf != nullptr) {
        const struct {
            const std::string &name;
            int32_t *flag;
            float **column;
            const df_tab *source;
        } coordinates[] = {{conf->x_coord_field, &docs->has_x, &docs->x, b->x_coords},
                           {conf->y_coord_field, &docs->has_y, &docs->y, b->y_coords},
                           {conf->z_coord_field, &docs->has_z, &docs->z, b->z_coords}};
        for (const auto &c : coordinates)
            if (!c.name.empty()) {
                *c.flag = 1;
                complete = complete && (*c.column = copy_df(c.source, V)) != nullptr;
            }
    }
    if (b->has_auth) {
        docs->has_access = 1;
        docs->access_offsets = copy_dsz(b->auth_offsets, V);
        docs->access = copy_text(b->auths, static_cast<uint64_t>(b->auths_length));
        docs->access_size = static_cast<uint64_t>(b->auths_length);
        docs->access_lengths = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (V == 0 ? 1 : V)));
        complete = complete && docs->access_offsets != nullptr && docs->access != nullptr &&
                   docs->access_lengths != nullptr;
        for (uint32_t v = 0; complete && v < V; v++)
            docs->access_lengths[v] = static_cast<uint32_t>(strlen(docs->access + docs->access_offsets[v]));
    }
    if (!complete) {
        rm_rux_docs(docs, 0);
        return nullptr;
    }
    return docs;
}

// The ig_doc inside a parsed or line document; null for documents of other kinds.
ig_doc *inner_ig_doc(const doc_o *doc)
{
    if (doc->kind == QV_IG_DOC_KIND)
        return static_cast<ig_doc *>(doc->object);
    if (doc->kind == QV_TQX_DOC_KIND && doc->object != nullptr)
        return static_cast<tqx_doc *>(doc->object)->doc;
    return nullptr;
}

// The source documents of the walk that held bytes that are not UTF-8, as the documents
// for indexing count them; 0 for documents of other kinds.
uint32_t invalid_utf8_documents(const doc_o *doc)
{
    const ig_doc *inner = inner_ig_doc(doc);
    return inner != nullptr ? inner->nb_invalid_utf8 : 0;
}

bool has_wildcard_types(const rux_builder *b)
{
    if (b->configuration == nullptr)
        return false;
    for (const coll_std_type &t : b->configuration->std_types)
        if (t.wildcard)
            return true;
    return false;
}

// The build's reports to its program (rux_build_report.h): the figures so far and the
// cadence of progress. Nothing is measured when the builder has no hook.
struct Reporter {
    explicit Reporter(rux_builder *builder)
        : b(builder), start(std::chrono::steady_clock::now()), last(start), first_field_doc(builder->nb_field_docs),
          first_vdoc(builder->nb_vdocs)
    {
    }
    rux_builder *b;
    std::chrono::steady_clock::time_point start, last;
    int32_t first_field_doc, first_vdoc;
    const coll_o *coll = nullptr;   // pass 1's collection, while it is open
    uint64_t bytes = 0, words = 0;  // what pass 1 read, once it is done

    void send(int32_t event, int32_t phase, uint64_t done = 0, uint64_t total = 0,
              const rux_build_skips *skips = nullptr)
    {
        if (b->report == nullptr)
            return;
        last = std::chrono::steady_clock::now();
        take_figures();
        const rux_build_report report = {event,
                                         phase,
                                         static_cast<uint64_t>(b->nb_field_docs - first_field_doc),
                                         static_cast<uint64_t>(b->nb_vdocs - first_vdoc),
                                         bytes,
                                         words,
                                         std::chrono::duration<double>(last - start).count(),
                                         done,
                                         total,
                                         skips};
        b->report(&report, b->report_user);
    }
    // Pass 1's collection and document list go when it ends: their counts stay here.
    void take_figures()
    {
        if (coll != nullptr)
            bytes = get_bytes_rux_source_coll(coll);
        if (b->doc_list != nullptr)
            words = b->doc_list->nb_pushed;
    }
    bool due_by_clock() const
    {
        return b->report_every_ms != 0 &&
               std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(b->report_every_ms);
    }
    // After each field document: by count when the builder asks for it, else by the clock.
    void document()
    {
        if (b->report == nullptr)
            return;
        const auto read = static_cast<uint32_t>(b->nb_field_docs - first_field_doc);
        if (b->report_every_docs != 0 ? read % b->report_every_docs == 0 : due_by_clock())
            send(RUX_BUILD_PROGRESS, RUX_BUILD_READING);
    }
};

// Pass 1: every field document of the collection into the builder.
bool pass1(rux_builder *b, rux_engine *engine, Reporter *reporter, bool map_after)
{
    const char *prefix = prefix_of(b);
    FILE *expt = nullptr, *log = nullptr;
    std::string expt_path;
    coll_o *coll = nullptr;
    doc_o *doc = nullptr;
    SideFileBuffers buffers(b);
    bool sound = map_terms_rux_builder(b) == 1 && open_side_files(b, &buffers) && make_walk_objects(b);
    // A fresh builder's terms are all new to this pass: their map waits for its end.
    const bool map_later = sound && b->nb_local_terms == 0 && nb_elt_hash_long(b->local_of_term) == 0;
    if (map_later) {
        b->doc_list->map_locals_later = true;
        // Its terms come in the order their ids were given: a bit each, not a table entry.
        b->doc_list->locals_by_rank = hold_rising_terms_rux_builder(b) == 1;
    }
    if (sound && has_wildcard_types(b)) {
        expt_path = name_rux_index_file(prefix, RUX_FILE_EXPT);
        uint64_t size;
        sound = (expt = open_side_file(expt_path, b->chunk_only && b->term_id_bound > 0, &size,
                                       "cannot open file")) != nullptr;
    }
    if (sound && b->log_level != 0)
        sound = (log = open_log(b, "w")) != nullptr;
    if (sound)
        sound = (coll = get_coll_o_rux_builder(b)) != nullptr;
    if (sound) {
        // The index keeps the tokenizer the documents were cut with.
        if (b->tokenizer == nullptr && coll->getTokenizer != nullptr)
            set_tokenizer_o_rux_builder(b, coll->getTokenizer(coll));
        sound = (doc = coll->initDoc_o(coll)) != nullptr;
    }
    reporter->coll = coll;
    reporter->send(RUX_BUILD_PROGRESS, RUX_BUILD_READING);
    qv_diag(QV_DIAG_OUTPUT, "Document ID: ");
    int32_t f = b->nb_field_docs;
    for (doc_o *d = sound ? coll->firstDoc(coll, doc) : nullptr; d != nullptr; d = coll->nextDoc(coll, doc), f++) {
        if (log != nullptr) {
            if (f % 1000 == 0)
                progress_line(log, b, static_cast<uint32_t>(f));
        } else if (f % 65536 == 0) {
            qv_diag(QV_DIAG_OUTPUT, "%d...", f);
        }
        if (index_field_doc_rux_builder(b, f, doc, engine, expt) == 0) {
            sound = false;
            break;
        }
        reporter->document();
    }
    qv_diag(QV_DIAG_OUTPUT, "%d.\n", f);
    if (log != nullptr)
        progress_line(log, b, static_cast<uint32_t>(f));
    if (const uint32_t invalid = doc != nullptr ? invalid_utf8_documents(doc) : 0; invalid != 0)
        fprintf(log != nullptr ? log : qv_diag_stream(QV_DIAG_OUTPUT), kInvalidUtf8, invalid);
    if (log != nullptr)
        p_fclose_rux(log);
    if (sound)
        reporter->send(RUX_BUILD_READ, RUX_BUILD_READING, 0, 0, get_skips_rux_source_coll(coll));
    reporter->take_figures();
    reporter->coll = nullptr;
    if (doc != nullptr)
        coll->rmDocO(coll, doc);
    if (coll != nullptr)
        coll->rmO(coll, 0);
    // A pass whose terms broke their rising order has its map entered already.
    const bool still_later = map_later && b->doc_list->map_locals_later;
    release_walk_objects(b);
    // Entered whether or not the pass went through: the builder's tables stay in agreement.
    // A build that goes on to pass 2 leaves it owed instead (map_after), so that the map is
    // held neither beside the merge nor beside the index.
    if (still_later) {
        b->term_map_owed = 1;
        if (!map_after && map_terms_rux_builder(b) == 0)
            sound = false;
    }
    if (expt != nullptr && !close_checked(expt) && sound) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write file", expt_path.c_str());
        sound = false;
    }
    if (!close_side_files(b) || !sound)
        return false;
    if (flush_last_rux_col_list_chunk(b->columns, prefix, b) == 0)
        return false;
    const std::string alph = name_rux_index_file(prefix, RUX_FILE_ALPH);
    if (save_rux_alph(b->alph, alph.c_str()) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write word table", alph.c_str());
        return false;
    }
    give_back_freed_pages();   // the pass's scratch is gone: its pages need not wait for pass 2
    return true;
}

rux *pass2(rux_builder *b, Reporter *reporter);

// Pass 2 of a build, then the summary of the new document table. A build whose chunk files
// were its own flushes drops them once they are merged: P.toc holds every posting and
// nothing reads them again. The chunk file of a chunk-only build is its state and stays.
rux *finish_build(rux_builder *b, bool own_chunks, Reporter *reporter)
{
    rux *index = pass2(b, reporter);
    if (index == nullptr)
        return nullptr;
    compute_doc_garbage_break_rux(index);
    if (own_chunks)
        rm_chunk_files_rux_col_list(b->columns);
    reporter->send(RUX_BUILD_DONE, RUX_BUILD_WRITING);
    return index;
}

// The figures of the merge rounds as progress of the merging phase.
void merge_progress(uint64_t merged, uint64_t to_merge, void *user)
{
    auto *reporter = static_cast<Reporter *>(user);
    if (merged == 0 || merged == to_merge || reporter->due_by_clock())
        reporter->send(RUX_BUILD_PROGRESS, RUX_BUILD_MERGING, merged, to_merge);
}

// An array of n zeros of the index's, or null when no memory.
template <class T>
T *zeros(uint32_t n)
{
    return static_cast<T *>(qv_alloc0(sizeof(T) * (n == 0 ? 1 : n)));
}

}  // namespace

namespace {

// The tokens of one field document on their way to its postings, from a context's table or
// straight from the tokenizer, each posted as it comes.
struct TokenFeed {
    rux_builder *b;
    rux_doc_list *list;
    uint32_t vdoc;
    bool levelled;            // contexts are kept
    bool count_terms;         // the document's term count is kept
    uint32_t number = 0;      // the context the tokens are of
    uint32_t position = 0;    // of the last token a sink gave
    bool first = true;        // no token of this context from a sink yet
    bool failed = false;

    TokenFeed(rux_builder *builder, uint32_t d)
        : b(builder), list(builder->doc_list), vdoc(d), levelled(builder->context_level != 0),
          count_terms(builder->save_nb_doc_terms != 0)
    {
    }
    void start_context()
    {
        number++;
        first = true;
    }
    bool take(uint32_t term, bool boolean, uint32_t at)
    {
        if (term >= static_cast<uint32_t>(b->term_id_bound))
            b->term_id_bound = static_cast<int32_t>(term + 1);
        if (boolean)
            return set_at_dl_tab(b->bool_terms, static_cast<uint32_t>(b->bool_terms_length++),
                                 static_cast<int32_t>(term)) != nullptr;
        const uint32_t paragraph =
            levelled ? static_cast<uint32_t>(b->token_context->paragraph) : RUX_NO_CONTEXT;
        if (push_rux_doc_list(list, term, at, levelled ? number : RUX_NO_CONTEXT, paragraph) == 0)
            return false;
        if (count_terms)
            add_at_dl_tab(b->term_counts, vdoc, 1);
        return true;
    }
};

// A sink's token: the first of a context keeps the position the last one left, as a
// context's table walk does.
int take_token_feed(void *user, uint32_t term, int boolean)
{
    auto *feed = static_cast<TokenFeed *>(user);
    if (!feed->first)
        feed->position++;
    feed->first = false;
    if (feed->take(term, boolean != 0, feed->position))
        return 1;
    feed->failed = true;
    return 0;
}

// The sink stays on the document only while its tokens are posted.
struct SinkInstalled {
    SinkInstalled(ig_doc *d, const ig_doc_token_sink *sink) : doc(d)
    {
        if (doc != nullptr)
            doc->sink = sink;
    }
    SinkInstalled(const SinkInstalled &) = delete;
    SinkInstalled &operator=(const SinkInstalled &) = delete;
    ~SinkInstalled()
    {
        if (doc != nullptr)
            doc->sink = nullptr;
    }
    ig_doc *doc;
};

}  // namespace

// ---------------------------------------------------------------- one field document

int index_field_doc_rux_builder(rux_builder *b, int32_t f, doc_o *doc, rux_engine *engine, FILE *expt)
{
    Scratch s(b->pool);
    if (!s.ready() || map_terms_rux_builder(b) == 0 || unpack_term_tables_rux_builder(b) == 0)
        return 0;
    clear_rux_doc_list(b->doc_list);
    clear_rux_build_token(b->build_token);
    if (b->context_level >= RUX_CONTEXT_FILE)
        set_at_dsz_tab(b->first_contexts, static_cast<uint64_t>(f), static_cast<uint64_t>(b->nb_contexts));
    update_docs_info_rux_builder(b, f, doc);
    if (b->nb_vdocs == 0) {
        // Without a URL the first field document opens no document it could belong to.
        QV_RAISE(QV_ERR_ERROR, "document %d belongs to no virtual document", f);
        return 0;
    }
    b->nb_field_docs = f + 1;
    if (b->concordance_level != 0 && !concordance_of(b, f, doc))
        return 0;
    // Coded (or not kept): the text need not stay beside the tokens about to be cut.
    if (doc->dropConcordance != nullptr)
        doc->dropConcordance(doc);
    if (expt != nullptr && doc->getWildcardText != nullptr && doc->getType != nullptr &&
        is_wildcard_field_coll_context(b->configuration, doc->getType(doc))) {
        const char *text = doc->getWildcardText(doc);
        if (text != nullptr && !write_wildcard_words(expt, text, strlen(text))) {
            QV_RAISE(QV_ERR_ERROR, "%s.expt: cannot write file", prefix_of(b));
            return 0;
        }
    }
    // Documents under construction carry their own positions; the others count them.
    const bool own_positions = doc->kind == QV_RUX_DOC_KIND;
    rux_context *c = b->token_context;
    rux_build_token *t = b->build_token;
    const uint64_t pushed_before = b->doc_list->nb_pushed;
    TokenFeed feed(b, static_cast<uint32_t>(get_at_dl_tab(b->vdoc_of_field_doc, static_cast<uint32_t>(f))));
    // A parsed document's tokens go to the postings as they are cut, unless P.ctx needs each
    // context's tokens: no token table as long as the largest unit is held.
    ig_doc *parsed = b->context_level < RUX_CONTEXT_FILE ? inner_ig_doc(doc) : nullptr;
    const ig_doc_token_sink sink = {take_token_feed, &feed};
    SinkInstalled installed(parsed, &sink);
    for (rux_context *context = doc->getFirstContext(doc, c, engine); context != nullptr;
         feed.start_context(), context = doc->getNextContext(doc, c, engine)) {
        // A unit cut whole is in its tokens: its text need not stay beside their postings.
        if (feed.number == 0 && doc->dropUnitText != nullptr)
            doc->dropUnitText(doc, c);
        // Whatever the sink did not take is in the context's table (a line document's).
        rux_build_token *token = own_positions ? get_first_token_with_pos_rux_context(t, c)
                                               : get_first_token_rux_context(t, c);
        for (; token != nullptr; token = own_positions ? get_next_token_with_pos_rux_context(t, c)
                                                       : get_next_token_rux_context(t, c))
            if (!feed.take(token->term, token->boolean != 0, token->position))
                return 0;
        if (b->context_level >= RUX_CONTEXT_FILE && !dump_context(b, s))
            return 0;
    }
    if (feed.failed)
        return 0;
    if (!post_terms(b, f, s))
        return 0;
    sort_bool_terms_rux_builder(b, f, doc);
    // An outsized document's concordance and codes are gone: their pages need not stay.
    if (b->doc_list->nb_pushed - pushed_before >= kOutsizedTokens)
        give_back_freed_pages();
    return 1;
}

// ---------------------------------------------------------------- passes

rux *build_rux(rux_builder *b, rux_engine *engine)
{
    if (QV_FAILED(b != nullptr && b->alph != nullptr) || unpack_term_tables_rux_builder(b) == 0)
        return nullptr;
    make_index_directory(prefix_of(b));
    Reporter reporter(b);
    // A restored builder's postings, contexts and concordance are in P.0.cnk, P.ctx and
    // P.ccd at the places it recorded: new documents are appended to those files as in a
    // chunk-only run (a fresh chunk 0 would overwrite the earlier postings), and pass 2 then
    // reads the chunk file by those places.
    const bool extending = !b->chunk_only && b->term_id_bound > 0;
    b->failed = 0;
    b->owned_files = b->chunk_only        ? RUX_BUILD_KEEPS_FILES
                     : extending || b->no_source ? RUX_BUILD_OWNS_POSTINGS
                                                 : RUX_BUILD_OWNS_FILES;
    bool read = true;
    // Pass 2 needs only the local terms of a fresh pass, not their map (term id to local
    // index): the map stays owed past the build, until the builder walks again or is saved.
    const bool map_after = !b->chunk_only && !extending;
    if (b->no_source) {
        b->columns->nb_chunks = 1;
    } else {
        b->chunk_only = extending ? 1 : b->chunk_only;
        read = pass1(b, engine, &reporter, map_after);
        b->chunk_only = extending ? 0 : b->chunk_only;
        if (read && extending)
            b->columns->nb_chunks = 1;
    }
    rux *index = nullptr;
    if (read && b->chunk_only)
        reporter.send(RUX_BUILD_DONE, RUX_BUILD_READING);
    else if (read)
        index = finish_build(b, !extending && b->no_source == 0, &reporter);
    if (!read || (index == nullptr && !b->chunk_only)) {
        b->failed = 1;
        rm_failed_build_files_rux(b);
    }
    return index;
}

void rm_failed_build_files_rux(rux_builder *b)
{
    if (b->owned_files == RUX_BUILD_KEEPS_FILES)
        return;
    const std::string prefix = prefix_of(b);
    for (const std::string &extension : extensions_of_pass_rux_index_files(RUX_PASS_TWO))
        std::remove((prefix + extension).c_str());
    if (b->owned_files != RUX_BUILD_OWNS_FILES)
        return;
    for (const std::string &extension : extensions_of_pass_rux_index_files(RUX_PASS_ONE))
        std::remove((prefix + extension).c_str());
    rm_chunk_files_rux_col_list(b->columns);
}

rux *pass2_build_rux(rux_builder *b)
{
    Reporter reporter(b);
    return pass2(b, &reporter);
}

namespace {

rux *pass2(rux_builder *b, Reporter *reporter)
{
    const char *prefix = prefix_of(b);
    if (unpack_term_tables_rux_builder(b) == 0)
        return nullptr;
    rux *index = init_rux();
    if (index == nullptr)
        return nullptr;
    strcpy_d_string(index->prefix, prefix);
    index->docs = make_docs(b);
    index->fields = coll_context_to_field_mapping(b->configuration);
    index->alph = b->alph;
    b->alph->count++;
    if (b->tokenizer != nullptr) {
        add_count_tokenizer_o(b->tokenizer);
        index->tokenizer = b->tokenizer;
    }
    if (index->docs == nullptr || index->fields == nullptr) {
        rm_rux(index, 0);
        return nullptr;
    }
    const auto D = static_cast<uint32_t>(b->nb_field_docs);
    if (b->concordance_level != 0) {
        rux_concordance *ccd = init_rux_concordance();
        if (ccd == nullptr || (ccd->offsets = copy_dsz(b->ccd_offsets, D)) == nullptr ||
            (b->ccd_code == nullptr && (b->ccd_code = make_default_coder_rux_concordance()) == nullptr)) {
            rm_rux_concordance(ccd);
            rm_rux(index, 0);
            return nullptr;
        }
        ccd->count = D;
        ccd->size = static_cast<uint64_t>(b->ccd_length);
        ccd->coder = b->ccd_code;
        b->ccd_code = nullptr;
        index->concordance = ccd;
        index->has_concordance = 1;
    }

    index->context_level = b->context_level;
    if (b->context_level >= RUX_CONTEXT_FILE) {
        index->context_offsets = copy_dsz(b->first_contexts, D);
        index->context_table = copy_dsz(b->context_offsets, static_cast<uint64_t>(b->nb_contexts));
        index->nb_context_table = static_cast<uint64_t>(b->nb_contexts);
    }

    // The per-term tables are the index's own from the start: filled in place, not copied.
    const uint32_t nb_terms = std::max(static_cast<uint32_t>(b->term_id_bound), b->alph->nb_ids);
    index->nb_terms = nb_terms;
    uint32_t *last_docs = index->term_last_doc = zeros<uint32_t>(nb_terms);
    uint32_t *dfs = index->term_df = zeros<uint32_t>(nb_terms);
    uint32_t *first_skips = index->term_first_skip = zeros<uint32_t>(nb_terms);
    uint64_t *offsets = index->term_toc_offset = zeros<uint64_t>(nb_terms);
    if (last_docs == nullptr || dfs == nullptr || first_skips == nullptr || offsets == nullptr) {
        rm_rux(index, 0);
        return nullptr;
    }
    for_each_local_term_rux_builder(b, [&](uint32_t l, uint32_t t) {
        if (t < nb_terms) {
            last_docs[t] = static_cast<uint32_t>(get_at_dl_tab(b->last_field_doc, l));
            dfs[t] = static_cast<uint32_t>(get_at_dl_tab(b->nb_flushed, l));
        }
    });
    // The index holds them now: the builder's copies need not be beside its skip pairs, and
    // the pages they leave in the heap go back before the skip pairs are laid out.
    // The document table and the offsets are the index's copies now: the builder's wait out
    // of memory too, until a later walk, a saved state or a view reads them.
    const bool put_away = put_away_doc_tables_rux_builder(b) == 1;
    if (pack_term_tables_rux_builder(b) == 1 || put_away)
        give_back_freed_pages();
    // A term's postings give its skip pairs: the index's array is made once at its size
    // (grown only if the counts understate it) and taken over, never copied.
    rux_skip_pairs skips;
    struct Owned {
        rux_skip_pairs *pairs;
        ~Owned() { qv_free(pairs->values); }
    } owned{&skips};
    uint64_t nb_pairs_expected = 0;
    for (uint32_t t = 0; t < nb_terms; t++)
        nb_pairs_expected += dfs[t] == 0 ? 0 : (uint64_t{dfs[t]} - 1) / RUX_SKIP_INTERVAL + 1;
    if (!reserve_rux_skip_pairs(&skips, nb_pairs_expected)) {
        rm_rux(index, 0);
        return nullptr;
    }
    index->skip_interval = RUX_SKIP_INTERVAL;

    rux_col_list *list = b->columns;
    // The rounds run before P.toc is open: a merge may take its whole share of open files.
    if (merge_rounds_rux_col_list(list, b, merge_progress, reporter) == 0) {
        rm_rux(index, 0);
        return nullptr;
    }
    const std::string toc_path = name_rux_index_file(prefix, RUX_FILE_TOC);
    FILE *toc = fopen(toc_path.c_str(), "wb");
    if (toc == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot create posting file (%s)", toc_path.c_str(), strerror(errno));
        rm_rux(index, 0);
        return nullptr;
    }
    BufferedFile toc_file(toc);
    bool sound = open_chunks_rux_col_list(list, b) == 1;
    reporter->send(RUX_BUILD_PROGRESS, RUX_BUILD_WRITING, 0, nb_terms);
    FILE *log = nullptr;
    if (sound && b->log_level != 0)
        sound = (log = open_log(b, "a")) != nullptr;
    else if (sound)
        qv_diag(QV_DIAG_OUTPUT, "Processing %u terms: ", nb_terms);
    uint64_t running = 0;
    int last_log = 0;
    for (uint32_t t = 0; sound && t < nb_terms; t++) {
        if (log != nullptr) {
            if (t == 0 || wall_seconds() - last_log >= 10) {
                last_log = wall_seconds();
                fprintf(log, "TIME=%d TERM: %u\n", last_log, t);
            }
        } else if (t % 65536 == 0) {
            qv_diag(QV_DIAG_OUTPUT, "%u...", t);
        }
        if (t % 4096 == 0 && reporter->due_by_clock())
            reporter->send(RUX_BUILD_PROGRESS, RUX_BUILD_WRITING, t, nb_terms);
        offsets[t] = running;
        first_skips[t] = static_cast<uint32_t>(skips.size);
        uint32_t nb_pairs = 0;
        uint64_t written = 0;
        if (flush_rux_coll_list(toc, &nb_pairs, &skips, running, list, t, b, &written) == 0) {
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
    if (!toc_file.close() && sound) {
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
    if (b->log_level == 0)
        qv_diag(QV_DIAG_OUTPUT, "%u.\n", nb_terms);
    index->skip = std::exchange(skips.values, nullptr);
    index->nb_skip = static_cast<uint32_t>(skips.size);
    index->toc_length = running;

    if (has_wildcard_types(b)) {
        const std::string expt = name_rux_index_file(prefix, RUX_FILE_EXPT),
                          expo = name_rux_index_file(prefix, RUX_FILE_EXPO);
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

}  // namespace

// ---------------------------------------------------------------- incremental build

void start_index_rux_builder(rux_builder *b)
{
    if (unpack_term_tables_rux_builder(b) == 0 || !make_walk_objects(b))
        return;
    if (b->doc == nullptr)
        b->doc = init_doc_o_rux_doc();
    const bool append = b->chunk_only && b->term_id_bound > 0;
    if (b->context_level >= RUX_CONTEXT_FILE &&
        (b->ctx_file = fopen(ctx_path(b).c_str(), append ? "ab" : "wb")) == nullptr) {
        QV_RAISE(0, "can't open context file");
        return;
    }
    if (b->ctx_file != nullptr) {
        fseek(b->ctx_file, 0, SEEK_END);
        b->ctx_offset = append ? static_cast<uint64_t>(ftell(b->ctx_file)) : 0;
    }
    if (b->concordance_level != 0 &&
        (b->ccd_file = fopen(ccd_path(b).c_str(), append ? "ab" : "wb")) == nullptr) {
        QV_RAISE(0, "can't open concordance file");
        return;
    }
    if (b->ccd_file != nullptr) {
        fseek(b->ccd_file, 0, SEEK_END);
        b->ccd_offset = append ? static_cast<uint64_t>(ftell(b->ccd_file)) : 0;
    }
    if (b->log_level != 0) {
        if ((b->log_file = fopen(log_path(b).c_str(), "wb")) == nullptr) {
            QV_RAISE(0, "can't open log file");
            return;
        }
        fputs("Document ID: ", b->log_file);
    } else {
        qv_diag_text(QV_DIAG_OUTPUT, "Document ID: ");
        qv_diag_flush();
    }
}

int add_rux_doc_rux_builder(rux_builder *b, rux_doc *doc, rux_engine *engine)
{
    if (QV_FAILED(b != nullptr && doc != nullptr && b->doc != nullptr && b->doc_list != nullptr))
        return 0;
    if (b->doc->object != doc) {
        // The doc_o holds the document it reads with one use of its own.
        if (b->doc->object != nullptr)
            rm_rux_doc(static_cast<rux_doc *>(b->doc->object), 0);
        doc->use_count++;
        b->doc->object = doc;
    }
    set_alph_rux_doc(doc, b->alph);
    const int32_t first = get_info_field_rux_doc(doc);
    for (int32_t i = 0; i < doc->nb_fields; i++) {
        set_current_field_rux_doc(doc, i);
        rux_field *field = doc->fields[i];
        if (field == nullptr || field->nb_tokens == 0)
            continue;
        if (i == first && add_boolean_terms_to_info_field_rux_doc(doc) == 0)
            return 0;
        sort_tokens_rux_field(field);
        const int32_t f = b->nb_field_docs;
        if (b->log_level != 0) {
            if (f % 1000 == 0 && b->log_file != nullptr) {
                progress_line(b->log_file, b, static_cast<uint32_t>(f));
                fflush(b->log_file);
            }
        } else if (f % 65536 == 0) {
            qv_diag(QV_DIAG_OUTPUT, "%d...", f);
            qv_diag_flush();
        }
        if (index_field_doc_rux_builder(b, f, b->doc, engine, nullptr) == 0)
            return 0;
    }
    return 1;
}

void release_incremental_rux_builder(rux_builder *b)
{
    for (FILE **file : {&b->log_file, &b->ctx_file, &b->ccd_file})
        if (*file != nullptr) {
            fclose(*file);
            *file = nullptr;
        }
    release_walk_objects(b);
    if (b->doc != nullptr) {
        rmO_rux_doc(b->doc);
        b->doc = nullptr;
    }
}

rux *finish_index_rux_builder_ex(rux_builder *b, int complete)
{
    if (b->log_file != nullptr) {
        fprintf(b->log_file, "%d.\n", b->nb_field_docs);
        progress_line(b->log_file, b, static_cast<uint32_t>(b->nb_field_docs));
    } else {
        qv_diag(QV_DIAG_OUTPUT, "%d.\n", b->nb_field_docs);
    }
    const bool closed = close_side_files(b);
    release_incremental_rux_builder(b);
    if (!complete)
        return nullptr;
    if (!closed)
        return nullptr;
    if (flush_last_rux_col_list_chunk(b->columns, prefix_of(b), b) == 0)
        return nullptr;
    const std::string alph = name_rux_index_file(prefix_of(b), RUX_FILE_ALPH);
    if (save_rux_alph(b->alph, alph.c_str()) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write word table", alph.c_str());
        return nullptr;
    }
    b->no_source = 0;
    const bool own_chunks = b->chunk_file_size == 0;
    b->failed = 0;
    b->owned_files = own_chunks ? RUX_BUILD_OWNS_FILES : RUX_BUILD_OWNS_POSTINGS;
    Reporter reporter(b);
    rux *index = finish_build(b, own_chunks, &reporter);
    if (index == nullptr) {
        b->failed = 1;
        rm_failed_build_files_rux(b);
    }
    return index;
}

rux *finish_index_rux_builder(rux_builder *b)
{
    return finish_index_rux_builder_ex(b, 1);
}

namespace {

// The walk of check_build_rux: each token against the next id of the document's contexts.
struct BuildCheck {
    const rux *index;
    uint32_t doc = 0;
    uint64_t context = 0, context_end = 0;   // contexts of the document still to read
    const unsigned char *ids = nullptr, *ids_end = nullptr;

    // The next stored id of the document, or QV_NONE when its contexts hold no more.
    uint32_t next_id()
    {
        while (ids == ids_end && context < context_end) {
            const uint64_t at = index->context_table[context++];
            if (at > index->ctx_length || index->ctx_length - at < 4)
                return QV_NONE;
            const uint32_t length = static_cast<uint32_t>(qv_decode_le(index->ctx + at, 4));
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
};

}  // namespace

int check_build_rux(rux_builder *b, const rux *index, rux_engine *engine)
{
    if (index->ctx == nullptr || index->context_offsets == nullptr || index->context_table == nullptr ||
        index->docs == nullptr)
        return 1;
    coll_o *coll = get_coll_o_rux_builder(b);
    doc_o *doc = coll != nullptr ? coll->initDoc_o(coll) : nullptr;
    rux_context *c = init_rux_context();
    rux_build_token *t = init_rux_build_token();
    if (doc == nullptr || c == nullptr || t == nullptr) {
        rm_rux_context(c, 0);
        rm_rux_build_token(t);
        if (doc != nullptr)
            coll->rmDocO(coll, doc);
        if (coll != nullptr)
            coll->rmO(coll, 0);
        return 1;
    }
    c->level = b->context_level;
    BuildCheck check{index};
    for (doc_o *d = coll->firstDoc(coll, doc); d != nullptr && check.doc < index->docs->nb_docs;
         d = coll->nextDoc(coll, doc), check.doc++) {
        if (check.doc % 10 == 0)
            qv_diag(QV_DIAG_PROGRESS, "%d\n", static_cast<int>(check.doc));
        const uint64_t first = index->context_offsets[check.doc];
        const uint64_t last =
            check.doc + 1 < index->docs->nb_docs ? index->context_offsets[check.doc + 1] : index->nb_context_table;
        check.context = std::min(first, index->nb_context_table);
        check.context_end = std::min(std::max(first, last), index->nb_context_table);
        check.ids = check.ids_end = nullptr;
        for (rux_context *context = doc->getFirstContext(doc, c, engine); context != nullptr;
             context = doc->getNextContext(doc, c, engine))
            for (rux_build_token *token = get_first_token_rux_context(t, c); token != nullptr;
                 token = get_next_token_rux_context(t, c))
                if (check.next_id() != token->term)
                    qv_diag(QV_DIAG_OUTPUT, "term %d in doc %d does not match\n", static_cast<int>(token->term),
                           static_cast<int>(check.doc));
    }
    qv_diag_flush();
    rm_rux_context(c, 0);
    rm_rux_build_token(t);
    coll->rmDocO(coll, doc);
    coll->rmO(coll, 0);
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

