// The index builder: its option table, the per-field-document bookkeeping, delete marks, the
// collections it opens, and the incremental build over documents under construction.
#include "qvix/build/rux_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/flatsite_coll.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_coll.h"
#include "qvix/build/rux_doc.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_posting.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/spaced_primes.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/character_normalizer.h"
#include "zade/at_val.h"
#include "zade/hash_long.h"

namespace {

using builder_test::Builder;
using builder_test::Doc;
using builder_test::Loader;
using builder_test::Source;
using builder_test::xml_doc;
using qv_test::bytes_of_file;
using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// Owns an option map for one call. The destructor frees the map, so whatever a builder takes from
// it has to be copied or converted while the map is alive; the tests read those values after it is
// gone.
struct Options {
    at_val *map = init_at_val();
    Options(std::initializer_list<std::pair<std::string, std::string>> pairs)
    {
        for (const auto &[k, v] : pairs)
            set_info_at_val(map, k.c_str(), v.c_str());
    }
    ~Options() { rm_at_val(map, 0); }
};

// Common ground for the tests below. GoogleTest constructs a new fixture for each test, so each
// has its own scratch directory and its own field file, and no index or list written by one test
// is seen by another.
class RuxBuilder : public testing::Test {
  protected:
    void SetUp() override
    {
        // SetUp runs before each test within one process, so the registration is repeated many
        // times and has to answer 1 on the repeats too, not just on the first call.
        ASSERT_EQ(register_qvltk_kinds(), 1);
        fields_ = dir_.write("fields", builder_test::kFields);
    }
    // Goes through the same entry point as a command line: options in, builder or null out. The
    // map lives until the return value has been made, then goes with the local Options object. A
    // refused option set gives a Builder that compares equal to nullptr, which the refusal tests
    // rely on.
    Builder make(std::initializer_list<std::pair<std::string, std::string>> pairs)
    {
        Options options(pairs);
        return Builder(make_rux_builder(nullptr, options.map));
    }
    ScratchDir dir_;
    std::string fields_;
};

// ---------------------------------------------------------------- option table

TEST_F(RuxBuilder, OptionsSetTheBuilderAndItsConfiguration)
{
    // The values are picked to show how text becomes numbers. "2abc" gives 2 because reading stops
    // at the first non-digit, "x1" gives 0 because no digit leads, and 8589934592 is 2 to the
    // power 33, which would be lost in a 32-bit field.
    Builder b = make({{"-fields", fields_},
                      {"-prefix", dir_.at("sub/dir/ix")},
                      {"-chunk_size", "5000"},
                      {"-ctx", "2abc"},
                      {"-ccd", "x1"},
                      {"-log_level", "3"},
                      {"-log_prefix", "lp"},
                      {"-max_index_size_byte_count", "8589934592"},
                      {"-max_info", "50"},
                      {"-save_nb_doc_terms", "1"},
                      {"-x_coord_field", "lon"},
                      {"-int_sorter", "rank"},
                      {"-tbs_port", "7000"}});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->columns->budget, 5000u);
    EXPECT_EQ(b->context_level, 2);   // leading digits only
    EXPECT_EQ(b->concordance_level, 0);
    EXPECT_EQ(b->log_level, 3);
    EXPECT_STREQ(get_buff_d_string(b->log_prefix), "lp");
    EXPECT_EQ(b->max_index_size_bytes, 8589934592LL);
    EXPECT_EQ(b->save_nb_doc_terms, 1);
    // Naming the x coordinate field is enough to turn coordinates on; no y field is given here.
    EXPECT_EQ(b->has_coords, 1);
    EXPECT_EQ(b->tbs_port, 7000);
    // No option above mentions merge, so 100 is the value the builder has by default.
    EXPECT_EQ(b->merge, 100);
    // The prefix is held twice, by the builder and by its columns, and both copies have to name
    // the same place.
    EXPECT_STREQ(get_prefix_rux_builder(b.get()), dir_.at("sub/dir/ix").c_str());
    EXPECT_STREQ(get_buff_d_string(b->columns->prefix), dir_.at("sub/dir/ix").c_str());
    ASSERT_NE(b->configuration, nullptr);
    EXPECT_EQ(b->configuration->max_info_size, 50);
    EXPECT_EQ(b->configuration->x_coord_field, "lon");
    // The sorter's field name is kept with an equals sign added, "rank" becoming "rank=", the
    // key=value form that the info text of a document has (see "i=1" in FakeDoc).
    EXPECT_EQ(b->configuration->sort_field, "rank=");
    EXPECT_NE(b->configuration->int_sorter, nullptr);
    EXPECT_NE(b->alph, nullptr);
    // The directories on the prefix's path exist once the prefix is set.
    FILE *probe = fopen(dir_.at("sub/dir/probe").c_str(), "w");
    // Opening a file for writing does not create directories, so this succeeds only if sub/dir was
    // already made.
    EXPECT_NE(probe, nullptr);
    if (probe != nullptr)
        fclose(probe);
    // A configuration naming no source means the build reads none.
    EXPECT_EQ(b->no_source, 1);
    // Std fields are numbered from 0 in a table of two here, so "body" is 1. An unknown name gets
    // a marker value and not an error.
    EXPECT_EQ(get_std_field_id_rux_builder(b.get(), "body"), 1);
    EXPECT_EQ(get_std_field_id_rux_builder(b.get(), "none"), RUX_BUILDER_NO_STD_FIELD);
    EXPECT_EQ(get_nb_std_fields_rux_builder(b.get()), 2);
}

