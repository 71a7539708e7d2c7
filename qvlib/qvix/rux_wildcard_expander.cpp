// rux_wildcard_expander: precomputed wildcard expansions stored as P.expo.
#include "qvix/rux_wildcard_expander.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvfs/core/prune.h"
#include "qvix/rux.h"
#include "qvix/rux_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pcre_matcher.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/tsort.h"

namespace {

// Keeps a set of words as an automaton: it is built from a word list or read from a file, joined
// with another, saved, and asked for the words that a star pattern matches. Records come out of
// one helper that takes over the automaton, and a holder count decides which release frees them.
// The regular-expression entry points use no such record: they walk the index's word tables and
// return term numbers.
constexpr uint64_t SORT_CHUNK = 10000000;
constexpr uint32_t DICT_BLOCK = 65536;

// Takes over the automaton even on failure, when it is freed here, so callers return the result
// directly and clean up nothing.
rux_wildcard_expander *holding(fso *automaton, int32_t count)
{
    rux_wildcard_expander *expander = init_rux_wildcard_expander();
    if (expander == nullptr) {
        rm_fsobject(automaton);
        return nullptr;
    }
    expander->automaton = automaton;
    expander->count = count;
    return expander;
}

// Words with these prefixes are left out of pattern expansion. The comparison is case-sensitive.
bool is_boolean_term(const char *word)
{
    return std::strncmp(word, "stbt-", 5) == 0 || std::strncmp(word, "xybt-", 5) == 0;
}

// Word numbers run on from one table to the next, so each table's own count is needed.
uint32_t nb_ids_of(const rux_alph *table)
{
    // One parent level is added: 40 own ids over a parent with 100 give 140.
    return table->nb_ids + (table->parent != nullptr ? table->parent->nb_ids : 0);
}

}   // namespace

rux_wildcard_expander *init_rux_wildcard_expander()
{
    auto *expander = static_cast<rux_wildcard_expander *>(qv_alloc0(sizeof(rux_wildcard_expander)));
    return expander;
}

// A call with an owner other than the recorded one does nothing. Otherwise a count of 2 or more
// drops by one, and a count of 0 or 1 frees the automaton and then the record.
void rm_rux_wildcard_expander(rux_wildcard_expander *expander, int32_t owner)
{
    if (expander == nullptr || owner != expander->owner)
        return;
    if (expander->count < 2) {
        rm_fsobject(expander->automaton);
        qv_free(expander);
        return;
    }
    expander->count--;
}

rux_wildcard_expander *build_from_word_list_rux_wildcard_expander(const char *path)
{
    const std::string sorted = std::string(path) + ".a0";
    // The sorted copy goes to the path plus ".a0", and the dictionary is built from that copy.
    // Zero means success here, while set_file_dicnum_builder below reports success as nonzero.
    if (t_sort(path, sorted.c_str(), TSORT_MODE_BYTES, 0, 1, SORT_CHUNK) != 0)
        return nullptr;
    dicnum_builder *builder = init_dicnum_builder();
    if (builder == nullptr)
        return nullptr;
    at_l13 *dictionary = nullptr;
    set_sep_dicnum_builder(builder, ',');
    set_block_size_dicnum_builder(builder, DICT_BLOCK);
    set_fixed_type_dicnum_builder(builder, DICT_WORD);
    set_save_ram_dicnum_builder(builder, 0);
    if (set_file_dicnum_builder(builder, sorted.c_str()) != 0)
        dictionary = dicnum_aut_new(builder);
    // Released before the result is checked, so success and failure both pass through here.
    rm_dicnum_builder(builder, 0);
    if (dictionary == nullptr)
        return nullptr;
    fso *automaton = at_l13_to_fsobject(dictionary);
    if (automaton == nullptr) {
        // Only a failed conversion leaves the dictionary to be freed here; after success it is not
        // touched again.
        free_at_l13(dictionary);
        return nullptr;
    }
    return holding(automaton, 0);
}

