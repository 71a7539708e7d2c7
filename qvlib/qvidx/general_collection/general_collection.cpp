// The general collection: files from a directory walk or a list file, each parsed by the
// parser of its extension into a general document, presented once per configured type.
#include "qvidx/general_collection/general_collection.h"

#include <cstdio>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/general_collection/general_document.h"
#include "qvidx/gf_collection/gf_state.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_stat.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kModule[] = "general_collection";


// The cast is unchecked, so the object must be one whose record is a general_collection.
general_collection *record_of(collection_o *collection)
{
    return static_cast<general_collection *>(collection->object);
}

general_document *document_record_of(document_o *document)
{
    return static_cast<general_document *>(document->object);
}

// The next path of the source into path: 1, or 0 at the end of the walk or the list.
int next_path_general_collection(general_collection *collection, d_string *path)
{
    // Directories win over a list file: with at least one configured, the list is never consulted.
    // The walker must be advanced before its file name is fetched, as next_gf_state is what moves
    // to a file and reports the end.
    if (collection->context->nb_dirs > 0) {
        if (collection->walker == nullptr || next_gf_state(collection->walker) == 0)
            return 0;
        return get_filename_gf_state(path, collection->walker);
    }
    if (collection->list_file == nullptr)
        return 0;
    return d_string_fgets(path, collection->list_file);
}

// Copied by value into each object by general_collection_to_collection_o, so changing one object's
// slots leaves this table and the other objects alone.
const collection_o_slots general_collection_slots = {
    .rmO = rmO_general_collection,
    .initDocument_o = initDocument_o_general_collection,
    .rmDocO = rmDocO_general_collection,
    .firstDoc = firstDoc_general_collection,
    .nextDoc = nextDoc_general_collection,
    .getTokenizer = getTokenizer_general_collection,
    .getSimpleTokenizer = getSimpleTokenizer_general_collection,
};

}   // namespace

// The module, line and function are the caller's, so the raised message points at the collection
// that wanted the file. The path must not be null; the callers test it first. The stream belongs
// to the caller, whose record closes it when released.
FILE *open_source_general_collection(const char *path, const char *module, int line, const char *function)
{
    // A directory opens but reads nothing: it would pass for an empty source.
    FILE *file = qv_dir_exists(path) ? nullptr : fopen(path, "rb");
    if (file == nullptr)
        QV_RAISE_AT(module, line, function, "%s: cannot open file\n", path);
    return file;
}

// The record is zeroed, which leaves the list file, tokenizer and configuration null until
// create_collection_o_general_collection fills them in.
general_collection *init_general_collection()
{
    auto *collection = static_cast<general_collection *>(qv_alloc0(sizeof(general_collection)));
    if (collection == nullptr)
        return nullptr;
    collection->walker = init_gf_state();
    collection->path = init_d_string(1024);
    // Either allocation may have succeeded without the other, so both are given back before the
    // record.
    if (collection->walker == nullptr || collection->path == nullptr) {
        if (collection->walker != nullptr)
            free_gf_state(collection->walker);
        free_d_string(collection->path);
        qv_free(collection);
        return nullptr;
    }
    return collection;
}

// Everything after the test runs only when the last use goes. Walker and list file are tested
// separately because a collection without directories or a list has no list file open.
void rm_general_collection(general_collection *collection, int32_t owner)
{
    if (!release_owned_use_record(collection, owner))
        return;
    rm_tokenizer_o(collection->tokenizer, owner);
    if (collection->list_file != nullptr)
        fclose(collection->list_file);
    if (collection->walker != nullptr)
        free_gf_state(collection->walker);
    free_d_string(collection->path);
    qv_free(collection);
}

