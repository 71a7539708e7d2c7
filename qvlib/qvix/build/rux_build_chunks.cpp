// The column list of an index build: postings held per term until the budget fills, the
// chunk files they are flushed into, the merge rounds that keep the open files bounded, and
// the sweep of pass 2 over the chunk readers in term order.
#include "qvix/build/rux_build_chunks.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "qvix/index/rux.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux_posting.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"

// The postings pushed since the last flush, in push order in one buffer; a flush orders
// their cells by term and writes each term's run as one record. Memory stays within the
// budget and is kept from one chunk to the next.
struct rux_col_cells {
    struct Cell {
        uint32_t term;
        uint32_t local;    // the term's local index, QV_NONE when the pusher did not know it
        uint32_t offset;   // in bytes
        uint32_t size;
    };
    std::vector<unsigned char> bytes;
    std::vector<Cell> cells;        // in push order
    // A flush's order of the cells, by term then push order, as cell indexes (empty: the cells
    // themselves were put in that order); spare is the radix sort's other buffer. Indexes take
    // a quarter of the room of cells moved through a second buffer.
    std::vector<uint32_t> order, spare;
    // What a flush gathers for its chunk file's stream, a buffer at a time, so that the chunk
    // need not be formed in memory first.
    std::vector<char> write_buffer;
    // Pass 2: term << 32 | reader index of every reader not exhausted, a heap on the smallest,
    // so readers holding the same term come out in chunk order.
    std::vector<uint64_t> sweep;
};

