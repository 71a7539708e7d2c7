// Authenticators (Basic, NTLM, Digest) and the authorization jar.
#include "qvhttp/authentication.h"

#include <strings.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "qvhttp/digest_cipher.h"
#include "qvhttp/request.h"
#include "qvhttp/uri.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/text_codecs.h"
#include "qvthread/qvrwlock.h"
#include "qvuni/utf_convert.h"

namespace {

// This bit is cleared in the authenticate message, because the domain, user and workstation are
// sent as plain bytes and not as UTF-16.
constexpr uint32_t NTLM_NEGOTIATE_UNICODE = 0x00000001;
// The server sets this bit in its challenge to choose how the response is computed, with or
// without the client's own random bytes.
constexpr uint32_t NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000;
// NEGOTIATE_OEM, REQUEST_TARGET, NEGOTIATE_NTLM, NEGOTIATE_ALWAYS_SIGN, EXTENDED_SESSIONSECURITY.
constexpr uint32_t NTLM_NEGOTIATE_FLAGS = 0x00088206;
// The terminating zero is part of the signature, so it is copied and compared as 8 bytes and not
// as a C string.
constexpr char NTLM_SIGNATURE[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', '\0'};
constexpr char NTLM_WORKSTATION[] = "localhost";   // the reserved loopback host name
// The two 24-byte responses start at 64 and 88, so the fixed part ends at 88 + 24 = 112, where the
// names begin.
constexpr uint32_t NTLM_AUTHENTICATE_HEAD = 112;   // fixed part of the type 3 message
// A challenge message larger than this is refused before decoding: real ones are a few
// hundred bytes.
constexpr size_t NTLM_MAX_CHALLENGE_TEXT = 1 << 16;
constexpr char JAR_BANNER[] = "************ AUTHORIZATION JAR ************\n";

// Null text matches nothing, so callers may pass a string they have not checked. Text shorter than
// the prefix does not match either, so after a match the characters of the prefix can be skipped.
bool starts_with_nocase(const char *text, const char *prefix)
{
    return text != nullptr && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool equals_nocase(const char *text, const char *other)
{
    return text != nullptr && strcasecmp(text, other) == 0;
}

// An empty string is reported as null, so the getters built on this do not tell an empty user,
// password or realm from one that was not set.
const char *text_or_null(const d_string *s)
{
    return s != nullptr && last_c_d_string(s) > 0 ? get_buff_d_string(s) : nullptr;
}

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// The low byte comes first: 0x0102 is stored as 02 01. The bytes must already exist, since nothing
// is appended.
void put_le16(std::string &bytes, size_t at, uint32_t value)
{
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char((value >> 8) & 0xff);
}

void put_le32(std::string &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xff);
}

// The caller must have checked that the string holds at + width bytes; the NTLM decoder does this
// by testing the message size first.
uint32_t get_le(const std::string &bytes, size_t at, unsigned width)
{
    return uint32_t(qv_decode_le(reinterpret_cast<const unsigned char *>(bytes.data()) + at, width));
}

// "scheme value" with value in Base64, into out.
int put_base64_value(d_string *out, const char *scheme, const std::string &bytes)
{
    // Base64 turns 3 bytes into 4 characters, so twice the size leaves room: 32 bytes become 44
    // characters and the buffer starts at 72.
    d_string *encoded = init_d_string(2 * bytes.size() + 8);
    if (encoded == nullptr)
        return 0;
    // When the last step fails, out may already hold the scheme alone, so the callers clear it on
    // a zero result.
    int ok = qv_base64_encode(bytes.data(), bytes.size(), encoded) != nullptr && strcpy_d_string(out, scheme) &&
             fast_strcat_d_string(out, get_buff_d_string(encoded));
    free_d_string(encoded);
    return ok;
}

// The password as UTF-16 little-endian. The converter reads up to three bytes a character,
// so a four-byte one (past U+FFFF) is decoded here into its surrogate pair.
std::string utf16le_of(const char *text, uint64_t length)
{
    // The result holds two bytes for each unit, low byte first, with no byte order mark and no
    // terminator, which is the form the NT hash is computed over.
    std::string units;
    auto put = [&units](uint32_t unit) {
        units += char(unit & 0xff);
        units += char((unit >> 8) & 0xff);
    };
    // Checking the index against length first keeps a sequence that is cut off at the end from
    // being read beyond the text.
    auto continues = [&](uint64_t i) { return i < length && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
    uint64_t at = 0;
    while (at < length) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead >= 0xF0 && lead <= 0xF4 && continues(at + 1) && continues(at + 2) && continues(at + 3)) {
            const uint32_t code = (uint32_t(lead & 0x07) << 18) | (uint32_t(text[at + 1] & 0x3F) << 12) |
                                  (uint32_t(text[at + 2] & 0x3F) << 6) | uint32_t(text[at + 3] & 0x3F);
            if (code >= 0x10000 && code <= 0x10FFFF) {
                // For U+1F600 the code less 0x10000 is 0xF600. Its upper bits give 0xD800 + 0x3D =
                // 0xD83D and its lower ten give 0xDC00 + 0x200 = 0xDE00, stored as 3D D8 00 DE.
                put(0xD800 + ((code - 0x10000) >> 10));
                put(0xDC00 + ((code - 0x10000) & 0x3FF));
                at += 4;
                continue;
            }
        }
        int width = 0;
        const uint16_t unit = utf8_uni_with_len(&width, text + at, length - at);
        // A converter that reports no progress would keep the loop on the same byte for good, so
        // at least one byte is consumed.
        if (width <= 0)
            width = 1;
        put(unit);
        at += uint64_t(width);
    }
    return units;
}

// The high half of a byte comes first, so 0xA3 becomes "a3". Digest compares these digits as text,
// so their lower case matters.
std::string hex_lower(const unsigned char *bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string md5_hex(const std::string &text)
{
    unsigned char digest[16];
    md5_context context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char *>(text.data()), uint32_t(text.size()));
    MD5Final(digest, &context);
    return hex_lower(digest, 16);
}

// A quoted-string of a Digest value: quote and backslash escaped, line breaks dropped so a
// user name cannot end the header.
std::string quoted(const std::string &text)
{
    std::string q = "\"";
    for (char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        // A backslash goes in front of the two characters that have a meaning inside quotes, so
        // a"b is written as "a\"b" and the reader on the other side gets a"b back.
        if (c == '"' || c == '\\')
            q += '\\';
        q += c;
    }
    return q + "\"";
}

struct digest_challenge {
    std::string realm, domain, nonce, opaque, stale, algorithm, qop;
    // An opaque value that was sent empty still has to be returned, so its presence is kept apart
    // from its text.
    bool has_opaque = false;
};

// The parameters after "Digest ": name=value pairs, values quoted (backslash escapes) or
// running to the next comma.
digest_challenge parse_digest_challenge(const char *challenge)
{
    digest_challenge d;
    std::string_view text(challenge);
    // The scheme name "Digest" has 6 characters. The minimum keeps a shorter text from being cut
    // past its end.
    text.remove_prefix(std::min<size_t>(text.size(), 6));
    size_t at = 0;
    auto skip = [&](const char *set) {
        // strchr also finds the terminating zero of the set, so a zero character is excluded
        // explicitly and does not count as a separator.
        while (at < text.size() && strchr(set, text[at]) != nullptr && text[at] != '\0')
            at++;
    };
    while (true) {
        // Commas are skipped together with blanks, so empty list items such as ", ," do no harm.
        // For realm="a, b", qop=auth the first pass reads the value a, b and the second reads
        // auth.
        skip(" \t,");
        if (at >= text.size())
            break;
        size_t equals = text.find('=', at);
        // Text without an equals sign has no value to store, so parsing ends there and the
        // parameters read so far are kept.
        if (equals == std::string_view::npos)
            break;
        std::string name(text.substr(at, equals - at));
        // Blanks between the name and the equals sign were cut out along with the name, so they
        // are dropped here before the name is compared.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        at = equals + 1;
        skip(" \t");
        std::string value;
        if (at < text.size() && text[at] == '"') {
            at++;
            bool closed = false;
            while (at < text.size()) {
                char c = text[at++];
                // A backslash makes the next character part of the value, whatever it is, so an
                // escaped quote does not end the value. A backslash at the very end has nothing to
                // escape and is kept as it is.
                if (c == '\\' && at < text.size()) {
                    value += text[at++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed) {
                // A quote that is not closed leaves no way to tell where the value ends. The
                // parameter is stored as empty and the rest of the challenge is not read.
                value.clear();
                at = text.size();
            }
        } else {
            size_t comma = text.find(',', at);
            size_t end = comma == std::string_view::npos ? text.size() : comma;
            value = std::string(text.substr(at, end - at));
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            at = end;
        }
        // Names are compared without regard to case and unknown names are dropped. If a name
        // appears twice, the later value replaces the earlier one.
        const char *n = name.c_str();
        if (equals_nocase(n, "realm"))
            d.realm = value;
        else if (equals_nocase(n, "domain"))
            d.domain = value;
        else if (equals_nocase(n, "nonce"))
            d.nonce = value;
        else if (equals_nocase(n, "opaque")) {
            d.opaque = value;
            d.has_opaque = true;
        } else if (equals_nocase(n, "stale"))
            d.stale = value;
        else if (equals_nocase(n, "algorithm"))
            d.algorithm = value;
        else if (equals_nocase(n, "qop"))
            d.qop = value;
    }
    return d;
}

bool offers_auth_qop(const std::string &qop)
{
    // A list of tokens; "auth-int" alone is answered with "auth" too.
    size_t at = 0;
    // Separators that follow each other give empty tokens, which match nothing. In "x, auth" the
    // tokens are "x", an empty one and "auth", and the last one decides.
    while (at < qop.size()) {
        size_t end = qop.find_first_of(", \t", at);
        if (end == std::string::npos)
            end = qop.size();
        std::string token = qop.substr(at, end - at);
        if (equals_nocase(token.c_str(), "auth") || equals_nocase(token.c_str(), "auth-int"))
            return true;
        at = end + 1;
    }
    return false;
}

// The name goes into the Digest hash, so it must be the same word as on the request line. A method
// not listed here is hashed as GET.
const char *method_name(int32_t method)
{
    switch (method) {
    case HTTP_HEAD: return "HEAD";
    case HTTP_PUT: return "PUT";
    case HTTP_POST: return "POST";
    case HTTP_CONNECT: return "CONNECT";
    case HTTP_DELETE: return "DELETE";
    default: return "GET";
    }
}

// The request target as it stands on a request line to the origin: path and query.
std::string request_target_of(const qvuri *uri)
{
    // A missing or empty path is written as "/", because the hash must cover the same target that
    // the request line carries. A path of /a with the query x=1 gives /a?x=1.
    std::string target = get_path_qvuri(uri) != nullptr ? get_path_qvuri(uri) : "";
    if (target.empty())
        target = "/";
    d_string *query = init_d_string(64);
    if (query != nullptr) {
        const char *q = get_query_qvuri(query, uri);
        if (q != nullptr && *q != '\0')
            target += std::string("?") + q;
        free_d_string(query);
    }
    return target;
}

// The NT hash's three DES keys (MD4 of the UTF-16LE password, padded to 21 bytes) applied
// to one 8-byte block: the 24-byte response.
std::string ntlm_response(const authenticator *a, const unsigned char block[8])
{
    std::string units = utf16le_of(get_buff_d_string(a->pass), last_c_d_string(a->pass));
    // MD4 fills the first 16 bytes and the last 5 stay zero. Each key takes 7 bytes, from 0, 7 and
    // 14, so the third key is made of 2 hash bytes and 5 zeros.
    unsigned char hash[21] = {0};
    general_md4(hash, units.data(), int32_t(units.size()));
    std::string response(24, '\0');
    // The same 8-byte block is encrypted once under each key, and the three results of 8 bytes lie
    // side by side in the response.
    for (int third = 0; third < 3; third++)
        ecb_encrypt_des(reinterpret_cast<unsigned char *>(&response[size_t(8 * third)]), block, hash + 7 * third, 1);
    // The hash serves in place of the password in this scheme, so it is overwritten along with the
    // UTF-16 copy before the memory is released.
    memset(hash, 0, sizeof hash);
    std::fill(units.begin(), units.end(), '\0');
    return response;
}

// The server's type 2 message, checked; false when malformed.
bool decode_ntlm_challenge(const char *challenge, std::string &message)
{
    // The 5 characters of "NTLM " are skipped without a check, so the caller must have tested that
    // prefix.
    const char *data = challenge + 5;
    size_t length = strlen(data);
    if (length > NTLM_MAX_CHALLENGE_TEXT)
        return false;
    d_string *decoded = init_d_string(length + 8);
    if (decoded == nullptr)
        return false;
    uint64_t n = qv_base64_decode(data, length, decoded);
    message.assign(get_buff_d_string(decoded), n);
    free_d_string(decoded);
    // The fixed fields read here and by the caller end at byte 32, after the 8-byte server
    // challenge at 24. The size is tested first, since the comparisons after it read inside that
    // range.
    if (message.size() < 32 || memcmp(message.data(), NTLM_SIGNATURE, 8) != 0 || get_le(message, 8, 4) != 2)
        return false;
    // The sum is made in 64 bits, so an offset close to the 32-bit limit plus a length cannot wrap
    // round to a small number and pass the test.
    uint64_t target_end = uint64_t(get_le(message, 16, 4)) + get_le(message, 14, 2);
    if (target_end > message.size())
        return false;
    // Data that starts at 48 or later leaves room for a second buffer description at 40 to 47, so
    // its bounds are checked as well. Data that starts earlier means a shorter head without that
    // description.
    if (get_le(message, 16, 4) >= 48) {
        if (message.size() < 48)
            return false;
        uint64_t info_end = uint64_t(get_le(message, 44, 4)) + get_le(message, 42, 2);
        if (info_end > message.size())
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- authenticator

authenticator *init_authenticator()
{
    authenticator *a = static_cast<authenticator *>(qv_alloc(sizeof(authenticator)));
    if (a == nullptr)
        return nullptr;
    a->user = init_d_string(16);
    a->pass = init_d_string(16);
    a->realm = init_d_string(16);
    a->kind = AUTH_KIND_NONE;
    // The stage decides which calls may produce a value. It goes from fresh to ready when a
    // challenge is recognised, and then to answered for Basic and Digest, or through negotiated to
    // authenticated for NTLM.
    a->stage = AUTH_STAGE_FRESH;
    a->method = HTTP_GET;
    // The three strings are checked together, and free_authenticator cleans up whichever of them
    // were made.
    if (a->user == nullptr || a->pass == nullptr || a->realm == nullptr) {
        free_authenticator(a);
        return nullptr;
    }
    return a;
}

authenticator *init_from_WWWAuth_header_authenticator(const char *challenge)
{
    authenticator *a = init_authenticator();
    // Without a challenge the result is a plain authenticator of no kind, still in the fresh
    // stage, so it gives no authorization value.
    if (a == nullptr || challenge == nullptr)
        return a;
    static const char basic_realm[] = " realm=\"";
    if (starts_with_nocase(challenge, "Basic")) {
        a->kind = AUTH_KIND_BASIC;
        a->stage = AUTH_STAGE_READY;
        // The realm is taken only when it follows the scheme directly after one space. Basic
        // realm="files" gives files; any other arrangement leaves the realm empty.
        if (starts_with_nocase(challenge + 5, basic_realm)) {
            const char *from = challenge + 5 + strlen(basic_realm);
            const char *to = strchr(from, '"');
            // Without a closing quote, the rest of the challenge is taken as the realm.
            ncpy_d_string(a->realm, from, to != nullptr ? uint64_t(to - from) : strlen(from));
        }
    } else if (starts_with_nocase(challenge, "Digest")) {
        a->kind = AUTH_KIND_DIGEST;
        a->stage = AUTH_STAGE_READY;
        // Only the realm is kept. The nonce and the other parameters are parsed again from the
        // challenge that is passed in when the value is built.
        strcpy_d_string(a->realm, parse_digest_challenge(challenge).realm.c_str());
    } else if (equals_nocase(challenge, "NTLM")) {
        // The whole text must be the bare scheme name, because an exchange begins without data. A
        // challenge that carries data belongs to an authenticator that already sent its first
        // message.
        a->kind = AUTH_KIND_NTLM;
        a->stage = AUTH_STAGE_READY;
    } else if (equals_nocase(challenge, "Negotiate")) {
        // The kind is noted but the stage stays fresh, and get_authorization_value_authenticator
        // has no case for it, so it returns 0.
        a->kind = AUTH_KIND_NEGOTIATE;
    }
    return a;
}

void free_authenticator(authenticator *a)
{
    // init_authenticator calls this for a half-built object, so the strings may be null here.
    if (a == nullptr)
        return;
    if (a->pass != nullptr)
        clean_d_string(a->pass);   // no password left in freed memory
    free_d_string(a->user);
    free_d_string(a->pass);
    free_d_string(a->realm);
    qv_free(a);
}

void set_credential_authenticator(authenticator *a, const char *user, const char *pass)
{
    // Null is stored as an empty string, so the text fields can be read later without a null test,
    // and the getters turn the empty text back into null.
    strcpy_d_string(a->user, user != nullptr ? user : "");
    strcpy_d_string(a->pass, pass != nullptr ? pass : "");
}

const char *get_user_authenticator(const authenticator *a)
{
    return text_or_null(a->user);
}

const char *get_pass_authenticator(const authenticator *a)
{
    return text_or_null(a->pass);
}

const char *get_realm_authenticator(const authenticator *a)
{
    return text_or_null(a->realm);
}

void set_realm_authenticator(authenticator *a, const char *realm)
{
    strcpy_d_string(a->realm, realm != nullptr ? realm : "");
}

void set_method_authenticator(authenticator *a, int32_t method)
{
    // Only the Digest case of get_authorization_value_authenticator reads this. The variant that
    // is given a request takes the method from that request.
    a->method = method;
}

int is_in_first_stage_authenticator(const authenticator *a)
{
    return a->stage == AUTH_STAGE_FRESH ? 1 : 0;
}

int fill_random_bytes_authenticator(void *bytes, uint32_t length)
{
    unsigned char *p = static_cast<unsigned char *>(bytes);
    uint32_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what it already has. A length of 0 succeeds without a call.
    while (done < length) {
        ssize_t n = getrandom(p + done, length - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            QV_RAISE(QV_ERR_ERROR, "No random bytes for authentication (%s)", strerror(errno));
            return 0;
        }
        done += uint32_t(n);
    }
    return 1;
}

namespace {

// A fresh Digest client nonce: DIGEST_CNONCE_DIGITS hexadecimal digits of random bytes; 0
// (raised) when the system gave none.
int fresh_cnonce_authenticator(std::string *cnonce)
{
    // Each random byte gives two hexadecimal digits, so half as many bytes as digits are needed.
    unsigned char random[DIGEST_CNONCE_DIGITS / 2];
    if (!fill_random_bytes_authenticator(random, sizeof random))
        return 0;
    *cnonce = hex_lower(random, sizeof random);
    return 1;
}

}  // namespace

int get_authorization_value_authenticator(d_string *out, authenticator *a, const qvuri *uri,
                                          const char *challenge, dt_engine *pool)
{
    // The output is emptied before anything can fail, so a caller that gets 0 does not find an
    // older value in it.
    clear_d_string(out);
    switch (a->kind) {
    case AUTH_KIND_BASIC:
        return get_authorization_value_basic_authenticator(out, a, challenge, pool);
    case AUTH_KIND_NTLM:
        return get_authorization_value_ntlm_authenticator(out, a, uri, challenge, pool);
    case AUTH_KIND_DIGEST: {
        // The stage is tested before the nonce is made, so a call that cannot succeed asks the
        // system for no random bytes.
        if (a->stage != AUTH_STAGE_READY || uri == nullptr)
            return 0;
        std::string cnonce;
        if (!fresh_cnonce_authenticator(&cnonce))
            return 0;
        return build_digest_value_authenticator(out, a, a->method, uri, challenge, cnonce.c_str());
    }
    default:
        return 0;
    }
}

int get_authorization_value_basic_authenticator(d_string *out, authenticator *a, const char *, dt_engine *)
{
    clear_d_string(out);
    if (a->stage != AUTH_STAGE_READY)
        return 0;
    // The user a with the password b gives a:b, which becomes "Basic YTpi".
    std::string pair = text_of(a->user) + ":" + text_of(a->pass);
    int ok = put_base64_value(out, "Basic ", pair);
    std::fill(pair.begin(), pair.end(), '\0');
    if (!ok) {
        clear_d_string(out);
        return 0;
    }
    // The stage moves on only after success. A call that ran out of memory can be repeated, while
    // a second call after an answer returns 0, so refused credentials are not sent again by the
    // same object.
    a->stage = AUTH_STAGE_ANSWERED;
    return 1;
}

int get_authorization_value_ntlm_authenticator(d_string *out, authenticator *a, const qvuri *,
                                               const char *challenge, dt_engine *)
{
    clear_d_string(out);
    if (challenge == nullptr)
        return 0;
    // The two forms of the challenge drive the two steps: the bare name asks for the first message
    // and the name with data asks for the answer. Either one in the wrong stage gives 0.
    bool bare = equals_nocase(challenge, "NTLM");
    bool with_data = starts_with_nocase(challenge, "NTLM ");
    if (bare && a->stage == AUTH_STAGE_READY) {
        // The first message has the signature at 0, the type 1 at 8 and the flags at 12. The other
        // 16 bytes stay zero, which describes an empty domain and an empty workstation.
        std::string message(32, '\0');
        memcpy(&message[0], NTLM_SIGNATURE, 8);
        put_le32(message, 8, 1);
        put_le32(message, 12, NTLM_NEGOTIATE_FLAGS);
        if (!put_base64_value(out, "NTLM ", message)) {
            clear_d_string(out);
            return 0;
        }
        a->stage = AUTH_STAGE_NEGOTIATED;
        return 1;
    }
    if (with_data && a->stage == AUTH_STAGE_NEGOTIATED) {
        unsigned char client_challenge[NTLM_CHALLENGE_SIZE];
        // If no random bytes can be had, the stage is still negotiated, so the same challenge can
        // be answered by a later call.
        if (!fill_random_bytes_authenticator(client_challenge, sizeof client_challenge))
            return 0;
        return build_ntlm_authenticate_authenticator(out, a, challenge, client_challenge);
    }
    return 0;
}

// Authenticate message layout (little-endian; buffers are length, allocated length, offset):
//   0 "NTLMSSP\0"   8 type 3   12 LM buffer (24, 24, 64)   20 NT buffer (24, 24, 88)
//   28 domain (n, n, 112)   36 user (u, u, 112 + n)   44 workstation (9, 9, 112 + n + u)
//   52 session key (zero)   60 flags   64 LM response   88 NT response   112 domain, user, workstation
int build_ntlm_authenticate_authenticator(d_string *out, authenticator *a, const char *challenge,
                                          const unsigned char client_challenge[8])
{
    clear_d_string(out);
    if (challenge == nullptr || !starts_with_nocase(challenge, "NTLM ") || a->stage != AUTH_STAGE_NEGOTIATED)
        return 0;
    // The stage changes before the message is decoded, so every failure after this point ends the
    // exchange and a second challenge cannot be answered with this object.
    a->stage = AUTH_STAGE_AUTHENTICATED;
    std::string server_message;
    if (!decode_ntlm_challenge(challenge, server_message))
        return 0;   // malformed: no value, and the exchange is over
    // This points into server_message, at the 8 bytes that decode_ntlm_challenge has shown to be
    // there. The string must stay unchanged until the response is computed.
    const unsigned char *server_challenge = reinterpret_cast<const unsigned char *>(server_message.data()) + 24;
    uint32_t flags = get_le(server_message, 20, 4);

    std::string whole = text_of(a->user), domain, user = whole;
    // The first backslash divides the domain from the user, and a slash is tried only if there is
    // no backslash. lab\ann gives the domain lab and the user ann; plain ann leaves the domain
    // empty.
    size_t split = whole.find('\\');
    if (split == std::string::npos)
        split = whole.find('/');
    if (split != std::string::npos) {
        domain = whole.substr(0, split);
        user = whole.substr(split + 1);
    }
    // Security buffers hold 16-bit lengths.
    if (domain.size() > 0xffff || user.size() > 0xffff)
        return 0;

    std::string lm(24, '\0'), nt;
    // With this flag the client's random bytes go into the LM field, followed by 16 zeros, so the
    // server can repeat the computation. Without it, that field stays zero and the server's
    // challenge is encrypted directly.
    if (flags & NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY) {
        memcpy(&lm[0], client_challenge, 8);
        unsigned char both[16], session[16];
        memcpy(both, server_challenge, 8);
        memcpy(both + 8, client_challenge, 8);
        general_md5(session, both, 16);
        // The digest has 16 bytes, but ntlm_response reads one block, so its first 8 bytes take
        // the place of the server's challenge.
        nt = ntlm_response(a, session);
    } else {
        nt = ntlm_response(a, server_challenge);
    }

    uint32_t n = uint32_t(domain.size()), u = uint32_t(user.size()), w = uint32_t(strlen(NTLM_WORKSTATION));
    std::string message(NTLM_AUTHENTICATE_HEAD, '\0');
    memcpy(&message[0], NTLM_SIGNATURE, 8);
    put_le32(message, 8, 3);
    // The length is written twice, as used and as allocated length, followed by the offset from
    // the start of the message.
    auto put_buffer = [&](size_t at, uint32_t length, uint32_t offset) {
        put_le16(message, at, length);
        put_le16(message, at + 2, length);
        put_le32(message, at + 4, offset);
    };
    put_buffer(12, 24, 64);
    put_buffer(20, 24, 88);
    // The offsets must follow the order in which the names are appended below. With the domain lab
    // and the user ann they are 112, 115 and 118, and the message is 127 bytes long.
    put_buffer(28, n, NTLM_AUTHENTICATE_HEAD);
    put_buffer(36, u, NTLM_AUTHENTICATE_HEAD + n);
    put_buffer(44, w, NTLM_AUTHENTICATE_HEAD + n + u);
    put_le32(message, 60, flags & ~NTLM_NEGOTIATE_UNICODE);
    memcpy(&message[64], lm.data(), 24);
    memcpy(&message[88], nt.data(), 24);
    message += domain + user + NTLM_WORKSTATION;
    if (!put_base64_value(out, "NTLM ", message)) {
        clear_d_string(out);
        return 0;
    }
    return 1;
}

int get_authorization_value_digest_authenticator(d_string *out, authenticator *a, const request_http *request,
                                                 const char *challenge, dt_engine *)
{
    clear_d_string(out);
    if (request == nullptr || a->stage != AUTH_STAGE_READY)
        return 0;
    std::string cnonce;
    if (!fresh_cnonce_authenticator(&cnonce))
        return 0;
    // This differs from the general entry in its source: the method and the address come from the
    // request, not from the method stored in the authenticator.
    return build_digest_value_authenticator(out, a, get_method_request_http(request), request->uri, challenge,
                                            cnonce.c_str());
}

int build_digest_value_authenticator(d_string *out, authenticator *a, int32_t method, const qvuri *uri,
                                     const char *challenge, const char *cnonce)
{
    clear_d_string(out);
    // The client nonce is passed in and not made here, so the same arguments give the same value.
    if (a->stage != AUTH_STAGE_READY || uri == nullptr || challenge == nullptr || cnonce == nullptr ||
        !starts_with_nocase(challenge, "Digest"))
        return 0;
    digest_challenge d = parse_digest_challenge(challenge);
    std::string user = text_of(a->user), pass = text_of(a->pass);
    std::string a1;
    // A challenge that names no algorithm means MD5, which is the default of the Digest scheme.
    if (d.algorithm.empty() || equals_nocase(d.algorithm.c_str(), "md5")) {
        a1 = user + ":" + d.realm + ":" + pass;
    } else if (equals_nocase(d.algorithm.c_str(), "md5-sess")) {
        // The session form mixes both nonces into the first hash, so that hash changes with each
        // new nonce from either side.
        std::string inner = user + ":" + d.realm + ":" + pass;
        unsigned char raw[16];
        general_md5(raw, inner.data(), int32_t(inner.size()));
        std::fill(inner.begin(), inner.end(), '\0');
        a1 = std::string(reinterpret_cast<char *>(raw), 16) + ":" + d.nonce + ":" + cnonce;
    } else {
        return 0;   // an algorithm this client cannot compute: answer nothing rather than garbage
    }
    std::string ha1 = md5_hex(a1);
    // Both strings contain the password in clear, and from here on only the hash of it is needed.
    std::fill(a1.begin(), a1.end(), '\0');
    std::fill(pass.begin(), pass.end(), '\0');
    std::string target = request_target_of(uri);
    // The second hash covers the method and the target, so the answer fits this one request. The
    // target is written again as the uri parameter and must be the same text.
    std::string ha2 = md5_hex(std::string(method_name(method)) + ":" + target);
    bool with_qop = offers_auth_qop(d.qop);
    // The count is fixed at 1 because the stage set at the end refuses a second value from the
    // same authenticator.
    const char nc[] = "00000001";   // one value per authenticator, on this nonce
    // With a qop, the count and the client nonce become part of the hash, and the server needs
    // both to check it, so they are added to the header under the same condition below.
    std::string response = with_qop ? md5_hex(ha1 + ":" + d.nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2)
                                    : md5_hex(ha1 + ":" + d.nonce + ":" + ha2);
    std::string value = "Digest username=" + quoted(user) + ", realm=" + quoted(d.realm) +
                        ", nonce=" + quoted(d.nonce) + ", uri=" + quoted(target);
    // The algorithm is sent back only if the challenge named one. Other names have returned 0
    // above, so whatever is not MD5 here is the session form.
    if (!d.algorithm.empty())
        value += ", algorithm=" + std::string(equals_nocase(d.algorithm.c_str(), "md5") ? "MD5" : "MD5-sess");
    value += ", response=" + quoted(response);
    if (with_qop)
        value += ", qop=auth, nc=" + std::string(nc) + ", cnonce=" + quoted(cnonce);
    if (d.has_opaque)
        value += ", opaque=" + quoted(d.opaque);
    if (!strcpy_d_string(out, value.c_str())) {
        clear_d_string(out);
        return 0;
    }
    a->stage = AUTH_STAGE_ANSWERED;
    return 1;
}

// ---------------------------------------------------------------- authorization jar

namespace {

// The first entry's index whose key equals key without regard to case, or -1. Under a hold.
int64_t find_key_jar(const authorization_jar *jar, const char *key)
{
    // The strings are read in place, so the caller must hold the lock for as long as it uses the
    // index. Every key is compared until one matches.
    for (int64_t i = 0; i < jar->count; i++)
        if (strcasecmp(get_at_d_strings(nullptr, jar->keys, uint32_t(i)), key) == 0)
            return i;
    return -1;
}

}  // namespace

authorization_jar *init_authorization_jar()
{
    authorization_jar *jar = static_cast<authorization_jar *>(qv_alloc(sizeof(authorization_jar)));
    if (jar == nullptr)
        return nullptr;
    // The two vectors run in parallel: the value at an index belongs to the key at the same index,
    // and count says how many pairs are valid.
    jar->values = init_d_strings(3);
    jar->keys = init_d_strings(3);
    jar->count = 0;
    jar->lock = init_qvrwlock();
    if (jar->values == nullptr || jar->keys == nullptr || jar->lock == nullptr) {
        rm_d_strings(jar->values, 0);
        rm_d_strings(jar->keys, 0);
        if (jar->lock != nullptr)
            free_qvrwlock(jar->lock);
        qv_free(jar);
        return nullptr;
    }
    return jar;
}

void free_authorization_jar(authorization_jar *jar)
{
    if (jar == nullptr)
        return;
    {
        // The write hold waits for threads still using the jar. The inner block ends the hold
        // before the lock is freed, since releasing a lock after its memory is gone would be an
        // error.
        write_hold_qvrwlock hold(jar->lock);
        rm_d_strings(jar->values, 0);
        rm_d_strings(jar->keys, 0);
        jar->values = jar->keys = nullptr;
        jar->count = 0;
    }
    free_qvrwlock(jar->lock);
    qv_free(jar);
}

int add_authorization_jar(authorization_jar *jar, const char *key, const char *value)
{
    if (key == nullptr || value == nullptr)
        return 0;
    write_hold_qvrwlock hold(jar->lock);
    int64_t at = find_key_jar(jar, key);
    // A known key gets its value replaced in place. The count and the first spelling of the key
    // stay as they are.
    if (at >= 0)
        return compact_set_at_d_strings(jar->values, uint32_t(at), value);
    // read_authorization_jar refuses a larger count, so a jar kept within this limit can be read
    // back.
    if (jar->count >= int64_t(INT32_MAX))
        return 0;
    if (!compact_set_at_d_strings(jar->values, uint32_t(jar->count), value))
        return 0;
    if (!compact_set_at_d_strings(jar->keys, uint32_t(jar->count), key)) {
        // The value just stored is taken out again when its key cannot be stored. Otherwise the
        // vectors would differ in length and the next entry would be paired wrongly.
        compact_remove_string_d_strings(jar->values, uint32_t(jar->count));
        return 0;
    }
    jar->count++;
    return 1;
}

int get_authorization_jar(d_string *out, authorization_jar *jar, const char *key)
{
    if (key == nullptr)
        return 0;
    read_hold_qvrwlock hold(jar->lock);
    int64_t at = find_key_jar(jar, key);
    if (at < 0)
        return 0;
    // The value is copied while the hold lasts, so the caller keeps its own text even if another
    // thread replaces or removes the entry afterwards.
    return strcpy_d_string(out, get_at_d_strings(nullptr, jar->values, uint32_t(at))) ? 1 : 0;
}

int rm_authorization_jar(authorization_jar *jar, const char *key)
{
    if (key == nullptr)
        return 0;
    write_hold_qvrwlock hold(jar->lock);
    int64_t at = find_key_jar(jar, key);
    if (at < 0)
        return 0;
    // Both vectors drop the same index under one hold, so the remaining keys keep their own
    // values.
    compact_remove_string_d_strings(jar->values, uint32_t(at));
    compact_remove_string_d_strings(jar->keys, uint32_t(at));
    jar->count--;
    return 1;
}

const char *make_origin_key_authorization_jar(d_string *out, const qvuri *uri, const char *realm)
{
    const char *host = uri != nullptr ? get_host_qvuri(uri) : nullptr;
    if (host == nullptr || *host == '\0')
        return nullptr;
    // The names are picked by the numeric scheme, so their order has to follow the scheme numbers.
    // Numbers from 7 up share the name "other".
    static const char *const scheme_names[] = {"other", "http", "https", "ftp", "ftps", "mailto", "about"};
    uint32_t scheme = get_scheme_qvuri(uri);
    std::string key = scheme < 7 ? scheme_names[scheme] : "other";
    key += "://";
    // Host names do not depend on case, so the letters A to Z are lowered by hand, which the
    // locale cannot influence.
    for (const char *p = host; *p != '\0'; p++)
        key += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    key += ":" + std::to_string(get_port_qvuri(uri)) + " ";
    if (realm != nullptr)
        key += realm;
    if (!strcpy_d_string(out, key.c_str()))
        return nullptr;
    return get_buff_d_string(out);
}

int add_origin_authorization_jar(authorization_jar *jar, const qvuri *uri, const char *realm, const char *value)
{
    d_string *key = init_d_string(64);
    if (key == nullptr)
        return 0;
    // A null realm is stored as an empty one, so the entry's key ends with the space and a lookup
    // that accepts any realm finds it too.
    int ok = make_origin_key_authorization_jar(key, uri, realm != nullptr ? realm : "") != nullptr &&
             add_authorization_jar(jar, get_buff_d_string(key), value);
    free_d_string(key);
    return ok;
}

int get_origin_authorization_jar(d_string *out, authorization_jar *jar, const qvuri *uri, const char *realm)
{
    d_string *key = init_d_string(64);
    if (key == nullptr)
        return 0;
    int found = 0;
    if (make_origin_key_authorization_jar(key, uri, realm) != nullptr) {
        if (realm != nullptr) {
            // get_authorization_jar takes its own read hold, so none is taken in this branch.
            found = get_authorization_jar(out, jar, get_buff_d_string(key));
        } else {
            // Any realm of this origin: the key up to and with its separating space.
            read_hold_qvrwlock hold(jar->lock);
            // The first entry of this origin wins. The space at the end of the prefix closes the
            // port number, so a search for port 80 does not match an entry for port 8080.
            for (int64_t i = 0; i < jar->count && !found; i++)
                if (strncasecmp(get_at_d_strings(nullptr, jar->keys, uint32_t(i)), get_buff_d_string(key),
                                last_c_d_string(key)) == 0)
                    found = strcpy_d_string(out, get_at_d_strings(nullptr, jar->values, uint32_t(i))) ? 1 : 0;
        }
    }
    free_d_string(key);
    return found;
}

int write_authorization_jar(authorization_jar *jar, FILE *file)
{
    // The hold spans the whole write, so the count and the two vectors in the file describe the
    // same moment. read_authorization_jar expects them in this order: count, values, keys.
    read_hold_qvrwlock hold(jar->lock);
    // Flushed here so a buffered stream's refused bytes are reported, not lost at close.
    return qv_write_int64_t(file, jar->count) && write_d_strings(file, jar->values) &&
                   write_d_strings(file, jar->keys) && fflush(file) == 0 && ferror(file) == 0
               ? 1
               : 0;
}

authorization_jar *read_authorization_jar(FILE *file)
{
    unsigned char bytes[8];
    if (fread(bytes, 1, 8, file) != 8) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt authorization jar: truncated count");
        return nullptr;
    }
    int64_t count = int64_t(qv_decode_le(bytes, 8));
    // The count comes from the file, so it is checked before it is used; later code turns indexes
    // below it into 32-bit numbers.
    if (count < 0 || count > int64_t(INT32_MAX)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt authorization jar: count %lld", (long long)count);
        return nullptr;
    }
    d_strings *values = read_d_strings(nullptr, file);
    if (values == nullptr)
        return nullptr;
    d_strings *keys = read_d_strings(nullptr, file);
    // From here on two vectors are owned by this function, so each failure path has to release
    // both until the jar takes them over.
    if (keys == nullptr) {
        rm_d_strings(values, 0);
        return nullptr;
    }
    // Every entry needs a value and a key; a vector holding fewer than count is corrupt.
    if (get_nb_strings_d_strings(values) < uint64_t(count) || get_nb_strings_d_strings(keys) < uint64_t(count)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt authorization jar: %lld entries, %u values, %u keys", (long long)count,
                 get_nb_strings_d_strings(values), get_nb_strings_d_strings(keys));
        rm_d_strings(values, 0);
        rm_d_strings(keys, 0);
        return nullptr;
    }
    authorization_jar *jar = static_cast<authorization_jar *>(qv_alloc(sizeof(authorization_jar)));
    qvrwlock *lock = jar != nullptr ? init_qvrwlock() : nullptr;
    // A null lock stands for either failure, of the jar or of the lock itself, so one test covers
    // both.
    if (lock == nullptr) {
        qv_free(jar);
        rm_d_strings(values, 0);
        rm_d_strings(keys, 0);
        return nullptr;
    }
    jar->values = values;
    jar->keys = keys;
    jar->count = count;
    jar->lock = lock;
    return jar;
}

void print_authorization_jar(authorization_jar *jar, FILE *file)
{
    // The hold covers the whole listing, so the key and the value on a line belong together.
    read_hold_qvrwlock hold(jar->lock);
    fputs(JAR_BANNER, file);
    for (int64_t i = 0; i < jar->count; i++) {
        const char *value = get_at_d_strings(nullptr, jar->values, uint32_t(i));
        size_t scheme = strcspn(value, " ");   // the credentials after the scheme are never shown
        fprintf(file, "Host: %s; Authorization: %.*s\n", get_at_d_strings(nullptr, jar->keys, uint32_t(i)),
                int(scheme), value);
    }
    fputs(JAR_BANNER, file);
}
