// Configuration lines of a categoriser: normalisation, parsing, the language expansion pass
// and the combination of a category's lines into one rule. The line texts are small and
// read once per build, so the rewriting works on std::string and copies the result back.
#include "qvtcat/mcatobj/mcatobj_build_line.h"

#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtkzo/case.h"
#include "qvuni/case_mapping.h"
#include "qvuni/utf_convert.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

// Turns configuration lines "id:name:body" into rule text. parse_mcatobj_line normalises a line
// and sorts it into a Boolean, MIN, negative or plain result, add_lineset_mcatobj collects the
// results of one category, and combine_lineset_mcatobj writes them as a single rule;
// clear_lineset_mcatobj readies the set for the next category. Between these steps terms travel as
// NUL-ended strings laid end to end in one buffer, with their number kept beside it, so text and
// count must change together. expand_macros_mcatobj does not use these structures: it rewrites a
// whole line as text, adding field anchors and inflected forms.
static const char near_refused_text[] = "NEAR lines are not supported: %s\n";
static const char id_range_text[] = "Category id out of range: %s\n";

// Field anchors the term matcher writes at the ends of each field text; a blank separates
// them from the term's words.
static const char start_anchor[] = "\xBC\xBD ";
static const char end_anchor[] = " \xBD\xBC";

namespace {

using std::string;
using std::string_view;
constexpr size_t npos = string_view::npos;

// A plain comparison, because isdigit is undefined for the negative char values that UTF-8 bytes
// can have.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empty text is not a number, hence the test after the loop.
bool all_digits(string_view s)
{
    for (char c : s)
        if (!is_digit(c))
            return false;
    return !s.empty();
}

// The closing quote of a term whose text starts at from: a double quote not preceded by a
// backslash; npos when none comes.
size_t find_closing_quote(string_view s, size_t from)
{
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] == '"' && (i == 0 || s[i - 1] != '\\'))
            return i;
    return npos;
}

bool ends_with(string_view s, string_view suffix)
{
    // The length is compared first: for a text shorter than the suffix the subtraction would wrap
    // and substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Terms that are matched as written: their case and anchors stay.
bool is_literal_term(string_view text) { return ends_with(text, "_L") || ends_with(text, "_L_Q"); }

// Terms whose spelling must survive normalisation: macro references ("@..."), texts starting with
// "[", and those ending in "_C", "_C_Q", "_L" or "_L_Q". "US_C" is kept, while "US" is folded.
bool is_kept_term(string_view text)
{
    if (!text.empty() && (text[0] == '@' || text[0] == '['))
        return true;
    return ends_with(text, "_C") || ends_with(text, "_C_Q") || is_literal_term(text);
}

bool set_d_string(d_string *s, string_view text)
{
    return memcpy_d_string(s, text.data(), text.size()) == 1;
}

// The length comes from the d_string, not from a NUL, so the NULs between the terms of a list stay
// inside the view. The view is good only until the d_string is next changed.
string_view view_of(const d_string *s) { return string_view(get_buff_d_string(s), last_c_d_string(s)); }

// Width (1 to 3) and code point of the UTF-8 character at s[i]; a byte that begins no
// well-formed character of up to three bytes is taken alone with *valid false.
size_t utf8_char_at(string_view s, size_t i, uint32_t *code_point, bool *valid)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // Checks the bound before the byte, so a character cut off at the end of the text is not read
    // past its end.
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    *valid = true;
    if (b < 0x80) {
        *code_point = b;
        return 1;
    }
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms. For C3
    // A9 the result is (3 << 6) | 0x29 = 0xE9.
    if (b >= 0xC2 && b <= 0xDF && cont(1)) {
        *code_point = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
        return 2;
    }
    // For E2 80 99 the parts are 0x2000, 0 and 0x19, which give 0x2019.
    if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
        *code_point = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                      (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
        return 3;
    }
    *valid = false;
    *code_point = b;
    // Stray bytes and four-byte characters end up here one byte at a time; with *valid false the
    // folding copies them unchanged, so such a character comes out whole.
    return 1;
}

void append_code_point(string &out, uint32_t code_point)
{
    char buffer[4];
    // The converter takes 16 bits, which is enough because the callers pass either a value tested
    // to be below 0xFFFF or a uint16_t.
    const int n = uni2utf8(buffer, static_cast<uint16_t>(code_point));
    out.append(buffer, static_cast<size_t>(n));
}

// A term's text case-folded and punctuation-mapped into out.
void fold_term_text(string &out, string_view text, const case_mapping *cases, const uni_punc_mapping *punctuation)
{
    const unsigned char *lower = get_std_tolower_tab();
    // The "Q" of a "_Q" ending is a marker, not part of the word, and must not be lowered: "New_Q"
    // becomes "new_Q".
    const bool keep_q = ends_with(text, "_Q");
    for (size_t i = 0; i < text.size();) {
        if (keep_q && text[i] == 'Q' && i > 0 && text[i - 1] == '_') {
            out += 'Q';
            ++i;
            continue;
        }
        uint32_t code_point = 0;
        bool valid = false;
        const size_t width = utf8_char_at(text, i, &code_point, &valid);
        uint32_t mapped = 0;
        if (valid && punctuation != nullptr)
            mapped = get_uni_punc_mapping_value(punctuation, code_point);
        // A punctuation mapping wins over case folding; 0 means that the character has none.
        if (mapped != 0 && mapped < 0xFFFF) {
            append_code_point(out, mapped);
        } else if (cases != nullptr) {
            // 0 stands for no lower-case form, and the character's own bytes are then copied.
            const uint16_t lowered = valid && code_point < 0xFFFF ? get_lower_case_mapping(cases, code_point) : 0;
            if (lowered != 0)
                append_code_point(out, lowered);
            else
                out.append(text.substr(i, width));
        } else if (width == 1 && code_point < 0x80) {
            out += static_cast<char>(lower[code_point]);
        } else if (width == 2 && static_cast<unsigned char>(text[i]) == 0xC3 && code_point <= 0xDF) {
            out += text[i];
            out += static_cast<char>(static_cast<unsigned char>(text[i + 1]) + 0x20);
        } else {
            out.append(text.substr(i, width));
        }
        i += width;
    }
}

