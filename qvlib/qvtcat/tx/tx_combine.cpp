// Combining the file-based patterns of a pattern-data build: word files into one classifier
// or phrase matcher, expression files into one regex matcher, semantic dictionaries into
// one classifier. Each goes write, external sort, merge, build, through files of the
// caller's working directory; only the line being merged is held in memory.
#include "qvtcat/tx/tx_combine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_reverse.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_build_tokenised.h"
#include "qvltk/fpat_info.h"
#include "qvltk/parse_repository.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/temp_files.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_string.h"
#include "zade/tsort.h"

namespace {

constexpr uint64_t DEFAULT_SORT_CHUNK = 1000000;
constexpr uint64_t LARGE_LIST = 500000000;   // beyond it the chunk grows with the list
constexpr uint32_t MINIMISE_AT = 100000;     // transitions of the regex union
std::atomic<uint64_t> sort_chunk{DEFAULT_SORT_CHUNK};

// The fixed names of one combination inside the working directory, removed on every exit.
struct work_files {
    const char *dir;
    const char *names[3];   // unsorted, sorted, merged
    std::string path(int i) const { return std::string(dir) + "/" + names[i]; }
    ~work_files()
    {
        for (int i = 0; i < 3; i++)
            std::remove(path(i).c_str());
    }
};

struct d_string_ptr {
    d_string *s = init_d_string(256);
    ~d_string_ptr() { free_d_string(s); }
    d_string_ptr() = default;
    d_string_ptr(const d_string_ptr &) = delete;
    d_string_ptr &operator=(const d_string_ptr &) = delete;
};

// The grammar store and one expression engine for a whole file: the engine builds the
// expression grammar on first use, far dearer than compiling one expression.
struct parse_store {
    treg_engine *engine = nullptr;
    parse_store()
    {
        create_parse_repository();
        engine = init_treg_engine();
    }
    ~parse_store()
    {
        rm_treg_engine(engine, 0);
        delete_parse_repository();
    }
    parse_store(const parse_store &) = delete;
    parse_store &operator=(const parse_store &) = delete;
};

// Writes counted bytes; a failed write sticks so that the caller checks once.
struct line_writer {
    FILE *out;
    uint64_t bytes = 0;
    bool failed = false;
    void put(std::string_view text)
    {
        if (!failed && std::fwrite(text.data(), 1, text.size(), out) != text.size())
            failed = true;
        bytes += text.size();
    }
};

file_ptr open_new(const char *dir, const char *name)
{
    file_ptr f(qv_fopen_new_in(dir, name, nullptr));
    if (f == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", name);
    return f;
}

// Closes a written work file; false after its error.
bool close_written(file_ptr &f, const line_writer &w, const char *name)
{
    const bool flushed = std::fflush(f.get()) == 0 && !w.failed;
    const bool closed = std::fclose(f.release()) == 0;
    if (!flushed || !closed) {
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", name);
        return false;
    }
    return true;
}

file_ptr open_input(const char *path)
{
    file_ptr f(std::fopen(path, "rb"));
    if (f == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
    return f;
}

// The pattern number of a file, or QV_NONE when its path is not one of the patterns.
uint32_t pattern_of(const char *path, const hash_string *text_to_pattern)
{
    return text_to_pattern != nullptr ? get_info_hash_string(path, text_to_pattern) : QV_NONE;
}

// Writes the unsorted work file from the listed files, line(writer, text, p, first) for
// each of their lines; by pattern, only the files text_to_pattern names, p their pattern.
// The bytes written: 0 when there were none or the file failed.
template <class Line>
uint64_t write_unsorted(const work_files &w, const d_strings *files, uint32_t nb_files, bool by_pattern,
                        const hash_string *text_to_pattern, Line line)
{
    file_ptr unsorted = open_new(w.dir, w.names[0]);
    if (unsorted == nullptr)
        return 0;
    line_writer writer{unsorted.get()};
    d_string_ptr name;
    const uint32_t n = std::min(nb_files, get_nb_strings_d_strings(files));
    for (uint32_t i = 0; i < n && !writer.failed; i++) {
        const char *path = get_at_d_strings(name.s, files, i);
        if (path == nullptr)
            continue;
        const uint32_t p = by_pattern ? pattern_of(path, text_to_pattern) : 0;
        file_ptr in = open_input(path);
        if (in == nullptr || p == QV_NONE)
            continue;
        line_reader lines(in.get());
        for (bool first = true; !writer.failed && lines.next(); first = false)
            line(writer, std::string_view(lines.text(), lines.size()), p, first);
    }
    return close_written(unsorted, writer, w.names[0]) ? writer.bytes : 0;
}

bool sort_work_file(const work_files &w, uint64_t bytes)
{
    const uint64_t base = sort_chunk.load(std::memory_order_relaxed);
    const uint64_t chunk = bytes > LARGE_LIST ? bytes / 500 : base;
    return t_sort_in(w.dir, w.path(0).c_str(), w.path(1).c_str(), TSORT_MODE_BYTES, 0, 1, chunk) == 0;
}

// Joins consecutive sorted lines of one word (text before the first ',') into
// "word,v1,v2..." ("/word/,..." for a phrase matcher's input).
bool merge_word_lines(const work_files &w, bool full)
{
    file_ptr in(qv_fopen_in(w.dir, w.names[1], nullptr, "rb"));
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", w.names[1]);
        return false;
    }
    file_ptr out(qv_fopen_new_in(w.dir, w.names[2], nullptr));
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", w.names[2]);
        return false;
    }
    line_writer writer{out.get()};
    line_reader lines(in.get());
    std::string key;
    bool open_line = false;
    while (lines.next() && !writer.failed) {
        const std::string_view line(lines.text(), lines.size());
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            continue;
        const std::string_view word = line.substr(0, comma), values = line.substr(comma + 1);
        if (open_line && word == key) {
            writer.put(",");
            writer.put(values);
            continue;
        }
        if (open_line)
            writer.put("\n");
        key.assign(word);
        if (full)
            writer.put("/");
        writer.put(word);
        writer.put(full ? "/," : ",");
        writer.put(values);
        open_line = true;
    }
    if (open_line)
        writer.put("\n");
    if (std::ferror(in.get()))
        writer.failed = true;
    return close_written(out, writer, w.names[2]);
}

// The merged word lines as a classifier: whole keys kept, since the matcher looks up
// stretches of text that need not be entries.
classifier *classifier_of(const work_files &w)
{
    return build_classifier_with_exact_strings(w.path(2).c_str(), '/', ',', 1);
}

// A condition "__QVIF:{rule}:v" / "__QVUNLESS:{rule}:v": the operator number, the rule and
// the value after it; false when the value is plain or the condition is malformed.
struct condition {
    int op;
    std::string_view rule, value;
};

constexpr std::string_view QVIF = "__QVIF:{", QVUNLESS = "__QVUNLESS:{";

int condition_kind(std::string_view value)
{
    if (value.substr(0, QVIF.size()) == QVIF)
        return 1;
    if (value.substr(0, QVUNLESS.size()) == QVUNLESS)
        return 2;
    return 0;
}

bool parse_condition(std::string_view value, int kind, condition &c)
{
    const std::string_view head = kind == 1 ? QVIF : QVUNLESS;
    const size_t close = value.find('}', head.size());
    if (close == std::string_view::npos || close + 1 >= value.size() || value[close + 1] != ':')
        return false;
    c = {kind, value.substr(head.size(), close - head.size()), value.substr(close + 2)};
    return true;
}

// The state of one classifier combination over its files.
struct word_pass {
    const char *rules_path;
    const accentuated_char *accents;
    const case_mapping *case_map;
    bool insensitive;
    file_ptr rules;
    uint32_t next_rule = 0;
    bool rules_failed = false;
    d_string_ptr lowered;
    std::string text;

