// dqa: the object, its file, the per-thread engine and result, and the analysis.
#include "qvtcat/dqa/dqa.h"

#include <cstdio>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_result.h"
#include "zade/dt_engine.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

constexpr const char *kModule = "qvtcat/dqa/dqa";

// The usual release: nothing for another owner; true when the caller gave back the last
// use. Objects are shared between threads, so the count changes in one step.
template <class T> bool last_use(T *record, int32_t owner)
{
    // The tests run left to right: a null record or a foreign owner stops before the count is
    // touched. With a matching owner, a count of 2 drops to 1 and the answer is false; at 1 or 0
    // it is true and the caller must free the record.
    return record != nullptr && record->owner == owner && drop_shared_use(record->count, true);
}

// Owner and count are reached by name, so the template serves records that put the owner first,
// such as dqa, and those that put the count first, such as dqa_result. A record with a nonzero
// owner tag keeps its count as it is.
template <class T> void ref_when_unowned(T *record)
{
    if (record != nullptr && record->owner == 0)
        take_shared_use(record->count);
}

bool put(FILE *file, int32_t value) { return qv_write_int32_t(file, value) == 1; }

// The marker and the part, or 100000000 alone.
template <class T, class Write> bool put_optional(FILE *file, int32_t marker, T *part, Write write)
{
    // An absent part still takes one word, so the reader finds the next marker at a known place.
    if (part == nullptr)
        return put(file, QV_NONE);
    return put(file, marker) && write(file, part) == 1;
}

// The marker word: true with *present set, or false after the truncation error or for a
// word that is neither the marker nor the absent value (the rest could not be trusted).
bool read_marker(const qv_file_items &items, int32_t marker, bool *present)
{
    int32_t word = 0;
    if (!items.word(&word))
        return false;
    *present = word == marker;
    // *present is false both for an absent part and for a corrupt word; the return value tells
    // them apart. With the marker 39832789, that word gives present and true, 100000000 gives not
    // present and true, and 5 raises the error and gives false.
    if (*present || word == QV_NONE)
        return true;
    QV_RAISE_AT(kModule, __LINE__, "read_dqa", "Corrupt question-analysis patterns: unknown marker %d.\n", word);
    return false;
}