// The first half of the parse: id and name copied, the body's rule terms normalised.
void normalise_line(string &out, string_view line, size_t body_colon, const case_mapping *cases,
                    const uni_punc_mapping *punctuation)
{
    // Id and name are copied untouched, so the offsets of both colons found in the original line
    // still hold in the result. The loop starts on the second colon itself, because the ":(" there
    // is what marks the body as Boolean.
    out.assign(line.substr(0, body_colon));
    // While field is set, quotes belong to a field name and are copied; quoted text is folded only
    // outside a field and after ":(" was seen. Term lists without an operator therefore keep their
    // case. In (OR,_title:"Big Cat") the "_" opens the field, the ':' before the quote closes it,
    // and the term becomes "big cat".
    bool boolean = false, bracket = false, field = false;
    bool path_field = false;   // the field name read is an XPath, which may hold "<" and ">"
    int underscores = 0;
    const size_t n = line.size();
    for (size_t i = body_colon; i < n;) {
        const char c = line[i];
        const char next = i + 1 < n ? line[i + 1] : '\0';
        if (c == ':') {
            if (next == '(')
                boolean = true;
            // A "0" or "1" ends a field name only while one is read: after a term it is the
            // term's metadata, and flipping there would leave every later term unfolded.
            if (next == '"' || (boolean && field && (next == '0' || next == '1'))) {
                underscores = 0;
                field = !field;
                path_field = false;
            }
            out += c;
            ++i;
        } else if (c == '[' || c == ']') {
            // Inside "[...]" a "(" belongs to the field's path and must not be taken for an
            // operator head.
            bracket = c == '[';
            out += c;
            ++i;
        } else if (c == '(' && !bracket) {
            // An operator head such as (MIN_2, is never a term.
            const size_t comma = line.find(',', i);
            // Copying through the comma keeps the "_" of "(MIN_2," away from the branch below,
            // which would take it for the start of a field name.
            const size_t stop = comma == npos ? n : comma + 1;
            out.append(line.substr(i, stop - i));
            i = stop;
        } else if (c == '_') {
            // Only the first underscore switches the state: in _my_title the second one is part of
            // the name. The count goes back to 0 when the field name ends.
            if (++underscores == 1) {
                field = !field;
                path_field = field && next == '/';
            }
            out += c;
            ++i;
        } else if (field && !path_field && (c == '<' || c == '>')) {
            // A numeric comparison ends its field name as a ':' would; otherwise every later
            // term of the line would be taken for part of a field and keep its case.
            underscores = 0;
            field = false;
            out += c;
            ++i;
        } else if (field && c == '\\') {
            // An attribute is copied in one go together with its quoted value, so that a ':' or
            // "_" in the value does not change the field state.
            size_t j = i;
            while (j < n && line[j] != '=' && line[j] != ':')
                ++j;
            if (j < n && line[j] == '=') {
                ++j;
                if (j < n && line[j] == '"') {
                    const size_t close = line.find('"', j + 1);
                    j = close == npos ? n : close + 1;
                }
            }
            out.append(line.substr(i, j - i));
            i = j;
        } else if (!field && boolean && c == '"') {
            const size_t close = find_closing_quote(line, i + 1);
            // A term without its closing quote runs to the end of the line, and no quote is added
            // to it.
            const size_t end = close == npos ? n : close;
            const string_view text = line.substr(i + 1, end - i - 1);
            out += '"';
            if (is_kept_term(text))
                out.append(text);
            else
                fold_term_text(out, text, cases, punctuation);
            if (close != npos)
                out += '"';
            i = close == npos ? n : close + 1;
        } else {
            out += c;
            ++i;
        }
    }
}

// The number of a concept label, registering a name the registry does not know yet.
uint32_t concept_number(mcat_concept_info *concepts, string_view name, d_string *scratch)
{
    // Without a registry there is nowhere to number a label, so it gets the "no concept" number.
    if (concepts == nullptr)
        return static_cast<uint32_t>(MCAT_NO_CONCEPT);
    string local;
    const char *key;
    // The lookups need a NUL-ended key and name is only a view into the body; scratch provides the
    // copy when it is given, the local string otherwise.
    if (scratch != nullptr && set_d_string(scratch, name)) {
        key = get_buff_d_string(scratch);
    } else {
        local.assign(name);
        key = local.c_str();
    }
    // The hash is used when the registry has one; otherwise its names are compared one after the
    // other.
    if (concepts->concept_index != nullptr) {
        const uint32_t known = get_info_hash_string(key, concepts->concept_index);
        if (known != QV_NONE)
            return known;
    } else {
        for (uint32_t k = 0; k < concepts->nb_entries; ++k)
            if (strcmp(get_at_d_strings(nullptr, concepts->entry_names, k), key) == 0)
                return static_cast<uint32_t>(get_at_dl_tab(concepts->entry_numbers, k));
    }
    const uint32_t number = concepts->next_concept_number;
    // The entry is written one past the current count and the counters move only afterwards, so a
    // failed write leaves the registry with its old entries and the number unused.
    if (set_at_dl_tab(concepts->entry_numbers, concepts->nb_entries, static_cast<int32_t>(number)) == nullptr ||
        set_at_d_strings(concepts->entry_names, concepts->nb_entries, key) == 0)
        return static_cast<uint32_t>(MCAT_NO_CONCEPT);
    if (concepts->concept_index != nullptr)
        add_elt_hash_string(concepts->concept_index, key, number);
    concepts->nb_entries++;
    concepts->next_concept_number++;
    return number;
}

