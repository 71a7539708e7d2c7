// speller_check: whether one word is correct for a speller. The order of the tries, the
// as-is walks of the core's automata, and the accent and case variants walked beside the
// main automaton. Nothing is allocated per word: the word engine's lower-case string and
// queue, and one transition cursor per walk, are the scratch.
#include "zedaziz/speller/speller_check.h"

#include <cstring>

#include "qvfs/algo/at_l13_paths.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "zade/keyed_heaps.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/speller_walk.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

bool ascii_upper(unsigned char c)
{
    return c >= 'A' && c <= 'Z';
}

bool ascii_lower(unsigned char c)
{
    return c >= 'a' && c <= 'z';
}

unsigned char ascii_tolower(unsigned char c)
{
    return ascii_upper(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

unsigned char plain_lower(unsigned char c, const accentuated_char *table)
{
    return table != nullptr ? tolower_char_brute_acc_char(c, table) : ascii_tolower(c);
}

// The first byte of a word changed for one try and put back on every way out.
class first_byte_swap {
public:
    first_byte_swap(char *word, unsigned char replacement) : word_(word), saved_(word[0])
    {
        word_[0] = static_cast<char>(replacement);
    }
    ~first_byte_swap() { word_[0] = saved_; }
    first_byte_swap(const first_byte_swap &) = delete;
    first_byte_swap &operator=(const first_byte_swap &) = delete;

private:
    char *word_;
    char saved_;
};

bool in_fcheck(const char *word, const at_dir_13 *fcheck)
{
    return isin_at_dir_13(word, fcheck) != QV_NONE;
}

bool in_ignore_list(const char *word, const speller *sp)
{
    if (sp->ignore != nullptr)
        return isin_at_l13(word, sp->ignore) != QV_NONE;
    if (sp->ignore_table != nullptr)
        return isin_at_tab_l13(word, sp->ignore_table) != QV_NONE;
    return false;
}

bool uses_user_dics(const speller *sp)
{
    return sp->context != nullptr && sp->context->uses_user_dic != 0;
}

// Step 1: the words the core accepts outright, as written or in their lower-case forms.
bool in_outright_list(char *word, const speller *sp, d_string *text)
{
    const at_dir_13 *fcheck = sp->core->fcheck;
    if (fcheck == nullptr)
        return false;
    if (in_fcheck(word, fcheck))
        return true;
    const accentuated_char *table = sp->accents;
    if (all_upper(word, table)) {
        tolower_all_brute(text, word, table);
        return in_fcheck(get_buff_d_string(text), fcheck);
    }
    if (is_upper(static_cast<unsigned char>(word[0]), table)) {
        first_byte_swap lower(word, ascii_tolower(static_cast<unsigned char>(word[0])));
        return in_fcheck(word, fcheck);
    }
    return false;
}

// The as-is check and, when it fails and user dictionaries take part, theirs.
int as_is_or_user_dic(const char *word, const speller *sp, speller_word_engine *engine)
{
    if (internal_is_word_correct_as_is_speller(word, sp, engine))
        return 1;
    return uses_user_dics(sp) ? isin_global_user_dic_speller_with_engine(word, sp, engine) : 0;
}

// ---------------------------------------------------------------- variant word automaton
// The small automaton of a word's accent and case variants, read off the word instead of
// being built: a state's letters are those of one byte of the word.
//   mode 1: state k (0 <= k < n) goes to k + 1; from 0 by the accent variants and lower-case
//           forms of the first letter, later by the letter as written; n is final.
//   mode 0: two tracks; letter k (from 1) ends in 2k - 1 by its accent variants and in 2k by
//           its lower-case forms; the second letter's lower-case forms also leave state 1.
//           2n - 1 and 2n are final.

const char *accent_variants(unsigned char c, const accentuated_char *table)
{
    const char *family = table->families != nullptr ? table->families[c] : nullptr;
    return family != nullptr && family[0] != '\0' ? family : nullptr;
}

const char *lower_forms(unsigned char c, const accentuated_char *table)
{
    const char *forms = table->lower_forms != nullptr ? table->lower_forms[c] : nullptr;
    return forms != nullptr && forms[0] != '\0' ? forms : nullptr;
}

// A letter with no entry in the table stands for itself.
bool among(unsigned char letter, const char *forms, unsigned char written)
{
    if (forms == nullptr)
        return letter == written;
    return letter != '\0' && strchr(forms, letter) != nullptr;
}

struct variant_automaton {
    const unsigned char *word;
    uint32_t length;
    int mode;
    const accentuated_char *table;

    bool is_final(uint32_t w) const
    {
        if (mode == 1)
            return w == length;
        return w == 2 * length - 1 || w == 2 * length;
    }

    bool variant(uint32_t k, uint32_t letter) const   // k counts letters from 1
    {
        const unsigned char c = word[k - 1];
        return letter < 256 && among(static_cast<unsigned char>(letter), accent_variants(c, table), c);
    }
    // The lower-case forms of the letter and of each of its accent variants, so that an
    // unaccented capital also stands for an accented small letter.
    bool lower(uint32_t k, uint32_t letter) const
    {
        const unsigned char c = word[k - 1];
        if (letter >= 256)
            return false;
        const auto l = static_cast<unsigned char>(letter);
        if (among(l, lower_forms(c, table), plain_lower(c, table)))
            return true;
        const char *family = accent_variants(c, table);
        for (const char *m = family; m != nullptr && *m != '\0'; ++m) {
            const auto v = static_cast<unsigned char>(*m);
            if (among(l, lower_forms(v, table), plain_lower(v, table)))
                return true;
        }
        return false;
    }

    // The targets of w by letter, into targets (at most 2); their number.
    uint32_t targets_of(uint32_t w, uint32_t letter, uint32_t targets[2]) const
    {
        uint32_t n = 0;
        if (mode == 1) {
            if (w >= length)
                return 0;
            if (w == 0 ? (variant(1, letter) || lower(1, letter)) : letter == word[w])
                targets[n++] = w + 1;
            return n;
        }
        if (w == 0) {
            if (variant(1, letter))
                targets[n++] = 1;
            if (lower(1, letter))
                targets[n++] = 2;
            return n;
        }
        // Odd states end the accent track of letter (w + 1) / 2, even ones the lower track.
        const uint32_t done = (w + 1) / 2;
        if (done >= length)
            return 0;
        const uint32_t k = done + 1;
        if (w % 2 == 1) {
            if (variant(k, letter))
                targets[n++] = 2 * k - 1;
            if (k == 2 && lower(k, letter))
                targets[n++] = 4;
        } else if (lower(k, letter)) {
            targets[n++] = 2 * k;
        }
        return n;
    }
};

}  // namespace

// ---------------------------------------------------------------- case functions

int is_upper(unsigned char c, const accentuated_char *table)
{
    if (table != nullptr)
        return table->capital[c] != 0 ? 1 : 0;
    return ascii_upper(c) ? 1 : 0;
}

int all_upper(const char *word, const accentuated_char *table)
{
    if (table != nullptr)
        return all_upper_acc_char(word, table);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p != '\0'; ++p)
        if (!ascii_upper(*p))
            return 0;
    return 1;
}

