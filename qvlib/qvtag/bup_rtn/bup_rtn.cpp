// bup_rtn: the recursive network's record, sub-automata and spares, stream form, display,
// flattening, and the per-thread pool of networks.
#include "qvtag/bup_rtn/bup_rtn.h"

#include <cstring>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/bup_rtn_apply.h"
#include "zade/alph_o.h"

namespace {

constexpr char kTruncated[] = "Truncated bup_rtn stream\n";
// Slots a stored capacity may ask beyond its sub-automata: the array is not backed by
// bytes of the stream, so an absurd number is refused rather than allocated.
constexpr uint32_t READ_SPARE_SLOTS_MAX = 1u << 20;

void release_fso(fso *f)
{
    if (f != nullptr && f->slots.rmO != nullptr)
        f->slots.rmO(f, 0);
}

void clear_fso(fso *f)
{
    if (f != nullptr && f->slots.clear != nullptr)
        f->slots.clear(f);
}

// Every sub-automaton cleared and kept as a spare; a spare that cannot be kept is released.
void subs_to_spares(bup_rtn *r)
{
    for (uint32_t i = 0; i < r->nb_subs; i++) {
        fso *sub = r->subs[i];
        r->subs[i] = nullptr;
        if (sub == nullptr)
            continue;
        clear_fso(sub);
        if (call_set_at_dp_tab(r->spares, r->nb_spares, sub) == nullptr)
            release_fso(sub);
        else
            r->nb_spares++;
    }
    r->nb_subs = 0;
}

// subs grown to room slots (zeroed), keeping its entries; false without memory.
bool grow_subs(bup_rtn *r, uint32_t room)
{
    auto *slots = static_cast<fso **>(qv_alloc0(uint64_t{room} * sizeof(fso *)));
    if (slots == nullptr)
        return false;
    if (r->subs != nullptr && r->nb_subs > 0)
        std::memcpy(slots, r->subs, uint64_t{r->nb_subs} * sizeof(fso *));
    qv_free(r->subs);
    r->subs = slots;
    r->capacity = room;
    return true;
}

// The sub-automaton number a letter names ("ID" then decimal digits), or QV_NONE.
uint32_t sub_of_letter(alph_o *alph, d_string *text, uint32_t letter)
{
    if (alph->slots.getDString == nullptr || alph->slots.getDString(alph, text, letter) != 1)
        return QV_NONE;
    const char *buff = get_buff_d_string(text);
    if (buff[0] != 'I' || buff[1] != 'D' || buff[2] == '\0')
        return QV_NONE;
    uint64_t n = 0;
    for (const char *c = buff + 2; *c != '\0'; c++) {
        if (*c < '0' || *c > '9')
            return QV_NONE;
        n = n * 10 + static_cast<uint64_t>(*c - '0');
        if (n >= QV_NONE)
            return QV_NONE;
    }
    return static_cast<uint32_t>(n);
}

}   // namespace

// ---------------------------------------------------------------- life cycle

bup_rtn *init_bup_rtn()
{
    auto *r = static_cast<bup_rtn *>(qv_alloc0(sizeof(bup_rtn)));
    if (r == nullptr)
        return nullptr;
    r->spares = init_dp_tab(BUP_RTN_SPARES_ROOM);
    if (r->spares == nullptr) {
        qv_free(r);
        return nullptr;
    }
    return r;
}

bup_rtn *init_bup_rtn_from_fso(fso *main)
{
    bup_rtn *r = init_bup_rtn();
    if (r == nullptr)
        return nullptr;
    r->main = main;
    if (main != nullptr)
        main->count++;
    return r;
}

void rm_bup_rtn(bup_rtn *r, int32_t owner)
{
    if (!release_use_record(r, owner))
        return;
    release_fso(r->main);
    for (uint32_t i = 0; i < r->nb_subs; i++)
        release_fso(r->subs[i]);
    for (uint32_t i = 0; i < r->nb_spares; i++)
        release_fso(static_cast<fso *>(get_at_dp_tab(r->spares, i)));
    qv_free(r->subs);
    free_dp_tab(r->spares);
    qv_free(r);
}

