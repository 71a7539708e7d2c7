// Readers of the codings and of outside text: bit vectors, integer codes of every kind,
// Huffman codes, value mappings, zone files and TZ strings, the XML readers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_support.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvzp/alpha_code.h"
#include "qvzp/bit_vector.h"
#include "qvzp/code_o.h"
#include "qvzp/gamma_delta.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "qvzp/qv_timezone.h"
#include "qvzp/qv_timezone_load.h"
#include "qvzp/value_map.h"
#include "qvzp/xml_doc.h"
#include "qvzp/xml_fields.h"
#include "qvzp/xml_libxml2.h"
#include "qvzp/xml_parser.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

// The values mix repeats (1 twice, 4 three times), a zero, a negative and one far larger than the
// rest, so each integer code below is built over uneven input.
const int32_t kValues[] = {3, 5, 9, 1, 1, 200000, 0, -7, 17, 4, 4, 4};
constexpr uint32_t kValueCount = sizeof kValues / sizeof kValues[0];
constexpr int32_t kCodedTextMarker = 923847;   // between the code and the bits of a coded text file

// Each call builds a new code that the caller must release. Only characters of the sentence get a
// count: 'a' ends at 6 and 'z' at 1, while a newline stays at 0.
hf_ascii *sample_huffman()
{
    uint32_t counts[256] = {};
    // The cast keeps the index within 0 to 255 where plain char is signed.
    for (const char *p = "the quick brown fox jumps over the lazy dog, again and again"; *p != '\0'; p++)
        counts[static_cast<unsigned char>(*p)]++;
    return make_hf_code_hf_ascii(counts);
}

}  // namespace

// ---------------------------------------------------------------- bit vectors
QV_FUZZ_TARGET(bit_vector)
{
    MemFile in(data, size);
    if (bit_vector *bv = read_bit_vector(in.get())) {
        // The bound comes from the bytes the vector reports, not from the input size, so each
        // position read below is inside the vector.
        const uint32_t bits = byte_size_bit_vector(bv) * 8;
        // A step of 7 shifts the offset within the byte each time (0, 7, 6, 5 and so on), so every
        // offset gets read. The cap of 4096 holds a huge vector to 586 reads.
        for (uint32_t p = 0; p < bits && p < 4096; p += 7)
            (void)bit_at_bv(bv, p);
        free_bit_vector(bv);
    }
    return 0;
}

QV_FUZZ_SEEDS(bit_vector)
{
    bit_vector *bv = init_bit_vector(40);
    // Bit 0 and bit 39 are the two ends of the 40-bit vector, so both its first and last positions
    // are set.
    for (uint32_t p : {0u, 3u, 17u, 39u})
        set_bit_at_bv(bv, p, 1);
    sink.add(bytes_written([&](FILE *f) { return write_bit_vector(f, bv) == 1; }));
    free_bit_vector(bv);
}

// ---------------------------------------------------------------- integer codes
// A code of any kind, then a few values decoded with it from the rest of the input.
QV_FUZZ_TARGET(code_o)
{
    MemFile in(data, size);
    code_o *code = read_code_o(in.get());
    if (code == nullptr)
        return 0;
    std::vector<unsigned char> rest;
    // The size test comes before fgetc, so no byte is taken from the stream once 64 have been
    // kept.
    for (int c; rest.size() < 64 && (c = fgetc(in.get())) != EOF;)
        rest.push_back(static_cast<unsigned char>(c));
    rest.resize(rest.size() + 8, 0);   // room for a decoder's look-ahead word
    // The bytes belong to rest, which must neither grow nor go away while bv is in use. It also
    // frees them itself, hence the release below by the variant that leaves the array alone.
    bit_vector *bv = init_from_array_bit_vector(rest.data(), static_cast<uint32_t>(rest.size()));
    // The padding is not counted as input: 10 bytes after the code make rest 18 long and limit 80
    // bits. With nothing after the code, limit is 0 and no value is decoded. A value that starts
    // before limit may still run into the padding.
    const uint32_t limit = static_cast<uint32_t>(rest.size() - 8) * 8;
    uint32_t position = 0;
    // A kind of code may have no decoder in this slot, so the pointer is tested before the call.
    for (int n = 0; n < 16 && position < limit && code->slots.l_decode_bv != nullptr; n++) {
        uint32_t bits = 0;
        code->slots.l_decode_bv(code, bv, position, &bits);
        // A decode that used no bits would leave position where it is and repeat the same read, so
        // it ends the loop.
        if (bits == 0)
            break;
        position += bits;
    }
    free_without_array_bit_vector(bv);
    rm_code_o(code, 0);
    return 0;
}

