// MD4, MD5, HMAC-MD5 and DES against their published vectors, DES also against OpenSSL
// (python3-cryptography) on keys and blocks of a fixed pseudo-random series.
#include "qvhttp/digest_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "python_peer.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string hex_of(const unsigned char *bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

std::string bytes_of_hex(const std::string &hex)
{
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return s;
}

struct DigestCase {
    std::string input;
    const char *md4;
    const char *md5;
};

const std::string kDigits80 = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
const DigestCase kDigestCases[] = {
    {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "bde52cb31de33e46245e05fbdbd6fb24", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "a448017aaf21d8525fc10ae87aa6729d", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "d9130a8164549fe818874806e1c7014b", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {kDigits80, "e33b4ddc9c38f2199c3e7b164fcc0536", "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(DigestCipher, OneShotDigestsGiveThePublishedTestSuites)
{
    for (const DigestCase &c : kDigestCases) {
        SCOPED_TRACE(c.input);
        unsigned char digest[16];
        ASSERT_EQ(general_md4(digest, c.input.data(), int32_t(c.input.size())), 1);
        EXPECT_EQ(hex_of(digest, 16), c.md4);
        ASSERT_EQ(general_md5(digest, c.input.data(), int32_t(c.input.size())), 1);
        EXPECT_EQ(hex_of(digest, 16), c.md5);
    }
}

TEST(DigestCipher, PiecewiseUpdatesAcrossBlockEdgesMatchTheOneShotDigest)
{
    std::string text;
    for (int i = 0; i < 300; i++)
        text += char('a' + i % 26);
    unsigned char whole4[16], whole5[16];
    general_md4(whole4, text.data(), int32_t(text.size()));
    general_md5(whole5, text.data(), int32_t(text.size()));
    // Cuts before, at and after the 56-byte padding limit and the 64-byte block edge.
    for (uint32_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 128u, 299u}) {
        SCOPED_TRACE(cut);
        md4_context c4;
        md5_context c5;
        MD4Init(&c4);
        MD5Init(&c5);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
        MD4Update(&c4, p, cut);
        MD4Update(&c4, p + cut, uint32_t(text.size()) - cut);
        MD5Update(&c5, p, cut);
        MD5Update(&c5, p + cut, uint32_t(text.size()) - cut);
        unsigned char d4[16], d5[16];
        MD4Final(d4, &c4);
        MD5Final(d5, &c5);
        EXPECT_EQ(memcmp(d4, whole4, 16), 0);
        EXPECT_EQ(memcmp(d5, whole5, 16), 0);
        EXPECT_EQ(c5.state[0], 0u);   // the final step clears the context
    }
}

TEST(DigestCipher, NegativeLengthIsRefused)
{
    qv_test::ErrorRecorder errors;
    unsigned char digest[16] = {0};
    EXPECT_EQ(general_md5(digest, "x", -1), 0);
    EXPECT_EQ(general_md4(digest, "x", -1), 0);
    EXPECT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.last(), "Invalid digest input (length -1)");
}

struct HmacCase {
    std::string key;
    std::string text;
    const char *want;
};

TEST(DigestCipher, HmacMd5GivesThePublishedVectorsAlsoForKeysOverOneBlock)
{
    const HmacCase cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    for (const HmacCase &c : cases) {
        SCOPED_TRACE(c.want);
        unsigned char digest[16];
        ASSERT_EQ(hmac_md5(digest, c.text.data(), uint32_t(c.text.size()), c.key.data(), uint32_t(c.key.size())), 1);
        EXPECT_EQ(hex_of(digest, 16), c.want);
    }
}

// An 8-byte DES key with its parity bits dropped: the 7 bytes the cipher takes.
std::string narrow_des_key(const std::string &wide)
{
    uint64_t bits = 0;
    for (unsigned char byte : wide)
        bits = (bits << 7) | (byte >> 1);
    std::string key(7, '\0');
    for (int i = 6; i >= 0; i--) {
        key[size_t(i)] = char(bits & 0xff);
        bits >>= 8;
    }
    return key;
}

struct DesCase {
    const char *key;
    const char *plain;
    const char *cipher;
};

TEST(DigestCipher, DesEncryptsThePublishedBlocks)
{
    const DesCase cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},   // "Now is t"
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},   // variable plaintext test
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},   // variable key test
    };
    for (const DesCase &c : cases) {
        SCOPED_TRACE(c.cipher);
        std::string key = narrow_des_key(bytes_of_hex(c.key)), plain = bytes_of_hex(c.plain);
        unsigned char out[8];
        ASSERT_EQ(ecb_encrypt_des(out, reinterpret_cast<const unsigned char *>(plain.data()),
                                  reinterpret_cast<const unsigned char *>(key.data()), 1),
                  1);
        EXPECT_EQ(hex_of(out, 8), c.cipher);
    }
}

