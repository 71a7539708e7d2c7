// collection_o: a source of documents as the index builders see it: the kind's tag and
// record and a row of operation slots that each collection kind fills with its own
// functions. A builder asks it once for a document object, moves that object from document
// to document with firstDoc and nextDoc, and releases both. An empty slot is null; callers
// test it before calling.
#pragma once

#include <cstdint>

struct collection_o;
struct document_o;
struct tokenizer_o;

// Collection kind tags (never tested by a reader; they name the kind in dumps).
constexpr int32_t COLLECTION_O_GENERAL = 2134213;
constexpr int32_t COLLECTION_O_FILE = 387283;
constexpr int32_t COLLECTION_O_LML = 314398589;
constexpr int32_t COLLECTION_O_TAGGED_FILE = 32134213;   // tagged-file and XML collections

// The slots, in order.
struct collection_o_slots {
    void (*rmO)(collection_o *collection, int32_t owner) = nullptr;    // the kind's rm_, then frees the object
    document_o *(*initDocument_o)(collection_o *collection) = nullptr; // one document object serves a pass
    void (*rmDocO)(collection_o *collection, document_o *document) = nullptr;  // through the document's rmO
    document_o *(*firstDoc)(collection_o *collection, document_o *document) = nullptr;  // null: none
    document_o *(*nextDoc)(collection_o *collection, document_o *document) = nullptr;   // null: the end
    tokenizer_o *(*getTokenizer)(collection_o *collection) = nullptr;        // borrowed
    tokenizer_o *(*getSimpleTokenizer)(collection_o *collection) = nullptr;  // borrowed
    int32_t (*usesExternalStringIDs)(collection_o *collection) = nullptr;    // non-zero: getExternDocStringId
    uint32_t (*getNbTypes)(collection_o *collection) = nullptr;              // type families of getDocTypes
    int32_t (*getNbSetsPerType)(collection_o *collection, uint32_t family) = nullptr;
};

struct collection_o {
    int32_t kind;               // the kind's tag, 0 for kinds that set none
    void *object;               // the kind's own collection record
    collection_o_slots slots;   // filled by the kind's <kind>_to_collection_o in one assignment
};

collection_o *init_collection_o();   // new object, every field zero; null when no memory

// Slots several kinds share. rmDocO_collection_o releases document through its own rmO
// (null passes); the constants serve kinds without external string ids, kinds whose
// documents always carry one (the URL-list and lml kinds) and kinds with one type family of
// one set.
void rmDocO_collection_o(collection_o *collection, document_o *document);
int32_t no_extern_string_ids_collection_o(collection_o *collection);   // 0
int32_t usesExternalStringIDs_uf_collection(collection_o *collection);   // 1
uint32_t one_type_collection_o(collection_o *collection);              // 1
int32_t one_set_per_type_collection_o(collection_o *collection, uint32_t family);   // 1
