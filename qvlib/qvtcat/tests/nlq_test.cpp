// Query expansion: the Boolean query written from the disjunctions, the operator texts, the
// alternatives of compounds and noun phrases, expansion over a concept extractor whose
// concepts are typed "N", "NP" and "COMPOUNDS", the object's file and its errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/nlq/nlq.h"
#include "qvtcat/nlq/nlq_context.h"
#include "qvtcat/nlq/nlq_query.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtcat/tests/nlq_test_support.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

using nlq_test::expander;
using nlq_test::kLexicon;
using nlq_test::noun_package;
using strings = std::vector<std::string>;

// The caller owns the list and releases it with rm_d_strings.
d_strings *list_of(const strings &texts)
{
    d_strings *list = init_d_strings(16);
    for (const std::string &t : texts)
        d_strings_add_str(list, t.c_str());
    return list;
}

// Copies the texts, so the result stays usable after the list is refilled or released.
strings strings_of(const d_strings *list)
{
    strings out;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(list); i++)
        out.emplace_back(get_at_d_strings(nullptr, list, i));
    return out;
}

// The query the buffer holding these disjunctions writes with options.
std::string flushed(const std::vector<strings> &disjunctions, const nlq_context *options)
{
    nlq_internal *buffer = init_nlq_internal();
    for (const strings &d : disjunctions) {
        d_strings *list = list_of(d);
        EXPECT_EQ(add_disjunction_nlq_internal(buffer, static_cast<uint32_t>(d.size()), list), 1);
        rm_d_strings(list, 0);
    }
    // The output starts with text in it, so the comparison shows that flushing replaces the
    // content and does not append: no disjunctions must give "", not "left over".
    d_string *out = strdup_d_string("left over");
    EXPECT_EQ(flush_query_nlq_internal(out, buffer, options), 1);
    // The text is copied before the d_string that holds it is freed.
    std::string query = get_buff_d_string(out);
    free_d_string(out);
    rm_nlq_internal(buffer, 0);
    return query;
}

// The destructor releases the options even when a failed ASSERT leaves the test early.
struct options_holder {
    nlq_context *options = init_nlq_context();
    ~options_holder() { rm_nlq_context(options, 0); }
};

TEST(NlqQuery, DisjunctionsAreBracketedOnlyAmongSeveral)
{
    options_holder h;
    // Brackets need two things: more than one disjunction in the query, and a disjunction that
    // does not hold exactly one alternative. So "a" stays bare beside others, an empty disjunction
    // among several becomes "()", and a single empty one gives an empty query.
    const std::vector<std::pair<std::vector<strings>, std::string>> cases = {
        {{}, ""},
        {{{"house", "houses"}}, "house OR houses"},
        {{{"house"}}, "house"},
        {{{}}, ""},
        {{{"a", "b"}, {"c", "d"}}, "(a OR b) AND (c OR d)"},
        {{{"a"}, {"c", "d"}, {"e", "f", "g"}}, "a AND (c OR d) AND (e OR f OR g)"},
        {{{"a"}, {}}, "a AND ()"},
    };
    for (const auto &[disjunctions, query] : cases)
        EXPECT_EQ(flushed(disjunctions, h.options), query);
}

TEST(NlqQuery, BufferTakesTheFirstAlternativesAndClears)
{
    options_holder h;
    nlq_internal *buffer = init_nlq_internal();
    d_strings *list = list_of({"a", "b", "c"});
    // The count limits what is taken from the front of the list: 2 of "a", "b", "c" gives (a OR
    // b).
    ASSERT_EQ(add_disjunction_nlq_internal(buffer, 2, list), 1);
    ASSERT_EQ(add_disjunction_nlq_internal(buffer, 9, list), 1);   // no more than the list holds
    d_string *out = init_d_string(16);
    flush_query_nlq_internal(out, buffer, h.options);
    EXPECT_STREQ(get_buff_d_string(out), "(a OR b) AND (a OR b OR c)");
    // After clearing, a shorter disjunction goes in where longer ones were; the bare "a" shows
    // that nothing of "(a OR b)" or of the second disjunction remains.
    clear_nlq_internal(buffer);
    EXPECT_EQ(buffer->nb_disjunctions, 0u);
    add_disjunction_nlq_internal(buffer, 1, list);
    flush_query_nlq_internal(out, buffer, h.options);
    EXPECT_STREQ(get_buff_d_string(out), "a");
    free_d_string(out);
    rm_d_strings(list, 0);
    rm_nlq_internal(buffer, 0);
}