// The order type, version, automaton must match read_rux_wildcard_expander. The ferror check also
// catches a stream error left by an earlier write.
int write_rux_wildcard_expander(FILE *file, const rux_wildcard_expander *expander)
{
    if (qv_write_int32_t(file, RUX_EXPANDER_TYPE) == 0 || qv_write_int32_t(file, RUX_EXPANDER_VERSION) == 0)
        return 0;
    return write_fso_stream(file, expander->automaton) != 0 && ferror(file) == 0 ? 1 : 0;
}

int save_rux_wildcard_expander(const char *path, const rux_wildcard_expander *expander)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    // The type is written twice, once in the file header and once in the record, because loading
    // checks the header before it hands the stream to the record reader.
    const int written = write_file_type(file, RUX_EXPANDER_FILE_VERSION, RUX_EXPANDER_TYPE) != 0 &&
        write_rux_wildcard_expander(file, expander) != 0;
    // Closed before the results are combined, so a failed write still closes the file and a failed
    // close still fails the save.
    const int closed = p_fclose_rux(file) == 0;
    return written && closed ? 1 : 0;
}

rux_wildcard_expander *read_rux_wildcard_expander(FILE *file)
{
    int32_t value = 0;
    if (qv_try_read_int32_t(file, &value) == 0 || value != RUX_EXPANDER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    if (qv_try_read_int32_t(file, &value) == 0 || value != RUX_EXPANDER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    fso *automaton = read_fsobject(file);
    if (automaton == nullptr)
        return nullptr;
    return holding(automaton, 1);
}

rux_wildcard_expander *load_rux_wildcard_expander(const char *path)
{
    FILE *file = fopen(path, "rb");
    // A file that cannot be opened gives null without raising an error, unlike one of the wrong
    // type.
    if (file == nullptr)
        return nullptr;
    int32_t version = 0;
    rux_wildcard_expander *expander = nullptr;
    if (read_file_type(file, &version) != RUX_EXPANDER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.\n", path);
    else
        expander = read_rux_wildcard_expander(file);
    p_fclose_rux(file);
    return expander;
}

uint32_t expand_string_rux_wildcard_expander(d_strings *out, const char *pattern, uint32_t limit,
                                             rux_wildcard_expander *expander)
{
    if (expander == nullptr || expander->automaton == nullptr || limit == 0)
        return 0;
    std::string lowered = pattern;
    for (char &c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    d_string *words = init_d_string(1);
    if (words == nullptr)
        return 0;
    uint32_t added = 0;
    if (star_word_fsobject(words, lowered.c_str(), expander->automaton) != 0) {
        const char *text = get_buff_d_string(words);
        const char *end = text + words->length;
        // The matches arrive as one newline-separated text. The limit counts words added, not
        // lines read: "ab\n\ncd" with limit 5 skips the blank line and returns 2.
        while (text < end && added < limit) {
            const char *line_end = static_cast<const char *>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
            if (line_end == nullptr)
                line_end = end;
            if (line_end > text) {
                // If adding fails, the words already added stay in out and are counted in the
                // result.
                if (d_strings_add_str_with_length(out, text, static_cast<uint32_t>(line_end - text)) == 0)
                    break;
                added++;
            }
            text = line_end + 1;
        }
    }
    free_d_string(words);
    return added;
}

// With one side null the other record itself comes back, not a copy, and both holders must release
// it: a count of 0 becomes 2, the first release makes it 1, the second frees it. With both present
// the result is a new record, and the counts of a and b do not change.
rux_wildcard_expander *union_rux_wildcard_expander(rux_wildcard_expander *a, rux_wildcard_expander *b)
{
    if (a == nullptr || b == nullptr) {
        rux_wildcard_expander *other = a != nullptr ? a : b;
        // A built record counts 0 for its one holder, a read one 1: either way the release
        // frees below 2, so the second holder must bring the count to 2.
        if (other != nullptr)
            other->count = std::max(other->count, 1) + 1;
        return other;
    }
    fso *united = union_fso(a->automaton, b->automaton);
    if (united == nullptr)
        return nullptr;
    gmnm_fso(united, 0, nullptr, nullptr, nullptr);
    fso *pruned = prune_fso(united, PRUNE_INTO_RESULT);
    // The result lives in pruned from here, so the intermediate automaton goes whether or not
    // pruning worked.
    rm_fsobject(united);
    if (pruned == nullptr)
        return nullptr;
    return holding(pruned, 1);
}

uint32_t pcre_expand_string_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index, rux_engine *engine)
{
    (void)engine;   // the maximum and the matcher are not the engine's yet
    return pcre_expand_string_limit_rux_wildcard_expander(out, pattern, index, RUX_MAX_WILDCARD_EXPANSIONS);
}

// Writes matching term numbers to out from index 0 and returns how many are valid. Callers must go
// by that number, not the table's size: a refused pattern returns 0 but leaves the slots already
// written.
uint32_t pcre_expand_string_limit_rux_wildcard_expander(dl_tab *out, const char *pattern, rux *index,
                                                        uint32_t limit)
{
    const rux_alph *tables[2] = {nullptr, nullptr};
    if (index->kind != RUX_SET) {
        tables[0] = index->alph;
    } else if (index->nb_components == 1) {
        tables[0] = index->components[0]->alph;
    } else if (index->nb_components == 2) {
        // A main index with its builder: the builder's table sits over the main one.
        const rux_alph *main = index->components[0]->alph;
        tables[0] = main != nullptr ? main->parent : nullptr;
        tables[1] = index->components[1]->alph;
    } else {
        QV_RAISE(QV_ERR_ERROR,
                 "pcre_expand_string_to_term_ids_rux_wildcard_expander: only main/builder index set is supported");
        return 0;
    }
    pcre_matcher *matcher = init_pcre_matcher(pattern);
    if (matcher == nullptr)
        return 0;
    // The pattern comes from a request: bounded, so that one query cannot take a worker's
    // time or stack.
    set_request_limits_pcre_matcher(matcher);
    uint32_t found = 0;
    // Offset of the current table's ids: after a first table with 100 ids, id 5 of the second is
    // reported as 105. An absent table adds nothing.
    uint32_t base = 0;
    bool too_complex = false;
    if (matcher->code != nullptr) {
        for (const rux_alph *table : tables) {
            if (table == nullptr || too_complex)
                continue;
            const uint32_t n = nb_ids_of(table);
            // found carries over between tables, so the limit covers both together.
            for (uint32_t id = 0; id < n && found < limit; id++) {
                const char *word = get_string_rux_alph(table, id);
                // A skipped word still uses up its id, so later numbers do not shift.
                if (word == nullptr || is_boolean_term(word))
                    continue;
                // Zero means either no match or a match given up at its limits, so the two must be
                // told apart here.
                if (match_pcre_matcher(matcher, nullptr, word, 0) == 0) {
                    // Every later word would spend the whole budget again: the term is refused.
                    if (limit_hit_pcre_matcher(matcher) != 0) {
                        // The break leaves only this table's loop; the flag makes the outer loop
                        // pass over the next table.
                        too_complex = true;
                        break;
                    }
                    continue;
                }
                if (dl_tab_adapt_size(out, found + 1) == 0)
                    break;
                set_at_dl_tab(out, found++, static_cast<int32_t>(base + id));
            }
            base += n;
        }
    }
    if (too_complex) {
        // Raised before the matcher is freed, since the message is fetched from it.
        QV_RAISE(QV_ERR_ERROR, "%s\n", get_error_pcre_matcher(matcher));
        found = 0;
    }
    free_pcre_matcher(matcher);
    return found;
}
