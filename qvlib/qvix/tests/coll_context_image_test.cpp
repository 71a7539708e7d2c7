// Collection configuration images: exact record layout, the image built in memory and on a
// stream read back at another address through the getters, and damaged images refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"

namespace {

struct ContextFree {
    void operator()(coll_context *c) const { rm_coll_context(c, 0); }
};
using Context = std::unique_ptr<coll_context, ContextFree>;

Context loaded()
{
    FILE *file = qv_test::stream_of("std:title:title;DEFAULT=\"untitled\",headline\n"
                                    "std:body:body\n"
                                    "std\n"          // not a std line: ignored
                                    "std:noname\n"   // a type without a name
                                    "tqx:lines:l1;l2\n"
                                    "wildcard:body\n"
                                    "bol:lang\ninfo:author\nint:year\nint:size\n");
    Context context(read_config_coll_context(file, "fields"));
    fclose(file);
    context->port = 7010;
    context->max_info_size = 512;
    context->schemaless = 1;
    context->to_date = 1;
    set_extension_coll_context(context.get(), "xml", "xml");
    set_parser_coll_context(context.get(), "xml", reinterpret_cast<void *>(&loaded), nullptr);
    return context;
}

// What an image keeps: the scalars and the std type names.
void expect_image_members(const coll_context *back)
{
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(get_nb_index_field_coll_context(back), 4);
    EXPECT_STREQ(get_index_field_coll_context(back, 0), "title");
    EXPECT_STREQ(get_index_field_coll_context(back, 1), "body");
    EXPECT_STREQ(get_index_field_coll_context(back, 2), "");
    EXPECT_STREQ(get_index_field_coll_context(back, 3), "lines");
    EXPECT_EQ(back->port, 7010);
    EXPECT_EQ(back->max_info_size, 512);
    EXPECT_EQ(back->schemaless, 1);
    EXPECT_EQ(back->to_date, 1);
    EXPECT_EQ(back->parser_count, 1);
    EXPECT_EQ(back->wildcard_type_count, 1);
    EXPECT_EQ(back->connect_timeout, 30000);
    EXPECT_EQ(back->use_count, 0);   // one holder: the caller
    EXPECT_EQ(back->time_stamp, time_stamp_ig_doc);
    EXPECT_TRUE(back->extensions.empty());   // lists other than the type names are not carried
    EXPECT_TRUE(back->info_fields.empty());
}

int32_t word32(const std::string &bytes, size_t at)
{
    int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
uint64_t word64(const std::string &bytes, size_t at)
{
    uint64_t value;
    std::memcpy(&value, bytes.data() + at, 8);
    return value;
}

TEST(CollContextMemoryImage, StreamImageHasTheRecordLayoutThenTheNames)
{
    Context context = loaded();
    context->use_count = 2;
    context->time_stamp = time_stamp_ig_doc;
    const std::string image = qv_test::run_file_write_failure_loop(
        [&](FILE *file) { return serialize_to_file_coll_context(file, context.get()) != 0; });
    ASSERT_EQ(image.size(), mem_coll_context(context.get()));
    EXPECT_EQ(word32(image, 0), 2);        // use count
    EXPECT_EQ(word32(image, 8), 7010);     // port
    EXPECT_EQ(word32(image, 24), 1);       // parser count
    EXPECT_EQ(word32(image, 40), 1);       // extension count
    EXPECT_EQ(word32(image, 48), 1);       // info count
    EXPECT_EQ(word32(image, 52), 2);       // int count
    EXPECT_EQ(word32(image, 56), 4);       // std type count
    EXPECT_EQ(word32(image, 60), 1);       // wildcard type count
    EXPECT_EQ(word32(image, 64), 1);       // Boolean count
    EXPECT_EQ(word32(image, 68), 512);     // info limit
    EXPECT_EQ(word64(image, 80), 0u);      // no function address is written
    EXPECT_EQ(word64(image, 88), 0u);
    EXPECT_EQ(word64(image, 96), 0u);
    EXPECT_EQ(word64(image, 104), sizeof(coll_context_image));   // the names follow the record
    EXPECT_NE(image.find(std::string("title\0body\0lines", 16)), std::string::npos);
    context->use_count = 0;
}

TEST(CollContextMemoryImage, ImagesReadBackMappedElsewhere)
{
    Context context = loaded();
    const uint64_t size = mem_coll_context(context.get());
    ASSERT_EQ(size % 8, 0u);
    std::vector<uint64_t> block(size / 8);
    ASSERT_EQ(serialize_coll_context(block.data(), context.get()), size);

    {   // built in memory: mapped read-only at another address and relocated
        qv_test::ReadOnlyMapping mapped(block.data(), size);
        ASSERT_NE(mapped.address, nullptr);
        const image_extent extent = qv_test::extent_between(block.data(), mapped.address, size);
        Context back(offset_pointers_coll_context(reinterpret_cast<const coll_context_image *>(mapped.address),
                                                  &extent));
        expect_image_members(back.get());
    }
    {   // written straight to a file: places are offsets from 0
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(serialize_to_file_coll_context(file, context.get()), size);
        auto mapped = std::make_unique<qv_test::ReadOnlyMapping>(file);
        fclose(file);
        ASSERT_EQ(mapped->length, size);
        const image_extent extent = qv_test::extent_between(nullptr, mapped->address, size);
        Context back(offset_pointers_coll_context(reinterpret_cast<const coll_context_image *>(mapped->address),
                                                  &extent));
        expect_image_members(back.get());
        // The names are copied out: the configuration outlives the mapping.
        mapped.reset();
        EXPECT_STREQ(get_index_field_coll_context(back.get(), 3), "lines");
    }
}

TEST(CollContextMemoryImage, EmptyConfigurationHasAnEmptyNameList)
{
    Context context(init_coll_context());
    const uint64_t size = mem_coll_context(context.get());
    std::vector<uint64_t> block(size / 8);
    ASSERT_EQ(serialize_coll_context(block.data(), context.get()), size);
    const image_extent extent = qv_test::extent_between(block.data(), block.data(), size);
    Context back(offset_pointers_coll_context(reinterpret_cast<const coll_context_image *>(block.data()), &extent));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(get_nb_index_field_coll_context(back.get()), 0);
    EXPECT_STREQ(back->date_field.c_str(), "pdate");
}

TEST(CollContextMemoryImage, DamagedImagesAreRefusedOrReadWithinTheImage)
{
    Context context = loaded();
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_NE(serialize_to_file_coll_context(file, context.get()), 0u);
    const std::string image = qv_test::bytes_of_stream(file);
    fclose(file);
    qv_test::ErrorRecorder errors;
    qv_test::for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        Context back(offset_pointers_coll_context(static_cast<const coll_context_image *>(copy), &extent));
        if (cut) {
            EXPECT_EQ(back, nullptr);
            return;
        }
        // A surviving image names no more types than its names vector holds.
        if (back != nullptr) {
            for (int32_t t = 0; t < get_nb_index_field_coll_context(back.get()); t++)
                EXPECT_NE(get_index_field_coll_context(back.get(), t), nullptr);
        }
    });
    EXPECT_TRUE(errors.any_contains("corrupt image"));

    // The std type count must agree with the names.
    std::string wrong = image;
    wrong.replace(56, 4, qv_test::le32(5));
    std::vector<uint64_t> copy(wrong.size() / 8);
    std::memcpy(copy.data(), wrong.data(), wrong.size());
    const image_extent extent = qv_test::extent_between(nullptr, copy.data(), wrong.size());
    EXPECT_EQ(offset_pointers_coll_context(reinterpret_cast<const coll_context_image *>(copy.data()), &extent),
              nullptr);
}

}  // namespace