// A state file that is not there is no failure: the caller gets an empty builder, and the chunk
// size still applies to it. With no field file given there is no configuration, so code that uses
// b->configuration has to allow for null.
TEST_F(RuxBuilder, UnreadableStateFileGivesAFreshBuilderWithTheChunkSize)
{
    Builder b = make({{"-builder", dir_.at("missing.bdr")}, {"-chunk_size", "777"}});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->columns->budget, 777u);
    EXPECT_EQ(b->nb_vdocs, 0);
    EXPECT_EQ(b->configuration, nullptr);
    // Contrast with the option table test: the flag is 1 there, where a configuration exists and
    // names no source, and stays 0 here, where there is no configuration at all.
    EXPECT_EQ(b->no_source, 0);
}

// Giving a flatsite file changes the defaults as well as the source. The date field becomes empty
// unless -date_field names one, and to_date is 1 only in the builder that was given
// -to_date_field. The flatsite counts as a source, so no_source stays 0.
TEST_F(RuxBuilder, FlatsiteOptionsReplaceTheDateField)
{
    Builder without = make({{"-fields", fields_}, {"-flatsite", "f.flat"}, {"-doc_start", "S"}});
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(without->configuration->flatsite_file, "f.flat");
    EXPECT_EQ(without->configuration->doc_start, "S");
    EXPECT_EQ(without->configuration->date_field, "");   // not the default "pdate"
    EXPECT_EQ(without->configuration->to_date, 0);
    EXPECT_EQ(without->no_source, 0);
    Builder with = make({{"-fields", fields_}, {"-flatsite", "f.flat"}, {"-date_field", "d"}, {"-to_date_field", "e"}});
    EXPECT_EQ(with->configuration->date_field, "d");
    EXPECT_EQ(with->configuration->to_date, 1);
}

// Extension pairs: each registered; a known type gets its parser, an unknown one none; -port
// adds xml; a word without its type is refused.
TEST_F(RuxBuilder, ExtensionPairs)
{
    // The option string is cut at single blanks and read two words at a time. "a txt  txt" cuts
    // into "a", "txt", "" and "txt", giving the pairs (a, txt) and ("", txt), hence the registered
    // empty extension. The type "word" is unknown, yet "doc" is still registered, only without a
    // parser.
    const struct {
        const char *ext;
        bool port;
        std::vector<std::pair<std::string, bool>> registered;   // extension, has a parser
    } cases[] = {
        {"xml xml html html", false, {{"xml", true}, {"html", true}}},
        {"doc word", false, {{"doc", false}}},
        {"txt txt", true, {{"txt", true}, {"xml", true}}},
        {"a txt  txt", false, {{"a", true}, {"", true}}},   // two blanks: an empty extension
    };
    for (const auto &c : cases) {
        Builder b = c.port ? make({{"-fields", fields_}, {"-port", "9"}, {"-ext", c.ext}})
                           : make({{"-fields", fields_}, {"-ext", c.ext}});
        ASSERT_NE(b, nullptr) << c.ext;
        const coll_context *conf = b->configuration;
        ASSERT_EQ(conf->extensions.size(), c.registered.size()) << c.ext;
        // The search goes by name, so the order in which extensions are registered is left free;
        // the size check before it rules out extras.
        for (const auto &[name, parsed] : c.registered) {
            bool found = false;
            for (const coll_extension &e : conf->extensions)
                if (e.name == name) {
                    found = true;
                    EXPECT_EQ(e.parser != nullptr, parsed) << c.ext << ": " << name;
                }
            EXPECT_TRUE(found) << c.ext << ": " << name;
        }
        // One option entry is counted for each registered extension, including one without a
        // parser and the xml that -port adds.
        EXPECT_EQ(b->nb_xml_options, static_cast<int32_t>(c.registered.size())) << c.ext;
    }
    ErrorRecorder errors;
    // One word makes half a pair. The whole builder is refused, not just the extension, and the
    // reason goes to the error channel.
    EXPECT_EQ(make({{"-fields", fields_}, {"-ext", "xml"}}), nullptr);
    EXPECT_EQ(errors.last(), "can't parse the extension/type\n");
}

// A normalizer that was asked for by name and cannot be loaded stops the construction: the result
// is null, where a missing state file still gives a builder.
TEST_F(RuxBuilder, UnloadableCharacterNormalizerIsRefused)
{
    // The normalizer is global to the process, so the test starts from none instead of from what
    // an earlier test may have set.
    set_global_character_normalizer(nullptr);
    ErrorRecorder errors;
    EXPECT_EQ(make({{"-character_normalizer", dir_.at("none.cn")}}), nullptr);
    EXPECT_EQ(errors.last(), "Error:  Cannot load character normalizer \"" + dir_.at("none.cn") + "\".\n");
}

