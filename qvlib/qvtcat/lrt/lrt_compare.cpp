// Output comparison of two plain concept result files: loading each side over one shared
// dictionary, the sorted walk that pairs matches by file and span, and the statistics and
// list forms.
#include "qvtcat/lrt/lrt_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <tuple>

#include "qvstd/d_string.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lrt/lrt_text_sink.h"

namespace {

// Reads one unsigned decimal number at p as scanf's %u would find it (leading blanks
// skipped), refusing signs and values past 32 bits. Moves p past the digits.
bool read_unsigned(std::string_view s, size_t *p, uint32_t *value)
{
    // The scan runs on a local index, so a refusal leaves both *p and *value as they were.
    size_t i = *p;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v'))
        i++;
    // At least one digit is required here, which is also what turns away "-5" and "+5".
    if (i == s.size() || s[i] < '0' || s[i] > '9')
        return false;
    uint64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
        v = v * 10 + static_cast<uint64_t>(s[i] - '0');
        // Tested after every digit, so v stays far below the 64-bit limit however long the digit
        // run is: 4294967295 passes and 4294967296 is refused.
        if (v > std::numeric_limits<uint32_t>::max())
            return false;
    }
    *value = static_cast<uint32_t>(v);
    *p = i;
    return true;
}

// Reads "start-end": "12-15" gives 12 and 15, while "12", "12-" and "-15" give QV_NONE for both.
void read_span(std::string_view field, uint32_t *start, uint32_t *end)
{
    size_t p = 0;
    uint32_t a = 0, b = 0;
    // The dash must follow the first number directly, but blanks after it are skipped by
    // read_unsigned, so "12- 15" reads and "12 -15" does not. Whatever follows the second number
    // is ignored.
    if (read_unsigned(field, &p, &a) && p < field.size() && field[p] == '-' && (++p, read_unsigned(field, &p, &b))) {
        *start = a;
        *end = b;
    } else {
        *start = QV_NONE;   // half a span is no span
        *end = QV_NONE;
    }
}

// Gives the id of a name, adding it when new. An id is the name's index in names, so the map and
// the vector must grow together and names must not be reordered: with two names present, a third
// gets id 2 and is found at names[2].
uint32_t id_of(std::unordered_map<std::string, uint32_t> &ids, std::vector<std::string> &names, std::string_view name)
{
    std::string key(name);
    auto found = ids.find(key);
    if (found != ids.end())
        return found->second;
    const uint32_t id = static_cast<uint32_t>(names.size());
    names.push_back(key);
    ids.emplace(std::move(key), id);
    return id;
}

// Looks a name up without adding it. A null or unknown concept gives QV_NONE, which then selects
// no match in compare_outputs.
uint32_t lookup(const std::unordered_map<std::string, uint32_t> &ids, const char *name)
{
    if (name == nullptr)
        return QV_NONE;
    auto found = ids.find(name);
    return found == ids.end() ? QV_NONE : found->second;
}

enum class load_status { ok, not_opened, not_read };

// One side: its lines appended to list over the list's dictionary, then the order table
// sorted. Nothing is added to the dictionary unless the whole file reads.
load_status load_ccomp_outputs(ccomp_outputs *list, const char *path)
{
    file_ptr in(path == nullptr ? nullptr : std::fopen(path, "r"));
    if (in == nullptr)
        return load_status::not_opened;
    // Holds copies because the parsed views point into the reader's current line, and because the
    // dictionary must wait until the whole file has been read.
    struct pending {
        std::string file, name, text;
        uint32_t start, end;
    };
    std::vector<pending> lines;
    line_reader reader(in.get());
    while (reader.next()) {
        std::string_view line(reader.text(), reader.size());
        // Only a "#" in the first column marks a comment line; this is tested before trailing
        // blanks are cut. A line of blanks passes here, becomes empty below and is then dropped by
        // the parser for lack of fields.
        if (line.empty() || line[0] == '#')
            continue;
        // Trailing blanks are cut from the line as a whole, so blanks inside the earlier fields
        // are kept and count when texts are compared.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\n' ||
                                 line.back() == '\r' || line.back() == '\f' || line.back() == '\v'))
            line.remove_suffix(1);
        lrt_plain_line f;
        // A line with fewer than four fields is skipped without a message.
        if (parse_plain_lrt_line(line, &f) == 1)
            lines.push_back({std::string(f.file), std::string(f.name), std::string(f.text), f.start, f.end});
    }
    // The reading loop ends the same way at the end of the file and on a read error; this test
    // tells them apart before anything is added to the list.
    if (std::ferror(in.get()))
        return load_status::not_read;
    ccomp_dictionary *d = list->dictionary;
    for (pending &l : lines) {
        const uint32_t name = id_of(d->concept_ids, d->concepts, l.name);
        const uint32_t file = id_of(d->file_ids, d->files, l.file);
        list->matches.push_back({file, name, l.start, l.end, std::move(l.text)});
    }
    // The matches stay in load order and only this table of indexes is sorted.
    list->order.resize(list->matches.size());
    for (uint32_t i = 0; i < list->order.size(); i++)
        list->order[i] = i;
    // Stable, so that matches of one key keep their file order and a run pairs the same way
    // every time.
    const std::vector<ccomp_match> &m = list->matches;
    std::stable_sort(list->order.begin(), list->order.end(), [&m](uint32_t a, uint32_t b) {
        // Files compare by id, so they sort by first appearance in the dictionary and not by name.
        // The walk over two sides depends on both sides taking their ids from one dictionary.
        return std::tie(m[a].file, m[a].start, m[a].end, m[a].name) < std::tie(m[b].file, m[b].start, m[b].end, m[b].name);
    });
    list->sorted = 1;
    return load_status::ok;
}

