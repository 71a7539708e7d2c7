// Attribute/value maps. at_val is an ordered list of named text attributes with a name
// index: the option map of every program, request parameters, saved settings, tree-node
// attributes. at_val_set stores the attributes of many nodes of one tree: text attributes
// by (node id, name), numeric and text attributes by (node id, number key). Positions are
// given in order of first setting and never move. No locks: a map belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>

struct plmr;
struct d_string;
struct d_strings;
struct dl_tab;
struct hash_string;
struct slp;
struct str_list_set;

constexpr int32_t AT_VAL_VERSION = 1;             // first word of the stream format
constexpr uint32_t AT_VAL_INITIAL_SIZE = 19;      // names, values and name index of a new map
constexpr uint32_t AT_VAL_SET_TABLE_SIZE = 2777;  // entry index, node index and pair tables
constexpr uint32_t AT_VAL_SET_NAMES_SIZE = 10;    // names and values of a new store
constexpr uint32_t AT_VAL_SET_SLOTS_SIZE = 100;   // numeric and text slot tables

struct at_val {
    uint32_t count;           // reference count, 0 at creation
    int32_t owner;            // owner tag, 0 at creation
    uint32_t nb_attributes;   // positions in use, removed attributes included
    d_strings *names;         // the name at each position
    d_strings *values;        // the value at each position
    hash_string *index;       // name -> position, for attributes not removed
};

struct at_val_set {
    uint32_t count;              // reference count, 0 at creation
    int32_t owner;               // owner tag, 0 at creation
    uint32_t nb_entries;         // (node, name) entries
    d_strings *names;            // the name of each entry
    d_strings *values;           // the value of each entry
    hash_string *entries;        // pair key (node id, name) -> entry
    slp *num_pairs;              // (node id, number key) -> numeric slot; null until first used
    slp *text_pairs;             // (node id, number key) -> text slot; null until first used
    dl_tab *num_keys;            // number key of each numeric slot; null until first used
    dl_tab *num_values;          // value of each numeric slot
    dl_tab *text_keys;           // number key of each text slot; null until first used
    d_strings *text_values;      // value of each text slot
    hash_string *nodes;          // the node id's four bytes -> node number, in order of appearance
    str_list_set *node_names;    // per node number, its attribute names, newest first
};

// at_val life cycle. Constructors give null only when memory ran out.
at_val *init_at_val();                     // empty map, reference count 0, owner 0
at_val *plmr_init_at_val(plmr *region);    // everything inside region, released with it (init_at_val without)
// Owner first: nothing unless owner matches the tag; frees at a count of 1 or less (a map
// inside a region is left to its region), else lowers the count.
void rm_at_val(at_val *map, int32_t owner);
// Forgets every attribute; memory is kept and names and values are overwritten later.
void clear_at_val(at_val *map);

// at_val access. Text pointers are borrowed: valid until the map changes.
// Sets the attribute, appending a new position when the name is not set; 1, or 0 for a
// null name or value (warning) or when memory ran out.
int set_info_at_val(at_val *map, const char *name, const char *value);
// 1 and the value copied into destination (when not null) if the name is set; else 0,
// destination untouched.
int get_info_at_val(d_string *destination, const char *name, const at_val *map);
const char *get_info_value_at_val(const char *name, const at_val *map);  // the value, or null when not set
// The value as a decimal integer (an optional sign, then digits and nothing else); absent
// when the map is null, the name not set or the value not such a number in range.
int64_t get_number_at_val(const at_val *map, const char *name, int64_t absent);
// Takes the name out of the index: 1, or 0 when it was not set. Its position stays counted
// but holds nothing any more: enumeration and copies pass it by.
int remove_attribute_at_val(at_val *map, const char *name);
uint32_t nb_attributes_at_val(const at_val *map);   // positions in use, removed ones included
// The name at position, or null when the position is not below the count or its
// attribute was removed.
const char *get_attribute_at_val(const at_val *map, uint32_t position);
// Copies the name and the value at position (either destination may be null) and gives 1;
// 0 when position is not below the count (destinations untouched) or its attribute was
// removed (destinations emptied).
int get_at_at_val(d_string *name, d_string *value, const at_val *map, uint32_t position);
// Empties destination, then sets each attribute of source into it in position order
// (removed ones passed by); 1, or 0 when memory ran out. Copying a map onto itself does nothing.
int copy_at_val(const at_val *source, at_val *destination);

// at_val stream format (little-endian, no type code):
//   int32   version             1; read and ignored
//   int32   count               positions in use
//   names   d_strings record (d_strings.h)
//   values  d_strings record
//   index   hash_string stream (hash_string_io.h)
int write_at_val(FILE *file, const at_val *map);   // 1, or 0 on a write error
// A new map (reference count 0, owner 0), or null after "Truncated attribute/value map: ..."
// or "Corrupt attribute/value map: ..." or the error of the string vector or hash table reader.
at_val *read_at_val(FILE *file);
// The stream format in a named file. Neither reports an unopenable file: save gives 0
// and writes nothing, load gives null.
int save_at_val(const at_val *map, const char *path);   // 1 when written whole
at_val *load_at_val(const char *path);

// at_val_set life cycle.
at_val_set *init_at_val_set();   // empty store; null when memory ran out
// Owner first: nothing unless owner matches the tag; frees everything at a count of 1 or
// less, else lowers the count.
void rm_at_val_set(at_val_set *store, int32_t owner);
void clear_at_val_set(at_val_set *store);   // forgets every entry, keeping memory

// at_val_set text attributes by name. Setters give 1, or 0 for null texts (warning) or
// when memory ran out.
int set_info_at_val_set(at_val_set *store, uint32_t node, const char *name, const char *value);
// 1 and the value copied (destination may be null), or 0 when not set.
int get_info_at_val_set(d_string *destination, uint32_t node, const char *name, const at_val_set *store);
// Takes (node, name) out of the entry index: 1, or 0 when not set. The node's name list
// keeps the name.
int remove_attribute_at_val_set(at_val_set *store, uint32_t node, const char *name);
uint32_t nb_at_at_val_set(uint32_t node, const at_val_set *store);   // names on the node's list; 0 for an unknown node
// Copies the node's name at position (0 is the name added last) into destination (not
// null) and gives 1 when it is not empty; destination emptied and 0 when the node has no
// such position.
int get_at_at_val_set(d_string *destination, uint32_t node, uint32_t position, const at_val_set *store);

// at_val_set attributes by number key.
int set_num_info_at_val_set(at_val_set *store, uint32_t node, uint32_t key, int32_t value);   // 1, or 0 without memory
uint32_t get_num_info_at_val_set(uint32_t node, uint32_t key, const at_val_set *store);   // the value, or QV_NONE when not set
int set_num_string_info_at_val_set(at_val_set *store, uint32_t node, uint32_t key, const char *text);  // 1, or 0
// 1 and the text copied (destination may be null), or 0 when not set.
int get_num_string_info_at_val_set(d_string *destination, uint32_t node, uint32_t key, const at_val_set *store);
