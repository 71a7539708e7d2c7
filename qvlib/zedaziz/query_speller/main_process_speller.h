// A speller turned into the main-process form a thread speller file holds.
#pragma once

struct speller;

// The speller written with the main-process layout and read back as a main-process speller;
// sp is released either way. Null after a failure.
speller *as_main_process_speller(speller *sp);
