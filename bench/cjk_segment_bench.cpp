// Chinese and Japanese word segmentation on the same texts, in one run: the Chinese lattice
// mixed path over a c_mdic and the UTF-8 Chinese dictionary tokenizer, both with dictionaries
// made from jieba's word list, next to ICU's dictionary word break; the Japanese lattice over
// a j_mdic made from mecab-ipadic's sources next to MeCab with the same IPA dictionary
// (mecab-ipadic-utf8). Prints MB/s of UTF-8 input, the ratio to the peer, the heap each
// engine holds (dictionary, and scratch after the run), the check that every engine's tokens
// rebuild the text, and the agreement of the boundaries with the peer's and with the
// hand-segmented sentences of bench/data. Exits with 1 when a text is not rebuilt.
#include <malloc.h>
#include <mecab.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cjk_bench_data.h"
#include "qvcjk/chinese/c_lattice.h"
#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvcjk/tests/chinese_utf8_support.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvuni/u_tokenizer.h"

namespace {

using cjk_bench::segmented_set;
using cjk_bench::text_set;

// Heap bytes in use; glibc's count covers our allocator and the peers' alike.
size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t heap_since(size_t before)
{
    const size_t now = heap_in_use();
    return now > before ? now - before : 0;
}

// A token: units [start, end) of its piece.
struct span {
    uint32_t start, end;
};

// The spans of the n segment ends a lattice engine stored in ends; false when they do not cut
// the size units of the text into consecutive pieces.
bool spans_of_ends(const dl_tab *ends, uint32_t n, size_t size, std::vector<span> *out)
{
    uint32_t at = 0;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t end = get_at_dl_tab(ends, i);
        if (end <= static_cast<int32_t>(at) || static_cast<size_t>(end) > size)
            return false;
        out->push_back({at, static_cast<uint32_t>(end)});
        at = static_cast<uint32_t>(end);
    }
    return size != 0 ? at == size : n == 0;
}

// One segmenter. run() is the timed call (the token count); spans() gives the tokens of the
// same call for the checks and false when the engine's own token texts disagree with the
// text they claim to cover.
class engine {
public:
    virtual ~engine() = default;
    virtual const char *name() const = 0;
    virtual size_t run(const std::u16string &units, const std::string &utf8) = 0;
    virtual bool spans(const std::u16string &units, const std::string &utf8, std::vector<span> *out) = 0;
    size_t dictionary_heap = 0;   // what loading or building its data kept
    size_t mapped_bytes = 0;      // data files it maps instead (the peers)
};

// ---------------------------------------------------------------- ICU

class icu_engine : public engine {
public:
    icu_engine()
    {
        const size_t before = heap_in_use();
        UErrorCode status = U_ZERO_ERROR;
        breaker_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getChinese(), status));
        if (U_FAILURE(status))
            breaker_.reset();
        // ICU loads its CJK dictionary at the first Han text it meets.
        if (breaker_ != nullptr) {
            const std::u16string probe = u"\u4E2D\u6587\u5206\u8BCD";
            run(probe, {});
        }
        dictionary_heap = heap_since(before);
    }
    const char *name() const override { return "ICU word break"; }
    bool ready() const { return breaker_ != nullptr; }

    size_t run(const std::u16string &units, const std::string &) override
    {
        const icu::UnicodeString text(false, units.data(), static_cast<int32_t>(units.size()));
        breaker_->setText(text);
        size_t tokens = 0;
        for (int32_t b = breaker_->first(); (b = breaker_->next()) != icu::BreakIterator::DONE;)
            tokens++;
        return tokens;
    }

    bool spans(const std::u16string &units, const std::string &, std::vector<span> *out) override
    {
        out->clear();
        const icu::UnicodeString text(false, units.data(), static_cast<int32_t>(units.size()));
        breaker_->setText(text);
        int32_t last = breaker_->first();
        for (int32_t b; (b = breaker_->next()) != icu::BreakIterator::DONE; last = b)
            out->push_back({static_cast<uint32_t>(last), static_cast<uint32_t>(b)});
        return true;
    }