TEST(NlqContext, DefaultsAndSymbols)
{
    options_holder h;
    nlq_context *o = h.options;
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(get_buff_d_string(o->or_text), " OR ");
    EXPECT_STREQ(get_buff_d_string(o->and_text), " AND ");
    EXPECT_STREQ(get_buff_d_string(o->open_text), "(");
    EXPECT_STREQ(get_buff_d_string(o->close_text), ")");
    concepts_context *c = o->concept_options;
    EXPECT_EQ(c->default_priority, 10u);
    // The type name is the key and the priority is stored as the value itself. All four lie above
    // the default of 10, and each differs from the others.
    const std::vector<std::pair<const char *, int32_t>> priorities = {
        {"N", 11}, {"NP", 12}, {"COMPOUNDS", 13}, {"STOP_COMPOUNDS", 14}};
    for (const auto &[type, priority] : priorities)
        EXPECT_EQ(static_cast<int32_t>(get_info_hash_string(type, c->priorities)), priority) << type;
    EXPECT_EQ(c->tx_options->case_insensitive, 1);
    EXPECT_EQ(c->tx_options->analysis, 0);
    EXPECT_EQ(c->tx_options->showanalysis, 0);

    // Setting a known symbol returns 0 and takes effect at the next flush; the other texts keep
    // their values, here " OR " and the round brackets.
    EXPECT_EQ(set_symbol_value_nlq_context(o, "and", " & "), 0);
    EXPECT_EQ(flushed({{"a", "b"}, {"c", "d"}}, o), "(a OR b) & (c OR d)");
    EXPECT_EQ(set_symbol_value_nlq_context(o, "or", " | "), 0);
    EXPECT_EQ(set_symbol_value_nlq_context(o, "(", "[["), 0);
    EXPECT_EQ(set_symbol_value_nlq_context(o, ")", "]] "), 0);
    // The texts are joined exactly as given, blanks included: "]] " followed by " & " leaves two
    // blanks before the ampersand. The single "c" still gets no brackets.
    EXPECT_EQ(flushed({{"a", "b"}, {"c"}}, o), "[[a | b]]  & c");
    // Texts longer than the first capacity, and symbols the options do not know.
    EXPECT_EQ(set_symbol_value_nlq_context(o, "and", " and also, moreover "), 0);
    // Symbols are matched by case, so "AND" is refused although "and" is known. A refused call
    // changes nothing: the flush below still writes the text set just before.
    EXPECT_NE(set_symbol_value_nlq_context(o, "AND", " + "), 0);
    EXPECT_NE(set_symbol_value_nlq_context(o, "not", " - "), 0);
    EXPECT_EQ(flushed({{"a"}, {"c"}}, o), "a and also, moreover c");
}

// Every bar separates two parts, so n bars give n + 1 parts and empty ones are kept: "a||b" gives
// three, and "" gives one empty part. Parts with a blank inside are quoted, single words are not.
// The return value is the number of parts.
TEST(NlqQuery, CompoundInformationIsCutAtBars)
{
    const std::vector<std::pair<std::string, strings>> cases = {
        {"new york|big apple", {"\"new york\"", "\"big apple\""}},
        {"nyc", {"nyc"}},
        {"nyc|new york", {"nyc", "\"new york\""}},
        {"a||b", {"a", "", "b"}},
        {"a|", {"a", ""}},
        {"", {""}},
    };
    // The list is reused over all cases and starts with an entry that must vanish, so each call
    // has to replace the content.
    d_strings *list = list_of({"stale"});
    for (const auto &[text, parts] : cases) {
        EXPECT_EQ(break_info_nlq(list, text.c_str(), 0), parts.size()) << text;
        EXPECT_EQ(strings_of(list), parts) << text;
    }
    rm_d_strings(list, 0);
}

