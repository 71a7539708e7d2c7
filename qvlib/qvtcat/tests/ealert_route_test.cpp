// Routing documents and rule hits into send records, and on through the mailing step.
#include "qvtcat/alerts/ealert_route.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mcat_build_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtcat/alerts/ealert_mail.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_build.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// A user's place in the list given to make_alert_set becomes its number, and rules refer to the
// user by that number.
struct alert_user {
    const char *id, *email;
};
// The field user counts places in the user list from 0. The expected records below show how data
// is read: leading digits "10" go out as ACTIVE and TEXT, "11" as ACTIVE and HTML, "00" as
// INACTIVE and TEXT. The quoted word after them becomes the record's ltime.
struct alert_rule {
    int32_t user;
    const char *name, *data;
};

// A full alert set of the given users and rules; rule i is the category named "i" of the
// categoriser, as the alert build writes its rule file ("i:i:expression").
ealert *make_alert_set(std::initializer_list<alert_user> users, std::initializer_list<alert_rule> rules,
                       mcatobj *categoriser)
{
    ealert *set = init_ealert();
    for (const alert_user &u : users) {
        // The index takes the current count as the user's number, so the increment has to come
        // last. The four texts are added for every user, empty ones included, which keeps record i
        // of each table belonging to user i.
        add_elt_hash_string(set->user_index, u.id, set->nb_users);
        add_text_ealert(&set->user_ids, u.id);
        add_text_ealert(&set->user_emails, u.email);
        add_text_ealert(&set->user_passwords, "");
        add_text_ealert(&set->user_infos, "");
        set->nb_users++;
    }
    set->nb_user_records = set->nb_users;
    for (const alert_rule &r : rules) {
        set_at_dl_tab(set->rule_user, set->nb_rules, r.user);
        add_text_ealert(&set->rule_names, r.name);
        add_text_ealert(&set->rule_data, r.data);
        set->nb_rules++;
    }
    set->nb_rule_records = set->nb_rules;
    // The pointer is stored without raising its count, so the caller accounts for this reference
    // first: SetUp sets the count to 1, and the test with a second set raises it before calling.
    set->categoriser = categoriser;
    return set;
}

// The closing blank line belongs to the record: records_of cuts after it and keeps it, so a routed
// record compares equal only with it.
std::string send_record(const char *user, const char *email, const char *subject, const char *path,
                        const char *ltime = "IMMEDIATE", const char *status = "ACTIVE", const char *format = "TEXT")
{
    return std::string("<user>") + user + "</user>\n<email>" + email + "</email>\n<ltime>" + ltime +
           "</ltime>\n<subject>" + subject + "</subject>\n<path>" + path + "</path>\n<status>" + status +
           "</status>\n<format>" + format + "</format>\n\n";
}

// The records of a send list, each as its text, in order.
std::vector<std::string> records_of(const std::string &list)
{
    std::vector<std::string> out;
    // Cuts after each blank line and keeps it with the piece before. A rest without a blank line
    // becomes a last piece of its own, and an empty list gives no pieces.
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find("\n\n", at);
        const size_t stop = end == std::string::npos ? list.size() : end + 2;
        out.push_back(list.substr(at, stop - at));
        at = stop;
    }
    return out;
}

class EalertRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(init_mcat(), 1);
        // Category i stands for rule i of the set made below, so both lists must keep the same
        // order. Football is in categories 0 and 2 and election in 1 and 3, so that one document
        // hits two rules.
        const std::string config = ws.dir.write("rules.cfg", "0:0:(OR,\"football\")\n"
                                                             "1:1:(OR,\"election\")\n"
                                                             "2:2:(OR,\"football\")\n"
                                                             "3:3:(OR,\"election\")\n");
        mcatobj_build_options options;
        options.config_path = config.c_str();
        options.tokenizer_path = ws.tokenizer_path.c_str();
        options.log_directory = ws.dir.path().c_str();
        categoriser = build_from_config_mcatobj(options);
        ASSERT_NE(categoriser, nullptr);
        categoriser->count = 1;   // the set's reference
        set = make_alert_set({{"alice", "a@x.org"}, {"bob", "b@x.org"}},
                             {{0, "Sports", "10\"IMMEDIATE\"(OR,\"football\")"},
                              {1, "News", "11\"IMMEDIATE\"(OR,\"election\")"},
                              {0, "Ball", "10\"IMMEDIATE\"(OR,\"football\")"},
                              {1, "Quiet", "00\"IMMEDIATE\"(OR,\"election\")"}},
                             categoriser);
        doc_ball = ws.dir.write("ball.xml", "<doc><body>a football match</body></doc>\n");
        doc_vote = ws.dir.write("vote.xml", "<doc><body>the election day</body></doc>\n");
        // The empty line between the two paths must give no record and must not end the list,
        // since the second document is expected to be routed too.
        documents = ws.dir.write("docs.txt", doc_ball + "\n\n" + doc_vote + "\n");
        send_list = ws.dir.at("send.list");
    }
    void TearDown() override
    {
        // The set goes before free_mcat, the reverse of SetUp, because it holds the categoriser
        // that was built after init_mcat.
        rm_ealert(set, 0);
        free_mcat();
    }

    // Extensions, formats and restrict tags are left out here; tests that need them call
    // route_inxml_ealert themselves. Mind the order: truncate is the last parameter of this
    // helper, but route_newer is the last argument of the call it makes.
    int route(const static_hash_string *already_sent = nullptr, const ealert *newer = nullptr, int route_newer = 0,
              int truncate = 1)
    {
        return route_inxml_ealert(send_list.c_str(), documents.c_str(), set, already_sent, newer, nullptr, 0,
                                  nullptr, nullptr, truncate, route_newer);
    }
    std::vector<std::string> routed() const { return records_of(mcat_test::read_whole_file(send_list)); }

    mcat_test::BuildWorkspace ws;
    mcatobj *categoriser = nullptr;
    ealert *set = nullptr;
    std::string doc_ball, doc_vote, documents, send_list;
};

TEST_F(EalertRouteTest, EveryUserRuleHitGivesARecord)
{
    ASSERT_EQ(route(), EALERT_MAIL_OK);
    const std::vector<std::string> records = routed();
    const std::vector<std::string> expected = {
        send_record("alice", "a@x.org", "Sports", doc_ball.c_str()),
        send_record("alice", "a@x.org", "Ball", doc_ball.c_str()),
        send_record("bob", "b@x.org", "News", doc_vote.c_str(), "IMMEDIATE", "ACTIVE", "HTML"),
        send_record("bob", "b@x.org", "Quiet", doc_vote.c_str(), "IMMEDIATE", "INACTIVE", "TEXT"),
    };
    // The order of the records is left open. As the four expected texts differ from one another,
    // an equal count and a hit for each of them prove that nothing else was written.
    EXPECT_EQ(records.size(), expected.size());
    for (const std::string &e : expected)
        EXPECT_NE(std::find(records.begin(), records.end(), e), records.end()) << e;
    // Appending adds the same records again; truncating starts over.
    ASSERT_EQ(route(nullptr, nullptr, 0, 0), EALERT_MAIL_OK);
    EXPECT_EQ(routed().size(), 2 * expected.size());
    ASSERT_EQ(route(), EALERT_MAIL_OK);
    EXPECT_EQ(routed().size(), expected.size());
    // Restrict tags (empty lines ignored) leave the body's text matched.
    const std::string tags = ws.dir.write("tags.txt", "body\n\ndoc\n");
    ASSERT_EQ(route_inxml_ealert(send_list.c_str(), documents.c_str(), set, nullptr, nullptr, nullptr, 0, nullptr,
                                 tags.c_str(), 1, 0),
              EALERT_MAIL_OK);
    EXPECT_EQ(routed().size(), expected.size());
}

