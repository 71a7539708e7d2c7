// speller_thread: the thread speller's life cycle, its file and stored form, the
// main-process speller it normally wraps, the per-thread engine and the corrections that
// run over both. Nothing here takes a lock: the shared record is only read by corrections,
// and everything they write lives in the caller's engine and output records.

#include "zedaziz/speller/speller_thread.h"

#include <atomic>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/edit_distance.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_file.h"
#include "zedaziz/speller/speller_flat.h"
#include "zedaziz/speller/speller_suggest.h"
#include "zedaziz/speller/speller_thread_image.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/speller_word_state.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

#define THREAD_SPELLER_RAISE(...)                                                                                   \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller_thread", __LINE__, __func__, __VA_ARGS__)

namespace {

// A path naming a memory image holds this.
const char kImageMark[] = ".ss";

std::atomic<int> trace_switch{0};

// ---------------------------------------------------------------- white-space speller and stored form

// A white-space speller read for a thread speller, which holds one use of it.
cspeller *read_whitespace(FILE *stream)
{
    cspeller *whitespace = read_cspeller(stream);
    if (whitespace != nullptr)
        take_shared_use(whitespace->count);
    return whitespace;
}

// The white-space speller's one correction laid out as the speller's are: offsets 0 and the
// end past the zero byte, at cost 0 (it ranks nothing). 1, or 0 when it has none.
uint32_t suggest_whitespace(d_string *text, dl_tab *offsets, df_tab *costs, const char *word,
                            const cspeller *whitespace)
{
    if (suggest_correction_cspeller(text, offsets, nullptr, word, whitespace, nullptr) != 1)
        return 0;
    return lay_out_single_suggestion(text, offsets, costs) ? 1 : 0;
}

bool read_word(FILE *stream, int32_t *value)
{
    if (qv_try_read_int32_t(stream, value) != 0)
        return true;
    THREAD_SPELLER_RAISE("Truncated thread speller.");
    return false;
}

}   // namespace

// ---------------------------------------------------------------- thread speller

thread_speller *init_thread_speller(speller *sp, cspeller *whitespace)
{
    auto *ts = static_cast<thread_speller *>(qv_alloc0(sizeof(thread_speller)));
    if (ts == nullptr)
        return nullptr;
    if (sp != nullptr && sp->owner == 0)
        take_shared_use(sp->count);
    if (whitespace != nullptr && whitespace->owner == 0)
        take_shared_use(whitespace->count);
    ts->sp = sp;
    ts->whitespace = whitespace;
    return ts;
}

void acquire_thread_thread_speller(thread_speller *ts, int32_t thread_id, int force)
{
    if (ts != nullptr && (force != 0 || ts->owner == 0))
        ts->owner = thread_id;
}

void rm_thread_speller(thread_speller *ts, int32_t thread_id)
{
    if (ts == nullptr)
        return;
    // Owner -1: rebuilt inside another image, which releases it with its own.
    if (ts->owner == -1 || !drop_shared_use(ts->count, thread_id == ts->owner))
        return;
    if (ts->image_map != nullptr || ts->image_pool != nullptr) {
        // A mapped (or attached) one given an owner: its parts lie in the image and go with it,
        // unless a part was handed on (a use taken of it), which must not be left pointing at nothing.
        const bool handed_on = (ts->sp != nullptr && ts->sp->owner == -1 && shared_uses(ts->sp->count) > 0) ||
                               (ts->whitespace != nullptr && ts->whitespace->owner == -1 &&
                                shared_uses(ts->whitespace->count) > 0);
        if (handed_on)
            return;
        if (ts->image_map != nullptr)
            free_mmap_thread_speller(ts);
        else
            free_shmem_thread_speller(ts);
        return;
    }
    // Every part is given back under its own owner, so the use this record took is the one
    // released: the last holder's thread id need not be a part's owner, and a part released
    // under another id would be kept for ever.
    if (ts->sp != nullptr)
        rm_speller(ts->sp, ts->sp->owner);
    if (ts->whitespace != nullptr)
        rm_cspeller(ts->whitespace, ts->whitespace->owner);
    if (ts->accepted != nullptr)
        rm_hash_string(ts->accepted, ts->accepted->owner);
    if (ts->thesaurus != nullptr)
        rm_thsrs_speller(ts->thesaurus, ts->thesaurus->owner);
    if (ts->phrases != nullptr)
        rm_classifier(ts->phrases, ts->phrases->top.owner);
    qv_free(ts);
}

int assert_struct_thread_speller(const thread_speller *ts)
{
    if (ts != nullptr && ts->sp != nullptr)
        assert_struct_speller(ts->sp);
    return 1;
}

speller *get_sp_thread_speller(const thread_speller *ts)
{
    return ts != nullptr ? ts->sp : nullptr;
}

