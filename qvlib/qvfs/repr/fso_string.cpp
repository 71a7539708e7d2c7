// String automata: a read-only linear automaton over one input string.
#include "qvfs/repr/fso_string.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Presents one input string to the generic fso walks in two forms: str_fso, with one letter per
// band at each position, and string_fso, whose letters are the bytes themselves. Neither stores
// states or transitions; the slot functions compute them from a position and the record's length.
// For str_fso, fill_letters turns text into letters through lookup, the builders set length to the
// number of whole positions, and wrap_str_fso joins the record to its slot table. The wrapping fso
// keeps its own copy of the state and transition counts, so whatever changes a length must bring
// those up to date too.
constexpr uint32_t MAX_BANDS = 1u << 16;   // far beyond any transducer; bounds what a file may announce

// ---- str_fso

str_fso *str_of(fso *f) { return static_cast<str_fso *>(f->surface); }

// Room for at least cells letters, the old ones kept; false without memory.
bool reserve_letters(str_fso *s, uint64_t cells)
{
    if (cells <= s->capacity)
        return true;
    if (cells > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "A string automaton cannot hold %llu letters", static_cast<unsigned long long>(cells));
        return false;
    }
    // Doubling keeps letter-by-letter appends from reallocating each time; the request itself wins
    // when doubling is too little, as at capacity 0. With 1000 cells, a request for 1001 gives
    // 2000. The cap is there because capacity is a 32-bit field.
    const uint64_t grown = std::min<uint64_t>(std::max<uint64_t>(cells, 2 * uint64_t{s->capacity}), UINT32_MAX);
    auto *letters = static_cast<int32_t *>(qv_realloc(s->letters, grown * sizeof(int32_t)));
    if (letters == nullptr)
        return false;
    // Pointer and capacity change together and only after success, so a failed call leaves the
    // record describing the block it had.
    s->letters = letters;
    s->capacity = static_cast<uint32_t>(grown);
    return true;
}

// Allocates the record and its parts, and leaves length at 0. It does not check dim: init_str_fso,
// string_to_fso and read_str_fso each hold it to 1 .. MAX_BANDS before calling.
str_fso *new_str_fso(uint32_t dim, uint32_t cells)
{
    auto *s = static_cast<str_fso *>(qv_alloc0(sizeof(str_fso)));
    if (s == nullptr)
        return nullptr;
    s->dim = dim;
    // Both arrays start zeroed: should a later allocation fail, free_str_fso finds no held band
    // and so releases no alphabet.
    s->alphs = static_cast<alph_o **>(qv_alloc0(sizeof(alph_o *) * dim));
    s->held = static_cast<uint8_t *>(qv_alloc0(dim));
    s->p = init_props(dim);
    // At least one cell even for a request of 0, since the end mark is stored in cell 0 below.
    s->letters = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * std::max<uint32_t>(cells, 1)));
    if (s->alphs == nullptr || s->held == nullptr || s->p == nullptr || s->letters == nullptr) {
        free_str_fso(&s);
        return nullptr;
    }
    s->capacity = std::max<uint32_t>(cells, 1);
    s->letters[0] = static_cast<int32_t>(QV_END_OF_LIST);
    return s;
}

