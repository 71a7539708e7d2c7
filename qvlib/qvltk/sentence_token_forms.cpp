// Sentence records seen as one joined string (with maps back to words and text offsets) and
// as a linear automaton, the forms that matchers and taggers walk.
#include <algorithm>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "zade/alph_o.h"

static const char no_path_text[] = "Cannot build a sentence path in this automaton.";
static const char year_letter[] = "_YEAR";

static const token *token_at(const sent_info *si, uint32_t index)
{
    return static_cast<const token *>(get_pointer_dp_tab(si->tokens)[index]);
}

// Sets cells from..to (inclusive) of table to value; the caller's offsets may be anything,
// so cells before 0 are skipped. false when the table could not grow.
static bool fill_cells(dl_tab *table, int64_t from, int64_t to, int32_t value)
{
    for (int64_t c = std::max<int64_t>(from, 0); c <= to; c++)
        if (set_at_dl_tab(table, static_cast<uint32_t>(c), value) == nullptr)
            return false;
    return true;
}

char *sent_info_to_flat_string_map(d_string *result, dl_tab *offset_to_word, dl_tab *flat_to_word, dl_tab *bounds,
                                   const sent_info *si, int32_t, const char *const *char_map)
{
    if (result == nullptr)
        return nullptr;
    // Measure once, grow once: a slash inside a word takes two bytes, a separator one.
    uint64_t needed = 1;
    for (uint32_t w = 0; w < si->nb_words; w++)
        needed += 2 * last_c_d_string(token_at(si, w)->text) + 1;
    clear_d_string(result);
    if (!d_string_adjust_size(result, needed))
        return nullptr;
    char *out = result->buff;
    uint64_t length = 0;
    int64_t flat_written = 0;   // last flat cell given a word; cell 0 is never written
    for (uint32_t w = 0; w < si->nb_words; w++) {
        const token *t = token_at(si, w);
        if (w > 0)
            out[length++] = '/';
        const auto *bytes = reinterpret_cast<const unsigned char *>(get_buff_d_string(t->text));
        const uint64_t n = last_c_d_string(t->text);
        for (uint64_t i = 0; i < n; i++) {
            const unsigned char b = bytes[i];
            if (b == '/') {
                // The separator must stay unambiguous.
                out[length++] = ' ';
                out[length++] = 's';
            } else if (char_map != nullptr && char_map[b] != nullptr) {
                out[length++] = char_map[b][0];
            } else {
                out[length++] = static_cast<char>(b);
            }
        }
        const auto word = static_cast<int32_t>(w);
        if (bounds != nullptr &&
            (set_at_dl_tab(bounds, 2 * w, t->start) == nullptr || set_at_dl_tab(bounds, 2 * w + 1, t->end) == nullptr))
            return nullptr;
        if (offset_to_word != nullptr) {
            // Bytes between two words belong to the one before them; those before the
            // first word to the first.
            int64_t from = 0;
            if (w > 0) {
                const int64_t gap = static_cast<int64_t>(token_at(si, w - 1)->end) + 1;
                if (!fill_cells(offset_to_word, gap, static_cast<int64_t>(t->start) - 1, word - 1))
                    return nullptr;
                from = t->start;
            }
            if (!fill_cells(offset_to_word, from, t->end, word))
                return nullptr;
        }
        if (flat_to_word != nullptr) {
            if (!fill_cells(flat_to_word, flat_written + 1, static_cast<int64_t>(length), word))
                return nullptr;
            flat_written = static_cast<int64_t>(length);
        }
    }
    out[length] = '\0';
    result->length = length;
    return result->buff;
}

char *sent_info_to_flat_string(d_string *result, const sent_info *si, int32_t unused, const char *const *char_map)
{
    return sent_info_to_flat_string_map(result, nullptr, nullptr, nullptr, si, unused, char_map);
}

// The letter of text in the alphabet, added when new; QV_NONE when the alphabet refuses it.
static uint32_t letter_of(alph_o *alphabet, const char *text)
{
    return inAddString_alph_o(alphabet, text);
}

static int build_path(fso *f, const sent_info *si, bool with_years)
{
    const fso_slots &s = f->slots;
    if (s.clear == nullptr || s.getAlph == nullptr || s.addState == nullptr || s.addTrans == nullptr ||
        s.setStateType == nullptr || (s.spaceDim != nullptr && s.spaceDim(f) != 1)) {
        QV_RAISE(QV_ERR_ERROR, "%s", no_path_text);
        return 0;
    }
    s.clear(f);
    alph_o *alphabet = s.getAlph(f, 0);
    if (alphabet == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", no_path_text);
        return 0;
    }
    uint32_t year = QV_NONE;
    for (uint32_t i = 0; i < si->nb_words; i++) {
        const token *t = token_at(si, i);
        const uint32_t letter = letter_of(alphabet, f_token_word(t));
        if (letter == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "%s", no_path_text);
            return 0;
        }
        s.addState(f);
        s.addTrans(f, i, &letter, i + 1);
        const uint64_t n = last_c_d_string(t->text);
        if (with_years && t->case_type == CASE_STR_DIGIT && (n == 2 || n == 4)) {
            if (year == QV_NONE && (year = letter_of(alphabet, year_letter)) == QV_NONE) {
                QV_RAISE(QV_ERR_ERROR, "%s", no_path_text);
                return 0;
            }
            s.addTrans(f, i, &year, i + 1);
        }
    }
    s.setStateType(f, s.addState(f), FSO_FINAL);
    return 1;
}

int to_flat_fso_sent_info(fso *f, const sent_info *si)
{
    return build_path(f, si, false);
}

int to_fso_sent_info(fso *f, const sent_info *si)
{
    return build_path(f, si, true);
}
