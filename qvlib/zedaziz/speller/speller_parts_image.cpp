// Memory images of the speller's parts: phase, core, context, user dictionary and user
// dictionary set. One field list per record drives sizing, both writers and relocation; a
// rebuilt record has owner -1 and knows the region it came from (speller_rebuilt.h).
#include "zedaziz/speller/speller_image.h"

#include <cstring>

#include "qvfs/algo/gene_map.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_rebuilt.h"
#include "zedaziz/speller/user_dic.h"

// Turns live speller records into position-independent images and back. A writer sizes the parts,
// copies plain values through a fill function and lets the field list place the nested parts.
// Relocation runs the same list over an image, checks the stored places and hands back a record
// made from a region or from the heap. That choice follows the record to its release: the
// rm_offset functions ask for the region first, then free heap pieces if there was none. With a
// region, an automaton still gives back its two alphabets, which is the job of this function.
void release_rebuilt_fso(fso *f, plmr *region)
{
    if (f == nullptr)
        return;
    // Without a region the object and its parts came from the heap, so the general release covers
    // them.
    if (region == nullptr) {
        rm_fsobject(f);
        return;
    }
    // The region holds the object itself, so rm_fsobject must not be used here. The alphabets are
    // given back under the object's owner and then nulled, so that a later look at the object
    // finds no released alphabet.
    rm_alph_o(f->alph0, f->owner);
    rm_alph_o(f->alph1, f->owner);
    f->alph0 = f->alph1 = nullptr;
}

namespace {

// One int32_t for each of the 256 values of a byte, 1024 bytes in all. The loops over the
// first-letter tables run over the same 256 entries, so the two must change together.
constexpr uint64_t FIRST_LETTER_TABLE_BYTES = 256 * sizeof(int32_t);

constexpr image_nested_ops kGeneMapOps =
    nested_image_ops<gene_map_fso, mem_gene_map_fso, serialize_gene_map_fso, serialize_to_file_gene_map_fso,
                     offset_pointers_gene_map_fso_with_plmr>;
constexpr image_nested_ops kListOps =
    nested_image_ops<at_dir_13, mem_at_dir_13, serialize_at_dir_13, serialize_to_file_at_dir_13,
                     offset_pointers_at_dir_13_with_plmr>;
constexpr image_nested_ops kStringOps =
    nested_image_ops<d_string, mem_d_string, serialize_d_string, serialize_to_file_d_string,
                     offset_pointers_d_string_with_plmr>;
constexpr image_nested_ops kPairsOps =
    nested_image_ops<slp, mem_set_long_pairs, serialize_set_long_pairs, serialize_to_file_set_long_pairs,
                     offset_pointers_set_long_pairs_with_plmr>;

// Shared buffer writer for records with a field list. The sink carries the running position and
// its failure state, so a failure part way gives 0 instead of a partial length.
template <typename T, size_t N>
uint64_t serialize_fields(void *buffer, const T *object, const image_field<T> (&fields)[N], image_record_fill<T> fill)
{
    image_sink sink(buffer);
    const uint64_t bytes = emit_image_fields(sink, object, fields, fill);
    return sink.ok() ? bytes : 0;
}

// The record rebuilt over image: a block from region (the heap without one) holding the
// record with its fields relocated, owner -1 and count 0; release(record) frees what was
// made when a check fails. Fields not in the list are cleared by clear.
template <typename T, size_t N>
T *rebuild_record(const T *image, const image_extent *extent, plmr *region, const image_field<T> (&fields)[N],
                  void (*clear)(T *record), void (*release)(T *record))
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    // A null region makes this a heap block; the release function later learns which it was
    // through region_of_rebuilt.
    T *record = alloc_rebuilt<T>(region);
    if (record == nullptr)
        return nullptr;
    const int ok = relocate_image_record(extent, image, record, region, fields);
    // Set after relocation, so that no owner or count stored by the writing process survives, and
    // before the failure check, so that release sees a record already marked as rebuilt.
    record->owner = -1;
    record->count = 0;
    if (clear != nullptr)
        clear(record);
    // Fields are relocated in list order, so on failure some parts may be made and later ones not.
    // The release function therefore has to cope with a half-built record.
    if (!ok) {
        release(record);
        return nullptr;
    }
    return record;
}

