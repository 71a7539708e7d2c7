// The categoriser object: life cycle, access to its categories, and the settings made
// before it is shared.
#include "qvtcat/mcatobj/mcatobj.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_long.h"
#include "zade/static_hash_string.h"

namespace {

// Keeps a categoriser's names, rule texts and expansions behind lookups by index or by name, and
// releases the whole when the last user lets go. The getters copy into the caller's string and
// leave it empty for an unknown category. An expansion is the custom text where the category's
// flag is set, else the rule's own. The two functions that take names can also follow "@name"
// references with an expansion_walk, which asks get_expansion_mcatobj for the text of each
// category it opens.
const char *text_at(const d_strings *texts, uint32_t index)
{
    return texts != nullptr ? get_at_d_strings(nullptr, texts, index) : "";
}

// Macro references of category expansions: items "@name" resolved through the name index,
// every item taken once. The terms met are appended to out, joined by ','.
struct expansion_walk {
    const mcatobj *obj;
    d_string *out;
    // References keep their '@' in here, so the category "@cat" and the term "cat" are told apart.
    // A reference is entered when it is queued, which also ends loops such as @a naming @b and @b
    // naming @a.
    std::unordered_set<std::string> seen;
    std::vector<std::string> pending;   // references still to open, the last first

    void push(const std::string &reference)
    {
        if (seen.insert(reference).second)
            pending.push_back(reference);
    }
    // Opens references from the end of pending. If @pets expands to "@cats,dog,@birds", dog is
    // written at once, then the terms of birds, then those of cats. Keeping a list instead of
    // recursing lets one text buffer serve every category.
    void run()
    {
        d_string *text = init_d_string(64);
        if (text == nullptr)
            return;
        while (!pending.empty()) {
            const std::string reference = pending.back();
            pending.pop_back();
            const uint32_t c = get_info_static_hash_string(reference.c_str() + 1, obj->name_index);
            if (c == QV_NONE || c >= obj->nb_categories)
                continue;
            get_expansion_mcatobj(text, c, obj);
            // A view into text, good until the next get_expansion_mcatobj. push only queues a
            // reference, so the buffer stays unchanged while its items are cut out.
            const std::string_view all(get_buff_d_string(text), last_c_d_string(text));
            for (size_t at = 0; at <= all.size();) {
                // After the last comma find gives npos, which min turns into the end of the text.
                // For "a,b" at takes the values 0, 2 and 4, and 4 ends the loop.
                const size_t comma = std::min(all.find(',', at), all.size());
                const std::string item(all.substr(at, comma - at));
                at = comma + 1;
                if (item.empty())
                    continue;
                if (item[0] == '@') {
                    push(item);
                } else if (seen.insert(item).second) {
                    if (last_c_d_string(out) != 0)
                        d_string_add_char(out, ',');
                    strcat_d_string(out, item.c_str());
                }
            }
        }
        free_d_string(text);
    }
};

}  // namespace

mcatobj *init_mcatobj()
{
    return static_cast<mcatobj *>(qv_alloc0(sizeof(mcatobj)));
}

