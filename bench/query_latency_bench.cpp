// Query latency on a real collection, the Debian linux-doc documentation (one virtual
// document per gzipped text file; scripts/bench_query.sh installs it), against Xapian
// (libxapian-dev, an on-disk database, BM25, the texts parsed by its QueryParser) and an
// SQLite FTS5 table (libsqlite3-dev, bm25 rank, the unicode61 tokenizer). Each engine
// answers the same queries from their text to the URLs of the ten best documents: ours parses
// the request line, converts it into a search query and runs the search into a result set,
// ranked by relevancy (SORT=2); Xapian parses and takes the ten best of an MSet; SQLite runs
// one prepared MATCH ... ORDER BY rank LIMIT 10.
//
// Five classes of queries, ten queries per band of document frequency (rare, middling and
// common words): a single word, AND and OR of two words (the AND pair taken from one
// document, so it matches something), a phrase of two words next to each other in one
// sentence, and a word prefix with '*' that stands for between 2 and 50 words of the
// collection. Each query runs once untimed (its hit counts), then every query of a class in
// turn for the given number of rounds; the table at the end gives p50 and p99 per class and
// engine, the peers' time over ours (above 1: ours is faster), the hit counts side by side
// and on how many queries of each class each peer's count equals ours.
//
// The three engines cut the same words, so that they do the same work: ours with the
// standard Unicode tokenizer rux_make_tokenizers writes (lower-cased words of every script,
// a hyphen between two word characters joining them, any other character parting them);
// the peers are given each text with its joining hyphens made word characters of theirs and
// its other hyphens blanked, and Xapian, which keeps '_' and inner apostrophes inside words,
// with those blanked too (peer_text); FTS5 keeps diacritics, as ours does.
//
// Our hit counts are exact: the converted query's terms are walked one by one, apart from
// the search, with no limit on the words a prefix stands for (the search itself expands at
// most 50 and announces an estimate, "annc.", once more documents match than its
// accumulator holds). Xapian's come from an MSet asked for every document, SQLite's from
// count(*). --show_disagreements lists the queries whose counts differ.
//
// Options beside Google Benchmark's: --docs=N indexes the first N files only (default all),
// --rounds=N runs each query N times (default 10), --show_disagreements, --rankings=FILE
// (each query's ten best URLs and weights as ours ranks them, to compare two builds),
// --per_query (each query's median per engine, to see what the slowest have in common).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "linux_doc_collection.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/query/bsearch_query_expr.h"
#include "qvix/index/rux.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_loader.h"
#include "qvix/qlang/rux_protocol_parsed.h"
#include "qvix/qlang/rux_request_syntax.h"
#include "qvix/query/rux_result.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_loops.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/simple_query_expr.h"
#include "qvix/query/vterm.h"
#include "qvltk/parse_repository.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/dt_ntree.h"

