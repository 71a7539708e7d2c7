// document_o: the current document of a pass over a collection, as the index builders see
// it: a use count, the kind's tag and record, and a row of operation slots that each
// document kind fills with its own functions. A slot a kind leaves empty is null; callers
// test it before calling. The collection object is in collection_o.h; each kind in its folder.
#pragma once

#include <cstdint>

struct alph_o;
struct index_token;
struct document_o;

// Document kind tags (never tested by a reader).
constexpr int32_t DOCUMENT_O_GENERAL = 3243249;
constexpr int32_t DOCUMENT_O_FILE = 39823;
constexpr int32_t DOCUMENT_O_LML = 32123453;
constexpr int32_t DOCUMENT_O_SAMPLE = 43243214;
constexpr int32_t DOCUMENT_O_TAGGED_FILE = 3248979;   // tagged-file and XML documents

// Bytes of the buffer a caller gives getExternDocStringId, NUL included: a kind cuts a longer
// id there rather than write past it.
constexpr uint32_t DOCUMENT_O_STRING_ID_SIZE = 65536;

// The slots, in order. Token pairs fill the builder's one shared index token and return it,
// or null when the document has no further token.
struct document_o_slots {
    void (*rmO)(document_o *document) = nullptr;   // below 2 uses releases the record (owner 0) and frees
    index_token *(*first_token)(document_o *document, index_token *token, ...) = nullptr;  // in-memory build
    index_token *(*next_token)(document_o *document, index_token *token, ...) = nullptr;
    index_token *(*first_chunk_token)(document_o *document, index_token *token, alph_o *alph) = nullptr;  // on-disk build
    index_token *(*next_chunk_token)(document_o *document, index_token *token, alph_o *alph) = nullptr;
    const char *(*getText)(document_o *document) = nullptr;         // the current text
    const char *(*getTitle)(document_o *document) = nullptr;        // title (a file document's path)
    int32_t (*getDate)(document_o *document) = nullptr;             // time stamp
    const char *(*getInfo)(document_o *document) = nullptr;         // "name=value\n" lines
    void (*getConcordance)(document_o *document, char **text, uint32_t *length) = nullptr;
    void (*callBackWithId)(document_o *document, uint32_t number) = nullptr;  // the builder's internal number
    int32_t (*getExternDocId)(document_o *document) = nullptr;
    int32_t (*getExternDocStringId)(document_o *document, char *out) = nullptr;  // non-zero when written
    void (*getDocTypes)(document_o *document, unsigned char *types, uint32_t length) = nullptr;  // a byte per set value
    int32_t (*getDocType)(document_o *document) = nullptr;          // 0: a main document
    int32_t (*getDocFID)(document_o *document) = nullptr;           // source file number
    int32_t (*getStartDate)(document_o *document) = nullptr;
    int32_t (*getEndDate)(document_o *document) = nullptr;
};

struct document_o {
    int32_t count;            // use count
    int32_t kind;             // the document kind's tag; never tested
    void *object;             // the kind's own document record
    document_o_slots slots;   // filled by the kind's init_document_o_<kind> in one assignment
};

document_o *init_document_o();   // new object, every field zero; null when no memory
