// Keyword tags of one document: concepts and single-reading words scored by the weight of
// their tag or type, five times over in a paragraph they have not been seen in as words yet,
// once in another sentence of the same paragraph, not at all again in the same sentence;
// the N best terms, best first.
#pragma once

#include <cstdint>

#include "qvtcat/etag/etag.h"

// The weight of a term of tag (or concept type) tag: 0 for a term of one character or of a
// character and "."; else, when the tagger has tag weights, that of the first entry named
// tag (0 when none is); else 1 for "N" and "Npl", 100 for "PN", 0 for any other tag.
int32_t term_weight_etag(const etag *tagger, const char *term, const char *tag);

// Fills result (cleared first) with the maximum best terms of text, a UTF-8 text whose lines
// are paragraphs, in descending score order, cut before the first term of score 0. Needs the
// tagger's word and sentence tokenizers and its dictionary; without a concept extractor only
// words are scored. The number of terms; 0 when a resource or the engine is missing or
// memory ran out.
uint32_t compute_tags_etag(etag_result *result, const char *text, uint32_t maximum, const etag *tagger,
                           etag_engine *engine);
