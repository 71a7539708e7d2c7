// The dense walk over a compiled expression against the walk over its slots: the fuzzer's
// bytes are a mode byte, an expression, a NUL and a text; any difference in the matches
// traps. The table is built from what outside text compiles to, so its build and the walk
// meet every shape treg gives.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/fso_byte_table.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvltk/tests/treg_union_sample.h"
#include "qvltk/treg.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr size_t MAX_PATTERN = 512;   // the table's build is what is fuzzed, not treg's size limits
constexpr size_t MAX_TEXT = 4096;

}   // namespace

QV_FUZZ_TARGET(dense_walk)
{
    if (size < 2)
        return 0;
    const uint32_t mode = data[0] % 3;
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const size_t rest_size = size - 1;
    const void *nul = std::memchr(rest, '\0', rest_size);
    if (nul == nullptr)
        return 0;
    const std::string pattern(rest, static_cast<const char *>(nul));
    const std::string text(static_cast<const char *>(nul) + 1, rest + rest_size);
    if (pattern.size() > MAX_PATTERN || text.size() > MAX_TEXT)
        return 0;
    static treg_engine *engine = init_treg_engine();   // the grammar is built once per run
    fso *f = regex_to_fso_treg(pattern.c_str(), nullptr, nullptr, engine);
    if (f == nullptr)
        return 0;
    if (fso_byte_table *table = init_fso_byte_table(f)) {
        dl_tab *positions = init_dl_tab(16), *values = init_dl_tab(8);
        dl_tab *want_positions = init_dl_tab(16), *want_values = init_dl_tab(8);
        const std::string subject = text.c_str();   // the walks read up to the first NUL
        const uint32_t want =
            match_string_fso_with_info_iterator(want_positions, want_values, subject.c_str(), f, mode, nullptr);
        const uint32_t got = match_string_fso_byte_table(positions, values, subject.c_str(), table, mode, false);
        if (treg_sample::listed(positions, values, got) != treg_sample::listed(want_positions, want_values, want))
            __builtin_trap();
        for (dl_tab *t : {positions, values, want_positions, want_values})
            free_dl_tab(t);
        free_fso_byte_table(table);
    }
    rm_fsobject(f);
    return 0;
}

QV_FUZZ_SEEDS(dense_walk)
{
    const char *const samples[][2] = {
        {"\\d{4}-\\d{2}", "on 2024-12-30 and 1999-01"}, {"\"[^\"]+\"", "say \"hi\" or \"\" \"x"},
        {"^a[bc]*", "abcbx abc"},                        {"(?:ab|a)c$", "abc ac"},
        {"[A-Z][a-z]+ [A-Z]\\w+", "Ann Lee met Bo X1"},  {"\\w+-\\w+", "a-b c--d e-"},
    };
    for (const auto &sample : samples)
        for (char mode = 0; mode < 3; mode++) {
            std::string seed(1, mode);
            seed += sample[0];
            seed.push_back('\0');
            seed += sample[1];
            sink.add(seed);
        }
}