int32_t stateType_str_fso(fso *f, uint32_t s) { return s == str_of(f)->length ? STR_FSO_FINAL : 0; }
// The transition leaving state s is numbered s + 1, its arrival state, which leaves 0 free to mean
// none. With length 3, state 0 gives 1, state 2 gives 3 and state 3 gives 0.
uint32_t firstTrans_str_fso(fso *f, uint32_t s) { return s < str_of(f)->length ? s + 1 : 0; }
uint32_t letter_at(fso *f, uint32_t position, uint32_t b)
{
    const str_fso *s = str_of(f);
    // Letters lie position by position, the bands side by side: with dim 2, position 3 band 1 is
    // cell 7. The product is taken in 64 bits so that it cannot wrap. Nothing is checked here;
    // callers keep position below length and b below dim.
    return static_cast<uint32_t>(s->letters[uint64_t{position} * s->dim + b]);
}
// h is an arrival state, so its letters sit at position h - 1; h must be 1 .. length, and 0 would
// wrap round.
uint32_t label_str_fso(fso *f, uint32_t h, uint32_t b) { return letter_at(f, h - 1, b); }
void labels_str_fso(fso *f, uint32_t *L, uint32_t h)
{
    for (uint32_t b = 0; b < str_of(f)->dim; b++)
        L[b] = letter_at(f, h - 1, b);
}
uint32_t arrState_str_fso(fso *, uint32_t h) { return h; }
void vlabel_str_fso(d_string *ds, fso *f, uint32_t h, uint32_t b)
{
    alph_o *a = str_of(f)->alphs[b];
    const uint32_t l = letter_at(f, h - 1, b);
    // Without an alphabet, as after a read, or when the alphabet gives no text for the letter, the
    // label is shown as the letter's decimal number. The string is cleared first so that nothing
    // of a failed attempt stays in front of the digits.
    if (a == nullptr || getDString_alph_o(a, ds, l) != 1) {
        const std::string number = std::to_string(l);
        clear_d_string(ds);
        if (d_string_adapt_size(ds, number.size() + 1) != 0) {
            memcpy(get_buff_d_string(ds), number.c_str(), number.size() + 1);
            set_last_char_pos_d_string(ds, number.size());
        }
    }
}
uint32_t firstTransLet_str_fso(fso *f, uint32_t s, uint32_t l, uint32_t b)
{
    // The bound is tested before the letter because the final state has no position of its own to
    // read.
    return s < str_of(f)->length && letter_at(f, s, b) == l ? s + 1 : 0;
}

// Cursors hold the target state (position + 1).
uint32_t sizeTransX_str_fso(fso *) { return sizeof(uint32_t); }
void *getTransX_str_fso(fso *) { return qv_alloc0(sizeof(uint32_t)); }
void freeTransX_str_fso(fso *, void *t) { qv_free(t); }
void *firstTransX_str_fso(fso *f, void *t, uint32_t s)
{
    // The final state has no way out: the cursor is set to 0, which is no valid arrival state, and
    // null tells the walk to stop.
    if (s >= str_of(f)->length) {
        *static_cast<uint32_t *>(t) = 0;
        return nullptr;
    }
    *static_cast<uint32_t *>(t) = s + 1;
    return t;
}
void *nextTransX_str_fso(fso *, void *t)
{
    *static_cast<uint32_t *>(t) = 0;
    // A state has at most one transition, so the second step always ends the walk.
    return nullptr;
}
void *firstTransLetX_str_fso(fso *f, void *t, uint32_t s, uint32_t l, uint32_t b)
{
    // The letter is tested first; on a mismatch the cursor keeps whatever it held.
    return firstTransLet_str_fso(f, s, l, b) != 0 ? firstTransX_str_fso(f, t, s) : nullptr;
}
void *nextTransLetX_str_fso(fso *, void *, uint32_t, uint32_t) { return nullptr; }
void labelsX_str_fso(fso *f, uint32_t *L, void *t) { labels_str_fso(f, L, *static_cast<uint32_t *>(t)); }
uint32_t labelX_str_fso(fso *f, void *t, uint32_t b) { return letter_at(f, *static_cast<uint32_t *>(t) - 1, b); }
uint32_t arrStateX_str_fso(fso *, void *t) { return *static_cast<uint32_t *>(t); }

