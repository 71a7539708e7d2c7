// A test run of a rule-authoring project: the compiled rule set of the build folder is
// matched against one document and the result comes back as result-file text and its two
// readable forms (the XML and lrtc transformations). The workbench compiles before each
// run; a run without a compiled rule set fails with a message instead of matching.
#pragma once

struct lo_model;
struct lo_project;
struct lo_response;

constexpr const char LO_DEFAULT_TEST_FILE[] = "DEFAULT_TEST_FILE";   // in the build folder

// Matches content (null taken as "") with B/N.li. An empty or missing file name stands for
// B/DEFAULT_TEST_FILE, which then receives the content. Sets TEST_DOCUMENT_LRT_RESULT,
// TEST_DOCUMENT_XML_RESULT and TEST_DOCUMENT_LRTC_RESULT and writes the result text to B/N.lrt:
// 1. 0 with "can't load compiled rule set" in the response's errors when B/N.li cannot be
// loaded; 0 after raising "can't open tempory file" (code 0) when B/N.lrt or the default
// test file cannot be written.
int test_document_lo_project(lo_response *response, lo_project *project, const char *file_name,
                             const char *content);
// The same on the model's project; 0 for a null model.
int test_document_lo_model(lo_response *response, lo_model *model, const char *file_name, const char *content);
