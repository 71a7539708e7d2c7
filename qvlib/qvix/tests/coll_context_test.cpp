// Collection configuration: the fields-file lines and their odd forms, the write-back,
// extensions, plug-in assignment, the state-file image and the run-time additions.
#include "qvix/build/coll_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvix/build/preprocessor_plugin.h"
#include "qvtest/qv_test_support.h"

namespace {

// Feeds fields-file text through the collection configuration reader and checks what the getters,
// the write-back, the extension lookup and the image reader make of it. Most tests get a
// configuration from from_text or init_coll_context, then flatten it with type_summary or
// displayed so that a whole result compares as one string. Ownership sits in Context, whose
// deleter calls rm_coll_context. That call only lowers a raised use count, so a test that holds a
// configuration must bring the count back to 0 before its Context ends.
struct ContextFree {
    void operator()(coll_context *c) const { rm_coll_context(c, 0); }
};
using Context = std::unique_ptr<coll_context, ContextFree>;

// Null when the reader refuses the text, for example when it has no std type. The name "fields"
// passed here is the one that error messages quote.
Context from_text(const std::string &text)
{
    FILE *file = qv_test::stream_of(text);
    Context context(read_config_coll_context(file, "fields"));
    fclose(file);
    return context;
}

// The check inside the lambda makes a failed write show up in whichever test asked for the text. A
// temporary configuration may be passed, since it lives until the full expression ends.
std::string displayed(const coll_context *context)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(display_coll_context(f, context, 0), 1); });
}

// Holds the output buffer that getters write into. text() copies the content, so a returned string
// stays valid when the next getter call reuses the buffer.
struct DString {
    d_string *s = init_d_string(16);
    ~DString() { free_d_string(s); }
    std::string text() const { return get_buff_d_string(s); }
};

// One std type as "name:field=default,field=default" for compact comparison.
std::string type_summary(const coll_context *context, int32_t t)
{
    std::string text = get_index_field_coll_context(context, t);
    text += ":";
    // Both buffers serve every field in turn, so the summaries come out right only because a
    // getter replaces the old content instead of appending to it.
    DString field, value;
    for (int32_t j = 0; j < get_nb_std_fields_in_type_coll_context(context, t); j++) {
        EXPECT_EQ(get_std_field_in_type_coll_context(field.s, context, t, j), 1);
        text += (j > 0 ? "," : "") + field.text();
        // A field without a default answers 0 and gets no equals sign, which keeps "a" apart from
        // a field with a default text.
        if (get_default_text_for_type_coll_context(value.s, context, t, j))
            text += "=" + value.text();
    }
    return text;
}

struct TypeCase {
    const char *what;
    std::string line;
    std::string want;
};

TEST(CollContextFields, StdAndTqxLinesGiveTypesFieldsAndDefaults)
{
    // A semicolon has two meanings in a std line. Followed by DEFAULT= it gives a default to the
    // field just before it, otherwise it separates fields: "a;b,c;DEFAULT="x"" gives a, b and c,
    // with x on c alone. A line without its second colon still makes a type, with an empty name
    // and no fields, hence the bare ":".
    const TypeCase cases[] = {
        {"two fields, the first with a default", "std:title:title;DEFAULT=\"untitled\",headline", "title:title=untitled,headline"},
        {"nothing after the colon", "std:body:", "body:"},
        {"no second colon", "std:body", ":"},
        {"trailing comma", "std:t:a,", "t:a"},
        {"empty field between commas", "std:t:a,,b", "t:a,,b"},
        {"default running to the end of the line", "std:t:a;DEFAULT=\"open", "t:a=open"},
        {"a semicolon without a default is a separator", "std:t:a;b,c;DEFAULT=\"x\"", "t:a,b,c=x"},
        {"default of a later field", "std:t:a,b;DEFAULT=\"two\",c", "t:a,b=two,c"},
        {"carriage return stripped", "std:t:a;DEFAULT=\"d\"\r", "t:a=d"},
        {"tqx takes semicolons and commas, no defaults", "tqx:lines:l1;l2,l3", "lines:l1,l2,l3"},
    };
    for (const TypeCase &c : cases) {
        // Each of the ten lines is parsed twice. In the second pass the carriage return of its
        // case is the very last character of the text.
        for (const char *end : {"\n", ""}) {   // the last line may lack its line end
            Context context = from_text(c.line + end);
            ASSERT_NE(context, nullptr) << c.what;
            // Stops the test before std_types[0] is indexed on an empty table.
            ASSERT_EQ(get_nb_index_field_coll_context(context.get()), 1) << c.what;
            EXPECT_EQ(type_summary(context.get(), 0), c.want) << c.what;
            // rfind with position 0 matches only at the start of the line, so line_type must be 1
            // for tqx lines and 0 for std lines.
            EXPECT_EQ(context->std_types[0].line_type, c.line.rfind("tqx:", 0) == 0) << c.what;
        }
    }
}