alph_o *getAlph_str_fso(fso *f, uint32_t b) { return b < str_of(f)->dim ? str_of(f)->alphs[b] : nullptr; }
void setAlph_str_fso(fso *f, uint32_t b, alph_o *a)
{
    str_fso *s = str_of(f);
    // Setting the alphabet already in place must do nothing: going on could release the very
    // alphabet that is about to be stored.
    if (b >= s->dim || s->alphs[b] == a)
        return;
    // Only a use this record took goes back: the alphabets copied from the caller stay theirs.
    if (s->held[b] != 0)
        rm_alph_o(s->alphs[b], f->owner);
    s->alphs[b] = a;
    s->held[b] = 0;
    // Only an alphabet with owner 0 gets a use counted. held remembers it, so that a later setAlph
    // or free_str_fso gives back exactly the uses taken here.
    if (a != nullptr && a->owner == 0) {
        add_count_alph_o(a);
        s->held[b] = 1;
    }
}

int write_slot_str_fso(fso *f, FILE *file)
{
    // The kind's tag goes in front of the body. read_slot_str_fso starts at the body, so the tag
    // must have been consumed before it is called.
    return qv_write_int32_t(file, static_cast<int32_t>(FSO_STR_FSO)) != 0 && write_str_fso(file, str_of(f)) != 0 ? 1 : 0;
}

int read_slot_str_fso(fso *f, FILE *file)
{
    str_fso *s = read_str_fso(file);
    if (s == nullptr)
        return 0;
    // The old body is dropped only once the new one has been read whole; a failed read leaves f as
    // it was. The new body has null alphabets, so they have to be set again before labels can show
    // as text.
    if (f->surface != nullptr) {
        auto *old = str_of(f);
        free_str_fso(&old);
    }
    f->surface = s;
    f->nb_states = s->length + 1;
    f->nb_transitions = s->length;
    f->type = FSO_STR_FSO;
    return 1;
}

// Frees the representation before the record, since the record holds the pointer to it.
void destroy_str_fso(fso *f)
{
    auto *s = str_of(f);
    free_str_fso(&s);
    free_fso_record(f);
}

// Not a use count: the record is the representation's one holder, so generic callers
// (rm_fsobject) release both at once.
void rmO_str_fso(fso *f, int32_t owner)
{
    if (owner == f->owner)
        destroy_str_fso(f);
}

props *props_str_fso(fso *f) { return str_of(f)->p; }

// The constant 0 for nextTrans and nextTransLet says what nextTransX says for cursors: no state
// has a second transition.
const fso_slots str_fso_slots = {
    .spaceDim = fso_surface_field<&str_fso::dim>,
    .stateType = stateType_str_fso,
    .firstTrans = firstTrans_str_fso,
    .nextTrans = fso_constant<uint32_t{0}>,
    .sizeTransX = sizeTransX_str_fso,
    .getTransX = getTransX_str_fso,
    .freeTransX = freeTransX_str_fso,
    .firstTransX = firstTransX_str_fso,
    .nextTransX = nextTransX_str_fso,
    .firstTransLetX = firstTransLetX_str_fso,
    .nextTransLetX = nextTransLetX_str_fso,
    .labelsX = labelsX_str_fso,
    .labelX = labelX_str_fso,
    .arrStateX = arrStateX_str_fso,
    .firstTransLet = firstTransLet_str_fso,
    .nextTransLet = fso_constant<uint32_t{0}>,
    .label = label_str_fso,
    .labels = labels_str_fso,
    .arrState = arrState_str_fso,
    .vlabel = vlabel_str_fso,
    .getAlph = getAlph_str_fso,
    .setAlph = setAlph_str_fso,
    .write = write_slot_str_fso,
    .read = read_slot_str_fso,
    .destroy = destroy_str_fso,
    .rmO = rmO_str_fso,
    .freeSurface = free_fso_record,
    .props = props_str_fso,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
};

fso *wrap_str_fso(str_fso *s)
{
    // On null the caller still owns s and must free it, as string_to_fso_buff and string_to_fso
    // do; on success f owns it.
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = str_fso_slots;
    f->surface = s;
    f->type = FSO_STR_FSO;
    f->nb_states = s->length + 1;
    f->nb_transitions = s->length;
    return f;
}

