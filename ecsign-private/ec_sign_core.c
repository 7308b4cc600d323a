/* Included by each signing module (see ec_sign_core.h); written in the common subset of C and
 * C++ so its tests can include it too. */
#include "ec_sign_core.h"

#include <stdlib.h>
#include <string.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/ec.h>
#include <openssl/encoder.h>
#include <openssl/obj_mac.h>
#include <openssl/params.h>

/* Half of the 64-byte raw signature: r fills bytes 0 to 31, s bytes 32 to 63. */
#define EC_SIGN_SCALAR_SIZE 32
/* A P-256 scalar takes at most 33 content bytes in DER (32 and a leading zero when the top bit is
   set) and 2 header bytes. Two of them make 70, the sequence header makes 72, so 80 is enough. */
#define EC_SIGN_MAX_DER_SIGNATURE 80

/* A private key is asked for as a whole key pair, so the DER of a public key does not pass as one. */
static int ec_sign_selection(int is_public) { return is_public ? EVP_PKEY_PUBLIC_KEY : EVP_PKEY_KEYPAIR; }

/* The generic EC decoder takes any named or explicit curve; signatures made here and by the
 * engine's peers are P-256 only. */
static int ec_sign_is_p256(const EVP_PKEY *key) {
  /* A name that cannot be read or does not fit makes the lookup fail, and the key is then refused. */
  char group[64];
  size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) != 1) return 0;
  return strcmp(group, SN_X9_62_prime256v1) == 0;
}

/* The input structure is left open (null), so a bare EC private key and a PKCS #8 wrapping both
   decode. The key type is fixed to EC, and the curve is checked only after decoding. */
EC_SIGN_CORE_FUNCTION EVP_PKEY *ec_sign_decode_key(int is_public, const unsigned char *der, size_t der_len) {
  if (der == NULL || der_len == 0) return NULL;
  EVP_PKEY *key = NULL;
  OSSL_DECODER_CTX *decoder =
      OSSL_DECODER_CTX_new_for_pkey(&key, "DER", NULL, "EC", ec_sign_selection(is_public), NULL, NULL);
  if (decoder == NULL) return NULL;
  const unsigned char *cursor = der;
  size_t remaining = der_len;
  /* The decoder moves cursor forward and lowers remaining by what it consumed, so one extra byte
     after a valid key leaves remaining at 1 and refuses it. */
  int ok = OSSL_DECODER_from_data(decoder, &cursor, &remaining) > 0 && remaining == 0 && key != NULL &&
           ec_sign_is_p256(key);
  OSSL_DECODER_CTX_free(decoder);
  if (!ok) {
    /* The decoder may have produced a key that a later condition refused; freeing null is
       harmless. */
    EVP_PKEY_free(key);
    return NULL;
  }
  return key;
}

/* Clears the outputs only once all three pointers are known to be there, and fills them only when
   the encoding and the copy have both succeeded. A failure in between therefore leaves null and 0. */
EC_SIGN_CORE_FUNCTION void ec_sign_export_der(EVP_PKEY *key, int selection, unsigned char **out, size_t *out_len) {
  if (key == NULL || out == NULL || out_len == NULL) return;
  *out = NULL;
  *out_len = 0;
  OSSL_ENCODER_CTX *encoder = OSSL_ENCODER_CTX_new_for_pkey(key, selection, "DER", NULL, NULL);
  if (encoder == NULL) return;
  unsigned char *encoded = NULL;
  size_t encoded_len = 0;
  if (OSSL_ENCODER_to_data(encoder, &encoded, &encoded_len) > 0 && encoded != NULL && encoded_len != 0) {
    /* OpenSSL's buffer has to go back through its own allocator, while callers release the result
       with free, hence the copy. */
    unsigned char *copy = (unsigned char *)malloc(encoded_len);
    if (copy != NULL) {
      memcpy(copy, encoded, encoded_len);
      *out = copy;
      *out_len = encoded_len;
    }
  }
  /* The encoding of a key pair holds the private scalar. */
  if (encoded != NULL) OPENSSL_clear_free(encoded, encoded_len);
  OSSL_ENCODER_CTX_free(encoder);
}

/* Null out: only the length is cleared; otherwise the outputs start as null and 0. False when
 * there is nowhere to put a result. */
static int ec_sign_reset_outputs(unsigned char **out, size_t *out_len) {
  if (out == NULL) {
    if (out_len != NULL) *out_len = 0;
    return 0;
  }
  *out = NULL;
  /* *out is already null here, so a caller without a length pointer still gets a defined pointer. */
  if (out_len == NULL) return 0;
  *out_len = 0;
  return 1;
}

