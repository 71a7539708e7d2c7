// Memory images of the finite-state speller and its parts: one block holding a record and
// all it points to, every part at a multiple of 8, so a speller is mapped or attached and
// used without parsing. The speller's engine, word state, word engine and editable ignore
// list are not carried; a rebuilt speller checks through its ignore table.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct image_nested_ops;
struct plmr;
struct speller;
struct speller_core;
struct speller_context;
struct speller_phase;
struct user_dic;
struct user_dic_set;

// Core: main automaton, first_trans_undet (1024 bytes) and its state lists, phonetic map, checking automaton,
// first_trans (1024 bytes), fcheck.
uint64_t mem_speller_core(const speller_core *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_speller_core(void *buffer, const speller_core *x);      // zeroed buffer of mem_speller_core bytes; bytes used
uint64_t serialize_to_file_speller_core(FILE *file, const speller_core *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
speller_core *offset_pointers_speller_core_with_plmr(const speller_core *image, const image_extent *extent, plmr *region);
speller_core *offset_pointers_speller_core(const speller_core *image, const image_extent *extent);
extern const image_nested_ops speller_core_nested_image_ops;

// Context: the pointer array of its phases, then each phase.
uint64_t mem_speller_context(const speller_context *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_speller_context(void *buffer, const speller_context *x);      // zeroed buffer of mem_speller_context bytes; bytes used
uint64_t serialize_to_file_speller_context(FILE *file, const speller_context *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
speller_context *offset_pointers_speller_context_with_plmr(const speller_context *image, const image_extent *extent, plmr *region);
speller_context *offset_pointers_speller_context(const speller_context *image, const image_extent *extent);
extern const image_nested_ops speller_context_nested_image_ops;

// Phase: the record alone; a rebuilt phase gets its rescoring and filter hooks back from its switches.
uint64_t mem_speller_phase(const speller_phase *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_speller_phase(void *buffer, const speller_phase *x);      // zeroed buffer of mem_speller_phase bytes; bytes used
uint64_t serialize_to_file_speller_phase(FILE *file, const speller_phase *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
speller_phase *offset_pointers_speller_phase_with_plmr(const speller_phase *image, const image_extent *extent, plmr *region);
speller_phase *offset_pointers_speller_phase(const speller_phase *image, const image_extent *extent);
extern const image_nested_ops speller_phase_nested_image_ops;

// User dictionary: the record, its name, its automaton.
uint64_t mem_user_dic(const user_dic *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_user_dic(void *buffer, const user_dic *x);      // zeroed buffer of mem_user_dic bytes; bytes used
uint64_t serialize_to_file_user_dic(FILE *file, const user_dic *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
user_dic *offset_pointers_user_dic_with_plmr(const user_dic *image, const image_extent *extent, plmr *region);
user_dic *offset_pointers_user_dic(const user_dic *image, const image_extent *extent);
extern const image_nested_ops user_dic_nested_image_ops;

// User dictionary set: the pointer array of its dictionaries, then each; active flags; union automaton; long pairs.
uint64_t mem_user_dic_set(const user_dic_set *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_user_dic_set(void *buffer, const user_dic_set *x);      // zeroed buffer of mem_user_dic_set bytes; bytes used
uint64_t serialize_to_file_user_dic_set(FILE *file, const user_dic_set *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
user_dic_set *offset_pointers_user_dic_set_with_plmr(const user_dic_set *image, const image_extent *extent, plmr *region);
user_dic_set *offset_pointers_user_dic_set(const user_dic_set *image, const image_extent *extent);
extern const image_nested_ops user_dic_set_nested_image_ops;

// Speller: core; user dictionaries; ignore table; context; search automaton; accent table; word, TeX and
// HTML word tokenizers; input and output byte maps (256 bytes each); context matcher; classifier.
// An editable ignore list is carried as its table; a search automaton that is the core's main
// one is stored as the place of that one (laid once); an AT_L13 automaton of the core, which
// has no image, is carried as the AT_TAB_L13 table of the same states. serialize_speller sets
// the record's own address (image_base) to the buffer; inside another image (through
// speller_nested_image_ops) it stays 0, as in a direct file. A rebuilt speller has no engine,
// word state or word engine (a main-process speller): it serves through a caller's engine
// (internal_ checks and suggestions, or a thread speller).
uint64_t mem_speller(const speller *x);                          // image bytes; 0 when a part has no image
uint64_t serialize_speller(void *buffer, const speller *x);      // zeroed buffer of mem_speller bytes; bytes used
uint64_t serialize_to_file_speller(FILE *file, const speller *x);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image,
// every stored place checked against the extent; null after "%s: corrupt image\n" or without memory.
speller *offset_pointers_speller_with_plmr(const speller *image, const image_extent *extent, plmr *region);
speller *offset_pointers_speller(const speller *image, const image_extent *extent);
extern const image_nested_ops speller_nested_image_ops;

// What relocation made for a rebuilt record (owner -1): its parts' heap pieces and, when
// it was rebuilt without a region, its records; the image's bytes and a region stay. The
// release functions of the records (rm_speller & co.) call these for owner -1 records.
void rm_offset_speller_core(speller_core *x);
void rm_offset_speller_context(speller_context *x);
void rm_offset_speller_phase(speller_phase *x);
void rm_offset_user_dic(user_dic *x);
void rm_offset_user_dic_set(user_dic_set *x);
void rm_offset_speller(speller *x);

// A speller as a top-level image: files, mappings and shared memory. Messages: "%s: cannot open
// file for writing\n", "%s: cannot open file\n", "mmap() load error\n", "Not a valid mmap()'ed
// object\n", "%s: corrupt image\n".
int create_mmapfile_speller(const speller *x, const char *path, uint64_t *size);   // 1 or 0; size may be null
int write_mmapfile_speller(const speller *x, FILE *file, uint64_t *size);          // 1 or 0
int create_mmapfile_direct_speller(const speller *x, const char *path);            // 1 or 0
speller *get_mmap_speller(const char *path);                            // with a region of its own
speller *get_mmap_speller_with_plmr(const char *path, plmr *region);
// The record rebuilt from an image of length bytes lying at image (made at any address).
speller *deserialize_speller(const void *image, uint64_t length, plmr *region);
void free_mmap_speller(speller *x);
// A new owner-only segment for the key holding the image; its address, or null.
void *share_mem_speller(const speller *x, int key, uint64_t *size);
// The key's segment, checked and attached read-only, rebuilt with a region of its own; null
// when it cannot be attached. Release with free_shmem_speller.
speller *get_shmem_speller(int key, uint64_t size);
void free_shmem_speller(speller *x);
