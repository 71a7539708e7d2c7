// concepts_test_support: an extractor assembled over the matcher's test pattern data, in
// place of the extractor builder: concept i is pattern i, named by the pattern's full name,
// with the name tables, the name-to-id table, the children rows of the "/" hierarchy and
// every level 0. Relations are added by name with their argument lists. Word lists give
// extractors of ICLASSIFIER concepts.
// Header only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/tests/tx_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace concepts_test {

// relations: (short name, argument list as written, e.g. "PERSON,COMPANY").
inline concepts *make_extractor(tx_data *tx, const std::vector<tx_test::pattern_def> &patterns,
                                const std::vector<std::pair<std::string, std::string>> &relations = {})
{
    concepts *c = init_concepts();
    EXPECT_NE(c, nullptr);
    if (c == nullptr)
        return nullptr;
    c->ref_count = 1;
    c->tx = tx;
    c->nb_concepts = static_cast<uint32_t>(patterns.size());
    c->names = init_d_string(64);
    c->name_offsets = init_dl_tab(c->nb_concepts + 1);
    c->full_name_offsets = init_dl_tab(c->nb_concepts + 1);
    c->levels = init_hash_string(251, 0);
    hash_string *ids = init_hash_string(251, 0);
    for (uint32_t id = 0; id < c->nb_concepts; id++) {
        const std::string &full = patterns[id].name;
        const std::string brief = tx_test::short_name(full);
        const auto at = static_cast<int32_t>(last_c_d_string(c->names));
        set_at_dl_tab(c->full_name_offsets, id, at);
        set_at_dl_tab(c->name_offsets, id, at + static_cast<int32_t>(full.size() - brief.size()));
        memcat_d_string(c->names, full.c_str(), full.size() + 1);
        add_elt_hash_string(ids, full.c_str(), id);
        add_elt_hash_string(ids, brief.c_str(), id);
        add_elt_hash_string(c->levels, brief.c_str(), 0);
    }
    c->concept_ids = hash_string_to_static_hash_string(ids);
    free_hash_string(ids);
    c->concept_children = init_semi_static_dl2_tab(c->nb_concepts + 1);
    for (uint32_t id = 0; id < c->nb_concepts; id++) {
        std::vector<int32_t> row;
        for (uint32_t k = 0; k < c->nb_concepts; k++) {
            const std::string &child = patterns[k].name;
            const std::string &parent = patterns[id].name;
            if (child.size() > parent.size() + 1 && child.compare(0, parent.size(), parent) == 0 &&
                child[parent.size()] == '/' && child.find('/', parent.size() + 1) == std::string::npos)
                row.push_back(static_cast<int32_t>(k));
        }
        if (row.empty())
            row.push_back(static_cast<int32_t>(CONCEPTS_NO_CHILD));
        add_row_static_dl2_tab(c->concept_children, row.data(), static_cast<uint32_t>(row.size()));
    }
    freeze_static_dl2_tab(c->concept_children);
    if (!relations.empty()) {
        c->relations = init_hash_string(251, 0);
        c->relation_arguments = init_d_string(64);
        for (const auto &[name, args] : relations) {
            add_elt_hash_string(c->relations, name.c_str(), static_cast<uint32_t>(last_c_d_string(c->relation_arguments)));
            memcat_d_string(c->relation_arguments, args.c_str(), args.size() + 1);
        }
    }
    return c;
}

// An extractor of word lists: per entry (full name, text) a concept found case-blind at word
// edges through an ICLASSIFIER entry of the text's words in lower case; entries with the
// same words share the entry, an entry without a word finds nothing.
inline concepts *make_word_extractor(const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::vector<concepts_word_list::list_entry> list;
    for (const auto &[name, text] : entries)
        list.push_back({name, text});
    return concepts_word_list::build_list_concepts(list);
}

// A concept file of make_word_extractor(entries) at path: path, or "" when it was not saved.
inline std::string save_word_extractor(const std::string &path,
                                       const std::vector<std::pair<std::string, std::string>> &entries)
{
    concepts *extractor = make_word_extractor(entries);
    const bool saved = extractor != nullptr && save_concepts(path.c_str(), extractor) == 1;
    rm_concepts(extractor, 0);
    EXPECT_TRUE(saved) << path;
    return saved ? path : std::string();
}

// An extractor over tx_test::build_data of def (the pattern data passes to the extractor).
struct fixture {
    qv_test::ScratchDir dir;
    concepts *extractor = nullptr;

    explicit fixture(const tx_test::data_def &def,
                     const std::vector<std::pair<std::string, std::string>> &relations = {})
        : extractor(make_extractor(tx_test::build_data(def, dir), def.patterns, relations))
    {
    }
    ~fixture() { rm_concepts(extractor, 0); }
    fixture(const fixture &) = delete;
    fixture &operator=(const fixture &) = delete;
};

// Options, engine and result of one extractor's extractions.
struct extraction {
    concepts_context *options = init_concepts_context();
    concepts_engine *engine = init_concepts_engine();
    concepts_result *result;
    const concepts *extractor;
    explicit extraction(const concepts *c) : result(init_concepts_result(c)), extractor(c) {}
    ~extraction()
    {
        rm_concepts_result(result, 0);
        rm_concepts_engine(engine, 0);
        rm_concepts_context(options, 0);
    }
    extraction(const extraction &) = delete;
    extraction &operator=(const extraction &) = delete;
    uint32_t extract(const char *text) { return extract_concepts(result, text, extractor, options, engine); }
    // "TYPE:string@start-end" per concept, in result order; with_spans false: "TYPE:string".
    std::vector<std::string> concepts_found(bool with_spans = true) const
    {
        std::vector<std::string> out;
        d_string *type = init_d_string(16), *string = init_d_string(16);
        for (uint32_t i = 0; i < nb_concepts_result(result); i++) {
            uint32_t start = 0, end = 0;
            get_type_concepts_result(type, i, extractor, result);
            get_string_concepts_result(string, i, result);
            get_pos_concepts_result(&start, &end, i, result);
            out.push_back(std::string(get_buff_d_string(type)) + ":" + get_buff_d_string(string) +
                          (with_spans ? "@" + std::to_string(start) + "-" + std::to_string(end) : ""));
        }
        free_d_string(type);
        free_d_string(string);
        return out;
    }
};

}  // namespace concepts_test
