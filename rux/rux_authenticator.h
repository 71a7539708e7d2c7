// rux_authenticator: decides which of a result's virtual documents the user may see. Until
// authorisation servers can be asked, it admits only what needs no server: documents
// without an access string. Restricted documents are refused, never shown unasked.
#pragma once

#include <cstdint>

struct rux_auth_constraint;
struct rux_result;

struct rux_authenticator {
    int32_t mode;   // -authenticator_mode
};

// Clears the constraint, then stores one decision per ranked virtual document (1 allowed)
// and marks the decisions valid. The number of documents allowed.
uint32_t authenticate_rux_authenticator(rux_authenticator *authenticator, rux_auth_constraint *auth,
                                        const char *user, const rux_result *result);
