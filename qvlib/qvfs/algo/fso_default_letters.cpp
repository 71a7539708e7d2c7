// Default letters through the fso slots: props hold them.
#include "qvfs/algo/fso_default_letters.h"

#include <array>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Size of the table of used bytes; a letter number at or above it is not recorded there, since
// only bytes compete for a CHAR band.
constexpr uint32_t CHAR_LETTERS = 256;
constexpr uint32_t LONGEST_QUESTION = 99;

// Calls seen(letter) for the letter of every transition of f on each listed band f has.
template <typename Seen> void each_letter(fso *f, uint32_t n, const uint32_t *bands, Seen seen)
{
    const uint32_t dim = f->slots.spaceDim(f);
    // The extra slot keeps data() pointing at real storage even when f has no band.
    std::vector<uint32_t> labels(dim + 1);
    fso_trans_iterator holder(f);
    if (!holder.ok())
        return;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = holder.first(s); t != nullptr; t = holder.next()) {
            f->slots.labelsX(f, labels.data(), holder.get());
            // A listed band beyond f's is skipped, so the same list can be run over a second
            // automaton with fewer bands.
            for (uint32_t i = 0; i < n; i++)
                if (bands[i] < dim)
                    seen(labels[bands[i]]);
        }
}

// Both automata are walked to the end even after a hit, as each_letter has no early exit. The test
// against f keeps one automaton passed twice from being walked twice.
bool carried(fso *f, fso *letters, uint32_t n, const uint32_t *bands, uint32_t letter)
{
    bool found = false;
    auto seen = [&](uint32_t l) { found = found || l == letter; };
    each_letter(f, n, bands, seen);
    if (letters != nullptr && letters != f)
        each_letter(letters, n, bands, seen);
    return found;
}

// Chooses a letter without storing it: the props are only read, though a dictionary alphabet may
// gain an entry. letters, when given, is a second automaton whose transitions also rule letters
// out.
uint32_t find_letter(fso *f, uint32_t band, uint32_t n, const uint32_t *bands, fso *letters, bool highest)
{
    props *p = f->slots.props(f);
    for (uint32_t i = 0; i < n; i++)
        if (bands[i] >= p->dim)
            QV_RAISE(QV_ERR_ERROR,
                     "[%s,%d] error 1 find_potential_default_char\nband_with_default[%d]=%d is greater than dim-1=%d",
                     __FILE__, __LINE__, static_cast<int>(i), static_cast<int>(bands[i]),
                     static_cast<int>(p->dim) - 1);
    if (p->default_band != QV_NONE)
        QV_RAISE(QV_ERR_ERROR,
                 "[%s %d] error  0 find_potential_default_char\nThe input fso is supposed to have no default "
                 "character and whereas %d is already the default character band",
                 __FILE__, __LINE__, static_cast<int>(p->default_band));
    // A band out of range or a representation without alphabets gives null here, which ends at the
    // "Unknown alphabet type" error and letter 0.
    alph_o *a = band < p->dim && f->slots.getAlph != nullptr ? f->slots.getAlph(f, band) : nullptr;
    if (a != nullptr && a->type == ALPH_CHAR) {
        // One pass over the transitions fills the table, so testing a candidate byte costs a
        // lookup instead of another walk.
        std::array<bool, CHAR_LETTERS> used{};
        auto seen = [&](uint32_t l) {
            if (l < CHAR_LETTERS)
                used[l] = true;
        };
        each_letter(f, n, bands, seen);
        if (letters != nullptr && letters != f)
            each_letter(letters, n, bands, seen);
        // A default letter equal to an epsilon letter would make both meanings collide.
        for (uint32_t i = 0; i < n; i++)
            if (bands[i] < p->dim && p->epsilon[bands[i]] < CHAR_LETTERS)
                used[p->epsilon[bands[i]]] = true;
        // Letter 0 is not tried in either direction. With 255 and 254 used, the downward search
        // gives 253; if it finds nothing, the upward loop below finds nothing either and the
        // warning follows.
        if (highest) {
            for (uint32_t l = 255; l > 0; l--)
                if (!used[l])
                    return l;
        } else if (!used['?'])
            return '?';
        // Reached in the upward mode only when '?' is taken: with '?', 1 and 2 used, the answer is
        // 3. The loop stops at 254 because 255 is the fallback.
        for (uint32_t l = 1; l < 255; l++)
            if (!used[l])
                return l;
        QV_RAISE(QV_ERR_WARNING,
                 "[%s,%d] warning 1 find_potential_default_char.\nI can't find any unused symbol to create a "
                 "default ymbol.\n",
                 __FILE__, __LINE__);
        return 255;
    }
    if (a != nullptr && a->type == ALPH_DICTIONARY) {
        // A known "?" already spelled on a listed band is a real letter: a longer run of
        // question marks serves instead.
        for (uint32_t k = 1; k <= LONGEST_QUESTION; k++) {
            const std::string text(k, '?');
            const uint32_t known = inString_alph_o(a, text.c_str(), nullptr);
            if (known == QV_NONE)
                return inAddString_alph_o(a, text.c_str());
            if (!carried(f, letters, n, bands, known))
                return known;
        }
        QV_RAISE(QV_ERR_WARNING, "I can't find a default symbol shorter that 100, something is wrong.\n");
        return 0;
    }
    QV_RAISE(QV_ERR_ERROR, "Unknown alphabet type.\n");
    return 0;
}

}   // namespace

