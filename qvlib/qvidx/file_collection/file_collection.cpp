// The file collection (a list of paths, one document per file) and the file container (a
// walk over directory trees for files with given endings).
#include "qvidx/file_collection/file_collection.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kModule[] = "qvidx/file_collection/file_collection";

file_collection *record_of(collection_o *collection)
{
    return static_cast<file_collection *>(collection->object);
}

file_document *document_record_of(document_o *document)
{
    return static_cast<file_document *>(document->object);
}

bool is_directory(const char *path)
{
    struct stat status {};
    // stat follows links, so a link to a directory counts as a directory here; the container's
    // walk depends on that. A path that cannot be examined gives false.
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// Appends path to the names unless the build rules drop it. False only when memory ran out.
bool add_path(file_collection *collection, const char *path)
{
    if (strchr(path, '*') != nullptr)
        return true;   // an unexpanded pattern
    // Tested before fopen, because on Linux opening a directory for reading succeeds and only the
    // later read fails.
    if (is_directory(path)) {
        qv_diag(QV_DIAG_OUTPUT, "%s: is a directory\n", path);
        return true;
    }
    FILE *file = fopen(path, "rb");
    // The file is opened only to see that it can be; load_current opens it again when the pass
    // reaches it. A file that fails is reported and left out, and true lets the build go on.
    if (file == nullptr) {
        qv_diag(QV_DIAG_OUTPUT, "%s: cannot open file\n", path);
        return true;
    }
    fclose(file);
    // The + 1 stores the NUL too, so names is a row of NUL-ended strings. "a.txt" and then "b"
    // take 6 and 2 bytes, and the second name starts at offset 6.
    if (!memcat_d_string(collection->names, path, strlen(path) + 1))
        return false;
    // Counted only after the name is stored, since next_doc_file_collection trusts nb_files as the
    // number of names it may step through.
    collection->nb_files++;
    return true;
}

file_collection *new_file_collection(tokenizer_o *tokenizer)
{
    auto *collection = static_cast<file_collection *>(qv_alloc0(sizeof(file_collection)));
    if (collection == nullptr)
        return nullptr;
    collection->names = init_d_string(1000);
    if (collection->names == nullptr) {
        qv_free(collection);
        return nullptr;
    }
    collection->tokenizer = tokenizer;
    // The collection takes a use of its own, which rm_file_collection gives back; the use the
    // caller holds is not consumed.
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    return collection;
}

// Loads the file named at the document's name offset; null after raising when it does not open.
document_o *load_current(document_o *document)
{
    file_document *doc = document_record_of(document);
    const char *path = get_buff_d_string(doc->path);
    if (load_binary_filename_d_string(doc->text, path) == 0) {
        // The path could be opened when the list was built, so this covers a file that went away
        // since. It is raised because the null alone would look like the end of the list.
        QV_RAISE_AT(kModule, __LINE__, __func__, "%s: cannot open file\n", path);
        return nullptr;
    }
    return document;
}

bool set_current(file_document *doc, const char *name)
{
    // Both strings get the name exactly as stored in names. next_doc_file_collection measures
    // title to find the following name, so changing title during a pass would break the stepping.
    return strcpy_d_string(doc->title, name) && strcpy_d_string(doc->path, name);
}

void rmO_file_document(document_o *document)
{
    // A new document object has count 0, so its first release already frees it. With count 2 the
    // first call only lowers it to 1 and the next one frees the record and the object.
    if (document->count < 2) {
        rm_file_document(document_record_of(document), 0);
        qv_free(document);
    } else {
        document->count--;
    }
}

const char *getText_file_document(document_o *document)
{
    return get_buff_d_string(document_record_of(document)->text);
}

const char *getTitle_file_document(document_o *document)
{
    return get_buff_d_string(document_record_of(document)->path);
}

index_token *fill_token(file_document *doc, index_token *it, const token *t)
{
    // A null from the tokenizer means the text is used up; it is passed on and the shared token
    // keeps its last contents.
    if (t == nullptr)
        return nullptr;
    cp_token_to_index_token(it, t);
    // Set after the copy, which does not touch field. The field is the file's position in the
    // list, so tokens of the third file carry 2.
    it->field = doc->doc_number;
    return it;
}

// The on-disk build reads tokens through the chunk slots; the word table is its own business.
index_token *first_chunk_token_file_document(document_o *document, index_token *token, alph_o *)
{
    return first_token_file_document(document, token);
}

index_token *next_chunk_token_file_document(document_o *document, index_token *token, alph_o *)
{
    return next_token_file_document(document, token);
}

void rmO_file_collection(collection_o *collection, int32_t owner)
{
    rm_file_collection(record_of(collection), owner);
    // The wrapper is freed on each call, whereas the record behind it stays when
    // rm_file_collection finds it still in use.
    qv_free(collection);
}

document_o *initDocument_o_file_collection(collection_o *collection)
{
    return init_document_o_file_collection(record_of(collection));
}

document_o *firstDoc_file_collection(collection_o *collection, document_o *document)
{
    return first_doc_file_collection(record_of(collection), document);
}

document_o *nextDoc_file_collection(collection_o *collection, document_o *document)
{
    return next_doc_file_collection(record_of(collection), document);
}

tokenizer_o *getTokenizer_file_collection(collection_o *collection)
{
    return record_of(collection)->tokenizer;
}

// Slots not named here stay null through their default initialisers, among them getSimpleTokenizer
// and getNbTypes. Designated initialisers must follow the order in which the slots are declared.
const collection_o_slots file_collection_slots = {
    .rmO = rmO_file_collection,
    .initDocument_o = initDocument_o_file_collection,
    .rmDocO = rmDocO_collection_o,
    .firstDoc = firstDoc_file_collection,
    .nextDoc = nextDoc_file_collection,
    .getTokenizer = getTokenizer_file_collection,
};

// The date, type, info and id slots stay null, so a pass dump of a file collection prints "-" on
// the type, extern, fid, date and info lines.
const document_o_slots file_document_slots = {
    .rmO = rmO_file_document,
    .first_token = first_token_file_document,
    .next_token = next_token_file_document,
    .first_chunk_token = first_chunk_token_file_document,
    .next_chunk_token = next_chunk_token_file_document,
    .getText = getText_file_document,
    .getTitle = getTitle_file_document,
};

}   // namespace