// With neither package nor engine there are no other forms, and the phrase is its own single
// alternative. Unlike the parts of compound information, it is quoted even when it is one word.
TEST(NlqQuery, NounPhraseWithoutEquivalentsIsQuotedWhole)
{
    d_strings *list = list_of({"stale"});
    const char *words[] = {"big", "red", "car"};
    EXPECT_EQ(expand_np_nlq_internal(list, words, 3, nullptr, nullptr), 1u);
    EXPECT_EQ(strings_of(list), (strings{"\"big red car\""}));
    // Passing words + 2 with a count of 1 selects "car" alone.
    EXPECT_EQ(expand_np_nlq_internal(list, words + 2, 1, nullptr, nullptr), 1u);
    EXPECT_EQ(strings_of(list), (strings{"\"car\""}));
    // No words give no alternatives, and the list is emptied: the entry from the call before must
    // not remain.
    EXPECT_EQ(expand_np_nlq_internal(list, words, 0, nullptr, nullptr), 0u);
    EXPECT_TRUE(strings_of(list).empty());
    rm_d_strings(list, 0);
}

// A query in which nothing expands comes back as it was. As soon as one concept expands, only the
// expansions are written and the words around them drop out: "flights to nyc" keeps nothing of
// "flights to". Concepts are found whatever their case, but a noun phrase keeps the letters of the
// query, as in "Old Red House".
TEST(NlqMatch, ExpandsByConceptTypeAndKeepsQueriesWithoutConcepts)
{
    expander x;
    ASSERT_NE(x.engine, nullptr);
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"nothing to see here", "nothing to see here"},
        {"", ""},
        {"blue skies", "blue skies"},   // a type that adds nothing
        {"flights to nyc", "\"new york\" OR \"big apple\""},
        {"a red car", "\"red car\""},
        {"the big apple", "\"big apple\""},   // a compound without information stands for itself
        {"house", "house"},                   // a noun without equivalents keeps its form
        {"nyc and a red car", "(\"new york\" OR \"big apple\") AND \"red car\""},
        {"Old Red House in NYC", "\"Old Red House\" AND (\"new york\" OR \"big apple\")"},
    };
    for (const auto &[query, expected] : cases)
        EXPECT_EQ(x.run(query), expected) << query;
    // The buffer starts afresh at each call.
    EXPECT_EQ(x.run("a red car"), "\"red car\"");
}

// With a package, a noun is replaced by all its forms, whichever form the query used: "Houses" and
// "house" give the same result. Noun forms are written bare, while the forms of a noun phrase are
// each quoted.
TEST(NlqMatch, HeadWordsExpandIntoTheirForms)
{
    expander x(noun_package());
    ASSERT_NE(x.engine, nullptr);
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"house", "house OR houses"},
        {"Houses", "house OR houses"},
        {"the house and the car", "(house OR houses) AND (car OR cars)"},
        {"apple", "\"apple\" OR \"apples\""},   // a one-word noun phrase: no leading blank
        {"a red car", "\"red car\" OR \"red cars\""},
        {"red car to nyc", "(\"red car\" OR \"red cars\") AND (\"new york\" OR \"big apple\")"},
        {"nothing here", "nothing here"},
    };
    for (const auto &[query, expected] : cases)
        EXPECT_EQ(x.run(query), expected) << query;
    // Called directly with the package and its engine, the function varies only the last word:
    // "big" stays, "apple" becomes "apple" and "apples", so two alternatives are returned.
    d_strings *list = list_of({});
    const char *words[] = {"big", "apple"};
    EXPECT_EQ(expand_np_nlq_internal(list, words, 2, x.object->pkg, x.engine->pkg_engine), 2u);
    EXPECT_EQ(strings_of(list), (strings{"\"big apple\"", "\"big apples\""}));
    rm_d_strings(list, 0);
}

// Object, options and engine are each left out in turn. The call still returns 1 and copies the
// query as it stands, where a full call would have added the quotes of "red car". A null output is
// accepted too.
TEST(NlqMatch, MissingPartsLeaveTheQueryUnchanged)
{
    expander x;
    EXPECT_EQ(match_nlq(x.out, "a red car", nullptr, x.options, x.engine), 1);
    EXPECT_STREQ(get_buff_d_string(x.out), "a red car");
    EXPECT_EQ(match_nlq(x.out, "a red car", x.object, nullptr, x.engine), 1);
    EXPECT_STREQ(get_buff_d_string(x.out), "a red car");
    EXPECT_EQ(match_nlq(x.out, "a red car", x.object, x.options, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(x.out), "a red car");
    EXPECT_EQ(match_nlq(nullptr, "a red car", x.object, x.options, x.engine), 1);
}

// A release counts only when the caller's owner value equals the object's. With owner 7 and a
// count of 2, the call with 0 changes nothing, the first with 7 lowers the count to 1, and the
// second frees the object, which must not be touched afterwards.
TEST(NlqObject, ReleaseFollowsOwnerAndCount)
{
    nlq *object = init_nlq();
    ASSERT_NE(object, nullptr);
    object->owner = 7;
    object->ref_count = 2;
    rm_nlq(object, 0);   // another owner: nothing
    EXPECT_EQ(object->ref_count, 2u);
    rm_nlq(object, 7);
    EXPECT_EQ(object->ref_count, 1u);
    rm_nlq(object, 7);   // freed; the sanitizers see a leak or a double free otherwise
}

std::string path_in(const qv_test::ScratchDir &dir, const char *name) { return dir.path() + "/" + name; }

// Writes the words one after another as 32-bit integers. The result of fclose is part of the
// answer because buffered bytes may reach the file only then.
bool write_bytes(const std::string &path, const std::vector<int32_t> &words)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    for (int32_t w : words)
        qv_write_int32_t(f, w);
    return fclose(f) == 0;
}

