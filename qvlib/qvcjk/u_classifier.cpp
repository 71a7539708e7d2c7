// u_classifier: UCS-2 keys and answers over a UTF-8 string classifier.
#include "qvcjk/u_classifier.h"

#include <cstdlib>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvuni/utf_convert.h"

namespace {

constexpr uint32_t kScratchSize = 100;   // first capacity of the look-ups' scratch strings

// The engine's key, already in UTF-8, asked of the classifier; 1 with its string info in the
// engine, or 0 when absent.
int lookup_utf8(const u_classifier_engine &engine, uint32_t number, const u_classifier *u)
{
    // Only the low eight bits of number reach the classifier: 0x0141 asks for the same entry as
    // 0x41.
    return lookup_string_entry_classifier(engine.info, get_buff_d_string(engine.key),
                                          static_cast<char>(static_cast<uint16_t>(number)), u->cl, nullptr);
}

// A call's own engine for the one-shot look-ups, so one classifier serves several threads.
struct local_engine {
    // May be null when memory runs out, so callers test it before use; the destructor releases it
    // on each way out of the look-up.
    u_classifier_engine *engine = init_u_classifier_engine();
    ~local_engine() { free_u_classifier_engine(engine); }
};

// Takes over cl: it ends up held by the new shell or, if no shell can be made, is released here. A
// null cl, as from a failed load, simply comes back as null.
u_classifier *wrap(classifier *cl)
{
    if (cl == nullptr)
        return nullptr;
    u_classifier *u = init_u_classifier();
    if (u == nullptr) {
        rm_classifier(cl, 0);
        return nullptr;
    }
    u->cl = cl;
    // The shell's hold on the classifier is counted here; rm_u_classifier gives it back through
    // rm_classifier.
    inc_refcount_classifier(cl);
    return u;
}

}  // namespace

u_classifier *init_u_classifier()
{
    return static_cast<u_classifier *>(qv_alloc0(sizeof(u_classifier)));
}

void rm_u_classifier(u_classifier *u, int32_t owner)
{
    if (u == nullptr || u->owner != owner)
        return;
    // A count of 0 or 1 means the last holder. With a count of 2, the first call lowers it to 1
    // and the second releases the classifier and the shell.
    if (u->count >= 2) {
        u->count--;
        return;
    }
    rm_classifier(u->cl, owner);
    qv_free(u);
}

u_classifier_engine *init_u_classifier_engine()
{
    // Zeroed memory leaves key and info null until they are set, so the cleanup below never meets
    // a stray pointer.
    u_classifier_engine *engine = static_cast<u_classifier_engine *>(qv_alloc0(sizeof(u_classifier_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->key = init_d_string(kScratchSize);
    engine->info = init_d_string(kScratchSize);
    if (engine->key == nullptr || engine->info == nullptr) {
        free_u_classifier_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_u_classifier_engine(u_classifier_engine *engine)
{
    if (engine == nullptr)
        return;
    free_d_string(engine->key);
    free_d_string(engine->info);
    qv_free(engine);
}

int lookup_string_entry_u_classifier(d_ustring *out, const uint16_t *key, uint32_t info, const u_classifier *u)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(key != nullptr) || QV_FAILED(u != nullptr))
        return 0;
    // A shell without a classifier is treated as a plain miss, apart from the QV_FAILED argument
    // checks.
    if (u->cl == nullptr)
        return 0;
    local_engine scratch;
    return scratch.engine != nullptr ? lookup_string_entry_u_classifier_engine(out, key, info, u, scratch.engine) : 0;
}

int lookup_string_entry_u_classifier_engine(d_ustring *out, const uint16_t *key, uint32_t info, const u_classifier *u,
                                            u_classifier_engine *engine)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(key != nullptr) || QV_FAILED(u != nullptr) ||
        QV_FAILED(engine != nullptr))
        return 0;
    // The order matters: lookup_utf8 reads the key that the conversion has just put in the engine.
    // On a miss, out is not touched.
    if (u->cl == nullptr || ucs2_to_utf8_d_string(engine->key, key) == nullptr || !lookup_utf8(*engine, info, u))
        return 0;
    // The answer passes through engine->info, which the next look-up with this engine reuses, so
    // an engine must not serve two calls at once.
    return utf8_to_ucs2_d_ustring(out, get_buff_d_string(engine->info)) != nullptr ? 1 : 0;
}

uint32_t lookup_num_entry_u_classifier(const uint16_t *key, uint32_t info, const u_classifier *u)
{
    if (QV_FAILED(key != nullptr) || QV_FAILED(u != nullptr))
        return QV_NONE;
    if (u->cl == nullptr)
        return QV_NONE;
    // Count 0: the engine form reads the key up to its NUL.
    local_engine scratch;
    return scratch.engine != nullptr ? lookup_num_entry_u_classifier_engine(key, 0, info, u, scratch.engine) : QV_NONE;
}

uint32_t lookup_num_entry_u_classifier_engine(const uint16_t *key, uint64_t count, uint32_t info,
                                              const u_classifier *u, u_classifier_engine *engine)
{
    if (QV_FAILED(key != nullptr) || QV_FAILED(u != nullptr) || QV_FAILED(engine != nullptr))
        return QV_NONE;
    // The engine's key is overwritten here, so nothing from an earlier look-up carries over.
    if (u->cl == nullptr || ucs2_to_utf8_d_string_with_len(engine->key, key, count) == nullptr ||
        !lookup_utf8(*engine, info, u))
        return QV_NONE;
    // atol reads the leading decimal number: "42" gives 42, and an info string that starts with no
    // number gives 0, not QV_NONE. QV_NONE is returned above for a missing entry or a failed
    // conversion.
    return static_cast<uint32_t>(atol(get_buff_d_string(engine->info)));
}

int write_u_classifier(FILE *file, const u_classifier *u)
{
    // Unlike the look-ups, writing puts a shell without a classifier through QV_FAILED as well.
    if (QV_FAILED(file != nullptr) || QV_FAILED(u != nullptr) || QV_FAILED(u->cl != nullptr))
        return 0;
    // Only the classifier goes to the file; the shell's own count and owner are not stored, and
    // reading makes a fresh shell around it.
    return write_classifier(file, u->cl);
}

u_classifier *load_u_classifier(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    return wrap(load_classifier(path));
}

u_classifier *read_u_classifier(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    return wrap(read_classifier(file));
}
