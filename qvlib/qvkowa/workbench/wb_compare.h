// Comparison of workbench results: the matches of one concept in a source result file
// against those of a concept in a target file, the target being either a given file or the
// results of the open project's rule set over the corpus documents (the workbench compiles
// the project first). The statistics and the three match lists come back as response
// attributes in the plain concept form of the output comparison.
#pragma once

struct lo_model;
struct lo_request;
struct lo_response;

// Reads SOURCE_REFERENCE, SOURCE_TERM, TARGET_REFERENCE and TARGET_TERM from the request.
// With TARGET_REFERENCE missing or empty, every file of the corpus document folder whose
// extension (after its last '.', case included) is the document type is tested, in name
// order, and the results, one after the other, are written to the build folder's N.lrt,
// which becomes the target; the TEST_DOCUMENT_* attributes are left "". Sets COMPARE_STATS,
// COMPARE_SOURCE_AND_TARGET, COMPARE_SOURCE_NOT_TARGET and COMPARE_TARGET_NOT_SOURCE: 1.
// 0 with a message in the response's errors when no project is open (an empty target),
// the document folder cannot be listed, a
// document cannot be read or tested, the target cannot be written, or a side cannot be read.
int compare_reference_lo_model(lo_response *response, lo_model *model, const lo_request *request);
// 1 when name's extension (the text after its last '.') is exactly type, else 0; a name
// without a '.' has none.
int has_document_type_lo_corpus(const char *name, const char *type);