namespace {

// An ASCII letter or digit, or a byte of a multi-byte character.
bool word_byte(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// The words queries are drawn from: runs of letters, digits and UTF-8 bytes, lower-cased,
// with sentences ending at '.', '!', '?' and blank lines (on_context before each sentence's
// first word).
void tokenize_words(const char *text, void (*on_context)(void *arg),
                    void (*on_token)(void *arg, const char *word, uint32_t length), void *arg)
{
    std::string word;
    bool context_open = false;
    for (const char *p = text; *p != '\0';) {
        if (*p == '.' || *p == '!' || *p == '?' || (p[0] == '\n' && p[1] == '\n')) {
            context_open = false;
            p++;
            continue;
        }
        if (!word_byte(static_cast<unsigned char>(*p))) {
            p++;
            continue;
        }
        word.clear();
        for (; word_byte(static_cast<unsigned char>(*p)); p++)
            word += (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
        if (!context_open) {
            on_context(arg);
            context_open = true;
        }
        on_token(arg, word.data(), static_cast<uint32_t>(word.size()));
    }
}

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr size_t kPerBand = 10;
constexpr size_t kMaxExpansions = 50;   // the engine's default wildcard expansion limit

enum QueryClass { kSingle, kAnd, kOr, kPhrase, kPrefix, kNbClasses };
const char *const kClassNames[kNbClasses] = {"single", "and", "or", "phrase", "prefix"};
enum Engine { kOurs, kXapian, kSqlite, kNbEngines };
const char *const kEngineNames[kNbEngines] = {"ours", "xapian", "sqlite"};

size_t g_docs = 0;     // 0: the whole collection
size_t g_rounds = 10;
bool g_show_disagreements = false;   // list the queries whose counts differ
bool g_per_query = false;            // --per_query: each query's median per engine, slowest of ours first
FILE *g_rankings = nullptr;          // --rankings=FILE: our ranked answers, to compare two builds

// One query as each engine reads it.
struct Query {
    std::string ours, xapian, sqlite;
};

// The collection in memory: it is read once and given to the three builds.
struct Texts {
    std::vector<std::string> paths, texts;
};

// Plain words of a query: ASCII letters only, so that the three tokenizers agree on them
// as far as they can, and none of the peers' query-syntax keywords.
bool plain_word(const std::string &w)
{
    if (w.size() < 3 || w.size() > 20)
        return false;
    for (char c : w)
        if (c < 'a' || c > 'z')
            return false;
    return w != "and" && w != "not" && w != "near" && w != "xor";
}

// The words queries are drawn from (tokenize_words; only plain words are drawn, which every
// engine cuts alike): every word's document frequency, each document's plain words and a
// sample of plain pairs next to each other inside one sentence.
struct Vocabulary {
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<std::string> words;
    std::vector<uint32_t> df, last_doc;
    std::vector<std::vector<uint32_t>> doc_words;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;

    explicit Vocabulary(const Texts &texts)
    {
        std::mt19937 random(11);
        struct Walk {
            Vocabulary *v;
            std::mt19937 *random;
            uint32_t doc;
            uint32_t previous;   // the sentence's last plain word, or QV_NONE
        } walk{this, &random, 0, QV_NONE};
        for (walk.doc = 0; walk.doc < texts.texts.size(); walk.doc++) {
            doc_words.emplace_back();
            tokenize_words(
                texts.texts[walk.doc].c_str(), [](void *arg) { static_cast<Walk *>(arg)->previous = QV_NONE; },
                [](void *arg, const char *word, uint32_t length) {
                    auto *w = static_cast<Walk *>(arg);
                    const uint32_t id = w->v->add(std::string(word, length), w->doc);
                    if (!plain_word(w->v->words[id])) {
                        w->previous = QV_NONE;
                        return;
                    }
                    if (w->previous != QV_NONE && w->previous != id && (*w->random)() % 16 == 0)
                        w->v->pairs.emplace_back(w->previous, id);
                    w->previous = id;
                },
                &walk);
        }
    }

    uint32_t add(const std::string &word, uint32_t doc)
    {
        auto [it, added] = ids.try_emplace(word, static_cast<uint32_t>(words.size()));
        if (added) {
            words.push_back(word);
            df.push_back(0);
            last_doc.push_back(QV_NONE);
        }
        const uint32_t id = it->second;
        if (last_doc[id] != doc) {
            last_doc[id] = doc;
            df[id]++;
            if (plain_word(word))
                doc_words[doc].push_back(id);
        }
        return id;
    }
};

// The query sets, drawn from our vocabulary with a fixed seed.
std::vector<Query> make_queries(QueryClass kind, const Vocabulary &v, size_t nb_docs)
{
    // Bands of document frequency: rare, middling, common.
    const uint32_t rare = std::max<uint32_t>(3, static_cast<uint32_t>(nb_docs / 500));
    const uint32_t middling = std::max<uint32_t>(rare + 1, static_cast<uint32_t>(nb_docs / 20));
    auto band_of = [&](uint32_t df) { return df < 2 ? -1 : df <= rare ? 0 : df <= middling ? 1 : 2; };
    std::vector<uint32_t> band_words[3];
    for (uint32_t id = 0; id < v.words.size(); id++)
        if (plain_word(v.words[id]) && band_of(v.df[id]) >= 0)
            band_words[band_of(v.df[id])].push_back(id);
    std::vector<std::string> sorted(v.words);
    std::sort(sorted.begin(), sorted.end());

    auto fsearch = [](const std::string &group) {
        return "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=100000000 SORT=2 BLNDISP=0 TYPE=\"body\" " + group +
               " ENDTYPE ENDRQ";
    };
    std::mt19937 random(27 + static_cast<unsigned>(kind));
    auto pick = [&](const std::vector<uint32_t> &from) { return from[random() % from.size()]; };
    std::vector<Query> queries;
    for (int band = 0; band < 3; band++) {
        if (band_words[band].empty())
            continue;
        for (size_t n = 0, tries = 0; n < kPerBand && tries < 100000; tries++) {
            std::string a = v.words[pick(band_words[band])], b;
            switch (kind) {
            case kSingle:
                queries.push_back({fsearch("QUERY=\"" + a + "\""), a, "\"" + a + "\""});
                break;
            case kOr:
                b = v.words[pick(band_words[band])];
                if (a == b)
                    continue;
                queries.push_back({fsearch("QUERY=\"" + a + " " + b + "\""), a + " OR " + b,
                                   "\"" + a + "\" OR \"" + b + "\""});
                break;
            case kAnd: {
                // Two words of the band that share a document.
                const auto &words = v.doc_words[random() % v.doc_words.size()];
                std::vector<uint32_t> in_band;
                for (uint32_t id : words)
                    if (band_of(v.df[id]) == band)
                        in_band.push_back(id);
                if (in_band.size() < 2)
                    continue;
                a = v.words[pick(in_band)];
                b = v.words[pick(in_band)];
                if (a == b)
                    continue;
                queries.push_back({fsearch("QUERY=\"&" + a + " " + b + "&\""), a + " AND " + b,
                                   "\"" + a + "\" AND \"" + b + "\""});
                break;
            }
            case kPhrase: {
                if (v.pairs.empty())
                    return queries;
                const auto &[x, y] = v.pairs[random() % v.pairs.size()];
                if (band_of(std::min(v.df[x], v.df[y])) != band)
                    continue;
                a = v.words[x];
                b = v.words[y];
                queries.push_back({fsearch("QUERY=\"^" + a + " " + b + "^\""), "\"" + a + " " + b + "\"",
                                   "\"" + a + " " + b + "\""});
                break;
            }
            case kPrefix: {
                // A prefix of the word that stands for 2 to 50 words of the whole vocabulary.
                const std::string prefix = a.substr(0, std::min<size_t>(a.size(), 4 + random() % 2));
                const auto first = std::lower_bound(sorted.begin(), sorted.end(), prefix);
                auto last = first;
                while (last != sorted.end() && last->compare(0, prefix.size(), prefix) == 0 &&
                       last - first <= static_cast<std::ptrdiff_t>(kMaxExpansions))
                    ++last;
                if (last - first < 2 || last - first > static_cast<std::ptrdiff_t>(kMaxExpansions))
                    continue;
                queries.push_back({fsearch("SQUERY={" + prefix + "*}"), prefix + "*", "\"" + prefix + "\"*"});
                break;
            }
            default:
                break;
            }
            n++;
        }
    }
    return queries;
}

// Our side: the index built, saved and loaded back as a server loads it, the compiled request
// grammar and the query parsers, one engine, query and result as one worker holds them.
class Ours {
public:
    ~Ours()
    {
        rm_rux_result(result_, 0);
        rm_rux_search_query(query_, 0);
        rm_rux_protocol_parsed_obj(parsed_, 0);
        rm_ty_engine(ty_, 0);
        if (engine_ != nullptr) {
            free_simple_query_expr_parser_engine(engine_->simple_parser);
            free_bsearch_query_expr_parser_engine(engine_->bsearch_parser);
            engine_->simple_parser = nullptr;
            engine_->bsearch_parser = nullptr;
        }
        rm_rux_engine(engine_, 0);
        rm_rux_router(router_, 0);
        rm_rux(index_, 0);
        free_simple_query_expr_parser(parsers_.simple);
        free_bsearch_query_expr_parser(parsers_.bsearch);
        rm_ty(grammar_, 0);
        rm_tlex(lexer_, 0);
        rm_treg_engine(regex_, 0);
        if (repository_)
            delete_parse_repository();
    }

    // Empty when ready, else what failed.
    std::string open(const std::string &dir, const Texts &texts)
    {
        if (register_qvfs_kinds() != 1 || register_qvltk_kinds() != 1)
            return "the object kinds could not be registered";
        if (std::string built = build(dir + "/ix", texts); !built.empty())
            return built;
        if (create_parse_repository() != 1)
            return "the parse repository could not be made";
        repository_ = true;
        regex_ = init_treg_engine();
        lexer_ = regex_ != nullptr ? build_tlex_rux_protocol(regex_) : nullptr;
        grammar_ = lexer_ != nullptr ? build_ty_rux_protocol(lexer_, regex_) : nullptr;
        parsers_.simple = init_simple_query_expr_parser();
        parsers_.bsearch = init_bsearch_query_expr_parser();
        if (grammar_ == nullptr || parsers_.simple == nullptr || parsers_.bsearch == nullptr)
            return "the request grammar or the query parsers did not compile";
        engine_ = init_rux_engine();
        if (engine_ == nullptr)
            return "no engine";
        engine_->simple_parser = init_simple_query_expr_parser_engine();
        engine_->bsearch_parser = init_bsearch_query_expr_parser_engine();
        ty_ = init_ty_engine();
        parsed_ = init_rux_protocol_parsed_obj();
        query_ = init_rux_search_query();
        result_ = init_rux_result();
        if (engine_->simple_parser == nullptr || engine_->bsearch_parser == nullptr || ty_ == nullptr ||
            parsed_ == nullptr || query_ == nullptr || result_ == nullptr)
            return "no memory for the worker's records";
        return {};
    }

    // Request line to search query; 1 when it converted.
    int convert(const std::string &line)
    {
        clear_rux_search_query(query_);
        query_->kind = RUX_QUERY_FSEARCH;
        // Each request starts with its whole allowance of terms and expansions, as a worker's does.
        clear_usage_rux_engine(engine_);
        if (parse_request_rux_protocol(parsed_, line.c_str(), grammar_, ty_) != 1)
            return 0;
        dt_ntree_node *node = get_node_from_path_dt_ntree("Top/query", parsed_->tree);
        return node != nullptr &&
               dt_ntree_to_rux_search_query(query_, node, parsed_->tree, router_, &parsers_, engine_, index_) == 1;
    }

    // The whole road of one query: the URL of the best document (null for none, for a
    // request that did not convert and for a search that failed).
    const char *run(const std::string &line)
    {
        if (convert(line) == 0)
            return nullptr;
        clear_rux_result(result_);
        if (do_search_query_rux(result_, query_, index_, engine_) == 0)
            return nullptr;
        const char *first = nullptr;
        for (uint32_t i = get_nb_doc_returned_rux_result(result_); i-- > 0;)
            first = get_url_rux_result(result_, i);
        return first;
    }

    // The virtual documents the converted query's terms match, walked one by one (the
    // weighted OR an FSEARCH is) with no limit on a wildcard's words, so the count is exact
    // where the search's is capped or estimated; QV_NONE when the request does not convert.
    uint32_t exact_hits(const std::string &line)
    {
        const int32_t limit = engine_->max_wildcard_expansions;
        engine_->max_wildcard_expansions = INT32_MAX;
        const int converted = convert(line);
        engine_->max_wildcard_expansions = limit;
        if (converted == 0)
            return QV_NONE;
        std::vector<char> seen(index_->docs->nb_vdocs, 0);
        uint32_t hits = 0;
        for (uint32_t t = 0; t < query_->nb_terms; t++) {
            vterm *v = get_vterm_vterm_set(query_->vterms, static_cast<uint32_t>(get_at_dl_tab(query_->term_ids, t)));
            initiate_vterm(v, index_, engine_);
            uint32_t vdoc = 0;
            for (uint32_t d = 0; (d = next_doc_min_vterm(&vdoc, v, index_, d, 0, engine_)) != QV_NONE; d++)
                if (vdoc < seen.size() && seen[vdoc] == 0) {
                    seen[vdoc] = 1;
                    hits++;
                }
        }
        return hits;
    }

    // The ranked URLs and weights of the last run, one line each, for comparing two builds.
    void print_ranking(FILE *out) const
    {
        for (uint32_t i = 0; i < get_nb_doc_returned_rux_result(result_); i++)
            fprintf(out, "  %s %.9g\n", get_url_rux_result(result_, i), static_cast<double>(get_wt_rux_result(result_, i)));
    }

    // The hits the result announces after the search (an estimate past the accumulator).
    uint32_t announced_hits(const std::string &line)
    {
        run(line);
        return get_nb_doc_rux_result(result_);
    }

private:
    struct Source {
        const Texts *texts;
        size_t next = 0;
    };

    static int next_text(d_string *url, d_string *type, d_string *content, void *user)
    {
        auto *f = static_cast<Source *>(user);
        if (f->next == f->texts->texts.size())
            return 0;
        strcpy_d_string(url, f->texts->paths[f->next].c_str());
        strcpy_d_string(type, "txt");
        strcpy_d_string(content, f->texts->texts[f->next].c_str());
        f->next++;
        return 1;
    }

    std::string build(const std::string &prefix, const Texts &texts)
    {
        Source files{&texts};
        // No concordance: the peers return no snippets either.
        // No wildcard word list: a query's wildcard is matched against the word table itself.
        rux_builder *builder = qv_bench::make_builder(prefix, next_text, &files, 64u << 20, 0, 0);
        if (builder == nullptr)
            return "no builder";
        // The standard tokenizer as -build -tkzo loads it; the index keeps it for its queries.
        if (set_tokenizer_rux_builder(builder, qv_bench::standard_tokenizer_path().c_str()) != 1) {
            rm_rux_builder(builder, 0);
            return "the standard tokenizer could not be made (package unicode-data)";
        }
        builder->log_level = 1;   // the progress of the merge into the scratch directory
        // The first pass reports its progress on standard output: kept out of the report.
        fflush(stdout);
        const int saved_stdout = dup(STDOUT_FILENO);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0)
            dup2(null_fd, STDOUT_FILENO);
        rux *built = build_rux(builder, nullptr);
        fflush(stdout);
        if (saved_stdout >= 0)
            dup2(saved_stdout, STDOUT_FILENO);
        for (int fd : {saved_stdout, null_fd})
            if (fd >= 0)
                close(fd);
        const bool saved = built != nullptr && save_rux(prefix.c_str(), built) == 0;
        rm_rux(built, 0);
        rm_rux_builder(builder, 0);
        if (!saved)
            return "our build failed";
        rux_loader *loader = init_rux_loader();
        if (loader == nullptr || set_prefix_rux_loader(loader, prefix.c_str()) != 1)
            return "no loader";
        index_ = load_from_loader_rux(loader, nullptr, nullptr);
        rm_rux_loader(loader, 0);
        if (index_ == nullptr || index_->docs == nullptr)
            return "our index did not load";
        router_ = get_router_rux(index_);
        return router_ != nullptr ? std::string() : "no router";
    }

    bool repository_ = false;
    rux *index_ = nullptr;
    rux_router *router_ = nullptr;
    treg_engine *regex_ = nullptr;
    tlex *lexer_ = nullptr;
    ty *grammar_ = nullptr;
    rux_query_parsers parsers_{};
    rux_engine *engine_ = nullptr;
    ty_engine *ty_ = nullptr;
    rux_protocol_parsed_obj *parsed_ = nullptr;
    rux_search_query *query_ = nullptr;
    rux_result *result_ = nullptr;
};

// The text as a peer is given it, so that its tokenizer cuts the words ours does where its
// settings cannot: a hyphen between two word bytes (ours keeps "stand-alone" whole) becomes
// joiner, a word byte to the peer; any other hyphen, and when parts is true '_' and the
// apostrophes (which Xapian keeps inside words, ours parts at), become blanks.
std::string peer_text(const std::string &text, char joiner, bool parts)
{
    std::string out(text);
    for (size_t i = 0; i < out.size(); i++) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '-')
            out[i] = i > 0 && i + 1 < text.size() && word_byte(static_cast<unsigned char>(text[i - 1])) &&
                             word_byte(static_cast<unsigned char>(text[i + 1]))
                         ? joiner
                         : ' ';
        else if (parts && (c == '_' || c == '\''))
            out[i] = ' ';
        else if (parts && c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 static_cast<unsigned char>(text[i + 2]) == 0x99)   // U+2019, the curly apostrophe
            out.replace(i, 3, "   ");
    }
    return out;
}

