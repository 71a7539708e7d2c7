// The query-server client. Reply parsing: documents per second of the client's reply reader
// over a reply as the query server writes it, read from text (the in-process exchange) and
// through a line reader (the socket exchanges). No Debian library reads this reply form, so
// the floor beside it is a plain split of the same text into lines and per-document blocks,
// which keeps nothing else (no alerts, totals or accessors); both must give the same blocks.
// In-process search: the latency of one search_ruxquery (the client API's parameter query,
// rendered, parsed and run on the index the handler built, kept loaded between searches while
// its files stay the same on disk) beside a Xapian search of the same documents (Debian libxapian-dev) for
// the same word; before timing, both must find the same documents for every word.
#include <benchmark/benchmark.h>

#include <xapian.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/client/rux_handler.h"
#include "qvix/client/rux_setting.h"
#include "qvix/client/ruxdoc.h"
#include "qvix/client/ruxquery.h"
#include "qvix/client/ruxresult.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvskt/bsockin.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvthread/file_rwlock.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr int kDocs = 1000;

// A reply of kDocs documents with the lines the server writes for each, and a Boolean alert.
const std::string &reply_text()
{
    static const std::string text = [] {
        std::string t = "NB_DOC=" + std::to_string(kDocs * 7) + "\n";
        for (int i = 0; i < kDocs; i++) {
            const std::string n = std::to_string(i);
            t += "url=http://example.org/news/" + n + ".html\nrel=0." + n + "\ncnt=" + n + "\ndate=20240131\n";
            t += "bln=site:news; lang:en\nccd=\ntitle=Article number " + n + "\nlang=en\nsite=news\n";
        }
        t += "ALERT=BOOLEAN\n";
        for (int i = 0; i < 20; i++)
            t += std::to_string(100 - i) + ",site:s" + std::to_string(i) + "\n";
        t += "END_ALERT\nOK\n";
        return t;
    }();
    return text;
}

// The floor: lines split at line feeds, empty ones dropped, a block started at each "url="
// line and the other lines appended to it, up to "OK" or the alert.
void plain_split(std::string_view text, std::vector<std::string> *blocks, size_t *nb_blocks)
{
    size_t n = 0;
    std::string *block = nullptr;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        if (line == "OK" || line.substr(0, 6) == "ALERT=")
            break;
        if (line.substr(0, 4) == "url=") {
            if (n == blocks->size())
                blocks->emplace_back();
            block = &(*blocks)[n++];
            block->clear();
        }
        if (block != nullptr) {
            block->append(line);
            block->push_back('\n');
        }
    }
    *nb_blocks = n;
}

void BM_ClientReplyFromText(benchmark::State &state)
{
    const std::string &text = reply_text();
    rux_client_query_result *result = init_rux_client_query_result();
    for (auto _ : state) {
        clear_rux_client_query_result(result);
        benchmark::DoNotOptimize(parse_lines_rux_client_query_result(result, text.data(), text.size()));
    }
    state.SetItemsProcessed(state.iterations() * kDocs);
    rm_rux_client_query_result(result, 0);
}
BENCHMARK(BM_ClientReplyFromText);

void BM_ClientReplyFromLineReader(benchmark::State &state)
{
    const std::string &text = reply_text();
    rux_client_query_result *result = init_rux_client_query_result();
    skt_line_reader *lines = init_line_reader();
    for (auto _ : state) {
        set_string_line_reader(lines, text.c_str());
        benchmark::DoNotOptimize(parse_rux_client_query_result(lines, result));
    }
    state.SetItemsProcessed(state.iterations() * kDocs);
    free_line_reader(lines);
    rm_rux_client_query_result(result, 0);
}
BENCHMARK(BM_ClientReplyFromLineReader);

void BM_PlainLineSplit(benchmark::State &state)
{
    const std::string &text = reply_text();
    std::vector<std::string> blocks;
    size_t n = 0;
    for (auto _ : state) {
        plain_split(text, &blocks, &n);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kDocs);
}
BENCHMARK(BM_PlainLineSplit);

// The reader and the floor give the same document blocks.
bool same_blocks()
{
    const std::string &text = reply_text();
    rux_client_query_result *result = init_rux_client_query_result();
    std::vector<std::string> blocks;
    size_t n = 0;
    plain_split(text, &blocks, &n);
    bool same = parse_lines_rux_client_query_result(result, text.data(), text.size()) == 1 &&
                static_cast<size_t>(result->nb_results) == n && n == static_cast<size_t>(kDocs);
    for (size_t i = 0; same && i < n; i++)
        same = result->documents[i] == blocks[i];
    rm_rux_client_query_result(result, 0);
    return same;
}