    word_pass(const char *rules_file, const accentuated_char *a, const case_mapping *m, bool lower)
        : rules_path(rules_file), accents(a), case_map(m), insensitive(lower)
    {
    }

    bool append_rule(std::string_view rule, uint32_t r)
    {
        if (rules == nullptr) {
            if (rules_path == nullptr || (rules.reset(std::fopen(rules_path, "ab")), rules == nullptr)) {
                QV_RAISE(QV_ERR_ERROR, "%s: cannot open file for writing\n", rules_path != nullptr ? rules_path : "");
                rules_failed = true;
                return false;
            }
        }
        const std::string line = std::to_string(r) + ":" + std::to_string(r) + ":" + std::string(rule) + "\n";
        if (std::fwrite(line.data(), 1, line.size(), rules.get()) != line.size())
            rules_failed = true;
        return true;
    }

    // The word as stored: lowered through the first case table given when insensitive.
    std::string_view key(std::string_view word)
    {
        if (!insensitive || lowered.s == nullptr)
            return word;
        const std::string w(word);
        int ok = 0;
        if (accents != nullptr)
            ok = tolower_all_brute_acc_char(lowered.s, w.c_str(), accents);
        else if (case_map != nullptr)
            ok = tolower_all_utf8_char_case_mapping(lowered.s, w.c_str(), case_map);
        else
            ok = tolower_all_brute_std(lowered.s, w.c_str());
        if (ok == 0)
            return word;
        return {get_buff_d_string(lowered.s), last_c_d_string(lowered.s)};
    }

