// Authenticators and the authorization jar: challenge classification, Basic, NTLM messages
// byte for byte against OpenSSL's MD4 and DES (through python3), Digest by the RFC 2617
// computation, fresh randomness per exchange, origin-bound jar entries, and the jar's file.
#include "qvhttp/authentication.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "python_peer.h"
#include "qvhttp/digest_cipher.h"
#include "qvhttp/request.h"
#include "qvhttp/uri.h"
#include "qvstd/d_string.h"
#include "qvstd/text_codecs.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

struct Owned {
    d_string *out = init_d_string(64);
    ~Owned() { free_d_string(out); }
};

std::string base64_of(const std::string &bytes)
{
    d_string *s = init_d_string(16);
    qv_base64_encode(bytes.data(), bytes.size(), s);
    std::string t = text_of(s);
    free_d_string(s);
    return t;
}

std::string decode_base64(const std::string &text)
{
    d_string *s = init_d_string(16);
    uint64_t n = qv_base64_decode(text.data(), text.size(), s);
    std::string t(get_buff_d_string(s), n);
    free_d_string(s);
    return t;
}

std::string md5_hex(const std::string &text)
{
    unsigned char d[16];
    general_md5(d, text.data(), int32_t(text.size()));
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

struct ClassifyCase {
    const char *challenge;
    int32_t kind;
    int32_t stage;
    const char *realm;
};

TEST(Authenticator, ChallengesAreClassifiedByTheirSchemeWithoutRegardToCase)
{
    const ClassifyCase cases[] = {
        {"Basic realm=\"intranet\", charset=\"UTF-8\"", AUTH_KIND_BASIC, 1, "intranet"},
        {"basic realm=\"open", AUTH_KIND_BASIC, 1, "open"},
        {"Basic charset=\"UTF-8\", realm=\"later\"", AUTH_KIND_BASIC, 1, nullptr},
        {"Digest realm=\"dr\", nonce=\"n\"", AUTH_KIND_DIGEST, 1, "dr"},
        {"NTLM", AUTH_KIND_NTLM, 1, nullptr},
        {"ntlm", AUTH_KIND_NTLM, 1, nullptr},
        {"NTLM TlRMTVNTUAACAAAA", AUTH_KIND_NONE, 0, nullptr},
        {"Negotiate", AUTH_KIND_NEGOTIATE, 0, nullptr},
        {"Bearer realm=\"x\"", AUTH_KIND_NONE, 0, nullptr},
        {"", AUTH_KIND_NONE, 0, nullptr},
    };
    for (const ClassifyCase &c : cases) {
        SCOPED_TRACE(c.challenge);
        authenticator *a = init_from_WWWAuth_header_authenticator(c.challenge);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->kind, c.kind);
        EXPECT_EQ(a->stage, c.stage);
        EXPECT_EQ(is_in_first_stage_authenticator(a), c.stage == 0 ? 1 : 0);
        if (c.realm == nullptr)
            EXPECT_EQ(get_realm_authenticator(a), nullptr);
        else
            EXPECT_STREQ(get_realm_authenticator(a), c.realm);
        free_authenticator(a);
    }
    authenticator *none = init_from_WWWAuth_header_authenticator(nullptr);
    EXPECT_EQ(none->kind, AUTH_KIND_NONE);
    free_authenticator(none);
}

TEST(Authenticator, BasicGivesTheBase64OfUserAndPasswordOnce)
{
    Owned o;
    authenticator *a = init_from_WWWAuth_header_authenticator("Basic realm=\"r\"");
    set_credential_authenticator(a, "Aladdin", "open sesame");
    EXPECT_STREQ(get_user_authenticator(a), "Aladdin");
    ASSERT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, "Basic realm=\"r\"", nullptr), 1);
    EXPECT_EQ(text_of(o.out), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(a->stage, AUTH_STAGE_ANSWERED);
    EXPECT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, "Basic realm=\"r\"", nullptr), 0);
    EXPECT_EQ(text_of(o.out), "");
    free_authenticator(a);
}

