// Fixtures of the sub-category generator tests: generators over hand-made categorisers,
// known-items matchers, the record's bytes, and one proposal run read back item by item.
#pragma once

#include <memory>
#include "qvtcat/mcatobj/mcatobj_subcat.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "mcatobj_match_fixture.h"
#include "qvcl/clmatcher.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvtest/qv_quiet_progress.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace mcatobj_subcat_test {

using qv_test::le32;

// Releases the generator on every way out of a test, including the early return of a failed
// ASSERT. It may hold null when creation or reading gave nothing.
struct generator_guard {
    mcatobj_subcat_generator *g;
    ~generator_guard() { rm_mcatobj_subcat_generator(g, 0); }
};

// The record in one given version, whatever the date stamp says. Tests compare these bytes, cut
// them and patch them.
inline std::string bytes_of(const mcatobj_subcat_generator *g, int32_t version)
{
    return qv_test::bytes_written_by(
        [&](FILE *f) { EXPECT_EQ(write_version_mcatobj_subcat_generator(f, g, version), 1) << version; });
}

// Gives the generator read back, or null for a refused record. The caller owns it and normally
// puts it in a generator_guard.
inline mcatobj_subcat_generator *read_bytes(const std::string &bytes)
{
    return qv_test::read_from_bytes(bytes, read_mcatobj_subcat_generator);
}

// A known-items matcher: base name -> info, one pair a line.
inline clmatcher *known_items_of(const std::vector<std::pair<std::string, std::string>> &items)
{
    // Gives lines such as "alpha,sport\tvehicle": the comma ends the name, and tabs part the keys
    // inside the info.
    std::string lines;
    for (const auto &[name, info] : items)
        lines += name + "," + info + "\n";
    // The directory lives only as long as this function, so the matcher must have all it needs
    // from the file once the build returns.
    qv_test::ScratchDir dir;
    const qv_test::QuietProgress quiet;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    d_string *message = init_d_string(100);
    clmatcher *cm = build_synonym_list(dir.write("known.txt", lines).c_str(), 1, tk, message);
    EXPECT_NE(cm, nullptr) << get_buff_d_string(message);
    free_d_string(message);
    // Takes the use that the owner later gives back with rm_clmatcher.
    inc_refcount_clmatcher(cm);
    return cm;
}

// Keys and values by line number; the generator takes the categoriser over.
inline mcatobj_subcat_generator *generator_over(mcatobj *obj, const std::vector<std::string> &keys,
                                         const std::vector<std::string> &values,
                                         const std::vector<std::string> &seconds = {})
{
    mcatobj_subcat_generator *g = init_mcatobj_subcat_generator();
    g->categoriser = obj;
    obj->count++;
    hash_string *h = init_hash_string(64, 0);
    // A key's number is its position in the list and also the index of its texts: with {"sport",
    // "vehicle"} and {"Sports", "Cars"}, vehicle is 1 and leads to "Cars". The lists must
    // therefore run in the same order.
    for (size_t i = 0; i < keys.size(); i++)
        add_elt_hash_string(h, keys[i].c_str(), static_cast<uint32_t>(i));
    g->keys = hash_string_to_static_hash_string(h);
    g->keys->count++;
    rm_hash_string(h, 0);
    g->key_values = mcatobj_test::texts_of(values);
    // An empty list stands for a generator without second values, so no table is made for it.
    if (!seconds.empty())
        g->second_values = mcatobj_test::texts_of(seconds);
    return g;
}

// The generator of the file tests: the sample categoriser, two keys, known items and
// second values.
inline mcatobj_subcat_generator *full_generator(const std::string &dir)
{
    mcatobj_subcat_generator *g =
        generator_over(mcatobj_sample::make_full(dir), {"sport", "vehicle"}, {"Sports", "Cars"}, {"s2", "v2"});
    g->known_items = known_items_of({{"alpha", "sport\tvehicle"}});
    return g;
}

