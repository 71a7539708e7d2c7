// Disk-backed arrays of integers, floats and strings that may not fit in memory.
#include "qvstd/disk_arrays.h"

#include <sys/stat.h>

#include <cstring>
#include <type_traits>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Reads and writes arrays of 4-byte elements in a file, either straight from the stream or through
// windows, buffers that each hold one stretch of it. Until a window is added, each access goes to
// the stream; afterwards a miss reloads the window chosen as replacement. An editor's changes stay
// in dirty windows until those are reused, overlapped by a load or closed, so the file is complete
// only after closing. Viewers read only and may start at a base inside a stream the caller owns.
// String arrays keep count + 1 offsets in such an array and their text in a second file or right
// behind the offsets.
constexpr uint64_t kWindowBytes = DISK_ARRAY_WINDOW_BYTES;
constexpr uint64_t kHalfWindow = kWindowBytes / 2;
constexpr uint32_t kInitialWindows = 8;
const char kCannotOpen[] = "%s: cannot open file\n";

// Bytes of an open stream, or -1 when it cannot tell.
int64_t stream_size(FILE *stream)
{
    struct stat status {};
    int descriptor = fileno(stream);
    if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        return static_cast<int64_t>(status.st_size);
    // For a stream that is not a regular file the size is found by seeking to the end; the
    // position is put back afterwards, since the stream may be the caller's.
    off_t here = ftello(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    off_t end = ftello(stream);
    fseeko(stream, here, SEEK_SET);
    return end;
}

bool write_at(FILE *stream, uint64_t position, const void *bytes, uint64_t n)
{
    // The seek is needed even when the position already fits: on a stream open for update, C
    // demands one between a read and a write.
    return fseeko(stream, static_cast<off_t>(position), SEEK_SET) == 0 && fwrite(bytes, 1, n, stream) == n;
}

// Up to n bytes at position; the bytes read (0 on a seek error).
uint64_t read_at(FILE *stream, uint64_t position, void *bytes, uint64_t n)
{
    if (fseeko(stream, static_cast<off_t>(position), SEEK_SET) != 0)
        return 0;
    // A short count is not an error here; callers decide whether missing bytes mean zeros or a
    // failure.
    return fread(bytes, 1, n, stream);
}

disk_array_window *window_at(const dp_tab *windows, uint32_t i)
{
    return static_cast<disk_array_window *>(get_at_dp_tab(windows, i));
}

bool covers(const disk_array_window *w, uint64_t position)
{
    // The whole element must lie inside: for a window at offset 100, position 100 + kWindowBytes -
    // 4 is the last one covered. The marker for a window not yet loaded is tested first, so it
    // never enters the sums.
    return w->file_offset != DISK_ARRAY_NO_OFFSET && position >= w->file_offset &&
           position + 4 <= w->file_offset + kWindowBytes;
}

// Drops the buffers without writing them, so an editor has to write its dirty windows back before
// this.
void free_windows(dp_tab *windows, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (disk_array_window *w = window_at(windows, i)) {
            qv_free(w->buffer);
            qv_free(w);
        }
    free_dp_tab(windows);
}

// Shared by editors and viewers (A has stream, window_count, windows, replacement, hits, misses).
template <typename A> uint32_t add_window(A *a)
{
    auto *w = static_cast<disk_array_window *>(qv_alloc0(sizeof(disk_array_window)));
    if (w == nullptr)
        return QV_NONE;
    w->buffer = static_cast<unsigned char *>(qv_alloc0(kWindowBytes));
    // Marks the window as holding nothing, so no position matches it until load_window fills it.
    w->file_offset = DISK_ARRAY_NO_OFFSET;
    if (w->buffer == nullptr || call_set_at_dp_tab(a->windows, a->window_count, w) == nullptr) {
        qv_free(w->buffer);
        qv_free(w);
        return QV_NONE;
    }
    // The result is the number use_window takes. The first window gets 0, which is also the
    // initial replacement, so one added window works without choosing it.
    return a->window_count++;
}

template <typename A> void use_window(A *a, uint32_t window)
{
    // A number no window has is ignored; load_window relies on replacement naming an existing
    // window. Pointing different runs of access at different windows keeps them from evicting each
    // other.
    if (window < a->window_count)
        a->replacement = window;
}

template <typename A> disk_array_window *find_window(A *a, uint64_t position)
{
    // The first window that covers the position serves. Several may, but flush_overlapping and
    // write_element keep their bytes equal, so it does not matter which.
    for (uint32_t i = 0; i < a->window_count; ++i) {
        disk_array_window *w = window_at(a->windows, i);
        if (covers(w, position)) {
            a->hits++;
            return w;
        }
    }
    return nullptr;
}

// Writes a dirty window back, only as far as the array reaches. 1, or 0 after the error.
int write_back(disk_array_editor *editor, disk_array_window *w)
{
    if (w->dirty == 0)
        return 1;
    // Cleared before the write, so a refused write is not tried again; failed remembers it until
    // the editor is closed.
    w->dirty = 0;
    uint64_t end = uint64_t{editor->count} * 4;
    if (end <= w->file_offset)
        return 1;
    // A window usually reaches past the last element: with 10 elements, a window at offset 0
    // writes at most 40 bytes, so the file does not grow by the zeros behind them.
    uint64_t n = end - w->file_offset < kWindowBytes ? end - w->file_offset : kWindowBytes;
    if (write_at(editor->stream, w->file_offset, w->buffer, n))
        return 1;
    editor->failed = 1;
    QV_RAISE(QV_ERR_ERROR, "Disk array: %llu bytes at byte %llu could not be written", static_cast<unsigned long long>(n),
             static_cast<unsigned long long>(w->file_offset));
    return 0;
}

// Dirty windows sharing bytes with [offset, offset + window) go to the file first, so the
// window loaded there never holds older bytes than another: two windows over one byte
// always agree, whichever is written back last.
int flush_overlapping(disk_array_editor *editor, const disk_array_window *loading, uint64_t offset)
{
    int ok = 1;
    for (uint32_t i = 0; i < editor->window_count; ++i) {
        disk_array_window *w = window_at(editor->windows, i);
        // The dirty test also rules out windows that were never loaded, whose offset is only a
        // marker. The rest is an overlap of half-open ranges: windows at 0 and kHalfWindow share
        // bytes, windows at 0 and kWindowBytes do not.
        if (w != loading && w->dirty != 0 && w->file_offset < offset + kWindowBytes &&
            offset < w->file_offset + kWindowBytes)
            ok &= write_back(editor, w);
    }
    return ok;
}

// Reuses the replacement window for the bytes around position (never before low). *ok
// becomes 0 when a write-back was refused; the window is loaded all the same.
template <typename A> disk_array_window *load_window(A *a, uint64_t position, uint64_t low, int *ok)
{
    // Needs at least one window; callers test window_count first.
    disk_array_window *w = window_at(a->windows, a->replacement);
    // The position is put in the middle, so steps backwards hit the window as well as steps
    // forwards. With low 0, position kHalfWindow + 40 loads from 40, and a position below
    // kHalfWindow loads from 0.
    uint64_t offset = position >= low + kHalfWindow ? position - kHalfWindow : low;
    if constexpr (std::is_same_v<A, disk_array_editor>) {
        *ok &= write_back(a, w);
        *ok &= flush_overlapping(a, w, offset);
    }
    // Must come after the write-back above, which still needs the old bytes. The zeros make
    // elements past the end of the file read as 0.
    memset(w->buffer, 0, kWindowBytes);
    w->file_offset = offset;
    w->dirty = 0;
    read_at(a->stream, offset, w->buffer, kWindowBytes);   // past the end stays zero
    a->misses++;
    return w;
}

template <typename A> void read_element(A *a, uint64_t position, uint64_t low, unsigned char bytes[4])
{
    if (a->window_count == 0) {
        memset(bytes, 0, 4);
        // A read cut short may have filled some of the bytes, so they are zeroed again and the
        // element reads as 0.
        if (read_at(a->stream, position, bytes, 4) != 4)
            memset(bytes, 0, 4);
        return;
    }
    // Not passed on to the reader: a write-back refused during the load is raised there and kept
    // in failed, which close_editor reports.
    int ok = 1;
    disk_array_window *w = find_window(a, position);
    if (w == nullptr)
        w = load_window(a, position, low, &ok);
    memcpy(bytes, w->buffer + (position - w->file_offset), 4);
}

int write_element(disk_array_editor *editor, uint32_t index, const unsigned char bytes[4])
{
    // This index would make count wrap to 0.
    if (index == UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Disk array: index %u is past the largest array", index);
        return 0;
    }
    // Raised before anything is written, because write_back cuts windows off at count. Writing
    // index 9 of an empty array makes count 10, and elements 0 to 8 read as 0.
    if (index >= editor->count)
        editor->count = index + 1;
    uint64_t position = uint64_t{index} * 4;
    if (editor->window_count == 0) {
        if (write_at(editor->stream, position, bytes, 4))
            return 1;
        editor->failed = 1;
        QV_RAISE(QV_ERR_ERROR, "Disk array: element %u could not be written", index);
        return 0;
    }
    // Becomes 0 when the load could not write back an older window; the new value is still stored
    // below.
    int ok = 1;
    if (find_window(editor, position) == nullptr)
        load_window(editor, position, 0, &ok);
    // Every window over the element takes it, so none keeps an older copy.
    for (uint32_t i = 0; i < editor->window_count; ++i) {
        disk_array_window *w = window_at(editor->windows, i);
        if (covers(w, position)) {
            memcpy(w->buffer + (position - w->file_offset), bytes, 4);
            w->dirty = 1;
        }
    }
    return ok;
}

disk_array_editor *open_editor(const char *path, int create)
{
    // Creating empties an existing file; otherwise the file must already exist.
    FILE *stream = fopen(path, create != 0 ? "w+b" : "r+b");
    if (stream == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path);
        return nullptr;
    }
    auto *editor = static_cast<disk_array_editor *>(qv_alloc0(sizeof(disk_array_editor)));
    dp_tab *windows = init_dp_tab(kInitialWindows);
    if (editor == nullptr || windows == nullptr) {
        qv_free(editor);
        free_dp_tab(windows);
        fclose(stream);
        return nullptr;
    }
    int64_t size = create != 0 ? 0 : stream_size(stream);
    editor->stream = stream;
    // Bytes left over after the last whole element are not counted, so a file of 10 bytes has 2
    // elements. An unknown size counts as empty.
    editor->count = size > 0 ? static_cast<uint32_t>(size / 4 > UINT32_MAX ? UINT32_MAX : size / 4) : 0;
    editor->windows = windows;
    return editor;
}

