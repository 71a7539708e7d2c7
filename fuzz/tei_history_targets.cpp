// The name history from outside test lines (name "," attribute "," first word "," last word):
// each line that parses becomes an entry ("he" a pronoun, the name's first word its first
// name); linking must keep every link on an existing, heavier entry or, for a pronoun, on a
// name, and normalizing must answer for every entry.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/tei_history.h"
#include "zade/alph_o.h"

QV_FUZZ_TARGET(tei_history)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0;
    tei_nh_history *nh = init_tei_nh_history();
    alph_o *letters = new_alp_dic_d143_alph_o(100);
    d_string *name = init_d_string(16);
    d_string *second = init_d_string(16);
    if (nh != nullptr && letters != nullptr && name != nullptr && second != nullptr) {
        size_t from = 0;
        while (from < text.size() && nh->nb_entries < 200) {
            size_t to = text.find('\n', from);
            if (to == std::string::npos)
                to = text.size();
            const std::string line = text.substr(from, to - from);
            from = to + 1;
            uint32_t first = 0, last = 0;
            if (parse_test_history(name, second, line.c_str(), &first, &last) != 1)
                continue;
            const std::string n = get_buff_d_string(name);
            const std::string s = get_buff_d_string(second);
            const std::string first_name = n.substr(0, n.find(' '));
            add_elt_tei_nh_history(nh, first, last, n.c_str(), n == "he" ? "he" : nullptr,
                                   first_name.empty() ? nullptr : first_name.c_str(), s.empty() ? nullptr : s.c_str(),
                                   letters);
        }
        fusion_tei_nh_history(nh, nullptr, letters, nullptr);
        for (uint32_t i = 0; i < nh->nb_entries; i++) {
            const tei_history_entry &e = nh->entries[i];
            if (e.link != QV_NONE) {
                if (e.link >= nh->nb_entries || nh->entries[e.link].pronoun != 0)
                    __builtin_trap();
                if (e.pronoun == 0 && nh->entries[e.link].weight <= e.weight)
                    __builtin_trap();
            }
            normalize_match_tei_nh_history(name, e.first_word, e.last_word, nh, nullptr);
        }
    }
    free_d_string(name);
    free_d_string(second);
    rm_alph_o(letters, 0);
    rm_tei_nh_history(nh, 0);
    return 0;
}

QV_FUZZ_SEEDS(tei_history)
{
    for (const char *seed : {"John Smith,Smith,0,1\nSmith,Smith,5,5\nhe,,7,7", "he,,0,0\nAnn Lee,Lee,2,3",
                             "a,b\nx,y,1", "Bob,,1,1\nBob,,2,2\nBob Ray,Ray,9,9,"})
        sink.add(seed);
}
