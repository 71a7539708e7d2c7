// speller: the life cycle of the finite-state speller, its core and phases, encoding,
// tokenizers and byte maps, the scratch it lends to one word at a time, and its displays.
// The initialisation file and the stored form live in speller_file.cpp.

#include "zedaziz/speller/speller.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/ascii_dec.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/speller/user_dic.h"
#include "zedaziz/speller/speller_image.h"

// Builds the speller record, fits it with a core, phases and byte maps, lends its scratch for one
// word at a time, and takes it all down again. A new speller has its scratch and tokenizers but
// nothing to search: set_core_speller must run before initial_state stops being QV_NONE. Two flags
// in the record, word_state_free and word_engine_free, track the lending, so each borrow has to be
// matched by its release before the next one succeeds. Parts carry use counts, and an owner of -1
// marks a record laid over an image, which refuses changes and is released along its own path.
#define SPELLER_RAISE(...)                                                                                          \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller", __LINE__, __func__, __VA_ARGS__)

// The header quotes this text and the next one letter for letter, so a change of wording has to be
// made in both places.
static const char kEngineLent[] = "The speller cannot recognize several words simultaneously.";
static const char kStateLent[] = "The speller cannot recognize several word simultenously.";
static const char kNoWordEngine[] = "The speller has no word engine of its own: it serves with a thread-speller engine.";

// One entry for each value of an unsigned char, so any byte of a word can index a map.
constexpr uint32_t BYTE_MAP_SIZE = 256;

// ---------------------------------------------------------------- life cycle

speller *new_speller()
{
    // Zeroed memory matters here: fields not set below (core, search_fso, ignore lists, byte maps,
    // matcher) stay null, which the release code reads as nothing held.
    auto *sp = static_cast<speller *>(qv_alloc0(sizeof(speller)));
    if (sp == nullptr)
        return nullptr;
    sp->mem = QV_NONE;
    sp->initial_state = QV_NONE;
    sp->word_state_free = 1;
    sp->word_engine_free = 1;
    sp->encoding = SPELLER_DEFAULT_ENCODING;
    sp->engine = new_speller_engine();
    sp->user_dics = init_user_dic_set();
    sp->context = init_speller_context();
    sp->word_state = init_speller_word_state();
    sp->word_engine = new_speller_word_engine();
    sp->word_tokenizer = init_tokenizer_o_speller_tokenizer();
    sp->tex_tokenizer = init_tokenizer_o_speller_tex_tokenizer();
    sp->html_tokenizer = init_word_html_tkz(0);
    // The parts are checked together once all were tried, so a failure of any one goes through a
    // single release of whatever was made.
    if (sp->engine == nullptr || sp->user_dics == nullptr || sp->context == nullptr || sp->word_state == nullptr ||
        sp->word_engine == nullptr || sp->word_tokenizer == nullptr || sp->tex_tokenizer == nullptr ||
        sp->html_tokenizer == nullptr) {
        rm_speller(sp, sp->owner);   // memory error already raised
        return nullptr;
    }
    // Each part is held once by this speller.
    sp->engine->count++;
    sp->user_dics->count++;
    sp->context->count++;
    sp->word_state->count++;
    sp->word_engine->count++;
    sp->word_tokenizer->count++;
    sp->tex_tokenizer->count++;
    sp->html_tokenizer->count++;
    // The record's own count is still 0 here, while each part's has been raised by one.
    return sp;
}

// Shared parts (the core, its automaton, user dictionaries read with a stored speller)
// are released under their own owner, so the use this speller took is the one given back.
// A speller rebuilt over an image shares its core, phases and byte maps with the mapping (a
// read-only one other processes use) or a region: nothing may replace or rewrite them.
static bool read_only_image_speller(const speller *sp)
{
    // Only -1 blocks a change; a null speller answers false and is left to the caller's own
    // checks.
    if (sp == nullptr || sp->owner != -1)
        return false;
    SPELLER_RAISE("%s", "The speller is a read-only image: its core, phases and byte maps cannot change.");
    return true;
}

// Gives back one use of each part but leaves the byte maps and the record to rm_speller. Optional
// parts are tested for null first.
static void release_parts_speller(speller *sp)
{
    if (sp->core != nullptr)
        rm_speller_core(sp->core, sp->core->owner);
    if (sp->engine != nullptr)
        rm_speller_engine(sp->engine, sp->engine->owner);
    if (sp->user_dics != nullptr)
        rm_user_dic_set(sp->user_dics, sp->user_dics->owner);
    if (sp->context != nullptr)
        rm_speller_context(sp->context, sp->context->owner);
    if (sp->word_state != nullptr)
        rm_speller_word_state(sp->word_state, sp->word_state->owner);
    if (sp->word_engine != nullptr)
        rm_speller_word_engine(sp->word_engine, sp->word_engine->owner);
    // The search automaton is held apart from the core: set_core_speller took a use of its own for
    // it, so it is given back even though the core was released above.
    rm_fsobject(sp->search_fso);
    for (tokenizer_o *tk : {sp->word_tokenizer, sp->tex_tokenizer, sp->html_tokenizer})
        if (tk != nullptr)
            rm_tokenizer_o(tk, tk->owner);
    if (sp->ignore != nullptr)
        rm_at_l13(sp->ignore, sp->ignore->owner);
    if (sp->ignore_table != nullptr)
        rm_at_tab_l13(sp->ignore_table, sp->ignore_table->owner);
    if (sp->accents != nullptr)
        rm_accentuated_char(sp->accents, sp->accents->owner);
    if (sp->context_matcher != nullptr)
        rm_clmatcher(sp->context_matcher, sp->context_matcher->owner);
    if (sp->phrases != nullptr)
        rm_classifier(sp->phrases, sp->phrases->top.owner);
}

