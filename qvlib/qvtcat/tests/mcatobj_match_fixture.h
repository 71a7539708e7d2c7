// A categoriser put together by hand over a rule set of the match fixture: one category per
// rule, named and numbered by the test, and one thread's records to match with it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_match_fixture.h"
#include "qvltk/nxml_parse.h"
#include "qvmemd/mem.h"
#include "qvstd/d_tabs.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace mcatobj_test {

// The block has one element more than values, so an empty vector still asks for a non-zero size
// and the table ends in a zeroed element. No constructor runs on the zeroed memory, so T has to be
// a plain type such as int32_t or uint32_t. The caller takes the block over.
template <class T>
T *table_of(const std::vector<T> &values)
{
    auto *p = static_cast<T *>(qv_alloc0((values.size() + 1) * sizeof(T)));
    for (size_t i = 0; i < values.size(); i++)
        p[i] = values[i];
    return p;
}

// Entry i is the value of category i. The size asked for is one more than the number of values, so
// it is never 0.
inline df_tab *floats_of(const std::vector<float> &values)
{
    df_tab *t = init_df_tab(static_cast<uint32_t>(values.size() + 1));
    for (size_t i = 0; i < values.size(); i++)
        set_at_df_tab(t, static_cast<uint32_t>(i), values[i]);
    return t;
}

// Fills a growable list, turns it into the static form the categoriser's fields take, and removes
// the list. Text i belongs to category i; a vector shorter than the categories gives a table that
// ends early.
inline static_d_strings *texts_of(const std::vector<std::string> &texts)
{
    d_strings *v = init_d_strings(static_cast<uint32_t>(texts.size() + 1));
    for (size_t i = 0; i < texts.size(); i++)
        set_at_d_strings(v, static_cast<uint32_t>(i), texts[i].c_str());
    static_d_strings *table = d_strings_to_static_d_strings(static_cast<uint32_t>(texts.size()), v);
    rm_d_strings(v, 0);
    // Adds a reference for the categoriser field the caller stores the table in; a null table is
    // handed on unchanged.
    if (table != nullptr)
        table->count++;
    return table;
}

// The categoriser takes the rule set over from rules; category i stands for rule i.
inline mcatobj *categoriser_of(mcat_test::MatchRules &rules, const std::vector<std::string> &names,
                               const std::vector<int32_t> &ids)
{
    mcatobj *obj = init_mcatobj();
    const auto n = static_cast<uint32_t>(names.size());
    obj->nb_categories = n;
    obj->category_ids = table_of(ids);
    std::string all;
    std::vector<uint32_t> offsets;
    hash_string *index = init_hash_string(16, 0);
    for (uint32_t i = 0; i < n; i++) {
        // The offset is taken before the name is appended, so it points at the name's first
        // character. pear, apple, plum, kiwi give 0, 5, 11, 16 and a total length of 21, the
        // terminating zeros included.
        offsets.push_back(static_cast<uint32_t>(all.size()));
        all.append(names[i]).push_back('\0');
        // The stored value is the category number, so looking up "plum" in the four fruit names
        // leads to 2.
        add_elt_hash_string(index, names[i].c_str(), i);
    }
    obj->name_offsets = table_of(offsets);
    obj->names_length = static_cast<uint32_t>(all.size());
    // One zero byte follows the last name's own terminator; names_length does not count it.
    obj->names = static_cast<char *>(qv_alloc0(all.size() + 1));
    memcpy(obj->names, all.data(), all.size());
    obj->name_index = hash_string_to_static_hash_string(index);
    rm_hash_string(index, 0);
    // The categoriser's own reference to the static index; the growable one it was made from is
    // already gone.
    obj->name_index->count++;
    obj->nb_rules = n;
    // Rule i reports category i. The number of rules is taken from names, so names and ids both
    // need one entry for each rule of the set.
    std::vector<uint32_t> identity(n);
    for (uint32_t i = 0; i < n; i++)
        identity[i] = i;
    obj->rule_to_category = table_of(identity);
    obj->rules = rules.lines.rules;
    // The fixture gets a fresh, empty rule set in exchange. Without it rules and the categoriser
    // would both point at the same one.
    rules.lines.rules = init_mcatrules();
    return obj;
}

