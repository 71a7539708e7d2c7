// The base runtime's periphery: the 2-D string table's record (stream and handle), the
// frozen string table and frozen 2-D table (records from a stream and in place from memory,
// and their memory images mapped as at load time), embedded disk arrays, and the text decoders (Base64 and
// C-string unescaping) over arbitrary bytes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvstd/d2_strings.h"
#include "qvstd/disk_arrays.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/text_codecs.h"
#include "qvstd/viosink.h"

using qv_fuzz::AlignedCopy;
using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

// Cell 3, 1 is set first and lies past the 2 given to init, so the table has to grow and the
// record holds cells that were never set.
d2_strings *sample_d2_strings()
{
    d2_strings *t = init_d2_strings(2);
    set_at_d2_strings(t, 3, 1, "x");
    set_at_d2_strings(t, 1, 0, "abc");
    return t;
}

// The 3 passed on matches the strings added by the loop, the empty one included, so a longer list
// needs a new number. The result is used after v is removed and belongs to the caller.
static_d_strings *sample_static_d_strings()
{
    d_strings *v = init_d_strings(4);
    for (const char *text : {"one", "", "three"})
        d_strings_add_str(v, text);
    static_d_strings *t = d_strings_to_static_d_strings(3, v);
    rm_d_strings(v, 0);
    return t;
}

// Builds three rows: 4 5 6, an empty one, and 5 6 (row + 1 skips the 4). Without freeze the table
// stays in its semi-static form, which the writers are given too.
static_dl2_tab *sample_static_dl2_tab(bool freeze)
{
    static_dl2_tab *t = init_semi_static_dl2_tab(2);
    const int32_t row[] = {4, 5, 6};
    add_row_static_dl2_tab(t, row, 3);
    add_row_static_dl2_tab(t, row, 0);
    add_row_static_dl2_tab(t, row + 1, 2);
    if (freeze)
        freeze_static_dl2_tab(t);
    return t;
}

// The bound is inclusive: with three strings, indexes 0 to 3 are asked, so the getter must also
// answer for the one past the end. strlen then runs to the terminator, which shows a string that
// leaves its data.
void use_static_d_strings(const static_d_strings *t)
{
    for (uint32_t i = 0; i <= t->nb_strings && i < 64; ++i)
        if (const char *s = get_at_static_d_strings(i, t))
            (void)strlen(s);
}

// Both bounds are inclusive, so one row past the last and one column past each row's end are
// asked. The size returned for the extra row bounds the inner loop as well, and the 64 caps the
// work whatever a record claims.
void use_static_dl2_tab(const static_dl2_tab *t)
{
    for (uint32_t r = 0; r <= t->nb_rows && r < 64; ++r) {
        uint32_t size = get_row_size_static_dl2_tab(t, r);
        for (uint32_t c = 0; c <= size && c < 64; ++c)
            (void)get_at_static_dl2_tab(t, r, c);
    }
}

}  // namespace

// ---------------------------------------------------------------- d2_strings record
QV_FUZZ_TARGET(d2_strings)
{
    {
        MemFile in(data, size);
        free_d2_strings(read_d2_strings(in.get()));
    }
    // An empty input goes to the stream reader alone; the handle is opened only over at least one
    // byte.
    if (size > 0) {
        vio_handle *handle = init_mem_vio_handle(data, size);
        free_d2_strings(vio_read_d2_strings(handle));
        close_vio_handle(handle);
    }
    return 0;
}

QV_FUZZ_SEEDS(d2_strings)
{
    d2_strings *t = sample_d2_strings();
    sink.add(bytes_written([&](FILE *f) { return write_d2_strings(f, t) == 1; }));
    free_d2_strings(t);
}

// ---------------------------------------------------------------- frozen tables
enum FrozenKind : unsigned { FROZEN_STRINGS, FROZEN_STRINGS_MEMORY, FROZEN_DL2, FROZEN_KINDS };

