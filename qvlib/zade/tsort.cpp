// t_sort: lines gather in one chunk buffer; a table holds for each line its offset there and,
// by byte order, its first four bytes, so that most comparisons never reach the text (the
// buffer may grow, the offsets stay good). A full chunk's table is merge-sorted in place with
// the mode's comparison inlined and the chunk written as a run to a temporary file that is
// unlinked as soon as it exists; the runs are merged through a min pheap holding one record
// per run. Every buffer is reused, so the work per line is copying, comparing and writing it.
#include "zade/tsort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"
#include "zade/callback_heaps.h"
#include "zade/merge_sort.h"

static const char cannot_write_text[] = "%s: cannot open file for writing\n";
static const char oversized_chunk_text[] =
    "We've encountered an oversized chunk with multiple lines.  Something went wrong.";
static const char run_file_name[] = "temporary run file";   // named when no file name could be had

constexpr uint64_t TSORT_CHUNK_SLACK = 10;          // the chunk buffer holds chunk size + 10 bytes
constexpr uint64_t TSORT_FIRST_CHUNK_BYTES = 4096;  // the buffer starts small and doubles up to that
constexpr uint32_t TSORT_FIRST_LINES = 1024;        // first size of the line table
// What a line costs beside its text: its table entry and the sort's scratch for it. The
// chunk size bounds text and table together, so the memory held is the chunk size.
constexpr uint64_t TSORT_LINE_OVERHEAD = 2 * sizeof(uint64_t);
// Offsets within a chunk are 32-bit: a larger chunk size holds this much text at once.
constexpr uint64_t TSORT_LARGEST_CHUNK = UINT32_MAX - TSORT_CHUNK_SLACK;
constexpr uint64_t MERGE_RECORD_HEADER = sizeof(int32_t);   // the run number before a merge record's text

// ---- comparators ----

namespace {

int sign_of(int value)
{
    return (value > 0) - (value < 0);
}

int compare_bytes(const char *x, const char *y)
{
    return sign_of(strcmp(x, y));   // strcmp compares bytes as unsigned char
}

// The digits a line starts with, leading zeros left out: longer means greater, and equal
// lengths compare as bytes, so numbers of any length keep their order.
struct leading_number {
    const char *digits;
    size_t length;
};

leading_number leading_number_of(const char *text)
{
    while (*text == '0')
        text++;
    const char *digits = text;
    while (*text >= '0' && *text <= '9')
        text++;
    return {digits, static_cast<size_t>(text - digits)};
}

int compare_numbers(const char *x, const char *y)
{
    const leading_number a = leading_number_of(x), b = leading_number_of(y);
    if (a.length != b.length)
        return a.length < b.length ? -1 : 1;
    return sign_of(memcmp(a.digits, b.digits, a.length));
}

bool ends_field(unsigned char c)
{
    return c == ',' || c == 0;
}

int compare_classifier_entries(const char *x_text, const char *y_text)
{
    auto x = reinterpret_cast<const unsigned char *>(x_text);
    auto y = reinterpret_cast<const unsigned char *>(y_text);
    for (;; x++, y++) {
        const bool x_ends = ends_field(*x), y_ends = ends_field(*y);
        if (x_ends && y_ends)
            break;
        if (x_ends)
            return -1;
        if (y_ends)
            return 1;
        if (*x != *y)
            return *x < *y ? -1 : 1;
    }
    // Equal keys: the second fields, where the end of either means equal.
    if (*x == ',')
        x++;
    if (*y == ',')
        y++;
    for (; !ends_field(*x) && !ends_field(*y); x++, y++) {
        if (*x != *y)
            return *x < *y ? -1 : 1;
    }
    return 0;
}

const char *line_of(const void *element)
{
    return *static_cast<const char *const *>(element);
}

const char *text_of_record(const void *record)
{
    return static_cast<const char *>(record) + MERGE_RECORD_HEADER;
}

}  // namespace

int comp_string(const void *a, const void *b)
{
    return compare_bytes(line_of(a), line_of(b));
}

int comp_string_reverse(const void *a, const void *b)
{
    return -compare_bytes(line_of(a), line_of(b));
}

int comp_numerical(const void *a, const void *b)
{
    return compare_numbers(line_of(a), line_of(b));
}

int comp_numerical_reverse(const void *a, const void *b)
{
    return -compare_numbers(line_of(a), line_of(b));
}

