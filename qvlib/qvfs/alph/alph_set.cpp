// The alphabet set: members in a row, each letter found by the first member whose end lies
// past it; the stream body holds the secondary members only.
#include "qvfs/alph/alph_set.h"

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"

namespace {

alph_set *set_of(alph_o *a)
{
    return static_cast<alph_set *>(a->object);
}

alph_o *member(const alph_set *set, uint32_t i)
{
    return static_cast<alph_o *>(get_at_dp_tab(set->alphs, i));
}

uint32_t end_of(const alph_set *set, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(set->ends, i));
}

// Letters of the members before i.
uint32_t shift_of(const alph_set *set, uint32_t i)
{
    return i == 0 ? 0 : end_of(set, i - 1);
}

uint32_t letters_of(alph_o *a)
{
    const uint32_t n = a != nullptr ? nbStrings_alph_o(a) : 0;
    return n == QV_NONE ? 0 : n;
}

void recompute_ends(alph_set *set)
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < set->nb_alphs; i++) {
        total += letters_of(member(set, i));
        set_at_dl_tab(set->ends, i, static_cast<int32_t>(total));
    }
}

void take_use(const alph_set *set, alph_o *a)
{
    if (a != nullptr && a->owner == set->owner)
        add_count_alph_o(a);
}

void release_member(alph_o *a, int32_t owner)
{
    if (a != nullptr && a->slots.rmO != nullptr)
        a->slots.rmO(a, owner);
}

// The member holding the set's letter, or nb_alphs when none does.
uint32_t member_of_letter(const alph_set *set, uint32_t letter)
{
    for (uint32_t i = 0; i < set->nb_alphs; i++)
        if (letter < end_of(set, i))
            return i;
    return set->nb_alphs;
}

// The letter of text among members first .. last - 1, shifted, or QV_NONE.
uint32_t find_in_members(alph_set *set, const char *text, uint32_t last)
{
    for (uint32_t i = 0; i < last; i++) {
        alph_o *a = member(set, i);
        if (a == nullptr)
            continue;
        const uint32_t l = inString_alph_o(a, text, nullptr);
        if (l != QV_NONE)
            return l + shift_of(set, i);
    }
    return QV_NONE;
}

}  // namespace

alph_set *init_alph_set()
{
    auto *set = static_cast<alph_set *>(qv_alloc0(sizeof(alph_set)));
    if (set == nullptr)
        return nullptr;
    set->alphs = init_dp_tab(10);
    set->ends = init_dl_tab(10);
    if (set->alphs == nullptr || set->ends == nullptr) {
        free_dp_tab(set->alphs);
        free_dl_tab(set->ends);
        qv_free(set);
        return nullptr;
    }
    return set;
}

int set_primary_alph_alph_set(alph_set *set, alph_o *alph)
{
    if (QV_FAILED(set != nullptr))
        return 0;
    if (set->nb_alphs > 0)
        release_member(member(set, 0), set->owner);
    if (call_set_at_dp_tab(set->alphs, 0, alph) == nullptr)
        return 0;
    take_use(set, alph);
    if (set->nb_alphs == 0)
        set->nb_alphs = 1;
    recompute_ends(set);
    return 1;
}

int add_secondary_alph_alph_set(alph_set *set, alph_o *alph)
{
    if (QV_FAILED(set != nullptr) || set->nb_alphs == 0)
        return 0;
    const uint32_t i = set->nb_alphs;
    if (call_set_at_dp_tab(set->alphs, i, alph) == nullptr ||
        set_at_dl_tab(set->ends, i, static_cast<int32_t>(letters_of(alph) + end_of(set, i - 1))) == nullptr)
        return 0;
    take_use(set, alph);
    set->nb_alphs++;
    return 1;
}

int reset_last_alph_alph_set(alph_set *set)
{
    if (QV_FAILED(set != nullptr) || set->nb_alphs == 0)
        return 0;
    const uint32_t last = set->nb_alphs - 1;
    alph_o *a = member(set, last);
    clear_alph_o(a);
    set_at_dl_tab(set->ends, last, static_cast<int32_t>(shift_of(set, last) + letters_of(a)));
    return 1;
}