// Overwrites any earlier default setting without a check. With three bands, band 0, the list {0,
// 2} and letter 63, defaults becomes {63, QV_NONE, 63}. If band itself is not listed, its own
// default letter stays QV_NONE.
void sets_default_char(fso *f, uint32_t band, uint32_t n, const uint32_t *bands, uint32_t letter)
{
    props *p = f->slots.props(f);
    p->default_band = band;
    for (uint32_t b = 0; b < p->dim; b++)
        p->defaults[b] = QV_NONE;
    for (uint32_t i = 0; i < n; i++)
        if (bands[i] < p->dim)
            p->defaults[bands[i]] = letter;
}

uint32_t find_potential_default_char(fso *f, uint32_t band, uint32_t n, const uint32_t *bands)
{
    return find_letter(f, band, n, bands, nullptr, false);
}

namespace {

// Checks come first, then the sharing of alphabets, then the choice of the letter, and the props
// are written last, so a refused call leaves the default band unset.
void create_default(fso *f, uint32_t band, uint32_t n, const uint32_t *bands, fso *letters, bool highest)
{
    props *p = f->slots.props(f);
    if (p->default_band != QV_NONE)
        return;
    bool fits = band < p->dim;
    // The loop does not stop at the first bad band, so each one gets its own message before the
    // call gives up.
    for (uint32_t i = 0; i < n; i++)
        if (bands[i] >= p->dim) {
            QV_RAISE(QV_ERR_ERROR,
                     "[%s,%d] error 0 create_default_symbol_if_absent_fso\nband_with_default[%d]=%d is greater than "
                     "dim-1=%d",
                     __FILE__, __LINE__, static_cast<int>(i), static_cast<int>(bands[i]),
                     static_cast<int>(p->dim) - 1);
            fits = false;
        }
    if (!fits)
        return;
    alph_o *shared = f->slots.getAlph != nullptr ? f->slots.getAlph(f, band) : nullptr;
    // One letter number is to serve on all the listed bands, which only has a meaning if they
    // number their letters alike. This must precede the search, which compares labels of different
    // bands with the same number.
    if (shared != nullptr)
        for (uint32_t i = 0; i < n; i++)
            if (bands[i] != band)
                unify_alph_o_for_fso(f, shared, bands[i]);
    alph_o *a = shared;
    if (a == nullptr || (a->type != ALPH_CHAR && a->type != ALPH_DICTIONARY)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown alphabet type.\n");
        return;
    }
    // The letter is found before sets_default_char runs; in the other order find_letter would meet
    // a default band already set and raise its error.
    sets_default_char(f, band, n, bands, find_letter(f, band, n, bands, letters, highest));
}

}   // namespace

void create_default_symbol_if_absent_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands)
{
    // Passing f as its own second automaton adds nothing to the search: find_letter sees that both
    // are the same and walks it once.
    create_default(f, band, n, bands, f, false);
}

// The letters of contexts and of later rules are not known yet when a rule's shell is made:
// a byte that text hardly ever holds is safer there than '?'.
void create_default_symbol_if_absent_avoiding_fso(fso *f, uint32_t band, uint32_t n, const uint32_t *bands,
                                                  fso *letters)
{
    create_default(f, band, n, bands, letters, true);
}

uint32_t check_default_semantic(fso *f, int verbose)
{
    const props *p = f->slots.props(f);
    if (p->default_band == QV_NONE || p->dim < 2 || p->default_band >= p->dim)
        return QV_NONE;
    if (verbose)
        QV_RAISE(QV_ERR_MESSAGE, "check_default_semantic");
    const uint32_t db = p->default_band;
    std::vector<uint32_t> labels(p->dim);
    uint32_t last = QV_NONE;
    fso_trans_iterator holder(f);
    if (!holder.ok())
        return QV_NONE;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = holder.first(s); t != nullptr; t = holder.next()) {
            f->slots.labelsX(f, labels.data(), holder.get());
            // With its default letter on the default band, a transition may carry anything
            // elsewhere. For default band 0 and defaults {63, 63}, the labels (63, 97) and (63,
            // 63) pass, while (97, 63) is reported.
            if (labels[db] == p->defaults[db])
                continue;
            bool broken = false;
            // Bands without a default letter are left out, so a label that happens to equal
            // QV_NONE is not mistaken for one.
            for (uint32_t b = 0; b < p->dim; b++)
                broken = broken || (b != db && p->defaults[b] != QV_NONE && labels[b] == p->defaults[b]);
            if (!broken)
                continue;
            // States are walked in rising order, so the value left at the end is the highest
            // offending state.
            last = s;
            if (verbose)
                QV_RAISE(QV_ERR_MESSAGE,
                         "Incorrect semantic of default at state %d\nthe default character is not used at "
                         "default_band but it is used at another band\n",
                         static_cast<int>(s));
        }
    return last;
}
