// dtagger_result: the tables of the results and of the phrases, all growing on demand.
#include "qvcjk/dtagger_result.h"

#include <cstring>
#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Keeps a tagger's output in parallel tables: entry i of each result table describes result i, and
// the phrase tables work the same way with their own count. The two add functions write a whole
// entry at the index given by the count and raise the count last, so the counts alone say which
// entries are valid. Getters check against those counts before touching a table. Creating,
// clearing and freeing all walk the same two lists of fields.
constexpr uint32_t kFirstRoom = 64;

// For these kinds a stored tag "N.x" is kept as "N", and a tag that starts with a dot becomes
// empty. Other kinds keep the tag whole.
bool cuts_tags(int32_t kind)
{
    return kind == DTAGGER_AR || kind == DTAGGER_FA || kind == DTAGGER_KR;
}

// A table added to the record must also be listed here, or it's never created, emptied or freed.
// The visitor gets the address of the field so that creation can fill it in.
template <class Visit> void for_each_table(dtagger_result *r, Visit visit)
{
    for (dl_tab **t : {&r->starts, &r->ends, &r->np_starts, &r->np_ends, &r->np_first, &r->np_last})
        visit(t);
}

template <class Visit> void for_each_strings(dtagger_result *r, Visit visit)
{
    for (d_strings **s : {&r->nps, &r->np_roots, &r->tags, &r->roots, &r->words})
        visit(s);
}

// The count decides, not the size of the string table, which may differ from it after an add that
// failed halfway.
const char *string_at(const d_strings *strings, uint32_t i, uint32_t count)
{
    return i < count ? get_at_d_strings(nullptr, strings, i) : "";
}

}   // namespace

dtagger_result *init_dtagger_result(int32_t kind)
{
    auto *result = static_cast<dtagger_result *>(qv_alloc0(sizeof(dtagger_result)));
    if (result == nullptr)
        return nullptr;
    result->kind = kind;
    // The first failed allocation turns made false, and the short circuit then skips all later
    // ones, leaving their fields null from the zeroed record.
    bool made = (result->input_text = init_d_string(kFirstRoom)) != nullptr;
    for_each_table(result, [&](dl_tab **t) { made = made && (*t = init_dl_tab(kFirstRoom)) != nullptr; });
    for_each_strings(result, [&](d_strings **s) { made = made && (*s = init_d_strings(kFirstRoom)) != nullptr; });
    if (!made) {
        // The record may be half filled here, so the release functions are handed null for fields
        // not yet made.
        free_dtagger_result(result);
        return nullptr;
    }
    return result;
}

void free_dtagger_result(dtagger_result *result)
{
    if (result == nullptr)
        return;
    free_d_string(result->input_text);
    for_each_table(result, [](dl_tab **t) { free_dl_tab(*t); });
    for_each_strings(result, [](d_strings **s) { rm_d_strings(*s, 0); });
    qv_free(result);
}

void clear_dtagger_result(dtagger_result *result)
{
    if (result == nullptr)
        return;
    // The tables keep their place in the record and are only emptied, so one record can serve many
    // texts.
    result->nb_results = 0;
    result->nb_nps = 0;
    for_each_table(result, [](dl_tab **t) { clear_dl_tab(*t); });
    for_each_strings(result, [](d_strings **s) { clear_d_strings(*s); });
    // For the two kinds named here the last text outlives a clear and stays until
    // set_original_string_dtagger_result replaces it.
    if (result->kind != DTAGGER_ARABIC && result->kind != DTAGGER_THAI)
        clear_d_string(result->input_text);
}

// Null text is stored as an empty string. Result offsets refer to this copy, so it should hold the
// same text that the offsets were counted in.
int set_original_string_dtagger_result(dtagger_result *result, const char *text)
{
    return strcpy_d_string(result->input_text, text != nullptr ? text : "") != 0 ? 1 : 0;
}

d_string *get_original_string_dtagger_result(const dtagger_result *result)
{
    return result->input_text;
}

