// Keeping an index up to date through the builder server: the same documents sent in
// batches of 1, 10 and 100 per ADD_DOCS, then one UNION that folds the work build into the
// main index. "direct" runs each command through do_rux_builder_server_command as a worker
// would; "socket" sends it to an in-process server on an ephemeral loopback port through
// rux_builder_server_client, one connection per command. The peer is Xapian (Debian
// libxapian-dev) in the same run, as a user keeping an index up to date would drive it: a
// WritableDatabase given the same texts (positional postings, the text as document data, a
// unique URL term), committed after each batch, then committed once more and closed. Both
// sides sync their files on every batch. The documents are the first files of the Debian
// linux-doc collection when it is installed (scripts/bench_index.sh installs it), else
// generated texts like the sample collection's; they are read into memory before any clock
// starts. Every command copies the work build, which grows until the UNION, so the default
// run sends 100, 500 and 1,000 documents in batches of 1, 10 and 100 to stay short;
// --documents=N (at most 2,000) sends N at every batch size. A pair of runs has one and
// four clients feed indexes of their own at once through a server with as many workers,
// beside one and four threads each filling its own Xapian database.
// Reported: documents/s of the adds (the benchmark time), and in the table after the run
// the UNION beside Xapian's last commit and both sides' whole time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <xapian.h>

#include "bench_support.h"
#include "linux_doc_collection.h"
#include "qvix/build/coll_context.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/bserver/rux_builder_server.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvthread/file_rwlock.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr size_t kDocuments = 2000;

struct text {
    std::string url, body;
};

// Texts built from topic words like the sample collection's, when linux-doc is missing.
std::vector<text> generated_texts(size_t count)
{
    static const char *const kTopics[][12] = {
        {"lighthouse", "harbour", "keeper", "lantern", "fog", "tide", "pier", "gull", "rope", "anchor", "sailor", "storm"},
        {"garden", "tomato", "bean", "lettuce", "soil", "compost", "rake", "seed", "sprout", "rose", "hedge", "orchard"},
        {"telescope", "star", "planet", "comet", "orbit", "moon", "eclipse", "galaxy", "nebula", "meteor", "lens", "sky"},
        {"bread", "oven", "flour", "yeast", "butter", "soup", "kettle", "pan", "spoon", "recipe", "dough", "salt"},
        {"mountain", "trail", "summit", "glacier", "valley", "pass", "boulder", "ridge", "snow", "hut", "pine", "lake"},
        {"hammer", "chisel", "plank", "lathe", "saw", "glue", "clamp", "drawer", "hinge", "varnish", "bench", "oak"}};
    static const char *const kCommon[] = {"the", "a",   "of",  "and",   "to",    "in",    "was",   "on",
                                          "with", "for", "at", "by",    "from",  "that",  "it",    "their",
                                          "old", "new", "small", "large", "early", "late", "every", "day"};
    static const char *const kVerbs[] = {"found", "kept", "carried", "watched", "built", "mended", "counted", "cleaned",
                                         "painted", "named", "opened", "closed", "followed", "crossed", "measured"};
    std::mt19937 random(20261218);
    std::vector<text> texts;
    for (size_t n = 0; n < count; n++) {
        const auto &topic = kTopics[n % 6];
        std::string body;
        const int sentences = 8 + static_cast<int>(random() % 24);
        for (int s = 0; s < sentences; s++) {
            const int words = 6 + static_cast<int>(random() % 9);
            for (int w = 0; w < words; w++) {
                body += w % 3 == 1            ? kVerbs[random() % 15]
                        : random() % 2 == 0 ? topic[random() % 12]
                                            : kCommon[random() % 24];
                body += w + 1 < words ? " " : ". ";
            }
            if (s % 4 == 3)
                body += "\n\n";
        }
        texts.push_back({"doc/" + std::to_string(n) + ".txt", body});
    }
    return texts;
}