// ---------------------------------------------------------------- phase

void fill_phase(speller_phase *record, const speller_phase *phase)
{
    // The whole record is copied, then what holds just inside this process is wiped: hook
    // addresses mean nothing to another process. The marker is stored as 0 and gets its real value
    // when the phase is rebuilt.
    std::memcpy(static_cast<void *>(record), phase, sizeof(speller_phase));
    record->image_marker = 0;
    record->rescore_hook = nullptr;
    record->filter_hook = nullptr;
}

// ---------------------------------------------------------------- core

// Entries of the state lists: from the last list's start (1 when there is none) to the
// QV_NONE that ends it, which closes the table. 0 when it never ends within limit entries.
uint64_t undet_states_entries(const int32_t *index, const int32_t *states, uint64_t limit)
{
    // Takes the highest start as the last list. With starts 1 and 4 and entries 1 to 5 holding 5,
    // 7, QV_NONE, 9, QV_NONE, last becomes 4, the scan stops at 5 and the result is 6. Index
    // values of 0 or less count as no list; with no lists the scan begins at 1, so a table holding
    // just its closing QV_NONE there has 2 entries.
    uint64_t last = 1;
    for (int i = 0; i < 256; i++)
        if (index[i] > 0 && static_cast<uint64_t>(index[i]) > last)
            last = static_cast<uint64_t>(index[i]);
    // When the last start is at or past limit the loop body does not run and the result is 0, so a
    // start read from an image cannot lead the scan outside it.
    for (uint64_t p = last; p < limit; p++)
        if (states[p] == static_cast<int32_t>(QV_NONE))
            return p + 1;
    return 0;
}

// Nothing records the length of the state lists, so it is found by scanning them. A live core with
// an index table must therefore also have a states table that is properly ended. The huge limit
// amounts to no bound, yet is low enough that entries times four still fits in 64 bits.
uint64_t core_states_bytes(const speller_core *core)
{
    if (core->first_trans_undet == nullptr)
        return 0;
    return undet_states_entries(core->first_trans_undet, core->first_trans_undet_states, ~uint64_t{0} / 8) *
           sizeof(int32_t);
}

// Has to agree with what core_states_emit writes, since the sizing pass decides how large the
// caller's buffer is.
uint64_t core_states_mem(const speller_core *core)
{
    return amem_size(core_states_bytes(core));
}

void core_states_emit(image_sink &sink, const speller_core *core)
{
    sink.put_aligned(core->first_trans_undet_states, core_states_bytes(core));
}

