/*
 * Writes and reads chunks, the build's partial indexes, as sequences of 32-bit numbers and byte
 * runs. One writer serves both forms: a whole chunk in one file, or a run of its terms as a block
 * file with its offsets counted from the block's own start. The block form splits a chunk by
 * estimated size and then writes a global file with the chunk's term numbers and its last block
 * number. The readers check every count against the bytes left before they allocate, and carry one
 * failure flag through to the end. Writer and reader must keep the same order of sections, because
 * apart from the leading magic number nothing in the file marks them.
 */
#include "qvidx/qv_index/qv_index_chunk.h"

#include <cinttypes>
#include <cstring>
#include <string>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/staged_file.h"
#include "qvmemd/mem.h"

namespace {

const char kModule[] = "qvidx/qv_index/qv_index_build_disk";
// A macro and not a function, so that __LINE__ gives the line where the error is raised.
#define CHUNK_RAISE(function, ...) QV_RAISE_AT(kModule, __LINE__, (function), __VA_ARGS__)

// A missing table reads as zeros, so a chunk with only some of its tables can still be written or
// dumped.
int32_t at(const dl_tab *t, uint32_t i)
{
    return t == nullptr ? 0 : get_at_dl_tab(t, i);
}

const unsigned char *bytes_of(const d_string *s)
{
    return s == nullptr ? nullptr : reinterpret_cast<const unsigned char *>(s->buff);
}

// A run of terms [first, first + n) of a chunk, as one file. The block form rebases tdpos
// and cuts td and tocc to the run; the whole-record form keeps the record's own values.
struct term_run {
    uint32_t first;
    uint32_t n;
    // Written to the file as given. Blocks pass 0 for this and for nb_word_blocks, since both
    // describe the whole chunk.
    int32_t nb_tokens;
    int32_t nb_word_blocks;
    bool block;
};

bool put(FILE *f, int32_t v) { return qv_write_int32_t(f, v) != 0; }

// With zeros set, n zeros are written in place of the table, so the section keeps its length and
// the reader needs no special case.
bool put_table(FILE *f, const dl_tab *t, uint32_t first, uint32_t n, bool zeros = false)
{
    for (uint32_t i = 0; i < n; i++)
        if (!put(f, zeros ? 0 : at(t, first + i)))
            return false;
    return true;
}

// An empty run succeeds even when p is null, which is what a chunk without that string gives.
bool put_bytes(FILE *f, const unsigned char *p, uint64_t n)
{
    return n == 0 || (p != nullptr && fwrite(p, 1, n, f) == n);
}

// Writes the magic number, ids and counts, then global_terms, ft, fct and tdpos, then td, tocc, tc
// and extra, each behind its length, and last nb_word_blocks. read_qv_index_chunk_buff reads
// exactly this order. td_size only serves to measure a block and is not written.
int write_run(FILE *f, const qv_index_chunk *c, const term_run &r)
{
    const uint32_t n = r.n;
    uint64_t td_begin = 0, td_length = static_cast<uint64_t>(c->length_td);
    uint64_t tocc_begin = 0, tocc_length = static_cast<uint64_t>(c->length_tocc);
    if (r.block) {
        // The block's bytes are taken as one piece, so the lists of its terms must follow one
        // another in td. A run from term 2 with tdpos 40 and 55 and sizes 15 and 10 copies 25
        // bytes from offset 40 and writes tdpos 0 and 15.
        td_begin = n > 0 ? static_cast<uint32_t>(at(c->tdpos, r.first)) : 0;
        td_length = 0;
        tocc_length = 0;
        for (uint32_t i = 0; i < n; i++) {
            td_length += static_cast<uint32_t>(at(c->td_size, r.first + i));
            tocc_length += static_cast<uint32_t>(at(c->tocc_size, r.first + i));
        }
        // The positions of the run's terms follow one another in term order.
        for (uint32_t i = 0; i < r.first; i++)
            tocc_begin += static_cast<uint32_t>(at(c->tocc_size, i));
        // Postings of at most two numbers carry no positions, so the tocc section of such a block
        // is empty whatever tocc_size says.
        if (c->td_width <= 2)
            tocc_length = 0;
    }
    // Tested before the first byte goes out, in 64 bits so that the sums cannot wrap. The lengths
    // are stored as signed 32-bit numbers, hence the INT32_MAX limit.
    if (td_begin + td_length > (c->td != nullptr ? c->td->length : 0) ||
        tocc_begin + tocc_length > (c->tocc != nullptr ? c->tocc->length : 0) || td_length > INT32_MAX ||
        tocc_length > INT32_MAX)
        return 0;   // a record whose sizes disagree with its bytes is not written
    bool ok = put(f, QV_INDEX_CHUNK_MAGIC) && put(f, c->chunk_id) && put(f, r.nb_tokens) &&
              put(f, static_cast<int32_t>(n)) && put_table(f, c->global_terms, r.first, n) &&
              put_table(f, c->ft, r.first, n) && put_table(f, c->fct, r.first, n, c->td_width <= 2);
    // td_begin is 0 in the whole-record form, so there tdpos goes out unchanged.
    for (uint32_t i = 0; ok && i < n; i++)
        ok = put(f, static_cast<int32_t>(static_cast<uint32_t>(at(c->tdpos, r.first + i)) - td_begin));
    ok = ok && put(f, c->td_width) && put(f, static_cast<int32_t>(td_length)) &&
         put_bytes(f, bytes_of(c->td) + (c->td != nullptr ? td_begin : 0), td_length);
    // An empty section is a single 0 in place of its length. The per-term sizes are then left out
    // too, and the reader skips them on the same condition.
    if (ok && tocc_length > 0 && c->td_width > 2)
        ok = put(f, static_cast<int32_t>(tocc_length)) && put_table(f, c->tocc_size, r.first, n) &&
             put_bytes(f, bytes_of(c->tocc) + tocc_begin, tocc_length);
    else
        ok = ok && put(f, 0);
    // No producer fills tc or the extra section for blocks; the whole record carries them.
    if (ok && !r.block && c->length_tc > 0 && c->td_width > 3)
        ok = put(f, c->length_tc) && put_table(f, c->tc_per_term, 0, n) &&
             put_table(f, c->tc, 0, static_cast<uint32_t>(c->length_tc));
    else
        ok = ok && put(f, 0);
    // If length_extra exceeds the bytes held, the section is written as empty and the rest of the
    // chunk still goes out.
    if (ok && !r.block && c->length_extra > 0 && c->td_width > 2 && c->extra != nullptr &&
        static_cast<uint64_t>(c->length_extra) <= c->extra->length)
        ok = put(f, c->length_extra) && put_table(f, c->extra_per_term, 0, n) &&
             put_bytes(f, bytes_of(c->extra), static_cast<uint64_t>(c->length_extra));
    else
        ok = ok && put(f, 0);
    ok = ok && put(f, r.nb_word_blocks);
    return ok ? 1 : 0;
}

// Reading: counts are checked against the bytes left before anything is allocated.
struct reader {
    FILE *f;
    const char *function;
    // Once set it stays set: the later calls read nothing and return 0 or false. Callers can
    // therefore read a whole series of fields and test once at the end.
    bool failed = false;
    int32_t word()
    {
        int32_t v = 0;
        if (!failed && qv_try_read_int32_t(f, &v) == 0)
            fail();
        return failed ? 0 : v;
    }
    // Raises the error only for the first failure, so one damaged file gives one message.
    void fail()
    {
        if (!failed)
            CHUNK_RAISE(function, "Truncated or corrupt chunk file.\n");
        failed = true;
    }
    // A count of at most what remains (per entry `unit` bytes).
    uint32_t count(uint64_t unit)
    {
        // Refuses a negative count and one whose entries cannot fit in what is left. With unit 16
        // and 100 bytes left, 6 passes and 7 would need 112.
        const int32_t v = word();
        if (failed)
            return 0;
        // A negative result means that the remaining size is not known. A fixed limit of 1 << 30
        // bytes then bounds the allocation.
        const int64_t left = qv_remaining_bytes(f);
        if (v < 0 || (left >= 0 && static_cast<uint64_t>(v) * unit > static_cast<uint64_t>(left)) ||
            (left < 0 && static_cast<uint64_t>(v) * unit > (1ull << 30))) {
            fail();
            return 0;
        }
        return static_cast<uint32_t>(v);
    }
    // Fills the chunk's own table if it has one and creates it otherwise, so one chunk can be read
    // into again and again.
    bool table(dl_tab **t, uint32_t n)
    {
        if (failed)
            return false;
        if (*t == nullptr)
            *t = init_dl_tab(n + 1);
        if (*t == nullptr || dl_tab_adjust_size(*t, n + 1) == 0) {
            // Lack of memory sets the flag directly and skips fail(), whose message speaks of a
            // corrupt file.
            failed = true;
            return false;
        }
        if (n > 0 && qv_read_int32_array(f, get_pointer_dl_tab(*t), n) != n)
            fail();
        return !failed;
    }
    bool bytes(d_string **s, uint32_t n)
    {
        if (failed)
            return false;
        if (*s == nullptr)
            *s = init_d_string(n + 1);
        // The extra byte holds the closing zero, which is set after the read whether or not the
        // read succeeded.
        if (*s == nullptr || d_string_adjust_size(*s, static_cast<uint64_t>(n) + 1) == 0) {
            failed = true;
            return false;
        }
        if (n > 0 && fread((*s)->buff, 1, n, f) != n)
            fail();
        (*s)->length = failed ? 0 : n;
        (*s)->buff[(*s)->length] = 0;
        return !failed;
    }
};

}  // namespace

