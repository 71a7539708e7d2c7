// Result files: loading the line table, reading entries through the window, adding and
// removing, grouping by document name, and saving through a renamed temporary file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/lrt/lrt.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// The three holders here free their object when the scope ends, also when an ASSERT returns early
// from a test.
struct FilePtr {
    lrt_file *f = init_lrt_file();
    ~FilePtr() { free_lrt_file(f); }
};
struct EntryPtr {
    lrt_file_entry *e = init_lrt_file_entry();
    ~EntryPtr() { free_lrt_file_entry(e); }
};
struct TablePtr {
    dl_tab *t = init_dl_tab(1);
    ~TablePtr() { free_dl_tab(t); }
};

// Gives the entry numbers in the order the lookup returned them, unsorted, so comparisons with a
// list check the order as well. An unknown name gives an empty list.
std::vector<int32_t> entries_of(lrt_file *f, const char *name)
{
    TablePtr t;
    const uint32_t k = get_filename_entries_lrt_file(f, name, t.t);
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < k; i++)
        out.push_back(get_at_dl_tab(t.t, i));
    return out;
}

std::string raw_entry(lrt_file *f, uint32_t n)
{
    EntryPtr e;
    if (get_entry_lrt_file(f, n, e.e) != 1)
        return "<none>";
    const char *raw = get_raw_lrt_file_entry(e.e);
    // The text is copied into the returned string before the entry that supplied it is freed.
    return raw != nullptr ? raw : "<rejected>";
}

// Lists a folder without names that begin with a dot, which drops "." and "..". The order is
// whatever the system gives, so callers compare at most one name or search through all of them. A
// folder that does not open gives an empty list.
std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *de = readdir(d))
            if (de->d_name[0] != '.')
                out.push_back(de->d_name);
        closedir(d);
    }
    return out;
}

// Two documents interleaved, a blank line, a line without a file name, CRLF, a rejected
// line and a last line without "\n".
const char kMixed[] = "d1:CONCEPT:City:Paris:[0-4]\n"
                      "\n"
                      "d2:CATEGORY:Sports:ball:[3-6]\r\n"
                      ":CONCEPT:orphan:x:[1-1]\n"
                      "d1:FILES\n"
                      "d1:FILE";

TEST(LrtFile, LoadsTheLineTableAndReadsEntriesAtTheirOffsets)
{
    ScratchDir dir;
    const std::string path = dir.write("a.lrt", kMixed);
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, path.c_str()), 1);
    // Of the six lines the blank one and the one without a file name get no number. The rejected
    // "d1:FILES" still counts, because it has a name.
    ASSERT_EQ(get_number_of_entries_lrt_file(f.f), 4u);
    EXPECT_EQ(get_number_of_filenames_lrt_file(f.f), 2u);
    EXPECT_EQ(f.f->sorted, 0);   // d1 comes back after d2
    EXPECT_EQ(raw_entry(f.f, 0), "d1:CONCEPT:City:Paris:[0-4]");
    EXPECT_EQ(raw_entry(f.f, 1), "d2:CATEGORY:Sports:ball:[3-6]");   // the blank line shifts nothing
    EXPECT_EQ(raw_entry(f.f, 2), "<rejected>");                      // read, but no keyword
    EXPECT_EQ(raw_entry(f.f, 3), "d1:FILE");
    EXPECT_EQ(raw_entry(f.f, 4), "<none>");
    EXPECT_EQ(entries_of(f.f, "d1"), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(entries_of(f.f, "d2"), (std::vector<int32_t>{1}));
    EXPECT_TRUE(entries_of(f.f, "d3").empty());
    TablePtr t;
    // File names are numbered from 0 by first appearance, so 1 is d2. There is no third name, so
    // number 2 finds nothing.
    EXPECT_EQ(get_filename_entries_by_number_lrt_file(f.f, 1, t.t), 1u);
    EXPECT_EQ(get_at_dl_tab(t.t, 0), 1);
    EXPECT_EQ(get_filename_entries_by_number_lrt_file(f.f, 2, t.t), 0u);
}