private:
    std::unique_ptr<icu::BreakIterator> breaker_;
};

// ---------------------------------------------------------------- MeCab

const char kMecabDictionary[] = "/var/lib/mecab/dic/ipadic-utf8";

size_t file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

class mecab_engine : public engine {
public:
    mecab_engine()
    {
        const size_t before = heap_in_use();
        tagger_ = mecab_new2((std::string("-d ") + kMecabDictionary).c_str());
        dictionary_heap = heap_since(before);
        for (const char *file : {"sys.dic", "matrix.bin", "char.bin", "unk.dic"})
            mapped_bytes += file_size(std::string(kMecabDictionary) + "/" + file);
    }
    ~mecab_engine() override
    {
        if (tagger_ != nullptr)
            mecab_destroy(tagger_);
    }
    const char *name() const override { return "MeCab"; }
    bool ready() const { return tagger_ != nullptr; }

    size_t run(const std::u16string &, const std::string &utf8) override
    {
        size_t tokens = 0;
        for (const mecab_node_t *node = mecab_sparse_tonode2(tagger_, utf8.data(), utf8.size()); node != nullptr;
             node = node->next)
            tokens += node->stat == MECAB_NOR_NODE || node->stat == MECAB_UNK_NODE;
        return tokens;
    }

    bool spans(const std::u16string &units, const std::string &utf8, std::vector<span> *out) override
    {
        out->clear();
        // The unit at each byte of the UTF-8 form (and one past the end).
        std::vector<uint32_t> unit_at(utf8.size() + 1, 0);
        for (size_t b = 0, u = 0; b <= utf8.size(); b++) {
            if (b > 0 && b < utf8.size() && (static_cast<unsigned char>(utf8[b]) & 0xC0) != 0x80)
                u++;
            unit_at[b] = static_cast<uint32_t>(b == utf8.size() ? units.size() : u);
        }
        for (const mecab_node_t *node = mecab_sparse_tonode2(tagger_, utf8.data(), utf8.size()); node != nullptr;
             node = node->next) {
            if (node->stat != MECAB_NOR_NODE && node->stat != MECAB_UNK_NODE)
                continue;
            const size_t from = static_cast<size_t>(node->surface - utf8.data());
            if (from + node->length > utf8.size())
                return false;
            out->push_back({unit_at[from], unit_at[from + node->length]});
        }
        return true;
    }

private:
    mecab_t *tagger_ = nullptr;
};

// ---------------------------------------------------------------- ours

const uint16_t *ucs2(const std::u16string &units) { return reinterpret_cast<const uint16_t *>(units.c_str()); }

// The mixed path of the Chinese lattice over a c_mdic of jieba's words, their parts of
// speech as info strings and their frequencies as the frequency list, with one per-thread
// engine and result tables made at the first call.
class c_mdic_engine : public engine {
public:
    explicit c_mdic_engine(const std::vector<cjk_bench::jieba_word> &words)
    {
        std::vector<qv_cmdic::entry> entries;
        entries.reserve(words.size());
        for (const cjk_bench::jieba_word &w : words)
            // The frequency list's separators cannot be in its words.
            if (w.word.find_first_of(",/\t") == std::string::npos)
                entries.push_back({w.word, w.pos.empty() ? std::string("x") : w.pos, w.frequency});
        const size_t before = heap_in_use();
        dic_ = qv_cmdic::make_c_mdic(entries, {.freq_list = true, .freq_automaton = false});
        dictionary_heap = heap_since(before);
    }
    ~c_mdic_engine() override
    {
        free_dl_tab(boundaries_);
        free_dl_tab(values_);
        rm_loc_seg_cmdic_engine(engine_, 0);
        if (dic_ != nullptr)
            rm_c_mdic(dic_, dic_->owner);
    }
    const char *name() const override { return "c_mdic mixed path"; }
    bool ready() const { return dic_ != nullptr; }

