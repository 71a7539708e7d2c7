// Test and fuzz support of the Chinese synonyms: a small hand-made set of lists ("key,info"
// lines) and the builds over them, through the build entry and a saved file (the way a host
// makes one) or straight into a record. Header-only and free of GoogleTest.
#pragma once

#include <cstdio>
#include <string>

#include "qvcjk/chinese/chinese_synonym.h"
#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"

namespace chinese_synonym_support {

// General synonyms: an item is synonym:class. 坏词's second item lacks its class; 多项 and
// 尾项 hold an empty item.
inline const char kSynonyms[] = "软件,程序:0;软体:5\n"
                                "电脑,计算机:0;電腦:2\n"
                                "apple,pomme:0;苹果:1\n"
                                "坏词,好:0;没有冒号\n"
                                "多项,甲:0;;乙:0\n"
                                "尾项,甲:0;\n";
// Simplified -> traditional, words and characters.
inline const char kFromSimplified[] = "软件,軟體\n电脑,電腦\n电,電\n脑,腦\n软,軟\n";
// Traditional -> simplified.
inline const char kFromTraditional[] = "電腦,电脑\n電,电\n腦,脑\n軟,软\n";
// Customer versions, consulted first.
inline const char kCustomerSynonyms[] = "电脑,微机:0\n";
inline const char kCustomerFromSimplified[] = "软件,軟件\n";
inline const char kCustomerFromTraditional[] = "電腦,电子脑\n";

// A private working directory, removed with everything in it.
class work_dir {
  public:
    work_dir() : name_(init_d_string(256))
    {
        if (name_ != nullptr && qv_tempdir_in(nullptr, name_) != nullptr)
            path_ = get_buff_d_string(name_);
    }
    ~work_dir()
    {
        if (!path_.empty())
            qv_remove_tempdir(path_.c_str());
        free_d_string(name_);
    }
    work_dir(const work_dir &) = delete;
    work_dir &operator=(const work_dir &) = delete;
    bool ok() const { return !path_.empty(); }
    std::string at(const std::string &base) const { return path_ + "/" + base; }
    // Writes a new file base holding text; its path, or "" on failure.
    std::string write(const std::string &base, const std::string &text) const
    {
        FILE *out = qv_fopen_new_in(path_.c_str(), base.c_str(), nullptr);
        if (out == nullptr)
            return "";
        const bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
        return fclose(out) == 0 && written ? at(base) : "";
    }

  private:
    d_string *name_;
    std::string path_;
};

// The general lists built and saved by the build entry, then loaded; with customer, the
// customer lists built over that file as well. Null on failure.
inline chinese_synonym *build_through_files(bool customer)
{
    work_dir dir;
    if (!dir.ok())
        return nullptr;
    const std::string general = dir.at("general.syn");
    if (!build_chinese_synonym(general.c_str(), nullptr, dir.write("syn.txt", kSynonyms).c_str(),
                               dir.write("s2t.txt", kFromSimplified).c_str(),
                               dir.write("t2s.txt", kFromTraditional).c_str()))
        return nullptr;
    if (!customer)
        return load_chinese_synonym(general.c_str());
    const std::string both = dir.at("customer.syn");
    if (!build_chinese_synonym(both.c_str(), general.c_str(), dir.write("csyn.txt", kCustomerSynonyms).c_str(),
                               dir.write("cs2t.txt", kCustomerFromSimplified).c_str(),
                               dir.write("ct2s.txt", kCustomerFromTraditional).c_str()))
        return nullptr;
    return load_chinese_synonym(both.c_str());
}

// A record holding only the lists whose text is given (others absent); null on failure.
inline chinese_synonym *build_in_memory(const char *const (&texts)[CHINESE_SYNONYM_LISTS])
{
    work_dir dir;
    chinese_synonym *synonym = dir.ok() ? init_chinese_synonym() : nullptr;
    if (synonym == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < CHINESE_SYNONYM_LISTS; i++) {
        if (texts[i] == nullptr)
            continue;
        const std::string path = dir.write("list" + std::to_string(i), texts[i]);
        if (path.empty() || (synonym->lists[i] = build_classifier_with_strings(path.c_str(), '/', ',', 1)) == nullptr) {
            rm_chinese_synonym(synonym, 0);
            return nullptr;
        }
    }
    return synonym;
}

}  // namespace chinese_synonym_support
