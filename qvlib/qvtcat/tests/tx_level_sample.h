// Pattern data with one level pattern spelled by a chain of labels, put together by hand for
// the matching tests and fuzz targets (no test framework: the fuzz targets include it too).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/rtn.h"
#include "qvmemd/mem.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace tx_level_sample {

// A new qv_alloc array of the values; the pattern data record frees it.
template <class T> T *held_array(std::initializer_list<T> values)
{
    auto *out = static_cast<T *>(qv_alloc(sizeof(T) * values.size()));
    size_t i = 0;
    for (T v : values)
        out[i++] = v;
    return out;
}

// One level pattern `name` spelled by labels, over alph (which takes the labels and the
// pattern's letter), into data: its names, types, letters and the level's tables.
inline void add_one_level_pattern(tx_data *data, alph_o *alph, const std::vector<const char *> &labels,
                                  const char *name)
{
    const uint32_t marker = inAddString_alph_o(alph, (std::string("!") + name).c_str());
    fso *level = at_l44_to_fsobject(init_at_l44(8));
    level->slots.setAlph(level, 0, alph);
    uint32_t s = level->slots.addState(level);
    for (const char *label : labels) {
        const uint32_t letter = inAddString_alph_o(alph, label);
        const uint32_t next = level->slots.addState(level);
        level->slots.addTrans(level, s, &letter, next);
        s = next;
    }
    level->slots.setStateType(level, s, 1);
    data->lex_syntax = at_l44_to_fsobject(init_at_l44(2));
    data->lex_syntax->slots.addState(data->lex_syntax);
    data->lex_syntax->slots.setAlph(data->lex_syntax, 0, alph);
    data->nb_patterns = 1;
    data->pattern_types = held_array<int32_t>({TX_PATTERN_MATCHER});
    const size_t length = strlen(name) + 1;
    data->names = static_cast<char *>(qv_alloc(length));
    memcpy(data->names, name, length);
    data->names_size = static_cast<uint32_t>(length);
    data->name_offsets = held_array<uint32_t>({0});
    data->pattern_letters = held_array<uint32_t>({marker});
    data->has_rtn = held_array<uint8_t>({0});
    data->nb_levels = 1;
    data->level_fsos = held_array<fso *>({level});
    data->level_final_counts = held_array<uint32_t>({2});
    data->level_final_index = held_array<uint32_t *>({held_array<uint32_t>({0, 0})});
    data->level_list_sizes = held_array<uint32_t>({2});
    data->level_pattern_lists = held_array<uint32_t *>({held_array<uint32_t>({0, TX_LIST_END})});
}

// A new open dictionary alphabet (ids in order of addition) that knows "WORD".
inline alph_o *word_alphabet()
{
    hash_string *names = init_hash_string(16, 1);
    set_id_mapping_hash_string(names);
    alph_o *alph = hash_string_to_alph_o(names);
    alph->type = ALPH_DICTIONARY;
    inAddString_alph_o(alph, "WORD");
    return alph;
}

// New pattern data with a tokenizer of letters, digits, "`" and "/" and, with levels, the one
// pattern GO spelled "## to ## new" over an alphabet of its own, left open for more letters
// in *alph (null without levels); null without memory.
inline tx_data *open_go_data(bool levels, alph_o **alph)
{
    *alph = nullptr;
    tx_data *d = init_tx_data();
    if (d == nullptr)
        return nullptr;
    set_tkzo_tx_data(d, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9`/]")));
    if (levels) {
        *alph = word_alphabet();
        add_one_level_pattern(d, *alph, {"##", "to", "##", "new"}, "GO");
    }
    return d;
}

inline void freeze_alphabet(alph_o *alph)
{
    if (alph != nullptr && alph->slots.lockO != nullptr)
        alph->slots.lockO(alph);
}

// open_go_data with its alphabet frozen.
inline tx_data *go_data(bool levels)
{
    alph_o *alph = nullptr;
    tx_data *d = open_go_data(levels, &alph);
    freeze_alphabet(alph);
    return d;
}

// go_data's pattern GO as a grammar pattern, analysed as "(*GO to (*PLACE new *PLACE) *GO)":
// the network "*GO = ## to *PLACE", "*PLACE = ## new", "(*GO" and "*GO)" its brackets and
// "(*PLACE" and "*PLACE)" its reference; null without memory.
inline tx_data *go_grammar_data()
{
    alph_o *alph = nullptr;
    tx_data *d = open_go_data(true, &alph);
    if (d == nullptr)
        return nullptr;
    d->pattern_types[0] = TX_PATTERN_GRAMMAR;
    d->has_rtn[0] = 1;
    static const char rules[] = "*GO = ## to *PLACE\n*PLACE = ## new\n";
    FILE *file = fmemopen(const_cast<char *>(rules), sizeof(rules) - 1, "r");
    rtn *network = file != nullptr ? build_from_gram_file_rtn(file, "*GO") : nullptr;
    if (file != nullptr)
        fclose(file);
    if (network == nullptr) {
        rm_tx_data(d, 0);
        return nullptr;
    }
    unify_alph_rtn(network, alph);
    d->pattern_rtns = held_array<rtn *>({network});
    const uint32_t open = inAddString_alph_o(alph, "(*GO");
    const uint32_t close = inAddString_alph_o(alph, "*GO)");
    auto *flags = static_cast<uint8_t *>(qv_alloc0((open > close ? open : close) + 1));
    flags[open] = flags[close] = 1;
    d->bracket_flag_sizes = held_array<uint32_t>({(open > close ? open : close) + 1});
    d->bracket_flags = held_array<uint8_t *>({flags});
    d->bracket_pair_sizes = held_array<uint32_t>({2});
    d->bracket_pairs = held_array<int32_t *>({held_array<int32_t>(
        {static_cast<int32_t>(inAddString_alph_o(alph, "(*PLACE")), static_cast<int32_t>(inAddString_alph_o(alph, "*PLACE)"))})});
    freeze_alphabet(alph);
    return d;
}

}   // namespace tx_level_sample
