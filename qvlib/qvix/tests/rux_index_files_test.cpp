// The index file table: every row as each walk must see it, the sets the builder server moves
// in their order, the path length at the buffer's edge, and the walks seen on disk: which
// files a load cannot do without at each level, which the builder server copies and moves,
// and which a failed build takes away.
#include "qvix/index/rux_index_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_build.h"
#include "qvix/build/rux_builder.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/bserver/rux_builder_server_files.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_loader.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

using builder_test::Builder;
using builder_test::sample_docs;
using builder_test::Source;

constexpr uint32_t kLow = RUX_LEVEL_0 | RUX_LEVEL_1;
constexpr uint32_t kAll = kLow | RUX_LEVEL_2;

// Written out by hand, not taken from the module: a file dropped from a walk, or moved to
// another, shows here as the row that changed.
struct FileCase {
    rux_index_file_id id;
    const char *extension;
    int32_t need, pass, on_union, on_delete, on_patch;
    bool published, work, sized, rewritten, appended;
    uint32_t levels;   // where the loader reads it, for -check as for every load
};
// clang-format off
const FileCase kFiles[] = {
    // id            extension  need                pass            union             delete                        patch                  publ.  work   sized  rewr.  app.   levels
    {RUX_FILE_BDR,   ".bdr",   RUX_NEED_REQUIRED,  RUX_PASS_STATE, RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_NONE,        false, true,  false, false, false, kAll},
    {RUX_FILE_IDX,   ".idx",   RUX_NEED_REQUIRED,  RUX_PASS_TWO,   RUX_UNION_SAVED,  RUX_DELETE_MOVED,             RUX_PATCH_MOVED_FIRST, true,  false, true,  true,  false, kLow},
    {RUX_FILE_ALPH,  ".alph",  RUX_NEED_OPTIONAL,  RUX_PASS_ONE,   RUX_UNION_MERGED, RUX_DELETE_MOVED,             RUX_PATCH_MOVED_FIRST, true,  true,  true,  true,  false, kLow},
    {RUX_FILE_CHUNK, ".0.cnk", RUX_NEED_NONE,      RUX_PASS_CHUNK, RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_NONE,        false, true,  false, false, false, RUX_LEVELS_NONE},
    {RUX_FILE_TOC,   ".toc",   RUX_NEED_REQUIRED,  RUX_PASS_TWO,   RUX_UNION_MERGED, RUX_DELETE_MOVED,             RUX_PATCH_MOVED,       true,  false, true,  true,  false, kAll},
    {RUX_FILE_CCD,   ".ccd",   RUX_NEED_OPTIONAL,  RUX_PASS_ONE,   RUX_UNION_NONE,   RUX_DELETE_MOVED_IF_CCD,      RUX_PATCH_MOVED,       true,  true,  true,  true,  true,  kAll},
    {RUX_FILE_CTX,   ".ctx",   RUX_NEED_OPTIONAL,  RUX_PASS_ONE,   RUX_UNION_MERGED, RUX_DELETE_MOVED_IF_CONTEXTS, RUX_PATCH_MOVED,       true,  true,  false, true,  true,  kAll},
    {RUX_FILE_EXPT,  ".expt",  RUX_NEED_NONE,      RUX_PASS_ONE,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_NONE,        false, true,  false, false, true,  RUX_LEVELS_NONE},
    {RUX_FILE_EXPO,  ".expo",  RUX_NEED_OPTIONAL,  RUX_PASS_TWO,   RUX_UNION_MERGED, RUX_DELETE_NONE,              RUX_PATCH_NONE,        true,  false, false, false, false, kAll},
    {RUX_FILE_TKZO,  ".tkzo",  RUX_NEED_REQUIRED,  RUX_PASS_TWO,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_MOVED,       true,  false, true,  false, false, RUX_LEVEL_2},
    {RUX_FILE_SIDX,  ".sidx",  RUX_NEED_REQUIRED,  RUX_PASS_TWO,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_MOVED,       true,  false, true,  false, false, RUX_LEVEL_2},
    {RUX_FILE_SALPH, ".salph", RUX_NEED_REQUIRED,  RUX_PASS_TWO,   RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_MOVED,       true,  false, true,  false, false, RUX_LEVEL_2},
    {RUX_FILE_CN,    ".cn",    RUX_NEED_OPTIONAL,  RUX_PASS_TWO,   RUX_UNION_SAVED,  RUX_DELETE_MOVED_IF_PRESENT,  RUX_PATCH_MOVED,       true,  false, false, true,  false, kAll},
    {RUX_FILE_PCH,   ".pch",   RUX_NEED_OPTIONAL,  RUX_PASS_NONE,  RUX_UNION_NONE,   RUX_DELETE_NONE,              RUX_PATCH_DROPPED,     false, false, false, false, false, kAll},
};
// clang-format on