int add_dtagger_result(dtagger_result *result, int32_t start, int32_t end, const char *tag, const char *root,
                       const char *word)
{
    // Storing at the count rather than appending means a failed add does no lasting harm: the next
    // one writes over the same index in every table.
    const uint32_t i = result->nb_results;
    tag = tag != nullptr ? tag : "";
    const bool stored = set_at_dl_tab(result->starts, i, start) != nullptr &&
        set_at_dl_tab(result->ends, i, end) != nullptr && set_at_d_strings(result->tags, i, tag) != 0 &&
        set_at_d_strings(result->roots, i, root != nullptr ? root : "") != 0 &&
        set_at_d_strings(result->words, i, word != nullptr ? word : "") != 0;
    if (!stored)
        return 0;
    // The stored copy is cut in place: no second copy of the tag.
    if (cuts_tags(result->kind))
        if (char *dot = strchr(get_at_d_strings(nullptr, result->tags, i), '.'); dot != nullptr)
            *dot = 0;
    // Raised only after all five stores and the cut, so a reader going by the count never meets a
    // partial result.
    result->nb_results = i + 1;
    return 1;
}

uint32_t get_nb_results_dtagger_result(const dtagger_result *result)
{
    return result->nb_results;
}

int32_t get_char_start_pos_dtagger_result(const dtagger_result *result, uint32_t i)
{
    // 0 is also a real offset, so the answer alone doesn't tell a missing result from one at the
    // start of the text; compare i with the count first.
    return i < result->nb_results ? get_at_dl_tab(result->starts, i) : 0;
}

int32_t get_char_end_pos_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return i < result->nb_results ? get_at_dl_tab(result->ends, i) : 0;
}

const char *get_tag_name_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return string_at(result->tags, i, result->nb_results);
}

const char *get_root_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return string_at(result->roots, i, result->nb_results);
}

const char *get_word_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return string_at(result->words, i, result->nb_results);
}

// first and last are indexes into the results, both inclusive, while start and end are byte
// offsets. Nothing here checks that they agree or that the results exist.
int add_np_dtagger_result(dtagger_result *result, const char *text, const char *roots, int32_t start, int32_t end,
                          uint32_t first, uint32_t last)
{
    const uint32_t i = result->nb_nps;
    const bool stored = set_at_dl_tab(result->np_starts, i, start) != nullptr &&
        set_at_dl_tab(result->np_ends, i, end) != nullptr &&
        set_at_dl_tab(result->np_first, i, static_cast<int32_t>(first)) != nullptr &&
        set_at_dl_tab(result->np_last, i, static_cast<int32_t>(last)) != nullptr &&
        set_at_d_strings(result->nps, i, text != nullptr ? text : "") != 0 &&
        set_at_d_strings(result->np_roots, i, roots != nullptr ? roots : "") != 0;
    if (!stored)
        return 0;
    result->nb_nps = i + 1;
    return 1;
}

uint32_t get_nb_np_results_dtagger_result(const dtagger_result *result)
{
    return result->nb_nps;
}

const char *get_np_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return string_at(result->nps, i, result->nb_nps);
}

const char *get_root_np_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return string_at(result->np_roots, i, result->nb_nps);
}

int32_t get_np_start_pos_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return i < result->nb_nps ? get_at_dl_tab(result->np_starts, i) : 0;
}

int32_t get_np_end_pos_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return i < result->nb_nps ? get_at_dl_tab(result->np_ends, i) : 0;
}

uint32_t get_word_pos_start_dtagger_result(const dtagger_result *result, uint32_t i)
{
    // Stored as a signed number by add_np_dtagger_result; casting back restores the original
    // index. As 0 is a valid index too, check i against the phrase count.
    return i < result->nb_nps ? static_cast<uint32_t>(get_at_dl_tab(result->np_first, i)) : 0;
}

uint32_t get_word_pos_end_dtagger_result(const dtagger_result *result, uint32_t i)
{
    return i < result->nb_nps ? static_cast<uint32_t>(get_at_dl_tab(result->np_last, i)) : 0;
}

// The live table, not a copy: clearing or freeing the result empties or ends it too. Read it only
// up to nb_nps, since a failed add can leave a text stored beyond that count.
d_strings *get_nps_dtagger_result(const dtagger_result *result)
{
    return result->nps;
}

d_strings *get_np_roots_dtagger_result(const dtagger_result *result)
{
    return result->np_roots;
}