void clear_bup_rtn(bup_rtn *r)
{
    if (QV_FAILED(r != nullptr))
        return;
    clear_fso(r->main);
    subs_to_spares(r);
}

uint32_t add_sub_fso_rfso(bup_rtn *r, fso *f)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(f != nullptr))
        return QV_NONE;
    if (r->nb_subs >= r->capacity && !grow_subs(r, r->capacity + BUP_RTN_SUBS_STEP))
        return QV_NONE;
    fso *sub = nullptr;
    if (r->nb_spares > 0) {
        sub = static_cast<fso *>(get_at_dp_tab(r->spares, r->nb_spares - 1));
        call_set_at_dp_tab(r->spares, r->nb_spares - 1, nullptr);
        r->nb_spares--;
    }
    if (sub == nullptr) {
        sub = init_fso_from_fso_model(f, 1);
        if (sub == nullptr)
            return QV_NONE;
        if (sub->owner == 0)
            sub->count++;
    }
    cp_fso(sub, f);
    r->subs[r->nb_subs] = sub;
    return r->nb_subs++;
}

int assert_struct_bup_rtn(const bup_rtn *) { return 1; }

// ---------------------------------------------------------------- flattening

namespace {

// From the target of the sub-automaton letter, first transitions up to and over a "c#":
// its target, or QV_NONE when the chain ends or turns round before one.
uint32_t end_of_compound(fso *f, void *t, uint32_t from, uint32_t close)
{
    uint32_t s = from;
    for (uint32_t steps = 0; steps <= f->nb_states; steps++) {
        if (f->slots.firstTransX(f, t, s) == nullptr)
            return QV_NONE;
        const uint32_t label = f->slots.labelX(f, t, 0);
        s = f->slots.arrStateX(f, t);
        if (label == close)
            return s;
    }
    return QV_NONE;   // a cycle without "c#"
}

struct expansion {
    uint32_t sub;   // the sub-automaton to insert, QV_NONE for none
    uint32_t end;   // the state after the closing "c#"
};

// What the transition at t opens: a "#c" whose target's first transition carries the letter
// of an existing sub-automaton, and the chain from there to its "c#".
expansion expansion_end(fso *f, const bup_rtn *r, alph_o *alph, d_string *text, void *inner, void *t,
                        uint32_t open, uint32_t close)
{
    const expansion none = {QV_NONE, QV_NONE};
    if (f->slots.labelX(f, t, 0) != open)
        return none;
    if (f->slots.firstTransX(f, inner, f->slots.arrStateX(f, t)) == nullptr)
        return none;
    const uint32_t n = sub_of_letter(alph, text, f->slots.labelX(f, inner, 0));
    if (n >= r->nb_subs || r->subs[n] == nullptr)
        return none;
    const uint32_t u = end_of_compound(f, inner, f->slots.arrStateX(f, inner), close);
    if (u == QV_NONE)
        return none;
    return {n, u};
}

}   // namespace