// ASCII letters fold; every byte counts, a NUL among them (strncasecmp would stop there).
bool equal_ignoring_case(const std::string &a, const std::string &b)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&fold](char x, char y) { return fold(x) == fold(y); });
}

// Copies the match, text included, because the list it comes from is const here and does not
// outlive the comparison in ccomp_files.
void add_match(ccomp_outputs *list, const ccomp_match &m, uint32_t name)
{
    list->matches.push_back({m.file, name, m.start, m.end, m.text});
}

// The walk over the selected matches of both sides in sorted order.
void compare_outputs(ccomp_results *r, const ccomp_outputs &source, uint32_t source_name, const ccomp_outputs &target,
                     uint32_t target_name)
{
    // Keeps one concept of each side. Going through order leaves both selections sorted by file,
    // start and end, which the walk below requires; the concept names may differ between the
    // sides.
    std::vector<const ccomp_match *> s, t;
    for (uint32_t i : source.order)
        if (source.matches[i].name == source_name)
            s.push_back(&source.matches[i]);
    for (uint32_t i : target.order)
        if (target.matches[i].name == target_name)
            t.push_back(&target.matches[i]);
    size_t i = 0, j = 0;
    while (i < s.size() && j < t.size()) {
        const ccomp_match &a = *s[i], &b = *t[j];
        // The concept is left out of the key, as each selection holds just one.
        const auto ka = std::tie(a.file, a.start, a.end), kb = std::tie(b.file, b.start, b.end);
        // The smaller key has no partner on the other side and moves alone. With source spans 3-5
        // and 10-12 and target spans 3-5 and 8-9 in one file, 3-5 pairs, 8-9 goes to target_only,
        // and 10-12 is left to the loop after the walk.
        if (ka < kb) {
            add_match(r->source_only, a, source_name);
            i++;
        } else if (kb < ka) {
            add_match(r->target_only, b, target_name);
            j++;
        } else {
            // The same span with another text is a miss on both sides, so it goes into both lists.
            // Either way one match of each side is used up: of two source matches on a span that
            // the target has once, the second ends in source_only.
            if (equal_ignoring_case(a.text, b.text)) {
                add_match(r->matched, a, source_name);
            } else {
                add_match(r->source_only, a, source_name);
                add_match(r->target_only, b, target_name);
            }
            i++;
            j++;
        }
    }
    // At most one of these two loops has anything left to do, since the walk stops when one side
    // runs out.
    for (; i < s.size(); i++)
        add_match(r->source_only, *s[i], source_name);
    for (; j < t.size(); j++)
        add_match(r->target_only, *t[j], target_name);
    // Every selected source match went to matched or source_only, and every target match to
    // matched or target_only, so each total equals the sizes of its two lists.
    r->source_count += static_cast<int32_t>(s.size());
    r->target_count += static_cast<int32_t>(t.size());
}

// Turns a load status into a warning that names the path, and tells the caller whether to go on.
bool report_load(load_status status, const char *path)
{
    if (status == load_status::ok)
        return true;
    QV_RAISE(QV_ERR_WARNING, status == load_status::not_opened ? "can not open file: %s" : "can not read file: %s",
             path == nullptr ? "(null)" : path);
    return false;
}