file_collection *build_file_collection_from_paths(const char *const *paths, tokenizer_o *tokenizer)
{
    file_collection *collection = new_file_collection(tokenizer);
    if (collection == nullptr)
        return nullptr;
    // The list ends at its null entry. A null list, or one whose paths are all dropped, still
    // gives a collection, only with no files; its first_doc_file_collection returns null.
    for (const char *const *p = paths; p != nullptr && *p != nullptr; p++)
        if (!add_path(collection, *p)) {
            rm_file_collection(collection, 0);
            return nullptr;
        }
    return collection;
}

file_collection *build_file_collection_from_filespec(FILE *list, tokenizer_o *tokenizer)
{
    file_collection *collection = new_file_collection(tokenizer);
    d_string *line = init_d_string(1024);
    // Both objects are requested before the test, so one flag covers either failure and the line
    // buffer is freed on one path.
    bool made = collection != nullptr && line != nullptr;
    // made also steers the loop: a path dropped by the build rules keeps it true, and only memory
    // failure in add_path stops the reading. A null list reads nothing and gives an empty
    // collection.
    while (made && list != nullptr && d_string_fgets(line, list) != 0)
        if (last_c_d_string(line) > 0)
            made = add_path(collection, get_buff_d_string(line));
    free_d_string(line);
    if (!made) {
        rm_file_collection(collection, 0);
        return nullptr;
    }
    return collection;
}

void rm_file_collection(file_collection *collection, int32_t owner)
{
    // The fields may go only when the helper reports that this call ends the record's life;
    // otherwise another holder still needs the names and the tokenizer.
    if (!release_owned_use_record(collection, owner))
        return;
    free_d_string(collection->names);
    rm_tokenizer_o(collection->tokenizer, owner);
    qv_free(collection);
}

collection_o *file_collection_to_collection_o(file_collection *collection)
{
    collection_o *object = init_collection_o();
    // On failure the collection is untouched and stays with the caller; wrap_or_release relies on
    // this when it releases the collection itself.
    if (object == nullptr)
        return nullptr;
    object->kind = COLLECTION_O_FILE;
    object->object = collection;
    object->slots = file_collection_slots;
    // The wrapper registers its use of the record. A collection fresh from a builder has count 0
    // and leaves here with 1.
    if (collection->owner == 0)
        collection->count++;
    return object;
}

namespace {

collection_o *wrap_or_release(file_collection *collection)
{
    if (collection == nullptr)
        return nullptr;
    collection_o *object = file_collection_to_collection_o(collection);
    // No wrapper took the collection, and the callers below hold no pointer to it, so it has to be
    // released here.
    if (object == nullptr)
        rm_file_collection(collection, 0);
    return object;
}

}   // namespace

collection_o *local_files_to_collection_o(const char *const *paths, tokenizer_o *tokenizer)
{
    return wrap_or_release(build_file_collection_from_paths(paths, tokenizer));
}

collection_o *filespec_to_collection_o(FILE *list, tokenizer_o *tokenizer)
{
    return wrap_or_release(build_file_collection_from_filespec(list, tokenizer));
}