void de_recusivizes_bup_rtn(bup_rtn *r)
{
    if (QV_FAILED(r != nullptr))
        return;
    fso *f = r->main;
    alph_o *alph = f != nullptr && f->slots.getAlph != nullptr ? f->slots.getAlph(f, 0) : nullptr;
    if (alph != nullptr && alph->slots.inString != nullptr && f->slots.deleteFirstTransX != nullptr &&
        f->slots.deleteTransX != nullptr && f->slots.sizeTransX != nullptr) {
        const uint32_t open = alph->slots.inString(alph, "#c", nullptr);
        const uint32_t close = alph->slots.inString(alph, "c#", nullptr);
        fso_trans_iterator cursor(f), before(f), inner(f);
        d_string *text = init_d_string(32);
        if (open != QV_NONE && close != QV_NONE && cursor.ok() && before.ok() && inner.ok() && text != nullptr) {
            const uint32_t size = f->slots.sizeTransX(f);
            // The states inserted below come from sub-automata: only the lattice's own are visited.
            const uint32_t states = f->nb_states;
            for (uint32_t i = 0; i < states; i++) {
                bool first = true;
                for (void *t = cursor.first(i); t != nullptr; first = false, t = cursor.next()) {
                    const expansion u = expansion_end(f, r, alph, text, inner.get(), t, open, close);
                    if (u.sub == QV_NONE) {
                        std::memcpy(before.get(), t, size);
                        continue;
                    }
                    if (first)
                        f->slots.deleteFirstTransX(f, i);
                    else
                        f->slots.deleteTransX(f, i, before.get(), t);
                    add_fso_from_pos_to_pos_fso(f, r->subs[u.sub], i, u.end);
                    break;   // one expansion per state
                }
            }
        }
        free_d_string(text);
    }
    subs_to_spares(r);
}

// ---------------------------------------------------------------- streams

int write_bup_rtn(FILE *file, const bup_rtn *r)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(r != nullptr) || r->main == nullptr)
        return 0;
    if (qv_write_int32_t(file, BUP_RTN_TYPE) == 0 || qv_write_int32_t(file, BUP_RTN_VERSION) == 0 ||
        write_fso_stream(file, r->main) == 0 || qv_write_int32_t(file, static_cast<int32_t>(r->nb_subs)) == 0 ||
        qv_write_int32_t(file, static_cast<int32_t>(r->capacity)) == 0)
        return 0;
    for (uint32_t i = 0; i < r->nb_subs; i++)
        if (write_fso_stream(file, r->subs[i]) == 0)
            return 0;
    return 1;
}

bup_rtn *read_bup_rtn(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || qv_try_read_int32_t(file, &version) == 0) {
        QV_RAISE(QV_ERR_ERROR, kTruncated);
        return nullptr;
    }
    if (version != BUP_RTN_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version.");
        return nullptr;
    }
    bup_rtn *r = init_bup_rtn();
    if (r == nullptr)
        return nullptr;
    r->main = read_fsobject(file);
    if (r->main == nullptr) {
        rm_bup_rtn(r, 0);
        return nullptr;
    }
    r->main->count++;
    int32_t nb_subs = 0, capacity = 0;
    if (qv_try_read_int32_t(file, &nb_subs) == 0 || qv_try_read_int32_t(file, &capacity) == 0) {
        QV_RAISE(QV_ERR_ERROR, kTruncated);
        rm_bup_rtn(r, 0);
        return nullptr;
    }
    const uint32_t subs = static_cast<uint32_t>(nb_subs);
    // Each sub-automaton takes at least its int32 type tag.
    if (!qv_check_remaining_bytes(file, uint64_t{subs} * 4, "bup_rtn stream")) {
        rm_bup_rtn(r, 0);
        return nullptr;
    }
    const uint32_t room = static_cast<uint32_t>(capacity) < subs ? subs : static_cast<uint32_t>(capacity);
    if (room - subs > READ_SPARE_SLOTS_MAX) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt bup_rtn stream: %u slots for %u sub fsos\n", room, subs);
        rm_bup_rtn(r, 0);
        return nullptr;
    }
    // The slots grow with the automata actually read, so that a count the stream does not
    // back costs no memory; the stored capacity is given at the end.
    for (uint32_t i = 0; i < subs; i++) {
        if (i >= r->capacity && !grow_subs(r, r->capacity + BUP_RTN_SUBS_STEP)) {
            rm_bup_rtn(r, 0);
            return nullptr;
        }
        fso *sub = read_fsobject(file);
        if (sub == nullptr) {
            rm_bup_rtn(r, 0);
            return nullptr;
        }
        sub->count++;
        r->subs[i] = sub;
        r->nb_subs = i + 1;
    }
    if (room > r->capacity && !grow_subs(r, room)) {
        rm_bup_rtn(r, 0);
        return nullptr;
    }
    return r;
}

