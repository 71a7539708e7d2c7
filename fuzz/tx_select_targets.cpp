// Match selection over arbitrary match tables: records whose words, pattern ids and match
// numbers point anywhere, under every option and priority table, then reporting against
// small fixed word and entry tables. Pruning must leave the table in position order, the
// overlap policies must leave no two survivors overlapping, and no table is read past its
// end. Seeds are tables the match sources could have written.
#include <string>

#include "fuzz_support.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/tx_select.h"
#include "qvtcat/tx/tx_sources.h"

namespace {

constexpr uint32_t nb_fuzz_patterns = 3;
constexpr uint32_t nb_fuzz_words = 6;
constexpr uint32_t bytes_per_record = 5;
const char fuzz_text[] = "the cat sat on a mat";
const char fuzz_cut_text[] = "the cat sat on a ma\xc3";
const int32_t fuzz_word_bytes[nb_fuzz_words][2] = {{0, 2}, {4, 6}, {8, 10}, {12, 13}, {15, 15}, {17, 19}};

// Options byte: match type, longest, non-overlapping, then the kind of priority table.
void set_options(tx_context *c, uint8_t options, const uint8_t *table_bytes)
{
    c->match_type = options % 3;
    c->longest_match = (options >> 2) & 1;
    c->nonoverlapping = (options >> 3) & 1;
    c->showanalysis = (options >> 6) & 1;
    const uint32_t kind = (options >> 4) & 3;
    if (kind == 0)
        return;
    // A matrix with some unknown codes, one priority per pattern, or a table of neither size.
    const uint32_t count = kind == 1 ? nb_fuzz_patterns * nb_fuzz_patterns : (kind == 2 ? nb_fuzz_patterns : 5);
    c->priority_table = static_cast<int32_t *>(qv_alloc(count * sizeof(int32_t)));
    if (c->priority_table == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++)
        c->priority_table[i] = table_bytes[i] % 8;
    c->priority_count = count;
    c->use_priorities = 1;
}

uint32_t record_value(uint8_t byte, uint32_t modulo)
{
    // The top values stand for the removal marks and stray numbers.
    if (byte == 255)
        return TX_REMOVED;
    if (byte == 254)
        return TX_REMOVED_BY_PRIORITY;
    return byte % modulo;
}

void report(dl_tab *records, uint32_t n, tx_context *c, uint8_t split)
{
    tx_result *result = init_tx_result();
    tx_match_table table{};
    table.records = records;
    table.count = n;
    table.infos = strdup_d_string("a");
    table.info_offsets = init_dl_tab(3);
    table.analyses = strdup_d_string("x");
    table.analysis_offsets = init_dl_tab(2);
    table.regex_positions = init_dl_tab(4);
    table.regex_count = split % 3;
    dl_tab *word_offsets = init_dl_tab(2 * nb_fuzz_words);
    dl_tab *offset_map = init_dl_tab(22);
    int32_t types[nb_fuzz_patterns] = {TX_PATTERN_CLASSIFIER, TX_PATTERN_GRAMMAR, TX_PATTERN_NORMALIZER};
    uint8_t has_rtn[nb_fuzz_patterns] = {0, 1, 0};
    tx_data data{};
    data.nb_patterns = nb_fuzz_patterns;
    data.pattern_types = types;
    data.has_rtn = has_rtn;
    if (result != nullptr && table.infos != nullptr && table.info_offsets != nullptr && table.analyses != nullptr &&
        table.analysis_offsets != nullptr && table.regex_positions != nullptr && word_offsets != nullptr) {
        strcpy_d_string(result->text, fuzz_text);
        if (result->sentence == nullptr)
            result->sentence = init_sent_info();
        for (uint32_t w = 0; w < nb_fuzz_words && result->sentence != nullptr; w++)
            add_word_si(result->sentence, nullptr, "w", fuzz_word_bytes[w][0], fuzz_word_bytes[w][1], w, w);
        for (uint32_t w = 0; w < nb_fuzz_words; w++) {
            set_at_dl_tab(word_offsets, 2 * w, fuzz_word_bytes[w][0]);
            set_at_dl_tab(word_offsets, 2 * w + 1, fuzz_word_bytes[w][1]);
        }
        set_at_dl_tab(table.info_offsets, 1, 1);
        set_at_dl_tab(table.info_offsets, 2, 7);   // past the buffer
        set_at_dl_tab(table.analysis_offsets, 1, 2);
        for (uint32_t i = 0; i < 4; i++)
            set_at_dl_tab(table.regex_positions, i, static_cast<int32_t>(i * 7) - 3);
        tx_report_maps maps{split & 8 ? nullptr : word_offsets, nullptr, 0, 0, 0};
        // A converted text: word offsets go back through a map whose last entries point past
        // the text, into a UTF-8 text whose last character is cut.
        int marker = 0;
        if ((split & 0x40) && offset_map != nullptr) {
            strcpy_d_string(result->text, fuzz_cut_text);
            for (uint32_t b = 0; b < 22; b++)
                set_at_dl_tab(offset_map, b, b < 20 ? static_cast<int32_t>(b) : (b == 20 ? 40 : -1));
            data.character_map = reinterpret_cast<chmap *>(&marker);
            c->encoding = QV_ENCODING_UTF8;
            maps.offset_map = offset_map;
            maps.internal_encoding = 3;
        }
        const uint32_t nb_classifier = split & 3, nb_nonlevel = nb_classifier + ((split >> 4) & 3);
        const uint32_t added = add_valid_matches_to_result(result, &table, nb_nonlevel, nb_classifier, &maps, c,
                                                           nullptr, &data);
        if (added > n || added != get_nb_matches_tx_result(result))
            __builtin_trap();
    }
    free_dl_tab(offset_map);
    free_dl_tab(word_offsets);
    free_dl_tab(table.regex_positions);
    free_dl_tab(table.analysis_offsets);
    free_d_string(table.analyses);
    free_dl_tab(table.info_offsets);
    free_d_string(table.infos);
    if (result != nullptr)
        rm_tx_result(result, 0);
}

}  // namespace

