// lock_file: the lock files the updater and the scheduler share an event file by. A lock
// file is made by one creator (O_EXCL), locked (a record lock) before its line is written,
// and kept locked open while held, so a file whose holder died (unlocked, with its whole
// line) is told from a live one and taken over. Raises nothing: callers keep their messages.
#pragma once

#include <string>

// 1 while another live process holds path (or it cannot be looked at, or its creator has
// not finished writing it); 0 when absent, or a dead holder's file, which is then removed.
int held_lock_file(const std::string &path);

// Makes path, locks it and writes text: the held descriptor; -1 when another holds it or
// wins the creation (try again later); -2 when it cannot be made or written (errno kept).
int create_lock_file(const std::string &path, const char *text);
