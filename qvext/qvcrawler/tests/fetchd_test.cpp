/*
 * Runs the crawler's entry end to end, either by calling fetchd_main in this process or by
 * starting the built program in a child, and checks the exit status, the two streams and the files
 * left behind. A scripted peer on loopback serves the pages, and the fixture writes a
 * configuration whose seed is that peer's address, so the peer has to exist first. Pages pass from
 * the peer through the crawl into store/flatsite-1, where the tests look for their DB_DOC_URL
 * lines. Start-ups that must fail are checked with a marker file in the store, which has to
 * survive.
 */
#include "qvcrawler/fetchd.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_text.h"
#include "scripted_peer.h"
#include "qvtest/qv_test_support.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;
using qv_crawler_test::file_text;

const std::string kUsage =
    "Usage: _fetchd [-conf crawler.conf] [-crawler-name name] [-spiders <int>] [-admin-port <int>] "
    "[-stop-when-empty] [-restore] [-admin-thread-sleep-time <int>] [-no-libxml] \n";

// What one run left: its exit status and everything it wrote on each stream. A status of -1 from
// run_program means the child did not exit by itself.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Rewinding matters for a child's output too: the child shares the file offset and leaves it at
// the end of what it wrote. The file is closed here, so it can be read once.
std::string text_of(FILE *file)
{
    std::string text;
    fflush(file);
    rewind(file);
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;)
        text.append(chunk, n);
    fclose(file);
    return text;
}

// The result borrows from program and words, so both must outlive it and words must not be resized
// meanwhile. The closing null is part of the vector, hence the minus 1 where callers work out
// argc.
std::vector<char *> argv_of(const std::string &program, std::vector<std::string> &words)
{
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// The entry in this process, its streams in temporary files.
ProgramRun run_in_process(std::vector<std::string> words)
{
    const std::string program = "_fetchd";
    std::vector<char *> argv = argv_of(program, words);
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    const int status = fetchd_main(static_cast<int>(argv.size()) - 1, argv.data(), out, err);
    return {status, text_of(out), text_of(err)};
}

// A built program in a child process, input (when not empty) on its standard input.
ProgramRun run_program(std::vector<std::string> words, const std::string &program = QV_FETCHD_PROGRAM,
                       const std::string &input = "")
{
    std::vector<char *> argv = argv_of(program, words);
    FILE *in = tmpfile();
    fwrite(input.data(), 1, input.size(), in);
    // The child inherits the offset along with the descriptor, so without this it would start
    // reading at the end of the input and see none of it.
    rewind(in);
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    // Pushes out buffered stdio output before the fork, so the child does not start with copies of
    // unwritten data.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(in), STDIN_FILENO);
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        execv(program.c_str(), argv.data());
        // Reached just when execv fails. _exit leaves without running the exit handlers and stream
        // flushes inherited from the test process, and 127 then shows up as the run's status.
        _exit(127);
    }
    int status = -1;
    // The streams are read after the child has ended, so their text is complete.
    waitpid(pid, &status, 0);
    fclose(in);
    // A child ended by a signal gives -1, which no normal exit status from 0 to 255 can equal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text_of(out), text_of(err)};
}

