// A generated index and a brute-force evaluator of query terms over it, for the tests of
// every iterator kind. The index is built in memory from a corpus of documents (tokens and
// their sentence numbers, virtual documents of one to three fields); the evaluator answers
// from the corpus alone, so an iterator's answers can be compared document by document.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/maint/rux_check.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_posting.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace vterm_bf {

constexpr uint32_t kNone = 100000000;

// Documents as token ids with the sentence (context ordinal) of every token.
struct Corpus {
    std::vector<std::string> words;                 // word id -> text
    std::vector<uint32_t> vdoc_of_doc, field_of_doc, first_doc;
    std::vector<std::vector<uint32_t>> tokens;      // per document
    std::vector<std::vector<uint32_t>> sentences;   // per document, one per token, ascending

    uint32_t nb_docs() const { return static_cast<uint32_t>(tokens.size()); }
    uint32_t nb_vdocs() const { return static_cast<uint32_t>(first_doc.size()); }
    uint32_t last_doc(uint32_t v) const { return v + 1 < nb_vdocs() ? first_doc[v + 1] - 1 : nb_docs() - 1; }
    uint32_t word(const std::string &text) const
    {
        auto at = std::find(words.begin(), words.end(), text);
        return at == words.end() ? kNone : static_cast<uint32_t>(at - words.begin());
    }
    // Adds a virtual document of the given fields, each a text of space-separated words;
    // a "." token ends a sentence and takes no position.
    void add_vdoc(const std::vector<std::string> &fields)
    {
        first_doc.push_back(nb_docs());
        for (uint32_t f = 0; f < fields.size(); f++) {
            std::vector<uint32_t> ids, cids;
            uint32_t sentence = 0;
            size_t at = 0;
            while (at < fields[f].size()) {
                size_t end = fields[f].find(' ', at);
                if (end == std::string::npos)
                    end = fields[f].size();
                const std::string token = fields[f].substr(at, end - at);
                at = end + 1;
                if (token.empty())
                    continue;
                if (token == ".") {
                    sentence++;
                    continue;
                }
                uint32_t id = word(token);
                if (id == kNone) {
                    id = static_cast<uint32_t>(words.size());
                    words.push_back(token);
                }
                ids.push_back(id);
                cids.push_back(sentence);
            }
            vdoc_of_doc.push_back(nb_vdocs() - 1);
            field_of_doc.push_back(f);
            tokens.push_back(ids);
            sentences.push_back(cids);
        }
    }
};

// A Zipf-like corpus: `nb_vdocs` virtual documents of one to three fields, 1 to `max_len`
// tokens each, words "z0".."z<vocabulary-1>" drawn with weight 1/(rank+1), sentences of 2 to
// 6 tokens. Words "p<n>" for each n of `exact` occur in exactly n documents (spread evenly),
// so their postings straddle the skip table's pair boundaries.
inline Corpus generate_corpus(uint32_t seed, uint32_t nb_vdocs, uint32_t vocabulary, uint32_t max_len,
                              const std::vector<uint32_t> &exact = {})
{
    std::mt19937 rng(seed);
    std::vector<double> weights;
    for (uint32_t r = 0; r < vocabulary; r++)
        weights.push_back(1.0 / (r + 1));
    std::discrete_distribution<uint32_t> zipf(weights.begin(), weights.end());
    Corpus corpus;
    std::vector<std::vector<std::string>> texts;
    for (uint32_t v = 0; v < nb_vdocs; v++) {
        std::vector<std::string> fields(1 + rng() % 3);
        for (std::string &text : fields) {
            const uint32_t length = 1 + rng() % max_len;
            uint32_t until_stop = 2 + rng() % 5;
            for (uint32_t i = 0; i < length; i++) {
                text += "z" + std::to_string(zipf(rng)) + " ";
                if (--until_stop == 0) {
                    text += ". ";
                    until_stop = 2 + rng() % 5;
                }
            }
        }
        texts.push_back(fields);
    }
    uint32_t nb_docs = 0;
    for (const auto &fields : texts)
        nb_docs += static_cast<uint32_t>(fields.size());
    for (uint32_t n : exact) {
        // Document k * nb_docs / n for k below n: distinct as long as n <= nb_docs.
        std::vector<uint32_t> chosen;
        for (uint32_t k = 0; k < n && n <= nb_docs; k++)
            chosen.push_back(static_cast<uint32_t>(static_cast<uint64_t>(k) * nb_docs / n));
        uint32_t d = 0, next = 0;
        for (auto &fields : texts)
            for (std::string &text : fields) {
                if (next < chosen.size() && chosen[next] == d) {
                    text += "p" + std::to_string(n) + " ";
                    next++;
                }
                d++;
            }
    }
    for (const auto &fields : texts)
        corpus.add_vdoc(fields);
    return corpus;
}

