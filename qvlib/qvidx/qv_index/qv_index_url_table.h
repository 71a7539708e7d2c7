// Documents of a legacy index by URL, and the "<url> <== <field>:<value>" change lines that
// name them: what the Boolean-term updates and the main index patch read by URL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct qv_index_docs;

// The URL of every document whose info string begins with "url=" (up to its first line end),
// hashed into 2n buckets (at least one, so an empty index still has a table). A bucket lists
// ascending ids and is searched from its end, so the newest document of a URL is found first
// and many documents of one URL stay linear.
class qv_index_url_table {
  public:
    explicit qv_index_url_table(const qv_index_docs *docs);   // null docs: an empty table
    bool ok() const { return ok_; }   // false when memory ran out while it was filled
    uint32_t find(std::string_view url) const;   // the newest document of url, or QV_INDEX_DOCS_END
    size_t nb_buckets() const { return buckets_.size(); }

  private:
    uint32_t bucket(std::string_view url) const;
    std::vector<std::vector<uint32_t>> buckets_;
    std::vector<std::string> urls_;
    bool ok_ = true;
};

// "<url> <== <field>:<value>" split at the first " <== " and the first ":" after it; false
// when either is missing.
struct qv_index_url_line {
    std::string_view url, field, value;
};
bool split_url_line_qv_index(std::string_view text, qv_index_url_line *out);
