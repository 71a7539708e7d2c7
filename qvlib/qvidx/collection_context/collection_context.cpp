// collection_context: the collection configuration, its file reader and writer, its
// settings and readers.
#include "qvidx/collection_context/collection_context.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

namespace {

const char kModule[] = "qvidx/collection_context/collection_context";
// Kept as an array, not a pointer, because both line readers take its length with sizeof: 10 here,
// nine characters and the closing NUL. As a pointer, sizeof would give the pointer's size and the
// readers would skip the wrong number of characters.
const char kDefaultMark[] = "DEFAULT=\"";

// The record counts in int32_t while the tables are indexed with uint32_t. A plain cast would turn
// a count of -1 into 4294967295 and a loop up to it would run far past the tables, so a negative
// count reads as 0.
uint32_t nb_of(int32_t count)
{
    return count < 0 ? 0 : static_cast<uint32_t>(count);
}

bool has_d_strings(const d_strings *v, const char *text)
{
    return findstr_d_strings(v, text) != QV_NONE;
}

// Appends text[0..n) and its NUL to a buffer of NUL-ended names; its offset in *offset.
bool append_name_buffer(d_string *buffer, std::string_view text, uint32_t *offset)
{
    // The length before the append is where the name will begin. In an empty buffer "title" gets
    // offset 0 and takes 6 bytes with its NUL, so the next name gets offset 6.
    const uint64_t at = last_c_d_string(buffer);
    // Summed in 64 bits so the test itself cannot wrap; the NUL is counted too, so the end of the
    // name as well as its start fits the 32-bit offset.
    if (at + text.size() + 1 > UINT32_MAX)
        return false;
    // A string_view has no NUL of its own, so the bytes go in by length, and the one byte of ""
    // then supplies the end that name_in_buffer relies on.
    if (memcat_d_string(buffer, text.data(), text.size()) == 0 || memcat_d_string(buffer, "", 1) == 0)
        return false;
    *offset = static_cast<uint32_t>(at);
    return true;
}

// The index is a running number over the fields of every type, not a position within one type. The
// pointer goes straight into the buffer, so it must be used before anything is appended there. An
// offset at or past the end reads as an empty name.
const char *name_in_buffer(const d_string *buffer, const dl_tab *offsets, uint32_t index)
{
    const auto offset = static_cast<uint32_t>(get_at_dl_tab(offsets, index));
    return offset < last_c_d_string(buffer) ? get_buff_d_string(buffer) + offset : "";
}

// One standard field of the type being read, with its default ("" for none).
bool add_std_field(collection_context *c, std::string_view name, std::string_view fallback)
{
    uint32_t name_at = 0;
    uint32_t default_at = 0;
    if (!append_name_buffer(c->std_field_text, name, &name_at) ||
        !append_name_buffer(c->std_default_text, fallback, &default_at) ||
        set_at_dl_tab(c->std_field_offsets, c->nb_std_fields, static_cast<int32_t>(name_at)) == nullptr ||
        set_at_dl_tab(c->std_default_offsets, c->nb_std_defaults, static_cast<int32_t>(default_at)) == nullptr)
        return false;
    // Both totals move together and only after the four writes have succeeded, so field i and
    // default i belong to the same field. After a refusal the totals still point at the same
    // entries, which the next field overwrites.
    c->nb_std_fields++;
    c->nb_std_defaults++;
    return true;
}

// A new type named name whose fields start at the current totals; its count is 0 until the
// fields are read. The name goes in last: a refusal before it leaves table entries that the
// next type overwrites, never a name that is found but not counted.
bool add_type(collection_context *c, std::string_view name)
{
    const uint32_t t = nb_of(c->nb_types);
    if (set_at_dl_tab(c->std_field_counts, t, 0) == nullptr ||
        set_at_dl_tab(c->std_field_first, t, static_cast<int32_t>(c->nb_std_fields)) == nullptr ||
        set_at_dl_tab(c->std_default_first, t, static_cast<int32_t>(c->nb_std_defaults)) == nullptr ||
        d_strings_add_str_with_length(c->types, name.data(), static_cast<uint32_t>(name.size())) == 0)
        return false;
    // Counted last: the readers check a type number against nb_types, so they see the type only
    // when its three table entries and its name are in place.
    c->nb_types++;
    return true;
}

// "std:" type ":" field-list. A field's name runs to the next "," or ";" (or the end);
// ";DEFAULT=\"" starts its default, which runs to the next double quote (or the end). What
// follows a field up to the next "," is passed over: the character after a closing quote,
// and the rest of a ";" that starts no default (such a field gets an empty default), so
// that every field has exactly one default.
bool read_std_line(collection_context *c, std::string_view rest)
{
    // Worked example: doc:title;DEFAULT="none",body makes type "doc" with two fields, "title" with
    // default "none" and "body" with an empty one. No earlier type of the same name is looked for
    // here, unlike in set_index_field_collection_context.
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return add_type(c, "");   // still a type, with no fields and an empty name
    if (!add_type(c, rest.substr(0, colon)))
        return false;
    // add_type has just counted the new type, so the subtraction cannot go below 0 and gives that
    // type's number.
    const uint32_t t = nb_of(c->nb_types) - 1;
    std::string_view list = rest.substr(colon + 1);
    int32_t count = 0;
    // A comma at the very end adds no field, since the list is then empty: "title," gives one. An
    // empty name between commas does count: "a,,b" gives three fields, the second with an empty
    // name.
    while (!list.empty()) {
        // When neither separator is found, find_first_of gives npos, the largest size_t; the
        // minimum turns that into the rest of the list, so the last field needs no case of its
        // own.
        const size_t name_end = std::min(list.find_first_of(",;"), list.size());
        const std::string_view name = list.substr(0, name_end);
        list.remove_prefix(name_end);
        std::string_view fallback;
        if (!list.empty() && list.front() == ';') {
            list.remove_prefix(1);
            if (list.starts_with(kDefaultMark)) {
                list.remove_prefix(sizeof kDefaultMark - 1);
                // The search for the comma starts only after this quote, so a default may hold
                // commas and semicolons. Without a closing quote the default takes the rest of the
                // line, and the removal below then stops at the end instead of one past it.
                const size_t quote = std::min(list.find('"'), list.size());
                fallback = list.substr(0, quote);
                list.remove_prefix(quote < list.size() ? quote + 1 : quote);
            }
        }
        if (!add_std_field(c, name, fallback))
            return false;
        count++;
        // Skips whatever still stands before the next field. For "title;x=1,body" the list is
        // "x=1,body" here, the comma is at 3, and "body" is read next, while "title" keeps its
        // empty default.
        const size_t comma = list.find(',');
        list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
    }
    // Replaces the 0 that add_type stored. Until this write the type reads as having no fields,
    // even though their names are already in the buffer.
    return set_at_dl_tab(c->std_field_counts, t, count) != nullptr;
}

// "bol:" name [";DEFAULT=\"" text "\""]: the default only when it follows the name directly.
bool read_bol_line(collection_context *c, std::string_view rest)
{
    // Only ";" ends a Boolean name, so a comma belongs to it: one such line describes one field,
    // where a "std:" line holds a list.
    const size_t name_end = std::min(rest.find(';'), rest.size());
    const std::string_view name = rest.substr(0, name_end);
    rest.remove_prefix(name_end);
    std::string_view fallback;
    int32_t has_default = 0;
    // The first test also protects substr(1), which throws on an empty view; the order of the two
    // must stay.
    if (rest.starts_with(";") && rest.substr(1).starts_with(kDefaultMark)) {
        // No "- 1" here, unlike in read_std_line: the leading ";" has not been removed yet, so ";"
        // and the nine characters of the mark make exactly the 10 that sizeof gives.
        rest.remove_prefix(sizeof kDefaultMark);
        fallback = rest.substr(0, std::min(rest.find('"'), rest.size()));
        // Set for an empty quoted text too. The difference does not show outside, because
        // get_default_text_for_bln_field_collection_context gives 0 for an empty text even when
        // the flag is set.
        has_default = 1;
    }
    const uint32_t i = nb_of(c->nb_bln_fields);
    if (d_strings_add_str_with_length(c->bln_fields, name.data(), static_cast<uint32_t>(name.size())) == 0 ||
        d_strings_add_str_with_length(c->bln_defaults, fallback.data(), static_cast<uint32_t>(fallback.size())) == 0 ||
        set_at_dl_tab(c->bln_has_default, i, has_default) == nullptr)
        return false;
    // Name, default text and flag share one index, so the default is added even when it is empty;
    // leaving it out would shift the defaults of the fields that follow.
    c->nb_bln_fields++;
    return true;
}

// The prefixes are compared exactly, so "STD:" or a space before "std:" makes the line a comment.
// False means that something could not be stored, not that the line was malformed.
bool read_config_line(collection_context *c, std::string_view line)
{
    if (line.starts_with("std:"))
        return read_std_line(c, line.substr(4));
    if (line.starts_with("bol:"))
        return read_bol_line(c, line.substr(4));
    if (line.starts_with("info:")) {
        const std::string_view name = line.substr(5);
        // Added without the search for an equal name that set_info_field_collection_context makes,
        // so a name repeated in the file is counted each time.
        if (d_strings_add_str_with_length(c->info_fields, name.data(), static_cast<uint32_t>(name.size())) == 0)
            return false;
        c->nb_info_fields++;
    }
    return true;   // any other line is a comment
}

// Grows the parser tables to hold entry index, the new entries empty.
bool reserve_parsers(collection_context *c, uint32_t index)
{
    if (index < c->parser_capacity)
        return true;
    // Takes the larger of what is asked for and double the present size, so adding entries one by
    // one seldom reallocates. From capacity 0, index 15 gives 16 entries; from 16, index 16 gives
    // 32.
    const uint32_t capacity = index + 1 > 2 * c->parser_capacity ? index + 1 : 2 * c->parser_capacity;
    auto *parsers = static_cast<collection_parser *>(qv_realloc(c->parsers, sizeof(collection_parser) * capacity));
    if (parsers == nullptr)
        return false;
    // Stored at once because a successful realloc has already given up the old block. If the
    // second realloc then fails, the record still owns a valid pointer, and the unchanged capacity
    // only understates its size.
    c->parsers = parsers;
    auto *options = static_cast<options_xml **>(qv_realloc(c->parser_options, sizeof(options_xml *) * capacity));
    if (options == nullptr)
        return false;
    c->parser_options = options;
    // realloc leaves the added part undefined, while a null entry means that no parser was
    // assigned; the entries below the old capacity keep their parsers.
    for (uint32_t i = c->parser_capacity; i < capacity; i++) {
        c->parsers[i] = nullptr;
        c->parser_options[i] = nullptr;
    }
    c->parser_capacity = capacity;
    return true;
}

// Appends text to v (and counts it) unless an equal string is there.
int add_unique(d_strings *v, int32_t *count, const char *text)
{
    // A duplicate and a lack of memory both give 0 and leave the count alone, so a caller cannot
    // tell them apart from the result.
    if (has_d_strings(v, text) || d_strings_add_str(v, text) == 0)
        return 0;
    (*count)++;
    return 1;
}

// Bounds an index before the list is touched. Out of range, a given out is emptied so that it does
// not keep the name of an earlier call; without out the answer is a shared static empty string,
// which callers must not write to.
char *read_list(d_string *out, const d_strings *v, int32_t count, int32_t index)
{
    static char empty[1] = "";
    if (index < 0 || index >= count) {
        if (out != nullptr)
            clear_d_string(out);
        return out != nullptr ? get_buff_d_string(out) : empty;
    }
    return get_at_d_strings(out, v, static_cast<uint32_t>(index));
}

// Writes the configuration in file syntax to a stream or a text.
bool display_with(const collection_context *c, text_sink &print)
{
    // One buffer serves every default below; each getter empties it first, so no text carries over
    // from one field to the next.
    d_string *fallback = init_d_string(100);
    if (fallback == nullptr)
        return false;   // memory error already reported
    for (int32_t t = 0; t < c->nb_types; t++) {
        // A type without fields is written as "std:name:", which read_std_line turns back into a
        // type with a count of 0.
        print("std:%s:", get_at_d_strings(nullptr, c->types, static_cast<uint32_t>(t)));
        const int32_t count = get_nb_std_fields_in_type_collection_context(c, t);
        const auto first = static_cast<uint32_t>(get_at_dl_tab(c->std_field_first, static_cast<uint32_t>(t)));
        for (int32_t f = 0; f < count; f++) {
            print("%s%s", f == 0 ? "" : ",",
                  name_in_buffer(c->std_field_text, c->std_field_offsets, first + static_cast<uint32_t>(f)));
            // The text needs no escaping: defaults come only from the line readers, which end them
            // at the first double quote, so none contains one. An empty default is left out and
            // reads back as empty.
            if (get_default_text_for_type_collection_context(fallback, c, t, f) != 0)
                print(";DEFAULT=\"%s\"", get_buff_d_string(fallback));
        }
        print("\n");
    }
    for (int32_t b = 0; b < c->nb_bln_fields; b++) {
        print("bol:%s", get_at_d_strings(nullptr, c->bln_fields, static_cast<uint32_t>(b)));
        if (get_default_text_for_bln_field_collection_context(fallback, c, b) != 0)
            print(";DEFAULT=\"%s\"", get_buff_d_string(fallback));
        print("\n");
    }
    for (int32_t i = 0; i < c->nb_info_fields; i++)
        print("info:%s\n", get_at_d_strings(nullptr, c->info_fields, static_cast<uint32_t>(i)));
    free_d_string(fallback);
    return true;
}

}   // namespace