int comp_classifier_entry(const void *a, const void *b)
{
    return compare_classifier_entries(line_of(a), line_of(b));
}

int comp_heap_string(const void *a, const void *b)
{
    return compare_bytes(text_of_record(a), text_of_record(b));
}

int comp_heap_string_reverse(const void *a, const void *b)
{
    return -compare_bytes(text_of_record(a), text_of_record(b));
}

int comp_heap_numerical(const void *a, const void *b)
{
    return compare_numbers(text_of_record(a), text_of_record(b));
}

int comp_heap_numerical_reverse(const void *a, const void *b)
{
    return -compare_numbers(text_of_record(a), text_of_record(b));
}

int comp_heap_classifier_entry(const void *a, const void *b)
{
    return compare_classifier_entries(text_of_record(a), text_of_record(b));
}

// ---- the sort ----

namespace {

bool is_standard_stream(const char *path)
{
    return strcmp(path, "-") == 0;
}

// Everything one call holds; the destructor releases it on every path, closing (and so
// deleting, as they are unlinked) the run files.
struct tsort_job {
    int mode = TSORT_MODE_BYTES;
    int reverse = 0;
    pheap_compare record_compare = nullptr;
    int unique = 0;
    uint64_t chunk_size = 0;
    const char *run_dir = nullptr;           // where runs go; null: the temporary directory

    FILE *input = nullptr;
    bool input_is_stdin = false;
    d_string *line = nullptr;                // the line being read

    char *chunk = nullptr;                   // the lines of the chunk, each with its NUL
    uint64_t chunk_capacity = 0;
    uint64_t chunk_used = 0;
    uint64_t *lines = nullptr;               // per line: the prefix key above, its offset below
    uint64_t *spare = nullptr;               // the merge sort's scratch, as large as lines
    uint32_t lines_capacity = 0;
    uint32_t nb_lines = 0;

    FILE **runs = nullptr;                   // open run files, null once a run is used up
    uint32_t nb_runs = 0;
    uint32_t runs_capacity = 0;
    d_string **records = nullptr;            // one merge record per run
    pheap *merger = nullptr;
    d_string *last = nullptr;                // the line written last, for unique

