// The automaton tokenizer's record, its per-token state and the tokenizer object's slots.
#include "qvstd/static_d_strings.h"
#include "qvltk/aut_tokenizer.h"

#include <new>

#include "qvfs/fso.h"
#include "qvltk/aut_tokenizer_io.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/alph_o.h"

// Creates, shares and frees the automaton tokenizer's record, makes the tokens that threads search
// with, and adapts both to the generic tokenizer object through a table of slots. Record and
// object each carry a use count and an owner; releasing the object gives up its use of the record
// before the object itself is freed. A token is fitted to the resources the record holds at that
// moment, so trails, compounds and the normaliser belong in the record before tokens are made for
// searching.
aut_tokenizer *init_aut_tokenizer()
{
    auto *at = static_cast<aut_tokenizer *>(qv_alloc0(sizeof(aut_tokenizer)));
    if (at == nullptr)
        return nullptr;   // memory error already raised
    at->case_flag = AUT_TOKENIZER_CASE_ON;
    return at;
}

// Resets every pointer and count after freeing, so the block can be filled again or released
// twice. The null compound_automaton also tells init_token_aut_tokenizer that there are no
// compounds.
void release_compounds_aut_tokenizer(aut_tokenizer *at)
{
    rm_fsobject(at->compound_automaton);
    qv_free(at->compound_types);
    qv_free(at->compound_starts);
    qv_free(at->categories);
    rm_static_d_strings(at->category_names, 0);
    at->compound_automaton = nullptr;
    at->compound_types = nullptr;
    at->compound_starts = nullptr;
    at->categories = nullptr;
    at->category_names = nullptr;
    at->nb_compounds = at->nb_categories = at->nb_category_names = 0;
}

void release_contractions_aut_tokenizer(aut_tokenizer *at)
{
    rm_fsobject(at->contraction_automaton);
    qv_free(at->contraction_part_counts);
    qv_free(at->contraction_first_parts);
    qv_free(at->part_strings);
    qv_free(at->part_offsets);
    // The alphabet goes together with part_strings, whose numbers are its letters.
    rm_alph_o(at->part_alphabet, 0);
    at->contraction_automaton = nullptr;
    at->contraction_part_counts = at->contraction_first_parts = nullptr;
    at->part_strings = at->part_offsets = nullptr;
    at->part_alphabet = nullptr;
    at->nb_contractions = at->nb_parts = 0;
}

void rm_aut_tokenizer(aut_tokenizer *at, int32_t owner)
{
    if (at == nullptr)
        return;
    // A count of 0 or 1 is the last use, and the record then goes whatever owner says. With count
    // 2 and a matching owner the first call leaves 1 and the second frees; a caller with another
    // owner changes nothing while the count is above 1.
    if (at->count > 1) {
        if (owner == at->owner)
            at->count--;
        return;
    }
    if (at->owner == -1) {
        // A header over a mapped image: the parts lie in the image.
        free_image_headers_aut_tokenizer(at);
        return;
    }
    rm_fsobject(at->automaton);
    release_compounds_aut_tokenizer(at);
    release_contractions_aut_tokenizer(at);
    rm_fsobject(at->known_types);
    rm_fsobject(at->normaliser);
    // The mapping's own owner is passed, so the caller's owner has no bearing on this release.
    if (at->case_map != nullptr)
        rm_case_mapping(at->case_map, at->case_map->owner);
    qv_free(at);
}

void acquire_thread_aut_tokenizer(aut_tokenizer *at, int32_t thread, int force)
{
    // Without force an owner already set is kept, including the -1 of a record over an image.
    if (at != nullptr && (force != 0 || at->owner == 0))
        at->owner = thread;
}

int assert_struct_aut_tokenizer(aut_tokenizer *)
{
    return 1;
}

