// The collection configuration: the file reader over a table of lines (with what display
// writes back, and a second load of that), its readers at and beyond their ends, the
// settings of files, extensions and parsers, the extension check, clear, and the failures:
// an unopenable file, a failing stream, refused allocations.
#include "qvidx/collection_context/collection_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

// The second argument 0 makes this a full release by the one call. unique_ptr skips its deleter
// for a null pointer, so a failed load held in a context_ptr is never passed to
// rm_collection_context.
struct ContextDeleter {
    void operator()(collection_context *c) const { rm_collection_context(c, 0); }
};
using context_ptr = std::unique_ptr<collection_context, ContextDeleter>;

// Each call writes the same file name in dir, so a later load replaces the text of an earlier one.
// A null result comes back as an empty context_ptr, which callers check before use.
context_ptr load_text(const qv_test::ScratchDir &dir, const std::string &text)
{
    return context_ptr(load_config_collection_context(dir.write("collection.cfg", text).c_str()));
}

// Display writes to a FILE, so an in-memory stream collects its text for comparison. Display has
// to return 1 here; the failing stream has its own test.
std::string display_text(const collection_context *c)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(display_collection_context(out, c), 1);
    // The stream must be closed before the copy: buffer and size are only certain to be current
    // after a flush or a close. The memory then belongs to this function, which frees it.
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

struct StdField {
    const char *name;
    const char *fallback;   // "" reads as absent
};
// One expected std type. The position of a field in the list is the field number that the readers
// are asked for.
struct TypeWant {
    const char *name;
    std::vector<StdField> fields;
};
struct BolWant {
    const char *name;
    const char *fallback;   // "" reads as absent
};

// One configuration text with all it must load to. The display text differs from the file text
// where the form is normalised: comments and carriage returns go, and lines come out grouped as
// std, bol, info, whatever their order in the file.
struct LoadCase {
    const char *what;
    const char *file;
    const char *display;   // what display writes back
    std::vector<TypeWant> types;
    std::vector<BolWant> bols;
    std::vector<const char *> infos;
};

// Built once, on the first call. In "std:t:a;junk,b;DEFAULT=\"y\",c;" the name a ends at its
// semicolon and junk is passed over up to the comma; b takes the default y; the last semicolon
// ends c with nothing after it. The type has three fields, and display gives
// "std:t:a,b;DEFAULT=\"y\",c".
const std::vector<LoadCase> &load_cases()
{
    static const std::vector<LoadCase> cases = {
        {"only comments and lines no key starts", "# a comment\n\n std:t:a\nSTD:t:a\nBol:x\ninfo\n", "", {}, {}, {}},
        {"the example of three lines",
         "std:article:title,body;DEFAULT=\"no text\"\nbol:section;DEFAULT=\"general\"\ninfo:pdate\n",
         "std:article:title,body;DEFAULT=\"no text\"\nbol:section;DEFAULT=\"general\"\ninfo:pdate\n",
         {{"article", {{"title", ""}, {"body", "no text"}}}}, {{"section", "general"}}, {"pdate"}},
        {"nothing after the second colon", "std:t:\n", "std:t:\n", {{"t", {}}}, {}, {}},
        {"no second colon: a type with an empty name", "std:lonely\nstd:next:a\n", "std::\nstd:next:a\n",
         {{"", {}}, {"next", {{"a", ""}}}}, {}, {}},
        {"a default, then a field without", "std:t:a;DEFAULT=\"x\",b\n", "std:t:a;DEFAULT=\"x\",b\n",
         {{"t", {{"a", "x"}, {"b", ""}}}}, {}, {}},
        {"defaults may hold commas and colons", "std:t:a;DEFAULT=\"x, y: z\",b;DEFAULT=\"w\"\n",
         "std:t:a;DEFAULT=\"x, y: z\",b;DEFAULT=\"w\"\n", {{"t", {{"a", "x, y: z"}, {"b", "w"}}}}, {}, {}},
        {"a default without its closing quote", "std:t:a;DEFAULT=\"open", "std:t:a;DEFAULT=\"open\"\n",
         {{"t", {{"a", "open"}}}}, {}, {}},
        {"a \";\" that starts no default ends the name; the rest to \",\" is passed over",
         "std:t:a;junk,b;DEFAULT=\"y\",c;\n", "std:t:a,b;DEFAULT=\"y\",c\n",
         {{"t", {{"a", ""}, {"b", "y"}, {"c", ""}}}}, {}, {}},
        {"what follows a closing quote up to \",\" is passed over", "std:t:a;DEFAULT=\"x\"zz,b\n",
         "std:t:a;DEFAULT=\"x\",b\n", {{"t", {{"a", "x"}, {"b", ""}}}}, {}, {}},
        {"an empty field between commas; a trailing comma adds none", "std:t:a,,b,\n", "std:t:a,,b\n",
         {{"t", {{"a", ""}, {"", ""}, {"b", ""}}}}, {}, {}},
        {"an empty pair of quotes: the Boolean default reads as absent", "bol:b;DEFAULT=\"\"\n", "bol:b\n", {},
         {{"b", ""}}, {}},
        {"a Boolean \";\" without a default", "bol:b;other\nbol:c\n", "bol:b\nbol:c\n", {}, {{"b", ""}, {"c", ""}},
         {}},
        {"the whole rest of an info line", "info:a:b;c\ninfo:\n", "info:a:b;c\ninfo:\n", {}, {}, {"a:b;c", ""}},
        {"carriage returns and mixed kinds in file order",
         "std:one:a\r\nbol:x;DEFAULT=\"1\"\r\nstd:two:b,c\r\ninfo:i\r\n",
         "std:one:a\nstd:two:b,c\nbol:x;DEFAULT=\"1\"\ninfo:i\n",
         {{"one", {{"a", ""}}}, {"two", {{"b", ""}, {"c", ""}}}}, {{"x", "1"}}, {"i"}},
    };
    return cases;
}