// The first two words are the file header, the next two the record's own type and version. Each
// case spoils one of them or stops early, so the message tells which check refused the file;
// versions 0 and 2 are both refused.
TEST(NlqFile, HeaderErrors)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    struct header_case {
        std::vector<int32_t> words;
        const char *message;
    };
    const std::vector<header_case> cases = {
        {{1, NLQ_TYPE, 982374, 1}, "Incorrect file type"},
        {{1, NLQ_TYPE, NLQ_TYPE, 2}, "Unknown version"},
        {{1, NLQ_TYPE, NLQ_TYPE, 0}, "Unknown version"},
        {{1, NLQ_TYPE, NLQ_TYPE}, "Truncated"},
        {{1, NLQ_TYPE}, "Truncated"},
        {{1, 123098, NLQ_TYPE, 1}, "Unknown file type in /"},
        {{}, "Unknown file type in /"},
    };
    const std::string path = path_in(dir, "query.nlq");
    for (const header_case &c : cases) {
        ASSERT_TRUE(write_bytes(path, c.words));
        // Counting before the load proves that this load raised an error, since the last message
        // could otherwise be one from the case before.
        const size_t before = errors.count();
        EXPECT_EQ(load_nlq(path.c_str()), nullptr) << c.message;
        EXPECT_GT(errors.count(), before);
        // rfind with position 0 matches only at the start of the message, so the text that
        // follows, such as the rest of the path, does not matter.
        EXPECT_EQ(errors.last().rfind(c.message, 0), 0u) << errors.last();
        EXPECT_EQ(errors.raised().back().code, 0u);
    }
    EXPECT_EQ(load_nlq(path_in(dir, "missing.nlq").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + path_in(dir, "missing.nlq") + ".");
    EXPECT_EQ(build_nlq(path_in(dir, "missing.pkg").c_str(), path.c_str()), nullptr);
}

}  // namespace

