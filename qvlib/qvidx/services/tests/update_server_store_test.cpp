// The update server's event store, its commands, cache and configuration.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "qvidx/services/update_server/idx_pdb.h"
#include "qvidx/services/update_server/idx_pdb_data.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Parses one command text and hands it to the store, giving back what the store answers: the new
// id for an ADD_DOC, the last id for a GET_LAST_EVENTID, IDX_PDB_NONE for a refused command or a
// failed write. The parse result is not looked at, so a text that does not parse still reaches the
// store and has to be turned down there.
uint32_t add(idx_pdb_data *d, const std::string &command) {
    idx_command *c = init_idx_command();
    parse_text_idx_update_command(c, command.data(), command.size());
    uint32_t id = add_command_idx_pdb_data(d, c, 1);
    free_idx_command(c);
    return id;
}

// Reads one event through get_events_idx_pdb_data, the way that goes by the cache. The text is
// copied into a std::string before the list that holds it is freed; an id that yields no event
// gives an empty string.
std::string event(idx_pdb_data *d, uint32_t id) {
    d_strings *list = init_d_strings(4);
    std::string s;
    if (get_events_idx_pdb_data(list, id, 1, d) == 1) s = get_at_d_strings(nullptr, list, 0);
    rm_d_strings(list, 0);
    return s;
}

TEST(UpdateServerCommand, ParsesTheTwoCommandsAndRefusesOthers) {
    // What the parse must leave behind: the return value is 1 just when the end line came whole,
    // line feed included, while type and body keep what was read up to a cut.
    struct Case {
        const char *text;
        uint32_t type;
        int complete;
        const char *body;
    } cases[] = {
        {"IDX_CMD=ADD_DOC\nEVENTID=7\nDOCID=3\nhello\n\nworld\nEND_IDX_CMD\n", IDX_CMD_ADD_DOC, 1, "hello\n\nworld\n"},
        {"IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n", IDX_CMD_GET_LAST_EVENTID, 1, ""},
        {"IDX_CMD=DEL_DOC\nx\nEND_IDX_CMD\n", IDX_CMD_NONE, 0, ""},
        {"IDX_CMD=ADD_DOCX\nEND_IDX_CMD\n", IDX_CMD_NONE, 0, ""},
        {"hello\nEND_IDX_CMD\n", IDX_CMD_NONE, 0, ""},
        {"IDX_CMD=ADD_DOC\nhalf a text\n", IDX_CMD_ADD_DOC, 0, "half a text\n"},
        {"IDX_CMD=ADD_DOC\nEND_IDX_CMD", IDX_CMD_ADD_DOC, 0, ""},      // the end line never ended
        {"IDX_CMD=ADD_DOC\n END_IDX_CMD\nEND_IDX_CMD\n", IDX_CMD_ADD_DOC, 1, " END_IDX_CMD\n"},
    };
    // One command object serves every case, so each parse must also wipe what the last one left:
    // the body "half a text\n" is followed by a case that expects an empty one.
    idx_command *c = init_idx_command();
    for (const Case &k : cases) {
        EXPECT_EQ(parse_text_idx_update_command(c, k.text, strlen(k.text)), k.complete) << k.text;
        EXPECT_EQ(c->type, k.type) << k.text;
        EXPECT_STREQ(get_buff_d_string(c->body), k.body) << k.text;
    }
    // The first case again, now for its header lines: EVENTID=7 and DOCID=3 go into their own
    // fields and, as the table showed, not into the body.
    parse_text_idx_update_command(c, cases[0].text, strlen(cases[0].text));
    EXPECT_EQ(c->event_id, 7u);
    EXPECT_EQ(c->doc_id, 3u);
    clear_idx_command(c);
    EXPECT_EQ(c->event_id, IDX_PDB_NONE);
    EXPECT_EQ(c->doc_id, IDX_PDB_NONE);
    // The length is given because a string built from the bare literal would end at the NUL: 16
    // bytes for the command line, 4 for a, NUL, b and line feed, 12 for the end line, 32 in all.
    // One NUL makes an otherwise complete command fail.
    const std::string nul("IDX_CMD=ADD_DOC\na\0b\nEND_IDX_CMD\n", 32);
    EXPECT_EQ(parse_text_idx_update_command(c, nul.data(), nul.size()), 0);
    free_idx_command(c);
}