// ---------------------------------------------------------------- field documents

// A minimal document: URL, type and nothing else.
struct FakeDoc {
    const char *url;
    int32_t type;
    doc_o o;
    FakeDoc(const char *u, int32_t t) : url(u), type(t)
    {
        // The interface is a table of plain function pointers, so the lambdas capture nothing and
        // find their data through object. That pointer is the address of this very FakeDoc: a
        // copied FakeDoc would still answer with the data of the one it was copied from, so the
        // tests use each in place.
        o.object = this;
        o.getUrl = [](doc_o *d) { return static_cast<FakeDoc *>(d->object)->url; };
        o.getType = [](doc_o *d) { return static_cast<FakeDoc *>(d->object)->type; };
        // Four characters, five bytes with the closing zero; the info length checked further down
        // rests on this.
        o.getInfo = [](doc_o *) { return "i=1\n"; };
        o.getDate = [](doc_o *) { return int32_t{20240101}; };
    }
};

// All documents share one array of Boolean ids, with bool_terms_length as its end mark. The ids of
// a document are appended raw, then its run is sorted and its duplicates are dropped in place,
// which pulls the end mark back before the next document appends.
TEST_F(RuxBuilder, BooleanRunsAreSortedAndUniquePerDocument)
{
    Builder b(init_rux_builder(0));
    // Traced through: {7, 3, 7, 5} moves the end mark to 4 and sorting leaves 3, 5, 7 with the
    // mark at 3. The run {4} takes it to 4, the empty run leaves it at 4, and {-1, 2, -1} ends at
    // 6. Negative ids sort before positive ones, so they are compared as signed numbers.
    const struct {
        std::vector<int32_t> ids, sorted;
    } runs[] = {{{7, 3, 7, 5}, {3, 5, 7}}, {{4}, {4}}, {{}, {}}, {{-1, 2, -1}, {-1, 2}}};
    int32_t f = 0;
    std::vector<int32_t> expected;
    for (const auto &r : runs) {
        FakeDoc doc("u", 0);
        // The document has to be registered before its ids are appended, and its run sorted before
        // the next one is registered; each run is delimited by where the neighbouring ones begin
        // and end.
        update_docs_info_rux_builder(b.get(), f, &doc.o);
        for (int32_t id : r.ids)
            set_at_dl_tab(b->bool_terms, static_cast<uint32_t>(b->bool_terms_length++), id);
        sort_bool_terms_rux_builder(b.get(), f, &doc.o);
        expected.insert(expected.end(), r.sorted.begin(), r.sorted.end());
        f++;
    }
    ASSERT_EQ(b->bool_terms_length, static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_EQ(get_at_dl_tab(b->bool_terms, static_cast<uint32_t>(i)), expected[i]) << i;
    EXPECT_EQ(get_at_dl_tab(b->bool_starts, 3), 4);   // the empty run starts where it ends
}

// Three std types with text make three consecutive field documents of one virtual
// document; only the first carries the URL, info and date.
TEST_F(RuxBuilder, FieldDocumentsOfOneVirtualDocument)
{
    Builder b(init_rux_builder(0));
    // An empty URL and a null URL mean the same thing here: the field document continues the
    // virtual document opened before it. Only a real URL opens a new one, so four field documents
    // give two virtual ones.
    FakeDoc first("http://a", 0), second("", 1), third(nullptr, 2), next("http://b", 0);
    int32_t f = 0;
    for (FakeDoc *d : {&first, &second, &third, &next})
        update_docs_info_rux_builder(b.get(), f++, &d->o);
    EXPECT_EQ(b->nb_vdocs, 2);
    const int32_t owners[] = {0, 0, 0, 1}, types[] = {0, 1, 2, 0};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(get_at_dl_tab(b->vdoc_of_field_doc, i), owners[i]) << i;
        EXPECT_EQ(get_at_dl_tab(b->std_type_of_field_doc, i), types[i]) << i;
    }
    // The second virtual document begins at field document 3, since 0, 1 and 2 belong to the
    // first.
    EXPECT_EQ(get_at_dl_tab(b->first_field_docs, 1), 3);
    EXPECT_STREQ(get_buff_d_string(b->urls) + get_at_dl_tab(b->url_offsets, 1), "http://b");
    // Two URLs of 8 characters plus a zero each make 18.
    EXPECT_EQ(b->urls_length, 18);   // each URL with its zero byte
    // Every FakeDoc offers an info text, so 20 bytes would mean that the continuing field
    // documents had theirs stored as well. 10 is two virtual documents at 5 bytes each.
    EXPECT_EQ(b->infos_length, 10);
    EXPECT_EQ(get_at_dl_tab(b->dates, 0), 20240101);
}

