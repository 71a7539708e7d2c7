// The mailing side of e-mail alerts: rule data strings, delivery times under a clock the
// caller can replace, send records, their split into due and deferred records, and the
// prepared e-mails grouped per user. Works on streams and files named by the caller; the
// alert set and routing, which produce the send records, live elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int EALERT_MAIL_OK = 0;
constexpr int EALERT_MAIL_NO_INPUT = -1;   // an input list could not be opened
constexpr int EALERT_MAIL_FAILED = -2;     // a work or output file could not be written

// Local time as the delivery-time tests see it.
struct ealert_clock_time {
    int weekday;            // 0 Sunday ... 6 Saturday
    int hour;               // 0 ... 23
    int minute;             // 0 ... 59
    int64_t local_minute;   // minutes since 1970-01-01 00:00 local time (a Thursday): the
                            // absolute time a stored next-due time is compared with
};
// Null means the system's local time.
using ealert_clock = ealert_clock_time (*)();

constexpr int64_t EALERT_NO_DUE = -1;   // no next-due time stored

// One send record's seven values, as written (escaped), and the next-due time a deferred
// record carries (local minutes, as ealert_clock_time::local_minute).
struct ealert_send_fields {
    std::string user, email, ltime, subject, path, status, format;
    int64_t next_due = EALERT_NO_DUE;
};

// Rule data strings and delivery times.
// Decodes "<digit pairs>\"<time>\"<rule text>": status words ACTIVE/INACTIVE and format words
// HTML/TEXT, one per pair, and the delivery time. 0 when the string has no pair or its
// quotes are missing (the outputs are then cleared).
int decode_rule_data_ealert(const char *data, std::string *status, std::string *format, std::string *ltime);
// The rule text of a rule data string, just past the delivery time's closing quote; with
// time_quote, the time's opening quote there. Null when the string has no digit pair or its
// quotes are missing.
const char *rule_text_after_time_ealert(const char *data, const char **time_quote = nullptr);
// 1 for a delivery time that registration accepts; 0 for a DAY or WEEK time out of its exact
// form, which covers every one that could never be due: DAY must be followed by [-]HHMM (four
// digits, hour below 24, minute below 60), WEEK by [-]SUN...SAT, nothing after. Any other
// text is delivered at once, as routing reads it.
int check_delivery_time_ealert(const char *ltime);
int get_daily_time(ealert_clock clock);    // hour * 100 + minute
int get_weekly_time(ealert_clock clock);   // (weekday + 1) * 10000 + hour * 100 + minute
int get_time_difference(int a, int b);     // a - b in minutes for times at most an hour apart
// 1 when records of this delivery time are due now: IMMEDIATE and unknown forms always,
// DAY and WEEK times within 20 minutes after their moment.
int is_in_time_zone(const char *ltime, ealert_clock clock);
// The first moment after now of a DAY or WEEK time (local minutes); EALERT_NO_DUE for
// other times and for DAY times whose hour or minute is out of range.
int64_t next_due_time_ealert(const char *ltime, ealert_clock clock);
// 1 when a record is due now: at or after its stored next-due time when it has one, else
// by is_in_time_zone.
int is_due_ealert(const ealert_send_fields &f, ealert_clock clock);

// Records. Values are escaped on writing ('&', '<', '>', CR and LF as entities) so that no
// value ends its tag or its line; readers pass them on unchanged. A send record with a
// next-due time holds the line "<next_due>N</next_due>" before its format line; readers of
// the seven-line layout ignore it, and records without it are read as before. Writers give
// EALERT_MAIL_OK, or EALERT_MAIL_FAILED when the stream refused a write.
void escape_value_ealert(const char *text, std::string *out);   // appends
// Fills f from a hit's user id, address, rule name, rule data string and document path, all
// escaped; 0 (f unchanged) when the rule data string does not decode.
int make_send_fields_ealert(const char *user, const char *email, const char *rule_name, const char *rule_data,
                            const char *path, ealert_send_fields *f);
int write_send_record_ealert(FILE *out, const ealert_send_fields &f);
int write_due_record_ealert(FILE *out, const ealert_send_fields &f);

// Splits the send records of send_list into due records (ACTIVE and due now) and deferred
// send records (ACTIVE, not yet due); others are dropped. A record deferred for the first
// time gets its next-due time, so that it is mailed at the first step after that moment
// even when no step falls inside its 20-minute window. EALERT_MAIL_OK or EALERT_MAIL_FAILED
// (a write refused, or send_list unreadable).
int select_emails(FILE *deferred, FILE *due, FILE *send_list, ealert_clock clock);
// Writes one prepared e-mail for a user's entries (count of each array); an entry whose path
// equals that of the entry just written is skipped. Nothing for count 0. EALERT_MAIL_OK or
// EALERT_MAIL_FAILED.
int process_previous_email(FILE *mail, const std::string &email, const std::string *subjects,
                           const std::string *paths, const std::string *formats, size_t count);
// Prepared e-mails from a due file sorted by whole lines, one per run of one user, each to
// the address its own records carry. EALERT_MAIL_OK or EALERT_MAIL_FAILED.
int prepare_emails(FILE *mail, FILE *sorted_due);
// The whole mailing step: new and deferred send lists split, the deferred list rewritten with
// the records still waiting, the due ones sorted and written to mail_path. Work files live in
// a private directory removed afterwards. The mail file is written first and the deferred
// list replaced only after it, by renaming a complete sibling file over it, so a failed write
// never loses a record: the deferred list keeps what it held. EALERT_MAIL_OK,
// EALERT_MAIL_NO_INPUT (message through qv_diag, nothing changed) or EALERT_MAIL_FAILED.
int merge_select_prepare(const char *mail_path, const char *new_send_list_path, const char *deferred_send_list_path,
                         ealert_clock clock);

// Documents.
// Appends at most two lines in all (each with "\n") from the lines after a "<body>" line up
// to a "</body>" line, over every such body. 1 when a "<body>" line was seen, 0 otherwise or when path cannot be opened.
int get_text_from_document(std::string *out, const char *path);
// out = text with each "\c" turned into ','; returns out's text.
const char *remove_concept_comma_escaping(const char *text, std::string *out);
