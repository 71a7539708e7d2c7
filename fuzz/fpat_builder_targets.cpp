// The matcher builder object over entries from outside: the first byte chooses the options
// (C escapes, lowering, separators, representation), the lines up to the first NUL are the
// entries (each with its line number as information) and the rest is a text. The built
// matcher must find exactly the stored entries, with their informations, as a naive search
// over the text does.
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "fuzz_support.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_builder.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr size_t MAX_ENTRIES = 64;
constexpr size_t MAX_ENTRY = 24;
constexpr size_t MAX_TEXT = 1024;

const char *const kSamples[] = {
    "he\nshe\nhis\nhers", "ushers",   "new york\nyork",  "in new york", "a\\tb\nA\\x42", "xa\tbab",
    "Paris\nPARIS\nrome", "to paris", "ab\\0cd\n\nab",   "abcd ab",
};

}  // namespace

QV_FUZZ_TARGET(fpat_builder)
{
    if (size == 0)
        return 0;
    static const int registered = register_qvltk_kinds();
    (void)registered;
    const uint8_t options = data[0];
    const std::string all = qv_fuzz::text_of(data + 1, size - 1);
    const size_t cut = all.find('\0');
    const std::string list = all.substr(0, cut);
    std::string text = cut == std::string::npos ? std::string() : all.substr(cut + 1, MAX_TEXT);
    text = text.substr(0, text.find('\0'));
    fpat_builder *b = init_fpat_builder();
    if (b == nullptr)
        return 0;
    if ((options & 1) != 0)
        set_use_c_escaping_fpat_builder(b);
    if ((options & 2) != 0)
        set_case_insensitive_fpat_builder(b);
    if ((options & 4) != 0)
        set_serializable_fpat_builder(b);
    if ((options & 8) != 0) {
        set_input_token_separator_fpat_builder(b, ' ');
        set_output_token_separator_fpat_builder(b, '/');
    }
    int32_t line = 0;
    for (size_t from = 0; from <= list.size() && b->entry_count < MAX_ENTRIES; line++) {
        size_t to = list.find('\n', from);
        if (to == std::string::npos)
            to = list.size();
        add_entry_fpat_builder(b, list.substr(from, std::min(to - from, MAX_ENTRY)).c_str(), line);
        from = to + 1;
    }
    // The stored entries and the later information of each.
    std::map<std::string, int32_t> stored;
    for (uint32_t k = 0; k < b->entry_count; k++) {
        const std::string e = get_at_d_strings(nullptr, b->entries, k);
        if (!e.empty())
            stored[e] = get_at_dl_tab(b->infos, k);
    }
    if (fpat *m = build_from_builder_fpat(b)) {
        std::set<std::tuple<int32_t, int32_t, int32_t>> want, got;
        for (const auto &[e, info] : stored)
            for (size_t at = text.find(e); at != std::string::npos; at = text.find(e, at + 1))
                want.insert({static_cast<int32_t>(at), static_cast<int32_t>(at + e.size() - 1), info});
        dl_tab *occ = init_dl_tab(16), *infos = init_dl_tab(16);
        const uint32_t n = match_string_fpat(occ, nullptr, infos, text.c_str(), m, 0);
        for (uint32_t k = 0; k < n; k++)
            got.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1),
                        get_num_info_fpat(static_cast<uint32_t>(get_at_dl_tab(infos, k)), m)});
        if (got != want || n != got.size())
            __builtin_trap();
        free_dl_tab(occ);
        free_dl_tab(infos);
        rm_fpat(m, 0);
    }
    free_fpat_builder(b);
    return 0;
}

QV_FUZZ_SEEDS(fpat_builder)
{
    for (size_t k = 0; k + 1 < sizeof(kSamples) / sizeof(kSamples[0]); k += 2)
        for (char options = 0; options < 16; options += 3)
            sink.add(std::string(1, options) + kSamples[k] + std::string(1, '\0') + kSamples[k + 1]);
}