QV_FUZZ_SEEDS(code_o)
{
    // Four codes are built over the same numbers and the fifth over letter counts, so the seeds
    // start the reader off on five kinds.
    code_o *codes[] = {
        gamma_to_code_o(build_gamma(kValues, kValueCount)),
        delta_to_code_o(build_delta(kValues, kValueCount)),
        alpha0_to_code_o(build_code_nb_alpha0(kValues, kValueCount)),
        alpha_n_to_code_o(build_alpha_n(kValueCount, kValues)),
        hf_ascii_to_code_o(sample_huffman()),
    };
    for (code_o *code : codes) {
        if (code == nullptr)
            continue;
        // The code, then some values it encoded: the target decodes them back.
        bit_vector *bv = init_bit_vector(0);
        // The encoder returns the number of bits it wrote. Their running sum is both the place for
        // the next value and the length of the whole text.
        uint32_t position = 0;
        if (code->slots.l_encode_bv != nullptr)
            for (int32_t v : {1, 2, 3, 200})
                position += code->slots.l_encode_bv(code, bv, position, v);
        // Twenty bits give 20 / 8 + 1 = 3 bytes. A length that is a multiple of 8 asks for one
        // byte more than it fills, and the minimum keeps fwrite inside the buffer, also when
        // nothing was encoded.
        const size_t used = std::min<size_t>(position / 8 + 1, byte_size_bit_vector(bv));
        sink.add(bytes_written([&](FILE *f) {
            return code->slots.write(f, code) == 1 && fwrite(get_buff_bit_vector(bv), 1, used, f) == used;
        }));
        free_bit_vector(bv);
        rm_code_o(code, 0);
    }
}

// ---------------------------------------------------------------- Huffman codes
// Stream and memory readers of one code, and the file decoder (a code, then coded bytes).
QV_FUZZ_TARGET(hf_ascii)
{
    Selected s;
    // The selector picks the reader: 0 for the stream, 1 for memory, 2 for a coded text file, 3
    // for a file on disk. The seeds below use the same numbers, so a change here must be made
    // there too.
    if (!select_reader(data, size, 4, &s))
        return 0;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        free_hf_ascii(read_hf_ascii(in.get()));
    } else if (s.which == 3) {
        // A ".hf" file; the decoded file lands beside it, without the suffix.
        TempFile file(s.data, s.size, ".hf");
        f_decode_hf_ascii(file.path());
        std::string decoded = file.path();
        // Drops the three characters of ".hf", which leaves the name the decoder writes to.
        decoded.resize(decoded.size() - 3);
        unlink(decoded.c_str());   // made even when the bits then run out
    } else if (s.which == 1) {
        const unsigned char *cursor = s.data;
        // The reader moves cursor past the code it accepted, so the bytes from there to the end of
        // the input serve as the coded text.
        if (hf_ascii *code = mem_read_hf_ascii(&cursor, s.data + s.size)) {
            std::vector<unsigned char> bytes(s.data + (cursor - s.data), s.data + s.size);
            // Eight zero bytes follow the text, as in the code_o target, so even a code with
            // nothing after it has bits to decode.
            bytes.resize(bytes.size() + 8, 0);
            bit_vector *bv = init_from_array_bit_vector(bytes.data(), static_cast<uint32_t>(bytes.size()));
            unsigned char out[64];
            decode_bytes_bv_hf_ascii(code, bv, 0, out, sizeof out);
            free_without_array_bit_vector(bv);
            free_hf_ascii(code);
        }
    } else {
        MemFile in(s.data, s.size);
        // The decoded text is of no interest, only the decoding itself, so it goes to a device
        // that discards it.
        FILE *out = fopen("/dev/null", "wb");
        if (out != nullptr) {
            decode_hf_file(out, in.get());
            fclose(out);
        }
    }
    return 0;
}