// The table stays in the image: its length follows from its lists, each checked to end inside
// it and to name states of the main automaton.
int core_states_relocate(const image_extent *extent, const speller_core *image, speller_core *copy, plmr *)
{
    // A core stored without state lists is valid at this point; whether the index table may then
    // be present is settled later by core_tables_sound.
    const void *stored = image->first_trans_undet_states;
    if (stored == nullptr)
        return 1;
    // Two entries are the least a table can have: the unused entry 0 and one QV_NONE.
    const void *at = nullptr;
    if (!image_place_bytes(extent, stored, 2 * sizeof(int32_t), 8, &at))
        return 0;
    // Both parts come earlier in kCoreFields and are already relocated here. Moving this field
    // ahead of them in the list would make good images fail.
    if (copy->first_trans_undet == nullptr || copy->main_fso == nullptr)
        return image_corrupt(extent);
    const auto *states = static_cast<const int32_t *>(at);
    // Entries that fit between the table and the end of the extent. A table at offset 4000 of a
    // 4096-byte extent has 96 bytes left, so at most 24 entries are scanned.
    const uint64_t room = (reinterpret_cast<uintptr_t>(extent->begin) + extent->length -
                           reinterpret_cast<uintptr_t>(at)) / sizeof(int32_t);
    const uint64_t entries = undet_states_entries(copy->first_trans_undet, states, room);
    if (entries == 0)
        return image_corrupt(extent);
    // The scan skipped negative starts, so they are refused here. A start of 0 passes and stands
    // for a letter without a list.
    for (int i = 0; i < 256; i++)
        if (copy->first_trans_undet[i] < 0 || static_cast<uint64_t>(copy->first_trans_undet[i]) >= entries)
            return image_corrupt(extent);
    // Starts at 1 because entry 0 belongs to no list. With 10 states, the values 0 to 9 and the
    // QV_NONE list ends are accepted.
    for (uint64_t p = 1; p < entries; p++)
        if (states[p] != static_cast<int32_t>(QV_NONE) &&
            (states[p] < 0 || static_cast<uint32_t>(states[p]) >= copy->main_fso->nb_states))
            return image_corrupt(extent);
    // The cast just fits the field's type. The record borrows these bytes, so the image must
    // outlive the core, nobody may write through the pointer, and rm_offset_speller_core leaves it
    // alone.
    copy->first_trans_undet_states = const_cast<int32_t *>(states);
    return 1;
}

// The order is size, write, relocate; the three must describe the same bytes.
const image_custom_part<speller_core> kCoreStates = {core_states_mem, core_states_emit, core_states_relocate};

// The phonetic map's automaton keeps code records on the heap that a region never frees, so
// the map is always rebuilt on the heap and released as such, whatever region the core uses.
uint64_t core_map_mem(const speller_core *core)
{
    return amem_size(kGeneMapOps.mem(core->gene_map));
}

void core_map_emit(image_sink &sink, const speller_core *core)
{
    emit_nested_image(sink, kGeneMapOps, core->gene_map);
}

int core_map_relocate(const image_extent *extent, const speller_core *image, speller_core *copy, plmr *)
{
    // Success with no map made. The core as a whole is still refused afterwards, because
    // core_tables_sound requires a map.
    if (image->gene_map == nullptr)
        return 1;
    // The null region forces the heap even when the core lives in a region, which is what lets the
    // release call rm_gene_map_fso without asking where the core came from.
    void *map = relocate_nested_image(extent, image, kGeneMapOps, image->gene_map, nullptr);
    copy->gene_map = static_cast<gene_map_fso *>(map);
    return copy->gene_map != nullptr ? 1 : 0;
}

const image_custom_part<speller_core> kCoreMap = {core_map_mem, core_map_emit, core_map_relocate};

uint64_t first_letter_table_bytes(const speller_core *)
{
    return FIRST_LETTER_TABLE_BYTES;
}

// In image order; the state lists follow the table that indexes them.
const image_field<speller_core> kCoreFields[] = {
    image_nested<speller_core>(offsetof(speller_core, main_fso), fso_nested_image_ops),
    image_array<speller_core>(offsetof(speller_core, first_trans_undet), first_letter_table_bytes),
    image_custom<speller_core>(offsetof(speller_core, first_trans_undet_states), kCoreStates),
    image_custom<speller_core>(offsetof(speller_core, gene_map), kCoreMap),
    image_nested<speller_core>(offsetof(speller_core, checking_fso), fso_nested_image_ops),
    image_array<speller_core>(offsetof(speller_core, first_trans), first_letter_table_bytes),
    image_nested<speller_core>(offsetof(speller_core, fcheck), kListOps),
};

// The writers call this first, so a part without an image gives 0 before a byte is written. The
// map is a custom field, so its size function is asked directly.
bool core_parts_have_images(const speller_core *core)
{
    return (core->gene_map == nullptr || mem_gene_map_fso(core->gene_map) != 0) && parts_have_images(core, kCoreFields);
}