    // One "word,value" line with the value rewritten for pattern p; true when written.
    bool line(line_writer &out, std::string_view source, uint32_t p)
    {
        const size_t comma = source.find(',');
        if (comma == std::string_view::npos)
            return false;
        const std::string_view value = source.substr(comma + 1);
        text.assign(key(source.substr(0, comma)));
        text += ',';
        const int kind = condition_kind(value);
        condition c{};
        if (kind == 0) {
            text += std::to_string(p) + ":";
            text += value;
        } else if (parse_condition(value, kind, c)) {
            const uint32_t r = next_rule;
            if (append_rule(c.rule, r)) {
                next_rule++;
                text += std::to_string(p) + (kind == 1 ? ":__QVOP1:" : ":__QVOP2:") + std::to_string(r) + ":";
                text += c.value;
            } else {
                text += std::to_string(p) + ":";
                text += c.value;
            }
        } else {
            text += value;   // a malformed condition stays as written
        }
        text += '\n';
        out.put(text);
        return true;
    }
};

// Minimises an automaton and gives its pruned copy (the automaton itself when no copy
// could be made).
fso *minimised(fso *f)
{
    fso *pruned = gmnm_standard_fsobject(f);
    if (pruned != nullptr)
        rm_fsobject(f);
    return pruned != nullptr ? pruned : f;
}

template <class T> T *heap_copy(const std::vector<T> &values)
{
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * (values.empty() ? 1 : values.size())));
    if (out != nullptr && !values.empty())
        std::memcpy(out, values.data(), sizeof(T) * values.size());
    return out;
}

// The plain information table of entry values: entry i holds values[i] (offsets[i] into the
// NUL-separated buffer, -1 for none).
fpat_info *values_table(const std::vector<int32_t> &offsets, const std::string &strings)
{
    fpat_info *info = init_fpat_info();
    if (info == nullptr)
        return nullptr;
    info->compressed = 0;
    info->count = 0;
    info->string_offsets = heap_copy(offsets);
    info->strings = heap_copy(std::vector<char>(strings.begin(), strings.end()));
    if (info->string_offsets == nullptr || info->strings == nullptr) {
        rm_fpat_info(info, info->owner);
        return nullptr;
    }
    info->string_count = static_cast<uint32_t>(offsets.size());
    info->strings_len = static_cast<uint32_t>(strings.size());
    return info;
}

void record_value(std::vector<int32_t> &offsets, std::string &strings, size_t entry, std::string_view value)
{
    if (offsets.size() <= entry)
        offsets.resize(entry + 1, -1);
    offsets[entry] = static_cast<int32_t>(strings.size());
    strings += value;
    strings += '\0';
}

fso *compile(const std::string &expression, bool insensitive, treg_engine *engine)
{
    fso *f = insensitive ? regex_to_fso_treg_insensitive(expression.c_str(), nullptr, nullptr, engine)
                         : regex_to_fso_treg(expression.c_str(), nullptr, nullptr, engine);
    if (f == nullptr)
        QV_RAISE(QV_ERR_WARNING, "Failed to parse regular expression \"%s\"\n", expression.c_str());
    return f;
}

