// Metadata columns of an extractor from text files: "name:value" lines, the name a full or
// short concept name, the value the rest of the line. Each file fills one of the ten
// columns (Description, UniqueConceptID, ...), indexed by concept id.
#pragma once

#include <cstdio>

struct concepts;
struct static_d_strings;

// The extractor's column slot of that exact name ("Description", "UniqueConceptID",
// "Comments", "RelatedLinks", "Author", "CreationDate", "ModificationDate", "RuleStatus",
// "Query", "Thesaurus"), or null for any other name.
static_d_strings **column_slot_concepts_metadata(concepts *extractor, const char *column);

// Reads the lines of in: a line without ":" gives an empty value, empty lines and names
// that are no concept are skipped, a later line for one concept wins. When a line matched
// and column names a slot, the values replace that column, one entry per id up to the
// highest id given (empty entries between). 1 (also when nothing was stored), 0 when
// memory ran out or the stream failed; the column is unchanged then.
int read_concepts_metadata(concepts *extractor, FILE *in, const char *column);
// The same from a file; a file that cannot be opened stores nothing and gives 1.
int load_concepts_metadata(concepts *extractor, const char *path, const char *column);