TEST(CollContextFields, ExampleFileLoadsEveryKindOfLine)
{
    Context context(load_config_coll_context(
        qv_test::source_path("qvlib/qvix/tests/testdata/fields_example.txt").c_str()));
    ASSERT_NE(context, nullptr);
    const coll_context *c = context.get();
    ASSERT_EQ(get_nb_index_field_coll_context(c), 3);
    EXPECT_EQ(type_summary(c, 0), "title:title=untitled,headline");
    EXPECT_EQ(type_summary(c, 1), "body:body,text,abstract");
    EXPECT_EQ(type_summary(c, 2), "line:l1,l2,l3");
    EXPECT_EQ(is_wildcard_field_coll_context(c, 0), 0);
    // Type 1 is body, the one marked as wildcard. With three types, 3 is the first index past the
    // end, and it answers 0 just as -1 does.
    EXPECT_EQ(is_wildcard_field_coll_context(c, 1), 1);
    EXPECT_EQ(is_wildcard_field_coll_context(c, 3), 0);
    EXPECT_EQ(is_wildcard_field_coll_context(c, -1), 0);
    EXPECT_EQ(c->wildcard_type_count, 1);

    DString text;
    ASSERT_EQ(get_nb_bln_fields_coll_context(c), 2);
    EXPECT_STREQ(get_bln_field_coll_context(c, 0), "lang");
    EXPECT_EQ(get_default_text_for_bln_field_coll_context(text.s, c, 0), 1);
    EXPECT_EQ(text.text(), "en");
    // Field 1 exists but has no default, while field 2 lies past the two fields. Both answer 0, so
    // a caller cannot tell the cases apart by the result.
    EXPECT_EQ(get_default_text_for_bln_field_coll_context(text.s, c, 1), 0);
    EXPECT_EQ(get_default_text_for_bln_field_coll_context(text.s, c, 2), 0);
    ASSERT_EQ(get_nb_info_field_coll_context(c), 2);
    EXPECT_EQ(get_default_text_for_info_field_coll_context(text.s, c, 0), 1);
    EXPECT_EQ(text.text(), "none");
    EXPECT_EQ(get_default_text_for_info_field_coll_context(text.s, c, 1), 0);
    EXPECT_EQ(c->int_fields, std::vector<std::string>{"year"});
    EXPECT_EQ(c->url_field, "link");
    EXPECT_EQ(c->date_field, "published");
    EXPECT_EQ(c->to_date_field, "expires");
    // Naming the to_date_field leaves the to_date flag at 0; the two are set independently.
    EXPECT_EQ(c->to_date, 0);
    EXPECT_EQ(has_auth_coll_context(c), 1);
    EXPECT_EQ(c->type_names.count("body"), 1u);
    EXPECT_EQ(c->boolean_names.count("site"), 1u);
    EXPECT_EQ(c->info_names.count("author"), 1u);
    // Out-of-range questions answer nothing rather than read past the tables.
    EXPECT_STREQ(get_index_field_coll_context(c, 9), "");
    // Type 0 has fields 0 and 1, so 2 is the first index past its end. The next two calls try a
    // type that does not exist and a negative field index.
    EXPECT_EQ(get_std_field_in_type_coll_context(text.s, c, 0, 2), 0);
    EXPECT_EQ(get_std_field_in_type_coll_context(text.s, c, 7, 0), 0);
    EXPECT_EQ(get_default_text_for_type_coll_context(text.s, c, 0, -1), 0);
}