TEST_F(EalertRouteTest, AlreadySentAndNewerSetSkipTheirHits)
{
    hash_string *keys = init_hash_string(16, 0);
    // The key is the user's id, a colon and the rule's name. It names one rule, not the user, so
    // alice's Ball hit on the same document must still go out and 4 - 1 = 3 records remain.
    add_elt_hash_string(keys, "alice:Sports", 0);
    static_hash_string *already_sent = hash_string_to_static_hash_string(keys);
    rm_hash_string(keys, 0);
    ASSERT_EQ(route(already_sent), EALERT_MAIL_OK);
    for (const std::string &r : routed())
        EXPECT_EQ(r.find("<subject>Sports</subject>"), std::string::npos) << r;
    EXPECT_EQ(routed().size(), 3u);
    rm_static_hash_string(already_sent, 0);

    // A newer set that knows alice takes her hits over, with its own rules when asked to.
    categoriser->count++;
    ealert *newer = make_alert_set({{"alice", "alice@new.org"}}, {{0, "Sports now", "11\"DAY-0800\"x"}}, categoriser);
    ASSERT_EQ(route(nullptr, newer, 0), EALERT_MAIL_OK);
    std::vector<std::string> records = routed();
    ASSERT_EQ(records.size(), 2u);
    for (const std::string &r : records)
        EXPECT_EQ(r.rfind("<user>bob</user>", 0), 0u) << r;
    ASSERT_EQ(route(nullptr, newer, 1), EALERT_MAIL_OK);
    records = routed();
    // Bob's two records stay and alice gets one: the newer set has rule 0 only, so her old hit on
    // rule 2 has no successor. Address, subject, time and format all come from the newer set.
    EXPECT_EQ(records.size(), 3u);
    EXPECT_NE(std::find(records.begin(), records.end(),
                        send_record("alice", "alice@new.org", "Sports now", doc_ball.c_str(), "DAY-0800", "ACTIVE",
                                    "HTML")),
              records.end());
    rm_ealert(newer, 0);
}

TEST_F(EalertRouteTest, TheLastEqualExtensionNamesTheFormat)
{
    // As xml the document matches; read as pqd_html only pqd_text elements count, and it has none.
    const std::string doc = ws.dir.write("ball.dat", "<doc>football</doc>\n");
    // Replaces the fixture's document list, so that the one file with the extension "dat" is
    // routed.
    documents = ws.dir.write("docs.txt", doc + "\n");
    const char *extensions[] = {"dat", "txt", "dat"};
    // Entry i of formats belongs to entry i of extensions. "dat" stands at 0 and 2, and entry 2
    // must win: pqd_html there gives 0 records, xml gives 2, one for each of alice's football
    // rules.
    struct Case {
        const char *formats[3];
        size_t records;
    } cases[] = {{{"xml", "txt", "pqd_html"}, 0}, {{"pqd_html", "txt", "xml"}, 2}};
    for (const Case &c : cases) {
        ASSERT_EQ(route_inxml_ealert(send_list.c_str(), documents.c_str(), set, nullptr, nullptr, extensions, 3,
                                     c.formats, nullptr, 1, 0),
                  EALERT_MAIL_OK);
        EXPECT_EQ(routed().size(), c.records) << c.formats[2];
    }
}

TEST_F(EalertRouteTest, UnopenableFilesAreReported)
{
    qv_test::ErrorRecorder errors;
    const std::string absent = ws.dir.at("absent.txt");
    EXPECT_EQ(route_inxml_ealert(send_list.c_str(), absent.c_str(), set, nullptr, nullptr, nullptr, 0, nullptr,
                                 nullptr, 1, 0),
              EALERT_MAIL_NO_INPUT);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".");
    // The directory no/such does not exist, so the file cannot be created. An output that cannot
    // be opened gives the same code as a missing input; the message tells them apart.
    const std::string unwritable = ws.dir.at("no/such/send.list");
    EXPECT_EQ(route_inxml_ealert(unwritable.c_str(), documents.c_str(), set, nullptr, nullptr, nullptr, 0, nullptr,
                                 nullptr, 1, 0),
              EALERT_MAIL_NO_INPUT);
    EXPECT_EQ(errors.last(), "Unable to open writable file " + unwritable + ".");
    // A restrict-tags file that is missing leaves the send list untouched.
    ws.dir.write("send.list", "kept\n");
    // Truncation is asked for here, yet the old text must survive, so the tags file has to be
    // opened before the send list is.
    EXPECT_EQ(route_inxml_ealert(send_list.c_str(), documents.c_str(), set, nullptr, nullptr, nullptr, 0, nullptr,
                                 absent.c_str(), 1, 0),
              EALERT_MAIL_NO_INPUT);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".");
    EXPECT_EQ(mcat_test::read_whole_file(send_list), "kept\n");
    FILE *hits = qv_test::stream_of("");
    EXPECT_EQ(make_send_xml2(unwritable.c_str(), hits, set), EALERT_MAIL_NO_INPUT);
    std::fclose(hits);
}

