// Epsilon letters through the fso slots: props hold them, alphabets follow when asked to.
#include "qvfs/algo/fso_epsilon.h"

#include <array>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Stores the epsilon letter of each band in the automaton's props and picks one where it is
// lacking. The create functions all end in create_epsilon_if_absent_avoiding_fso, which goes by
// the band's alphabet type: a dictionary gets a new text, a CHAR alphabet a byte found by scanning
// transitions. Only set_epsilon_fso also calls the alphabet's setEpsilon; creating and copying
// write the letter to the props alone.
constexpr uint32_t CHAR_LETTERS = 256;
constexpr uint32_t QUIET_CANDIDATES = 100;   // dictionary candidates tried before each try warns

props *props_of(fso *f) { return f->slots.props(f); }
alph_o *alph_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

// The candidate texts in order: "E", "<E>", then "<" and one more "?" each time.
std::string candidate_text(uint32_t n)
{
    if (n == 0)
        return "E";
    if (n == 1)
        return "<E>";
    return "<" + std::string(n - 1, '?');
}

uint32_t dictionary_epsilon(alph_o *a, uint32_t band)
{
    for (uint32_t n = 0;; n++) {
        if (n >= QUIET_CANDIDATES)
            QV_RAISE(QV_ERR_WARNING, "I can't find a default symbol shorter than 100 -- something is wrong.\n");
        const std::string text = candidate_text(n);
        // A text the alphabet already knows may label real transitions, so it is passed over
        // rather than reused.
        if (inString_alph_o(a, text.c_str(), nullptr) != QV_NONE)
            continue;
        const uint32_t letter = inAddString_alph_o(a, text.c_str());
        if (letter == QV_NONE)
            QV_RAISE(QV_ERR_ERROR, "The text %s cannot become a letter of band %u\n", text.c_str(), band);
        return letter;
    }
}

// The smallest byte that no band of any transition of f carries; 255 when all are taken.
uint32_t char_epsilon(fso *f)
{
    std::array<bool, CHAR_LETTERS> used{};
    const uint32_t dim = f->slots.spaceDim(f);
    std::vector<uint32_t> labels(dim);
    fso_trans_iterator holder(f);
    void *t = holder.get();
    if (t == nullptr)
        return QV_NONE;
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, t)) {
            f->slots.labelsX(f, labels.data(), t);
            // The labels of all bands go into one table, so the byte found is free on every band.
            // That is what lets the caller give one letter to the whole automaton.
            for (uint32_t l : labels)
                if (l < CHAR_LETTERS)
                    used[l] = true;
        }
    for (uint32_t l = 0; l + 1 < CHAR_LETTERS; l++)
        if (!used[l])
            return l;
    QV_RAISE(QV_ERR_WARNING, "I can't find any unused symbol to create a default symbol.\n");
    return CHAR_LETTERS - 1;
}

}   // namespace

uint32_t get_epsilon_fso(fso *f, uint32_t b) { return props_of(f)->epsilon[b]; }

void set_epsilon_fso(fso *f, uint32_t b, uint32_t l)
{
    props_of(f)->epsilon[b] = l;
    alph_o *a = alph_of(f, b);
    if (a == nullptr || a->slots.setEpsilon == nullptr)
        return;
    // The alphabet is left alone when it already reports l; one that cannot report its epsilon is
    // set regardless.
    if (a->slots.epsilon == nullptr || a->slots.epsilon(a) != l)
        a->slots.setEpsilon(a, l);
}

void set_epsilon_string_fso(fso *f, uint32_t b, const char *text)
{
    alph_o *a = alph_of(f, b);
    // The letter is obtained before anything is written, so a refused text leaves the band's old
    // epsilon in place.
    const uint32_t letter = a != nullptr ? inAddString_alph_o(a, text) : QV_NONE;
    if (letter == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "The text %s cannot become a letter of band %u\n", text, b);
        return;
    }
    set_epsilon_fso(f, b, letter);
}

void epsicpy_fso(fso *dst, uint32_t db, fso *src, uint32_t sb)
{
    props_of(dst)->epsilon[db] = props_of(src)->epsilon[sb];
}

void create_epsilon_if_absent_avoiding_fso(fso *f, uint32_t b, fso *letters)
{
    props *p = props_of(f);
    const uint32_t dim = p->dim;
    // With QV_NONE band 0 alone decides: when it already has a letter, the other bands stay as
    // they are, even those without one.
    const uint32_t h = b == QV_NONE ? 0 : b;
    if (h >= dim) {
        QV_RAISE(QV_ERR_ERROR, "Band %u is out of range: the automaton has %u bands\n", h, dim);
    } else if (p->epsilon[h] == QV_NONE) {
        alph_o *a = alph_of(f, h);
        uint32_t letter = QV_NONE;
        if (a != nullptr && a->type == ALPH_DICTIONARY)
            letter = dictionary_epsilon(a, h);
        else if (a != nullptr && a->type == ALPH_CHAR)
            letter = char_epsilon(letters);
        else
            QV_RAISE(QV_ERR_ERROR, "Unknown alphabet type.\n");
        if (letter != QV_NONE) {
            p->epsilon[h] = letter;
            if (b == QV_NONE)
                for (uint32_t other = 0; other < dim; other++)
                    p->epsilon[other] = letter;
        }
    }
    p->epsilon_transitions = PROP_YES;
}

void create_epsilon_if_absent_fso(fso *f, uint32_t b) { create_epsilon_if_absent_avoiding_fso(f, b, f); }

void create_epsilons_if_absent_fso(fso *f)
{
    const uint32_t dim = f->slots.spaceDim(f);
    // Creating a letter adds no transition, so CHAR bands that lack one all receive the same byte,
    // each after its own scan of f.
    for (uint32_t b = 0; b < dim; b++)
        create_epsilon_if_absent_fso(f, b);
}

void create_epsilon_for_bands_if_absent_fso(fso *f, uint32_t n, const uint32_t *bands)
{
    for (uint32_t i = 0; i < n; i++)
        create_epsilon_if_absent_fso(f, bands[i]);
}
