// known_sequence_tag: the known sequences are matched once over the whole text; their words'
// stored parts are keyed by the words' byte spans, so each token finds its part in one
// look-up. The stored data comes from a built file: every part and number read from it is
// checked before use, and a mismatch is a warning, never the end of the call.
#include "qvcjk/dtagger/known_sequence_tag.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger_result.h"
#include "qvfs/algo/fso_match.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/edit_distance.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kNoMemory[] = "Unable to allocate memory for the known-sequence tagging";
constexpr uint32_t kHashPerMatch = 10;   // requested table room per match

// A word's span: its first byte and one past its last.
uint64_t span_key(uint32_t start, uint32_t end_past)
{
    return (static_cast<uint64_t>(start) << 32) | end_past;
}

// The pieces of bytes between single blanks, with their offsets; an empty piece between two
// blanks counts, an empty last piece does not.
void cut_at_blanks(std::vector<std::string_view> &pieces, std::vector<uint32_t> *starts, const char *bytes,
                   uint32_t n, uint32_t base)
{
    pieces.clear();
    if (starts != nullptr)
        starts->clear();
    uint32_t from = 0;
    for (uint32_t p = 0; p < n; p++) {
        if (bytes[p] != ' ')
            continue;
        pieces.emplace_back(bytes + from, p - from);
        if (starts != nullptr)
            starts->push_back(base + from);
        from = p + 1;
    }
    if (from < n) {
        pieces.emplace_back(bytes + from, n - from);
        if (starts != nullptr)
            starts->push_back(base + from);
    }
}

// The stored parts of every word inside a known sequence of text, keyed by span.
using part_table = std::unordered_map<uint64_t, std::string_view>;

void record_sequences(part_table &parts, const char *text, uint32_t text_length, fso *words, const d_strings *infos,
                      dl_tab *pairs, dl_tab *values)
{
    const uint32_t nb = match_string_fso_with_info(pairs, values, text, words, MATCH_ALL);
    if (nb == 0)
        return;
    parts.reserve(static_cast<size_t>(nb) * kHashPerMatch);
    const uint32_t nb_infos = infos != nullptr ? get_nb_strings_d_strings(infos) : 0;
    std::vector<std::string_view> word_pieces, part_pieces;
    std::vector<uint32_t> word_starts;
    for (uint32_t m = 0; m < nb; m++) {
        const uint32_t first = get_at_dl_tab(pairs, 2 * m);
        const uint32_t last = get_at_dl_tab(pairs, 2 * m + 1);
        if (first > last || last >= text_length)
            continue;
        cut_at_blanks(word_pieces, &word_starts, text + first, last - first + 1, first);
        // Key n ends in a state of type n + 1; a type outside the table names no line.
        const uint32_t type = get_at_dl_tab(values, m);
        const char *line = type >= 1 && type - 1 < nb_infos ? get_at_d_strings(nullptr, infos, type - 1) : nullptr;
        if (line != nullptr)
            cut_at_blanks(part_pieces, nullptr, line, static_cast<uint32_t>(strlen(line)), 0);
        else
            part_pieces.clear();
        if (word_pieces.size() != part_pieces.size())
            QV_RAISE(QV_ERR_WARNING, "e:02394305309");
        const size_t paired = std::min(word_pieces.size(), part_pieces.size());
        for (size_t w = 0; w < paired; w++) {
            const std::string_view part = part_pieces[w];
            if (part.empty() || part[0] == '/')
                continue;   // no stored analysis: the word goes to the dictionary
            const uint32_t start = word_starts[w];
            parts[span_key(start, start + static_cast<uint32_t>(word_pieces[w].size()))] = part;
        }
    }
}