int all_lower(const char *word, const accentuated_char *table)
{
    if (table != nullptr)
        return all_lower_acc_char(word, table);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p != '\0'; ++p)
        if (!ascii_lower(*p))
            return 0;
    return 1;
}

void tolower_all_brute(d_string *buffer, const char *word, const accentuated_char *table)
{
    const size_t length = strlen(word);
    if (!memcpy_d_string(buffer, word, length))
        return;   // memory error already raised
    unsigned char *out = reinterpret_cast<unsigned char *>(get_buff_d_string(buffer));
    for (size_t i = 0; i < length; ++i)
        out[i] = plain_lower(out[i], table);
}

void tolower_after_first(d_string *buffer, const char *word, const accentuated_char *table)
{
    const size_t length = strlen(word);
    if (!memcpy_d_string(buffer, word, length))
        return;
    unsigned char *out = reinterpret_cast<unsigned char *>(get_buff_d_string(buffer));
    for (size_t i = 1; i < length; ++i)
        out[i] = plain_lower(out[i], table);
}

int is_roman_number(const char *word)
{
    for (const char *p = word; *p != '\0'; ++p)
        if (strchr("CDILVX", *p) == nullptr)
            return 0;
    return 1;
}

int add_state_heap(heap *h, int32_t sequence, uint32_t position, int32_t state, uint8_t flag, float cost)
{
    speller_heap_entry entry{};
    entry.sequence = sequence;
    entry.position = static_cast<uint16_t>(position);
    entry.state = state;
    entry.cost = cost;
    entry.flag = flag;
    return insert_heap(h, &entry);
}

