// End to end through the base layers, the way a program starts: strip the common options,
// read the program's own options into an attribute/value map and keep them in a file,
// then load a word list into a string hash table, store it as a stream and as a memory
// image, map the image read-only and find every word through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// The program's own option syntax: "-name value", or "-name" alone for a switch ("1");
// any other word is an input, kept as input0, input1 ...
void parse_program_options(int argc, char **argv, at_val *options)
{
    int inputs = 0;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') {
            set_info_at_val(options, ("input" + std::to_string(inputs++)).c_str(), argv[i]);
        } else if (i + 1 < argc && argv[i + 1][0] != '-') {
            set_info_at_val(options, argv[i] + 1, argv[i + 1]);
            i++;
        } else {
            set_info_at_val(options, argv[i] + 1, "1");
        }
    }
}

std::string option(const at_val *options, const char *name)
{
    const char *value = get_info_value_at_val(name, options);
    return value == nullptr ? "<unset>" : value;
}

// The words the fixture holds, once each, as the table must find them.
const std::vector<std::string> kWords = {
    "alpha", "beta", "gamma", "delta", "\xC3\xA9psilon", "two words", "zeta", "eta", "theta-9",
};

std::string write_word_list(const qv_test::ScratchDir &dir)
{
    // A repeat, a CRLF line and a last line without its line feed, as word lists come.
    return dir.write("words.txt", "alpha\nbeta\ngamma\nalpha\ndelta\n\xC3\xA9psilon\ntwo words\nzeta\r\neta\ntheta-9");
}

void expect_every_word(const hash_string *table)
{
    for (const std::string &word : kWords)
        EXPECT_EQ(get_info_hash_string(word.c_str(), table), 1u) << word;
    EXPECT_EQ(get_info_hash_string("omega", table), QV_NONE);
    EXPECT_EQ(get_info_hash_string("alph", table), QV_NONE);
}

TEST(Road, OptionsThenWordListThroughStreamAndMappedImage)
{
    qv_test::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());

    // 1. The command line: the common options go first, the program sees the rest.
    std::vector<std::string> words = {"prog", "-log", "-prefix", "/data/index", "-compatibility_date",
                                      "20110418", "-port", "8080", "corpus.txt", "-verbose"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    int argc = static_cast<int>(argv.size());
    char **vector = argv.data();
    prarg(&argc, &vector);
    EXPECT_EQ(argc, 7);
    EXPECT_EQ(plog, 1);
    EXPECT_EQ(get_qv_write_time_stamp(), 20110418);
    plog = 0;
    set_qv_write_time_stamp(0);

    at_val *options = init_at_val();
    parse_program_options(argc, vector, options);
    EXPECT_EQ(nb_attributes_at_val(options), 4u);
    EXPECT_EQ(option(options, "prefix"), "/data/index");
    EXPECT_EQ(option(options, "port"), "8080");
    EXPECT_EQ(option(options, "verbose"), "1");
    EXPECT_EQ(option(options, "input0"), "corpus.txt");
    EXPECT_EQ(option(options, "log"), "<unset>");

    // 2. The options kept in a file and read back by name and by position.
    const std::string options_path = dir.at("options.atv");
    ASSERT_EQ(save_at_val(options, options_path.c_str()), 1);
    at_val *loaded = load_at_val(options_path.c_str());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(nb_attributes_at_val(loaded), nb_attributes_at_val(options));
    for (uint32_t i = 0; i < nb_attributes_at_val(options); i++) {
        const char *name = get_attribute_at_val(options, i);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(get_attribute_at_val(loaded, i), name);
        EXPECT_EQ(option(loaded, name), option(options, name));
    }
    rm_at_val(loaded, 0);

    // 3. The word list named by an option, loaded into a string hash table.
    const std::string words_path = write_word_list(dir);
    set_info_at_val(options, "words", words_path.c_str());
    hash_string *table = build_membership_from_file_hash_string(option(options, "words").c_str());
    rm_at_val(options, 0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(nb_elt_hash_string(table), kWords.size());
    expect_every_word(table);

    // 4. Its stream, written and read back.
    const std::string stream_path = dir.at("words.hs");
    FILE *out = fopen(stream_path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(write_hash_string(out, table), 1);
    fclose(out);
    FILE *in = fopen(stream_path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    hash_string *reread = read_hash_string(in);
    fclose(in);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(nb_elt_hash_string(reread), kWords.size());
    expect_every_word(reread);
    free_hash_string(reread);

    // 5. Its memory image, written to a file, mapped read-only elsewhere and relocated.
    const std::string image_path = dir.at("words.img");
    FILE *image_file = fopen(image_path.c_str(), "w+b");
    ASSERT_NE(image_file, nullptr);
    const uint64_t written = serialize_to_file_hash_string(image_file, table);
    fclose(image_file);
    ASSERT_EQ(written, mem_hash_string(table));
    free_hash_string(table);   // from here on only the file knows the words

    FILE *mapped_file = fopen(image_path.c_str(), "rb");
    ASSERT_NE(mapped_file, nullptr);
    const qv_test::ReadOnlyMapping map(mapped_file, written);
    fclose(mapped_file);
    ASSERT_NE(map.address, nullptr);
    const image_extent extent = qv_test::extent_between(nullptr, map.address, map.length);
    hash_string *mapped = offset_pointers_hash_string(reinterpret_cast<const hash_string *>(map.address), &extent);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->owner, HASH_STRING_MAPPED_OWNER);
    EXPECT_EQ(nb_elt_hash_string(mapped), kWords.size());
    expect_every_word(mapped);
    free_hash_string(mapped);
}

}  // namespace
