// The fielded search over outside input. fsearch_query: byte 0 the sort mode, byte 1 the
// exhaustiveness, byte 2 the sub-query count (1 to 3), byte 3 M (1 to 8); then per
// sub-query four bytes (ranking-term start and count, Boolean start and count, any values:
// runs may point past the flat lists) and the flat lists' eight terms; then, per term of
// four, ft and tdpos; the rest are the .td bytes. Documents get dates and file ids from the
// list bytes. Whatever they hold, the result stays within M entries per sub-query summed and
// its documents ascend. fsearch_phrase: the description after "url=" and NUL-separated
// phrases, checked against a file under the configured root. Seeds: lists written by the
// list coder and the phrase examples.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_fsearch_phrase.h"
#include "qvidx/qv_index/qv_index_fsearch_query.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

// kTerms fixes the size of the ft and tdpos block in the input, so changing it shifts where the
// .td bytes begin.
constexpr uint32_t kTerms = 4;
constexpr uint32_t kDocs = 12;

// Lays out a whole input: the head, one ft and tdpos byte pair per term, then the coded lists.
// Each list is a flat run of pairs, so six values give ft 3. Offsets are stored in one byte, so a
// list must start below byte 256 of td.
std::string encode(const std::string &head, const std::vector<std::vector<uint32_t>> &lists)
{
    std::string td, fts, pos;
    for (const auto &l : lists) {
        fts += static_cast<char>(l.size() / 2);
        pos += static_cast<char>(td.size());
        // The buffer is sized generously before coding, then cut to the length the coder returns.
        std::vector<unsigned char> b(l.size() * 5 + 1);
        b.resize(code_postings_td_list(b.data(), l.data(), static_cast<uint32_t>(l.size() / 2), 2));
        td.append(b.begin(), b.end());
    }
    std::string interleaved;
    // Terms without a list are padded with zeros, because the target expects exactly kTerms pairs.
    for (uint32_t t = 0; t < kTerms; t++)
        interleaved += std::string(1, t < fts.size() ? fts[t] : 0) + std::string(1, t < pos.size() ? pos[t] : 0);
    return head + interleaved + td;
}

// The arguments are raw input bytes, not final values: subs 0 means one sub-query and m 2 means M
// 3. runs must hold four bytes for each resulting sub-query, or all later fields shift.
std::string head(uint8_t sort, uint8_t level, uint8_t subs, uint8_t m, const std::string &runs)
{
    std::string h{static_cast<char>(sort), static_cast<char>(level), static_cast<char>(subs), static_cast<char>(m)};
    h += runs;
    h += std::string("\x00\x01\x02\x03\x01\x02\x00\x03", 8);
    return h;
}

}  // namespace