namespace {

const char kChunkEnd[] = "the chunk end prematually\n%s";

std::string chunk_path(const char *prefix, uint32_t n)
{
    return std::string(prefix) + "." + std::to_string(n) + ".cnk";
}
// Where a merge round writes group n before it takes its inputs' place.
std::string merge_path(const char *prefix, uint32_t n)
{
    return std::string(prefix) + "." + std::to_string(n) + ".mrg";
}

int32_t get32(const unsigned char *p)
{
    return static_cast<int32_t>(qv_decode_le(p, 4));
}

// A stream whose buffered bytes did not all reach the file is a failed write too.
bool close_checked(FILE *file)
{
    const bool failed = ferror(file) != 0;
    return p_fclose_rux(file) == 0 && !failed;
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
    r->position += got;
    if (got != RUX_CHUNK_HEADER) {
        QV_RAISE(QV_ERR_ERROR, kChunkEnd, get_buff_d_string(r->path));
        return -1;
    }
    *term = get32(header);
    *nb_postings = get32(header + 4);
    const int32_t count = get32(header + 8);
    if (*term < 0 || *nb_postings <= 0 || count < 0 ||
        static_cast<int64_t>(count) < static_cast<int64_t>(*nb_postings) * RUX_SMALLEST_POSTING) {
        QV_RAISE(QV_ERR_ERROR, "corrupt data in chunk %s: term %d, %d postings in %d bytes", get_buff_d_string(r->path),
                 *term, *nb_postings, count);
        return -1;
    }
    // The byte count is checked against what the file still holds before anything grows.
    if (r->position > r->size || static_cast<uint64_t>(count) > r->size - r->position) {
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
    r->position += static_cast<uint64_t>(count);
    set_last_char_pos_d_string(r->bytes, start + static_cast<uint64_t>(count));
    return 1;
}

int flush_to_file(rux_col_list *list, const char *prefix, uint32_t n, rux_builder *b);

}  // namespace

rux_col_list *init_rux_col_list(uint32_t budget, const char *prefix)
{
    auto *list = static_cast<rux_col_list *>(qv_alloc0(sizeof(rux_col_list)));
    if (list == nullptr)
        return nullptr;
    list->prefix = strdup_d_string(prefix);
    list->chunk = init_d_string(100);
    list->cells = new (std::nothrow) rux_col_cells;
    list->budget = budget;
    if (list->prefix == nullptr || list->chunk == nullptr || list->cells == nullptr) {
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

int push_local_rux_coll_list(rux_col_list *list, const unsigned char *posting, uint32_t size, uint32_t term,
                             uint32_t local, rux_builder *b)
{
    if (size < RUX_SMALLEST_POSTING) {
        QV_RAISE(QV_ERR_ERROR, "ERROR: cell_size=%d, cell_size<5\n", static_cast<int>(size));
        return 0;
    }
    // Flushed before the cell that reaches the budget, so memory stays within it.
    if (!b->chunk_only && uint64_t{size} + list->pending >= list->budget) {
        if (flush_to_file(list, get_buff_d_string(list->prefix), list->nb_chunks, b) == 0)
            return 0;
        list->nb_chunks++;
        list->pending = 0;
    }
    rux_col_cells *c = list->cells;
    if (uint64_t{list->pending} + size > UINT32_MAX || c->bytes.size() + size > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "more than 4 GiB of postings held in memory");
        return 0;
    }
    try {
        // A flush comes before the budget is reached; a chunk-only run never flushes and
        // grows as its documents ask.
        if (!b->chunk_only && c->bytes.capacity() < list->budget)
            c->bytes.reserve(list->budget);
        c->cells.push_back({term, local, static_cast<uint32_t>(c->bytes.size()), size});
        c->bytes.insert(c->bytes.end(), posting, posting + size);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the postings held before a chunk");
        return 0;
    }
    list->pending += size;
    return 1;
}

int flush_last_rux_col_list_chunk(rux_col_list *list, const char *prefix, rux_builder *b)
{
    const uint32_t n = b->chunk_only ? 0 : list->nb_chunks;
    // A chunk-only run appends to its one file, whose size it checks first: formed whole.
    if (b->chunk_only ? flush_rux_col_list_chunk(list->chunk, list, b) == 0 ||
                            save_rux_col_list_chunk(prefix, n, list->chunk, b) == 0
                      : flush_to_file(list, prefix, n, b) == 0)
        return 0;
    list->nb_chunks = n + 1;
    list->pending = 0;
    // A budget's cells, their sort buffer and the chunk (about a megabyte at the default
    // budget) would otherwise stay beside pass 2's tables; a next pass makes them again.
    rux_col_cells *c = list->cells;
    std::vector<unsigned char>().swap(c->bytes);
    std::vector<rux_col_cells::Cell>().swap(c->cells);
    std::vector<uint32_t>().swap(c->order);
    std::vector<uint32_t>().swap(c->spare);
    std::vector<char>().swap(c->write_buffer);
    clear_d_string(list->chunk);
    shrink_d_string(list->chunk, 100, 100);
    return 1;
}

int push_rux_coll_list(rux_col_list *list, const unsigned char *posting, uint32_t size, uint32_t term,
                       rux_builder *b)
{
    return push_local_rux_coll_list(list, posting, size, term, QV_NONE, b);
}

namespace {

constexpr uint32_t kRadixBits = 11;            // term bits each pass of the flush's sort orders by
constexpr size_t kRadixCells = size_t{1} << 18;   // most cells sorted through index buffers (2 MiB)
constexpr size_t kWriteBuffer = size_t{1} << 15;  // bytes a flush hands the system at a time

// The cells' order by term, those of one term in push order, into c->order: a stable radix
// sort of cell indexes by the term's digits, lowest first, over as many digits as the largest
// term has. Cells are pushed with growing offsets, so this is their order by term then
// offset, in a few linear passes instead of a comparison sort's log n. More cells than a
// budgeted chunk holds (a chunk-only run's, a large budget's) are sorted in place by term then
// offset instead, c->order left empty.
bool sort_cells(rux_col_cells *c)
{
    std::vector<rux_col_cells::Cell> &cells = c->cells;
    c->order.clear();
    if (cells.size() > kRadixCells) {
        // By term then offset as one number: a compare without a branch between the two.
        const auto key = [](const rux_col_cells::Cell &x) { return uint64_t{x.term} << 32 | x.offset; };
        std::sort(cells.begin(), cells.end(),
                  [&key](const rux_col_cells::Cell &x, const rux_col_cells::Cell &y) { return key(x) < key(y); });
        return true;
    }
    uint32_t largest = 0;
    for (const rux_col_cells::Cell &cell : cells)
        largest = std::max(largest, cell.term);
    try {
        c->order.resize(cells.size());
        if (largest >> kRadixBits != 0)
            c->spare.resize(cells.size());
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory to sort the postings of a chunk");
        return false;
    }
    constexpr uint32_t kMask = (1u << kRadixBits) - 1;
    uint32_t counts[1u << kRadixBits];
    const auto place = [&counts] {   // counts become where each digit's cells start
        uint32_t at = 0;
        for (uint32_t &count : counts)
            at += std::exchange(count, at);
    };
    // The first digit walks the cells themselves; later ones the order so far.
    std::fill(std::begin(counts), std::end(counts), 0u);
    for (const rux_col_cells::Cell &cell : cells)
        counts[cell.term & kMask]++;
    place();
    uint32_t *order = c->order.data();
    for (uint32_t i = 0; i < cells.size(); i++)
        order[counts[cells[i].term & kMask]++] = i;
    for (uint32_t shift = kRadixBits; shift < 32 && largest >> shift != 0; shift += kRadixBits) {
        std::fill(std::begin(counts), std::end(counts), 0u);
        for (const rux_col_cells::Cell &cell : cells)
            counts[cell.term >> shift & kMask]++;
        place();
        uint32_t *to = c->spare.data();
        for (size_t k = 0; k < cells.size(); k++) {
            const uint32_t i = order[k];
            to[counts[cells[i].term >> shift & kMask]++] = i;
        }
        c->order.swap(c->spare);
        order = c->order.data();
    }
    return true;
}

// The sorted cells as term records, each handed to put as its header then its postings
// (put(bytes, size) false: stop); length is what the chunk held before (a chunk-only run's
// record offsets count from it). 1, or 0 after a raised error.
template <class Put>
int put_records(rux_col_list *list, rux_builder *b, uint64_t length, Put put)
{
    rux_col_cells *c = list->cells;
    const std::vector<rux_col_cells::Cell> &cells = c->cells;
    const uint32_t *order = c->order.empty() ? nullptr : c->order.data();
    const auto cell = [&cells, order](size_t k) -> const rux_col_cells::Cell & {
        return cells[order != nullptr ? order[k] : k];
    };
    for (size_t first = 0; first < cells.size();) {
        const uint32_t term = cell(first).term;
        size_t last = first;
        uint64_t bytes = 0;
        for (; last < cells.size() && cell(last).term == term; last++)
            bytes += cell(last).size;
        const auto nb_postings = static_cast<uint32_t>(last - first);
        if (bytes < uint64_t{nb_postings} * RUX_SMALLEST_POSTING) {
            QV_RAISE(QV_ERR_ERROR, "ERROR: pos2=%d, nb_docs=%d, pos2<nb_docs*5\n", static_cast<int>(bytes),
                     static_cast<int>(nb_postings));
            return 0;
        }
        if (b->chunk_only) {
            const uint64_t at = uint64_t{static_cast<uint32_t>(b->chunk_file_size)} + length;
            if (at > UINT32_MAX) {
                QV_RAISE(QV_ERR_ERROR, "%s: chunk file beyond 4 GiB", chunk_path(get_buff_d_string(list->prefix), 0).c_str());
                return 0;
            }
            if (forward_push_cell_long_list_set(b->chunk_records, term, static_cast<int32_t>(at)) == 0)
                return 0;
        }
        unsigned char header[RUX_CHUNK_HEADER];
        qv_encode_le(header, term, 4);
        qv_encode_le(header + 4, nb_postings, 4);
        qv_encode_le(header + 8, bytes, 4);
        if (!put(header, RUX_CHUNK_HEADER))
            return 0;
        for (size_t k = first; k < last; k++)
            if (!put(c->bytes.data() + cell(k).offset, cell(k).size))
                return 0;
        length += RUX_CHUNK_HEADER + bytes;
        uint32_t local = cell(first).local;
        if (local == QV_NONE)
            local = get_info_hash_long(static_cast<int32_t>(term), b->local_of_term);
        if (local != QV_NONE)
            add_at_dl_tab(b->nb_flushed, local, static_cast<int32_t>(nb_postings));
        first = last;
    }
    return 1;
}

// The pending cells written as chunk file n of a budgeted build, through a buffer of
// kWriteBuffer bytes rather than a chunk formed in memory, and the cells emptied. 1, or 0
// after a raised error (the file removed).
int flush_to_file(rux_col_list *list, const char *prefix, uint32_t n, rux_builder *b)
{
    rux_col_cells *c = list->cells;
    if (!sort_cells(c))
        return 0;
    try {
        c->write_buffer.resize(kWriteBuffer);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the postings held before a chunk");
        return 0;
    }
    const std::string path = chunk_path(prefix, n);
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file (%s)", path.c_str(), strerror(errno));
        return 0;
    }
    char *const buffer = c->write_buffer.data();
    size_t held = 0;
    bool written = true;
    // Headers and postings are a few bytes each: gathered here, the stream is called once a
    // buffer.
    const int records = put_records(list, b, 0, [&](const unsigned char *bytes, size_t size) {
        if (held + size > kWriteBuffer) {
            written = fwrite(buffer, 1, held, file) == held;
            held = 0;
            if (size > kWriteBuffer)
                return written && (written = fwrite(bytes, 1, size, file) == size);
        }
        std::memcpy(buffer + held, bytes, size);
        held += size;
        return written;
    });
    if (records != 0 && written)
        written = fwrite(buffer, 1, held, file) == held;
    const bool closed = close_checked(file);
    if (records == 0 || !written || !closed) {
        if (!written || !closed)   // else put_records has raised its error
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file", path.c_str());
        std::remove(path.c_str());
        return 0;
    }
    c->cells.clear();
    c->bytes.clear();
    return 1;
}

}  // namespace

int flush_rux_col_list_chunk(d_string *chunk, rux_col_list *list, rux_builder *b)
{
    rux_col_cells *c = list->cells;
    if (!sort_cells(c))
        return 0;
    // The chunk grows once: every record's header and bytes, then written in place.
    if (d_string_additional_space(chunk, c->bytes.size() + RUX_CHUNK_HEADER * uint64_t{c->cells.size()} + 1) == 0)
        return 0;
    auto *const out = reinterpret_cast<unsigned char *>(get_buff_d_string(chunk));
    uint64_t length = last_c_d_string(chunk);
    const int records = put_records(list, b, length, [out, &length](const unsigned char *bytes, size_t size) {
        std::memcpy(out + length, bytes, size);
        length += size;
        return true;
    });
    out[length] = '\0';
    set_last_char_pos_d_string(chunk, length);
    if (records == 0)
        return 0;
    c->cells.clear();
    c->bytes.clear();
    return 1;
}

int save_rux_col_list_chunk(const char *prefix, uint32_t n, d_string *chunk, rux_builder *b)
{
    const std::string path = chunk_path(prefix, n);
    const uint64_t length = last_c_d_string(chunk);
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
        if (ftell(file) != static_cast<long>(static_cast<uint32_t>(b->chunk_file_size))) {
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
    if (b->chunk_only)
        b->chunk_file_size = static_cast<int32_t>(static_cast<uint32_t>(b->chunk_file_size) + static_cast<uint32_t>(length));
    return 1;
}

uint32_t get_fan_in_rux_col_list(const rux_col_list *list)
{
    uint64_t fan_in = list->fan_in;
    if (fan_in == 0) {
        // The side files, the posting file, the collection's files and the program's own
        // share the limit: a merge takes a quarter of it.
        rlimit limit{};
        fan_in = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur / 4
                                                                                        : RUX_MERGE_FAN_IN_MAX;
    }
    return static_cast<uint32_t>(std::clamp<uint64_t>(fan_in, 2, RUX_MERGE_FAN_IN_MAX));
}

namespace {

// Readers over the chunk files [first, end) of the list, each on its first record; false
// after a raised error (the readers made are in *readers for the caller to free).
bool open_readers(const rux_col_list *list, uint32_t first, uint32_t end, rux_builder *b,
                  std::vector<rux_col_list_dchunk *> *readers)
{
    const char *prefix = get_buff_d_string(list->prefix);
    for (uint32_t n = first; n < end; n++) {
        errno = 0;
        rux_col_list_dchunk *reader = init_rux_col_list_dchunk(prefix, n);
        if (reader == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't open chunk file\n%s (%s)", chunk_path(prefix, n).c_str(),
                     errno != 0 ? strerror(errno) : "no memory");
            return false;
        }
        readers->push_back(reader);
        if (load_next_term_rux_col_list_dchunk(reader, b) < 0)
            return false;
    }
    return true;
}

// The sweep's heap holds term << 32 | reader for every reader not exhausted; smallest on top.
void push_sweep(std::vector<uint64_t> *sweep, const rux_col_list_dchunk *reader, uint32_t index)
{
    if (reader->exhausted)
        return;
    sweep->push_back(uint64_t{static_cast<uint32_t>(reader->term)} << 32 | index);
    std::push_heap(sweep->begin(), sweep->end(), std::greater<uint64_t>());
}
uint32_t pop_sweep(std::vector<uint64_t> *sweep)
{
    std::pop_heap(sweep->begin(), sweep->end(), std::greater<uint64_t>());
    const auto index = static_cast<uint32_t>(sweep->back());
    sweep->pop_back();
    return index;
}
// The reader on top moved to its next record: its key goes down to its place, one walk
// down the heap instead of a pop's and a push's; an exhausted reader leaves it.
void advance_sweep(std::vector<uint64_t> *sweep, const rux_col_list_dchunk *reader)
{
    if (reader->exhausted) {
        pop_sweep(sweep);
        return;
    }
    uint64_t *heap = sweep->data();
    const size_t n = sweep->size();
    const uint64_t key = uint64_t{static_cast<uint32_t>(reader->term)} << 32 | static_cast<uint32_t>(heap[0]);
    size_t at = 0;
    for (size_t child = 1; child < n; child = 2 * at + 1) {
        if (child + 1 < n && heap[child + 1] < heap[child])
            child++;
        if (heap[child] >= key)
            break;
        heap[at] = heap[child];
        at = child;
    }
    heap[at] = key;
}
bool sweep_at(const std::vector<uint64_t> &sweep, uint32_t term)
{
    return !sweep.empty() && sweep.front() >> 32 == term;
}

}  // namespace

int merge_chunks_rux_col_list(rux_col_list *list, uint32_t first, uint32_t end, const char *out_path, rux_builder *b)
{
    std::vector<rux_col_list_dchunk *> readers;
    std::vector<uint64_t> sweep;
    FILE *out = nullptr;
    bool sound = false;
    try {
        readers.reserve(end - first);
        sweep.reserve(end - first);
        sound = open_readers(list, first, end, b, &readers);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory to merge chunk files");
    }
    if (sound && (out = fopen(out_path, "wb")) == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file (%s)", out_path, strerror(errno));
        sound = false;
    }
    for (uint32_t i = 0; sound && i < readers.size(); i++)
        push_sweep(&sweep, readers[i], i);   // room reserved above
    std::vector<uint32_t> holders;
    while (sound && !sweep.empty()) {
        const auto term = static_cast<uint32_t>(sweep.front() >> 32);
        uint64_t nb_postings = 0, bytes = 0;
        holders.clear();
        while (sweep_at(sweep, term)) {
            const uint32_t i = pop_sweep(&sweep);
            holders.push_back(i);
            nb_postings += static_cast<uint32_t>(readers[i]->nb_postings);
            bytes += last_c_d_string(readers[i]->bytes);
        }
        if (nb_postings > INT32_MAX || bytes > INT32_MAX) {
            QV_RAISE(QV_ERR_ERROR, "%s: the postings of term %u pass 2 GiB in one chunk file", out_path, term);
            sound = false;
            break;
        }
        unsigned char header[RUX_CHUNK_HEADER];
        qv_encode_le(header, term, 4);
        qv_encode_le(header + 4, nb_postings, 4);
        qv_encode_le(header + 8, bytes, 4);
        sound = fwrite(header, 1, sizeof header, out) == sizeof header;
        for (uint32_t i : holders) {
            rux_col_list_dchunk *r = readers[i];
            const uint64_t length = last_c_d_string(r->bytes);
            sound = sound && fwrite(get_buff_d_string(r->bytes), 1, length, out) == length;
            if (sound && load_next_term_rux_col_list_dchunk(r, b) < 0)
                sound = false;
            if (sound)
                push_sweep(&sweep, r, i);
        }
        if (!sound && ferror(out) != 0)
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file", out_path);
    }
    for (rux_col_list_dchunk *r : readers)
        rm_rux_col_list_dchunk(r);
    if (out != nullptr && !close_checked(out) && sound) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot write chunk file", out_path);
        sound = false;
    }
    if (!sound)
        std::remove(out_path);
    return sound ? 1 : 0;
}

