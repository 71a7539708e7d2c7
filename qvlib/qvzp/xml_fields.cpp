// The field map from element names of one doc_xml to (field, text) tags of another, and
// the text parser that reads a document file as plain text (XML files through libxml2's
// streaming reader under fixed safe options).
#include "qvzp/xml_fields.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <libxml/xmlreader.h>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// Copies text from the named elements of one document into (field, text) tags of another, and
// turns files on disk into plain text. A map is built first: adding a source or setting a default
// goes through one lookup that creates the field on first use, and its position then indexes the
// parallel tables of names, counts, lists, sets and defaults. Applying the map only reads those
// tables and uses the engine's scratch string for each source text in turn. The file reader shares
// no state with the map; it loads the file whole, then copies it or walks it as XML, depending on
// the extension.
constexpr uint32_t FIELD_ROOM = 64;
constexpr uint32_t FIELD_INDEX_BUCKETS = 73;
constexpr uint32_t SOURCE_ROOM = 8;
constexpr uint32_t SOURCE_SET_BUCKETS = 19;
constexpr uint64_t ENGINE_SCRATCH_SIZE = 1024;
constexpr uint64_t FILE_SCRATCH_SIZE = 1024;

// The only libxml2 options of the text reader: recover from faults, errors silenced, no
// network. Never XML_PARSE_NOENT or XML_PARSE_DTDLOAD.
constexpr int TXT_READER_OPTIONS = XML_PARSE_RECOVER | XML_PARSE_NOERROR | XML_PARSE_NONET;

// Node types as xmlTextReaderNodeType reports them. Text made only of white space, such as the
// indentation between elements, comes under other types and so adds nothing to the output.
constexpr int XML_READER_TEXT = 3;
constexpr int XML_READER_CDATA = 4;

// The table holds untyped pointers; the cast holds because find_or_add_field stores nothing but
// d_strings lists, or null, in source_lists.
d_strings *sources_of(const xml_field_map *map, uint32_t field)
{
    return static_cast<d_strings *>(get_at_dp_tab(map->source_lists, field));
}

hash_string *source_set_of(const xml_field_map *map, uint32_t field)
{
    return static_cast<hash_string *>(get_at_dp_tab(map->source_sets, field));
}

// The field's position, creating the field (no sources, no default) when new; QV_NONE
// when memory ran out.
uint32_t find_or_add_field(xml_field_map *map, const char *field)
{
    const uint32_t found = get_info_hash_string(field, map->field_index);
    if (found != QV_NONE)
        return found;
    // New fields go at the end: with two fields present the new one gets position 2, and
    // field_count becomes 3 only once every table has taken its entry.
    const uint32_t position = map->field_count;
    d_strings *sources = init_d_strings(SOURCE_ROOM);
    hash_string *set = init_hash_string(SOURCE_SET_BUCKETS, 0);
    // When either allocation failed, the table is not touched, so nothing in it has to be undone
    // here.
    if (sources == nullptr || set == nullptr || call_set_at_dp_tab(map->source_lists, position, sources) == nullptr) {
        rm_d_strings(sources, 0);
        free_hash_string(set);
        return QV_NONE;
    }
    // The list is already in its table at this point, so its slot is set to null before the list
    // is freed; otherwise the table would keep a dangling pointer.
    if (call_set_at_dp_tab(map->source_sets, position, set) == nullptr) {
        call_set_at_dp_tab(map->source_lists, position, nullptr);
        rm_d_strings(sources, 0);
        free_hash_string(set);
        return QV_NONE;
    }
    // From here the lists are the map's: a later failure leaves an unnamed slot that the
    // next creation reuses.
    if (set_at_dl_tab(map->source_counts, position, 0) == nullptr ||
        set_at_d_strings(map->field_names, position, field) == 0 ||
        add_elt_hash_string(map->field_index, field, position) == HASH_STRING_ADD_FAILED) {
        call_set_at_dp_tab(map->source_lists, position, nullptr);
        call_set_at_dp_tab(map->source_sets, position, nullptr);
        rm_d_strings(sources, 0);
        free_hash_string(set);
        return QV_NONE;
    }
    map->field_count = position + 1;
    return position;
}

}  // namespace

