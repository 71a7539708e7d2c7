// On-disk build of a legacy index (chunks, then the merge) against Xapian (Debian
// libxapian-dev) on the same synthetic documents in the same run: words drawn from Debian's
// wamerican list with a skewed (Zipf-like) choice, given to both as ready-made terms so
// tokenizing plays no part. Each build runs in a child: documents/s, MB/s of text, peak
// resident memory (wait4) and index size on disk; the ratios are ours over Xapian's time,
// memory and size. Our build saves its index (P.idx beside P.alph and P.td) as a user would;
// its size counts those files, not the chunk and side files stage 1 leaves beside them
// (shown apart). After both builds each index is loaded back and every term's list of
// documents and frequencies must be the same in both.
// QV_BENCH_DOCS sets the number of documents (20000), QV_BENCH_CHUNK the chunk limit in
// tokens (the build's default).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <xapian.h>

#include "bench_support.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_disk.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"

namespace {

struct corpus {
    std::vector<std::string> words;
    std::vector<std::vector<uint32_t>> docs;
    uint64_t bytes = 0;
};

corpus make_corpus(size_t count)
{
    corpus c;
    c.words = qv_bench::debian_words("american-english");
    std::mt19937 random(42);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> length(50, 250);
    const double v = static_cast<double>(c.words.size());
    c.docs.resize(count);
    for (auto &d : c.docs) {
        d.resize(static_cast<size_t>(length(random)));
        for (auto &w : d) {
            w = static_cast<uint32_t>(std::min(v - 1, std::floor(v * std::pow(u(random), 4.0))));
            c.bytes += c.words[w].size() + 1;
        }
    }
    return c;
}

// The corpus as a collection: one token per word, positions 0, 1, 2...
struct corpus_collection {
    const corpus *c;
    size_t doc = 0, word = 0;
    document_o document{};
    collection_o collection{};

    explicit corpus_collection(const corpus *from) : c(from)
    {
        collection.object = this;
        collection.slots = {.initDocument_o = [](collection_o *o) { return &of(o)->document; },
                            .firstDoc = [](collection_o *o, document_o *d) {
                                of(o)->doc = 0;
                                return next(o, d);
                            },
                            .nextDoc = next};
        document.count = 1;
        document.object = this;
        document.slots.first_chunk_token = [](document_o *d, index_token *t, alph_o *) {
            of(d)->word = 0;
            return token_at(d, t);
        };
        document.slots.next_chunk_token = [](document_o *d, index_token *t, alph_o *) { return token_at(d, t); };
    }
    static corpus_collection *of(collection_o *o) { return static_cast<corpus_collection *>(o->object); }
    static corpus_collection *of(document_o *d) { return static_cast<corpus_collection *>(d->object); }
    static document_o *next(collection_o *o, document_o *d)
    {
        corpus_collection *k = of(o);
        if (k->doc >= k->c->docs.size())
            return nullptr;
        k->doc++;
        return d;
    }
    static index_token *token_at(document_o *d, index_token *t)
    {
        corpus_collection *k = of(d);
        const auto &words = k->c->docs[k->doc - 1];
        if (k->word >= words.size())
            return nullptr;
        const std::string &text = k->c->words[words[k->word]];
        strcpy_d_string(t->text, text.c_str());
        t->length = static_cast<int32_t>(text.size());
        t->word_start = t->word_end = static_cast<int32_t>(k->word);
        k->word++;
        return t;
    }
};

template <class Work> bool in_child(Work work, double *seconds, double *peak_mb)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool build_ours(const corpus &c, const std::string &dir)
{
    corpus_collection collection(&c);
    index_type *kind = init_index_type();
    const std::string prefix = dir + "/ours/ix";
    std::filesystem::create_directories(dir + "/ours");
    qv_index *index = build_on_disk_from_collection_o_qv_index(&collection.collection, prefix.c_str(), kind, 0, 0,
                                                               nullptr);
    rm_index_type(kind, 0);
    if (index == nullptr)
        return false;
    const bool saved = save_index_qv_index(index, prefix.c_str()) == 1;
    rm_qv_index(index, 0);
    return saved;
}

bool build_xapian(const corpus &c, const std::string &dir)
{
    try {
        Xapian::WritableDatabase db(dir + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE);
        for (const auto &d : c.docs) {
            Xapian::Document doc;
            for (uint32_t w : d)
                doc.add_term(c.words[w]);
            db.add_document(doc);
        }
        db.commit();
        db.close();
        return true;
    } catch (const Xapian::Error &) {
        return false;
    }
}

// Loads both indexes back and compares every term's postings: Xapian's document ids run
// from 1, ours from 0; the within-document frequency is ours fdt. The terms and pairs seen,
// or an explanation of the first difference.
struct comparison {
    bool same = false;
    uint64_t terms = 0, pairs = 0;
    std::string difference;
};

comparison compare_indexes(const std::string &dir)
{
    comparison out;
    qv_index *ours = load_qv_index((dir + "/ours/ix").c_str());
    if (ours == nullptr || ours->alph == nullptr) {
        out.difference = "our index does not load";
        rm_qv_index(ours, 0);
        return out;
    }
    dl_tab *docs = init_dl_tab(1000), *fdts = init_dl_tab(1000);
    uint64_t our_terms = 0;
    for (uint32_t t = 0; t <= ours->max_term; t++)
        our_terms += get_at_dl_tab(ours->ft, t) > 0;
    try {
        Xapian::Database db(dir + "/xapian");
        for (auto t = db.allterms_begin(); t != db.allterms_end() && out.difference.empty(); ++t) {
            const std::string term = *t;
            const uint32_t w = inString_alph_o(ours->alph, term.c_str(), nullptr);
            const uint32_t n = w == QV_NONE ? 0 : get_docs_and_fdts_qv_index(docs, fdts, w, ours);
            if (n != t.get_termfreq()) {
                out.difference = "term " + term + ": " + std::to_string(n) + " documents against " +
                                 std::to_string(t.get_termfreq());
                break;
            }
            uint32_t k = 0;
            for (auto p = db.postlist_begin(term); p != db.postlist_end(term); ++p, ++k) {
                if (static_cast<uint32_t>(get_at_dl_tab(docs, k)) + 1 != *p ||
                    static_cast<uint32_t>(get_at_dl_tab(fdts, k)) != p.get_wdf()) {
                    out.difference = "term " + term + ": posting " + std::to_string(k) + " differs";
                    break;
                }
            }
            out.terms++;
            out.pairs += n;
        }
    } catch (const Xapian::Error &e) {
        out.difference = "xapian: " + e.get_msg();
    }
    if (out.difference.empty() && out.terms != our_terms)
        out.difference = std::to_string(our_terms) + " terms in ours against " + std::to_string(out.terms);
    out.same = out.difference.empty();
    free_dl_tab(docs);
    free_dl_tab(fdts);
    rm_qv_index(ours, 0);
    return out;
}

uint64_t size_on_disk(const std::string &dir)
{
    uint64_t total = 0;
    std::error_code e;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir, e))
        if (entry.is_regular_file(e))
            total += entry.file_size(e);
    return total;
}

