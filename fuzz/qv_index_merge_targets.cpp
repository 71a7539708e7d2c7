// Block files of the on-disk index build, as the chunk merge reads them: the bytes are a
// chunk's global file followed by one of its blocks, read and checked as the merge does
// (word numbers bounded as a word table of 2^21 numbers bounds them) and, when they pass,
// every term is merged into a partial container (plain and with positions) over a scratch
// index. Seeds: blocks laid out as stage 1 writes them, plain and with positions, one cut
// short, and a global file and block written by the build's chunk writers.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_chunk_merge.h"
#include "qvidx/qv_index/qv_index_merge_blocks.h"
#include "qvidx/qv_index/qv_index_partial_container.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvzp/vbyte.h"

namespace {

std::string le32(int32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return out;
}

std::string vb(uint32_t v)
{
    unsigned char code[8];
    const uint32_t n = compress_one_long_alpha_byte_32(code, v);
    return std::string(reinterpret_cast<char *>(code), n);
}

// Two terms: 1000001 in documents 0 and 3, 1000002 in document 3; positions 1, 4 / 2 / 0.
std::string sample_block(bool positions)
{
    const int32_t width = positions ? 3 : 2;
    std::string td0 = vb(0) + vb(2), td1;
    if (positions)
        td0 += le32(0);
    td0 += vb(3) + vb(1);
    if (positions)
        td0 += le32(2);
    td1 = vb(3) + vb(1);
    if (positions)
        td1 += le32(3);
    const std::string tocc = vb(1) + vb(3) + vb(2) + vb(0);
    std::string out = le32(QV_INDEX_CHUNK_MAGIC) + le32(0) + le32(0) + le32(2) + le32(1000001) + le32(1000002) +
                      le32(2) + le32(1) + le32(positions ? 3 : 0) + le32(positions ? 1 : 0) + le32(0) +
                      le32(static_cast<int32_t>(td0.size())) + le32(width) +
                      le32(static_cast<int32_t>(td0.size() + td1.size())) + td0 + td1;
    if (positions)
        out += le32(static_cast<int32_t>(tocc.size())) + le32(3) + le32(1) + tocc;
    else
        out += le32(0);
    return out + le32(0) + le32(0) + le32(0);
}

}  // namespace

QV_FUZZ_TARGET(qv_index_chunk_block)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::MemFile in(data, size);
    qvic_record *record = init_qvic_record();
    if (record == nullptr)
        return 0;
    record->global = read_qv_index_chunk_global(in.get());
    const bool read = record->global != nullptr && check_qvic_global(record->global, 1u << 21, "fuzz") &&
                      read_qvic_block(record, in.get(), "fuzz");
    if (!read) {
        rm_qvic_record(record);
        return 0;
    }
    char dir[] = "/tmp/qvfuzz_merge.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        rm_qvic_record(record);
        return 0;
    }
    const std::string prefix = std::string(dir) + "/m";
    for (int positions = 0; positions < 2; ++positions) {
        qv_index *index = init_qv_index();
        if (index == nullptr)
            break;
        index->ft = init_dl_tab(16);
        index->cf = init_dl_tab(16);
        index->tdpos = init_dl_tab(16);
        index->lastdoc = init_dl_tab(16);
        {
            partial_container pc;
            if (init_partial_container(&pc, prefix.c_str(), index, 64)) {
                for (int32_t t = 0; t < record->block->nb_terms; ++t) {
                    record->chunk_term_id = t;
                    record->global_term_id = get_at_dl_tab(record->block->global_terms, static_cast<uint32_t>(t));
                    if (!add_pterm_partial_container(&pc, record, positions, "fuzz"))
                        break;
                    flushes_partial_container(&pc, positions, 0);
                }
                flushes_partial_container(&pc, positions, 1);
                place_partial_container(&pc);
            }
        }
        rm_qv_index(index, 0);
    }
    for (const char *suffix : {".td", ".tocc", ".tc", ".tcx"})
        unlink((prefix + suffix).c_str());
    rmdir(dir);
    rm_qvic_record(record);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_chunk_block)
{
    // The sample's global file: its two words, one block.
    const std::string global = le32(QV_INDEX_CHUNK_MAGIC) + le32(2) + le32(1000001) + le32(1000002) + le32(0);
    sink.add(global + sample_block(false));
    sink.add(global + sample_block(true));
    const std::string cut = sample_block(true);
    sink.add(global + cut.substr(0, cut.size() / 2));
    // A block from the build's own writer: two terms with positions.
    qv_index_chunk *c = init_qv_index_chunk();
    if (c == nullptr)
        return;
    c->nb_terms = 2;
    c->td_width = 3;
    for (int i = 0; i < 2; i++) {
        set_at_dl_tab(c->global_terms, static_cast<uint32_t>(i), 1000000 + i);
        set_at_dl_tab(c->ft, static_cast<uint32_t>(i), 1);
        set_at_dl_tab(c->fct, static_cast<uint32_t>(i), 1);
        set_at_dl_tab(c->tdpos, static_cast<uint32_t>(i), 6 * i);
        set_at_dl_tab(c->tocc_size, static_cast<uint32_t>(i), 1);
    }
    memcpy_d_string(c->td, "\x00\x01\x00\x00\x00\x00\x01\x01\x01\x00\x00\x00", 12);
    c->length_td = 12;
    memcpy_d_string(c->tocc, "\x00\x02", 2);
    c->length_tocc = 2;
    sink.add(qv_fuzz::bytes_written([c](FILE *f) {
        return write_qv_index_chunk_global(f, c) == 1 && write_qv_index_chunk(f, c) == 1;
    }));
    free_qv_index_chunk(c);
}