void rm_mcatobj(mcatobj *obj, int32_t owner)
{
    // A record over an image points into a mapping: its arrays are not ours to free.
    if (obj == nullptr || obj->owner != owner || owner == -1)
        return;
    // Counts 0 and 1 both lead to the release: the object starts at 0 and inc_refcount_mcatobj
    // raises it from there.
    if (obj->count >= 2) {
        obj->count--;
        return;
    }
    qv_free(obj->category_ids);
    rm_hash_long(obj->id_map, 0);
    qv_free(obj->name_offsets);
    qv_free(obj->names);
    rm_static_hash_string(obj->name_index, 0);
    // Whatever is present is ours, whatever its flag says: a reader stopped half-way or a
    // builder may hold tables its flag does not announce yet.
    rm_d_strings(obj->rule_texts, 0);
    rm_d_strings(obj->rule_expansions, 0);
    qv_free(obj->custom_expansion_flags);
    rm_d_strings(obj->custom_expansions, 0);
    qv_free(obj->rule_to_category);
    rm_mcatrules(obj->rules, owner);
    rm_mcatobj_thsrs(obj->category_thesaurus, owner);
    rm_case_mapping(obj->case_mapping, 0);
    free_df_tab(obj->category_bias);
    free_df_tab(obj->relevancy_factor);
    free_df_tab(obj->category_cutoff);
    rm_uni_punc_mapping(obj->punctuation_mapping, 0);
    for (static_d_strings *table : {obj->description, obj->unique_ids, obj->comments, obj->related_links,
                                    obj->authors, obj->creation_dates, obj->modification_dates, obj->rule_statuses})
        rm_static_d_strings(table, 0);
    rm_static_hash_string(obj->term_normalization, 0);
    qv_free(obj->threshold_flags);
    qv_free(obj->suppressed);
    qv_free(obj);
}

void inc_refcount_mcatobj(uint32_t *count)
{
    if (count != nullptr)
        ++*count;
}

uint32_t get_nb_cats_mcatobj(const mcatobj *obj)
{
    return obj != nullptr ? obj->nb_categories : 0;
}

const char *get_name_at_mcatobj(const mcatobj *obj, uint32_t index)
{
    const bool known =
        obj != nullptr && index < obj->nb_categories && obj->names != nullptr && obj->name_offsets != nullptr;
    // The names lie in one block, each ended by a NUL, and the offset leads to the start of one:
    // with "cat" and then "bird" stored, bird starts at 4. The pointer leads into obj and is good
    // only as long as obj is.
    return known ? obj->names + obj->name_offsets[index] : "";
}

// The result is 1 for an unknown index too; the empty string in out is the only sign of it.
int get_catname_mcatobj(d_string *out, uint32_t index, const mcatobj *obj)
{
    strcpy_d_string(out, get_name_at_mcatobj(obj, index));
    return 1;
}

int get_rule_mcatobj(d_string *out, uint32_t index, const mcatobj *obj)
{
    const bool known = obj != nullptr && obj->has_rule_texts != 0 && index < obj->nb_categories;
    strcpy_d_string(out, known ? text_at(obj->rule_texts, index) : "");
    return 1;
}

int get_expansion_mcatobj(d_string *out, uint32_t index, const mcatobj *obj)
{
    if (obj == nullptr || obj->has_rule_texts == 0 || index >= obj->nb_categories) {
        strcpy_d_string(out, "");
        return 1;
    }
    // The flags have one byte per rule; a category index beyond them has no custom text.
    const bool custom = obj->custom_expansion_flags != nullptr && index < obj->nb_rules &&
                        obj->custom_expansion_flags[index] != 0;
    strcpy_d_string(out, custom ? text_at(obj->custom_expansions, index) : text_at(obj->rule_expansions, index));
    return 1;
}

uint32_t get_all_rulenames_mcatobj(d_strings *names, const mcatobj *obj)
{
    // n is 0 for a null obj, so the loop does not read through it. A result of 0 stands for no
    // categories as well as for a failed copy, after which names may hold the first few.
    const uint32_t n = get_nb_cats_mcatobj(obj);
    for (uint32_t i = 0; i < n; i++)
        if (set_at_d_strings(names, i, obj->names + obj->name_offsets[i]) == 0)
            return 0;
    return n;
}

void display_mcatobj(FILE *file, const mcatobj *obj)
{
    const uint32_t n = get_nb_cats_mcatobj(obj);
    fprintf(file, "MCATOBJ: %d categories\n", static_cast<int>(n));
    d_string *rule = init_d_string(100);
    d_string *expansion = init_d_string(100);
    // Both strings are reused for every category; if either could not be made, the heading is all
    // that is printed.
    for (uint32_t i = 0; rule != nullptr && expansion != nullptr && i < n; i++) {
        get_rule_mcatobj(rule, i, obj);
        get_expansion_mcatobj(expansion, i, obj);
        fprintf(file, "[%d,%s]: %s --- %s\n", static_cast<int>(i), obj->names + obj->name_offsets[i],
                get_buff_d_string(rule), get_buff_d_string(expansion));
    }
    free_d_string(rule);
    free_d_string(expansion);
}