collection_context *init_collection_context()
{
    // The zeroed memory matters: counts start at 0, callbacks at null, and a member not yet made
    // is null, which lets rm_collection_context take a half-built record.
    auto *c = static_cast<collection_context *>(qv_alloc0(sizeof(collection_context)));
    if (c == nullptr)
        return nullptr;   // memory error already reported
    c->max_info_size = COLLECTION_CONTEXT_MAX_INFO_SIZE;
    c->dirs = init_d_strings(16);
    c->file_list = init_d_string(100);
    c->extensions = init_d_strings(16);
    c->type_names = init_d_strings(16);
    c->info_fields = init_d_strings(16);
    c->types = init_d_strings(16);
    c->start_date_field = init_d_string(20);
    c->end_date_field = init_d_string(20);
    c->std_field_counts = init_dl_tab(16);
    c->std_field_first = init_dl_tab(16);
    c->std_field_offsets = init_dl_tab(64);
    c->std_field_text = init_d_string(256);
    c->std_default_first = init_dl_tab(16);
    c->std_default_offsets = init_dl_tab(64);
    c->std_default_text = init_d_string(256);
    c->bln_fields = init_d_strings(16);
    c->bln_has_default = init_dl_tab(16);
    c->bln_defaults = init_d_strings(16);
    // The members are made without a test after each and checked together here, so one exit undoes
    // whatever was made.
    const bool made = c->dirs && c->file_list && c->extensions && c->type_names && c->info_fields && c->types &&
                      c->start_date_field && c->end_date_field && c->std_field_counts && c->std_field_first &&
                      c->std_field_offsets && c->std_field_text && c->std_default_first &&
                      c->std_default_offsets && c->std_default_text && c->bln_fields && c->bln_has_default &&
                      c->bln_defaults;
    // Index 15 asks for 16 entries, so the first 16 extensions need no further growth of the
    // parser tables.
    if (!made || !reserve_parsers(c, 15)) {
        rm_collection_context(c, 0);
        return nullptr;
    }
    return c;
}