// Reads the whole configuration back through the public readers and compares it by position. It
// returns void because ASSERT macros need that, and a failed ASSERT leaves only this function: the
// calling test goes on to its display checks.
void expect_context(const collection_context *c, const LoadCase &want)
{
    d_string *out = init_d_string(20);
    // The counts are compared before each loop, so that the loops below, which run over the wanted
    // entries, cannot pass over surplus ones in the context.
    ASSERT_EQ(get_nb_index_field_collection_context(c), static_cast<int32_t>(want.types.size()));
    for (size_t t = 0; t < want.types.size(); t++) {
        const auto type = static_cast<int32_t>(t);
        // This reader delivers the name twice, as its return value and in out, and both are
        // checked.
        EXPECT_STREQ(get_index_field_collection_context(out, type, c), want.types[t].name);
        EXPECT_STREQ(get_buff_d_string(out), want.types[t].name);
        const auto &fields = want.types[t].fields;
        ASSERT_EQ(get_nb_std_fields_in_type_collection_context(c, type), static_cast<int32_t>(fields.size()));
        for (size_t f = 0; f < fields.size(); f++) {
            const auto field = static_cast<int32_t>(f);
            EXPECT_EQ(get_std_field_in_type_collection_context(out, c, type, field), 1);
            EXPECT_STREQ(get_buff_d_string(out), fields[f].name);
            // The wanted result comes from the first character of the fallback: "no text" starts
            // with a letter and gives 1, "" starts with its NUL and gives 0. In both cases out
            // must hold the fallback, so an absent default reads as an empty text.
            EXPECT_EQ(get_default_text_for_type_collection_context(out, c, type, field), *fields[f].fallback ? 1 : 0);
            EXPECT_STREQ(get_buff_d_string(out), fields[f].fallback);
        }
    }
    ASSERT_EQ(get_nb_bln_fields_collection_context(c), static_cast<int32_t>(want.bols.size()));
    for (size_t b = 0; b < want.bols.size(); b++) {
        const auto index = static_cast<int32_t>(b);
        EXPECT_STREQ(get_bln_field_collection_context(out, c, index), want.bols[b].name);
        EXPECT_EQ(get_default_text_for_bln_field_collection_context(out, c, index), *want.bols[b].fallback ? 1 : 0);
        EXPECT_STREQ(get_buff_d_string(out), want.bols[b].fallback);
    }
    ASSERT_EQ(get_nb_info_fields_collection_context(c), static_cast<int32_t>(want.infos.size()));
    for (size_t i = 0; i < want.infos.size(); i++)
        EXPECT_STREQ(get_info_field_collection_context(out, c, static_cast<int32_t>(i)), want.infos[i]);
    free_d_string(out);
}

