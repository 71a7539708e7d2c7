// Term lists of categories with their macro references resolved.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcatobj_sample.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"

namespace {

// Categories A "a,@B,b", B "c,a", C "d,@B", D "x,@E", E "@D,y,,x"; C has the custom
// expansion "custom".
struct Expansions {
    mcatobj *obj = init_mcatobj();
    d_string *out = init_d_string(16);
    // Fills in by hand the parts that expansion reads. The index, rule texts and expansions share
    // one order, so position 0 is A in each of them.
    Expansions()
    {
        obj->nb_categories = 5;
        obj->nb_rules = 5;
        obj->name_index = mcatobj_sample::index_of({"A", "B", "C", "D", "E"});
        obj->has_rule_texts = 1;
        obj->rule_texts = mcatobj_sample::strings_of({"1:A", "2:B", "3:C", "4:D", "5:E"});
        obj->rule_expansions = mcatobj_sample::strings_of({"a,@B,b", "c,a", "d,@B", "x,@E", "@D,y,,x"});
        obj->rules = init_mcatrules();
        // Counts the categoriser's use of the rule set, as the fields are filled directly here.
        obj->rules->use_count++;
        // Two levels let references be resolved; with one level the stored text is returned as it
        // is.
        obj->rules->nb_macro_levels = 2;
    }
    ~Expansions()
    {
        rm_mcatobj(obj, 0);
        free_d_string(out);
    }
    void set_custom_c()
    {
        obj->custom_expansion_flags = static_cast<uint8_t *>(qv_alloc0(5));
        // The flags start as zeros, so only C, at position 2, uses its custom text.
        obj->custom_expansion_flags[2] = 1;
        obj->custom_expansions = mcatobj_sample::strings_of({"", "", "custom", "", ""});
    }
    std::string text() const { return get_buff_d_string(out); }
};

// Result 0 comes with a resolved list or an unknown name, 1 with a text handed back as stored. A
// resolves to a and b, then c from B, whose second a is dropped. D and E refer to each other: x
// comes from D, y from E, and the way back to D, the empty term and the repeated x add nothing.
TEST(McatobjExpansion, OneCategory)
{
    struct Case {
        const char *name;
        uint32_t macro_levels;
        bool custom;
        int result;
        std::string terms;
    };
    const std::vector<Case> cases = {
        {"A", 2, false, 0, "a,b,c"},     {"A", 1, false, 1, "a,@B,b"}, {"B", 2, false, 0, "c,a"},
        {"D", 2, false, 0, "x,y"},       {"C", 2, true, 1, "custom"},  {"C", 1, true, 1, "custom"},
        {"Z", 2, false, 0, ""},          {"", 2, false, 0, ""},
    };
    for (const Case &c : cases) {
        Expansions e;
        e.obj->rules->nb_macro_levels = c.macro_levels;
        if (c.custom)
            e.set_custom_c();
        // Old text in the output must be replaced, even when the name is unknown and the result is
        // empty.
        strcpy_d_string(e.out, "stale");
        EXPECT_EQ(get_rule_expansion_str_mcatobj(e.out, c.name, e.obj, nullptr), c.result) << c.name;
        EXPECT_EQ(e.text(), c.terms) << c.name << " " << c.macro_levels;
    }
}

TEST(McatobjExpansion, ListOfCategories)
{
    Expansions e;
    d_strings *names = mcatobj_sample::strings_of({"A", "C"});
    // The last name is opened first.
    EXPECT_EQ(get_rules_expansion_str_mcatobj(e.out, e.obj, names, nullptr), 0);
    // C is opened first and gives d, its reference to B gives c and a, and A then adds only b.
    EXPECT_EQ(e.text(), "d,c,a,b");
    rm_d_strings(names, 0);
    names = mcatobj_sample::strings_of({"A"});
    EXPECT_EQ(get_rules_expansion_str_mcatobj(e.out, e.obj, names, nullptr), 0);
    EXPECT_EQ(e.text(), "a,b,c");
    rm_d_strings(names, 0);
    // The custom expansion of a listed category takes part.
    e.set_custom_c();
    names = mcatobj_sample::strings_of({"B", "C", "nope"});
    EXPECT_EQ(get_rules_expansion_str_mcatobj(e.out, e.obj, names, nullptr), 0);
    // The unknown name is passed over, C gives its custom text in place of its own terms, and B
    // follows.
    EXPECT_EQ(e.text(), "custom,c,a");
    rm_d_strings(names, 0);
    EXPECT_EQ(get_rules_expansion_str_mcatobj(e.out, e.obj, nullptr, nullptr), 0);
    EXPECT_EQ(e.text(), "");
}

TEST(McatobjExpansion, WithoutNameIndexNothing)
{
    Expansions e;
    // Released before the pointer is cleared, because the destructor can then no longer reach it.
    rm_static_hash_string(e.obj->name_index, 0);
    e.obj->name_index = nullptr;
    EXPECT_EQ(get_rule_expansion_str_mcatobj(e.out, "A", e.obj, nullptr), 0);
    EXPECT_EQ(e.text(), "");
    d_strings *names = mcatobj_sample::strings_of({"A", "B"});
    EXPECT_EQ(get_rules_expansion_str_mcatobj(e.out, e.obj, names, nullptr), 0);
    EXPECT_EQ(e.text(), "");
    rm_d_strings(names, 0);
    EXPECT_EQ(get_rule_expansion_str_mcatobj(e.out, "A", nullptr, nullptr), 0);
}

}  // namespace