TEST(LrtFile, EscapedDocumentNamesGroupByTheirUnescapedText)
{
    ScratchDir dir;
    const std::string path = dir.write("a.lrt", "a\\:b\\\\c:FILE\nx:FILE\na\\:b\\\\c:CONCEPT:k:t:[1-2]\n");
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, path.c_str()), 1);
    // The lookup takes the plain name, while the file holds the escaped one. The two lines group
    // together although another document stands between them.
    EXPECT_EQ(entries_of(f.f, "a:b\\c"), (std::vector<int32_t>{0, 2}));
}

TEST(LrtFile, FilesThatCannotBeReadLeaveTheObjectEmpty)
{
    ScratchDir dir;
    FilePtr f;
    // A successful load comes first, so the checks below show that a failed load drops the old
    // content and does not leave it standing.
    ASSERT_EQ(load_lrt_file(f.f, dir.write("a.lrt", "d:FILE\n").c_str()), 1);
    EXPECT_EQ(load_lrt_file(f.f, dir.at("missing.lrt").c_str()), 0);
    EXPECT_EQ(get_number_of_entries_lrt_file(f.f), 0u);
    EXPECT_EQ(load_lrt_file(f.f, dir.path().c_str()), 0);   // a directory opens but does not read
    EXPECT_EQ(get_number_of_entries_lrt_file(f.f), 0u);
    EXPECT_EQ(get_number_of_filenames_lrt_file(f.f), 0u);
}

TEST(LrtFile, EditSortSaveReloadRoundTrip)
{
    ScratchDir dir;
    const std::string path = dir.write("a.lrt", kMixed);
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, path.c_str()), 1);
    EntryPtr e;
    set_filename_lrt_file_entry(e.e, "d2");
    set_type_lrt_file_entry(e.e, LRT_SENTIMENT_ANALYSIS);
    set_sentiment_analysis_score_lrt_file_entry(e.e, 0.75);
    add_sentiment_analysis_match_lrt_file_entry(e.e, "great", 0, 4);
    // The number follows the four loaded entries. The name d2 is known already, so the entry joins
    // that group.
    ASSERT_EQ(add_entry_lrt_file(f.f, e.e), 1);    // entry 4
    set_filename_lrt_file_entry(e.e, "n:w");
    set_type_lrt_file_entry(e.e, LRT_FILE);
    ASSERT_EQ(add_entry_lrt_file(f.f, e.e), 1);    // entry 5, a new name
    set_type_lrt_file_entry(e.e, LRT_NONE);
    EXPECT_EQ(add_entry_lrt_file(f.f, e.e), 0);    // nothing to render
    set_type_lrt_file_entry(e.e, LRT_FILE);
    set_filename_lrt_file_entry(e.e, "");
    EXPECT_EQ(add_entry_lrt_file(f.f, e.e), 0);    // would vanish on the next load
    // Removing marks the entry and renumbers nothing, so the numbers used below stay valid until
    // the save.
    remove_entry_lrt_file(f.f, 0);
    remove_entry_lrt_file(f.f, 99);                 // out of range: nothing

    // Removed entries still count and are listed, but are not read.
    EXPECT_EQ(get_number_of_entries_lrt_file(f.f), 6u);
    EXPECT_EQ(entries_of(f.f, "d1"), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(entries_of(f.f, "d2"), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(entries_of(f.f, "n:w"), (std::vector<int32_t>{5}));
    EXPECT_EQ(raw_entry(f.f, 0), "<none>");
    EXPECT_EQ(raw_entry(f.f, 4), "d2:SENTIMENT_ANALYSIS:0.750000:great:[0-4]");

    // The handler is remembered so the check after the save can tell whether one installed on the
    // way was left in place.
    const qv_error_handler before = get_pcatch();
    ASSERT_EQ(save_lrt_file(f.f, path.c_str()), 1);
    EXPECT_EQ(get_pcatch(), before);   // the caller's handler stays installed
    // Groups follow the first appearance of their names, and entries keep their order inside a
    // group. Entry 0 is gone, yet d1 still comes first. The rejected line is carried over as it
    // was, and CRLF has become a plain line break.
    EXPECT_EQ(bytes_of_file(path), "d1:FILES\n"
                                   "d1:FILE\n"
                                   "d2:CATEGORY:Sports:ball:[3-6]\n"
                                   "d2:SENTIMENT_ANALYSIS:0.750000:great:[0-4]\n"
                                   "n\\:w:FILE\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.lrt"}));   // no temporary left

    // Bound to the saved file: renumbered, file entries only, grouped.
    EXPECT_EQ(get_number_of_entries_lrt_file(f.f), 5u);
    EXPECT_EQ(f.f->sorted, 1);
    EXPECT_EQ(entries_of(f.f, "d2"), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(raw_entry(f.f, 4), "n\\:w:FILE");
    // This vector holds added lines that are not yet in a file; after the save there are none.
    EXPECT_EQ(f.f->lines.size(), 0u);

    // A second object reads the saved file afresh and must agree with the one that stayed bound to
    // it.
    FilePtr again;
    ASSERT_EQ(load_lrt_file(again.f, path.c_str()), 1);
    for (uint32_t n = 0; n < 5; n++)
        EXPECT_EQ(raw_entry(again.f, n), raw_entry(f.f, n)) << n;
}

