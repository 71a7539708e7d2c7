// li_builder: the builder's declared lists: fields and their classifier lines, the default
// and ignored fields, full paths, NOT-group literals, templates and their activations.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvstd/d_string.h"

namespace {

bool empty_text(const char *text) { return text == nullptr || text[0] == 0; }

// The copy goes through c_str(), so it ends at the first zero byte. A null out is passed over
// without telling the caller, which is why the getters below still return 1 then.
void copy_out(d_string *out, const std::string &text)
{
    if (out != nullptr)
        strcpy_d_string(out, text.c_str());
}

// Adds each ","-separated item of text not yet in list; empty items name no field.
void add_unique_items(std::vector<std::string> &list, uint32_t &count, const char *text)
{
    if (text == nullptr)
        return;
    const std::string all(text);
    size_t at = 0;
    // The bound includes size() so that the item after the last comma is handled too; the step
    // past the end then stops the loop. For "a,,b" the items are "a", "" and "b", found at 0, 2
    // and 3, and at becomes 5, beyond the size of 4.
    while (at <= all.size()) {
        size_t comma = all.find(',', at);
        if (comma == std::string::npos)
            comma = all.size();
        std::string item = all.substr(at, comma - at);
        // Items are compared exactly as written: case counts and blanks are not trimmed, so "a, b"
        // adds "a" and " b". The order of first appearance is kept.
        if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end())
            list.push_back(std::move(item));
        at = comma + 1;
    }
    // The count mirrors the list's size and has to be refreshed after a change to the list.
    count = static_cast<uint32_t>(list.size());
}

std::string joined(const std::vector<std::string> &list)
{
    std::string text;
    // The comma goes before each item but the first, so an empty list gives an empty text and a
    // single item has no comma.
    for (size_t i = 0; i < list.size(); i++)
        text += (i > 0 ? "," : "") + list[i];
    return text;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---------------------------------------------------------------- fields

int add_field_names_to_li_builder(li_builder *b, const char *name, uint32_t *id)
{
    if (b == nullptr || name == nullptr) {
        // The id is overwritten on refusal as well, so the caller does not go on with a stale
        // value.
        if (id != nullptr)
            *id = LI_BUILDER_NONE;
        return 0;
    }
    // A new name takes the current number of fields as its id; a known name keeps the id it has,
    // and nothing is inserted.
    auto [it, added] = b->field_ids.try_emplace(name, b->nb_fields);
    if (id != nullptr)
        *id = it->second;
    // 0 also means that the name was known already. The id has been filled in by then, so a caller
    // that needs the field must look at the id and not at the result.
    if (!added)
        return 0;
    // The offset is taken before the name is appended, so it marks the name's first byte. Names
    // lie end to end, each closed by a zero byte: "title" and then "body" in an empty buffer give
    // offsets 0 and 6 and a length of 11.
    b->field_offsets.push_back(b->field_names_length);
    b->field_names.append(name);
    b->field_names.push_back(0);
    b->field_names_length = static_cast<uint32_t>(b->field_names.size());
    b->nb_fields++;
    return 1;
}

// The lines stay in memory by field id: nothing is written beside the rule file, so a
// project in a shared or read-only folder builds, and two builds of one file cannot mix.
int add_field_based_classfiers_li_builder(li_builder *b, const char *, const char *field, const char *line,
                                          li_builder_engine *)
{
    if (b == nullptr || field == nullptr || line == nullptr)
        return 0;
    uint32_t id = LI_BUILDER_NONE;
    // The result is ignored because it is 0 for a known field too; with the null cases refused
    // above, id is set either way.
    add_field_names_to_li_builder(b, field, &id);
    // The table is indexed by field id and grows only when a line arrives, so fields in between
    // get empty lists: a first line for id 3 makes four entries.
    if (b->field_classifier_lines.size() <= id)
        b->field_classifier_lines.resize(id + 1);
    b->field_classifier_lines[id].emplace_back(line);
    return 1;
}

uint32_t get_nb_field_classifier_lines_li_builder(const li_builder *b, uint32_t field_id)
{
    // A field registered without classifier lines may lie beyond the end of the table, and counts
    // as having none.
    if (b == nullptr || field_id >= b->field_classifier_lines.size())
        return 0;
    return static_cast<uint32_t>(b->field_classifier_lines[field_id].size());
}

const char *get_field_classifier_line_li_builder(const li_builder *b, uint32_t field_id, uint32_t i)
{
    // The count is 0 for a null builder or an unknown field, so this one test covers those cases
    // as well as an index out of range.
    if (i >= get_nb_field_classifier_lines_li_builder(b, field_id))
        return nullptr;
    // The pointer leads into the stored line, so adding another line to this field can invalidate
    // it.
    return b->field_classifier_lines[field_id][i].c_str();
}

int add_field_name_default_fields_li_builder(li_builder *b, const char *text)
{
    if (b == nullptr)
        return 0;
    add_unique_items(b->default_fields, b->nb_default_fields, text);
    return 1;
}

int add_field_name_ignore_fields_li_builder(li_builder *b, const char *text)
{
    if (b == nullptr)
        return 0;
    add_unique_items(b->ignore_fields, b->nb_ignore_fields, text);
    return 1;
}

int get_default_field_name_li_builder(d_string *out, const li_builder *b)
{
    if (b == nullptr)
        return 0;
    copy_out(out, joined(b->default_fields));
    return 1;
}

int get_ignore_field_name_li_builder(d_string *out, const li_builder *b)
{
    if (b == nullptr)
        return 0;
    copy_out(out, joined(b->ignore_fields));
    return 1;
}

// ---------------------------------------------------------------- full paths

int add_fullpath_li_builder(li_builder *b, const char *text)
{
    if (b == nullptr || empty_text(text))
        return 0;
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr)
        return 0;
    const std::string name(text, static_cast<size_t>(colon - text));
    const uint32_t letter = get_letter_li_builder(b, name.c_str());
    // Testing here, before the path is split, avoids asking for letters for the components of a
    // path that would be dropped.
    if (b->fullpath_index.count(letter) != 0)
        return 1;   // the first path of a concept holds
    std::vector<uint32_t> letters;
    const std::string path(colon + 1);
    size_t at = 0;
    // For "X:a/b//c" the letters are those of a, b and c; the empty piece between the two slashes
    // is skipped.
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        // An empty component would be letter 0, the empty operation code.
        if (slash > at)
            letters.push_back(get_letter_li_builder(b, path.substr(at, slash - at).c_str()));
        at = slash + 1;
    }
    // The callee finds the end of the list by this value alone.
    letters.push_back(LI_BUILDER_NONE);
    return add_fullpath_labels_li_builder(b, letters.data(), letter);
}