// The expression automata united in a balanced tree: an automaton waits beside others of
// its rank and two of one rank unite into one of the next, so each state is rebuilt about
// log n times instead of once per later expression. The line sets are unions, so the
// order of the unions changes neither the language nor the set of any final state.
class balanced_union {
public:
    explicit balanced_union(tx_regex_sets *sets) : sets_(sets) {}
    ~balanced_union()
    {
        for (uint32_t k = 0; k < depth_; k++)
            rm_fsobject(waiting_[k].automaton);
    }
    balanced_union(const balanced_union &) = delete;
    balanced_union &operator=(const balanced_union &) = delete;

    // Takes one; false (one freed) when a union failed.
    bool add(fso *one)
    {
        uint32_t rank = 0;
        while (depth_ > 0 && waiting_[depth_ - 1].rank == rank) {
            one = unite(waiting_[--depth_].automaton, one);
            if (one == nullptr)
                return false;
            rank++;
        }
        waiting_[depth_++] = {one, rank};
        return true;
    }
    // The union of everything added (null when nothing was, or after a failure); the caller's.
    fso *take()
    {
        if (depth_ == 0)
            return nullptr;
        fso *all = waiting_[--depth_].automaton;
        while (all != nullptr && depth_ > 0)
            all = unite(waiting_[--depth_].automaton, all);
        return all;
    }

private:
    struct ranked {
        fso *automaton;
        uint32_t rank;   // 2^rank expressions, the last ones possibly fewer
    };
    // a before b, as the lines came; both are freed. A union about the size of its operands
    // is left as it is (the last minimisation shrinks it at once); only one that grew past
    // them, where the product of states multiplied, is minimised on the way.
    fso *unite(fso *a, fso *b)
    {
        const uint64_t operands = uint64_t{nb_transitions_fsobject(a)} + nb_transitions_fsobject(b);
        fso *both = union_fso_merge_state_types(a, b, sets_);
        rm_fsobject(a);
        rm_fsobject(b);
        if (both == nullptr)
            return nullptr;
        const uint32_t n = nb_transitions_fsobject(both);
        return n > MINIMISE_AT && n > 2 * operands ? minimised(both) : both;
    }

    tx_regex_sets *sets_;
    ranked waiting_[64];   // ranks strictly decrease from the bottom: at most 33 wait
    uint32_t depth_ = 0;
};

// The merged expression lines of in into a regex matcher; see build_simple_regex_fpat_tx_data.
fpat *regex_matcher_of(FILE *in, bool insensitive)
{
    tx_regex_sets *sets = init_tx_regex_sets();
    if (sets == nullptr)
        return nullptr;
    parse_store store;
    balanced_union expressions(sets);
    std::vector<int32_t> offsets;
    std::string strings;
    uint32_t c = 0;
    line_reader lines(in);
    bool ok = true;
    while (ok && lines.next()) {
        const std::string_view line(lines.text(), lines.size());
        const size_t comma = line.rfind(',');
        if (comma == std::string_view::npos)
            continue;   // no expression and no value
        const std::string expression(line.substr(0, comma));
        if (fso *one = compile(expression, insensitive, store.engine); one != nullptr) {
            const uint32_t list[] = {c, TX_LIST_END};
            const uint32_t s = get_regex_set_id(sets, list);
            if (s == TX_LIST_END) {
                rm_fsobject(one);
                ok = false;
                break;
            }
            setFinalTypes_fsobject(one, static_cast<int32_t>(s + 1));
            ok = expressions.add(one);
        }
        record_value(offsets, strings, c, line.substr(comma + 1));
        c++;
    }
    fso *automaton = ok ? expressions.take() : nullptr;
    fpat *matcher = nullptr;
    if (ok && automaton != nullptr) {
        automaton = minimised(automaton);
        fpat_info *info = values_table(offsets, strings);
        static_dl2_tab *frozen = info != nullptr ? freeze_tx_regex_sets(sets) : nullptr;
        matcher = frozen != nullptr ? init_fpat() : nullptr;
        if (matcher != nullptr) {
            automaton->count++;
            matcher->forward = automaton;
            automaton = nullptr;
            matcher->info = info;
            matcher->extra = frozen;
            matcher->extra_rows = static_cast<int32_t>(frozen->nb_rows);
            qv_diag(QV_DIAG_PROGRESS, "Building combined regex done.\n");
        } else {
            rm_static_dl2_tab(frozen, 0);
            rm_fpat_info(info, 0);
        }
    }
    rm_fsobject(automaton);
    free_tx_regex_sets(sets);
    return matcher;
}

}  // namespace

