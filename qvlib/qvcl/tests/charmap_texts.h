// Table texts made at test time from the glibc charmaps (Debian locales): the code-pair texts
// of the Chinese and Korean tables, byte-map texts and the Japanese pair texts. Irreversible
// entries come first, so that the reversible entry of a code point is the one kept.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv_test {

struct charmap_entry {
    std::string bytes;      // the encoded character
    uint32_t code_point;
    bool irreversible;
};

inline uint32_t bytes_code(const std::string &bytes)
{
    uint32_t code = 0;
    for (unsigned char c : bytes)
        code = code * 256 + c;
    return code;
}

// The BMP entries of /usr/share/i18n/charmaps/<name>.gz, irreversible ones first; empty when
// the file is missing.
inline std::vector<charmap_entry> read_glibc_charmap(const std::string &name)
{
    std::vector<charmap_entry> entries, irreversible;
    const std::string path = "/usr/share/i18n/charmaps/" + name + ".gz";
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        return entries;
    char buffer[4096];
    bool inside = false;
    while (gzgets(file, buffer, sizeof buffer) != nullptr) {
        const std::string line(buffer);
        if (line.rfind("CHARMAP", 0) == 0) {
            inside = true;
            continue;
        }
        if (line.rfind("END CHARMAP", 0) == 0)
            break;
        if (!inside || line.rfind("<U", 0) != 0)
            continue;
        const size_t close = line.find('>');
        if (close == std::string::npos || close > 10 || line.find("..") != std::string::npos)
            continue;
        const uint32_t point = static_cast<uint32_t>(std::stoul(line.substr(2, close - 2), nullptr, 16));
        if (point > 0xFFFF)
            continue;
        size_t at = line.find("/x", close);
        std::string bytes;
        while (at != std::string::npos && at == line.find("/x", at) && at + 4 <= line.size()) {
            bytes.push_back(static_cast<char>(std::stoul(line.substr(at + 2, 2), nullptr, 16)));
            at += 4;
            if (line.compare(at, 2, "/x") != 0)
                break;
        }
        if (bytes.empty())
            continue;
        const bool irr = line.find("IRREVERSIBLE") != std::string::npos;
        (irr ? irreversible : entries).push_back({bytes, point, irr});
    }
    gzclose(file);
    irreversible.insert(irreversible.end(), entries.begin(), entries.end());
    return irreversible;
}

inline std::string hex(uint32_t value, int digits)
{
    char text[16];
    snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// Code-pair text of the two-byte codes; offset is taken off each code (GB: 0x8080).
inline std::string code_pair_text(const std::vector<charmap_entry> &entries, uint32_t offset = 0)
{
    std::string text;
    for (const charmap_entry &e : entries)
        if (e.bytes.size() == 2)
            text += hex(bytes_code(e.bytes) - offset, 4) + "\t" + hex(e.code_point, 4) + "\t# from glibc\n";
    return text;
}

// Byte-map text of a single-byte charmap.
inline std::string byte_map_text(const std::vector<charmap_entry> &entries)
{
    std::string text = "# byte map\n";
    for (const charmap_entry &e : entries)
        if (e.bytes.size() == 1)
            text += hex(static_cast<unsigned char>(e.bytes[0]), 2) + "\t" + hex(e.code_point, 4) + "\n";
    return text;
}

inline void write_text_file(const std::string &path, const std::string &text)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

}  // namespace qv_test
