// Ranked queries of the legacy index against Xapian (Debian libxapian-dev, BM25, top 10) and an
// SQLite FTS5 table (Debian libsqlite3-dev, ORDER BY rank, top 10) on the same synthetic
// documents in the same run: words drawn from Debian's wamerican list with a skewed choice.
// Our index is coded in memory as a mapped .td would be; queries of one to four words run
// through the accumulation with M accumulators and a top-10 selection. Printed: mean latency
// and queries/s per engine and query length, and our time over each peer's. Before timing,
// one-word queries must match the same number of documents in all three.
// QV_BENCH_DOCS sets the number of documents (20000), QV_BENCH_M the accumulators (1000).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <xapian.h>

#include "bench_support.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_accumulator_query.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvstd/dl_tab.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Makes one random corpus, indexes it in three engines, checks that they agree on match counts,
// then times the same queries in each. Words are handled as numbers into one vocabulary and become
// text only where Xapian or FTS5 needs it. Our lists are coded straight into a byte vector that
// the index reads as its mapping, while Xapian writes to a temporary directory and SQLite stays in
// memory. A disagreement in the check does not stop the timing, but it makes the exit status 1.
struct corpus {
    std::vector<std::string> words;
    // Each document is its sequence of word numbers, repeats included; the repeats become the
    // within-document frequencies.
    std::vector<std::vector<uint32_t>> docs;
};

corpus make_corpus(size_t count)
{
    corpus c;
    // Lower-case letters only, so that FTS5's case folding and tokenizing see the same words.
    for (std::string &w : qv_bench::debian_words("american-english"))
        if (!w.empty() && std::all_of(w.begin(), w.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }))
            c.words.push_back(w);
    if (c.words.size() > 20000)
        c.words.resize(20000);
    // Fixed seeds, here and for the queries, repeat the same corpus and queries from run to run
    // with the same settings.
    std::mt19937 random(42);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> length(50, 200);
    const double v = static_cast<double>(c.words.size());
    c.docs.resize(count);
    for (auto &d : c.docs) {
        d.resize(static_cast<size_t>(length(random)));
        // The power of a uniform number favours low word numbers: with 20000 words, u = 0.5 gives
        // word 141, and word 1 takes about 7% of the draws. The power is at least 1, so word 0 is
        // not drawn from a larger vocabulary. The minimum keeps a result rounded up to v inside
        // the vocabulary.
        for (auto &w : d)
            w = static_cast<uint32_t>(std::min(v - 1, std::floor(std::pow(v, u(random)))));
    }
    return c;
}

// The coded lists of every word over the corpus, as the index reads them from a mapping.
struct our_index {
    qv_index index{};
    // index.td_map points into this vector, so it must not grow or move once the constructor is
    // done.
    std::vector<unsigned char> bytes;
    // Inverts the corpus into one list of (document, frequency) pairs per word, then codes the
    // lists one after another into bytes.
    explicit our_index(const corpus &c)
    {
        const auto nw = static_cast<uint32_t>(c.words.size());
        std::vector<std::vector<uint32_t>> lists(nw);
        // Documents are taken in rising order, so each list comes out sorted by document without a
        // sort of its own.
        for (uint32_t d = 0; d < c.docs.size(); ++d) {
            std::vector<uint32_t> sorted = c.docs[d];
            std::sort(sorted.begin(), sorted.end());
            // Each run of equal words gives one pair: document 7 with words 5, 3, 5 sorts to 3, 5,
            // 5 and adds (7, 1) to list 3 and (7, 2) to list 5.
            for (size_t i = 0; i < sorted.size();) {
                size_t j = i;
                while (j < sorted.size() && sorted[j] == sorted[i])
                    ++j;
                lists[sorted[i]].push_back(d);
                lists[sorted[i]].push_back(static_cast<uint32_t>(j - i));
                i = j;
            }
        }
        index.td_width = 2;
        index.max_term = nw - 1;
        index.ft = init_dl_tab(nw);
        index.tdpos = init_dl_tab(nw);
        for (uint32_t t = 0; t < nw; ++t) {
            const auto n = static_cast<uint32_t>(lists[t].size() / 2);
            set_at_dl_tab(index.ft, t, static_cast<int32_t>(n));
            // The position is a byte offset into bytes, taken before the list is appended.
            set_at_dl_tab(index.tdpos, t, static_cast<int32_t>(bytes.size()));
            const size_t at = bytes.size();
            // Makes room for ten bytes a posting plus one, then cuts back to the length the coder
            // returns, so the next list starts right behind this one.
            bytes.resize(at + static_cast<size_t>(n) * 10 + 1);
            bytes.resize(at + code_postings_td_list(bytes.data() + at, lists[t].data(), n, 2));
        }
        index.td_in_file = 1;
        // Taken only after the last resize, since growing the vector can move its memory.
        index.td_map = bytes.data();
        index.td_map_size = bytes.size();
        index.docs = init_qv_index_docs(static_cast<uint32_t>(c.docs.size()));
    }
    // Frees the tables one by one, because index is a member of this struct and the mapped bytes
    // belong to the vector.
    ~our_index()
    {
        free_dl_tab(index.ft);
        free_dl_tab(index.tdpos);
        rm_qv_index_docs(index.docs, index.docs->owner);
    }
};

