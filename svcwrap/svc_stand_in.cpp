// svc_stand_in: the root folder the Linux stand-ins share.
#include "svc_stand_in.h"

static std::string stand_in_root;

void set_root_svc_stand_in(const char *root)
{
    stand_in_root = root == nullptr ? "" : root;
}

const std::string &get_root_svc_stand_in()
{
    return stand_in_root;
}