// The writing end stays open during the parse, so the parser has to stop at the end line and
// cannot lean on the end of the stream. The log must hold the header lines, the blank line and the
// end line too, though the body leaves the headers and the end line out.
TEST(UpdateServerCommand, EveryLineReadFromTheSocketIsCopiedToTheLog) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::string text = "IDX_CMD=ADD_DOC\nEVENTID=5\none\n\ntwo\nEND_IDX_CMD\n";
    ASSERT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    FILE *log = tmpfile();
    ASSERT_NE(log, nullptr);
    idx_command *c = init_idx_command();
    EXPECT_EQ(parse_skt_idx_update_command(c, fds[0], log, 5000000), 1);
    EXPECT_STREQ(get_buff_d_string(c->body), "one\n\ntwo\n");
    // The log was just written through the same stream; it must be repositioned before it can be
    // read, and read from its start.
    rewind(log);
    std::string copied;
    for (int ch; (ch = fgetc(log)) != EOF;) copied += char(ch);
    EXPECT_EQ(copied, text);
    fclose(log);
    free_idx_command(c);
    close(fds[0]);
    close(fds[1]);
}

TEST(UpdateServerStore, NumbersFromOneWritesBothFilesAndContinuesAfterRestart) {
    ScratchDir dir;
    idx_pdb_data *d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(add(d, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), 0u);
    // The sender's EVENTID=99 has no effect: the store numbers events itself, and the stored text
    // below carries EVENTID=1.
    EXPECT_EQ(add(d, "IDX_CMD=ADD_DOC\nEVENTID=99\nabc\nEND_IDX_CMD\n"), 1u);
    EXPECT_EQ(add(d, "IDX_CMD=ADD_DOC\nde\nEND_IDX_CMD\n"), 2u);
    EXPECT_EQ(add(d, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), 2u);
    // A refused command uses up no number; the last id is still 2 after the reload.
    EXPECT_EQ(add(d, "IDX_CMD=NOPE\nEND_IDX_CMD\n"), IDX_PDB_NONE);
    free_idx_pdb_data(d);
    const std::string e1 = "IDX_CMD=ADD_DOC\nEVENTID=1\nabc\nEND_IDX_CMD\n";
    const std::string e2 = "IDX_CMD=ADD_DOC\nEVENTID=2\nde\nEND_IDX_CMD\n";
    EXPECT_EQ(bytes_of_file(dir.at("ev.db")), e1 + e2);
    // An index line is id, offset, length. The first event takes 16 + 10 + 4 + 12 = 42 bytes and
    // the second 41, so the index reads "1,0,42" and "2,42,41".
    EXPECT_EQ(bytes_of_file(dir.at("ev.dbx")), "1,0," + std::to_string(e1.size()) + "\n2," + std::to_string(e1.size()) + "," +
                                           std::to_string(e2.size()) + "\n");

    // A new store over the same files must take its last id and its next offset from the index
    // alone.
    d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->last_event_id, 2u);
    EXPECT_EQ(add(d, "IDX_CMD=ADD_DOC\nxyz\nEND_IDX_CMD\n"), 3u);
    EXPECT_EQ(event(d, 1), e1);
    EXPECT_EQ(event(d, 2), e2);
    EXPECT_EQ(event(d, 3), "IDX_CMD=ADD_DOC\nEVENTID=3\nxyz\nEND_IDX_CMD\n");
    // Event 3 begins where the second one ended, at 42 + 41 = 83, so the reload also restored the
    // write position.
    EXPECT_EQ(d->offsets[3], e1.size() + e2.size());
    d_strings *list = init_d_strings(4);
    EXPECT_EQ(get_events_idx_pdb_data(list, 2, 100, d), 2u);   // not past the last id
    EXPECT_EQ(get_events_idx_pdb_data(list, 4, 100, d), 0u);
    rm_d_strings(list, 0);
    free_idx_pdb_data(d);
}