// All tables are allocated before the one test, so a failure at any of them releases the others
// together with the record. The result belongs to the caller and goes back through
// rm_qv_index_chunk.
qv_index_chunk *init_qv_index_chunk()
{
    auto *c = static_cast<qv_index_chunk *>(qv_alloc0(sizeof(qv_index_chunk)));
    if (c == nullptr)
        return nullptr;
    c->td_width = 2;
    c->global_terms = init_dl_tab(1000);
    c->ft = init_dl_tab(1000);
    c->tdpos = init_dl_tab(1000);
    c->td_size = init_dl_tab(1000);
    c->td = init_d_string(1000);
    c->fct = init_dl_tab(1000);
    c->tocc_size = init_dl_tab(1000);
    c->tocc = init_d_string(1000);
    c->tc = init_dl_tab(10);
    c->tc_per_term = init_dl_tab(10);
    c->extra = init_d_string(10);
    c->extra_per_term = init_dl_tab(10);
    if (c->global_terms == nullptr || c->ft == nullptr || c->tdpos == nullptr || c->td_size == nullptr ||
        c->td == nullptr || c->fct == nullptr || c->tocc_size == nullptr || c->tocc == nullptr || c->tc == nullptr ||
        c->tc_per_term == nullptr || c->extra == nullptr || c->extra_per_term == nullptr) {
        free_qv_index_chunk(c);
        return nullptr;
    }
    return c;
}