    size_t run(const std::u16string &units, const std::string &) override
    {
        if (engine_ == nullptr && !start())
            return 0;
        return segment_mixed_path_c_mdic(boundaries_, values_, ucs2(units), dic_, engine_);
    }

    bool spans(const std::u16string &units, const std::string &utf8, std::vector<span> *out) override
    {
        out->clear();
        const uint32_t n = static_cast<uint32_t>(run(units, utf8));
        return spans_of_ends(boundaries_, n, units.size(), out);
    }

private:
    bool start()
    {
        engine_ = init_loc_seg_cmdic_engine();
        boundaries_ = init_dl_tab(1000);
        values_ = init_dl_tab(1000);
        return engine_ != nullptr && boundaries_ != nullptr && values_ != nullptr;
    }

    c_mdic *dic_ = nullptr;
    loc_seg_cmdic_engine *engine_ = nullptr;
    dl_tab *boundaries_ = nullptr;
    dl_tab *values_ = nullptr;
};

// The UTF-8 Chinese dictionary tokenizer over jieba's words (parts of speech as infos),
// driven through its tokenizer shell as the indexer drives it; its token (and the token
// data with the lattice scratch) is made at the first call.
class chinese_utf8_engine : public engine {
public:
    explicit chinese_utf8_engine(const std::vector<cjk_bench::jieba_word> &words)
    {
        std::vector<chinese_utf8_support::entry> entries;
        entries.reserve(words.size());
        for (const cjk_bench::jieba_word &w : words)
            entries.emplace_back(w.word, w.pos);
        const size_t before = heap_in_use();
        tokenizer_ = chinese_utf8_support::segmenter_of(entries);
        dictionary_heap = heap_since(before);
    }
    ~chinese_utf8_engine() override
    {
        if (token_ != nullptr)
            rm_token_u_tokenizer_o(tokenizer_, token_, 0);
        if (tokenizer_ != nullptr)
            rm_u_tokenizer_o(tokenizer_, 0);
    }
    const char *name() const override { return "UTF-8 dictionary tokenizer"; }
    bool ready() const { return tokenizer_ != nullptr; }

    size_t run(const std::u16string &units, const std::string &) override
    {
        if (token_ == nullptr && (token_ = get_token_u_tokenizer_o(tokenizer_)) == nullptr)
            return 0;
        size_t tokens = 0;
        for (utoken *t = first_token_u_tokenizer_o(tokenizer_, token_, ucs2(units)); t != nullptr;
             t = next_token_u_tokenizer_o(tokenizer_, token_, ucs2(units)))
            tokens++;
        return tokens;
    }

    bool spans(const std::u16string &units, const std::string &, std::vector<span> *out) override
    {
        out->clear();
        if (token_ == nullptr && (token_ = get_token_u_tokenizer_o(tokenizer_)) == nullptr)
            return false;
        for (utoken *t = first_token_u_tokenizer_o(tokenizer_, token_, ucs2(units)); t != nullptr;
             t = next_token_u_tokenizer_o(tokenizer_, token_, ucs2(units))) {
            const int32_t start = start_utoken(t), end = end_utoken(t) + 1;
            if (start < 0 || end <= start || static_cast<size_t>(end) > units.size())
                return false;
            // The token's own text must be the characters it claims.
            const uint16_t *text = get_string_buff_utoken(t);
            if (text == nullptr || std::u16string(reinterpret_cast<const char16_t *>(text)) !=
                                       units.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)))
                return false;
            out->push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end)});
        }
        return true;
    }

private:
    u_tokenizer_o *tokenizer_ = nullptr;
    utoken *token_ = nullptr;
};

