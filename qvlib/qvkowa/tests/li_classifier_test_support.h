// Test support: a rule-language classifier filled by hand from entry lists, the way the
// classifier compiler lays it out: plain entries grouped by text into concept sets,
// export and REGEX entries into entry sets (REGEX entry k is entry set k and export entry
// k), case-insensitive entries into the lower-cased matchers and the second automaton.
// Also the token tables a lattice gives the extraction, built from a token list.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_builder.h"
#include "qvltk/fpat_match.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/hash_long.h"

namespace li_test {

// The kinds the stored sub-objects are read back through, registered once per test program.
inline const bool kinds_registered = [] {
    // An inline variable is one object for the whole program, however many tests include this
    // header, so the registrations run once. The && chain stops at the first call that does not
    // return 1, leaving the later kinds unregistered and the flag false.
    return register_qvfs_kinds() == 1 && register_qvtkzo_kinds() == 1 && register_qvltk_kinds() == 1 &&
           register_qvcl_kinds() == 1;
}();

// In the export records an item takes its concept id, the offset of its first token in the string
// block, its part count and then one token count per part. Parts {{"big"}, {"red", "apple"}} end
// in 2, 1, 2.
struct export_item {
    std::string name;                          // the exported concept
    std::vector<std::vector<std::string>> parts;  // comma-separated parts, each a token list
    bool coref = false;                           // a coreference export
};

// An entry has one of three shapes, tested in this order: a non-empty regex makes it a REGEX
// entry, even when it has exports too; otherwise exports make it an export phrase; with neither it
// is a plain phrase.
struct entry {
    std::string name{};
    std::vector<std::string> tokens{};   // a phrase entry's tokens (as written, even when lower)
    std::string regex{};                 // a REGEX entry's expression (tokens then empty)
    std::string info{};                  // a REGEX entry's text after ",INFO,"
    bool lower = false;                  // the concept is matched case-insensitively
    std::vector<export_item> exports{};
    bool is_export() const { return !regex.empty() || !exports.empty(); }
};

struct fill_options {
    std::map<std::string, int32_t> priorities;   // by concept name
    std::string cis_suffix = "_I";
};

inline std::string lowered(const std::string &s)
{
    // Lowering goes byte by byte and keeps the length, so offsets into the original text hold in
    // the lowered copy too. The unsigned char cast is needed because tolower is undefined for
    // negative values other than EOF.
    std::string out(s);
    for (char &ch : out)
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return out;
}

// "/" + tokens joined by "/" + "/": how an entry sits in the framed token string, a "/"
// inside a token written " s" as the lattice writes it.
inline std::string framed(const std::vector<std::string> &tokens, bool lower)
{
    // {"new", "york"} gives "/new/york/" and the single token "a/b" gives "/a sb/". The outer
    // slashes pin a phrase to whole tokens: "/new/york/" does not occur inside "/new/yorker/".
    std::string s = "/";
    for (const std::string &t : tokens) {
        for (char ch : lower ? lowered(t) : t)
            s += ch == '/' ? std::string(" s") : std::string(1, ch);
        s += "/";
    }
    return s;
}

template <typename T> T *copy_array(const std::vector<T> &v)
{
    // An empty vector gives a null pointer rather than an empty block, so the count stored next to
    // the pointer has to be consulted first. T must be trivially copyable, as the elements are
    // moved with memcpy.
    if (v.empty())
        return nullptr;
    auto *a = static_cast<T *>(qv_alloc(v.size() * sizeof(T)));
    memcpy(a, v.data(), v.size() * sizeof(T));
    return a;
}

inline static_d_strings *frozen(const std::vector<std::string> &names)
{
    d_strings *v = init_d_strings(16);
    // Names go in by vector order, which is id order, and fill_li_classifier passes each name
    // once; a repeated or reordered name would upset the numbering.
    for (const std::string &n : names)
        d_strings_add_str(v, n.c_str());
    static_d_strings *t = d_strings_to_static_d_strings(static_cast<uint32_t>(names.size()), v);
    rm_d_strings(v, 0);
    return t;
}

inline static_dl2_tab *rows_table(const std::vector<std::vector<int32_t>> &rows)
{
    static_dl2_tab *t = init_semi_static_dl2_tab(static_cast<uint32_t>(rows.size()) + 1);
    // Row k of the vector is added as the k-th row, since the sets are referred to by that
    // position. Freezing has to wait until the last row is in.
    for (const auto &r : rows)
        add_row_static_dl2_tab(t, r.data(), static_cast<uint32_t>(r.size()));
    freeze_static_dl2_tab(t);
    return t;
}

// A phrase matcher of the texts, and per text its set: the map from matcher numbers to sets.
inline fpat *phrase_matcher(const std::map<std::string, uint32_t> &set_of_text, uint32_t *map_count, int32_t **map)
{
    *map_count = QV_NONE;
    *map = nullptr;
    // Without texts there is no matcher, and the caller keeps the QV_NONE count and null map set
    // above.
    if (set_of_text.empty())
        return nullptr;
    fpat_builder *b = init_fpat_builder();
    for (const auto &[text, set] : set_of_text)
        add_entry_fpat_builder(b, text.c_str(), static_cast<int32_t>(set));
    fpat *m = build_from_builder_fpat(b);
    free_fpat_builder(b);
    EXPECT_NE(m, nullptr);
    // The finished matcher numbers the texts in its own way, so each text is looked up again and
    // its set stored under the number found. Numbers that no text has reached stay QV_NONE: if the
    // first text has number 2 and set 0, the vector becomes QV_NONE, QV_NONE, 0.
    std::vector<int32_t> numbers;
    for (const auto &[text, set] : set_of_text) {
        int32_t number = 0;
        EXPECT_EQ(lookup_string_fpat(&number, nullptr, text.c_str(), m), 1) << text;
        if (numbers.size() <= static_cast<size_t>(number))
            numbers.resize(number + 1, static_cast<int32_t>(QV_NONE));
        numbers[number] = static_cast<int32_t>(set);
    }
    *map_count = static_cast<uint32_t>(numbers.size());
    *map = copy_array(numbers);
    return m;
}

inline fso *regex_automaton(const std::vector<std::pair<std::string, uint32_t>> &expressions, bool lower)
{
    // Stays null when the list is empty or when no expression compiles.
    fso *all = nullptr;
    for (const auto &[expression, number] : expressions) {
        fso *one = lower ? regex_to_fso_treg_insensitive(expression.c_str(), nullptr, nullptr, nullptr)
                         : regex_to_fso_treg(expression.c_str(), nullptr, nullptr, nullptr);
        EXPECT_NE(one, nullptr) << expression;
        if (one == nullptr)
            continue;
        // State type 0 means not final, so a final state carries the entry number plus one: entry
        // 0 is marked 1, entry 4 is marked 5. The marks must be set before the union, while it is
        // still known which expression the states belong to.
        for (uint32_t s = 0; s < nbStates_fsobject(one); s++)
            if (one->slots.stateType(one, s) != 0)
                one->slots.setStateType(one, s, static_cast<int32_t>(number + 1));
        if (all == nullptr) {
            all = one;
            continue;
        }
        // The union is a separate automaton, so both operands are released here and only the
        // result is carried on. The first expression is taken over as it is.
        fso *both = union_fso(all, one);
        rm_fsobject(all);
        rm_fsobject(one);
        all = both;
    }
    return all;
}

// The classifier of the entries (use count 0, owner 0).
inline li_classifier *fill_li_classifier(const std::vector<entry> &entries, const fill_options &options = {})
{
    li_classifier *c = init_li_classifier();
    std::vector<std::string> names;
    std::map<std::string, uint32_t> ids;
    auto id_of = [&](const std::string &n) {
        // The candidate id is the size of names before the push, and emplace ignores it for a
        // known name. Ids are thus dense, follow first appearance and equal the position in names.
        auto [it, added] = ids.emplace(n, static_cast<uint32_t>(names.size()));
        if (added)
            names.push_back(n);
        return it->second;
    };
    // Plain texts to the concepts listing them; export entries in REGEX-first order.
    std::map<std::string, std::set<uint32_t>> plain_concepts[2];
    std::vector<const entry *> exports;
    // REGEX entries are gathered in a pass of their own, so that entry k below nb_regex is a REGEX
    // entry. The export phrases are appended by the next loop, after nb_regex has been taken.
    for (const entry &e : entries)
        if (!e.regex.empty())
            exports.push_back(&e);
    const uint32_t nb_regex = static_cast<uint32_t>(exports.size());
    for (const entry &e : entries) {
        id_of(e.name);
        for (const export_item &x : e.exports)
            id_of(x.name);
        // Concepts are collected per framed text, so a text listed under two concepts gives one
        // text with two ids, and a repeated entry adds nothing.
        if (e.regex.empty() && e.exports.empty())
            plain_concepts[e.lower ? 1 : 0][framed(e.tokens, e.lower)].insert(ids[e.name]);
        else if (e.regex.empty())
            exports.push_back(&e);
    }
    // Concept sets, one per distinct concept list.
    std::map<std::set<uint32_t>, uint32_t> set_ids;
    std::vector<std::vector<int32_t>> concept_rows;
    std::map<std::string, uint32_t> plain_sets[2];
    for (int lower = 0; lower < 2; lower++)
        for (const auto &[text, concepts] : plain_concepts[lower]) {
            // Texts with the same concepts share one set, across both case tables as well: if
            // "/new/york/" and a lower-cased "/paris/" are listed by concept 0 alone, both refer
            // to the same row {0}.
            auto [it, added] = set_ids.emplace(concepts, static_cast<uint32_t>(concept_rows.size()));
            if (added)
                concept_rows.emplace_back(concepts.begin(), concepts.end());
            plain_sets[lower][text] = it->second;
        }
    // Entry sets: REGEX entry k is set k; then one set per distinct phrase text.
    std::vector<std::vector<int32_t>> entry_rows;
    std::map<std::string, uint32_t> export_sets[2];
    std::vector<int32_t> concepts_of, counts_of, starts_of;
    std::vector<uint32_t> records, coref_starts;
    std::string strings, flags;
    std::vector<std::pair<std::string, uint32_t>> regexes[2];
    std::vector<uint32_t> template_starts;
    std::string templates;
    bool any_flags = false;
    for (uint32_t k = 0; k < exports.size(); k++) {
        const entry &e = *exports[k];
        if (k < nb_regex) {
            // While k is below nb_regex one row is pushed per round, so the row index equals k.
            // Phrase sets start only after these.
            entry_rows.push_back({static_cast<int32_t>(k)});
            regexes[e.lower ? 1 : 0].push_back({e.regex, k});
            // Templates lie end to end, each closed by a NUL. Entry 0 with info "n" is stored as
            // "0:n" plus NUL, four bytes, so the next template starts at 4.
            template_starts.push_back(static_cast<uint32_t>(templates.size()));
            templates += std::to_string(k) + ":" + e.info;
            templates.push_back('\0');
        } else {
            const std::string text = framed(e.tokens, e.lower);
            // Export phrases share an entry set when their framed text is the same. The two case
            // tables are kept apart, so equal text in both gives two sets.
            auto [it, added] = export_sets[e.lower ? 1 : 0].emplace(text, static_cast<uint32_t>(entry_rows.size()));
            if (added)
                entry_rows.emplace_back();
            entry_rows[it->second].push_back(static_cast<int32_t>(k));
        }
        concepts_of.push_back(static_cast<int32_t>(ids[e.name]));
        counts_of.push_back(static_cast<int32_t>(e.exports.size()));
        // Both starts are taken before this entry writes anything, so they point at its first
        // record and first flag. An entry without exports has QV_NONE as its flag start.
        starts_of.push_back(static_cast<int32_t>(records.size()));
        coref_starts.push_back(e.exports.empty() ? QV_NONE : static_cast<uint32_t>(flags.size()));
        for (const export_item &x : e.exports) {
            records.push_back(ids[x.name]);
            // Only the offset of the item's first token is recorded; the later tokens follow by
            // stepping over the NULs, guided by the token counts.
            records.push_back(static_cast<uint32_t>(strings.size()));
            records.push_back(static_cast<uint32_t>(x.parts.size()));
            for (const auto &part : x.parts) {
                records.push_back(static_cast<uint32_t>(part.size()));
                for (const std::string &t : part) {
                    strings += t;
                    strings.push_back('\0');
                }
            }
            flags.push_back(x.coref ? '1' : '0');
            any_flags = true;
        }
        // The flags of one entry form a NUL-terminated string, one character per export: two
        // exports of which the second is a coreference give "01".
        if (!e.exports.empty())
            flags.push_back('\0');
        // The terminator is written for every entry, so one without exports still has a start that
        // points at a QV_NONE.
        records.push_back(QV_NONE);
    }
    c->nb_concepts = static_cast<uint32_t>(names.size());
    c->concept_names = names.empty() ? nullptr : frozen(names);
    c->nb_concept_sets = static_cast<uint32_t>(concept_rows.size());
    if (!concept_rows.empty()) {
        std::vector<int32_t> sizes;
        for (const auto &r : concept_rows)
            sizes.push_back(static_cast<int32_t>(r.size()));
        c->concept_set_sizes = copy_array(sizes);
        c->concept_sets = rows_table(concept_rows);
    }
    c->nb_entry_sets = static_cast<uint32_t>(entry_rows.size());
    if (!entry_rows.empty()) {
        std::vector<int32_t> sizes;
        for (const auto &r : entry_rows)
            sizes.push_back(static_cast<int32_t>(r.size()));
        c->entry_set_sizes = copy_array(sizes);
        c->entry_sets = rows_table(entry_rows);
    }
    c->nb_export_entries = static_cast<uint32_t>(exports.size());
    c->entry_concepts = copy_array(concepts_of);
    c->entry_export_counts = copy_array(counts_of);
    c->entry_export_starts = copy_array(starts_of);
    c->export_records_count = static_cast<uint32_t>(records.size());
    c->export_records = copy_array(records);
    c->export_strings_length = static_cast<uint32_t>(strings.size());
    c->export_strings = copy_array(std::vector<char>(strings.begin(), strings.end()));
    if (!exports.empty())
        c->coref_starts = copy_array(coref_starts);
    if (any_flags) {
        c->coref_flags_length = static_cast<uint32_t>(flags.size());
        c->coref_flags = copy_array(std::vector<char>(flags.begin(), flags.end()));
    }
    c->plain = phrase_matcher(plain_sets[0], &c->plain_map_count, &c->plain_map);
    c->lower_plain = phrase_matcher(plain_sets[1], &c->lower_plain_map_count, &c->lower_plain_map);
    c->exports = phrase_matcher(export_sets[0], &c->export_map_count, &c->export_map);
    c->lower_exports = phrase_matcher(export_sets[1], &c->lower_export_map_count, &c->lower_export_map);
    c->regex = regex_automaton(regexes[0], false);
    c->lower_regex = regex_automaton(regexes[1], true);
    if (nb_regex != 0) {
        c->nb_templates = nb_regex;
        c->template_starts = copy_array(template_starts);
        c->templates_length = static_cast<uint32_t>(templates.size());
        c->templates = copy_array(std::vector<char>(templates.begin(), templates.end()));
    }
    // One case-insensitive entry is enough to put its concept here, even if other entries of that
    // concept are case-sensitive.
    std::set<uint32_t> cis;
    for (const entry &e : entries)
        if (e.lower)
            cis.insert(ids[e.name]);
    if (!cis.empty()) {
        c->nb_cis_concepts = static_cast<uint32_t>(cis.size());
        c->cis_concepts = init_hash_long(static_cast<uint32_t>(cis.size()) * 2 + 1);
        for (uint32_t id : cis)
            add_elt_hash_long(c->cis_concepts, static_cast<int32_t>(id), 1);
        // The suffix is duplicated because options may be a temporary that ends with the call.
        c->cis_suffix = strdup_d_string(options.cis_suffix.c_str());
    }
    if (!options.priorities.empty()) {
        c->priorities = init_hash_long(17);
        for (const auto &[name, priority] : options.priorities)
            add_elt_hash_long(c->priorities, static_cast<int32_t>(id_of(name)), static_cast<uint32_t>(priority));
    }
    return c;
}

// The tables a lattice gives an extraction, from a text cut into tokens at single spaces
// (a token may hold "/", written " s" in the token strings).
struct token_view {
    std::string text, lower_text;
    std::vector<std::string> tokens;
    std::string token_string, lower_token_string;
    std::vector<int32_t> token_map, lower_token_map, char_to_token, starts, ends, sentences;