TEST(LrtFile, AddedEntriesKeepTheGroupingExact)
{
    ScratchDir dir;
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, dir.write("a.lrt", "a:FILE\nb:FILE\n").c_str()), 1);
    EXPECT_EQ(f.f->sorted, 1);
    EntryPtr e;
    set_type_lrt_file_entry(e.e, LRT_FILE);
    // The names cover the cases an addition can meet: "b" continues the last group, "c" opens a
    // new one, "a" returns to an earlier group, and the second "c" goes back to a name that itself
    // came from an addition.
    for (const char *name : {"b", "c", "a", "c"}) {   // entries 2 to 5
        set_filename_lrt_file_entry(e.e, name);
        ASSERT_EQ(add_entry_lrt_file(f.f, e.e), 1);
    }
    // The loaded entry and the added one appear in one list, in ascending order.
    EXPECT_EQ(entries_of(f.f, "a"), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(entries_of(f.f, "b"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(entries_of(f.f, "c"), (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(raw_entry(f.f, 5), "c:FILE");
}

TEST(LrtFile, ALineBreakInATextDoesNotSplitTheEntry)
{
    ScratchDir dir;
    FilePtr f;
    EntryPtr e;
    set_filename_lrt_file_entry(e.e, "d");
    set_type_lrt_file_entry(e.e, LRT_CATEGORY);
    set_category_lrt_file_entry(e.e, "C");
    // Written as it is, the break would cut the line in two on the next load. It becomes a space,
    // which keeps the length of the text, and the positions stay as given.
    add_category_match_lrt_file_entry(e.e, "New\nYork", 0, 7);
    ASSERT_EQ(add_entry_lrt_file(f.f, e.e), 1);
    ASSERT_EQ(save_lrt_file(f.f, dir.at("a.lrt").c_str()), 1);
    ASSERT_EQ(get_number_of_entries_lrt_file(f.f), 1u);
    EXPECT_EQ(raw_entry(f.f, 0), "d:CATEGORY:C:New York:[0-7]");
}

TEST(LrtFile, SavingElsewhereLeavesTheLoadedFileAndBindsToTheNewOne)
{
    ScratchDir dir;
    const std::string path = dir.write("a.lrt", "b:FILE\na:FILE\nb:CONCEPT:c:t:[1-2]\n");
    const std::string other = dir.at("b.lrt");
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, path.c_str()), 1);
    ASSERT_EQ(save_lrt_file(f.f, other.c_str()), 1);
    EXPECT_EQ(bytes_of_file(path), "b:FILE\na:FILE\nb:CONCEPT:c:t:[1-2]\n");
    // Order of first appearance decides, not the alphabet: b stands before a, and its second entry
    // moves up to the first.
    EXPECT_EQ(bytes_of_file(other), "b:FILE\nb:CONCEPT:c:t:[1-2]\na:FILE\n");
    // The object now reads from the new file, so later entry reads and edits refer to that one.
    EXPECT_EQ(f.f->path, other);
    // An object never loaded saves its added entries alone.
    FilePtr fresh;
    EntryPtr e;
    set_filename_lrt_file_entry(e.e, "z");
    set_type_lrt_file_entry(e.e, LRT_FILE);
    // This object has no source file, so the save has only the added line to write.
    add_entry_lrt_file(fresh.f, e.e);
    ASSERT_EQ(save_lrt_file(fresh.f, dir.at("c.lrt").c_str()), 1);
    EXPECT_EQ(bytes_of_file(dir.at("c.lrt")), "z:FILE\n");
}

TEST(LrtFile, SavingThroughALinkReplacesTheFileItNames)
{
    ScratchDir dir;
    const std::string real = dir.write("real.lrt", "b:FILE\na:FILE\nb:FILE\n");
    const std::string link = dir.at("link.lrt");
    // The link names its target relative to its own folder, so the save has to resolve it from
    // there.
    ASSERT_EQ(symlink("real.lrt", link.c_str()), 0);
    chmod(real.c_str(), 0640);
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, link.c_str()), 1);
    ASSERT_EQ(save_lrt_file(f.f, link.c_str()), 1);
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not show whether the link had
    // been replaced by a regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(bytes_of_file(real), "b:FILE\nb:FILE\na:FILE\n");
    EXPECT_EQ(qv_test::permission_bits(real), 0640);   // the replaced file's mode is kept
    // The object keeps the path it was given, not the resolved one.
    EXPECT_EQ(f.f->path, link);
}