// ---------------------------------------------------------------- as-is check

int internal_is_word_correct_as_is_speller(const char *word, const speller *sp, speller_word_engine *engine)
{
    const speller_core *core = sp->core;
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    if (core == nullptr || bytes[0] == '\0')
        return 0;   // no dictionary, or the empty word: nothing to look at
    if (fso *checking = core->checking_fso) {
        if (core->first_trans == nullptr)
            return 0;
        const int32_t start = core->first_trans[bytes[0]];
        if (start == static_cast<int32_t>(QV_NONE))
            return 0;
        fso_trans_iterator cursor(checking);
        if (!cursor.ok())
            return 0;
        auto s = static_cast<uint32_t>(start);
        for (const unsigned char *p = bytes + 1; *p != '\0'; ++p) {
            void *t = checking->slots.firstTransLetX(checking, cursor.get(), s, *p, 0);
            if (t == nullptr)
                return 0;
            s = checking->slots.arrStateX(checking, t);
        }
        return checking->slots.stateType(checking, s) != 0 ? 1 : 0;
    }
    fso *main = core->main_fso;
    if (main == nullptr)
        return 0;
    const uint32_t cap = walk_cap_speller_context(sp->context);
    if (core->first_trans_undet != nullptr && core->first_trans_undet_states != nullptr) {
        static const int32_t none[1] = {static_cast<int32_t>(QV_NONE)};
        const int32_t index = core->first_trans_undet[bytes[0]];
        const int32_t *starts = index > 0 ? core->first_trans_undet_states + index : none;
        return walk_word_nondet_from_speller(word, main, starts, 1, engine, cap);
    }
    return walk_word_nondet_speller(word, main, 0, engine, cap);
}

int is_word_correct_as_is_speller(const char *word, speller *sp)
{
    return with_word_engine_speller(sp, [&](speller_word_engine *engine) {
        return internal_is_word_correct_as_is_speller(word, sp, engine);
    });
}

// ---------------------------------------------------------------- accent and case variants