// The dictionary over the table form of its automaton, taking over its classifier; d is
// released. Null on failure.
j_mdic *in_table_form(j_mdic *d)
{
    fso *table = at_lt44_to_fsobject(fsobject_to_at_lt44(d->dic));
    j_mdic *t = table != nullptr ? build_j_mdic(table, d->infos, d->nb_infos, nullptr) : nullptr;
    if (t == nullptr) {
        if (table != nullptr)
            rm_fsobject(table);
    } else {
        t->freq = d->freq;
        d->freq = nullptr;
    }
    rm_j_mdic(d);
    return t;
}

// The Japanese lattice over mecab-ipadic's surfaces, each with its analyses, and a
// frequency list of scores derived from ipadic's word costs. Per-call tables and the
// position graph are the caller's and kept from call to call, as a worker would keep them.
class j_mdic_engine : public engine {
public:
    explicit j_mdic_engine(const std::vector<cjk_bench::ipadic_word> &words)
    {
        std::vector<j_mdic_test::entry> entries;
        std::vector<std::pair<std::u16string, uint32_t>> scores;
        entries.reserve(words.size());
        scores.reserve(words.size());
        for (const cjk_bench::ipadic_word &w : words) {
            if (w.surface.find(u'\t') != std::u16string::npos)
                continue;
            entries.push_back({w.surface, cjk_bench::ucs2_of(w.info)});
            // The list's own separators cannot be in its words.
            if (w.surface.find_first_of(u",/") == std::u16string::npos)
                scores.emplace_back(w.surface, cjk_bench::ipadic_frequency_score(w.cost));
        }
        const size_t before = heap_in_use();
        qv_test::QuietProgress quiet;   // the builders' block counts
        // Equal analyses share one info string: about 2,000 strings for the 326,000 surfaces.
        j_mdic *built = j_mdic_test::make_j_mdic(entries, j_mdic_test::frequency_classifier(scores), nullptr,
                                                  j_mdic_test::info_strings::shared);
        // The table form keeps a state's pairs side by side: its walks run about 1.4 times as
        // fast as over the builder's lists, in two thirds of the memory.
        dic_ = built != nullptr ? in_table_form(built) : nullptr;
        dictionary_heap = heap_since(before);
    }
    ~j_mdic_engine() override
    {
        free_dl_tab(ends_);
        free_dl_tab(infos_);
        if (graph_ != nullptr)
            rm_fsobject(graph_);
        if (dic_ != nullptr)
            rm_j_mdic(dic_);
    }
    const char *name() const override { return "j_mdic lattice"; }
    bool ready() const { return dic_ != nullptr && dic_->freq != nullptr; }

    size_t run(const std::u16string &units, const std::string &) override
    {
        if (ends_ == nullptr && !start())
            return 0;
        return segment_buff_j_mdic(ends_, infos_, ucs2(units), static_cast<uint32_t>(units.size()), dic_, graph_);
    }

    bool spans(const std::u16string &units, const std::string &utf8, std::vector<span> *out) override
    {
        out->clear();
        const uint32_t n = static_cast<uint32_t>(run(units, utf8));
        return spans_of_ends(ends_, n, units.size(), out);
    }

private:
    bool start()
    {
        ends_ = init_dl_tab(1000);
        infos_ = init_dl_tab(1000);
        dl_tab *none = init_dl_tab(4);
        // An empty position graph, reused (cleared and refilled) by every call.
        graph_ = none != nullptr ? edges_to_graph_j_mdic(0, none, 0, nullptr, nullptr, nullptr, dic_) : nullptr;
        free_dl_tab(none);
        return ends_ != nullptr && infos_ != nullptr && graph_ != nullptr;
    }

    j_mdic *dic_ = nullptr;
    dl_tab *ends_ = nullptr;
    dl_tab *infos_ = nullptr;
    fso *graph_ = nullptr;
};

// ---------------------------------------------------------------- checks

// An ASCII character that is neither a letter nor a digit: the English tokenizer of our
// Chinese tokenizer passes over the symbols it has no pattern for, as it does spaces.
bool is_ascii_symbol(char16_t c)
{
    return c > u' ' && c < 0x80 && !(c >= u'0' && c <= u'9') && !(c >= u'A' && c <= u'Z') && !(c >= u'a' && c <= u'z');
}

