// A categoriser with every part its record stores: two categories with names, index, rule
// texts and custom expansions, a thesaurus, both mappings, weights, cut-offs, metadata,
// threshold and suppression flags. Shared by the categoriser tests and the fuzz seeds, so
// it uses no test framework.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace mcatobj_sample {

inline d_strings *strings_of(std::initializer_list<const char *> texts)
{
    d_strings *v = init_d_strings(8);
    uint32_t i = 0;
    for (const char *text : texts)
        set_at_d_strings(v, i++, text);
    v->count++;
    return v;
}

inline static_d_strings *static_strings_of(std::initializer_list<const char *> texts)
{
    d_strings *v = strings_of(texts);
    static_d_strings *table = d_strings_to_static_d_strings(static_cast<uint32_t>(texts.size()), v);
    rm_d_strings(v, 0);
    if (table != nullptr)
        table->count++;
    return table;
}

inline df_tab *floats_of(float a, float b)
{
    df_tab *t = init_df_tab(2);
    set_at_df_tab(t, 0, a);
    set_at_df_tab(t, 1, b);
    return t;
}

inline static_hash_string *index_of(std::initializer_list<const char *> keys)
{
    hash_string *h = init_hash_string(16, 0);
    uint32_t i = 0;
    for (const char *key : keys)
        add_elt_hash_string(h, key, i++);
    static_hash_string *table = hash_string_to_static_hash_string(h);
    rm_hash_string(h, 0);
    if (table != nullptr)
        table->count++;
    return table;
}

template <class T>
T *words_of(T a, T b)
{
    auto *p = static_cast<T *>(qv_alloc0(3 * sizeof(T)));
    p[0] = a;
    p[1] = b;
    return p;
}

// The bare categoriser: categories "sport" (id 101) and "vehicle" (id 202), one rule each,
// a rule set without rules and the name index; nothing optional.
inline mcatobj *make_bare()
{
    mcatobj *obj = init_mcatobj();
    obj->nb_categories = 2;
    obj->category_ids = words_of<int32_t>(101, 202);
    obj->name_offsets = words_of<uint32_t>(0, 6);
    obj->names_length = 14;
    obj->names = static_cast<char *>(qv_alloc0(15));
    memcpy(obj->names, "sport\0vehicle\0", 14);
    obj->name_index = index_of({"sport", "vehicle"});
    obj->nb_rules = 2;
    obj->rule_to_category = words_of<uint32_t>(0, 1);
    obj->rules = init_mcatrules();
    obj->rules->field_manager = init_field_manager();
    obj->rules->use_count++;
    return obj;
}

// The thesaurus from a phrase file written in dir; null when it could not be built.
inline mcatobj_thsrs *make_thesaurus(const mcatobj *obj, const std::string &dir)
{
    register_qvltk_kinds();
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    if (tk == nullptr)
        return nullptr;
    add_count_tokenizer_o(tk);
    const std::string path = dir + "/names.thesaurus";
    FILE *f = fopen(path.c_str(), "w");
    mcatobj_thsrs *t = nullptr;
    if (f != nullptr) {
        fputs("sport:football,soccer\nvehicle:car,automobile\n", f);
        fclose(f);
        t = build_thesaurus_mcatobj(path.c_str(), obj->name_index, tk, nullptr);
    }
    rm_tokenizer_o(tk, 0);
    if (t != nullptr)
        t->count++;
    return t;
}

// Removes dir with the phrase file make_thesaurus wrote there and the build's working
// files beside it. Null and "" pass.
inline void remove_thesaurus_dir(const char *dir)
{
    if (dir == nullptr || *dir == '\0')
        return;
    for (const char *suffix : {"", ".th2", ".th3", ".th4"})
        remove((std::string(dir) + "/names.thesaurus" + suffix).c_str());
    remove(dir);
}

// Every optional part filled; the thesaurus is built in dir (left out when dir is empty).
inline mcatobj *make_full(const std::string &dir)
{
    mcatobj *obj = make_bare();
    if (!dir.empty())
        obj->category_thesaurus = make_thesaurus(obj, dir);
    obj->has_rule_texts = 1;
    obj->rule_texts = strings_of({"1:sport:\"goal\" \"@vehicle\"", "2:vehicle:\"car\""});
    obj->rule_expansions = strings_of({"goal,@vehicle", "car"});
    obj->custom_expansion_flags = static_cast<uint8_t *>(qv_alloc0(3));
    obj->custom_expansion_flags[1] = 1;
    obj->custom_expansions = strings_of({"", "auto,bus"});
    obj->case_mapping = init_case_mapping();
    obj->case_mapping->count++;
    obj->has_weights = 1;
    obj->bias_factor = 3.0f;
    obj->category_bias = floats_of(0.5f, -1.0f);
    obj->relevancy_factor = floats_of(1.0f, 2.0f);
    obj->punctuation_mapping = init_uni_punc_mapping();
    obj->description = static_strings_of({"Sports", "Cars"});
    obj->has_cutoffs = 1;
    obj->default_cutoff = 0.25f;
    obj->category_cutoff = floats_of(0.0f, 0.5f);
    obj->term_normalization = index_of({"goal"});
    obj->unique_ids = static_strings_of({"U1", "U2"});
    obj->comments = static_strings_of({"c1", ""});
    obj->related_links = static_strings_of({"http://a", "http://b"});
    obj->authors = static_strings_of({"ann", "bob"});
    obj->creation_dates = static_strings_of({"2006-01-01", "2006-01-02"});
    obj->modification_dates = static_strings_of({"2007-01-01", "2007-01-02"});
    obj->rule_statuses = static_strings_of({"live", "draft"});
    obj->threshold_flags = words_of<uint32_t>(1, 0);
    obj->suppressed = words_of<int32_t>(0, 1);
    obj->encoding = 5;
    return obj;
}

}  // namespace mcatobj_sample
