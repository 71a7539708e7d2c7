// Two German builds at once with one temporary directory: each works in its own private
// directory, so both dictionaries come out right and the shared directory is left as it was.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "mdic_bindata_test_support.h"
#include "mdic_germanic_build_test_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvmrph/mdic/mdic_germanic_build.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(MdicGermanicBuildThreads, TwoBuildsSharingADirectoryBothSucceed)
{
    ASSERT_EQ(register_qvcl_kinds(), 1);
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    qv_test::ScratchDir files;
    qv_test::ScratchDir shared;
    shared.write("tmp.mdic.dicnum2", "kept,0\n");
    const std::vector<std::string> before = bindata_test::entries_of(shared.path());
    // Everything that writes files of fixed names is made here, before the threads start.
    constexpr int kBuilds = 2;
    mdic_builder *builders[kBuilds];
    for (int k = 0; k < kBuilds; k++) {
        builders[k] = init_mdic_builder();
        ASSERT_NE(builders[k], nullptr);
        set_tmpdir_mdic_builder(builders[k], shared.path().c_str());
        set_bindata_mdic_builder(builders[k], bindata_test::make_bindata(bindata_test::marked_parts(), files));
        const std::string user = files.write("user" + std::to_string(k), build_test::kUserEntries);
        set_user_filename_mdic_builder(builders[k], user.c_str());
        add_attribute_mdic_builder(builders[k], "germanic");
        if (k == 1)
            add_attribute_mdic_builder(builders[k], "compress");
    }
    mdic *built[kBuilds] = {};
    std::latch start(kBuilds);
    std::vector<std::thread> threads;
    for (int k = 0; k < kBuilds; k++)
        threads.emplace_back([&, k] {
            start.arrive_and_wait();   // both builds under way at once
            built[k] = build_mdic(builders[k], 0, 0);
        });
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < kBuilds; k++) {
        SCOPED_TRACE(k);
        ASSERT_NE(built[k], nullptr);
        build_test::expect_answers(built[k]);
        rm_mdic(built[k], 0);
        rm_mdic_builder(builders[k], 0);
    }
    EXPECT_EQ(bindata_test::entries_of(shared.path()), before);
    EXPECT_EQ(qv_test::bytes_of_file<std::string>(shared.at("tmp.mdic.dicnum2")), "kept,0\n");
}

}  // namespace
