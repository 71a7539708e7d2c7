// The chunk merge: every chunk's blocks into one index, and the tc compression of an index.
#include "qvidx/qv_index/qv_index_chunk_merge.h"
#include "qvidx/qv_index/qv_index_skip_td.h"

#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/hufftab.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_corpus_stat.h"
#include "qvidx/qv_index/qv_index_merge_blocks.h"
#include "qvidx/qv_index/qv_index_partial_container.h"
#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "qvmemd/mem.h"
#include "zade/alph_o.h"

namespace {
// Every error raised in this file names this module, with the function name passed separately, so
// messages of different steps stay distinguishable.
const char kModule[] = "qvidx/qv_index/qv_index_build_containers";
constexpr uint32_t kTableStart = 100000;

// Closing goes through p_fclose so that cookies tied to a stream are released with it; a plain
// fclose would leave them behind.
struct file_closer {
    void operator()(FILE *file) const { p_fclose(file); }
};
using unique_file = std::unique_ptr<FILE, file_closer>;

// Stage 1's side files, with its loaders' messages: "I can't open %s.\n" or, for the
// document table, "Unable to open %s.\n".
unique_file open_side(const std::string &path, const char *function, bool unable = false)
{
    unique_file file(fopen(path.c_str(), "rb"));
    if (!file && unable)
        QV_RAISE_AT(kModule, __LINE__, function, "Unable to open %s.\n", path.c_str());
    else if (!file)
        QV_RAISE_AT(kModule, __LINE__, function, "I can't open %s.\n", path.c_str());
    return file;
}

// The number of chunks, the only field of <prefix>.cstat the merge needs; -1 after the
// corpus statistics' reader raised.
int32_t load_nb_chunks(const std::string &prefix)
{
    qv_index_corpus_stat *stat = load_qv_index_corpus_stat(prefix.c_str());
    // A build of 0 chunks passes and merges nothing; -1 is kept apart from it so that the merge
    // can tell an unreadable file from an empty build.
    const int32_t chunks = stat != nullptr ? stat->nb_chunks : -1;
    rm_qv_index_corpus_stat(stat);
    return chunks;
}

// The record goes through a scratch stream first: its writers may tie cookies to the stream,
// which only p_fclose lets go, while the staged stream is closed by its owner.
bool write_idxz(FILE *out, qv_index *index)
{
    FILE *scratch = tmpfile();
    if (scratch == nullptr)
        return false;
    // Two int32 come first, 0 and QV_INDEX_TYPE, then the record. The flush and the seek back must
    // succeed before the copy, which reads the same stream from its start.
    bool ok = qv_write_int32_t(scratch, 0) == 1 && qv_write_int32_t(scratch, QV_INDEX_TYPE) == 1 &&
              write_qv_index(scratch, index) == 1 && fflush(scratch) == 0 && fseek(scratch, 0, SEEK_SET) == 0;
    char buffer[65536];
    size_t n = 0;
    while (ok && (n = fread(buffer, 1, sizeof buffer, scratch)) > 0)
        ok = fwrite(buffer, 1, n, out) == n;
    // fread gives 0 at the end of the data and also on a read error; ferror tells the two apart,
    // so a partly copied record is not reported as written.
    ok = ok && ferror(scratch) == 0;
    p_fclose(scratch);
    return ok;
}

// std::priority_queue keeps the largest element on top, so the comparison is inverted: the record
// that compare_block_records ranks lowest comes out first, which gives the merge its ascending
// word order.
struct record_order {
    bool operator()(const qvic_record *a, const qvic_record *b) const { return compare_block_records(a, b) > 0; }
};

// Callers set index->count to 0 first, which takes back the reference added for the container; the
// index then goes with whatever was attached to it so far.
void release(qv_index *index)
{
    rm_qv_index(index, index->owner);
}

// The index's side tables and objects from stage 1's files; false after raising.
bool attach_side_files(qv_index *index, const std::string &prefix, tokenizer_o *tokenizer)
{
    if (tokenizer == nullptr) {
        tokenizer_o *fallback = default_tokenizer_qv_index();
        if (fallback == nullptr)
            return false;
        set_tokenizer_o_qv_index(index, fallback);
    } else {
        set_tokenizer_o_qv_index(index, tokenizer);
    }
    unique_file docs = open_side(prefix + ".idocs", "load_idocs", true);
    if (!docs || (index->docs = read_qv_index_docs(docs.get())) == nullptr)
        return false;
    return true;
}

// The word table, read before the merge: its count bounds the word numbers the chunks may
// hold, and so the index's per-term tables. False after raising.
bool attach_word_table(qv_index *index, const std::string &prefix, uint32_t *word_limit)
{
    unique_file alph = open_side(prefix + ".alph", "load_index_alph");
    if (!alph || (index->alph = read_i_alph_o(alph.get())) == nullptr)
        return false;
    // QV_NONE as a count gives no usable bound, so the limit becomes the largest uint32 value
    // instead.
    const uint32_t count = nbStrings_alph_o(index->alph);
    *word_limit = count == QV_NONE ? UINT32_MAX : count;
    return true;
}

struct record_deleter {
    void operator()(qvic_record *record) const { rm_qvic_record(record); }
};

// Stops at the first table that cannot be made. The tables made before it already hang on the
// index, so the caller's release frees them.
bool new_tables(qv_index *index)
{
    dl_tab **tables[] = {&index->ft, &index->cf, &index->tdpos, &index->lastdoc,
                         &index->tc_pos, &index->tc_len, &index->tcx_pos, &index->tcx_len};
    for (dl_tab **table : tables)
        if ((*table = init_dl_tab(kTableStart)) == nullptr)
            return false;
    return true;
}
}  // namespace

