// The QA collection: the repository file read forward, document by document, in its line
// markup, with the built-in character-set tokenizer when the caller gives none.
#include "qvqa/qa_collection/qa_collection.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvmemd/mem.h"
#include "qvqa/qa_collection/qa_document.h"
#include "qvqa/qa_tokenizer.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

// Turns a repository file into a collection_o whose slots lead back to one qa_collection record.
// firstDoc and nextDoc both end in get_doc_qa_collection, which calls read_one_document until a
// document is delivered, the file ends or memory runs out. The reading position lives in the
// record's FILE, so lines once consumed are gone for later calls. The caller's document is
// refilled in place, which means its text must be used before the next one is asked for. The
// record also holds the tokenizer and the alphabet that its documents share.
const char kSource[] = "VXQV.qvqa.qa_collection.qa_collection";

// The alphabet a collection makes when it is given none.
constexpr uint32_t kAlphabetBuckets = 10000;

qa_collection *record_of(collection_o *collection)
{
    return static_cast<qa_collection *>(collection->object);
}

const collection_o_slots qa_collection_slots = {
    .rmO = rmO_qa_collection,
    .initDocument_o = initDocument_o_qa_collection,
    .rmDocO = rmDocO_qa_collection,
    .firstDoc = firstDoc_qa_collection,
    .nextDoc = nextDoc_qa_collection,
    .getTokenizer = getTokenizer_qa_collection,
    .getSimpleTokenizer = getSimpleTokenizer_qa_collection,
    .usesExternalStringIDs = usesExternalStringIDs_qa_collection,
    .getNbTypes = getNbTypes_qa_collection,
    .getNbSetsPerType = getNbSetsPerType_qa_collection,
};

// A string table with id mapping, so that passage terms can be spelled.
alph_o *own_alphabet()
{
    hash_string *table = init_hash_string(kAlphabetBuckets, 0);
    alph_o *a = nullptr;
    // The tests run left to right, so a is still null whichever step fails, and the table is then
    // released here. On success the table stays alive behind the returned alphabet and must not be
    // freed.
    if (table == nullptr || set_id_mapping_hash_string(table) != 1 || (a = hash_string_to_alph_o(table)) == nullptr)
        free_hash_string(table);
    return a;
}

// The repository's lines, line ends removed, with the markup tests of one document.
struct repository_lines {
    FILE *file;
    d_string *line;
    bool ended = false;   // the file has no further line

    bool next()
    {
        // Once the end is seen the file is not asked again, so every later call on this object
        // returns false too.
        if (!ended && d_string_fgets(line, file) == 0)
            ended = true;
        return !ended;
    }
    // The keyword is compared at the start of the line, over its own length.
    bool starts(const char *keyword) const
    {
        const std::size_t n = std::strlen(keyword);
        // The length test comes first so that memcmp stays inside the line: "__DOC" has 5 bytes
        // and cannot match the 7 of "__DOC: ". Whatever follows the keyword is ignored.
        return last_c_d_string(line) >= n && std::memcmp(get_buff_d_string(line), keyword, n) == 0;
    }
    bool end_of_document() const { return starts("__ENDDOC"); }
    const char *text() const { return get_buff_d_string(line); }
    uint64_t length() const { return last_c_d_string(line); }
};

// A decimal integer as the markup writes it: blanks skipped, an optional sign, digits up to
// the first other byte; held within int32.
int32_t number_of(const char *text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Digits stop being added once value passes INT32_MAX, so it stays below about 2.2e10 and
    // cannot overflow 64 bits. "99999999999" stops at 9999999999 and comes back as 2147483647,
    // while "-2147483648" is kept exactly.
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value <= INT32_MAX)
            value = value * 10 + (*text - '0');
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

enum class read_outcome { delivered, passed_over, file_ended, no_memory };