void set_germanic_compounding_thread_speller(thread_speller *ts)
{
    if (ts != nullptr && ts->sp != nullptr)
        ts->sp->germanic = 1;
}

// ---------------------------------------------------------------- files
// Stored form (little-endian int32 unless said otherwise):
//   2093893, 1
//   32098 and the stored speller (its own type word first), or 100000000
//   9837832 and the stored white-space speller (its own type word first), or 100000000
// The accepted words, the phrases and the thesaurus speller are not stored.

int write_thread_speller(FILE *stream, const thread_speller *ts)
{
    if (QV_FAILED(stream != nullptr && ts != nullptr))
        return 0;
    bool ok = qv_write_int32_t(stream, THREAD_SPELLER_TYPE) != 0 && qv_write_int32_t(stream, THREAD_SPELLER_VERSION) != 0;
    if (ok && ts->sp != nullptr)
        ok = qv_write_int32_t(stream, SPELLER_TYPE) != 0 && write_speller(stream, ts->sp) != 0;
    else if (ok)
        ok = qv_write_int32_t(stream, static_cast<int32_t>(QV_NONE)) != 0;
    if (ok && ts->whitespace != nullptr)
        ok = qv_write_int32_t(stream, THREAD_SPELLER_CSPELLER_TAG) != 0 && write_cspeller(stream, ts->whitespace) != 0;
    else if (ok)
        ok = qv_write_int32_t(stream, static_cast<int32_t>(QV_NONE)) != 0;
    return ok ? 1 : 0;
}

thread_speller *read_thread_speller(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (!read_word(stream, &type))
        return nullptr;
    if (type != THREAD_SPELLER_TYPE) {
        THREAD_SPELLER_RAISE("File of incorrect type.");
        return nullptr;
    }
    if (!read_word(stream, &version))
        return nullptr;
    if (version != THREAD_SPELLER_VERSION) {
        THREAD_SPELLER_RAISE("Unknown version: %d.", version);
        return nullptr;
    }
    int32_t tag = 0;
    if (!read_word(stream, &tag))
        return nullptr;
    speller *sp = nullptr;
    if (tag == SPELLER_TYPE) {
        sp = read_main_process_speller(stream);
        if (sp == nullptr)
            return nullptr;
    } else if (tag != static_cast<int32_t>(QV_NONE)) {
        THREAD_SPELLER_RAISE("Corrupt thread speller: speller tag %d.", tag);
        return nullptr;
    }
    // From here the thread speller holds what was read and gives it back on failure.
    thread_speller *ts = init_thread_speller(sp, nullptr);
    if (ts == nullptr) {
        rm_speller(sp, sp != nullptr ? sp->owner : 0);
        return nullptr;
    }
    if (!read_word(stream, &tag)) {
        rm_thread_speller(ts, ts->owner);
        return nullptr;
    }
    if (tag == THREAD_SPELLER_CSPELLER_TAG) {
        ts->whitespace = read_whitespace(stream);
        if (ts->whitespace == nullptr) {
            rm_thread_speller(ts, ts->owner);
            return nullptr;
        }
    } else if (tag != static_cast<int32_t>(QV_NONE)) {
        THREAD_SPELLER_RAISE("Corrupt thread speller: white-space speller tag %d.", tag);
        rm_thread_speller(ts, ts->owner);
        return nullptr;
    }
    return ts;
}

thread_speller *load_thread_speller(const char *path, int32_t thread_id)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    if (strstr(qv_file_name_of_path(path), kImageMark) != nullptr) {
        thread_speller *mapped = get_mmap_thread_speller(path);
        if (mapped != nullptr)
            mapped->owner = thread_id;
        return mapped;
    }
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        THREAD_SPELLER_RAISE("Unable to open %s.", path);
        return nullptr;
    }
    int32_t type = 0;
    if (qv_try_read_int32_t(file, &type) == 0 || qv_try_read_int32_t(file, &type) == 0)
        type = 0;   // a file too short for its header is of no known type
    thread_speller *ts = nullptr;
    if (type == THREAD_SPELLER_TYPE) {
        ts = read_thread_speller(file);
    } else if (type == SPELLER_TYPE) {
        speller *sp = read_speller(file);
        if (sp != nullptr) {
            ts = init_thread_speller(sp, nullptr);
            if (ts == nullptr)
                rm_speller(sp, sp->owner);
        }
    } else if (type == THREAD_SPELLER_CSPELLER_TAG) {
        cspeller *whitespace = read_cspeller(file);
        if (whitespace != nullptr) {
            ts = init_thread_speller(nullptr, whitespace);
            if (ts == nullptr)
                rm_cspeller(whitespace, whitespace->owner);
        }
    } else {
        THREAD_SPELLER_RAISE("Incorrect file type for %s.", path);
    }
    p_fclose(file);
    if (ts != nullptr)
        ts->owner = thread_id;
    return ts;
}

