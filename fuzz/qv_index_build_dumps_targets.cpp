// The build's text dumps over outside block bytes: a block file read into a chunk record and
// dumped with and without positions, or read into the merge's block record and shown. The
// first byte picks which. Seeds: blocks of three- and four-value postings from the writer.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_index_build_dumps.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index_merge_blocks.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

// An even first byte reads the block into a chunk record and dumps it, an odd one reads it into
// the block inside a merge record and shows that. Both paths use the same reader, and nothing is
// dumped unless it returns 1.
QV_FUZZ_TARGET(qv_index_build_dumps)
{
    if (size == 0)
        return 0;
    qv_fuzz::quiet_errors();
    // The diagnostic sink is shared by the process, so the previous one is kept and put back at
    // the end. Any return added between the two calls would leave the silent sink in place.
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    if (data[0] % 2 == 0) {
        MemFile in(data + 1, size - 1);
        qv_index_chunk *c = init_qv_index_chunk();
        if (c != nullptr && in.get() != nullptr && read_qv_index_chunk_buff(c, in.get()) == 1) {
            if (FILE *out = tmpfile()) {
                (void)write_qv_index_chunk_dump(out, c, 0);
                (void)write_qv_index_chunk_dump(out, c, 1);
                fclose(out);
            }
        }
        free_qv_index_chunk(c);
    } else {
        MemFile in(data + 1, size - 1);
        qvic_record *record = init_qvic_record();
        if (record != nullptr && in.get() != nullptr && read_qv_index_chunk_buff(record->block, in.get()) == 1)
            display_block_record(record);
        rm_qvic_record(record);
    }
    set_qv_diag_sink(previous);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_build_dumps)
{
    for (int32_t width : {3, 4}) {
        qv_index_chunk *c = init_qv_index_chunk();
        if (c == nullptr)
            return;
        c->nb_terms = 2;
        c->td_width = width;
        // Bytes per posting: 10 with four values, 6 with three. The second term's list therefore
        // starts at 10 or 6, and the two lists fill the 20 or 12 bytes copied below.
        const int32_t posting = width == 4 ? 10 : 6;
        for (int i = 0; i < 2; i++) {
            set_at_dl_tab(c->global_terms, i, 1000000 + i);
            set_at_dl_tab(c->ft, i, 1);
            set_at_dl_tab(c->fct, i, 1);
            set_at_dl_tab(c->tdpos, i, posting * i);
            set_at_dl_tab(c->tocc_size, i, 1);
            set_at_dl_tab(c->tc_per_term, i, 3);
        }
        // Lengths are passed explicitly because the bytes contain zeros.
        if (width == 4)
            memcpy_d_string(c->td, "\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\x01\x01\x00\x00\x00\x03\x00\x00\x00",
                            20);
        else
            memcpy_d_string(c->td, "\x00\x01\x00\x00\x00\x00\x01\x01\x01\x00\x00\x00", 12);
        c->length_td = 2 * posting;
        memcpy_d_string(c->tocc, "\x00\x02", 2);
        c->length_tocc = 2;
        // Gives two groups of three entries, matching tc_per_term: 3, 1000001, 1000002, then 3,
        // 1000004, 1000005. With three-value postings length_tc stays 0, so the entries are not
        // counted.
        for (int k = 0; k < 6; k++)
            set_at_dl_tab(c->tc, k, k % 3 == 0 ? 3 : 1000000 + k);
        c->length_tc = width == 4 ? 6 : 0;
        const std::string block = bytes_written([c](FILE *f) { return write_qv_index_chunk(f, c) == 1; });
        free_qv_index_chunk(c);
        // Each block is seeded for both readers, whole and cut in half, which makes eight seeds
        // over the two widths.
        for (const char pick : {'\0', '\1'}) {
            sink.add(std::string(1, pick) + block);
            sink.add(std::string(1, pick) + block.substr(0, block.size() / 2));
        }
    }
}