// The analysis choice picks its index among count analyses of word.
uint32_t choose_analysis(const d_strings *roots, uint32_t count, const char *word, root_choice choice,
                         editd_float_engine *engine)
{
    uint32_t best = 0, best_distance = 0;
    size_t best_length = 0;
    for (uint32_t k = 0; k < count; k++) {
        const char *root = get_at_d_strings(nullptr, roots, k);
        const size_t length = root != nullptr ? strlen(root) : 0;
        if (choice == root_choice::longest_root) {
            if (k == 0 || length > best_length) {
                best = k;
                best_length = length;
            }
            continue;
        }
        const float d = edit_distance_float_buff(root != nullptr ? root : "", word, engine, NEAREST_ROOT_DROP_COST,
                                                 NEAREST_ROOT_ADD_COST, NEAREST_ROOT_SUBSTITUTE_COST);
        // Cut to an unsigned integer; a matrix that could not grow (-1) counts as the farthest.
        const uint32_t distance = d < 0 ? UINT32_MAX : static_cast<uint32_t>(d);
        if (k == 0 || distance < best_distance || (distance == best_distance && length > best_length)) {
            best = k;
            best_distance = distance;
            best_length = length;
        }
    }
    return best;
}

}   // namespace

uint32_t tag_known_sequences(dtagger_result *result, const char *text, tokenizer_o *tokenizer, fso *words,
                             const d_strings *infos, const mdic_o *dic, root_choice choice)
{
    if (result == nullptr)
        return 0;
    if (text == nullptr || set_original_string_dtagger_result(result, text) == 0 || tokenizer == nullptr)
        return result->nb_results;
    dl_tab *pairs = init_dl_tab(64);
    dl_tab *values = init_dl_tab(32);
    d_strings *roots = init_d_strings(16);
    d_strings *tags = init_d_strings(16);
    editd_float_engine *engine = choice == root_choice::nearest_root ? init_editd_float_engine(32, 32) : nullptr;
    const bool ready = pairs != nullptr && values != nullptr && roots != nullptr && tags != nullptr &&
                       (choice != root_choice::nearest_root || engine != nullptr);
    try {
        part_table parts;
        if (ready && words != nullptr)
            record_sequences(parts, text, static_cast<uint32_t>(strlen(text)), words, infos, pairs, values);
        held_token held(tokenizer);
        token *t = ready ? held.get() : nullptr;
        std::string root, tag;
        for (token *k = t != nullptr ? first_token_tokenizer_o(tokenizer, t, text) : nullptr; k != nullptr;
             k = next_token_tokenizer_o(tokenizer, t, text)) {
            const char *word = get_buff_d_string(k->text);
            const auto stored = parts.empty() ? parts.end()
                                              : parts.find(span_key(static_cast<uint32_t>(k->start),
                                                                    static_cast<uint32_t>(k->end) + 1));
            int added;
            if (stored != parts.end()) {
                const std::string_view part = stored->second;
                const size_t slash = part.find('/');
                if (slash == std::string_view::npos) {
                    QV_RAISE(QV_ERR_WARNING, "err:03295643");
                    root.assign(part);
                    tag.clear();
                } else {
                    root.assign(part.substr(0, slash));
                    tag.assign(part.substr(slash + 1));
                }
                added = add_dtagger_result(result, k->start, k->end, tag.c_str(), root.c_str(), word);
            } else {
                clear_d_strings(roots);
                clear_d_strings(tags);
                const uint32_t count = dic != nullptr ? get_roots_mdic_o(roots, tags, word, dic) : 0;
                if (count == 0) {
                    added = add_dtagger_result(result, k->start, k->end, token_class_of_token_dtagger(k), word, word);
                } else {
                    const uint32_t c = choose_analysis(roots, count, word, choice, engine);
                    const char *chosen_tag = get_at_d_strings(nullptr, tags, c);
                    tag.assign(chosen_tag != nullptr ? chosen_tag : "");
                    tag.resize(std::min(tag.find('.'), tag.size()));
                    const char *chosen_root = get_at_d_strings(nullptr, roots, c);
                    added = add_dtagger_result(result, k->start, k->end, tag.c_str(),
                                               chosen_root != nullptr ? chosen_root : "", word);
                }
            }
            if (added == 0)
                break;   // memory error raised; the results so far stay
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
    }
    free_dl_tab(pairs);
    free_dl_tab(values);
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    free_editd_float_engine(engine);
    return result->nb_results;
}
