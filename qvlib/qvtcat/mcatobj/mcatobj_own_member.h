// The release of a member that a categoriser record made for itself: under the member's own
// tag, since a holder may retag the record but never reaches its members' tags.
#pragma once

#include <cstdint>

template <typename Member>
void rm_own_member_mcatobj(Member *member, void (*rm)(Member *, int32_t))
{
    if (member != nullptr)
        rm(member, member->owner);
}
