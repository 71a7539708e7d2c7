// Event file reduction: the net changes of command sequences (last command decides, each key
// written once), texts holding command lines, the flat file read back, damaged records, a
// missing event file, outputs that cannot be created or written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qvidx/flatsite_collection/flatsite_reader.h"
#include "qvidx/services/event_reduce/event_reduce.h"
#include "qvix/build/flatsite_coll.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// The text goes in exactly as given, without escaping, so a case decides the stored bytes itself,
// backslashes included. The line feed before the end marker belongs to the frame, not to the text.
std::string add_doc(const std::string &url, const std::string &text, const std::string &type = "txt")
{
    return "DB_CMD=ADD_DOC\nDB_DOC_URL=" + url + "\nDB_DOC_TYPE=" + type + "\nDB_DOC_TEXT\n" + text +
           "\nDB_END_DOC_TEXT\n";
}

std::string del_doc(const std::string &url)
{
    return "DB_CMD=DEL_DOC\nDB_DOC_URL=" + url + "\n";
}

// cmd is ADD_BOOL or DEL_BOOL. The order URL, field, term matters: the reduction rejects a record
// whose term comes before its field.
std::string bool_cmd(const char *cmd, const std::string &url, const std::string &field, const std::string &term)
{
    return std::string("DB_CMD=") + cmd + "\nDB_DOC_URL=" + url + "\nDB_BOOL_FIELD=" + field +
           "\nDB_BOOL_TERM=" + term + "\n";
}

// The record expected in the .doc.add file. Nothing is escaped here either, so a case must pass
// the text with the backslashes the reduction is to add.
std::string flat(const std::string &url, const std::string &text, const std::string &type = "txt")
{
    return "FLATSITE_START\nDB_DOC_URL=" + url + "\nDB_DOC_TYPE=" + type + "\n" + text + "\nFLATSITE_END\n";
}

// done is the result of process_idx_trans; the strings are the contents of its four output files.
struct Reduced {
    int done = 0;
    std::string doc_add, doc_del, bln_add, bln_del;
};

// The events are written to ev.db, but process_idx_trans is given the path without a suffix: it
// adds .db for its input and the four output suffixes itself.
Reduced reduce(const qv_test::ScratchDir &dir, const std::string &events)
{
    dir.write("ev.db", events);
    Reduced r;
    r.done = process_idx_trans(dir.at("ev").c_str());
    r.doc_add = qv_test::bytes_of_file(dir.at("ev.doc.add"));
    r.doc_del = qv_test::bytes_of_file(dir.at("ev.doc.del"));
    r.bln_add = qv_test::bytes_of_file(dir.at("ev.bln.add"));
    r.bln_del = qv_test::bytes_of_file(dir.at("ev.bln.del"));
    return r;
}

struct NetCase {
    const char *name;
    std::string events;
    std::string doc_add, doc_del, bln_add, bln_del;
};

// Documents are keyed by URL, terms by URL, field and value together. Output follows the place of
// each key's last command: with a and b added, then c and a deleted, the deletes come out as c, a,
// and only b is left among the adds. An add that is later deleted still yields a delete line.
TEST(EventReduce, LastCommandDecidesAndEachKeyIsWrittenOnce)
{
    // Two escapings meet in the texts. A backslash before a DB_ tag in the event file is taken off
    // on reading, and one is put before lines the flat file reader would take for a tag or
    // boundary, so \DB_DOC_TYPE=x comes out unchanged while \FLATSITE_END gains a second
    // backslash. DB_CMD= means nothing in a flat file and gets none, nor does FLATSITE_ENDS, which
    // is not a whole boundary line.
    const std::vector<NetCase> cases = {
        {"empty file gives four empty files", "", "", "", "", ""},
        {"add then delete", add_doc("u", "one") + del_doc("u"), "", "u\n", "", ""},
        {"add, delete, add keeps only the last add", add_doc("u", "old") + del_doc("u") + add_doc("u", "new", "xml"),
         flat("u", "new", "xml"), "", "", ""},
        {"two adds keep the later text", add_doc("u", "a") + add_doc("u", "b"), flat("u", "b"), "", "", ""},
        {"two deletes give one", del_doc("u") + del_doc("u"), "", "u\n", "", ""},
        {"documents kept in file order",
         add_doc("a", "x\ny") + add_doc("b", "z") + del_doc("c") + del_doc("a"), flat("b", "z"), "c\na\n", "", ""},
        {"terms by url, field and value",
         bool_cmd("ADD_BOOL", "u", "f", "1") + bool_cmd("ADD_BOOL", "u", "g", "1") +
             bool_cmd("DEL_BOOL", "u", "f", "1") + bool_cmd("ADD_BOOL", "v", "f", "1"),
         "", "", "u <== g:1\nv <== f:1\n", "u <== f:1\n"},
        {"delete then re-add of a term", bool_cmd("DEL_BOOL", "u", "f", "x") + bool_cmd("ADD_BOOL", "u", "f", "x"),
         "", "", "u <== f:x\n", ""},
        {"command lines inside a text are text",
         add_doc("u", "DB_CMD=DEL_DOC\nDB_DOC_URL=u\nDB_CMD=ADD_BOOL"), flat("u", "DB_CMD=DEL_DOC\n\\DB_DOC_URL=u\nDB_CMD=ADD_BOOL"),
         "", "", ""},
        {"flat file boundaries and tags in a text are escaped",
         add_doc("u", "FLATSITE_END\nFLATSITE_START\nDB_DOC_URL=evil\n\\FLATSITE_END\n\\DB_DOC_TYPE=x\nFLATSITE_ENDS"),
         flat("u", "\\FLATSITE_END\n\\FLATSITE_START\n\\DB_DOC_URL=evil\n\\\\FLATSITE_END\n\\DB_DOC_TYPE=x\nFLATSITE_ENDS"),
         "", "", ""},
        // The event file holds "\\DB_DOC_URL=x" for the text line "\DB_DOC_URL=x", which the flat
        // file reader would otherwise give back as "DB_DOC_URL=x"; a trailing CR is what that
        // reader drops before it compares.
        {"tags behind backslashes and boundaries before a CR are escaped",
         add_doc("u", "\\\\DB_DOC_URL=x\nFLATSITE_END\r\n\\FLATSITE_START\r"),
         flat("u", "\\\\DB_DOC_URL=x\n\\FLATSITE_END\r\n\\\\FLATSITE_START\r"), "", "", ""},
        {"other lines between records are passed over", "junk\n" + del_doc("u") + "DB_CMD=GET_EVE\n", "", "u\n", "", ""},
        {"last line without a line feed", "DB_CMD=DEL_DOC\nDB_DOC_URL=u", "", "u\n", "", ""},
    };
    for (const NetCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the output files of one from being read as the result
        // of the next.
        qv_test::ScratchDir dir;
        const Reduced r = reduce(dir, c.events);
        EXPECT_EQ(r.done, 1);
        EXPECT_EQ(r.doc_add, c.doc_add);
        EXPECT_EQ(r.doc_del, c.doc_del);
        EXPECT_EQ(r.bln_add, c.bln_add);
        EXPECT_EQ(r.bln_del, c.bln_del);
    }
}