void set_sort_chunk_tx_combine(uint64_t chunk_size)
{
    sort_chunk.store(chunk_size == 0 ? DEFAULT_SORT_CHUNK : chunk_size, std::memory_order_relaxed);
}

tx_combined combine_with_info_classifiers_from_files(int32_t *rules_flag, const char *dir, const char *rules_path,
                                                     const d_strings *files, const hash_string *text_to_pattern,
                                                     const accentuated_char *accents, const case_mapping *case_map,
                                                     uint32_t nb_files, int full, int insensitive)
{
    tx_combined none{nullptr, nullptr};
    if (QV_FAILED(dir != nullptr) || QV_FAILED(files != nullptr))
        return none;
    qv_diag(QV_DIAG_PROGRESS, "Combine classifiers.\n");
    const work_files w{dir, {"tmp.tx2a.txt", "tmp.tx2b.txt", "tmp.tx2c.txt"}};
    word_pass pass(rules_path, accents, case_map, insensitive != 0);
    const uint64_t bytes = write_unsorted(w, files, nb_files, true, text_to_pattern,
                                          [&pass](line_writer &out, std::string_view line, uint32_t p, bool) {
                                              pass.line(out, line, p);
                                          });
    if (pass.rules != nullptr && std::fclose(pass.rules.release()) != 0)
        pass.rules_failed = true;
    if (pass.rules_failed) {
        // Entries would name rules that were never stored.
        QV_RAISE(QV_ERR_ERROR, "%s: write error\n", rules_path != nullptr ? rules_path : "");
        return none;
    }
    if (pass.next_rule > 0 && rules_flag != nullptr)
        *rules_flag = 1;
    // Nothing written means nothing to build, whatever the files were.
    if (bytes == 0 || !sort_work_file(w, bytes) || !merge_word_lines(w, full != 0))
        return none;
    qv_diag(QV_DIAG_PROGRESS, "Combining classifier text files done.\n");
    tx_combined result = none;
    if (full != 0)
        result.fp = build_cl_strings_fpat(w.path(2).c_str(), 0, 1);
    else
        result.cl = classifier_of(w);
    if (result.cl != nullptr || result.fp != nullptr)
        qv_diag(QV_DIAG_PROGRESS, "Building combined classifier done.\n");
    return result;
}

classifier *combine_classifiers_from_files(const char *dir, const d_strings *files, uint32_t nb_files)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(files != nullptr))
        return nullptr;
    qv_diag(QV_DIAG_PROGRESS, "Combine classifiers.\n");
    const work_files w{dir, {"tmp.tx1a.txt", "tmp.tx1b.txt", "tmp.tx1c.txt"}};
    const uint64_t bytes =
        write_unsorted(w, files, nb_files, false, nullptr, [](line_writer &out, std::string_view line, uint32_t, bool) {
            if (line.find(',') == std::string_view::npos)
                return;
            out.put(line);
            out.put("\n");
        });
    if (bytes == 0 || !sort_work_file(w, 0) || !merge_word_lines(w, false))
        return nullptr;
    qv_diag(QV_DIAG_PROGRESS, "Combining classifier text files done.\n");
    classifier *cl = classifier_of(w);
    if (cl != nullptr)
        qv_diag(QV_DIAG_PROGRESS, "Building combined classifier done.\n");
    return cl;
}