// The documents every run sends, read once.
const std::vector<text> &texts()
{
    static const std::vector<text> all = [] {
        std::vector<text> list;
        std::string body;
        for (const std::string &path : qv_bench::collection()) {
            if (list.size() == kDocuments)
                break;
            if (qv_bench::read_gz(path, &body) && !body.empty())
                list.push_back({path, body});
        }
        return list.size() == kDocuments ? list : generated_texts(kDocuments);
    }();
    return all;
}

const char *source_name()
{
    return qv_bench::collection().size() >= kDocuments ? "linux-doc" : "generated";
}

// Words of letters, digits, apostrophes and underscores, sentences ending at . ! and ?.
tokenizer_o *word_tokenizer()
{
    charset_tkize *set = init_from_regset_charset_tkize("['_A-Za-z0-9]");
    return set != nullptr ? charset_tkize_to_tokenizer_o(set) : nullptr;
}

sentence_tkzo *sentence_tokenizer()
{
    tokenizer_o *words = ascii_gram_tokenizer_o();
    return words != nullptr ? build_sentence_tkzo(words) : nullptr;
}

// The server's shared builder and the index root every prefix is made under, set up once;
// the root and everything in it go when the program ends.
struct setting {
    std::string root;
    rux_builder *shared = nullptr;
};

const setting &server_setting()
{
    static const setting made = [] {
        setting s;
        static std::string root;
        root = qv_bench::scratch_dir();
        if (root.empty() || register_qvltk_kinds() != 1)
            return s;
        std::atexit([] { fs::remove_all(root); });
        init_file_rwlock();
        skt_init();
        if (set_index_root_rux_builder_server(root.c_str()) != 1)
            return s;
        static const char kFields[] = "std:body:body\n";
        FILE *fields = fmemopen(const_cast<char *>(kFields), sizeof kFields - 1, "r");
        coll_context *configuration = fields != nullptr ? read_config_coll_context(fields, "fields") : nullptr;
        if (fields != nullptr)
            fclose(fields);
        rux_builder *b = configuration != nullptr ? init_rux_builder(0) : nullptr;
        tokenizer_o *words = b != nullptr ? word_tokenizer() : nullptr;
        sentence_tkzo *sentences = words != nullptr ? sentence_tokenizer() : nullptr;
        if (sentences == nullptr || (b->alph = init_rux_alph()) == nullptr) {
            rm_tokenizer_o(words, 0);
            rm_rux_builder(b, 0);
            rm_coll_context(configuration, 0);
            return s;
        }
        set_prefix_rux_builder(b, (root + "/unused").c_str());
        set_coll_context_rux_builder(b, configuration);
        set_ext_type_rux_builder(b, "txt", "txt");
        set_tokenizer_o_rux_builder(b, words);
        rm_tokenizer_o(words, 0);   // the builder holds its own use
        set_sent_tokenizer_o_rux_builder(b, sentences);
        b->context_level = 0;
        b->concordance_level = 1;
        s.root = root;
        s.shared = b;
        return s;
    }();
    return made;
}