TEST(LrtFile, AFailedRenameKeepsTheCompleteTemporaryAndTheObject)
{
    ScratchDir dir;
    const std::string path = dir.write("a.lrt", "d:FILE\n");
    const std::string target = dir.at("busy");
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    dir.write("busy/inside", "x");   // a non-empty directory cannot be renamed over
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, path.c_str()), 1);
    // One recorder covers both failing saves, so the count is checked after the first and the
    // messages of the second are searched for by their beginning.
    ErrorRecorder errors;
    EXPECT_EQ(save_lrt_file(f.f, target.c_str()), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_TRUE(errors.any_starts_with("Cannot rename " + target + ".")) << errors.last();
    // A failed save must not rebind the object: its entries are still read from the file it
    // loaded.
    EXPECT_EQ(f.f->path, path);   // still bound to what it loaded
    EXPECT_EQ(get_number_of_entries_lrt_file(f.f), 1u);
    std::string kept;
    // The temporary lies beside the target and carries the target's name, a dot and a suffix. The
    // prefix with the dot keeps the folder "busy" itself from matching.
    for (const std::string &name : names_in(dir.path()))
        if (name.rfind("busy.", 0) == 0)
            kept = dir.at(name);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(bytes_of_file(kept), "d:FILE\n");
    // The message names the file that was kept, so the finished data can still be found after the
    // failure.
    EXPECT_NE(errors.last().find(kept), std::string::npos);

    // No directory to put the temporary in: nothing written, the object unchanged.
    EXPECT_EQ(save_lrt_file(f.f, dir.at("no/such/a.lrt").c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with("Cannot create a temporary file beside ")) << errors.last();
    // Reading an entry again shows that the object's stream and offsets also survived both
    // failures.
    EXPECT_EQ(raw_entry(f.f, 0), "d:FILE");
}

TEST(LrtFile, WriteFailuresAreReportedAsFailures)
{
    // Forty lines are dealt in turn to three documents, so the save really has to regroup them.
    std::string source;
    for (int i = 0; i < 40; i++)
        source += "doc" + std::to_string(i % 3) + ":CONCEPT:c:t:[" + std::to_string(i) + "-9]\n";
    ScratchDir dir;
    const std::string in = dir.write("in.lrt", source);
    ErrorRecorder errors;
    // Each attempt loads its own object, so one failed save cannot affect the next. The callback
    // reports success only when both the load and the save returned 1.
    const std::string whole = qv_test::run_save_failure_loop([&](const std::string &path) {
        FilePtr f;
        return load_lrt_file(f.f, in.c_str()) == 1 && save_lrt_file(f.f, path.c_str()) == 1;
    }, 64);
    // Sizes are compared, not contents, because regrouping moves lines without changing them.
    EXPECT_EQ(whole.size(), source.size());
    EXPECT_TRUE(errors.any_starts_with("Cannot write the result file ")) << errors.last();
}

TEST(LrtFile, LongLinesAndManyEntriesReadThroughTheWindow)
{
    // One line with a text of 200000 characters sits among short ones, so lines of very different
    // length have to be read correctly before and after it.
    std::string source, long_text(200000, 'x');
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; i++) {
        std::string line = "d" + std::to_string(i % 7) + ":CONCEPT:c" + std::to_string(i) + ":" +
                           (i == 1500 ? long_text : "t") + ":[" + std::to_string(i) + "-" + std::to_string(i + 1) + "]";
        lines.push_back(line);
        source += line + "\n";
    }
    ScratchDir dir;
    const std::string path = dir.write("big.lrt", source);
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, path.c_str()), 1);
    ASSERT_EQ(get_number_of_entries_lrt_file(f.f), 3000u);
    // ASSERT stops at the first wrong entry, which keeps a shifted offset from printing thousands
    // of failures.
    for (uint32_t n = 0; n < 3000; n++)
        ASSERT_EQ(raw_entry(f.f, n), lines[n]) << n;
    // The jumps go backwards as well and land on the long line and its neighbour, so reading may
    // not depend on moving forward.
    for (uint32_t n : {2999u, 0u, 1500u, 1499u})   // back and forth too
        ASSERT_EQ(raw_entry(f.f, n), lines[n]) << n;
    // 3000 is 7 times 428 plus 4, so the documents d0 to d3 get one entry more than the rest, 429.
    EXPECT_EQ(entries_of(f.f, "d3").size(), 429u);
}