// Whether the tokens rebuild the text: in order, within it, without overlap, and leaving out
// nothing but white space and ASCII symbols (counted into *dropped).
bool rebuilds(const std::u16string &units, const std::vector<span> &tokens, size_t *dropped)
{
    uint32_t at = 0;
    auto gap_ok = [&](uint32_t from, uint32_t to) {
        for (uint32_t i = from; i < to; i++) {
            if (is_ascii_symbol(units[i]))
                ++*dropped;
            else if (!cjk_bench::is_space_unit(units[i]))
                return false;
        }
        return true;
    };
    for (const span &t : tokens) {
        if (t.start < at || t.end <= t.start || t.end > units.size() || !gap_ok(at, t.start))
            return false;
        at = t.end;
    }
    return gap_ok(at, static_cast<uint32_t>(units.size()));
}

// The word boundaries of tokens, counted in non-space characters so that engines that keep
// or drop spaces compare alike; the end of the text is left out (every engine has it).
std::set<uint32_t> boundaries_of(const std::u16string &units, const std::vector<span> &tokens)
{
    std::vector<uint32_t> solid(units.size() + 1, 0);
    for (size_t i = 0; i < units.size(); i++)
        solid[i + 1] = solid[i] + !cjk_bench::is_space_unit(units[i]);
    std::set<uint32_t> out;
    for (const span &t : tokens)
        if (solid[t.end] > solid[t.start] && solid[t.end] < solid[units.size()])
            out.insert(solid[t.end]);
    return out;
}

struct agreement {
    size_t ours = 0, theirs = 0, both = 0;
    void add(const std::set<uint32_t> &a, const std::set<uint32_t> &b)
    {
        ours += a.size();
        theirs += b.size();
        for (uint32_t x : a)
            both += b.count(x);
    }
    double precision() const { return ours == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(ours); }
    double recall() const { return theirs == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(theirs); }
};

// ---------------------------------------------------------------- the run

struct language_run {
    const char *language;
    std::vector<engine *> ours;
    engine *peer = nullptr;
    std::vector<const text_set *> timed;     // inputs timed and checked
    const segmented_set *hand = nullptr;     // checked against its segmentation, not timed
};

// The time of one pass over every piece of an input, per benchmark name.
class segment_reporter : public qv_bench::RatioReporter {
public:
    segment_reporter() { output_options_ = isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular; }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds_[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
        RatioReporter::ReportRuns(runs);
    }
    double seconds(const std::string &name) const
    {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> seconds_;
};

std::string bench_name(const language_run &lr, const engine *e, const text_set *t)
{
    return std::string(lr.language) + "/" + e->name() + "/" + t->name;
}

void register_timings(const language_run &lr)
{
    std::vector<engine *> all = lr.ours;
    all.push_back(lr.peer);
    for (const text_set *t : lr.timed)
        for (engine *e : all)
            benchmark::RegisterBenchmark(bench_name(lr, e, t).c_str(),
                                         [e, t](benchmark::State &state) {
                                             for (auto _ : state)
                                                 for (size_t i = 0; i < t->pieces.size(); i++)
                                                     benchmark::DoNotOptimize(e->run(t->pieces[i], t->utf8[i]));
                                             state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                                                     static_cast<int64_t>(t->utf8_bytes));
                                         })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
}