QV_FUZZ_SEEDS(hf_ascii)
{
    hf_ascii *code = sample_huffman();
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_hf_ascii(f, code) == 1; })));
    // This second written form is kept in a string because both the stream reader and the memory
    // reader are seeded with it.
    const std::string v2 = bytes_written([&](FILE *f) { return write_for_decode_hf_ascii(f, code) == 1; });
    sink.add(selected(0, v2));
    // The memory branch goes on to decode what follows the code, so a few arbitrary bytes are
    // added for it.
    sink.add(selected(1, v2 + "\x5A\xC3\x11\x00"));
    free_hf_ascii(code);
    // A coded text file: header, code, marker, the bits of the text.
    code_o *coder = hf_ascii_to_code_o(sample_huffman());
    bit_vector *bv = init_bit_vector(0);
    uint32_t position = 0;
    for (const char *p = "the lazy dog\nagain\n"; *p != '\0'; p++)
        position += coder->slots.ul_encode_bv(coder, bv, position, static_cast<unsigned char>(*p));
    // The order of the four writes is the file layout, and the chain stops at the first write that
    // fails. The code written is the coder's own object, the one that encoded the bits.
    sink.add(selected(2, bytes_written([&](FILE *f) {
        return write_file_type(f, 1, 181818) == 1 && write_hf_ascii(f, static_cast<hf_ascii *>(coder->object)) == 1 &&
               fwrite(&kCodedTextMarker, 4, 1, f) == 1 && write_bit_vector(f, bv) == 1;
    })));
    free_bit_vector(bv);
    rm_code_o(coder, 0);
    // A ".hf" file, as the library's encoder writes it.
    const std::string plain = "abracadabra, the quick brown fox\n";
    TempFile input(reinterpret_cast<const uint8_t *>(plain.data()), plain.size());
    if (f_encode_hf_ascii(input.path()) == 1) {
        const std::string encoded = std::string(input.path()) + ".hf";
        // The encoder chooses its own output name, so its file is moved to the path whose contents
        // become the seed. The move also leaves no extra file behind.
        sink.add(selected(3, qv_fuzz::file_written([&](const char *path) {
            return rename(encoded.c_str(), path) == 0;
        })));
    }
}

// ---------------------------------------------------------------- value mappings
// The stored mapping and the "index value" text lines it is built from.
QV_FUZZ_TARGET(value_map)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    MemFile in(s.data, s.size);
    // Selector 0 reads the stored form and 1 the text lines. Both give the same type, so the
    // lookups and the release are shared.
    reg_mapping *mapping = s.which == 0 ? read_reg_mapping(in.get()) : build_from_file_reg_mapping(in.get());
    if (mapping != nullptr) {
        // The range is fixed, whatever was read: a seed built from ten values is still asked for
        // indexes 0 to 63.
        for (uint32_t i = 0; i < 64; i++)
            (void)maps_reg_mapping(i, mapping);
        free_reg_mapping(mapping);
    }
    return 0;
}

QV_FUZZ_SEEDS(value_map)
{
    // Ascending values with both neighbours (12 and 13, 41 and 42) and wide gaps. All three
    // builders get the same table, so their seeds differ only in the kind of mapping.
    const uint32_t values[] = {0, 3, 7, 12, 13, 20, 41, 42, 50, 77};
    reg_mapping *(*builders[])(const uint32_t *, uint32_t) = {
        build_from_utab_identity_reg_mapping, build_from_utab_sublinear_reg_mapping,
        build_from_utab_linear_reg_mapping};
    for (auto build : builders) {
        reg_mapping *mapping = build(values, sizeof values / sizeof values[0]);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_reg_mapping(f, mapping) == 1; })));
        free_reg_mapping(mapping);
    }
    // The text holds an empty line and gives the value 9 to two indexes, 1 and 2.
    sink.add(selected(1, "0 4\n1 9\n\n2 9\n3 100\n"));
}

// ---------------------------------------------------------------- zone files
QV_FUZZ_TARGET(tz_file)
{
    // The first byte holds the switches, so an empty input has nothing to choose by. A single byte
    // is allowed and gives an empty zone file.
    if (size == 0)
        return 0;
    qv_timezone *zone = init_qv_timezone("");
    if (zone == nullptr)
        return 0;
    // Bit 0 of the first byte: extend with the trailing TZ string; bit 1: read through a path.
    const bool extend = (data[0] & 1) != 0;
    bool loaded = false;
    if (data[0] & 2) {
        TempFile file(data + 1, size - 1);
        loaded = load_file_qv_timezone(zone, file.path(), true, extend);
    } else {
        loaded = parse_tzif_qv_timezone(zone, data + 1, size - 1, extend);
    }
    if (loaded) {
        // The instants fall in 1906, 1970, 2023 and at the start of 2100. The last is beyond the
        // range of a signed 32-bit time.
        for (int64_t instant : {int64_t{-2000000000}, int64_t{0}, int64_t{1700000000}, int64_t{4102444800}}) {
            struct tm tm {};
            // The broken-down time is turned back only if the first conversion filled it in.
            if (localtime_qv_timezone(zone, &instant, &tm) != nullptr)
                (void)mktime_qv_timezone(zone, &tm);
        }
    }
    free_qv_timezone(zone);
    return 0;
}