file_document *init_file_document(tokenizer_o *tokenizer)
{
    auto *doc = static_cast<file_document *>(qv_alloc0(sizeof(file_document)));
    if (doc == nullptr)
        return nullptr;
    doc->title = init_d_string(100);
    doc->path = init_d_string(100);
    doc->text = init_d_string(100000);
    if (tokenizer != nullptr) {
        doc->tok = getToken_tokenizer_o(tokenizer);
        doc->tokenizer = tokenizer;
        // The new record is zeroed, so doc->owner is 0 here and a use is taken only from a
        // tokenizer whose owner is 0 as well.
        if (tokenizer->owner == doc->owner)
            add_count_tokenizer_o(tokenizer);
    }
    // A null tok is a failure only when a tokenizer was given; without one the document is valid
    // but yields no tokens. The tokenizer is already stored at this point, so the cleanup can hand
    // a token back to it.
    if (doc->title == nullptr || doc->path == nullptr || doc->text == nullptr ||
        (tokenizer != nullptr && doc->tok == nullptr)) {
        rm_file_document(doc, 0);
        return nullptr;
    }
    return doc;
}

void rm_file_document(file_document *document, int32_t owner)
{
    if (!release_owned_use_record(document, owner))
        return;
    free_d_string(document->title);
    free_d_string(document->path);
    free_d_string(document->text);
    // The token is given back through the tokenizer that made it, so this has to come before the
    // tokenizer's own release. tok is null for a document without a tokenizer.
    if (document->tok != nullptr)
        rmToken_tokenizer_o(document->tokenizer, document->tok, document->tok->owner);
    rm_tokenizer_o(document->tokenizer, owner);
    qv_free(document);
}

document_o *file_document_to_document_o(file_document *document)
{
    document_o *object = init_document_o();
    if (object == nullptr)
        return nullptr;
    object->kind = DOCUMENT_O_FILE;
    // Unlike the collection wrapper, this one adds no use: it takes over the record, and
    // rmO_file_document later releases the two together.
    object->object = document;
    object->slots = file_document_slots;
    return object;
}

document_o *init_document_o_file_collection(file_collection *collection)
{
    file_document *doc = init_file_document(collection->tokenizer);
    if (doc == nullptr)
        return nullptr;
    document_o *object = file_document_to_document_o(doc);
    // The record has no other holder yet, so it is released here when it cannot be wrapped.
    if (object == nullptr)
        rm_file_document(doc, 0);
    return object;
}

document_o *first_doc_file_collection(file_collection *collection, document_o *document)
{
    if (collection->nb_files <= 0 || document == nullptr)
        return nullptr;
    file_document *doc = document_record_of(document);
    // Number and offset both return to the first name, so the same document object can begin
    // another pass after one that ended or was broken off.
    doc->doc_number = 0;
    doc->name_offset = 0;
    if (!set_current(doc, get_buff_d_string(collection->names)))
        return nullptr;
    return load_current(document);
}

document_o *next_doc_file_collection(file_collection *collection, document_o *document)
{
    if (document == nullptr)
        return nullptr;
    file_document *doc = document_record_of(document);
    // doc_number counts from 0: with 3 files it is 2 at the last one, and 2 + 1 >= 3 ends the
    // pass. Nothing has been changed yet, so a further call ends the same way.
    if (doc->doc_number + 1 >= collection->nb_files)
        return nullptr;
    doc->doc_number++;
    // title still holds the current name, so the step must be taken before set_current replaces
    // it. With "a.txt" at offset 0 the next name is at 0 + 5 + 1 = 6.
    doc->name_offset += static_cast<int32_t>(last_c_d_string(doc->title)) + 1;
    if (!set_current(doc, get_buff_d_string(collection->names) + doc->name_offset))
        return nullptr;
    return load_current(document);
}

index_token *first_token_file_document(document_o *document, index_token *token, ...)
{
    file_document *doc = document_record_of(document);
    // A collection may be built without a tokenizer; its documents still give text and title but
    // no tokens. The variable arguments are there to match the slot's type and are not read.
    if (doc->tokenizer == nullptr)
        return nullptr;
    return fill_token(doc, token,
                      first_token_tokenizer_o(doc->tokenizer, doc->tok, get_buff_d_string(doc->text)));
}

index_token *next_token_file_document(document_o *document, index_token *token, ...)
{
    file_document *doc = document_record_of(document);
    if (doc->tokenizer == nullptr)
        return nullptr;
    // Passes the same tok and text as the first call. Loading another document replaces the text,
    // so a new run of tokens must then begin with first_token_file_document.
    return fill_token(doc, token,
                      next_token_tokenizer_o(doc->tokenizer, doc->tok, get_buff_d_string(doc->text)));
}