// Weights of every category: bias_factor × bias + relevancy × factor.
inline void set_weights(mcatobj *obj, float bias_factor, const std::vector<float> &bias,
                        const std::vector<float> &factor)
{
    // The flag and both tables go together; the tables are indexed by category number.
    obj->has_weights = 1;
    obj->bias_factor = bias_factor;
    obj->category_bias = floats_of(bias);
    obj->relevancy_factor = floats_of(factor);
}

// An entry of 0 stands for a category without a cut-off of its own: {0, 0, 0.5, 0.25} gives one to
// categories 2 and 3, while 0 and 1 fall back on a default.
inline void set_cutoffs(mcatobj *obj, float default_cutoff, const std::vector<float> &cutoffs)
{
    obj->has_cutoffs = 1;
    obj->default_cutoff = default_cutoff;
    obj->category_cutoff = floats_of(cutoffs);
}

// One row as the getters give it.
struct Row {
    int32_t id;
    std::string name;
    float relevancy;
    int32_t above;
    // Compares relevancies exactly, so expected values must be the very float the match computes.
    bool operator==(const Row &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints the fields when a comparison of
// rows fails.
inline void PrintTo(const Row &r, std::ostream *os)
{
    *os << "{" << r.id << "," << r.name << "," << r.relevancy << "," << r.above << "}";
}

// One thread's records.
struct Session {
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_engine *engine = nullptr;
    mcatobj_input *input = init_mcatobj_input();
    mcatobj_result *result = init_mcatobj_result();
    Session()
    {
        EXPECT_EQ(init_mcat(), 1);
        // Made in the constructor body rather than in the member initialiser, so that init_mcat
        // has run first.
        engine = init_mcatobj_engine();
    }
    ~Session()
    {
        rm_mcatobj_result(result, 0);
        rm_mcatobj_input(input, 0);
        rm_mcatobj_engine(engine, 0);
        rm_mcatobj_context(context, 0);
    }
    // A copy would hold the same four pointers and its destructor would remove the records a
    // second time.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    int match(const mcatobj *obj, const std::string &text, const char *type = "txt")
    {
        set_type_mcatobj_input(input, type);
        set_string_mcatobj_input(input, text.c_str());
        // The type set above decides this branch. An XML type also needs the input's document,
        // which is parsed here with the engine's own parser before the match reads it.
        if (is_xml_mcatobj_input(input)) {
            EXPECT_EQ(parse_doc_nxml(get_nxml_data_mcatobj_input(input), text.c_str(),
                                     get_nxml_engine_mcatobj_engine(engine)),
                      1)
                << text;
        }
        return match_mcatobj(result, input, obj, context, engine);
    }
    std::vector<Row> rows() const
    {
        std::vector<Row> out;
        for (int32_t i = 0; i < get_nb_rows_mcatobj_result(result); i++) {
            // A std::string cannot be built from a null pointer, so a missing name becomes a
            // visible text.
            const char *name = get_external_stringid_mcatobj_result(i, result);
            out.push_back({get_external_catid_mcatobj_result(i, result), name != nullptr ? name : "(null)",
                           get_external_relevancy_mcatobj_result(i, result),
                           get_is_above_relevancy_cutoff_mcatobj_result(i, result)});
        }
        return out;
    }
    // The text of the first match of row i's rule in text; "" without one.
    std::string first_match(int32_t i, const std::string &text) const
    {
        int32_t start = 0, end = 0;
        get_rule_matchpos_mcatobj_result(&start, &end, i, 0, result);
        if (start < 0 || end < start || static_cast<size_t>(end) >= text.size())
            return "";
        // end is the offset of the last character, not one past it: plum in "pear plum apple kiwi"
        // lies at 5 to 8, which makes four characters.
        return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const Row &r : rows())
            out.push_back(r.name);
        return out;
    }
};

}  // namespace mcatobj_test