// Documents given one by one after the per-document tables were put away (as pass 2 does)
// join those already held: the tables come back before they are written to.
TEST_F(RuxBuilder, DocumentsAddedWhileTheTablesAreAwayJoinThoseHeld)
{
    Builder b(init_rux_builder(0));
    FakeDoc first("http://a", 0), second("http://b", 0), third("http://c", 0);
    update_docs_info_rux_builder(b.get(), 0, &first.o);
    sort_bool_terms_rux_builder(b.get(), 0, &first.o);
    update_docs_info_rux_builder(b.get(), 1, &second.o);
    // Once put away, the tables are null pointers. Either of the two per-document calls may be the
    // next to come, so both are tried: first the Boolean sort of document 1, then, after a second
    // put-away, the registration of document 2.
    ASSERT_EQ(put_away_doc_tables_rux_builder(b.get()), 1);
    ASSERT_EQ(b->url_offsets, nullptr);
    sort_bool_terms_rux_builder(b.get(), 1, &second.o);
    ASSERT_EQ(put_away_doc_tables_rux_builder(b.get()), 1);
    update_docs_info_rux_builder(b.get(), 2, &third.o);
    ASSERT_EQ(b->nb_vdocs, 3);
    const char *urls[] = {"http://a", "http://b", "http://c"};
    for (uint32_t v = 0; v < 3; v++) {
        EXPECT_STREQ(get_url_rux_builder(b.get(), v), urls[v]) << v;
        EXPECT_STREQ(get_info_rux_builder(b.get(), v), "i=1\n") << v;
        // Read straight from the table, which works because the last registration has brought it
        // back into memory.
        EXPECT_EQ(get_at_dl_tab(b->vdoc_of_field_doc, v), static_cast<int32_t>(v)) << v;
    }
}

// ---------------------------------------------------------------- delete marks

TEST_F(RuxBuilder, DeleteMarksAndTheirList)
{
    Builder b(init_rux_builder(0));
    std::vector<std::string> urls;
    for (int d = 0; d < 12; d++)
        urls.push_back("http://x/" + std::to_string(d));
    int32_t f = 0;
    for (const std::string &u : urls) {
        FakeDoc doc(u.c_str(), 0);
        update_docs_info_rux_builder(b.get(), f++, &doc.o);
    }
    // The list mixes what has to be tolerated: a carriage return at the end of a line, a blank
    // line, a URL no document has, and URLs out of document order.
    const std::string list = dir_.write("del.txt", "http://x/9\r\n\nhttp://nowhere\nhttp://x/2\n");
    delete_document_from_file_list_rux_builder(b.get(), list.c_str());
    // The marks reach only as far as the highest marked document: 9 gives a length of 10 although
    // 12 documents are held. A reader has to treat documents beyond the length as not marked, and
    // must not index the buffer there.
    EXPECT_EQ(b->delete_marks_length, 10);
    for (int d = 0; d < 10; d++)
        EXPECT_EQ(b->delete_marks->buff[d] == '1', d == 2 || d == 9) << d;
    EXPECT_EQ(create_delete_document_file_list_rux_builder(b.get(), dir_.at("out.txt").c_str()), 0);
    // Written by walking the marks, so the order is that of the documents and not of the list read
    // in: 2 comes before 9, with plain line feeds.
    EXPECT_EQ(bytes_of_file(dir_.at("out.txt")), "http://x/2\nhttp://x/9\n");
    // A list that cannot be opened marks nothing; one that cannot be created is not written.
    delete_document_from_file_list_rux_builder(b.get(), dir_.at("missing").c_str());
    EXPECT_EQ(b->delete_marks_length, 10);
    // The answer is 0 here as it was for the list that was written, so a caller cannot tell the
    // two apart by it.
    EXPECT_EQ(create_delete_document_file_list_rux_builder(b.get(), dir_.at("no/dir/out").c_str()), 0);
}

// ---------------------------------------------------------------- collections

// Walks the builder's collection: (URL, type) per field document.
std::vector<std::pair<std::string, int32_t>> walk(rux_builder *b)
{
    // The null check returns by hand because GoogleTest's ASSERT macros can only be used in
    // functions returning void.
    std::vector<std::pair<std::string, int32_t>> units;
    coll_o *coll = get_coll_o_rux_builder(b);
    EXPECT_NE(coll, nullptr);
    if (coll == nullptr)
        return units;
    // One document object serves the whole walk and is refilled by each step, so URL and type are
    // copied out before moving on. It is given back to the collection before the collection itself
    // is released.
    doc_o *doc = coll->initDoc_o(coll);
    for (doc_o *d = coll->firstDoc(coll, doc); d != nullptr; d = coll->nextDoc(coll, doc))
        units.push_back({d->getUrl(d), d->getType(d)});
    coll->rmDocO(coll, doc);
    coll->rmO(coll, 0);
    return units;
}

using Units = std::vector<std::pair<std::string, int32_t>>;

// Empty types are passed over, a document of no text is no field document, and an
// unparsable or unregistered document is skipped without stopping the walk.
TEST_F(RuxBuilder, MemoryCollectionSkipsWhatItCannotRead)
{
    Builder b = builder_test::make_builder(dir_.at("ix"));
    builder_test::set_command(b.get(), {xml_doc("u1", "t", "", ""), {"u2", "xml", "<doc><title>broken"},
                                        {"u3", "pdf", "<doc><title>x</title></doc>"}, {"u4", "xml", "<doc></doc>"},
                                        xml_doc("u5", "", "b", "")});
    // Document u5 has an empty title, so its first field document is the body, of type 1, and that
    // one carries the URL. The URL goes with the first field that has text, not with type 0.
    EXPECT_EQ(walk(b.get()), (Units{{"u1", 0}, {"u5", 1}}));
}

