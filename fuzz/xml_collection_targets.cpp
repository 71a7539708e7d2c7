// The XML collection's readers of outside text: the field configuration (whatever is read
// must be one entry of element names per field name, and a text that reads must read the
// same from the lines written back from its names and lists), and the field texts of any
// markup under any field configuration.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvidx/xml_collection/xml_fields.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_strings_vector.h"

using qv_fuzz::MemFile;
using qv_fuzz::text_of;

namespace {

// The lines that give names and elements again: each name, "=", its elements joined by ","
// and a final "," when the last element is empty or ends in CR.
std::string field_lines(const d_strings *names, const d_strings_vector *elements, uint32_t count)
{
    std::string out;
    d_strings *list = init_d_strings(16);
    for (uint32_t i = 0; list != nullptr && i < count; i++) {
        out += get_at_d_strings(nullptr, names, i);
        out += "=";
        get_at_d_strings_vector(list, elements, i);
        const uint32_t n = get_nb_strings_d_strings(list);
        for (uint32_t j = 0; j < n; j++)
            out += std::string(j == 0 ? "" : ",") + get_at_d_strings(nullptr, list, j);
        const std::string last = n > 0 ? get_at_d_strings(nullptr, list, n - 1) : "x";
        if (last.empty() || last.back() == '\r')
            out += ",";   // else the reader would drop the empty item or take the CR for a line end
        out += "\n";
    }
    rm_d_strings(list, 0);
    return out;
}

uint32_t read_fields(const uint8_t *data, size_t size, d_strings *names, d_strings_vector *elements)
{
    MemFile in(data, size);
    return read_field_lines_xml_collection(in.get(), "fuzz", names, elements);
}

}  // namespace

QV_FUZZ_TARGET(xml_field_lines)
{
    qv_fuzz::quiet_errors();
    d_strings *names = init_d_strings(16);
    d_strings_vector *elements = init_d_strings_vector(16);
    d_strings *names_again = init_d_strings(16);
    d_strings_vector *elements_again = init_d_strings_vector(16);
    if (names != nullptr && elements != nullptr && names_again != nullptr && elements_again != nullptr) {
        const uint32_t count = read_fields(data, size, names, elements);
        if (count != 0) {
            if (get_nb_strings_d_strings(names) != count || elements->nb_entries != count)
                abort();
            const std::string lines = field_lines(names, elements, count);
            const uint32_t again = read_fields(reinterpret_cast<const uint8_t *>(lines.data()), lines.size(),
                                               names_again, elements_again);
            if (again != count || field_lines(names_again, elements_again, again) != lines)
                abort();
        }
    }
    rm_d_strings(names, 0);
    rm_d_strings_vector(elements, 0);
    rm_d_strings(names_again, 0);
    rm_d_strings_vector(elements_again, 0);
    return 0;
}

QV_FUZZ_SEEDS(xml_field_lines)
{
    sink.add("body=TEXT,LEAD\nhead=HL\n");
    sink.add("body=TEXT,,LEAD,\r\n\r\nhead=\nempty=,\n");
    sink.add("a=b=c\n=x\n");
    sink.add("no equal sign\n");
    sink.add("\n\n");
}

// The bytes up to the first NUL are the field configuration, the rest the markup. Every field
// text is "NULL" or one non-empty value line per element at most, without "<" and ended by
// a newline.
QV_FUZZ_TARGET(xml_field_texts)
{
    qv_fuzz::quiet_errors();
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const size_t cut = bytes.find('\0');
    const std::string markup = cut == std::string::npos ? std::string() : text_of(data + cut + 1, size - cut - 1);
    d_strings *names = init_d_strings(16);
    d_strings_vector *elements = init_d_strings_vector(16);
    d_strings *texts = init_d_strings(16);
    d_strings *list = init_d_strings(16);
    const uint32_t count = names != nullptr && elements != nullptr && texts != nullptr && list != nullptr
                               ? read_fields(data, cut == std::string::npos ? size : cut, names, elements)
                               : 0;
    if (count != 0 && parser2(texts, elements, count, markup.c_str()) == 1) {
        for (uint32_t i = 0; i < count; i++) {
            const std::string text = get_at_d_strings(nullptr, texts, i);
            if (text == "NULL")
                continue;
            get_at_d_strings_vector(list, elements, i);
            size_t lines = 0;
            for (size_t start = 0; start < text.size(); lines++) {
                const size_t end = text.find('\n', start);
                if (end == std::string::npos || end == start ||
                    text.find('<', start) < end)
                    abort();
                start = end + 1;
            }
            if (lines == 0 || lines > get_nb_strings_d_strings(list))
                abort();
        }
    }
    rm_d_strings(names, 0);
    rm_d_strings_vector(elements, 0);
    rm_d_strings(texts, 0);
    rm_d_strings(list, 0);
    return 0;
}

// The field configuration and files of the generated test collection
// (qvlib/qvidx/tests/testdata/xml_collection/generate.py).
QV_FUZZ_SEEDS(xml_field_texts)
{
    const std::string fields("body=TEXT,LEAD\n\nhead=HL\n", 24);
    sink.add(fields + std::string(1, '\0') +
             "<DOC>\n<PDATE>20050317 10:00</PDATE>\n<SO>Wire Service</SO>\n"
             "<HL>Big News Today</HL>\n<LEAD>The Lead Paragraph</LEAD>\n"
             "<TEXT>Full Text\nOf The Story</TEXT>\n</DOC>\n");
    sink.add(fields + std::string(1, '\0') +
             "<DOC>\n<PDATE>20060101</PDATE>\n<LEAD></LEAD>\n<TEXT>  Quiet Day In Town</TEXT>\n</DOC>\n");
    sink.add(fields + std::string(1, '\0') +
             "<DOC>\n<SO>EVENING POST</SO>\n<HL class=\"x\">NOT THIS</HL>\n"
             "<HL>MARKETS RALLY AGAIN</HL>\n<TEXT>STOCKS ROSE SHARPLY</TEXT>\n"
             "<LEAD>BROKERS CHEERED</LEAD>\n</DOC>\n");
    sink.add(std::string("one=,A,,A\n", 10) + std::string(1, '\0') + "<A>x<A>y</A>");
}