// The core as its image sees it: an AT_L13 automaton, which has no image of its own, is
// carried as the AT_TAB_L13 table of the same states in the same order (so the first-letter
// tables still name its states). Holds the automata it made while it lives.
class core_view {
  public:
    // Makes a shallow copy: apart from the automata replaced below, the pointers still belong to
    // the live core, so that core must stay unchanged and alive as long as the view.
    explicit core_view(const speller_core *core)
    {
        std::memcpy(static_cast<void *>(&record_), core, sizeof(speller_core));
        record_.main_fso = imageable(core->main_fso, &made_[0]);
        record_.checking_fso = imageable(core->checking_fso, &made_[1]);
    }
    // Frees just the converted automata. Those that imageable passed through unchanged are not in
    // made_ and remain the core's.
    ~core_view()
    {
        for (fso *f : made_)
            rm_fsobject(f);
    }
    // A copy would hold the same made_ pointers, and both destructors would release them.
    core_view(const core_view &) = delete;
    core_view &operator=(const core_view &) = delete;
    const speller_core *get() const { return &record_; }

  private:
    static fso *imageable(fso *f, fso **made)
    {
        // Passed through as they are: a missing automaton, one that brings its own memFSO
        // function, one of another type, and one without a surface to convert.
        if (f == nullptr || f->slots.memFSO != nullptr || f->type != FSO_AT_L13 || f->surface == nullptr)
            return f;
        at_tab_l13 *table = at_l13_2_at_tab_l13(static_cast<const at_l13 *>(f->surface));
        *made = table != nullptr ? at_tab_l13_to_fsobject(table) : nullptr;
        // Once wrapped, the table goes with the object and is released through it. If wrapping
        // fails, nobody else holds the table, so it is freed here.
        if (table != nullptr && *made == nullptr)
            rm_at_tab_l13(table, table->owner);
        return *made != nullptr ? *made : f;   // without memory the part's own error refuses it
    }

    speller_core record_;
    fso *made_[2] = {nullptr, nullptr};
};

// Copies plain values and leaves the pointer fields to the field list. A new plain field in
// speller_core has to be added here to reach the image, unlike in fill_phase and fill_context,
// which copy the whole record.
void fill_core(speller_core *record, const speller_core *core)
{
    record->count = core->count;
    record->owner = core->owner;
    record->checking_complete = core->checking_complete;
}

// Word checking walks from these tables: each must name states of its automaton.
bool core_tables_sound(const speller_core *core)
{
    // The main automaton and the phonetic map are required; the remaining parts depend on whether
    // there is a checking automaton.
    if (core->main_fso == nullptr || core->gene_map == nullptr)
        return false;
    // Without a checking automaton there must be no first_trans, as its entries would name states
    // of nothing. The index table and its state lists must come as a pair or both be missing.
    if (core->checking_fso == nullptr)
        return core->first_trans == nullptr &&
               (core->first_trans_undet == nullptr) == (core->first_trans_undet_states == nullptr);
    if (core->first_trans == nullptr)
        return false;
    // QV_NONE marks a letter with no first state. Other entries index the states of the checking
    // automaton: with 500 states, 499 passes and 500 is refused.
    for (int i = 0; i < 256; i++)
        if (core->first_trans[i] != static_cast<int32_t>(QV_NONE) &&
            (core->first_trans[i] < 0 || static_cast<uint32_t>(core->first_trans[i]) >= core->checking_fso->nb_states))
            return false;
    return true;
}

// ---------------------------------------------------------------- context

uint64_t context_phase_count(const speller_context *context)
{
    return context->nb_phases;
}

constexpr image_nested_ops kPhaseOps =
    nested_image_ops<speller_phase, mem_speller_phase, serialize_speller_phase, serialize_to_file_speller_phase,
                     offset_pointers_speller_phase_with_plmr>;

