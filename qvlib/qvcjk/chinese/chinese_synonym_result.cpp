// The context and result of the Chinese synonym look-up, and the customer class mapping.
#include "qvcjk/chinese/chinese_synonym_result.h"

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "zade/dt_engine.h"

namespace {

// Customer class of each internal class, by internal class.
constexpr int32_t kQuorClasses[] = {100, 223, 196, 201};
// This is the same number as the entry of internal class 0, so the mapping is lossy: internal 7
// becomes 100, and 100 maps back to 0, not to 7.
constexpr int32_t kOtherQuorClass = 100;

// Keeps the class count look-up within the first CHINESE_SYNONYM_CLASSES rows: 0 and 99 pass, -1
// and 100 do not.
bool in_tables(int32_t internal_class)
{
    return internal_class >= 0 && static_cast<uint32_t>(internal_class) < CHINESE_SYNONYM_CLASSES;
}

}  // namespace

int32_t quor_class_to_internal_class_chinese_synonym_context(int32_t quor_class)
{
    for (int32_t internal = 0; internal < 4; internal++)
        if (kQuorClasses[internal] == quor_class)
            return internal;
    // An unlisted customer class is not reported as an error. A caller passing 150 gets the same
    // answer as one passing 100.
    return CHINESE_SYNONYM_GENERAL;
}

int32_t internal_class_to_quor_class_chinese_synonym_context(int32_t internal_class)
{
    return internal_class >= 0 && internal_class < 4 ? kQuorClasses[internal_class] : kOtherQuorClass;
}

chinese_synonym_context *init_chinese_synonym_context()
{
    // Zeroed memory gives owner 0 and count 0, so the failure path below, which calls rm with
    // owner 0, passes the owner test and frees at once instead of dropping a reference.
    auto *context = static_cast<chinese_synonym_context *>(qv_alloc0(sizeof(chinese_synonym_context)));
    if (context == nullptr)
        return nullptr;
    context->enabled = init_dl_tab(CHINESE_SYNONYM_CLASSES);
    context->engine = init_classifier_engine();
    context->pools = init_dt_engine();
    if (context->enabled == nullptr || context->engine == nullptr || context->pools == nullptr) {
        rm_chinese_synonym_context(context, 0);
        return nullptr;
    }
    return context;
}

void rm_chinese_synonym_context(chinese_synonym_context *context, int32_t owner)
{
    // With the wrong owner nothing changes at all: the reference count is not lowered either.
    if (context == nullptr || context->owner != owner)
        return;
    // Counts 0 and 1 both mean the last holder, as a new context starts at 0. With count 2, the
    // first call leaves 1 and the second one frees.
    if (context->count > 1) {
        context->count--;
        return;
    }
    free_dl_tab(context->enabled);
    rm_classifier_engine(context->engine, 0);
    rm_dt_engine(context->pools, 0);
    qv_free(context);
}

void clear_chinese_synonym_context(chinese_synonym_context *context)
{
    // Only the request is reset. The engine and pools stay allocated, so one context can serve
    // look-up after look-up.
    clear_dl_tab(context->enabled);
    context->input_class = CHINESE_SYNONYM_GENERAL;
}

void enable_quor_class_chinese_synonym_context(chinese_synonym_context *context, int32_t quor_class)
{
    // Enabling is cumulative and can be repeated without effect. An unlisted customer class
    // switches on the general class, because that is what the mapping returns for it.
    set_at_dl_tab(context->enabled, static_cast<uint32_t>(quor_class_to_internal_class_chinese_synonym_context(quor_class)),
                  1);
}

int32_t set_input_quor_class_chinese_synonym_context(chinese_synonym_context *context, int32_t quor_class)
{
    context->input_class = quor_class_to_internal_class_chinese_synonym_context(quor_class);
    return context->input_class;
}

int is_enabled_chinese_synonym_context(const chinese_synonym_context *context, int32_t internal_class)
{
    // A negative class reads past the table's end, where everything is 0.
    return get_at_dl_tab(context->enabled, static_cast<uint32_t>(internal_class)) == 1;
}