namespace {

// The stand-alone file of object, written against devices that refuse their bytes.
std::string file_bytes(const nlq *object)
{
    // The callback succeeds only if both the file header and the record were written in full. It
    // writes everything from the start at each call and keeps no state between calls.
    return qv_test::run_write_failure_loop(
        [&](FILE *f) { return write_file_type(f, 1, NLQ_TYPE) == 1 && write_nlq(f, object) == 1; });
}

// The file is closed even after a short write, because fclose stands first in the condition;
// success needs both the full count and a clean close.
bool save_bytes(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && written;
}

// The engine is created from the very object that is matched, and both engine and options live
// only for this call, so expansions of different objects do not influence each other.
std::string expansion(const nlq *object, const char *query)
{
    nlq_context *options = init_nlq_context();
    nlq_engine *engine = init_nlq_engine(object);
    d_string *out = init_d_string(16);
    EXPECT_EQ(match_nlq(out, query, object, options, engine), 1);
    std::string expanded = get_buff_d_string(out);
    free_d_string(out);
    rm_nlq_engine(engine, 0);
    rm_nlq_context(options, 0);
    return expanded;
}

// The object is written, loaded and compared by its behaviour and by its bytes.
TEST(NlqFile, RoundTripExpandsNounsOnly)
{
    expander x(language_pkg_test::make_package(kLexicon));
    ASSERT_NE(x.object->pkg, nullptr);
    const std::string bytes = file_bytes(x.object);
    const std::string path = path_in(x.dir, "query.nlq");
    ASSERT_TRUE(save_bytes(path, bytes));
    nlq *read = load_nlq(path.c_str());
    ASSERT_NE(read, nullptr);
    // A loaded object starts with a count of 0, so one release frees it, while the package and the
    // extractor inside it each carry the one reference this object holds.
    EXPECT_EQ(read->ref_count, 0u);
    EXPECT_EQ(read->pkg->ref_count, 1);
    EXPECT_EQ(read->extractor->ref_count, 1u);
    // The loaded package is limited to the tag prefix "N". That is why "house" expands to its noun
    // forms alone, although the lexicon also has a verb form.
    ASSERT_EQ(read->pkg->nb_expand_tags, 1);
    EXPECT_STREQ(get_buff_d_string(read->pkg->expand_tags), "N");
    EXPECT_EQ(get_nb_concepts(read->extractor), get_nb_concepts(x.object->extractor));
    EXPECT_EQ(expansion(read, "house"), "house OR houses");   // the verb form stays out
    EXPECT_EQ(expansion(read, "red car to nyc"),
              "(\"red car\" OR \"red cars\") AND (\"new york\" OR \"big apple\")");
    // Written again, the object gives the same bytes.
    EXPECT_EQ(file_bytes(read), bytes);
    rm_nlq(read, 0);
}

TEST(NlqFile, BuildLoadsBothPartsWithTheirOwnTagPrefixes)
{
    qv_test::ScratchDir dir;
    const std::string pkg_path = language_pkg_test::write_package(dir, "words.pkg", kLexicon);
    const std::string concepts_path = path_in(dir, "query.concepts");
    {
        // The expander is needed only to write the concepts file. It is gone before build_nlq
        // runs, so the built object can rely on nothing but the two files.
        expander x;
        ASSERT_EQ(save_concepts(concepts_path.c_str(), x.object->extractor), 1);
    }
    nlq *built = build_nlq(pkg_path.c_str(), concepts_path.c_str());
    ASSERT_NE(built, nullptr);
    // Unlike a package read from an nlq file, one loaded by build_nlq has no expansion tags set.
    EXPECT_EQ(built->pkg->nb_expand_tags, 0);
    EXPECT_EQ(built->pkg->ref_count, 1);
    EXPECT_EQ(built->extractor->ref_count, 1u);
    EXPECT_EQ(expansion(built, "nyc"), "\"new york\" OR \"big apple\"");
    rm_nlq(built, 0);

    // Created only now, so its count covers just the two failing builds. Each of them lacks a
    // different part while the other part is present, and each must return null.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_nlq(pkg_path.c_str(), path_in(dir, "missing.concepts").c_str()), nullptr);
    EXPECT_EQ(build_nlq(path_in(dir, "missing.pkg").c_str(), concepts_path.c_str()), nullptr);
    EXPECT_GE(errors.count(), 2u);
}

TEST(NlqFile, EveryTruncationFailsCleanly)
{
    expander x(language_pkg_test::make_package(kLexicon));
    std::string bytes;
    {
        qv_test::ErrorRecorder quiet;
        // read_nlq starts at the record, so the header's two words of four bytes are cut off. The
        // inner recorder takes the errors raised while writing and ends with this block, before
        // the recorder that counts read errors begins.
        bytes = file_bytes(x.object).substr(8);   // the record without the file header
    }
    qv_test::ErrorRecorder errors;
    // The cuts run from an empty stream to one byte short of the whole record, so every field and
    // every nested part is broken off at each possible byte.
    for (size_t n = 0; n < bytes.size(); n++) {
        FILE *stream = qv_test::stream_of(bytes.substr(0, n));
        ASSERT_NE(stream, nullptr);
        const size_t before = errors.count();
        nlq *read = read_nlq(stream);
        p_fclose(stream);
        EXPECT_EQ(read, nullptr) << n;
        // EXPECT does not leave the loop, so an object returned against expectation is still
        // released here.
        rm_nlq(read, 0);
        // Wherever the cut falls, in this record's words or deep inside a part, it is named.
        EXPECT_GT(errors.count(), before) << n;
    }
    // The uncut record must load. This shows that the failures above come from the cuts and not
    // from the bytes themselves.
    FILE *whole = qv_test::stream_of(bytes);
    nlq *read = read_nlq(whole);
    p_fclose(whole);
    EXPECT_NE(read, nullptr);
    rm_nlq(read, 0);
}

}  // namespace
