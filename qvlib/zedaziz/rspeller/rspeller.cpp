// rspeller: the dictionary speller's life cycle, its file (type 9872383) in the three
// layouts, and the per-query context and per-thread engine of its spelling runs. The
// configuration line is read in rspeller_config.cpp.

#include "zedaziz/rspeller/rspeller.h"

#include <cstdio>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/fso_string.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zade/dt_engine.h"
#include "zade/keyed_heaps.h"
#include "zedaziz/rspeller/rspeller_image.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_save.h"
#include "zedaziz/speller/speller_thread.h"

// Builds, stores, restores and releases the record that ties one thread speller to its correction
// lists, and the context and engine used with it. A new record is zero-filled with count 0, and
// the parts put into it have a use taken that the release gives back. write_rspeller and
// read_rspeller must walk the body in the same order, because only the version and the blacklist
// tag say which pieces follow. Reading fills the record step by step and, on failure, hands the
// half-filled record to rm_rspeller, so a slot not yet filled has to be null. The engine is built
// and torn down on the same principle.
#define RSPELLER_RAISE(...)                                                                                         \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/rspeller/rspeller_build", __LINE__, __func__, __VA_ARGS__)

namespace {

const char kCannotOpen[] = "%s: cannot open file\n";
const char kTruncated[] = "Truncated dictionary speller file.\n";

// Every list slot, for release; the two reserved slots are released too when an image
// filled them.
classifier *rspeller::*const kLists[] = {
    &rspeller::variations,         &rspeller::reserved_list1,     &rspeller::simple_freq,
    &rspeller::user_simple_freq,   &rspeller::compound_freq,      &rspeller::user_compound_freq,
    &rspeller::reserved_list2,     &rspeller::compound_predefined, &rspeller::blacklist,
};

// The list's own owner id is passed on, since it may differ from the speller's. A null slot is an
// absent list.
void release_list(classifier *cl)
{
    if (cl != nullptr)
        rm_classifier(cl, cl->top.owner);
}

// The error is raised here, so a caller that gets false only has to release what it holds and
// return.
bool read_word(FILE *stream, int32_t *value)
{
    if (qv_try_read_int32_t(stream, value) != 0)
        return true;
    RSPELLER_RAISE(kTruncated);
    return false;
}

// The three lists the body requires: an absent one is written as a classifier without
// parts, which reads back as absent.
bool write_list(FILE *stream, const classifier *cl)
{
    // The three lists have no presence mark in the body, so something must be written for each of
    // them or the reader would take the next part for the missing list.
    if (cl != nullptr)
        return write_classifier(stream, cl) != 0;
    classifier *empty = init_classifier();
    if (empty == nullptr)
        return false;
    // The result is kept until the placeholder is released, so a failed write does not leak it.
    const bool ok = write_classifier(stream, empty) != 0;
    rm_classifier(empty, empty->top.owner);
    return ok;
}

// Tests the parts, not the origin: a list that was present but had no parts also reads back as
// absent.
bool is_empty_classifier(const classifier *cl)
{
    return cl->patterns == nullptr && cl->dict == nullptr && cl->compounds == nullptr && cl->automaton == nullptr &&
           cl->percent_data == nullptr && cl->string_data == nullptr;
}

// A list read from the body, with the record's use taken; true with *slot null for an
// absent one, false after the reader's error.
bool read_list(FILE *stream, classifier **slot)
{
    classifier *cl = read_classifier(stream);
    if (cl == nullptr)
        return false;
    if (is_empty_classifier(cl)) {
        // The slot is left as it was, which is null in a record fresh from init_rspeller.
        rm_classifier(cl, cl->top.owner);
        return true;
    }
    inc_refcount_classifier(cl);
    *slot = cl;
    return true;
}

}   // namespace

// ---------------------------------------------------------------- dictionary speller

rspeller *init_rspeller()
{
    // The zero fill is relied on: rm_rspeller takes every non-null slot for an object to give
    // back.
    auto *rs = static_cast<rspeller *>(qv_alloc0(sizeof(rspeller)));
    if (rs == nullptr)
        return nullptr;
    // This value stays for version 1 and 2 files, which store no encoding.
    rs->encoding = RSPELLER_DEFAULT_ENCODING;
    return rs;
}

