// The signing core against OpenSSL's own command line: keys and signatures made by `openssl`
// must be read here and the other way round, and every malformed input must be refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "ec_sign_core.c"

namespace {

using Bytes = std::vector<unsigned char>;

// A scratch directory for one case, and the openssl command run in it.
class OpenSslTool {
 public:
  // Throws when no directory can be made, so a case never runs openssl in a directory it does not
  // own.
  OpenSslTool() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/ec-sign-core-XXXXXX";
    const char *made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    // made points into pattern, which ends with the constructor, so the name is copied.
    dir_ = made;
  }
  // Runs on an early ASSERT return and on a throw from run as well, so the scratch keys do not
  // stay behind.
  ~OpenSslTool() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  // Runs openssl with the arguments in the scratch directory; its output, or a throw on failure.
  std::string run(const std::string &arguments) const {
    // A failed cd stops the command before openssl starts. Standard error is folded into the
    // output because openssl prints some of its verdicts and its failure messages there.
    const std::string command = "cd '" + dir_ + "' && openssl " + arguments + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen failed");
    std::string output;
    char chunk[256];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    // The loop above has read to the end of the output, so the command is not stuck on a full pipe
    // when pclose waits for its exit status. That status is what turns a failed openssl run into a
    // throw.
    if (pclose(pipe) != 0) throw std::runtime_error("openssl " + arguments + ": " + output);
    return output;
  }