TEST(UpdateServerStore, CutsATornIndexLineAndRefusesAnIndexThatLiesAboutTheData) {
    ScratchDir dir;
    idx_pdb_data *d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    add(d, "IDX_CMD=ADD_DOC\none\nEND_IDX_CMD\n");
    free_idx_pdb_data(d);
    const std::string good = bytes_of_file(dir.at("ev.dbx"));
    // A crash in the middle of an index append leaves a line without its line feed.
    dir.write("ev.dbx", good + "2,40");
    // The load must drop the torn tail "2,40" and keep event 1. Were the tail left in the file,
    // the next append would run on from it.
    d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->last_event_id, 1u);
    EXPECT_EQ(add(d, "IDX_CMD=ADD_DOC\ntwo\nEND_IDX_CMD\n"), 2u);
    free_idx_pdb_data(d);
    // The two literals join to "2,402,", the start of the line that the torn tail and the new
    // entry "2,42,42" would make together.
    EXPECT_EQ(bytes_of_file(dir.at("ev.dbx")).find("2,40" "2,"), std::string::npos);
    // Loaded once more, so that event 2 is found through the repaired index and not through what
    // the adding store had in memory.
    d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(event(d, 2), "IDX_CMD=ADD_DOC\nEVENTID=2\ntwo\nEND_IDX_CMD\n");
    free_idx_pdb_data(d);

    // Four lies: a length past the end of the data, a first id of 5, a first id of 0, and a first
    // event at offset 3 instead of 0. The last three name ranges that fit in the 84 bytes written
    // so far, so a check of the range alone would let them through.
    const char *bad[] = {"1,0,9999\n", "5,0,30\n", "0,0,30\n", "1,3,20\n"};
    for (const char *index : bad) {
        dir.write("ev.dbx", index);
        // A recorder for each index, so that every refusal has to report its own error.
        ErrorRecorder errors;
        EXPECT_EQ(load_idx_pdb_data(dir.path().c_str(), "ev"), nullptr) << index;
        EXPECT_TRUE(errors.any_contains("db data corrupt")) << index;
    }
    dir.write("ev.dbx", "no commas here\n1;0;3\n");   // skipped lines
    d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->last_event_id, 0u);
    free_idx_pdb_data(d);

    ErrorRecorder errors;
    // A missing directory is an error of the load; it is not made on the way.
    EXPECT_EQ(load_idx_pdb_data(dir.at("missing").c_str(), "ev"), nullptr);
    EXPECT_TRUE(errors.any_contains("can't open db file"));
}

TEST(UpdateServerStore, AnEventLongerThanTheReadBufferReadsBackWhole) {
    ScratchDir dir;
    idx_pdb_data *d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    // With its header and end lines this event is 16 + 10 + 5001 + 12 = 5039 bytes long, and it is
    // read into a string that starts at 10, so the target has to grow as well.
    const std::string body(5000, 'b');
    ASSERT_EQ(add(d, "IDX_CMD=ADD_DOC\n" + body + "\nEND_IDX_CMD\n"), 1u);
    const std::string want = "IDX_CMD=ADD_DOC\nEVENTID=1\n" + body + "\nEND_IDX_CMD\n";
    d_string *text = init_d_string(10);
    // Straight from the disk, past the cache; an id beyond the last gives 0.
    ASSERT_EQ(get_event_from_disk_idx_pdb_data(text, 1, d), 1);
    EXPECT_EQ(std::string(get_buff_d_string(text), last_c_d_string(text)), want);
    EXPECT_EQ(get_event_from_disk_idx_pdb_data(text, 2, d), 0);
    free_d_string(text);
    EXPECT_EQ(event(d, 1), want);
    free_idx_pdb_data(d);
}

// Writing to /dev/full fails with "no space left", so a link to it in place of either file fails
// that file's write while the other can still succeed. Neither failure may move the last id or the
// next offset, or later events would be numbered and placed after one that does not exist.
TEST(UpdateServerStore, AFailedWriteStoresNothing) {
    for (const char *full : {"ev.db", "ev.dbx"}) {
        ScratchDir dir;
        ASSERT_EQ(symlink("/dev/full", dir.at(full).c_str()), 0);
        idx_pdb_data *d = load_idx_pdb_data(dir.path().c_str(), "ev");
        ASSERT_NE(d, nullptr) << full;
        EXPECT_EQ(add(d, "IDX_CMD=ADD_DOC\nabc\nEND_IDX_CMD\n"), IDX_PDB_NONE) << full;
        EXPECT_EQ(d->last_event_id, 0u);
        EXPECT_EQ(d->next_offset, 0u);
        EXPECT_EQ(add(d, "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n"), 0u);
        free_idx_pdb_data(d);
    }
}