void rm_collection_context(collection_context *context, int32_t owner)
{
    (void)owner;
    if (context == nullptr)
        return;
    collection_context *c = context;
    // The null test is needed because v->owner is read for the call, and a list can be null when
    // init_collection_context gives up part way.
    for (d_strings *v : {c->dirs, c->extensions, c->type_names, c->info_fields, c->types, c->bln_fields,
                         c->bln_defaults})
        if (v != nullptr)
            rm_d_strings(v, v->owner);
    for (d_string *s : {c->file_list, c->start_date_field, c->end_date_field, c->std_field_text,
                        c->std_default_text})
        free_d_string(s);
    for (dl_tab *t : {c->std_field_counts, c->std_field_first, c->std_field_offsets, c->std_default_first,
                      c->std_default_offsets, c->bln_has_default})
        free_dl_tab(t);
    qv_free(c->parsers);
    // Only the table goes; the options it points to belong to whoever called
    // set_parser_collection_context.
    qv_free(c->parser_options);
    qv_free(c);
}

// Each list is emptied along with its count, since the readers trust the count and would otherwise
// ask for strings that are gone. The callbacks, the date field names and max_info_size also stay
// as they were.
void clear_collection_context(collection_context *context)
{
    clear_d_strings(context->dirs);
    clear_d_string(context->file_list);
    clear_d_strings(context->extensions);
    clear_d_strings(context->type_names);
    clear_d_strings(context->info_fields);
    context->nb_dirs = 0;
    context->nb_extensions = 0;
    context->nb_info_fields = 0;
    context->nb_parsers = 0;
}