TEST(Authenticator, OtherKindsGiveNoValue)
{
    Owned o;
    for (const char *challenge : {"Negotiate", "Bearer x"}) {
        authenticator *a = init_from_WWWAuth_header_authenticator(challenge);
        set_credential_authenticator(a, "u", "p");
        EXPECT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, challenge, nullptr), 0);
        EXPECT_EQ(text_of(o.out), "");
        free_authenticator(a);
    }
}

// ---------------------------------------------------------------- NTLM

// A server challenge message (type 2) of 48 bytes with empty target name and information.
std::string type2_challenge(uint32_t flags, const std::string &server_challenge)
{
    std::string m(48, '\0');
    memcpy(&m[0], "NTLMSSP", 8);
    m[8] = 2;
    m[16] = 48;   // target name offset
    for (int i = 0; i < 4; i++)
        m[20 + size_t(i)] = char((flags >> (8 * i)) & 0xff);
    memcpy(&m[24], server_challenge.data(), 8);
    m[44] = 48;   // target information offset
    return "NTLM " + base64_of(m);
}

TEST(Authenticator, NtlmNegotiateMessageIsTheFixedThirtyTwoBytes)
{
    Owned o;
    authenticator *a = init_from_WWWAuth_header_authenticator("NTLM");
    set_credential_authenticator(a, "CORP\\jo", "pw");
    ASSERT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, "NTLM", nullptr), 1);
    std::string want("NTLMSSP\0\1\0\0\0\x06\x82\x08\0", 16);
    want += std::string(16, '\0');
    EXPECT_EQ(text_of(o.out), "NTLM " + base64_of(want));
    EXPECT_EQ(a->stage, AUTH_STAGE_NEGOTIATED);
    // The bare challenge again, in stage 3: nothing.
    EXPECT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, "NTLM", nullptr), 0);
    free_authenticator(a);

    // A challenge with data in stage 1: nothing.
    authenticator *b = init_from_WWWAuth_header_authenticator("NTLM");
    EXPECT_EQ(get_authorization_value_authenticator(o.out, b, nullptr, type2_challenge(0x00088205, "01234567").c_str(),
                                                    nullptr),
              0);
    EXPECT_EQ(b->stage, AUTH_STAGE_READY);
    free_authenticator(b);
}

// The expected authenticate message, computed with OpenSSL's MD4 (legacy provider) and DES.
const char kNtlmPeer[] =
    "import hashlib, base64, struct, warnings\n"
    "warnings.simplefilter('ignore')\n"
    "try:\n"
    "    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES\n"
    "except ImportError:\n"
    "    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES\n"
    "from cryptography.hazmat.primitives.ciphers import Cipher, modes\n"
    "def des(k, block):\n"
    "    n = int.from_bytes(k, 'big')\n"
    "    wide = bytes(((n >> (49 - 7 * i)) & 0x7f) << 1 for i in range(8))\n"
    "    e = Cipher(TripleDES(wide * 3), modes.ECB()).encryptor()\n"
    "    return e.update(block) + e.finalize()\n"
    "dom, usr, pw, sc, flags, cc = sys.argv[1:7]\n"
    "sc = bytes.fromhex(sc); cc = bytes.fromhex(cc); flags = int(flags)\n"
    "h = hashlib.new('md4', pw.encode('utf-16-le')).digest() + bytes(5)\n"
    "if flags & 0x80000:\n"
    "    lm = cc + bytes(16); s = hashlib.md5(sc + cc).digest()[:8]\n"
    "else:\n"
    "    lm = bytes(24); s = sc\n"
    "nt = b''.join(des(h[7 * i:7 * i + 7], s) for i in range(3))\n"
    "d = dom.encode(); u = usr.encode()\n"
    "def buf(l, o): return struct.pack('<HHI', l, l, o)\n"
    "m = (b'NTLMSSP\\0' + struct.pack('<I', 3) + buf(24, 64) + buf(24, 88) + buf(len(d), 112)\n"
    "     + buf(len(u), 112 + len(d)) + buf(9, 112 + len(d) + len(u)) + bytes(8)\n"
    "     + struct.pack('<I', flags & ~1) + lm + nt + d + u + b'localhost')\n"
    "print('NTLM ' + base64.b64encode(m).decode())\n";

