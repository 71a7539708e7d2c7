// props: the property record every automaton owns: what is known of it as a graph and as a
// transducer, and per band its epsilon and default letters. Algorithms read it to choose
// their way of working and write into it what they established or can no longer vouch for.
// Stored inside every automaton file (type 89) and every automaton image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct d_string;
struct plmr;
struct image_extent;

constexpr int32_t PROPS_FILE_TYPE = 89;
constexpr int32_t PROPS_ANCHOR_MARKER = 10001;          // opens the anchor words in newer streams
constexpr uint32_t PROPS_ANCHOR_SINCE = 20040909;       // compatibility date from which they are written
constexpr uint8_t PROP_NO = 0, PROP_YES = 1, PROP_UNKNOWN = 3;

// Field order and widths are those of the memory image (80 bytes, then the arrays).
struct props {
    uint32_t dim;                    // bands; every per-band array has dim entries
    uint8_t deterministic;
    uint8_t epsilon_transitions;     // 1: has epsilon transitions
    uint8_t pruned;
    uint8_t accessible;
    uint8_t coaccessible;
    uint8_t tree;
    uint8_t acyclic;
    uint32_t global_p;               // global P of P-subsequentiality
    uint8_t ambiguous;
    uint8_t minimal;
    uint8_t trans_ordered;
    uint8_t functional;
    uint8_t ambiguous_transducer;
    uint8_t output_space;            // 0 words, 1 integers added along a path
    uint32_t trash_state;            // QV_NONE when there is none
    uint8_t *subsequential;          // per band
    uint32_t *p_subsequentiality;    // per band
    uint32_t *epsilon;               // per band: the epsilon letter or QV_NONE
    uint32_t *defaults;              // per band: the default letter or QV_NONE
    uint32_t default_band;           // band giving the default letter its meaning, or QV_NONE
    int32_t start_anchor;
    int32_t end_anchor;
    int32_t anchor_letters;
};

props *init_props(uint32_t dim);
void clear_props(props *p);
void free_props(props *p);
void cp_props(props *to, const props *from);
void cp_props_graph(props *to, const props *from);
void cp_props_band(props *to, uint32_t to_band, const props *from, uint32_t from_band);

// Stream form (106, 89, ...). write_props: 1, or 0 on a write error. read_props: a new
// record, or null after its error (truncated stream, impossible band count).
int write_props(FILE *file, const props *p);
props *read_props(FILE *file);

void display_props(FILE *file, const props *p);
void display_prop_band(FILE *file, const props *p, uint32_t band);
void sprint_props(d_string *ds, const props *p);
void sprint_prop_band(d_string *ds, const props *p, uint32_t band);
int assert_struct_props(const props *p);   // 1

// Memory image: the record, then the present arrays, each at an 8-aligned offset.
uint64_t mem_props(const props *p);
uint64_t serialize_props(void *buffer, const props *p);
uint64_t serialize_to_file_props(FILE *file, const props *p);   // bytes written, 0 on failure
// A new record (from pool, else the heap) over the image's arrays; null after the
// corruption error when a stored pointer or the band count does not fit the extent.
props *offset_pointers_props_with_plmr(const void *image, const image_extent *extent, plmr *pool);
props *offset_pointers_props(const void *image, const image_extent *extent);
void rm_client_shmem_props(props *p);   // frees a relocated record (not its arrays)
// The props record as a nested part of an image type's field list.
template <typename T> constexpr image_field<T> image_props_field(uint64_t at)
{
    return image_nested<T>(at, nested_image_ops<props, mem_props, serialize_props, serialize_to_file_props,
                                                offset_pointers_props_with_plmr>);
}
