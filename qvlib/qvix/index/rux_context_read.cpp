// rux_context: reading one context back from P.ctx, every field bounded by the record's
// extent in the offset tables, and building its formatted form.
#include <cstdlib>
#include <cstring>

#include "qvix/index/rux.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_error_log.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_fatal.h"
#include "qvzp/vbyte.h"

namespace {

// Gives 0, so a reader can raise the error and leave in one return statement.
int corrupted_index()
{
    QV_RAISE(QV_ERR_ERROR, "corrupted index\n");
    return 0;
}

// Tells the wrapper that a message waits in *fatal; a plain 0 means there is no message for the
// wrapper to deliver.
constexpr int FATAL = -1;

// The record's bytes [*begin, *end) in P.ctx, or false when the tables or the file do not hold it.
bool record_extent(const rux_context_view *v, uint32_t doc, uint32_t cid, const unsigned char **begin,
                   const unsigned char **end)
{
    // The second test keeps the subtraction from wrapping, and subtracting avoids a sum that
    // could. With 10 contexts and a first of 7, cid 0 to 2 pass and 3 fails.
    if (doc >= v->nb_docs || v->first_contexts[doc] >= v->nb_contexts || cid >= v->nb_contexts - v->first_contexts[doc])
        return false;
    const uint64_t at = v->first_contexts[doc] + cid;
    const uint64_t start = v->offsets[at];
    // The last context ends with the file.
    const uint64_t stop = at + 1 < v->nb_contexts ? v->offsets[at + 1] : v->ctx_length;
    // An empty record (stop equal to start) passes here; the caller's four-byte minimum turns it
    // away.
    if (start >= v->ctx_length || stop < start || stop > v->ctx_length)
        return false;
    *begin = v->ctx + start;
    *end = v->ctx + stop;
    return true;
}

}  // namespace

int read_context_rux_context(rux_context *c, uint32_t doc, uint32_t cid, const rux_context_view *v,
                             const char **fatal)
{
    auto end_with = [fatal](const char *message) {
        *fatal = message;
        return FATAL;
    };
    if (v->level < RUX_CONTEXT_CONCEPTS)
        return end_with("not enough context level\n");
    const unsigned char *p, *stop;
    // The order matters: p and stop are set only when record_extent succeeds.
    if (!record_extent(v, doc, cid, &p, &stop) || stop - p < 4)
        return corrupted_index();
    // A length in bytes, not a number of terms. With 9 here, the terms fill bytes 4 to 12 of the
    // record and the concept count starts at byte 13.
    const auto term_bytes = static_cast<int32_t>(qv_decode_le(p, 4));
    p += 4;
    // A stored value with its top bit set turns negative and is refused; the second test keeps
    // terms_end within the record.
    if (term_bytes < 0 || term_bytes > stop - p)
        return corrupted_index();
    const unsigned char *const terms_end = p + term_bytes;

    // Cleared only once the header has passed, so earlier failures leave c untouched, while later
    // ones leave it partly filled.
    clear_rux_context(c);
    c->level = v->level;
    while (p < terms_end) {
        uint64_t term;
        // Bounded by terms_end rather than stop, so a damaged last term cannot take bytes from the
        // concept section.
        const uint32_t n = decompress_one_long_alpha_byte_64_bounded(&term, p, terms_end);
        if (n == 0)
            return corrupted_index();
        // A provisional case class; the case section, when the record has one, overwrites it
        // below.
        if (!add_token_rux_context(c, static_cast<uint32_t>(term), 0, RUX_CASE_AS_STORED, nullptr))
            return 0;
        p += n;
    }
    // As many concept entries as fit before the record's end.
    uint64_t announced = 0;
    if (p < stop) {
        const uint32_t n = decompress_one_long_alpha_byte_64_bounded(&announced, p, stop);
        if (n == 0)
            return end_with("context corrupted\n");
        p += n;
    }
    for (uint64_t k = 0; k < announced; k++) {
        uint64_t entry[3];
        // q runs ahead through the three fields and p follows only after the entry is stored. A
        // huge announced count cannot run past the record, because the bytes give out first.
        const unsigned char *q = p;
        bool whole = true;
        for (uint64_t &field : entry) {
            const uint32_t n = decompress_one_long_alpha_byte_64_bounded(&field, q, stop);
            if (n == 0) {
                whole = false;
                break;
            }
            q += n;
        }
        if (!whole)
            return end_with("context corrupted\n");
        if (!add_concept_rux_context(c, static_cast<uint32_t>(entry[0]), static_cast<uint32_t>(entry[1]),
                                     static_cast<uint32_t>(entry[2])))
            return 0;
        p = q;
    }
    if (p < stop) {
        uint32_t written = 0;
        // The section stores no count of its own: it holds one class per token read above.
        for (uint32_t i = 0; i < c->nb_tokens; i++) {
            uint64_t case_class;
            const uint32_t n = decompress_one_long_alpha_byte_64_bounded(&case_class, p, stop);
            if (n == 0)
                return end_with("context wrong\n");
            p += n;
            set_at_dl_tab(c->case_classes, i, static_cast<int32_t>(case_class));
            written += case_class == RUX_CASE_WRITTEN;
        }
        while (p < stop) {
            const auto *nul = static_cast<const unsigned char *>(memchr(p, 0, static_cast<size_t>(stop - p)));
            if (nul == nullptr)
                return end_with("context wrong\n");   // a form without its end
            if (!d_strings_add_str_with_length(c->written_forms, reinterpret_cast<const char *>(p),
                                               static_cast<uint32_t>(nul - p)))
                return 0;
            c->nb_written_forms++;
            p = nul + 1;
        }
        // The string forms take one written form per RUX_CASE_WRITTEN token, in order, so a
        // surplus or a shortage would pair words with the wrong tokens.
        if (c->nb_written_forms != written)
            return end_with("context wrong\n");
    }
    return format_rux_context(c);
}

int extract_context_from_view_rux_context(rux_context *c, uint32_t doc, uint32_t cid, const rux_context_view *v)
{
    const char *fatal = nullptr;
    const int read = read_context_rux_context(c, doc, cid, v, &fatal);
    if (read == FATAL) {
        qv_fatal_unless_trapped("%s", fatal);
        return 0;
    }
    return read;
}

int extract_context_rux_context(rux_context *c, uint32_t doc, uint32_t cid, const rux *index, rux_engine *)
{
    // A null table goes in with a size of 0, which makes record_extent refuse the lookup before it
    // reads through that pointer.
    rux_context_view view{index->context_level,
                          index->context_offsets != nullptr ? get_nb_docs_rux(index) : 0,
                          index->context_offsets,
                          index->context_table,
                          index->context_table != nullptr ? index->nb_context_table : 0,
                          index->ctx,
                          index->ctx != nullptr ? index->ctx_length : 0};
    return extract_context_from_view_rux_context(c, doc, cid, &view);
}
