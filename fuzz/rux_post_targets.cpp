// Readers of the index's postings and contexts: the posting checker over a .toc and its term
// tables, and the context records of a .ctx. Seeds come from the writers.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvix/index/rux_context.h"
#include "qvix/index/rux_posting.h"
#include "qvqa/qa_result_concepts.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::bytes_written;

namespace {

// Input of the toc target (little-endian):
//   u8   contexts flag
//   u32  T terms (at most 256)
//   T × (u32 last document, u32 document frequency, u64 offset, u32 skip start)
//   u32  S skip words (at most 4096)
//   S × u64 skip words
//   the rest: the posting bytes
constexpr uint32_t kMaxTerms = 256;
constexpr uint32_t kMaxSkipWords = 4096;

// A cursor over the input that both targets below share. A failed take moves nothing and leaves
// the output untouched, so callers give up on the input at the first false.
struct reader {
    const uint8_t *p, *end;
    bool take(void *out, size_t n)
    {
        // Compares with the bytes left rather than computing p + n, which could point past the end
        // of the buffer.
        if (static_cast<size_t>(end - p) < n)
            return false;
        memcpy(out, p, n);   // the fuzz host is little-endian, as the layout
        p += n;
        return true;
    }
};

}  // namespace

QV_FUZZ_TARGET(toc_postings)
{
    reader in{data, data + size};
    uint8_t contexts;
    uint32_t nb_terms, nb_skips;
    // The count is bounded before it sizes the vectors, so a few input bytes cannot ask for a huge
    // allocation. The test order matters too: nb_terms is only read once its take has succeeded.
    if (!in.take(&contexts, 1) || !in.take(&nb_terms, 4) || nb_terms > kMaxTerms)
        return 0;
    std::vector<uint32_t> last(nb_terms), freq(nb_terms), skip_start(nb_terms);
    std::vector<uint64_t> offset(nb_terms);
    // Each term takes 20 bytes, 4 + 4 + 8 + 4, in the order the seed writer puts them.
    for (uint32_t t = 0; t < nb_terms; t++)
        if (!in.take(&last[t], 4) || !in.take(&freq[t], 4) || !in.take(&offset[t], 8) || !in.take(&skip_start[t], 4))
            return 0;
    if (!in.take(&nb_skips, 4) || nb_skips > kMaxSkipWords)
        return 0;
    std::vector<uint64_t> skips(nb_skips);
    for (uint32_t i = 0; i < nb_skips; i++)
        if (!in.take(&skips[i], 8))
            return 0;
    // An exact copy of the postings: the checker must stay inside it.
    std::vector<unsigned char> toc(in.p, in.end);
    // The view only points into the vectors, so they must stay alive and unresized until the last
    // check. Only the low bit of the flag byte counts: 2 means no contexts, 3 means contexts.
    rux_toc_view view{toc.data(), toc.size(), nb_terms, last.data(), freq.data(), offset.data(),
                      skip_start.data(), skips.data(), nb_skips, contexts & 1};
    // The result is not looked at: the terms are checked one by one even when the tables as a
    // whole were refused, so the term checker must hold up on its own.
    check_toc_rux(&view);
    for (uint32_t t = 0; t < nb_terms; t++)
        check_term_postings_rux(&view, t);
    return 0;
}

QV_FUZZ_SEEDS(toc_postings)
{
    for (int contexts : {0, 1}) {
        std::string tables;
        std::string toc = bytes_written([&](FILE *f) {
            rux_toc_writer *w = init_rux_toc_writer(f);
            if (w == nullptr)
                return false;
            // Parallel arrays, one entry per occurrence. The length passed, 1 + doc % 3, runs
            // through 1, 2 and 3, so it never exceeds the three entries here.
            const uint32_t positions[] = {0, 4, 9}, ordinals[] = {0, 0, 1}, paragraphs[] = {0, 0, 0};
            bool ok = true;
            // Term 1 gets 130 postings, for documents 0, 3, 6 up to 387. Terms 0 and 2 get none,
            // so the tables also hold terms without postings.
            for (uint32_t doc = 0; doc < 130 && ok; doc++)
                ok = add_posting_rux_toc_writer(w, 1, doc * 3, positions, ordinals, paragraphs, 1 + doc % 3,
                                                contexts) == 1;
            ok = ok && add_posting_rux_toc_writer(w, 3, 7, positions, ordinals, paragraphs, 2, contexts) == 1;
            ok = ok && finish_rux_toc_writer(w, 5) == 1;
            // Fills the tables outside the callback while the postings go to the file. They must
            // be copied before the writer that owns them is removed.
            auto put = [&](const void *v, size_t n) { tables.append(static_cast<const char *>(v), n); };
            const uint8_t flag = static_cast<uint8_t>(contexts);
            put(&flag, 1);
            put(&w->nb_terms, 4);
            for (uint32_t t = 0; t < w->nb_terms; t++) {
                // The writer keeps these as signed values, but their four bytes are copied
                // unchanged and the target reads them back as unsigned.
                const int32_t l = get_at_dl_tab(w->last_docs, t), d = get_at_dl_tab(w->doc_freqs, t),
                              s = get_at_dl_tab(w->skip_starts, t);
                const uint64_t o = get_at_dsz_tab(w->offsets, t);
                put(&l, 4), put(&d, 4), put(&o, 8), put(&s, 4);
            }
            // Narrowed to four bytes because the target reads this count as a u32.
            const auto words = static_cast<uint32_t>(w->nb_skip_words);
            put(&words, 4);
            for (uint32_t i = 0; i < words; i++) {
                const uint64_t word = get_at_dsz_tab(w->skips, i);
                put(&word, 8);
            }
            rm_rux_toc_writer(w);
            return ok;
        });
        // Joined only after bytes_written has returned, since its callback is what fills the
        // tables.
        sink.add(tables + toc);
    }
}