collection_context *load_config_collection_context(const char *path)
{
    // Opened before the configuration is made, so a missing file costs nothing to undo.
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot open file\n", path);
        return nullptr;
    }
    collection_context *c = init_collection_context();
    // One flag carries both a failed init and a failed line. Either one stops the loop, yet
    // control still reaches the fclose and the clean-up below.
    bool ok = c != nullptr;
    line_reader lines(file);
    while (ok && lines.next()) {
        // Names are C strings: a line ends at a NUL byte, and loses its line-end characters there too.
        std::string_view line(lines.text(), strnlen(lines.text(), lines.size()));
        // Removes the "\r" of a file with CRLF line ends as well; left in, it would become part of
        // a name such as "info:author" and that name would match nothing.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        ok = read_config_line(c, line);
    }
    // A directory opens but reads nothing; a read that stops early is no whole configuration.
    const bool read_whole = feof(file) != 0 && ferror(file) == 0;
    fclose(file);
    // Raised only when the lines themselves went well. A line that could not be stored also stops
    // the loop before the end of the file, and would otherwise be reported a second time as an
    // unreadable file.
    if (ok && !read_whole)
        QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot open file\n", path);
    if (!ok || !read_whole) {
        rm_collection_context(c, 0);
        return nullptr;   // memory errors are already reported
    }
    return c;
}

