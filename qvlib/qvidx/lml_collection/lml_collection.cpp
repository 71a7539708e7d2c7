// The lml collection: documents of lml files, read by reopening the file at the offset the
// previous document ended; tokens are the sentences and their items.
#include "qvidx/lml_collection/lml_collection.h"

#include <algorithm>
#include <cstring>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/lml_collection/lml_reader.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Puts lml files behind the generic collection and document objects: the slot tables at the top
// unwrap the record and pass each call to the functions below. A list file becomes one buffer of
// paths plus their offsets. The document record carries the whole reading state, namely path,
// size, offset and file index, so first_doc_lml_collection must run before
// next_doc_lml_collection, which either resumes the current file or opens the next. Both end in
// read, which fills title and text for the token and text slots to serve. Records are shared by
// use counts, and each wrapper takes one use.
lml_collection *record_of(collection_o *collection)
{
    return static_cast<lml_collection *>(collection->object);
}

lml_document *document_record_of(document_o *document)
{
    return static_cast<lml_document *>(document->object);
}

document_o *initDocument_o_lml(collection_o *collection)
{
    return init_document_o_lml_collection(record_of(collection));
}
document_o *firstDoc_lml(collection_o *collection, document_o *document)
{
    return first_doc_lml_collection(record_of(collection), document);
}
document_o *nextDoc_lml(collection_o *collection, document_o *document)
{
    return next_doc_lml_collection(record_of(collection), document);
}
tokenizer_o *getTokenizer_lml(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}
// The wrapper is freed on every call, while the record goes only with its last use. A collection_o
// must therefore be removed just once, even when its record is shared.
void rmO_lml(collection_o *collection, int32_t owner)
{
    rm_lml_collection(record_of(collection), owner);
    qv_free(collection);
}

// Both tokenizer slots return the collection's one tokenizer, without taking a use for the caller.
const collection_o_slots lml_slots = {
    .rmO = rmO_lml,
    .initDocument_o = initDocument_o_lml,
    .rmDocO = rmDocO_collection_o,
    .firstDoc = firstDoc_lml,
    .nextDoc = nextDoc_lml,
    .getTokenizer = getTokenizer_lml,
    .getSimpleTokenizer = getTokenizer_lml,
    .usesExternalStringIDs = usesExternalStringIDs_uf_collection,
};

const document_o_slots lml_document_slots = {
    .rmO = rmO_lml_document,
    .first_chunk_token = first_token_lml_document,
    .next_chunk_token = next_token_lml_document,
    .getText = getText_lml_document,
    .getTitle = getTitle_lml_document,
    .getExternDocStringId = getExternDocStringId_lml_document,
};

// The file's size from its end; the offset is kept. -1 when it cannot be told or is beyond
// what the record's int32 fields hold.
int32_t size_of(FILE *file)
{
    const long at = ftell(file);
    if (at < 0 || fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = ftell(file);
    // Going back to the old offset matters: open_file returns this same stream, and read starts
    // from wherever it stands.
    if (fseek(file, at, SEEK_SET) != 0 || end < 0 || end > INT32_MAX)
        return -1;
    return static_cast<int32_t>(end);
}

// The index and offset are set only once the file is open and measured. When
// next_doc_lml_collection fails here, file_index still names the previous file, so another call
// tries the same file again instead of skipping it.
FILE *open_file(lml_document *doc, int32_t index, const lml_collection *collection)
{
    const char *name = file_name_lml_collection(collection, index);
    if (name == nullptr || !strcpy_d_string(doc->path, name))
        return nullptr;
    FILE *file = fopen(name, "rb");
    if (file == nullptr)
        return nullptr;
    doc->file_size = size_of(file);
    if (doc->file_size < 0) {
        fclose(file);
        return nullptr;
    }
    doc->file_index = index;
    doc->position = 0;
    return file;
}

// Takes over the open file and closes it whatever the outcome. The first flag is true only for the
// collection's first document, not for the first one of each later file.
document_o *read(document_o *document, FILE *file, bool first)
{
    lml_document *doc = document_record_of(document);
    uint64_t position = static_cast<uint64_t>(doc->position);
    const int made = read_lml_document(file, first, doc->title, doc->text, &position);
    // Nothing read: the file holds less than its size said (cut short during the pass), so
    // the next document comes from the next file rather than from here again, forever.
    const bool moved = position > static_cast<uint64_t>(doc->position);
    // With position 120 in a file of 500 bytes, a read that leaves 120 sets position to 500, and
    // the next call then opens file_index + 1.
    doc->position = moved ? static_cast<int32_t>(position) : doc->file_size;
    fclose(file);
    return made ? document : nullptr;
}

}   // namespace

