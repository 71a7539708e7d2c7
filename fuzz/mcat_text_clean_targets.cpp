// The cleaners of outside text before rule matching. The first byte picks the keep flags;
// the rest is the text. HTML cleaning must keep the length and every byte it does not blank;
// XML character removal must never grow the text and must map each output byte to a source
// offset that rises with it.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_text_clean.h"

QV_FUZZ_TARGET(mcat_text_clean)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t length = strlen(input.c_str());
    std::string html = input;
    cleanup_html_mcatrules(html.data(), flags & 1);
    if (strlen(html.c_str()) != length)
        __builtin_trap();   // the length changed
    for (size_t i = 0; i < length; i++)
        if (html[i] != ' ' && html[i] != input[i])
            __builtin_trap();   // a byte moved or changed
    d_string *out = init_d_string(16);
    dl_tab *map = init_dl_tab(16);
    const int keep = (flags >> 1) & 1;
    if (out != nullptr && map != nullptr && remove_special_xml_characters(out, input.c_str(), keep, map) == 1) {
        const uint64_t n = last_c_d_string(out);
        if (n > length || strlen(get_buff_d_string(out)) != n)
            __builtin_trap();
        int32_t previous = -1;
        for (uint64_t o = 0; o < n; o++) {
            const int32_t from = get_at_dl_tab(map, static_cast<uint32_t>(o));
            if (from <= previous || static_cast<size_t>(from) >= length)
                __builtin_trap();   // offsets must rise inside the text
            previous = from;
        }
    }
    free_d_string(out);
    free_dl_tab(map);
    return 0;
}

QV_FUZZ_SEEDS(mcat_text_clean)
{
    for (const char *text : {"\x01<html><meta name=\"keywords\" content=\"red, blue\"><b>x</b>&nbsp;y&amp;z</html>",
                             "\x00<script>var a = 1 > 0;</script>word <!-- c --> 1 < 2",
                             "\x01<META NAME=\"Description\" CONTENT=\"open",
                             "\x02&lt;p&gt; it's? a,b/c &apos;&quot;&amp;\xC2\xA0&copy;", "\x00&lx \xC2",
                             "\x01<script>q('meta[x]');</script>body <script>meta content=\"a</Script>b"})
        sink.add(std::string(text, strlen(text + 1) + 1));
}