int set_threadid_alph_set(alph_set *set, int32_t owner)
{
    if (QV_FAILED(set != nullptr))
        return 0;
    set->owner = owner;
    return 1;
}

void rm_alph_set(alph_set *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (!drop_shared_use(set->count, true))
        return;
    for (uint32_t i = 0; i < set->nb_alphs; i++)
        release_member(member(set, i), owner);
    free_dp_tab(set->alphs);
    free_dl_tab(set->ends);
    qv_free(set);
}

uint32_t nb_letters_alph_set(const alph_set *set)
{
    return set != nullptr && set->nb_alphs > 0 ? end_of(set, set->nb_alphs - 1) : 0;
}

// ---------------------------------------------------------------------------------------
// Stream body.

int write_partial_alph_set(FILE *file, alph_set *set)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(set != nullptr))
        return 0;
    int ok = qv_write_int32_t(file, ALPH_SET_FILE_TYPE) & qv_write_int32_t(file, ALPH_SET_VERSION);
    int32_t cookie = 0;
    if (already_cooked_write_file_cookies(file, set, &cookie))
        return ok & write_cookie_file_cookies(file, cookie);
    cookie = get_new_write_cookie_file_cookies(file, set);
    if (cookie < 0)
        return 0;
    ok &= write_cookie_first_time_file_cookies(file, cookie);
    ok &= qv_write_int32_t(file, static_cast<int32_t>(set->nb_alphs));
    for (uint32_t i = 0; i < set->nb_alphs; i++)
        ok &= qv_write_int32_t(file, static_cast<int32_t>(end_of(set, i)));
    for (uint32_t i = 1; i < set->nb_alphs && ok != 0; i++)
        ok &= write_alph_o(file, member(set, i));
    return ok != 0 ? 1 : 0;
}

static bool read_word(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return true;
    QV_RAISE(QV_ERR_ERROR, "Corrupt alphabet set: %s", "the body ends early");
    return false;
}