QV_FUZZ_TARGET(frozen_tables)
{
    Selected s;
    // FROZEN_KINDS is the number of readers, so a new kind goes before it. The values are also the
    // selectors put into the seeds, so reordering them changes which reader a saved input reaches.
    if (!select_reader(data, size, FROZEN_KINDS, &s))
        return 0;
    if (s.which == FROZEN_STRINGS_MEMORY) {
        // The table is read in place, so the copy has to outlive it; t is freed inside the if,
        // before copy goes out of scope.
        AlignedCopy copy(s.data, s.size);
        const unsigned char *cursor = copy.bytes();
        // The reader gets the cursor by address and may move it, so the end is computed from the
        // copy instead.
        if (static_d_strings *t = mem_read_static_d_strings(&cursor, copy.bytes() + copy.size())) {
            use_static_d_strings(t);
            // A table from mem_read is released by its own function, not by the rm call used for
            // those read from a stream.
            mem_free_static_d_strings(t);
        }
        return 0;
    }
    MemFile in(s.data, s.size);
    if (s.which == FROZEN_STRINGS) {
        if (static_d_strings *t = read_static_d_strings(in.get())) {
            use_static_d_strings(t);
            rm_static_d_strings(t, 0);
        }
    } else if (static_dl2_tab *t = read_static_dl2_tab(in.get())) {
        // Only FROZEN_DL2 can arrive here, as the other two kinds were handled above.
        use_static_dl2_tab(t);
        rm_static_dl2_tab(t, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(frozen_tables)
{
    static_d_strings *strings = sample_static_d_strings();
    // The stream and memory readers take the same record, so one writing seeds both.
    const std::string record = bytes_written([&](FILE *f) { return write_static_d_strings(f, strings) == 1; });
    sink.add(selected(FROZEN_STRINGS, record));
    sink.add(selected(FROZEN_STRINGS_MEMORY, record));
    rm_static_d_strings(strings, 0);
    for (bool freeze : {true, false}) {
        static_dl2_tab *t = sample_static_dl2_tab(freeze);
        sink.add(selected(FROZEN_DL2, bytes_written([&](FILE *f) { return write_static_dl2_tab(f, t) == 1; })));
        rm_static_dl2_tab(t, 0);
    }
}

// ---------------------------------------------------------------- frozen table images
enum FrozenImageKind : unsigned { FROZEN_IMAGE_STRINGS, FROZEN_IMAGE_DL2, FROZEN_IMAGE_KINDS };

QV_FUZZ_TARGET(frozen_images)
{
    return qv_fuzz::read_mapped_image(data, size, FROZEN_IMAGE_KINDS, [](unsigned which, void *map,
                                                                          const image_extent *extent) {
        if (which == FROZEN_IMAGE_STRINGS) {
            if (static_d_strings *t = offset_pointers_static_d_strings(static_cast<static_d_strings *>(map), extent)) {
                use_static_d_strings(t);
                // The table lies in the mapped file rather than in memory of its own, hence -1
                // here where built or stream-read tables pass 0.
                rm_static_d_strings(t, -1);
            }
        } else if (static_dl2_tab *t = offset_pointers_static_dl2_tab(static_cast<static_dl2_tab *>(map), extent)) {
            use_static_dl2_tab(t);
            rm_static_dl2_tab(t, -1);
        }
    });
}

QV_FUZZ_SEEDS(frozen_images)
{
    static_d_strings *strings = sample_static_d_strings();
    sink.add(selected(FROZEN_IMAGE_STRINGS, bytes_written([&](FILE *f) {
        return serialize_to_file_static_d_strings(f, strings) > 0;
    })));
    rm_static_d_strings(strings, 0);
    for (bool freeze : {true, false}) {
        static_dl2_tab *t = sample_static_dl2_tab(freeze);
        sink.add(selected(FROZEN_IMAGE_DL2, bytes_written([&](FILE *f) {
            return serialize_to_file_static_dl2_tab(f, t) > 0;
        })));
        rm_static_dl2_tab(t, 0);
    }
}

// ---------------------------------------------------------------- text decoders
QV_FUZZ_TARGET(text_codecs)
{
    const std::string text = qv_fuzz::text_of(data, size);
    d_string *out = init_d_string(16);
    qv_base64_decode(text.data(), text.size(), out);
    // This call gets no length and stops at the first zero byte, while the two around it are given
    // the full size.
    remove_c_string_escaping(text.c_str(), out);
    add_c_string_escaping_to_binary(text.data(), text.size(), out);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(text_codecs)
{
    // A full group of four, a line break, then a group ending in padding.
    sink.add("YWJj\nYQ==");
    // Hex and octal forms of the same letter (0x41 = 0101 = 65), a named escape, an unknown one,
    // and a lone backslash at the end.
    sink.add("a\\x41\\101\\t\\q\\");
}

// ---------------------------------------------------------------- embedded disk arrays
// The first byte is the number of strings; offsets and data follow, as a caller's stream holds them.
QV_FUZZ_TARGET(disk_arrays)
{
    // With 256 choices every value of the first byte is accepted, and s.which serves as the string
    // count, 0 to 255, instead of choosing a reader.
    Selected s;
    if (!select_reader(data, size, 256, &s))
        return 0;
    MemFile in(s.data, s.size);
    string_array_viewer *viewer = open_existing_string_array_viewer(in.get(), 0, s.which);
    if (viewer == nullptr)
        return 0;
    add_cache_string_array_viewer(viewer);
    d_string *out = init_d_string(8);
    // Inclusive again: the index equal to the count is asked too, so even a count of 0 makes one
    // request.
    for (uint32_t i = 0; i <= s.which; ++i)
        get_at_string_array_viewer(viewer, i, out);
    free_d_string(out);
    // Closed while in still holds the stream the viewer reads from.
    close_string_array_viewer(viewer);
    return 0;
}

QV_FUZZ_SEEDS(disk_arrays)
{
    // With parentheses this is one byte of value 2, the string count; braces would give two bytes,
    // 1 and 2.
    std::string bytes(1, 2);
    // Two strings take three offsets, each written as four bytes with the lowest first: 5 becomes
    // 05 00 00 00. The text therefore starts after 1 + 12 bytes.
    for (uint32_t offset : {0u, 2u, 5u})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((offset >> shift) & 0xFF));
    sink.add(bytes + "hithere");
}