// ---------------------------------------------------------------- main-process speller

speller *new_main_process_speller()
{
    speller *sp = new_speller();
    if (sp == nullptr)
        return nullptr;
    rm_speller_word_state(sp->word_state, sp->word_state->owner);
    rm_speller_word_engine(sp->word_engine, sp->word_engine->owner);
    sp->word_state = nullptr;
    sp->word_engine = nullptr;
    // The absent word state counts as lent, so a run on the speller alone is refused; the
    // absent word engine stays "free" and its borrowers find none.
    sp->word_state_free = 0;
    sp->word_engine_free = 1;
    return sp;
}

speller *read_main_process_speller(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    int32_t type = 0;
    if (qv_try_read_int32_t(stream, &type) == 0 || type != SPELLER_TYPE) {
        THREAD_SPELLER_RAISE("File of incorrect type.");
        return nullptr;
    }
    int32_t version = 0;
    if (!read_word(stream, &version))
        return nullptr;
    if (version < 1 || version > THREAD_SPELLER_MAX_SPELLER_VERSION) {
        THREAD_SPELLER_RAISE("Unknown version: %d.", version);
        return nullptr;
    }
    // The adding of user words relies on the word engine of a speller stored in the
    // newest layout.
    speller *sp = version >= THREAD_SPELLER_FULL_SPELLER_SINCE ? new_speller() : new_main_process_speller();
    if (sp == nullptr)
        return nullptr;
    if (!read_body_speller(stream, sp, version)) {
        rm_speller(sp, sp->owner);
        return nullptr;
    }
    return sp;
}

// ---------------------------------------------------------------- engine

thread_speller_engine *init_thread_speller_engine(const thread_speller *)
{
    auto *engine = static_cast<thread_speller_engine *>(qv_alloc0(sizeof(thread_speller_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->word_state = init_speller_word_state();
    engine->word_engine = new_speller_word_engine();
    engine->editd = init_editd_float_engine(THREAD_SPELLER_EDITD_LENGTH, THREAD_SPELLER_EDITD_LENGTH);
    if (engine->word_state == nullptr || engine->word_engine == nullptr || engine->editd == nullptr) {
        rm_thread_speller_engine(engine, engine->owner);   // memory error already raised
        return nullptr;
    }
    engine->word_state->count++;
    engine->word_engine->count++;
    engine->word_state->engine = engine->word_engine;
    return engine;
}

void rm_thread_speller_engine(thread_speller_engine *engine, int32_t thread_id)
{
    if (engine == nullptr || engine->owner != thread_id)
        return;
    if (!drop_shared_use(engine->count, true))
        return;
    if (engine->word_state != nullptr) {
        engine->word_state->engine = nullptr;
        rm_speller_word_state(engine->word_state, engine->word_state->owner);
    }
    if (engine->word_engine != nullptr)
        rm_speller_word_engine(engine->word_engine, engine->word_engine->owner);
    if (engine->token != nullptr && engine->token_maker != nullptr)
        rmToken_tokenizer_o(engine->token_maker, engine->token, engine->token->owner);
    free_editd_float_engine(engine->editd);
    qv_free(engine);
}

// ---------------------------------------------------------------- corrections

uint32_t suggest_correction_with_cost_thread_speller(d_string *text, dl_tab *offsets, df_tab *costs, char separator,
                                                     const char *word, thread_speller *ts,
                                                     thread_speller_engine *engine)
{
    if (QV_FAILED(text != nullptr && offsets != nullptr && word != nullptr && ts != nullptr && engine != nullptr))
        return 0;
    uint32_t n = 0;
    if (ts->sp != nullptr) {
        n = internal_suggest_correction_with_cost_speller(text, offsets, costs, separator, word, ts->sp, nullptr,
                                                          engine->editd, engine->word_state);
        clear_word_state(engine->word_state);
    }
    if (n == 0 && ts->whitespace != nullptr)
        n = suggest_whitespace(text, offsets, costs, word, ts->whitespace);
    return n;
}

uint32_t add_word_user_dic_thread_speller(thread_speller *ts, thread_speller_engine *engine, char *word)
{
    if (QV_FAILED(ts != nullptr && engine != nullptr && word != nullptr))
        return 0;
    if (ts->sp == nullptr) {
        THREAD_SPELLER_RAISE("The thread speller has no speller: words cannot be added to a user dictionary.");
        return 0;
    }
    return add_word_current_user_dic_speller_with_engine(ts->sp, word, engine->word_engine);
}

// ---------------------------------------------------------------- trace

void set_trace_thread_spelling(int value)
{
    trace_switch.store(value, std::memory_order_relaxed);
}

int trace_thread_spelling()
{
    return trace_switch.load(std::memory_order_relaxed);
}