qv_index *chunkblocks_to_qv_index(const char *prefix, tokenizer_o *tokenizer, int positions, int tcx, int verbosity)
{
    return chunkblocks_settings_to_qv_index(prefix, tokenizer, positions, tcx, verbosity, qv_index_merge_settings{});
}

qv_index *chunkblocks_settings_to_qv_index(const char *prefix, tokenizer_o *tokenizer, int positions, int tcx,
                                           int verbosity, const qv_index_merge_settings &settings)
{
    (void)verbosity;
    if (QV_FAILED(prefix != nullptr))
        return nullptr;
    const std::string p(prefix);
    unique_file kind_file = open_side(p + ".index_type", "load_index_type");
    if (!kind_file)
        return nullptr;
    index_type *kind = read_index_type(kind_file.get());
    kind_file.reset();
    if (kind == nullptr)
        return nullptr;
    const int32_t nb_chunks = load_nb_chunks(p);
    qv_index *index = init_qv_index();
    // Until the assignment below, kind belongs to this function and must be released here;
    // afterwards the index holds a counted reference and release(index) covers it.
    if (index == nullptr) {
        rm_index_type(kind, kind->owner);
        return nullptr;
    }
    index->index_type = kind;
    kind->count++;
    index->count++;   // the container's reference while merging
    index->td_in_file = 1;
    index->tocc_in_file = 1;
    index->has_tc = 1;
    uint32_t word_limit = 0;
    if (nb_chunks < 0 || !new_tables(index) || !attach_word_table(index, p, &word_limit)) {
        index->count = 0;
        release(index);
        return nullptr;
    }

    partial_container pc;
    bool ok = init_partial_container(&pc, prefix, index, settings.flush_bytes) != 0;
    // records owns the chunk records, while the heap and the group below hold plain pointers.
    // Moving a unique_ptr into the vector leaves the record at its address, so a pointer pushed on
    // the heap before the move stays valid.
    std::vector<std::unique_ptr<qvic_record, record_deleter>> records;
    std::priority_queue<qvic_record *, std::vector<qvic_record *>, record_order> heap;
    for (int32_t c = 0; ok && c < nb_chunks; ++c) {
        std::unique_ptr<qvic_record, record_deleter> record(init_qvic_record());
        if (record == nullptr || !load_qvic_global(record.get(), c, prefix, word_limit)) {
            ok = false;
            break;
        }
        // A chunk whose first block is missing is reported and adds nothing; the rest merge.
        if (load_first_block_record(record.get(), c, prefix))
            heap.push(record.get());
        records.push_back(std::move(record));
    }
    std::vector<qvic_record *> same;
    // Each round takes off the heap the records standing at the lowest word number. With chunks at
    // words 5, 5 and 9, the first two form the group and the third waits; if one of them then
    // advances to 9, it joins the third in the next round.
    while (ok && !heap.empty()) {
        same.clear();
        same.push_back(heap.top());
        heap.pop();
        while (!heap.empty() && heap.top()->global_term_id == same.front()->global_term_id) {
            same.push_back(heap.top());
            heap.pop();
        }
        // Records advance only while they are off the heap, because changing global_term_id inside
        // it would break its order. One that has no further term is not pushed back, which is how
        // the loop comes to an end.
        for (qvic_record *record : same) {
            if (!add_pterm_partial_container(&pc, record, positions, record->path.c_str())) {
                ok = false;
                break;
            }
            if (next_word_block_record(record, prefix))
                heap.push(record);
        }
        // Flushing waits until the whole group has been added, so the postings of one word from
        // different chunks are together before anything is written.
        flushes_partial_container(&pc, positions, 0);
    }
    if (ok) {
        // The closing call passes 1 where the loop passes 0. It must precede
        // place_partial_container, and both must precede the opening of the lists for reading
        // below.
        flushes_partial_container(&pc, positions, 1);
        ok = place_partial_container(&pc) != 0;
    }
    index->td_width = positions || tcx ? 3 : 2;
    // has_tc was set only for the time of the merge; the finished index is marked as having no tc
    // lists.
    index->has_tc = 0;
    index->has_tcx = tcx ? 1 : 0;
    index->td_size = pc.td_total;
    index->td_path = qv_strdup((p + ".td").c_str());
    index->tocc_path = qv_strdup((p + ".tocc").c_str());
    // The later steps on the built index (tc compression, norms) name their files from it.
    index->prefix = qv_strdup(prefix);
    ok = ok && index->td_path != nullptr && index->tocc_path != nullptr && index->prefix != nullptr &&
         attach_side_files(index, p, tokenizer);
    if (ok) {
        index->td_file = fopen(index->td_path, "rb");
        if (positions)
            index->tocc_file = fopen(index->tocc_path, "rb");
        ok = index->td_file != nullptr && (!positions || index->tocc_file != nullptr);
        if (!ok)
            QV_RAISE_AT(kModule, __LINE__, "chunkblocks_to_qv_index", "Unable to open %s.\n", index->td_path);
    }
    if (ok && index->skip_td)
        apply_skip_td_qv_index(index);
    index->count = 0;   // the container lets go
    if (!ok) {
        release(index);
        return nullptr;
    }
    return index;
}

