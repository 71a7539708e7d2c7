// Lattice filling: words per second per thread when a rule set's tokenizer fills one engine's
// lattice chunk by chunk (whole text, and by sentences), and when a part-of-speech tagger
// fills it (tagging_*), over the English prose of the licence texts Debian's base-files
// installs; when a hierarchical Unicode tagger fills it (utagging_*) over the Chinese
// fortunes of fortunes-zh; and the memory one engine's lattice keeps.
// No Debian package fills such a lattice, so there is no peer to compare with.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_fill.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "qvkowa/tests/ti_tagger_samples.h"
#include "zade/hash_string.h"

namespace {

// Chunks of about 4 kB cut at line ends.
std::vector<std::string> licence_chunks()
{
    // A licence file that is missing gives a stream whose first getline fails, so it adds no
    // chunk. With none of them installed the list stays empty, which the benchmarks test before
    // they index it.
    std::vector<std::string> chunks;
    for (const char *name : {"GPL-3", "Apache-2.0", "GFDL-1.3", "LGPL-2.1", "MPL-2.0", "Artistic"}) {
        std::ifstream in(std::string("/usr/share/common-licenses/") + name);
        std::string chunk;
        for (std::string line; std::getline(in, line);) {
            chunk += line;
            chunk += '\n';
            // The size is tested only after a whole line has gone in, so no line is split over two
            // chunks and a chunk may pass 4096 bytes. With 4090 bytes held, a line of 60 and its
            // newline give a chunk of 4151.
            if (chunk.size() >= 4096) {
                chunks.push_back(chunk);
                chunk.clear();
            }
        }
        if (!chunk.empty())
            chunks.push_back(chunk);
    }
    return chunks;
}

// The Chinese fortunes in chunks of about 4 kB cut at line ends, colour sequences and the
// "%" separators left out.
std::vector<std::string> chinese_chunks()
{
    std::vector<std::string> chunks;
    for (const char *name : {"chinese", "song100", "tang300"}) {
        std::ifstream in(std::string("/usr/share/games/fortunes/") + name);
        std::string chunk;
        for (std::string line; std::getline(in, line);) {
            if (line == "%")
                continue;
            // Bytes are copied one by one. This does not harm UTF-8, because the escape byte
            // cannot occur inside a multi-byte character.
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\x1b') {
                    // The skip stops on the closing 'm' and the outer loop's ++i then steps past
                    // it, so "\x1b[32mabc" leaves "abc". A sequence with no 'm' drops the rest of
                    // its line.
                    while (i < line.size() && line[i] != 'm')
                        ++i;
                    continue;
                }
                chunk += line[i];
            }
            chunk += '\n';
            // Only kept bytes count towards the 4096, since colour sequences were dropped before
            // this test. Cutting after a newline also keeps every multi-byte character whole.
            if (chunk.size() >= 4096) {
                chunks.push_back(chunk);
                chunk.clear();
            }
        }
        if (!chunk.empty())
            chunks.push_back(chunk);
    }
    return chunks;
}

// An empty rule set with a run-time alphabet of its names.
li *set_with_alphabet()
{
    li *set = init_li();
    hash_string *table = init_hash_string(1024, 0);
    set_id_mapping_hash_string(table);
    set->alphabet = hash_string_to_alph_o(table);
    return set;
}

// The chunks are read by a member initialiser, before the constructor's body runs, so they are
// there even when the body returns early. A null set or a null tokenizer is how a failed setup
// reaches fill_chunks, which then skips the run.
struct shared_set {
    li *set = nullptr;
    std::vector<std::string> chunks = licence_chunks();
    shared_set()
    {
        // Each of the three fixtures registers the kinds it needs itself, so a benchmark picked
        // alone by a filter still finds them. Several fixtures in one process repeat the calls.
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        const char *path = "/tmp/ti_fill_bench_tokens.txt";
        std::FILE *f = std::fopen(path, "w");
        if (f == nullptr)
            return;
        // A word starts with a letter and may go on with apostrophes and hyphens, so "don't" fits
        // the first pattern whole. Blanks match none of the three patterns.
        std::fputs("[A-Za-z][A-Za-z'-]*,2\n[0-9]+,4\n[.,;:!?()\"],5\n", f);
        // Closing the file flushes it. The tokenizer is built from the path on the next lines, so
        // the close must come first and the removal only after the build.
        std::fclose(f);
        set = set_with_alphabet();
        aut_tokenizer *at = build_aut_tokenizer(nullptr, path);
        set->tokenizer = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        std::remove(path);
    }
};