aut_tokenizer_engine *init_aut_tokenizer_engine()
{
    auto *e = static_cast<aut_tokenizer_engine *>(qv_alloc0(sizeof(aut_tokenizer_engine)));
    if (e == nullptr)
        return nullptr;
    e->stack = new (std::nothrow) std::vector<aut_tokenizer_config>();
    e->sub_starts = new (std::nothrow) std::vector<int32_t>();
    e->work = init_d_string(100);
    e->compound_text = init_d_string(100);
    e->output_spans = new (std::nothrow) std::vector<uint64_t>();
    e->output_text = new (std::nothrow) std::string();
    // One check serves all six parts: the zeroed block leaves null what was not made, so
    // free_aut_tokenizer_engine can take a partly built engine.
    if (e->stack == nullptr || e->sub_starts == nullptr || e->work == nullptr || e->compound_text == nullptr ||
        e->output_spans == nullptr || e->output_text == nullptr) {
        free_aut_tokenizer_engine(e);
        return nullptr;
    }
    e->stack->reserve(1000);
    e->sub_starts->reserve(10);
    return e;
}

void free_aut_tokenizer_engine(aut_tokenizer_engine *e)
{
    if (e == nullptr)
        return;
    delete e->stack;
    delete e->sub_starts;
    delete e->output_spans;
    delete e->output_text;
    free_d_string(e->work);
    free_d_string(e->compound_text);
    rm_token(e->first, 0);
    qv_free(e);
}

token *init_token_aut_tokenizer(aut_tokenizer *at)
{
    token *t = init_token();
    if (t == nullptr)
        return nullptr;
    bool ok = true;
    // Only trails and compounds call for an engine here; for a record with neither, the token goes
    // without.
    if (at != nullptr && (at->lookahead != 0 || at->compound_automaton != nullptr))
        ok &= (t->kind_data = init_aut_tokenizer_engine()) != nullptr;
    if (at != nullptr && at->compound_automaton != nullptr)
        ok &= (t->categories = init_d_string(10)) != nullptr;
    t->contraction_index = QV_NONE;
    ok &= (t->scratch = init_d_string(10)) != nullptr;
    if (at != nullptr && at->normaliser != nullptr)
        ok &= (t->scratch2 = init_d_string(10)) != nullptr;
    // Failures are only gathered above, so one release covers any mix of missing buffers.
    if (!ok) {
        rm_token_aut_tokenizer(at, t, t->owner);
        return nullptr;
    }
    return t;
}

void rm_token_aut_tokenizer(aut_tokenizer *, token *t, int32_t owner)
{
    if (t == nullptr)
        return;
    // Freeing the buffers of a token still in use elsewhere would pull them from under its other
    // holders, so here only rm_token acts.
    if (t->count > 1) {
        rm_token(t, owner);
        return;
    }
    free_aut_tokenizer_engine(static_cast<aut_tokenizer_engine *>(t->kind_data));
    free_d_string(t->categories);
    free_d_string(t->scratch);
    free_d_string(t->scratch2);
    // rm_token still receives this token, so no pointer to a freed buffer may remain in it.
    t->kind_data = nullptr;
    t->categories = t->scratch = t->scratch2 = nullptr;
    rm_token(t, owner);
}

// ---------------------------------------------------------------------------------------
// The tokenizer object's slots.

static aut_tokenizer *object_of(tokenizer_o *tk)
{
    return static_cast<aut_tokenizer *>(tk->object);
}

static int write_slot(tokenizer_o *tk, FILE *file)
{
    // The kind number goes out before the record. read_slot does not read it, so the file must
    // already stand past it when that slot is called.
    return qv_write_int32_t(file, static_cast<int32_t>(TKZO_AUTOMATON)) && write_aut_tokenizer(file, object_of(tk));
}

static void *read_slot(tokenizer_o *tk, FILE *file)
{
    aut_tokenizer *at = read_aut_tokenizer(file);
    if (at == nullptr)
        return nullptr;
    // The old record is given up only after the new one has been read, so a failed read leaves the
    // object as it was.
    rm_aut_tokenizer(object_of(tk), tk->owner);
    at->count = 1;   // the object's use
    tk->object = at;
    tk->kind = TKZO_AUTOMATON;
    return at;
}

static void rm_slot(tokenizer_o *tk, int32_t owner)
{
    // A record over an image goes through rm_client_shmem, never through rm.
    if (tk->owner == -1 || !release_use_tokenizer_o(tk, owner))
        return;
    rm_aut_tokenizer(object_of(tk), owner);
    qv_free(tk);
}