template <class T>
T *heap_copy(const std::vector<T> &values)
{
    auto *array = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    std::copy(values.begin(), values.end(), array);
    return array;
}

// The corpus as a loaded-looking local index: word ids are the corpus's, postings written
// by the posting-file writer with sentence numbers as context ordinals when the context
// level is 1 or more.
class GenIndex {
  public:
    GenIndex(const Corpus &corpus, int32_t context_level) : corpus_(corpus)
    {
        index_ = init_rux();
        index_->alph = init_rux_alph();
        index_->context_level = context_level;
        for (const std::string &w : corpus.words) {
            std::string copy(w);
            get_id_rux_alph(index_->alph, copy.data(), 1, 0, 1, nullptr);
        }
        rux_docs *docs = init_rux_docs();
        docs->nb_docs = corpus.nb_docs();
        docs->nb_vdocs = corpus.nb_vdocs();
        docs->vdoc_of_doc = heap_copy(corpus.vdoc_of_doc);
        docs->field_of_doc = heap_copy(corpus.field_of_doc);
        docs->first_doc = heap_copy(corpus.first_doc);
        docs->url_offsets = heap_copy(std::vector<uint32_t>(corpus.nb_vdocs(), 0));
        docs->urls = heap_copy(std::vector<char>(1, '\0'));
        docs->urls_size = 1;
        docs->info_offsets = heap_copy(std::vector<uint64_t>(corpus.nb_vdocs(), 0));
        docs->infos = heap_copy(std::vector<char>(1, '\0'));
        docs->infos_size = 1;
        docs->dates = heap_copy(std::vector<uint32_t>(corpus.nb_vdocs(), 20200101));
        docs->bool_starts = heap_copy(std::vector<uint32_t>(corpus.nb_vdocs(), 0));
        docs->bool_ids = heap_copy(std::vector<uint32_t>(1, 0));
        index_->docs = docs;
        write_postings(context_level >= 1);
        compute_doc_garbage_break_rux(index_);
    }
    ~GenIndex()
    {
        index_->toc = nullptr;
        rm_rux(index_, 0);
    }
    GenIndex(const GenIndex &) = delete;
    GenIndex &operator=(const GenIndex &) = delete;

    rux *get() const { return index_; }
    const Corpus &corpus() const { return corpus_; }

  private:
    void write_postings(int contexts)
    {
        const auto nb_terms = static_cast<uint32_t>(corpus_.words.size());
        FILE *out = tmpfile();
        rux_toc_writer *w = init_rux_toc_writer(out);
        for (uint32_t t = 0; t < nb_terms; t++)
            for (uint32_t d = 0; d < corpus_.nb_docs(); d++) {
                std::vector<uint32_t> positions, cids;
                for (uint32_t j = 0; j < corpus_.tokens[d].size(); j++)
                    if (corpus_.tokens[d][j] == t) {
                        positions.push_back(j);
                        cids.push_back(corpus_.sentences[d][j]);
                    }
                if (positions.empty())
                    continue;
                const std::vector<uint32_t> zeros(positions.size(), 0);
                EXPECT_EQ(add_posting_rux_toc_writer(w, t, d, positions.data(), cids.data(), zeros.data(),
                                                     static_cast<uint32_t>(positions.size()), contexts),
                          1);
            }
        EXPECT_EQ(finish_rux_toc_writer(w, nb_terms), 1);
        EXPECT_EQ(set_term_tables_rux_toc_writer(index_, w), 1);
        rm_rux_toc_writer(w);
        toc_ = qv_test::bytes_of_stream(out);
        p_fclose(out);
        // A block of exactly the file's size: the sanitizer sees any read past its end.
        mapped_ = std::make_unique<unsigned char[]>(toc_.size() + 1);
        std::memcpy(mapped_.get(), toc_.data(), toc_.size());
        index_->toc = mapped_.get();
        index_->toc_length = toc_.size();
    }