int internal_is_word_correct_modulo_acc_char(const char *word, const speller *sp, int mode,
                                             speller_word_engine *engine)
{
    const speller_core *core = sp->core;
    const accentuated_char *table = sp->accents;
    if (core == nullptr || core->main_fso == nullptr || table == nullptr || word[0] == '\0')
        return 0;
    const size_t length = strlen(word);
    if (2 * length > SPELLER_WALK_MAX_POSITION)
        return 0;   // the variant walk's last position is 2 * length
    const variant_automaton words{reinterpret_cast<const unsigned char *>(word), static_cast<uint32_t>(length),
                                  mode == 1 ? 1 : 0, table};
    fso *main = core->main_fso;
    const uint32_t empty = get_epsilon_fso(main, 0);
    const uint32_t epsilon = empty == QV_NONE ? 0 : empty;
    const uint32_t cap = walk_cap_speller_context(sp->context);
    reset_heap(&engine->queue);
    uint32_t pushed = 0;
    int32_t sequence = 0;
    uint32_t targets[2];
    if (core->first_trans_undet != nullptr && core->first_trans_undet_states != nullptr) {
        for (uint32_t letter = 1; letter < 256 && pushed < cap; ++letter) {
            const uint32_t n = words.targets_of(0, letter, targets);
            const int32_t index = core->first_trans_undet[letter];
            if (n == 0 || index <= 0)
                continue;
            for (const int32_t *s = core->first_trans_undet_states + index;
                 *s != static_cast<int32_t>(QV_NONE) && pushed < cap; ++s)
                for (uint32_t i = 0; i < n && pushed < cap; ++i, ++pushed)
                    if (!push_pair_speller_word_engine(engine, sequence++, targets[i], *s, cap))
                        return 0;
        }
    } else if (cap > 0) {
        if (!push_pair_speller_word_engine(engine, sequence++, 0, 0, cap))
            return 0;
        ++pushed;
    }
    return walk_pairs_speller(words, main, epsilon, engine, pushed, sequence, cap);
}

int is_word_correct_modulo_acc_char(const char *word, speller *sp, int mode)
{
    return with_word_engine_speller(sp, [&](speller_word_engine *engine) {
        return internal_is_word_correct_modulo_acc_char(word, sp, mode, engine);
    });
}

// ---------------------------------------------------------------- whole check

int internal_is_word_correct_speller(char *word, const speller *sp, speller_word_engine *engine)
{
    if (sp->core == nullptr || engine == nullptr || word[0] == '\0')
        return 0;
    const accentuated_char *table = sp->accents;
    // The caller's engine, not the speller's: threads sharing one speller each bring their own.
    d_string *text = engine->word_code;
    const int complete = sp->core->checking_complete;
    int result = in_outright_list(word, sp, text) ? 1 : 0;
    if (complete == 0 && result == 0)
        result = internal_is_word_correct_as_is_speller(word, sp, engine);
    if (result == 0) {
        if (is_roman_number(word))
            result = 1;
        else if (sp->context != nullptr && sp->context->uses_ignore != 0 && in_ignore_list(word, sp))
            result = 1;
        else if (uses_user_dics(sp))
            result = isin_global_user_dic_speller_with_engine(word, sp, engine);
    }
    if (complete == 1 || result == 1)
        return result;
    const unsigned char first = static_cast<unsigned char>(word[0]);
    const bool capitals = all_upper(word, table) != 0;
    if (capitals) {
        tolower_all_brute(text, word, table);
        result = internal_is_word_correct_as_is_speller(get_buff_d_string(text), sp, engine);
        if (result == 0) {
            tolower_after_first(text, word, table);
            result = internal_is_word_correct_as_is_speller(get_buff_d_string(text), sp, engine);
        }
    } else if (is_upper(first, table)) {
        if (ascii_upper(first)) {
            first_byte_swap lower(word, ascii_tolower(first));
            if (as_is_or_user_dic(word, sp, engine))
                return 1;
        }
        if (table == nullptr)
            return result;
        if (has_accentuated_upper(word, table)) {
            first_byte_swap lower(word, tolower_char_brute_acc_char(first, table));
            result = as_is_or_user_dic(word, sp, engine);
        } else {
            result = internal_is_word_correct_modulo_acc_char(word, sp, 1, engine);
        }
    } else {
        return result;
    }
    if (result == 1)
        return 1;
    if (table != nullptr && capitals && has_accentuated_upper(word, table) == 0)
        return internal_is_word_correct_modulo_acc_char(word, sp, 0, engine);
    return result;
}

int is_word_correct_speller(char *word, speller *sp)
{
    if (QV_FAILED(word != nullptr && sp != nullptr))
        return 0;
    return with_word_engine_speller(sp, [&](speller_word_engine *engine) {
        return internal_is_word_correct_speller(word, sp, engine);
    });
}