// Precision divides the matched count by the source count and recall by the target count. With 3
// matched, 4 source and 5 target matches the lines are "PRECISION:0.7500(3/4)" and
// "RECALL:0.6000(3/5)".
void write_stats(lrt_text_sink &out, const ccomp_results *r)
{
    const int32_t matched = static_cast<int32_t>(r->matched->matches.size());
    // A quiet NaN prints "nan" everywhere; 0.0 / 0 would print "-nan" on some machines.
    auto ratio = [matched](int32_t count) {
        return count == 0 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(matched) / count;
    };
    // Wide enough for the label, the ratio and two int32 values of any size, so snprintf never
    // cuts the line and n can serve as its length.
    char line[128];
    int n = std::snprintf(line, sizeof line, "PRECISION:%.4f(%d/%d)\n", ratio(r->source_count), matched, r->source_count);
    out.put(std::string_view(line, static_cast<size_t>(n)));
    n = std::snprintf(line, sizeof line, "RECALL:%.4f(%d/%d)\n", ratio(r->target_count), matched, r->target_count);
    out.put(std::string_view(line, static_cast<size_t>(n)));
}

// Writes lines such as "a.txt:City:Paris:3-7", the four fields that parse_plain_lrt_line reads.
// The ids are turned back into names through the list's dictionary; a list without one writes
// nothing.
void write_outputs(lrt_text_sink &out, const ccomp_outputs *list)
{
    const ccomp_dictionary *d = list->dictionary;
    if (d == nullptr)
        return;
    // Goes in the order the matches were added and does not use the order table.
    for (const ccomp_match &m : list->matches) {
        out.put(d->files[m.file]);
        out.put(":");
        out.put(d->concepts[m.name]);
        out.put(":");
        out.put(m.text);
        out.put(":");
        out.put_unsigned(m.start);
        out.put("-");
        out.put_unsigned(m.end);
        out.put("\n");
    }
}

// Runs a writer into a string. The string is cleared first, so its old content is replaced, not
// added to.
template <class Write> int to_string_form(d_string *string, Write write)
{
    if (string == nullptr)
        return 0;
    clear_d_string(string);
    lrt_text_sink out;
    out.string = string;
    write(out);
    return out.ok() ? 1 : 0;
}

// Runs a writer into the file at path, or into the diagnostic output stream when path is null or
// cannot be opened.
template <class Write> int display_form(const char *path, Write write)
{
    file_ptr opened(path == nullptr ? nullptr : std::fopen(path, "w"));
    lrt_text_sink out;
    out.file = opened != nullptr ? opened.get() : qv_diag_stream(QV_DIAG_OUTPUT);
    write(out);
    bool ok = out.ok();
    // Buffered output may fail only when the file is closed, so the result of fclose counts too.
    // It stands left of the && so that the file is closed even after a failed write, and release()
    // keeps file_ptr from closing it again.
    if (opened != nullptr)
        ok = std::fclose(opened.release()) == 0 && ok;
    return ok ? 1 : 0;
}

}  // namespace

// Splits a line at colons into four fields, a run of colons counting as one separator.
// "a.txt::City:Paris:3-7" gives the same fields as with single colons, while "a.txt:City::3-7" has
// only three and is refused. The views point into line, so they last only as long as its bytes.
int parse_plain_lrt_line(std::string_view line, lrt_plain_line *out)
{
    std::string_view fields[4];
    size_t n = 0, p = 0;
    while (n < 4) {
        while (p < line.size() && line[p] == ':')
            p++;
        if (p == line.size())
            break;
        const size_t colon = line.find(':', p);
        // The last field ends at the next colon or at the end of the line; anything after a fourth
        // field is ignored.
        const size_t stop = colon == std::string_view::npos ? line.size() : colon;
        fields[n++] = line.substr(p, stop - p);
        p = stop;
    }
    // Returns before out is written, so a refused line leaves it unchanged.
    if (n < 4)
        return 0;
    out->file = fields[0];
    out->name = fields[1];
    out->text = fields[2];
    read_span(fields[3], &out->start, &out->end);
    return 1;
}

ccomp_results *init_ccomp_results()
{
    ccomp_results *r = new (std::nothrow) ccomp_results();
    if (r != nullptr) {
        r->dictionary = new (std::nothrow) ccomp_dictionary();
        r->matched = new (std::nothrow) ccomp_outputs();
        r->source_only = new (std::nothrow) ccomp_outputs();
        r->target_only = new (std::nothrow) ccomp_outputs();
    }
    // All four allocations are tried before this one test, so any mix of them may be null here;
    // free_ccomp_results copes because delete accepts null.
    if (r == nullptr || r->dictionary == nullptr || r->matched == nullptr || r->source_only == nullptr ||
        r->target_only == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "Unable to allocate %lu bytes", static_cast<unsigned long>(sizeof(ccomp_results)));
        free_ccomp_results(r);
        return nullptr;
    }
    // The three lists share the one dictionary and do not own it, which is why free_ccomp_results
    // deletes it separately and once.
    r->matched->dictionary = r->source_only->dictionary = r->target_only->dictionary = r->dictionary;
    return r;
}

