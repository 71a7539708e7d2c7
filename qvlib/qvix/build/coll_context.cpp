// Collection configuration: the fields-file reader, its write-back, the state-file image
// and the accessors the collections and documents use.
#include "qvix/build/coll_context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvix/index/field_mapping.h"
#include "qvix/build/ig_doc.h"
#include "qvix/build/preprocessor_plugin.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_error_log.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_fatal.h"

namespace {

// The opening quote is part of the mark, so a field followed by ;DEFAULT= without a quote has no
// default. The parsers below find the text right after the mark by adding its length, 9.
constexpr const char kDefaultMark[] = "DEFAULT=\"";   // after the ";" of a field with a default
constexpr size_t kDefaultMarkLength = sizeof kDefaultMark - 1;

// Matches at the start of the line only and writes rest only on a match, so a chain of calls can
// share one rest. The colon belongs to the prefix, which keeps "auth:" from matching an
// "authtype:" line whatever the order of the tests.
bool starts_with(const std::string &line, const char *prefix, std::string *rest)
{
    const size_t n = std::strlen(prefix);
    if (line.compare(0, n, prefix) != 0)
        return false;
    *rest = line.substr(n);
    return true;
}

// NAME[;DEFAULT="TEXT"] of the bol: and info: lines. TEXT runs to the next double quote or
// the end of the line.
coll_named_field named_field(const std::string &rest)
{
    coll_named_field field;
    const size_t semicolon = rest.find(';');
    field.name = rest.substr(0, semicolon);
    // A ";" at the very end of the line is fine here: compare accepts a start equal to the size
    // and finds nothing to match. A ";" with other text after it still ends the name, and that
    // text is dropped.
    if (semicolon != std::string::npos && rest.compare(semicolon + 1, kDefaultMarkLength, kDefaultMark) == 0) {
        const size_t start = semicolon + 1 + kDefaultMarkLength;
        field.has_default = true;
        // For title;DEFAULT="none" the semicolon is at 5, start is 5+1+9 = 15 and the closing
        // quote is at 19, so 4 characters are taken. Without a closing quote find gives npos, the
        // count becomes huge and substr cuts it at the end of the line.
        field.default_text = rest.substr(start, rest.find('"', start) - start);
    }
    return field;
}

// TYPE:FIELD... of the std: and tqx: lines. A line without its second colon still takes a
// type number, with no name and no fields. In a std: list a ";" not followed by DEFAULT="
// is read as a plain separator, so the defaults of later fields keep their places.
coll_std_type std_type(const std::string &rest, bool line_type)
{
    coll_std_type type;
    type.line_type = line_type;
    const size_t colon = rest.find(':');
    if (colon == std::string::npos)
        return type;
    type.name = rest.substr(0, colon);
    size_t pos = colon + 1;
    const size_t end = rest.size();
    while (pos < end) {
        // An empty item between two separators becomes a field with an empty name. A separator at
        // the end of the line adds none, because the loop stops once pos reaches the end.
        const size_t stop = std::min(rest.find_first_of(",;", pos), end);
        type.fields.push_back(rest.substr(pos, stop - pos));
        std::string default_text;
        pos = stop;
        // In a tqx: list the mark has no meaning: its ";" separates like a comma, and what follows
        // it is read as a further field.
        if (!line_type && pos < end && rest[pos] == ';' &&
            rest.compare(pos + 1, kDefaultMarkLength, kDefaultMark) == 0) {
            const size_t start = pos + 1 + kDefaultMarkLength;
            // The default is taken up to its quote before the next search for a separator, so
            // commas and semicolons inside it do not split the list. In the example above start is
            // 20 and the quote is at 23; pos becomes 24, the comma, which the step at the end of
            // the loop passes over.
            const size_t quote = std::min(rest.find('"', start), end);
            default_text = rest.substr(start, quote - start);
            pos = quote < end ? quote + 1 : end;
        }
        type.defaults.push_back(default_text);
        if (pos < end)
            pos++;   // the separator
    }
    return type;
}

// Each line is applied on its own to what the earlier lines built. List lines append, also for a
// repeated name; the single-valued ones (url:, authtype:, auth:, date:, todate:) keep the last
// value given. A line with none of these prefixes is ignored, and so are blank lines.
void apply_line(coll_context *context, const std::string &line)
{
    std::string rest;
    if (starts_with(line, "std:", &rest)) {
        context->std_types.push_back(std_type(rest, false));
    } else if (starts_with(line, "tqx:", &rest)) {
        context->std_types.push_back(std_type(rest, true));
    } else if (starts_with(line, "bol:", &rest)) {
        context->boolean_fields.push_back(named_field(rest));
    } else if (starts_with(line, "info:", &rest)) {
        context->info_fields.push_back(named_field(rest));
    } else if (starts_with(line, "int:", &rest)) {
        // Only the name is kept for an int: line; a ";" and what follows it are cut off.
        context->int_fields.push_back(rest.substr(0, rest.find(';')));
    } else if (starts_with(line, "url:", &rest)) {
        context->url_field = rest;
    } else if (starts_with(line, "wildcard:", &rest)) {
        // Only a type declared above counts; a repeated line marks it once.
        for (coll_std_type &type : context->std_types)
            if (type.name == rest) {
                // wildcard_type_count must equal the number of types whose flag is set, so it
                // moves only when the flag changes from false to true.
                if (!type.wildcard)
                    context->wildcard_type_count++;
                type.wildcard = true;
                break;
            }
    } else if (starts_with(line, "authtype:", &rest)) {
        context->authtype_field = rest;
    } else if (starts_with(line, "auth:", &rest)) {
        context->auth_field = rest;
    } else if (starts_with(line, "date:", &rest)) {
        context->date_field = rest;
    } else if (starts_with(line, "todate:", &rest)) {
        context->to_date_field = rest;
    }
}

// A whole line of any length without its line end; false at the end of the file.
bool read_line(FILE *file, std::string *line)
{
    line->clear();
    // c has to be an int: as a char, a 0xFF byte could not be told from EOF.
    int c = 0;
    while ((c = std::getc(file)) != EOF && c != '\n')
        line->push_back(static_cast<char>(c));
    // A last line without a line end still counts as a line. An empty line in the middle of the
    // file returns true with empty text, so callers must not take empty text for the end.
    if (c == EOF && line->empty())
        return false;
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n'))
        line->pop_back();
    return true;
}

// The range check behind the accessors that take a type number: a null context, a negative number
// or one past the last type gives null. The pointer goes into the std_types vector and must not be
// kept across a call that adds a type.
const coll_std_type *type_at(const coll_context *context, int32_t t)
{
    if (context == nullptr || t < 0 || static_cast<size_t>(t) >= context->std_types.size())
        return nullptr;
    return &context->std_types[static_cast<size_t>(t)];
}

// The sign is tested before the cast, since a negative i would turn into a huge size_t. The result
// points into the vector and is lost when the vector grows.
template <class T> const T *item_at(const std::vector<T> &items, int32_t i)
{
    return i >= 0 && static_cast<size_t>(i) < items.size() ? &items[static_cast<size_t>(i)] : nullptr;
}

// Replaces what out held. A null out gives 0, which callers comparing the result with 1 report as
// a failure.
int copy_out(d_string *out, const std::string &text)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    return ncpy_d_string(out, text.c_str(), text.size());
}