// The callback's type is looked up as a file name: "xml" and "page.xml" both select xml.
TEST_F(RuxBuilder, CallbackTypeIsLookedUpAsAFileName)
{
    Builder b = builder_test::make_builder(dir_.at("ix"));
    Doc as_name = xml_doc("a", "t", "b", ""), as_path = xml_doc("b", "t", "", "");
    as_path.type = "page.xml";
    // The callback gets this object by address, so it has to outlive the walk that calls back into
    // it.
    Source source{{as_name, as_path}};
    set_callback_coll_callback_rux_builder(b.get(), Source::serve, &source);
    EXPECT_EQ(walk(b.get()), (Units{{"a", 0}, {"", 1}, {"b", 0}}));
}

// One small collection given through a file list, a flatsite file, the memory collection and
// a callback: the same URLs, field documents and postings once built.
TEST_F(RuxBuilder, EveryCollectionBuildsTheSameIndex)
{
    std::vector<Doc> docs;
    for (int i = 0; i < 20; i++) {
        Doc d = xml_doc("", "Title " + std::to_string(i % 3), i % 4 == 0 ? "" : "Body w" + std::to_string(i) + ". More.",
                        i % 2 ? "en" : "fr");
        // Six is the length of "</doc>", so the link element lands just inside the root. This
        // holds only while the content ends exactly with that tag.
        d.content.insert(d.content.size() - 6, "<link>http://site/" + std::to_string(i) + "</link>");
        d.url = "http://site/" + std::to_string(i);
        docs.push_back(d);
    }
    // Files in a list carry no URL of their own, so the field file names the link element as its
    // source. Without this line the URL would be the path of the file, and the file list could not
    // match the other three.
    const std::string fields = dir_.write("fields.url", std::string(builder_test::kFields) + "url:link\n");
    std::string list, flat;
    for (size_t i = 0; i < docs.size(); i++) {
        list += dir_.write("d" + std::to_string(i) + ".xml", docs[i].content) + "\n";
        // The same markers are passed as options to the flatsite build below; the two have to
        // agree for the records to be found.
        flat += std::string(FLATSITE_START) + "\n" + FLATSITE_URL + docs[i].url + "\n" + FLATSITE_TYPE + "xml\n" +
                docs[i].content + "\n" + FLATSITE_END + "\n";
    }
    const std::string list_path = dir_.write("list", list), flat_path = dir_.write("docs.flat", flat);
    // Builds and saves one index under its own name. The sources differ only in the extra options
    // or in what is set on the builder; fields, extensions, levels and tokenizers are the same, so
    // a difference between the saved files comes from the collection.
    auto build = [&](const std::string &name, std::initializer_list<std::pair<std::string, std::string>> extra,
                     Source *source) {
        Options options({{"-fields", fields}, {"-prefix", dir_.at(name)}, {"-ext", "xml xml"}, {"-ctx", "2"}, {"-ccd", "1"}});
        for (const auto &[k, v] : extra)
            set_info_at_val(options.map, k.c_str(), v.c_str());
        Builder b(make_rux_builder(nullptr, options.map));
        EXPECT_NE(b, nullptr);
        tokenizer_o *words = builder_test::word_tokenizer();
        set_tokenizer_o_rux_builder(b.get(), words);
        // The builder keeps using the word tokenizer after this release, so the caller gives up
        // only its own hold. The sentence tokenizer is handed over without a release here.
        rm_tokenizer_o(words, 0);
        set_sent_tokenizer_o_rux_builder(b.get(), builder_test::sentence_tokenizer());
        if (source != nullptr)
            set_callback_coll_callback_rux_builder(b.get(), Source::serve, source);
        if (name == "memory") {
            // No option names a source in this case, so the builder was told to read none. The
            // flag has to be cleared by hand before the documents set in memory are read.
            b->no_source = 0;
            builder_test::set_command(b.get(), docs);
        }
        rux *index = build_rux(b.get(), nullptr);
        EXPECT_NE(index, nullptr) << name;
        if (index != nullptr) {
            EXPECT_EQ(save_rux(dir_.at(name).c_str(), index), 0);
        }
        rm_rux(index, 0);
    };
    Source source{docs};
    build("list", {{"-list", list_path}}, nullptr);
    build("flatsite", {{"-flatsite", flat_path},
                       {"-doc_start", FLATSITE_START},
                       {"-doc_end", FLATSITE_END},
                       {"-url_start", FLATSITE_URL},
                       {"-type_start", FLATSITE_TYPE},
                       {"-default_type", "xml"}},
          nullptr);
    build("memory", {}, nullptr);
    build("callback", {}, &source);

    // Holds copies, so that an index can be released before it is compared with the next one.
    struct Read {
        std::vector<std::string> urls;
        std::vector<uint32_t> owners, types;
    };
    auto read = [&](const std::string &name) {
        Read r;
        Loader loader(dir_.at(name));
        rux *index = loader.load();
        EXPECT_NE(index, nullptr) << name;
        // An index that did not load gives empty lists, which then fail the size check or the
        // comparison with the file list.
        if (index == nullptr)
            return r;
        for (uint32_t v = 0; v < get_nb_vdocs_rux(index); v++)
            r.urls.push_back(general_get_url_rux(index, v));
        for (uint32_t d = 0; d < get_nb_docs_rux(index); d++) {
            r.owners.push_back(index->docs->vdoc_of_doc[d]);
            r.types.push_back(index->docs->field_of_doc[d]);
        }
        rm_rux(index, 0);
        return r;
    };
    const Read expected = read("list");
    ASSERT_EQ(expected.urls.size(), 20u);
    EXPECT_EQ(expected.urls[5], "http://site/5");
    // Twenty titles and fifteen bodies: documents 0, 4, 8, 12 and 16 have an empty body and so
    // only one field document.
    EXPECT_EQ(expected.owners.size(), 35u);   // every fourth document has no body
    // The file list build is the yardstick. The files are compared byte for byte, which also
    // covers positions and term numbering that the three lists do not show.
    for (const char *name : {"flatsite", "memory", "callback"}) {
        const Read r = read(name);
        EXPECT_EQ(r.urls, expected.urls) << name;
        EXPECT_EQ(r.owners, expected.owners) << name;
        EXPECT_EQ(r.types, expected.types) << name;
        for (const char *extension : {".toc", ".ctx", ".ccd", ".alph"})
            EXPECT_EQ(bytes_of_file(dir_.at(name) + extension), bytes_of_file(dir_.at("list") + extension))
                << name << extension;
    }
}