    tsort_job() = default;
    tsort_job(const tsort_job &) = delete;
    tsort_job &operator=(const tsort_job &) = delete;
    ~tsort_job()
    {
        for (uint32_t r = 0; r < nb_runs; r++) {
            if (runs[r] != nullptr)
                fclose(runs[r]);
            if (records != nullptr)
                free_d_string(records[r]);
        }
        qv_free(runs);
        qv_free(records);
        if (input != nullptr && !input_is_stdin)
            fclose(input);
        free_d_string(line);
        free_d_string(last);
        qv_free(chunk);
        qv_free(lines);
        qv_free(spare);
        if (merger != nullptr)
            rm_pheap(merger, merger->owner);
    }
};

uint32_t offset_of(uint64_t entry)
{
    return static_cast<uint32_t>(entry);
}

// The line's first four bytes as a big-endian number, zeros past its end: unequal keys
// order two lines as their bytes do.
uint64_t prefix_key(const char *text, uint64_t length)
{
    unsigned char first[4] = {0, 0, 0, 0};
    memcpy(first, text, length < 4 ? length : 4);
    return static_cast<uint64_t>(first[0]) << 56 | static_cast<uint64_t>(first[1]) << 48 |
           static_cast<uint64_t>(first[2]) << 40 | static_cast<uint64_t>(first[3]) << 32;
}

// Sorts the table, ascending (Direction 1) or descending (-1) under compare of two texts;
// the prefix keys decide first (they are all 0 outside byte order). Equal lines keep their
// order of input.
template <int Direction, class Compare>
void sort_lines(tsort_job &job, Compare compare)
{
    const char *base = job.chunk;
    merge_sort(job.lines, job.spare, job.nb_lines, [base, compare](uint64_t a, uint64_t b) {
        const uint64_t ka = a >> 32, kb = b >> 32;
        if (ka != kb)
            return Direction > 0 ? ka < kb : ka > kb;
        return Direction * compare(base + offset_of(a), base + offset_of(b)) < 0;
    });
}

bool sort_chunk(tsort_job &job)
{
    if (job.nb_lines < 2)
        return true;
    if (job.mode == TSORT_MODE_BYTES) {
        if (job.reverse != 0)
            sort_lines<-1>(job, [](const char *x, const char *y) { return compare_bytes(x, y); });
        else
            sort_lines<1>(job, [](const char *x, const char *y) { return compare_bytes(x, y); });
    } else if (job.mode == TSORT_MODE_CLASSIFIER) {
        // No reverse form.
        sort_lines<1>(job, [](const char *x, const char *y) { return compare_classifier_entries(x, y); });
    } else if (job.reverse != 0) {
        sort_lines<-1>(job, [](const char *x, const char *y) { return compare_numbers(x, y); });
    } else {
        sort_lines<1>(job, [](const char *x, const char *y) { return compare_numbers(x, y); });
    }
    return true;
}

// Writes the sorted chunk, one "%s\n" per line; with unique a line equal to the one before
// it is left out. False on a write error.
bool write_chunk(tsort_job &job, FILE *out)
{
    const char *previous = nullptr;
    for (uint32_t i = 0; i < job.nb_lines; i++) {
        const char *text = job.chunk + offset_of(job.lines[i]);
        if (job.unique != 0 && previous != nullptr && strcmp(previous, text) == 0)
            continue;
        fputs(text, out);
        fputc('\n', out);
        previous = text;
    }
    return ferror(out) == 0;
}

// A run file inside run_dir: nameless from the start where the file system allows it, else
// created exclusively there and unlinked at once. Null after raising.
FILE *open_run_file_in(const char *run_dir)
{
    int descriptor = open(run_dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    d_string *name = nullptr;
    if (descriptor < 0) {
        name = init_sprintf_d_string("%s/tsort.XXXXXX", run_dir);
        descriptor = name != nullptr ? mkostemp(name->buff, O_CLOEXEC) : -1;
        if (descriptor >= 0)
            unlink(name->buff);
    }
    if (descriptor < 0) {
        QV_RAISE(QV_ERR_ERROR, cannot_write_text, run_dir);
        free_d_string(name);
        return nullptr;
    }
    free_d_string(name);
    FILE *file = fdopen(descriptor, "w+");
    if (file == nullptr) {
        close(descriptor);
        QV_RAISE(QV_ERR_ERROR, cannot_write_text, run_dir);
    }
    return file;
}

// A private run file: created by mkstemp in the temporary directory (or in run_dir when
// given) and unlinked at once, so only this stream knows it and nothing is left behind.
// Null after raising.
FILE *open_run_file(const char *run_dir)
{
    if (run_dir != nullptr)
        return open_run_file_in(run_dir);
    d_string *name = init_d_string(256);
    int descriptor = -1;
    if (name == nullptr || qv_tempfile(name, nullptr, &descriptor) != 0) {
        QV_RAISE(QV_ERR_ERROR, cannot_write_text, name != nullptr && name->length > 0 ? name->buff : run_file_name);
        free_d_string(name);
        return nullptr;
    }
    unlink(name->buff);
    FILE *file = fdopen(descriptor, "w+");
    if (file == nullptr) {
        close(descriptor);
        QV_RAISE(QV_ERR_ERROR, cannot_write_text, name->buff);
    }
    free_d_string(name);
    return file;
}

bool add_run(tsort_job &job, FILE *file)
{
    if (job.nb_runs == job.runs_capacity) {
        const uint32_t capacity = job.runs_capacity == 0 ? 16 : 2 * job.runs_capacity;
        auto *runs = static_cast<FILE **>(qv_realloc(job.runs, sizeof(FILE *) * static_cast<uint64_t>(capacity)));
        if (runs == nullptr)
            return false;
        job.runs = runs;
        job.runs_capacity = capacity;
    }
    job.runs[job.nb_runs++] = file;
    return true;
}

// Sorts the chunk into a new run and empties the chunk.
bool flush_run(tsort_job &job)
{
    if (!sort_chunk(job))
        return false;
    FILE *file = open_run_file(job.run_dir);
    if (file == nullptr)
        return false;
    if (!add_run(job, file)) {
        fclose(file);
        return false;
    }
    if (!write_chunk(job, file) || fflush(file) != 0)
        return false;
    job.chunk_used = 0;
    job.nb_lines = 0;
    return true;
}

bool add_line(tsort_job &job, const char *text, uint64_t length)
{
    const uint64_t held = job.chunk_used + TSORT_LINE_OVERHEAD * (static_cast<uint64_t>(job.nb_lines) + 1);
    if (job.nb_lines > 0 && job.chunk_size < held + length && !flush_run(job))
        return false;
    if (length > job.chunk_size && job.nb_lines > 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", oversized_chunk_text);
        return false;
    }
    const uint64_t needed = job.chunk_used + length + 1;
    if (needed > job.chunk_capacity) {
        // Double up to the chunk's size; only a line longer than that asks for more.
        const uint64_t limit = job.chunk_size + TSORT_CHUNK_SLACK;
        uint64_t capacity = job.chunk_capacity == 0 ? TSORT_FIRST_CHUNK_BYTES : 2 * job.chunk_capacity;
        if (capacity > limit)
            capacity = limit;
        if (capacity < needed)
            capacity = needed;
        auto *chunk = static_cast<char *>(qv_realloc(job.chunk, capacity));
        if (chunk == nullptr)
            return false;
        job.chunk = chunk;
        job.chunk_capacity = capacity;
    }
    if (job.nb_lines >= job.lines_capacity) {
        const uint64_t size =
            job.lines_capacity == 0 ? TSORT_FIRST_LINES : 2 * static_cast<uint64_t>(job.lines_capacity);
        if (size > UINT32_MAX)
            return false;
        // The scratch grows with the table, so that sorting a chunk never asks for memory.
        auto *lines = static_cast<uint64_t *>(qv_realloc(job.lines, size * sizeof(uint64_t)));
        if (lines == nullptr)
            return false;
        job.lines = lines;
        auto *spare = static_cast<uint64_t *>(qv_realloc(job.spare, size * sizeof(uint64_t)));
        if (spare == nullptr)
            return false;
        job.spare = spare;
        job.lines_capacity = static_cast<uint32_t>(size);
    }
    memcpy(job.chunk + job.chunk_used, text, length + 1);
    const uint64_t key = job.mode == TSORT_MODE_BYTES ? prefix_key(text, length) : 0;
    job.lines[job.nb_lines++] = key | job.chunk_used;
    job.chunk_used = needed;
    return true;
}

// Reads every line of the input into chunks and runs. False on a read error, when memory
// ran out or when a run could not be written.
bool read_input(tsort_job &job)
{
    while (d_string_fgets(job.line, job.input) == 1) {
        if (job.line->length > 0 && !add_line(job, job.line->buff, job.line->length))
            return false;
    }
    // The reader also answers 0 when the line could not grow: only a clean end will do.
    return ferror(job.input) == 0 && feof(job.input) != 0;
}

// Reads run r's next line into its merge record and pushes it; at the end of the run its
// file is closed. False on a read error or when memory ran out.
bool next_record(tsort_job &job, uint32_t r)
{
    FILE *file = job.runs[r];
    if (d_string_fgets(job.line, file) == 0) {
        if (ferror(file) != 0 || feof(file) == 0)
            return false;
        fclose(file);
        job.runs[r] = nullptr;
        return true;
    }
    d_string *record = job.records[r];
    const uint64_t bytes = MERGE_RECORD_HEADER + job.line->length + 1;
    if (record->capacity < bytes && d_string_adjust_size(record, bytes) != 1)
        return false;
    const auto run = static_cast<int32_t>(r);
    memcpy(record->buff, &run, sizeof run);
    memcpy(record->buff + MERGE_RECORD_HEADER, job.line->buff, job.line->length + 1);
    return push_pheap(job.merger, record->buff) != 0;
}

// Merges the runs into out. False on a read or write error or when memory ran out.
bool merge_runs(tsort_job &job, FILE *out)
{
    job.merger = init_min_pheap(job.nb_runs, job.record_compare);
    job.records = static_cast<d_string **>(qv_alloc0(sizeof(d_string *) * static_cast<uint64_t>(job.nb_runs)));
    job.last = init_d_string(256);
    if (job.merger == nullptr || job.records == nullptr || job.last == nullptr)
        return false;
    for (uint32_t r = 0; r < job.nb_runs; r++) {
        job.records[r] = init_d_string(256);
        if (job.records[r] == nullptr || fseek(job.runs[r], 0, SEEK_SET) != 0 || !next_record(job, r))
            return false;
    }
    bool have_last = false;
    int32_t last_run = -1;
    while (const char *record = static_cast<const char *>(pop_pheap(job.merger))) {
        int32_t run;
        memcpy(&run, record, sizeof run);
        const char *text = record + MERGE_RECORD_HEADER;
        // Each run is free of repeats already; only another run can repeat the last line.
        const bool repeated = job.unique != 0 && have_last && run != last_run && strcmp(text, job.last->buff) == 0;
        if (!repeated) {
            fputs(text, out);
            fputc('\n', out);
            if (job.unique != 0) {
                if (strcpy_d_string(job.last, text) != 1)
                    return false;
                have_last = true;
                last_run = run;
            }
        }
        if (!next_record(job, static_cast<uint32_t>(run)))
            return false;
    }
    return ferror(out) == 0;
}

FILE *open_output(const char *path)
{
    if (is_standard_stream(path))
        return stdout;
    FILE *out = fopen(path, "w");
    if (out == nullptr)
        QV_RAISE(QV_ERR_ERROR, cannot_write_text, path);
    return out;
}

// Flushes (standard output) or closes the output; false when anything failed to reach it.
bool close_output(FILE *out)
{
    if (out == stdout)
        return fflush(out) == 0 && ferror(out) == 0;
    const bool written = ferror(out) == 0;
    return fclose(out) == 0 && written;
}

// Equal lines of two runs leave in run order, as each run keeps its lines' order of input:
// the output is then the same whatever the chunk size.
template <pheap_compare Compare>
int in_run_order(const void *a, const void *b)
{
    const int order = Compare(a, b);
    if (order != 0)
        return order;
    int32_t run_a, run_b;
    memcpy(&run_a, a, sizeof run_a);
    memcpy(&run_b, b, sizeof run_b);
    return run_a < run_b ? -1 : (run_a > run_b ? 1 : 0);
}

void choose_comparators(tsort_job &job, int mode, int reverse)
{
    job.mode = mode == TSORT_MODE_BYTES || mode == TSORT_MODE_CLASSIFIER ? mode : TSORT_MODE_NUMERIC;
    job.reverse = reverse;
    if (mode == TSORT_MODE_BYTES)
        job.record_compare = reverse != 0 ? in_run_order<comp_heap_string_reverse> : in_run_order<comp_heap_string>;
    else if (mode == TSORT_MODE_CLASSIFIER)
        job.record_compare = in_run_order<comp_heap_classifier_entry>;   // no reverse form
    else
        job.record_compare =
            reverse != 0 ? in_run_order<comp_heap_numerical_reverse> : in_run_order<comp_heap_numerical>;
}

}  // namespace

int t_sort(const char *input_path, const char *output_path, int mode, int reverse, int unique, uint64_t chunk_size)
{
    return t_sort_in(nullptr, input_path, output_path, mode, reverse, unique, chunk_size);
}

int t_sort_in(const char *run_dir, const char *input_path, const char *output_path, int mode, int reverse, int unique,
              uint64_t chunk_size)
{
    if (QV_FAILED(input_path != nullptr) || QV_FAILED(output_path != nullptr))
        return TSORT_FAILED;
    tsort_job job;
    job.run_dir = run_dir;
    choose_comparators(job, mode, reverse);
    job.unique = unique;
    job.chunk_size = chunk_size < TSORT_LARGEST_CHUNK ? chunk_size : TSORT_LARGEST_CHUNK;
    job.input_is_stdin = is_standard_stream(input_path);
    job.input = job.input_is_stdin ? stdin : fopen(input_path, "r");
    if (job.input == nullptr)
        return TSORT_FAILED;
    job.line = init_d_string(1024);
    if (job.line == nullptr || !read_input(job))
        return TSORT_FAILED;

    if (job.nb_runs == 0) {
        if (!sort_chunk(job))
            return TSORT_FAILED;
        FILE *out = open_output(output_path);
        if (out == nullptr)
            return TSORT_FAILED;
        const bool written = write_chunk(job, out);
        if (!close_output(out) || !written)
            return TSORT_FAILED;
    } else {
        if (job.nb_lines > 0 && !flush_run(job))
            return TSORT_FAILED;
        FILE *out = open_output(output_path);
        if (out == nullptr)
            return TSORT_FAILED;
        const bool merged = merge_runs(job, out);
        if (!close_output(out) || !merged)
            return TSORT_FAILED;
    }
    if (job.input_is_stdin)
        return 0;   // standard input stays open: it is the process's, not ours
    const int closed = fclose(job.input);
    job.input = nullptr;
    return closed == 0 ? 0 : TSORT_FAILED;
}