// The stream stays open and remains the caller's. Its error indicator is sticky, so an error left
// from before this call gives 0 too.
int display_collection_context(FILE *file, const collection_context *context)
{
    text_sink print{.file = file};
    const bool made = display_with(context, print);
    return made && ferror(file) == 0 ? 1 : 0;
}

// A library writes nothing on the standard streams: the text goes to the diagnostic hook,
// whose default sink sends output to stdout.
void display_collection_context_std(const collection_context *context)
{
    // The text is built in full before it is handed over, so when display_with gives up the hook
    // receives nothing rather than a part.
    d_string *text = init_d_string(256);
    if (text == nullptr)
        return;   // memory error already reported
    text_sink print{.ds = text};
    if (display_with(context, print))
        qv_diag_text(QV_DIAG_OUTPUT, get_buff_d_string(text));
    free_d_string(text);
}

int set_file_list_collection_context(collection_context *context, const char *path)
{
    return strcpy_d_string(context->file_list, path);
}

int set_dir_collection_context(collection_context *context, const char *dir)
{
    // Directories are compared as text, not as places: "data" and "data/" are two entries.
    return add_unique(context->dirs, &context->nb_dirs, dir);
}

int set_info_field_collection_context(collection_context *context, const char *name)
{
    return add_unique(context->info_fields, &context->nb_info_fields, name);
}