// Bytes: options, split, nine priority-table bytes, a backquote count and its words, then
// five bytes per record (first word, last word, pattern, weight, match number).
QV_FUZZ_TARGET(tx_select)
{
    qv_fuzz::quiet_errors();
    constexpr size_t header = 2 + nb_fuzz_patterns * nb_fuzz_patterns + 1;
    if (size < header)
        return 0;
    tx_context *c = init_tx_context();
    if (c == nullptr)
        return 0;
    set_options(c, data[0], data + 2);
    const uint8_t split = data[1];
    size_t at = header;
    const uint32_t nb_backquotes = data[header - 1] % 4;
    dl_tab *backquotes = init_dl_tab(nb_backquotes + 1);
    for (uint32_t b = 0; b < nb_backquotes && at < size; b++, at++)
        set_at_dl_tab(backquotes, b, data[at] % 12);
    if (backquotes != nullptr)
        set_at_dl_tab(backquotes, nb_backquotes, static_cast<int32_t>(TX_LIST_END));
    const uint32_t n = static_cast<uint32_t>((size - at) / bytes_per_record);
    dl_tab *records = init_dl_tab(n * TX_MATCH_FIELDS + 1);
    if (records != nullptr && backquotes != nullptr) {
        for (uint32_t i = 0; i < n; i++, at += bytes_per_record) {
            const uint32_t values[TX_MATCH_FIELDS] = {record_value(data[at], 12), record_value(data[at + 1], 12),
                                                      record_value(data[at + 2], nb_fuzz_patterns + 2),
                                                      record_value(data[at + 3], 3),
                                                      data[at + 4] >= 254 ? record_value(data[at + 4], 1) : i};
            for (uint32_t f = 0; f < TX_MATCH_FIELDS; f++)
                set_at_dl_tab(records, i * TX_MATCH_FIELDS + f, static_cast<int32_t>(values[f]));
        }
        prune_matches_new(records, n, nb_fuzz_patterns, backquotes, 1, c, nullptr);
        const auto *v = reinterpret_cast<const uint32_t *>(records->values);
        const bool overlap_policy =
            !has_priorities_tx_context(c, nb_fuzz_patterns) && (c->longest_match || c->nonoverlapping);
        const uint32_t *previous = nullptr;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t *r = v + i * TX_MATCH_FIELDS;
            // Removal rewrites match numbers, the order's last key; the spans stay in order.
            const uint32_t *q = r - TX_MATCH_FIELDS;
            if (i > 0 && (q[TX_MATCH_FIRST_WORD] > r[TX_MATCH_FIRST_WORD] ||
                          (q[TX_MATCH_FIRST_WORD] == r[TX_MATCH_FIRST_WORD] &&
                           q[TX_MATCH_LAST_WORD] > r[TX_MATCH_LAST_WORD])))
                __builtin_trap();
            const bool kept = r[TX_MATCH_NUMBER] != TX_REMOVED && r[TX_MATCH_NUMBER] != TX_REMOVED_BY_PRIORITY;
            if (!kept)
                continue;
            if (overlap_policy && previous != nullptr && r[TX_MATCH_FIRST_WORD] <= previous[TX_MATCH_LAST_WORD])
                __builtin_trap();
            previous = r;
        }
        report(records, n, c, split);
    }
    free_dl_tab(records);
    free_dl_tab(backquotes);
    rm_tx_context(c, 0);
    return 0;
}

QV_FUZZ_SEEDS(tx_select)
{
    // Options, split, the table bytes, backquotes, records.
    const auto seed = [&](uint8_t options, uint8_t split, const std::string &table, const std::string &rest) {
        std::string bytes{static_cast<char>(options), static_cast<char>(split)};
        bytes += table;
        bytes.resize(2 + nb_fuzz_patterns * nb_fuzz_patterns, '\0');
        bytes += rest;
        sink.add(bytes);
    };
    const std::string none(nb_fuzz_patterns * nb_fuzz_patterns, '\0');
    // Two overlapping matches of one pattern under each match type, no policy.
    for (uint8_t type = 0; type < 3; type++)
        seed(type, 0x12, none, std::string("\0\2\4\0\1\0\3\6\0\1\1", 11));
    // Longest match and non-overlapping over 1-3 and 2-2.
    seed(0x04, 0x12, none, std::string("\0\1\3\0\1\0\2\2\1\1\1", 11));
    seed(0x08, 0x12, none, std::string("\0\1\3\0\1\0\2\2\1\1\1", 11));
    // A matrix ranking pattern 0 over 1, and a backquoted word.
    seed(0x54, 0x25, std::string("\0\4\0\2\0\0\0\0\0", 9), std::string("\1\3\1\3\0\1\0\1\1\1\1\4\5\2\1\2", 16));
    // Classifier matches over a converted text.
    seed(0x00, 0x43, none, std::string("\0\0\5\0\1\0\4\5\1\1\1", 11));
    // One priority per pattern, with analyses shown.
    seed(0x64, 0x33, std::string("\1\5\1", 3), std::string("\0\0\0\0\1\0\0\1\1\1\3\4\2\1\2", 15));
}