// The result tells whether there is a default text, whether or not out was given, so a caller can
// ask with a null out. A default declared as empty answers 0, the same as none, and out is left
// cleared in both cases.
int default_of(d_string *out, const coll_named_field *field)
{
    if (out != nullptr)
        clear_d_string(out);
    if (field == nullptr || !field->has_default)
        return 0;
    copy_out(out, field->default_text);
    return !field->default_text.empty();
}

// Keeps first-come order and ignores a null or already listed name. The search is linear.
void append_new(std::vector<std::string> &names, const char *name)
{
    if (name != nullptr && std::find(names.begin(), names.end(), name) == names.end())
        names.emplace_back(name);
}

template <class Field> bool has_name(const std::vector<Field> &fields, const char *name)
{
    return std::any_of(fields.begin(), fields.end(), [&](const Field &f) { return f.name == name; });
}

// Builds the list form that write_names stores; the caller releases it. It is all or nothing: when
// one string cannot be added, the partial list is released and null returned, which also ends the
// loop through its v != nullptr test.
d_strings *strings_of(const std::vector<std::string> &names)
{
    d_strings *v = init_d_strings(100);
    for (size_t i = 0; v != nullptr && i < names.size(); i++)
        if (d_strings_add_str_with_length(v, names[i].c_str(), static_cast<uint32_t>(names[i].size())) != 1) {
            rm_d_strings(v, 0);
            v = nullptr;
        }
    return v;
}