// The new type starts at the current field totals with a count of 0. The next type may start at
// the same index, which does no harm because nothing is read through a count of 0.
int set_index_field_collection_context(collection_context *context, const char *name)
{
    if (has_d_strings(context->types, name))
        return 0;
    return add_type(context, name) ? 1 : 0;
}

int set_extension_collection_context(collection_context *context, const char *extension, const char *type_name)
{
    if (has_d_strings(context->extensions, extension))
        return 0;   // the first mapping wins
    // One index ties four tables together: the extension, its type name, its parser and its
    // options. The extension is appended while the others are set by index, so the list of
    // extensions must hold exactly nb_extensions strings.
    const uint32_t i = nb_of(context->nb_extensions);
    // The type name first: when the extension then cannot be added, the next one overwrites it.
    if (!reserve_parsers(context, i) || set_at_d_strings(context->type_names, i, type_name) == 0 ||
        d_strings_add_str(context->extensions, extension) == 0)
        return 0;
    // A cleared configuration keeps its parser tables: a new entry must not inherit the
    // parser of the one it replaces.
    context->parsers[i] = nullptr;
    context->parser_options[i] = nullptr;
    // Raised last, so the searches, which stop at this count, do not meet a half-filled entry.
    context->nb_extensions++;
    return 1;
}

// Reaches only extensions already registered, so call it after them; one added later for the same
// type starts with a null parser. With "htm" and "html" both mapped to one type it gives 2. A
// second call replaces both entries and gives 2 again, leaving nb_parsers at 4, so that total
// counts assignments, not entries.
int set_parser_collection_context(collection_context *context, const char *type_name, collection_parser parser,
                                  options_xml *options)
{
    int set = 0;
    for (uint32_t i = 0; i < nb_of(context->nb_extensions); i++) {
        if (strcmp(get_at_d_strings(nullptr, context->type_names, i), type_name) != 0)
            continue;
        context->parsers[i] = parser;
        context->parser_options[i] = options;
        set++;
    }
    context->nb_parsers += set;
    return set;
}

void set_time_stamp_collection_context(collection_context *context, collection_date_callback callback)
{
    context->time_stamp = callback;
}

void set_get_document_id_collection_context(collection_context *context, collection_document_id_callback callback)
{
    context->document_id = callback;
}

int set_get_start_date_collection_context(collection_context *context, collection_date_callback callback,
                                          const char *field)
{
    // Stored before the field name is copied, so a result of 0 still leaves the new callback in
    // place. A null field is kept as an empty name.
    context->start_date = callback;
    return strcpy_d_string(context->start_date_field, field != nullptr ? field : "");
}

// Has its own callback and field name, so one function can serve both dates and tell them apart by
// the field it is given.
int set_get_end_date_collection_context(collection_context *context, collection_date_callback callback,
                                        const char *field)
{
    context->end_date = callback;
    return strcpy_d_string(context->end_date_field, field != nullptr ? field : "");
}

void set_max_info_size_collection_context(collection_context *context, int32_t size)
{
    context->max_info_size = size;
}