struct NtlmCase {
    const char *user;          // as given to the authenticator
    const char *domain;        // what the message must carry
    const char *bare_user;
    const char *password;
    uint32_t flags;
};

TEST(Authenticator, NtlmAuthenticateMessageMatchesOpenSslForAFixedChallenge)
{
    const NtlmCase cases[] = {
        {"CORP\\jo", "CORP", "jo", "Secret1", 0x00088205},   // extended session security
        {"jo", "", "jo", "Secret1", 0x00008205},             // plain NTLM v1
        {"dom/ann", "dom", "ann", "p\xc3\xa4ss", 0x00088201}, // "/" splits too; a UTF-8 password
        {"x", "", "x", "", 0x00000201},                       // empty password
        {"x", "", "x", "k\xf0\x9f\x94\x91y", 0x00000201},      // a character past U+FFFF: a surrogate pair
    };
    const std::string server = "\x01\x23\x45\x67\x89\xab\xcd\xef";
    const unsigned char client[8] = {0xaa, 0xbb, 0xcc, 0xdd, 0x11, 0x22, 0x33, 0x44};
    for (const NtlmCase &c : cases) {
        SCOPED_TRACE(c.user);
        Owned o;
        authenticator *a = init_from_WWWAuth_header_authenticator("NTLM");
        set_credential_authenticator(a, c.user, c.password);
        ASSERT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, "NTLM", nullptr), 1);
        std::string challenge = type2_challenge(c.flags, server);
        ASSERT_EQ(build_ntlm_authenticate_authenticator(o.out, a, challenge.c_str(), client), 1);
        EXPECT_EQ(a->stage, AUTH_STAGE_AUTHENTICATED);
        std::string got = text_of(o.out);
        std::string message = decode_base64(got.substr(5));
        ASSERT_EQ(message.size(), 121 + strlen(c.domain) + strlen(c.bare_user));
        EXPECT_EQ(message.substr(112, strlen(c.domain)), c.domain);
        std::string lm = message.substr(64, 24);
        if (c.flags & 0x00080000)
            EXPECT_EQ(lm, std::string(reinterpret_cast<const char *>(client), 8) + std::string(16, '\0'));
        else
            EXPECT_EQ(lm, std::string(24, '\0'));
        std::string want = python_peer::run_python(
            kNtlmPeer, {c.domain, c.bare_user, c.password, "0123456789abcdef", std::to_string(c.flags), "aabbccdd11223344"});
        free_authenticator(a);
        if (want.empty())
            GTEST_SKIP() << "python3 with python3-cryptography and OpenSSL's legacy provider did not run";
        EXPECT_EQ(got + "\n", want);
    }
}

TEST(Authenticator, MalformedNtlmChallengesGiveNoValueAndEndTheExchange)
{
    std::string good = type2_challenge(0x00088205, "01234567");
    std::string raw = decode_base64(good.substr(5));
    std::string long_target = raw;
    long_target[14] = 1;   // target name of one byte at offset 48: past the end
    std::string long_info = raw;
    long_info[42] = 9;
    const std::string bad[] = {
        "NTLM " + base64_of(raw.substr(0, 31)),
        "NTLM " + base64_of(long_target),
        "NTLM " + base64_of(long_info),
        "NTLM " + base64_of("XTLMSSP" + raw.substr(7)),
        "NTLM !!!!",
        "NTLM ",
    };
    const unsigned char client[8] = {0};
    for (const std::string &challenge : bad) {
        SCOPED_TRACE(challenge);
        Owned o;
        authenticator *a = init_from_WWWAuth_header_authenticator("NTLM");
        set_credential_authenticator(a, "u", "p");
        ASSERT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, "NTLM", nullptr), 1);
        EXPECT_EQ(build_ntlm_authenticate_authenticator(o.out, a, challenge.c_str(), client), 0);
        EXPECT_EQ(text_of(o.out), "");
        EXPECT_EQ(a->stage, AUTH_STAGE_AUTHENTICATED);
        free_authenticator(a);
    }
}