void display_bup_rtn(FILE *file, const bup_rtn *r)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(r != nullptr))
        return;
    fprintf(file, "BUP_RTN:\n");
    fprintf(file, "MAIN FSOBJECT:\n");
    if (r->main != nullptr)
        display_fso(file, r->main, 0);
    fprintf(file, "%d sub fsos:\n", static_cast<int>(r->nb_subs));
    for (uint32_t i = 0; i < r->nb_subs; i++) {
        fprintf(file, "SUB FSO %d:\n", static_cast<int>(i));
        if (r->subs[i] != nullptr)
            display_fso(file, r->subs[i], 0);
    }
}

// ---------------------------------------------------------------- pool

namespace {

bup_rtn *pool_network(const bup_rtn_engine *e, uint32_t i)
{
    return static_cast<bup_rtn *>(get_at_dp_tab(e->networks, i));
}

}   // namespace

bup_rtn_engine *init_bup_rtn_engine()
{
    auto *e = static_cast<bup_rtn_engine *>(qv_alloc0(sizeof(bup_rtn_engine)));
    if (e == nullptr)
        return nullptr;
    e->networks = init_dp_tab(BUP_RTN_ENGINE_ROOM);
    e->busy = init_d_string(BUP_RTN_ENGINE_ROOM);
    if (e->networks == nullptr || e->busy == nullptr) {
        free_dp_tab(e->networks);
        free_d_string(e->busy);
        qv_free(e);
        return nullptr;
    }
    return e;
}

bup_rtn *get_rfso_bup_rtn_engine(bup_rtn_engine *e, uint32_t n, alph_o *const *alphabets)
{
    if (QV_FAILED(e != nullptr) || QV_FAILED(alphabets != nullptr))
        return nullptr;
    for (uint32_t i = 0; i < e->n; i++) {
        bup_rtn *r = pool_network(e, i);
        if (r == nullptr || get_at_d_string(e->busy, i) != 0 || r->main == nullptr ||
            r->main->slots.spaceDim(r->main) != n)
            continue;
        // The pool keys networks by bands only: a network another caller had takes this
        // caller's alphabets, so that its unit letters go where this caller expects them.
        if (r->main->slots.getAlph != nullptr && r->main->slots.setAlph != nullptr)
            for (uint32_t b = 0; b < n; b++)
                if (alphabets[b] != nullptr && r->main->slots.getAlph(r->main, b) != alphabets[b])
                    r->main->slots.setAlph(r->main, b, alphabets[b]);
        set_at_d_string(e->busy, i, 1);
        return r;
    }
    fso *main = init_fso_from_model(n, alphabets, 1);
    if (main == nullptr)
        return nullptr;
    bup_rtn *r = init_bup_rtn_from_fso(main);
    if (r == nullptr) {
        release_fso(main);
        return nullptr;
    }
    // Both the slot and its flag must be had before the network counts as pooled.
    if (call_set_at_dp_tab(e->networks, e->n, r) == nullptr || set_at_d_string(e->busy, e->n, 1) == nullptr) {
        call_set_at_dp_tab(e->networks, e->n, nullptr);
        rm_bup_rtn(r, 0);
        return nullptr;
    }
    e->n++;
    return r;
}

void release_rfso_bup_rtn_engine(bup_rtn_engine *e, bup_rtn *r)
{
    if (QV_FAILED(e != nullptr))
        return;
    for (uint32_t i = 0; i < e->n; i++)
        if (get_at_d_string(e->busy, i) != 0 && pool_network(e, i) == r) {
            set_at_d_string(e->busy, i, 0);
            return;
        }
}

void rm_bup_rtn_engine(bup_rtn_engine *e, int32_t owner)
{
    if (!release_use_record(e, owner))
        return;
    for (uint32_t i = 0; i < e->n; i++)
        rm_bup_rtn(pool_network(e, i), 0);
    free_dp_tab(e->networks);
    free_d_string(e->busy);
    qv_free(e);
}
