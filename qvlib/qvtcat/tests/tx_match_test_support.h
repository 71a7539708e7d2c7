// The pattern set of the matching-call tests, a character map for ISO-8859-1 texts and the
// matches of a result as comparable records.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <tuple>

#include "qvcl/chmap.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/tx_test_support.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtest/qv_test_support.h"

namespace tx_call_test {

// Entries with and without category conditions, a lower-cased entry, two expressions and two
// levels: PLACE over the letter of CITY, TRIP over "to" and the letter of PLACE.
inline tx_test::data_def main_set()
{
    tx_test::data_def def;
    def.patterns = {{"city/CITY", TX_PATTERN_CLASSIFIER},   {"sport/GAME", TX_PATTERN_CLASSIFIER},
                    {"misc/NOSPORT", TX_PATTERN_CLASSIFIER}, {"cond/CONDX", TX_PATTERN_CLASSIFIER},
                    {"animal/PET", TX_PATTERN_ICLASSIFIER},  {"num/NUMBER", TX_PATTERN_REGEX},
                    {"code/CODE", TX_PATTERN_IREGEX},        {"lvl/PLACE", TX_PATTERN_MATCHER},
                    {"lvl/TRIP", TX_PATTERN_MATCHER}};
    def.classifier_lines = {"new/york,0:ny", "football,1:__QVOP1:SPORTS:ball,2:__QVOP2:SPORTS:noball",
                            "weather,3:__COND:abc"};
    def.iclassifier_lines = {"cat,4"};
    def.regexes = {{"4[0-9]", "5"}};
    def.iregexes = {{"abc[0-9]", "6"}};
    def.levels = {{{{"!CITY"}, {7}}}, {{{"##", "to", "!PLACE"}, {8}}}};
    return def;
}

// The ISO-8859-1 table of printable bytes, each its own code point, as a character map.
inline chmap *latin1_map(const qv_test::ScratchDir &dir)
{
    std::string table = "# byte map\n";
    char line[32];
    for (unsigned c = 0x20; c <= 0xff; c++) {
        if (c >= 0x7f && c < 0xa0)
            continue;
        snprintf(line, sizeof line, "0x%02X\t0x%04X\n", c, c);
        table += line;
    }
    const std::string table_path = dir.write("iso8859_1.txt", table);
    return build_chmap(dir.write("chmap.config", "ISO_8859_1=" + table_path + "\n").c_str());
}

struct Match {
    std::string name;   // the first pattern's short name
    int32_t first;
    int32_t last;
    std::string info;
    bool operator<(const Match &o) const
    {
        return std::tie(name, first, last, info) < std::tie(o.name, o.first, o.last, o.info);
    }
    bool operator==(const Match &o) const = default;
};

inline void PrintTo(const Match &m, std::ostream *os)
{
    *os << "{" << m.name << " " << m.first << "-" << m.last << " '" << m.info << "'}";
}

inline std::set<Match> matches_of(const tx_result *result, const tx_data *data)
{
    std::set<Match> out;
    d_string *names = init_d_string(16);
    d_string *info = init_d_string(16);
    for (uint32_t i = 0; i < get_nb_matches_tx_result(result); i++) {
        get_pattern_names_tx_result(names, i, result, data);
        clear_d_string(info);
        get_string_info_tx_result(info, i, result);
        out.insert({get_buff_d_string(names), get_word_start_tx_result(i, result), get_word_end_tx_result(i, result),
                    get_buff_d_string(info)});
    }
    free_d_string(names);
    free_d_string(info);
    return out;
}

}   // namespace tx_call_test
