/*
 * Checks how arguments, environment and program name are prepared for starting a Windows process.
 * Windows passes one single command line, so quoting is tested both against fixed texts and by
 * splitting the built line again with a model of the run-time's rules. The environment tests
 * compare raw bytes including NULs, and the candidate tests fix the order in which paths are to be
 * tried.
 */
#include "platform/windows/win_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string quoted(const char *argument)
{
    d_string *out = init_d_string(16);
    EXPECT_EQ(append_quoted_argument_win_command_line(out, argument), 1);
    std::string text(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return text;
}

// The C run-time's split of a command line into arguments after the program name: 2n
// backslashes before a quote give n and toggle quoting, 2n+1 give n and a literal quote,
// other backslashes are literal, and a doubled quote inside quotes is a literal quote.
std::vector<std::string> split_like_the_runtime(const std::string &line)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    while (true) {
        // Blanks between arguments, and any after the last one, do not produce an empty argument.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            i++;
        if (i >= line.size())
            return arguments;
        std::string argument;
        bool in_quotes = false;
        while (i < line.size() && (in_quotes || (line[i] != ' ' && line[i] != '\t'))) {
            // Backslashes are counted first because their meaning depends on whether a quote
            // follows the run.
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                backslashes++;
                i++;
            }
            if (i < line.size() && line[i] == '"') {
                // Three backslashes before a quote give one backslash here, and the odd one left
                // over makes the quote literal.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    // Steps over the first quote of the pair; the step below takes the second, and
                    // the quoted part goes on.
                    i++;
                } else {
                    in_quotes = !in_quotes;
                }
                i++;
            } else {
                argument.append(backslashes, '\\');
                // Nothing is copied at the end of the line or at a blank outside quotes; the loop
                // condition then ends the argument.
                if (i < line.size() && (in_quotes || (line[i] != ' ' && line[i] != '\t')))
                    argument += line[i++];
            }
        }
        // Reached for a bare pair of quotes as well, which opens and closes without adding text
        // and so yields an empty argument.
        arguments.push_back(argument);
    }
}