// A Boolean body into its rule text: field anchors, attribute parts, concept labels.
bool rewrite_boolean(string &out, string_view body, mcat_concept_info *concepts, d_string *name_scratch)
{
    out.clear();
    const size_t n = body.size();
    // after_closer is set right after a closing quote or ")". Only there does a ':' start a
    // concept label; elsewhere it is the separator after a field name.
    bool in_quotes = false, literal = false, after_closer = false;
    for (size_t i = 0; i < n;) {
        const char c = body[i];
        if (in_quotes) {
            // body[i - 1] exists here, since in_quotes is set only after an opening quote has been
            // passed.
            if (c == '"' && body[i - 1] != '\\') {
                in_quotes = false;
                after_closer = true;
                out += c;
            } else if (c == '$' && !literal && i + 1 < n && body[i + 1] == '"') {
                out += end_anchor;
            } else {
                out += c;
            }
            ++i;
            continue;
        }
        if (c == '"') {
            in_quotes = true;
            after_closer = false;
            out += c;
            ++i;
            // Whether a term is literal shows only in its ending, so the closing quote is looked
            // up before the first character is handled. For other terms "^cat$" has its "^" and
            // "$" replaced by the two anchors, inside the quotes.
            const size_t close = find_closing_quote(body, i);
            // Literal terms are matched character by character, where anchors would never match.
            literal = is_literal_term(body.substr(i, (close == npos ? n : close) - i));
            if (!literal && i < n && body[i] == '^') {
                out += start_anchor;
                ++i;
            }
        } else if (c == '\\') {
            size_t j = i;
            while (j < n && body[j] != ':' && body[j] != '<' && body[j] != '>' && body[j] != '=')
                ++j;
            out.append(body.substr(i, j - i));
            i = j;
            if (j < n && body[j] == '=') {
                // An attribute's value has to be quoted and closed; anything else makes the whole
                // line unusable.
                if (j + 1 >= n || body[j + 1] != '"')
                    return false;
                const size_t close = body.find('"', j + 2);
                if (close == npos)
                    return false;
                out.append(body.substr(j, close + 1 - j));
                i = close + 1;
            }
            // The attribute may just have ended in a quote, but the ':' that follows it ends the
            // field name and must not be read as a label.
            after_closer = false;
        } else if (c == ':' && after_closer) {
            // The label runs to the next ':' or to the end of the body. If "pet" has number 7,
            // "cat":pet: becomes "cat":7: and the second ':' is copied on the next turn, because
            // after_closer is then off.
            size_t end = body.find(':', i + 1);
            if (end == npos)
                end = n;
            const string_view name = body.substr(i + 1, end - i - 1);
            out += ':';
            // A number is already a concept number; an empty label has nothing to register.
            if (name.empty() || all_digits(name))
                out.append(name);
            else
                out += std::to_string(concept_number(concepts, name, name_scratch));
            i = end;
            after_closer = false;
        } else {
            after_closer = c == ')';
            out += c;
            ++i;
        }
    }
    return true;
}

// A term list: terms separated by ",", each an optional field prefix and a quoted text;
// negative lists allow a "-" before each term. False for a malformed list.
bool read_term_list(string_view list, bool negative, d_string *terms, int32_t *count)
{
    const size_t n = list.size();
    size_t i = 0;
    // An empty list is well formed and has no terms. The MIN and NEAR branch refuses it by its
    // count; a plain line keeps it and the combination skips it.
    if (n == 0)
        return true;
    for (;;) {
        // The "-" is stepped over before start is taken, so stored negative terms do not carry it.
        if (negative && i < n && list[i] == '-')
            ++i;
        const size_t start = i;
        if (i < n && list[i] == '_') {
            ++i;
            while (i < n && list[i] != ':') {
                // A quoted part of the field prefix is jumped over whole, so a ':' inside it does
                // not end the prefix.
                if (list[i] == '"') {
                    const size_t close = list.find('"', i + 1);
                    if (close == npos)
                        return false;
                    i = close;
                }
                ++i;
            }
            if (i >= n)
                return false;
            ++i;
        }
        if (i >= n || list[i] != '"')
            return false;
        const size_t close = find_closing_quote(list, i + 1);
        if (close == npos)
            return false;
        i = close + 1;
        // Prefix and quotes are stored with the term, and the one-byte append of "" adds its NUL:
        // the list "a","b" is kept as two NUL-ended strings with count 2.
        if (memcat_d_string(terms, list.data() + start, i - start) == 0 || memcat_d_string(terms, "", 1) == 0)
            return false;
        ++*count;
        if (i == n)
            return true;
        // After a term only a "," followed by something more is accepted, so a trailing comma
        // makes the list malformed.
        if (list[i] != ',' || i + 1 == n)
            return false;
        ++i;
    }
}

}   // namespace