// A second set whose main classifier holds the bench's part-of-speech tagger.
struct tagged_set {
    li *set = nullptr;
    tagged_set()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        register_qvmrph_kinds();
        // The tagger is built before the set, so a failure leaves the set null. That null is the
        // only sign of failure tag_chunks looks for.
        htagger *t = ti_tagger_samples::build_pos_tagger();
        if (t == nullptr)
            return;
        set = set_with_alphabet();
        set->main_classifier = init_li_classifier();
        set->main_classifier->tagger = t;
        t->count = 1;   // the classifier's use
    }
};

// A third set whose main classifier holds the small Unicode tagger.
struct utagged_set {
    li *set = nullptr;
    std::vector<std::string> chunks = chinese_chunks();
    utagged_set()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        register_qvmrph_kinds();
        register_qvcjk_kinds();
        u_htagger *t = ti_tagger_samples::build_unicode_tagger();
        if (t == nullptr)
            return;
        set = set_with_alphabet();
        set->main_classifier = init_li_classifier();
        // This set differs from the tagged one in filling u_tagger instead of tagger, and it
        // carries its own Chinese chunks, so utag_chunks needs nothing from data().
        set->main_classifier->u_tagger = t;
    }
};

utagged_set &utagged()
{
    // The fixture is built on the first call. The language makes the initialisation of a local
    // static run once, so when two benchmark threads arrive together one builds and the other
    // waits. No destructor frees the set, which therefore lives until the process ends.
    static utagged_set d;
    return d;
}

tagged_set &tagged()
{
    static tagged_set d;
    return d;
}

shared_set &data()
{
    static shared_set d;
    return d;
}

// Adds up capacities rather than sizes, so room reserved but not filled at the moment is counted
// too. It must be called before the lattice is removed.
uint64_t lattice_bytes(const ti *l)
{
    // Each slot of items is counted as a pointer plus the ti_item behind it: a capacity of 100
    // counts as 100 pointers and 100 items.
    uint64_t n = sizeof(ti) + l->items.capacity() * (sizeof(void *) + sizeof(ti_item));
    for (const auto &w : l->words)
        n += sizeof(std::string) + w.capacity();
    // The braced list of pointers compiles only because all these members have the same vector
    // type. A new member with another element type needs a loop of its own.
    for (const auto *v : {&l->word_sentence, &l->word_paragraph, &l->word_start, &l->word_end, &l->word_token_type,
                          &l->word_label, &l->word_cis_label, &l->char_to_word, &l->position_state, &l->graph.edges})
        n += v->capacity() * sizeof(uint32_t);
    for (const auto &r : l->word_roots)
        n += sizeof(std::string) + r.capacity();
    // In the nested vectors each inner vector costs its own header, even when empty, plus its
    // reserved elements.
    for (const auto &v : l->label_items)
        n += sizeof(v) + v.capacity() * sizeof(uint32_t);
    for (const auto &v : l->position_items)
        n += sizeof(v) + v.capacity() * sizeof(uint32_t);
    for (const auto &v : l->item_edges)
        n += sizeof(v) + v.capacity() * sizeof(uint32_t);
    return n;
}

// Each thread has its own lattice and options, while the set and the chunks are shared. The two
// variants differ only in whether the options hold a sentence tokenizer. All setup lies before the
// loop and is not timed.
void fill_chunks(benchmark::State &state, bool by_sentences)
{
    shared_set &d = data();
    if (d.set == nullptr || d.set->tokenizer == nullptr || d.chunks.empty()) {
        state.SkipWithError("no tokenizer or no licence texts");
        return;
    }
    ti *lattice = init_ti();
    // The set goes on holding its alphabet while the lattice is given it too, so one more use is
    // counted before sync_alph_ti.
    add_count_alph_o(d.set->alphabet);
    sync_alph_ti(lattice, d.set->alphabet);
    li_context *options = init_li_context();
    if (by_sentences)
        set_sent_tkzo_li_context(options, build_from_config_str_sentence_tkzo(". ,? ,! ,.\\n", ","));
    uint64_t words = 0;
    size_t next = 0;
    for (auto _ : state) {
        // One lattice serves every chunk. It is cleared before the new text is set, and nb_words
        // is read after the filling, before the next clear.
        clear_ti(lattice);
        set_input_string_ti(lattice, d.chunks[next].c_str());
        tokenize_ti(lattice, d.set, options);
        words += lattice->nb_words;
        // Chunks are taken in turn: with three of them next runs 0, 1, 2, 0. They hold different
        // numbers of words, so the words are summed as they come rather than worked out from the
        // iterations.
        next = (next + 1) % d.chunks.size();
    }
    // Words over the threads' summed CPU time: one thread's rate.
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    // The library sums a counter over the threads, and kAvgThreads divides it by their number, so
    // the figure is for one lattice and not for both. It is taken after the loop, when the lattice
    // has met every chunk that was reached.
    state.counters["engine_kB"] =
        benchmark::Counter(static_cast<double>(lattice_bytes(lattice)) / 1024.0, benchmark::Counter::kAvgThreads);
    rm_li_context(options, 0);
    rm_ti(lattice, d.set, 0);
}