// Releases the record as well as its tables. It also serves the records of
// read_qv_index_chunk_global, where every table but global_terms is null.
void rm_qv_index_chunk(qv_index_chunk *c)
{
    if (c == nullptr)
        return;
    for (dl_tab *t : {c->global_terms, c->ft, c->tdpos, c->td_size, c->fct, c->tocc_size, c->tc, c->tc_per_term,
                      c->extra_per_term})
        free_dl_tab(t);
    free_d_string(c->td);
    free_d_string(c->tocc);
    free_d_string(c->extra);
    qv_free(c);
}

void free_qv_index_chunk(qv_index_chunk *c)
{
    rm_qv_index_chunk(c);
}

int write_qv_index_chunk(FILE *file, const qv_index_chunk *c)
{
    if (file == nullptr || c == nullptr || c->nb_terms < 0)
        return 0;
    // Starts at term 0 with all terms and block off, so td and tocc go out in full and tc and
    // extra may follow.
    return write_run(file, c, {0, static_cast<uint32_t>(c->nb_terms), c->nb_tokens, c->nb_word_blocks, false});
}

// Reads one chunk into an existing record, whose tables are reused. An absent or different magic
// number returns 0 without a message and leaves the record untouched. A later failure returns 0
// with the term count and all lengths set to 0. td_size is not in the file and keeps what it held
// before.
int read_qv_index_chunk_buff(qv_index_chunk *c, FILE *file)
{
    if (c == nullptr || file == nullptr)
        return 0;
    int32_t magic = 0;
    if (qv_try_read_int32_t(file, &magic) == 0 || magic != QV_INDEX_CHUNK_MAGIC)
        return 0;
    reader r{file, "read_qv_index_chunk_buff"};
    c->chunk_id = r.word();
    c->nb_tokens = r.word();
    // Each term has an entry of 4 bytes in four tables (global_terms, ft, fct, tdpos), which makes
    // 16 bytes a term.
    const uint32_t n = r.count(16);
    c->nb_terms = static_cast<int32_t>(n);
    r.table(&c->global_terms, n);
    r.table(&c->ft, n);
    r.table(&c->fct, n);
    r.table(&c->tdpos, n);
    c->td_width = r.word();
    // The flag is tested first because word() returns 0 after a failure, which would look like a
    // bad width.
    if (!r.failed && (c->td_width < 2 || c->td_width > 4))
        r.fail();
    const uint32_t length_td = r.count(1);
    c->length_td = static_cast<int32_t>(length_td);
    r.bytes(&c->td, length_td);
    const uint32_t length_tocc = r.count(1);
    c->length_tocc = static_cast<int32_t>(length_tocc);
    // A positions section is only accepted with a width above 2, the same condition under which
    // write_run produces one.
    if (length_tocc > 0) {
        if (!r.failed && c->td_width <= 2)
            r.fail();
        r.table(&c->tocc_size, n);
        r.bytes(&c->tocc, length_tocc);
    } else if (c->tocc != nullptr) {
        // Clears the positions left by an earlier chunk read into the same record.
        c->tocc->length = 0;
    }
    // Entries of tc are 32-bit numbers, so its length counts numbers, while the lengths of td,
    // tocc and extra count bytes.
    const uint32_t length_tc = r.count(4);
    c->length_tc = static_cast<int32_t>(length_tc);
    if (length_tc > 0) {
        if (!r.failed && c->td_width <= 3)
            r.fail();
        r.table(&c->tc_per_term, n);
        r.table(&c->tc, length_tc);
    }
    const uint32_t length_extra = r.count(1);
    c->length_extra = static_cast<int32_t>(length_extra);
    if (length_extra > 0) {
        if (!r.failed && c->td_width <= 2)
            r.fail();
        r.table(&c->extra_per_term, n);
        r.bytes(&c->extra, length_extra);
    }
    c->nb_word_blocks = r.word();
    // Each term's list must lie inside td.
    for (uint32_t i = 0; !r.failed && i < n; i++) {
        const int32_t p = at(c->tdpos, i);
        // A start equal to length_td is accepted, as an empty list at the very end has it.
        if (p < 0 || static_cast<uint32_t>(p) > length_td)
            r.fail();
    }
    if (r.failed) {
        // The tables may be half filled, so the counts are zeroed to keep a caller from walking
        // them.
        c->nb_terms = 0;
        c->length_td = c->length_tocc = c->length_tc = c->length_extra = 0;
        return 0;
    }
    return 1;
}