// The code exists because a plain ':' would end the name within the line: "a__QV_COLON__b" comes
// back as "a:b". A name without the code comes back unchanged.
string decode_name_mcatobj(string_view written)
{
    // Appended piece by piece, resuming past each code, so a code split across a decoded ':'
    // is not joined up again (and no in-place replace trips g++ 12's overlap warning at -O2).
    const string_view code = MCATOBJ_COLON_CODE;
    string name;
    name.reserve(written.size());
    size_t from = 0;
    for (size_t at = written.find(code); at != string_view::npos; at = written.find(code, from)) {
        name.append(written.substr(from, at - from)).push_back(':');
        from = at + code.size();
    }
    name.append(written.substr(from));
    return name;
}

// ---------------------------------------------------------------- life cycle

parse_mcatobj_result *init_parse_mcatobj_result()
{
    // One result can serve many lines, since each parse begins by clearing it; its strings keep
    // their buffers from line to line.
    auto *result = static_cast<parse_mcatobj_result *>(qv_alloc0(sizeof(parse_mcatobj_result)));
    if (result == nullptr)
        return nullptr;
    result->boolean_rule = init_d_string(256);
    result->min_count = init_d_string(16);
    result->near_distance = init_d_string(16);
    result->category_name = init_d_string(64);
    result->terms = init_d_string(256);
    if (result->boolean_rule == nullptr || result->min_count == nullptr || result->near_distance == nullptr ||
        result->category_name == nullptr || result->terms == nullptr) {
        free_parse_mcatobj_result(result);
        return nullptr;
    }
    return result;
}

void free_parse_mcatobj_result(parse_mcatobj_result *result)
{
    if (result == nullptr)
        return;
    free_d_string(result->boolean_rule);
    free_d_string(result->min_count);
    free_d_string(result->near_distance);
    free_d_string(result->category_name);
    free_d_string(result->terms);
    qv_free(result);
}

lineset_mcatobj *init_lineset_mcatobj()
{
    auto *set = static_cast<lineset_mcatobj *>(qv_alloc0(sizeof(lineset_mcatobj)));
    if (set == nullptr)
        return nullptr;
    set->boolean_rule = init_d_string(256);
    set->negative_terms = init_d_string(64);
    set->min_terms = init_d_string(64);
    set->min_counts = init_dd_string(8);
    set->min_term_counts = init_dl_tab(8);
    set->near_terms = init_d_string(16);
    set->near_distances = init_dd_string(8);
    set->near_term_counts = init_dl_tab(8);
    set->plain_term_counts = init_dl_tab(8);
    // Holds one d_string per plain line, owned by the set. The strings are created on demand by
    // add_lineset_mcatobj, so the table starts empty.
    set->plain_terms = init_dp_tab(8);
    if (set->boolean_rule == nullptr || set->negative_terms == nullptr || set->min_terms == nullptr ||
        set->min_counts == nullptr || set->min_term_counts == nullptr || set->near_terms == nullptr ||
        set->near_distances == nullptr || set->near_term_counts == nullptr || set->plain_term_counts == nullptr ||
        set->plain_terms == nullptr) {
        free_lineset_mcatobj(set);
        return nullptr;
    }
    return set;
}

void clear_lineset_mcatobj(lineset_mcatobj *set)
{
    set->is_boolean = 0;
    clear_d_string(set->boolean_rule);
    set->nb_negative_terms = 0;
    set->negative_length = 0;
    clear_d_string(set->negative_terms);
    // Only the count goes back to 0. The strings in plain_terms stay allocated for the next
    // category, so entries at or past nb_plain_lines hold old text and must not be read.
    set->nb_plain_lines = 0;
    set->nb_min_lines = 0;
    clear_d_string(set->min_terms);
    clear_dd_string(set->min_counts);
    clear_dl_tab(set->min_term_counts);
    set->nb_near_lines = 0;
}

void free_lineset_mcatobj(lineset_mcatobj *set)
{
    if (set == nullptr)
        return;
    free_d_string(set->boolean_rule);
    free_d_string(set->negative_terms);
    free_d_string(set->min_terms);
    rm_dd_string(set->min_counts, 0);
    free_dl_tab(set->min_term_counts);
    free_d_string(set->near_terms);
    rm_dd_string(set->near_distances, 0);
    free_dl_tab(set->near_term_counts);
    free_dl_tab(set->plain_term_counts);
    // The table can be missing when the set comes from a failed initialisation.
    if (set->plain_terms != nullptr) {
        // Walks the whole table, not just nb_plain_lines entries: after a clear the strings past
        // the count still belong to the set.
        const uint32_t size = get_size_buff_dp_tab(set->plain_terms);
        for (uint32_t k = 0; k < size; ++k)
            free_d_string(static_cast<d_string *>(get_at_dp_tab(set->plain_terms, k)));
        free_dp_tab(set->plain_terms);
    }
    qv_free(set);
}

// ---------------------------------------------------------------- parsing

static void clear_parse_mcatobj_result(parse_mcatobj_result *result)
{
    result->is_boolean = 0;
    result->is_negative = 0;
    result->is_min = 0;
    result->is_near = 0;
    result->category_id = 0;
    result->has_threshold = 0;
    result->nb_terms = 0;
    clear_d_string(result->boolean_rule);
    clear_d_string(result->min_count);
    clear_d_string(result->near_distance);
    clear_d_string(result->category_name);
    clear_d_string(result->terms);
}