    const Corpus corpus_;
    rux *index_;
    std::string toc_;
    std::unique_ptr<unsigned char[]> mapped_;
};

// ---------------------------------------------------------------- the evaluator
// Query terms as the evaluator sees them: a word, a phrase of words, or an operator (the
// operator codes of the Boolean kind) over children.
struct Term {
    int32_t op = -1;                 // -1 word, -2 phrase, else an operator code
    int32_t n = 0;                   // the operator's parameter
    std::vector<uint32_t> words;     // the word, or the phrase's words
    std::vector<Term> children;
};

inline Term word_term(uint32_t w) { return Term{-1, 0, {w}, {}}; }
inline Term phrase_term(std::vector<uint32_t> ws) { return Term{-2, 0, std::move(ws), {}}; }
inline Term op_term(int32_t op, int32_t n, std::vector<Term> children) { return Term{op, n, {}, std::move(children)}; }

// Operator codes (those of the Boolean kind).
enum : int32_t { OP_OR = 0, OP_AND, OP_NOT, OP_MIN, OP_MINOC, OP_DIST, OP_NOTDIST, OP_ORD, OP_ORDDIST,
                 OP_START, OP_END, OP_SENT, OP_NOTSENT, OP_PAR, OP_NOTPAR, OP_NOTIN };

class BruteForce {
  public:
    explicit BruteForce(const Corpus &corpus) : c_(corpus) {}

    struct Occ {
        uint32_t pos, cid;
    };

    // Occurrences of a word or phrase in a document (a phrase at its first word's place).
    std::vector<Occ> occurrences(const Term &t, uint32_t d) const
    {
        std::vector<Occ> out;
        const auto &tokens = c_.tokens[d];
        if (t.words.empty())
            return out;
        for (uint32_t p = 0; p + t.words.size() <= tokens.size(); p++) {
            bool all = true;
            for (uint32_t i = 0; i < t.words.size() && all; i++)
                all = tokens[p + i] == t.words[i];
            if (all)
                out.push_back({p, c_.sentences[d][p]});
        }
        return out;
    }

    // Whether a term of a document-set kind (word, phrase, OR of them) or a positional
    // operator holds in document d.
    bool in_doc(const Term &t, uint32_t d) const
    {
        switch (t.op) {
        case -1:
        case -2:
            return !occurrences(t, d).empty();
        case OP_OR:
            return std::any_of(t.children.begin(), t.children.end(), [&](const Term &k) { return in_doc(k, d); });
        case OP_DIST:
        case OP_ORD:
        case OP_ORDDIST:
        case OP_SENT:
            return positional(t, d);
        default:
            return false;
        }
    }