// Standard output sent to /dev/null while alive: every build prints its progress.
class quiet_stdout {
  public:
    quiet_stdout()
    {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~quiet_stdout()
    {
        fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    quiet_stdout(const quiet_stdout &) = delete;
    quiet_stdout &operator=(const quiet_stdout &) = delete;

  private:
    int saved_;
};

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// One feed of count documents in batches: the adds' time, and the final step's (UNION or
// Xapian's last commit and close).
struct feed_times {
    double adds = 0, last = 0;
    std::vector<double> batches;   // each batch's time, to see it grow with the index
    uint64_t pending_bytes = 0;    // ours: the work build the UNION folds in

    // The mean time of a batch among the first or the last tenth of them, in ms.
    double tenth_ms(bool last) const
    {
        const size_t n = std::max<size_t>(1, batches.size() / 10);
        if (batches.size() < n)
            return 0;
        double sum = 0;
        for (size_t i = 0; i < n; i++)
            sum += batches[last ? batches.size() - 1 - i : i];
        return sum * 1e3 / static_cast<double>(n);
    }
};

// Bytes of the files whose names start with prefix + ".work.".
uint64_t work_bytes(const std::string &prefix)
{
    const fs::path path = prefix + ".work.";
    const std::string start = path.filename().string();
    uint64_t bytes = 0;
    std::error_code error;
    for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().rfind(start, 0) == 0 && it->is_regular_file(error))
            bytes += it->file_size(error);
    return bytes;
}

// Sends one command to the server: directly, or through the client when there is one.
class command_sender {
  public:
    explicit command_sender(rux_builder_server_client *client)
        : client_(client), engine_(init_rux_engine()), command_(init_rux_builder_server_command())
    {
    }
    ~command_sender()
    {
        free_rux_builder_server_command(command_);
        rm_rux_engine(engine_, 0);
    }
    command_sender(const command_sender &) = delete;
    command_sender &operator=(const command_sender &) = delete;

    bool add(const std::string &prefix, size_t from, size_t to)
    {
        const std::vector<text> &all = texts();
        if (client_ != nullptr) {
            urls_.clear();
            types_.clear();
            contents_.clear();
            for (size_t i = from; i < to; i++) {
                urls_.push_back(all[i].url.c_str());
                types_.push_back("txt");
                contents_.push_back(all[i].body.c_str());
            }
            return add_docs_rux_builder_server_client(client_, prefix.c_str(), urls_.data(), types_.data(),
                                                      contents_.data(), static_cast<int32_t>(to - from)) == 0;
        }
        if (!start(RUX_BSC_ADD_DOCS, prefix))
            return false;
        for (size_t i = from; i < to; i++)
            if (d_strings_add_str(command_->urls, all[i].url.c_str()) == 0 ||
                d_strings_add_str(command_->types, "txt") == 0 ||
                d_strings_add_str(command_->contents, all[i].body.c_str()) == 0)
                return false;
        command_->nb_docs = static_cast<uint32_t>(to - from);
        return do_rux_builder_server_command(command_, server_setting().shared, engine_) == 1;
    }

    bool unite(const std::string &prefix)
    {
        if (client_ != nullptr)
            return union_rux_builder_server_client(client_, prefix.c_str()) == 0;
        return start(RUX_BSC_UNION, prefix) &&
               do_rux_builder_server_command(command_, server_setting().shared, engine_) == 1;
    }

    bool drop(const std::string &prefix)
    {
        if (client_ != nullptr)
            return del_index_rux_builder_server_client(client_, prefix.c_str()) == 0;
        return start(RUX_BSC_DEL_INDEX, prefix) &&
               do_rux_builder_server_command(command_, server_setting().shared, engine_) == 1;
    }

  private:
    bool start(int32_t kind, const std::string &prefix)
    {
        if (engine_ == nullptr || command_ == nullptr)
            return false;
        clear_rux_builder_server_command(command_);
        set_command_rux_builder_server_command(command_, kind);
        return set_index_prefix_rux_builder_server_command(command_, prefix.c_str()) == 1;
    }