chinese_synonym_result *init_chinese_synonym_result()
{
    auto *result = static_cast<chinese_synonym_result *>(qv_alloc0(sizeof(chinese_synonym_result)));
    if (result == nullptr)
        return nullptr;
    result->synonyms = init_d_strings(CHINESE_SYNONYM_CLASSES);
    result->classes = init_dl_tab(CHINESE_SYNONYM_CLASSES);
    result->by_class = init_d2_strings(CHINESE_SYNONYM_CLASSES);
    result->class_counts = init_dl_tab(CHINESE_SYNONYM_CLASSES);
    if (result->synonyms == nullptr || result->classes == nullptr || result->by_class == nullptr ||
        result->class_counts == nullptr) {
        rm_chinese_synonym_result(result, 0);
        return nullptr;
    }
    return result;
}

void rm_chinese_synonym_result(chinese_synonym_result *result, int32_t owner)
{
    if (result == nullptr || result->owner != owner)
        return;
    if (result->count > 1) {
        result->count--;
        return;
    }
    rm_d_strings(result->synonyms, 0);
    free_dl_tab(result->classes);
    free_d2_strings(result->by_class);
    free_dl_tab(result->class_counts);
    qv_free(result);
}

void clear_chinese_synonym_result(chinese_synonym_result *result)
{
    // The tables and the counter must be reset together. The class counts also give the next free
    // column, so a count left at 3 would put the next answer of that class in column 3 of an
    // emptied row.
    clear_d_strings(result->synonyms);
    clear_dl_tab(result->classes);
    clear_d2_strings(result->by_class);
    clear_dl_tab(result->class_counts);
    result->nb_synonyms = 0;
}

int add_synonym_chinese_synonym_result(chinese_synonym_result *result, const char *text, int32_t internal_class,
                                       const chinese_synonym_context *context)
{
    // This test also turns a negative class away, so the cast to a row below gets a number that is
    // not negative.
    if (!is_enabled_chinese_synonym_context(context, internal_class))
        return 0;
    const auto row = static_cast<uint32_t>(internal_class);
    // The count of a class doubles as its next free column. With 5 answers in all and 1 in class
    // 2, the new text goes to flat slot 5 and to row 2, column 1.
    const auto column = static_cast<uint32_t>(get_at_dl_tab(result->class_counts, row));
    if (!set_at_d_strings(result->synonyms, result->nb_synonyms, text) ||
        set_at_dl_tab(result->classes, result->nb_synonyms, internal_class) == nullptr ||
        !set_at_d2_strings(result->by_class, row, column, text) ||
        set_at_dl_tab(result->class_counts, row, static_cast<int32_t>(column + 1)) == nullptr)
        return 0;
    // Raised only after all four writes worked. The class count is the last of them, so both
    // counters move together, and after a failure the next add writes over the same slots.
    result->nb_synonyms++;
    return 1;
}

uint32_t get_nb_synonyms_chinese_synonym_result(const chinese_synonym_result *result)
{
    return result->nb_synonyms;
}

uint32_t get_nb_of_class_chinese_synonym_result(const chinese_synonym_result *result, int32_t internal_class)
{
    return in_tables(internal_class)
               ? static_cast<uint32_t>(get_at_dl_tab(result->class_counts, static_cast<uint32_t>(internal_class)))
               : 0;
}

int32_t get_synonym_chinese_synonym_result(d_string *out, const chinese_synonym_result *result, uint32_t n)
{
    if (n >= result->nb_synonyms) {
        clear_d_string(out);
        return -1;
    }
    get_at_d_strings(out, result->synonyms, n);
    return get_at_dl_tab(result->classes, n);
}

int32_t get_quor_synonym_chinese_synonym_result(d_string *out, const chinese_synonym_result *result, uint32_t n)
{
    // The miss must be caught before mapping: the mapping would turn -1 into 100, a valid customer
    // class.
    const int32_t internal_class = get_synonym_chinese_synonym_result(out, result, n);
    return internal_class < 0 ? -1 : internal_class_to_quor_class_chinese_synonym_context(internal_class);
}

uint32_t get_synonym_by_type_chinese_synonym_result(d_strings *out, const chinese_synonym_result *result,
                                                    int32_t internal_class)
{
    clear_d_strings(out);
    const uint32_t count = get_nb_of_class_chinese_synonym_result(result, internal_class);
    // The count is tested first because it is 0 for a class outside the tables, which keeps a
    // negative class from being cast to a row number.
    if (count == 0 || !get_line_d2_strings(out, result->by_class, static_cast<uint32_t>(internal_class), count))
        return 0;
    return count;
}
