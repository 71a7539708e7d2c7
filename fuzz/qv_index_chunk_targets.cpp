// The on-disk build's chunk files from outside bytes: a block file read into a reused record
// and written again, a global file and the corpus statistics. The first byte picks the
// reader. Seeds: the writers' output of small records, and cut copies.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index_corpus_stat.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

// The remainder of the first byte by 3 picks the reader: 0 for a block, 1 for a global file, 2 for
// the corpus statistics. Only the block is written again after reading.
QV_FUZZ_TARGET(qv_index_chunk)
{
    if (size == 0)
        return 0;
    MemFile in(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        qv_index_chunk *c = init_qv_index_chunk();
        // The block reader fills a record made beforehand, which has to be freed whether or not
        // the read succeeds. The other two readers return their own record, which goes straight to
        // its release function.
        if (c != nullptr && read_qv_index_chunk_buff(c, in.get()) == 1) {
            FILE *out = tmpfile();
            if (out != nullptr) {
                (void)write_qv_index_chunk(out, c);
                fclose(out);
            }
        }
        free_qv_index_chunk(c);
        break;
    }
    case 1:
        rm_qv_index_chunk(read_qv_index_chunk_global(in.get()));
        break;
    default:
        rm_qv_index_corpus_stat(read_qv_index_corpus_stat(in.get()));
        break;
    }
    return 0;
}

QV_FUZZ_SEEDS(qv_index_chunk)
{
    qv_index_chunk *c = init_qv_index_chunk();
    if (c == nullptr)
        return;
    c->nb_terms = 2;
    c->td_width = 3;
    for (int i = 0; i < 2; i++) {
        set_at_dl_tab(c->global_terms, i, 1000000 + i);
        set_at_dl_tab(c->ft, i, 1);
        set_at_dl_tab(c->fct, i, 1);
        // A three-value posting takes 6 bytes, so the lists start at 0 and 6 and fill the 12 bytes
        // of td.
        set_at_dl_tab(c->tdpos, i, 6 * i);
        set_at_dl_tab(c->tocc_size, i, 1);
    }
    memcpy_d_string(c->td, "\x00\x01\x00\x00\x00\x00\x01\x01\x01\x00\x00\x00", 12);
    c->length_td = 12;
    memcpy_d_string(c->tocc, "\x00\x02", 2);
    c->length_tocc = 2;
    const std::string block = bytes_written([c](FILE *f) { return write_qv_index_chunk(f, c) == 1; });
    // The same record is written in both formats, so it can be freed only after this.
    const std::string global = bytes_written([c](FILE *f) { return write_qv_index_chunk_global(f, c) == 1; });
    free_qv_index_chunk(c);
    // The statistics live on the stack, so only the two tables are freed afterwards, not the
    // record itself.
    qv_index_corpus_stat stat{};
    stat.nb_words = 2;
    stat.df = init_dl_tab(3);
    stat.occ = init_dl_tab(3);
    stat.td_width = 3;
    stat.has_occ = 1;
    stat.nb_chunks = 1;
    const std::string cstat = bytes_written([&stat](FILE *f) { return write_qv_index_corpus_stat(f, &stat) == 1; });
    free_dl_tab(stat.df);
    free_dl_tab(stat.occ);
    // The order must follow the cases of the target, because the position in this array becomes
    // the first byte of the seed.
    const std::string kinds[] = {block, global, cstat};
    for (int k = 0; k < 3; k++) {
        sink.add(std::string(1, static_cast<char>(k)) + kinds[k]);
        sink.add(std::string(1, static_cast<char>(k)) + kinds[k].substr(0, kinds[k].size() / 2));
    }
}