    explicit token_view(const std::string &t) : text(t), lower_text(lowered(t))
    {
        size_t at = 0;
        // Adjacent blanks give space == at and so no empty token. Ends are inclusive: "new york"
        // has starts 0, 4 and ends 2, 7.
        while (at <= text.size()) {
            size_t space = text.find(' ', at);
            if (space == std::string::npos)
                space = text.size();
            if (space > at) {
                tokens.push_back(text.substr(at, space - at));
                starts.push_back(static_cast<int32_t>(at));
                ends.push_back(static_cast<int32_t>(space - 1));
                sentences.push_back(0);
            }
            at = space + 1;
        }
        // A blank counts with the token after it: in "new york" positions 0 to 2 map to 0 and 3 to
        // 7 map to 1. Trailing blanks and the end position keep 0.
        char_to_token.assign(text.size() + 1, 0);
        for (size_t k = 0; k < tokens.size(); k++)
            for (int32_t p = (k == 0 ? 0 : ends[k - 1] + 1); p <= ends[k]; p++)
                char_to_token[p] = static_cast<int32_t>(k);
        flat(false, &token_string, &token_map);
        flat(true, &lower_token_string, &lower_token_map);
    }
    void flat(bool lower, std::string *s, std::vector<int32_t> *map)
    {
        // The map has one entry per character of the framed string, though the string itself is
        // built without the outer slashes; this first entry is the opening one. "new york" gives
        // 0,0,0,0,1,1,1,1,1,2, ten entries for "/new/york/".
        map->assign(1, 0);
        for (size_t k = 0; k < tokens.size(); k++) {
            if (k != 0) {
                *s += '/';
                map->push_back(static_cast<int32_t>(k));
            }
            for (char ch : lower ? lowered(tokens[k]) : tokens[k]) {
                if (ch == '/') {
                    *s += " s";
                    // Two entries, because the slash became the two characters " s".
                    map->push_back(static_cast<int32_t>(k));
                    map->push_back(static_cast<int32_t>(k));
                } else {
                    *s += ch;
                    map->push_back(static_cast<int32_t>(k));
                }
            }
        }
        // The closing "/" of the framed string maps past the last token.
        map->push_back(static_cast<int32_t>(tokens.size()));
    }
};

}  // namespace li_test
