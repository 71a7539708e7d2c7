// The flat-file collection's record reader over outside bytes. The first byte chooses the
// tags (the usual ones, an empty URL start tag, tags that are prefixes of one another);
// every record read must have the shapes the collection relies on: a text made of whole
// lines, no line end in the URL or type, and no more records than lines. Seeds: small
// records written here; the generated flat file of the tests is in the corpus folder.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvidx/flatsite_collection/flatsite_reader.h"
#include "qvstd/d_string.h"

namespace {

struct FlatsiteTags {
    const char *doc_start, *doc_end, *url_start, *url_end, *type_start, *type_end, *default_type;
};

const FlatsiteTags kTags[] = {
    {"#DOC", "#END", "<url>", "</url>", "<type>", "</type>", "txt"},
    {"#DOC", "#END", "", "", "<type>", "</type>", ""},
    {"<", "<<", "<u", "u>", "<u<", ">", "x"},
    {"", "", "U", "", "T", "", ""},
};

// A line's LF never reaches its URL or type (a CR may: it can stand before the end tag).
bool has_line_end(const d_string *s)
{
    return memchr(get_buff_d_string(s), '\n', last_c_d_string(s)) != nullptr;
}

}   // namespace

QV_FUZZ_TARGET(flatsite_collection_records)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, sizeof kTags / sizeof kTags[0], &s))
        return 0;
    const FlatsiteTags &t = kTags[s.which];
    const size_t lines = static_cast<size_t>(std::count(s.data, s.data + s.size, '\n')) + 1;
    d_string *url = init_d_string(16), *text = init_d_string(16), *type = init_d_string(16);
    qv_fuzz::MemFile file(s.data, s.size);
    size_t records = 0;
    if (url != nullptr && text != nullptr && type != nullptr && file.get() != nullptr)
        while (get_next_doc_flatsite0(url, text, type, file.get(), t.doc_start, t.doc_end, t.url_start, t.url_end,
                                      t.type_start, t.type_end, t.default_type) == 1) {
            const uint64_t n = last_c_d_string(text);
            if (++records > lines || has_line_end(url) || has_line_end(type) ||
                (n > 0 && get_buff_d_string(text)[n - 1] != '\n'))
                __builtin_trap();
        }
    free_d_string(url);
    free_d_string(text);
    free_d_string(type);
    return 0;
}

QV_FUZZ_SEEDS(flatsite_collection_records)
{
    sink.add(std::string(1, '\0') +
             "before\n#DOC\n<url>http://h/p</url>\n<type>html</type>\n<body>x</body>\n#END\nbetween\n"
             "#DOC\r\n<url>u</url> rest\r\ntext\r\n#END\r\n#DOC\ncut\n");
    sink.add(std::string(1, '\1') + "#DOC\n<url>a\n<type>b</type>\n#END\n");
    sink.add(std::string(1, '\2') + "<\n<u<t>\n<uhttp://u>\nline\n<<\n");
    sink.add(std::string(1, '\3') + "\nUurl\nTtype\nbody\n\n");
}