TEST(WinCommandLine, QuotesWhatTheSplitWouldChange)
{
    // Surrounding quotes are needed only for an empty argument or one with blanks. Backslashes
    // change only before a quote: in a\"b the single one is doubled and another escapes the quote,
    // giving three. The closing quote counts too, or a final backslash would escape it.
    const struct {
        const char *argument;
        const char *expected;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},                          // an empty argument must still be one
        {"a b", "\"a b\""},
        {"a\tb", "\"a\tb\""},
        {"C:\\a b\\", "\"C:\\a b\\\\\""},     // the final backslash doubled before the closing quote
        {"C:\\dir\\", "C:\\dir\\"},             // unquoted: backslashes stay literal
        {"a\"b", "a\\\"b"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\\b", "a\\\\b"},
        {"\"", "\\\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quoted(c.argument), c.expected) << "argument [" << c.argument << "]";
}

TEST(WinCommandLine, EveryArgumentSurvivesTheRuntimeSplit)
{
    const char *arguments[] = {"prog",  "",        "C:\\a b\\", "a\"b", "\\\\server\\share\\", "x\\\\\"y",
                               "\t",    " lead",   "trail ",    "\\",   "\\\"",                "q\"\"q",
                               "a b c", "plain", nullptr};
    d_string *line = init_d_string(64);
    ASSERT_EQ(build_win_command_line(line, const_cast<char *const *>(arguments)), 1);
    const std::vector<std::string> split = split_like_the_runtime(get_buff_d_string(line));
    free_d_string(line);
    // The null that ends the array is no argument, hence the minus 1 here and the shorter loop
    // below.
    ASSERT_EQ(split.size(), std::size(arguments) - 1);
    for (size_t i = 0; i + 1 < std::size(arguments); i++)
        EXPECT_EQ(split[i], arguments[i]) << "argument " << i;
}

TEST(WinCommandLine, EnvironmentBlockEndsInTwoNuls)
{
    d_string *block = init_d_string(8);
    const char *entries[] = {"A=1", "PATH=C:\\x", nullptr};
    ASSERT_EQ(build_environment_block_win_command_line(block, const_cast<char *const *>(entries)), 1);
    // The length is given because the text contains NULs: 4 bytes for A=1, 10 for PATH=C:\x, each
    // with its NUL, and 1 to end the block make 15.
    EXPECT_EQ(std::string(get_buff_d_string(block), last_c_d_string(block)), std::string("A=1\0PATH=C:\\x\0\0", 15));
    // An empty entry would end the block early and lose every entry after it.
    const char *with_empty[] = {"A=1", "", "B=2", nullptr};
    ASSERT_EQ(build_environment_block_win_command_line(block, const_cast<char *const *>(with_empty)), 1);
    EXPECT_EQ(std::string(get_buff_d_string(block), last_c_d_string(block)), std::string("A=1\0B=2\0\0", 9));
    const char *none[] = {nullptr};
    ASSERT_EQ(build_environment_block_win_command_line(block, const_cast<char *const *>(none)), 1);
    // Even with no entries the block keeps two NULs.
    EXPECT_EQ(std::string(get_buff_d_string(block), last_c_d_string(block)), std::string("\0\0", 2));
    free_d_string(block);
}

std::vector<std::string> candidates(const char *program, const char *directory, const char *search_path)
{
    d_strings *out = init_d_strings(4);
    EXPECT_EQ(program_candidates_win_command_line(out, program, directory, search_path), 1);
    std::vector<std::string> list;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(out); i++)
        list.emplace_back(get_at_d_strings(nullptr, out, i));
    // The list holds copies of the strings, so the vector can be freed before returning.
    rm_d_strings(out, 0);
    return list;
}

TEST(WinCommandLine, ProgramCandidates)
{
    using list = std::vector<std::string>;
    // The bare name comes first, then each search directory in order, every one without and then
    // with .exe. The empty element between the semicolons is skipped, and a final backslash is not
    // doubled.
    EXPECT_EQ(candidates("prog", nullptr, "C:\\x;;C:\\y\\"),
              (list{"prog", "prog.exe", "C:\\x\\prog", "C:\\x\\prog.exe", "C:\\y\\prog", "C:\\y\\prog.exe"}));
    // A name that already ends in .exe gets no second form, and a given directory takes the place
    // of the bare name.
    EXPECT_EQ(candidates("prog.exe", "D:\\w", "C:\\x"), (list{"D:\\w\\prog.exe", "C:\\x\\prog.exe"}));
    // A separator in the name rules out the search path, leaving only the given directory.
    EXPECT_EQ(candidates("sub\\tool", "D:\\w\\", "C:\\x"), (list{"D:\\w\\sub\\tool", "D:\\w\\sub\\tool.exe"}));
    // A rooted program ignores both the directory and the search path.
    EXPECT_EQ(candidates("C:\\p\\t.exe", "D:\\w", "C:\\x"), (list{"C:\\p\\t.exe"}));
    EXPECT_EQ(candidates("/p/t", "", nullptr), (list{"/p/t", "/p/t.exe"}));
    // The dot belongs to the directory part, so tool still counts as having no extension.
    EXPECT_EQ(candidates("dir.d\\tool", nullptr, nullptr), (list{"dir.d\\tool", "dir.d\\tool.exe"}));
    d_strings *out = init_d_strings(4);
    EXPECT_EQ(program_candidates_win_command_line(out, "", nullptr, "C:\\x"), 0);
    EXPECT_EQ(program_candidates_win_command_line(out, nullptr, nullptr, "C:\\x"), 0);
    rm_d_strings(out, 0);
}

TEST(WinCommandLine, RootedPaths)
{
    EXPECT_EQ(is_rooted_path_win_command_line("C:\\x"), 1);
    // A drive letter is enough, even without a separator after the colon; a digit before the colon
    // is not a drive.
    EXPECT_EQ(is_rooted_path_win_command_line("c:x"), 1);
    EXPECT_EQ(is_rooted_path_win_command_line("\\\\srv\\x"), 1);
    EXPECT_EQ(is_rooted_path_win_command_line("/x"), 1);
    EXPECT_EQ(is_rooted_path_win_command_line("x\\y"), 0);
    EXPECT_EQ(is_rooted_path_win_command_line("1:"), 0);
    EXPECT_EQ(is_rooted_path_win_command_line(""), 0);
}

}  // namespace
