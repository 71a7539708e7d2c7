// Compiling a pattern-data configuration (resource lines and one block per pattern) into a
// tx_data record: pattern automata, level automata, combined classifiers and phrase
// matchers, and the rule object of classifier conditions. Work files go to a private
// directory made per build and removed on every exit path.
#pragma once

struct classifier;
struct fpat;
struct mcatobj;
struct tx_data;

// The new record (use count 0, owner 0), or null after the build's messages.
tx_data *build_txdata(const char *path);
// The same, then installs the caller's ready-made objects, each taking one use of its own
// (the caller keeps the use it holds).
tx_data *build_txdata_with_classifier(const char *path, classifier *cl, classifier *icl, fpat *fp, fpat *ifp,
                                      mcatobj *rules);
