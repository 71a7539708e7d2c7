// The per-language dictionary's shared word tools over outside text: a word list of any
// content (the first byte chooses plain or numbered lines) up to the first NUL byte, built
// into a word automaton and read as an info table, then walked over the rest as text from
// every start; and the dictionary stream reader, which must refuse what no kind reads.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::select_reader;
using qv_fuzz::selected;
using qv_fuzz::Selected;

QV_FUZZ_TARGET(mdic_o_words)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    set_no_dicnum_trace(1);
    const auto *cut = static_cast<const uint8_t *>(memchr(s.data, 0, s.size));
    const size_t list_size = cut != nullptr ? static_cast<size_t>(cut - s.data) : s.size;
    const std::string text = cut != nullptr ? std::string(reinterpret_cast<const char *>(cut + 1), s.size - list_size - 1)
                                            : std::string();
    qv_fuzz::TempFile list(s.data, list_size);
    if (!list.ok())
        return 0;
    rm_d_strings(build_info_mdic_o(list.path()), 0);
    fso *words = build_fso_mdic_o(list.path(), static_cast<int>(s.which));
    if (words != nullptr) {
        dl_tab *ends = init_dl_tab(4);
        dl_tab *infos = init_dl_tab(4);
        const char *t = text.c_str();   // cut at its first NUL, as the walk reads it
        const size_t length = strlen(t);
        for (uint32_t start = 0; ends != nullptr && infos != nullptr && start <= length; start++)
            match_fso_mdic_o(words, t, start, ends, infos, length);
        free_dl_tab(ends);
        free_dl_tab(infos);
        rm_fsobject(words);
    }
    qv_fuzz::MemFile stream(s.data, s.size);
    free_mdic_o(fread_mdic_o(stream.get()));
    return 0;
}

QV_FUZZ_SEEDS(mdic_o_words)
{
    // The list as its writer lays it out, then a text.
    sink.add(selected(0, std::string("ab c\nab\nb\n", 10) + '\0' + "abc ab c b"));
    sink.add(selected(1, std::string("a,7\nab,3\nb,0\n", 13) + '\0' + "abz ba"));
}
