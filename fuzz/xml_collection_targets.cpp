// The field configuration of the XML collection from outside text. Whatever is read must be
// one entry of element names per field name, and a text that reads must read the same from
// the lines written back from its names and lists.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvidx/xml_collection/xml_fields.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_strings_vector.h"

using qv_fuzz::MemFile;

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