int close_editor(disk_array_editor *editor)
{
    if (editor == nullptr)
        return 1;
    // The order is free, since windows over the same bytes agree. A failure does not stop the
    // loop, so the other windows still get their chance.
    for (uint32_t i = editor->window_count; i > 0; --i)
        write_back(editor, window_at(editor->windows, i - 1));
    free_windows(editor->windows, editor->window_count);
    // Closing flushes what the stream still buffers, so a full disk may show only here. The error
    // is raised only if no earlier one was.
    if (fclose(editor->stream) != 0 && editor->failed == 0) {
        editor->failed = 1;
        QV_RAISE(QV_ERR_ERROR, "Disk array: the file could not be closed");
    }
    int ok = editor->failed == 0 ? 1 : 0;
    qv_free(editor);
    return ok;
}

// On failure the stream is left open and stays with the caller.
disk_array_viewer *make_viewer(FILE *stream, uint64_t base, uint32_t count, int borrowed)
{
    auto *viewer = static_cast<disk_array_viewer *>(qv_alloc0(sizeof(disk_array_viewer)));
    dp_tab *windows = init_dp_tab(kInitialWindows);
    if (viewer == nullptr || windows == nullptr) {
        qv_free(viewer);
        free_dp_tab(windows);
        return nullptr;
    }
    viewer->stream = stream;
    viewer->base = base;
    viewer->count = count;
    viewer->borrowed = borrowed;
    viewer->windows = windows;
    return viewer;
}