// Every input through every engine once more: the rebuild check, the boundary agreement and
// the scratch each engine holds afterwards (measured from before its first call when
// scratch_before is given). False when an engine failed to rebuild a text.
bool check_and_report(const language_run &lr, const segment_reporter &reporter)
{
    bool ok = true;
    std::vector<span> mine, theirs;
    std::vector<const text_set *> inputs = lr.timed;
    if (lr.hand != nullptr)
        inputs.push_back(&lr.hand->text);
    printf("\n%s segmentation (MB/s of UTF-8 input; ratio = %s time / ours)\n", lr.language, lr.peer->name());
    for (const text_set *t : inputs) {
        printf("  %s: %zu pieces, %.2f MB, %zu characters\n", t->name.c_str(), t->pieces.size(),
               static_cast<double>(t->utf8_bytes) / 1e6, t->units);
        const bool is_hand = lr.hand != nullptr && t == &lr.hand->text;
        const double peer_seconds = reporter.seconds(bench_name(lr, lr.peer, t));
        std::vector<engine *> all = lr.ours;
        all.push_back(lr.peer);
        for (engine *e : all) {
            agreement with_peer, with_hand;
            size_t failed = 0, tokens = 0, dropped = 0, peer_dropped = 0;
            for (size_t i = 0; i < t->pieces.size(); i++) {
                const std::u16string &units = t->pieces[i];
                if (!e->spans(units, t->utf8[i], &mine) || !rebuilds(units, mine, &dropped)) {
                    if (failed++ == 0)
                        printf("    %s does not rebuild piece %zu: %s\n", e->name(), i, t->utf8[i].substr(0, 120).c_str());
                    continue;
                }
                tokens += mine.size();
                const std::set<uint32_t> ours = boundaries_of(units, mine);
                if (e != lr.peer && lr.peer->spans(units, t->utf8[i], &theirs) && rebuilds(units, theirs, &peer_dropped))
                    with_peer.add(ours, boundaries_of(units, theirs));
                if (is_hand) {
                    const std::vector<uint32_t> &gold = lr.hand->gold[i];
                    with_hand.add(ours, std::set<uint32_t>(gold.begin(), gold.end() - 1));
                }
            }
            ok = ok && failed == 0;
            const double seconds = reporter.seconds(bench_name(lr, e, t));
            printf("    %-28s", e->name());
            if (seconds > 0)
                printf(" %8.2f MB/s", static_cast<double>(t->utf8_bytes) / 1e6 / seconds);
            if (seconds > 0 && peer_seconds > 0 && e != lr.peer)
                printf("  ratio %5.2f", peer_seconds / seconds);
            printf("  %zu tokens, rebuilt %s", tokens, failed == 0 ? "yes" : "NO");
            if (failed != 0)
                printf(" (%zu pieces not)", failed);
            if (dropped != 0)
                printf(" (%zu ASCII symbols passed over)", dropped);
            if (e != lr.peer)
                printf("; boundaries vs %s P %.3f R %.3f", lr.peer->name(), with_peer.precision(), with_peer.recall());
            if (is_hand)
                printf("; vs hand P %.3f R %.3f", with_hand.precision(), with_hand.recall());
            printf("\n");
        }
    }
    return ok;
}

