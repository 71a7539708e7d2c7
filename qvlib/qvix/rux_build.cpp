// The index build passes over the builder's collection, the incremental build over documents
// under construction, and the column list with its chunk files.
#include "qvix/rux_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <unordered_map>

#include "qvix/coll_context.h"
#include "qvix/field_mapping.h"
#include "qvix/ig_doc.h"
#include "qvix/rux.h"
#include "qvix/rux_alph.h"
#include "qvix/rux_build_token.h"
#include "qvix/rux_builder.h"
#include "qvix/rux_check.h"
#include "qvix/rux_coll.h"
#include "qvix/rux_concordance.h"
#include "qvix/rux_context.h"
#include "qvix/rux_doc.h"
#include "qvix/rux_docs.h"
#include "qvix/rux_posting.h"
#include "qvix/rux_wildcard_expander.h"
#include "qvix/tqx_doc.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

// Postings wait here until a flush. Each term's cell holds its encoded postings end to end in
// arrival order, which is increasing field document order, so a flush can write a cell as one
// record without decoding it.
struct rux_col_cells {
    struct Cell {
        std::string bytes;
        // Counted beside the bytes because postings vary in length: the count goes into the record
        // header and is later checked against the postings found when the record is walked.
        uint32_t nb_postings = 0;
    };
    std::map<uint32_t, Cell> terms;   // increasing term id: the order a flush writes
};