// The letter of text in a, without adding it. Kinds without a letter list (INT, FLOAT)
// read their letters from the text itself, which their add-if-absent slot does without
// adding anything.
uint32_t lookup(alph_o *a, const char *text)
{
    if (a == nullptr)
        return QV_NONE;
    const uint32_t l = inString_alph_o(a, text, nullptr);
    if (l == QV_NONE && nbStrings_alph_o(a) == QV_NONE)
        return inAddString_alph_o(a, text);
    return l;
}

// Appends the letters of text to s's buffer (from cell 0) and ends it; the letter count, or
// QV_NONE when a token is absent or memory ran out.
uint64_t fill_letters(str_fso *s, const char *text, char s1, char s2, bool tokens)
{
    const size_t n = strlen(text);
    uint64_t count = 0;
    auto append = [&](uint32_t l) {
        // Two cells beyond count: one for this letter and one for the end mark, which therefore
        // needs no reservation of its own.
        if (!reserve_letters(s, count + 2))
            return false;
        s->letters[count++] = static_cast<int32_t>(l);
        return true;
    };
    bool ok = true;
    if (!tokens) {
        for (size_t i = 0; ok && i < n; i++) {
            // lookup takes a terminated string, so each byte is wrapped as one. An absent byte is
            // stored as QV_NONE and the fill goes on, unlike an absent token below, which stops
            // it.
            const char one[2] = {text[i], 0};
            ok = append(lookup(s->alphs[0], one));
        }
    } else if (n > 0) {
        std::string token;
        // Tokens are dealt to the bands in turn. With dim 2 and a space as separator, "a x b y"
        // looks up a and b in band 0, x and y in band 1, and gives 4 letters, so 2 positions.
        for (size_t start = 0, band = 0; ok; band = (band + 1) % s->dim) {
            size_t end = start;
            // Every separator ends a token, so two in a row, or one at the very end, produce an
            // empty token that must itself be in the band's alphabet or the fill fails. Only an
            // entirely empty text yields no token.
            while (end < n && text[end] != s1 && text[end] != s2)
                end++;
            token.assign(text + start, end - start);
            const uint32_t l = lookup(s->alphs[band], token.c_str());
            ok = l != QV_NONE && append(l);
            // Checked after the append, so that the last token, which has no separator behind it,
            // is still taken.
            if (end >= n)
                break;
            start = end + 1;
        }
    }
    // After a failed reservation count may already equal the capacity; the minimum keeps the end
    // mark inside the buffer. The capacity must be at least 1 on entry.
    s->letters[std::min<uint64_t>(count, s->capacity - 1)] = static_cast<int32_t>(QV_END_OF_LIST);
    return ok ? count : QV_NONE;
}

// ---- string_fso

string_fso *string_of(fso *f) { return static_cast<string_fso *>(f->surface); }

int32_t stateType_string_fso(fso *f, uint32_t s) { return s == string_of(f)->length ? STR_FSO_FINAL : 0; }
void *getTransX_string_fso(fso *) { return qv_alloc0(sizeof(uint32_t)); }
void freeTransX_string_fso(fso *, void *t) { qv_free(t); }
void *firstTransX_string_fso(fso *f, void *t, uint32_t s)
{
    *static_cast<uint32_t *>(t) = s;
    // These cursors hold the source position, not the target as those of str_fso do, so labelX
    // reads the byte directly and arrStateX adds 1.
    return s < string_of(f)->length ? t : nullptr;
}
void *nextTransX_string_fso(fso *, void *) { return nullptr; }
// The cast to unsigned char keeps bytes above 127 positive: 0xE9 is letter 233, where a signed
// char would widen to a huge number.
uint32_t byte_at(fso *f, uint32_t i) { return static_cast<unsigned char>(get_buff_d_string(string_of(f)->text)[i]); }
void *firstTransLetX_string_fso(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    if (s >= string_of(f)->length || byte_at(f, s) != l)
        return nullptr;
    *static_cast<uint32_t *>(t) = s;
    return t;
}
void *nextTransLetX_string_fso(fso *, void *, uint32_t, uint32_t) { return nullptr; }
uint32_t labelX_string_fso(fso *f, void *t, uint32_t) { return byte_at(f, *static_cast<uint32_t *>(t)); }
void labelsX_string_fso(fso *f, uint32_t *L, void *t) { L[0] = labelX_string_fso(f, t, 0); }
uint32_t arrStateX_string_fso(fso *, void *t) { return *static_cast<uint32_t *>(t) + 1; }
props *props_string_fso(fso *f) { return string_of(f)->p; }
void release_string(fso *f) { rm_string_fso(string_of(f), 0); }
void rmO_string_fso(fso *f, int32_t owner) { release_fsobject(f, owner, release_string); }
fso *init_new_fso_string_fso(fso *)
{
    string_fso *s = init_string_fso();
    if (s == nullptr)
        return nullptr;
    fso *f = string_fso_to_fsobject(s);
    // The wrapping failed, so the new representation has no holder yet and is freed here; its
    // owner is still 0, which rm_string_fso requires to match.
    if (f == nullptr)
        rm_string_fso(s, 0);
    return f;
}