void rm_rspeller(rspeller *rs, int32_t owner)
{
    if (rs == nullptr || rs->owner != owner)
        return;
    // A new record still has count 0 and ends here at once, which lets read_rspeller drop a
    // half-read one without taking a use first. While other uses remain, the parts are not
    // touched.
    if (!drop_shared_use(rs->count, true))
        return;
    if (rs->owner == RSPELLER_MAPPED_OWNER) {
        // Its parts point into the image: a mapping of its own goes with it; otherwise the
        // image it was rebuilt in (or its segment) releases it.
        if (rs->image_map != nullptr)
            free_mmap_rspeller(rs);
        // Leaves before the heap release below, which must not be applied to parts or a record
        // lying in an image.
        return;
    }
    if (rs->ts != nullptr)
        rm_thread_speller(rs->ts, rs->ts->owner);
    // Covers the user and predefined lists too, although the file never stores them. A list member
    // added to rspeller must also be entered in kLists, or it is not released here.
    for (classifier *rspeller::*list : kLists)
        release_list(rs->*list);
    qv_free(rs);
}

tokenizer_o *get_tkzo_rspeller(const rspeller *rs)
{
    if (rs == nullptr || rs->ts == nullptr || rs->ts->sp == nullptr)
        return nullptr;
    return get_tokenizer_o_speller(rs->ts->sp, 0);
}

// ---------------------------------------------------------------- files
// Layouts by compatibility date:
//   20030729 and later (and 0): version 3, encoding first and the blacklist marked by 1
//     or replaced by 100000000;
//   before 20030729: version 2 with the blacklist stored bare, version 1 without one.

int32_t rspeller_version_for_time_stamp(int32_t time_stamp, bool has_blacklist)
{
    // For example, 20030728 gives 2 with a blacklist and 1 without one, while 20030729 and 0 both
    // give 3. Zero needs its own test because it is smaller than the limit but means the newest
    // layout.
    if (time_stamp != 0 && time_stamp < RSPELLER_VERSION_SINCE)
        return has_blacklist ? 2 : 1;
    return RSPELLER_VERSION;
}

int write_rspeller(FILE *stream, const rspeller *rs)
{
    if (QV_FAILED(stream != nullptr && rs != nullptr))
        return 0;
    // Checked before the first word goes out, so a refused record leaves the stream untouched.
    if (rs->ts == nullptr || rs->ts->sp == nullptr) {
        RSPELLER_RAISE("A dictionary speller without a finite-state speller cannot be written.");
        return 0;
    }
    const int32_t version = rspeller_version_for_time_stamp(get_qv_write_time_stamp(), rs->blacklist != nullptr);
    // From here ok carries the first failure through: later steps are skipped, but what was
    // already written stays in the stream.
    bool ok = qv_write_int32_t(stream, RSPELLER_TYPE) != 0 && qv_write_int32_t(stream, version) != 0;
    // The older layouts drop the encoding, so a record with another one than 3 comes back from
    // them as 3.
    if (ok && version == 3)
        ok = qv_write_int32_t(stream, static_cast<int32_t>(rs->encoding)) != 0;
    ok = ok && write_speller(stream, rs->ts->sp) != 0;
    ok = ok && write_list(stream, rs->variations) && write_list(stream, rs->simple_freq) &&
         write_list(stream, rs->compound_freq);
    ok = ok && qv_write_int32_t(stream, static_cast<int32_t>(rs->restrict_whitespace)) != 0;
    // Version 2 is chosen only when the blacklist is present, so the pointer needs no test here.
    if (ok && version == 2)
        ok = write_classifier(stream, rs->blacklist) != 0;
    if (ok && version == 3) {
        if (rs->blacklist != nullptr)
            ok = qv_write_int32_t(stream, RSPELLER_BLACKLIST_TAG) != 0 && write_classifier(stream, rs->blacklist) != 0;
        else
            ok = qv_write_int32_t(stream, static_cast<int32_t>(QV_NONE)) != 0;
    }
    return ok ? 1 : 0;
}