int set_longest_match_config_file_mcatobj(mcatobj *obj, const char *path, int /*flag*/)
{
    if (obj == nullptr || obj->rules == nullptr || obj->rules->field_manager == nullptr)
        return 0;
    return load_use_longest_match_config_file_field_manager(obj->rules->field_manager, path);
}

uint32_t get_anchor_individual_field_instances_mcatobj(const mcatobj *obj)
{
    if (obj == nullptr || obj->rules == nullptr || obj->rules->field_manager == nullptr)
        return 0;
    return obj->rules->field_manager->anchor_individual_instances;
}

void set_term_normalization_factors_mcatobj(mcatobj *obj, static_hash_string *table)
{
    if (obj == nullptr)
        return;
    // obj takes over the caller's use of table: no count is raised here, and rm_mcatobj releases
    // it later. A null table just drops the old one.
    rm_static_hash_string(obj->term_normalization, 0);
    obj->term_normalization = table;
}

void set_encoding_mcatobj(mcatobj *obj, const char *encoding_name)
{
    if (obj != nullptr)
        obj->encoding = static_cast<uint32_t>(str_to_id_qv_encoding(encoding_name));
}

uint32_t get_encoding_mcatobj(const mcatobj *obj)
{
    return obj != nullptr ? obj->encoding : 0;
}

int get_rule_expansion_str_mcatobj(d_string *out, const char *name, const mcatobj *obj, mcatobj_engine *)
{
    strcpy_d_string(out, "");
    if (obj == nullptr || obj->name_index == nullptr || name == nullptr)
        return 0;
    const uint32_t c = get_info_static_hash_string(name, obj->name_index);
    if (c == QV_NONE || c >= obj->nb_categories)
        return 0;
    // A custom text is returned as it stands. An "@name" in it is not opened here, although a walk
    // that reaches this category does open it.
    if (obj->custom_expansion_flags != nullptr && c < obj->nb_rules && obj->custom_expansion_flags[c] != 0) {
        strcpy_d_string(out, text_at(obj->custom_expansions, c));
        return 1;
    }
    // With fewer than two macro levels the walk is skipped and the stored text is copied with its
    // order and repeats kept.
    if (obj->rules == nullptr || obj->rules->nb_macro_levels < 2)
        return get_expansion_mcatobj(out, c, obj);
    try {
        expansion_walk walk{obj, out, {}, {}};
        walk.push("@" + std::string(name));
        walk.run();
    } catch (const std::bad_alloc &) {
        // The terms found so far stay in out.
    }
    return 0;
}

int get_rules_expansion_str_mcatobj(d_string *out, const mcatobj *obj, const d_strings *names,
                                    mcatobj_engine *engine)
{
    strcpy_d_string(out, "");
    const uint32_t count = names != nullptr ? get_nb_strings_d_strings(names) : 0;
    if (count == 1)
        return get_rule_expansion_str_mcatobj(out, get_at_d_strings(nullptr, names, 0), obj, engine);
    if (obj == nullptr || obj->name_index == nullptr)
        return 0;
    try {
        expansion_walk walk{obj, out, {}, {}};
        // All names share one walk, so a term common to several is written once. The last name is
        // opened first: for a and b, the terms of b lead. Without names nothing is queued and out
        // stays empty.
        for (uint32_t i = 0; i < count; i++)
            walk.push("@" + std::string(get_at_d_strings(nullptr, names, i)));
        walk.run();
    } catch (const std::bad_alloc &) {
        // The terms found so far stay in out.
    }
    return 0;
}