// One document from the current line on (steps of the markup, in order). A line "__ENDDOC"
// closes the document wherever it comes.
read_outcome read_one_document(repository_lines &in, qa_document *d)
{
    if (!in.next())
        return read_outcome::file_ended;
    if (in.starts("__DOC: "))
        d->id = number_of(in.text() + 7);
    bool closed = in.end_of_document();
    // The order of the operands matters: after "__ENDDOC" no further line may be fetched, since it
    // would already belong to the next document. The same guard stands before each later step.
    if (!closed && in.next())
        closed = in.end_of_document();   // the line after the id is not read
    // The document is reused, so its old parts are emptied before new lines are appended. When the
    // file has already ended the function returns above, and the last contents stay.
    initialize_content_qa_document(d);
    initialize_tx_content_qa_document(d);
    clear_d_string(d->title);   // no title line: no title, rather than the last document's

    if (!closed && in.next()) {
        closed = in.end_of_document();
        if (in.starts("__TITLE: ") && strcpy_d_string(d->title, in.text() + 9) == 0)
            return read_outcome::no_memory;
    }
    bool valid = false;
    if (!closed && in.next()) {
        closed = in.end_of_document();
        if (in.starts("__TEXT")) {
            while (in.next()) {
                if (in.starts("__ENDTEXT")) {
                    valid = true;
                    break;
                }
                // Leaving here keeps valid at 0, so a text cut short by "__ENDDOC" is not
                // delivered. With "__DOC: 5", an ignored line, "__TITLE: A", "__TEXT" and
                // "__ENDDOC", document 5 is passed over.
                if ((closed = in.end_of_document()))
                    break;
                if (in.length() != 0 && add_content_qa_document(d, in.text()) == 0)
                    return read_outcome::no_memory;
            }
        }
    }
    if (!closed && in.next()) {
        closed = in.end_of_document();
        if (in.starts("__TXTEXT")) {
            while (in.next()) {
                if (in.starts("__ENDTXTEXT"))
                    break;
                // Unlike in the text part, an early "__ENDDOC" costs nothing here: valid is
                // already settled, and the TX lines gathered so far are kept.
                if ((closed = in.end_of_document()))
                    break;
                if (in.length() != 0 && add_tx_content_qa_document(d, in.text()) == 0)
                    return read_outcome::no_memory;
            }
        }
    }
    // Skips what is left, including lines of unknown markup, so that the next call starts on the
    // line after "__ENDDOC".
    while (!closed && in.next())
        closed = in.end_of_document();
    if (valid)
        return read_outcome::delivered;
    return in.ended ? read_outcome::file_ended : read_outcome::passed_over;
}

}  // namespace

qa_collection *init_qa_collection(alph_o *term_alphabet, tokenizer_o *tokenizer)
{
    auto *c = static_cast<qa_collection *>(qv_alloc0(sizeof(qa_collection)));
    if (c == nullptr)
        return nullptr;
    c->path = init_d_string(256);
    c->tokenizer = tokenizer != nullptr ? tokenizer : init_builtin_qa_tokenizer();
    if (c->tokenizer != nullptr)
        add_count_tokenizer_o(c->tokenizer);
    c->alphabet = term_alphabet != nullptr ? term_alphabet : own_alphabet();
    // An alphabet with an owner tag is borrowed without counting a use. alphabet_held records
    // which case applied, so that rm_qa_collection gives back exactly what was taken.
    if (c->alphabet != nullptr && c->alphabet->owner == 0) {
        add_count_alph_o(c->alphabet);
        c->alphabet_held = 1;
    }
    if (c->path == nullptr || c->tokenizer == nullptr || c->alphabet == nullptr) {
        rm_qa_collection(c, 0);
        return nullptr;
    }
    return c;
}

void rm_qa_collection(qa_collection *c, int32_t owner)
{
    if (c == nullptr || (c->owner != 0 && c->owner != owner))
        return;
    if (c->count > 1) {
        --c->count;
        return;
    }
    if (c->file != nullptr)
        std::fclose(c->file);
    free_d_string(c->path);
    rm_tokenizer_o(c->tokenizer, 0);
    if (c->alphabet != nullptr && c->alphabet_held != 0)
        rm_alph_o(c->alphabet, 0);
    qv_free(c);
}

