// speller_context: the phases and limits of a speller's runs, their stored form and the
// release of references.
#include "zedaziz/speller/speller_context.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_image.h"

namespace {

// A capacity read from a file is honoured up to this many slots beyond the phases stored;
// a larger one is corrupt and the slots follow the phases.
constexpr uint32_t kMostSpareSlots = 1024;

void free_phases(speller_context *context)
{
    for (uint32_t i = 0; i < context->nb_phases; ++i)
        if (context->phases[i] != nullptr)
            free_speller_phase(context->phases[i]);   // image phases are plain blocks too
    qv_free(context->phases);
    context->phases = nullptr;
}

int grow_phases(speller_context *context, uint32_t slots)
{
    if (slots <= context->size_phases)
        return 1;
    speller_phase **grown = static_cast<speller_phase **>(qv_alloc0(sizeof(speller_phase *) * uint64_t{slots}));
    if (grown == nullptr)
        return 0;
    if (context->nb_phases > 0)
        memcpy(grown, context->phases, sizeof(speller_phase *) * context->nb_phases);
    qv_free(context->phases);
    context->phases = grown;
    context->size_phases = slots;
    return 1;
}

}  // namespace

speller_context *init_speller_context()
{
    speller_context *context = static_cast<speller_context *>(qv_alloc0(sizeof(speller_context)));
    if (context == nullptr)
        return nullptr;
    context->maxstates = SPELLER_DEFAULT_MAXSTATES;
    context->max_suggestions = QV_NONE;
    context->global_threshold = SPELLER_DEFAULT_GLOBAL_THRESHOLD;
    return context;
}

int set_phase_speller_context(speller_context *context, speller_phase *phase, uint32_t index)
{
    if (index == UINT32_MAX)
        return 0;
    if (grow_phases(context, index + 1) == 0)
        return 0;
    context->phases[index] = phase;
    if (index + 1 > context->nb_phases)
        context->nb_phases = index + 1;
    return 1;
}

uint32_t walk_cap_speller_context(const speller_context *context)
{
    const uint32_t maxstates = context != nullptr ? context->maxstates : SPELLER_DEFAULT_MAXSTATES;
    return maxstates > 0 ? maxstates - 1 : 0;
}

uint32_t maxstates_phase_speller_context(const speller_context *context)
{
    uint32_t most = 0;
    for (uint32_t i = 0; i < context->nb_phases; ++i) {
        const speller_phase *phase = context->phases[i];
        if (phase != nullptr && static_cast<uint32_t>(phase->maxstates) > most)
            most = static_cast<uint32_t>(phase->maxstates);
    }
    return most;
}

// Stored context (little-endian):
//   int32   version            1 (any value reads)
//   int32   maxstates
//   int32   nb_phases
//   int32   size_phases
//   nb_phases stored phases    84 bytes each, in slot order
//   int32   max_suggestions
//   float   global_threshold
//   byte    uses_user_dic
//   byte    uses_ignore

int write_speller_context(FILE *file, const speller_context *context)
{
    int ok = qv_write_int32_t(file, SPELLER_CONTEXT_VERSION) &&
             qv_write_int32_t(file, static_cast<int32_t>(context->maxstates)) &&
             qv_write_int32_t(file, static_cast<int32_t>(context->nb_phases)) &&
             qv_write_int32_t(file, static_cast<int32_t>(context->size_phases));
    for (uint32_t i = 0; ok && i < context->nb_phases; ++i) {
        if (context->phases[i] == nullptr) {
            // A gap has no stored form; a default phase keeps the slot numbering of the reader.
            speller_phase *filler = init_speller_phase();
            ok = filler != nullptr && write_speller_phase(file, filler);
            free_speller_phase(filler);
        } else {
            ok = write_speller_phase(file, context->phases[i]);
        }
    }
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(context->max_suggestions)) &&
         qv_write_float(file, context->global_threshold) && qv_write_int8_t(file, context->uses_user_dic) &&
         qv_write_int8_t(file, context->uses_ignore);
    return ok ? 1 : 0;
}

speller_context *read_speller_context(FILE *file)
{
    (void)qv_read_int32_t(file);   // the version word: every value reads as the first layout
    speller_context *context = init_speller_context();
    if (context == nullptr)
        return nullptr;
    context->maxstates = static_cast<uint32_t>(qv_read_int32_t(file));
    const uint32_t nb_phases = static_cast<uint32_t>(qv_read_int32_t(file));
    const uint32_t size_phases = static_cast<uint32_t>(qv_read_int32_t(file));
    // The count comes from the file: its phases must be there before any slot is made.
    if (qv_check_remaining_bytes(file, uint64_t{nb_phases} * SPELLER_PHASE_RECORD_BYTES, "speller context") == 0) {
        free_speller_context(context);
        return nullptr;
    }
    uint32_t slots = nb_phases;
    if (size_phases > nb_phases && size_phases - nb_phases <= kMostSpareSlots)
        slots = size_phases;
    if (slots > 0 && grow_phases(context, slots) == 0) {
        free_speller_context(context);
        return nullptr;
    }
    for (uint32_t i = 0; i < nb_phases; ++i) {
        speller_phase *phase = read_speller_phase(file);
        if (phase == nullptr || set_phase_speller_context(context, phase, i) == 0) {
            free_speller_phase(phase);
            free_speller_context(context);
            return nullptr;
        }
    }
    context->max_suggestions = static_cast<uint32_t>(qv_read_int32_t(file));
    context->global_threshold = qv_read_float(file);
    const int32_t uses_user_dic = qv_read_int8_t(file);
    const int32_t uses_ignore = qv_read_int8_t(file);
    // The fixed words read 0 past the end: only the stream's end flag tells a cut record.
    if (feof(file)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated speller context\n");
        free_speller_context(context);
        return nullptr;
    }
    context->uses_user_dic = static_cast<uint8_t>(uses_user_dic);
    context->uses_ignore = static_cast<uint8_t>(uses_ignore);
    return context;
}

void rm_speller_context(speller_context *context, int32_t owner)
{
    if (context == nullptr)
        return;
    if (!drop_shared_use(context->count, owner == context->owner))
        return;
    free_speller_context(context);
}

void free_speller_context(speller_context *context)
{
    if (context == nullptr)
        return;
    // Rebuilt over an image: its phases came from relocation, perhaps from a region.
    if (context->owner == -1) {
        rm_offset_speller_context(context);
        return;
    }
    free_phases(context);
    qv_free(context);
}

void display_speller_context(FILE *file, const speller_context *context)
{
    fprintf(file, "SPELLER_CONTEXT:\n");
    fprintf(file, "maxstates: %d.\n", static_cast<int>(context->maxstates));
    fprintf(file, "nb_phases: %d.\n", static_cast<int>(context->nb_phases));
    fprintf(file, "size_phases: %d.\n", static_cast<int>(context->size_phases));
    for (uint32_t i = 0; i < context->nb_phases; ++i) {
        fprintf(file, "PHASE %d:\n", static_cast<int>(i));
        if (context->phases[i] != nullptr)
            display_speller_phase(file, context->phases[i]);
    }
    fprintf(file, "uses_user_dic:%d\n", context->uses_user_dic);
    fprintf(file, "uses_ignore:%d\n", context->uses_ignore);
}

int assert_struct_speller_context(const speller_context *context)
{
    int ok = 1;
    for (uint32_t i = 0; i < context->nb_phases; ++i)
        if (context->phases[i] != nullptr)
            ok &= assert_struct_speller_phase(context->phases[i]);
    return ok;
}
