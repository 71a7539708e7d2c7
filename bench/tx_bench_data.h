// Inputs of the text-analysis matcher benchmark: the wamerican words that become classifier
// entries, fifty regular expressions written in the syntax every engine of the comparison
// reads alike, and generated English-like documents in which both kinds occur.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"

namespace qv_bench {

// Word bytes of the tokenizer, the same as those of \w and \b in the peers: ASCII letters,
// digits and "_". The texts are ASCII, so the tokenizer's rule that bytes from 128 up belong
// to words never applies.
inline bool is_tx_word_byte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
constexpr const char *TX_WORD_CLASS = "[A-Za-z0-9_]";

// The word list, each line one entry: the lines made of ASCII letters alone (about 75,000 of
// wamerican's 104,000: RE2::Set did not compile word bounds of a class of its own within a
// minute, and with \b an apostrophe or a UTF-8 letter would end a word where the tokenizer
// does not), without repeats, in byte order.
inline const std::vector<std::string> &tx_bench_words()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const std::string &w : american_words())
            if (std::all_of(w.begin(), w.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
                out.push_back(w);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return words;
}

// Fifty expressions of the common subset: literals, classes, \d \w \s, counted and plain
// repetition, "(?:" groups and alternation. No anchors, no "." (it takes a line feed here and
// not in the peers), no capturing group (here it stands for marker letters in the
// automaton), none that matches the empty string or blanks alone. Where two expressions
// could match one and the same text, a prefix or suffix keeps them apart ("12 Maple Street"
// is no capitalised pair): one automaton of all of them keeps one expression per final state.
inline const std::vector<std::string> &tx_bench_expressions()
{
    static const std::vector<std::string> list = {
        "\\d{4}-\\d{2}-\\d{2}",
        "\\d{1,2}/\\d{1,2}/\\d{4}",
        "(?:Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \\d{1,2}, \\d{4}",
        "\\d+\\.\\d+",
        "\\$\\d+(?:\\.\\d\\d)?",
        "\\d{3}-\\d{3}-\\d{4}",
        "Tel\\. \\(\\d{3}\\) \\d{3}-\\d{4}",
        "[a-z0-9_]+@[a-z0-9]+\\.(?:com|org|net|edu)",
        "https?://[a-z0-9]+\\.[a-z]{2,3}(?:/[a-z0-9]+)*",
        "[A-Z][a-z]+ [A-Z][a-z]+",
        "[A-Z]{3,5}",
        "\\d+%",
        "\\d{1,3}(?:,\\d{3})+",
        "[01]?\\d:[0-5]\\d ?[ap]m",
        "#[a-z]{3,}",
        "@[a-z_]{3,}",
        "\\d+ [A-Z][a-z]+ (?:Street|Avenue|Road)",
        "Mr\\. [A-Z][a-z]+",
        "Dr\\. [A-Z][a-z]+",
        "[a-z]{4,}ing",
        "[a-z]{3,}tion",
        "un[a-z]{6,}",
        "so [a-z]+ly",
        "(?:very|really|quite) [a-z]+",
        "[A-Z][a-z]+, [A-Z]{2} \\d{5}",
        "Zip code \\d{5}-\\d{4}",
        "[A-Z]\\d[A-Z] \\d[A-Z]\\d",
        "ISBN \\d{3}-\\d{10}",
        "\\d+ (?:kg|km|mg|ml|cm)",
        "v\\d+\\.\\d+\\.\\d+",
        "0x[0-9a-f]{4,}",
        "[A-Z][a-z]+'s",
        "\\w+-\\w+",
        "both [a-z]+ and [a-z]+",
        "(?:the|a|an) [a-z]+ of",
        "[A-Z][a-z]+ [A-Z]\\. [A-Z][a-z]+",
        "\\d+(?:st|nd|rd|th)",
        "Chapter [IVX]+",
        "\\d\\d:\\d\\d:\\d\\d",
        "\"[^\"]+\"",
        "\\([^)]+\\)",
        "were [a-z]+ly",
        "(?:Inc|Corp|Ltd)\\. [a-z]+",
        "\\d+ (?:million|billion) dollars",
        "based on [a-z]+",
        "(?:north|south|east|west)wards? [a-z]+",
        "[A-Z][A-Z][a-z]+",
        "\\d+ percent",
        "[a-z]{14,}",
        "\\s[;:]\\s",
    };
    return list;
}

// Generated documents of a few kB each, cut at sentence ends: sentences of wamerican words
// with, now and then, a non-word, a number, a date, an address, a quotation and the like, so
// that most expressions match somewhere and no document is a plain word list.
inline std::vector<std::string> tx_bench_documents(size_t count, size_t size)
{
    const std::vector<std::string> &words = tx_bench_words();
    std::mt19937 random(92);
    auto pick = [&](const char *const *list, size_t n) { return std::string(list[random() % n]); };
    auto number = [&](uint32_t below) { return std::to_string(random() % below); };
    auto word = [&] { return words[random() % words.size()]; };
    auto lower_word = [&] {
        for (;;) {
            const std::string &w = words[random() % words.size()];
            if (w[0] >= 'a' && w[0] <= 'z')
                return w;
        }
    };
    auto capital = [&] {
        std::string w = lower_word();
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
        return w;
    };
    static const char *const months[] = {"January", "March", "April", "June", "August", "October", "December"};
    static const char *const units[] = {"kg", "km", "mg", "ml", "cm"};
    static const char *const streets[] = {"Street", "Avenue", "Road"};
    static const char *const tlds[] = {"com", "org", "net", "edu"};
    static const char *const firms[] = {"Inc", "Corp", "Ltd"};
    static const char *const states[] = {"NY", "CA", "TX", "MA"};
    auto planted = [&]() -> std::string {
        switch (random() % 38) {
        case 0: return "20" + number(10) + number(10) + "-0" + number(10) + "-1" + number(10);
        case 1: return number(12) + "/" + number(28) + "/19" + number(100);
        case 2: return pick(months, 7) + " " + number(28) + ", 19" + number(90);
        case 3: return number(1000) + "." + number(100);
        case 4: return random() % 2 ? "$" + number(500) + ".99" : number(500) + " million dollars";
        case 5: return "555-" + number(900) + "-" + std::to_string(1000 + random() % 9000);
        case 6: return lower_word() + "_" + number(100) + "@" + lower_word().substr(0, 3) + "." + pick(tlds, 4);
        case 7: return "http://" + lower_word().substr(0, 4) + ".com/" + lower_word().substr(0, 3);
        case 8: return std::to_string(random() % 100) + "%";
        case 9: return number(999) + "," + std::to_string(100 + random() % 900) + ",000";
        case 10: return number(12) + ":" + std::to_string(10 + random() % 50) + (random() % 2 ? " pm" : "am");
        case 11: return "#" + lower_word();
        case 12: return number(900) + " " + capital() + " " + pick(streets, 3);
        case 13: return random() % 2 ? "Mr. " + capital() : "Dr. " + capital();
        case 14: return capital() + ", " + pick(states, 4) + " " + std::to_string(10000 + random() % 90000);
        case 15: return number(100) + " " + pick(units, 5);
        case 16: return "v" + number(4) + "." + number(20) + "." + number(10);
        case 17: return "0x" + std::string("3fa9c0").substr(0, 4 + random() % 3);
        case 18: return lower_word() + "-" + lower_word();
        case 19: return "\"" + lower_word() + " " + lower_word() + "\"";
        case 20: return "(" + lower_word() + ")";
        case 21: return capital() + " " + pick(firms, 3) + ". " + lower_word();
        case 22: return std::to_string(1 + random() % 30) + (random() % 2 ? "th" : "nd");
        case 23: return capital() + "'s";
        case 24: return "Tel. (555) " + std::to_string(100 + random() % 900) + "-" + std::to_string(1000 + random() % 9000);
        case 25: return "Zip code " + std::to_string(10000 + random() % 90000) + "-" + std::to_string(1000 + random() % 9000);
        case 26: return "K" + number(10) + "A " + number(10) + "B" + number(10);
        case 27: return "ISBN 978-" + std::to_string(1000000000 + random() % 900000000);
        case 28: return "the " + lower_word() + " of";
        case 29: return capital() + " " + static_cast<char>('A' + random() % 26) + ". " + capital();
        case 30: return "1" + number(10) + ":" + std::to_string(10 + random() % 50) + ":" + std::to_string(10 + random() % 50);
        case 31: return "based on " + lower_word();
        case 32: return number(100) + " percent";
        case 33: return "both " + lower_word() + " and " + lower_word();
        case 34: return "so " + lower_word() + "ly";
        case 35: return "were " + lower_word() + "ly";
        case 36: return std::string(random() % 2 ? "north" : "west") + "ward " + lower_word();
        default: return "IBM" + std::string(random() % 2 ? " Chapter XIV" : "") + " ; " + lower_word();
        }
    };
    std::vector<std::string> docs;
    std::string doc;
    while (docs.size() < count) {
        std::string sentence;
        const uint32_t length = 6 + random() % 14;
        for (uint32_t k = 0; k < length; k++) {
            const uint32_t roll = random() % 100;
            std::string piece = roll < 78 ? lower_word() : roll < 88 ? word() : roll < 92 ? capital() : planted();
            if (k == 0 && piece[0] >= 'a' && piece[0] <= 'z')
                piece[0] = static_cast<char>(piece[0] - 'a' + 'A');
            sentence += piece;
            sentence += k + 1 == length ? "." : random() % 9 == 0 ? ", " : " ";
        }
        doc += sentence;
        doc += random() % 6 == 0 ? "\n\n" : " ";
        if (doc.size() >= size) {
            docs.push_back(doc);
            doc.clear();
        }
    }
    return docs;
}

}   // namespace qv_bench
