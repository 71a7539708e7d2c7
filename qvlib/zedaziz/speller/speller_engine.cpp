// speller_engine: the per-speller scratch kept with the stored layout: a text buffer (the
// checks take theirs from the word engine they are given, so that threads can share the
// speller) and an optional automaton with one open transition cursor.
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zedaziz/speller/speller_context.h"

namespace {

constexpr uint64_t kTextRoom = 100;

}  // namespace

speller_engine *new_speller_engine()
{
    speller_engine *engine = static_cast<speller_engine *>(qv_alloc0(sizeof(speller_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->state = QV_NONE;
    engine->text = init_d_string(kTextRoom);
    if (engine->text == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void rm_speller_engine(speller_engine *engine, int32_t owner)
{
    if (engine == nullptr)
        return;
    if (!drop_shared_use(engine->count, owner == engine->owner))
        return;
    free_speller_engine(engine);
}

void free_speller_engine(speller_engine *engine)
{
    if (engine == nullptr)
        return;
    free_d_string(engine->text);
    fso *automaton = engine->automaton;
    if (automaton != nullptr) {
        if (engine->cursor != nullptr && automaton->slots.freeTransX != nullptr)
            automaton->slots.freeTransX(automaton, engine->cursor);
        if (automaton->slots.rmO != nullptr)
            automaton->slots.rmO(automaton, engine->owner);
    }
    qv_free(engine);
}

int assert_struct_speller_engine(const speller_engine *)
{
    return 1;
}

uint64_t display_memory_speller_engine(FILE *file, const speller_engine *engine)
{
    uint64_t bytes = sizeof(speller_engine);
    if (engine->text != nullptr)
        bytes += sizeof(d_string) + engine->text->capacity;
    fprintf(file, "SPELLER ENGINE SIZE: %lu\n", static_cast<unsigned long>(bytes));
    return bytes;
}