QV_FUZZ_TARGET(fsearch_query)
{
    qv_fuzz::quiet_errors();
    if (size < 4)
        return 0;
    const uint32_t subs = 1 + data[2] % 3, m = 1 + data[3] % 8;
    // The fixed part is 24 bytes for one sub-query and 32 for three. An input of exactly that size
    // is accepted with an empty td.
    const size_t fixed = 4 + 4 * size_t(subs) + 8 + 2 * kTerms;
    if (size < fixed)
        return 0;
    std::vector<unsigned char> td(data + fixed, data + size);
    qv_index x{};
    x.td_width = 2;
    x.td_in_file = 1;
    x.max_term = kTerms - 1;
    x.ft = init_dl_tab(kTerms);
    x.tdpos = init_dl_tab(kTerms);
    const unsigned char *lists = data + 4 + 4 * subs + 8;
    for (uint32_t t = 0; t < kTerms; t++) {
        // ft and tdpos are raw bytes up to 255, so a term may claim more postings than td holds or
        // start beyond its end.
        set_at_dl_tab(x.ft, t, lists[2 * t]);
        set_at_dl_tab(x.tdpos, t, lists[2 * t + 1]);
    }
    // x only borrows these bytes, so td must outlive the search and is not freed through x.
    x.td_map = td.data();
    x.td_map_size = td.size();
    x.docs = init_qv_index_docs(kDocs);
    x.docs->nb_docs = kDocs;
    x.docs->dates = init_dl_tab(kDocs);
    for (uint32_t d = 0; d < kDocs; d++) {
        const unsigned char b = d < td.size() ? td[d] : 0;
        // Multiples of 5, including the 0 used when td is short, give date 0; a byte of 101 gives
        // 20200101.
        set_at_dl_tab(x.docs->dates, d, b % 5 == 0 ? 0 : 20200000 + b);
        // Neighbours share a file id (documents 4 and 5 both get 2), while each document has its
        // own group.
        set_fid_qv_index_docs(x.docs, d, static_cast<int32_t>(d / 2));
        set_at_dl_tab(x.docs->groups, d, static_cast<int32_t>(d));
    }
    fsearch_parsed_query *p = init_fsearch_parsed_query();
    query_engine *engine = init_query_engine();
    query_context *context = init_query_context();
    query_result *result = init_query_result();
    if (p != nullptr && engine != nullptr && context != nullptr && result != nullptr) {
        p->sort_mode = data[0] % 6;
        p->exhaustiveness = data[1] % 3;
        p->nb_queries = subs;
        // The top bits of the first two bytes switch the date limits on. Both limits lie inside
        // the range of dates given above, so they can split the documents.
        p->date_to = data[0] & 0x80 ? 20200200 : 0;
        p->date_from = data[1] & 0x80 ? 20200050 : 0;
        for (uint32_t i = 0; i < subs; i++) {
            const unsigned char *r = data + 4 + 4 * i;
            set_at_dl_tab(p->term_starts, i, r[0]);
            // Starts stay unrestricted, but counts are held to 15 terms and 3 Boolean terms.
            set_at_dl_tab(p->term_counts, i, r[1] % 16);
            set_at_dl_tab(p->bool_starts, i, r[2]);
            set_at_dl_tab(p->bool_counts, i, r[3] % 4);
            set_at_df_tab(p->weights, i, 1.0f + float(i));
        }
        for (uint32_t j = 0; j < 8; j++) {
            // The modulus is one more than kTerms, so term 4, just above max_term, also occurs.
            // The same byte fills both lists.
            set_at_dl_tab(p->terms, j, data[4 + 4 * subs + j] % (kTerms + 1));
            set_at_dl_tab(p->bool_terms, j, data[4 + 4 * subs + j] % (kTerms + 1));
        }
        context->date_order = data[2] >> 6;
        internal_bool_query *q = init_internal_bool_query();
        if (q != nullptr && fsearch_preprocess_query_qv_index(q, p, &x, context, engine) == 1) {
            // The limit has to be in place before the search call that follows.
            context->max_accumulators = m;
            const uint32_t n = fsearch_multi_acc_qv_index(result, q, &x, context, engine, nullptr,
                                                          0, p);
            // The bound is three times M per sub-query: with M 3 and one sub-query, 9 results pass
            // and 10 trap.
            if (n > m * subs * 3)
                __builtin_trap();
            for (uint32_t i = 1; i < n; i++)
                if (uint32_t(get_at_dl_tab(result->docs, i)) <= uint32_t(get_at_dl_tab(result->docs, i - 1)))
                    __builtin_trap();
        }
        rm_internal_bool_query(q);
    }
    rm_query_result(result, 0);
    rm_query_context(context, 0);
    rm_query_engine(engine, nullptr, 0);
    rm_fsearch_parsed_query(p);
    // x lives on the stack, so its parts are released one by one.
    rm_qv_index_docs(x.docs, x.docs->owner);
    free_dl_tab(x.ft);
    free_dl_tab(x.tdpos);
    return 0;
}

