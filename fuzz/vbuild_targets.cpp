// Fuzz targets of the UTF-8 word-list builders' reader of outside lists: the cut of every
// line of a buffer at its last ',', and the whole Vietnamese build over one list.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/chinese/utf8_build_common.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/vietnamese/vietnamese_build.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvtest/qv_quiet_progress.h"

// Every line of the input as the builder cuts it: inside the buffer, non-empty, without a
// line end, the cut at its last ',' or at its end.
QV_FUZZ_TARGET(vietnamese_build_lines)
{
    const std::string text = qv_fuzz::text_of(data, size);
    size_t offset = 0, previous = 0;
    utf8_build_line line;
    while (next_utf8_build_line(text.data(), text.size(), &offset, &line) == 1) {
        if (line.start < previous || line.length == 0 || line.start + line.length > text.size() ||
            offset <= line.start || offset > text.size() || line.comma > line.length)
            __builtin_trap();
        const char *p = text.data() + line.start;
        if (memchr(p, '\n', line.length) != nullptr || p[line.length - 1] == '\r')
            __builtin_trap();
        const bool cut = line.comma < line.length;
        const char *after = cut ? p + line.comma + 1 : p;
        const size_t rest = cut ? line.length - line.comma - 1 : line.length;
        if ((cut && p[line.comma] != ',') || memchr(after, ',', rest) != nullptr)
            __builtin_trap();
        previous = offset;
    }
    if (offset != text.size())
        __builtin_trap();
    return 0;
}

QV_FUZZ_SEEDS(vietnamese_build_lines)
{
    sink.add("sinh viên,N\r\nsinh viên,V\n\nhọc\nTP,HCM,N\n,\n");
    sink.add("[0-9]+,NUM\nxin chào,a,b\r\r\n");
}

// The first byte picks the list (dictionary, template or expressions) that the rest is; the
// built tokenizer, when there is one, segments its own list. Expressions are kept short, as
// their automata may grow with the length of the pattern.
QV_FUZZ_TARGET(vietnamese_build_lists)
{
    qv_fuzz::quiet_errors();
    static const bool registered = register_qvcjk_kinds() == 1;
    (void)registered;
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s) || (s.which == 2 && s.size > 64))
        return 0;
    qv_fuzz::TempFile list(s.data, s.size);
    if (!list.ok())
        return 0;
    qv_fuzz::StdoutAway away;
    qv_test::QuietProgress quiet;
    const char *lists[3] = {nullptr, nullptr, nullptr};
    lists[s.which] = list.path();
    vietnamese_tkzo *t = build_vietnamese_tkzo(lists[0], lists[1], lists[2], nullptr);
    if (t == nullptr)
        return 0;
    if (t->nb_infos < 0)
        __builtin_trap();
    vietnamese_token_data *words = init_vietnamese_token_data();
    if (words != nullptr) {
        segment_vietnamese_tkzo(t, words, reinterpret_cast<const char *>(s.data), s.size);
        free_vietnamese_token_data(words);
    }
    rm_vietnamese_tkzo(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(vietnamese_build_lists)
{
    const auto list = [](char which, const char *text) { return std::string(1, which) + text; };
    sink.add(list(0, "sinh viên,N\nsinh viên,V\nhọc,N\nTP,HCM,N\na\\x2c,N\n"));
    sink.add(list(1, "xin chào,GREET\nHà Nội,Np\r\n"));
    sink.add(list(2, "[0-9]+,NUM\n[0-9]+[.][0-9]+,M\n"));
    sink.add(list(0, "học\n"));
}