TEST(IndexFiles, EachRowSaysWhatEveryWalkDoesWithItsFile)
{
    ASSERT_EQ(std::size(kFiles), static_cast<size_t>(RUX_FILE_COUNT));
    for (const FileCase &c : kFiles) {
        SCOPED_TRACE(c.extension);
        const rux_index_file &row = get_rux_index_file(c.id);
        EXPECT_EQ(row.id, c.id);
        EXPECT_STREQ(row.extension, c.extension);
        EXPECT_STREQ(extension_rux_index_file(c.id), c.extension);
        EXPECT_NE(row.role, nullptr);
        EXPECT_EQ(row.need, c.need);
        EXPECT_EQ(row.pass, c.pass);
        EXPECT_EQ(row.on_union, c.on_union);
        EXPECT_EQ(row.on_delete, c.on_delete);
        EXPECT_EQ(row.on_patch, c.on_patch);
        EXPECT_EQ((row.sets & RUX_IN_PUBLISHED) != 0, c.published);
        EXPECT_EQ((row.sets & RUX_IN_WORK) != 0, c.work);
        EXPECT_EQ((row.sets & RUX_IN_SIZED) != 0, c.sized);
        EXPECT_EQ((row.sets & RUX_IN_REWRITTEN) != 0, c.rewritten);
        EXPECT_EQ((row.sets & RUX_IN_APPENDED) != 0, c.appended);
        EXPECT_EQ(row.levels, c.levels);
    }
}

using Names = std::vector<std::string>;

// The builder server moves a set file by file with a crash point after the first: the order
// is part of what a killed command leaves.
TEST(IndexFiles, SetsComeInTheOrderTheirFilesAreMoved)
{
    EXPECT_EQ(RUX_BS_INDEX_EXTENSIONS,
              (Names{".idx", ".alph", ".toc", ".ccd", ".ctx", ".expo", ".tkzo", ".sidx", ".salph", ".cn"}));
    EXPECT_EQ(RUX_BS_BUILD_EXTENSIONS, (Names{".bdr", ".alph", ".0.cnk", ".ccd", ".ctx", ".expt"}));
    EXPECT_EQ(extensions_in_rux_index_files(RUX_IN_PUBLISHED), RUX_BS_INDEX_EXTENSIONS);
    EXPECT_EQ(extensions_in_rux_index_files(RUX_IN_WORK | RUX_IN_APPENDED), (Names{".ccd", ".ctx", ".expt"}));
    EXPECT_EQ(extensions_of_pass_rux_index_files(RUX_PASS_ONE), (Names{".alph", ".ccd", ".ctx", ".expt"}));
    EXPECT_EQ(extensions_of_pass_rux_index_files(RUX_PASS_ANY),
              (Names{".bdr", ".idx", ".alph", ".0.cnk", ".toc", ".ccd", ".ctx", ".expt", ".expo", ".tkzo", ".sidx",
                     ".salph", ".cn"}));
    EXPECT_EQ(extensions_on_patch_rux_index_files(RUX_PATCH_MOVED_FIRST), (Names{".idx", ".alph"}));
}

std::string error_log_of(const std::string &prefix, rux_index_file_id id, bool *formed, std::string *path)
{
    testing::internal::CaptureStderr();
    *formed = path_rux_index_file(path, prefix, id);
    return testing::internal::GetCapturedStderr();
}

// A prefix and its extension stay below the buffer size: one byte short of it is a name, the
// buffer's size is refused with the prefix named.
TEST(IndexFiles, PathsStopOneByteBelowTheBufferSize)
{
    for (const FileCase &c : kFiles) {
        SCOPED_TRACE(c.extension);
        const size_t longest = RUX_PATH_MAX - 1 - std::strlen(c.extension);
        const std::string fits(longest, 'p'), over(longest + 1, 'p');
        bool formed = false;
        std::string path;
        EXPECT_EQ(error_log_of(fits, c.id, &formed, &path), "");
        EXPECT_TRUE(formed);
        EXPECT_EQ(path, fits + c.extension);
        EXPECT_EQ(path.size(), RUX_PATH_MAX - 1);
        EXPECT_EQ(error_log_of(over, c.id, &formed, &path), "index prefix too long: " + over + "\n");
        EXPECT_FALSE(formed);
        EXPECT_EQ(name_rux_index_file(over, c.id), over + c.extension);   // unchecked
    }
}

// ---------------------------------------------------------------- the walks on disk