// Each case makes a round trip: load, compare, display, load the displayed text, compare again.
// The last check shows that the normal form is stable, since displaying it once more changes
// nothing.
TEST(CollectionContextLoad, ReadsEveryLineFormAndDisplaysItBack)
{
    qv_test::ScratchDir dir;
    for (const LoadCase &want : load_cases()) {
        SCOPED_TRACE(want.what);
        context_ptr c = load_text(dir, want.file);
        ASSERT_NE(c, nullptr);
        expect_context(c.get(), want);
        const std::string shown = display_text(c.get());
        EXPECT_EQ(shown, want.display);
        // What display writes reads back to the same configuration.
        context_ptr again = load_text(dir, shown);
        ASSERT_NE(again, nullptr);
        expect_context(again.get(), want);
        EXPECT_EQ(display_text(again.get()), shown);
    }
}

// The flag records that a DEFAULT was written, even an empty one, while the default's reader
// answers 0 for both b and c. Display writes such a field as plain "bol:b", so the flag does not
// survive being written out and loaded again.
TEST(CollectionContextLoad, BooleanEmptyDefaultKeepsItsFlag)
{
    qv_test::ScratchDir dir;
    context_ptr c = load_text(dir, "bol:b;DEFAULT=\"\"\nbol:c\n");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(get_at_dl_tab(c->bln_has_default, 0), 1);
    EXPECT_EQ(get_at_dl_tab(c->bln_has_default, 1), 0);
}

TEST(CollectionContextLoad, NulByteEndsTheLine)
{
    qv_test::ScratchDir dir;
    // The length is given because the text holds NUL bytes, at which a plain C string would end
    // after "info:a". The three lines take 9, 11 and 6 bytes, 26 in all, and the number must
    // follow any change to the text. In the second line the carriage return before the NUL is
    // dropped too, leaving "std:t:x".
    const std::string text("info:a\0b\nstd:t:x\r\0y\nbol:c\n", 26);
    context_ptr c = load_text(dir, text);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(display_text(c.get()), "std:t:x\nbol:c\ninfo:a\n");
}

// One failure raises exactly one error. The message is matched by its start, up to the comma after
// the source name, and by its end with the path, so what stands between them may change freely.
TEST(CollectionContextLoad, UnopenableFileRaisesAndGivesNull)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_config_collection_context("/nonexistent/collection.cfg"), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_TRUE(errors.any_starts_with("[qvidx/collection_context/collection_context,"));
    EXPECT_TRUE(errors.any_contains("/nonexistent/collection.cfg: cannot open file\n"));
}

// On Linux a directory can be opened for reading and only the reads fail. A loader that looked at
// the open alone would take it for an empty configuration, so it has to be refused with the same
// message as a missing file.
TEST(CollectionContextLoad, DirectoryIsRefusedNotReadAsEmpty)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_config_collection_context(dir.path().c_str()), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_TRUE(errors.any_contains(dir.path() + ": cannot open file\n"));
}

TEST(CollectionContextLoad, RefusedAllocationsGiveNullAndLeakNothing)
{
    qv_test::ScratchDir dir;
    // The text holds two types, fields with and without a default, a Boolean default and an info
    // field, so that the loop meets the allocations of every kind of entry. A new kind of line
    // belongs here too.
    const std::string path = dir.write("c.cfg", "std:a:t,b;DEFAULT=\"x\"\nstd:b:u\nbol:s;DEFAULT=\"g\"\ninfo:i\n");
    qv_test::ErrorRecorder errors;   // the string vectors also raise their refusals
    qv_test::run_fault_loop([&] { return load_config_collection_context(path.c_str()); },
                            [](collection_context *c) { rm_collection_context(c, 0); });
}

