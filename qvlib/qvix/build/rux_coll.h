// The two object protocols through which an index build reads documents: the collection
// object coll_o (where documents come from) and the document object doc_o (what the build
// asks of one field document). Each is a kind tag, the kind's own object and a fixed row of
// operation slots that the kind's constructor fills; a kind without some data leaves that
// slot null. A build asks its collection for one doc_o and walks the whole collection with
// it, from firstDoc to the null answer of nextDoc; a collection cannot be rewound.
//
// Only the first field document of a source document reports a non-empty URL; the builder
// opens a new document exactly then, and reads the URL, info, dates, sort key, coordinates,
// int fields and access control from that field document only.
#pragma once

#include <cstdint>

struct coll_context;
struct rux_context;
struct rux_engine;
struct rux_text_pieces;
struct tokenizer_o;
struct doc_o;

// Kind tags of the collections and documents.
constexpr int32_t QV_CALLBACK_COLL_KIND = 50934838;
constexpr int32_t QV_IG_COLL_KIND = 56435321;          // file-list collection
constexpr int32_t QV_MEM_COLL_KIND = 545234538;
constexpr int32_t QV_FLATSITE_COLL_KIND = 342523454;
constexpr int32_t QV_SOCKET_COLL_KIND = 564239478;
constexpr int32_t QV_IG_DOC_KIND = 36657324;            // document for indexing
constexpr int32_t QV_TQX_DOC_KIND = 3665733;            // line document
constexpr int32_t QV_RUX_DOC_KIND = 894307342;          // document under construction

struct coll_o {
    int32_t use_count = 0;   // both unused by the kinds
    int32_t owner = 0;
    int32_t kind = 0;
    void *object = nullptr;

    // Releases the kind's object (with the owner tag) and frees this record.
    void (*rmO)(coll_o *coll, int32_t owner) = nullptr;
    // One new document of the collection's kind; the caller reuses it for the whole walk.
    doc_o *(*initDoc_o)(coll_o *coll) = nullptr;
    // Calls the document's own rmO.
    void (*rmDocO)(coll_o *coll, doc_o *doc) = nullptr;
    // Loads the first / next field document into doc; null when there is none.
    doc_o *(*firstDoc)(coll_o *coll, doc_o *doc) = nullptr;
    doc_o *(*nextDoc)(coll_o *coll, doc_o *doc) = nullptr;
    tokenizer_o *(*getTokenizer)(coll_o *coll) = nullptr;
    coll_context *(*getContext)(coll_o *coll) = nullptr;
};

struct doc_o {
    int32_t kind = 0;
    void *object = nullptr;

    void (*rmO)(doc_o *doc) = nullptr;   // releases the document and frees this record
    // Fills the token context with the first / next run of tokens of the current field
    // document; null when there is none left.
    rux_context *(*getFirstContext)(doc_o *doc, rux_context *context, rux_engine *engine) = nullptr;
    rux_context *(*getNextContext)(doc_o *doc, rux_context *context, rux_engine *engine) = nullptr;
    const char *(*getUrl)(doc_o *doc) = nullptr;
    const char *(*getInfo)(doc_o *doc) = nullptr;
    int32_t (*getType)(doc_o *doc) = nullptr;   // std type number of the field document
    int32_t (*getDate)(doc_o *doc) = nullptr;
    int32_t (*getToDate)(doc_o *doc) = nullptr;
    const char *(*getConcordance)(doc_o *doc) = nullptr;
    // The current field document's concordance text will not be asked for again: its room
    // may go now (null: nothing to give back).
    void (*dropConcordance)(doc_o *doc) = nullptr;
    // The concordance text as pieces of a text the document holds, to be coded without a
    // copy; 1, or 0 when it is not in that form now (getConcordance gives it then). Null:
    // never in that form.
    int (*getConcordancePieces)(doc_o *doc, rux_text_pieces *pieces) = nullptr;
    // Called with the context just given: when the walk's next context needs nothing more of
    // the unit's text, its room may go now, before the tokens are posted (null: nothing to
    // give back).
    void (*dropUnitText)(doc_o *doc, const rux_context *context) = nullptr;
    const char *(*getWildcardText)(doc_o *doc) = nullptr;
    int32_t (*getIntSorter)(doc_o *doc) = nullptr;
    float (*getXCoord)(doc_o *doc) = nullptr;
    float (*getYCoord)(doc_o *doc) = nullptr;
    float (*getZCoord)(doc_o *doc) = nullptr;
    int32_t (*getIntField)(doc_o *doc, int32_t i) = nullptr;   // in the order of the int: lines
    int32_t (*getAuthType)(doc_o *doc) = nullptr;
    const char *(*getAuth)(doc_o *doc) = nullptr;
};

// Empty records (every slot null), and the frees a kind's rmO ends with; null passes.
coll_o *init_coll_o();
doc_o *init_doc_o();
void free_coll_o(coll_o *coll);
void free_doc_o(doc_o *doc);

// The sharing rules of a kind's object, for its _to_coll_o wrapper and its release.
// Wrapping takes one more use of an object whose owner tag is 0.
void take_coll_object(int32_t *use_count, int32_t object_owner);
// A release under another owner tag does nothing; a use count above 1 is decremented;
// otherwise the kind is to free its resources now (1 returned).
int release_coll_object(int32_t *use_count, int32_t object_owner, int32_t owner);

// Whether a field document opens a new source document: its URL is not null or empty.
int starts_source_doc_o(doc_o *doc);

// What a kind's rmDocO slot does when it has nothing of its own: the document's own rmO
// (nothing for a null document or one without rmO).
void rmDocO_coll_o(coll_o *coll, doc_o *doc);

// Slots made from a kind's own functions, so that no hand-written forwarder stands between;
// Of gives the kind's object of a record (null for a record not of the kind). Templates:
// the compiler makes the same direct slot functions the forwarders were.
//   ->rmO = coll_release_object<coll_of, free_coll>      Rm(object, owner), then the record
//   ->getTokenizer = coll_object_field<coll_of, &rux_source_coll::tokenizer>   null-safe
template <auto Of, auto Rm> void coll_release_object(coll_o *coll, int32_t owner)
{
    if (coll == nullptr)
        return;
    Rm(Of(coll), owner);
    free_coll_o(coll);
}
template <auto Of, auto Field> auto coll_object_field(coll_o *coll)
{
    auto *object = Of(coll);
    return object != nullptr ? object->*Field : nullptr;
}