TEST(CollContextFields, WildcardCountsOnlyForATypeDeclaredAbove)
{
    // A wildcard line is resolved when it is read. Here body is still unknown at that point, so
    // the mark is lost and the later std line does not revive it.
    Context before = from_text("wildcard:body\nstd:body:body\n");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(is_wildcard_field_coll_context(before.get(), 0), 0);
    EXPECT_EQ(before->wildcard_type_count, 0);
    // Three wildcard lines give a count of 1: the second finds body already marked, and the third
    // names no declared type.
    Context twice = from_text("std:a:a\nstd:body:body\nwildcard:body\nwildcard:body\nwildcard:none\n");
    EXPECT_EQ(is_wildcard_field_coll_context(twice.get(), 1), 1);
    EXPECT_EQ(twice->wildcard_type_count, 1);
}

TEST(CollContextFields, DisplayWritesTheLinesBack)
{
    const std::string lines = "std:title:title;DEFAULT=\"untitled\",headline\nbol:lang\n";
    EXPECT_EQ(displayed(from_text(lines).get()), lines);
    // The write-back is narrower than the input. The tqx line returns as a std line with commas,
    // and the wildcard, int, date and todate lines are not written at all.
    Context full = from_text("std:a:x,y;DEFAULT=\"d\"\ntqx:t:p;q\nwildcard:a\nint:n\ndate:d\ntodate:e\n"
                             "bol:lang;DEFAULT=\"en\"\ninfo:i;DEFAULT=\"z\"\ninfo:j\nurl:u\nauthtype:at\nauth:au\n");
    EXPECT_EQ(displayed(full.get()), "std:a:x,y;DEFAULT=\"d\"\nstd:t:p,q\nbol:lang;DEFAULT=\"en\"\ninfo:i;DEFAULT=\"z\"\n"
                                     "info:j\nurl:u\nauthtype:at\nauth:au\n");
    // What is written reads back to the same configuration.
    EXPECT_EQ(displayed(from_text(displayed(full.get())).get()), displayed(full.get()));
}

TEST(CollContextFields, UnopenableAndTypelessFilesAreRefused)
{
    // Must exist before the first failing call, since the messages are read back from it
    // afterwards.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_config_coll_context("/nonexistent/dir/fields"), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open /nonexistent/dir/fields.");
    // No std type would leave every collection dividing its fields among none.
    for (const char *text : {"", "\n\n", "# only a comment\nbol:lang\n"}) {
        // The last text shows that a bol line alone is not enough: without a std type the reader
        // gives no configuration at all.
        EXPECT_EQ(from_text(text), nullptr) << text;
        EXPECT_EQ(errors.last(), "No std type in the fields file fields.") << text;
    }
}

TEST(CollContextExtensions, RegisteringAndLookingUpExtensions)
{
    Context context(init_coll_context());
    coll_context *c = context.get();
    set_extension_coll_context(c, "xml", "html");
    set_extension_coll_context(c, "txt", "text");
    // The repeated xml takes no slot, so the indexes run xml 0, txt 1, README 2 and gz 3, as the
    // table below expects.
    set_extension_coll_context(c, "xml", "other");   // already registered: unchanged
    set_extension_coll_context(c, "README", "text");
    set_extension_coll_context(c, "gz", "zipped");
    struct Case {
        const char *name;
        int found;
        int32_t index;
        const char *type;
    };
    // Only the part after the last dot counts, so "report.tar.gz" is found as gz and "a.xml.bak"
    // is not found. A name without a dot is looked up whole, which is why "README" and even "xml"
    // match. Case matters, and nothing after the final dot is a miss.
    const Case cases[] = {
        {"a.xml", 1, 0, "html"}, {"notes.txt", 1, 1, "text"},       {"README", 1, 2, "text"},
        {"report.tar.gz", 1, 3, "zipped"}, {"a.XML", 0, -1, ""},    {"xml", 1, 0, "html"},
        {"a.xml.bak", 0, -1, ""}, {"noext", 0, -1, ""},             {"trailing.", 0, -1, ""},
    };
    DString type;
    for (const Case &k : cases) {
        int32_t index = -1;
        EXPECT_EQ(check_file_type_coll_context(&index, type.s, k.name, c), k.found) << k.name;
        EXPECT_EQ(index, k.index) << k.name;
        // The type buffer is shared by all rows and may still hold an earlier answer, so it is
        // compared only after a hit.
        if (k.found) {
            EXPECT_EQ(type.text(), k.type) << k.name;
        }
    }
    // The parser is compared by address and not called, so the address of a local int is enough.
    // Setting it by type reaches both text extensions, txt and README, which gives a count of 2
    // and leaves xml alone.
    int parser = 0;
    set_parser_coll_context(c, "text", &parser, nullptr);
    EXPECT_EQ(c->parser_count, 2);
    EXPECT_EQ(c->extensions[1].parser, &parser);
    EXPECT_EQ(c->extensions[0].parser, nullptr);

    // Registering "all" replaces the four earlier entries with a single one that matches every
    // name, with or without an extension. The lookups below also show that the type buffer may be
    // null.
    set_extension_coll_context(c, "all", "text");
    ASSERT_EQ(c->extensions.size(), 1u);
    for (const char *name : {"a.xml", "README", "x.anything"}) {
        int32_t index = -1;
        EXPECT_EQ(check_file_type_coll_context(&index, nullptr, name, c), 1) << name;
        EXPECT_EQ(index, 0) << name;
    }
}

