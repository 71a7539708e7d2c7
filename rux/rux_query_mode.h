// The -query run mode of _rux_mox: loads the index the options name, sets up the routers,
// the request protocol, the query mapping, concept types and phrase recognisers, then
// answers requests: over TCP with -port, else one request per line of standard input.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct at_val;

// Runs the mode to its end; the exit status: 0 once the server or the input ended, 1 when
// the index the options name does not load or a phrase recogniser cannot be loaded.
int run_query_mode_rux(const at_val *options);

// The -mox_params value cut into the authenticator's parameters: pieces at ';', trimmed, each
// cut at its first '='; only a piece with an '=' and text after it gives a (name, value) pair.
std::vector<std::pair<std::string, std::string>> split_mox_params_rux(const char *value);
