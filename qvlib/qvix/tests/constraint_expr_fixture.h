// A small hand-made index for the constraint-expression parsers: one document per virtual
// document, each with Boolean terms (field, value) and two integer fields, year and rank,
// with a router over its word table and field mapping.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qvix/index/field_mapping.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_router.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"

namespace qv_constraint_expr_test {

// Builds a complete index in memory from a list of Vdoc values, so that a parsed constraint set
// can be run against known documents. The SmallIndex constructor turns each field and value into a
// word with key, enters it in the word table with add, and lays the ids, urls and integers out as
// flat arrays. A test then parses through router() and mapping(), and passing tells which
// documents the set lets through. The pointers handed out stay owned by SmallIndex and end with
// it.
struct Vdoc {
    std::vector<std::pair<std::string, std::string>> bools;
    uint32_t year;
    uint32_t rank;
};

// Gives the document table arrays that outlive the constructor's vectors. An empty list still gets
// room for one element, so documents without any Boolean term have a real array behind them.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc0(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

class SmallIndex {
  public:
    explicit SmallIndex(const std::vector<Vdoc> &vdocs)
    {
        index_ = init_rux();
        index_->alph = init_rux_alph();
        mapping_ = init_field_mapping();
        add_int_field_field_mapping(mapping_, "year");
        add_int_field_field_mapping(mapping_, "rank");
        rux_docs *docs = init_rux_docs();
        std::vector<uint32_t> ids, zeros, dates, bool_starts, bool_ids, url_offsets, ints;
        std::string urls;
        for (uint32_t v = 0; v < vdocs.size(); ++v) {
            // Document v is virtual document v, so the same list serves as the mapping in both
            // directions.
            ids.push_back(v);
            zeros.push_back(0);
            dates.push_back(20200101);
            // Taken before the terms are appended, so it marks where this document's ids begin.
            // Documents with 2, 0 and 3 terms give starts 0, 2, 2; the end of the last run, 5, is
            // held only in nb_bool.
            bool_starts.push_back(static_cast<uint32_t>(bool_ids.size()));
            std::vector<uint32_t> b;
            for (const auto &[field, value] : vdocs[v].bools)
                b.push_back(add(key(field, value)));
            // Ids follow the order in which words were first added, not the order within a
            // document, so each run is sorted to be ascending.
            std::sort(b.begin(), b.end());
            bool_ids.insert(bool_ids.end(), b.begin(), b.end());
            url_offsets.push_back(static_cast<uint32_t>(urls.size()));
            // The closing zero is part of the stored bytes: "u0" and "u1" start at offsets 0 and
            // 3.
            urls += "u" + std::to_string(v) + '\0';
            // Year then rank must match the order in which the fields were added to the mapping.
            // Field f of document d is at 2 * d + f.
            ints.push_back(vdocs[v].year);
            ints.push_back(vdocs[v].rank);
        }
        docs->nb_docs = docs->nb_vdocs = static_cast<uint32_t>(vdocs.size());
        docs->sorted_until = static_cast<int32_t>(vdocs.size());
        docs->vdoc_of_doc = heap_copy(ids);
        docs->first_doc = heap_copy(ids);
        docs->field_of_doc = heap_copy(zeros);
        docs->dates = heap_copy(dates);
        docs->bool_starts = heap_copy(bool_starts);
        docs->bool_ids = heap_copy(bool_ids);
        docs->nb_bool = static_cast<uint32_t>(bool_ids.size());
        docs->url_offsets = heap_copy(url_offsets);
        docs->urls = heap_copy(std::vector<char>(urls.begin(), urls.end()));
        docs->urls_size = static_cast<uint32_t>(urls.size());
        docs->nb_int_fields = 2;
        docs->int_fields = heap_copy(ints);
        index_->docs = docs;
        router_ = init_rux_router();
        router_->alph = index_->alph;
        router_->fields = mapping_;
        engine_ = init_rux_engine();
    }
    ~SmallIndex()
    {
        // The router only borrows the word table and the mapping. Detaching them first leaves each
        // to be released once, through the index and the mapping's own call.
        router_->alph = nullptr;
        router_->fields = nullptr;
        rm_rux_router(router_, 0);
        rm_field_mapping(mapping_, 0);
        rm_rux_engine(engine_, 0);
        rm_rux(index_, 0);
    }
    // A copy would hold the same raw pointers and release them a second time.
    SmallIndex(const SmallIndex &) = delete;
    SmallIndex &operator=(const SmallIndex &) = delete;

    // The Boolean-term word of a field value.
    static std::string key(const std::string &field, const std::string &value)
    {
        d_string *out = init_d_string(16);
        get_boolean_term_ig_doc(out, field.c_str(), value.data(), static_cast<unsigned>(value.size()));
        std::string word = get_buff_d_string(out);
        free_d_string(out);
        return word;
    }
    uint32_t add(const std::string &word)
    {
        // The lookup takes a writable buffer, so the caller's constant word is copied first.
        std::string w = word;
        return get_id_rux_alph(index_->alph, w.data(), 1, 0, 1, nullptr);
    }
    // The word's id, QV_NONE when the table lacks it.
    uint32_t id(const std::string &word)
    {
        std::string w = word;
        return get_id_rux_alph(index_->alph, w.data(), 0, 0, 0, nullptr);
    }
    // The documents that pass, as a string of their numbers.
    std::string passing(rux_constraints *set)
    {
        // The numbers are joined without a separator, so the result is unambiguous only for up to
        // ten documents: 1 followed by 2 reads the same as 12.
        std::string out;
        for (uint32_t d = 0; d < index_->docs->nb_docs; ++d)
            if (apply_rux_constraints(nullptr, 0, set, d, 0, index_, engine_) == 1)
                out += std::to_string(d);
        return out;
    }
    rux_router *router() { return router_; }
    rux_engine *engine() { return engine_; }
    const field_mapping *mapping() { return mapping_; }

  private:
    rux *index_ = nullptr;
    field_mapping *mapping_ = nullptr;
    rux_router *router_ = nullptr;
    rux_engine *engine_ = nullptr;
};

}   // namespace qv_constraint_expr_test