TEST(UpdateServerCache, AFullCacheIsEmptiedBeforeTheNextText) {
    ipdb_cache *cache = init_ipdb_cache(3);
    d_string *text = init_d_string(10);
    for (uint32_t id = 1; id <= 3; id++) ASSERT_TRUE(write_ipdb_cache(cache, id, ("t" + std::to_string(id)).c_str(), 2));
    EXPECT_EQ(read_idpb_cache(text, 2, cache), 1);
    EXPECT_STREQ(get_buff_d_string(text), "t2");
    // The cache drops everything when full, not just the oldest text: with room for 3, the fourth
    // write leaves a count of 1 and id 1 is gone.
    ASSERT_TRUE(write_ipdb_cache(cache, 4, "four", 4));
    EXPECT_EQ(cache->count, 1u);
    EXPECT_EQ(read_idpb_cache(text, 1, cache), 0);
    EXPECT_EQ(read_idpb_cache(text, 4, cache), 1);
    EXPECT_STREQ(get_buff_d_string(text), "four");
    free_d_string(text);
    free_ipdb_cache(cache);

    // Through the store: the 1001st distinct event read leaves the cache with one text,
    // and every text read is still right.
    ScratchDir dir;
    idx_pdb_data *d = load_idx_pdb_data(dir.path().c_str(), "ev");
    ASSERT_NE(d, nullptr);
    for (int i = 1; i <= 1001; i++) ASSERT_EQ(add(d, "IDX_CMD=ADD_DOC\n" + std::to_string(i) + "\nEND_IDX_CMD\n"), uint32_t(i));
    d_strings *list = init_d_strings(2000);
    EXPECT_EQ(get_events_idx_pdb_data(list, 1, 1000, d), 1000u);
    // Adding does not fill the cache, reading does: had the 1001 adds gone into it, reading 1 to
    // 1000 would not end with exactly 1000 texts.
    EXPECT_EQ(d->cache->count, 1000u);
    EXPECT_EQ(get_events_idx_pdb_data(list, 1001, 1, d), 1u);
    EXPECT_EQ(d->cache->count, 1u);
    // The second call appended to the same list, so event 1001 stands at index 1000, after the
    // first thousand.
    EXPECT_EQ(std::string(get_at_d_strings(nullptr, list, 1000)), "IDX_CMD=ADD_DOC\nEVENTID=1001\n1001\nEND_IDX_CMD\n");
    // Event 500 was dropped with the rest and has to come from the disk again.
    EXPECT_EQ(event(d, 500), "IDX_CMD=ADD_DOC\nEVENTID=500\n500\nEND_IDX_CMD\n");
    rm_d_strings(list, 0);
    free_idx_pdb_data(d);
}

TEST(UpdateServerConfig, ReadsKeysAtLineStartsAndAddsUpServerLists) {
    ScratchDir dir;
    // The traps in this text: a key inside a comment, a key after a blank (its port stays 0),
    // digits followed by a letter (7001x gives 7001), a carriage return at a line end, and two
    // server lists that add up to a, b, c, d, with the blank trimmed and the empty name left out.
    std::string path = dir.write("pdb.cfg",
                                 "# comment pdb_mode=slave\n\npdb_home=/h\npdb_prefix=ev\npdb_mode=master\n"
                                 "pdb_update_port=7001x\n pdb_server_port=9\npdb_nb_update_thread=3\n"
                                 "pdb_sz_update_skt_queue=50\npdb_update_servers=a, b,,c\npdb_update_servers=d\n"
                                 "updater_port=7002\nupdater_prefix=up\nupdater_homedir=/u\r\npdb_debug=0\n");
    FILE *f = fopen(path.c_str(), "r");
    idx_config *c = init_idx_config();
    parse_config_idx_pdb(f, c);
    fclose(f);
    EXPECT_STREQ(get_buff_d_string(c->home), "/h");
    EXPECT_STREQ(get_buff_d_string(c->mode), "master");
    EXPECT_EQ(c->update_port, 7001);
    EXPECT_EQ(c->server_port, 0);
    EXPECT_EQ(c->nb_update_thread, 3);
    EXPECT_EQ(c->sz_update_skt_queue, 50);
    EXPECT_EQ(c->updater_port, 7002);
    EXPECT_STREQ(get_buff_d_string(c->updater_homedir), "/u");
    ASSERT_EQ(c->nb_update_servers, 4);
    EXPECT_STREQ(get_at_d_strings(nullptr, c->update_servers, 1), "b");
    EXPECT_STREQ(get_at_d_strings(nullptr, c->update_servers, 3), "d");
    free_idx_config(c);

    // The first parser read the stream to its end, so the file is opened again for the second one.
    f = fopen(path.c_str(), "r");
    c = init_idx_config();
    parse_config_file_idx_pdb(f, c);   // only the updater keys
    fclose(f);
    EXPECT_EQ(c->updater_port, 7002);
    EXPECT_STREQ(get_buff_d_string(c->updater_prefix), "up");
    EXPECT_STREQ(get_buff_d_string(c->home), "");
    free_idx_config(c);

    EXPECT_EQ(load_idx_pdb(dir.at("none.cfg").c_str()), nullptr);
}

}  // namespace