int compress_tc_qv_index(qv_index *index)
{
    if (QV_FAILED(index != nullptr) || QV_FAILED(index->prefix != nullptr))
        return 0;
    if (index->tc_file == nullptr || index->tc_len == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "compress_tc_qv_index", "No tc lists to compress in %s.\n", index->prefix);
        return 0;
    }
    const std::string tcz_path = std::string(index->prefix) + ".tcz";
    const std::string idxz_path = std::string(index->prefix) + ".idxz";
    qv_staged_file tcz, idxz;
    // Both outputs are opened before the two passes over the lists, so a path that cannot be
    // written is reported while the index is still untouched.
    if (!tcz.open(tcz_path.c_str())) {
        QV_RAISE_AT(kModule, __LINE__, "compress_tc_qv_index", "Unable to open %s.\n", tcz_path.c_str());
        return 0;
    }
    if (!idxz.open(idxz_path.c_str())) {
        QV_RAISE_AT(kModule, __LINE__, "compress_tc_qv_index", "Unable to open %s.\n", idxz_path.c_str());
        return 0;
    }
    hufftab *table = index->tc_hufftab;
    // fresh records who owns the table: fail releases one made here, but leaves a table that the
    // index already had.
    const bool fresh = table == nullptr;
    if (fresh && (table = init_hufftab(index->nb_terms + 1)) == nullptr)
        return 0;
    auto fail = [&]() {
        if (fresh)
            rm_hufftab(table);
        return 0;
    };
    // The lists are read twice, once to build the code from their values and once to encode them,
    // hence the seek to the start before each pass.
    if (fseek(index->tc_file, 0, SEEK_SET) != 0 || !build_hufftab(index->tc_file, table) ||
        fseek(index->tc_file, 0, SEEK_SET) != 0)
        return fail();
    std::vector<int32_t> lens(index->nb_terms), poss(index->nb_terms);
    std::vector<int32_t> values;
    std::unique_ptr<d_string, void (*)(d_string *)> coded(init_d_string(64), free_d_string);
    if (!coded)
        return fail();
    uint32_t total = 0;
    // Lists are read one after another without consulting tc_pos, so tc_file must hold them in
    // term order with no gaps.
    for (uint32_t i = 0; i < index->nb_terms; ++i) {
        const int32_t count = get_at_dl_tab(index->tc_len, i);
        // The length is checked against the bytes left before the buffer is sized: a count of 1000
        // needs 4000 more bytes, and a corrupt count fails here instead of asking for a huge
        // allocation.
        if (count < 0 || !qv_check_remaining_bytes(index->tc_file, static_cast<uint64_t>(count) * 4, "tc lists"))
            return fail();
        values.resize(static_cast<size_t>(count));
        if (qv_read_int32_array(index->tc_file, values.data(), values.size()) != values.size())
            return fail();
        uint32_t length = 0;
        // An empty list is not encoded and keeps length 0; for a list with values, 0 means that
        // the encoding failed.
        if (!values.empty() && (length = compress_long_buff_hufftab(coded.get(), values.data(), values.size(), table)) == 0)
            return fail();
        if (length != 0 && fwrite(coded->buff, 1, length, tcz.stream()) != length)
            return fail();
        // tc_len changes its unit here, from int32 values to coded bytes. Coded lengths of 10, 0
        // and 7 give the positions 0, 10 and 10.
        lens[i] = static_cast<int32_t>(length);
        poss[i] = static_cast<int32_t>(total);
        total += length;
    }
    if (index->tc_pos == nullptr && (index->tc_pos = init_dl_tab(index->nb_terms + 1)) == nullptr)
        return fail();
    if (!dl_tab_adapt_size(index->tc_pos, index->nb_terms + 1) || !dl_tab_adapt_size(index->tc_len, index->nb_terms + 1))
        return fail();
    // The index takes the coded form only once both files are whole; else it stays as it was.
    std::vector<int32_t> old_len(index->nb_terms), old_pos(index->nb_terms);
    // Exchanges the index's values with those in the vectors, so a second call with the same
    // vectors puts the former values back.
    auto swap_tables = [&](std::vector<int32_t> &len, std::vector<int32_t> &pos) {
        for (uint32_t i = 0; i < index->nb_terms; ++i) {
            const int32_t l = get_at_dl_tab(index->tc_len, i), q = get_at_dl_tab(index->tc_pos, i);
            set_at_dl_tab(index->tc_len, i, len[i]);
            set_at_dl_tab(index->tc_pos, i, pos[i]);
            len[i] = l;
            pos[i] = q;
        }
    };
    // write_idxz writes the index as it stands, so the coded lengths, positions and table must be
    // in it before the record is written, and are undone if that fails.
    swap_tables(lens, poss);
    const uint32_t old_huffman = index->tc_huffman;
    index->tc_hufftab = table;
    index->tc_huffman = 1;
    // The && chain places the .idxz only after the .tcz it describes is in place.
    const bool written = write_idxz(idxz.stream(), index) && tcz.place() && idxz.place();
    if (!written) {
        swap_tables(lens, poss);
        index->tc_huffman = old_huffman;
        // A fresh table must leave the index before fail releases it, or the index would keep a
        // dangling pointer.
        index->tc_hufftab = fresh ? nullptr : table;
        QV_RAISE_AT(kModule, __LINE__, "compress_tc_qv_index", "Unable to write %s.\n", idxz_path.c_str());
        return fail();
    }
    return 1;
}