TEST(EventReduce, AddedDocumentsReadBackAsFlatFileRecords)
{
    qv_test::ScratchDir dir;
    const Reduced r = reduce(dir, add_doc("http://h/1", "line one\n\nline three", "sgml") + add_doc("http://h/2", "") +
                                      add_doc("http://h/3", "FLATSITE_END\nFLATSITE_START\nDB_DOC_URL=evil") +
                                      add_doc("http://h/4", "\\\\DB_DOC_TYPE=t\n\\FLATSITE_END\nFLATSITE_END\r\nlast"));
    ASSERT_EQ(r.done, 1);
    // Each entry is url|type|text. The readers end every text line with a line feed, so an empty
    // text comes back as one line feed, and the CR after FLATSITE_END is gone. Of the two
    // backslashes the event file has before DB_DOC_TYPE, one is left. A boundary that slipped
    // through unescaped would split its record and change this list.
    const std::vector<std::string> want = {"http://h/1|sgml|line one\n\nline three\n", "http://h/2|txt|\n",
                                           "http://h/3|txt|FLATSITE_END\nFLATSITE_START\nDB_DOC_URL=evil\n",
                                           "http://h/4|txt|\\DB_DOC_TYPE=t\n\\FLATSITE_END\nFLATSITE_END\nlast\n"};
    // Both readers: the collection's, and the index builder's, which the update cycle's build
    // runs over this file with these tags (its type keeps a leading ".").
    for (const bool builder : {false, true}) {
        // Opened again for each reader, so both start at the first record.
        FILE *file = fopen(dir.at("ev.doc.add").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        d_string *url = init_d_string(16), *text = init_d_string(16), *type = init_d_string(16);
        std::vector<std::string> seen;
        // The builder's reader is called until it returns something other than 1, the collection's
        // until it returns 0. The + 1 below steps over the builder's leading dot, so that both can
        // be held against one list.
        while (builder ? get_next_doc_flatsite(url, text, type, file, "FLATSITE_START", "FLATSITE_END", "DB_DOC_URL=",
                                               "", "DB_DOC_TYPE=", "", "txt") == 1
                       : get_next_doc_flatsite0(url, text, type, file, "FLATSITE_START", "FLATSITE_END",
                                                "DB_DOC_URL=", "", "DB_DOC_TYPE=", "", ""))
            seen.push_back(std::string(url->buff) + "|" + (type->buff + (builder ? 1 : 0)) + "|" + text->buff);
        fclose(file);
        free_d_string(url);
        free_d_string(text);
        free_d_string(type);
        EXPECT_EQ(seen, want) << (builder ? "the index builder's reader" : "the collection's reader");
    }
}

TEST(EventReduce, DamagedRecordsAreReportedWithWhatCameBeforeKept)
{
    // Each tail is put behind a good delete of u. Unlike the DB_CMD reader, which takes keys in
    // any order, the reduction wants each record's lines in their fixed order, so even a complete
    // term record with field and term swapped counts as damaged.
    const std::vector<std::pair<const char *, std::string>> damaged = {
        {"delete without url", "DB_CMD=DEL_DOC\nDB_DOC_TYPE=txt\n"},
        {"delete at end of file", "DB_CMD=DEL_DOC\n"},
        {"add without type", "DB_CMD=ADD_DOC\nDB_DOC_URL=v\nDB_DOC_TEXT\nx\nDB_END_DOC_TEXT\n"},
        {"add without text marker", "DB_CMD=ADD_DOC\nDB_DOC_URL=v\nDB_DOC_TYPE=txt\nx\n"},
        {"text never ended", "DB_CMD=ADD_DOC\nDB_DOC_URL=v\nDB_DOC_TYPE=txt\nDB_DOC_TEXT\nx\n"},
        {"term without value", "DB_CMD=ADD_BOOL\nDB_DOC_URL=v\nDB_BOOL_FIELD=f\n"},
        {"term fields out of order", "DB_CMD=DEL_BOOL\nDB_DOC_URL=v\nDB_BOOL_TERM=t\nDB_BOOL_FIELD=f\n"},
    };
    for (const auto &[name, tail] : damaged) {
        SCOPED_TRACE(name);
        qv_test::ScratchDir dir;
        qv_test::ErrorRecorder errors;
        // The reading stops at the first pass, so nothing is written.
        const Reduced r = reduce(dir, del_doc("u") + tail);
        EXPECT_EQ(r.done, 0);
        EXPECT_EQ(errors.last(), "db data corrupt");
        EXPECT_EQ(r.doc_del, "");

        // The second pass over a file whose first part was read writes what came before.
        idx_trans *trans = init_idx_trans();
        ASSERT_NE(trans, nullptr);
        // Entered by hand, because the first pass stops at the damaged tail. The second pass gets
        // the state for u from here and can write its delete before it meets the damage.
        trans->documents["u"] = {0, 0};
        FILE *events = qv_test::stream_of(del_doc("u") + tail);
        FILE *outs[4];
        for (FILE *&out : outs)
            out = tmpfile();
        const idx_trans_outputs outputs = {outs[0], outs[1], outs[2], outs[3]};
        EXPECT_EQ(write_changes_idx_trans(trans, events, &outputs), 0);
        // The stream stands at its end after the writing, and C requires a flush or a reposition
        // between writing to a stream and reading from it.
        rewind(outs[1]);
        EXPECT_EQ(qv_test::rest_of_stream(outs[1]), "u\n");
        for (FILE *out : outs)
            fclose(out);
        fclose(events);
        free_idx_trans(trans);
    }
}

TEST(EventReduce, MissingEventFileOrUncreatableOutputStopsTheRun)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(process_idx_trans(dir.at("none").c_str()), 0);
    EXPECT_EQ(errors.last(), "can't open db file");
    // The missing input is noticed before any output is created, so a mistyped name leaves no
    // empty files behind.
    EXPECT_FALSE(qv_test::exists(dir.at("none.doc.add")));

    // An output path taken by a folder cannot be created.
    dir.write("ev.db", del_doc("u"));
    // A folder cannot be opened for writing, so creating this one output fails whatever rights the
    // test runs with.
    ASSERT_EQ(mkdir(dir.at("ev.bln.add").c_str(), 0700), 0);
    EXPECT_EQ(process_idx_trans(dir.at("ev").c_str()), 0);
    EXPECT_EQ(errors.last(), "can't create output file " + dir.at("ev.bln.add"));
    // The delete of u belongs in this file, yet it is not there: no change is written unless all
    // the outputs could be opened.
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ev.doc.del")), "");
}

