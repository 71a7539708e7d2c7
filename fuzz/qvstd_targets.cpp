// Readers of the base runtime: string records and line readers, string vectors, the typed
// tables, bit tables, file cookies, saved regular-expression matchers, HTML to text.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvstd/bit_table.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_strings_vector.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_ustrings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/html_text.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/tables_2d.h"
#include "qvstd/viosink.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// Four strings, among them an empty one and one whose byte length differs from its character
// count: five bytes for three characters. The caller owns the vector and releases it with
// rm_d_strings.
d_strings *sample_d_strings()
{
    d_strings *v = init_d_strings(4);
    for (const char *text : {"one", "", "three", "\xC3\xA9t\xC3\xA9"})
        d_strings_add_str(v, text);
    return v;
}

}  // namespace

// ---------------------------------------------------------------- d_string record
QV_FUZZ_TARGET(d_string)
{
    {
        MemFile in(data, size);
        if (d_string *s = read_d_string(in.get()))
            free_d_string(s);
    }
    // The memory handle is opened over at least one byte; empty input goes through the stream
    // reader alone.
    if (size > 0) {
        // The handle reader into a string it grows.
        vio_handle *handle = init_mem_vio_handle(data, size);
        d_string *into = init_d_string(4);
        vio_read_d_string(handle, into);
        free_d_string(into);
        close_vio_handle(handle);
    }
    return 0;
}

QV_FUZZ_SEEDS(d_string)
{
    d_string *s = init_d_string(8);
    strcpy_d_string(s, "short text");
    sink.add(bytes_written([&](FILE *f) { return write_d_string(f, s) == 1; }));
    // A second writer for the same string, so that both stored forms reach the reader.
    sink.add(bytes_written([&](FILE *f) { return write_d_string_2(f, s, 0) == 1; }));
    free_d_string(s);
    // Nothing is put into this string, which adds a record of length zero to the seeds.
    d_string *empty = init_d_string(0);
    sink.add(bytes_written([&](FILE *f) { return write_d_string(f, empty) == 1; }));
    free_d_string(empty);
}

// ---------------------------------------------------------------- text files
// Line readers over a stream, whole-file loaders over a path, and the encoding helpers
// that read outside text (encoding names, UTF-8 offsets).
QV_FUZZ_TARGET(text_file)
{
    // One string serves all the readers in turn, so each call after the first meets the content
    // and capacity left by the call before it.
    d_string *s = init_d_string(16);
    {
        MemFile in(data, size);
        // The last argument alternates, 0 for the first line and 1 for the second, so both modes
        // run within one input. The loop ends at the first result other than 1 or after 1000
        // lines.
        for (int lines = 0; lines < 1000 && d_string_fgets_strip(s, in.get(), lines & 1) == 1; lines++) {
        }
    }
    {
        MemFile in(data, size);
        for (int lines = 0; lines < 1000 && d_string_utf8_fgets(s, in.get()) == 1; lines++) {
        }
    }
    {
        MemFile in(data, size);
        for (int lines = 0; lines < 1000 && d_string_fgets_chomp(s, in.get()) == 1; lines++) {
        }
        // This continues on the stream the loop has just read, so it starts where the loop
        // stopped, usually at the end of the input, and not at the first line.
        d_string_fgets_last_line(s, in.get());
    }
    {
        MemFile in(data, size);
        load_file_pointer_d_string(s, in.get());
    }
    {
        // The four path loaders share one temporary file, which has to exist until the last of
        // them returns.
        TempFile file(data, size);
        load_filename_d_string_3(s, file.path());
        load_binary_filename_d_string(s, file.path());
        load_from_file_d_string(s, file.path());
        load_flat_text_d_string(s, file.path());
    }
    // The raw input has no ending zero, and both helpers below take a C string. A zero byte inside
    // the input ends the text early for them.
    const std::string text = qv_fuzz::text_of(data, size);
    (void)str_to_id_qv_encoding(text.c_str());
    dl_tab *offsets = init_dl_tab(1);
    generate_utf8_byte_offset_to_abstract_character_position_table(text.c_str(), offsets);
    free_dl_tab(offsets);
    free_d_string(s);
    return 0;
}