int save_qv_index_chunk(const char *path, const qv_index_chunk *c)
{
    qv_staged_file out;
    if (path == nullptr || !out.open(path)) {
        CHUNK_RAISE("save_qv_index_chunk", "I can't open %s for writing.\n", path != nullptr ? path : "");
        return 0;
    }
    if (write_qv_index_chunk(out.stream(), c) == 0) {
        // The staged file is discarded before the error is raised, so a partial chunk is never put
        // in place under path.
        out.discard();
        CHUNK_RAISE("save_qv_index_chunk", "I can't open %s for writing.\n", path);
        return 0;
    }
    return out.place() ? 1 : 0;
}

int get_chunk_build_qv_index(qv_index_chunk *c, const char *prefix, int32_t *counter)
{
    if (c == nullptr || prefix == nullptr || counter == nullptr)
        return 0;
    // With prefix "a" and a counter of 3 this opens "a.3.chunk".
    const std::string path = std::string(prefix) + "." + std::to_string(*counter) + ".chunk";
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return 0;
    const int ok = read_qv_index_chunk_buff(c, f);
    fclose(f);
    // The counter moves only after a good read. Repeated calls thus go through the chunks in order
    // and stay at the first one that is absent or unreadable.
    if (ok)
        ++*counter;
    return ok;
}