TEST_F(EalertRouteTest, HitFilesGiveRecordsForKnownRulesOnly)
{
    // Rules run from 0 to 3, so 4 is the first number out of range, and the twenty-digit number
    // does not fit in 64 bits. Only the first and the last line give records; the lines between
    // must be passed over without ending the run.
    const std::string hit_lines = "0<FILENAME>/d/1</FILENAME>\n"
                                  "9<FILENAME>/d/unknown rule</FILENAME>\n"
                                  "4<FILENAME>/d/one past the last rule</FILENAME>\n"
                                  "<FILENAME>/d/no number</FILENAME>\n"
                                  "1 without tags\n"
                                  "2<FILENAME>/d/unclosed\n"
                                  "1<PATH>/d/other tag</PATH><FILENAME>/d/x</FILENAME>\n"
                                  "99999999999999999999<FILENAME>/d/huge</FILENAME>\n"
                                  "\n"
                                  "1<FILENAME>/d/2</FILENAME> trailing\n";
    const std::string expected = send_record("alice", "a@x.org", "Sports", "/d/1") +
                                 send_record("bob", "b@x.org", "News", "/d/2", "IMMEDIATE", "ACTIVE", "HTML");
    FILE *hits = qv_test::stream_of(hit_lines), *out = std::tmpfile();
    ASSERT_EQ(make_send_xml(out, hits, set), EALERT_MAIL_OK);
    EXPECT_EQ(qv_test::bytes_of_stream(out), expected);
    std::fclose(out);
    // Appending by name.
    std::rewind(hits);
    // Each call reads the hits to their end, hence the rewinds. The list does not exist before the
    // first call, and the second must add to it, which gives the expected text twice.
    ASSERT_EQ(make_send_xml2(send_list.c_str(), hits, set), EALERT_MAIL_OK);
    std::rewind(hits);
    ASSERT_EQ(make_send_xml2(send_list.c_str(), hits, set), EALERT_MAIL_OK);
    EXPECT_EQ(mcat_test::read_whole_file(send_list), expected + expected);
    std::fclose(hits);
    // A hit file whose device fails is an error, not an end.
    FILE *broken = qv_test::stream_failing_after(hit_lines.substr(0, 27)), *sink = std::tmpfile();
    EXPECT_EQ(make_send_xml(sink, broken, set), EALERT_MAIL_FAILED);
    EXPECT_EQ(qv_test::bytes_of_stream(sink), send_record("alice", "a@x.org", "Sports", "/d/1"));
    std::fclose(broken);
    std::fclose(sink);
    // The input is opened anew inside the function because an earlier pass may have read it
    // already. The sink here is the function's own parameter, not the stream closed above.
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *sink) {
                  FILE *in = qv_test::stream_of(hit_lines);
                  const bool ok = make_send_xml(sink, in, set) == EALERT_MAIL_OK;
                  std::fclose(in);
                  return ok;
              }),
              expected);
}

TEST_F(EalertRouteTest, RoutedHitsBecomePreparedMails)
{
    const std::string deferred = ws.dir.write("deferred.list", ""), mail = ws.dir.at("mail");
    ASSERT_EQ(route(), EALERT_MAIL_OK);
    // The format picks the element around the path: TEXT gives text and HTML gives raw.
    ASSERT_EQ(merge_select_prepare(mail.c_str(), send_list.c_str(), deferred.c_str(), nullptr), EALERT_MAIL_OK);
    // Alice's two rules on one document give one entry (Ball sorts before Sports); bob's
    // inactive rule disappears.
    EXPECT_EQ(mcat_test::read_whole_file(mail),
              "<ealert>\n<address>a@x.org</address>\n<subject>Ball</subject>\n<text>\n" + doc_ball +
                  "\n</text>\n</ealert>\n\n<ealert>\n<address>b@x.org</address>\n<subject>News</subject>\n<raw>\n" +
                  doc_vote + "\n</raw>\n</ealert>\n\n");
    // All routed rules are IMMEDIATE, so nothing is put off for a later run.
    EXPECT_EQ(mcat_test::read_whole_file(deferred), "");
    // Nothing due: an empty mail.
    const std::string empty = ws.dir.write("empty.list", "");
    ASSERT_EQ(merge_select_prepare(mail.c_str(), empty.c_str(), deferred.c_str(), nullptr), EALERT_MAIL_OK);
    // The mail file still held the two entries from above, so this also shows that it is replaced
    // and not appended to.
    EXPECT_EQ(mcat_test::read_whole_file(mail), "");
}

}  // namespace