// On success line holds the normalised text and result the parsed parts. On 0 line may already
// have been rewritten and result may be half filled, so result is to be used only after a 1.
int parse_mcatobj_line(parse_mcatobj_result *result, d_string *line, d_string *id_scratch, const case_mapping *cases,
                       mcat_concept_info *concepts, d_string *name_scratch, const uni_punc_mapping *punctuation)
{
    clear_parse_mcatobj_result(result);
    if (line == nullptr)
        return 0;
    // A view into line's own buffer, which is stale once the normalised text is stored back; from
    // there on the code reads text instead.
    const string_view original(get_buff_d_string(line), strlen(get_buff_d_string(line)));
    const size_t first = original.find(':');
    if (first == npos)
        return 0;
    for (size_t i = 0; i < first; ++i)
        if (!is_digit(original[i]))
            return 0;
    const size_t second = original.find(':', first + 1);
    if (second == npos)
        return 0;
    // The marker is looked for before the terms are case-folded, which would lower it.
    const bool marked = original.find(MCATOBJ_THRESHOLD_MARKER) != npos;

    string normalised;
    normalise_line(normalised, original, second, cases, punctuation);
    if (!set_d_string(line, normalised))
        return 0;
    const string_view text(normalised);
    // Looked for in both texts: folding can lower a marker that stood in a term, and the original
    // still shows it.
    result->has_threshold = marked || text.find(MCATOBJ_THRESHOLD_MARKER) != npos ? 1 : 0;

    const string_view id = text.substr(0, first);
    if (id_scratch != nullptr)
        set_d_string(id_scratch, id);
    // 64 bits leave room for one digit too many, so the range test runs before anything overflows:
    // 2147483647 is accepted and 2147483648 refused with a message.
    int64_t value = 0;
    for (char c : id) {
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) {
            QV_RAISE(QV_ERR_ERROR, id_range_text, get_buff_d_string(line));
            return 0;
        }
    }
    result->category_id = static_cast<int32_t>(value);

    // The name is decoded after both separators are found, so a decoded ':' cannot shift where the
    // body starts.
    const string name = decode_name_mcatobj(text.substr(first + 1, second - first - 1));
    if (!set_d_string(result->category_name, name))
        return 0;

    const string_view body = text.substr(second + 1);
    if (!body.empty() && body[0] == '(') {
        string rule;
        if (!rewrite_boolean(rule, body, concepts, name_scratch) || !set_d_string(result->boolean_rule, rule))
            return 0;
        result->is_boolean = 1;
        return 1;
    }
    const bool min = body.substr(0, 3) == "MIN";
    const bool near = !min && body.substr(0, 4) == "NEAR";
    if (min || near) {
        // The count (distance) text runs from the fifth character to the first ",".
        const size_t comma = body.find(',');
        if (comma == npos)
            return 0;
        // For MIN_2,"a","b" the comma is at position 5 and the count is the one character at
        // position 4, "2". With the comma at 4 or before, the count is empty; the test also keeps
        // comma - 4 from wrapping.
        const string_view count = comma > 4 ? body.substr(4, comma - 4) : string_view();
        if (!set_d_string(min ? result->min_count : result->near_distance, count))
            return 0;
        // The terms are read before NEAR is refused, so a malformed NEAR line gives 0 without the
        // message.
        if (!read_term_list(body.substr(comma + 1), false, result->terms, &result->nb_terms) ||
            result->nb_terms == 0)
            return 0;
        if (near) {
            // The combination has no form for NEAR: refuse the line aloud rather than lose it.
            result->is_near = 1;
            QV_RAISE(QV_ERR_ERROR, near_refused_text, get_buff_d_string(line));
            return 0;
        }
        result->is_min = 1;
        return 1;
    }
    // The first character decides for the whole line: -"a","b" gives two negative terms. In a line
    // that starts without "-", a later "-" makes the list malformed.
    const bool negative = !body.empty() && body[0] == '-';
    if (!read_term_list(body, negative, result->terms, &result->nb_terms))
        return 0;
    result->is_negative = negative ? 1 : 0;
    return 1;
}

int add_lineset_mcatobj(lineset_mcatobj *set, const parse_mcatobj_result *result)
{
    const string_view terms = view_of(result->terms);
    if (result->is_negative) {
        // Negative terms of all lines go into one run, because each later becomes a NOT of its own
        // and the line it came from no longer matters.
        if (memcat_d_string(set->negative_terms, terms.data(), terms.size()) == 0)
            return 0;
        set->nb_negative_terms += static_cast<uint32_t>(result->nb_terms);
        set->negative_length = static_cast<uint32_t>(last_c_d_string(set->negative_terms));
        return 1;
    }
    if (result->is_min) {
        const uint32_t k = set->nb_min_lines;
        // The end of the terms before this line, kept so that a failed addition can be cut off
        // again.
        const uint64_t kept = last_c_d_string(set->min_terms);
        if (memcat_d_string(set->min_terms, terms.data(), terms.size()) == 0 ||
            set_at_dd_string(set->min_counts, k, get_buff_d_string(result->min_count)) == 0 ||
            set_at_dl_tab(set->min_term_counts, k, result->nb_terms) == nullptr) {
            // The MIN lines' terms are read back by their counts: a half-added line would
            // shift every later one.
            set_last_char_pos_d_string(set->min_terms, kept);
            get_buff_d_string(set->min_terms)[kept] = '\0';
            return 0;
        }
        // Moved last: until then the count texts written at k are not part of the set, and the
        // next MIN line overwrites them.
        set->nb_min_lines++;
        return 1;
    }
    // The parser already returns 0 for such a line but leaves is_near set, so a caller that passes
    // the result on all the same is refused here too.
    if (result->is_near) {
        QV_RAISE(QV_ERR_ERROR, near_refused_text, get_buff_d_string(result->category_name));
        return 0;
    }
    if (result->is_boolean) {
        // Replaces an earlier Boolean rule: the last Boolean line of a category is the one that
        // stays.
        if (!set_d_string(set->boolean_rule, view_of(result->boolean_rule)))
            return 0;
        set->is_boolean = 1;
        return 1;
    }
    const uint32_t k = set->nb_plain_lines;
    // Plain lines keep separate strings because each forms its own AND group. A string left from
    // an earlier category is used again when there is one.
    auto *line_terms = static_cast<d_string *>(get_at_dp_tab(set->plain_terms, k));
    if (line_terms == nullptr) {
        line_terms = init_d_string(terms.size() + 16);
        if (line_terms == nullptr)
            return 0;
        // The set owns the string only once the table holds it; before that a failure has to
        // release it here.
        if (call_set_at_dp_tab(set->plain_terms, k, line_terms) == nullptr) {
            free_d_string(line_terms);
            return 0;
        }
    }
    if (!set_d_string(line_terms, terms) || set_at_dl_tab(set->plain_term_counts, k, result->nb_terms) == nullptr)
        return 0;
    set->nb_plain_lines++;
    return 1;
}