QV_FUZZ_SEEDS(text_file)
{
    // A plain newline, a carriage return with newline, an empty line and a last line without an
    // ending, all in one text.
    sink.add("first line\nsecond line\r\n\nlast line without end");
    // A byte order mark, then characters of two and three bytes. The literal is split after the
    // mark because c, a and f are hexadecimal digits and would be read as part of the last escape.
    sink.add("\xEF\xBB\xBF" "caf\xC3\xA9\r\n\xE2\x82\xAC 3\n");
    // Encoding names, for the lookup that the target runs on the whole input.
    sink.add("utf-8");
    sink.add("ISO-8859-1");
}

// ---------------------------------------------------------------- d_strings
QV_FUZZ_TARGET(d_strings)
{
    d_string *out = init_d_string(16);
    // Copies the strings one after another into the shared out, up to the vector's own count and
    // at most 64.
    auto visit = [&](d_strings *v) {
        for (uint32_t i = 0; i < v->nb_strings && i < 64; i++)
            get_at_d_strings(out, v, i);
    };
    {
        MemFile in(data, size);
        if (d_strings *v = fread_d_strings(in.get())) {
            visit(v);
            rm_d_strings(v, 0);
        }
    }
    {
        // Into a vector that already holds strings.
        MemFile in(data, size);
        d_strings *v = sample_d_strings();
        if (read_d_strings(v, in.get()) != nullptr)
            visit(v);
        // The vector was made here, so it is released whether the read worked or not.
        rm_d_strings(v, 0);
    }
    if (size > 0) {
        vio_handle *handle = init_mem_vio_handle(data, size);
        // No vector is passed in, so the one that comes back belongs to this block and is released
        // in it.
        if (d_strings *v = vio_read_d_strings(handle, nullptr)) {
            visit(v);
            rm_d_strings(v, 0);
        }
        close_vio_handle(handle);
    }
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(d_strings)
{
    d_strings *v = sample_d_strings();
    sink.add(bytes_written([&](FILE *f) { return write_d_strings(f, v) == 1; }));
    rm_d_strings(v, 0);
    // A vector without strings, for the record whose count is zero.
    d_strings *empty = init_d_strings(1);
    sink.add(bytes_written([&](FILE *f) { return write_d_strings(f, empty) == 1; }));
    rm_d_strings(empty, 0);
}

// ---------------------------------------------------------------- d_strings_vector
QV_FUZZ_TARGET(d_strings_vector)
{
    MemFile in(data, size);
    d_strings_vector *vector = init_d_strings_vector(2);
    // The entries are read just when the reader reports a positive result; the vector itself is
    // released below in either case.
    if (read_d_strings_vector(vector, in.get()) > 0) {
        d_strings *entry = init_d_strings(4);
        // The index runs to 63 whatever count the record had, so a smaller vector is also asked
        // for entries past its end.
        for (uint32_t i = 0; i < 64; i++)
            get_at_d_strings_vector(entry, vector, i);
        rm_d_strings(entry, 0);
    }
    // The record carries its own count and owner tag; release the vector as its owner.
    vector->count = 0;
    rm_d_strings_vector(vector, vector->owner);
    return 0;
}

QV_FUZZ_SEEDS(d_strings_vector)
{
    d_strings_vector *vector = init_d_strings_vector(4);
    d_strings *v = sample_d_strings();
    // Entries 0 and 2 are set and 1 is left out, so the written record has a gap between two
    // filled places.
    set_at_d_strings_vector(vector, 0, v);
    set_at_d_strings_vector(vector, 2, v);
    sink.add(bytes_written([&](FILE *f) { return write_d_strings_vector(f, vector) == 1; }));
    rm_d_strings(v, 0);
    rm_d_strings_vector(vector, 0);
}

// ---------------------------------------------------------------- d_ustrings
QV_FUZZ_TARGET(d_ustrings)
{
    MemFile in(data, size);
    // With a null first argument there is no vector to fill, and the one the reader returns is
    // released here.
    if (d_ustrings *v = read_d_ustrings(nullptr, in.get()))
        rm_d_ustrings(v, 0);
    return 0;
}

QV_FUZZ_SEEDS(d_ustrings)
{
    d_ustrings *v = init_d_ustrings(4);
    // Units from three ranges: ASCII, the upper half of ISO-8859-1, and one that needs both bytes.
    // The ending zero is required because the add call takes no length.
    const uint16_t one[] = {'a', 0xE9, 0x20AC, 0};
    const uint16_t empty[] = {0};
    d_ustrings_add_str(v, one);
    // The empty string stands between two equal ones, so a reader that mishandles length zero
    // would misplace the string after it.
    d_ustrings_add_str(v, empty);
    d_ustrings_add_str(v, one);
    sink.add(bytes_written([&](FILE *f) { return write_d_ustrings(f, v) == 1; }));
    rm_d_ustrings(v, 0);
}

// ---------------------------------------------------------------- typed tables
enum TableKind : unsigned { TAB_DL, TAB_DL_VIO, TAB_DP, TAB_DF, TAB_DLX, TAB_D, TAB_DL2, TAB_DF2, TAB_BITS, TAB_KINDS };

QV_FUZZ_TARGET(tables)
{
    Selected s;
    // One selector chooses a single table kind below TAB_KINDS, and s keeps the remaining bytes as
    // the record. The seeds put the selector in front with selected(), so a new kind needs an enum
    // value before TAB_KINDS, a case here and a seed.
    if (!select_reader(data, size, TAB_KINDS, &s))
        return 0;
    // This kind is handled ahead of the switch because it reads through a memory handle, while the
    // others share the stream opened below. An empty record returns before the handle is made.
    if (s.which == TAB_DL_VIO) {
        if (s.size == 0)
            return 0;
        vio_handle *handle = init_mem_vio_handle(s.data, s.size);
        dl_tab *table = init_dl_tab(3);
        vio_read_dl_tab(handle, table);
        free_dl_tab(table);
        close_vio_handle(handle);
        return 0;
    }
    MemFile in(s.data, s.size);
    switch (s.which) {
    case TAB_DL:
        // The reader's result goes straight to the matching free function; for most kinds, loading
        // and releasing is the whole test.
        free_dl_tab(read_dl_tab(in.get()));
        break;
    case TAB_DP:
        free_dp_tab(read_dp_tab(in.get()));
        break;
    case TAB_DF:
        free_df_tab(read_df_tab(in.get()));
        break;
    case TAB_DLX:
        free_dlx_tab(read_dlx_tab(in.get()));
        break;
    case TAB_D:
        free_d_tab(read_d_tab(in.get()));
        break;
    case TAB_DL2:
        // The lookup uses first index 1, which the seed leaves unset between 0 and 2, so an
        // unchanged seed already asks for a missing part.
        if (dl2_tab *t = read_dl2_tab(in.get())) {
            (void)get_at_dl2_tab(t, 1, 2);
            free_dl2_tab(t);
        }
        break;
    case TAB_DF2:
        free_df2_tab(read_df2_tab(in.get()));
        break;
    case TAB_BITS:
        free_d_bits(read_d_bits(in.get()));
        break;
    default:
        break;
    }
    return 0;
}

QV_FUZZ_SEEDS(tables)
{
    dl_tab *dl = init_dl_tab(4);
    // Setting index 2 first leaves 0 and 1 without a value of their own, and -9 brings in a
    // negative number.
    set_at_dl_tab(dl, 2, -9);
    const std::string dl_bytes = bytes_written([&](FILE *f) { return write_dl_tab(f, dl) == 1; });
    sink.add(selected(TAB_DL, dl_bytes));
    // The same bytes serve a second kind, since the handle reader is given the same record as the
    // stream reader.
    sink.add(selected(TAB_DL_VIO, dl_bytes));
    free_dl_tab(dl);

    // No entry is set, so this record comes from a fresh table.
    dp_tab *dp = init_dp_tab(3);
    sink.add(selected(TAB_DP, bytes_written([&](FILE *f) { return write_dp_tab(f, dp) == 1; })));
    free_dp_tab(dp);

    df_tab *df = init_df_tab(3);
    set_at_df_tab(df, 1, 2.5f);
    sink.add(selected(TAB_DF, bytes_written([&](FILE *f) { return write_df_tab(f, df) == 1; })));
    free_df_tab(df);

    dlx_tab *dlx = init_dlx_tab(3);
    set_at_dlx_tab(dlx, 2, 7);
    sink.add(selected(TAB_DLX, bytes_written([&](FILE *f) { return write_dlx_tab(f, dlx) == 1; })));
    free_dlx_tab(dlx);

    d_tab *d = init_d_tab(6, 2);
    // The six letters match the 6 given to init_d_tab, which leaves no place for an ending zero in
    // an entry of that size.
    call_set_at_d_tab(d, 1, "abcdef");
    sink.add(selected(TAB_D, bytes_written([&](FILE *f) { return write_d_tab(f, d) == 1; })));
    free_d_tab(d);

    dl2_tab *dl2 = init_dl2_tab(3);
    // First indexes 0 and 2 are set and 1 is skipped, so the two-level record has a hole in the
    // middle.
    set_at_dl2_tab(dl2, 0, 1, 5);
    set_at_dl2_tab(dl2, 2, 3, -1);
    sink.add(selected(TAB_DL2, bytes_written([&](FILE *f) { return write_dl2_tab(f, dl2) == 1; })));
    free_dl2_tab(dl2);

    df2_tab *df2 = init_df2_tab(3);
    set_at_df2_tab(df2, 1, 1, 0.5f);
    sink.add(selected(TAB_DF2, bytes_written([&](FILE *f) { return write_df2_tab(f, df2) == 1; })));
    free_df2_tab(df2);

    d_bits *bits = init_d_bits(20);
    // Bits 3 and 17 of 20 fall in different bytes, the first and the third, with an empty byte
    // between them.
    set_at_d_bits(bits, 3, 1);
    set_at_d_bits(bits, 17, 1);
    sink.add(selected(TAB_BITS, bytes_written([&](FILE *f) { return write_d_bits(f, bits) == 1; })));
    free_d_bits(bits);
}

// ---------------------------------------------------------------- file cookies
// A run of cookie records, each a first occurrence (registered) or a reference (looked up).
QV_FUZZ_TARGET(file_cookies)
{
    MemFile in(data, size);
    // Static, so that the addresses given to the cookie registry stay valid after this function
    // returns. The addresses matter here, not the numbers stored at them.
    static const int objects[4] = {0, 1, 2, 3};
    for (int n = 0; n < 256; n++) {
        // Cleared on each pass, so that a failed read cannot leave the flag of the record before
        // it.
        int32_t first_time = 0;
        const int32_t cookie = read_cookie(in.get(), &first_time);
        // The loop stops when the cookie is -1, the flag is clear and the stream is at its end,
        // all together. A -1 read earlier is treated as a reference and looked up; 256 passes are
        // the limit in any case.
        if (cookie == -1 && first_time == 0 && feof(in.get()))
            break;
        if (first_time)
            add_object_file_cookies(cookie, &objects[n & 3], in.get());
        else
            (void)get_object_from_file_cookies(cookie, in.get());
    }
    return 0;
}

QV_FUZZ_SEEDS(file_cookies)
{
    static const int objects[2] = {0, 1};
    sink.add(bytes_written([&](FILE *f) {
        bool ok = true;
        // Two rounds over the same two objects. In the first, neither is known yet and a
        // first-time record is written; in the second, both are found and plain references follow,
        // four records in all.
        for (int round = 0; round < 2; round++)
            for (const int &object : objects) {
                int32_t cookie = 0;
                if (already_cooked_write_file_cookies(f, &object, &cookie) == 1) {
                    ok = ok && write_cookie_file_cookies(f, cookie) == 1;
                } else {
                    // The cookie has to be obtained before the record is written, because the
                    // record carries it.
                    cookie = get_new_write_cookie_file_cookies(f, &object);
                    ok = ok && write_cookie_first_time_file_cookies(f, cookie) == 1;
                }
            }
        return ok;
    }));
}

// ---------------------------------------------------------------- saved matchers
QV_FUZZ_TARGET(pcre_matcher)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    // The selector decides between reading the matcher from a stream and loading it from a path;
    // the seeds use 0 for the first and 1 for the second.
    pcre_matcher *m = qv_fuzz::read_stream_or_file(s, read_pcre_matcher, load_pcre_matcher);
    if (m != nullptr) {
        // The text mixes words, digits, a two-byte character and markup. The seed pattern (?i)FOX
        // finds fox in it, and b(r)own finds brown.
        static const char text[] = "The quick brown fox, 42 jumps; caf\xC3\xA9 <b>x</b>";
        if (match_pcre_matcher(m, nullptr, text, 0) > 0) {
            d_string *group = init_d_string(16);
            // Groups are fetched after a successful match, since they refer to its result. For
            // b(r)own the one captured group is r. The cap of 8 bounds patterns with many groups.
            for (uint32_t g = 0; g < get_number_of_groups_pcre_matcher(m) && g < 8; g++)
                get_group_pcre_matcher(m, g, group);
            free_d_string(group);
            // Goes on from the match before it. The limit matters for patterns such as a*, which
            // can match the empty string at many positions.
            for (int more = 0; more < 16 && next_match_pcre_matcher(m) > 0; more++) {
            }
        }
        free_pcre_matcher(m);
    }
    return 0;
}

