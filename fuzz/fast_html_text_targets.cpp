// The one-pass HTML-to-text converter over any bytes: every switch, with and without a
// length limit; the output must be NUL-ended at its length and, in UTF-8 mode, every
// decoded reference must be valid UTF-8.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/html_text.h"
#include "qvtcat/html_text/fast_html_text.h"

namespace {

// One well-formed UTF-8 character: no surrogate, nothing past U+10FFFF, shortest form.
bool one_utf8_char(const unsigned char *b, uint64_t n)
{
    if (n == 1)
        return b[0] < 0x80;
    if (n == 0 || n > 4)
        return false;
    uint32_t v = b[0] & (0xFF >> (n + 1));
    for (uint64_t k = 1; k < n; k++) {
        if ((b[k] & 0xC0) != 0x80)
            return false;
        v = (v << 6) | (b[k] & 0x3F);
    }
    const unsigned char lead_mask[] = {0, 0, 0xE0, 0xF0, 0xF8};
    const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    return (b[0] & lead_mask[n]) == lead[n] && v >= least[n] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

}  // namespace

QV_FUZZ_TARGET(fast_html_text)
{
    if (size < 2)
        return 0;
    // The first byte picks the switches, the second the length limit (0: none).
    const unsigned options = data[0];
    const uint64_t max_length = data[1];
    const std::string html = qv_fuzz::text_of(data + 2, size - 2);
    unsigned char *table = (options & 2) ? create_control_char() : nullptr;
    d_string *out = init_d_string(1);
    new_fast_html_to_text_ex(out, html.c_str(), 0, table, static_cast<int32_t>(options & 1), nullptr, max_length,
                             static_cast<int32_t>(options & 4), static_cast<int32_t>(options & 8));
    if (out->buff[out->length] != '\0')
        std::abort();
    uint64_t consumed = 0;
    for (size_t k = 0; k < html.size(); k++)
        if (html[k] == '&') {
            is_special_html_char_ex(out, html.c_str() + k, &consumed, table, 1);
            if (consumed == 0 || consumed > html.size() - k ||
                !one_utf8_char(reinterpret_cast<const unsigned char *>(out->buff), out->length))
                std::abort();
        }
    if (html[0] == '<') {
        (void)is_line_break_tag_html(html.c_str(), &consumed);
        (void)is_start_line_break_tab_html(html.c_str());
    }
    free_d_string(out);
    qv_free(table);
    return 0;
}

QV_FUZZ_SEEDS(fast_html_text)
{
    const std::string page = "<html><head><meta name=\"keywords\" content=\"a &amp; b\"><title>T</title>"
                             "<script>if (a<b) x();</script><style>p{}</style></head>"
                             "<body><!-- note --><table><tr><TD>caf&eacute;&nbsp;&#233;&#xD800;&#x110000;</TD>"
                             "</tr></table><br>line\n\nnext<p class=a>para &lt;x&gt; &AMP; &notin &</body></html>";
    for (const char *options : {"\x00\x00", "\x0f\x00", "\x05\x10", "\x0a\x05"})
        sink.add(std::string(options, 2) + page);
    sink.add(std::string("\x01\x00", 2) + "<meta name=\"description\" Contnet=\"open");
    sink.add(std::string("\x00\x00", 2) + "a<style");
}