// The context holds one entry of each kind, so index 1 is the first past the end and -1 the last
// before the start. The readers differ in what they do to out, and callers may depend on that
// difference.
TEST(CollectionContextReaders, OutOfRangeReadsAreEmpty)
{
    qv_test::ScratchDir dir;
    context_ptr c = load_text(dir, "std:t:a;DEFAULT=\"x\"\nbol:b;DEFAULT=\"y\"\ninfo:i\n");
    ASSERT_NE(c, nullptr);
    d_string *out = strdup_d_string("kept");
    for (int32_t type : {-1, 1, 100}) {
        EXPECT_EQ(get_nb_std_fields_in_type_collection_context(c.get(), type), 0);
        EXPECT_EQ(get_std_field_in_type_collection_context(out, c.get(), type, 0), 0);
        // The out argument may be null for this reader; the returned text alone is then the
        // answer, an empty string and not a null pointer.
        EXPECT_STREQ(get_index_field_collection_context(nullptr, type, c.get()), "");
    }
    for (int32_t field : {-1, 1, 7}) {
        // Put back on each round, because the default's reader further down clears out and
        // "unchanged" could not be told from "cleared" otherwise.
        strcpy_d_string(out, "kept");
        EXPECT_EQ(get_std_field_in_type_collection_context(out, c.get(), 0, field), 0);
        EXPECT_STREQ(get_buff_d_string(out), "kept");   // out unchanged
        EXPECT_EQ(get_default_text_for_type_collection_context(out, c.get(), 0, field), 0);
        EXPECT_STREQ(get_buff_d_string(out), "");       // out cleared
    }
    for (int32_t index : {-1, 1, 50}) {
        strcpy_d_string(out, "kept");
        EXPECT_STREQ(get_bln_field_collection_context(out, c.get(), index), "");
        EXPECT_STREQ(get_info_field_collection_context(out, c.get(), index), "");
        // Set again, since the two readers above were given out as well and what they leave in it
        // is not checked here.
        strcpy_d_string(out, "kept");
        EXPECT_EQ(get_default_text_for_bln_field_collection_context(out, c.get(), index), 0);
        EXPECT_STREQ(get_buff_d_string(out), "");
    }
    free_d_string(out);
}

// The setters of directories, info fields and types return 1 for a new name and 0 for one already
// held, which leaves the count as it was: a, b and a again give two directories.
TEST(CollectionContextSettings, ListsKeepOneOfEachName)
{
    context_ptr c(init_collection_context());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->max_info_size, 200);
    EXPECT_EQ(set_dir_collection_context(c.get(), "/data/a"), 1);
    EXPECT_EQ(set_dir_collection_context(c.get(), "/data/b"), 1);
    EXPECT_EQ(set_dir_collection_context(c.get(), "/data/a"), 0);
    EXPECT_EQ(c->nb_dirs, 2);
    EXPECT_EQ(set_info_field_collection_context(c.get(), "pdate"), 1);
    EXPECT_EQ(set_info_field_collection_context(c.get(), "pdate"), 0);
    EXPECT_EQ(get_nb_info_fields_collection_context(c.get()), 1);
    EXPECT_EQ(set_index_field_collection_context(c.get(), "article"), 1);
    EXPECT_EQ(set_index_field_collection_context(c.get(), "article"), 0);
    EXPECT_EQ(set_index_field_collection_context(c.get(), "brief"), 1);
    EXPECT_EQ(get_nb_index_field_collection_context(c.get()), 2);
    // Type 1 exists but has no fields, so it gives the same 0 as a type number out of range. The
    // number of types must be asked to tell the two apart.
    EXPECT_EQ(get_nb_std_fields_in_type_collection_context(c.get(), 1), 0);
    // A type without fields keeps its second colon, and the directories set above are not part of
    // what display writes.
    EXPECT_EQ(display_text(c.get()), "std:article:\nstd:brief:\ninfo:pdate\n");
    EXPECT_EQ(set_file_list_collection_context(c.get(), "/data/list.txt"), 1);
    EXPECT_STREQ(get_buff_d_string(c->file_list), "/data/list.txt");
    set_max_info_size_collection_context(c.get(), 0);
    EXPECT_EQ(c->max_info_size, 0);
}

// A refused growth while a type is added leaves no half-added name behind: the same name can
// be added again, and every type reads back the name it was given.
TEST(CollectionContextSettings, IndexFieldRefusedHalfwayLeavesTypesInStep)
{
    context_ptr c(init_collection_context());
    ASSERT_NE(c, nullptr);
    qv_test::ErrorRecorder errors;   // the string vectors raise their refusals too
    const int32_t wanted = 40;       // past the first capacity of every table
    for (int32_t t = 0; t < wanted; t++) {
        const std::string name = "type" + std::to_string(t);
        SCOPED_TRACE(name);
        // A refused add returns 0, and so does a name already present. A name left behind by a
        // refused try would therefore turn the next try into a duplicate, and the add that should
        // succeed would not return 1.
        qv_test::run_refusing_each_allocation(
            [&] { return set_index_field_collection_context(c.get(), name.c_str()); },
            [](int added) { EXPECT_EQ(added, 1); }, [](int added) { EXPECT_EQ(added, 0); }, 20);
        ASSERT_EQ(get_nb_index_field_collection_context(c.get()), t + 1);
    }
    // Read back only after all 40 adds, so that names moved by later growth of the tables are
    // checked as well as the newest one.
    for (int32_t t = 0; t < wanted; t++)
        EXPECT_STREQ(get_index_field_collection_context(nullptr, t, c.get()), ("type" + std::to_string(t)).c_str());
}