rspeller *read_rspeller(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (!read_word(stream, &type))
        return nullptr;
    // The body repeats the type that a file's header already gave, so a stream standing at the
    // wrong place is refused before anything is allocated.
    if (type != RSPELLER_TYPE) {
        RSPELLER_RAISE("Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!read_word(stream, &version))
        return nullptr;
    // The upper bound follows the constant, but the layout tests here and in write_rspeller
    // compare with a literal 3. Raising RSPELLER_VERSION means going over each of them.
    if (version < 1 || version > RSPELLER_VERSION) {
        RSPELLER_RAISE("Unknown format version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    rspeller *rs = init_rspeller();
    if (rs == nullptr)
        return nullptr;
    // From here the record holds what was read and gives it back on failure.
    auto fail = [rs]() -> rspeller * {
        rm_rspeller(rs, rs->owner);
        return nullptr;
    };
    if (version == 3) {
        int32_t encoding = 0;
        if (!read_word(stream, &encoding))
            return fail();
        rs->encoding = static_cast<uint32_t>(encoding);
    }
    speller *sp = read_speller(stream);
    if (sp == nullptr)
        return fail();
    rs->ts = init_thread_speller(sp, nullptr);
    // Without the thread speller nothing else holds sp, so it is released by hand. The later
    // failure paths release only the record.
    if (rs->ts == nullptr) {
        rm_speller(sp, sp->owner);
        return fail();
    }
    // The record's own use, given back by rm_thread_speller in rm_rspeller.
    take_shared_use(rs->ts->count);
    if (!read_list(stream, &rs->variations) || !read_list(stream, &rs->simple_freq) ||
        !read_list(stream, &rs->compound_freq))
        return fail();
    int32_t flag = 0;
    if (!read_word(stream, &flag))
        return fail();
    // Only a stored 1 switches the restriction on; a 2, for instance, reads as 0.
    rs->restrict_whitespace = flag == 1 ? 1 : 0;
    // Preset so that one test below serves all layouts. Version 2 has no tag word and goes on to
    // its bare blacklist, version 1 is kept out by its number, and version 3 overwrites the preset
    // with the stored word.
    int32_t tag = RSPELLER_BLACKLIST_TAG;
    if (version == 3) {
        if (!read_word(stream, &tag))
            return fail();
        // Any third value, such as 0, means the body is out of step, and reading on would
        // misinterpret what follows.
        if (tag != RSPELLER_BLACKLIST_TAG && tag != static_cast<int32_t>(QV_NONE)) {
            RSPELLER_RAISE("Corrupt dictionary speller file: blacklist tag %d\n", tag);
            return fail();
        }
    }
    if (version >= 2 && tag == RSPELLER_BLACKLIST_TAG) {
        // Read directly instead of through read_list: the version or the tag has already announced
        // it, so a blacklist without parts stays present and is not turned into null.
        rs->blacklist = read_classifier(stream);
        if (rs->blacklist == nullptr)
            return fail();
        inc_refcount_classifier(rs->blacklist);
        rs->has_blacklist = 1;
    }
    return rs;
}

rspeller *load_rspeller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        RSPELLER_RAISE(kCannotOpen, path);
        return nullptr;
    }
    rspeller *rs = nullptr;
    int32_t version = 0;
    // Consumes the header, leaving the stream at the body. The header's version is not used; the
    // layout is decided by the version inside the body.
    const int32_t type = read_file_type(file, &version);
    if (type != RSPELLER_TYPE)
        RSPELLER_RAISE("%s: unknown file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        rs = read_rspeller(file);
    p_fclose(file);
    return rs;
}

int save_rspeller(const char *path, const rspeller *rs)
{
    if (QV_FAILED(path != nullptr && rs != nullptr))
        return 0;
    // write_rspeller produces only the body, so the type is passed separately for the header that
    // load_rspeller checks first.
    return save_typed_file_speller(path, RSPELLER_TYPE, "zedaziz/rspeller/rspeller_build",
                                   [rs](FILE *stream) { return write_rspeller(stream, rs) != 0; });
}

// ---------------------------------------------------------------- context

rspeller_context *init_rspeller_context()
{
    // Zeros are a usable start: the switches are off and a minimum length of 0 keeps back no
    // non-empty word.
    return static_cast<rspeller_context *>(qv_alloc0(sizeof(rspeller_context)));
}

void rm_rspeller_context(rspeller_context *context, int32_t owner)
{
    if (context == nullptr || context->owner != owner)
        return;
    if (!drop_shared_use(context->count, true))
        return;
    if (context->owner == RSPELLER_MAPPED_OWNER)
        rm_offset_rspeller_context(context);   // its block may lie in a region
    else
        qv_free(context);
}

void clear_rspeller_context(rspeller_context *context)
{
    if (QV_FAILED(context != nullptr))
        return;
    // Count and owner are left alone as well, so a context in use can be cleared between queries.
    context->simple_spelling = 0;
    context->enable_merges = 0;
    context->correct_to_phrase = 0;
}

// ---------------------------------------------------------------- engine

rspeller_engine *init_rspeller_engine()
{
    auto *engine = static_cast<rspeller_engine *>(qv_alloc0(sizeof(rspeller_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->queue = init_max_long_info_heap(RSPELLER_ENGINE_ROOM);
    engine->pool = init_dt_engine();
    engine->sentences = init_sent_info_engine();
    engine->ts_engine = init_thread_speller_engine(nullptr);
    engine->costs = init_df_tab(RSPELLER_ENGINE_ROOM);
    engine->compounds = init_d2_strings(RSPELLER_ENGINE_ROOM);
    engine->cl_engine = init_classifier_engine();
    string_fso *empty = init_string_fso();
    engine->empty_automaton = empty != nullptr ? string_fso_to_fsobject(empty) : nullptr;
    // If the wrapping failed, the string automaton is still on its own and must go here. After
    // success it is reached only through empty_automaton.
    if (empty != nullptr && engine->empty_automaton == nullptr)
        rm_string_fso(empty, empty->owner);
    // Uses are taken before the check for missing parts, so a partial engine and a complete one go
    // through the same release. The cost and compound tables are not counted and are freed
    // directly.
    if (engine->queue != nullptr)
        engine->queue->count++;
    if (engine->pool != nullptr)
        engine->pool->count++;
    if (engine->sentences != nullptr)
        engine->sentences->count++;
    if (engine->ts_engine != nullptr)
        engine->ts_engine->count++;
    if (engine->cl_engine != nullptr)
        engine->cl_engine->count++;
    if (engine->empty_automaton != nullptr)
        engine->empty_automaton->count++;
    // Checked once after all the parts were tried, which leaves a single failure path however many
    // of them are missing.
    if (engine->queue == nullptr || engine->pool == nullptr || engine->sentences == nullptr ||
        engine->ts_engine == nullptr || engine->costs == nullptr || engine->compounds == nullptr ||
        engine->cl_engine == nullptr || engine->empty_automaton == nullptr) {
        rm_rspeller_engine(engine, engine->owner);   // memory error already raised
        return nullptr;
    }
    return engine;
}

void rm_rspeller_engine(rspeller_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (!drop_shared_use(engine->count, true))
        return;
    // The null tests matter because the owner is read through the pointer, and
    // init_rspeller_engine also sends partly built engines here.
    if (engine->queue != nullptr)
        rm_long_info_heap(engine->queue, engine->queue->owner);
    // The sentence records go back through the tokenizers they were made for, which the
    // dictionary speller keeps alive longer than its engines.
    if (engine->sentences != nullptr)
        rm_sent_info_engine(engine->sentences, engine->sentences->owner);
    if (engine->pool != nullptr)
        rm_dt_engine(engine->pool, engine->pool->owner);
    if (engine->ts_engine != nullptr)
        rm_thread_speller_engine(engine->ts_engine, engine->ts_engine->owner);
    free_df_tab(engine->costs);
    free_d2_strings(engine->compounds);
    if (engine->cl_engine != nullptr)
        rm_classifier_engine(engine->cl_engine, engine->cl_engine->owner);
    rm_fsobject(engine->empty_automaton);
    qv_free(engine);
}
