// svc_stand_in: the root folder the Linux stand-ins share.
#include "svc_stand_in.h"

#include <cstdlib>

static std::string stand_in_root;

void set_root_svc_stand_in(const char *root)
{
    stand_in_root = root == nullptr ? "" : root;
}

const std::string &get_root_svc_stand_in()
{
    // The Linux program, run by a test, is told its root through the environment.
    static const std::string from_environment = [] {
        const char *root = getenv(SVC_STAND_IN_ROOT_VARIABLE);
        return std::string(root == nullptr ? "" : root);
    }();
    return stand_in_root.empty() ? from_environment : stand_in_root;
}
