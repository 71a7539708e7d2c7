// tokens: the re-entrant tokenizers that the C library of Windows lacks, written out so that
// every flavour runs the same code and their tests run natively too.
#pragma once

// POSIX strtok_r: with text, scanning starts there, else at *saved. Leading delimiters are
// skipped; the token ends at the next delimiter, which becomes a terminator, and *saved
// points just behind it (null when the text ends first). Null when no token is left.
char *qv_win_strtok_r(char *text, const char *delimiters, char **saved);
// BSD strsep: the token from *text up to the first delimiter, which becomes a terminator;
// *text then points behind it, or becomes null when the text ends first. Empty tokens
// count. Null once *text is null.
char *qv_win_strsep(char **text, const char *delimiters);