xml_field_map *init_xml_field_map()
{
    // Zeroed memory gives field_count 0 and null pointers, so free_xml_field_map can also take a
    // map that is only partly built.
    xml_field_map *map = static_cast<xml_field_map *>(qv_alloc0(sizeof(xml_field_map)));
    if (map == nullptr)
        return nullptr;
    map->field_names = init_d_strings(FIELD_ROOM);
    map->field_index = init_hash_string(FIELD_INDEX_BUCKETS, 0);
    map->source_counts = init_dl_tab(FIELD_ROOM);
    map->source_lists = init_dp_tab(FIELD_ROOM);
    map->source_sets = init_dp_tab(FIELD_ROOM);
    map->defaults = init_d_strings(FIELD_ROOM);
    if (map->field_names == nullptr || map->field_index == nullptr || map->source_counts == nullptr ||
        map->source_lists == nullptr || map->source_sets == nullptr || map->defaults == nullptr) {
        free_xml_field_map(map);
        return nullptr;
    }
    return map;
}

void free_xml_field_map(xml_field_map *map)
{
    if (map == nullptr)
        return;
    // The lists and sets belong to the map, and the tables hold only pointers to them, so they are
    // freed before the tables.
    for (uint32_t f = 0; f < map->field_count; f++) {
        rm_d_strings(sources_of(map, f), 0);
        free_hash_string(source_set_of(map, f));
    }
    rm_d_strings(map->field_names, 0);
    free_hash_string(map->field_index);
    free_dl_tab(map->source_counts);
    free_dp_tab(map->source_lists);
    free_dp_tab(map->source_sets);
    rm_d_strings(map->defaults, 0);
    qv_free(map);
}