TEST(Authenticator, NtlmClientChallengesAreFreshForEachExchange)
{
    std::string challenge = type2_challenge(0x00088205, "01234567");
    std::string first_lm;
    for (int run = 0; run < 2; run++) {
        Owned o;
        authenticator *a = init_from_WWWAuth_header_authenticator("NTLM");
        set_credential_authenticator(a, "u", "p");
        get_authorization_value_authenticator(o.out, a, nullptr, "NTLM", nullptr);
        ASSERT_EQ(get_authorization_value_authenticator(o.out, a, nullptr, challenge.c_str(), nullptr), 1);
        std::string lm = decode_base64(text_of(o.out).substr(5)).substr(64, 8);
        if (run == 0)
            first_lm = lm;
        else
            EXPECT_NE(lm, first_lm);   // 2^-64 chance of a false failure
        free_authenticator(a);
    }
}

// ---------------------------------------------------------------- Digest

// The value's parameter name="..." or name=token.
std::string param_of(const std::string &value, const std::string &name)
{
    size_t at = value.find(" " + name + "=");
    if (at == std::string::npos)
        return "<absent>";
    at += name.size() + 2;
    if (value[at] == '"') {
        size_t end = value.find('"', at + 1);
        return value.substr(at + 1, end - at - 1);
    }
    size_t end = value.find(',', at);
    return value.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

const char kRfcChallenge[] =
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

TEST(Authenticator, DigestAnswersTheRfcExampleWithNonceAndEightDigitCount)
{
    Owned o;
    qvuri *uri = init_from_string_qvuri("http://www.example.com/dir/index.html#part");
    authenticator *a = init_from_WWWAuth_header_authenticator(kRfcChallenge);
    set_credential_authenticator(a, "Mufasa", "Circle Of Life");
    ASSERT_EQ(build_digest_value_authenticator(o.out, a, HTTP_GET, uri, kRfcChallenge, "0a4f113b"), 1);
    EXPECT_EQ(text_of(o.out),
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
              "response=\"6629fae49393a05397450978507c4ef1\", qop=auth, nc=00000001, cnonce=\"0a4f113b\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    EXPECT_EQ(a->stage, AUTH_STAGE_ANSWERED);
    EXPECT_EQ(build_digest_value_authenticator(o.out, a, HTTP_GET, uri, kRfcChallenge, "0a4f113b"), 0);
    free_authenticator(a);
    free_qvuri(uri);
}

TEST(Authenticator, DigestIsReachedByKindWithAFreshClientNonceEachTime)
{
    qvuri *uri = init_from_string_qvuri("http://127.0.0.1:8080/a/b?x=1");
    std::string first_cnonce;
    for (int run = 0; run < 2; run++) {
        Owned o;
        authenticator *a = init_from_WWWAuth_header_authenticator(kRfcChallenge);
        set_credential_authenticator(a, "Mufasa", "Circle Of Life");
        set_method_authenticator(a, HTTP_POST);
        ASSERT_EQ(get_authorization_value_authenticator(o.out, a, uri, kRfcChallenge, nullptr), 1);
        std::string value = text_of(o.out);
        std::string cnonce = param_of(value, "cnonce");
        EXPECT_EQ(cnonce.size(), 32u);
        EXPECT_EQ(param_of(value, "nonce"), "dcd98b7102dd2f0e8b11d0f600bfb0c093");
        EXPECT_EQ(param_of(value, "nc"), "00000001");
        EXPECT_EQ(param_of(value, "uri"), "/a/b?x=1");
        // The server's side of RFC 2617: recompute the response from what the value carries.
        std::string ha1 = md5_hex("Mufasa:testrealm@host.com:Circle Of Life");
        std::string ha2 = md5_hex("POST:/a/b?x=1");
        EXPECT_EQ(param_of(value, "response"),
                  md5_hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:" + cnonce + ":auth:" + ha2));
        if (run == 0)
            first_cnonce = cnonce;
        else
            EXPECT_NE(cnonce, first_cnonce);
        free_authenticator(a);
    }
    free_qvuri(uri);
}

TEST(Authenticator, DigestWithoutQopMd5SessAndUnknownAlgorithms)
{
    Owned o;
    qvuri *uri = init_from_string_qvuri("http://h/p");
    const char plain[] = "Digest realm=\"r\", nonce=\"n1\"";
    authenticator *a = init_from_WWWAuth_header_authenticator(plain);
    set_credential_authenticator(a, "u", "p");
    ASSERT_EQ(build_digest_value_authenticator(o.out, a, HTTP_HEAD, uri, plain, "c"), 1);
    EXPECT_EQ(param_of(text_of(o.out), "response"), md5_hex(md5_hex("u:r:p") + ":n1:" + md5_hex("HEAD:/p")));
    EXPECT_EQ(param_of(text_of(o.out), "qop"), "<absent>");
    free_authenticator(a);

    const char sess[] = "Digest realm=\"r\", nonce=\"n1\", algorithm=MD5-sess, qop=auth";
    a = init_from_WWWAuth_header_authenticator(sess);
    set_credential_authenticator(a, "u", "p");
    ASSERT_EQ(build_digest_value_authenticator(o.out, a, HTTP_GET, uri, sess, "c"), 1);
    unsigned char raw[16];
    general_md5(raw, "u:r:p", 5);
    std::string ha1 = md5_hex(std::string(reinterpret_cast<char *>(raw), 16) + ":n1:c");
    EXPECT_EQ(param_of(text_of(o.out), "response"),
              md5_hex(ha1 + ":n1:00000001:c:auth:" + md5_hex("GET:/p")));
    EXPECT_EQ(param_of(text_of(o.out), "algorithm"), "MD5-sess");
    free_authenticator(a);

    const char sha[] = "Digest realm=\"r\", nonce=\"n1\", algorithm=SHA-256";
    a = init_from_WWWAuth_header_authenticator(sha);
    set_credential_authenticator(a, "u", "p");
    EXPECT_EQ(build_digest_value_authenticator(o.out, a, HTTP_GET, uri, sha, "c"), 0);
    EXPECT_EQ(text_of(o.out), "");
    free_authenticator(a);

    // A quote in the user name cannot end the quoted string.
    a = init_from_WWWAuth_header_authenticator(plain);
    set_credential_authenticator(a, "a\"b", "p");
    ASSERT_EQ(build_digest_value_authenticator(o.out, a, HTTP_GET, uri, plain, "c"), 1);
    EXPECT_NE(text_of(o.out).find("username=\"a\\\"b\""), std::string::npos);
    free_authenticator(a);
    free_qvuri(uri);
}

TEST(Authenticator, DigestTakesTheRequestsMethodAndUri)
{
    Owned o;
    request_http *request = init_request_http();
    ASSERT_NE(request, nullptr);
    set_url_request_http(request, "http://127.0.0.1/put/here");
    set_method_request_http(request, HTTP_PUT);
    const char plain[] = "Digest realm=\"r\", nonce=\"n1\"";
    authenticator *a = init_from_WWWAuth_header_authenticator(plain);
    set_credential_authenticator(a, "u", "p");
    ASSERT_EQ(get_authorization_value_digest_authenticator(o.out, a, request, plain, nullptr), 1);
    EXPECT_EQ(param_of(text_of(o.out), "response"), md5_hex(md5_hex("u:r:p") + ":n1:" + md5_hex("PUT:/put/here")));
    free_authenticator(a);
    free_request_http(request);
}

// ---------------------------------------------------------------- jar

TEST(AuthorizationJar, KeysMatchWithoutCaseAndReplacingKeepsTheCount)
{
    Owned o;
    authorization_jar *jar = init_authorization_jar();
    EXPECT_EQ(add_authorization_jar(jar, "Realm-A", "Basic AAA"), 1);
    EXPECT_EQ(add_authorization_jar(jar, "realm-b", "Basic BBB"), 1);
    EXPECT_EQ(add_authorization_jar(jar, "realm-c", "NTLM CCC"), 1);
    EXPECT_EQ(add_authorization_jar(jar, "REALM-a", "Basic A2"), 1);
    EXPECT_EQ(jar->count, 3);
    ASSERT_EQ(get_authorization_jar(o.out, jar, "realm-a"), 1);
    EXPECT_EQ(text_of(o.out), "Basic A2");
    EXPECT_EQ(get_authorization_jar(o.out, jar, nullptr), 0);
    EXPECT_EQ(get_authorization_jar(o.out, jar, "realm-z"), 0);
    EXPECT_EQ(rm_authorization_jar(jar, "REALM-B"), 1);
    EXPECT_EQ(jar->count, 2);
    ASSERT_EQ(get_authorization_jar(o.out, jar, "realm-c"), 1);   // moved up one place
    EXPECT_EQ(text_of(o.out), "NTLM CCC");
    EXPECT_EQ(rm_authorization_jar(jar, "realm-b"), 0);
    free_authorization_jar(jar);
    free_authorization_jar(nullptr);
}

TEST(AuthorizationJar, ACredentialIsOfferedOnlyToItsOrigin)
{
    Owned o;
    authorization_jar *jar = init_authorization_jar();
    qvuri *home = init_from_string_qvuri("http://Intranet.Example:8080/a");
    ASSERT_EQ(add_origin_authorization_jar(jar, home, "staff", "Basic c2VjcmV0"), 1);
    const char *same[] = {"http://intranet.example:8080/other/path", "HTTP://INTRANET.EXAMPLE:8080/"};
    for (const char *url : same) {
        SCOPED_TRACE(url);
        qvuri *u = init_from_string_qvuri(url);
        EXPECT_EQ(get_origin_authorization_jar(o.out, jar, u, "staff"), 1);
        EXPECT_EQ(get_origin_authorization_jar(o.out, jar, u, nullptr), 1);   // any realm of the origin
        EXPECT_EQ(text_of(o.out), "Basic c2VjcmV0");
        free_qvuri(u);
    }
    const char *others[] = {
        "http://intranet.example/a",          // another port (80)
        "http://intranet.example:8081/a",     // another port
        "https://intranet.example:8080/a",    // another scheme
        "http://evil.example:8080/a",         // another host
        "http://intranet.example.evil:8080/", // a host that only starts alike
    };
    for (const char *url : others) {
        SCOPED_TRACE(url);
        qvuri *u = init_from_string_qvuri(url);
        EXPECT_EQ(get_origin_authorization_jar(o.out, jar, u, "staff"), 0);
        EXPECT_EQ(get_origin_authorization_jar(o.out, jar, u, nullptr), 0);
        free_qvuri(u);
    }
    EXPECT_EQ(get_origin_authorization_jar(o.out, jar, home, "other realm"), 0);
    free_qvuri(home);
    free_authorization_jar(jar);
}

std::string jar_bytes(authorization_jar *jar)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    EXPECT_EQ(write_authorization_jar(jar, f), 1);
    fclose(f);
    std::string bytes(buffer, size);
    free(buffer);
    return bytes;
}

TEST(AuthorizationJar, FileRoundTripsAndEveryTruncationIsRefused)
{
    authorization_jar *jar = init_authorization_jar();
    add_authorization_jar(jar, "http://h:80 r1", "Basic dTpw");
    add_authorization_jar(jar, "http://h:81 r2", "NTLM TlRMTVNTUAAD");
    std::string bytes = jar_bytes(jar);
    FILE *f = qv_test::stream_of(bytes);
    authorization_jar *back = read_authorization_jar(f);
    fclose(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 2);
    Owned o;
    ASSERT_EQ(get_authorization_jar(o.out, back, "HTTP://H:81 R2"), 1);
    EXPECT_EQ(text_of(o.out), "NTLM TlRMTVNTUAAD");
    EXPECT_EQ(jar_bytes(back), bytes);
    free_authorization_jar(back);

    qv_test::ErrorRecorder errors;
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        FILE *t = qv_test::stream_of(bytes.substr(0, cut));
        authorization_jar *j = read_authorization_jar(t);
        fclose(t);
        EXPECT_EQ(j, nullptr);
        free_authorization_jar(j);
    }
    // A count above the entries stored.
    std::string more = bytes;
    more[0] = 3;
    FILE *t = qv_test::stream_of(more);
    EXPECT_EQ(read_authorization_jar(t), nullptr);
    fclose(t);
    EXPECT_TRUE(errors.any_starts_with("Corrupt authorization jar: 3 entries"));
    free_authorization_jar(jar);
}

TEST(AuthorizationJar, ReaderAndConstructorsSurviveEveryRefusedAllocation)
{
    authorization_jar *jar = init_authorization_jar();
    add_authorization_jar(jar, "http://h:80 r1", "Basic dTpw");
    std::string bytes = jar_bytes(jar);
    free_authorization_jar(jar);
    qv_test::run_fault_loop(
        [&] {
            FILE *f = qv_test::stream_of(bytes);
            authorization_jar *j = read_authorization_jar(f);
            fclose(f);
            return j;
        },
        [](authorization_jar *j) { free_authorization_jar(j); });
    qv_test::run_fault_loop([] { return init_authorization_jar(); },
                            [](authorization_jar *j) { free_authorization_jar(j); });
    qv_test::run_fault_loop([] { return init_from_WWWAuth_header_authenticator("Basic realm=\"r\""); },
                            [](authenticator *a) { free_authenticator(a); });
}

TEST(AuthorizationJar, WriterReportsEveryRefusedWrite)
{
    authorization_jar *jar = init_authorization_jar();
    add_authorization_jar(jar, "http://h:80 r1", "Basic dTpw");
    add_authorization_jar(jar, "https://h:443 r2", "Digest username=\"u\"");
    std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_authorization_jar(jar, f) == 1; });
    EXPECT_EQ(whole, jar_bytes(jar));
    // Buffered, the refusal only shows when the bytes reach the device.
    {
        qv_test::ErrorRecorder errors;
        qv_test::FailingStream stream({.byte_budget = 3, .buffered = true});
        EXPECT_EQ(write_authorization_jar(jar, stream.file()), 0);
    }
    free_authorization_jar(jar);
}

TEST(AuthorizationJar, PrintShowsTheSchemeButNeverTheCredentials)
{
    authorization_jar *jar = init_authorization_jar();
    add_authorization_jar(jar, "http://h:80 r", "Basic dTpzZWNyZXQ=");
    char *buffer = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buffer, &size);
    print_authorization_jar(jar, f);
    fclose(f);
    EXPECT_EQ(std::string(buffer, size),
              "************ AUTHORIZATION JAR ************\n"
              "Host: http://h:80 r; Authorization: Basic\n"
              "************ AUTHORIZATION JAR ************\n");
    free(buffer);
    free_authorization_jar(jar);
}

}  // namespace