int add_fullpath_labels_li_builder(li_builder *b, const uint32_t *letters, uint32_t letter)
{
    // LI_BUILDER_NONE closes a chain, so it cannot serve as a concept's letter.
    if (b == nullptr || letters == nullptr || letter == LI_BUILDER_NONE)
        return 0;
    // The index stored is the position that the path's start takes in fullpath_starts, so the push
    // below and the count must advance together.
    if (!b->fullpath_index.try_emplace(letter, b->nb_fullpaths).second)
        return 1;   // the first path of a concept holds
    // All chains share one array. Paths of two and then three letters start at 0 and 3, and leave
    // a length of 7 with their terminators.
    b->fullpath_starts.push_back(b->fullpath_chain_length);
    for (const uint32_t *l = letters; *l != LI_BUILDER_NONE; l++)
        b->fullpath_chain.push_back(*l);
    b->fullpath_chain.push_back(LI_BUILDER_NONE);
    b->fullpath_chain_length = static_cast<uint32_t>(b->fullpath_chain.size());
    b->nb_fullpaths++;
    return 1;
}

// ---------------------------------------------------------------- NOT groups

int parse_for_not_op_line_li_builder(li_builder *b, d_string *out, const char *line, li_builder_engine *)
{
    if (b == nullptr || out == nullptr || line == nullptr)
        return 0;
    // A line without NOT is copied with its blanks untouched; one that has it anywhere gets its
    // blanks normalized, even if no marker is found later.
    if (std::strstr(line, "NOT") == nullptr) {
        copy_out(out, line);
        return 1;
    }
    // Blank runs become one blank, except between the first and second colon (the name).
    const char *first = std::strchr(line, ':');
    const char *second = first != nullptr ? std::strchr(first + 1, ':') : nullptr;
    std::string name;
    if (first != nullptr)
        name.assign(first + 1, second != nullptr ? static_cast<size_t>(second - first - 1) : std::strlen(first + 1));
    std::string normal;
    for (const char *p = line; *p != 0; p++) {
        // Without a second colon, everything after the first one counts as the name and keeps its
        // blanks.
        const bool kept = first != nullptr && p > first && (second == nullptr || p < second);
        if (!kept && is_blank(*p)) {
            normal.push_back(' ');
            // The pointer stops on the last blank of the run, and the loop's own step moves past
            // it.
            while (is_blank(p[1]))
                p++;
            continue;
        }
        normal.push_back(*p);
    }
    const bool insensitive = !name.empty() && is_cis_concept_match_li_builder(b, name.c_str());
    // Tabs and blank runs are single blanks by now, so these four spellings cover a blank or none
    // on either side of NOT.
    static const char *const kMarkers[] = {"( NOT ,", "( NOT,", "(NOT ,", "(NOT,"};
    std::string rewritten;
    size_t at = 0;
    while (at < normal.size()) {
        size_t marker_length = 0;
        for (const char *m : kMarkers)
            if (normal.compare(at, std::strlen(m), m) == 0) {
                marker_length = std::strlen(m);
                break;
            }
        if (marker_length == 0) {
            rewritten.push_back(normal[at++]);
            continue;
        }
        rewritten += "(NOT, ";
        at += marker_length;
        if (at < normal.size() && normal[at] == ' ')
            at++;   // the marker's own blank is written above
        const size_t open = normal.find('"', at);
        const size_t close = open != std::string::npos ? normal.find('"', open + 1) : std::string::npos;
        // The marker has already been written in its normal form, and the scan goes on right after
        // it.
        if (close == std::string::npos)
            continue;   // no complete literal: the rest stays as written
        const std::string literal = normal.substr(open + 1, close - open - 1);
        // The number is taken before the count rises, so it is also the literal's index in both
        // lists. With no literals yet, (NOT ,"abc") becomes (NOT, "notjpr0"), and "abc" is stored
        // at index 0.
        const std::string generated = "notjpr" + std::to_string(b->nb_not_literals);
        b->not_literal_texts.push_back(literal);
        b->not_literal_names.push_back(generated);
        b->nb_not_literals++;
        register_symbol_li_builder(b, generated.c_str(), LI_SYMBOL_INTERNAL);
        // The generated name stands in for the literal, so it has to take over the
        // case-insensitive matching of the concept named on the line.
        if (insensitive)
            set_cis_match_concept_li_builder(b, generated.c_str());
        rewritten.append(normal, at, open - at);
        rewritten += "\"" + generated + "\"";
        // Scanning resumes behind the closing quote, so a further NOT group on the same line gets
        // a name of its own.
        at = close + 1;
    }
    copy_out(out, rewritten);
    return 1;
}

