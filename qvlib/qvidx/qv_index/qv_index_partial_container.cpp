// The partial container: merged lists buffered and appended to the index's files.
#include "qvidx/qv_index/qv_index_partial_container.h"

#include <string>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index_merge_blocks.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvzp/vbyte.h"

namespace {
// Joins the lists that several chunks hold for one word into a single list and fills the index's
// per-term tables on the way. After init_partial_container, each add_pterm_partial_container call
// continues from last_term, last_doc and last_toccpos, so the lists of a word must arrive
// consecutively and with rising documents. td_total and tocc_total keep counting across flushes,
// which makes them offsets in the output files rather than in the buffers. place_partial_container
// writes no buffers, so a forced flush has to come before it.
const char kModule[] = "qvidx/qv_index/qv_index_build_containers";
constexpr uint32_t kNoTerm = 100000000;

int corrupt(const char *path, const char *what)
{
    QV_RAISE_AT(kModule, __LINE__, "add_pterm_partial_container", "Corrupt chunk file %s: %s.\n", path, what);
    return 0;
}

// Word numbers can skip ahead, so the table is first sized to hold index at.
bool set_at(dl_tab *table, uint32_t at, int32_t value)
{
    return dl_tab_adapt_size(table, at + 1) && set_at_dl_tab(table, at, value) != nullptr;
}

void append_vbyte(std::vector<unsigned char> *out, uint32_t value)
{
    unsigned char code[8];
    const uint32_t n = compress_one_long_alpha_byte_32(code, value);
    out->insert(out->end(), code, code + n);
}

// One posting of a block's td at p: false when it runs past end.
struct posting {
    uint32_t gap = 0, fdt = 0, toccpos = 0;
};
// width is the number of fields in a posting: 2 for gap and fdt, 3 adds a four-byte position, 4
// adds four more bytes that are stepped over. *p moves field by field, so after a false it may
// stand inside a posting.
bool decode(posting *out, const unsigned char **p, const unsigned char *end, uint32_t width)
{
    uint32_t n = decompress_one_long_alpha_byte_32_bounded(&out->gap, *p, end);
    if (n == 0)
        return false;
    *p += n;
    if ((n = decompress_one_long_alpha_byte_32_bounded(&out->fdt, *p, end)) == 0)
        return false;
    *p += n;
    if (width > 2) {
        if (end - *p < 4)
            return false;
        out->toccpos = static_cast<uint32_t>(qv_decode_le(*p, 4));
        *p += 4;
    }
    if (width > 3) {
        if (end - *p < 4)
            return false;
        *p += 4;
    }
    return true;
}

bool open_output(qv_staged_file *file, const std::string &path)
{
    if (file->open(path.c_str()))
        return true;
    QV_RAISE_AT(kModule, __LINE__, "init_partial_container", "Unable to open %s.\n", path.c_str());
    return false;
}

// The buffer is emptied even when the write fails; the flag keeps the failure until
// place_partial_container reports it.
void append_to(qv_staged_file *file, std::vector<unsigned char> *bytes, bool *failed)
{
    if (!bytes->empty() && fwrite(bytes->data(), 1, bytes->size(), file->stream()) != bytes->size())
        *failed = true;
    bytes->clear();
}
}  // namespace

int init_partial_container(partial_container *pc, const char *prefix, qv_index *index, uint32_t flush_bytes)
{
    pc->index = index;
    pc->flush_bytes = flush_bytes;
    pc->td.reserve(100000);
    const std::string p(prefix);
    // An unopenable output is reported: a merge into nowhere must not look like success.
    return open_output(&pc->td_file, p + ".td") && open_output(&pc->tocc_file, p + ".tocc") &&
           open_output(&pc->tc_file, p + ".tc") && open_output(&pc->tcx_file, p + ".tcx");
}