// The cursor's size too: generic walks that keep cursors copy them by it.
// One band of bytes: the generic walks ask every kind its bands.
const fso_slots string_fso_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_string_fso,
    .sizeTransX = sizeTransX_str_fso,
    .getTransX = getTransX_string_fso,
    .freeTransX = freeTransX_string_fso,
    .firstTransX = firstTransX_string_fso,
    .nextTransX = nextTransX_string_fso,
    .firstTransLetX = firstTransLetX_string_fso,
    .nextTransLetX = nextTransLetX_string_fso,
    .labelsX = labelsX_string_fso,
    .labelX = labelX_string_fso,
    .arrStateX = arrStateX_string_fso,
    .init_new_fso = init_new_fso_string_fso,
    .rmO = rmO_string_fso,
    .props = props_string_fso,
};

}   // namespace

// ---- str_fso

str_fso *init_str_fso(void *, uint32_t dim, alph_o *const *alphabets)
{
    if (QV_FAILED(dim >= 1 && dim <= MAX_BANDS))
        return nullptr;
    str_fso *s = new_str_fso(dim, STR_FSO_FIRST_CELLS);
    // Only the pointers are copied and held stays 0, so the caller must keep the alphabets alive
    // as long as the record uses them. With null alphabets the entries stay null.
    if (s != nullptr && alphabets != nullptr)
        std::copy(alphabets, alphabets + dim, s->alphs);
    return s;
}

void free_str_fso(str_fso **holder)
{
    if (holder == nullptr || *holder == nullptr)
        return;
    str_fso *s = *holder;
    // Runs on half-built records too, where either array may be missing. Alphabets without the
    // held mark belong to the caller and are left alone.
    if (s->alphs != nullptr && s->held != nullptr)
        for (uint32_t b = 0; b < s->dim; b++)
            if (s->held[b] != 0)
                rm_alph_o(s->alphs[b], 0);
    qv_free(s->alphs);
    qv_free(s->held);
    qv_free(s->letters);
    free_props(s->p);
    qv_free(s);
    *holder = nullptr;
}

fso *str_fso_to_fsobject(str_fso *s)
{
    if (QV_FAILED(s != nullptr))
        return nullptr;
    return wrap_str_fso(s);
}

fso *init_fso_str_fso()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = str_fso_slots;
    f->type = FSO_STR_FSO;
    return f;
}

