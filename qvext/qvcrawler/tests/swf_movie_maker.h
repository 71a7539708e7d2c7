// swf_movie_maker: writes small Flash movies for tests and fuzz seeds: a header, a frame
// rectangle, tags in short or long form, and action records that push an address and
// call GetURL2. Plain ("FWS") or zlib-compressed ("CWS").
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace swf_movie_maker {

inline void put_u16(std::string &out, unsigned v)
{
    out += static_cast<char>(v & 255);
    out += static_cast<char>(v >> 8 & 255);
}

inline void put_u32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out += static_cast<char>(v >> (8 * i) & 255);
}

// One tag: short header for lengths below 63, else the long form.
inline std::string tag(unsigned code, const std::string &data, bool long_form = false)
{
    std::string out;
    if (data.size() < 63 && !long_form)
        put_u16(out, code << 6 | static_cast<unsigned>(data.size()));
    else {
        put_u16(out, code << 6 | 63);
        put_u32(out, static_cast<uint32_t>(data.size()));
    }
    return out + data;
}

// An action record block calling GetURL2 after pushing the address.
inline std::string do_action(const std::string &url)
{
    std::string push;
    push += '\0';   // string type of a push
    push += url;
    push += '\0';
    std::string actions;
    actions += static_cast<char>(0x96);   // push
    put_u16(actions, static_cast<unsigned>(push.size()));
    actions += push;
    actions += static_cast<char>(0x9A);   // get URL 2
    put_u16(actions, 1);
    actions += '\0';
    actions += '\0';   // end of actions
    return tag(12, actions);
}

// A movie whose rectangle takes nbits per field, then the given tags and an end tag.
inline std::string movie_body(const std::string &tags, unsigned nbits = 15)
{
    std::string body;
    size_t bits = 5 + 4 * nbits;
    std::string rect((bits + 7) / 8, '\0');
    rect[0] = static_cast<char>(nbits << 3);
    body += rect;
    put_u16(body, 12 << 8);   // frame rate
    put_u16(body, 1);         // frame count
    return body + tags + tag(0, "");
}

inline std::string plain_movie(const std::string &tags)
{
    std::string body = movie_body(tags);
    std::string out = "FWS";
    out += static_cast<char>(6);
    put_u32(out, static_cast<uint32_t>(8 + body.size()));
    return out + body;
}

inline std::string compressed_movie(const std::string &tags)
{
    std::string body = movie_body(tags);
    uLongf n = compressBound(body.size());
    std::string packed(n, '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &n, reinterpret_cast<const Bytef *>(body.data()), body.size());
    packed.resize(n);
    std::string out = "CWS";
    out += static_cast<char>(6);
    put_u32(out, static_cast<uint32_t>(8 + body.size()));
    return out + packed;
}

}  // namespace swf_movie_maker
