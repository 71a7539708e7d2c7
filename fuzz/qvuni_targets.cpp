// Readers of the Unicode layer: paged tables, the Unicode database and case maps (binary
// and text forms), the converters, HTML to text and unescaping.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvuni/case_mapping.h"
#include "qvuni/escape.h"
#include "qvuni/html_to_text.h"
#include "qvuni/lltab.h"
#include "qvuni/ucs2.h"
#include "qvuni/unicode_db.h"
#include "qvuni/utf_convert.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// Lines of the UnicodeData layout: letters with case mappings, a decomposition, a
// combining mark and a First/Last range.
const char kUnicodeDataLines[] =
    "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n"
    "0061;LATIN SMALL LETTER A;Ll;0;L;;;;;N;;;0041;;0041\n"
    "00C9;LATIN CAPITAL LETTER E WITH ACUTE;Lu;0;L;0045 0301;;;;N;;;;00E9;\n"
    "00E9;LATIN SMALL LETTER E WITH ACUTE;Ll;0;L;0065 0301;;;;N;;;00C9;;00C9\n"
    "0045;LATIN CAPITAL LETTER E;Lu;0;L;;;;;N;;;;0065;\n"
    "0065;LATIN SMALL LETTER E;Ll;0;L;;;;;N;;;0045;;0045\n"
    "0301;COMBINING ACUTE ACCENT;Mn;230;NSM;;;;;N;NON-SPACING ACUTE;;;;\n"
    "01C5;LATIN CAPITAL LETTER D WITH SMALL LETTER Z WITH CARON;Lt;0;L;<compat> 0044 017E;;;;N;;;01C4;01C6;01C5\n"
    "AC00;<Hangul Syllable, First>;Lo;0;L;;;;;N;;;;;\n"
    "D7A3;<Hangul Syllable, Last>;Lo;0;L;;;;;N;;;;;\n"
    "2160;ROMAN NUMERAL ONE;Nl;0;L;<compat> 0049;;;1;N;;;;2170;\n";

// Copies the bytes into 16-bit units in host order and adds a zero unit, so the result can also be
// read as a terminated string. Five bytes give three units: two from the first four bytes and the
// zero, with the odd byte dropped. The returned pointer holds as long as the vector is not
// resized.
uint16_t *units_of(std::vector<uint16_t> &units, const uint8_t *data, size_t size)
{
    // Filling with zeros before the copy supplies the terminator, and for empty input it leaves a
    // single zero unit.
    units.assign(size / 2 + 1, 0);
    if (size >= 2)
        memcpy(units.data(), data, size / 2 * 2);
    return units.data();
}

}  // namespace

// ---------------------------------------------------------------- paged tables
QV_FUZZ_TARGET(lltab)
{
    Selected s;
    // Selector 0 stands for the one-key table and 1 for the two-key table, the same numbers the
    // seeds use.
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    if (s.which == 0) {
        if (lltab *t = read_lltab(in.get())) {
            // Zero, a key the seed sets, the last 16-bit key and one beyond 16 bits, so that
            // lookups at and past the usual range also run on a damaged table.
            for (uint32_t key : {0u, 0x41u, 0xFFFFu, 0x12345u})
                (void)get_at_lltab(key, t);
            rm_lltab(t, 0);
        }
    } else if (ddim_lltab *t = read_ddim_lltab(in.get())) {
        (void)get_at_ddim_lltab(0x41, 0x301, t);
        (void)get_at_ddim_lltab(0xFFFF, 0xFFFF, t);
        rm_ddim_lltab(t, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(lltab)
{
    lltab *t = init_lltab();
    set_at_lltab(t, 0x41, 7);
    // This key is far from 0x41, so the seed has entries in distant parts of the key range.
    set_at_lltab(t, 0x20AC, 9);
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_lltab(f, t) == 1; })));
    rm_lltab(t, 0);
    ddim_lltab *d = init_ddim_lltab();
    // Each pair is a letter and the combining acute accent, and its value is the composed letter:
    // 0x41 with 0x301 gives 0xC1, and 0x65 with 0x301 gives 0xE9.
    set_at_ddim_lltab(d, 0x41, 0x301, 0xC1);
    set_at_ddim_lltab(d, 0x65, 0x301, 0xE9);
    sink.add(selected(1, bytes_written([&](FILE *f) { return write_ddim_lltab(f, d) == 1; })));
    rm_ddim_lltab(d, 0);
}