fso *string_to_fso_buff(fso *F, const char *text, char s1, char s2, uint32_t dim, alph_o *const *alphabets,
                        uint32_t *remainder)
{
    if (QV_FAILED(text != nullptr))
        return nullptr;
    // Checked before str_of, whose cast would otherwise read another kind's representation as a
    // str_fso.
    if (F != nullptr && F->type != FSO_STR_FSO) {
        QV_RAISE(QV_ERR_ERROR, "The fso in string_to_fso_buff has to be of type STR_FSO");
        return nullptr;
    }
    // Remembers who created F: after a failure only an fso made here is destroyed, never one the
    // caller passed in.
    const bool made = F == nullptr;
    if (made) {
        str_fso *s = init_str_fso(nullptr, dim, alphabets);
        if (s == nullptr)
            return nullptr;
        F = wrap_str_fso(s);
        if (F == nullptr) {
            free_str_fso(&s);
            return nullptr;
        }
    }
    str_fso *s = str_of(F);
    // A single CHAR band takes its text byte by byte even when separators are given, so the
    // separators become letters as well.
    const bool one_char_band = s->dim == 1 && s->alphs[0] != nullptr && s->alphs[0]->type == ALPH_CHAR;
    const uint64_t count = fill_letters(s, text, s1, s2, s2 != '\0' && !one_char_band);
    if (count == QV_NONE) {
        if (made)
            destroy_str_fso(F);
        return nullptr;
    }
    // Letters that do not fill a position are left out of the automaton: 7 letters over 3 bands
    // give length 2 and a remainder of 1.
    s->length = static_cast<uint32_t>(count / s->dim);
    F->nb_states = s->length + 1;
    F->nb_transitions = s->length;
    if (remainder != nullptr)
        *remainder = static_cast<uint32_t>(count % s->dim);
    return F;
}

fso *string_to_fso(int32_t *buffer, uint32_t capacity, const char *text, char s1, char s2, uint32_t dim,
                   alph_o *const *alphabets)
{
    if (QV_FAILED(text != nullptr) || QV_FAILED(dim >= 1 && dim <= MAX_BANDS))
        return nullptr;
    // At most one token per byte and one more, then the end mark.
    const uint64_t needed = uint64_t{strlen(text)} + 2;
    // A stack record that serves only as fill_letters' target. It borrows the caller's alphabet
    // array, which is only read, and is never passed to free_str_fso.
    str_fso scratch{};
    scratch.dim = dim;
    scratch.alphs = const_cast<alph_o **>(alphabets);
    // The size test guarantees that the lent buffer is never reallocated: "a b" has 3 bytes, so
    // needed is 5, and even 4 tokens plus the end mark fit. A smaller buffer is ignored in favour
    // of one allocated here.
    const bool lent = buffer != nullptr && capacity >= needed;
    if (lent) {
        scratch.letters = buffer;
        scratch.capacity = capacity;
    } else if (!reserve_letters(&scratch, needed)) {
        return nullptr;
    }
    const uint64_t count = fill_letters(&scratch, text, s1, s2, true);
    str_fso *s = count == QV_NONE ? nullptr : new_str_fso(dim, static_cast<uint32_t>(count + 1));
    if (s != nullptr) {
        // The extra cell carries the end mark along. Letters beyond the last whole position are
        // copied too, but length keeps them out of reach.
        std::copy(scratch.letters, scratch.letters + count + 1, s->letters);
        if (alphabets != nullptr)
            std::copy(alphabets, alphabets + dim, s->alphs);
        s->length = static_cast<uint32_t>(count / dim);
    }
    // Done before the failure return so that the scratch letters are released on both paths; a
    // lent buffer stays the caller's.
    if (!lent)
        qv_free(scratch.letters);
    if (s == nullptr)
        return nullptr;
    fso *f = wrap_str_fso(s);
    if (f == nullptr)
        free_str_fso(&s);
    return f;
}

int write_str_fso(FILE *file, const str_fso *s)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(s != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(static_cast<int32_t>(s->length));
    out.i32(static_cast<int32_t>(s->dim));
    // Just the letters of whole positions are written; the end mark is not stored, and
    // read_str_fso puts it back.
    out.words(s->letters, uint64_t{s->length} * s->dim);
    return out.ok ? 1 : 0;
}