// ---------------------------------------------------------------- combination

namespace {

// The "@" that asks for a word's forms: one followed by the closing quote, a blank, or a
// noun or verb tag; npos when the term text has none.
size_t find_stem_marker(string_view text)
{
    // "run@", "run@ fast" and "run@V" have a marker, "a@b" has none. An "@" at the very end
    // counts, as if the closing quote followed.
    for (size_t k = text.find('@'); k != npos; k = text.find('@', k + 1)) {
        const char after = k + 1 < text.size() ? text[k + 1] : '"';
        if (after == '"' || after == ' ' || after == 'N' || after == 'V')
            return k;
    }
    return npos;
}

// Count NUL-ended terms of a buffer, joined by separator.
void append_terms(string &out, const char *terms, uint32_t count, const char *separator)
{
    for (uint32_t k = 0; k < count; ++k) {
        if (k > 0)
            out += separator;
        // Each term ends at its NUL and the next begins right after it. The pointer is a copy, so
        // the caller has to step over the terms itself.
        out += terms;
        terms += strlen(terms) + 1;
    }
}

}   // namespace

// The result is 0 with an empty rule when the category has no positive line, and 0 too when memory
// runs out. The flag can become 1 only for a Boolean rule.
int combine_lineset_mcatobj(d_string *rule, const lineset_mcatobj *set, int *macro_flag)
{
    *macro_flag = 0;
    clear_d_string(rule);
    // A Boolean rule stands alone: plain, MIN and negative lines collected for the same category
    // are not added to it.
    if (set->is_boolean) {
        const string_view text = view_of(set->boolean_rule);
        *macro_flag = text.find("_tmac:\"@") != npos ? 1 : 0;
        return set_d_string(rule, text) ? 1 : 0;
    }
    // A plain line without terms (an empty body) contributes nothing: an empty operand
    // would make the rule unreadable.
    string plain;
    uint32_t p = 0;
    // Describes the last plain line that had terms, and is read only when there is exactly one
    // such line.
    uint32_t single_terms = 0;
    for (uint32_t k = 0; k < set->nb_plain_lines; ++k) {
        const auto count = static_cast<uint32_t>(get_at_dl_tab(set->plain_term_counts, k));
        if (count == 0)
            continue;
        const char *terms = get_buff_d_string(static_cast<d_string *>(get_at_dp_tab(set->plain_terms, k)));
        if (p++ > 0)
            plain += ',';
        // A single term stays bare and several become one group: the lines "a","b" and "c" give
        // (AND,"a","b"),"c".
        if (count == 1) {
            single_terms = 1;
            plain += terms;
        } else {
            single_terms = 0;
            plain += "(AND,";
            append_terms(plain, terms, count, ",");
            plain += ')';
        }
    }
    const uint32_t m = set->nb_min_lines;
    string mins;
    const char *min_terms = get_buff_d_string(set->min_terms);
    for (uint32_t j = 0; j < m; ++j) {
        const auto count = static_cast<uint32_t>(get_at_dl_tab(set->min_term_counts, j));
        const char *min_count = get_at_dd_string(set->min_counts, j);
        if (j > 0)
            mins += ',';
        // Count 2 with three terms gives (MIN_2,"a","b","c").
        mins += "(MIN_";
        mins += min_count != nullptr ? min_count : "";
        mins += ',';
        append_terms(mins, min_terms, count, ",");
        mins += ')';
        // Moves on to the terms of the next MIN line, which lie in the same buffer. This works
        // only as long as the counts add up to the terms stored.
        for (uint32_t k = 0; k < count; ++k)
            min_terms += strlen(min_terms) + 1;
    }
    const uint32_t q = set->nb_negative_terms;
    string nots;
    const char *negative = get_buff_d_string(set->negative_terms);
    for (uint32_t k = 0; k < q; ++k) {
        if (k > 0)
            nots += ',';
        nots += "(NOT,";
        nots += negative;
        nots += ')';
        negative += strlen(negative) + 1;
    }

    // The positive part: what the category's lines ask for before any NOT.
    string positive;
    // With NOT lines alone there is nothing to match positively, so no rule is made.
    if (p == 0 && m == 0)
        return 0;
    // One MIN group is a rule by itself and several need an OR. A lone plain term is wrapped as
    // (OR,"c") so that the rule starts with an operator, while an AND group already does.
    if (p == 0)
        positive = m == 1 ? mins : "(OR," + mins + ")";
    else if (p == 1 && m == 0)
        positive = single_terms ? "(OR," + plain + ")" : plain;
    else
        positive = "(OR," + plain + (m > 0 ? "," + mins : string()) + ")";

    // Without plain lines the NOT items come first, else after the positive part.
    string out;
    // With the plain line "c" and the negative term "d" the rule is (AND,"c",(NOT,"d")): the term
    // goes straight into the AND, without the OR it would get on its own.
    if (q == 0)
        out = positive;
    else if (p == 0)
        out = "(AND," + nots + "," + positive + ")";
    else if (m == 0 && p == 1)
        out = "(AND," + plain + "," + nots + ")";
    else
        out = "(AND," + positive + "," + nots + ")";
    return set_d_string(rule, out) ? 1 : 0;
}