    // Whether a term that answers within a doc (a word, a phrase, OR, DIST, ORD, ORDDIST)
    // holds at position pos of document d, as the operators report their place: a word or
    // a phrase at an occurrence, OR at any child's, DIST at an occurrence of some child
    // with every child within n positions after it, ORD and ORDDIST at an occurrence of the
    // first child from which the chain of the others (within n for ORDDIST) follows.
    bool holds_at(const Term &t, uint32_t d, uint32_t pos) const
    {
        auto occurs_at = [&](const Term &k) {
            for (const Occ &o : occurrences(k, d))
                if (o.pos == pos)
                    return true;
            return false;
        };
        switch (t.op) {
        case -1:
        case -2:
            return occurs_at(t);
        case OP_OR:
            return std::any_of(t.children.begin(), t.children.end(), [&](const Term &k) { return holds_at(k, d, pos); });
        case OP_DIST: {
            if (t.children.empty() || std::none_of(t.children.begin(), t.children.end(), occurs_at))
                return false;
            for (const Term &k : t.children) {
                const auto occ = occurrences(k, d);
                if (std::none_of(occ.begin(), occ.end(), [&](const Occ &o) {
                        return o.pos >= pos && o.pos - pos <= static_cast<uint32_t>(t.n);
                    }))
                    return false;
            }
            return true;
        }
        case OP_ORD:
        case OP_ORDDIST: {
            if (t.children.empty() || !occurs_at(t.children[0]))
                return false;
            uint32_t p = pos;
            for (size_t i = 1; i < t.children.size(); i++) {
                const auto occ = occurrences(t.children[i], d);
                auto at = std::find_if(occ.begin(), occ.end(), [&](const Occ &o) { return o.pos > p; });
                if (at == occ.end())
                    return false;
                p = at->pos;
            }
            return t.op == OP_ORD || p - pos <= static_cast<uint32_t>(t.n);
        }
        default:
            return false;
        }
    }

    // The first (doc, position) at or after position p of document s at which the term
    // holds; (NONE, NONE) when none does.
    std::pair<uint32_t, uint32_t> next_at(const Term &t, uint32_t s, uint32_t p) const
    {
        for (uint32_t d = s; d < c_.nb_docs(); d++)
            for (uint32_t pos = d == s ? p : 0; pos < c_.tokens[d].size(); pos++)
                if (holds_at(t, d, pos))
                    return {d, pos};
        return {kNone, kNone};
    }

    // The first document at or after s (forward) or at or before s (backward) in which the
    // term answers, NONE when none. Operators that work per virtual document keep their
    // state across calls as the iterators do: call reset() before a new walk.
    void reset() { last_vdoc_ = kNone; }

    uint32_t next(const Term &t, uint32_t s) { return step(t, s, true); }
    uint32_t prev(const Term &t, uint32_t s) { return step(t, s, false); }

  private:
    static bool per_vdoc(const Term &t) { return t.op == OP_AND || t.op == OP_NOT || t.op == OP_MIN || t.op == OP_MINOC; }

    // Documents of child k in [lo, hi], one vdoc's part. A child that works per vdoc answers
    // once there, with the doc its own answer would carry.
    std::vector<uint32_t> hits(const Term &k, uint32_t lo, uint32_t hi, bool fwd) const
    {
        std::vector<uint32_t> out;
        if (per_vdoc(k)) {
            if (lo <= hi && hi < c_.nb_docs()) {
                const uint32_t got = judge_vdoc(k, c_.vdoc_of_doc[lo], lo, hi, fwd, false);
                if (got != kNone)
                    out.push_back(got);
            }
            return out;
        }
        for (uint32_t d = lo; d <= hi && d < c_.nb_docs(); d++)
            if (in_doc(k, d))
                out.push_back(d);
        return out;
    }

    uint32_t step(const Term &t, uint32_t s, bool fwd)
    {
        const uint32_t D = c_.nb_docs();
        if (D == 0 || (fwd && s >= D) || (!fwd && s == kNone))
            return kNone;
        if (!fwd && s >= D)
            s = D - 1;
        switch (t.op) {
        case -1:
        case -2:
        case OP_OR:
        case OP_DIST:
        case OP_ORD:
        case OP_ORDDIST:
        case OP_SENT:
            return scan_docs(t, s, fwd);
        case OP_AND:
        case OP_NOT:
        case OP_MIN:
        case OP_MINOC:
            return scan_vdocs(t, s, fwd);
        default:
            return kNone;
        }
    }

    uint32_t scan_docs(const Term &t, uint32_t s, bool fwd) const
    {
        if (fwd) {
            for (uint32_t d = s; d < c_.nb_docs(); d++)
                if (in_doc(t, d))
                    return d;
        } else {
            for (uint32_t d = s + 1; d-- > 0;)
                if (in_doc(t, d))
                    return d;
        }
        return kNone;
    }