  // A file that cannot be opened gives no bytes, not an error, so a missing file shows up as an
  // empty key or signature.
  Bytes read(const std::string &name) const {
    std::ifstream in(path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // The stream is closed on return, so the bytes are in the file before the next openssl command
  // reads it.
  void write(const std::string &name, const Bytes &bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // A private key on the named curve, as key.pem, key.der (private) and pub.der (public).
  void makeKey(const std::string &curve, const std::string &stem) const {
    // The later commands all read this one PEM file, so every form describes the same key. For the
    // stem "p384" the files are p384.pem, p384.der, p384-pub.der and p384-pub.pem.
    run("ecparam -name " + curve + " -genkey -noout -out " + stem + ".pem");
    run("ec -in " + stem + ".pem -outform DER -out " + stem + ".der");
    run("ec -in " + stem + ".pem -pubout -outform DER -out " + stem + "-pub.der");
    run("ec -in " + stem + ".pem -pubout -out " + stem + "-pub.pem");
  }

 private:
  std::string dir_;
};

// Takes over a buffer returned by the core: copies it, wipes it, then frees it with free to match
// the core's malloc. The buffer must not be used afterwards.
Bytes owned(unsigned char *buffer, size_t length) {
  Bytes bytes(buffer, buffer + length);
  OPENSSL_cleanse(buffer, length);
  free(buffer);
  return bytes;
}

// Throws where a void test body would use ASSERT, because ASSERT macros cannot return from a
// function with a result.
Bytes generatedKey() {
  unsigned char *der = nullptr;
  size_t length = 0;
  ec_sign_generate_private_key(&der, &length);
  if (der == nullptr || length == 0) throw std::runtime_error("generation failed");
  return owned(der, length);
}

// Empty when the core refuses the private key, so callers that need a key check for that first.
Bytes publicOf(const Bytes &privateKey) {
  unsigned char *der = nullptr;
  size_t length = 0;
  ec_sign_public_from_private(privateKey.data(), privateKey.size(), &der, &length);
  return der != nullptr ? owned(der, length) : Bytes();
}

// Empty when signing fails, so a size of 64 tells the caller that it worked.
Bytes signed64(const Bytes &privateKey, const Bytes &data) {
  Bytes signature(64, 0xAA);
  if (ec_sign_sign(privateKey.data(), privateKey.size(), data.data(), data.size(), signature.data(), 64) != 1)
    return Bytes();
  return signature;
}

// Passes the vector's own size on, so an empty signature reaches the core with length 0 and gives
// 0.
int verifies(const Bytes &publicKey, const Bytes &data, const Bytes &signature) {
  return ec_sign_verify(publicKey.data(), publicKey.size(), data.data(), data.size(), signature.data(),
                        signature.size());
}

// The DER structure for 64 raw bytes, or the 64 raw bytes for a DER structure.
Bytes rawToDer(const Bytes &raw) {
  ECDSA_SIG *sig = ECDSA_SIG_new();
  // The structure takes both numbers over, so freeing sig below frees them too.
  ECDSA_SIG_set0(sig, BN_bin2bn(raw.data(), 32, nullptr), BN_bin2bn(raw.data() + 32, 32, nullptr));
  // A null pointer makes i2d allocate the buffer, which therefore goes back through OPENSSL_free.
  unsigned char *der = nullptr;
  const int length = i2d_ECDSA_SIG(sig, &der);
  Bytes out(der, der + length);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

// Reaches a static helper of the core directly, which works because the .c file is included above.
Bytes derToRaw(const Bytes &der) {
  Bytes raw(64);
  if (!ec_sign_der_to_raw(der.data(), der.size(), raw.data())) return Bytes();
  return raw;
}

// Eleven bytes, without a terminating zero.
const Bytes kMessage = {'s', 'a', 'v', 'e', ' ', 's', 'l', 'o', 't', ' ', '3'};

// Walks the whole chain with one key: generate, derive the public key, sign, verify, then decode
// and export again.
TEST(EcSignRoundTrip, GeneratedKeySignsAndItsPublicKeyVerifies) {
  const Bytes privateKey = generatedKey();
  EXPECT_EQ(ec_sign_validate_key(0, privateKey.data(), privateKey.size()), 1);
  const Bytes publicKey = publicOf(privateKey);
  ASSERT_FALSE(publicKey.empty());
  EXPECT_EQ(ec_sign_validate_key(1, publicKey.data(), publicKey.size()), 1);

  const Bytes signature = signed64(privateKey, kMessage);
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_EQ(verifies(publicKey, kMessage, signature), 1);

  // Decoded and exported again, the key is the same key.
  EVP_PKEY *decoded = ec_sign_decode_key(0, privateKey.data(), privateKey.size());
  ASSERT_NE(decoded, nullptr);
  unsigned char *again = nullptr;
  size_t againLength = 0;
  ec_sign_export_der(decoded, EVP_PKEY_KEYPAIR, &again, &againLength);
  EVP_PKEY_free(decoded);
  // Both exports use the key-pair selection, so the same key must give the same bytes.
  EXPECT_EQ(owned(again, againLength), privateKey);
}

// A null pointer is accepted with length 0 only; the same call with length 1 has to be refused
// before anything is read.
TEST(EcSignRoundTrip, EmptyDataWithNullPointerSignsAndVerifies) {
  const Bytes privateKey = generatedKey();
  const Bytes publicKey = publicOf(privateKey);
  unsigned char signature[64];
  ASSERT_EQ(ec_sign_sign(privateKey.data(), privateKey.size(), nullptr, 0, signature, 64), 1);
  EXPECT_EQ(ec_sign_verify(publicKey.data(), publicKey.size(), nullptr, 0, signature, 64), 1);
  EXPECT_EQ(ec_sign_sign(privateKey.data(), privateKey.size(), nullptr, 1, signature, 64), 0);
  EXPECT_EQ(ec_sign_verify(publicKey.data(), publicKey.size(), nullptr, 1, signature, 64), 0);
}

// Two calls in one process must not repeat a key.
TEST(EcSignRoundTrip, KeysDifferBetweenGenerations) {
  EXPECT_NE(generatedKey(), generatedKey());
}

// Signatures are randomised, so the known answers are the other side's verdicts.
TEST(EcSignKnownAnswer, OpenSslKeysAndSignaturesAreRead) {
  OpenSslTool tool;
  tool.makeKey("prime256v1", "key");
  const Bytes privateKey = tool.read("key.der");
  // Compares whole encodings, so the core's public DER must match the command line's byte for
  // byte, not just decode to the same point.
  EXPECT_EQ(publicOf(privateKey), tool.read("key-pub.der")) << "the derived public key is OpenSSL's";

  tool.write("message.bin", kMessage);
  tool.run("dgst -sha1 -sign key.pem -out sig.der message.bin");
  const Bytes theirDer = tool.read("sig.der");
  // The command line writes DER, while ec_sign_verify takes raw halves; both forms of the same
  // signature are checked below.
  const Bytes theirRaw = derToRaw(theirDer);
  ASSERT_EQ(theirRaw.size(), 64u);
  EXPECT_EQ(verifies(tool.read("key-pub.der"), kMessage, theirRaw), 1);
  // The file is read twice, for the pointer and for the size. Both temporaries live until the end
  // of this statement, so the pointer stays valid during the call.
  EVP_PKEY *publicKey = ec_sign_decode_key(1, tool.read("key-pub.der").data(), tool.read("key-pub.der").size());
  ASSERT_NE(publicKey, nullptr);
  EXPECT_EQ(ec_sign_verify_der(publicKey, kMessage.data(), kMessage.size(), theirDer.data(), theirDer.size()), 1);
  EVP_PKEY_free(publicKey);

  // Keys kept by earlier builds in the PKCS #8 wrapping decode too, as the same key.
  tool.run("pkcs8 -topk8 -nocrypt -in key.pem -outform DER -out key-pkcs8.der");
  const Bytes wrapped = tool.read("key-pkcs8.der");
  // Shows that the wrapping really changed the bytes; otherwise the checks below would only repeat
  // the earlier ones.
  ASSERT_NE(wrapped, privateKey);
  EXPECT_EQ(ec_sign_validate_key(0, wrapped.data(), wrapped.size()), 1);
  EXPECT_EQ(publicOf(wrapped), tool.read("key-pub.der"));

  // A SHA-256 signature of the same message is not ours.
  tool.run("dgst -sha256 -sign key.pem -out sig256.der message.bin");
  // The key and message are right here, and the digest under the signature is what differs.
  EXPECT_EQ(verifies(tool.read("key-pub.der"), kMessage, derToRaw(tool.read("sig256.der"))), 0);
}

// The opposite direction: the core makes the key and the signature, and the command line judges
// them.
TEST(EcSignKnownAnswer, OurKeysAndSignaturesAreReadByOpenSsl) {
  OpenSslTool tool;
  const Bytes privateKey = generatedKey();
  tool.write("ours.der", privateKey);
  tool.write("ours-pub.der", publicOf(privateKey));
  EXPECT_NE(tool.run("ec -inform DER -in ours.der -check -noout").find("valid"), std::string::npos);
  // The curve's name appears in the text, so the exported key names its curve in a way openssl
  // recognises.
  EXPECT_NE(tool.run("ec -inform DER -in ours.der -text -noout").find("prime256v1"), std::string::npos);
  tool.run("ec -inform DER -in ours.der -pubout -outform DER -out theirs-pub.der");
  EXPECT_EQ(tool.read("theirs-pub.der"), tool.read("ours-pub.der"));

  tool.write("message.bin", kMessage);
  // openssl expects the DER form, so the raw signature is converted before it is written.
  tool.write("sig.der", rawToDer(signed64(privateKey, kMessage)));
  // A refused signature also makes openssl exit with a failure, in which case run throws before
  // the text is searched.
  EXPECT_NE(tool.run("dgst -sha1 -verify ours-pub.der -keyform DER -signature sig.der message.bin").find("Verified OK"),
            std::string::npos);
}

// Looks for a signature whose r or s starts with a zero byte, where missing padding would shift
// the bytes.
TEST(EcSignKnownAnswer, ShortScalarsAreLeftPadded) {
  const Bytes privateKey = generatedKey();
  const Bytes publicKey = publicOf(privateKey);
  // About one signature in 128 has r or s below 2^248; a thousand tries miss both with
  // probability under 1e-3 each, so ask for either.
  bool sawShort = false;
  for (int i = 0; i < 4000 && !sawShort; ++i) {
    // Low byte, then high byte, so each round signs another message: i = 258 gives the bytes 2 and
    // 1.
    const Bytes data = {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8)};
    const Bytes signature = signed64(privateKey, data);
    ASSERT_EQ(signature.size(), 64u);
    // Byte 0 is the top byte of r and byte 32 the top byte of s.
    if (signature[0] == 0 || signature[32] == 0) {
      sawShort = true;
      // 72 is reached only when both integers take 33 content bytes. With r at 31 bytes or fewer,
      // its integer takes at most 32 and the whole at most 2 + 34 + 35 = 71.
      EXPECT_LT(rawToDer(signature).size(), 72u) << "a short scalar encodes shorter";
      EXPECT_EQ(verifies(publicKey, data, signature), 1);
    }
  }
  EXPECT_TRUE(sawShort);
}

TEST(EcSignTampering, EveryFlippedBitOfSignatureOrMessageFails) {
  const Bytes privateKey = generatedKey();
  const Bytes publicKey = publicOf(privateKey);
  const Bytes signature = signed64(privateKey, kMessage);
  // Covers 64 * 8 = 512 bits. Bit 13, for example, is in byte 13 / 8 = 1 with the mask 1 << 5.
  for (size_t bit = 0; bit < signature.size() * 8; ++bit) {
    Bytes flipped = signature;
    flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    EXPECT_EQ(verifies(publicKey, kMessage, flipped), 0) << "signature bit " << bit;
  }
  // Eleven bytes give 88 bits; the signature stays genuine while the message changes.
  for (size_t bit = 0; bit < kMessage.size() * 8; ++bit) {
    Bytes flipped = kMessage;
    flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    EXPECT_EQ(verifies(publicKey, flipped, signature), 0) << "message bit " << bit;
  }
  // An appended zero byte has to count as part of the message.
  Bytes longer = kMessage;
  longer.push_back(0);
  EXPECT_EQ(verifies(publicKey, longer, signature), 0);
  EXPECT_EQ(verifies(publicOf(generatedKey()), kMessage, signature), 0) << "another key";
}

// Clears one half at a time and leaves the other genuine, so each scalar's zero is tested by
// itself.
TEST(EcSignTampering, ZeroScalarNeverVerifies) {
  const Bytes privateKey = generatedKey();
  const Bytes publicKey = publicOf(privateKey);
  Bytes signature = signed64(privateKey, kMessage);
  Bytes zeroR = signature, zeroS = signature;
  std::fill(zeroR.begin(), zeroR.begin() + 32, 0);
  std::fill(zeroS.begin() + 32, zeroS.end(), 0);
  EXPECT_EQ(verifies(publicKey, kMessage, zeroR), 0);
  EXPECT_EQ(verifies(publicKey, kMessage, zeroS), 0);
}

// Keys that must not decode, and what each function gives for them.
struct MalformedKeyCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and made of
  // characters gtest allows there.
  const char *name;
  // A plain function pointer, so the lambdas in the table cannot capture; whatever they need comes
  // from the case's own tool.
  Bytes (*make)(const OpenSslTool &tool);
  bool asPrivate;  // offered where a private key is expected; otherwise where a public key is
};
// gtest finds this by its name and the argument's type, and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const MalformedKeyCase &c, std::ostream *os) { *os << c.name; }

// Works on its own copy, so the caller's key stays as it was.
Bytes withTrailingByte(Bytes bytes) {
  bytes.push_back(0);
  return bytes;
}

class EcSignMalformedKey : public ::testing::TestWithParam<MalformedKeyCase> {};

// Runs one malformed key through each function that would decode it. The genuine key "key" is made
// first because most table entries derive theirs from its files.
TEST_P(EcSignMalformedKey, IsRefusedEverywhere) {
  OpenSslTool tool;
  tool.makeKey("prime256v1", "key");
  const Bytes key = GetParam().make(tool);
  const int is_public = GetParam().asPrivate ? 0 : 1;
  EXPECT_EQ(ec_sign_validate_key(is_public, key.data(), key.size()), 0);
  EVP_PKEY *decoded = ec_sign_decode_key(is_public, key.data(), key.size());
  EXPECT_EQ(decoded, nullptr);
  EVP_PKEY_free(decoded);
  if (GetParam().asPrivate) {
    // A recognisable fill, so that even a partial write to the output would show.
    Bytes signature(64, 0x11);
    EXPECT_EQ(ec_sign_sign(key.data(), key.size(), kMessage.data(), kMessage.size(), signature.data(), 64), 0);
    EXPECT_EQ(signature, Bytes(64, 0x11)) << "the output must stay untouched";
    // Non-null and non-zero starting values, so the checks below prove that the call cleared them.
    // The pointer is only compared, never followed.
    unsigned char *derived = reinterpret_cast<unsigned char *>(1);
    size_t length = 99;
    ec_sign_public_from_private(key.data(), key.size(), &derived, &length);
    EXPECT_EQ(derived, nullptr);
    EXPECT_EQ(length, 0u);
  } else {
    // A valid signature by the genuine key, offered with the malformed public key.
    tool.write("message.bin", kMessage);
    // Signed with the genuine key.pem, so the signature itself gives no reason for a refusal.
    tool.run("dgst -sha1 -sign key.pem -out sig.der message.bin");
    EXPECT_EQ(verifies(key, kMessage, derToRaw(tool.read("sig.der"))), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, EcSignMalformedKey,
    ::testing::Values(
        MalformedKeyCase{"PrivateWithTrailingByte", [](const OpenSslTool &t) { return withTrailingByte(t.read("key.der")); },
                         true},
        MalformedKeyCase{"PublicWithTrailingByte",
                         [](const OpenSslTool &t) { return withTrailingByte(t.read("key-pub.der")); }, false},
        MalformedKeyCase{"PrivateTruncated",
                         [](const OpenSslTool &t) {
                           Bytes b = t.read("key.der");
                           // One byte short, so the outer DER length promises more than there is.
                           b.resize(b.size() - 1);
                           return b;
                         },
                         true},
        MalformedKeyCase{"PublicTruncatedToHalf",
                         [](const OpenSslTool &t) {
                           Bytes b = t.read("key-pub.der");
                           b.resize(b.size() / 2);
                           return b;
                         },
                         false},
        MalformedKeyCase{"PublicKeyAsPrivate", [](const OpenSslTool &t) { return t.read("key-pub.der"); }, true},
        MalformedKeyCase{"PrivateOnP384",
                         [](const OpenSslTool &t) {
                           // A well-formed key on another curve: it is refused for its group, not
                           // for its encoding.
                           t.makeKey("secp384r1", "p384");
                           return t.read("p384.der");
                         },
                         true},
        MalformedKeyCase{"PublicOnP384",
                         [](const OpenSslTool &t) {
                           t.makeKey("secp384r1", "p384");
                           return t.read("p384-pub.der");
                         },
                         false},
        MalformedKeyCase{"PrivateOnSecp256k1",
                         [](const OpenSslTool &t) {
                           // This curve's scalars are 32 bytes long, as on P-256, so sizes cannot
                           // tell the two apart and the group name has to.
                           t.makeKey("secp256k1", "k1");
                           return t.read("k1.der");
                         },
                         true},
        MalformedKeyCase{"PublicOnSecp256k1",
                         [](const OpenSslTool &t) {
                           t.makeKey("secp256k1", "k1");
                           return t.read("k1-pub.der");
                         },
                         false},
        MalformedKeyCase{"PrivateNotAnEcKey",
                         [](const OpenSslTool &t) {
                           // A valid private key of another type, which the decoder restricted to
                           // EC must not accept.
                           t.run("genpkey -algorithm ED25519 -outform DER -out ed.der");
                           return t.read("ed.der");
                         },
                         true},
        MalformedKeyCase{"EmptyPrivate", [](const OpenSslTool &) { return Bytes(); }, true},
        MalformedKeyCase{"EmptyPublic", [](const OpenSslTool &) { return Bytes(); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Tries the empty length and the two next to 64, on both sides.
TEST(EcSignLengths, WrongOutputOrSignatureLengthsTouchNothing) {
  const Bytes privateKey = generatedKey();
  const Bytes publicKey = publicOf(privateKey);
  const Bytes signature = signed64(privateKey, kMessage);
  for (size_t length : {0u, 63u, 65u}) {
    // Larger than the longest length tried, so a write of 65 bytes would stay inside the vector
    // and be seen by the comparison.
    Bytes out(80, 0x33);
    EXPECT_EQ(ec_sign_sign(privateKey.data(), privateKey.size(), kMessage.data(), kMessage.size(), out.data(), length), 0)
        << length;
    EXPECT_EQ(out, Bytes(80, 0x33));
    Bytes longer = signature;
    // The first 64 bytes are still the genuine signature, so only the stated length can cause the
    // refusal.
    longer.resize(80, 0);
    EXPECT_EQ(ec_sign_verify(publicKey.data(), publicKey.size(), kMessage.data(), kMessage.size(), longer.data(), length),
              0)
        << length;
  }
  // The length is right in these two calls, so the null pointer alone has to be refused.
  EXPECT_EQ(ec_sign_sign(privateKey.data(), privateKey.size(), kMessage.data(), kMessage.size(), nullptr, 64), 0);
  EXPECT_EQ(ec_sign_verify(publicKey.data(), publicKey.size(), kMessage.data(), kMessage.size(), nullptr, 64), 0);
}

// The full signature is accepted first, which shows that the refusals after it come from the one
// argument changed in each call.
TEST(EcSignLengths, VerifyDerRefusesEmptyOrTruncatedSignatures) {
  const Bytes privateKey = generatedKey();
  const Bytes publicKey = publicOf(privateKey);
  Bytes der = rawToDer(signed64(privateKey, kMessage));
  EVP_PKEY *key = ec_sign_decode_key(1, publicKey.data(), publicKey.size());
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ec_sign_verify_der(key, kMessage.data(), kMessage.size(), der.data(), der.size()), 1);
  // The sequence header still states the full length, so the structure no longer fits in the bytes
  // given.
  EXPECT_EQ(ec_sign_verify_der(key, kMessage.data(), kMessage.size(), der.data(), der.size() - 1), 0);
  EXPECT_EQ(ec_sign_verify_der(key, kMessage.data(), kMessage.size(), der.data(), 0), 0);
  EXPECT_EQ(ec_sign_verify_der(key, kMessage.data(), kMessage.size(), nullptr, der.size()), 0);
  // Null data with a length other than 0 is refused before the digest sees it.
  EXPECT_EQ(ec_sign_verify_der(key, nullptr, 3, der.data(), der.size()), 0);
  EVP_PKEY_free(key);
}

// Starts each output from a value that cannot be mistaken for a cleared one, then leaves out one
// of the two pointers.
TEST(EcSignOutputs, MissingOutPointersAreCleared) {
  size_t length = 42;
  ec_sign_generate_private_key(nullptr, &length);
  EXPECT_EQ(length, 0u);
  unsigned char *der = reinterpret_cast<unsigned char *>(1);
  ec_sign_generate_private_key(&der, nullptr);
  EXPECT_EQ(der, nullptr);
  // With nowhere to put a result, the call must return without touching memory.
  ec_sign_generate_private_key(nullptr, nullptr);

  const Bytes privateKey = generatedKey();
  length = 42;
  ec_sign_public_from_private(privateKey.data(), privateKey.size(), nullptr, &length);
  EXPECT_EQ(length, 0u);
  der = reinterpret_cast<unsigned char *>(1);
  ec_sign_public_from_private(privateKey.data(), privateKey.size(), &der, nullptr);
  EXPECT_EQ(der, nullptr);

  der = reinterpret_cast<unsigned char *>(1);
  length = 42;
  // ec_sign_export_der checks its arguments before it clears anything, unlike the two functions
  // above, which reset their outputs first.
  ec_sign_export_der(nullptr, EVP_PKEY_KEYPAIR, &der, &length);
  EXPECT_EQ(der, reinterpret_cast<unsigned char *>(1)) << "a null key leaves the outputs as they are";
  EXPECT_EQ(length, 42u);
}

}  // namespace