const image_field<speller_context> kContextFields[] = {
    image_nested_array<speller_context>(offsetof(speller_context, phases), context_phase_count, kPhaseOps),
};

// The live array address is dropped after the copy, so that the field list supplies the place of
// the phases. Spare room is not stored: 3 phases in an array of 8 are written with a size of 3.
void fill_context(speller_context *record, const speller_context *context)
{
    std::memcpy(static_cast<void *>(record), context, sizeof(speller_context));
    record->phases = nullptr;
    record->size_phases = context->nb_phases;   // the rebuilt array holds exactly the phases
}

// ---------------------------------------------------------------- user dictionaries

const image_field<user_dic> kDicFields[] = {
    image_nested<user_dic>(offsetof(user_dic, name), kStringOps),
    image_nested<user_dic>(offsetof(user_dic, automaton), fso_nested_image_ops),
};

// As in fill_core, a plain field must be named here to be stored. The name and the automaton come
// from kDicFields.
void fill_dic(user_dic *record, const user_dic *dic)
{
    record->count = dic->count;
    record->owner = dic->owner;
    record->active = dic->active;
    record->stored = dic->stored;
    record->nb_words = dic->nb_words;
}

uint64_t set_dic_count(const user_dic_set *set)
{
    return set->nb_dics;
}

constexpr image_nested_ops kDicOps = nested_image_ops<user_dic, mem_user_dic, serialize_user_dic,
                                                      serialize_to_file_user_dic, offset_pointers_user_dic_with_plmr>;

const image_field<user_dic_set> kSetFields[] = {
    image_nested_array<user_dic_set>(offsetof(user_dic_set, dics), set_dic_count, kDicOps),
    image_nested<user_dic_set>(offsetof(user_dic_set, active_flags), kStringOps),
    image_nested<user_dic_set>(offsetof(user_dic_set, union_fso), fso_nested_image_ops),
    image_nested<user_dic_set>(offsetof(user_dic_set, pairs), kPairsOps),
};

// The active dictionaries are stored as counts, flags and the union automaton together, so current
// and nb_active are copied unchanged. Capacity shrinks to the slots in use: 5 dictionaries in room
// for 16 are stored as 5.
void fill_set(user_dic_set *record, const user_dic_set *set)
{
    record->count = set->count;
    record->owner = set->owner;
    record->current = set->current;
    record->nb_dics = set->nb_dics;
    record->capacity = set->nb_dics;   // the rebuilt array holds exactly the slots
    record->nb_active = set->nb_active;
}

}   // namespace

// ---------------------------------------------------------------- phase

uint64_t mem_speller_phase(const speller_phase *x)
{
    // A phase has no nested parts, so its image is one padded record of fixed size.
    return x != nullptr ? amem_size(sizeof(speller_phase)) : 0;
}

uint64_t serialize_speller_phase(void *buffer, const speller_phase *x)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    image_sink sink(buffer);
    // The wiping of hooks and marker is done on a local copy, so the phase being saved keeps
    // working. The alignment is needed because the bytes are then used as a speller_phase.
    alignas(speller_phase) unsigned char record[sizeof(speller_phase)] = {};
    fill_phase(reinterpret_cast<speller_phase *>(record), x);
    sink.put_aligned(record, sizeof record);
    return sink.position();
}

uint64_t serialize_to_file_speller_phase(FILE *file, const speller_phase *x)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    alignas(speller_phase) unsigned char record[sizeof(speller_phase)] = {};
    fill_phase(reinterpret_cast<speller_phase *>(record), x);
    // The raw record size goes to the writer, while the padded size is returned, in agreement with
    // mem_speller_phase.
    return write_image_bytes(file, record, sizeof record) ? amem_size(sizeof record) : 0;
}

