// Readers of the Chinese synonym file and of whole CJK text files. What the synonym reader
// accepts answers look-ups of every class and is written back; a text file read as bytes or
// UCS-2 stays within the bytes given.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/chinese/chinese_synonym.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvcjk/tests/chinese_synonym_support.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Looks up seven words under each of four input classes, 28 look-ups in all, reusing one result
// object so that leftovers from one answer meet the next. The synonym table is only borrowed; the
// caller still releases it.
void use_synonym(const chinese_synonym *synonym)
{
    chinese_synonym_context *context = init_chinese_synonym_context();
    chinese_synonym_result *result = init_chinese_synonym_result();
    if (context != nullptr && result != nullptr) {
        // All four classes are enabled before the first look-up, so each input class is tried with
        // the full set switched on.
        for (int32_t quor_class : {100, 223, 196, 201})
            enable_quor_class_chinese_synonym_context(context, quor_class);
        for (int32_t input : {100, 223, 196, 201}) {
            set_input_quor_class_chinese_synonym_context(context, input);
            for (const char *word : {"软件", "電腦", "电软", "apple", "坏词", "多项", "尾项"})
                lookup_chinese_synonym(result, word, synonym, context);
        }
    }
    rm_chinese_synonym_result(result, 0);
    rm_chinese_synonym_context(context, 0);
    // The output is thrown away. Writing matters because it makes the writer walk the data the
    // reader accepted.
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        write_chinese_synonym(sink, synonym);
        p_fclose(sink);
    }
}

}  // namespace

QV_FUZZ_TARGET(chinese_synonym)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    chinese_synonym *synonym = read_chinese_synonym(in.get());
    if (synonym != nullptr)
        use_synonym(synonym);
    rm_chinese_synonym(synonym, 0);
    return 0;
}

QV_FUZZ_SEEDS(chinese_synonym)
{
    // One seed is made for each setting of the customer flag; a variant that cannot be built is
    // skipped without losing the other.
    for (bool customer : {false, true}) {
        chinese_synonym *synonym = chinese_synonym_support::build_through_files(customer);
        if (synonym == nullptr)
            continue;
        sink.add(bytes_written([&](FILE *f) { return write_chinese_synonym(f, synonym) == 1; }));
        rm_chinese_synonym(synonym, 0);
    }
}

// Checks a property as well as memory use: a character takes at least one byte, so the text can
// never have more characters than the input has bytes. Six bytes of UCS-2, for example, give at
// most three. Breaking the rule aborts, which the fuzzer reports as a crash.
QV_FUZZ_TARGET(cjk_text_file)
{
    MemFile in(data, size);
    d_ustring *out = init_d_ustring(16);
    if (out == nullptr)
        return 0;
    int32_t order = 7;
    if (get_d_ustring_from_file(out, in.get(), &order) == 1 && last_c_d_ustring(out) > size)
        std::abort();   // more characters than bytes
    free_d_ustring(out);
    return 0;
}

QV_FUZZ_SEEDS(cjk_text_file)
{
    // Lengths are given explicitly because several seeds contain NUL bytes, at which a plain C
    // string would be cut short. The first seed has FE without the FF that would complete a byte
    // order mark; the next two carry the same text in little-endian and big-endian order.
    sink.add(std::string("\xfe\x41", 2));
    sink.add(std::string("\xff\xfe\x2d\x4e\x41\x00", 6));
    sink.add(std::string("\xfe\xff\x4e\x2d\x00\x41", 6));
    sink.add(std::string("plain \xe9 text\0after", 18));
}