// Reads the parts in the order write_dqa puts them: engine, then table. They are attached to
// object as they arrive, so on false the caller must release the object together with whatever it
// already holds.
bool read_parts(FILE *file, dqa *object)
{
    const qv_file_items items{file, "question-analysis patterns"};
    bool present = false;
    if (!read_marker(items, DQA_LEI_MARK, &present))
        return false;
    if (present) {
        // The pointer is stored before it is tested, so a failed read leaves engine null in the
        // object that read_dqa then releases.
        if ((object->engine = read_lei(file)) == nullptr)
            return false;
        // The use is taken before the table is read: if that read fails, rm_dqa finds the engine
        // holding exactly the use it gives back.
        take_shared_use(object->engine->count);
    }
    if (!read_marker(items, DQA_PATTERNS_MARK, &present))
        return false;
    if (present) {
        if ((object->patterns = read_static_hash_string(file)) == nullptr)
            return false;
        object->patterns->count++;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- object

dqa *init_dqa() { return static_cast<dqa *>(qv_alloc0(sizeof(dqa))); }

void ref_dqa(dqa *object) { ref_when_unowned(object); }

void rm_dqa(dqa *object, int32_t owner)
{
    if (!last_use(object, owner))
        return;
    // Both parts are released with the caller's owner, and before the record that holds their
    // pointers is freed.
    rm_lei(object->engine, owner);
    rm_static_hash_string(object->patterns, owner);
    qv_free(object);
}

// ---------------------------------------------------------------- files

int write_dqa(FILE *file, const dqa *object)
{
    if (QV_FAILED(file != nullptr && object != nullptr))
        return 0;
    // The && chain fixes the record's order and stops at the first failed write. An object with
    // neither part gives four words, 827368, 1, 100000000 and 100000000, which is 16 bytes.
    const bool ok = put(file, DQA_TYPE) && put(file, DQA_VERSION) &&
                    put_optional(file, DQA_LEI_MARK, object->engine, write_lei) &&
                    put_optional(file, DQA_PATTERNS_MARK, object->patterns, write_static_hash_string);
    // The stream's error flag is sticky, so this also catches a failed write that a part's writer
    // did not report.
    return ok && std::ferror(file) == 0 ? 1 : 0;
}

dqa *read_dqa(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const qv_file_items items{file, "question-analysis patterns"};
    int32_t type = 0, version = 0;
    if (!items.word(&type))
        return nullptr;
    // The type is tested before the version, so a record of another kind is reported as a wrong
    // type even when its second word differs too.
    if (type != DQA_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Incorrect file type\n");
        return nullptr;
    }
    if (!items.word(&version))
        return nullptr;
    if (version != DQA_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "Unknown version\n");
        return nullptr;
    }
    // Allocated after both header words pass, so the returns above have nothing to release.
    dqa *object = init_dqa();
    if (object == nullptr)
        return nullptr;
    if (!read_parts(file, object)) {
        // The parts read hold one use each: the release takes them down to none.
        rm_dqa(object, 0);
        return nullptr;
    }
    // The count is still 0 here: a holder takes its use with ref_dqa, while a caller that never
    // did can free the object with one rm_dqa.
    return object;
}

int save_dqa(const char *path, const dqa *object)
{
    if (QV_FAILED(path != nullptr && object != nullptr))
        return 0;
    // The type code ends up in the file twice, first in the file header and then as the record's
    // own first word. load_dqa relies on both.
    return write_image_file(path, "wb", true, [object](FILE *file) {
        return write_file_type(file, 1, DQA_TYPE) == 1 && write_dqa(file, object) == 1 ? 1 : 0;
    });
}

dqa *load_dqa(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    // read_file_type consumes the header, which leaves the stream at the record's own type word,
    // where read_dqa starts. Swapping or dropping either step would put the reader out of step
    // with save_dqa.
    dqa *object = read_file_type(file, nullptr) == DQA_TYPE ? read_dqa(file) : nullptr;
    p_fclose(file);
    return object;
}

// ---------------------------------------------------------------- result

dqa_result *init_dqa_result()
{
    auto *result = static_cast<dqa_result *>(qv_alloc0(sizeof(dqa_result)));
    if (result == nullptr)
        return nullptr;
    if ((result->analysis = init_d_string(64)) == nullptr) {
        qv_free(result);
        return nullptr;
    }
    // Unlike init_dqa, the creator already holds a use: one rm_dqa_result frees the result, and
    // after a ref_dqa_result it takes two.
    result->count = 1;
    return result;
}

void rm_dqa_result(dqa_result *result, int32_t owner)
{
    if (!last_use(result, owner))
        return;
    free_d_string(result->analysis);
    qv_free(result);
}

void clear_dqa_result(dqa_result *result)
{
    if (result == nullptr)
        return;
    // The flag and the text are reset together, and the string object itself is kept for the next
    // analysis.
    result->analysed = 0;
    clear_d_string(result->analysis);
}

void ref_dqa_result(dqa_result *result) { ref_when_unowned(result); }

int get_predicate_type_dqa_result(const dqa_result *result) { return result != nullptr ? result->analysed : 0; }

const char *get_analysis_dqa_result(const dqa_result *result)
{
    return result != nullptr ? get_buff_d_string(result->analysis) : "";
}

// ---------------------------------------------------------------- engine

dqa_engine *init_dqa_engine()
{
    auto *engine = static_cast<dqa_engine *>(qv_alloc0(sizeof(dqa_engine)));
    if (engine == nullptr)
        return nullptr;
    // All five parts are tried before one common check. A part that could not be made is null, and
    // the shared cleanup below covers each mix of made and missing parts.
    engine->pools = init_dt_engine();
    engine->scratch = init_lei_engine();
    engine->facts = init_lei_result();
    engine->options = init_lei_context(2);
    engine->result = init_dqa_result();
    if (engine->pools == nullptr || engine->scratch == nullptr || engine->facts == nullptr ||
        engine->options == nullptr || engine->result == nullptr) {
        // The new engine has owner 0 and count 0, so this call frees it at once. No object is
        // passed because the scratch has not yet served a fact engine.
        rm_dqa_engine(engine, nullptr, 0);
        return nullptr;
    }
    return engine;
}

void rm_dqa_engine(dqa_engine *engine, const dqa *object, int32_t owner)
{
    if (!last_use(engine, owner))
        return;
    rm_dt_engine(engine->pools, owner);
    // object->engine is read here, so the dqa the scratch was used with must still be alive:
    // release the dqa_engine first, then the dqa.
    rm_lei_engine(engine->scratch, object != nullptr ? object->engine : nullptr, owner);
    rm_lei_result(engine->facts, owner);
    rm_lei_context(engine->options, owner);
    rm_dqa_result(engine->result, owner);
    qv_free(engine);
}

// ---------------------------------------------------------------- analysis

int analyze_string_dqa(dqa_result *result, const char *text, const dqa *object, dqa_engine *engine)
{
    if (result == nullptr || engine == nullptr)
        return 0;
    // Cleared before the remaining checks, so a later return of 0 leaves an empty analysis and not
    // the text of the previous question.
    clear_dqa_result(result);
    if (object == nullptr || object->engine == nullptr || object->patterns == nullptr || text == nullptr)
        return 0;
    set_no_sentence_tk_lei_context(engine->options, 1);
    // The facts land in engine->facts and are read from there by the steps below, which is why two
    // threads must not share one engine.
    extract_lei(engine->facts, text, object->engine, engine->options, engine->scratch);
    if (get_nb_facts_lei_result(engine->facts) == 0)
        return 0;
    // Both strings are borrowed from the engine's pools. If either cannot be had, the analysis
    // ends with 0 and the result stays cleared.
    dt_lent_ds predicate(engine->pools);
    dt_lent_ds pattern(engine->pools);
    if (predicate.item == nullptr || pattern.item == nullptr)
        return 0;
    // Without its name the fact would be looked up as "", which a stored table may hold.
    if (get_fact_predicate_lei_result(predicate.item, 0, engine->facts, object->engine) == 0)
        return 0;
    // The predicate's name is the key and the template comes back in pattern. If the first fact's
    // predicate has no template the answer is 0; later facts are not tried in its place.
    if (get_string_static_hash_string(pattern.item, get_buff_d_string(predicate.item), object->patterns) == QV_NONE)
        return 0;
    // The template is a query: each value goes in as one escaped phrase.
    substitute_quoted_args_in_string_lei(result->analysis, get_buff_d_string(pattern.item), 0, engine->facts,
                                         object->engine, engine->pools);
    // Set last, after the template has been filled, so a flag of 1 goes with a finished text.
    result->analysed = 1;
    return 1;
}

int analyze_string_to_string_dqa(d_string *out, const char *text, const dqa *object, dqa_engine *engine)
{
    if (engine == nullptr)
        return 0;
    // The analysis stays in engine->result as well, so a caller may pass a null out and read it
    // there until the next analysis with this engine.
    const int analysed = analyze_string_dqa(engine->result, text, object, engine);
    if (analysed == 1 && out != nullptr)
        strcpy_d_string(out, get_analysis_dqa_result(engine->result));
    return analysed;
}