TEST(LrtFile, ReloadingAndSavingThroughItsOwnPath)
{
    // The object's own path, as a caller that kept no copy of it passes it back.
    ScratchDir dir;
    const std::string path = dir.write("own-path-of-some-length.lrt", "b:FILE\na:FILE\nb:FILE\n");
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, path.c_str()), 1);
    // The argument points into the very string that loading replaces, so the path has to be
    // secured before the object is cleared. The long file name keeps the text from being a
    // trivially short string.
    ASSERT_EQ(load_lrt_file(f.f, f.f->path.c_str()), 1);
    EXPECT_EQ(f.f->path, path);
    EXPECT_EQ(get_number_of_entries_lrt_file(f.f), 3u);
    ASSERT_EQ(save_lrt_file(f.f, f.f->path.c_str()), 1);
    EXPECT_EQ(f.f->path, path);
    EXPECT_EQ(bytes_of_file(path), "b:FILE\nb:FILE\na:FILE\n");
    // The save moved a's entry from number 1 to number 2, so this read also checks that the
    // offsets belong to the new file.
    EXPECT_EQ(raw_entry(f.f, 2), "a:FILE");
}

TEST(LrtFile, AddedNamesGroupAsTheirSavedLinesReadBack)
{
    // A line break in a name is written as a space: the entry belongs to that name at once,
    // not only after the save reloads the file.
    ScratchDir dir;
    FilePtr f;
    EntryPtr e;
    set_type_lrt_file_entry(e.e, LRT_FILE);
    for (const char *name : {"a b", "a\nb", "c"}) {
        set_filename_lrt_file_entry(e.e, name);
        ASSERT_EQ(add_entry_lrt_file(f.f, e.e), 1);
    }
    // "a b" and "a\nb" are written alike and therefore count as one name; "c" is the second.
    EXPECT_EQ(get_number_of_filenames_lrt_file(f.f), 2u);
    EXPECT_EQ(entries_of(f.f, "a b"), (std::vector<int32_t>{0, 1}));
    // The raw name is never stored, so looking it up finds nothing.
    EXPECT_TRUE(entries_of(f.f, "a\nb").empty());
    ASSERT_EQ(save_lrt_file(f.f, dir.at("a.lrt").c_str()), 1);
    EXPECT_EQ(get_number_of_filenames_lrt_file(f.f), 2u);
    EXPECT_EQ(entries_of(f.f, "a b"), (std::vector<int32_t>{0, 1}));
}

