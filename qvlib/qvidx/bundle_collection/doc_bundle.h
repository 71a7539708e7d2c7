// doc_bundle: an append-only store of keyed texts over the numbered files "%s.%d.bdl" beside
// a prefix, read back by key. A record is the key, a NUL, the text and a NUL; with a maximum
// file size M > 0 a record that would take the last file past M starts the next file. The
// document-event database keeps its event log and its current documents in two of them.
// A bundle is not locked: its one user serialises the calls.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct d_string;

struct doc_bundle {
    int32_t nb_files;                             // files open
    int32_t nb_docs;                              // records known; the next record gets this number
    int32_t max_size;                             // M; 0 for no limit
    std::string prefix;
    std::vector<int64_t> offsets;                 // byte offset of each record in its file
    std::vector<int32_t> record_files;            // file number of each record
    std::vector<int32_t> previous;                // the record the same key found before, -1 none
    std::unordered_map<std::string, int32_t> keys;  // key -> newest record number
    std::vector<int64_t> file_sizes;              // length of each file in bytes
    std::vector<int> files;                       // descriptors, open for reading and writing
};

// A deleted record keeps its framing: each byte of its key is overwritten with this mark,
// and a key that begins with it is never entered on load (nor accepted by the add).
constexpr char DOC_BUNDLE_DELETED_MARK = '\x01';

// A new empty bundle: file 0 opened (created when missing), its length its size; records
// already in file 0 stay there, outside the tables. Null, after "%s: cannot open bundle
// file\n" is raised, when file 0 cannot be opened; null when memory ran out.
doc_bundle *init_doc_bundle(const char *prefix, int32_t max_size);
// The bundle stored under prefix: files 0, 1, ... up to the first missing one, read record
// by record. A record cut short by the end of a file (a crash while appending) is not one:
// the file is truncated back to where it began, so the next record keeps the framing. No
// file: as init_doc_bundle. Null, raised, when a file cannot be opened, read or truncated.
doc_bundle *load_doc_bundle(const char *prefix, int32_t max_size);
void free_doc_bundle(doc_bundle *bundle);   // closes the files; null passes

// Appends the record and makes the key find it (a key added again finds its newest record).
// 1; 0 when key or text is null or the key begins with the deleted mark; 0, raised, when the
// record cannot be written ("%s: cannot write bundle file\n", the file cut back so nothing
// torn stays) or a new file cannot be created ("%s: cannot create bundle file\n").
int add_doc_doc_bundle(doc_bundle *bundle, const char *key, const char *text);
// 1 when the key was known: its record is no longer found, and it and the key's older
// records are marked in their files so that a later load leaves them all out (the older
// ones would otherwise find the key again); 0 when unknown, or raised when a mark cannot be
// written.
int delete_doc_doc_bundle(doc_bundle *bundle, const char *key);
// The key's text in out (its buffer returned), or null when the key is null or absent. A
// stored key that differs, a record in a file not open or cut short raises "bundle
// corrupted\n" and gives null.
const char *get_doc_doc_bundle(d_string *out, doc_bundle *bundle, const char *key);