/* Both outputs are reset first, so each later failure simply falls through to the frees and leaves
   null and 0. */
EC_SIGN_CORE_FUNCTION void ec_sign_generate_private_key(unsigned char **out, size_t *out_len) {
  if (!ec_sign_reset_outputs(out, out_len)) return;
  EVP_PKEY *key = NULL;
  EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_from_name(NULL, "EC", NULL);
  if (context != NULL && EVP_PKEY_keygen_init(context) > 0) {
    int use_cofactor = 1;
    OSSL_PARAM params[3];
    /* Size 0 lets OpenSSL measure the string itself. The curve set here has to be the one
       ec_sign_is_p256 accepts, or generated keys would not decode again. */
    params[0] = OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, (char *)"P-256", 0);
    params[1] = OSSL_PARAM_construct_int(OSSL_PKEY_PARAM_USE_COFACTOR_FLAG, &use_cofactor);
    /* The array has no count, so OpenSSL reads entries until this end marker. */
    params[2] = OSSL_PARAM_construct_end();
    if (EVP_PKEY_CTX_set_params(context, params) > 0 && EVP_PKEY_generate(context, &key) > 0)
      ec_sign_export_der(key, EVP_PKEY_KEYPAIR, out, out_len);
  }
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(context);
}

/* Decodes the private key, which carries the curve check with it, and encodes only the public
   selection of the same key object. */
EC_SIGN_CORE_FUNCTION void ec_sign_public_from_private(const unsigned char *private_der, size_t private_len,
                                                       unsigned char **out, size_t *out_len) {
  if (!ec_sign_reset_outputs(out, out_len)) return;
  EVP_PKEY *key = ec_sign_decode_key(0, private_der, private_len);
  if (key == NULL) return;
  ec_sign_export_der(key, EVP_PKEY_PUBLIC_KEY, out, out_len);
  EVP_PKEY_free(key);
}

EC_SIGN_CORE_FUNCTION int ec_sign_validate_key(int is_public, const unsigned char *der, size_t der_len) {
  EVP_PKEY *key = ec_sign_decode_key(is_public, der, der_len);
  EVP_PKEY_free(key);
  return key != NULL;
}

/* The DER signature of data under key in *der (OPENSSL_malloc'd), or 0. */
static int ec_sign_digest_sign(EVP_PKEY *key, const unsigned char *data, size_t data_len, unsigned char **der,
                               size_t *der_len) {
  int ok = 0;
  size_t length = 0;
  unsigned char *signature = NULL;
  EVP_MD_CTX *digest = EVP_MD_CTX_new();
  /* DigestSignFinal runs twice: with a null buffer it gives the largest possible length, then it
     writes the signature and sets length to the bytes really used, which can be fewer because DER
     integers vary in size. */
  if (digest != NULL && EVP_DigestSignInit_ex(digest, NULL, "SHA1", NULL, NULL, key, NULL) != 0 &&
      EVP_DigestSignUpdate(digest, data, data_len) != 0 && EVP_DigestSignFinal(digest, NULL, &length) != 0 &&
      length != 0 && (signature = (unsigned char *)OPENSSL_malloc(length)) != NULL &&
      EVP_DigestSignFinal(digest, signature, &length) != 0) {
    *der = signature;
    *der_len = length;
    /* Ownership has passed to *der, so the shared cleanup below must find null here. */
    signature = NULL;
    ok = 1;
  }
  OPENSSL_free(signature);
  EVP_MD_CTX_free(digest);
  return ok;
}

/* r and s of a DER signature that consists of exactly that structure, as 64 raw bytes. */
static int ec_sign_der_to_raw(const unsigned char *der, size_t der_len, unsigned char raw[EC_SIGN_RAW_SIGNATURE_SIZE]) {
  const unsigned char *cursor = der;
  ECDSA_SIG *signature = d2i_ECDSA_SIG(NULL, &cursor, (long)der_len);
  int ok = 0;
  /* d2i moves cursor past what it parsed; stopping short of the end means trailing bytes, which
     are refused. */
  if (signature != NULL && cursor == der + der_len) {
    const BIGNUM *r = NULL;
    const BIGNUM *s = NULL;
    /* r and s are borrowed from signature and are released with it, so they are not freed
       separately. */
    ECDSA_SIG_get0(signature, &r, &s);
    /* BN_bn2binpad pads on the left and fails when the number needs more than 32 bytes. A 31-byte
       r thus becomes one zero byte and its 31 bytes, and s still starts at byte 32. */
    ok = r != NULL && s != NULL && !BN_is_negative(r) && !BN_is_negative(s) && !BN_is_zero(r) && !BN_is_zero(s) &&
         BN_bn2binpad(r, raw, EC_SIGN_SCALAR_SIZE) == EC_SIGN_SCALAR_SIZE &&
         BN_bn2binpad(s, raw + EC_SIGN_SCALAR_SIZE, EC_SIGN_SCALAR_SIZE) == EC_SIGN_SCALAR_SIZE;
  }
  ECDSA_SIG_free(signature);
  return ok;
}