// Reads what write_names wrote: a count, then the string list, which carries its own count. The
// two must agree, otherwise nothing is appended and the image is refused. A negative count is
// turned away first, before it is cast to unsigned for that comparison.
bool read_names(FILE *file, std::vector<std::string> *names)
{
    int32_t count = 0;
    if (qv_try_read_int32_t(file, &count) != 1 || count < 0)
        return false;
    d_strings *v = read_d_strings(nullptr, file);
    if (v == nullptr)
        return false;
    const bool ok = get_nb_strings_d_strings(v) == static_cast<uint32_t>(count);
    // The names are copied into std::string objects here, before the list that holds them is
    // released.
    for (int32_t i = 0; ok && i < count; i++)
        names->emplace_back(get_at_d_strings(nullptr, v, static_cast<uint32_t>(i)));
    rm_d_strings(v, 0);
    return ok;
}

// The count goes before the list because read_names checks one against the other; changing the
// order or width here makes existing images unreadable.
bool write_names(FILE *file, const std::vector<std::string> &names)
{
    d_strings *v = strings_of(names);
    const bool ok = v != nullptr && qv_write_int32_t(file, static_cast<int32_t>(names.size())) == 1 &&
        write_d_strings(file, v) == 1;
    rm_d_strings(v, 0);
    return ok;
}

void display_named(std::string &text, const char *prefix, const coll_named_field &field)
{
    text += prefix + field.name;
    // An empty default is not written, so a field read with DEFAULT="" comes back without one. The
    // accessors answer the same for both.
    if (field.has_default && !field.default_text.empty())
        text += ";DEFAULT=\"" + field.default_text + "\"";
    text += "\n";
}

}  // namespace

// Returns null when the allocation fails. The time stamp hook starts as time_stamp_ig_doc, so a
// context has one even if set_time_stamp_coll_context is not called.
coll_context *init_coll_context()
{
    coll_context *context = new (std::nothrow) coll_context;
    if (context != nullptr)
        context->time_stamp = time_stamp_ig_doc;
    return context;
}

// Reads to the end of the file and leaves it open for its owner to close. name serves only the
// error message. Returns null if file is null, if the context cannot be made or if no std: or tqx:
// line was found.
coll_context *read_config_coll_context(FILE *file, const char *name)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    coll_context *context = init_coll_context();
    if (context == nullptr)
        return nullptr;
    std::string line;
    while (read_line(file, &line))
        apply_line(context, line);
    if (context->std_types.empty()) {
        // Every collection divides its fields among the std types.
        QV_RAISE(0, "No std type in the fields file %s.", name != nullptr ? name : "");
        rm_coll_context(context, 0);
        return nullptr;
    }
    // The name sets are filled in one pass after parsing, since apply_line touches only the lists.
    // Code that adds a type, boolean or info field later has to update both list and set, as the
    // add_ functions below do.
    for (const coll_std_type &type : context->std_types)
        context->type_names.insert(type.name);
    for (const coll_named_field &field : context->boolean_fields)
        context->boolean_names.insert(field.name);
    for (const coll_named_field &field : context->info_fields)
        context->info_names.insert(field.name);
    return context;
}