// For "archive.tar.gz" the extension is "gz", for "Makefile" the whole name, and for "notes." an
// empty one. Case counts, so "PDF" does not match "pdf". The index also selects the entry in
// parsers and parser_options.
int check_file_type_collection_context(int32_t *index, d_string *type_name, const char *file_name,
                                       const collection_context *context)
{
    const char *dot = strrchr(file_name, '.');
    const char *extension = dot != nullptr ? dot + 1 : file_name;
    for (uint32_t i = 0; i < nb_of(context->nb_extensions); i++) {
        if (strcmp(get_at_d_strings(nullptr, context->extensions, i), extension) != 0)
            continue;
        // Both outputs are optional and are written only on a match; after a result of 0 they hold
        // what the caller put there.
        if (index != nullptr)
            *index = static_cast<int32_t>(i);
        if (type_name != nullptr)
            get_at_d_strings(type_name, context->type_names, i);
        return 1;
    }
    return 0;
}

int32_t get_nb_index_field_collection_context(const collection_context *context)
{
    return context->nb_types;
}

char *get_index_field_collection_context(d_string *out, int32_t index, const collection_context *context)
{
    return read_list(out, context->types, context->nb_types, index);
}

int32_t get_nb_std_fields_in_type_collection_context(const collection_context *context, int32_t type)
{
    // The other standard-field readers go through this test: an unknown type has 0 fields, so no
    // field number passes their check and the per-type tables are not read out of range.
    if (type < 0 || type >= context->nb_types)
        return 0;
    return get_at_dl_tab(context->std_field_counts, static_cast<uint32_t>(type));
}

int get_std_field_in_type_collection_context(d_string *out, const collection_context *context, int32_t type,
                                             int32_t field)
{
    if (field < 0 || field >= get_nb_std_fields_in_type_collection_context(context, type))
        return 0;
    // Turns a field's position within its type into its running number. If type 0 has three
    // fields, type 1 starts at 3 and its field 1 is entry 4.
    const auto first = static_cast<uint32_t>(get_at_dl_tab(context->std_field_first, static_cast<uint32_t>(type)));
    return strcpy_d_string(out, name_in_buffer(context->std_field_text, context->std_field_offsets,
                                               first + static_cast<uint32_t>(field)));
}

int get_default_text_for_type_collection_context(d_string *out, const collection_context *context, int32_t type,
                                                 int32_t field)
{
    // Emptied before any test, so out never shows the default of an earlier field, whichever way
    // the function returns.
    clear_d_string(out);
    if (field < 0 || field >= get_nb_std_fields_in_type_collection_context(context, type))
        return 0;
    // Has the same value as the type's entry in std_field_first, because add_std_field adds a
    // default with each field.
    const auto first = static_cast<uint32_t>(get_at_dl_tab(context->std_default_first, static_cast<uint32_t>(type)));
    const char *text = name_in_buffer(context->std_default_text, context->std_default_offsets,
                                      first + static_cast<uint32_t>(field));
    // 0 stands for no default and also for a copy that failed.
    return *text != '\0' && strcpy_d_string(out, text) != 0 ? 1 : 0;
}

int32_t get_nb_bln_fields_collection_context(const collection_context *context)
{
    return context->nb_bln_fields;
}

char *get_bln_field_collection_context(d_string *out, const collection_context *context, int32_t index)
{
    return read_list(out, context->bln_fields, context->nb_bln_fields, index);
}

int get_default_text_for_bln_field_collection_context(d_string *out, const collection_context *context,
                                                      int32_t index)
{
    clear_d_string(out);
    // The range test comes first so that the flag table is read only for an index that exists.
    if (index < 0 || index >= context->nb_bln_fields ||
        get_at_dl_tab(context->bln_has_default, static_cast<uint32_t>(index)) == 0)
        return 0;
    const char *text = get_at_d_strings(nullptr, context->bln_defaults, static_cast<uint32_t>(index));
    return *text != '\0' && strcpy_d_string(out, text) != 0 ? 1 : 0;
}

int32_t get_nb_info_fields_collection_context(const collection_context *context)
{
    return context->nb_info_fields;
}

char *get_info_field_collection_context(d_string *out, const collection_context *context, int32_t index)
{
    return read_list(out, context->info_fields, context->nb_info_fields, index);
}