// The settings tests only store these callbacks and compare their addresses; none of them is
// called there.
int32_t date_of(general_document *, const char *) { return 20240101; }
int32_t number_of(general_document *, int32_t count) { return count; }
int parse_one(general_document *, const char *, const char *, options_xml *) { return 1; }
// Has the same body as parse_one but must remain a separate function: the parser checks tell the
// two apart by address.
int parse_two(general_document *, const char *, const char *, options_xml *) { return 1; }

// The same function serves as time stamp, start date and end date, so comparing pointers cannot
// show a start and end that were swapped. The field names "start" and "end" do that.
TEST(CollectionContextSettings, CallbacksAndTheirFields)
{
    context_ptr c(init_collection_context());
    ASSERT_NE(c, nullptr);
    set_time_stamp_collection_context(c.get(), date_of);
    set_get_document_id_collection_context(c.get(), number_of);
    EXPECT_EQ(set_get_start_date_collection_context(c.get(), date_of, "start"), 1);
    EXPECT_EQ(set_get_end_date_collection_context(c.get(), date_of, "end"), 1);
    EXPECT_EQ(c->time_stamp, date_of);
    EXPECT_EQ(c->document_id, number_of);
    EXPECT_EQ(c->start_date, date_of);
    EXPECT_EQ(c->end_date, date_of);
    EXPECT_STREQ(get_buff_d_string(c->start_date_field), "start");
    EXPECT_STREQ(get_buff_d_string(c->end_date_field), "end");
}

TEST(CollectionContextSettings, ExtensionsParsersAndFileTypes)
{
    context_ptr c(init_collection_context());
    ASSERT_NE(c, nullptr);
    // The order of these calls fixes the extension numbers used below: xml 0, sgm 1, README 2, gz
    // 3. The refused second xml takes no number.
    EXPECT_EQ(set_extension_collection_context(c.get(), "xml", "XML"), 1);
    EXPECT_EQ(set_extension_collection_context(c.get(), "xml", "TEXT"), 0);   // the first mapping wins
    EXPECT_EQ(set_extension_collection_context(c.get(), "sgm", "XML"), 1);
    EXPECT_EQ(set_extension_collection_context(c.get(), "README", "TEXT"), 1);
    EXPECT_EQ(set_extension_collection_context(c.get(), "gz", "ZIP"), 1);
    EXPECT_EQ(c->nb_extensions, 4);
    options_xml *options = reinterpret_cast<options_xml *>(c.get());   // only stored, never read
    // The result is the number of extensions registered for the type: two for XML, one for TEXT,
    // none for PDF. Extensions have to be registered first, as a parser whose type has none is
    // stored nowhere.
    EXPECT_EQ(set_parser_collection_context(c.get(), "XML", parse_one, options), 2);
    EXPECT_EQ(set_parser_collection_context(c.get(), "TEXT", parse_two, nullptr), 1);
    EXPECT_EQ(set_parser_collection_context(c.get(), "PDF", parse_two, nullptr), 0);
    // Counts the extensions that were given a parser, 2 + 1, not the different parsers. The parser
    // tables are indexed by extension number, so gz, whose type got no parser, keeps a null entry.
    EXPECT_EQ(c->nb_parsers, 3);
    EXPECT_EQ(c->parsers[0], parse_one);
    EXPECT_EQ(c->parsers[1], parse_one);
    EXPECT_EQ(c->parser_options[1], options);
    EXPECT_EQ(c->parsers[2], parse_two);
    EXPECT_EQ(c->parsers[3], nullptr);   // a type without a parser

    struct FileCase {
        const char *file;
        int found;
        int32_t index;
        const char *type;
    };
    // What follows the last dot is looked up, or the whole name if it has no dot, and case counts.
    // "news.sgm.xml" gives xml, number 0. In "dir.d/README" the dot of the directory is the last
    // one, so "d/README" is looked up and not found, though "README" alone is.
    static const FileCase kFiles[] = {
        {"a.xml", 1, 0, "XML"},          {"archive.tar.sgm", 1, 1, "XML"}, {"news.sgm.xml", 1, 0, "XML"},
        {"README", 1, 2, "TEXT"},        {"dir.d/README", 0, -1, ""},     {"A.XML", 0, -1, ""},
        {"xml", 1, 0, "XML"},            {"file.", 0, -1, ""},           {"x.gz", 1, 3, "ZIP"},
    };
    d_string *type = init_d_string(10);
    for (const FileCase &f : kFiles) {
        SCOPED_TRACE(f.file);
        // Both outputs are reset for each file, so that a match from the file before cannot pass
        // for this one's result. For a file not found they must still read -1 and "".
        int32_t index = -1;
        strcpy_d_string(type, "");
        EXPECT_EQ(check_file_type_collection_context(&index, type, f.file, c.get()), f.found);
        EXPECT_EQ(index, f.index);
        EXPECT_STREQ(get_buff_d_string(type), f.type);
        // The type text is optional: with null the answer must be the same.
        EXPECT_EQ(check_file_type_collection_context(&index, nullptr, f.file, c.get()), f.found);
    }
    free_d_string(type);
}