class IndexFileWalks : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvltk_kinds(), 1); }

    std::string prefix(const std::string &name) const { return dir.at(name); }
    bool exists(const std::string &path) const { return qv_test::exists(path); }
    void touch(const std::string &path) const { dir.write(path.substr(dir.path().size() + 1), "x"); }

    // A built index with its memory images: every file a level-2 load reads is there.
    void build_with_images(const std::string &name)
    {
        Source source{sample_docs(0, 6)};
        Builder b = builder_test::make_builder(prefix(name));
        set_callback_coll_callback_rux_builder(b.get(), Source::serve, &source);
        rux *index = build_rux(b.get(), nullptr);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(save_rux(prefix(name).c_str(), index), 0);
        EXPECT_EQ(create_mmap_rux(index, prefix(name).c_str()), 1);
        rm_rux(index, 0);
    }

    // Whether the index under name loads at level, its word table mapped at level 2 when it
    // can be.
    bool loads(const std::string &name, int32_t level)
    {
        rux_loader record{};
        record.prefix = strdup_d_string(prefix(name).c_str());
        record.speller_config = init_d_string(100);
        record.mmap_level = level;
        record.load_toc = 1;
        record.load_concordance = 1;
        record.load_wildcard_expander = 1;
        qv_test::ErrorRecorder errors;
        testing::internal::CaptureStderr();
        const std::string image = prefix(name) + ".salph";
        if (level == 2 && exists(image))
            record.alph = get_mmap_rux_alph(image.c_str());
        rux *index = load_single_from_loader_rux(&record, nullptr, nullptr);
        testing::internal::GetCapturedStderr();
        const bool loaded = index != nullptr;
        rm_rux(index, 0);
        free_d_string(record.prefix);
        free_d_string(record.speller_config);
        rm_rux_alph(record.alph, 0);
        return loaded;
    }

    qv_test::ScratchDir dir;
};

// Each file of a built index taken away in turn: the load fails exactly at the levels whose
// reading needs it, and goes on without the others.
TEST_F(IndexFileWalks, ALoadFailsWithoutTheFilesItsLevelNeeds)
{
    build_with_images("ix");
    for (const char *needed : {".idx", ".toc", ".sidx", ".tkzo", ".salph"})
        ASSERT_TRUE(exists(prefix("ix") + needed)) << needed;
    for (const FileCase &c : kFiles) {
        const std::string path = prefix("ix") + c.extension, aside = prefix("aside");
        if (!exists(path))
            continue;
        ASSERT_EQ(std::rename(path.c_str(), aside.c_str()), 0);
        for (const int32_t level : {1, 2}) {
            SCOPED_TRACE(std::string(c.extension) + " at level " + std::to_string(level));
            const bool needed = c.need == RUX_NEED_REQUIRED && (c.levels & (1u << level)) != 0;
            EXPECT_EQ(loads("ix", level), !needed);
        }
        ASSERT_EQ(std::rename(aside.c_str(), path.c_str()), 0);
    }
    EXPECT_TRUE(loads("ix", 1));
    EXPECT_TRUE(loads("ix", 2));
}

// Over a full set of (empty) files: a copy or a move of an index takes its published files
// and nothing else, and the move drops the target's patch.
TEST_F(IndexFileWalks, BuilderServerCopiesAndMovesThePublishedFiles)
{
    for (const FileCase &c : kFiles)
        touch(prefix("src") + c.extension);
    touch(prefix("moved.pch"));
    ASSERT_EQ(copy_index_rux_builder_server(prefix("src").c_str(), prefix("copy").c_str(), nullptr), 1);
    ASSERT_EQ(move_index_rux_builder_server(prefix("src").c_str(), prefix("moved").c_str(), nullptr, 0), 1);
    for (const FileCase &c : kFiles) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(exists(prefix("copy") + c.extension), c.published);
        EXPECT_EQ(exists(prefix("moved") + c.extension), c.published);
        EXPECT_EQ(exists(prefix("src") + c.extension), !c.published);
    }
}

// A failed build that owned only its postings takes pass two's files; one that owned the
// whole set takes pass one's and its chunk files too. Neither touches a patch or a builder
// state.
TEST_F(IndexFileWalks, AFailedBuildTakesTheFilesOfThePassesItOwned)
{
    for (const int32_t owned : {RUX_BUILD_OWNS_POSTINGS, RUX_BUILD_OWNS_FILES}) {
        SCOPED_TRACE(owned);
        for (const FileCase &c : kFiles)
            touch(prefix("ix") + c.extension);
        Builder b = builder_test::make_builder(prefix("ix"));
        b->owned_files = owned;
        rm_failed_build_files_rux(b.get());
        for (const FileCase &c : kFiles) {
            SCOPED_TRACE(c.extension);
            const bool taken = c.pass == RUX_PASS_TWO || (owned == RUX_BUILD_OWNS_FILES &&
                                                          (c.pass == RUX_PASS_ONE || c.pass == RUX_PASS_CHUNK));
            EXPECT_EQ(exists(prefix("ix") + c.extension), !taken);
        }
    }
}

}  // namespace