file_document *first_file_document()
{
    return static_cast<file_document *>(qv_alloc0(sizeof(file_document)));
}

file_document *next_file_document()
{
    return static_cast<file_document *>(qv_alloc0(sizeof(file_document)));
}

// ---------------------------------------------------------------- the file container

struct file_container {
    std::vector<std::string> roots;
    std::vector<std::string> endings;
    // Set by the first get_next_file_container call, which opens the roots. A directory added
    // after that is not walked, while an added ending still counts for the entries that follow.
    bool started = false;
    struct open_dir {
        // Kept because readdir gives bare entry names, and full paths are built by joining the
        // two.
        std::string path;
        DIR *dir;
    };
    // The open directories from a root down to the current place, the last one being read. Each
    // dir here belongs to the container and is closed when it is used up or when the container is
    // freed.
    std::vector<open_dir> stack;
};

file_container *init_file_container()
{
    auto *container = new (std::nothrow) file_container;
    if (container != nullptr) {
        container->roots.reserve(100);
        container->endings.reserve(100);
    }
    return container;
}

int add_dir_file_container(file_container *container, const char *path)
{
    try {
        // The path is only copied; whether it exists shows when the walk starts.
        container->roots.emplace_back(path);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int add_suffix_file_container(file_container *container, const char *ending)
{
    try {
        // The ending is matched as plain bytes and no dot is supplied, so "txt" also takes a file
        // named "notxt".
        container->endings.emplace_back(ending);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

namespace {

// A directory opened and pushed. Below the roots a link to a directory is not descended, so
// the walk ends whatever the links.
bool push_directory(file_container *container, const std::string &path, bool follow_link)
{
    // O_NOFOLLOW: an entry swapped for a link after it was listed is not followed either.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
    // This is an ordinary outcome as well as an error: O_DIRECTORY makes open fail on a plain file
    // and O_NOFOLLOW on a link. get_next_file_container uses it to tell directories to descend
    // from other entries.
    if (fd < 0)
        return false;
    DIR *dir = fdopendir(fd);
    // Only a successful fdopendir takes over the descriptor, which closedir then closes; after a
    // failure it must be closed by hand.
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    try {
        container->stack.push_back({path, dir});
    } catch (const std::bad_alloc &) {
        // The directory is not on the stack yet, so free_file_container would never find it. The
        // exception goes on to get_next_file_container, which ends the call with null.
        closedir(dir);
        throw;
    }
    return true;
}

bool has_ending(const file_container *container, const char *name)
{
    size_t length = strlen(name);
    // The size test comes first because length - ending.size() is unsigned and would wrap for a
    // short name. For "a.html" and ".html" the comparison starts at 6 - 5 = 1. With no endings
    // added, no file matches.
    for (const std::string &ending : container->endings)
        if (ending.size() <= length && memcmp(name + length - ending.size(), ending.data(), ending.size()) == 0)
            return true;
    return false;
}

}   // namespace

d_string *get_next_file_container(d_string *out, file_container *container)
{
    try {
        if (!container->started) {
            container->started = true;
            // Roots are the one place where links are followed. A root that does not open is
            // passed over and the others are still walked.
            for (const std::string &root : container->roots)   // the last root is walked first
                push_directory(container, root, true);
        }
        while (!container->stack.empty()) {
            // top refers into the vector, and a push may move its elements, so it must not be used
            // after push_directory. path is a separate string built before that call.
            file_container::open_dir &top = container->stack.back();
            const dirent *entry = readdir(top.dir);
            // This directory is used up; the loop goes on in the one below it on the stack, whose
            // read position was kept.
            if (entry == nullptr) {
                closedir(top.dir);
                container->stack.pop_back();
                continue;
            }
            // Descending into "." would open the same directory again and ".." its parent, so the
            // walk would not end.
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            std::string path = top.path + "/" + entry->d_name;
            // A pushed directory becomes the new top, so its contents come before the remaining
            // entries of the current one.
            if (push_directory(container, path, false))
                continue;
            if (is_directory(path.c_str()))
                continue;   // a link to a directory: neither walked nor a file
            // The ending is tested on the entry name alone. The open directories stay on the stack
            // when a path is returned, so the next call resumes right after this entry.
            if (has_ending(container, entry->d_name) && strcpy_d_string(out, path.c_str()))
                return out;
        }
    } catch (const std::bad_alloc &) {
    }
    return nullptr;
}

void free_file_container(file_container *container)
{
    if (container == nullptr)
        return;
    // Directories are still open when the caller stops before the walk has ended; after a complete
    // walk the stack is empty.
    for (const auto &entry : container->stack)
        closedir(entry.dir);
    delete container;
}