// ---------------------------------------------------------------- language expansion

uint64_t read_field_string_mcatobj(d_string *field, d_string *rest, const char *text, int *boundaries, int *stemming)
{
    *boundaries = 0;
    *stemming = 0;
    const string_view s(text);
    const size_t n = s.size();
    // The return value is the number of characters used up, and 0 means that the text is no
    // complete field term. The caller then copies the text as it stands.
    if (n == 0 || s[0] != '_')
        return 0;
    size_t i = 1;
    // Inside "[...]" an "=" is part of a path condition and does not end the field name.
    bool bracket = false;
    while (i < n) {
        const char c = s[i];
        if (c == '\\') {
            size_t j = i + 1;
            while (j < n && s[j] != '=' && s[j] != ':' && s[j] != '<' && s[j] != '>' && s[j] != ',' && s[j] != ')')
                ++j;
            // An attribute's quoted value is skipped whole, so a ':' or "," in it does not end the
            // field.
            if (j + 1 < n && s[j] == '=' && s[j + 1] == '"') {
                const size_t close = s.find('"', j + 2);
                if (close == npos)
                    return 0;
                i = close + 1;
            } else {
                i = j;
            }
            continue;
        }
        if (c == ':' || c == '<' || c == '>' || (c == '=' && !bracket))
            break;
        // A "," or ")" before any separator means that this "_" did not begin a field term.
        if (c == ',' || c == ')')
            return 0;
        if (c == '"') {
            const size_t close = s.find('"', i + 1);
            if (close == npos)
                return 0;
            i = close + 1;
            continue;
        }
        if (c == '[' || c == ']')
            bracket = c == '[';
        ++i;
    }
    if (i >= n || !set_d_string(field, s.substr(0, i)))
        return 0;
    const char c = s[i];
    const char next = i + 1 < n ? s[i + 1] : '\0';
    if (c == ':') {
        // For _title:1 the field is "_title", the rest ":1", and 8 characters are used.
        if (next == '1' || next == '0')
            return set_d_string(rest, s.substr(i, 2)) ? i + 2 : 0;
        if (next != '"')
            return 0;
        const size_t close = find_closing_quote(s, i + 2);
        if (close == npos)
            return 0;
        const string_view quoted_text = s.substr(i + 2, close - i - 2);
        // A text holding "_L" gets neither flag, so the caller passes it on as written.
        if (quoted_text.find("_L") == npos) {
            *boundaries = quoted_text.find_first_of("^$") != npos ? 1 : 0;
            *stemming = find_stem_marker(quoted_text) != npos ? 1 : 0;
        }
        return set_d_string(rest, s.substr(i, close + 1 - i)) ? close + 1 : 0;
    }
    if (c == '=') {
        if (next != '"')
            return 0;
        const size_t close = find_closing_quote(s, i + 2);
        if (close == npos)
            return 0;
        // Equality is expressed as a term anchored at both ends: _title="cat" gives a rest with
        // "cat" between the two anchors. Both flags stay 0, as the anchors are already in place.
        // The length returned is that of the source text, not of the longer rest.
        string whole = ":\"";
        whole += start_anchor;
        whole += s.substr(i + 2, close - i - 2);
        whole += end_anchor;
        whole += '"';
        return set_d_string(rest, whole) ? close + 1 : 0;
    }
    // A comparison runs to the next "," or ")": _price>10 gives the field "_price" and the rest
    // ">10".
    size_t end = i + 1;
    while (end < n && s[end] != ',' && s[end] != ')')
        ++end;
    return set_d_string(rest, s.substr(i, end - i)) ? end : 0;
}

int expand_boundaries_mcatobj(d_string *out, const char *quoted, uint64_t length)
{
    const string_view s(quoted, length);
    string result;
    size_t i = 0;
    if (!s.empty() && s[0] == '"') {
        result += '"';
        i = 1;
        // "^" counts as an anchor only directly after the opening quote; anywhere else it is
        // copied.
        if (i < s.size() && s[i] == '^') {
            result += start_anchor;
            ++i;
        }
    }
    for (; i < s.size(); ++i) {
        // A "$" is an anchor right before the closing quote or before a "_" suffix, so in "cat$_C"
        // the anchor goes between the word and "_C".
        const bool last_quote = i + 1 == s.size() - 1 && s.back() == '"';
        if (s[i] == '$' && i + 1 < s.size() && (s[i + 1] == '_' || last_quote))
            result += end_anchor;
        else
            result += s[i];
    }
    return set_d_string(out, result) ? 1 : 0;
}