// Xapian: positional postings of every word, the path as document data; its text with '_'
// joining hyphenated words (see peer_text).
class XapianSide {
public:
    std::string open(const std::string &dir, const Texts &texts)
    {
        try {
            {
                Xapian::WritableDatabase db(dir + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE);
                Xapian::TermGenerator terms;
                for (size_t i = 0; i < texts.texts.size(); i++) {
                    Xapian::Document doc;
                    terms.set_document(doc);
                    terms.index_text(peer_text(texts.texts[i], '_', true));
                    doc.set_data(texts.paths[i]);
                    db.add_document(doc);
                }
                db.commit();
            }
            db_ = std::make_unique<Xapian::Database>(dir + "/xapian");
            parser_.set_database(*db_);
            enquire_ = std::make_unique<Xapian::Enquire>(*db_);
            return {};
        } catch (const Xapian::Error &e) {
            return "Xapian: " + e.get_msg();
        }
    }

    Xapian::Query parse(const std::string &text)
    {
        return parser_.parse_query(text, Xapian::QueryParser::FLAG_DEFAULT | Xapian::QueryParser::FLAG_WILDCARD);
    }

    std::string run(const std::string &text)
    {
        enquire_->set_query(parse(text));
        Xapian::MSet best = enquire_->get_mset(0, 10);
        std::string first;
        for (auto it = best.end(); it != best.begin();)
            first = (--it).get_document().get_data();
        return first;
    }

