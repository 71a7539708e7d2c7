// The text shell: its reading switchboard, the on-file switch, and its tools.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/text_o.h"
#include "qvthsrs/tests/text_store_support.h"

namespace {

// Checks the shell around a compressed text: how a stored tag selects a reader, whether the text
// is kept in memory or left in its file, and the small viewing and file-creating tools. The reader
// hook is process-wide and must be reset after use. The on-file switch is process-wide too and has
// no way back, so it is turned on only inside a child process.
TEST(TextO, UnknownTagsGoToTheHookOrAreRefused)
{
    // The length 4 is given because the literal holds zero bytes; the four bytes are read as the
    // tag 9.
    FILE *in = thsrs_test::stream_of(std::string("\x09\0\0\0", 4));
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_text_o(in), nullptr);
        EXPECT_EQ(errors.last(), "Unknown object type: the link between read_fsobject andfso->read might be missing. "
                                 "You should probably update thefunction read_fsobject");
    }
    // Static storage lets the lambda write to it without a capture, and a lambda that captures
    // nothing can be stored as a plain function pointer.
    static uint32_t seen = 0;
    external_read_text_o.store([](FILE *, uint32_t tag) -> text_o * {
        seen = tag;
        return nullptr;
    });
    // The refused read has consumed the tag, so the stream goes back to its start.
    rewind(in);
    EXPECT_EQ(read_text_o(in), nullptr);
    external_read_text_o.store(nullptr);
    EXPECT_EQ(seen, 9u);
    p_fclose(in);
}

// The switch has no way back: the process that turns it on is a child.
TEST(TextO, TheOnFileSwitchReadsTheSameBytesFromTheFile)
{
    qv_test::ScratchDir dir;
    const thsrs_test::entry_text e = thsrs_test::make_entry_text({"first|entry", "second|entry|here", "third"});
    std::vector<uint32_t> bits;
    hf_text *text = thsrs_test::compress_entries(dir, e, &bits);
    ASSERT_NE(text, nullptr);
    text_o *shell = hf_text_to_text_o(text);
    const std::string form = thsrs_test::bytes_written([&](FILE *f) { return shell->slots.writeO(shell, f) == 1; });
    std::vector<std::string> in_memory;
    for (uint32_t b : bits)
        in_memory.push_back(thsrs_test::text_at(shell, b, 40));
    rm_text_o(shell);
    EXPECT_EXIT(
        {
            set_hf_text_onfile();
            FILE *in = thsrs_test::stream_of(form);
            text_o *read = read_text_o(in);   // owns in from here
            bool same = read != nullptr && read->kind == TEXT_O_HF_TEXT_FILE && hf_text_onfile() == 1;
            for (size_t i = 0; same && i < bits.size(); i++)
                same = thsrs_test::text_at(read, bits[i], 40) == in_memory[i];
            rm_text_o(read);
            _exit(same ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // The switch was turned on in the child's copy of the process state, so the parent still reads
    // 0.
    EXPECT_EQ(hf_text_onfile(), 0);
}

TEST(TextO, ViewPrintsTheTextAtEachNumberedLine)
{
    qv_test::ScratchDir dir;
    const thsrs_test::entry_text e = thsrs_test::make_entry_text({"alpha", "beta", "gamma"});
    std::vector<uint32_t> bits;
    hf_text *text = thsrs_test::compress_entries(dir, e, &bits);
    ASSERT_NE(text, nullptr);
    text_o *shell = hf_text_to_text_o(text);
    // With a length of 4, position bits[2] prints gamm and bits[1] prints beta. The line with no
    // number prints nothing, and the text after a number is ignored.
    FILE *in = thsrs_test::stream_of(std::to_string(bits[2]) + "\nnot a number\n" + std::to_string(bits[1]) + " tail\n");
    const std::string printed = thsrs_test::bytes_written([&](FILE *out) {
        view_pos_from_file_text_o(out, in, 4, shell);
        return true;
    });
    p_fclose(in);
    EXPECT_EQ(printed, "gamm\nbeta\n");
    rm_text_o(shell);
}

TEST(TextO, SaveCreatesAnEmptyFile)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("text.out");
    EXPECT_EQ(save_text_o(path.c_str()), 1);
    struct stat s{};
    ASSERT_EQ(stat(path.c_str(), &s), 0);
    EXPECT_EQ(s.st_size, 0);
    qv_test::ErrorRecorder errors;
    const std::string bad = dir.at("none/text.out");
    EXPECT_EQ(save_text_o(bad.c_str()), 0);
    EXPECT_EQ(errors.last(), "I can't open " + bad + " in write mode.");
}

}   // namespace