int expand_stemming_mcatobj(d_string *out, const char *field, uint64_t field_length, const char *quoted,
                            uint64_t quoted_length, const language_pkg *pkg, language_pkg_context *context,
                            language_pkg_mem_engine *engine, d_string *forms)
{
    const string_view f(field, field_length);
    const string_view s(quoted, quoted_length);
    // The text between the quotes.
    const string_view text = s.size() >= 2 ? s.substr(1, s.size() - 2) : string_view();
    const size_t at = find_stem_marker(text);
    // The word begins after the last blank before the "@". The start anchor ends in a blank, so
    // once the boundaries are expanded it stays outside the word.
    const size_t blank = at == npos ? npos : text.rfind(' ', at == 0 ? 0 : at - 1);
    const size_t word_start = blank == npos || blank >= at ? 0 : blank + 1;
    // The unchanged term, returned when there is no word to inflect.
    string plain(f);
    plain += ':';
    plain += s;
    // A macro reference begins with "@" and is never a word to inflect.
    if (at == npos || at == word_start || text[0] == '@')
        return set_d_string(out, plain) ? 1 : 0;
    size_t tag_end = text.find(' ', at + 1);
    if (tag_end == npos)
        tag_end = text.size();
    const string_view tag = text.substr(at + 1, tag_end - at - 1);
    if (context != nullptr) {
        // Set for each term, so the tag of an earlier term does not carry over to one without a
        // tag. Only the first letter of the tag is passed on.
        context->use_tag_initial = !tag.empty() && (tag[0] == 'N' || tag[0] == 'V') ? 1 : 0;
        if (context->use_tag_initial)
            context->tag_initial = tag[0];
    }
    const string word(text.substr(word_start, at - word_start));
    clear_d_string(forms);
    const uint32_t count = generate_morpho_equivalent_language_pkg(forms, word.c_str(), context, pkg, engine);
    // Puts a form in place of word and tag and repeats the rest of the term. In "big cat@N food"
    // the word starts at 4, the "@" is at 7 and the tag ends at 9, so "cats" gives "big cats
    // food".
    auto term_with = [&](string_view form) {
        string term(f);
        term += ":\"";
        term += text.substr(0, word_start);
        term += form;
        term += text.substr(tag_end);
        term += '"';
        return term;
    };
    // With one form or none the "@" tag is still taken out: left in, the term would be
    // looked for with its tag and never match.
    if (count < 2) {
        const string_view form = count == 1 ? string_view(get_buff_d_string(forms)) : string_view(word);
        return set_d_string(out, term_with(form)) ? 1 : 0;
    }
    // Each form becomes a complete term with its own field: for "cat" and "cats" the result is
    // (OR,_title:"cat",_title:"cats").
    string result = "(OR,";
    const char *form = get_buff_d_string(forms);
    for (uint32_t k = 0; k < count; ++k) {
        if (k > 0)
            result += ',';
        result += term_with(form);
        form += strlen(form) + 1;
    }
    result += ')';
    return set_d_string(out, result) ? 1 : 0;
}

int expand_macros_mcatobj(d_string *out, const char *line, const language_pkg *pkg, language_pkg_context *context,
                          language_pkg_mem_engine *engine, dt_engine *pool)
{
    clear_d_string(out);
    const string_view s(line);
    // Id and name are copied as they are, so a "_" or "(" in a category name is not read as part
    // of a rule.
    const size_t first = s.find(':');
    const size_t second = first == npos ? npos : s.find(':', first + 1);
    if (second == npos)
        return set_d_string(out, s) ? 1 : 0;
    // The four work strings come from the pool when one is given and are otherwise made here; at
    // the end they go back the same way, also after a failure.
    d_string *field = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(32);
    d_string *rest = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(64);
    d_string *step = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(64);
    d_string *forms = pool != nullptr ? get_ds_dt_engine(pool) : init_d_string(64);
    string result(s.substr(0, second + 1));
    bool ok = field != nullptr && rest != nullptr && step != nullptr && forms != nullptr;
    const size_t n = s.size();
    for (size_t i = second + 1; ok && i < n;) {
        const char c = s[i];
        if (c == '(' || c == ')' || c == ',') {
            result += c;
            ++i;
            continue;
        }
        int boundaries = 0, stemming = 0;
        // Only a "_" can begin a field term. used counts characters of the line, whatever the
        // length of the text written for them.
        const uint64_t used = c == '_' ? read_field_string_mcatobj(field, rest, line + i, &boundaries, &stemming) : 0;
        if (used == 0) {
            // Anything else runs to the next "," outside quotes.
            size_t j = i;
            while (j < n && s[j] != ',') {
                if (s[j] == '"') {
                    // Quoted text is jumped over so that a comma inside a term does not end the
                    // run. The run takes at least one character, as c is not a comma here, so the
                    // loop moves on.
                    const size_t close = find_closing_quote(s, j + 1);
                    j = close == npos ? n : close + 1;
                } else {
                    ++j;
                }
            }
            result += s.substr(i, j - i);
            i = j;
            continue;
        }
        string_view term = view_of(rest);
        if (boundaries || stemming) {
            // rest is ':' and the quoted text.
            ok = expand_boundaries_mcatobj(step, term.data() + 1, term.size() - 1) == 1;
            if (ok && stemming) {
                // rest is reused for the output, so term, a view into it, is not to be read after
                // this call. The field is not added here because the expansion already writes it
                // before each form.
                ok = expand_stemming_mcatobj(rest, get_buff_d_string(field), last_c_d_string(field),
                                             get_buff_d_string(step), last_c_d_string(step), pkg, context, engine,
                                             forms) == 1;
                if (ok)
                    result += view_of(rest);
            } else if (ok) {
                result += view_of(field);
                result += ':';
                result += view_of(step);
            }
        } else {
            result += view_of(field);
            result += term;
        }
        i += used;
    }
    // out was cleared at the start and is written only here, so a failed expansion leaves it empty
    // and not half rewritten.
    if (ok)
        ok = set_d_string(out, result);
    for (d_string *scratch : {field, rest, step, forms}) {
        if (pool != nullptr)
            release_ds_dt_engine(pool, scratch);
        else
            free_d_string(scratch);
    }
    return ok ? 1 : 0;
}
