// qa_collection: a QA repository file presented to the index builders as a collection
// kind. The repository holds, document after document, an id, a title, a text and a TX text
// of pre-tokenized passages, in line markup ("__DOC: ", "__TITLE: ", "__TEXT" .. "__ENDTEXT",
// "__TXTEXT" .. "__ENDTXTEXT", "__ENDDOC"). A pass reads the file forward once: it is never
// rewound. The documents are in qa_document.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct collection_o;
struct d_string;
struct document_o;
struct tokenizer_o;

constexpr int32_t QA_COLLECTION_KIND = 32134213;   // the collection object's kind tag

struct qa_collection {
    int32_t count;             // use count
    int32_t owner;
    alph_o *alphabet;          // term ids of TX passages; one use held unless its owner tag is set
    int32_t alphabet_held;     // 1 when that use was taken
    d_string *path;            // the repository file
    FILE *file;                // open for reading
    tokenizer_o *tokenizer;    // cuts the texts; one use held
    int32_t documents_read;    // 0 until the first document is asked for
};

// The collection over the repository at path. Without an alphabet the collection makes a
// string table of its own; without a tokenizer the built-in character-set tokenizer (ASCII
// letters, digits and the Latin-1 letters) is used. Null after "Unable to open %s." (code
// 0) when the file does not open, or when no memory (nothing kept).
collection_o *qa_repository_to_collection_o(const char *path, alph_o *term_alphabet, tokenizer_o *tokenizer);

// Life cycle. init_ gives an empty collection holding one use of the tokenizer (null: the
// built-in one) and of the alphabet; null when no memory. rm_ does nothing unless owner
// matches (or the record's owner is 0), drops a use at 2 or more, else closes the file and
// gives back the path, the tokenizer and the alphabet; null passes.
qa_collection *init_qa_collection(alph_o *term_alphabet, tokenizer_o *tokenizer);
void rm_qa_collection(qa_collection *c, int32_t owner);
// The collection object over c (slots in the order of collection_o); null when no memory.
collection_o *qa_collection_to_collection_o(qa_collection *c);

// Collection slots.
void rmO_qa_collection(collection_o *collection, int32_t owner);   // releases c, frees the object
document_o *initDocument_o_qa_collection(collection_o *collection);
document_o *init_document_o_qa_collection(qa_collection *c);       // a QA document with c's tokenizer
void rmDocO_qa_collection(collection_o *collection, document_o *document);   // the document's rmO
// The first and the next document read from the file's current position; null at the end.
document_o *firstDoc_qa_collection(collection_o *collection, document_o *document);
document_o *nextDoc_qa_collection(collection_o *collection, document_o *document);
tokenizer_o *getTokenizer_qa_collection(collection_o *collection);         // borrowed
tokenizer_o *getSimpleTokenizer_qa_collection(collection_o *collection);   // the same tokenizer
int32_t usesExternalStringIDs_qa_collection(collection_o *collection);     // 0
uint32_t getNbTypes_qa_collection(collection_o *collection);               // 3
int32_t getNbSetsPerType_qa_collection(collection_o *collection, uint32_t type);   // 4, 2, else 0

// Reads the next document into document (a QA document): id, title, text and TX text. A
// document is delivered when its text was closed by "__ENDTEXT", even when the file ends
// before its "__ENDDOC"; one that was not is passed over and the next one read. A line
// "__ENDDOC" ends the document wherever it comes, so an unclosed part never swallows the
// next document. The document, or null at the end of the file or when no memory.
document_o *get_doc_qa_collection(qa_collection *c, document_o *document);
