// rux_constraints: the per-document filters of a request. Only the authentication
// constraint's answer is here so far.
#pragma once

#include <cstdint>

struct rux_auth_constraint;

struct rux_constraints {
    rux_auth_constraint *auth;   // shared between a set and its copies
};

// 1 when the virtual document may be shown: its decision once decisions are valid, 1 before.
int authenticate_rux_auth_constraint(const rux_auth_constraint *auth, uint32_t vdoc);
