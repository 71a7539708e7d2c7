// Readers of the flat field record of small XML documents: the document parser (from a text
// and from a file) and the record's binary form. Whatever reads is used through its field
// look-ups, its print and a second write and read.
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/xml_data.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

const char *const kDocuments[] = {
    "<qa><question>What is it?</question><answer>A test.</answer><topics>t</topics>"
    "<popularity>3</popularity></qa>",
    "<?xml version=\"1.0\"?><document><a id=\"1\">x<b>y</b>z</a>\n<c>open",
    "<sgml><a>1</zz><b>2</b></sgml>",
};

void use_record(xml_data *x)
{
    for (const char *name : {"question", "answer", "topics", "popularity", ""})
        (void)has_field_xml_data(x, name);
    for (uint32_t i = 0; i <= static_cast<uint32_t>(x->nb_fields < 0 ? 0 : x->nb_fields); i++) {
        (void)get_field_text_xml_data(x, i);
        (void)get_field_name_xml_data(x, i);
    }
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        display_xml_data(sink, x);
        fclose(sink);
    }
    add_field_xml_data(x, "extra", "text");
    const std::string bytes = bytes_written([x](FILE *f) { return write_xml_data(f, x) == 1; });
    MemFile in(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    free_xml_data(read_xml_data(in.get()));
}

xml_data *parsed(const char *document)
{
    xml_data *x = init_xml_data();
    if (x != nullptr)
        parse_str_xml_data(x, document);
    return x;
}

}  // namespace

// The first byte chooses the text parser or the file parser; the rest is the document.
QV_FUZZ_TARGET(xml_data_parse)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    xml_data *x = init_xml_data();
    if (x == nullptr)
        return 0;
    if (s.which == 0) {
        const std::string text = qv_fuzz::text_of(s.data, s.size);
        parse_str_xml_data(x, text.c_str());
    } else {
        TempFile file(s.data, s.size, ".xml");
        if (file.ok())
            parse_file_xml_data(x, file.path(), nullptr);
    }
    use_record(x);
    free_xml_data(x);
    return 0;
}

QV_FUZZ_SEEDS(xml_data_parse)
{
    for (const char *document : kDocuments) {
        sink.add(selected(0, document));
        sink.add(selected(1, document));
    }
}

QV_FUZZ_TARGET(xml_data_record)
{
    MemFile in(data, size);
    xml_data *x = read_xml_data(in.get());
    if (x != nullptr) {
        use_record(x);
        free_xml_data(x);
    }
    return 0;
}

QV_FUZZ_SEEDS(xml_data_record)
{
    for (const char *document : kDocuments) {
        xml_data *x = parsed(document);
        if (x == nullptr)
            continue;
        sink.add(bytes_written([x](FILE *f) { return write_xml_data(f, x) == 1; }));
        free_xml_data(x);
    }
}