TEST(CollContextExtensions, PluginsTakeTheirExtensionsAndTheLastDefinitionWins)
{
    const std::string command = "perl " + qv_test::source_path("qvlib/qvix/tests/testdata/upper_plugin.pl");
    Context context(init_coll_context());
    coll_context *c = context.get();
    set_extension_coll_context(c, "xml", "html");
    // The extension xml is already registered and keeps its slot, while doc is new and is appended
    // with an empty type.
    add_preprocessor_plugin_coll_context(c, {"xml", "doc"}, command.c_str());
    add_preprocessor_plugin_coll_context(c, {"doc"}, command.c_str());
    ASSERT_EQ(c->plugins.size(), 2u);
    ASSERT_EQ(c->extensions.size(), 2u);
    EXPECT_EQ(c->extensions[0].plugin, c->plugins[0]);
    EXPECT_EQ(c->extensions[1].name, "doc");
    EXPECT_EQ(c->extensions[1].type, "");
    EXPECT_EQ(c->extensions[1].plugin, c->plugins[1]);
    // Counts assignments, not extensions: xml and doc from the first plug-in plus doc again from
    // the second make 3, although only two extensions exist.
    EXPECT_EQ(c->plugin_assignment_count, 3);
    DString out;
    d_string *content = strdup_d_string("memo");
    EXPECT_EQ(apply_rux_doc_preprocessor_plugin(c->extensions[1].plugin, "doc", content, out.s), 7);
    EXPECT_EQ(out.text(), "doc:MEMO");
    free_d_string(content);
}

TEST(CollContextExtensionsDeathTest, PluginThatCannotStartEndsTheProcess)
{
    // This style runs the test program afresh for the child process instead of continuing in a
    // plain fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            coll_context *c = init_coll_context();
            add_preprocessor_plugin_coll_context(c, {"doc"}, "/nonexistent/converter -x");
        },
        testing::ExitedWithCode(1), "Cannot launch document preprocessor plugin \"/nonexistent/converter -x\"\\.");
}

TEST(CollContextImage, StdTypesAndIntFieldsRoundTrip)
{
    // The type with the empty name sits in the middle on purpose: the image must keep it, or body
    // would move from index 2 to 1. The bol line is there to show that Boolean fields are not
    // carried.
    Context context = from_text("std:title:title\nstd::x\nstd:body:body\nint:year\nint:rank\nbol:b\n");
    const std::string image = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_coll_context(f, context.get()), 1); });
    Context back(qv_test::read_from_bytes(image, [](FILE *f) { return read_coll_context(f); }));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(get_nb_index_field_coll_context(back.get()), 3);
    EXPECT_STREQ(get_index_field_coll_context(back.get(), 1), "");
    EXPECT_STREQ(get_index_field_coll_context(back.get(), 2), "body");
    EXPECT_EQ(back->int_fields, (std::vector<std::string>{"year", "rank"}));
    EXPECT_EQ(get_nb_bln_fields_coll_context(back.get()), 0);
    EXPECT_EQ(back->date_field, "pdate");
    EXPECT_EQ(back->max_info_size, 200);
    // The image opens with the std type count as a four-byte number, and the altered count below
    // relies on that place.
    EXPECT_EQ(image.substr(0, 4), qv_test::le32(3));

    qv_test::ErrorRecorder errors;
    // The cuts leave nothing, part of the leading count, part of what follows it, and everything
    // but the last byte. Each must give null instead of a half-filled configuration.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, image.size() - 1}) {
        EXPECT_EQ(qv_test::read_from_bytes(image.substr(0, cut), [](FILE *f) { return read_coll_context(f); }), nullptr)
            << cut;
    }
    // A count that disagrees with its list is refused.
    std::string wrong = image;
    // The list still holds three names while the count now says 2, so the reader has to compare
    // the two to notice.
    wrong.replace(0, 4, qv_test::le32(2));
    EXPECT_EQ(qv_test::read_from_bytes(wrong, [](FILE *f) { return read_coll_context(f); }), nullptr);
    EXPECT_TRUE(errors.any_contains("Broken collection configuration image."));
}