speller_phase *offset_pointers_speller_phase_with_plmr(const speller_phase *image, const image_extent *extent,
                                                       plmr *region)
{
    // The record must lie wholly inside the extent before a byte of it is read; the copy below
    // relies on this.
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr) ||
        !image_holds(extent, image, sizeof(speller_phase), 8))
        return nullptr;
    speller_phase *phase = alloc_rebuilt<speller_phase>(region);
    if (phase == nullptr)
        return nullptr;
    // No field list is needed, because the hooks are the pointers to deal with and they are
    // replaced, not relocated.
    std::memcpy(static_cast<void *>(phase), image, sizeof(speller_phase));
    // The marker is set and both hooks are nulled before restore_hooks_speller_phase runs, so hook
    // values found in the image are not carried into the new record.
    phase->image_marker = SPELLER_PHASE_IMAGE_MARKER;
    phase->rescore_hook = nullptr;
    phase->filter_hook = nullptr;
    restore_hooks_speller_phase(phase);
    return phase;
}

speller_phase *offset_pointers_speller_phase(const speller_phase *image, const image_extent *extent)
{
    return offset_pointers_speller_phase_with_plmr(image, extent, nullptr);
}

// The record is the single piece relocation made for a phase, so nothing else is released.
void rm_offset_speller_phase(speller_phase *x)
{
    free_rebuilt(x);
}

const image_nested_ops speller_phase_nested_image_ops = kPhaseOps;

// ---------------------------------------------------------------- core

uint64_t mem_speller_core(const speller_core *x)
{
    if (QV_FAILED(x != nullptr))
        return 0;
    // Sizing and the two writers each build a view of their own, so an AT_L13 core is converted
    // anew in each call. The core must not change between sizing and writing, or the buffer may no
    // longer fit.
    core_view view(x);
    const speller_core *core = view.get();
    return core_parts_have_images(core) ? mem_image_fields(core, kCoreFields) : 0;
}

uint64_t serialize_speller_core(void *buffer, const speller_core *x)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    core_view view(x);
    const speller_core *core = view.get();
    return core_parts_have_images(core) ? serialize_fields(buffer, core, kCoreFields, {fill_core}) : 0;
}

uint64_t serialize_to_file_speller_core(FILE *file, const speller_core *x)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    core_view view(x);
    const speller_core *core = view.get();
    return core_parts_have_images(core) ? serialize_to_file_image_fields(file, core, kCoreFields, {fill_core})
                                                : 0;
}

speller_core *offset_pointers_speller_core_with_plmr(const speller_core *image, const image_extent *extent,
                                                     plmr *region)
{
    speller_core *core =
        rebuild_record<speller_core>(image, extent, region, kCoreFields, nullptr, rm_offset_speller_core);
    // Relocation checks fields one at a time; this second step checks how they fit together, which
    // needs the finished record. A failure is reported and then undone like a failed relocation.
    if (core != nullptr && !core_tables_sound(core)) {
        image_corrupt(extent);
        rm_offset_speller_core(core);
        return nullptr;
    }
    return core;
}

speller_core *offset_pointers_speller_core(const speller_core *image, const image_extent *extent)
{
    return offset_pointers_speller_core_with_plmr(image, extent, nullptr);
}

void rm_offset_speller_core(speller_core *x)
{
    if (x == nullptr)
        return;
    // Read before anything is released, since free_rebuilt gives up the record that knows its
    // region.
    plmr *region = region_of_rebuilt(x);
    release_rebuilt_fso(x->main_fso, region);
    release_rebuilt_fso(x->checking_fso, region);
    rm_gene_map_fso(x->gene_map, -1);   // always from the heap
    // Released with owner -1, the owner given to rebuilt records, whatever region the core used.
    rm_at_dir_13(x->fcheck, -1);
    free_rebuilt(x);
}

// Relocation goes through the function that also runs core_tables_sound, so a core nested in a
// larger image gets the same checks as one read alone.
const image_nested_ops speller_core_nested_image_ops =
    nested_image_ops<speller_core, mem_speller_core, serialize_speller_core, serialize_to_file_speller_core,
                     offset_pointers_speller_core_with_plmr>;