TEST(LrtFile, AnEntryReadWithANulByteIsAddedWhole)
{
    // A loaded line may hold any byte; copying its entry into another file keeps all of it.
    const std::string line("d\0x:CONCEPT:a\0b:c:[1-2]", 24);
    EntryPtr e, back;
    // The view form receives the bytes with their length; a plain C string would end at the first
    // NUL.
    ASSERT_EQ(parse_lrt_file_entry_view(e.e, line), 1);
    FilePtr f;
    ASSERT_EQ(add_entry_lrt_file(f.f, e.e), 1);
    ASSERT_EQ(get_entry_lrt_file(f.f, 0, back.e), 1);
    EXPECT_EQ(get_type_lrt_file_entry(back.e), LRT_CONCEPT);
    // The fields are compared directly as strings, since a check through the accessors' C strings
    // would see nothing after the NUL.
    EXPECT_EQ(back.e->filename, std::string("d\0x", 3));
    EXPECT_EQ(back.e->name, std::string("a\0b", 3));
    EXPECT_EQ(get_concept_end_position_lrt_file_entry(back.e), 2u);
}

TEST(LrtFile, SavingToAPipeWritesIntoItAndKeepsThePipe)
{
    // Renaming over a pipe or a device would replace the node itself; such a target is
    // written in place.
    ScratchDir dir;
    const std::string in = dir.write("in.lrt", "b:FILE\na:FILE\nb:FILE\n");
    const std::string pipe = dir.at("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opened this way, the read end returns at once even though nobody writes yet. Nothing is ever
    // read through it, so the saved lines stay in the pipe for the reload.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);   // so the writer never waits
    ASSERT_GE(reader, 0);
    FilePtr f;
    ASSERT_EQ(load_lrt_file(f.f, in.c_str()), 1);
    EXPECT_EQ(save_lrt_file(f.f, pipe.c_str()), 1);
    struct stat st;
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    for (const std::string &name : names_in(dir.path()))
        EXPECT_NE(name.rfind("pipe.", 0), 0u) << "a temporary left beside the pipe: " << name;
    EXPECT_EQ(get_number_of_entries_lrt_file(f.f), 3u);   // the reload read the lines back from the pipe
    // This read end and the object's stream both have to go before the second part, which needs a
    // pipe that nobody holds open.
    close(reader);
    clear_lrt_file(f.f);   // its stream reads the pipe too
    // Without a reader or a writer on the other end nothing waits.
    ErrorRecorder errors;
    FilePtr g;
    ASSERT_EQ(load_lrt_file(g.f, in.c_str()), 1);
    // With no reader on the other end the save has to fail at once instead of waiting for one, and
    // the object stays bound to its input file.
    EXPECT_EQ(save_lrt_file(g.f, pipe.c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with("Cannot write the result file " + pipe)) << errors.last();
    EXPECT_EQ(g.f->path, in);
    // Loading a pipe without a writer meets the end of the data immediately. That is a successful
    // load of an empty file, not an error.
    EXPECT_EQ(load_lrt_file(g.f, pipe.c_str()), 1);
    EXPECT_EQ(get_number_of_entries_lrt_file(g.f), 0u);
}

TEST(LrtFile, SavingThroughALinkToNothingYetCreatesTheFileItNames)
{
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0700), 0);
    const std::string link = dir.at("sub/link.lrt");
    // Resolved from "sub" the link leads to real.lrt in the folder above, which does not exist
    // yet. Resolved from the working directory it would name a different place.
    ASSERT_EQ(symlink("../real.lrt", link.c_str()), 0);   // relative to the link's folder
    FilePtr f;
    EntryPtr e;
    set_filename_lrt_file_entry(e.e, "d");
    set_type_lrt_file_entry(e.e, LRT_FILE);
    ASSERT_EQ(add_entry_lrt_file(f.f, e.e), 1);
    ASSERT_EQ(save_lrt_file(f.f, link.c_str()), 1);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    // The link must survive the save, as it does when its target already exists.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(bytes_of_file(dir.at("real.lrt")), "d:FILE\n");
    // The entry is read back after the reload, so the object can also follow the link to the file
    // just created.
    EXPECT_EQ(raw_entry(f.f, 0), "d:FILE");
}

} // namespace
