// Small indexes made by hand for the term iterator tests: each document is a text whose
// words take positions 0, 1, 2 ... and where "|" starts the next context (sentence). The
// index is either a loaded-looking one (postings in a block of exactly their size, so the
// sanitizer sees any read past them) or a live builder holding the same postings.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_source.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_posting.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/vterm.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace vterm_test {

// Turns short texts into an index and walks term iterators over it. The constructor numbers words
// and documents, keeps the occurrences in postings_, writes them through the toc writer and reads
// the bytes back into a block the index points to. On request it then repacks those bytes as chunk
// records for a builder. Expected answers come from postings_, not from the written bytes, so they
// still hold after a test swaps the bytes. The two walk helpers return docs in ascending order,
// ready to compare with those answers.
template <class T>
T *heap_copy(const std::vector<T> &values)
{
    // An empty vector still gets a block of one element, whose content is not set. The caller owns
    // the block.
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

struct Doc {
    std::string text;     // words; "|" starts the next context
    uint32_t field = 0;
};

// Docs are numbered straight through all vdocs: vdocs holding 2, 1 and 2 docs own docs 0-1, 2 and
// 3-4.
struct Vdoc {
    uint32_t date = 0;
    std::vector<Doc> docs;
};

// A new context raises cid but does not restart pos: "new york | york" gives york (1, 0) and (2,
// 1).
struct Occurrence {
    uint32_t pos;
    uint32_t cid;
};

class TestIndex {
  public:
    // extra: words put in the word table without postings.
    TestIndex(const std::vector<Vdoc> &vdocs, int32_t context_level = 0, bool builder = false,
              const std::vector<std::string> &extra = {})
    {
        index_ = init_rux();
        index_->alph = init_rux_alph();
        index_->context_level = context_level;
        docs_ = init_rux_docs();
        std::vector<uint32_t> vdoc_of_doc, field_of_doc, first_doc, url_offsets, dates, bool_starts;
        // The leading zero byte keeps offset 0 for an empty string, so the first url starts at 1
        // and, "u0" taking three bytes, the second at 4.
        std::string urls(1, '\0');
        std::vector<std::map<uint32_t, std::vector<Occurrence>>> per_doc;
        for (uint32_t v = 0; v < vdocs.size(); v++) {
            // Taken before this vdoc's docs are added, so it is the number of its first doc.
            first_doc.push_back(static_cast<uint32_t>(vdoc_of_doc.size()));
            url_offsets.push_back(static_cast<uint32_t>(urls.size()));
            urls += "u" + std::to_string(v);
            urls += '\0';
            dates.push_back(vdocs[v].date);
            bool_starts.push_back(0);
            for (const Doc &d : vdocs[v].docs) {
                vdoc_of_doc.push_back(v);
                field_of_doc.push_back(d.field);
                std::map<uint32_t, std::vector<Occurrence>> terms;
                std::istringstream words(d.text);
                std::string word;
                uint32_t pos = 0, cid = 0;
                while (words >> word) {
                    if (word == "|") {
                        cid++;
                        continue;
                    }
                    terms[id(word)].push_back({pos++, cid});
                }
                per_doc.push_back(terms);
            }
        }
        // Must come before nb_ids is read below, so that these words too get an (empty) list in
        // postings_.
        for (const std::string &w : extra)
            id(w);
        docs_->nb_docs = static_cast<uint32_t>(vdoc_of_doc.size());
        docs_->nb_vdocs = static_cast<uint32_t>(vdocs.size());
        docs_->sorted_until = static_cast<int32_t>(docs_->nb_docs);
        docs_->vdoc_of_doc = heap_copy(vdoc_of_doc);
        docs_->field_of_doc = heap_copy(field_of_doc);
        docs_->first_doc = heap_copy(first_doc);
        docs_->url_offsets = heap_copy(url_offsets);
        docs_->urls = heap_copy(std::vector<char>(urls.begin(), urls.end()));
        docs_->urls_size = static_cast<uint32_t>(urls.size());
        // Every vdoc's info offset is 0, the single zero byte of infos.
        docs_->info_offsets = heap_copy(std::vector<uint64_t>(first_doc.size(), 0));
        docs_->infos = heap_copy(std::vector<char>(1, '\0'));
        docs_->infos_size = 1;
        docs_->dates = heap_copy(dates);
        docs_->bool_starts = heap_copy(bool_starts);
        docs_->bool_ids = heap_copy(std::vector<uint32_t>(1, 0));

        const uint32_t nb_terms = index_->alph->nb_ids;
        postings_.assign(nb_terms, {});
        // Docs are visited in ascending order, which leaves each term's list ascending; docs_of
        // and write_postings rely on that.
        for (uint32_t d = 0; d < per_doc.size(); d++)
            for (const auto &[term, occurrences] : per_doc[d])
                postings_[term].push_back({d, occurrences});
        // Comes first in both forms, since become_builder cuts its records out of the tables and
        // bytes written here.
        write_postings(context_level >= 1);
        if (builder)
            become_builder(context_level);
        else
            index_->docs = docs_;
    }
    ~TestIndex()
    {
        // The bytes belong to toc_, which frees them itself, so the index lets go of them before
        // it is removed.
        index_->toc = nullptr;
        // In the builder form, what become_builder allocated for the tables is released here and
        // the pointers cleared before rm_rux runs. docs_ is removed by hand because index_->docs
        // was not set to it.
        if (index_->builder != nullptr) {
            rux_builder *b = index_->builder;
            rm_long_list_set(b->chunk_records);
            b->chunk_records = nullptr;
            qv_free(b->term_df);
            qv_free(b->term_last_doc);
            b->term_df = b->term_last_doc = nullptr;
            b->docs = nullptr;
            rm_rux_docs(docs_, 0);
        }
        rm_rux(index_, 0);
        rm_rux_router(router_, 0);
    }
    TestIndex(const TestIndex &) = delete;
    TestIndex &operator=(const TestIndex &) = delete;

    rux *get() const { return index_; }
    rux_docs *docs() const { return docs_; }
    uint32_t id(const std::string &word)
    {
        std::string copy(word);
        return get_id_rux_alph(index_->alph, copy.data(), 1, 0, 1, nullptr);
    }
    // A router over the index's word table (no tokenizer).
    rux_router *router()
    {
        if (router_ == nullptr) {
            router_ = init_rux_router();
            // The index and the router now both hold the word table, and the destructor removes
            // both, so the count goes up by one for the router.
            index_->alph->count++;
            router_->alph = index_->alph;
        }
        return router_;
    }
    // The docs of a term, ascending, and its occurrences per doc, as written.
    std::vector<uint32_t> docs_of(const std::string &word)
    {
        // The word must be one the constructor was given: postings_ is sized once, there, and
        // indexed by id without a check.
        std::vector<uint32_t> out;
        for (const auto &p : postings_[id(word)])
            out.push_back(p.first);
        return out;
    }
    const std::vector<Occurrence> &occurrences(const std::string &word, uint32_t doc)
    {
        for (const auto &p : postings_[id(word)])
            if (p.first == doc)
                return p.second;
        // Static, so the reference returned for a doc without the word stays valid after the call.
        static const std::vector<Occurrence> none;
        return none;
    }
    // Replaces the posting file by other bytes (the tables stay as they are).
    void set_toc(const std::string &bytes)
    {
        // This assignment frees the former block, so a pointer kept into it is dead. The new block
        // has one zero byte more than toc_length counts.
        toc_ = std::make_unique<unsigned char[]>(bytes.size() + 1);
        std::memcpy(toc_.get(), bytes.data(), bytes.size());
        index_->toc = toc_.get();
        index_->toc_length = bytes.size();
    }
    std::string toc() const { return std::string(reinterpret_cast<const char *>(index_->toc), index_->toc_length); }

  private:
    void write_postings(int contexts)
    {
        FILE *out = tmpfile();
        rux_toc_writer *w = init_rux_toc_writer(out);
        // Terms go in by ascending id and docs ascending within a term. A term without postings
        // adds nothing here, but is still counted in the nb_terms given to finish.
        for (uint32_t t = 0; t < postings_.size(); t++)
            for (const auto &[doc, occurrences] : postings_[t]) {
                std::vector<uint32_t> positions, cids;
                for (const Occurrence &o : occurrences) {
                    positions.push_back(o.pos);
                    cids.push_back(o.cid);
                }
                const std::vector<uint32_t> zeros(positions.size(), 0);
                EXPECT_EQ(add_posting_rux_toc_writer(w, t, doc, positions.data(), cids.data(), zeros.data(),
                                                     static_cast<uint32_t>(positions.size()), contexts),
                          1);
            }
        const auto nb_terms = static_cast<uint32_t>(postings_.size());
        EXPECT_EQ(finish_rux_toc_writer(w, nb_terms), 1);
        EXPECT_EQ(set_term_tables_rux_toc_writer(index_, w), 1);
        rm_rux_toc_writer(w);
        // The stream is read back before it is closed, and only after the writer has finished and
        // been removed.
        set_toc(qv_test::bytes_of_stream(out));
        p_fclose(out);
    }
    // The same postings held by a live builder in chunk-only form: each term's bytes one
    // record of P.0.cnk, the records in reverse term order, their positions in the builder's
    // term-to-positions set.
    void become_builder(int32_t context_level)
    {
        auto *b = static_cast<rux_builder *>(qv_alloc0(sizeof(rux_builder)));
        b->docs = docs_;
        b->context_level = context_level;
        b->nb_terms = index_->nb_terms;
        b->term_df = heap_copy(std::vector<uint32_t>(index_->term_df, index_->term_df + b->nb_terms));
        b->term_last_doc = heap_copy(std::vector<uint32_t>(index_->term_last_doc, index_->term_last_doc + b->nb_terms));
        b->chunk_records = init_long_list_set(16, 1);
        std::string chunk;
        // The test comes before the decrement, so the unsigned t runs from nb_terms - 1 down to 0
        // and an empty table gives no pass. With records in reverse order, a reader has to go by
        // chunk_records, not by term order.
        for (uint32_t t = b->nb_terms; t-- > 0;) {
            const uint64_t begin = index_->term_toc_offset[t];
            // The last term has no following offset, so its bytes end at toc_length.
            const uint64_t end = t + 1 < b->nb_terms ? index_->term_toc_offset[t + 1] : index_->toc_length;
            if (end == begin)
                continue;
            // Taken before the record is appended, so it is the record's start. With a 12-byte
            // head, a first record of 5 posting bytes starts at 0 and the next at 17.
            push_cell_long_list_set(b->chunk_records, t, static_cast<int32_t>(chunk.size()));
            chunk += qv_test::le32(static_cast<int32_t>(t)) + qv_test::le32(static_cast<int32_t>(b->term_df[t])) +
                     qv_test::le32(static_cast<int32_t>(end - begin));
            chunk.append(reinterpret_cast<const char *>(index_->toc) + begin, end - begin);
        }
        scratch_ = std::make_unique<qv_test::ScratchDir>();
        scratch_->write("b.0.cnk", chunk);
        // The prefix is the path without ".0.cnk", matching the file written just above.
        strcpy_d_string(index_->prefix, scratch_->at("b").c_str());
        set_builder_source_rux(index_, b);
        index_->nb_terms = 0;   // a builder index answers from the builder alone
    }

    rux *index_ = nullptr;
    rux_docs *docs_ = nullptr;
    rux_router *router_ = nullptr;
    std::unique_ptr<unsigned char[]> toc_;
    std::unique_ptr<qv_test::ScratchDir> scratch_;   // P.0.cnk of the builder form
    // Indexed by term id; each entry pairs a doc with its occurrences.
    std::vector<std::vector<std::pair<uint32_t, std::vector<Occurrence>>>> postings_;
};

// Every matching doc in ascending order, walked forward and then backward from the last
// doc; each answer's vdoc is checked against the document table.
inline std::vector<uint32_t> walk_forward(vterm *v, rux *index)
{
    initiate_vterm(v, index, nullptr);
    std::vector<uint32_t> out;
    uint32_t vdoc = 0;
    // The argument is the lowest doc wanted. For a term in docs 0, 1, 3 and 4 the calls ask from
    // 0, 1, 2, 4 and 5, and the last gives QV_NONE.
    for (uint32_t d = next_doc_min_vterm(&vdoc, v, index, 0, 0, nullptr); d != QV_NONE;
         d = next_doc_min_vterm(&vdoc, v, index, d + 1, 0, nullptr)) {
        EXPECT_EQ(vdoc, general_get_info_id_rux(index, d));
        out.push_back(d);
    }
    return out;
}

inline std::vector<uint32_t> walk_backward(vterm *v, rux *index)
{
    initiate_reverse_vterm(v, index, nullptr);
    std::vector<uint32_t> out;
    uint32_t vdoc = 0;
    // Here the argument is an upper bound, starting one past the last doc. After doc 0 the loop
    // ends without another call, since d - 1 would wrap to the largest uint32_t.
    for (uint32_t d = next_doc_max_vterm(&vdoc, v, index, get_nb_docs_rux(index), 0, nullptr); d != QV_NONE;
         d = d == 0 ? QV_NONE : next_doc_max_vterm(&vdoc, v, index, d - 1, 0, nullptr)) {
        EXPECT_EQ(vdoc, general_get_info_id_rux(index, d));
        // Docs arrive in descending order; inserting at the front makes the result ascending, as
        // in walk_forward.
        out.insert(out.begin(), d);
    }
    return out;
}

}  // namespace vterm_test