// Info fields are cleared together with the directories, the file list, the extensions and the
// parsers, although they too can come from the configuration file. Only the std and bol lines
// remain in the display.
TEST(CollectionContextSettings, ClearEmptiesTheFileSideAndKeepsTypes)
{
    qv_test::ScratchDir dir;
    context_ptr c = load_text(dir, "std:t:a\nbol:b\ninfo:i\n");
    ASSERT_NE(c, nullptr);
    set_dir_collection_context(c.get(), "/d");
    set_file_list_collection_context(c.get(), "/l");
    set_extension_collection_context(c.get(), "xml", "XML");
    set_parser_collection_context(c.get(), "XML", parse_one, nullptr);
    clear_collection_context(c.get());
    EXPECT_EQ(c->nb_dirs, 0);
    EXPECT_EQ(c->nb_extensions, 0);
    EXPECT_EQ(c->nb_parsers, 0);
    EXPECT_EQ(get_nb_info_fields_collection_context(c.get()), 0);
    EXPECT_STREQ(get_buff_d_string(c->file_list), "");
    int32_t index = -1;
    EXPECT_EQ(check_file_type_collection_context(&index, nullptr, "a.xml", c.get()), 0);
    EXPECT_EQ(display_text(c.get()), "std:t:a\nbol:b\n");
    // The parser tables stay, but an extension registered afterwards starts without a parser.
    EXPECT_EQ(set_extension_collection_context(c.get(), "txt", "TEXT"), 1);
    // The new txt extension takes number 0, which xml held with parse_one before the clear.
    // Without a reset of that entry, text files would go to the parser of the old extension.
    EXPECT_EQ(c->parsers[0], nullptr);
    // The result 1 shows that the name itself is forgotten, not just the count: a directory still
    // held would give 0.
    EXPECT_EQ(set_dir_collection_context(c.get(), "/d"), 1);
}

TEST(CollectionContextDisplay, FailingStreamGivesZero)
{
    qv_test::ScratchDir dir;
    context_ptr c = load_text(dir, "std:t:a;DEFAULT=\"x\"\nbol:b\n");
    ASSERT_NE(c, nullptr);
    qv_test::FailingStream stream({.fail_call = 1, .later_calls_fail = true});
    // A stream failure is reported through the result, 0 in place of the 1 that display_text
    // requires.
    EXPECT_EQ(display_collection_context(stream.file(), c.get()), 0);
}

// The hook below captures nothing, so it reaches its text through this function. The text outlives
// a test and has to be cleared before use.
std::string &diag_output()
{
    static std::string text;
    return text;
}

TEST(CollectionContextDisplay, StandardFormGoesThroughTheDiagnosticHook)
{
    qv_test::ScratchDir dir;
    context_ptr c = load_text(dir, "std:t:a,b;DEFAULT=\"x\"\nbol:b;DEFAULT=\"y\"\ninfo:i\n");
    ASSERT_NE(c, nullptr);
    diag_output().clear();
    // The hook is shared by the whole process, so the previous one is kept and put back. No ASSERT
    // stands between the two calls, as leaving early would keep this hook installed for later
    // tests.
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t kind, const char *text, size_t length) {
        // Other kinds of diagnostics are left out. Text is appended by its given length, so output
        // that arrives in several pieces is joined in order.
        if (kind == QV_DIAG_OUTPUT)
            diag_output().append(text, length);
    });
    display_collection_context_std(c.get());
    set_qv_diag_sink(previous);
    EXPECT_EQ(diag_output(), display_text(c.get()));
    // The literal text is needed beside the comparison above, which would also hold if both forms
    // wrote nothing.
    EXPECT_EQ(diag_output(), "std:t:a,b;DEFAULT=\"x\"\nbol:b;DEFAULT=\"y\"\ninfo:i\n");
}

}   // namespace
