// li_rule_file: the rule section of a rule project, one builder call per line.
#include "qvkowa/li_build/li_rule_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li_build.li_rule_file";

// strncmp stops at the end of the shorter string, so a line shorter than the prefix is refused
// without reading past its end.
bool starts_with(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The line kinds, tested in this order: the first prefix the line begins with decides.
enum class line_kind {
    rule, classifier, regex, sequence, predicate_rule, sequence_uniq, predicate_rule_uniq, definition,
    contextual, concept_rule, remove_item, no_break, plio_exec, priority, enable, case_insensitive,
    export_token_type, fullpath, concept_template, activate,
};

struct kind_prefix {
    std::string_view prefix;
    line_kind kind;
};

// Entries without a colon (C_CONCEPT, CONCEPT_RULE, REMOVE_ITEM) also match a line where an
// options block follows the keyword, as in "CONCEPT_RULE[...]:". The colon in "CONCEPT:" keeps
// that entry from catching CONCEPT_RULE and CONCEPT_TEMPLATE lines, and the one in "SEQUENCE:"
// keeps SEQUENCE_UNIQ for its own entry. A new keyword that begins with an existing prefix must
// stand before it.
constexpr kind_prefix kPrefixes[] = {
    {"RULE:", line_kind::rule},
    {"CLASSIFIER:", line_kind::classifier},
    {"REGEX:", line_kind::regex},
    {"SEQUENCE:", line_kind::sequence},
    {"PREDICATE_RULE:", line_kind::predicate_rule},
    {"SEQUENCE_UNIQ:", line_kind::sequence_uniq},
    {"PREDICATE_RULE_UNIQ:", line_kind::predicate_rule_uniq},
    {"CONCEPT:", line_kind::definition},
    {"C_CONCEPT", line_kind::contextual},
    {"CONCEPT_RULE", line_kind::concept_rule},
    {"REMOVE_ITEM", line_kind::remove_item},
    {"NO_BREAK:", line_kind::no_break},
    {"PLIO_EXEC:", line_kind::plio_exec},
    {"PRIORITY:", line_kind::priority},
    {"ENABLE:", line_kind::enable},
    {"CASE_INSENSITIVE_MATCH:", line_kind::case_insensitive},
    {"EXPORT_TOKEN_TYPE:", line_kind::export_token_type},
    {"FULLPATH:", line_kind::fullpath},
    {"CONCEPT_TEMPLATE:", line_kind::concept_template},
    {"ACTIVATE:", line_kind::activate},
};

// The result points into the static table, so callers may keep it and read the prefix length from
// it; null means no keyword matched.
const kind_prefix *find_kind(const char *line)
{
    for (const kind_prefix &k : kPrefixes)
        if (std::strncmp(line, k.prefix.data(), k.prefix.size()) == 0)
            return &k;
    return nullptr;
}

// Lines whose rule texts hold quoted literals, where "#" may be a character of the text.
bool quote_aware(const char *line)
{
    // Each prefix tested here ends in a colon. strip_comment relies on that: its search for the
    // first colon of a quote-aware line cannot come back null.
    return starts_with(line, "CONCEPT_RULE:") || starts_with(line, "PREDICATE_RULE:") ||
           starts_with(line, "REMOVE_ITEM:") || starts_with(line, "PREDICATE_RULE_UNIQ:");
}

// Copies character by character until an unescaped "#". For CONCEPT_RULE:A:"#x" # note the first
// "#" lies between quotes and is kept, the second ends the copy, and the blank before it stays in
// out.
void strip_comment(std::string &out, const char *line)
{
    out.clear();
    // An empty line has to leave here: the copy below takes at least one character and then steps
    // past it, which would run beyond the terminator.
    if (line[0] == 0 || line[0] == '#')
        return;
    const bool quotes = quote_aware(line);
    // The keyword and the character where examining starts (the colon of a quote-aware
    // line, else the line's first character) are copied as they stand.
    const char *p = quotes ? std::strchr(line, ':') : line;
    // At least one character is consumed before the loop starts, so p[-1] in the quote test is
    // always a character of the line.
    out.append(line, static_cast<size_t>(p - line) + 1);
    bool quoted = false;
    for (p++; *p != 0; p++) {
        // This is tested ahead of the quote state, so an escaped "#" loses its backslash inside
        // quotes too. The extra step skips the backslash and the loop's own step skips the "#".
        if (p[0] == '\\' && p[1] == '#') {
            out.push_back('#');
            p++;
            continue;
        }
        // A quote right after a backslash does not open or close a literal. Both characters are
        // still copied, because only the "#" escape is resolved here.
        if (p[0] == '"' && quotes && p[-1] != '\\')
            quoted = !quoted;
        else if (p[0] == '#' && !quoted)
            return;
        out.push_back(*p);
    }
}

// Concept-line fields; text points into line. On false the outputs mean nothing.
bool split_concept(const char *line, std::string &name, std::string &options, const char *&text)
{
    const char *p = line + std::strcspn(line, ":[");
    if (*p == ':') {
        // options takes the whole remainder, name and text included, because the priority prefix
        // dropped from text below must still be found there.
        options.assign(p + 1);
        p++;
    } else if (*p == '[') {
        options.assign(p);
        const char *close = std::strchr(p, ']');
        // With nothing behind the bracket, close + 2 would point past the terminator.
        if (close == nullptr || close[1] == 0)
            return false;
        p = close + 2;   // the block's "]" and the colon after it
    } else {
        return false;
    }
    const char *colon = std::strchr(p, ':');
    if (colon == nullptr)
        return false;
    name.assign(p, static_cast<size_t>(colon - p));
    text = colon + 1;
    if (starts_with(text, "PRIORITY=")) {
        const char *after = std::strchr(text, ':');
        // A priority with no colon after it leaves text at the terminator: an empty text, not a
        // failure.
        text = after != nullptr ? after + 1 : text + std::strlen(text);
    }
    return true;
}

// Predicate-line fields after the prefix. args gets every argument as written.
bool split_predicate(const char *cursor, std::string &name, std::vector<std::string> &args, const char *&text)
{
    args.clear();
    // Stopping at a colon as well keeps a parenthesis inside the rule text from being taken for
    // the argument list.
    const char *open = cursor + std::strcspn(cursor, ":(");
    if (*open != '(')
        return false;
    name.assign(cursor, static_cast<size_t>(open - cursor));
    const char *p = open + 1;
    if (*p != ')') {
        for (;;) {
            // strcspn also stops at the terminator, so an unclosed list leaves the loop there and
            // fails the test for ")" below.
            const size_t n = std::strcspn(p, ",)");
            args.emplace_back(p, n);
            p += n;
            if (*p != ',')
                break;
            p++;
        }
    }
    if (p[0] != ')' || p[1] != ':')
        return false;
    text = p + 2;
    return true;
}

// KEY:CONCEPT:[OPTION]:_FIELD:ENTRY -> FIELD and KEY:CONCEPT:[OPTION]:ENTRY.
bool split_field_line(const char *line, std::string &field, std::string &rest)
{
    const char *p = nullptr;
    if (starts_with(line, "CLASSIFIER:"))
        p = line + 11;
    else if (starts_with(line, "REGEX:"))
        p = line + 6;
    else
        return false;
    const char *colon = std::strchr(p, ':');
    if (colon == nullptr || colon == p)
        return false;
    p = colon + 1;
    // A bracket with any other beginning is not skipped; it then fails the underscore test, and
    // the line counts as an ordinary entry.
    if (starts_with(p, "[export=") || starts_with(p, "[coref=")) {
        const char *close = std::strchr(p, ']');
        if (close == nullptr || close[1] != ':')
            return false;
        p = close + 2;
    }
    if (p[0] != '_')
        return false;
    const char *field_start = p + 1;
    const char *field_end = std::strchr(field_start, ':');
    if (field_end == nullptr || field_end == field_start || field_end[1] == 0)
        return false;
    // A blank before the colon means the underscore belongs to the entry: REGEX:K:_a b:c is not a
    // field line.
    for (const char *f = field_start; f < field_end; f++)
        if (is_blank(*f))
            return false;
    field.assign(field_start, static_cast<size_t>(field_end - field_start));
    rest.assign(line, static_cast<size_t>(p - line));
    rest.append(field_end + 1);
    return true;
}

// A whole decimal number (optional sign) that fits an int32, up to end or the end of text.
// Blanks around it are allowed: a comment after the number leaves some behind.
bool read_decimal(const char *start, const char *end, int32_t &value)
{
    const std::string digits(start, end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start));
    if (digits.empty())
        return false;
    char *stop = nullptr;
    // strtoll reports overflow through errno but does not clear it on success, so an earlier error
    // would otherwise make a good number fail.
    errno = 0;
    const long long v = std::strtoll(digits.c_str(), &stop, 10);
    if (stop == digits.c_str() || errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    while (is_blank(*stop))
        stop++;
    if (*stop != 0)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Scratch of one reading, reused from line to line. A line that would declare an empty
// name is skipped: the trigger alphabet gives "" letter 0, an operation code.
struct rule_reader {
    // builder, engine and path are borrowed: the caller keeps them alive as long as the reader.
    // Only the three d_string buffers are owned and freed here.
    li_builder *builder;
    li_builder_engine *engine;
    const char *path;
    // line holds the comment-free text that handle and its helpers point into, so it must not
    // change until the line's builder call has returned.
    std::string line, name, options, field, rest;
    std::vector<std::string> args;
    std::vector<const char *> arg_pointers;
    d_string *rewritten = nullptr;
    d_string *key = nullptr;
    d_string *value = nullptr;

    rule_reader(li_builder *b, li_builder_engine *e, const char *p) : builder(b), engine(e), path(p) {}
    ~rule_reader()
    {
        free_d_string(rewritten);
        free_d_string(key);
        free_d_string(value);
    }
    // A copy would hold the same d_string pointers and free them a second time.
    rule_reader(const rule_reader &) = delete;
    rule_reader &operator=(const rule_reader &) = delete;

    // Creates the buffer at first use and keeps it for later lines. The result is null when it
    // could not be created, so callers test it.
    d_string *scratch(d_string *&s)
    {
        if (s == nullptr)
            s = init_d_string(100);
        return s;
    }

    // The NOT groups of a rule line rewritten to generated concept names; the line itself
    // when that could not be done.
    const char *rewrite_not(const char *text)
    {
        d_string *out = scratch(rewritten);
        if (out == nullptr || parse_for_not_op_line_li_builder(builder, out, text, engine) == 0)
            return text;
        return get_buff_d_string(out);
    }

    int classifier_line(const char *text)
    {
        // The field form is tried first and settles the matter: once it matches, the line is not
        // also parsed as an ordinary entry, even if the builder call returns 0.
        if (split_field_line(text, field, rest))
            return add_field_based_classfiers_li_builder(builder, path, field.c_str(), rest.c_str(), engine) != 0;
        int32_t kind = 0;
        d_string *k = scratch(key), *v = scratch(value);
        if (k == nullptr || v == nullptr || builder->classifier == nullptr)
            return 0;
        if (parse_conf_file_line_li_classifier(&kind, k, v, text) == 0)
            return 0;
        // The adders cut the entry in place: value is our own copy.
        if (kind == 1)
            return add_classifier_entry_li_classifier_builder(builder->classifier, get_buff_d_string(k),
                                                              get_buff_d_string(v)) != 0;
        if (kind == 2)
            return add_regex_entry_li_classifier_builder(builder->classifier, get_buff_d_string(k),
                                                         get_buff_d_string(v)) != 0;
        return 0;
    }

    // The rewrite gets the whole line, keyword included, and the prefix is skipped afterwards. The
    // rewritten text must therefore begin with the same keyword for text + prefix to land on the
    // name.
    int predicate_line(const char *text, size_t prefix, int rule_flag, int unique_flag)
    {
        if (rule_flag != 0)
            text = rewrite_not(text);
        const char *body = nullptr;
        if (!split_predicate(text + prefix, name, args, body) || name.empty())
            return 0;
        arg_pointers.clear();
        // Pointers are collected only once args is complete, since growing the vector could move
        // the strings and leave earlier pointers dangling.
        for (const std::string &a : args)
            arg_pointers.push_back(a.c_str());
        return add_predicate_sequence_li_builder(builder, name.c_str(), static_cast<uint32_t>(args.size()),
                                                 arg_pointers.data(), body, rule_flag, unique_flag) != 0;
    }

    int concept_line(const char *text, uint32_t type)
    {
        // Only CONCEPT_RULE lines go through the NOT rewrite here; definitions, contextual
        // concepts and REMOVE_ITEM lines pass their text on as written.
        if (type == LI_CONCEPT_RULE)
            text = rewrite_not(text);
        const char *body = nullptr;
        if (!split_concept(text, name, options, body) || name.empty())
            return 0;
        return add_concept_li_builder(builder, name.c_str(), body, options.c_str(), type) != 0;
    }

    // The comment is removed before the keyword is looked up, and every pointer used below is into
    // that stripped copy, not into raw. Returns 1 only when the builder call reports success.
    int handle(const char *raw)
    {
        if (raw[0] == 0 || raw[0] == '#')
            return 0;
        strip_comment(line, raw);
        const char *text = line.c_str();
        const kind_prefix *k = find_kind(text);
        if (k == nullptr)
            return 0;
        const char *after = text + k->prefix.size();
        switch (k->kind) {
        // RULE: is in the table so that the line counts as a rule keyword, but it makes no builder
        // call.
        case line_kind::rule:
            return 0;
        case line_kind::classifier:
        case line_kind::regex:
            return classifier_line(text);
        case line_kind::sequence:
            return predicate_line(text, k->prefix.size(), 0, 0);
        case line_kind::predicate_rule:
            return predicate_line(text, k->prefix.size(), 1, 0);
        case line_kind::sequence_uniq:
            return predicate_line(text, k->prefix.size(), 0, 1);
        case line_kind::predicate_rule_uniq:
            return predicate_line(text, k->prefix.size(), 1, 1);
        case line_kind::definition:
            return concept_line(text, LI_CONCEPT_DEFINITION);
        case line_kind::contextual:
            return concept_line(text, LI_CONCEPT_CONTEXTUAL);
        case line_kind::concept_rule:
            return concept_line(text, LI_CONCEPT_RULE);
        case line_kind::remove_item:
            return concept_line(text, LI_CONCEPT_REMOVE);
        case line_kind::no_break:
            return add_no_break_li_builder(builder, after) != 0;
        case line_kind::plio_exec: {
            const char *colon = std::strchr(after, ':');
            if (colon == nullptr)
                return 0;
            // The name ends at the first colon; later colons stay in the text handed over as the
            // program.
            name.assign(after, static_cast<size_t>(colon - after));
            return add_plio_exec_li_builder(builder, name.c_str(), colon + 1) != 0;
        }
        case line_kind::priority: {
            const char *colon = std::strchr(after, ':');
            int32_t value = 0;
            // The number is last on this line, as in PRIORITY:A:12, so it is read to the end of
            // the text.
            if (colon == nullptr || !read_decimal(colon + 1, nullptr, value))
                return 0;
            name.assign(after, static_cast<size_t>(colon - after));
            return set_priority_val_li_builder(builder, name.c_str(), value) != 0;
        }
        case line_kind::enable:
            return set_concept_enable_output_li_builder(builder, after, 1) != 0;
        case line_kind::case_insensitive:
            return after[0] != 0 && set_cis_match_concept_li_builder(builder, after) != 0;
        case line_kind::export_token_type: {
            const char *colon = std::strchr(after, ':');
            int32_t value = 0;
            // Here the number comes first, as in EXPORT_TOKEN_TYPE:5:A. Negative values are
            // refused because the cast below would turn -1 into 4294967295.
            if (colon == nullptr || !read_decimal(after, colon, value) || value < 0 || colon[1] == 0)
                return 0;
            return set_export_token_type_li_builder(builder, colon + 1, static_cast<uint32_t>(value)) != 0;
        }
        case line_kind::fullpath:
            return add_fullpath_li_builder(builder, after) != 0;
        case line_kind::concept_template:
            return add_concept_template_li_builder(builder, after) != 0;
        case line_kind::activate:
            return add_activate_template_li_builder(builder, after, engine) != 0;
        }
        return 0;
    }
};

}  // namespace

int read_rules_li_builder(FILE *file, const char *rule_path, li_builder *builder, li_builder_engine *engine)
{
    if (file == nullptr || builder == nullptr)
        return 0;
    // One reader serves the whole file, so its buffers are reused. The result of each line is
    // ignored: a skipped line does not stop the reading or change the return value.
    rule_reader reader(builder, engine, rule_path);
    line_reader lines(file);
    while (lines.next())
        reader.handle(lines.text());
    // A stream that failed part-way would otherwise build a rule set silently missing rules.
    if (std::ferror(file) != 0) {
        // Lines read before the failure have already reached the builder and are not taken back.
        QV_RAISE_AT(kModule, __LINE__, "read_rules_li_builder", "Unable to read the rule file %s\n",
                    rule_path != nullptr ? rule_path : "");
        return 0;
    }
    return 1;
}

int read_rule_line_li_builder(const char *line, const char *rule_path, li_builder *builder, li_builder_engine *engine)
{
    if (line == nullptr || builder == nullptr)
        return 0;
    rule_reader reader(builder, engine, rule_path);
    return reader.handle(line);
}

// A null line gives an empty out and still returns 1; only a null out returns 0.
int update_rule_comments_li_builder(d_string *out, const char *line)
{
    if (out == nullptr)
        return 0;
    std::string text;
    if (line != nullptr)
        strip_comment(text, line);
    strcpy_d_string(out, text.c_str());
    return 1;
}

// Splits into local strings and copies out only after success, which keeps the outputs and the
// cursor unchanged on failure. name and options may be null when not wanted. The new cursor points
// into the caller's own text, so it lives as long as that text.
int parse_concept_li(d_string *name, const char **cursor, d_string *options)
{
    if (cursor == nullptr || *cursor == nullptr)
        return 0;
    std::string n, o;
    const char *text = nullptr;
    if (!split_concept(*cursor, n, o, text))
        return 0;
    if (name != nullptr)
        strcpy_d_string(name, n.c_str());
    if (options != nullptr)
        strcpy_d_string(options, o.c_str());
    *cursor = text;
    return 1;
}

int parse_predicate_sequence_li(d_string *name, uint32_t *nb_args, d_strings *args, const char **cursor)
{
    if (cursor == nullptr || *cursor == nullptr)
        return 0;
    std::string n;
    std::vector<std::string> list;
    const char *text = nullptr;
    if (!split_predicate(*cursor, n, list, text))
        return 0;
    if (name != nullptr)
        strcpy_d_string(name, n.c_str());
    if (args != nullptr) {
        clear_d_strings(args);
        for (const std::string &a : list)
            d_strings_add_str_with_length(args, a.c_str(), static_cast<uint32_t>(a.size()));
    }
    // Counted from the local list, so a caller may ask for the number alone and pass null for
    // args.
    if (nb_args != nullptr)
        *nb_args = static_cast<uint32_t>(list.size());
    *cursor = text;
    return 1;
}

int parse_fieldname_line_li_builder(d_string *field, d_string *line_out, const char *line)
{
    if (line == nullptr)
        return 0;
    std::string f, rest;
    if (!split_field_line(line, f, rest))
        return 0;
    if (field != nullptr)
        strcpy_d_string(field, f.c_str());
    if (line_out != nullptr)
        strcpy_d_string(line_out, rest.c_str());
    return 1;
}

int starts_with_rule_keyword_li_builder(const char *line)
{
    return line != nullptr && find_kind(line) != nullptr ? 1 : 0;
}