void free_ccomp_results(ccomp_results *results)
{
    if (results == nullptr)
        return;
    delete results->matched;
    delete results->source_only;
    delete results->target_only;
    delete results->dictionary;
    delete results;
}

// Compares one concept of a source file with one of a target file and adds the outcome to results,
// so calls over several file pairs build up common totals.
int ccomp_files(ccomp_results *results, const char *source_path, const char *source_concept, const char *target_path,
                const char *target_concept)
{
    if (results == nullptr)
        return 0;
    // Both sides load into a copy of the dictionary, so a side that fails leaves the results
    // as they were.
    try {
        // The copy keeps every existing id and only adds new ones behind them, so matches stored
        // by earlier calls still name the right files and concepts once it replaces the original.
        ccomp_dictionary dictionary = *results->dictionary;
        ccomp_outputs source, target;
        source.dictionary = target.dictionary = &dictionary;
        // The source loads first, and when it fails the target is not opened.
        if (!report_load(load_ccomp_outputs(&source, source_path), source_path) ||
            !report_load(load_ccomp_outputs(&target, target_path), target_path))
            return 0;
        // Collects this call's outcome in local lists, so results is not touched while matches are
        // still being copied.
        ccomp_results added;
        ccomp_outputs matched, source_only, target_only;
        added.matched = &matched;
        added.source_only = &source_only;
        added.target_only = &target_only;
        // The lookups must come after both loads, because loading is what gives new concepts their
        // ids.
        compare_outputs(&added, source, lookup(dictionary.concept_ids, source_concept), target,
                        lookup(dictionary.concept_ids, target_concept));
        auto append = [](ccomp_outputs *to, ccomp_outputs &from) {
            to->matches.insert(to->matches.end(), std::make_move_iterator(from.matches.begin()),
                               std::make_move_iterator(from.matches.end()));
        };
        // Room is made in all three lists before any of them changes. The appends below then move
        // into reserved space and need no memory, so running out cannot leave one list extended
        // and another not.
        results->matched->matches.reserve(results->matched->matches.size() + matched.matches.size());
        results->source_only->matches.reserve(results->source_only->matches.size() + source_only.matches.size());
        results->target_only->matches.reserve(results->target_only->matches.size() + target_only.matches.size());
        *results->dictionary = std::move(dictionary);
        append(results->matched, matched);
        append(results->source_only, source_only);
        append(results->target_only, target_only);
        results->source_count += added.source_count;
        results->target_count += added.target_count;
        return 1;
    } catch (const std::bad_alloc &) {
        // bad_alloc does not tell the size that was asked for, so the message reports 0.
        QV_RAISE(QV_ERR_MEMORY, "Unable to allocate %lu bytes", 0UL);
        return 0;
    }
}

uint32_t get_number_of_matches_ccomp_outputs(const ccomp_outputs *list)
{
    return list == nullptr ? 0 : static_cast<uint32_t>(list->matches.size());
}

int write_stats_ccomp_results(FILE *out, const ccomp_results *results)
{
    if (out == nullptr || results == nullptr)
        return 0;
    lrt_text_sink sink;
    sink.file = out;
    write_stats(sink, results);
    return sink.ok() ? 1 : 0;
}

int to_string_stats_ccomp_results(d_string *out, const ccomp_results *results)
{
    // Returns before to_string_form clears the string, so without results the caller's text is
    // kept.
    if (results == nullptr)
        return 0;
    return to_string_form(out, [results](lrt_text_sink &sink) { write_stats(sink, results); });
}

int display_stats_ccomp_results(const ccomp_results *results, const char *path)
{
    // Tested before display_form opens path for writing, which would empty an existing file.
    if (results == nullptr)
        return 0;
    return display_form(path, [results](lrt_text_sink &sink) { write_stats(sink, results); });
}

int write_ccomp_outputs(FILE *out, const ccomp_outputs *list)
{
    if (out == nullptr || list == nullptr)
        return 0;
    lrt_text_sink sink;
    sink.file = out;
    write_outputs(sink, list);
    return sink.ok() ? 1 : 0;
}

int to_string_ccomp_outputs(d_string *out, const ccomp_outputs *list)
{
    if (list == nullptr)
        return 0;
    return to_string_form(out, [list](lrt_text_sink &sink) { write_outputs(sink, list); });
}

int display_ccomp_outputs(const ccomp_outputs *list, const char *path)
{
    // As with the statistics, a null list leaves the file at path untouched.
    if (list == nullptr)
        return 0;
    return display_form(path, [list](lrt_text_sink &sink) { write_outputs(sink, list); });
}