EC_SIGN_CORE_FUNCTION int ec_sign_sign(const unsigned char *private_der, size_t private_len, const unsigned char *data,
                                       size_t data_len, unsigned char *out, size_t out_len) {
  if (out_len != EC_SIGN_RAW_SIGNATURE_SIZE || out == NULL || (data == NULL && data_len != 0)) return 0;
  EVP_PKEY *key = ec_sign_decode_key(0, private_der, private_len);
  if (key == NULL) return 0;
  unsigned char *der = NULL;
  size_t der_len = 0;
  /* The result is built here and copied to out only on success, because ec_sign_der_to_raw may
     have written r before s fails. */
  unsigned char raw[EC_SIGN_RAW_SIGNATURE_SIZE];
  int ok = ec_sign_digest_sign(key, data, data_len, &der, &der_len) && ec_sign_der_to_raw(der, der_len, raw);
  if (ok) memcpy(out, raw, sizeof raw);
  OPENSSL_free(der);
  EVP_PKEY_free(key);
  return ok;
}

EC_SIGN_CORE_FUNCTION int ec_sign_verify_der(EVP_PKEY *key, const unsigned char *data, size_t data_len,
                                             const unsigned char *der_signature, size_t der_len) {
  if (der_signature == NULL || der_len == 0 || (data == NULL && data_len != 0)) return 0;
  EVP_MD_CTX *digest = EVP_MD_CTX_new();
  /* The digest name must match the one in ec_sign_digest_sign. The final call can answer 0 for a
     mismatch or a negative value for an error, so only a positive answer counts. */
  int ok = digest != NULL && EVP_DigestVerifyInit_ex(digest, NULL, "SHA1", NULL, NULL, key, NULL) != 0 &&
           EVP_DigestVerifyUpdate(digest, data, data_len) != 0 &&
           EVP_DigestVerifyFinal(digest, der_signature, der_len) > 0;
  EVP_MD_CTX_free(digest);
  return ok;
}

/* Rebuilds the DER structure from the raw halves and leaves the verdict to ec_sign_verify_der,
   since OpenSSL's verification takes DER. */
EC_SIGN_CORE_FUNCTION int ec_sign_verify(const unsigned char *public_der, size_t public_len, const unsigned char *data,
                                         size_t data_len, const unsigned char *signature, size_t signature_len) {
  if (signature_len != EC_SIGN_RAW_SIGNATURE_SIZE || signature == NULL || (data == NULL && data_len != 0)) return 0;
  EVP_PKEY *key = ec_sign_decode_key(1, public_der, public_len);
  if (key == NULL) return 0;
  int ok = 0;
  BIGNUM *r = BN_bin2bn(signature, EC_SIGN_SCALAR_SIZE, NULL);
  BIGNUM *s = BN_bin2bn(signature + EC_SIGN_SCALAR_SIZE, EC_SIGN_SCALAR_SIZE, NULL);
  ECDSA_SIG *structure = ECDSA_SIG_new();
  /* ECDSA_SIG_set0 takes r and s over only when it succeeds. On every other path they still belong
     to this function and are freed below. */
  if (r != NULL && s != NULL && structure != NULL && ECDSA_SIG_set0(structure, r, s) != 0) {
    r = NULL; /* owned by the structure now */
    s = NULL;
    unsigned char der[EC_SIGN_MAX_DER_SIGNATURE];
    unsigned char *cursor = der;
    /* The first call only measures. The length is checked against the stack buffer before the
       second call writes into it. */
    int length = i2d_ECDSA_SIG(structure, NULL);
    if (length >= 1 && length <= EC_SIGN_MAX_DER_SIGNATURE && i2d_ECDSA_SIG(structure, &cursor) == length &&
        cursor == der + length)
      ok = ec_sign_verify_der(key, data, data_len, der, (size_t)length);
  }
  BN_free(r);
  BN_free(s);
  ECDSA_SIG_free(structure);
  EVP_PKEY_free(key);
  return ok;
}
