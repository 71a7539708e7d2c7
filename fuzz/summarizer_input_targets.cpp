// Summariser input over outside text: the first byte picks the format, the field list, an
// ignore pair, a weighted field and whether the text comes through a file; the rest is the
// document. Prepared XML keeps every character at its offset: each byte of the result is a
// space, a '.', or the byte given at that offset, and the result is empty or as long as the
// given text. Seeds: small documents of each format with bodies, fields, ignored regions,
// references and paragraph breaks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"

namespace {

constexpr unsigned kFormatBits = 3;   // 0 text, 1 HTML, 2 XML body, 3 XML fields
constexpr unsigned kIgnorePair = 4;
constexpr unsigned kWeightedField = 8;
constexpr unsigned kRunOnField = 16;
constexpr unsigned kThroughFile = 32;

void check_offsets(const summarizer_input *input, const char *given)
{
    const size_t length = strlen(given), got = static_cast<size_t>(input->text->length);
    const char *out = get_buff_d_string(input->text);
    if (got != 0 && got != length)
        std::abort();
    for (size_t j = 0; j < got; j++)
        if (out[j] != ' ' && out[j] != '.' && out[j] != given[j])
            std::abort();
    if (out[got] != '\0')
        std::abort();
}

}  // namespace

QV_FUZZ_TARGET(summarizer_input)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const unsigned options = data[0];
    const std::string text = qv_fuzz::text_of(data + 1, size - 1);
    summarizer_input *input = init_summarizer_input();
    summarizer_engine *engine = init_summarizer_engine();
    if (input == nullptr || engine == nullptr) {
        rm_summarizer_input(input, 0);
        rm_summarizer_engine(engine, 0);
        return 0;
    }
    static const char *const kFormats[] = {"text", "html", "xml", "xml"};
    set_format_summarizer_input(input, kFormats[options & kFormatBits]);
    if ((options & kFormatBits) == 3) {
        add_field_summarizer_input(input, "p");
        if (options & kRunOnField)
            add_field_summarizer_input(input, "BI");
    }
    if (options & kIgnorePair)
        add_ignore_text_summarizer_input(input, "aside", "aside");
    if (options & kWeightedField)
        add_wts_field_summarizer_input(input, "h", 2.0f);
    int set = 0;
    if (options & kThroughFile) {
        qv_fuzz::TempFile file(data + 1, size - 1);
        set = set_file_summarizer_input(input, file.path(), engine);
    } else {
        set = set_text_summarizer_input(input, text.c_str(), engine);
    }
    if (set == 1 && input->format == SUMMARIZER_FORMAT_XML)
        check_offsets(input, text.c_str());
    if (set == 1 && input->format == SUMMARIZER_FORMAT_HTML && input->text->length > strlen(text.c_str()))
        std::abort();
    rm_summarizer_engine(engine, 0);
    rm_summarizer_input(input, 0);
    return 0;
}

QV_FUZZ_SEEDS(summarizer_input)
{
    const auto seed = [&sink](unsigned options, const std::string &text) {
        sink.add(std::string(1, static_cast<char>(options)) + text);
    };
    seed(0, "Dogs bark at night.\n\nCats sleep all day long.");
    seed(1, "<html><body><p>Dogs &amp; cats.</p><script>x()</script></body></html>");
    seed(2 | kIgnorePair | kWeightedField,
         "<doc><h>Dogs</h><body>Dogs bark; cats <aside>not this</aside> sleep.\n\nBirds sing all the morning "
         "long.</body><ST>References</ST><p>Smith 1999</p></doc>");
    seed(3 | kRunOnField | kThroughFile,
         "<d><p>Tom &amp; Jerry; friends</p><BI>Bold</BI>\n\n<p>Next part of the text</p><BI>Note</BI></d>");
    seed(2, "<body>Never closed");
}