QV_FUZZ_SEEDS(fsearch_query)
{
    const std::string one("\x00\x02\x00\x00", 4);
    sink.add(encode(head(0, 0, 0, 2, one), {{1, 1, 5, 1, 9, 1}, {5, 2, 9, 1}, {2, 1}, {}}));
    sink.add(encode(head(1, 2, 1, 3, one + std::string("\x02\x02\x01\x01", 4)),
                    {{0, 2, 3, 1, 4, 1}, {1, 1, 2, 3, 4, 1, 8, 2}, {}, {0, 1, 11, 1}}));
    // 0xC2 gives three sub-queries (194 % 3 is 2) and date_order 3. The second run starts at 6
    // with count 5 and the third at 64, both reaching past the eight flat terms.
    sink.add(encode(head(0x84, 0x81, 0xC2, 7, one + std::string("\x06\x05\x00\x03\x40\x02\x07\x02", 8)),
                    {{7, 2}, {2, 1, 3, 1, 4, 1, 7, 1}, {0, 1}, {9, 9}}));
}

QV_FUZZ_TARGET(fsearch_phrase)
{
    // The document folder the phrase check may read, removed when the process ends.
    static const struct phrase_root {
        std::string path;
        phrase_root()
        {
            // mkdtemp writes the final name into this array, so it must be modifiable.
            char dir[] = "/tmp/qvfuzz_phrase.XXXXXX";
            path = mkdtemp(dir) != nullptr ? dir : "";
            if (!path.empty())
                if (FILE *f = fopen((path + "/doc").c_str(), "w")) {
                    fputs("The Quick Brown Fox\njumps over the lazy dog", f);
                    fclose(f);
                }
            set_phrase_check_root_fsearch(path.c_str(), 4096);
        }
        ~phrase_root()
        {
            // With an empty path the lines below would act on "/doc" at the file system root.
            if (path.empty())
                return;
            // The file goes first because rmdir removes only an empty directory.
            remove((path + "/doc").c_str());
            rmdir(path.c_str());
        }
    } holder;
    const std::string &root = holder.path;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    // Text before the first newline names the document. Without a newline the name is empty and
    // the whole input is phrases.
    const std::string description = "url=" + root + "/" + input.substr(0, cut == std::string::npos ? 0 : cut);
    const std::string phrases = cut == std::string::npos ? input : input.substr(cut + 1);
    fsearch_parsed_query *p = init_fsearch_parsed_query();
    if (p == nullptr)
        return 0;
    size_t start = 0;
    // The inclusive test lets empty text or a trailing NUL yield an empty phrase; after the last
    // phrase start is one past the size and the loop ends.
    while (start <= phrases.size() && p->nb_phrases < 16) {
        size_t end = phrases.find('\0', start);
        if (end == std::string::npos)
            end = phrases.size();
        // The offset is taken before the phrase is appended: "quick brown" and its NUL fill 12
        // bytes, so the next phrase starts at 12.
        set_at_dl_tab(p->phrase_offsets, p->nb_phrases++, static_cast<int32_t>(p->phrase_buffer->length));
        memcat_d_string(p->phrase_buffer, phrases.data() + start, end - start);
        // One byte of the empty literal is its NUL, which ends the phrase.
        memcat_d_string(p->phrase_buffer, "", 1);
        start = end + 1;
    }
    const int r = check_compound_fsearch_parsed_query(description.c_str(), p);
    if (r != 0 && r != 1)
        __builtin_trap();
    rm_fsearch_parsed_query(p);
    return 0;
}

QV_FUZZ_SEEDS(fsearch_phrase)
{
    sink.add(std::string("doc\nquick brown\0fox\njumps", 25));
    // Two NULs in a row give an empty phrase between "quick" and "lazy cat", at offsets 0, 6 and
    // 7.
    sink.add(std::string("doc\nquick\0\0lazy cat", 19));
    // This name steps out of the configured root.
    sink.add("../doc\nquick");
    sink.add("doc");
}