coll_context *load_config_coll_context(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(0, "Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    coll_context *context = read_config_coll_context(file, path);
    std::fclose(file);
    return context;
}

// use_count counts the owners beyond the first: with 2, two calls only lower it and the third
// frees the context. Whoever shares a context must therefore raise the count first. The second
// argument is ignored.
void rm_coll_context(coll_context *context, int32_t)
{
    if (context == nullptr)
        return;
    if (context->use_count != 0) {
        context->use_count--;
        return;
    }
    // Plugins are closed through this list, not through the extensions: several extensions may
    // point to the same plugin, which appears here once for each time it was opened.
    for (rux_doc_preprocessor_plugin *plugin : context->plugins)
        close_rux_doc_preprocessor_plugin(plugin);
    delete context;
}

void clear_coll_context(coll_context *context)
{
    if (context == nullptr)
        return;
    // Names and counts go together: a count kept over emptied names would be read past them.
    context->directories.clear();
    context->extensions.clear();
    context->parser_count = 0;
    context->info_fields.clear();
    context->int_fields.clear();
    context->file_list.clear();
    context->flatsite_file.clear();
    for (std::string *marker : {&context->doc_start, &context->doc_end, &context->url_start, &context->url_end,
                                &context->type_start, &context->type_end, &context->default_type})
        marker->clear();
    context->to_date_field.clear();
    // The types keep their names, fields and defaults; only the flags are lowered, together with
    // the wildcard count that mirrors them.
    for (coll_std_type &type : context->std_types)
        type.line_type = type.wildcard = false;
    context->wildcard_type_count = 0;
    context->sort_field.clear();
    context->x_coord_field.clear();
    context->y_coord_field.clear();
    context->z_coord_field.clear();
    context->url_field.clear();
    context->authtype_field.clear();
    context->auth_field.clear();
    context->type_names.clear();
    context->info_names.clear();
    context->boolean_names.clear();
    // The date field goes back to a fixed name, not to empty like the other field names.
    context->date_field = "pdate";
    context->schemaless = 0;
}

// The image holds two name lists, type names and then int fields, as write_coll_context stores
// them. Field lists, defaults and flags are not in it, so the types come back with names only.
// Both lists are read before the context is made, so a broken image leaves nothing to free.
coll_context *read_coll_context(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    std::vector<std::string> types;
    std::vector<std::string> ints;
    if (!read_names(file, &types) || !read_names(file, &ints)) {
        QV_RAISE(0, "Broken collection configuration image.");
        return nullptr;
    }
    coll_context *context = init_coll_context();
    if (context == nullptr)
        return nullptr;
    for (std::string &name : types) {
        // The set takes its copy first: after the move below, name no longer has a known content.
        context->type_names.insert(name);
        coll_std_type type;
        type.name = std::move(name);
        context->std_types.push_back(std::move(type));
    }
    context->int_fields = std::move(ints);
    return context;
}

int write_coll_context(FILE *file, const coll_context *context)
{
    if (QV_FAILED(file != nullptr && context != nullptr))
        return 0;
    std::vector<std::string> types;
    for (const coll_std_type &type : context->std_types)
        types.push_back(type.name);
    // The order must match read_coll_context. When the first list fails, the second is not
    // attempted and the result is 0.
    return write_names(file, types) && write_names(file, context->int_fields);
}

// Writes lines in the syntax that apply_line reads, for example std:text:title;DEFAULT="a,b",body.
// The text is collected in memory and written by a single fwrite, and the result is 1 only if all
// its bytes were accepted.
int display_coll_context(FILE *file, const coll_context *context, int)
{
    if (QV_FAILED(file != nullptr && context != nullptr))
        return 0;
    std::string text;
    for (const coll_std_type &type : context->std_types) {
        text += "std:" + type.name + ":";
        for (size_t j = 0; j < type.fields.size(); j++) {
            if (j > 0)
                text += ",";
            text += type.fields[j];
            // Indexing defaults by j relies on fields and defaults having the same length, so code
            // that adds a field to a type must add a default too, even an empty one.
            if (!type.defaults[j].empty())
                text += ";DEFAULT=\"" + type.defaults[j] + "\"";
        }
        text += "\n";
    }
    for (const coll_named_field &field : context->boolean_fields)
        display_named(text, "bol:", field);
    for (const coll_named_field &field : context->info_fields)
        display_named(text, "info:", field);
    if (!context->url_field.empty())
        text += "url:" + context->url_field + "\n";
    if (!context->authtype_field.empty())
        text += "authtype:" + context->authtype_field + "\n";
    if (!context->auth_field.empty())
        text += "auth:" + context->auth_field + "\n";
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

int display_coll_context_std(const coll_context *context)
{
    return display_coll_context(qv_diag_stream(QV_DIAG_OUTPUT), context, 0);
}

void set_extension_coll_context(coll_context *context, const char *extension, const char *type)
{
    if (QV_FAILED(context != nullptr && extension != nullptr))
        return;
    coll_extension entry;
    entry.name = extension;
    entry.type = type != nullptr ? type : "";
    // "all" replaces the whole list, including parsers and plugins attached to earlier entries,
    // and so lands at index 0, where check_file_type_coll_context looks for it.
    if (entry.name == "all") {
        context->extensions.assign(1, entry);
        return;
    }
    // The first definition of an extension wins: a second call with the same name leaves its type
    // unchanged.
    for (const coll_extension &known : context->extensions)
        if (known.name == entry.name)
            return;
    context->extensions.push_back(entry);
}

// Returns 1 with the entry's position in extensions, or 0 with index and type untouched. An "all"
// entry in front accepts any file name without looking at its extension.
int check_file_type_coll_context(int32_t *index, d_string *type, const char *file_name, const coll_context *context)
{
    if (QV_FAILED(index != nullptr && file_name != nullptr && context != nullptr))
        return 0;
    const std::vector<coll_extension> &extensions = context->extensions;
    // The list size stands for "not found" and also ends the search loop at the first match.
    size_t found = extensions.size();
    if (!extensions.empty() && extensions[0].name == "all") {
        found = 0;
    } else {
        const char *dot = std::strrchr(file_name, '.');
        // The part after the last dot decides, so a.tar.gz is looked up as gz. A name without a
        // dot is compared whole, so README matches an extension entry called README. The
        // comparison is case-sensitive.
        const char *extension = dot != nullptr ? dot + 1 : file_name;
        for (size_t i = 0; i < extensions.size() && found == extensions.size(); i++)
            if (extensions[i].name == extension)
                found = i;
    }
    if (found == extensions.size())
        return 0;
    *index = static_cast<int32_t>(found);
    if (type != nullptr)
        copy_out(type, extensions[found].type);
    return 1;
}

// Selects entries by their type, not by extension, so one call can serve several extensions. Only
// entries already present are reached, so extensions have to be set first. parser_count counts
// assignments: setting the same type again adds to it again. The parser pointer is stored and not
// freed by rm_coll_context.
void set_parser_coll_context(coll_context *context, const char *type, void *parser, void *options)
{
    if (QV_FAILED(context != nullptr && type != nullptr))
        return;
    for (coll_extension &extension : context->extensions)
        if (extension.type == type) {
            extension.parser = parser;
            extension.parser_options = options;
            context->parser_count++;
        }
}

// Selects by extension name. An unknown extension is ignored here, while
// add_preprocessor_plugin_coll_context creates an entry for it.
void set_preprocessor_coll_context(coll_context *context, const char *extension, coll_preprocessor_function function,
                                   void *argument)
{
    if (QV_FAILED(context != nullptr && extension != nullptr))
        return;
    for (coll_extension &known : context->extensions)
        if (known.name == extension) {
            known.preprocessor = function;
            known.preprocessor_argument = argument;
            context->preprocessor_count++;
        }
}

void add_preprocessor_plugin_coll_context(coll_context *context, const std::vector<std::string> &extensions,
                                          const char *command_line)
{
    if (QV_FAILED(context != nullptr))
        return;
    rux_doc_preprocessor_plugin *plugin = open_rux_doc_preprocessor_plugin(command_line);
    if (plugin == nullptr) {
        qv_fatal("Cannot launch document preprocessor plugin \"%s\".\n",
                 command_line != nullptr ? command_line : "");
    }
    // From here the context owns the plugin and rm_coll_context closes it, even if the extension
    // list is empty or a later call points the extensions to another plugin.
    context->plugins.push_back(plugin);
    for (const std::string &name : extensions) {
        auto known = std::find_if(context->extensions.begin(), context->extensions.end(),
                                  [&](const coll_extension &e) { return e.name == name; });
        if (known == context->extensions.end()) {
            coll_extension entry;
            entry.name = name;
            context->extensions.push_back(entry);
            // push_back may move the vector's storage and invalidate known, so the iterator is
            // taken afresh from the new last element.
            known = context->extensions.end() - 1;
        }
        known->plugin = plugin;   // the definition given last wins
        context->plugin_assignment_count++;
    }
}

int32_t get_nb_index_field_coll_context(const coll_context *context)
{
    return context != nullptr ? static_cast<int32_t>(context->std_types.size()) : 0;
}

// The text belongs to the context and must not be freed. An unknown number gives "" rather than
// null, so the result can be used as a string without a test.
const char *get_index_field_coll_context(const coll_context *context, int32_t t)
{
    const coll_std_type *type = type_at(context, t);
    return type != nullptr ? type->name.c_str() : "";
}

int32_t get_nb_std_fields_in_type_coll_context(const coll_context *context, int32_t t)
{
    const coll_std_type *type = type_at(context, t);
    return type != nullptr ? static_cast<int32_t>(type->fields.size()) : 0;
}

// When t or j is out of range, out keeps its old content and the result is 0, so test the result
// before using out.
int get_std_field_in_type_coll_context(d_string *out, const coll_context *context, int32_t t, int32_t j)
{
    const coll_std_type *type = type_at(context, t);
    const std::string *field = type != nullptr ? item_at(type->fields, j) : nullptr;
    return field != nullptr && copy_out(out, *field) == 1;
}

// Unlike get_std_field_in_type_coll_context, this clears out first, so a missing default leaves it
// empty, not stale. 1 means a non-empty default was copied.
int get_default_text_for_type_coll_context(d_string *out, const coll_context *context, int32_t t, int32_t j)
{
    if (out != nullptr)
        clear_d_string(out);
    const coll_std_type *type = type_at(context, t);
    const std::string *text = type != nullptr ? item_at(type->defaults, j) : nullptr;
    return text != nullptr && !text->empty() && copy_out(out, *text) == 1;
}

int32_t get_nb_boolean_field_coll_context(const coll_context *context)
{
    return context != nullptr ? static_cast<int32_t>(context->boolean_fields.size()) : 0;
}

int32_t get_nb_bln_fields_coll_context(const coll_context *context)
{
    return get_nb_boolean_field_coll_context(context);
}

const char *get_boolean_field_coll_context(const coll_context *context, int32_t i)
{
    const coll_named_field *field = context != nullptr ? item_at(context->boolean_fields, i) : nullptr;
    return field != nullptr ? field->name.c_str() : "";
}

const char *get_bln_field_coll_context(const coll_context *context, int32_t i)
{
    return get_boolean_field_coll_context(context, i);
}

int get_default_text_for_bln_field_coll_context(d_string *out, const coll_context *context, int32_t i)
{
    return default_of(out, context != nullptr ? item_at(context->boolean_fields, i) : nullptr);
}

int32_t get_nb_info_field_coll_context(const coll_context *context)
{
    return context != nullptr ? static_cast<int32_t>(context->info_fields.size()) : 0;
}

const char *get_info_field_coll_context(const coll_context *context, int32_t i)
{
    const coll_named_field *field = context != nullptr ? item_at(context->info_fields, i) : nullptr;
    return field != nullptr ? field->name.c_str() : "";
}

int get_default_text_for_info_field_coll_context(d_string *out, const coll_context *context, int32_t i)
{
    return default_of(out, context != nullptr ? item_at(context->info_fields, i) : nullptr);
}

int is_wildcard_field_coll_context(const coll_context *context, int32_t t)
{
    const coll_std_type *type = type_at(context, t);
    return type != nullptr && type->wildcard;
}

// Both fields are needed: with only one of authtype: and auth: configured the answer is 0.
int has_auth_coll_context(const coll_context *context)
{
    return context != nullptr && !context->authtype_field.empty() && !context->auth_field.empty();
}

// Adds a type holding one field of the same name, with an empty default to keep the two lists
// aligned. An existing type of that name is left as it is.
void add_standard_field_coll_context(coll_context *context, const char *name)
{
    // The argument check must stay on the left: || then skips has_name, which would otherwise go
    // through a null context.
    if (QV_FAILED(context != nullptr && name != nullptr) || has_name(context->std_types, name))
        return;
    coll_std_type type;
    type.name = name;
    type.fields.emplace_back(name);
    type.defaults.emplace_back();
    context->std_types.push_back(type);
    context->type_names.insert(name);
}

void add_boolean_field_coll_context(coll_context *context, const char *name)
{
    if (QV_FAILED(context != nullptr && name != nullptr) || has_name(context->boolean_fields, name))
        return;
    context->boolean_fields.push_back(coll_named_field{name, false, ""});
    context->boolean_names.insert(name);
}

void add_info_field_coll_context(coll_context *context, const char *name)
{
    if (QV_FAILED(context != nullptr && name != nullptr) || has_name(context->info_fields, name))
        return;
    context->info_fields.push_back(coll_named_field{name, false, ""});
    context->info_names.insert(name);
}

// Appends without looking for duplicates; set_int_field_coll_context is the variant that skips a
// name already listed.
void add_int_field_coll_context(coll_context *context, const char *name)
{
    if (QV_FAILED(context != nullptr && name != nullptr))
        return;
    context->int_fields.emplace_back(name);
}

void set_file_list_coll_context(coll_context *context, const char *path)
{
    if (!QV_FAILED(context != nullptr && path != nullptr))
        context->file_list = path;
}

void set_dir_coll_context(coll_context *context, const char *directory)
{
    if (!QV_FAILED(context != nullptr))
        append_new(context->directories, directory);
}

void set_info_field_coll_context(coll_context *context, const char *name)
{
    add_info_field_coll_context(context, name);
}

// Declares a type without fields, so get_nb_std_fields_in_type_coll_context gives 0 for it, where
// add_standard_field_coll_context would give 1.
void set_index_field_coll_context(coll_context *context, const char *name)
{
    if (QV_FAILED(context != nullptr && name != nullptr) || has_name(context->std_types, name))
        return;
    coll_std_type type;
    type.name = name;
    context->std_types.push_back(type);
    context->type_names.insert(name);
}

void set_bln_field_coll_context(coll_context *context, const char *name)
{
    add_boolean_field_coll_context(context, name);
}

void set_int_field_coll_context(coll_context *context, const char *name)
{
    if (!QV_FAILED(context != nullptr))
        append_new(context->int_fields, name);
}

namespace {

// The member pointer lets one body serve all the single-name setters below. A null text leaves the
// old value in place; an empty one clears it.
void set_text(coll_context *context, std::string coll_context::*member, const char *text)
{
    if (!QV_FAILED(context != nullptr && text != nullptr))
        context->*member = text;
}

}  // namespace

void set_x_coord_field_coll_context(coll_context *context, const char *name)
{
    set_text(context, &coll_context::x_coord_field, name);
}

void set_y_coord_field_coll_context(coll_context *context, const char *name)
{
    set_text(context, &coll_context::y_coord_field, name);
}

void set_z_coord_field_coll_context(coll_context *context, const char *name)
{
    set_text(context, &coll_context::z_coord_field, name);
}

void set_url_field_coll_context(coll_context *context, const char *name)
{
    set_text(context, &coll_context::url_field, name);
}

void set_date_field_coll_context(coll_context *context, const char *name)
{
    set_text(context, &coll_context::date_field, name);
}

void set_authtype_field_coll_context(coll_context *context, const char *name)
{
    set_text(context, &coll_context::authtype_field, name);
}

void set_auth_field_coll_context(coll_context *context, const char *name)
{
    set_text(context, &coll_context::auth_field, name);
}

// Only the context is checked: a null function is stored as given and replaces the default hook.
void set_time_stamp_coll_context(coll_context *context, coll_time_stamp_function function)
{
    if (!QV_FAILED(context != nullptr))
        context->time_stamp = function;
}

void set_int_sorter_coll_context(coll_context *context, coll_int_sorter_function function)
{
    if (!QV_FAILED(context != nullptr))
        context->int_sorter = function;
}

void set_get_document_id_coll_context(coll_context *context, coll_document_id_function function)
{
    if (!QV_FAILED(context != nullptr))
        context->document_id = function;
}

void set_max_info_size_coll_context(coll_context *context, int32_t size)
{
    if (!QV_FAILED(context != nullptr))
        context->max_info_size = size;
}

// The caller owns the new mapping. A null context gives an empty mapping, while a null result
// means it could not be made or a field could not be added.
field_mapping *coll_context_to_field_mapping(const coll_context *context)
{
    field_mapping *mapping = init_field_mapping();
    if (mapping == nullptr || context == nullptr)
        return mapping;
    bool added = true;
    for (const coll_std_type &type : context->std_types)
        added = added && add_std_field_field_mapping(mapping, type.name.c_str()) != QV_NONE;
    for (const std::string &name : context->int_fields)
        added = added && add_int_field_field_mapping(mapping, name.c_str()) != QV_NONE;
    if (!added) {
        rm_field_mapping(mapping, 0);   // fresh: count 0, so it is freed
        return nullptr;
    }
    return mapping;
}