// The count is settled before the image test, so an image record too is taken down only when its
// last holder lets go.
void rm_speller(speller *sp, int32_t owner)
{
    if (sp == nullptr)
        return;
    if (!drop_shared_use(sp->count, owner == sp->owner))
        return;
    // Owner -1: rebuilt over an image, whose release knows what relocation made.
    if (sp->owner == -1) {
        rm_offset_speller(sp);
        return;
    }
    release_parts_speller(sp);
    // The byte maps have no count of their own; they belong to this record alone and go with it.
    qv_free(sp->input_map);
    qv_free(sp->output_map);
    qv_free(sp);
}

void free_speller(speller *sp)
{
    if (sp == nullptr)
        return;
    if (sp->owner == -1) {
        rm_offset_speller(sp);
        return;
    }
    free_speller_core(sp->core);
    free_speller_engine(sp->engine);
    free_user_dic_set(sp->user_dics);
    free_speller_context(sp->context);
    free_speller_word_state(sp->word_state);
    free_speller_word_engine(sp->word_engine);
    qv_free(sp);
}

// Checks everything before touching a count, so a refused call leaves the speller with its former
// core and search automaton.
int set_core_speller(speller *sp, speller_core *core)
{
    if (sp == nullptr || core == nullptr || core->main_fso == nullptr) {
        SPELLER_RAISE("A speller needs a core with its main automaton.");
        return 0;
    }
    if (read_only_image_speller(sp))
        return 0;
    // With any other owner no use is added, yet release_parts_speller still gives one back, so the
    // caller's use passes to the speller.
    if (core->owner == 0)
        take_shared_use(core->count);
    // Both uses are taken before the old ones are given back. Setting the same core again, or one
    // sharing its automaton, would otherwise risk dropping the last use and freeing what is about
    // to be stored.
    take_shared_use(core->main_fso->count);
    // A later core replaces the first: give back what the first one held.
    if (sp->core != nullptr)
        rm_speller_core(sp->core, sp->core->owner);
    rm_fsobject(sp->search_fso);
    sp->core = core;
    // This is the core's automaton alone. If search_fso was a union with user dictionaries, that
    // union is gone and has to be built again for their words to be found.
    sp->search_fso = core->main_fso;
    sp->initial_state = 0;
    return 1;
}

// The phase is stored in the context, not in the record, and the context's answer is returned as
// it is.
int set_phase_speller(speller *sp, speller_phase *phase, uint32_t index)
{
    if (read_only_image_speller(sp))
        return 0;
    return set_phase_speller_context(sp->context, phase, index);
}

// Only the id changes: byte maps built earlier by localize_speller stay as they were.
void set_encoding_speller(speller *sp, uint32_t encoding)
{
    sp->encoding = encoding;
}

// Any nonzero html picks the HTML tokenizer; the TeX one is reached only through its field.
tokenizer_o *get_tokenizer_o_speller(speller *sp, int html)
{
    return html != 0 ? sp->html_tokenizer : sp->word_tokenizer;
}

// Takes the address of the field so that a new buffer is stored in the record at once and later
// calls reuse it. The buffer comes unfilled; the caller must write all 256 entries.
static unsigned char *byte_map_speller(unsigned char **map)
{
    if (*map == nullptr)
        *map = static_cast<unsigned char *>(qv_alloc(BYTE_MAP_SIZE));
    return *map;
}

int localize_speller(speller *sp, const unsigned char *speller_codes, const unsigned char *caller_codes)
{
    if (speller_codes == nullptr || caller_codes == nullptr) {
        SPELLER_RAISE("A speller is localized between two character-set descriptions.");
        return 0;
    }
    if (read_only_image_speller(sp))
        return 0;
    unsigned char *in = byte_map_speller(&sp->input_map);
    unsigned char *out = byte_map_speller(&sp->output_map);
    if (in == nullptr || out == nullptr)
        return 0;
    // The two calls differ only in the order of the descriptions, source before target, which
    // makes the second map lead back.
    build_tr_from_absolute_ascii(in, caller_codes, speller_codes);
    build_tr_from_absolute_ascii(out, speller_codes, caller_codes);
    return 1;
}