collection_o *general_collection_to_collection_o(general_collection *collection)
{
    collection_o *object = init_collection_o();
    if (object == nullptr)
        return nullptr;
    object->kind = COLLECTION_O_GENERAL;
    object->object = collection;
    object->slots = general_collection_slots;
    // A fresh record has count 0 and owner 0, so the object's use makes it 1 and one rmO call is
    // enough to free it. A record with another owner gets no extra use.
    if (collection->owner == 0)
        collection->count++;
    return object;
}

collection_o *create_collection_o_general_collection(collection_context *context, tokenizer_o *tokenizer)
{
    // Refused before anything is created, because the walk and the parsing read the configuration
    // without testing it.
    if (context == nullptr)
        return nullptr;
    tokenizer_o *made = nullptr;
    if (tokenizer == nullptr) {
        // Remembered apart from the caller's tokenizer, so that the failure branch below cannot
        // release one that was passed in.
        made = tokenizer = init_latin1_word_tokenizer_o(1);
        if (tokenizer == nullptr)
            return nullptr;
    }
    general_collection *collection = init_general_collection();
    if (collection == nullptr) {
        rm_tokenizer_o(made, 0);
        return nullptr;
    }
    collection->context = context;
    collection->tokenizer = tokenizer;
    // The use now belongs to the record; each later failure path calls rm_general_collection,
    // which gives it back.
    add_count_tokenizer_o(tokenizer);
    if (context->nb_dirs > 0) {
        // A walk that could not start over every directory would pass for a smaller collection.
        if (create_multi_initial_gf_state(collection->walker, context->dirs) == 0) {
            rm_general_collection(collection, 0);
            return nullptr;
        }
        // A root that is not there walks as an empty one: say so, or the caller cannot tell.
        for (uint32_t i = 0; i < get_nb_strings_d_strings(context->dirs); i++) {
            // Only reported: the collection is still made, and the other directories are walked as
            // usual.
            const char *root = get_at_d_strings(nullptr, context->dirs, i);
            if (root != nullptr && !qv_dir_exists(root))
                QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot open directory\n", root);
        }
    } else if (context->file_list != nullptr && get_buff_d_string(context->file_list)[0] != '\0') {
        // Reached only without directories. A list that cannot be opened leaves this null, and
        // next_path_general_collection then reports the end at once.
        collection->list_file = open_source_general_collection(get_buff_d_string(context->file_list), kModule,
                                                               __LINE__, __func__);
    }
    collection_o *object = general_collection_to_collection_o(collection);
    if (object == nullptr)
        rm_general_collection(collection, 0);
    return object;
}

// Shared with the flat-file collection, so both kinds size their documents alike. Until the object
// exists the document has no other holder and is released here on failure.
document_o *new_document_o_general_collection(tokenizer_o *tokenizer, collection_context *context)
{
    general_document *doc = init_general_document(tokenizer);
    if (doc == nullptr)
        return nullptr;
    doc->nb_types = get_nb_index_field_collection_context(context);
    document_o *document = general_document_to_document_o(doc);
    if (document == nullptr)
        rm_general_document(doc, 0);
    return document;
}

document_o *init_document_o_general_collection(general_collection *collection)
{
    return new_document_o_general_collection(collection->tokenizer, collection->context);
}

// Valid entries run from 0 to parser_capacity - 1: with a capacity of 4, entry 3 is looked up and
// entry 4 gives null. The options are written only for an entry in range, so the caller sets them
// to null first. parser_options is indexed by the same entry and must be as long as parsers.
collection_parser entry_parser_general_collection(const collection_context *context, int32_t entry,
                                                  options_xml **options)
{
    if (entry < 0 || context->parsers == nullptr || static_cast<uint32_t>(entry) >= context->parser_capacity)
        return nullptr;
    *options = context->parser_options[entry];
    return context->parsers[entry];
}

