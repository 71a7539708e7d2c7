// Building a weighted category matcher from a weights file: lines "term,category:number",
// where a term "__threshold" opens a category with that threshold and every other line
// weighs a term for the category opened last ("_C" ending a term: case-sensitive).
#pragma once

struct wcat;

// The weights file, the tokenizer file (with its file header) and the case-semantics text
// file are required; the case-mapping file may be null. A new matcher whose phrase matchers
// carry the tokenizer, or null after a message on the diagnostics sink. The term lists go
// to a private temporary directory, removed before the build returns.
wcat *build_from_file_wcat(const char *weights_path, const char *tokenizer_path, const char *case_semantic_path,
                           const char *case_mapping_path);
