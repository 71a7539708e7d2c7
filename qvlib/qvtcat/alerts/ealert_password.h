// Passwords of alert users, kept as salted hashes in the crypt(3) form ("$y$..." yescrypt),
// so that a stored alert set never holds a user's password in the clear.
#pragma once

struct d_string;

// out = a salted hash of password under a fresh random salt. 1, or 0 (out emptied) when
// no salt or hash could be made.
int hash_password_ealert(d_string *out, const char *password);
// 1 when password hashes to stored (a value hash_password_ealert made), compared in
// constant time; 0 otherwise, also for an empty or malformed stored value.
int check_password_ealert(const char *password, const char *stored);
// 1 when text has the shape of a stored hash (so that a value taken over from an alert set
// is not hashed twice).
int is_password_hash_ealert(const char *text);