// ---------------------------------------------------------------- Unicode database
// The binary body, the whole file and the UnicodeData text it is built from.
QV_FUZZ_TARGET(unicode_db)
{
    Selected s;
    if (!select_reader(data, size, 3, &s))
        return 0;
    // The callback receives nothing but a path, so it captures s to tell the binary file, selector
    // 1, from the text form, selector 2.
    unicode_db *db = qv_fuzz::read_stream_or_file(s, read_unicode_db, [&s](const char *path) {
        return s.which == 1 ? load_unicode_db(path) : load_from_txt_unicode_db(path);
    });
    if (db != nullptr) {
        // Mostly code points from the sample lines: a composed letter, accents after a letter, a
        // Hangul syllable, a titlecase letter and a numeral. The pair 0x65, 0x301 near the end can
        // compose to 0xE9. The 0xAC01 looked up afterwards has no line of its own and lies inside
        // the First/Last range.
        const uint16_t text[] = {0x41, 0xE9, 0x301, 0xAC00, 0x1C5, 0x2160, 0x65, 0x301, 0};
        d_ustring *out = init_d_ustring(16);
        normalize_C_unicode(out, text, db);
        decompose_KC_unicode(out, text, db);
        free_d_ustring(out);
        (void)get_category_unicode_db(0xAC01, db);
        rm_unicode_db(db, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(unicode_db)
{
    const std::string lines = kUnicodeDataLines;
    // The text seed is added before the database is built from it, so it is there even if the
    // build fails and the function returns early.
    sink.add(selected(2, lines));
    TempFile text(reinterpret_cast<const uint8_t *>(lines.data()), lines.size());
    unicode_db *db = load_from_txt_unicode_db(text.path());
    if (db == nullptr)
        return;
    // The fixed per-code-point arrays make a full body some 800 KB: the seeds keep its
    // start (type, indexes, decomposition pool); the fuzzer grows them from there.
    const std::string body = bytes_written([&](FILE *f) { return write_unicode_db(f, db) == 1; });
    sink.add(selected(0, body.substr(0, 16384)));
    const std::string file = qv_fuzz::file_written([&](const char *path) { return save_unicode_db(path, db) == 1; });
    // A start of the file is enough here too, and it gives the path loader its own example beside
    // the stream body.
    sink.add(selected(1, file.substr(0, 4096)));
    rm_unicode_db(db, 0);
}

// ---------------------------------------------------------------- case and punctuation maps
enum CaseReader : unsigned { CASE_BODY, CASE_FILE, CASE_TEXT, PUNC_BODY, PUNC_FILE, PUNC_TEXT, CASE_READERS };

QV_FUZZ_TARGET(case_mapping)
{
    Selected s;
    if (!select_reader(data, size, CASE_READERS, &s))
        return 0;
    MemFile in(s.data, s.size);
    // Only the path readers need the bytes in a file.
    std::optional<TempFile> file;
    // The file stays empty for the two body readers, so file-> may be used just in the branches
    // that exclude them, as both selections below do.
    if (s.which != CASE_BODY && s.which != PUNC_BODY)
        file.emplace(s.data, s.size);
    // This relies on the order of the enum: the case readers come first and end at CASE_TEXT. A
    // new case reader has to go before CASE_TEXT, or it would be taken for a punctuation reader.
    if (s.which <= CASE_TEXT) {
        case_mapping *cm = s.which == CASE_BODY   ? read_case_mapping(in.get())
                           : s.which == CASE_FILE ? load_case_mapping(file->path())
                                                  : build_case_mapping(file->path());
        if (cm != nullptr) {
            d_string *out = init_d_string(16);
            // After the ASCII letters come a two-byte letter, the titlecase letter 01C5 and the
            // numeral 2160, characters whose mappings are in the sample lines.
            const char text[] = "Caf\xC3\xA9 \xC7\x85 ABC xyz \xE2\x85\xA0";
            tolower_all_utf8_char_case_mapping(out, text, cm);
            toupper_all_utf8_char_case_mapping(out, text, cm);
            int in_length = 0, out_length = 0;
            // Skipping three bytes, C, a and f, makes the text start at the two-byte letter, so
            // the first character to convert is longer than one byte.
            toupper_first_utf8_char_case_mapping(out, &in_length, &out_length, text + 3, cm);
            free_d_string(out);
            rm_case_mapping(cm, 0);
        }
    } else {
        uni_punc_mapping *pm = s.which == PUNC_BODY   ? read_uni_punc_mapping(in.get())
                               : s.which == PUNC_FILE ? load_uni_punc_mapping(file->path())
                                                      : build_uni_punc_mapping(file->path());
        if (pm != nullptr) {
            // Two code points the text seed maps, a letter it does not map, and 0x10000, the first
            // value past the 16-bit range.
            for (uint32_t c : {0x2019u, 0xFF0Cu, 0x41u, 0x10000u})
                (void)get_uni_punc_mapping_value(pm, c);
            rm_uni_punc_mapping(pm, 0);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(case_mapping)
{
    case_mapping *cm = qv_fuzz::small_case_mapping();
    sink.add(selected(CASE_BODY, bytes_written([&](FILE *f) { return write_case_mapping(f, cm) == 1; })));
    sink.add(selected(CASE_FILE,
                      qv_fuzz::file_written([&](const char *path) { return save_case_mapping(path, cm) == 1; })));
    rm_case_mapping(cm, 0);
    // The case map is built from the same character lines as the Unicode database, so one sample
    // serves both text readers.
    sink.add(selected(CASE_TEXT, kUnicodeDataLines));

    // One hexadecimal pair on a line, source before target; 2019=>0027 turns a curly quote into an
    // apostrophe. The empty line gives the parser one without a pair.
    const std::string punctuation = "2019=>0027\n\nFF0C=>002C\n201C=>0022\n";
    sink.add(selected(PUNC_TEXT, punctuation));
    TempFile text(reinterpret_cast<const uint8_t *>(punctuation.data()), punctuation.size());
    if (uni_punc_mapping *pm = build_uni_punc_mapping(text.path())) {
        // Tables sized for the whole 16-bit range: keep the seed to the code points used.
        free_dl_tab(pm->map);
        // 0x2020 entries reach just past 0x201C, the higher of the two code points kept. FF0C
        // would need a table of almost the full range, so it is left out of the binary seeds and
        // stays in the text one.
        pm->map = init_dl_tab(0x2020);
        set_at_dl_tab(pm->map, 0x2019, 0x27);
        set_at_dl_tab(pm->map, 0x201C, 0x22);
        sink.add(selected(PUNC_BODY, bytes_written([&](FILE *f) { return write_uni_punc_mapping(f, pm) == 1; })));
        sink.add(selected(PUNC_FILE, qv_fuzz::file_written([&](const char *path) {
            return save_uni_punc_mapping(path, pm) == 1;
        })));
        rm_uni_punc_mapping(pm, 0);
    }
}

// ---------------------------------------------------------------- conversions
// Every converter over the same bytes, read as UTF-8, ISO-8859-1 or UCS-2 units, with and
// without offset maps; then the UTF-16 stream readers in both orders.
QV_FUZZ_TARGET(utf_convert)
{
    const std::string text = qv_fuzz::text_of(data, size);
    std::vector<uint16_t> units;
    // The copy is a second reading of the same bytes, as 16-bit units, beside the byte text above.
    units_of(units, data, size);
    d_string *bytes_out = init_d_string(16);
    d_ustring *units_out = init_d_ustring(16);
    dl_tab *map = init_dl_tab(4);

    utf8_to_ucs2_d_ustring(units_out, text.c_str());
    // The one map is passed to each converter that takes a map, so later calls meet the entries
    // and size that earlier ones left.
    utf8_to_ucs2_map_d_ustring(units_out, map, text.c_str());
    // The forms with a length also see what follows a zero byte, where the C string forms stop.
    // They are skipped when there is no input.
    if (size > 0)
        utf8_to_ucs2_map_d_ustring_with_len(units_out, map, text.data(), size);
    utf8_to_ucs2_revmap_d_ustring(units_out, map, text.c_str());
    ucs2_to_utf8_d_string(bytes_out, units.data());
    ucs2_to_utf8_map_d_string(map, bytes_out, units.data());
    // At least one whole unit is needed, and size / 2 leaves out the zero unit that units_of
    // added.
    if (size >= 2)
        ucs2_to_utf8_map_d_string_with_len(map, bytes_out, units.data(), size / 2);
    utf8_to_iso_8859_1_map_d_string(bytes_out, map, text.c_str());
    if (size > 0) {
        utf8_to_iso_8859_1_map_d_string_with_len(bytes_out, map, text.data(), size);
        iso_8859_1_to_utf8_map_d_string_with_len(bytes_out, map, text.data(), size);
    }
    iso_8859_1_to_utf8_map_d_string(bytes_out, map, text.c_str());

    // The raw-buffer forms, with the room each documents.
    std::vector<uint16_t> unit_room(strlen(text.c_str()) + 1);
    // One unit for each input byte and one for the ending zero is enough: three bytes of UTF-8
    // make one unit, and four make two.
    utf8_to_ucs2_string(unit_room.data(), text.c_str());
    // A 16-bit unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its
    // two units, so three per unit plus the ending zero covers both.
    std::vector<char> byte_room(3 * uni_strlen(units.data()) + 1);
    ucs2_to_utf8_string(byte_room.data(), units.data());
    // Each output character comes from at least one input byte, so the input length and an ending
    // zero are enough.
    std::vector<char> latin_room(strlen(text.c_str()) + 1);
    utf8_to_iso_8859_1_string(latin_room.data(), text.c_str());
    // A byte from 0x80 up becomes two in UTF-8, as 0xE9 becomes C3 A9, hence twice the length and
    // an ending zero.
    std::vector<char> utf8_room(2 * strlen(text.c_str()) + 1);
    iso_8859_1_to_utf8_string(utf8_room.data(), text.c_str());
    // Starts at each byte, also in the middle of a character, and passes what is left, so a
    // sequence cut off by the end is tried as well. The length passed is at least 1.
    for (size_t i = 0; i < size; i++) {
        int width = 0;
        (void)utf8_uni_with_len(&width, text.data() + i, size - i);
        (void)utf8_iso_8859_1_with_len(&width, text.data() + i, size - i);
    }

    for (int order : {0, 1}) {
        MemFile in(data, size);
        // getunic takes the order by address and can change it while reading, so each run starts
        // from its own value and its own stream.
        int current = order;
        for (int n = 0; n < 4096 && getunic(in.get(), &current) != UCS2_END_OF_STREAM; n++) {
        }
    }
    free_dl_tab(map);
    free_d_ustring(units_out);
    free_d_string(bytes_out);
    return 0;
}

QV_FUZZ_SEEDS(utf_convert)
{
    sink.add("plain ASCII");
    // Characters of two, three and four bytes, then a three-byte one with its last byte missing.
    sink.add("caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 cut \xE2\x82");
    // Low byte first: the mark FF FE, then a, b and the euro sign. The length 8 keeps the zero
    // bytes, and the split literal keeps the letter a out of the hexadecimal escape.
    sink.add(std::string("\xFF\xFE" "a\0b\0\xAC\x20", 8));
    // The same idea with the high byte first; the last unit, D83D, is the first half of a
    // surrogate pair whose second half never comes.
    sink.add(std::string("\xFE\xFF\0a\x20\xAC\xD8\x3D", 8));
}

// ---------------------------------------------------------------- HTML to text (Unicode)
QV_FUZZ_TARGET(html_to_text)
{
    if (size == 0)
        return 0;
    // The low bit of the first byte picks the UTF-8 or the single-byte converter; the rest of the
    // input is the page.
    const bool utf8 = (data[0] & 1) != 0;
    const std::string html = qv_fuzz::text_of(data + 1, size - 1);
    unsigned char *control = create_control_char_loc();
    d_string *out = init_d_string(16);
    if (utf8)
        fast_html_to_text_utf8_loc_with_len(out, html.data(), html.size(), control);
    else
        fast_html_to_text_loc_with_len(out, html.data(), html.size(), 0, control);
    fast_html_to_text_loc(out, html.c_str(), 0, control);

    std::vector<uint16_t> units;
    // The bytes after the option byte are read again as 16-bit units for the wide converters.
    units_of(units, data + 1, size - 1);
    d_ustring *text = init_d_ustring(16);
    fast_unihtml_to_txt(text, units.data(), 0);
    d_ustring *in = init_d_ustring(static_cast<uint32_t>(units.size()));
    // The loop stops before the added terminator and puts a space in place of each zero unit, so a
    // zero in the input does not end the string early for the two calls below.
    for (uint32_t i = 0; i + 1 < units.size(); i++)
        set_at_d_ustring(in, i, units[i] == 0 ? 0x20 : units[i]);
    clear_tag_unihtml(text, in);
    replace_special_char_unihtml(text, in);
    free_d_ustring(in);
    free_d_ustring(text);
    free_d_string(out);
    qv_free(control);
    return 0;
}

QV_FUZZ_SEEDS(html_to_text)
{
    // A comparison sign inside a script, tags in capitals, an unknown entity and a decimal
    // reference far above the last Unicode code point, 10FFFF, stand among ordinary markup.
    const std::string html = "<html><script>if (a < b) {}</script><STYLE>p{}</STYLE><!-- c -->"
                             "<p>caf&eacute; &#8364; &#x4E2D; &nbsp;&amp;&lt;&unknown; &#99999999;</p>"
                             "<br/>ligne \xC3\xA9t\xC3\xA9<table><tr><td>x</td></tr></table>";
    sink.add(selected(1, html));
    sink.add(selected(0, html));
    std::string units;
    // A zero after each letter makes 16-bit units with the low byte first. The target skips the
    // option byte, so its wide converters see this as plain markup on a little-endian machine.
    for (char c : std::string("<b>x&eacute;</b>&amp;"))
        units += std::string(1, c) + std::string(1, '\0');
    sink.add(selected(0, units));
}

// ---------------------------------------------------------------- escaping
QV_FUZZ_TARGET(escape)
{
    const std::string text = qv_fuzz::text_of(data, size);
    d_string *out = init_d_string(16);
    remove_sgml_escaping(text.c_str(), out);
    // This pass works on the result of the first, so text escaped twice is undone in two steps:
    // &amp;amp; becomes &amp; and then &.
    remove_sgml_escaping(out->buff, out);   // the documented in-place form
    add_xml_escaping(text.c_str(), out);
    add_sgml_escaping(text.c_str(), out);
    // A separate short string for the appending form, which adds to what is there, so it does not
    // mix with the results in out.
    d_string *appended = init_d_string(4);
    // Takes a length instead of relying on the ending zero, so bytes after a zero inside the text
    // are escaped too.
    append_sgml_escaping(text.data(), static_cast<int64_t>(size), 1, appended);
    free_d_string(appended);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(escape)
{
    // Named and numeric references, one escaped twice, a bare ampersand, one with an empty name,
    // and a name that runs on without its semicolon.
    sink.add("a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos; &#39; &amp;amp; & &; &ampx");
    // Holds all five characters that XML escapes: both angle brackets, both kinds of quote and the
    // ampersand.
    sink.add("<tag attr=\"v\">'quoted' & text</tag>");
}
