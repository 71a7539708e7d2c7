// The segmentation walk shared by the segmenting dictionaries (ar, fa, kr, def): a depth-first
// search with an explicit stack that cuts a word into stem-automaton words (or replacements
// of affix spans), each with one analysis, whose tags the sequence automaton accepts and
// which cover the whole word. Each complete segmentation goes to the caller's emitter in the
// order the search meets it. The dictionary is only read; all scratch is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

struct seg_mdic;

// One segment of a complete segmentation: analysis offsets into the dictionary's text and
// the span of the word it covers (end exclusive; start == end inside a replaced span).
struct seg_walk_segment {
    uint32_t stem;    // offset of the analysis's stem
    uint32_t tag;     // offset of the analysis's tag
    uint32_t start;
    uint32_t end;
};

// Rules on replacement strings. Korean: no segment ends at a replacement's first byte, and a
// replacement consumed without a boundary inside it ends the path.
enum class seg_walk_rules : uint8_t { plain, korean };

// Gets every complete segmentation, root side first; returns 1 to go on, 0 to stop the walk
// (its own error already raised).
using seg_walk_emit = int (*)(void *context, const seg_walk_segment *segments, uint32_t count);

// Reusable scratch of walks: stack, segment tree, affix candidates and the emitted chain.
// One per thread; a walk leaves it ready for the next.
struct seg_walk_scratch;
seg_walk_scratch *init_seg_walk_scratch();       // null when memory ran out
void free_seg_walk_scratch(seg_walk_scratch *s);  // null passes
// The most entries the stack and the tree have held in one walk since the scratch was made
// (for benchmarks: they show the walk stays bounded).
size_t peak_stack_seg_walk_scratch(const seg_walk_scratch *s);
size_t peak_nodes_seg_walk_scratch(const seg_walk_scratch *s);
// The bytes the stack, the tree and the candidates took at their peaks.
size_t peak_bytes_seg_walk_scratch(const seg_walk_scratch *s);

// Walks d over word (NUL-terminated). scratch may be null: the walk then makes its own. 1
// when the walk ran to its end; 0 after an error raised (no stem or sequence automaton, an
// automaton without transition iterators, memory) or when the emitter stopped it.
int seg_mdic_walk(const seg_mdic *d, const char *word, seg_walk_rules rules, seg_walk_scratch *scratch,
                  seg_walk_emit emit, void *context);

// The NUL-terminated string at offset of d's text, or "" for an offset outside the text in use.
const char *text_seg_mdic_walk(const seg_mdic *d, uint32_t offset);
