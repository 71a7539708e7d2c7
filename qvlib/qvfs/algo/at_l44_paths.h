// Listing the accepted paths of an AT_L44, through its fso wrapper for the one call.
#pragma once

#include <cstdio>

struct at_l44;

// Every accepted path from state 0, one a line, as lst_paths_fso prints it.
void lst_path_at_l44(FILE *file, at_l44 *a);