// Lists the chunk's numbers for each term without decoding td. Every print is tested, so the first
// write error ends the listing and gives 0.
int dump_qv_index_chunk(FILE *out, const qv_index_chunk *c)
{
    if (out == nullptr || c == nullptr)
        return 0;
    bool ok = fprintf(out, "CHUNK %d: %d tokens, %d terms, td_width %d, %d td bytes, %d tocc bytes\n", c->chunk_id,
                      c->nb_tokens, c->nb_terms, c->td_width, c->length_td, c->length_tocc) > 0;
    for (int32_t i = 0; ok && i < c->nb_terms; i++)
        ok = fprintf(out, "%d: term=%d ft=%d fct=%d tdpos=%d\n", i, at(c->global_terms, i), at(c->ft, i),
                     at(c->fct, i), at(c->tdpos, i)) > 0;
    return ok && fflush(out) == 0 ? 1 : 0;
}

namespace {

std::string block_path(const char *prefix, int32_t chunk_id, int32_t block)
{
    // Chunk 2, block 0 of prefix "a" becomes "a.chunk.2.block.0".
    return std::string(prefix) + ".chunk." + std::to_string(chunk_id) + ".block." + std::to_string(block);
}

int save_block(const char *prefix, const qv_index_chunk *c, uint32_t first, uint32_t n, int32_t block, int dump)
{
    const std::string path = block_path(prefix, c->chunk_id, block);
    qv_staged_file out;
    if (!out.open(path.c_str())) {
        CHUNK_RAISE("save_with_blocks_chunk", "I can't open %s for writing.\n", path.c_str());
        return 0;
    }
    // place() is reached only when the whole run was written; if either step fails, the staged
    // file is dropped.
    if (write_run(out.stream(), c, {first, n, 0, 0, true}) == 0 || !out.place()) {
        out.discard();
        CHUNK_RAISE("save_with_blocks_chunk", "I can't open %s for writing.\n", path.c_str());
        return 0;
    }
    // The text goes to its own file, with ".txt" added to the block's path. The block file is
    // already in place by then, so a failure here returns 0 but leaves the block behind.
    if (dump) {
        const std::string text = path + ".txt";
        qv_staged_file txt;
        if (!txt.open(text.c_str())) {
            CHUNK_RAISE("save_with_blocks_chunk", "I can't open %s for writing.\n", text.c_str());
            return 0;
        }
        bool ok = fprintf(txt.stream(), "BLOCK %d of chunk %d: %u terms from %u\n", block, c->chunk_id, n, first) > 0;
        // Terms are numbered as in the chunk, and tdpos is the chunk's own value and not the one
        // rebased for the block file.
        for (uint32_t i = first; ok && i < first + n; i++)
            ok = fprintf(txt.stream(), "%u: term=%d ft=%d fct=%d tdpos=%d td_size=%d tocc_size=%d\n", i,
                         at(c->global_terms, i), at(c->ft, i), at(c->fct, i), at(c->tdpos, i), at(c->td_size, i),
                         at(c->tocc_size, i)) > 0;
        if (!ok || !txt.place()) {
            CHUNK_RAISE("save_with_blocks_chunk", "I can't open %s for writing.\n", text.c_str());
            return 0;
        }
    }
    return 1;
}

}  // namespace

int save_with_blocks_chunk(const char *prefix, uint32_t block_size, qv_index_chunk *c, int32_t *last_block, int dump)
{
    if (prefix == nullptr || c == nullptr || c->nb_terms < 0)
        return 0;
    const uint32_t n = static_cast<uint32_t>(c->nb_terms);
    int32_t block = 0;
    uint32_t first = 0;
    // A chunk without terms still writes its block 0, so that the global file's last block
    // names a file and the merge of an empty collection reads an empty block.
    if (n == 0 && save_block(prefix, c, 0, 0, 0, dump) == 0)
        return 0;
    while (first < n) {
        // The estimate is kept in 64 bits and starts afresh for each block. With block_size 200,
        // width 2 and lists of 20 bytes it goes 152, 180, 208, so the block closes with two terms.
        uint64_t estimate = 152;
        uint32_t end = first;
        // Terms join while the estimate stays below the block size; the one that reaches it
        // closes the block, so every block holds at least one term.
        while (end < n) {
            estimate += static_cast<uint32_t>(at(c->td_size, end)) + 8;
            // Positions count only from width 3 on, matching what write_run puts into the block.
            if (c->td_width >= 3)
                estimate += static_cast<uint32_t>(at(c->tocc_size, end));
            end++;
            if (estimate >= block_size)
                break;
        }
        if (save_block(prefix, c, first, end - first, block, dump) == 0)
            return 0;
        first = end;
        // The number advances only when terms remain, so block ends as the number of the last
        // block and not as a count: three blocks leave 2.
        if (first < n)
            block++;
    }
    c->nb_word_blocks = block;
    if (last_block != nullptr)
        *last_block = block;
    // The global file comes last, after every block was saved, so the last block number in it
    // refers to a file that exists.
    return save_qv_index_chunk_global(prefix, c, block);
}