    uint32_t exact_hits(const std::string &text)
    {
        enquire_->set_query(parse(text));
        return enquire_->get_mset(0, 0, db_->get_doccount()).get_matches_estimated();
    }

private:
    std::unique_ptr<Xapian::Database> db_;
    Xapian::QueryParser parser_;
    std::unique_ptr<Xapian::Enquire> enquire_;
};

// SQLite FTS5: the text indexed, the path kept unindexed beside it; merged into one segment
// after loading, as the others end their builds with everything committed.
class SqliteSide {
public:
    ~SqliteSide()
    {
        sqlite3_finalize(best_);
        sqlite3_finalize(count_);
        sqlite3_close(db_);
    }

    std::string open(const std::string &dir, const Texts &texts)
    {
        if (sqlite3_open((dir + "/fts.db").c_str(), &db_) != SQLITE_OK)
            return "SQLite: cannot open the database";
        if (!exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                  "CREATE VIRTUAL TABLE docs USING fts5(body, path UNINDEXED, "
                  "tokenize=\"unicode61 remove_diacritics 0 tokenchars '-'\"); BEGIN;"))
            return error();
        sqlite3_stmt *insert = nullptr;
        if (sqlite3_prepare_v2(db_, "INSERT INTO docs(body, path) VALUES(?1, ?2)", -1, &insert, nullptr) != SQLITE_OK)
            return error();
        std::string text;
        for (size_t i = 0; i < texts.texts.size(); i++) {
            text = peer_text(texts.texts[i], '-', false);
            sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, texts.paths[i].c_str(), -1, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                sqlite3_finalize(insert);
                return error();
            }
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        if (!exec("COMMIT; INSERT INTO docs(docs) VALUES('optimize');"))
            return error();
        if (sqlite3_prepare_v2(db_, "SELECT path FROM docs WHERE docs MATCH ?1 ORDER BY rank LIMIT 10", -1, &best_,
                               nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, "SELECT count(*) FROM docs WHERE docs MATCH ?1", -1, &count_, nullptr) != SQLITE_OK)
            return error();
        return {};
    }

    std::string run(const std::string &text)
    {
        sqlite3_bind_text(best_, 1, text.c_str(), -1, SQLITE_STATIC);
        std::string first;
        for (bool top = true; sqlite3_step(best_) == SQLITE_ROW; top = false)
            if (top)
                first = reinterpret_cast<const char *>(sqlite3_column_text(best_, 0));
        sqlite3_reset(best_);
        return first;
    }

    uint32_t exact_hits(const std::string &text)
    {
        sqlite3_bind_text(count_, 1, text.c_str(), -1, SQLITE_STATIC);
        const uint32_t hits = sqlite3_step(count_) == SQLITE_ROW ? static_cast<uint32_t>(sqlite3_column_int(count_, 0))
                                                                 : QV_NONE;
        sqlite3_reset(count_);
        return hits;
    }