fpat *combine_with_info_regex_from_files(const char *dir, const d_strings *files, const hash_string *text_to_pattern,
                                         uint32_t nb_files, int insensitive)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(files != nullptr))
        return nullptr;
    qv_diag(QV_DIAG_PROGRESS, "Combine regex.\n");
    const work_files w{dir, {"tmp.tx3a.txt", "tmp.tx3b.txt", "tmp.tx3c.txt"}};
    std::string text;
    const uint64_t bytes = write_unsorted(
        w, files, nb_files, true, text_to_pattern,
        [&text](line_writer &out, std::string_view line, uint32_t p, bool first) {
            if (first && line.substr(0, 9) == "__REGEX__")
                return;
            const size_t comma = line.rfind(',');
            if (comma == std::string_view::npos)
                return;
            text.assign(line.substr(0, comma));
            text += "," + std::to_string(p) + ":";
            text += line.substr(comma + 1);
            text += '\n';
            out.put(text);
        });
    if (bytes == 0 || !sort_work_file(w, 0))
        return nullptr;
    // Every (expression, value) line stays a line of its own: one expression with several
    // values gets one set per line, merged where the automata meet, instead of a joined line
    // whose values would be taken for part of the expression.
    qv_diag(QV_DIAG_PROGRESS, "Combining regex text files done.\n");
    file_ptr sorted(qv_fopen_in(dir, w.names[1], nullptr, "rb"));
    if (sorted == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", w.names[1]);
        return nullptr;
    }
    return regex_matcher_of(sorted.get(), insensitive != 0);
}

fpat *build_simple_regex_fpat_tx_data(const char *path, int insensitive)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    file_ptr in = open_input(path);
    if (in == nullptr)
        return nullptr;
    return regex_matcher_of(in.get(), insensitive != 0);
}

fpat *build_regex_fpat_tx_data(const char *path, int, int)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    file_ptr in = open_input(path);
    if (in == nullptr)
        return nullptr;
    parse_store store;
    fso *forward = nullptr, *backward = nullptr;
    std::vector<int32_t> offsets;
    std::string strings;
    line_reader lines(in.get());
    bool ok = true;
    // Each line is a pair of automata: the expression and its mirror, whose final states
    // carry the line number.
    auto unite = [&ok](fso *&into, fso *one) {
        if (into == nullptr) {
            into = one;
            return;
        }
        fso *both = union_fso(into, one);
        rm_fsobject(one);
        if (both == nullptr) {
            ok = false;
            return;
        }
        rm_fsobject(into);
        into = both;
    };
    for (uint32_t c = 1; ok && lines.next(); c++) {
        const std::string_view line(lines.text(), lines.size());
        const size_t comma = line.rfind(',');
        if (comma == std::string_view::npos) {
            c--;
            continue;
        }
        record_value(offsets, strings, c, line.substr(comma + 1));
        fso *one = compile(std::string(line.substr(0, comma)), false, store.engine);
        if (one == nullptr)
            continue;
        fso *mirror = reverse_fso(one);
        fso *det = mirror != nullptr ? det_fsobject(nullptr, mirror, 1) : nullptr;
        rm_fsobject(mirror);
        if (det == nullptr) {
            rm_fsobject(one);
            ok = false;
            break;
        }
        setFinalTypes_fsobject(det, static_cast<int32_t>(c));
        unite(forward, one);
        if (ok)
            unite(backward, det);
        else
            rm_fsobject(det);
    }
    fpat *matcher = nullptr;
    if (ok && forward != nullptr && backward != nullptr) {
        forward = minimised(forward);
        backward = minimised(backward);
        dl_tab *fail = init_dl_tab(2 * nbStates_fsobject(forward) + 2);
        uint32_t fail_count = 0;
        fso *automaton = fail != nullptr ? build_forward_fso_fpat(fail, &fail_count, forward) : nullptr;
        fpat_info *info = automaton != nullptr ? values_table(offsets, strings) : nullptr;
        matcher = info != nullptr ? init_fpat() : nullptr;
        if (matcher != nullptr) {
            automaton->count++;
            backward->count++;
            matcher->forward = automaton;
            matcher->fail = fail;
            matcher->fail_count = fail_count;
            matcher->reversed = backward;
            matcher->info = info;
            backward = nullptr;
            qv_diag(QV_DIAG_PROGRESS, "Building combined regex done.\n");
        } else {
            rm_fpat_info(info, 0);
            rm_fsobject(automaton);
            free_dl_tab(fail);
        }
    }
    rm_fsobject(forward);
    rm_fsobject(backward);
    return matcher;
}