namespace {

// The lower bound in bytes for one encoded posting. It also bounds whole records: a record of 3
// postings needs at least 15 bytes, so a header that gives it 14 is rejected.
constexpr uint32_t kSmallestPosting = 5;
const char kChunkEnd[] = "the chunk end prematually\n%s";
// One line for the whole build, however many such bytes there were.
const char kInvalidUtf8[] = "%u documents held bytes that are not UTF-8: each such byte ended a word\n";

std::string path_of(const char *prefix, const char *extension)
{
    return std::string(prefix) + extension;
}
// Chunk n of prefix P is P.n.cnk. The writer, the reader and the final removal all build the name
// here, so they agree on it.
std::string chunk_path(const char *prefix, uint32_t n)
{
    return std::string(prefix) + "." + std::to_string(n) + ".cnk";
}

// Writes the low byte first whatever the byte order of the machine: 258 becomes the bytes 2, 1, 0,
// 0. get32 reverses it.
void put32(d_string *out, uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    memcat_d_string(out, b, 4);
}
// The result is signed, so a stored value of 2^31 or more comes out negative. read_record relies
// on this to reject impossible terms and counts, while callers that want the full range cast back
// to unsigned.
int32_t get32(const unsigned char *p)
{
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// The copy comes from qv_alloc and belongs to the index that takes it. An empty vector still asks
// for one element, so a null result is not confused with an empty table.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    if (array != nullptr && !values.empty())
        std::memcpy(array, values.data(), sizeof(T) * values.size());
    return array;
}

// The first n values of a builder table as a heap array of the index's type.
template <class T>
T *copy_dl(const dl_tab *table, uint32_t n)
{
    // The values are converted one at a time since the builder's tables hold signed numbers and
    // the index mostly wants unsigned ones. As in the copies below, n == 0 still allocates one
    // zeroed element, so that null means failure to make_docs.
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
// An entry without a stored value keeps the zero from qv_alloc0, so a document without a
// coordinate reads as 0.
float *copy_df(const df_tab *table, uint32_t n)
{
    auto *array = static_cast<float *>(qv_alloc0(sizeof(float) * (n == 0 ? 1 : n)));
    if (array != nullptr)
        for (uint32_t i = 0; i < n; i++)
            if (const float *v = get_at_df_tab(table, i))
                array[i] = *v;
    return array;
}
// Exactly n bytes are copied and no terminator is added, so n has to cover the terminators of the
// strings inside the text.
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
    // The error flag is read before the close, as the stream can't be asked afterwards. The close
    // comes first in the return expression so that it happens even after a failed write.
    const bool failed = ferror(file) != 0;
    return p_fclose_rux(file) == 0 && !failed;
}

// Every directory above the prefix, as the index directory must exist before files go in.
void make_index_directory(const char *prefix)
{
    // The search starts at 1 to pass over a leading slash. For /a/b/idx it makes /a and then /a/b;
    // idx is the file prefix and gets no directory. Results of mkdir are ignored because the
    // directories often exist already, and a directory that is really absent shows up when the
    // first file is opened.
    std::string path(prefix);
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

// A side file: created, or in a continued chunk-only build opened for appending; *size is
// where its next byte goes.
FILE *open_side_file(const std::string &path, bool append, uint64_t *size, const char *failure)
{
    FILE *file = fopen(path.c_str(), append ? "ab" : "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: %s (%s)", path.c_str(), failure, strerror(errno));
        return nullptr;
    }
    if (append) {
        // The position of a stream opened for appending need not be the end until something is
        // written, so it is moved there before ftell. A file that already holds 120 bytes gives
        // 120 as the offset of the next record.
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

// The builder's own log prefix wins when it is not empty; otherwise the log lies beside the index
// files.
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
    // Ends the current word. Words under 3 bytes are dropped and count as success, so false means
    // a failed write. The word is cleared in both cases, so runs of separators cost nothing.
    auto flush = [&] {
        const bool ok = word.size() < 3 || (fwrite(word.data(), 1, word.size(), expt) == word.size() &&
                                            fputc('\n', expt) != EOF);
        word.clear();
        return ok;
    };
    // "The IX-42 café" writes "the" and "café": "ix" and "42" are two words of 2 bytes each and
    // are dropped. The length is in bytes, so a single character of 3 bytes passes.
    for (uint64_t i = 0; i < length; i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are tested first and kept unchanged, so parts of a multi-byte
        // character neither split a word nor go through tolower.
        if (c >= 0x80 || isalnum(c) != 0)
            word += static_cast<char>(c < 0x80 ? tolower(c) : c);
        else if (!flush())
            return false;
    }
    // The last word has no separator after it and would be lost without this call.
    return flush();
}

// Files of a build are named in every error so a failed build says what it could not write.
std::string ctx_path(const rux_builder *b)
{
    return path_of(prefix_of(b), ".ctx");
}
std::string ccd_path(const rux_builder *b)
{
    return path_of(prefix_of(b), ".ccd");
}

// Opens P.ctx and P.ccd as the levels ask, appending in a continued chunk-only build.
bool open_side_files(rux_builder *b)
{
    // Appending needs both a chunk-only build and term ids from an earlier run. A first chunk-only
    // run has a bound of 0 and creates the files anew.
    const bool append = b->chunk_only && b->term_id_bound > 0;
    // If the second file can't be opened the first stays open in the builder. pass1 reaches
    // close_side_files on that path too, which closes it.
    if (b->context_level >= RUX_CONTEXT_FILE &&
        (b->ctx_file = open_side_file(ctx_path(b), append, &b->ctx_offset, "can't open context file")) == nullptr)
        return false;
    if (b->concordance_level != 0 &&
        (b->ccd_file = open_side_file(ccd_path(b), append, &b->ccd_offset, "can't open concordance file")) == nullptr)
        return false;
    return true;
}

bool close_side_files(rux_builder *b)
{
    bool closed = true;
    // Both files are closed even if the first one fails. The pointers are set to null, so a later
    // call, or release_incremental_rux_builder, does not close them a second time.
    for (auto [file, path] : {std::pair{&b->ctx_file, ctx_path(b)}, std::pair{&b->ccd_file, ccd_path(b)}}) {
        if (*file != nullptr && !close_checked(*file)) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write file", path.c_str());
            closed = false;
        }
        *file = nullptr;
    }
    // Pass 2 takes the size of the concordance from this field, so the files must be closed here
    // before pass 2 runs.
    b->ccd_length = static_cast<int64_t>(b->ccd_offset);
    return closed;
}

// The per-field-document objects the build shares with the incremental build.
bool make_walk_objects(rux_builder *b)
{
    // Creates just what is absent, so it can be called again on a builder that still has its
    // objects. The level is set on every successful call because the context may be older than the
    // builder's present level.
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

// The pointers are cleared so that make_walk_objects builds new objects for the next run, and so
// that add_rux_doc_rux_builder can tell from doc_list that no incremental build is open.
void release_walk_objects(rux_builder *b)
{
    rm_rux_doc_list(b->doc_list);
    b->doc_list = nullptr;
    rm_rux_build_token(b->build_token);
    b->build_token = nullptr;
    rm_rux_context(b->token_context, 0);
    b->token_context = nullptr;
}

// The term's local index, entering a new term.
uint32_t local_term(rux_builder *b, uint32_t term)
{
    // Gives each term a dense index in order of first use, so the per-term tables grow with the
    // terms met and not with the largest id. Terms 900, 7, 900 get the indices 0, 1, 0.
    uint32_t local = get_info_hash_long(static_cast<int32_t>(term), b->local_of_term);
    if (local != QV_NONE)
        return local;
    local = static_cast<uint32_t>(b->nb_local_terms++);
    add_elt_hash_long(b->local_of_term, static_cast<int32_t>(term), local);
    set_at_dl_tab(b->term_of_local, local, static_cast<int32_t>(term));
    // Starting at 0 makes the first gap of a term equal to its field document number. The value is
    // not reset when a chunk is flushed, so gaps run on from one chunk to the next and pass 2 can
    // join the bytes unchanged.
    set_at_dl_tab(b->last_field_doc, local, 0);
    // Filled by flush_rux_col_list_chunk as records are made. Pass 2 turns it into the term's
    // document frequency.
    set_at_dl_tab(b->nb_flushed, local, 0);
    return local;
}

// Scratch of the per-field-document work, from the builder's pool and back to it after.
struct Scratch {
    explicit Scratch(dt_engine *p) : pool(p) {}
    // A copy would hand the same buffers back to the pool twice.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    // Must stay declared before the buffers: members are initialized in declaration order and the
    // three initializers below use it.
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
    // The constructor can't report a failure, so callers ask here before using a buffer. The
    // destructor copes with a partly filled object.
    bool ready() const { return encoded != nullptr && posting != nullptr && other != nullptr; }
};

// Encodes the text, records where it starts and appends it to P.ccd. The offset moves on after a
// complete write, so it stays equal to the end of the last good text.
bool concordance_of(rux_builder *b, int32_t f, doc_o *doc, Scratch &s)
{
    const char *text = doc->getConcordance != nullptr ? doc->getConcordance(doc) : nullptr;
    // A document without concordance text is encoded as an empty one, so each field document gets
    // an entry and offsets can be indexed by f.
    if (text == nullptr)
        text = "";
    if (b->ccd_code == nullptr || f == 0) {
        // The first text trains the code of the whole index.
        free_hf_ascii(b->ccd_code);
        // At f == 0 a code left from before is released and replaced. For later documents the code
        // is made here if there is none yet; otherwise it stays the same, since one index has one
        // coder for all its texts.
        if ((b->ccd_code = make_coder_rux_concordance(text)) == nullptr)
            return false;
    }
    const uint64_t length = hf_ascii_encode_concordance_rux(s.encoded, text, b->ccd_code);
    set_at_dsz_tab(b->ccd_offsets, static_cast<uint64_t>(f), b->ccd_offset);
    // A zero length counts as failure, for an empty text as well: the encoder is expected to
    // produce at least one byte.
    if (length == 0 || fwrite(get_buff_d_string(s.encoded), 1, length, b->ccd_file) != length) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write concordance", ccd_path(b).c_str());
        return false;
    }
    b->ccd_offset += length;
    return true;
}

// Contexts are numbered through the whole index by nb_contexts, not per document. The offset is
// stored under that number, and first_contexts tells where each field document's numbers begin.
bool dump_context(rux_builder *b, Scratch &s)
{
    const uint64_t length = encode_rux_context(s.encoded, b->token_context, b);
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

// Turns the collected entries into one posting per term and hands them to the column list. It runs
// after the whole field document has been read because a posting holds all positions of its term.
bool post_terms(rux_builder *b, int32_t f, Scratch &s)
{
    const int with_contexts = b->context_level >= RUX_CONTEXT_IN_POSTINGS;
    const rux_doc_list *list = b->doc_list;
    for (uint32_t i = 0; i < list->entries.size(); i++) {
        const uint32_t term = list->entries[i].term;
        const uint32_t local = local_term(b, term);
        // Postings store the distance from the term's previous field document. A term found in
        // field documents 3 and 10 gets the gaps 3 and 7. Field documents therefore have to arrive
        // in increasing order, or the unsigned difference would wrap.
        const auto last = static_cast<uint32_t>(get_at_dl_tab(b->last_field_doc, local));
        set_at_dl_tab(b->last_field_doc, local, f);
        const uint64_t length =
            flush_rux_doc_list(s.posting, list, i, static_cast<uint32_t>(f) - last, with_contexts, s.other);
        if (length < kSmallestPosting) {
            QV_RAISE(QV_ERR_ERROR, "ERROR: size<5\n");
            return false;
        }
        // This may flush the pending cells to a chunk file first when the budget is reached, so a
        // failure here can be a write error as well as a bad posting.
        if (push_rux_coll_list(b->columns, reinterpret_cast<const unsigned char *>(get_buff_d_string(s.posting)),
                               static_cast<uint32_t>(length), term, b) == 0)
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
    // Columns go by one of two counts: D for field documents and V for virtual documents, of which
    // one can own several field documents. Mixing them up would read past a table or cut it short.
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
    // Collects every allocation into one answer. The optional columns below begin with complete
    // &&, so after a failure most are not copied any more, and the partial table is released at
    // the end.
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
    // The flag is set together with the column, so a reader of the table can tell an absent column
    // from one full of zeros.
    if (b->save_nb_doc_terms) {
        docs->has_term_counts = 1;
        complete = complete && (docs->term_counts = copy_dl<int32_t>(b->term_counts, V)) != nullptr;
    }
    if (b->nb_int_fields > 0) {
        docs->nb_int_fields = static_cast<uint32_t>(b->nb_int_fields);
        // All int fields share one array with a value per virtual document and field: 3 documents
        // with 2 fields make 6 values.
        complete = complete && (docs->int_fields = copy_dl<uint32_t>(b->int_fields, V * docs->nb_int_fields)) != nullptr;
    }
    if (conf != nullptr) {
        // The three coordinates differ in name, flag, column and source alone, so one loop serves
        // them all. A coordinate with an empty field name in the configuration gets neither flag
        // nor column.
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
        // Lengths are not kept by the builder and are measured from each start to its terminator.
        // The loop tests complete first because one of the arrays may be null after a failed
        // allocation.
        for (uint32_t v = 0; complete && v < V; v++)
            docs->access_lengths[v] = static_cast<uint32_t>(strlen(docs->access + docs->access_offsets[v]));
    }
    if (!complete) {
        rm_rux_docs(docs, 0);
        return nullptr;
    }
    return docs;
}

// The source documents of the walk that held bytes that are not UTF-8, as the documents
// for indexing count them; 0 for documents of other kinds.
uint32_t invalid_utf8_documents(const doc_o *doc)
{
    // The counter sits in the innermost document. A QV_TQX_DOC_KIND document wraps another one, so
    // it is unwrapped first; the kind must be tested before each cast because object has no type
    // of its own.
    const ig_doc *inner = nullptr;
    if (doc->kind == QV_IG_DOC_KIND)
        inner = static_cast<const ig_doc *>(doc->object);
    else if (doc->kind == QV_TQX_DOC_KIND && doc->object != nullptr)
        inner = static_cast<const tqx_doc *>(doc->object)->doc;
    return inner != nullptr ? inner->nb_invalid_utf8 : 0;
}

// Pass 1 asks this to decide whether to write P.expt and pass 2 whether to read it, so both come
// to the same answer for one configuration.
bool has_wildcard_types(const rux_builder *b)
{
    if (b->configuration == nullptr)
        return false;
    for (const coll_std_type &t : b->configuration->std_types)
        if (t.wildcard)
            return true;
    return false;
}

// Pass 1: every field document of the collection into the builder.
bool pass1(rux_builder *b, rux_engine *engine)
{
    // Opens what the build needs, walks the collection, then writes the last chunk and the word
    // table. Failures are carried in sound instead of returning at once, so that the clean-up
    // after the walk runs for whatever was opened.
    const char *prefix = prefix_of(b);
    FILE *expt = nullptr, *log = nullptr;
    std::string expt_path;
    coll_o *coll = nullptr;
    doc_o *doc = nullptr;
    bool sound = open_side_files(b) && make_walk_objects(b);
    if (sound && has_wildcard_types(b)) {
        expt_path = path_of(prefix, ".expt");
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
    printf("Document ID: ");
    // Numbering goes on from the builder's count, so documents added to a restored builder follow
    // the earlier ones and their gaps stay positive.
    int32_t f = b->nb_field_docs;
    // d only tells when the walk ends; the document object read in the loop is doc, which the
    // collection moves forward. After a failed setup the first value is null and the loop body
    // does not run.
    for (doc_o *d = sound ? coll->firstDoc(coll, doc) : nullptr; d != nullptr; d = coll->nextDoc(coll, doc), f++) {
        if (log != nullptr) {
            if (f % 1000 == 0)
                progress_line(log, b, static_cast<uint32_t>(f));
        } else if (f % 65536 == 0) {
            printf("%d...", f);
        }
        if (index_field_doc_rux_builder(b, f, doc, engine, expt) == 0) {
            sound = false;
            break;
        }
    }
    printf("%d.\n", f);
    if (log != nullptr)
        progress_line(log, b, static_cast<uint32_t>(f));
    // Asked before the document is released below, as the count lives inside it. The message goes
    // to the log if there is one.
    if (const uint32_t invalid = doc != nullptr ? invalid_utf8_documents(doc) : 0; invalid != 0)
        fprintf(log != nullptr ? log : stdout, kInvalidUtf8, invalid);
    if (log != nullptr)
        p_fclose_rux(log);
    // The document goes before the collection, whose function is needed to release it.
    if (doc != nullptr)
        coll->rmDocO(coll, doc);
    if (coll != nullptr)
        coll->rmO(coll, 0);
    release_walk_objects(b);
    // The file is closed even after an earlier failure, but an error is raised only if none came
    // before, so the first cause is the one reported.
    if (expt != nullptr && !close_checked(expt) && sound) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write file", expt_path.c_str());
        sound = false;
    }
    // The close stands first so that it is not skipped when the walk failed.
    if (!close_side_files(b) || !sound)
        return false;
    rux_col_list *list = b->columns;
    // What is still in memory becomes the last chunk. Without this the postings since the last
    // budget flush would be absent from the index.
    if (flush_rux_col_list_chunk(list->chunk, list, b) == 0)
        return false;
    // A chunk-only build keeps everything in chunk 0. Otherwise the number follows the flushes
    // made on the way: after chunks 0 and 1 this one is 2, and nb_chunks becomes 3.
    const uint32_t n = b->chunk_only ? 0 : list->nb_chunks;
    if (save_rux_col_list_chunk(prefix, n, list->chunk, b) == 0)
        return false;
    list->nb_chunks = n + 1;
    clear_d_string(list->chunk);
    list->pending = 0;
    const std::string alph = path_of(prefix, ".alph");
    // Saved after the walk, when indexing has finished adding words. A chunk-only run writes it
    // too, although it makes no P.toc.
    if (save_rux_alph(b->alph, alph.c_str()) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write word table", alph.c_str());
        return false;
    }
    return true;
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
    // Nothing read at the end of the file is the normal end of a chunk. A few bytes and then the
    // end is a cut header and falls through to the error below.
    if (got == 0 && feof(r->file))
        return 0;
    // position follows the stream by hand. It is compared with the file size below and lets the
    // reader skip seeks between neighbouring records.
    r->position += got;
    if (got != RUX_CHUNK_HEADER) {
        QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
        return -1;
    }
    *term = get32(header);
    *nb_postings = get32(header + 4);
    const int32_t count = get32(header + 8);
    // Rejects a header that can't be true before its numbers are used. 4 postings need at least 20
    // bytes; the product is taken in 64 bits so that a huge count can't wrap and pass.
    if (*term < 0 || *nb_postings <= 0 || count < 0 ||
        static_cast<int64_t>(count) < static_cast<int64_t>(*nb_postings) * kSmallestPosting) {
        QV_RAISE(QV_ERR_ERROR, "corrupt data in chunk %s: term %d, %d postings in %d bytes", get_buff_d_string(r->path),
                 *term, *nb_postings, count);
        return -1;
    }
    // The byte count is checked against what the file still holds before anything grows.
    if (r->position > r->size || static_cast<uint64_t>(count) > r->size - r->position) {
        QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
        return -1;
    }
    // With append the record goes behind those already read for the same term, which joins the
    // records of several runs into one list of postings.
    const uint64_t start = append ? last_c_d_string(r->bytes) : 0;
    if (d_string_adapt_size(r->bytes, start + static_cast<uint64_t>(count)) == 0)
        return -1;
    // The buffer is asked for again after the resize, as growing may have moved it. The bytes are
    // read straight into it, so the string's length has to be set by hand afterwards.
    if (!read_exactly(r->file, get_buff_d_string(r->bytes) + start, static_cast<size_t>(count))) {
        QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
        return -1;
    }
    r->position += static_cast<uint64_t>(count);
    set_last_char_pos_d_string(r->bytes, start + static_cast<uint64_t>(count));
    return 1;
}

// Pass 2 of a build, then the summary of the new document table. A build whose chunk files
// were its own flushes drops them once they are merged: P.toc holds every posting and
// nothing reads them again. The chunk file of a chunk-only build is its state and stays.
rux *finish_build(rux_builder *b, bool own_chunks)
{
    rux *index = pass2_build_rux(b);
    if (index == nullptr)
        return nullptr;
    // Works on the finished index, so it comes after pass 2 has succeeded.
    compute_doc_garbage_break_rux(index);
    if (own_chunks) {
        rux_col_list *list = b->columns;
        // The readers hold the chunk files open and are closed before the files are removed.
        // Resetting the array and its count keeps rm_rux_col_list from releasing them again.
        for (uint32_t i = 0; i < list->nb_readers; i++)
            rm_rux_col_list_dchunk(list->readers[i]);
        qv_free(list->readers);
        list->readers = nullptr;
        list->nb_readers = 0;
        const char *prefix = get_buff_d_string(list->prefix);
        for (uint32_t n = 0; n < list->nb_chunks; n++)
            std::remove(chunk_path(prefix, n).c_str());
    }
    return index;
}

}  // namespace

// ---------------------------------------------------------------- per-term document list

rux_doc_list *init_rux_doc_list()
{
    // Returns null when memory runs out instead of throwing, which make_walk_objects tests for.
    return new (std::nothrow) rux_doc_list{};
}

void rm_rux_doc_list(rux_doc_list *list)
{
    delete list;
}

// Both members must be cleared together: place holds indices into entries, and an index left over
// would point at a wrong or absent entry.
void clear_rux_doc_list(rux_doc_list *list)
{
    list->entries.clear();
    list->place.clear();
}

int push_rux_doc_list(rux_doc_list *list, uint32_t term, uint32_t position, uint32_t context, uint32_t value)
{
    // place maps a term to its index in entries, so repeated terms are found without a search and
    // entries keep the order of first occurrence. Term 5 at position 1, term 9 at 2 and term 5 at
    // 3 give two entries, the first with positions 1 and 3.
    auto [it, inserted] = list->place.try_emplace(term, static_cast<uint32_t>(list->entries.size()));
    if (inserted)
        list->entries.push_back({term, {}, {}, {}});
    // Taken after the insertion, since push_back can move the entries and would leave an earlier
    // reference dangling.
    rux_doc_list::Entry &e = list->entries[it->second];
    // The three vectors run in parallel: index k in each describes the same occurrence, and the
    // encoder is given the length of positions for all of them.
    e.positions.push_back(position);
    e.contexts.push_back(context);
    e.values.push_back(value);
    return 1;
}

uint64_t flush_rux_doc_list(d_string *out, const rux_doc_list *list, uint32_t i, uint32_t gap, int with_contexts,
                            d_string *scratch)
{
    const rux_doc_list::Entry &e = list->entries[i];
    return compress_one_doc_toc_rux(out, e.positions.data(), e.contexts.data(), e.values.data(), gap,
                                    static_cast<uint32_t>(e.positions.size()), with_contexts, scratch);
}

// ---------------------------------------------------------------- one field document

int index_field_doc_rux_builder(rux_builder *b, int32_t f, doc_o *doc, rux_engine *engine, FILE *expt)
{
    // Handles one field document from start to end: document tables, concordance, wildcard words,
    // then tokens into doc_list, and last the postings. Both pass 1 and the incremental build come
    // through here, with f counting up by one.
    Scratch s(b->pool);
    if (!s.ready())
        return 0;
    clear_rux_doc_list(b->doc_list);
    clear_rux_build_token(b->build_token);
    // Must be noted before this document's contexts are written: it is the number the first of
    // them will get. With 40 contexts so far, context 2 of this document is number 42 in the
    // offsets table.
    if (b->context_level >= RUX_CONTEXT_FILE)
        set_at_dsz_tab(b->first_contexts, static_cast<uint64_t>(f), static_cast<uint64_t>(b->nb_contexts));
    // Fills the tables that link f to its virtual document, so it has to run before
    // vdoc_of_field_doc is read below.
    update_docs_info_rux_builder(b, f, doc);
    if (b->nb_vdocs == 0) {
        // Without a URL the first field document opens no document it could belong to.
        QV_RAISE(QV_ERR_ERROR, "document %d belongs to no virtual document", f);
        return 0;
    }
    // The incremental build takes its next number from this count, so it is set from f and not
    // simply incremented.
    b->nb_field_docs = f + 1;
    if (b->concordance_level != 0 && !concordance_of(b, f, doc, s))
        return 0;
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
    const auto d = static_cast<uint32_t>(get_at_dl_tab(b->vdoc_of_field_doc, static_cast<uint32_t>(f)));
    rux_context *c = b->token_context;
    rux_build_token *t = b->build_token;
    // Counts contexts within this field document from 0. It is stored with each occurrence when
    // contexts are kept.
    uint32_t number = 0;
    for (rux_context *context = doc->getFirstContext(doc, c, engine); context != nullptr;
         context = doc->getNextContext(doc, c, engine), number++) {
        rux_build_token *token = own_positions ? get_first_token_with_pos_rux_context(t, c)
                                               : get_first_token_rux_context(t, c);
        for (; token != nullptr; token = own_positions ? get_next_token_with_pos_rux_context(t, c)
                                                       : get_next_token_rux_context(t, c)) {
            // One more than the largest id met: id 41 raises the bound to 42. Boolean terms count
            // too, as this stands before they are split off. Pass 2 sizes its per-term arrays from
            // it.
            if (token->term >= static_cast<uint32_t>(b->term_id_bound))
                b->term_id_bound = static_cast<int32_t>(token->term + 1);
            // Boolean terms go to the document table's list and get no posting, no context number
            // and no share in the term counts.
            if (token->boolean) {
                set_at_dl_tab(b->bool_terms, static_cast<uint32_t>(b->bool_terms_length++),
                              static_cast<int32_t>(token->term));
                continue;
            }
            // At level 0 both context fields get the marker value, so the two vectors still match
            // positions in length.
            const bool levelled = b->context_level != 0;
            push_rux_doc_list(b->doc_list, token->term, token->position, levelled ? number : RUX_NO_CONTEXT,
                              levelled ? static_cast<uint32_t>(c->paragraph) : RUX_NO_CONTEXT);
            if (b->save_nb_doc_terms)
                add_at_dl_tab(b->term_counts, d, 1);
        }
        // Written once per context in reading order, which keeps number in step with the offsets
        // recorded by dump_context.
        if (b->context_level >= RUX_CONTEXT_FILE && !dump_context(b, s))
            return 0;
    }
    if (!post_terms(b, f, s))
        return 0;
    // Runs after the token loop, when this field document's boolean terms have all been appended.
    sort_bool_terms_rux_builder(b, f, doc);
    return 1;
}

// ---------------------------------------------------------------- passes

rux *build_rux(rux_builder *b, rux_engine *engine)
{
    if (QV_FAILED(b != nullptr && b->alph != nullptr))
        return nullptr;
    make_index_directory(prefix_of(b));
    // A restored builder's postings, contexts and concordance are in P.0.cnk, P.ctx and
    // P.ccd at the places it recorded: new documents are appended to those files as in a
    // chunk-only run (a fresh chunk 0 would overwrite the earlier postings), and pass 2 then
    // reads the chunk file by those places.
    const bool extending = !b->chunk_only && b->term_id_bound > 0;
    // Without a source there is nothing to read: the postings are already in chunk 0 and the build
    // goes straight to pass 2.
    if (b->no_source) {
        b->columns->nb_chunks = 1;
    } else {
        // The flag is borrowed for the walk and put back right after it, before the result is
        // tested, so a failed pass 1 does not leave the builder in chunk-only mode.
        b->chunk_only = extending ? 1 : b->chunk_only;
        const bool read = pass1(b, engine);
        b->chunk_only = extending ? 0 : b->chunk_only;
        if (!read)
            return nullptr;
        if (extending)
            b->columns->nb_chunks = 1;
    }
    // Null is the normal result here: a chunk-only run ends with its files on disk and makes no
    // index. Callers can't take null alone as a failure.
    if (b->chunk_only)
        return nullptr;
    // Chunk files are dropped only if this run created them all. An extended or source-less build
    // keeps its chunk 0.
    return finish_build(b, !extending && b->no_source == 0);
}

rux *pass2_build_rux(rux_builder *b)
{
    // Merges the chunk files term by term into P.toc and builds the index in memory. The builder's
    // tables are copied, the word table and tokenizer are shared by count, and the concordance
    // coder moves over.
    const char *prefix = prefix_of(b);
    rux *index = init_rux();
    if (index == nullptr)
        return nullptr;
    strcpy_d_string(index->prefix, prefix);
    index->docs = make_docs(b);
    index->fields = coll_context_to_field_mapping(b->configuration);
    index->alph = b->alph;
    // The index holds a use of its own, so releasing either the index or the builder leaves the
    // word table to the other.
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
        // If no text ever trained a code, as in an index without field documents, a default coder
        // is made so that the concordance still has one.
        if (ccd == nullptr || (ccd->offsets = copy_dsz(b->ccd_offsets, D)) == nullptr ||
            (b->ccd_code == nullptr && (b->ccd_code = make_default_coder_rux_concordance()) == nullptr)) {
            rm_rux_concordance(ccd);
            rm_rux(index, 0);
            return nullptr;
        }
        ccd->count = D;
        ccd->size = static_cast<uint64_t>(b->ccd_length);
        ccd->coder = b->ccd_code;
        // Ownership passes to the index. Without this line the builder would keep a pointer to a
        // coder that the index releases.
        b->ccd_code = nullptr;
        index->concordance = ccd;
        index->has_concordance = 1;
    }

    // Covers both ids met while indexing and ids in the word table, whichever goes further: a
    // bound of 120 with 100 words gives 120 terms. Terms without postings keep zeros in the arrays
    // below.
    const uint32_t nb_terms = std::max(static_cast<uint32_t>(b->term_id_bound), b->alph->nb_ids);
    std::vector<uint32_t> last_docs(nb_terms, 0), dfs(nb_terms, 0), first_skips(nb_terms, 0);
    std::vector<uint64_t> offsets(nb_terms, 0), skips;
    // Spreads the dense per-term tables out to term ids. Both values cover all chunks, since they
    // are kept in the builder and not per chunk.
    for (int32_t l = 0; l < b->nb_local_terms; l++) {
        const auto t = static_cast<uint32_t>(get_at_dl_tab(b->term_of_local, static_cast<uint32_t>(l)));
        if (t < nb_terms) {
            last_docs[t] = static_cast<uint32_t>(get_at_dl_tab(b->last_field_doc, static_cast<uint32_t>(l)));
            dfs[t] = static_cast<uint32_t>(get_at_dl_tab(b->nb_flushed, static_cast<uint32_t>(l)));
        }
    }
    index->skip_interval = RUX_SKIP_INTERVAL;
    index->context_level = b->context_level;
    if (b->context_level >= RUX_CONTEXT_FILE) {
        // Two tables lead to a context: this one gives the first context number of a field
        // document, context_table gives the place of each context in P.ctx.
        index->context_offsets = copy_dsz(b->first_contexts, D);
        index->context_table = copy_dsz(b->context_offsets, static_cast<uint64_t>(b->nb_contexts));
        index->nb_context_table = static_cast<uint64_t>(b->nb_contexts);
    }

    const std::string toc_path = path_of(prefix, ".toc");
    FILE *toc = fopen(toc_path.c_str(), "wb");
    if (toc == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot create posting file (%s)", toc_path.c_str(), strerror(errno));
        rm_rux(index, 0);
        return nullptr;
    }
    rux_col_list *list = b->columns;
    // Each reader already stands on its first term after this, which the loop over increasing
    // terms depends on.
    bool sound = open_chunks_rux_col_list(list, b) == 1;
    FILE *log = nullptr;
    if (sound && b->log_level != 0)
        sound = (log = open_log(b, "a")) != nullptr;
    else if (sound)
        printf("Processing %u terms: ", nb_terms);
    uint64_t running = 0;
    int last_log = 0;
    for (uint32_t t = 0; sound && t < nb_terms; t++) {
        if (log != nullptr) {
            // A line for the first term, then one at most every 10 seconds, so the log stays short
            // however many terms there are.
            if (t == 0 || wall_seconds() - last_log >= 10) {
                last_log = wall_seconds();
                fprintf(log, "TIME=%d TERM: %u\n", last_log, t);
            }
        } else if (t % 65536 == 0) {
            printf("%u...", t);
        }
        // Terms that take 12, 0 and 30 bytes start at 0, 12 and 12, and toc_length ends at 42. A
        // term without postings shares its offset with the next one; its frequency of 0 tells them
        // apart.
        offsets[t] = running;
        // Counts values, not pairs: skips holds two numbers per pair, so after 3 pairs the next
        // term starts at 6.
        first_skips[t] = static_cast<uint32_t>(skips.size());
        uint32_t nb_pairs = 0;
        uint64_t written = 0;
        if (flush_rux_coll_list(toc, &nb_pairs, &skips, running, list, t, b, &written) == 0) {
            // The merge raises its own errors for corrupt data but is silent on a short write, so
            // that case is told apart by the stream's flag and reported here.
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
    if (b->log_level == 0)
        printf("%u.\n", nb_terms);
    index->nb_terms = nb_terms;
    index->term_last_doc = heap_copy(last_docs);
    // The table was counted while flushing, and the merge has checked each record's own count
    // against its postings, so the two describe the same bytes.
    index->term_df = heap_copy(dfs);
    index->term_toc_offset = heap_copy(offsets);
    index->term_first_skip = heap_copy(first_skips);
    index->skip = heap_copy(skips);
    index->nb_skip = static_cast<uint32_t>(skips.size());
    index->toc_length = running;

    if (has_wildcard_types(b)) {
        const std::string expt = path_of(prefix, ".expt"), expo = path_of(prefix, ".expo");
        // A null expander is not an error here: the build goes on and P.expo is not written. A
        // failed save does end the build.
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

// ---------------------------------------------------------------- incremental build

void start_index_rux_builder(rux_builder *b)
{
    // Opens an incremental build; add_rux_doc_rux_builder and then a finish call follow. It
    // returns nothing, so failures are visible through the raised error alone.
    if (!make_walk_objects(b))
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
        // A fresh file starts at 0. In a continued chunk-only build the new contexts follow the
        // old, and offsets already recorded stay valid.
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
        fputs("Document ID: ", stdout);
        // The line has no newline yet, so it could stay in the buffer until much later without the
        // flush.
        fflush(stdout);
    }
}

int add_rux_doc_rux_builder(rux_builder *b, rux_doc *doc, rux_engine *engine)
{
    if (QV_FAILED(b != nullptr && doc != nullptr && b->doc != nullptr && b->doc_list != nullptr))
        return 0;
    // Adding the same document object again keeps the use already held. For another object the
    // earlier one is released first and the new one gets its own use, so the caller may release
    // its hold after the call.
    if (b->doc->object != doc) {
        // The doc_o holds the document it reads with one use of its own.
        if (b->doc->object != nullptr)
            rm_rux_doc(static_cast<rux_doc *>(b->doc->object), 0);
        doc->use_count++;
        b->doc->object = doc;
    }
    set_alph_rux_doc(doc, b->alph);
    // The info field also receives the document's boolean terms. They are added just before that
    // field is sorted and indexed; later they would come too late for its tokens.
    const int32_t first = get_info_field_rux_doc(doc);
    for (int32_t i = 0; i < doc->nb_fields; i++) {
        set_current_field_rux_doc(doc, i);
        rux_field *field = doc->fields[i];
        // An absent or empty field takes no field document number, so numbers stay without holes.
        // An empty info field is skipped before the boolean terms are added.
        if (field == nullptr || field->nb_tokens == 0)
            continue;
        if (i == first && add_boolean_terms_to_info_field_rux_doc(doc) == 0)
            return 0;
        // Tokens may have been added in any order, while the walk below takes their positions as
        // they stand, so they are sorted first.
        sort_tokens_rux_field(field);
        // Read anew for each field, because index_field_doc_rux_builder raises the count.
        const int32_t f = b->nb_field_docs;
        if (b->log_level != 0) {
            if (f % 1000 == 0 && b->log_file != nullptr) {
                progress_line(b->log_file, b, static_cast<uint32_t>(f));
                fflush(b->log_file);
            }
        } else if (f % 65536 == 0) {
            printf("%d...", f);
            fflush(stdout);
        }
        // No word list file is passed, so this path adds nothing to P.expt.
        if (index_field_doc_rux_builder(b, f, b->doc, engine, nullptr) == 0)
            return 0;
    }
    return 1;
}

void release_incremental_rux_builder(rux_builder *b)
{
    // Closes without checking for write errors. A finish call has closed the context and
    // concordance files with checks before, so here it finds just the log open; called alone it
    // abandons the build.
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
        printf("%d.\n", b->nb_field_docs);
    }
    // Kept until the objects are released, so that a failed close does not leave them behind. It
    // must come before the release, which would close the files unchecked.
    const bool closed = close_side_files(b);
    release_incremental_rux_builder(b);
    // With complete == 0 the call just ends the build and frees its objects: no chunk, word table
    // or index is made.
    if (!complete)
        return nullptr;
    if (!closed)
        return nullptr;
    rux_col_list *list = b->columns;
    // As in pass1, chunk 0 is extended in a chunk-only build and otherwise the next free number is
    // used. Unlike build_rux, a chunk-only build goes on to pass 2 here.
    const uint32_t n = b->chunk_only ? 0 : list->nb_chunks;
    if (flush_rux_col_list_chunk(list->chunk, list, b) == 0 || save_rux_col_list_chunk(prefix_of(b), n, list->chunk, b) == 0)
        return nullptr;
    list->nb_chunks = n + 1;
    clear_d_string(list->chunk);
    list->pending = 0;
    const std::string alph = path_of(prefix_of(b), ".alph");
    if (save_rux_alph(b->alph, alph.c_str()) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write word table", alph.c_str());
        return nullptr;
    }
    b->no_source = 0;
    // A size other than 0 means chunk 0 was written by chunk-only runs and must outlast the index;
    // ordinary flushes leave the size at 0 and are removed.
    return finish_build(b, b->chunk_file_size == 0);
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
        // A loop and not a single step, since a context can be empty and the next one has to be
        // tried. Each context starts with its 4-byte length, followed by the encoded ids.
        while (ids == ids_end && context < context_end) {
            const uint64_t at = index->context_table[context++];
            // at is compared first because the subtraction is unsigned and would wrap for an
            // offset past the end.
            if (at > index->ctx_length || index->ctx_length - at < 4)
                return QV_NONE;
            const uint32_t length = static_cast<uint32_t>(get32(index->ctx + at));
            if (index->ctx_length - at - 4 < length)
                return QV_NONE;
            ids = index->ctx + at + 4;
            ids_end = ids + length;
        }
        // The first byte tells how long the number is, so a number cut off at the context's end is
        // found before it is decoded.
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
    // An index without contexts in memory offers nothing to compare with, so the check ends at
    // once.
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
            fprintf(stderr, "%d\n", static_cast<int>(check.doc));
        const uint64_t first = index->context_offsets[check.doc];
        // A field document's contexts end where the next one's begin; the last document takes the
        // rest of the table.
        const uint64_t last =
            check.doc + 1 < index->docs->nb_docs ? index->context_offsets[check.doc + 1] : index->nb_context_table;
        // Both ends are held within the table and in order, so bad offsets lead to reported
        // mismatches and not to reads outside it.
        check.context = std::min(first, index->nb_context_table);
        check.context_end = std::min(std::max(first, last), index->nb_context_table);
        // Ids left over from the previous document must not be matched against this one.
        check.ids = check.ids_end = nullptr;
        for (rux_context *context = doc->getFirstContext(doc, c, engine); context != nullptr;
             context = doc->getNextContext(doc, c, engine))
            for (rux_build_token *token = get_first_token_rux_context(t, c); token != nullptr;
                 token = get_next_token_rux_context(t, c))
                if (check.next_id() != token->term)
                    printf("term %d in doc %d does not match\n", static_cast<int>(token->term),
                           static_cast<int>(check.doc));
    }
    fflush(stdout);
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

// ---------------------------------------------------------------- column list

rux_col_list *init_rux_col_list(uint32_t budget, const char *prefix)
{
    // The zeroed allocation lets rm_rux_col_list take a half-built list: absent strings and
    // readers are null and the reader count is 0.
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
                       rux_builder *b)
{
    if (size < kSmallestPosting) {
        QV_RAISE(QV_ERR_ERROR, "ERROR: cell_size=%d, cell_size<5\n", static_cast<int>(size));
        return 0;
    }
    // Flushed before the cell that reaches the budget, so memory stays within it.
    if (!b->chunk_only && uint64_t{size} + list->pending >= list->budget) {
        if (flush_rux_col_list_chunk(list->chunk, list, b) == 0 ||
            save_rux_col_list_chunk(get_buff_d_string(list->prefix), list->nb_chunks, list->chunk, b) == 0)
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

int flush_rux_col_list_chunk(d_string *chunk, rux_col_list *list, rux_builder *b)
{
    // Turns the cells into records in the chunk string; nothing reaches a file yet. Callers save
    // the string, clear it and reset pending themselves.
    for (auto &[term, cell] : list->cells->terms) {
        if (cell.bytes.size() < uint64_t{cell.nb_postings} * kSmallestPosting) {
            QV_RAISE(QV_ERR_ERROR, "ERROR: pos2=%d, nb_docs=%d, pos2<nb_docs*5\n", static_cast<int>(cell.bytes.size()),
                     static_cast<int>(cell.nb_postings));
            return 0;
        }
        if (b->chunk_only) {
            // The record's place in the file, found before it is written: with 1000 bytes in the
            // file and 50 in the string it is 1050. This holds only if the string is then appended
            // right there, which save_rux_col_list_chunk checks. The casts allow sizes above 2 GiB
            // in a signed field.
            const uint64_t at = uint64_t{static_cast<uint32_t>(b->chunk_file_size)} + last_c_d_string(chunk);
            if (at > UINT32_MAX) {
                QV_RAISE(QV_ERR_ERROR, "%s: chunk file beyond 4 GiB", chunk_path(get_buff_d_string(list->prefix), 0).c_str());
                return 0;
            }
            if (forward_push_cell_long_list_set(b->chunk_records, term, static_cast<int32_t>(at)) == 0)
                return 0;
        }
        // The record header in the order read_record expects: term, number of postings, number of
        // bytes, then the postings themselves.
        put32(chunk, term);
        put32(chunk, cell.nb_postings);
        put32(chunk, static_cast<uint32_t>(cell.bytes.size()));
        if (memcat_d_string(chunk, cell.bytes.data(), cell.bytes.size()) == 0)
            return 0;
        const uint32_t local = get_info_hash_long(static_cast<int32_t>(term), b->local_of_term);
        // Added and not set, as a term can appear in several chunks. The total becomes its
        // document frequency in pass 2.
        if (local != QV_NONE)
            add_at_dl_tab(b->nb_flushed, local, static_cast<int32_t>(cell.nb_postings));
    }
    list->cells->terms.clear();
    return 1;
}

int save_rux_col_list_chunk(const char *prefix, uint32_t n, d_string *chunk, rux_builder *b)
{
    const std::string path = chunk_path(prefix, n);
    const uint64_t length = last_c_d_string(chunk);
    // Only a chunk-only build that has written before appends. All others start the file anew,
    // replacing a chunk of that number from an earlier build.
    const bool append = b->chunk_only && b->chunk_file_size != 0;
    if (b->chunk_only && uint64_t{static_cast<uint32_t>(b->chunk_file_size)} + length > UINT32_MAX) {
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
        // The places in chunk_records were worked out from the builder's size. If the file has
        // another length, each of them would point into the wrong record, so nothing is written.
        if (ftell(file) != static_cast<long>(static_cast<uint32_t>(b->chunk_file_size))) {
            p_fclose_rux(file);
            QV_RAISE(QV_ERR_ERROR, "the chunk is not agree with the builder\n%s", path.c_str());
            return 0;
        }
    }
    const bool written = fwrite(get_buff_d_string(chunk), 1, length, file) == length;
    // The close is evaluated first so that the file is closed after a short write too.
    if (!close_checked(file) || !written) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file", path.c_str());
        return 0;
    }
    if (b->chunk_only)
        b->chunk_file_size = static_cast<int32_t>(static_cast<uint32_t>(b->chunk_file_size) + static_cast<uint32_t>(length));
    return 1;
}

int open_chunks_rux_col_list(rux_col_list *list, rux_builder *b)
{
    // Readers already open are used as they stand and are not rewound.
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
        // Entered in the list before its first record is loaded, so a failure there still leaves
        // the reader to be released with the list.
        list->readers[list->nb_readers++] = reader;
        // An empty chunk gives 0 and leaves the reader exhausted, which is fine; only a negative
        // result stops the build.
        if (load_next_term_rux_col_list_dchunk(reader, b) < 0)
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
    struct stat status {};
    if (fstat(fileno(file), &status) != 0) {
        p_fclose_rux(file);
        return nullptr;
    }
    auto *r = static_cast<rux_col_list_dchunk *>(qv_alloc0(sizeof(rux_col_list_dchunk)));
    if (r == nullptr) {
        p_fclose_rux(file);
        return nullptr;
    }
    r->file = file;
    // One below the first possible id, so that term 0 passes the test for increasing ids and the
    // search by recorded places starts at 0.
    r->term = -1;
    // The limit for the byte counts in record headers, so that a damaged count can't make the
    // buffer grow beyond what the file holds.
    r->size = static_cast<uint64_t>(status.st_size);
    r->path = strdup_d_string(path.c_str());
    r->bytes = init_d_string(1000);
    r->places = init_dl_tab(10);
    if (r->path == nullptr || r->bytes == nullptr || r->places == nullptr) {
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
    free_dl_tab(r->places);
    qv_free(r);
}

int load_next_term_rux_col_list_dchunk(rux_col_list_dchunk *r, rux_builder *b)
{
    // Moves the reader to its next term: 1 with a record loaded, 0 at the end, -1 after an error.
    // An exhausted reader stays so, and an error exhausts it as well.
    if (r->exhausted)
        return 0;
    clear_d_string(r->bytes);
    // Records appended by chunk-only runs are read term by term at their recorded places.
    if (b->chunk_file_size == 0) {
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
    // Ids from the list count upwards have no records at all, and ids from the bound upwards were
    // never met, so the search stops at the lower of the two.
    const uint32_t limit = std::min(static_cast<uint32_t>(b->term_id_bound), b->chunk_records->nb_lists);
    while (t < limit && get_at_dl_tab(b->chunk_records->counts, t) == 0)
        t++;
    if (t >= limit) {
        r->exhausted = 1;
        return 0;
    }
    dl_tab *places = r->places;
    // One place for each run that held the term, in the order of the runs. The records are joined
    // in that order, which keeps the gaps in sequence.
    const uint32_t nb_places = dump_list_long_list_set(places, t, b->chunk_records);
    int64_t sum = 0;
    for (uint32_t k = 0; k < nb_places; k++) {
        // Back to unsigned: a place above 2 GiB is stored as a negative number.
        const auto offset = static_cast<uint32_t>(get_at_dl_tab(places, k));
        int32_t term = 0, nb_postings = 0;
        // Records of consecutive terms often follow each other: a seek would drop the
        // stream's buffer for nothing.
        const bool placed =
            offset == r->position || fseek(r->file, static_cast<long>(offset), SEEK_SET) == 0;
        // read_record measures the remaining bytes from position, so it has to match the seek
        // before the call.
        r->position = offset;
        // The end of the file is an error here, unlike in the sequential case, because a recorded
        // place promises a record.
        if (!placed || read_record(r, &term, &nb_postings, true) != 1) {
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
    // The sum is kept in 64 bits so that a total too large for nb_postings is noticed. Both that
    // and a total of 0 end in this error.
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
                        rux_col_list *list, uint32_t term, rux_builder *b, uint64_t *written)
{
    *nb_pairs = 0;
    *written = 0;
    // Runs on across the readers so that skip points fall at regular distances in the whole list
    // and not afresh in each chunk.
    uint32_t counter = 0;   // the term's postings so far, across chunks
    uint64_t doc_sum = 0;
    // Chunks are taken in the order they were written, so their field documents increase and the
    // bytes can be joined as they are. The first gap in a later chunk already counts from the last
    // posting of the one before.
    for (uint32_t i = 0; i < list->nb_readers; i++) {
        rux_col_list_dchunk *r = list->readers[i];
        // A reader on a larger term waits until the loop in pass2_build_rux gets there.
        if (r->exhausted || r->term != static_cast<int32_t>(term))
            continue;
        const auto *bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(r->bytes));
        const uint64_t length = last_c_d_string(r->bytes);
        const unsigned char *p = bytes, *end = bytes + length;
        int32_t walked = 0;
        while (p < end) {
            // A pair is the field document reached before this posting and the posting's place in
            // P.toc. With gaps 3 and 7, a point at the third posting stores 10, the base to which
            // its gap is added.
            if (counter % RUX_SKIP_INTERVAL == 0) {
                skips->push_back(doc_sum);
                skips->push_back(offset + *written + static_cast<uint64_t>(p - bytes));
                ++*nb_pairs;
            }
            uint32_t delta = 0, rest = 0;
            // Each check that fails leaves p short of the end, and the test after the loop turns
            // that into an error.
            if (static_cast<uint64_t>(end - p) < code_length_alpha_byte_32(*p))
                break;
            p += decode_number_rux(&delta, p);
            if (p >= end || static_cast<uint64_t>(end - p) < code_length_alpha_byte_32(*p))
                break;
            // A posting is its gap, the length of the rest, and the rest. Knowing the length, the
            // walk steps over positions and contexts without decoding them.
            p += decode_number_rux(&rest, p);
            if (rest > static_cast<uint64_t>(end - p))
                break;
            p += rest;
            doc_sum += delta;
            counter++;
            walked++;
        }
        // The record must end exactly at a posting boundary and hold as many postings as its
        // header says. This is tested before the bytes go to P.toc.
        if (p != end || walked != r->nb_postings) {
            QV_RAISE(QV_ERR_ERROR, "corrupt data in chunk %s: term %u", get_buff_d_string(r->path), term);
            return 0;
        }
        if (fwrite(bytes, 1, length, toc) != length)
            return 0;
        *written += length;
        // Only readers that supplied this term move on, and only after their bytes are written,
        // because loading reuses the same buffer.
        if (load_next_term_rux_col_list_dchunk(r, b) < 0)
            return 0;
    }
    return 1;
}