// The files a load of the index reads: the record, the word table, the lists.
uint64_t index_size(const std::string &prefix)
{
    uint64_t total = 0;
    std::error_code e;
    for (const char *suffix : {".idx", ".alph", ".td", ".tocc"}) {
        const uint64_t size = std::filesystem::file_size(prefix + suffix, e);
        total += e ? 0 : size;
    }
    return total;
}

}  // namespace

int main()
{
    const char *count_env = getenv("QV_BENCH_DOCS");
    const size_t count = count_env != nullptr ? std::strtoul(count_env, nullptr, 10) : 20000;
    if (const char *chunk = getenv("QV_BENCH_CHUNK"))
        set_qv_index_build_limits({static_cast<uint32_t>(std::strtoul(chunk, nullptr, 10)), 0});
    const corpus c = make_corpus(count);
    if (c.words.empty()) {
        fprintf(stderr, "no /usr/share/dict/american-english\n");
        return 1;
    }
    register_qvidx_kinds();
    register_qvtkzo_kinds();   // the index record stores its tokenizer
    char pattern[] = "/tmp/qvbench.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    const std::string dir = pattern;
    double ours_s = 0, ours_mb = 0, xap_s = 0, xap_mb = 0;
    const bool ok_ours = in_child([&] { return build_ours(c, dir); }, &ours_s, &ours_mb);
    const bool ok_xap = in_child([&] { return build_xapian(c, dir); }, &xap_s, &xap_mb);
    const uint64_t ours_size = index_size(dir + "/ours/ix"), xap_size = size_on_disk(dir + "/xapian");
    const uint64_t build_files = size_on_disk(dir + "/ours") - ours_size;
    const comparison same = ok_ours && ok_xap ? compare_indexes(dir) : comparison{};
    std::filesystem::remove_all(dir);
    const double mb = static_cast<double>(c.bytes) / 1e6;
    printf("%zu documents, %.1f MB of text, %zu words in the vocabulary\n", count, mb, c.words.size());
    printf("%-8s %10s %8s %10s %10s\n", "build", "docs/s", "MB/s", "peak MB", "size MB");
    printf("%-8s %10.0f %8.2f %10.1f %10.2f\n", "qv_index", count / ours_s, mb / ours_s, ours_mb, ours_size / 1e6);
    printf("%-8s %10.0f %8.2f %10.1f %10.2f\n", "xapian", count / xap_s, mb / xap_s, xap_mb, xap_size / 1e6);
    printf("ratio ours/xapian: time %.2f, peak memory %.2f, size %.2f\n", ours_s / xap_s, ours_mb / xap_mb,
           static_cast<double>(ours_size) / static_cast<double>(xap_size));
    printf("chunk and side files of the build, not counted: %.2f MB\n", build_files / 1e6);
    if (!ok_ours || !ok_xap || !same.same) {
        printf("MISMATCH or failure: ours %s, xapian %s%s%s\n", ok_ours ? "ok" : "failed", ok_xap ? "ok" : "failed",
               same.difference.empty() ? "" : ", ", same.difference.c_str());
        return 1;
    }
    printf("same postings in both: %llu terms, %llu document-term pairs\n",
           static_cast<unsigned long long>(same.terms), static_cast<unsigned long long>(same.pairs));
    return 0;
}
