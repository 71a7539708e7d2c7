// Routing documents to the users of an alert set: each document of a list is matched with
// the set's categoriser, and every (user, rule) hit becomes a send record; files of rule hits
// made elsewhere become send records the same way. The mailing step (ealert_mail.h) takes
// the send lists on from there.
#pragma once

#include <cstdint>
#include <cstdio>

struct ealert;
struct static_hash_string;

// Routes every non-empty line (a document path) of the list at document_list_path and
// writes the send records to send_list_path, truncated first when truncate is non-zero,
// else appended to. Each line of restrict_tags_path (null: none) becomes a restrict tag of
// the parse. A path's extension picks the input format: every equal entry of extensions
// names the format at the same index of formats, the last one winning; "xml" otherwise.
// Hits of users that newer_set also knows are left to it, and so are hits whose key
// "user id:rule name" already_sent holds (either null: no such test); with route_newer
// non-zero each document is matched with newer_set as well, without those tests.
// The matcher must have been set up (init_mcat). EALERT_MAIL_OK; EALERT_MAIL_NO_INPUT after "Unable to open %s." or "Unable to open
// writable file %s." (code 0); EALERT_MAIL_FAILED when a write was refused.
int route_inxml_ealert(const char *send_list_path, const char *document_list_path, const ealert *set,
                       const static_hash_string *already_sent, const ealert *newer_set, const char *const *extensions,
                       int nb_extensions, const char *const *formats, const char *restrict_tags_path, int truncate,
                       int route_newer);

// Send records from a hit file: lines "<rule number><FILENAME>path</FILENAME>", each written
// for the rule's user. Lines without both tags, or whose rule number the set does not know,
// are skipped. EALERT_MAIL_OK or EALERT_MAIL_FAILED (a write refused or hit_file unreadable).
int make_send_xml(FILE *send_list, FILE *hit_file, const ealert *set);
// The same, appending to the send list at send_list_path; EALERT_MAIL_NO_INPUT after
// "Unable to open writable file %s." (code 0).
int make_send_xml2(const char *send_list_path, FILE *hit_file, const ealert *set);
