// rux_doc_preprocessor_plugin: an external converter that turns documents of some file
// extensions into text a document parser reads, kept running for a whole build and spoken
// to over its standard input and output. Frames are little-endian int32 values and texts
// sent as a length and their bytes:
//   plug-in -> builder at start:  int32 1 (greeting)
//   builder -> plug-in per file:  int32 1, extension, content
//   plug-in -> builder per file:  int32 status, then the result when the status is not 0
//   builder -> plug-in at end:    int32 0
// Requests carry no identifiers: one plug-in serves one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"

struct rux_doc_preprocessor_plugin {
    int32_t greeting;    // read at start, compared with nothing
    FILE *to_plugin;     // its standard input, unbuffered
    FILE *from_plugin;   // its standard output, unbuffered
};

// Starts the command line as a program of its own, split into words and never handed to a
// shell, so no byte of it is interpreted. Null when it cannot be started or sends no greeting.
rux_doc_preprocessor_plugin *open_rux_doc_preprocessor_plugin(const char *command_line);

// One request. Returns the plug-in's status: 0 leaves out unchanged (the document is to be
// skipped); otherwise out holds the result, zero-terminated. A plug-in that stops answering
// or answers with a negative length raises an error (code 0) and gives 0.
int32_t apply_rux_doc_preprocessor_plugin(rux_doc_preprocessor_plugin *plugin, const char *extension,
                                          const d_string *content, d_string *out);

// Sends the end frame, closes both streams and frees the record; null passes through.
void close_rux_doc_preprocessor_plugin(rux_doc_preprocessor_plugin *plugin);

// The plug-in side: function(extension, content, result, user) gives the status for one
// document; without a function every status is 0.
using rux_doc_preprocessor_function = int32_t (*)(const d_string *extension, const d_string *content,
                                                  d_string *result, void *user);

// Serves requests from in and answers on out until the end frame or the end of in (both
// made unbuffered); unknown command values are skipped. Returns 1 after the end frame,
// 0 when in ended first or out could not be written.
int run_rux_doc_preprocessor_plugin_on(rux_doc_preprocessor_function function, void *user, FILE *in, FILE *out);

// The loop a plug-in program runs, over the standard input and output its main hands in
// (the library names no stream of the process itself): the program's exit status, 0 after
// the end frame, 1 when in ended first or out could not be written.
int run_rux_doc_preprocessor_plugin(rux_doc_preprocessor_function function, void *user, FILE *in, FILE *out);
