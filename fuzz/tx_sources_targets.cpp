// Stored entry texts and outside text through the phrase-matcher source: the input up to its
// first line feed is the entry text a matcher's information table holds (keys, category
// markers, conditions, escapes), the rest the text matched, over its raw bytes and as a
// flat string. Whatever the entries name, matches stay within the patterns and the text.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_info.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_sources.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t nb_sample_patterns = 4;
constexpr uint32_t entry_number = 5;   // the information number strings-built matchers give

// Made once and kept for the process; the information table is replaced per input.
struct sources_sample {
    tx_data *data = init_tx_data();
    tx_engine *engine = init_tx_engine();
    fpat *words = build_regex_fpat("[a-z]+( [a-z]+)?");
    hash_string *categories = init_hash_string(8, 1);
    sources_sample()
    {
        if (data != nullptr)
            data->nb_patterns = nb_sample_patterns;
        if (categories != nullptr)
            add_elt_hash_string(categories, "SPORTS", 0);
    }
};

sources_sample &sample()
{
    static sources_sample s;
    return s;
}

fpat_info *entry_table(const std::string &entries)
{
    fpat_info *info = init_fpat_info();
    if (info == nullptr)
        return nullptr;
    info->compressed = 0;
    info->string_count = entry_number + 1;
    info->string_offsets = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * info->string_count));
    info->strings = static_cast<char *>(qv_alloc(entries.size() + 1));
    if (info->string_offsets == nullptr || info->strings == nullptr) {
        rm_fpat_info(info, 0);
        return nullptr;
    }
    for (uint32_t i = 0; i < info->string_count; i++)
        info->string_offsets[i] = i == entry_number ? 0 : -1;
    std::memcpy(info->strings, entries.c_str(), entries.size() + 1);
    info->strings_len = static_cast<uint32_t>(entries.size() + 1);
    return info;
}

void check_table(const tx_match_table &t, uint32_t nb_words)
{
    for (uint32_t m = 0; m < t.count; m++) {
        const auto first = static_cast<uint32_t>(get_at_dl_tab(t.records, m * TX_MATCH_FIELDS));
        const auto last = static_cast<uint32_t>(get_at_dl_tab(t.records, m * TX_MATCH_FIELDS + 1));
        const auto pattern = static_cast<uint32_t>(get_at_dl_tab(t.records, m * TX_MATCH_FIELDS + 2));
        if (pattern >= nb_sample_patterns || first > last || last >= nb_words)
            __builtin_trap();
    }
}

}  // namespace

QV_FUZZ_TARGET(tx_sources)
{
    qv_fuzz::quiet_errors();
    sources_sample &s = sample();
    if (s.data == nullptr || s.engine == nullptr || s.words == nullptr)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    const std::string entries = input.substr(0, cut);
    std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    text = text.substr(0, std::strlen(text.c_str()));
    fpat_info *info = entry_table(entries.substr(0, std::strlen(entries.c_str())));
    if (info == nullptr)
        return 0;
    rm_fpat_info(s.words->info, 0);
    s.words->info = info;

    // Words of the text cut at blanks: each byte's word (blanks go with the word before),
    // each word's first and last byte.
    dl_tab *of_byte = init_dl_tab(8), *offsets = init_dl_tab(8);
    int32_t word = -1;
    for (uint32_t i = 0; i < text.size(); i++) {
        if (text[i] != ' ' && (i == 0 || text[i - 1] == ' '))
            set_at_dl_tab(offsets, 2 * static_cast<uint32_t>(++word), static_cast<int32_t>(i));
        if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' '))
            set_at_dl_tab(offsets, 2 * static_cast<uint32_t>(word) + 1, static_cast<int32_t>(i));
        set_at_dl_tab(of_byte, i, word < 0 ? 0 : word);
    }
    const uint32_t nb_words = static_cast<uint32_t>(word + 1) + (word < 0 ? 1 : 0);
    for (int mode : {TX_FPAT_TEXT, TX_FPAT_FLAT})
        for (const hash_string *set : {static_cast<const hash_string *>(nullptr),
                                       static_cast<const hash_string *>(s.categories)}) {
            tx_match_table t{};
            t.records = init_dl_tab(8);
            t.infos = init_d_string(16);
            t.info_offsets = init_dl_tab(8);
            t.regex_positions = init_dl_tab(8);
            if (t.records != nullptr && t.infos != nullptr && t.info_offsets != nullptr &&
                t.regex_positions != nullptr) {
                match_w_fpat_and_add_to_fso(nullptr, &t, text.c_str(), of_byte, offsets, s.words, mode, set, nullptr,
                                            s.data, s.engine);
                check_table(t, nb_words);
            }
            free_dl_tab(t.records);
            free_dl_tab(t.info_offsets);
            free_dl_tab(t.regex_positions);
            free_d_string(t.infos);
        }
    free_dl_tab(of_byte);
    free_dl_tab(offsets);
    return 0;
}

QV_FUZZ_SEEDS(tx_sources)
{
    for (const char *seed : {"3,1\nthe big cat", "3:__QVOP1:SPORTS:x,2:__QVOP2:SPORTS:y\n  ball game  ",
                             "1:__COND:abc,9,x,,2:a\\cb\nsome words here", "2\n", "\nno entries"})
        sink.add(std::string(seed));
}