// A file list takes each document's access control from its auth and authtype elements;
// files of unregistered extensions and files that vanished are skipped, the build goes on.
TEST_F(RuxBuilder, FileListSkipsMissingFilesAndCarriesAccessControl)
{
    // The fields at and au are declared as access control and not as std fields, so their text
    // makes no field document. Naming them is what sets has_auth.
    const std::string fields = dir_.write("fields.auth", "std:title:title\nauthtype:at\nauth:au\n");
    const std::string a = dir_.write("a.xml", "<doc><title>First</title><at>2</at><au>staff</au></doc>");
    const std::string b_path = dir_.write("b.xml", "<doc><title>Second</title></doc>");
    const std::string list =
        dir_.write("list", a + "\n" + dir_.write("c.pdf", "x") + "\n" + dir_.at("missing.xml") + "\n" + b_path + "\n");
    Builder b = make({{"-fields", fields}, {"-prefix", dir_.at("ix")}, {"-ext", "xml xml"}, {"-list", list}});
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->has_auth, 1);
    // The build prints its progress; it is captured and dropped to keep it out of the test output.
    testing::internal::CaptureStdout();
    rux *index = build_rux(b.get(), nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(get_nb_vdocs_rux(index), 2u);
    // No url field is declared, so the path serves as URL. Being number 1 shows that the two
    // skipped files used up no document number.
    EXPECT_STREQ(general_get_url_rux(index, 1), b_path.c_str());
    ASSERT_EQ(index->docs->has_access, 1);
    EXPECT_STREQ(index->docs->access + index->docs->access_offsets[0], "staff");
    // A document without an auth element still has an entry, of length 0, so the access tables
    // stay parallel to the documents.
    EXPECT_EQ(index->docs->access_lengths[1], 0u);
    EXPECT_EQ(get_at_dl_tab(b->auth_types, 0), 2);
    rm_rux(index, 0);
}

