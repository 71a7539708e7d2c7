// fetchd: the _fetchd program as a function, so that tests run it in the process: the
// start-up of the process-wide services, one crawler from its configuration entry, the
// store or the checkpoint it goes on from, its content plug-ins, then the crawl or the
// state dump, and the shut-down. The program's main only hands over its streams.
#pragma once

#include <cstdio>

// Runs _fetchd over the argument vector (argv[0] the program name; the vector itself is not
// changed) with out and err as its standard streams and returns the exit status: 0 for -h,
// a written repository, a finished crawl or dump; 1 for a refused command line, a crawler
// that could not be loaded or a fatal error of the start-up ("ERROR: %s\n" on err). While it
// runs the process's error handler writes to err; an error raised outside the start-up
// (where the crawl cannot go on) ends the process with status 1 as the default one does.
int fetchd_main(int argc, char **argv, FILE *out, FILE *err);