std::string http_page(const std::string &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A three-page site on loopback, served in whatever order pages are asked for.
std::vector<peer_script> site_scripts()
{
    const std::string missing = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    // /c.html links back to the home page, so a crawl meets an address it already knows. Any path
    // outside the three gets the 404.
    return {peer_script().route(
        {{"/", http_page("<html><body>lighthouse <a href=\"/b.html\">b</a> <a href=\"/c.html\">c</a></body></html>")},
         {"/b.html", http_page("<html><body>roses</body></html>")},
         {"/c.html", http_page("<html><body>tulips <a href=\"/\">home</a></body></html>")}},
        missing)};
}

// Each test gets a fresh fixture object and with it its own scratch directory, so stores, logs and
// checkpoints are not shared between tests. Paths used by several tests come from the helpers
// here, and everything of a crawl lives below dir_.
class Fetchd : public ::testing::Test {
  protected:
    // A crawlers file of one entry "site" over the peer's site, its store, frontier and log
    // in the scratch directory.
    std::string write_conf(const scripted_peer &peer, const std::string &extra = "")
    {
        // The result is not checked because a test may call write_conf twice, and the second call
        // finds both directories in place.
        mkdir(store().c_str(), 0700);
        mkdir(dir_.at("frontier").c_str(), 0700);
        // The file name is fixed, so a second call in the same test puts its configuration in the
        // same place as the first. extra goes inside the crawler element, which is where a test
        // adds its checkpoint settings.
        return dir_.write("c.xml",
                          "<?xml version=\"1.0\"?>\n<crawlers><crawler name=\"site\" nb-spiders=\"1\" "
                          "admin-thread-sleep-time=\"20\">"
                          "<due disk_cache_size=\"4096\"/>"
                          "<frontier nb_queues=\"4\" queue_buffer_size=\"16\" sleep_interval=\"0\"/>"
                          "<robot honor=\"off\"/>"
                          "<seed-urls><url name=\"" + peer.url("/") + "\" max-guest-pages=\"0\"/></seed-urls>"
                          "<store name=\"" + store() + "\" temp_data_path=\"" + dir_.at("frontier") + "\"/>"
                          "<log name=\"" + dir_.at("crawl.log") + "\"/>" + extra +
                          "</crawler></crawlers>\n");
    }
    std::string store() const { return dir_.at("store"); }
    // Reads the first store file alone; the restore test adds flatsite-2 itself.
    std::string stored() const { return file_text(store() + "/flatsite-1"); }

    qv_test::ScratchDir dir_;
};

TEST_F(Fetchd, TheBuiltProgramAnswersItsCommandLines)
{
    const std::string missing = dir_.at("none.xml");
    const struct {
        std::vector<std::string> words;
        int status;
        std::string out;
        std::string err;   // a suffix of the error stream
    } cases[] = {
        {{}, 1, "", kUsage},
        {{"-h"}, 0, kUsage, ""},
        {{"-bogus"}, 1, "", "Unrecognized option: '-bogus'\n" + kUsage},
        {{"-spiders"}, 1, "", kUsage},
        {{"-spiders", "2"}, 1, "", kUsage},                    // no mode
        {{"-save"}, 1, "", kUsage},                            // a dump needs a file
        {{"-restore", "-no-libxml"}, 1, "", kUsage},
        {{"-conf", missing}, 1, "", "Couldn't load crawler (" + missing + " #). Aborting\n"},
        {{"-conf", missing, "-no-libxml", "-crawler-name", "x"}, 1, "",
         "Couldn't load crawler (" + missing + " #x). Aborting\n"},
    };
    for (const auto &c : cases) {
        ProgramRun run = run_program(c.words);
        const std::string where = testing::PrintToString(c.words);
        EXPECT_EQ(run.status, c.status) << where << run.err;
        EXPECT_EQ(run.out, c.out) << where;
        // Guards the subtraction below: with a shorter stream the unsigned difference would wrap
        // and substr would throw.
        ASSERT_GE(run.err.size(), c.err.size()) << where << run.err;
        EXPECT_EQ(run.err.substr(run.err.size() - c.err.size()), c.err) << where << run.err;
    }
    // The reader's own reason comes first, through the error handler.
    ProgramRun run = run_program({"-conf", missing});
    // Searching backwards from position 0 can match there alone, so this tests for a prefix.
    EXPECT_EQ(run.err.rfind("ERROR: ", 0), 0u) << run.err;
}

TEST_F(Fetchd, ACrawlOfALoopbackSiteStoresEveryPageAndEndsWithZero)
{
    scripted_peer peer("127.0.0.3", site_scripts(), true);
    ASSERT_TRUE(peer.ok());
    const std::string conf = write_conf(peer);
    // A store left from another crawl is emptied first.
    mkdir(store().c_str(), 0700);
    // The pages of this crawl are looked for in flatsite-1, so the absence of flatsite-9
    // afterwards comes from emptying the store and not from overwriting a file.
    dir_.write("store/flatsite-9", "old");

    // Both numbers differ from the configuration, which says 1 spider and a sleep time of 20.
    ProgramRun run = run_in_process({"-conf", conf, "-admin-thread-sleep-time", "10", "-spiders", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(qv_test::exists(store() + "/flatsite-9"));
    const std::string text = stored();
    // The newline after the address makes the match exact; without it the line of /b.html would
    // also satisfy the search for the home page.
    for (const char *path : {"/", "/b.html", "/c.html"})
        EXPECT_NE(text.find("DB_DOC_URL=" + peer.url(path) + "\n"), std::string::npos) << path << text;
    EXPECT_NE(text.find("lighthouse"), std::string::npos);
    const std::string log = file_text(dir_.at("crawl.log"));
    // The log keeps the command line as it was given, each word followed by a space.
    EXPECT_NE(log.find("_fetchd -conf " + conf + " -admin-thread-sleep-time 10 -spiders 2 "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Crawling process success!"), std::string::npos) << log;

    // The built program crawls the same way.
    ProgramRun again = run_program({"-conf", conf, "-admin-thread-sleep-time", "10", "-no-libxml"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(stored().find("DB_DOC_URL=" + peer.url("/c.html") + "\n"), std::string::npos);
}

TEST_F(Fetchd, ACrawlWhoseAdminPortIsTakenStillRuns)
{
    // Another listener holds the port on every address the server could bind.
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    // The port stays 0 from the initialisation, so bind picks a free one, and getsockname below
    // reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t size = sizeof(address);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    scripted_peer peer("127.0.0.3", site_scripts(), true);
    ASSERT_TRUE(peer.ok());
    const std::string conf = write_conf(peer);
    ProgramRun run = run_in_process({"-conf", conf, "-admin-thread-sleep-time", "10", "-admin-port", port});
    // The port has to stay taken for the whole run. Closing it before the assertions releases it
    // even when one of them leaves the test early.
    close(holder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(stored().find("DB_DOC_URL=" + peer.url("/c.html") + "\n"), std::string::npos);
    const std::string log = file_text(dir_.at("crawl.log"));
    // The failure to listen goes to the log and does not change the exit status.
    EXPECT_NE(log.find(":" + port + " Couldn't open admin socket"), std::string::npos) << log;
    EXPECT_NE(log.find("Crawling process success!"), std::string::npos) << log;
}

#ifdef QV_RUX_MOX_PROGRAM
TEST_F(Fetchd, TheStoredCrawlIsIndexedAsAFlatsiteCollection)
{
    scripted_peer peer("127.0.0.3", site_scripts(), true);
    const std::string conf = write_conf(peer);
    ProgramRun crawl = run_in_process({"-conf", conf, "-admin-thread-sleep-time", "10"});
    ASSERT_EQ(crawl.status, 0) << crawl.err;

    const std::string tokenizers = dir_.at("words");
    // The build below takes both files made here, by the same path with .tkzo and .stkzo added.
    ASSERT_EQ(run_program({tokenizers}, QV_MAKE_TOKENIZERS_PROGRAM).status, 0);
    const std::string fields = dir_.write("fields", "std:body:body\n");
    mkdir(dir_.at("index").c_str(), 0700);
    const std::string prefix = dir_.at("index/p");
    // The markers passed here are the ones the crawl writes around and inside each stored page, so
    // this fails if the store's format and the indexer's reading of it drift apart.
    ProgramRun build = run_program({"-build", "-prefix", prefix, "-flatsite", store() + "/flatsite-1", "-doc_start",
                                    "FLATSITE_START", "-doc_end", "FLATSITE_END", "-url_start", "DB_DOC_URL=",
                                    "-url_end", "", "-type_start", "DB_DOC_TYPE=", "-type_end", "", "-default_type",
                                    "html", "-date_field", "DB_DOC_DATE", "-ext", "html", "html", "-fields", fields,
                                    "-tkzo", tokenizers + ".tkzo", "-sent_tkzo", tokenizers + ".stkzo"},
                                   QV_RUX_MOX_PROGRAM);
    ASSERT_EQ(build.status, 0) << build.err << build.out;
    // The request goes in on standard input, and its answer is read from the output stream.
    ProgramRun query = run_program({"-query", "-prefix", prefix}, QV_RUX_MOX_PROGRAM,
                                   "FSEARCH SESSION_KEY=\"u\" FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
                                   "TYPE=\"body\" QUERY=\"roses\" ENDTYPE ENDRQ\n");
    EXPECT_EQ(query.status, 0) << query.err;
    // "roses" stands in the body of /b.html and nowhere else on the site, so exactly one document
    // may match.
    EXPECT_NE(query.out.find("NB_DOC=1\n"), std::string::npos) << query.out;
    EXPECT_NE(query.out.find("url=" + peer.url("/b.html") + "\n"), std::string::npos) << query.out;
}
#endif

TEST_F(Fetchd, AnUnknownCrawlerNameIsRefusedAndTouchesNoStore)
{
    scripted_peer peer("127.0.0.3", site_scripts(), true);
    const std::string conf = write_conf(peer);
    // Written after write_conf, which creates the store directory. A crawl that got as far as
    // emptying its store would remove this text.
    dir_.write("store/flatsite-1", "kept");
    ProgramRun run = run_in_process({"-conf", conf, "-crawler-name", "elsewhere"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("elsewhere"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Couldn't load crawler (" + conf + " #elsewhere). Aborting\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(stored(), "kept");
    // The name is refused before anything is fetched, the seed page included.
    EXPECT_EQ(peer.connections(), 0u);
}

TEST_F(Fetchd, FatalStartUpErrorsEndWithOneAndTouchNoStore)
{
    scripted_peer peer("127.0.0.3", site_scripts(), true);
    // A checkpoint directory that does not exist refuses the crawler while it is created.
    const std::string bad = write_conf(peer, "<checkpoint dir=\"" + dir_.at("nowhere") + "\" interval=\"5\"/>");
    dir_.write("store/flatsite-1", "kept");
    ProgramRun run = run_in_process({"-conf", bad});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ERROR: The directory configured for checkpoint is not valid."), std::string::npos)
        << run.err;
    // Creating the crawler has to fail before the store is emptied; in the other order a
    // configuration error would cost the pages of the previous crawl.
    EXPECT_EQ(stored(), "kept");

    // A restore without a checkpoint directory has nothing to go on from.
    const std::string conf = write_conf(peer);
    dir_.write("store/flatsite-1", "kept");
    ProgramRun restore = run_in_process({"-load", conf});
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.err.find("ERROR: "), std::string::npos) << restore.err;
    EXPECT_EQ(stored(), "kept");
    EXPECT_EQ(peer.connections(), 0u);
}

TEST_F(Fetchd, ADumpWritesTheStateAndLeavesTheStoreAsItIs)
{
    scripted_peer peer("127.0.0.3", site_scripts(), true);
    const std::string conf = write_conf(peer);
    dir_.write("store/flatsite-1", "kept");
    ProgramRun run = run_in_process({"-conf", conf, "-save"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.out.size(), 8u);
    // The length is given because the literal holds zero bytes: built from the pointer alone, the
    // string would stop after its first byte. The four bytes are the number 4, lowest byte first.
    EXPECT_EQ(run.out.substr(0, 4), std::string("\x04\0\0\0", 4));   // the state dump's version
    EXPECT_EQ(stored(), "kept");
    // A dump loads the crawler and writes its state without starting to fetch.
    EXPECT_EQ(peer.connections(), 0u);
}

// Waits (bounded) until a directory named name is renamed into place under parent.
bool wait_renamed_into(int watch, const std::string &name)
{
    // Events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[4096];
    // With nothing arriving, 200 rounds of 100 ms give up after about 20 seconds. Rounds that
    // bring other events count as well.
    for (int round = 0; round < 200; round++) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t n = read(watch, buffer, sizeof buffer);
        // One read can bring several events, each a fixed header followed by len bytes of name.
        // With a 16-byte header and a 16-byte name field, the next event starts at 32. A failed
        // read gives a negative n and skips the loop.
        for (ssize_t at = 0; n > 0 && at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // len is 0 for an event without a name, so it is tested before the name is used. The
            // name field is padded with zero bytes, and the comparison stops at the first.
            if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name == event->name)
                return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

TEST_F(Fetchd, ARestoreAfterAKillGoesOnFromTheCheckpoint)
{
    // The first crawl stores the home page, then hangs on the next one while a checkpoint
    // is taken, and is killed there; later connections are served the whole site.
    std::vector<peer_script> scripts = site_scripts();
    // Scripts go by connection: the site for the first, the stall for the second, and the site
    // again after that, which is what the restored crawl meets.
    scripts.push_back(peer_script().stall());
    scripts.push_back(site_scripts()[0]);
    scripted_peer peer("127.0.0.3", scripts, true);
    ASSERT_TRUE(peer.ok());
    mkdir(dir_.at("ckpt").c_str(), 0700);
    const std::string conf = write_conf(peer, "<checkpoint dir=\"" + dir_.at("ckpt") + "\" interval=\"1\"/>");
    // Close-on-exec keeps the crawler started below from inheriting the watch.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch is on the parent directory, because the finished checkpoint appears there under
    // its final name. It is in place before the fork, so no rename by the child can be missed.
    ASSERT_GE(inotify_add_watch(watch, dir_.path().c_str(), IN_MOVED_TO), 0);

    const std::string program = QV_FETCHD_PROGRAM;
    std::vector<std::string> words{"-conf", conf, "-admin-thread-sleep-time", "20"};
    std::vector<char *> argv = argv_of(program, words);
    FILE *log = tmpfile();
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fileno(log), STDOUT_FILENO);
        dup2(fileno(log), STDERR_FILENO);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // A second connection means the home page has been dealt with and the spider is now held by
    // the stall.
    const bool stalled = peer.wait_connections(2);
    // If the stall never came, the short circuit skips the long wait for a checkpoint.
    const bool checkpointed = stalled && wait_renamed_into(watch, "ckpt");
    // SIGKILL cannot be caught, so the crawl gets no chance to save anything on its way out and
    // the restore has just the checkpoint and the store to work from. The child is killed and
    // reaped before the assertions, so a failing one leaves no crawler behind.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(watch);
    const std::string first_out = text_of(log);
    ASSERT_TRUE(checkpointed) << first_out;
    ASSERT_NE(stored().find("lighthouse"), std::string::npos);

    // -restore has to come after -conf, because the last mode option decides; the other way round
    // this would be a new crawl that empties the store.
    ProgramRun run = run_program({"-conf", conf, "-restore", "-admin-thread-sleep-time", "20"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The restored crawl may go on in a further file, so both are counted together.
    const std::string text = stored() + file_text(store() + "/flatsite-2");
    auto count = [&](const char *path) {
        const std::string line = "DB_DOC_URL=" + peer.url(path) + "\n";
        size_t n = 0;
        // Searching again from at + 1 moves past the match just counted; from at it would find the
        // same one for ever.
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            n++;
        return n;
    };
    // Across both runs every page is stored exactly once: the one being fetched at the
    // checkpoint comes back with it, and none stored before the kill is fetched again.
    for (const char *path : {"/", "/b.html", "/c.html"})
        EXPECT_EQ(count(path), 1u) << path << "\n" << text;
}

TEST_F(Fetchd, TheUrlDateMapSeedsTheFrontier)
{
    std::vector<peer_script> scripts = site_scripts();
    // This home page has no links, so /old.html can be reached through the map and in no other
    // way.
    scripts[0] = peer_script().route({{"/", http_page("<html><body>alone</body></html>")},
                                      {"/old.html", http_page("<html><body>remembered</body></html>")}},
                                     "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    scripted_peer peer("127.0.0.3", scripts, true);
    const std::string conf = write_conf(peer);
    // A stored page cut down to its address and date between the record markers, as an earlier
    // crawl would have left it.
    const std::string earlier = dir_.write("earlier-1", "FLATSITE_START\nDB_DOC_URL=" + peer.url("/old.html") +
                                                            "\nQV_CRAWLER_DATE=1798485054\nFLATSITE_END\n");
    // The list holds one file name to a line. The second names a file that does not exist, which
    // must not spoil what the first one gives.
    const std::string list = dir_.write("earlier.list", earlier + "\n" + dir_.at("missing") + "\n");
    ProgramRun run = run_in_process({"-conf", conf, "-admin-thread-sleep-time", "10", "-url-date-map", list});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(stored().find("remembered"), std::string::npos) << stored();
    EXPECT_NE(stored().find("alone"), std::string::npos);

    // A list that does not open leaves the crawl as it was.
    ProgramRun plain = run_in_process({"-conf", conf, "-admin-thread-sleep-time", "10", "-url-date-map",
                                       dir_.at("no.list")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The store was emptied again and nothing links to /old.html, so finding it here would mean
    // that the first run's map still had an effect.
    EXPECT_EQ(stored().find("remembered"), std::string::npos) << stored();
}

TEST_F(Fetchd, PluginsThatDoNotStartAreReportedAndTheCrawlGoesOn)
{
    scripted_peer peer("127.0.0.3", site_scripts(), true);
    const std::string conf = write_conf(peer);
    // A relative program is never searched for; an empty command line names nothing.
    ProgramRun run = run_in_process({"-conf", conf, "-admin-thread-sleep-time", "10", "-content-plugin", "plugin", "-x", ";",
                              "-content-plugin", ";", "-enable-raw"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The message carries the first word of the command, without its arguments; the empty command
    // of the second plug-in therefore shows as ''. Neither failure changes the exit status.
    EXPECT_NE(run.err.find("Couldn't load content plugin 'plugin'\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Couldn't load content plugin ''\n"), std::string::npos) << run.err;
    EXPECT_NE(stored().find("DB_DOC_URL=" + peer.url("/b.html") + "\n"), std::string::npos);

    // Forced raw mode registers the raw plug-in alone: the external ones are never tried.
    ProgramRun forced = run_in_process({"-conf", conf, "-admin-thread-sleep-time", "10", "-force-raw", "-content-plugin",
                                 "plugin"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    // The same relative name was reported in the run above, so silence here shows that it was not
    // tried at all.
    EXPECT_EQ(forced.err.find("Couldn't load content plugin"), std::string::npos) << forced.err;
}

TEST_F(Fetchd, TheRepositoryModeWritesTheGrammarRepository)
{
    // This mode needs no configuration file, unlike a crawl or a dump.
    ProgramRun run = run_in_process({"-create-parse-repository"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GT(run.out.size(), 100u);
    // Read back from a file, the written repository serves a crawl's start-up as well.
    const std::string repository = dir_.write("grammar.rep", run.out);
    // The repository just written is the input and a new one is the output, so this covers reading
    // and writing in one run.
    ProgramRun again = run_in_process({"-parse-repository", repository, "-create-parse-repository"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_GT(again.out.size(), 100u) << again.err;
    // A repository that cannot be opened ends the run with 1, whereas a plug-in that does not
    // start is merely reported.
    ProgramRun broken = run_in_process({"-parse-repository", dir_.at("none.rep"), "-create-parse-repository"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("ERROR: "), std::string::npos) << broken.err;
}

}  // namespace