disk_array_viewer *open_viewer(const char *path)
{
    FILE *stream = fopen(path, "rb");
    if (stream == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path);
        return nullptr;
    }
    int64_t size = stream_size(stream);
    uint64_t count = size > 0 ? static_cast<uint64_t>(size) / 4 : 0;
    disk_array_viewer *viewer = make_viewer(stream, 0, static_cast<uint32_t>(count > UINT32_MAX ? UINT32_MAX : count), 0);
    // From here on the viewer owns the stream; only without a viewer must it be closed here.
    if (viewer == nullptr)
        fclose(stream);
    return viewer;
}

void close_viewer(disk_array_viewer *viewer)
{
    if (viewer == nullptr)
        return;
    free_windows(viewer->windows, viewer->window_count);
    // A borrowed stream stays open for its owner, whatever position the last read left it at.
    if (viewer->borrowed == 0)
        fclose(viewer->stream);
    qv_free(viewer);
}

int32_t viewer_word(disk_array_viewer *viewer, uint32_t index)
{
    if (index >= viewer->count)
        return 0;
    unsigned char bytes[4];
    // The base is also the lowest offset a window may start at, so no window spends room on what
    // lies before the array.
    read_element(viewer, viewer->base + uint64_t{index} * 4, viewer->base, bytes);
    return read_int32_t_from_buffer(bytes);
}

