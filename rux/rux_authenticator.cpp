/*
 * Walks the documents of a result, records a 1 or 0 decision for each in the query's constraint,
 * and returns how many were allowed.
 */
#include "rux_authenticator.h"

#include "qvix/rux_constraints.h"
#include "qvix/rux_result.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

uint32_t authenticate_rux_authenticator(rux_authenticator *, rux_auth_constraint *auth, const char *,
                                        const rux_result *result)
{
    if (auth == nullptr || auth->decisions == nullptr)
        return 0;
    clear_rux_auth_constraint(auth);
    uint32_t allowed = 0;
    const uint32_t n = result != nullptr ? get_nb_doc_returned_rux_result(result) : 0;
    for (uint32_t i = 0; i < n; i++) {
        const auto vdoc = static_cast<uint32_t>(get_at_dl_tab(result->doc_id, i));
        const char *access = result->auth != nullptr ? get_at_d_strings(nullptr, result->auth, i) : "";
        const bool open = access == nullptr || access[0] == '\0';
        // A decision that cannot be stored leaves the document refused.
        if (set_decision_rux_auth_constraint(auth, vdoc, open ? 1 : 0) == 0)
            continue;
        // Counts stored decisions only: two open documents, one of which could not be stored, add
        // 1.
        allowed += open ? 1 : 0;
    }
    // Set after the loop; a null or empty result also gets here, with 0 allowed.
    auth->valid = 1;
    return allowed;
}