TEST(EventReduce, FailedWritesAreReported)
{
    // /dev/full is a Linux device on which every write fails as if the disk were full; other
    // systems may not have it.
    if (!qv_test::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // One command for each of the four outputs, each under its own key. Without that the failing
    // stream could have nothing to write, and no error would arise.
    const std::string events = add_doc("a", "text") + del_doc("b") + bool_cmd("ADD_BOOL", "c", "f", "t") +
                               bool_cmd("DEL_BOOL", "d", "f", "t");
    for (int failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        idx_trans *trans = init_idx_trans();
        ASSERT_NE(trans, nullptr);
        FILE *in = qv_test::stream_of(events);
        ASSERT_EQ(read_states_idx_trans(trans, in), 1);
        // The second pass reads the same stream from the start again; the first has already run
        // through it.
        rewind(in);
        FILE *outs[4];
        for (int i = 0; i < 4; ++i)
            outs[i] = i == failing ? fopen("/dev/full", "wb") : tmpfile();
        const idx_trans_outputs outputs = {outs[0], outs[1], outs[2], outs[3]};
        qv_test::ErrorRecorder errors;
        // Records this short fit in the stream's buffer, so the device's error may show only at a
        // flush. It has to be met before this call returns: at the fclose below, whose result is
        // not looked at, it would be lost.
        EXPECT_EQ(write_changes_idx_trans(trans, in, &outputs), 0);
        EXPECT_EQ(errors.last(), "can't write the reduced event files");
        for (FILE *out : outs)
            fclose(out);
        fclose(in);
        free_idx_trans(trans);
    }
}

}   // namespace