std::string captured_output;
void capture_sink(uint32_t kind, const char *text, size_t length)
{
    if (kind == QV_DIAG_OUTPUT)
        captured_output.append(text, length);
}

TEST(DigestCipher, DesDecryptionIsRefusedWithItsMessageAndLeavesTheOutput)
{
    unsigned char out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const unsigned char in[8] = {0}, key[7] = {0};
    captured_output.clear();
    set_qv_diag_sink(capture_sink);
    EXPECT_EQ(ecb_encrypt_des(out, in, key, 0), 0);
    set_qv_diag_sink(nullptr);
    EXPECT_EQ(captured_output, "des decryption is not available.\n");
    EXPECT_EQ(hex_of(out, 8), "0102030405060708");
}

// OpenSSL's DES through python3-cryptography, on 7-byte keys widened as NTLM widens them.
const char kDesPeer[] =
    "import warnings\n"
    "warnings.simplefilter('ignore')\n"
    "try:\n"
    "    from cryptography.hazmat.decrepit.ciphers.algorithms import TripleDES\n"
    "except ImportError:\n"
    "    from cryptography.hazmat.primitives.ciphers.algorithms import TripleDES\n"
    "from cryptography.hazmat.primitives.ciphers import Cipher, modes\n"
    "def widen(k):\n"
    "    n = int.from_bytes(k, 'big')\n"
    "    return bytes(((n >> (49 - 7 * i)) & 0x7f) << 1 for i in range(8))\n"
    "for pair in sys.argv[1:]:\n"
    "    k, b = pair.split(':')\n"
    "    e = Cipher(TripleDES(widen(bytes.fromhex(k)) * 3), modes.ECB()).encryptor()\n"
    "    print((e.update(bytes.fromhex(b)) + e.finalize()).hex())\n";

TEST(DigestCipher, DesMatchesOpenSslOnPseudoRandomKeysAndBlocks)
{
    std::mt19937 random(20240601);
    std::vector<std::string> args, want;
    for (int i = 0; i < 64; i++) {
        unsigned char key[7], block[8], out[8];
        for (unsigned char &b : key)
            b = (unsigned char)random();
        for (unsigned char &b : block)
            b = (unsigned char)random();
        ecb_encrypt_des(out, block, key, 1);
        args.push_back(hex_of(key, 7) + ":" + hex_of(block, 8));
        want.push_back(hex_of(out, 8));
    }
    std::string got = python_peer::run_python(kDesPeer, args);
    if (got.empty())
        GTEST_SKIP() << "python3 with python3-cryptography did not run";
    std::string expected;
    for (const std::string &w : want)
        expected += w + "\n";
    EXPECT_EQ(got, expected);
}

}  // namespace

namespace {

// OpenSSL's MD4 (legacy provider) and MD5 through hashlib, on buffers of many lengths.
const char kDigestPeer[] =
    "import hashlib\n"
    "for h in sys.argv[1:]:\n"
    "    b = bytes.fromhex(h)\n"
    "    print(hashlib.new('md4', b).hexdigest(), hashlib.md5(b).hexdigest())\n";

TEST(DigestCipher, Md4AndMd5MatchOpenSslOnPseudoRandomBuffers)
{
    std::mt19937 random(99);
    std::vector<std::string> args;
    std::string expected;
    for (uint32_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 127u, 128u, 1000u}) {
        std::vector<unsigned char> bytes(length);
        for (unsigned char &b : bytes)
            b = (unsigned char)random();
        unsigned char d4[16], d5[16];
        general_md4(d4, bytes.data(), int32_t(length));
        general_md5(d5, bytes.data(), int32_t(length));
        args.push_back(hex_of(bytes.data(), length));
        expected += hex_of(d4, 16) + " " + hex_of(d5, 16) + "\n";
    }
    std::string got = python_peer::run_python(kDigestPeer, args);
    if (got.empty())
        GTEST_SKIP() << "python3 with OpenSSL's legacy provider did not run";
    EXPECT_EQ(got, expected);
}

}  // namespace
