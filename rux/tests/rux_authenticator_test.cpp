// The authenticator without authorisation servers: open documents pass, restricted ones are
// refused, and an earlier request's decisions never carry over.
#include "rux_authenticator.h"

#include <gtest/gtest.h>

#include "qvix/rux_constraints.h"
#include "qvix/rux_result.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

TEST(Authenticator, AdmitsOnlyDocumentsWithoutAccessStrings)
{
    rux_auth_constraint *auth = init_rux_auth_constraint();
    rux_result *result = init_rux_result();
    ASSERT_NE(auth, nullptr);
    ASSERT_NE(result, nullptr);
    const int32_t vdocs[] = {7, 2, 40};
    const char *access[] = {"", "grp0", ""};
    for (uint32_t i = 0; i < 3; i++) {
        set_at_dl_tab(result->doc_id, i, vdocs[i]);
        d_strings_add_str(result->auth, access[i]);
    }
    result->nb_doc_returned = 3;
    rux_authenticator authenticator{0};
    EXPECT_EQ(authenticate_rux_authenticator(&authenticator, auth, "alice", result), 2u);
    EXPECT_EQ(auth->valid, 1);
    EXPECT_EQ(authenticate_rux_auth_constraint(auth, 7), 1);
    EXPECT_EQ(authenticate_rux_auth_constraint(auth, 2), 0);
    EXPECT_EQ(authenticate_rux_auth_constraint(auth, 40), 1);

    // The next request's documents: the one allowed before is no longer.
    clear_rux_result(result);
    set_at_dl_tab(result->doc_id, 0, 2);
    d_strings_add_str(result->auth, "");
    result->nb_doc_returned = 1;
    EXPECT_EQ(authenticate_rux_authenticator(&authenticator, auth, "alice", result), 1u);
    EXPECT_EQ(authenticate_rux_auth_constraint(auth, 2), 1);
    EXPECT_EQ(authenticate_rux_auth_constraint(auth, 7), 0);

    EXPECT_EQ(authenticate_rux_authenticator(&authenticator, nullptr, "alice", result), 0u);
    rm_rux_result(result, 0);
    free_rux_auth_constraint(auth);
}

}  // namespace
