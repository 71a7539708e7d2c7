// j_webpage: each line is segmented into its own tables, reused from line to line with one
// position graph; a line's output is gathered in one byte string and written at once.
#include "qvcjk/j_mdic/j_webpage.h"

#include "qvcjk/j_mdic/j_lattice.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcl/chmap_convert.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvuni/html_to_text.h"

namespace {

// A page goes from its encoding to UCS-2, from HTML to plain text, then line by line through the
// segmenter, whose table of end positions tells where the slashes go. The tables, the byte string
// and the graph sit in one page_work, so they serve line after line and are released together
// whichever return is taken. The dictionary has to be loaded before the graph is made from it, and
// both must exist before the first line is segmented.
constexpr uint16_t kSlash = '/';
constexpr uint16_t kLineFeed = '\n';

// The high byte goes first whatever the machine's byte order: 0x3042 is appended as 0x30, 0x42.
// ASCII characters put zero bytes into the string, so its size has to be taken from its stored
// length, not from a search for a NUL.
bool put_unit(d_string *bytes, uint16_t unit)
{
    const unsigned char pair[2] = {static_cast<unsigned char>(unit >> 8), static_cast<unsigned char>(unit & 0xFF)};
    return memcat_d_string(bytes, pair, 2) == 1;
}

// "/", each segment followed by "/", then a line feed, big-endian, into bytes (emptied first).
bool format_line(d_string *bytes, const uint16_t *line, const dl_tab *ends, uint32_t nb_segments)
{
    clear_d_string(bytes);
    bool ok = put_unit(bytes, kSlash);
    uint32_t from = 0;
    for (uint32_t k = 0; k < nb_segments && ok; k++) {
        // ends holds the position after each segment's last character, counted from line: with
        // ends 2 and 5 the output is "/", characters 0 and 1, "/", characters 2 to 4, "/".
        const uint32_t to = static_cast<uint32_t>(ends->values[k]);
        for (uint32_t i = from; i < to && ok; i++)
            ok = put_unit(bytes, line[i]);
        ok = ok && put_unit(bytes, kSlash);
        from = to;
    }
    return ok && put_unit(bytes, kLineFeed);
}

struct page_work {
    j_mdic *d = nullptr;
    d_ustring *page = nullptr;
    d_ustring *text = nullptr;
    dl_tab *ends = nullptr;
    dl_tab *infos = nullptr;
    d_string *bytes = nullptr;
    fso *graph = nullptr;
    // Runs on early returns too, when some members are still null. Release goes in the reverse
    // order of creation, so the graph is gone before the dictionary it was made with.
    ~page_work()
    {
        rm_fsobject(graph);
        free_d_string(bytes);
        free_dl_tab(infos);
        free_dl_tab(ends);
        free_d_ustring(text);
        free_d_ustring(page);
        rm_j_mdic(d);
    }
};

}   // namespace

int tokenize_webpage_shortest_path(FILE *out, const char *page, uint64_t length, int32_t encoding, const chmap *map,
                                   const char *dictionary_path)
{
    if (out == nullptr || (page == nullptr && length > 0) || dictionary_path == nullptr)
        return 0;
    page_work work;
    if ((work.d = load_j_mdic(dictionary_path)) == nullptr)
        return 0;   // reported by the loader
    // One character of room per page byte and one more, so 10 bytes ask for 11; the 64-bit length
    // is held at what the 32-bit size argument can carry.
    work.page = init_d_ustring(static_cast<uint32_t>(length < UINT32_MAX - 1 ? length + 1 : UINT32_MAX));
    work.text = init_d_ustring(16);
    work.ends = init_dl_tab(64);
    work.infos = init_dl_tab(64);
    work.bytes = init_d_string(256);
    work.graph = edges_to_graph_j_mdic(0, nullptr, 0, nullptr, nullptr, nullptr, work.d);
    if (work.page == nullptr || work.text == nullptr || work.ends == nullptr || work.infos == nullptr ||
        work.bytes == nullptr || work.graph == nullptr)
        return 0;
    // An empty page may come with a null pointer, so it skips the conversion and goes on with the
    // empty string.
    if (length > 0 && touni_chmap(work.page, page, length, encoding, map) != 1)
        return 0;
    const uint16_t *text = fast_unihtml_to_txt(work.text, get_buff_d_ustring(work.page), 0);
    if (text == nullptr)
        return 0;
    const uint32_t n = last_c_d_ustring(work.text);
    int line_number = 0;
    for (uint32_t start = 0; start < n;) {
        uint32_t end = start;
        while (end < n && text[end] != kLineFeed)
            end++;
        // Stepping over the line feed also makes end greater than start on a blank line, so the
        // outer loop moves on each time. "ab\ncd" gives lines of 3 and 2 characters.
        if (end < n)
            end++;   // the line keeps its line feed
        qv_diag(QV_DIAG_PROGRESS, "Processing %d...\n", ++line_number);
        const uint32_t m = segment_buff_j_mdic(work.ends, work.infos, text + start, end - start, work.d, work.graph);
        if (m > 0) {
            if (!format_line(work.bytes, text + start, work.ends, m))
                return 0;
            const uint64_t size = last_c_d_string(work.bytes);
            if (fwrite(get_buff_d_string(work.bytes), 1, size, out) != size)
                return 0;
        }
        start = end;
    }
    static const unsigned char kTwoNuls[4] = {0, 0, 0, 0};
    return fwrite(kTwoNuls, 1, sizeof kTwoNuls, out) == sizeof kTwoNuls ? 1 : 0;
}