// What a build through a file list says it passed over: each cause with its count and its
// first three names (blank lines are not documents), the bytes its parsers were given; the
// skip record comes with the event that closes the reading.
TEST_F(RuxBuilder, FileListReportsWhatItPassesOverByCause)
{
    const std::string a = dir_.write("a.xml", "<doc><title>First</title></doc>");
    const std::string refused = dir_.write("empty.xml", "");   // no root element: the XML parser refuses it
    const std::string no_text = dir_.write("empty.txt", "");   // read as plain text: nothing in it
    std::vector<std::string> others;
    for (const char *name : {"c.pdf", "d.doc", "e.png", "f.gif"})
        others.push_back(dir_.write(name, "x"));
    // Four unregistered extensions are spread through the list, one more than the names kept, so
    // f.gif has to be counted without being named. The blank line has to appear under no cause at
    // all.
    const std::string list = dir_.write("list", others[0] + "\n" + a + "\n\n" + dir_.at("missing.xml") + "\n" +
                                                    others[1] + "\n" + refused + "\n" + others[2] + "\n" + no_text +
                                                    "\n" + others[3] + "\n");
    Builder b = make({{"-fields", fields_}, {"-prefix", dir_.at("ix")}, {"-ext", "xml xml txt txt"}, {"-list", list}});
    ASSERT_NE(b, nullptr);
    struct Seen {
        rux_build_skips skips;
        int reads = 0;
        rux_build_report done{};
    } seen;
    // Called during the build with a record it only borrows, so the skips are copied by value. The
    // lambda captures nothing to fit a plain function pointer; its state comes in through
    // report_user, which has to be set before the build starts.
    b->report = [](const rux_build_report *r, void *user) {
        auto *s = static_cast<Seen *>(user);
        if (r->event == RUX_BUILD_READ && r->skips != nullptr) {
            s->skips = *r->skips;
            s->reads++;
        }
        if (r->event == RUX_BUILD_DONE)
            s->done = *r;
    };
    b->report_user = &seen;
    testing::internal::CaptureStdout();
    ErrorRecorder errors;   // a parser may complain of the document it refuses; the walk goes on
    rux *index = build_rux(b.get(), nullptr);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(get_nb_vdocs_rux(index), 1u);
    rm_rux(index, 0);
    // Reading may be reported more than once, but the skip record has to come exactly once.
    ASSERT_EQ(seen.reads, 1);
    const struct {
        int32_t cause;
        uint64_t count;
        std::vector<std::string> names;
    } expected[] = {{RUX_SKIP_EXTENSION, 4, {others[0], others[1], others[2]}},
                    {RUX_SKIP_UNREADABLE, 1, {dir_.at("missing.xml")}},
                    {RUX_SKIP_UNPARSED, 1, {refused}},
                    {RUX_SKIP_EMPTY, 1, {no_text}}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.cause);
        EXPECT_EQ(seen.skips.count[e.cause], e.count);
        // Slots beyond the names seen have to be empty: the unreadable cause has one name followed
        // by blanks, while the extension cause fills its slots.
        for (size_t i = 0; i < RUX_SKIP_NAMES_KEPT; i++)
            EXPECT_EQ(seen.skips.first[e.cause][i], i < e.names.size() ? e.names[i] : "") << i;
    }
    EXPECT_EQ(seen.done.event, RUX_BUILD_DONE);
    EXPECT_EQ(seen.done.source_docs, 1u);
    // The two empty files add nothing to the sum, and those with unregistered extensions never
    // reach a parser, so the size of a.xml is all that is left.
    EXPECT_EQ(seen.done.bytes, bytes_of_file(a).size());
}

// ---------------------------------------------------------------- incremental build

// Documents under construction go in one by one and give an index with their own positions,
// their Boolean terms sorted per document, and a field document per field with tokens.
TEST_F(RuxBuilder, IncrementalBuildOfDocumentsUnderConstruction)
{
    Builder b = builder_test::make_builder(dir_.at("inc"), 0, 1, 1);
    testing::internal::CaptureStdout();
    start_index_rux_builder(b.get());
    // The document is made from the builder's configuration, which tells it the field names. It
    // stays the property of the test and is released after the build.
    rux_doc *doc = init_rux_doc(b->configuration);
    // Three documents chosen for four field documents: title and body of d0, the body of d1, the
    // title of d2. The repeated "fr" tests the sorting of Boolean terms, and d1 has no title, so
    // its first field document is of type 1.
    const struct {
        const char *url;
        std::vector<const char *> title, body, langs;
    } docs[] = {{"d0", {"alpha", "beta"}, {"gamma"}, {"fr", "en", "fr"}}, {"d1", {}, {"alpha", "delta"}, {}},
                {"d2", {"beta"}, {}, {"en"}}};
    for (const auto &d : docs) {
        // One object is reused for all three, so the builder has to have taken over all it needs
        // by the time the add returns.
        clear_rux_doc(doc);
        ASSERT_EQ(set_url_rux_doc(doc, d.url), 1);
        for (const char *w : d.title)
            ASSERT_EQ(append_regular_token_rux_doc(doc, "title", w), 1);
        for (const char *w : d.body)
            ASSERT_EQ(append_regular_token_rux_doc(doc, "body", w), 1);
        for (const char *l : d.langs)
            ASSERT_EQ(append_boolean_token_rux_doc(doc, "lang", l), 1);
        ASSERT_EQ(add_rux_doc_rux_builder(b.get(), doc, nullptr), 1);
    }
    rux *index = finish_index_rux_builder(b.get());
    const std::string progress = testing::internal::GetCapturedStdout();
    rm_rux_doc(doc, 0);
    ASSERT_NE(index, nullptr);
    // Only the beginning is compared, as finding it at position 0 shows. The count is 4 because it
    // is field documents that are numbered, not the three documents added.
    EXPECT_EQ(progress.rfind("Document ID: 0...4.\n", 0), 0u) << progress;
    ASSERT_EQ(save_rux(dir_.at("inc").c_str(), index), 0);
    rm_rux(index, 0);

    // The checks are made on the index read back from disk, not on the one in memory, so they
    // cover the saving as well.
    Loader loader(dir_.at("inc"));
    rux *loaded = loader.load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(get_nb_vdocs_rux(loaded), 3u);
    EXPECT_EQ(get_nb_docs_rux(loaded), 4u);
    EXPECT_STREQ(general_get_url_rux(loaded, 1), "d1");
    const uint32_t owners[] = {0, 0, 1, 2}, types[] = {0, 1, 1, 0};
    for (uint32_t d = 0; d < 4; d++) {
        EXPECT_EQ(loaded->docs->vdoc_of_doc[d], owners[d]) << d;
        EXPECT_EQ(loaded->docs->field_of_doc[d], types[d]) << d;
    }
    const uint32_t *ids = nullptr;
    ASSERT_EQ(general_get_bool_terms_rux(&ids, loaded, 0), 2u);   // fr twice counts once
    // Strictly rising ids also prove that the duplicate is gone, since two equal ids would fail.
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_EQ(general_get_bool_terms_rux(&ids, loaded, 1), 0u);
    std::string word = "alpha";
    const uint32_t alpha = get_id_rux_alph(loaded->alph, word.data(), 0, 0, 0, nullptr);
    // The id is used as an index into the term tables just below, so the test has to stop if the
    // word was not found.
    ASSERT_NE(alpha, QV_NONE);
    // "alpha" is in field document 0, the title of d0, and in field document 2, the body of d1: a
    // document frequency of 2 with 2 as the last document.
    EXPECT_EQ(loaded->term_df[alpha], 2u);
    EXPECT_EQ(loaded->term_last_doc[alpha], 2u);
    rm_rux(loaded, 0);
}