QV_FUZZ_SEEDS(pcre_matcher)
{
    // Two plain groups, an option set inside the pattern, a named group with an alternative, and a
    // pattern that can match nothing.
    for (const char *pattern : {"(\\w+) (\\d+)", "(?i)FOX", "(?<word>[a-z]+)|;", "a*"}) {
        pcre_matcher *m = init_pcre_matcher(pattern);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_pcre_matcher(m, f) == 1; })));
        free_pcre_matcher(m);
    }
    pcre_matcher *m = init_pcre_matcher("b(r)own");
    // Saved through a path and marked 1, so that the file loader also has a valid example.
    sink.add(selected(1, qv_fuzz::file_written([&](const char *path) { return save_pcre_matcher(m, path) == 1; })));
    free_pcre_matcher(m);
}

// ---------------------------------------------------------------- HTML to text (bytes)
QV_FUZZ_TARGET(html_text)
{
    if (size == 0)
        return 0;
    // The first byte picks the options: meta tags or not, with or without a control table.
    const unsigned options = data[0];
    const std::string html = qv_fuzz::text_of(data + 1, size - 1);
    // Bit 2 of the options decides whether a control table is made; without it the calls below
    // receive a null table.
    unsigned char *table = (options & 2) ? create_control_char() : nullptr;
    d_string *out = init_d_string(16);
    fast_html_to_text_w_len(out, html.data(), static_cast<uint32_t>(html.size()), 0, table,
                            static_cast<int32_t>(options & 1));
    // The same text again, now by its ending zero instead of a length, so the two forms differ on
    // input with a zero byte inside.
    fast_html_to_text(out, html.c_str(), 0, table, static_cast<int32_t>(options & 1));
    // The next call is given no buffer size, so the room is set beforehand: the full length of the
    // text and one ending zero.
    std::string dest(html.size() + 1, '\0');
    remove_html_symbols_new(dest.data(), html.c_str(), table);
    free_d_string(out);
    qv_free(table);
    return 0;
}

QV_FUZZ_SEEDS(html_text)
{
    // The first byte 3 sets both option bits, meta tags and control table. The page holds named,
    // decimal, hexadecimal and unknown entities as well as a bare ampersand.
    sink.add(std::string("\x03") + "<html><head><meta name=\"keywords\" content=\"a &amp; b\"><title>T</title>"
                                   "<script>var x = '<b>';</script><style>p{}</style></head>"
                                   "<body><!-- note --><table><tr><td>caf&eacute;&nbsp;&#233;&#xE9;</td></tr></table>"
                                   "<br>line<p>para &lt;x&gt; &unknown; &</body></html>");
    // The length 1 is needed: built from the literal alone, the string would be empty and the
    // option byte would be lost. Both the link and the comment are left open at the end.
    sink.add(std::string("\x00", 1) + "<a href='x'>unclosed <!-- comment");
}