int merge_rounds_rux_col_list(rux_col_list *list, rux_builder *b, rux_merge_progress progress, void *user)
{
    const uint32_t fan_in = get_fan_in_rux_col_list(list);
    if (list->nb_chunks <= fan_in || b->chunk_file_size != 0)
        return 1;
    // Every round reads all the files the one before left.
    uint64_t to_merge = 0, merged = 0;
    for (uint64_t n = list->nb_chunks; n > fan_in; n = (n + fan_in - 1) / fan_in)
        to_merge += n;
    if (progress != nullptr)
        progress(0, to_merge, user);
    const char *prefix = get_buff_d_string(list->prefix);
    while (list->nb_chunks > fan_in) {
        const uint32_t n = list->nb_chunks, groups = (n + fan_in - 1) / fan_in;
        for (uint32_t g = 0; g < groups; g++) {
            const uint32_t first = g * fan_in, end = std::min(n, first + fan_in);
            const std::string merged_path = merge_path(prefix, g);
            if (merge_chunks_rux_col_list(list, first, end, merged_path.c_str(), b) == 0)
                return 0;
            // Group g's inputs are its own files and later ones: P.<g>.cnk is read already.
            for (uint32_t k = first; k < end; k++)
                std::remove(chunk_path(prefix, k).c_str());
            const std::string path = chunk_path(prefix, g);
            if (std::rename(merged_path.c_str(), path.c_str()) != 0) {
                QV_RAISE(QV_ERR_ERROR, "%s: cannot rename to %s (%s)", merged_path.c_str(), path.c_str(),
                         strerror(errno));
                return 0;
            }
            merged += end - first;
            if (progress != nullptr)
                progress(merged, to_merge, user);
        }
        // The files past the last group's are gone: cleaning up after a failure stops here.
        list->nb_chunks = groups;
    }
    return 1;
}

