// The two stored forms of a hash_string: the stream format embedded in many object files
// (keys, infos and the id mapping; no value texts) and the relocatable memory image of the
// whole table, mapped read-only and relocated in place. Readers check every index, length
// and count against the input left before trusting it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "zade/hash_string.h"

struct image_extent;
struct plmr;

constexpr int32_t HASH_STRING_FILE_TYPE = 8389273;  // type code opening the stream format
constexpr int32_t HASH_STRING_VERSION = 3;          // written; 2 is still read
// Largest bucket count a reader accepts: the last spaced prime.
constexpr uint32_t HASH_STRING_MAX_BUCKETS = 76916461;
// The bucket array is made before any key is read, and keys cannot be placed again under
// another count (the stream does not say which hash placed them). A stream may keep up to
// HASH_STRING_SPARSE_BUCKETS buckets (16 MB of chain heads, above every size a table is
// made with) whatever its key count, and more only with one key per
// HASH_STRING_BUCKETS_PER_KEY buckets; a larger count is refused as corrupt.
constexpr uint32_t HASH_STRING_SPARSE_BUCKETS = 2097152;
constexpr uint32_t HASH_STRING_BUCKETS_PER_KEY = 16;

// Stream format. Writers give 1, or 0 on a write error (write_hash_string also when no memory
// for its buffer, reported).
int write_hash_string(FILE *file, const hash_string *table);
// New editable table (owner 0, no value buffer), or null after "Incorrect file type" (also
// for a truncated or inconsistent stream, or a bucket count its keys do not justify, see
// above) or "Unknown version".
hash_string *read_hash_string(FILE *file);
// Writes the stream format at *position (room for file_size_hash_string bytes) and advances it.
void mem_write_hash_string(unsigned char **position, const hash_string *table);
// Reads a version-3 stream from *position, never past end, and advances *position past it;
// a new table or null (errors as read_hash_string; *position is then unchanged).
hash_string *mem_read_hash_string(const unsigned char **position, const unsigned char *end);
uint64_t file_size_hash_string(const hash_string *table);   // bytes of the stream format

// Text keys kept outside any table, chained by id as a table of nb_buckets buckets chains
// them: heads[b] the id of the first key of bucket b, next[id] the id after it, QV_NONE
// ending either; the key of id is texts + offsets[id] and its info is id. The stream (no id
// mapping) is the one write_hash_string gives for such a table, byte for byte.
struct hash_string_id_chains {
    uint32_t nb_keys;
    uint32_t nb_buckets;
    const uint32_t *heads;
    const int32_t *next;
    const char *texts;
    const int32_t *offsets;
};
int write_id_chains_hash_string(FILE *file, const hash_string_id_chains *chains);   // 1, or 0 as above
uint64_t file_size_id_chains_hash_string(const hash_string_id_chains *chains);
void reverse_hs_list(hs_list **head);                       // reverses the chain in place

// Memory image: the record, the bucket array, the chains (node then key bytes), the
// used-bucket list, then the value buffer, id table and key text images; 8-aligned parts.
uint64_t mem_hash_string(const hash_string *table);         // image bytes
uint64_t mem_hs_list(const hs_list *chain);                 // image bytes of a chain
// Builds the image at buffer (mem_ bytes, zero-filled by the caller); the bytes used.
uint64_t serialize_hash_string(void *buffer, const hash_string *table);
uint64_t serialize_hs_list(void *buffer, const hs_list *chain);
// Appends the image at the stream's position (a multiple of 8), pointers as file offsets;
// the bytes written, or 0 on a write error.
uint64_t serialize_to_file_hash_string(FILE *file, const hash_string *table);
uint64_t serialize_to_file_hs_list(FILE *file, const hs_list *chain);
// Read-only record over an image lying in extent (owner -1): nodes copied from region (the
// heap when null) with keys left in the mapping. free_hash_string releases a heap copy; a
// region's copy goes with its region. Every stored pointer, chain and the used-bucket list
// are checked against the extent first. Null when no memory, or after "%s: corrupt image\n".
hash_string *offset_pointers_hash_string_with_plmr(const hash_string *image, const image_extent *extent,
                                                   plmr *region);
hash_string *offset_pointers_hash_string(const hash_string *image, const image_extent *extent);
// Copies the chain whose first node image is at chain (already relocated); the new head,
// or null (also after the corruption error). Without a region every node is a qv_alloc
// block of its own.
hs_list *offset_pointers_hs_list_with_plmr(const hs_list *chain, const image_extent *extent, plmr *region);
hs_list *offset_pointers_hs_list(const hs_list *chain, const image_extent *extent);
