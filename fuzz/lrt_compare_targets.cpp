// Plain concept result files from outside bytes: compared with themselves (every selected
// match must pair with itself) and with another concept, then shown in the lrtc and XML
// forms over outside document text. The input is two documents and a result file, split at
// the first two NUL bytes; "%DOC1%" and "%DOC2%" in the result file stand for the two
// documents' paths, and a line of four fields naming any other file is dropped, so that no
// file outside the two is read. When every byte is ASCII the XML form must parse. Seeds: the
// comparison's own list lines over a small document, with and without context-breaking spans.
#include <cstdio>
#include <string>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvstd/d_string.h"
#include "qvtcat/lrt/lrt_compare.h"
#include "qvtcat/lrt/lrt_transform.h"

namespace {

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The result file's lines that read only the two documents.
std::string confined(const std::string &text, const std::string &one, const std::string &two)
{
    std::string kept;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        lrt_plain_line f;
        if (parse_plain_lrt_line(line, &f) == 0 || f.file == one || f.file == two)
            kept.append(line);
        at = end;
    }
    return kept;
}

bool all_ascii(const uint8_t *data, size_t size)
{
    for (size_t i = 0; i < size; i++)
        if (data[i] >= 0x80)
            return false;
    return true;
}

std::string text_of_string(d_string *s)
{
    return std::string(get_buff_d_string(s), s->length);
}

}  // namespace

QV_FUZZ_TARGET(lrt_compare)
{
    const std::string input = qv_fuzz::text_of(data, size);
    const size_t first = input.find('\0');
    const size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
    const std::string doc1 = first == std::string::npos ? "" : input.substr(0, first);
    const std::string doc2 = second == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    const std::string lrt = second != std::string::npos ? input.substr(second + 1)
                          : first != std::string::npos ? input.substr(first + 1) : input;
    qv_fuzz::TextFile one(doc1), two(doc2);
    if (!one.ok() || !two.ok())
        return 0;
    const std::string text =
        confined(replaced(replaced(lrt, "%DOC1%", one.path()), "%DOC2%", two.path()), one.path(), two.path());
    qv_fuzz::TextFile results(text);
    if (!results.ok())
        return 0;

    ccomp_results *r = init_ccomp_results();
    d_string *out = init_d_string(64);
    if (r != nullptr && out != nullptr) {
        lrt_plain_line f;
        const std::string name =
            parse_plain_lrt_line(std::string_view(text).substr(0, text.find('\n')), &f) == 1 ? std::string(f.name) : "C";
        if (ccomp_files(r, results.path(), name.c_str(), results.path(), name.c_str()) == 1 &&
            (r->source_count != r->target_count ||
             static_cast<int32_t>(get_number_of_matches_ccomp_outputs(r->matched)) != r->source_count ||
             get_number_of_matches_ccomp_outputs(r->source_only) != 0 ||
             get_number_of_matches_ccomp_outputs(r->target_only) != 0))
            __builtin_trap();   // a file compared with itself pairs every match
        ccomp_files(r, results.path(), name.c_str(), results.path(), "C");
        to_string_stats_ccomp_results(out, r);
        to_string_ccomp_outputs(out, r->matched);
        to_string_ccomp_outputs(out, r->source_only);
        to_string_ccomp_outputs(out, r->target_only);
        transform_lrt_to_lrtc_string(out, results.path());
        if (transform_lrt_to_xml_string(out, results.path()) == 1 && all_ascii(data, size)) {
            const std::string wrapped = "<docs>" + text_of_string(out) + "</docs>";
            xmlDocPtr doc = xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), "lrt.xml", nullptr,
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
            if (doc == nullptr)
                __builtin_trap();   // escaping let markup through
            xmlFreeDoc(doc);
        }
    }
    free_d_string(out);
    free_ccomp_results(r);
    return 0;
}

QV_FUZZ_SEEDS(lrt_compare)
{
    const std::string doc1 = "Alpha beta\r\ngamma <delta> & \"more\"\nend";
    const std::string doc2 = "second\ndocument";
    qv_fuzz::TextFile one(doc1), two(doc2);
    qv_fuzz::TextFile lines(std::string(one.path()) + ":W:Alpha:0-4\n" + one.path() + ":W:gamma:11-15\n" + two.path() +
                            ":Name:document:7-14\n" + one.path() + ":W:end:30-32\n" + one.path() + ":W:far:10-99\n");
    ccomp_results *r = init_ccomp_results();
    d_string *out = init_d_string(64);
    if (r != nullptr && out != nullptr && one.ok() && two.ok() && lines.ok() &&
        ccomp_files(r, lines.path(), "W", lines.path(), "W") == 1 && to_string_ccomp_outputs(out, r->matched) == 1) {
        // The writer's lines with the documents' paths written as their stand-ins.
        const std::string written =
            replaced(replaced(text_of_string(out), one.path(), "%DOC1%"), two.path(), "%DOC2%");
        const std::string docs = doc1 + std::string(1, '\0') + doc2 + std::string(1, '\0');
        sink.add(docs + written);
        sink.add(docs + written + "%DOC2%:Name:document:7-14\n# comment\n%DOC1%::W:beta:6-9:extra\n");
        sink.add(docs + "%DOC1%:W:bad:x-1\n%DOC1%:W:rev:9-6\n%DOC1%:9 x:Alpha:0-4\n");
    }
    free_d_string(out);
    free_ccomp_results(r);
}