TEST(CollContextRunTime, AdditionsClearAndUseCount)
{
    Context context = from_text("std:body:body\nbol:lang\ninfo:i\nint:n\nurl:u\ndate:d\n");
    coll_context *c = context.get();
    // A name that is already a type is ignored, and so is the second "extra". A type added this
    // way gets one field with its own name, hence "extra:extra".
    add_standard_field_coll_context(c, "body");
    add_standard_field_coll_context(c, "extra");
    add_standard_field_coll_context(c, "extra");
    ASSERT_EQ(get_nb_index_field_coll_context(c), 2);
    EXPECT_EQ(type_summary(c, 1), "extra:extra");
    add_boolean_field_coll_context(c, "lang");
    add_boolean_field_coll_context(c, "topic");
    add_info_field_coll_context(c, "i");
    add_info_field_coll_context(c, "j");
    EXPECT_EQ(get_nb_bln_fields_coll_context(c), 2);
    EXPECT_EQ(get_nb_info_field_coll_context(c), 2);
    EXPECT_EQ(c->boolean_names.count("topic"), 1u);
    set_dir_coll_context(c, "/d");
    // Adding the same directory twice leaves one entry.
    set_dir_coll_context(c, "/d");
    EXPECT_EQ(c->directories.size(), 1u);

    // Clearing is partial: std types and Boolean fields stay, including those added at run time,
    // while info fields, directories and the url field are emptied. The date field goes from "d"
    // back to its default "pdate".
    clear_coll_context(c);
    EXPECT_EQ(get_nb_index_field_coll_context(c), 2);
    EXPECT_EQ(get_nb_bln_fields_coll_context(c), 2);
    EXPECT_EQ(get_nb_info_field_coll_context(c), 0);
    EXPECT_TRUE(c->directories.empty());
    EXPECT_EQ(c->url_field, "");
    EXPECT_EQ(c->date_field, "pdate");

    // A held configuration survives one release.
    c->use_count = 1;
    // With a count of 1 this call only lowers it to 0 and frees nothing, so c may still be read.
    // The Context deleter then does the real release.
    rm_coll_context(c, 0);
    EXPECT_EQ(c->use_count, 0);
    EXPECT_EQ(get_nb_index_field_coll_context(c), 2);
}

}  // namespace

namespace {

// Both writers answer 0 at whichever write call fails, and 1 with the same bytes otherwise.
TEST(CollContextImage, WritersReportEveryFailingWrite)
{
    Context context = from_text("std:title:title;DEFAULT=\"untitled\",headline\nint:year\nbol:lang\nurl:u\n");
    using writer = int (*)(FILE *, const coll_context *);
    // The lambda fixes the last argument of display_coll_context so that both writers fit one
    // function pointer type. It must stay without captures to convert to that type.
    const writer writers[] = {write_coll_context,
                              [](FILE *f, const coll_context *c) { return display_coll_context(f, c, 0); }};
    for (writer write : writers) {
        const std::string good = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write(f, context.get()), 1); });
        // Has no upper bound by design. Each pass fails the next write call, and the loop ends at
        // the first number beyond the calls a writer makes: with five calls, passes 1 to 5 must
        // answer 0 and pass 6 runs through untouched.
        for (uint64_t call = 1;; call++) {
            qv_test::FailingStream stream({.fail_call = call});
            const int result = write(stream.file(), context.get());
            if (!stream.faulted()) {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(stream.bytes(), good);
                // Ending at call 1 would mean that no write was ever refused, and the loop would
                // have proved nothing.
                EXPECT_GT(call, 1u);   // at least one write call was refused
                break;
            }
            EXPECT_EQ(result, 0) << "write call " << call;
        }
    }
}

}  // namespace