void print_memory(const language_run &lr, const std::map<const engine *, size_t> &scratch)
{
    printf("  memory (heap in use, glibc mallinfo2):\n");
    std::vector<engine *> all = lr.ours;
    all.push_back(lr.peer);
    for (engine *e : all) {
        printf("    %-28s dictionary %8.2f MB, scratch after the run %7.2f MB", e->name(),
               static_cast<double>(e->dictionary_heap) / 1e6, static_cast<double>(scratch.at(e)) / 1e6);
        if (e->mapped_bytes != 0)
            printf(", data files mapped %.2f MB", static_cast<double>(e->mapped_bytes) / 1e6);
        else if (e == lr.peer)
            printf(", its dictionary mapped with the ICU data library");
        printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || register_qvcjk_kinds() != 1)
        return 1;
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();

    const text_set fortunes = cjk_bench::read_chinese_fortunes();
    const text_set unpunctuated = cjk_bench::unpunctuated_chinese(fortunes);
    const text_set man_pages = cjk_bench::read_japanese_man_pages();
    const segmented_set zh_hand = cjk_bench::read_segmented(QV_SOURCE_DIR "/bench/data/zh_segmented.txt", "zh, hand-segmented");
    const segmented_set ja_hand = cjk_bench::read_segmented(QV_SOURCE_DIR "/bench/data/ja_segmented.txt", "ja, hand-segmented");
    if (fortunes.pieces.empty() || man_pages.pieces.empty() || zh_hand.gold.empty() || ja_hand.gold.empty()) {
        fprintf(stderr, "cjk_segment_bench: the sample texts are missing (scripts/deps.sh installs fortunes-zh and manpages-ja)\n");
        return 1;
    }

    icu_engine icu;
    mecab_engine mecab;
    if (!icu.ready() || !mecab.ready()) {
        fprintf(stderr, "cjk_segment_bench: ICU's word break or MeCab with %s is missing\n", kMecabDictionary);
        return 1;
    }

    const std::vector<cjk_bench::jieba_word> jieba = cjk_bench::read_jieba_words();
    if (jieba.empty()) {
        fprintf(stderr, "cjk_segment_bench: jieba's word list %s is missing (python3-jieba)\n", cjk_bench::kJiebaDict);
        return 1;
    }
    printf("inputs read in %.1f s\n", std::chrono::duration<double>(clock::now() - started).count());
    chinese_utf8_engine chinese_utf8(jieba);
    if (!chinese_utf8.ready()) {
        fprintf(stderr, "cjk_segment_bench: the UTF-8 Chinese dictionary could not be built\n");
        return 1;
    }
    printf("UTF-8 Chinese dictionary of %zu words built in %.1f s\n", jieba.size(),
           std::chrono::duration<double>(clock::now() - started).count());

    c_mdic_engine chinese_lattice(jieba);
    if (!chinese_lattice.ready()) {
        fprintf(stderr, "cjk_segment_bench: the Chinese segmentation dictionary could not be built\n");
        return 1;
    }
    printf("Chinese segmentation dictionary of the same words with their frequencies built in %.1f s\n",
           std::chrono::duration<double>(clock::now() - started).count());

    language_run zh{"Chinese", {&chinese_lattice, &chinese_utf8}, &icu, {&fortunes, &unpunctuated}, &zh_hand};
    size_t left_out = 0;
    const std::vector<cjk_bench::ipadic_word> ipadic = cjk_bench::read_ipadic_words(cjk_bench::kIpadicDir, &left_out);
    j_mdic_engine japanese(ipadic);
    if (!japanese.ready()) {
        fprintf(stderr, "cjk_segment_bench: the Japanese dictionary could not be built from %s\n", cjk_bench::kIpadicDir);
        return 1;
    }
    printf("Japanese dictionary of %zu ipadic surfaces (%zu analyses left out) built in %.1f s\n", ipadic.size(),
           left_out, std::chrono::duration<double>(clock::now() - started).count());

    language_run ja{"Japanese", {&japanese}, &mecab, {&man_pages}, &ja_hand};
    printf("inputs ready in %.1f s\n", std::chrono::duration<double>(clock::now() - started).count());

    // The scratch of each engine: the heap it grew over one pass of every input.
    std::map<const engine *, size_t> scratch;
    for (const language_run *lr : {&zh, &ja}) {
        std::vector<engine *> all = lr->ours;
        all.push_back(lr->peer);
        for (engine *e : all) {
            const size_t before = heap_in_use();
            for (const text_set *t : lr->timed)
                for (size_t i = 0; i < t->pieces.size(); i++)
                    e->run(t->pieces[i], t->utf8[i]);
            scratch[e] = heap_since(before);
        }
    }

    register_timings(zh);
    register_timings(ja);
    segment_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ok = check_and_report(zh, reporter);
    print_memory(zh, scratch);
    ok = check_and_report(ja, reporter) && ok;
    print_memory(ja, scratch);
    printf("\nwhole run %.1f s; every text rebuilt: %s\n", std::chrono::duration<double>(clock::now() - started).count(),
           ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