    // Per virtual document: the part of v at or after s (forward) or at or before s
    // (backward) is examined in the start's virtual document, the whole of every other.
    uint32_t scan_vdocs(const Term &t, uint32_t s, bool fwd)
    {
        const uint32_t V = c_.nb_vdocs();
        const uint32_t vs = c_.vdoc_of_doc[s];
        for (uint32_t v = vs; v < V; fwd ? v++ : v--) {
            uint32_t lo = c_.first_doc[v], hi = c_.last_doc(v);
            if (v == vs)
                (fwd ? lo : hi) = s;
            // MINOC counts by walking its children through the vdoc: it answers a vdoc once.
            const bool held = v == vs && last_vdoc_ == v;
            const uint32_t got = t.op == OP_MINOC && held ? kNone : judge_vdoc(t, v, lo, hi, fwd, held);
            if (got != kNone) {
                last_vdoc_ = v;
                return got;
            }
            if (!fwd && v == 0)
                break;
        }
        last_vdoc_ = kNone;
        return kNone;
    }

    uint32_t judge_vdoc(const Term &t, uint32_t v, uint32_t lo, uint32_t hi, bool fwd, bool holds) const
    {
        std::vector<std::vector<uint32_t>> per_child;
        uint32_t with = 0, total = 0, best = kNone;
        for (const Term &k : t.children) {
            per_child.push_back(hits(k, lo, hi, fwd));
            const auto &h = per_child.back();
            if (!h.empty()) {
                with++;
                total += static_cast<uint32_t>(h.size());
                const uint32_t d = fwd ? h.front() : h.back();
                if (best == kNone || (fwd ? d < best : d > best))
                    best = d;
            }
        }
        switch (t.op) {
        case OP_AND:
            // Once the AND holds in a virtual document, every further child hit there answers.
            if (holds || (with == t.children.size() && with > 0))
                return best;
            return kNone;
        case OP_NOT:
            if (with == 0)
                return fwd ? c_.last_doc(v) : c_.first_doc[v];
            return kNone;
        case OP_MIN:
            return with > 0 && static_cast<int32_t>(with) >= t.n ? best : kNone;
        case OP_MINOC:
            return with > 0 && static_cast<int32_t>(total) >= t.n ? best : kNone;
        default:
            return kNone;
        }
    }

    bool positional(const Term &t, uint32_t d) const
    {
        std::vector<std::vector<Occ>> occ;
        for (const Term &k : t.children) {
            occ.push_back(occurrences(k, d));
            if (occ.back().empty())
                return false;
        }
        if (occ.empty())
            return false;
        switch (t.op) {
        case OP_DIST:
            // Some window [lo, lo + n] holds an occurrence of every child.
            for (const auto &first : occ)
                for (const Occ &o : first) {
                    bool all = true;
                    for (const auto &other : occ)
                        all = all && std::any_of(other.begin(), other.end(), [&](const Occ &x) {
                                  return x.pos >= o.pos && x.pos - o.pos <= static_cast<uint32_t>(t.n);
                              });
                    if (all)
                        return true;
                }
            return false;
        case OP_ORD:
        case OP_ORDDIST:
            for (const Occ &o : occ[0]) {
                uint32_t p = o.pos;
                bool all = true;
                for (size_t i = 1; i < occ.size() && all; i++) {
                    auto at = std::find_if(occ[i].begin(), occ[i].end(), [&](const Occ &x) { return x.pos > p; });
                    all = at != occ[i].end();
                    if (all)
                        p = at->pos;
                }
                if (all && (t.op == OP_ORD || p - o.pos <= static_cast<uint32_t>(t.n)))
                    return true;
            }
            return false;
        case OP_SENT:
            for (const Occ &o : occ[0]) {
                bool all = true;
                for (const auto &other : occ)
                    all = all && std::any_of(other.begin(), other.end(), [&](const Occ &x) { return x.cid == o.cid; });
                if (all)
                    return true;
            }
            return false;
        default:
            return false;
        }
    }

    const Corpus &c_;
    uint32_t last_vdoc_ = kNone;
};

}  // namespace vterm_bf