static void rm_token_slot(tokenizer_o *tk, token *t, int32_t owner)
{
    // The owner is compared here because rm_token_aut_tokenizer frees the buffers of a last-use
    // token without comparing it.
    if (t == nullptr || owner != t->owner)
        return;
    rm_token_aut_tokenizer(object_of(tk), t, owner);
}

static void acquire_thread_slot(tokenizer_o *tk, int32_t thread, int force)
{
    if (force != 0 || tk->owner == 0) {
        tk->owner = thread;
        // The record decides for itself: without force it keeps an owner it already has, even when
        // the object changes hands.
        acquire_thread_aut_tokenizer(object_of(tk), thread, force);
    }
}

static void cp_token_slot(tokenizer_o *, token *dst, const token *src)
{
    cp_token(dst, src);
    if (src->categories == nullptr)
        return;
    // The target's buffer is made on demand, since a token made for a record without compounds has
    // none.
    if (dst->categories == nullptr && (dst->categories = init_d_string(10)) == nullptr)
        return;
    // Length plus one: the empty name closing the list must survive the copy.
    if (memcpy_d_string(dst->categories, get_buff_d_string(src->categories), last_c_d_string(src->categories) + 1))
        set_last_char_pos_d_string(dst->categories, last_c_d_string(src->categories));
    dst->nb_categories = src->nb_categories;
}

// Each object gets its own copy of this table, and the slots that need the record reach it through
// object_of. This kind has no case semantic: the getter gives null and the setter ignores its
// argument.
static const tokenizer_o_slots aut_tokenizer_slots = {
    .first_token = [](tokenizer_o *tk, token *t, const char *text) { return first_token_aut_tokenizer(t, object_of(tk), text); },
    .next_token = [](tokenizer_o *tk, token *t, const char *text) { return next_token_aut_tokenizer(t, object_of(tk), text); },
    .write = write_slot,
    .read = read_slot,
    .assertO = [](tokenizer_o *tk) { return assert_struct_aut_tokenizer(object_of(tk)); },
    .rm = rm_slot,
    .getToken = [](tokenizer_o *tk) { return init_token_aut_tokenizer(object_of(tk)); },
    .rmToken = rm_token_slot,
    .caseSemantic = [](tokenizer_o *) -> case_semantic * { return nullptr; },
    .setCaseSemantic = [](tokenizer_o *, case_semantic *) {},
    .casemapping = [](tokenizer_o *tk) { return object_of(tk) != nullptr ? object_of(tk)->case_map : nullptr; },
    .set_case_type = [](tokenizer_o *tk, token *t) { return set_case_type_token_aut_tokenizer(object_of(tk), t); },
    .acquireThread = acquire_thread_slot,
    .cpToken = cp_token_slot,
    .mem = memO_aut_tokenizer,
    .serialize = serializeO_aut_tokenizer,
    .rm_client_shmem = rm_client_shmemO_aut_tokenizer,
};

// Sets only the kind and the slots; the record arrives later, through aut_tokenizer_to_tokenizer_o
// or the read slot.
tokenizer_o *init_tokenizer_o_aut_tokenizer_with_plmr(plmr *pool)
{
    tokenizer_o *tk = init_tokenizer_o_with_plmr(pool);
    if (tk == nullptr)
        return nullptr;
    tk->kind = TKZO_AUTOMATON;
    tk->slots = aut_tokenizer_slots;
    return tk;
}

tokenizer_o *init_tokenizer_o_aut_tokenizer()
{
    return init_tokenizer_o_aut_tokenizer_with_plmr(nullptr);
}

tokenizer_o *aut_tokenizer_to_tokenizer_o(aut_tokenizer *at)
{
    tokenizer_o *tk = init_tokenizer_o_aut_tokenizer();
    if (tk == nullptr)
        return nullptr;
    tk->object = at;
    // A new record without an owner goes from count 0 to 1, the object's use, so the release in
    // rm_slot frees it. A record with an owner is attached without raising its count.
    if (at != nullptr && at->owner == 0)
        at->count++;
    return tk;
}

fso *get_fso_object_aut_tokenizer(tokenizer_o *tk)
{
    return tk != nullptr && object_of(tk) != nullptr ? object_of(tk)->automaton : nullptr;
}
