// Document norms from the stored token streams.
#include "qvidx/qv_index/qv_index_post_process.h"

#include <cmath>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/binio.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

namespace {
const char kModule[] = "qvidx/qv_index/qv_index_build_containers";

// The whole file as int32 values; false when it does not open.
bool read_ints(const std::string &path, std::vector<int32_t> *out)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    const int64_t size = qv_remaining_bytes(file);
    // Whole 4-byte values only: a 10-byte file gives 2 values and its last 2 bytes are ignored. An
    // empty file gives an empty vector and still counts as read.
    out->assign(size > 0 ? static_cast<size_t>(size) / 4 : 0, 0);
    // A short read is reported as failure too, so a caller never works on a partly filled vector.
    const bool ok = qv_read_int32_array(file, out->data(), out->size()) == out->size();
    p_fclose(file);
    return ok;
}
}  // namespace

// Works document by document with one weight table shared by all of them. With 8 documents and a
// word of ft 2 that occurs twice in a document, the weight grows to 2 * ln(4) = 2.77 and adds its
// square, 7.69, to the norm.
int post_process_qv_index(qv_index *index, const char *prefix)
{
    if (QV_FAILED(index != nullptr) || QV_FAILED(prefix != nullptr) || QV_FAILED(index->docs != nullptr))
        return 0;
    if (index->index_type == nullptr || index->index_type->keep_texts == 0)
        return 1;
    qv_index_docs *docs = index->docs;
    const uint32_t n = docs->nb_docs;
    const uint32_t per_file = index->index_type->docs_per_text_file;
    if (docs->norms == nullptr && (docs->norms = init_df_tab(n + 1)) == nullptr)
        return 0;
    // A table left from an earlier call may be smaller than this document count, so it is resized
    // before the writes below.
    if (!df_tab_adapt_size(docs->norms, n + 1))
        return 0;
    // Zeroed before any file is opened, so a failure part way leaves 0 for the documents not
    // reached instead of old norms.
    for (uint32_t d = 0; d < n; ++d)
        set_at_df_tab(docs->norms, d, 0.0f);
    docs->has_norms = 1;
    const std::string p(prefix);
    std::vector<int32_t> txtpos, tokens;
    if (!read_ints(p + ".txtpos", &txtpos)) {
        QV_RAISE_AT(kModule, __LINE__, "post_process_qv_index", "Unable to  open %s for writing\n",
                    (p + ".txtpos").c_str());
        return 0;
    }
    // A starting size only; the loop grows both tables together when a larger word number turns
    // up.
    std::vector<float> weight(100000, 0.0f);
    std::vector<uint32_t> seen(100000, 0);   // document + 1 that last touched the word
    std::vector<uint32_t> touched;
    for (uint32_t d = 0; d < n; ++d) {
        // A kind without a file size keeps every document in text file 0.
        const bool new_file = per_file == 0 ? d == 0 : d % per_file == 0;
        if (new_file) {
            const std::string path = p + ".txt." + std::to_string(per_file == 0 ? 0 : d / per_file);
            if (!read_ints(path, &tokens)) {
                QV_RAISE_AT(kModule, __LINE__, "post_process_qv_index", "Unable to open %s for writing\n",
                            path.c_str());
                return 0;
            }
        }
        const bool last_of_file = d + 1 == n || (per_file != 0 && (d + 1) % per_file == 0);
        // Offsets come from outside: clamp them to the text file, never read past it.
        const size_t start = d < txtpos.size() ? static_cast<uint32_t>(txtpos[d]) : tokens.size();
        // The next document's offset counts from the start of its own text file, so it can't end
        // the last document of this one. With 1000 documents per file, document 999 runs to the
        // end of the tokens.
        size_t stop = last_of_file || d + 1 >= txtpos.size() ? tokens.size() : static_cast<uint32_t>(txtpos[d + 1]);
        stop = stop > tokens.size() ? tokens.size() : stop;
        touched.clear();
        for (size_t i = start; i < stop; ++i) {
            const auto w = static_cast<uint32_t>(tokens[i]);
            const int32_t ft = get_at_dl_tab(index->ft, w);
            if (ft <= 0)
                continue;   // no list, no weight (ln(N/0) would make the norm infinite)
            if (w >= weight.size()) {
                if (w >= 100000000)
                    continue;
                weight.resize(static_cast<size_t>(w) + 1, 0.0f);
                seen.resize(weight.size(), 0);
            }
            // Marking with d + 1 keeps 0 free for "not seen yet", so the table needs no clearing
            // between documents.
            if (seen[w] != d + 1) {
                seen[w] = d + 1;
                touched.push_back(w);
            }
            weight[w] += static_cast<float>(std::log(static_cast<double>(n) / ft));
        }
        float norm = 0.0f;
        for (uint32_t w : touched) {
            norm += weight[w] * weight[w];
            // Only the words this document touched are reset, which leaves the table all zero for
            // the next document without a sweep over it.
            weight[w] = 0.0f;
        }
        set_at_df_tab(docs->norms, d, norm == 0.0f ? 1e-15f : norm);
    }
    return 1;
}