xml_field_map_engine *init_xml_field_map_engine()
{
    xml_field_map_engine *engine = static_cast<xml_field_map_engine *>(qv_alloc0(sizeof(xml_field_map_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->scratch = init_d_string(ENGINE_SCRATCH_SIZE);
    // An engine is never handed out without its scratch string, which apply_xml_field_map uses
    // unchecked.
    if (engine->scratch == nullptr) {
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void free_xml_field_map_engine(xml_field_map_engine *engine)
{
    if (engine == nullptr)
        return;
    free_d_string(engine->scratch);
    qv_free(engine);
}

int add_field_xml_field_map(xml_field_map *map, const char *source, const char *field)
{
    if (map == nullptr || source == nullptr || field == nullptr)
        return 0;
    const uint32_t f = find_or_add_field(map, field);
    if (f == QV_NONE)
        return 0;
    hash_string *set = source_set_of(map, f);
    // Adding the same source again counts as success and changes nothing, so its text is not
    // emitted twice for this field.
    if (get_info_hash_string(source, set) != QV_NONE)
        return 1;
    const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(map->source_counts, f));
    if (add_elt_hash_string(set, source, count) == HASH_STRING_ADD_FAILED)
        return 0;
    if (d_strings_add_str(sources_of(map, f), source) == 0) {
        // Set and list must agree. If the name stayed in the set, a later attempt would take the
        // source as present and return 1 although the list lacks it.
        rm_key_hash_string(set, source);
        return 0;
    }
    // The count is raised last, since apply_xml_field_map reads that many list entries. The slot
    // exists already: creating the field wrote 0 there.
    set_at_dl_tab(map->source_counts, f, static_cast<int32_t>(count + 1));
    return 1;
}

int set_default_value_xml_field_map(xml_field_map *map, const char *field, const char *text)
{
    if (map == nullptr || field == nullptr)
        return 0;
    const uint32_t f = find_or_add_field(map, field);
    if (f == QV_NONE)
        return 0;
    // Null text is stored as "", which switches an earlier default off.
    return set_at_d_strings(map->defaults, f, text != nullptr ? text : "");
}

int apply_xml_field_map(const xml_field_map *map, const doc_xml *input, doc_xml *output, xml_field_map_engine *engine)
{
    // Output is emptied before input is read, so the two must be different documents. After a
    // later failure output keeps the tags added so far.
    clear_doc_xml(output);
    for (uint32_t f = 0; f < map->field_count; f++) {
        const char *field = get_at_d_strings(nullptr, map->field_names, f);
        const d_strings *sources = sources_of(map, f);
        const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(map->source_counts, f));
        bool filled = false;
        for (uint32_t s = 0; s < count; s++) {
            if (get_element_data_doc_xml(engine->scratch, input, get_at_d_strings(nullptr, sources, s)) == 0)
                return 0;
            // An empty source does not count as filling the field. With sources "a" and "b"
            // holding "" and "X", one tag "X" results; with both empty, filled stays false and the
            // default applies.
            if (engine->scratch->length == 0)
                continue;
            if (add_tag_doc_xml(output, field, get_buff_d_string(engine->scratch)) == 0)
                return 0;
            filled = true;
        }
        // A field without a default gets no tag: an empty tag would say nothing.
        const char *fallback = get_at_d_strings(nullptr, map->defaults, f);
        if (!filled && fallback[0] != '\0' && add_tag_doc_xml(output, field, fallback) == 0)
            return 0;
    }
    output->parsed = 1;
    return 1;
}

// ---------------------------------------------------------------- text parser

txt_parser *init_txt_parser()
{
    return static_cast<txt_parser *>(qv_alloc0(sizeof(txt_parser)));
}

void free_txt_parser(txt_parser *parser)
{
    qv_free(parser);
}

txt_parser_context *init_txt_parser_context()
{
    return static_cast<txt_parser_context *>(qv_alloc0(sizeof(txt_parser_context)));
}

void free_txt_parser_context(txt_parser_context *context)
{
    qv_free(context);
}

namespace {

// A regular file (or anything readable that is not a directory) that opens for reading.
bool opens_for_reading(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    struct stat status {};
    // On POSIX systems fopen can succeed on a directory in read mode, so opening alone proves too
    // little; fstat looks at the very file that was opened.
    const bool ok = fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode);
    fclose(file);
    return ok;
}

// The text and CDATA nodes of an XML text, each followed by " \n\n". 0, or -1.
int append_xml_text(d_string *output, const d_string *loaded)
{
    // xmlReaderForMemory takes the size as an int, so a longer text is refused before the cast
    // could change its value.
    if (loaded->length > INT32_MAX)
        return -1;
    xmlTextReader *reader = xmlReaderForMemory(loaded->buff, static_cast<int>(loaded->length), nullptr, nullptr,
                                               TXT_READER_OPTIONS);
    if (reader == nullptr)
        return -1;
    int status = -1;
    int grown = 1;
    // A read gives 1 for a node, 0 at the end and a negative value on error. A failed append stops
    // the loop before the next read, leaving status at 1.
    while (grown == 1 && (status = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        if (type != XML_READER_TEXT && type != XML_READER_CDATA)
            continue;
        xmlChar *value = xmlTextReaderValue(reader);
        if (value == nullptr)
            continue;
        grown = fast_strcat_d_string(output, reinterpret_cast<const char *>(value)) != 0 &&
                fast_strcat_d_string(output, " \n\n") != 0;
        // The value is a copy owned by the caller, so it is released whether or not the appends
        // succeeded.
        xmlFree(value);
    }
    xmlFreeTextReader(reader);
    // Success needs both a regular end and a last append that worked. For example,
    // <a>x<b>y</b></a> yields "x \n\ny \n\n" and 0.
    return grown == 1 && status == 0 ? 0 : -1;
}

}  // namespace

int parse_file_txt_parser(d_string *output, const char *path)
{
    // Clearing comes before the checks, so a path that is null or does not open leaves output
    // empty rather than with old text.
    clear_d_string(output);
    if (path == nullptr || !opens_for_reading(path))
        return -1;
    d_string *loaded = init_d_string(FILE_SCRATCH_SIZE);
    if (loaded == nullptr)
        return -1;
    load_from_file_d_string(loaded, path);
    // The last dot of the whole path is taken, directories included: "/data.d/readme" gives
    // "d/readme", which matches neither spelling, so the file is copied as plain text. "Xml" does
    // not match either.
    const char *dot = strrchr(path, '.');
    int result = 0;
    if (dot != nullptr && (strcmp(dot + 1, "xml") == 0 || strcmp(dot + 1, "XML") == 0))
        result = append_xml_text(output, loaded);
    else if (memcpy_d_string(output, loaded->buff, loaded->length) == 0)
        result = -1;
    free_d_string(loaded);
    return result;
}
