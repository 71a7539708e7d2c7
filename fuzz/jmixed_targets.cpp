// The Japanese mixed path over outside text: the bytes are UCS-2 text (low byte first) cut
// by both segmenters with one reused engine; every answer must cover the text in rising ends.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "qvcjk/japanese/j_mixed_path.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/j_mdic_support.h"
#include "qvstd/dl_tab.h"

namespace {

const std::vector<j_mdic_test::entry> kEntries = {
    {u"アイ", u"a"}, {u"ウエ", u"b"}, {u"エ本", u"c"}, {u"本日", u"d"}, {u"日本", u"e"},
    {u"す", u"f"},   {u"すし", u"g"}, {u"し", u"h"},   {u"本", u"i"},
};

// Built once, with its frequency list: building it prints progress, and it is only read.
const j_mdic *shared_dictionary()
{
    static j_mdic *d = [] {
        qv_fuzz::StdoutAway away;
        return j_mdic_test::make_j_mdic(kEntries, j_mdic_test::frequency_classifier({{u"日本", 3000}, {u"す", 90000}}));
    }();
    return d;
}

void check_cover(const dl_tab *ends, uint32_t n, uint32_t length)
{
    int32_t previous = 0;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t end = get_at_dl_tab(ends, i);
        if (end <= previous || end > static_cast<int32_t>(length))
            std::abort();   // a segment that is empty, goes back or runs past the text
        previous = end;
    }
    if (n > 0 && previous != static_cast<int32_t>(length))
        std::abort();   // the segments leave the text's end uncovered
}

}   // namespace

QV_FUZZ_TARGET(j_mixed_path)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    const j_mdic *d = shared_dictionary();
    if (d == nullptr)
        return 0;
    std::vector<uint16_t> text(size / 2);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const uint32_t length = static_cast<uint32_t>(text.size());
    loc_seg_jmdic_engine *engine = init_loc_seg_jmdic_engine();
    dl_tab *ends = init_dl_tab(4);
    dl_tab *infos = init_dl_tab(4);
    if (engine != nullptr && ends != nullptr && infos != nullptr && length > 0) {
        for (int round = 0; round < 2; round++) {
            check_cover(ends, segment_mixed_path_j_mdic(ends, infos, text.data(), length, d, engine), length);
            check_cover(ends, segment_katakana_mixed_path_j_mdic(ends, infos, text.data(), length, d, engine),
                        length);
        }
    }
    free_dl_tab(infos);
    free_dl_tab(ends);
    rm_loc_seg_jmdic_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(j_mixed_path)
{
    for (const char16_t *text : {u"アイウエ本日abc日本日アイカウエ本日", u"すしすし、カタカナ"}) {
        std::string bytes;
        for (const char16_t *c = text; *c != 0; c++) {
            bytes += static_cast<char>(*c & 0xFF);
            bytes += static_cast<char>(*c >> 8);
        }
        sink.add(bytes);
    }
}