    rux_builder_server_client *client_;
    rux_engine *engine_;
    rux_builder_server_command *command_;
    std::vector<const char *> urls_, types_, contents_;
};

// Documents first .. first + count in batches, then the UNION; the index is removed after.
bool feed_ours(command_sender &sender, const std::string &prefix, size_t first, size_t count, size_t batch,
               feed_times *times)
{
    times->batches.clear();
    auto start = clock_type::now();
    for (size_t from = first; from < first + count; from += batch) {
        const auto one = clock_type::now();
        if (!sender.add(prefix, from, std::min(first + count, from + batch)))
            return false;
        times->batches.push_back(seconds_since(one));
    }
    times->adds = seconds_since(start);
    times->pending_bytes = work_bytes(server_setting().root + "/" + prefix);
    start = clock_type::now();
    if (!sender.unite(prefix))
        return false;
    times->last = seconds_since(start);
    return sender.drop(prefix);
}

bool feed_xapian(const std::string &dir, size_t first, size_t count, size_t batch, feed_times *times)
{
    const std::vector<text> &all = texts();
    try {
        auto start = clock_type::now();
        Xapian::WritableDatabase db(dir, Xapian::DB_CREATE_OR_OVERWRITE);
        Xapian::TermGenerator terms;
        times->batches.clear();
        for (size_t from = first; from < first + count; from += batch) {
            const auto one = clock_type::now();
            for (size_t i = from; i < std::min(first + count, from + batch); i++) {
                Xapian::Document doc;
                terms.set_document(doc);
                terms.index_text(all[i].body);
                doc.set_data(all[i].body);
                doc.add_boolean_term("Q" + all[i].url);
                db.add_document(doc);
            }
            db.commit();
            times->batches.push_back(seconds_since(one));
        }
        times->adds = seconds_since(start);
        start = clock_type::now();
        db.commit();
        db.close();
        times->last = seconds_since(start);
    } catch (const Xapian::Error &) {
        return false;
    }
    std::error_code error;
    fs::remove_all(dir, error);
    return true;
}

// Each engine's last feed by batch size, for the table printed after the run.
struct feed_figures {
    size_t docs = 0;
    feed_times times;
};
std::map<std::string, feed_figures> &figures()
{
    static std::map<std::string, feed_figures> table;
    return table;
}

// Documents sent per batch size: --documents=N on the command line, else a short run that
// still shows how the cost of a command grows with the work build.
size_t documents_option = 0;

size_t documents_for(size_t batch)
{
    const size_t count = documents_option != 0 ? documents_option : batch == 1 ? 100 : batch == 10 ? 500 : 1000;
    return std::min(count, kDocuments);
}

template <class Feed>
void run_feed(benchmark::State &state, const std::string &engine, size_t batch, size_t count, Feed feed)
{
    count = std::min(count, texts().size());
    feed_times times;
    int round = 0;
    for (auto _ : state) {
        const std::string name = engine + "_" + std::to_string(batch) + "_" + std::to_string(round++);
        if (!feed(name, count, batch, &times)) {
            state.SkipWithError("the feed failed");
            return;
        }
        state.SetIterationTime(times.adds);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["docs"] = static_cast<double>(count);
    state.counters["last_ms"] = times.last * 1e3;
    state.counters["first_10%_ms"] = times.tenth_ms(false);
    state.counters["last_10%_ms"] = times.tenth_ms(true);
    state.SetLabel(source_name());
    figures()[engine + "/" + std::to_string(batch)] = {count, times};
}

void BM_BuilderServerDirect(benchmark::State &state, size_t batch, size_t count)
{
    if (server_setting().shared == nullptr) {
        state.SkipWithError("the shared builder could not be made");
        return;
    }
    command_sender sender(nullptr);
    run_feed(state, "direct", batch, count, [&sender](const std::string &name, size_t count, size_t batch, feed_times *times) {
        quiet_stdout quiet;
        return feed_ours(sender, name, 0, count, batch, times);
    });
}

// A server with workers on a loopback port the kernel chooses, its accept loop in a thread.
class running_server {
  public:
    explicit running_server(int32_t workers) : options_(init_at_val())
    {
        const setting &s = server_setting();
        if (s.shared == nullptr || options_ == nullptr)
            return;
        s.shared->tbs_port = 0;
        server_ = start_rux_builder_server(s.shared, options_, workers, 60000000, 10, 0);
        if (server_ != nullptr && server_->listen_socket >= 0)
            loop_ = std::thread([this] { serve_rux_builder_server(server_); });
    }
    ~running_server()
    {
        if (loop_.joinable()) {
            request_stop_rux_builder_server(server_);
            loop_.join();
        }
        end_rux_builder_server(server_);
        rm_at_val(options_, 0);
    }
    running_server(const running_server &) = delete;
    running_server &operator=(const running_server &) = delete;

    // A client of the server (free_rux_builder_server_client), or null.
    rux_builder_server_client *client() const
    {
        if (!loop_.joinable())
            return nullptr;
        rux_builder_server_client *c = init_rux_builder_server_client();
        if (c != nullptr && add_server_rux_builder_server_client(c, "127.0.0.1", server_->port) != 1) {
            free_rux_builder_server_client(c);
            return nullptr;
        }
        return c;
    }

  private:
    at_val *options_;
    rux_builder_server *server_ = nullptr;
    std::thread loop_;
};

void BM_BuilderServerSocket(benchmark::State &state, size_t batch, size_t count)
{
    running_server server(1);
    rux_builder_server_client *client = server.client();
    if (client == nullptr) {
        state.SkipWithError("the server did not start");
        return;
    }
    {
        command_sender sender(client);
        run_feed(state, "socket", batch, count, [&sender](const std::string &name, size_t count, size_t batch, feed_times *times) {
            quiet_stdout quiet;
            return feed_ours(sender, name, 0, count, batch, times);
        });
    }
    free_rux_builder_server_client(client);
}

// Clients feeding indexes of their own at once, each its share of the documents in batches
// of 50 then a UNION, against a server with as many workers: how far the builds overlap.
// Xapian's side runs a database per thread. The time is the whole, start to last reply.
constexpr size_t kParallelDocuments = 400, kParallelBatch = 50;

template <class Feed> void run_parallel(benchmark::State &state, Feed feed)
{
    const size_t clients = static_cast<size_t>(state.range(0));
    const size_t each = std::min(kParallelDocuments, texts().size()) / clients;
    int round = 0;
    for (auto _ : state) {
        std::atomic<bool> sound{true};
        quiet_stdout quiet;
        const auto start = clock_type::now();
        std::vector<std::thread> threads;
        for (size_t c = 0; c < clients; c++)
            threads.emplace_back([&, c] {
                const std::string name = "par_" + std::to_string(round) + "_" + std::to_string(c);
                if (!feed(name, c * each, each))
                    sound = false;
            });
        for (std::thread &t : threads)
            t.join();
        state.SetIterationTime(seconds_since(start));
        round++;
        if (!sound) {
            state.SkipWithError("a feed failed");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * clients * each));
    state.SetLabel(source_name());
}

void BM_BuilderServerParallel(benchmark::State &state)
{
    running_server server(static_cast<int32_t>(state.range(0)));
    run_parallel(state, [&server](const std::string &name, size_t first, size_t count) {
        rux_builder_server_client *client = server.client();
        if (client == nullptr)
            return false;
        bool fed;
        {
            command_sender sender(client);
            feed_times times;
            fed = feed_ours(sender, name, first, count, kParallelBatch, &times);
        }
        free_rux_builder_server_client(client);
        return fed;
    });
}

void BM_XapianParallel(benchmark::State &state)
{
    const setting &s = server_setting();
    run_parallel(state, [&s](const std::string &name, size_t first, size_t count) {
        feed_times times;
        return !s.root.empty() && feed_xapian(s.root + "/x" + name, first, count, kParallelBatch, &times);
    });
}

BENCHMARK(BM_BuilderServerParallel)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XapianParallel)->Arg(1)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_XapianCommitPerBatch(benchmark::State &state, size_t batch, size_t count)
{
    const setting &s = server_setting();
    if (s.root.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    run_feed(state, "xapian", batch, count, [&s](const std::string &name, size_t count, size_t batch, feed_times *times) {
        return feed_xapian(s.root + "/" + name, 0, count, batch, times);
    });
}

// Per batch size: each side's adds, its last step and its whole time, and Xapian's over ours.
void print_figures()
{
    printf("\nDocuments (%s) by batch size. batch ms: the mean time of a batch, of the first and the last\n"
           "tenth of them; work MB: the work build the UNION folds in. Ours' last step is the UNION,\n"
           "Xapian's its last commit and close.\n",
           source_name());
    printf("%-7s %6s %6s %11s %9s %9s %10s %9s %8s %7s %12s %12s\n", "engine", "batch", "docs", "adds docs/s",
           "batch ms", "first 10%", "last 10%", "work MB", "last ms", "whole s", "adds x/ours", "whole x/ours");
    for (const char *batch : {"1", "10", "100"}) {
        const auto peer = figures().find(std::string("xapian/") + batch);
        for (const char *engine : {"direct", "socket", "xapian"}) {
            const auto it = figures().find(std::string(engine) + "/" + batch);
            if (it == figures().end() || it->second.times.adds <= 0)
                continue;
            const feed_figures &f = it->second;
            const double whole = f.times.adds + f.times.last;
            printf("%-7s %6s %6zu %11.0f %9.1f %9.1f %10.1f %9.1f %8.1f %7.2f", engine, batch, f.docs,
                   static_cast<double>(f.docs) / f.times.adds, f.times.adds * 1e3 / static_cast<double>(f.times.batches.size()),
                   f.times.tenth_ms(false), f.times.tenth_ms(true), static_cast<double>(f.times.pending_bytes) / 1e6,
                   f.times.last * 1e3, whole);
            if (peer != figures().end() && std::string(engine) != "xapian")
                printf(" %12.2f %12.2f", peer->second.times.adds / f.times.adds,
                       (peer->second.times.adds + peer->second.times.last) / whole);
            printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Our own option is taken out before the benchmark library reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg.rfind("--documents=", 0) == 0)
            documents_option = std::strtoul(arg.c_str() + 12, nullptr, 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    using feed_function = void (*)(benchmark::State &, size_t, size_t);
    static const std::pair<const char *, feed_function> kEngines[] = {{"BM_BuilderServerDirect", BM_BuilderServerDirect},
                                                                      {"BM_BuilderServerSocket", BM_BuilderServerSocket},
                                                                      {"BM_XapianCommitPerBatch", BM_XapianCommitPerBatch}};
    std::vector<qv_bench::ratio_row> rows;
    static std::vector<std::string> whats;
    whats.reserve(6);
    for (const size_t batch : {1, 10, 100}) {
        const size_t count = documents_for(batch);
        const std::string name = "/" + std::to_string(batch) + "/" + std::to_string(count);
        for (const auto &[engine, feed] : kEngines)
            benchmark::RegisterBenchmark((engine + name).c_str(), feed, batch, count)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        const std::string suffix = name + "/iterations:1/manual_time";
        for (const char *way : {"direct", "over loopback"}) {
            whats.push_back("batches of " + std::to_string(batch) + ", " + way);
            rows.push_back({whats.back().c_str(),
                            std::string(way[0] == 'd' ? "BM_BuilderServerDirect" : "BM_BuilderServerSocket") + suffix,
                            "BM_XapianCommitPerBatch" + suffix});
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qv_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("Xapian's time over ours for the adds (above 1: ours is faster):", rows);
    const std::string one = "/1/iterations:1/manual_time", four = "/4/iterations:1/manual_time";
    reporter.PrintRatios("Four clients at once (time of one client over four: the speed-up; Xapian's over ours):",
                         {{"speed-up, ours", "BM_BuilderServerParallel" + four, "BM_BuilderServerParallel" + one},
                          {"speed-up, Xapian", "BM_XapianParallel" + four, "BM_XapianParallel" + one},
                          {"Xapian over ours, four clients", "BM_BuilderServerParallel" + four, "BM_XapianParallel" + four}});
    print_figures();
    benchmark::Shutdown();
    rm_rux_builder(server_setting().shared, 0);
    return 0;
}