// The first gap of a block's list is the document number itself, so it is recoded against the last
// document already written. Documents 3, 7 from one chunk (gaps 3, 4) and 12, 15 from the next
// (gaps 12, 3) come out as 3, 4, 5, 3. A 0 may leave ft raised and part of the list buffered, so
// the merge cannot continue with this container afterwards.
int add_pterm_partial_container(partial_container *pc, const qvic_record *record, int positions, const char *path)
{
    const qv_index_chunk &b = *record->block;
    const auto t = static_cast<uint32_t>(record->chunk_term_id);
    const auto n = static_cast<uint32_t>(b.nb_terms);
    const uint32_t a = static_cast<uint32_t>(record->global_term_id);
    qv_index *index = pc->index;
    if (a >= kNoTerm)
        return corrupt(path, "word number out of range");
    if (positions && b.td_width < 3)
        return corrupt(path, "postings without positions");
    const auto width = static_cast<uint32_t>(b.td_width);
    const auto *td = reinterpret_cast<const unsigned char *>(b.td->buff);
    const unsigned char *td_end = td + static_cast<uint32_t>(b.length_td);
    const unsigned char *p = td + get_at_dl_tab(b.tdpos, t);
    const unsigned char *end = t + 1 < n ? td + get_at_dl_tab(b.tdpos, t + 1) : td_end;
    const int32_t ft = get_at_dl_tab(b.ft, t);
    // A new word starts its list at the current end of td. Were a word to come back after another
    // one, its counts would be reset and tdpos would lose the earlier part.
    if (a != pc->last_term) {
        if (!set_at(index->ft, a, 0) || !set_at(index->tdpos, a, static_cast<int32_t>(pc->td_total)) ||
            !set_at(index->lastdoc, a, 0) || (positions && !set_at(index->cf, a, 0)))
            return 0;
        pc->last_term = a;
        index->nb_terms++;
        if (a > index->max_term)
            index->max_term = a;
        pc->last_doc = 0;
        pc->last_toccpos = 0;
    }
    // Must be read before ft is raised. It lets a word's very first document be 0, which the test
    // against last_doc (also 0 then) would otherwise refuse.
    const bool first_of_term = get_at_dl_tab(index->ft, a) == 0;
    add_at_dl_tab(index->ft, a, ft);
    if (positions)
        add_at_dl_tab(index->cf, a, get_at_dl_tab(b.fct, t));
    uint32_t base = 0, h = 0;
    if (positions) {
        posting first;
        const unsigned char *q = td;
        if (!decode(&first, &q, td_end, width))
            return corrupt(path, "truncated posting");
        // base is the position of the block's first posting and h that of this term's first, so h
        // - base is where the term's bytes start in the block's tocc. With base 1000 and h 1040
        // they start at byte 40.
        base = first.toccpos;
        q = p;
        if (!decode(&first, &q, end, width))
            return corrupt(path, "truncated posting");
        h = first.toccpos;
        if (h < base)
            return corrupt(path, "positions before the block's");
    }
    uint32_t doc = 0;
    for (int32_t k = 0; k < ft; ++k) {
        posting post;
        if (!decode(&post, &p, end, width))
            return corrupt(path, "truncated posting");
        // A gap large enough to wrap the 32-bit sum gives a number below last_doc and is refused
        // by the same test.
        const uint32_t next = k == 0 ? post.gap : doc + post.gap;
        // Lists must rise strictly; a repeated or falling document would corrupt the gaps.
        if ((k > 0 || !first_of_term) && (next <= pc->last_doc || next < doc))
            return corrupt(path, "documents out of order");
        doc = next;
        const size_t before = pc->td.size();
        append_vbyte(&pc->td, doc - pc->last_doc);
        append_vbyte(&pc->td, post.fdt);
        if (positions) {
            if (post.toccpos < h)
                return corrupt(path, "positions out of order");
            // Moves the position from the block to the output file: 1052 with h 1040 and
            // tocc_total 500 becomes 512. tocc_total must stay fixed during the loop, so the
            // term's own bytes are added only after it.
            const uint32_t toccpos = post.toccpos - h + pc->tocc_total;
            append_vbyte(&pc->td, toccpos - pc->last_toccpos);
            pc->last_toccpos = toccpos;
        }
        pc->td_total += static_cast<uint32_t>(pc->td.size() - before);
        pc->last_doc = doc;
    }
    if (p != end)
        return corrupt(path, "list longer than its ft");
    set_at_dl_tab(index->lastdoc, a, static_cast<int32_t>(doc));
    if (positions) {
        // A block without tocc bytes leaves the reader's tocc sizes of an earlier block.
        const int32_t size = b.length_tocc > 0 ? get_at_dl_tab(b.tocc_size, t) : -1;
        // Held in 64 bits so that adding size cannot wrap past the bounds test.
        const uint64_t start = h - base;
        if (size < 0 || start + static_cast<uint32_t>(size) > static_cast<uint32_t>(b.length_tocc))
            return corrupt(path, "positions past the block");
        const auto *tocc = reinterpret_cast<const unsigned char *>(b.tocc->buff) + start;
        pc->tocc.insert(pc->tocc.end(), tocc, tocc + size);
        pc->tocc_total += static_cast<uint32_t>(size);
    }
    return 1;
}

// A flush may fall in the middle of a word's list: the gaps depend on last_doc and last_toccpos,
// not on the buffered bytes.
void flushes_partial_container(partial_container *pc, int positions, int force)
{
    const uint64_t held = pc->td.size() + (positions ? pc->tocc.size() : 0);
    if (!force && held < pc->flush_bytes)
        return;
    append_to(&pc->td_file, &pc->td, &pc->write_failed);
    if (positions)
        append_to(&pc->tocc_file, &pc->tocc, &pc->write_failed);
    pc->td_flushed = pc->td_total;
    pc->tocc_flushed = pc->tocc_total;
}

int place_partial_container(partial_container *pc)
{
    bool ok = !pc->write_failed;
    qv_staged_file *files[] = {&pc->td_file, &pc->tocc_file, &pc->tc_file, &pc->tcx_file};
    // finish() stands first so that it runs for every file even after a failure, while the loop
    // below stops at the first one. No file is placed unless all four finished. The message names
    // the td file whichever one failed.
    for (qv_staged_file *file : files)
        ok = file->finish() && ok;
    for (qv_staged_file *file : files)
        ok = ok && file->place();
    if (!ok)
        QV_RAISE_AT(kModule, __LINE__, "flushes_partial_container", "Unable to write %s.\n", pc->td_file.final_path());
    return ok ? 1 : 0;
}