// ---------------------------------------------------------------- context

uint64_t mem_speller_context(const speller_context *x)
{
    if (QV_FAILED(x != nullptr))
        return 0;
    // No parts_have_images test is needed as for the other records: mem_speller_phase gives a size
    // for a phase that is not null.
    return mem_image_fields(x, kContextFields);
}

uint64_t serialize_speller_context(void *buffer, const speller_context *x)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    return serialize_fields(buffer, x, kContextFields, {fill_context});
}

uint64_t serialize_to_file_speller_context(FILE *file, const speller_context *x)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(x != nullptr))
        return 0;
    return serialize_to_file_image_fields(file, x, kContextFields, {fill_context});
}

speller_context *offset_pointers_speller_context_with_plmr(const speller_context *image, const image_extent *extent,
                                                           plmr *region)
{
    speller_context *context = rebuild_record<speller_context>(
        image, extent, region, kContextFields, nullptr, rm_offset_speller_context);
    if (context != nullptr) {
        // Only the phase slots the array holds are usable; no phase array at all means none.
        if (context->phases == nullptr)
            context->nb_phases = 0;
        // Capacity follows the corrected count, so code that appends phases will see a full array
        // and not write past the stored slots.
        context->size_phases = context->nb_phases;
    }
    return context;
}

speller_context *offset_pointers_speller_context(const speller_context *image, const image_extent *extent)
{
    return offset_pointers_speller_context_with_plmr(image, extent, nullptr);
}

void rm_offset_speller_context(speller_context *x)
{
    if (x == nullptr)
        return;
    if (x->phases != nullptr) {
        // The phases go before the array that lists them, and nb_phases must still be the count
        // set at relocation.
        for (uint32_t i = 0; i < x->nb_phases; i++)
            rm_offset_speller_phase(x->phases[i]);
        // In a region the array is part of the region's memory and must not be given to qv_free.
        if (region_of_rebuilt(x) == nullptr)
            qv_free(x->phases);
    }
    x->phases = nullptr;
    free_rebuilt(x);
}

const image_nested_ops speller_context_nested_image_ops =
    nested_image_ops<speller_context, mem_speller_context, serialize_speller_context,
                     serialize_to_file_speller_context, offset_pointers_speller_context_with_plmr>;

// ---------------------------------------------------------------- user_dic

uint64_t mem_user_dic(const user_dic *x)
{
    // The automaton may be of a kind without an image, so the parts are asked first. The writers
    // repeat the test and can be called without a sizing call before them.
    if (QV_FAILED(x != nullptr) || !parts_have_images(x, kDicFields))
        return 0;
    return mem_image_fields(x, kDicFields);
}

uint64_t serialize_user_dic(void *buffer, const user_dic *x)
{
    if (QV_FAILED(buffer != nullptr) || QV_FAILED(x != nullptr) || !parts_have_images(x, kDicFields))
        return 0;
    return serialize_fields(buffer, x, kDicFields, {fill_dic});
}

uint64_t serialize_to_file_user_dic(FILE *file, const user_dic *x)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(x != nullptr) || !parts_have_images(x, kDicFields))
        return 0;
    return serialize_to_file_image_fields(file, x, kDicFields, {fill_dic});
}

user_dic *offset_pointers_user_dic_with_plmr(const user_dic *image, const image_extent *extent, plmr *region)
{
    return rebuild_record<user_dic>(image, extent, region, kDicFields, nullptr, rm_offset_user_dic);
}

user_dic *offset_pointers_user_dic(const user_dic *image, const image_extent *extent)
{
    return offset_pointers_user_dic_with_plmr(image, extent, nullptr);
}

