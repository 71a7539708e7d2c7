// np_expressions: the tag string with its map from blank offsets to result indexes, the
// match, and the phrases of the accepted matches; the grammar built from an expressions file.
#include "qvcjk/np_expressions.h"

#include <new>
#include <string>
#include <vector>

#include "qvcjk/dtagger_result.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

const char kNoMemory[] = "Unable to allocate memory for the noun-phrase extraction";

// The tag string and, at the offset of each of its blanks, the index of the first result of
// the token that follows (the number of results at the final blank); QV_NONE elsewhere.
// false after "mismatch start end position".
bool build_tag_string(std::string &tags, std::vector<uint32_t> &first_at, const dtagger_result *result)
{
    bool any_token = false;
    int32_t token_start = 0, token_end = 0;
    for (uint32_t i = 0; i < result->nb_results; i++) {
        const int32_t start = get_char_start_pos_dtagger_result(result, i);
        const int32_t end = get_char_end_pos_dtagger_result(result, i);
        if (any_token && start == token_start && end == token_end) {
            tags += '/';
        } else if (any_token && (start == token_start || end == token_end)) {
            QV_RAISE(QV_ERR_WARNING, "mismatch start end position");
            return false;
        } else {
            first_at.resize(tags.size(), QV_NONE);
            first_at.push_back(i);
            tags += ' ';
            any_token = true;
            token_start = start;
            token_end = end;
        }
        tags += get_tag_name_dtagger_result(result, i);
    }
    first_at.resize(tags.size(), QV_NONE);
    first_at.push_back(result->nb_results);
    tags += ' ';
    return true;
}

// The roots of results first through last joined by "#", and the tagged text they cover.
void phrase_of(std::string &roots, d_string *text, const dtagger_result *result, uint32_t first, uint32_t last)
{
    roots.clear();
    for (uint32_t i = first; i <= last; i++) {
        if (i > first)
            roots += '#';
        roots += get_root_dtagger_result(result, i);
    }
    const d_string *input = get_original_string_dtagger_result(result);
    const int32_t from = get_char_start_pos_dtagger_result(result, first);
    const int32_t to = get_char_end_pos_dtagger_result(result, last);
    // Positions come from the member's tagging; bytes outside the text give an empty phrase text.
    if (from < 0 || to < from || static_cast<uint64_t>(to) >= input->length ||
        memcpy_d_string(text, input->buff + from, static_cast<uint64_t>(to - from) + 1) == 0)
        clear_d_string(text);
}

}   // namespace

