// xml_collection: the collection record, its creation and slots, and the read that moves a
// document from field to field and from file to file.
#include "qvidx/xml_collection/xml_collection.h"

#include <cstring>
#include <utility>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/gf_collection/gf_markup.h"
#include "qvidx/gf_collection/gf_state.h"
#include "qvidx/xml_collection/xml_fields.h"
#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_strings_vector.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kModule[] = "xml_collection";

xml_collection *record_of(collection_o *collection)
{
    return static_cast<xml_collection *>(collection->object);
}

xml_document *document_of(document_o *document)
{
    return static_cast<xml_document *>(document->object);
}

void rmO_xml_collection(collection_o *collection, int32_t owner)
{
    rm_xml_collection(record_of(collection), owner);
    qv_free(collection);
}

document_o *initDocument_o_xml_collection(collection_o *collection)
{
    return init_document_o_xml_collection(record_of(collection));
}

document_o *nextDoc_xml_collection(collection_o *collection, document_o *document)
{
    return get_doc_xml_collection(record_of(collection), document_of(document)) != nullptr ? document : nullptr;
}

document_o *firstDoc_xml_collection(collection_o *collection, document_o *document)
{
    xml_document *d = document_of(document);
    d->file_number = 0;
    d->next_type = 0;   // a pass starts on a new file, whatever the last pass left
    if (open_dir_xml_collection(record_of(collection)) == 0)
        return nullptr;
    return nextDoc_xml_collection(collection, document);
}

tokenizer_o *getTokenizer_xml_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

const collection_o_slots xml_collection_slots = {
    .rmO = rmO_xml_collection,
    .initDocument_o = initDocument_o_xml_collection,
    .rmDocO = rmDocO_collection_o,
    .firstDoc = firstDoc_xml_collection,
    .nextDoc = nextDoc_xml_collection,
    .getTokenizer = getTokenizer_xml_collection,
    .getSimpleTokenizer = getTokenizer_xml_collection,   // the same tokenizer
    .usesExternalStringIDs = no_extern_string_ids_collection_o,
    .getNbTypes = one_type_collection_o,
    .getNbSetsPerType = one_set_per_type_collection_o,
};

// The field texts of a plain-text file: it has no elements, so its bytes (and a newline)
// are the text of field 0 and every other field reads as one without elements; the tag
// fields read as missing elements do.
int load_plain_text(xml_collection *record, d_strings *texts)
{
    for (uint32_t i = 0; i < record->nb_tags; ++i)
        if (set_at_dd_string(record->values, i, "NULL") == 0)
            return 0;
    if (d_string_add_char(record->raw, '\n') == 0 || set_at_d_strings(texts, 0, get_buff_d_string(record->raw)) == 0)
        return 0;
    for (uint32_t i = 1; i < record->nb_fields; ++i)
        if (set_at_d_strings(texts, i, "NULL") == 0)
            return 0;
    return 1;
}

