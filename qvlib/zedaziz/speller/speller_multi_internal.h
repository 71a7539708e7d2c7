// speller_multi_internal: what the multi speller's modules share (speller_multi.cpp, the
// record and its operations; speller_multi_file.cpp, configuration and stored form).
#pragma once

#include <cstdint>

struct multi_speller;
struct thread_speller;

// Room for needed positions in the three arrays, grown by doubling; false when refused.
bool reserve_positions_multi_speller(multi_speller *ms, uint32_t needed);
// A new last position holding the spellers as given (no use taken); false when no room.
bool append_position_multi_speller(multi_speller *ms, uint32_t lang_id, thread_speller *primary,
                                   thread_speller *secondary);
// Gives back every part (each under its own owner) and frees the record, whatever its owner.
void free_multi_speller(multi_speller *ms);