private:
    bool exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    std::string error() const { return std::string("SQLite: ") + sqlite3_errmsg(db_); }

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *best_ = nullptr;
    sqlite3_stmt *count_ = nullptr;
};

// Per class: each query's hit count per engine (ours exact, QV_NONE when it did not
// convert) and the count our result announces.
struct Hits {
    std::vector<uint32_t> counts[kNbEngines];
    std::vector<uint32_t> announced;
    size_t unconverted = 0;
};

struct Bench {
    std::string dir;
    Texts texts;
    Ours ours;
    XapianSide xapian;
    SqliteSide sqlite;
    std::vector<Query> queries[kNbClasses];
    Hits hits[kNbClasses];
    std::vector<double> samples[kNbEngines][kNbClasses];   // microseconds per query run
    std::vector<std::vector<double>> per_query[kNbEngines][kNbClasses];   // the same by query, for --per_query
    std::string failure;

    Bench()
    {
        const size_t count = g_docs == 0 ? qv_bench::collection().size() : std::min(g_docs, qv_bench::collection().size());
        for (size_t i = 0; i < count; i++) {
            std::string text;
            if (qv_bench::read_gz(qv_bench::collection()[i], &text)) {
                texts.paths.push_back(qv_bench::collection()[i]);
                texts.texts.push_back(std::move(text));
            }
        }
        dir = qv_bench::scratch_dir();
        if (dir.empty()) {
            failure = "no scratch directory";
            return;
        }
        fprintf(stderr, "Indexing %zu documents in %s ...\n", texts.texts.size(), dir.c_str());
        const Vocabulary vocabulary(texts);
        for (int c = 0; c < kNbClasses; c++)
            queries[c] = make_queries(static_cast<QueryClass>(c), vocabulary, texts.texts.size());
        auto start = clock_type::now();
        auto lap = [&start](const char *what) {
            const auto now = clock_type::now();
            fprintf(stderr, "%s: %.1f s\n", what, std::chrono::duration<double>(now - start).count());
            start = now;
        };
        if (failure = ours.open(dir, texts); !failure.empty())
            return;
        lap("our index built, saved and loaded");
        if (failure = xapian.open(dir, texts); !failure.empty())
            return;
        lap("Xapian database built");
        if (failure = sqlite.open(dir, texts); !failure.empty())
            return;
        lap("SQLite table built");
        for (int c = 0; c < kNbClasses; c++)
            for (const Query &q : queries[c]) {
                const uint32_t exact = ours.exact_hits(q.ours);
                if (exact == QV_NONE) {
                    hits[c].unconverted++;
                    fprintf(stderr, "our side did not convert: %s\n", q.ours.c_str());
                }
                hits[c].counts[kOurs].push_back(exact);
                hits[c].announced.push_back(ours.announced_hits(q.ours));
                if (g_rankings != nullptr) {
                    fprintf(g_rankings, "%s\n", q.ours.c_str());
                    ours.print_ranking(g_rankings);
                }
                hits[c].counts[kXapian].push_back(xapian.exact_hits(q.xapian));
                hits[c].counts[kSqlite].push_back(sqlite.exact_hits(q.sqlite));
            }
    }
    ~Bench()
    {
        std::error_code error;
        if (!dir.empty())
            fs::remove_all(dir, error);
    }
};

