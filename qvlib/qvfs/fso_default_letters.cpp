// Default letters through the fso slots: props hold them.
#include "qvfs/fso_default_letters.h"

#include <array>
#include <string>
#include <vector>

#include "qvfs/fso.h"
#include "qvfs/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t CHAR_LETTERS = 256;

// Marks the letters that the transitions of f carry on the listed bands (those f has).
void mark_used(std::array<bool, CHAR_LETTERS> &used, fso *f, uint32_t n, const uint32_t *bands)
{
    const uint32_t dim = f->slots.spaceDim(f);
    std::vector<uint32_t> labels(dim);
    fso_trans_iterator holder(f);
    if (!holder.ok())
        return;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = holder.first(s); t != nullptr; t = holder.next()) {
            f->slots.labelsX(f, labels.data(), holder.get());
            for (uint32_t i = 0; i < n; i++)
                if (bands[i] < dim && labels[bands[i]] < CHAR_LETTERS)
                    used[labels[bands[i]]] = true;
        }
}

std::string candidate_text(uint32_t k)
{
    if (k == 0)
        return "D";
    if (k == 1)
        return "<D>";
    return "<D" + std::string(k - 1, '?');
}

}   // namespace

void sets_default_char(fso *f, uint32_t band, uint32_t n, const uint32_t *bands, uint32_t letter)
{
    props *p = f->slots.props(f);
    p->default_band = band;
    // Each band is reset first, so a band left out of the list does not keep a default letter from
    // an earlier call.
    for (uint32_t b = 0; b < p->dim; b++)
        p->defaults[b] = QV_NONE;
    for (uint32_t i = 0; i < n; i++)
        if (bands[i] < p->dim)
            p->defaults[bands[i]] = letter;
}

void create_default_symbol_if_absent_avoiding_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands,
                                                  fso *letters)
{
    props *p = f->slots.props(f);
    if (p->default_band != QV_NONE)
        return;
    // Checked before anything changes, and it also keeps the epsilon lookups by band below inside
    // the props' dim bands.
    for (uint32_t i = 0; i < n; i++)
        if (bands[i] >= p->dim) {
            QV_RAISE(QV_ERR_ERROR, "band_with_default[%d]=%d is greater than dim-1=%d", static_cast<int>(i),
                     static_cast<int>(bands[i]), static_cast<int>(p->dim) - 1);
            return;
        }
    alph_o *a = f->slots.getAlph != nullptr ? f->slots.getAlph(f, band) : nullptr;
    uint32_t letter = QV_NONE;
    if (a != nullptr && a->type == ALPH_CHAR) {
        std::array<bool, CHAR_LETTERS> used{};
        mark_used(used, f, n, bands);
        if (letters != nullptr && letters != f)
            mark_used(used, letters, n, bands);
        // An epsilon letter is reserved even when no transition carries it, otherwise one letter
        // would have two meanings on that band.
        for (uint32_t i = 0; i < n; i++)
            if (p->epsilon[bands[i]] < CHAR_LETTERS)
                used[p->epsilon[bands[i]]] = true;
        // Runs from 255 down to 0 inclusive: with 255 and 254 marked it takes 253. If all 256 are
        // marked, letter stays QV_NONE and the error below is raised.
        for (uint32_t l = CHAR_LETTERS; l-- > 0;)
            if (!used[l]) {
                letter = l;
                break;
            }
        if (letter == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "I can't find any unused symbol to create a default symbol.\n");
            return;
        }
    } else if (a != nullptr && a->type == ALPH_DICTIONARY) {
        // Only a text the dictionary lacks is added, so the chosen letter is a new word: when "D"
        // and "<D>" are known, k = 2 adds "<D?". The dictionary itself grows by that word. The k
        // limit ends the search when candidates keep being known or adding keeps failing.
        for (uint32_t k = 0; letter == QV_NONE; k++) {
            const std::string text = candidate_text(k);
            if (inString_alph_o(a, text.c_str(), nullptr) == QV_NONE)
                letter = inAddString_alph_o(a, text.c_str());
            if (letter == QV_NONE && k > 1000) {
                QV_RAISE(QV_ERR_ERROR, "I can't find any unused symbol to create a default symbol.\n");
                return;
            }
        }
    } else {
        QV_RAISE(QV_ERR_ERROR, "Unknown alphabet type.\n");
        return;
    }
    sets_default_char(f, band, n, bands, letter);
}

void create_default_symbol_if_absent_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands)
{
    // Passing f as letters adds no condition, as the other function scans f once and skips letters
    // when it is the same object.
    create_default_symbol_if_absent_avoiding_fso(f, band, n, bands, f);
}
