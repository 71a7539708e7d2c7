// What the workbench tests share: the messages an error list holds, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvkowa/workbench/wb_requests.h"

inline std::vector<std::string> messages(const lo_error *errors)
{
    std::vector<std::string> all;
    for (uint32_t i = 0; i < get_nb_errors_lo_error(errors); i++)
        all.emplace_back(get_lo_error(errors, i));
    return all;
}
