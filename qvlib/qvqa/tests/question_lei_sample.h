// The fact engine of the sample mapping data (samples/qa/tqd/question.lei), built from its
// text source samples/qa/tqd/question_lei.txt: a word tokenizer, a dictionary giving each
// listed word its own root, light concepts for the names and finite-state rules over a
// semantic database. Header only.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qvltk/sentence_tkzo.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_fst_build.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tests/lei_rules_fixture.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/alph_o.h"
#include "zade/zade_kinds.h"

namespace question_lei_sample {

// A file's bytes; empty when it cannot be opened.
inline std::string file_text(const std::string &path)
{
    // Binary mode hands the bytes over as they are stored. A missing file and an empty one both
    // give an empty string, so callers cannot tell them apart.
    FILE *in = std::fopen(path.c_str(), "rb");
    std::string text;
    if (in == nullptr)
        return text;
    // c is an int so that a byte of 0xFF, which fgetc returns as 255, stays distinct from EOF. A
    // char would merge the two and could cut the text short.
    for (int c; (c = std::fgetc(in)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(in);
    return text;
}

inline std::string source_text()
{
    return file_text(qv_test::source_path("samples/qa/tqd/question_lei.txt"));
}

// The kinds a stored fact engine and its mapping data name.
inline void register_kinds()
{
    // The initialiser of a static local runs once per program, under the language's own lock, so
    // repeated builds do not register the kinds again.
    static const bool registered = [] {
        register_zade_kinds();
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvmrph_kinds();
        return true;
    }();
    (void)registered;
}

// A new tokenizer comes from each call. build calls this twice, giving the engine and the light
// concepts builder one each, so neither depends on how long the other lives.
inline tokenizer_o *word_tokenizer()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
}

// The engine of the source text; use count 0, null when a part did not build.
inline lei *build(const std::string &source)
{
    register_kinds();
    mdic_test::word_codes words;
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<std::pair<std::string, std::vector<std::string>>> predicates;
    std::vector<std::vector<std::string>> rule_lines;
    std::istringstream lines(source);
    for (std::string line; std::getline(lines, line);) {
        // Fields are split at white space and the first names the kind of line. Blank lines,
        // unknown kinds and lines with the wrong number of fields match no branch below and are
        // skipped without a message.
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        std::vector<std::string> rest;
        for (std::string f; fields >> f;)
            rest.push_back(f);
        if (kind == "word" && rest.size() == 1) {
            words.push_back({rest[0], 1});
        } else if (kind == "concept" && rest.size() >= 2) {
            // The first field is the type and the others are joined by single spaces: "concept LOC
            // new   york" stores LOC with the text "new york".
            std::string text;
            for (size_t k = 1; k < rest.size(); k++)
                text += (k > 1 ? " " : "") + rest[k];
            names.push_back({rest[0], text});
        } else if (kind == "predicate" && !rest.empty()) {
            // A predicate may stand without argument types; its list is then empty.
            predicates.push_back({rest[0], std::vector<std::string>(rest.begin() + 1, rest.end())});
        } else if (kind == "rule" && !rest.empty()) {
            rule_lines.push_back(rest);
        }
    }

    // The parts stored in the engine get one use added for the engine itself, while the engine's
    // own count stays 0 for the caller.
    lei *e = init_lei();
    e->alphabet = new_alp_dic_d143_alph_o(100);
    add_count_alph_o(e->alphabet);
    e->tokenizer = word_tokenizer();
    add_count_tokenizer_o(e->tokenizer);
    e->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr);
    e->sentence_tokenizer->count++;
    // Code 1 keeps the whole word as its root, tagged W.
    e->mdic = mdic_test::make_mdic(words, mdic_test::code_file({"0:W"}));
    e->mdic->count++;

    light_concepts_builder *b = init_light_concepts_builder();
    set_tkzo_light_concepts_builder(b, word_tokenizer());
    for (const auto &[type, text] : names)
        add_classifier_entry_light_concepts_builder(b, type.c_str(), text.c_str());
    light_concepts_builder_engine *be = init_light_concepts_builder_engine();
    e->light_concepts = build_from_builder_light_concepts(b, be);
    rm_light_concepts_builder_engine(be, 0);
    rm_light_concepts_builder(b, 0);
    if (e->light_concepts != nullptr)
        e->light_concepts->count++;

    ssem_db *db = init_ssem_db();
    // Remembers the id of each type name, so that predicates sharing a type share one concept.
    // "born PERSON LOC" and "lives PERSON LOC" add two concepts, not four, and both pass the same
    // ids in argument order.
    std::map<std::string, uint32_t> concept_ids;
    for (const auto &[name, types] : predicates) {
        std::vector<uint32_t> ids;
        for (const std::string &t : types) {
            if (concept_ids.count(t) == 0)
                concept_ids[t] = add_concept_ssem_db(db, t.c_str());
            ids.push_back(concept_ids[t]);
        }
        add_predicate_ssem_db(db, name.c_str(), static_cast<uint32_t>(ids.size()), ids.data());
    }
    e->ssem_db = db;
    db->count++;

    // The labels outlive the automaton's construction.
    std::vector<std::vector<std::string>> texts;
    std::vector<std::vector<lei_rules_fixture::element>> rules;
    for (const auto &rule : rule_lines) {
        texts.emplace_back();
        // A label gives two strings, split at its first '=': "PERSON=1" gives "PERSON" and "1",
        // while "born" gives "born" and "-".
        for (const std::string &label : rule) {
            const size_t eq = label.find('=');
            texts.back().push_back(label.substr(0, eq));
            texts.back().push_back(eq == std::string::npos ? "-" : label.substr(eq + 1));
        }
    }
    // A second pass, because the rules keep bare pointers into texts. Pushing more strings while
    // pointers were being taken could move the earlier ones and leave those pointers dangling.
    for (const auto &t : texts) {
        rules.emplace_back();
        for (size_t k = 0; k < t.size(); k += 2) {
            // "-" marks an element that fills nothing and gets 0 and 0; other values get 7 and 5.
            // A label written "born=-" therefore counts as one without '='.
            const bool fills = t[k + 1] != "-";
            rules.back().push_back({t[k].c_str(), t[k + 1].c_str(), fills ? 7u : 0u, fills ? 5u : 0u});
        }
    }
    // The rules come last because they are built against the semantic database and the alphabet
    // already in the engine.
    e->fst_rules = fso_to_lei_fst_rules(lei_rules_fixture::make_rules_fso(rules), e->ssem_db, e->alphabet);
    if (e->fst_rules != nullptr)
        e->fst_rules->count++;
    if (e->fst_rules == nullptr || e->light_concepts == nullptr || e->mdic == nullptr) {
        rm_lei(e, 0);
        return nullptr;
    }
    return e;
}

// The file bytes of the engine built from the repository's source (header and engine).
inline std::string file_bytes()
{
    // If the source file cannot be opened, build is given empty text and works from no lines. A
    // failed build gives an empty string here.
    lei *e = build(source_text());
    if (e == nullptr)
        return std::string();
    std::string bytes = qv_test::bytes_written_by([e](FILE *out) { savef_lei(out, e); });
    rm_lei(e, 0);
    return bytes;
}

}  // namespace question_lei_sample