str_fso *read_str_fso(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    qv_file_source in(file);
    int32_t length = 0, dim = 0;
    if (!in.need(8, "STR_FSO record") || !in.i32(&length) || !in.i32(&dim))
        return nullptr;
    // Both values come from the file and are checked while still signed, before any conversion
    // could turn a negative into a large count.
    if (length < 0 || dim < 1 || static_cast<uint32_t>(dim) > MAX_BANDS) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt STR_FSO record: %d positions of %d bands", length, dim);
        return nullptr;
    }
    // Computed in 64 bits, where two 32-bit factors cannot overflow. 65536 positions of 65536
    // bands make 2^32 cells, which the next test refuses because cells and end mark must fit a
    // 32-bit capacity.
    const uint64_t cells = uint64_t(length) * uint64_t(dim);
    if (cells + 1 > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt STR_FSO record: %d positions of %d bands", length, dim);
        return nullptr;
    }
    // Asked before allocating, so that a wrong count in a short file is refused without first
    // reserving room for it.
    if (!in.need(cells * 4, "STR_FSO letters"))
        return nullptr;
    str_fso *s = new_str_fso(static_cast<uint32_t>(dim), static_cast<uint32_t>(cells + 1));
    if (s == nullptr)
        return nullptr;
    if (qv_read_int32_array(file, s->letters, cells) != cells) {
        QV_RAISE(QV_ERR_ERROR, "Truncated STR_FSO letters");
        free_str_fso(&s);
        return nullptr;
    }
    s->letters[cells] = static_cast<int32_t>(QV_END_OF_LIST);
    // Set only after all letters have arrived; until then the record counts as empty.
    s->length = static_cast<uint32_t>(length);
    return s;
}

// ---- string_fso

string_fso *init_string_fso()
{
    auto *s = static_cast<string_fso *>(qv_alloc0(sizeof(string_fso)));
    if (s == nullptr)
        return nullptr;
    s->text = init_d_string(STRING_FSO_FIRST_BYTES);
    s->p = init_props(1);
    // Either part may be the one that failed, so both are released along with the record.
    if (s->text == nullptr || s->p == nullptr) {
        free_d_string(s->text);
        free_props(s->p);
        qv_free(s);
        return nullptr;
    }
    return s;
}

int set_string_string_fso(string_fso *s, const char *text)
{
    if (QV_FAILED(s != nullptr) || QV_FAILED(text != nullptr))
        return 0;
    const size_t n = strlen(text);
    // length is 32 bits and the state count is length + 1, so the largest text allowed is
    // UINT32_MAX - 1 bytes.
    if (n >= UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "A string automaton cannot hold %llu bytes", static_cast<unsigned long long>(n));
        return 0;
    }
    clear_d_string(s->text);
    if (d_string_adapt_size(s->text, n + 1) == 0)
        return 0;
    // n + 1 bytes take the terminator along, while the recorded last position leaves it out.
    memcpy(get_buff_d_string(s->text), text, n + 1);
    set_last_char_pos_d_string(s->text, n);
    s->length = static_cast<uint32_t>(n);
    return 1;
}

void rm_string_fso(string_fso *s, int32_t owner)
{
    if (s == nullptr || owner != s->owner)
        return;
    // Counts 0 and 1 both mean a last holder, since a new record starts at 0. A count of 2 drops
    // to 1, and the next call frees.
    if (s->count < 2) {
        free_d_string(s->text);
        free_props(s->p);
        qv_free(s);
        return;
    }
    s->count--;
}

fso *string_fso_to_fsobject(string_fso *s)
{
    if (QV_FAILED(s != nullptr))
        return nullptr;
    // The counts are taken from the length at this moment, and set_string_string_fso changes only
    // the representation, so the text should be set before wrapping.
    return wrap_fsobject(s, FSO_STRING_FSO, string_fso_slots, s->length + 1, s->length);
}

fso *init_fso_string_fso()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = string_fso_slots;
    f->type = FSO_STRING_FSO;
    return f;
}
