// Send lists, due files and rule data strings from the fuzzer's bytes: the record split,
// the prepared mails and the rule data decoder, under a fixed clock. Seeds come from the
// record writers.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvtcat/alerts/ealert_mail.h"

namespace {

// Runs the input bytes through the mail code in two forms: as one string for the rule data and
// delivery time functions, and as a stream for the record split and the mail preparation. The
// clock is constant, so the split does not hang on the time of the run; its last field is 4 * 1440
// + 725 = 6485 minutes, which agrees with the 12 and 5 before it. Most results are ignored, as the
// run looks for faults.
ealert_clock_time noon_monday() { return {1, 12, 5, 4 * 1440 + 12 * 60 + 5}; }

FILE *stream_of(const uint8_t *data, size_t size)
{
    FILE *f = std::tmpfile();
    if (f != nullptr) {
        std::fwrite(data, 1, size, f);
        std::rewind(f);
    }
    return f;
}

std::string written(int (*write)(FILE *, const ealert_send_fields &), const ealert_send_fields &f)
{
    std::string s;
    FILE *out = std::tmpfile();
    if (out == nullptr)
        return s;
    write(out, f);
    std::rewind(out);
    // Kept as int so that a 0xFF byte is not taken for EOF.
    int c;
    while ((c = std::fgetc(out)) != EOF)
        s.push_back(static_cast<char>(c));
    std::fclose(out);
    return s;
}

}   // namespace

QV_FUZZ_TARGET(ealert_mail)
{
    const std::string text = qv_fuzz::text_of(data, size);
    std::string status, format, ltime;
    if (decode_rule_data_ealert(text.c_str(), &status, &format, &ltime) == 1 && status.size() < 6)
        abort();
    is_in_time_zone(text.c_str(), noon_monday);
    check_delivery_time_ealert(text.c_str());
    FILE *in = stream_of(data, size), *due = std::tmpfile(), *later = std::tmpfile(), *mail = std::tmpfile();
    if (in != nullptr && due != nullptr && later != nullptr && mail != nullptr) {
        select_emails(later, due, in, noon_monday);
        // The split has moved the read position, so the raw bytes are rewound and given to the
        // mail step directly as well, besides the due records picked from them.
        std::rewind(in);
        prepare_emails(mail, in);
        std::rewind(due);
        prepare_emails(mail, due);
    }
    for (FILE *f : {in, due, later, mail})
        if (f != nullptr)
            std::fclose(f);
    return 0;
}

QV_FUZZ_SEEDS(ealert_mail)
{
    ealert_send_fields a, b;
    make_send_fields_ealert("alice", "a@x.org", "Sports", "10\"DAY-1200\"(OR,\"ball\")", "/d/1.xml", &a);
    make_send_fields_ealert("bob<", "b@x.org", "News&\n", "0111\"WEEK-MON\"x", "/d/10", &b);
    sink.add(written(write_send_record_ealert, a) + written(write_send_record_ealert, b));
    sink.add(written(write_due_record_ealert, a) + written(write_due_record_ealert, b));
    // This is 6240 minutes, 245 before the fixed clock's 6485.
    a.next_due = 4 * 1440 + 8 * 60;   // a deferred record with its next-due time
    sink.add(written(write_send_record_ealert, a));
    sink.add("10\"DAY-0800\"(AND,\"a\")");
    sink.add("11\"WEEK-XYZ\"x");
}