// Input of the ctx target (little-endian):
//   u8   context level
//   u32  D documents (at most 256), D × u64 first context
//   u32  C contexts (at most 1024), C × u64 offset
//   the rest: the P.ctx bytes
QV_FUZZ_TARGET(ctx_contexts)
{
    reader in{data, data + size};
    uint8_t level;
    uint32_t nb_docs, nb_contexts;
    if (!in.take(&level, 1) || !in.take(&nb_docs, 4) || nb_docs > kMaxTerms)
        return 0;
    // Sized by a count already checked, so this holds at most 256 entries, or 2048 bytes of input.
    std::vector<uint64_t> first(nb_docs);
    for (uint64_t &f : first)
        if (!in.take(&f, 8))
            return 0;
    if (!in.take(&nb_contexts, 4) || nb_contexts > kMaxSkipWords)
        return 0;
    std::vector<uint64_t> offsets(nb_contexts);
    for (uint64_t &o : offsets)
        if (!in.take(&o, 8))
            return 0;
    std::vector<unsigned char> ctx(in.p, in.end);
    // The level byte is passed on as it came, so the context reader meets all values from 0 to
    // 255, not just the 3 and 4 of the seeds.
    const rux_context_view view{level, nb_docs, first.data(), offsets.data(), nb_contexts, ctx.data(), ctx.size()};
    rux_context *c = init_rux_context();
    d_string *text = init_d_string(100);
    if (c != nullptr && text != nullptr)
        for (uint32_t doc = 0; doc < nb_docs; doc++)
            for (uint32_t cid = 0; cid < 3; cid++) {
                const char *fatal = nullptr;
                // The record is used only after a return of 1; after any other result its content
                // is not relied on.
                if (read_context_rux_context(c, doc, cid, &view, &fatal) == 1) {
                    to_trace_string_rux_context(text, c, nullptr, nullptr);
                    // A fresh result for each context, so concepts do not pile up from one read to
                    // the next.
                    qa_result_concepts concepts;
                    const rux_concept_filter all{1, nullptr, 0};
                    extract_concepts_rux_context(&concepts, c, doc, cid, &all, nullptr, nullptr);
                }
            }
    free_d_string(text);
    rm_rux_context(c, 0);
    return 0;
}

QV_FUZZ_SEEDS(ctx_contexts)
{
    for (int32_t level : {3, 4}) {
        std::string tables;
        std::string ctx = bytes_written([&](FILE *f) {
            rux_ctx_writer *w = init_rux_ctx_writer(f, level);
            rux_context *c = init_rux_context();
            // Either one may have been created without the other, so both are handed back before
            // giving up.
            if (w == nullptr || c == nullptr) {
                rm_rux_ctx_writer(w);
                rm_rux_context(c, 0);
                return false;
            }
            bool ok = true;
            for (uint32_t doc = 0; doc < 3 && ok; doc++) {
                // One record serves all three documents; without the clear, each would also carry
                // the tokens of those before it.
                clear_rux_context(c);
                // The token ids grow from 5 to 300 to 70000, numbers that need one, two and three
                // bytes, and one token carries a written form.
                ok = add_token_rux_context(c, 5 + doc, 0, 1, nullptr) == 1 &&
                     add_token_rux_context(c, 300, 1, 2, "Written") == 1 &&
                     add_token_rux_context(c, 70000, 0, 0, nullptr) == 1 && add_concept_rux_context(c, 1, 2, 9) == 1 &&
                     add_rux_ctx_writer(w, doc * 2, c) == 1;
            }
            // The contexts went to documents 0, 2 and 4, so the documents between them have none.
            ok = ok && finish_rux_ctx_writer(w, 6) == 1;
            auto put = [&](const void *v, size_t n) { tables.append(static_cast<const char *>(v), n); };
            const auto byte = static_cast<uint8_t>(level);
            put(&byte, 1);
            put(&w->nb_docs, 4);
            for (uint32_t d = 0; d < w->nb_docs; d++) {
                const uint64_t v = get_at_dsz_tab(w->first_contexts, d);
                put(&v, 8);
            }
            const auto count = static_cast<uint32_t>(w->nb_contexts);
            put(&count, 4);
            for (uint32_t i = 0; i < count; i++) {
                const uint64_t v = get_at_dsz_tab(w->offsets, i);
                put(&v, 8);
            }
            // Released only now, because the loops above still read the writer's tables.
            rm_rux_context(c, 0);
            rm_rux_ctx_writer(w);
            return ok;
        });
        sink.add(tables + ctx);
    }
}