// An incremental build enters its terms in the term map from its first document: the map is
// made at its full size first, as a saved state holds it, not left at the few buckets a
// builder keeps until then (a map that never grows would chain every term).
TEST_F(RuxBuilder, IncrementalBuildEntersItsTermsInAFullSizeMap)
{
    Builder b = builder_test::make_builder(dir_.at("inc"), 0, 0, 0);
    testing::internal::CaptureStdout();
    start_index_rux_builder(b.get());
    rux_doc *doc = init_rux_doc(b->configuration);
    std::vector<uint32_t> sizes, entered;   // after each document
    for (const char *url : {"d0", "d1"}) {
        clear_rux_doc(doc);
        // A failure leaves the loop instead of the test, so that the build is still finished, the
        // output capture ended and the document released. The vectors are then too short and the
        // comparisons below fail.
        if (set_url_rux_doc(doc, url) != 1 || append_regular_token_rux_doc(doc, "body", "alpha") != 1 ||
            append_regular_token_rux_doc(doc, "body", url) != 1 || add_rux_doc_rux_builder(b.get(), doc, nullptr) != 1)
            break;
        sizes.push_back(get_size_tab_hash_long(b->local_of_term));
        entered.push_back(nb_elt_hash_long(b->local_of_term));
    }
    // Read before the finish, which releases the state of the incremental build.
    const int32_t terms = b->nb_local_terms;
    finish_index_rux_builder_ex(b.get(), 0);
    testing::internal::GetCapturedStdout();
    rm_rux_doc(doc, 0);
    const uint32_t full = qv_spaced_primes_closest(100000);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{full, full}));
    // Each document has "alpha" and its own URL as tokens. The first enters two terms, the second
    // only "d1", as "alpha" is already there, which makes 3.
    EXPECT_EQ(entered, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(terms, 3);
}

// Finishing without completing releases what the incremental build holds and builds nothing.
TEST_F(RuxBuilder, IncompleteFinishBuildsNothing)
{
    Builder b = builder_test::make_builder(dir_.at("inc"), 0, 2, 1);
    testing::internal::CaptureStdout();
    start_index_rux_builder(b.get());
    // Makes sure there is something to release: without an open file here, the null check after
    // the finish would prove nothing.
    EXPECT_NE(b->ctx_file, nullptr);
    // The second argument 0 asks for release without completion, and null is the expected answer
    // to it, not a sign of failure.
    EXPECT_EQ(finish_index_rux_builder_ex(b.get(), 0), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b->ctx_file, nullptr);
    EXPECT_EQ(b->doc, nullptr);
    EXPECT_EQ(b->doc_list, nullptr);
}

// A first document without a URL has no virtual document to belong to: refused, not counted.
TEST_F(RuxBuilder, FirstDocumentWithoutAUrlIsRefused)
{
    Builder b = builder_test::make_builder(dir_.at("inc"), 0, 0, 0);
    testing::internal::CaptureStdout();
    start_index_rux_builder(b.get());
    rux_doc *doc = init_rux_doc(b->configuration);
    ASSERT_EQ(append_regular_token_rux_doc(doc, "title", "word"), 1);
    {
        // The recorder is kept to this block, so it takes in the message of the refused add and is
        // gone before the builder is finished.
        ErrorRecorder errors;
        EXPECT_EQ(add_rux_doc_rux_builder(b.get(), doc, nullptr), 0);
        EXPECT_EQ(errors.last(), "document 0 belongs to no virtual document");
    }
    // A refusal leaves the count untouched, so the next document would still be number 0.
    EXPECT_EQ(b->nb_field_docs, 0);
    EXPECT_EQ(finish_index_rux_builder_ex(b.get(), 0), nullptr);
    testing::internal::GetCapturedStdout();
    rm_rux_doc(doc, 0);
}

// Starting the incremental build opens its files at once, so a prefix in a directory that does not
// exist shows up here and not at the first document. The test learns of it through the recorded
// error message.
TEST_F(RuxBuilder, IncrementalFilesThatCannotBeOpenedAreReported)
{
    Builder b = builder_test::make_builder(dir_.at("no/such/dir/ix"), 0, 2, 0);
    ErrorRecorder errors;
    start_index_rux_builder(b.get());
    EXPECT_EQ(errors.last(), "can't open context file");
}

}  // namespace
