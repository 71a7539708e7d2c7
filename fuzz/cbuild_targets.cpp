// Fuzz targets of the Chinese dictionary builders' readers: the intermediate dictionary's
// file (seeded by its writer), the word-list line cuts of both builders, and the
// unlisted-word search over outside text in UTF-8 and UCS-2.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/chinese/chinese_dictionary.h"
#include "qvcjk/chinese/chinese_utf8_builder.h"
#include "qvcjk/chinese/unlisted_words.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_support.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvuni/u_tokenizer.h"

namespace {

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvcjk_kinds();
}

// One word look-up, the first infos and a full write reach the lattice, the info table and the
// writer. At most 64 infos are read, whatever count the file claims.
void use_dictionary(const chinese_dictionary *d)
{
    const std::vector<uint16_t> word = qv_cmdic::units_of("中国");
    isin_ustr_fso(d->words, word.data());
    for (uint32_t k = 0; k < d->nb_infos && k < 64; k++)
        get_info_chinese_dictionary(d, k);
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_chinese_dictionary(sink, d);
        p_fclose(sink);
    }
}

// A small dictionary in code: words numbered id + 1, so final types are id + 2.
chinese_dictionary *sample_dictionary(bool with_gap)
{
    chinese_dictionary *d = init_chinese_dictionary();
    if (d == nullptr)
        return nullptr;
    // 中国 has number 1, so its info is entry 0, "ns", and its final type 2; 大学 has number 2, info
    // entry 1, "n", and final type 3.
    d->words = qv_cmdic::numbered_word_fso({{qv_cmdic::ucs2_of("中国"), 1}, {qv_cmdic::ucs2_of("大学"), 2}});
    if (d->words == nullptr) {
        rm_chinese_dictionary(d, 0);
        return nullptr;
    }
    // Counts the dictionary's own hold on the lattice, which is not released separately here.
    d->words->count++;
    const char *infos[] = {"ns", "n"};
    // With a gap the loop starts at 1, so entry 0 stays empty while nb_infos is still 2. The seed
    // then holds a word whose info is absent.
    for (uint32_t k = with_gap ? 1 : 0; k < 2; k++) {
        d_ustring *s = init_d_ustring(8);
        // The null test must come before the conversion, which writes into s. Once stored, the
        // string belongs to the table; only one that was not stored is freed here.
        if (s != nullptr && utf8_to_ucs2_d_ustring(s, infos[k]) != nullptr)
            call_set_at_dp_tab(d->infos, k, s);
        else
            free_d_ustring(s);
    }
    d->nb_infos = 2;
    return d;
}

}  // namespace

QV_FUZZ_TARGET(chinese_dictionary)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    chinese_dictionary *d = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_chinese_dictionary(in); },
        [](const char *path) { return load_chinese_dictionary(path); });
    if (d != nullptr)
        use_dictionary(d);
    rm_chinese_dictionary(d, 0);
    return 0;
}

QV_FUZZ_SEEDS(chinese_dictionary)
{
    register_kinds();
    // The first round fills both infos, the second leaves the gap; each gives a body under tag 0
    // and a file under tag 1.
    for (int gap = 0; gap < 2; gap++) {
        chinese_dictionary *d = sample_dictionary(gap != 0);
        if (d == nullptr)
            return;
        sink.add(qv_fuzz::selected(0, qv_fuzz::bytes_written([&](FILE *f) { return write_chinese_dictionary(f, d) == 1; })));
        sink.add(qv_fuzz::selected(1, qv_fuzz::file_written([&](const char *path) {
            return save_chinese_dictionary(path, d) == 1;
        })));
        rm_chinese_dictionary(d, 0);
    }
}