int32_t editor_word(disk_array_editor *editor, uint32_t index)
{
    // The count includes elements that so far exist only in a dirty window, so they can be read
    // back before they reach the file.
    if (index >= editor->count)
        return 0;
    unsigned char bytes[4];
    read_element(editor, uint64_t{index} * 4, 0, bytes);
    return read_int32_t_from_buffer(bytes);
}

float as_float(int32_t word)
{
    // Goes through the bytes because a cast would convert the number: the word 0x3F800000 must
    // come back as 1.0, not as 1065353216.0.
    unsigned char bytes[4];
    write_int32_t_to_buffer(bytes, word);
    return read_float_from_buffer(bytes);
}

// Bytes [start, end) of a string array's data into out; its text, or null after the error.
char *read_string(FILE *data, uint64_t data_base, uint64_t data_limit, uint32_t start, uint32_t end, d_string *out)
{
    // Equal offsets are an empty string, and descending ones are treated alike. The text is empty
    // because both callers clear out first.
    if (start >= end)
        return out->buff;
    // Testing end is enough, since start is below it.
    if (end > data_limit) {
        QV_RAISE(QV_ERR_ERROR, "Disk array: string offsets %u..%u leave the %llu bytes of data", start, end,
                 static_cast<unsigned long long>(data_limit));
        return nullptr;
    }
    uint64_t n = end - start;
    if (n + 1 > out->capacity && d_string_adjust_size(out, n + 1) == 0)
        return nullptr;
    if (read_at(data, data_base + start, out->buff, n) != n) {
        QV_RAISE(QV_ERR_ERROR, "Disk array: string data cut short at byte %llu",
                 static_cast<unsigned long long>(data_base + start));
        // Drops a partly read text; the length is still 0 from the caller's clearing.
        out->buff[0] = '\0';
        return nullptr;
    }
    out->buff[n] = '\0';
    out->length = n;
    return out->buff;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Long and float arrays

long_array_editor *open_long_array_editor(const char *path, int create) { return open_editor(path, create); }
// Long and float arrays share their code; they differ only in how the 4 bytes of an element are
// converted.
float_array_editor *open_float_array_editor(const char *path, int create) { return open_editor(path, create); }
long_array_viewer *open_long_array_viewer(const char *path) { return open_viewer(path); }
float_array_viewer *open_float_array_viewer(const char *path) { return open_viewer(path); }

long_array_viewer *open_existing_long_array_viewer(FILE *stream, uint64_t base, uint32_t count)
{
    // The count is taken as given and not compared with the stream; elements behind the stream's
    // end read as 0.
    return make_viewer(stream, base, count, 1);
}

float_array_viewer *open_existing_float_array_viewer(FILE *stream, uint64_t base, uint32_t count)
{
    return make_viewer(stream, base, count, 1);
}

int close_long_array_editor(long_array_editor *editor) { return close_editor(editor); }
int close_float_array_editor(float_array_editor *editor) { return close_editor(editor); }
void close_long_array_viewer(long_array_viewer *viewer) { close_viewer(viewer); }
void close_float_array_viewer(float_array_viewer *viewer) { close_viewer(viewer); }

// Adding the first window switches the array from direct access to buffered access.
uint32_t add_cache_long_array_editor(long_array_editor *editor) { return add_window(editor); }
uint32_t add_cache_float_array_editor(float_array_editor *editor) { return add_window(editor); }
void use_cache_long_array_editor(long_array_editor *editor, uint32_t window) { use_window(editor, window); }
void use_cache_float_array_editor(float_array_editor *editor, uint32_t window) { use_window(editor, window); }
uint32_t add_cache_long_array_viewer(long_array_viewer *viewer) { return add_window(viewer); }
uint32_t add_cache_float_array_viewer(float_array_viewer *viewer) { return add_window(viewer); }
void use_cache_long_array_viewer(long_array_viewer *viewer, uint32_t window) { use_window(viewer, window); }
void use_cache_float_array_viewer(float_array_viewer *viewer, uint32_t window) { use_window(viewer, window); }

int set_at_long_array_editor(long_array_editor *editor, uint32_t index, int32_t value)
{
    unsigned char bytes[4];
    write_int32_t_to_buffer(bytes, value);
    return write_element(editor, index, bytes);
}

int set_at_float_array_editor(float_array_editor *editor, uint32_t index, float value)
{
    unsigned char bytes[4];
    write_float_to_buffer(bytes, value);
    return write_element(editor, index, bytes);
}

int32_t get_at_long_array_editor(long_array_editor *editor, uint32_t index) { return editor_word(editor, index); }
float get_at_float_array_editor(float_array_editor *editor, uint32_t index) { return as_float(editor_word(editor, index)); }
int32_t get_at_long_array_viewer(long_array_viewer *viewer, uint32_t index) { return viewer_word(viewer, index); }
float get_at_float_array_viewer(float_array_viewer *viewer, uint32_t index) { return as_float(viewer_word(viewer, index)); }

uint32_t get_number_of_elements_long_array_editor(const long_array_editor *editor) { return editor->count; }
uint32_t get_number_of_elements_float_array_editor(const float_array_editor *editor) { return editor->count; }
uint32_t get_number_of_elements_long_array_viewer(const long_array_viewer *viewer) { return viewer->count; }
uint32_t get_number_of_elements_float_array_viewer(const float_array_viewer *viewer) { return viewer->count; }
// The size the elements call for; with dirty windows the file itself may still be shorter.
uint64_t get_size_long_array_editor(const long_array_editor *editor) { return uint64_t{editor->count} * 4; }
uint64_t get_size_float_array_editor(const float_array_editor *editor) { return uint64_t{editor->count} * 4; }
uint64_t get_size_long_array_viewer(const long_array_viewer *viewer) { return uint64_t{viewer->count} * 4; }
uint64_t get_size_float_array_viewer(const float_array_viewer *viewer) { return uint64_t{viewer->count} * 4; }

// ---------------------------------------------------------------------------------------
// String arrays

string_array_editor *open_string_array_editor(const char *index_path, const char *data_path, int create)
{
    long_array_editor *index = open_long_array_editor(index_path, create);
    if (index == nullptr)
        return nullptr;
    FILE *data = fopen(data_path, create != 0 ? "w+b" : "r+b");
    auto *editor = data == nullptr ? nullptr : static_cast<string_array_editor *>(qv_alloc0(sizeof(string_array_editor)));
    if (editor == nullptr) {
        // Only the failed open is reported here. On both paths the index opened above has to be
        // closed again.
        if (data == nullptr)
            QV_RAISE(QV_ERR_ERROR, kCannotOpen, data_path);
        else
            fclose(data);
        close_long_array_editor(index);
        return nullptr;
    }
    editor->index = index;
    editor->data = data;
    // An index of 4 words describes 3 strings, the last word being the end of the third. New text
    // goes to the end of the data file. A created or empty index gets its first offset, 0, at
    // once, so that it always has one entry more than there are strings.
    if (create == 0 && index->count > 0) {
        editor->count = index->count - 1;
        int64_t size = stream_size(data);
        editor->data_length = size > 0 ? static_cast<uint64_t>(size) : 0;
    } else if (set_at_long_array_editor(index, 0, 0) == 0) {
        close_string_array_editor(editor);
        return nullptr;
    }
    return editor;
}

int append_string_array_editor(string_array_editor *editor, const char *text)
{
    uint64_t n = strlen(text);
    // Offsets are 32-bit words.
    if (editor->data_length + n > UINT32_MAX || editor->count >= UINT32_MAX - 1) {
        QV_RAISE(QV_ERR_ERROR, "Disk array: the string array is full");
        return 0;
    }
    // The text goes before its offsets: if it cannot be written, count and data_length stay as
    // they were and the index never names the missing bytes.
    if (n > 0 && !write_at(editor->data, editor->data_length, text, n)) {
        editor->failed = 1;
        QV_RAISE(QV_ERR_ERROR, "Disk array: string %u could not be written", editor->count);
        return 0;
    }
    // Each string is stored as its start and its end, the end being the next one's start: "ab" and
    // then "cde" give the offsets 0, 2, 5.
    int ok = set_at_long_array_editor(editor->index, editor->count, static_cast<int32_t>(editor->data_length));
    editor->data_length += n;
    editor->count++;
    ok &= set_at_long_array_editor(editor->index, editor->count, static_cast<int32_t>(editor->data_length));
    return ok;
}

char *get_at_string_array_editor(string_array_editor *editor, uint32_t index, d_string *out)
{
    // Cleared before any test, so out is empty whenever null is returned.
    clear_d_string(out);
    if (index >= editor->count)
        return nullptr;
    // The words are signed, but offsets use all 32 bits; the cast brings back those from 2^31 up.
    // Reading index + 1 is fine for the last string because of the extra end offset.
    auto start = static_cast<uint32_t>(get_at_long_array_editor(editor->index, index));
    auto end = static_cast<uint32_t>(get_at_long_array_editor(editor->index, index + 1));
    return read_string(editor->data, 0, editor->data_length, start, end, out);
}

uint64_t get_size_string_array_editor(const string_array_editor *editor)
{
    // Offsets and text together: "ab" and "cde" take 12 + 5 = 17 bytes.
    return get_size_long_array_editor(editor->index) + editor->data_length;
}

uint32_t get_number_of_elements_string_array_editor(const string_array_editor *editor) { return editor->count; }
// Windows buffer the offsets only; the text is read from its stream on each call.
uint32_t add_cache_string_array_editor(string_array_editor *editor) { return add_cache_long_array_editor(editor->index); }
void use_cache_string_array_editor(string_array_editor *editor, uint32_t window) { use_cache_long_array_editor(editor->index, window); }

int close_string_array_editor(string_array_editor *editor)
{
    if (editor == nullptr)
        return 1;
    // Writes the pending offsets back and frees the index, so nothing may use it afterwards.
    int ok = close_long_array_editor(editor->index);
    if (fclose(editor->data) != 0 && editor->failed == 0) {
        editor->failed = 1;
        QV_RAISE(QV_ERR_ERROR, "Disk array: the string data could not be closed");
    }
    // Success needs both halves: the index reports its own failures through ok, the text side
    // through failed.
    if (editor->failed != 0)
        ok = 0;
    qv_free(editor);
    return ok;
}

string_array_viewer *open_string_array_viewer(const char *index_path, const char *data_path)
{
    long_array_viewer *index = open_long_array_viewer(index_path);
    if (index == nullptr)
        return nullptr;
    FILE *data = fopen(data_path, "rb");
    auto *viewer = data == nullptr ? nullptr : static_cast<string_array_viewer *>(qv_alloc0(sizeof(string_array_viewer)));
    if (viewer == nullptr) {
        if (data == nullptr)
            QV_RAISE(QV_ERR_ERROR, kCannotOpen, data_path);
        else
            fclose(data);
        close_long_array_viewer(index);
        return nullptr;
    }
    int64_t size = stream_size(data);
    viewer->index = index;
    viewer->data = data;
    // An empty index has no end offset to subtract.
    viewer->count = index->count > 0 ? index->count - 1 : 0;
    // With an unknown size the limit is 0, so any string that is not empty is refused.
    viewer->data_limit = size > 0 ? static_cast<uint64_t>(size) : 0;
    return viewer;
}

string_array_viewer *open_existing_string_array_viewer(FILE *stream, uint64_t base, uint32_t count)
{
    // One more offset than strings is needed, and count + 1 would wrap to 0.
    if (count == UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Disk array: %u strings is past the largest array", count);
        return nullptr;
    }
    long_array_viewer *index = open_existing_long_array_viewer(stream, base, count + 1);
    auto *viewer = index == nullptr ? nullptr : static_cast<string_array_viewer *>(qv_alloc0(sizeof(string_array_viewer)));
    if (viewer == nullptr) {
        close_long_array_viewer(index);
        return nullptr;
    }
    viewer->index = index;
    viewer->data = stream;
    // The text starts right behind the offsets: base 100 with 2 strings puts it at 100 + 12 = 112.
    viewer->data_base = base + 4 * (uint64_t{count} + 1);
    viewer->count = count;
    viewer->borrowed = 1;
    // The data may run to the stream's end; an unmeasurable stream is trusted to its reads.
    int64_t size = stream_size(stream);
    // With the text at 112, a stream of 120 bytes leaves a limit of 8; one that ends before the
    // text leaves 0.
    viewer->data_limit = size < 0 ? UINT64_MAX
                         : static_cast<uint64_t>(size) > viewer->data_base ? static_cast<uint64_t>(size) - viewer->data_base
                                                                            : 0;
    return viewer;
}

char *get_at_string_array_viewer(string_array_viewer *viewer, uint32_t index, d_string *out)
{
    clear_d_string(out);
    if (index >= viewer->count)
        return nullptr;
    auto start = static_cast<uint32_t>(get_at_long_array_viewer(viewer->index, index));
    auto end = static_cast<uint32_t>(get_at_long_array_viewer(viewer->index, index + 1));
    return read_string(viewer->data, viewer->data_base, viewer->data_limit, start, end, out);
}

uint64_t get_size_string_array_viewer(const string_array_viewer *viewer)
{
    // The last offset is the length of all text. The const is cast away because reading it may
    // load a window and change the hit and miss counts.
    auto end = static_cast<uint32_t>(
        get_at_long_array_viewer(const_cast<long_array_viewer *>(viewer->index), viewer->count));
    return get_size_long_array_viewer(viewer->index) + end;
}

uint32_t get_number_of_elements_string_array_viewer(const string_array_viewer *viewer) { return viewer->count; }
uint32_t add_cache_string_array_viewer(string_array_viewer *viewer) { return add_cache_long_array_viewer(viewer->index); }
void use_cache_string_array_viewer(string_array_viewer *viewer, uint32_t window) { use_cache_long_array_viewer(viewer->index, window); }

void close_string_array_viewer(string_array_viewer *viewer)
{
    if (viewer == nullptr)
        return;
    // With separate files, data and index each have their own stream to close. In the borrowed
    // case both use the caller's stream, and the index carries its own borrowed mark, so neither
    // closes it.
    if (viewer->borrowed == 0)
        fclose(viewer->data);
    close_long_array_viewer(viewer->index);
    qv_free(viewer);
}
