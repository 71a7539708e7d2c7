/*
 * Builds a lookup from URL to document id in the constructor and answers later searches from its
 * own copies, without going back to the document table. Filling and searching share one bucket
 * function, so both must hash exactly the same bytes of a URL.
 */
#include "qvidx/qv_index/qv_index_url_table.h"

#include <algorithm>
#include <cstring>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index_url_hash.h"
#include "qvstd/d_string.h"

qv_index_url_table::qv_index_url_table(const qv_index_docs *docs)
{
    const uint32_t n = docs != nullptr ? docs->nb_docs : 0;
    // Clamping keeps the count within 32 bits, so the cast in bucket() loses nothing.
    buckets_.resize(std::clamp<uint64_t>(uint64_t{2} * n, 1, UINT32_MAX));
    urls_.resize(n);
    if (n == 0)
        return;
    d_string *info = init_d_string(256);
    if (info == nullptr) {
        ok_ = false;
        return;
    }
    for (uint32_t d = 0; d < n; d++) {
        if (!get_string_info_qv_index_docs(info, docs, d) || info->buff == nullptr)
            continue;
        std::string_view text(info->buff, std::strlen(info->buff));
        if (text.substr(0, 4) != "url=")
            continue;
        text.remove_prefix(4);
        // Without a line end, find gives npos and the whole rest is the URL.
        text = text.substr(0, text.find('\n'));
        urls_[d].assign(text);
        buckets_[bucket(text)].push_back(d);
    }
    free_d_string(info);
}

uint32_t qv_index_url_table::find(std::string_view url) const
{
    const std::vector<uint32_t> &list = buckets_[bucket(url)];
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (urls_[*it] == url)
            return *it;
    return QV_INDEX_DOCS_END;
}

uint32_t qv_index_url_table::bucket(std::string_view url) const
{
    return calc_url_hash_value_qv_index_n(url.data(), url.size(), static_cast<uint32_t>(buckets_.size()));
}

// "u <== f:a:b" gives u, f and a:b. The views point into text, which must outlive them; use out
// only after true, since a missing colon leaves url already set.
bool split_url_line_qv_index(std::string_view text, qv_index_url_line *out)
{
    const size_t arrow = text.find(" <== ");
    if (arrow == std::string_view::npos)
        return false;
    out->url = text.substr(0, arrow);
    const std::string_view rest = text.substr(arrow + 5);
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return false;
    out->field = rest.substr(0, colon);
    out->value = rest.substr(colon + 1);
    return true;
}
