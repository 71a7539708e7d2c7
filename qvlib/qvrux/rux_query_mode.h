// The -query run mode of _rux_mox and _rux: loads the index the options name, sets up the routers,
// the request protocol, the query mapping, concept types and phrase recognisers, then
// answers requests: over TCP with -port, else one request per line of the input io names,
// each answered on io's output.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct at_val;
struct rux_authenticator;
struct rux_edition;
struct rux_io;
struct tis_router;
struct tqd;

// Runs the mode to its end; the exit status: 0 once the server or the input ended, 1 when
// the index the options name does not load, a phrase recogniser cannot be loaded or the
// -authenticator cannot be made. The edition carries the authorisation exchange.
int run_query_mode_rux(const at_val *options, const rux_edition *edition, const rux_io *io);

// The question router of -tis_router (its configuration file), else of -tqd (an empty
// router given that mapping data, *mapping then the program's own use of it, released with
// rm_tqd), with -debug setting its debug flag; null without either option or when the
// configuration cannot be opened. A router whose mapping data did not load holds none.
tis_router *load_question_router_rux(const at_val *options, tqd **mapping);

// The -mox_params value cut into the authenticator's parameters: pieces at ';', trimmed, each
// cut at its first '='; only a piece with an '=' and text after it gives a (name, value) pair.
std::vector<std::pair<std::string, std::string>> split_mox_params_rux(const char *value);

// The result authenticator of -authenticator on the edition's transport, with its time-out
// (10 s, or -timeout with -port), -auth_proxy and, where the edition reads them,
// -mox_params; *made stays null without -authenticator. False, with nothing made, for a
// server list that cannot be read ("Error:  ..." as an error through the diagnostics sink)
// or a transport the edition cannot set up (the kernel edition raises: the default handler
// ends the program with status 1).
bool make_authenticator_rux(const at_val *options, const rux_edition *edition, rux_authenticator **made);