// A speller that was never localized has null maps, so callers can pass either field without
// testing it.
void map_word_speller(char *word, const unsigned char *map)
{
    if (map != nullptr)
        apply_tr_ascii(word, map);
}

int assert_struct_speller(const speller *sp)
{
    if (sp == nullptr)
        return 0;
    // The answers are joined with a bitwise and, so a failed part does not stop the later checks.
    // Each check must answer exactly 0 or 1: a 2 for success would give 1 & 2 = 0 and count as
    // failure.
    int ok = 1;
    if (sp->core != nullptr)
        ok &= assert_struct_speller_core(sp->core);
    if (sp->engine != nullptr)
        ok &= assert_struct_speller_engine(sp->engine);
    if (sp->context != nullptr)
        ok &= assert_struct_speller_context(sp->context);
    if (sp->word_engine != nullptr)
        ok &= assert_struct_speller_word_engine(sp->word_engine);
    // The ignore list counts only while the context uses it; a list that is switched off is not
    // checked.
    if (sp->context != nullptr && sp->context->uses_ignore && sp->ignore != nullptr)
        ok &= assert_specific_at_l13(sp->ignore);
    return ok;
}

// ---------------------------------------------------------------- scratch lent to one word

speller_word_engine *get_speller_word_engine(speller *sp)
{
    // A main-process speller has none: refuse without marking anything lent, as threads
    // may share it.
    if (sp->word_engine == nullptr) {
        SPELLER_RAISE("%s", kNoWordEngine);
        return nullptr;
    }
    // The flag is a plain field, not a lock: it catches a second borrow by the same caller, not
    // two threads arriving at once.
    if (sp->word_engine_free == 0) {
        SPELLER_RAISE("%s", kEngineLent);
        return nullptr;
    }
    sp->word_engine_free = 0;
    return sp->word_engine;
}

// Meant for an engine borrowed directly. While a word state is out, its engine comes back through
// release_speller_word_state; freeing it here would let a second borrower share it.
void release_speller_word_engine(speller *sp)
{
    sp->word_engine_free = 1;
}

speller_word_state *get_speller_word_state(speller *sp)
{
    if (sp->word_state_free == 0) {
        SPELLER_RAISE("%s", kStateLent);
        return nullptr;
    }
    // The engine is borrowed before the state is marked lent, so when it is already out the call
    // fails with word_state_free still 1 and nothing to undo.
    speller_word_engine *engine = get_speller_word_engine(sp);
    if (engine == nullptr)
        return nullptr;
    sp->word_state_free = 0;
    sp->word_state->engine = engine;
    return sp->word_state;
}

void release_speller_word_state(speller *sp)
{
    if (sp->word_state_free != 0 || sp->word_state == nullptr)
        return;   // nothing lent (the word engine may be out on its own), or none to lend
    // Cleaned before the flags turn back to 1, so the next borrower finds no trace of the last
    // word and no engine attached.
    clear_word_state(sp->word_state);
    sp->word_state->engine = nullptr;
    sp->word_state_free = 1;
    sp->word_engine_free = 1;
}

// ---------------------------------------------------------------- displays

void display_speller(FILE *file, const speller *sp)
{
    std::fprintf(file, "SPELLER:\n");
    std::fprintf(file, "mem: %d.\n", static_cast<int32_t>(sp->mem));
    if (sp->context != nullptr)
        display_speller_context(file, sp->context);
}

// Adds up the record, core, engines, user dictionaries and ignore list; the context, word state,
// tokenizers and byte maps are not in the sum. Use the returned 64-bit total for exact figures,
// since the printed one is narrowed to int32_t.
uint64_t display_memory_speller(FILE *file, const speller *sp)
{
    std::fprintf(file, "MEMORY USAGE FOR SPELLER:\n");
    uint64_t total = sizeof(speller);
    std::fprintf(file, "the structure:%d\n", static_cast<int32_t>(sizeof(speller)));
    if (sp->core != nullptr)
        total += display_memory_speller_core(file, sp->core);
    if (sp->engine != nullptr)
        total += display_memory_speller_engine(file, sp->engine);
    if (sp->word_engine != nullptr)
        total += display_memory_speller_word_engine(file, sp->word_engine);
    if (sp->user_dics != nullptr)
        total += display_memory_user_dic_set(file, sp->user_dics);
    // One ignore form is counted, the editable list first. It enters the total without a line of
    // its own, so the printed parts may add up to less than the total.
    if (sp->ignore != nullptr)
        total += mem_at_l13(sp->ignore);
    else if (sp->ignore_table != nullptr)
        total += mem_at_tab_l13(sp->ignore_table);
    std::fprintf(file, "TOTAL SPELLER: %d.\n", static_cast<int32_t>(total));
    return total;
}

uint64_t display_memory_speller_std(const speller *sp)
{
    return display_memory_speller(qv_diag_stream(QV_DIAG_OUTPUT), sp);
}
