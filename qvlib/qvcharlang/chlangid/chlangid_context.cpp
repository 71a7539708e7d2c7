// The identification context, result and engine: creation, release, setters and getters.
#include "qvcharlang/chlangid/chlangid_context.h"

#include <strings.h>

#include "qvcl/chmap.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtkzo/lingp_language.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"

namespace {

constexpr int32_t kUtf8ChineseSimplified = 293;    // CHINESE (SIMPLIFIED) in UTF-8
constexpr int32_t kUtf8ChineseTraditional = 294;   // CHINESE (TRADITIONAL) in UTF-8

// The other single-byte forms of a language, which the identifier numbers apart: admitting
// RUSSIAN must admit KOI8-R and ISO 8859-5 Russian too, or their words count for nothing.
struct language_forms {
    // The identifier's number for the form whose admission brings in the others.
    int32_t language;
    // Exactly two further forms for each entry; the loop in add_language_chlangid_context admits
    // both without looking for an end mark.
    int32_t forms[2];
};
constexpr language_forms kOtherForms[] = {
    {15, {141, 142}},    // RUSSIAN: ISO 8859-5, KOI8-R
    {132, {131, 147}},   // UKRAINIAN: KOI8-U, ISO 8859-5
};

// Shared by slot 0 of the table below and by the fallback for codes outside it, so both give the
// same text.
const char kValidText[] = "valid language and character encoding";
// Indexed directly by the reason code, so the order of the texts must follow the numbering of the
// CHLANGID_ reason constants.
const char *const kReasonTexts[] = {
    kValidText, "nothing recognized", "text too short", "not enough text recognized", "mixed language text",
};

// The shared-object release rule: true when the caller's reference was the last one.
template <typename Record>
bool last_reference(Record *record, int32_t owner)
{
    // A caller naming another owner changes nothing: the count stays as it is and the record is
    // not released.
    if (record == nullptr || record->owner != owner)
        return false;
    // Counts of 0 and 1 both mean the last use. From a count of 2, the first release leaves 1 and
    // returns false, and the second returns true.
    if (record->count > 1) {
        record->count--;
        return false;
    }
    return true;
}

// Releases the seven tables but not the record itself. init_chlangid_result also calls it after a
// failed allocation, when some of the pointers are null.
void free_result_tables(chlangid_result *result)
{
    rm_dd_string(result->encodings, 0);
    rm_dd_string(result->languages, 0);
    rm_dd_string(result->topfreq_languages, 0);
    rm_dd_string(result->topfreq_encodings, 0);
    free_df_tab(result->topfreq_scores);
    free_dl_tab(result->segment_flags);
    free_dl_tab(result->segment_offsets);
}

// A null out means the caller does not want this text and counts as success; a null text is copied
// as an empty one. Only a failed copy gives 0.
int copy_text(d_string *out, const char *text)
{
    return out == nullptr || strcpy_d_string(out, text != nullptr ? text : "") ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- context

constinit const chlangid_context CHLANGID_DEFAULT_CONTEXT = []() constexpr {
    // Built at compile time, as constinit demands, so the defaults are ready even for code that
    // runs during static initialization.
    chlangid_context context{};
    context.confidence = CHLANGID_CONTEXT_CONFIDENCE;
    context.window_length = CHLANGID_CONTEXT_WINDOW_LENGTH;
    context.html_flag = 1;
    context.boundary_window_length = CHLANGID_CONTEXT_BOUNDARY_WINDOW;
    return context;
}();

chlangid_context *init_chlangid_context()
{
    // The memory is not zeroed here; the assignment of the whole default context below gives every
    // field its value.
    auto *context = static_cast<chlangid_context *>(qv_alloc(sizeof(chlangid_context)));
    if (context == nullptr)
        return nullptr;
    *context = CHLANGID_DEFAULT_CONTEXT;
    // Must come after the copy of the defaults, which would overwrite the pointer. Each context
    // gets a table of its own, so languages admitted in one do not show up in another.
    context->admitted_languages = init_hash_long(CHLANGID_CONTEXT_ADMITTED_SIZE);
    if (context->admitted_languages == nullptr) {
        qv_free(context);
        return nullptr;
    }
    return context;
}

// The last use also releases the UTF-8 map and the admitted-language table, both of which belong
// to the context.
void rm_chlangid_context(chlangid_context *context, int32_t owner)
{
    if (!last_reference(context, owner))
        return;
    rm_chmap(context->utf8_chmap, 0);
    free_hash_long(context->admitted_languages);
    qv_free(context);
}

void set_confidence_chlangid_context(chlangid_context *context, float confidence)
{
    if (context != nullptr)
        context->confidence = confidence;
}

void set_multilingual_chlangid_context(chlangid_context *context, int32_t value)
{
    if (context != nullptr)
        context->multilingual = value;
}

void set_do_bilingual_chlangid_context(chlangid_context *context, int32_t value)
{
    if (context != nullptr)
        context->do_bilingual = value;
}

void set_window_length_chlangid_context(chlangid_context *context, int32_t value)
{
    if (context != nullptr)
        context->window_length = value;
}

void set_lang_boundary_window_length_chlangid_context(chlangid_context *context, int32_t value)
{
    if (context != nullptr)
        context->boundary_window_length = value;
}

void set_detect_lang_boundary_chlangid_context(chlangid_context *context, int32_t value)
{
    if (context != nullptr)
        context->detect_lang_boundary = value;
}

int32_t set_encoding_chlangid_context(chlangid_context *context, const char *name)
{
    // The name is looked up before the context is tested, so a null context still gets the
    // encoding's id back.
    const int32_t id = str_to_id_qv_encoding(name);
    if (context != nullptr)
        context->encoding = id;
    return id;
}

chmap *set_chmap_for_utf8_chlangid_context(chlangid_context *context, const char *path)
{
    // Tested before loading, since a map loaded without a context would have no owner.
    if (context == nullptr)
        return nullptr;
    // A null path removes the current map, and a path that does not load has the same effect: the
    // context then holds null.
    chmap *map = path != nullptr ? load_chmap(path) : nullptr;
    // The map held before is the context's own: released only once its successor is known.
    rm_chmap(context->utf8_chmap, 0);
    context->utf8_chmap = map;
    // Set whatever the load gave, so a null return does not mean that the mode was left as before.
    context->utf8_mode = 1;
    return map;
}

// Carries over do_bilingual alone. The map and the language table stay with their own contexts, so
// no ownership moves between the two.
void restore_chlangid_context(chlangid_context *destination, const chlangid_context *source)
{
    if (destination != nullptr && source != nullptr)
        destination->do_bilingual = source->do_bilingual;
}

int add_language_chlangid_context(chlangid_context *context, const char *name)
{
    if (context == nullptr)
        return 0;
    // Set before the name is looked up: after a single call with an unknown name the context is
    // restricted with nothing added, rather than open to every language.
    context->languages_restricted = 1;
    const uint32_t language = language_str_to_id(name);
    if (language == LINGP_UNKNOWN_LANGUAGE)
        return 0;
    // The UTF-8 form of a language has a name and an id of its own: "RUSSIAN" also looks up
    // "RUSSIAN-UTF8".
    const d_string *utf8_name = init_sprintf_d_string("%s-UTF8", name);
    if (utf8_name == nullptr)
        return 0;
    const uint32_t utf8_language = language_str_to_id(get_buff_d_string(utf8_name));
    free_d_string(const_cast<d_string *>(utf8_name));
    // The stored 1 only marks presence. From here ok stops further additions after a failure, but
    // ids already added stay in the table.
    int ok = add_elt_hash_long(context->admitted_languages, static_cast<int32_t>(language), 1) != 0;
    // A language without a UTF-8 form is no error; the step is just left out.
    if (ok && utf8_language != LINGP_UNKNOWN_LANGUAGE)
        ok = add_elt_hash_long(context->admitted_languages, static_cast<int32_t>(utf8_language), 1) != 0;
    // Matched by id, not by spelling. RUSSIAN, id 15, thus adds 15, its UTF-8 id if there is one,
    // then 141 and 142.
    for (const language_forms &other : kOtherForms)
        if (ok && other.language == static_cast<int32_t>(language))
            for (int32_t form : other.forms)
                ok = ok && add_elt_hash_long(context->admitted_languages, form, 1) != 0;
    // UTF-8 Chinese is numbered as two languages, simplified and traditional, so the plain name
    // has to admit both. Here the name itself is compared, ignoring case.
    if (ok && strcasecmp(name, "CHINESE") == 0)
        ok = add_elt_hash_long(context->admitted_languages, kUtf8ChineseSimplified, 1) != 0 &&
             add_elt_hash_long(context->admitted_languages, kUtf8ChineseTraditional, 1) != 0;
    return ok ? 1 : 0;
}

void clear_languages_chalangid_context(chlangid_context *context)
{
    if (context == nullptr)
        return;
    // The table is emptied but kept for later additions. The flag must be dropped too, as a
    // restricted context with an empty table would admit nothing.
    clear_hash_long(context->admitted_languages);
    context->languages_restricted = 0;
}

int admits_language_chlangid_context(const chlangid_context *context, int32_t language)
{
    // Without a restriction the table is not consulted, so a null context and one to which no
    // language was added admit every id.
    if (context == nullptr || !context->languages_restricted)
        return 1;
    return get_info_hash_long(language, context->admitted_languages) != QV_NONE ? 1 : 0;
}

// ---------------------------------------------------------------- result

chlangid_result *init_chlangid_result()
{
    auto *result = static_cast<chlangid_result *>(qv_alloc0(sizeof(chlangid_result)));
    if (result == nullptr)
        return nullptr;
    // All seven allocations are tried before the single test below, so on failure each pointer is
    // either a table to release or null.
    result->encodings = init_dd_string(CHLANGID_RESULT_TABLE_SIZE);
    result->languages = init_dd_string(CHLANGID_RESULT_TABLE_SIZE);
    result->topfreq_languages = init_dd_string(CHLANGID_RESULT_TABLE_SIZE);
    result->topfreq_encodings = init_dd_string(CHLANGID_RESULT_TABLE_SIZE);
    result->topfreq_scores = init_df_tab(CHLANGID_RESULT_TABLE_SIZE);
    result->segment_flags = init_dl_tab(CHLANGID_RESULT_TABLE_SIZE);
    result->segment_offsets = init_dl_tab(CHLANGID_RESULT_TABLE_SIZE);
    if (result->encodings == nullptr || result->languages == nullptr || result->topfreq_languages == nullptr ||
        result->topfreq_encodings == nullptr || result->topfreq_scores == nullptr ||
        result->segment_flags == nullptr || result->segment_offsets == nullptr) {
        free_result_tables(result);
        qv_free(result);
        return nullptr;
    }
    return result;
}

void rm_chlangid_result(chlangid_result *result, int32_t owner)
{
    if (!last_reference(result, owner))
        return;
    free_result_tables(result);
    qv_free(result);
}

void clear_chlangid_result(chlangid_result *result)
{
    if (result == nullptr)
        return;
    // The getters check their index against these counts, so zeroing them hides the old entries.
    // The tables are emptied but not freed, and the result can be filled again.
    result->nb_results = 0;
    result->why_unknown = CHLANGID_VALID;
    result->nb_topfreq = 0;
    result->nb_segments = 0;
    clear_dd_string(result->encodings);
    clear_dd_string(result->languages);
    clear_dd_string(result->topfreq_languages);
    clear_dd_string(result->topfreq_encodings);
    clear_df_tab(result->topfreq_scores);
    clear_dl_tab(result->segment_flags);
    clear_dl_tab(result->segment_offsets);
}

int32_t nb_results_chlangid_result(const chlangid_result *result)
{
    return result != nullptr ? result->nb_results : 0;
}

int get_result_chlangid_result(d_string *encoding, d_string *language, int32_t index, const chlangid_result *result)
{
    if (result == nullptr || index < 0 || index >= result->nb_results)
        return 0;
    const char *encoding_name = get_at_dd_string(result->encodings, static_cast<uint32_t>(index));
    const char *language_name = get_at_dd_string(result->languages, static_cast<uint32_t>(index));
    // Either output may be null when the caller wants only the other. The encoding is copied
    // first, so it may already be written when the language copy fails.
    return copy_text(encoding, encoding_name) && copy_text(language, language_name) ? 1 : 0;
}

int set_answer_chlangid_result(chlangid_result *result, int32_t index, const char *encoding, const char *language)
{
    // At most two answers, filled without a gap: index 1 is refused while the result is empty and
    // accepted once answer 0 exists.
    if (result == nullptr || index < 0 || index > 1 || index > result->nb_results)
        return 0;
    const auto slot = static_cast<uint32_t>(index);
    if (!set_at_dd_string(result->encodings, slot, encoding != nullptr ? encoding : "") ||
        !set_at_dd_string(result->languages, slot, language != nullptr ? language : ""))
        return 0;
    // Raised only after both names are stored, and never lowered: rewriting answer 0 of two leaves
    // the count at 2.
    if (result->nb_results < index + 1)
        result->nb_results = index + 1;
    return 1;
}

int set_chlangid_result(chlangid_result *result, const char *encoding, const char *language)
{
    if (result == nullptr)
        return 0;
    const int32_t before = result->nb_results;
    // Starting from 0 makes this replace the whole list. If two answers were held, storing answer
    // 0 brings the count to 1 and the second can no longer be read.
    result->nb_results = 0;
    if (!set_answer_chlangid_result(result, 0, encoding, language)) {
        result->nb_results = before;
        return 0;
    }
    result->nb_results = 1;
    return 1;
}

void set_why_unknown_chlangid_result(chlangid_result *result, int32_t code)
{
    if (result != nullptr)
        result->why_unknown = code;
}

const char *why_unknown_text_chlangid_result(int32_t code)
{
    return code >= CHLANGID_NOTHING_RECOGNIZED && code <= CHLANGID_MIXED_LANGUAGES ? kReasonTexts[code] : kValidText;
}

int32_t get_why_unknown_chlangid_result(d_string *text, const chlangid_result *result)
{
    const int32_t stored = result != nullptr ? result->why_unknown : CHLANGID_VALID;
    // The same range test as in the text lookup, so the code returned and the text copied agree
    // even when the stored value is out of range.
    const int32_t code =
        stored >= CHLANGID_NOTHING_RECOGNIZED && stored <= CHLANGID_MIXED_LANGUAGES ? stored : CHLANGID_VALID;
    copy_text(text, why_unknown_text_chlangid_result(code));
    return code;
}

int32_t get_nb_topfreq_lang_chlangid_result(const chlangid_result *result)
{
    return result != nullptr ? result->nb_topfreq : 0;
}

int get_topfreq_lang_chlangid_result(d_string *encoding, d_string *language, float *score, int32_t index,
                                     const chlangid_result *result)
{
    if (result == nullptr || index < 0 || index >= result->nb_topfreq)
        return 0;
    const auto slot = static_cast<uint32_t>(index);
    if (!copy_text(encoding, get_at_dd_string(result->topfreq_encodings, slot)) ||
        !copy_text(language, get_at_dd_string(result->topfreq_languages, slot)))
        return 0;
    if (score != nullptr)
        get_df_tab(result->topfreq_scores, slot, score);
    return 1;
}

int add_topfreq_lang_chlangid_result(chlangid_result *result, const char *encoding, const char *language, float score)
{
    if (result == nullptr || result->nb_topfreq < 0)
        return 0;
    // The count is also the next free slot, so candidates keep the order in which they were added.
    const auto slot = static_cast<uint32_t>(result->nb_topfreq);
    if (!set_at_dd_string(result->topfreq_encodings, slot, encoding != nullptr ? encoding : "") ||
        !set_at_dd_string(result->topfreq_languages, slot, language != nullptr ? language : "") ||
        set_at_df_tab(result->topfreq_scores, slot, score) == nullptr)
        return 0;
    // Advanced last: if one of the three stores fails, the partial entry stays out of the getters'
    // reach and the next addition writes over it.
    result->nb_topfreq++;
    return 1;
}

int32_t get_nb_lang_boundary_chlangid_result(const chlangid_result *result)
{
    return result != nullptr ? result->nb_segments : 0;
}

int get_lang_boundary_chlangid_result(int64_t *start, int64_t *end, d_string *language, int32_t index,
                                      const chlangid_result *result)
{
    if (result == nullptr || index < 0 || index >= result->nb_segments)
        return 0;
    const auto slot = static_cast<uint32_t>(index);
    // The flag is an index into the list of languages, not a language id.
    const int32_t flag = get_at_dl_tab(result->segment_flags, slot);
    // The language comes from the answers, or from the candidates when nothing was identified.
    const int32_t listed = result->nb_results != 0 ? result->nb_results : result->nb_topfreq;
    // Checked at reading time, because add_lang_boundary_chlangid_result stores the flag unchecked
    // and the list may have changed since then.
    if (flag < 0 || flag >= listed)
        return 0;
    const dd_string *names = result->nb_results != 0 ? result->languages : result->topfreq_languages;
    if (!copy_text(language, get_at_dd_string(names, static_cast<uint32_t>(flag))))
        return 0;
    // Each segment takes two neighbouring offsets, start then end: segment 3 has them at 6 and 7.
    if (start != nullptr)
        *start = get_at_dl_tab(result->segment_offsets, 2 * slot);
    if (end != nullptr)
        *end = get_at_dl_tab(result->segment_offsets, 2 * slot + 1);
    return 1;
}

int add_lang_boundary_chlangid_result(chlangid_result *result, int64_t start, int64_t end, int32_t flag)
{
    // The offsets table holds 32-bit values, so an offset that would not fit, such as 2147483648,
    // is refused rather than cut short.
    if (result == nullptr || result->nb_segments < 0 || start < INT32_MIN || start > INT32_MAX ||
        end < INT32_MIN || end > INT32_MAX)
        return 0;
    const auto slot = static_cast<uint32_t>(result->nb_segments);
    if (set_at_dl_tab(result->segment_offsets, 2 * slot + 1, static_cast<int32_t>(end)) == nullptr ||
        set_at_dl_tab(result->segment_offsets, 2 * slot, static_cast<int32_t>(start)) == nullptr ||
        set_at_dl_tab(result->segment_flags, slot, flag) == nullptr)
        return 0;
    // Counted only when both offsets and the flag are stored, so a readable segment is a complete
    // one.
    result->nb_segments++;
    return 1;
}

// ---------------------------------------------------------------- engine

chlangid_engine *init_chlangid_engine()
{
    auto *engine = static_cast<chlangid_engine *>(qv_alloc0(sizeof(chlangid_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->heap = init_max_long_info_heap(CHLANGID_ENGINE_HEAP_SIZE);
    if (engine->heap == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void rm_chlangid_engine(chlangid_engine *engine, int32_t owner)
{
    if (!last_reference(engine, owner))
        return;
    // Passing the heap's own owner makes the owners match, whatever value the engine's caller gave
    // for the engine.
    rm_long_info_heap(engine->heap, engine->heap->owner);
    qv_free(engine);
}