// Moves a parsed document to its next type without reading the source again. With three types,
// finish_document_general_collection leaves current 0 and next 1; the following calls give 1 and
// then 2, where (2 + 1) % 3 sets next to 0, and the call after that returns 0 so that a new source
// is read.
int present_next_type_general_collection(general_document *doc)
{
    // Zero can mean "nothing pending" because type 0 is always presented by the parse itself,
    // never by this function.
    if (doc->next_type == 0)
        return 0;
    doc->current_type = doc->next_type;
    // A configuration without types presents each source once: never a modulo by zero.
    doc->next_type = doc->nb_types > 1 ? (doc->next_type + 1) % doc->nb_types : 0;
    update_current_text_general_document(doc);
    // putInfo_general_document is called for type 0 only, so later types are presented with empty
    // info.
    clear_d_string(doc->info);
    return 1;
}

void finish_document_general_collection(general_document *doc, collection_context *context, const char *path,
                                        int32_t *documents_read)
{
    // Set before the callbacks below, which receive only the document and may need its
    // configuration.
    doc->context = context;
    putInfo_general_document(doc, path);
    doc->current_type = 0;
    doc->next_type = doc->nb_types > 1 ? 1 : 0;
    update_current_text_general_document(doc);
    if (context->time_stamp != nullptr)
        doc->date = context->time_stamp(doc, nullptr);
    // The callback gets the count before the increment, so the first document is given 0. Sources
    // that were skipped or failed to parse never reach this point and use up no number.
    if (context->document_id != nullptr)
        doc->file_number = context->document_id(doc, *documents_read);
    ++*documents_read;
}

// The common path of both collections: a file passes its path and a null text, a flat-file record
// its text and a null path. Zero means "skip this source", whether the type is unknown, has no
// parser or the parse failed, and the callers simply go on to the next.
int parse_source_general_collection(general_document *doc, collection_context *context, const char *type_name,
                                    const char *path, const char *text, const char *url, int32_t *documents_read)
{
    int32_t entry = 0;
    if (!check_file_type_collection_context(&entry, nullptr, type_name, context))
        return 0;
    options_xml *options = nullptr;
    collection_parser parser = entry_parser_general_collection(context, entry, &options);
    if (parser == nullptr)
        return 0;   // a type registered without a parser
    // The document object is reused from source to source, so the previous content has to go
    // before the parser fills it.
    initialize_content_general_document(doc);
    if (parser(doc, path, text, options) == 0)
        return 0;
    finish_document_general_collection(doc, context, url, documents_read);
    return 1;
}

document_o *get_doc_general_collection(general_collection *collection, document_o *document)
{
    general_document *doc = document_record_of(document);
    if (present_next_type_general_collection(doc))
        return document;
    collection_context *context = collection->context;
    d_string *path = collection->path;
    while (next_path_general_collection(collection, path)) {
        const char *name = get_buff_d_string(path);
        // The name serves three times: to find the type, as the file for the parser to read, and
        // as the document's info.
        if (parse_source_general_collection(doc, context, name, name, nullptr, name, &collection->documents_read))
            return document;
    }
    return nullptr;
}

// The record may outlive the object when others still hold a use; the object itself goes on each
// call.
void rmO_general_collection(collection_o *collection, int32_t owner)
{
    rm_general_collection(record_of(collection), owner);
    qv_free(collection);
}

document_o *initDocument_o_general_collection(collection_o *collection)
{
    return init_document_o_general_collection(record_of(collection));
}

void rmDocO_general_collection(collection_o *collection, document_o *document)
{
    rmDocO_collection_o(collection, document);
}

// Neither the walk nor the list is restarted, so a second call carries on from the current
// position.
document_o *firstDoc_general_collection(collection_o *collection, document_o *document)
{
    document_record_of(document)->file_number = 0;
    return get_doc_general_collection(record_of(collection), document);
}

document_o *nextDoc_general_collection(collection_o *collection, document_o *document)
{
    return get_doc_general_collection(record_of(collection), document);
}

// No use is added for the caller, so the tokenizer must not be released through this pointer and
// may go with the collection.
tokenizer_o *getTokenizer_general_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

tokenizer_o *getSimpleTokenizer_general_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}