alph_set *read_partial_alph_set(alph_o *primary, FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (!read_word(file, &type))
        return nullptr;
    if (type != ALPH_SET_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!read_word(file, &version))
        return nullptr;
    if (version != ALPH_SET_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    int32_t first_time = 0;
    const int32_t cookie = read_cookie(file, &first_time);
    if (cookie < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt alphabet set: %s", "the body ends early");
        return nullptr;
    }
    if (!first_time)
        return static_cast<alph_set *>(get_typed_object_from_file_cookies(cookie, ALPH_SET, file));
    alph_set *set = init_alph_set();
    if (set == nullptr)
        return nullptr;
    if (!add_typed_object_file_cookies(cookie, set, ALPH_SET, file)) {
        rm_alph_set(set, set->owner);
        return nullptr;
    }
    auto fail = [&](const char *what) -> alph_set * {
        if (what != nullptr)
            QV_RAISE(QV_ERR_ERROR, "Corrupt alphabet set: %s", what);
        add_object_file_cookies(cookie, nullptr, file);
        rm_alph_set(set, set->owner);
        return nullptr;
    };
    int32_t nb = 0;
    if (!read_word(file, &nb))
        return fail(nullptr);
    qv_file_source in(file);
    if (nb < 0 || !in.need(uint64_t(static_cast<uint32_t>(nb)) * 4, "alphabet set"))
        return fail(nb < 0 ? "member count" : nullptr);
    int32_t previous = 0;
    for (int32_t i = 0; i < nb; i++) {
        int32_t end = 0;
        if (!read_word(file, &end))
            return fail(nullptr);
        if (end < previous)
            return fail("member ends");
        previous = end;
        if (set_at_dl_tab(set->ends, static_cast<uint32_t>(i), end) == nullptr)
            return fail(nullptr);
    }
    // Members are counted as they arrive, so a failure releases exactly those read.
    if (nb > 0) {
        set->nb_alphs = 1;
        if (primary != nullptr) {
            call_set_at_dp_tab(set->alphs, 0, primary);
            take_use(set, primary);
        }
    }
    for (int32_t i = 1; i < nb; i++) {
        alph_o *a = read_alph_o(file);
        if (a == nullptr)
            return fail(nullptr);
        // A member read twice in one stream is one shell with two holders.
        if (call_set_at_dp_tab(set->alphs, static_cast<uint32_t>(i), a) == nullptr)
            return fail(nullptr);
        add_count_alph_o(a);
        set->nb_alphs++;
    }
    return set;
}

// ---------------------------------------------------------------------------------------
// The shell.

static uint32_t nbStrings_alph_set(alph_o *a)
{
    return nb_letters_alph_set(set_of(a));
}

static uint32_t inString_alph_set(alph_o *a, const char *text, void *)
{
    alph_set *set = set_of(a);
    return find_in_members(set, text, set->nb_alphs);
}

static uint32_t inAddString_alph_set(alph_o *a, const char *text)
{
    alph_set *set = set_of(a);
    if (set->nb_alphs == 0)
        return QV_NONE;
    const uint32_t last = set->nb_alphs - 1;
    const uint32_t known = find_in_members(set, text, last);
    if (known != QV_NONE)
        return known;
    alph_o *tail = member(set, last);
    if (tail == nullptr)
        return QV_NONE;
    const uint32_t in_tail = inString_alph_o(tail, text, nullptr);
    if (in_tail != QV_NONE)
        return in_tail + shift_of(set, last);
    const uint32_t added = inAddString_alph_o(tail, text);
    if (added == QV_NONE)
        return QV_NONE;
    set_at_dl_tab(set->ends, last, static_cast<int32_t>(shift_of(set, last) + letters_of(tail)));
    return added + shift_of(set, last);
}

static int getDString_alph_set(alph_o *a, d_string *out, uint32_t letter)
{
    alph_set *set = set_of(a);
    const uint32_t i = member_of_letter(set, letter);
    alph_o *m = i < set->nb_alphs ? member(set, i) : nullptr;
    if (m == nullptr)
        return 0;
    return getDString_alph_o(m, out, letter - shift_of(set, i));
}

static int getString_alph_set(alph_o *a, char *buffer, uint32_t size, uint32_t letter)
{
    alph_set *set = set_of(a);
    const uint32_t i = member_of_letter(set, letter);
    alph_o *m = i < set->nb_alphs ? member(set, i) : nullptr;
    if (m == nullptr || m->slots.getString == nullptr)
        return 0;
    return m->slots.getString(m, buffer, size, letter - shift_of(set, i));
}

static int writeO_alph_set(alph_o *a, FILE *file)
{
    return (write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_SET)) &
            write_partial_alph_set(file, set_of(a))) != 0
               ? 1
               : 0;
}

// The shell's use of its set goes with the shell: alph_set_to_alph_o took one only on a set
// without an owner; a set of another owner stays with that owner.
static void rmO_alph_set(alph_o *a, int32_t owner)
{
    if (!drop_shared_use(a->count, a->owner == owner))
        return;
    if (set_of(a)->owner == 0)
        rm_alph_set(set_of(a), 0);
    free_alph_o(a);
}

static const alph_o_slots alph_set_slots = {
    .nbStrings = nbStrings_alph_set,
    .inAddString = inAddString_alph_set,
    .inString = inString_alph_set,
    .getString = getString_alph_set,
    .getDString = getDString_alph_set,
    .writeO = writeO_alph_set,
    .rmO = rmO_alph_set,
};

alph_o *alph_set_to_alph_o(alph_set *set)
{
    alph_o *a = wrap_alph_o(set, ALPH_SET, alph_set_slots);
    if (a != nullptr)
        a->owner = set->owner;
    return a;
}

alph_o *read_alph_o_alph_set(FILE *file)
{
    alph_set *set = read_partial_alph_set(nullptr, file);
    if (set == nullptr)
        return nullptr;
    const bool fresh = set->count == 0;
    alph_o *a = alph_set_to_alph_o(set);
    if (a == nullptr && fresh)
        rm_alph_set(set, set->owner);
    return a;
}