collection_o *qa_collection_to_collection_o(qa_collection *c)
{
    if (c == nullptr)
        return nullptr;
    collection_o *object = init_collection_o();
    if (object == nullptr)
        return nullptr;
    object->kind = QA_COLLECTION_KIND;
    // No use is added: the object takes over the caller's use of c, and rmO_qa_collection gives it
    // back. If null is returned, c is still the caller's to release.
    object->object = c;
    object->slots = qa_collection_slots;
    return object;
}

collection_o *qa_repository_to_collection_o(const char *path, alph_o *term_alphabet, tokenizer_o *tokenizer)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        pup_throw_exception_format(0, kSource, __LINE__, __func__, "Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    qa_collection *c = init_qa_collection(term_alphabet, tokenizer);
    if (c == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    // From here the record owns the file, and rm_qa_collection closes it on failure. Before this
    // point it has to be closed by hand.
    c->file = file;
    collection_o *object = strcpy_d_string(c->path, path) != 0 ? qa_collection_to_collection_o(c) : nullptr;
    if (object == nullptr)
        rm_qa_collection(c, 0);
    return object;
}

void rmO_qa_collection(collection_o *collection, int32_t owner)
{
    if (collection == nullptr)
        return;
    rm_qa_collection(record_of(collection), owner);
    qv_free(collection);
}

document_o *initDocument_o_qa_collection(collection_o *collection)
{
    return init_document_o_qa_collection(record_of(collection));
}

document_o *init_document_o_qa_collection(qa_collection *c)
{
    return c != nullptr ? init_document_o_qa_document(c->tokenizer) : nullptr;
}

void rmDocO_qa_collection(collection_o *, document_o *document)
{
    if (document != nullptr && document->slots.rmO != nullptr)
        document->slots.rmO(document);
}

document_o *firstDoc_qa_collection(collection_o *collection, document_o *document)
{
    // The id is cleared because read_one_document sets it only from a "__DOC: " line; without one,
    // an id from earlier use would remain.
    if (qa_document *d = qa_document_of(document))
        d->id = 0;
    return get_doc_qa_collection(record_of(collection), document);
}

document_o *nextDoc_qa_collection(collection_o *collection, document_o *document)
{
    return get_doc_qa_collection(record_of(collection), document);
}

tokenizer_o *getTokenizer_qa_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

tokenizer_o *getSimpleTokenizer_qa_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

int32_t usesExternalStringIDs_qa_collection(collection_o *)
{
    return 0;
}

uint32_t getNbTypes_qa_collection(collection_o *)
{
    return 3;
}

int32_t getNbSetsPerType_qa_collection(collection_o *, uint32_t type)
{
    // With three types numbered from 0, type 0 has no sets, and neither does a number past the
    // last type.
    return type == 1 ? 4 : type == 2 ? 2 : 0;
}

document_o *get_doc_qa_collection(qa_collection *c, document_o *document)
{
    qa_document *d = qa_document_of(document);
    if (c == nullptr || d == nullptr || c->file == nullptr)
        return nullptr;
    // Done once per document, since a later call finds the pointer set and takes no second use.
    // rm_qa_document repeats the owner test when it releases, so both tests must agree.
    if (d->alphabet == nullptr && c->alphabet != nullptr) {
        if (c->alphabet->owner == 0)   // an alphabet with an owner stays its owner's to release
            add_count_alph_o(c->alphabet);
        d->alphabet = c->alphabet;
    }
    // A flag rather than a tally: every call stores the same 1.
    c->documents_read = 1;
    d_string *line = init_d_string(1024);
    if (line == nullptr)
        return nullptr;
    repository_lines in{c->file, line};
    read_outcome outcome = read_outcome::passed_over;
    // Each round consumes at least one line or finds the end of the file, so the loop finishes
    // even when no document is valid.
    while (outcome == read_outcome::passed_over)
        outcome = read_one_document(in, d);
    free_d_string(line);
    return outcome == read_outcome::delivered ? document : nullptr;
}