lml_collection *build_lml_collection_from_filespec(FILE *file_list, tokenizer_o *tokenizer)
{
    // Zero-filled, so owner and count start at 0 and the tokenizer is null if the cleanup below
    // has to run.
    auto *collection = static_cast<lml_collection *>(qv_alloc0(sizeof(lml_collection)));
    if (collection == nullptr)
        return nullptr;
    collection->name_offsets = init_dl_tab(100);
    collection->names = init_d_string(1000);
    d_string *line = init_d_string(1024);
    bool made = collection->name_offsets != nullptr && collection->names != nullptr && line != nullptr;
    while (made && file_list != nullptr && d_string_fgets(line, file_list)) {
        if (last_c_d_string(line) == 0)
            continue;
        // The bytes used so far are where this path will start. Paths of 5 and 6 bytes get offsets
        // 0 and 6, and a third would start at 13, as each takes one more byte for its NUL.
        // Offsets, unlike pointers, stay right if the buffer moves as it grows.
        const uint64_t offset = last_c_d_string(collection->names);
        // Offsets are stored as int32, hence the limit; the test on file_count keeps the increment
        // below from overflowing. Any failure clears made, which ends the loop and drops the whole
        // record.
        made = offset <= INT32_MAX && collection->file_count < INT32_MAX &&
               set_at_dl_tab(collection->name_offsets, static_cast<uint32_t>(collection->file_count),
                             static_cast<int32_t>(offset)) &&
               memcat_d_string(collection->names, get_buff_d_string(line), last_c_d_string(line) + 1);
        collection->file_count++;
    }
    free_d_string(line);
    if (!made) {
        rm_lml_collection(collection, 0);
        return nullptr;
    }
    // Attached only after everything else succeeded, so the failure path above never gives back a
    // use of the caller's tokenizer that was not taken.
    collection->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    return collection;
}

collection_o *filespec_to_lml_collection_o(FILE *file_list, tokenizer_o *tokenizer)
{
    lml_collection *collection = build_lml_collection_from_filespec(file_list, tokenizer);
    if (collection == nullptr)
        return nullptr;
    collection_o *object = lml_collection_to_collection_o(collection);
    // A failed wrap has taken no use, so the record still has count 0 and this one call frees it.
    if (object == nullptr)
        rm_lml_collection(collection, 0);
    return object;
}

collection_o *filespec_path_to_lml_collection_o(const char *path, tokenizer_o *tokenizer)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    collection_o *collection = filespec_to_lml_collection_o(file, tokenizer);
    // The list is needed only while the collection is built, since the paths were copied; it is
    // closed on failure too.
    fclose(file);
    return collection;
}

collection_o *lml_collection_to_collection_o(lml_collection *collection)
{
    collection_o *object = init_collection_o();
    if (object == nullptr)
        return nullptr;
    object->kind = COLLECTION_O_LML;
    object->object = collection;
    object->slots = lml_slots;
    // A freshly built record has owner 0 and count 0, so wrapping brings it to 1 and a single rmO
    // frees both. When init_collection_o fails, the record is untouched and still the caller's.
    if (collection->owner == 0)
        collection->count++;
    return object;
}

void rm_lml_collection(lml_collection *collection, int32_t owner)
{
    // False means that the record stays, either because the owner differs or because other uses
    // remain, so nothing below may run.
    if (!release_owned_use_record(collection, owner))
        return;
    free_dl_tab(collection->name_offsets);
    free_d_string(collection->names);
    rm_tokenizer_o(collection->tokenizer, owner);
    qv_free(collection);
}

const char *file_name_lml_collection(const lml_collection *collection, int32_t index)
{
    if (index < 0 || index >= collection->file_count)
        return nullptr;
    // Points into the collection's own buffer: valid as long as the collection, and not for the
    // caller to free. The null for an index past the end is also how next_doc_lml_collection
    // learns that no file is left.
    return get_buff_d_string(collection->names) + get_at_dl_tab(collection->name_offsets, static_cast<uint32_t>(index));
}

document_o *init_document_o_lml_collection(lml_collection *collection)
{
    lml_document *record = init_lml_document(collection->tokenizer);
    if (record == nullptr)
        return nullptr;
    document_o *object = lml_document_to_document_o(record);
    if (object == nullptr)
        rm_lml_document(record, 0);
    return object;
}