// ---------------------------------------------------------------- in-process search
constexpr int kSearchDocs = 500;
constexpr int kVocabulary = 200;
const char *const kPrefix = "bench/news";

std::string word_of(int i)
{
    std::string w = "w";
    for (int n = i + 26; n > 0; n /= 26)
        w.push_back(static_cast<char>('a' + n % 26));
    return w;
}

// The small collection: documents of twenty words drawn with a skew towards the first words,
// the same for both sides.
const std::vector<std::string> &bodies()
{
    static const std::vector<std::string> all = [] {
        std::mt19937 random(7);
        std::vector<std::string> texts;
        for (int d = 0; d < kSearchDocs; d++) {
            std::string text;
            for (int k = 0; k < 20; k++) {
                const int r = static_cast<int>(random() % kVocabulary);
                text += (k == 0 ? "" : " ") + word_of(r * r / kVocabulary);
            }
            texts.push_back(text);
        }
        return texts;
    }();
    return all;
}

std::string url_of(int d)
{
    return "http://example.org/" + std::to_string(d);
}

// The index root with our index and the Xapian database, made once; removed at exit.
struct search_setting {
    std::string root;
    bool ready = false;
    ruxquery *query = nullptr;
    ruxresult *result = nullptr;
    std::unique_ptr<Xapian::Database> xapian;
    std::unique_ptr<Xapian::Enquire> enquire;

    search_setting()
    {
        char pattern[] = "/tmp/rux_client_bench.XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        root = pattern;
        set_silent_pcatch();
        const qv_diag_sink previous = get_qv_diag_sink();
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});   // the builder's progress lines
        ready = build() && build_xapian();
        set_qv_diag_sink(previous);
    }
    ~search_setting()
    {
        free_ruxquery(query);
        free_ruxresult(result);
        enquire.reset();
        xapian.reset();
        std::error_code ignored;
        if (!root.empty())
            std::filesystem::remove_all(root, ignored);
    }
    search_setting(const search_setting &) = delete;
    search_setting &operator=(const search_setting &) = delete;

    bool build()
    {
        init_file_rwlock();
        if (register_qvltk_kinds() != 1 || register_qvix_kinds() != 1 ||
            set_index_root_rux_builder_server(root.c_str()) != 1 || init_rux_api() != 0)
            return false;
        set_index_root_rux(root.c_str());
        const std::string words_file = root + "/words.tkzo", sentences_file = root + "/sent.tkzo";
        charset_tkize *set = init_from_regset_charset_tkize("['_A-Za-z0-9]");
        tokenizer_o *words = set != nullptr ? charset_tkize_to_tokenizer_o(set) : nullptr;
        tokenizer_o *grams = ascii_gram_tokenizer_o();
        sentence_tkzo *sentences = grams != nullptr ? build_sentence_tkzo(grams) : nullptr;
        bool saved = words != nullptr && sentences != nullptr && save_tokenizer_o(words_file.c_str(), words) == 1 &&
                     save_sentence_tkzo(sentences_file.c_str(), sentences) == 1;
        rm_tokenizer_o(words, 0);
        rm_sentence_tkzo(sentences, 0);
        rux_setting *setting = init_rux_setting();
        rux_handler *handler = init_rux_handler();
        ruxdoc_list *docs = init_ruxdoc_list();
        saved = saved && setting != nullptr && handler != nullptr && docs != nullptr &&
                set_tokenizer_rux_setting(setting, words_file.c_str()) == 0 &&
                set_sent_tokenizer_rux_setting(setting, sentences_file.c_str()) == 0 &&
                add_field_rux_setting(setting, "body", RUX_SETTING_TEXT) == 1 &&
                set_setting_rux_handler(handler, kPrefix, setting) == 0;
        for (int d = 0; saved && d < kSearchDocs; d++) {
            ruxdoc *doc = init_ruxdoc();
            saved = doc != nullptr && set_url_ruxdoc(doc, url_of(d).c_str()) == 1 &&
                    set_field_ruxdoc(doc, "body", bodies()[static_cast<size_t>(d)].c_str()) == 1;
            saved = add_doc_ruxdoc_list(docs, doc) == 1 && saved;
        }
        saved = saved && update_docs_rux_handler(handler, kPrefix, docs) == 0 &&
                optimize_index_rux_handler(handler, kPrefix) == 0;
        if (!saved && handler != nullptr)
            std::fprintf(stderr, "the index is not built: %s\n", get_error_rux_handler(handler));
        free_ruxdoc_list(docs);
        free_rux_handler(handler);
        free_rux_setting(setting);
        query = init_ruxquery();
        result = init_ruxresult();
        return saved && query != nullptr && result != nullptr;
    }

    bool build_xapian()
    {
        try {
            const std::string dir = root + "/xapian";
            {
                Xapian::WritableDatabase db(dir, Xapian::DB_CREATE_OR_OVERWRITE);
                Xapian::TermGenerator terms;
                for (int d = 0; d < kSearchDocs; d++) {
                    Xapian::Document doc;
                    terms.set_document(doc);
                    terms.index_text(bodies()[static_cast<size_t>(d)]);
                    doc.set_data(url_of(d));
                    db.add_document(doc);
                }
                db.commit();
            }
            xapian = std::make_unique<Xapian::Database>(dir);
            enquire = std::make_unique<Xapian::Enquire>(*xapian);
        } catch (const Xapian::Error &e) {
            std::fprintf(stderr, "Xapian: %s\n", e.get_msg().c_str());
            return false;
        }
        return true;
    }

    // Our search for word, ranks 0 to last: the total, the URLs into urls when given.
    int ours(const std::string &word, int last, std::set<std::string> *urls)
    {
        clear_ruxquery(query);
        set_param_ruxquery(query, "index.prefix", kPrefix);
        set_param_ruxquery(query, "query.type", "fsearch");
        set_param_ruxquery(query, "query.field", "body");
        set_param_ruxquery(query, "query.string", word.c_str());
        set_param_ruxquery(query, "range.to", std::to_string(last).c_str());
        if (search_ruxquery(result, query) != 0)
            return -1;
        const ruxdoc_list *docs = get_docs_ruxresult(result);
        for (uint32_t i = 0; urls != nullptr && i < get_nb_docs_ruxdoc_list(docs); i++)
            urls->insert(get_url_ruxdoc(get_doc_ruxdoc_list(docs, i)));
        return static_cast<int>(get_nb_total_results_ruxresult(result));
    }

    int theirs(const std::string &word, int last, std::set<std::string> *urls)
    {
        enquire->set_query(Xapian::Query(word));
        const Xapian::MSet found = enquire->get_mset(0, static_cast<Xapian::doccount>(last + 1));
        for (Xapian::MSetIterator i = found.begin(); urls != nullptr && i != found.end(); ++i)
            urls->insert(i.get_document().get_data());
        return static_cast<int>(found.get_matches_estimated());
    }
};

