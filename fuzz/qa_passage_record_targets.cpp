// QA answers of the older path over outside passage bytes: the packed token text a passage
// carries, stored as a passage record and written back by the text forms. Seeds: a packed
// text of one-byte indexes, one past 256 local terms, and one cut short.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"

namespace {

const char *spell(void *, uint32_t id) { return id % 3 == 0 ? nullptr : "w"; }

}  // namespace

QV_FUZZ_TARGET(qa_passage_record)
{
    qa_result *answers = init_qa_result();
    ht_result *ht = init_ht_result();
    htext *passage = init_htext();
    if (answers == nullptr || ht == nullptr || passage == nullptr)
        __builtin_trap();
    // The first byte splits the input: packed text, then the passage text.
    const size_t split = size == 0 ? 0 : std::min<size_t>(data[0], size - 1);
    const std::vector<uint8_t> packed(size == 0 ? data : data + 1, size == 0 ? data : data + 1 + split);
    const std::string text(size == 0 ? "" : reinterpret_cast<const char *>(data) + 1 + split,
                           size == 0 ? 0 : size - 1 - split);
    passage->packed = packed.data();
    passage->packed_size = static_cast<uint32_t>(packed.size());
    passage->text = text.c_str();
    const uint32_t output[] = {1, 2, QA_RESULT_END_OF_IDS};
    add_ht_result(ht, 5, output);
    ht->passage = passage;
    for (int32_t doc = 0; doc < 2; doc++) {
        passage->doc = doc;
        if (update_qa_result(answers, ht) != 1)
            __builtin_trap();
    }
    std::vector<uint32_t> records;
    qa_passage_record r;
    if (get_records_qa_result(answers, 0, &records) != 2)
        __builtin_trap();
    for (uint32_t at : records)
        if (get_passage_record_qa_result(answers, at, &r) != 1 || r.text != std::string(text.c_str()))
            __builtin_trap();
    sort_qa_result(answers);
    if (FILE *sink = std::fopen("/dev/null", "w")) {
        display_qa_result_alph(sink, answers, spell, nullptr);
        display_skt_qa_result_prot(sink, answers, spell, nullptr, 0, 3, 1, 1);
        std::fclose(sink);
    }
    rm_htext(passage, 0);
    rm_ht_result(ht, 0);
    rm_qa_result(answers);
    return 0;
}

QV_FUZZ_SEEDS(qa_passage_record)
{
    const std::string one_byte = std::string("\x08", 1) + std::string("\0\x02\x02\x01\x03\0\x01\0", 8) + "Paris, France";
    sink.add(one_byte);
    std::string wide = std::string("\0\x81\x2c", 3) + std::string(100, '\x01');
    sink.add(std::string(1, static_cast<char>(wide.size())) + wide + "text");
    sink.add(std::string("\x06", 1) + std::string("\0\x02\x02\x01\x03\0", 6) + "cut");
}