// One item's outputs.
struct Item {
    // Keys, values and seconds each hold a list in one string, with '$' after every entry: two
    // keys read "c0$c1$" and go with count 2.
    std::string name;
    int32_t count;
    std::string keys, values, seconds;
    bool operator==(const Item &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Item's namespace;
// otherwise a failed comparison would not print the fields.
inline void PrintTo(const Item &i, std::ostream *os)
{
    *os << "{" << i.name << "," << i.count << "," << i.keys << "," << i.values << "," << i.seconds << "}";
}

inline std::string at(const d_strings *v, uint32_t i)
{
    // Scratch room for the read. The text is copied out before it is freed, since the pointer may
    // lead into it. A null text comes back as "".
    d_string *s = init_d_string(16);
    const char *t = get_at_d_strings(s, v, i);
    std::string out = t != nullptr ? t : "";
    free_d_string(s);
    return out;
}

// Runs the proposal over list lines; the items produced, checked against the count given back.
inline std::vector<Item> expand(const mcatobj_subcat_generator *g, const qv_test::ScratchDir &dir, const std::string &lines)
{
    d_strings *names = init_d_strings(4), *keys = init_d_strings(4), *values = init_d_strings(4),
              *seconds = init_d_strings(4);
    dl_tab *counts = init_dl_tab(4);
    // The outputs are parallel: entry i of each belongs to item i.
    const int32_t n = expand_categories_mcatobj(dir.write("items.list", lines).c_str(), names, counts, keys, values,
                                                seconds, g);
    std::vector<Item> items;
    for (int32_t i = 0; i < n; i++) {
        const auto u = static_cast<uint32_t>(i);
        items.push_back({at(names, u), get_at_dl_tab(counts, u), at(keys, u), at(values, u), at(seconds, u)});
    }
    EXPECT_EQ(get_nb_strings_d_strings(names), static_cast<uint32_t>(n));
    for (d_strings *v : {names, keys, values, seconds})
        rm_d_strings(v, 0);
    free_dl_tab(counts);
    return items;
}

// Categories c0 .. c<n-1>, one term wK each, relevancy exactly its bias (the rule's own
// weight counts nothing), and the keys of every category with values vK.
struct Voting {
    qv_test::ScratchDir dir;
    std::unique_ptr<mcat_test::MatchRules> rules;
    mcatobj_subcat_generator *g = nullptr;

    Voting(const std::vector<float> &relevancies, size_t nb_keys = 1000)
    {
        std::vector<std::string> rule_lines, names, keys, values;
        std::vector<int32_t> ids;
        std::string entries;
        for (size_t k = 0; k < relevancies.size(); k++) {
            // For k = 2 this gives the rule (OR[0.5],"w2"), the entry "w2,2", category c2 with id
            // 102 and, if nb_keys allows, key c2 with value v2.
            rule_lines.push_back("(OR[0.5],\"w" + std::to_string(k) + "\")");
            entries += "w" + std::to_string(k) + "," + std::to_string(k) + "\n";
            names.push_back("c" + std::to_string(k));
            ids.push_back(static_cast<int32_t>(100 + k));
            // Only the first nb_keys categories get a key, which keeps key numbers equal to
            // category numbers. Later categories can match but have no key to be proposed under.
            if (k < nb_keys) {
                keys.push_back(names.back());
                values.push_back("v" + std::to_string(k));
            }
        }
        rules = std::make_unique<mcat_test::MatchRules>(rule_lines, entries);
        mcatobj *obj = mcatobj_test::categoriser_of(*rules, names, ids);
        mcatobj_test::set_weights(obj, 1.0f, relevancies, std::vector<float>(relevancies.size(), 0.0f));
        g = generator_over(obj, keys, values);
        EXPECT_EQ(init_mcat(), 1);
    }
    // The body runs before the members are destroyed, so the generator goes first, then the rules,
    // and the directory last.
    ~Voting() { rm_mcatobj_subcat_generator(g, 0); }

    std::string doc(const std::string &name, const std::string &text) const { return dir.write(name, text); }
    std::vector<Item> run(const std::string &lines) const { return expand(g, dir, lines); }
};

}  // namespace mcatobj_subcat_test