lml_document *init_lml_document(tokenizer_o *tokenizer)
{
    auto *document = static_cast<lml_document *>(qv_alloc0(sizeof(lml_document)));
    if (document == nullptr)
        return nullptr;
    document->path = init_d_string(200);
    document->title = init_d_string(200);
    document->text = init_d_string(1000);
    // The new record's owner is 0, so only a tokenizer with owner 0 is taken. With another one the
    // document is still made, but has neither tokenizer nor tok.
    if (tokenizer != nullptr && tokenizer->owner == document->owner) {
        document->tokenizer = tokenizer;
        add_count_tokenizer_o(tokenizer);
        document->tok = getToken_tokenizer_o(tokenizer);
    }
    // A null tok counts as a failure only when a tokenizer was taken; without one it is the normal
    // state.
    if (document->path == nullptr || document->title == nullptr || document->text == nullptr ||
        (document->tokenizer != nullptr && document->tok == nullptr)) {
        rm_lml_document(document, 0);
        return nullptr;
    }
    return document;
}

document_o *lml_document_to_document_o(lml_document *document)
{
    document_o *object = init_document_o();
    if (object == nullptr)
        return nullptr;
    object->kind = DOCUMENT_O_LML;
    object->object = document;
    object->slots = lml_document_slots;
    if (document->owner == 0)
        document->count++;
    return object;
}

void rm_lml_document(lml_document *document, int32_t owner)
{
    if (!release_owned_use_record(document, owner))
        return;
    if (document->tokenizer != nullptr) {
        // The token is given back through its tokenizer, so it must go before the tokenizer's use
        // is released.
        if (document->tok != nullptr)
            rmToken_tokenizer_o(document->tokenizer, document->tok, owner);
        rm_tokenizer_o(document->tokenizer, owner);
    }
    free_d_string(document->path);
    free_d_string(document->title);
    free_d_string(document->text);
    qv_free(document);
}

document_o *first_doc_lml_collection(lml_collection *collection, document_o *document)
{
    lml_document *doc = document_record_of(document);
    // Numbering restarts here, so the same document object can be used for another pass. An empty
    // list gives null, because index 0 is then already outside.
    doc->number = 0;
    FILE *file = open_file(doc, 0, collection);
    return file != nullptr ? read(document, file, true) : nullptr;
}

document_o *next_doc_lml_collection(lml_collection *collection, document_o *document)
{
    lml_document *doc = document_record_of(document);
    FILE *file = nullptr;
    // Bytes left in the current file mean another document from it: at position 120 of 500 the
    // file is reopened and moved to 120, while at 500 the next file is opened at 0.
    if (doc->position < doc->file_size) {
        file = fopen(get_buff_d_string(doc->path), "rb");
        if (file != nullptr && fseek(file, doc->position, SEEK_SET) != 0) {
            fclose(file);
            file = nullptr;
        }
    } else {
        file = open_file(doc, doc->file_index + 1, collection);
    }
    if (file == nullptr)
        return nullptr;
    // Raised only once a file is open, so a failed open uses up no number. It must precede read's
    // return, as the token functions pass this number on with the text.
    doc->number++;
    return read(document, file, false);
}

void rmO_lml_document(document_o *document)
{
    lml_document *doc = document_record_of(document);
    // With two or more uses only the count goes down, and the wrapper stays along with the record.
    // This differs from rmO_lml, which frees its wrapper every time.
    if (doc != nullptr && doc->count >= 2) {
        doc->count--;
        return;
    }
    rm_lml_document(doc, 0);
    qv_free(document);
}

index_token *first_token_lml_document(document_o *document, index_token *token, alph_o *alph)
{
    const lml_document *doc = document_record_of(document);
    // The document is not changed by a token walk; its text, length and number are passed anew on
    // each call, together with the caller's token. Moving to another document in mid-walk would
    // put a different text under that token.
    return first_token_lml_text(get_buff_d_string(doc->text), last_c_d_string(doc->text), doc->number, token, alph);
}

index_token *next_token_lml_document(document_o *document, index_token *token, alph_o *alph)
{
    const lml_document *doc = document_record_of(document);
    return next_token_lml_text(get_buff_d_string(doc->text), last_c_d_string(doc->text), doc->number, token, alph);
}

const char *getTitle_lml_document(document_o *document)
{
    // Points into the record, whose title and text are handed to read_lml_document again for the
    // next document. Copy whatever must outlast that call.
    return get_buff_d_string(document_record_of(document)->title);
}

const char *getText_lml_document(document_o *document)
{
    return get_buff_d_string(document_record_of(document)->text);
}

int32_t getExternDocStringId_lml_document(document_o *document, char *out)
{
    const d_string *title = document_record_of(document)->title;
    // One byte is kept for the NUL, so a title of exactly DOCUMENT_O_STRING_ID_SIZE bytes loses
    // its last one. Longer titles that differ only after the cut get the same identifier.
    const uint64_t length = std::min<uint64_t>(last_c_d_string(title), DOCUMENT_O_STRING_ID_SIZE - 1);
    memcpy(out, get_buff_d_string(title), length);
    out[length] = '\0';
    return 1;
}
