// Japanese dictionary look-ups: walks of the word automaton along a text, the expansion of
// info strings into base forms, and the automaton listing.
#include "qvcjk/j_mdic/j_mdic_lookup.h"

#include "qvcjk/dic_walk.h"
#include "qvcjk/j_mdic/j_mdic.h"
#include "qvfs/core/fso.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

uint32_t prefixes(dl_tab *lengths, const uint16_t *text, uint32_t length, const j_mdic *d, dl_tab *infos,
                  bool direct)
{
    if (QV_FAILED(lengths != nullptr) || QV_FAILED(infos != nullptr) || QV_FAILED(d != nullptr) ||
        QV_FAILED(text != nullptr || length == 0))
        return 0;
    return dic_walker(d->dic, d->walk, !direct).prefixes(text, length, lengths, infos);
}

// The state type reached by the whole word, 0 when the word ends on no final state.
int32_t word_type(const uint16_t *word, const j_mdic *d)
{
    return dic_walker(d->dic, d->walk).word_type(word, uni_strlen_qvstd(word));
}

bool is_digit(uint16_t c)
{
    return c >= '0' && c <= '9';
}

// Expands info string info - 2 against the word into out (cleared first): per analysis the
// word less its last N characters and the analysis text, "," between analyses. The number
// of analyses, or 0 when out could not grow.
uint32_t expand_info(d_ustring *out, const uint16_t *word, const d_ustring *info)
{
    clear_d_ustring(out);
    const uint32_t word_length = uni_strlen_qvstd(word);
    const uint16_t *p = info->buff;
    const uint16_t *end = info->buff + info->length;
    uint32_t cut = 0;   // N: kept from one analysis to the next when a longer number is met
    uint32_t analyses = 0;
    for (;;) {
        if (p < end && is_digit(*p)) {
            const uint16_t *digits = p;
            while (p < end && is_digit(*p))
                p++;
            if (p - digits == 1)
                cut = *digits - '0';
        }
        for (uint32_t k = 0; k + cut < word_length; k++)
            if (!d_ustring_add_char(out, word[k]))
                return 0;
        while (p < end && *p != ',' && *p != '\n') {
            if (!d_ustring_add_char(out, *p))
                return 0;
            p++;
        }
        analyses++;
        if (p >= end || *p != ',')
            return analyses;
        if (!d_ustring_add_char(out, ','))
            return 0;
        p++;
    }
}

}  // namespace

uint32_t prefixes_in_num_j_mdic_fso_fast(dl_tab *lengths, const uint16_t *text, uint32_t length, const j_mdic *d,
                                         dl_tab *infos)
{
    return prefixes(lengths, text, length, d, infos, true);
}

uint32_t prefixes_in_num_j_mdic_fso(dl_tab *lengths, const uint16_t *text, uint32_t length, const j_mdic *d,
                                    dl_tab *infos)
{
    return prefixes(lengths, text, length, d, infos, false);
}

uint32_t j_longest_prefixes_ustring_fso(const uint16_t *text, uint32_t length, const j_mdic *d, uint32_t *info)
{
    if (info != nullptr)
        *info = 0;
    if (QV_FAILED(d != nullptr) || QV_FAILED(text != nullptr || length == 0))
        return 0;
    uint32_t longest = 0;
    dic_walker(d->dic, d->walk).words(text, length, [&](uint32_t j, int32_t type) {
        longest = j;
        if (info != nullptr)
            *info = static_cast<uint32_t>(type);
        return true;
    });
    return longest;
}

uint32_t morpho_analyze_j_mdic(d_ustring *out, const uint16_t *word, const j_mdic *d)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(word != nullptr) || QV_FAILED(d != nullptr))
        return 0;
    const int32_t type = word_type(word, d);
    // Type 1 and types past the table name no info string: the word has no analysis.
    if (type < 2 || static_cast<uint32_t>(type) - 2 >= d->nb_infos || d->infos[type - 2] == nullptr)
        return 0;
    return expand_info(out, word, d->infos[type - 2]);
}

int get_wddicinfo_j_state_ustring(d_ustring *out, const uint16_t *word, uint32_t info, const j_mdic *d)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(word != nullptr) || QV_FAILED(d != nullptr))
        return 0;
    const char *fixed = nullptr;
    switch (info) {
    case 0: fixed = "UNKN"; break;
    case CJK_SEG_ASCII:
    case CJK_SEG_FULL_LATIN: fixed = "ASCII"; break;
    case CJK_SEG_KATAKANA: fixed = "KATAKANA"; break;
    case CJK_SEG_HIRAGANA: fixed = "HIRAGANA"; break;
    case CJK_SEG_NUM: fixed = "NUM"; break;
    case CJK_SEG_UNKNOWN: fixed = "UNKNOWN"; break;
    default: break;
    }
    if (fixed != nullptr)
        return strcpy_ascii_d_ustring(out, fixed);
    clear_d_ustring(out);
    if (info < 2 || info - 2 >= d->nb_infos || d->infos[info - 2] == nullptr)
        return 1;
    return expand_info(out, word, d->infos[info - 2]) > 0 ? 1 : 0;
}

int display_dicjapanese_fso(FILE *file, fso *dic)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(dic != nullptr))
        return 0;
    if (!dic_walk_readable(dic))
        return 0;
    fso_trans_iterator iterator(dic);
    if (!iterator.ok())
        return 0;
    const uint32_t nb_states = nbStates_fsobject(dic);
    for (uint32_t s = 0; s < nb_states; s++) {
        if (fprintf(file, "[%d,%d]:", static_cast<int>(s), static_cast<int>(dic->slots.stateType(dic, s))) < 0)
            return 0;
        for (void *t = iterator.first(s); t != nullptr; t = iterator.next()) {
            const uint32_t label = dic_walk_label(dic, t);
            if (fprintf(file, "- %x -> %d,", label, static_cast<int>(dic->slots.arrStateX(dic, t))) < 0)
                return 0;
        }
        if (fputs("\n", file) < 0)
            return 0;
    }
    return 1;
}