QV_FUZZ_SEEDS(tz_file)
{
    // The system's compiled zone files are the input this reader is for.
    for (const char *name : {"UTC", "Europe/Paris", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"}) {
        const std::string path = std::string("/usr/share/zoneinfo/") + name;
        FILE *in = fopen(path.c_str(), "rb");
        // A system without this zone file just yields fewer seeds.
        if (in == nullptr)
            continue;
        std::string bytes;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        fclose(in);
        // A first byte of 1 sets only the extend bit. The 3 used for Europe/Paris sets both bits,
        // so that one zone is also loaded through a path.
        sink.add(selected(1, bytes));
        if (strcmp(name, "Europe/Paris") == 0)
            sink.add(selected(3, bytes));
    }
}

// ---------------------------------------------------------------- TZ strings
QV_FUZZ_TARGET(tz_string)
{
    qv_timezone *zone = init_qv_timezone("");
    if (zone == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    if (parse_tz_string_qv_timezone(zone, text.c_str(), nullptr, false)) {
        // November 2023 and July 2024 fall on opposite sides of a yearly daylight saving change,
        // so both halves of a rule are used.
        for (int64_t instant : {int64_t{0}, int64_t{1700000000}, int64_t{1720000000}}) {
            struct tm tm {};
            if (localtime_qv_timezone(zone, &instant, &tm) != nullptr)
                (void)mktime_qv_timezone(zone, &tm);
        }
    }
    free_qv_timezone(zone);
    return 0;
}

QV_FUZZ_SEEDS(tz_string)
{
    // The strings cover the rule forms: M3.2.0 is the second Sunday of March, J60 a day of the
    // year that never counts 29 February, and 300 a zero-based day. Others have a quoted name, a
    // negative change time, no daylight time, or daylight time without a rule.
    for (const char *text : {"EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3", "<+0330>-3:30",
                             "NZST-12NZDT,M9.5.0,M4.1.0/3", "AAA3BBB,J60/2,300/-1:30", "UTC0", "XYZ4ABC"})
        sink.add(text);
}

// ---------------------------------------------------------------- XML (own parser)
QV_FUZZ_TARGET(xml_parser)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const std::string text = qv_fuzz::text_of(data + 1, size - 1);
    options_xml *options = init_options_xml();
    // Bit 0 demands the XML header, bit 1 ignores "b" elements and bit 2 restricts the read to
    // "doc". The bits are independent, so all eight combinations can occur.
    set_require_header_options_xml(options, static_cast<int32_t>(flags & 1));
    if (flags & 2)
        add_ignore_tags_options_xml(options, "b");
    if (flags & 4)
        add_restrict_tags_options_xml(options, "doc");
    doc_xml *doc = init_doc_xml();
    const int parsed = parse_with_options_xml(doc, text.c_str(), options);
    d_string *out = init_d_string(16);
    if (parsed == 1)
        get_element_data_doc_xml(out, doc, "all");
    // Read again into the same document, from the elements the first read gave back.
    const uint32_t elements = num_elements_doc_xml(doc);
    // A copy is needed because out is filled again after the second read.
    const std::string data_text(out->buff, out->length);
    // The same text and options must give the same result and element count, or the process is
    // aborted so that the run reports it. The parse stands first in the condition because the
    // count is meaningful only after it.
    if (parse_with_options_xml(doc, text.c_str(), options) != parsed || num_elements_doc_xml(doc) != elements)
        abort();
    // The text must match the first read as well. Data left over from that read, or appended to
    // out instead of replacing it, would show up here.
    if (parsed == 1 && (get_element_data_doc_xml(out, doc, "all") != 1 || data_text != std::string(out->buff, out->length)))
        abort();
    free_d_string(out);
    free_doc_xml(doc);
    free_options_xml(options);
    return 0;
}

QV_FUZZ_SEEDS(xml_parser)
{
    const char *docs[] = {
        ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><doc a='1' B=\"two\"><title>T &amp; U</title>"
         "<body>text <b>bold</b> more<![CDATA[<raw>]]></body><empty/><!-- c --></doc>"),
        "<doc><p>no header</p><p>second</p></doc>",
        "<?xml version=\"1.0\"?><a><b><c><d>deep</d></c></b></a>",
    };
    // Each document is tried with the header required (1), with no option set (0), and with both
    // tag lists (6 = 2 + 4). The flag byte is built as a one-character string because a zero byte
    // would end a C string.
    for (const char *doc : docs)
        for (unsigned flags : {1u, 0u, 6u})
            sink.add(std::string(1, static_cast<char>(flags)) + doc);
}