int open_chunks_rux_col_list(rux_col_list *list, rux_builder *b)
{
    if (list->nb_readers != 0)
        return 1;
    if (merge_rounds_rux_col_list(list, b, nullptr, nullptr) == 0)
        return 0;
    list->readers = static_cast<rux_col_list_dchunk **>(qv_alloc0(sizeof(rux_col_list_dchunk *) * (list->nb_chunks + 1)));
    if (list->readers == nullptr)
        return 0;
    std::vector<rux_col_list_dchunk *> readers;
    std::vector<uint64_t> &sweep = list->cells->sweep;
    bool sound = false;
    try {
        readers.reserve(list->nb_chunks);
        sweep.clear();
        sweep.reserve(list->nb_chunks);
        sound = open_readers(list, 0, list->nb_chunks, b, &readers);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory to read the chunk files");
    }
    for (rux_col_list_dchunk *r : readers)
        list->readers[list->nb_readers++] = r;
    for (uint32_t i = 0; sound && i < list->nb_readers; i++)
        push_sweep(&sweep, list->readers[i], i);   // room reserved above
    return sound ? 1 : 0;
}

void rm_chunk_files_rux_col_list(rux_col_list *list)
{
    for (uint32_t i = 0; i < list->nb_readers; i++)
        rm_rux_col_list_dchunk(list->readers[i]);
    qv_free(list->readers);
    list->readers = nullptr;
    list->nb_readers = 0;
    if (list->cells != nullptr)
        list->cells->sweep.clear();
    // One past the count: a chunk or a merge group being written when the build stopped.
    const char *prefix = get_buff_d_string(list->prefix);
    for (uint32_t n = 0; n <= list->nb_chunks; n++) {
        std::remove(chunk_path(prefix, n).c_str());
        std::remove(merge_path(prefix, n).c_str());
    }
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
    r->term = -1;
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
    const uint32_t limit = std::min(static_cast<uint32_t>(b->term_id_bound), b->chunk_records->nb_lists);
    while (t < limit && get_at_dl_tab(b->chunk_records->counts, t) == 0)
        t++;
    if (t >= limit) {
        r->exhausted = 1;
        return 0;
    }
    dl_tab *places = r->places;
    const uint32_t nb_places = dump_list_long_list_set(places, t, b->chunk_records);
    int64_t sum = 0;
    for (uint32_t k = 0; k < nb_places; k++) {
        const auto offset = static_cast<uint32_t>(get_at_dl_tab(places, k));
        int32_t term = 0, nb_postings = 0;
        // Records of consecutive terms often follow each other: a seek would drop the
        // stream's buffer for nothing.
        const bool placed =
            offset == r->position || fseek(r->file, static_cast<long>(offset), SEEK_SET) == 0;
        r->position = offset;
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
    if (sum == 0 || sum > INT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "ft for this term shouldn't be 0");
        r->exhausted = 1;
        return -1;
    }
    r->term = static_cast<int32_t>(t);
    r->nb_postings = static_cast<int32_t>(sum);
    return 1;
}