void rm_offset_user_dic(user_dic *x)
{
    if (x == nullptr)
        return;
    plmr *region = region_of_rebuilt(x);
    // In a region the record of the name goes with the region, so there is nothing to free singly.
    if (region == nullptr)
        qv_free(x->name);   // a heap copy of the record; its bytes lie in the image
    release_rebuilt_fso(x->automaton, region);
    free_rebuilt(x);
}

const image_nested_ops user_dic_nested_image_ops = kDicOps;

// ---------------------------------------------------------------- user_dic_set

uint64_t mem_user_dic_set(const user_dic_set *x)
{
    if (QV_FAILED(x != nullptr) || !parts_have_images(x, kSetFields))
        return 0;
    return mem_image_fields(x, kSetFields);
}

uint64_t serialize_user_dic_set(void *buffer, const user_dic_set *x)
{
    // The sizing call doubles as the guard: it gives 0 for a null set and for one with a part that
    // has no image.
    if (QV_FAILED(buffer != nullptr) || mem_user_dic_set(x) == 0)
        return 0;
    return serialize_fields(buffer, x, kSetFields, {fill_set});
}

uint64_t serialize_to_file_user_dic_set(FILE *file, const user_dic_set *x)
{
    if (QV_FAILED(file != nullptr) || mem_user_dic_set(x) == 0)
        return 0;
    return serialize_to_file_image_fields(file, x, kSetFields, {fill_set});
}

user_dic_set *offset_pointers_user_dic_set_with_plmr(const user_dic_set *image, const image_extent *extent,
                                                     plmr *region)
{
    user_dic_set *set =
        rebuild_record<user_dic_set>(image, extent, region, kSetFields, nullptr, rm_offset_user_dic_set);
    if (set == nullptr)
        return nullptr;
    // Comes before the checks below, which compare against nb_dics, and keeps the release loop
    // from indexing a missing array.
    if (set->dics == nullptr)
        set->nb_dics = 0;
    set->capacity = set->nb_dics;
    // Activation reads a flag per dictionary and the current one must be a slot.
    const bool flags_cover =
        set->nb_dics == 0 || (set->active_flags != nullptr && set->active_flags->capacity >= set->nb_dics);
    // With 3 dictionaries the flags need a capacity of at least 3, and current may be 0, 1, 2 or
    // QV_NONE. With none, the flags may be missing and current must be QV_NONE.
    if (!flags_cover || (set->current != QV_NONE && set->current >= set->nb_dics)) {
        image_corrupt(extent);
        rm_offset_user_dic_set(set);
        return nullptr;
    }
    return set;
}

user_dic_set *offset_pointers_user_dic_set(const user_dic_set *image, const image_extent *extent)
{
    return offset_pointers_user_dic_set_with_plmr(image, extent, nullptr);
}

void rm_offset_user_dic_set(user_dic_set *x)
{
    if (x == nullptr)
        return;
    // Kept in a local because it is needed for the array, the flags, the pairs and the union
    // automaton before the record itself goes.
    plmr *region = region_of_rebuilt(x);
    if (x->dics != nullptr) {
        // Each dictionary finds its own region and frees its own pieces, so this comes before the
        // array of pointers is freed.
        for (uint32_t i = 0; i < x->nb_dics; i++)
            rm_offset_user_dic(x->dics[i]);
        if (region == nullptr)
            qv_free(x->dics);
    }
    // Heap copies made by relocation; with a region they belong to it and stay until it is
    // released.
    if (region == nullptr) {
        qv_free(x->active_flags);
        free_slp(x->pairs);
    }
    // Outside the test above because it is needed in both cases: even with a region, the alphabets
    // of the union automaton have to be given back.
    release_rebuilt_fso(x->union_fso, region);
    x->dics = nullptr;
    free_rebuilt(x);
}

const image_nested_ops user_dic_set_nested_image_ops =
    nested_image_ops<user_dic_set, mem_user_dic_set, serialize_user_dic_set, serialize_to_file_user_dic_set,
                     offset_pointers_user_dic_set_with_plmr>;