// ---------------------------------------------------------------- XML (libxml2)
QV_FUZZ_TARGET(xml_libxml2)
{
    if (size == 0)
        return 0;
    const unsigned flags = data[0];
    const std::string text = qv_fuzz::text_of(data + 1, size - 1);
    // With bit 0 clear the parser gets no options at all. Bit 1 therefore counts only together
    // with bit 0, and a flag byte of 2 acts like 0.
    options_xml *options = (flags & 1) ? init_options_xml() : nullptr;
    if (options != nullptr && (flags & 2))
        add_restrict_tags_options_xml(options, "doc");
    doc_xml *doc = init_doc_xml();
    if (parse_with_options_xml_libxml(doc, text.c_str(), options) == 1) {
        d_string *out = init_d_string(16);
        get_element_data_doc_xml(out, doc, "all");
        free_d_string(out);
    }
    free_doc_xml(doc);
    free_options_xml(options);
    return 0;
}

QV_FUZZ_SEEDS(xml_libxml2)
{
    const char *docs[] = {
        ("<?xml version=\"1.0\"?><!DOCTYPE doc [<!ENTITY e \"entity\">]><doc a='1'><t>&e; &amp; x</t>"
         "<![CDATA[raw <b>]]><b>bold</b><?pi data?></doc>"),
        "<doc xmlns:n='urn:x'><n:a n:b='c'>ns</n:a></doc>",
    };
    // 0 parses without options and 3 with options restricted to "doc".
    for (const char *doc : docs)
        for (unsigned flags : {0u, 3u})
            sink.add(std::string(1, static_cast<char>(flags)) + doc);
}

// ---------------------------------------------------------------- document text files
// The text of a document file: libxml2's streaming reader for ".xml", the plain reader
// otherwise; then the field map over a parse of the same bytes.
QV_FUZZ_TARGET(xml_fields)
{
    if (size == 0)
        return 0;
    const bool as_xml = (data[0] & 1) != 0;
    // The suffix is what steers the reader, so the same bytes can go down either path.
    TempFile file(data + 1, size - 1, as_xml ? ".xml" : ".txt");
    d_string *out = init_d_string(16);
    parse_file_txt_parser(out, file.path());
    free_d_string(out);

    doc_xml *input = init_doc_xml();
    // This parse ignores the switch, so input meant as plain text is tried as XML too. The
    // temporary string lives until the condition has been evaluated, which covers the call.
    if (parse_xml(input, qv_fuzz::text_of(data + 1, size - 1).c_str()) == 1) {
        xml_field_map *map = init_xml_field_map();
        // Two source names feed the one field "heading", and the seed document has both a title
        // and an h1. It has no author, the field given a default below.
        add_field_xml_field_map(map, "title", "heading");
        add_field_xml_field_map(map, "h1", "heading");
        add_field_xml_field_map(map, "body", "text");
        set_default_value_xml_field_map(map, "author", "unknown");
        xml_field_map_engine *engine = init_xml_field_map_engine();
        doc_xml *output = init_doc_xml();
        apply_xml_field_map(map, input, output, engine);
        free_doc_xml(output);
        free_xml_field_map_engine(engine);
        free_xml_field_map(map);
    }
    free_doc_xml(input);
    return 0;
}

QV_FUZZ_SEEDS(xml_fields)
{
    const std::string doc = "<?xml version=\"1.0\"?><doc><title>Title</title><h1>Head</h1>"
                            "<body>Body <![CDATA[cdata]]> text</body></doc>";
    sink.add(selected(1, doc));
    // One line ends in CR LF and the other in LF alone, so the plain reader meets both.
    sink.add(selected(0, "plain text\r\nwith lines\n"));
}