// Fills document with field 0 of the file at the collection's path; 1, or 0 when the file
// cannot be read (raised) or memory ran out.
int load_file(xml_collection *record, xml_document *document, int32_t kind)
{
    const char *path = get_buff_d_string(record->path);
    const int32_t read = read_file_gf_markup(path, record->raw);
    if (read == GF_READ_NO_OPEN) {
        QV_RAISE_AT(kModule, __LINE__, "get_doc_xml_collection", "%s: cannot open file\n", path);
        return 0;
    }
    if (read != GF_READ_DONE) {
        QV_RAISE_AT(kModule, __LINE__, "get_doc_xml_collection", "%s: cannot stat file\n", path);
        return 0;
    }
    d_strings *texts = record->texts;
    clear_d_strings(texts);
    const char *markup = get_buff_d_string(record->raw);
    int ok = kind == GF_FILE_TEXT
                 ? load_plain_text(record, texts)
                 : parser1(record->values, record->tag_names, record->nb_tags, markup) != 0 &&
                       parser2(texts, record->field_elements, record->nb_fields, markup) != 0;
    ok = ok && putInfo_xml_document(document, record->nb_tags, record->field_names, record->values) != 0 &&
         putText_xml_document(document, record->nb_fields, record->field_elements, texts) != 0;
    if (!ok)
        return 0;
    setType_xml_document(document, 0);
    document->next_type = 1 % record->nb_fields;
    return update_current_text_xml_document(document);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The collection.

xml_collection *init_xml_collection()
{
    auto *record = static_cast<xml_collection *>(qv_alloc0(sizeof(xml_collection)));
    if (record == nullptr)
        return nullptr;
    record->description_path = init_d_string(1000);
    record->field_names = init_dd_string(100);
    record->tag_names = init_dd_string(100);
    record->xml_field_names = init_d_strings(16);
    record->field_elements = init_d_strings_vector(16);
    record->directory = init_d_string(1000);
    record->types = init_dd_string(100);
    record->pair_flag = 1;
    record->walker = init_gf_state();
    record->path = init_d_string(1000);
    record->values = init_dd_string(100);
    record->raw = init_d_string(1000);
    record->texts = init_d_strings(16);
    if (record->description_path == nullptr || record->field_names == nullptr || record->tag_names == nullptr ||
        record->xml_field_names == nullptr || record->field_elements == nullptr || record->directory == nullptr ||
        record->types == nullptr || record->walker == nullptr || record->path == nullptr ||
        record->values == nullptr || record->raw == nullptr || record->texts == nullptr) {
        rm_xml_collection(record, record->owner);
        return nullptr;
    }
    return record;
}

void rm_xml_collection(xml_collection *record, int32_t owner)
{
    if (record == nullptr || owner != record->owner)
        return;
    if (record->count >= 2) {
        record->count--;
        return;
    }
    if (record->description != nullptr)
        fclose(record->description);
    rm_dd_string(record->field_names, 0);
    rm_dd_string(record->tag_names, 0);
    rm_d_strings(record->xml_field_names, 0);
    rm_d_strings_vector(record->field_elements, 0);
    free_d_string(record->description_path);
    free_d_string(record->directory);
    rm_dd_string(record->types, 0);
    free_gf_state(record->walker);
    free_d_string(record->path);
    rm_dd_string(record->values, 0);
    free_d_string(record->raw);
    rm_d_strings(record->texts, 0);
    if (record->tokenizer != nullptr)
        rm_tokenizer_o(record->tokenizer, owner);
    qv_free(record);
}

collection_o *xml_collection_to_collection_o(xml_collection *record)
{
    collection_o *collection = init_collection_o();
    if (collection == nullptr)
        return nullptr;
    collection->kind = COLLECTION_O_TAGGED_FILE;
    collection->object = record;
    collection->slots = xml_collection_slots;
    if (record->owner == 0)
        record->count++;
    return collection;
}

collection_o *create_collection_o_xml_collection(const char *description_path, const char *tag_config_path,
                                                 const char *field_config_path, tokenizer_o *tokenizer)
{
    if (description_path == nullptr)
        return nullptr;
    xml_collection *record = init_xml_collection();
    if (record == nullptr)
        return nullptr;
    // The caller's tokenizer is taken only once everything else stands, so that a failed
    // creation leaves it as it was.
    if (strcpy_d_string(record->description_path, description_path) == 0 ||
        load_tag_configs_xml_collection(record, tag_config_path) == 0 ||
        load_field_configs_xml_collection(record, field_config_path) == 0 ||
        (record->description = fopen(description_path, "r")) == nullptr) {
        rm_xml_collection(record, record->owner);
        return nullptr;
    }
    record->tokenizer = take_tokenizer_gf_markup(tokenizer);
    if (record->tokenizer == nullptr) {
        rm_xml_collection(record, record->owner);
        return nullptr;
    }
    collection_o *collection = xml_collection_to_collection_o(record);
    if (collection == nullptr)
        rm_xml_collection(record, record->owner);
    return collection;
}

int load_tag_configs_xml_collection(xml_collection *record, const char *path)
{
    if (path == nullptr)
        return 1;
    return load_tag_config_gf_markup(path, &record->nb_tags, record->field_names, record->tag_names) != 0;
}

int load_field_configs_xml_collection(xml_collection *record, const char *path)
{
    // The collection cannot do without its fields: a missing file is refused like an
    // empty one rather than leaving a collection that would divide by a field count of 0.
    FILE *in = path != nullptr ? fopen(path, "rb") : nullptr;
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path != nullptr ? path : "(null)");
        return 0;
    }
    // Read aside and taken only whole: a refused text leaves the fields in use as they were,
    // never half replaced or counted 0 under documents still being read.
    d_strings *names = init_d_strings(16);
    d_strings_vector *elements = init_d_strings_vector(16);
    const uint32_t count =
        names != nullptr && elements != nullptr ? read_field_lines_xml_collection(in, path, names, elements) : 0;
    fclose(in);
    if (count == 0) {
        rm_d_strings(names, 0);
        rm_d_strings_vector(elements, 0);
        return 0;
    }
    std::swap(record->xml_field_names, names);
    std::swap(record->field_elements, elements);
    record->nb_fields = count;
    rm_d_strings(names, 0);
    rm_d_strings_vector(elements, 0);
    return 1;
}

int open_dir_xml_collection(xml_collection *record)
{
    return take_description_line_gf_markup(record->description, record->walker, record->directory, &record->nb_types,
                                            record->types);
}

xml_document *get_doc_xml_collection(xml_collection *record, xml_document *document)
{
    if (record->nb_fields == 0)
        return nullptr;   // a record without its field configuration has no document to show
    document->stream.pair_flag = record->pair_flag;
    if (document->next_type != 0) {
        setType_xml_document(document, static_cast<int32_t>(document->next_type));
        document->next_type = (document->next_type + 1) % record->nb_fields;
        clear_d_string(document->info);
        return update_current_text_xml_document(document) != 0 ? document : nullptr;
    }
    int32_t kind = GF_FILE_SKIPPED;
    while (next_accepted_file_gf_markup(record->walker, record->nb_types, record->types, record->path, &kind) != 0) {
        document->file_number = file_number_gf_markup(get_buff_d_string(record->path));
        initialize_content_xml_document(document);
        // A file that cannot be read is left out once its error is raised: the pass goes on.
        if (load_file(record, document, kind) != 0)
            return document;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Documents of the collection, and the markup helpers under this kind's names.

document_o *init_document_o_xml_collection(xml_collection *record)
{
    xml_document *d = init_xml_document(record->tokenizer);
    if (d == nullptr)
        return nullptr;
    d->type_count = record->nb_fields;
    document_o *document = xml_document_to_document_o(d);
    if (document == nullptr)
        rm_xml_document(d, 0);
    return document;
}

int32_t check_file_type_xml_collection(const char *path, uint32_t type_count, const dd_string *types)
{
    return check_file_type_gf_collection(path, type_count, types);
}

int get_tag_in_file_xml(const char *tag, d_string *out, const char *markup)
{
    return get_tag_in_file(tag, out, markup);
}

int parser1(dd_string *values, const dd_string *tag_names, uint32_t tag_count, const char *markup)
{
    return parser(values, tag_names, tag_count, markup);
}

void cleanup_unused_field_xml(char *markup)
{
    cleanup_unused_field(markup);
}