// Writes the magic number, the term count, the global term numbers and nb_word_blocks, in the
// order read_qv_index_chunk_global expects.
int write_qv_index_chunk_global(FILE *file, const qv_index_chunk *c)
{
    if (file == nullptr || c == nullptr || c->nb_terms < 0)
        return 0;
    const bool ok = put(file, QV_INDEX_CHUNK_MAGIC) && put(file, c->nb_terms) &&
                    put_table(file, c->global_terms, 0, static_cast<uint32_t>(c->nb_terms)) &&
                    put(file, c->nb_word_blocks);
    return ok ? 1 : 0;
}

int save_qv_index_chunk_global(const char *prefix, const qv_index_chunk *c, int32_t last_block)
{
    if (prefix == nullptr || c == nullptr)
        return 0;
    const std::string path = std::string(prefix) + ".chunk." + std::to_string(c->chunk_id) + ".global";
    qv_staged_file out;
    if (!out.open(path.c_str())) {
        CHUNK_RAISE("save_qv_index_chunk_global", "I can't open %s.\n", path.c_str());
        return 0;
    }
    // A shallow copy, made only to carry last_block without changing the caller's chunk. It shares
    // the tables with c and must not be released.
    qv_index_chunk copy = *c;
    copy.nb_word_blocks = last_block;
    if (write_qv_index_chunk_global(out.stream(), &copy) == 0 || !out.place()) {
        out.discard();
        CHUNK_RAISE("save_qv_index_chunk_global", "I can't open %s.\n", path.c_str());
        return 0;
    }
    return 1;
}

// Returns a new record that the caller releases with rm_qv_index_chunk. Unlike
// read_qv_index_chunk_buff, it raises an error on a wrong magic number.
qv_index_chunk *read_qv_index_chunk_global(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t magic = 0;
    if (qv_try_read_int32_t(file, &magic) == 0 || magic != QV_INDEX_CHUNK_MAGIC) {
        CHUNK_RAISE("read_qv_index_chunk_global", "Incorrect file type.\n");
        return nullptr;
    }
    reader r{file, "read_qv_index_chunk_global"};
    const uint32_t n = r.count(4);
    if (r.failed)
        return nullptr;
    // Zeroed memory leaves the tables that this file does not carry at null, which at() reads as 0
    // and the release relies on.
    auto *c = static_cast<qv_index_chunk *>(qv_alloc0(sizeof(qv_index_chunk)));
    if (c == nullptr)
        return nullptr;
    c->td_width = 2;
    c->nb_terms = static_cast<int32_t>(n);
    r.table(&c->global_terms, n);
    c->nb_word_blocks = r.word();
    // The number of the last block is 0 or more, since even a chunk without terms has its block 0.
    if (!r.failed && c->nb_word_blocks < 0)
        r.fail();
    if (r.failed) {
        rm_qv_index_chunk(c);
        return nullptr;
    }
    return c;
}

qv_index_chunk *load_qv_index_chunk_global(const char *prefix, int32_t chunk_id)
{
    if (prefix == nullptr)
        return nullptr;
    const std::string path = std::string(prefix) + ".chunk." + std::to_string(chunk_id) + ".global";
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        CHUNK_RAISE("load_qv_index_chunk_global", "I can't open %s.\n", path.c_str());
        return nullptr;
    }
    qv_index_chunk *c = read_qv_index_chunk_global(f);
    // Closed whether or not the read succeeded; a null from the reader is passed on, its
    // file-format error having been raised there.
    fclose(f);
    return c;
}
