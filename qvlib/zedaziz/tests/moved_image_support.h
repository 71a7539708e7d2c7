// The checks the dictionary and query speller image tests share: an image built in a
// buffer and copied to another address (the buffer gone), rebuilt from a region and from
// the heap, answers as the loaded object does; so does one served by a shared segment.
#pragma once

#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace moved_image_test {

template <class T> struct image_ops {
    uint64_t (*mem)(const T *);
    uint64_t (*serialize)(void *, const T *);
    T *(*deserialize)(const void *, uint64_t, plmr *);
    T *(*offset_pointers)(const T *, const image_extent *);
    void (*release)(T *);   // what relocation made
};

// answers(record) gives what is compared with want; check(record) looks at a rebuilt one.
template <class T, class Answers, class Want, class Check>
void expect_moved_image_answers_alike(const T *object, const image_ops<T> &ops, Answers answers, const Want &want,
                                      Check check)
{
    const uint64_t size = ops.mem(object);
    ASSERT_GT(size, 0u);
    std::vector<uint64_t> moved(size / 8);
    {
        std::vector<uint64_t> built(size / 8, 0);
        ASSERT_EQ(ops.serialize(built.data(), object), size);
        memcpy(moved.data(), built.data(), size);
    }   // the buffer it was built in is gone
    plmr *region = init_plmr(MMAP_IMAGE_REGION_BLOCK);
    T *rebuilt = ops.deserialize(moved.data(), size, region);
    EXPECT_NE(rebuilt, nullptr);
    if (rebuilt != nullptr) {
        check(rebuilt);
        EXPECT_EQ(answers(rebuilt), want);
        ops.release(rebuilt);
    }
    free_plmr(region);

    // From the heap, relocated by the distance a loader computes.
    std::vector<uint64_t> built(size / 8, 0);
    ASSERT_EQ(ops.serialize(built.data(), object), size);
    memcpy(moved.data(), built.data(), size);
    const image_extent extent = qv_test::extent_between(built.data(), moved.data(), size);
    built.assign(built.size(), 0);
    rebuilt = ops.offset_pointers(reinterpret_cast<const T *>(moved.data()), &extent);
    ASSERT_NE(rebuilt, nullptr);
    check(rebuilt);
    EXPECT_EQ(answers(rebuilt), want);
    ops.release(rebuilt);
}

template <class T> struct segment_ops {
    uint64_t (*mem)(const T *);
    void *(*share)(const T *, int, uint64_t *);
    T *(*get)(int, uint64_t);
    void (*release)(T *);
};

// The segment of a key near key_base holds the image of object, owner-only; attached, it
// answers alike. after(key) runs while the segment is there; it is always removed. The
// test is skipped when shared memory is refused.
template <class T, class Answers, class Want, class After>
void expect_shared_segment_answers_alike(const T *object, const segment_ops<T> &ops, int key_base, Answers answers,
                                         const Want &want, After after)
{
    const int key = qv_test::fresh_segment_key(key_base);
    uint64_t size = 0;
    qv_test::ErrorRecorder errors;
    void *segment = ops.share(object, key, &size);
    if (segment == nullptr)
        GTEST_SKIP() << "shared memory refused here: " << errors.last();
    struct Remove {
        int key;
        void *segment;
        ~Remove()
        {
            shmdt(segment);
            if (const int id = shmget(key, 0, 0); id >= 0)
                shmctl(id, IPC_RMID, nullptr);
        }
    } remove{key, segment};
    int id = -1;
    qv_test::expect_owner_only_segment(key, &id);
    EXPECT_EQ(size, ops.mem(object));
    T *attached = ops.get(key, size);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(answers(attached), want);
    ops.release(attached);
    after(key);
}

template <class T> struct mapping_ops {
    T *(*get_mmap)(const char *);
    int (*create)(const T *, const char *, uint64_t *);
    int (*create_direct)(const T *, const char *);
};

// An absent or empty file is not mapped, and neither writer opens a file in a missing folder:
// each says so. Files are named with suffix in dir.
template <class T>
void expect_open_and_write_errors(qv_test::ErrorRecorder &errors, const qv_test::ScratchDir &dir,
                                  const std::string &suffix, const T *object, const mapping_ops<T> &ops)
{
    const std::string absent = dir.at("absent" + suffix);
    EXPECT_EQ(ops.get_mmap(absent.c_str()), nullptr);
    EXPECT_EQ(errors.last(), absent + ": cannot open file\n");
    const std::string empty = dir.write("empty" + suffix, "");
    EXPECT_EQ(ops.get_mmap(empty.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "mmap() load error\n");
    const std::string nowhere = dir.at("no/such/dir" + suffix);
    EXPECT_EQ(ops.create(object, nowhere.c_str(), nullptr), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
    EXPECT_EQ(ops.create_direct(object, nowhere.c_str()), 0);
    EXPECT_EQ(errors.last(), nowhere + ": cannot open file for writing\n");
}

// A record rebuilt from a buffer image (kept in image, which it may look at) is refused by
// the mapping's release and left alone; null when it could not be rebuilt.
template <class T>
T *expect_unmapped_release_refused(qv_test::ErrorRecorder &errors, const T *object, const image_ops<T> &ops,
                                   void (*free_mmap)(T *), std::vector<uint64_t> &image)
{
    const uint64_t size = ops.mem(object);
    image.assign(size / 8, 0);
    EXPECT_EQ(ops.serialize(image.data(), object), size);
    T *rebuilt = ops.deserialize(image.data(), size, nullptr);
    EXPECT_NE(rebuilt, nullptr);
    if (rebuilt == nullptr)
        return nullptr;
    errors.raised().clear();
    free_mmap(rebuilt);
    EXPECT_EQ(errors.last(), "Not a valid mmap()'ed object\n");
    return rebuilt;
}

// The image writer writes of object into a temporary file, read back; empty when no file.
template <class T> std::string direct_image(const T *object, uint64_t (*writer)(FILE *, const T *))
{
    FILE *file = tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr)
        return "";
    const uint64_t bytes = writer(file, object);
    rewind(file);
    std::string image = qv_test::rest_of_stream(file);
    p_fclose(file);
    EXPECT_EQ(bytes, image.size());
    return image;
}

// One damaged copy relocated: refused with errors is_refusal accepts, or (never when cut) a
// record that answers and is released; survived counts the latter.
template <class T, class Refusal, class Answers>
void expect_damaged_copy_refused_or_safe(qv_test::ErrorRecorder &errors, const void *copy, const image_extent &extent,
                                         bool cut, T *(*offset_pointers)(const T *, const image_extent *),
                                         void (*release)(T *), Refusal is_refusal, Answers answers, int &survived)
{
    errors.raised().clear();
    T *rebuilt = offset_pointers(static_cast<const T *>(copy), &extent);
    if (rebuilt == nullptr) {
        ASSERT_FALSE(errors.raised().empty());
        for (const qv_test::RaisedError &e : errors.raised())
            EXPECT_TRUE(is_refusal(e.text)) << e.text;
        return;
    }
    EXPECT_FALSE(cut) << "a cut image relocated";
    ++survived;
    (void)answers(rebuilt);
    release(rebuilt);
}

}   // namespace moved_image_test
