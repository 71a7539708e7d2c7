// korean_tag: building the Korean known-sequence tagger (word list, phrase patterns and
// exclusions, each optional), its tagging (known sequences first, any other word its longest
// dictionary root) and its noun phrases: the phrase patterns matched over the results' tags,
// with the words of an excluded sequence written as NOT_NP.
#include <new>
#include <string>
#include <vector>

#include "qvcjk/dtagger/known_sequence_tag.h"
#include "qvcjk/dtagger/korean_tagger.h"
#include "qvcjk/dtagger/word_list_build.h"
#include "qvfs/algo/fso_match.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_file.h"

namespace {

const char kNoMemory[] = "Unable to allocate memory for the Korean noun phrases";
const char kExcluded[] = "NOT_NP";

// Result i written between two slashes; map gets i at the offset of both slashes (QV_NONE
// elsewhere), so a match from slash to slash names its first and last result.
void append_between_slashes(std::string &line, std::vector<uint32_t> &map, const char *text, uint32_t i)
{
    map.resize(line.size(), QV_NONE);
    map.push_back(i);
    line += '/';
    line += text;
    map.resize(line.size(), QV_NONE);
    map.push_back(i);
    line += '/';
}

// Results covered by an exclusion: every one from the result at a match's first slash through
// the one at its last. Matches that do not begin and end on a slash cover nothing.
void mark_excluded(std::vector<bool> &excluded, const dtagger_result *result, fso *exclusions, dl_tab *pairs)
{
    std::string line;
    std::vector<uint32_t> map;
    for (uint32_t i = 0; i < result->nb_results; i++)
        append_between_slashes(line, map, get_word_dtagger_result(result, i), i);
    const uint32_t nb = match_string_fso(pairs, line.c_str(), exclusions, MATCH_ALL);
    for (uint32_t m = 0; m < nb; m++) {
        const uint32_t f = get_at_dl_tab(pairs, 2 * m), l = get_at_dl_tab(pairs, 2 * m + 1);
        if (f >= map.size() || l >= map.size() || map[f] == QV_NONE || map[l] == QV_NONE)
            continue;
        for (uint32_t i = map[f]; i <= map[l] && i < excluded.size(); i++)
            excluded[i] = true;
    }
}

// The phrases of the pattern matches over the tag string; their number.
uint32_t add_phrases(dtagger_result *result, const std::vector<bool> &excluded, fso *patterns, dl_tab *pairs)
{
    std::string line, roots;
    std::vector<uint32_t> start_at, end_at;   // at a result's opening and closing slash, its index
    for (uint32_t i = 0; i < result->nb_results; i++) {
        start_at.resize(line.size(), QV_NONE);
        start_at.push_back(i);
        line += '/';
        line += excluded[i] ? kExcluded : get_tag_name_dtagger_result(result, i);
        end_at.resize(line.size(), QV_NONE);
        end_at.push_back(i);
        line += '/';
    }
    const uint32_t nb = match_string_fso(pairs, line.c_str(), patterns, MATCH_LONGEST);
    const d_string *input = get_original_string_dtagger_result(result);
    d_string *text = init_d_string(64);
    if (text == nullptr)
        return 0;
    uint32_t added = 0;
    for (uint32_t m = 0; m < nb; m++) {
        const uint32_t f = get_at_dl_tab(pairs, 2 * m), l = get_at_dl_tab(pairs, 2 * m + 1);
        // A match that does not run from a result's opening slash to one's closing slash names no phrase.
        if (f >= start_at.size() || l >= end_at.size() || start_at[f] == QV_NONE || end_at[l] == QV_NONE ||
            end_at[l] < start_at[f])
            continue;
        const uint32_t first = start_at[f], last = end_at[l];
        const int32_t start = get_char_start_pos_dtagger_result(result, first);
        const int32_t end = get_char_end_pos_dtagger_result(result, last);
        roots.clear();
        for (uint32_t i = first; i <= last; i++) {
            if (i > first)
                roots += '#';
            roots += get_root_dtagger_result(result, i);
        }
        // The text's own length, not a measure of it per phrase; outside it, an empty phrase text.
        if (start < 0 || end < start || static_cast<uint64_t>(end) >= input->length ||
            memcpy_d_string(text, input->buff + start, static_cast<uint64_t>(end - start) + 1) == 0)
            clear_d_string(text);
        if (add_np_dtagger_result(result, get_buff_d_string(text), roots.c_str(), start, end, first, last) == 0)
            break;   // memory error raised
        added++;
    }
    free_d_string(text);
    return added;
}

}   // namespace

korean_tagger *build_korean_tagger(const char *dic_path, const char *tokenizer_path, const char *word_list_path,
                                   const char *pattern_list_path, const char *exclusion_list_path,
                                   const char *tmp_dir)
{
    if (dic_path == nullptr || tokenizer_path == nullptr)
        return nullptr;
    korean_tagger *tagger = init_korean_tagger();
    if (tagger == nullptr)
        return nullptr;
    tagger->mdic = load_mdic(dic_path);
    tagger->tokenizer = tagger->mdic != nullptr ? universal_load_tokenizer_o(tokenizer_path) : nullptr;
    const bool ok = tagger->tokenizer != nullptr && in_work_dir_word_list(tmp_dir, [&](const char *work) {
        if (word_list_path != nullptr &&
            build_sequences_word_list(&tagger->words, &tagger->infos, word_list_path, work, "words") != 1)
            return false;
        if (pattern_list_path != nullptr &&
            (tagger->np_patterns = build_lines_word_list(pattern_list_path, work, "patterns")) == nullptr)
            return false;
        return exclusion_list_path == nullptr ||
               (tagger->np_exclusions = build_lines_word_list(exclusion_list_path, work, "exclusions")) != nullptr;
    });
    if (!ok) {
        free_korean_tagger(tagger);
        return nullptr;
    }
    return tagger;
}

uint32_t tag_string_korean_tagger(dtagger_result *result, const char *text, const korean_tagger *tagger)
{
    if (tagger == nullptr)
        return result != nullptr ? result->nb_results : 0;
    return tag_known_sequences(result, text, tagger->tokenizer, tagger->words, tagger->infos,
                               get_mdic_o_korean_tagger(tagger), root_choice::longest_root);
}

uint32_t extract_np_string_korean_tagger(dtagger_result *result, const char *text, const korean_tagger *tagger)
{
    if (result == nullptr || tagger == nullptr)
        return 0;
    tag_string_korean_tagger(result, text, tagger);
    if (tagger->np_patterns == nullptr || result->nb_results == 0)
        return 0;
    dl_tab *pairs = init_dl_tab(64);
    if (pairs == nullptr)
        return 0;
    uint32_t found = 0;
    try {
        std::vector<bool> excluded(result->nb_results, false);
        if (tagger->np_exclusions != nullptr)
            mark_excluded(excluded, result, tagger->np_exclusions, pairs);
        found = add_phrases(result, excluded, tagger->np_patterns, pairs);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
    }
    free_dl_tab(pairs);
    return found;
}
