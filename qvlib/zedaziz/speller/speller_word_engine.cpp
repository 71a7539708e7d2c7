// speller_word_engine: the scratch of one word's suggestion search, made once and reused for
// every phase and word.
#include <cstring>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_lt12.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_word_state.h"

// Builds, grows, empties, measures and releases the working storage that a suggestion search or a
// correctness walk borrows. Creation makes the parts at starting sizes; the clearing call between
// phases empties some of them and keeps the engine itself, so that it can serve another word.
// Walks push their pairs through the push function, which enlarges a full queue, and the heap
// ranks its records with the comparison at the end. The input automaton can be shared with a word
// state, so the engine takes one use of it at creation and gives that back when freed.
static const char word_engine_module[] = "zedaziz/speller/speller_word_engine";

namespace {

constexpr uint32_t PAIR_ROOM = 100;
constexpr uint32_t INTEGER_ROOM = 1000;
constexpr uint64_t STRING_ROOM = 50;
constexpr uint32_t PATH_ROOM = 1000;
// Only a starting size: push_pair_speller_word_engine enlarges a full queue, up to the limit its
// caller passes.
constexpr uint32_t QUEUE_CAPACITY = 10000;
constexpr uint32_t INPUT_TRANSITION_ROOM = 1024;
constexpr uint32_t POOL_BLOCK = 2000;
constexpr uint64_t TERMINAL_COST_BYTES = 200000;   // shown by the report, held by no table now
// Enters only the memory report, as a fixed addition to the size of the input transitions.
constexpr uint64_t DIRECT_ACCESS_BYTES = 14336;
constexpr uint32_t COST_BAND = 2;

// The heap is told this byte count and growth copies records by it, so a field added to
// speller_heap_entry without changing the constant has to stop the build.
static_assert(sizeof(speller_heap_entry) == SPELLER_QUEUE_RECORD_BYTES);

// The input automaton's bands: the letter, its phonetic letter, the bits of its cost. The
// cost band is an integer alphabet of the float's bit patterns: the float alphabet has no
// memory image, so the memory report could not size the automaton over it.
fso *new_input_automaton()
{
    alph_o *letters = get_alp_ascii_alph_o(0);
    alph_o *phonetic = get_alp_ascii_alph_o(0);
    alph_o *weights = new_alp_int_alph_o(ALP_INT_PLAIN);
    fso *input = nullptr;
    // The model is built only when the three alphabets exist. If one failed, input stays null and
    // the loop below still releases those whose use count is 0.
    if (letters != nullptr && phonetic != nullptr && weights != nullptr) {
        alph_o *bands[3] = {letters, phonetic, weights};
        input = init_fso_from_model(3, bands, 1);
        // A cost of 0.0 has the bits 0: it must not read as an empty label.
        if (input != nullptr && input->slots.props != nullptr)
            input->slots.props(input)->epsilon[COST_BAND] = QV_NONE;
    }
    // The automaton holds its own uses of the alphabets it took.
    for (alph_o *a : {letters, phonetic, weights})
        if (a != nullptr && a->count == 0)
            rm_alph_o(a, 0);
    return input;
}

} // namespace

