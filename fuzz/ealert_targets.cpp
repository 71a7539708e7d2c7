// The alert set's record read from outside bytes. Seeds come from the writer over a full set,
// a delta set and a set with both a pending delta and a categoriser; whatever the reader
// accepts must answer its lookups and display, and write itself back into bytes it reads
// again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_input.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/tests/ealert_sample.h"
#include "qvtcat/tests/mcatobj_sample.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

QV_FUZZ_TARGET(ealert)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    ealert *set = read_ealert(in.get());
    if (set == nullptr)
        return 0;
    d_string *text = init_d_string(16);
    dl_tab *rules = init_dl_tab(4);
    for (uint32_t i = 0; i < set->nb_users && i < 64; i++) {
        get_user_data_ealert(text, text, text, text, i, set, set->pending);
        get_rules_for_user_ealert(rules, i, set);
    }
    for (uint32_t i = 0; i < set->nb_rules && i < 64; i++)
        get_user_rule_data_ealert(text, text, i, set, nullptr);
    free_dl_tab(rules);
    free_d_string(text);
    FILE *sink = std::tmpfile();
    if (sink != nullptr) {
        display_ealert(sink, set);
        std::fclose(sink);
    }
    const std::string again = bytes_written([&](FILE *f) { return write_ealert(f, set) == 1; });
    if (!again.empty())
        qv_fuzz::reread_or_trap(again, read_ealert, rm_ealert);
    rm_ealert(set, 0);
    return 0;
}

QV_FUZZ_SEEDS(ealert)
{
    qv_fuzz::quiet_errors();
    ealert *everything = ealert_sample::make_with_pending();
    everything->categoriser = mcatobj_sample::make_bare();
    everything->categoriser->count++;
    for (ealert *set : {ealert_sample::make_full(), ealert_sample::make_delta(), everything}) {
        sink.add(bytes_written([&](FILE *f) { return write_ealert(f, set) == 1; }));
        rm_ealert(set, 0);
    }
}

// A document's text in one of the four formats (first byte: format, and whether the small
// model is used), turned into an XML document. Seeds are pages of each format.
QV_FUZZ_TARGET(ealert_input)
{
    qv_fuzz::quiet_errors();
    static const bool ready = init_mcat() == 1;
    if (!ready || size == 0)
        return 0;
    static const char *const kFormats[] = {"txt", "html", "xml", "pqd_html"};
    ealert_input *input = init_ealert_input();
    ealert_engine *engine = init_ealert_engine();
    if (input != nullptr && engine != nullptr) {
        const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
        input->use_doc_xml = (data[0] & 4) == 0 ? 1 : 0;
        set_format_ealert_input(input, kFormats[data[0] & 3]);
        set_string_ealert_input(input, text.c_str());
        format_in_xml_ealert_input(input, engine);
    }
    rm_ealert_input(input, 0);
    rm_ealert_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(ealert_input)
{
    const char *const pages[] = {
        "\x08plum & pear < apple",
        "\x01<html><body><b>apple</b> &amp; kiwi</body></html>",
        "\x02<doc><text>a pear and a kiwi</text></doc>",
        "\x06<doc><text>plum</text></doc>",
        "\x03<html><head><meta name=\"author\" content=\"x\"><script type=\"a\">pear</script></head>\r\n"
        "<body>plum<pqd_text class=\"a\">the <i>kiwi</i> & co<!-- apple --></pqd_text></body></html>",
    };
    for (const char *page : pages)
        sink.add(std::string(page));
}