bool reserve_rux_skip_pairs(rux_skip_pairs *skips, uint64_t pairs)
{
    if (pairs > (UINT64_MAX / sizeof(uint64_t) - skips->size) / 2) {
        QV_RAISE(QV_ERR_ERROR, "Table too large: %llu entries", static_cast<unsigned long long>(pairs));
        return false;
    }
    const uint64_t need = skips->size + 2 * pairs;
    if (need <= skips->capacity && skips->values != nullptr)
        return true;
    const uint64_t capacity = std::max<uint64_t>({need, 2 * skips->capacity, 2});
    auto *grown = static_cast<uint64_t *>(qv_realloc(skips->values, capacity * sizeof(uint64_t)));
    if (grown == nullptr)
        return false;
    skips->values = grown;
    skips->capacity = capacity;
    return true;
}

int flush_rux_coll_list(FILE *toc, uint32_t *nb_pairs, rux_skip_pairs *skips, uint64_t offset,
                        rux_col_list *list, uint32_t term, rux_builder *b, uint64_t *written)
{
    *nb_pairs = 0;
    *written = 0;
    uint32_t counter = 0;   // the term's postings so far, across chunks
    uint64_t doc_sum = 0;
    std::vector<uint64_t> &sweep = list->cells->sweep;
    while (sweep_at(sweep, term)) {
        const auto i = static_cast<uint32_t>(sweep.front());
        rux_col_list_dchunk *r = list->readers[i];
        const auto *bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(r->bytes));
        const uint64_t length = last_c_d_string(r->bytes);
        const unsigned char *p = bytes, *end = bytes + length;
        int32_t walked = 0;
        while (p < end) {
            if (counter % RUX_SKIP_INTERVAL == 0) {
                if (skips->size + 2 > skips->capacity && !reserve_rux_skip_pairs(skips, 1))
                    return 0;
                skips->values[skips->size++] = doc_sum;
                skips->values[skips->size++] = offset + *written + static_cast<uint64_t>(p - bytes);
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
        if (load_next_term_rux_col_list_dchunk(r, b) < 0)
            return 0;
        advance_sweep(&sweep, r);
    }
    return 1;
}
