// Hit files from the fuzzer's bytes, turned into send records for a small alert set and
// carried on through the record split and the prepared mails. Seeds come from the writers.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_mail.h"
#include "qvtcat/alerts/ealert_route.h"
#include "zade/hash_string.h"

namespace {

ealert_clock_time monday_morning() { return {1, 8, 5, 4 * 1440 + 8 * 60 + 5}; }

// Two users, three rules; kept for the whole run.
const ealert *alert_set()
{
    static ealert *set = [] {
        ealert *s = init_ealert();
        const char *users[][2] = {{"alice", "a@x.org"}, {"bob", "b@x.org"}};
        for (const auto &u : users) {
            add_elt_hash_string(s->user_index, u[0], s->nb_users++);
            add_text_ealert(&s->user_ids, u[0]);
            add_text_ealert(&s->user_emails, u[1]);
            add_text_ealert(&s->user_passwords, "");
            add_text_ealert(&s->user_infos, "");
        }
        s->nb_user_records = s->nb_users;
        const struct {
            int32_t user;
            const char *name, *data;
        } rules[] = {{0, "Sports", "10\"DAY-0800\"x"}, {1, "News", "11\"IMMEDIATE\"y"}, {0, "Off", "01\"WEEK-TUE\"z"}};
        for (const auto &r : rules) {
            set_at_dl_tab(s->rule_user, s->nb_rules++, r.user);
            add_text_ealert(&s->rule_names, r.name);
            add_text_ealert(&s->rule_data, r.data);
        }
        s->nb_rule_records = s->nb_rules;
        return s;
    }();
    return set;
}

std::string text_of_stream(FILE *f)
{
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        s.push_back(static_cast<char>(c));
    return s;
}

}   // namespace

QV_FUZZ_TARGET(ealert_route)
{
    FILE *hits = std::tmpfile(), *send = std::tmpfile(), *due = std::tmpfile(), *later = std::tmpfile(),
         *mail = std::tmpfile();
    if (hits != nullptr && send != nullptr && due != nullptr && later != nullptr && mail != nullptr) {
        std::fwrite(data, 1, size, hits);
        std::rewind(hits);
        make_send_xml(send, hits, alert_set());
        std::rewind(send);
        select_emails(later, due, send, monday_morning);
        std::rewind(due);
        prepare_emails(mail, due);
    }
    for (FILE *f : {hits, send, due, later, mail})
        if (f != nullptr)
            std::fclose(f);
    return 0;
}

QV_FUZZ_SEEDS(ealert_route)
{
    const std::string hit_lines = "0<FILENAME>/d/1.xml</FILENAME>\n1<FILENAME>/d/2</FILENAME>\n"
                                  "2<FILENAME>/d/3</FILENAME>\n7<FILENAME>/d/x</FILENAME>\n";
    sink.add(hit_lines);
    // What the writer makes of them, so the split and the mails see real records.
    FILE *hits = std::tmpfile(), *send = std::tmpfile();
    if (hits != nullptr && send != nullptr) {
        std::fputs(hit_lines.c_str(), hits);
        std::rewind(hits);
        if (make_send_xml(send, hits, alert_set()) == EALERT_MAIL_OK)
            sink.add(hit_lines + text_of_stream(send));
    }
    for (FILE *f : {hits, send})
        if (f != nullptr)
            std::fclose(f);
}