// Top 10 of an accumulation, best first (lower document first on ties).
std::vector<uint32_t> top10(const accumulation &a)
{
    // The result holds positions in the accumulation, not document numbers: scores 2, 5, 5 give 1,
    // 2, 0.
    std::vector<uint32_t> pos(a.n);
    for (uint32_t k = 0; k < a.n; ++k)
        pos[k] = k;
    const size_t k = std::min<size_t>(10, pos.size());
    std::partial_sort(pos.begin(), pos.begin() + static_cast<std::ptrdiff_t>(k), pos.end(),
                      [&](uint32_t x, uint32_t y) { return a.scores[x] > a.scores[y] || (a.scores[x] == a.scores[y] && x < y); });
    pos.resize(k);
    return pos;
}

// Words "cat" and "dog" give "cat" OR "dog", each in double quotes. The vocabulary has only the
// letters a to z, so no quote inside a word needs escaping.
std::string or_query(const corpus &c, const std::vector<uint32_t> &q)
{
    std::string s;
    for (uint32_t w : q)
        s += (s.empty() ? "" : " OR ") + std::string("\"") + c.words[w] + "\"";
    return s;
}

}  // namespace

int main()
{
    const size_t ndocs = std::getenv("QV_BENCH_DOCS") ? std::strtoul(std::getenv("QV_BENCH_DOCS"), nullptr, 10) : 20000;
    const uint32_t m = std::getenv("QV_BENCH_M") ? static_cast<uint32_t>(std::strtoul(std::getenv("QV_BENCH_M"), nullptr, 10)) : 1000;
    corpus c = make_corpus(ndocs);
    our_index ours(c);

    const std::string dir = (std::filesystem::temp_directory_path() / ("qv_query_bench_" + std::to_string(getpid()))).string();
    Xapian::WritableDatabase xdb(dir, Xapian::DB_CREATE_OR_OVERWRITE);
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    // One transaction holds all the inserts, up to the COMMIT after the loop, which spares a
    // commit per row.
    sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING fts5(body); BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(rowid, body) VALUES (?, ?)", -1, &ins, nullptr);
    for (uint32_t d = 0; d < c.docs.size(); ++d) {
        Xapian::Document doc;
        std::string body;
        for (uint32_t w : c.docs[d]) {
            doc.add_term(c.words[w]);
            body += c.words[w] + " ";
        }
        xdb.add_document(doc);
        // Row ids start at 1, as Xapian's document ids do, while ours start at 0.
        sqlite3_bind_int64(ins, 1, d + 1);
        // SQLITE_TRANSIENT makes SQLite copy the text, as body ends with this iteration. The reset
        // below is needed before the statement can be bound again.
        sqlite3_bind_text(ins, 2, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    xdb.commit();

    // Queries: words in 20 documents or more, and in at most half of them.
    std::mt19937 random(7);
    std::vector<uint32_t> pool;
    for (uint32_t w = 0; w < c.words.size(); ++w) {
        const int32_t ft = get_at_dl_tab(ours.index.ft, w);
        // With 20000 documents, this keeps words found in 20 to 10000 of them.
        if (ft >= 20 && ft <= static_cast<int32_t>(ndocs / 2))
            pool.push_back(w);
    }
    accumulator_buffers buf;
    init_accumulator_buffers(&buf, m);
    accumulation_options opt{};
    opt.limit_first = 1;
    Xapian::Enquire enq(xdb);
    enq.set_weighting_scheme(Xapian::BM25Weight());
    sqlite3_stmt *sel = nullptr, *cnt = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE t MATCH ? ORDER BY rank LIMIT 10", -1, &sel, nullptr);
    sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE t MATCH ?", -1, &cnt, nullptr);

    // Same matches for one-word queries with room for every document.
    int mismatches = 0;
    accumulator_buffers all;
    // One accumulator per document, so a match cannot be lost for lack of room, as it could with
    // M.
    init_accumulator_buffers(&all, static_cast<uint32_t>(ndocs));
    for (int i = 0; i < 50; ++i) {
        uint32_t w = pool[random() % pool.size()];
        accumulation a = accumulate_terms_qv_index(&all, &w, 1, &ours.index, nullptr, nullptr, nullptr, nullptr);
        enq.set_query(Xapian::Query(c.words[w]));
        // The third argument makes Xapian check at least that many documents, which here is all of
        // them, so its estimated match count is exact.
        Xapian::MSet ms = enq.get_mset(0, 10, static_cast<Xapian::doccount>(ndocs));
        std::string q = or_query(c, {w});
        sqlite3_bind_text(cnt, 1, q.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(cnt);
        const auto fts = static_cast<uint32_t>(sqlite3_column_int64(cnt, 0));
        sqlite3_reset(cnt);
        if (a.n != ms.get_matches_estimated() || a.n != fts)
            ++mismatches;
    }
    rm_accumulator_buffers(&all);
    std::printf("legacy index ranked queries: %zu documents, %zu words, M = %u; one-word match counts %s\n", ndocs,
                c.words.size(), m, mismatches == 0 ? "agree" : "DIFFER");

    const int rounds = 300;
    std::printf("%-6s %14s %14s %14s %10s %10s\n", "words", "ours us/query", "xapian us/q", "fts5 us/q", "ours/xap", "ours/fts5");
    for (uint32_t len = 1; len <= 4; ++len) {
        std::vector<std::vector<uint32_t>> qs(rounds);
        for (auto &q : qs) {
            for (uint32_t j = 0; j < len; ++j)
                q.push_back(pool[random() % pool.size()]);
            // Rarest word first: frequencies 900, 25, 300 become 25, 300, 900. All three engines
            // receive this order, and a word may occur twice in a query.
            std::sort(q.begin(), q.end(), [&](uint32_t x, uint32_t y) {
                return get_at_dl_tab(ours.index.ft, x) < get_at_dl_tab(ours.index.ft, y);
            });
        }
        // Adding up result counts keeps the work from being optimized away; zero means that no
        // engine found anything.
        uint64_t sink = 0;
        auto t0 = clock_type::now();
        for (const auto &q : qs) {
            accumulation a = accumulate_terms_qv_index(&buf, q.data(), len, &ours.index, nullptr, &opt, nullptr, nullptr);
            sink += top10(a).size();
        }
        auto t1 = clock_type::now();
        // The peers' times include turning word numbers into query text or objects, as well as
        // fetching the results.
        for (const auto &q : qs) {
            std::vector<std::string> terms;
            for (uint32_t w : q)
                terms.push_back(c.words[w]);
            enq.set_query(Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end()));
            sink += enq.get_mset(0, 10).size();
        }
        auto t2 = clock_type::now();
        for (const auto &q : qs) {
            std::string s = or_query(c, q);
            sqlite3_bind_text(sel, 1, s.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(sel) == SQLITE_ROW)
                ++sink;
            sqlite3_reset(sel);
        }
        auto t3 = clock_type::now();
        // Mean microseconds per query: 60 ms over 300 queries is 200, printed as 5000 queries/s. A
        // ratio above 1 means that ours took longer.
        auto us = [&](clock_type::duration d) { return std::chrono::duration<double, std::micro>(d).count() / rounds; };
        const double o = us(t1 - t0), x = us(t2 - t1), f = us(t3 - t2);
        std::printf("%-6u %14.1f %14.1f %14.1f %10.2f %10.2f   (%.0f q/s ours)%s\n", len, o, x, f, o / x, o / f,
                    1e6 / o, sink == 0 ? " no results" : "");
    }
    // SQLite refuses to close a connection with unfinalized statements, so both go first.
    sqlite3_finalize(sel);
    sqlite3_finalize(cnt);
    sqlite3_close(db);
    rm_accumulator_buffers(&buf);
    xdb.close();
    std::filesystem::remove_all(dir);
    return mismatches == 0 ? 0 : 1;
}
