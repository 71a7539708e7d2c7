// Flattening of recursive transition networks: one finite automaton over a grammar's
// terminals accepting its sentences. States are closures of grammar items (Earley's
// construction without an input); exact for grammars without recursion through their
// rule heads. A recursive grammar has no finite result: the construction stops with an
// error once it passes the configured number of states, instead of running forever.
// Right sides that read nothing (empty rules) are not completed.
#pragma once

#include <cstdint>

struct fso;
struct rtn;

struct flatten_limits {
    uint32_t max_states = 1000000;   // states of the result
};

// A new fso of the rules automaton's model, one band over the same alphabet; with
// remove_end the root rule's "$" is removed (rm_dollar_fso). Null after "The flattened
// grammar needs more than %u states (is it recursive?)\n" (code 0); limits null: defaults.
fso *flatten_rtn(const rtn *grammar, int remove_end, const flatten_limits *limits);
// Reads the grammar file at path, flattens it with end removal, prunes, minimises and
// prunes again. Null after "Unable to open %s." or the errors above.
fso *build_flat_fso_from_gram_file(const char *path, const char *root, const flatten_limits *limits);
// Every state with a "$" transition into a final state becomes final and loses its "$"
// transitions; nothing when the alphabet has no "$".
void rm_dollar_fso(fso *f);