// The engine starts zeroed, so a part that was not reached or could not be made reads as null and
// free_speller_word_engine can release a half-made engine. That is why the parts are made in a row
// and tested together at the end.
speller_word_engine *new_speller_word_engine()
{
    auto *engine = static_cast<speller_word_engine *>(qv_alloc0(sizeof(speller_word_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->mark = static_cast<int32_t>(QV_NONE);
    engine->pairs = init_slp(PAIR_ROOM);
    engine->input = new_input_automaton();
    if (engine->input != nullptr)
        engine->input->count++;   // the engine's own use; the word state takes another
    engine->exploration = init_at_lt12(AT_LT12_FLOAT_TYPES);
    if (engine->exploration != nullptr && engine->exploration->props != nullptr)
        engine->exploration->props->epsilon[0] = SPELLER_EXPLORATION_EPSILON;
    engine->integers = init_dl_tab(INTEGER_ROOM);
    engine->path = init_d_string(STRING_ROOM);
    engine->word_code = init_d_string(STRING_ROOM);
    engine->code = init_d_string(STRING_ROOM);
    engine->transducer_scratch = init_d_string(STRING_ROOM);
    engine->path_cursor = init_path_at_lt12(PATH_ROOM);
    const int queue_ok = init_heap(&engine->queue, QUEUE_CAPACITY, spell_state_cmp, SPELLER_QUEUE_RECORD_BYTES);
    engine->dict_transitions = static_cast<unsigned char *>(qv_alloc0(SPELLER_DICT_TRANSITION_BYTES));
    // The size is recorded only once the buffer exists, since
    // ensure_dict_transitions_speller_word_engine compares requests with it and not with the
    // buffer.
    if (engine->dict_transitions != nullptr)
        engine->dict_transitions_bytes = SPELLER_DICT_TRANSITION_BYTES;
    engine->input_transitions = init_dl_tab(INPUT_TRANSITION_ROOM);
    engine->pool = init_plmr(POOL_BLOCK);
    // queue_ok stands for the queue in this test: the heap lies inside the engine, so there is no
    // pointer to compare with null.
    if (engine->pairs == nullptr || engine->input == nullptr || engine->exploration == nullptr ||
        engine->integers == nullptr || engine->path == nullptr || engine->word_code == nullptr ||
        engine->code == nullptr || engine->transducer_scratch == nullptr || engine->path_cursor == nullptr ||
        !queue_ok || engine->dict_transitions == nullptr || engine->input_transitions == nullptr ||
        engine->pool == nullptr) {
        free_speller_word_engine(engine);
        return nullptr;
    }
    return engine;
}

// Growth at least doubles, to keep repeated small requests from reallocating each time. From 4096
// bytes, a request for 5000 gives 8192, while one for 10000 gives exactly 10000. After a growth,
// pointers taken into the old buffer are stale and must be read again from the engine.
int ensure_dict_transitions_speller_word_engine(speller_word_engine *engine, uint32_t bytes)
{
    if (bytes <= engine->dict_transitions_bytes)
        return 1;
    // Widened before doubling, because a size of 2^31 bytes or more would wrap in 32 bits.
    uint64_t grown = static_cast<uint64_t>(engine->dict_transitions_bytes) * 2;
    if (grown < bytes)
        grown = bytes;
    // The size field holds 32 bits. When the doubled size does not fit, the exact request does, as
    // it is itself a 32-bit number.
    if (grown > UINT32_MAX)
        grown = bytes;
    // The result goes to a local first: on failure the engine still points to its old buffer, with
    // the old size.
    auto *buffer = static_cast<unsigned char *>(qv_realloc(engine->dict_transitions, grown));
    if (buffer == nullptr)
        return 0;
    engine->dict_transitions = buffer;
    engine->dict_transitions_bytes = static_cast<uint32_t>(grown);
    return 1;
}

// Grown on demand, not to the cap at once: a stored context may carry a huge cap that
// no word ever comes near.
static int grow_queue_speller_word_engine(heap *queue, uint32_t limit)
{
    // With room for 10000 records, a limit of 50000 gives 20000 and a limit of 15000 gives 15000.
    // The floor of 16 lets a queue of capacity 0 grow, which doubling alone would not.
    const uint64_t doubled = queue->capacity < 16 ? 16 : 2 * static_cast<uint64_t>(queue->capacity);
    const auto capacity = static_cast<uint32_t>(doubled < limit ? doubled : limit);
    // Reached when the queue is already at its limit; the push then fails and the walk gives up.
    if (capacity <= queue->capacity)
        return 0;
    // The larger heap is made aside, so a failed allocation leaves the old queue and its records
    // as they were.
    heap fresh{};
    if (init_heap(&fresh, capacity, queue->compare, queue->record_size) == 0)
        return 0;
    // Slot i of the index keeps its place: the copy is in heap order as it stands.
    for (uint32_t i = 0; i < queue->nb_elts; i++)
        memcpy(fresh.index[i], queue->index[i], queue->record_size);
    fresh.nb_elts = queue->nb_elts;
    // The old storage goes only after its records are copied. The assignment that follows hands
    // the new storage to the queue, so fresh must not be freed here.
    free_data_heap(queue);
    *queue = fresh;
    return 1;
}

int push_pair_speller_word_engine(speller_word_engine *engine, int32_t sequence, uint32_t position, int32_t state,
                                  uint32_t limit)
{
    heap *queue = &engine->queue;
    if (queue->nb_elts >= queue->capacity && grow_queue_speller_word_engine(queue, limit) == 0)
        return 0;
    // Pairs carry cost 0, so spell_state_cmp finds them equal and cost plays no part in the order
    // a walk takes them.
    return add_state_heap(queue, sequence, position, state, 0, 0.0f);
}

// The queue, the integer table, the path cursor and the transition buffers are not emptied here,
// so code that uses them next cannot count on finding them empty. The input automaton emptied here
// may be the very one a word state refers to.
void clear_phase_speller_word_engine(speller_word_engine *engine)
{
    clear_at_lt12(engine->exploration);
    if (engine->input->slots.clear != nullptr)
        engine->input->slots.clear(engine->input);
    clear_slp(engine->pairs);
    clear_plmr(engine->pool);
    clear_d_string(engine->path);
    clear_d_string(engine->word_code);
    clear_d_string(engine->code);
    clear_d_string(engine->transducer_scratch);
}

// With two or more uses, one is dropped only if owner matches the engine's own; another owner
// changes nothing. With a count of 0 or 1 the engine is freed whatever the owner, so a newly made
// engine goes at the first call.
void rm_speller_word_engine(speller_word_engine *engine, int32_t owner)
{
    if (engine == nullptr)
        return;
    if (engine->count >= 2) {
        if (engine->owner == owner)
            engine->count--;
        return;
    }
    free_speller_word_engine(engine);
}

// Frees without looking at the use count; callers that may share the engine go through
// rm_speller_word_engine.
void free_speller_word_engine(speller_word_engine *engine)
{
    if (engine == nullptr)
        return;
    free_slp(engine->pairs);
    // Gives back the use taken at creation through the automaton's own release function, not by a
    // direct free, because a word state may still hold another use.
    if (engine->input != nullptr && engine->input->slots.rmO != nullptr)
        engine->input->slots.rmO(engine->input, 0);
    rm_at_lt12(engine->exploration, 0);
    free_dl_tab(engine->integers);
    free_d_string(engine->path);
    free_d_string(engine->word_code);
    free_d_string(engine->code);
    free_d_string(engine->transducer_scratch);
    free_path_at_lt12(engine->path_cursor);
    free_data_heap(&engine->queue);
    qv_free(engine->dict_transitions);
    free_dl_tab(engine->input_transitions);
    free_plmr(engine->pool);
    qv_free(engine);
}

// Checks the parts that have a structure check of their own; the strings, tables and queue are not
// examined.
int assert_struct_speller_word_engine(const speller_word_engine *engine)
{
    assert_struct_slp(engine->pairs);
    assert_fso_x(engine->input, word_engine_module, __LINE__, "assert_struct_speller_word_engine");
    assert_struct_at_lt12(engine->exploration);
    assert_struct_plmr(engine->pool);
    return 1;
}

int assert_struct_word_engine(const speller_word_engine *) { return 1; }

uint64_t display_memory_speller_word_engine(FILE *stream, const speller_word_engine *engine)
{
    fso *input = engine->input;
    // Tested before anything is printed, so a report that cannot be completed leaves nothing on
    // the stream.
    if (input == nullptr || input->slots.memFSO == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, word_engine_module, __LINE__, "display_memory_speller_word_engine",
                                   "%s", "memory function not defined\n");
        return 0;
    }
    const uint64_t pairs = mem_set_long_pairs(engine->pairs);
    const uint64_t input_bytes = input->slots.memFSO(input);
    const uint64_t automata = mem_at_lt12(engine->exploration) + input_bytes;
    const uint64_t integers = mem_dl_tab(engine->integers);
    const uint64_t path = mem_d_string(engine->path);
    const uint64_t word_code = mem_d_string(engine->word_code);
    const uint64_t code = mem_d_string(engine->code);
    const uint64_t scratch = mem_d_string(engine->transducer_scratch);
    const uint64_t cursor = mem_path_at_lt12(engine->path_cursor);
    const uint64_t queue = mem_heap(&engine->queue);
    const uint64_t direct = mem_dl_tab(engine->input_transitions) + DIRECT_ACCESS_BYTES;
    const uint64_t total = pairs + input_bytes + automata + integers + path + word_code + code + scratch + cursor +
                           queue + TERMINAL_COST_BYTES + direct;
    fprintf(stream, "MEMORY FOR SPELLER_WORD_ENGINE.\n");
    fprintf(stream, "slp: %lu\n", static_cast<unsigned long>(pairs));
    fprintf(stream, "fso_input: %lu.\n", static_cast<unsigned long>(input_bytes));
    fprintf(stream, "spell_aut: %lu\n", static_cast<unsigned long>(automata));
    fprintf(stream, "dl:%lu\n", static_cast<unsigned long>(integers));
    fprintf(stream, "ds:%lu\n", static_cast<unsigned long>(path));
    fprintf(stream, "d2s:%lu\n", static_cast<unsigned long>(word_code));
    fprintf(stream, "ds3:%lu\n", static_cast<unsigned long>(code));
    fprintf(stream, "ds4:%lu\n", static_cast<unsigned long>(scratch));
    fprintf(stream, "path:%lu\n", static_cast<unsigned long>(cursor));
    fprintf(stream, "heap:%lu\n", static_cast<unsigned long>(queue));
    fprintf(stream, "terminalcost:%lu\n", static_cast<unsigned long>(TERMINAL_COST_BYTES));
    fprintf(stream, "loc and direct access: %lu.\n", static_cast<unsigned long>(direct));
    fprintf(stream, "END OF MEMORY FOR SPELLER_WORD_ENGINE.TOTAL: %lu\n", static_cast<unsigned long>(total));
    return total;
}

// The heap hands out the greatest record first, so the lower cost must compare as greater: costs
// 0.5 and 1.5 give 1, and swapped they give -1. Reversing the signs would make the search expand
// its worst entries first.
int spell_state_cmp(const void *a, const void *b)
{
    const float x = static_cast<const speller_heap_entry *>(a)->cost;
    const float y = static_cast<const speller_heap_entry *>(b)->cost;
    if (x < y)
        return 1;
    return x > y ? -1 : 0;
}