// Each line of the input cut as both builders cut their list lines.
QV_FUZZ_TARGET(chinese_word_list)
{
    const std::string text = qv_fuzz::text_of(data, size);
    size_t start = 0;
    // The bound is inclusive so that the empty line after a final line feed is cut too: "a\n"
    // gives "a" and "", and an empty input gives one empty line. The last pass sets start to size
    // + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The line is not null-terminated at its end, so both cutters depend on the length.
        const char *line = text.data() + start;
        const size_t length = end - start;
        size_t word_end = 0, info_start = 0, info_end = 0, comma = 0;
        // An accepted cut must leave room for the separator after the word and keep the info
        // inside the line. For 中国,ns, 9 bytes in UTF-8, a word end of 6 with info from 7 to 9
        // passes. Equal info bounds, an empty info, pass as well.
        if (split_chinese_dictionary_entry(line, length, &word_end, &info_start, &info_end) == 1 &&
            (word_end >= length || info_start > info_end || info_end > length))
            __builtin_trap();
        // The range test comes first, so line[comma] is read only inside the line.
        if (split_chinese_utf8_entry(line, length, &comma) == 1 && (comma >= length || line[comma] != ','))
            __builtin_trap();
        start = end + 1;
    }
    return 0;
}

QV_FUZZ_SEEDS(chinese_word_list)
{
    // Includes a carriage return, a line without a comma, a lone comma, an empty line, and a last
    // line with no info and no line feed.
    sink.add("中国,ns\n大学,a,b\r\n人民\n,\n\n学生,");
    sink.add("第[一二]+,m\n中国,n\n");
}

// The first byte picks UTF-8 or UCS-2 and the longest candidate; the rest is the text.
QV_FUZZ_TARGET(unlisted_words)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    if (size < 1)
        return 0;
    // Made once, on the first input that has a byte, and kept for the process. It must follow
    // register_kinds. A failure is kept as well, so every later input then returns at once.
    static u_tokenizer_o *tokenizer = [] {
        c_mdic *dic = qv_cmdic::make_c_mdic({{"中国人", "n"}, {"大学", "n"}});
        return dic != nullptr ? cmdic_to_u_tokenizer_o(dic) : nullptr;
    }();
    if (tokenizer == nullptr)
        return 0;
    const int32_t encoding = (data[0] & 1) != 0 ? QV_ENCODING_UCS2 : QV_ENCODING_UTF8;
    // Gives 2 to 6. First byte 4 means UTF-8 and 2 + 2 % 5 = 4; first byte 1 means UCS-2 and 2.
    const uint32_t max_length = 2 + (data[0] >> 1) % 5;
    dl_tab *starts = init_dl_tab(4);
    dl_tab *ends = init_dl_tab(4);
    if (starts != nullptr && ends != nullptr) {
        const auto *text = reinterpret_cast<const char *>(data + 1);
        const auto length = static_cast<uint32_t>(size - 1);
        const uint32_t n =
            get_unlisted_words_chinese_dictionary(starts, ends, text, length, encoding, max_length, tokenizer, nullptr);
        // Positions are byte offsets into the text, since they are held against its byte length.
        // Each word must be non-empty; the first two tests make e positive, so the cast cannot
        // wrap.
        for (uint32_t k = 0; k < n; k++) {
            const int32_t s = get_at_dl_tab(starts, k), e = get_at_dl_tab(ends, k);
            if (s < 0 || e <= s || static_cast<uint32_t>(e) > length)
                __builtin_trap();
        }
    }
    free_dl_tab(ends);
    free_dl_tab(starts);
    return 0;
}

QV_FUZZ_SEEDS(unlisted_words)
{
    // 甲乙 is in neither dictionary word and occurs twice, between words that the tokenizer knows.
    sink.add(std::string("\x04") + "甲乙大学甲乙中国人中国人中");
    std::string ucs2 = "\x01";
    for (char16_t u : qv_cmdic::ucs2_of("甲乙丙甲乙丙")) {
        // The high byte goes first: 甲, U+7532, becomes 0x75 0x32.
        ucs2.push_back(static_cast<char>(u >> 8));
        ucs2.push_back(static_cast<char>(u & 0xFF));
    }
    sink.add(ucs2);
}