Bench &bench()
{
    static Bench b;
    return b;
}

void BM_Query(benchmark::State &state, Engine engine, QueryClass kind)
{
    Bench &b = bench();
    if (!b.failure.empty()) {
        state.SkipWithError(b.failure.c_str());
        return;
    }
    const std::vector<Query> &queries = b.queries[kind];
    if (queries.empty()) {
        state.SkipWithError("no query of this class could be drawn from the collection");
        return;
    }
    std::vector<double> &samples = b.samples[engine][kind];
    std::vector<std::vector<double>> &per_query = b.per_query[engine][kind];
    per_query.resize(queries.size());
    size_t i = 0;
    for (auto _ : state) {
        const size_t n = i++ % queries.size();
        const Query &q = queries[n];
        const auto start = clock_type::now();
        switch (engine) {
        case kOurs:
            benchmark::DoNotOptimize(b.ours.run(q.ours));
            break;
        case kXapian:
            benchmark::DoNotOptimize(b.xapian.run(q.xapian));
            break;
        default:
            benchmark::DoNotOptimize(b.sqlite.run(q.sqlite));
            break;
        }
        const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
        per_query[n].push_back(seconds * 1e6);
    }
    state.counters["queries"] = static_cast<double>(queries.size());
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    const auto at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

void print_report(const Bench &b)
{
    printf("\nLatency per query in microseconds (p50 / p99), and the peers' time over ours (above 1: ours "
           "is faster):\n");
    printf("  %-8s %19s %19s %19s %15s %15s\n", "class", "ours", "xapian", "sqlite", "xapian/ours", "sqlite/ours");
    for (int c = 0; c < kNbClasses; c++) {
        double p50[kNbEngines], p99[kNbEngines];
        for (int e = 0; e < kNbEngines; e++) {
            p50[e] = percentile(b.samples[e][c], 0.50);
            p99[e] = percentile(b.samples[e][c], 0.99);
        }
        printf("  %-8s", kClassNames[c]);
        for (int e = 0; e < kNbEngines; e++)
            if (b.samples[e][c].empty())
                printf(" %19s", "-");
            else
                printf(" %9.1f/%9.1f", p50[e], p99[e]);
        for (int e = kXapian; e < kNbEngines; e++)
            if (b.samples[kOurs][c].empty() || b.samples[e][c].empty() || p50[kOurs] <= 0 || p99[kOurs] <= 0)
                printf(" %15s", "-");
            else
                printf(" %7.2f/%7.2f", p50[e] / p50[kOurs], p99[e] / p99[kOurs]);
        printf("\n");
    }
    printf("\nMatching documents summed over each class's queries (ours counted exactly apart from the\n"
           "search, every word of a prefix walked; \"annc.\" is what our search announces, an estimate past its accumulator), and\n"
           "the queries on which each peer's count equals ours:\n");
    printf("  %-8s %8s %12s %12s %12s %12s %14s %14s\n", "class", "queries", "ours", "ours(annc.)", "xapian",
           "sqlite", "agree xapian", "agree sqlite");
    for (int c = 0; c < kNbClasses; c++) {
        const Hits &h = b.hits[c];
        uint64_t sums[kNbEngines] = {}, announced = 0;
        size_t agree[kNbEngines] = {};
        for (size_t q = 0; q < h.announced.size(); q++) {
            for (int e = 0; e < kNbEngines; e++) {
                sums[e] += h.counts[e][q] == QV_NONE ? 0 : h.counts[e][q];
                agree[e] += h.counts[e][q] == h.counts[kOurs][q] ? 1 : 0;
            }
            announced += h.announced[q];
        }
        printf("  %-8s %8zu %12llu %12llu", kClassNames[c], b.queries[c].size(),
               static_cast<unsigned long long>(sums[kOurs]), static_cast<unsigned long long>(announced));
        printf(" %12llu %12llu", static_cast<unsigned long long>(sums[kXapian]),
               static_cast<unsigned long long>(sums[kSqlite]));
        printf(" %8zu/%-5zu %8zu/%-5zu", agree[kXapian], h.announced.size(), agree[kSqlite], h.announced.size());
        if (h.unconverted != 0)
            printf("   (%zu of our requests did not convert)", h.unconverted);
        printf("\n");
    }
    if (g_per_query) {
        printf("\nEach query's median in microseconds (ours, xapian, sqlite) and our exact hits, slowest of ours "
               "first:\n");
        for (int c = 0; c < kNbClasses; c++) {
            std::vector<std::pair<double, size_t>> order;
            for (size_t q = 0; q < b.per_query[kOurs][c].size(); q++)
                order.emplace_back(percentile(b.per_query[kOurs][c][q], 0.5), q);
            std::sort(order.rbegin(), order.rend());
            for (const auto &[ours, q] : order) {
                printf("  %-8s %-40s %9.1f", kClassNames[c], b.queries[c][q].xapian.c_str(), ours);
                for (int e = kXapian; e < kNbEngines; e++)
                    printf(" %9.1f", q < b.per_query[e][c].size() ? percentile(b.per_query[e][c][q], 0.5) : 0.0);
                printf(" %8u\n", b.hits[c].counts[kOurs][q]);
            }
        }
    }
    if (!g_show_disagreements)
        return;
    printf("\nQueries whose counts differ (ours, xapian, sqlite):\n");
    for (int c = 0; c < kNbClasses; c++)
        for (size_t q = 0; q < b.hits[c].announced.size(); q++) {
            const auto &n = b.hits[c].counts;
            if (n[kXapian][q] != n[kOurs][q] || n[kSqlite][q] != n[kOurs][q])
                printf("  %-8s %-40s %8u %8u %8u\n", kClassNames[c], b.queries[c][q].xapian.c_str(), n[kOurs][q],
                       n[kXapian][q], n[kSqlite][q]);
        }
}

// Takes --docs=N, --rounds=N, --show_disagreements, --per_query and --rankings=FILE out of the arguments.
void take_options(int *argc, char **argv)
{
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (std::strncmp(argv[i], "--docs=", 7) == 0)
            g_docs = std::strtoul(argv[i] + 7, nullptr, 10);
        else if (std::strncmp(argv[i], "--rankings=", 11) == 0)
            g_rankings = fopen(argv[i] + 11, "w");
        else if (std::strcmp(argv[i], "--show_disagreements") == 0)
            g_show_disagreements = true;
        else if (std::strcmp(argv[i], "--per_query") == 0)
            g_per_query = true;
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            g_rounds = std::max<size_t>(1, std::strtoul(argv[i] + 9, nullptr, 10));
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
}

}  // namespace

int main(int argc, char **argv)
{
    take_options(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qv_bench::collection().empty()) {
        printf("Skipped: the linux-doc collection is missing (%s; scripts/bench_query.sh installs it).\n",
               qv_bench::kLinuxDocCollection);
        return 0;
    }
    Bench &b = bench();
    for (int c = 0; c < kNbClasses; c++)
        for (int e = 0; e < kNbEngines; e++)
            benchmark::RegisterBenchmark(
                (std::string("BM_Query/") + kClassNames[c] + "/" + kEngineNames[e]).c_str(),
                [e, c](benchmark::State &state) { BM_Query(state, static_cast<Engine>(e), static_cast<QueryClass>(c)); })
                ->Iterations(static_cast<benchmark::IterationCount>(g_rounds * std::max<size_t>(1, b.queries[c].size())))
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    if (!b.failure.empty())
        printf("Skipped: %s\n", b.failure.c_str());
    else
        print_report(b);
    if (g_rankings != nullptr)
        fclose(g_rankings);
    benchmark::Shutdown();
    return 0;
}