search_setting &searches()
{
    static search_setting s;
    return s;
}

// Words from frequent to rare, and one found nowhere.
std::vector<std::string> search_words()
{
    return {word_of(0), word_of(3), word_of(20), word_of(90), word_of(180), "wnothing"};
}

// Both sides find the same documents, all of them, for every word.
bool same_documents()
{
    search_setting &s = searches();
    if (!s.ready)
        return false;
    for (const std::string &word : search_words()) {
        std::set<std::string> ours, theirs;
        const int a = s.ours(word, kSearchDocs - 1, &ours), b = s.theirs(word, kSearchDocs - 1, &theirs);
        if (a < 0 || a != b || ours != theirs) {
            std::fprintf(stderr, "%s: ours %d documents, Xapian %d\n", word.c_str(), a, b);
            return false;
        }
    }
    return true;
}

void BM_SearchRuxquery(benchmark::State &state)
{
    search_setting &s = searches();
    const std::vector<std::string> words = search_words();
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.ours(words[k++ % words.size()], 9, nullptr));
}
BENCHMARK(BM_SearchRuxquery)->Unit(benchmark::kMicrosecond);

void BM_SearchXapian(benchmark::State &state)
{
    search_setting &s = searches();
    const std::vector<std::string> words = search_words();
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.theirs(words[k++ % words.size()], 9, nullptr));
}
BENCHMARK(BM_SearchXapian)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    if (!same_blocks()) {
        std::fprintf(stderr, "the client's reply reader and the plain split disagree\n");
        return 1;
    }
    if (!same_documents()) {
        std::fprintf(stderr, "search_ruxquery and Xapian do not find the same documents\n");
        return 1;
    }
    return qv_bench::run_with_ratios(
        argc, argv, "Time of the other reader / time of the client's reply reader (above 1: ours is faster):",
        {{"reply parsing, plain line split (floor)", "BM_ClientReplyFromText", "BM_PlainLineSplit"},
         {"reply parsing, line reader vs text", "BM_ClientReplyFromText", "BM_ClientReplyFromLineReader"},
         {"in-process search: Xapian time / ours (ours checks the index files per search)", "BM_SearchRuxquery",
          "BM_SearchXapian"}});
}