uint32_t extract_np_expressions(dtagger_result *result, fso *np_grammar)
{
    if (result == nullptr)
        return 0;
    if (np_grammar == nullptr || result->nb_results == 0)
        return result->nb_nps;
    dl_tab *matches = init_dl_tab(64);
    d_string *text = init_d_string(64);
    if (matches == nullptr || text == nullptr) {
        free_dl_tab(matches);
        free_d_string(text);
        return result->nb_nps;
    }
    try {
        std::string tags, roots;
        std::vector<uint32_t> first_at;
        if (build_tag_string(tags, first_at, result)) {
            const uint32_t n = match_string_fso(matches, tags.c_str(), np_grammar, MATCH_LONGEST);
            bool accepted_any = false;
            uint32_t kept_last = 0;
            for (uint32_t k = 0; k < n; k++) {
                const auto from = static_cast<uint32_t>(get_at_dl_tab(matches, 2 * k));
                const auto to = static_cast<uint32_t>(get_at_dl_tab(matches, 2 * k + 1));
                // Only matches from blank to blank name whole tokens.
                if (from >= first_at.size() || to >= first_at.size() || first_at[from] == QV_NONE ||
                    first_at[to] == QV_NONE)
                    continue;
                const uint32_t first = first_at[from];
                if (first_at[to] <= first) {
                    QV_RAISE(QV_ERR_WARNING, "np match postion mismatch");
                    continue;
                }
                const uint32_t last = first_at[to] - 1;
                if (accepted_any && first <= kept_last)
                    continue;   // overlaps the phrase accepted before
                phrase_of(roots, text, result, first, last);
                const int32_t start = get_char_start_pos_dtagger_result(result, first);
                const int32_t end = get_char_end_pos_dtagger_result(result, last);
                if (add_np_dtagger_result(result, text->buff, roots.c_str(), start, end, first, last) == 0)
                    break;   // memory error raised
                accepted_any = true;
                kept_last = last;
            }
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
    }
    free_dl_tab(matches);
    free_d_string(text);
    return result->nb_nps;
}

void noncapturing_groups_np(std::string &out, const char *expression)
{
    out.clear();
    if (expression == nullptr)
        return;
    bool in_class = false;
    for (const char *p = expression; *p != '\0'; p++) {
        const char c = *p;
        out += c;
        if (c == '\\') {
            if (p[1] != '\0')
                out += *++p;
        } else if (in_class) {
            in_class = c != ']';
        } else if (c == '[') {
            in_class = true;
        } else if (c == '(' && p[1] != '?') {
            // The compiler's capture markers are letters the plain matcher never reads, so a
            // capturing group would only ever match its empty way round.
            out += "?:";
        }
    }
}

namespace {

// An automaton with one non-final start state: the grammar of a file without expressions.
fso *empty_grammar()
{
    at_l13 *a = init_at_l13(1);
    fso *f = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    if (f == nullptr) {
        if (a != nullptr)
            free_at_l13(a);
        return nullptr;
    }
    addState_fsobject(f);
    return f;
}

}   // namespace

fso *build_np_grammar(const char *path)
{
    FILE *in = path != nullptr ? fopen(path, "r") : nullptr;
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open the noun-phrase expressions %s", path != nullptr ? path : "(null)");
        return nullptr;
    }
    // Some steps of the union hand back a part of their result when memory runs out; a build
    // during which any request was refused gives no grammar rather than a part of one.
    const uint64_t refused = qv_refused_allocations();
    d_string *line = init_d_string(100);
    treg_engine *engine = init_treg_engine();
    fso *grammar = nullptr;
    bool failed = line == nullptr || engine == nullptr;
    try {
        std::string expression;
        uint32_t counter = 0;
        while (!failed && d_string_fgets(line, in)) {
            const char *text = get_buff_d_string(line);
            if (text[0] == '\0')
                continue;
            noncapturing_groups_np(expression, text);
            fso *next = regex_to_fso_treg(expression.c_str(), nullptr, nullptr, engine);
            if (next == nullptr) {
                QV_RAISE(QV_ERR_ERROR, "regex error: %s", text);
                failed = true;
                break;
            }
            if (grammar == nullptr) {
                grammar = next;
            } else {
                fso *united = union_fso(grammar, next);
                rm_fsobject(grammar);
                rm_fsobject(next);
                grammar = united;
                if (grammar == nullptr) {
                    failed = true;
                    break;
                }
            }
            if (counter < TREG_MINIMISE_EVERY) {
                counter++;
            } else {
                gmnm_fso(grammar, 1, nullptr, nullptr, nullptr);
                fso *pruned = prune_fso(grammar, PRUNE_INTO_RESULT);
                if (pruned != nullptr) {
                    rm_fsobject(grammar);
                    grammar = pruned;
                }
                counter = 0;
            }
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "%s", kNoMemory);
        failed = true;
    }
    fclose(in);
    free_d_string(line);
    rm_treg_engine(engine, 0);
    if (!failed && grammar == nullptr)
        grammar = empty_grammar();
    if (grammar != nullptr && grammar->type == FSO_AT_L13 && !failed) {
        fso *direct = at_l13_fso_to_at_dir_13_fso(grammar);
        rm_fsobject(grammar);
        grammar = direct;   // only the byte-list form has a direct-access twin
    }
    if (failed || grammar == nullptr || qv_refused_allocations() != refused) {
        rm_fsobject(grammar);
        return nullptr;
    }
    return grammar;
}