void tag_chunks(benchmark::State &state)
{
    // Only the text comes from the shared fixture; the set and its alphabet come from the tagged
    // one.
    const shared_set &d = data();
    tagged_set &t = tagged();
    if (t.set == nullptr || d.chunks.empty()) {
        state.SkipWithError("no tagger or no licence texts");
        return;
    }
    ti *lattice = init_ti();
    add_count_alph_o(t.set->alphabet);
    sync_alph_ti(lattice, t.set->alphabet);
    li_context *options = init_li_context();
    // The engine is made once and handed to every filling, so making it stays out of the timing.
    htagger_engine *engine = init_htagger_engine();
    uint64_t words = 0;
    size_t next = 0;
    for (auto _ : state) {
        clear_ti(lattice);
        set_input_string_ti(lattice, d.chunks[next].c_str());
        if (apply_tagging_ti(lattice, t.set, options, engine) != 1) {
            state.SkipWithError("tagging failed");
            // After SkipWithError the loop has to be left explicitly. A break rather than a return
            // lets the releases below still run.
            break;
        }
        words += lattice->nb_words;
        next = (next + 1) % d.chunks.size();
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    state.counters["engine_kB"] =
        benchmark::Counter(static_cast<double>(lattice_bytes(lattice)) / 1024.0, benchmark::Counter::kAvgThreads);
    rm_htagger_engine(engine, 0);
    rm_li_context(options, 0);
    rm_ti(lattice, t.set, 0);
}

void utag_chunks(benchmark::State &state)
{
    utagged_set &t = utagged();
    if (t.set == nullptr || t.chunks.empty()) {
        state.SkipWithError("no Unicode tagger or no Chinese texts");
        return;
    }
    ti *lattice = init_ti();
    add_count_alph_o(t.set->alphabet);
    sync_alph_ti(lattice, t.set->alphabet);
    li_context *options = init_li_context();
    u_htagger_engine *engine = nullptr;   // made by the first filling
    uint64_t words = 0;
    size_t next = 0;
    for (auto _ : state) {
        clear_ti(lattice);
        set_input_string_ti(lattice, t.chunks[next].c_str());
        // The engine goes by address so that the first call can store the one it makes and later
        // calls find it again. Its making therefore falls inside the timed loop.
        if (apply_utagging_ti(lattice, t.set, options, &engine) != 1) {
            state.SkipWithError("tagging failed");
            break;
        }
        words += lattice->nb_words;
        next = (next + 1) % t.chunks.size();
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    state.counters["engine_kB"] =
        benchmark::Counter(static_cast<double>(lattice_bytes(lattice)) / 1024.0, benchmark::Counter::kAvgThreads);
    rm_u_htagger_engine(engine, 0);
    rm_li_context(options, 0);
    rm_ti(lattice, t.set, 0);
}

void BM_fill_whole_text(benchmark::State &state) { fill_chunks(state, false); }
void BM_fill_by_sentences(benchmark::State &state) { fill_chunks(state, true); }
void BM_fill_tagging(benchmark::State &state) { tag_chunks(state); }
void BM_fill_utagging(benchmark::State &state) { utag_chunks(state); }

}  // namespace

// Each benchmark runs with one thread and then with two that share the static fixture. As the rate
// is per thread, a lower figure in the second row shows what running side by side costs.
BENCHMARK(BM_fill_whole_text)->Threads(1)->Threads(2);
BENCHMARK(BM_fill_by_sentences)->Threads(1)->Threads(2);
BENCHMARK(BM_fill_tagging)->Threads(1)->Threads(2);
BENCHMARK(BM_fill_utagging)->Threads(1)->Threads(2);