// ---------------------------------------------------------------- templates

int add_concept_template_li_builder(li_builder *b, const char *text)
{
    if (b == nullptr || text == nullptr)
        return 0;
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr || colon[1] == 0)
        return 0;
    const std::string name(text, static_cast<size_t>(colon - text));
    // This is the last refusal: from here on, the first-parameter and parameter-count lists must
    // each gain one entry to stay in step with the index stored here.
    if (!b->template_index.try_emplace(name, b->nb_templates).second)
        return 0;   // the first declaration holds
    b->template_first_param.push_back(b->template_params_length);
    uint32_t nb_params = 0;
    // For "T:{a,b}" as the first template, the parameters are stored as two zero-ended names, four
    // bytes in all, with a count of 2. Without a brace right after the colon the template has no
    // parameters; without a closing one the list runs to the end of the text.
    if (colon[1] == '{') {
        const char *p = colon + 2;
        const char *end = std::strchr(p, '}');
        const std::string list(p, end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p));
        size_t at = 0;
        // The test for an empty list makes "{}" declare no parameters instead of one empty name.
        // Empty items inside a longer list are kept and counted, so "{a,,b}" has three.
        while (!list.empty() && at <= list.size()) {
            size_t comma = list.find(',', at);
            if (comma == std::string::npos)
                comma = list.size();
            b->template_params.append(list, at, comma - at);
            b->template_params.push_back(0);
            nb_params++;
            at = comma + 1;
        }
    }
    b->template_params_length = static_cast<uint32_t>(b->template_params.size());
    b->template_nb_params.push_back(nb_params);
    b->nb_templates++;
    return 1;
}

// The argument list is copied as written: an argument X2 reaches the instantiation as X2.
int add_activate_template_li_builder(li_builder *b, const char *text, li_builder_engine *)
{
    if (b == nullptr || text == nullptr)
        return 0;
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr || colon[1] == 0)
        return 0;
    const std::string instance(text, static_cast<size_t>(colon - text));
    const char *name_start = colon + 1;
    const char *brace = std::strchr(name_start, '{');
    const std::string name(name_start, brace != nullptr ? static_cast<size_t>(brace - name_start)
                                                        : std::strlen(name_start));
    // An activation without braces passes its own instance name as the argument: "I:T" is stored
    // under T as "I:I;", and "I:T{X,Y}" as "I:X,Y;".
    std::string args = instance;
    if (brace != nullptr) {
        const char *end = std::strchr(brace + 1, '}');
        args.assign(brace + 1, end != nullptr ? static_cast<size_t>(end - brace - 1) : std::strlen(brace + 1));
    }
    // ";" closes an item of the entry: one inside a name would split it into a made-up
    // activation, so such a line records nothing.
    if (instance.find(';') != std::string::npos || args.find(';') != std::string::npos)
        return 0;
    // Activations are grouped by template name, and that name is not looked up among the declared
    // templates, so an activation may come before the declaration.
    auto [it, added] = b->activation_index.try_emplace(name, b->nb_activations);
    if (added) {
        b->activations.emplace_back();
        b->nb_activations++;
    }
    // Entries are appended in order of arrival, and a repeated activation is recorded again.
    b->activations[it->second] += instance + ":" + args + ";";
    return 1;
}
